// Lazy generators as C++20 coroutines. A generator body copies what it needs into its frame
// (GenArgs); nothing runs before the first next().
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <array>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

#include "runtime/call.hpp"

namespace py = pybind11;

namespace rt {

struct GenArgs {
    std::vector<py::object> args;
    py::object globals;
    py::object owner;
    py::object func;
    // Values the body holds across a yield: kept here, the collector sees them.
    std::vector<py::object> kept;
    py::handle operator[](size_t i) const { return args[i]; }
    py::handle keep(py::object o) {
        kept.push_back(std::move(o));
        return kept.back();
    }
    // As Call::params: the bound arguments by name, N checked against the table.
    template <std::size_t N>
    std::array<py::handle, N> params() const {
        if (N != args.size()) params_mismatch(func.ptr(), N, args.size());
        std::array<py::handle, N> out;
        for (std::size_t i = 0; i < N; ++i) out[i] = args[i];
        return out;
    }
    py::object global(PyObject* name) const;
};

class Gen {
public:
    struct promise_type {
        PyObject* value = nullptr;  // owned
        std::exception_ptr error;
        GenArgs* args = nullptr;    // the body's parameter, in the coroutine frame
        promise_type() = default;
        explicit promise_type(GenArgs& a) : args(&a) {}
        Gen get_return_object() { return Gen(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(py::object v) {
            Py_XDECREF(value);
            value = v.release().ptr();
            return {};
        }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        ~promise_type() { Py_XDECREF(value); }
    };
    explicit Gen(std::coroutine_handle<promise_type> h) : h_(h) {}
    Gen(Gen&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Gen& operator=(Gen&&) = delete;
    Gen(const Gen&) = delete;
    ~Gen() { if (h_) h_.destroy(); }
    std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }

private:
    std::coroutine_handle<promise_type> h_;
};

using GenBody = Gen (*)(GenArgs);

// Wrap a started-on-demand coroutine as a Python iterator object (new reference), whose
// `__qualname__` is `qualname` itself (a str the caller holds for the call), as a function's
// generator shares its function's.
PyObject* make_generator(Gen gen, PyObject* qualname);

}  // namespace rt
