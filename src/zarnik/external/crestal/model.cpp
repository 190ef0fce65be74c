// _Model: the seven collections of a cross-section model, its project data and code
// settings, and the factories that number, name, convert and append the model objects.
// Serialisation and the input-file request are in serialize.cpp.
#include "zarnik/external/crestal/model.hpp"

using crestal::attr;
using crestal::item;
using crestal::or_else;
using crestal::steal;
using crestal::times;

namespace crestal {

namespace {
namespace ZARNIK_UNIT {

std::vector<rt::Param> with_kind(std::vector<rt::Param> params, bool keyword_only) {
    std::vector<rt::Param> all{rt::arg("base_material", nullptr), rt::arg("name", "str", rt::none())};
    for (rt::Param& p : params) {
        if (keyword_only) p.kind = rt::Kind::KwOnly;
        all.push_back(p);
    }
    return all;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

std::vector<rt::Param> concrete_params(bool keyword_only) {
    using namespace rt;
    std::vector<Param> all = with_kind(
        {
            arg("e_modulus", "float", integer(32800)), arg("g_modulus", "float", integer(13667)),
            arg("poisson", "float", real(0.2)), arg("unit_mass", "float", integer(2500)),
            arg("specific_heat", "float", real(0.6)), arg("thermal_expansion", "float", real(1e-05)),
            arg("thermal_conductivity", "float", integer(45)), arg("is_default", "bool", boolean(false)),
            arg("order_in_code", "int", integer(1)), arg("thermal_state", "ThermalState", none()),
            arg("fck_28", "float", none()), arg("stone_diameter", "float", real(0.016)),
            arg("cement_class", "ConcCementClass", cement_class_r()),
            arg("aggregate_type", "ConcAggregateType", aggregate_quartzite()),
            arg("diagram_type", "ConcDiagramType", concrete_parabolic()), arg("silica_fume", "bool", boolean(false)),
            arg("plain_concrete_diagram", "bool", boolean(false)), arg("dep_params", "ConcDependentParams", none()),
        },
        keyword_only);
    all[0].type = "ConcreteMaterial";
    return all;
}

std::vector<rt::Param> reinforcement_params(bool keyword_only) {
    using namespace rt;
    std::vector<Param> all = with_kind(
        {
            arg("e_modulus", "float", integer(200000)), arg("g_modulus", "float", integer(83333)),
            arg("poisson", "float", real(0.2)), arg("unit_mass", "float", integer(7850)),
            arg("specific_heat", "float", real(0.6)), arg("thermal_expansion", "float", real(1e-05)),
            arg("thermal_conductivity", "float", integer(45)), arg("is_default", "bool", boolean(false)),
            arg("order_in_code", "int", integer(1)), arg("thermal_state", "ThermalState", none()),
            arg("bar_surface", "BarSurface", bar_surface_ribbed()), arg("fyk", "float", none()),
            arg("ftk_by_fyk", "float", none()), arg("epsuk", "float", none()), arg("ftk", "float", none()),
            arg("class_", "ReinfClass", reinf_class_b()), arg("type_", "ReinfType", reinf_type_bars()),
            arg("fabrication", "ReinfFabrication", fabrication_hot_rolled()),
            arg("diagram_type", "ReinfDiagramType", reinf_bilinear_inclined()),
        },
        keyword_only);
    all[0].type = "ReinforcementMaterial";
    return all;
}

}  // namespace crestal

namespace {
namespace ZARNIK_UNIT {

constexpr double kMPa = 1000000.0;  // MPa -> Pa
constexpr double kEpsUnit = 0.0001;  // epsuk is given in units of 1e-4

// len(self.<collection>) + 1: the id of the next object of that collection.
py::object next_id(py::handle self, PyObject* collection) {
    Py_ssize_t n = PyObject_Size(attr(self, collection).ptr());
    if (n < 0) throw py::error_already_set();
    return steal(PyLong_FromSsize_t(n + 1));
}

// self.<collection>.append(obj); return obj. The last step of a factory, so a failure before
// it appends nothing and uses up no id.
PyObject* append(py::handle self, PyObject* collection, py::object obj) {
    steal(PyObject_CallMethodOneArg(attr(self, collection).ptr(), N("append"), obj.ptr()));
    return obj.release().ptr();
}

// `prefix + str(id)`: a default name such as "R1" or "M 1".
py::object numbered(PyObject* prefix, py::handle id) {
    py::object digits = steal(PyObject_Str(id.ptr()));
    return steal(PyUnicode_Concat(prefix, digits.ptr()));
}

py::object material_name(rt::Call& c) { return item(item(c.global(N("_MATERIAL_NAMES")), c[1]), N("name")); }
py::object material_property(rt::Call& c, PyObject* key) {
    return item(item(c.global(N("_MATERIAL_PROPERTIES")), c[1]), key);
}

// _ReferenceElement(obj.id, type_name)
py::object reference(rt::Call& c, py::handle obj, PyObject* type_name) {
    py::object cls = c.global(N("_ReferenceElement"));
    return crestal::call(cls, {attr(obj, N("id")), type_name});
}

py::object call(py::handle callable, std::vector<py::object>& args) {
    std::vector<PyObject*> raw;
    for (py::object& a : args) raw.push_back(a.ptr());
    return steal(PyObject_Vectorcall(callable.ptr(), raw.data(), raw.size(), nullptr));
}

PyObject* init(rt::Call& c) {
    for (PyObject* name : {N("_mat_concrete_list"), N("_mat_reinforcement_list"), N("_cross_section_list"),
                           N("_reinforced_cross_section_list"), N("_check_member_list"), N("_check_section_list"),
                           N("_attribute_list")})
        crestal::set_attr(c[0], name, steal(PyList_New(0)));
    crestal::set_attr(c[0], N("_project_data"), or_else(c[1], [&] { return crestal::call(c.global(N("ProjectData")), {}); }));
    crestal::set_attr(c[0], N("_code_settings"), or_else(c[2], [&] { return crestal::call(c.global(N("CodeSettings")), {}); }));
    Py_RETURN_NONE;
}

PyObject* project_data(rt::Call& c) { return PyObject_GetAttr(c.args[0], N("_project_data")); }
PyObject* code_settings(rt::Call& c) { return PyObject_GetAttr(c.args[0], N("_code_settings")); }

PyObject* create_matconcrete(rt::Call& c) {
    PyObject* list = N("_mat_concrete_list");
    py::object id = next_id(c[0], list);
    py::object name = or_else(c[2], [&] { return material_name(c); });
    py::object fck = times(or_else(c[13], [&] { return material_property(c, N("fck")); }), kMPa);
    py::object thermal = or_else(c[12], [&] { return crestal::call(c.global(N("ThermalState")), {}); });
    py::object cls = c.global(N("MatConcreteEc2"));
    std::vector<py::object> args{id, name, times(c[3], kMPa), times(c[4], kMPa)};
    for (int i = 5; i <= 11; ++i) args.push_back(crestal::borrow(c[i]));
    args.push_back(thermal);
    args.push_back(fck);
    for (int i = 14; i <= 20; ++i) args.push_back(crestal::borrow(c[i]));
    return append(c[0], list, call(cls, args));
}

PyObject* create_matreinforcement(rt::Call& c) {
    PyObject* list = N("_mat_reinforcement_list");
    py::object id = next_id(c[0], list);
    py::object name = or_else(c[2], [&] { return material_name(c); });
    py::object thermal = or_else(c[12], [&] { return crestal::call(c.global(N("ThermalState")), {}); });
    py::object fyk = times(or_else(c[14], [&] { return material_property(c, N("fyk")); }), kMPa);
    py::object ratio = or_else(c[15], [&] { return material_property(c, N("ftk_by_fyk")); });
    // The base material's own tensile strength: the fyk and ratio arguments do not enter it.
    py::object ftk = times(or_else(c[17],
                                   [&] {
                                       py::object table_fyk = material_property(c, N("fyk"));
                                       py::object table_ratio = material_property(c, N("ftk_by_fyk"));
                                       return steal(PyNumber_Multiply(table_fyk.ptr(), table_ratio.ptr()));
                                   }),
                           kMPa);
    py::object epsuk = times(or_else(c[16], [&] { return material_property(c, N("epsuk")); }), kEpsUnit);
    py::object cls = c.global(N("MatReinforcementEc2"));
    std::vector<py::object> args{id, name, times(c[3], kMPa), times(c[4], kMPa)};
    for (int i = 5; i <= 11; ++i) args.push_back(crestal::borrow(c[i]));
    args.insert(args.end(), {thermal, crestal::borrow(c[13]), fyk, ratio, epsuk, ftk});
    for (int i = 18; i <= 21; ++i) args.push_back(crestal::borrow(c[i]));
    return append(c[0], list, call(cls, args));
}

py::object empty_str() { return steal(PyUnicode_FromStringAndSize("", 0)); }

PyObject* create_component(rt::Call& c) {
    PyObject* list = N("_cross_section_list");
    py::object id = next_id(c[0], list);
    py::object name = or_else(c[1], empty_str);
    py::object cls = c.global(N("CrossSectionComponent"));
    return append(c[0], list, crestal::call(cls, {id, name}));
}

PyObject* create_parameter(rt::Call& c) {
    PyObject* list = N("_cross_section_list");
    py::object id = next_id(c[0], list);
    py::object name = or_else(c[3], empty_str);
    py::object material = reference(c, c[2], N("MatConcrete"));
    py::object cls = c.global(N("CrossSectionParameter"));
    py::tuple args = py::make_tuple(id, name, c[1], material);
    py::object kwargs = steal(PyDict_Copy(c.args[4]));
    return append(c[0], list, steal(PyObject_Call(cls.ptr(), args.ptr(), kwargs.ptr())));
}

PyObject* create_reinforced(rt::Call& c) {
    PyObject* list = N("_reinforced_cross_section_list");
    py::object id = next_id(c[0], list);
    py::object name = or_else(c[2], [&] { return numbered(N("R"), id); });
    py::object section = reference(c, c[1], N("CrossSection"));
    py::object cls = c.global(N("ReinforcedCrossSection"));
    return append(c[0], list, crestal::call(cls, {id, name, section}));
}

PyObject* create_check_member(rt::Call& c) {
    PyObject* list = N("_check_member_list");
    py::object id = next_id(c[0], list);
    py::object name = or_else(c[1], [&] { return numbered(N("M "), id); });
    py::object cls = c.global(N("CheckMember1D"));
    return append(c[0], list, crestal::call(cls, {id, name}));
}

PyObject* add_check_section(rt::Call& c) {
    PyObject* list = N("_check_section_list");
    py::object id = next_id(c[0], list);
    py::object description = or_else(c[3], [&] { return numbered(N("S"), id); });
    py::object member = reference(c, c[1], N("CheckMember"));
    py::object section = reference(c, c[2], N("ReinforcedCrossSection"));
    py::object cls = c.global(N("StandardCheckSection"));
    return append(c[0], list, crestal::call(cls, {id, description, member, section}));
}

PyObject* add_member_data(rt::Call& c) {
    py::object member = reference(c, c[1], N("CheckMember"));
    py::object cls = c.global(N("ConcreteMemberDataEc2"));
    std::vector<py::object> args{member};
    for (int i = 2; i <= 8; ++i) args.push_back(crestal::borrow(c[i]));
    steal(append(c[0], N("_attribute_list"), call(cls, args)));  // the factory returns None, not the data
    Py_RETURN_NONE;
}

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "_Model",
        {},
        {
            method({"__init__", {arg("project_data", "ProjectData", none()), arg("code_settings", "CodeSettings", none())},
                    nullptr, init}),
            property({"project_data", {}, "ProjectData", project_data}),
            property({"code_settings", {}, "CodeSettings", code_settings}),
            method({"_create_matconcrete_ec2", crestal::concrete_params(false), "MatConcreteEc2", create_matconcrete}),
            method({"_create_matreinforcement_ec2", crestal::reinforcement_params(false), "MatReinforcementEc2",
                    create_matreinforcement}),
            method({"_create_cross_section_component", {arg("name", "str", none())}, "CrossSectionComponent",
                    create_component}),
            method({"_create_cross_section_parameter",
                    {arg("cross_section_type", "CrossSectionType"), arg("material", "MatConcrete"),
                     arg("name", "str", none()), varkw("parameters")},
                    "CrossSectionParameter", create_parameter}),
            method({"_create_reinforced_cross_section", {arg("cross_section", "CrossSection"), arg("name", "str", none())},
                    "ReinforcedCrossSection", create_reinforced}),
            method({"_create_check_member1d", {arg("name", "str", none())}, "CheckMember1D", create_check_member}),
            method({"_add_check_section",
                    {arg("check_member", "CheckMember"), arg("reinf_section", "ReinforcedCrossSection"),
                     arg("description", "str", none())},
                    "CheckSection", add_check_section}),
            method({"_add_member_data_ec2",
                    {arg("member", "CheckMember"), arg("member_type", "MemberType"),
                     arg("two_way_slab_type", "TwoWaySlabType"), arg("calculation_setup", "CalculationSetup", none()),
                     arg("coeff_kx_for_wmax", "float", none()),
                     arg("exposure_class_data", "ExposureClassesDataEc2", none()),
                     arg("creep_coefficient", "float", none()), arg("relative_humidity", "float", none())},
                    "None", add_member_data}),
            crestal::generate_xml_input_member(),
            crestal::serialize_member(),
        },
    };
    return define_class(spec, g);
}

rt::Registrar reg("_Model", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
