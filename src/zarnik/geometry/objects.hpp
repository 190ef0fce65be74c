// Object-level helpers every geometry body uses: truth tests, calls, unpacking, items,
// arithmetic in the runtime's own number protocol, and the tolerant comparisons.
//
// Each helper is one Python-visible operation and throws rt::Raised with the Python error left
// as it is set. C++ leaves the order of evaluation of arguments open: give every operation
// whose order matters its own statement.
#pragma once

#include "zarnik/geometry/closeness_kernel.hpp"
#include "zarnik/geometry/common.hpp"

namespace geo {

inline bool truth(py::handle o) {
    int t = PyObject_IsTrue(o.ptr());
    if (t < 0) throw rt::Raised{};
    return t;
}

inline py::object compare(py::handle a, py::handle b, int op) { return steal(PyObject_RichCompare(a.ptr(), b.ptr(), op)); }

// fn(*args, **kwargs) with up to eight arguments in all; keyword names are interned names
// (N("dtype")). Use these rather than pybind11's call operator: on an error they leave it set as
// it is, where pybind11 may replace it while normalising it.
using Keywords = std::initializer_list<std::pair<PyObject*, py::handle>>;
py::object call(py::handle fn, std::initializer_list<py::handle> args, Keywords kwargs = {});

// obj.name(*args, **kwargs).
py::object call_method(py::handle obj, PyObject* name, std::initializer_list<py::handle> args, Keywords kwargs = {});

// fn(first, **named, **extra): the named options first, then the caller's further keywords.
inline py::object call_with(py::handle fn, py::handle first, py::dict named, py::handle extra) {
    if (PyDict_Update(named.ptr(), extra.ptr()) < 0) throw rt::Raised{};
    py::object args = steal(PyTuple_Pack(1, first.ptr()));
    return steal(PyObject_Call(fn.ptr(), args.ptr(), named.ptr()));
}

// The default colour `Color.black()`, computed once when a function is created (a Default).
PyObject* black(PyObject* globals);

// cls(*seq), failing as the runtime's star call does on a value that cannot be iterated.
py::object splat(py::handle cls, py::handle seq);

// a, b = pair, with the runtime's unpacking errors.
void unpack2(py::handle pair, py::object& a, py::object& b);

// seq[i] through the subscript operator (mappings keyed by integers included).
py::object item(py::handle seq, Py_ssize_t i);

// a + b, a - b, a * b, a / b, a ** e in the operands' own arithmetic.
inline py::object add(py::handle a, py::handle b) { return steal(PyNumber_Add(a.ptr(), b.ptr())); }
inline py::object sub(py::handle a, py::handle b) { return steal(PyNumber_Subtract(a.ptr(), b.ptr())); }
inline py::object mul(py::handle a, py::handle b) { return steal(PyNumber_Multiply(a.ptr(), b.ptr())); }
inline py::object div(py::handle a, py::handle b) { return steal(PyNumber_TrueDivide(a.ptr(), b.ptr())); }
py::object pow_int(py::handle a, long e);

// math.isclose(a, b, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL).
bool close_kit(rt::Call& c, py::handle a, py::handle b);

// math.isclose(a, b, abs_tol=ISCLOSE_ATOL) at the default relative tolerance.
bool close_atol(rt::Call& c, py::handle a, py::handle b);

// math.isclose(a, b) at its defaults: a comparison with zero is exact.
bool close_default(rt::Call& c, py::handle a, py::handle b);

}  // namespace geo
