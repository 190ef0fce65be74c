// The OBJ and MTL readers: vertices, fan-triangulated faces, face groups with their material
// names, and material properties, from the lines of a text stream's `readlines()`.
//
// A line that is an exact str of plain ASCII is split and converted by the kernel; its tokens
// are exact str whatever happens, so no app code can run while it is read. Tokens the kernel
// does not understand go to the runtime's own float() and int(). Any other line (non-ASCII
// text, bytes, an app's str subclass) is read through the runtime's operations on what its
// `split()` returns, in the order the reading rules are written. The two kinds may mix in one
// stream; both feed the same reader state.
//
// Errors are not caught: the first failing line ends the reading with the runtime's exception.
// Every body here reports failure as null with the Python error set, never by a C++ throw.
#include "zarnik/geometry/common.hpp"
#include "zarnik/geometry/extrusions/obj_kernel.hpp"

#include <string_view>
#include <vector>

using objk::Keyword;

namespace {
namespace ZARNIK_UNIT {

using Obj = py::object;
Obj own(PyObject* p) { return py::reinterpret_steal<py::object>(p); }
// A new reference to `p` for a slot that steals one.
PyObject* shared(PyObject* p) { return py::reinterpret_borrow<py::object>(p).release().ptr(); }

PyObject* list_index_error() {
    PyErr_SetString(PyExc_IndexError, "list index out of range");
    return nullptr;
}

// int(part) - 1
PyObject* minus_one(PyObject* number) {
    if (!number) return nullptr;
    Obj n = own(number), one = own(PyLong_FromLong(1));
    return one ? PyNumber_Subtract(n.ptr(), one.ptr()) : nullptr;
}

// Interned keyword texts, the keys of a material's property map.
PyObject* keyword_text(Keyword k) {
    switch (k) {
    case Keyword::Ka: return N("Ka");
    case Keyword::Kd: return N("Kd");
    case Keyword::Ks: return N("Ks");
    case Keyword::Ns: return N("Ns");
    case Keyword::D: return N("d");
    case Keyword::Tr: return N("Tr");
    case Keyword::Ni: return N("Ni");
    case Keyword::Illum: return N("illum");
    default: return nullptr;
    }
}

// Python ints of the vertex positions 0..n-1 that face lines refer to, made once each: a grid
// refers to every vertex from up to six triangles. The table grows only with the vertices read,
// so it stays proportional to the input.
class IndexCache {
public:
    void allow(std::size_t n) {
        if (n > ints_.size()) ints_.resize(n);
    }
    PyObject* get(long long v) {
        if (v < 0 || (unsigned long long)v >= ints_.size()) return PyLong_FromLongLong(v);
        Obj& slot = ints_[(std::size_t)v];
        if (!slot) slot = own(PyLong_FromLongLong(v));
        return slot ? shared(slot.ptr()) : nullptr;
    }

private:
    std::vector<Obj> ints_;
};

// A line of plain ASCII text split by the kernel. Tokens: the keyword, then its arguments.
struct AsciiLine {
    const std::vector<std::string_view>& tokens;
    IndexCache& ints;

    static PyObject* text(std::string_view t) { return PyUnicode_FromStringAndSize(t.data(), (Py_ssize_t)t.size()); }

    PyObject* key() const { return nullptr; }
    // values[i]
    PyObject* name(std::size_t i) const { return i < tokens.size() ? text(tokens[i]) : list_index_error(); }
    // float(values[i])
    PyObject* real(std::size_t i) const {
        if (i >= tokens.size()) return list_index_error();
        double d;
        if (objk::plain_double(tokens[i], d)) return PyFloat_FromDouble(d);
        Obj s = own(text(tokens[i]));
        return s ? PyFloat_FromString(s.ptr()) : nullptr;
    }
    // len(values[1:])
    Py_ssize_t ref_count() const { return (Py_ssize_t)tokens.size() - 1; }
    // int(values[1:][j] before its first "/") - 1
    PyObject* ref(Py_ssize_t j) const {
        std::string_view r = objk::vertex_ref(tokens[(std::size_t)j + 1]);
        long long v;
        if (objk::plain_index(r, v)) return ints.get(v);
        Obj s = own(text(r));
        return s ? minus_one(PyLong_FromUnicodeObject(s.ptr(), 10)) : nullptr;
    }
};

// Any other line: the runtime's operations on `values = line.split()`, a true value.
struct ObjectLine {
    Obj values;
    Obj first;  // values[0], read once
    Obj refs;   // values[1:], made on first use

