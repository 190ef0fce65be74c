// Model: the high-level builder. Material factories with the application's usual defaults,
// and member factories that build the whole chain of one checked section in one call.
#include "zarnik/external/crestal/model.hpp"

using crestal::attr;
using crestal::steal;

namespace {
namespace ZARNIK_UNIT {

// self.<factory>(base_material, name, **{names[i]: values[i]}): the rest by keyword in the
// given order.
PyObject* call_factory(py::handle self, PyObject* factory_name, py::handle base_material, py::handle name,
                       PyObject* keywords, std::initializer_list<py::handle> values) {
    // Looked up on self, so a factory overridden in a subclass is the one that is called.
    py::object factory = attr(self, factory_name);
    // Borrowed pointers without reference counts of their own; the caller's handles have to stay
    // alive until the call returns.
    std::vector<PyObject*> args{base_material.ptr(), name.ptr()};
    for (py::handle v : values) args.push_back(v.ptr());
    // The vectorcall layout puts positional values first and keyword values after them. The 2
    // counts the positional ones, and `keywords` must hold exactly one name for each remaining
    // value: create_concrete passes 2 + 9 = 11 pointers with nine names. A failed call returns
    // null with the error set, which goes back to the caller as it is.
    return PyObject_Vectorcall(factory.ptr(), args.data(), 2, keywords);
}

// A narrower front for _create_matconcrete_ec2. Parameters of the factory that are not offered
// here, such as g_modulus or poisson, keep the defaults of concrete_params. Units are left alone,
// since the factory converts them.
PyObject* create_concrete(rt::Call& c) {
    auto [self, base_material, name, unit_mass, fck, stone_diameter, cement_class, aggregate_type, diagram_type,
          silica_fume, plain_concrete_diagram, dep_params] = c.params<12>();
    // The public `fck` is called fck_28 in the factory. These names are paired by index with the
    // values below, so the two lists have to be changed together.
    PyObject* kw = RT_KWNAMES("unit_mass", "fck_28", "stone_diameter", "cement_class", "aggregate_type", "diagram_type",
                           "silica_fume", "plain_concrete_diagram", "dep_params");
    // name and fck may still be None; the factory then takes them from the tables of the base
    // material.
    return call_factory(self, N("_create_matconcrete_ec2"), base_material, name, kw,
                        {unit_mass, fck, stone_diameter, cement_class, aggregate_type, diagram_type, silica_fume,
                         plain_concrete_diagram, dep_params});
}

// Repeats the helper of model.cpp, which is local to that file. The result is in the table's unit,
// MPa for a strength.
py::object material_property(rt::Call& c, py::handle base_material, PyObject* key) {
    return crestal::item(crestal::item(c.global(N("_MATERIAL_PROPERTIES")), base_material), key);
}

// Resolves fyk and the ratio itself instead of leaving None to the factory, so that ftk follows
// the caller's values. With fyk=600 and a ratio of 1.08, ftk becomes 648 MPa and the factory
// stores 6.48e8 Pa. Without an explicit ftk the factory would multiply the two table values
// instead.
PyObject* create_reinforcement(rt::Call& c) {
    auto [self, base_material, name, unit_mass, e_modulus, fyk_, ftk_by_fyk, epsuk, type_, bar_surface, class_,
          fabrication, diagram_type] = c.params<13>();
    // The same truth test as in the factory: None and 0 both select the table value.
    py::object fyk = crestal::or_else(fyk_, [&] { return material_property(c, base_material, N("fyk")); });
    py::object ratio =
        crestal::or_else(ftk_by_fyk, [&] { return material_property(c, base_material, N("ftk_by_fyk")); });
    py::object ftk = rt::ops::mul(fyk, ratio);  // still MPa; the factory converts
    PyObject* kw = RT_KWNAMES("unit_mass", "e_modulus", "fyk", "ftk_by_fyk", "ftk", "epsuk", "type_", "bar_surface",
                           "class_", "fabrication", "diagram_type");
    // epsuk is passed on unresolved, since no other value depends on it; the factory looks it up
    // if needed and scales it. fyk and ratio now have values, so the factory normally has no table
    // lookup left to do for them.
    return call_factory(self, N("_create_matreinforcement_ec2"), base_material, name, kw,
                        {unit_mass, e_modulus, fyk, ratio, ftk, epsuk, type_, bar_surface, class_, fabrication,
                         diagram_type});
}

// self._create_cross_section_parameter(cs._type, material, None, **cs._parameters)
py::object parameter_section(py::handle self, py::handle cs, py::handle material) {
    // The factory is looked up before the section's attributes, the order in which a call
    // statement would evaluate them. If several are missing, this decides which error is raised.
    py::object factory = attr(self, N("_create_cross_section_parameter"));
    py::object type = attr(cs, N("_type"));
    py::object parameters = attr(cs, N("_parameters"));
    // Collects the parameters in a new dict, so the prototype's own mapping stays unchanged and
    // the prototype can serve for further members.
    py::object keywords = steal(PyDict_New());
    // Takes any object with a keys() method, not just a dict. Unlike dict.update it does not
    // accept a sequence of pairs, so a list fails here with AttributeError, which the next step
    // translates.
    if (PyDict_Update(keywords.ptr(), parameters.ptr()) < 0) {
        // The call statement's own texts for a `**` argument that is not a mapping.
        if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
            // The old error has to go first, because function_str runs Python lookups that must
            // not start with an error set. Exceptions of other types, such as one raised while an
            // item is read, skip this branch and pass on unchanged.
            PyErr_Clear();
            py::object name = crestal::function_str(factory);
            // For a list the message ends in "must be a mapping, not list".
            PyErr_Format(PyExc_TypeError, "%U argument after ** must be a mapping, not %.200s", name.ptr(),
                         Py_TYPE(parameters.ptr())->tp_name);
        }
        throw rt::Raised{};
    }
    PyObject* key;
    PyObject* value;
    Py_ssize_t pos = 0;
    // All keys are tested before the call, since keyword names must be str. PyDict_Next gives
    // borrowed references and needs a dict that does not change meanwhile; the loop just reads it,
    // and the failing branch leaves by throwing.
    while (PyDict_Next(keywords.ptr(), &pos, &key, &value))
        if (!PyUnicode_Check(key)) {
            py::object name = crestal::function_str(factory);
            PyErr_Format(PyExc_TypeError, "%U keywords must be strings", name.ptr());
            throw rt::Raised{};
        }
    // The third value is the section name; None makes the factory use its default.
    py::tuple args = py::make_tuple(type, material, py::none());
    return steal(PyObject_Call(factory.ptr(), args.ptr(), keywords.ptr()));
}

// The chain of one checked section: cross-section, reinforced cross-section, check member,
// check section and member data. Nothing is rolled back when a step fails.
PyObject* create_1d_section(rt::Call& c) {
    // The order of the steps follows the references. The reinforced section needs the id of the
    // cross-section, the check section needs those of the member and the reinforced section, and
    // the member data needs that of the member. Moving a step ahead of one it refers to would
    // leave it without an object to link.
    auto [self, member_type, cs, material, calculation_control, name, crestal_name, exposure_classes, coeff_kx,
          creep_coefficient, relative_humidity, design_member_name] = c.params<12>();
    py::object cross_section;
    // A GeneralShape is described by its outline and openings, so it gets an empty component
    // section that is then filled. Any other prototype must offer _type and _parameters, which
    // parameter_section reads.
    if (crestal::is_instance(cs, c.global(N("GeneralShape")))) {
        // The section is numbered and in the model's list from here on. If reading the outline or
        // creating the component fails, it stays there without content.
        cross_section = crestal::call_method(self, N("_create_cross_section_component"));
        py::object create = attr(cross_section, N("create_component"));
        py::object outline = attr(cs, N("_outline"));
        py::object openings = attr(cs, N("_openings"));
        // One name for three values: the outline and the material go by position, the openings by
        // keyword.
        crestal::call(create, {outline, material, openings}, RT_KWNAMES("openings"));
    } else {
        cross_section = parameter_section(self, cs, material);
    }
    // crestal_name may be None, in which case the factory makes a name from "R" and the number.
    py::object reinforced =
        crestal::call(attr(self, N("_create_reinforced_cross_section")), {cross_section, crestal_name});
    py::object member = crestal::call(attr(self, N("_create_check_member1d")), {design_member_name});
    // `name` becomes the description of the check section, not the name of the member, which comes
    // from design_member_name.
    py::object check_section = crestal::call(attr(self, N("_add_check_section")), {member, reinforced, name});
    py::object add_data = attr(self, N("_add_member_data_ec2"));
    // Every member kind is modelled with the slab type SLAB, beams and columns included.
    py::object slab = attr(c.global(N("TwoWaySlabType")), N("SLAB"));
    // Three values by position and five by keyword. Two change their names on the way: coeff_kx is
    // passed as coeff_kx_for_wmax and exposure_classes as exposure_class_data.
    crestal::call(add_data,
                  {member, member_type, slab, calculation_control, coeff_kx, exposure_classes, creep_coefficient,
                   relative_humidity},
                  RT_KWNAMES("calculation_setup", "coeff_kx_for_wmax", "exposure_class_data", "creep_coefficient",
                          "relative_humidity"));
    // create_member unpacks this pair and passes it to the constructor of the kind, so the order,
    // reinforced section first, is part of the contract.
    return py::make_tuple(reinforced, check_section).release().ptr();
}

// create_beam and its siblings: `Kind(*self._create_1d_section(MemberType.<member>, ...))`.
template <const char* MemberType, const char* Kind>
PyObject* create_member(rt::Call& c) {
    // The names follow member_params, where design_member_name is sixth. _create_1d_section has it
    // last and keyword-only, so the call below moves it to the end and names it; in the old
    // position it would shift the exposure classes and everything after them.
    auto [self, cs, material, calculation_control, name, crestal_name, design_member_name, exposure_classes, coeff_kx,
          creep_coefficient, relative_humidity] = c.params<11>();
    // Going through the attribute instead of calling create_1d_section directly lets a subclass
    // replace the step for all three kinds.
    py::object factory = attr(self, N("_create_1d_section"));
    py::object member_type = attr(c.global(N("MemberType")), RT_NAME(MemberType));
    py::object pair = crestal::call(factory,
                                    {member_type, cs, material, calculation_control, name, crestal_name,
                                     exposure_classes, coeff_kx, creep_coefficient, relative_humidity,
                                     design_member_name},
                                    RT_KWNAMES("design_member_name"));
    // Expects exactly two elements, as in `a, b = pair`, so an override of _create_1d_section has
    // to return a pair in the same order.
    auto [reinforced, check_section] = rt::ops::unpack<2>(pair);
    // The new object is a handle on the two sections and is not appended to any collection; what
    // belongs to the model was added in the steps before.
    return crestal::call(c.global(RT_NAME(Kind)), {reinforced, check_section}).release().ptr();
}

// Each line pairs a MemberType member with the class that create_member returns for it. BEAM_SLAB
// is the member type of a one-way slab and is separate from the TwoWaySlabType value that
// create_1d_section sets for all kinds.
constexpr char kBeamType[] = "BEAM", kBeam[] = "Beam";
constexpr char kColumnType[] = "COLUMN", kCompression[] = "CompressionMember";
constexpr char kSlabType[] = "BEAM_SLAB", kSlab[] = "OneWaySlab";

// One table for the three public factories. Its ten entries and self make the 11 values that
// create_member binds, in this order. From calculation_control on they are keyword-only, so a
// caller cannot depend on their position.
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

// A macro, because the compiler joins adjacent string literals: each factory puts its own first
// sentence in front of this text. A constexpr array could not be joined that way.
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

// Becomes the docstring of __init__, through model_init_member, and not that of the class. In a
// raw string the line breaks and the indentation are part of the text.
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

// Model adds the public methods and inherits the factories they call from _Model. The defaults
// here repeat those of the material tables, and these bodies pass them on explicitly, so changing
// a default in concrete_params or reinforcement_params does not change it for a method that lists
// the same parameter.
int define(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "Model",
        {"_Model"},
        {
            crestal::model_init_member(kDoc),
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

// C++ leaves the order of static initialisation between source files open, so nothing here may
// count on the registrar of _Model having run first.
rt::Registrar reg("Model", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
