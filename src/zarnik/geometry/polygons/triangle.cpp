// Triangle: three points kept as given (`profile`) and as coordinate snapshots (`vertices`),
// with area, centroid and centroidal second moments of area. All arithmetic is the runtime's
// own on the stored values, so integer and numpy coordinates keep their own rules.
#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

using geo::add;
using geo::div;
using geo::item;
using geo::mul;
using geo::pow_int;
using geo::sub;

PyObject* init(rt::Call& c) {
    auto [self, point1, point2, point3] = c.params<4>();
    const py::handle points[3] = {point1, point2, point3};
    py::list profile;
    for (py::handle p : points) profile.append(p);
    geo::set_attr(self, N("profile"), profile);
    py::list vertices;
    for (py::handle p : points) {
        py::object x = attr(p, N("x"));
        py::object y = attr(p, N("y"));
        py::object z = attr(p, N("z"));
        py::list v;
        v.append(x);
        v.append(y);
        v.append(z);
        vertices.append(v);
    }
    geo::set_attr(self, N("vertices"), vertices);
    Py_RETURN_NONE;
}

PyObject* area(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object profile = attr(self, N("profile"));
    py::object p1 = item(profile, 0), p2 = item(profile, 1), p3 = item(profile, 2);
    py::object e1 = geo::call_method(p1, N("vector_to"), {p2});
    py::object e2 = geo::call_method(p1, N("vector_to"), {p3});
    py::object u = geo::call_method(e1, N("cross"), {e2});
    return div(attr(u, N("magnitude")), py::int_(2)).release().ptr();
}

PyObject* centroid(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object vertices = attr(self, N("vertices"));
    py::object v0 = item(vertices, 0), v1 = item(vertices, 1), v2 = item(vertices, 2);
    py::object three = py::float_(3.0);
    py::object r[3];
    for (int k = 0; k < 3; ++k) {
        py::object a = item(v0, k), b = item(v1, k), d = item(v2, k);
        r[k] = div(add(add(a, b), d), three);
    }
    return py::make_tuple(r[0], r[1], r[2]).release().ptr();
}

// Exact centroidal moments of a triangle in a plane parallel to x-y: (A/12)·Σ(yi − cy)² and
// (A/12)·Σ(xi − cx)². They hold for any order of the corners.
py::object planar_moments(py::handle self, py::handle area_, const py::object (&x)[3], const py::object (&y)[3]) {
    py::object a12 = div(area_, py::int_(12));
    py::object centre = attr(self, N("centroid"));
    py::object cx = item(centre, 0), cy = item(centre, 1);
    auto spread = [&](const py::object (&v)[3], py::handle mean) {
        py::object s = pow_int(sub(v[0], mean), 2);
        s = add(s, pow_int(sub(v[1], mean), 2));
        return add(s, pow_int(sub(v[2], mean), 2));
    };
    py::object ix = mul(a12, spread(y, cy));
    py::object iy = mul(a12, spread(x, cx));
    return py::make_tuple(ix, iy);
}

