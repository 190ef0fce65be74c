// Polygon: a closed, simple outline in the x-y plane, validated at construction, cut into
// triangles by ear clipping, and measured as a cross-section.
//
// Every operation has an object-level body that works through the runtime's own operations and
// the module's names, for any points and any subclass. When the polygon is the library's own
// class and its points are the library's Points holding plain numbers, validation, orientation
// and clipping run in the ear-clipping kernel instead, with the same rules in the same order;
// whatever the kernel cannot vouch for goes back to the object level.
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/polygons/polygon.hpp"
#include "zarnik/geometry/polygons/surface.hpp"

using geo::steal;

namespace {
namespace ZARNIK_UNIT {

PyObject* init(rt::Call& c) {
    auto [self, points, surface, material, skip, identifier] = c.params<6>();
    geo::init_transformable(c, self, identifier);
    geo::set_attr(self, N("points"), steal(PySequence_List(points.ptr())));
    geo::set_attr(self, N("material"), geo::material_or_default(c, material));
    geo::set_attr(self, N("_surface_orientation"), surface);
    geo::set_attr(self, N("_skip_duplicate_vertices_check"), skip);
    rt::ops::call_method(self, N("_verify"));
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------------------
// The class

int define(PyObject* g) {
    using namespace rt;
    static const char* kPoint = "Point";
    static const ClassSpec spec{
        "Polygon",
        {"TransformableObject"},
        {
            method({"__init__",
                    {arg("points", "list[Point]"), kwonly("surface_orientation", "bool", boolean(false)),
                     kwonly("material", "Material", none()),
                     kwonly("skip_duplicate_vertices_check", "bool", boolean(false)),
                     kwonly("identifier", "str", none())},
                    "None", init}),
            method({"_verify", {}, "None", polygon::verify}),
            static_method({"_is_simple", {arg("points", "list[Point]")}, "bool", polygon::is_simple}),
            method({"has_clockwise_circumference", {}, "bool", polygon::has_clockwise_circumference}),
            property({"cross_sectional_area", {}, "float", polygon::cross_sectional_area}),
            property({"centroid", {}, "Tuple[float, float]", polygon::centroid}),
            property({"moment_of_inertia", {}, "Tuple[float, float]", polygon::moment_of_inertia}),
            method({"extrude",
                    {arg("line", "Line"), kwonly("profile_rotation", "float", integer(0)),
                     kwonly("material", "Material", none()), kwonly("identifier", "str", none())},
                    "Extrusion", polygon::extrude, nullptr,
                    "The polygon swept along `line`, its outline turned `profile_rotation` degrees about its own "
                    "z-axis."}),
            static_method({"_convex_angle_when_ccw", {arg("p1", kPoint), arg("p2", kPoint), arg("p3", kPoint)}, "bool",
                           polygon::convex_angle_when_ccw}),
            static_method({"_on_triangle",
                           {arg("p1", kPoint), arg("p2", kPoint), arg("p3", kPoint), arg("p", kPoint)},
                           "bool", polygon::on_triangle}),
            static_method({"_in_triangle",
                           {arg("p1", kPoint), arg("p2", kPoint), arg("p3", kPoint), arg("p", kPoint)},
                           "bool", polygon::in_triangle}),
            method({"_get_ear", {arg("circumference", "list[Point]")}, "Tuple[Triangle, list[Point]]", polygon::get_ear}),
            method({"_triangulate_by_earclipping", {}, "list[Triangle]", polygon::triangulate_by_earclipping}),
            method({"_triangle_vertices_and_faces", {}, "Tuple[list, list]", polygon::triangle_vertices_and_faces}),
            method({"_triangles", {}, "list[Triangle]", polygon::triangles}),
            method({"_check_duplicate_points", {}, "None", polygon::check_duplicate_points}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", polygon::to_trimesh}),
        },
        "A closed polygon without holes in the x-y plane; the last point connects back to the first.",
    };
    return define_class(spec, g);
}

rt::Registrar reg("Polygon", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
