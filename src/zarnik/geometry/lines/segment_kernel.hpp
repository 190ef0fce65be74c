// Two-dimensional segment kernel: the line tests and intersections on plain doubles, with the
// library's order of operations and closeness tests, so that a caller holding the numbers of
// plain lines gets bit-for-bit the results of the object-level computation.
//
// Every entry takes finite inputs only. The object-level computation runs on numpy scalars,
// which warn on a division by zero or an overflow; the kernel never reproduces those warnings.
// Instead it answers Status::Fallback whenever a zero division, a non-finite intermediate or a
// not-a-number line function would arise, and the caller redoes the call at object level.
#pragma once

#include "zarnik/geometry/closeness_kernel.hpp"

namespace seg {

// Tolerances of one call: the kit's relative and absolute tolerance, read once by the caller.
struct Tol {
    double rtol;
    double atol;
};

// A segment by its transformed end points S = (sx, sy, sz) and E = (ex, ey, ez).
struct Seg {
    double sx, sy, sz, ex, ey, ez;
};

enum class Status { Point, None, Fallback };

// An intersection: `status` Point with (x, y) at z = 0, or None, or Fallback.
struct Hit {
    Status status;
    double x = 0, y = 0;
};

// Line orientation in x-y: y close and x not (horizontal); x close and y not (vertical).
bool horizontal(const Seg& l, const Tol& t);
bool vertical(const Seg& l, const Tol& t);

// Slope a and intercept b of y = a x + b. Returns false when E.x - S.x is close to 0 (the line
// function is not-a-number), when a coordinate difference overflows, or when a or b is not finite.
bool line_function(const Seg& l, const Tol& t, double& a, double& b);

// Bounds test on its truth value: close to a bound (absolute tolerance only) gives `inclusive`;
// otherwise strictly between x1 and x2 in either order.
bool between_bounds(double x, double x1, double x2, bool inclusive, double atol);

// Point(x, y) == point (sx, sy, sz) with the kit's tolerances; the intersection's z is 0.
bool point_equals(double x, double y, double px, double py, double pz, const Tol& t);

// Intersection of the extended line with the vertical line at x: (x, a x + b).
Hit extended_line_with_x(const Seg& l, double x, const Tol& t);

// Intersection of two extended lines; None for two vertical or parallel lines.
Hit extended_lines(const Seg& l1, const Seg& l2, const Tol& t);

// Intersection of a bounded line with an extended line.
Hit bounded_line_extended_line(const Seg& bounded, const Seg& extended, bool inclusive, const Tol& t);

// Intersection of two bounded lines: the one-sided result with `l1` bounded when both exist.
Hit bounded_lines(const Seg& l1, const Seg& l2, bool inclusive, const Tol& t);

// Where a point lies against a bounded segment in three dimensions: at an end point (equal to
// it with the kit's tolerances), inside (its unit direction from S equals the segment's and it
// is nearer to S than E is), or outside. Fallback for a segment whose ends coincide, and where a
// magnitude would overflow or vanish. The squares are libm's pow(v, 2), as numpy takes them.
enum class OnSegment { Inside, Outside, AtEnd, Fallback };
OnSegment point_on_segment(double px, double py, double pz, const Seg& l, const Tol& t);

// v ** 2 on a float64 scalar: libm's pow(v, 2), as numpy takes it (`Vector.squared_magnitude`).
double square(double v);

}  // namespace seg
