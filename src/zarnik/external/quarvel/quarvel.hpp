// Shared by the sources of zarnik.external.quarvel: interned names and the class definers that
// the module's start-up runs in order.
#pragma once

#include "runtime/runtime.hpp"

#define N(text) RT_NAME(text)

namespace quarvel {

inline py::object steal(PyObject* r) {
    if (!r) throw py::error_already_set();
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

int define_loading_type(PyObject* g);
int define_action(PyObject* g);
int define_energy_optimization(PyObject* g);
int define_copy_nodal_load(PyObject* g);
int define_write_results(PyObject* g);
int define_analysis(PyObject* g);

}  // namespace quarvel
