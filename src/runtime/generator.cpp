// Lazy generator objects driving a C++20 coroutine: the body starts at the first next().
//
// They behave as the interpreter's own generators where a caller can tell: re-entering a running
// generator is a ValueError, send/throw/close follow the generator protocol, a StopIteration
// escaping the body becomes RuntimeError, and cycles through the frame are collected.
#include "runtime/runtime.hpp"

namespace rt {

namespace {
namespace ZARNIK_UNIT {

struct GeneratorObject {
    PyObject_HEAD
    std::coroutine_handle<Gen::promise_type> handle;  // null once finished
    PyObject* qualname;
    bool started;
    bool running;
};

using Handle = std::coroutine_handle<Gen::promise_type>;

void finish(GeneratorObject* g) {
    if (Handle h = std::exchange(g->handle, {})) h.destroy();  // releases what the frame holds
}

// CPython's rule for a StopIteration leaving a generator's frame.
void stop_iteration_to_runtime_error() {
    if (PyErr_ExceptionMatches(PyExc_StopIteration))
        _PyErr_FormatFromCause(PyExc_RuntimeError, "generator raised StopIteration");
}

// One step of the body: the next value (new reference), or null: exhausted with no error set,
// or failed with the error set.
PyObject* step(GeneratorObject* g) {
    Handle h = g->handle;
    if (!h || h.done()) {
        finish(g);
        return nullptr;
    }
    if (stack_exhausted()) return nullptr;  // a body may drive another generator, and so on
    g->started = true;
    g->running = true;
    h.resume();  // the coroutine catches everything into the promise
    g->running = false;
    auto& p = h.promise();
    if (p.error) {
        std::exception_ptr e = std::exchange(p.error, nullptr);
        finish(g);
        try {
            std::rethrow_exception(e);
        } catch (...) {
            translate_exception();
        }
        stop_iteration_to_runtime_error();
        return nullptr;
    }
    if (h.done()) {
        finish(g);
        return nullptr;
    }
    return std::exchange(p.value, nullptr);
}

bool refuse_if_running(GeneratorObject* g) {
    if (!g->running) return false;
    PyErr_SetString(PyExc_ValueError, "generator already executing");
    return true;
}

PyObject* gen_next(PyObject* self) noexcept {
    auto* g = (GeneratorObject*)self;
    if (refuse_if_running(g)) return nullptr;
    return step(g);
}

PyObject* gen_send(PyObject* self, PyObject* value) noexcept {
    auto* g = (GeneratorObject*)self;
    if (refuse_if_running(g)) return nullptr;
    if (!g->started && g->handle && value != Py_None) {
        PyErr_SetString(PyExc_TypeError, "can't send non-None value to a just-started generator");
        return nullptr;
    }
    PyObject* r = step(g);  // the bodies take no sent values: send(None) is next()
    if (!r && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
    return r;
}

// The exception of throw(typ[, val[, tb]]), set as the current error; false with a TypeError.
bool set_thrown(PyObject* typ, PyObject* val, PyObject* tb) {
    if (tb == Py_None) tb = nullptr;
    if (tb && !PyTraceBack_Check(tb)) {
        PyErr_SetString(PyExc_TypeError, "throw() third argument must be a traceback object");
        return false;
    }
    Py_INCREF(typ);
    Py_XINCREF(val);
    Py_XINCREF(tb);
    if (PyExceptionClass_Check(typ)) {
        PyErr_NormalizeException(&typ, &val, &tb);
    } else if (PyExceptionInstance_Check(typ)) {
        if (val && val != Py_None) {
            PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
            Py_DECREF(typ);
            Py_DECREF(val);
            Py_XDECREF(tb);
            return false;
        }
        Py_XDECREF(val);
        val = typ;
        typ = Py_NewRef((PyObject*)Py_TYPE(val));
        if (!tb) tb = PyException_GetTraceback(val);
    } else {
        PyErr_Format(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(typ)->tp_name);
        Py_DECREF(typ);
        Py_XDECREF(val);
        Py_XDECREF(tb);
        return false;
    }
    PyErr_Restore(typ, val, tb);
    return true;
}

// The bodies handle no exception: a thrown one ends the frame where it stands and leaves it.
PyObject* gen_throw(PyObject* self, PyObject* const* args, Py_ssize_t n) noexcept {
    auto* g = (GeneratorObject*)self;
    if (n < 1 || n > 3) {
        if (n < 1) PyErr_Format(PyExc_TypeError, "throw expected at least 1 argument, got %zd", n);
        else PyErr_Format(PyExc_TypeError, "throw expected at most 3 arguments, got %zd", n);
        return nullptr;
    }
    if (!set_thrown(args[0], n > 1 ? args[1] : nullptr, n > 2 ? args[2] : nullptr)) return nullptr;
    if (g->running) {
        PyErr_Clear();
        refuse_if_running(g);
        return nullptr;
    }
    if (g->handle && !g->handle.done()) {
        g->started = true;
        finish(g);
        stop_iteration_to_runtime_error();
    }
    return nullptr;
}

PyObject* gen_close(PyObject* self, PyObject*) noexcept {
    auto* g = (GeneratorObject*)self;
    if (refuse_if_running(g)) return nullptr;
    finish(g);  // GeneratorExit at the suspension point: nothing in a body catches it
    Py_RETURN_NONE;
}

// Everything the frame holds strongly: the bound arguments, the globals, the defining class,
// the function, the values a body keeps, and a value produced but not yet taken.
int gen_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
    auto* g = (GeneratorObject*)self;
    Py_VISIT(Py_TYPE(self));
    if (!g->handle) return 0;
    auto& p = g->handle.promise();
    Py_VISIT(p.value);
    if (GenArgs* a = p.args) {
        for (const py::object& o : a->args) Py_VISIT(o.ptr());
        for (const py::object& o : a->kept) Py_VISIT(o.ptr());
        Py_VISIT(a->globals.ptr());
        Py_VISIT(a->owner.ptr());
        Py_VISIT(a->func.ptr());
    }
    return 0;
}

int gen_clear(PyObject* self) noexcept {
    auto* g = (GeneratorObject*)self;
    if (!g->running) finish(g);
    return 0;
}

void gen_dealloc(PyObject* self) noexcept {
    auto* g = (GeneratorObject*)self;
    PyObject_GC_UnTrack(self);
    finish(g);
    Py_XDECREF(g->qualname);
    Py_TYPE(self)->tp_free(self);
}

PyObject* gen_repr(PyObject* self) noexcept {
    auto* g = (GeneratorObject*)self;
    return PyUnicode_FromFormat("<generator object %U at %p>", g->qualname, self);
}

PyObject* get_qualname(PyObject* self, void*) noexcept { return Py_NewRef(((GeneratorObject*)self)->qualname); }
PyObject* get_running(PyObject* self, void*) noexcept { return PyBool_FromLong(((GeneratorObject*)self)->running); }

PyGetSetDef gen_getset[] = {
    {"__qualname__", get_qualname, nullptr, nullptr, nullptr},
    {"gi_running", get_running, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef gen_methods[] = {
    {"send", gen_send, METH_O, nullptr},
    {"throw", (PyCFunction)(void (*)())gen_throw, METH_FASTCALL, nullptr},
    {"close", gen_close, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyTypeObject GeneratorType = [] {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "generator";
    t.tp_basicsize = sizeof(GeneratorObject);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC;
    t.tp_iter = PyObject_SelfIter;
    t.tp_iternext = gen_next;
    t.tp_dealloc = gen_dealloc;
    t.tp_traverse = gen_traverse;
    t.tp_clear = gen_clear;
    t.tp_repr = gen_repr;
    t.tp_getset = gen_getset;
    t.tp_methods = gen_methods;
    return t;
}();

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

PyObject* make_generator(Gen gen, PyObject* qualname) {
    if (PyType_Ready(&GeneratorType) < 0) return nullptr;
    auto* g = PyObject_GC_New(GeneratorObject, &GeneratorType);
    if (!g) return nullptr;
    g->handle = gen.release();
    g->qualname = Py_NewRef(qualname);
    g->started = false;
    g->running = false;
    PyObject_GC_Track((PyObject*)g);
    return (PyObject*)g;
}

}  // namespace rt
