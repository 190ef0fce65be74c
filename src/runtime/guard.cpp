// The fast-path guard (guard.hpp).
#include "runtime/guard.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/constants.hpp"
#include "runtime/function.hpp"

namespace rt {

namespace {
namespace ZARNIK_UNIT {

// What a function must run to be own: its body (or generator body).
struct Expected {
    Body body;
    GenBody gen = nullptr;
};

bool matches(PyObject* fn, PyObject* globals, const Expected& e) noexcept {
    if (!fn || !is_native_function(fn) || !(e.body || e.gen)) return false;
    auto* f = (NativeFunction*)fn;
    return f->globals == globals && f->body == e.body && f->gen == e.gen;
}

// Bodies by qualified name. Plain C++ data: the bodies live as long as the library.
std::unordered_map<std::string, Expected>& made() {
    static auto* bodies = new std::unordered_map<std::string, Expected>();
    return *bodies;
}

Expected expected(const char* qualname) noexcept {
    if (!qualname) return {};
    try {
        auto it = made().find(qualname);
        return it == made().end() ? Expected{} : it->second;
    } catch (...) {
        return {};  // out of memory making the key: expect nothing, the generic path runs
    }
}

// The same by name object, for the checks every fast-path call makes: no string built or hashed.
// The names are held, so an address is never another name's; the cache goes whenever a body is
// recorded, since that can change what a name expects.
std::unordered_map<PyObject*, Expected>& by_name() {
    static auto* cache = new std::unordered_map<PyObject*, Expected>();
    return *cache;
}

void forget_names() noexcept {
    auto& cache = by_name();
    for (auto& entry : cache) Py_DECREF(entry.first);  // exact str: freeing one runs nothing
    cache.clear();
}

Expected expected(PyObject* name) noexcept {
    auto& cache = by_name();
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    const char* text = PyUnicode_AsUTF8(name);
    if (!text) {
        PyErr_Clear();
        return {};
    }
    Expected e = expected(text);
    try {
        cache.emplace(Py_NewRef(name), e);
    } catch (...) {
        Py_DECREF(name);  // out of memory: asked again next time
    }
    return e;
}

// The function inside a member of the exact built-in wrapper types; the member itself otherwise.
// Reading a member of these exact types runs no app code.
bool unwrapped_is_own(PyObject* m, PyObject* globals, const Expected& e) {
    PyObject* field = nullptr;
    if (Py_IS_TYPE(m, &PyProperty_Type))
        field = RT_NAME("fget");
    else if (Py_IS_TYPE(m, &PyStaticMethod_Type) || Py_IS_TYPE(m, &PyClassMethod_Type))
        field = RT_NAME("__func__");
    else
        return matches(m, globals, e);
    PyObject* fn = PyObject_GetAttr(m, field);
    if (!fn) {
        PyErr_Clear();
        return false;
    }
    bool own = matches(fn, globals, e);
    Py_DECREF(fn);
    return own;
}

bool global_is(PyObject* globals, PyObject* name, const Expected& e) noexcept {
    PyObject* fn = PyDict_GetItemWithError(globals, name);  // borrowed: checked before anything runs
    if (!fn) {
        PyErr_Clear();
        return false;
    }
    return matches(fn, globals, e);
}

bool member_is(PyObject* cls, PyObject* name, PyObject* globals, const Expected& e) noexcept {
    if (!cls || !PyType_Check(cls)) return false;
    auto* type = (PyTypeObject*)cls;
    if (type->tp_getattro != PyObject_GenericGetAttr) return false;  // __getattribute__ or __getattr__
    PyObject* m = _PyType_Lookup(type, name);                         // borrowed; the MRO
    if (!m) return false;
    Py_INCREF(m);
    bool own = unwrapped_is_own(m, globals, e);
    Py_DECREF(m);
    return own;
}

bool special_is(PyObject* cls, PyObject* name, PyObject* globals, const Expected& e) noexcept {
    if (!cls || !PyType_Check(cls)) return false;
    PyObject* m = _PyType_Lookup((PyTypeObject*)cls, name);
    return m && matches(m, globals, e);
}

// A class as its module left it: the record (class, globals, MRO, names, the metaclass's MRO,
// dict copies...) is a tuple the module's state owns, so a module and its classes are still
// collected together; the table entry goes when the module drops its records. The dict copies
// are those of the class's MRO, then those of its metaclass's: what `Line(...)` and
// `isinstance(x, Line)` run lives there.
enum { kClass, kGlobals, kMro, kNames, kMetaMro, kDicts };

struct Sealed {
    PyObject* record;           // borrowed from the module's state
    PyObject* globals;          // the record's, for the per-call check
    PyTypeObject* metaclass;    // the record's (first of its metaclass MRO)
    bool static_metaclass;      // `type` itself: its dict cannot change
    unsigned int verified = 0;  // version tags (class, metaclass) at which it was last found intact
    unsigned int meta_verified = 0;
    unsigned int changed = 0;   // ... and last found changed
    unsigned int meta_changed = 0;
    // Instance-dict keys already found to name no member (held: an address stays that key's).
    // Instances share their key objects, so a few cover them; the names never change, so a key
    // once found plain stays plain.
    static constexpr int kPlainKeys = 12;
    PyObject* plain_keys[kPlainKeys] = {};
    int n_plain = 0;
};

std::unordered_map<PyTypeObject*, Sealed>& sealed() {
    static auto* classes = new std::unordered_map<PyTypeObject*, Sealed>();
    return *classes;
}

// The table's entries by type through a small direct-mapped cache: every fast-path call asks
// about the same few classes. Entries are nodes, so a pointer stays valid until that class goes.
struct Front {
    PyTypeObject* type = nullptr;
    Sealed* sealed = nullptr;
};

Front& front(PyTypeObject* type) {
    static Front cache[64];
    auto bits = reinterpret_cast<std::uintptr_t>(type);
    return cache[((bits >> 4) ^ (bits >> 10)) & 63];
}

Sealed* find_sealed(PyTypeObject* type) {
    Front& f = front(type);
    if (f.type == type) return f.sealed;
    auto found = sealed().find(type);
    if (found == sealed().end()) return nullptr;
    f = {type, &found->second};
    return f.sealed;
}

void erase_sealed(PyTypeObject* type) {
    Front& f = front(type);
    if (f.type == type) f = {};
    auto found = sealed().find(type);
    if (found == sealed().end()) return;
    Sealed& s = found->second;
    for (int i = 0; i < s.n_plain; ++i) Py_DECREF(s.plain_keys[i]);  // exact str: runs nothing
    sealed().erase(found);
}

std::vector<std::pair<PyObject*, PyObject*>>& pending() {  // (class, globals), both owned
    static auto* made = new std::vector<std::pair<PyObject*, PyObject*>>();
    return *made;
}

unsigned int version_tag(PyTypeObject* t) {
    return (t->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) ? t->tp_version_tag : 0;
}

// Copied by the interpreter's copyreg into the class on the first copy or pickle of an instance;
// only that machinery reads it.
bool is_slotnames(PyObject* key) {
    return PyUnicode_CompareWithASCIIString(key, "__slotnames__") == 0;
}

// The live dict holds exactly the snapshot's entries, value for value by identity. Every key of
// both is an exact str, so no lookup here runs app code.
bool same_entries(PyObject* live, PyObject* snapshot) {
    Py_ssize_t pos = 0, matched = 0;
    PyObject *key, *value;
    while (PyDict_Next(live, &pos, &key, &value)) {
        if (!PyUnicode_CheckExact(key)) return false;
        PyObject* was = PyDict_GetItemWithError(snapshot, key);
        if (!was) {
            if (PyErr_Occurred()) {
                PyErr_Clear();
                return false;
            }
            if (is_slotnames(key)) continue;
            return false;
        }
        if (was != value) return false;
        ++matched;
    }
    return matched == PyDict_GET_SIZE(snapshot);
}

// Each heap type of `mro` holds exactly its copy, the copies starting at `first` in the record.
bool dicts_intact(PyObject* mro, PyObject* record, Py_ssize_t first) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        PyObject* snapshot = PyTuple_GET_ITEM(record, first + i);
        if (snapshot == Py_None) continue;  // a static type: its dict cannot change
        PyObject* live = ((PyTypeObject*)PyTuple_GET_ITEM(mro, i))->tp_dict;
        if (!live || !same_entries(live, snapshot)) return false;
    }
    return true;
}

bool intact(PyTypeObject* type, PyObject* record) {
    PyObject* mro = PyTuple_GET_ITEM(record, kMro);
    PyObject* meta_mro = PyTuple_GET_ITEM(record, kMetaMro);
    if (type->tp_mro != mro || Py_TYPE(type)->tp_mro != meta_mro) return false;
    return dicts_intact(mro, record, kDicts) && dicts_intact(meta_mro, record, kDicts + PyTuple_GET_SIZE(mro));
}

// Copies of the dicts of `mro`'s heap types into `record` from `first` on, and their names into
// `names` when given: 0, 1 when a key is not an exact str (the class is not sealed: a lookup
// among such keys could run app code inside the guard), or -1 with the error set.
int copy_dicts(PyObject* mro, PyObject* record, Py_ssize_t first, PyObject* names) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        PyObject* item = PyTuple_GET_ITEM(mro, i);
        if (!PyType_Check(item)) {
            PyErr_SetString(PyExc_SystemError, "a class's MRO holds a non-class");
            return -1;
        }
        auto* base = (PyTypeObject*)item;
        PyObject* dict = base->tp_dict;
        PyObject* copy = dict && (base->tp_flags & Py_TPFLAGS_HEAPTYPE) ? PyDict_Copy(dict) : Py_NewRef(Py_None);
        if (!copy) return -1;
        PyTuple_SET_ITEM(record, first + i, copy);
        // The names from the copy, which nothing else can change while the set grows.
        PyObject* source = copy != Py_None ? copy : dict;
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (source && PyDict_Next(source, &pos, &key, &value)) {
            if (!PyUnicode_CheckExact(key)) return 1;
            if (names && PySet_Add(names, key) < 0) return -1;
        }
    }
    return 0;
}

