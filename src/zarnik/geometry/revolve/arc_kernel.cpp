#include "zarnik/geometry/revolve/arc_kernel.hpp"

#include <cmath>

namespace arc {

namespace {
namespace ZARNIK_UNIT {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2 * kPi;

// Floored remainder with the sign of the divisor, as numpy's `%` computes it.
double floored_mod(double a, double b) {
    double mod = std::fmod(a, b);
    if (mod != 0) {
        if ((b < 0) != (mod < 0)) mod += b;
    } else {
        mod = std::copysign(0.0, b);
    }
    return mod;
}

// numpy squares a float64 scalar with libm's pow, which is not always x * x; the pointer keeps
// the compiler from folding pow(x, 2.0) into a multiplication.
double (*volatile pow_fn)(double, double) = std::pow;

bool finite3(const double v[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// (r, theta, phi) of v about the origin, as cartesian_to_spherical computes it; false when r is
// zero or something is not finite.
bool spherical(const double v[3], double out[3]) {
    double s = pow_fn(v[0], 2.0);
    s = s + pow_fn(v[1], 2.0);
    s = s + pow_fn(v[2], 2.0);
    double r = std::sqrt(s);
    if (!(r > 0) || !std::isfinite(r)) return false;
    out[0] = r;
    out[1] = std::acos(v[2] / r);
    out[2] = std::atan2(v[1], v[0]);
    return true;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

double sweep(double start_phi, double end_phi, bool short_arc) {
    double from = start_phi > 0 ? start_phi : start_phi + kTwoPi;
    double to = end_phi > 0 ? end_phi : end_phi + kTwoPi;
    double diff = to - from;
    if (short_arc) {
        if (diff < -kPi)
            diff += kTwoPi;
        else if (diff > kPi)
            diff -= kTwoPi;
    } else {
        if (-kPi < diff && diff < 0)
            diff += kTwoPi;
        else if (0 < diff && diff < kPi)
            diff -= kTwoPi;
    }
    return diff;
}

int end_turns(double theta1, double theta2, bool short_arc) {
    double way = sweep(theta2, theta1, short_arc);
    double principal = theta1 - theta2;
    if (way > 0 && principal < 0) return 1;
    if (way < 0 && principal > 0) return -1;
    return 0;
}

bool passes(double a, double b, double at) {
    for (double v : {at, at + kTwoPi, at - kTwoPi})
        if ((a < v && v < b) || (a > v && v > b)) return true;
    return false;
}

Status discretize(const Arc& a, std::size_t num, std::vector<double>& out) {
    if (!finite3(a.centre) || !finite3(a.start) || !finite3(a.end)) return Status::Fallback;
    double s_local[3], e_local[3], s_sph[3], e_sph[3];
    for (int i = 0; i < 3; ++i) {
        s_local[i] = a.start[i] - a.centre[i];
        e_local[i] = a.end[i] - a.centre[i];
    }
    if (!finite3(s_local) || !finite3(e_local)) return Status::Fallback;
    if (!spherical(s_local, s_sph) || !spherical(e_local, e_sph)) return Status::Fallback;

    double start_phi = s_sph[2] > 0 ? s_sph[2] : s_sph[2] + kTwoPi;
    double end_phi = e_sph[2] > 0 ? e_sph[2] : e_sph[2] + kTwoPi;
    double diff_total = sweep(s_sph[2], e_sph[2], a.short_arc);
    double d_angle = diff_total / (double)(num - 1);

    // The polar angle and the distance are the start's for every point: their factors are common.
    const double r = s_sph[0];
    const double sin_theta = std::sin(s_sph[1]);
    const double z = r * std::cos(s_sph[1]) + a.centre[2];
    out.resize(3 * num);
    for (std::size_t i = 0; i < num; ++i) {
        double phi;
        if (i == 0)
            phi = start_phi;
        else if (i == num - 1)
            phi = end_phi;
        else
            phi = floored_mod(start_phi + (double)i * d_angle, kTwoPi);
        if (phi > kPi && phi <= kTwoPi) phi -= kTwoPi;
        double* p = &out[3 * i];
        p[0] = r * sin_theta * std::cos(phi) + a.centre[0];
        p[1] = r * sin_theta * std::sin(phi) + a.centre[1];
        p[2] = z;
    }
    return Status::Ok;
}

}  // namespace arc
