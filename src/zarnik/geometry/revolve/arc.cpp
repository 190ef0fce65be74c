// Arc: a circular arc in the x-y plane from a start to an end point about a centre, the short or
// the long way round. The three points are stored untransformed and read through the
// transformation; every measure is computed at each access.
#include <cmath>

#include "zarnik/geometry/fast_path.hpp"
#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/revolve/arc_kernel.hpp"
#include "zarnik/geometry/revolve/revolve.hpp"

using geo::attr;
using geo::steal;
using rv::truth;

namespace {
namespace ZARNIK_UNIT {

// Per point of a discretisation, as measured: the Point, its dict, three float64 scalars, a list slot
// and the row of the tiled array.
constexpr double kBytesPerPoint = 200;

// Builds the three points, then checks equal distance, the plane and the segment count in that
// order, so the first failed check decides the error message. The arc's own attributes are set
// only after all the checks, so a refused arc never receives its points.
PyObject* init(rt::Call& c) {
    auto [self, centre_point, start_point, end_point, short_arc, n_segments, color, identifier] = c.params<8>();
    geo::init_transformable(c, self, identifier);
    py::object point = c.global(N("Point"));
    py::object centre = geo::splat(point, centre_point);
    py::object start = geo::splat(point, start_point);
    py::object end = geo::splat(point, end_point);
    py::object to_start = steal(PyObject_CallMethodOneArg(centre.ptr(), N("vector_to"), start.ptr()));
    // The distances are compared as squares, which needs no square root but means the tolerance
    // applies to the squares: radii 10 and 10.1 are compared as 100 and 102.01.
    py::object squared_start = attr(to_start, N("squared_magnitude"));
    py::object to_end = steal(PyObject_CallMethodOneArg(centre.ptr(), N("vector_to"), end.ptr()));
    py::object squared_end = attr(to_end, N("squared_magnitude"));
    if (!geo::close_default(c, squared_start, squared_end))
        return rt::fail(PyExc_ValueError,
                        "Only circular arcs are possible. start_point and end-point should have the same distance "
                        "to the centre.");
    py::object zero = py::int_(0);
    // The plane is checked on the points as given, before any transformation is applied to them.
    for (py::handle p : {centre, start, end})
        if (!geo::close_default(c, attr(p, N("z")), zero))
            return rt::fail(PyExc_ValueError, "Arc can only be drawn in xy plane (z=0)");
    py::object one = py::int_(1);
    // One segment is the smallest count allowed. The export asks for n_segments + 1 points, so
    // this limit also keeps it at the two points that discretize demands.
    if (rv::less(n_segments, one)) return rt::fail(PyExc_ValueError, "Arc argument 'n_segments' should be larger than 0");
    geo::set_attr(self, N("_orig_centre_point"), centre);
    geo::set_attr(self, N("_orig_start_point"), start);
    geo::set_attr(self, N("_orig_end_point"), end);
    // The flag is stored as passed, not turned into a bool; angle, discretize and revolve take its
    // truth when they need it.
    geo::set_attr(self, N("_short_arc"), short_arc);
    geo::set_attr(self, N("_n_segments"), n_segments);
    geo::set_attr(self, N("color"), color);
    Py_RETURN_NONE;
}

// The three accessors differ only in the stored point they name. The measures below go through
// these properties, so they describe the arc in its transformed position, while _to_trimesh reads
// the stored points directly.
py::object centre_point(rt::Call& c, rt::Args<1> a) { return fast::transformed_point(c, a[0], N("_orig_centre_point")); }
py::object start_point(rt::Call& c, rt::Args<1> a) { return fast::transformed_point(c, a[0], N("_orig_start_point")); }
py::object end_point(rt::Call& c, rt::Args<1> a) { return fast::transformed_point(c, a[0], N("_orig_end_point")); }
PyObject* n_segments(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_n_segments"));
}
PyObject* short_arc(rt::Call& c) {
    auto [self] = c.params<1>();
    return geo::get_attr(self.ptr(), N("_short_arc"));
}

// Measured from the centre to the start point alone; the constructor has already required the end
// point to lie at the same distance. A failed attribute lookup comes back as null with the error
// set.
PyObject* radius(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object centre = attr(self, N("centre_point"));
    py::object start = attr(self, N("start_point"));
    py::object v = steal(PyObject_CallMethodOneArg(centre.ptr(), N("vector_to"), start.ptr()));
    return geo::get_attr(v.ptr(), N("magnitude"));
}

// atan2(p.y - centre.y, p.x - centre.x)
py::object angle_about(rt::Call& c, py::handle p, py::handle centre) {
    // atan2 takes the two differences separately, so it keeps the quadrant and also works when dx
    // is 0. A point one unit left of the centre gives dy = 0 and dx = -1, hence pi.
    py::object atan2 = attr(c.global(N("math")), N("atan2"));
    py::object py_ = attr(p, N("y"));
    py::object cy = attr(centre, N("y"));
    py::object dy = rv::sub(py_, cy);
    py::object px = attr(p, N("x"));
    py::object cx = attr(centre, N("x"));
    py::object dx = rv::sub(px, cx);
    return geo::call(atan2, {dy, dx});
}

PyObject* theta1_theta2(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object centre = attr(self, N("centre_point"));
    py::object start = attr(self, N("start_point"));
    py::object end = attr(self, N("end_point"));
    // The numbering runs against the direction of the arc: theta1 belongs to the end and theta2 to
    // the start. With the centre at the origin, start (1, 0) and end (0, 1), the pair is (pi/2,
    // 0).
    py::object theta1 = angle_about(c, end, centre);
    py::object theta2 = angle_about(c, start, centre);
    return py::make_tuple(theta1, theta2).release().ptr();
}

PyObject* theta(py::handle self, Py_ssize_t i) {
    // The whole pair is computed even though one entry is returned, so code that needs both angles
    // should read theta1_theta2 once, as angle does.
    py::object pair = attr(self, N("theta1_theta2"));
    return PySequence_GetItem(pair.ptr(), i);
}
PyObject* theta1(rt::Call& c) {
    auto [self] = c.params<1>();
    return theta(self, 0);
}
PyObject* theta2(rt::Call& c) {
    auto [self] = c.params<1>();
    return theta(self, 1);
}

// The order here is start, end, centre, whereas the constructor takes the centre first. All three
// are the transformed points.
PyObject* geometries(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object s = attr(self, N("start_point"));
    py::object e = attr(self, N("end_point"));
    py::object m = attr(self, N("centre_point"));
    return py::make_tuple(s, e, m).release().ptr();
}

// Works from the absolute difference of the two end angles, so the result carries no direction.
// With ends at 170 and -170 degrees the difference is 340: the short arc returns 360 - 340 = 20
// degrees and the long one keeps 340, both in radians. At exactly half a turn both ways give pi.
PyObject* angle(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object pair[2];
    geo::unpack(attr(self, N("theta1_theta2")), pair, 2);
    py::object diff = rv::absolute(rv::sub(pair[1], pair[0]));
    py::object pi = rv::pi(c);
    bool short_way = rv::truth(attr(self, N("_short_arc")));
    // Short: diff when diff <= pi; long: diff when diff > pi; otherwise the rest of the turn.
    bool keep = short_way ? !rv::less(pi, diff) : rv::less(pi, diff);
    if (keep) return diff.release().ptr();
    return rv::sub(rv::two_pi(c), diff).release().ptr();
}

// Arc length as angle times radius, which needs the angle in radians: a quarter turn at radius 2
// gives pi. The angle already accounts for the short or long way round.
PyObject* length(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object a = attr(self, N("angle"));
    py::object r = attr(self, N("radius"));
    return rv::mul(a, r).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Discretisation

// The transformed points and flag of a plain library arc: 1 read (`f` holding the classes
// checked), 0 not plain, -1 error.
int read_plain_arc(rt::Call& c, py::handle arc, arc::Arc& out, fast::Fast& f) {
    int rc = fast::fast_begin(c.globals, f);
    // Both 0 and -1 are passed on unchanged, so the caller can tell an arc that needs the
    // object-level path from a real Python error.
    if (rc != 1) return rc;
    py::object cls = fast::held_item(c.globals, N("Arc"));
    // A missing global is not an error here: it only means that the kernel cannot be used.
    if (!cls) return PyErr_Occurred() ? -1 : 0;
    // The world fast_begin asked still answers: the lookup in between ran nothing (exact str keys).
    if (!rt::own_class(f.world, cls.ptr()) || !Py_IS_TYPE(arc.ptr(), (PyTypeObject*)cls.ptr())) return 0;
    // The object-level path converts its points through the spherical_to_cartesian global. If that
    // has been replaced, the kernel would bypass the replacement, so such a module is left to the
    // object-level path.
    if (!rt::own_globals(f.world, {N("cartesian_to_spherical"), N("spherical_to_cartesian")})) return 0;
    PyObject* d = PyObject_GenericGetDict(arc.ptr(), nullptr);
    if (!d) return -1;
    // This holds the new reference; d stays in use as a plain pointer to the same dict and is
    // valid only while dict lives.
    py::object dict = steal(d);
    // No member shadowed on the arc (the objects would call it), and no key that runs app code.
    if (!rt::shadows_nothing(d, cls.ptr())) return 0;
    // The names and the output arrays are paired by position, so a change in the order of one must
    // be made in the other.
    PyObject* names[3] = {N("_orig_centre_point"), N("_orig_start_point"), N("_orig_end_point")};
    double* xyz[3] = {out.centre, out.start, out.end};
    // Each entry held as soon as it is read: the next lookup may run app code (a str-subclass key
    // of the same text) that replaces it.
    py::object m = fast::held_item(d, N("_transformation"));
    // The flag is looked up only if the transformation was found, so the second lookup never
    // starts with an error pending. The pointer is borrowed, which is enough because it is read
    // before the next lookup.
    PyObject* flag = m ? PyDict_GetItemWithError(d, N("_short_arc")) : nullptr;
    if (!flag) return PyErr_Occurred() ? -1 : 0;
    if (!fast::plain_truth(flag, out.short_arc)) return 0;
    // A return other than 1 can leave some of the coordinates in out filled and others not, so
    // callers may use it only after 1.
    for (int i = 0; i < 3; ++i) {
        py::object p = fast::held_item(d, names[i]);
        if (!p) return PyErr_Occurred() ? -1 : 0;
        rc = fast::read_transformed(f, p.ptr(), m.ptr(), xyz[i]);
        if (rc != 1) return rc;
    }
    return 1;
}

// The kernel's points as the library's Points of float64 scalars, of the class checked own.
py::object kernel_points(rt::Call& c, const std::vector<double>& xyz, py::object point_cls) {
    rv::Maker make(c, std::move(point_cls));
    // The kernel writes x, y, z one after another, so six doubles give two points.
    std::size_t n = xyz.size() / 3;
    std::vector<py::object> points;
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) points.push_back(make.point(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
    return rt::ops::list_of(std::move(points));
}

// The azimuth phi of a local spherical triple in (0, 2pi]: phi when positive, else phi + 2pi.
py::object positive_azimuth(rt::Call& c, py::handle spherical) {
    // Entry 2 of the triple is the azimuth, the same position that the discretisation overwrites
    // as column 2 of its rows.
    py::object phi = steal(PySequence_GetItem(spherical.ptr(), 2));
    py::object zero = py::int_(0);
    // The comparison is strict, so an azimuth of 0 becomes 2pi and one of -pi/2 becomes 3pi/2.
    if (rv::less(zero, phi)) return phi;
    return rv::add(phi, rv::two_pi(c));
}

// Refuses a count of points that cannot fit, before numpy is asked for the array.
void ensure_points_fit(py::handle num) {
    PyObject* index = PyNumber_Index(num.ptr());
    if (!index) {
        PyErr_Clear();  // not an integer: the tiling refuses it with its own error
        return;
    }
    py::object held = steal(index);
    // PyLong_AsDouble returns -1.0 with an error set when the integer is too large. discretize has
    // already refused counts below two, so -1.0 cannot be a real count here.
    double n = PyLong_AsDouble(index);
    if (n == -1.0 && PyErr_Occurred()) PyErr_Clear();  // beyond a double: surely too many
    // The count is weighed at 200 bytes a point, so a billion points are taken as 2e11 bytes; a
    // count beyond a double is passed as infinity.
    rv::ensure_fits(n == -1.0 ? HUGE_VAL : n, kBytesPerPoint);
}

// Works in spherical coordinates about the centre: the start point's triple is repeated num times,
// its azimuth column is replaced by evenly spaced angles, and each row is turned back and shifted
// by the centre. The distance and the other angle come from the start point throughout; the end
// point contributes only its azimuth.
py::object discretized_generically(rt::Call& c, py::handle self, py::handle num) {
    py::object np = c.global(N("np"));
    py::object centre = attr(self, N("centre_point"));
    PyObject* local_kw = RT_KWNAMES("local_origin", "spherical");
    py::object start = attr(self, N("start_point"));
    py::object start_local = geo::call_method(start, N("get_local_coordinates"), {centre, Py_True}, local_kw);
    py::object end = attr(self, N("end_point"));
    py::object end_local = geo::call_method(end, N("get_local_coordinates"), {centre, Py_True}, local_kw);
    ensure_points_fit(num);
    py::object one = py::int_(1);
    // Repeating the triple with (num, 1) gives num rows of three columns, each of which can then
    // receive its own azimuth.
    py::object rows = geo::call_method(np, N("tile"), {start_local, py::make_tuple(num, one)});
    py::object start_phi = positive_azimuth(c, start_local);
    py::object end_phi = positive_azimuth(c, end_local);
    // Both azimuths lie in (0, 2pi], so the signed difference is strictly between -2pi and 2pi and
    // one added or subtracted turn is enough below.
    py::object diff_total = rv::sub(end_phi, start_phi);
    py::object pi = rv::pi(c), two_pi = rv::two_pi(c);
    py::object minus_pi = steal(PyNumber_Negative(pi.ptr()));
    py::object zero = py::int_(0);
    // The short way needs a sweep from -pi to pi. From 350 to 10 degrees the difference is -340,
    // which becomes 20, so the arc crosses the zero direction instead of going back round. A
    // difference of exactly half a turn is kept with its sign.
    if (rv::truth(attr(self, N("_short_arc")))) {
        if (rv::less(diff_total, minus_pi))
            diff_total = rv::add(diff_total, two_pi);
        else if (rv::less(pi, diff_total))
            diff_total = rv::sub(diff_total, two_pi);
    } else {
        // The long way replaces a sweep of less than half a turn by its complement in the opposite
        // direction: from 90 to 180 degrees the difference of 90 becomes -270.
        if (rv::less(minus_pi, diff_total) && rv::less(diff_total, zero))
            diff_total = rv::add(diff_total, two_pi);
        else if (rv::less(zero, diff_total) && rv::less(diff_total, pi))
            diff_total = rv::sub(diff_total, two_pi);
    }
    // num points have num - 1 gaps between them. discretize refuses fewer than two points, so the
    // division does not meet a zero.
    py::object last = rv::sub(num, one);
    py::object d_angle = rv::div(diff_total, last);
    py::list angles;
    py::object i = py::int_(0);
    while (rv::less(i, num)) {
        py::object a;
        // The first and last angles are taken directly, so rounding in the step cannot move the
        // ends. The angles between are wrapped by Python's remainder, which is not negative for a
        // positive divisor: a start of 30 degrees with a step of -60 gives -30, then 330.
        if (geo::equal(i.ptr(), zero.ptr()) == 1)
            a = start_phi;
        else if (geo::equal(i.ptr(), last.ptr()) == 1)
            a = end_phi;
        else
            a = steal(PyNumber_Remainder(rv::add(start_phi, rv::mul(i, d_angle)).ptr(), two_pi.ptr()));
        if (PyErr_Occurred()) throw rt::Raised{};
        // Angles above pi, up to and including 2pi, move down one turn, which leaves the azimuths
        // in (-pi, pi]: 3pi/2 becomes -pi/2 and 2pi becomes 0.
        if (rv::less(pi, a) && !rv::less(two_pi, a)) a = rv::sub(a, two_pi);
        angles.append(a);
        i = rv::add(i, one);
    }
    // This is the index [:, 2], so one assignment replaces the azimuth of every row; it relies on
    // the loop having produced one angle per row.
    py::object column = py::make_tuple(steal(PySlice_New(nullptr, nullptr, nullptr)), py::int_(2));
    if (PyObject_SetItem(rows.ptr(), column.ptr(), angles.ptr()) < 0) throw rt::Raised{};
    // The rows are relative to the centre, so the centre is made into an array that can be added
    // to each converted row.
    py::object origin = geo::call_method(np, N("array"), {steal(PySequence_Tuple(centre.ptr()))});
    py::object to_cartesian = c.global(N("spherical_to_cartesian"));
    py::object point = c.global(N("Point"));
    py::list points;
    py::object it = steal(PyObject_GetIter(rows.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object row = steal(raw);
        py::object cartesian = geo::call(to_cartesian, {row});
        py::object global = rv::add(cartesian, origin);
        py::object xyz[3];
        for (int k = 0; k < 3; ++k) xyz[k] = steal(PySequence_GetItem(global.ptr(), k));
        points.append(geo::call(point, {xyz[0], xyz[1], xyz[2]}));
    }
    // PyIter_Next returns null both at the end and on failure; only the error state tells them
    // apart.
    if (PyErr_Occurred()) throw rt::Raised{};
    return std::move(points);
}

PyObject* discretize(rt::Call& c) {
    auto [self, num] = c.params<2>();
    py::object two = py::int_(2);
    // Two is the minimum because the start and the end are both part of the result and the spacing
    // divides by num - 1.
    if (rv::less(num, two)) return rt::fail(PyExc_ValueError, "Provides at least two points (start and end)");
    std::vector<double> xyz;
    py::object point_cls;
    // The kernel is tried first; when it declines, whatever it left in xyz is ignored and the
    // points are computed afresh from the objects.
    if (rv::plain_discretization(c, self, num, xyz, point_cls)) return kernel_points(c, xyz, point_cls).release().ptr();
    return discretized_generically(c, self, num).release().ptr();
}

// ---------------------------------------------------------------------------------------
// Revolving and export

PyObject* revolve(rt::Call& c) {
    auto [self, rotation_angle, material, identifier, kwargs] = c.params<5>();
    // The test runs for the short arc only and looks at the signs of the two end x values: -1 and
    // 2 give -2 and are refused, while an end on the axis gives 0 and passes.
    if (rv::truth(attr(self, N("_short_arc")))) {
        py::object sx = attr(attr(self, N("start_point")), N("x"));
        py::object ex = attr(attr(self, N("end_point")), N("x"));
        py::object zero = py::int_(0);
        if (rv::less(rv::mul(sx, ex), zero))
            return rt::fail(PyExc_ValueError, "Arc cannot be revolved when it intersects the y-axis");
    }
    // These three names are parameters of revolve itself, so a caller's values for them arrive
    // here and not in kwargs.
    py::dict options(py::arg("rotation_angle") = rotation_angle, py::arg("material") = material,
                     py::arg("identifier") = identifier);
    // ArcRevolve is looked up in the module's globals at each call, so it need not exist yet when
    // this class is defined.
    return geo::call_with(c.global(N("ArcRevolve")), self, options, kwargs).release().ptr();
}

// Rebuilds the arc from its stored, untransformed points and exports that one, so this arc's
// transformation does not enter the vertices. The new arc passes through the constructor and its
// checks again.
PyObject* to_trimesh(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object centre = attr(self, N("_orig_centre_point"));
    py::object start = attr(self, N("_orig_start_point"));
    py::object end = attr(self, N("_orig_end_point"));
    py::object flag = attr(self, N("short_arc"));
    py::object segments = attr(self, N("n_segments"));
    py::object color = attr(self, N("color"));
    py::object arc = geo::call(c.global(N("Arc")), {centre, start, end, flag, segments, color},
                               RT_KWNAMES("short_arc", "n_segments", "color"));
    py::object one = py::int_(1);
    // A path of n segments has n + 1 points, so the default of 30 segments asks for 31.
    py::object num = rv::add(segments, one);
    py::list vertices;
    std::vector<double> xyz;
    py::object point_cls;
    if (rv::plain_discretization(c, arc, num, xyz, point_cls)) {
        // The kernel's coordinates go straight into tuples of float64 scalars, without a Point
        // being created for each. The other branch turns its points into tuples as well, so
        // colored_path receives the same form from both.
        rv::Maker make(c);
        for (std::size_t i = 0; i < xyz.size(); i += 3)
            vertices.append(py::make_tuple(make.float64(xyz[i]), make.float64(xyz[i + 1]), make.float64(xyz[i + 2])));
    } else {
        // Called by name on the object, so a discretize that has been replaced on the class is
        // honoured.
        py::object points = geo::call_method(arc, N("discretize"), {num}, RT_KWNAMES("num"));
        for (py::handle p : points) vertices.append(steal(PySequence_Tuple(p.ptr())));
    }
    return geo::colored_path(c, vertices, color).release().ptr();
}

// Describes the class to the runtime. Each argument list must keep the order in which the function
// unpacks c.params after self: __init__ lists seven arguments and init unpacks eight values. The
// specification is static, so it is built on the first call and stays alive afterwards.
int define(PyObject* g) {
    using namespace rt;
    const char* point_like = geo::kPointLike;
    static const ClassSpec spec{
        "Arc",
        {"TransformableObject"},
        {
            method({"__init__",
                    {arg("centre_point", point_like), arg("start_point", point_like), arg("end_point", point_like),
                     arg("short_arc", "bool", boolean(true)), kwonly("n_segments", "int", integer(30)),
                     kwonly("color", "Color", computed(geo::black)), kwonly("identifier", "str", none())},
                    nullptr, init, nullptr,
                    "\n        :param centre_point: Centre of the circle the arc lies on.\n"
                    "        :param start_point: Point where the arc starts.\n"
                    "        :param end_point: Point where the arc ends.\n"
                    "        :param short_arc: True for the path of at most half a turn, False for the other.\n"
                    "        :param n_segments: Number of straight segments of the exported path.\n"
                    "        :param color: Colour of the exported path.\n"
                    "        :param identifier: object identifier\n        "}),
            property({"radius", {}, "float", radius}),
            property({"centre_point", {}, "Point", centre_point}),
            property({"start_point", {}, "Point", start_point}),
            property({"end_point", {}, "Point", end_point}),
            property({"n_segments", {}, "int", n_segments}),
            property({"theta1_theta2", {}, "Tuple[float, float]", theta1_theta2, nullptr,
                      "(angle of the end point, angle of the start point) about the centre, in (-pi, pi]."}),
            property({"theta1", {}, "float", theta1}),
            property({"theta2", {}, "float", theta2}),
            property({"short_arc", {}, "bool", short_arc}),
            property({"geometries", {}, "Tuple[Point, Point, Point]", geometries, nullptr, ":meta private:"}),
            property({"angle", {}, "float", angle, nullptr, "The swept angle in radians."}),
            property({"length", {}, "float", length}),
            method({"discretize", {arg("num", "int", integer(2))}, "List[Point]", discretize, nullptr,
                    "`num` points along the arc from the start to the end point."}),
            method({"revolve",
                    {kwonly("rotation_angle", "float", none()), kwonly("material", "Material", none()),
                     kwonly("identifier", "str", none()), varkw("kwargs", "Any")},
                    "'ArcRevolve'", revolve, nullptr, "The arc revolved about the global y-axis."}),
            method({"_to_trimesh", {}, "trimesh.parent.Geometry3D", to_trimesh, nullptr, ":meta private:"}),
        },
        "A circular arc in the x-y plane from a start point to an end point about a centre, the short "
        "or the long way round.",
    };
    return define_class(spec, g);
}

// Constructed during static initialisation, this object hands define to the runtime under the name
// Arc; nothing here calls define directly.
rt::Registrar reg("Arc", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

namespace rv {

// The discretisation of a plain arc in the kernel: true with `out` filled, false when the
// object-level computation must run.
bool plain_discretization(rt::Call& c, py::handle arc, py::handle num, std::vector<double>& out,
                          py::object& point_cls) {
    // Only an exact int is taken; a bool, an int subclass or a numpy integer goes to the
    // object-level path.
    if (!PyLong_CheckExact(num.ptr())) return false;
    int overflow = 0;
    long long n = PyLong_AsLongLongAndOverflow(num.ptr(), &overflow);
    // An integer beyond 64 bits sets overflow without raising a Python error, so returning false
    // is enough, and the object-level path then does its own size check.
    if (overflow || n < 2) return false;
    arc::Arc a;
    fast::Fast f;
    int rc = read_plain_arc(c, arc, a, f);
    if (rc < 0) throw rt::Raised{};
    if (rc == 0) return false;
    // The class is handed out with the coordinates so that the caller builds its points from the
    // very class that was checked, without another lookup. It is set before the kernel runs, so it
    // can be filled even when the result is false.
    point_cls = f.point_cls;
    // The size is checked before the kernel is asked to fill out, so an excessive count is refused
    // before its coordinates are produced.
    rv::ensure_fits((double)n, kBytesPerPoint);
    // A status other than Ok is not raised as an error; it sends the caller to the object-level
    // computation.
    return arc::discretize(a, (std::size_t)n, out) == arc::Status::Ok;
}

}  // namespace rv
