// The names a module reads at call time (world.hpp).
#include "runtime/world.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/constants.hpp"
#include "runtime/guard.hpp"
#include "runtime/ref.hpp"
#include "runtime/str_keys.hpp"

namespace rt {

// A module imported into the globals, with the attributes of it the library names.
struct Imported {
    Ref module;
    Ref dict;  // the module's __dict__ at sealing (a module keeps its dict for life)
    keys::Entries names;
};

struct World {
    Ref globals;
    keys::Entries globals_copy;  // the whole dict
    keys::Entries builtins;      // builtins the library names, not shadowed in the globals
    std::vector<Imported> modules;
    // The versions of the dicts at the last full check, and its answer; the modules' dicts side by
    // side with theirs, for the check every call makes.
    std::uint64_t globals_seen = 0, builtins_seen = 0;
    std::vector<std::pair<PyObject*, std::uint64_t>> modules_seen;
    bool intact = false;

    ~World() {
        keys::release(globals_copy);
        keys::release(builtins);
        for (auto& m : modules) keys::release(m.names);
    }
};

namespace {
namespace ZARNIK_UNIT {

std::unordered_map<PyObject*, World*>& worlds() {
    static auto* by_globals = new std::unordered_map<PyObject*, World*>();
    return *by_globals;
}

struct LastWorld {
    PyObject* globals = nullptr;
    World* world = nullptr;
} last;

World* find_world(PyObject* globals) {
    if (last.globals == globals) return last.world;
    auto it = worlds().find(globals);
    if (it == worlds().end()) return nullptr;
    last = {globals, it->second};
    return it->second;
}

// The builtins a body's global lookup falls back to (ops::global reads the same).
PyObject* current_builtins() {
    PyObject* builtins = PyEval_GetBuiltins();
    return builtins && PyDict_Check(builtins) ? builtins : nullptr;
}

// `into` gets the entries of `dict` (exact str keys only) whose names the library uses, but for
// those in `skip`.
bool named_entries(PyObject* dict, const std::vector<PyObject*>& names, keys::Entries& into,
                   const keys::Entries* skip = nullptr) {
    if (!keys::exact_str_keys(dict)) return false;
    for (PyObject* name : names) {
        if (skip && skip->count(name)) continue;
        PyObject* value = PyDict_GetItemWithError(dict, name);  // exact str keys: runs nothing
        if (value) keys::hold(into, name, value);
        else PyErr_Clear();
    }
    return true;
}

bool full_check(World& w, PyObject* builtins) {
    if (!keys::same_entries(w.globals.get(), w.globals_copy)) return false;
    if (!keys::exact_str_keys(builtins) || !keys::holds_entries(builtins, w.builtins)) return false;
    for (auto& m : w.modules)
        if (!keys::exact_str_keys(m.dict.get()) || !keys::holds_entries(m.dict.get(), m.names)) return false;
    return true;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

World* make_world(PyObject* globals) {
    PyObject* builtins = current_builtins();
    if (!builtins || !PyDict_Check(globals) || !keys::exact_str_keys(globals)) return nullptr;
    auto w = std::make_unique<World>();
    w->globals = Ref::borrow(globals);
    std::vector<PyObject*> names = detail::constant_names();
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(globals, &pos, &key, &value)) keys::hold(w->globals_copy, key, value);
    // Builtins the globals shadow are the globals' entries, compared with the globals.
    if (!named_entries(builtins, names, w->builtins, &w->globals_copy)) return nullptr;
    for (auto& [name, module] : w->globals_copy) {
        if (!PyModule_Check(module)) continue;
        PyObject* dict = PyModule_GetDict(module);
        if (!dict) continue;
        Imported imported{Ref::borrow(module), Ref::borrow(dict), {}};
        if (!named_entries(dict, names, imported.names)) return nullptr;
        if (!imported.names.empty()) w->modules.push_back(std::move(imported));
    }
    for (auto& m : w->modules) w->modules_seen.emplace_back(m.dict.get(), 0);
    World* made = w.get();
    worlds()[globals] = made;
    last = {};
    return w.release();
}

void drop_world(World* world) noexcept {
    if (!world) return;
    auto it = worlds().find(world->globals.get());
    if (it != worlds().end() && it->second == world) worlds().erase(it);
    last = {};
    delete world;  // can run app code: nothing shared points here any more
}

int traverse_world(World* w, visitproc visit, void* arg) {
    if (!w) return 0;
    Py_VISIT(w->globals.get());
    for (auto& entry : w->globals_copy) Py_VISIT(entry.second);
    for (auto& entry : w->builtins) Py_VISIT(entry.second);
    for (auto& m : w->modules) {
        Py_VISIT(m.module.get());
        Py_VISIT(m.dict.get());
        for (auto& entry : m.names) Py_VISIT(entry.second);
    }
    return 0;
}

bool world_intact(PyObject* globals) noexcept {
    World* w = find_world(globals);
    PyObject* builtins = current_builtins();
    if (!w || !builtins) return false;
    std::uint64_t g = keys::version(globals), b = keys::version(builtins);
    bool same = g == w->globals_seen && b == w->builtins_seen;
    for (auto it = w->modules_seen.begin(); same && it != w->modules_seen.end(); ++it)
        same = keys::version(it->first) == it->second;
    if (same) return w->intact;
    // Dict versions are unique across all dicts and states, so equal versions mean the very dicts
    // last checked, unchanged since.
    w->intact = full_check(*w, builtins);
    w->globals_seen = g;
    w->builtins_seen = b;
    for (auto& [dict, seen] : w->modules_seen) seen = keys::version(dict);
    return w->intact;
}

}  // namespace rt
