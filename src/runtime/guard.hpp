// The fast-path guard: one rule for "is this member still the library's own function?".
//
// A fast path stands in for Python-visible calls (a module function, a method, a property, a
// function of math or numpy) by reading numbers directly; it is exact only while every member it
// stands in for is still the library's own and every name the module reads is as it was (the
// world, which every gate here asks, so no fast path can leave it out). Own means: a native function of the runtime (the exact type), made by this
// module (its globals are the module's), whose body is the one the fast path reproduces. An app
// function, a wrapper, another module's function or another of ours bound under the name all
// fail it, and the generic path runs. The guard never leaves an error set and calls nothing of the
// app's; only the `__eq__` of a str-subclass key of the same text in a dict it reads can run app
// code, so a fast path holds what it read before asking it.
#pragma once

#include <Python.h>

#include <initializer_list>

#include "runtime/call.hpp"
#include "runtime/generator.hpp"

namespace rt {

// Every name the module reads at call time besides its classes' members is as it was when it
// started (world.hpp): the library's names in its globals, the builtins they leave to the
// builtins, and the imported modules' attributes the library names, each module still of its
// type. A few version compares per call; a dict whose version moved is compared again alone, by
// its watched names. Every gate below includes it; a shortcut that needs no other gate (plain
// floats read where `math.isclose` would be called) asks it through `Asked`.
bool world_intact(PyObject* globals) noexcept;

// The world of a module asked once: a gate handed it answers "own" only when the world was found
// intact, so a site checking several names asks once and none can leave it out. It answers for
// the moment it was asked: anything that can run app code since (an allocation, a lookup meeting
// a key that is not an exact str) may have changed the world, and then it is asked again. Made
// without globals it is simply not intact.
class Asked {
public:
    Asked() noexcept = default;
    explicit Asked(PyObject* globals) noexcept : globals_(globals), intact_(world_intact(globals)) {}
    explicit operator bool() const noexcept { return intact_; }
    PyObject* globals() const noexcept { return globals_; }

private:
    PyObject* globals_ = nullptr;
    bool intact_ = false;
};

// Every gate below answers "own" only with the world intact: each form taking `globals` asks it,
// each taking an `Asked` reads its answer. (plain_attribute and shadows_nothing answer facts of a
// class, not "own", and ask nothing.)

// `fn` is own: a native function made with `globals` whose body is `body`.
bool is_own_function(PyObject* fn, PyObject* globals, const Body& body) noexcept;

// The module global `name` is own (the module dict's entry itself: absent is not own).
bool own_global(PyObject* globals, PyObject* name, const Body& body) noexcept;
bool own_global(const Asked& world, PyObject* name, const Body& body) noexcept;

// `instance.name` on instances of `cls` finds an own function: the member is found through the
// MRO as attribute lookup finds it, and is the function, or a staticmethod, classmethod or
// property (its getter) of the exact built-in types around it; `cls` must not override
// __getattribute__ or __getattr__. An instance's own __dict__ can still shadow a method: a fast
// path reading a method through an instance checks that itself.
bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept;

// The special method `name` (`__init__`, `__eq__`, ...) of `cls`, found on the type as the
// interpreter finds special methods, is own.
bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const Body& body) noexcept;

// The same rule for a function defined in another file: the expected body is the one the module
// made under `qualname` ("Point.x", "_current_next"), recorded when it was made. A qualname made
// with two different bodies expects none, so nothing passes for it.
bool is_own_function(PyObject* fn, PyObject* globals, const char* qualname) noexcept;
bool own_global(PyObject* globals, PyObject* name) noexcept;  // the function made under that name
bool own_global(const Asked& world, PyObject* name) noexcept;
bool own_globals(PyObject* globals, std::initializer_list<PyObject*> names) noexcept;  // each of them
bool own_globals(const Asked& world, std::initializer_list<PyObject*> names) noexcept;
bool own_member(PyObject* cls, PyObject* name, PyObject* globals, const char* qualname) noexcept;
bool own_special(PyObject* cls, PyObject* name, PyObject* globals, const char* qualname) noexcept;

// Every member in `names` on `cls` is own as own_member finds it, each expected under
// "<owner>.<name>": members the class `owner` of the module defines.
bool own_members(PyObject* cls, PyObject* globals, const char* owner, std::initializer_list<PyObject*> names) noexcept;

// `instance.name` on instances of `cls` reads the instance's __dict__: `cls` keeps the generic
// attribute lookup and nothing of that name is found on the type (no descriptor, no class value).
bool plain_attribute(PyObject* cls, PyObject* name) noexcept;

// The whole class at once: `cls` is a class this module made (with `globals`) and nothing of it
// has changed since the module finished starting: no member of it or of any class in its MRO
// replaced, added or deleted (copyreg's `__slotnames__` cache aside), the same MRO, and the same
// metaclass with the same members through its own MRO (what constructing and `isinstance` run).
// With it every member the generic path could call on an instance is the library's own,
// whatever the fast path skips. Checked in full only when the version tag of the type or of its
// metaclass has moved since the last check (the interpreter resets it whenever the type's or a
// base's dict changes); otherwise it is a table lookup.
bool own_class(PyObject* cls, PyObject* globals) noexcept;
bool own_class(const Asked& world, PyObject* cls) noexcept;

// own_class of each, the world asked once for all of them.
bool own_classes(PyObject* globals, std::initializer_list<PyObject*> classes) noexcept;
bool own_classes(const Asked& world, std::initializer_list<PyObject*> classes) noexcept;

// `obj` is exactly of an own class and its __dict__ shadows no member: every key is an exact str
// that names nothing found on the type (`unittest.mock.patch.object(obj, name)` fails it).
bool own_instance(PyObject* obj, PyObject* globals) noexcept;

// The same for `dict`, the __dict__ of an instance of `cls`, already in hand; `cls` must have
// passed own_class. A reader that takes every entry it needs by name may instead compare the
// dict's size with the number of names it read, when none of them names a member.
bool shadows_nothing(PyObject* dict, PyObject* cls) noexcept;

// Runtime only: make_function records each function's body under its qualified name.
void remember_body(PyObject* qualname, const Body& body, GenBody gen) noexcept;

// Runtime only: make_class records each class it makes; the module's exec step, once its body
// has run, seals those made with its globals (their state then is what own_class expects) and
// keeps their records in the module's state, whose size and GC hooks are the three below. A
// module whose body failed forgets its classes instead. Only a real class is recorded: whatever
// else a metaclass returned is bound as the class statement binds it, and is never own. The
// records are C++ storage that only the module's clear empties (the table entries go first), so
// no order in which a collection clears things, and nothing app code does to what it can reach,
// leaves an entry reading something freed.
void remember_class(PyObject* cls, PyObject* globals) noexcept;
int seal_classes(PyObject* module) noexcept;
void forget_pending(PyObject* globals) noexcept;
inline constexpr Py_ssize_t kModuleStateSize = 2 * sizeof(void*);  // the records, the world
int traverse_sealed(PyObject* module, visitproc visit, void* arg);
int clear_sealed(PyObject* module);
void free_sealed(void* module);

}  // namespace rt
