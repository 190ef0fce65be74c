// Spherical and cylindrical conversions of one coordinate triple.
// Arithmetic is the operands' own (numpy scalars keep numpy's rules); the trigonometry is math's.
#include "zarnik/geometry/common.hpp"

using geo::steal;

namespace {


// Asking for dtype float makes integer triples come out as float arrays too. The type is taken
// from builtins, so a module global named float has no influence on it.
py::object float_array(rt::Call& c, py::handle a, py::handle b, py::handle d) {
    py::object np = c.global(N("np"));
    py::list values;
    values.append(a);
    values.append(b);
    values.append(d);
    return np.attr("array")(values, py::arg("dtype") = py::module_::import("builtins").attr("float"));
}

// For r = 2, theta = pi / 2 and phi = 0 the result is (2, 0, z) with z about 1e-16 rather than 0,
// because the cosine of the rounded pi / 2 is not exactly zero.
PyObject* spherical_to_cartesian(rt::Call& c) {
    py::object v[3];
    geo::unpack(c[0], v, 3);
    py::object math = c.global(N("math"));
    py::object r = v[0], theta = v[1], phi = v[2];
    py::object x = (r * math.attr("sin")(theta)) * math.attr("cos")(phi);
    py::object y = (r * math.attr("sin")(theta)) * math.attr("sin")(phi);
    py::object z = r * math.attr("cos")(theta);
    return float_array(c, x, y, z).release().ptr();
}

// Reads the coordinates by index, twice each: once for the squares and once for the angles. The
// argument must therefore allow repeated reads, which a one-shot iterator does not.
PyObject* cartesian_to_spherical(rt::Call& c) {
    py::object math = c.global(N("math"));
    py::handle p = c[0];
    py::object two = py::int_(2);
    // PySequence_GetItem needs the sequence protocol, so a dict keyed by 0, 1 and 2 raises
    // TypeError here.
    auto item = [&](int i) { return steal(PySequence_GetItem(p.ptr(), i)); };
    auto sq = [&](int i) { return steal(PyNumber_Power(item(i).ptr(), two.ptr(), Py_None)); };
    py::object s = sq(0) + sq(1);
    s = s + sq(2);
    py::object r = math.attr("sqrt")(s);
    // theta is the angle from the positive z axis: (0, 0, -2) has r = 2, ratio -1 and theta = pi.
    // At the origin r is 0.0, and plain Python numbers raise ZeroDivisionError.
    py::object theta = math.attr("acos")(steal(PyNumber_TrueDivide(item(2).ptr(), r.ptr())));
    py::object phi = math.attr("atan2")(item(1), item(0));
    return float_array(c, r, theta, phi).release().ptr();
}

// The angle is in radians, as math expects, and the height v[2] is handed on unchanged.
PyObject* cylindrical_to_cartesian(rt::Call& c) {
    py::object v[3];
    geo::unpack(c[0], v, 3);
    py::object math = c.global(N("math"));
    py::object x = v[0] * math.attr("cos")(v[1]);
    py::object y = v[0] * math.attr("sin")(v[1]);
    return float_array(c, x, y, v[2]).release().ptr();
}

// For (0, 2, 5) the squares sum to 4, so rho = 2, phi = atan2(2, 0) = pi / 2, and z stays 5. On
// the axis rho and phi are both 0 for plain zeros.
PyObject* cartesian_to_cylindrical(rt::Call& c) {
    py::object v[3];
    geo::unpack(c[0], v, 3);
    py::object math = c.global(N("math"));
    py::object two = py::int_(2);
    py::object s = steal(PyNumber_Power(v[0].ptr(), two.ptr(), Py_None)) +
                   steal(PyNumber_Power(v[1].ptr(), two.ptr(), Py_None));
    py::object rho = math.attr("sqrt")(s);
    py::object phi = math.attr("atan2")(v[1], v[0]);
    return float_array(c, rho, phi, v[2]).release().ptr();
}

const char* kTriple = "Tuple[float, float, float]";

// Builds the function's record and defines it on the object g, handing the int status back to the
// caller. The other def_ functions do the same for their own bodies.
int def_s2c(PyObject* g) { return rt::define_function({"spherical_to_cartesian", {rt::arg("spherical_coordinates", kTriple)}, "np.ndarray", spherical_to_cartesian}, g); }
int def_c2s(PyObject* g) { return rt::define_function({"cartesian_to_spherical", {rt::arg("cartesian_coordinates", kTriple)}, "np.ndarray", cartesian_to_spherical}, g); }
int def_y2c(PyObject* g) { return rt::define_function({"cylindrical_to_cartesian", {rt::arg("cylindrical_coordinates", kTriple)}, "np.ndarray", cylindrical_to_cartesian}, g); }
int def_c2y(PyObject* g) { return rt::define_function({"cartesian_to_cylindrical", {rt::arg("cartesian_coordinates", kTriple)}, "np.ndarray", cartesian_to_cylindrical}, g); }

// These objects are constructed from top to bottom when the file's statics are initialised. Each
// carries the same name string as the record its def_ function builds.
rt::Registrar r1("spherical_to_cartesian", def_s2c);
rt::Registrar r2("cartesian_to_spherical", def_c2s);
rt::Registrar r3("cylindrical_to_cartesian", def_y2c);
rt::Registrar r4("cartesian_to_cylindrical", def_c2y);

}  // namespace
