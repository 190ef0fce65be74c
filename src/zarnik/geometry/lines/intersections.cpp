// The two-dimensional line functions: bounds tests, point-on-line and line intersections.
//
// Each intersection runs in the segment kernel when its lines are plain library lines and the
// functions it builds on are still the module's own; otherwise, and whenever the kernel cannot
// vouch for bit-identical numbers (zero divisions, non-finite values), it runs at object level,
// where the arithmetic is that of the coordinates themselves (numpy scalars, with their warnings).
#include <cmath>

#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/fast_path.hpp"
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/lines/segment_kernel.hpp"

using geo::attr;
using geo::steal;
using geo::call;
using geo::close_atol;
using geo::compare;
using geo::truth;
using geo::splat;
using geo::unpack2;

namespace {
namespace ZARNIK_UNIT {

// Point is looked up at each call, so the object path builds whatever class the module's globals
// hold at that moment.
py::object point_xy(rt::Call& c, py::handle x, py::handle y) { return call(c.global(N("Point")), {x, y}); }

// Any status other than None is treated as a crossing here, so callers have to filter out Fallback
// first.
py::object from_hit(fast::Fast& f, const seg::Hit& h) {
    if (h.status == seg::Status::None) return py::none();
    return fast::make_point(f, h.x, h.y);
}

// ---------------------------------------------------------------------------------------
// Bounds tests

// Exact floats and small ints compare the same in C, and the chained comparison then gives a
// plain bool, as the runtime does. The closeness test stands in for the `math.isclose` that
// close_atol calls, so it runs only with the world intact; the globals then hold exact str keys
// alone, and the tolerance's lookup runs nothing.
PyObject* between_bounds(rt::Call& c) {
    auto [x_, x1_, x2_, inclusive] = c.params<4>();
    double x, x1, x2, atol;
    if (rt::plain_number(x_.ptr(), x) && rt::plain_number(x1_.ptr(), x1) && rt::plain_number(x2_.ptr(), x2) &&
        rt::Asked(c.globals)) {
        PyObject* atol_obj = PyDict_GetItemWithError(c.globals, N("ISCLOSE_ATOL"));
        // A negative tolerance is left to the object path, where math.isclose raises ValueError
        // for it.
        if (atol_obj && rt::plain_number(atol_obj, atol) && atol >= 0) {
            // Close to either bound the caller's inclusive decides, even when x lies just inside.
            // With bounds 0 and 10, x = 10 returns inclusive itself, as the object that was passed
            // rather than as a new bool.
            if (num::isclose(x, x1, num::kDefaultRelTol, atol) || num::isclose(x, x2, num::kDefaultRelTol, atol))
                return py::reinterpret_borrow<py::object>(inclusive).release().ptr();
            // The bounds may come in either order: x = 3 with x1 = 5 and x2 = 1 passes through the
            // second half.
            return PyBool_FromLong((x1 < x && x < x2) || (x2 < x && x < x1));
        }
        // A missing ISCLOSE_ATOL gives null without an error and falls through to the object path;
        // only a lookup that failed stops here.
        if (PyErr_Occurred()) return nullptr;
    }
    if (close_atol(c, x_, x1_) || close_atol(c, x_, x2_))
        return py::reinterpret_borrow<py::object>(inclusive).release().ptr();
    // Evaluates (x1 < x < x2) or (x2 < x < x1) as Python would: a later comparison runs only when
    // it is needed, and the last result is returned as it is, so numpy operands can give a numpy
    // bool.
    py::object first = compare(x1_, x_, Py_LT);
    if (truth(first)) first = compare(x_, x2_, Py_LT);
    if (truth(first)) return first.release().ptr();
    py::object second = compare(x2_, x_, Py_LT);
    if (truth(second)) second = compare(x_, x1_, Py_LT);
    return second.release().ptr();
}

// Serves both x_between_bounds and y_between_bounds. It goes through the global name, so a
// replaced _between_bounds takes effect for both.
PyObject* forward_bounds(rt::Call& c) {
    auto [value, bound1, bound2, inclusive] = c.params<4>();
    return call(c.global(N("_between_bounds")), {value, bound1, bound2, inclusive}).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Forwarders

PyObject* line_is_horizontal(rt::Call& c) {
    // Besides answering callers, this function is the identity that own_functions compares the
    // global against; the same holds for the next two forwarders.
    auto [line] = c.params<1>();
    return PyObject_GetAttr(line.ptr(), N("horizontal"));
}
PyObject* line_is_vertical(rt::Call& c) {
    auto [line] = c.params<1>();
    return PyObject_GetAttr(line.ptr(), N("vertical"));
}
PyObject* get_line_function_parameters(rt::Call& c) {
    auto [line] = c.params<1>();
    return PyObject_CallMethodNoArgs(line.ptr(), N("get_line_function_parameters"));
}

// ---------------------------------------------------------------------------------------
// One extended line

PyObject* extended_line_with_x(rt::Call& c);
PyObject* extended_line_with_y(rt::Call& c);
PyObject* bounded_line_with_y(rt::Call& c);
PyObject* extended_lines(rt::Call& c);
PyObject* bounded_line_extended_line(rt::Call& c);
PyObject* bounded_lines(rt::Call& c);

// The names each intersection reaches through the globals; the kernel stands in for them only
// while every one is still the module's own.
bool own_functions(const rt::Asked& g) {
    using rt::own_global;
    // Covers the functions of this module that the object-level intersections call by name. The
    // bounded_lines and bounded_line_with_y functions are absent because nothing here reaches them
    // through the globals. When an object path starts calling another module function, add it
    // here, or the kernel would go on ignoring a replacement of it.
    return own_global(g, N("line_is_horizontal"), line_is_horizontal) &&
           own_global(g, N("line_is_vertical"), line_is_vertical) &&
           own_global(g, N("get_line_function_parameters"), get_line_function_parameters) &&
           own_global(g, N("_between_bounds"), between_bounds) &&
           own_global(g, N("calculate_intersection_extended_line_with_x"), extended_line_with_x) &&
           own_global(g, N("calculate_intersection_extended_line_with_y"), extended_line_with_y) &&
           own_global(g, N("calculate_intersection_extended_lines"), extended_lines) &&
           own_global(g, N("calculate_intersection_bounded_line_extended_line"), bounded_line_extended_line);
}

// 1 with the context ready and every line read, 0 when the object level must run, -1 error.
int fast_lines(rt::Call& c, fast::Fast& f, std::initializer_list<std::pair<PyObject*, seg::Seg*>> lines_) {
    int rc = fast::fast_begin(c.globals, f);
    if (rc != 1) return rc;
    if (!own_functions(f.world)) return 0;
    for (auto& [obj, out] : lines_) {
        // The segments are filled one after another, so on 0 or -1 some may be written and others
        // not; use them only when the result is 1.
        rc = fast::read_segment(f, obj, *out);
        if (rc != 1) return rc;
    }
    return 1;
}

// Evaluates y = a * x + b on the endless line: with a = 2, b = 1 and x = 3 the Point is (3, 7).
// Each failed condition on the kernel side, such as a non-finite x or y, drops through to the
// object arithmetic at the end.
PyObject* extended_line_with_x(rt::Call& c) {
    auto [line, x_obj] = c.params<2>();
    fast::Fast f;
    seg::Seg l;
    double x;
    if (rt::plain_number(x_obj.ptr(), x) && std::isfinite(x)) {
        int rc = fast_lines(c, f, {{line.ptr(), &l}});
        if (rc < 0) return nullptr;
        if (rc == 1) {
            double a, b;
            if (seg::line_function(l, f.tol, a, b)) {
                double y = a * x + b;
                if (std::isfinite(y)) {
                    py::object py_y = fast::float64(f, y);
                    // The Point gets the caller's own x object, so an integer x stays an integer;
                    // only y is a newly made float.
                    PyObject* args[2] = {x_obj.ptr(), py_y.ptr()};
                    return PyObject_Vectorcall(f.point_cls.ptr(), args, 2, nullptr);
                }
            }
        }
    }
    py::object a, b;
    unpack2(call(c.global(N("get_line_function_parameters")), {line}), a, b);
    // Multiply first, then add, with the slope as left operand: for operands with their own
    // operators this decides whose method is asked first.
    py::object y = steal(PyNumber_Multiply(a.ptr(), x_obj.ptr()));
    y = steal(PyNumber_Add(y.ptr(), b.ptr()));
    return point_xy(c, x_obj, y).release().ptr();
}

// (y - b) / a in the kernel; false when the object level must answer (error set when it failed).
bool fast_with_y(rt::Call& c, py::handle line, py::handle y_intersection, fast::Fast& f, seg::Seg& l, double& x) {
    double y;
    if (!rt::plain_number(y_intersection.ptr(), y) || !std::isfinite(y)) return false;
    // Both "not possible here" (0) and "failed" (-1) become false, so callers must check
    // PyErr_Occurred() before they go on to the object path.
    if (fast_lines(c, f, {{line.ptr(), &l}}) != 1) return false;
    double a, b;
    // A slope of 0 has no single x for a given y. The object path then performs the division, so
    // the numbers' own rules apply: Python floats raise ZeroDivisionError, numpy scalars warn.
    if (!seg::line_function(l, f.tol, a, b) || a == 0) return false;
    x = (y - b) / a;
    return std::isfinite(x);
}

// Returns only the x value, not a Point, since y is already known: a = 2, b = 1 and y = 7 give (7
// - 1) / 2 = 3.
PyObject* extended_line_with_y(rt::Call& c) {
    auto [line, y_intersection] = c.params<2>();
    fast::Fast f;
    seg::Seg l;
    double x;
    if (fast_with_y(c, line, y_intersection, f, l, x)) return fast::float64(f, x).release().ptr();
    // A false from fast_with_y may mean an error; carrying on with one pending would run Python
    // calls on top of it.
    if (PyErr_Occurred()) return nullptr;
    py::object a, b;
    unpack2(call(c.global(N("get_line_function_parameters")), {line}), a, b);
    py::object d = steal(PyNumber_Subtract(y_intersection.ptr(), b.ptr()));
    return PyNumber_TrueDivide(d.ptr(), a.ptr());
}

// Finds x on the endless line first and then returns it only if it lies between the x values of
// the two ends; otherwise the answer is None.
PyObject* bounded_line_with_y(rt::Call& c) {
    auto [line, y_intersection] = c.params<2>();
    fast::Fast f;
    seg::Seg l;
    double x;
    // fast_with_y's gate covers both module functions the generic side calls.
    if (fast_with_y(c, line, y_intersection, f, l, x)) {
        // The literal true stands for the default of inclusive, which the object path below relies
        // on by passing three arguments. A crossing at an end therefore counts on both paths.
        if (!seg::between_bounds(x, l.sx, l.ex, true, f.tol.atol)) Py_RETURN_NONE;
        return fast::float64(f, x).release().ptr();
    }
    if (PyErr_Occurred()) return nullptr;
    py::object x_obj = call(c.global(N("calculate_intersection_extended_line_with_y")), {line, y_intersection});
    py::object sx = attr(attr(line, N("start_point")), N("x"));
    py::object ex = attr(attr(line, N("end_point")), N("x"));
    if (truth(call(c.global(N("_between_bounds")), {x_obj, sx, ex}))) return x_obj.release().ptr();
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------------------------
// Two lines

py::object extended_lines_objects(rt::Call& c, py::handle l1, py::handle l2) {
    py::object vertical = c.global(N("line_is_vertical"));
    // Two vertical lines give None even when they lie on top of each other.
    if (truth(call(vertical, {l1})) && truth(call(vertical, {l2}))) return py::none();
    py::object with_x = c.global(N("calculate_intersection_extended_line_with_x"));
    // A vertical line has no slope, so its x is put into the other line's function: a vertical
    // line at x = 2 and y = x + 1 meet at (2, 3).
    if (truth(call(vertical, {l1}))) return call(with_x, {l2, attr(attr(l1, N("start_point")), N("x"))});
    if (truth(call(vertical, {l2}))) return call(with_x, {l1, attr(attr(l2, N("start_point")), N("x"))});
    py::object params = c.global(N("get_line_function_parameters"));
    py::object a1, b1, a2, b2;
    unpack2(call(params, {l1}), a1, b1);
    unpack2(call(params, {l2}), a2, b2);
    // Slopes equal within the tolerance count as parallel, and coinciding lines give None as well.
    // The test also keeps identical slopes from reaching the division by a2 - a1.
    if (close_atol(c, a1, a2)) return py::none();
    py::object num = steal(PyNumber_Subtract(b1.ptr(), b2.ptr()));
    py::object den = steal(PyNumber_Subtract(a2.ptr(), a1.ptr()));
    // Solves a1 * x + b1 = a2 * x + b2. For y = x and y = -x + 4 that is (0 - 4) / (-1 - 1) = 2,
    // and putting it into the first line gives y = 2.
    py::object x = steal(PyNumber_TrueDivide(num.ptr(), den.ptr()));
    py::object y = steal(PyNumber_Multiply(a1.ptr(), x.ptr()));
    y = steal(PyNumber_Add(y.ptr(), b1.ptr()));
    return point_xy(c, x, y);
}

PyObject* extended_lines(rt::Call& c) {
    auto [extended_line1, extended_line2] = c.params<2>();
    fast::Fast f;
    seg::Seg l1, l2;
    int rc = fast_lines(c, f, {{extended_line1.ptr(), &l1}, {extended_line2.ptr(), &l2}});
    if (rc < 0) return nullptr;
    if (rc == 1) {
        seg::Hit h = seg::extended_lines(l1, l2, f.tol);
        // A status of None is a real answer and becomes Python's None; only Fallback sends the
        // lines to the object path.
        if (h.status != seg::Status::Fallback) return from_hit(f, h).release().ptr();
    }
    return extended_lines_objects(c, extended_line1, extended_line2).release().ptr();
}

py::object bounded_line_extended_line_objects(rt::Call& c, py::handle bl, py::handle el, py::handle inclusive) {
    // Both lines are first crossed as if endless; everything after that only decides whether the
    // crossing lies on bl. The line el is not bounded.
    py::object p = call(c.global(N("calculate_intersection_extended_lines")), {bl, el});
    if (p.is_none()) return p;
    py::object s = attr(bl, N("start_point"));
    py::object e = attr(bl, N("end_point"));
    py::object bounds = c.global(N("_between_bounds"));
    auto px = [&]() { return attr(p, N("x")); };
    auto py_ = [&]() { return attr(p, N("y")); };
    // These tests read the coordinates anew at each use and run only when their condition is
    // reached, so x_in may run twice for a horizontal line.
    auto x_in = [&]() { return truth(call(bounds, {px(), attr(s, N("x")), attr(e, N("x")), inclusive})); };
    auto y_in = [&]() { return truth(call(bounds, {py_(), attr(s, N("y")), attr(e, N("y")), inclusive})); };
    // A horizontal segment has a single y, so a crossing on it is close to both y bounds and
    // _between_bounds would answer with inclusive. If that is False, testing both axes would
    // reject every crossing; x alone has to decide. Vertical segments get the same treatment with
    // y.
    if (truth(call(c.global(N("line_is_horizontal")), {bl})) && x_in()) return p;
    if (truth(call(c.global(N("line_is_vertical")), {bl})) && y_in()) return p;
    if (x_in() && y_in()) return p;
    // When touching counts, a crossing that the range tests refused is still accepted if the
    // points' own equality matches it to an end.
    if (truth(inclusive) && (truth(compare(p, s, Py_EQ)) || truth(compare(p, e, Py_EQ)))) return p;
    return py::none();
}

// A query on two lines and a touch flag in the kernel, when both lines and the flag are plain and
// the kernel decides: its answer (None for no crossing); null (no error set) when the objects must.
template <typename Kernel>
py::object two_lines_in_kernel(rt::Call& c, py::handle a, py::handle b, py::handle inclusive, Kernel kernel) {
    fast::Fast f;
    seg::Seg sa, sb;
    bool touch;
    // The flag is settled before any line is read; one that plain_truth cannot settle leaves the
    // whole query to the objects.
    if (!fast::plain_truth(inclusive.ptr(), touch)) return {};
    int rc = fast_lines(c, f, {{a.ptr(), &sa}, {b.ptr(), &sb}});
    // Errors are thrown because an empty return already has a meaning here: ask the objects.
    if (rc < 0) throw rt::Raised{};
    if (rc == 0) return {};
    seg::Hit h = kernel(sa, sb, touch, f.tol);
    if (h.status == seg::Status::Fallback) return {};
    return from_hit(f, h);
}

PyObject* bounded_line_extended_line(rt::Call& c) {
    auto [bounded_line, extended_line, inclusive] = c.params<3>();
    py::object hit = two_lines_in_kernel(c, bounded_line, extended_line, inclusive, seg::bounded_line_extended_line);
    // This tests for a null handle, not for Python truth, so a None from the kernel counts as an
    // answer and is returned.
    if (hit) return hit.release().ptr();
    return bounded_line_extended_line_objects(c, bounded_line, extended_line, inclusive).release().ptr();
}

// Rejects segments whose bounding boxes are apart, then asks for the crossing twice, each time
// with the other segment bounded. Segments (0,0)-(1,1) and (2,0)-(3,1) stop at the first box test,
// since the largest x of one, 1, is below the smallest of the other, 2.
py::object bounded_lines_objects(rt::Call& c, py::handle l1, py::handle l2, py::handle inclusive) {
    auto coord = [&](py::handle line, PyObject* which, PyObject* axis) { return attr(attr(line, which), axis); };
    py::list x1, x2, y1, y2;
    x1.append(coord(l1, N("start_point"), N("x")));
    x1.append(coord(l1, N("end_point"), N("x")));
    x2.append(coord(l2, N("start_point"), N("x")));
    x2.append(coord(l2, N("end_point"), N("x")));
    y1.append(coord(l1, N("start_point"), N("y")));
    y1.append(coord(l1, N("end_point"), N("y")));
    y2.append(coord(l2, N("start_point"), N("y")));
    y2.append(coord(l2, N("end_point"), N("y")));
    py::object max = c.global(N("max")), min = c.global(N("min"));
    bool touch_counts = truth(inclusive);
    // When touching counts, boxes that share an edge must survive, so the tests are strict: 1 < 1
    // does not reject. When it does not count, 1 <= 1 already does.
    int lt = touch_counts ? Py_LT : Py_LE, gt = touch_counts ? Py_GT : Py_GE;
    // f(a) <op> g(b), f first.
    auto apart = [&](py::handle f, py::handle a, py::handle g, py::handle b, int op) {
        py::object left = call(f, {a});
        py::object right = call(g, {b});
        return truth(compare(left, right, op));
    };
    // The four tests ask in turn whether l1 lies left of, right of, below or above l2; the first
    // that holds ends the search.
    if (apart(max, x1, min, x2, lt)) return py::none();
    if (apart(min, x1, max, x2, gt)) return py::none();
    if (apart(max, y1, min, y2, lt)) return py::none();
    if (apart(min, y1, max, y2, gt)) return py::none();
    py::object one_sided = c.global(N("calculate_intersection_bounded_line_extended_line"));
    // Both calls run even when the first gives None. A crossing must lie on l1 and on l2, so one
    // None is enough to refuse it.
    py::object i1 = call(one_sided, {l1, l2, inclusive});
    py::object i2 = call(one_sided, {l2, l1, inclusive});
    if (i1.is_none() || i2.is_none()) return py::none();
    // i1 and i2 are one crossing computed with the roles exchanged and may differ by rounding;
    // they are never two answers, so the one with bounded_line1 bounded stands.
    return i1;
}

PyObject* bounded_lines(rt::Call& c) {
    auto [bounded_line1, bounded_line2, inclusive] = c.params<3>();
    py::object hit = two_lines_in_kernel(c, bounded_line1, bounded_line2, inclusive, seg::bounded_lines);
    if (hit) return hit.release().ptr();
    return bounded_lines_objects(c, bounded_line1, bounded_line2, inclusive).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Point on a bounded line (three-dimensional)


// 1 decided in the kernel (result in `out`), 0 when the objects must answer, -1 error.
int point_on_line_fast(rt::Call& c, py::handle point_like, py::handle line_like, py::handle inclusive,
                       py::object& out) {
    // own_functions is not consulted here: the object path of this query calls none of those
    // functions, only Point, Line and their members.
    fast::Fast f;
    int rc = fast::fast_begin(c.globals, f);  // Vector, whose members the objects go through, included
    if (rc != 1) return rc;
    double p[3];
    seg::Seg l;
    rc = fast::read_point_like(f, point_like.ptr(), p);
    // The line is read only after the point was read successfully; a 0 or -1 from either step is
    // passed on unchanged.
    if (rc == 1) rc = fast::read_line_like(f, line_like.ptr(), l);
    if (rc != 1) return rc;
    switch (seg::point_on_segment(p[0], p[1], p[2], l, f.tol)) {
        // An end point answers with the caller's inclusive object itself, just as the object path
        // does.
        case seg::OnSegment::AtEnd: out = py::reinterpret_borrow<py::object>(inclusive); return 1;
        case seg::OnSegment::Inside: out = py::reinterpret_borrow<py::object>(Py_True); return 1;
        case seg::OnSegment::Outside: out = py::reinterpret_borrow<py::object>(Py_False); return 1;
        case seg::OnSegment::Fallback: break;
    }
    return 0;
}

// The object path compares the direction and length of the vector from the start to the point with
// those of the line. On (0,0,0)-(4,0,0), the point (1,0,0) has the same direction and 1 < 4, so
// True; (5,0,0) is too far; (-1,0,0) points the other way.
PyObject* point_is_on_bounded_line(rt::Call& c) {
    auto [point_like, line_like, inclusive] = c.params<3>();
    py::object fast;
    int rc = point_on_line_fast(c, point_like, line_like, inclusive, fast);
    if (rc < 0) return nullptr;
    if (rc == 1) return fast.release().ptr();
    py::object point = splat(c.global(N("Point")), point_like);
    py::object line = splat(c.global(N("Line")), line_like);
    // Both ends are settled before any vector is made: at the start point the vector would have
    // zero length and no direction to normalise.
    if (truth(compare(point, attr(line, N("start_point")), Py_EQ)) ||
        truth(compare(point, attr(line, N("end_point")), Py_EQ)))
        return py::reinterpret_borrow<py::object>(inclusive).release().ptr();
    py::object v = steal(PyObject_CallMethodOneArg(attr(line, N("start_point")).ptr(), N("vector_to"), point.ptr()));
    py::object unit = steal(PyObject_CallMethodNoArgs(v.ptr(), N("normalize")));
    py::object direction = steal(PyObject_CallMethodNoArgs(line.ptr(), N("direction")));
    // A different unit vector means that the point is off the line or behind its start.
    if (!truth(compare(unit, direction, Py_EQ))) Py_RETURN_FALSE;
    py::object distance = attr(v, N("magnitude"));
    // Here normalize is False so that the magnitude measures the line's length; the earlier call,
    // which needs a direction to compare, leaves it at its default.
    py::object full = rt::ops::call_method(line, N("direction"), {Py_False}, RT_KWNAMES("normalize"));
    if (truth(compare(distance, attr(full, N("magnitude")), Py_LT))) Py_RETURN_TRUE;
    Py_RETURN_FALSE;
}

// ---------------------------------------------------------------------------------------
// Bindings, in creation order

const char* kLine = "Line";
const char* kOptPoint = "Optional[Point]";

using namespace rt;

// Objects at namespace scope in one file are constructed in the order written, so moving an entry
// changes the creation order.
rt::Function f1{{"calculate_intersection_bounded_line_with_y", {arg("line", kLine), arg("y_intersection", "float")},
                   "Optional[float]", bounded_line_with_y}};
rt::Function f2{{"calculate_intersection_extended_line_with_y", {arg("line", kLine), arg("y_intersection", "float")},
                   "float", extended_line_with_y}};
rt::Function f3{{"line_is_horizontal", {arg("line", kLine)}, "bool", line_is_horizontal}};
rt::Function f4{{"line_is_vertical", {arg("line", kLine)}, "bool", line_is_vertical}};
// inclusive defaults to true, and bounded_line_with_y depends on that: its object path omits the
// argument and its kernel path passes a literal true. Change all three together.
rt::Function f5{{"_between_bounds",
                   {arg("x", "float"), arg("x1", "float"), arg("x2", "float"), arg("inclusive", "bool", boolean(true))},
                   "bool", between_bounds}};
rt::Function f6{{"x_between_bounds",
                   {arg("x", "float"), arg("x1", "float"), arg("x2", "float"), arg("inclusive", "bool", boolean(true))},
                   "bool", forward_bounds}};
// Same body as x_between_bounds; the separate entry exists for its parameter names, so that
// callers can pass y, y1 and y2 by keyword.
rt::Function f7{{"y_between_bounds",
                   {arg("y", "float"), arg("y1", "float"), arg("y2", "float"), arg("inclusive", "bool", boolean(true))},
                   "bool", forward_bounds}};
rt::Function f8{{"point_is_on_bounded_line",
                   {arg("point", "Union[Point, Tuple[float, float, float]]"),
                    arg("line", "Union[Line, Tuple[Tuple[float, float, float], Tuple[float, float, float]]]"),
                    arg("inclusive", "bool", boolean(true))},
                   "bool", point_is_on_bounded_line}};
// own_functions and the object paths look this function up by this exact string. If the names
// differed, the kernel check would no longer recognise it.
rt::Function f9{{"calculate_intersection_extended_line_with_x", {arg("line", kLine), arg("x", "float")}, "Point",
                   extended_line_with_x}};
rt::Function f10{{"get_line_function_parameters", {arg("line", kLine)}, "Tuple[float, float]",
                   get_line_function_parameters}};
// The result is optional because parallel lines give None, unlike the Point that the function with
// a given x returns.
rt::Function f11{{"calculate_intersection_extended_lines", {arg("extended_line1", kLine), arg("extended_line2", kLine)},
                   kOptPoint, extended_lines}};
rt::Function f12{{"calculate_intersection_bounded_line_extended_line",
                   {arg("bounded_line", kLine), arg("extended_line", kLine), arg("inclusive", "bool", boolean(true))},
                   kOptPoint, bounded_line_extended_line}};
// The first line matters for the result: when both segments meet, the crossing computed with
// bounded_line1 as the bounded one is returned.
rt::Function f13{{"calculate_intersection_bounded_lines",
                   {arg("bounded_line1", kLine), arg("bounded_line2", kLine), arg("inclusive", "bool", boolean(true))},
                   kOptPoint, bounded_lines}};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
