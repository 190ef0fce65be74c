// Coplanarity tests, the distance vector, lathe records and the closed-form measures of cones
// and revolved arcs. Arithmetic stays on the caller's numbers (integers, numpy scalars).
#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// Turns any iterable point into a tuple, so that point objects and plain coordinate tuples give
// numpy the same kind of row.
py::object tuple_of(py::handle p) { return steal(PySequence_Tuple(p.ptr())); }
py::object pow2(py::handle a) { return geo::pow_int(a, 2); }

// Subtracts the last point from all the others and takes the rank of the differences; points in
// one plane give at most 2. For (0,0,0), (1,0,0), (0,1,0), (1,1,0) the rows are (-1,-1,0),
// (0,-1,0), (-1,0,0), rank 2, so True. Lifting the last point to z = 1 makes the rank 3, so False.
PyObject* points_are_coplanar(rt::Call& c) {
    auto [points] = c.params<1>();
    Py_ssize_t n = PyObject_Length(points.ptr());
    if (n < 0) return nullptr;
    if (n < 3) return rt::fail(PyExc_ValueError, "Need at least 3 points");
    if (n == 3) Py_RETURN_TRUE;  // three points always span a plane; they are not read
    py::object np = c.global(N("np"));
    py::object last_index = py::int_(-1);
    py::object all_but_last = steal(PySlice_New(Py_None, last_index.ptr(), Py_None));
    py::object head = steal(PyObject_GetItem(points.ptr(), all_but_last.ptr()));
    py::list rows;
    py::object it = steal(PyObject_GetIter(head.ptr()));
    while (PyObject* p = PyIter_Next(it.ptr())) rows.append(tuple_of(steal(p)));
    // PyIter_Next returns null both at the end and on failure; only a pending error tells the two
    // apart.
    if (PyErr_Occurred()) return nullptr;
    py::object array = geo::call_method(np, N("array"), {rows});  // before the last point is read
    py::object last = tuple_of(steal(PyObject_GetItem(points.ptr(), last_index.ptr())));
    py::object matrix = geo::sub(array, last);
    py::object rank = geo::call_method(attr(np, N("linalg")), N("matrix_rank"), {matrix});
    py::object two = py::int_(2);
    // Ranks 0 and 1, from coincident or collinear points, pass as well. The comparison's own
    // result is returned, without conversion to a Python bool.
    return PyObject_RichCompare(rank.ptr(), two.ptr(), Py_LE);
}

// Two lines share a plane exactly when their four end points do, so parallel and crossing lines
// pass and skew lines do not. The test goes through the global name, which lets a replaced
// points_are_coplanar take effect.
PyObject* lines_in_same_plane(rt::Call& c) {
    auto [line1, line2] = c.params<2>();
    py::object a = attr(line1, N("start_point"));
    py::object b = attr(line1, N("end_point"));
    py::object d = attr(line2, N("start_point"));
    py::object e = attr(line2, N("end_point"));
    py::list points;
    for (py::handle p : {a, b, d, e}) points.append(p);
    return geo::call(c.global(N("points_are_coplanar")), {points}).release().ptr();
}

// Gives end minus start: from (1, 2, 3) to (4, 6, 3) it is (3, 4, 0). The end point is converted
// first, so its error is the one seen when both are unusable.
PyObject* calculate_distance_vector(rt::Call& c) {
    auto [start_point, end_point] = c.params<2>();
    py::object np = c.global(N("np"));
    py::object end = geo::call_method(np, N("array"), {tuple_of(end_point)});
    py::object start = geo::call_method(np, N("array"), {tuple_of(start_point)});
    return PyNumber_Subtract(end.ptr(), start.ptr());
}

// Keeps x and y only and drops z. Each value goes through float(), so integer coordinates come out
// as floats; an empty input gives an empty list.
PyObject* convert_points_for_lathe(rt::Call& c) {
    auto [points] = c.params<1>();
    py::list out;
    for (py::handle p : points) {
        py::object x = steal(PyNumber_Float(attr(p, N("x")).ptr()));
        py::object y = steal(PyNumber_Float(attr(p, N("y")).ptr()));
        py::dict record;
        record["x"] = x;
        record["y"] = y;
        out.append(record);
    }
    return out.release().ptr();
}

