// The fast-path guard (guard.hpp).
#include "runtime/guard.hpp"

#include <structmember.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "runtime/constants.hpp"
#include "runtime/function.hpp"
#include "runtime/ref.hpp"
#include "runtime/str_keys.hpp"
#include "runtime/world.hpp"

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

using keys::Entries;
using keys::Names;

// Where a built-in wrapper keeps what it calls, read off the types' own member tables (a
// property's `fget`, `fset`, `fdel`; a classmethod's or staticmethod's `__func__`): `__init__`
// rebinds these in place, moving neither the wrapper's identity nor the class's version tag.
Py_ssize_t member_offset(PyTypeObject* type, const char* name) {
    for (PyMemberDef* m = type->tp_members; m && m->name; ++m)
        if (!std::strcmp(m->name, name) && m->type == T_OBJECT) return m->offset;
    return -1;
}

struct WrapperFields {
    Py_ssize_t property[3];
    Py_ssize_t classmethod;
    Py_ssize_t staticmethod;
};

const WrapperFields& wrapper_fields() {
    static const WrapperFields fields{
        {member_offset(&PyProperty_Type, "fget"), member_offset(&PyProperty_Type, "fset"),
         member_offset(&PyProperty_Type, "fdel")},
        member_offset(&PyClassMethod_Type, "__func__"),
        member_offset(&PyStaticMethod_Type, "__func__")};
    return fields;
}

// One dict of an MRO as it was; a static type's is not copied (it cannot change).
struct DictCopy {
    bool heap = false;
    Entries entries;
};

// A class as its module left it: its MRO's dicts, then its metaclass's (what `Line(...)` and
// `isinstance(x, Line)` run lives there), and every name found on the type. Owned by the module's
// state, which alone frees it (in its clear, after the table entry is gone) and visits what it
// holds. Nothing here is a Python container, which a collection could clear while the module is
// garbage: an entry reads what it read at sealing for as long as it exists, and the class it
// holds cannot be freed, so a class made later at its address never meets it.
struct Sealed {
    Ref cls, globals, mro, meta_mro;
    std::vector<DictCopy> dicts;
    Names names;
    // Each field of a wrapper in those dicts with what it held at sealing (held: an address that
    // came back would otherwise pass for it).
    std::vector<std::pair<PyObject**, PyObject*>> wrapped;
    PyTypeObject* metaclass = nullptr;  // first of meta_mro
    bool static_metaclass = false;      // `type` itself: its dict cannot change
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

    Sealed() = default;
    Sealed(const Sealed&) = delete;
    Sealed& operator=(const Sealed&) = delete;
    // Drops what it holds, which can free a class and run app code: only once nothing shared
    // points here any more.
    ~Sealed() {
        for (auto& d : dicts) keys::release(d.entries);
        for (auto& field : wrapped) Py_XDECREF(field.second);
        for (PyObject* name : names) Py_DECREF(name);
        for (int i = 0; i < n_plain; ++i) Py_DECREF(plain_keys[i]);
    }
};

using Records = std::vector<std::unique_ptr<Sealed>>;

// The table: each sealed class to its record, which its module's state owns.
std::unordered_map<PyTypeObject*, Sealed*>& sealed() {
    static auto* classes = new std::unordered_map<PyTypeObject*, Sealed*>();
    return *classes;
}

// The table's entries by type through a small direct-mapped cache: every fast-path call asks
// about the same few classes.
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
    f = {type, found->second};
    return f.sealed;
}

void erase_sealed(Sealed* s) {
    auto* type = (PyTypeObject*)s->cls.get();
    Front& f = front(type);
    if (f.type == type) f = {};
    auto found = sealed().find(type);
    if (found != sealed().end() && found->second == s) sealed().erase(found);
}

std::vector<std::pair<PyObject*, PyObject*>>& pending() {  // (class, globals), both owned
    static auto* made = new std::vector<std::pair<PyObject*, PyObject*>>();
    return *made;
}

unsigned int version_tag(PyTypeObject* t) {
    return (t->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) ? t->tp_version_tag : 0;
}

