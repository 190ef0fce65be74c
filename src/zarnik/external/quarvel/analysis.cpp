// QuarvelAnalysis: the model file and the actions become a job of base64 file records; after the
// run, the getters read one member of the result ZIP the worker sent back, on every call.
#include "zarnik/external/quarvel/quarvel.hpp"

namespace quarvel {

namespace {
namespace ZARNIK_UNIT {

// base64.b64encode(data).decode()
py::object base64_text(rt::Call& c, py::handle data) {
    // b64encode returns bytes, which JSON cannot hold, so the result is decoded to str: the bytes
    // abc become the text YWJj. The base64 module is taken from the module globals, where the
    // module body has put it.
    py::object b64encode = attr(c.global(N("base64")), N("b64encode"));
    py::object encoded = call(b64encode, {data});
    return call_method(encoded, N("decode"));
}

// base64 text of json.dumps(value).encode()
py::object json_body(rt::Call& c, py::handle value) {
    // The list [0, 5] is dumped as the text [0, 5], encoded as UTF-8 and ends up as WzAsIDVd. A
    // value that json cannot write, say a set given as load cases, raises TypeError here and stops
    // the job from being built.
    py::object dumps = attr(c.global(N("json")), N("dumps"));
    py::object text = call(dumps, {value});
    return base64_text(c, call_method(text, N("encode")));
}

// The common shape of the files in a job. The body has to be base64 text already, since it is
// stored as given and not encoded here.
py::object file_record(py::handle filename, const char* type, py::handle body) {
    py::object record = steal(PyDict_New());
    set_item(record, N("filename"), filename);
    set_item(record, N("type"), steal(PyUnicode_FromString(type)));
    set_item(record, N("body"), body);
    return record;
}

// Only stores its inputs: neither the model nor the configs are read until the job content is
// generated, so changes made to the action list before then still count.
PyObject* init(rt::Call& c, rt::Args<3> a) {
    auto [self, qvm_file, actions] = a;
    py::object version = steal(PyLong_FromLong(1));
    base_init(c, {N("quarvel"), version});
    set_attr(self, N("_qvm_file"), qvm_file);
    set_attr(self, N("_actions"), actions);
    Py_RETURN_NONE;
}

// Translates a worker message into an ExecutionError with advice for the user. The lookup needs
// the exact text: "Error hashing file" raises the input file message, whereas the same words with
// a trailing full stop match nothing. An unknown message returns None, which leaves the reaction
// to the caller.
PyObject* handle_execution_error(rt::Call& c, rt::Args<2> a) {
    auto [self, message] = a;
    py::object error = c.global(N("ExecutionError"));
    py::object input = steal(PyUnicode_FromString(
        "Error creating Quarvel input file, please check worker installation and permissions"));
    py::object running = steal(
        PyUnicode_FromString("Error running Quarvel analysis, please check all inputs, license and server"));
    py::object mapping = steal(PyDict_New());
    for (const char* m : {"Error creating Quarvel input", "Error creating signature file", "Error hashing file",
                          "Error signing hash"})
        set_item(mapping, steal(PyUnicode_FromString(m)), steal(PyTuple_Pack(2, input.ptr(), error.ptr())));
    set_item(mapping, steal(PyUnicode_FromString("Error running Quarvel analysis")),
             steal(PyTuple_Pack(2, running.ptr(), error.ptr())));
    // Null can mean a missing key or a failed lookup, for example TypeError for an unhashable
    // message. The check for a pending error tells the two apart, so a failure is not taken for an
    // unknown message.
    PyObject* found = PyDict_GetItemWithError(mapping.ptr(), message.ptr());
    if (!found) {
        if (PyErr_Occurred()) return nullptr;
        Py_RETURN_NONE;
    }
    // The dict only lends the tuple, so entry takes its own reference, which keeps the text and
    // the class alive during the call. Item 1 is the exception class and item 0 its argument.
    // raise leaves by throwing, so no return follows.
    py::object entry = borrow(found);
    raise(call(PyTuple_GET_ITEM(entry.ptr(), 1), {PyTuple_GET_ITEM(entry.ptr(), 0)}));
}

// Packs the model, one config file for each action and the list of action numbers into a
// `_JobContent`. An error anywhere on the way, including one from a `_config`, ends the build
// without a partial job.
py::object generate_job_content(rt::Call& c, rt::Args<1> a) {
    auto [self] = a;
    py::object input = attr(self, N("_qvm_file"));
    // A BytesIO, or an instance of a subclass, gives its bytes through getvalue, which returns the
    // whole buffer wherever the read position stands. Any other object is expected to have
    // getvalue_binary, as File does.
    bool is_stream = is_instance(input, c.global(N("BytesIO")));
    py::object model_bytes = call_method(input, is_stream ? N("getvalue") : N("getvalue_binary"));
    py::object model = file_record(N("input.qvm"), "qvm", base64_text(c, model_bytes));

    py::object configs = steal(PyList_New(0));
    long position = 0;
    for_each(attr(self, N("_actions")), [&](py::handle action) {
        // The counter is raised before use, so names start at config1.json. They follow list
        // order, and two equal actions still get separate files.
        py::object filename = steal(PyUnicode_FromFormat("config%ld.json", ++position));
        // Reading `_config` builds the dict at this moment, so the job holds the attribute values
        // the action has now, not those it was created with.
        append(configs, file_record(filename, "json", json_body(c, attr(action, N("_config")))));
    });

    py::object ids = steal(PyList_New(0));
    // The actions are iterated a second time, so `_actions` has to be a list or something else
    // that can be walked twice. Entry i of the ids, counted from 0, belongs to config i + 1: an
    // energy, a copy and a write action give [0, 5, 4].
    for_each(attr(self, N("_actions")), [&](py::handle action) { append(ids, attr(action, N("_id"))); });
    py::object action_ids = file_record(N("actions.json"), "json", json_body(c, ids));

    return call(c.global(N("_JobContent")), {model, configs, action_ids},
                RT_KWNAMES("model", "quarvel_configs", "actions"));
}

// `raise ExecutionError(message) from None`, inside `except KeyError:`.
PyObject* execution_error_from_none(rt::Call& c, const char* message) {
    // To be called with the KeyError still set. `from None` keeps that KeyError out of the
    // traceback shown to the user, who sees just the message.
    return raise_from(Cause::None, [&] {
        py::object text = steal(PyUnicode_FromString(message));
        return call(c.global(N("ExecutionError")), {text});
    });
}

// Returns what the reader makes of the model body. A missing `model` or `body` key, a KeyError
// raised by the calls themselves and a reader result of None all end in the same ExecutionError,
// because the whole chain runs inside the guard.
PyObject* get_quarvel_result_content(rt::Call& c, rt::Args<1> a) {
    auto [self] = a;
    PyObject* body = rt::guarded([&]() -> PyObject* {
        py::object reader = c.global(N("_get_file_body"));
        py::object content = call_method(self, N("_get_result_content"));
        py::object model = item(content, N("model"));
        py::object model_body = item(model, N("body"));
        py::object file = call(reader, {model_body});
        if (file.is_none()) {
            PyErr_SetNone(PyExc_KeyError);  // no file counts as no results
            return nullptr;
        }
        return file.release().ptr();
    });
    // The order matters: PyErr_ExceptionMatches may be called only while an error is set, which a
    // null body guarantees. Errors other than KeyError go on to the caller unchanged.
    if (body || !PyErr_ExceptionMatches(PyExc_KeyError)) return body;
    return execution_error_from_none(
        c, "Zip-file with results not available. Call .execute() before calling .get_model() or .get_result()");
}

// The member read whole, inside `with ZipFile(archive) as zip_file, zip_file.open(file_name)`.
// An __exit__ that suppresses an error ends the block early: the method then returns None.
PyObject* get_file_from_zip(rt::Call& c, rt::Args<3> a) {
    auto [self, file_name, as_file] = a;
    py::object zip_class = c.global(N("ZipFile"));
    py::object content = call_method(self, N("_get_quarvel_result_content"));
    py::object zip_file = call(zip_class, {content});
    // Stays empty until the member has been read and wrapped, which is how the code after the
    // block can tell a finished read from one cut short.
    py::object result;
    // The contexts are nested so that the member is closed before the archive. The data is copied
    // out in full first, so the returned object stays usable after both are closed.
    int rc = rt::with_context_as(zip_file.ptr(), [&](PyObject* archive) -> int {
        // ZipFile.open raises KeyError for a name that is not in the archive. get_model and
        // get_result rely on that to give their own messages, so it must not be translated here.
        py::object member = call_method(archive, N("open"), {file_name});
        return rt::with_context_as(member.ptr(), [&](PyObject* stream) -> int {
            py::object data = call_method(stream, N("read"));
            if (truth(as_file))
                result = call(attr(c.global(N("File")), N("from_data")), {data});
            else
                result = call(c.global(N("BytesIO")), {data});
            return 0;
        });
    });
    // A negative status means an error is set and has to be passed on; only after this check does
    // an empty result mean that an `__exit__` swallowed one.
    if (rc < 0) return nullptr;
    if (!result) Py_RETURN_NONE;
    return result.release().ptr();
}

// self._get_file_from_zip(name, as_file=as_file): the result, or null with the error set.
PyObject* read_member(py::handle self, py::handle name, py::handle as_file) {
    // Goes through the attribute on self, so an override in a subclass takes effect. The guard
    // turns a thrown error into null, which lets the callers inspect the exception type.
    return rt::guarded(
        [&] { return call_method(self, N("_get_file_from_zip"), {name, as_file}, RT_KWNAMES("as_file")).release().ptr(); });
}

PyObject* get_model(rt::Call& c, rt::Args<2> a) {
    auto [self, as_file] = a;
    PyObject* r = read_member(self, N("results.qvm"), as_file);
    // Missing results have already become an ExecutionError in `_get_quarvel_result_content`, so
    // the KeyError caught here is that of an archive without results.qvm, and the two cases keep
    // separate messages.
    if (r || !PyErr_ExceptionMatches(PyExc_KeyError)) return r;
    return execution_error_from_none(c, "Could not find model within the result file");
}

PyObject* get_result(rt::Call&, rt::Args<3> a) {
    auto [self, load_case, as_file] = a;
    // Same as format(load_case) with an empty format spec: 7 gives summary_7.json. The type is not
    // checked, so the string "7" finds the same member.
    py::object number = steal(PyObject_Format(load_case.ptr(), nullptr));
    py::object name = steal(PyUnicode_FromFormat("summary_%U.json", number.ptr()));
    PyObject* r = read_member(self, name, as_file);
    if (r || !PyErr_ExceptionMatches(PyExc_KeyError)) return r;
    // A missing summary raises ValueError, not the ExecutionError of get_model, because it depends
    // on the load case that was asked for. Callers may catch the two separately.
    return raise_from(Cause::None, [&] {
        // The number is formatted again for the message, so a custom `__format__` runs twice on
        // this path.
        py::object again = steal(PyObject_Format(load_case.ptr(), nullptr));
        py::object text = steal(PyUnicode_FromFormat(
            "Could not find results for load case/combination %U. Perform a 'WriteResultsAction' on the desired load "
            "cases to make it available here.",
            again.ptr()));
        return call(PyExc_ValueError, {text});
    });
}

const char* const kAnalysisDoc = R"(
    Perform an analysis of a model of the structural analysis application on a worker, by a list of actions
    that the worker performs in order.

