// Arc kernel: the discretisation of a circular arc and the direction in which it runs, in plain
// C++ on doubles with the library's order of operations, so that a caller holding the numbers of
// a plain arc gets bit for bit the points of the object-level computation.
//
// The object-level computation runs on numpy scalars, which warn on an overflow or a division by
// zero (an arc of radius 0). The kernel reproduces none of that: it answers Status::Fallback
// whenever an intermediate is not finite or a radius is zero, and the caller redoes the call at
// object level.
#pragma once

#include <cstddef>
#include <vector>

namespace arc {

enum class Status { Ok, Fallback };

// The arc by its transformed points, each (x, y, z), and its short-arc flag.
struct Arc {
    double centre[3];
    double start[3];
    double end[3];
    bool short_arc;
};

// `num` (>= 2) points from the start to the end point, swept in azimuth about the vertical axis
// through the centre at the start point's distance and polar angle.
// out: 3 * num doubles, point i at [3i, 3i + 3) as (x, y, z).
Status discretize(const Arc& a, std::size_t num, std::vector<double>& out);

// The signed sweep from the start azimuth to the end azimuth (atan2 values in (-pi, pi]) as the
// discretisation walks it: in (0, 2pi] and corrected by the flag. Positive runs counter-clockwise
// seen from +z, negative clockwise, zero not at all.
double sweep(double start_phi, double end_phi, bool short_arc);

// The number of full turns (-1, 0 or 1) to add to the end angle theta1 so that the pair
// (theta1, theta2) runs from theta2 to theta1 the way the arc runs: 0 unless the arc passes +-pi.
int end_turns(double theta1, double theta2, bool short_arc);

// True when the angle `at` (or `at` plus or minus a full turn) lies strictly between a and b.
bool passes(double a, double b, double at);

}  // namespace arc
