// The 4x4 homogeneous transformation builders, unit_vector and mirror_object.
//
// Every array step goes through numpy itself rather than C++ doubles: the products
// (np.dot, np.outer, @) may run in BLAS, and matching their rounding by hand is not worth
// the risk for matrices of this size.
#include <cmath>

#include "zarnik/geometry/common.hpp"

using geo::attr;
using geo::steal;

namespace {

const char* kVectorLike = "Union[Vector, Tuple[float, float, float]]";
const char* kPointLike = "Union[Point, Tuple[float, float, float]]";

// A Vector (or subclass) stands for its coordinates tuple; anything else is used as given.
py::object vector_like(rt::Call& c, py::handle v) {
    py::object vector = c.global(N("Vector"));
    int is = PyObject_IsInstance(v.ptr(), vector.ptr());
    if (is < 0) throw py::error_already_set();
    if (is) return attr(v, N("coordinates"));
    return py::reinterpret_borrow<py::object>(v);
}

template <typename... T>
py::list list_of(T&&... items) {
    py::list l;
    (l.append(std::forward<T>(items)), ...);
    return l;
}

py::object head3(py::handle seq) {
    py::object s = steal(PySlice_New(nullptr, py::int_(3).ptr(), nullptr));
    return steal(PyObject_GetItem(seq.ptr(), s.ptr()));
}

// M[0:3, 3] and M[0:3, 0:3] as index objects.
py::object col3_index() {
    py::object s = steal(PySlice_New(nullptr, py::int_(3).ptr(), nullptr));
    return py::make_tuple(s, 3);
}
py::object block3_index() {
    py::object s = steal(PySlice_New(nullptr, py::int_(3).ptr(), nullptr));
    return py::make_tuple(s, s);
}

void set_item(py::handle target, py::handle index, py::handle value) {
    if (PyObject_SetItem(target.ptr(), index.ptr(), value.ptr()) < 0) throw py::error_already_set();
}

py::object identity4(py::handle np) { return np.attr("identity")(4); }

PyObject* translation_matrix(rt::Call& c) {
    py::object direction = vector_like(c, c[0]);
    py::object np = c.global(N("np"));
    py::object m = identity4(np);
    // Assigned whole: a direction of other than three components fails here.
    set_item(m, col3_index(), direction);
    return m.release().ptr();
}

PyObject* scaling_matrix(rt::Call& c) {
    py::object v = vector_like(c, c[0]);
    py::object np = c.global(N("np"));
    py::object m = np.attr("zeros")(py::make_tuple(4, 4));
    for (int i = 0; i < 3; ++i) {
        py::object item = steal(PySequence_GetItem(v.ptr(), i));
        set_item(m, py::make_tuple(i, i), item);
    }
    set_item(m, py::make_tuple(3, 3), py::int_(1));
    return m.release().ptr();
}

PyObject* rotation_matrix(rt::Call& c) {
    py::object direction = vector_like(c, c[1]);
    double angle = PyFloat_AsDouble(c.args[0]);
    if (angle == -1.0 && PyErr_Occurred()) return nullptr;
    double s = std::sin(angle), co = std::cos(angle);
    py::object np = c.global(N("np"));
    py::object u = c.global(N("unit_vector"))(head3(direction));
    py::object r = np.attr("diag")(list_of(co, co, co));
    py::object outer = np.attr("outer")(u, u);
    py::object scaled = steal(PyNumber_Multiply(outer.ptr(), py::float_(1.0 - co).ptr()));
    r = steal(PyNumber_InPlaceAdd(r.ptr(), scaled.ptr()));
    u = steal(PyNumber_InPlaceMultiply(u.ptr(), py::float_(s).ptr()));
    py::object u0 = u[py::int_(0)], u1 = u[py::int_(1)], u2 = u[py::int_(2)];
    py::object zero = py::float_(0.0);
    auto neg = [](py::handle x) { return steal(PyNumber_Negative(x.ptr())); };
    py::list rows;
    rows.append(list_of(zero, neg(u2), u1));
    rows.append(list_of(u2, zero, neg(u0)));
    rows.append(list_of(neg(u1), u0, zero));
    py::object skew = np.attr("array")(rows, py::arg("dtype") = py::module_::import("builtins").attr("float"));
    r = steal(PyNumber_InPlaceAdd(r.ptr(), skew.ptr()));
    py::object m = identity4(np);
    set_item(m, block3_index(), r);
    if (c.args[2] != Py_None) {
        py::object point = steal(PySequence_Tuple(c.args[2]));
        py::object p = np.attr("asarray")(point, py::arg("dtype") = py::module_::import("builtins").attr("float"));
        py::object rp = np.attr("dot")(r, p);
        set_item(m, col3_index(), steal(PyNumber_Subtract(p.ptr(), rp.ptr())));
    }
    return m.release().ptr();
}

PyObject* reflection_matrix(rt::Call& c) {
    py::object normal = vector_like(c, c[1]);
    py::object np = c.global(N("np"));
    py::object u = c.global(N("unit_vector"))(normal);
    py::object m = identity4(np);
    py::object block = block3_index();
    py::object outer = np.attr("outer")(u, u);
    py::object twice = steal(PyNumber_Multiply(py::float_(2.0).ptr(), outer.ptr()));
    py::object current = steal(PyObject_GetItem(m.ptr(), block.ptr()));
    current = steal(PyNumber_InPlaceSubtract(current.ptr(), twice.ptr()));
    set_item(m, block, current);
    py::object point = steal(PySequence_Tuple(c.args[0]));
    py::object d = np.attr("dot")(point, u);
    py::object factor = steal(PyNumber_Multiply(py::float_(2.0).ptr(), d.ptr()));
    set_item(m, col3_index(), steal(PyNumber_Multiply(factor.ptr(), u.ptr())));
    return m.release().ptr();
}

PyObject* unit_vector(rt::Call& c) {
    PyObject* data = c.args[0];
    PyObject* axis = c.args[1];
    PyObject* out = c.args[2];
    py::object np = c.global(N("np"));
    py::object w;
    if (out == Py_None) {
        w = np.attr("array")(py::handle(data), py::arg("dtype") = np.attr("float64"), py::arg("copy") = true);
        if (py::int_(w.attr("ndim")).cast<long>() == 1) {
            py::object len = np.attr("sqrt")(np.attr("dot")(w, w));
            w = steal(PyNumber_InPlaceTrueDivide(w.ptr(), len.ptr()));
            return w.release().ptr();
        }
    } else {
        if (out != data) {
            py::object all = steal(PySlice_New(nullptr, nullptr, nullptr));
            set_item(out, all, np.attr("array")(py::handle(data)));
        }
        w = py::reinterpret_borrow<py::object>(out);
    }
    py::object sq = steal(PyNumber_Multiply(w.ptr(), w.ptr()));
    py::object length = np.attr("atleast_1d")(np.attr("sum")(sq, py::handle(axis)));
    np.attr("sqrt")(length, length);
    if (axis != Py_None) length = np.attr("expand_dims")(length, py::handle(axis));
    py::object divided = steal(PyNumber_InPlaceTrueDivide(w.ptr(), length.ptr()));
    if (out == Py_None) return divided.release().ptr();
    Py_RETURN_NONE;
}

PyObject* mirror_object(rt::Call& c) {
    py::object copy = c.global(N("copy"));
    py::object m = copy.attr("deepcopy")(c[0]);
    py::object uuid = c.global(N("uuid"));
    geo::set_attr(m, N("_uuid"), uuid.attr("uuid1")());
    py::object names = steal(PyObject_Dir(c.args[0]));
    int has = PySequence_Contains(names.ptr(), N("mirror"));
    if (has < 0) return nullptr;
    if (!has) return rt::fail(PyExc_AttributeError, "Target object has no mirror method");
    py::object done = m.attr("mirror")(c[1], c[2]);
    return m.release().ptr();
}

using namespace rt;

rt::Function f1{FuncSpec{"translation_matrix", {arg("direction", kVectorLike)}, "np.ndarray", translation_matrix,
                nullptr, "The 4x4 matrix that translates by `direction`."}};
rt::Function f2{FuncSpec{"scaling_matrix", {arg("scaling_vector", kVectorLike)}, "np.ndarray", scaling_matrix,
                nullptr, "The 4x4 matrix that scales about the origin, one factor per axis."}};
rt::Function f3{FuncSpec{"rotation_matrix",
                {arg("angle", "float"), arg("direction", kVectorLike), arg("point", kPointLike, none())},
                "np.ndarray", rotation_matrix, nullptr,
                "The 4x4 matrix that rotates by `angle` radians about the axis along `direction` through `point` "
                "(the origin when none), by the right-hand rule."}};
rt::Function f4{FuncSpec{"reflection_matrix", {arg("point", kPointLike), arg("normal", kVectorLike)},
                "np.ndarray", reflection_matrix, nullptr,
                "The 4x4 matrix that mirrors in the plane through `point` with normal `normal`."}};
rt::Function f5{FuncSpec{"unit_vector",
                {arg("data", "Any"), arg("axis", "int", none()), arg("out", "Any", none())},
                "Optional[np.ndarray]",
                unit_vector,
                nullptr,
                "`data` scaled to unit length (along `axis` when given); with `out`, written there."}};
rt::Function f6{FuncSpec{"mirror_object",
                {arg("obj", "TransformableObject"), arg("point", "Point"), arg("normal", kVectorLike)},
                "TransformableObject",
                mirror_object,
                nullptr,
                "A mirrored deep copy of `obj` with a new `_uuid`; `obj` is left unchanged."}};

}  // namespace
