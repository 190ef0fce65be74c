// Small helpers shared by the geometry bodies: attribute access by interned name, the
// module's tolerant comparison, and the index rules of Vector, Point and Line.
#pragma once

#include "runtime/ops.hpp"
#include "runtime/runtime.hpp"

#define N(text) RT_NAME(text)

namespace geo {

// Object operations are the runtime's; these names stay for the bodies that spell them geo::.
using rt::ops::attr;
using rt::ops::get_attr;
using rt::ops::set_attr;
using rt::ops::steal;
using rt::ops::store_attr;

// A C-API result held as owned, null kept for the caller to check: for hot paths whose errors are
// common and must not cost a throw.
inline py::object owned(PyObject* r) { return py::reinterpret_steal<py::object>(r); }

inline PyObject* not_implemented() { return py::reinterpret_borrow<py::object>(Py_NotImplemented).release().ptr(); }

// The float64 scalar type read from numpy, when it still is a built-in float subclass: a stand-in
// numpy may bind anything there, only a float's layout may be read as one, and a class written in
// Python (a heap type) may override the arithmetic the generic path runs. Null otherwise.
inline PyTypeObject* float_subtype(PyObject* t) {
    return t && PyType_Check(t) && !(((PyTypeObject*)t)->tp_flags & Py_TPFLAGS_HEAPTYPE) &&
                   PyType_IsSubtype((PyTypeObject*)t, &PyFloat_Type)
               ? (PyTypeObject*)t
               : nullptr;
}

// math.isclose(a, b, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL), the tolerances read from the
// module globals now. 1 close, 0 not, -1 error.
int isclose_kit(PyObject* globals, PyObject* a, PyObject* b);
// math.isclose(a, b, rel_tol, abs_tol) on objects: doubles in C when all four are plain floats.
int isclose_objects(PyObject* globals, PyObject* a, PyObject* b, PyObject* rel_tol, PyObject* abs_tol);

// The coordinate comparison of Point and Vector equality: isclose_kit on self.<n> and other.<n>
// for each of the three names, each pair read just before its test, stopping at the first that
// differs. A new reference to True or False, or null with the error set; never throws.
PyObject* coordinates_close(PyObject* globals, py::handle self, py::handle other, PyObject* const names[3]);

// `a, b, ... = seq` for exactly n values, with the runtime's own unpacking errors (throws).
inline void unpack(py::handle seq, py::object* out, int n) {
    if (rt::unpack(seq, out, n) < 0) throw rt::Raised{};
}

// bool(a == b) as the language evaluates it (no identity shortcut). 1, 0, or -1 on error.
int equal(PyObject* a, PyObject* b);

// Index rule of the coordinate triples: 0, 1 or 2; -1 with TypeError/IndexError set.
int xyz_index(PyObject* index);

}  // namespace geo
