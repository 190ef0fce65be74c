#include "zarnik/external/crestal/xml_walk.hpp"

#include <vector>

using crestal::attr;
using crestal::steal;

namespace xmlwalk {

namespace {

// Calls fn(child) for each child of e until it returns true. The iterator holds the element, so
// app code run by a lookup cannot free it under us.
template <typename F>
bool each_child(py::handle e, F&& fn) {
    py::object it = steal(PyObject_GetIter(e.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        py::object c = steal(raw);
        if (fn(py::handle(c))) return true;
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    return false;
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
            if (PyErr_Occurred()) throw py::error_already_set();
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

}  // namespace

bool tag_is(py::handle e, PyObject* name) {
    py::object tag = attr(e, N("tag"));
    if (tag.ptr() == name) return true;
    if (!PyUnicode_Check(tag.ptr())) {
        int r = PyObject_RichCompareBool(tag.ptr(), name, Py_EQ);
        if (r < 0) throw py::error_already_set();
        return r;
    }
    int r = PyUnicode_Compare(tag.ptr(), name);
    if (r == -1 && PyErr_Occurred()) throw py::error_already_set();
    return r == 0;
}

py::object child(py::handle e, PyObject* name) {
    py::object found = py::none();
    each_child(e, [&](py::handle c) {
        if (!tag_is(c, name)) return false;
        found = crestal::borrow(c);
        return true;
    });
    return found;
}

void children(py::handle e, PyObject* name, const std::function<bool(py::handle)>& fn) {
    each_child(e, [&](py::handle c) { return tag_is(c, name) && fn(c); });
}

bool has_children(py::handle e) {
    Py_ssize_t n = PyObject_Length(e.ptr());
    if (n < 0) throw py::error_already_set();
    return n != 0;
}

bool complete_text_is(py::handle e, PyObject* value) {
    py::list pieces;
    append_itertext(e, pieces);
    py::object joined = steal(PyUnicode_Join(N(""), pieces.ptr()));
    int r = PyObject_RichCompareBool(joined.ptr(), value, Py_EQ);
    if (r < 0) throw py::error_already_set();
    return r;
}

namespace {
bool has_child_with_text(py::handle e, PyObject* key, PyObject* value) {
    return each_child(e, [&](py::handle c) { return tag_is(c, key) && complete_text_is(c, value); });
}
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
            if (PyErr_Occurred()) throw py::error_already_set();
            stack.pop_back();
            continue;
        }
        py::object d = steal(raw);
        if (fn(py::handle(d))) return;
        stack.push_back(steal(PyObject_GetIter(d.ptr())));
    }
}

}  // namespace

py::object descendant_of_kind(py::handle e, PyObject* kind, std::initializer_list<PyObject*> path) {
    py::object found = py::none();
    each_descendant(e, [&](py::handle d) {
        if (!has_child_with_text(d, N("ResultType"), kind)) return false;
        found = first_along(d, path.begin(), 0, path.size());
        return !found.is_none();
    });
    return found;
}

py::object descendant(py::handle e, PyObject* name) {
    py::object found = py::none();
    each_descendant(e, [&](py::handle d) {
        if (!tag_is(d, name)) return false;
        found = crestal::borrow(d);
        return true;
    });
    return found;
}

py::object text_of(py::handle e) { return attr(e, N("text")); }

py::object find_text(py::handle found) {
    if (found.is_none()) return py::none();
    py::object t = attr(found, N("text"));
    return t.is_none() ? py::object(py::str("")) : t;
}

}  // namespace xmlwalk
