// find_overlap: the common part of two intervals on one axis. Values keep their own types and
// ordering; the touch tests use math.isclose at its defaults, so a touch at zero is exact.
#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/objects.hpp"

using geo::steal;
using geo::truth;
using geo::unpack2;

namespace {
namespace ZARNIK_UNIT {

bool holds(py::handle a, py::handle b, int op = Py_GT) {
    int t = PyObject_RichCompareBool(a.ptr(), b.ptr(), op);
    if (t < 0) throw rt::Raised{};
    return t;
}

// Lower and upper bound; a descending region is read a second time, the other way round.
void bounds(py::handle region, py::object& lo, py::object& hi) {
    unpack2(region, lo, hi);
    if (holds(lo, hi)) unpack2(region, hi, lo);
}

PyObject* find_overlap(rt::Call& c) {
    auto [region_a, region_b, inclusive] = c.params<3>();
    py::object start_a, end_a, start_b, end_b;
    bounds(region_a, start_a, end_a);
    bounds(region_b, start_b, end_b);
    bool touch_1 = geo::close_default(c, start_a, end_b);
    bool touch_2 = geo::close_default(c, start_b, end_a);
    if (truth(inclusive)) {
        if (!touch_1 && !touch_2 && (holds(start_a, end_b) || holds(start_b, end_a))) Py_RETURN_NONE;
    } else {
        if (touch_1 || touch_2 || holds(start_a, end_b, Py_GE) || holds(start_b, end_a, Py_GE)) Py_RETURN_NONE;
    }
    // On a tie the value of region_a stands.
    py::object start = holds(start_b, start_a) ? start_b : start_a;
    py::object end = holds(end_b, end_a, Py_LT) ? end_b : end_a;
    return py::make_tuple(start, end).release().ptr();
}

using namespace rt;

rt::Function f{{"find_overlap",
                {arg("region_a", "Tuple[float, float]"), arg("region_b", "Tuple[float, float]"),
                 arg("inclusive", "bool", boolean(false))},
                "Union[None, Tuple[float, float]]", find_overlap}};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
