// Line: a segment between two stored, untransformed points, read through the transformation.
// Every derived value is computed at each access; transformed coordinates are numpy float64
// scalars, so degenerate arithmetic gives inf/nan with numpy's warning rather than an error.
#include <cmath>

#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/fast_path.hpp"
#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;
using geo::call;
using geo::close_atol;
using geo::close_kit;
using geo::truth;
using geo::splat;
using geo::unpack2;

namespace {
namespace ZARNIK_UNIT {
using geo::item;

// Hands back the comparison's own result object rather than a C++ bool, so methods can return it
// to Python unchanged; code that branches on it goes through truth first.
py::object eq(py::handle a, py::handle b) { return steal(PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ)); }



// self.direction(normalize=False)
py::object full_direction(py::handle self) {
    // The declared default of direction is normalize=True, which would lose the segment's length,
    // so False is passed explicitly. The method is looked up on the object, so a subclass that
    // overrides direction is respected.
    return geo::call_method(self, N("direction"), {Py_False}, RT_KWNAMES("normalize"));
}

// Both ends go through Point before they are compared, so the check rests on Point equality and
// not on whatever form the caller passed. The end points and the color are set only after that
// check passes; the init_transformable call has already run by then.
PyObject* init(rt::Call& c) {
    auto [self, start_point, end_point, color, identifier] = c.params<5>();
    geo::init_transformable(c, self, identifier);
    py::object point = c.global(N("Point"));
    py::object start = splat(point, start_point);
    py::object end = splat(point, end_point);
    // Coinciding ends would leave direction with a zero vector to normalize. overlap_result also
    // depends on this being a ValueError: that is how it learns that an overlap has shrunk to a
    // single point.
    if (truth(eq(start, end))) return rt::fail(PyExc_ValueError, "Start and end point may not coincide");
    geo::set_attr(self, N("_orig_start_point"), start);
    geo::set_attr(self, N("_orig_end_point"), end);
    geo::set_attr(self, N("color"), color);
    Py_RETURN_NONE;
}

py::object start_point(rt::Call& c, rt::Args<1> a) { return fast::transformed_point(c, a[0], N("_orig_start_point")); }
py::object end_point(rt::Call& c, rt::Args<1> a) { return fast::transformed_point(c, a[0], N("_orig_end_point")); }

// Item 0 is the start and item 1 the end, both read through the properties and so transformed. The
// index helper also lets 2 through, which a line has no item for, so that value is turned away
// here. For a negative result no exception is set here; the helper must have set one.
PyObject* getitem(rt::Call& c) {
    auto [self, index] = c.params<2>();
    int i = geo::xyz_index(index.ptr());
    if (i < 0) return nullptr;
    if (i == 2) return rt::fail(PyExc_IndexError, "list index out of range");
    return PyObject_GetAttr(self.ptr(), i == 0 ? N("start_point") : N("end_point"));
}

// Both points are read before the first yield, so changing the line between the two steps cannot
// pair an old start with a new end. s and e are bare handles that own nothing, hence keep has to
// hold the references while the generator is suspended.
rt::Gen iter(rt::GenArgs a) {
    auto [self] = a.params<1>();
    py::handle s = a.keep(attr(self, N("start_point")));
    py::handle e = a.keep(attr(self, N("end_point")));
    co_yield py::reinterpret_borrow<py::object>(s);
    co_yield py::reinterpret_borrow<py::object>(e);
}

// Equality depends on direction: start is compared with start and end with end, so Line(A, B)
// differs from Line(B, A). For an object that is not a Line the answer is NotImplemented, which
// lets Python try the other operand. If the starts differ, that result is returned and the ends
// are never read.
PyObject* line_eq(rt::Call& c) {
    auto [self, other] = c.params<2>();
    py::object cls = c.global(N("Line"));
    int is = PyObject_IsInstance(other.ptr(), cls.ptr());
    if (is < 0) return nullptr;
    if (!is) return geo::not_implemented();
    py::object mine = attr(self, N("start_point"));
    py::object theirs = attr(other, N("start_point"));
    py::object first = eq(mine, theirs);
    if (!truth(first)) return first.release().ptr();
    mine = attr(self, N("end_point"));
    theirs = attr(other, N("end_point"));
    return eq(mine, theirs).release().ptr();
}

PyObject* length(rt::Call& c) {
    auto [self] = c.params<1>();
    return PyObject_GetAttr(full_direction(self).ptr(), N("magnitude"));
}

// The vector runs from start to end, so swapping the ends flips its sign. Both points come from
// the transformed properties, which makes the result follow the current transformation.
PyObject* direction(rt::Call& c) {
    auto [self, normalize] = c.params<2>();
    py::object s = attr(self, N("start_point"));
    py::object e = attr(self, N("end_point"));
    py::object v = geo::call_method(s, N("vector_to"), {e});
    if (truth(normalize)) return geo::call_method(v, N("normalize")).release().ptr();
    return v.release().ptr();
}

// Compares the line's unit direction with the unit vector from one of its ends to the target,
// accepting either sign. For a line (0,0,0) to (2,0,0) and target (-3,0,0), vec is (-1,0,0): it
// does not equal (1,0,0), but its negation does, so the point is collinear although it lies
// outside the segment.
PyObject* collinear(rt::Call& c) {
    auto [self, point] = c.params<2>();
    py::object target = splat(c.global(N("Point")), point);
    py::object s = attr(self, N("start_point"));
    py::object differs = steal(PyObject_RichCompare(s.ptr(), target.ptr(), Py_NE));
    // A target equal to the start would give a zero vector, which has no direction to normalize.
    // Measuring from the end avoids that, since the constructor refuses lines whose ends coincide.
    py::object p = truth(differs) ? s : attr(self, N("end_point"));
    py::object vec = geo::call_method(geo::call_method(p, N("vector_to"), {target}), N("normalize"));
    py::object dir = geo::call_method(self, N("direction"));
    py::object same = eq(dir, vec);
    if (truth(same)) return same.release().ptr();
    py::object opposite = steal(PyNumber_Negative(vec.ptr()));
    return eq(dir, opposite).release().ptr();
}

// Because dir has unit length, the dot product t is the signed distance along the line from the
// start. With start (1,0,0), direction (1,0,0) and point (4,5,0), the vector to the point is
// (3,5,0), t is 3 and the result is (4,0,0). t is not clamped, so the projection can fall before
// the start or beyond the end.
py::object projection(rt::Call& c, py::handle self, py::handle point) {
    py::object dir = geo::call_method(self, N("direction"));
    py::object s = attr(self, N("start_point"));
    py::object t = geo::call_method(dir, N("dot"), {geo::call_method(s, N("vector_to"), {point})});
    py::object scaled = steal(PyNumber_Multiply(dir.ptr(), t.ptr()));
    py::object origin = splat(c.global(N("Vector")), s);
    py::object sum = steal(PyNumber_Add(scaled.ptr(), origin.ptr()));
    return splat(c.global(N("Point")), sum);
}

PyObject* project_point(rt::Call& c) {
    auto [self, point] = c.params<2>();
    return projection(c, self, point).release().ptr();
}

// Measures to the infinite line, since project_point does not clamp to the segment. For a line
// (0,0,0) to (1,0,0) the point (5,0,0) has distance 0, although it is 4 away from the nearer end.
PyObject* distance_to_point(rt::Call& c) {
    auto [self, point] = c.params<2>();
    py::object p = geo::call_method(self, N("project_point"), {point});
    return PyObject_GetAttr(geo::call_method(p, N("vector_to"), {point}).ptr(), N("magnitude"));
}

// np.array copies its input by default, so a caller can modify the returned array without touching
// the vector's coordinates.
py::object array_of(rt::Call& c, py::handle vector) {
    py::object coords = attr(vector, N("coordinates"));
    return geo::call_method(c.global(N("np")), N("array"), {coords});
}

PyObject* length_vector(rt::Call& c) {
    auto [self] = c.params<1>();
    return array_of(c, full_direction(self)).release().ptr();
}
PyObject* unit_vector(rt::Call& c) {
    auto [self] = c.params<1>();
    return array_of(c, geo::call_method(self, N("direction"))).release().ptr();
}

PyObject* geometries(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object s = attr(self, N("start_point"));
    py::object e = attr(self, N("end_point"));
    return py::make_tuple(s, e).release().ptr();
}

// Horizontal: y close and x not; vertical: x close and y not.
// The segment of a plain library line, read once; false when the objects must answer.
bool plain_segment(rt::Call& c, py::handle self, fast::Fast& f, seg::Seg& l) {
    // The return codes have three meanings: 1 goes on, 0 sends the caller to the object path, and
    // a negative value is a Python error that is rethrown here as a C++ exception. read_segment
    // runs only after fast_begin gave 1, and f and l may be used only when this returns true.
    int rc = fast::fast_begin(c.globals, f);
    if (rc == 1) rc = fast::read_segment(f, self.ptr(), l);
    if (rc < 0) throw rt::Raised{};
    return rc == 1;
}

// Two conditions must hold: one axis close and the other apart. A segment (0,1) to (4,1) has equal
// y and differing x, so it is horizontal. One that runs purely along z has both x and y close, and
// the second test makes it neither horizontal nor vertical.
PyObject* oriented(rt::Call& c, py::handle self, bool horizontal) {
    fast::Fast f;
    seg::Seg l;
    if (plain_segment(c, self, f, l))
        return PyBool_FromLong(horizontal ? seg::horizontal(l, f.tol) : seg::vertical(l, f.tol));
    PyObject* close_axis = horizontal ? N("y") : N("x");
    PyObject* apart_axis = horizontal ? N("x") : N("y");
    py::object s = attr(self, N("start_point"));
    py::object e = attr(self, N("end_point"));
    py::object a = attr(s, close_axis);
    py::object b = attr(e, close_axis);
    if (!close_kit(c, a, b)) Py_RETURN_FALSE;
    a = attr(s, apart_axis);
    b = attr(e, apart_axis);
    return PyBool_FromLong(!close_kit(c, a, b));
}

PyObject* horizontal(rt::Call& c) {
    auto [self] = c.params<1>();
    return oriented(c, self, true);
}
PyObject* vertical(rt::Call& c) {
    auto [self] = c.params<1>();
    return oriented(c, self, false);
}

PyObject* discretize(rt::Call& c) {
    auto [self, num] = c.params<2>();
    // The check uses Python equality, so 2.0 is accepted as well as 2. Any other value raises
    // NotImplementedError, and an error raised by the comparison itself is passed on.
    py::object two = py::int_(2);
    int is_two = PyObject_RichCompareBool(num.ptr(), two.ptr(), Py_EQ);
    if (is_two < 0) return nullptr;
    if (!is_two) return rt::fail(PyExc_NotImplementedError, "Discretization of line not support for num != 2 ");
    py::list out;
    out.append(attr(self, N("start_point")));
    out.append(attr(self, N("end_point")));
    return out.release().ptr();
}

PyObject* revolve(rt::Call& c) {
    auto [self, material, identifier, kwargs] = c.params<4>();
    py::dict options(py::arg("material") = material, py::arg("identifier") = identifier);
    return geo::call_with(c.global(N("LineRevolve")), self, options, kwargs).release().ptr();
}

// Returns slope a and intercept b of y = a*x + b, ignoring z. For (1,1) to (3,5), a is 4/2 = 2 and
// b is 1 - 2*1 = -1. A line whose x difference is close to zero has no such form and gives (nan,
// nan), so callers need to rule out vertical lines before comparing the parameters.
PyObject* line_function(rt::Call& c) {
    auto [self] = c.params<1>();
    fast::Fast f;
    seg::Seg l;
    if (plain_segment(c, self, f, l)) {
        if (num::isclose(l.ex - l.sx, 0.0, f.tol.rtol, f.tol.atol)) {
            py::object nan = attr(c.global(N("np")), N("nan"));
            return py::make_tuple(nan, nan).release().ptr();
        }
        // Whatever overflows, the difference included, numpy warns about: left to the objects.
        double a, b;
        if (seg::line_function(l, f.tol, a, b))
            return py::make_tuple(fast::float64(f, a), fast::float64(f, b)).release().ptr();
    }
    // The same steps on Python objects, reached either when the line is not a plain one or when
    // seg::line_function declined to give a result.
    py::object s = attr(self, N("start_point"));
    py::object e = attr(self, N("end_point"));
    py::object sx = attr(s, N("x")), sy = attr(s, N("y"));
    py::object ex = attr(e, N("x")), ey = attr(e, N("y"));
    py::object dx = steal(PyNumber_Subtract(ex.ptr(), sx.ptr()));
    py::object zero = py::int_(0);
    if (close_kit(c, dx, zero)) {
        py::object nan = attr(c.global(N("np")), N("nan"));
        return py::make_tuple(nan, nan).release().ptr();
    }
    py::object dy = steal(PyNumber_Subtract(ey.ptr(), sy.ptr()));
    py::object a = steal(PyNumber_TrueDivide(dy.ptr(), steal(PyNumber_Subtract(ex.ptr(), sx.ptr())).ptr()));
    py::object b = steal(PyNumber_Subtract(sy.ptr(), steal(PyNumber_Multiply(a.ptr(), sx.ptr())).ptr()));
    return py::make_tuple(a, b).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Overlap of collinear lines

// The pair in the order in which this line runs along `axis`.
PyObject* overlap_sign(py::handle self, py::handle overlap, PyObject* axis) {
    // Compares the sign of the pair's step with that of the line's step along the axis. For the
    // pair (2, 5) and a line running from x=6 to x=0, the pair rises while the line falls, so the
    // result is (5, 2). When the two agree, the object passed in is returned itself, not a copy.
    py::object hi = steal(PySequence_GetItem(overlap.ptr(), 1));
    py::object lo = steal(PySequence_GetItem(overlap.ptr(), 0));
    py::object zero = py::int_(0);
    // A zero step counts as not rising. The pair (3, 3) on a rising line is therefore swapped,
    // which leaves its values as they were.
    bool rising = truth(steal(PyObject_RichCompare(steal(PyNumber_Subtract(hi.ptr(), lo.ptr())).ptr(), zero.ptr(), Py_GT)));
    py::object e = attr(attr(self, N("end_point")), axis);
    py::object s = attr(attr(self, N("start_point")), axis);
    bool forward = truth(steal(PyObject_RichCompare(steal(PyNumber_Subtract(e.ptr(), s.ptr())).ptr(), zero.ptr(), Py_GT)));
    if (rising == forward) return py::reinterpret_borrow<py::object>(overlap).release().ptr();
    py::object second = steal(PySequence_GetItem(overlap.ptr(), 1));
    py::object first = steal(PySequence_GetItem(overlap.ptr(), 0));
    return py::make_tuple(second, first).release().ptr();
}

PyObject* sign_x(rt::Call& c) {
    auto [self, overlap] = c.params<2>();
    return overlap_sign(self, overlap, N("x"));
}
PyObject* sign_y(rt::Call& c) {
    auto [self, overlap] = c.params<2>();
    return overlap_sign(self, overlap, N("y"));
}

// Line(Point(x0, y0), Point(x1, y1)), or Point(x0, y0) when those two points coincide.
py::object overlap_result(rt::Call& c, py::handle x0, py::handle y0, py::handle x1, py::handle y1) {
    // Building the Line is itself the test for coinciding ends. Both points are made beforehand,
    // outside the part whose ValueError is caught, so a failure in Point(x0, y0) or Point(x1, y1)
    // reaches the caller.
    py::object point = c.global(N("Point"));
    py::object p0 = call(point, {x0, y0});
    py::object p1 = call(point, {x1, y1});
    PyObject* args[2] = {p0.ptr(), p1.ptr()};
    PyObject* line = PyObject_Vectorcall(c.global(N("Line")).ptr(), args, 2, nullptr);
    if (line) return steal(line);
    // Only a ValueError is read as "the ends coincide"; other exceptions go on to the caller. The
    // error has to be cleared before the next Python call, which must not start with an exception
    // pending.
    if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw rt::Raised{};
    PyErr_Clear();
    return call(c.global(N("Point")), {x0, y0});
}

// The pair keeps the line's running order and is not sorted: a line from x=5 to x=2 gives (5, 2).
// The find_overlap function called with it therefore receives descending pairs too.
py::object pair_of(py::handle line, PyObject* axis) {
    py::object s = attr(attr(line, N("start_point")), axis);
    py::object e = attr(attr(line, N("end_point")), axis);
    return py::make_tuple(s, e);
}


// Gives None, a Point or a Line, working in x and y only. Two vertical lines are compared by x and
// intersected in y; one vertical and one not gives None; otherwise both must share slope and
// intercept before their x and y ranges are intersected. A resulting Line runs in the direction of
// self, not of other.
PyObject* line_find_overlap(rt::Call& c) {
    auto [self, other, inclusive] = c.params<3>();
    py::object find = c.global(N("find_overlap"));
    bool self_vertical = truth(attr(self, N("vertical")));
    bool other_vertical = self_vertical && truth(attr(other, N("vertical")));
    if (self_vertical && other_vertical) {
        py::object sx = attr(attr(self, N("start_point")), N("x"));
        py::object ox = attr(attr(other, N("start_point")), N("x"));
        // Vertical lines at different x are parallel and cannot meet, however much their y ranges
        // overlap.
        if (!close_atol(c, sx, ox)) Py_RETURN_NONE;
        py::object x = attr(attr(self, N("start_point")), N("x"));
        py::object overlap = call(find, {pair_of(self, N("y")), pair_of(other, N("y")), inclusive});
        if (overlap.is_none()) Py_RETURN_NONE;
        overlap = geo::call_method(self, N("_check_overlap_sign_y"), {overlap});
        py::object y0 = item(overlap, 0);
        py::object y1 = item(overlap, 1);
        return overlap_result(c, x, y0, x, y1).release().ptr();
    }
    // If self is vertical here, other is not, as the case of two vertical lines has already
    // returned. This also keeps vertical lines away from get_line_function_parameters, whose nan
    // values could not be compared usefully.
    if (self_vertical || truth(attr(other, N("vertical")))) Py_RETURN_NONE;
    py::object my_a, my_b, other_a, other_b;
    unpack2(geo::call_method(self, N("get_line_function_parameters")), my_a, my_b);
    unpack2(geo::call_method(other, N("get_line_function_parameters")), other_a, other_b);
    // Equal slope alone only means parallel: y = 2x + 1 and y = 2x + 3 agree in a but differ in b,
    // and give None.
    if (!close_kit(c, my_a, other_a) || !close_kit(c, my_b, other_b)) Py_RETURN_NONE;
    py::object overlap_x = call(find, {pair_of(self, N("x")), pair_of(other, N("x")), inclusive});
    py::object overlap_y;
    py::object zero = py::int_(0);
    // On a level line each y range shrinks to a single value, leaving no interval to intersect.
    // The intercept is then the y of both ends, and the x overlap alone decides the result.
    if (close_kit(c, my_a, zero))
        overlap_y = py::make_tuple(my_b, my_b);
    else
        overlap_y = call(find, {pair_of(self, N("y")), pair_of(other, N("y")), inclusive});
    if (overlap_x.is_none() || overlap_y.is_none()) Py_RETURN_NONE;
    // The x and y overlaps were found independently, so both must be put in this line's order
    // before being paired into corners. Take a line from (0,4) to (4,0) with overlaps (1,3) in x
    // and (1,3) in y: y is turned to (3,1), giving (1,3) and (3,1), which lie on the line.
    // Unturned, the corners would be (1,1) and (3,3), which do not.
    overlap_x = geo::call_method(self, N("_check_overlap_sign_x"), {overlap_x});
    overlap_y = geo::call_method(self, N("_check_overlap_sign_y"), {overlap_y});
    py::object x0 = item(overlap_x, 0);
    py::object y0 = item(overlap_y, 0);
    py::object x1 = item(overlap_x, 1);
    py::object y1 = item(overlap_y, 1);
    return overlap_result(c, x0, y0, x1, y1).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Export

PyObject* to_trimesh(rt::Call& c) {
    // Reads the stored points and not the start_point and end_point properties, so the exported
    // coordinates do not include the transformation.
    auto [self] = c.params<1>();
    py::object s = steal(PySequence_Tuple(attr(self, N("_orig_start_point")).ptr()));
    py::object e = steal(PySequence_Tuple(attr(self, N("_orig_end_point")).ptr()));
    return geo::colored_path(c, py::make_tuple(s, e), attr(self, N("color"))).release().ptr();
}

// Binds the functions above to their Python names and signatures. Each params count is self plus
// the arguments listed here, in the same order: __init__ lists four and unpacks five. Adding or
// reordering an argument means changing both places. __iter__ leaves the plain function slot null
// and fills the generator slot instead.
int define(PyObject* g) {
    using namespace rt;
    const char* point_like = geo::kPointLike;
    static const ClassSpec spec{
        "Line",
        {"TransformableObject"},
        {
            method({"__init__",
                    {arg("start_point", point_like), arg("end_point", point_like),
                     kwonly("color", "Color", computed(geo::black)), kwonly("identifier", "str", none())},
                    nullptr,
                    init}),
            method({"__getitem__", {arg("index", "int")}, "Point", getitem}),
            method({"__iter__", {}, "Iterator[Point]", nullptr, iter}),
            method({"__eq__", {arg("other", "object")}, "bool", line_eq}),
            property({"start_point", {}, "Point", start_point}),
            property({"end_point", {}, "Point", end_point}),
            property({"length", {}, "float", length}),
            method({"direction", {arg("normalize", "bool", boolean(true))}, "Vector", direction}),
            method({"collinear", {arg("point", point_like)}, "bool", collinear}),
            method({"project_point", {arg("point", point_like)}, "Point", project_point}),
            method({"distance_to_point", {arg("point", point_like)}, "float", distance_to_point}),
            property({"length_vector", {}, "np.ndarray", length_vector}),
            property({"unit_vector", {}, "np.ndarray", unit_vector}),
            property({"geometries", {}, "Tuple[Point, Point]", geometries, nullptr, ":meta private:"}),
            property({"horizontal", {}, "bool", horizontal}),
            property({"vertical", {}, "bool", vertical}),
            method({"discretize", {arg("num", "int", integer(2))}, "List[Point]", discretize, nullptr,
                    ":meta private:"}),
            method({"revolve",
                    {kwonly("material", "Material", none()), kwonly("identifier", "str", none()),
                     varkw("kwargs", "Any")},
                    "'LineRevolve'", revolve, nullptr, "The line revolved a full turn about the global y-axis."}),
            method({"get_line_function_parameters", {}, "Tuple[float, float]", line_function}),
            method({"find_overlap", {arg("other", "'Line'"), arg("inclusive", "bool", boolean(false))},
                    "Optional[Union[Point, 'Line']]", line_find_overlap}),
            method({"_check_overlap_sign_x", {arg("overlap", "Tuple[float, float]")}, "Tuple[float, float]", sign_x}),
            method({"_check_overlap_sign_y", {arg("overlap", "Tuple[float, float]")}, "Tuple[float, float]", sign_y}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh}),
        },
        "A straight segment between two points, stored untransformed and read through the transformation.",
    };
    return define_class(spec, g);
}

// An object at namespace scope, so its constructor runs during static initialization and hands
// over define under the name Line without an explicit call.
rt::Registrar reg("Line", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
