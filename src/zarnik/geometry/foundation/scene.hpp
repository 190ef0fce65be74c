// Helpers shared by the objects that build scenes (_GLTF and the composites).
#pragma once

#include "zarnik/geometry/common.hpp"

namespace geo {

// A fresh random frame name: uuid.uuid4().hex, read through the module's `uuid`.
inline py::object fresh_frame_name(rt::Call& c) {
    return attr(rt::ops::call_method(c.global(N("uuid")), N("uuid4")), N("hex"));
}

// trimesh.geometry.align_vectors((0, 0, 1), (0, 1, 0)): the matrix that turns a mesh made along
// +z onto +y.
inline py::object z_to_y(py::handle trimesh) {
    py::object align = attr(attr(trimesh, N("geometry")), N("align_vectors"));
    return rt::ops::call(align, {py::make_tuple(0, 0, 1), py::make_tuple(0, 1, 0)});
}

// trimesh.Scene(base_frame=<a fresh frame name>), the Scene class read first.
inline py::object fresh_scene(rt::Call& c, py::handle trimesh) {
    py::object scene_cls = attr(trimesh, N("Scene"));
    py::object name = fresh_frame_name(c);
    return rt::ops::call(scene_cls, {name}, RT_KWNAMES("base_frame"));
}

// The node metadata of an object: its class name, and its identifier when that is truthy.
inline py::dict identifier_metadata(py::handle obj) {
    py::dict metadata;
    metadata[py::str("default-identifier")] = attr((PyObject*)Py_TYPE(obj.ptr()), N("__name__"));
    py::object identifier = attr(obj, N("_identifier"));
    if (rt::ops::truth(identifier)) metadata[py::str("explicit-identifier")] = identifier;
    return metadata;
}

}  // namespace geo
