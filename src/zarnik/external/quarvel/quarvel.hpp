// Shared by the sources of zarnik.external.quarvel: interned names and the runtime's object
// operations.
#pragma once

#include "runtime/ops.hpp"
#include "runtime/runtime.hpp"

#define N(text) RT_NAME(text)

namespace quarvel {

using namespace rt::ops;

}  // namespace quarvel
