// Constants registered at load time and created, checked, when a module starts (RT_CONSTANT).
#include <utility>
#include <vector>

#include "runtime/ops.hpp"
#include "runtime/runtime.hpp"

namespace rt {

namespace {
namespace ZARNIK_UNIT {

// Filled during static initialisation, before any module exec runs. Each shared library links
// its own copy of the runtime, so each has its own list.
std::vector<std::pair<PyObject**, detail::Maker>>& constants() {
    static std::vector<std::pair<PyObject**, detail::Maker>> all;
    return all;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

namespace detail {

PyObject* register_constant(PyObject** slot, Maker make) noexcept {
    constants().emplace_back(slot, make);  // at load time: out of memory there ends the process
    return nullptr;
}

PyObject* create_constant(PyObject** slot, Maker make) noexcept {
    if (*slot) return *slot;
    PyObject* v = make();
    if (v && *slot) {
        // Made meanwhile by a module started from a collection inside make(): keep that one.
        Py_DECREF(v);
        return *slot;
    }
    if (v) {
        *slot = v;
    } else if (!PyErr_Occurred()) {
        PyErr_SetString(PyExc_SystemError, "a runtime constant was not created");
    }
    return v;
}

std::vector<PyObject*> constant_names() {
    std::vector<PyObject*> names;
    for (auto& [slot, make] : constants())
        if (*slot && PyUnicode_CheckExact(*slot)) names.push_back(*slot);
    return names;
}

PyObject* interned_names(std::initializer_list<const char*> names) noexcept {
    return guarded([&]() -> PyObject* {
        std::vector<py::object> made;
        for (const char* name : names) made.push_back(ops::steal(PyUnicode_InternFromString(name)));
        return ops::tuple_of(std::move(made)).release().ptr();
    });
}

}  // namespace detail

int start_module() noexcept {
    for (auto& [slot, make] : constants())
        if (!detail::create_constant(slot, make)) return -1;
    return 0;
}

}  // namespace rt
