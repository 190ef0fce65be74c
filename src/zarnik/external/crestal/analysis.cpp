// CrestalAnalysis: the cross-section check as a job on a worker of kind "crestal". The
// external-program base runs the job; this class supplies the job, translates the worker's
// known failure messages and fetches the two result entries.
#include "zarnik/external/crestal/crestal.hpp"

using crestal::attr;
using crestal::steal;

namespace {
namespace ZARNIK_UNIT {

// Implements the methods of CrestalAnalysis and the table that declares them. The constructor
// stores the input file and two result flags on self; building the job later reads all three, and
// each result getter checks its own flag before fetching its entry. A failure message from the run
// goes through a fixed table that turns known texts into an ExecutionError with a clearer wording.
// The flags are plain Python attributes, so the job and the getters see whatever value they hold
// when called.
PyObject* init(rt::Call& c) {
    auto [self, input_file, return_result_xml, return_crestal_file] = c.params<4>();
    // return_crestal_file=False still asks for version 2: only "not given" means version 1.
    py::object version = steal(PyLong_FromLong(return_crestal_file.is_none() ? 1 : 2));
    // The base constructor gets the integration name by position and the version by keyword,
    // before any attribute of this class is set.
    py::str integration("crestal");
    rt::ops::base_init(c, {integration, version}, RT_KWNAMES("version"));
    crestal::set_attr(self, N("input_file"), input_file);
    // Not given (None) becomes True; any other value is stored as passed, without conversion to
    // bool.
    crestal::set_attr(self, N("_return_result_xml"), return_result_xml.is_none() ? Py_True : return_result_xml.ptr());
    // A false value, None included, is stored as False. So leaving the argument out gives version
    // 1 and False, passing False gives version 2 and False, and passing True gives version 2 and
    // True.
    crestal::set_attr(self, N("_return_crestal_file"),
                      crestal::truth(return_crestal_file) ? return_crestal_file.ptr() : Py_False);
    Py_RETURN_NONE;
}

// Raises for a message found in the table and returns None for any other, so an unknown message is
// left to the caller.
PyObject* handle_execution_error(rt::Call& c) {
    auto [self, message] = c.params<2>();
    // Pairs of the worker's text and the text shown to the user. The left side has to match the
    // whole message: "Missing input" is translated, "Missing input: a.xml" is not.
    static const char* const kMessages[][2] = {
        {"Zarnik Crestal link not found", "Zarnik Crestal Link not found, please check worker installation on server"},
        {"Missing input", "Input is missing, please check input file"},
        {"Failed creating model", "Crestal model cannot be generated, please check correctness of input file"},
        {"Failed calculation", "Crestal analysis cannot be completed, please check input, license and server"},
    };
    // Read from the module globals on each call, before the lookup, so the name has to be bound
    // there even when the message turns out to be unknown.
    py::object error = c.global(N("ExecutionError"));
    py::dict table;
    for (const auto& entry : kMessages) table[py::str(entry[0])] = py::make_tuple(py::str(entry[1]), error);
    // Same two-item shape as the table's values, so the unpacking below works for a miss too; the
    // None in the class position is what marks the miss.
    py::object fallback = py::make_tuple(py::str(""), py::none());
    // A dict lookup, as the table is: equal whole texts only (a str subclass may define its own ==).
    py::object found = crestal::call_method(table, N("get"), {message, fallback});
    auto [text, cls] = rt::ops::unpack<2>(found);
    if (cls.is_none()) Py_RETURN_NONE;
    crestal::raise(crestal::call(cls, {text}));
}

// Builds the _JobContent from the attributes the constructor set. The input passes through three
// forms: raw bytes, base64 bytes, then str.
PyObject* generate_job_content(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object input = attr(self, N("input_file"));
    // The whole buffer, whatever the stream position; read now, so the job carries the
    // content the input has when the job is run.
    py::object data = crestal::is_instance(input, c.global(N("BytesIO")))
                          ? crestal::call_method(input, N("getvalue"))
                          : crestal::call_method(input, N("getvalue_binary"));
    // b64encode returns bytes, and the decode after it makes the str used as the body: b"abc"
    // becomes b"YWJj", then "YWJj".
    py::object encoded = rt::ops::call(rt::ops::attr(c.global(N("base64")), N("b64encode")), {data});
    py::object body = rt::ops::call_method(encoded, N("decode"), {py::str("utf-8")});
    py::object job = c.global(N("_JobContent"));
    py::object return_result_xml = attr(self, N("_return_result_xml"));
    py::object return_crestal_file = attr(self, N("_return_crestal_file"));
    // release() hands the reference over to the caller; without it the temporary would drop it on
    // return.
    return crestal::call(job, {body, return_result_xml, return_crestal_file},
                         RT_KWNAMES("body", "return_result_xml", "return_crestal_file"))
        .release()
        .ptr();
}

// Shared body of both result getters: Flag is the attribute on self to test, Key the result entry
// to fetch, Message the ValueError text when the flag is false.
template <const char* Flag, const char* Key, const char* Message>
PyObject* getter(rt::Call& c) {
    auto [self, as_file] = c.params<2>();
    // Tested before `_get_result` is touched, so an analysis created without return_crestal_file
    // gets the ValueError from get_crestal_file whether or not it has run.
    if (!crestal::truth(attr(self, RT_NAME(Flag)))) return rt::fail(PyExc_ValueError, Message);
    py::object get = attr(self, N("_get_result"));
    py::str key(Key);
    return crestal::call(get, {key, as_file}, RT_KWNAMES("as_file")).release().ptr();
}

// Named arrays at namespace scope because a string literal cannot be a template argument. The flag
// names have to equal the attribute names the constructor sets.
constexpr char kXmlFlag[] = "_return_result_xml";
constexpr char kXmlKey[] = "body";
constexpr char kXmlMessage[] = "The result file is not available when 'return_result_xml' = False";
constexpr char kCrestalFlag[] = "_return_crestal_file";
constexpr char kCrestalKey[] = "crestal_body";
constexpr char kCrestalMessage[] = "The crestal file is not available when 'return_crestal_file' = False";

constexpr char kDoc[] = R"(
    Perform a Crestal analysis on a worker, given an input file.

