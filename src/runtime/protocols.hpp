// Statements of the interpreter that bodies and module start-ups reproduce exactly: unpacking,
// `with` blocks, imports; and the plain numbers a fast path may read directly.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <initializer_list>
#include <type_traits>

#include "runtime/errors.hpp"

namespace py = pybind11;

namespace rt {

// `t0, ..., t(n-1) = value` as the interpreter unpacks: the same iteration (n items, then one
// more to prove the end) and the same errors, word for word. Fills out[0..n) with the values and
// returns 0, or returns -1 with the error set and `out` untouched.
int unpack(py::handle value, py::object* out, int n) noexcept;

// Run the body inside `with <manager>:` with the full __enter__/__exit__ protocol.
// The body returns 0 on success, -1 with an error set; whatever it throws is translated into
// the Python error first, so it may use the throwing helpers. 0 also when __exit__ suppressed the
// body's error: then the body may have stopped anywhere, and what it was to produce may be unset.
int with_context_impl(PyObject* manager, int (*body)(void*, PyObject*), void* data);

template <typename F>
int with_context(PyObject* manager, F&& body) {
    auto thunk = [](void* d, PyObject*) noexcept -> int {
        try {
            return (*static_cast<std::remove_reference_t<F>*>(d))();
        } catch (...) {
            translate_exception();
            return -1;
        }
    };
    return with_context_impl(manager, thunk, &body);
}

// `with manager as entered:`; the body receives what __enter__ returned (borrowed).
template <typename F>
int with_context_as(PyObject* manager, F&& body) {
    auto thunk = [](void* d, PyObject* entered) noexcept -> int {
        try {
            return (*static_cast<std::remove_reference_t<F>*>(d))(entered);
        } catch (...) {
            translate_exception();
            return -1;
        }
    };
    return with_context_impl(manager, thunk, &body);
}

// `import name` bound as `as` (or name), `from name import a, b` bound under their names.
int import_as(PyObject* globals, const char* name, const char* as = nullptr);
int import_from(PyObject* globals, const char* module, std::initializer_list<const char*> names, int level = 0);
// `from module import *`: the names of its `__all__`, or else its public names. 0, or -1 with the
// error set.
int import_star(PyObject* globals, const char* module) noexcept;

// Exact float or int (not bool) value as double; false when `o` is neither.
bool plain_number(PyObject* o, double& out);

}  // namespace rt
