// Argument binding with CPython 3.11's own rules and TypeError texts (ceval's
// initialize_locals, missing_arguments, too_many_positional).
#include "runtime/function.hpp"

namespace rt {

namespace {
namespace ZARNIK_UNIT {

// "'a'", "'a' and 'b'", "'a', 'b', and 'c'"
PyObject* format_names(std::vector<PyObject*>& names) {
    // Holds each repr as an owned reference, so an early return on a failed repr releases the ones
    // already made. `names` must not be empty: the last return indexes n - 2 and n - 1.
    std::vector<py::object> reprs;
    for (PyObject* n : names) {
        PyObject* r = PyObject_Repr(n);
        if (!r) return nullptr;
        reprs.push_back(py::reinterpret_steal<py::object>(r));
    }
    size_t n = reprs.size();
    if (n == 1) return reprs[0].release().ptr();
    if (n == 2) return PyUnicode_FromFormat("%U and %U", reprs[0].ptr(), reprs[1].ptr());
    // Three or more names: all but the last two are joined first. For a, b, c, d the head gives
    // "'a', 'b'" and the result is "'a', 'b', 'c', and 'd'".
    py::list head;
    for (size_t i = 0; i + 2 < n; ++i) head.append(reprs[i]);
    py::object joined = py::reinterpret_steal<py::object>(PyUnicode_Join(py::str(", ").ptr(), head.ptr()));
    if (!joined) return nullptr;
    return PyUnicode_FromFormat("%U, %U, and %U", joined.ptr(), reprs[n - 2].ptr(), reprs[n - 1].ptr());
}

// Names every null slot in the chosen range, so it must run while null still means "not supplied".
// Required positional parameters occupy the front slots, and keyword-only ones a contiguous run
// from first_kwonly.
void missing_arguments(NativeFunction* f, PyObject** slots, bool positional) {
    int start, end;
    if (positional) {
        start = 0;
        end = f->n_pos_required;
    } else {
        start = f->first_kwonly;
        end = f->first_kwonly + f->n_kwonly;
    }
    std::vector<PyObject*> names;
    for (int i = start; i < end; ++i)
        if (!slots[i]) names.push_back(PyTuple_GET_ITEM(f->names, i));
    PyObject* text = format_names(names);
    if (!text) return;
    PyErr_Format(PyExc_TypeError, "%U() missing %i required %s argument%s: %U", f->qualname, (int)names.size(),
                 positional ? "positional" : "keyword-only", names.size() == 1 ? "" : "s", text);
    Py_DECREF(text);
}

// Reads `slots` to count the keyword-only arguments passed, so it must run after keywords are
// bound and before keyword-only defaults are filled in. With two positional parameters, one
// defaulted, a call passing three positionals and one keyword-only reads "takes from 1 to 2
// positional arguments but 3 positional arguments (and 1 keyword-only argument) were given".
void too_many_positional(NativeFunction* f, Py_ssize_t given, PyObject** slots) {
    Py_ssize_t kwonly_given = 0;
    for (int i = f->first_kwonly; i < f->first_kwonly + f->n_kwonly; ++i)
        if (slots[i]) ++kwonly_given;
    Py_ssize_t argcount = f->n_pos;
    Py_ssize_t defcount = f->n_pos - f->n_pos_required;
    bool plural;
    py::object sig;
    if (defcount) {
        plural = true;
        sig = py::reinterpret_steal<py::object>(PyUnicode_FromFormat("from %zd to %zd", argcount - defcount, argcount));
    } else {
        plural = argcount != 1;
        sig = py::reinterpret_steal<py::object>(PyUnicode_FromFormat("%zd", argcount));
    }
    if (!sig) return;
    py::object kwonly_sig;
    if (kwonly_given) {
        kwonly_sig = py::reinterpret_steal<py::object>(
            PyUnicode_FromFormat(" positional argument%s (and %zd keyword-only argument%s)", given != 1 ? "s" : "",
                                 kwonly_given, kwonly_given != 1 ? "s" : ""));
    } else {
        kwonly_sig = py::reinterpret_steal<py::object>(PyUnicode_FromString(""));
    }
    if (!kwonly_sig) return;
    PyErr_Format(PyExc_TypeError, "%U() takes %U positional argument%s but %zd%U %s given", f->qualname, sig.ptr(),
                 plural ? "s" : "", given, kwonly_sig.ptr(), given == 1 && !kwonly_given ? "was" : "were");
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

// Returns 0, or -1 with a Python error set. Slots hold borrowed references; the only new ones are
// the tuple and dict left in `owned`, which may already be set when -1 is returned.
int bind_arguments(NativeFunction* f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames, PyObject** slots,
                   PyObject** owned) {
    const int n_params = f->n_params;
    for (int i = 0; i < n_params; ++i) slots[i] = nullptr;
    owned[0] = owned[1] = nullptr;

    const Py_ssize_t n = nargs < f->n_pos ? nargs : f->n_pos;
    for (Py_ssize_t i = 0; i < n; ++i) slots[i] = args[i];

    if (f->varargs_at >= 0) {
        // With n_pos 2 and nargs 5, extra is 3. With no surplus the slot still gets an empty
        // tuple, not null.
        Py_ssize_t extra = nargs > f->n_pos ? nargs - f->n_pos : 0;
        PyObject* t = PyTuple_New(extra);
        if (!t) return -1;
        for (Py_ssize_t i = 0; i < extra; ++i) {
            // PyTuple_SET_ITEM steals a reference and args are borrowed, hence the increment.
            Py_INCREF(args[f->n_pos + i]);
            PyTuple_SET_ITEM(t, i, args[f->n_pos + i]);
        }
        owned[0] = t;
        slots[f->varargs_at] = t;
    }
    if (f->varkw_at >= 0) {
        PyObject* d = PyDict_New();
        if (!d) return -1;
        owned[1] = d;
        slots[f->varkw_at] = d;
    }

    if (kwnames) {
        Py_ssize_t nkw = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            PyObject* key = PyTuple_GET_ITEM(kwnames, k);
            // Keyword values follow all the positionals in args, so the offset is nargs, not the
            // clamped n.
            PyObject* value = args[nargs + k];
            if (!PyUnicode_Check(key)) {
                PyErr_Format(PyExc_TypeError, "%U() keywords must be strings", f->qualname);
                return -1;
            }
            int j = -1;
            for (int i = 0; i < n_params; ++i) {  // interned names: pointer compare first
                // Skips both VarArgs and VarKw, the last two kinds, so a keyword spelled like the
                // `*args` parameter cannot overwrite its tuple.
                if (f->kinds[i] >= (unsigned char)Kind::VarArgs) continue;
                if (PyTuple_GET_ITEM(f->names, i) == key) { j = i; break; }
            }
            // An equal name may be a different string object, for instance one built at run time,
            // so compare by value before calling it unknown.
            if (j < 0) {
                for (int i = 0; i < n_params; ++i) {
                    if (f->kinds[i] >= (unsigned char)Kind::VarArgs) continue;
                    int eq = PyUnicode_Compare(PyTuple_GET_ITEM(f->names, i), key);
                    // PyUnicode_Compare also returns -1 for "less than"; only a set error marks
                    // failure.
                    if (eq == -1 && PyErr_Occurred()) return -1;
                    if (eq == 0) { j = i; break; }
                }
            }
            if (j < 0) {
                if (f->varkw_at < 0) {
                    PyErr_Format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'", f->qualname, key);
                    return -1;
                }
                if (PyDict_SetItem(owned[1], key, value) < 0) return -1;
                continue;
            }
            // Defaults are not applied yet, so a filled slot means the caller already passed this
            // one, as in f(1, a=2).
            if (slots[j]) {
                PyErr_Format(PyExc_TypeError, "%U() got multiple values for argument '%S'", f->qualname, key);
                return -1;
            }
            slots[j] = value;
        }
    }

    // Checked after the keywords, so a bad keyword is reported ahead of surplus positionals.
    if (nargs > f->n_pos && f->varargs_at < 0) {
        too_many_positional(f, nargs, slots);
        return -1;
    }
    if (nargs < f->n_pos) {
        // Slots below nargs were filled by position; only later ones can be empty.
        for (int i = (int)nargs; i < f->n_pos_required; ++i) {
            if (!slots[i]) {
                missing_arguments(f, slots, true);
                return -1;
            }
        }
        for (int i = f->n_pos_required; i < f->n_pos; ++i)
            if (!slots[i]) slots[i] = f->slot_defaults[i];
    }
    if (f->n_kwonly) {
        bool missing = false;
        // Goes through the whole range before failing, so one error names every missing
        // keyword-only argument.
        for (int i = f->first_kwonly; i < f->first_kwonly + f->n_kwonly; ++i) {
            if (slots[i]) continue;
            if (f->slot_defaults[i]) slots[i] = f->slot_defaults[i];
            else missing = true;
        }
        if (missing) {
            missing_arguments(f, slots, false);
            return -1;
        }
    }
    return 0;
}

}  // namespace rt
