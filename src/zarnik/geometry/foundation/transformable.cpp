// TransformableObject: the abstract base of every 3-D object, holding a 4x4 placement
// matrix and an optional identifier.
#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {


// Translating by (0, 0, 0) yields the identity, so the first transform multiplies onto a neutral
// matrix. `_identifier` is stored even when it is none, so identifier_metadata can read it from an
// initialised object without a missing attribute.
PyObject* init(rt::Call& c) {
    auto [self, identifier] = c.params<2>();
    py::object origin = py::make_tuple(0, 0, 0);
    py::object m = geo::call(c.global(N("translation_matrix")), {origin});
    geo::set_attr(self, N("_transformation"), m);
    geo::set_attr(self, N("_identifier"), identifier);
    Py_RETURN_NONE;
}

// The new matrix multiplies from the left, so it acts after every earlier transform. The
// attribute is rebound, never written into: a duplicate group may share the old array.
PyObject* apply(py::handle self, const py::object& matrix) {
    py::object current = attr(self, N("_transformation"));
    // The operand order decides the result. After translate by (1, 0, 0), scale by (2, 2, 2) gives
    // S @ T, which sends the local origin to (2, 0, 0); T @ S would send it to (1, 0, 0).
    py::object product = steal(PyNumber_MatrixMultiply(matrix.ptr(), current.ptr()));
    geo::set_attr(self, N("_transformation"), product);
    // Returns a new reference to the same object, not a copy, which lets calls be chained.
    return py::reinterpret_borrow<py::object>(self).release().ptr();
}

// Like the other transforms, it only builds a matrix and leaves the multiplication and rebinding
// to apply(). The matrix is built before apply() runs, so an error raised there leaves the
// placement as it was.
PyObject* translate(rt::Call& c) {
    auto [self, translation_vector] = c.params<2>();
    return apply(self, geo::call(c.global(N("translation_matrix")), {translation_vector}));
}
PyObject* rotate(rt::Call& c) {
    auto [self, angle, direction, point] = c.params<4>();
    return apply(self, geo::call(c.global(N("rotation_matrix")), {angle, direction, point}));
}
PyObject* mirror(rt::Call& c) {
    auto [self, point, normal] = c.params<3>();
    return apply(self, geo::call(c.global(N("reflection_matrix")), {point, normal}));
}
PyObject* scale(rt::Call& c) {
    auto [self, scaling_vector] = c.params<2>();
    // The factors act on the placed object, so its position is scaled as well: moved to x = 1 and
    // then scaled by 3 along x, it sits at x = 3.
    return apply(self, geo::call(c.global(N("scaling_matrix")), {scaling_vector}));
}

// The base has no shape of its own, so a concrete class must override this; reaching it raises
// NotImplementedError.
PyObject* to_trimesh(rt::Call&) {
    PyErr_SetNone(PyExc_NotImplementedError);
    return nullptr;
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "TransformableObject",
        {"ABC"},
        {
            method({"__init__", {kwonly("identifier", "str", none())}, "None", init}),
            method({"translate", {arg("translation_vector", geo::kVectorLike)}, "TransformableObject", translate, nullptr,
                    "Translate by `translation_vector`, after the earlier transforms; returns the object."}),
            method({"rotate",
                    {arg("angle", "float"), arg("direction", geo::kVectorLike), arg("point", geo::kPointLike, none())},
                    "TransformableObject", rotate, nullptr,
                    "Rotate by `angle` radians about the axis along `direction` through `point` (the origin "
                    "when none); returns the object."}),
            method({"mirror", {arg("point", geo::kPointLike), arg("normal", geo::kVectorLike)}, "TransformableObject", mirror,
                    nullptr, "Mirror in the plane through `point` with normal `normal`; returns the object."}),
            method({"scale", {arg("scaling_vector", geo::kVectorLike)}, "TransformableObject", scale, nullptr,
                    "Scale about the global origin, one factor per axis; returns the object."}),
            abstract_method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh, nullptr, ":meta private:"}),
        },
        "Base of every three-dimensional object: a 4x4 transformation matrix (identity at construction) "
        "and an optional identifier that names the object's node in an exported scene.",
    };
    return define_class(spec, g);
}

rt::Registrar reg("TransformableObject", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
