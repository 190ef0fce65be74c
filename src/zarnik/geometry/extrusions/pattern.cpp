// Pattern, LinearPattern, BidirectionalPattern: one base object repeated at a list of offsets.
// The export builds the base geometry once and places it once per element.
#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/foundation/scene.hpp"
#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// The builtins module's own `name` (interned), whatever the module's globals bind.
py::object builtin(PyObject* name) {
    // The import is answered from sys.modules and the attribute is read at each call, so a range
    // or zip replaced in builtins is picked up by the next pattern built.
    py::object builtins = steal(PyImport_ImportModule("builtins"));
    return attr(builtins, name);
}

// The base object becomes the group's first child and every translation then adds one translated
// copy after it, in the order of the list. An empty list leaves a pattern of the base alone.
// LinearPattern and BidirectionalPattern only compute the list and reach this code through their
// base initializer.
PyObject* pattern_init(rt::Call& c) {
    auto [self, base_object, translations, identifier] = c.params<4>();
    py::list objects;
    objects.append(base_object);
    rt::ops::base_init(c, {objects, identifier}, RT_KWNAMES("identifier"));
    // Set before the loop, because each _add_base_object_copy call reads base_object back from
    // self.
    geo::set_attr(self, N("base_object"), base_object);
    py::object it = steal(PyObject_GetIter(translations.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object item = steal(raw);
        py::object vector = geo::splat(c.global(N("Vector")), item);
        // Called by name on the instance, so a subclass that overrides the method is honoured
        // here, unlike the add call inside it.
        steal(PyObject_CallMethodOneArg(self.ptr(), N("_add_base_object_copy"), vector.ptr()));
    }
    // PyIter_Next returns null both at the end and on an exception, and only the error indicator
    // tells the two apart. Each iterator loop below needs the same check before its result is
    // used.
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
}

// Makes an independent copy of the base, moves it and appends it to the group. A Group is copied
// by its own duplicate method, anything else by copy.deepcopy.
PyObject* add_base_object_copy(rt::Call& c) {
    auto [self, translation_vector] = c.params<2>();
    py::object base = attr(self, N("base_object"));
    py::object group = c.global(N("Group"));
    int is_group = PyObject_IsInstance(base.ptr(), group.ptr());
    if (is_group < 0) return nullptr;
    py::object copy = is_group ? geo::call_method(base, N("duplicate"))
                               : geo::call_method(c.global(N("copy")), N("deepcopy"), {base});
    // Only the copy is moved. The base keeps its own transformation, so each translation is
    // relative to the base and not to the copy before it.
    steal(PyObject_CallMethodOneArg(copy.ptr(), N("translate"), translation_vector.ptr()));
    // Group.add itself: an override of `add` in a subclass does not see the copies.
    py::object add = attr(c.global(N("Group")), N("add"));
    // The function is taken from the class, not from an instance, so self has to be passed
    // explicitly as the first argument.
    geo::call(add, {self, copy});
    Py_RETURN_NONE;
}

// {"default-identifier": class name} plus "explicit-identifier": f"{identifier}-{number}" when the
// base object's identifier is truthy.
py::dict element_metadata(py::handle base, long number) {
    py::dict metadata;
    metadata[py::str("default-identifier")] = attr((PyObject*)Py_TYPE(base.ptr()), N("__name__"));
    py::object identifier = attr(base, N("_identifier"));
    if (geo::truth(identifier)) {
        // Formatting with no spec is what an f-string does, so an identifier that is not a str
        // works too, and the result is the str object that %U requires. Identifier "bolt" with
        // number 3 gives "bolt-3".
        py::object text = steal(PyObject_Format(identifier.ptr(), nullptr));
        metadata[py::str("explicit-identifier")] = steal(PyUnicode_FromFormat("%U-%ld", text.ptr(), number));
    }
    return metadata;
}

// _GLTF.add_geometry_to_scene(scene, geometry, transform=transform, **metadata): the node's name.
py::object add_to_scene(rt::Call& c, py::handle scene, py::handle geometry, py::handle transform, py::dict metadata) {
    py::object add = attr(c.global(N("_GLTF")), N("add_geometry_to_scene"));
    // The dict parameter shares the caller's dict object, so this key is added to the caller's
    // metadata as well. Callers pass a dict made for one element.
    metadata[py::str("transform")] = transform;
    py::tuple args = py::make_tuple(scene, geometry);
    // The metadata keys contain hyphens, so they cannot be written as named parameters; they can
    // only arrive through the callee's ** parameter.
    return steal(PyObject_Call(add.ptr(), args.ptr(), metadata.ptr()));
}

// A copy of a sub-scene whose nodes all carry fresh names; its stored geometries are the base's,
// under the base's names, so the finished scene holds each geometry once. Copying the meshes
// themselves would cost one full mesh copy per element for nothing.
py::object renamed_scene(rt::Call& c, py::handle trimesh, py::handle geometry) {
    py::object graph = attr(geometry, N("graph"));
    py::object edges = steal(PyObject_CallMethodNoArgs(graph.ptr(), N("to_edgelist")));
    // Maps each old node name to its one new name, so a node that occurs in several edges stays a
    // single node. Edges (w, a) and (w, b) become (w2, a2) and (w2, b2), with the tree shape
    // unchanged.
    py::dict renamed;
    py::list collected;
    auto fresh = [&](py::handle name) -> py::object {
        // The lookup gives a borrowed reference, and null means either a missing key or a failed
        // hash or comparison, hence the error check before a new name is made.
        PyObject* known = PyDict_GetItemWithError(renamed.ptr(), name.ptr());
        if (known) return py::reinterpret_borrow<py::object>(known);
        if (PyErr_Occurred()) throw rt::Raised{};
        py::object made = geo::fresh_frame_name(c);
        renamed[name] = made;
        return made;
    };
    py::object it = steal(PyObject_GetIter(edges.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object edge = steal(raw);
        py::object parts[3];
        geo::unpack(edge, parts, 3);
        py::object parent = fresh(parts[0]);
        py::object child = fresh(parts[1]);
        collected.append(py::make_tuple(parent, child, parts[2]));
    }
    if (PyErr_Occurred()) throw rt::Raised{};
    // A scene without edges leaves its base frame unnamed: KeyError, as for any lookup of it.
    py::object base_frame = steal(PyObject_GetItem(renamed.ptr(), attr(graph, N("base_frame")).ptr()));
    py::object scene_cls = attr(trimesh, N("Scene"));
    py::object copy = geo::call(scene_cls, {base_frame}, RT_KWNAMES("base_frame"));
    py::object own_geometry = attr(copy, N("geometry"));
    // A shallow update: the copy's geometry mapping gets the same mesh objects under the same
    // keys, which the edge data carried over unchanged can still refer to.
    geo::call_method(own_geometry, N("update"), {attr(geometry, N("geometry"))});
    geo::call_method(attr(copy, N("graph")), N("from_edgelist"), {collected});
    return copy;
}

// Converts the base once, adds it as element 1, then walks the remaining children only for their
// transformations. Their own geometry is never converted, so a change made to a copy's shape does
// not reach the export.
PyObject* pattern_to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object trimesh = c.global(N("trimesh"));
    py::object scene = geo::fresh_scene(c, trimesh);
    py::object base = attr(self, N("base_object"));
    py::object geometry = geo::call_method(base, N("_to_trimesh"));
    py::dict first = element_metadata(base, 1);
    // The returned name is kept because the mesh branch below passes it as the geometry of every
    // further node.
    py::object geom_name = add_to_scene(c, scene, geometry, attr(base, N("_transformation")), first);

    int is_scene = PyObject_IsInstance(geometry.ptr(), attr(trimesh, N("Scene")).ptr());
    if (is_scene < 0) return nullptr;
    py::object children = attr(self, N("_children"));
    // Child 0 is the base, already placed above. The stop value is clamped to the length, so a
    // pattern without copies gives an empty slice.
    py::object rest = steal(PySequence_GetSlice(children.ptr(), 1, PY_SSIZE_T_MAX));
    py::object it = steal(PyObject_GetIter(rest.ptr()));
    long number = 1;
    py::object graph = is_scene ? py::object() : attr(scene, N("graph"));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object child = steal(raw);
        // The metadata comes from the base, not from the child, so all elements share one stem.
        // The increment comes first: with identifier "bolt" and two copies the names are bolt-1,
        // bolt-2 and bolt-3.
        py::dict element = element_metadata(base, ++number);
        py::object matrix = attr(child, N("_transformation"));
        if (is_scene) {
            add_to_scene(c, scene, renamed_scene(c, trimesh, geometry), matrix, element);
        } else {
            // A single mesh needs just one more graph node with its own frame name and matrix; no
            // geometry is added to the scene.
            geo::call_method(graph, N("update"), {geo::fresh_frame_name(c), geom_name, matrix, element},
                             RT_KWNAMES("frame_to", "geometry", "matrix", "metadata"));
        }
    }
    if (PyErr_Occurred()) return nullptr;
    return scene.release().ptr();
}

