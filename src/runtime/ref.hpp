// rt::Ref: an owned reference for the runtime's own C-API code. Module bodies use py::object
// (see README.md, "One owned reference").
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <utility>

namespace py = pybind11;

namespace rt {

// An owned (strong) reference that never throws: null is a value to test, not an error.
class Ref {
public:
    Ref() noexcept = default;
    // Takes over a new reference (or null).
    static Ref steal(PyObject* o) noexcept {
        Ref r;
        r.p_ = o;
        return r;
    }
    // Takes a reference of its own to a borrowed object (or null).
    static Ref borrow(PyObject* o) noexcept {
        Py_XINCREF(o);
        return steal(o);
    }
    Ref(const Ref& o) noexcept : p_(o.p_) { Py_XINCREF(p_); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    PyObject* get() const noexcept { return p_; }
    bool is_null() const noexcept { return p_ == nullptr; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Hands the reference over to the caller (new reference, or null).
    PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    py::handle handle() const noexcept { return py::handle(p_); }

private:
    PyObject* p_ = nullptr;
};

}  // namespace rt
