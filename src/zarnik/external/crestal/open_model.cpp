// OpenModel: the factories of _Model, public one to one. Each method makes exactly one call,
// the base factory on the same object with its parameters positionally in declared order.
#include "zarnik/external/crestal/model.hpp"

using crestal::attr;
using crestal::steal;

namespace {
namespace ZARNIK_UNIT {

// self.<factory>(*all parameters); Count is the table's, self not included.
template <const char* Factory, size_t Count>
PyObject* forward(rt::Call& c) {
    // Count leaves self out, so forward<kCheckSection, 3> serves a method with four parameters in
    // all. The number must equal the length of the parameter list given in define, because the
    // same Count is passed below as the length of the argument array.
    auto [self, args] = crestal::forwarded<Count>(c);
    // The factory is looked up on the instance, not on _Model, so an override in a Python subclass
    // is the one that gets called. The lookup yields a bound method, which is why self is not
    // among the arguments.
    py::object factory = crestal::attr(self, RT_NAME(Factory));
    // With no keyword names every argument goes by position, including those the caller left out:
    // add_check_section(member, cs) calls _add_check_section(member, cs, None). The result is
    // returned untouched, either a new reference that the caller owns or null with the Python
    // error still set.
    return PyObject_Vectorcall(factory.ptr(), args.data(), Count, nullptr);
}

// These names are arrays rather than literals because a string literal cannot be a template
// argument, while an array with static storage can. Each holds the public method's name with an
// underscore in front. A misspelt name still compiles and fails only at the attribute lookup, when
// the method is called.
constexpr char kConcrete[] = "_create_matconcrete_ec2";
constexpr char kReinforcement[] = "_create_matreinforcement_ec2";
constexpr char kComponent[] = "_create_cross_section_component";
constexpr char kReinforced[] = "_create_reinforced_cross_section";
constexpr char kMember[] = "_create_check_member1d";
constexpr char kCheckSection[] = "_add_check_section";

// Cannot go through forward, since the dimensions arrive as a keyword dictionary whose keys vary
// with the shape. The three fixed parameters go by position and the dictionary is passed on as
// keywords: the RECT call in the class docstring becomes factory(RECT, concrete, None, Width=2.0,
// Height=2.0).
PyObject* create_parameter(rt::Call& c) {
    // Five slots: self, the three declared parameters and the dictionary collected by varkw. A
    // keyword spelled cross_section_type, material or name binds to its own parameter and so never
    // turns up among the dimensions.
    auto [self, cross_section_type, material, name, parameters] = c.params<5>();
    py::object factory = crestal::attr(self, N("_create_cross_section_parameter"));
    // PyObject_Call takes its positional arguments only as a tuple. The tuple holds its own
    // references, so the three values stay alive for the whole call.
    py::tuple args = py::make_tuple(cross_section_type, material, name);
    return PyObject_Call(factory.ptr(), args.ptr(), parameters.ptr());  // the call copies the keywords
}

// Written out instead of using forward because the factory's result is dropped and the caller gets
// None, as the declared return type says.
PyObject* add_member_data(rt::Call& c) {
    // The names are bound by position, so they must stay in the order of the parameter list in
    // define; swapping two there without swapping them here would mix up values silently.
    auto [self, member, member_type, two_way_slab_type, calculation_setup, coeff_kx_for_wmax, exposure_class_data,
          creep_coefficient, relative_humidity] = c.params<9>();
    py::object factory = crestal::attr(self, N("_add_member_data_ec2"));
    // The last five are keyword-only for the caller but are passed by position here, so this order
    // must also match that of the base factory's parameters. An option that was left out is passed
    // as None, not skipped, which keeps the later ones in their places.
    crestal::call(factory, {member, member_type, two_way_slab_type, calculation_setup, coeff_kx_for_wmax,
                            exposure_class_data, creep_coefficient, relative_humidity});
    Py_RETURN_NONE;
}

// Handed to model_init_member, so it documents the initialiser and its two parameters as well as
// the class. In a raw string the first line break and the indentation belong to the text; Python's
// help strips the common indentation when it shows it.
constexpr char kDoc[] = R"(
        Model in which the user is completely free to create the Crestal model, following the object model of
        the application itself.

        Example::

            model = OpenModel()
            concrete = model.create_matconcrete_ec2(ConcreteMaterial.C12_15)
            rect = model.create_cross_section_parameter(CrossSectionType.RECT, concrete, Width=2.0, Height=2.0)
            cs = model.create_reinforced_cross_section(rect)
            reinforcement = model.create_matreinforcement_ec2(ReinforcementMaterial.B_400A)
            cs.create_bar((0.0, 0.0), 0.01, reinforcement)
            member = model.create_check_member1d()
            section = model.add_check_section(member, cs)
            section.create_extreme(...)
            model.add_member_data_ec2(member, MemberType.BEAM_SLAB, TwoWaySlabType.SHELL_AS_PLATE)
            input_file = model.generate_xml_input()

        Note: this model gives no guarantee that the resulting input file is a valid Crestal model: validity
        depends on combinations of parameters, so a model must be validated manually before it is used in an
        automated way.

