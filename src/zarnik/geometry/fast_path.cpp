// Reading plain lines and points for the kernels (fast_path.hpp).
#include "zarnik/geometry/fast_path.hpp"

#include <cmath>
#include <cstring>

#include "runtime/str_keys.hpp"
#include "zarnik/geometry/objects.hpp"

namespace fast {

using geo::attr;
using geo::call;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// numpy's double scalar: a built-in (static) float subclass, which no app code can make, under
// numpy's name. Its arithmetic on plain values is the float's. Read off the type, not looked up:
// this runs on every coordinate.
bool is_numpy_float64(PyTypeObject* t) {
    return !(t->tp_flags & Py_TPFLAGS_HEAPTYPE) && PyType_IsSubtype(t, &PyFloat_Type) &&
           std::strcmp(t->tp_name, "numpy.float64") == 0;
}

// A coordinate the matrix product reads as exactly this double: an exact float, numpy's float64
// or a small exact int. An app float subclass may have arithmetic of its own, which the generic
// path runs.
bool coordinate(PyObject* v, double& out) {
    if (PyFloat_CheckExact(v) || is_numpy_float64(Py_TYPE(v))) {
        out = PyFloat_AS_DOUBLE(v);
    } else if (!rt::plain_number(v, out)) {
        return false;
    }
    return std::isfinite(out);
}

// The stored coordinate objects of a plain point and their numbers: 1 read, 0 not a plain
// point, -1 error.
int read_coordinates(Fast& f, PyObject* p, py::object values[3], double xyz[3]) {
    if (!Py_IS_TYPE(p, (PyTypeObject*)f.point_cls.ptr())) return 0;
    py::object dict = py::reinterpret_steal<py::object>(PyObject_GenericGetDict(p, nullptr));
    if (!dict) return -1;
    // Nothing but the coordinates (no member of the point shadowed on it), under exact str keys,
    // checked before any lookup: a str subclass's `__eq__` would run app code inside the fast path.
    if (!plain_point_dict(dict.ptr())) return 0;
    PyObject* names[3] = {N("_x"), N("_y"), N("_z")};
    for (int i = 0; i < 3; ++i) {
        values[i] = held_item(dict.ptr(), names[i]);
        if (!values[i]) return PyErr_Occurred() ? -1 : 0;
        if (!coordinate(values[i].ptr(), xyz[i])) return 0;
    }
    return 1;
}

int read_point(Fast& f, PyObject* p, double xyz[3]) {
    py::object values[3];
    return read_coordinates(f, p, values, xyz);
}

// The line's own reading of a stored point under any other matrix: m.dot([x, y, z, 1]) with the
// stored coordinate objects, the first three components. 1 read, 0 not plain, -1 error.
int product(Fast& f, PyObject* m, PyObject* p, double xyz[3]) {
    double plain[3];
    py::object values[3];  // the objects checked plain, not a second lookup's
    int rc = read_coordinates(f, p, values, plain);
    if (rc != 1) return rc;
    py::object column = py::reinterpret_steal<py::object>(PyList_New(0));
    py::object one = py::reinterpret_steal<py::object>(PyLong_FromLong(1));
    if (!column || !one) return -1;
    for (const py::object& v : values)
        if (PyList_Append(column.ptr(), v.ptr()) < 0) return -1;
    if (PyList_Append(column.ptr(), one.ptr()) < 0) return -1;
    py::object result = py::reinterpret_steal<py::object>(PyObject_CallMethodOneArg(m, N("dot"), column.ptr()));
    if (!result) return -1;
    PyObject* r = result.ptr();
    Py_buffer view;
    if (PyObject_GetBuffer(r, &view, PyBUF_RECORDS_RO) < 0) {
        PyErr_Clear();
        return 0;
    }
    rc = view.ndim == 1 && view.shape[0] == 4 && view.itemsize == 8 && is_format_double(view.format);
    for (int i = 0; i < 3 && rc; ++i) {
        std::memcpy(&xyz[i], (const char*)view.buf + i * view.strides[0], sizeof(double));
        rc = std::isfinite(xyz[i]);
    }
    PyBuffer_Release(&view);
    return rc;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

// A split dict (its keys shared with the class's instances) holds exact str keys alone: the
// interpreter turns it into a combined one when any other key goes in.
bool plain_point_dict(PyObject* dict) {
    if (PyDict_GET_SIZE(dict) != 3) return false;
    return ((PyDictObject*)dict)->ma_values || rt::keys::exact_str_keys(dict);
}

bool is_format_double(const char* fmt) {
    if (!fmt) return false;
    return !std::strcmp(fmt, "d") || !std::strcmp(fmt, "<d") || !std::strcmp(fmt, "=d") || !std::strcmp(fmt, "@d");
}

// 1 identity, 0 another float64 4x4 matrix, -1 error, 2 not a float64 4x4 array.
int matrix_kind(Fast& f, PyObject* m) {
    if (!Py_IS_TYPE(m, (PyTypeObject*)f.ndarray.ptr())) return 2;
    Py_buffer view;
    if (PyObject_GetBuffer(m, &view, PyBUF_RECORDS_RO) < 0) {
        PyErr_Clear();
        return 2;
    }
    int kind = 2;
    if (view.ndim == 2 && view.shape[0] == 4 && view.shape[1] == 4 && view.itemsize == 8 &&
        is_format_double(view.format)) {
        kind = 1;
        const char* base = (const char*)view.buf;
        for (int r = 0; r < 4 && kind == 1; ++r)
            for (int c = 0; c < 4; ++c) {
                double v;
                std::memcpy(&v, base + r * view.strides[0] + c * view.strides[1], sizeof v);
                // Bitwise +0.0 off the diagonal: a -0.0 entry can change the sign of a zero result.
                double want = r == c ? 1.0 : 0.0;
                if (std::memcmp(&v, &want, sizeof v) != 0) {
                    kind = 0;
                    break;
                }
            }
    }
    PyBuffer_Release(&view);
    return kind;
}

int fast_begin(PyObject* globals, Fast& f) {
    f.globals = globals;
    // First: the globals as the module left them hold exact str keys alone, so the lookups below
    // run no app code.
    f.world = rt::Asked(globals);
    if (!f.world) return 0;
    f.line_cls = held_item(globals, N("Line"));
    if (!f.line_cls) return PyErr_Occurred() ? -1 : 0;
    f.point_cls = held_item(globals, N("Point"));
    if (!f.point_cls) return PyErr_Occurred() ? -1 : 0;
    // Line and Point as the module made them: point equality is then the kernel's closeness test,
    // and every property and method the objects would go through is the library's own; with them
    // what the objects' bodies make on the way: vectors (directions, edges), and new lines, each
    // starting from the transformation `translation_matrix` gives.
    py::object vector = held_item(globals, N("Vector"));
    if (!vector) return PyErr_Occurred() ? -1 : 0;
    // The lookups in between ran nothing (exact str keys, held values).
    if (!rt::own_classes(f.world, {f.line_cls.ptr(), f.point_cls.ptr(), vector.ptr()}) ||
        !rt::own_global(f.world, N("translation_matrix")))
        return 0;
    py::object rtol = held_item(globals, N("ISCLOSE_RTOL"));
    if (!rtol) return PyErr_Occurred() ? -1 : 0;
    py::object atol = held_item(globals, N("ISCLOSE_ATOL"));
    if (!atol) return PyErr_Occurred() ? -1 : 0;
    if (!rt::plain_number(rtol.ptr(), f.tol.rtol) || !rt::plain_number(atol.ptr(), f.tol.atol)) return 0;
    if (!(f.tol.rtol >= 0) || !(f.tol.atol >= 0) || !std::isfinite(f.tol.rtol) || !std::isfinite(f.tol.atol))
        return 0;
    py::object np = held_item(globals, N("np"));
    if (!np) return PyErr_Occurred() ? -1 : 0;
    PyObject* nd = PyObject_GetAttr(np.ptr(), N("ndarray"));
    if (!nd) return -1;
    f.ndarray = py::reinterpret_steal<py::object>(nd);
    return 1;
}

int read_transformed(Fast& f, PyObject* point, PyObject* matrix, double xyz[3]) {
    int kind = matrix_kind(f, matrix);
    if (kind < 0 || kind == 2) return kind < 0 ? -1 : 0;
    if (kind == 0) return product(f, matrix, point, xyz);
    int rc = read_point(f, point, xyz);
    // x * 1 plus terms that include the +0.0 of the homogeneous 1: a zero comes out as +0.0.
    if (rc == 1)
        for (int i = 0; i < 3; ++i) xyz[i] += 0.0;
    return rc;
}

int read_segment(Fast& f, PyObject* line, seg::Seg& out) {
    if (!Py_IS_TYPE(line, (PyTypeObject*)f.line_cls.ptr())) return 0;
    PyObject* d = PyObject_GenericGetDict(line, nullptr);
    if (!d) return -1;
    py::object dict = py::reinterpret_steal<py::object>(d);
    // No member shadowed on the line (the objects would call it), and no key that runs app code.
    if (!rt::shadows_nothing(d, f.line_cls.ptr())) return 0;
    py::object s = held_item(d, N("_orig_start_point"));
    py::object e = s ? held_item(d, N("_orig_end_point")) : py::object();
    py::object m = e ? held_item(d, N("_transformation")) : py::object();
    if (!m) return PyErr_Occurred() ? -1 : 0;
    double a[3], b[3];
    int rc = read_transformed(f, s.ptr(), m.ptr(), a);
    if (rc == 1) rc = read_transformed(f, e.ptr(), m.ptr(), b);
    if (rc != 1) return rc;
    out = {a[0], a[1], a[2], b[0], b[1], b[2]};
    return 1;
}

int read_point_like(Fast& f, PyObject* o, double xyz[3]) {
    if (Py_IS_TYPE(o, (PyTypeObject*)f.point_cls.ptr())) return read_point(f, o, xyz);
    if (!PyTuple_CheckExact(o) && !PyList_CheckExact(o)) return 0;
    Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
    if (n != 2 && n != 3) return 0;
    PyObject** items = PySequence_Fast_ITEMS(o);
    xyz[2] = 0.0;
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!coordinate(items[i], xyz[i])) return 0;
    return 1;
}

int read_line_like(Fast& f, PyObject* o, seg::Seg& out) {
    if (Py_IS_TYPE(o, (PyTypeObject*)f.line_cls.ptr())) {
        int rc = read_segment(f, o, out);
        if (rc != 1) return rc;
    } else {
        if (!PyTuple_CheckExact(o) && !PyList_CheckExact(o)) return 0;
        if (PySequence_Fast_GET_SIZE(o) != 2) return 0;
        // Both taken first, as Line(*o) takes them: reading a point may run app code that changes `o`.
        PyObject** items = PySequence_Fast_ITEMS(o);
        py::object ends[2] = {py::reinterpret_borrow<py::object>(items[0]),
                              py::reinterpret_borrow<py::object>(items[1])};
        double a[3], b[3];
        int rc = read_point_like(f, ends[0].ptr(), a);
        if (rc == 1) rc = read_point_like(f, ends[1].ptr(), b);
        if (rc != 1) return rc;
        out = {a[0], a[1], a[2], b[0], b[1], b[2]};
    }
    for (double* v : {&out.sx, &out.sy, &out.sz, &out.ex, &out.ey, &out.ez}) *v += 0.0;
    return 1;
}

int identity_point(PyObject* globals, PyObject* line, PyObject* stored, double xyz[3]) {
    Fast f;
    f.globals = globals;
    // Both held: the lookups below may run app code that rebinds them in the globals.
    f.point_cls = held_item(globals, N("Point"));
    py::object np = f.point_cls ? held_item(globals, N("np")) : py::object();
    if (!np) return PyErr_Occurred() ? -1 : 0;
    if (!rt::own_class(f.point_cls.ptr(), globals)) return 0;
    py::object point = py::reinterpret_steal<py::object>(PyObject_GetAttr(line, stored));
    if (!point) return -1;
    py::object m = py::reinterpret_steal<py::object>(PyObject_GetAttr(line, N("_transformation")));
    if (!m) return -1;
    PyObject* nd = PyObject_GetAttr(np.ptr(), N("ndarray"));
    if (!nd) return -1;
    f.ndarray = py::reinterpret_steal<py::object>(nd);
    int kind = matrix_kind(f, m.ptr());
    if (kind != 1) return kind < 0 ? -1 : 0;
    int rc = read_point(f, point.ptr(), xyz);
    if (rc != 1) return rc;
    for (int i = 0; i < 3; ++i) xyz[i] += 0.0;
    return 1;
}

int plain_truth(PyObject* o, bool& out) {
    if (o == Py_None) {
        out = false;
    } else if (PyBool_Check(o) || PyLong_CheckExact(o) || PyFloat_CheckExact(o)) {
        out = PyObject_IsTrue(o) == 1;
    } else {
        return 0;
    }
    return 1;
}

py::object float64(Fast& f, double v) {
    py::object np = held_item(f.globals, N("np"));
    if (!np) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'np' is not defined");
        throw rt::Raised{};
    }
    py::object type = attr(np, N("float64"));
    py::object value = steal(PyFloat_FromDouble(v));
    return steal(PyObject_CallOneArg(type.ptr(), value.ptr()));
}

