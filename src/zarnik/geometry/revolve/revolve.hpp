// Helpers shared by the arcs and revolved solids: arithmetic on the caller's numbers in the written
// order, the default closeness test, default materials, and library objects built without a call.
#pragma once

#include <vector>

#include "runtime/guard.hpp"
#include "zarnik/geometry/fast_path.hpp"
#include "zarnik/geometry/objects.hpp"

namespace rv {

// One statement per operation: the operands may be app numbers, and the formulas fix the order.
using rt::ops::add;
using rt::ops::div;
using rt::ops::mul;
using rt::ops::sub;
using rt::ops::truth;
inline py::object absolute(py::handle a) { return geo::steal(PyNumber_Absolute(a.ptr())); }
inline bool less(py::handle a, py::handle b) {
    int r = PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_LT);
    if (r < 0) throw rt::Raised{};
    return r;
}

// super().__init__(*args, **kwargs, rotation_angle=..., material=..., identifier=...) for the
// revolved kinds that pass their caller's arguments on. A null rotation_angle passes None, the
// caller's own dropped first, so the keyword comes last as a fresh entry does.
inline void pass_on_init(rt::Call& c, py::handle args, py::handle kwargs_in, py::handle rotation_angle,
                         py::handle material, py::handle identifier) {
    py::object kwargs = geo::steal(PyDict_Copy(kwargs_in.ptr()));
    if (!rotation_angle && PyDict_DelItemString(kwargs.ptr(), "rotation_angle") < 0) PyErr_Clear();
    py::handle angle = rotation_angle ? rotation_angle : py::handle(Py_None);
    const std::pair<PyObject*, py::handle> entries[3] = {
        {N("rotation_angle"), angle}, {N("material"), material}, {N("identifier"), identifier}};
    for (const auto& [key, value] : entries) rt::ops::set_item(kwargs, key, value);
    geo::base_init_star(c, args, kwargs);
}

// self._uuid = uuid.uuid1()
inline void set_uuid(rt::Call& c, py::handle self) {
    geo::set_attr(self, N("_uuid"), rt::ops::call_method(c.global(N("uuid")), N("uuid1")));
}

// math.<fn>(v)
py::object math_call(rt::Call& c, PyObject* fn, py::handle v);
// math.pi and 2 * math.pi, read now.
py::object pi(rt::Call& c);
py::object two_pi(rt::Call& c);

// mesh.visual = self.material._to_trimesh(len(mesh.vertices)); returns the mesh.
py::object dressed(py::handle self, py::object mesh);

// _GLTF.add_geometry_to_scene(scene, child._to_trimesh(), transform=child._transformation)
void add_part(rt::Call& c, py::handle scene, py::handle child);

// Raises MemoryError when `count` items of `bytes_each` cannot fit in this machine's memory: a
// request that large would otherwise be granted by the kernel and end the process when touched.
void ensure_fits(double count, double bytes_each);

// The discretisation of `arc` into `num` points in the arc kernel, when `arc` is the library's
// own Arc holding plain numbers and `num` an exact int: true with `xyz` (3 per point) filled and
// `point_cls` the module's Point as checked (own), held for building the points; false when the
// object-level discretize must answer. Raises MemoryError for a count that cannot fit.
bool plain_discretization(rt::Call& c, py::handle arc, py::handle num, std::vector<double>& xyz,
                          py::object& point_cls);

// Builds library objects of exactly known classes without running their constructors' checks,
// which the caller has already made: numpy float64 scalars, and Points of the class the caller
// checked to be own (never read again from the globals, which app code may have rebound since;
// through the class when no longer own at the first point).
class Maker {
public:
    explicit Maker(rt::Call& c, py::object point_cls = {});
    py::object float64(double v) const;
    py::object point(double x, double y, double z) const;

private:
    PyObject* globals_;  // the calling function's, alive for the call
    py::object float64_type_;
    py::object point_type_;
    bool direct_float64_ = false;
    mutable fast::AskAgain point_again_;
};

}  // namespace rv