        :param project_data: project data (default: ProjectData()).
        :param code_settings: code and calculation settings (default: CodeSettings()).
        )";

// The defaults quoted here are text only. The effective ones come from crestal::concrete_params,
// so a change there has to be repeated here by hand.
constexpr char kConcreteDoc[] = R"(
        Create a concrete material (EN 1992) from a base material.

        :param base_material: the base material whose properties serve as defaults.
        :param name: material name (default: the name of the base material).
        :param e_modulus: Young's modulus [MPa] (default: 32800).
        :param g_modulus: shear modulus [MPa] (default: 13667).
        :param poisson: Poisson's ratio (default: 0.2).
        :param unit_mass: unit mass [kg/m3] (default: 2500).
        :param specific_heat: specific heat capacity (default: 0.6).
        :param thermal_expansion: thermal expansion [1/K] (default: 1e-05).
        :param thermal_conductivity: thermal conductivity (default: 45).
        :param is_default: the material is a default material of the code (default: False).
        :param order_in_code: order of the material in the code (default: 1).
        :param thermal_state: thermal states (default: ThermalState()).
        :param fck_28: characteristic compressive cylinder strength at 28 days [MPa] (default: from the base
            material).
        :param stone_diameter: aggregate size [m] (default: 0.016, i.e. 16 mm).
        :param cement_class: cement class (default: ConcCementClass.R).
        :param aggregate_type: aggregate type (default: ConcAggregateType.QUARTZITE).
        :param diagram_type: stress-strain diagram for the ultimate limit state (default:
            ConcDiagramType.PARABOLIC).
        :param silica_fume: the concrete contains silica fume (default: False).
        :param plain_concrete_diagram: stress-strain diagram with a tension part (default: False).
        :param dep_params: dependent parameters (default: None).
        )";

// As with concrete, the effective defaults live in crestal::reinforcement_params. Mind the units
// when editing: epsuk counts in steps of 1e-4, so 500 means a strain of 0.05, whereas ftk_by_fyk
// is a plain ratio, so fyk 500 with a ratio of 1.08 corresponds to ftk 540. class_ carries its
// underscore because class is a reserved word in Python.
constexpr char kReinforcementDoc[] = R"(
        Create a reinforcement material (EN 1992) from a base material.

        :param base_material: the base material whose properties serve as defaults.
        :param name: material name (default: the name of the base material).
        :param e_modulus: Young's modulus [MPa] (default: 200000).
        :param g_modulus: shear modulus [MPa] (default: 83333).
        :param poisson: Poisson's ratio (default: 0.2).
        :param unit_mass: unit mass [kg/m3] (default: 7850).
        :param specific_heat: specific heat capacity (default: 0.6).
        :param thermal_expansion: thermal expansion [1/K] (default: 1e-05).
        :param thermal_conductivity: thermal conductivity (default: 45).
        :param is_default: the material is a default material of the code (default: False).
        :param order_in_code: order of the material in the code (default: 1).
        :param thermal_state: thermal states (default: ThermalState()).
        :param bar_surface: bar surface (default: BarSurface.RIBBED).
        :param fyk: characteristic yield strength [MPa] (default: from the base material).
        :param ftk_by_fyk: ratio k = ftk / fyk (default: from the base material).
        :param epsuk: characteristic strain at maximum load [1e-4] (default: from the base material).
        :param ftk: characteristic tensile strength [MPa] (default: from the base material).
        :param class_: class of reinforcement (default: ReinfClass.B).
        :param type_: type of reinforcement (default: ReinfType.BARS).
        :param fabrication: fabrication (default: ReinfFabrication.HOT_ROLLED).
        :param diagram_type: material diagram (default: ReinfDiagramType.BILINEAR_INCLINED, bilinear with an
            inclined top branch).
        )";

// The list of dimensions is documentation and create_parameter does not consult it: whatever
// keywords the caller gives are passed on with their exact spelling and case. Lengths are in
// metres, so a width of 300 mm is Width=0.3.
constexpr char kParameterDoc[] = R"(
        Create a cross-section of one of the parametrised shapes of the application.

        :param cross_section_type: the shape.
        :param material: a concrete material of this model.
        :param name: name of the cross-section (default: empty).
        :param parameters: the dimensions [m] of the shape, by keyword:

            - O: D
            - RECT: Width, Height
            - TRAPEZOID: H, Bb, Bt
            - IGN: H, Bh, Bs, Ts, Th, Tw
            - IGH: H, Bh, Bs, Ts, Th, Tw, Bfh, Tfh
            - BEAM_SHAPE_I_HAUNCH_CHAMFER: Bbf, Hbf, Hbfh, Bw, H, Htfh, Htf, Btf, Bwh
            - TG: Height, Width, TopFlangeWidth, WallWidth
            - TTFH: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch
            - TGREV: Height, Width, TopFlangeWidth, WallWidth
            - TCHAMFER_1: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch2, WallHaunch2
            - TCHAMFER_2: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch2, WallHaunch1, WallHaunch2
            - TWH: Height, Width, TopFlangeWidth, WallWidth, WallHaunch
            - TTFHREV: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch
            - TWHREV: Height, Width, TopFlangeWidth, WallWidth, WallHaunch
        )";

