// QuarvelAnalysis: the model file and the actions become a job of base64 file records; after the
// run, the getters read one member of the result ZIP the worker sent back, on every call.
#include "zarnik/external/quarvel/quarvel.hpp"

namespace quarvel {

namespace {
namespace ZARNIK_UNIT {

py::object get(py::handle o, PyObject* name) { return steal(PyObject_GetAttr(o.ptr(), name)); }

// base64.b64encode(data).decode()
py::object base64_text(rt::Call& c, py::handle data) {
    return get(get(c.global(N("base64")), N("b64encode"))(data), N("decode"))();
}

// base64 text of json.dumps(value).encode()
py::object json_body(rt::Call& c, py::handle value) {
    return base64_text(c, get(get(c.global(N("json")), N("dumps"))(value), N("encode"))());
}

py::dict file_record(py::handle filename, const char* type, py::handle body) {
    py::dict record;
    record["filename"] = filename;
    record["type"] = py::str(type);
    record["body"] = body;
    return record;
}

// `raise make() from None` inside `except KeyError:`: the key error stays the new error's
// context, unshown. `make` builds the new exception (it may throw).
template <typename F>
PyObject* raise_from_none(F&& make) {
    PyObject *type, *key_error, *tb;
    PyErr_Fetch(&type, &key_error, &tb);
    PyErr_NormalizeException(&type, &key_error, &tb);
    if (tb) PyException_SetTraceback(key_error, tb);
    PyObject* error = rt::guarded([&]() -> PyObject* { return make().release().ptr(); });
    if (error && !PyExceptionInstance_Check(error)) {
        Py_CLEAR(error);
        PyErr_SetString(PyExc_TypeError, "exceptions must derive from BaseException");
    }
    if (!error) {
        _PyErr_ChainExceptions(type, key_error, tb);
        return nullptr;
    }
    Py_XDECREF(type);
    Py_XDECREF(tb);
    PyException_SetContext(error, key_error);  // steals
    PyException_SetCause(error, nullptr);      // and sets __suppress_context__
    PyErr_Restore(Py_NewRef((PyObject*)Py_TYPE(error)), error, nullptr);  // no implicit chaining here
    return nullptr;
}

PyObject* init(rt::Call& c) {
    auto [self, qvm_file, actions] = c.params<3>();
    get(super_of(c), N("__init__"))("quarvel", 1);
    if (PyObject_SetAttr(self.ptr(), N("_qvm_file"), qvm_file.ptr()) < 0) return nullptr;
    if (PyObject_SetAttr(self.ptr(), N("_actions"), actions.ptr()) < 0) return nullptr;
    Py_RETURN_NONE;
}

PyObject* handle_execution_error(rt::Call& c) {
    auto [self, message] = c.params<2>();
    py::object error = c.global(N("ExecutionError"));
    const char* input = "Error creating Quarvel input file, please check worker installation and permissions";
    py::dict mapping;
    for (const char* m : {"Error creating Quarvel input", "Error creating signature file", "Error hashing file",
                          "Error signing hash"})
        mapping[m] = py::make_tuple(input, error);
    mapping["Error running Quarvel analysis"] =
        py::make_tuple("Error running Quarvel analysis, please check all inputs, license and server", error);
    PyObject* found = PyDict_GetItemWithError(mapping.ptr(), message.ptr());
    if (!found) {
        if (PyErr_Occurred()) return nullptr;
        Py_RETURN_NONE;
    }
    py::object entry = py::reinterpret_borrow<py::object>(found);
    py::object raised = steal(PyObject_CallOneArg(PyTuple_GET_ITEM(found, 1), PyTuple_GET_ITEM(found, 0)));
    if (!PyExceptionInstance_Check(raised.ptr()))
        return rt::fail(PyExc_TypeError, "exceptions must derive from BaseException");
    PyErr_SetObject((PyObject*)Py_TYPE(raised.ptr()), raised.ptr());
    return nullptr;
}

py::object generate_job_content(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object input = get(self, N("_qvm_file"));
    int is_stream = PyObject_IsInstance(input.ptr(), c.global(N("BytesIO")).ptr());
    if (is_stream < 0) throw rt::Raised{};
    py::object model_bytes = get(input, is_stream ? N("getvalue") : N("getvalue_binary"))();
    py::dict model = file_record(py::str("input.qvm"), "qvm", base64_text(c, model_bytes));

    py::list configs;
    py::object iter = steal(PyObject_GetIter(get(self, N("_actions")).ptr()));
    long position = 0;
    while (PyObject* a = PyIter_Next(iter.ptr())) {
        py::object action = py::reinterpret_steal<py::object>(a);
        py::object filename = steal(PyUnicode_FromFormat("config%ld.json", ++position));
        configs.append(file_record(filename, "json", json_body(c, get(action, N("_config")))));
    }
    if (PyErr_Occurred()) throw rt::Raised{};

    py::list ids;
    iter = steal(PyObject_GetIter(get(self, N("_actions")).ptr()));
    while (PyObject* a = PyIter_Next(iter.ptr())) ids.append(get(py::reinterpret_steal<py::object>(a), N("_id")));
    if (PyErr_Occurred()) throw rt::Raised{};
    py::dict action_ids = file_record(py::str("actions.json"), "json", json_body(c, ids));

    return c.global(N("_JobContent"))(py::arg("model") = model, py::arg("quarvel_configs") = configs,
                                      py::arg("actions") = action_ids);
}

PyObject* get_quarvel_result_content(rt::Call& c) {
    auto [self] = c.params<1>();
    PyObject* body = rt::guarded([&]() -> PyObject* {
        py::object reader = c.global(N("_get_file_body"));
        py::object content = steal(PyObject_CallMethodNoArgs(self.ptr(), N("_get_result_content")));
        py::object model = steal(PyObject_GetItem(content.ptr(), N("model")));
        py::object file = reader(steal(PyObject_GetItem(model.ptr(), N("body"))));
        if (file.is_none()) {
            PyErr_SetNone(PyExc_KeyError);  // no file counts as no results
            return nullptr;
        }
        return file.release().ptr();
    });
    if (body || !PyErr_ExceptionMatches(PyExc_KeyError)) return body;
    return raise_from_none([&] {
        return c.global(N("ExecutionError"))(
            "Zip-file with results not available. Call .execute() before calling .get_model() or .get_result()");
    });
}

// The member read whole, inside `with ZipFile(archive) as zip_file, zip_file.open(file_name)`.
// An __exit__ that suppresses an error ends the block early: the method then returns None.
PyObject* get_file_from_zip(rt::Call& c) {
    auto [self, file_name, as_file] = c.params<3>();
    py::object zip_class = c.global(N("ZipFile"));
    py::object zip_file = zip_class(steal(PyObject_CallMethodNoArgs(self.ptr(), N("_get_quarvel_result_content"))));
    py::object result;
    int rc = rt::with_context_as(zip_file.ptr(), [&](PyObject* archive) -> int {
        py::object member = py::reinterpret_steal<py::object>(PyObject_CallMethodOneArg(archive, N("open"), file_name.ptr()));
        if (!member) return -1;
        return rt::with_context_as(member.ptr(), [&](PyObject* stream) -> int {
            return attempt([&] {
                py::object data = steal(PyObject_CallMethodNoArgs(stream, N("read")));
                int wanted = PyObject_IsTrue(as_file.ptr());
                if (wanted < 0) throw rt::Raised{};
                result = wanted ? get(c.global(N("File")), N("from_data"))(data) : c.global(N("BytesIO"))(data);
            });
        });
    });
    if (rc < 0) return nullptr;
    if (!result) Py_RETURN_NONE;
    return result.release().ptr();
}

// self._get_file_from_zip(name, as_file=as_file)
PyObject* read_member(py::handle self, py::handle name, py::handle as_file) {
    py::object method = steal(PyObject_GetAttr(self.ptr(), N("_get_file_from_zip")));
    PyObject* args[2] = {name.ptr(), as_file.ptr()};
    return PyObject_Vectorcall(method.ptr(), args, 1, RT_KWNAMES("as_file"));
}

PyObject* get_model(rt::Call& c) {
    auto [self, as_file] = c.params<2>();
    PyObject* r = read_member(self, py::str("results.qvm"), as_file);
    if (r || !PyErr_ExceptionMatches(PyExc_KeyError)) return r;
    return raise_from_none([&] { return c.global(N("ExecutionError"))("Could not find model within the result file"); });
}

PyObject* get_result(rt::Call& c) {
    auto [self, load_case, as_file] = c.params<3>();
    py::object name = steal(PyUnicode_FromFormat("summary_%U.json", steal(PyObject_Format(load_case.ptr(), nullptr)).ptr()));
    PyObject* r = read_member(self, name, as_file);
    if (r || !PyErr_ExceptionMatches(PyExc_KeyError)) return r;
    return raise_from_none([&] {
        py::object text = steal(PyUnicode_FromFormat(
            "Could not find results for load case/combination %U. Perform a 'WriteResultsAction' on the desired load "
            "cases to make it available here.",
            steal(PyObject_Format(load_case.ptr(), nullptr)).ptr()));
        return py::reinterpret_borrow<py::object>(PyExc_ValueError)(text);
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
