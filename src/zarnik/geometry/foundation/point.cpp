// Point: an immutable 3-D point kept in _x, _y, _z of the instance dict.
#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// Index 0, 1, 2 stands for x, y, z throughout the class. The table is filled on the first call.
PyObject* const* coord_names() {
    static PyObject* names[3] = {N("_x"), N("_y"), N("_z")};
    return names;
}

// Returns 1, 0 or -1 with an error set. Exact floats and ints skip the comparison; other types go
// through ==, so an object that declares itself equal to None is refused as well.
int is_none_like(PyObject* v) {
    if (v == Py_None) return 1;
    if (PyFloat_CheckExact(v) || PyLong_CheckExact(v)) return 0;
    return PyObject_RichCompareBool(Py_None, v, Py_EQ);
}

PyObject* init(rt::Call& c) {
    auto [self, x, y, z] = c.params<4>();
    const py::handle xyz[3] = {x, y, z};
    // All three values are checked before any is stored, so a refused call leaves no coordinate
    // half set.
    for (py::handle v : xyz) {
        int none = is_none_like(v.ptr());
        if (none < 0) return nullptr;
        if (none) return rt::fail(PyExc_TypeError, "Cannot instantiate a Point with None.");
    }
    PyObject* const* n = coord_names();
    for (int i = 0; i < 3; ++i)
        if (geo::store_attr(self.ptr(), n[i], xyz[i].ptr()) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* getitem(rt::Call& c) {
    auto [self, index] = c.params<2>();
    int i = geo::xyz_index(index.ptr());
    // A negative result means the index was refused, and the null return passes the error on.
    if (i < 0) return nullptr;
    return geo::get_attr(self.ptr(), coord_names()[i]);
}

rt::Gen iter(rt::GenArgs a) {
    auto [self] = a.params<1>();
    PyObject* const* n = coord_names();
    // All coordinates are read before the first yield, so one iteration delivers a consistent set.
    for (int i = 0; i < 3; ++i) a.keep(attr(self, n[i]));
    for (int i = 0; i < 3; ++i) co_yield a.kept[i];
}

// Handles any `other`: for one that is not a Point, NotImplemented lets Python try the other
// operand and then fall back to identity, so comparing with 3 gives False instead of an error.
PyObject* eq(rt::Call& c) {
    auto [self, other] = c.params<2>();
    py::object cls = c.global(N("Point"));  // held: isinstance may run app code
    int is = Py_IS_TYPE(other.ptr(), (PyTypeObject*)cls.ptr()) ? 1 : PyObject_IsInstance(other.ptr(), cls.ptr());
    if (is < 0) return nullptr;
    if (!is) return geo::not_implemented();
    return geo::coordinates_close(c.globals, self, other, coord_names());
}

// Each coordinate is formatted with three decimals in exponent form, so (1, 2.5, 0) prints as
// Point(1.000e+00, 2.500e+00, 0.000e+00). Digits beyond that are lost, so the text is no exact
// record.
PyObject* repr(rt::Call& c) {
    auto [self] = c.params<1>();
    py::str spec(".3e");
    py::object parts[3];
    for (int i = 0; i < 3; ++i)
        parts[i] = steal(PyObject_Format(attr(self, coord_names()[i]).ptr(), spec.ptr()));
    return PyUnicode_FromFormat("Point(%U, %U, %U)", parts[0].ptr(), parts[1].ptr(), parts[2].ptr());
}

template <int I>
PyObject* coord(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), coord_names()[I]);
}

// The array is built from a new list on every access, so writing to it does not move the point.
PyObject* coordinates(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object np = c.global(N("np"));
    py::list values;
    for (int i = 0; i < 3; ++i) values.append(attr(self, coord_names()[i]));
    return geo::float_array(c, np, values).release().ptr();
}

// Calls the object's own type, so a copy of a subclass instance has that subclass. Such a subclass
// must accept x, y and z as three positional arguments.
PyObject* copy(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object v[3];
    for (int i = 0; i < 3; ++i) v[i] = attr(self, coord_names()[i]);
    PyObject* args[3] = {v[0].ptr(), v[1].ptr(), v[2].ptr()};
    return PyObject_Vectorcall((PyObject*)Py_TYPE(self.ptr()), args, 3, nullptr);
}