constexpr char kComponentDoc[] = R"(
        Create a cross-section made of components; add its outline and openings with its create_component.

        :param name: name of the cross-section (default: empty).
        )";

// The default name is not made in this class: forward passes None along and the numbering is left
// to the base factory.
constexpr char kReinforcedDoc[] = R"(
        Create a reinforced cross-section on a cross-section of this model.

        :param cross_section: a cross-section made by create_cross_section_parameter or
            create_cross_section_component.
        :param name: name of the reinforced cross-section (default: R followed by its number).
        )";

// The default differs in form from the other two numbered names: number 3 gives "M 3" with a
// blank, against "R3" for a reinforced section and "S3" for a check section.
constexpr char kMemberDoc[] = R"(
        Create a check member.

        :param name: name of the check member (default: M followed by a blank and its number).
        )";

constexpr char kCheckSectionDoc[] = R"(
        Add a check section; call add_member_data_ec2 for its member afterwards.

        :param check_member: the check member.
        :param reinf_section: the reinforced cross-section.
        :param description: description of the check section (default: S followed by its number).
        )";

// The order of calls matters: add_check_section for the member first, then add_member_data_ec2.
// The wrapper does not test this, and it passes each None on as it is, so the fallback values
// named below are not filled in here.
constexpr char kMemberDataDoc[] = R"(
        Add the member data (EN 1992) of a check member. The member must first have been added to a check
        section, and member type and two-way slab type must suit the reinforced cross-section of that check
        section.

        :param member: the check member.
        :param member_type: the member type.
        :param two_way_slab_type: the two-way slab type.
        :param calculation_setup: the checks to run (default None: all checks: capacity N-M(-M), shear,
            interaction, stress limitation, crack width, detailing).
        :param coeff_kx_for_wmax: coefficient kx for the crack width (default None: 1.0; Dutch annex only).
        :param exposure_class_data: corrosion exposure classes (default None: no corrosion).
        :param creep_coefficient: creep coefficient (default None: computed by the application).
        :param relative_humidity: relative humidity [%] (default None: 65).
        )";

// Creates the class in the module dictionary g. The base is given by name, so _Model has to be
// created earlier, which the creation order in module.cpp ensures.
int define(PyObject* g) {
    using namespace rt;
    // Built on the first call and reused if the module body runs again for another module object,
    // so nothing in it may belong to one particular module. Self is not listed in the parameter
    // lists; for the forwarded methods the number in forward<...> must be changed along with the
    // list beside it.
    static const ClassSpec spec{
        "OpenModel",
        {"_Model"},
        {
            crestal::model_init_member(kDoc),
            method({"create_matconcrete_ec2", crestal::concrete_params(true), "MatConcreteEc2", forward<kConcrete, crestal::kConcreteParams>,
                    nullptr, kConcreteDoc}),
            method({"create_matreinforcement_ec2", crestal::reinforcement_params(true), "MatReinforcementEc2",
                    forward<kReinforcement, crestal::kReinforcementParams>, nullptr, kReinforcementDoc}),
            method({"create_cross_section_component", {arg("name", "str", none())}, "CrossSectionComponent",
                    forward<kComponent, 1>, nullptr, kComponentDoc}),
            method({"create_cross_section_parameter",
                    {arg("cross_section_type", "CrossSectionType"), arg("material", "MatConcrete"),
                     arg("name", "str", none()), varkw("parameters")},
                    "CrossSectionParameter", create_parameter, nullptr, kParameterDoc}),
            method({"create_reinforced_cross_section", {arg("cross_section", "CrossSection"), arg("name", "str", none())},
                    "ReinforcedCrossSection", forward<kReinforced, 2>, nullptr, kReinforcedDoc}),
            method({"create_check_member1d", {arg("name", "str", none())}, "CheckMember1D", forward<kMember, 1>, nullptr,
                    kMemberDoc}),
            method({"add_check_section",
                    {arg("check_member", "CheckMember"), arg("reinf_section", "ReinforcedCrossSection"),
                     arg("description", "str", none())},
                    "CheckSection", forward<kCheckSection, 3>, nullptr, kCheckSectionDoc}),
            method({"add_member_data_ec2",
                    {arg("member", "CheckMember"), arg("member_type", "MemberType"),
                     arg("two_way_slab_type", "TwoWaySlabType"), kwonly("calculation_setup", "CalculationSetup", none()),
                     kwonly("coeff_kx_for_wmax", "float", none()),
                     kwonly("exposure_class_data", "ExposureClassesDataEc2", none()),
                     kwonly("creep_coefficient", "float", none()), kwonly("relative_humidity", "float", none())},
                    "None", add_member_data, nullptr, kMemberDataDoc}),
        },
    };
    // The status goes straight back to the caller, so a failure here can stop the start-up of the
    // module.
    return define_class(spec, g);
}

// The constructor runs while the library is being loaded, before the module body, and ties the
// name to define. The name must be spelled as in the creation order of module.cpp, since that
// list, not the order of loading, decides when the class is made.
rt::Registrar reg("OpenModel", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
