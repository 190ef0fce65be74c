// The actions a structural analysis performs on its model, in list order. Each builds its
// configuration on every read of `_config`, from its public attributes as they are then, so a
// bad value fails while the job is built, not when the action is made.
#include "zarnik/external/quarvel/quarvel.hpp"

namespace quarvel {

namespace {
namespace ZARNIK_UNIT {

// self.loading_type.value
py::object loading_type_value(py::handle self) {
    // Both lookups run on each call, so the config gets the plain integer of the member, 1 for
    // LOAD_CASE or 2 for LOAD_COMBINATION. json.dumps refuses a plain Enum member, so passing
    // `loading_type` itself would break the job. A value without a `value` attribute fails here,
    // while the config is built.
    py::object loading_type = attr(self, N("loading_type"));
    return attr(loading_type, N("value"));
}

// [pair[index] for pair in pairs], each pair unpacked as `first, second = pair`.
py::object pair_items(py::handle pairs, int index) {
    // With pairs [(1, 7), (2, 8)], index 0 gives [1, 2] and index 1 gives [7, 8]. The result is a
    // new list, so the caller's pairs stay untouched, and no pairs give an empty list.
    py::object out = steal(PyList_New(0));
    // Each pair is unpacked in full although one item is kept, so an entry without exactly two
    // values raises instead of being cut short. The index is used unchecked and has to be 0 or 1.
    for_each(pairs, [&](py::handle pair) { append(out, unpack<2>(pair)[index]); });
    return out;
}

// Reads the class from the module globals instead of holding it in C++, so LoadingType has to be
// defined before this runs. Release hands the new reference to the caller; a failed lookup comes
// back as null with the error set.
PyObject* loading_type_default(PyObject* g) {
    return rt::guarded([&] { return attr(global(g, N("LoadingType")), N("LOAD_CASE")).release().ptr(); });
}

// super().__init__(id_)
void init_base(rt::Call& c, long id) {
    // The number tells the worker's action list which kind of action this is: 0 for the energy
    // optimization, 5 for the copy, 4 for writing results. It travels through the base `__init__`
    // into `_id` and from there into actions.json, so each subclass has to keep its own number.
    py::object id_ = steal(PyLong_FromLong(id));
    base_init(c, {id_});
}

PyObject* action_init(rt::Call&, rt::Args<2> a) {
    auto [self, id] = a;
    // Stored without a check. The analysis reads `_id` from each action when it builds the job, so
    // a subclass that skips the base `__init__` fails there and not at construction.
    set_attr(self, N("_id"), id);
    Py_RETURN_NONE;
}

// Raises NotImplementedError without a message when a subclass defers to the base property.
// Returning null is how the C API reports the error that was just set.
PyObject* action_config(rt::Call&, rt::Args<1>) {
    PyErr_SetNone(PyExc_NotImplementedError);
    return nullptr;
}

// Keeps the arguments exactly as passed. The list is not copied, so a change the caller makes to
// it later shows up in the next config.
PyObject* energy_init(rt::Call& c, rt::Args<5> a) {
    auto [self, load_cases, loading_type, goal, accuracy] = a;
    init_base(c, 0);
    set_attr(self, N("load_cases"), load_cases);
    set_attr(self, N("loading_type"), loading_type);
    set_attr(self, N("goal"), goal);
    set_attr(self, N("accuracy"), accuracy);
    Py_RETURN_NONE;
}

// Builds a new dict on each read, but the `loads` entry is the caller's own list object. Key
// spelling belongs to the action: this one and the copy use `loadingType`, while write_config uses
// `LoadingType` and `Loads`, so a shared helper would change the JSON.
py::object energy_config(rt::Call&, rt::Args<1> a) {
    auto [self] = a;
    py::object config = steal(PyDict_New());
    set_item(config, N("goal"), attr(self, N("goal")));
    set_item(config, N("accuracy"), attr(self, N("accuracy")));
    set_item(config, N("loads"), attr(self, N("load_cases")));
    set_item(config, N("loadingType"), loading_type_value(self));
    return config;
}

PyObject* copy_init(rt::Call& c, rt::Args<4> a) {
    auto [self, copy_from_to, loading_type, factor] = a;
    // The base part is initialised first, as in the other actions; should it raise, none of the
    // attributes below is set.
    init_base(c, 5);
    set_attr(self, N("factor"), factor);
    set_attr(self, N("copy_from_to"), copy_from_to);
    set_attr(self, N("loading_type"), loading_type);
    Py_RETURN_NONE;
}

// Splits the pairs into two parallel lists that belong together by position. For [(1, 7), (2, 8),
// (3, 9)] the sources in `SlsLoads` are [1, 2, 3] and the targets in `UlsLoads` are [7, 8, 9].
// Filtering or sorting one list alone would send loads to the wrong target.
py::object copy_config(rt::Call&, rt::Args<1> a) {
    auto [self] = a;
    py::object config = steal(PyDict_New());
    set_item(config, N("Factor"), attr(self, N("factor")));
    // The pairs are walked once per list: a one-shot iterator leaves the second list empty.
    set_item(config, N("SlsLoads"), pair_items(attr(self, N("copy_from_to")), 0));
    set_item(config, N("UlsLoads"), pair_items(attr(self, N("copy_from_to")), 1));
    set_item(config, N("loadingType"), loading_type_value(self));
    return config;
}

PyObject* write_init(rt::Call& c, rt::Args<3> a) {
    auto [self, load_cases, loading_type] = a;
    init_base(c, 4);
    // None is kept as None and not turned into a list; write_config decides what it means.
    set_attr(self, N("load_cases"), load_cases);
    set_attr(self, N("loading_type"), loading_type);
    Py_RETURN_NONE;
}

py::object write_config(rt::Call&, rt::Args<1> a) {
    auto [self] = a;
    py::object config = steal(PyDict_New());
    // get_result looks for members called summary_<number>.json, such as summary_3.json for load
    // case 3, so this prefix and the name built there have to change together.
    set_item(config, N("FilenamePrefix"), N("summary"));
    set_item(config, N("LoadingType"), loading_type_value(self));
    // This is a truth test, not a test for None, so an empty list leaves `Loads` out just as None
    // does, and the request then covers all cases. The key is omitted rather than written as null.
    if (truth(attr(self, N("load_cases")))) set_item(config, N("Loads"), attr(self, N("load_cases")));
    return config;
}

const char* const kLoadingTypeDoc = "Whether the numbers of an action's list are load cases or load combinations.";

const char* const kActionDoc = "Base class of the actions that a :class:`QuarvelAnalysis` performs on its model.";

const char* const kEnergyDoc = R"(
    For each of the given load cases or combinations, an iterative series of analyses solves for the
    magnitude of the first nodal load such that the energy at that node approximately equals ``goal``. The
    iteration ends when the change in displacement at that node falls below ``accuracy``. The same goal and
    accuracy serve every load case or combination.

