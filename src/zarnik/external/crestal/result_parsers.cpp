// The two result file readers: CrestalOutputFileParser streams a byte stream and hands out each
// section as its end tag is parsed, emptying it when the caller moves on; OutputFileParser parses
// the whole document once and answers by section id.
#include "zarnik/external/crestal/results.hpp"
#include "zarnik/external/crestal/xml_walk.hpp"

using crestal::attr;
using crestal::steal;

namespace {
namespace ZARNIK_UNIT {

// Bytes handed to the incremental parser per read.
constexpr Py_ssize_t kChunk = 1 << 16;

// int(<first SectionId child>.text)
py::object section_id(py::handle section) {
    py::object text = xmlwalk::text_of(xmlwalk::child(section, N("SectionId")));
    return steal(PyNumber_Long(text.ptr()));
}

// f"...{value}..." with the value in its format() text form.
py::object message(const char* before, py::handle value, const char* after) {
    // Formatting with a null spec gives the same text as an f-string placeholder. The result is a
    // str object, which the %U below requires. An id of 7 gives "section with id '7' is not
    // available in the result file."
    py::object text = steal(PyObject_Format(value.ptr(), nullptr));
    return steal(PyUnicode_FromFormat("%s%U%s", before, text.ptr(), after));
}

[[noreturn]] void raise_parsing_error(rt::Call& c, py::handle text) {
    // The exception class is looked up in the module globals at the moment of raising, so a class
    // put there later is the one used.
    py::object error = c.global(N("ParsingError"));
    crestal::raise(crestal::call(error, {text}));
}

// ---- CrestalOutputFileParser

PyObject* stream_init(rt::Call& c) {
    auto [self, xml_file] = c.params<2>();
    // The position at construction is remembered, not assumed to be 0, because the caller may hand
    // over a file that was already partly read. _reset_file returns to exactly this place.
    py::object pos = crestal::call_method(xml_file, N("tell"));
    crestal::set_attr(self, N("_pos"), pos);
    crestal::set_attr(self, N("_file"), xml_file);
    Py_RETURN_NONE;
}

PyObject* reset_file(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object file = attr(self, N("_file"));
    py::object pos = attr(self, N("_pos"));
    crestal::call_method(file, N("seek"), {pos});
    Py_RETURN_NONE;
}

PyObject* section_result(rt::Call& c) {
    auto [self, wanted] = c.params<2>();
    // The search goes through the public generator on self, so a subclass that overrides
    // section_results also changes what is found here. Sections passed over are emptied as the
    // loop moves on. Only the matching one is still whole when it is returned.
    py::object results = crestal::call_method(self, N("section_results"));
    py::object it = steal(PyObject_GetIter(results.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object result = steal(raw);
        py::object id = attr(result, N("id_"));
        if (crestal::truth(steal(PyObject_RichCompare(id.ptr(), wanted.ptr(), Py_EQ)))) {
            // Returning from inside the loop leaves the generator suspended at its yield, so it
            // never gets to its own reset at the end. The file position has to be put back here.
            crestal::call_method(self, N("_reset_file"));
            return result.release().ptr();  // the iteration is dropped with `it`: nothing is emptied
        }
    }
    // PyIter_Next returns null both at the end and on failure. Only a clean end means that the id
    // is absent, and by then the generator has run to completion and reset the file itself.
    if (PyErr_Occurred()) return nullptr;
    raise_parsing_error(c, message("section with id '", wanted, "' is not available in the result file."));
}

// Removes the children, text and attributes of a section element; the shell (and its tail) stays.
void empty_element(py::handle element) {
    // The slice end is clamped to the child count, so this removes all children whatever their
    // number. The tree under construction still refers to the section element, so memory is only
    // released by clearing its contents. A SectionResult handed out earlier holds this same
    // element and finds nothing in it afterwards.
    if (PySequence_DelSlice(element.ptr(), 0, PY_SSIZE_T_MAX) < 0) throw rt::Raised{};
    crestal::set_attr(element, N("text"), py::none());
    py::object attrib = attr(element, N("attrib"));
    crestal::call_method(attrib, N("clear"));
}

// The element of an element-end event: ET is a module global the app may replace, so what its
// pull parser reports is checked before it is indexed.
py::object ended_element(const py::object& event) {
    PyObject* e = event.ptr();
    if (!PyTuple_Check(e)) {
        PyErr_Format(PyExc_TypeError, "XMLPullParser.read_events() must yield (event, element) tuples, not %.200s",
                     Py_TYPE(e)->tp_name);
        throw rt::Raised{};
    }
    if (PyTuple_GET_SIZE(e) != 2) {
        PyErr_Format(PyExc_ValueError,
                     "XMLPullParser.read_events() must yield (event, element) tuples, not a tuple of %zd items",
                     PyTuple_GET_SIZE(e));
        throw rt::Raised{};
    }
    // The item is borrowed from the tuple, so a reference of its own is taken here. The caller
    // drops the event as soon as this returns.
    return crestal::borrow(PyTuple_GET_ITEM(e, 1));
}

py::object section_of(py::handle self, py::handle element) {
    py::object id = section_id(element);
    // SectionResult is read through self, so a subclass can supply its own class, provided it
    // accepts an id and an element.
    py::object cls = attr(self, N("SectionResult"));
    return crestal::call(cls, {id, element});
}

// What the iteration holds across a yield lives in the frame's kept slots, where the collector
// sees it: an iteration kept on its own parser, or on a section it handed out, is a cycle the
// collector can break. Nothing else outlives a yield here.
rt::Gen section_results(rt::GenArgs a) {
    // The slots must be sized before the references below are bound to them, since a later resize
    // could move the objects and leave those references dangling.
    enum Slot { kFile, kParser, kEvents, kElement, kSlots };
    a.kept.resize(kSlots);
    auto [self] = a.params<1>();
    py::object& file = a.kept[kFile];
    py::object& parser = a.kept[kParser];
    py::object& events = a.kept[kEvents];
    py::object& element = a.kept[kElement];
    file = attr(self, N("_file"));
    {
        py::object zero = steal(PyLong_FromLong(0));
        // Parsing needs the document from its first byte, so reading starts at 0 and not at the
        // remembered position. The file object and its position are shared with the caller and
        // with other iterations on this parser, so nothing else should move it until this
        // iteration has ended.
        crestal::call_method(file, N("seek"), {zero});
        // Only end events are requested, because an element's children and text are complete only
        // once its end tag has been parsed. The trailing reset and the section readers rely on
        // that completeness.
        py::object kinds = py::make_tuple(py::str("end"));
        parser = rt::ops::call(rt::ops::attr(a.global(N("ET")), N("XMLPullParser")), {kinds}, RT_KWNAMES("events"));
    }
    bool ended = false;
    while (!ended) {
        {
            // The inner block makes the size, chunk and pending objects go away before the event
            // loop can yield. With 65536 bytes per read, a file of 150000 bytes arrives as 65536,
            // 65536 and 18928 bytes, and a fourth, empty read ends the input.
            py::object size = steal(PyLong_FromSsize_t(kChunk));
            py::object chunk = crestal::call_method(file, N("read"), {size});
            if (crestal::truth(chunk)) {
                crestal::call_method(parser, N("feed"), {chunk});
            } else {
                // An empty read marks the end of the file. Closing lets the parser finish or
                // report a truncated document, and the events are still fetched once more below,
                // so that whatever closing released is handled before the outer loop stops.
                crestal::call_method(parser, N("close"));
                ended = true;
            }
            py::object pending = crestal::call_method(parser, N("read_events"));
            events = steal(PyObject_GetIter(pending.ptr()));
        }
        while (PyObject* raw = PyIter_Next(events.ptr())) {
            element = ended_element(steal(raw));
            // Elements inside a section end before the section does and pass through here first.
            // They must be left untouched, because they are the content that the section result
            // will read later.
            if (!xmlwalk::tag_is(element, N("SectionConcreteCheckResult"))) continue;
            co_yield section_of(self, element);
            // This runs only when the consumer asks for the next section, which is why a section
            // result stays readable for one loop step. If the consumer abandons the iteration at
            // the yield, the section keeps its contents.
            empty_element(element);
        }
        // A null from the iterator may be a failure instead of the end of the pending events.
        // Without this check the loop would go on reading with a Python error still set.
        if (PyErr_Occurred()) throw rt::Raised{};
    }
    // The last element and the event iterator are released before the file is reset. This point is
    // reached only when the whole file has been consumed without an error.
    element = events = py::object();
    crestal::call_method(self, N("_reset_file"));
}

PyObject* make_section_result_attr(PyObject* g) {
    // The class body expects a C-style result, so a C++ exception must not leave this function. It
    // becomes a pending Python error and a null return.
    try {
        return crestal::make_section_result(g);
    } catch (...) {
        rt::translate_exception();
        return nullptr;
    }
}

constexpr char kStreamDoc[] = R"(
    Reads the result file (.xml) of a Crestal analysis section by section, without holding the whole
    file in memory. Readable results per section: capacity, shear, torsion, interaction, crack width,
    detailing, stress limitation and fatigue, or all of them per extreme.

    Usage::

        output_file = analysis.get_output_file()  # BytesIO
        parser = CrestalOutputFileParser(output_file)
        for section in parser.section_results():
            capacity = section.capacity()
            shear = section.shear()

        file = analysis.get_output_file(as_file=True)  # File
        with file.open_binary() as f:
            parser = CrestalOutputFileParser(f)
            section = parser.section_result(4)
            for extreme in section.extremes():
                ...
    )";

constexpr char kSectionResultsDoc[] = R"( Iterates through all section results.

        A section result is complete until the next one is requested; keep the values, not the
        section result::

            for section in parser.section_results():
                print(section.id_, section.capacity())
        )";

int define_stream(PyObject* g) {
    using namespace rt;
    // The specification is built on the first call and reused afterwards, so nothing in it may
    // depend on g. SectionResult does need the globals and is therefore given as a computed
    // attribute. The method names must stay equal to those looked up through self above.
    static const ClassSpec spec{
        "CrestalOutputFileParser",
        {},
        {
            method({"__init__", {arg("xml_file", "BinaryIO")}, nullptr, stream_init}),
            method({"_reset_file", {}, "None", reset_file}),
            method({"section_result", {arg("id_", "int")}, "CrestalOutputFileParser.SectionResult", section_result,
                    nullptr, " Retrieve the section result of the provided id. "}),
            method({"section_results", {}, "Iterator[CrestalOutputFileParser.SectionResult]", nullptr,
                    section_results, kSectionResultsDoc}),
            attribute("SectionResult", computed(make_section_result_attr)),
        },
        kStreamDoc,
    };
    return define_class(spec, g);
}

// ---- OutputFileParser

PyObject* whole_init(rt::Call& c) {
    auto [self, xml_file] = c.params<2>();
    // The complete buffer is fetched with getvalue, so the current read position does not matter.
    // The argument must therefore be an in-memory stream, as an ordinary file object has no such
    // method.
    py::object content = crestal::call_method(xml_file, N("getvalue"));
    py::object et = c.global(N("ET"));
    // ParseError is looked up before parsing starts, because an attribute lookup should not run
    // while the error from a failed parse is pending.
    py::object parse_error = attr(et, N("ParseError"));
    py::object fromstring = attr(et, N("fromstring"));
    PyObject* root = PyObject_CallOneArg(fromstring.ptr(), content.ptr());
    if (!root) {
        // Only a parse error is turned into ParsingError, with the original kept as its cause. Any
        // other exception, such as a TypeError for unsuitable content, passes through unchanged,
        // and _root is then never set.
        if (!PyErr_ExceptionMatches(parse_error.ptr())) return nullptr;
        return rt::ops::raise_from(rt::ops::Cause::Handled, [&] {
            py::object parsing_error = c.global(N("ParsingError"));
            py::str text("Provided 'xml_file' is not a valid XML file.");
            return crestal::call(parsing_error, {text});
        });
    }
    py::object tree = steal(root);
    crestal::set_attr(self, N("_root"), tree);
    Py_RETURN_NONE;
}

PyObject* section_ids(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object root = attr(self, N("_root"));
    py::list ids;
    // Returning false keeps the walk going, so ids come out in document order, repeated ids are
    // kept, and a document without sections gives an empty list.
    xmlwalk::children(root, N("SectionConcreteCheckResult"), [&](py::handle section) {
        ids.append(section_id(section));
        return false;
    });
    return ids.release().ptr();
}

// {tag: [children...]} or {tag: text}, the children converted first, in document order. Children
// go through `method` (cls._element_to_dict) when a subclass has its own; while that is this very
// function (`method` None) the walk stays in C++ and is iterative, so a document nested deeper than
// the C stack holds converts all the same. It still stops where the recursive walk would, at the
// interpreter's recursion limit (an app's element may well contain itself).
py::object element_to_dict(py::handle root, py::handle method) {
    // One entry stands for one call of the recursive form: the element, its half-used child
    // iterator, and the dictionaries finished for its children so far.
    struct Open {
        py::object element, children_left;
        py::list children;
    };
    std::vector<Open> stack;
    const std::size_t limit = (std::size_t)Py_GetRecursionLimit();
    auto open = [&](py::object e) {
        // The stack depth plays the part of the recursion depth. With a limit of 1000, a thousand
        // elements can be open at once and opening one more raises RecursionError, so an element
        // that contains itself ends in an error and not in endless growth.
        if (stack.size() >= limit) {
            PyErr_SetString(PyExc_RecursionError, "maximum recursion depth exceeded while converting an element");
            throw rt::Raised{};
        }
        py::object it = steal(PyObject_GetIter(e.ptr()));
        stack.push_back({std::move(e), std::move(it), py::list()});
    };
    open(crestal::borrow(root));
    // For a root a holding b with text "1" and an empty c, the stack grows to a, b; b closes and
    // appends {"b": "1"} to a; c opens and closes as {"c": None}; then a yields {"a": [{"b": "1"},
    // {"c": None}]}. Attributes, and the text of an element that has children, do not appear.
    for (;;) {
        // The top of the stack is looked up afresh on each pass, because opening a child may
        // reallocate the vector and invalidate earlier references. With a method given, children
        // are never pushed, so the stack holds just the root.
        if (PyObject* raw = PyIter_Next(stack.back().children_left.ptr())) {
            py::object child = steal(raw);
            if (method.is_none())
                open(std::move(child));
            else
                stack.back().children.append(crestal::call(method, {child}));
            continue;
        }
        if (PyErr_Occurred()) throw rt::Raised{};
        // This reference is valid only up to the pop below. The dictionary is therefore completed
        // first and handed to the new top afterwards.
        Open& done = stack.back();
        py::dict out;
        py::object tag = attr(done.element, N("tag"));
        if (PyList_GET_SIZE(done.children.ptr()))
            out[tag] = done.children;
        else
            out[tag] = attr(done.element, N("text"));
        stack.pop_back();
        if (stack.empty()) return std::move(out);
        stack.back().children.append(out);
    }
}

PyObject* element_to_dict_body(rt::Call& c) {
    auto [cls, e] = c.params<2>();
    // Each lookup creates a new bound method object, so identity says nothing. The function and
    // the class it is bound to are compared instead. A subclass that merely inherits the method
    // still gets the native walk, while one that overrides it has its version called for each
    // child.
    py::object method = attr(cls, N("_element_to_dict"));
    // Our own function bound to cls: recurse natively instead of calling back per child.
    bool ours = PyMethod_Check(method.ptr()) && PyMethod_GET_FUNCTION(method.ptr()) == c.func &&
                PyMethod_GET_SELF(method.ptr()) == cls.ptr();
    return element_to_dict(e, ours ? py::none() : method).release().ptr();
}

PyObject* raw_results(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object root = attr(self, N("_root"));
    // Calling through self lets an override of _element_to_dict take effect. The result has a
    // single key, the tag of the root element.
    return PyObject_CallMethodOneArg(self.ptr(), N("_element_to_dict"), root.ptr());
}

PyObject* section_element(rt::Call& c) {
    auto [self, wanted] = c.params<2>();
    py::object root = attr(self, N("_root"));
    py::object found = py::none();
    xmlwalk::children(root, N("SectionConcreteCheckResult"), [&](py::handle section) {
        // Ids are converted one by one until a match, so the first section wins when an id is
        // repeated, and a malformed id ahead of it raises. Returning true ends the walk, and found
        // still being None afterwards means no section matched.
        py::object id = section_id(section);
        if (!crestal::truth(steal(PyObject_RichCompare(id.ptr(), wanted.ptr(), Py_EQ)))) return false;
        found = crestal::borrow(section);
        return true;
    });
    if (found.is_none())
        raise_parsing_error(c, message("section with id 'section_id = ", wanted, "' is not available in the result file."));
    return found.release().ptr();
}

template <const char* Reader>
PyObject* per_section(rt::Call& c) {
    // One body serves all the readers below. For section 4 and "capacity" it fetches the element,
    // builds SectionResult(4, element) and calls capacity() on it. The class is taken from the
    // module global CrestalOutputFileParser at call time, so that name must exist by then.
    auto [self, section_id_arg] = c.params<2>();
    py::object element = crestal::call_method(self, N("_section_element"), {section_id_arg});
    py::object cls = attr(c.global(N("CrestalOutputFileParser")), N("SectionResult"));
    py::object result = crestal::call(cls, {section_id_arg, element});
    return PyObject_CallMethodNoArgs(result.ptr(), py::str(Reader).ptr());
}

// The names are arrays with static storage because a string literal cannot be a template argument.
// Each must equal a method name of SectionResult, as it is looked up by name at run time.
constexpr char kCapacity[] = "capacity";
constexpr char kShear[] = "shear";
constexpr char kCrackWidth[] = "crack_width";
constexpr char kDetailing[] = "detailing";
constexpr char kStressLimitation[] = "stress_limitation";
constexpr char kFatigue[] = "fatigue";

constexpr char kReaderDoc[] = R"(
        :param section_id: id of the section.
        :raises ParsingError: if the section_id is not present in the output file.
        :returns: the format of the section result reader of the same kind.
        )";

// Torsion and interaction have no shortcut method on this class; those readers exist on
// SectionResult only. As in define_stream, the specification is static and shared between calls,
// so it must not depend on g.
int define_whole(PyObject* g) {
    using namespace rt;
    static const char* entries = "List[Optional[Dict[str, Any]]]";
    static const ClassSpec spec{
        "OutputFileParser",
        {},
        {
            method({"__init__", {arg("xml_file", "StringIO")}, nullptr, whole_init, nullptr,
                    R"(
        Parses the whole result file (.xml) at once. For very large result files use
        CrestalOutputFileParser, which reads section by section.

        Usage::

            parser = OutputFileParser(output_file)
            for section in parser.section_ids:
                capacity = parser.capacity_results(section)
        )"}),
            property({"section_ids", {}, "List[int]", section_ids, nullptr,
                      " Get all section ids for which results are present in the result file. "}),
            class_method({"_element_to_dict", {arg("e")}, "dict", element_to_dict_body}),
            method({"raw_results", {}, "dict", raw_results, nullptr,
                    " Get the complete raw results in dictionary form, for results that the other methods do "
                    "not support. "}),
            method({"_section_element", {arg("section_id", "int")}, "ET.Element", section_element}),
            method({"capacity_results", {arg("section_id", "int")}, entries, per_section<kCapacity>, nullptr,
                    kReaderDoc}),
            method({"shear_results", {arg("section_id", "int")}, entries, per_section<kShear>, nullptr, kReaderDoc}),
            method({"crack_width_results", {arg("section_id", "int")}, "List[Optional[Dict[str, Optional[Dict[str, Any]]]]]",
                    per_section<kCrackWidth>, nullptr, kReaderDoc}),
            method({"detailing_results", {arg("section_id", "int")}, "List[Optional[Dict[str, Optional[float]]]]",
                    per_section<kDetailing>, nullptr, kReaderDoc}),
            method({"stress_limitation_results", {arg("section_id", "int")},
                    "List[Optional[Dict[str, Optional[float]]]]", per_section<kStressLimitation>, nullptr,
                    kReaderDoc}),
            method({"fatigue_results", {arg("section_id", "int")}, "List[Optional[dict]]", per_section<kFatigue>,
                    nullptr, kReaderDoc}),
        },
    };
    return define_class(spec, g);
}

rt::Registrar reg_stream("CrestalOutputFileParser", define_stream);
rt::Registrar reg_whole("OutputFileParser", define_whole);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
