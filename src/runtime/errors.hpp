// The error policy: a C++ function that meets a Python error leaves it set and returns null, or
// throws Raised; every entry from CPython translates whatever escapes (translate_exception).
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <utility>

namespace py = pybind11;

namespace rt {

// Thrown by a body when the Python error is already set: the guard leaves it as it is.
// Unlike py::error_already_set it never fetches or normalises the error on the way.
struct Raised {};

// Throws Raised when `ok` is false (a C-API call failed and set the error).
inline void check(bool ok) {
    if (!ok) throw Raised{};
}

// Translate the current C++ exception into a Python error (call inside catch (...)).
void translate_exception();

// f() as a C-API result: what it returns, or null with the error of whatever it threw set.
template <typename F>
PyObject* guarded(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        translate_exception();
        return nullptr;
    }
}

// f() as a C-API status: 0, or -1 with the error of whatever it threw set.
template <typename F>
int attempt(F&& f) noexcept {
    try {
        f();
        return 0;
    } catch (...) {
        translate_exception();
        return -1;
    }
}

// try: body() finally: cleanup(). The body's result (new reference, or null with its error set)
// is returned once `cleanup` has run; when `cleanup` fails (throws, or returns after setting an
// error through rt::Raised), its error is raised with the body's error as __context__, as the
// interpreter chains an exception raised in a finally block.
PyObject* finish_finally(PyObject* result, PyObject* cleaned, PyObject* type, PyObject* value,
                         PyObject* traceback) noexcept;

template <typename B, typename C>
PyObject* finally(B&& body, C&& cleanup) noexcept {
    PyObject* result = guarded(std::forward<B>(body));
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* cleaned = guarded([&]() -> PyObject* {
        cleanup();
        return Py_NewRef(Py_None);
    });
    return finish_finally(result, cleaned, type, value, traceback);
}

// `raise type(message) from <the current error>`: the current error becomes the new one's
// __cause__ and __context__. Call with an error set.
void raise_from_current(PyObject* type, const char* message) noexcept;

// True, with RecursionError set ("maximum recursion depth exceeded" + where), when the running
// thread's C stack is nearly used up. The interpreter's depth limit alone does not protect native
// code: an app may raise it past what the C stack holds. Every native entry that can recur checks it.
namespace detail {
// The lowest frame address a native entry may start from on this thread (null until first asked).
extern constinit thread_local const char* stack_floor __attribute__((tls_model("initial-exec")));
bool stack_exhausted_slow(const char* where);
}  // namespace detail
inline bool stack_exhausted(const char* where = "") {
    const char* floor = detail::stack_floor;
    if (floor && static_cast<const char*>(__builtin_frame_address(0)) > floor) return false;
    return detail::stack_exhausted_slow(where);
}

// Raise (set) `exc` with `msg`, return null: for bodies on hot error paths (no C++ throw).
inline PyObject* fail(PyObject* exc, const char* msg) { PyErr_SetString(exc, msg); return nullptr; }

// Raise NotImplementedError from C++ (pybind11 has no class for it).
[[noreturn]] void throw_not_implemented(const char* msg);

}  // namespace rt
