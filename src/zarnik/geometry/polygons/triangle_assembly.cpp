// TriangleAssembly: a surface of triangles with one material, exported as one triangle mesh.
//
// Vertex merging compares every corner with the vertices stored for earlier triangles. When the
// inputs are the library's own Triangles and Points holding plain numbers, nothing the merge
// touches can run app code, so the numbers are read once and the C++ kernel merges them, finding
// the candidates through a grid; anything else takes the quadratic scan through the runtime's
// own `==`. Both apply the same rule and give the same result.
#include "runtime/guard.hpp"
#include "zarnik/geometry/fast_path.hpp"
#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/polygons/surface.hpp"
#include "zarnik/geometry/polygons/vertex_merge_kernel.hpp"

#include <array>

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

PyObject* init(rt::Call& c) {
    auto [self, triangles, material, skip, identifier] = c.params<5>();
    geo::set_attr(self, N("_triangles"), triangles);
    geo::set_attr(self, N("material"), geo::material_or_default(c, material));
    geo::set_attr(self, N("_skip_duplicate_vertices_check"), skip);
    geo::init_transformable(c, self, identifier);
    Py_RETURN_NONE;
}



// The value math.isclose reads from a number it converts without running Python code.
bool plain_double(PyObject* o, double& out) {
    if (PyFloat_Check(o)) {
        out = PyFloat_AS_DOUBLE(o);
        return true;
    }
    return rt::plain_number(o, out);
}

// A module global that is a type, held: a later lookup may run app code that rebinds it, and a
// freed type's address could be reused by the next one compared with it. Null otherwise, with no
// error set: the generic path decides.
py::object global_type(rt::Call& c, PyObject* name) {
    py::object t = fast::held_item(c.globals, name);
    if (!t) PyErr_Clear();
    return t && PyType_Check(t.ptr()) ? t : py::object();
}

py::object float_triple(py::handle point) {
    py::list v;
    for (PyObject* n : {N("x"), N("y"), N("z")}) v.append(steal(PyNumber_Float(attr(point, n).ptr())));
    return std::move(v);
}

using Corners = std::array<py::object, 3>;

// What the fast path has taken of the triangles before it gave up, so that the generic path
// goes on from there: a lookup may run app code (a str-subclass key in an instance dict), and
// the scan takes each triangle's `profile` once, as the language's own loop would.
struct Taken {
    std::vector<Corners> corners;  // unpacked profiles, in triangle order
    py::object pending;            // the looked-up profile of the next triangle, not unpacked
    Py_ssize_t count = 0;          // triangles taken from the sequence
};

[[noreturn]] void index_error_on_overflow() {
    PyErr_SetString(PyExc_IndexError, "list assignment index out of range");
    throw rt::Raised{};
}

