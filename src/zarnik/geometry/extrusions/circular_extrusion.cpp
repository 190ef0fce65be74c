// CircularExtrusion: a solid or hollow cylinder along a line, one mesh leaf built at export in a
// local frame whose +y axis runs along the line, centred on the line's mid-point.
#include <cmath>

#include "zarnik/geometry/extrusions/extrusions.hpp"
#include "zarnik/geometry/foundation/scene.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {
using geo::call;
using geo::truth;

// a <op> b as a condition tests it.
bool holds(py::handle a, py::handle b, int op) { return truth(geo::compare(a, b, op)); }

// True division through the number protocol, so an int diameter of 5 gives 2.5 and other number
// types divide by their own rules.
py::object half(py::handle v) {
    py::object two = py::int_(2);
    return steal(PyNumber_TrueDivide(v.ptr(), two.ptr()));
}

// The base state is set up first, then the shell is checked, and only then are the cylinder's own
// attributes stored. A rejected shell therefore leaves no `_line` or `_diameter` behind.
PyObject* init(rt::Call& c) {
    auto [self, diameter, line, shell, material, identifier] = c.params<6>();
    geo::init_transformable(c, self, identifier);
    // None means solid and skips both checks. Otherwise the range is 0 to the radius, both ends
    // allowed: with diameter 10 a shell of 5 passes, while 5.1 is refused with "(5.1/5.0)" at the
    // end of the message.
    if (!shell.is_none()) {
        py::object zero = py::int_(0);
        if (holds(shell, zero, Py_LT))
            return rt::fail(PyExc_ValueError, "'shell_thickness' of CircularExtrusion cannot be smaller than 0");
        py::object radius = half(diameter);
        if (holds(shell, radius, Py_GT)) {
            py::object empty = py::str("");
            // %U in PyErr_Format takes only str objects, so both numbers are turned into text
            // before the message is built.
            py::object given = steal(PyObject_Format(shell.ptr(), empty.ptr()));
            py::object limit = steal(PyObject_Format(radius.ptr(), empty.ptr()));
            PyErr_Format(PyExc_ValueError,
                         "'shell_thickness' of CircularExtrusion cannot be larger than its radius (%U/%U)",
                         given.ptr(), limit.ptr());
            return nullptr;
        }
    }
    geo::set_attr(self, N("_line"), line);
    geo::set_attr(self, N("_diameter"), diameter);
    geo::set_attr(self, N("material"), geo::material_or_default(c, material));
    geo::set_attr(self, N("_shell_thickness"), shell);
    // Must follow the storing of `_line`, which the method reads. It is called by name on the
    // object, so a subclass's override is the one that runs; the result is dropped because the
    // method stores `_transformation` itself.
    steal(PyObject_CallMethodNoArgs(self.ptr(), N("_generate_transformation_matrix")));
    Py_RETURN_NONE;
}

PyObject* get_line(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_line"));
}
// Asked of the line on every read, not cached at construction.
PyObject* length(rt::Call& c) {
    auto [self] = c.params<1>();
    return PyObject_GetAttr(attr(self, N("_line")).ptr(), N("length"));
}
PyObject* diameter(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_diameter"));
}
// Derived from `_diameter` on each read; the area and the mesh both take their radius from here.
PyObject* radius(rt::Call& c) {
    auto [self] = c.params<1>();
    return half(attr(self, N("_diameter"))).release().ptr();
}
PyObject* shell_thickness(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_shell_thickness"));
}

// The full disc of the outer diameter, whatever the shell.
PyObject* cross_sectional_area(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object pi = attr(c.global(N("math")), N("pi"));
    py::object r = attr(self, N("radius"));
    py::object two = py::int_(2);
    // Diameter 10 gives r = 5.0 and 25.0 * pi, about 78.54, with or without a shell.
    py::object squared = steal(PyNumber_Power(r.ptr(), two.ptr(), Py_None));
    return PyNumber_Multiply(pi.ptr(), squared.ptr());
}

// -1.0 is both a legal value and the error mark of PyFloat_AsDouble, so only a pending Python
// error tells them apart. Failure leaves by exception, which lets callers use the result directly.
double as_double(py::handle v) {
    double d = PyFloat_AsDouble(v.ptr());
    if (d == -1.0 && PyErr_Occurred()) throw rt::Raised{};
    return d;
}

