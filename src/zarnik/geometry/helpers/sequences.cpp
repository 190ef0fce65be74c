// Helpers over point sequences: consecutive pairs, orientation of a closed outline in x-y,
// de-duplicating insertion, and merged vertex/face lists of triangles.
#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {



// Pairs each element with its successor: tee makes two iterators, the second is moved on by one,
// and zip stops at the shorter. [a, b, c] gives (a, b) and (b, c). The None default keeps next
// from raising on an empty input, so zero or one element simply gives no pairs.
PyObject* current_next(rt::Call& c) {
    auto [lst] = c.params<1>();
    py::object pair = geo::call(c.global(N("tee")), {lst});
    py::object first = steal(PySequence_GetItem(pair.ptr(), 0));
    py::object second = steal(PySequence_GetItem(pair.ptr(), 1));
    // Advancing by one now draws the first element at the call, as the pairing needs it anyway.
    geo::call(c.global(N("next")), {second, py::none()});
    return geo::call(c.global(N("zip")), {first, second}).release().ptr();
}

// Sums (x2 - x1) * (y2 + y1) over the edges, which is twice the signed area and positive when
// clockwise with y pointing up. For (0,0), (0,1), (1,1), (1,0), (0,0) the terms are 0, 2, 0 and 0,
// so the total of 2 means clockwise.
PyObject* circumference_is_clockwise(rt::Call& c) {
    auto [points] = c.params<1>();
    py::object first = geo::item(points, 0);
    py::object last = geo::item(points, -1);
    int closed = geo::equal(first.ptr(), last.ptr());
    // A negative value means the comparison itself raised; its error is already set and is passed
    // on.
    if (closed < 0) return nullptr;
    if (!closed) return rt::fail(PyExc_ValueError, "Startpoint is not equal to endpoint");
    // Without an absolute tolerance only an exact zero (either sign) passes.
    py::object zero = py::int_(0);
    // The points are walked here and again for the pairs below, so the argument has to be a
    // sequence that can be read repeatedly, not a one-shot iterator.
    for (py::handle p : points) {
        py::object z = attr(p, N("z"));
        if (!geo::close_default(c, z, zero)) return rt::fail(PyExc_ValueError, "Points should line in x,y-plane");
    }
    py::object total = py::float_(0.0);
    for (py::handle pair : geo::call(c.global(N("_current_next")), {points})) {
        py::object current = steal(PySequence_GetItem(pair.ptr(), 0));
        py::object next = steal(PySequence_GetItem(pair.ptr(), 1));
        // Each read in its own statement: next before current, x before y.
        py::object nx = attr(next, N("x"));
        py::object cx = attr(current, N("x"));
        py::object dx = steal(PyNumber_Subtract(nx.ptr(), cx.ptr()));
        py::object ny = attr(next, N("y"));
        py::object cy = attr(current, N("y"));
        py::object sy = steal(PyNumber_Add(ny.ptr(), cy.ptr()));
        total = steal(PyNumber_InPlaceAdd(total.ptr(), steal(PyNumber_Multiply(dx.ptr(), sy.ptr())).ptr()));
    }
    // The test is >=, so an outline that encloses no area also counts as clockwise.
    return PyObject_RichCompare(total.ptr(), zero.ptr(), Py_GE);
}

// Works on a new list, so the caller's list keeps its length. Returns that list and the point's
// index: adding b to [a, b] gives ([a, b], 1), adding c gives ([a, b, c], 2).
PyObject* add_point(rt::Call& c) {
    auto [unique_points, point] = c.params<2>();
    py::list unique = steal(PySequence_List(unique_points.ptr()));
    Py_ssize_t n = PyList_GET_SIZE(unique.ptr());
    // Equality may run Python code, so the live size is checked again on each pass, and entry
    // holds its own reference while it is compared.
    for (Py_ssize_t i = 0; i < n && i < PyList_GET_SIZE(unique.ptr()); ++i) {
        py::object entry = py::reinterpret_borrow<py::object>(PyList_GET_ITEM(unique.ptr(), i));
        int eq = geo::equal(entry.ptr(), point.ptr());
        if (eq < 0) return nullptr;
        if (eq) return py::make_tuple(unique, py::int_(i)).release().ptr();
    }
    unique.append(point);
    return py::make_tuple(unique, py::int_(PyList_GET_SIZE(unique.ptr()) - 1)).release().ptr();
}

PyObject* get_vertices_faces(rt::Call& c) {
    auto [triangles] = c.params<1>();
    // The keyword name belongs to the last argument, so Py_False is passed as
    // skip_duplicate_vertices_check.
    py::object assembly = geo::call(c.global(N("TriangleAssembly")), {triangles, Py_False},
                                    RT_KWNAMES("skip_duplicate_vertices_check"));
    return geo::call_method(assembly, N("_get_vertices_and_faces")).release().ptr();
}


using rt::arg;

// circumference_is_clockwise finds this function by name through the globals, so this string and
// the one used there must stay the same.
rt::Function f1{{"_current_next", {arg("lst", "List[T]")}, "Iterator[Tuple[T, T]]", current_next}};
rt::Function f2{{"circumference_is_clockwise", {arg("circumference", "List['Point']")}, "bool",
                 circumference_is_clockwise}};
rt::Function f3{{"add_point", {arg("unique_points", "List['Point']"), arg("point", "'Point'")},
                 "Tuple[List['Point'], int]", add_point}};
rt::Function f4{{"get_vertices_faces", {arg("triangles", "List['Triangle']")}, "Tuple[list, list]",
                 get_vertices_faces}};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
