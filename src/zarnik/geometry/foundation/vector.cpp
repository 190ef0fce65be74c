// Vector: a mutable 3-D vector whose arithmetic is the runtime's own on the stored components.
#include <cmath>

#include "zarnik/geometry/common.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// Components are stored as given, without conversion to float, so ints and other number types
// survive into the arithmetic below. The stores run in x, y, z order and stop at the first
// failure.
PyObject* init(rt::Call& c) {
    auto [self, x, y, z] = c.params<4>();
    if (geo::store_attr(self.ptr(), N("x"), x.ptr()) < 0 || geo::store_attr(self.ptr(), N("y"), y.ptr()) < 0 ||
        geo::store_attr(self.ptr(), N("z"), z.ptr()) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

PyObject* getitem(rt::Call& c) {
    auto [self, index] = c.params<2>();
    // A negative result means the index was refused with an error already set. Past that check, 0
    // selects x, 1 selects y and what remains is z.
    int i = geo::xyz_index(index.ptr());
    if (i < 0) return nullptr;
    PyObject* n = i == 0 ? N("x") : i == 1 ? N("y") : N("z");
    return geo::get_attr(self.ptr(), n);
}

rt::Gen iter(rt::GenArgs a) {
    auto [self] = a.params<1>();
    // The three components are read before the first yield, so changing the vector during a loop
    // does not alter the values that loop still has to produce. They are held in the generator's
    // own arguments because locals of the caller are gone when it resumes.
    for (PyObject* n : {N("x"), N("y"), N("z")}) a.keep(attr(self, n));
    for (int i = 0; i < 3; ++i) co_yield a.kept[i];
}

PyObject* eq(rt::Call& c) {
    auto [self, other] = c.params<2>();
    py::object cls = c.global(N("Vector"));
    int is = PyObject_IsInstance(other.ptr(), cls.ptr());
    if (is < 0) return nullptr;
    // For a foreign type the answer is NotImplemented rather than False, which lets the runtime
    // ask the other operand before it settles the comparison.
    if (!is) return geo::not_implemented();
    static PyObject* const names[3] = {N("x"), N("y"), N("z")};
    return geo::coordinates_close(c.globals, self, other, names);
}

PyObject* repr(rt::Call& c) {
    auto [self] = c.params<1>();
    // each component is read and formatted before the next is read
    py::object parts[3];
    int k = 0;
    // A null format spec acts as the empty one, so each component prints in its type's default
    // form: Vector(1, 2.5) gives "Vector(1, 2.5, 0)".
    for (PyObject* n : {N("x"), N("y"), N("z")}) parts[k++] = steal(PyObject_Format(attr(self, n).ptr(), nullptr));
    return PyUnicode_FromFormat("Vector(%U, %U, %U)", parts[0].ptr(), parts[1].ptr(), parts[2].ptr());
}

// Results are built by the vector's own class.
PyObject* build(py::handle self, py::handle x, py::handle y, py::handle z) {
    // A subclass therefore gets results of its own type, but its constructor must accept three
    // positional arguments. The array only borrows the components; the caller keeps them alive
    // during the call.
    PyObject* args[3] = {x.ptr(), y.ptr(), z.ptr()};
    return PyObject_Vectorcall((PyObject*)Py_TYPE(self.ptr()), args, 3, nullptr);
}

PyObject* neg(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object x = steal(PyNumber_Negative(attr(self, N("x")).ptr()));
    py::object y = steal(PyNumber_Negative(attr(self, N("y")).ptr()));
    py::object z = steal(PyNumber_Negative(attr(self, N("z")).ptr()));
    return build(self, x, y, z);
}

// Serves both __add__ and __sub__, with the number protocol function as the template argument. The
// type of `other` is not checked: an object with x, y and z attributes will do, and a missing one
// ends the call with the error set by the read.
template <binaryfunc op>
PyObject* pairwise(rt::Call& c) {
    // x, y, z of both operands are read pair by pair, each pair combined at once
    auto [self, other] = c.params<2>();
    static PyObject* names[3] = {N("x"), N("y"), N("z")};
    py::object r[3];
    for (int i = 0; i < 3; ++i) {
        py::object a = geo::owned(geo::get_attr(self.ptr(), names[i]));
        if (!a) return nullptr;
        py::object b = geo::owned(geo::get_attr(other.ptr(), names[i]));
        if (!b) return nullptr;
        r[i] = geo::owned(op(a.ptr(), b.ptr()));
        if (!r[i]) return nullptr;
    }
    PyObject* args[3] = {r[0].ptr(), r[1].ptr(), r[2].ptr()};
    return PyObject_Vectorcall((PyObject*)Py_TYPE(self.ptr()), args, 3, nullptr);
}

PyObject* mul(rt::Call& c) {
    auto [self, other] = c.params<2>();
    py::object r[3];
    int k = 0;
    // The component is the left operand and `other` the right one, which matters for number types
    // that define their own multiplication. Each product is finished before the next component is
    // read.
    for (PyObject* n : {N("x"), N("y"), N("z")}) r[k++] = steal(PyNumber_Multiply(attr(self, n).ptr(), other.ptr()));
    return build(self, r[0], r[1], r[2]);
}

PyObject* rmul(rt::Call& c) {
    auto [self, other] = c.params<2>();
    // Goes through the `__mul__` attribute instead of calling mul() directly, so a subclass that
    // overrides __mul__ also changes scalar * vector.
    return PyObject_CallMethodOneArg(self.ptr(), N("__mul__"), other.ptr());
}

PyObject* squared_magnitude(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object two = py::int_(2);
    py::object sum;
    for (PyObject* n : {N("x"), N("y"), N("z")}) {
        py::object sq = steal(PyNumber_Power(attr(self, n).ptr(), two.ptr(), Py_None));
        // The sum starts as the first square, not as a zero, so the components' own type is kept:
        // (1, 2, 2) gives the int 9, and no float creeps in.
        sum = sum ? steal(PyNumber_Add(sum.ptr(), sq.ptr())) : sq;
    }
    return sum.release().ptr();
}

PyObject* magnitude(rt::Call& c) {
    auto [self] = c.params<1>();
    // Read as an attribute, so an override of squared_magnitude in a subclass is used here and,
    // through magnitude, in normalize().
    py::object sq = attr(self, N("squared_magnitude"));
    double v = PyFloat_AsDouble(sq.ptr());
    // -1.0 is also the error marker of PyFloat_AsDouble, so only a pending error makes it a
    // failure; a real -1.0 falls to the negative check below. NaN passes both checks and comes out
    // as NaN.
    if (v == -1.0 && PyErr_Occurred()) return nullptr;
    if (v < 0) return rt::fail(PyExc_ValueError, "math domain error");
    return PyFloat_FromDouble(std::sqrt(v));
}

PyObject* coordinates(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object x = attr(self, N("x")), y = attr(self, N("y")), z = attr(self, N("z"));
    return py::make_tuple(x, y, z).release().ptr();
}

PyObject* normalize(rt::Call& c) {
    auto [self] = c.params<1>();
    // The length is read once, before the components, and divides all three: (3, 4, 0) has
    // magnitude 5.0 and becomes (0.6, 0.8, 0.0). The vector itself is left unchanged.
    py::object m = attr(self, N("magnitude"));
    py::object r[3];
    int k = 0;
    for (PyObject* n : {N("x"), N("y"), N("z")}) {
        PyObject* q = PyNumber_TrueDivide(attr(self, n).ptr(), m.ptr());
        if (!q) {
            // Only a division by zero is reported as a null vector; other errors from the division
            // go to the caller as they are.
            if (PyErr_ExceptionMatches(PyExc_ZeroDivisionError))
                rt::raise_from_current(PyExc_ValueError, "Null vector can't be normalized");
            return nullptr;
        }
        r[k++] = steal(q);
    }
    return build(self, r[0], r[1], r[2]);
}

// One product a.<na> * b.<nb>, its two reads and the multiplication in source order. Float
// pairs stay in C: the same IEEE operations Python's float type performs, so results are identical.
struct Term {
    py::object o;  // set unless the product is a plain float held in d
    double d = 0;
};

bool product(PyObject* a, PyObject* na, PyObject* b, PyObject* nb, Term& t) {
    py::object u = geo::owned(geo::get_attr(a, na));
    if (!u) return false;
    py::object v = geo::owned(geo::get_attr(b, nb));
    if (!v) return false;
    // The exact type check keeps out float subclasses, which may define their own multiplication,
    // and ints, whose products can exceed a double. Those take the object path below.
    if (PyFloat_CheckExact(u.ptr()) && PyFloat_CheckExact(v.ptr())) {
        t.d = PyFloat_AS_DOUBLE(u.ptr()) * PyFloat_AS_DOUBLE(v.ptr());
        return true;
    }
    PyObject* p = PyNumber_Multiply(u.ptr(), v.ptr());
    if (!p) return false;
    t.o = geo::owned(p);
    return true;
}

// Moves the value out and leaves `o` empty. dot() relies on this to reuse one Term: product() does
// not clear `o` on its float path, so a leftover object would hide the new `d`.
py::object as_object(Term& t) { return geo::owned(t.o ? t.o.release().ptr() : PyFloat_FromDouble(t.d)); }

// l + r or l - r into l; false with an error set.
bool combine(Term& l, Term& r, bool subtract) {
    if (!l.o && !r.o) {
        l.d = subtract ? l.d - r.d : l.d + r.d;
        return true;
    }
    // One object operand is enough to leave the C path, and the result then stays an object. With
    // 3.0 held in `d` and the int 6 in `o`, the runtime adds them to the float 9.0.
    py::object a = as_object(l);
    if (!a) return false;
    py::object b = as_object(r);
    if (!b) return false;
    PyObject* s = subtract ? PyNumber_Subtract(a.ptr(), b.ptr()) : PyNumber_Add(a.ptr(), b.ptr());
    if (!s) return false;
    l.o = geo::owned(s);
    return true;
}

// x * other.x + y * other.y + z * other.z, read and added left to right
PyObject* dot(rt::Call& c) {
    auto [self, other] = c.params<2>();
    static PyObject* names[3] = {N("x"), N("y"), N("z")};
    Term sum, t;
    // The first product seeds the sum, so no zero is added and int vectors keep an int result: (1,
    // 2, 3) with (4, 5, 6) gives 4 + 10 + 18 = 32.
    if (!product(self.ptr(), names[0], other.ptr(), names[0], sum)) return nullptr;
    for (int i = 1; i < 3; ++i)
        if (!product(self.ptr(), names[i], other.ptr(), names[i], t) || !combine(sum, t, false)) return nullptr;
    return as_object(sum).release().ptr();
}

// component i is a[j] * b[l] - a[l] * b[j], evaluated as written, component by component
PyObject* cross(rt::Call& c) {
    auto [self, other] = c.params<2>();
    static PyObject* names[3] = {N("x"), N("y"), N("z")};
    // For component i, J and L name the two other axes in cyclic order. For i = 2 they are x and
    // y, so (1, 0, 0) with (0, 1, 0) gives z = 1 * 1 - 0 * 0 = 1, and the other two components are
    // 0.
    static const int J[3] = {1, 2, 0}, L[3] = {2, 0, 1};
    py::object r[3];
    for (int i = 0; i < 3; ++i) {
        PyObject *j = names[J[i]], *l = names[L[i]];
        Term p, q;
        if (!product(self.ptr(), j, other.ptr(), l, p) || !product(self.ptr(), l, other.ptr(), j, q) ||
            !combine(p, q, true))
            return nullptr;
        r[i] = as_object(p);
        if (!r[i]) return nullptr;
    }
    return build(self, r[0], r[1], r[2]);
}

int define(PyObject* g) {
    using namespace rt;
    // The default for z is the int 0, not 0.0, and init keeps it as it is. The order of each
    // argument list must match the order in which the function unpacks its parameters.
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

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
