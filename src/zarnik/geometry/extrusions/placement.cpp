// The placement matrix of the swept solids, and what their tables share.
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "runtime/guard.hpp"
#include "zarnik/geometry/extrusions/extrusions.hpp"
#include "zarnik/geometry/foundation/scene.hpp"
#include "zarnik/geometry/fast_path.hpp"

using geo::attr;
using geo::steal;

namespace extrusions {

LineEnds read_ends(rt::Call& c, py::handle line) {
    LineEnds ends;
    fast::Fast f;
    seg::Seg s;
    int rc = fast::fast_begin(c.globals, f);
    if (rc == 1) rc = fast::read_segment(f, line.ptr(), s);
    if (rc < 0) throw rt::Raised{};
    if (rc == 1) {
        ends.plain = true;
        double values[6] = {s.sx, s.sy, s.sz, s.ex, s.ey, s.ez};
        std::memcpy(ends.start, values, sizeof ends.start);
        std::memcpy(ends.end, values + 3, sizeof ends.end);
        return ends;
    }
    ends.start_point = attr(line, N("start_point"));
    ends.end_point = attr(line, N("end_point"));
    return ends;
}

namespace {
namespace ZARNIK_UNIT {

// Fills a 4x4 float64 array made by the module's `np.empty`. The world vouched for that name when
// the kernel was chosen, but what came back is still checked before a double is written into it:
// it is replaceable code.
void write_matrix(py::handle array, const kernel::Matrix4& m) {
    Py_buffer view;
    if (PyObject_GetBuffer(array.ptr(), &view, PyBUF_RECORDS) < 0) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "np.empty((4, 4)) returned %.200s, expected a writable float64 array of shape (4, 4)",
                     Py_TYPE(array.ptr())->tp_name);
        throw rt::Raised{};
    }
    if (view.ndim != 2 || view.shape[0] != 4 || view.shape[1] != 4 || view.itemsize != 8 ||
        !fast::is_format_double(view.format)) {
        PyBuffer_Release(&view);
        PyErr_Format(PyExc_ValueError, "np.empty((4, 4)) returned %.200s that is not a float64 array of shape (4, 4)",
                     Py_TYPE(array.ptr())->tp_name);
        throw rt::Raised{};
    }
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            std::memcpy((char*)view.buf + r * view.strides[0] + k * view.strides[1], &m.m[r][k], sizeof(double));
    PyBuffer_Release(&view);
}

py::object kernel_rotation(py::handle empty, double angle, int axis) {
    py::object shape = py::make_tuple(4, 4);
    py::object array = rt::ops::call(empty, {shape});
    write_matrix(array, kernel::axis_rotation(angle, axis));
    return array;
}

py::object bound_rotation(py::handle rotation_matrix, double angle, int axis) {
    py::object direction = py::make_tuple(axis == 0 ? 1 : 0, axis == 1 ? 1 : 0, axis == 2 ? 1 : 0);
    return geo::call(rotation_matrix, {py::float_(angle), direction});
}

py::object matmul(py::handle a, py::handle b) { return steal(PyNumber_MatrixMultiply(a.ptr(), b.ptr())); }

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

py::object swept_rotation(rt::Call& c, kernel::SweepAngles angles, double last_angle, int last_axis) {
    py::object rot[3];
    const double angle[3] = {angles.alpha, -angles.beta, last_angle};
    const int axis[3] = {1, 0, last_axis};
    // The kernel stands in for rotation_matrix: for it, unit_vector, the numpy functions they call
    // and the `isinstance(direction, Vector)` it starts with. Asked first, the world vouches that
    // the globals hold exact str keys alone, so the lookup of Vector runs nothing.
    rt::Asked world(c.globals);
    py::object vector = world ? fast::held_item(c.globals, N("Vector")) : py::object();
    if (rt::own_globals(world, {N("rotation_matrix"), N("unit_vector")}) && rt::own_class(world, vector.ptr())) {
        py::object empty = attr(c.global(N("np")), N("empty"));
        for (int i = 0; i < 3; ++i) rot[i] = kernel_rotation(empty, angle[i], axis[i]);
    } else {
        py::object rotation_matrix = c.global(N("rotation_matrix"));
        for (int i = 0; i < 3; ++i) rot[i] = bound_rotation(rotation_matrix, angle[i], axis[i]);
    }
    return matmul(matmul(rot[0], rot[1]), rot[2]);
}

void set_translation(py::handle matrix, py::handle x, py::handle y, py::handle z) {
    py::object rows = steal(PySlice_New(nullptr, py::int_(3).ptr(), nullptr));
    py::object index = py::make_tuple(rows, 3);
    py::object values = py::make_tuple(x, y, z);
    if (PyObject_SetItem(matrix.ptr(), index.ptr(), values.ptr()) < 0) throw rt::Raised{};
}

PyObject* no_children(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object cls = attr(self, N("__class__"));
    py::object name = attr(cls, N("__name__"));
    PyErr_Format(PyExc_AttributeError, "'%S' has no attribute 'children'", name.ptr());
    return nullptr;
}

PyObject* parts_scene(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object scene = geo::fresh_scene(c, c.global(N("trimesh")));
    py::object it = steal(PyObject_GetIter(attr(self, N("_children")).ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object child = steal(raw);
        py::object add = attr(c.global(N("_GLTF")), N("add_geometry_to_scene"));
        py::object geometry = steal(PyObject_CallMethodNoArgs(child.ptr(), N("_to_trimesh")));
        py::object transform = attr(child, N("_transformation"));
        geo::call(add, {scene, geometry, transform}, RT_KWNAMES("transform"));
    }
    if (PyErr_Occurred()) throw rt::Raised{};
    return scene.release().ptr();
}

}  // namespace extrusions