// Each heap type of `mro` holds exactly its copy, the copies starting at `first`.
bool dicts_intact(PyObject* mro, const Sealed& s, std::size_t first) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        const DictCopy& copy = s.dicts[first + i];
        if (!copy.heap) continue;
        PyObject* live = ((PyTypeObject*)PyTuple_GET_ITEM(mro, i))->tp_dict;
        // copyreg's `__slotnames__`, which the interpreter caches in the class on the first copy
        // or pickle of an instance and only that machinery reads, is not compared.
        if (!live || !keys::same_entries(live, copy.entries, "__slotnames__")) return false;
    }
    return true;
}

bool intact(PyTypeObject* type, const Sealed& s) {
    PyObject* mro = s.mro.get();
    PyObject* meta_mro = s.meta_mro.get();
    if (type->tp_mro != mro || Py_TYPE(type)->tp_mro != meta_mro) return false;
    return dicts_intact(mro, s, 0) && dicts_intact(meta_mro, s, (std::size_t)PyTuple_GET_SIZE(mro));
}

// The wrapped functions of an exact property, classmethod or staticmethod `value`.
void record_wrapper(Sealed& s, PyObject* value) {
    const WrapperFields& f = wrapper_fields();
    // `always`: the getter or function, even when unset; a setter or deleter only when set: the
    // library never assigns or deletes a property that had none, so no fast path stands in for it.
    auto field = [&](Py_ssize_t offset, bool always) {
        if (offset < 0) return;
        auto* slot = (PyObject**)((char*)value + offset);
        if (!*slot && !always) return;
        s.wrapped.emplace_back(slot, nullptr);
        s.wrapped.back().second = Py_XNewRef(*slot);
    };
    if (Py_IS_TYPE(value, &PyProperty_Type))
        for (int i = 0; i < 3; ++i) field(f.property[i], i == 0);
    else if (Py_IS_TYPE(value, &PyClassMethod_Type))
        field(f.classmethod, true);
    else if (Py_IS_TYPE(value, &PyStaticMethod_Type))
        field(f.staticmethod, true);
}

bool wrappers_intact(const Sealed& s) {
    for (auto& [slot, was] : s.wrapped)
        if (*slot != was) return false;
    return true;
}

// Copies of the dicts of `mro`'s heap types appended to `s.dicts`, and their names (of every
// type) to `s.names` when `names`: true, or false when a key is not an exact str (the class is
// not sealed: a lookup among such keys could run app code inside the guard). Allocates no Python
// object, so nothing runs while it reads; may throw bad_alloc.
bool copy_dicts(PyObject* mro, Sealed& s, bool names) {
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i) {
        auto* base = (PyTypeObject*)PyTuple_GET_ITEM(mro, i);  // checked a class by snapshot
        PyObject* dict = base->tp_dict;
        DictCopy& copy = s.dicts.emplace_back();
        copy.heap = dict && (base->tp_flags & Py_TPFLAGS_HEAPTYPE);
        Py_ssize_t pos = 0;
        PyObject *key, *value;
        while (dict && PyDict_Next(dict, &pos, &key, &value)) {
            if (!PyUnicode_CheckExact(key)) return false;
            if (copy.heap) {
                keys::hold(copy.entries, key, value);
                record_wrapper(s, value);
            }
            if (names && s.names.insert(key).second) Py_INCREF(key);
        }
    }
    return true;
}

bool is_class_tuple(PyObject* mro) {
    if (!mro || !PyTuple_CheckExact(mro) || PyTuple_GET_SIZE(mro) == 0) return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(mro); ++i)
        if (!PyType_Check(PyTuple_GET_ITEM(mro, i))) return false;
    return true;
}

