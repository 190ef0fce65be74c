// _Mesh: a triangle mesh given as the caller's own vertex and face lists (neither copied nor
// checked), exported as one mesh of the mesh library with its material's visual.
#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/polygons/surface.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// The order of unpacking follows the parameter list in `define`. A material of None is replaced
// through material_or_default, so `to_trimesh` can ask it for a visual.
PyObject* init(rt::Call& c) {
    auto [self, vertices, faces, material, identifier] = c.params<5>();
    geo::init_transformable(c, self, identifier);
    geo::set_attr(self, N("_vertices"), vertices);
    geo::set_attr(self, N("_faces"), faces);
    geo::set_attr(self, N("material"), geo::material_or_default(c, material));
    Py_RETURN_NONE;
}

// The parser's result is unpacked into vertices and faces, and the object is made by calling
// `cls`, so a subclass gets an instance of itself. Its constructor must accept these four
// keywords; material and identifier are passed on even when None.
PyObject* from_obj(rt::Call& c) {
    auto [cls, file, material, identifier] = c.params<4>();
    py::object parsed = geo::call(c.global(N("_parse_vertices_and_faces_from_obj")), {file});
    py::object parts[2];
    geo::unpack(parsed, parts, 2);
    py::dict kwargs;
    kwargs["vertices"] = parts[0];
    kwargs["faces"] = parts[1];
    kwargs["material"] = material;
    kwargs["identifier"] = identifier;
    return steal(PyObject_Call(cls.ptr(), py::tuple().ptr(), kwargs.ptr())).release().ptr();
}

// Not geo::surface_mesh: the material's visual is made before `_faces` is read.
PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    // Only the bound method is fetched here. A material without it fails before the vertices are
    // looked at.
    py::object make_visual = attr(attr(self, N("material")), N("_to_trimesh"));
    Py_ssize_t n = PyObject_Length(attr(self, N("_vertices")).ptr());
    // A negative length means that len() raised; the pending error goes to the caller.
    if (n < 0) return nullptr;
    py::object count = steal(PyLong_FromSsize_t(n));
    py::object visual = geo::call(make_visual, {count});
    py::object trimesh_class = attr(c.global(N("trimesh")), N("Trimesh"));
    py::dict kwargs;
    // Read again after the visual was made, so the mesh gets what the attribute holds at this
    // point, while the count came from the first read.
    kwargs["vertices"] = attr(self, N("_vertices"));
    kwargs["faces"] = attr(self, N("_faces"));
    kwargs["visual"] = visual;
    // Processing would let the mesh library merge equal vertices. Switched off, 8 vertices with 2
    // duplicates stay 8, in step with the count given to the visual and with the face indices.
    kwargs["process"] = py::bool_(false);
    return steal(PyObject_Call(trimesh_class.ptr(), py::tuple().ptr(), kwargs.ptr())).release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    // Material may be given by position here, while identifier is keyword-only.
    static const ClassSpec spec{
        "_Mesh",
        {"TransformableObject"},
        {
            method({"__init__",
                    {arg("vertices", "List[List[float]]"), arg("faces", "List[List[int]]"),
                     arg("material", "Material", none()), kwonly("identifier", "str", none())},
                    nullptr, init}),
            class_method({"from_obj",
                          {arg("file", "TextIO"), arg("material", "Material", none()),
                           kwonly("identifier", "str", none())},
                          "'_Mesh'", from_obj}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh}),
        },
    };
    return define_class(spec, g);
}

rt::Registrar reg("_Mesh", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
