// ArcRevolve: an Arc revolved about the global y-axis by a rotation angle. It holds the caller's
// Arc itself and measures it at every read.
//
// The closed forms integrate along the arc from the start angle to the end angle. Principal
// angles in (-pi, pi] describe that path only when the arc does not pass +-pi; otherwise they
// describe the complementary arc. The end angle is therefore unwrapped by a full turn whenever
// the arc, walked the way its discretisation walks it, passes +-pi; for every other arc the
// principal angles are used unchanged.
#include <cmath>

#include "zarnik/geometry/revolve/arc_kernel.hpp"
#include "zarnik/geometry/revolve/revolve.hpp"

using geo::attr;
using geo::steal;
using rv::add;
using rv::mul;
using rv::sub;

namespace {
namespace ZARNIK_UNIT {

PyObject* init(rt::Call& c) {
    // The trailing args and kwargs go on to the inherited initialisation along with the three
    // named options, so only `arc` is handled here.
    auto [self, arc, args, rotation_angle, material, identifier, kwargs_in] = c.params<7>();
    rv::pass_on_init(c, args, kwargs_in, rotation_angle, material, identifier);
    geo::set_attr(self, N("_arc"), arc);
    rv::set_uuid(c, self);
    Py_RETURN_NONE;
}

PyObject* arc(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_arc"));
}
// The text is made anew from the stored `_uuid` at each read; if the conversion raises,
// PyObject_Str gives null with the Python error set.
PyObject* uuid(rt::Call& c) {
    auto [self] = c.params<1>();
    return PyObject_Str(attr(self, N("_uuid")).ptr());
}
PyObject* geometries(rt::Call& c) {
    auto [self] = c.params<1>();
    return py::make_tuple(attr(self, N("_arc"))).release().ptr();
}

// PyFloat_AsDouble signals failure by returning -1.0, which is also a valid result. The error flag
// settles which it is, so a real -1.0 passes through.
double as_double(py::handle v) {
    double d = PyFloat_AsDouble(v.ptr());
    if (d == -1.0 && PyErr_Occurred()) throw rt::Raised{};
    return d;
}

// theta1, the end angle, unwrapped from theta2, the start angle, the way the arc runs.
py::object unwrapped_end(rt::Call& c, py::handle theta1, py::handle theta2, bool short_arc) {
    // Doubles only decide the direction; the turn itself is added to the Python object. With start
    // 3.0, end -3.0 and a short arc, the sweep is about +0.283 while the plain difference is -6.0,
    // so end_turns gives 1 and the end becomes about 3.283.
    double end = as_double(theta1);
    int turns = arc::end_turns(end, as_double(theta2), short_arc);
    if (turns == 0) return py::reinterpret_borrow<py::object>(theta1);
    py::object turn = rv::two_pi(c);
    return turns > 0 ? add(theta1, turn) : sub(theta1, turn);
}

// rotation_angle / (2 pi) * full_turn
py::object scaled(rt::Call& c, py::handle self, py::handle full_turn) {
    // `full_turn` is the result for a complete revolution, so an angle of pi halves it. The
    // division comes first, and swapping the steps could change the last bits.
    py::object angle = attr(self, N("_rotation_angle"));
    return mul(rv::div(angle, rv::two_pi(c)), full_turn);
}

PyObject* surface_area(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object a = attr(self, N("_arc"));
    py::object theta[2];
    // theta[0] is the end angle and theta[1] the start angle. Only the end is unwrapped, so the
    // pair still describes the path from start to end.
    geo::unpack(attr(a, N("theta1_theta2")), theta, 2);
    py::object R = attr(attr(a, N("centre_point")), N("x"));
    py::object r = attr(a, N("radius"));
    py::object theta1 = unwrapped_end(c, theta[0], theta[1], rv::truth(attr(a, N("short_arc"))));
    py::object dome = geo::call(c.global(N("surface_area_dome")), {theta1, theta[1], r, R});
    return scaled(c, self, dome).release().ptr();
}

// The relative end points of the arc: (x, y) of start and end minus the centre.
struct Relative {
    // The points are kept besides the offsets so that later reads of x and y use the same objects,
    // without asking the arc for them again.
    py::object start, end, centre;
    py::object sx, sy, ex, ey;
};

// a.<name> - b.<name>
py::object difference(py::handle a, py::handle b, PyObject* name) {
    // Named locals fix the order of the two reads. C++ leaves the order of function arguments
    // open, and an attribute read can run Python code.
    py::object u = attr(a, name);
    py::object v = attr(b, name);
    return sub(u, v);
}

Relative relative(py::handle a) {
    Relative p;
    p.start = attr(a, N("start_point"));
    p.end = attr(a, N("end_point"));
    p.centre = attr(a, N("centre_point"));
    p.sx = difference(p.start, p.centre, N("x"));
    p.sy = difference(p.start, p.centre, N("y"));
    p.ex = difference(p.end, p.centre, N("x"));
    p.ey = difference(p.end, p.centre, N("y"));
    return p;
}

bool at_least(py::handle a, py::handle b) {
    // The comparison returns -1 when it raises, which would otherwise convert to true.
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_GE);
    if (r < 0) throw rt::Raised{};
    return r;
}

PyObject* inner_volume(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object a = attr(self, N("_arc"));
    Relative p = relative(a);
    py::object zero = py::int_(0);
    // The product of the x offsets is negative only when the ends lie on opposite sides of the
    // centre. An end straight above or below it has offset 0 and fits either side.
    bool same_side = at_least(mul(p.sx, p.ex), zero);
    bool outer = false;
    if (same_side) {
        // a.y < b.y
        auto below = [](py::handle a, py::handle b) {
            py::object u = attr(a, N("y"));
            py::object v = attr(b, N("y"));
            return rv::less(u, v);
        };
        // For a centre at x >= 0 the arc must end lower than it starts, for x < 0 higher. Centre
        // (2, 0), start (2, 1) and end (3, 0) qualify, since 0 < 1; ends of equal height never do.
        outer = (at_least(attr(p.centre, N("x")), zero) && below(p.end, p.start)) ||
                (rv::less(attr(p.centre, N("x")), zero) && below(p.start, p.end));
    }
    // The order of these three checks decides which message is raised when several conditions
    // fail.
    if (!rv::truth(attr(a, N("short_arc"))))
        return rt::fail(PyExc_NotImplementedError, "Inner volume of arc-revolve is not defined when using long arc");
    if (!same_side)
        return rt::fail(PyExc_NotImplementedError,
                        "Start- and end-point should lie on the same vertical side from the centre");
    if (!outer)
        return rt::fail(PyExc_NotImplementedError,
                        "Inner volume of arc-revolve is not defined with inner oriented surface");
    py::object xc = attr(p.centre, N("x"));
    py::object r = attr(a, N("radius"));
    py::object atan2 = attr(c.global(N("math")), N("atan2"));
    py::object theta2 = geo::call(atan2, {p.sy, p.sx});
    // The flag can be a literal true because long arcs were turned away above.
    py::object theta1 = unwrapped_end(c, geo::call(atan2, {p.ey, p.ex}), theta2, true);
    py::object twelfth = py::float_(0.08333333333333333), nine = py::int_(9), three = py::int_(3);
    // F is the antiderivative of x^2 dy along the arc, with x = xc + r cos t and dy = r cos t dt.
    // The terms come from cos^3, cos^2 and cos. The second holds t itself, so a wrong full turn in
    // an end angle would shift the result by 2 pi r^2 xc.
    auto F = [&](py::handle t) {
        py::object sin_t = rv::math_call(c, N("sin"), t);
        py::object first = mul(twelfth, geo::pow_int(r, 3));
        py::object wave = mul(nine, sin_t);
        wave = add(wave, rv::math_call(c, N("sin"), mul(three, t)));
        first = mul(first, wave);
        py::object cos_t = rv::math_call(c, N("cos"), t);
        py::object second = mul(geo::pow_int(r, 2), xc);
        second = mul(second, add(t, mul(sin_t, cos_t)));
        py::object third = mul(mul(geo::pow_int(xc, 2), r), sin_t);
        return add(add(first, second), third);
    };
    py::object pi = rv::pi(c);
    py::object end = F(theta1);
    // The difference is negative when the arc runs clockwise, hence the absolute value. For centre
    // (2, 0), r = 1, from pi/2 to 0, F goes from about 7.808 to 0, giving a volume of about 24.53.
    py::object total = rv::absolute(mul(pi, sub(end, F(theta2))));
    return scaled(c, self, total).release().ptr();
}

PyObject* height(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object a = attr(self, N("_arc"));
    Relative p = relative(a);
    py::object atan2 = attr(c.global(N("math")), N("atan2"));
    py::object alpha1 = geo::call(atan2, {p.sy, p.sx});
    py::object alpha2 = geo::call(atan2, {p.ey, p.ex});
    alpha2 = unwrapped_end(c, alpha2, alpha1, rv::truth(attr(a, N("short_arc"))));
    double from = as_double(alpha1), to = as_double(alpha2);
    const double quarter = 1.5707963267948966;  // math.pi / 2
    // Besides the ends, only the circle's top and bottom can be extremes. From angle 0.5 to 2.0
    // with r = 1 the arc passes pi/2, so the height is 1 - 0.479 = 0.521. An end exactly at the
    // top is not "passed", but its own offset already counts.
    bool top = arc::passes(from, to, quarter);
    bool bottom = arc::passes(from, to, -quarter);
    py::object r;
    // r stays empty unless an extreme is passed; the uses below are guarded by the same two flags.
    if (top || bottom) r = attr(a, N("radius"));
    // Python's max and min: the first argument unless the second is strictly beyond it.
    py::object y_max = top ? r : (rv::less(p.sy, p.ey) ? p.ey : p.sy);
    py::object y_min = bottom ? steal(PyNumber_Negative(r.ptr())) : (rv::less(p.ey, p.sy) ? p.ey : p.sy);
    return rv::absolute(sub(y_max, y_min)).release().ptr();
}

PyObject* trimesh_linestring(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object a = attr(self, N("_arc"));
    py::object num = py::int_(20);
    py::list profile;
    std::vector<double> xyz;
    py::object point_cls;
    // Both conditions must hold for the path on plain doubles; otherwise the points are walked as
    // Python objects below, with the same orientation rule.
    if (rt::own_global(c.globals, N("_current_next")) && rv::plain_discretization(c, a, num, xyz, point_cls)) {
        std::size_t n = xyz.size() / 3;
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double* p = &xyz[3 * i];
            // The modulo joins the last point to the first, closing the outline. The sum is
            // positive for a clockwise outline: the square (0,0), (0,1), (1,1), (1,0) gives 2.
            const double* q = &xyz[3 * ((i + 1) % n)];
            sum = sum + (q[0] - p[0]) * (q[1] + p[1]);
        }
        bool clockwise = sum > 0;
        rv::Maker make(c);
        for (std::size_t k = 0; k < n; ++k) {
            // A clockwise outline is read backwards, so the profile comes out counter-clockwise; a
            // zero sum keeps the order.
            std::size_t i = clockwise ? n - 1 - k : k;
            profile.append(py::make_tuple(make.float64(xyz[3 * i]), make.float64(xyz[3 * i + 1])));
        }
        return profile.release().ptr();
    }
    py::list points = steal(PySequence_List(rt::ops::call_method(a, N("discretize"), {num}).ptr()));
    // The closing point goes into a separate copy, so it takes part in the sum but never appears
    // in the profile.
    py::list closed = steal(PySequence_List(points.ptr()));
    if (PyList_GET_SIZE(points.ptr()) > 0) closed.append(points[0]);
    py::object sum = py::int_(0);
    for (py::handle pair : geo::call(c.global(N("_current_next")), {closed})) {
        py::object ab[2];
        geo::unpack(pair, ab, 2);
        py::object dx = difference(ab[1], ab[0], N("x"));
        py::object y1 = attr(ab[1], N("y"));
        py::object y0 = attr(ab[0], N("y"));
        py::object sy = add(y1, y0);
        sum = add(sum, mul(dx, sy));
    }
    py::object zero = py::int_(0);
    // Reversal works in place on `points`, which is safe for the sum because `closed` has been
    // used up by now.
    if (rv::less(zero, sum) && PyList_Reverse(points.ptr()) < 0) throw rt::Raised{};
    // The interpreter's iteration, each item held: reading a point can run app code that reaches the list.
    rt::ops::for_each(points, [&](py::handle p) {
        py::object x = attr(p, N("x"));
        py::object y = attr(p, N("y"));
        profile.append(py::make_tuple(x, y));
    });
    return profile.release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    // Being static, the description is built on the first call and outlives it.
    static const ClassSpec spec{
        "ArcRevolve",
        {"Revolve"},
        {
            method({"__init__",
                    {arg("arc", "Arc"), varargs("args", "Any"), kwonly("rotation_angle", "float", none()),
                     kwonly("material", "Material", none()), kwonly("identifier", "str", none()),
                     varkw("kwargs", "Any")},
                    nullptr, init, nullptr,
                    "\n        :param arc: Arc object which is to be revolved.\n"
                    "        :param rotation_angle: Angle of revolution in radians (default: a full turn).\n"
                    "        :param material: optional material\n"
                    "        :param identifier: object identifier\n        "}),
            property({"arc", {}, "Arc", arc}),
            property({"uuid", {}, "str", uuid}),
            property({"surface_area", {}, "float", surface_area, nullptr, "Total exterior area of the object."}),
            property({"inner_volume", {}, "float", inner_volume, nullptr,
                      "Volume enclosed between the revolved arc and the y-axis."}),
            property({"height", {}, "float", height, nullptr, "Height of the object."}),
            property({"geometries", {}, "Tuple[Arc, ...]", geometries, nullptr, ":meta private:"}),
            property({"_trimesh_linestring", {}, "List[Tuple[float, float]]", trimesh_linestring}),
        },
        " Returns a revolved object of an Arc around the global y-axis. "};
    return define_class(spec, g);
}

// A namespace-scope object, so the class name and `define` are handed over during static
// initialisation.
rt::Registrar reg("ArcRevolve", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
