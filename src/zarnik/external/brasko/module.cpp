// zarnik.external.brasko: a script of the script-driven application run on a worker. All behaviour
// is the kit's PythonAnalysis; this class only names the worker integration.
#include "runtime/module.hpp"

namespace {
namespace ZARNIK_UNIT {

// Defines one Python class, BraskoAnalysis, as a PythonAnalysis subclass that adds a docstring and
// a single class attribute. When the module executes, it first imports the base into the globals,
// then has the registered definer build the class and bind it in those same globals.
const char* const kBraskoDoc = R"(
    .. versionadded:: 1.0.0

    Evaluate a script of the script-driven application on a worker. The script must block until the
    application's run has finished: when it starts the application from a command prompt, it must wait for
    the executable to end.

    By default the script is part of the app and is sent to the worker to run. For security, a worker can
    instead be configured to run only local scripts, defined in its configuration file and chosen by the
    constructor argument ``script_key``.

    Usage::

        script = File.from_path(Path(__file__).parent / "run_model.py")
        files = [("input.json", input_file)]
        analysis = BraskoAnalysis(script=script, files=files, output_filenames=["output.txt"])
        analysis.execute(timeout=60)
        output_file = analysis.get_output_file("output.txt")

    Exceptions which can be raised during calculation:

        - :class:`zarnik.errors.ExecutionError`: generic error. Error message provides more information.
    )";

int define_analysis(PyObject* g) {
    // Static, so the table is built on the first call only. `_integration` is its one member; the
    // methods, constructor included, are inherited from PythonAnalysis.
    static const rt::ClassSpec spec{
        "BraskoAnalysis", {"PythonAnalysis"}, {rt::attribute("_integration", rt::text("brasko"))}, kBraskoDoc};
    return rt::define_class(spec, g);
}
rt::Registrar registrar("BraskoAnalysis", define_analysis);

int exec_body(PyObject* module) {
    PyObject* g = PyModule_GetDict(module);  // borrowed
    // Has to come before the class is defined, because its table names the base as text that is
    // looked up in g.
    if (rt::import_from(g, "zarnik.external.python", {"PythonAnalysis"}) < 0) return -1;
    // The count 1 passed in both calls below is this array's length and has to change with it.
    const char* const order[] = {"BraskoAnalysis"};
    if (rt::set_all(g, order, 1) < 0) return -1;
    return rt::define_registered(g, order, 1);
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

RT_MODULE(brasko, exec_body)
