// GeoPoint: a WGS84 latitude/longitude pair kept unchanged in the public `lat` and `lon`.
#include <cmath>

#include "zarnik/geometry/objects.hpp"

using geo::attr;
using geo::steal;

namespace {
namespace ZARNIK_UNIT {

// `abs(value) > limit` as the runtime evaluates it (NaN passes).
int exceeds(PyObject* value, long limit) {
    // Gives 1 when the limit is exceeded, 0 when not and -1 with an error set. The comparison is
    // strict, so -90.0 against 90 gives 0 and 90.5 gives 1. Exact floats need no runtime call;
    // ints, subclasses and other number types go through their own abs and comparison.
    if (PyFloat_CheckExact(value)) return std::fabs(PyFloat_AS_DOUBLE(value)) > (double)limit;
    // Declared outside the block so that it outlives the two operands, which are released at the
    // closing brace.
    py::object r;
    {
        // The operands are let go before the result's truth is asked, as the expression does.
        py::object a = py::reinterpret_steal<py::object>(PyNumber_Absolute(value));
        if (!a) return -1;
        py::object l = py::reinterpret_steal<py::object>(PyLong_FromLong(limit));
        if (!l) return -1;
        r = py::reinterpret_steal<py::object>(PyObject_RichCompare(a.ptr(), l.ptr(), Py_GT));
    }
    if (!r) return -1;
    return PyObject_IsTrue(r.ptr());
}

PyObject* init(rt::Call& c) {
    auto [self, lat, lon] = c.params<3>();
    // Latitude is checked completely before longitude, so when both are out of range the latitude
    // error is the one raised. Neither attribute is set until both values have passed.
    int bad = exceeds(lat.ptr(), 90);
    if (bad < 0) return nullptr;
    if (bad) return rt::fail(PyExc_ValueError, "GeoPoint latitude should be between -90 and 90 degrees");
    bad = exceeds(lon.ptr(), 180);
    if (bad < 0) return nullptr;
    if (bad) return rt::fail(PyExc_ValueError, "GeoPoint longitude should be between -180 and 180 degrees");
    // The original objects are stored, not converted floats, so lat and lon return just what the
    // caller passed.
    if (PyObject_SetAttr(self.ptr(), N("lat"), lat.ptr()) < 0) return nullptr;
    if (PyObject_SetAttr(self.ptr(), N("lon"), lon.ptr()) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* eq(rt::Call& c) {
    auto [self, other] = c.params<2>();
    py::object cls = c.global(N("GeoPoint"));
    // An exact type match skips the isinstance call; a subclass instance still goes through it.
    // The class is taken from the module's globals at the time of the comparison.
    int is = Py_IS_TYPE(other.ptr(), (PyTypeObject*)cls.ptr()) ? 1 : PyObject_IsInstance(other.ptr(), cls.ptr());
    if (is < 0) return nullptr;
    if (!is) return geo::not_implemented();
    // Latitude decides first: if it is not close, the result is False and longitude is not read.
    for (PyObject* name : {N("lat"), N("lon")}) {
        py::object a = attr(self, name);
        py::object b = attr(other, name);
        // The absolute tolerance is read now, at every comparison.
        if (!geo::close_atol(c, a, b)) Py_RETURN_FALSE;
    }
    Py_RETURN_TRUE;
}

PyObject* repr(rt::Call& c) {
    auto [self] = c.params<1>();
    // Three decimals in scientific form, so 52.1551744 prints as 5.216e+01. Different points can
    // share the same text, which is why it cannot stand in for equality.
    py::str spec(".3e");
    py::object lat = steal(PyObject_Format(attr(self, N("lat")).ptr(), spec.ptr()));
    py::object lon = steal(PyObject_Format(attr(self, N("lon")).ptr(), spec.ptr()));
    return PyUnicode_FromFormat("GeoPoint(lat=%U, lon=%U)", lat.ptr(), lon.ptr());
}

PyObject* getitem(rt::Call& c) {
    auto [self, key] = c.params<2>();
    if (!PyUnicode_Check(key.ptr())) {
        // The message names the key's type, not its value: point[0] reports "not int".
        py::object name = py::reinterpret_steal<py::object>(PyType_GetName(Py_TYPE(key.ptr())));
        if (!name) return nullptr;
        PyErr_Format(PyExc_TypeError, "GeoPoint keys must be strings, not %U", name.ptr());
        return nullptr;
    }
    // Two spellings lead to each attribute. The table holds functions, so the name object is
    // fetched only for the entry that matched.
    static const struct {
        const char* key;
        PyObject* (*attr)();
    } keys[] = {
        {"lat", [] { return N("lat"); }},
        {"latitude", [] { return N("lat"); }},
        {"lon", [] { return N("lon"); }},
        {"longitude", [] { return N("lon"); }},
    };
    for (const auto& k : keys) {
        // A str subclass may define its own equality, so compare as the runtime does.
        py::object text = steal(PyUnicode_FromString(k.key));
        int eq = PyObject_RichCompareBool(key.ptr(), text.ptr(), Py_EQ);
        if (eq < 0) return nullptr;
        if (eq) return PyObject_GetAttr(self.ptr(), k.attr());
    }
    // The key is formatted first and then passed as an argument, so a percent sign inside it is
    // plain text and not a format directive.
    py::object shown = steal(PyObject_Format(key.ptr(), nullptr));
    py::object message = steal(PyUnicode_FromFormat(
        "GeoPoint has no key '%U' (valid: 'lat', 'latitude', 'lon', 'longitude')", shown.ptr()));
    PyErr_SetObject(PyExc_KeyError, message.ptr());
    return nullptr;
}

// Exactly two items, with the runtime's unpacking errors.

PyObject* from_rd(rt::Call& c) {
    auto [cls, coords] = c.params<2>();
    py::object converter = c.global(N("RDWGSConverter"));
    py::object wgs = steal(PyObject_CallMethodOneArg(converter.ptr(), N("from_rd_to_wgs"), coords.ptr()));
    py::object v[2];
    // The converter's answer must unpack into two items, latitude first, which is also the order
    // the constructor takes.
    geo::unpack(wgs, v, 2);
    PyObject* args[2] = {v[0].ptr(), v[1].ptr()};
    // Calls the class the method was invoked on, so a subclass gets its own instances, and the
    // range checks in init apply to converted coordinates too.
    return PyObject_Vectorcall(cls.ptr(), args, 2, nullptr);
}

// Converted afresh at each read from the current lat and lon, so later assignments show up and
// nothing is cached. The converter may warn about coordinates outside its bounds.
PyObject* rd(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object lat = attr(self, N("lat"));
    py::object lon = attr(self, N("lon"));
    py::object wgs = steal(PyTuple_Pack(2, lat.ptr(), lon.ptr()));
    py::object converter = c.global(N("RDWGSConverter"));
    py::object xy = steal(PyObject_CallMethodOneArg(converter.ptr(), N("from_wgs_to_rd"), wgs.ptr()));
    py::object v[2];
    geo::unpack(xy, v, 2);
    // The converter returns a list; repacking gives the caller the tuple that the declared type
    // promises.
    return PyTuple_Pack(2, v[0].ptr(), v[1].ptr());
}

PyObject* latitude(rt::Call& c) {
    auto [self] = c.params<1>();
    // Reads `lat` instead of keeping a second value, so the long name follows an assignment to the
    // short one.
    return PyObject_GetAttr(self.ptr(), N("lat"));
}
PyObject* longitude(rt::Call& c) {
    auto [self] = c.params<1>();
    return PyObject_GetAttr(self.ptr(), N("lon"));
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "GeoPoint",
        {},
        {
            method({"__init__", {arg("lat", "float"), arg("lon", "float")}, nullptr, init}),
            method({"__eq__", {arg("other", "Any")}, "bool", eq}),
            method({"__repr__", {}, "str", repr}),
            method({"__getitem__", {arg("key", "str")}, "float", getitem}),
            class_method({"from_rd", {arg("coords", "Tuple[float, float]")}, "'GeoPoint'", from_rd, nullptr,
                          "A point from RD coordinates (x, y) in metres."}),
            property({"rd", {}, "Tuple[float, float]", rd, nullptr, "The point's RD coordinates (x, y) in metres."}),
            property({"latitude", {}, "float", latitude}),
            property({"longitude", {}, "float", longitude}),
        },
        "A geographical point: WGS84 latitude `lat` and longitude `lon` in decimal degrees.\n"
        "Readable by key ('lat', 'latitude', 'lon', 'longitude').",
    };
    return define_class(spec, g);
}

rt::Registrar reg("GeoPoint", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
