// The result readers: the section result class, made inside the streaming parser's class body.
#pragma once

#include "zarnik/external/crestal/crestal.hpp"

namespace crestal {

// CrestalOutputFileParser.SectionResult, created with the module globals (new reference).
PyObject* make_section_result(PyObject* globals);

// A class created from its table as the nested class `outer.<name>`: its own qualified name and
// those of its functions carry the outer class's name (new reference).
PyObject* nested_class(const rt::ClassSpec& spec, PyObject* globals, const char* outer);

}  // namespace crestal
