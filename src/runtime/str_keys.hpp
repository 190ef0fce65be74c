// Copies of dicts whose keys are exact str, for the guard (runtime only): hashed and compared as
// a dict does, with no Python object made and no app code run.
#pragma once

#include <Python.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace rt::keys {

struct StrHash {
    std::size_t operator()(PyObject* s) const noexcept { return (std::size_t)PyObject_Hash(s); }
};
struct StrEq {
    bool operator()(PyObject* a, PyObject* b) const noexcept { return a == b || PyUnicode_Compare(a, b) == 0; }
};
using Entries = std::unordered_map<PyObject*, PyObject*, StrHash, StrEq>;  // key and value held
using Names = std::unordered_set<PyObject*, StrHash, StrEq>;               // held

#if PY_VERSION_HEX >= 0x030B0000 && PY_VERSION_HEX < 0x030C0000
// The head of CPython 3.11's dict keys object, up to its kind (it is not part of the C API). A
// dict keeps keys of the str kinds only while every key is an exact str: the first key of any
// other type turns it general, and it stays general (even once that key is deleted) until the
// dict gets new keys of the str kind, as `clear()` gives it. A general kind proves nothing, so
// such a dict is scanned.
struct KeysHead {
    Py_ssize_t refcnt;
    std::uint8_t log2_size, log2_index_bytes, kind;  // kind 0: general
};
inline bool str_kind(PyObject* dict) noexcept { return ((const KeysHead*)((PyDictObject*)dict)->ma_keys)->kind != 0; }
#else
inline bool str_kind(PyObject*) noexcept { return false; }
#endif

// Every key of `dict` is an exact str: a lookup in it then runs no app code (a str subclass's
// `__eq__` runs when its hash meets the key looked up). Told by the keys' kind at once, or by
// reading each key of a dict that once held another type.
inline bool exact_str_keys(PyObject* dict) noexcept {
    if (str_kind(dict)) return true;
    Py_ssize_t pos = 0;
    PyObject *key, *value;
    while (PyDict_Next(dict, &pos, &key, &value))
        if (!PyUnicode_CheckExact(key)) return false;
    return true;
}

// Adds `key: value` to `into`, both held, unless the key is there. May throw bad_alloc.
inline void hold(Entries& into, PyObject* key, PyObject* value) {
    if (into.emplace(key, value).second) {
        Py_INCREF(key);
        Py_INCREF(value);
    }
}

inline void release(Entries& entries) noexcept {
    for (auto& [key, value] : entries) {
        Py_DECREF(key);
        Py_DECREF(value);
    }
    entries.clear();
}

// The live dict holds exactly the copy's entries, value for value by identity; a key of
// `ignored`'s text absent from the copy is skipped. A key that is not an exact str fails it before
// any lookup.
inline bool same_entries(PyObject* live, const Entries& was, const char* ignored = nullptr) noexcept {
    Py_ssize_t pos = 0;
    std::size_t matched = 0;
    PyObject *key, *value;
    while (PyDict_Next(live, &pos, &key, &value)) {
        if (!PyUnicode_CheckExact(key)) return false;
        auto it = was.find(key);
        if (it == was.end()) {
            if (ignored && PyUnicode_CompareWithASCIIString(key, ignored) == 0) continue;
            return false;
        }
        if (it->second != value) return false;
        ++matched;
    }
    return matched == was.size();
}

inline std::uint64_t version(PyObject* dict) noexcept { return ((PyDictObject*)dict)->ma_version_tag; }

}  // namespace rt::keys
