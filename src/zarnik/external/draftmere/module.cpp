// zarnik.external.draftmere.draftmere: opens or attaches to a drafting session on a worker and
// wraps it in the kit's call proxy. The session and the proxy are the kit's; this module only
// passes the right arguments and re-exports the application's enumerations.
#include <iterator>

#include "runtime/module.hpp"
#include "runtime/ops.hpp"

#define N(text) RT_NAME(text)

namespace {
namespace ZARNIK_UNIT {

using namespace rt::ops;

const char* const kEnums = "zarnik.external.draftmere.enums";

// `from <module> import __all__ as _enum_names`: the very list object.
void import_enum_names(PyObject* g) {
    // The import binds the name __all__, so it goes into a scratch dict first; done in g, it would
    // bind this module's own __all__ instead of _enum_names.
    py::object scratch = steal(PyDict_New());
    if (rt::import_from(scratch.ptr(), kEnums, {"__all__"}) < 0) throw rt::Raised{};
    set_item(g, N("_enum_names"), item(scratch, N("__all__")));
}

// __all__: the module's own names, then the enumerations' (`__all__ += _enum_names`, in place).
void set_all(PyObject* g) {
    const char* const names[] = {"DraftmereConnection", "attach", "connect"};
    // The rt:: prefix is required: unqualified, the name would find the function being defined
    // here, which takes one argument.
    if (rt::set_all(g, names, std::size(names)) < 0) throw rt::Raised{};
    // held: extending may iterate app code that rebinds it
    py::object enum_names = item(borrow(g), N("_enum_names"));
    py::object all = item(borrow(g), N("__all__"));
    // What the statement runs: whatever is bound there now, never cast to a list unchecked.
    py::object extended = steal(PyNumber_InPlaceAdd(all.ptr(), enum_names.ptr()));
    // The result must be stored back, since an in-place add may return a different object when the
    // left side is not a list.
    set_item(g, N("__all__"), extended);
}

// _WorkerSession(worker_kind="draftmere", timeout=timeout[, mode="attach"]), wrapped in the proxy.
// Both names are looked up now, the proxy first.
py::object open_session(rt::Call& c, py::handle timeout, bool attach) {
    // Looking the proxy up first means a missing name fails before any worker session is created.
    py::object proxy = c.global(N("DraftmereConnection"));
    py::object session_class = c.global(N("_WorkerSession"));
    // The keyword names pair with the values by position, so both lists must change together.
    // Without attach, mode is left out altogether and the default of _WorkerSession applies.
    py::object session = attach ? call(session_class, {N("draftmere"), timeout, N("attach")},
                                       RT_KWNAMES("worker_kind", "timeout", "mode"))
                                : call(session_class, {N("draftmere"), timeout}, RT_KWNAMES("worker_kind", "timeout"));
    // The session is the proxy's only argument. DraftmereConnection declares no members of its
    // own, so its base class decides what happens with it.
    return call(proxy, {session});
}

// Differs from attach only in the flag given to open_session; timeout is handed on as received.
py::object connect(rt::Call& c, rt::Args<1> a) {
    auto [timeout] = a;
    return open_session(c, timeout, false);
}
py::object attach(rt::Call& c, rt::Args<1> a) {
    auto [timeout] = a;
    return open_session(c, timeout, true);
}

// This raw string is the docstring users see at run time, including its leading newline and
// indentation, so edits here change the published help text.
const char* const kConnectionDoc = R"(
    .. versionadded:: 1.0.0
        This feature is in beta.

    Live connection to the drafting application on a worker, through its automation interface.

    Do not instantiate this class directly: obtain it from :func:`connect` or :func:`attach`.

    Each call returns the result of the automation interface, or, when the called member has output
    parameters, a list of the output parameters followed by the return value. Objects returned by calls
    come back as handles that live as long as the session; they can be used in further calls and passed as
    arguments. A property is read with call syntax and written by plain assignment. Some members are
    refused by the worker for security and session safety (:class:`zarnik.errors.ExecutionError`), and file
    name arguments are confined to the session's working directory: save under a relative file name.
    )";

// The example uses timeout=60, the same value as the default in connect_function; keep the two in
// step.
const char* const kConnectDoc = R"(
    .. versionadded:: 1.0.0
        This feature is in beta.

