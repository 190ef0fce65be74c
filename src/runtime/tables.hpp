// The tables a module declares its functions and classes in, and what makes objects of them.
#pragma once

#include <Python.h>

#include <vector>

#include "runtime/call.hpp"
#include "runtime/generator.hpp"

namespace rt {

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
// A class nested in another one's body (`class Outer: class Name: ...`): as make_class, with
// the class and its functions qualified under `outer` ("Outer.Name", "Outer.Name.method").
PyObject* make_nested_class(const ClassSpec& spec, PyObject* globals, const char* outer);

}  // namespace rt