// The record of `cls` as it stands: a new reference, null with the error set, or None when the
// class cannot be sealed (not ready). Everything it reads is held by the record before the next
// allocation, which can run a collection and with it app code.
PyObject* snapshot(PyObject* cls, PyObject* globals) {
    if (!PyType_Check(cls)) return Py_NewRef(Py_None);
    PyObject* mro = ((PyTypeObject*)cls)->tp_mro;
    PyObject* meta_mro = Py_TYPE(cls)->tp_mro;
    if (!mro || !PyTuple_CheckExact(mro) || !meta_mro || !PyTuple_CheckExact(meta_mro) ||
        PyTuple_GET_SIZE(meta_mro) == 0 || PyTuple_GET_ITEM(meta_mro, 0) != (PyObject*)Py_TYPE(cls))
        return Py_NewRef(Py_None);
    Py_ssize_t n = PyTuple_GET_SIZE(mro), m = PyTuple_GET_SIZE(meta_mro);
    // Held first: the allocations below can run app code that rebinds either MRO.
    Py_INCREF(mro);
    Py_INCREF(meta_mro);
    PyObject* record = PyTuple_New(kDicts + n + m);
    if (!record) {
        Py_DECREF(mro);
        Py_DECREF(meta_mro);
        return nullptr;
    }
    PyTuple_SET_ITEM(record, kClass, Py_NewRef(cls));
    PyTuple_SET_ITEM(record, kGlobals, Py_NewRef(globals));
    PyTuple_SET_ITEM(record, kMro, mro);
    PyTuple_SET_ITEM(record, kMetaMro, meta_mro);
    PyObject* names = PySet_New(nullptr);
    int rc = names ? copy_dicts(mro, record, kDicts, names) : -1;
    if (rc == 0) rc = copy_dicts(meta_mro, record, kDicts + n, nullptr);
    if (rc != 0) {
        Py_XDECREF(names);
        Py_DECREF(record);
        return rc < 0 ? nullptr : Py_NewRef(Py_None);
    }
    PyObject* frozen = PyFrozenSet_New(names);
    Py_DECREF(names);
    if (!frozen) {
        Py_DECREF(record);
        return nullptr;
    }
    PyTuple_SET_ITEM(record, kNames, frozen);
    return record;
}

