// Point: an immutable 3-D point kept in _x, _y, _z of the instance dict.
#include "zarnik/geometry/common.hpp"

using geo::attr;
using geo::steal;

namespace {

PyObject* const* coord_names() {
    static PyObject* names[3] = {N("_x"), N("_y"), N("_z")};
    return names;
}

int is_none_like(PyObject* v) {
    if (v == Py_None) return 1;
    if (PyFloat_CheckExact(v) || PyLong_CheckExact(v)) return 0;
    return PyObject_RichCompareBool(Py_None, v, Py_EQ);
}

PyObject* init(rt::Call& c) {
    for (int i = 1; i <= 3; ++i) {
        int none = is_none_like(c.args[i]);
        if (none < 0) return nullptr;
        if (none) return rt::fail(PyExc_TypeError, "Cannot instantiate a Point with None.");
    }
    PyObject* const* n = coord_names();
    for (int i = 0; i < 3; ++i)
        if (geo::store_attr(c.args[0], n[i], c.args[i + 1]) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* getitem(rt::Call& c) {
    int i = geo::xyz_index(c.args[1]);
    if (i < 0) return nullptr;
    return geo::get_attr(c.args[0], coord_names()[i]);
}

rt::Gen iter(rt::GenArgs a) {
    PyObject* const* n = coord_names();
    py::object x = attr(a[0], n[0]), y = attr(a[0], n[1]), z = attr(a[0], n[2]);
    co_yield x;
    co_yield y;
    co_yield z;
}

PyObject* eq(rt::Call& c) {
    PyObject* cls = PyDict_GetItemWithError(c.globals, N("Point"));
    py::object keep;
    if (!cls) {
        keep = c.global(N("Point"));
        cls = keep.ptr();
    }
    PyObject* other = c.args[1];
    int is = Py_IS_TYPE(other, (PyTypeObject*)cls) ? 1 : PyObject_IsInstance(other, cls);
    if (is < 0) return nullptr;
    if (!is) return geo::not_implemented();
    PyObject* const* n = coord_names();
    for (int i = 0; i < 3; ++i) {
        PyObject* a = geo::get_attr(c.args[0], n[i]);
        if (!a) return nullptr;
        PyObject* b = geo::get_attr(other, n[i]);
        if (!b) {
            Py_DECREF(a);
            return nullptr;
        }
        int close = geo::isclose_kit(c.globals, a, b);
        Py_DECREF(a);
        Py_DECREF(b);
        if (close < 0) return nullptr;
        if (!close) Py_RETURN_FALSE;
    }
    Py_RETURN_TRUE;
}

PyObject* repr(rt::Call& c) {
    py::str spec(".3e");
    py::object parts[3];
    for (int i = 0; i < 3; ++i)
        parts[i] = steal(PyObject_Format(attr(c[0], coord_names()[i]).ptr(), spec.ptr()));
    return PyUnicode_FromFormat("Point(%U, %U, %U)", parts[0].ptr(), parts[1].ptr(), parts[2].ptr());
}

template <int I>
PyObject* coord(rt::Call& c) {
    return geo::get_attr(c.args[0], coord_names()[I]);
}

PyObject* coordinates(rt::Call& c) {
    py::object np = c.global(N("np"));
    py::list values;
    for (int i = 0; i < 3; ++i) values.append(attr(c[0], coord_names()[i]));
    return np.attr("array")(values, py::arg("dtype") = py::module_::import("builtins").attr("float")).release().ptr();
}

PyObject* copy(rt::Call& c) {
    py::object v[3];
    for (int i = 0; i < 3; ++i) v[i] = attr(c[0], coord_names()[i]);
    PyObject* args[3] = {v[0].ptr(), v[1].ptr(), v[2].ptr()};
    return PyObject_Vectorcall((PyObject*)Py_TYPE(c.args[0]), args, 3, nullptr);
}

PyObject* coincides_with(rt::Call& c) { return PyObject_RichCompare(c.args[0], c.args[1], Py_EQ); }

PyObject* vector_to(rt::Call& c) {
    py::object vector = c.global(N("Vector"));
    PyObject* d[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        PyObject* idx = PyLong_FromLong(i);
        PyObject* item = idx ? PyObject_GetItem(c.args[1], idx) : nullptr;
        Py_XDECREF(idx);
        PyObject* own = item ? geo::get_attr(c.args[0], coord_names()[i]) : nullptr;
        d[i] = own ? PyNumber_Subtract(item, own) : nullptr;
        Py_XDECREF(item);
        Py_XDECREF(own);
        if (!d[i]) {
            for (int k = 0; k < i; ++k) Py_DECREF(d[k]);
            return nullptr;
        }
    }
    PyObject* r = PyObject_Vectorcall(vector.ptr(), d, 3, nullptr);
    for (PyObject* o : d) Py_DECREF(o);
    return r;
}

PyObject* get_local_coordinates(rt::Call& c) {
    py::object np = c.global(N("np"));
    py::object own = np.attr("array")(steal(PySequence_Tuple(c.args[0])));
    py::object origin = np.attr("array")(steal(PySequence_Tuple(c.args[1])));
    py::object diff = steal(PyNumber_Subtract(own.ptr(), origin.ptr()));
    int spherical = PyObject_IsTrue(c.args[2]);
    if (spherical < 0) return nullptr;
    if (spherical) return c.global(N("cartesian_to_spherical"))(diff).release().ptr();
    return diff.release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    static const char* point_like = "Union['Point', Tuple[float, float, float]]";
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

}  // namespace