// Out of such a plane: the moments about the base (first to second corner) and its normal,
// turned into the x-y frame by cos²/sin² weights, with the three-dimensional height over the base.
py::object base_frame_moments(rt::Call& c, py::handle area_, const py::object (&x)[3], const py::object (&y)[3]) {
    py::object np = c.global(N("np"));
    py::object ufunc[3] = {attr(np, N("sqrt")), attr(np, N("cos")), attr(np, N("sin"))};
    auto sqrt = [&](py::handle v) { return geo::call(ufunc[0], {v}); };
    auto cos = [&](py::handle v) { return geo::call(ufunc[1], {v}); };
    auto sin = [&](py::handle v) { return geo::call(ufunc[2], {v}); };
    py::object bx = sub(x[0], x[1]), by = sub(y[0], y[1]);
    py::object pi = attr(np, N("pi"));
    py::object theta = add(pi, geo::call_method(np, N("arctan2"), {by, bx}));
    // sqrt(u ** 2 + v ** 2), u squared first
    auto hypot = [&](py::handle u, py::handle v) {
        py::object uu = pow_int(u, 2);
        return sqrt(add(uu, pow_int(v, 2)));
    };
    py::object width = hypot(bx, by);
    py::object height = div(mul(py::float_(2.0), area_), width);
    py::object inertia_base = div(mul(width, pow_int(height, 3)), py::float_(36.0));
    py::object s1x = sub(x[0], x[2]), s1y = sub(y[0], y[2]);
    py::object s2x = sub(x[1], x[2]), s2y = sub(y[1], y[2]);
    py::object side_1 = hypot(s1x, s1y);
    py::object side_2 = hypot(s2x, s2y);
    int longer = PyObject_RichCompareBool(side_2.ptr(), side_1.ptr(), Py_GT);
    if (longer < 0) throw rt::Raised{};
    py::object m = longer ? side_2 : side_1;
    py::object leg = pow_int(m, 2);
    leg = sqrt(sub(leg, pow_int(height, 2)));
    py::object a = sub(width, leg);
    py::object spread = pow_int(width, 2);
    spread = sub(spread, mul(a, width));
    spread = add(spread, pow_int(a, 2));
    py::object inertia_height = div(mul(mul(width, height), spread), py::float_(36.0));
    py::object c2 = pow_int(cos(theta), 2), s2 = pow_int(sin(theta), 2);
    py::object ix = mul(c2, inertia_base);
    ix = add(ix, mul(s2, inertia_height));
    py::object iy = mul(s2, inertia_base);
    iy = add(iy, mul(c2, inertia_height));
    return py::make_tuple(ix, iy);
}

PyObject* moment_of_inertia(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object area_ = geo::call(attr(self, N("area")));  // the area first, then the vertices
    py::object vertices = attr(self, N("vertices"));
    py::object x[3], y[3], z[3];
    for (int i = 0; i < 3; ++i) {
        py::object v = item(vertices, i);
        x[i] = item(v, 0);
        y[i] = item(v, 1);
        z[i] = item(v, 2);
    }
    // The base-frame turn leaves out the product of inertia, so its result would depend on
    // which side comes first; in a plane parallel to x-y the exact moments are cheap.
    bool level = true;
    for (int i = 0; i < 2 && level; ++i) {
        level = geo::truth(geo::compare(z[i], z[i + 1], Py_EQ));
    }
    return (level ? planar_moments(self, area_, x, y) : base_frame_moments(c, area_, x, y)).release().ptr();
}

PyObject* repr(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object profile = attr(self, N("profile"));
    py::object p[3];
    geo::unpack(profile, p, 3);
    py::object s[3];
    for (int i = 0; i < 3; ++i) s[i] = steal(PyObject_Str(p[i].ptr()));
    return PyUnicode_FromFormat("<Triangle (%U, %U, %U)>", s[0].ptr(), s[1].ptr(), s[2].ptr());
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "Triangle",
        {},
        {
            method({"__init__", {arg("point1", "Point"), arg("point2", "Point"), arg("point3", "Point")}, nullptr, init,
                    nullptr,
                    "\n        :param point1: First vertex.\n        :param point2: Second vertex.\n"
                    "        :param point3: Third vertex.\n        "}),
            method({"area", {}, "float", area, nullptr, " Returns the area of the triangle. "}),
            property({"centroid", {}, "Tuple[float, float, float]", centroid, nullptr,
                      " Returns the centroid (X, Y, Z) of the triangle. "}),
            property({"moment_of_inertia", {}, "Tuple[float, float]", moment_of_inertia, nullptr,
                      " Returns the moment of inertia (Ix, Iy) (only in x-y plane). "}),
            method({"__repr__", {}, "str", repr}),
        },
        " Creates a Triangle object from 3D vertices. ",
    };
    return define_class(spec, g);
}

rt::Registrar reg("Triangle", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
