// _MeshAssembly: a group of _Meshes, one per face group of an OBJ file, coloured from the diffuse
// colour of the material library when one is given. All meshes share the file's vertex list.
#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// The constructor's `meshes` becomes the base's `objects`, so the meshes are held as the group's
// members.
PyObject* init(rt::Call& c) {
    auto [self, meshes, identifier] = c.params<3>();
    rt::ops::base_init(c, {meshes, identifier}, RT_KWNAMES("objects", "identifier"));
    Py_RETURN_NONE;
}

// A null `material` handle leaves the keyword out, and the default declared by `_Mesh` applies.
// Python None is not a null handle and is passed on as a value.
py::object mesh(rt::Call& c, py::handle vertices, py::handle faces, py::handle material) {
    py::object mesh_class = c.global(N("_Mesh"));
    py::dict kwargs;
    kwargs["vertices"] = vertices;
    kwargs["faces"] = faces;
    if (material) kwargs["material"] = material;
    return steal(PyObject_Call(mesh_class.ptr(), py::tuple().ptr(), kwargs.ptr()));
}

// int(channel * 255): truncated toward zero, not clamped.
py::object channel(py::handle value) {
    py::object scale = py::int_(255);
    // 0.5 gives 127.5 and then 127; 1.0 gives 255; 1.2 gives 306, since nothing limits the range
    // here.
    py::object product = steal(PyNumber_Multiply(value.ptr(), scale.ptr()));
    return steal(PyNumber_Long(product.ptr()));
}

// Material("mesh_material", color=Color(int(r * 255), int(g * 255), int(b * 255)))
py::object diffuse_material(rt::Call& c, py::handle properties) {
    // The entry is looked up without a fallback, so a material listed without "Kd" does not get a
    // default colour.
    py::object kd = steal(PyObject_GetItem(properties.ptr(), N("Kd")));
    py::object rgb[3];
    geo::unpack(kd, rgb, 3);
    py::object material_class = c.global(N("Material"));
    py::object color_class = c.global(N("Color"));
    py::object r = channel(rgb[0]);
    py::object g = channel(rgb[1]);
    py::object b = channel(rgb[2]);
    py::object color = geo::call(color_class, {r, g, b});
    py::object name = steal(PyUnicode_FromString("mesh_material"));
    return geo::call(material_class, {name, color}, RT_KWNAMES("color"));
}

// Parses the OBJ file into one vertex list and its face groups, makes one mesh per group and
// passes the list to `cls`. The material of a group depends first on whether a library was given,
// then on whether the group's name is found in it.
PyObject* from_obj(rt::Call& c) {
    auto [cls, file, library, default_material, identifier] = c.params<5>();
    py::object parsed = geo::call(c.global(N("_parse_vertices_and_grouped_faces_from_obj")), {file});
    py::object parts[2];
    geo::unpack(parsed, parts, 2);
    py::object vertices = parts[0], groups = parts[1];
    py::list meshes;
    // Decided by truth value, so None and any other false object both mean no library; -1 reports
    // that the test itself raised.
    int with_library = PyObject_IsTrue(library.ptr());
    if (with_library < 0) return nullptr;
    py::object materials;
    // Parsed once, ahead of the loop, and then only looked up by name.
    if (with_library) materials = geo::call(c.global(N("_parse_obj_material_library")), {library});
    py::object it = steal(PyObject_GetIter(groups.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object group = steal(raw);
        py::object pair[2];
        geo::unpack(group, pair, 2);
        py::object faces = pair[0], name = pair[1];
        if (!with_library) {
            // Without a library the group names are ignored and all meshes get `default_material`;
            // if that is None, `_Mesh` puts its own default in.
            meshes.append(mesh(c, vertices, faces, default_material));
            continue;
        }
        // A group without a name is never looked up and counts as unknown.
        int known = 0;
        if (!name.is_none()) {
            known = PySequence_Contains(materials.ptr(), name.ptr());
            if (known < 0) return nullptr;
        }
        if (known) {
            py::object properties = steal(PyObject_GetItem(materials.ptr(), name.ptr()));
            // A new Material is made for each group, so two groups naming the same library entry
            // get equal colours but separate objects.
            meshes.append(mesh(c, vertices, faces, diffuse_material(c, properties)));
        } else {
            // With a library, an unmatched group is made without a material argument, so it takes
            // the `_Mesh` default and not `default_material`.
            meshes.append(mesh(c, vertices, faces, py::handle()));
        }
    }
    // PyIter_Next returns null both at the end and on an error; only this check keeps a failed
    // iteration from yielding a shortened assembly.
    if (PyErr_Occurred()) return nullptr;
    py::dict kwargs;
    // The keywords must match the parameter names declared for `__init__` below.
    kwargs["meshes"] = meshes;
    kwargs["identifier"] = identifier;
    return steal(PyObject_Call(cls.ptr(), py::tuple().ptr(), kwargs.ptr())).release().ptr();
}

// The lists here fix the order in which `init` and `from_obj` unpack their arguments, after self
// or cls.
int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "_MeshAssembly",
        {"Group"},
        {
            method({"__init__", {arg("meshes", "List[_Mesh]"), kwonly("identifier", "str", none())}, nullptr, init}),
            class_method({"from_obj",
                          {arg("file", "TextIO"), arg("material_library", "TextIO", none()),
                           arg("default_material", "Material", none()), kwonly("identifier", "str", none())},
                          "'_MeshAssembly'", from_obj}),
        },
    };
    return define_class(spec, g);
}

rt::Registrar reg("_MeshAssembly", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
