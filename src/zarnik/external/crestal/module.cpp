// Start-up of zarnik.external.crestal.crestal: the module body, run once per module object by
// the exec slot: imports, __all__, then the classes in their fixed creation order.
#include "zarnik/external/crestal/crestal.hpp"

namespace {
namespace ZARNIK_UNIT {

// Creation order of the classes; a class is bound when its source registers it.
const char* const kOrder[] = {
    "CrestalAnalysis",    "_Model",      "_EnumEncoder",  "OpenModel", "_SectionPrototype",       "SectionPrototype1D",
    "RectSection",        "GeneralShape", "_SectionPrototype2D", "Member", "Beam", "CompressionMember", "OneWaySlab",
    "Model",              "CrestalOutputFileParser", "OutputFileParser",
};

// Exported names, in this order; a name whose class is not built is left out, so that a star
// import never asks for a missing attribute.
const char* const kExported[] = {
    "Beam",  "CompressionMember", "GeneralShape",     "CrestalAnalysis",         "Model",       "OneWaySlab",
    "OpenModel", "OutputFileParser", "CrestalOutputFileParser", "RectSection", "SectionPrototype1D",
};

int set_all(PyObject* g) {
    PyObject* all = PyList_New(0);
    if (!all) return -1;
    for (const char* name : kExported) {
        if (!rt::is_registered(name)) continue;
        PyObject* s = PyUnicode_FromString(name);
        if (!s || PyList_Append(all, s) < 0) {
            Py_XDECREF(s);
            Py_DECREF(all);
            return -1;
        }
        Py_DECREF(s);
    }
    int rc = PyDict_SetItemString(g, "__all__", all);
    Py_DECREF(all);
    return rc;
}

// `import xml.etree.ElementTree as ET`: binds the submodule itself.
int import_element_tree(PyObject* g) {
    PyObject* top = PyImport_ImportModuleLevel("xml.etree.ElementTree", g, nullptr, nullptr, 0);
    if (!top) return -1;
    PyObject* etree = PyObject_GetAttrString(top, "etree");
    Py_DECREF(top);
    if (!etree) return -1;
    PyObject* tree = PyObject_GetAttrString(etree, "ElementTree");
    Py_DECREF(etree);
    if (!tree) return -1;
    int rc = PyDict_SetItemString(g, "ET", tree);
    Py_DECREF(tree);
    return rc;
}

int exec_body(PyObject* module) {
    PyObject* g = PyModule_GetDict(module);  // borrowed
    for (const char* m : {"base64", "gzip", "json", "math"})
        if (rt::import_as(g, m) < 0) return -1;
    if (import_element_tree(g) < 0) return -1;
    if (rt::import_from(g, "abc", {"ABC", "abstractmethod"}) < 0) return -1;
    if (rt::import_from(g, "enum", {"Enum"}) < 0) return -1;
    if (rt::import_from(g, "io", {"BytesIO", "StringIO"}) < 0) return -1;
    if (rt::import_from(g, "typing",
                        {"List", "Tuple", "Dict", "Any", "Optional", "Union", "Sequence", "BinaryIO", "Iterator"}) < 0)
        return -1;
    if (rt::import_from(g, "objects",
                        {"_OpenObject", "_ReferenceElement", "CheckMember", "CheckMember1D", "MatReinforcement",
                         "MatConcrete", "MatConcreteEc2", "MatReinforcementEc2", "CrossSection",
                         "CrossSectionParameter", "ReinforcedCrossSection", "ReinforcedBar", "Stirrup", "CheckSection",
                         "StandardCheckSection", "ConcreteMemberDataEc2", "ExposureClassesDataEc2", "ThermalState",
                         "BarSurface", "ReinfClass", "ReinfType", "ReinfDiagramType", "ReinfFabrication",
                         "ConcDiagramType", "ConcAggregateType", "ConcCementClass", "ConcDependentParams",
                         "CrossSectionType", "CheckSectionExtreme", "LoadingSLS", "LoadingULS", "MemberType",
                         "TwoWaySlabType", "CalculationSetup", "ConcreteMaterial", "ReinforcementMaterial",
                         "_MATERIAL_NAMES", "_MATERIAL_PROPERTIES", "CodeSettings", "ProjectData", "FatigueLoading",
                         "CrossSectionComponent"},
                        1) < 0)
        return -1;
    if (rt::import_from(g, "external_program", {"ExternalProgram", "_JobContent"}, 2) < 0) return -1;
    if (rt::import_from(g, "errors", {"ExecutionError", "ParsingError", "InternalError"}, 3) < 0) return -1;
    if (rt::import_from(g, "core", {"_post_on_addon_endpoint", "File"}, 3) < 0) return -1;
    if (set_all(g) < 0) return -1;
    return rt::define_registered(g, kOrder, std::size(kOrder));
}

int exec_crestal(PyObject* module) {
    rt::init_pybind11();
    try {
        return exec_body(module);
    } catch (...) {
        rt::translate_exception();
        return -1;
    }
}

PyModuleDef_Slot kSlots[] = {{Py_mod_exec, (void*)exec_crestal}, {0, nullptr}};

PyModuleDef kDef = {PyModuleDef_HEAD_INIT, "crestal", nullptr, 0, nullptr, kSlots, nullptr, nullptr, nullptr};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

PyMODINIT_FUNC PyInit_crestal(void) { return PyModuleDef_Init(&kDef); }
