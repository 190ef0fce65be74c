/*
 * Performs the steps on Python objects that the geometry classes share: defaults, base
 * initialisation, passing on materials, building paths and testing closeness. The closeness tests
 * differ only in their tolerances. Errors travel as C++ exceptions, which `black` turns into a
 * null return through rt::guarded.
 */
#include "zarnik/geometry/objects.hpp"

namespace geo {

PyObject* black(PyObject* globals) {
    return rt::guarded([&]() -> PyObject* {
        py::object color = rt::ops::global(globals, N("Color"));
        return call_method(color, N("black")).release().ptr();
    });
}

// Tests truth, not None, so any false value gets the default. Each such call builds a new
// Material.
py::object material_or_default(rt::Call& c, py::handle material) {
    if (truth(material)) return rt::ops::borrow(material);
    py::object name = steal(PyUnicode_FromString("default-material"));
    return call(c.global(N("Material")), {name});
}

void init_transformable(rt::Call& c, py::handle /*self: c's first argument*/, py::handle identifier) {
    rt::ops::base_init(c, {identifier}, RT_KWNAMES("identifier"));
}

void share_material(py::handle self, py::handle value) {
    set_attr(self, N("_material"), value);
    // Children are set through `material`, not `_material`, so a child whose setter does the same
    // passes the value further down.
    rt::ops::for_each(attr(self, N("_children")), [&](py::handle child) { set_attr(child, N("material"), value); });
}

void base_init_star(rt::Call& c, py::handle args, py::handle kwargs) {
    py::object init = attr(rt::ops::super(c), N("__init__"));
    // The discarded result still matters: steal throws if the call failed and otherwise releases
    // the returned object.
    steal(PyObject_Call(init.ptr(), args.ptr(), kwargs.ptr()));
}

py::object float_array(rt::Call& c, py::handle np, py::handle values) {
    py::object float_type = c.global(N("float"));
    return call_method(np, N("array"), {values, float_type}, RT_KWNAMES("dtype"));
}

// Appends an alpha of 255 and wraps the result as a list of one colour: (10, 20, 30) becomes [(10,
// 20, 30, 255)].
py::object colored_path(rt::Call& c, py::handle vertices, py::handle color) {
    py::object rgba = steal(PySequence_List(color.ptr()));
    py::object opaque = steal(PyLong_FromLong(255));
    rt::ops::append(rgba, opaque);
    py::object colors = steal(PyList_New(0));
    rt::ops::append(colors, steal(PySequence_Tuple(rgba.ptr())));
    py::object load_path = attr(c.global(N("trimesh")), N("load_path"));
    return call(load_path, {vertices, colors}, RT_KWNAMES("colors"));
}

py::object pow_int(py::handle a, long e) {
    py::object exponent = steal(PyLong_FromLong(e));
    return steal(PyNumber_Power(a.ptr(), exponent.ptr(), Py_None));
}

namespace {
namespace ZARNIK_UNIT {
bool close_with(rt::Call& c, py::handle a, py::handle b, py::handle abs_tol) {
    py::object rel = steal(PyFloat_FromDouble(num::kDefaultRelTol));
    int r = isclose_objects(c.globals, a.ptr(), b.ptr(), rel.ptr(), abs_tol.ptr());
    // -1 signals an error and would read as true if returned as a bool.
    if (r < 0) throw rt::Raised{};
    return r;
}
}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

bool close_kit(rt::Call& c, py::handle a, py::handle b) {
    int r = isclose_kit(c.globals, a.ptr(), b.ptr());
    if (r < 0) throw rt::Raised{};
    return r;
}

bool close_atol(rt::Call& c, py::handle a, py::handle b) {
    py::object atol = c.global(N("ISCLOSE_ATOL"));
    return close_with(c, a, b, atol);
}

// With no absolute tolerance, 0 and 1e-12 are not close.
bool close_default(rt::Call& c, py::handle a, py::handle b) {
    py::object zero = steal(PyFloat_FromDouble(0.0));
    return close_with(c, a, b, zero);
}

}  // namespace geo
