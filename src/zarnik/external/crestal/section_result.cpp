// CrestalOutputFileParser.SectionResult: one check section of a result file, read into plain lists
// and dictionaries. Every reader walks the section's extremes again and builds new values.
#include "zarnik/external/crestal/results.hpp"

#include <cmath>

#include "zarnik/external/crestal/xml_walk.hpp"

using crestal::attr;
using crestal::steal;
using xmlwalk::child;
using xmlwalk::text_of;

namespace {
namespace ZARNIK_UNIT {

// float(e.text); e may be None, which fails as None.text does.
py::object number(py::handle e) {
    // An element that exists but is empty has None as its text, and float(None) raises TypeError.
    // A required number is thus never silently replaced; "0.85" gives 0.85, and text that is no
    // number raises ValueError.
    py::object t = text_of(e);
    return steal(PyNumber_Float(t.ptr()));
}

using Kids = xmlwalk::ChildIndex;

// Use this for values that must be present, since a missing child raises. Optional values are
// tested for None by the reader before conversion.
py::object number_of(const Kids& parent, PyObject* name) { return number(parent.first(name)); }

// The text is passed on unconverted. A missing Result child raises, whereas an empty one gives
// None.
py::object result_text(const Kids& parent) { return text_of(parent.first(N("Result"))); }

void put(py::handle d, PyObject* key, py::handle v) {
    // The dictionary takes its own references, so callers keep theirs. Writing an existing key
    // replaces the value but leaves the key in its original place, which fatigue relies on for its
    // order.
    if (PyDict_SetItem(d.ptr(), key, v.ptr()) < 0) throw rt::Raised{};
}

// The reader pattern: one entry per extreme, None when `find` selects nothing or an element
// without children, otherwise `build(found)`.
template <typename Find, typename Build>
PyObject* per_extreme(py::handle self, Find&& find, Build&& build) {
    py::list entries;
    // The extremes are fetched through self, so an override of _iter_extreme_results affects all
    // readers alike. Entries stay aligned with the extremes: if the second of three has no
    // capacity result, the list is [dict, None, dict]. That alignment is what lets extremes()
    // combine the lists by position.
    py::object extremes = crestal::call_method(self, N("_iter_extreme_results"));
    py::object it = steal(PyObject_GetIter(extremes.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object extreme = steal(raw);
        py::object found = find(extreme);
        if (found.is_none() || !xmlwalk::has_children(found))
            entries.append(py::none());
        else
            entries.append(build(found));
    }
    // A null from the iterator can also mean failure. In that case the partly filled list is
    // dropped and the error is passed on.
    if (PyErr_Occurred()) return nullptr;
    return entries.release().ptr();
}

// './/*[ResultType="<kind>"]/CheckResults/ConcreteCheckResultBase'
auto check_result(PyObject* kind) {
    // The name is captured as a plain pointer without a reference, so it must outlive the returned
    // function. This variant ends at a single result element, for the kinds whose values are all
    // read from one.
    return [kind](py::handle extreme) {
        return xmlwalk::descendant_of_kind(extreme, kind, {N("CheckResults"), N("ConcreteCheckResultBase")});
    };
}

// './/*[ResultType="<kind>"]/CheckResults'
auto check_results(PyObject* kind) {
    // Here the search stops at the container, because crack width, stress limitation and fatigue
    // each pick several results out of it by their Check or TypeCheck text.
    return [kind](py::handle extreme) { return xmlwalk::descendant_of_kind(extreme, kind, {N("CheckResults")}); };
}

// The numbers of `keys` in order, then Result.
py::dict numbers_then_result(py::handle element, std::initializer_list<PyObject*> keys) {
    // The children are indexed once and then looked up per key. The keys set the order of the
    // output, and one missing child raises and discards the entry, so an entry that is returned
    // has all of them.
    Kids result(element);
    py::dict entry;
    for (PyObject* key : keys) put(entry, key, number_of(result, key));
    put(entry, N("Result"), result_text(result));
    return entry;
}

PyObject* init(rt::Call& c) {
    auto [self, id_, element] = c.params<3>();
    // Nothing is read at construction. The element is kept by reference and read on each call, so
    // results must be fetched while its contents are there; the streaming parser empties it when
    // the next section is requested.
    crestal::set_attr(self, N("_id"), id_);
    crestal::set_attr(self, N("_element"), element);
    Py_RETURN_NONE;
}

PyObject* id_(rt::Call& c) {
    auto [self] = c.params<1>();
    return PyObject_GetAttr(self.ptr(), N("_id"));
}

// Across a yield only the iterator over the extremes is held, in the frame's kept slot where the
// collector sees it (it holds the ExtremeResults element itself).
rt::Gen iter_extreme_results(rt::GenArgs a) {
    enum Slot { kExtremes, kSlots };
    // As in any generator here, the slot is created before a reference to it is taken. The block
    // below confines self and the element to the time before the first yield.
    a.kept.resize(kSlots);
    py::object& extremes = a.kept[kExtremes];
    {
        auto [self] = a.params<1>();
        py::object element = attr(self, N("_element"));
        py::object found = child(element, N("ExtremeResults"));
        // A section without ExtremeResults produces no items and no error, so each reader returns
        // an empty list for it.
        if (found.is_none()) co_return;
        extremes = steal(PyObject_GetIter(found.ptr()));
    }
    while (PyObject* raw = PyIter_Next(extremes.ptr())) co_yield steal(raw);
    if (PyErr_Occurred()) throw rt::Raised{};
}

PyObject* capacity(rt::Call& c) {
    auto [self] = c.params<1>();
    return per_extreme(self, check_result(N("Capacity")), [](py::handle element) {
        Kids result(element);
        py::dict entry;
        // Force groups are optional: one that is absent or has no children is stored as None, so
        // the three keys are there in every entry.
        for (PyObject* key : {N("Fu"), N("Fu1"), N("Fu2")}) {
            py::object forces = result.first(key);
            if (forces.is_none() || !xmlwalk::has_children(forces)) {
                put(entry, key, py::none());
                continue;
            }
            py::dict values;
            py::object it = steal(PyObject_GetIter(forces.ptr()));
            // The tags of the children become the keys, whatever they are. Children N with "-100"
            // and My with "25" give {"N": -100.0, "My": 25.0}; a repeated tag keeps the last
            // value.
            while (PyObject* raw = PyIter_Next(it.ptr())) {
                py::object force = steal(raw);
                py::object name = attr(force, N("tag"));
                put(values, name.ptr(), number(force));
            }
            if (PyErr_Occurred()) throw rt::Raised{};
            put(entry, key, values);
        }
        // Unlike the force groups, the check value is required, and its absence makes the reader
        // raise.
        put(entry, N("CheckValue"), number_of(result, N("CheckValue")));
        put(entry, N("Result"), result_text(result));
        return py::object(entry);
    });
}

PyObject* shear(rt::Call& c) {
    auto [self] = c.params<1>();
    return per_extreme(self, check_result(N("Shear")), [](py::handle result) -> py::object {
        // The tags serve both as lookup names and as output keys, so changing one here changes the
        // format callers see. All seven numbers are required, and Result follows them.
        return numbers_then_result(result, {N("Ved"), N("Vrd"), N("Vrdc"), N("Vrdmax"), N("Vrdr"), N("Vrds"),
                                            N("CheckValue")});
    });
}

PyObject* torsion(rt::Call& c) {
    auto [self] = c.params<1>();
    return per_extreme(self, check_result(N("Torsion")), [](py::handle result) -> py::object {
        return numbers_then_result(result, {N("Ted"), N("Trdc"), N("Trdmax"), N("Trds"), N("Trd"), N("CheckValue")});
    });
}

PyObject* interaction(rt::Call& c) {
    auto [self] = c.params<1>();
    return per_extreme(self, check_result(N("Interaction")), [](py::handle result) -> py::object {
        // The two combined check values are as mandatory as the forces. A result element lacking
        // either makes the whole reader raise instead of giving a partial entry.
        return numbers_then_result(result, {N("Ned"), N("Medy"), N("Medz"), N("Ved"), N("Ted"), N("CheckValue"),
                                            N("CheckValueShearAndTorsion"), N("CheckValueShearTorsionAndBending")});
    });
}

PyObject* detailing(rt::Call& c) {
    auto [self] = c.params<1>();
    return per_extreme(self, check_result(N("Detailing")), [](py::handle element) -> py::object {
        Kids result(element);
        py::object long_reinf = result.first(N("CheckValueLongReinf"));
        py::object shear_reinf = result.first(N("CheckValueShearReinf"));
        // Only absence gives None. A reinforcement element that is present but empty still goes
        // through the conversion and raises.
        py::object longitudinal = long_reinf.is_none() ? py::none() : number(long_reinf);
        py::object shear_value = shear_reinf.is_none() ? py::none() : number(shear_reinf);
        py::dict entry;
        // Each reinforcement value is stored under two keys, a short one and the tag name, and
        // both refer to the same object. If only a CheckValueLongReinf of 0.4 is present,
        // longitudinal and CheckValueLongReinf are 0.4 while shear and CheckValueShearReinf are
        // None.
        put(entry, N("longitudinal"), longitudinal);
        put(entry, N("shear"), shear_value);
        put(entry, N("CheckValue"), number_of(result, N("CheckValue")));
        put(entry, N("CheckValueLongReinf"), longitudinal);
        put(entry, N("CheckValueShearReinf"), shear_value);
        put(entry, N("Result"), result_text(result));
        return py::object(entry);
    });
}

py::object where_check(py::handle results, PyObject* check) {
    return xmlwalk::child_where(results, N("ConcreteCheckResultBase"), N("Check"), check);
}

PyObject* crack_width(rt::Call& c) {
    auto [self] = c.params<1>();
    return per_extreme(self, check_results(N("CrackWidth")), [](py::handle results) -> py::object {
        // The two terms are independent, so either may be None while the other is filled. The
        // short and long keys are written in both cases.
        py::object terms[2] = {where_check(results, N("CrackWidthShort")), where_check(results, N("CrackWidthLong"))};
        PyObject* names[2] = {N("short"), N("long")};
        py::object values[2];
        py::dict entry;
        for (int i = 0; i < 2; ++i) {
            if (terms[i].is_none()) {
                values[i] = py::none();
            } else {
                Kids term(terms[i]);
                py::dict d;
                for (PyObject* key : {N("N"), N("My"), N("Mz"), N("W"), N("Wlim"), N("CheckValue")})
                    put(d, key, number_of(term, key));
                values[i] = d;
            }
            put(entry, names[i], values[i]);
        }
        // Result is added after both terms have had their numbers read. The entry already refers
        // to these same dictionaries, so the addition shows up there without storing them again.
        for (int i = 0; i < 2; ++i)
            if (!values[i].is_none()) put(values[i], N("Result"), result_text(Kids(terms[i])));
        return py::object(entry);
    });
}

// The type test comes first because the macro reads the float's memory without checking what kind
// of object it was given.
bool is_nan(py::handle value) { return PyFloat_Check(value.ptr()) && std::isnan(PyFloat_AS_DOUBLE(value.ptr())); }

// Stress of a per-check entry: None for no text, an empty one or "nan" in any letter case.
py::object stress_value(py::handle text) {
    // None must be caught before the lower() call, as it has no such method. The conversion at the
    // end uses the original text, so anything else that is not a number raises ValueError.
    if (!crestal::truth(text)) return py::none();
    py::object lower = crestal::call_method(text, N("lower"));
    int r = PyObject_RichCompareBool(lower.ptr(), N("nan"), Py_EQ);
    if (r < 0) throw rt::Raised{};
    if (r) return py::none();
    return steal(PyNumber_Float(text.ptr()));
}

PyObject* stress_limitation(rt::Call& c) {
    auto [self] = c.params<1>();
    return per_extreme(self, check_results(N("StressLimitation")), [](py::handle results) -> py::object {
        py::dict entry;
        // Each row pairs the output key with the Check text that selects it. Both halves of the
        // reader use this table, so a new term would need a row here and larger loop bounds and
        // arrays.
        PyObject* terms[2][2] = {{N("short"), N("StressLimitationShort")}, {N("long"), N("StressLimitationLong")}};
        // Matching results are collected for both terms before any is read, each with its own
        // reference, in document order.
        std::vector<py::object> by_term[2];
        for (int t = 0; t < 2; ++t)
            xmlwalk::children_where(results, N("ConcreteCheckResultBase"), N("Check"), terms[t][1],
                                    [&](py::handle r) { by_term[t].push_back(crestal::borrow(r)); });
        for (int t = 0; t < 2; ++t) {
            py::dict summary;
            for (const py::object& r : by_term[t]) {
                Kids kids(r);
                py::object type_check = kids.first(N("TypeCheck"));
                py::object stress = kids.first(N("Stress"));
                // The summary leaves out results that lack either child. The per-check part
                // further down is stricter and raises when Stress is missing.
                if (type_check.is_none() || stress.is_none()) continue;
                py::object text = text_of(stress);
                // Empty text is sent through the same path as "nan": both become a float that is
                // not a number and are then stored as None. A text of "12.5" is stored as 12.5.
                if (!crestal::truth(text)) text = py::str("nan");
                py::object value = steal(PyNumber_Float(text.ptr()));
                // The text of TypeCheck is the key, so when a term has several results with the
                // same TypeCheck, the last one in the document is kept.
                py::object key = text_of(type_check);
                put(summary, key.ptr(), is_nan(value) ? py::none() : value);
            }
            // A term for which nothing was collected becomes None, not an empty dictionary, so
            // callers can test for it directly.
            put(entry, terms[t][0], PyDict_GET_SIZE(summary.ptr()) ? py::object(summary) : py::none());
        }
        static const char* const kChecks[] = {
            "Check_7_2_2_Concrete_fck",          "Check_7_2_3_Concrete_fck", "Check_7_2_5_Tendons_fpk",
            "Check_7_2_5_ReinforcementBars_fyk", "Check_5_10_3_2_Tendons",   "Check_5_10_2_1_1_Tendons",
        };
        for (const char* name : kChecks) {
            py::str key(name);
            // The key is written before the search, so all names in the list are present in every
            // entry, in this order, and those without a matching result stay None.
            put(entry, key.ptr(), py::none());
            xmlwalk::children_where(results, N("ConcreteCheckResultBase"), N("TypeCheck"), key.ptr(), [&](py::handle r) {
                Kids kids(r);
                py::object check = text_of(kids.first(N("Check")));
                PyObject* term = nullptr;
                // The Check text is translated to short or long through the table. For
                // "StressLimitationLong" the first row fails, the second matches, and term becomes
                // "long".
                for (auto& t : terms) {
                    int eq = PyObject_RichCompareBool(check.ptr(), t[1], Py_EQ);
                    if (eq < 0) throw rt::Raised{};
                    if (eq) {
                        term = t[0];
                        break;
                    }
                }
                if (!term) {
                    // A listed check with any other Check text cannot be placed under a term. The
                    // error ends the whole reader, so the entries of earlier extremes are lost
                    // too.
                    PyErr_SetNone(PyExc_NotImplementedError);
                    throw rt::Raised{};
                }
                // The inner dictionary is created at the first match and reused at the next, so
                // short and long end up side by side. A long result with stress 12.5, check value
                // 0.6 and Result "Ok" gives {"long": {"Stress": 12.5, "CheckValue": 0.6, "Result":
                // "Ok"}}.
                py::object per_check = steal(PyObject_GetItem(entry.ptr(), key.ptr()));
                if (per_check.is_none()) {
                    per_check = py::dict();
                    put(entry, key.ptr(), per_check);
                }
                py::object stress = stress_value(text_of(kids.first(N("Stress"))));
                py::dict values;
                put(values, N("Stress"), stress);
                put(values, N("CheckValue"), number_of(kids, N("CheckValue")));
                put(values, N("Result"), result_text(kids));
                if (PyObject_SetItem(per_check.ptr(), term, values.ptr()) < 0) throw rt::Raised{};
            });
        }
        return py::object(entry);
    });
}

// First of 'ConcreteCheckResultBase[Check="Fatigue"]/<name>', or None.
py::object fatigue_child(py::handle results, PyObject* name) {
    py::object found = py::none();
    xmlwalk::children_where(results, N("ConcreteCheckResultBase"), N("Check"), N("Fatigue"), [&](py::handle r) {
        // A Fatigue result without the wanted child leaves found as None, and the next one is
        // tried. Values fetched by separate calls may therefore come from different result
        // elements.
        if (found.is_none()) found = child(r, name);
    });
    return found;
}

// Whether a shear check result was computed at the given internal forces: the texts of its
// forces, at any depth, equal those of `forces`, name by name (texts, not numbers).
bool at_forces(py::handle shear_result, py::handle forces) {
    for (PyObject* name : {N("N"), N("Qy"), N("Qz"), N("Mx"), N("My"), N("Mz")}) {
        // Texts are compared as written, so "10" and "10.0" count as different forces. The first
        // name that differs settles the answer.
        py::object ours = xmlwalk::find_text(xmlwalk::descendant(shear_result, name));
        // The test sits inside the comparison, so it raises only if there is a shear result to
        // compare. Missing extreme forces are tolerated when the extreme has no shear results.
        if (forces.is_none()) {
            PyObject_GetAttr(Py_None, N("findtext"));  // None.findtext: the runtime's AttributeError
            throw rt::Raised{};
        }
        py::object theirs = xmlwalk::find_text(child(forces, name));
        if (!crestal::truth(steal(PyObject_RichCompare(ours.ptr(), theirs.ptr(), Py_EQ)))) return false;
    }
    return true;
}

PyObject* fatigue(rt::Call& c) {
    auto [self] = c.params<1>();
    return per_extreme(self, check_results(N("Fatigue")), [](py::handle results) -> py::object {
        py::dict entry;
        py::dict shear;
        // Placeholders fix the key order as fatigue, then shear. The shear dictionary is stored by
        // reference while still empty, so entries added later appear in it, and it stays empty
        // when no result matches.
        put(entry, N("fatigue"), py::none());
        put(entry, N("shear"), shear);
        py::object max_forces = fatigue_child(results, N("InternalForceMax"));
        py::object min_forces = fatigue_child(results, N("InternalForceMin"));
        py::dict summary;
        // The summary needs a Fatigue result with a CheckValue; without one the conversion raises,
        // even if shear results exist.
        put(summary, N("CheckValue"), number(fatigue_child(results, N("CheckValue"))));
        // The tag that is read has a double s, while the output key has one. The two spellings
        // must not be made equal, since the first has to match the file.
        put(summary, N("DecisionMethod"), text_of(fatigue_child(results, N("DecissionMethod"))));
        put(summary, N("Result"), text_of(fatigue_child(results, N("Result"))));
        put(entry, N("fatigue"), summary);
        xmlwalk::children_where(results, N("ConcreteCheckResultBase"), N("Check"), N("Shear"), [&](py::handle r) {
            std::initializer_list<PyObject*> keys = {N("Ved"),  N("Vrd"),  N("Vrdc"),      N("Vrdmax"),
                                                     N("Vrdr"), N("Vrds"), N("CheckValue")};
            // The two tests are independent: a result whose forces equal both extremes is stored
            // as max and as min. If several results match the same forces, the last one is kept.
            if (at_forces(r, max_forces)) put(shear, N("max"), numbers_then_result(r, keys));
            if (at_forces(r, min_forces)) put(shear, N("min"), numbers_then_result(r, keys));
        });
        return py::object(entry);
    });
}

// zip(*lists) walked in place: the iterators taken in reader order, each row read in that order,
// up to the shortest list.
PyObject* extremes(rt::Call& c) {
    auto [self] = c.params<1>();
    constexpr int kCount = 8;
    static const char* const kReaders[kCount] = {"capacity", "shear", "torsion", "interaction", "crack_width",
                                                 "detailing", "stress_limitation", "fatigue"};
    // Results are held in fixed arrays indexed like the reader names, so position i means the same
    // reader in lists, columns and row.
    py::object lists[kCount], columns[kCount];
    for (int i = 0; i < kCount; ++i) {
        // Readers are looked up by name on self, so overrides in a subclass are honoured. All of
        // them run to completion before any row is built, and an exception in one means that no
        // combined result is returned.
        py::object reader = attr(self, py::str(kReaders[i]).ptr());
        lists[i] = crestal::call(reader);
    }
    for (int i = 0; i < kCount; ++i) columns[i] = steal(PyObject_GetIter(lists[i].ptr()));
    py::list combined;
    for (;;) {
        py::object row[kCount];
        for (int i = 0; i < kCount; ++i) {
            PyObject* raw = PyIter_Next(columns[i].ptr());
            // The first exhausted column ends the walk, and a row begun before that is discarded.
            // With three extremes throughout, three rows are built and the fourth attempt stops at
            // the first column; lists of three and two entries would give two rows.
            if (!raw) {
                if (PyErr_Occurred()) return nullptr;
                return combined.release().ptr();
            }
            row[i] = steal(raw);
        }
        py::dict entry;
        // The reader names become the keys, in the order of the table, and the values are the very
        // objects the readers returned.
        for (int i = 0; i < kCount; ++i) entry[py::str(kReaders[i])] = row[i];
        combined.append(entry);
    }
}

constexpr char kExtremesDoc[] = R"(
            Get all results combined per extreme for the current section.

            :returns: one dictionary per extreme, in file order::

                {
                    'capacity': capacity entry,
                    'shear': shear entry,
                    'torsion': torsion entry,
                    'interaction': interaction entry,
                    'crack_width': crack width entry,
                    'detailing': detailing entry,
                    'stress_limitation': stress limitation entry,
                    'fatigue': fatigue entry,
                }

            each entry as the reader of the same name returns it (None when the extreme has no
            result of that kind).
            )";

constexpr char kInitDoc[] = R"(
            Do not construct directly: obtain section results from
            CrestalOutputFileParser.section_results() or section_result().
            )";

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

namespace crestal {

PyObject* make_section_result(PyObject* g) {
    using namespace rt;
    static const char* entries = "List[Optional[dict]]";
    // The specification is static and shared by all calls, with only the globals passed
    // separately. The reader names must match the table in extremes() and the names used by
    // OutputFileParser, because both find these methods by name.
    static const ClassSpec spec{
        "SectionResult",
        {},
        {
            method({"__init__", {arg("id_", "int"), arg("element")}, nullptr, init, nullptr, kInitDoc}),
            property({"id_", {}, "int", id_, nullptr, " Returns the 'SectionId' of current section. "}),
            method({"extremes", {}, "List[dict]", extremes, nullptr, kExtremesDoc}),
            method({"_iter_extreme_results", {}, "Iterator[ET.Element]", nullptr, iter_extreme_results}),
            method({"capacity", {}, entries, capacity}),
            method({"shear", {}, entries, shear}),
            method({"torsion", {}, entries, torsion}),
            method({"interaction", {}, entries, interaction}),
            method({"crack_width", {}, entries, crack_width}),
            method({"detailing", {}, entries, detailing}),
            method({"stress_limitation", {}, entries, stress_limitation}),
            method({"fatigue", {}, entries, fatigue}),
        },
        " Parsed result section, on which specific results can be retrieved. ",
    };
    return rt::make_nested_class(spec, g, "CrestalOutputFileParser");
}

}  // namespace crestal