Sealed sealed_from(PyObject* record) {
    auto* metaclass = (PyTypeObject*)PyTuple_GET_ITEM(PyTuple_GET_ITEM(record, kMetaMro), 0);
    return Sealed{record, PyTuple_GET_ITEM(record, kGlobals), metaclass,
                  !(metaclass->tp_flags & Py_TPFLAGS_HEAPTYPE)};
}

// What RT_MODULE's modules keep: the records of the classes they sealed.
struct ModuleState {
    PyObject* records;  // list, or null before sealing
};

ModuleState* state_of(PyObject* module) { return (ModuleState*)PyModule_GetState(module); }

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

void remember_body(PyObject* qualname, const Body& body, GenBody gen) noexcept {
    forget_names();
    const char* text = PyUnicode_AsUTF8(qualname);
    if (!text) {
        PyErr_Clear();
        return;
    }
    try {
        auto [it, fresh] = made().try_emplace(text, Expected{body, gen});
        if (!fresh && !(it->second.body == body && it->second.gen == gen)) it->second = Expected{};
    } catch (...) {
        // Out of memory: the function is simply never expected, and its fast paths stay off.
    }
}

bool is_own_function(PyObject* fn, PyObject* globals, const Body& body) noexcept {
    return matches(fn, globals, Expected{body});
}