// Goes through Python's == rather than calling `eq` directly, so overrides in subclasses are
// respected.
PyObject* coincides_with(rt::Call& c) {
    auto [self, other] = c.params<2>();
    return PyObject_RichCompare(self.ptr(), other.ptr(), Py_EQ);
}

// point[i] - self._<i> for i = 0, 1, 2, each item read just before its difference is taken.
PyObject* vector_to(rt::Call& c) {
    // The difference runs from this point to the argument: from (1, 2, 3) to (4, 6, 3) it is (3,
    // 4, 0). Indexing is all that is asked of `point`, so a tuple works as well as a Point.
    auto [self, point] = c.params<2>();
    py::object vector = c.global(N("Vector"));
    py::object d[3];
    for (int i = 0; i < 3; ++i) {
        py::object index = geo::owned(PyLong_FromLong(i));
        if (!index) return nullptr;
        py::object item = geo::owned(PyObject_GetItem(point.ptr(), index.ptr()));
        if (!item) return nullptr;
        py::object own = geo::owned(geo::get_attr(self.ptr(), coord_names()[i]));
        if (!own) return nullptr;
        d[i] = geo::owned(PyNumber_Subtract(item.ptr(), own.ptr()));
        if (!d[i]) return nullptr;
    }
    // These are borrowed pointers; `d` owns the differences and must outlive the call.
    PyObject* args[3] = {d[0].ptr(), d[1].ptr(), d[2].ptr()};
    return PyObject_Vectorcall(vector.ptr(), args, 3, nullptr);
}

// Subtracts the origin from this point, the opposite sense to `vector_to`: (4, 6, 3) seen from (1,
// 2, 3) is (3, 4, 0). Both operands become tuples first, which for a Point uses `__iter__`. When
// `spherical` is true, the difference is passed on for conversion.
py::object get_local_coordinates(rt::Call& c) {
    auto [self, local_origin, spherical] = c.params<3>();
    py::object np = c.global(N("np"));
    py::object own = geo::call_method(np, N("array"), {steal(PySequence_Tuple(self.ptr()))});
    py::object origin = geo::call_method(np, N("array"), {steal(PySequence_Tuple(local_origin.ptr()))});
    py::object diff = geo::sub(own, origin);
    if (geo::truth(spherical)) return geo::call(c.global(N("cartesian_to_spherical")), {diff});
    return diff;
}

int define(PyObject* g) {
    using namespace rt;
    static const char* point_like = "Union['Point', Tuple[float, float, float]]";
    // Since z defaults to 0, Point(1, 2) lies in the plane z = 0. `__iter__` is a generator and
    // goes in the slot after the ordinary function, which is null for it.
    static const ClassSpec spec{
        "Point",
        {},
        {
            method({"__init__", {arg("x", "float"), arg("y", "float"), arg("z", "float", integer(0))}, nullptr, init}),
            method({"__getitem__", {arg("index", "int")}, "float", getitem}),
            method({"__iter__", {}, "Iterator[float]", nullptr, iter}),
            method({"__eq__", {arg("other", "object")}, "bool", eq}),
            method({"__repr__", {}, "str", repr}),
            property({"x", {}, "float", coord<0>}),
            property({"y", {}, "float", coord<1>}),
            property({"z", {}, "float", coord<2>}),
            property({"coordinates", {}, "np.ndarray", coordinates}),
            method({"copy", {}, "Point", copy}),
            method({"coincides_with", {arg("other", "Point")}, "bool", coincides_with}),
            method({"vector_to", {arg("point", point_like)}, "Vector", vector_to}),
            method({"get_local_coordinates", {arg("local_origin", point_like), arg("spherical", "bool", boolean(false))},
                    "np.ndarray", get_local_coordinates}),
        },
        "A three-dimensional point with read-only coordinates x, y and z.",
    };
    return define_class(spec, g);
}

rt::Registrar reg("Point", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
