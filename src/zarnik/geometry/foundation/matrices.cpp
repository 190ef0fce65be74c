// The 4x4 homogeneous transformation builders, unit_vector and mirror_object.
//
// Every array step goes through numpy itself rather than C++ doubles: the products
// (np.dot, np.outer, @) may run in BLAS, and matching their rounding by hand is not worth
// the risk for matrices of this size.
#include <cmath>

#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {


// A Vector (or subclass) stands for its coordinates tuple; anything else is used as given.
py::object vector_like(rt::Call& c, py::handle v) {
    py::object vector = c.global(N("Vector"));
    int is = PyObject_IsInstance(v.ptr(), vector.ptr());
    // Throws instead of returning null because the result is a py::object used directly by the C++
    // callers.
    if (is < 0) throw rt::Raised{};
    if (is) return attr(v, N("coordinates"));
    return py::reinterpret_borrow<py::object>(v);
}

// Appends in argument order; the matrix rows below depend on that.
template <typename... T>
py::list list_of(T&&... items) {
    py::list l;
    (l.append(std::forward<T>(items)), ...);
    return l;
}

py::object first3() { return steal(PySlice_New(nullptr, py::int_(3).ptr(), nullptr)); }
py::object head3(py::handle seq) { return steal(PyObject_GetItem(seq.ptr(), first3().ptr())); }

// M[0:3, 3] and M[0:3, 0:3] as index objects.
py::object col3_index() { return py::make_tuple(first3(), 3); }
py::object block3_index() {
    py::object s = first3();
    return py::make_tuple(s, s);
}

// Turns the C API's -1 into the C++ exception, so callers can chain assignments without checking
// each one.
void set_item(py::handle target, py::handle index, py::handle value) {
    if (PyObject_SetItem(target.ptr(), index.ptr(), value.ptr()) < 0) throw rt::Raised{};
}

py::object np_call(py::handle np, PyObject* name, std::initializer_list<py::handle> args, PyObject* kwnames = nullptr) {
    return geo::call_method(np, name, args, kwnames);
}

py::object identity4(py::handle np) { return np_call(np, N("identity"), {py::int_(4)}); }

// Passed as a dtype, Python's float means float64, so integer input is computed in floating point.
py::object builtin_float() { return py::reinterpret_borrow<py::object>((PyObject*)&PyFloat_Type); }

// The offset goes in the last column because the matrices act on column vectors: direction (2, 3,
// 4) takes (1, 1, 1, 1) to (3, 4, 5, 1).
PyObject* translation_matrix(rt::Call& c) {
    auto [direction_arg] = c.params<1>();
    py::object direction = vector_like(c, direction_arg);
    py::object np = c.global(N("np"));
    py::object m = identity4(np);
    // Assigned whole: a direction of other than three components fails here.
    set_item(m, col3_index(), direction);
    return m.release().ptr();
}

// Puts the factors on the diagonal, so (2, 3, 4) gives diag(2, 3, 4, 1). Components after the
// third are ignored, and a shorter sequence raises when the missing item is read.
PyObject* scaling_matrix(rt::Call& c) {
    auto [scaling_vector] = c.params<1>();
    py::object v = vector_like(c, scaling_vector);
    py::object np = c.global(N("np"));
    py::object m = np_call(np, N("zeros"), {py::make_tuple(4, 4)});
    for (int i = 0; i < 3; ++i) {
        py::object item = steal(PySequence_GetItem(v.ptr(), i));
        set_item(m, py::make_tuple(i, i), item);
    }
    // The matrix starts as zeros, so the corner must be set or the homogeneous coordinate of every
    // transformed point would become 0.
    set_item(m, py::make_tuple(3, 3), py::int_(1));
    return m.release().ptr();
}