bool is_own_function(PyObject* fn, PyObject* globals, const char* qualname) noexcept {
    return matches(fn, globals, expected(qualname));
}

bool own_global(PyObject* globals, PyObject* name, const Body& body) noexcept {
    return global_is(globals, name, Expected{body});
}

bool own_global(PyObject* globals, PyObject* name) noexcept {
    if (!PyUnicode_CheckExact(name)) return false;
    return global_is(globals, name, expected(name));
}

bool own_globals(PyObject* globals, std::initializer_list<PyObject*> names) noexcept {
    for (PyObject* name : names)
        if (!own_global(globals, name)) return false;
    return true;
}

bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept {
    return member_is(cls, name, globals, Expected{body});
}

bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const char* qualname) noexcept {
    return member_is(cls, name, globals, expected(qualname));
}

bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept {
    return special_is(cls, name, globals, Expected{body});
}

bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const char* qualname) noexcept {
    return special_is(cls, name, globals, expected(qualname));
}

bool own_members(PyObject* cls, PyObject* globals, const char* owner, std::initializer_list<PyObject*> names) noexcept {
    try {
        std::string qualname;
        for (PyObject* name : names) {
            const char* text = PyUnicode_AsUTF8(name);
            if (!text) {
                PyErr_Clear();
                return false;
            }
            qualname.assign(owner).append(".").append(text);
            if (!member_is(cls, name, globals, expected(qualname.c_str()))) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool plain_attribute(PyObject* cls, PyObject* name) noexcept {
    if (!cls || !PyType_Check(cls)) return false;
    auto* type = (PyTypeObject*)cls;
    return type->tp_getattro == PyObject_GenericGetAttr && !_PyType_Lookup(type, name);
}

void remember_class(PyObject* cls, PyObject* globals) noexcept {
    if (!PyType_Check(cls)) return;  // whatever a metaclass returned: bound, never sealed
    try {
        pending().emplace_back(Py_NewRef(cls), Py_NewRef(globals));
    } catch (...) {
        Py_DECREF(cls);  // out of memory: the class is never own, and its fast paths stay off
        Py_DECREF(globals);
    }
}

namespace {
namespace ZARNIK_UNIT {

using Pending = std::vector<std::pair<PyObject*, PyObject*>>;

// The pending entries made with `globals`, taken out of the shared list before anything is done
// with them: sealing allocates, a collection can run app code, and that code can load another
// copy of a module, which appends to the list and takes its own entries out.
Pending take_pending(PyObject* globals) {
    auto& made = pending();
    Pending mine;
    mine.reserve(made.size());
    auto rest = std::stable_partition(made.begin(), made.end(), [&](const auto& e) { return e.second != globals; });
    mine.assign(rest, made.end());
    made.erase(rest, made.end());
    return mine;
}

void release(Pending& entries) {
    for (auto& [cls, globals] : entries) {
        Py_DECREF(cls);  // can free the class and run app code: the entries are no longer shared
        Py_DECREF(globals);
    }
    entries.clear();
}

}  // namespace ZARNIK_UNIT
}  // namespace

int seal_classes(PyObject* module) noexcept {
    PyObject* globals = PyModule_GetDict(module);
    ModuleState* state = state_of(module);
    if (!state) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "the module keeps no state for its classes");
        return -1;
    }
    Pending mine;
    try {
        mine = take_pending(globals);
    } catch (...) {
        forget_pending(globals);  // out of memory: none of them is sealed, and their fast paths stay off
        PyErr_NoMemory();
        return -1;
    }
    int rc = 0;
    if (!state->records && !(state->records = PyList_New(0))) rc = -1;
    for (auto& [cls, g] : mine) {
        if (rc < 0) break;
        auto* type = (PyTypeObject*)cls;  // remember_class took classes only
        if (sealed().count(type)) continue;
        PyObject* record = snapshot(cls, globals);
        if (!record) {
            rc = -1;
            break;
        }
        if (record != Py_None) {
            // Appended before the table entry: the entry borrows it from the list. The list may
            // have been cleared by a collection in between, so its presence is checked.
            if (!state->records) {
                PyErr_SetString(PyExc_SystemError, "the module's records were cleared while it started");
                rc = -1;
            } else if (PyList_Append(state->records, record) < 0) {
                rc = -1;
            } else {
                try {
                    sealed().emplace(type, sealed_from(record));
                } catch (...) {
                    PyErr_NoMemory();
                    rc = -1;
                }
            }
        }
        Py_DECREF(record);  // the list holds it
    }
    release(mine);
    return rc;
}

void forget_pending(PyObject* globals) noexcept {
    try {
        Pending mine = take_pending(globals);
        release(mine);
    } catch (...) {
        // Out of memory: the entries stay pending, their classes alive, never sealed.
    }
}

int traverse_sealed(PyObject* module, visitproc visit, void* arg) {
    ModuleState* state = state_of(module);
    if (state) Py_VISIT(state->records);
    return 0;
}

int clear_sealed(PyObject* module) {
    ModuleState* state = state_of(module);
    if (!state || !state->records) return 0;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(state->records); ++i) {
        PyObject* record = PyList_GET_ITEM(state->records, i);
        erase_sealed((PyTypeObject*)PyTuple_GET_ITEM(record, kClass));
    }
    Py_CLEAR(state->records);
    return 0;
}

