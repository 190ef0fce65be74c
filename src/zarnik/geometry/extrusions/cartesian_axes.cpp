// CartesianAxes: three thin solid tubes along +x, +y and +z from an origin, red, green and blue.
#include "zarnik/geometry/extrusions/extrusions.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {
using geo::call;


// Builds Point(0, 0, 0) from the class in the module globals, so Point has to be there when the
// default is computed. A null from the call carries its error to the caller.
PyObject* default_origin(PyObject* g) {
    return rt::guarded([&]() -> PyObject* {
        py::object point = rt::ops::global(g, N("Point"));
        return PyObject_CallFunction(point.ptr(), "iii", 0, 0, 0);
    });
}

PyObject* init(rt::Call& c) {
    auto [self, origin, length, diameter] = c.params<4>();
    py::list axes;
    for (int axis = 0; axis < 3; ++axis) {
        // Starts from the origin's coordinates for each axis, so that the length is added to one
        // of them only and the origin object itself is never changed.
        py::object xyz[3] = {attr(origin, N("x")), attr(origin, N("y")), attr(origin, N("z"))};
        // For an origin (1, 2, 3) and length 1, axis 1 gives the end point (1, 3, 3). A negative
        // length would point the tube the other way, as the sign is not checked.
        xyz[axis] = steal(PyNumber_Add(xyz[axis].ptr(), length.ptr()));
        py::object end = call(c.global(N("Point")), {xyz[0], xyz[1], xyz[2]});
        py::object line = call(c.global(N("Line")), {origin, end});
        py::object rgb[3] = {py::int_(0), py::int_(0), py::int_(0)};
        // The same index picks the colour channel: axis 0 gives (255, 0, 0), axis 1 (0, 255, 0)
        // and axis 2 (0, 0, 255).
        rgb[axis] = py::int_(255);
        py::object color = call(c.global(N("Color")), {rgb[0], rgb[1], rgb[2]});
        py::object material = call(c.global(N("Material")), {py::str("line"), color}, RT_KWNAMES("color"));
        axes.append(call(c.global(N("CircularExtrusion")), {diameter, line, material}, RT_KWNAMES("material")));
    }
    // Group is initialised once all three tubes exist; an error while making any of them leaves
    // before this call.
    rt::ops::base_init(c, {axes});
    Py_RETURN_NONE;
}

int define(PyObject* g) {
    using namespace rt;
    // The defaults give axes of length 1 and diameter 0.05. Neither scales with the other, so a
    // much longer axis needs its own diameter to keep the same proportions.
    static const ClassSpec spec{
        "CartesianAxes",
        {"Group"},
        {
            method({"__init__",
                    {arg("origin", "Point", computed(default_origin)), arg("axis_length", "float", integer(1)),
                     arg("axis_diameter", "float", real(0.05))},
                    nullptr, init, nullptr,
                    "\n        :param origin: where the three axes start\n"
                    "        :param axis_length: length of each axis\n"
                    "        :param axis_diameter: diameter of each axis tube\n        "}),
        },
        " The positive x, y and z axes from an origin, as red, green and blue tubes. ",
    };
    return define_class(spec, g);
}

rt::Registrar reg("CartesianAxes", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
