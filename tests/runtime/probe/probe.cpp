// zarnik._runtime_probe: a test-only module whose members exercise the runtime's binding,
// class building, generators and start-up, for comparison with plain Python in tests/runtime.
#include <string>

#include "runtime/function.hpp"
#include "runtime/guard.hpp"
#include "runtime/ops.hpp"

namespace {
namespace ZARNIK_UNIT {

// Returns {parameter name: bound value} for every parameter, so tests can compare binding.
PyObject* echo(rt::Call& c) {
    // Names and count come from the function object being run, so this one body serves functions
    // with quite different parameter tables.
    auto* f = (rt::NativeFunction*)c.func;
    PyObject* d = PyDict_New();
    if (!d) return nullptr;
    for (int i = 0; i < f->n_params; ++i) {
        // The dict takes its own references, so the argument slots stay untouched; on failure the
        // half-filled dict is dropped.
        if (PyDict_SetItem(d, PyTuple_GET_ITEM(f->names, i), c.args[i]) < 0) {
            Py_DECREF(d);
            return nullptr;
        }
    }
    return d;
}

// __init__ that records its binding on the instance as `bound`.
PyObject* init_record(rt::Call& c) {
    // Reuses this call's own binding. Slot 0 is the instance, so the dict stored as `bound` refers
    // back to it, a cycle that reference counting alone does not free.
    PyObject* d = echo(c);
    if (!d) return nullptr;
    int rc = PyObject_SetAttrString(c.args[0], "bound", d);
    // The attribute holds its own reference by now, so this one is dropped before rc is looked at,
    // on both paths.
    Py_DECREF(d);
    if (rc < 0) return nullptr;
    Py_RETURN_NONE;
}

// Computed default of shared_default. With return_default handing back the very object it was
// given, a test can see whether two calls share one list, as they do in Python.
PyObject* new_list(PyObject*) { return PyList_New(0); }

PyObject* return_default(rt::Call& c) { return Py_NewRef(c.args[0]); }

// Lazy: appends to the log only when values are requested.
rt::Gen counting(rt::GenArgs a) {
    py::list log = py::reinterpret_borrow<py::list>(a[0]);
    log.append("started");
    // The cast happens inside the generator, so a bad `n` raises on the first next(), after
    // "started" has been logged, and not when the function is called.
    long n = a[1].cast<long>();
    for (long i = 0; i < n; ++i) co_yield py::int_(i);
    // Reached when a value is requested past the last one. For n = 2 the first two requests give 0
    // and 1, and the third logs "finished" and ends the iteration.
    log.append("finished");
}

// The first next() gives 1 and the second raises ValueError, which tests an exception thrown after
// a coroutine has been suspended.
rt::Gen failing(rt::GenArgs) {
    co_yield py::int_(1);
    throw py::value_error("boom");
}

PyObject* init_value(rt::Call& c) {
    if (PyObject_SetAttrString(c.args[0], "value", c.args[1]) < 0) return nullptr;
    Py_RETURN_NONE;
}

// Compares against the class that owns this body, not the type of self, so an instance of a
// subclass is accepted as the other operand.
PyObject* eq_value(rt::Call& c) {
    PyObject* cls = c.owner;
    int is = PyObject_IsInstance(c.args[1], cls);
    if (is < 0) return nullptr;
    // NotImplemented lets Python try the other operand's __eq__ and then fall back to identity;
    // returning False would settle the comparison here.
    if (!is) return Py_NewRef(Py_NotImplemented);
    py::object a = py::reinterpret_borrow<py::object>(c.args[0]).attr("value");
    py::object b = py::reinterpret_borrow<py::object>(c.args[1]).attr("value");
    return PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ);
}

rt::Gen iter_value(rt::GenArgs a) {
    py::object v = a[0].attr("value");
    co_yield v;
}

// Getter of both `prop` and `settable`. They read the same `value` attribute, so a write through
// `settable` shows up in `prop`.
PyObject* get_value(rt::Call& c) { return PyObject_GetAttrString(c.args[0], "value"); }
PyObject* set_value(rt::Call& c) {
    if (PyObject_SetAttrString(c.args[0], "value", c.args[1]) < 0) return nullptr;
    Py_RETURN_NONE;
}

// "%S" formats the argument with str(), so the text follows whatever __str__ the instance's class
// has.
PyObject* describe(rt::Call& c) { return PyUnicode_FromFormat("%S", c.args[0]); }

// Uses the class that owns the body, not type(self). For an instance of a further subclass,
// type(self) would make super() find this same method again and recurse without end.
PyObject* super_describe(rt::Call& c) {
    // super() the way a method body reaches its base class
    py::object sup = py::module_::import("builtins").attr("super")(py::handle(c.owner), c[0]);
    py::object base = sup.attr("describe")();
    return PyUnicode_FromFormat("derived:%S", base.ptr());
}

// Shared by the abstract members of Base and the overrides in Concrete, so the two classes differ
// in the abstract marking and not in what their bodies do.
PyObject* abstract_body(rt::Call&) { Py_RETURN_NONE; }

// This and the next two leave the body by a C++ exception instead of returning null with a Python
// error set, so the runtime's call path has to translate it.
PyObject* throw_cpp(rt::Call&) { throw std::runtime_error("native failure"); }
PyObject* throw_bad_alloc(rt::Call&) { throw std::bad_alloc(); }
PyObject* throw_not_impl(rt::Call&) { rt::throw_not_implemented("not here"); }

// Looks the decorator factory up in g with a borrowed reference, so exec_probe has to import that
// name before the class using it is defined. The factory's result is the decorator itself.
PyObject* deco_renamed(PyObject* g) {
    return PyObject_CallFunction(PyDict_GetItemString(g, "_renamed_argument_deprecation"), "ssi", "old", "new", 87);
}

// register(name): registers `name` now, defining it as its own text; a second call with the
// same name is a duplicate registration.
PyObject* register_name(rt::Call& c) {
    auto [name] = c.params<1>();
    const char* text = PyUnicode_AsUTF8(name.ptr());
    if (!text) return nullptr;
    // `text` points into the Python string's own buffer, which may be gone by the time the
    // callback runs, so the lambda captures a copy.
    std::string kept = text;
    rt::Registrar(text, [kept](PyObject* g) {
        PyObject* v = PyUnicode_FromString(kept.c_str());
        // PyDict_SetItemString does not take over the reference, so it is released below; the X
        // form also covers a failed string creation.
        int rc = v ? PyDict_SetItemString(g, kept.c_str(), v) : -1;
        Py_XDECREF(v);
        return rc;
    });
    Py_RETURN_NONE;
}

// define_registered(order): a fresh namespace filled by the start-up step in that order.
py::object define_registered(rt::Call& c) {
    auto [order] = c.params<1>();
    py::list names = py::reinterpret_borrow<py::list>(order);
    std::vector<std::string> texts;
    for (py::handle n : names) texts.push_back(n.cast<std::string>());
    // Pointers are taken in a second loop, once `texts` has stopped growing. A push_back may move
    // the strings and leave earlier c_str() pointers dangling.
    std::vector<const char*> ptrs;
    for (const std::string& t : texts) ptrs.push_back(t.c_str());
    py::object ns = rt::ops::steal(PyDict_New());
    // A body returning py::object signals a Python error that is already set by throwing Raised,
    // where a PyObject* body would return nullptr.
    if (rt::define_registered(ns.ptr(), ptrs.data(), ptrs.size()) < 0) throw rt::Raised{};
    return ns;
}

// Asks for more bound arguments than its table declares.
py::object wrong_count(rt::Call& c) {
    auto [a, b] = c.params<2>();
    return py::reinterpret_borrow<py::object>(a);
}

// unpack(value, n): the values of `t0, ..., t(n-1) = value`, as a tuple.
PyObject* unpack_values(rt::Call& c) {
    auto [value, count] = c.params<2>();
    long n = PyLong_AsLong(count.ptr());
    // -1 is both a possible value and the error result, so the error indicator decides.
    if (n == -1 && PyErr_Occurred()) return nullptr;
    std::vector<py::object> out((size_t)n);
    // The values land in `out` first, so the tuple is built only once the whole unpacking has
    // succeeded.
    if (rt::unpack(value, out.data(), (int)n) < 0) return nullptr;
    py::tuple values((size_t)n);
    for (long i = 0; i < n; ++i) values[(size_t)i] = out[(size_t)i];
    return values.release().ptr();
}

// with_call(manager, fn): `with manager as entered: result = fn(entered)`, then the result, or
// None when __exit__ suppressed fn's error.
PyObject* with_call(rt::Call& c) {
    auto [manager, fn] = c.params<2>();
    py::object result;
    int rc = rt::with_context_as(manager.ptr(), [&](PyObject* entered) -> int {
        PyObject* r = PyObject_CallOneArg(fn.ptr(), entered);
        // Reports a failed call with the Python error still set, so that the context helper can
        // hand it to the manager's __exit__.
        if (!r) return -1;
        result = py::reinterpret_steal<py::object>(r);
        return 0;
    });
    if (rc < 0) return nullptr;
    // A call that returned None still leaves a non-null object here, so an empty result with rc of
    // 0 means fn raised and __exit__ suppressed it.
    if (!result) Py_RETURN_NONE;
    return result.release().ptr();
}

// The runtime's constants of this library, made before and after its start.
PyObject* kwnames(rt::Call&) { return Py_NewRef(RT_KWNAMES("material", "identifier")); }


// Bodies the guard is asked about, each its own.
py::object twice(rt::Call&, rt::Args<1> a) {
    auto [x] = a;
    return rt::ops::add(x, x);
}
PyObject* guarded_init(rt::Call&, rt::Args<1>) { Py_RETURN_NONE; }
// This and the next three return different numbers, so no two of them have the same code and a
// test can tell which one ran.
PyObject* guarded_method(rt::Call&, rt::Args<1>) { return PyLong_FromLong(1); }
PyObject* guarded_getter(rt::Call&, rt::Args<1>) { return PyLong_FromLong(2); }
PyObject* guarded_static(rt::Call&, rt::Args<0>) { return PyLong_FromLong(3); }
PyObject* guarded_class(rt::Call&, rt::Args<1>) { return PyLong_FromLong(4); }

// Maps a name to the body exec_probe defines under it, in the Guarded table or as the function
// `twice`. The two must be changed together, or the guard is asked about the wrong body. An
// unlisted name gives a null body, not an error.
rt::Body guarded_body(PyObject* name) {
    const char* n = PyUnicode_AsUTF8(name);
    if (!n) throw rt::Raised{};
    std::string s = n;
    if (s == "twice") return twice;
    if (s == "__init__") return guarded_init;
    if (s == "method") return guarded_method;
    if (s == "prop") return guarded_getter;
    if (s == "static") return guarded_static;
    if (s == "klass") return guarded_class;
    return nullptr;
}

// own_global(name), own_member(cls, name), own_special(cls, name): the guard's answer for the
// body the probe made under that name.
PyObject* own_global(rt::Call& c, rt::Args<1> a) {
    auto [name] = a;
    // c.globals is the namespace of the running function, here the probe module's own.
    return PyBool_FromLong(rt::own_global(c.globals, name.ptr(), guarded_body(name.ptr())));
}
PyObject* own_member(rt::Call& c, rt::Args<2> a) {
    auto [cls, name] = a;
    return PyBool_FromLong(rt::own_member(cls.ptr(), name.ptr(), c.globals, guarded_body(name.ptr())));
}
PyObject* own_special(rt::Call& c, rt::Args<2> a) {
    auto [cls, name] = a;
    return PyBool_FromLong(rt::own_special(cls.ptr(), name.ptr(), c.globals, guarded_body(name.ptr())));
}

// own_class(cls), own_instance(obj): the whole-class guard's answer.
PyObject* own_class(rt::Call& c, rt::Args<1> a) {
    auto [cls] = a;
    return PyBool_FromLong(rt::own_class(cls.ptr(), c.globals));
}
PyObject* own_instance(rt::Call& c, rt::Args<1> a) {
    auto [obj] = a;
    return PyBool_FromLong(rt::own_instance(obj.ptr(), c.globals));
}

// A function whose body names two bound arguments, made from a table that declares one.
PyObject* make_mismatched(rt::Call& c, rt::Args<0>) {
    // own_member states its two arguments in its signature, so the mismatch with the table can be
    // seen when the function is made. In wrong_count the number appears inside the body, so it
    // comes up on a call.
    return rt::make_function({"mismatched", {rt::arg("a")}, nullptr, own_member}, c.globals);
}


// raise_from(fn, make, from_none): `try: return fn() except Exception: raise make() from e/None`.
PyObject* raise_from(rt::Call&, rt::Args<3> a) {
    auto [fn, make, from_none] = a;
    PyObject* r = PyObject_CallNoArgs(fn.ptr());
    // Besides a successful result, this passes on errors outside Exception, such as
    // KeyboardInterrupt: r is null then and the error stays set, as `except Exception` would leave
    // it.
    if (r || !PyErr_ExceptionMatches(PyExc_Exception)) return r;
    auto cause = rt::ops::truth(from_none) ? rt::ops::Cause::None : rt::ops::Cause::Handled;
    // `make` is wrapped in a callable, so raise_from chooses when to run it relative to saving the
    // error being handled.
    return rt::ops::raise_from(cause, [&] { return rt::ops::call(make); });
}

// call_kw(fn, a, k): fn(a, k=k) through the operations' vectorcall.
py::object call_kw(rt::Call&, rt::Args<3> a) {
    auto [fn, value, k] = a;
    // The names match the last values, so `value` is positional and `k` goes by keyword.
    return rt::ops::call(fn, {value, k}, RT_KWNAMES("k"));
}

// More keyword names than values: a mistake of the body, reported as such.
py::object call_short(rt::Call&, rt::Args<1> a) {
    auto [fn] = a;
    return rt::ops::call(fn, {fn}, RT_KWNAMES("a", "b"));
}

// pair(value): `a, b = value` through the operations.
py::object pair(rt::Call&, rt::Args<1> a) {
    auto [value] = a;
    // The count is fixed at compile time here, while unpack_values takes it from its caller.
    auto [first, second] = rt::ops::unpack<2>(value);
    // PyTuple_Pack takes its own references to both items, so only the new tuple is stolen.
    return rt::ops::steal(PyTuple_Pack(2, first.ptr(), second.ptr()));
}

// Fills the module on import. The order matters: the runtime is started first, then come the
// imports that later definitions look up by name, then functions and classes. Each failure returns
// -1 with the Python error set, which makes the import fail.
int exec_probe(PyObject* module) {
    rt::init_pybind11();
    if (rt::start_module() < 0) return -1;
    PyObject* g = PyModule_GetDict(module);
    // Base names "ABC" as its base class, so it has to be in the namespace before the classes are
    // defined.
    if (rt::import_from(g, "abc", {"abstractmethod", "ABC"}) < 0) return -1;
    if (rt::import_from(g, "zarnik.core", {"_renamed_argument_deprecation"}) < 0) return -1;
    using namespace rt;
    // The || chain stops at the first failure. A table lists the name, parameters, return
    // annotation and body; the generators `counting` and `failing` leave the body null and fill
    // the slot after it.
    if (define_function({"positional", {arg("a"), arg("b"), arg("c", nullptr, integer(3))}, nullptr, echo}, g) < 0 ||
        define_function({"mixed", {arg("a", "int"), arg("b", nullptr, none()), kwonly("k", "str"), kwonly("m", nullptr, integer(5))},
                         "dict", echo}, g) < 0 ||
        define_function({"star", {arg("a"), varargs("args"), kwonly("k", nullptr, integer(1)), varkw("kwargs", "Any")}, nullptr, echo}, g) < 0 ||
        define_function({"nothing", {}, nullptr, echo}, g) < 0 ||
        define_function({"one", {arg("a")}, nullptr, echo}, g) < 0 ||
        define_function({"three", {arg("a"), arg("b"), arg("c"), kwonly("x"), kwonly("y")}, nullptr, echo}, g) < 0 ||
        define_function({"shared_default", {arg("value", "list", computed(new_list))}, "list", return_default}, g) < 0 ||
        define_function({"counting", {arg("log"), arg("n")}, "Iterator[int]", nullptr, counting}, g) < 0 ||
        define_function({"failing", {}, nullptr, nullptr, failing}, g) < 0 ||
        define_function({"throw_cpp", {}, nullptr, throw_cpp}, g) < 0 ||
        define_function({"throw_bad_alloc", {}, nullptr, throw_bad_alloc}, g) < 0 ||
        define_function({"throw_not_impl", {}, nullptr, throw_not_impl}, g) < 0 ||
        define_function({"register", {arg("name", "str")}, nullptr, register_name}, g) < 0 ||
        define_function({"define_registered", {arg("order", "list")}, "dict", define_registered}, g) < 0 ||
        define_function({"wrong_count", {arg("a")}, nullptr, wrong_count}, g) < 0 ||
        define_function({"unpack", {arg("value"), arg("n", "int")}, "tuple", unpack_values}, g) < 0 ||
        define_function({"with_call", {arg("manager"), arg("fn")}, nullptr, with_call}, g) < 0 ||
        define_function({"kwnames", {}, "tuple", kwnames}, g) < 0 ||
        define_function({"twice", {arg("x")}, nullptr, twice}, g) < 0 ||
        define_function({"own_global", {arg("name", "str")}, "bool", own_global}, g) < 0 ||
        define_function({"own_member", {arg("cls", "type"), arg("name", "str")}, "bool", own_member}, g) < 0 ||
        define_function({"own_special", {arg("cls", "type"), arg("name", "str")}, "bool", own_special}, g) < 0 ||
        define_function({"own_class", {arg("cls", "type")}, "bool", own_class}, g) < 0 ||
        define_function({"own_instance", {arg("obj")}, "bool", own_instance}, g) < 0 ||
        define_function({"make_mismatched", {}, nullptr, make_mismatched}, g) < 0 ||
        define_function({"raise_from", {arg("fn"), arg("make"), arg("from_none")}, nullptr, raise_from}, g) < 0 ||
        define_function({"call_kw", {arg("fn"), arg("value"), arg("k")}, nullptr, call_kw}, g) < 0 ||
        define_function({"call_short", {arg("fn")}, nullptr, call_short}, g) < 0 ||
        define_function({"pair", {arg("value")}, "tuple", pair}, g) < 0)
        return -1;

    // `prop` has no setter while `settable` has one over the same attribute, so read-only and
    // writable properties can be compared on one object.
    static const ClassSpec value{"Value", {},
        {
            method({"__init__", {arg("value", "int")}, nullptr, init_value}),
            method({"__eq__", {arg("other", "object")}, "bool", eq_value}),
            method({"__iter__", {}, "Iterator[int]", nullptr, iter_value}),
            property({"prop", {}, "int", get_value}),
            property({"settable", {}, "int", get_value}, {nullptr, {arg("value")}, nullptr, set_value}),
            method({"describe", {}, "str", describe}),
            static_method({"static_echo", {arg("a"), arg("b", nullptr, integer(2))}, nullptr, echo}),
            class_method({"class_echo", {arg("a")}, nullptr, echo}),
            attribute("LIMIT", integer(10)),
        },
        "A value class."};
    // Overrides just `describe`; construction, equality and iteration come from Value.
    static const ClassSpec derived{"Derived", {"Value"}, {method({"describe", {}, "str", super_describe})}};
    static const ClassSpec base{"Base", {"ABC"},
        {
            method({"__init__", {kwonly("identifier", "str", none())}, "None", init_record}),
            abstract_method({"_make", {}, "int", abstract_body}),
            abstract_property({"size", {}, "int", abstract_body}),
        }};
    static const ClassSpec concrete{"Concrete", {"Base"},
        {
            method({"_make", {}, "int", abstract_body}),
            property({"size", {}, "int", abstract_body}),
        }};
    // The keyword-only parameter is called `new` because the decorator from deco_renamed is made
    // for the pair "old" and "new".
    static const ClassSpec decorated{"Decorated", {},
        {method({"__init__", {arg("name", "str", none()), kwonly("new", "float", real(1.0))}, "None", init_record},
                {deco_renamed})}};
    // Each member has a body of its own, under the name guarded_body knows it by.
    static const ClassSpec guarded{"Guarded", {},
        {
            method({"__init__", {}, nullptr, guarded_init}),
            method({"method", {}, "int", guarded_method}),
            property({"prop", {}, "int", guarded_getter}),
            static_method({"static", {}, "int", guarded_static}),
            class_method({"klass", {}, "int", guarded_class}),
        }};
    // Bases are given by name, so Value has to precede Derived, and Base has to precede Concrete.
    for (const ClassSpec* s : {&value, &derived, &base, &concrete, &decorated, &guarded})
        if (define_class(*s, g) < 0) return -1;
    // class Outer: class Inner: ...
    static const ClassSpec outer{"Outer", {}, {}};
    // Borrows three bodies from Guarded, so the same function is found under two classes.
    static const ClassSpec inner{"Inner", {},
        {
            method({"method", {}, "int", guarded_method}),
            property({"prop", {}, "int", guarded_getter}, {nullptr, {arg("value")}, nullptr, set_value}),
            static_method({"static", {}, "int", guarded_static}),
        }};
    if (define_class(outer, g) < 0) return -1;
    // Returns the class instead of storing it under its own name in g; it becomes reachable when
    // it is set as an attribute of Outer below.
    PyObject* inner_cls = make_nested_class(inner, g, "Outer");
    if (!inner_cls) return -1;
    // The lookup gives a borrowed reference to the Outer defined just above, so there is nothing
    // to release for it.
    int rc = PyObject_SetAttrString(PyDict_GetItemString(g, "Outer"), "Inner", inner_cls);
    Py_DECREF(inner_cls);
    // Sealing comes last, when Inner too has been attached to its outer class.
    return rc < 0 ? -1 : rt::seal_classes(module);
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;

// Multi-phase initialisation: the import system creates the module and then runs exec_probe on it
// through this slot.
PyModuleDef_Slot kSlots[] = {{Py_mod_exec, (void*)exec_probe}, {0, nullptr}};
// The traverse, clear and free hooks work on the per-module state whose size is given here.
// Multi-phase initialisation does not accept a negative size.
PyModuleDef kDef = {PyModuleDef_HEAD_INIT, "_runtime_probe", nullptr, rt::kModuleStateSize, nullptr, kSlots,
                    rt::traverse_sealed, rt::clear_sealed, rt::free_sealed};

}  // namespace

// Returns the definition, not a finished module, so nothing in exec_probe has run yet at this
// point.
PyMODINIT_FUNC PyInit__runtime_probe(void) { return PyModuleDef_Init(&kDef); }
