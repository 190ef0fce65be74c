// Polygon.extrude: the polygon's outline, flattened, closed and turned clockwise, swept along a
// line. The body is the extrusions' and the Polygon table names it through the polygons' header:
// the layers point down, and the Extrusion is looked up by name at the call.
#include "zarnik/geometry/extrusions/extrusions.hpp"
#include "zarnik/geometry/polygons/polygon.hpp"

namespace polygon {

PyObject* extrude(rt::Call& c) {
    auto [self, line, profile_rotation, material, identifier] = c.params<5>();
    py::object point = c.global(N("Point"));
    py::object profile = ops::steal(PyList_New(0));
    py::object it = ops::steal(PyObject_GetIter(ops::attr(self, N("points")).ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object p = ops::steal(raw);
        py::object x = ops::attr(p, N("x"));
        py::object y = ops::attr(p, N("y"));
        ops::append(profile, ops::call(point, {x, y}));
    }
    if (PyErr_Occurred()) return nullptr;
    py::object first = ops::steal(PySequence_GetItem(profile.ptr(), 0));
    ops::append(profile, first);
    if (!ops::truth(ops::call_method(self, N("has_clockwise_circumference"))))
        if (PyList_Reverse(profile.ptr()) < 0) return nullptr;
    return ops::call(c.global(N("Extrusion")), {profile, line, profile_rotation, material, identifier},
                     RT_KWNAMES("material", "identifier"))
        .release()
        .ptr();
}

}  // namespace polygon
