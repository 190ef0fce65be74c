// Polygon.extrude: the polygon's outline, flattened, closed and turned clockwise, swept along a
// line. The Extrusion is looked up by name at the call, so the polygons need not know it.
#include "zarnik/geometry/extrusions/extrusions.hpp"

using geo::attr;
using geo::steal;
using extrusions::call;
using extrusions::truth;

namespace extrusions {

PyObject* polygon_extrude(rt::Call& c) {
    auto [self, line, profile_rotation, material, identifier] = c.params<5>();
    py::object point = c.global(N("Point"));
    py::list profile;
    py::object it = steal(PyObject_GetIter(attr(self, N("points")).ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object p = steal(raw);
        py::object x = attr(p, N("x"));
        py::object y = attr(p, N("y"));
        profile.append(call(point, {x, y}));
    }
    if (PyErr_Occurred()) return nullptr;
    py::object first = steal(PySequence_GetItem(profile.ptr(), 0));
    profile.append(first);
    if (!truth(steal(PyObject_CallMethodNoArgs(self.ptr(), N("has_clockwise_circumference")))))
        if (PyList_Reverse(profile.ptr()) < 0) return nullptr;
    static geo::KwNames kw{"material", "identifier"};
    return call(c.global(N("Extrusion")), {profile, line, profile_rotation}, kw.get(), {material, identifier}).release().ptr();
}

}  // namespace extrusions
