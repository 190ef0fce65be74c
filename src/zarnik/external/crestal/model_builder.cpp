// Model: the high-level builder. Material factories with the application's usual defaults,
// and member factories that build the whole chain of one checked section in one call.
#include "zarnik/external/crestal/model.hpp"

using crestal::attr;
using crestal::steal;

namespace {
namespace ZARNIK_UNIT {

PyObject* init(rt::Call& c) {
    crestal::call(attr(crestal::super(c), N("__init__")), {c[1], c[2]});
    Py_RETURN_NONE;
}

// self.<factory>(args[1], args[2], **{names[i]: value[i]}): base material and name
// positionally, the rest by keyword in the given order.
PyObject* call_factory(rt::Call& c, PyObject* factory_name, PyObject* keywords, std::vector<PyObject*> values) {
    py::object factory = attr(c[0], factory_name);
    std::vector<PyObject*> args{c.args[1], c.args[2]};
    args.insert(args.end(), values.begin(), values.end());
    return PyObject_Vectorcall(factory.ptr(), args.data(), 2, keywords);
}

PyObject* create_concrete(rt::Call& c) {
    PyObject* kw = KWNAMES("unit_mass", "fck_28", "stone_diameter", "cement_class", "aggregate_type", "diagram_type",
                           "silica_fume", "plain_concrete_diagram", "dep_params");
    std::vector<PyObject*> values(c.args + 3, c.args + 12);
    return call_factory(c, N("_create_matconcrete_ec2"), kw, values);
}

py::object material_property(rt::Call& c, PyObject* key) {
    return crestal::item(crestal::item(c.global(N("_MATERIAL_PROPERTIES")), c[1]), key);
}

PyObject* create_reinforcement(rt::Call& c) {
    // Parameters: 1 base_material, 2 name, 3 unit_mass, 4 e_modulus, 5 fyk, 6 ftk_by_fyk, 7 epsuk,
    // 8 type_, 9 bar_surface, 10 class_, 11 fabrication, 12 diagram_type.
    py::object fyk = crestal::or_else(c[5], [&] { return material_property(c, N("fyk")); });
    py::object ratio = crestal::or_else(c[6], [&] { return material_property(c, N("ftk_by_fyk")); });
    py::object ftk = steal(PyNumber_Multiply(fyk.ptr(), ratio.ptr()));  // still MPa; the factory converts
    PyObject* kw = KWNAMES("unit_mass", "e_modulus", "fyk", "ftk_by_fyk", "ftk", "epsuk", "type_", "bar_surface",
                           "class_", "fabrication", "diagram_type");
    return call_factory(c, N("_create_matreinforcement_ec2"), kw,
                        {c.args[3], c.args[4], fyk.ptr(), ratio.ptr(), ftk.ptr(), c.args[7], c.args[8], c.args[9],
                         c.args[10], c.args[11], c.args[12]});
}

// self._create_cross_section_parameter(cs._type, material, None, **cs._parameters)
py::object parameter_section(rt::Call& c) {
    py::object factory = attr(c[0], N("_create_cross_section_parameter"));
    py::object type = attr(c[2], N("_type"));
    py::object parameters = attr(c[2], N("_parameters"));
    py::object keywords = steal(PyDict_New());
    if (PyDict_Update(keywords.ptr(), parameters.ptr()) < 0) {
        // The call statement's own texts for a `**` argument that is not a mapping.
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            PyErr_Clear();
            py::object name = crestal::function_str(factory);
            PyErr_Format(PyExc_TypeError, "%U argument after ** must be a mapping, not %.200s", name.ptr(),
                         Py_TYPE(parameters.ptr())->tp_name);
        }
        throw py::error_already_set();
    }
    PyObject* key;
    PyObject* value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(keywords.ptr(), &pos, &key, &value))
        if (!PyUnicode_Check(key)) {
            py::object name = crestal::function_str(factory);
            PyErr_Format(PyExc_TypeError, "%U keywords must be strings", name.ptr());
            throw py::error_already_set();
        }
    py::tuple args = py::make_tuple(type, c[3], py::none());
    return steal(PyObject_Call(factory.ptr(), args.ptr(), keywords.ptr()));
}

