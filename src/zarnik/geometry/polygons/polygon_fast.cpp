// Polygon: reading a plain outline for the kernels. A polygon qualifies while it is the library's
// own class with its own members, the module names its bodies reach are the module's own, and its
// points are the library's Points holding plain numbers.
#include <cmath>

#include "runtime/guard.hpp"
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/polygons/polygon.hpp"

namespace polygon {

namespace {
namespace ZARNIK_UNIT {

// The library's Polygon itself (not an app subclass), as the module made it, with nothing of it
// shadowed on the instance: every clipping member the objects would call is its own.
bool own_polygon(rt::Call& c, py::handle self) {
    PyObject* type = (PyObject*)Py_TYPE(self.ptr());
    if (!c.owner || type != c.owner) return false;
    return rt::own_instance(self.ptr(), c.globals);
}

// Integers this small give the same numbers under the runtime's exact integer arithmetic as
// under doubles in every product and sum the kernel forms; floats this small never overflow there.
constexpr long long kIntLimit = 1LL << 24;
constexpr double kFloatLimit = 1e100;

bool plain_coordinate(PyObject* v, PyObject* float64, double& out) {
    if (PyFloat_CheckExact(v) || Py_IS_TYPE(v, geo::float_subtype(float64))) {
        out = PyFloat_AS_DOUBLE(v);
        return std::isfinite(out) && std::fabs(out) <= kFloatLimit;
    }
    if (PyLong_CheckExact(v)) {
        int overflow = 0;
        long long i = PyLong_AsLongLongAndOverflow(v, &overflow);
        if (overflow || i > kIntLimit || i < -kIntLimit) return false;
        out = (double)i;
        return true;
    }
    return false;
}

// The object-level bodies reach these module names, directly or through the intersection they
// call; the kernel replaces them only while each is the module's own.
bool own_outline_functions(const rt::Asked& g) {
    return rt::own_globals(
        g, {N("circumference_is_clockwise"), N("point_is_on_bounded_line"), N("calculate_intersection_bounded_lines"),
            N("_current_next"), N("calculate_intersection_bounded_line_extended_line"),
            N("calculate_intersection_extended_lines"), N("calculate_intersection_extended_line_with_x"),
            N("get_line_function_parameters"), N("line_is_horizontal"), N("line_is_vertical"), N("_between_bounds")});
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

// 1 with `s` filled when `seq` is an exact list or tuple of plain Points and the module's
// classes, tolerances and functions allow the kernel; 0 when not; -1 with an error set.
int read_plain(rt::Call& c, py::handle seq, Plain& s) {
    int rc = fast::fast_begin(c.globals, s.f);
    if (rc != 1) return rc;
    if (!own_outline_functions(s.f.world)) return 0;
    if (!(s.f.tol.rtol < 0.5) || !(s.f.tol.atol < 0.5)) return 0;
    if (!PyList_CheckExact(seq.ptr()) && !PyTuple_CheckExact(seq.ptr())) return 0;
    py::object np = fast::held_item(c.globals, N("np"));
    if (!np) return PyErr_Occurred() ? -1 : 0;
    py::object float64 = steal(PyObject_GetAttr(np.ptr(), N("float64")));
    // A snapshot of the items first: reading a point may run app code (a str-subclass key in its
    // dict) that changes the list.
    py::object items = steal(PySequence_Tuple(seq.ptr()));
    Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
    s.objs.reserve(n);
    s.values.reserve(n);
    s.pts.reserve(n);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* p = PyTuple_GET_ITEM(items.ptr(), i);
        if (!Py_IS_TYPE(p, (PyTypeObject*)s.f.point_cls.ptr())) return 0;
        PyObject* d = PyObject_GenericGetDict(p, nullptr);
        if (!d) return -1;
        py::object dict = steal(d);
        // Nothing but the coordinates (no member of the point shadowed on it), under exact str
        // keys, checked before any lookup: a str subclass's `__eq__` would run app code here.
        if (!fast::plain_point_dict(d)) return 0;
        double xyz[3];
        PyObject* names[3] = {N("_x"), N("_y"), N("_z")};
        std::array<py::object, 3>& values = s.values.emplace_back();
        for (int k = 0; k < 3; ++k) {
            PyObject* v = PyDict_GetItemWithError(d, names[k]);
            if (!v) return PyErr_Occurred() ? -1 : 0;
            values[k] = py::reinterpret_borrow<py::object>(v);
            if (!plain_coordinate(v, float64.ptr(), xyz[k])) return 0;
        }
        s.objs.push_back(py::reinterpret_borrow<py::object>(p));
        s.pts.push_back({xyz[0], xyz[1], xyz[2]});
    }
    return 1;
}

// The polygon's stored points, when the polygon and its points qualify for the kernel.
int plain_polygon(rt::Call& c, py::handle self, Plain& s) {
    if (!own_polygon(c, self)) return 0;
    if (Py_TYPE(self.ptr())->tp_getattro != PyObject_GenericGetAttr) return 0;
    py::object points = steal(PyObject_GenericGetAttr(self.ptr(), N("points")));
    return read_plain(c, points, s);
}

}  // namespace polygon