    PyObject* item(PyObject* seq, Py_ssize_t i) const {
        Obj key = own(PyLong_FromSsize_t(i));
        return key ? PyObject_GetItem(seq, key.ptr()) : nullptr;
    }
    PyObject* key() const { return first.ptr(); }
    PyObject* name(std::size_t i) const { return item(values.ptr(), (Py_ssize_t)i); }
    PyObject* real(std::size_t i) const {
        Obj v = own(item(values.ptr(), (Py_ssize_t)i));
        return v ? PyNumber_Float(v.ptr()) : nullptr;
    }
    Py_ssize_t ref_count() {
        Obj rest = own(PySlice_New(own(PyLong_FromLong(1)).ptr(), Py_None, Py_None));
        if (!rest || !(refs = own(PyObject_GetItem(values.ptr(), rest.ptr())))) return -1;
        return PyObject_Size(refs.ptr());
    }
    PyObject* ref(Py_ssize_t j) const {
        Obj r = own(item(refs.ptr(), j));
        if (!r) return nullptr;
        Obj part;
        if (PyUnicode_CheckExact(r.ptr())) {
            // ref.split("/")[0] without building the other parts
            Py_ssize_t n = PyUnicode_GET_LENGTH(r.ptr());
            Py_ssize_t slash = PyUnicode_FindChar(r.ptr(), '/', 0, n, 1);
            if (slash == -2) return nullptr;
            part = own(PyUnicode_Substring(r.ptr(), 0, slash < 0 ? n : slash));
        } else {
            Obj pieces = own(PyObject_CallMethodOneArg(r.ptr(), N("split"), N("/")));
            part = own(pieces ? item(pieces.ptr(), 0) : nullptr);
        }
        return part ? minus_one(PyNumber_Long(part.ptr())) : nullptr;
    }
};

// The keyword of an object line: values[0] compared with `==` in the reader's order.
Keyword object_keyword(ObjectLine& line, objk::Dialect dialect, bool& failed) {
    using Entry = std::pair<PyObject*, Keyword>;
    const Entry obj_faces[] = {{N("v"), Keyword::V}, {N("f"), Keyword::F}};
    const Entry obj_groups[] = {{N("g"), Keyword::G}, {N("v"), Keyword::V}, {N("f"), Keyword::F},
                                {N("usemtl"), Keyword::Usemtl}};
    const Entry mtl[] = {{N("newmtl"), Keyword::Newmtl}, {N("Ka"), Keyword::Ka}, {N("Kd"), Keyword::Kd},
                         {N("Ks"), Keyword::Ks},         {N("Ns"), Keyword::Ns}, {N("d"), Keyword::D},
                         {N("Tr"), Keyword::Tr},         {N("Ni"), Keyword::Ni}, {N("illum"), Keyword::Illum}};
    failed = true;
    line.first = own(line.item(line.values.ptr(), 0));
    if (!line.first) return Keyword::Other;
    auto scan = [&](const auto& table) {
        for (const auto& [text, kw] : table) {
            int eq = geo::equal(line.first.ptr(), text);
            if (eq < 0) return Keyword::Other;
            if (eq) {
                failed = false;
                return kw;
            }
        }
        failed = false;
        return Keyword::Other;
    };
    switch (dialect) {
    case objk::Dialect::ObjFaces: return scan(obj_faces);
    case objk::Dialect::ObjGroups: return scan(obj_groups);
    case objk::Dialect::Mtl: return scan(mtl);
    }
    return Keyword::Other;
}

// [float(values[1]), float(values[2]), float(values[3])] appended to `vertices`.
template <class Line>
bool add_vertex(Line& line, PyObject* vertices) {
    // The numbers before the list: float() of an app's value runs its code, which must not find
    // the list half filled.
    Obj v[3];
    for (std::size_t k = 0; k < 3; ++k)
        if (!(v[k] = own(line.real(k + 1)))) return false;
    Obj xyz = own(PyList_New(3));
    if (!xyz) return false;
    for (Py_ssize_t k = 0; k < 3; ++k) PyList_SET_ITEM(xyz.ptr(), k, v[k].release().ptr());
    return PyList_Append(vertices, xyz.ptr()) == 0;
}

// The fan of a face around its first reference, appended to `triangles`. Each reference is
// converted once, in the order the fan first reads it, so a face of k references costs O(k)
// however long its first reference is.
template <class Line>
bool add_fan(Line& line, PyObject* triangles, std::vector<Obj>& index) {
    Py_ssize_t k = line.ref_count();
    if (k < 0) return false;
    if (k < 3) return true;
    index.clear();
    index.resize((std::size_t)k);
    auto get = [&](Py_ssize_t j) -> PyObject* {
        Obj& slot = index[(std::size_t)j];
        if (!slot) slot = own(line.ref(j));
        return slot.ptr();
    };
    for (Py_ssize_t i = 1; i + 1 < k; ++i) {
        PyObject* a = get(0);
        PyObject* b = a ? get(i) : nullptr;
        PyObject* c = b ? get(i + 1) : nullptr;
        if (!c) return false;
        Obj tri = own(PyList_New(3));
        if (!tri) return false;
        PyList_SET_ITEM(tri.ptr(), 0, shared(a));
        PyList_SET_ITEM(tri.ptr(), 1, shared(b));
        PyList_SET_ITEM(tri.ptr(), 2, shared(c));
        if (PyList_Append(triangles, tri.ptr()) < 0) return false;
    }
    index.clear();
    return true;
}

// The collector is held off while ASCII lines are read: they allocate millions of small lists
// that cannot form cycles, and every collection on the way would walk all of them again (most
// of the reading time on large files). Lines that may run app code are read with the collector
// as the app left it.
class CollectorPause {
public:
    void pause() { paused_ = paused_ || PyGC_Disable(); }
    void resume() {
        if (paused_) PyGC_Enable();
        paused_ = false;
    }
    ~CollectorPause() { resume(); }

private:
    bool paused_ = false;
};

// Reads `file.readlines()` and hands each line with a keyword of `dialect` to `reader.line`.
template <class Reader>
bool read_lines(PyObject* file, objk::Dialect dialect, Reader& reader) {
    Obj lines = own(PyObject_CallMethodNoArgs(file, N("readlines")));
    Obj it = own(lines ? PyObject_GetIter(lines.ptr()) : nullptr);
    if (!it) return false;
    std::vector<std::string_view> tokens;
    CollectorPause collector;
    // Stepping any other iterable may run app code.
    const bool may_pause = PyList_CheckExact(lines.ptr()) || PyTuple_CheckExact(lines.ptr());
    while (PyObject* next = PyIter_Next(it.ptr())) {
        Obj line = own(next);
        PyObject* s = line.ptr();
        if (PyUnicode_CheckExact(s) && PyUnicode_IS_READY(s) && PyUnicode_IS_ASCII(s)) {
            if (may_pause) collector.pause();
            objk::split({(const char*)PyUnicode_DATA(s), (std::size_t)PyUnicode_GET_LENGTH(s)}, tokens);
            if (tokens.empty()) continue;
            Keyword kw = objk::keyword(tokens[0], dialect);
            if (kw == Keyword::Other) continue;
            AsciiLine ascii{tokens, reader.ints};
            if (!reader.line(ascii, kw)) return false;
        } else {
            collector.resume();
            ObjectLine object{own(PyObject_CallMethodNoArgs(s, N("split"))), {}, {}};
            if (!object.values) return false;
            int any = PyObject_IsTrue(object.values.ptr());
            if (any < 0) return false;
            if (!any) continue;
            bool failed;
            Keyword kw = object_keyword(object, dialect, failed);
            if (failed) return false;
            if (kw == Keyword::Other) continue;
            if (!reader.line(object, kw)) return false;
        }
    }
    return !PyErr_Occurred();
}

// All faces of the file in one list.
struct FacesReader {
    Obj vertices = own(PyList_New(0));
    Obj faces = own(PyList_New(0));
    IndexCache ints;
    std::vector<Obj> index;

