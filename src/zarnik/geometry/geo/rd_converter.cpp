// RDWGSConverter: the two series conversions between RD and WGS84 for one coordinate pair.
//
// Plain floats and ints (with the four class constants plain too) run the series in C++;
// anything else (numpy scalars, bools, app number types) runs the same steps through the
// runtime's own number protocol, so both give what the Python arithmetic gives.
#include <cerrno>
#include <cmath>

#include "zarnik/geometry/objects.hpp"
#include "zarnik/geometry/geo/rd_series_kernel.hpp"

using geo::steal;
namespace rd = geo::rd;

namespace {
namespace ZARNIK_UNIT {

struct Axis {
    double lo, hi;
    bool int_bounds;  // the RD bounds are integers, the angular ones floats
    const char* warning;
};

const Axis kX{rd::kXMin, rd::kXMax, true, "The given x-coordinate lies outside of the RD coordinate system bounds."};
const Axis kY{rd::kYMin, rd::kYMax, true, "The given y-coordinate lies outside of the RD coordinate system bounds."};
const Axis kLat{rd::kLatMin, rd::kLatMax, false, "The given latitude lies outside of the RD coordinate system bounds."};
const Axis kLon{rd::kLonMin, rd::kLonMax, false, "The given longitude lies outside of the RD coordinate system bounds."};

py::object bound(const Axis& a, double v) {
    return steal(a.int_bounds ? PyLong_FromDouble(v) : PyFloat_FromDouble(v));
}

// coords[i] (new reference), list and tuple read directly.
py::object item(PyObject* coords, Py_ssize_t i) {
    if ((PyList_CheckExact(coords) || PyTuple_CheckExact(coords)) && Py_SIZE(coords) > i)
        return py::reinterpret_borrow<py::object>(PyList_CheckExact(coords) ? PyList_GET_ITEM(coords, i)
                                                                            : PyTuple_GET_ITEM(coords, i));
    return geo::item(coords, i);
}

// `value < lo or value > hi` as the runtime evaluates it; NaN is inside.
bool outside(const Axis& a, PyObject* value, bool plain, double d) {
    if (plain) return d < a.lo || d > a.hi;
    if (geo::truth(geo::compare(value, bound(a, a.lo), Py_LT))) return true;
    return geo::truth(geo::compare(value, bound(a, a.hi), Py_GT));
}

// warnings.warn(message): a filter may turn it into an exception, which aborts the call.
void warn(rt::Call& c, const char* message) {
    py::object warnings = c.global(N("warnings"));
    py::object text = steal(PyUnicode_FromString(message));
    geo::call_method(warnings, N("warn"), {text});
}

// Read both items, warning about each axis right after reading it.
void read_checked(rt::Call& c, py::handle coords, const Axis& a0, const Axis& a1, py::object v[2], double d[2],
                  bool plain[2]) {
    const Axis* axes[2] = {&a0, &a1};
    for (int i = 0; i < 2; ++i) {
        v[i] = item(coords.ptr(), i);
        plain[i] = rt::plain_number(v[i].ptr(), d[i]);
        if (outside(*axes[i], v[i].ptr(), plain[i], d[i])) warn(c, axes[i]->warning);
    }
}

// The four class constants, read from the class now so that later assignments take effect.
struct Constants {
    py::object x0, y0, phi0, lam0;
    rd::Origin origin;
    bool plain;
};

Constants read_constants(rt::Call& c) {
    py::object cls = c.global(N("RDWGSConverter"));
    Constants k{geo::attr(cls, N("X0")), geo::attr(cls, N("Y0")), geo::attr(cls, N("phi0")),
                geo::attr(cls, N("lam0")), {}, false};
    k.plain = rt::plain_number(k.x0.ptr(), k.origin.x0) && rt::plain_number(k.y0.ptr(), k.origin.y0) &&
              rt::plain_number(k.phi0.ptr(), k.origin.phi0) && rt::plain_number(k.lam0.ptr(), k.origin.lam0);
    return k;
}

PyObject* overflow() {
    errno = ERANGE;  // the error of the runtime's float power: OverflowError(34, ...)
    return PyErr_SetFromErrno(PyExc_OverflowError);
}

// [a, b] as a new list.
py::object pair(py::object a, py::object b) {
    py::object list = steal(PyList_New(2));
    PyList_SET_ITEM(list.ptr(), 0, a.release().ptr());
    PyList_SET_ITEM(list.ptr(), 1, b.release().ptr());
    return list;
}

py::object pair(const double v[2]) {
    py::object a = steal(PyFloat_FromDouble(v[0]));
    return pair(std::move(a), steal(PyFloat_FromDouble(v[1])));
}

// The generic path: each step is the runtime's operator on whatever objects it is given.
using geo::add;
using geo::div;
using geo::mul;
using geo::sub;

py::object series(const rd::Term* terms, size_t n, py::handle a, py::handle b) {
    py::object sum = py::float_(0.0);
    for (size_t i = 0; i < n; ++i) {
        py::object t = mul(py::float_(terms[i].coef), geo::pow_int(a, terms[i].p));
        t = mul(t, geo::pow_int(b, terms[i].q));
        sum = add(sum, t);
    }
    return sum;
}

// One conversion's inputs: the pair read and checked against its axes, then the class constants.
// When all are plain the kernel answers at once (`answered`: `result` holds the pair, or is null
// with OverflowError set); otherwise `v` and `k` feed the generic steps.
struct Inputs {
    py::object v[2];
    Constants k;
    bool answered = false;
    py::object result;
};

Inputs read_inputs(rt::Call& c, py::handle coords, const Axis& a0, const Axis& a1,
                   bool (*kernel)(double, double, const rd::Origin&, double[2])) {
    Inputs in;
    double d[2];
    bool plain[2];
    read_checked(c, coords, a0, a1, in.v, d, plain);
    in.k = read_constants(c);
    if (plain[0] && plain[1] && in.k.plain) {
        double out[2];
        in.answered = true;
        in.result = kernel(d[0], d[1], in.k.origin, out) ? pair(out) : geo::owned(overflow());
    }
    return in;
}

py::object from_rd_to_wgs(rt::Call& c) {
    auto [coords] = c.params<1>();
    Inputs in = read_inputs(c, coords, kX, kY, rd::rd_to_wgs);
    if (in.answered) return std::move(in.result);
    const py::object(&v)[2] = in.v;
    const Constants& k = in.k;
    py::float_ scale(1e-05), arcsec(3600.0);
    py::object dx = mul(scale, sub(v[0], k.x0));
    py::object dy = mul(scale, sub(v[1], k.y0));
    py::object phi = series(rd::kLatTerms, 11, dx, dy);
    phi = add(k.phi0, div(phi, arcsec));
    py::object lam = series(rd::kLonTerms, 12, dx, dy);
    lam = add(k.lam0, div(lam, arcsec));
    return pair(phi, lam);
}

py::object from_wgs_to_rd(rt::Call& c) {
    auto [coords] = c.params<1>();
    Inputs in = read_inputs(c, coords, kLat, kLon, rd::wgs_to_rd);
    if (in.answered) return std::move(in.result);
    const py::object(&v)[2] = in.v;
    const Constants& k = in.k;
    py::float_ scale(0.36);
    py::object dphi = mul(scale, sub(v[0], k.phi0));
    py::object dlam = mul(scale, sub(v[1], k.lam0));
    py::object x = add(series(rd::kXTerms, 9, dphi, dlam), k.x0);
    py::object y = add(series(rd::kYTerms, 10, dphi, dlam), k.y0);
    return pair(x, y);
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "RDWGSConverter",
        {},
        {
            attribute("X0", integer(155000)),
            attribute("Y0", integer(463000)),
            attribute("phi0", real(52.1551744)),
            attribute("lam0", real(5.38720621)),
            static_method({"from_rd_to_wgs", {arg("coords", "Tuple[float, float]")}, "List[float]", from_rd_to_wgs,
                           nullptr,
                           "Convert RD coordinates (x, y) in metres to WGS84 [latitude, longitude] in degrees.\n\n"
                           "    lat, lon = RDWGSConverter.from_rd_to_wgs((100000, 400000))\n\n"
                           "Coordinates outside the RD domain are converted after a warning."}),
            static_method({"from_wgs_to_rd", {arg("coords", "Tuple[float, float]")}, "List[float]", from_wgs_to_rd,
                           nullptr,
                           "Convert WGS84 (latitude, longitude) in degrees to RD [x, y] in metres.\n\n"
                           "    x, y = RDWGSConverter.from_wgs_to_rd((51.58622, 4.59360))\n\n"
                           "Coordinates outside the RD domain are converted after a warning."}),
        },
        "Conversion between the Dutch national grid RD (metres) and WGS84 latitude and longitude (degrees)\n"
        "by truncated series around the reference point (X0, Y0) = (phi0, lam0).",
    };
    return define_class(spec, g);
}

rt::Registrar reg("RDWGSConverter", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