// The chain of one checked section: cross-section, reinforced cross-section, check member,
// check section and member data. Nothing is rolled back when a step fails.
PyObject* create_1d_section(rt::Call& c) {
    // Parameters: 1 member_type, 2 cs, 3 material, 4 calculation_control, 5 name, 6 crestal_name,
    // 7 exposure_classes, 8 coeff_kx, 9 creep_coefficient, 10 relative_humidity, 11 design_member_name.
    py::handle self = c[0], cs = c[2], material = c[3];
    py::object cross_section;
    if (crestal::isinstance(cs, c.global(N("GeneralShape")))) {
        cross_section = steal(PyObject_CallMethodNoArgs(self.ptr(), N("_create_cross_section_component")));
        py::object create = attr(cross_section, N("create_component"));
        py::object outline = attr(cs, N("_outline"));
        py::object openings = attr(cs, N("_openings"));
        crestal::call(create, {outline, material, openings}, KWNAMES("openings"));
    } else {
        cross_section = parameter_section(c);
    }
    py::object reinforced = crestal::call(attr(self, N("_create_reinforced_cross_section")), {cross_section, c[6]});
    py::object member = crestal::call(attr(self, N("_create_check_member1d")), {c[11]});
    py::object check_section = crestal::call(attr(self, N("_add_check_section")), {member, reinforced, c[5]});
    py::object add_data = attr(self, N("_add_member_data_ec2"));
    // Every member kind is modelled with the slab type SLAB, beams and columns included.
    py::object slab = attr(c.global(N("TwoWaySlabType")), N("SLAB"));
    crestal::call(add_data, {member, c[1], slab, c[4], c[8], c[7], c[9], c[10]},
                  KWNAMES("calculation_setup", "coeff_kx_for_wmax", "exposure_class_data", "creep_coefficient",
                          "relative_humidity"));
    return py::make_tuple(reinforced, check_section).release().ptr();
}

// create_beam and its siblings: `Kind(*self._create_1d_section(MemberType.<member>, ...))`.
template <const char* MemberType, const char* Kind>
PyObject* create_member(rt::Call& c) {
    // Parameters: 1 cs, 2 material, 3 calculation_control, 4 name, 5 crestal_name,
    // 6 design_member_name, 7 exposure_classes, 8 coeff_kx, 9 creep_coefficient, 10 relative_humidity.
    py::object factory = attr(c[0], N("_create_1d_section"));
    py::object member_type = attr(c.global(N("MemberType")), RT_NAME(MemberType));
    PyObject* kw = KWNAMES("design_member_name");
    PyObject* args[11] = {member_type.ptr(), c.args[1], c.args[2], c.args[3], c.args[4], c.args[5],
                          c.args[7],         c.args[8], c.args[9], c.args[10], c.args[6]};
    py::object pair = steal(PyObject_Vectorcall(factory.ptr(), args, 10, kw));
    py::object reinforced, check_section;
    crestal::unpack2(pair, reinforced, check_section);
    return crestal::call(c.global(RT_NAME(Kind)), {reinforced, check_section}).release().ptr();
}

constexpr char kBeamType[] = "BEAM", kBeam[] = "Beam";
constexpr char kColumnType[] = "COLUMN", kCompression[] = "CompressionMember";
constexpr char kSlabType[] = "BEAM_SLAB", kSlab[] = "OneWaySlab";

std::vector<rt::Param> member_params() {
    using namespace rt;
    return {arg("cs", "SectionPrototype1D"),
            arg("material", "MatConcrete"),
            kwonly("calculation_control", "CalculationSetup", none()),
            kwonly("name", "str", none()),
            kwonly("crestal_name", "str", none()),
            kwonly("design_member_name", "str", none()),
            kwonly("exposure_classes", "ExposureClassesDataEc2", none()),
            kwonly("coeff_kx", "float", none()),
            kwonly("creep_coefficient", "float", none()),
            kwonly("relative_humidity", "float", none())};
}

#define MEMBER_PARAMS_DOC                                                                                   \
    "\n        :param cs: the cross-section prototype (e.g. RectSection, GeneralShape).\n"                            \
    "        :param material: concrete material (see create_concrete_material).\n"                                  \
    "        :param calculation_control: the checks to run (default: all checks).\n"                                \
    "        :param name: name of the check section (default: S followed by its number).\n"                         \
    "        :param crestal_name: name of the reinforced cross-section (default: R followed by its number).\n"      \
    "        :param design_member_name: name of the check member (default: M followed by a blank and its number).\n" \
    "        :param exposure_classes: corrosion exposure classes (default: no corrosion).\n"                        \
    "        :param coeff_kx: coefficient kx of clause 7.3.1, Dutch national annex only (default: 1.0).\n"          \
    "        :param creep_coefficient: final value of the creep coefficient (default: computed by the application).\n" \
    "        :param relative_humidity: relative humidity [%] (default: 65).\n        "

constexpr char kDoc[] = R"(
        High-level model of Crestal, in which members are created in one call each.

        Example::

            model = Model()
            concrete = model.create_concrete_material(ConcreteMaterial.C30_37)
            reinforcement = model.create_reinforcement_material(ReinforcementMaterial.B_500B)
            beam = model.create_beam(RectSection(0.5, 1.0), concrete)
            beam.create_bar((0.1, -0.45), 0.016, reinforcement)
            beam.create_extreme(fundamental=LoadingULS(...))
            input_file = model.generate_xml_input()

        :param project_data: project data (default: ProjectData()).
        :param code_settings: code and calculation settings (default: CodeSettings()).
        )";

