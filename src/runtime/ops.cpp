// Object operations for module bodies (ops.hpp).
#include "runtime/ops.hpp"

#include <vector>

#include "runtime/constants.hpp"

namespace rt {

namespace ops {

// A null from the first lookup means either absent or failed, so the error indicator decides
// whether to go on to the builtins. The result is a strong reference because the dict may drop its
// own when the name is rebound.
py::object global(PyObject* globals, PyObject* name) {
    PyObject* v = PyDict_GetItemWithError(globals, name);
    if (v) return borrow(v);
    if (PyErr_Occurred()) throw Raised{};
    // Taken from the running frame, not from a `__builtins__` entry in `globals`.
    PyObject* builtins = PyEval_GetBuiltins();
    if (builtins) {
        v = PyDict_GetItemWithError(builtins, name);
        if (v) return borrow(v);
        if (PyErr_Occurred()) throw Raised{};
    }
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    throw Raised{};
}

py::object item(py::handle o, Py_ssize_t i) {
    py::object index = steal(PyLong_FromSsize_t(i));
    return steal(PyObject_GetItem(o.ptr(), index.ptr()));
}

namespace {
namespace ZARNIK_UNIT {

// The positional count of a vectorcall whose last values go with `kwnames`: a mismatch is a
// mistake of the calling body, not of its caller.
size_t positional_count(std::initializer_list<py::handle> args, PyObject* kwnames) {
    if (!kwnames) return args.size();
    // The size test comes before the subtraction below, which is unsigned and would wrap. Three
    // values with one keyword name give two positionals.
    if (!PyTuple_CheckExact(kwnames) || (size_t)PyTuple_GET_SIZE(kwnames) > args.size()) {
        PyErr_SetString(PyExc_SystemError, "keyword names that do not match the values of a call");
        throw Raised{};
    }
    return args.size() - (size_t)PyTuple_GET_SIZE(kwnames);
}

// Eight values still fit on the stack; a ninth moves the array to the heap, with ten slots.
constexpr size_t kStackArgs = 8;

// The arguments as a vectorcall array, with one free slot in front (PY_VECTORCALL_ARGUMENTS_OFFSET).
struct Vector {
    // The slots borrow their objects, so the caller's handles must outlive the call. `slots` may
    // point into this very struct, so a copy would still point at the source's array.
    PyObject* stack[kStackArgs + 1];
    std::vector<PyObject*> heap;
    PyObject** slots = stack;
    explicit Vector(std::initializer_list<py::handle> args) {
        if (args.size() > kStackArgs) {
            heap.resize(args.size() + 1);
            slots = heap.data();
        }
        slots[0] = nullptr;
        size_t i = 1;
        for (py::handle a : args) slots[i++] = a.ptr();
    }
};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

py::object call(py::handle fn, std::initializer_list<py::handle> args, PyObject* kwnames) {
    size_t positional = positional_count(args, kwnames);
    Vector v(args);
    // The offset flag lets the callee overwrite the slot before the first argument for the length
    // of the call, for example to put a bound self there.
    return steal(PyObject_Vectorcall(fn.ptr(), v.slots + 1, positional | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
}

py::object call_method(py::handle o, PyObject* name, std::initializer_list<py::handle> args, PyObject* kwnames) {
    // The lookup getattr would make, without building a bound method for the one call.
    size_t positional = positional_count(args, kwnames);
    Vector v(args);
    // The receiver takes the free slot, so it counts as a positional below: `o.f(a, k=b)` has one
    // positional in `args` and passes two. No slot is left in front, hence no offset flag.
    v.slots[0] = o.ptr();
    return steal(PyObject_VectorcallMethod(name, v.slots, positional + 1, kwnames));
}

py::object splat(py::handle fn, py::handle seq) {
    PyObject* s = seq.ptr();
    // Tested before the conversion so that only a value that cannot be iterated gets this message;
    // an error raised while iterating passes through unchanged.
    if (!Py_TYPE(s)->tp_iter && !PySequence_Check(s)) {
        PyObject* name = _PyObject_FunctionStr(fn.ptr());
        // On null, the error from building the name stays set and is the one thrown.
        if (name) {
            PyErr_Format(PyExc_TypeError, "%U argument after * must be an iterable, not %.200s", name,
                         Py_TYPE(s)->tp_name);
            Py_DECREF(name);
        }
        throw Raised{};
    }
    py::object args = steal(PySequence_Tuple(s));
    return steal(PyObject_Call(fn.ptr(), args.ptr(), nullptr));
}

py::object super(const Call& c) {
    py::object super_name = global(c.globals, RT_NAME("super"));
    if (!c.owner) {  // the metaclass made no class of the namespace
        PyErr_SetString(PyExc_RuntimeError, "super(): empty __class__ cell");
        throw Raised{};
    }
    // Both arguments are passed because the form without any reads them from a Python frame, and a
    // C++ body has none.
    return call(super_name, {py::handle(c.owner), py::handle(c.args[0])});
}

void base_init(const Call& c, std::initializer_list<py::handle> args, PyObject* kwnames) {
    py::object init = attr(super(c), RT_NAME("__init__"));
    call(init, args, kwnames);
}

void raise(py::handle exc) {
    if (!PyExceptionInstance_Check(exc.ptr())) {
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
        throw Raised{};
    }
    // Unlike PyErr_Restore, this also links the exception being handled as `__context__`.
    PyErr_SetObject((PyObject*)Py_TYPE(exc.ptr()), exc.ptr());
    throw Raised{};
}

py::object take_error() noexcept {
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    if (!type) return {};
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb && value) PyException_SetTraceback(value, tb);
    Py_XDECREF(type);
    Py_XDECREF(tb);
    return py::reinterpret_steal<py::object>(value);
}

void restore_error(py::object exc) noexcept {
    // The released reference moves into PyErr_Restore, which steals all three of its arguments;
    // the type and traceback are new references for that reason.
    PyObject* e = exc.release().ptr();
    if (!e) return;
    PyErr_Restore(Py_NewRef((PyObject*)Py_TYPE(e)), e, PyException_GetTraceback(e));
}

PyObject* raise_from(Cause cause, PyObject* (*make)(void*), void* data) noexcept {
    // Taken off first, so that make() starts with a clear error indicator.
    py::object handled = take_error();
    PyObject* error = make(data);
    if (error && !PyExceptionInstance_Check(error)) {
        Py_CLEAR(error);
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    }
    if (!error) {
        if (handled) {  // an error while handling: the handled one is its context
            PyObject* h = handled.release().ptr();
            _PyErr_ChainExceptions(Py_NewRef((PyObject*)Py_TYPE(h)), h, PyException_GetTraceback(h));
        }
        return nullptr;
    }
    // make() may return the handled exception itself, which must not become its own cause or
    // context. The cause is set first because release() empties `handled`.
    if (handled && handled.ptr() != error) {
        if (cause == Cause::Handled) PyException_SetCause(error, Py_NewRef(handled.ptr()));  // steals
        PyException_SetContext(error, handled.release().ptr());                           // steals
    }
    if (cause == Cause::None) PyException_SetCause(error, nullptr);  // and sets __suppress_context__
    PyErr_Restore(Py_NewRef((PyObject*)Py_TYPE(error)), error, PyException_GetTraceback(error));
    return nullptr;
}

}  // namespace ops

}  // namespace rt