    :param load_cases: numbers of the load cases or combinations.
    :param loading_type: whether ``load_cases`` holds load cases or load combinations.
    :param goal: the energy to reach at the node, in Nm.
    :param accuracy: the change in displacement below which the iteration ends, in m.
    )";

const char* const kCopyDoc = R"(
    Copies the first nodal load of each source load case or combination to its target, multiplying its
    magnitude by ``factor``. Other loads are ignored; both cases must hold at least one nodal load.

    :param copy_from_to: pairs (source, target) of load case or combination numbers.
    :param loading_type: whether the pairs hold load cases or load combinations.
    :param factor: the factor applied to the magnitude of the copied load.
    )";

const char* const kWriteDoc = R"(
    Writes the nodal deformations (X, Y, Z) and the member internal forces (Location, My, Mz, Fy, Fz) of the
    model in its current state for each requested load case or combination, so that
    :meth:`QuarvelAnalysis.get_result` can return them.

    :param load_cases: numbers of the load cases or combinations; None (default) means all of them.
    :param loading_type: whether ``load_cases`` holds load cases or load combinations.
    )";

int define_loading_type(PyObject* g) {
    using namespace rt;
    // The spec is static, so it is built on the first call and reused if the module body runs
    // again. Its base is given by name, and the module body imports Enum before it defines any
    // class. The two integers end up in the JSON configs through loading_type_value.
    static const ClassSpec spec{
        "LoadingType", {"Enum"}, {attribute("LOAD_CASE", integer(1)), attribute("LOAD_COMBINATION", integer(2))},
        kLoadingTypeDoc};
    return define_class(spec, g);
}
// Constructed during static initialisation, before the module body runs. The string has to match
// the entry in the module's creation order, which is how the class is asked for.
rt::Registrar loading_type_registrar("LoadingType", define_loading_type);

