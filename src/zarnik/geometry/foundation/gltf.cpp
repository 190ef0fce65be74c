// _GLTF: places geometry in scenes and writes a set of objects as one GLB, naming the
// nodes by identifier (or by class name when no node in the scene has an identifier).
#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/foundation/scene.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// Parameters: scene, geometry, transform (keyword-only), **metadata.
PyObject* add_geometry_to_scene(rt::Call& c) {
    // For a composite, such as the scene returned by a Group's `_to_trimesh`, the sub-scene is
    // merged and its base frame becomes the node. Any other geometry is added as one mesh under a
    // new name. Either way the caller gets a new reference to the node's name.
    auto [scene, geometry, transform, metadata] = c.params<4>();
    py::object trimesh = c.global(N("trimesh"));
    py::object scene_cls = attr(trimesh, N("Scene"));
    int is_scene = PyObject_IsInstance(geometry.ptr(), scene_cls.ptr());
    if (is_scene < 0) return nullptr;
    if (is_scene) {
        // A composite's sub-scene: its own nodes keep their matrices and metadata, and its
        // base frame hangs from ours carrying the composite's matrix and metadata.
        py::object sub_graph = attr(geometry, N("graph"));
        py::object name = attr(sub_graph, N("base_frame"));
        py::object ours = attr(scene, N("geometry"));
        // The edges merged below refer to meshes by their key in this dict, so the sub-scene's
        // meshes have to be present in the target scene too.
        geo::call_method(ours, N("update"), {attr(geometry, N("geometry"))});
        py::object graph = attr(scene, N("graph"));
        geo::call_method(graph, N("from_edgelist"), {geo::call_method(sub_graph, N("to_edgelist"))});
        // No parent frame is passed, so trimesh attaches the node to the scene's own base frame.
        // The composite's matrix sits on this one edge and therefore moves everything below it.
        geo::call_method(graph, N("update"), {name, transform, metadata}, RT_KWNAMES("frame_to", "matrix", "metadata"));
        return name.release().ptr();
    }
    py::object name = geo::fresh_frame_name(c);
    // Node and mesh share the one fresh name. Readable names are set later, by `postprocess_tree`,
    // from the identifiers carried in the metadata.
    geo::call_method(scene, N("add_geometry"), {geometry, name, name, transform, metadata},
                     RT_KWNAMES("node_name", "geom_name", "transform", "metadata"));
    return name.release().ptr();
}

