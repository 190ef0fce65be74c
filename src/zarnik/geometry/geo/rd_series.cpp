/*
 * Converts between RD grid metres and WGS84 degrees by evaluating two-variable polynomials. Each
 * direction turns the distance from the Origin into two scaled increments, runs series over one
 * coefficient table per output, and adds the sums to the reference point. series takes each factor
 * from power, and a false from power travels straight up to the caller, so the out array is
 * written only once both sums have succeeded.
 */
#include "zarnik/geometry/geo/rd_series.hpp"

#include <cmath>

namespace geo::rd {

// A row is coefficient, power of dx, power of dy: {-0.84978, 2, 1} adds -0.84978 * dx^2 * dy. Rows
// are summed in table order, so moving one can change the last bits of a result.
const Term kLatTerms[11] = {
    {3235.65389, 0, 1}, {-32.58297, 2, 0}, {-0.2475, 0, 2},   {-0.84978, 2, 1},
    {-0.0655, 0, 3},    {-0.01709, 2, 2},  {-0.00738, 1, 0},  {0.0053, 4, 0},
    {-0.00039, 2, 3},   {0.00033, 4, 1},   {-0.00012, 1, 1},
};

const Term kLonTerms[12] = {
    {5260.52916, 1, 0}, {105.94684, 1, 1}, {2.45656, 1, 2}, {-0.81885, 3, 0},
    {0.05594, 1, 3},    {-0.05607, 3, 1},  {0.01199, 0, 1}, {-0.00256, 3, 2},
    {0.00128, 1, 4},    {0.00022, 0, 2},   {-0.00022, 2, 0}, {0.00026, 5, 0},
};

const Term kXTerms[9] = {
    {190094.945, 0, 1}, {-11832.228, 1, 1}, {-114.221, 2, 1}, {-32.391, 0, 3}, {-0.705, 1, 0},
    {-2.34, 3, 1},      {-0.608, 1, 3},     {-0.008, 0, 2},   {0.148, 2, 3},
};

const Term kYTerms[10] = {
    {309056.544, 1, 0}, {3638.893, 0, 2}, {73.077, 2, 0}, {-157.984, 1, 2}, {59.788, 3, 0},
    {0.433, 0, 1},      {-6.439, 2, 2},   {-0.032, 1, 1}, {0.092, 0, 4},    {-0.054, 1, 4},
};

bool power(double b, int n, double& out) {
    if (n == 0) {
        out = 1.0;
        return true;
    }
    out = std::pow(b, (double)n);
    // Python special-cases non-finite bases before pow and never reports them.
    if (!std::isfinite(b)) return true;
    // An infinite result from a finite base is an overflow whether or not libm set errno;
    // underflow to zero is not an error. Mirrors CPython's float power.
    return !std::isinf(out);
}

bool series(const Term* terms, std::size_t n, double a, double b, double& out) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double pa, pb;
        if (!power(a, terms[i].p, pa)) return false;
        double t = terms[i].coef * pa;
        if (!power(b, terms[i].q, pb)) return false;
        // Multiplying by a^p first and b^q second fixes the rounding; another grouping may differ
        // in the last bit.
        t = t * pb;
        sum = sum + t;
    }
    out = sum;
    return true;
}

bool rd_to_wgs(double x, double y, const Origin& o, double out[2]) {
    // Increments are in units of 100 km: a point 50000 m east of x0 gives dx = 0.5.
    double dx = 1e-05 * (x - o.x0);
    double dy = 1e-05 * (y - o.y0);
    double phi, lam;
    if (!series(kLatTerms, 11, dx, dy, phi)) return false;
    // The sum is in arc seconds, 3600 to the degree: a sum of 1800 moves phi by 0.5.
    phi = o.phi0 + phi / 3600.0;
    if (!series(kLonTerms, 12, dx, dy, lam)) return false;
    lam = o.lam0 + lam / 3600.0;
    out[0] = phi;
    out[1] = lam;
    return true;
}

bool wgs_to_rd(double lat, double lon, const Origin& o, double out[2]) {
    // 0.36 is 3600 / 10000, so increments count units of 10000 arc seconds: half a degree above
    // phi0 gives 0.18.
    double dphi = 0.36 * (lat - o.phi0);
    double dlam = 0.36 * (lon - o.lam0);
    double x, y;
    if (!series(kXTerms, 9, dphi, dlam, x)) return false;
    x = x + o.x0;
    if (!series(kYTerms, 10, dphi, dlam, y)) return false;
    y = y + o.y0;
    out[0] = x;
    out[1] = y;
    return true;
}

}  // namespace geo::rd
