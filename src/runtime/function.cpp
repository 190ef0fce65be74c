// NativeFunction: vectorcall entry, binding as a method, introspection attributes, GC.
#include "runtime/function.hpp"

#include <structmember.h>

#include "runtime/guard.hpp"

namespace rt {

namespace {
namespace ZARNIK_UNIT {

// Implements the callable object behind native functions and methods. make_function turns a
// parameter table into per-object binding data and gives the collector the object only when it is
// complete. A call enters through vectorcall, which gets one borrowed pointer per parameter into a
// slots array, by direct copy for exact positional calls and through bind_arguments otherwise.
// call_body then either runs the plain body at once or wraps a suspended coroutine as a generator.
// The attribute setters change what introspection shows, while the parameter layout stays as
// creation left it.
constexpr int kStackSlots = 16;

// The body gets its arguments held strongly for the whole call, as a Python frame holds them:
// a caller may pass borrowed ones (list.__repr__ passes its items), and app code run by the body
// can drop the last other reference.
struct HeldArgs {
    PyObject** slots;
    int n;
    HeldArgs(PyObject** s, int count) : slots(s), n(count) {
        for (int i = 0; i < n; ++i) Py_XINCREF(slots[i]);
    }
    // Reads the slots array a second time, so the array must outlive this object and still hold
    // the same pointers as at construction; otherwise the counts no longer balance.
    ~HeldArgs() {
        for (int i = 0; i < n; ++i) Py_XDECREF(slots[i]);
    }
};

// Needs n_params filled slots and returns a new reference, or null with an error set.
PyObject* call_body(NativeFunction* f, PyObject** slots) {
    if (f->gen) {
        return guarded([&]() -> PyObject* {
            // Held: readying the generator type allocates, and a collection there can run app
            // code that renames the function, freeing the str it had.
            py::object qualname = py::reinterpret_borrow<py::object>(f->qualname);
            GenArgs ga;
            ga.args.reserve(f->n_params);
            // Each argument gets its own reference, because the generator outlives this call and
            // the caller's slots array is gone by the first next().
            for (int i = 0; i < f->n_params; ++i) ga.args.push_back(py::reinterpret_borrow<py::object>(slots[i]));
            ga.globals = py::reinterpret_borrow<py::object>(f->globals);
            // A function without a defining class passes None here, whereas the plain path below
            // hands its body the null pointer itself.
            ga.owner = py::reinterpret_borrow<py::object>(f->owner ? f->owner : Py_None);
            ga.func = py::reinterpret_borrow<py::object>((PyObject*)f);
            // Calling gen only builds the coroutine frame, which suspends before its first
            // statement; make_generator then takes over the handle.
            return make_generator(f->gen(std::move(ga)), qualname.ptr());
        });
    }
    // Native bodies calling native bodies never pass through the interpreter's own depth
    // check, so a self-referencing structure would overflow the C stack instead of raising;
    // and an app may raise that limit past what the C stack holds.
    if (stack_exhausted() || Py_EnterRecursiveCall("")) return nullptr;
    // From here on there is one way out, since the recursion level just entered must be left
    // exactly once. The arguments are released when the function returns, after the result is in
    // hand.
    HeldArgs held(slots, f->n_params);
    Call call{slots, f->globals, f->owner, (PyObject*)f, (std::size_t)f->n_params};
    PyObject* result;
    // Caught here and not left to the guard in vectorcall: an exception passing through would skip
    // Py_LeaveRecursiveCall and leave the depth count one too high after each failure.
    try {
        result = f->body(call);
    } catch (...) {
        translate_exception();
        result = nullptr;
    }
    Py_LeaveRecursiveCall();
    return result;
}

PyObject* vectorcall_impl(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) {
    auto* f = (NativeFunction*)self;
    // The raw count can carry the flag bit PY_VECTORCALL_ARGUMENTS_OFFSET, which this macro
    // strips.
    Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    // Exact positional calls of simple signatures skip the binder.
    if (!kwnames && f->varargs_at < 0 && f->varkw_at < 0 && f->n_kwonly == 0 && nargs == f->n_pos &&
        nargs <= kStackSlots) {
        // With no *args, **kwargs or keyword-only parameters, n_pos equals n_params, so copying
        // nargs pointers fills every slot. For (self, a, b=1), three positional arguments come
        // this way; two go to the binder, which has to supply b.
        PyObject* slots[kStackSlots];
        for (Py_ssize_t i = 0; i < nargs; ++i) slots[i] = args[i];
        return call_body(f, slots);
    }
    PyObject* stack[kStackSlots];
    std::vector<PyObject*> heap;
    PyObject** slots = stack;
    // Sixteen parameters still fit the stack array; seventeen switch to the vector, whose entries
    // start out null. The vector must live until call_body returns, as slots points into it.
    if (f->n_params > kStackSlots) {
        heap.resize(f->n_params);
        slots = heap.data();
    }
    PyObject* owned[2];
    PyObject* result = nullptr;
    if (bind_arguments(f, args, nargs, kwnames, slots, owned) == 0) result = call_body(f, slots);
    // Both entries are released whatever bind_arguments returned, so it has to set both on its
    // failing paths too. They go only after the body has run, because slots may point at them.
    Py_XDECREF(owned[0]);
    Py_XDECREF(owned[1]);
    return result;
}

// The entry from CPython: no C++ exception may unwind through its frames.
PyObject* vectorcall(PyObject* self, PyObject* const* args, size_t nargsf, PyObject* kwnames) noexcept {
    return guarded([&] { return vectorcall_impl(self, args, nargsf, kwnames); });
}

// Lookup on the class passes a null obj and yields the function itself; lookup on an instance
// yields a bound method that puts obj in front of the arguments.
PyObject* descr_get(PyObject* self, PyObject* obj, PyObject*) noexcept {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

// Reports the references this object owns. The weak reference list is left out because it owns
// nothing, and a new owning field has to be added here as well as to the release code.
int traverse(PyObject* self, visitproc visit, void* arg) {
    auto* f = (NativeFunction*)self;
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f->dict);
    Py_VISIT(f->name);
    Py_VISIT(f->qualname);
    Py_VISIT(f->module);
    Py_VISIT(f->doc);
    Py_VISIT(f->annotations);
    Py_VISIT(f->defaults);
    Py_VISIT(f->kwdefaults);
    Py_VISIT(f->globals);
    Py_VISIT(f->owner);
    Py_VISIT(f->names);
    Py_VISIT(f->ret_type);
    for (int i = 0; i < f->n_params; ++i) {
        if (f->slot_defaults) Py_VISIT(f->slot_defaults[i]);
        if (f->type_texts) Py_VISIT(f->type_texts[i]);
    }
    return 0;
}

// Breaks cycles by dropping the fields that can lead back to the function. The qualified name
// stays until dealloc, since repr formats it and needs a str there.
int clear(PyObject* self) {
    auto* f = (NativeFunction*)self;
    Py_CLEAR(f->dict);
    Py_CLEAR(f->annotations);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->kwdefaults);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->owner);
    Py_CLEAR(f->doc);
    for (int i = 0; i < f->n_params; ++i) {
        // The array can be null when make_function fails between setting n_params and allocating
        // it, and dealloc comes through here.
        if (f->slot_defaults) Py_CLEAR(f->slot_defaults[i]);
    }
    return 0;
}

// Also handles a half-built object from make_function, relying on zeroed fields. Untracking comes
// first so that a collection started by the releases below never visits a partly emptied object.
// The arrays are freed only after their entries are released.
void dealloc(PyObject* self) {
    auto* f = (NativeFunction*)self;
    PyObject_GC_UnTrack(self);
    if (f->weaklist) PyObject_ClearWeakRefs(self);
    clear(self);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->module);
    Py_CLEAR(f->names);
    Py_CLEAR(f->ret_type);
    for (int i = 0; i < f->n_params; ++i)
        if (f->type_texts) Py_CLEAR(f->type_texts[i]);
    PyMem_Free(f->slot_defaults);
    PyMem_Free(f->type_texts);
    PyMem_Free(f->kinds);
    PyTypeObject* tp = Py_TYPE(self);
    tp->tp_free(self);
}