// Builds R = cos(a) I + (1 - cos(a)) u u^T + sin(a) [u]x, with [u]x the cross-product matrix of
// the unit axis u. For a quarter turn about z, the outer product leaves 1 at (2, 2) and the skew
// part has rows (0, -1, 0), (1, 0, 0), (0, 0, 0), so x turns to y.
PyObject* rotation_matrix(rt::Call& c) {
    auto [angle_arg, direction_arg, point_arg] = c.params<3>();
    py::object direction = vector_like(c, direction_arg);
    double angle = PyFloat_AsDouble(angle_arg.ptr());
    // -1.0 is also a valid angle, so only the pending error identifies a failed conversion.
    if (angle == -1.0 && PyErr_Occurred()) return nullptr;
    double s = std::sin(angle), co = std::cos(angle);
    py::object np = c.global(N("np"));
    py::object unit = c.global(N("unit_vector"));
    // Only the first three components count. `unit_vector` without `out` returns a new array,
    // which is why scaling `u` in place further down cannot alter the caller's direction.
    py::object u = geo::call(unit, {head3(direction)});
    py::object r = np_call(np, N("diag"), {list_of(co, co, co)});
    py::object outer = np_call(np, N("outer"), {u, u});
    py::object scaled = geo::mul(outer, py::float_(1.0 - co));
    r = steal(PyNumber_InPlaceAdd(r.ptr(), scaled.ptr()));
    // Must come after the outer product, which needs the unscaled axis. From here on `u` holds
    // sin(a) times the axis.
    u = steal(PyNumber_InPlaceMultiply(u.ptr(), py::float_(s).ptr()));
    py::object u0 = geo::item(u, 0), u1 = geo::item(u, 1), u2 = geo::item(u, 2);
    py::object zero = py::float_(0.0);
    auto neg = [](py::handle x) { return steal(PyNumber_Negative(x.ptr())); };
    py::list rows;
    rows.append(list_of(zero, neg(u2), u1));
    rows.append(list_of(u2, zero, neg(u0)));
    rows.append(list_of(neg(u1), u0, zero));
    py::object skew = np_call(np, N("array"), {rows, builtin_float()}, RT_KWNAMES("dtype"));
    r = steal(PyNumber_InPlaceAdd(r.ptr(), skew.ptr()));
    py::object m = identity4(np);
    set_item(m, block3_index(), r);
    if (!point_arg.is_none()) {
        py::object point = steal(PySequence_Tuple(point_arg.ptr()));
        py::object p = np_call(np, N("asarray"), {point, builtin_float()}, RT_KWNAMES("dtype"));
        py::object rp = np_call(np, N("dot"), {r, p});
        // The offset p - R p keeps `point` fixed. For a quarter turn about z through (1, 0, 0), R
        // p is (0, 1, 0) and the column is (1, -1, 0), which brings the point back to (1, 0, 0).
        set_item(m, col3_index(), geo::sub(p, rp));
    }
    return m.release().ptr();
}

// Uses I - 2 u u^T for the block and 2 (p . u) u for the offset. With the plane z = 1 and normal
// (0, 0, 1), the block is diag(1, 1, -1) and the offset (0, 0, 2), so z = 3 goes to -1. Unlike in
// `rotation_matrix`, the normal is not cut to three components.
PyObject* reflection_matrix(rt::Call& c) {
    auto [point_arg, normal_arg] = c.params<2>();
    py::object normal = vector_like(c, normal_arg);
    py::object np = c.global(N("np"));
    py::object u = geo::call(c.global(N("unit_vector")), {normal});
    py::object m = identity4(np);
    py::object block = block3_index();
    py::object outer = np_call(np, N("outer"), {u, u});
    py::object twice = geo::mul(py::float_(2.0), outer);
    // Slicing gives a numpy view, so the subtraction already changes `m`; storing the block back
    // follows Python's augmented assignment and writes the same values.
    py::object current = steal(PyObject_GetItem(m.ptr(), block.ptr()));
    current = steal(PyNumber_InPlaceSubtract(current.ptr(), twice.ptr()));
    set_item(m, block, current);
    py::object point = steal(PySequence_Tuple(point_arg.ptr()));
    py::object d = np_call(np, N("dot"), {point, u});
    py::object factor = geo::mul(py::float_(2.0), d);
    set_item(m, col3_index(), geo::mul(factor, u));
    return m.release().ptr();
}

