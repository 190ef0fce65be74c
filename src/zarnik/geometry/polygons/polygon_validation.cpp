// Polygon: validation at construction. The outline must have no duplicate points, no crossing
// edges, and not all its points on one line; the kernel decides what it can vouch for.
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/polygons/polygon.hpp"

namespace polygon {

namespace {
namespace ZARNIK_UNIT {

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

// a.end_point == b.start_point
bool meet(py::handle a, py::handle b) {
    py::object end = attr(a, N("end_point"));
    py::object start = attr(b, N("start_point"));
    return ops::truth(ops::compare(end, start, Py_EQ));
}

py::object is_simple_objects(rt::Call& c, py::handle points) {
    py::object ring = closed(points);
    // Held in C++, not in a list: the comparisons below run app code, which could empty a list of
    // ours it finds through the collector.
    std::vector<py::object> edges;
    py::object line = c.global(N("Line"));
    for (py::handle pair : ops::call(c.global(N("_current_next")), {ring})) {
        py::object ends[2];
        geo::unpack(pair, ends, 2);
        edges.push_back(call(line, {ends[0], ends[1]}));
    }
    py::object intersection = c.global(N("calculate_intersection_bounded_lines"));
    const std::size_t n = edges.size();
    for (std::size_t i = 0; i < n; ++i) {
        const py::object& l1 = edges[i];
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const py::object& l2 = edges[j];
            if (call(intersection, {l1, l2}).is_none()) continue;
            if (meet(l1, l2) || meet(l2, l1)) continue;
            return py::bool_(false);
        }
    }
    return py::bool_(true);
}

// 1 decided (result in `out`), 0 when the objects must decide.
int simple_in_kernel(const Plain& s, bool& out) {
    if (s.pts.size() < 2) return 0;  // no edge, or one from a point to itself: the objects fail
    switch (earclip::is_simple(s.pts.data(), s.pts.size(), s.f.tol)) {
        case earclip::Verdict::Yes: out = true; return 1;
        case earclip::Verdict::No: out = false; return 1;
        case earclip::Verdict::Fallback: return 0;
    }
    return 0;
}

// Every point from the third on collinear with the line through the first two.
PyObject* check_collinear(rt::Call& c, py::handle self) {
    py::object points = attr(self, N("points"));
    py::object line_cls = c.global(N("Line"));
    py::object line = call(line_cls, {ops::item(points, 0), ops::item(points, 1)});
    py::object rest = steal(PySequence_GetSlice(points.ptr(), 2, PY_SSIZE_T_MAX));
    for (py::handle p : rest)
        if (!truth(ops::call_method(line, N("collinear"), {p}))) Py_RETURN_NONE;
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

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

PyObject* is_simple(rt::Call& c) {
    auto [points] = c.params<1>();
    Plain s;
    int rc = read_plain(c, points, s);
    if (rc < 0) return nullptr;
    bool simple;
    if (rc == 1 && simple_in_kernel(s, simple) == 1) return PyBool_FromLong(simple);
    return is_simple_objects(c, points).release().ptr();
}

PyObject* verify(rt::Call& c) {
    auto [self] = c.params<1>();
    Plain s;
    bool decided = false;  // by the kernel: simplicity, then collinearity
    bool simple = false;
    if (plain_outline(c, self, s)) {
        if (!duplicates_in_kernel(s)) return nullptr;
        decided = simple_in_kernel(s, simple) == 1;
    } else {
        ops::call_method(self, N("_check_duplicate_points"));
    }
    if (!decided) simple = truth(ops::call_method(self, N("_is_simple"), {attr(self, N("points"))}));
    if (!simple) return value_error(kNotSimple);
    if (decided) {
        int all = collinear_in_kernel(s);
        if (all == 0) Py_RETURN_NONE;
        if (all == 1) return value_error(kCollinear);
    }
    return check_collinear(c, self);
}

PyObject* check_duplicate_points(rt::Call& c) {
    auto [self] = c.params<1>();
    Plain s;
    if (plain_outline(c, self, s)) return duplicates_in_kernel(s);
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

}  // namespace polygon