// Computes pi * r^2 * h / 3, multiplied from the left starting with the rounded third. For r = 3
// and h = 4 that is 12 pi, about 37.7. Regrouping the products could change the last bits.
PyObject* volume_cone(rt::Call& c) {
    auto [r, h] = c.params<2>();
    py::object pi = attr(c.global(N("math")), N("pi"));
    py::object v = steal(PyNumber_Multiply(py::float_(0.3333333333333333).ptr(), pi.ptr()));
    v = steal(PyNumber_Multiply(v.ptr(), pow2(r).ptr()));
    return PyNumber_Multiply(v.ptr(), h.ptr());
}

// The lateral area is pi * r * slant with slant = sqrt(r^2 + h^2): r = 3 and h = 4 give a slant of
// 5 and an area of 15 pi, about 47.1.
PyObject* surface_cone_without_base(rt::Call& c) {
    auto [r, h] = c.params<2>();
    py::object math = c.global(N("math"));
    py::object front = steal(PyNumber_Multiply(attr(math, N("pi")).ptr(), r.ptr()));
    py::object r2 = pow2(r);
    py::object h2 = pow2(h);
    py::object slant = geo::call_method(math, N("sqrt"), {steal(PyNumber_Add(r2.ptr(), h2.ptr()))});
    return PyNumber_Multiply(front.ptr(), slant.ptr());
}

// Area swept by an arc of radius r, whose centre lies R from the axis, between two angles. It is
// the integral of 2 pi r (R + r cos(theta)), hence the antiderivative R * theta + r * sin(theta)
// taken at both ends. With R = 0, r = 1 and angles 0 and pi / 2 it gives 2 pi, a hemisphere.
PyObject* surface_area_dome(rt::Call& c) {
    py::object math = c.global(N("math"));
    auto [theta1, theta2, r, R] = c.params<4>();
    // Angles that are merely close are refused too, not just identical ones.
    if (geo::close_default(c, theta1, theta2))
        return rt::fail(PyExc_ValueError, "Point revolve (two equal points) does not have a surface area");
    using geo::add;
    using geo::mul;
    py::object factor = mul(mul(py::int_(2), attr(math, N("pi"))), r);
    // One statement per product: the operands may be app numbers, and the formula fixes the order.
    py::object end = mul(R, theta2);
    end = add(end, mul(r, geo::call_method(math, N("sin"), {theta2})));
    py::object start = mul(R, theta1);
    start = add(start, mul(r, geo::call_method(math, N("sin"), {theta1})));
    py::object swept = mul(factor, geo::sub(end, start));
    // The absolute value lets the two angles come in either order.
    return PyNumber_Absolute(swept.ptr());
}

const char* kPoints = "Sequence[Union['Point', Tuple[float, float, float]]]";

using rt::arg;

rt::Function f1{{"points_are_coplanar", {arg("points", kPoints)}, "bool", points_are_coplanar}};
rt::Function f2{{"lines_in_same_plane", {arg("line1", "'Line'"), arg("line2", "'Line'")}, "bool", lines_in_same_plane}};
rt::Function f3{{"calculate_distance_vector", {arg("start_point", "'Point'"), arg("end_point", "'Point'")},
                 "np.ndarray", calculate_distance_vector}};
rt::Function f4{{"convert_points_for_lathe", {arg("points", "Sequence['Point']")}, "List[dict]",
                 convert_points_for_lathe}};
rt::Function f5{{"volume_cone", {arg("r", "float"), arg("h", "float")}, "float", volume_cone}};
rt::Function f6{{"surface_cone_without_base", {arg("r", "float"), arg("h", "float")}, "float",
                 surface_cone_without_base}};
// The body binds its arguments by position, so this order has to match its c.params<4>() line; r
// and R differ only in case and are easily swapped.
rt::Function f7{{"surface_area_dome", {arg("theta1", "float"), arg("theta2", "float"), arg("r", "float"),
                                       arg("R", "float")},
                 "float", surface_area_dome}};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
