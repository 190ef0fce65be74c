// What the model builders share: the material parameter tables of the two material
// factories (OpenModel publishes them one to one) and the load-time enumeration defaults.
#pragma once

#include <vector>

#include "zarnik/external/crestal/crestal.hpp"

namespace crestal {

// Default `Enum.MEMBER`, looked up once while the class is created; the same member object
// then serves every call.
template <const char* Enum, const char* Member>
PyObject* enum_member(PyObject* globals) {
    PyObject* e = PyDict_GetItemString(globals, Enum);
    if (!e) {
        if (!PyErr_Occurred()) PyErr_Format(PyExc_NameError, "name '%s' is not defined", Enum);
        return nullptr;
    }
    py::object held = py::reinterpret_borrow<py::object>(e);  // a metaclass lookup may run app code
    return PyObject_GetAttrString(held.ptr(), Member);
}

inline constexpr char kConcCementClass[] = "ConcCementClass", kR[] = "R";
inline constexpr char kConcAggregateType[] = "ConcAggregateType", kQuartzite[] = "QUARTZITE";
inline constexpr char kConcDiagramType[] = "ConcDiagramType", kParabolic[] = "PARABOLIC";
inline constexpr char kBarSurface[] = "BarSurface", kRibbed[] = "RIBBED";
inline constexpr char kReinfClass[] = "ReinfClass", kB[] = "B";
inline constexpr char kReinfType[] = "ReinfType", kBars[] = "BARS";
inline constexpr char kReinfFabrication[] = "ReinfFabrication", kHotRolled[] = "HOT_ROLLED";
inline constexpr char kReinfDiagramType[] = "ReinfDiagramType", kBilinearInclined[] = "BILINEAR_INCLINED";

inline rt::Default cement_class_r() { return rt::computed(enum_member<kConcCementClass, kR>); }
inline rt::Default aggregate_quartzite() { return rt::computed(enum_member<kConcAggregateType, kQuartzite>); }
inline rt::Default concrete_parabolic() { return rt::computed(enum_member<kConcDiagramType, kParabolic>); }
inline rt::Default bar_surface_ribbed() { return rt::computed(enum_member<kBarSurface, kRibbed>); }
inline rt::Default reinf_class_b() { return rt::computed(enum_member<kReinfClass, kB>); }
inline rt::Default reinf_type_bars() { return rt::computed(enum_member<kReinfType, kBars>); }
inline rt::Default fabrication_hot_rolled() { return rt::computed(enum_member<kReinfFabrication, kHotRolled>); }
inline rt::Default reinf_bilinear_inclined() { return rt::computed(enum_member<kReinfDiagramType, kBilinearInclined>); }

// `base_material`, `name`, then the material parameters; the material parameters are
// keyword-only when `keyword_only` (the public OpenModel methods). The counts (self not
// included) are checked against the tables when they compile; the bodies bind that many.
inline constexpr std::size_t kConcreteParams = 20;
inline constexpr std::size_t kReinforcementParams = 21;
std::vector<rt::Param> concrete_params(bool keyword_only);
std::vector<rt::Param> reinforcement_params(bool keyword_only);

// The model's serialisation and input-file request (serialize.cpp), members of _Model.
rt::Member generate_xml_input_member();
rt::Member serialize_member();

// __init__(self, *, project_data=None, code_settings=None) of the public models: _Model's, with both.
rt::Member model_init_member(const char* doc);

}  // namespace crestal
