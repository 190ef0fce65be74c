// Registration of module members and the start-up step that defines them in a fixed order.
// Mistakes in the tables fail the import loudly instead of leaving a name out.
#include <map>
#include <string>

#include "runtime/runtime.hpp"

namespace rt {

namespace {
namespace ZARNIK_UNIT {

struct Registry {
    std::map<std::string, Definer> definers;
    std::vector<std::string> duplicates;
};

// Filled during static initialisation, before any module exec runs.
Registry& registry() {
    static Registry r;
    return r;
}

void add(const char* name, Definer fn) {
    Registry& r = registry();
    if (!r.definers.emplace(name, std::move(fn)).second) r.duplicates.emplace_back(name);
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

Registrar::Registrar(const char* name, Definer fn) { add(name, std::move(fn)); }

Function::Function(FuncSpec spec) {
    const char* name = spec.name;
    add(name, [spec = std::move(spec)](PyObject* g) { return define_function(spec, g); });
}

bool is_registered(const char* name) { return registry().definers.count(name) != 0; }

int define_registered(PyObject* globals, const char* const* order, std::size_t n) {
    if (start_module() < 0) return -1;
    Registry& r = registry();
    if (!r.duplicates.empty()) {
        PyErr_Format(PyExc_SystemError, "'%s' is registered twice", r.duplicates.front().c_str());
        return -1;
    }
    for (const auto& [name, definer] : r.definers) {
        bool listed = false;
        for (std::size_t i = 0; i < n && !listed; ++i) listed = name == order[i];
        if (!listed) {
            PyErr_Format(PyExc_SystemError, "'%s' is registered but missing from the module's creation order",
                         name.c_str());
            return -1;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        auto it = r.definers.find(order[i]);
        if (it != r.definers.end() && it->second(globals) < 0) return -1;
    }
    return 0;
}

void params_mismatch(PyObject* func, std::size_t asked, std::size_t declared) {
    PyObject* name = func ? PyObject_GetAttrString(func, "__qualname__") : nullptr;
    if (!name) PyErr_Clear();
    PyErr_Format(PyExc_SystemError, "%S asks for %zu bound arguments; its table declares %zu",
                 name ? name : Py_None, asked, declared);
    Py_XDECREF(name);
    throw Raised{};
}

}  // namespace rt
