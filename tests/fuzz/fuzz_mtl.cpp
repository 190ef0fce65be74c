// Fuzz target of the kernel as the mtl reader uses it.
#include "obj_lines.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzz::read_input(data, size, objk::Dialect::Mtl);
}
