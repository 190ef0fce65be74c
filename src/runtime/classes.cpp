// Classes are made by calling their metaclass with a namespace, as the class statement does.
#include <string>

#include "runtime/function.hpp"
#include "runtime/guard.hpp"
#include "runtime/ops.hpp"

namespace rt {

Member method(FuncSpec fn, std::vector<DecoratorExpr> decorators) {
    Member m{MemberKind::Method, std::move(fn)};
    m.decorators = std::move(decorators);
    return m;
}
Member static_method(FuncSpec fn) { return Member{MemberKind::Static, std::move(fn)}; }
Member class_method(FuncSpec fn) { return Member{MemberKind::Class, std::move(fn)}; }
Member property(FuncSpec getter, FuncSpec setter) {
    Member m{MemberKind::Property, std::move(getter)};
    m.setter = std::move(setter);
    return m;
}
Member abstract_method(FuncSpec fn) { return Member{MemberKind::AbstractMethod, std::move(fn)}; }
Member abstract_property(FuncSpec getter) { return Member{MemberKind::AbstractProperty, std::move(getter)}; }
Member attribute(const char* name, Default value) {
    Member m{MemberKind::Attribute, FuncSpec{name}};
    m.value = value;
    return m;
}

namespace {
namespace ZARNIK_UNIT {

// Evaluate decorator expressions, make the function (computing its defaults), apply the
// decorators innermost first: the order of a decorated `def`.
py::object make_decorated(const FuncSpec& fn, const std::vector<DecoratorExpr>& decorators, PyObject* globals,
                          const char* prefix, bool self_param, const char* self_name,
                          std::vector<py::object>& created) {
    std::vector<py::object> decos;
    for (DecoratorExpr d : decorators) {
        PyObject* o = d(globals);
        if (!o) throw Raised{};
        decos.push_back(py::reinterpret_steal<py::object>(o));
    }
    PyObject* raw = make_function(fn, globals, prefix, self_param, self_name);
    if (!raw) throw Raised{};
    py::object f = py::reinterpret_steal<py::object>(raw);
    created.push_back(f);
    for (auto it = decos.rbegin(); it != decos.rend(); ++it) f = (*it)(f);
    return f;
}

py::object abstract(py::object f, PyObject* globals) {
    PyObject* am = PyDict_GetItemString(globals, "abstractmethod");
    py::object deco = am ? py::reinterpret_borrow<py::object>(am) : py::module_::import("abc").attr("abstractmethod");
    return deco(f);
}

// A base named in the table: a module global, or a dotted path from one (`json.JSONEncoder`),
// evaluated as the class statement evaluates its base expressions.
py::object base_class(PyObject* globals, const std::string& path) {
    size_t dot = path.find('.');
    std::string head = path.substr(0, dot);
    PyObject* b = PyDict_GetItemString(globals, head.c_str());
    if (!b) {
        PyErr_Format(PyExc_NameError, "name '%s' is not defined", head.c_str());
        throw Raised{};
    }
    py::object base = py::reinterpret_borrow<py::object>(b);
    while (dot != std::string::npos) {
        size_t next = path.find('.', dot + 1);
        base = base.attr(path.substr(dot + 1, next - dot - 1).c_str());
        dot = next;
    }
    return base;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

namespace {
namespace ZARNIK_UNIT {

// `cls` was made from the namespace: its own dict holds each member the table put there.
bool holds_all(PyObject* cls, const std::vector<std::pair<const char*, py::object>>& placed) {
    PyObject* dict = ((PyTypeObject*)cls)->tp_dict;
    if (!dict) return false;
    for (const auto& [member, value] : placed) {
        PyObject* found = PyDict_GetItemString(dict, member);  // compared by identity only
        if (found != value.ptr()) return false;
    }
    return true;
}

// The class statement with `qualname` for the class and the prefix of its functions.
PyObject* build_class(const ClassSpec& spec, PyObject* globals, const char* qualname) {
    return guarded([&]() -> PyObject* {
        // Looking a base up may run app code (a module's __getattr__): the tuple comes after.
        std::vector<py::object> found;
        for (const std::string& path : spec.bases) found.push_back(base_class(globals, path));
        py::tuple bases = ops::tuple_of(std::move(found));
        py::str name(spec.name);
        py::tuple prepared = py::module_::import("types").attr("prepare_class")(name, bases);
        py::object meta = prepared[0];
        py::object ns = prepared[1];
        ns["__module__"] = py::reinterpret_borrow<py::object>(PyDict_GetItemString(globals, "__name__"));
        ns["__qualname__"] = py::str(qualname);
        if (spec.doc) ns["__doc__"] = py::str(spec.doc);

        std::vector<py::object> created;
        // What the table put in the namespace, held: a class made from it holds each of them.
        std::vector<std::pair<const char*, py::object>> placed;
        auto place = [&](const char* member, py::object value) {
            ns[member] = value;
            placed.emplace_back(member, std::move(value));
        };
        for (const Member& m : spec.members) {
            const FuncSpec& fn = m.fn;
            switch (m.kind) {
                case MemberKind::Method:
                    place(fn.name, make_decorated(fn, m.decorators, globals, qualname, true, "self", created));
                    break;
                case MemberKind::Static: {
                    py::object f = make_decorated(fn, m.decorators, globals, qualname, false, "", created);
                    place(fn.name, py::reinterpret_steal<py::object>(PyStaticMethod_New(f.ptr())));
                    break;
                }
                case MemberKind::Class: {
                    py::object f = make_decorated(fn, m.decorators, globals, qualname, true, "cls", created);
                    place(fn.name, py::reinterpret_steal<py::object>(PyClassMethod_New(f.ptr())));
                    break;
                }
                case MemberKind::Property:
                case MemberKind::AbstractProperty: {
                    py::object getter = make_decorated(fn, m.decorators, globals, qualname, true, "self", created);
                    if (m.kind == MemberKind::AbstractProperty) getter = abstract(getter, globals);
                    py::object setter = py::none();
                    if (m.setter.body) {
                        FuncSpec s = m.setter;
                        if (!s.name) s.name = fn.name;
                        setter = make_decorated(s, {}, globals, qualname, true, "self", created);
                    }
                    py::object prop = py::module_::import("builtins").attr("property")(getter, setter);
                    place(fn.name, prop);
                    break;
                }
                case MemberKind::AbstractMethod: {
                    py::object f = make_decorated(fn, m.decorators, globals, qualname, true, "self", created);
                    place(fn.name, abstract(f, globals));
                    break;
                }
                case MemberKind::Attribute: {
                    PyObject* v = nullptr;
                    switch (m.value.tag) {
                        case Default::None: v = Py_NewRef(Py_None); break;
                        case Default::Int: v = PyLong_FromLongLong(m.value.i); break;
                        case Default::Float: v = PyFloat_FromDouble(m.value.f); break;
                        case Default::Bool: v = PyBool_FromLong((long)m.value.i); break;
                        case Default::Str: v = PyUnicode_FromString(m.value.s); break;
                        case Default::Computed: v = m.value.compute(globals); break;
                        case Default::Required: v = Py_NewRef(Py_None); break;
                    }
                    if (!v) throw Raised{};
                    place(fn.name, py::reinterpret_steal<py::object>(v));
                    break;
                }
            }
        }
        // Bound as the class statement binds it, whatever the metaclass returned; only a class
        // made from this namespace is sealed, and only a class is the methods' `super()` owner
        // (otherwise their `__class__` cell stays empty, as Python leaves it).
        py::object cls = meta(name, bases, ns);
        if (!PyType_Check(cls.ptr())) return cls.release().ptr();
        if (holds_all(cls.ptr(), placed)) remember_class(cls.ptr(), globals);  // sealed once the module's body has run
        for (py::object& f : created) {
            auto* nf = (NativeFunction*)f.ptr();
            Py_INCREF(cls.ptr());
            Py_XSETREF(nf->owner, cls.ptr());
        }
        return cls.release().ptr();
    });
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

PyObject* make_class(const ClassSpec& spec, PyObject* globals) { return build_class(spec, globals, spec.name); }

PyObject* make_nested_class(const ClassSpec& spec, PyObject* globals, const char* outer) {
    std::string qualname = std::string(outer) + "." + spec.name;
    return build_class(spec, globals, qualname.c_str());
}

int define_class(const ClassSpec& spec, PyObject* globals) {
    PyObject* cls = make_class(spec, globals);
    if (!cls) return -1;
    int rc = PyDict_SetItemString(globals, spec.name, cls);
    Py_DECREF(cls);
    return rc;
}

int define_function(const FuncSpec& spec, PyObject* globals) {
    PyObject* f = make_function(spec, globals);
    if (!f) return -1;
    int rc = PyDict_SetItemString(globals, spec.name, f);
    Py_DECREF(f);
    return rc;
}

}  // namespace rt
