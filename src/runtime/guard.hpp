// The fast-path guard: one rule for "is this member still the library's own function?".
//
// A fast path stands in for Python-visible calls (a module function, a method, a property) by
// reading numbers directly; it is exact only while every member it stands in for is still the
// library's own. Own means: a native function of the runtime (the exact type), made by this
// module (its globals are the module's), whose body is the one the fast path reproduces. An app
// function, a wrapper, another module's function or another of ours bound under the name all
// fail it, and the generic path runs. The guard runs no app code and never leaves an error set.
#pragma once

#include <Python.h>

#include <initializer_list>

#include "runtime/call.hpp"
#include "runtime/generator.hpp"

namespace rt {

// `fn` is own: a native function made with `globals` whose body is `body`.
bool is_own_function(PyObject* fn, PyObject* globals, const Body& body) noexcept;

// The module global `name` is own (the module dict's entry itself: absent is not own).
bool own_global(PyObject* globals, PyObject* name, const Body& body) noexcept;

// `instance.name` on instances of `cls` finds an own function: the member is found through the
// MRO as attribute lookup finds it, and is the function, or a staticmethod, classmethod or
// property (its getter) of the exact built-in types around it; `cls` must not override
// __getattribute__ or __getattr__. An instance's own __dict__ can still shadow a method: a fast
// path reading a method through an instance checks that itself.
bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept;

// The special method `name` (`__init__`, `__eq__`, ...) of `cls`, found on the type as the
// interpreter finds special methods, is own.
bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept;

// The same rule for a function defined in another file: the expected body is the one the module
// made under `qualname` ("Point.x", "_current_next"), recorded when it was made. A qualname made
// with two different bodies expects none, so nothing passes for it.
bool is_own_function(PyObject* fn, PyObject* globals, const char* qualname) noexcept;
bool own_global(PyObject* globals, PyObject* name) noexcept;  // the function made under that name
bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const char* qualname) noexcept;
bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const char* qualname) noexcept;

// Every member in `names` on `cls` is own as own_member finds it, each expected under
// "<owner>.<name>": members the class `owner` of the module defines.
bool own_members(PyObject* cls, PyObject* globals, const char* owner, std::initializer_list<PyObject*> names) noexcept;

// `instance.name` on instances of `cls` reads the instance's __dict__: `cls` keeps the generic
// attribute lookup and nothing of that name is found on the type (no descriptor, no class value).
bool plain_attribute(PyObject* cls, PyObject* name) noexcept;

// Runtime only: make_function records each function's body under its qualified name.
void remember_body(PyObject* qualname, const Body& body, GenBody gen) noexcept;

}  // namespace rt
