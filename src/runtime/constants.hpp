// The runtime's constants: RT_NAME, RT_KWNAMES, RT_CONSTANT.
#pragma once

#include <Python.h>

#include <initializer_list>
#include <vector>

namespace rt {

// Constants a body uses at every call: interned names, keyword-name tuples, small immutable
// objects. Each is registered when its library loads and created, checked, when a module starts
// (start_module, which define_registered also runs): a failed creation fails the import instead
// of leaving a null that later calls would pass on (a missing name, a dropped keyword argument).
// They live for the process, never freed on purpose (a static py::object would be destroyed after
// the interpreter).
//
//   PyObject* name = RT_NAME("_x");                        // interned str
//   PyObject* kw = RT_KWNAMES("material", "identifier");   // tuple of interned str, for vectorcall
//   PyObject* empty = RT_CONSTANT(PyTuple_New(0));         // any new reference
//
// A use before its module started (in the module body, ahead of define_registered) creates it
// then; only there can the result be null, with the error set.
#define RT_CONSTANT(make_expr)                                                \
    ([]() noexcept -> PyObject* {                                             \
        struct Tag {                                                          \
            static PyObject* make() noexcept { return (make_expr); }          \
        };                                                                    \
        return ::rt::detail::Constant<Tag>::get();                            \
    }())
#define RT_NAME(text) RT_CONSTANT(PyUnicode_InternFromString(text))
#define RT_KWNAMES(...) RT_CONSTANT(::rt::detail::interned_names({__VA_ARGS__}))

// Creates every registered constant not made yet: 0, or -1 with the error set. Run by
// define_registered and by exec_module; a module body may run it first thing.
int start_module() noexcept;

namespace detail {
using Maker = PyObject* (*)();
// Records `slot` for start_module; returns null, the slot's value until then.
PyObject* register_constant(PyObject** slot, Maker make) noexcept;
// Fills `slot` now (a use before start_module): its value, or null with the error set.
PyObject* create_constant(PyObject** slot, Maker make) noexcept;
// The interned names among this library's constants made so far (each held for the process): every
// name a body can look up by N(...).
std::vector<PyObject*> constant_names();
// A tuple of interned names (new reference, or null with the error set).
PyObject* interned_names(std::initializer_list<const char*> names) noexcept;

// One per constant site (Tag is the site's local class); the registration runs at load time.
template <class Tag>
struct Constant {
    static inline PyObject* value = register_constant(&Constant::value, &Tag::make);
    static PyObject* get() noexcept {
        PyObject* v = value;
        return v ? v : create_constant(&value, &Tag::make);
    }
};
}  // namespace detail

}  // namespace rt
