// The names a module reads at call time (world.hpp).
#include "runtime/world.hpp"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/constants.hpp"
#include "runtime/guard.hpp"
#include "runtime/ref.hpp"
#include "runtime/str_keys.hpp"

namespace rt {

namespace {
namespace ZARNIK_UNIT {

// One dict the bodies read from, with the entries they read in it as they were: each name held
// with its value, or with null where the name must stay unbound (a global that would shadow a
// builtin the bodies read). Other keys may come and go. Its answer stands while the dict's
// version does (every write moves it; versions are unique across all dicts).
struct Watched {
    std::vector<std::pair<PyObject*, PyObject*>> entries;
    std::uint64_t seen = 0;
    bool intact = false;

    Watched() = default;
    Watched(Watched&& other) noexcept : entries(std::move(other.entries)), seen(other.seen), intact(other.intact) {}
    Watched(const Watched&) = delete;
    ~Watched() {
        for (auto& [name, value] : entries) {
            Py_DECREF(name);
            Py_XDECREF(value);
        }
    }

    // May throw bad_alloc.
    void watch(PyObject* name, PyObject* value) {
        entries.emplace_back(name, value);
        Py_INCREF(name);
        Py_XINCREF(value);
    }

    // Every key of `dict` an exact str (so the lookups here, and the fast paths' own, run no app
    // code), and each watched name bound as it was.
    bool holds(PyObject* dict) const noexcept {
        if (!keys::exact_str_keys(dict)) return false;
        for (auto& [name, value] : entries) {
            PyObject* now = PyDict_GetItemWithError(dict, name);  // exact str keys: runs nothing
            if (now != value) {
                PyErr_Clear();
                return false;
            }
        }
        return true;
    }

    // Re-checked only when `dict` moved since the last answer.
    bool fresh(PyObject* dict) noexcept {
        std::uint64_t now = keys::version(dict);
        if (now != seen) {
            intact = holds(dict);
            seen = now;
        }
        return intact;
    }
};

// A module bound in the globals under a name the bodies read, with the attributes of it the
// library names. Its type is compared too: a ModuleType subclass swapped in through `__class__`
// answers attribute lookups its own way while the dict stays as it was.
struct Imported {
    Ref module;
    Ref dict;  // the module's __dict__ (a module keeps its dict for life)
    Ref type;
    Watched names;
};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

struct World {
    Ref globals;
    Watched bound;     // in the globals: the library's names bound there, and the builtins it reads unbound
    Watched builtins;  // those builtins, in whichever builtins dict is current
    std::vector<Imported> modules;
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

// The value under `name` in a dict of exact str keys, borrowed, or null.
PyObject* entry(PyObject* dict, PyObject* name) {
    PyObject* value = PyDict_GetItemWithError(dict, name);  // exact str keys: runs nothing
    if (!value) PyErr_Clear();
    return value;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

World* make_world(PyObject* globals) {
    PyObject* builtins = current_builtins();
    if (!builtins || !PyDict_Check(globals) || !keys::exact_str_keys(globals) || !keys::exact_str_keys(builtins))
        return nullptr;
    auto w = std::make_unique<World>();
    w->globals = Ref::borrow(globals);
    // What the bodies can read by name is the library's interned names; a name in neither dict
    // is no global of theirs, and one only start-up reads is looked up by text, never watched.
    const std::vector<PyObject*> names = detail::constant_names();
    for (PyObject* name : names) {
        if (PyObject* value = entry(globals, name)) {
            w->bound.watch(name, value);
            if (!PyModule_Check(value)) continue;
            PyObject* dict = PyModule_GetDict(value);
            bool seen = false;
            for (auto& m : w->modules) seen = seen || m.module.get() == value;
            if (!dict || seen) continue;
            if (!keys::exact_str_keys(dict)) return nullptr;
            w->modules.push_back({Ref::borrow(value), Ref::borrow(dict), Ref::borrow((PyObject*)Py_TYPE(value)), {}});
        } else if (PyObject* builtin = entry(builtins, name)) {
            w->bound.watch(name, nullptr);
            w->builtins.watch(name, builtin);
        }
    }
    for (auto& m : w->modules)
        for (PyObject* name : names)
            if (PyObject* value = entry(m.dict.get(), name)) m.names.watch(name, value);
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
    // Names are exact str, which the collector does not track.
    Py_VISIT(w->globals.get());
    for (auto& entry : w->bound.entries) Py_VISIT(entry.second);
    for (auto& entry : w->builtins.entries) Py_VISIT(entry.second);
    for (auto& m : w->modules) {
        Py_VISIT(m.module.get());
        Py_VISIT(m.dict.get());
        Py_VISIT(m.type.get());
        for (auto& entry : m.names.entries) Py_VISIT(entry.second);
    }
    return 0;
}

bool world_intact(PyObject* globals) noexcept {
    World* w = find_world(globals);
    PyObject* builtins = current_builtins();
    if (!w || !builtins || !w->bound.fresh(globals) || !w->builtins.fresh(builtins)) return false;
    for (auto& m : w->modules)
        if (Py_TYPE(m.module.get()) != (PyTypeObject*)m.type.get() || !m.names.fresh(m.dict.get())) return false;
    return true;
}

}  // namespace rt