void free_sealed(void* module) { clear_sealed((PyObject*)module); }

static_assert(sizeof(ModuleState) == kModuleStateSize);

namespace {
namespace ZARNIK_UNIT {

// own_class's verdict with the class's entry, which own_instance reads the dict against. The
// entry is valid only until the next allocation of a Python object: a collection there can free
// the module copy whose state owns it.
Sealed* own_sealed(PyObject* cls, PyObject* globals) {
    if (!cls || !PyType_Check(cls)) return nullptr;
    auto* type = (PyTypeObject*)cls;
    Sealed* found = find_sealed(type);
    if (!found || found->globals != globals) return nullptr;
    Sealed& s = *found;
    // A swapped metaclass changes neither the class's dict nor its tag.
    if (Py_TYPE(type) != s.metaclass) return nullptr;
    unsigned int tag = version_tag(type);
    unsigned int meta_tag = s.static_metaclass ? 1 : version_tag(s.metaclass);
    if (tag != 0 && meta_tag != 0) {
        if (tag == s.verified && meta_tag == s.meta_verified) return found;
        if (tag == s.changed && meta_tag == s.meta_changed) return nullptr;
    }
    bool ok = intact(type, s.record);
    // Any cacheable lookup gives a type a tag, which the next change resets; without one (tags
    // exhausted) every call checks in full. Only an intact class is looked up: its dicts then hold
    // exact str keys alone, so the lookup runs no app code (which could free the entry).
    if (!ok) {
        s.changed = tag;
        s.meta_changed = meta_tag;
        return nullptr;
    }
    if (tag == 0) {
        (void)_PyType_Lookup(type, RT_NAME("__init__"));
        tag = version_tag(type);
    }
    if (meta_tag == 0) {
        (void)_PyType_Lookup(s.metaclass, RT_NAME("__call__"));
        meta_tag = version_tag(s.metaclass);
    }
    s.verified = tag;
    s.meta_verified = meta_tag;
    return found;
}

bool shadows_nothing_in(PyObject* dict, Sealed& s) {
    if (!PyDict_Check(dict)) return false;
    PyObject* names = PyTuple_GET_ITEM(s.record, kNames);
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &pos, &key, &value)) {
        if (std::find(s.plain_keys, s.plain_keys + s.n_plain, key) != s.plain_keys + s.n_plain) continue;
        // An app str subclass as a key could run code in any later lookup of the dict.
        if (!PyUnicode_CheckExact(key)) return false;
        int member = PySet_Contains(names, key);  // exact str against exact str: no app code
        if (member != 0) {
            if (member < 0) PyErr_Clear();
            return false;
        }
        if (s.n_plain < Sealed::kPlainKeys) s.plain_keys[s.n_plain++] = Py_NewRef(key);
    }
    return true;
}

}  // namespace ZARNIK_UNIT
}  // namespace

