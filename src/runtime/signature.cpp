// __signature__ of a NativeFunction, built on demand from its table.
#include "runtime/function.hpp"

namespace rt {

PyObject* build_signature(NativeFunction* f) {
    return guarded([&]() -> PyObject* {
        py::module_ inspect = py::module_::import("inspect");
        py::object Parameter = inspect.attr("Parameter");
        py::object empty = Parameter.attr("empty");
        py::list params;
        // Names, kinds, defaults and type texts are parallel arrays under one index. A
        // keyword-only `dtype` with a default of None and no type text becomes `dtype=None`
        // without an annotation.
        for (int i = 0; i < f->n_params; ++i) {
            const char* kind_name = "POSITIONAL_OR_KEYWORD";
            switch ((Kind)f->kinds[i]) {
                case Kind::PosOrKw: break;
                case Kind::KwOnly: kind_name = "KEYWORD_ONLY"; break;
                case Kind::VarArgs: kind_name = "VAR_POSITIONAL"; break;
                case Kind::VarKw: kind_name = "VAR_KEYWORD"; break;
            }
            // A null slot means no default, which differs from a default of None. Both handles
            // only borrow, from `f` or from `empty`, which outlive the loop.
            py::handle def = f->slot_defaults[i] ? py::handle(f->slot_defaults[i]) : empty;
            py::handle ann = f->type_texts[i] ? py::handle(f->type_texts[i]) : empty;
            params.append(Parameter(py::handle(PyTuple_GET_ITEM(f->names, i)), Parameter.attr(kind_name),
                                    py::arg("default") = def, py::arg("annotation") = ann));
        }
        // Held: `Signature.empty` may be a new object at each read, owned by the read alone.
        py::object ret = f->ret_type ? py::reinterpret_borrow<py::object>(f->ret_type)
                                     : py::object(inspect.attr("Signature").attr("empty"));
        // Signature checks the order of kinds and defaults itself, so a badly ordered table raises
        // ValueError here. The caller receives a new reference.
        return inspect.attr("Signature")(params, py::arg("return_annotation") = ret).release().ptr();
    });
}

}  // namespace rt
