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

// base_material, name, then `params`, keyword-only if asked; Count is the table's size.
template <std::size_t Count, std::size_t Own>
std::vector<rt::Param> with_kind(const char* material_type, std::array<rt::Param, Own> params, bool keyword_only) {
    // Own is deduced from the array, so a parameter added without raising the constant stops the
    // build. Concrete has 18 entries of its own and 18 + 2 = 20; reinforcement has 19 and 19 + 2 =
    // 21.
    static_assert(Own + 2 == Count, "the parameter table and its count disagree");
    std::vector<rt::Param> all{rt::arg("base_material", material_type), rt::arg("name", "str", rt::none())};
    for (rt::Param& p : params) {
        // params was taken by value, so this changes the copy of the current call. base_material
        // and name went in before the loop and stay usable by position in either mode.
        if (keyword_only) p.kind = rt::Kind::KwOnly;
        all.push_back(p);
    }
    return all;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

// The moduli stand here in MPa, the unit callers use; create_matconcrete turns the default 32800
// into 3.28e10 Pa. A None default for thermal_state or fck_28 is resolved in that body, while None
// for dep_params is passed on unchanged.
std::vector<rt::Param> concrete_params(bool keyword_only) {
    using namespace rt;
    return with_kind<kConcreteParams>(
        "ConcreteMaterial",
        std::to_array<Param>({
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
        }),
        keyword_only);
}

// The compile-time check covers the number of entries, not their order, which must match the
// binding in create_matreinforcement. Swapping epsuk and ftk here, for instance, would still
// compile and exchange their values.
std::vector<rt::Param> reinforcement_params(bool keyword_only) {
    using namespace rt;
    return with_kind<kReinforcementParams>(
        "ReinforcementMaterial",
        std::to_array<Param>({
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
        }),
        keyword_only);
}

namespace {
namespace ZARNIK_UNIT {

// Takes both arguments by keyword but hands them to the base __init__ by position, in the order of
// _Model's own table. None goes through unchanged, and the base then creates the default object,
// so that rule stays in one place.
PyObject* model_init(rt::Call& c) {
    auto [self, project_data, code_settings] = c.params<3>();
    rt::ops::base_init(c, {project_data, code_settings});
    Py_RETURN_NONE;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

rt::Member model_init_member(const char* doc) {
    using namespace rt;
    return method({"__init__",
                   {kwonly("project_data", "ProjectData", none()), kwonly("code_settings", "CodeSettings", none())},
                   nullptr, model_init, nullptr, doc});
}

}  // namespace crestal

namespace {
namespace ZARNIK_UNIT {

constexpr double kMPa = 1000000.0;  // MPa -> Pa
// An epsuk of 500 thus becomes a strain of 0.05.
constexpr double kEpsUnit = 0.0001;  // epsuk is given in units of 1e-4

// len(self.<collection>) + 1: the id of the next object of that collection.
py::object next_id(py::handle self, PyObject* collection) {
    // Three entries give n = 3 and id 4; an empty list gives id 1. The ids stay unique because the
    // factories just append: if an entry were removed from the list, the next id would repeat one
    // already in use.
    Py_ssize_t n = PyObject_Size(attr(self, collection).ptr());
    // A size of -1 means that len() failed and has set the Python error.
    if (n < 0) throw rt::Raised{};
    return steal(PyLong_FromSsize_t(n + 1));
}

// self.<collection>.append(obj); return obj. The last step of a factory, so a failure before
// it appends nothing and uses up no id.
PyObject* append(py::handle self, PyObject* collection, py::object obj) {
    // obj stays owned by this function during the call, so if append fails the new object is
    // released on the way out.
    crestal::call_method(attr(self, collection), N("append"), {obj});
    // The list has its own reference by now; this one goes to the caller.
    return obj.release().ptr();
}

// `prefix + str(id)`: a default name such as "R1" or "M 1".
py::object numbered(PyObject* prefix, py::handle id) {
    // PyUnicode_Concat joins two str objects, so the integer id has to be converted first.
    py::object digits = steal(PyObject_Str(id.ptr()));
    return steal(PyUnicode_Concat(prefix, digits.ptr()));
}

// Evaluates _MATERIAL_NAMES[base_material]["name"]. It serves as a fallback, so the lookup is
// skipped when the caller gives a name.
py::object material_name(rt::Call& c, py::handle base_material) {
    return item(item(c.global(N("_MATERIAL_NAMES")), base_material), N("name"));
}
// Returns the number in the unit of the table. The callers scale it: fck and fyk by kMPa, epsuk by
// kEpsUnit, and ftk_by_fyk not at all because it is a ratio.
py::object material_property(rt::Call& c, py::handle base_material, PyObject* key) {
    return item(item(c.global(N("_MATERIAL_PROPERTIES")), base_material), key);
}

// _ReferenceElement(obj.id, type_name)
py::object reference(rt::Call& c, py::handle obj, PyObject* type_name) {
    // The link consists of the id and a type name, and the factories pass the general name:
    // "CheckMember" for an object of class CheckMember1D. Ids are counted per list and per model,
    // so obj has to come from this model for the link to point at it.
    py::object cls = c.global(N("_ReferenceElement"));
    return crestal::call(cls, {attr(obj, N("id")), type_name});
}

PyObject* init(rt::Call& c) {
    auto [self, project_data, code_settings] = c.params<3>();
    // A new list for each name and instance. Ids are counted per list, so the first concrete
    // material and the first cross-section of a model both have id 1. create_component and
    // create_parameter share one list and therefore one numbering.
    for (PyObject* name : {N("_mat_concrete_list"), N("_mat_reinforcement_list"), N("_cross_section_list"),
                           N("_reinforced_cross_section_list"), N("_check_member_list"), N("_check_section_list"),
                           N("_attribute_list")})
        crestal::set_attr(self, name, steal(PyList_New(0)));
    // or_else tests truth and not `is None`, so an argument that tests false is replaced too. The
    // default is constructed per model instead of standing in the parameter table, where one
    // object would serve all models.
    crestal::set_attr(self, N("_project_data"),
                      or_else(project_data, [&] { return crestal::call(c.global(N("ProjectData")), {}); }));
    crestal::set_attr(self, N("_code_settings"),
                      or_else(code_settings, [&] { return crestal::call(c.global(N("CodeSettings")), {}); }));
    Py_RETURN_NONE;
}

// PyObject_GetAttr gives a new reference, or null with the error set, so its result can be
// returned directly without the wrapper that throws.
PyObject* project_data(rt::Call& c) {
    auto [self] = c.params<1>();
    return PyObject_GetAttr(self.ptr(), N("_project_data"));
}
PyObject* code_settings(rt::Call& c) {
    auto [self] = c.params<1>();
    return PyObject_GetAttr(self.ptr(), N("_code_settings"));
}

// Fills the gaps from the tables of the base material, converts MPa to Pa and passes everything on
// by position. The order of the names in this binding is that of concrete_params.
PyObject* create_matconcrete(rt::Call& c) {
    auto [self, base_material, name_, e_modulus, g_modulus, poisson, unit_mass, specific_heat, thermal_expansion,
          thermal_conductivity, is_default, order_in_code, thermal_state, fck_28, stone_diameter, cement_class,
          aggregate_type, diagram_type, silica_fume, plain_concrete_diagram, dep_params] =
        c.params<1 + crestal::kConcreteParams>();
    PyObject* list = N("_mat_concrete_list");
    // The constructor needs the id, so it is taken before the object exists. It is valid for the
    // list it was counted on, which is why the same `list` is used for the append at the end.
    py::object id = next_id(self, list);
    py::object name = or_else(name_, [&] { return material_name(c, base_material); });
    // By the truth test an fck_28 of 0 counts as not given and the table value is used. Both
    // sources are in MPa, so the factor stands outside the fallback: 30 becomes 3e7 Pa.
    py::object fck = times(or_else(fck_28, [&] { return material_property(c, base_material, N("fck")); }), kMPa);
    // A separate ThermalState() for each material that is created without one. As a default in the
    // table, one object would be shared between calls.
    py::object thermal = or_else(thermal_state, [&] { return crestal::call(c.global(N("ThermalState")), {}); });
    py::object cls = c.global(N("MatConcreteEc2"));
    py::object e = times(e_modulus, kMPa);
    py::object g = times(g_modulus, kMPa);
    // Twenty values by position. The id takes the place of base_material, which is not passed on:
    // it has served to look up the name and the strength.
    py::object obj = crestal::call(cls, {id, name, e, g, poisson, unit_mass, specific_heat, thermal_expansion,
                                         thermal_conductivity, is_default, order_in_code, thermal, fck, stone_diameter,
                                         cement_class, aggregate_type, diagram_type, silica_fume,
                                         plain_concrete_diagram, dep_params});
    return append(self, list, std::move(obj));
}

// ftk does not follow a caller's fyk. With table values 500 and 1.08, a call with fyk=600 and no
// ftk gives fyk 6e8 Pa and ftk 500 * 1.08 = 540 MPa, or 5.4e8 Pa. A caller that wants ftk to match
// its own fyk must pass ftk as well, as Model's create_reinforcement does.
PyObject* create_matreinforcement(rt::Call& c) {
    auto [self, base_material, name_, e_modulus, g_modulus, poisson, unit_mass, specific_heat, thermal_expansion,
          thermal_conductivity, is_default, order_in_code, thermal_state, bar_surface, fyk_, ftk_by_fyk, epsuk_, ftk_,
          class_, type_, fabrication, diagram_type] = c.params<1 + crestal::kReinforcementParams>();
    PyObject* list = N("_mat_reinforcement_list");
    py::object id = next_id(self, list);
    py::object name = or_else(name_, [&] { return material_name(c, base_material); });
    py::object thermal = or_else(thermal_state, [&] { return crestal::call(c.global(N("ThermalState")), {}); });
    py::object fyk = times(or_else(fyk_, [&] { return material_property(c, base_material, N("fyk")); }), kMPa);
    // A ratio has no unit, so no factor is applied, unlike its neighbours.
    py::object ratio = or_else(ftk_by_fyk, [&] { return material_property(c, base_material, N("ftk_by_fyk")); });
    // The base material's own tensile strength: the fyk and ratio arguments do not enter it.
    py::object ftk = times(or_else(ftk_,
                                   [&] {
                                       // Read from the table again because the fyk above is
                                       // already in Pa and may come from the caller; using it here
                                       // would apply kMPa twice.
                                       py::object table_fyk = material_property(c, base_material, N("fyk"));
                                       py::object table_ratio = material_property(c, base_material, N("ftk_by_fyk"));
                                       return rt::ops::mul(table_fyk, table_ratio);
                                   }),
                           kMPa);
    py::object epsuk =
        times(or_else(epsuk_, [&] { return material_property(c, base_material, N("epsuk")); }), kEpsUnit);
    py::object cls = c.global(N("MatReinforcementEc2"));
    py::object e = times(e_modulus, kMPa);
    py::object g = times(g_modulus, kMPa);
    // Positional again, with 21 values. The constructor takes the ratio, then epsuk, then ftk, so
    // the two strengths do not stand side by side.
    py::object obj = crestal::call(cls, {id, name, e, g, poisson, unit_mass, specific_heat, thermal_expansion,
                                         thermal_conductivity, is_default, order_in_code, thermal, bar_surface, fyk,
                                         ratio, epsuk, ftk, class_, type_, fabrication, diagram_type});
    return append(self, list, std::move(obj));
}

// Default name of the two cross-section factories, a string of length zero, where the later
// collections get a numbered name. It is passed as a function, so the string is made when no name
// was given.
py::object empty_str() { return steal(PyUnicode_FromStringAndSize("", 0)); }

// Numbered together with the parameter sections: a component created after two of those gets id 3.
PyObject* create_component(rt::Call& c) {
    auto [self, name_] = c.params<2>();
    PyObject* list = N("_cross_section_list");
    py::object id = next_id(self, list);
    py::object name = or_else(name_, empty_str);
    py::object cls = c.global(N("CrossSectionComponent"));
    return append(self, list, crestal::call(cls, {id, name}));
}

// Keyword arguments that match none of the named parameters are collected in `parameters` and go
// to the constructor as keywords, after the four positional values.
PyObject* create_parameter(rt::Call& c) {
    auto [self, cross_section_type, material_, name_, parameters] = c.params<5>();
    PyObject* list = N("_cross_section_list");
    py::object id = next_id(self, list);
    py::object name = or_else(name_, empty_str);
    py::object material = reference(c, material_, N("MatConcrete"));
    py::object cls = c.global(N("CrossSectionParameter"));
    py::tuple args = py::make_tuple(id, name, cross_section_type, material);
    // Acts like `**parameters` in a call statement: the constructor call gets a dict of its own,
    // and changes to it do not reach `parameters`.
    py::object kwargs = steal(PyDict_Copy(parameters.ptr()));
    return append(self, list, steal(PyObject_Call(cls.ptr(), args.ptr(), kwargs.ptr())));
}

// Named sections count as well: after two sections with names of their own, the next unnamed one
// is "R3". The cross-section must exist beforehand, as its id goes into the reference.
PyObject* create_reinforced(rt::Call& c) {
    auto [self, cross_section, name_] = c.params<3>();
    PyObject* list = N("_reinforced_cross_section_list");
    py::object id = next_id(self, list);
    py::object name = or_else(name_, [&] { return numbered(N("R"), id); });
    py::object section = reference(c, cross_section, N("CrossSection"));
    py::object cls = c.global(N("ReinforcedCrossSection"));
    return append(self, list, crestal::call(cls, {id, name, section}));
}

// Refers to no other object. Check sections and member data are attached later through references
// that hold this member's id.
PyObject* create_check_member(rt::Call& c) {
    auto [self, name_] = c.params<2>();
    PyObject* list = N("_check_member_list");
    py::object id = next_id(self, list);
    py::object name = or_else(name_, [&] { return numbered(N("M "), id); });
    py::object cls = c.global(N("CheckMember1D"));
    return append(self, list, crestal::call(cls, {id, name}));
}

// Joins a check member to a reinforced cross-section, so both must have been created first. The
// description takes the place of the name and defaults to "S" and the number, such as "S1".
PyObject* add_check_section(rt::Call& c) {
    auto [self, check_member, reinf_section, description_] = c.params<4>();
    PyObject* list = N("_check_section_list");
    py::object id = next_id(self, list);
    py::object description = or_else(description_, [&] { return numbered(N("S"), id); });
    py::object member = reference(c, check_member, N("CheckMember"));
    py::object section = reference(c, reinf_section, N("ReinforcedCrossSection"));
    py::object cls = c.global(N("StandardCheckSection"));
    return append(self, list, crestal::call(cls, {id, description, member, section}));
}

// The attribute list is the one collection whose entries get no id here; the data is tied to its
// member through the reference. Omitted optional values go to the constructor as None.
PyObject* add_member_data(rt::Call& c) {
    auto [self, member_, member_type, two_way_slab_type, calculation_setup, coeff_kx_for_wmax, exposure_class_data,
          creep_coefficient, relative_humidity] = c.params<9>();
    py::object member = reference(c, member_, N("CheckMember"));
    py::object cls = c.global(N("ConcreteMemberDataEc2"));
    py::object data = crestal::call(cls, {member, member_type, two_way_slab_type, calculation_setup, coeff_kx_for_wmax,
                                          exposure_class_data, creep_coefficient, relative_humidity});
    // append returns a strong reference; wrapping it in a temporary drops it at once, where
    // ignoring the pointer would leak one reference per call.
    steal(append(self, N("_attribute_list"), std::move(data)));  // the factory returns None, not the data
    Py_RETURN_NONE;
}

// Both material tables are asked for with false, so their parameters can be given by position or
// by keyword. Model's material methods rely on the keyword form and on the parameter names used
// here.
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
