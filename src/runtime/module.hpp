// Start-up of a module: multi-phase initialisation (so `__package__` is set before the body
// runs) whose exec step runs the module body once per module object.
#pragma once

#include "runtime/guard.hpp"
#include "runtime/runtime.hpp"

namespace rt {

// The exec step: pybind11 made ready, the runtime constants created, then `body(module)` (0, or
// -1 with the error set), then the classes it made sealed for the fast-path guard; a C++
// exception becomes the Python error and fails the import.
inline int exec_module(PyObject* module, int (*body)(PyObject* module)) noexcept {
    init_pybind11();
    if (start_module() < 0) return -1;
    int rc;
    try {
        rc = body(module);
    } catch (...) {
        translate_exception();
        rc = -1;
    }
    if (rc < 0) {
        forget_pending(PyModule_GetDict(module));
        return -1;
    }
    return seal_classes(module);
}

// Binds `__all__` to a new list of `names` (n of them), in the given order: the one `__all__`
// builder of the modules. A name whose class or function is not built is left out, so a star
// import never asks for a missing attribute. Returns 0, or -1 with the error set.
inline int set_all(PyObject* globals, const char* const* names, std::size_t n) noexcept {
    py::object all = py::reinterpret_steal<py::object>(PyList_New(0));
    if (!all) return -1;
    for (std::size_t i = 0; i < n; ++i) {
        if (!is_registered(names[i])) continue;
        py::object name = py::reinterpret_steal<py::object>(PyUnicode_FromString(names[i]));
        if (!name || PyList_Append(all.ptr(), name.ptr()) < 0) return -1;
    }
    return PyDict_SetItemString(globals, "__all__", all.ptr());
}

}  // namespace rt

// Defines the module's one export, PyInit_<name>, whose exec step runs `body`.
#define RT_MODULE(name, body)                                                                              \
    static int rt_exec_##name(PyObject* module) { return rt::exec_module(module, body); }                  \
    static PyModuleDef_Slot rt_slots_##name[] = {{Py_mod_exec, (void*)rt_exec_##name}, {0, nullptr}};      \
    static PyModuleDef rt_def_##name = {PyModuleDef_HEAD_INIT, #name, nullptr, rt::kModuleStateSize, nullptr, rt_slots_##name, \
                                        rt::traverse_sealed, rt::clear_sealed, rt::free_sealed};            \
    PyMODINIT_FUNC PyInit_##name(void) { return PyModuleDef_Init(&rt_def_##name); }
