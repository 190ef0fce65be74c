// Member and its kinds: a handle on a reinforced cross-section and a check section of a
// model. It reads their lists and forwards creation calls; what it creates is part of the
// model because both objects are the model's own.
#include "zarnik/external/crestal/crestal.hpp"

using crestal::attr;
using crestal::steal;

namespace {
namespace ZARNIK_UNIT {

// Stores the two objects that the rest of this class works through. held_list and forward look
// them up again by attribute name on each call, so the names set here must stay equal to kCrestal
// and kCheckSection.
PyObject* init(rt::Call& c) {
    auto [self, crestal_, check_section] = c.params<3>();
    crestal::set_attr(self, N("_crestal"), crestal_);
    crestal::set_attr(self, N("_check_section"), check_section);
    Py_RETURN_NONE;
}

// Getter body shared by the three list properties. The template arguments fix both lookups at
// compile time: held_list<kCrestal, kBars> evaluates self._crestal.bars. Nothing is cached on the
// member, so a read shows what the held object returns at that moment.
template <const char* Held, const char* List>
PyObject* held_list(rt::Call& c) {
    auto [self] = c.params<1>();
    // The held object is a temporary that lives until the end of this statement, long enough for
    // the second lookup. release() then gives the strong reference of the result to the caller.
    return attr(attr(self, RT_NAME(Held)), RT_NAME(List)).release().ptr();
}

// Named arrays, because a string literal cannot be a template argument of type const char*, while
// an array with static storage can.
constexpr char kCrestal[] = "_crestal";
constexpr char kCheckSection[] = "_check_section";
constexpr char kBars[] = "bars";
constexpr char kStirrups[] = "stirrups";
constexpr char kExtremes[] = "extremes";

// self.<held>.<method>(*args, **{keywords: trailing args}); returns None, not the outside
// method's result. `keywords` names the trailing arguments passed by keyword.
template <const char* Held, const char* Method>
PyObject* forward(py::handle self, std::initializer_list<py::handle> args, PyObject* keywords = nullptr) {
    // A local keeps the bound method alive during the call. If a lookup or the call fails, the
    // exception leaves from here with the Python error still set, and None is not returned.
    py::object method = attr(attr(self, RT_NAME(Held)), RT_NAME(Method));
    crestal::call(method, args, keywords);
    Py_RETURN_NONE;
}

constexpr char kCreateBar[] = "create_bar";
constexpr char kCreateBarLayer[] = "create_bar_layer";
constexpr char kCreateStirrup[] = "create_stirrup";
constexpr char kCreateExtreme[] = "create_extreme";

// Three values by position and no keyword names, so their order has to match the parameters of the
// held object's create_bar; nothing would catch a swap of two of them here.
PyObject* create_bar(rt::Call& c) {
    auto [self, coordinates, diameter, material] = c.params<4>();
    return forward<kCrestal, kCreateBar>(self, {coordinates, diameter, material});
}

// All six values go by keyword, none by position. Names and values are paired by index, so both
// lists must keep the same length and order. delta_y and delta_z reach the held object as None
// when the caller omits them.
PyObject* create_bar_layer(rt::Call& c) {
    auto [self, origin, diameter, material, number_of_bars, delta_y, delta_z] = c.params<7>();
    return forward<kCrestal, kCreateBarLayer>(self, {origin, diameter, material, number_of_bars, delta_y, delta_z},
                                              RT_KWNAMES("origin", "diameter", "material", "number_of_bars", "delta_y",
                                                      "delta_z"));
}

// Passes eight values by position, the four optional ones included. An omitted shear_check, for
// example, arrives as an explicit None, so a default that the receiving method declares for it
// would not come into play.
PyObject* create_stirrup(rt::Call& c) {
    // The number given to params is the size of the parameter table plus one for self: eight
    // entries in the create_stirrup table make 9. A new parameter has to be added to the table, to
    // this binding and to the forwarded list.
    auto [self, points, diameter, material, distance, shear_check, torsion_check, mandrel_diameter_factor,
          anchorage_length] = c.params<9>();
    return forward<kCrestal, kCreateStirrup>(self, {points, diameter, material, distance, shear_check, torsion_check,
                                                    mandrel_diameter_factor, anchorage_length});
}

// The one creation call that goes to the check section; bars, layers and stirrups go to the
// reinforced cross-section.
PyObject* create_extreme(rt::Call& c) {
    auto [self, description, accidental, fatigue, frequent, fundamental, characteristic, quasi_permanent] =
        c.params<8>();
    // Seven values with seven names, again paired by index. A combination that the caller leaves
    // out is passed on as None, not dropped from the call.
    return forward<kCheckSection, kCreateExtreme>(
        self, {description, accidental, fatigue, frequent, fundamental, characteristic, quasi_permanent},
        RT_KWNAMES("description", "accidental", "fatigue", "frequent", "fundamental", "characteristic",
                "quasi_permanent"));
}

// Ties the bodies above to their Python signatures. A body receives its arguments by position in
// the order of its table, so moving an entry here without moving the matching name in the body
// would mix up values without a compile error.
int define_member(PyObject* g) {
    using namespace rt;
    // Built on the first call and reused afterwards, as the static local is initialised once.
    static const ClassSpec spec{
        "Member",
        {},
        {
            method({"__init__", {arg("crestal", "ReinforcedCrossSection"), arg("check_section", "CheckSection")},
                    nullptr, init}),
            property({"bars", {}, "List[ReinforcedBar]", held_list<kCrestal, kBars>}),
            property({"stirrups", {}, "List[Stirrup]", held_list<kCrestal, kStirrups>}),
            property({"extremes", {}, "List[CheckSectionExtreme]", held_list<kCheckSection, kExtremes>}),
            method({"create_bar",
                    {arg("coordinates", "Tuple[float, float]"), arg("diameter", "float"),
                     arg("material", "MatReinforcement")},
                    "None", create_bar, nullptr,
                    "\n        Create a single reinforcement bar.\n\n"
                    "        :param coordinates: (X, Y) position of the bar [m].\n"
                    "        :param diameter: bar diameter [m].\n"
                    "        :param material: reinforcement material (see Model.create_reinforcement_material).\n        "}),
            method({"create_bar_layer",
                    {kwonly("origin", "Tuple[float, float]"), kwonly("diameter", "float"),
                     kwonly("material", "MatReinforcement"), kwonly("number_of_bars", "int"),
                     kwonly("delta_y", "float", none()), kwonly("delta_z", "float", none())},
                    "None", create_bar_layer, nullptr,
                    "\n        Create a layer of bars on a straight line.\n\n"
                    "        :param origin: (Y, Z) position of the first bar [m].\n"
                    "        :param diameter: bar diameter [m].\n"
                    "        :param material: reinforcement material (see Model.create_reinforcement_material).\n"
                    "        :param number_of_bars: number of bars on the line (minimum 2).\n"
                    "        :param delta_y: distance from the first to the last bar in y [m].\n"
                    "        :param delta_z: distance from the first to the last bar in z [m].\n        "}),
            method({"create_stirrup",
                    {arg("points",
                         "Sequence[Union[Tuple[float, float], Tuple[Tuple[float, float], Tuple[float, float]]]]"),
                     arg("diameter", "float"), arg("material", "MatReinforcement"), arg("distance", "float"),
                     arg("shear_check", "bool", none()), arg("torsion_check", "bool", none()),
                     arg("mandrel_diameter_factor", "float", none()), arg("anchorage_length", "float", none())},
                    "None", create_stirrup, nullptr,
                    "\n        Create a stirrup.\n\n"
                    "        :param points: vertices (X, Y) of the stirrup [m], joined by straight segments; an arc\n"
                    "            segment is given as ((X_end, Y_end), (X_on_arc, Y_on_arc)).\n"
                    "        :param diameter: stirrup diameter [m].\n"
                    "        :param material: reinforcement material (see Model.create_reinforcement_material).\n"
                    "        :param distance: longitudinal spacing of the stirrups [m].\n"
                    "        :param shear_check: the stirrup counts in the shear check.\n"
                    "        :param torsion_check: the stirrup counts in the torsion check.\n"
                    "        :param mandrel_diameter_factor: inner diameter of the bending mandrel as a multiple of\n"
                    "            the stirrup diameter.\n"
                    "        :param anchorage_length: anchorage length [m].\n        "}),
            method({"create_extreme",
                    {kwonly("description", "str", none()), kwonly("accidental", "LoadingULS", none()),
                     kwonly("fatigue", "FatigueLoading", none()), kwonly("frequent", "LoadingSLS", none()),
                     kwonly("fundamental", "LoadingULS", none()), kwonly("characteristic", "LoadingSLS", none()),
                     kwonly("quasi_permanent", "LoadingSLS", none())},
                    "None", create_extreme, nullptr,
                    "\n        Create an extreme: the loading of the check section in each combination.\n\n"
                    "        :param description: description of the extreme.\n"
                    "        :param accidental: accidental loading (ULS).\n"
                    "        :param fatigue: fatigue loading.\n"
                    "        :param frequent: frequent loading (SLS).\n"
                    "        :param fundamental: fundamental loading (ULS).\n"
                    "        :param characteristic: characteristic loading (SLS).\n"
                    "        :param quasi_permanent: quasi-permanent loading (SLS).\n        "}),
        },
        " Base class of all member types. ",
    };
    return define_class(spec, g);
}

// A static local in a function template exists once per set of template arguments, so the three
// kinds have a spec each. Their member list is empty: __init__, the list properties and the
// creation methods come from Member, and a kind differs from it in name and docstring.
template <const char* Name, const char* Doc>
int define_kind(PyObject* g) {
    static const rt::ClassSpec spec{Name, {"Member"}, {}, Doc};
    return rt::define_class(spec, g);
}

// Names and docstrings of the kinds. The factories named in the docs call a kind with the
// reinforced cross-section and the check section, in the order that the inherited __init__ takes
// them.
constexpr char kBeam[] = "Beam";
constexpr char kBeamDoc[] =
    "\n    Do not use this __init__ directly, but create the object by :meth:`Model.create_beam`.\n    ";
constexpr char kCompression[] = "CompressionMember";
constexpr char kCompressionDoc[] =
    "\n    Do not use this __init__ directly, but create the object by :meth:`Model.create_compression_member`.\n    ";
constexpr char kSlab[] = "OneWaySlab";
constexpr char kSlabDoc[] =
    "\n    Do not use this __init__ directly, but create the object by :meth:`Model.create_one_way_slab`.\n    ";

// Objects at namespace scope of one file are constructed in the order they stand, so Member is
// registered ahead of the kinds that name it as their base. Keep it first.
rt::Registrar reg_member("Member", define_member);
// One array gives both the registered name and the class name of a kind, which keeps the two
// equal.
rt::Registrar reg_beam(kBeam, define_kind<kBeam, kBeamDoc>);
rt::Registrar reg_compression(kCompression, define_kind<kCompression, kCompressionDoc>);
rt::Registrar reg_slab(kSlab, define_kind<kSlab, kSlabDoc>);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