    template <class Line>
    bool line(Line& l, Keyword kw) {
        if (kw == Keyword::V) {
            if (!add_vertex(l, vertices.ptr())) return false;
            ints.allow((std::size_t)PyList_GET_SIZE(vertices.ptr()));
            return true;
        }
        return add_fan(l, faces.ptr(), index);  // Keyword::F
    }
};

// Faces per group, each group with the name of the last "usemtl" before it was closed.
struct GroupsReader {
    Obj groups = own(PyList_New(0));
    Obj vertices = own(PyList_New(0));
    Obj current = own(PyList_New(0));
    Obj material = py::none();
    IndexCache ints;
    std::vector<Obj> index;

    bool close_group() {
        Obj pair = own(PyTuple_Pack(2, current.ptr(), material.ptr()));
        if (!pair || PyList_Append(groups.ptr(), pair.ptr()) < 0) return false;
        current = own(PyList_New(0));
        material = py::none();
        return bool(current);
    }

    template <class Line>
    bool line(Line& l, Keyword kw) {
        switch (kw) {
        case Keyword::G:
            return PyList_GET_SIZE(current.ptr()) == 0 || close_group();
        case Keyword::V:
            if (!add_vertex(l, vertices.ptr())) return false;
            ints.allow((std::size_t)PyList_GET_SIZE(vertices.ptr()));
            return true;
        case Keyword::F:
            return add_fan(l, current.ptr(), index);
        default: {  // Keyword::Usemtl
            PyObject* name = l.name(1);
            if (!name) return false;
            material = own(name);
            return true;
        }
        }
    }
};

// Material name to property map.
struct MaterialsReader {
    Obj result = own(PyDict_New());
    Obj current = own(PyDict_New());
    Obj name = py::none();
    IndexCache ints;  // unused: no face lines

