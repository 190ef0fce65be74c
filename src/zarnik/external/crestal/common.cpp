/*
 * Names a callable in steps: str(f) if it has no __qualname__, the qualname alone if __module__ is
 * missing, not a str or "builtins", and otherwise both joined by a dot.
 */
#include "zarnik/external/crestal/crestal.hpp"

namespace crestal {

py::object function_str(py::handle f) {
    PyObject* qualname = nullptr;
    if (_PyObject_LookupAttr(f.ptr(), N("__qualname__"), &qualname) < 0) throw rt::Raised{};
    if (!qualname) return steal(PyObject_Str(f.ptr()));
    py::object q = steal(qualname);
    PyObject* module = nullptr;
    if (_PyObject_LookupAttr(f.ptr(), N("__module__"), &module) < 0) throw rt::Raised{};
    py::object m = module ? steal(module) : py::none();
    // A missing module became None above and fails the str test; a builtin such as len gives
    // "len()".
    if (PyUnicode_Check(m.ptr()) && PyUnicode_CompareWithASCIIString(m.ptr(), "builtins") != 0)
        return steal(PyUnicode_FromFormat("%U.%S()", m.ptr(), q.ptr()));
    return steal(PyUnicode_FromFormat("%S()", q.ptr()));
}

}  // namespace crestal