// Without `out` the work is done on a float64 copy and returned; with `out` the result is left
// there and None is returned.
PyObject* unit_vector(rt::Call& c) {
    auto [data, axis, out] = c.params<3>();
    py::object np = c.global(N("np"));
    py::object w;
    if (out.is_none()) {
        w = np_call(np, N("array"), {data, attr(np, N("float64")), Py_True}, RT_KWNAMES("dtype", "copy"));
        // One-dimensional data takes the short way and ignores `axis`: (3, 0, 4) has length 5 and
        // becomes (0.6, 0, 0.8). A zero vector is not rejected; numpy's division yields nan.
        if (PyLong_AsLong(attr(w, N("ndim")).ptr()) == 1) {
            py::object len = np_call(np, N("sqrt"), {np_call(np, N("dot"), {w, w})});
            w = steal(PyNumber_InPlaceTrueDivide(w.ptr(), len.ptr()));
            return w.release().ptr();
        }
        if (PyErr_Occurred()) return nullptr;
    } else {
        // When `out` is `data` itself the values are already in place; otherwise they are copied
        // in first, converted to the dtype of `out`.
        if (out.ptr() != data.ptr()) {
            py::object all = steal(PySlice_New(nullptr, nullptr, nullptr));
            set_item(out, all, np_call(np, N("array"), {data}));
        }
        w = py::reinterpret_borrow<py::object>(out);
    }
    py::object sq = geo::mul(w, w);
    // Summing over everything gives a scalar, and the next call needs an array to write its square
    // roots into.
    py::object length = np_call(np, N("atleast_1d"), {np_call(np, N("sum"), {sq, axis})});
    np_call(np, N("sqrt"), {length, length});
    // Restores the summed axis so that the division broadcasts: for shape (5, 3) and axis 1 the
    // lengths go from (5,) to (5, 1), one per row.
    if (!axis.is_none()) length = np_call(np, N("expand_dims"), {length, axis});
    py::object divided = steal(PyNumber_InPlaceTrueDivide(w.ptr(), length.ptr()));
    if (out.is_none()) return divided.release().ptr();
    Py_RETURN_NONE;
}

// All changes go to the deep copy, whose `mirror` must work in place because its return value is
// dropped.
PyObject* mirror_object(rt::Call& c) {
    auto [obj, point, normal] = c.params<3>();
    py::object copy = c.global(N("copy"));
    py::object m = geo::call_method(copy, N("deepcopy"), {obj});
    py::object uuid = c.global(N("uuid"));
    geo::set_attr(m, N("_uuid"), geo::call_method(uuid, N("uuid1"), {}));
    // The check looks at the names on `obj`, after the copy is made; an object without `mirror`
    // ends in AttributeError and the copy is released.
    py::object names = steal(PyObject_Dir(obj.ptr()));
    int has = PySequence_Contains(names.ptr(), N("mirror"));
    if (has < 0) return nullptr;
    if (!has) return rt::fail(PyExc_AttributeError, "Target object has no mirror method");
    geo::call_method(m, N("mirror"), {point, normal});
    return m.release().ptr();
}

using namespace rt;

rt::Function f1{FuncSpec{"translation_matrix", {arg("direction", geo::kVectorLike)}, "np.ndarray", translation_matrix,
                nullptr, "The 4x4 matrix that translates by `direction`."}};
rt::Function f2{FuncSpec{"scaling_matrix", {arg("scaling_vector", geo::kVectorLike)}, "np.ndarray", scaling_matrix,
                nullptr, "The 4x4 matrix that scales about the origin, one factor per axis."}};
rt::Function f3{FuncSpec{"rotation_matrix",
                {arg("angle", "float"), arg("direction", geo::kVectorLike), arg("point", geo::kPointLike, none())},
                "np.ndarray", rotation_matrix, nullptr,
                "The 4x4 matrix that rotates by `angle` radians about the axis along `direction` through `point` "
                "(the origin when none), by the right-hand rule."}};
rt::Function f4{FuncSpec{"reflection_matrix", {arg("point", geo::kPointLike), arg("normal", geo::kVectorLike)},
                "np.ndarray", reflection_matrix, nullptr,
                "The 4x4 matrix that mirrors in the plane through `point` with normal `normal`."}};
// `rotation_matrix` and `reflection_matrix` find this function by its global name when called, so
// the name must stay as it is, while its place after them does not matter.
rt::Function f5{FuncSpec{"unit_vector",
                {arg("data", "Any"), arg("axis", "int", none()), arg("out", "Any", none())},
                "Optional[np.ndarray]",
                unit_vector,
                nullptr,
                "`data` scaled to unit length (along `axis` when given); with `out`, written there."}};
rt::Function f6{FuncSpec{"mirror_object",
                {arg("obj", "TransformableObject"), arg("point", "Point"), arg("normal", geo::kVectorLike)},
                "TransformableObject",
                mirror_object,
                nullptr,
                "A mirrored deep copy of `obj` with a new `_uuid`; `obj` is left unchanged."}};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