py::object make_point(Fast& f, double x, double y) {
    py::object px = float64(f, x), py_ = float64(f, y);
    PyObject* args[2] = {px.ptr(), py_.ptr()};
    return steal(PyObject_Vectorcall(f.point_cls.ptr(), args, 2, nullptr));
}

py::object transformed_point(rt::Call& c, py::handle self, PyObject* stored) {
    double plain[3];
    int rc = identity_point(c.globals, self.ptr(), stored, plain);
    if (rc < 0) throw rt::Raised{};
    if (rc == 1) {
        py::object float64 = attr(c.global(N("np")), N("float64"));
        py::object v[3];
        for (int i = 0; i < 3; ++i) {
            py::object d = steal(PyFloat_FromDouble(plain[i]));
            v[i] = steal(PyObject_CallOneArg(float64.ptr(), d.ptr()));
        }
        return call(c.global(N("Point")), {v[0], v[1], v[2]});
    }
    py::object p = attr(self, stored);
    py::object column = steal(PySequence_List(p.ptr()));
    py::object one = steal(PyLong_FromLong(1));
    if (PyList_Append(column.ptr(), one.ptr()) < 0) throw rt::Raised{};
    py::object m = attr(self, N("_transformation"));
    py::object r = steal(PyObject_CallMethodOneArg(m.ptr(), N("dot"), column.ptr()));
    py::object xyz[3];
    for (int i = 0; i < 3; ++i) xyz[i] = steal(PySequence_GetItem(r.ptr(), i));
    return call(c.global(N("Point")), {xyz[0], xyz[1], xyz[2]});
}

}  // namespace fast
