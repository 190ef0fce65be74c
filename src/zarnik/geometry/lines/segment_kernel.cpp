#include "zarnik/geometry/lines/segment_kernel.hpp"

#include <cmath>

namespace seg {

namespace {
namespace ZARNIK_UNIT {

using num::isclose;
// The bounds tests compare with the absolute tolerance only, at math.isclose's default relative one.
constexpr double kDefaultRtol = num::kDefaultRelTol;

Hit none() { return {Status::None}; }
Hit fallback() { return {Status::Fallback}; }
Hit point(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return fallback();
    return {Status::Point, x, y};
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace


bool horizontal(const Seg& l, const Tol& t) {
    return isclose(l.sy, l.ey, t.rtol, t.atol) && !isclose(l.sx, l.ex, t.rtol, t.atol);
}

bool vertical(const Seg& l, const Tol& t) {
    return isclose(l.sx, l.ex, t.rtol, t.atol) && !isclose(l.sy, l.ey, t.rtol, t.atol);
}

bool line_function(const Seg& l, const Tol& t, double& a, double& b) {
    double dx = l.ex - l.sx;
    if (isclose(dx, 0.0, t.rtol, t.atol)) return false;
    // An overflowing difference warns in numpy even when the slope comes out finite.
    if (!std::isfinite(dx) || !std::isfinite(l.ey - l.sy)) return false;
    a = (l.ey - l.sy) / (l.ex - l.sx);
    b = l.sy - a * l.sx;
    return std::isfinite(a) && std::isfinite(b);
}

bool between_bounds(double x, double x1, double x2, bool inclusive, double atol) {
    if (isclose(x, x1, kDefaultRtol, atol) || isclose(x, x2, kDefaultRtol, atol)) return inclusive;
    return (x1 < x && x < x2) || (x2 < x && x < x1);
}

bool point_equals(double x, double y, double px, double py, double pz, const Tol& t) {
    return isclose(x, px, t.rtol, t.atol) && isclose(y, py, t.rtol, t.atol) && isclose(0.0, pz, t.rtol, t.atol);
}

Hit extended_line_with_x(const Seg& l, double x, const Tol& t) {
    double a, b;
    if (!line_function(l, t, a, b)) return fallback();
    return point(x, a * x + b);
}

Hit extended_lines(const Seg& l1, const Seg& l2, const Tol& t) {
    bool v1 = vertical(l1, t);
    if (v1 && vertical(l2, t)) return none();
    if (v1) return extended_line_with_x(l2, l1.sx, t);
    if (vertical(l2, t)) return extended_line_with_x(l1, l2.sx, t);
    double a1, b1, a2, b2;
    // A line whose projection is a single point has a not-a-number line function: left to the
    // object level, which carries the not-a-number through.
    if (!line_function(l1, t, a1, b1) || !line_function(l2, t, a2, b2)) return fallback();
    if (isclose(a1, a2, kDefaultRtol, t.atol)) return none();
    // a1 and a2 are finite and differ, so the divisor is not zero; it may overflow, which numpy
    // warns about even when x comes out finite.
    if (!std::isfinite(a2 - a1)) return fallback();
    double x = (b1 - b2) / (a2 - a1);
    return point(x, a1 * x + b1);
}

Hit bounded_line_extended_line(const Seg& bl, const Seg& el, bool inclusive, const Tol& t) {
    Hit p = extended_lines(bl, el, t);
    if (p.status != Status::Point) return p;
    if (horizontal(bl, t) && between_bounds(p.x, bl.sx, bl.ex, inclusive, t.atol)) return p;
    if (vertical(bl, t) && between_bounds(p.y, bl.sy, bl.ey, inclusive, t.atol)) return p;
    if (between_bounds(p.x, bl.sx, bl.ex, inclusive, t.atol) && between_bounds(p.y, bl.sy, bl.ey, inclusive, t.atol))
        return p;
    if (inclusive && (point_equals(p.x, p.y, bl.sx, bl.sy, bl.sz, t) || point_equals(p.x, p.y, bl.ex, bl.ey, bl.ez, t)))
        return p;
    return none();
}

Hit bounded_lines(const Seg& l1, const Seg& l2, bool inclusive, const Tol& t) {
    // Python's max/min of two items: the first one wins a tie; only comparisons follow.
    auto max2 = [](double a, double b) { return b > a ? b : a; };
    auto min2 = [](double a, double b) { return b < a ? b : a; };
    double max_x1 = max2(l1.sx, l1.ex), min_x1 = min2(l1.sx, l1.ex);
    double max_x2 = max2(l2.sx, l2.ex), min_x2 = min2(l2.sx, l2.ex);
    double max_y1 = max2(l1.sy, l1.ey), min_y1 = min2(l1.sy, l1.ey);
    double max_y2 = max2(l2.sy, l2.ey), min_y2 = min2(l2.sy, l2.ey);
    if (inclusive) {
        if (max_x1 < min_x2 || min_x1 > max_x2 || max_y1 < min_y2 || min_y1 > max_y2) return none();
    } else {
        if (max_x1 <= min_x2 || min_x1 >= max_x2 || max_y1 <= min_y2 || min_y1 >= max_y2) return none();
    }
    Hit i1 = bounded_line_extended_line(l1, l2, inclusive, t);
    if (i1.status == Status::Fallback) return i1;
    Hit i2 = bounded_line_extended_line(l2, l1, inclusive, t);
    if (i2.status == Status::Fallback) return i2;
    if (i1.status == Status::None || i2.status == Status::None) return none();
    // Both one-sided results are the same crossing computed with the roles exchanged; they may
    // differ by rounding in y, so the one with l1 bounded is the answer.
    return i1;
}

namespace {
namespace ZARNIK_UNIT {

// numpy squares a float64 scalar with libm's pow, which is not always x * x; the pointer keeps
// the compiler from folding pow(x, 2.0) into a multiplication.
double (*volatile pow_fn)(double, double) = std::pow;

// sqrt(pow(x, 2) + pow(y, 2) + pow(z, 2)), summed from the left; false when not finite or zero.
bool magnitude(double x, double y, double z, double& m) {
    double sq = pow_fn(x, 2.0) + pow_fn(y, 2.0);
    sq = sq + pow_fn(z, 2.0);
    if (!std::isfinite(sq) || sq == 0) return false;
    m = std::sqrt(sq);
    return true;
}

bool same_point(double ax, double ay, double az, double bx, double by, double bz, const Tol& t) {
    return isclose(ax, bx, t.rtol, t.atol) && isclose(ay, by, t.rtol, t.atol) && isclose(az, bz, t.rtol, t.atol);
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

double square(double v) { return pow_fn(v, 2.0); }

OnSegment point_on_segment(double px, double py, double pz, const Seg& l, const Tol& t) {
    if (same_point(l.sx, l.sy, l.sz, l.ex, l.ey, l.ez, t)) return OnSegment::Fallback;
    if (same_point(px, py, pz, l.sx, l.sy, l.sz, t) || same_point(px, py, pz, l.ex, l.ey, l.ez, t))
        return OnSegment::AtEnd;
    double vx = px - l.sx, vy = py - l.sy, vz = pz - l.sz;
    double dx = l.ex - l.sx, dy = l.ey - l.sy, dz = l.ez - l.sz;
    double mv, md;
    if (!magnitude(vx, vy, vz, mv) || !magnitude(dx, dy, dz, md)) return OnSegment::Fallback;
    bool same_direction = isclose(vx / mv, dx / md, t.rtol, t.atol) && isclose(vy / mv, dy / md, t.rtol, t.atol) &&
                          isclose(vz / mv, dz / md, t.rtol, t.atol);
    return same_direction && mv < md ? OnSegment::Inside : OnSegment::Outside;
}

}  // namespace seg
