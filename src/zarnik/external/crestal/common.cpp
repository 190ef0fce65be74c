#include "zarnik/external/crestal/crestal.hpp"

#include <vector>

namespace crestal {

py::object call(py::handle callable, std::initializer_list<py::handle> args, PyObject* kwnames) {
    std::vector<PyObject*> raw;
    raw.reserve(args.size());
    for (py::handle a : args) raw.push_back(a.ptr());
    size_t positional = raw.size() - (kwnames ? (size_t)PyTuple_GET_SIZE(kwnames) : 0);
    return steal(PyObject_Vectorcall(callable.ptr(), raw.data(), positional, kwnames));
}

void unpack2(py::handle value, py::object& a, py::object& b) {
    py::object out[2];
    if (rt::unpack(value, out, 2) < 0) throw rt::Raised{};
    a = std::move(out[0]);
    b = std::move(out[1]);
}

void raise(py::handle exc) {
    if (!PyExceptionInstance_Check(exc.ptr())) {
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
        throw rt::Raised{};
    }
    PyErr_SetObject((PyObject*)Py_TYPE(exc.ptr()), exc.ptr());
    throw rt::Raised{};
}

py::object function_str(py::handle f) {
    PyObject* qualname = nullptr;
    if (_PyObject_LookupAttr(f.ptr(), N("__qualname__"), &qualname) < 0) throw rt::Raised{};
    if (!qualname) return steal(PyObject_Str(f.ptr()));
    py::object q = steal(qualname);
    PyObject* module = nullptr;
    if (_PyObject_LookupAttr(f.ptr(), N("__module__"), &module) < 0) throw rt::Raised{};
    py::object m = module ? steal(module) : py::none();
    if (PyUnicode_Check(m.ptr()) && PyUnicode_CompareWithASCIIString(m.ptr(), "builtins") != 0)
        return steal(PyUnicode_FromFormat("%U.%S()", m.ptr(), q.ptr()));
    return steal(PyUnicode_FromFormat("%S()", q.ptr()));
}

PyObject* take_exception() {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    py::object held_type = py::reinterpret_steal<py::object>(type);
    py::object held_tb = py::reinterpret_steal<py::object>(tb);
    if (tb) PyException_SetTraceback(value, tb);
    return value;
}

void restore_exception(PyObject* exc) {
    py::object type = py::reinterpret_borrow<py::object>((PyObject*)Py_TYPE(exc));
    PyErr_Restore(type.release().ptr(), exc, PyException_GetTraceback(exc));
}

}  // namespace crestal
