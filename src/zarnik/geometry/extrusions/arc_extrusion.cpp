// ArcExtrusion: a profile swept along an arc, approximated by one straight Extrusion per chord.
// The segments are neither bent nor joined; consecutive ones share a discretisation point.
#include "zarnik/geometry/extrusions/extrusions.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {
using geo::call;


// The three attributes have to be set before the segments are built, because construct_segments
// reads them back from self. The base Group comes last, since it takes the finished segments.
PyObject* init(rt::Call& c) {
    auto [self, profile, arc, profile_rotation, n_segments, material, identifier] = c.params<7>();
    geo::set_attr(self, N("_profile"), profile);
    geo::set_attr(self, N("_arc"), arc);
    geo::set_attr(self, N("_profile_rotation"), profile_rotation);
    // Looked up on self, so a subclass can replace how the segments are made.
    py::object construct = attr(self, N("_construct_segments"));
    py::object segments = call(construct, {n_segments, material});
    rt::ops::base_init(c, {segments, identifier}, RT_KWNAMES("identifier"));
    Py_RETURN_NONE;
}

PyObject* construct_segments(rt::Call& c) {
    auto [self, n_segments, material] = c.params<3>();
    py::object one = py::int_(1);
    // n chords need n + 1 points, so the default of 50 segments asks the arc for 51. This runs
    // before the integer check below, so discretize is the first to see an unsuitable count.
    py::object count = steal(PyNumber_Add(n_segments.ptr(), one.ptr()));
    py::object points = steal(PyObject_CallMethodOneArg(attr(self, N("_arc")).ptr(), N("discretize"), count.ptr()));
    // range(n_segments): a count that is not an integer fails here with the runtime's TypeError.
    py::object n_obj = steal(PyNumber_Index(n_segments.ptr()));
    Py_ssize_t n = PyNumber_AsSsize_t(n_obj.ptr(), PyExc_OverflowError);
    // -1 is both the error marker and a possible count, so only a pending error makes it a
    // failure. A real negative count skips the loop and gives an empty list, as range would.
    if (n == -1 && PyErr_Occurred()) return nullptr;
    py::list segments;
    // Segment i runs from point i to point i + 1. With n = 2 the chords are 0-1 and 1-2 and share
    // point 1. If discretize returned fewer than n + 1 points, the item access would raise
    // IndexError.
    for (Py_ssize_t i = 0; i < n; ++i) {
        py::object line_cls = c.global(N("Line"));
        py::object a = steal(PySequence_GetItem(points.ptr(), i));
        py::object b = steal(PySequence_GetItem(points.ptr(), i + 1));
        py::object line = call(line_cls, {a, b});
        // Classes and attributes are looked up anew for each segment, so the loop follows any
        // rebinding. The profile and material are passed on as the same objects, shared by the
        // extrusions.
        py::object extrusion = c.global(N("Extrusion"));
        py::object profile = attr(self, N("_profile"));
        py::object rotation = attr(self, N("_profile_rotation"));
        segments.append(call(extrusion, {profile, line, rotation, material}, RT_KWNAMES("profile_rotation", "material")));
    }
    return segments.release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    // The parameter order has to match the unpacking in init. `material` and `identifier` are
    // keyword-only there, while `_construct_segments` also takes `material` by position, which is
    // how init passes it.
    static const ClassSpec spec{
        "ArcExtrusion",
        {"Group"},
        {
            method({"__init__",
                    {arg("profile", "List[Point]"), arg("arc", "Arc"), arg("profile_rotation", "float", integer(0)),
                     arg("n_segments", "int", integer(50)), kwonly("material", "Material", none()),
                     kwonly("identifier", "str", none())},
                    nullptr, init, nullptr,
                    "\n        :param profile: the cross-section\n"
                    "        :param arc: gives the direction of the extrusion\n"
                    "        :param profile_rotation: rotation of the profile around its local z-axis in degrees\n"
                    "        :param n_segments: number of discrete segments of the arc (default: 50)\n"
                    "        :param material: optional material\n"
                    "        :param identifier: object identifier\n        "}),
            property({"children", {}, "None", extrusions::no_children}),
            method({"_construct_segments", {arg("n_segments", "int"), arg("material", "Material", none())},
                    "List[Extrusion]", construct_segments, nullptr, "Returns a list of n extrusions along the arc."}),
            method({"_to_trimesh", {}, "trimesh.Scene", extrusions::parts_scene}),
        },
        " A profile swept along an arc, as one straight extrusion per chord of the arc. ",
    };
    return define_class(spec, g);
}

rt::Registrar reg("ArcExtrusion", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