// Fast path: null when the inputs are not the library's plain values (no error set; `taken`
// says what was read), else the (vertices, faces) tuple. Everything read is held by a strong
// reference, since app code run by a lookup may drop it from its container.
py::object merged_in_kernel(rt::Call& c, py::handle self, py::handle triangles, Py_ssize_t capacity, Taken& taken) {
    PyTypeObject* self_type = Py_TYPE(self.ptr());
    if (!rt::plain_attribute((PyObject*)self_type, N("_triangles")) || !rt::plain_attribute((PyObject*)self_type, N("_skip_duplicate_vertices_check")))
        return {};
    py::object triangle_ref = global_type(c, N("Triangle"));
    py::object point_ref = global_type(c, N("Point"));
    PyTypeObject* triangle_type = (PyTypeObject*)triangle_ref.ptr();
    PyTypeObject* point_type = (PyTypeObject*)point_ref.ptr();
    // As the module made them: `profile` and the coordinates are plain instance state, and point
    // equality is the kernel's closeness test.
    if (!triangle_type || !point_type || !rt::own_classes(c.globals, {triangle_ref.ptr(), point_ref.ptr()}))
        return {};
    double rel_tol, abs_tol;
    // Held: the second lookup may run app code that replaces the first tolerance.
    py::object rtol = fast::held_item(c.globals, N("ISCLOSE_RTOL"));
    py::object atol = rtol ? fast::held_item(c.globals, N("ISCLOSE_ATOL")) : py::object();  // not with an error set
    if (!rtol || !atol || !plain_double(rtol.ptr(), rel_tol) || !plain_double(atol.ptr(), abs_tol) || rel_tol < 0 ||
        abs_tol < 0) {
        PyErr_Clear();
        return {};
    }
    py::object flag = attr(self, N("_skip_duplicate_vertices_check"));
    PyObject* f = flag.ptr();
    if (f != Py_None && !PyBool_Check(f) && !PyLong_CheckExact(f)) return {};
    bool skip = PyObject_IsTrue(f) == 1;
    if (!PyList_CheckExact(triangles.ptr()) && !PyTuple_CheckExact(triangles.ptr())) return {};

    py::object seq = py::reinterpret_borrow<py::object>(triangles);
    std::vector<double> corners;
    // The size is read at every step: a list shortened meanwhile ends the walk, as it ends a loop.
    for (Py_ssize_t t = 0; t < PySequence_Fast_GET_SIZE(seq.ptr()); ++t) {
        py::object triangle = py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(seq.ptr(), t));
        if (Py_TYPE(triangle.ptr()) != triangle_type) return {};
        py::object profile = steal(PyObject_GenericGetAttr(triangle.ptr(), N("profile")));
        taken.count = t + 1;
        if ((!PyList_CheckExact(profile.ptr()) && !PyTuple_CheckExact(profile.ptr())) ||
            PySequence_Fast_GET_SIZE(profile.ptr()) != 3) {
            taken.pending = std::move(profile);
            return {};
        }
        Corners& p = taken.corners.emplace_back();
        for (int k = 0; k < 3; ++k) p[k] = py::reinterpret_borrow<py::object>(PySequence_Fast_GET_ITEM(profile.ptr(), k));
        for (int k = 0; k < 3; ++k) {
            if (Py_TYPE(p[k].ptr()) != point_type) return {};
            for (PyObject* name : {N("_x"), N("_y"), N("_z")}) {
                py::object v = py::reinterpret_steal<py::object>(PyObject_GenericGetAttr(p[k].ptr(), name));
                if (!v) {
                    PyErr_Clear();
                    return {};
                }
                double d;
                if (!plain_double(v.ptr(), d)) return {};
                corners.push_back(d);
            }
        }
    }
    const std::size_t n = taken.corners.size();
    geo::kernel::MergedVertices merged = geo::kernel::merge_vertices(corners.data(), n, skip, rel_tol, abs_tol);
    if (merged.stored.size() > (std::size_t)capacity) index_error_on_overflow();  // the list grew meanwhile
    py::list faces;
    for (std::size_t t = 0; t < n; ++t)
        faces.append(geo::index_triple(merged.faces[3 * t], merged.faces[3 * t + 1], merged.faces[3 * t + 2]));
    py::list vertices;
    for (std::size_t corner : merged.stored) vertices.append(float_triple(taken.corners[corner / 3][corner % 3]));
    return py::make_tuple(vertices, faces);
}

