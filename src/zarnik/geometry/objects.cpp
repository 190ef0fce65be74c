#include "zarnik/geometry/objects.hpp"

#include <stdexcept>

namespace geo {

PyObject* black(PyObject* globals) {
    return rt::guarded([&]() -> PyObject* {
        PyObject* color = PyDict_GetItemWithError(globals, N("Color"));
        if (!color) {
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'Color' is not defined");
            return nullptr;
        }
        return PyObject_CallMethodNoArgs(color, N("black"));
    });
}

py::object call(py::handle fn, std::initializer_list<py::handle> args, Keywords kwargs) {
    constexpr size_t kMax = 8;
    if (args.size() + kwargs.size() > kMax) throw std::logic_error("geo::call takes at most eight arguments");
    PyObject* a[kMax];
    size_t n = 0;
    for (py::handle h : args) a[n++] = h.ptr();
    py::object names;
    if (kwargs.size()) {
        names = steal(PyTuple_New((Py_ssize_t)kwargs.size()));
        Py_ssize_t k = 0;
        for (const auto& [name, value] : kwargs) {
            PyTuple_SET_ITEM(names.ptr(), k++, Py_NewRef(name));
            a[n++] = value.ptr();
        }
    }
    return steal(PyObject_Vectorcall(fn.ptr(), a, args.size(), names.ptr()));
}

py::object call_method(py::handle obj, PyObject* name, std::initializer_list<py::handle> args, Keywords kwargs) {
    py::object fn = attr(obj, name);
    return call(fn, args, kwargs);
}

py::object splat(py::handle cls, py::handle seq) {
    PyObject* s = seq.ptr();
    if (!Py_TYPE(s)->tp_iter && !PySequence_Check(s)) {
        PyObject* name = _PyObject_FunctionStr(cls.ptr());
        if (name) {
            PyErr_Format(PyExc_TypeError, "%U argument after * must be an iterable, not %.200s", name,
                         Py_TYPE(s)->tp_name);
            Py_DECREF(name);
        }
        throw rt::Raised{};
    }
    py::object args = steal(PySequence_Tuple(s));
    return steal(PyObject_Call(cls.ptr(), args.ptr(), nullptr));
}

void unpack2(py::handle pair, py::object& a, py::object& b) {
    py::object out[2];
    unpack(pair, out, 2);
    a = std::move(out[0]);
    b = std::move(out[1]);
}

py::object item(py::handle seq, Py_ssize_t i) {
    py::object index = steal(PyLong_FromSsize_t(i));
    return steal(PyObject_GetItem(seq.ptr(), index.ptr()));
}

py::object pow_int(py::handle a, long e) {
    py::object exponent = steal(PyLong_FromLong(e));
    return steal(PyNumber_Power(a.ptr(), exponent.ptr(), Py_None));
}

namespace {
namespace ZARNIK_UNIT {
bool close_with(rt::Call& c, py::handle a, py::handle b, py::handle abs_tol) {
    py::object rel = steal(PyFloat_FromDouble(num::kDefaultRelTol));
    int r = isclose_objects(c.globals, a.ptr(), b.ptr(), rel.ptr(), abs_tol.ptr());
    if (r < 0) throw rt::Raised{};
    return r;
}
}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

bool close_kit(rt::Call& c, py::handle a, py::handle b) {
    int r = isclose_kit(c.globals, a.ptr(), b.ptr());
    if (r < 0) throw rt::Raised{};
    return r;
}

bool close_atol(rt::Call& c, py::handle a, py::handle b) {
    py::object atol = c.global(N("ISCLOSE_ATOL"));
    return close_with(c, a, b, atol);
}

bool close_default(rt::Call& c, py::handle a, py::handle b) {
    py::object zero = steal(PyFloat_FromDouble(0.0));
    return close_with(c, a, b, zero);
}

}  // namespace geo
