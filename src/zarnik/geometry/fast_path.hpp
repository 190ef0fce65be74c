// The fast paths' shared reading: plain lines and points into the kernels, and their results
// built back as library objects. Lines, polygons, polylines, revolves and extrusions use it.
//
// A line qualifies when its type is exactly the module's `Line`, its stored points are exactly the
// module's `Point` holding finite floats (numpy float64 included) or exact integers up to 2**53,
// and its transformation is a numpy float64 4x4 array. Under the identity the transformed end
// points are the stored numbers themselves (a zero coordinate comes out as +0.0, as the matrix
// product gives it); under any other transformation numpy's product is taken once per end point,
// the same call the line's `start_point` and `end_point` make, so the numbers are the same.
#pragma once

#include "runtime/guard.hpp"
#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/lines/segment_kernel.hpp"

namespace fast {

// An entry of a dict (globals, an instance's __dict__) held strongly; null when absent (error set
// or not). Held at once: the next lookup may run app code (a str-subclass key of the same text)
// that replaces this entry and frees its value.
inline py::object held_item(PyObject* dict, PyObject* name) {
    return py::reinterpret_borrow<py::object>(PyDict_GetItemWithError(dict, name));
}

// A point's __dict__ holds its three coordinates alone (no member shadowed on it), under exact str
// keys: a lookup in it then runs no app code. Checked before the first lookup.
bool plain_point_dict(PyObject* dict);

struct Fast {
    PyObject* globals = nullptr;
    // The world as fast_begin asked it, for the gates the path asks right after (its module
    // functions): one ask per call. Stale once app code can have run.
    rt::Asked world;
    // Held strongly: app code run by a later lookup may rebind the names in the globals.
    py::object line_cls;
    py::object point_cls;
    py::object ndarray;
    seg::Tol tol{};
};

// The verdict on what a fast path checked, asked again once its reading is done and kept for the
// rest of the call: app code run since the check (a collection's callback or finalizer) may have
// replaced a member, which objects built directly would skip. `check` repeats the path's check.
class AskAgain {
public:
    template <typename Check>
    bool still_own(Check&& check) {
        if (!asked_) {
            own_ = check();
            asked_ = true;
        }
        return own_;
    }

private:
    bool asked_ = false;
    bool own_ = false;
};

// 1 when the module's classes and tolerances allow the kernel, 0 when not, -1 with an error set.
// The classes asked about are Line, Point and Vector (what the objects make on the way), with
// `translation_matrix`, which every new line's transformation starts from.
int fast_begin(PyObject* globals, Fast& f);

// 1 with `out` filled when `line` qualifies, 0 when not, -1 with an error set.
int read_segment(Fast& f, PyObject* line, seg::Seg& out);

// The transformed coordinates of `point`, the module's Point of plain numbers, under `matrix`, a
// float64 4x4 array, as the product m.dot([x, y, z, 1]) gives them: 1 with `xyz`, 0 when either is
// not plain, -1 with an error set.
int read_transformed(Fast& f, PyObject* point, PyObject* matrix, double xyz[3]);

// 1 with the coordinates when `o` converts as Point(*o) into plain numbers: the module's Point or
// an exact tuple or list of two or three plain numbers (z = 0); 0 when not, -1 with an error set.
int read_point_like(Fast& f, PyObject* o, double xyz[3]);

// As Line(*o) would read it: the transformed end points of a qualifying line, or a pair of
// point-likes; the rebuilt line's identity transformation is applied (a zero comes out as +0.0).
int read_line_like(Fast& f, PyObject* o, seg::Seg& out);

// The kind of a transformation: 1 the float64 identity (+0.0 off the diagonal), 0 another
// float64 4x4 array, 2 anything else, -1 with an error set.
int matrix_kind(Fast& f, PyObject* m);

// True when `fmt` is a buffer format of native doubles.
bool is_format_double(const char* fmt);

// The transformed coordinates of the stored point `stored` of `line` when its transformation is
// the float64 identity and the point is the module's Point of plain numbers: 1 with `xyz`, 0 when
// the matrix product must compute them, -1 with an error set.
int identity_point(PyObject* globals, PyObject* line, PyObject* stored, double xyz[3]);

// The stored point `stored` of `self` as the column (x, y, z, 1) through its `_transformation`,
// the fourth component dropped without a division: a new Point.
py::object transformed_point(rt::Call& c, py::handle self, PyObject* stored);

// Truth of a flag without running app code: 1 with `out` set for None, bool, exact int or float.
int plain_truth(PyObject* o, bool& out);

// Point(float64(x), float64(y)) through the module's `Point`.
py::object make_point(Fast& f, double x, double y);
py::object float64(Fast& f, double v);

}  // namespace fast
