// Cone: a solid right circular cone stored by its dimensions and placement. Its base disc and its
// mantle are built anew, as two revolved lines turned onto the orientation, whenever its geometry
// is asked for.
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/foundation/scene.hpp"
#include "zarnik/geometry/revolve/revolve.hpp"

using geo::attr;
using geo::steal;
using geo::call;

namespace {
namespace ZARNIK_UNIT {

// Both sizes are checked before any of the cone's own attributes is set. They are compared and
// stored as the caller's own objects, not converted to double, so a number type with its own
// comparison keeps its precision.
PyObject* init(rt::Call& c) {
    auto [self, diameter, height, origin_in, orientation_in, material, identifier] = c.params<7>();
    geo::init_transformable(c, self, identifier);
    py::object zero = py::int_(0);
    // Asks Python whether v <= 0 and inverts the answer, so 0 itself is refused. A negative result
    // means that the comparison raised, as it does for None, and that error must go on to the
    // caller instead of being read as true.
    auto positive = [&](py::handle v) {
        int r = PyObject_RichCompareBool(v.ptr(), zero.ptr(), Py_LE);
        if (r < 0) throw rt::Raised{};
        return !r;
    };
    if (!positive(diameter)) return rt::fail(PyExc_ValueError, "Cone diameter should be larger than 0");
    if (!positive(height)) return rt::fail(PyExc_ValueError, "Cone height should be larger than 0");
    geo::set_attr(self, N("_diameter"), diameter);
    geo::set_attr(self, N("_height"), height);
    // Truth decides here, not a test for None, so a falsy argument of any kind gets the default.
    // The orientation below follows the same rule.
    py::object origin = rv::truth(origin_in) ? py::reinterpret_borrow<py::object>(origin_in)
                                             : call(c.global(N("Point")), {zero, zero, zero});
    geo::set_attr(self, N("_origin"), origin);
    py::object one = py::int_(1);
    py::object orientation = rv::truth(orientation_in) ? py::reinterpret_borrow<py::object>(orientation_in)
                                                       : call(c.global(N("Vector")), {zero, zero, one});
    geo::set_attr(self, N("_orientation"), orientation);
    geo::set_attr(self, N("material"), geo::material_or_default(c, material));
    Py_RETURN_NONE;
}

// Turns a line into constructor arguments: its length becomes the height, its start the base
// centre and its direction the orientation. The call goes through cls, so a subclass gets an
// instance of itself and the constructor's size checks apply to the line's length.
PyObject* from_line(rt::Call& c) {
    auto [cls, diameter, line, material, identifier] = c.params<5>();
    py::object length = attr(line, N("length"));
    py::object start = attr(line, N("start_point"));
    py::object direction = steal(PyObject_CallMethodNoArgs(line.ptr(), N("direction")));
    // The first two values go by position, the last four by the listed names, which must stay in
    // the order of the values.
    return call(cls, {diameter, length, start, direction, material, identifier},
                RT_KWNAMES("origin", "orientation", "material", "identifier"))
        .release()
        .ptr();
}

// Line(Point(x0, y0), Point(x1, y1)).revolve(material=self.material)
py::object revolved_line(rt::Call& c, py::handle self, py::handle x0, py::handle y0, py::handle x1, py::handle y1) {
    py::object point = c.global(N("Point"));
    py::object a = call(point, {x0, y0});
    py::object b = call(point, {x1, y1});
    py::object line = call(c.global(N("Line")), {a, b});
    py::object material = attr(self, N("material"));
    return geo::call_method(line, N("revolve"), {material}, RT_KWNAMES("material"));
}

// Builds both parts upright about the y-axis, turns that axis onto the orientation, then shifts
// them to _origin. With diameter 4 and height 3 the base is the line (0, 0) to (2, 0) and the
// mantle the line (2, 0) to (0, 3), which ends in the tip.
PyObject* create_cone(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object d = attr(self, N("_diameter"));
    py::object h = attr(self, N("_height"));
    py::object zero = py::int_(0), one = py::int_(1), two = py::int_(2);
    py::object base = revolved_line(c, self, zero, zero, rv::div(d, two), zero);
    py::object cone = revolved_line(c, self, rv::div(d, two), zero, zero, h);
    py::object vector = c.global(N("Vector"));
    py::object up = call(vector, {zero, one, zero});
    // Unit length is needed because the dot product below is read as the cosine of the angle.
    py::object unit = steal(PyObject_CallMethodNoArgs(attr(self, N("_orientation")).ptr(), N("normalize")));
    py::object axis = steal(PyObject_CallMethodOneArg(up.ptr(), N("cross"), unit.ptr()));
    py::object null = call(vector, {zero, zero, zero});
    // The cross product vanishes when the orientation is parallel to the y-axis, which leaves no
    // axis to turn about. The x-axis then serves, being perpendicular to y: the angle is 0 for (0,
    // 1, 0) and pi for (0, -1, 0), which turns the cone upside down.
    if (geo::equal(axis.ptr(), null.ptr()) == 1)
        axis = call(vector, {one, zero, zero});
    else if (PyErr_Occurred())
        throw rt::Raised{};
    py::object np = c.global(N("np"));
    py::object dot = steal(PyObject_CallMethodOneArg(up.ptr(), N("dot"), unit.ptr()));
    // Rounding can carry the dot product of two unit vectors slightly past 1 or -1, where arccos
    // gives nan, so it is clipped first. The default orientation (0, 0, 1) has dot 0, hence angle
    // pi/2, and axis (1, 0, 0), which takes y to z.
    py::object angle = geo::call_method(np, N("arccos"), {geo::call_method(np, N("clip"), {dot, py::float_(-1.0), py::float_(1.0)})});
    // The turn comes before the shift, while the base centre still lies at the origin and the
    // turning axis runs through it.
    for (py::handle part : {base, cone}) steal(PyObject_CallMethod(part.ptr(), "rotate", "OO", angle.ptr(), axis.ptr()));
    py::object origin = call(c.global(N("Point")), {zero, zero, zero});
    py::object translation = steal(PyObject_CallMethodOneArg(origin.ptr(), N("vector_to"), attr(self, N("_origin")).ptr()));
    for (py::handle part : {base, cone}) steal(PyObject_CallMethodOneArg(part.ptr(), N("translate"), translation.ptr()));
    py::list parts;
    parts.append(base);
    parts.append(cone);
    return parts.release().ptr();
}

PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object scene = geo::fresh_scene(c, c.global(N("trimesh")));
    // Looked up by name on self, so a subclass that overrides _create_cone is honoured. add_part
    // then places each part by that part's own transformation.
    py::object parts = steal(PyObject_CallMethodNoArgs(self.ptr(), N("_create_cone")));
    for (py::handle child : parts) rv::add_part(c, scene, child);
    return scene.release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    // The parameters stand in the order in which init and from_line unpack them with c.params, so
    // a change of order has to be made in both places.
    static const ClassSpec spec{
        "Cone",
        {"TransformableObject"},
        {
            method({"__init__",
                    {arg("diameter", "float"), arg("height", "float"), kwonly("origin", "Point", none()),
                     kwonly("orientation", "Vector", none()), kwonly("material", "Material", none()),
                     kwonly("identifier", "str", none())},
                    nullptr, init, nullptr,
                    "\n        :param diameter: Diameter of the circular base surface.\n"
                    "        :param height: Height from base to tip.\n"
                    "        :param origin: Optional location of the centroid of the base surface (default: "
                    "Point(0, 0, 0)).\n"
                    "        :param orientation: Optional orientation from origin to the tip (default: "
                    "Vector(0, 0, 1)).\n"
                    "        :param material: Optional material.\n        "}),
            class_method({"from_line",
                          {arg("diameter", "float"), arg("line", "Line"), kwonly("material", "Material", none()),
                           kwonly("identifier", "str", none())},
                          "'Cone'", from_line, nullptr,
                          " Create a Cone object by a given base diameter and line.\n\n"
                          "        :param diameter: Diameter of the circular base surface.\n"
                          "        :param line: Line from base to top of the cone.\n"
                          "        :param material: Optional material.\n"
                          "        :param identifier: object identifier\n        "}),
            method({"_create_cone", {}, "List[LineRevolve]", create_cone}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh, nullptr, ":meta private:"}),
        },
        " Creates a cone object. "};
    return define_class(spec, g);
}

rt::Registrar reg("Cone", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
