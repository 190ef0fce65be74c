// Start-up of zarnik.external.quarvel: the module body, run once per module object by the exec slot.
#include <iterator>

#include "runtime/module.hpp"
#include "zarnik/external/quarvel/quarvel.hpp"

namespace {
namespace ZARNIK_UNIT {

// Creation order of the classes.
const char* const kOrder[] = {"LoadingType",         "QuarvelAction",      "EnergyOptimizationAction",
                              "CopyNodalLoadAction", "WriteResultsAction", "QuarvelAnalysis"};
// The public names, passed to set_all. This list is alphabetical, while the one above puts bases
// before subclasses; a new class needs an entry in the creation order, and here too if it is to be
// exported.
const char* const kExported[] = {"CopyNodalLoadAction", "EnergyOptimizationAction", "LoadingType",
                                 "QuarvelAction",       "QuarvelAnalysis",          "WriteResultsAction"};

// Imports come first because the class specs refer to their bases, such as Enum, ABC and
// ExternalProgram, by name. Each step returns -1 as soon as it fails, leaving the error set for
// the import machinery.
int exec_body(PyObject* module) {
    PyObject* g = PyModule_GetDict(module);  // borrowed
    for (const char* m : {"base64", "json"})
        if (rt::import_as(g, m) < 0) return -1;
    if (rt::import_from(g, "abc", {"ABC", "abstractmethod"}) < 0) return -1;
    if (rt::import_from(g, "enum", {"Enum"}) < 0) return -1;
    if (rt::import_from(g, "io", {"BytesIO"}) < 0) return -1;
    if (rt::import_from(g, "typing", {"List", "Tuple", "cast", "Union"}) < 0) return -1;
    if (rt::import_from(g, "zipfile", {"ZipFile"}) < 0) return -1;
    // The trailing number is the level of a relative import: 1 looks beside this module, 2 one
    // package further up.
    if (rt::import_from(g, "external_program", {"ExternalProgram", "_JobContent", "_get_file_body"}, 1) < 0)
        return -1;
    if (rt::import_from(g, "core", {"File"}, 2) < 0) return -1;
    if (rt::import_from(g, "errors", {"ExecutionError"}, 2) < 0) return -1;
    if (rt::set_all(g, kExported, std::size(kExported)) < 0) return -1;
    // Runs last, when every name the classes need is in the globals.
    return rt::define_registered(g, kOrder, std::size(kOrder));
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

RT_MODULE(quarvel, exec_body)
