// Polygon: a closed, simple outline in the x-y plane, validated at construction, cut into
// triangles by ear clipping, and measured as a cross-section.
//
// Every operation has an object-level body that works through the runtime's own operations and
// the module's names, for any points and any subclass. When the polygon is the library's own
// class and its points are the library's Points holding plain numbers, validation, orientation
// and clipping run in the ear-clipping kernel instead, with the same rules in the same order;
// whatever the kernel cannot vouch for goes back to the object level.
#include <array>
#include <cmath>

#include "runtime/guard.hpp"
#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/extrusions/extrusions.hpp"
#include "zarnik/geometry/fast_path.hpp"
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/polygons/earclip_kernel.hpp"
#include "zarnik/geometry/polygons/section_kernel.hpp"
#include "zarnik/geometry/polygons/surface.hpp"
#include "zarnik/geometry/polygons/vertex_merge_kernel.hpp"

using geo::attr;
using geo::steal;
using geo::call;
using geo::truth;

namespace {
namespace ZARNIK_UNIT {

// ---------------------------------------------------------------------------------------
// Object-level helpers

py::object at(py::handle seq, Py_ssize_t i) {
    py::object index = py::int_(i);
    return steal(PyObject_GetItem(seq.ptr(), index.ptr()));
}
py::object add(py::handle a, py::handle b) { return steal(PyNumber_Add(a.ptr(), b.ptr())); }
py::object sub(py::handle a, py::handle b) { return steal(PyNumber_Subtract(a.ptr(), b.ptr())); }
py::object mul(py::handle a, py::handle b) { return steal(PyNumber_Multiply(a.ptr(), b.ptr())); }
py::object div(py::handle a, py::handle b) { return steal(PyNumber_TrueDivide(a.ptr(), b.ptr())); }
py::object method0(py::handle self, PyObject* name) { return steal(PyObject_CallMethodNoArgs(self.ptr(), name)); }
py::object method1(py::handle self, PyObject* name, py::handle a) {
    return steal(PyObject_CallMethodOneArg(self.ptr(), name, a.ptr()));
}
bool compare(py::handle a, py::handle b, int op) { return truth(geo::compare(a, b, op)); }

// seq + [seq[0]]: the outline closed by its first point.
py::object closed(py::handle seq) {
    py::object out = steal(PySequence_List(seq.ptr()));
    py::object first = at(seq, 0);
    if (PyList_Append(out.ptr(), first.ptr()) < 0) throw rt::Raised{};
    return out;
}

PyObject* value_error(const char* msg) { return rt::fail(PyExc_ValueError, msg); }

const char* kNotSimple = "Constructed polygon has self-intersecting lines, which is not supported.";
const char* kCollinear = "All points of the polygon are collinear.";
const char* kNotFlat = "Points should line in x,y-plane";
const char* kNotCcw = "Circumference should be counter clockwise";
const char* kNoEar = "No ear found, unexpected error";

// ---------------------------------------------------------------------------------------
// Reading plain outlines for the kernel

// The bodies the fast path stands in for; each must still be the class's own.
PyObject* check_duplicate_points(rt::Call& c);
PyObject* is_simple(rt::Call& c);
PyObject* has_clockwise_circumference(rt::Call& c);
PyObject* get_ear(rt::Call& c);
PyObject* convex_angle_when_ccw(rt::Call& c);
PyObject* in_triangle(rt::Call& c);
PyObject* on_triangle(rt::Call& c);
PyObject* triangulate_by_earclipping(rt::Call& c);
PyObject* triangles(rt::Call& c);
PyObject* centroid(rt::Call& c);

// The object-level bodies reach these module names; the kernel replaces them only while each
// is the module's own.
bool own_globals(PyObject* g) {
    return rt::own_global(g, N("circumference_is_clockwise")) && rt::own_global(g, N("point_is_on_bounded_line")) &&
           rt::own_global(g, N("calculate_intersection_bounded_lines")) && rt::own_global(g, N("_current_next"));
}

// The library's Polygon itself (not an app subclass), with its own clipping members.
bool own_polygon(rt::Call& c, py::handle self) {
    PyObject* type = (PyObject*)Py_TYPE(self.ptr());
    if (!c.owner || type != c.owner) return false;
    struct {
        PyObject* name;
        rt::Body body;
    } members[] = {
        {N("_check_duplicate_points"), check_duplicate_points},
        {N("_is_simple"), is_simple},
        {N("has_clockwise_circumference"), has_clockwise_circumference},
        {N("_get_ear"), get_ear},
        {N("_convex_angle_when_ccw"), convex_angle_when_ccw},
        {N("_in_triangle"), in_triangle},
        {N("_on_triangle"), on_triangle},
        {N("_triangulate_by_earclipping"), triangulate_by_earclipping},
        {N("_triangles"), triangles},
        {N("centroid"), centroid},
    };
    for (auto& m : members)
        if (!rt::own_member(type, m.name, c.globals, m.body)) return false;
    return own_globals(c.globals);
}

// An outline the kernel may read: the points held strongly (app code run by a later lookup
// cannot free them) and their numbers.
struct Plain {
    fast::Fast f;
    std::vector<py::object> objs;
    std::vector<std::array<py::object, 3>> values;  // x, y and z as stored
    std::vector<earclip::Pt> pts;
};

// Integers this small give the same numbers under the runtime's exact integer arithmetic as
// under doubles in every product and sum the kernel forms; floats this small never overflow there.
constexpr long long kIntLimit = 1LL << 24;
constexpr double kFloatLimit = 1e100;

bool plain_coordinate(PyObject* v, PyObject* float64, double& out) {
    if (PyFloat_CheckExact(v) || Py_IS_TYPE(v, geo::float_subtype(float64))) {
        out = PyFloat_AS_DOUBLE(v);
        return std::isfinite(out) && std::fabs(out) <= kFloatLimit;
    }
    if (PyLong_CheckExact(v)) {
        int overflow = 0;
        long long i = PyLong_AsLongLongAndOverflow(v, &overflow);
        if (overflow || i > kIntLimit || i < -kIntLimit) return false;
        out = (double)i;
        return true;
    }
    return false;
}

// 1 with `s` filled when `seq` is an exact list or tuple of plain Points and the module's
// classes and tolerances allow the kernel; 0 when not; -1 with an error set.
int read_plain(rt::Call& c, py::handle seq, Plain& s) {
    int rc = fast::fast_begin(c.globals, s.f);
    if (rc != 1) return rc;
    if (!(s.f.tol.rtol < 0.5) || !(s.f.tol.atol < 0.5)) return 0;
    if (!PyList_CheckExact(seq.ptr()) && !PyTuple_CheckExact(seq.ptr())) return 0;
    py::object np = py::reinterpret_borrow<py::object>(PyDict_GetItemWithError(c.globals, N("np")));
    if (!np) return PyErr_Occurred() ? -1 : 0;
    py::object float64 = steal(PyObject_GetAttr(np.ptr(), N("float64")));
    // A snapshot of the items first: reading them runs no app code, but the list is not ours.
    py::object items = steal(PySequence_Tuple(seq.ptr()));
    Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
    s.objs.reserve(n);
    s.values.reserve(n);
    s.pts.reserve(n);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* p = PyTuple_GET_ITEM(items.ptr(), i);
        if (!Py_IS_TYPE(p, (PyTypeObject*)s.f.point_cls.ptr())) return 0;
        PyObject* d = PyObject_GenericGetDict(p, nullptr);
        if (!d) return -1;
        py::object dict = steal(d);
        double xyz[3];
        PyObject* names[3] = {N("_x"), N("_y"), N("_z")};
        std::array<py::object, 3>& values = s.values.emplace_back();
        for (int k = 0; k < 3; ++k) {
            PyObject* v = PyDict_GetItemWithError(d, names[k]);
            if (!v) return PyErr_Occurred() ? -1 : 0;
            if (!plain_coordinate(v, float64.ptr(), xyz[k])) return 0;
            values[k] = py::reinterpret_borrow<py::object>(v);
        }
        s.objs.push_back(py::reinterpret_borrow<py::object>(p));
        s.pts.push_back({xyz[0], xyz[1], xyz[2]});
    }
    return 1;
}

// The polygon's stored points, when the polygon and its points qualify for the kernel.
int plain_polygon(rt::Call& c, py::handle self, Plain& s) {
    if (!own_polygon(c, self)) return 0;
    if (Py_TYPE(self.ptr())->tp_getattro != PyObject_GenericGetAttr) return 0;
    py::object points = steal(PyObject_GenericGetAttr(self.ptr(), N("points")));
    return read_plain(c, points, s);
}

// ---------------------------------------------------------------------------------------
// Construction and validation

PyObject* init(rt::Call& c) {
    auto [self, points, surface, material, skip, identifier] = c.params<6>();
    geo::init_transformable(c, self, identifier);
    geo::set_attr(self, N("points"), steal(PySequence_List(points.ptr())));
    geo::set_attr(self, N("material"), geo::material_or_default(c, material));
    geo::set_attr(self, N("_surface_orientation"), surface);
    geo::set_attr(self, N("_skip_duplicate_vertices_check"), skip);
    method0(self, N("_verify"));
    Py_RETURN_NONE;
}

PyObject* duplicate_error(py::handle point) {
    py::object text = steal(PyObject_Str(point.ptr()));
    PyErr_Format(PyExc_ValueError, "Duplicate points are not supported (%U)", text.ptr());
    return nullptr;
}

PyObject* duplicates_in_kernel(const Plain& s) {
    std::ptrdiff_t i = earclip::first_duplicate(s.pts.data(), s.pts.size(), s.f.tol);
    if (i >= 0) return duplicate_error(s.objs[i]);
    Py_RETURN_NONE;
}

PyObject* check_duplicate_points(rt::Call& c) {
    auto [self] = c.params<1>();
    Plain s;
    int rc = plain_polygon(c, self, s);
    if (rc < 0) return nullptr;
    if (rc == 1) return duplicates_in_kernel(s);
    py::object points = steal(PySequence_Tuple(attr(self, N("points")).ptr()));
    Py_ssize_t n = PyTuple_GET_SIZE(points.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
        py::object p = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(points.ptr(), i));
        for (Py_ssize_t j = 0; j < n; ++j) {
            if (j == i) continue;
            int eq = geo::equal(p.ptr(), PyTuple_GET_ITEM(points.ptr(), j));
            if (eq < 0) return nullptr;
            if (eq) return duplicate_error(p);
        }
    }
    Py_RETURN_NONE;
}