// The record of `cls` as it stands, or null when it cannot be sealed (not a ready class, an MRO
// of non-classes, a key that is not an exact str). May throw bad_alloc.
std::unique_ptr<Sealed> snapshot(PyObject* cls, PyObject* globals) {
    if (!PyType_Check(cls)) return nullptr;
    PyObject* mro = ((PyTypeObject*)cls)->tp_mro;
    PyObject* meta_mro = Py_TYPE(cls)->tp_mro;
    if (!is_class_tuple(mro) || !is_class_tuple(meta_mro) || PyTuple_GET_ITEM(meta_mro, 0) != (PyObject*)Py_TYPE(cls))
        return nullptr;
    auto s = std::make_unique<Sealed>();
    s->cls = Ref::borrow(cls);
    s->globals = Ref::borrow(globals);
    s->mro = Ref::borrow(mro);
    s->meta_mro = Ref::borrow(meta_mro);
    s->metaclass = Py_TYPE(cls);
    s->static_metaclass = !(s->metaclass->tp_flags & Py_TPFLAGS_HEAPTYPE);
    s->dicts.reserve((std::size_t)(PyTuple_GET_SIZE(mro) + PyTuple_GET_SIZE(meta_mro)));
    if (!copy_dicts(mro, *s, true) || !copy_dicts(meta_mro, *s, false)) return nullptr;
    return s;
}

// What RT_MODULE's modules keep: the records of the classes they sealed, in storage no
// collection can clear but the module's own.
struct ModuleState {
    Records* records;  // null before sealing and after the clear
    World* world;      // likewise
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
    return world_intact(globals) && matches(fn, globals, Expected{body});
}

bool is_own_function(PyObject* fn, PyObject* globals, const char* qualname) noexcept {
    return world_intact(globals) && matches(fn, globals, expected(qualname));
}

bool own_global(const Asked& world, PyObject* name, const Body& body) noexcept {
    return world && global_is(world.globals(), name, Expected{body});
}

bool own_global(PyObject* globals, PyObject* name, const Body& body) noexcept {
    return own_global(Asked(globals), name, body);
}

bool own_global(const Asked& world, PyObject* name) noexcept {
    return world && PyUnicode_CheckExact(name) && global_is(world.globals(), name, expected(name));
}

bool own_global(PyObject* globals, PyObject* name) noexcept { return own_global(Asked(globals), name); }

bool own_globals(const Asked& world, std::initializer_list<PyObject*> names) noexcept {
    for (PyObject* name : names)
        if (!own_global(world, name)) return false;
    return true;
}

bool own_globals(PyObject* globals, std::initializer_list<PyObject*> names) noexcept {
    return own_globals(Asked(globals), names);
}

bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept {
    return world_intact(globals) && member_is(cls, name, globals, Expected{body});
}

bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const char* qualname) noexcept {
    return world_intact(globals) && member_is(cls, name, globals, expected(qualname));
}

bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept {
    return world_intact(globals) && special_is(cls, name, globals, Expected{body});
}

bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const char* qualname) noexcept {
    return world_intact(globals) && special_is(cls, name, globals, expected(qualname));
}