// Called by the GLB writer with the glTF tree before packing; rewrites the node names.
PyObject* postprocess_tree(rt::Call& c) {
    auto [tree] = c.params<1>();
    py::object nodes = steal(PyObject_GetItem(tree.ptr(), N("nodes")));
    PyObject* extras_key = N("extras");
    PyObject* explicit_key = N("explicit-identifier");
    PyObject* default_key = N("default-identifier");
    PyObject* name_key = N("name");

    // The choice is made once for the whole tree, so it needs a pass of its own before any node is
    // changed. With one node explicitly called "cup" and another holding only the default "Box",
    // the first is written as "cup" and the second gets no name; without "cup", the second is
    // written as "Box".
    bool use_default_identifiers = true;
    {
        py::object it = steal(PyObject_GetIter(nodes.ptr()));
        while (PyObject* raw = PyIter_Next(it.ptr())) {
            py::object node = steal(raw);
            int has = PySequence_Contains(node.ptr(), extras_key);
            if (has < 0) return nullptr;
            if (!has) continue;
            py::object extras = steal(PyObject_GetItem(node.ptr(), extras_key));
            // Presence of the key is what counts here, not its value; an empty identifier is only
            // sorted out in the second pass.
            int named = PySequence_Contains(extras.ptr(), explicit_key);
            if (named < 0) return nullptr;
            if (named) {
                use_default_identifiers = false;
                break;
            }
        }
        // PyIter_Next returns null both at the end and on failure, so the error indicator has to
        // tell them apart. After the `break` no error is set and the check passes.
        if (PyErr_Occurred()) return nullptr;
    }

    py::object it = steal(PyObject_GetIter(nodes.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object node = steal(raw);
        // The graph's names are random frame names; they never reach the file.
        if (PyObject_DelItem(node.ptr(), name_key) < 0) return nullptr;
        int has = PySequence_Contains(node.ptr(), extras_key);
        if (has < 0) return nullptr;
        if (!has) continue;
        py::object extras = steal(PyObject_GetItem(node.ptr(), extras_key));
        py::object pop = attr(extras, N("pop"));
        // Both keys are popped whichever one is used, so neither helper entry is left in the
        // written extras. The None default covers nodes that lack one of them.
        py::object explicit_id = rt::ops::call(pop, {explicit_key, Py_None});
        py::object default_id = rt::ops::call(pop, {default_key, Py_None});
        int chosen = 0;
        if (use_default_identifiers) {
            int t = PyObject_IsTrue(default_id.ptr());
            if (t < 0) return nullptr;
            if (t) {
                if (PyObject_SetItem(node.ptr(), name_key, default_id.ptr()) < 0) return nullptr;
                chosen = 1;
            }
        }
        // Reached in explicit mode, or when the default was empty. In default mode no node has the
        // explicit key, so `explicit_id` is None and the node stays unnamed.
        if (!chosen) {
            int t = PyObject_IsTrue(explicit_id.ptr());
            if (t < 0) return nullptr;
            if (t && PyObject_SetItem(node.ptr(), name_key, explicit_id.ptr()) < 0) return nullptr;
        }
        // Popping may have emptied the dict; the key is then removed so that no empty extras
        // object is written. Other metadata stays.
        int left = PyObject_IsTrue(extras.ptr());
        if (left < 0) return nullptr;
        if (!left && PyObject_DelItem(node.ptr(), extras_key) < 0) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    return py::reinterpret_borrow<py::object>(tree).release().ptr();
}

void set_logger_disabled(rt::Call& c, bool disabled) {
    py::object logger = c.global(N("trimesh_logger"));
    geo::set_attr(logger, N("disabled"), disabled ? Py_True : Py_False);
}

// Places every object in a fresh scene, packs the scene into GLB bytes and writes them to a new
// File. `objects` must be a real tuple, because the size and item macros do not check the type.
PyObject* export_scene(rt::Call& c, py::handle cls, py::handle objects) {
    py::object trimesh = c.global(N("trimesh"));
    py::object scene = geo::fresh_scene(c, trimesh);
    Py_ssize_t n = PyTuple_GET_SIZE(objects.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
        py::handle obj = PyTuple_GET_ITEM(objects.ptr(), i);
        py::dict metadata = geo::identifier_metadata(obj);
        // Looked up on `cls`, so a subclass can supply its own placement method.
        py::object add = attr(cls, N("add_geometry_to_scene"));
        py::object geometry = geo::call_method(obj, N("_to_trimesh"));
        py::object transform = attr(obj, N("_transformation"));
        py::tuple args = py::make_tuple(scene, geometry);
        // The metadata dict doubles as the keyword arguments: "transform" binds to the
        // keyword-only parameter and the remaining keys fall through to `**metadata`.
        metadata[py::str("transform")] = transform;
        steal(PyObject_Call(add.ptr(), args.ptr(), metadata.ptr()));
    }
    py::object file = geo::call(c.global(N("File")));
    static const rt::FuncSpec post_spec{"postprocess_tree", {rt::arg("tree", "dict")}, "dict", postprocess_tree};
    py::object post = steal(rt::make_function(post_spec, c.globals, "_GLTF.to_gltf.<locals>"));
    py::object exchange = attr(attr(trimesh, N("exchange")), N("gltf"));
    // The bytes are complete before the stream is opened, so a failed conversion or packing never
    // opens the file.
    py::object data = geo::call_method(exchange, N("export_glb"), {scene, post}, RT_KWNAMES("tree_postprocessor"));
    py::object manager = geo::call_method(file, N("open_binary"));
    int rc = rt::with_context_as(manager.ptr(), [&](PyObject* stream) -> int {
        // A failed write is reported as -1 with the Python error still set; the check of `rc`
        // below turns that into the C++ exception.
        py::object written =
            py::reinterpret_steal<py::object>(PyObject_CallMethodOneArg(stream, N("write"), data.ptr()));
        return written ? 0 : -1;
    });
    if (rc < 0) throw rt::Raised{};
    return file.release().ptr();
}

PyObject* to_gltf(rt::Call& c) {
    auto [cls, objects] = c.params<2>();
    set_logger_disabled(c, true);
    // The logger is enabled again on every path.
    return rt::finally([&] { return export_scene(c, cls, objects); }, [&] { set_logger_disabled(c, false); });
}

int define(PyObject* g) {
    using namespace rt;
    // Parameter lists must agree in number and order with the `params<N>` unpacking above: the
    // static method receives its four values alone, while the class method has `cls` in front of
    // its tuple of objects.
    static const ClassSpec spec{
        "_GLTF",
        {},
        {
            static_method({"add_geometry_to_scene",
                           {arg("scene", "trimesh.Scene"), arg("geometry", "trimesh.parent.Geometry3D"),
                            kwonly("transform", "np.ndarray", none()), varkw("metadata", "Any")},
                           "str", add_geometry_to_scene, nullptr,
                           "Place `geometry` (a scene included) in `scene` under a node carrying `transform` "
                           "and `metadata`; returns the node's name."}),
            class_method({"to_gltf", {varargs("objects", "TransformableObject")}, "File", to_gltf, nullptr,
                          "Export `objects` as one GLB scene in a new File."}),
        },
        ":meta private:",
    };
    return define_class(spec, g);
}

rt::Registrar reg("_GLTF", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
