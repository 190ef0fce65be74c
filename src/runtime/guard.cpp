// The fast-path guard (guard.hpp).
#include "runtime/guard.hpp"

#include <string>
#include <unordered_map>

#include "runtime/constants.hpp"
#include "runtime/function.hpp"

namespace rt {

namespace {
namespace ZARNIK_UNIT {

// What a function must run to be own: its body (or generator body).
struct Expected {
    Body body;
    GenBody gen = nullptr;
};

bool matches(PyObject* fn, PyObject* globals, const Expected& e) noexcept {
    if (!fn || !is_native_function(fn) || !(e.body || e.gen)) return false;
    auto* f = (NativeFunction*)fn;
    return f->globals == globals && f->body == e.body && f->gen == e.gen;
}

// Bodies by qualified name. Plain C++ data: the bodies live as long as the library.
std::unordered_map<std::string, Expected>& made() {
    static auto* bodies = new std::unordered_map<std::string, Expected>();
    return *bodies;
}

Expected expected(const char* qualname) noexcept {
    if (!qualname) return {};
    try {
        auto it = made().find(qualname);
        return it == made().end() ? Expected{} : it->second;
    } catch (...) {
        return {};  // out of memory making the key: expect nothing, the generic path runs
    }
}

// The function inside a member of the exact built-in wrapper types; the member itself otherwise.
// Reading a member of these exact types runs no app code.
bool unwrapped_is_own(PyObject* m, PyObject* globals, const Expected& e) {
    PyObject* field = nullptr;
    if (Py_IS_TYPE(m, &PyProperty_Type))
        field = RT_NAME("fget");
    else if (Py_IS_TYPE(m, &PyStaticMethod_Type) || Py_IS_TYPE(m, &PyClassMethod_Type))
        field = RT_NAME("__func__");
    else
        return matches(m, globals, e);
    PyObject* fn = PyObject_GetAttr(m, field);
    if (!fn) {
        PyErr_Clear();
        return false;
    }
    bool own = matches(fn, globals, e);
    Py_DECREF(fn);
    return own;
}

bool global_is(PyObject* globals, PyObject* name, const Expected& e) noexcept {
    PyObject* fn = PyDict_GetItemWithError(globals, name);  // str keys: no app code runs
    if (!fn) {
        PyErr_Clear();
        return false;
    }
    return matches(fn, globals, e);
}

bool member_is(PyObject* cls, PyObject* name, PyObject* globals, const Expected& e) noexcept {
    if (!cls || !PyType_Check(cls)) return false;
    auto* type = (PyTypeObject*)cls;
    if (type->tp_getattro != PyObject_GenericGetAttr) return false;  // __getattribute__ or __getattr__
    PyObject* m = _PyType_Lookup(type, name);                         // borrowed; the MRO, no app code
    if (!m) return false;
    Py_INCREF(m);
    bool own = unwrapped_is_own(m, globals, e);
    Py_DECREF(m);
    return own;
}

bool special_is(PyObject* cls, PyObject* name, PyObject* globals, const Expected& e) noexcept {
    if (!cls || !PyType_Check(cls)) return false;
    PyObject* m = _PyType_Lookup((PyTypeObject*)cls, name);
    return m && matches(m, globals, e);
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

void remember_body(PyObject* qualname, const Body& body, GenBody gen) noexcept {
    const char* text = PyUnicode_AsUTF8(qualname);
    if (!text) {
        PyErr_Clear();
        return;
    }
    try {
        auto [it, fresh] = made().try_emplace(text, Expected{body, gen});
        if (!fresh && !(it->second.body == body && it->second.gen == gen)) it->second = Expected{};
    } catch (...) {
        // Out of memory: the function is simply never expected, and its fast paths stay off.
    }
}

bool is_own_function(PyObject* fn, PyObject* globals, const Body& body) noexcept {
    return matches(fn, globals, Expected{body});
}

bool is_own_function(PyObject* fn, PyObject* globals, const char* qualname) noexcept {
    return matches(fn, globals, expected(qualname));
}

bool own_global(PyObject* globals, PyObject* name, const Body& body) noexcept {
    return global_is(globals, name, Expected{body});
}

bool own_global(PyObject* globals, PyObject* name) noexcept {
    const char* text = PyUnicode_AsUTF8(name);
    if (!text) {
        PyErr_Clear();
        return false;
    }
    return global_is(globals, name, expected(text));
}

bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept {
    return member_is(cls, name, globals, Expected{body});
}

bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const char* qualname) noexcept {
    return member_is(cls, name, globals, expected(qualname));
}

bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept {
    return special_is(cls, name, globals, Expected{body});
}

bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const char* qualname) noexcept {
    return special_is(cls, name, globals, expected(qualname));
}

bool own_members(PyObject* cls, PyObject* globals, const char* owner, std::initializer_list<PyObject*> names) noexcept {
    try {
        std::string qualname;
        for (PyObject* name : names) {
            const char* text = PyUnicode_AsUTF8(name);
            if (!text) {
                PyErr_Clear();
                return false;
            }
            qualname.assign(owner).append(".").append(text);
            if (!member_is(cls, name, globals, expected(qualname.c_str()))) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool plain_attribute(PyObject* cls, PyObject* name) noexcept {
    if (!cls || !PyType_Check(cls)) return false;
    auto* type = (PyTypeObject*)cls;
    return type->tp_getattro == PyObject_GenericGetAttr && !_PyType_Lookup(type, name);
}

}  // namespace rt
