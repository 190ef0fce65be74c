// Construction steps shared by the objects that have a surface.
#pragma once

#include "zarnik/geometry/objects.hpp"

namespace geo {

// [a, b, d]: one face of a mesh's face list.
inline py::object index_triple(std::size_t a, std::size_t b, std::size_t d) {
    py::list f;
    f.append(py::int_(a));
    f.append(py::int_(b));
    f.append(py::int_(d));
    return std::move(f);
}

// The object's mesh from its (vertices, faces): its material's visual for that many vertices,
// and a trimesh.Trimesh that keeps both lists exactly as passed.
inline py::object surface_mesh(rt::Call& c, py::handle self, py::handle lists) {
    auto [vertices, faces] = rt::ops::unpack<2>(lists);
    Py_ssize_t n = PyObject_Length(vertices.ptr());
    if (n < 0) throw rt::Raised{};
    py::object count = steal(PyLong_FromSsize_t(n));
    py::object visual = rt::ops::call_method(attr(self, N("material")), N("_to_trimesh"), {count});
    py::object trimesh_cls = attr(c.global(N("trimesh")), N("Trimesh"));
    return rt::ops::call(trimesh_cls, {vertices, faces, visual, Py_False}, RT_KWNAMES("vertices", "faces", "visual", "process"));
}

}  // namespace geo
