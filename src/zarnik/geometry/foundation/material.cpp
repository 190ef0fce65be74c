// Material: surface description of an object, turned into the mesh library's PBR visual at
// export time. Nothing is validated at construction; unsuitable values fail in _to_trimesh.
#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// The module global `name`, for the defaults computed at start-up.
PyObject* start_global(PyObject* g, const char* name) {
    // The lookup can throw, and the helpers below are plain functions returning PyObject*. They
    // test the result for null before using it and pass the null on.
    return rt::guarded([&]() -> PyObject* {
        py::object key = steal(PyUnicode_InternFromString(name));
        return rt::ops::global(g, key.ptr()).release().ptr();
    });
}

// `Color` must already be in the module globals when this runs. A failed lookup or call yields
// null with the Python error set.
PyObject* default_color(PyObject* g) {
    py::object color = geo::owned(start_global(g, "Color"));
    return color ? PyObject_CallFunction(color.ptr(), "iii", 221, 221, 221) : nullptr;
}

// The strings are template arguments so that each instantiation is an ordinary function taking
// only the globals, which is the form the list beside `__init__` in `define` needs.
template <const char* Factory, const char* A, const char* B>
PyObject* deprecation(PyObject* g) {
    py::object factory = geo::owned(start_global(g, Factory));
    return factory ? PyObject_CallFunction(factory.ptr(), "ssi", A, B, 87) : nullptr;
}

PyObject* removed_threejs_type(PyObject* g) {
    py::object factory = geo::owned(start_global(g, "_removed_argument_deprecation"));
    return factory ? PyObject_CallFunction(factory.ptr(), "sii", "threejs_type", 4, 87) : nullptr;
}

// Named arrays are required here: a string literal cannot be a template argument for a `const
// char*` parameter, whereas an array with static storage can.
constexpr char kRenamed[] = "_renamed_argument_deprecation";
constexpr char kRough[] = "threejs_roughness";
constexpr char kRoughNew[] = "roughness";
constexpr char kMetal[] = "threejs_metalness";
constexpr char kMetalNew[] = "metalness";
constexpr char kOpacity[] = "threejs_opacity";
constexpr char kOpacityNew[] = "opacity";

// Parameters: self, name, density, price, threejs_type, roughness, metalness, opacity, color.
PyObject* init(rt::Call& c) {
    // The order must match the parameters declared for `__init__` in `define`, with `self` in
    // front; a swap would silently store values under the wrong attribute.
    auto [self, name, density, price, threejs_type, roughness, metalness, opacity, color] = c.params<9>();
    // Each construction takes a new uuid, so two materials with equal properties still differ in
    // this attribute.
    py::object id = geo::call_method(c.global(N("uuid")), N("uuid1"));
    geo::set_attr(self, N("uuid"), id);
    geo::set_attr(self, N("name"), name);
    geo::set_attr(self, N("density"), density);
    geo::set_attr(self, N("price"), price);
    geo::set_attr(self, N("color"), color);
    geo::set_attr(self, N("roughness"), roughness);
    geo::set_attr(self, N("metalness"), metalness);
    geo::set_attr(self, N("opacity"), opacity);
    Py_RETURN_NONE;
}


// Maps the attributes to a PBR material wrapped in a texture visual. They are read at call time,
// so changes made to the material after construction take effect on the next export.
PyObject* to_trimesh(rt::Call& c) {
    auto [self, n_vertices] = c.params<2>();
    py::object opacity = attr(self, N("opacity"));
    py::object one = py::int_(1);
    // The mode follows from opacity alone: 1.0 gives OPAQUE, 0.5 gives BLEND. In glTF an opaque
    // material ignores alpha, so translucency needs the blend mode as well as the fourth colour
    // factor.
    bool opaque = geo::close_default(c, opacity, one);
    py::str mode(opaque ? "OPAQUE" : "BLEND");

    py::object color = attr(self, N("color"));
    py::object rgb[3];
    // Both accepted forms end as three components in `rgb`. A Color object passes only by being a
    // tuple; any other type, a list included, raises NotImplementedError.
    if (PyUnicode_Check(color.ptr())) {
        py::object converted = geo::call_method(c.global(N("Color")), N("hex_to_rgb"), {color});
        geo::unpack(converted, rgb, 3);
    } else if (PyTuple_Check(color.ptr())) {
        geo::unpack(color, rgb, 3);
    } else {
        PyErr_SetNone(PyExc_NotImplementedError);
        return nullptr;
    }

    py::object trimesh = c.global(N("trimesh"));
    py::object visual = attr(trimesh, N("visual"));
    py::object name = attr(self, N("name"));
    py::object metalness = attr(self, N("metalness"));
    py::object roughness = attr(self, N("roughness"));
    py::object full = py::int_(255);
    py::list factor;
    // Colour goes from the 0-255 scale to 0-1, while opacity is already a fraction and is appended
    // undivided. So (255, 51, 0) at opacity 0.5 becomes [1.0, 0.2, 0.0, 0.5].
    for (auto& component : rgb) factor.append(steal(PyNumber_TrueDivide(component.ptr(), full.ptr())));
    factor.append(attr(self, N("opacity")));
    py::object pbr_cls = attr(attr(visual, N("material")), N("PBRMaterial"));
    // glTF applies the cutoff only in MASK mode, which is not chosen here, so this value does not
    // affect the two modes in use.
    py::object cutoff = steal(PyFloat_FromDouble(1.0));
    py::object pbr = geo::call(pbr_cls, {name, metalness, roughness, mode, cutoff, factor, Py_True},
                               RT_KWNAMES("name", "metallicFactor", "roughnessFactor", "alphaMode", "alphaCutoff",
                                          "baseColorFactor", "doubleSided"));
    py::object result = geo::call_method(visual, N("TextureVisuals"), {pbr}, RT_KWNAMES("material"));
    py::object np = c.global(N("np"));
    // There is no image to map, so every vertex gets the coordinate (0, 0). The array has one row
    // per vertex, hence `n_vertices` must be the vertex count of the mesh that receives this
    // visual.
    geo::set_attr(result, N("uv"), geo::call_method(np, N("zeros"), {py::make_tuple(n_vertices, 2)}));
    return result.release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    // The default colour is given as a function because it needs the module globals to find
    // `Color`. The others are plain constants.
    static const ClassSpec spec{
        "Material",
        {},
        {
            method({"__init__",
                    {arg("name", "str", none()), arg("density", "float", none()), arg("price", "float", none()),
                     kwonly("threejs_type", "str", text("MeshStandardMaterial")),
                     kwonly("roughness", "float", real(1.0)), kwonly("metalness", "float", real(0.5)),
                     kwonly("opacity", "float", real(1.0)),
                     kwonly("color", "Union[str, tuple[int, int, int], Color]", computed(default_color))},
                    "None", init, nullptr,
                    "name, density and price of a material, its colour (hexadecimal text, (r, g, b) tuple on "
                    "the 0-255 scale, or Color) and its rendering parameters roughness, metalness and "
                    "opacity, each 0 to 1."},
                   {deprecation<kRenamed, kRough, kRoughNew>, deprecation<kRenamed, kMetal, kMetalNew>,
                    deprecation<kRenamed, kOpacity, kOpacityNew>, removed_threejs_type}),
            method({"_to_trimesh", {arg("n_vertices", "int")}, "trimesh.visual.TextureVisuals", to_trimesh, nullptr,
                    ":meta private:"}),
        },
        "The surface of a three-dimensional object: name, density, price, colour and rendering parameters.",
    };
    return define_class(spec, g);
}

rt::Registrar reg("Material", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
