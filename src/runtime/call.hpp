// What a body is and what it receives: parameters with their defaults, the bound arguments
// (Call, Args), and the body itself (Body).
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <type_traits>

#include "runtime/errors.hpp"
#include "runtime/ref.hpp"

namespace py = pybind11;

namespace rt {

struct Default {
    enum Tag { Required, None, Int, Float, Bool, Str, Computed } tag = Required;
    long long i = 0;
    double f = 0;
    const char* s = nullptr;
    // Computed once when the function is created; receives the module globals (new ref or null).
    PyObject* (*compute)(PyObject* globals) = nullptr;
};

inline Default none() { Default d; d.tag = Default::None; return d; }
inline Default integer(long long v) { Default d; d.tag = Default::Int; d.i = v; return d; }
inline Default real(double v) { Default d; d.tag = Default::Float; d.f = v; return d; }
inline Default boolean(bool v) { Default d; d.tag = Default::Bool; d.i = v; return d; }
inline Default text(const char* v) { Default d; d.tag = Default::Str; d.s = v; return d; }
inline Default computed(PyObject* (*fn)(PyObject*)) { Default d; d.tag = Default::Computed; d.compute = fn; return d; }

enum class Kind { PosOrKw, KwOnly, VarArgs, VarKw };

struct Param {
    const char* name;
    const char* type = nullptr;  // annotation text, or null for none
    Default def = {};
    Kind kind = Kind::PosOrKw;
};

inline Param arg(const char* name, const char* type = nullptr, Default d = {}) { return {name, type, d, Kind::PosOrKw}; }
inline Param kwonly(const char* name, const char* type = nullptr, Default d = {}) { return {name, type, d, Kind::KwOnly}; }
inline Param varargs(const char* name, const char* type = nullptr) { return {name, type, {}, Kind::VarArgs}; }
inline Param varkw(const char* name, const char* type = nullptr) { return {name, type, {}, Kind::VarKw}; }

// What a body receives. `args` holds the bound arguments in parameter order (self or cls
// first for methods); a `*args` slot holds a tuple and a `**kwargs` slot a dict. All borrowed,
// and held by the call for the whole body.
// A body asked for a number of bound arguments its table does not declare (throws).
[[noreturn]] void params_mismatch(PyObject* func, std::size_t asked, std::size_t declared);

struct Call {
    PyObject* const* args;
    PyObject* globals;  // the module dict
    PyObject* owner;    // the defining class, or null for module functions
    PyObject* func;     // the NativeFunction itself
    std::size_t n_args; // bound arguments, self included

    py::handle operator[](size_t i) const { return py::handle(args[i]); }
    // The bound arguments by name: `auto [self, start, end] = c.params<3>();`. N must be the
    // table's parameter count (self or cls included); anything else fails the call.
    template <std::size_t N>
    std::array<py::handle, N> params() const {
        if (N != n_args) params_mismatch(func, N, n_args);
        std::array<py::handle, N> out;
        for (std::size_t i = 0; i < N; ++i) out[i] = py::handle(args[i]);
        return out;
    }
    // Module global by (interned) name, then builtins; raises NameError like Python does.
    py::object global(PyObject* name) const;
};

// The bound arguments of a body that names them in its signature:
//
//   PyObject* between(rt::Call& c, rt::Args<3> a) { auto [self, start, end] = a; ... }
//
// N is part of the body's type, so the count is checked against the table once, when the
// function is made (a mismatch fails the import), not at every call.
template <std::size_t N>
using Args = std::array<py::handle, N>;

// A body returns a new reference (PyObject*, rt::Ref or py::object), or null with a Python
// error set. It may also throw (rt::Raised, std::exception): the entry translates.
class Body {
public:
    constexpr Body() noexcept = default;
    constexpr Body(std::nullptr_t) noexcept {}
    Body(PyObject* (*f)(Call&)) noexcept { set<Raw>(f); }
    Body(Ref (*f)(Call&)) noexcept { set<Owned>(f); }
    Body(py::object (*f)(Call&)) noexcept { set<Object>(f); }
    template <std::size_t N>
    Body(PyObject* (*f)(Call&, Args<N>)) noexcept {
        set<Named<PyObject*, N>>(f);
    }
    template <std::size_t N>
    Body(py::object (*f)(Call&, Args<N>)) noexcept {
        set<Named<py::object, N>>(f);
    }

    explicit operator bool() const noexcept { return invoke_ != nullptr; }
    // The bound arguments the body names in its signature, or -1 when it reads them from Call.
    int arity() const noexcept { return arity_; }
    bool operator==(const Body& o) const noexcept { return fn_ == o.fn_ && invoke_ == o.invoke_; }
    // New reference or null with an error set; may throw.
    PyObject* operator()(Call& c) const {
        if (invoke_) return invoke_(fn_, c);
        PyErr_SetString(PyExc_SystemError, "function without a body");
        return nullptr;
    }

private:
    using Erased = void (*)();
    using Invoke = PyObject* (*)(Erased, Call&);

    struct Raw {
        using Fn = PyObject* (*)(Call&);
        static constexpr int arity = -1;
        static PyObject* invoke(Erased f, Call& c) { return reinterpret_cast<Fn>(f)(c); }
    };
    struct Owned {
        using Fn = Ref (*)(Call&);
        static constexpr int arity = -1;
        static PyObject* invoke(Erased f, Call& c) { return reinterpret_cast<Fn>(f)(c).release(); }
    };
    struct Object {
        using Fn = py::object (*)(Call&);
        static constexpr int arity = -1;
        static PyObject* invoke(Erased f, Call& c) { return reinterpret_cast<Fn>(f)(c).release().ptr(); }
    };
    template <typename R, std::size_t N>
    struct Named {
        using Fn = R (*)(Call&, Args<N>);
        static constexpr int arity = (int)N;
        static PyObject* invoke(Erased f, Call& c) {
            if (c.n_args != N) params_mismatch(c.func, N, c.n_args);
            Args<N> a;
            for (std::size_t i = 0; i < N; ++i) a[i] = py::handle(c.args[i]);
            if constexpr (std::is_same_v<R, PyObject*>)
                return reinterpret_cast<Fn>(f)(c, a);
            else
                return reinterpret_cast<Fn>(f)(c, a).release().ptr();
        }
    };
    template <typename K>
    void set(typename K::Fn f) noexcept {
        if (!f) return;
        fn_ = reinterpret_cast<Erased>(f);
        invoke_ = &K::invoke;
        arity_ = K::arity;
    }

    Erased fn_ = nullptr;
    Invoke invoke_ = nullptr;
    int arity_ = -1;
};

}  // namespace rt
