#include "zarnik/external/crestal/xml_walk.hpp"

#include <vector>

using crestal::attr;
using crestal::steal;

namespace xmlwalk {

namespace {
namespace ZARNIK_UNIT {

// The children of e, in order: through the sequence protocol where e has one (the runtime's
// element type and its subclasses), else through iteration.
std::vector<py::object> children_of(py::handle e) {
    std::vector<py::object> out;
    PyObject* o = e.ptr();
    if (PySequence_Check(o)) {
        Py_ssize_t n = PySequence_Size(o);
        if (n < 0) throw rt::Raised{};
        out.reserve(n);
        for (Py_ssize_t i = 0; i < n; ++i) {
            PyObject* c = PySequence_GetItem(o, i);
            if (!c) {
                // a container that shrank under us ends where it ends, as iteration would
                if (PyErr_ExceptionMatches(PyExc_IndexError)) {
                    PyErr_Clear();
                    break;
                }
                throw rt::Raised{};
            }
            out.push_back(steal(c));
        }
        return out;
    }
    py::object it = steal(PyObject_GetIter(o));
    while (PyObject* raw = PyIter_Next(it.ptr())) out.push_back(steal(raw));
    if (PyErr_Occurred()) throw rt::Raised{};
    return out;
}

// Calls fn(child) for each child of e until it returns true. The iterator holds the element, so
// app code run by a lookup cannot free it under us.
template <typename F>
bool each_child(py::handle e, F&& fn) {
    py::object it = steal(PyObject_GetIter(e.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object c = steal(raw);
        if (fn(py::handle(c))) return true;
    }
    if (PyErr_Occurred()) throw rt::Raised{};
    return false;
}

// The first element that walk(e, visit) visits with the tag `name`, or None.
template <typename Walk>
py::object first_tagged(py::handle e, PyObject* name, Walk&& walk) {
    py::object found = py::none();
    walk(e, [&](py::handle x) {
        if (!tag_is(x, name)) return false;
        found = crestal::borrow(x);
        return true;
    });
    return found;
}

// Appends the pieces of itertext() of e to `out`: its text, then per child the child's pieces and
// the child's tail, skipping empty pieces. Like the runtime's own element type, comments and
// processing instructions count as elements here. Iterative: files may nest deeper than the C
// stack would like.
void append_itertext(py::handle root, py::list& out) {
    auto piece = [&](py::handle e, PyObject* name) {
        py::object t = attr(e, name);
        if (crestal::truth(t)) out.append(t);
    };
    std::vector<std::pair<py::object, py::object>> stack;  // (element, iterator over its children)
    piece(root, N("text"));
    stack.emplace_back(crestal::borrow(root), steal(PyObject_GetIter(root.ptr())));
    while (!stack.empty()) {
        PyObject* raw = PyIter_Next(stack.back().second.ptr());
        if (!raw) {
            if (PyErr_Occurred()) throw rt::Raised{};
            py::object done = std::move(stack.back().first);
            stack.pop_back();
            if (!stack.empty()) piece(done, N("tail"));
            continue;
        }
        py::object c = steal(raw);
        piece(c, N("text"));
        py::object it = steal(PyObject_GetIter(c.ptr()));
        stack.emplace_back(std::move(c), std::move(it));
    }
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

bool tag_is(py::handle e, PyObject* name) {
    py::object tag = attr(e, N("tag"));
    if (tag.ptr() == name) return true;
    if (!PyUnicode_Check(tag.ptr())) {
        int r = PyObject_RichCompareBool(tag.ptr(), name, Py_EQ);
        if (r < 0) throw rt::Raised{};
        return r;
    }
    int r = PyUnicode_Compare(tag.ptr(), name);
    if (r == -1 && PyErr_Occurred()) throw rt::Raised{};
    return r == 0;
}

py::object child(py::handle e, PyObject* name) {
    return first_tagged(e, name, [](py::handle root, auto&& fn) { each_child(root, fn); });
}

void children(py::handle e, PyObject* name, const std::function<bool(py::handle)>& fn) {
    each_child(e, [&](py::handle c) { return tag_is(c, name) && fn(c); });
}

bool has_children(py::handle e) {
    Py_ssize_t n = PyObject_Length(e.ptr());
    if (n < 0) throw rt::Raised{};
    return n != 0;
}

bool complete_text_is(py::handle e, PyObject* value) {
    if (PySequence_Check(e.ptr())) {
        Py_ssize_t n = PySequence_Size(e.ptr());
        if (n < 0) throw rt::Raised{};
        if (n == 0) {  // a leaf: its complete text is its text
            py::object t = attr(e, N("text"));
            PyObject* text = crestal::truth(t) ? t.ptr() : N("");
            int r = PyObject_RichCompareBool(text, value, Py_EQ);
            if (r < 0) throw rt::Raised{};
            return r;
        }
    }
    py::list pieces;
    append_itertext(e, pieces);
    py::object joined = steal(PyUnicode_Join(N(""), pieces.ptr()));
    int r = PyObject_RichCompareBool(joined.ptr(), value, Py_EQ);
    if (r < 0) throw rt::Raised{};
    return r;
}

namespace {
namespace ZARNIK_UNIT {
bool has_child_with_text(py::handle e, PyObject* key, PyObject* value) {
    return each_child(e, [&](py::handle c) { return tag_is(c, key) && complete_text_is(c, value); });
}
}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

py::object child_where(py::handle e, PyObject* name, PyObject* key, PyObject* value) {
    py::object found = py::none();
    each_child(e, [&](py::handle c) {
        if (!tag_is(c, name) || !has_child_with_text(c, key, value)) return false;
        found = crestal::borrow(c);
        return true;
    });
    return found;
}

void children_where(py::handle e, PyObject* name, PyObject* key, PyObject* value,
                    const std::function<void(py::handle)>& fn) {
    each_child(e, [&](py::handle c) {
        if (tag_is(c, name) && has_child_with_text(c, key, value)) fn(c);
        return false;
    });
}

namespace {
namespace ZARNIK_UNIT {

// First match of the child steps `path` (from index i on) below e, depth first in step order.
py::object first_along(py::handle e, const PyObject* const* path, size_t i, size_t n) {
    if (i == n) return crestal::borrow(e);
    py::object found = py::none();
    each_child(e, [&](py::handle c) {
        if (!tag_is(c, const_cast<PyObject*>(path[i]))) return false;
        found = first_along(c, path, i + 1, n);
        return !found.is_none();
    });
    return found;
}

// Calls fn(d) for each descendant of root in document order (root excluded) until it returns true.
template <typename F>
void each_descendant(py::handle root, F&& fn) {
    std::vector<py::object> stack;
    stack.push_back(steal(PyObject_GetIter(root.ptr())));
    while (!stack.empty()) {
        PyObject* raw = PyIter_Next(stack.back().ptr());
        if (!raw) {
            if (PyErr_Occurred()) throw rt::Raised{};
            stack.pop_back();
            continue;
        }
        py::object d = steal(raw);
        if (fn(py::handle(d))) return;
        stack.push_back(steal(PyObject_GetIter(d.ptr())));
    }
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

py::object descendant_of_kind(py::handle e, PyObject* kind, std::initializer_list<PyObject*> path) {
    // Preorder over the descendants, each element's children taken once: they serve both the
    // ResultType test of the element and the walk below it.
    struct Frame {
        std::vector<py::object> children;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({children_of(e)});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        py::object d = top.children[top.next++];
        std::vector<py::object> below = children_of(d);
        for (const py::object& c : below) {
            if (!tag_is(c, N("ResultType")) || !complete_text_is(c, kind)) continue;
            py::object found = first_along(d, path.begin(), 0, path.size());
            if (!found.is_none()) return found;
            break;
        }
        if (!below.empty()) stack.push_back({std::move(below)});
    }
    return py::none();
}

py::object descendant(py::handle e, PyObject* name) {
    return first_tagged(e, name, [](py::handle root, auto&& fn) { each_descendant(root, fn); });
}

ChildIndex::ChildIndex(py::handle e) : items_(children_of(e)) {
    tags_.reserve(items_.size());
    for (const py::object& c : items_) tags_.push_back(attr(c, N("tag")));
}

py::object ChildIndex::first(PyObject* name) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        PyObject* tag = tags_[i].ptr();
        int r = tag == name ? 1 : PyObject_RichCompareBool(tag, name, Py_EQ);
        if (r < 0) throw rt::Raised{};
        if (r) return items_[i];
    }
    return py::none();
}

py::object text_of(py::handle e) { return attr(e, N("text")); }

py::object find_text(py::handle found) {
    if (found.is_none()) return py::none();
    py::object t = attr(found, N("text"));
    return t.is_none() ? py::object(py::str("")) : t;
}

}  // namespace xmlwalk