bool own_class(PyObject* cls, PyObject* globals) noexcept { return own_sealed(cls, globals) != nullptr; }

bool shadows_nothing(PyObject* dict, PyObject* cls) noexcept {
    if (!dict) return true;
    Sealed* s = PyType_Check(cls) ? find_sealed((PyTypeObject*)cls) : nullptr;
    return s && shadows_nothing_in(dict, *s);
}

bool own_instance(PyObject* obj, PyObject* globals) noexcept {
    if (!obj) return false;
    PyObject* cls = (PyObject*)Py_TYPE(obj);
    if (!own_sealed(cls, globals)) return false;
    if (Py_TYPE(obj)->tp_dictoffset == 0) return true;
    Py_INCREF(cls);  // app code run below may give the object another class
    PyObject* dict = PyObject_GenericGetDict(obj, nullptr);
    if (!dict) PyErr_Clear();
    // Asked again: making the dict can run a collection, which can free the entry or run app code
    // that changes the class or the object.
    Sealed* s = dict && Py_TYPE(obj) == (PyTypeObject*)cls ? own_sealed(cls, globals) : nullptr;
    bool plain = s && shadows_nothing_in(dict, *s);
    Py_XDECREF(dict);
    Py_DECREF(cls);
    return plain;
}

}  // namespace rt
