// Helpers shared by the swept solids (Extrusion and its family, CircularExtrusion, ArcExtrusion):
// the placement matrix that carries their local frame onto a line, the composites' sub-scene,
// and the body of Polygon.extrude, which the polygon's own table binds.
#pragma once

#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/extrusions/placement_kernel.hpp"

namespace extrusions {

// A line's transformed end points, read once: as doubles through the library's own Line when it
// qualifies (`plain`), else as the Points its properties return.
struct LineEnds {
    bool plain = false;
    double start[3] = {0, 0, 0};
    double end[3] = {0, 0, 0};
    py::object start_point, end_point;  // generic path only
};
LineEnds read_ends(rt::Call& c, py::handle line);

// (rotation_matrix(alpha, (0, 1, 0)) @ rotation_matrix(-beta, (1, 0, 0))) @
// rotation_matrix(last_angle, last_axis): a new numpy array. The rotations are made by the
// kernel while the module's own rotation_matrix is bound, else by whatever is bound.
py::object swept_rotation(rt::Call& c, kernel::SweepAngles angles, double last_angle, int last_axis);

// matrix[:3, 3] = (x, y, z), written in place.
void set_translation(py::handle matrix, py::handle x, py::handle y, py::handle z);

// Raise AttributeError "'<class name>' has no attribute 'children'"; returns null.
PyObject* no_children(rt::Call& c);

// The sub-scene of a composite's own parts: each child's mesh under the child's matrix, without
// node metadata, below a fresh base frame.
PyObject* parts_scene(rt::Call& c);

}  // namespace extrusions
