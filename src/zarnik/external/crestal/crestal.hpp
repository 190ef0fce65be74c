// Helpers shared by the crestal bodies. Everything here is orchestration of Python objects:
// the module builds model objects of the kit and hands them on, so bodies work on py::object
// (strong references). A failed C-API call leaves its Python error set and throws rt::Raised,
// which the runtime passes on as it is.
#pragma once

#include <array>

#include "runtime/ops.hpp"
#include "runtime/runtime.hpp"

#define N(text) RT_NAME(text)

namespace crestal {

// The object operations of every module, under the names the bodies here use.
using rt::ops::attr;
using rt::ops::borrow;
using rt::ops::call;
using rt::ops::call_method;
using rt::ops::is_instance;
using rt::ops::item;
using rt::ops::raise;
using rt::ops::set_attr;
using rt::ops::steal;
using rt::ops::truth;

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
    return rt::ops::mul(value, f);
}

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

// How the call statement names a function in its errors: "module.qualname()".
py::object function_str(py::handle f);

}  // namespace crestal
