// The closeness test shared by every kernel and body: math.isclose on doubles, bit for bit.
//
// Inputs: two values and the two tolerances (both >= 0, as math.isclose demands of its
// callers). Output: true when |a - b| <= max(rel_tol * max(|a|, |b|), abs_tol), with
// math.isclose's infinity rule (an infinity is close only to itself) and NaN never close.
#pragma once

#include <cmath>

namespace num {

// math.isclose's default relative tolerance, used wherever a comparison leaves it out.
inline constexpr double kDefaultRelTol = 1e-09;

inline bool isclose(double a, double b, double rel_tol, double abs_tol) {
    if (a == b) return true;
    if (std::isinf(a) || std::isinf(b)) return false;
    const double diff = std::fabs(b - a);
    return diff <= std::fabs(rel_tol * b) || diff <= std::fabs(rel_tol * a) || diff <= abs_tol;
}

}  // namespace num