    Usage::

        input_file = model.generate_xml_input()
        analysis = CrestalAnalysis(input_file)
        analysis.execute(timeout=60)  # timeout in seconds
        output_file = analysis.get_output_file()

    Exceptions which can be raised during calculation:
        - ExecutionError: generic error. Error message provides more information
    )";

constexpr char kInitDoc[] = R"(
        :param input_file: Crestal input file (.xml), e.g. the result of Model.generate_xml_input().
        :param return_result_xml: return the result file (.xml) after the analysis (default: True).
        :param return_crestal_file: return the Crestal project file (.crst), converted from the input file
            (default: False).
        )";

int define(PyObject* g) {
    using namespace rt;
    static const char* file_result = "Optional[Union[BytesIO, File]]";
    // Each method entry is filled by position: name, parameters, return annotation, body,
    // generator body, doc; hence the nullptr ahead of each doc. Parameters leave out self, while
    // the bodies count it: three declared for `__init__`, four unpacked in init, in the same
    // order. The none() defaults there are what lets init tell "not given" from False.
    static const ClassSpec spec{
        "CrestalAnalysis",
        {"ExternalProgram"},
        {
            method({"__init__",
                    {arg("input_file", "Union[BytesIO, File]"), kwonly("return_result_xml", "bool", none()),
                     kwonly("return_crestal_file", "bool", none())},
                    nullptr, init, nullptr, kInitDoc}),
            method({"_handle_execution_error", {arg("message", "str")}, "None", handle_execution_error}),
            method({"_generate_job_content", {}, "_JobContent", generate_job_content}),
            method({"get_output_file", {kwonly("as_file", "bool", boolean(false))}, file_result,
                    getter<kXmlFlag, kXmlKey, kXmlMessage>, nullptr,
                    "\n        Get the output file (.xml) after the analysis has been executed.\n\n"
                    "        :param as_file: return as File object instead of BytesIO.\n        "}),
            method({"get_crestal_file", {kwonly("as_file", "bool", boolean(false))}, file_result,
                    getter<kCrestalFlag, kCrestalKey, kCrestalMessage>, nullptr,
                    "\n        Get the Crestal project file (.crst) after the analysis has been executed.\n\n"
                    "        :param as_file: return as File object instead of BytesIO.\n        "}),
        },
        kDoc,
    };
    return define_class(spec, g);
}

// Constructed during static initialisation, so it ties the class name to its definer before any
// code calls define.
rt::Registrar reg("CrestalAnalysis", define);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