// Python's range(start, stop), with its own TypeError for a count that is not an integer.
py::object int_range(py::handle start, py::handle stop) { return geo::call(builtin(N("range")), {start, stop}); }

// The base counts as one element, so the indices run from 1 to count - 1. Count 4, spacing 2 and
// direction [1, 0, 0.5] give [2, 0, 1], [4, 0, 2] and [6, 0, 3]. A count of 1 or less gives no
// translations.
PyObject* linear_init(rt::Call& c) {
    auto [self, base_object, direction, count, spacing, identifier] = c.params<6>();
    py::list translations;
    py::object indices = steal(PyObject_GetIter(int_range(py::int_(1), count).ptr()));
    while (PyObject* raw = PyIter_Next(indices.ptr())) {
        py::object index = steal(raw);
        py::list vector;
        // The direction is iterated again for every index, so it has to be repeatable, as a list
        // is.
        py::object it = steal(PyObject_GetIter(direction.ptr()));
        while (PyObject* component = PyIter_Next(it.ptr())) {
            py::object comp = steal(component);
            py::object scaled = steal(PyNumber_Multiply(spacing.ptr(), comp.ptr()));
            vector.append(steal(PyNumber_Multiply(scaled.ptr(), index.ptr())));
        }
        if (PyErr_Occurred()) return nullptr;
        translations.append(vector);
    }
    if (PyErr_Occurred()) return nullptr;
    rt::ops::base_init(c, {base_object, translations, identifier}, RT_KWNAMES("identifier"));
    Py_RETURN_NONE;
}

