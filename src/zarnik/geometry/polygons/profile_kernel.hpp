// Profile kernel: the lowest or highest profile of two profiles on plain doubles, with the result
// of the object-level algorithm bit for bit, in about n log n instead of n per section.
//
// The object level cuts the profiles to their common x range, finds their crossings, and then,
// per section between two crossings, cuts a piece out of each cut profile (two splits, each a
// walk over the whole profile), picks one piece (a scan over the pieces' vertices, each looking
// up the other piece's height from its start) and joins it to the envelope (`combine_with`,
// which searches the whole envelope for overlaps and rebuilds it). This kernel takes the same
// steps with the same tests in the same order, but
// - a split tests only the segments whose x extent, widened by a margin that bounds every
//   tolerance of the point test, reaches the split point; every other segment is off by the
//   same cheap test the polyline kernel's split already skips it with, so the parts come out
//   the same, the long stretches of them as index ranges;
// - a height lookup starts at the first segment whose x extent reaches the x: no segment before
//   it can report anything (checked once per piece: no segment there can fall back either);
// - the join's overlap search runs on the envelope's tail that x-overlaps the piece, with the
//   margin of the whole envelope, and the piece's points are appended.
// Points stay x-ordered only within the closeness tolerance of the monotonic test; the windows
// are found on running extremes of x, so they hold for such points too.
#pragma once

#include <vector>

#include "zarnik/geometry/polygons/polyline_kernel.hpp"

namespace prof {

using pl::Pt;
using pl::Status;
using pl::Tol;

// `get_lowest_or_highest_profile_x(a, b, lowest)` with `a` and `b` the transformed points of
// the two profiles (n and m points, finite).
// Output: `out`, the points of the result as it reads them back (a zero as +0.0), in order;
// empty when no section contributes (the result is then the empty polyline of the class).
// Fallback wherever the object level raises or leaves the plain course: a profile that is not
// monotonic or is empty, a crossing list without the element it takes, a point off a profile,
// a height looked up on an empty piece, a join that finds exactly one overlapping region or does
// not meet end to start, tolerances above 1e-3, magnitudes from 1e100, and every Fallback of the
// kernels it builds on.
Status lowest_or_highest(const std::vector<Pt>& a, const std::vector<Pt>& b, const Tol& t, bool lowest,
                         std::vector<Pt>& out);

}  // namespace prof
