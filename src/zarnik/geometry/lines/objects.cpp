#include "zarnik/geometry/lines/objects.hpp"

namespace lines {

void unpack2(py::handle pair, py::object& a, py::object& b) {
    py::object it = geo::steal(PyObject_GetIter(pair.ptr()));
    py::object* out[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        PyObject* v = PyIter_Next(it.ptr());
        if (!v) {
            if (PyErr_Occurred()) throw py::error_already_set();
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
            throw py::error_already_set();
        }
        *out[i] = geo::steal(v);
    }
    PyObject* extra = PyIter_Next(it.ptr());
    if (extra) {
        Py_DECREF(extra);
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
        throw py::error_already_set();
    }
    if (PyErr_Occurred()) throw py::error_already_set();
}

bool close_atol(rt::Call& c, py::handle a, py::handle b) {
    py::object rel = geo::steal(PyFloat_FromDouble(1e-09));
    py::object atol = c.global(N("ISCLOSE_ATOL"));
    int r = geo::isclose_objects(c.globals, a.ptr(), b.ptr(), rel.ptr(), atol.ptr());
    if (r < 0) throw py::error_already_set();
    return r;
}

bool close_kit(rt::Call& c, py::handle a, py::handle b) {
    int r = geo::isclose_kit(c.globals, a.ptr(), b.ptr());
    if (r < 0) throw py::error_already_set();
    return r;
}

}  // namespace lines