int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "Model",
        {"_Model"},
        {
            method({"__init__",
                    {kwonly("project_data", "ProjectData", none()), kwonly("code_settings", "CodeSettings", none())},
                    nullptr, init, nullptr, kDoc}),
            method({"create_concrete_material",
                    {arg("base_material", "ConcreteMaterial"), arg("name", "str", none()),
                     kwonly("unit_mass", "float", integer(2500)), kwonly("fck", "float", none()),
                     kwonly("stone_diameter", "float", real(0.016)),
                     kwonly("cement_class", "ConcCementClass", crestal::cement_class_r()),
                     kwonly("aggregate_type", "ConcAggregateType", crestal::aggregate_quartzite()),
                     kwonly("diagram_type", "ConcDiagramType", crestal::concrete_parabolic()),
                     kwonly("silica_fume", "bool", boolean(false)), kwonly("plain_concrete_diagram", "bool", boolean(false)),
                     kwonly("dep_params", "ConcDependentParams", none())},
                    "MatConcreteEc2", create_concrete, nullptr,
                    "\n        Create a concrete material (EN 1992).\n\n"
                    "        :param base_material: the Crestal base material to start from.\n"
                    "        :param name: material name (default: the name of the base material).\n"
                    "        :param unit_mass: unit mass [kg/m3] (default: 2500).\n"
                    "        :param fck: characteristic compressive cylinder strength at 28 days [MPa] (default: from\n"
                    "            the base material).\n"
                    "        :param stone_diameter: aggregate size [m] (default: 0.016).\n"
                    "        :param cement_class: cement class (default: ConcCementClass.R).\n"
                    "        :param aggregate_type: aggregate type (default: ConcAggregateType.QUARTZITE).\n"
                    "        :param diagram_type: stress-strain diagram for the ultimate limit state (default:\n"
                    "            ConcDiagramType.PARABOLIC).\n"
                    "        :param silica_fume: the concrete contains silica fume, EN 1992-2 only (default: False).\n"
                    "        :param plain_concrete_diagram: stress-strain diagram with a tension part (default: False).\n"
                    "        :param dep_params: dependent parameters (default: derived from fck).\n        "}),
            method({"create_reinforcement_material",
                    {arg("base_material", "ReinforcementMaterial"), arg("name", "str", none()),
                     kwonly("unit_mass", "float", integer(7850)), kwonly("e_modulus", "float", integer(200000)),
                     kwonly("fyk", "float", none()), kwonly("ftk_by_fyk", "float", none()),
                     kwonly("epsuk", "float", none()), kwonly("type_", "ReinfType", crestal::reinf_type_bars()),
                     kwonly("bar_surface", "BarSurface", crestal::bar_surface_ribbed()),
                     kwonly("class_", "ReinfClass", crestal::reinf_class_b()),
                     kwonly("fabrication", "ReinfFabrication", crestal::fabrication_hot_rolled()),
                     kwonly("diagram_type", "ReinfDiagramType", crestal::reinf_bilinear_inclined())},
                    "MatReinforcementEc2", create_reinforcement, nullptr,
                    "\n        Create a reinforcement material (EN 1992).\n\n"
                    "        :param base_material: the Crestal base material to start from.\n"
                    "        :param name: material name (default: the name of the base material).\n"
                    "        :param unit_mass: unit mass [kg/m3] (default: 7850).\n"
                    "        :param e_modulus: Young's modulus [MPa] (default: 200000).\n"
                    "        :param fyk: characteristic yield strength [MPa] (default: from the base material).\n"
                    "        :param ftk_by_fyk: ratio k = ftk / fyk (default: from the base material).\n"
                    "        :param epsuk: characteristic strain at maximum load [1e-4] (default: from the base\n"
                    "            material).\n"
                    "        :param type_: type of reinforcement (default: ReinfType.BARS).\n"
                    "        :param bar_surface: bar surface (default: BarSurface.RIBBED).\n"
                    "        :param class_: class of reinforcement (default: ReinfClass.B).\n"
                    "        :param fabrication: fabrication (default: ReinfFabrication.HOT_ROLLED).\n"
                    "        :param diagram_type: material diagram (default: ReinfDiagramType.BILINEAR_INCLINED,\n"
                    "            bilinear with an inclined top branch).\n        "}),
            method({"_create_1d_section",
                    {arg("member_type", "MemberType"), arg("cs", "SectionPrototype1D"), arg("material", "MatConcrete"),
                     arg("calculation_control", "CalculationSetup", none()), arg("name", "str", none()),
                     arg("crestal_name", "str", none()), arg("exposure_classes", "ExposureClassesDataEc2", none()),
                     arg("coeff_kx", "float", none()), arg("creep_coefficient", "float", none()),
                     arg("relative_humidity", "float", none()), kwonly("design_member_name", "str", none())},
                    "Tuple[ReinforcedCrossSection, CheckSection]", create_1d_section}),
            method({"create_beam", member_params(), "Beam", create_member<kBeamType, kBeam>, nullptr,
                    "\n        Create a beam.\n" MEMBER_PARAMS_DOC}),
            method({"create_compression_member", member_params(), "CompressionMember",
                    create_member<kColumnType, kCompression>, nullptr, "\n        Create a compression member.\n" MEMBER_PARAMS_DOC}),
            method({"create_one_way_slab", member_params(), "OneWaySlab", create_member<kSlabType, kSlab>, nullptr,
                    "\n        Create a one-way slab.\n" MEMBER_PARAMS_DOC}),
        },
    };
    return define_class(spec, g);
}

rt::Registrar reg("Model", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
