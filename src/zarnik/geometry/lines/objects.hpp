// Object-level helpers shared by the line bodies: truth tests, calls, unpacking, closeness.
#pragma once

#include "zarnik/geometry/common.hpp"

namespace lines {

inline bool truth(py::handle o) {
    int t = PyObject_IsTrue(o.ptr());
    if (t < 0) throw py::error_already_set();
    return t;
}

inline py::object compare(py::handle a, py::handle b, int op) {
    return geo::steal(PyObject_RichCompare(a.ptr(), b.ptr(), op));
}

// fn(*args) for up to four positional arguments.
inline py::object call(py::handle fn, std::initializer_list<py::handle> args) {
    PyObject* a[4];
    size_t n = 0;
    for (py::handle h : args) a[n++] = h.ptr();
    return geo::steal(PyObject_Vectorcall(fn.ptr(), a, n, nullptr));
}

// fn(first, **named, **extra): the named options first, then the caller's further keywords.
inline py::object call_with(py::handle fn, py::handle first, py::dict named, py::handle extra) {
    if (PyDict_Update(named.ptr(), extra.ptr()) < 0) throw py::error_already_set();
    py::object args = geo::steal(PyTuple_Pack(1, first.ptr()));
    return geo::steal(PyObject_Call(fn.ptr(), args.ptr(), named.ptr()));
}

// The default colour `Color.black()`, computed once when a function is created (a Default).
PyObject* black(PyObject* globals);

// cls(*seq), failing as the runtime's star call does on a value that cannot be iterated.
py::object splat(py::handle cls, py::handle seq);

// a, b = pair, with the runtime's unpacking errors.
void unpack2(py::handle pair, py::object& a, py::object& b);

// math.isclose(a, b, abs_tol=ISCLOSE_ATOL) at the default relative tolerance.
bool close_atol(rt::Call& c, py::handle a, py::handle b);

// math.isclose(a, b, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL).
bool close_kit(rt::Call& c, py::handle a, py::handle b);

}  // namespace lines