    template <class Line>
    bool line(Line& l, Keyword kw) {
        if (kw == Keyword::Newmtl) {
            if (!name.is_none() && PyDict_GET_SIZE(current.ptr()) > 0 &&
                PyDict_SetItem(result.ptr(), name.ptr(), current.ptr()) < 0)
                return false;
            PyObject* n = l.name(1);
            if (!n) return false;
            name = own(n);
            current = own(PyDict_New());
            return bool(current);
        }
        PyObject* key = l.key() ? l.key() : keyword_text(kw);
        Obj value;
        if (kw == Keyword::Ka || kw == Keyword::Kd || kw == Keyword::Ks) {
            Obj r = own(l.real(1));
            Obj g = own(r ? l.real(2) : nullptr);
            Obj b = own(g ? l.real(3) : nullptr);
            value = own(b ? PyTuple_Pack(3, r.ptr(), g.ptr(), b.ptr()) : nullptr);
        } else {
            value = own(l.real(1));
        }
        return value && PyDict_SetItem(current.ptr(), key, value.ptr()) == 0;
    }
};

PyObject* parse_vertices_and_faces(rt::Call& c) {
    auto [file] = c.params<1>();
    FacesReader reader;
    if (!reader.vertices || !reader.faces || !read_lines(file.ptr(), objk::Dialect::ObjFaces, reader)) return nullptr;
    return PyTuple_Pack(2, reader.vertices.ptr(), reader.faces.ptr());
}

PyObject* parse_vertices_and_grouped_faces(rt::Call& c) {
    auto [file] = c.params<1>();
    GroupsReader reader;
    if (!reader.groups || !reader.vertices || !reader.current || !read_lines(file.ptr(), objk::Dialect::ObjGroups, reader))
        return nullptr;
    if (PyList_GET_SIZE(reader.current.ptr()) > 0 && !reader.close_group()) return nullptr;
    return PyTuple_Pack(2, reader.vertices.ptr(), reader.groups.ptr());
}

PyObject* parse_material_library(rt::Call& c) {
    auto [file] = c.params<1>();
    MaterialsReader reader;
    if (!reader.result || !reader.current || !read_lines(file.ptr(), objk::Dialect::Mtl, reader)) return nullptr;
    if (!reader.name.is_none() && PyDict_SetItem(reader.result.ptr(), reader.name.ptr(), reader.current.ptr()) < 0)
        return nullptr;
    return shared(reader.result.ptr());
}

using rt::arg;

rt::Function f1{{"_parse_vertices_and_faces_from_obj", {arg("file", "TextIO")}, "Tuple[list, list]",
                 parse_vertices_and_faces}};
rt::Function f2{{"_parse_vertices_and_grouped_faces_from_obj", {arg("file", "TextIO")},
                 "Tuple[List[List[float]], List[Tuple[List[List[int]], Optional[str]]]]",
                 parse_vertices_and_grouped_faces}};
rt::Function f3{{"_parse_obj_material_library", {arg("file", "TextIO")}, "dict", parse_material_library}};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
