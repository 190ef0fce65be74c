// Object-level helpers every geometry body uses: truth tests, calls, unpacking, items,
// arithmetic in the runtime's own number protocol, and the tolerant comparisons.
//
// Each helper is one Python-visible operation and throws rt::Raised with the Python error left
// as it is set. C++ leaves the order of evaluation of arguments open: give every operation
// whose order matters its own statement.
#pragma once

#include "zarnik/geometry/closeness_kernel.hpp"
#include "zarnik/geometry/common.hpp"

namespace geo {

// Declared-type texts of the parameters that take a point or a vector, or three numbers.
inline constexpr const char* kVectorLike = "Union[Vector, Tuple[float, float, float]]";
inline constexpr const char* kPointLike = "Union[Point, Tuple[float, float, float]]";

using rt::ops::add;
using rt::ops::call;
using rt::ops::call_method;
using rt::ops::compare;
using rt::ops::div;
using rt::ops::item;
using rt::ops::mul;
using rt::ops::splat;
using rt::ops::sub;
using rt::ops::truth;

// fn(first, **named, **extra): the named options first, then the caller's further keywords.
inline py::object call_with(py::handle fn, py::handle first, py::dict named, py::handle extra) {
    if (PyDict_Update(named.ptr(), extra.ptr()) < 0) throw rt::Raised{};
    py::object args = steal(PyTuple_Pack(1, first.ptr()));
    return steal(PyObject_Call(fn.ptr(), args.ptr(), named.ptr()));
}

// The default colour `Color.black()`, computed once when a function is created (a Default).
PyObject* black(PyObject* globals);

// `material` when it tests true, otherwise a new Material("default-material") of the module's
// `Material`, one per object.
py::object material_or_default(rt::Call& c, py::handle material);

// super().__init__(identifier=identifier): the TransformableObject constructor, called from the
// __init__ body of `self`.
void init_transformable(rt::Call& c, py::handle self, py::handle identifier);

// The material setter of the composites: self._material = value, and each of self._children
// gets it as its own material.
void share_material(py::handle self, py::handle value);

// super().__init__(*args, **kwargs), for the constructors that pass theirs on.
void base_init_star(rt::Call& c, py::handle args, py::handle kwargs);

// a, b = pair, with the runtime's unpacking errors.
inline void unpack2(py::handle pair, py::object& a, py::object& b) {
    auto [first, second] = rt::ops::unpack<2>(pair);
    a = std::move(first);
    b = std::move(second);
}

// np.array(values, dtype=float), with `float` read as the module's code reads it.
py::object float_array(rt::Call& c, py::handle np, py::handle values);

// trimesh.load_path(vertices, colors=[tuple(list(color) + [255])]): a drawn line's path in its
// colour, opaque.
py::object colored_path(rt::Call& c, py::handle vertices, py::handle color);

// a ** e in the operands' own arithmetic.
py::object pow_int(py::handle a, long e);

// math.isclose(a, b, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL).
bool close_kit(rt::Call& c, py::handle a, py::handle b);

// math.isclose(a, b, abs_tol=ISCLOSE_ATOL) at the default relative tolerance.
bool close_atol(rt::Call& c, py::handle a, py::handle b);

// math.isclose(a, b) at its defaults: a comparison with zero is exact.
bool close_default(rt::Call& c, py::handle a, py::handle b);

}  // namespace geo