py::object is_simple_objects(rt::Call& c, py::handle points) {
    py::object ring = closed(points);
    py::list edges;
    py::object line = c.global(N("Line"));
    for (py::handle pair : c.global(N("_current_next"))(ring)) {
        py::object ends[2];
        geo::unpack(pair, ends, 2);
        edges.append(call(line, {ends[0], ends[1]}));
    }
    py::object intersection = c.global(N("calculate_intersection_bounded_lines"));
    Py_ssize_t n = PyList_GET_SIZE(edges.ptr());
    for (Py_ssize_t i = 0; i < n; ++i) {
        py::object l1 = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(edges.ptr(), i));
        for (Py_ssize_t j = 0; j < n; ++j) {
            if (j == i) continue;
            py::object l2 = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(edges.ptr(), j));
            if (call(intersection, {l1, l2}).is_none()) continue;
            if (compare(attr(l1, N("end_point")), attr(l2, N("start_point")), Py_EQ)) continue;
            if (compare(attr(l2, N("end_point")), attr(l1, N("start_point")), Py_EQ)) continue;
            return py::bool_(false);
        }
    }
    return py::bool_(true);
}

// 1 decided (result in `out`), 0 when the objects must decide, -1 error.
int simple_in_kernel(const Plain& s, bool& out) {
    if (s.pts.size() < 2) return 0;  // no edge, or one from a point to itself: the objects fail
    switch (earclip::is_simple(s.pts.data(), s.pts.size(), s.f.tol)) {
        case earclip::Verdict::Yes: out = true; return 1;
        case earclip::Verdict::No: out = false; return 1;
        case earclip::Verdict::Fallback: return 0;
    }
    return 0;
}

