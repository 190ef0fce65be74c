// Shared by the sources of zarnik.external.quarvel: interned names and small call helpers.
#pragma once

#include "runtime/runtime.hpp"

#define N(text) RT_NAME(text)

namespace quarvel {

inline py::object steal(PyObject* r) {
    if (!r) throw rt::Raised{};
    return py::reinterpret_steal<py::object>(r);
}

// Runs `f`; 0, or -1 with the Python error of whatever it threw set.
template <typename F>
int attempt(F&& f) noexcept {
    try {
        f();
        return 0;
    } catch (...) {
        rt::translate_exception();
        return -1;
    }
}

// super(owner, self), as a method's zero-argument `super()` makes it.
inline py::object super_of(rt::Call& c) { return c.global(N("super"))(py::handle(c.owner), c[0]); }


}  // namespace quarvel
