// Coplanarity tests, the distance vector, lathe records and the closed-form measures of cones
// and revolved arcs. Arithmetic stays on the caller's numbers (integers, numpy scalars).
#include "zarnik/geometry/common.hpp"

using geo::attr;
using geo::steal;

namespace {

py::object tuple_of(py::handle p) { return steal(PySequence_Tuple(p.ptr())); }
// Squares through Python's number protocol, so an integer stays an integer: 3 gives 9, not 9.0.
py::object pow2(py::handle a) {
    py::object two = py::int_(2);
    return steal(PyNumber_Power(a.ptr(), two.ptr(), Py_None));
}

// Subtracts the last point from all the others and takes the rank of the differences; a rank of at
// most 2 means one plane. For (0,0,0), (1,0,0), (0,1,0) and (1,1,0) the differences are (-1,-1,0),
// (0,-1,0) and (-1,0,0), of rank 2: coplanar. With (0,0,1) as the last point the rank is 3: not
// coplanar.
PyObject* points_are_coplanar(rt::Call& c) {
    Py_ssize_t n = PyObject_Length(c.args[0]);
    // A value without a length, such as a generator, gives -1 with the TypeError already set.
    if (n < 0) return nullptr;
    if (n < 3) return rt::fail(PyExc_ValueError, "Need at least 3 points");
    if (n == 3) Py_RETURN_TRUE;  // three points always span a plane; they are not read
    py::object np = c.global(N("np"));
    py::object last_index = py::int_(-1);
    // The slice [:-1], so the argument must support slicing and negative indexes as well as len().
    py::object all_but_last = steal(PySlice_New(Py_None, last_index.ptr(), Py_None));
    py::object head = steal(PyObject_GetItem(c.args[0], all_but_last.ptr()));
    py::list rows;
    for (py::handle p : head) rows.append(tuple_of(p));
    py::object array = np.attr("array")(rows);  // before the last point is read
    py::object last = tuple_of(steal(PyObject_GetItem(c.args[0], last_index.ptr())));
    // numpy broadcasts the one tuple over the rows, so n points give n - 1 differences.
    py::object matrix = steal(PyNumber_Subtract(array.ptr(), last.ptr()));
    py::object rank = np.attr("linalg").attr("matrix_rank")(matrix);
    py::object two = py::int_(2);
    // Hands back the comparison's own result, not converted to a Python bool.
    return PyObject_RichCompare(rank.ptr(), two.ptr(), Py_LE);
}

// Tests the four end points together, so crossing and parallel lines pass and skew lines fail.
// With four points the shortcut for three is never taken. The test is looked up in the module's
// globals at each call, so a replacement bound there is the one used.
PyObject* lines_in_same_plane(rt::Call& c) {
    py::object a = attr(c[0], N("start_point"));
    py::object b = attr(c[0], N("end_point"));
    py::object d = attr(c[1], N("start_point"));
    py::object e = attr(c[1], N("end_point"));
    py::list points;
    // The braced list holds borrowed handles; the four locals keep the points alive until the list
    // has its own references.
    for (py::handle p : {a, b, d, e}) points.append(p);
    return c.global(N("points_are_coplanar"))(points).release().ptr();
}

// End minus start, component by component: from (1,2,3) to (4,6,3) gives (3,4,0). The end point is
// converted first, so its error is the one raised when both are bad.
PyObject* calculate_distance_vector(rt::Call& c) {
    py::object np = c.global(N("np"));
    py::object end = np.attr("array")(tuple_of(c[1]));
    py::object start = np.attr("array")(tuple_of(c[0]));
    return PyNumber_Subtract(end.ptr(), start.ptr());
}

// Keeps x and y of each point and drops z. Integers and numpy scalars become plain Python floats
// here, unlike in the rest of the arithmetic.
PyObject* convert_points_for_lathe(rt::Call& c) {
    py::list out;
    for (py::handle p : c[0]) {
        py::object x = steal(PyNumber_Float(attr(p, N("x")).ptr()));
        py::object y = steal(PyNumber_Float(attr(p, N("y")).ptr()));
        // A new dict for each point; one shared dict would make every entry show the last point.
        py::dict record;
        record["x"] = x;
        record["y"] = y;
        out.append(record);
    }
    return out.release().ptr();
}

// Multiplies strictly from the left, ((1/3 * pi) * r ** 2) * h, because another grouping can round
// differently. For r = 3 and h = 4 the result is about 37.70.
PyObject* volume_cone(rt::Call& c) {
    py::object pi = attr(c.global(N("math")), N("pi"));
    py::object v = steal(PyNumber_Multiply(py::float_(0.3333333333333333).ptr(), pi.ptr()));
    v = steal(PyNumber_Multiply(v.ptr(), pow2(c[0]).ptr()));
    return PyNumber_Multiply(v.ptr(), c.args[1]);
}

// Computes pi * r * sqrt(r ** 2 + h ** 2), the mantle alone: r = 3 and h = 4 give a slant of 5 and
// an area of 15 pi, about 47.12.
PyObject* surface_cone_without_base(rt::Call& c) {
    py::object math = c.global(N("math"));
    py::object front = steal(PyNumber_Multiply(attr(math, N("pi")).ptr(), c.args[0]));
    py::object r2 = pow2(c[0]);
    py::object h2 = pow2(c[1]);
    py::object slant = math.attr("sqrt")(steal(PyNumber_Add(r2.ptr(), h2.ptr())));
    return PyNumber_Multiply(front.ptr(), slant.ptr());
}

// Computes |2 pi r ((R theta2 + r sin theta2) - (R theta1 + r sin theta1))|, with angles in
// radians. For R = 0, r = 1 and angles 0 to pi/2 this is 2 pi, the area of a half sphere. Mind
// that `r` and `R` are different arguments.
PyObject* surface_area_dome(rt::Call& c) {
    py::object math = c.global(N("math"));
    py::handle theta1 = c[0], theta2 = c[1], r = c[2], R = c[3];
    // The absolute tolerance is zero, so an angle of 0 equals only an exact 0: 0 and 1e-12 count
    // as different. The temporary floats live until the whole call has returned, which keeps their
    // raw pointers valid.
    int same = geo::isclose_objects(c.globals, theta1.ptr(), theta2.ptr(), py::float_(1e-09).ptr(),
                                    py::float_(0.0).ptr());
    if (same < 0) return nullptr;
    if (same) return rt::fail(PyExc_ValueError, "Point revolve (two equal points) does not have a surface area");
    auto mul = [](py::handle a, py::handle b) { return steal(PyNumber_Multiply(a.ptr(), b.ptr())); };
    auto add = [](py::handle a, py::handle b) { return steal(PyNumber_Add(a.ptr(), b.ptr())); };
    py::object factor = mul(mul(py::int_(2), attr(math, N("pi"))), r);
    // One statement per product: the operands may be app numbers, and the formula fixes the order.
    py::object end = mul(R, theta2);
    end = add(end, mul(r, math.attr("sin")(theta2)));
    py::object start = mul(R, theta1);
    start = add(start, mul(r, math.attr("sin")(theta1)));
    py::object swept = mul(factor, steal(PyNumber_Subtract(end.ptr(), start.ptr())));
    // The sign depends on the order of the angles; the absolute value gives the same area when
    // they are swapped.
    return PyNumber_Absolute(swept.ptr());
}

const char* kPoints = "Sequence[Union['Point', Tuple[float, float, float]]]";

// In this and the following definitions the parameters must stand in the order in which the body
// reads its slots, c[0] first.
int def_coplanar(PyObject* g) {
    return rt::define_function({"points_are_coplanar", {rt::arg("points", kPoints)}, "bool", points_are_coplanar}, g);
}
int def_same_plane(PyObject* g) {
    return rt::define_function(
        {"lines_in_same_plane", {rt::arg("line1", "'Line'"), rt::arg("line2", "'Line'")}, "bool", lines_in_same_plane},
        g);
}
int def_distance(PyObject* g) {
    return rt::define_function({"calculate_distance_vector",
                                {rt::arg("start_point", "'Point'"), rt::arg("end_point", "'Point'")}, "np.ndarray",
                                calculate_distance_vector},
                               g);
}
int def_lathe(PyObject* g) {
    return rt::define_function(
        {"convert_points_for_lathe", {rt::arg("points", "Sequence['Point']")}, "List[dict]", convert_points_for_lathe},
        g);
}
int def_volume_cone(PyObject* g) {
    return rt::define_function({"volume_cone", {rt::arg("r", "float"), rt::arg("h", "float")}, "float", volume_cone}, g);
}
int def_cone_mantle(PyObject* g) {
    return rt::define_function(
        {"surface_cone_without_base", {rt::arg("r", "float"), rt::arg("h", "float")}, "float", surface_cone_without_base},
        g);
}
int def_dome(PyObject* g) {
    return rt::define_function({"surface_area_dome",
                                {rt::arg("theta1", "float"), rt::arg("theta2", "float"), rt::arg("r", "float"),
                                 rt::arg("R", "float")},
                                "float", surface_area_dome},
                               g);
}

// These objects register the functions during static initialisation, before the module body runs.
// Their order here does not set the creation order; kOrder in the module does, and it must hold
// the same names.
rt::Registrar r1("points_are_coplanar", def_coplanar);
rt::Registrar r2("lines_in_same_plane", def_same_plane);
rt::Registrar r3("calculate_distance_vector", def_distance);
rt::Registrar r4("convert_points_for_lathe", def_lathe);
rt::Registrar r5("volume_cone", def_volume_cone);
rt::Registrar r6("surface_cone_without_base", def_cone_mantle);
rt::Registrar r7("surface_area_dome", def_dome);

}  // namespace
