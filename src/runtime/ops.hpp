// Object operations for module bodies: each helper is one Python-visible operation on owned
// references (py::object), and each follows the one error policy: on a Python error it throws
// rt::Raised with that error left set exactly as it is (never py::error_already_set, which may
// replace it while normalising it). The entry of every body translates.
//
// C++ leaves the order of evaluation of arguments open: give every operation whose order the
// interpreter fixes its own statement.
//
// Not gathered by runtime.hpp: a module opts in with `using namespace rt::ops;` in its own
// namespace, so these short names never meet a module's older helpers of the same name.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <initializer_list>
#include <type_traits>
#include <vector>

#include "runtime/call.hpp"
#include "runtime/errors.hpp"
#include "runtime/protocols.hpp"

namespace py = pybind11;

namespace rt::ops {

// ---- References

// The result of a C-API call (new reference) as an owned object; null throws (the error is set).
// Called qualified below: argument-dependent lookup on PyObject* reaches the global namespace,
// where a source of the same unity batch may have declared a `steal` of its own.
inline py::object steal(PyObject* r) {
    if (!r) throw Raised{};
    return py::reinterpret_steal<py::object>(r);
}
// A strong reference of our own to a borrowed object (null stays null).
inline py::object borrow(py::handle h) { return py::reinterpret_borrow<py::object>(h); }

// ---- Names

// The module global `name` (interned), then the builtin; NameError as the interpreter words it.
// Call::global and GenArgs::global are this with the body's globals.
py::object global(PyObject* globals, PyObject* name);

// ---- Truth, identity of kind, comparison, arithmetic

inline bool truth(py::handle o) {
    int t = PyObject_IsTrue(o.ptr());
    if (t < 0) throw Raised{};
    return t != 0;
}
inline bool is_instance(py::handle o, py::handle cls) {
    int r = PyObject_IsInstance(o.ptr(), cls.ptr());
    if (r < 0) throw Raised{};
    return r != 0;
}
// a <op> b with op one of Py_LT, Py_LE, Py_EQ, Py_NE, Py_GT, Py_GE: the result object.
inline py::object compare(py::handle a, py::handle b, int op) {
    return ops::steal(PyObject_RichCompare(a.ptr(), b.ptr(), op));
}
// a + b, a - b, a * b, a / b in the operands' own arithmetic.
inline py::object add(py::handle a, py::handle b) { return ops::steal(PyNumber_Add(a.ptr(), b.ptr())); }
inline py::object sub(py::handle a, py::handle b) { return ops::steal(PyNumber_Subtract(a.ptr(), b.ptr())); }
inline py::object mul(py::handle a, py::handle b) { return ops::steal(PyNumber_Multiply(a.ptr(), b.ptr())); }
inline py::object div(py::handle a, py::handle b) { return ops::steal(PyNumber_TrueDivide(a.ptr(), b.ptr())); }

// ---- Attributes and items

// PyObject_GetAttr for an interned str name, calling the generic lookup directly when the type
// uses it (which is what PyObject_GetAttr would call): a new reference, or null with the error
// set, for C-API code that must not throw.
inline PyObject* get_attr(PyObject* o, PyObject* name) noexcept {
    getattrofunc f = Py_TYPE(o)->tp_getattro;
    return f == PyObject_GenericGetAttr ? PyObject_GenericGetAttr(o, name) : PyObject_GetAttr(o, name);
}
// PyObject_SetAttr likewise: 0, or -1 with the error set.
inline int store_attr(PyObject* o, PyObject* name, PyObject* v) noexcept {
    setattrofunc f = Py_TYPE(o)->tp_setattro;
    return f == PyObject_GenericSetAttr ? PyObject_GenericSetAttr(o, name, v) : PyObject_SetAttr(o, name, v);
}
// o.name for an interned str name (N("_x")).
inline py::object attr(py::handle o, PyObject* name) { return ops::steal(get_attr(o.ptr(), name)); }
// o.name = value.
inline void set_attr(py::handle o, PyObject* name, py::handle value) {
    if (store_attr(o.ptr(), name, value.ptr()) < 0) throw Raised{};
}
// o[key].
inline py::object item(py::handle o, py::handle key) { return ops::steal(PyObject_GetItem(o.ptr(), key.ptr())); }
// o[i] through the subscript operator, as `o[1]` in source (mappings keyed by integers included).
py::object item(py::handle o, Py_ssize_t i);
// o[key] = value.
inline void set_item(py::handle o, py::handle key, py::handle value) {
    if (PyObject_SetItem(o.ptr(), key.ptr(), value.ptr()) < 0) throw Raised{};
}
// list.append(value) on an exact list the body made.
inline void append(py::handle list, py::handle value) {
    if (PyList_Append(list.ptr(), value.ptr()) < 0) throw Raised{};
}

// ---- Containers

// A new list / tuple of `items` (none null), made after all of them. One made first is half
// filled while they are made: a collection at any allocation there, or app code it runs, reaches
// it through gc.get_objects(), and list.clear, repr or a loop meet its null items. A collection
// inside PyList_New runs before the list exists; nothing allocates from there to its last item.
inline py::object list_of(std::vector<py::object>&& items) {
    py::object list = ops::steal(PyList_New((Py_ssize_t)items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        PyList_SET_ITEM(list.ptr(), (Py_ssize_t)i, items[i].release().ptr());
    return list;
}
inline py::object tuple_of(std::vector<py::object>&& items) {
    py::object tuple = ops::steal(PyTuple_New((Py_ssize_t)items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        PyTuple_SET_ITEM(tuple.ptr(), (Py_ssize_t)i, items[i].release().ptr());
    return tuple;
}

// ---- Iteration

// `for item in iterable: f(item)`: the interpreter's iteration, each item held strongly while
// f runs (f may throw; the loop stops there).
template <typename F>
void for_each(py::handle iterable, F&& f) {
    py::object iter = ops::steal(PyObject_GetIter(iterable.ptr()));
    while (PyObject* next = PyIter_Next(iter.ptr())) {
        py::object item = py::reinterpret_steal<py::object>(next);
        f(py::handle(item));
    }
    if (PyErr_Occurred()) throw Raised{};
}

// ---- Calls

// fn(*positional, **keywords) as one vectorcall. `args` holds the positional values, then one
// value per name of `kwnames`, a tuple of interned names made once (RT_KWNAMES("dtype")):
//
//   call(array, {data, float64}, RT_KWNAMES("dtype"));   // array(data, dtype=float64)
py::object call(py::handle fn, std::initializer_list<py::handle> args = {}, PyObject* kwnames = nullptr);
// o.name(...), with the arguments as for call().
py::object call_method(py::handle o, PyObject* name, std::initializer_list<py::handle> args = {},
                       PyObject* kwnames = nullptr);
// fn(*seq), failing as the interpreter's star call does on a value that cannot be iterated.
py::object splat(py::handle fn, py::handle seq);

// `super()` in a method: the name `super` looked up as the interpreter's LOAD_GLOBAL does (module
// global, then builtin), called with the defining class and self.
py::object super(const Call& c);
// super().__init__(...), its result dropped; arguments as for call().
void base_init(const Call& c, std::initializer_list<py::handle> args = {}, PyObject* kwnames = nullptr);

// ---- Unpacking

// `t0, ..., t(N-1) = value` with the interpreter's iteration and its errors word for word:
//   auto [first, second] = unpack<2>(pair);
template <int N>
std::array<py::object, N> unpack(py::handle value) {
    std::array<py::object, N> out;
    if (rt::unpack(value, out.data(), N) < 0) throw Raised{};
    return out;
}

// ---- Raising

// `raise exc` for an exception instance the caller made; anything else, an exception class
// included (which the raise statement would instantiate), fails with TypeError "exceptions must
// derive from BaseException". Always throws Raised.
[[noreturn]] void raise(py::handle exc);

// The pending error as an exception instance with its traceback attached, taken off the error
// indicator (as an `except` clause holds it); null when none is set.
py::object take_error() noexcept;
// Sets `exc` (an exception instance) as the pending error again, its traceback included.
void restore_error(py::object exc) noexcept;

// `except ...: raise make() from <cause>`. The pending error is the one being handled; make()
// builds the new exception while it is handled (an error there, or a result that is no
// exception instance, as for raise(), gets the handled one as __context__). The new exception gets the handled
// one as __context__ and, by `cause`, as __cause__ (`from e`) or no cause shown (`from None`).
// Returns null with the new error set.
enum class Cause { Handled, None };
PyObject* raise_from(Cause cause, PyObject* (*make)(void*), void* data) noexcept;
template <typename F>
PyObject* raise_from(Cause cause, F&& make) noexcept {
    auto thunk = [](void* d) noexcept -> PyObject* {
        return guarded([&]() -> PyObject* { return (*static_cast<std::remove_reference_t<F>*>(d))().release().ptr(); });
    };
    return raise_from(cause, thunk, &make);
}

}  // namespace rt::ops