PyObject* is_simple(rt::Call& c) {
    auto [points] = c.params<1>();
    Plain s;
    int rc = own_globals(c.globals) ? read_plain(c, points, s) : 0;
    if (rc < 0) return nullptr;
    bool simple;
    if (rc == 1 && simple_in_kernel(s, simple) == 1) return PyBool_FromLong(simple);
    return is_simple_objects(c, points).release().ptr();
}

// Every point from the third on collinear with the line through the first two.
PyObject* check_collinear(rt::Call& c, py::handle self) {
    py::object points = attr(self, N("points"));
    py::object line = call(c.global(N("Line")), {at(points, 0), at(points, 1)});
    py::object rest = steal(PySequence_GetSlice(points.ptr(), 2, PY_SSIZE_T_MAX));
    for (py::handle p : rest)
        if (!truth(method1(line, N("collinear"), p))) Py_RETURN_NONE;
    return value_error(kCollinear);
}

// 1 when every point from the third on is collinear, 0 when one is not, -1 when the objects
// must decide.
int collinear_in_kernel(const Plain& s) {
    if (s.pts.size() < 2) return -1;
    for (std::size_t k = 2; k < s.pts.size(); ++k) {
        switch (earclip::collinear(s.pts[0], s.pts[1], s.pts[k], s.f.tol)) {
            case earclip::Verdict::Yes: break;
            case earclip::Verdict::No: return 0;
            case earclip::Verdict::Fallback: return -1;
        }
    }
    return 1;
}

PyObject* verify(rt::Call& c) {
    auto [self] = c.params<1>();
    Plain s;
    int rc = plain_polygon(c, self, s);
    if (rc < 0) return nullptr;
    bool simple;
    if (rc == 1) {
        if (!duplicates_in_kernel(s)) return nullptr;
        rc = simple_in_kernel(s, simple);
    } else {
        method0(self, N("_check_duplicate_points"));
    }
    if (rc != 1) simple = truth(method1(self, N("_is_simple"), attr(self, N("points"))));
    if (!simple) return value_error(kNotSimple);
    if (rc == 1) {
        int all = collinear_in_kernel(s);
        if (all == 0) Py_RETURN_NONE;
        if (all == 1) return value_error(kCollinear);
    }
    return check_collinear(c, self);
}

// ---------------------------------------------------------------------------------------
// Orientation

