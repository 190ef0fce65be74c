// LineRevolve: a segment of the x-y plane revolved a full turn about the global y-axis (a ring, a
// cylinder or a cone mantle). It holds the caller's Line itself and measures it at every read.
#include "zarnik/geometry/revolve/revolve.hpp"

using geo::attr;
using geo::steal;
using rv::add;
using rv::mul;
using rv::sub;

namespace {
namespace ZARNIK_UNIT {

// Both ends are tested for z close to 0 before anything is stored, because the measures below take
// x as the radius and y as the height and would miss a z component.
PyObject* init(rt::Call& c) {
    auto [self, line, args, material, identifier, kwargs_in] = c.params<6>();
    py::object zero = py::int_(0);
    for (PyObject* end : {N("start_point"), N("end_point")})
        if (!geo::close_default(c, attr(attr(line, end), N("z")), zero))
            return rt::fail(PyExc_NotImplementedError, "Line revolve only implemented in xy plane (z=0)");
    // The null rotation angle makes pass_on_init replace a caller's rotation_angle with None,
    // which Revolve's constructor turns into 2 pi. The closed-form measures below count on that
    // full turn.
    rv::pass_on_init(c, args, kwargs_in, nullptr, material, identifier);
    geo::set_attr(self, N("_line"), line);
    rv::set_uuid(c, self);
    Py_RETURN_NONE;
}

PyObject* line(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_line"));
}
PyObject* uuid(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_uuid"));
}
PyObject* geometries(rt::Call& c) {
    auto [self] = c.params<1>();
    return py::make_tuple(attr(self, N("_line"))).release().ptr();
}

// Projects length_vector onto the y-axis with its sign kept, so a negative y component gives a
// negative height. PyNumber_Float turns numpy's scalar into a Python float.
PyObject* height(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object np = c.global(N("np"));
    py::object v = attr(attr(self, N("_line")), N("length_vector"));
    py::object up = geo::float_array(c, np, py::make_tuple(0, 1, 0));
    return PyNumber_Float(geo::call_method(np, N("dot"), {v, up}).ptr());
}

// The end points of the revolved line: sx, sy, ex, ey.
struct Ends {
    py::object sx, sy, ex, ey;
};

// A measure calls this once and then works on the four values it got, so its case tests and its
// formula see the same coordinates.
Ends ends(py::handle self) {
    py::object line = attr(self, N("_line"));
    py::object s = attr(line, N("start_point"));
    py::object e = attr(line, N("end_point"));
    return {attr(s, N("x")), attr(s, N("y")), attr(e, N("x")), attr(e, N("y"))};
}

// Python's max(a, b) and min(a, b): the first argument unless the second is strictly beyond it.
py::object larger(py::handle a, py::handle b) { return py::reinterpret_borrow<py::object>(rv::less(a, b) ? b : a); }
py::object smaller(py::handle a, py::handle b) { return py::reinterpret_borrow<py::object>(rv::less(b, a) ? b : a); }

// The line as y = a x + b.
void slope_intercept(const Ends& p, py::object& a, py::object& b) {
    py::object rise = sub(p.ey, p.sy);
    // Needs sx and ex to differ; both callers deal with the vertical line first. For (1, 1) to (3,
    // 2), a = 1 / 2 = 0.5 and b = 1 - 0.5 * 1 = 0.5.
    a = rv::div(rise, sub(p.ex, p.sx));
    b = sub(p.sy, mul(a, p.sx));
}

// Equal y gives a flat ring, equal x a cylinder, and the rest a cone frustum. The first two are
// split off because the general formula divides by the slope and by the difference in x, which
// would be 0 there.
PyObject* surface_area(rt::Call& c) {
    auto [self] = c.params<1>();
    Ends p = ends(self);
    py::object pi = rv::pi(c);
    py::object two = py::int_(2);
    if (geo::close_default(c, p.sy, p.ey)) {
        if (geo::close_default(c, p.sx, p.ex))
            return rt::fail(PyExc_ValueError, "Point revolve (two equal points) does not have a surface area");
        // Sorting the radii makes the direction of the line irrelevant: x from 1 to 3 and x from 3
        // to 1 both give 9 pi - pi = 8 pi.
        py::object r_max = larger(p.sx, p.ex);
        py::object r_min = smaller(p.sx, p.ex);
        py::object outer = mul(pi, geo::pow_int(r_max, 2));
        return sub(outer, mul(pi, geo::pow_int(r_min, 2))).release().ptr();
    }
    if (geo::close_default(c, p.sx, p.ex)) {
        py::object h = rv::absolute(sub(p.sy, p.ey));
        return mul(mul(mul(two, pi), p.sx), h).release().ptr();
    }
    py::object a, b;
    slope_intercept(p, a, b);
    py::object half = py::float_(0.5);
    // With x = (y - b) / a, the area is the integral of 2 pi x sqrt(1 + 1/a^2) over y. F is the
    // antiderivative of y - b, and the constants are gathered in factor.
    auto F = [&](py::handle y) {
        py::object f = mul(half, geo::pow_int(y, 2));
        return sub(f, mul(b, y));
    };
    py::object y_low = smaller(p.sy, p.ey);
    py::object y_high = larger(p.sy, p.ey);
    py::object one = py::int_(1);
    py::object root = rv::math_call(c, N("sqrt"), add(one, rv::div(one, geo::pow_int(a, 2))));
    py::object factor = mul(rv::div(mul(two, pi), a), root);
    py::object high = F(y_high);
    // For (1, 1) to (3, 2), F(2) - F(1) = 1 - 0 and factor = 4 pi sqrt(5), about 28.1, which
    // equals pi (r1 + r2) times the slant length. For positive x a falling slope makes factor and
    // difference both negative, so the product stays positive.
    return mul(factor, sub(high, F(y_low))).release().ptr();
}

// Sums discs of area pi x^2 from the start y up to the end y. Lines with equal y or running
// downwards are refused first, so the formulas below can take the end to lie above the start.
PyObject* inner_volume(rt::Call& c) {
    auto [self] = c.params<1>();
    Ends p = ends(self);
    if (geo::close_default(c, p.sy, p.ey))
        return rt::fail(PyExc_ValueError, "Horizontal line-revolve (equal y) does not have an inner volume");
    if (rv::less(p.ey, p.sy))
        return rt::fail(PyExc_NotImplementedError, "Inner volume of line-revolve is not defined with inner oriented surface");
    py::object pi = rv::pi(c);
    if (geo::close_default(c, p.sx, p.ex)) {
        py::object base = mul(pi, geo::pow_int(p.sx, 2));
        return mul(base, rv::absolute(sub(p.ey, p.sy))).release().ptr();
    }
    py::object a, b;
    slope_intercept(p, a, b);
    py::object third = py::float_(0.3333333333333333);
    // Since x^2 = (y - b)^2 / a^2, G is the antiderivative of (y - b)^2. For (1, 1) to (3, 2),
    // G(2) - G(1) = 1.1667 - 0.0833 = 1.0833, and times pi / 0.25 that is about 13.61, the volume
    // of a frustum with radii 1 and 3 and height 1.
    auto G = [&](py::handle y) {
        py::object g = mul(third, geo::pow_int(y, 3));
        g = sub(g, mul(b, geo::pow_int(y, 2)));
        return add(g, mul(geo::pow_int(b, 2), y));
    };
    py::object one = py::int_(1);
    py::object factor = mul(rv::div(one, geo::pow_int(a, 2)), pi);
    py::object top = G(p.ey);
    return mul(factor, sub(top, G(p.sy))).release().ptr();
}

// The points stay in the line's own direction, start before end, and Revolve's _to_trimesh hands
// them to trimesh in that order.
PyObject* trimesh_linestring(rt::Call& c) {
    auto [self] = c.params<1>();
    Ends p = ends(self);
    py::list profile;
    profile.append(py::make_tuple(p.sx, p.sy));
    profile.append(py::make_tuple(p.ex, p.ey));
    return profile.release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    // rotation_angle has no parameter of its own here: given by keyword it lands in kwargs, where
    // the constructor discards it.
    static const ClassSpec spec{
        "LineRevolve",
        {"Revolve"},
        {
            method({"__init__",
                    {arg("line", "Line"), varargs("args", "Any"), kwonly("material", "Material", none()),
                     kwonly("identifier", "str", none()), varkw("kwargs", "Any")},
                    nullptr, init, nullptr,
                    "\n        :param line: Line object which is to be revolved.\n"
                    "        :param material: optional material\n        "}),
            property({"line", {}, "Line", line}),
            property({"uuid", {}, "'uuid.UUID'", uuid}),
            property({"height", {}, "float", height}),
            property({"surface_area", {}, "float", surface_area, nullptr,
                      " Returns the total exterior area of the revolved object. "}),
            property({"inner_volume", {}, "float", inner_volume, nullptr,
                      " Returns the inner volume of the revolved object.\n\n"
                      "        This method will only return a value if the defined Line meets the following "
                      "conditions:\n\n"
                      "        - it should NOT be horizontal, i.e. y_start != y_end\n"
                      "        - it should be defined in positive y-direction, i.e. y_start < y_end\n        "}),
            property({"geometries", {}, "Tuple[Line, ...]", geometries, nullptr, ":meta private:"}),
            property({"_trimesh_linestring", {}, "List[Tuple[float, float]]", trimesh_linestring}),
        },
        " Returns a revolved object of a Line around the global y-axis.\n\n"
        "    In example:\n\n"
        "    .. code-block:: python\n\n"
        "        point1 = Point(1, 1, 0)\n"
        "        point2 = Point(3, 2, 0)\n"
        "        line = Line(point1, point2)\n"
        "        line_revolve = LineRevolve(line)\n    "};
    return define_class(spec, g);
}

rt::Registrar reg("LineRevolve", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
