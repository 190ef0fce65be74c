// Polyline: an open chain through the caller's own point sequence, read through the
// transformation on every access. Every operation returns new polylines.
//
// Each query first tries the fast path (polyline_fast.hpp: the library's own polylines of
// plain numbers, answered by the polyline kernel on doubles); when that declines, the body
// below runs the same algorithm on objects, so app subclasses and odd elements keep working.
#include <vector>

#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/polygons/polyline_fast.hpp"

using geo::attr;
using geo::steal;
using geo::call;
using geo::truth;

namespace {
namespace ZARNIK_UNIT {

// Hands back whatever object the comparison yields, which for an app's own type need not be a
// bool; equal below reduces it to a truth value.
py::object eq(py::handle a, py::handle b) { return geo::compare(a, b, Py_EQ); }
bool equal(py::handle a, py::handle b) { return truth(eq(a, b)); }
using geo::item;
// A negative size means Python has already set an error, so it is thrown on as rt::Raised and
// callers can use the result without a check of their own.
Py_ssize_t size(py::handle o) {
    Py_ssize_t n = PyObject_Size(o.ptr());
    if (n < 0) throw rt::Raised{};
    return n;
}
// A fresh list for each call matters because init stores the list it is given: two empty polylines
// must not end up sharing one.
py::list new_polyline_points() { return py::list(); }

// Polyline(points), through the module's global as every result is made.
py::object polyline_of(rt::Call& c, py::handle points) { return call(c.global(N("Polyline")), {points}); }
py::object empty_polyline(rt::Call& c) { return polyline_of(c, new_polyline_points()); }

// ---------------------------------------------------------------------------------------
// Construction and points

PyObject* init(rt::Call& c) {
    // The sequence is stored without being read or checked, so a bad element shows up at the first
    // access to the points, and a later change to the caller's sequence is seen by the next one.
    auto [self, points, color, identifier] = c.params<4>();
    geo::init_transformable(c, self, identifier);
    geo::set_attr(self, N("_orig_points"), points);
    geo::set_attr(self, N("color"), color);
    Py_RETURN_NONE;
}

// The stored element as the column (x, y, z, 1) through the transformation; the fourth
// component is dropped, not divided by.
py::list points_objects(rt::Call& c, py::handle self) {
    // For example, under a translation by (5, 0, 0) the element (1, 2, 3) becomes the column [1,
    // 2, 3, 1], dot gives (6, 2, 3, 1), and the result is Point(6, 2, 3).
    py::list out;
    py::object point = c.global(N("Point"));
    py::object stored = attr(self, N("_orig_points"));
    py::object it = steal(PyObject_GetIter(stored.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object element = steal(raw);
        // PySequence_List makes a new list, so appending the 1 below leaves the caller's stored
        // element as it was.
        py::object column = steal(PySequence_List(element.ptr()));
        py::object one = py::int_(1);
        if (PyList_Append(column.ptr(), one.ptr()) < 0) throw rt::Raised{};
        // Looked up again for each element, since iterating and building points can run app code
        // that changes the transformation in between.
        py::object m = attr(self, N("_transformation"));
        py::object r = geo::call_method(m, N("dot"), {column});
        py::object x = item(r, 0), y = item(r, 1), z = item(r, 2);
        out.append(call(point, {x, y, z}));
    }
    // PyIter_Next returns null both at the end and on failure, so the pending error is what tells
    // a finished loop from a broken one. The other hand-written iterator loops here end with the
    // same test.
    if (PyErr_Occurred()) throw rt::Raised{};
    return out;
}

PyObject* points(rt::Call& c) {
    auto [self] = c.params<1>();
    PyObject* fast = nullptr;
    // The result code used by most fast paths here: negative means a Python error is set, 1 means
    // `fast` holds the answer as a new reference to return, and anything else means the kernel
    // declined and the object code must run.
    int rc = polyline::fast_points(c, self, fast);
    if (rc < 0) return nullptr;
    if (rc == 1) return fast;
    return points_objects(c, self).release().ptr();
}

// The result is a new list that belongs to the caller, so it may be reversed or appended to in
// place. For reading alone, read_points_object below skips this copy.
py::list read_points(py::handle polyline) { return steal(PySequence_List(attr(polyline, N("points")).ptr())); }
// Each call evaluates the property again, which can rebuild all points, so hold the result when it
// is needed more than once.
py::object read_points_object(py::handle polyline) { return attr(polyline, N("points")); }

// Takes x and y from each record and makes the Point from those two alone, the same two keys that
// serialize writes. Building through cls lets a subclass get its own type back.
PyObject* deserialize(rt::Call& c) {
    auto [cls, records] = c.params<2>();
    py::list pts;
    py::object point = c.global(N("Point"));
    py::object it = steal(PyObject_GetIter(records.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object record = steal(raw);
        py::object x = steal(PyObject_GetItem(record.ptr(), py::str("x").ptr()));
        py::object y = steal(PyObject_GetItem(record.ptr(), py::str("y").ptr()));
        pts.append(call(point, {x, y}));
    }
    if (PyErr_Occurred()) throw rt::Raised{};
    return call(cls, {pts}).release().ptr();
}

// Takes the start of the first line and then the end of each line, so n lines give n + 1 points:
// (0,0)-(1,0) followed by (1,0)-(1,1) gives (0,0), (1,0), (1,1). No lines at all give a polyline
// without points.
PyObject* from_lines(rt::Call& c) {
    auto [cls, lines] = c.params<2>();
    py::list pts;
    py::object it = steal(PyObject_GetIter(lines.ptr()));
    Py_ssize_t i = 0;
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object line = steal(raw);
        if (i == 0) {
            pts.append(attr(line, N("start_point")));
        } else {
            // The last point collected is the end of the previous line, so no separate variable
            // has to carry it from one round to the next.
            py::object last = item(pts, PyList_GET_SIZE(pts.ptr()) - 1);
            py::object start = attr(line, N("start_point"));
            // Asks the points for != instead of negating ==, because app types can define the two
            // separately.
            if (truth(geo::compare(last, start, Py_NE))) {
                PyErr_Format(PyExc_ValueError, "Start point of line %zd does not coincide with end point of previous line.",
                             i);
                return nullptr;
            }
        }
        pts.append(attr(line, N("end_point")));
        ++i;
    }
    if (PyErr_Occurred()) throw rt::Raised{};
    return call(cls, {pts}).release().ptr();
}

PyObject* is_equal_to(rt::Call& c) {
    auto [self, other] = c.params<2>();
    // This fast path has its own codes: -1 for a Python error, 2 for declined, and 0 or 1 as the
    // answer itself. It must not be handled like the codes of the other queries.
    int fast = polyline::fast_is_equal_to(c, self, other);
    if (fast == -1) return nullptr;
    if (fast != 2) return PyBool_FromLong(fast);
    // The counts are compared first because the loop below stops at the end of the shorter
    // sequence and would otherwise call a polyline equal to its own first part. Order counts too:
    // a polyline differs from its reverse unless the points read the same both ways.
    Py_ssize_t mine_count = size(read_points_object(self));
    if (mine_count != size(read_points_object(other))) Py_RETURN_FALSE;
    py::object mine = steal(PyObject_GetIter(read_points_object(self).ptr()));
    py::object theirs = steal(PyObject_GetIter(read_points_object(other).ptr()));
    for (;;) {
        // A null from PyIter_Next becomes an empty handle, which ends the loop; whether that was
        // the end or an error is settled after it.
        py::object a = py::reinterpret_steal<py::object>(PyIter_Next(mine.ptr()));
        if (!a) break;
        py::object b = py::reinterpret_steal<py::object>(PyIter_Next(theirs.ptr()));
        if (!b) break;
        if (!equal(a, b)) Py_RETURN_FALSE;
    }
    if (PyErr_Occurred()) throw rt::Raised{};
    Py_RETURN_TRUE;
}

PyObject* start_point(rt::Call& c) {
    auto [self] = c.params<1>();
    // The null that PySequence_GetItem returns on failure goes straight back with its Python error
    // set, so an empty polyline raises an index error here. Callers that may hold an empty
    // polyline test has_points first.
    return PySequence_GetItem(read_points_object(self).ptr(), 0);
}
PyObject* end_point(rt::Call& c) {
    auto [self] = c.params<1>();
    // PySequence_GetItem adds the length to a negative index, so -1 reads the last point.
    return PySequence_GetItem(read_points_object(self).ptr(), -1);
}

// Line(p1, p2), or null when the two points coincide (the line refuses them with ValueError).
py::object line_or_null(py::handle line_cls, py::handle p1, py::handle p2) {
    // Uses the raw C call so that a failure leaves its Python error in place to be examined by
    // type below.
    PyObject* args[2] = {p1.ptr(), p2.ptr()};
    PyObject* line = PyObject_Vectorcall(line_cls.ptr(), args, 2, nullptr);
    if (line) return steal(line);
    // Any ValueError from the class counts as coincident points; other errors go on to the caller.
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw rt::Raised{};
    // The error has to be cleared before returning, or the next PyErr_Occurred test in a loop
    // would take it for a failure of its own.
    PyErr_Clear();
    return py::object();
}

// The consecutive pairs of a sequence, through the module's `_current_next`.
template <typename F>
void for_pairs(rt::Call& c, py::handle seq, F&& f) {
    // The callback sees one pair at a time, so a `return` inside it acts like `continue` for that
    // pair and does not stop the walk. To leave early a callback has to throw.
    py::object pairs = call(c.global(N("_current_next")), {seq});
    py::object it = steal(PyObject_GetIter(pairs.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object pair = steal(raw);
        py::object a, b;
        geo::unpack2(pair, a, b);
        f(a, b);
    }
    if (PyErr_Occurred()) throw rt::Raised{};
}

PyObject* lines_(rt::Call& c) {
    auto [self] = c.params<1>();
    py::list out;
    py::object line_cls;
    // A repeated point yields no line and is passed over, so the list can be shorter than the
    // number of points minus one. Do not use an index into lines as an index into points.
    for_pairs(c, read_points_object(self), [&](py::handle p1, py::handle p2) {
        line_cls = c.global(N("Line"));
        py::object line = line_or_null(line_cls, p1, p2);
        if (line) out.append(line);
    });
    return out.release().ptr();
}

// ---------------------------------------------------------------------------------------
// Bounds, reversal, filtering, monotonicity

template <int Axis, int Op>
PyObject* bound(rt::Call& c) {
    auto [self] = c.params<1>();
    PyObject* fast = nullptr;
    // Op does two jobs: it is the comparison for the object loop below, and testing it against
    // Py_GT tells the kernel whether the maximum or the minimum is wanted.
    int rc = polyline::fast_bound(c, self, Axis, Op == Py_GT, fast);
    if (rc < 0) return nullptr;
    if (rc == 1) return fast;
    // The table of attribute names is built once per instantiation, on its first use, and indexed
    // by Axis: 0 for x, 1 for y, 2 for z.
    static PyObject* const* names = [] {
        static PyObject* n[3] = {N("x"), N("y"), N("z")};
        return n;
    }();
    // None stands for "nothing seen yet" and is also the answer for a polyline without points,
    // which is why the properties are declared Optional[float].
    py::object running = py::none();
    for (py::handle p : read_points_object(self)) {
        py::object v = attr(p, names[Axis]);
        // The comparison is strict, so the first of several equal values is kept as the result.
        // For a maximum over 2, 5 and 5.0 that is the integer 5.
        if (running.is_none() || truth(geo::compare(v, running, Op))) running = v;
    }
    return running.release().ptr();
}

PyObject* get_reversed_polyline(rt::Call& c) {
    auto [self] = c.params<1>();
    // Starts from the transformed points, because polyline_of passes points and nothing else: the
    // transformation of self would be lost if the stored points were used. The color and
    // identifier are not handed on either, so the result has the defaults.
    py::list pts = read_points(self);
    if (PyList_Reverse(pts.ptr()) < 0) throw rt::Raised{};
    return polyline_of(c, pts).release().ptr();
}

// Writes the transformed x and y of each point under the keys that _deserialize reads; z is not
// part of a record. The points get separate dicts, so a caller can alter one record without
// touching another.
PyObject* serialize(rt::Call& c) {
    auto [self] = c.params<1>();
    py::list out;
    for (py::handle p : read_points_object(self)) {
        py::dict record;
        record["x"] = attr(p, N("x"));
        record["y"] = attr(p, N("y"));
        out.append(record);
    }
    return out.release().ptr();
}

PyObject* filter_duplicate_points(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object pts = read_points_object(self);
    py::list kept;
    kept.append(item(pts, 0));
    Py_ssize_t n = size(pts);
    for (Py_ssize_t i = 1; i < n; ++i) {
        // The comparison is with the neighbour in the source, not with the last point kept. A, A,
        // B, A becomes A, B, A: a return to an earlier place stays, and a direct repeat goes.
        py::object here = item(pts, i), before = item(pts, i - 1);
        if (!equal(here, before)) kept.append(here);
    }
    return polyline_of(c, kept).release().ptr();
}

using geo::close_default;

template <int Axis>
PyObject* monotonic(rt::Call& c) {
    auto [self, strict] = c.params<2>();
    PyObject* axis = Axis == 0 ? N("x") : N("y");
    // With nothing to compare the first point against, a polyline of no points or one point counts
    // as ascending.
    py::object previous = py::none();
    for (py::handle p : read_points_object(self)) {
        py::object v = attr(p, axis);
        if (truth(strict)) {
            // In strict mode a step must be an increase beyond the closeness tolerance, so x
            // values 0, 1, 1 fail at the third point.
            if (!previous.is_none() && (close_default(c, v, previous) || truth(geo::compare(v, previous, Py_LT))))
                Py_RETURN_FALSE;
        } else {
            // In the other mode closeness is accepted first, so 0, 1, 1 passes and so does a drop
            // within the tolerance. A larger drop fails.
            if (!previous.is_none() && !close_default(c, v, previous) && truth(geo::compare(v, previous, Py_LT)))
                Py_RETURN_FALSE;
        }
        // Moves on after a tolerated drop as well, so each step is judged against its direct
        // neighbour and several small drops in a row can add up to more than the tolerance.
        previous = v;
    }
    Py_RETURN_TRUE;
}

// ---------------------------------------------------------------------------------------
// Intersections and the point test

// sorted(range(n), key=keys.__getitem__): Python's own stable sort of the indices by their keys.
py::object sorted_indices(rt::Call& c, Py_ssize_t n, py::handle keys) {
    // Both names are looked up through the module's globals, so an app can replace them. That is
    // why find_overlaps checks the indices it gets back.
    py::object sorted = c.global(N("sorted"));
    py::object range = c.global(N("range"));
    py::object count = steal(PyLong_FromSsize_t(n));
    py::object indices = call(range, {count});
    // The bound __getitem__ of the key list turns an index into its key, so keys must hold at
    // least n entries. Keys [9, 1, 4] give the order 1, 2, 0, and equal keys keep their original
    // order.
    py::object key = attr(keys, N("__getitem__"));
    return call(sorted, {indices, key}, RT_KWNAMES("key"));
}

// `sorted(points, key=keys.__getitem__)` on indices: Python's own stable sort on the keys.
py::list sorted_by(rt::Call& c, py::list points, py::list keys) {
    // Sorts positions, then picks the points by them, so the points themselves need no ordering.
    // With keys [9, 1, 4] the points a, b, c come out as b, c, a.
    py::object order = sorted_indices(c, size(points), keys);
    py::list out;
    for (py::handle i : order) out.append(steal(PyObject_GetItem(points.ptr(), i.ptr())));
    return out;
}

// start.vector_to(p).squared_magnitude
py::object squared_distance(py::handle start, py::handle p) {
    // Squares rank distances in the same order as the distances themselves, which is all the
    // sorting needs, so no root is taken.
    return attr(geo::call_method(start, N("vector_to"), {p}), N("squared_magnitude"));
}

// Looks at the last entry alone. That suits hits at a vertex shared by two consecutive segments,
// which arrive one after the other; a later return to the same place is still recorded.
bool equals_last(py::list seq, py::handle p) {
    Py_ssize_t n = PyList_GET_SIZE(seq.ptr());
    if (n == 0) return false;
    py::object last = item(seq, n - 1);
    return equal(p, last);
}

PyObject* intersections_with_polyline(rt::Call& c) {
    auto [self, other_polyline] = c.params<2>();
    PyObject* fast = nullptr;
    int rc = polyline::fast_intersections_with_polyline(c, self, other_polyline, fast);
    if (rc < 0) return nullptr;
    if (rc == 1) return fast;
    py::list intersections;
    // For each own segment, the hits are gathered in the order of the other polyline, sorted along
    // the own segment, and then added to the result. Since own segments are taken in order, the
    // whole result follows the direction of self.
    py::object own_lines = attr(self, N("lines"));
    for (py::handle line : own_lines) {
        py::list found;
        py::object other_lines = attr(other_polyline, N("lines"));
        for (py::handle other_line : other_lines) {
            py::object fn = c.global(N("calculate_intersection_bounded_lines"));
            py::object p = call(fn, {line, other_line, Py_True}, RT_KWNAMES("inclusive"));
            if (p.is_none()) continue;
            // A hit on a vertex between two own segments is found as the end of the first and
            // again as the start of the second. At this point the last entry is the furthest hit
            // of an earlier segment, so the second find is dropped.
            if (equals_last(intersections, p)) continue;
            // The same for a vertex of the other polyline, which two of its consecutive segments
            // both report against this one own segment.
            if (equals_last(found, p)) continue;
            found.append(p);
        }
        if (PyList_GET_SIZE(found.ptr()) == 0) continue;
        // Takes the own start as the origin for the ordering. On an own segment from (0,0) to
        // (10,0) with hits at x = 7 and then x = 2, the keys are 49 and 4, so x = 2 is put first.
        py::object start = attr(line, N("start_point"));
        py::list keys;
        // The interpreter's iteration, each item held: app code run per item can reach the list.
        rt::ops::for_each(found, [&](py::handle p) { keys.append(squared_distance(start, p)); });
        for (py::handle p : sorted_by(c, found, keys)) intersections.append(p);
    }
    return intersections.release().ptr();
}

bool close_atol(rt::Call& c, py::handle a, py::handle b) { return geo::close_atol(c, a, b); }

PyObject* intersections_with_x_location(rt::Call& c) {
    auto [self, x] = c.params<2>();
    PyObject* fast = nullptr;
    int rc = polyline::fast_intersections_with_x(c, self, x, fast);
    if (rc < 0) return nullptr;
    if (rc == 1) return fast;
    py::object point = c.global(N("Point"));
    py::object zero = py::int_(0), one = py::int_(1);
    py::object line_cls = c.global(N("Line"));
    // The points (x, 0) and (x, 1) merely fix a vertical direction. The function used below treats
    // this second line as extended, so the heights 0 and 1 do not limit what is found.
    py::object x_line = call(line_cls, {call(point, {x, zero}), call(point, {x, one})});
    py::list intersections;
    for_pairs(c, read_points_object(self), [&](py::handle s, py::handle e) {
        // A repeated point gives no line and so no intersection, but it still reaches the x test
        // below, which can report it.
        py::object line = line_or_null(c.global(N("Line")), s, e);
        py::object p = line ? call(c.global(N("calculate_intersection_bounded_line_extended_line")), {line, x_line})
                            : py::none();
        if (!p.is_none()) {
            if (!equals_last(intersections, p)) intersections.append(p);
            return;
        }
        // Reached when there was no single crossing. If both ends lie on x, the segment runs along
        // it and both ends are reported. For (0,0), (2,0), (2,3), (4,3) at x = 2, the result is
        // (2,0), (2,3), because the hits of the neighbouring segments equal the last entry and are
        // dropped.
        if (close_atol(c, attr(s, N("x")), x) && close_atol(c, attr(e, N("x")), x)) {
            if (!equals_last(intersections, s)) intersections.append(s);
            if (!equals_last(intersections, e)) intersections.append(e);
        }
    });
    return intersections.release().ptr();
}

PyObject* point_is_on_polyline(rt::Call& c) {
    auto [self, point] = c.params<2>();
    PyObject* fast = nullptr;
    int rc = polyline::fast_point_is_on_polyline(c, self, point, fast);
    if (rc < 0) return nullptr;
    if (rc == 1) return fast;
    py::object own_lines = attr(self, N("lines"));
    // Stops at the first segment that holds the point. This works from lines, so a polyline
    // without any segment answers false here.
    for (py::handle line : own_lines) {
        if (truth(call(c.global(N("point_is_on_bounded_line")), {point, line}))) Py_RETURN_TRUE;
    }
    Py_RETURN_FALSE;
}

// ---------------------------------------------------------------------------------------
// Splitting

PyObject* split(rt::Call& c) {
    auto [self, point] = c.params<2>();
    PyObject* fast = nullptr;
    int rc = polyline::fast_split(c, self, point, fast);
    if (rc < 0) return nullptr;
    if (rc == 1) return fast;
    // Rejects a foreign point before anything is built; otherwise the loop would put every point
    // in the first part and return an empty second one. The test goes through the method, so a
    // subclass override is respected.
    if (!truth(geo::call_method(self, N("point_is_on_polyline"), {point}))) {
        // Both texts are made up front and held in objects, since PyErr_Format needs live strings
        // and formatting can itself run app code and fail.
        py::object text = steal(PyObject_Format(point.ptr(), nullptr));
        py::object all = steal(PyObject_Format(read_points_object(self).ptr(), nullptr));
        PyErr_Format(PyExc_ValueError, "Trying to split a polyline on point %U that is not on the polyline %U",
                     text.ptr(), all.ptr());
        return nullptr;
    }
    py::list before, after;
    bool found = false;
    Py_ssize_t i = 0;
    // Each pair adds its end point to the part that is currently being filled, and `found`
    // switches from the first part to the second. The split point closes the first part and opens
    // the second.
    for_pairs(c, read_points_object(self), [&](py::handle s, py::handle e) {
        // Pairs contribute just their end points, so the very first start point has to be put in
        // separately.
        if (i++ == 0) before.append(s);
        py::object line = line_or_null(c.global(N("Line")), s, e);
        // A segment between two coincident points has no line to test against, so the point is
        // compared with that place directly.
        bool on = line ? truth(call(c.global(N("point_is_on_bounded_line")), {point, line})) : equal(s, point);
        if (on) {
            // A segment lying wholly on the split point adds nothing, so its repeats are dropped:
            // A, P, P, B split at P gives A, P and P, B.
            if (equal(point, s) && equal(point, e)) return;
            // The point lies inside the segment and is a vertex of neither part yet, so both get
            // it. Splitting (0,0)-(10,0) at (4,0) gives (0,0), (4,0) and (4,0), (10,0).
            if (!equal(point, e) && !equal(point, s)) {
                before.append(point);
                after.append(point);
                found = true;
            } else if (equal(point, s)) {
                // The first part already ends in this point, as the end of the previous pair or as
                // the very first start, so just the second part receives it.
                after.append(point);
                found = true;
            }
        }
        (found ? after : before).append(e);
    });
    // The two ends of the chain behave differently: splitting at the first point gives a first
    // part of that one point, while splitting at the last point gives a second part with no
    // points. get_polyline_between and combine_with both meet these cases.
    py::object first_part = polyline_of(c, before);
    py::object second_part = polyline_of(c, after);
    return py::make_tuple(first_part, second_part).release().ptr();
}

PyObject* get_polyline_between(rt::Call& c) {
    auto [self, start, end, inclusive] = c.params<4>();
    PyObject* fast = nullptr;
    int rc = polyline::fast_polyline_between(c, self, start, end, inclusive, fast);
    if (rc < 0) return nullptr;
    if (rc == 1) return fast;
    // Both points are tested against the whole polyline first, so that a ValueError from the
    // second split below can be read as "end lies before start" and not as a point off the
    // polyline.
    if (!truth(geo::call_method(self, N("point_is_on_polyline"), {start})))
        return rt::fail(PyExc_ValueError, "start_point not on given polyline");
    if (!truth(geo::call_method(self, N("point_is_on_polyline"), {end})))
        return rt::fail(PyExc_ValueError, "end_point not on given polyline");
    // Keeps what follows the start point; splitting that piece at the end point and taking its
    // first half leaves the stretch between the two.
    py::object after_start = item(geo::call_method(self, N("split"), {start}), 1);
    // A raw call, so that its ValueError can be inspected here instead of being thrown on.
    PyObject* parts = PyObject_CallMethodOneArg(after_start.ptr(), N("split"), end.ptr());
    if (!parts) {
        if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw rt::Raised{};
        PyErr_Clear();
        // The end point was not found after the start point, so there is nothing between them in
        // the direction of self. The answer is an empty polyline and not an error.
        return empty_polyline(c).release().ptr();
    }
    py::object between = item(steal(parts), 0);
    if (truth(inclusive)) return between.release().ptr();
    py::object pts = read_points_object(between);
    // The stretch begins with the start point and finishes with the end point, so leaving both out
    // means cutting one from each side: of 5 points, the slice 1 to 4 keeps the inner 3.
    py::object inner = steal(PySequence_GetSlice(pts.ptr(), 1, size(pts) - 1));
    // A slice [1:-1] of fewer than two elements is empty; GetSlice(1, -1) would wrap instead.
    if (size(pts) < 2) inner = py::list();
    return polyline_of(c, inner).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Overlaps and combining

// Polyline([chain[0][0]] + [pair[1] for pair in chain])
py::object region(rt::Call& c, const std::vector<std::pair<py::object, py::object>>& chain) {
    py::list points;
    // The chain must hold at least one pair, because front() on an empty vector is undefined; both
    // calls in find_overlaps check this first. The pairs (A, B), (B, C) give the points A, B, C.
    points.append(chain.front().first);
    for (const auto& pair : chain) points.append(pair.second);
    return polyline_of(c, points);
}

// The position `local[i]` reads for an index from `sorted`, which the app may have replaced: a
// list's own rules (integers by __index__, negative from the end) and its own errors.
std::size_t list_index(py::handle i, std::size_t size) {
    if (!PyIndex_Check(i.ptr())) {
        PyErr_Format(PyExc_TypeError, "list indices must be integers or slices, not %.200s", Py_TYPE(i.ptr())->tp_name);
        throw rt::Raised{};
    }
    // With IndexError named here, an integer too large for Py_ssize_t raises that error instead of
    // being clipped to the limit.
    Py_ssize_t k = PyNumber_AsSsize_t(i.ptr(), PyExc_IndexError);
    // -1 is a valid index as well as the error mark, so the pending error has to decide which of
    // the two it is.
    if (k == -1 && PyErr_Occurred()) throw rt::Raised{};
    // With size 3, the index -1 becomes 2, while -4 becomes -1 and is refused by the range test
    // below.
    if (k < 0) k += (Py_ssize_t)size;
    if (k < 0 || (std::size_t)k >= size) {
        PyErr_SetString(PyExc_IndexError, "list index out of range");
        throw rt::Raised{};
    }
    return (std::size_t)k;
}

PyObject* find_overlaps(rt::Call& c) {
    auto [self, other] = c.params<2>();
    PyObject* fast = nullptr;
    int rc = polyline::fast_find_overlaps(c, self, other, fast);
    if (rc < 0) return nullptr;
    if (rc == 1) return fast;
    using Pair = std::pair<py::object, py::object>;
    py::list regions;
    // Holds the region being built and lives across own segments, so that one region can run
    // through several vertices of self.
    std::vector<Pair> chain;
    for_pairs(c, read_points_object(self), [&](py::handle own_start, py::handle own_end) {
        std::vector<Pair> local;
        // A repeated point in self has no extent to overlap with, so the pair is passed over and
        // an open chain stays open.
        py::object own_line = line_or_null(c.global(N("Line")), own_start, own_end);
        if (!own_line) return;
        for_pairs(c, read_points_object(other), [&](py::handle other_start, py::handle other_end) {
            py::object other_line = line_or_null(c.global(N("Line")), other_start, other_end);
            if (!other_line) return;
            py::object overlap = geo::call_method(own_line, N("find_overlap"), {other_line});
            if (overlap.is_none()) return;
            int is_point = PyObject_IsInstance(overlap.ptr(), c.global(N("Point")).ptr());
            if (is_point < 0) throw rt::Raised{};
            if (is_point) {
                // A single shared point is stored as a pair with equal ends, so the sorting, the
                // gap test and region need no special case for it.
                local.emplace_back(overlap, overlap);
                return;
            }
            int is_line = PyObject_IsInstance(overlap.ptr(), c.global(N("Line")).ptr());
            if (is_line < 0) throw rt::Raised{};
            // An overlap is handled as None, a Point or a Line; anything else raises instead of
            // being guessed at.
            if (!is_line) rt::throw_not_implemented(nullptr);
            py::object s = attr(overlap, N("start_point"));
            py::object e = attr(overlap, N("end_point"));
            local.emplace_back(s, e);
        });
        // Without an overlap the chain is left as it is. Whether it has ended is decided at the
        // next segment that does overlap.
        if (local.empty()) return;
        py::list seconds, keys;
        for (const Pair& pair : local) {
            seconds.append(pair.second);
            // Overlaps arrive in the order of the other polyline and are ranked by how far their
            // end lies from the own start. On (0,0)-(10,0), the stretches x 4 to 7 and then 0 to 4
            // get the keys 49 and 16, so they are put as 0 to 4, 4 to 7.
            keys.append(squared_distance(own_start, pair.second));
        }
        py::object order = sorted_indices(c, (Py_ssize_t)local.size(), keys);
        std::vector<Pair> sorted_local;
        for (py::handle i : order) sorted_local.push_back(local[list_index(i, local.size())]);
        // If this segment's first overlap does not begin where the chain ended, there is a gap:
        // the chain becomes a finished region and a new one is started.
        if (!chain.empty() && truth(geo::compare(sorted_local.front().first, chain.back().second, Py_NE))) {
            regions.append(region(c, chain));
            chain.clear();
        }
        chain.insert(chain.end(), sorted_local.begin(), sorted_local.end());
    });
    // A chain is closed above when a later gap is found, so the last one has to be added here. If
    // nothing overlapped, the chain is empty and so is the result.
    if (!chain.empty()) regions.append(region(c, chain));
    return regions.release().ptr();
}

// Polyline._concatenate, read from the module's global as each call site names it.
py::object concatenate_fn(rt::Call& c) { return attr(c.global(N("Polyline")), N("_concatenate")); }

py::object concatenate_through_class(rt::Call& c, py::handle a, py::handle b) {
    py::object fn = concatenate_fn(c);
    return call(fn, {a, b});
}

// The guard to use before first and last, which raise on a polyline without points.
bool has_points(py::handle polyline) { return size(read_points_object(polyline)) > 0; }
py::object first(py::handle polyline) { return attr(polyline, N("start_point")); }
py::object last(py::handle polyline) { return attr(polyline, N("end_point")); }

// a.<end> <op> b.<end>, a's end read first; `first` and `last` pick the end.
using End = py::object (*)(py::handle);
bool ends(py::handle a, End end_a, int op, py::handle b, End end_b) {
    // Two separate statements fix the order of the reads; C++ leaves the order open when both are
    // written as arguments of one call, and either read can run app code.
    py::object u = end_a(a);
    py::object v = end_b(b);
    return truth(geo::compare(u, v, op));
}
bool meet(py::handle a, End end_a, py::handle b, End end_b) { return ends(a, end_a, Py_EQ, b, end_b); }
// Uses the points' own != and is not written as a negated meet, since app types may define the two
// operators independently.
bool part_ways(py::handle a, End end_a, py::handle b, End end_b) { return ends(a, end_a, Py_NE, b, end_b); }

// part[index] of `polyline.split(point)`
py::object part(py::handle polyline, py::handle point, Py_ssize_t index) {
    // Index 0 is the piece up to and including the point, index 1 the piece from the point on.
    return item(geo::call_method(polyline, N("split"), {point}), index);
}

// part[index] of `polyline.get_reversed_polyline().split(end(overlap))`
py::object reversed_part(py::handle polyline, py::handle overlap, End end, Py_ssize_t index) {
    // Used when the other polyline runs against the overlap: once reversed it runs along with
    // self, and its pieces can be joined without further turning.
    py::object reversed = geo::call_method(polyline, N("get_reversed_polyline"));
    return part(reversed, end(overlap), index);
}

const char* kNotAtEnds = "The overlapping region of two combined polylines must lie at either end of those polylines";

PyObject* combine_with(rt::Call& c) {
    auto [self, other] = c.params<2>();
    py::object overlaps = geo::call_method(self, N("find_overlaps"), {other});
    Py_ssize_t count = size(overlaps);
    // With no overlap, or with several, the two can still be joined end to end. The four pairings
    // of ends are tried in turn, and whichever polyline does not fit is turned around or put
    // first, while self keeps its direction.
    if (count != 1) {
        // The emptiness tests come first and short-circuit, so no end is read from a polyline
        // without points. _concatenate accepts an empty side and returns the points of the other.
        if (!has_points(self) || !has_points(other) || meet(self, last, other, first))
            return concatenate_through_class(c, self, other).release().ptr();
        if (meet(self, last, other, last)) {
            // The function is fetched before the reversal, so app code run by the reversal cannot
            // change which function gets called.
            py::object fn = concatenate_fn(c);
            py::object reversed = geo::call_method(other, N("get_reversed_polyline"));
            return call(fn, {self, reversed}).release().ptr();
        }
        if (meet(self, first, other, last)) return concatenate_through_class(c, other, self).release().ptr();
        // Both start at the same point, so the other is reversed and put in front: self A, B with
        // other A, C gives C, A, B.
        if (meet(self, first, other, first)) {
            py::object fn = concatenate_fn(c);
            py::object reversed = geo::call_method(other, N("get_reversed_polyline"));
            return call(fn, {reversed, self}).release().ptr();
        }
        PyErr_Format(PyExc_ValueError,
                     "Only polylines with exactly one overlapping region can be combined, %zd were found.", count);
        return nullptr;
    }
    py::object overlap = item(overlaps, 0);
    // Starting from an empty polyline lets the pieces be added in one uniform way, as _concatenate
    // skips its end check when a side has no points.
    py::object combined = empty_polyline(c);
    // combined = Polyline._concatenate(combined, make())
    auto append = [&](auto make) {
        // Keeps Python's order for a call expression: look up the function, evaluate the argument,
        // then call. Passing the piece as a callable is what delays its work until after the
        // lookup.
        py::object fn = concatenate_fn(c);
        py::object x = make();
        combined = call(fn, {combined, x});
    };
    auto overlap_itself = [&] { return overlap; };
    // The overlap is the tail of self, so the other polyline carries on from it. With self from 0
    // to 10, overlap 6 to 10 and other 6 to 15 on one axis, the pieces are 0 to 6, 6 to 10 and 10
    // to 15.
    if (meet(overlap, last, self, last) && part_ways(overlap, first, self, first)) {
        append([&] { return part(self, first(overlap), 0); });
        append(overlap_itself);
        // The other starts where the overlap starts, so it runs the same way and its piece after
        // the overlap can be used directly. If it finishes there instead, it is reversed first.
        if (meet(overlap, first, other, first))
            append([&] { return part(other, last(overlap), 1); });
        else if (meet(overlap, first, other, last))
            append([&] { return reversed_part(other, overlap, last, 1); });
        else
            return rt::fail(PyExc_ValueError, kNotAtEnds);
    } else if (meet(overlap, first, self, first) && part_ways(overlap, last, self, last)) {
        // The mirror case: the overlap is the head of self and the other polyline leads up to it.
        // With self from 5 to 15, overlap 5 to 8 and other 0 to 8, the pieces are 0 to 5, 5 to 8
        // and 8 to 15.
        if (meet(overlap, last, other, last))
            append([&] { return part(other, first(overlap), 0); });
        else if (meet(overlap, last, other, first))
            append([&] { return reversed_part(other, overlap, first, 0); });
        else
            return rt::fail(PyExc_ValueError, kNotAtEnds);
        // The overlap is inserted as its own piece because it holds the vertices of both polylines
        // in that stretch, while self or other alone would lack some.
        append(overlap_itself);
        append([&] { return part(self, last(overlap), 1); });
    } else if ((meet(overlap, first, other, first) && meet(overlap, last, other, last)) ||
               (meet(overlap, first, other, last) && meet(overlap, last, other, first))) {
        // The overlap spans the whole of the other polyline, in either direction, so self supplies
        // what comes before and after. If the overlap also spans self, the split at its start
        // gives one point and the split at its end gives none, and the result is the overlap
        // itself.
        append([&] { return part(self, first(overlap), 0); });
        append(overlap_itself);
        append([&] { return part(self, last(overlap), 1); });
    } else if (meet(overlap, first, self, first) && meet(overlap, last, self, last)) {
        // Here self lies wholly within the other. Asking the other for its overlaps yields the
        // region in the other's direction, so comparing it with the overlap shows whether the two
        // run the same way.
        py::object direction = item(geo::call_method(other, N("find_overlaps"), {overlap}), 0);
        py::object source = truth(geo::call_method(direction, N("is_equal_to"), {overlap}))
                                ? py::reinterpret_borrow<py::object>(other)
                                : geo::call_method(other, N("get_reversed_polyline"));
        // The source now runs along with self, so its piece before the overlap comes first and its
        // piece after the overlap comes last.
        append([&] { return part(source, first(overlap), 0); });
        append(overlap_itself);
        append([&] { return part(source, last(overlap), 1); });
    }
    return combined.release().ptr();
}

PyObject* concatenate(rt::Call& c) {
    auto [a, b] = c.params<2>();
    // An empty side has no end to compare, so the check applies when both have points.
    if (has_points(a) && has_points(b) && part_ways(a, last, b, first))
        return rt::fail(PyExc_ValueError,
                        "Polylines can only be concatenated if the endpoint of the first line coincides with the "
                        "start point of the second");
    py::list points;
    if (has_points(a)) {
        // The new list from read_points is extended in place, so the points of a stay untouched.
        points = read_points(a);
        py::object rest = read_points_object(b);
        // Starts at 1 because the first point of b coincides with the last of a: A, B and B, C
        // give A, B, C. With an empty b the loop does not run and the result has just the points
        // of a.
        for (Py_ssize_t i = 1, n = size(rest); i < n; ++i) points.append(item(rest, i));
    } else {
        points = read_points(b);
    }
    return polyline_of(c, points).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Lowest or highest profile

PyObject* lowest_or_highest_profile(rt::Call& c) {
    auto [cls, profile_1, profile_2, lowest] = c.params<4>();
    PyObject* fast = nullptr;
    int rc = polyline::fast_lowest_or_highest_profile(c, cls, profile_1, profile_2, lowest, fast);
    if (rc < 0) return nullptr;
    if (rc == 1) return fast;
    // Owned references are needed because both variables are rebound to cut-down pieces further
    // on.
    py::object p1 = py::reinterpret_borrow<py::object>(profile_1), p2 = py::reinterpret_borrow<py::object>(profile_2);
    auto monotonic = [&](py::handle p) {
        // Not strict, so profiles with vertical parts are accepted.
        return truth(geo::call_method(p, N("is_monotonic_ascending_x"), {Py_False}, RT_KWNAMES("strict")));
    };
    if (!monotonic(p1)) return rt::fail(PyExc_ValueError, "profile_1 is not monotonic ascending in x direction");
    if (!monotonic(p2)) return rt::fail(PyExc_ValueError, "profile_2 is not monotonic ascending in x direction");
    // Must come before the range is computed: the x bounds of a polyline without points are None,
    // which max and min cannot compare with numbers.
    if (!has_points(p1) || !has_points(p2)) return empty_polyline(c).release().ptr();
    py::object max = c.global(N("max"));
    // The common range runs from the larger of the two minima to the smaller of the two maxima:
    // profiles over 0 to 10 and 4 to 15 share 4 to 10.
    py::object x_min = call(max, {attr(p1, N("x_min")), attr(p2, N("x_min"))});
    py::object min = c.global(N("min"));
    py::object x_max = call(min, {attr(p1, N("x_max")), attr(p2, N("x_max"))});
    auto at_x = [&](py::handle p, py::handle x, Py_ssize_t index) {
        return item(geo::call_method(p, N("intersections_with_x_location"), {x}), index);
    };
    // At the left edge the last hit is taken and at the right edge the first, so a vertical part
    // standing on either edge is left out of the range.
    py::object p1_start = at_x(p1, x_min, -1), p1_end = at_x(p1, x_max, 0);
    py::object p2_start = at_x(p2, x_min, -1), p2_end = at_x(p2, x_max, 0);
    auto between = [&](py::handle p, py::handle s, py::handle e) {
        return call(attr(p, N("get_polyline_between")), {s, e, Py_True});
    };
    p1 = between(p1, p1_start, p1_end);
    p2 = between(p2, p2_start, p2_end);
    py::list crossings = steal(PySequence_List(geo::call_method(p1, N("intersections_with_polyline"), {p2}).ptr()));
    // The crossings are shared but the outer ends differ in height, so each profile has its own
    // list of cut points. Both lists have the same length, and index k marks matching places in
    // the two.
    py::list ends_1, ends_2;
    ends_1.append(p1_start);
    ends_2.append(p2_start);
    for (py::handle q : crossings) {
        ends_1.append(q);
        ends_2.append(q);
    }
    ends_1.append(p1_end);
    ends_2.append(p2_end);
    py::object result = call(cls, {py::list()});
    // Each pair of neighbouring cut points bounds one piece, so 2 crossings make 4 entries and 3
    // pieces. Between crossings one profile stays on one side of the other, which is why a single
    // choice per piece is enough.
    for (Py_ssize_t k = 0; k + 1 < PyList_GET_SIZE(ends_1.ptr()); ++k) {
        py::object p1_part = py::none(), p2_part = py::none();
        // Equal cut points, as when the profiles cross right at the edge of the range, bound no
        // stretch; the piece stays None and is passed over below.
        if (!equal(item(ends_1, k), item(ends_1, k + 1))) p1_part = between(p1, item(ends_1, k), item(ends_1, k + 1));
        if (!equal(item(ends_2, k), item(ends_2, k + 1))) p2_part = between(p2, item(ends_2, k), item(ends_2, k + 1));
        if (p1_part.is_none() || p2_part.is_none()) continue;
        py::object chosen = call(attr(cls, N("_find_lowest_or_highest_profile")), {p1_part, p2_part, lowest});
        // The first chosen piece is joined to an empty result and simply becomes it; later pieces
        // are attached by combine_with where their ends meet.
        result = geo::call_method(result, N("combine_with"), {chosen});
    }
    return result.release().ptr();
}

PyObject* find_lowest_or_highest_profile(rt::Call& c) {
    auto [p1, p2, lowest] = c.params<3>();
    // The first vertex, along `mine` then along `theirs`, whose height differs from the other
    // piece's height at its x decides.
    auto decide = [&](py::handle mine, py::handle theirs, py::handle mine_wins, py::handle theirs_wins) -> py::object {
        for (py::handle point : read_points_object(mine)) {
            py::object x = attr(point, N("x"));
            py::object other_y = attr(item(geo::call_method(theirs, N("intersections_with_x_location"), {x}), 0), N("y"));
            py::object y = attr(point, N("y"));
            // Heights within the tolerance do not decide. That is the normal case at the ends of a
            // piece, where the two profiles meet at a crossing.
            bool differs = !geo::close_atol(c, y, other_y);
            if (truth(lowest)) {
                if (differs && truth(geo::compare(y, other_y, Py_LT))) return py::reinterpret_borrow<py::object>(mine_wins);
                if (differs && truth(geo::compare(y, other_y, Py_GT))) return py::reinterpret_borrow<py::object>(theirs_wins);
            } else {
                if (differs && truth(geo::compare(y, other_y, Py_GT))) return py::reinterpret_borrow<py::object>(mine_wins);
                if (differs && truth(geo::compare(y, other_y, Py_LT))) return py::reinterpret_borrow<py::object>(theirs_wins);
            }
        }
        // An empty handle means that no vertex of `mine` settled the matter.
        return py::object();
    };
    py::object chosen = decide(p1, p2, p1, p2);
    // The second pass is needed when the difference shows just at the vertices of p2. With p1 from
    // (0,0) to (4,0) and p2 through (0,0), (2,3), (4,0), p1's vertices tie, but at x = 2 p2 has 3
    // against 0, so for the lowest profile p1 wins.
    if (!chosen) chosen = decide(p2, p1, p2, p1);
    // No vertex of either piece differs in height, so the choice makes no difference within the
    // tolerance and p1 is taken.
    if (!chosen) chosen = py::reinterpret_borrow<py::object>(p1);
    return chosen.release().ptr();
}

// ---------------------------------------------------------------------------------------
// Export

PyObject* to_trimesh(rt::Call& c) {
    py::list coords;
    auto [self] = c.params<1>();
    // Reads the stored points and not the points property, so the coordinates passed on are those
    // before the transformation.
    for (py::handle p : attr(self, N("_orig_points"))) coords.append(steal(PySequence_Tuple(p.ptr())));
    return geo::colored_path(c, coords, attr(self, N("color"))).release().ptr();
}

int define(PyObject* g) {
    using namespace rt;
    // Ties the Python names, argument defaults and docstrings to the functions above. The argument
    // order in each entry has to match the order in which that function unpacks c.params, with
    // self or cls first where the method has one. The spec is static, so it is built once and
    // outlives this call.
    static const ClassSpec spec{
        "Polyline",
        {"TransformableObject"},
        {
            method({"__init__",
                    {arg("points", "List[Point]"), kwonly("color", "Color", computed(geo::black)),
                     kwonly("identifier", "str", none())},
                    nullptr, init,
                    nullptr,
                    "A polyline through the given points, which it keeps as given (duplicate points are "
                    "allowed; lines leaves out the zero-length segments between them). A polyline is "
                    "immutable: every operation that alters it returns a new one."}),
            property({"points", {}, "List[Point]", points, nullptr, "The points with the transformation applied."}),
            class_method({"_deserialize", {arg("points", "List[dict]")}, "Polyline", deserialize}),
            class_method({"from_lines", {arg("lines", "Sequence[Line]")}, "Polyline", from_lines, nullptr,
                          "The end of one line must always coincide with the start of the next line."}),
            method({"is_equal_to", {arg("other", "Polyline")}, "bool", is_equal_to, nullptr,
                    "Check if all points in this polyline coincide with all points of another polyline"}),
            property({"start_point", {}, "Point", start_point, nullptr, "First point in polyline.points"}),
            property({"end_point", {}, "Point", end_point, nullptr, "Last point in polyline.points"}),
            property({"lines", {}, "List[Line]", lines_, nullptr,
                      "A list of lines connecting all polyline points. Lines between coincident points are "
                      "skipped."}),
            property({"x_min", {}, "Optional[float]", bound<0, Py_LT>, nullptr,
                      "The lowest x-coordinate present within this polyline."}),
            property({"x_max", {}, "Optional[float]", bound<0, Py_GT>, nullptr,
                      "The highest x-coordinate present within this polyline."}),
            property({"y_min", {}, "Optional[float]", bound<1, Py_LT>, nullptr,
                      "The lowest y-coordinate present within this polyline."}),
            property({"y_max", {}, "Optional[float]", bound<1, Py_GT>, nullptr,
                      "The highest y-coordinate present within this polyline."}),
            property({"z_min", {}, "Optional[float]", bound<2, Py_LT>, nullptr,
                      "The lowest z-coordinate present within this polyline."}),
            property({"z_max", {}, "Optional[float]", bound<2, Py_GT>, nullptr,
                      "The highest z-coordinate present within this polyline."}),
            method({"get_reversed_polyline", {}, "Polyline", get_reversed_polyline, nullptr,
                    "Returns a polyline that is the reverse of this one."}),
            method({"serialize", {}, "List[dict]", serialize}),
            method({"filter_duplicate_points", {}, "Polyline", filter_duplicate_points, nullptr,
                    "A new polyline without the points that coincide with the point before them."}),
            method({"is_monotonic_ascending_x", {arg("strict", "bool", boolean(true))}, "bool", monotonic<0>}),
            method({"is_monotonic_ascending_y", {arg("strict", "bool", boolean(true))}, "bool", monotonic<1>}),
            method({"intersections_with_polyline", {arg("other_polyline", "Polyline")}, "List[Point]",
                    intersections_with_polyline, nullptr,
                    "Find all intersections with another polyline and return them ordered according to the "
                    "direction of this polyline"}),
            method({"intersections_with_x_location", {arg("x", "float")}, "List[Point]",
                    intersections_with_x_location, nullptr,
                    "Find all intersections of this polyline with a given x location. Ordered from start to end "
                    "of this polyline."}),
            method({"point_is_on_polyline", {arg("point", "Point")}, "bool", point_is_on_polyline, nullptr,
                    "Check if a given point lies on this polyline"}),
            method({"get_polyline_between",
                    {arg("start_point", "Point"), arg("end_point", "Point"), arg("inclusive", "bool", boolean(false))},
                    "Polyline", get_polyline_between, nullptr,
                    "Given two points that both lie on a polyline, return the polyline that lies between those "
                    "two points\n\n:param inclusive: if true, the start and the end points will be added to the "
                    "returned list"}),
            method({"find_overlaps", {arg("other", "'Polyline'")}, "List['Polyline']", find_overlaps, nullptr,
                    "The overlapping regions of this polyline with another one. All regions point in the "
                    "direction of this polyline and hold the points of both polylines within the region, also "
                    "those that occur in only one of them; an empty list when there is no overlap."}),
            method({"combine_with", {arg("other", "'Polyline'")}, "'Polyline'", combine_with, nullptr,
                    "Combine two polylines that have at least one point in common and together form one line "
                    "without side branches into one polyline holding all points of both."}),
            static_method({"_concatenate", {arg("polyline_1", "'Polyline'"), arg("polyline_2", "'Polyline'")},
                           "'Polyline'", concatenate, nullptr,
                           "The concatenation of two polylines; the second must start exactly on the end point "
                           "of the first."}),
            method({"split", {arg("point", "Point")}, "Tuple['Polyline', 'Polyline']", split, nullptr,
                    "The two separate parts of this polyline before and after the given point; ValueError when "
                    "the point does not lie on this polyline."}),
            class_method({"get_lowest_or_highest_profile_x",
                          {arg("profile_1", "Polyline"), arg("profile_2", "Polyline"), arg("lowest", "bool")},
                          "Polyline", lowest_or_highest_profile, nullptr,
                          "The lowest (or highest) profile of two profiles that run from left to right. Note that "
                          "only the overlapping region of the two profiles is returned! The implementation is "
                          "exclusive: vertical parts at the start or end of the common range are not taken into "
                          "account."}),
            static_method({"_find_lowest_or_highest_profile",
                           {arg("p1", "Polyline"), arg("p2", "Polyline"), arg("lowest", "bool")}, "Polyline",
                           find_lowest_or_highest_profile}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh}),
        },
        "An open chain of straight segments through an ordered list of points.",
    };
    return define_class(spec, g);
}

// A namespace-scope object whose constructor runs during static initialisation and receives
// `define` under the class name; nothing else in this namespace calls define.
rt::Registrar reg("Polyline", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
