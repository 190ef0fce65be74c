#include "zarnik/geometry/polygons/polyline_fast.hpp"

#include <cmath>
#include <cstring>

#include "runtime/guard.hpp"
#include "zarnik/geometry/fast_path.hpp"
#include "zarnik/geometry/polygons/polyline_kernel.hpp"
#include "zarnik/geometry/polygons/profile_kernel.hpp"

using geo::steal;

namespace polyline {

namespace {
namespace ZARNIK_UNIT {

using Points = std::vector<pl::Pt>;

struct Ctx {
    fast::Fast f;
    py::object polyline_cls;  // held: numpy calls and lookups may run app code that rebinds it
    py::object np;
    py::object float64;
    fast::AskAgain point_again;  // new_point's, at the first point built
};

py::object borrow(PyObject* o) { return py::reinterpret_borrow<py::object>(o); }

// The module functions the object-level algorithms reach through the globals: the kernel
// stands in for them only while each is still the module's own.
bool own_globals(const rt::Asked& g) {
    return rt::own_globals(
        g, {N("_current_next"), N("point_is_on_bounded_line"), N("calculate_intersection_bounded_lines"),
            N("calculate_intersection_bounded_line_extended_line"), N("calculate_intersection_extended_lines"),
            N("calculate_intersection_extended_line_with_x"), N("get_line_function_parameters"),
            N("line_is_horizontal"), N("line_is_vertical"), N("_between_bounds"), N("find_overlap")});
}

int begin(rt::Call& c, Ctx& x) {
    int rc = fast::fast_begin(c.globals, x.f);
    if (rc != 1) return rc;
    x.polyline_cls = fast::held_item(c.globals, N("Polyline"));
    if (!x.polyline_cls) return PyErr_Occurred() ? -1 : 0;
    // Polyline, Line and Point as the module made them: every member the objects would call is own.
    // The world fast_begin asked still answers: the lookup in between ran nothing (exact str keys).
    if (!rt::own_class(x.f.world, x.polyline_cls.ptr()) || !own_globals(x.f.world)) return 0;
    x.np = fast::held_item(c.globals, N("np"));
    if (!x.np) return PyErr_Occurred() ? -1 : 0;
    PyObject* f64 = PyObject_GetAttr(x.np.ptr(), N("float64"));
    if (!f64) return -1;
    x.float64 = steal(f64);
    return 1;
}

// A number that every reading of it (numpy, math.isclose, Point) takes as this finite double
// without running app code: an exact float or int, or a numpy float64.
bool plain_value(Ctx& x, PyObject* v, double& out) {
    if (Py_IS_TYPE(v, geo::float_subtype(x.float64.ptr())))
        out = PyFloat_AS_DOUBLE(v);
    else if (!rt::plain_number(v, out))
        return false;
    return std::isfinite(out);
}

// A point argument that is the module's own Point of plain numbers.
int plain_point(Ctx& x, PyObject* o, pl::Pt& out) {
    if (!Py_IS_TYPE(o, (PyTypeObject*)x.f.point_cls.ptr())) return 0;
    double xyz[3];
    int rc = fast::read_point_like(x.f, o, xyz);
    if (rc == 1) out = {xyz[0], xyz[1], xyz[2]};
    return rc;
}

bool own_state(PyObject* d) {
    Py_ssize_t pos = 0;
    PyObject *k, *v;
    while (PyDict_Next(d, &pos, &k, &v))
        if (k != N("_orig_points") && k != N("color") && k != N("_transformation") && k != N("_identifier"))
            return false;
    return true;
}

// All points through a matrix other than the identity: one matmul of the (n, 4, 1) stack of
// columns, which numpy computes with the same matrix-vector product as `m.dot(column)`.
int transform(Ctx& x, PyObject* m, Points& pts) {
    Py_buffer view;
    if (PyObject_GetBuffer(m, &view, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0) {
        PyErr_Clear();
        return 0;
    }
    if (view.len != 16 * (Py_ssize_t)sizeof(double)) {
        PyBuffer_Release(&view);
        return 0;
    }
    double largest = 0;
    bool finite = true;
    for (int i = 0; i < 16; ++i) {
        double v;
        std::memcpy(&v, (const char*)view.buf + i * sizeof v, sizeof v);
        finite = finite && std::isfinite(v);
        largest = std::fmax(largest, std::fabs(v));
    }
    PyBuffer_Release(&view);
    double reach = 1;
    for (const pl::Pt& p : pts) reach = std::fmax(reach, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
    // Products that could overflow would warn in numpy: left to the object level, once.
    if (!finite || largest * reach > 1e300) return 0;
    std::size_t n = pts.size();
    py::object raw = steal(PyBytes_FromStringAndSize(nullptr, (Py_ssize_t)(n * 4 * sizeof(double))));
    double* column = (double*)PyBytes_AS_STRING(raw.ptr());
    for (std::size_t i = 0; i < n; ++i) {
        column[4 * i] = pts[i].x;
        column[4 * i + 1] = pts[i].y;
        column[4 * i + 2] = pts[i].z;
        column[4 * i + 3] = 1.0;
    }
    py::object flat = rt::ops::call(rt::ops::attr(x.np, N("frombuffer")), {raw, x.float64}, RT_KWNAMES("dtype"));
    py::object stack = rt::ops::call_method(flat, N("reshape"), {py::int_(n), py::int_(4), py::int_(1)});
    py::object product = rt::ops::call(rt::ops::attr(x.np, N("matmul")), {py::handle(m), stack});
    if (PyObject_GetBuffer(product.ptr(), &view, PyBUF_RECORDS_RO) < 0) {
        PyErr_Clear();
        return 0;
    }
    int rc = view.ndim == 3 && (std::size_t)view.shape[0] == n && view.shape[1] == 4 && view.shape[2] == 1 &&
             view.itemsize == 8 && fast::is_format_double(view.format);
    for (std::size_t i = 0; i < n && rc; ++i) {
        double v[3];
        for (int k = 0; k < 3; ++k) {
            std::memcpy(&v[k], (const char*)view.buf + i * view.strides[0] + k * view.strides[1], sizeof(double));
            rc = rc && std::isfinite(v[k]);
        }
        pts[i] = {v[0], v[1], v[2]};
    }
    PyBuffer_Release(&view);
    return rc;
}

// The transformed points of a plain polyline: 1 read, 0 not plain, -1 error.
int read(Ctx& x, PyObject* poly, Points& out) {
    if (!Py_IS_TYPE(poly, (PyTypeObject*)x.polyline_cls.ptr())) return 0;
    PyObject* d = PyObject_GenericGetDict(poly, nullptr);
    if (!d) return -1;
    py::object dict = steal(d);
    if (!own_state(d)) return 0;
    py::object stored = fast::held_item(d, N("_orig_points"));
    py::object m = stored ? fast::held_item(d, N("_transformation")) : py::object();
    if (!m) return PyErr_Occurred() ? -1 : 0;
    if (!PyList_CheckExact(stored.ptr()) && !PyTuple_CheckExact(stored.ptr())) return 0;
    int kind = fast::matrix_kind(x.f, m.ptr());
    if (kind < 0) return -1;
    if (kind == 2) return 0;
    // The items taken first: reading a point may run app code (a str-subclass key in its dict)
    // that changes the list.
    py::object items = steal(PySequence_Tuple(stored.ptr()));
    Py_ssize_t n = PyTuple_GET_SIZE(items.ptr());
    out.resize(n);
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyObject* e = PyTuple_GET_ITEM(items.ptr(), i);
        if ((PyTuple_CheckExact(e) || PyList_CheckExact(e)) && PySequence_Fast_GET_SIZE(e) != 3) return 0;
        double xyz[3];
        int rc = fast::read_point_like(x.f, e, xyz);
        if (rc != 1) return rc;
        out[i] = {xyz[0], xyz[1], xyz[2]};
    }
    if (kind == 0) return n ? transform(x, m.ptr(), out) : 1;
    // x * 1 plus terms that include the +0.0 of the homogeneous 1: a zero comes out as +0.0.
    for (pl::Pt& p : out) p = {p.x + 0.0, p.y + 0.0, p.z + 0.0};
    return 1;
}

// float64 scalars of `values`, made by numpy in one pass. A tuple: the callers keep a pointer to
// its items while they allocate, and a collection there can run app code that reaches any list.
py::tuple scalars(Ctx& x, const std::vector<double>& values) {
    py::object raw = steal(PyBytes_FromStringAndSize((const char*)values.data(), values.size() * sizeof(double)));
    py::object flat = rt::ops::call(rt::ops::attr(x.np, N("frombuffer")), {raw, x.float64}, RT_KWNAMES("dtype"));
    py::tuple out = steal(PySequence_Tuple(flat.ptr()));
    // The callers index the items by position. numpy is the one recorded at start-up, as the check
    // found it, but app code run by a collection since may have patched np.frombuffer.
    if ((std::size_t)PyTuple_GET_SIZE(out.ptr()) != values.size()) {
        PyErr_Format(PyExc_ValueError, "np.frombuffer returned %zd values, expected %zu float64 values",
                     PyTuple_GET_SIZE(out.ptr()), values.size());
        throw rt::Raised{};
    }
    return out;
}

// Point(*coords) for float64 coordinates. While the class is own (begin, and asked again), its
// constructor only stores the three numbers (z defaulting to 0): the instance is made directly.
py::object new_point(Ctx& x, PyObject* const* coords, std::size_t n) {
    PyTypeObject* t = (PyTypeObject*)x.f.point_cls.ptr();
    // Asked at the first point built: the reading is done by then.
    if (!x.point_again.still_own([&] { return rt::own_class(x.f.point_cls.ptr(), x.f.globals); }))
        return steal(PyObject_Vectorcall(x.f.point_cls.ptr(), coords, n, nullptr));
    py::object point = steal(t->tp_alloc(t, 0));
    py::object zero = steal(PyLong_FromLong(0));
    PyObject* values[3] = {coords[0], coords[1], n == 3 ? coords[2] : zero.ptr()};
    PyObject* names[3] = {N("_x"), N("_y"), N("_z")};
    for (int i = 0; i < 3; ++i)
        if (PyObject_GenericSetAttr(point.ptr(), names[i], values[i]) < 0) throw rt::Raised{};
    return point;
}

// A Point of `dims` float64 numbers for each run of `dims` in `values`. Held in C++ until the
// result list is made from them: a list made first would be half filled at every allocation.
std::vector<py::object> new_points(Ctx& x, const std::vector<double>& values, int dims) {
    const std::size_t n = values.size() / dims;
    py::tuple flat = scalars(x, values);
    std::vector<py::object> out;
    out.reserve(n);
    PyObject** items = ((PyTupleObject*)flat.ptr())->ob_item;
    for (std::size_t i = 0; i < n; ++i) out.push_back(new_point(x, items + dims * i, dims));
    return out;
}

std::vector<double> coordinates(const Points& pts) {
    std::vector<double> values;
    values.reserve(3 * pts.size());
    for (const pl::Pt& p : pts) values.insert(values.end(), {p.x, p.y, p.z});
    return values;
}

// Point(float64, float64, float64) for each of `pts`.
py::list point_list(Ctx& x, const Points& pts) {
    return rt::ops::list_of(new_points(x, coordinates(pts), 3));
}

// Point(float64(x), float64(y)), z left at its default, for each crossing.
std::vector<double> coordinates(const std::vector<pl::Crossing>& cs) {
    std::vector<double> values;
    values.reserve(2 * cs.size());
    for (const pl::Crossing& p : cs) values.insert(values.end(), {p.x, p.y});
    return values;
}
py::list crossing_list(Ctx& x, const std::vector<pl::Crossing>& cs) {
    return rt::ops::list_of(new_points(x, coordinates(cs), 2));
}

// The objects of split tokens: a new Point for each vertex of `p`, the very `q` for the point.
py::list token_list(Ctx& x, const Points& p, PyObject* q, const std::vector<pl::Token>& tokens) {
    Points vertices;
    for (const pl::Token& k : tokens)
        if (!k.is_point) vertices.push_back(p[k.vertex]);
    std::vector<py::object> made = new_points(x, coordinates(vertices), 3);
    std::vector<py::object> out;
    out.reserve(tokens.size());
    std::size_t next = 0;
    for (const pl::Token& k : tokens) out.push_back(k.is_point ? borrow(q) : std::move(made[next++]));
    return rt::ops::list_of(std::move(out));
}

py::object new_polyline(Ctx& x, py::handle points) {
    return steal(PyObject_CallOneArg(x.polyline_cls.ptr(), points.ptr()));
}

// Reads `self` (and `other`, when given) after `begin`: 1 ready, 0 or -1 as the entries answer.
int prepare(rt::Call& c, Ctx& x, py::handle self, Points& mine, py::handle other = {}, Points* theirs = nullptr) {
    int rc = begin(c, x);
    if (rc == 1) rc = read(x, self.ptr(), mine);
    if (rc == 1 && other) rc = read(x, other.ptr(), *theirs);
    return rc;
}

// Runs an entry, turning a C++ exception into the Python error it carries: -1.
template <typename F>
int entry(F&& body) {
    try {
        return body();
    } catch (...) {
        rt::translate_exception();
        return -1;
    }
}

// entry() for a query on self, read plain: `query(x, p)`.
template <typename F>
int on_one(rt::Call& c, py::handle self, F&& query) {
    return entry([&] {
        Ctx x;
        Points p;
        int rc = prepare(c, x, self, p);
        return rc == 1 ? query(x, p) : rc;
    });
}

// entry() for a query on self and another polyline, both read plain: `query(x, mine, theirs)`.
template <typename F>
int on_two(rt::Call& c, py::handle self, py::handle other, F&& query) {
    return entry([&] {
        Ctx x;
        Points mine, theirs;
        int rc = prepare(c, x, self, mine, other, &theirs);
        return rc == 1 ? query(x, mine, theirs) : rc;
    });
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

int fast_points(rt::Call& c, py::handle self, PyObject*& out) {
    return entry([&] {
        Ctx x;
        Points p;
        int rc = begin(c, x);
        if (rc == 1) rc = read(x, self.ptr(), p);
        if (rc != 1) return rc;
        out = point_list(x, p).release().ptr();
        return 1;
    });
}

int fast_is_equal_to(rt::Call& c, py::handle self, py::handle other) {
    return entry([&] {
        Ctx x;
        Points mine, theirs;
        int rc = prepare(c, x, self, mine, other, &theirs);
        if (rc != 1) return rc < 0 ? -1 : 2;
        if (mine.size() != theirs.size()) return 0;
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (!pl::same_point(mine[i], theirs[i], x.f.tol)) return 0;
        return 1;
    });
}

int fast_bound(rt::Call& c, py::handle self, int axis, bool highest, PyObject*& out) {
    return on_one(c, self, [&](Ctx& x, Points& p) {
        if (p.empty()) {
            out = py::none().release().ptr();
            return 1;
        }
        auto coordinate = [&](const pl::Pt& q) { return axis == 0 ? q.x : axis == 1 ? q.y : q.z; };
        double running = coordinate(p[0]);
        for (const pl::Pt& q : p) {
            double v = coordinate(q);
            if (highest ? v > running : v < running) running = v;
        }
        out = scalars(x, {running})[0].cast<py::object>().release().ptr();
        return 1;
    });
}

int fast_intersections_with_polyline(rt::Call& c, py::handle self, py::handle other, PyObject*& out) {
    return on_two(c, self, other, [&](Ctx& x, Points& mine, Points& theirs) {
        std::vector<pl::Crossing> found;
        if (pl::intersections(mine, theirs, x.f.tol, found) == pl::Status::Fallback) return 0;
        out = crossing_list(x, found).release().ptr();
        return 1;
    });
}

int fast_intersections_with_x(rt::Call& c, py::handle self, py::handle x_location, PyObject*& out) {
    return on_one(c, self, [&](Ctx& x, Points& p) {
        double at;
        if (!plain_value(x, x_location.ptr(), at)) return 0;
        std::vector<pl::XHit> hits;
        if (pl::intersections_with_x(p, at, x.f.tol, hits) == pl::Status::Fallback) return 0;
        std::vector<pl::Crossing> computed;
        Points vertices;
        for (const pl::XHit& h : hits) {
            if (h.is_vertex)
                vertices.push_back(p[h.vertex]);
            else
                computed.push_back({h.x, h.y});
        }
        std::vector<py::object> made_crossings = new_points(x, coordinates(computed), 2);
        std::vector<py::object> made_vertices = new_points(x, coordinates(vertices), 3);
        std::vector<py::object> result;
        result.reserve(hits.size());
        std::size_t nc = 0, nv = 0;
        for (const pl::XHit& h : hits)
            result.push_back(std::move(h.is_vertex ? made_vertices[nv++] : made_crossings[nc++]));
        out = rt::ops::list_of(std::move(result)).release().ptr();
        return 1;
    });
}

int fast_point_is_on_polyline(rt::Call& c, py::handle self, py::handle point, PyObject*& out) {
    return on_one(c, self, [&](Ctx& x, Points& p) {
        double xyz[3];
        int rc = fast::read_point_like(x.f, point.ptr(), xyz);
        if (rc != 1) return rc;
        bool on;
        if (pl::on_polyline(p, {xyz[0], xyz[1], xyz[2]}, x.f.tol, on) == pl::Status::Fallback) return 0;
        out = py::bool_(on).release().ptr();
        return 1;
    });
}

int fast_split(rt::Call& c, py::handle self, py::handle point, PyObject*& out) {
    return entry([&] {
        Ctx x;
        Points p;
        pl::Pt q;
        int rc = prepare(c, x, self, p);
        if (rc == 1) rc = plain_point(x, point.ptr(), q);
        if (rc != 1) return rc;
        bool on;
        std::vector<pl::Token> before, after;
        if (pl::split(p, q, x.f.tol, on, before, after) == pl::Status::Fallback) return 0;
        if (!on) {
            py::object text = steal(PyObject_Format(point.ptr(), nullptr));
            py::object all = steal(PyObject_Format(point_list(x, p).ptr(), nullptr));
            PyErr_Format(PyExc_ValueError, "Trying to split a polyline on point %U that is not on the polyline %U",
                         text.ptr(), all.ptr());
            return -1;
        }
        py::object first = new_polyline(x, token_list(x, p, point.ptr(), before));
        py::object second = new_polyline(x, token_list(x, p, point.ptr(), after));
        out = py::make_tuple(first, second).release().ptr();
        return 1;
    });
}

int fast_polyline_between(rt::Call& c, py::handle self, py::handle start, py::handle end, py::handle inclusive_arg,
                          PyObject*& out) {
    return entry([&] {
        Ctx x;
        Points p;
        pl::Pt s, e;
        bool inclusive;
        int rc = prepare(c, x, self, p);
        if (rc == 1) rc = plain_point(x, start.ptr(), s);
        if (rc == 1) rc = plain_point(x, end.ptr(), e);
        if (rc == 1 && !fast::plain_truth(inclusive_arg.ptr(), inclusive)) rc = 0;
        if (rc != 1) return rc;
        bool on_start, on_end;
        if (pl::on_polyline(p, s, x.f.tol, on_start) == pl::Status::Fallback) return 0;
        if (!on_start) {
            PyErr_SetString(PyExc_ValueError, "start_point not on given polyline");
            return -1;
        }
        if (pl::on_polyline(p, e, x.f.tol, on_end) == pl::Status::Fallback) return 0;
        if (!on_end) {
            PyErr_SetString(PyExc_ValueError, "end_point not on given polyline");
            return -1;
        }
        bool empty;
        Points after_start;
        std::vector<pl::Token> between;
        if (pl::between(p, s, e, x.f.tol, empty, after_start, between) == pl::Status::Fallback) return 0;
        if (empty) {
            out = new_polyline(x, py::list()).release().ptr();
            return 1;
        }
        if (inclusive) {
            out = new_polyline(x, token_list(x, after_start, end.ptr(), between)).release().ptr();
            return 1;
        }
        Points inner = pl::reread(after_start, e, between);
        inner = inner.size() < 2 ? Points{} : Points(inner.begin() + 1, inner.end() - 1);
        out = new_polyline(x, point_list(x, inner)).release().ptr();
        return 1;
    });
}

int fast_find_overlaps(rt::Call& c, py::handle self, py::handle other, PyObject*& out) {
    return on_two(c, self, other, [&](Ctx& x, Points& mine, Points& theirs) {
        std::vector<std::vector<pl::OverlapPair>> regions;
        if (pl::overlaps(mine, theirs, x.f.tol, regions) == pl::Status::Fallback) return 0;
        // A Point pair is Point(x0, y0), once; a Line pair its start and end point, which the
        // line reads through its identity: +0.0 and a float z.
        std::vector<double> values;
        for (const auto& chain : regions)
            for (const pl::OverlapPair& o : chain) {
                if (o.point)
                    values.insert(values.end(), {o.x0, o.y0});
                else
                    values.insert(values.end(), {o.x0 + 0.0, o.y0 + 0.0, 0.0, o.x1 + 0.0, o.y1 + 0.0, 0.0});
            }
        py::tuple flat = scalars(x, values);
        PyObject** v = ((PyTupleObject*)flat.ptr())->ob_item;
        py::list result;
        for (const auto& chain : regions) {
            py::list points;
            for (std::size_t k = 0; k < chain.size(); ++k) {
                py::object first, second;
                if (chain[k].point) {
                    first = second = new_point(x, v, 2);
                    v += 2;
                } else {
                    first = new_point(x, v, 3);
                    second = new_point(x, v + 3, 3);
                    v += 6;
                }
                if (k == 0) points.append(first);
                points.append(second);
            }
            result.append(new_polyline(x, points));
        }
        out = result.release().ptr();
        return 1;
    });
}

namespace {
namespace ZARNIK_UNIT {

// `max` and `min` as the object level finds them, globals first: still the builtins.
bool builtin_named(PyObject* globals, const char* name) {
    py::object key = steal(PyUnicode_InternFromString(name));
    PyObject* fn = PyDict_GetItemWithError(globals, key.ptr());
    if (!fn && !PyErr_Occurred()) fn = PyDict_GetItemWithError(PyEval_GetBuiltins(), key.ptr());
    if (!fn) {
        PyErr_Clear();
        return false;
    }
    if (!PyCFunction_Check(fn) || std::strcmp(((PyCFunctionObject*)fn)->m_ml->ml_name, name) != 0) return false;
    PyObject* owner = PyCFunction_GET_SELF(fn);
    const char* module = owner && PyModule_Check(owner) ? PyModule_GetName(owner) : nullptr;
    if (!module) PyErr_Clear();
    return module && std::strcmp(module, "builtins") == 0;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

int fast_lowest_or_highest_profile(rt::Call& c, py::handle cls, py::handle profile_1, py::handle profile_2,
                                   py::handle lowest_arg, PyObject*& out) {
    return entry([&] {
        Ctx x;
        Points a, b;
        int rc = begin(c, x);
        if (rc != 1) return rc;
        if (cls.ptr() != x.polyline_cls.ptr()) return 0;
        if (!builtin_named(c.globals, "max") || !builtin_named(c.globals, "min")) return 0;
        rc = read(x, profile_1.ptr(), a);
        if (rc == 1) rc = read(x, profile_2.ptr(), b);
        if (rc != 1) return rc;
        bool lowest;
        if (!fast::plain_truth(lowest_arg.ptr(), lowest)) return 0;
        Points result;
        if (prof::lowest_or_highest(a, b, x.f.tol, lowest, result) == pl::Status::Fallback) return 0;
        out = new_polyline(x, point_list(x, result)).release().ptr();
        return 1;
    });
}

}  // namespace polyline
