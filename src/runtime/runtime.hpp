// The object-model runtime: ordinary Python classes and functions whose bodies are C++.
//
// A class is declared by one table (ClassSpec) and made by calling its metaclass, as the
// `class` statement does; every function and method is a NativeFunction (see function.cpp)
// that binds arguments like a Python function, carries annotations and a signature, and
// calls a C++ body with the bound arguments and the module globals.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <array>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace rt {

// ---------------------------------------------------------------------------------------
// Owned references and errors

// Thrown by a body when the Python error is already set: the guard leaves it as it is.
// Unlike py::error_already_set it never fetches or normalises the error on the way.
struct Raised {};

// Throws Raised when `ok` is false (a C-API call failed and set the error).
inline void check(bool ok) {
    if (!ok) throw Raised{};
}

// An owned (strong) reference that never throws: null is a value to test, not an error.
class Ref {
public:
    Ref() noexcept = default;
    // Takes over a new reference (or null).
    static Ref steal(PyObject* o) noexcept {
        Ref r;
        r.p_ = o;
        return r;
    }
    // Takes a reference of its own to a borrowed object (or null).
    static Ref borrow(PyObject* o) noexcept {
        Py_XINCREF(o);
        return steal(o);
    }
    Ref(const Ref& o) noexcept : p_(o.p_) { Py_XINCREF(p_); }
    Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    PyObject* get() const noexcept { return p_; }
    bool is_null() const noexcept { return p_ == nullptr; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Hands the reference over to the caller (new reference, or null).
    PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    py::handle handle() const noexcept { return py::handle(p_); }

private:
    PyObject* p_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// Defaults and parameters

struct Default {
    enum Tag { Required, None, Int, Float, Bool, Str, Computed } tag = Required;
    long long i = 0;
    double f = 0;
    const char* s = nullptr;
    // Computed once when the function is created; receives the module globals (new ref or null).
    PyObject* (*compute)(PyObject* globals) = nullptr;
};

inline Default none() { Default d; d.tag = Default::None; return d; }
inline Default integer(long long v) { Default d; d.tag = Default::Int; d.i = v; return d; }
inline Default real(double v) { Default d; d.tag = Default::Float; d.f = v; return d; }
inline Default boolean(bool v) { Default d; d.tag = Default::Bool; d.i = v; return d; }
inline Default text(const char* v) { Default d; d.tag = Default::Str; d.s = v; return d; }
inline Default computed(PyObject* (*fn)(PyObject*)) { Default d; d.tag = Default::Computed; d.compute = fn; return d; }

enum class Kind { PosOrKw, KwOnly, VarArgs, VarKw };

struct Param {
    const char* name;
    const char* type = nullptr;  // annotation text, or null for none
    Default def = {};
    Kind kind = Kind::PosOrKw;
};

inline Param arg(const char* name, const char* type = nullptr, Default d = {}) { return {name, type, d, Kind::PosOrKw}; }
inline Param kwonly(const char* name, const char* type = nullptr, Default d = {}) { return {name, type, d, Kind::KwOnly}; }
inline Param varargs(const char* name, const char* type = nullptr) { return {name, type, {}, Kind::VarArgs}; }
inline Param varkw(const char* name, const char* type = nullptr) { return {name, type, {}, Kind::VarKw}; }

// ---------------------------------------------------------------------------------------
// Calls

struct FuncSpec;

// What a body receives. `args` holds the bound arguments in parameter order (self or cls
// first for methods); a `*args` slot holds a tuple and a `**kwargs` slot a dict. All borrowed.
// A body asked for a number of bound arguments its table does not declare (throws).
[[noreturn]] void params_mismatch(PyObject* func, std::size_t asked, std::size_t declared);

struct Call {
    PyObject* const* args;
    PyObject* globals;  // the module dict
    PyObject* owner;    // the defining class, or null for module functions
    PyObject* func;     // the NativeFunction itself
    std::size_t n_args; // bound arguments, self included

    py::handle operator[](size_t i) const { return py::handle(args[i]); }
    // The bound arguments by name: `auto [self, start, end] = c.params<3>();`. N must be the
    // table's parameter count (self or cls included); anything else fails the call.
    template <std::size_t N>
    std::array<py::handle, N> params() const {
        if (N != n_args) params_mismatch(func, N, n_args);
        std::array<py::handle, N> out;
        for (std::size_t i = 0; i < N; ++i) out[i] = py::handle(args[i]);
        return out;
    }
    // Module global by (interned) name, then builtins; raises NameError like Python does.
    py::object global(PyObject* name) const;
};

// A body returns a new reference (PyObject*, rt::Ref or py::object), or null with a Python
// error set. It may also throw (rt::Raised, py::error_already_set, std::exception): the
// entry translates.
class Body {
public:
    using Raw = PyObject* (*)(Call&);
    using Owned = Ref (*)(Call&);
    using Object = py::object (*)(Call&);

    constexpr Body() noexcept = default;
    constexpr Body(std::nullptr_t) noexcept {}
    constexpr Body(Raw f) noexcept : kind_(f ? Kind::Raw : Kind::Empty) { fn_.raw = f; }
    constexpr Body(Owned f) noexcept : kind_(f ? Kind::Owned : Kind::Empty) { fn_.owned = f; }
    constexpr Body(Object f) noexcept : kind_(f ? Kind::Object : Kind::Empty) { fn_.object = f; }

    explicit operator bool() const noexcept { return kind_ != Kind::Empty; }
    bool operator==(const Body& o) const noexcept {
        if (kind_ != o.kind_) return false;
        switch (kind_) {
            case Kind::Raw: return fn_.raw == o.fn_.raw;
            case Kind::Owned: return fn_.owned == o.fn_.owned;
            case Kind::Object: return fn_.object == o.fn_.object;
            default: return true;
        }
    }
    // New reference or null with an error set; may throw.
    PyObject* operator()(Call& c) const {
        switch (kind_) {
            case Kind::Raw: return fn_.raw(c);
            case Kind::Owned: return fn_.owned(c).release();
            case Kind::Object: return fn_.object(c).release().ptr();
            default: break;
        }
        PyErr_SetString(PyExc_SystemError, "function without a body");
        return nullptr;
    }

private:
    enum class Kind : unsigned char { Empty, Raw, Owned, Object } kind_ = Kind::Empty;
    union {
        Raw raw;
        Owned owned;
        Object object;
    } fn_{nullptr};
};

// ---------------------------------------------------------------------------------------
// Lazy generators as C++20 coroutines. A generator body copies what it needs into its frame
// (GenArgs); nothing runs before the first next().

struct GenArgs {
    std::vector<py::object> args;
    py::object globals;
    py::object owner;
    py::object func;
    // Values the body holds across a yield: kept here, the collector sees them.
    std::vector<py::object> kept;
    py::handle operator[](size_t i) const { return args[i]; }
    py::handle keep(py::object o) {
        kept.push_back(std::move(o));
        return kept.back();
    }
    // As Call::params: the bound arguments by name, N checked against the table.
    template <std::size_t N>
    std::array<py::handle, N> params() const {
        if (N != args.size()) params_mismatch(func.ptr(), N, args.size());
        std::array<py::handle, N> out;
        for (std::size_t i = 0; i < N; ++i) out[i] = args[i];
        return out;
    }
    py::object global(PyObject* name) const;
};

class Gen {
public:
    struct promise_type {
        PyObject* value = nullptr;  // owned
        std::exception_ptr error;
        GenArgs* args = nullptr;    // the body's parameter, in the coroutine frame
        promise_type() = default;
        explicit promise_type(GenArgs& a) : args(&a) {}
        Gen get_return_object() { return Gen(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(py::object v) {
            Py_XDECREF(value);
            value = v.release().ptr();
            return {};
        }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
        ~promise_type() { Py_XDECREF(value); }
    };
    explicit Gen(std::coroutine_handle<promise_type> h) : h_(h) {}
    Gen(Gen&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Gen& operator=(Gen&&) = delete;
    Gen(const Gen&) = delete;
    ~Gen() { if (h_) h_.destroy(); }
    std::coroutine_handle<promise_type> release() { return std::exchange(h_, {}); }

private:
    std::coroutine_handle<promise_type> h_;
};

using GenBody = Gen (*)(GenArgs);

// Wrap a started-on-demand coroutine as a Python iterator object (new reference).
PyObject* make_generator(Gen gen, const char* qualname);

// ---------------------------------------------------------------------------------------
// Function tables

struct FuncSpec {
    const char* name;
    std::vector<Param> params;      // without self/cls; the member kind adds it
    const char* ret = nullptr;      // result annotation text, or null
    Body body = nullptr;
    GenBody gen = nullptr;          // set instead of body for generators
    const char* doc = nullptr;
};

// A decorator expression, evaluated (with the globals) before the function's defaults.
using DecoratorExpr = PyObject* (*)(PyObject* globals);

enum class MemberKind { Method, Static, Class, Property, AbstractMethod, AbstractProperty, Attribute };

struct Member {
    MemberKind kind;
    FuncSpec fn;                          // the method or the getter
    FuncSpec setter{};                    // properties with a setter (body set)
    std::vector<DecoratorExpr> decorators{};  // top to bottom as written above the function
    Default value{};                      // Attribute: the class attribute's value
};

Member method(FuncSpec fn, std::vector<DecoratorExpr> decorators = {});
Member static_method(FuncSpec fn);
Member class_method(FuncSpec fn);
Member property(FuncSpec getter, FuncSpec setter = {});
Member abstract_method(FuncSpec fn);
Member abstract_property(FuncSpec getter);
Member attribute(const char* name, Default value);

struct ClassSpec {
    const char* name;
    std::vector<const char*> bases;  // looked up in the module globals
    std::vector<Member> members;
    const char* doc = nullptr;
};

// Create a module function from its table (new reference).
PyObject* make_function(const FuncSpec& spec, PyObject* globals, const char* qualname_prefix = nullptr,
                        bool self_param = false, const char* self_name = "self");
// Create a class from its table by calling its metaclass (new reference); binds nothing.
PyObject* make_class(const ClassSpec& spec, PyObject* globals);
// Create and bind in globals.
int define_class(const ClassSpec& spec, PyObject* globals);
int define_function(const FuncSpec& spec, PyObject* globals);

// ---------------------------------------------------------------------------------------
// Helpers for bodies

// Constants a body uses at every call: interned names, keyword-name tuples, small immutable
// objects. Each is registered when its library loads and created, checked, when a module starts
// (start_module, which define_registered also runs): a failed creation fails the import instead
// of leaving a null that later calls would pass on (a missing name, a dropped keyword argument).
// They live for the process, never freed on purpose (a static py::object would be destroyed after
// the interpreter).
//
//   PyObject* name = RT_NAME("_x");                        // interned str
//   PyObject* kw = RT_KWNAMES("material", "identifier");   // tuple of interned str, for vectorcall
//   PyObject* empty = RT_CONSTANT(PyTuple_New(0));         // any new reference
//
// A use before its module started (in the module body, ahead of define_registered) creates it
// then; only there can the result be null, with the error set.
#define RT_CONSTANT(make_expr)                                                \
    ([]() noexcept -> PyObject* {                                             \
        struct Tag {                                                          \
            static PyObject* make() noexcept { return (make_expr); }          \
        };                                                                    \
        return ::rt::detail::Constant<Tag>::get();                            \
    }())
#define RT_NAME(text) RT_CONSTANT(PyUnicode_InternFromString(text))
#define RT_KWNAMES(...) RT_CONSTANT(::rt::detail::interned_names({__VA_ARGS__}))

// Creates every registered constant not made yet: 0, or -1 with the error set. Run by
// define_registered and by exec_module; a module body may run it first thing.
int start_module() noexcept;

namespace detail {
using Maker = PyObject* (*)();
// Records `slot` for start_module; returns null, the slot's value until then.
PyObject* register_constant(PyObject** slot, Maker make) noexcept;
// Fills `slot` now (a use before start_module): its value, or null with the error set.
PyObject* create_constant(PyObject** slot, Maker make) noexcept;
// A tuple of interned names (new reference, or null with the error set).
PyObject* interned_names(std::initializer_list<const char*> names) noexcept;

// One per constant site (Tag is the site's local class); the registration runs at load time.
template <class Tag>
struct Constant {
    static inline PyObject* value = register_constant(&Constant::value, &Tag::make);
    static PyObject* get() noexcept {
        PyObject* v = value;
        return v ? v : create_constant(&value, &Tag::make);
    }
};
}  // namespace detail

// `t0, ..., t(n-1) = value` as the interpreter unpacks: the same iteration (n items, then one
// more to prove the end) and the same errors, word for word. Fills out[0..n) with the values and
// returns 0, or returns -1 with the error set and `out` untouched.
int unpack(py::handle value, py::object* out, int n) noexcept;

// Translate the current C++ exception into a Python error (call inside catch (...)).
void translate_exception();

template <typename F>
PyObject* guarded(F&& f) noexcept {
    try {
        return f();
    } catch (...) {
        translate_exception();
        return nullptr;
    }
}

// try: body() finally: cleanup(). The body's result (new reference, or null with its error set)
// is returned once `cleanup` has run; when `cleanup` fails (throws, or returns after setting an
// error through rt::Raised), its error is raised with the body's error as __context__, as the
// interpreter chains an exception raised in a finally block.
PyObject* finish_finally(PyObject* result, PyObject* cleaned, PyObject* type, PyObject* value,
                         PyObject* traceback) noexcept;

template <typename B, typename C>
PyObject* finally(B&& body, C&& cleanup) noexcept {
    PyObject* result = guarded(std::forward<B>(body));
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject* cleaned = guarded([&]() -> PyObject* {
        cleanup();
        return Py_NewRef(Py_None);
    });
    return finish_finally(result, cleaned, type, value, traceback);
}

// `raise type(message) from <the current error>`: the current error becomes the new one's
// __cause__ and __context__. Call with an error set.
void raise_from_current(PyObject* type, const char* message) noexcept;

// True, with RecursionError set ("maximum recursion depth exceeded" + where), when the running
// thread's C stack is nearly used up. The interpreter's depth limit alone does not protect native
// code: an app may raise it past what the C stack holds. Every native entry that can recur checks it.
namespace detail {
// The lowest frame address a native entry may start from on this thread (null until first asked).
extern constinit thread_local const char* stack_floor __attribute__((tls_model("initial-exec")));
bool stack_exhausted_slow(const char* where);
}  // namespace detail
inline bool stack_exhausted(const char* where = "") {
    const char* floor = detail::stack_floor;
    if (floor && static_cast<const char*>(__builtin_frame_address(0)) > floor) return false;
    return detail::stack_exhausted_slow(where);
}

// Raise (set) `exc` with `msg`, return null: for bodies on hot error paths (no C++ throw).
inline PyObject* fail(PyObject* exc, const char* msg) { PyErr_SetString(exc, msg); return nullptr; }

// Raise NotImplementedError from C++ (pybind11 has no class for it).
[[noreturn]] void throw_not_implemented(const char* msg);

// Exact float or int (not bool) value as double; false when `o` is neither.
bool plain_number(PyObject* o, double& out);

// ---------------------------------------------------------------------------------------
// Start-up

// Run the body inside `with <manager>:` with the full __enter__/__exit__ protocol.
// The body returns 0 on success, -1 with an error set. 0 also when __exit__ suppressed the body's
// error: then the body may have stopped anywhere, and what it was to produce may be unset.
template <typename F>
int with_context(PyObject* manager, F&& body);
int with_context_impl(PyObject* manager, int (*body)(void*, PyObject*), void* data);

template <typename F>
int with_context(PyObject* manager, F&& body) {
    auto thunk = [](void* d, PyObject*) -> int { return (*static_cast<F*>(d))(); };
    return with_context_impl(manager, thunk, &body);
}

// `with manager as entered:`; the body receives what __enter__ returned (borrowed).
template <typename F>
int with_context_as(PyObject* manager, F&& body) {
    auto thunk = [](void* d, PyObject* entered) -> int { return (*static_cast<F*>(d))(entered); };
    return with_context_impl(manager, thunk, &body);
}

// `import name` bound as `as` (or name), `from name import a, b` bound under their names.
int import_as(PyObject* globals, const char* name, const char* as = nullptr);
int import_from(PyObject* globals, const char* module, std::initializer_list<const char*> names, int level = 0);

// Steps of a module body, run in order by an exec slot.
struct ModuleStep {
    const char* name;                   // what it binds (for ordering), informational
    int (*run)(PyObject* globals);      // 0 or -1 with an error set
};

// Call once per exec before any pybind11 API is used.
void init_pybind11();

}  // namespace rt

namespace rt {

// Definitions of module members by name, filled by static registrations in each module's
// sources; the module's exec step runs them in its own fixed order (define_registered).
// Each shared library links its own copy of the runtime, so each module has its own registry.
using Definer = std::function<int(PyObject* globals)>;

// A class (or any member defined by code): `rt::Registrar reg("Point", define);`
struct Registrar {
    Registrar(const char* name, Definer fn);
};

// A module function, registered under its table's name:
// `rt::Function f{{"unit_vector", {arg("data", "Any")}, "np.ndarray", unit_vector}};`
struct Function {
    explicit Function(FuncSpec spec);
};

// True when `name` was registered (once or more).
bool is_registered(const char* name);

// Run the registered definers in `order`. Fails (SystemError) before defining anything when a
// name was registered twice or a registered name is missing from `order`. Names in `order`
// that nothing registered are skipped here; the module's tests fail on them.
int define_registered(PyObject* globals, const char* const* order, std::size_t n);

}  // namespace rt