PyObject* has_clockwise_circumference(rt::Call& c) {
    auto [self] = c.params<1>();
    Plain s;
    int rc = plain_polygon(c, self, s);
    if (rc < 0) return nullptr;
    if (rc == 1 && !s.pts.empty()) {
        if (!earclip::flat(s.pts.data(), s.pts.size())) return value_error(kNotFlat);
        std::vector<std::uint32_t> order(s.pts.size());
        for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        return PyBool_FromLong(earclip::clockwise(s.pts.data(), order.data(), order.size()));
    }
    py::object ring = closed(attr(self, N("points")));
    return call(c.global(N("circumference_is_clockwise")), {ring}).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Ear clipping

PyObject* convex_angle_when_ccw(rt::Call& c) {
    auto [p1, p2, p3] = c.params<3>();
    auto d = [](py::handle a, PyObject* an, py::handle b, PyObject* bn) {
        py::object u = attr(a, an);
        py::object v = attr(b, bn);
        return sub(u, v);
    };
    py::object left = d(p2, N("x"), p1, N("x"));
    left = mul(left, d(p3, N("y"), p1, N("y")));
    py::object right = d(p2, N("y"), p1, N("y"));
    right = mul(right, d(p3, N("x"), p1, N("x")));
    py::object crossp = sub(left, right);
    py::object zero = py::int_(0);
    return PyObject_RichCompare(crossp.ptr(), zero.ptr(), Py_GE);
}

PyObject* in_triangle(rt::Call& c) {
    auto [p1, p2, p3, p] = c.params<4>();
    auto d = [](py::handle a, PyObject* an, py::handle b, PyObject* bn) {
        py::object u = attr(a, an);
        py::object v = attr(b, bn);
        return sub(u, v);
    };
    py::object eps = py::float_(1e-07);
    py::object denom = mul(d(p2, N("y"), p3, N("y")), d(p1, N("x"), p3, N("x")));
    denom = add(denom, mul(d(p3, N("x"), p2, N("x")), d(p1, N("y"), p3, N("y"))));
    py::object alpha = mul(d(p2, N("y"), p3, N("y")), d(p, N("x"), p3, N("x")));
    alpha = add(alpha, mul(d(p3, N("x"), p2, N("x")), d(p, N("y"), p3, N("y"))));
    alpha = div(alpha, add(denom, eps));
    py::object beta = mul(d(p3, N("y"), p1, N("y")), d(p, N("x"), p3, N("x")));
    beta = add(beta, mul(d(p1, N("x"), p3, N("x")), d(p, N("y"), p3, N("y"))));
    beta = div(beta, add(denom, eps));
    py::object one = py::int_(1), zero = py::int_(0);
    py::object gamma = sub(sub(one, alpha), beta);
    for (py::handle v : {alpha, beta, gamma})
        if (compare(v, one, Py_GE) || compare(v, zero, Py_LE)) Py_RETURN_FALSE;
    Py_RETURN_TRUE;
}

PyObject* on_triangle(rt::Call& c) {
    auto [p1, p2, p3, p] = c.params<4>();
    py::object on_line = c.global(N("point_is_on_bounded_line"));
    py::handle corners[4] = {p1, p2, p3, p1};
    for (int k = 0; k < 3; ++k) {
        py::object line = call(c.global(N("Line")), {corners[k], corners[k + 1]});
        if (truth(call(on_line, {p, line}))) Py_RETURN_TRUE;
    }
    Py_RETURN_FALSE;
}

py::object triangle(rt::Call& c, py::handle a, py::handle b, py::handle d) {
    return call(c.global(N("Triangle")), {a, b, d});
}

// self.name(*args) for up to four arguments.
py::object call_method(py::handle self, PyObject* name, std::initializer_list<py::handle> args) {
    PyObject* a[5] = {self.ptr()};
    size_t n = 1;
    for (py::handle h : args) a[n++] = h.ptr();
    return steal(PyObject_VectorcallMethod(name, a, n | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

PyObject* get_ear(rt::Call& c) {
    auto [self, outline] = c.params<2>();
    if (truth(call(c.global(N("circumference_is_clockwise")), {closed(outline)}))) return value_error(kNotCcw);
    Py_ssize_t size = PyObject_Length(outline.ptr());
    if (size < 0) return nullptr;
    if (size < 3) return value_error("Insufficient number of points on circumference, minimum of 3");
    if (size == 3) {
        py::object t = triangle(c, at(outline, 0), at(outline, 1), at(outline, 2));
        return py::make_tuple(t, py::list()).release().ptr();
    }
    py::object copy = steal(PySequence_List(outline.ptr()));
    for (Py_ssize_t i = 0; i < size; ++i) {
        py::object p1 = at(outline, (i + size - 1) % size);
        py::object p2 = at(outline, i);
        py::object p3 = at(outline, (i + 1) % size);
        if (!truth(call_method(self, N("_convex_angle_when_ccw"), {p1, p2, p3}))) continue;
        bool blocked = false;
        for (py::handle p : outline) {
            py::object keep = py::reinterpret_borrow<py::object>(p);
            if (compare(keep, p1, Py_EQ) || compare(keep, p2, Py_EQ) || compare(keep, p3, Py_EQ)) continue;
            if (truth(call_method(self, N("_in_triangle"), {p1, p2, p3, keep})) ||
                truth(call_method(self, N("_on_triangle"), {p1, p2, p3, keep}))) {
                blocked = true;
                break;
            }
        }
        if (blocked) continue;
        py::object index = py::int_(i);
        if (PyObject_DelItem(copy.ptr(), index.ptr()) < 0) return nullptr;
        return py::make_tuple(triangle(c, p1, p2, p3), copy).release().ptr();
    }
    return value_error(kNoEar);
}

py::object triangulate_objects(rt::Call& c, py::handle self) {
    py::list triangles;
    py::object outline;
    if (truth(method0(self, N("has_clockwise_circumference")))) {
        outline = steal(PySequence_List(attr(self, N("points")).ptr()));
        if (PyList_Reverse(outline.ptr()) < 0) throw rt::Raised{};
    } else {
        outline = steal(PySequence_List(attr(self, N("points")).ptr()));
    }
    py::object clockwise = c.global(N("circumference_is_clockwise"));
    while (true) {
        Py_ssize_t size = PyObject_Length(outline.ptr());
        if (size < 0) throw rt::Raised{};
        if (size < 3) break;
        if (truth(call(clockwise, {closed(outline)}))) {
            value_error(kNotCcw);
            throw rt::Raised{};
        }
        py::object parts[2];
        geo::unpack(method1(self, N("_get_ear"), outline), parts, 2);
        triangles.append(parts[0]);
        outline = parts[1];
    }
    return std::move(triangles);
}

// The module's own Triangle, whose constructor only stores what it reads from plain points.
bool own_triangle(PyObject* globals, PyObject* cls) {
    if (!fast::is_library_class(globals, cls)) return false;
    PyTypeObject* type = (PyTypeObject*)cls;
    return rt::own_special(cls, N("__init__"), globals, "Triangle.__init__") &&
           type->tp_new == PyBaseObject_Type.tp_new && type->tp_setattro == PyObject_GenericSetAttr &&
           rt::plain_attribute(cls, N("profile")) && rt::plain_attribute(cls, N("vertices"));
}

// A Triangle of three plain points with the state its constructor gives it: `profile` the very
// points, `vertices` their stored x, y and z.
py::object plain_triangle(py::handle cls, const Plain& s, const std::uint32_t* e) {
    py::object no_args = steal(PyTuple_New(0));
    PyTypeObject* type = (PyTypeObject*)cls.ptr();
    py::object t = steal(type->tp_new(type, no_args.ptr(), nullptr));
    py::object profile = steal(PyList_New(3));
    py::object vertices = steal(PyList_New(3));
    for (int k = 0; k < 3; ++k) {
        PyList_SET_ITEM(profile.ptr(), k, py::object(s.objs[e[k]]).release().ptr());
        py::object xyz = steal(PyList_New(3));
        for (int i = 0; i < 3; ++i) PyList_SET_ITEM(xyz.ptr(), i, py::object(s.values[e[k]][i]).release().ptr());
        PyList_SET_ITEM(vertices.ptr(), k, xyz.release().ptr());
    }
    geo::set_attr(t, N("profile"), profile);
    geo::set_attr(t, N("vertices"), vertices);
    return t;
}

// The ears of the kernel as Triangles of the very point objects, or null (no error set) when
// the objects must clip.
py::object triangulate_in_kernel(rt::Call& c, const Plain& s) {
    earclip::Clip clip = earclip::triangulate(s.pts.data(), s.pts.size(), s.f.tol);
    using Status = earclip::Clip::Status;
    switch (clip.status) {
        case Status::Done: break;
        case Status::NotFlat: value_error(kNotFlat); throw rt::Raised{};
        case Status::NotCounterClockwise: value_error(kNotCcw); throw rt::Raised{};
        case Status::NoEar: value_error(kNoEar); throw rt::Raised{};
        case Status::Fallback: return {};
    }
    py::object cls = c.global(N("Triangle"));
    const bool direct = own_triangle(c.globals, cls.ptr());
    const std::size_t n = clip.ears.size() / 3;
    py::object triangles = steal(PyList_New((Py_ssize_t)n));
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint32_t* e = &clip.ears[3 * k];
        py::object t = direct ? plain_triangle(cls, s, e) : call(cls, {s.objs[e[0]], s.objs[e[1]], s.objs[e[2]]});
        PyList_SET_ITEM(triangles.ptr(), (Py_ssize_t)k, t.release().ptr());
    }
    return triangles;
}

PyObject* triangulate_by_earclipping(rt::Call& c) {
    auto [self] = c.params<1>();
    Plain s;
    int rc = plain_polygon(c, self, s);
    if (rc < 0) return nullptr;
    if (rc == 1) {
        py::object fast = triangulate_in_kernel(c, s);
        if (fast) return fast.release().ptr();
    }
    return triangulate_objects(c, self).release().ptr();
}

PyObject* triangles(rt::Call& c) {
    auto [self] = c.params<1>();
    return method0(self, N("_triangulate_by_earclipping")).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Mesh

// The assembly's merged lists straight from the kernel's ears, when the module's Triangle and
// TriangleAssembly are its own and the flags are plain values; null (no error set) otherwise.
py::object mesh_in_kernel(rt::Call& c, py::handle self, const Plain& s) {
    // Held: reading the flags below may run app code (a str-subclass key) that rebinds them.
    py::object assembly_ref = py::reinterpret_borrow<py::object>(PyDict_GetItemWithError(c.globals, N("TriangleAssembly")));
    py::object tri_ref = assembly_ref ? py::reinterpret_borrow<py::object>(PyDict_GetItemWithError(c.globals, N("Triangle")))
                                      : py::object();
    PyObject* assembly = assembly_ref.ptr();
    PyObject* tri = tri_ref.ptr();
    if (!tri) {
        if (PyErr_Occurred()) throw rt::Raised{};
        return {};
    }
    if (!fast::is_library_class(c.globals, assembly) || !fast::is_library_class(c.globals, tri)) return {};
    if (!rt::own_special(assembly, N("__init__"), c.globals, "TriangleAssembly.__init__") ||
        !rt::own_member(assembly, N("_get_vertices_and_faces"), c.globals, "TriangleAssembly._get_vertices_and_faces") ||
        !rt::own_special(tri, N("__init__"), c.globals, "Triangle.__init__"))
        return {};
    py::object skip_flag = steal(PyObject_GenericGetAttr(self.ptr(), N("_skip_duplicate_vertices_check")));
    py::object surface_flag = steal(PyObject_GenericGetAttr(self.ptr(), N("_surface_orientation")));
    bool skip, surface;
    if (!fast::plain_truth(skip_flag.ptr(), skip) || !fast::plain_truth(surface_flag.ptr(), surface)) return {};

    earclip::Clip clip = earclip::triangulate(s.pts.data(), s.pts.size(), s.f.tol);
    if (clip.status != earclip::Clip::Status::Done) return {};  // the objects raise it, or decide
    const std::size_t n = clip.ears.size() / 3;
    std::vector<double> corners;
    corners.reserve(9 * n);
    for (std::uint32_t i : clip.ears) {
        const earclip::Pt& q = s.pts[i];
        corners.insert(corners.end(), {q.x, q.y, q.z});
    }
    geo::kernel::MergedVertices merged = geo::kernel::merge_vertices(corners.data(), n, skip, s.f.tol.rtol, s.f.tol.atol);
    py::list vertices;
    for (std::size_t corner : merged.stored) {
        const earclip::Pt& q = s.pts[clip.ears[corner]];
        py::list v;
        for (double x : {q.x, q.y, q.z}) v.append(steal(PyFloat_FromDouble(x)));
        vertices.append(v);
    }
    // Faces face -z when the option is set and the outline runs counter-clockwise.
    bool flip = surface;
    if (flip) {
        std::vector<std::uint32_t> order(s.pts.size());
        for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        flip = !earclip::clockwise(s.pts.data(), order.data(), order.size());
    }
    py::list faces;
    for (std::size_t t = 0; t < n; ++t) {
        const std::size_t* f = &merged.faces[3 * t];
        faces.append(flip ? geo::index_triple(f[2], f[1], f[0]) : geo::index_triple(f[0], f[1], f[2]));
    }
    return py::make_tuple(vertices, faces);
}

PyObject* triangle_vertices_and_faces(rt::Call& c) {
    auto [self] = c.params<1>();
    Plain s;
    int rc = plain_polygon(c, self, s);
    if (rc < 0) return nullptr;
    if (rc == 1) {
        py::object fast = mesh_in_kernel(c, self, s);
        if (fast) return fast.release().ptr();
    }
    py::object tris = method0(self, N("_triangulate_by_earclipping"));
    py::dict kwargs;
    kwargs["skip_duplicate_vertices_check"] = attr(self, N("_skip_duplicate_vertices_check"));
    py::object assembly = c.global(N("TriangleAssembly"))(tris, **kwargs);
    py::object parts[2];
    geo::unpack(method0(assembly, N("_get_vertices_and_faces")), parts, 2);
    py::object faces = parts[1];
    if (truth(attr(self, N("_surface_orientation"))) && !truth(method0(self, N("has_clockwise_circumference")))) {
        py::list reversed;
        for (py::handle face : faces) {
            py::object flipped = steal(PySequence_List(face.ptr()));
            if (PyList_Reverse(flipped.ptr()) < 0) return nullptr;
            reversed.append(flipped);
        }
        faces = std::move(reversed);
    }
    return py::make_tuple(parts[0], faces).release().ptr();
}

PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::surface_mesh(c, self, method0(self, N("_triangle_vertices_and_faces"))).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Section properties

// The triangulation and the stored numbers of a plain polygon whose measures the section kernel
// may compute: the triangle's, vector's and point's members they go through are the module's own.
struct Section {
    Plain s;
    earclip::Clip clip;
    std::vector<section::Corner> corners;
    py::object float64;
};

// 1 ready, 0 when the objects must compute (they raise what the triangulation raises), -1 error.
int plain_section(rt::Call& c, py::handle self, Section& out) {
    int rc = plain_polygon(c, self, out.s);
    if (rc != 1) return rc;
    // Held while used: a later lookup may run app code that rebinds them.
    py::object tri = py::reinterpret_borrow<py::object>(PyDict_GetItemWithError(c.globals, N("Triangle")));
    py::object vector = tri ? py::reinterpret_borrow<py::object>(PyDict_GetItemWithError(c.globals, N("Vector")))
                            : py::object();
    if (!vector) return PyErr_Occurred() ? -1 : 0;
    if (!own_triangle(c.globals, tri.ptr()) || !fast::is_library_class(c.globals, vector.ptr())) return 0;
    if (!rt::own_members(tri.ptr(), c.globals, "Triangle", {N("area"), N("centroid"), N("moment_of_inertia")}) ||
        !rt::own_members(vector.ptr(), c.globals, "Vector",
                         {N("__init__"), N("cross"), N("squared_magnitude"), N("magnitude")}) ||
        !rt::own_members(out.s.f.point_cls.ptr(), c.globals, "Point",
                         {N("vector_to"), N("__getitem__"), N("x"), N("y"), N("z")}))
        return 0;
    out.clip = earclip::triangulate(out.s.pts.data(), out.s.pts.size(), out.s.f.tol);
    if (out.clip.status != earclip::Clip::Status::Done) return 0;
    py::object np = py::reinterpret_borrow<py::object>(PyDict_GetItemWithError(c.globals, N("np")));
    if (!np) return PyErr_Occurred() ? -1 : 0;
    out.float64 = steal(PyObject_GetAttr(np.ptr(), N("float64")));
    using Kind = section::Num::Kind;
    out.corners.reserve(out.s.pts.size());
    for (std::size_t i = 0; i < out.s.pts.size(); ++i) {
        section::Corner& k = out.corners.emplace_back();
        section::Num* dst[3] = {&k.x, &k.y, &k.z};
        const double xyz[3] = {out.s.pts[i].x, out.s.pts[i].y, out.s.pts[i].z};
        for (int a = 0; a < 3; ++a) {
            PyObject* v = out.s.values[i][a].ptr();
            if (PyLong_CheckExact(v))
                *dst[a] = section::Num::integer((long long)xyz[a]);
            else
                *dst[a] = section::Num::real(xyz[a], PyFloat_CheckExact(v) ? Kind::Float : Kind::Float64);
        }
    }
    return 1;
}

py::object number(const Section& s, const section::Num& v) {
    using Kind = section::Num::Kind;
    if (v.kind == Kind::Int) return steal(PyLong_FromLongLong((long long)v.i));
    py::object f = steal(PyFloat_FromDouble(v.f));
    if (v.kind == Kind::Float) return f;
    return steal(PyObject_CallOneArg(s.float64.ptr(), f.ptr()));
}

PyObject* cross_sectional_area(rt::Call& c) {
    auto [self] = c.params<1>();
    Section sec;
    int rc = plain_section(c, self, sec);
    if (rc < 0) return nullptr;
    double area;
    if (rc == 1 && section::area(sec.corners.data(), sec.clip.ears.data(), sec.clip.ears.size() / 3, area))
        return PyFloat_FromDouble(area);
    py::object total = py::int_(0);
    for (py::handle t : method0(self, N("_triangles"))) total = add(total, method0(t, N("area")));
    return total.release().ptr();
}

PyObject* centroid(rt::Call& c) {
    auto [self] = c.params<1>();
    Section sec;
    int rc = plain_section(c, self, sec);
    if (rc < 0) return nullptr;
    section::Num centre[2];
    if (rc == 1 && section::centroid(sec.corners.data(), sec.clip.ears.data(), sec.clip.ears.size() / 3, centre))
        return py::make_tuple(number(sec, centre[0]), number(sec, centre[1])).release().ptr();
    py::object area = py::float_(0.0), cx = py::float_(0.0), cy = py::float_(0.0);
    for (py::handle t : method0(self, N("_triangles"))) {
        py::object a = method0(t, N("area"));
        py::object centre = attr(t, N("centroid"));
        cx = steal(PyNumber_InPlaceAdd(cx.ptr(), mul(at(centre, 0), a).ptr()));
        cy = steal(PyNumber_InPlaceAdd(cy.ptr(), mul(at(centre, 1), a).ptr()));
        area = steal(PyNumber_InPlaceAdd(area.ptr(), a.ptr()));
    }
    cx = steal(PyNumber_InPlaceTrueDivide(cx.ptr(), area.ptr()));
    cy = steal(PyNumber_InPlaceTrueDivide(cy.ptr(), area.ptr()));
    return py::make_tuple(cx, cy).release().ptr();
}

PyObject* moment_of_inertia(rt::Call& c) {
    auto [self] = c.params<1>();
    Section sec;
    int rc = plain_section(c, self, sec);
    if (rc < 0) return nullptr;
    if (rc == 1) {
        const std::size_t n = sec.clip.ears.size() / 3;
        section::Num centre[2], out[2];
        if (section::centroid(sec.corners.data(), sec.clip.ears.data(), n, centre) &&
            section::moments(sec.corners.data(), sec.clip.ears.data(), n, centre, out))
            return py::make_tuple(number(sec, out[0]), number(sec, out[1])).release().ptr();
    }
    py::object ix = py::float_(0.0), iy = py::float_(0.0);
    py::object centre[2];
    geo::unpack(attr(self, N("centroid")), centre, 2);
    py::object two = py::int_(2);
    auto square = [&](py::handle v) { return steal(PyNumber_Power(v.ptr(), two.ptr(), Py_None)); };
    for (py::handle t : method0(self, N("_triangles"))) {
        py::object a = method0(t, N("area"));
        py::object tc = attr(t, N("centroid"));
        py::object tx = at(tc, 0), ty = at(tc, 1);
        py::object own = attr(t, N("moment_of_inertia"));
        ix = steal(PyNumber_InPlaceAdd(ix.ptr(), add(mul(square(sub(ty, centre[1])), a), at(own, 0)).ptr()));
        iy = steal(PyNumber_InPlaceAdd(iy.ptr(), add(mul(square(sub(tx, centre[0])), a), at(own, 1)).ptr()));
    }
    return py::make_tuple(ix, iy).release().ptr();
}

// ---------------------------------------------------------------------------------------
// The class

int define(PyObject* g) {
    using namespace rt;
    static const char* kPoint = "Point";
    static const ClassSpec spec{
        "Polygon",
        {"TransformableObject"},
        {
            method({"__init__",
                    {arg("points", "list[Point]"), kwonly("surface_orientation", "bool", boolean(false)),
                     kwonly("material", "Material", none()),
                     kwonly("skip_duplicate_vertices_check", "bool", boolean(false)),
                     kwonly("identifier", "str", none())},
                    "None", init}),
            method({"_verify", {}, "None", verify}),
            static_method({"_is_simple", {arg("points", "list[Point]")}, "bool", is_simple}),
            method({"has_clockwise_circumference", {}, "bool", has_clockwise_circumference}),
            property({"cross_sectional_area", {}, "float", cross_sectional_area}),
            property({"centroid", {}, "Tuple[float, float]", centroid}),
            property({"moment_of_inertia", {}, "Tuple[float, float]", moment_of_inertia}),
            method({"extrude",
                    {arg("line", "Line"), kwonly("profile_rotation", "float", integer(0)),
                     kwonly("material", "Material", none()), kwonly("identifier", "str", none())},
                    "Extrusion", extrusions::polygon_extrude, nullptr,
                    "The polygon swept along `line`, its outline turned `profile_rotation` degrees about its own "
                    "z-axis."}),
            static_method({"_convex_angle_when_ccw", {arg("p1", kPoint), arg("p2", kPoint), arg("p3", kPoint)}, "bool",
                           convex_angle_when_ccw}),
            static_method({"_on_triangle",
                           {arg("p1", kPoint), arg("p2", kPoint), arg("p3", kPoint), arg("p", kPoint)},
                           "bool", on_triangle}),
            static_method({"_in_triangle",
                           {arg("p1", kPoint), arg("p2", kPoint), arg("p3", kPoint), arg("p", kPoint)},
                           "bool", in_triangle}),
            method({"_get_ear", {arg("circumference", "list[Point]")}, "Tuple[Triangle, list[Point]]", get_ear}),
            method({"_triangulate_by_earclipping", {}, "list[Triangle]", triangulate_by_earclipping}),
            method({"_triangle_vertices_and_faces", {}, "Tuple[list, list]", triangle_vertices_and_faces}),
            method({"_triangles", {}, "list[Triangle]", triangles}),
            method({"_check_duplicate_points", {}, "None", check_duplicate_points}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh}),
        },
        "A closed polygon without holes in the x-y plane; the last point connects back to the first.",
    };
    return define_class(spec, g);
}

rt::Registrar reg("Polygon", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