// The same scan through the runtime's own comparisons, for any triangles and points, going on
// after what the fast path took.
py::object merged_generically(py::handle self, py::handle triangles, Py_ssize_t capacity, Taken& taken) {
    std::vector<py::object> slots;  // the filled slots; an empty slot ends the scan
    slots.reserve(capacity);
    py::list faces;
    auto add_triangle = [&](const Corners& p) {
        Py_ssize_t index[3] = {-1, -1, -1};
        int skip = PyObject_IsTrue(attr(self, N("_skip_duplicate_vertices_check")).ptr());
        if (skip < 0) throw rt::Raised{};
        if (!skip) {
            for (std::size_t s = 0; s < slots.size(); ++s) {
                py::object stored = slots[s];  // a comparison may run app code: keep it alive
                if (stored.is_none()) break;
                for (int k = 0; k < 3; ++k) {
                    int eq = geo::equal(stored.ptr(), p[k].ptr());
                    if (eq < 0) throw rt::Raised{};
                    if (eq) {
                        index[k] = (Py_ssize_t)s;
                        break;
                    }
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (index[k] >= 0) continue;
            if ((Py_ssize_t)slots.size() >= capacity) index_error_on_overflow();
            index[k] = (Py_ssize_t)slots.size();
            slots.push_back(p[k]);
        }
        faces.append(geo::index_triple(index[0], index[1], index[2]));
    };
    auto add_profile = [&](py::handle profile) {
        py::object p[3];
        geo::unpack(profile, p, 3);
        add_triangle({p[0], p[1], p[2]});
    };
    py::object it = steal(PyObject_GetIter(triangles.ptr()));
    // Only a list or tuple reaches the fast path; its iterator walks by position, so stepping
    // over the triangles taken lands where the walk stopped.
    for (Py_ssize_t t = 0; t < taken.count; ++t) {
        py::object skipped = py::reinterpret_steal<py::object>(PyIter_Next(it.ptr()));
        if (!skipped) break;
    }
    for (const Corners& p : taken.corners) add_triangle(p);
    if (taken.pending) add_profile(taken.pending);
    while (PyObject* next = PyIter_Next(it.ptr())) {
        py::object triangle = steal(next);
        add_profile(attr(triangle, N("profile")));
    }
    if (PyErr_Occurred()) throw rt::Raised{};
    py::list vertices;
    for (const py::object& s : slots)
        if (!s.is_none()) vertices.append(float_triple(s));
    return py::make_tuple(vertices, faces);
}

PyObject* get_vertices_and_faces(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object triangles = attr(self, N("_triangles"));
    // The vertex slots, 3 per triangle, as a list of that many entries would take them.
    Py_ssize_t n = PyObject_Length(triangles.ptr());
    if (n < 0) return nullptr;
    if (n > PY_SSIZE_T_MAX / 3) return rt::fail(PyExc_OverflowError, "cannot fit 'int' into an index-sized integer");
    Py_ssize_t capacity = 3 * n;
    if ((std::size_t)capacity > PY_SSIZE_T_MAX / sizeof(PyObject*)) return PyErr_NoMemory();
    Taken taken;
    py::object fast = merged_in_kernel(c, self, triangles, capacity, taken);
    if (fast) return fast.release().ptr();
    return merged_generically(self, triangles, capacity, taken).release().ptr();
}

PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::surface_mesh(c, self, rt::ops::call_method(self, N("_get_vertices_and_faces"))).release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "TriangleAssembly",
        {"TransformableObject"},
        {
            method({"__init__",
                    {arg("triangles", "List[Triangle]"), kwonly("material", "Material", none()),
                     kwonly("skip_duplicate_vertices_check", "bool", boolean(false)),
                     kwonly("identifier", "str", none())},
                    nullptr, init, nullptr,
                    "\n        :param triangles: Triangles of the surface.\n"
                    "        :param material: Optional material.\n"
                    "        :param skip_duplicate_vertices_check: Duplicate vertices are not filtered on\n"
                    "            serialization of the triangles if True. This may boost performance (default: False).\n"
                    "        :param identifier: object identifier\n        "}),
            method({"_get_vertices_and_faces", {}, "Tuple[List[List[float]], List[List[int]]]",
                    get_vertices_and_faces, nullptr, " Returns the vertices and faces of a list of Triangle objects. "}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh}),
        },
        " Fundamental visualisation geometry, built up from triangles.\n\n"
        "    Right hand rule on triangle circumference determines the surface direction. ",
    };
    return define_class(spec, g);
}

rt::Registrar reg("TriangleAssembly", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
