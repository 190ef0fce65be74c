// GeoPolyline and GeoPolygon: ordered, unconverted tuples of points in `_points`.
// The two differ only in their minimum size, error text and name.
#include "zarnik/geometry/common.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// The data that tells the two classes apart. Each Kind is a template argument by reference, so the
// functions below exist once per class and read their limits and texts from it.
struct Kind {
    const char* name;
    Py_ssize_t min_points;
    const char* too_few;
    // A function rather than a stored name object, so the name is fetched when eq() runs and not
    // while these constants are being initialised.
    PyObject* (*cls_name)();
};

const Kind kPolyline{"GeoPolyline", 2, "GeoPolyline should have at least two points.",
                     [] { return N("GeoPolyline"); }};
const Kind kPolygon{"GeoPolygon", 3, "GeoPolygon should have at least three points.",
                    [] { return N("GeoPolygon"); }};

template <const Kind& K>
PyObject* init(rt::Call& c) {
    auto [self, points] = c.params<2>();
    // The arguments arrive as a varargs tuple, so its size can be read directly. The count is of
    // arguments, not of distinct points: two are refused for a polygon, while a, b, a is accepted.
    if (PyTuple_GET_SIZE(points.ptr()) < K.min_points) return rt::fail(PyExc_ValueError, K.too_few);
    if (PyObject_SetAttr(self.ptr(), N("_points"), points.ptr()) < 0) return nullptr;
    Py_RETURN_NONE;
}

Py_ssize_t size(py::handle o) {
    Py_ssize_t n = PyObject_Size(o.ptr());
    // Throws with the Python error already set, so callers can use the size inside an expression
    // without checking it.
    if (n < 0) throw rt::Raised{};
    return n;
}

// Pairwise `==` by position. No identity shortcut: a point equal to nothing (NaN) makes even
// the same container unequal to itself, as the points' own equality says.
template <const Kind& K>
PyObject* eq(rt::Call& c) {
    auto [self, other] = c.params<2>();
    py::object cls = c.global(K.cls_name());
    int is = PyObject_IsInstance(other.ptr(), cls.ptr());
    if (is < 0) return nullptr;
    // A polyline compared with a polygon lands here, since each looks for its own class.
    if (!is) return geo::not_implemented();
    // The sizes are compared first, so 2 points against 3 give False without a single point
    // comparison, and the loop below can stop when either iterator ends.
    Py_ssize_t mine_count = size(attr(self, N("_points")));
    if (mine_count != size(attr(other, N("points")))) Py_RETURN_FALSE;
    py::object mine = steal(PyObject_GetIter(attr(self, N("_points")).ptr()));
    // The other side is read through its public `points`, which builds a new list at each read;
    // the iterator holds the only reference that keeps this one alive.
    py::object theirs = steal(PyObject_GetIter(attr(other, N("points")).ptr()));
    for (;;) {
        py::object a = py::reinterpret_steal<py::object>(PyIter_Next(mine.ptr()));
        if (!a) break;
        py::object b = py::reinterpret_steal<py::object>(PyIter_Next(theirs.ptr()));
        if (!b) break;
        // PyObject_RichCompareBool would report the same object as equal without asking it, so the
        // full comparison is made and its truth is tested separately.
        py::object r = steal(PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ));
        int t = PyObject_IsTrue(r.ptr());
        if (t < 0) return nullptr;
        if (!t) Py_RETURN_FALSE;
    }
    // PyIter_Next returns null both at the end and on an error; only the pending error tells them
    // apart. Without this check a failed iteration would count as equal.
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_TRUE;
}

template <const Kind& K>
PyObject* repr(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object points = attr(self, N("_points"));
    py::list parts;
    py::object it = steal(PyObject_GetIter(points.ptr()));
    while (PyObject* p = PyIter_Next(it.ptr())) {
        // Owns the item for the length of the round, so it is released even when taking its repr
        // fails.
        py::object keep = steal(p);
        parts.append(steal(PyObject_Repr(p)));
    }
    if (PyErr_Occurred()) throw rt::Raised{};
    py::object joined = steal(PyUnicode_Join(py::str(", ").ptr(), parts.ptr()));
    return PyUnicode_FromFormat("%s(%U)", K.name, joined.ptr());
}

PyObject* iter(rt::Call& c) {
    auto [self] = c.params<1>();
    // Iterates over the stored container itself, without the copy that `points` makes.
    return PyObject_GetIter(attr(self, N("_points")).ptr());
}

PyObject* points(rt::Call& c) {
    auto [self] = c.params<1>();
    // Copies into a new list, so appending to the result leaves the stored points as they are.
    return PySequence_List(attr(self, N("_points")).ptr());
}

template <const Kind& K>
int define(PyObject* g) {
    using namespace rt;
    // A static inside a template exists once per instantiation, so each class has its own spec.
    static const ClassSpec spec{
        K.name,
        {},
        {
            method({"__init__", {varargs("points", "GeoPoint")}, nullptr, init<K>}),
            method({"__eq__", {arg("other", "Any")}, "bool", eq<K>}),
            method({"__repr__", {}, "str", repr<K>}),
            method({"__iter__", {}, "Iterator['GeoPoint']", iter}),
            property({"points", {}, "List['GeoPoint']", points, nullptr, "A new list of the points, in order."}),
        },
        &K == &kPolyline ? "A geographical polyline through GeoPoints, given as separate arguments, in order."
                         : "A geographical polygon of GeoPoints, given as separate arguments, in order; "
                           "the ring closes from the last point back to the first.",
    };
    return define_class(spec, g);
}

// Each registrar pairs a class name with the matching instantiation of define; a further Kind
// would need its own entry here.
rt::Registrar reg_polyline("GeoPolyline", define<kPolyline>);
rt::Registrar reg_polygon("GeoPolygon", define<kPolygon>);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
