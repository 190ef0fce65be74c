#include "zarnik/geometry/polygons/section_kernel.hpp"

#include <cmath>

namespace section {

namespace {
namespace ZARNIK_UNIT {

using Kind = Num::Kind;

// libm's pow, which both the runtime's float power and numpy's scalar power call; the pointer
// keeps the compiler from folding pow(x, 2.0) into a multiplication.
double (*volatile pow_fn)(double, double) = std::pow;

// Arithmetic with the runtime's rules: two integers stay exact, anything else is a double whose
// kind is float64 as soon as one operand is. `ok` turns false at the first non-finite double.
struct Math {
    bool ok = true;

    Num real(double v, Kind k) {
        if (!std::isfinite(v)) ok = false;
        return Num::real(v, k);
    }
    static Kind kind(const Num& a, const Num& b) {
        return a.kind == Kind::Float64 || b.kind == Kind::Float64 ? Kind::Float64 : Kind::Float;
    }
    Num add(const Num& a, const Num& b) {
        if (a.kind == Kind::Int && b.kind == Kind::Int) return {Kind::Int, a.i + b.i, 0};
        return real(a.value() + b.value(), kind(a, b));
    }
    Num sub(const Num& a, const Num& b) {
        if (a.kind == Kind::Int && b.kind == Kind::Int) return {Kind::Int, a.i - b.i, 0};
        return real(a.value() - b.value(), kind(a, b));
    }
    Num mul(const Num& a, const Num& b) {
        if (a.kind == Kind::Int && b.kind == Kind::Int) return {Kind::Int, a.i * b.i, 0};
        return real(a.value() * b.value(), kind(a, b));
    }
    // True division; two integers here are small enough to divide exactly as doubles.
    Num div(const Num& a, const Num& b) {
        double d = b.value();
        if (d == 0) {
            ok = false;
            return Num::real(0);
        }
        return real(a.value() / d, kind(a, b));
    }
    // x ** 2: exact for an integer; the runtime's float power takes pow of the magnitude.
    Num square(const Num& a) {
        if (a.kind == Kind::Int) return {Kind::Int, a.i * a.i, 0};
        return real(a.kind == Kind::Float ? pow_fn(std::fabs(a.f), 2.0) : pow_fn(a.f, 2.0), a.kind);
    }
};

// Triangle.area(): half the magnitude of (p2 - p1) x (p3 - p1), the magnitude a float square
// root of the float of x**2 + y**2 + z**2.
double triangle_area(Math& m, const Corner& p1, const Corner& p2, const Corner& p3) {
    const Num e1[3] = {m.sub(p2.x, p1.x), m.sub(p2.y, p1.y), m.sub(p2.z, p1.z)};
    const Num e2[3] = {m.sub(p3.x, p1.x), m.sub(p3.y, p1.y), m.sub(p3.z, p1.z)};
    const Num u[3] = {m.sub(m.mul(e1[1], e2[2]), m.mul(e1[2], e2[1])),
                      m.sub(m.mul(e1[2], e2[0]), m.mul(e1[0], e2[2])),
                      m.sub(m.mul(e1[0], e2[1]), m.mul(e1[1], e2[0]))};
    Num sq = m.add(m.add(m.square(u[0]), m.square(u[1])), m.square(u[2]));
    double magnitude = std::sqrt(sq.value());
    return magnitude / 2;
}

// Triangle.centroid, x and y: ((a + b) + c) / 3.0.
void triangle_centroid(Math& m, const Corner& p1, const Corner& p2, const Corner& p3, Num out[2]) {
    const Num three = Num::real(3.0);
    out[0] = m.div(m.add(m.add(p1.x, p2.x), p3.x), three);
    out[1] = m.div(m.add(m.add(p1.y, p2.y), p3.y), three);
}

// Triangle.moment_of_inertia of a level triangle: (A / 12) * sum((v - mean) ** 2) over y for Ix
// and over x for Iy.
void triangle_moments(Math& m, const Corner& p1, const Corner& p2, const Corner& p3, double area, const Num c[2],
                      Num out[2]) {
    const Num a12 = m.div(Num::real(area), Num::integer(12));
    auto spread = [&](const Num& v0, const Num& v1, const Num& v2, const Num& mean) {
        Num s = m.square(m.sub(v0, mean));
        s = m.add(s, m.square(m.sub(v1, mean)));
        return m.add(s, m.square(m.sub(v2, mean)));
    };
    out[0] = m.mul(a12, spread(p1.y, p2.y, p3.y, c[1]));
    out[1] = m.mul(a12, spread(p1.x, p2.x, p3.x, c[0]));
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

bool area(const Corner* p, const std::uint32_t* ears, std::size_t n_ears, double& out) {
    if (n_ears == 0) return false;  // the sum stays the integer 0
    Math m;
    double total = 0;
    for (std::size_t k = 0; k < n_ears; ++k) {
        const std::uint32_t* e = ears + 3 * k;
        total = total + triangle_area(m, p[e[0]], p[e[1]], p[e[2]]);
    }
    out = total;
    return m.ok && std::isfinite(total);
}

bool centroid(const Corner* p, const std::uint32_t* ears, std::size_t n_ears, Num out[2]) {
    Math m;
    Num area = Num::real(0.0), cx = Num::real(0.0), cy = Num::real(0.0);
    for (std::size_t k = 0; k < n_ears; ++k) {
        const std::uint32_t* e = ears + 3 * k;
        const Num a = Num::real(triangle_area(m, p[e[0]], p[e[1]], p[e[2]]));
        Num c[2];
        triangle_centroid(m, p[e[0]], p[e[1]], p[e[2]], c);
        cx = m.add(cx, m.mul(c[0], a));
        cy = m.add(cy, m.mul(c[1], a));
        area = m.add(area, a);
    }
    out[0] = m.div(cx, area);
    out[1] = m.div(cy, area);
    return m.ok;
}

bool moments(const Corner* p, const std::uint32_t* ears, std::size_t n_ears, const Num centre[2], Num out[2]) {
    Math m;
    Num ix = Num::real(0.0), iy = Num::real(0.0);
    for (std::size_t k = 0; k < n_ears; ++k) {
        const std::uint32_t* e = ears + 3 * k;
        const Corner &p1 = p[e[0]], &p2 = p[e[1]], &p3 = p[e[2]];
        const double a = triangle_area(m, p1, p2, p3);
        Num c[2], own[2];
        triangle_centroid(m, p1, p2, p3, c);
        triangle_moments(m, p1, p2, p3, a, c, own);
        const Num area = Num::real(a);
        ix = m.add(ix, m.add(m.mul(m.square(m.sub(c[1], centre[1])), area), own[0]));
        iy = m.add(iy, m.add(m.mul(m.square(m.sub(c[0], centre[0])), area), own[1]));
    }
    out[0] = ix;
    out[1] = iy;
    return m.ok;
}

}  // namespace section
