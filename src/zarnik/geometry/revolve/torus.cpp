// Torus: a torus, or a sector of one, about the global y-axis, made once of two revolved arcs
// that cover its cross-section circle and share its material.
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/foundation/scene.hpp"
#include "zarnik/geometry/revolve/revolve.hpp"

using geo::attr;
using geo::steal;
using geo::call;
using rv::mul;

namespace {
namespace ZARNIK_UNIT {

// Works out the default of rotation_angle, 2 * math.pi. The class table hands it to computed(),
// and it reads `math` from the namespace g it is given. The product is released, so the caller
// gets an owned reference.
PyObject* full_turn(PyObject* g) {
    return rt::guarded([&]() -> PyObject* {
        py::object pi = attr(rt::ops::global(g, N("math")), N("pi"));
        py::object two = py::int_(2);
        return mul(two, pi).release().ptr();
    });
}

// The shape attributes are stored first because _construct_torus takes no arguments: it and
// revolved_arc read the radii, angle and material back from self.
PyObject* init(rt::Call& c) {
    auto [self, radius_cross_section, radius_rotation_axis, rotation_angle, material, identifier] = c.params<6>();
    geo::set_attr(self, N("_radius_cross_section"), radius_cross_section);
    geo::set_attr(self, N("_radius_rotation_axis"), radius_rotation_axis);
    geo::set_attr(self, N("_rotation_angle"), rotation_angle);
    geo::set_attr(self, N("_material"), geo::material_or_default(c, material));
    // Called by name on the instance, so a subclass that overrides _construct_torus supplies its
    // own parts.
    py::object objects = steal(PyObject_CallMethodNoArgs(self.ptr(), N("_construct_torus")));
    rt::ops::base_init(c, {objects, identifier}, RT_KWNAMES("identifier"));
    Py_RETURN_NONE;
}

// Arc(centre, start, end, short_arc=...).revolve(rotation_angle=..., material=...)
py::object revolved_arc(rt::Call& c, py::handle self, py::handle centre, py::handle start, py::handle end, bool short_arc) {
    // With one keyword name, the last of the four values goes to short_arc and the other three
    // stay positional.
    py::object arc = geo::call(c.global(N("Arc")), {centre, start, end, short_arc ? Py_True : Py_False},
                               RT_KWNAMES("short_arc"));
    py::object angle = attr(self, N("_rotation_angle"));
    py::object material = attr(self, N("_material"));
    return geo::call_method(arc, N("revolve"), {angle, material}, RT_KWNAMES("rotation_angle", "material"));
}

// Builds the cross-section circle from two points a quarter turn apart. With r = 1 and R = 3 the
// centre is (3, 0), start is (3, -1) and end is (4, 0). The first arc goes the long way between
// them, three quarters of the circle, and the second covers the remaining quarter. Were the points
// opposite each other, short_arc could not tell the two arcs apart.
PyObject* construct_torus(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object r = attr(self, N("_radius_cross_section"));
    py::object R = attr(self, N("_radius_rotation_axis"));
    py::object point = c.global(N("Point"));
    py::object zero = py::int_(0);
    py::object centre = call(point, {R, zero});
    py::object start = call(point, {attr(centre, N("x")), steal(PyNumber_Negative(r.ptr()))});
    py::object end = call(point, {rv::add(attr(centre, N("x")), r), zero});
    py::object bottom_half = revolved_arc(c, self, centre, start, end, false);
    // The end points are swapped and the flag is flipped, so this arc closes the circle the first
    // one left open.
    py::object top_half = revolved_arc(c, self, centre, end, start, true);
    py::list parts;
    parts.append(bottom_half);
    parts.append(top_half);
    return parts.release().ptr();
}

// Raises AttributeError on each read, so hasattr(torus, "children") is False. The parts stay
// reachable through `_children`, which to_trimesh uses.
PyObject* children(rt::Call& c) {
    auto [self] = c.params<1>();
    PyErr_Format(PyExc_AttributeError, "'%s' has no attribute 'children'", _PyType_Name(Py_TYPE(self.ptr())));
    return nullptr;
}

PyObject* inner_volume(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object r = attr(self, N("_radius_cross_section"));
    py::object R = attr(self, N("_radius_rotation_axis"));
    py::object two = py::int_(2);
    // Cross-section area pi * r**2 times the path of its centre, 2 * pi * R, grouped as (pi *
    // r)**2 * 2 * R. For r = 1 and R = 3 that is 6 * pi**2, about 59.2; a rotation angle of pi
    // then halves it to about 29.6.
    py::object full = mul(mul(geo::pow_int(mul(rv::pi(c), r), 2), two), R);
    py::object angle = attr(self, N("_rotation_angle"));
    return mul(rv::div(angle, rv::two_pi(c)), full).release().ptr();
}

PyObject* material(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_material"));
}

// Both arcs were handed the material when they were made, so rebinding `_material` on the torus
// alone would not reach them.
PyObject* set_material(rt::Call& c) {
    auto [self, value] = c.params<2>();
    geo::share_material(self, value);
    Py_RETURN_NONE;
}

PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object scene = geo::fresh_scene(c, c.global(N("trimesh")));
    py::object it = steal(PyObject_GetIter(attr(self, N("_children")).ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object child = steal(raw);
        rv::add_part(c, scene, child);
    }
    // PyIter_Next returns null both at the end and on an error. Without this test a failed
    // iteration would return a partly filled scene with an exception still set.
    if (PyErr_Occurred()) return nullptr;
    return scene.release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "Torus",
        {"Group"},
        {
            method({"__init__",
                    {arg("radius_cross_section", "float"), arg("radius_rotation_axis", "float"),
                     arg("rotation_angle", "float", computed(full_turn)), kwonly("material", "Material", none()),
                     kwonly("identifier", "str", none())},
                    nullptr, init, nullptr,
                    "\n        :param radius_cross_section: Radius of the cross-section circle.\n"
                    "        :param radius_rotation_axis: Radius measured from central axis to centre of "
                    "cross-section.\n"
                    "        :param rotation_angle: Controls how large a section of the torus is made; 2 pi for a "
                    "complete torus.\n"
                    "        :param material: Optional material.\n"
                    "        :param identifier: object identifier\n        "}),
            method({"_construct_torus", {}, "List[ArcRevolve]", construct_torus}),
            property({"children", {}, "List[TransformableObject]", children, nullptr, ":meta private:"}),
            property({"inner_volume", {}, "float", inner_volume}),
            property({"material", {}, "Material", material},
                     {"material", {arg("value", "Material")}, "None", set_material}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh, nullptr, ":meta private:"}),
        },
        " Creates a torus, or a section of one, around the global y-axis. "};
    return define_class(spec, g);
}

// Runs while the library's static objects are set up. It passes on the name and define; the class
// itself is made when define is called with a namespace.
rt::Registrar reg("Torus", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
