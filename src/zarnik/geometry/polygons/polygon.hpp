// Polygon's rooms: the class table and constructor (polygon.cpp), validation
// (polygon_validation.cpp), orientation and ear clipping (polygon_earclip.cpp), the reading of
// plain outlines for the kernels (polygon_fast.cpp), mesh and section measures
// (polygon_measures.cpp). `extrude` is the extrusions' (extrusions/polygon_extrude.cpp): the
// polygons sit below them and name no extrusion.
#pragma once

#include <array>
#include <vector>

#include "runtime/ops.hpp"
#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/fast_path.hpp"
#include "zarnik/geometry/polygons/earclip_kernel.hpp"

namespace polygon {

namespace ops = rt::ops;
using geo::attr;
using geo::call;
using geo::steal;
using geo::truth;

inline constexpr const char* kNotSimple = "Constructed polygon has self-intersecting lines, which is not supported.";
inline constexpr const char* kCollinear = "All points of the polygon are collinear.";
inline constexpr const char* kNotFlat = "Points should line in x,y-plane";
inline constexpr const char* kNotCcw = "Circumference should be counter clockwise";
inline constexpr const char* kNoEar = "No ear found, unexpected error";

inline PyObject* value_error(const char* msg) { return rt::fail(PyExc_ValueError, msg); }

// seq + [seq[0]]: the outline closed by its first point.
inline py::object closed(py::handle seq) {
    py::object out = ops::steal(PySequence_List(seq.ptr()));
    py::object first = ops::item(seq, 0);
    ops::append(out, first);
    return out;
}

// An outline the kernel may read: the points held strongly (app code run by a later lookup
// cannot free them) and their numbers.
struct Plain {
    fast::Fast f;
    std::vector<py::object> objs;
    std::vector<std::array<py::object, 3>> values;  // x, y and z as stored
    std::vector<earclip::Pt> pts;
};

// 1 with `s` filled when `seq` is an exact list or tuple of plain Points and the module's
// classes, tolerances and the module functions the object-level bodies reach allow the kernel;
// 0 when not; -1 with an error set.
int read_plain(rt::Call& c, py::handle seq, Plain& s);

// The polygon's stored points, when the polygon and its points qualify for the kernel.
int plain_polygon(rt::Call& c, py::handle self, Plain& s);

// plain_polygon for a body: true with `s` filled, false when the objects decide; an error throws.
inline bool plain_outline(rt::Call& c, py::handle self, Plain& s) {
    int rc = plain_polygon(c, self, s);
    if (rc < 0) throw rt::Raised{};
    return rc == 1;
}

// The bodies of the table.
PyObject* verify(rt::Call& c);
PyObject* check_duplicate_points(rt::Call& c);
PyObject* is_simple(rt::Call& c);
PyObject* has_clockwise_circumference(rt::Call& c);
PyObject* convex_angle_when_ccw(rt::Call& c);
PyObject* in_triangle(rt::Call& c);
PyObject* on_triangle(rt::Call& c);
PyObject* get_ear(rt::Call& c);
PyObject* triangulate_by_earclipping(rt::Call& c);
PyObject* triangles(rt::Call& c);
PyObject* triangle_vertices_and_faces(rt::Call& c);
PyObject* to_trimesh(rt::Call& c);
PyObject* cross_sectional_area(rt::Call& c);
PyObject* centroid(rt::Call& c);
PyObject* moment_of_inertia(rt::Call& c);
PyObject* extrude(rt::Call& c);

}  // namespace polygon
