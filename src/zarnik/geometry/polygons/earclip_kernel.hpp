// Polygon kernel: validation and ear clipping of an outline on plain doubles.
//
// Every entry reproduces the polygon's object-level rules and their order of operations, so that
// a caller holding the numbers of plain points gets the same decisions, the same ears in the same
// order and the same errors. Where the kernel cannot vouch for that (a zero division, a segment
// test the segment kernel leaves to the objects, a degenerate triangle whose edge is no line) it
// answers Fallback and the caller runs the object level instead.
//
// Inputs are finite. Integer coordinates must be small enough (|v| <= 2**24) that the runtime's
// exact integer arithmetic on them gives the same numbers as doubles do; the caller checks that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "zarnik/geometry/lines/segment_kernel.hpp"

namespace earclip {

// One stored point: its x, y and z as the runtime reads them.
struct Pt {
    double x, y, z;
};

enum class Verdict { Yes, No, Fallback };

// p: n points. The lowest index i for which some j != i has p[j] equal to p[i] (x, y and z each
// close under `t`), or -1 when all points differ. That is the point the duplicate error names.
std::ptrdiff_t first_duplicate(const Pt* p, std::size_t n, const seg::Tol& t);

// p: n >= 2 points, the open outline; edge k runs from p[k] to p[(k + 1) % n].
// Yes when every pair of edges that the bounded-line intersection makes meet shares the corner
// where one ends and the other starts; No otherwise. Fallback when an edge has coinciding ends
// (no line can be built) or when the first pair that decides, in the object level's pair order,
// is one the segment kernel leaves to the objects.
Verdict is_simple(const Pt* p, std::size_t n, const seg::Tol& t);

// Line(a, b).collinear(p) as the line computes it under the identity: the unit vector from the
// line's start towards p (from its end when p equals the start) equals the line's unit direction
// or its negation, each component close under `t`. Fallback where a magnitude is zero or not
// finite (the objects then divide as numpy does).
Verdict collinear(const Pt& a, const Pt& b, const Pt& p, const seg::Tol& t);

// Whether every z is exactly zero (either sign), as the orientation test demands.
bool flat(const Pt* p, std::size_t n);

// The orientation sum of the closed outline p[order[0]], ..., p[order[m-1]], p[order[0]]: the
// sum from 0.0 of (x2 - x1) * (y2 + y1) over consecutive pairs, in that order.
double orientation_sum(const Pt* p, const std::uint32_t* order, std::size_t m);

// The orientation test: the orientation sum is >= 0 (clockwise).
bool clockwise(const Pt* p, const std::uint32_t* order, std::size_t m);

// Ear clipping of the stored outline p[0..n). `ears` holds 3 point indices per ear, in clipping
// order and in each ear's own vertex order (predecessor, corner, successor; the last ear is the
// remaining three points in outline order).
struct Clip {
    enum class Status { Done, NotFlat, NotCounterClockwise, NoEar, Fallback } status = Status::Done;
    std::vector<std::uint32_t> ears;
};
Clip triangulate(const Pt* p, std::size_t n, const seg::Tol& t);

}  // namespace earclip
