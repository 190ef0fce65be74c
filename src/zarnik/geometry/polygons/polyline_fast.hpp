// The fast path of Polyline: reading plain polylines into the polyline kernel, and building its
// results as library objects.
//
// A polyline qualifies when its type is exactly the module's `Polyline` (whose members are still
// the module's own), its instance holds nothing but its own state, its stored sequence is an
// exact list or tuple of the module's `Point`s (or exact 3-tuples and 3-lists) holding finite
// floats or exact integers up to 2**53, and its transformation is a float64 4x4 array. Under the
// identity the transformed coordinates are the stored numbers (+0.0); under another matrix
// numpy multiplies all points in one call of the same matrix-vector product that the object
// level calls per point. Crossing points and new vertices are built as the object level builds
// them: `Point`s of numpy float64 scalars.
//
// Each entry answers 1 with `out` set (a new reference), 0 when the object level must run, or
// -1 with a Python error set.
#pragma once

#include "zarnik/geometry/common.hpp"

namespace polyline {

// The call `c` gives the globals; the arguments come by name, as the bodies bound them.
int fast_points(rt::Call& c, py::handle self, PyObject*& out);
// 1 equal, 0 not, 2 when the object level must run, -1 error.
int fast_is_equal_to(rt::Call& c, py::handle self, py::handle other);
int fast_bound(rt::Call& c, py::handle self, int axis, bool highest, PyObject*& out);
int fast_intersections_with_polyline(rt::Call& c, py::handle self, py::handle other, PyObject*& out);
int fast_intersections_with_x(rt::Call& c, py::handle self, py::handle x, PyObject*& out);
int fast_point_is_on_polyline(rt::Call& c, py::handle self, py::handle point, PyObject*& out);
int fast_split(rt::Call& c, py::handle self, py::handle point, PyObject*& out);
int fast_polyline_between(rt::Call& c, py::handle self, py::handle start, py::handle end, py::handle inclusive,
                          PyObject*& out);
int fast_find_overlaps(rt::Call& c, py::handle self, py::handle other, PyObject*& out);
// `get_lowest_or_highest_profile_x` called on the module's own class with two plain profiles.
int fast_lowest_or_highest_profile(rt::Call& c, py::handle cls, py::handle profile_1, py::handle profile_2,
                                   py::handle lowest, PyObject*& out);

}  // namespace polyline
