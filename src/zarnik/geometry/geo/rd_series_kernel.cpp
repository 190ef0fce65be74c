#include "zarnik/geometry/geo/rd_series_kernel.hpp"

#include <cmath>

namespace geo::rd {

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

namespace {
namespace ZARNIK_UNIT {

constexpr int kMaxExponent = 5;

// Powers 0..max of b, each the same pow() the term-by-term sum would call: pow dominates the
// cost, and each base meets each exponent several times. Both directions evaluate every term,
// so an overflow in any power used is an overflow of the call either way.
bool powers(double b, int max, double out[kMaxExponent + 1]) {
    for (int n = 0; n <= max; ++n)
        if (!power(b, n, out[n])) return false;
    return true;
}

double sum_terms(const Term* terms, std::size_t n, const double* pa, const double* pb) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        double t = terms[i].coef * pa[terms[i].p];
        t = t * pb[terms[i].q];
        sum = sum + t;
    }
    return sum;
}

// Highest exponent of the first (which = 0) or second increment over two tables.
template <std::size_t N1, std::size_t N2>
constexpr int max_exponent(const Term (&t1)[N1], const Term (&t2)[N2], int which) {
    int m = 0;
    for (const Term& t : t1) m = (which ? t.q : t.p) > m ? (which ? t.q : t.p) : m;
    for (const Term& t : t2) m = (which ? t.q : t.p) > m ? (which ? t.q : t.p) : m;
    return m;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

bool rd_to_wgs(double x, double y, const Origin& o, double out[2]) {
    static const int max_dx = max_exponent(kLatTerms, kLonTerms, 0), max_dy = max_exponent(kLatTerms, kLonTerms, 1);
    double dx = 1e-05 * (x - o.x0);
    double dy = 1e-05 * (y - o.y0);
    double px[kMaxExponent + 1], py[kMaxExponent + 1];
    if (!powers(dx, max_dx, px) || !powers(dy, max_dy, py)) return false;
    double phi = sum_terms(kLatTerms, 11, px, py);
    phi = o.phi0 + phi / 3600.0;
    double lam = sum_terms(kLonTerms, 12, px, py);
    lam = o.lam0 + lam / 3600.0;
    out[0] = phi;
    out[1] = lam;
    return true;
}

bool wgs_to_rd(double lat, double lon, const Origin& o, double out[2]) {
    static const int max_dphi = max_exponent(kXTerms, kYTerms, 0), max_dlam = max_exponent(kXTerms, kYTerms, 1);
    double dphi = 0.36 * (lat - o.phi0);
    double dlam = 0.36 * (lon - o.lam0);
    double pphi[kMaxExponent + 1], plam[kMaxExponent + 1];
    if (!powers(dphi, max_dphi, pphi) || !powers(dlam, max_dlam, plam)) return false;
    double x = sum_terms(kXTerms, 9, pphi, plam);
    x = x + o.x0;
    double y = sum_terms(kYTerms, 10, pphi, plam);
    y = y + o.y0;
    out[0] = x;
    out[1] = y;
    return true;
}

}  // namespace geo::rd
