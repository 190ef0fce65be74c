// Errors, global lookup, numbers, imports and `with` blocks shared by all module bodies.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "runtime/ops.hpp"
#include "runtime/runtime.hpp"

namespace rt {

void translate_exception() {
    try {
        throw;
    } catch (Raised&) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (py::builtin_exception& e) {
        e.set_error();
    } catch (std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (std::exception& e) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
}

namespace detail {
// Stacks grow down: the stack's end plus a margin for the deepest stretch of C between two checks (a
// body, the interpreter calls it makes, error formatting). 1 when the stack is unknown.
constinit thread_local const char* stack_floor __attribute__((tls_model("initial-exec"))) = nullptr;
}  // namespace detail

namespace {
namespace ZARNIK_UNIT {

const char* find_stack_floor() {
    pthread_attr_t attr;
    void* end = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        if (pthread_attr_getstack(&attr, &end, &size) != 0) end = nullptr;
        pthread_attr_destroy(&attr);
    }
    if (!end) return reinterpret_cast<const char*>(1);
    std::size_t margin = std::clamp<std::size_t>(size / 8, 32 << 10, 256 << 10);
    return static_cast<const char*>(end) + margin;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

bool detail::stack_exhausted_slow(const char* where) {
    const char*& floor = stack_floor;
    if (!floor) floor = find_stack_floor();
    if (static_cast<const char*>(__builtin_frame_address(0)) > floor) return false;
    PyErr_Format(PyExc_RecursionError, "maximum recursion depth exceeded%s", where);
    return true;
}

void throw_not_implemented(const char* msg) {
    PyErr_SetString(PyExc_NotImplementedError, msg);
    throw Raised{};
}

py::object Call::global(PyObject* name) const { return ops::global(globals, name); }
py::object GenArgs::global(PyObject* name) const { return ops::global(globals.ptr(), name); }

bool plain_number(PyObject* o, double& out) {
    if (PyFloat_CheckExact(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    if (PyLong_CheckExact(o)) {
        int overflow = 0;
        long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
        if (overflow || (v > (1LL << 53)) || (v < -(1LL << 53))) return false;  // keep exact-int semantics
        out = (double)v;
        return true;
    }
    return false;
}

namespace {
namespace ZARNIK_UNIT {
// Special-method lookup on the type, bound to the instance, as the `with` statement does: null
// with no error set when the type has none.
PyObject* lookup_special(PyObject* self, PyObject* name) {
    PyObject* res = _PyType_Lookup(Py_TYPE(self), name);
    if (!res) return nullptr;
    descrgetfunc f = Py_TYPE(res)->tp_descr_get;
    if (!f) return Py_NewRef(res);
    // Held across __get__: finding it on the descriptor's type may run app code that drops `res`.
    Py_INCREF(res);
    PyObject* bound = f(res, self, (PyObject*)Py_TYPE(self));
    Py_DECREF(res);
    return bound;
}

// exit(type, value, traceback) with the body's exception as the one being handled, as the
// interpreter runs __exit__ (sys.exception() sees it; an error raised there gets it as context).
PyObject* call_exit(PyObject* exit, PyObject* type, PyObject* value, PyObject* tb) {
    PyObject* outer = PyErr_GetHandledException();
    PyErr_SetHandledException(value);
    PyObject* r = PyObject_CallFunctionObjArgs(exit, type, value, tb ? tb : Py_None, nullptr);
    PyErr_SetHandledException(outer);
    Py_XDECREF(outer);
    return r;
}
}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

// The interpreter's `with` (3.11 BEFORE_WITH, WITH_EXCEPT_START): __enter__ and __exit__ looked
// up on the type first, __exit__ told of the body's exception, which it may suppress. A suppressed
// exception leaves the block as a normal exit: whatever the body was to produce stays unset, and
// the caller goes on as the code after the block would.
int with_context_impl(PyObject* manager, int (*body)(void*, PyObject*), void* data) {
    PyObject* enter = lookup_special(manager, RT_NAME("__enter__"));
    if (!enter) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_TypeError, "'%.200s' object does not support the context manager protocol",
                         Py_TYPE(manager)->tp_name);
        return -1;
    }
    PyObject* exit = lookup_special(manager, RT_NAME("__exit__"));
    if (!exit) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_TypeError,
                         "'%.200s' object does not support the context manager protocol (missed __exit__ method)",
                         Py_TYPE(manager)->tp_name);
        Py_DECREF(enter);
        return -1;
    }
    PyObject* entered = PyObject_CallNoArgs(enter);
    Py_DECREF(enter);
    if (!entered) {
        Py_DECREF(exit);
        return -1;
    }
    int rc = body(data, entered);
    Py_DECREF(entered);
    if (rc == 0) {
        PyObject* r = PyObject_CallFunctionObjArgs(exit, Py_None, Py_None, Py_None, nullptr);
        Py_DECREF(exit);
        if (!r) return -1;
        Py_DECREF(r);
        return 0;
    }
    PyObject *type, *value, *tb;
    PyErr_Fetch(&type, &value, &tb);
    PyErr_NormalizeException(&type, &value, &tb);
    if (tb) PyException_SetTraceback(value, tb);
    PyObject* r = call_exit(exit, type, value, tb);
    Py_DECREF(exit);
    if (!r) {
        _PyErr_ChainExceptions(type, value, tb);  // the exit's error, with the body's as context
        return -1;
    }
    int suppress = PyObject_IsTrue(r);
    Py_DECREF(r);
    if (suppress < 0) {
        _PyErr_ChainExceptions(type, value, tb);
        return -1;
    }
    if (suppress) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(tb);
        return 0;
    }
    PyErr_Restore(type, value, tb);
    return -1;
}

int import_as(PyObject* globals, const char* name, const char* as) {
    PyObject* m = PyImport_ImportModuleLevel(name, globals, nullptr, nullptr, 0);
    if (!m) return -1;
    int rc = PyDict_SetItemString(globals, as ? as : name, m);
    Py_DECREF(m);
    return rc;
}

int import_from(PyObject* globals, const char* module, std::initializer_list<const char*> names, int level) {
    auto own = [](PyObject* p) { return py::reinterpret_steal<py::object>(p); };
    py::object fromlist = own(PyList_New(0));
    if (!fromlist) return -1;
    for (const char* n : names) {
        py::object s = own(PyUnicode_FromString(n));
        if (!s || PyList_Append(fromlist.ptr(), s.ptr()) < 0) return -1;
    }
    py::object m = own(PyImport_ImportModuleLevel(module, globals, nullptr, fromlist.ptr(), level));
    if (!m) return -1;
    for (const char* n : names) {
        py::object v = own(PyObject_GetAttrString(m.ptr(), n));
        if (!v) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
            PyErr_Clear();
            py::object mname = own(PyObject_GetAttrString(m.ptr(), "__name__"));
            if (!mname) PyErr_Clear();
            py::object mfile = own(PyObject_GetAttrString(m.ptr(), "__file__"));
            if (!mfile) PyErr_Clear();
            py::object msg = own(
                mfile ? PyUnicode_FromFormat("cannot import name '%s' from '%S' (%S)", n, mname.ptr(), mfile.ptr())
                      : PyUnicode_FromFormat("cannot import name '%s' from '%S' (unknown location)", n, mname.ptr()));
            if (msg) PyErr_SetImportError(msg.ptr(), mname.ptr(), mfile.ptr());
            return -1;
        }
        if (PyDict_SetItemString(globals, n, v.ptr()) < 0) return -1;
    }
    return 0;
}

// `from module import *` as the interpreter's import_all_from: the names of `__all__`, or else
// the public names of the module's dict, each read from the module and bound in `globals`.
int import_star(PyObject* globals, const char* module) noexcept {
    return attempt([&] {
        using namespace ops;
        py::object fromlist = steal(PyTuple_Pack(1, RT_NAME("*")));
        py::object mod = steal(PyImport_ImportModuleLevel(module, globals, nullptr, fromlist.ptr(), 0));
        PyObject* found = nullptr;
        if (_PyObject_LookupAttr(mod.ptr(), RT_NAME("__all__"), &found) < 0) throw Raised{};
        py::object names = py::reinterpret_steal<py::object>(found);
        bool public_only = !names;
        if (public_only) {
            if (_PyObject_LookupAttr(mod.ptr(), RT_NAME("__dict__"), &found) < 0) throw Raised{};
            py::object dict = py::reinterpret_steal<py::object>(found);
            if (!dict) {
                PyErr_SetString(PyExc_ImportError, "from-import-* object has no __dict__ and no __all__");
                throw Raised{};
            }
            names = steal(PyMapping_Keys(dict.ptr()));
        }
        for (Py_ssize_t pos = 0;; ++pos) {
            PyObject* n = PySequence_GetItem(names.ptr(), pos);
            if (!n) {
                if (!PyErr_ExceptionMatches(PyExc_IndexError)) throw Raised{};
                PyErr_Clear();
                return;
            }
            py::object name = py::reinterpret_steal<py::object>(n);
            if (!PyUnicode_Check(n)) {
                PyErr_Format(PyExc_TypeError, "%s in %s.%s must be str, not %.100s", public_only ? "Key" : "Item",
                             module, public_only ? "__dict__" : "__all__", Py_TYPE(n)->tp_name);
                throw Raised{};
            }
            if (public_only && PyUnicode_GET_LENGTH(n) > 0 && PyUnicode_READ_CHAR(n, 0) == '_') continue;
            py::object value = steal(PyObject_GetAttr(mod.ptr(), n));
            if (PyDict_SetItem(globals, n, value.ptr()) < 0) throw Raised{};
        }
    });
}

void raise_from_current(PyObject* type, const char* message) noexcept {
    PyObject *t, *v, *tb;
    PyErr_Fetch(&t, &v, &tb);
    PyErr_NormalizeException(&t, &v, &tb);
    if (tb) PyException_SetTraceback(v, tb);
    Py_XDECREF(t);
    Py_XDECREF(tb);
    PyErr_SetString(type, message);
    if (!v) return;
    PyObject *t2, *v2, *tb2;
    PyErr_Fetch(&t2, &v2, &tb2);
    PyErr_NormalizeException(&t2, &v2, &tb2);
    if (v2) {
        Py_INCREF(v);
        PyException_SetCause(v2, v);    // steals; also sets __suppress_context__
        PyException_SetContext(v2, v);  // steals the reference taken by the fetch
    } else {
        Py_DECREF(v);
    }
    PyErr_Restore(t2, v2, tb2);
}

PyObject* finish_finally(PyObject* result, PyObject* cleaned, PyObject* type, PyObject* value,
                         PyObject* traceback) noexcept {
    if (!cleaned) {
        Py_XDECREF(result);
        if (type) _PyErr_ChainExceptions(type, value, traceback);  // the body's error as __context__
        return nullptr;
    }
    Py_DECREF(cleaned);
    PyErr_Restore(type, value, traceback);
    return result;
}

void init_pybind11() { py::detail::get_internals(); }

}  // namespace rt
