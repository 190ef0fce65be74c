// Start-up of zarnik.geometry: the module body, run once per module object by the exec slot.
#include <algorithm>
#include <cstring>

#include "runtime/module.hpp"
#include "zarnik/geometry/common.hpp"

namespace {
namespace ZARNIK_UNIT {

// One name the module defines; `exported` decides whether it also goes into __all__, and has no
// effect on whether it is created.
struct Binding {
    const char* name;
    bool exported;
};

// Creation order of the classes and module functions. Every registered name must be listed
// here (the import fails otherwise), and every name listed must be registered (the module's
// tests fail otherwise): a new class or function is added here at its place in the order.
const Binding kOrder[] = {
    {"Vector", true},
    {"_GLTF", false},
    {"Material", true},
    {"TransformableObject", true},
    {"Group", true},
    {"Point", true},
    {"Line", true},
    {"calculate_intersection_bounded_line_with_y", false},
    {"calculate_intersection_extended_line_with_y", false},
    {"line_is_horizontal", false},
    {"line_is_vertical", false},
    {"_between_bounds", false},
    {"x_between_bounds", false},
    {"y_between_bounds", false},
    {"point_is_on_bounded_line", false},
    {"calculate_intersection_extended_line_with_x", false},
    {"get_line_function_parameters", false},
    {"calculate_intersection_extended_lines", false},
    {"calculate_intersection_bounded_line_extended_line", false},
    {"calculate_intersection_bounded_lines", false},
    {"Revolve", true},
    {"LineRevolve", true},
    {"Arc", true},
    {"ArcRevolve", true},
    {"Triangle", true},
    {"CartesianAxes", true},
    {"RDWGSConverter", true},
    {"spherical_to_cartesian", false},
    {"cartesian_to_spherical", false},
    {"cylindrical_to_cartesian", false},
    {"cartesian_to_cylindrical", false},
    {"Extrusion", true},
    {"ArcExtrusion", true},
    {"CircularExtrusion", true},
    {"RectangularExtrusion", true},
    {"SquareBeam", true},
    {"points_are_coplanar", false},
    {"lines_in_same_plane", false},
    {"calculate_distance_vector", false},
    {"convert_points_for_lathe", false},
    {"translation_matrix", false},
    {"scaling_matrix", false},
    {"rotation_matrix", false},
    {"reflection_matrix", false},
    {"unit_vector", false},
    {"mirror_object", false},
    {"volume_cone", false},
    {"surface_cone_without_base", false},
    {"surface_area_dome", false},
    {"circumference_is_clockwise", false},
    {"add_point", false},
    {"get_vertices_faces", false},
    {"find_overlap", false},
    {"Pattern", true},
    {"LinearPattern", true},
    {"BidirectionalPattern", true},
    {"Polygon", true},
    {"Polyline", true},
    {"Cone", true},
    {"Sphere", true},
    {"Torus", true},
    {"TriangleAssembly", true},
    {"_current_next", false},
    {"GeoPoint", true},
    {"GeoPolyline", true},
    {"GeoPolygon", true},
    {"_Mesh", false},
    {"_parse_vertices_and_faces_from_obj", false},
    {"_MeshAssembly", false},
    {"_parse_vertices_and_grouped_faces_from_obj", false},
    {"_parse_obj_material_library", false},
};

// Collects the exported names and sorts them before handing them over. The vector holds pointers
// to string literals, so no text is copied or freed here.
int set_all(PyObject* g) {
    // __all__ is sorted by character code, not by creation order.
    std::vector<const char*> names;
    for (const Binding& b : kOrder)
        if (b.exported) names.push_back(b.name);
    // Without the strcmp comparison the sort would order the pointers by address. Capitals come
    // before small letters, so "RDWGSConverter" precedes "RectangularExtrusion".
    std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    return rt::set_all(g, names.data(), names.size());
}

// Binds logging.getLogger(name) in the module's globals under `as`. The `logging` module is read
// from those same globals, so it must have been imported there first. A name of None gives the
// root logger.
int set_logger(PyObject* g, const char* as, PyObject* name) {
    PyObject* logging = PyDict_GetItemString(g, "logging");
    py::object lg = geo::owned(PyObject_CallMethod(logging, "getLogger", "O", name));
    if (!lg) return -1;
    return PyDict_SetItemString(g, as, lg.ptr());
}

// Imports numpy and trimesh with all warnings ignored, and leaves the process's warning filters as
// they were. It needs `warnings` in the globals already.
int silenced_imports(PyObject* g) {
    // Held: catch_warnings and its __enter__ run Python code before `warnings` is used again.
    py::object warnings = py::reinterpret_borrow<py::object>(PyDict_GetItemString(g, "warnings"));
    py::object ctx = geo::owned(PyObject_CallMethod(warnings.ptr(), "catch_warnings", nullptr));
    if (!ctx) return -1;
    return rt::with_context(ctx.ptr(), [&]() -> int {
        // Has to run inside the context: catch_warnings saves the filters on entry and restores
        // them on exit, so a filter set earlier would outlast the imports.
        py::object r = geo::owned(PyObject_CallMethod(warnings.ptr(), "simplefilter", "s", "ignore"));
        if (!r) return -1;
        if (rt::import_as(g, "numpy", "np") < 0) return -1;
        return rt::import_from(g, "zarnik._vendor", {"trimesh"});
    });
}

// Fills the module's globals step by step and stops at the first failure with -1 and the Python
// error set. The order matters because later steps read what earlier ones stored: the silenced
// imports need `warnings`, the loggers need `logging`, and T needs `TypeVar`.
int exec_body(PyObject* module) {
    PyObject* g = PyModule_GetDict(module);  // borrowed
    for (const char* m : {"copy", "logging", "math", "uuid", "warnings"})
        if (rt::import_as(g, m) < 0) return -1;
    if (rt::import_from(g, "abc", {"abstractmethod", "ABC"}) < 0) return -1;
    if (rt::import_from(g, "itertools", {"tee"}) < 0) return -1;
    if (rt::import_from(g, "typing", {"Iterator", "TextIO", "Dict", "List", "Optional", "Tuple", "TypeVar", "Union",
                                      "cast", "Sequence", "Any"}) < 0)
        return -1;
    // `Color` has to be bound before any function is created, since a default such as
    // Color.black() is computed at creation from these globals.
    if (rt::import_from(g, "core",
                        {"Color", "ISCLOSE_ATOL", "ISCLOSE_RTOL", "File", "_renamed_argument_deprecation",
                         "_removed_argument_deprecation"},
                        1) < 0)
        return -1;
    // Kept apart from the plain imports above, which run with the caller's warning filters in
    // force.
    if (silenced_imports(g) < 0) return -1;
    if (set_all(g) < 0) return -1;
    py::object trimesh_name = geo::owned(PyUnicode_FromString("trimesh"));
    if (!trimesh_name || set_logger(g, "trimesh_logger", trimesh_name.ptr()) < 0) return -1;
    // A borrowed reference, null when the key is absent; None then takes its place and `logger`
    // becomes the root logger.
    PyObject* package = PyDict_GetItemString(g, "__package__");
    if (set_logger(g, "logger", package ? package : Py_None) < 0) return -1;
    // `T` is both the name passed to TypeVar and the global it is bound to. The lookup of TypeVar
    // is not checked, so this line depends on the typing import above.
    py::object T = geo::owned(PyObject_CallFunction(PyDict_GetItemString(g, "TypeVar"), "s", "T"));
    if (!T || PyDict_SetItemString(g, "T", T.ptr()) < 0) return -1;
    // Takes every entry, exported or not, in table order. This comes last so that the classes and
    // functions are created with the imports, loggers and T already in place.
    std::vector<const char*> order;
    for (const Binding& b : kOrder) order.push_back(b.name);
    return rt::define_registered(g, order.data(), order.size());
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

RT_MODULE(geometry, exec_body)
