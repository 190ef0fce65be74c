// Section prototypes: the geometry of a member's cross-section before any model exists. The
// abstract bases declare the three members a prototype must give; RectSection and
// GeneralShape hold their arguments as given.
#include "zarnik/external/crestal/crestal.hpp"

namespace {
namespace ZARNIK_UNIT {

// Initialiser of the root base: it does nothing, so a subclass may call it through super() without
// effect.
PyObject* nothing(rt::Call&) { Py_RETURN_NONE; }

// Stands behind the abstract properties of all three bases and behind the initialiser of
// SectionPrototype1D. It is reached only when a subclass defers to the base, and then raises
// NotImplementedError without a message; the null return is what tells Python that an error is
// set.
PyObject* not_implemented(rt::Call&) {
    PyErr_SetNone(PyExc_NotImplementedError);
    return nullptr;
}

// Although declared abstract, this one does real work: a plate-like subclass must define its own
// __init__ and can call this through super() to store the thickness.
PyObject* init_2d(rt::Call& c) {
    auto [self, thickness] = c.params<2>();
    crestal::set_attr(self, N("_thickness"), thickness);
    Py_RETURN_NONE;
}

// The three abstract members of a base; `init` is the initialiser's body.
std::vector<rt::Member> abstract_members(std::vector<rt::Param> init_params, rt::Body init) {
    using namespace rt;
    // Because __init__ is abstract too, a subclass that supplies only _type and _parameters still
    // cannot be instantiated.
    return {
        abstract_method({"__init__", std::move(init_params), nullptr, init}),
        abstract_property({"_type", {}, "CrossSectionType", not_implemented}),
        abstract_property({"_parameters", {}, "dict", not_implemented}),
    };
}

int define_base(PyObject* g) {
    // ABC is found by name, so the import from abc in the module body has to come before the
    // classes are created.
    static const rt::ClassSpec spec{"_SectionPrototype", {"ABC"}, abstract_members({}, nothing),
                                    " Abstract base class of all section prototypes. "};
    return rt::define_class(spec, g);
}

int define_1d(PyObject* g) {
    // ABC must stay behind _SectionPrototype, which itself derives from it; the other way round
    // Python finds no consistent method resolution order and refuses to create the class.
    static const rt::ClassSpec spec{"SectionPrototype1D", {"_SectionPrototype", "ABC"},
                                    abstract_members({}, not_implemented),
                                    " Abstract base class of all 1D (beam-like) section prototypes. "};
    return rt::define_class(spec, g);
}

int define_2d(PyObject* g) {
    // Only thickness is listed, while init_2d unpacks two values, because self is implied.
    static const rt::ClassSpec spec{"_SectionPrototype2D", {"_SectionPrototype", "ABC"},
                                    abstract_members({rt::arg("thickness", "float")}, init_2d),
                                    " Abstract base class of all 2D (plate-like) section prototypes. "};
    return rt::define_class(spec, g);
}

// CrossSectionType.<member>, read at each access.
py::object section_type(rt::Call& c, PyObject* member) { return crestal::attr(c.global(N("CrossSectionType")), member); }

// Does not call the base initialiser, which would raise NotImplementedError.
PyObject* rect_init(rt::Call& c) {
    auto [self, width, height] = c.params<3>();
    crestal::set_attr(self, N("_width"), width);
    crestal::set_attr(self, N("_height"), height);
    Py_RETURN_NONE;
}

// release gives up ownership so that the reference passes to the caller; otherwise the temporary
// would drop it on return.
PyObject* rect_type(rt::Call& c) { return section_type(c, N("RECT")).release().ptr(); }

// Builds a new dictionary at each access, so changing the result leaves the section as it was.
// RectSection(0.3, 0.5) gives {"Width": 0.3, "Height": 0.5}, the same keywords that
// create_cross_section_parameter documents for RECT.
PyObject* rect_parameters(rt::Call& c) {
    auto [self] = c.params<1>();
    py::object width = crestal::attr(self, N("_width"));
    py::object height = crestal::attr(self, N("_height"));
    py::object parameters = crestal::steal(PyDict_New());
    // PyDict_SetItem takes its own references, so width and height are still released by their
    // local owners, on failure as well.
    if (PyDict_SetItem(parameters.ptr(), N("Width"), width.ptr()) < 0 ||
        PyDict_SetItem(parameters.ptr(), N("Height"), height.ptr()) < 0)
        return nullptr;
    return parameters.release().ptr();
}

int define_rect(PyObject* g) {
    using namespace rt;
    static const ClassSpec spec{
        "RectSection",
        {"SectionPrototype1D"},
        {
            method({"__init__", {arg("width", "float"), arg("height", "float")}, nullptr, rect_init, nullptr,
                    "\n        Rectangular section.\n\n"
                    "        The origin of the section lies in its centroid.\n\n"
                    "        :param width: width of the section [m].\n"
                    "        :param height: height of the section [m].\n        "}),
            property({"_type", {}, "CrossSectionType", rect_type}),
            property({"_parameters", {}, "dict", rect_parameters}),
        },
    };
    return define_class(spec, g);
}

// openings is None, not an empty sequence, when the caller leaves it out, so a reader of _openings
// must allow for that.
PyObject* general_init(rt::Call& c) {
    auto [self, outline, openings] = c.params<3>();
    crestal::set_attr(self, N("_outline"), outline);
    crestal::set_attr(self, N("_openings"), openings);
    Py_RETURN_NONE;
}

PyObject* general_type(rt::Call& c) { return section_type(c, N("GENERAL")).release().ptr(); }

// Empty because this shape has no named dimensions; its geometry is in _outline and _openings.
PyObject* general_parameters(rt::Call&) { return PyDict_New(); }

int define_general(PyObject* g) {
    using namespace rt;
    // Defines all three abstract members, which makes the class instantiable. openings can be
    // given by keyword only.
    static const ClassSpec spec{
        "GeneralShape",
        {"SectionPrototype1D"},
        {
            method({"__init__",
                    {arg("outline", "Sequence[Tuple[float, float]]"),
                     kwonly("openings", "Sequence[Sequence[Tuple[float, float]]]", none())},
                    nullptr, general_init, nullptr,
                    "\n        General cross-section, defined by a set of coordinates.\n\n"
                    "        :param outline: vertices (y, z) of the outline [m], at least 3; the outline is closed\n"
                    "            automatically.\n"
                    "        :param openings: one sequence of vertices (y, z) [m] per opening, each at least 3 and\n"
                    "            closed automatically (default: no openings).\n        "}),
            property({"_type", {}, "CrossSectionType", general_type}),
            property({"_parameters", {}, "dict", general_parameters}),
        },
    };
    return define_class(spec, g);
}

// The names must match the creation order in module.cpp, which puts each base before its
// subclasses; the order of these lines does not decide it.
rt::Registrar reg_base("_SectionPrototype", define_base);
rt::Registrar reg_1d("SectionPrototype1D", define_1d);
rt::Registrar reg_rect("RectSection", define_rect);
rt::Registrar reg_general("GeneralShape", define_general);
rt::Registrar reg_2d("_SectionPrototype2D", define_2d);

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace
