// The model document (_Model._serialize with its encoder _EnumEncoder) and the request that
// turns it into the application's input file through the platform (generate_xml_input).
#include <array>

#include "zarnik/external/crestal/model.hpp"

using crestal::attr;
using crestal::steal;

namespace {
namespace ZARNIK_UNIT {

// The seven collections in document order, each under its key, with the attribute holding it.
struct Collection {
    const char* key;
    PyObject* attribute;
};
// The array order becomes the key order of the document, since a dict keeps insertion order and
// the JSON round trip in serialize preserves it. Reordering rows reorders the generated document.
std::array<Collection, 7> collections() {
    return {{
        {"mat_concrete_list", N("_mat_concrete_list")},
        {"mat_reinforcement_list", N("_mat_reinforcement_list")},
        {"cross_section_list", N("_cross_section_list")},
        {"reinforced_cross_section_list", N("_reinforced_cross_section_list")},
        {"check_member_list", N("_check_member_list")},
        {"check_section_list", N("_check_section_list")},
        {"attribute_list", N("_attribute_list")},
    }};
}

// [(type(obj).__name__, obj) for obj in collection]
py::object named_entries(py::handle collection) {
    py::list entries;
    py::object it = steal(PyObject_GetIter(collection.ptr()));
    // PyIter_Next hands over a new reference, which steal takes on. It returns null both at the
    // end and on an error, so the check after the loop is needed to keep a failed iteration from
    // passing as a shorter list.
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object obj = steal(raw);
        // The name comes from the object's actual type, so an instance of a subclass is filed
        // under the subclass's name.
        py::object name = steal(PyType_GetName(Py_TYPE(raw)));
        entries.append(py::make_tuple(name, obj));
    }
    if (PyErr_Occurred()) throw rt::Raised{};
    return std::move(entries);
}

PyObject* serialize(rt::Call& c) {
    auto [self] = c.params<1>();
    py::dict document;
    // The objects go in unconverted; they become plain data only when dumps meets them and calls
    // encoder_default.
    for (const Collection& entry : collections()) document[entry.key] = named_entries(attr(self, entry.attribute));
    document["project_data"] = attr(self, N("_project_data"));
    document["code_settings"] = attr(self, N("_code_settings"));
    py::object json = c.global(N("json"));
    py::object dumps = attr(json, N("dumps"));
    // The last value pairs with the keyword name, so the encoder class goes in as cls. It is
    // looked up in the module globals at each call.
    py::object text = crestal::call(dumps, {document, c.global(N("_EnumEncoder"))}, RT_KWNAMES("cls"));
    // Parsing the text back leaves only plain JSON types: a collection holding one object of class
    // Foo, first the tuple ("Foo", obj), comes back as the list ["Foo", {...}].
    return rt::ops::call(rt::ops::attr(json, N("loads")), {text}).release().ptr();
}

PyObject* generate_xml_input(rt::Call& c) {
    auto [self, as_file] = c.params<2>();
    py::object document = crestal::call_method(self, N("_serialize"));
    // No cls is needed here, because _serialize has already reduced everything to plain JSON
    // types.
    py::object text = rt::ops::call(rt::ops::attr(c.global(N("json")), N("dumps")), {document});
    py::object data = rt::ops::call_method(text, N("encode"), {py::str("utf-8")});
    py::object compressed = rt::ops::call(rt::ops::attr(c.global(N("gzip")), N("compress")), {data});
    py::object encoded = rt::ops::call(rt::ops::attr(c.global(N("base64")), N("b64encode")), {compressed});
    py::dict request;
    // b64encode returns bytes, which JSON cannot carry, hence the decoding to str.
    request["input"] = rt::ops::call_method(encoded, N("decode"), {py::str("utf-8")});
    py::object post = c.global(N("_post_on_addon_endpoint"));
    PyObject* reply = nullptr;
    {
        py::str path("fillcrestaltemplate/v3/jobs/");
        py::object timeout = steal(PyLong_FromLong(60));
        PyObject* args[3] = {path.ptr(), request.ptr(), timeout.ptr()};
        // The 2 counts positional arguments only; the third entry of args is the value for
        // timeout. The array holds bare pointers, so path, request and timeout must outlive the
        // call.
        reply = PyObject_Vectorcall(post.ptr(), args, 2, RT_KWNAMES("timeout"));
    }
    if (!reply) {
        // except InternalError as e: raise Exception(...) from e
        py::object internal = c.global(N("InternalError"));
        // Any other exception stays set and reaches the caller unchanged.
        if (!PyErr_ExceptionMatches(internal.ptr())) return nullptr;
        return rt::ops::raise_from(rt::ops::Cause::Handled, [] {
            py::str text("Input file could not be generated, please check your model");
            return crestal::call(PyExc_Exception, {text});
        });
    }
    py::object response = steal(reply);
    py::object input_file = crestal::item(response, N("input_file"));
    // The reply is unpacked in the reverse order of the request: base64 first, then gzip.
    py::object decoded = rt::ops::call(rt::ops::attr(c.global(N("base64")), N("b64decode")), {input_file});
    py::object content = rt::ops::call(rt::ops::attr(c.global(N("gzip")), N("decompress")), {decoded});
    if (crestal::truth(as_file))
        return rt::ops::call(rt::ops::attr(c.global(N("File")), N("from_data")), {content}).release().ptr();
    return crestal::call(c.global(N("BytesIO")), {content}).release().ptr();
}

// The standard encoder rejects every value it cannot write with TypeError; this hook then
// writes an enumeration member as its value and any other object as its _serialize().
PyObject* encoder_default(rt::Call& c) {
    auto [self, value] = c.params<2>();
    py::object base_default = attr(rt::ops::super(c), N("default"));
    PyObject* r = PyObject_CallOneArg(base_default.ptr(), value.ptr());
    // Success and errors other than TypeError both leave here; in the second case r is null with
    // the error still set.
    if (r || !PyErr_ExceptionMatches(PyExc_TypeError)) return r;
    // Raised while the TypeError is handled, so a failure below carries it as its context.
    py::object handled = rt::ops::take_error();
    PyObject* result = rt::guarded([&]() -> PyObject* {
        py::object o = crestal::borrow(value);
        // The enumeration test comes first, so a member whose class also defines _serialize is
        // still written as its value. The encoder processes whatever is returned here again, so
        // nested objects come back through this hook.
        if (crestal::is_instance(o, c.global(N("Enum")))) return attr(o, N("value")).release().ptr();
        return crestal::call_method(o, N("_serialize")).release().ptr();
    });
    if (!result) {
        py::object exc = rt::ops::take_error();
        // The identity test keeps an exception from becoming its own context.
        if (exc.ptr() != handled.ptr()) PyException_SetContext(exc.ptr(), handled.release().ptr());  // steals
        rt::ops::restore_error(std::move(exc));
    }
    return result;
}

int define_encoder(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "_EnumEncoder",
        {"json.JSONEncoder"},
        {method({"default", {arg("o", "Any")}, "Any", encoder_default})},
        " To auto-serialize Enum type. ",
    };
    return define_class(spec, g);
}

rt::Registrar reg("_EnumEncoder", define_encoder);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

namespace crestal {

// as_file is keyword-only and defaults to False, so a plain call yields a BytesIO.
rt::Member generate_xml_input_member() {
    return rt::method({"generate_xml_input", {rt::kwonly("as_file", "bool", rt::boolean(false))}, "Union[BytesIO, File]",
                       generate_xml_input, nullptr,
                       "\n        Generate the input file XML representation of the model.\n\n"
                       "        Note: the validity of the model (combinations of parameters) is not guaranteed and\n"
                       "        must be validated manually before it is used in an automated way.\n\n"
                       "        :param as_file: return as File object instead of BytesIO.\n        "});
}

rt::Member serialize_member() {
    return rt::method({"_serialize", {}, "Dict[str, Tuple[str, dict]]", serialize});
}

}  // namespace crestal
