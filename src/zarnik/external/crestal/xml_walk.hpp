// Walks over element trees of the XML element-tree facility (its own Element, a subclass, or any
// object that iterates its children and has `tag`, `text` and `tail`), with the selection order
// and the text rules of its path language. Only the forms the result readers use are provided:
//
//   child(e, "A")                        find("A")
//   children(e, "A", fn)                 findall("A")
//   child_where(e, "A", "B", "v")        find('A[B="v"]')      (complete text of a B child == v)
//   descendant_of_kind(e, "Kind", path)  find('.//*[ResultType="Kind"]/p1/p2...')
//   descendant(e, "A")                   find(".//A")
//
// Every function returns strong references; on a Python error it leaves the error set and throws
// rt::Raised.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "zarnik/external/crestal/crestal.hpp"

namespace xmlwalk {

// e.tag == name (a str tag compared by value; any other tag never matches).
bool tag_is(py::handle e, PyObject* name);

// The first child named `name`, or None.
py::object child(py::handle e, PyObject* name);

// Calls fn(child) for each child named `name`, in order, until fn returns true.
void children(py::handle e, PyObject* name, const std::function<bool(py::handle)>& fn);

// Whether e has any child element: len(e) != 0.
bool has_children(py::handle e);

// The complete text of e ("".join(e.itertext())) compared with `value`.
bool complete_text_is(py::handle e, PyObject* value);

// The first child named `name` that has a child named `key` whose complete text is `value`.
py::object child_where(py::handle e, PyObject* name, PyObject* key, PyObject* value);

// Calls fn(child) for each such child, in order.
void children_where(py::handle e, PyObject* name, PyObject* key, PyObject* value,
                    const std::function<void(py::handle)>& fn);

// The first match of './/*[ResultType="kind"]/path[0]/path[1]...', or None: the descendants of e
// in document order (e excluded) that have a ResultType child of complete text `kind`, then the
// children steps from each of them in turn.
py::object descendant_of_kind(py::handle e, PyObject* kind, std::initializer_list<PyObject*> path);

// The first descendant of e (e excluded, document order) named `name`, or None.
py::object descendant(py::handle e, PyObject* name);

// The children of one element with their tags, read once, for several lookups by name.
class ChildIndex {
public:
    explicit ChildIndex(py::handle e);
    py::object first(PyObject* name) const;  // find(name): the first child so named, or None

private:
    std::vector<py::object> items_, tags_;
};

// e.text, for an element that may be None: None.text fails with the runtime's AttributeError.
py::object text_of(py::handle e);

// findtext semantics: None when e is None (nothing selected), else its text or "".
py::object find_text(py::handle found);

}  // namespace xmlwalk