// Local +y onto the line (a quarter turn about x first), the origin onto the line's mid-point.
PyObject* generate_transformation_matrix(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object line = attr(self, N("_line"));
    extrusions::LineEnds ends = extrusions::read_ends(c, line);
    // Both branches fill the same two results: `d`, end minus start as doubles for the angles, and
    // `mid`, the translation as Python objects.
    double d[3];
    py::object mid[3];
    if (ends.plain) {
        for (int i = 0; i < 3; ++i) {
            d[i] = ends.end[i] - ends.start[i];
            // A line from (0, 0, 0) to (2, 0, 4) gives d = (2, 0, 4) and mid = (1, 0, 2).
            mid[i] = py::float_(ends.start[i] + 0.5 * d[i]);
        }
    } else {
        // The same mid-point through the object model, start + 0.5 * direction, for lines whose
        // ends could not be read as plain doubles. `d` is converted to doubles, but `mid` keeps
        // whatever number objects the sum yields.
        py::object direction = steal(
            PyObject_CallMethodOneArg(ends.start_point.ptr(), N("vector_to"), ends.end_point.ptr()));
        PyObject* axes[3] = {N("x"), N("y"), N("z")};
        for (int i = 0; i < 3; ++i) d[i] = as_double(attr(direction, axes[i]));
        py::object vector = c.global(N("Vector"));
        py::object start = steal(PySequence_Tuple(ends.start_point.ptr()));
        py::object origin = steal(PyObject_Call(vector.ptr(), start.ptr(), nullptr));
        py::object half_way = steal(PyNumber_Multiply(py::float_(0.5).ptr(), direction.ptr()));
        py::object translation = steal(PyNumber_Add(origin.ptr(), half_way.ptr()));
        for (int i = 0; i < 3; ++i) mid[i] = attr(translation, axes[i]);
    }
    // The last factor acts first: a quarter turn about x (axis 0) takes local +y to +z, and the
    // sweep angles then take +z onto the line. Without that turn the cylinder, built along y,
    // would stand across its line.
    py::object m = extrusions::swept_rotation(c, extrusions::kernel::sweep_angles(d[0], d[1], d[2]), M_PI / 2, 0);
    extrusions::set_translation(m, mid[0], mid[1], mid[2]);
    geo::set_attr(self, N("_transformation"), m);
    Py_RETURN_NONE;
}

// The mesh stays in the local frame, centred on the origin; `_transformation` is not applied to it
// here.
PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object height = attr(attr(self, N("_line")), N("length"));
    py::object r_max = attr(self, N("radius"));
    py::object shell = attr(self, N("_shell_thickness"));
    py::object r_min;
    if (shell.is_none()) {
        r_min = py::float_(0.0);
    } else {
        py::object zero = py::int_(0);
        // Diameter 10 with a shell of 2 gives 5.0 - 2 = 3.0 as inner radius. A shell equal to the
        // radius gives 0, the same radii as a solid cylinder, and a shell of 0 makes inner and
        // outer radius the same object.
        r_min = holds(shell, zero, Py_EQ) ? r_max : steal(PyNumber_Subtract(r_max.ptr(), shell.ptr()));
    }
    py::object trimesh = c.global(N("trimesh"));
    // The mesh library builds an annulus along z, centred on the origin. This transform lays it
    // along y, the axis that the placement matrix expects, and the centring is why that matrix
    // translates to the mid-point rather than to the start.
    py::object z_to_y = geo::z_to_y(trimesh);
    py::object annulus = attr(attr(trimesh, N("creation")), N("annulus"));
    py::object mesh = call(annulus, {r_min, r_max, height, z_to_y}, RT_KWNAMES("height", "transform"));
    // The visual is made for a given number of vertices, which is known only once the mesh exists.
    Py_ssize_t n = PyObject_Length(attr(mesh, N("vertices")).ptr());
    if (n < 0) return nullptr;
    py::object count = steal(PyLong_FromSsize_t(n));
    py::object visual = geo::call_method(attr(self, N("material")), N("_to_trimesh"), {count});
    geo::set_attr(mesh, N("visual"), visual);
    return mesh.release().ptr();
}

// The declared parameters must keep the order in which `init` unpacks them after self: diameter,
// line, shell_thickness, material, identifier.
int define(PyObject* g) {
    using namespace rt;
    // Static, so the table is built on the first call and stays alive for the rest of the process.
    static const ClassSpec spec{
        "CircularExtrusion",
        {"TransformableObject"},
        {
            method({"__init__",
                    {arg("diameter", "float"), arg("line", "Line"), kwonly("shell_thickness", "float", none()),
                     kwonly("material", "Material", none()), kwonly("identifier", "str", none())},
                    nullptr, init, nullptr,
                    "\n        :param diameter: outer diameter of the cylinder\n"
                    "        :param line: the axis of the cylinder, from start to end\n"
                    "        :param shell_thickness: wall thickness of a tube; None for a solid cylinder\n"
                    "        :param material: optional material\n"
                    "        :param identifier: object identifier\n        "}),
            property({"line", {}, "Line", get_line}),
            property({"length", {}, "float", length}),
            property({"diameter", {}, "float", diameter}),
            property({"radius", {}, "float", radius}),
            property({"shell_thickness", {}, "Optional[float]", shell_thickness}),
            property({"cross_sectional_area", {}, "float", cross_sectional_area}),
            method({"_generate_transformation_matrix", {}, "None", generate_transformation_matrix}),
            method({"_to_trimesh", {}, "trimesh.Trimesh", to_trimesh}),
        },
        " A solid or hollow circular cylinder along a line. ",
    };
    return define_class(spec, g);
}

// A namespace-scope object: its constructor runs during static initialisation and hands over
// `define` under the class name.
rt::Registrar reg("CircularExtrusion", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