PyObject* repr(PyObject* self) noexcept {
    return PyUnicode_FromFormat("<function %U at %p>", ((NativeFunction*)self)->qualname, self);
}

#define RT_GETTER(field)                                                           \
    [](PyObject* self, void*) -> PyObject* {                                       \
        PyObject* v = ((NativeFunction*)self)->field;                              \
        return Py_NewRef(v ? v : Py_None);                                         \
    }

// Writable string attributes (functools.wraps and tests assign them).
int set_str(PyObject** field, PyObject* value, const char* what) {
    // A null value means the attribute is being deleted, which is refused like a non-str, so name
    // and qualname always hold a str once set.
    if (!value || !PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be set to a string object", what);
        return -1;
    }
    Py_INCREF(value);
    // Stores the new value before releasing the old one, so code run by that release finds a valid
    // field.
    Py_SETREF(*field, value);
    return 0;
}

int set_name(PyObject* self, PyObject* v, void*) { return set_str(&((NativeFunction*)self)->name, v, "__name__"); }
int set_qualname(PyObject* self, PyObject* v, void*) {
    return set_str(&((NativeFunction*)self)->qualname, v, "__qualname__");
}
// Deleting the attribute arrives as a null v and leaves the field null, which the getters report
// as None.
int set_any(PyObject** field, PyObject* v) {
    Py_XINCREF(v);
    Py_XSETREF(*field, v);
    return 0;
}
int set_module(PyObject* self, PyObject* v, void*) { return set_any(&((NativeFunction*)self)->module, v); }
int set_doc(PyObject* self, PyObject* v, void*) { return set_any(&((NativeFunction*)self)->doc, v); }
int set_annotations(PyObject* self, PyObject* v, void*) {
    if (v && !PyDict_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    return set_any(&((NativeFunction*)self)->annotations, v);
}
PyObject* get_annotations(PyObject* self, void*) {
    auto* f = (NativeFunction*)self;
    // Filled in again after a deletion, so the caller always gets a dict it can write to. If the
    // allocation fails, null goes back with the error set.
    if (!f->annotations) f->annotations = PyDict_New();
    return Py_XNewRef(f->annotations);
}
PyObject* get_signature(PyObject* self, void*) { return build_signature((NativeFunction*)self); }
PyObject* get_globals(PyObject* self, void*) { return Py_NewRef(((NativeFunction*)self)->globals); }

// Rows with a null setter are read-only. A setter for the defaults would change only the visible
// tuple or dict, not slot_defaults, which holds its own references.
PyGetSetDef getset[] = {
    {"__name__", RT_GETTER(name), set_name, nullptr, nullptr},
    {"__qualname__", RT_GETTER(qualname), set_qualname, nullptr, nullptr},
    {"__module__", RT_GETTER(module), set_module, nullptr, nullptr},
    {"__doc__", RT_GETTER(doc), set_doc, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__defaults__", RT_GETTER(defaults), nullptr, nullptr, nullptr},
    {"__kwdefaults__", RT_GETTER(kwdefaults), nullptr, nullptr, nullptr},
    {"__globals__", get_globals, nullptr, nullptr, nullptr},
    {"__signature__", get_signature, nullptr, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Like Python functions, pickled and (deep-)copied by reference to their qualified name.
PyObject* reduce(PyObject* self, PyObject*) noexcept { return Py_NewRef(((NativeFunction*)self)->qualname); }

PyMethodDef methods[] = {
    {"__reduce__", reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyMemberDef members[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(NativeFunction, vectorcall), READONLY, nullptr},
    {"__dictoffset__", T_PYSSIZET, offsetof(NativeFunction, dict), READONLY, nullptr},
    {"__weaklistoffset__", T_PYSSIZET, offsetof(NativeFunction, weaklist), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

PyTypeObject NativeFunctionType = [] {
    PyTypeObject t{PyVarObject_HEAD_INIT(nullptr, 0)};
    t.tp_name = "function";
    t.tp_basicsize = sizeof(NativeFunction);
    // The method descriptor flag lets the interpreter call obj.f(x) as f(obj, x) without creating
    // a bound method, so descr_get must keep meaning the same thing. Without the base type flag
    // the type cannot be subclassed, which makes the exact test in is_native_function sufficient.
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR;
    t.tp_vectorcall_offset = offsetof(NativeFunction, vectorcall);
    // Routes tuple-and-dict calls through the object's own vectorcall pointer, so both calling
    // styles share one binding path.
    t.tp_call = PyVectorcall_Call;
    t.tp_descr_get = descr_get;
    t.tp_dealloc = dealloc;
    t.tp_traverse = traverse;
    t.tp_clear = clear;
    t.tp_repr = repr;
    t.tp_getset = getset;
    t.tp_members = members;
    t.tp_methods = methods;
    t.tp_dictoffset = offsetof(NativeFunction, dict);
    t.tp_weaklistoffset = offsetof(NativeFunction, weaklist);
    return t;
}();

namespace {
namespace ZARNIK_UNIT {

// Returns a new reference. Null means either a required parameter, with no error set, or a
// failure, so callers check the tag first.
PyObject* make_default(const Default& d, PyObject* globals) {
    switch (d.tag) {
        case Default::Required: return nullptr;
        case Default::None: return Py_NewRef(Py_None);
        case Default::Int: return PyLong_FromLongLong(d.i);
        case Default::Float: return PyFloat_FromDouble(d.f);
        case Default::Bool: return PyBool_FromLong((long)d.i);
        case Default::Str: return PyUnicode_FromString(d.s);
        case Default::Computed: return d.compute(globals);
    }
    return nullptr;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

// Returns a new reference, or null with an error set. With self_param, a parameter called
// self_name is put before the table's own, and every index and count below includes it.
PyObject* make_function(const FuncSpec& spec, PyObject* globals, const char* qualname_prefix, bool self_param,
                        const char* self_name) {
    if (PyType_Ready(&NativeFunctionType) < 0) return nullptr;
    auto* f = PyObject_GC_New(NativeFunction, &NativeFunctionType);
    if (!f) return nullptr;
    // Zero every field after the header so dealloc is safe on any early failure.
    memset((char*)f + sizeof(PyObject), 0, sizeof(NativeFunction) - sizeof(PyObject));
    f->vectorcall = vectorcall;
    f->body = spec.body;
    f->gen = spec.gen;
    // Owns the object from here, so each early return runs dealloc on whatever has been filled in
    // so far.
    py::object guard = py::reinterpret_steal<py::object>((PyObject*)f);

    std::vector<Param> params;
    if (self_param) params.push_back(arg(self_name));
    params.insert(params.end(), spec.params.begin(), spec.params.end());
    const int n = (int)params.size();
    // A negative arity skips the check. A method whose table lists two parameters has n = 3 with
    // self, so a body naming two is refused here, before any call could misread its slots.
    if (spec.body.arity() >= 0 && spec.body.arity() != n) {
        PyErr_Format(PyExc_SystemError, "%s%s%s: its body names %d bound arguments; its table declares %d",
                     qualname_prefix ? qualname_prefix : "", qualname_prefix ? "." : "", spec.name,
                     spec.body.arity(), n);
        return nullptr;
    }
    f->n_params = n;
    // Zeroed memory lets dealloc walk all n entries even if filling stops halfway. Asking for at
    // least one element keeps null meaning out of memory for a function without parameters.
    f->slot_defaults = (PyObject**)PyMem_Calloc(n ? n : 1, sizeof(PyObject*));
    f->type_texts = (PyObject**)PyMem_Calloc(n ? n : 1, sizeof(PyObject*));
    f->kinds = (unsigned char*)PyMem_Calloc(n ? n : 1, 1);
    if (!f->slot_defaults || !f->type_texts || !f->kinds) return PyErr_NoMemory();
    // Zero is a valid index, so the cleared fields would otherwise claim that the first parameter
    // is *args.
    f->varargs_at = f->varkw_at = -1;
    f->first_kwonly = -1;

    // The names before their tuple: the collector reaches the tuple once it exists, and the loop
    // below runs app code (computed defaults).
    std::vector<py::object> names;
    for (const Param& p : params) {
        PyObject* pname = PyUnicode_InternFromString(p.name);
        if (!pname) return nullptr;
        names.push_back(py::reinterpret_steal<py::object>(pname));
    }
    f->names = PyTuple_New(n);
    if (!f->names) return nullptr;
    for (int i = 0; i < n; ++i) PyTuple_SET_ITEM(f->names, i, names[(size_t)i].release().ptr());
    f->name = PyUnicode_InternFromString(spec.name);
    if (!f->name) return nullptr;
    if (qualname_prefix)
        f->qualname = PyUnicode_FromFormat("%s.%s", qualname_prefix, spec.name);
    else
        f->qualname = Py_NewRef(f->name);
    if (!f->qualname) return nullptr;
    // Recording a second, different body under the same qualified name empties the expectation,
    // and then neither function passes the guard by name.
    remember_body(f->qualname, spec.body, spec.gen);  // what the fast-path guard expects of it
    f->module = PyDict_GetItemString(globals, "__name__");
    // The lookup gives a borrowed reference, or null when the globals have no __name__; the module
    // attribute then reads as None.
    Py_XINCREF(f->module);
    f->doc = spec.doc ? PyUnicode_FromString(spec.doc) : Py_NewRef(Py_None);
    f->globals = Py_NewRef(globals);
    f->annotations = PyDict_New();
    if (!f->annotations || !f->doc) return nullptr;

    std::vector<PyObject*> pos_defaults;
    bool seen_default = false;
    for (int i = 0; i < n; ++i) {
        const Param& p = params[i];
        PyObject* pname = PyTuple_GET_ITEM(f->names, i);
        f->kinds[i] = (unsigned char)p.kind;
        if (p.type) {
            f->type_texts[i] = PyUnicode_FromString(p.type);
            if (!f->type_texts[i] || PyDict_SetItem(f->annotations, pname, f->type_texts[i]) < 0) return nullptr;
        }
        switch (p.kind) {
            case Kind::PosOrKw:
                f->n_pos++;
                if (p.def.tag == Default::Required) {
                    // Keeps the defaulted positional parameters in one unbroken run at the end,
                    // which the __defaults__ slice below depends on.
                    if (seen_default) {
                        PyErr_Format(PyExc_SystemError, "%s: non-default argument follows default argument", spec.name);
                        return nullptr;
                    }
                    f->n_pos_required++;
                } else {
                    seen_default = true;
                }
                break;
            case Kind::KwOnly:
                if (f->first_kwonly < 0) f->first_kwonly = i;
                f->n_kwonly++;
                break;
            case Kind::VarArgs: f->varargs_at = i; break;
            case Kind::VarKw: f->varkw_at = i; break;
        }
        if (p.def.tag != Default::Required) {
            f->slot_defaults[i] = make_default(p.def, globals);
            if (!f->slot_defaults[i]) return nullptr;
        }
    }
    // Without keyword-only parameters this is where they would start: for (self, a, *args, **kw)
    // it is 2 + 1 = 3, the index of **kw.
    if (f->first_kwonly < 0) f->first_kwonly = f->n_pos + (f->varargs_at >= 0 ? 1 : 0);
    if (spec.ret) {
        f->ret_type = PyUnicode_FromString(spec.ret);
        if (!f->ret_type || PyDict_SetItemString(f->annotations, "return", f->ret_type) < 0) return nullptr;
    }
    // For (self, a, b=1, c=2), n_pos is 4 and n_pos_required 2, so slots 2 and 3 become a tuple of
    // two. Slot indexes match positions only because positional parameters lead the table.
    if (f->n_pos > f->n_pos_required) {
        f->defaults = PyTuple_New(f->n_pos - f->n_pos_required);
        if (!f->defaults) return nullptr;
        for (int i = f->n_pos_required; i < f->n_pos; ++i)
            PyTuple_SET_ITEM(f->defaults, i - f->n_pos_required, Py_NewRef(f->slot_defaults[i]));
    }
    // The dict is created at the first keyword-only default, so a function without one keeps null
    // and shows None. Required keyword-only parameters get no entry.
    for (int i = 0; i < n; ++i) {
        if (f->kinds[i] == (unsigned char)Kind::KwOnly && f->slot_defaults[i]) {
            if (!f->kwdefaults && !(f->kwdefaults = PyDict_New())) return nullptr;
            if (PyDict_SetItem(f->kwdefaults, PyTuple_GET_ITEM(f->names, i), f->slot_defaults[i]) < 0) return nullptr;
        }
    }
    // Comes last because computed defaults can run a collection, which must not visit an
    // unfinished object. Nothing after this can fail.
    PyObject_GC_Track((PyObject*)f);
    return guard.release().ptr();
}

}  // namespace rt
