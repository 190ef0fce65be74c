// The object-model runtime: ordinary Python classes and functions whose bodies are C++.
//
// A class is declared by one table (ClassSpec) and made by calling its metaclass, as the
// `class` statement does; every function and method is a NativeFunction (see function.cpp)
// that binds arguments like a Python function, carries annotations and a signature, and
// calls a C++ body with the bound arguments and the module globals.
//
// This header gathers the runtime's parts; each can be included alone:
//   errors.hpp     the error policy: Raised, guarded, attempt, finally, raise_from_current
//   ref.hpp        rt::Ref, the runtime's own C-API reference (module bodies use py::object)
//   call.hpp       parameters and defaults, what a body receives (Call, Args), Body
//   generator.hpp  lazy generators (GenArgs, Gen)
//   tables.hpp     FuncSpec, ClassSpec and the members; making functions and classes
//   constants.hpp  RT_NAME, RT_KWNAMES, RT_CONSTANT, start_module
//   protocols.hpp  unpacking, `with` blocks, imports, plain numbers
//   registry.hpp   registration of members and the ordered start-up
// Not gathered here, included where needed: ops.hpp (object operations for bodies),
// guard.hpp (the fast-path guard), module.hpp (RT_MODULE), function.hpp (the function type).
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


#include "runtime/call.hpp"
#include "runtime/constants.hpp"
#include "runtime/errors.hpp"
#include "runtime/generator.hpp"
#include "runtime/protocols.hpp"
#include "runtime/ref.hpp"
#include "runtime/registry.hpp"
#include "runtime/tables.hpp"
