// Construction steps shared by the objects that have a surface.
#pragma once

#include "zarnik/geometry/common.hpp"

namespace geo {

// `material` when it tests true, otherwise a new Material("default-material") of the module's
// `Material`, one per object.
inline py::object material_or_default(rt::Call& c, py::handle material) {
    int given = PyObject_IsTrue(material.ptr());
    if (given < 0) throw rt::Raised{};
    if (given) return py::reinterpret_borrow<py::object>(material);
    return c.global(N("Material"))(py::str("default-material"));
}

// super(owner, self).__init__(identifier=identifier): the TransformableObject constructor.
inline void init_transformable(rt::Call& c, py::handle self, py::handle identifier) {
    py::object super = py::module_::import("builtins").attr("super")(py::handle(c.owner), self);
    py::object base_init = attr(super, N("__init__"));
    static PyObject* kw = Py_BuildValue("(s)", "identifier");  // immortal on purpose
    PyObject* args[1] = {identifier.ptr()};
    steal(PyObject_Vectorcall(base_init.ptr(), args, 0, kw));
}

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
    py::object parts[2];
    unpack(lists, parts, 2);
    Py_ssize_t n = PyObject_Length(parts[0].ptr());
    if (n < 0) throw rt::Raised{};
    py::object visual = attr(self, N("material")).attr("_to_trimesh")(py::int_(n));
    py::dict kwargs;
    kwargs["vertices"] = parts[0];
    kwargs["faces"] = parts[1];
    kwargs["visual"] = visual;
    kwargs["process"] = py::bool_(false);
    return c.global(N("trimesh")).attr("Trimesh")(**kwargs);
}

}  // namespace geo