    Usage::

        actions = [
            EnergyOptimizationAction([1, 2, 3], goal=10000, accuracy=0.1),  # SLS cases: 10 kNm, 10 cm
            EnergyOptimizationAction([4, 5, 6], goal=15000, accuracy=0.1),  # ALS cases
            CopyNodalLoadAction([(1, 7), (2, 8), (3, 9)], factor=1.5),  # to ULS cases
            WriteResultsAction([1, 2, 3, 4, 5, 6, 7, 8, 9]),
        ]
        analysis = QuarvelAnalysis(qvm_file=qvm_file, actions=actions)
        analysis.execute(timeout=300)
        model = analysis.get_model()
        result_1 = analysis.get_result(1)
        result_2 = analysis.get_result(2)

    The model file must already hold the load cases and nodal loads that the actions name. A result file
    holds the nodal deformations X, Y, Z in m and the member internal forces: Location in m, My and Mz in Nm,
    Fy and Fz in N.

    Exceptions which can be raised during calculation:

        - :class:`zarnik.errors.ExecutionError`: generic error. Error message provides more information.
    )";

int define_analysis(PyObject* g) {
    using namespace rt;
    // The public getters default `as_file` to false and so return a BytesIO. `_get_file_from_zip`
    // has no default for it, which is why read_member passes it by keyword every time.
    static const ClassSpec spec{
        "QuarvelAnalysis",
        {"ExternalProgram"},
        {
            method({"__init__", {arg("qvm_file", "Union[BytesIO, File]"), arg("actions", "List[QuarvelAction]")},
                    nullptr, init}),
            method({"_handle_execution_error", {arg("message", "str")}, "None", handle_execution_error}),
            method({"_generate_job_content", {}, "_JobContent", generate_job_content}),
            method({"get_model", {kwonly("as_file", "bool", boolean(false))}, "Union[BytesIO, File]", get_model}),
            method({"get_result", {arg("load_case", "int"), kwonly("as_file", "bool", boolean(false))},
                    "Union[BytesIO, File]", get_result}),
            method({"_get_quarvel_result_content", {}, "BytesIO", get_quarvel_result_content}),
            method({"_get_file_from_zip", {arg("file_name", "str"), kwonly("as_file", "bool")},
                    "Union[BytesIO, File]", get_file_from_zip}),
        },
        kAnalysisDoc};
    return define_class(spec, g);
}

rt::Registrar registrar("QuarvelAnalysis", define_analysis);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

}  // namespace quarvel