// Each offset is direction_1 * spacing_1 * i plus direction_2 * spacing_2 * j, with j running
// fastest. Counts 3 and 2, spacings 10 and 5, and directions [1, 0, 0] and [0, 1, 0] give [0, 5,
// 0], [10, 0, 0], [10, 5, 0], [20, 0, 0] and [20, 5, 0]: five copies and the base.
PyObject* bidirectional_init(rt::Call& c) {
    auto [self, base_object, direction_1, direction_2, count_1, count_2, spacing_1, spacing_2, identifier] =
        c.params<9>();
    py::list translations;
    py::object zip = builtin(N("zip"));
    py::object outer = steal(PyObject_GetIter(int_range(py::int_(0), count_1).ptr()));
    while (PyObject* raw_1 = PyIter_Next(outer.ptr())) {
        py::object index_1 = steal(raw_1);
        // The inner range is made per outer step, as a nested loop makes it.
        py::object inner = steal(PyObject_GetIter(int_range(py::int_(0), count_2).ptr()));
        while (PyObject* raw_2 = PyIter_Next(inner.ptr())) {
            py::object index_2 = steal(raw_2);
            // Position (0, 0) is the base itself; a translation for it would put a second object
            // on the same spot.
            if (!geo::truth(index_1) && !geo::truth(index_2)) continue;
            py::list vector;
            // zip stops at the shorter direction, so the vector has as many components as that
            // one.
            py::object zipped = geo::call(zip, {direction_1, direction_2});
            py::object pairs = steal(PyObject_GetIter(zipped.ptr()));
            while (PyObject* raw_pair = PyIter_Next(pairs.ptr())) {
                py::object pair = steal(raw_pair);
                // Unpacked as a loop unpacks it: the zip in builtins may be an app's.
                py::object c1, c2;
                geo::unpack2(pair, c1, c2);
                py::object a = steal(PyNumber_Multiply(spacing_1.ptr(), c1.ptr()));
                a = steal(PyNumber_Multiply(a.ptr(), index_1.ptr()));
                py::object b = steal(PyNumber_Multiply(spacing_2.ptr(), c2.ptr()));
                b = steal(PyNumber_Multiply(b.ptr(), index_2.ptr()));
                vector.append(steal(PyNumber_Add(a.ptr(), b.ptr())));
            }
            if (PyErr_Occurred()) return nullptr;
            translations.append(vector);
        }
        // Checked inside the outer loop, since the next outer step must not call into Python with
        // an exception pending.
        if (PyErr_Occurred()) return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    rt::ops::base_init(c, {base_object, translations, identifier}, RT_KWNAMES("identifier"));
    Py_RETURN_NONE;
}

int define_pattern(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "Pattern",
        {"Group"},
        {
            method({"__init__",
                    {arg("base_object", "TransformableObject"), arg("duplicate_translation_list", "List[List[float]]"),
                     kwonly("identifier", "str", none())},
                    nullptr, pattern_init}),
            method({"_add_base_object_copy", {arg("translation_vector", "Vector")}, "None", add_base_object_copy}),
            method({"_to_trimesh", {}, nullptr, pattern_to_trimesh}),
        },
        "A base object and translated copies of it, exported as one geometry placed once per element.",
    };
    return define_class(spec, g);
}

int define_linear(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "LinearPattern",
        {"Pattern"},
        {
            method({"__init__",
                    {arg("base_object", "TransformableObject"), arg("direction", "List[float]"),
                     arg("number_of_elements", "int"), arg("spacing", "float"), kwonly("identifier", "str", none())},
                    nullptr, linear_init}),
        },
        "A pattern of evenly spaced copies along one direction.",
    };
    return define_class(spec, g);
}

int define_bidirectional(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "BidirectionalPattern",
        {"Pattern"},
        {
            method({"__init__",
                    {arg("base_object", "TransformableObject"), arg("direction_1", "List[float]"),
                     arg("direction_2", "List[float]"), arg("number_of_elements_1", "int"),
                     arg("number_of_elements_2", "int"), arg("spacing_1", "float"), arg("spacing_2", "float"),
                     kwonly("identifier", "str", none())},
                    nullptr, bidirectional_init}),
        },
        "A pattern of copies on a regular grid along two directions.",
    };
    return define_class(spec, g);
}

// Objects in one source file are constructed in the order written, so Pattern is registered ahead
// of the two classes that name it as their base.
rt::Registrar reg_pattern("Pattern", define_pattern);
rt::Registrar reg_linear("LinearPattern", define_linear);
rt::Registrar reg_bidirectional("BidirectionalPattern", define_bidirectional);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