bool own_members(PyObject* cls, PyObject* globals, const char* owner, std::initializer_list<PyObject*> names) noexcept {
    if (!world_intact(globals)) return false;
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
    // Sealing allocates no Python object, so no collection (and no app code) runs in this loop.
    int rc = 0;
    try {
        for (auto& [cls, g] : mine) {
            auto* type = (PyTypeObject*)cls;  // remember_class took classes only
            if (sealed().count(type)) continue;
            std::unique_ptr<Sealed> record = snapshot(cls, globals);
            if (!record) continue;
            if (!state->records) state->records = new Records();
            state->records->push_back(std::move(record));
            sealed().emplace(type, state->records->back().get());
        }
        // Last: the globals as the body left them.
        if (!state->world) state->world = make_world(globals);
    } catch (...) {
        PyErr_NoMemory();  // what was sealed stays sealed; the rest is never own
        rc = -1;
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
    if (!state) return 0;
    if (int rc = traverse_world(state->world, visit, arg)) return rc;
    if (!state->records) return 0;
    // Keys and names are exact str, which the collector does not track.
    for (auto& s : *state->records) {
        Py_VISIT(s->cls.get());
        Py_VISIT(s->globals.get());
        Py_VISIT(s->mro.get());
        Py_VISIT(s->meta_mro.get());
        for (auto& d : s->dicts)
            for (auto& entry : d.entries) Py_VISIT(entry.second);
        for (auto& field : s->wrapped) Py_VISIT(field.second);
    }
    return 0;
}

int clear_sealed(PyObject* module) {
    ModuleState* state = state_of(module);
    if (!state) return 0;
    World* world = std::exchange(state->world, nullptr);
    std::unique_ptr<Records> records(std::exchange(state->records, nullptr));
    if (records)
        for (auto& s : *records) erase_sealed(s.get());
    // Each can free classes and run app code: nothing shared points into either any more.
    drop_world(world);
    records.reset();
    return 0;
}

void free_sealed(void* module) { clear_sealed((PyObject*)module); }

static_assert(sizeof(ModuleState) == kModuleStateSize);

namespace {
namespace ZARNIK_UNIT {

// The class's dicts and MROs as sealed, cached by version tags.
bool class_intact(PyTypeObject* type, Sealed& s) {
    // A swapped metaclass changes neither the class's dict nor its tag.
    if (Py_TYPE(type) != s.metaclass) return false;
    unsigned int tag = version_tag(type);
    unsigned int meta_tag = s.static_metaclass ? 1 : version_tag(s.metaclass);
    if (tag != 0 && meta_tag != 0) {
        if (tag == s.verified && meta_tag == s.meta_verified) return true;
        if (tag == s.changed && meta_tag == s.meta_changed) return false;
    }
    // Any cacheable lookup gives a type a tag, which the next change resets; without one (tags
    // exhausted) every call checks in full. Only an intact class is looked up: its dicts then hold
    // exact str keys alone, so the lookup runs no app code (which could free the entry).
    if (!intact(type, s)) {
        s.changed = tag;
        s.meta_changed = meta_tag;
        return false;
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
    return true;
}

// own_class's verdict with the class's entry, which own_instance reads the dict against. The
// entry is valid only until the next allocation of a Python object: a collection there can free
// the module copy whose state owns it. Own takes the class as sealed, each wrapper in it still
// calling what it called, and every name the module reads as it was.
Sealed* own_sealed(PyObject* cls, PyObject* globals, bool ask_world = true) {
    if (!cls || !PyType_Check(cls)) return nullptr;
    auto* type = (PyTypeObject*)cls;
    Sealed* found = find_sealed(type);
    if (!found || found->globals.get() != globals) return nullptr;
    if (!class_intact(type, *found) || !wrappers_intact(*found) || (ask_world && !world_intact(globals)))
        return nullptr;
    return found;
}

bool shadows_nothing_in(PyObject* dict, Sealed& s) {
    if (!PyDict_Check(dict)) return false;
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &pos, &key, &value)) {
        if (std::find(s.plain_keys, s.plain_keys + s.n_plain, key) != s.plain_keys + s.n_plain) continue;
        // An app str subclass as a key could run code in any later lookup of the dict.
        if (!PyUnicode_CheckExact(key)) return false;
        if (s.names.count(key)) return false;
        if (s.n_plain < Sealed::kPlainKeys) s.plain_keys[s.n_plain++] = Py_NewRef(key);
    }
    return true;
}

}  // namespace ZARNIK_UNIT
}  // namespace

bool own_class(PyObject* cls, PyObject* globals) noexcept { return own_sealed(cls, globals) != nullptr; }

bool own_class(const Asked& world, PyObject* cls) noexcept {
    return world && own_sealed(cls, world.globals(), false) != nullptr;
}

bool own_classes(const Asked& world, std::initializer_list<PyObject*> classes) noexcept {
    if (!world) return false;
    for (PyObject* cls : classes)
        if (!own_sealed(cls, world.globals(), false)) return false;
    return true;
}

bool own_classes(PyObject* globals, std::initializer_list<PyObject*> classes) noexcept {
    return own_classes(Asked(globals), classes);
}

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
