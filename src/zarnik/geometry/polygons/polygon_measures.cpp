// Polygon: the mesh of its triangles and its section measures (area, centroid, moments of
// inertia), from the kernels when the outline and the classes they go through are plain.
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/polygons/polygon.hpp"
#include "zarnik/geometry/polygons/section_kernel.hpp"
#include "zarnik/geometry/polygons/surface.hpp"
#include "zarnik/geometry/polygons/vertex_merge_kernel.hpp"

namespace polygon {

namespace {
namespace ZARNIK_UNIT {

// The assembly's merged lists straight from the kernel's ears, when the module's Triangle and
// TriangleAssembly are its own and the flags are plain values; null (no error set) otherwise.
py::object mesh_in_kernel(rt::Call& c, py::handle self, const Plain& s) {
    // Held: reading the flags below may run app code (a str-subclass key) that rebinds them.
    py::object assembly_ref = fast::held_item(c.globals, N("TriangleAssembly"));
    // Triangle is looked up only if TriangleAssembly was found, so one null check covers both
    // lookups. A pending error is thrown, while a plain absence sends the caller to the objects.
    py::object tri_ref = assembly_ref ? fast::held_item(c.globals, N("Triangle")) : py::object();
    PyObject* assembly = assembly_ref.ptr();
    PyObject* tri = tri_ref.ptr();
    if (!tri) {
        if (PyErr_Occurred()) throw rt::Raised{};
        return {};
    }
    // The assembly the objects build would make its default Material too.
    py::object material = fast::held_item(c.globals, N("Material"));
    if (!material) {
        if (PyErr_Occurred()) throw rt::Raised{};
        return {};
    }
    // A replaced class could build or merge differently, so the kernel may stand in only while all
    // three are the module's own.
    if (!rt::own_classes(c.globals, {assembly, tri, material.ptr()}))
        return {};
    py::object skip_flag = steal(PyObject_GenericGetAttr(self.ptr(), N("_skip_duplicate_vertices_check")));
    py::object surface_flag = steal(PyObject_GenericGetAttr(self.ptr(), N("_surface_orientation")));
    bool skip, surface;
    if (!fast::plain_truth(skip_flag.ptr(), skip) || !fast::plain_truth(surface_flag.ptr(), surface)) return {};

    earclip::Clip clip = earclip::triangulate(s.pts.data(), s.pts.size(), s.f.tol);
    if (clip.status != earclip::Clip::Status::Done) return {};  // the objects raise it, or decide
    const std::size_t n = clip.ears.size() / 3;
    std::vector<double> corners;
    // Nine doubles per triangle: three corners with x, y and z each.
    corners.reserve(9 * n);
    for (std::uint32_t i : clip.ears) {
        const earclip::Pt& q = s.pts[i];
        corners.insert(corners.end(), {q.x, q.y, q.z});
    }
    geo::kernel::MergedVertices merged = geo::kernel::merge_vertices(corners.data(), n, skip, s.f.tol.rtol, s.f.tol.atol);
    py::list vertices;
    // The stored entries are corner positions in clip.ears, not point indices, hence the double
    // lookup. With ears 3, 0, 1, 1, 2, 3, corner 4 leads to point 2.
    for (std::size_t corner : merged.stored) {
        const earclip::Pt& q = s.pts[clip.ears[corner]];
        py::list v;
        // Vertices are written as Python floats, so a coordinate stored as the int 2 appears as
        // 2.0.
        for (double x : {q.x, q.y, q.z}) v.append(steal(PyFloat_FromDouble(x)));
        vertices.append(v);
    }
    // Faces face -z when the option is set and the outline runs counter-clockwise.
    bool flip = surface;
    if (flip) {
        std::vector<std::uint32_t> order(s.pts.size());
        for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        // Orientation is taken from the stored point order, not from the ears, and is computed
        // only when the option is on.
        flip = !earclip::clockwise(s.pts.data(), order.data(), order.size());
    }
    py::list faces;
    for (std::size_t t = 0; t < n; ++t) {
        const std::size_t* f = &merged.faces[3 * t];
        // Swapping the first and last index reverses the winding, so (0, 1, 2) becomes (2, 1, 0),
        // as the list reversal does in triangle_vertices_and_faces.
        faces.append(flip ? geo::index_triple(f[2], f[1], f[0]) : geo::index_triple(f[0], f[1], f[2]));
    }
    return py::make_tuple(vertices, faces);
}

// The triangulation and the stored numbers of a plain polygon whose measures the section kernel
// may compute: the triangle's, vector's and point's members they go through are the module's own.
struct Section {
    // Keeps the point objects and their coordinates alive as long as the section is in use.
    Plain s;
    earclip::Clip clip;
    // One entry per outline point, in the order of s.pts, so the indices in clip.ears address it
    // directly.
    std::vector<section::Corner> corners;
    py::object float64;
};

// True when ready; false when the objects must compute (they raise what the triangulation
// raises). An error throws.
bool plain_section(rt::Call& c, py::handle self, Section& out) {
    // Fills out step by step, so after a false return it may be partly filled and must not be
    // used.
    if (!plain_outline(c, self, out.s)) return false;
    // Held while used: a later lookup may run app code that rebinds them.
    py::object tri = fast::held_item(c.globals, N("Triangle"));
    py::object vector = tri ? fast::held_item(c.globals, N("Vector")) : py::object();
    if (!vector) {
        if (PyErr_Occurred()) throw rt::Raised{};
        return false;
    }
    if (!rt::own_classes(c.globals, {tri.ptr(), vector.ptr()})) return false;
    out.clip = earclip::triangulate(out.s.pts.data(), out.s.pts.size(), out.s.f.tol);
    // Any other status leaves the decision to the object path, which clips again and raises its
    // own error.
    if (out.clip.status != earclip::Clip::Status::Done) return false;
    py::object np = fast::held_item(c.globals, N("np"));
    if (!np) {
        if (PyErr_Occurred()) throw rt::Raised{};
        return false;
    }
    out.float64 = steal(PyObject_GetAttr(np.ptr(), N("float64")));
    using Kind = section::Num::Kind;
    out.corners.reserve(out.s.pts.size());
    for (std::size_t i = 0; i < out.s.pts.size(); ++i) {
        section::Corner& k = out.corners.emplace_back();
        section::Num* dst[3] = {&k.x, &k.y, &k.z};
        const double xyz[3] = {out.s.pts[i].x, out.s.pts[i].y, out.s.pts[i].z};
        for (int a = 0; a < 3; ++a) {
            PyObject* v = out.s.values[i][a].ptr();
            // Records which Python type each coordinate had, so that number can return results of
            // the matching type. The cast is exact because read_plain accepts only ints up to
            // 2**24 in magnitude.
            if (PyLong_CheckExact(v))
                *dst[a] = section::Num::integer((long long)xyz[a]);
            else
                *dst[a] = section::Num::real(xyz[a], PyFloat_CheckExact(v) ? Kind::Float : Kind::Float64);
        }
    }
    return true;
}

// Turns a kernel result back into a Python object by its kind: an int, a float, or a scalar made
// by calling the float64 type held in the section.
py::object number(const Section& s, const section::Num& v) {
    using Kind = section::Num::Kind;
    if (v.kind == Kind::Int) return steal(PyLong_FromLongLong((long long)v.i));
    py::object f = steal(PyFloat_FromDouble(v.f));
    if (v.kind == Kind::Float) return f;
    return steal(PyObject_CallOneArg(s.float64.ptr(), f.ptr()));
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

// Asks for the vertices and faces by method name, so an override in a subclass feeds the mesh.
PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::surface_mesh(c, self, ops::call_method(self, N("_triangle_vertices_and_faces"))).release().ptr();
}

// Sums the areas of the triangles. The kernel's value is read only if both the preparation and the
// kernel succeed; otherwise every triangle is asked for its area.
PyObject* cross_sectional_area(rt::Call& c) {
    auto [self] = c.params<1>();
    Section sec;
    double area;
    if (plain_section(c, self, sec) && section::area(sec.corners.data(), sec.clip.ears.data(), sec.clip.ears.size() / 3, area))
        return PyFloat_FromDouble(area);
    // The total starts as the int 0, so without triangles the result is that int.
    py::object total = py::int_(0);
    for (py::handle t : ops::call_method(self, N("_triangles"))) total = ops::add(total, ops::call_method(t, N("area")));
    return total.release().ptr();
}

// Averages the triangle centroids weighted by area. Areas 1 and 3 with x centroids 0 and 4 give
// (0*1 + 4*3) / 4 = 3.
PyObject* centroid(rt::Call& c) {
    auto [self] = c.params<1>();
    section::Num centre[2];
    Section sec;
    if (plain_section(c, self, sec) && section::centroid(sec.corners.data(), sec.clip.ears.data(), sec.clip.ears.size() / 3, centre))
        return py::make_tuple(number(sec, centre[0]), number(sec, centre[1])).release().ptr();
    py::object area = py::float_(0.0), cx = py::float_(0.0), cy = py::float_(0.0);
    for (py::handle t : ops::call_method(self, N("_triangles"))) {
        py::object a = ops::call_method(t, N("area"));
        py::object centre = attr(t, N("centroid"));
        // The in-place operation may return a new object, as it does for floats, so its result has
        // to be assigned back.
        cx = steal(PyNumber_InPlaceAdd(cx.ptr(), ops::mul(ops::item(centre, 0), a).ptr()));
        cy = steal(PyNumber_InPlaceAdd(cy.ptr(), ops::mul(ops::item(centre, 1), a).ptr()));
        area = steal(PyNumber_InPlaceAdd(area.ptr(), a.ptr()));
    }
    // The division waits until all areas are summed. Without triangles both operands are the float
    // 0.0, and Python raises ZeroDivisionError.
    cx = steal(PyNumber_InPlaceTrueDivide(cx.ptr(), area.ptr()));
    cy = steal(PyNumber_InPlaceTrueDivide(cy.ptr(), area.ptr()));
    return py::make_tuple(cx, cy).release().ptr();
}

// Applies the parallel axis theorem: each triangle adds its own moment plus its area times the
// squared distance between its centroid and the polygon's.
PyObject* moment_of_inertia(rt::Call& c) {
    auto [self] = c.params<1>();
    Section sec;
    if (plain_section(c, self, sec)) {
        const std::size_t n = sec.clip.ears.size() / 3;
        section::Num centre[2], out[2];
        // The moments need the centroid first. If either kernel call declines, nothing from the
        // kernel is kept and both moments are computed through the objects.
        if (section::centroid(sec.corners.data(), sec.clip.ears.data(), n, centre) &&
            section::moments(sec.corners.data(), sec.clip.ears.data(), n, centre, out))
            return py::make_tuple(number(sec, out[0]), number(sec, out[1])).release().ptr();
    }
    py::object ix = py::float_(0.0), iy = py::float_(0.0);
    py::object centre[2];
    // Read through the attribute, so a subclass's own centroid becomes the reference point for the
    // shifts.
    geo::unpack(attr(self, N("centroid")), centre, 2);
    py::object two = py::int_(2);
    auto square = [&](py::handle v) { return steal(PyNumber_Power(v.ptr(), two.ptr(), Py_None)); };
    for (py::handle t : ops::call_method(self, N("_triangles"))) {
        py::object a = ops::call_method(t, N("area"));
        py::object tc = attr(t, N("centroid"));
        py::object tx = ops::item(tc, 0), ty = ops::item(tc, 1);
        py::object own = attr(t, N("moment_of_inertia"));
        // The moment about the x axis uses the distance in y, and the one about the y axis the
        // distance in x. With area 2, a y distance of 3 and an own moment of 1, ix grows by 9*2 +
        // 1 = 19.
        py::object shift = ops::mul(square(ops::sub(ty, centre[1])), a);
        ix = steal(PyNumber_InPlaceAdd(ix.ptr(), ops::add(shift, ops::item(own, 0)).ptr()));
        shift = ops::mul(square(ops::sub(tx, centre[0])), a);
        iy = steal(PyNumber_InPlaceAdd(iy.ptr(), ops::add(shift, ops::item(own, 1)).ptr()));
    }
    return py::make_tuple(ix, iy).release().ptr();
}

// Tries the kernel mesh first. If that yields nothing, the triangles go through a
// TriangleAssembly, which receives the duplicate check flag and supplies the vertex and face
// lists.
PyObject* triangle_vertices_and_faces(rt::Call& c) {
    auto [self] = c.params<1>();
    Plain s;
    if (plain_outline(c, self, s)) {
        py::object fast = mesh_in_kernel(c, self, s);
        if (fast) return fast.release().ptr();
    }
    py::object tris = ops::call_method(self, N("_triangulate_by_earclipping"));
    py::object skip = attr(self, N("_skip_duplicate_vertices_check"));
    py::object assembly = ops::call(c.global(N("TriangleAssembly")), {tris, skip}, RT_KWNAMES("skip_duplicate_vertices_check"));
    py::object parts[2];
    geo::unpack(ops::call_method(assembly, N("_get_vertices_and_faces")), parts, 2);
    py::object faces = parts[1];
    // The orientation method is called only when the option is set. An outline stored clockwise
    // keeps its faces as they are.
    if (truth(attr(self, N("_surface_orientation"))) && !truth(ops::call_method(self, N("has_clockwise_circumference")))) {
        py::list reversed;
        for (py::handle face : faces) {
            // Each face is copied before it is reversed, so the assembly's own faces stay
            // unchanged.
            py::object flipped = steal(PySequence_List(face.ptr()));
            if (PyList_Reverse(flipped.ptr()) < 0) return nullptr;
            reversed.append(flipped);
        }
        faces = std::move(reversed);
    }
    return py::make_tuple(parts[0], faces).release().ptr();
}

}  // namespace polygon
