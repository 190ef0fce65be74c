// The actions a structural analysis performs on its model, in list order. Each builds its
// configuration on every read of `_config`, from its public attributes as they are then, so a
// bad value fails while the job is built, not when the action is made.
#include "zarnik/external/quarvel/quarvel.hpp"

namespace quarvel {

namespace {

py::object get(py::handle o, PyObject* name) { return steal(PyObject_GetAttr(o.ptr(), name)); }
void set(py::handle o, PyObject* name, py::handle v) {
    if (PyObject_SetAttr(o.ptr(), name, v.ptr()) < 0) throw py::error_already_set();
}

// self.loading_type.value
py::object loading_type_value(py::handle self) { return get(get(self, N("loading_type")), N("value")); }

// `first, second = item`, with the interpreter's unpacking errors.
void unpack_pair(py::handle item, py::object pair[2]) {
    PyObject* v = item.ptr();
    PyObject* it = PyObject_GetIter(v);
    if (!it) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) && !Py_TYPE(v)->tp_iter && !PySequence_Check(v)) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(v)->tp_name);
        }
        throw py::error_already_set();
    }
    py::object iter = py::reinterpret_steal<py::object>(it);
    for (int i = 0; i < 2; ++i) {
        PyObject* w = PyIter_Next(it);
        if (!w) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
            throw py::error_already_set();
        }
        pair[i] = py::reinterpret_steal<py::object>(w);
    }
    PyObject* extra = PyIter_Next(it);
    if (!extra) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return;
    }
    Py_DECREF(extra);
    if (PyList_CheckExact(v) || PyTuple_CheckExact(v) || PyDict_CheckExact(v))
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected 2, got %zd)", PyObject_Length(v));
    else
        PyErr_SetString(PyExc_ValueError, "too many values to unpack (expected 2)");
    throw py::error_already_set();
}

// [pair[index] for pair in pairs], each pair unpacked into exactly two values.
py::list pair_items(py::handle pairs, int index) {
    py::list out;
    py::object iter = steal(PyObject_GetIter(pairs.ptr()));
    while (PyObject* item = PyIter_Next(iter.ptr())) {
        py::object pair[2];
        unpack_pair(py::reinterpret_steal<py::object>(item), pair);
        out.append(pair[index]);
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    return out;
}

PyObject* loading_type_default(PyObject* g) {
    return rt::guarded([&]() -> PyObject* {
        PyObject* enum_class = PyDict_GetItemWithError(g, N("LoadingType"));
        if (!enum_class) {
            if (!PyErr_Occurred()) PyErr_SetString(PyExc_NameError, "name 'LoadingType' is not defined");
            return nullptr;
        }
        return PyObject_GetAttr(enum_class, N("LOAD_CASE"));
    });
}

// super().__init__(id_)
void init_base(rt::Call& c, long id) { super_of(c).attr("__init__")(id); }

PyObject* action_init(rt::Call& c) {
    set(c[0], N("_id"), c[1]);
    Py_RETURN_NONE;
}

PyObject* action_config(rt::Call&) {
    PyErr_SetNone(PyExc_NotImplementedError);
    return nullptr;
}

PyObject* energy_init(rt::Call& c) {
    init_base(c, 0);
    set(c[0], N("load_cases"), c[1]);
    set(c[0], N("loading_type"), c[2]);
    set(c[0], N("goal"), c[3]);
    set(c[0], N("accuracy"), c[4]);
    Py_RETURN_NONE;
}

PyObject* energy_config(rt::Call& c) {
    py::dict config;
    config["goal"] = get(c[0], N("goal"));
    config["accuracy"] = get(c[0], N("accuracy"));
    config["loads"] = get(c[0], N("load_cases"));
    config["loadingType"] = loading_type_value(c[0]);
    return config.release().ptr();
}

PyObject* copy_init(rt::Call& c) {
    init_base(c, 5);
    set(c[0], N("factor"), c[3]);
    set(c[0], N("copy_from_to"), c[1]);
    set(c[0], N("loading_type"), c[2]);
    Py_RETURN_NONE;
}

PyObject* copy_config(rt::Call& c) {
    py::dict config;
    config["Factor"] = get(c[0], N("factor"));
    // The pairs are walked once per list: a one-shot iterator leaves the second list empty.
    config["SlsLoads"] = pair_items(get(c[0], N("copy_from_to")), 0);
    config["UlsLoads"] = pair_items(get(c[0], N("copy_from_to")), 1);
    config["loadingType"] = loading_type_value(c[0]);
    return config.release().ptr();
}

PyObject* write_init(rt::Call& c) {
    init_base(c, 4);
    set(c[0], N("load_cases"), c[1]);
    set(c[0], N("loading_type"), c[2]);
    Py_RETURN_NONE;
}

PyObject* write_config(rt::Call& c) {
    py::dict config;
    config["FilenamePrefix"] = py::str("summary");
    config["LoadingType"] = loading_type_value(c[0]);
    int wanted = PyObject_IsTrue(get(c[0], N("load_cases")).ptr());
    if (wanted < 0) throw py::error_already_set();
    if (wanted) config["Loads"] = get(c[0], N("load_cases"));
    return config.release().ptr();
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

}  // namespace

int define_loading_type(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "LoadingType", {"Enum"}, {attribute("LOAD_CASE", integer(1)), attribute("LOAD_COMBINATION", integer(2))},
        kLoadingTypeDoc};
    return define_class(spec, g);
}

int define_action(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{"QuarvelAction",
                                {"ABC"},
                                {
                                    method({"__init__", {arg("id_", "int")}, nullptr, action_init}),
                                    abstract_property({"_config", {}, "dict", action_config}),
                                },
                                kActionDoc};
    return define_class(spec, g);
}

int define_energy_optimization(PyObject* g) {
    using namespace rt;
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

int define_copy_nodal_load(PyObject* g) {
    using namespace rt;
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

int define_write_results(PyObject* g) {
    using namespace rt;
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

}  // namespace quarvel
