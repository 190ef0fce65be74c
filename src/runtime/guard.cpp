// The fast-path guard (guard.hpp).
#include "runtime/guard.hpp"

#include "runtime/constants.hpp"
#include "runtime/function.hpp"

namespace rt {

bool is_own_function(PyObject* fn, PyObject* globals, const Body& body) noexcept {
    if (!fn || !is_native_function(fn)) return false;
    auto* f = (NativeFunction*)fn;
    return f->globals == globals && f->body == body && body;
}

bool own_global(PyObject* globals, PyObject* name, const Body& body) noexcept {
    PyObject* fn = PyDict_GetItemWithError(globals, name);  // str keys: no app code runs
    if (!fn) {
        PyErr_Clear();
        return false;
    }
    return is_own_function(fn, globals, body);
}

namespace {
namespace ZARNIK_UNIT {

// The function inside a member of the exact built-in wrapper types; the member itself otherwise.
// Reading a member of these exact types runs no app code.
bool unwrapped_is_own(PyObject* m, PyObject* globals, const Body& body) {
    PyObject* field = nullptr;
    if (Py_IS_TYPE(m, &PyProperty_Type))
        field = RT_NAME("fget");
    else if (Py_IS_TYPE(m, &PyStaticMethod_Type) || Py_IS_TYPE(m, &PyClassMethod_Type))
        field = RT_NAME("__func__");
    else
        return is_own_function(m, globals, body);
    PyObject* fn = PyObject_GetAttr(m, field);
    if (!fn) {
        PyErr_Clear();
        return false;
    }
    bool own = is_own_function(fn, globals, body);
    Py_DECREF(fn);
    return own;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept {
    if (!cls || !PyType_Check(cls)) return false;
    auto* type = (PyTypeObject*)cls;
    if (type->tp_getattro != PyObject_GenericGetAttr) return false;  // __getattribute__ or __getattr__
    PyObject* m = _PyType_Lookup(type, name);                         // borrowed; the MRO, no app code
    if (!m) return false;
    Py_INCREF(m);
    bool own = unwrapped_is_own(m, globals, body);
    Py_DECREF(m);
    return own;
}

bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept {
    if (!cls || !PyType_Check(cls)) return false;
    PyObject* m = _PyType_Lookup((PyTypeObject*)cls, name);
    return m && is_own_function(m, globals, body);
}

}  // namespace rt
