// Group: a 3-D object holding the caller's objects themselves (shared, not copied) and
// exported as a sub-scene of them.
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/foundation/scene.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// The group gets a new list, so later calls to `add` leave the caller's sequence alone, while the
// items in it remain the caller's own objects.
PyObject* init(rt::Call& c) {
    auto [self, objects, identifier] = c.params<3>();
    geo::init_transformable(c, self, identifier);
    geo::set_attr(self, N("_children"), steal(PySequence_List(objects.ptr())));
    Py_RETURN_NONE;
}

// Only lists and tuples are spread: adding [a, b] gives two more children, while adding a Group
// gives one, nested. If an append fails midway, the items before it stay in the group.
PyObject* add(rt::Call& c) {
    auto [self, objects] = c.params<2>();
    py::object children = attr(self, N("_children"));
    if (PyList_Check(objects.ptr()) || PyTuple_Check(objects.ptr())) {
        // The items are taken before appending: `add(children)` must not chase its own tail. A
        // tuple: an app's append could empty a list of ours it finds through the collector.
        py::object items = steal(PySequence_Tuple(objects.ptr()));
        py::object append = attr(children, N("append"));
        Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
        for (Py_ssize_t i = 0; i < n; ++i) steal(PyObject_CallOneArg(append.ptr(), PyTuple_GET_ITEM(items.ptr(), i)));
    } else {
        steal(PyObject_CallMethodOneArg(children.ptr(), N("append"), objects.ptr()));
    }
    Py_RETURN_NONE;
}

// Hands out the live list, not a copy, so changes made to it change the group.
PyObject* children(rt::Call& c) {
    auto [self] = c.params<1>();
    return PyObject_GetAttr(self.ptr(), N("_children"));
}

// Copies the tree of groups but not its leaves: for a group of a box and an inner group holding a
// ball, the result has the same box and a new inner group with the same ball.
PyObject* duplicate(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object group = c.global(N("Group"));
    py::list copied;
    py::object it = steal(PyObject_GetIter(attr(self, N("_children")).ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object child = steal(raw);
        // Instances of Group subclasses match too, and the call goes to their own `duplicate` if
        // they override it.
        int is = PyObject_IsInstance(child.ptr(), group.ptr());
        if (is < 0) return nullptr;
        copied.append(is ? geo::call_method(child, N("duplicate")) : child);
    }
    if (PyErr_Occurred()) return nullptr;
    // No identifier is passed, so the duplicate starts with the default of none.
    py::object result = geo::call(group, {copied});
    // Shared on purpose: transforms rebind the matrix, so the two stay independent.
    geo::set_attr(result, N("_transformation"), attr(self, N("_transformation")));
    return result.release().ptr();
}

// Builds a scene with one node per child. The group's own matrix is not applied here; whoever
// places the returned scene passes it as the transform, as `export_scene` does and as this loop
// does for nested groups. Applying it here as well would transform the children twice.
PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object trimesh = c.global(N("trimesh"));
    py::object scene = geo::fresh_scene(c, trimesh);
    py::object it = steal(PyObject_GetIter(attr(self, N("_children")).ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object child = steal(raw);
        py::dict metadata = geo::identifier_metadata(child);
        // For a child group this is itself a scene, which `add_geometry_to_scene` merges as a
        // sub-scene, so nested matrices combine through the node hierarchy.
        py::object geometry = geo::call_method(child, N("_to_trimesh"));
        // Resolved at call time, so `_GLTF` need not exist yet when Group is defined.
        py::object add = attr(c.global(N("_GLTF")), N("add_geometry_to_scene"));
        metadata[py::str("transform")] = attr(child, N("_transformation"));
        py::tuple args = py::make_tuple(scene, geometry);
        steal(PyObject_Call(add.ptr(), args.ptr(), metadata.ptr()));
    }
    // A null from PyIter_Next may mean a failed iteration; without this check a partial scene
    // would be returned with an error pending.
    if (PyErr_Occurred()) return nullptr;
    return scene.release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "Group",
        {"TransformableObject"},
        {
            method({"__init__", {arg("objects", "Sequence[TransformableObject]"), kwonly("identifier", "str", none())},
                    nullptr, init}),
            method({"add", {arg("objects", "Union[list, tuple, TransformableObject]")}, "None", add, nullptr,
                    "Append the items of a list or tuple, or any other value as one child."}),
            property({"children", {}, "List[TransformableObject]", children}),
            method({"duplicate", {}, "Group", duplicate, nullptr,
                    "A plain Group sharing the leaf children and the matrix; child groups are duplicated in turn."}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh, nullptr, ":meta private:"}),
        },
        "A three-dimensional object made of other three-dimensional objects, transformed as a whole.",
    };
    return define_class(spec, g);
}

rt::Registrar reg("Group", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
