#include "zarnik/geometry/common.hpp"

#include "zarnik/geometry/closeness_kernel.hpp"

namespace geo {

namespace {
namespace ZARNIK_UNIT {
// Exactly the doubles math.isclose would read, for the types it converts without Python code.
bool as_double(PyObject* o, double& out) {
    if (PyFloat_Check(o)) {  // float subclasses (numpy.float64) are read directly by math.isclose
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    return rt::plain_number(o, out);
}
}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

PyObject* KwNames::make() {
    PyObject* t = PyTuple_New(n_);
    if (!t) throw rt::Raised{};
    for (int i = 0; i < n_; ++i) {
        PyObject* name = PyUnicode_InternFromString(names_[i]);
        if (!name) {
            Py_DECREF(t);
            throw rt::Raised{};
        }
        PyTuple_SET_ITEM(t, i, name);
    }
    tuple_ = t;
    return t;
}

int isclose_objects(PyObject* globals, PyObject* a, PyObject* b, PyObject* rel_tol, PyObject* abs_tol) {
    double da, db, rt_, at;
    if (as_double(a, da) && as_double(b, db) && as_double(rel_tol, rt_) && as_double(abs_tol, at) && rt_ >= 0 &&
        at >= 0)
        return num::isclose(da, db, rt_, at);
    PyObject* math = PyDict_GetItemWithError(globals, N("math"));
    if (!math) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'math' is not defined");
        return -1;
    }
    PyObject* fn = PyObject_GetAttr(math, N("isclose"));
    if (!fn) return -1;
    PyObject* args[4] = {a, b, rel_tol, abs_tol};
    static KwNames kw{"rel_tol", "abs_tol"};
    PyObject* names;
    try {
        names = kw.get();
    } catch (const rt::Raised&) {
        Py_DECREF(fn);
        return -1;
    }
    PyObject* r = PyObject_Vectorcall(fn, args, 2, names);
    Py_DECREF(fn);
    if (!r) return -1;
    int t = PyObject_IsTrue(r);
    Py_DECREF(r);
    return t;
}

int isclose_kit(PyObject* globals, PyObject* a, PyObject* b) {
    // Held: a lookup or the comparison may run app code that rebinds them in the globals.
    py::object tol[2];
    PyObject* names[2] = {N("ISCLOSE_RTOL"), N("ISCLOSE_ATOL")};
    for (int i = 0; i < 2; ++i) {
        PyObject* v = PyDict_GetItemWithError(globals, names[i]);
        if (!v) {
            if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%U' is not defined", names[i]);
            return -1;
        }
        tol[i] = py::reinterpret_borrow<py::object>(v);
    }
    return isclose_objects(globals, a, b, tol[0].ptr(), tol[1].ptr());
}

void unpack(py::handle seq, py::object* out, int n) {
    if (rt::unpack(seq, out, n) < 0) throw rt::Raised{};
}

int equal(PyObject* a, PyObject* b) {
    PyObject* r = PyObject_RichCompare(a, b, Py_EQ);
    if (!r) return -1;
    int t = PyObject_IsTrue(r);
    Py_DECREF(r);
    return t;
}

int xyz_index(PyObject* index) {
    if (!PyLong_Check(index)) {
        PyObject* name = PyType_GetName(Py_TYPE(index));
        if (!name) return -1;
        PyErr_Format(PyExc_TypeError, "list indices must be integers, not %U", name);
        Py_DECREF(name);
        return -1;
    }
    if (PyLong_CheckExact(index) || PyBool_Check(index)) {
        int overflow = 0;
        long v = PyLong_AsLongAndOverflow(index, &overflow);
        if (!overflow && v >= 0 && v <= 2) return (int)v;
    } else {
        for (long k = 0; k <= 2; ++k) {
            PyObject* kk = PyLong_FromLong(k);
            int eq = PyObject_RichCompareBool(index, kk, Py_EQ);
            Py_DECREF(kk);
            if (eq < 0) return -1;
            if (eq) return (int)k;
        }
    }
    PyErr_SetString(PyExc_IndexError, "list index out of range");
    return -1;
}

}  // namespace geo
