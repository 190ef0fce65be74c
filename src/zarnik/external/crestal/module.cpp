// Start-up of zarnik.external.crestal.crestal: the module body, run once per module object by
// the exec slot: imports, __all__, then the classes in their fixed creation order.
#include <iterator>

#include "runtime/module.hpp"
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

// `import xml.etree.ElementTree as ET`: binds the submodule itself.
int import_element_tree(PyObject* g) {
    auto own = [](PyObject* r) { return py::reinterpret_steal<py::object>(r); };
    py::object top = own(PyImport_ImportModuleLevel("xml.etree.ElementTree", g, nullptr, nullptr, 0));
    if (!top) return -1;
    py::object etree = own(PyObject_GetAttrString(top.ptr(), "etree"));
    if (!etree) return -1;
    py::object tree = own(PyObject_GetAttrString(etree.ptr(), "ElementTree"));
    if (!tree) return -1;
    return PyDict_SetItemString(g, "ET", tree.ptr());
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
    if (rt::set_all(g, kExported, std::size(kExported)) < 0) return -1;
    return rt::define_registered(g, kOrder, std::size(kOrder));
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

RT_MODULE(crestal, exec_body)
