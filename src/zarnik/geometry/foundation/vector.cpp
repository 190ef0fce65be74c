// Vector: a mutable 3-D vector whose arithmetic is the runtime's own on the stored components.
#include <cmath>

#include "zarnik/geometry/common.hpp"

using geo::attr;
using geo::steal;

namespace {

PyObject* init(rt::Call& c) {
    if (geo::store_attr(c.args[0], N("x"), c.args[1]) < 0 || geo::store_attr(c.args[0], N("y"), c.args[2]) < 0 ||
        geo::store_attr(c.args[0], N("z"), c.args[3]) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

PyObject* getitem(rt::Call& c) {
    int i = geo::xyz_index(c.args[1]);
    if (i < 0) return nullptr;
    PyObject* n = i == 0 ? N("x") : i == 1 ? N("y") : N("z");
    return geo::get_attr(c.args[0], n);
}

rt::Gen iter(rt::GenArgs a) {
    py::object x = attr(a[0], N("x")), y = attr(a[0], N("y")), z = attr(a[0], N("z"));
    co_yield x;
    co_yield y;
    co_yield z;
}

PyObject* eq(rt::Call& c) {
    py::object cls = c.global(N("Vector"));
    int is = PyObject_IsInstance(c.args[1], cls.ptr());
    if (is < 0) return nullptr;
    if (!is) return geo::not_implemented();
    for (PyObject* n : {N("x"), N("y"), N("z")}) {
        py::object a = attr(c[0], n), b = attr(c[1], n);
        int close = geo::isclose_kit(c.globals, a.ptr(), b.ptr());
        if (close < 0) return nullptr;
        if (!close) Py_RETURN_FALSE;
    }
    Py_RETURN_TRUE;
}

PyObject* repr(rt::Call& c) {
    // each component is read and formatted before the next is read
    py::object parts[3];
    int k = 0;
    for (PyObject* n : {N("x"), N("y"), N("z")}) parts[k++] = steal(PyObject_Format(attr(c[0], n).ptr(), nullptr));
    return PyUnicode_FromFormat("Vector(%U, %U, %U)", parts[0].ptr(), parts[1].ptr(), parts[2].ptr());
}

// Results are built by the vector's own class.
PyObject* build(py::handle self, py::handle x, py::handle y, py::handle z) {
    PyObject* args[3] = {x.ptr(), y.ptr(), z.ptr()};
    return PyObject_Vectorcall((PyObject*)Py_TYPE(self.ptr()), args, 3, nullptr);
}

PyObject* neg(rt::Call& c) {
    py::object x = steal(PyNumber_Negative(attr(c[0], N("x")).ptr()));
    py::object y = steal(PyNumber_Negative(attr(c[0], N("y")).ptr()));
    py::object z = steal(PyNumber_Negative(attr(c[0], N("z")).ptr()));
    return build(c[0], x, y, z);
}

template <binaryfunc op>
PyObject* pairwise(rt::Call& c) {
    // x, y, z of both operands are read pair by pair, each pair combined at once
    static PyObject* names[3] = {N("x"), N("y"), N("z")};
    PyObject* r[3] = {};
    for (int i = 0; i < 3; ++i) {
        PyObject* a = geo::get_attr(c.args[0], names[i]);
        PyObject* b = a ? geo::get_attr(c.args[1], names[i]) : nullptr;
        r[i] = b ? op(a, b) : nullptr;
        Py_XDECREF(a);
        Py_XDECREF(b);
        if (!r[i]) {
            for (int k = 0; k < i; ++k) Py_DECREF(r[k]);
            return nullptr;
        }
    }
    PyObject* out = PyObject_Vectorcall((PyObject*)Py_TYPE(c.args[0]), r, 3, nullptr);
    for (PyObject* o : r) Py_DECREF(o);
    return out;
}

PyObject* mul(rt::Call& c) {
    py::object r[3];
    int k = 0;
    for (PyObject* n : {N("x"), N("y"), N("z")}) r[k++] = steal(PyNumber_Multiply(attr(c[0], n).ptr(), c.args[1]));
    return build(c[0], r[0], r[1], r[2]);
}

PyObject* rmul(rt::Call& c) { return PyObject_CallMethodOneArg(c.args[0], N("__mul__"), c.args[1]); }

PyObject* squared_magnitude(rt::Call& c) {
    py::object two = py::int_(2);
    py::object sum;
    for (PyObject* n : {N("x"), N("y"), N("z")}) {
        py::object sq = steal(PyNumber_Power(attr(c[0], n).ptr(), two.ptr(), Py_None));
        sum = sum ? steal(PyNumber_Add(sum.ptr(), sq.ptr())) : sq;
    }
    return sum.release().ptr();
}

PyObject* magnitude(rt::Call& c) {
    py::object sq = attr(c[0], N("squared_magnitude"));
    double v = PyFloat_AsDouble(sq.ptr());
    if (v == -1.0 && PyErr_Occurred()) return nullptr;
    if (v < 0) return rt::fail(PyExc_ValueError, "math domain error");
    return PyFloat_FromDouble(std::sqrt(v));
}

PyObject* coordinates(rt::Call& c) {
    py::object x = attr(c[0], N("x")), y = attr(c[0], N("y")), z = attr(c[0], N("z"));
    return py::make_tuple(x, y, z).release().ptr();
}

PyObject* normalize(rt::Call& c) {
    py::object m = attr(c[0], N("magnitude"));
    py::object r[3];
    int k = 0;
    for (PyObject* n : {N("x"), N("y"), N("z")}) {
        PyObject* q = PyNumber_TrueDivide(attr(c[0], n).ptr(), m.ptr());
        if (!q) {
            if (PyErr_ExceptionMatches(PyExc_ZeroDivisionError)) {
                PyObject *t, *v, *tb;
                PyErr_Fetch(&t, &v, &tb);
                PyErr_NormalizeException(&t, &v, &tb);
                if (tb) PyException_SetTraceback(v, tb);
                PyErr_SetString(PyExc_ValueError, "Null vector can't be normalized");
                PyObject *t2, *v2, *tb2;
                PyErr_Fetch(&t2, &v2, &tb2);
                PyErr_NormalizeException(&t2, &v2, &tb2);
                Py_INCREF(v);
                PyException_SetCause(v2, v);  // steals; also sets __suppress_context__
                PyException_SetContext(v2, v);  // steals the reference taken by Fetch
                Py_XDECREF(t);
                Py_XDECREF(tb);
                PyErr_Restore(t2, v2, tb2);
            }
            return nullptr;
        }
        r[k++] = steal(q);
    }
    return build(c[0], r[0], r[1], r[2]);
}

// One product a.<na> * b.<nb>, its two reads and the multiplication in source order. Float
// pairs stay in C: the same IEEE operations Python's float type performs, so results are identical.
struct Term {
    py::object o;  // set unless the product is a plain float held in d
    double d = 0;
};

bool product(PyObject* a, PyObject* na, PyObject* b, PyObject* nb, Term& t) {
    PyObject* u = geo::get_attr(a, na);
    if (!u) return false;
    PyObject* v = geo::get_attr(b, nb);
    if (!v) {
        Py_DECREF(u);
        return false;
    }
    bool ok = true;
    if (PyFloat_CheckExact(u) && PyFloat_CheckExact(v)) {
        t.d = PyFloat_AS_DOUBLE(u) * PyFloat_AS_DOUBLE(v);
    } else {
        PyObject* p = PyNumber_Multiply(u, v);
        ok = p != nullptr;
        if (ok) t.o = py::reinterpret_steal<py::object>(p);
    }
    Py_DECREF(u);
    Py_DECREF(v);
    return ok;
}

PyObject* as_object(Term& t) { return t.o ? t.o.release().ptr() : PyFloat_FromDouble(t.d); }

// l + r or l - r into l; false with an error set.
bool combine(Term& l, Term& r, bool subtract) {
    if (!l.o && !r.o) {
        l.d = subtract ? l.d - r.d : l.d + r.d;
        return true;
    }
    PyObject* a = as_object(l);
    PyObject* b = a ? as_object(r) : nullptr;
    PyObject* s = b ? (subtract ? PyNumber_Subtract(a, b) : PyNumber_Add(a, b)) : nullptr;
    Py_XDECREF(a);
    Py_XDECREF(b);
    if (!s) return false;
    l.o = py::reinterpret_steal<py::object>(s);
    return true;
}

// x * other.x + y * other.y + z * other.z, read and added left to right
PyObject* dot(rt::Call& c) {
    static PyObject* names[3] = {N("x"), N("y"), N("z")};
    Term sum, t;
    if (!product(c.args[0], names[0], c.args[1], names[0], sum)) return nullptr;
    for (int i = 1; i < 3; ++i)
        if (!product(c.args[0], names[i], c.args[1], names[i], t) || !combine(sum, t, false)) return nullptr;
    return as_object(sum);
}

// component i is a[j] * b[l] - a[l] * b[j], evaluated as written, component by component
PyObject* cross(rt::Call& c) {
    static PyObject* names[3] = {N("x"), N("y"), N("z")};
    static const int J[3] = {1, 2, 0}, L[3] = {2, 0, 1};
    py::object r[3];
    for (int i = 0; i < 3; ++i) {
        PyObject *j = names[J[i]], *l = names[L[i]];
        Term p, q;
        if (!product(c.args[0], j, c.args[1], l, p) || !product(c.args[0], l, c.args[1], j, q) ||
            !combine(p, q, true))
            return nullptr;
        PyObject* o = as_object(p);
        if (!o) return nullptr;
        r[i] = py::reinterpret_steal<py::object>(o);
    }
    return build(c[0], r[0], r[1], r[2]);
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "Vector",
        {},
        {
            method({"__init__", {arg("x", "float"), arg("y", "float"), arg("z", "float", integer(0))}, nullptr, init}),
            method({"__getitem__", {arg("index", "int")}, "float", getitem}),
            method({"__iter__", {}, "Iterator[float]", nullptr, iter}),
            method({"__eq__", {arg("other", "object")}, "bool", eq}),
            method({"__repr__", {}, "str", repr}),
            method({"__neg__", {}, "Vector", neg}),
            method({"__add__", {arg("other", "Vector")}, "Vector", pairwise<PyNumber_Add>}),
            method({"__sub__", {arg("other", "Vector")}, "Vector", pairwise<PyNumber_Subtract>}),
            method({"__mul__", {arg("other", "float")}, "Vector", mul}),
            method({"__rmul__", {arg("other", "float")}, "Vector", rmul}),
            property({"squared_magnitude", {}, "float", squared_magnitude}),
            property({"magnitude", {}, "float", magnitude}),
            property({"coordinates", {}, "Tuple[float, float, float]", coordinates}),
            method({"normalize", {}, "Vector", normalize}),
            method({"dot", {arg("other", "Vector")}, "float", dot}),
            method({"cross", {arg("other", "Vector")}, "Vector", cross}),
        },
        "A three-dimensional vector with public, writable components x, y and z.",
    };
    return define_class(spec, g);
}

rt::Registrar reg("Vector", define);

}  // namespace
