// Lazy generator objects driving a C++20 coroutine: the body starts at the first next().
#include "runtime/runtime.hpp"

namespace rt {

namespace {

struct GeneratorObject {
    PyObject_HEAD
    std::coroutine_handle<Gen::promise_type> handle;
    PyObject* qualname;
};

PyObject* gen_next(PyObject* self) {
    auto* g = (GeneratorObject*)self;
    auto h = g->handle;
    if (!h || h.done()) return nullptr;
    try {
        h.resume();
    } catch (...) {  // resume itself does not throw; kept for safety
        translate_exception();
        return nullptr;
    }
    auto& p = h.promise();
    if (p.error) {
        std::exception_ptr e = std::exchange(p.error, nullptr);
        h.destroy();
        g->handle = {};
        try {
            std::rethrow_exception(e);
        } catch (...) {
            translate_exception();
        }
        return nullptr;
    }
    if (h.done()) {
        h.destroy();
        g->handle = {};
        return nullptr;  // StopIteration
    }
    PyObject* v = p.value;
    p.value = nullptr;
    return v;
}

void gen_dealloc(PyObject* self) {
    auto* g = (GeneratorObject*)self;
    if (g->handle) g->handle.destroy();
    Py_XDECREF(g->qualname);
    Py_TYPE(self)->tp_free(self);
}

PyObject* gen_repr(PyObject* self) {
    auto* g = (GeneratorObject*)self;
    return PyUnicode_FromFormat("<generator object %U at %p>", g->qualname, self);
}

PyObject* get_qualname(PyObject* self, void*) { return Py_NewRef(((GeneratorObject*)self)->qualname); }

PyGetSetDef gen_getset[] = {
    {"__qualname__", get_qualname, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyTypeObject GeneratorType = [] {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "generator";
    t.tp_basicsize = sizeof(GeneratorObject);
    t.tp_flags = Py_TPFLAGS_DEFAULT;
    t.tp_iter = PyObject_SelfIter;
    t.tp_iternext = gen_next;
    t.tp_dealloc = gen_dealloc;
    t.tp_repr = gen_repr;
    t.tp_getset = gen_getset;
    return t;
}();

}  // namespace

PyObject* make_generator(Gen gen, const char* qualname) {
    if (PyType_Ready(&GeneratorType) < 0) return nullptr;
    auto* g = PyObject_New(GeneratorObject, &GeneratorType);
    if (!g) return nullptr;
    g->handle = gen.release();
    g->qualname = PyUnicode_FromString(qualname ? qualname : "generator");
    if (!g->qualname) {
        Py_DECREF(g);
        return nullptr;
    }
    return (PyObject*)g;
}

}  // namespace rt
