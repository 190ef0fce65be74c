// Start-up of a module's members: registrations filled at load time, run by the exec step in the
// module's own order.
#pragma once

#include <Python.h>

#include <cstddef>
#include <functional>

#include "runtime/tables.hpp"

namespace rt {

// Steps of a module body, run in order by an exec slot.
struct ModuleStep {
    const char* name;                   // what it binds (for ordering), informational
    int (*run)(PyObject* globals);      // 0 or -1 with an error set
};

// Call once per exec before any pybind11 API is used.
void init_pybind11();

// Definitions of module members by name, filled by static registrations in each module's
// sources; the module's exec step runs them in its own fixed order (define_registered).
// Each shared library links its own copy of the runtime, so each module has its own registry.
using Definer = std::function<int(PyObject* globals)>;

// A class (or any member defined by code): `rt::Registrar reg("Point", define);`
struct Registrar {
    Registrar(const char* name, Definer fn);
};

// A module function, registered under its table's name:
// `rt::Function f{{"unit_vector", {arg("data", "Any")}, "np.ndarray", unit_vector}};`
struct Function {
    explicit Function(FuncSpec spec);
};

// True when `name` was registered (once or more).
bool is_registered(const char* name);

// Run the registered definers in `order`. Fails (SystemError) before defining anything when a
// name was registered twice or a registered name is missing from `order`. Names in `order`
// that nothing registered are skipped here; the module's tests fail on them.
int define_registered(PyObject* globals, const char* const* order, std::size_t n);

}  // namespace rt
