// Polygon: orientation and ear clipping. The object level clips as the class always has; a plain
// outline is clipped in the kernel, and its ears become Triangles of the very point objects.
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/polygons/polygon.hpp"

namespace polygon {

namespace {
namespace ZARNIK_UNIT {

// Looks up Triangle in the module by name on each call, so get_ear builds whatever class that name
// is bound to at that moment.
py::object triangle(rt::Call& c, py::handle a, py::handle b, py::handle d) {
    return call(c.global(N("Triangle")), {a, b, d});
}

// Orients the outline counter-clockwise, then calls _get_ear repeatedly, each time replacing the
// outline with the remainder it returns. With get_ear below, five points go through outlines of 5,
// 4 and 3 points and give three triangles.
py::object triangulate_objects(rt::Call& c, py::handle self) {
    py::list triangles;
    py::object outline;
    if (truth(ops::call_method(self, N("has_clockwise_circumference")))) {
        outline = steal(PySequence_List(attr(self, N("points")).ptr()));
        // PySequence_List made a new list, so reversing it leaves the polygon's stored points in
        // their own order.
        if (PyList_Reverse(outline.ptr()) < 0) throw rt::Raised{};
    } else {
        outline = steal(PySequence_List(attr(self, N("points")).ptr()));
    }
    py::object clockwise = c.global(N("circumference_is_clockwise"));
    while (true) {
        Py_ssize_t size = PyObject_Length(outline.ptr());
        if (size < 0) throw rt::Raised{};
        // The last ear comes back with an empty list, so a size of 0 ends the loop normally.
        if (size < 3) break;
        // The test counts a zero orientation sum as clockwise. Reversing such an outline leaves
        // the sum at zero, so an outline without signed area ends here with the error.
        if (truth(call(clockwise, {closed(outline)}))) {
            value_error(kNotCcw);
            throw rt::Raised{};
        }
        py::object parts[2];
        geo::unpack(ops::call_method(self, N("_get_ear"), {outline}), parts, 2);
        triangles.append(parts[0]);
        outline = parts[1];
    }
    return std::move(triangles);
}

// A Triangle of three plain points with the state its constructor gives it: `profile` the very
// points, `vertices` their stored x, y and z.
py::object plain_triangle(py::handle cls, const Plain& s, const std::uint32_t* e) {
    // The instance comes from tp_new without running __init__, so both attributes the constructor
    // would store must be set here before the triangle is handed out.
    py::object no_args = steal(PyTuple_New(0));
    PyTypeObject* type = (PyTypeObject*)cls.ptr();
    py::object t = steal(type->tp_new(type, no_args.ptr(), nullptr));
    std::vector<py::object> points, xyz;
    for (int k = 0; k < 3; ++k) {
        // The entries of e index s.values and s.objs alike, because both were filled in the same
        // point order.
        const auto& v = s.values[e[k]];
        points.push_back(s.objs[e[k]]);
        // Uses the stored coordinate objects and not the doubles in s.pts, so an int coordinate
        // stays an int in vertices.
        xyz.push_back(rt::ops::list_of({v[0], v[1], v[2]}));
    }
    py::object profile = rt::ops::list_of(std::move(points));
    py::object vertices = rt::ops::list_of(std::move(xyz));
    geo::set_attr(t, N("profile"), profile);
    geo::set_attr(t, N("vertices"), vertices);
    return t;
}

// The ears of the kernel as Triangles of the very point objects, or null (no error set) when
// the objects must clip.
py::object triangulate_in_kernel(rt::Call& c, const Plain& s) {
    // The error statuses become the same ValueError messages the object path uses. Only Fallback
    // returns an empty object, which sends triangulate_by_earclipping on to triangulate_objects.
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
    // The module's own Triangle, whose constructor only stores what it reads from plain points.
    const bool direct = rt::own_class(cls.ptr(), c.globals);
    const std::size_t n = clip.ears.size() / 3;
    std::vector<py::object> triangles;
    triangles.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Each ear takes three consecutive entries: with k = 1, e points at ears[3], ears[4] and
        // ears[5]. A Triangle that is not the module's own is called normally, so its constructor
        // runs.
        const std::uint32_t* e = &clip.ears[3 * k];
        triangles.push_back(direct ? plain_triangle(cls, s, e) : call(cls, {s.objs[e[0]], s.objs[e[1]], s.objs[e[2]]}));
    }
    return rt::ops::list_of(std::move(triangles));
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

// Takes the sign of the cross product (p2 - p1) x (p3 - p1). For (0,0), (1,0), (1,1) it is 1*1 -
// 0*1 = 1, a convex corner; swapping the last two points gives -1. Zero passes too, so a straight
// corner counts as convex.
PyObject* convex_angle_when_ccw(rt::Call& c) {
    auto [p1, p2, p3] = c.params<3>();
    auto d = [](py::handle a, PyObject* an, py::handle b, PyObject* bn) {
        // Named locals fix the order of the two attribute reads, since C++ leaves the evaluation
        // order of function arguments open.
        py::object u = attr(a, an);
        py::object v = attr(b, bn);
        return ops::sub(u, v);
    };
    py::object left = d(p2, N("x"), p1, N("x"));
    left = ops::mul(left, d(p3, N("y"), p1, N("y")));
    py::object right = d(p2, N("y"), p1, N("y"));
    right = ops::mul(right, d(p3, N("x"), p1, N("x")));
    py::object crossp = ops::sub(left, right);
    py::object zero = py::int_(0);
    // Hands back the comparison's own result, which need not be a Python bool when the coordinates
    // are numpy scalars.
    return PyObject_RichCompare(crossp.ptr(), zero.ptr(), Py_GE);
}

// Computes the barycentric weights of p: alpha for p1, beta for p2, gamma for p3. For (0,0),
// (4,0), (0,4) and p = (1,1), denom is 16 and the weights are about 0.5, 0.25 and 0.25, so p is
// inside.
PyObject* in_triangle(rt::Call& c) {
    auto [p1, p2, p3, p] = c.params<4>();
    auto d = [](py::handle a, PyObject* an, py::handle b, PyObject* bn) {
        py::object u = attr(a, an);
        py::object v = attr(b, bn);
        return ops::sub(u, v);
    };
    // (a.an - b.bn) * (e.en - f.fn), its reads left to right.
    auto dd = [&](py::handle a, PyObject* an, py::handle b, PyObject* bn, py::handle e, PyObject* en, py::handle f,
                  PyObject* fn) {
        py::object u = d(a, an, b, bn);
        py::object v = d(e, en, f, fn);
        return ops::mul(u, v);
    };
    // Added to denom in both divisions, so that collinear corners, whose denom is 0, divide by
    // 1e-07 and not by zero.
    py::object eps = py::float_(1e-07);
    py::object denom = dd(p2, N("y"), p3, N("y"), p1, N("x"), p3, N("x"));
    denom = ops::add(denom, dd(p3, N("x"), p2, N("x"), p1, N("y"), p3, N("y")));
    py::object alpha = dd(p2, N("y"), p3, N("y"), p, N("x"), p3, N("x"));
    alpha = ops::add(alpha, dd(p3, N("x"), p2, N("x"), p, N("y"), p3, N("y")));
    alpha = ops::div(alpha, ops::add(denom, eps));
    py::object beta = dd(p3, N("y"), p1, N("y"), p, N("x"), p3, N("x"));
    beta = ops::add(beta, dd(p1, N("x"), p3, N("x"), p, N("y"), p3, N("y")));
    beta = ops::div(beta, ops::add(denom, eps));
    py::object one = py::int_(1), zero = py::int_(0);
    py::object gamma = ops::sub(ops::sub(one, alpha), beta);
    // Every weight must lie strictly between 0 and 1. A point on an edge can therefore be reported
    // as not inside, which is why get_ear also asks _on_triangle.
    for (py::handle v : {alpha, beta, gamma})
        if (ops::truth(ops::compare(v, one, Py_GE)) || ops::truth(ops::compare(v, zero, Py_LE))) Py_RETURN_FALSE;
    Py_RETURN_TRUE;
}

// Tests p against the edges p1-p2, p2-p3 and p3-p1 in turn and stops at the first hit. The first
// corner is repeated in the array so that the third edge closes the triangle.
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

// Returns the first ear in outline order together with the outline that remains. An ear is a
// convex corner whose triangle has no other outline point inside it or on its edges.
PyObject* get_ear(rt::Call& c) {
    auto [self, outline] = c.params<2>();
    py::object clockwise = c.global(N("circumference_is_clockwise"));
    if (truth(call(clockwise, {closed(outline)}))) return value_error(kNotCcw);
    Py_ssize_t size = PyObject_Length(outline.ptr());
    if (size < 0) return nullptr;
    if (size < 3) return value_error("Insufficient number of points on circumference, minimum of 3");
    // Three points are the final triangle and need no ear search. The empty list beside it tells
    // the clipping loop to stop.
    if (size == 3) {
        py::object a = ops::item(outline, 0);
        py::object b = ops::item(outline, 1);
        py::object d = ops::item(outline, 2);
        py::object t = triangle(c, a, b, d);
        return py::make_tuple(t, py::list()).release().ptr();
    }
    // The corner is removed from this copy, so the caller's list is not changed.
    py::object copy = steal(PySequence_List(outline.ptr()));
    for (Py_ssize_t i = 0; i < size; ++i) {
        // Adding size before the remainder keeps the index non-negative: with five points, i = 0
        // gives predecessor 4, and i = 4 gives successor 0.
        py::object p1 = ops::item(outline, (i + size - 1) % size);
        py::object p2 = ops::item(outline, i);
        py::object p3 = ops::item(outline, (i + 1) % size);
        if (!truth(ops::call_method(self, N("_convex_angle_when_ccw"), {p1, p2, p3}))) continue;
        bool blocked = false;
        for (py::handle p : outline) {
            // Holds the point during the calls below, which may run Python code that changes the
            // outline.
            py::object keep = py::reinterpret_borrow<py::object>(p);
            // The triangle's own corners lie on its edges and would block every ear. The
            // comparison is by equality, so a different object equal to a corner is skipped as
            // well.
            if (ops::truth(ops::compare(keep, p1, Py_EQ)) || ops::truth(ops::compare(keep, p2, Py_EQ)) || ops::truth(ops::compare(keep, p3, Py_EQ))) continue;
            if (truth(ops::call_method(self, N("_in_triangle"), {p1, p2, p3, keep})) ||
                truth(ops::call_method(self, N("_on_triangle"), {p1, p2, p3, keep}))) {
                blocked = true;
                break;
            }
        }
        if (blocked) continue;
        py::object index = py::int_(i);
        // Drops only the ear's tip; its neighbours stay. For a square clipped at i = 0, the
        // triangle is points 3, 0, 1 and the remainder is 1, 2, 3.
        if (PyObject_DelItem(copy.ptr(), index.ptr()) < 0) return nullptr;
        return py::make_tuple(triangle(c, p1, p2, p3), copy).release().ptr();
    }
    return value_error(kNoEar);
}

// An empty result from the kernel means that nothing was decided, so the object path starts again
// from the stored points. Errors the kernel reports are raised directly and do not reach that
// path.
PyObject* triangulate_by_earclipping(rt::Call& c) {
    auto [self] = c.params<1>();
    Plain s;
    if (plain_outline(c, self, s)) {
        py::object fast = triangulate_in_kernel(c, s);
        if (fast) return fast.release().ptr();
    }
    return triangulate_objects(c, self).release().ptr();
}

// Goes through the method name, so a subclass that overrides the clipping also changes the
// triangles used by the section measures.
PyObject* triangles(rt::Call& c) {
    auto [self] = c.params<1>();
    return ops::call_method(self, N("_triangulate_by_earclipping")).release().ptr();
}

PyObject* has_clockwise_circumference(rt::Call& c) {
    auto [self] = c.params<1>();
    Plain s;
    // An empty outline has no first point to close with and is left to the object path.
    if (plain_outline(c, self, s) && !s.pts.empty()) {
        if (!earclip::flat(s.pts.data(), s.pts.size())) return value_error(kNotFlat);
        std::vector<std::uint32_t> order(s.pts.size());
        for (std::uint32_t k = 0; k < order.size(); ++k) order[k] = k;
        // The objects sum from 0.0: one float64 x or y makes the total a float64 scalar, and
        // `total >= 0` numpy's comparison, a numpy bool.
        PyObject* float64 = nullptr;  // the type of such a coordinate, which holds it
        // Only x and y are examined, because z does not enter the sum. The search stops at the
        // first coordinate that is neither an exact float nor an exact int.
        for (const auto& xyz : s.values)
            for (int k = 0; k < 2 && !float64; ++k)
                if (!PyFloat_CheckExact(xyz[k].ptr()) && !PyLong_CheckExact(xyz[k].ptr()))
                    float64 = (PyObject*)Py_TYPE(xyz[k].ptr());
        py::object total = steal(PyFloat_FromDouble(earclip::orientation_sum(s.pts.data(), order.data(), order.size())));
        if (float64) total = steal(PyObject_CallOneArg(float64, total.ptr()));
        py::object zero = py::int_(0);
        return PyObject_RichCompare(total.ptr(), zero.ptr(), Py_GE);
    }
    py::object ring = closed(attr(self, N("points")));
    return call(c.global(N("circumference_is_clockwise")), {ring}).release().ptr();
}

}  // namespace polygon
