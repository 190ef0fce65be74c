/*
 * Gives the revolved solids their shared steps for reading math values, finishing and placing
 * meshes, limiting memory use and building points. A mesh gets its material's visual in dressed,
 * and add_part later puts it into a scene with the child's transformation. Modules and helper
 * classes are looked up in the calling function's globals, so a name rebound there takes effect.
 * Maker looks up numpy's float64 once, in its constructor, where it also settles how scalars are
 * made; point then makes its coordinates through float64. Failures found here leave as rt::Raised
 * with a Python error already set.
 */
#include <unistd.h>

#include "runtime/guard.hpp"

#include "zarnik/geometry/foundation/scene.hpp"
#include "zarnik/geometry/revolve/revolve.hpp"

using geo::attr;
using geo::steal;

namespace rv {

py::object math_call(rt::Call& c, PyObject* fn, py::handle v) {
    py::object f = attr(c.global(N("math")), fn);
    return steal(PyObject_CallOneArg(f.ptr(), v.ptr()));
}

py::object pi(rt::Call& c) { return attr(c.global(N("math")), N("pi")); }

py::object two_pi(rt::Call& c) {
    py::object two = py::int_(2);
    return mul(two, pi(c));
}

py::object dressed(py::handle self, py::object mesh) {
    // The finished mesh is counted, because the material is asked for a visual that covers this
    // number of vertices.
    Py_ssize_t n = PyObject_Length(attr(mesh, N("vertices")).ptr());
    if (n < 0) throw rt::Raised{};
    py::object visual = geo::call_method(attr(self, N("material")), N("_to_trimesh"), {py::int_(n)});
    geo::set_attr(mesh, N("visual"), visual);
    return mesh;
}

void add_part(rt::Call& c, py::handle scene, py::handle child) {
    py::object mesh = steal(PyObject_CallMethodNoArgs(child.ptr(), N("_to_trimesh")));
    // The mesh stays in the child's own coordinates; its placement travels separately, as the
    // transform of the scene entry.
    py::object transform = attr(child, N("_transformation"));
    py::object add = attr(c.global(N("_GLTF")), N("add_geometry_to_scene"));
    rt::ops::call(add, {scene, mesh, transform}, RT_KWNAMES("transform"));
}


void ensure_fits(double count, double bytes_each) {
    // Total physical memory, not what is free at the moment, worked out on the first call and
    // kept. A product that is not above zero gives no limit to compare with, so the test is then
    // skipped.
    static const double memory = (double)sysconf(_SC_PHYS_PAGES) * (double)sysconf(_SC_PAGESIZE);
    if (memory > 0 && count * bytes_each > memory) {
        PyErr_NoMemory();
        throw rt::Raised{};
    }
}

Maker::Maker(rt::Call& c, py::object point_cls) : globals_(c.globals), point_type_(std::move(point_cls)) {
    float64_type_ = attr(c.global(N("np")), N("float64"));
    // numpy's double scalar is a float subclass with the float's layout: numpy itself makes one by
    // allocating the type and writing the value.
    PyObject* t = float64_type_.ptr();
    // The direct route needs a float subtype with exactly the float's size and no variable part,
    // so that writing ob_fval fills in the whole value. If one of the tests fails, float64 calls
    // the type instead.
    direct_float64_ = geo::float_subtype(t) &&
                      ((PyTypeObject*)t)->tp_basicsize == (Py_ssize_t)sizeof(PyFloatObject) &&
                      ((PyTypeObject*)t)->tp_itemsize == 0;
}

py::object Maker::float64(double v) const {
    if (direct_float64_) {
        PyTypeObject* t = (PyTypeObject*)float64_type_.ptr();
        // Allocating through the type's own slot skips its constructor, so the value must be
        // written before the object is handed out.
        PyObject* o = t->tp_alloc(t, 0);
        if (!o) throw rt::Raised{};
        ((PyFloatObject*)o)->ob_fval = v;
        return steal(o);
    }
    py::object d = steal(PyFloat_FromDouble(v));
    return steal(PyObject_CallOneArg(float64_type_.ptr(), d.ptr()));
}

// The caller has checked that the class is the library's own Point, whose constructor only
// refuses None and stores the three values.
py::object Maker::point(double x, double y, double z) const {
    // A Maker built without a Point class can still make float64 scalars, but it must not be asked
    // for points.
    if (!point_type_ || !PyType_Check(point_type_.ptr())) {
        PyErr_SetString(PyExc_SystemError, "points made without the checked Point class");
        throw rt::Raised{};
    }
    PyTypeObject* t = (PyTypeObject*)point_type_.ptr();
    // Asked at the first point built: the caller's reading is done by then.
    if (!point_again_.still_own([&] { return rt::own_class(point_type_.ptr(), globals_); }))
        return geo::call(point_type_, {float64(x), float64(y), float64(z)});
    // tp_new alone leaves __init__ out, so the three coordinates have to be stored by hand under
    // the names that Point reads.
    py::object empty = steal(PyTuple_New(0));
    py::object p = steal(t->tp_new(t, empty.ptr(), nullptr));
    PyObject* names[3] = {N("_x"), N("_y"), N("_z")};
    double v[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) geo::set_attr(p, names[i], float64(v[i]));
    return p;
}

}  // namespace rv
