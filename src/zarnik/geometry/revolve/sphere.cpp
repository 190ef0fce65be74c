// Sphere: a solid sphere whose mesh is built about the origin and placed by its transformation,
// a translation onto the centre from construction on.
#include <cmath>

#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/revolve/revolve.hpp"

using geo::attr;
using geo::steal;
using rv::mul;

namespace {
namespace ZARNIK_UNIT {

// Peak bytes per vertex of trimesh's uv sphere, as measured: the float64 vertex and the faces built
// beside it, kept a few times over while the mesh is assembled.
constexpr double kBytesPerVertex = 300;

// The attributes are stored first and the move comes last: translate is called by name on self, so
// an override in a subclass already finds them set.
PyObject* init(rt::Call& c) {
    auto [self, centre_point, radius, width_segments, height_segments, material, identifier] = c.params<7>();
    geo::init_transformable(c, self, identifier);
    geo::set_attr(self, N("centre_point"), centre_point);
    geo::set_attr(self, N("radius"), radius);
    geo::set_attr(self, N("width_segments"), width_segments);
    geo::set_attr(self, N("height_segments"), height_segments);
    geo::set_attr(self, N("material"), geo::material_or_default(c, material));
    py::object zero = py::int_(0);
    py::object origin = geo::call(c.global(N("Point")), {zero, zero});
    // The vector from the origin to the centre equals the centre's coordinates, so a centre of (1,
    // 2, 3) moves the sphere by (1, 2, 3). This is worked out once, here, while the radius and
    // segment counts are read again at each use.
    py::object translation = steal(PyObject_CallMethodOneArg(origin.ptr(), N("vector_to"), centre_point.ptr()));
    steal(PyObject_CallMethodOneArg(self.ptr(), N("translate"), translation.ptr()));
    Py_RETURN_NONE;
}

py::object radius(py::handle self) { return attr(self, N("radius")); }

PyObject* diameter(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object two = py::int_(2);
    return mul(two, radius(self)).release().ptr();
}

PyObject* circumference(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object turn = rv::two_pi(c);
    return mul(turn, radius(self)).release().ptr();
}

// Works out (4 pi) r^2, so radius 2 gives 16 pi, about 50.27. On a sphere this is a method to be
// called, while on the revolved objects surface_area is a property.
PyObject* surface_area(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object four = py::int_(4);
    py::object factor = mul(four, rv::pi(c));
    return mul(factor, geo::pow_int(radius(self), 2)).release().ptr();
}

// Works out (4/3 pi) r^3 with 4/3 as a float constant, so radius 2 gives about 33.51.
PyObject* volume(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object four_thirds = py::float_(1.3333333333333333);
    py::object factor = mul(four_thirds, rv::pi(c));
    return mul(factor, geo::pow_int(radius(self), 3)).release().ptr();
}

// Refuses segment counts whose mesh cannot fit, before the mesh library is asked for it.
void ensure_mesh_fits(py::handle width, py::handle height) {
    double w = PyFloat_AsDouble(width.ptr());
    // The second conversion is skipped once the first has failed, since Python code must not be
    // run with an error pending. PyErr_Occurred decides, because the -1 that signals failure is
    // also a legal value.
    double h = PyErr_Occurred() ? 0 : PyFloat_AsDouble(height.ptr());
    if (PyErr_Occurred()) {
        PyErr_Clear();  // not numbers: the mesh library refuses them with its own error
        return;
    }
    // A grid of w by h segments is counted as (w + 1) * (h + 1) vertices: the default 30 by 30
    // gives 961, or about 288 kB. With 100000 each way it comes to about 3 TB. Zero, negative,
    // infinite and nan counts are not judged here and go on to the mesh library.
    if (std::isfinite(w) && std::isfinite(h) && w > 0 && h > 0) rv::ensure_fits((w + 1) * (h + 1), kBytesPerVertex);
}

// The mesh is centred on the origin and does not use centre_point; the centre takes effect through
// the transformation set at construction.
PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object r = radius(self);
    py::object width = attr(self, N("width_segments"));
    py::object height = attr(self, N("height_segments"));
    // Both counts were read into locals first, so this test and the uv_sphere call work with the
    // same objects.
    ensure_mesh_fits(width, height);
    py::object uv_sphere = attr(attr(c.global(N("trimesh")), N("creation")), N("uv_sphere"));
    py::object count = py::make_tuple(width, height);
    py::object sphere = geo::call(uv_sphere, {r, count});
    return rv::dressed(self, sphere).release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    // The parameter order must match the unpacking in init. Unlike in Cone, material may also be
    // given by position here, while identifier needs its keyword.
    static const ClassSpec spec{
        "Sphere",
        {"TransformableObject"},
        {
            method({"__init__",
                    {arg("centre_point", "Point"), arg("radius", "float"), arg("width_segments", "float", integer(30)),
                     arg("height_segments", "float", integer(30)), arg("material", "Material", none()),
                     kwonly("identifier", "str", none())},
                    nullptr, init, nullptr,
                    "\n        :param centre_point: Center point of the sphere.\n"
                    "        :param radius: Radius of the sphere.\n"
                    "        :param width_segments: Sets the smoothness in xz-plane.\n"
                    "        :param height_segments: Sets the smoothness in yz-plane.\n"
                    "        :param material: Optionally a custom material can be set.\n"
                    "        :param identifier: object identifier\n        "}),
            method({"diameter", {}, "float", diameter}),
            method({"circumference", {}, "float", circumference}),
            method({"surface_area", {}, "float", surface_area}),
            method({"volume", {}, "float", volume}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh, nullptr, ":meta private:"}),
        },
        "This class can be used to construct a spherical object around the specified coordinate."};
    return define_class(spec, g);
}

rt::Registrar reg("Sphere", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