int define_action(PyObject* g) {
    using namespace rt;
    // `_config` is abstract, so a subclass can be instantiated only once it supplies its own,
    // which the three actions below do with a plain property.
    static const ClassSpec spec{"QuarvelAction",
                                {"ABC"},
                                {
                                    method({"__init__", {arg("id_", "int")}, nullptr, action_init}),
                                    abstract_property({"_config", {}, "dict", action_config}),
                                },
                                kActionDoc};
    return define_class(spec, g);
}
rt::Registrar action_registrar("QuarvelAction", define_action);

int define_energy_optimization(PyObject* g) {
    using namespace rt;
    // The parameters are listed in the order in which energy_init unpacks them after self;
    // swapping two here would silently swap the stored values. `goal` and `accuracy` are
    // keyword-only and have no default, so a call without them fails.
    static const ClassSpec spec{
        "EnergyOptimizationAction",
        {"QuarvelAction"},
        {
            method({"__init__",
                    {arg("load_cases", "List[int]"), arg("loading_type", "LoadingType", computed(loading_type_default)),
                     kwonly("goal", "float"), kwonly("accuracy", "float")},
                    nullptr, energy_init}),
            property({"_config", {}, "dict", energy_config}),
        },
        kEnergyDoc};
    return define_class(spec, g);
}
rt::Registrar energy_optimization_registrar("EnergyOptimizationAction", define_energy_optimization);

int define_copy_nodal_load(PyObject* g) {
    using namespace rt;
    // The default factor of 1.0 copies the magnitude unchanged. Being keyword-only, it cannot be
    // mistaken for the loading type in a positional call.
    static const ClassSpec spec{
        "CopyNodalLoadAction",
        {"QuarvelAction"},
        {
            method({"__init__",
                    {arg("copy_from_to", "List[Tuple[int, int]]"),
                     arg("loading_type", "LoadingType", computed(loading_type_default)),
                     kwonly("factor", "float", real(1.0))},
                    nullptr, copy_init}),
            property({"_config", {}, "dict", copy_config}),
        },
        kCopyDoc};
    return define_class(spec, g);
}
rt::Registrar copy_nodal_load_registrar("CopyNodalLoadAction", define_copy_nodal_load);

int define_write_results(PyObject* g) {
    using namespace rt;
    // `load_cases` defaults to None, so WriteResultsAction() without arguments is valid and asks
    // for every case.
    static const ClassSpec spec{
        "WriteResultsAction",
        {"QuarvelAction"},
        {
            method({"__init__",
                    {arg("load_cases", "List[int]", none()),
                     arg("loading_type", "LoadingType", computed(loading_type_default))},
                    nullptr, write_init}),
            property({"_config", {}, "dict", write_config}),
        },
        kWriteDoc};
    return define_class(spec, g);
}
rt::Registrar write_results_registrar("WriteResultsAction", define_write_results);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

}  // namespace quarvel
