// The result readers: the section result class, made inside the streaming parser's class body.
#pragma once

#include "zarnik/external/crestal/crestal.hpp"

namespace crestal {

// CrestalOutputFileParser.SectionResult, created with the module globals (new reference).
PyObject* make_section_result(PyObject* globals);

}  // namespace crestal
