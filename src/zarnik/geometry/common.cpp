/*
 * Compares numbers and coordinate triples with the results and errors the Python expressions would
 * give, and checks indices into such triples. A coordinate comparison reads one pair of attributes
 * at a time, fetches the tolerances from the module globals and then either computes in C or calls
 * the `math.isclose` found there. The int results are three-valued: -1 means a Python error is
 * set, so callers test for a negative value before using the result as a truth value.
 */
#include "zarnik/geometry/common.hpp"

#include "runtime/guard.hpp"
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

int isclose_objects(PyObject* globals, PyObject* a, PyObject* b, PyObject* rel_tol, PyObject* abs_tol) {
    double da, db, rt_, at;
    // A negative or NaN tolerance fails the >= 0 tests and takes the slow path, where math.isclose
    // itself raises for a negative one.
    if (as_double(a, da) && as_double(b, db) && as_double(rel_tol, rt_) && as_double(abs_tol, at) && rt_ >= 0 &&
        at >= 0 && rt::world_intact(globals))
        return num::isclose(da, db, rt_, at);
    bool close = false;
    if (rt::attempt([&] {
            py::object isclose = attr(rt::ops::global(globals, N("math")), N("isclose"));
            close = rt::ops::truth(rt::ops::call(isclose, {a, b, rel_tol, abs_tol}, RT_KWNAMES("rel_tol", "abs_tol")));
        }) < 0)
        return -1;
    return close;
}

int isclose_kit(PyObject* globals, PyObject* a, PyObject* b) {
    // Held: a lookup or the comparison may run app code that rebinds them in the globals.
    py::object tol[2];
    if (rt::attempt([&] {
            tol[0] = rt::ops::global(globals, N("ISCLOSE_RTOL"));
            tol[1] = rt::ops::global(globals, N("ISCLOSE_ATOL"));
        }) < 0)
        return -1;
    return isclose_objects(globals, a, b, tol[0].ptr(), tol[1].ptr());
}

PyObject* coordinates_close(PyObject* globals, py::handle self, py::handle other, PyObject* const names[3]) {
    for (int i = 0; i < 3; ++i) {
        py::object a = owned(get_attr(self.ptr(), names[i]));
        if (!a) return nullptr;
        py::object b = owned(get_attr(other.ptr(), names[i]));
        if (!b) return nullptr;
        int close = isclose_kit(globals, a.ptr(), b.ptr());
        if (close < 0) return nullptr;
        // Stops at the first difference: if x differs, the y and z attributes are never read.
        if (!close) Py_RETURN_FALSE;
    }
    Py_RETURN_TRUE;
}

int equal(PyObject* a, PyObject* b) {
    py::object r = py::reinterpret_steal<py::object>(PyObject_RichCompare(a, b, Py_EQ));
    return r ? PyObject_IsTrue(r.ptr()) : -1;
}

int xyz_index(PyObject* index) {
    if (!PyLong_Check(index)) {
        py::object name = py::reinterpret_steal<py::object>(PyType_GetName(Py_TYPE(index)));
        if (name) PyErr_Format(PyExc_TypeError, "list indices must be integers, not %U", name.ptr());
        return -1;
    }
    // Exact ints and bools are read directly, so True selects 1. Negative indices do not wrap: -1
    // ends in IndexError, as does a number too large for long.
    if (PyLong_CheckExact(index) || PyBool_Check(index)) {
        int overflow = 0;
        long v = PyLong_AsLongAndOverflow(index, &overflow);
        if (!overflow && v >= 0 && v <= 2) return (int)v;
    } else {
        // Other int subclasses may define their own `__eq__`, so they are compared with 0, 1 and 2
        // in turn and the first match wins. An error raised by the comparison is passed on.
        for (long k = 0; k <= 2; ++k) {
            py::object kk = py::reinterpret_steal<py::object>(PyLong_FromLong(k));
            int eq = kk ? PyObject_RichCompareBool(index, kk.ptr(), Py_EQ) : -1;
            if (eq < 0) return -1;
            if (eq) return (int)k;
        }
    }
    PyErr_SetString(PyExc_IndexError, "list index out of range");
    return -1;
}

}  // namespace geo
