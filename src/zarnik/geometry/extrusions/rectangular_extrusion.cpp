// RectangularExtrusion and SquareBeam: extrusions that only choose their profile (and, for the
// beam, their line); everything else is Extrusion's.
#include "zarnik/geometry/extrusions/extrusions.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {
using geo::call;


// True division, so an int 3 gives 1.5 and is not truncated.
py::object half(py::handle v) {
    py::object two = py::int_(2);
    return steal(PyNumber_TrueDivide(v.ptr(), two.ptr()));
}

// Negates first and halves after: 4 gives -4, then -2.0. For an int 0 this order yields 0.0, where
// negating the half would yield -0.0.
py::object negative_half(py::handle v) {
    py::object negated = steal(PyNumber_Negative(v.ptr()));
    return half(negated);
}

// Builds the profile around the origin, so the line runs through the rectangle's centre. Width 4
// and height 2 give (-2, 1), (2, 1), (2, -1), (-2, -1) and (-2, 1) again. The order is clockwise
// for positive width and height.
PyObject* init(rt::Call& c) {
    auto [self, width, height, line, profile_rotation, material, identifier] = c.params<7>();
    geo::set_attr(self, N("_width"), width);
    geo::set_attr(self, N("_height"), height);
    py::object point = c.global(N("Point"));
    // Clockwise from the top left corner, closed.
    py::object left = negative_half(width), right = half(width);
    py::object top = half(height), bottom = negative_half(height);
    py::list profile;
    profile.append(call(point, {left, top}));
    profile.append(call(point, {right, top}));
    profile.append(call(point, {right, bottom}));
    profile.append(call(point, {left, bottom}));
    profile.append(call(point, {left, top}));
    // The two keyword names belong to the last two arguments; line and profile_rotation go by
    // position.
    rt::ops::base_init(c, {profile, line, profile_rotation, material, identifier}, RT_KWNAMES("material", "identifier"));
    Py_RETURN_NONE;
}

// Hands back the stored object as it is: an int width stays an int, although the property is
// annotated as float.
PyObject* width(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_width"));
}
PyObject* height(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_height"));
}

// Multiplies the stored values, not the public properties, so a subclass that overrides width or
// height leaves the area unchanged. A failed multiplication returns null with the Python error
// set.
PyObject* cross_sectional_area(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object w = attr(self, N("_width"));
    py::object h = attr(self, N("_height"));
    return PyNumber_Multiply(w.ptr(), h.ptr());
}

// Goes through the cross_sectional_area attribute, so a subclass's own area counts here. An area
// of 8 on a line of length 10 gives 80.
PyObject* inner_volume(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object area = attr(self, N("cross_sectional_area"));
    py::object length = attr(attr(self, N("line")), N("length"));
    return PyNumber_Multiply(area.ptr(), length.ptr());
}

// Centres the line on the origin along z: length_z 6 runs from (0, 0, -3) to (0, 0, 3). Going
// bottom to top makes the direction +z for a positive length, for which sweep_angles gives zero
// for both angles.
PyObject* beam_init(rt::Call& c) {
    auto [self, length_x, length_y, length_z, material, identifier] = c.params<6>();
    py::object point = c.global(N("Point"));
    py::object zero = py::int_(0);
    py::object bottom = call(point, {zero, zero, negative_half(length_z)});
    py::object top = call(point, {zero, zero, half(length_z)});
    py::object line = call(c.global(N("Line")), {bottom, top});
    // The base here is RectangularExtrusion: length_x arrives as its width and length_y as its
    // height. profile_rotation is not passed, so its default of 0 applies.
    rt::ops::base_init(c, {length_x, length_y, line, material, identifier}, RT_KWNAMES("material", "identifier"));
    Py_RETURN_NONE;
}

int define_rectangular(PyObject* g) {
    using namespace rt;
    // Static, so it is built on the first call and outlives it.
    static const ClassSpec spec{
        "RectangularExtrusion",
        {"Extrusion"},
        {
            method({"__init__",
                    {arg("width", "float"), arg("height", "float"), arg("line", "Line"),
                     arg("profile_rotation", "float", integer(0)), kwonly("material", "Material", none()),
                     kwonly("identifier", "str", none())},
                    nullptr, init, nullptr,
                    "\n        :param width: width of the rectangle along the local x-axis\n"
                    "        :param height: height of the rectangle along the local y-axis\n"
                    "        :param line: the line along which the rectangle is swept\n"
                    "        :param profile_rotation: rotation of the profile about its local z-axis, in degrees\n"
                    "        :param material: optional material\n"
                    "        :param identifier: object identifier\n        "}),
            property({"width", {}, "float", width, nullptr, "Width of the extrusion."}),
            property({"height", {}, "float", height, nullptr, "Height of the extrusion."}),
            property({"cross_sectional_area", {}, "float", cross_sectional_area}),
            property({"inner_volume", {}, "float", inner_volume}),
        },
        " A rectangular cross-section, centred on the line, swept along it. ",
    };
    return define_class(spec, g);
}

// Only the constructor differs; width, height, area and volume are inherited from
// RectangularExtrusion.
int define_square_beam(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "SquareBeam",
        {"RectangularExtrusion"},
        {
            method({"__init__",
                    {arg("length_x", "float"), arg("length_y", "float"), arg("length_z", "float"),
                     kwonly("material", "Material", none()), kwonly("identifier", "str", none())},
                    nullptr, beam_init, nullptr,
                    "\n        :param length_x: width of the extrusion in x-direction\n"
                    "        :param length_y: length of the extrusion in y-direction\n"
                    "        :param length_z: height of the extrusion in z-direction\n"
                    "        :param material: optional material\n"
                    "        :param identifier: object identifier\n        "}),
        },
        " Rectangular beam object around the origin, whose centroid lies at the origin (0, 0, 0). ",
    };
    return define_class(spec, g);
}

// Both constructors run during static initialization, in the order written, so the base class is
// registered ahead of SquareBeam, which names it. Keep that order when adding classes.
rt::Registrar reg1("RectangularExtrusion", define_rectangular);
rt::Registrar reg2("SquareBeam", define_square_beam);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
