/*
 * Makes calls, unpacks pairs and tests closeness on Python objects for the line code. A failure
 * leaves as a C++ exception with the Python error set, except in `black`, which returns null.
 */
#include "zarnik/geometry/lines/objects.hpp"

namespace lines {

PyObject* black(PyObject* globals) {
    return rt::guarded([&]() -> PyObject* {
        PyObject* color = PyDict_GetItemWithError(globals, N("Color"));
        if (!color) {
            // A null result means either an absent key or a failed lookup; a failed lookup keeps
            // its own error.
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'Color' is not defined");
            return nullptr;
        }
        return PyObject_CallMethodNoArgs(color, N("black"));
    });
}

py::object splat(py::handle cls, py::handle seq) {
    PyObject* s = seq.ptr();
    // PySequence_Tuple would refuse such a value too, but without naming the callee in its
    // message.
    if (!Py_TYPE(s)->tp_iter && !PySequence_Check(s)) {
        PyObject* name = _PyObject_FunctionStr(cls.ptr());
        if (name) {
            PyErr_Format(PyExc_TypeError, "%U argument after * must be an iterable, not %.200s", name,
                         Py_TYPE(s)->tp_name);
            Py_DECREF(name);
        }
        throw py::error_already_set();
    }
    py::object args = geo::steal(PySequence_Tuple(s));
    return geo::steal(PyObject_Call(cls.ptr(), args.ptr(), nullptr));
}

void unpack2(py::handle pair, py::object& a, py::object& b) {
    // Temporaries keep `a` and `b` unchanged when unpacking throws.
    py::object out[2];
    geo::unpack(pair, out, 2);
    a = std::move(out[0]);
    b = std::move(out[1]);
}

bool close_atol(rt::Call& c, py::handle a, py::handle b) {
    py::object rel = geo::steal(PyFloat_FromDouble(1e-09));
    py::object atol = c.global(N("ISCLOSE_ATOL"));
    int r = geo::isclose_objects(c.globals, a.ptr(), b.ptr(), rel.ptr(), atol.ptr());
    // Test before the conversion to bool, which would turn -1 into true.
    if (r < 0) throw py::error_already_set();
    return r;
}

bool close_kit(rt::Call& c, py::handle a, py::handle b) {
    int r = geo::isclose_kit(c.globals, a.ptr(), b.ptr());
    if (r < 0) throw py::error_already_set();
    return r;
}

}  // namespace lines
