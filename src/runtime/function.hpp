// The native function type: one object type for every function and method of the modules.
#pragma once

#include "runtime/runtime.hpp"

namespace rt {

struct NativeFunction {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    PyObject* dict;         // __dict__ (abstractmethod, functools.wraps write here)
    PyObject* name;
    PyObject* qualname;
    PyObject* module;
    PyObject* doc;
    PyObject* annotations;  // dict
    PyObject* defaults;     // tuple or null (__defaults__)
    PyObject* kwdefaults;   // dict or null (__kwdefaults__)
    PyObject* globals;      // module dict
    PyObject* owner;        // defining class, or null
    PyObject* weaklist;
    // Binding layout, fixed at creation.
    PyObject* names;        // tuple of parameter names in declaration order
    PyObject** slot_defaults;  // per parameter: default (owned) or null
    int n_params;           // all parameters incl. self, *args, **kwargs
    int n_pos;              // positional-or-keyword, incl. self
    int n_pos_required;     // leading positional parameters without default
    int n_kwonly;
    int varargs_at;         // index of *args, or -1
    int varkw_at;           // index of **kwargs, or -1
    int first_kwonly;       // index of the first keyword-only parameter
    unsigned char* kinds;   // Kind per parameter
    PyObject** type_texts;  // annotation per parameter (owned) or null
    PyObject* ret_type;     // result annotation or null
    Body body;
    GenBody gen;
};

extern PyTypeObject NativeFunctionType;

inline bool is_native_function(PyObject* o) { return Py_IS_TYPE(o, &NativeFunctionType); }

// Bind (args, nargs, kwnames) into `slots` (size n_params). Owned temporaries (the *args
// tuple, the **kwargs dict) are returned through `owned` and must be released by the caller.
int bind_arguments(NativeFunction* f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   PyObject** slots, PyObject** owned);

PyObject* build_signature(NativeFunction* f);

}  // namespace rt
