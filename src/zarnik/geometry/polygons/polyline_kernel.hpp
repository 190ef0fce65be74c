// Polyline kernel: the polyline queries on plain doubles, with the library's order of
// operations and closeness tests, so that a caller holding the transformed points of plain
// polylines gets the results of the object-level algorithms bit for bit.
//
// Inputs are the transformed points, all finite. Like the segment kernel it builds on, every
// entry answers `Status::Fallback` where the object level would meet a zero division or a
// non-finite intermediate; the caller then runs the object-level algorithm from the start.
#pragma once

#include <cstddef>
#include <vector>

#include "zarnik/geometry/lines/segment_kernel.hpp"

namespace pl {

using seg::Tol;

struct Pt {
    double x, y, z;
};

enum class Status { Ok, Fallback };

// Point equality with the kit's tolerances: x, y and z each close.
bool same_point(const Pt& a, const Pt& b, const Tol& t);

// The segment a `Line` rebuilt from two transformed points reads: the identity transformation
// applied once more, which turns a -0.0 into +0.0.
seg::Seg segment(const Pt& a, const Pt& b);

// The pairs (i, i + 1) of `p` that `lines` keeps: those whose two points differ.
// Output: the start index of each kept pair, in order.
std::vector<std::size_t> kept_pairs(const std::vector<Pt>& p, const Tol& t);

// `point_is_on_polyline(q)`: true when q lies on one of the kept pairs' segments, end points
// included. `on` receives the answer.
Status on_polyline(const std::vector<Pt>& p, const Pt& q, const Tol& t, bool& on);

// A crossing point computed in the x-y plane (z = 0).
struct Crossing {
    double x, y;
};

// `intersections_with_polyline`: the crossings of polyline `a` with polyline `b`, ordered along
// `a` with the dedupe rules and the stable sort by squared distance from each segment's start.
// Segment pairs are taken from an x-sweep over the exact bounding boxes, in the order of `b`'s
// segments, so the result equals that of the full double loop in O((n + m) log(n + m) + k).
Status intersections(const std::vector<Pt>& a, const std::vector<Pt>& b, const Tol& t, std::vector<Crossing>& out);

// One entry of `intersections_with_x_location`: a computed crossing (x, y, z = 0), or the
// polyline's own point at index `vertex` (the ends of a vertical part on x).
struct XHit {
    bool is_vertex;
    std::size_t vertex;
    double x, y;
};

// `intersections_with_x_location(x)`; `x` is the argument, `line_x` the x that the vertical
// line built from it reads (x + 0.0). With `first_only`, stops after the first entry.
Status intersections_with_x(const std::vector<Pt>& p, double x, const Tol& t, std::vector<XHit>& out,
                            bool first_only = false);

// One entry of a split part: the polyline's point at index `vertex`, or the split point itself.
struct Token {
    bool is_point;
    std::size_t vertex;
};

// `split(q)` on points `p`: `on` false when q is not on the polyline (the caller raises);
// otherwise the two parts.
Status split(const std::vector<Pt>& p, const Pt& q, const Tol& t, bool& on, std::vector<Token>& before,
             std::vector<Token>& after);

// The coordinates of a token: the point at its index, or q.
inline const Pt& token_point(const std::vector<Pt>& p, const Pt& q, const Token& k) {
    return k.is_point ? q : p[k.vertex];
}

// The points a polyline built from `tokens` reads back: the identity applied once more.
std::vector<Pt> reread(const std::vector<Pt>& p, const Pt& q, const std::vector<Token>& tokens);

// `get_polyline_between(s, e, inclusive)` after both points were found on the polyline:
// `empty` when the second split fails (e lies before s); otherwise `after_start` holds the
// points of the part after s as it reads back, and `between` the tokens of the part before e
// into `after_start` (the split point being e).
Status between(const std::vector<Pt>& p, const Pt& s, const Pt& e, const Tol& t, bool& empty,
               std::vector<Pt>& after_start, std::vector<Token>& between);

// One pair of `find_overlaps`: the common stretch of two collinear segments from (x0, y0) to
// (x1, y1), z 0, in the direction of the first polyline's segment; `point` when its two ends
// coincide (one Point used twice), else the two end points of a Line.
struct OverlapPair {
    double x0, y0, x1, y1;
    bool point;
};

// `find_overlaps`: the chains of pairs of each region of `a` with `b`, in order. Candidate
// segment pairs come from an x-sweep over boxes widened by a margin that covers the tolerances
// of the collinearity test, so the result equals that of the full double loop. The margin grows
// with the largest |x| or |y| of both inputs, at least `reach_floor`: a caller passing a tail of
// a longer polyline passes that polyline's reach, and gets the margin of the whole call.
Status overlaps(const std::vector<Pt>& a, const std::vector<Pt>& b, const Tol& t,
                std::vector<std::vector<OverlapPair>>& regions, double reach_floor = 1);

// A cheap, exact-enough test that q is off a segment: every answer of the point test other than
// Outside needs q, per coordinate, within the segment's extent widened by a margin of at most
// 4 * tol * (1 + L1 length + |S| + |E| + |q|) in that coordinate. Usable only where no
// magnitude of `p` or q reaches 1e150.
struct OffTest {
    bool usable;
    double tol;
};
OffTest off_test(const std::vector<Pt>& p, const Pt& q, const Tol& t);
bool surely_off(const OffTest& o, const Pt& q, const seg::Seg& s);

// Where a split point lying on a segment goes, by whether it is the segment's start or end: inside
// the segment into both halves, at its start into the second half alone, at its end nowhere (the
// next segment's start takes it). False when the segment is that point at both ends: skip it.
// `found` turns true once the point has gone into the second half.
template <class Tokens, class Token>
bool place_split_point(bool at_start, bool at_end, const Token& point, Tokens& before, Tokens& after, bool& found) {
    if (at_start && at_end) return false;
    if (!at_end && !at_start) {
        before.push_back(point);
        after.push_back(point);
        found = true;
    } else if (at_start) {
        after.push_back(point);
        found = true;
    }
    return true;
}
}  // namespace pl
