// Revolve: the abstract base of the revolved objects. A subclass supplies the profile, a list of
// (x, y) pairs with x the distance from the axis, and the closed-form measures; the base revolves
// the profile about the global y-axis into a thin shell and weighs it.
#include "zarnik/geometry/foundation/scene.hpp"
#include "zarnik/geometry/revolve/revolve.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

PyObject* init(rt::Call& c) {
    auto [self, args, rotation_angle, material, identifier, kwargs_in] = c.params<6>();
    geo::init_transformable(c, self, identifier);
    py::object zero = py::float_(0.0);
    // The constructor takes no thickness, so mass comes out as 0 until the thickness property is
    // set.
    geo::set_attr(self, N("_thickness"), zero);
    // The test is for None, not for truth, so an explicit angle of 0 is kept.
    py::object angle = rotation_angle.is_none() ? rv::two_pi(c) : py::reinterpret_borrow<py::object>(rotation_angle);
    geo::set_attr(self, N("_rotation_angle"), angle);
    geo::set_attr(self, N("material"), geo::material_or_default(c, material));
    Py_RETURN_NONE;
}

// Shared by the three abstract properties. It runs when an override calls up to the base, and
// raises NotImplementedError without a message.
PyObject* abstract_body(rt::Call&) {
    PyErr_SetNone(PyExc_NotImplementedError);
    return nullptr;
}

PyObject* thickness(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_thickness"));
}

// The null return reports the Python error left by a failed store; on success a setter gives None.
PyObject* set_thickness(rt::Call& c) {
    auto [self, thickness] = c.params<2>();
    if (geo::store_attr(self.ptr(), N("_thickness"), thickness.ptr()) < 0) return nullptr;
    Py_RETURN_NONE;
}

// Takes the shell's volume as area times thickness, which suits a thin wall. Density 7850, area 2
// and thickness 0.01 give 7850 * 2 * 0.01 = 157. The density is tested first, so a material
// without one is reported before the area is worked out.
PyObject* mass(rt::Call& c) {
    auto [self] = c.params<1>();
    if (attr(attr(self, N("material")), N("density")).is_none())
        return rt::fail(PyExc_ValueError, "Mass can not be calculated, since material does not have a density assigned");
    py::object density = attr(attr(self, N("material")), N("density"));
    py::object area = attr(self, N("surface_area"));
    py::object thickness = attr(self, N("_thickness"));
    return rv::mul(rv::mul(density, area), thickness).release().ptr();
}

// trimesh revolves a profile about its z-axis, so the z_to_y transform is passed along to bring
// the result onto the y-axis. The object's own placement is not applied to the mesh here: add_part
// reads it from _transformation.
PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object trimesh = c.global(N("trimesh"));
    py::object z_to_y = geo::z_to_y(trimesh);
    py::object profile = attr(self, N("_trimesh_linestring"));
    py::object angle = attr(self, N("_rotation_angle"));
    py::object revolve = attr(attr(trimesh, N("creation")), N("revolve"));
    // The number of sections is the same whatever the angle, so a smaller rotation angle is cut
    // into finer steps.
    py::object sections = steal(PyLong_FromLong(60));
    // The profile goes by position and the other four values match the names in order.
    // process=False keeps trimesh from merging vertices after the mesh is laid out.
    py::object mesh = geo::call(revolve, {profile, angle, sections, z_to_y, Py_False},
                                RT_KWNAMES("angle", "sections", "transform", "process"));
    return rv::dressed(self, mesh).release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "Revolve",
        {"TransformableObject", "ABC"},
        {
            method({"__init__",
                    {varargs("args", "Any"), kwonly("rotation_angle", "float", none()),
                     kwonly("material", "Material", none()), kwonly("identifier", "str", none()),
                     varkw("kwargs", "Any")},
                    nullptr, init}),
            abstract_property({"surface_area", {}, "float", abstract_body}),
            abstract_property({"inner_volume", {}, "float", abstract_body}),
            property({"thickness", {}, "float", thickness},
                     {"thickness", {arg("thickness", "float")}, "None", set_thickness}),
            property({"mass", {}, "float", mass, nullptr,
                      "Calculates the mass of the object as rho * area * thickness, with rho the density of the "
                      "Material."}),
            abstract_property({"_trimesh_linestring", {}, "Sequence[Tuple[float, float]]", abstract_body}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh, nullptr, ":meta private:"}),
        },
        " Abstract base class of a revolved object."};
    return define_class(spec, g);
}

rt::Registrar reg("Revolve", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
