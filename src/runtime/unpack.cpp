// Unpacking into a fixed number of targets, as the interpreter's unpack_iterable does it (3.11).
// Its texts are the interpreter's own; tests/runtime compares them with `a, b = value` run by
// the interpreter at hand, so a version that words them differently fails there.
#include <new>
#include <vector>

#include "runtime/runtime.hpp"

namespace rt {

int unpack(py::handle value, py::object* out, int n) noexcept {
    PyObject* v = value.ptr();
    PyObject* it = PyObject_GetIter(v);
    if (!it) {
        PyTypeObject* type = Py_TYPE(v);
        if (PyErr_ExceptionMatches(PyExc_TypeError) && !type->tp_iter && !PySequence_Check(v))
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", type->tp_name);
        return -1;
    }
    py::object iter = py::reinterpret_steal<py::object>(it);
    // `out` stays untouched until the end is proven. Not a tuple: one made first would be half
    // filled while the iteration runs app code, which can reach it through the collector.
    std::vector<py::object> taken;
    try {
        taken.resize((std::size_t)n);
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        PyObject* item = PyIter_Next(it);
        if (!item) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected %d, got %d)", n, i);
            return -1;
        }
        taken[(std::size_t)i] = py::reinterpret_steal<py::object>(item);
    }
    py::object extra = py::reinterpret_steal<py::object>(PyIter_Next(it));
    if (extra) {
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %d)", n);
        return -1;
    }
    if (PyErr_Occurred()) return -1;
    for (int i = 0; i < n; ++i) out[i] = std::move(taken[(std::size_t)i]);
    return 0;
}

}  // namespace rt
