// Extrusion: a closed planar profile swept along a line. The three parts (start cap, walls, end
// cap) are built once in the local frame, where the profile lies in z = 0 and the sweep runs
// along +z; one placement matrix, stored as the object's transformation, carries that frame
// onto the line.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/guard.hpp"
#include "zarnik/geometry/fast_path.hpp"
#include "zarnik/geometry/extrusions/extrusions.hpp"

using geo::attr;
using geo::steal;
using geo::call;
using geo::truth;

namespace {
namespace ZARNIK_UNIT {
using geo::item;

const char* kOpenProfile = "An Extrusion is made with non-matching start and end-point. This is not supported.";
const char* kCounterClockwise = "An Extrusion is made with a counter-clockwise circumference. This is not supported.";

void warn(rt::Call& c, const char* text) {
    py::object logger = c.global(N("logger"));
    steal(PyObject_CallMethodOneArg(logger.ptr(), N("warning"), py::str(text).ptr()));
}

// At most one warning: the orientation is only asked of a closed profile.
void check_profile(rt::Call& c, py::handle profile) {
    py::object first = item(profile, 0);
    py::object last = item(profile, -1);
    int closed = geo::equal(first.ptr(), last.ptr());
    if (closed < 0) throw rt::Raised{};
    if (!closed) return warn(c, kOpenProfile);
    if (!truth(call(c.global(N("circumference_is_clockwise")), {profile}))) warn(c, kCounterClockwise);
}

PyObject* init(rt::Call& c) {
    auto [self, profile, line, rotation, material, identifier] = c.params<6>();
    check_profile(c, profile);
    geo::set_attr(self, N("_uuid"), geo::call_method(c.global(N("uuid")), N("uuid1")));
    geo::set_attr(self, N("_profile"), profile);
    geo::set_attr(self, N("_line"), line);
    geo::set_attr(self, N("_profile_rotation"), rotation);
    geo::set_attr(self, N("_material"), geo::material_or_default(c, material));
    py::object parts = steal(PySequence_List(
        steal(PyObject_CallMethodNoArgs(self.ptr(), N("_create_visualisation_elements"))).ptr()));
    rt::ops::base_init(c, {parts, identifier}, RT_KWNAMES("identifier"));
    py::object placement = steal(PyObject_CallMethodNoArgs(self.ptr(), N("_generate_transformation_matrix")));
    geo::set_attr(self, N("_transformation"), placement);
    Py_RETURN_NONE;
}

PyObject* get_profile(rt::Call&, rt::Args<1> a) { return geo::get_attr(a[0].ptr(), N("_profile")); }
PyObject* get_material(rt::Call&, rt::Args<1> a) { return geo::get_attr(a[0].ptr(), N("_material")); }
PyObject* get_line(rt::Call&, rt::Args<1> a) { return geo::get_attr(a[0].ptr(), N("_line")); }
PyObject* get_transformation(rt::Call&, rt::Args<1> a) { return geo::get_attr(a[0].ptr(), N("_transformation")); }

// The value is stored as given and shared by both caps and the walls.
PyObject* set_material(rt::Call& c) {
    auto [self, value] = c.params<2>();
    geo::set_attr(self, N("_material"), value);
    py::object it = steal(PyObject_GetIter(attr(self, N("_children")).ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object part = steal(raw);
        geo::set_attr(part, N("material"), value);
    }
    if (PyErr_Occurred()) return nullptr;
    Py_RETURN_NONE;
}

PyObject* length(rt::Call& c) {
    auto [self] = c.params<1>();
    return PyObject_GetAttr(attr(self, N("_line")).ptr(), N("length"));
}

PyObject* uuid(rt::Call& c) {
    auto [self] = c.params<1>();
    return PyObject_Str(attr(self, N("_uuid")).ptr());
}

PyObject* generate_transformation_matrix(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object line = attr(self, N("_line"));
    extrusions::LineEnds ends = extrusions::read_ends(c, line);
    double d[3];
    py::object s[3];
    if (ends.plain) {
        for (int i = 0; i < 3; ++i) {
            d[i] = ends.end[i] - ends.start[i];
            s[i] = py::float_(ends.start[i]);
        }
    } else {
        // d = E - S as arrays of the point coordinates; the column takes the point's own x, y, z.
        py::object e = attr(ends.end_point, N("coordinates"));
        py::object b = attr(ends.start_point, N("coordinates"));
        py::object diff = steal(PyNumber_Subtract(e.ptr(), b.ptr()));
        for (int i = 0; i < 3; ++i) {
            d[i] = PyFloat_AsDouble(item(diff, i).ptr());
            if (d[i] == -1.0 && PyErr_Occurred()) return nullptr;
        }
        for (int i = 0; i < 3; ++i) s[i] = attr(ends.start_point, i == 0 ? N("x") : i == 1 ? N("y") : N("z"));
    }
    double degrees = PyFloat_AsDouble(attr(self, N("_profile_rotation")).ptr());
    if (degrees == -1.0 && PyErr_Occurred()) return nullptr;
    const double deg_to_rad = M_PI / 180.0;  // as math.radians converts
    py::object m = extrusions::swept_rotation(c, extrusions::kernel::sweep_angles(d[0], d[1], d[2]),
                                              degrees * deg_to_rad, 2);
    extrusions::set_translation(m, s[0], s[1], s[2]);
    return m.release().ptr();
}

// The library's own Point and Triangle, exactly as the module made them: their instances can be
// built without the binder, filling the instance dict as their constructors would. Held strongly
// from their lookups on: the next lookup may run app code that rebinds the globals.
struct PlainClasses {
    py::object point_ref, triangle_ref, float64_ref;
    PyTypeObject* point = nullptr;     // point_ref's type object
    PyTypeObject* triangle = nullptr;  // triangle_ref's type object
    PyTypeObject* float64 = nullptr;   // numpy.float64 while it is a float subclass, else null
};

// Point and Triangle as the module made them (bare instances skip their constructors, plain reads
// their members), and `_current_next`, which the generic walls call.
bool own_walls(rt::Call& c, PlainClasses& k) {
    rt::Asked world(c.globals);
    return rt::own_classes(world, {k.point_ref.ptr(), k.triangle_ref.ptr()}) && rt::own_global(world, N("_current_next"));
}

bool plain_classes(rt::Call& c, PlainClasses& k) {
    using rt::ops::borrow;
    k.point_ref = fast::held_item(c.globals, N("Point"));
    k.triangle_ref = k.point_ref ? fast::held_item(c.globals, N("Triangle")) : py::object();
    py::object np_ref = k.triangle_ref ? fast::held_item(c.globals, N("np")) : py::object();
    if (!np_ref || !PyType_Check(k.point_ref.ptr()) || !PyType_Check(k.triangle_ref.ptr())) {
        PyErr_Clear();
        return false;
    }
    k.point = (PyTypeObject*)k.point_ref.ptr();
    k.triangle = (PyTypeObject*)k.triangle_ref.ptr();
    if (!own_walls(c, k)) return false;
    PyObject* float64 = PyObject_GetAttr(np_ref.ptr(), N("float64"));
    if (!float64) {
        PyErr_Clear();
        return false;
    }
    k.float64_ref = steal(float64);
    k.float64 = geo::float_subtype(float64);
    return true;
}

// A number whose arithmetic runs no app code.
bool plain_value(PlainClasses& k, PyObject* v) {
    return PyFloat_CheckExact(v) || PyLong_CheckExact(v) || (k.float64 && Py_IS_TYPE(v, k.float64));
}

py::object bare_instance(PyTypeObject* cls) {
    py::tuple none;
    return steal(cls->tp_new(cls, none.ptr(), nullptr));
}

// Point(x, y, z) as the constructor stores it.
py::object plain_point(PlainClasses& k, PyObject* x, PyObject* y, PyObject* z) {
    py::object p = bare_instance(k.point);
    PyObject* names[3] = {N("_x"), N("_y"), N("_z")};
    PyObject* values[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) geo::set_attr(p, names[i], values[i]);
    return p;
}

// Triangle(a, b, c) as the constructor stores it: the points, then their coordinates.
py::object plain_triangle(PlainClasses& k, PyObject* const (&corners)[3], PyObject* const (&xyz)[3][3]) {
    py::object t = bare_instance(k.triangle);
    py::list profile;
    py::list vertices;
    for (int i = 0; i < 3; ++i) {
        profile.append(py::handle(corners[i]));
        py::list v;
        for (int j = 0; j < 3; ++j) v.append(py::handle(xyz[i][j]));
        vertices.append(v);
    }
    geo::set_attr(t, N("profile"), profile);
    geo::set_attr(t, N("vertices"), vertices);
    return t;
}

// The coordinates of a library Point of plain numbers; false otherwise.
bool plain_coordinates(PlainClasses& k, PyObject* p, py::object* out) {
    if (!Py_IS_TYPE(p, k.point)) return false;
    PyObject* dict = PyObject_GenericGetDict(p, nullptr);
    if (!dict) {
        PyErr_Clear();
        return false;
    }
    py::object held_dict = steal(dict);
    // Checked before any lookup: a str subclass's `__eq__` would run app code here.
    if (!fast::plain_point_dict(dict)) return false;
    PyObject* names[3] = {N("_x"), N("_y"), N("_z")};
    bool plain = true;
    for (int i = 0; i < 3 && plain; ++i) {
        PyObject* v = PyDict_GetItemWithError(dict, names[i]);
        plain = v && plain_value(k, v);
        if (plain) out[i] = py::reinterpret_borrow<py::object>(v);
    }
    PyErr_Clear();
    return plain;
}

// The same walls through the object model, for any points, made with `point` and `triangle`.
py::object generic_walls(rt::Call& c, py::handle profile, py::handle length, py::handle point,
                         py::handle triangle) {
    py::list triangles;
    auto lifted = [&](py::handle p) {
        py::object x = attr(p, N("x"));
        py::object y = attr(p, N("y"));
        py::object z = steal(PyNumber_Add(attr(p, N("z")).ptr(), length.ptr()));
        return call(point, {x, y, z});
    };
    py::object pairs = call(c.global(N("_current_next")), {profile});
    py::object it = steal(PyObject_GetIter(pairs.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object pair = steal(raw);
        py::object ends[2];
        geo::unpack(pair, ends, 2);
        py::object &p0 = ends[0], &p1 = ends[1];
        py::object p2 = lifted(p1);
        py::object p3 = lifted(p0);
        triangles.append(call(triangle, {p1, p0, p2}));
        triangles.append(call(triangle, {p2, p0, p3}));
    }
    if (PyErr_Occurred()) throw rt::Raised{};
    return std::move(triangles);
}

// Fast path of the walls: an exact list or tuple of library Points of plain numbers and a plain
// length. Everything read is held strongly (a collection may run a finaliser). Empty when the
// inputs do not qualify.
py::object plain_walls(rt::Call& c, py::handle profile, py::handle length) {
    PlainClasses k;
    if (!PyList_CheckExact(profile.ptr()) && !PyTuple_CheckExact(profile.ptr())) return {};
    if (!plain_classes(c, k) || !plain_value(k, length.ptr())) return {};
    py::object points = steal(PySequence_Tuple(profile.ptr()));
    Py_ssize_t n = PyTuple_GET_SIZE(points.ptr());
    std::vector<py::object> xyz(3 * n);
    for (Py_ssize_t i = 0; i < n; ++i)
        if (!plain_coordinates(k, PyTuple_GET_ITEM(points.ptr(), i), &xyz[3 * i])) return {};
    // App code run by a collection while reading may have changed what was checked: the walls
    // then go the generic way, through the classes checked.
    fast::AskAgain again;
    if (!again.still_own([&] { return own_walls(c, k); }))
        return generic_walls(c, profile, length, k.point_ref, k.triangle_ref);
    py::list triangles;
    for (Py_ssize_t i = 0; i + 1 < n; ++i) {
        PyObject* a[3] = {xyz[3 * i].ptr(), xyz[3 * i + 1].ptr(), xyz[3 * i + 2].ptr()};  // current, p0
        PyObject* b[3] = {xyz[3 * i + 3].ptr(), xyz[3 * i + 4].ptr(), xyz[3 * i + 5].ptr()};  // next, p1
        py::object z2 = steal(PyNumber_Add(b[2], length.ptr()));
        py::object p2 = plain_point(k, b[0], b[1], z2.ptr());
        py::object z3 = steal(PyNumber_Add(a[2], length.ptr()));
        py::object p3 = plain_point(k, a[0], a[1], z3.ptr());
        PyObject* p0 = PyTuple_GET_ITEM(points.ptr(), i);
        PyObject* p1 = PyTuple_GET_ITEM(points.ptr(), i + 1);
        triangles.append(plain_triangle(k, {p1, p0, p2.ptr()},
                                        {{b[0], b[1], b[2]}, {a[0], a[1], a[2]}, {b[0], b[1], z2.ptr()}}));
        triangles.append(plain_triangle(k, {p2.ptr(), p0, p3.ptr()},
                                        {{b[0], b[1], z2.ptr()}, {a[0], a[1], a[2]}, {a[0], a[1], z3.ptr()}}));
    }
    return std::move(triangles);
}

// One wall quad per consecutive pair of the profile, as two triangles facing out of a
// clockwise profile.
py::object walls(rt::Call& c, py::handle profile, py::handle length, py::handle material) {
    py::object triangles = plain_walls(c, profile, length);
    if (!triangles) {
        py::object point = c.global(N("Point"));
        py::object triangle = c.global(N("Triangle"));
        triangles = generic_walls(c, profile, length, point, triangle);
    }
    return call(c.global(N("TriangleAssembly")), {triangles, material}, RT_KWNAMES("material"));
}

PyObject* create_visualisation_elements(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object length = attr(attr(self, N("_line")), N("length"));
    py::object profile = attr(self, N("_profile"));
    py::object all_but_last = steal(PySlice_New(nullptr, py::int_(-1).ptr(), nullptr));
    py::object points = steal(PyObject_GetItem(profile.ptr(), all_but_last.ptr()));
    py::object backwards = steal(PySlice_New(nullptr, nullptr, py::int_(-1).ptr()));
    py::object reversed_points = steal(PyObject_GetItem(points.ptr(), backwards.ptr()));
    py::object material = attr(self, N("_material"));
    py::object polygon = c.global(N("Polygon"));
    PyObject* kw = RT_KWNAMES("surface_orientation", "material");
    py::object start = call(polygon, {reversed_points, Py_True, material}, kw);
    py::object end = call(polygon, {points, Py_True, material}, kw);
    py::object shift = py::make_tuple(0, 0, length);
    steal(PyObject_CallMethodOneArg(end.ptr(), N("translate"), shift.ptr()));
    py::object sides = walls(c, profile, length, material);
    return py::make_tuple(start, sides, end).release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "Extrusion",
        {"Group"},
        {
            method({"__init__",
                    {arg("profile", "List[Point]"), arg("line", "Line"), arg("profile_rotation", "float", integer(0)),
                     kwonly("material", "Material", none()), kwonly("identifier", "str", none())},
                    nullptr, init, nullptr,
                    "\n        :param profile: closed list of points in the local x-y plane, running clockwise\n"
                    "        :param line: the line along which the profile is swept\n"
                    "        :param profile_rotation: rotation of the profile about its local z-axis, in degrees\n"
                    "        :param material: optional material\n"
                    "        :param identifier: object identifier\n        "}),
            property({"children", {}, "None", extrusions::no_children}),
            property({"profile", {}, "List[Point]", get_profile}),
            property({"material", {}, "Material", get_material}, {nullptr, {arg("value", "Material")}, "None", set_material}),
            property({"line", {}, "Line", get_line}),
            property({"length", {}, "float", length}),
            property({"uuid", {}, "str", uuid}),
            property({"geometries", {}, "Line", get_line}),
            property({"transformation", {}, "np.ndarray", get_transformation}),
            method({"_generate_transformation_matrix", {}, "np.ndarray", generate_transformation_matrix, nullptr,
                    " Placement of the local frame (profile in x-y, sweep along +z) onto the line. "}),
            method({"_create_visualisation_elements", {}, "Tuple[Polygon, TriangleAssembly, Polygon]",
                    create_visualisation_elements, nullptr, " Start cap, walls and end cap in the local frame. "}),
            method({"_to_trimesh", {}, "trimesh.Scene", extrusions::parts_scene}),
        },
        " A closed profile swept along a line: a group of its start cap, walls and end cap. ",
    };
    return define_class(spec, g);
}

rt::Registrar reg("Extrusion", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
