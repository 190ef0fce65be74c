// Spherical and cylindrical conversions of one coordinate triple.
// Arithmetic is the operands' own (numpy scalars keep numpy's rules); the trigonometry is math's.
#include "zarnik/geometry/objects.hpp"

using geo::steal;

namespace {
namespace ZARNIK_UNIT {


// Every conversion ends here, so np is looked up only after all the arithmetic has succeeded.
py::object float_array(rt::Call& c, py::handle a, py::handle b, py::handle d) {
    py::object np = c.global(N("np"));
    py::list values;
    values.append(a);
    values.append(b);
    values.append(d);
    return geo::float_array(c, np, values);
}

// C++ leaves the order of operands and arguments open: each call that may run app code or
// raise gets its own statement, in the order the formulas are written.
using geo::mul;
py::object square(py::handle a) { return geo::pow_int(a, 2); }

// theta is measured from the z axis and phi from the x axis within the x-y plane. With theta = 0
// the sine is 0, so (2, 0, phi) gives (0, 0, 2) for any finite phi.
PyObject* spherical_to_cartesian(rt::Call& c) {
    auto [spherical_coordinates] = c.params<1>();
    py::object v[3];
    geo::unpack(spherical_coordinates, v, 3);
    py::object math = c.global(N("math"));
    py::object r = v[0], theta = v[1], phi = v[2];
    py::object x = mul(r, geo::call_method(math, N("sin"), {theta}));
    x = mul(x, geo::call_method(math, N("cos"), {phi}));
    // sin(theta) is called afresh rather than kept from x, so the calls that reach math and the
    // operand match the written formulas one for one.
    py::object y = mul(r, geo::call_method(math, N("sin"), {theta}));
    y = mul(y, geo::call_method(math, N("sin"), {phi}));
    py::object z = mul(r, geo::call_method(math, N("cos"), {theta}));
    return float_array(c, x, y, z).release().ptr();
}

// Computes r = sqrt(x^2 + y^2 + z^2), theta = acos(z / r) and phi = atan2(y, x). For (0, 3, 4) the
// sum is 25, so r = 5, theta = acos(0.8) and phi = pi / 2. The input is indexed rather than
// unpacked, and each coordinate is read twice.
PyObject* cartesian_to_spherical(rt::Call& c) {
    auto [p] = c.params<1>();
    py::object math = c.global(N("math"));
    // p[i] as the subscript operator reads it (mappings keyed by integers included)
    auto item = [&](int i) { return geo::item(p, i); };
    py::object sqrt = geo::attr(math, N("sqrt"));
    py::object s = square(item(0));
    s = steal(PyNumber_Add(s.ptr(), square(item(1)).ptr()));
    s = steal(PyNumber_Add(s.ptr(), square(item(2)).ptr()));
    py::object r = steal(PyObject_CallOneArg(sqrt.ptr(), s.ptr()));
    py::object acos = geo::attr(math, N("acos"));
    // At the origin r is 0.0, so with plain Python numbers this division raises ZeroDivisionError
    // and no array is built.
    py::object theta = steal(PyObject_CallOneArg(acos.ptr(), steal(PyNumber_TrueDivide(item(2).ptr(), r.ptr())).ptr()));
    py::object atan2 = geo::attr(math, N("atan2"));
    // y is read before x because that is the order in which atan2 takes them.
    py::object py_y = item(1);
    py::object px = item(0);
    py::object phi = geo::call(atan2, {py_y, px});
    return float_array(c, r, theta, phi).release().ptr();
}

// Only the radius and the angle enter the formulas; the third value goes to float_array as it
// came. (2, 0, 5) therefore gives (2, 0, 5).
PyObject* cylindrical_to_cartesian(rt::Call& c) {
    auto [cylindrical_coordinates] = c.params<1>();
    py::object v[3];
    geo::unpack(cylindrical_coordinates, v, 3);
    py::object math = c.global(N("math"));
    py::object x = mul(v[0], geo::call_method(math, N("cos"), {v[1]}));
    py::object y = mul(v[0], geo::call_method(math, N("sin"), {v[1]}));
    return float_array(c, x, y, v[2]).release().ptr();
}

// atan2 keeps the quadrant that a plain y / x would lose: (-1, 0, 7) gives rho = 1, phi = pi and z
// = 7. There is no division, so a point on the z axis works too and gets rho = 0.
PyObject* cartesian_to_cylindrical(rt::Call& c) {
    auto [cartesian_coordinates] = c.params<1>();
    py::object v[3];
    geo::unpack(cartesian_coordinates, v, 3);
    py::object math = c.global(N("math"));
    py::object sqrt = geo::attr(math, N("sqrt"));
    py::object s = square(v[0]);
    s = steal(PyNumber_Add(s.ptr(), square(v[1]).ptr()));
    py::object rho = steal(PyObject_CallOneArg(sqrt.ptr(), s.ptr()));
    py::object phi = geo::call_method(math, N("atan2"), {v[1], v[0]});
    return float_array(c, rho, phi, v[2]).release().ptr();
}

const char* kTriple = "Tuple[float, float, float]";
using rt::arg;

// The single arg entry matches the c.params<1>() with which the body reads its arguments; the two
// have to change together.
rt::Function f1{{"spherical_to_cartesian", {arg("spherical_coordinates", kTriple)}, "np.ndarray",
                 spherical_to_cartesian}};
rt::Function f2{{"cartesian_to_spherical", {arg("cartesian_coordinates", kTriple)}, "np.ndarray",
                 cartesian_to_spherical}};
rt::Function f3{{"cylindrical_to_cartesian", {arg("cylindrical_coordinates", kTriple)}, "np.ndarray",
                 cylindrical_to_cartesian}};
rt::Function f4{{"cartesian_to_cylindrical", {arg("cartesian_coordinates", kTriple)}, "np.ndarray",
                 cartesian_to_cylindrical}};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