    Start a fresh instance of the drafting application on a worker and connect to it.

    The session is refused when the application is already open on the worker machine: close it there,
    or use :func:`attach`. Use the connection as a context manager::

        with znk.draftmere.connect(timeout=60) as dmere:
            ...

    The worker kind "draftmere" must be declared in the app's ``zarnik.config.toml``::

        worker_integrations = ["draftmere"]

    :param timeout: time-out of each call, in seconds. Opening the session waits until the application is
        ready, so it must also cover starting the application on the worker.

    :raises zarnik.errors.ExecutionError: generic error; its message tells more.
    :raises zarnik.errors.WorkerSessionError: the session was lost (for instance its instance was torn
        down). It cannot be resumed: start a new session.
    :raises TimeoutError: a call took longer than ``timeout``.
    )";

// The text advises at least 30 seconds for timeout; the default of 60 in attach_function meets
// that.
const char* const kAttachDoc = R"(
    .. versionadded:: 1.0.0
        This feature is in beta.

    Attach to the instance of the drafting application that is already running on a worker, without
    starting one; typically a personal worker on the engineer's own machine, acting on the drawing open on
    screen. Closing the session detaches without exiting the instance. The attached drawing can be changed
    but not saved in place, only saved under a relative file name into the session directory.

    The worker kind "draftmere" must be declared in the app's ``zarnik.config.toml``::

        worker_integrations = ["draftmere"]

    :param timeout: time-out of each call, in seconds; it also bounds the attach itself, so it should be at
        least the platform's 30-second bind window.

    :raises zarnik.errors.WorkerSessionAttachError: the attach failed (for instance no instance is running);
        its ``reason`` names the cause.
    :raises zarnik.errors.ExecutionError: generic error during a call; its message tells more.
    :raises zarnik.errors.WorkerSessionError: the session was lost after attaching.
    :raises TimeoutError: a call took longer than ``timeout``.
    )";

// The base is given by name, and exec_body imports that name into g before the registered
// definitions run. The empty member list means the class adds only its name and docstring.
int define_connection(PyObject* g) {
    static const rt::ClassSpec spec{"DraftmereConnection", {"_DraftmereConnection"}, {}, kConnectionDoc};
    return rt::define_class(spec, g);
}
rt::Registrar connection_registrar("DraftmereConnection", define_connection);

// The default of 60 lets connect() be called without arguments; the return annotation is just a
// string, so the class need not exist yet.
rt::Function connect_function{
    {"connect", {rt::arg("timeout", "int", rt::integer(60))}, "DraftmereConnection", connect, nullptr, kConnectDoc}};
rt::Function attach_function{
    {"attach", {rt::arg("timeout", "int", rt::integer(60))}, "DraftmereConnection", attach, nullptr, kAttachDoc}};

// Creation order of the class and the functions.
const char* const kOrder[] = {"DraftmereConnection", "connect", "attach"};

// The order of steps matters, as later ones read names bound by earlier ones. Failures leave in
// two ways: as -1 from the direct imports, or as rt::Raised thrown by import_enum_names and
// set_all.
int exec_body(PyObject* module) {
    PyObject* g = PyModule_GetDict(module);  // borrowed
    // The star import goes first, so that names bound later win over an enumeration of the same
    // name.
    if (rt::import_star(g, kEnums) < 0) return -1;
    // Must run before set_all, which reads _enum_names from g.
    import_enum_names(g);
    if (rt::import_from(g, "zarnik.external._draftmere", {"_DraftmereConnection"}) < 0) return -1;
    if (rt::import_from(g, "zarnik.external._worker", {"_WorkerSession"}) < 0) return -1;
    // This can precede the class and the functions because __all__ holds only their names as
    // strings.
    set_all(g);
    // Runs last, when the base class and _WorkerSession are already bound in g; kOrder puts the
    // class ahead of the two functions that return it.
    return rt::define_registered(g, kOrder, std::size(kOrder));
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

RT_MODULE(draftmere, exec_body)
