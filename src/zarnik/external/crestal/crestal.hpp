// Helpers shared by the crestal bodies. Everything here is orchestration of Python objects:
// the module builds model objects of the kit and hands them on, so bodies work on py::object
// (strong references). A failed C-API call leaves its Python error set and throws rt::Raised,
// which the runtime passes on as it is.
#pragma once

#include <array>

#include "runtime/runtime.hpp"

#define N(text) RT_NAME(text)

namespace crestal {

inline py::object steal(PyObject* r) {
    if (!r) throw rt::Raised{};
    return py::reinterpret_steal<py::object>(r);
}
inline py::object borrow(py::handle h) { return py::reinterpret_borrow<py::object>(h); }
inline py::object attr(py::handle o, PyObject* name) { return steal(PyObject_GetAttr(o.ptr(), name)); }
inline void set_attr(py::handle o, PyObject* name, py::handle v) {
    if (PyObject_SetAttr(o.ptr(), name, v.ptr()) < 0) throw rt::Raised{};
}
inline bool truth(py::handle v) {
    int t = PyObject_IsTrue(v.ptr());
    if (t < 0) throw rt::Raised{};
    return t != 0;
}
inline bool isinstance(py::handle o, py::handle cls) {
    int r = PyObject_IsInstance(o.ptr(), cls.ptr());
    if (r < 0) throw rt::Raised{};
    return r != 0;
}
inline py::object item(py::handle o, PyObject* key) { return steal(PyObject_GetItem(o.ptr(), key)); }
inline py::object item(py::handle o, py::handle key) { return steal(PyObject_GetItem(o.ptr(), key.ptr())); }

// `value or fallback()`: the argument itself when it tests true, otherwise the fallback,
// which is evaluated only then.
template <typename F>
py::object or_else(py::handle value, F&& fallback) {
    if (truth(value)) return borrow(value);
    return fallback();
}

// `value * factor` with the value on the left, so its own __mul__ decides first.
inline py::object times(py::handle value, double factor) {
    py::object f = steal(PyFloat_FromDouble(factor));
    return steal(PyNumber_Multiply(value.ptr(), f.ptr()));
}

// super(owner, self): the bound base of the defining class.
inline py::object super(rt::Call& c, py::handle self) {
    PyObject* args[2] = {c.owner, self.ptr()};
    return steal(PyObject_Vectorcall((PyObject*)&PySuper_Type, args, 2, nullptr));
}

// Keyword names for a vectorcall, interned so that the callee's binder matches them by
// identity; created, checked, when the module starts.
#define KWNAMES(...) RT_KWNAMES(__VA_ARGS__)

// callable(*positional, **keywords) as one vectorcall: `args` holds the positional values,
// then one value per name of `kwnames` (null for none).
py::object call(py::handle callable, std::initializer_list<py::handle> args, PyObject* kwnames = nullptr);

// The bound arguments of a body that passes them on positionally: self, and the Count after
// it. Count is the table's parameter count without self, checked as `params` checks it.
template <std::size_t Count>
struct Forwarded {
    py::handle self;
    std::array<PyObject*, Count> args;
};
template <std::size_t Count>
Forwarded<Count> forwarded(const rt::Call& c) {
    auto all = c.params<Count + 1>();
    Forwarded<Count> out{all[0], {}};
    for (std::size_t i = 0; i < Count; ++i) out.args[i] = all[i + 1].ptr();
    return out;
}

// `a, b = value` with the runtime's own unpacking errors.
void unpack2(py::handle value, py::object& a, py::object& b);

// `raise exc` for an instance made by the caller; anything else fails as Python's raise does.
[[noreturn]] void raise(py::handle exc);

// How the call statement names a function in its errors: "module.qualname()".
py::object function_str(py::handle f);

// The pending Python error as an exception instance, traceback attached (new reference; the
// error indicator is cleared), and back.
PyObject* take_exception();
void restore_exception(PyObject* exc);  // steals exc

}  // namespace crestal
