"""Start-up of zarnik.external.crestal.crestal: imports, __all__, classes, bases, docstrings,
abstract bases and the enumeration defaults computed once."""
from __future__ import annotations

import abc
import base64
import enum
import gzip
import inspect
import io
import json
import math
import subprocess
import sys
import textwrap
import typing
import xml.etree.ElementTree

import pytest

import zarnik.core as core
import zarnik.errors as errors
import zarnik.external.crestal.crestal as crestal
import zarnik.external.crestal.objects as objects
import zarnik.external.external_program as external_program

EXPORTED = ["Beam", "CompressionMember", "GeneralShape", "CrestalAnalysis", "Model", "OneWaySlab", "OpenModel",
            "OutputFileParser", "CrestalOutputFileParser", "RectSection", "SectionPrototype1D"]

OBJECT_NAMES = [
    "_OpenObject", "_ReferenceElement", "CheckMember", "CheckMember1D", "MatReinforcement", "MatConcrete",
    "MatConcreteEc2", "MatReinforcementEc2", "CrossSection", "CrossSectionParameter", "ReinforcedCrossSection",
    "ReinforcedBar", "Stirrup", "CheckSection", "StandardCheckSection", "ConcreteMemberDataEc2",
    "ExposureClassesDataEc2", "ThermalState", "BarSurface", "ReinfClass", "ReinfType", "ReinfDiagramType",
    "ReinfFabrication", "ConcDiagramType", "ConcAggregateType", "ConcCementClass", "ConcDependentParams",
    "CrossSectionType", "CheckSectionExtreme", "LoadingSLS", "LoadingULS", "MemberType", "TwoWaySlabType",
    "CalculationSetup", "ConcreteMaterial", "ReinforcementMaterial", "_MATERIAL_NAMES", "_MATERIAL_PROPERTIES",
    "CodeSettings", "ProjectData", "FatigueLoading", "CrossSectionComponent",
]

# Creation order, bases and documentation of the classes.
CLASSES = [
    ("CrestalAnalysis", ("ExternalProgram",), ...),  # a usage text
    ("_Model", ("object",), None),
    ("_EnumEncoder", ("JSONEncoder",), " To auto-serialize Enum type. "),
    ("OpenModel", ("_Model",), None),
    ("_SectionPrototype", ("ABC",), " Abstract base class of all section prototypes. "),
    ("SectionPrototype1D", ("_SectionPrototype", "ABC"), " Abstract base class of all 1D (beam-like) section prototypes. "),
    ("RectSection", ("SectionPrototype1D",), None),
    ("GeneralShape", ("SectionPrototype1D",), None),
    ("_SectionPrototype2D", ("_SectionPrototype", "ABC"), " Abstract base class of all 2D (plate-like) section prototypes. "),
    ("Member", ("object",), " Base class of all member types. "),
    ("Beam", ("Member",), "\n    Do not use this __init__ directly, but create the object by :meth:`Model.create_beam`.\n    "),
    ("CompressionMember", ("Member",),
     "\n    Do not use this __init__ directly, but create the object by :meth:`Model.create_compression_member`.\n    "),
    ("OneWaySlab", ("Member",),
     "\n    Do not use this __init__ directly, but create the object by :meth:`Model.create_one_way_slab`.\n    "),
    ("Model", ("_Model",), None),
    ("CrestalOutputFileParser", ("object",), ...),  # a usage text
    ("OutputFileParser", ("object",), None),
]

MEMBERS = {
    "CrestalAnalysis": ["__init__", "_handle_execution_error", "_generate_job_content", "get_output_file",
                        "get_crestal_file"],
    "_Model": ["__init__", "project_data", "code_settings", "_create_matconcrete_ec2", "_create_matreinforcement_ec2",
               "_create_cross_section_component", "_create_cross_section_parameter", "_create_reinforced_cross_section",
               "_create_check_member1d", "_add_check_section", "_add_member_data_ec2", "generate_xml_input",
               "_serialize"],
    "_EnumEncoder": ["default"],
    "OpenModel": ["__init__", "create_matconcrete_ec2", "create_matreinforcement_ec2", "create_cross_section_component",
                  "create_cross_section_parameter", "create_reinforced_cross_section", "create_check_member1d",
                  "add_check_section", "add_member_data_ec2"],
    "Member": ["__init__", "bars", "stirrups", "extremes", "create_bar", "create_bar_layer", "create_stirrup",
               "create_extreme"],
    "Model": ["__init__", "create_concrete_material", "create_reinforcement_material", "_create_1d_section",
              "create_beam", "create_compression_member", "create_one_way_slab"],
    **{name: ["__init__", "_type", "_parameters"]
       for name in ("_SectionPrototype", "SectionPrototype1D", "RectSection", "GeneralShape", "_SectionPrototype2D")},
    **{name: [] for name in ("Beam", "CompressionMember", "OneWaySlab")},
    "CrestalOutputFileParser": ["__init__", "_reset_file", "section_result", "section_results", "SectionResult"],
    "OutputFileParser": ["__init__", "section_ids", "_element_to_dict", "raw_results", "_section_element",
                         "capacity_results", "shear_results", "crack_width_results", "detailing_results",
                         "stress_limitation_results", "fatigue_results"],
}


def test_section_result_is_nested_in_the_streaming_parser():
    nested = crestal.CrestalOutputFileParser.SectionResult
    assert "SectionResult" not in vars(crestal) and nested.__bases__ == (object,)
    assert (nested.__module__, nested.__qualname__) == (crestal.__name__, "CrestalOutputFileParser.SectionResult")
    assert nested.__doc__ == " Parsed result section, on which specific results can be retrieved. "
    assert [k for k in vars(nested) if not k.startswith("__") or k == "__init__"] == [
        "__init__", "id_", "extremes", "_iter_extreme_results", "capacity", "shear", "torsion", "interaction",
        "crack_width", "detailing", "stress_limitation", "fatigue"]
    assert nested.capacity.__qualname__ == "CrestalOutputFileParser.SectionResult.capacity"
    assert nested.id_.__doc__ == " Returns the 'SectionId' of current section. "
    assert isinstance(vars(crestal.OutputFileParser)["_element_to_dict"], classmethod)


def test_all_lists_the_exported_classes_that_exist_in_order():
    assert type(crestal.__all__) is list
    assert crestal.__all__ == EXPORTED


def test_star_import_binds_exactly_all():
    namespace: dict = {}
    exec("from zarnik.external.crestal.crestal import *", namespace)
    assert sorted(k for k in namespace if k != "__builtins__") == sorted(crestal.__all__)


def test_imported_names():
    g = vars(crestal)
    assert (g["base64"], g["gzip"], g["json"], g["math"]) == (base64, gzip, json, math)
    assert g["ET"] is xml.etree.ElementTree
    assert (g["ABC"], g["abstractmethod"], g["Enum"]) == (abc.ABC, abc.abstractmethod, enum.Enum)
    assert (g["BytesIO"], g["StringIO"]) == (io.BytesIO, io.StringIO)
    for name in ("List", "Tuple", "Dict", "Any", "Optional", "Union", "Sequence", "BinaryIO", "Iterator"):
        assert g[name] is getattr(typing, name)
    for name in OBJECT_NAMES:
        assert g[name] is getattr(objects, name), name
    assert (g["ExternalProgram"], g["_JobContent"]) == (external_program.ExternalProgram, external_program._JobContent)
    for name in ("ExecutionError", "ParsingError", "InternalError"):
        assert g[name] is getattr(errors, name)
    assert (g["_post_on_addon_endpoint"], g["File"]) == (core._post_on_addon_endpoint, core.File)


def test_objects_module_offers_13_enums_27_classes_and_2_tables():
    values = [getattr(objects, name) for name in OBJECT_NAMES]
    enums = [v for v in values if isinstance(v, type) and issubclass(v, enum.Enum)]
    classes = [v for v in values if isinstance(v, type) and not issubclass(v, enum.Enum)]
    assert (len(enums), len(classes), len(values) - len(enums) - len(classes)) == (13, 27, 2)


def test_classes_in_creation_order_with_their_bases_and_documentation():
    classes = [name for name, value in vars(crestal).items()
               if isinstance(value, type) and value.__module__ == crestal.__name__]
    assert classes == [name for name, _, _ in CLASSES]
    for name, bases, doc in CLASSES:
        cls = getattr(crestal, name)
        assert tuple(b.__name__ for b in cls.__bases__) == bases, name
        if doc is ... and name == "CrestalAnalysis":
            assert all(word in cls.__doc__ for word in ("execute", "timeout", "get_output_file", "ExecutionError"))
        elif doc is ...:
            assert all(word in cls.__doc__ for word in ("section_results", "File", "BytesIO", "capacity"))
        else:
            assert cls.__doc__ == doc, name
        assert (cls.__module__, cls.__qualname__) == ("zarnik.external.crestal.crestal", name)
    assert crestal._EnumEncoder.__bases__ == (json.JSONEncoder,)
    assert crestal.CrestalAnalysis.__bases__ == (external_program.ExternalProgram,)


@pytest.mark.parametrize("name", list(MEMBERS))
def test_members_in_definition_order(name):
    own = [k for k in vars(getattr(crestal, name)) if (not k.startswith("__") or k == "__init__") and k != "_abc_impl"]
    assert own == MEMBERS[name]


def test_member_kinds_are_plain_without_members_of_their_own():
    for name in ("Beam", "CompressionMember", "OneWaySlab"):
        cls = getattr(crestal, name)
        assert cls.__bases__ == (crestal.Member,) and set(vars(cls)) == {"__module__", "__doc__"}
    assert len({crestal.Beam, crestal.CompressionMember, crestal.OneWaySlab}) == 3
    assert not issubclass(crestal.Model, crestal.OpenModel) and not issubclass(crestal.OpenModel, crestal.Model)


@pytest.mark.parametrize("name", ["_SectionPrototype", "SectionPrototype1D", "_SectionPrototype2D"])
def test_abstract_prototypes_cannot_be_created(name):
    cls = getattr(crestal, name)
    assert type(cls) is abc.ABCMeta
    assert cls.__abstractmethods__ == frozenset({"__init__", "_type", "_parameters"})
    with pytest.raises(TypeError, match="abstract"):
        cls() if name != "_SectionPrototype2D" else cls(0.2)
    assert isinstance(vars(cls)["_type"], property) and vars(cls)["_type"].__isabstractmethod__


def test_concrete_prototypes_can_be_created():
    assert type(crestal.RectSection) is abc.ABCMeta
    crestal.RectSection(0.5, 1.0)
    crestal.GeneralShape([(0, 0), (1, 0), (0, 1)])


DEFAULTS = [
    ("_Model", "_create_matconcrete_ec2", "cement_class", objects.ConcCementClass.R),
    ("_Model", "_create_matconcrete_ec2", "aggregate_type", objects.ConcAggregateType.QUARTZITE),
    ("_Model", "_create_matconcrete_ec2", "diagram_type", objects.ConcDiagramType.PARABOLIC),
    ("OpenModel", "create_matconcrete_ec2", "cement_class", objects.ConcCementClass.R),
    ("Model", "create_concrete_material", "diagram_type", objects.ConcDiagramType.PARABOLIC),
    ("_Model", "_create_matreinforcement_ec2", "bar_surface", objects.BarSurface.RIBBED),
    ("_Model", "_create_matreinforcement_ec2", "class_", objects.ReinfClass.B),
    ("_Model", "_create_matreinforcement_ec2", "type_", objects.ReinfType.BARS),
    ("_Model", "_create_matreinforcement_ec2", "fabrication", objects.ReinfFabrication.HOT_ROLLED),
    ("_Model", "_create_matreinforcement_ec2", "diagram_type", objects.ReinfDiagramType.BILINEAR_INCLINED),
    ("OpenModel", "create_matreinforcement_ec2", "diagram_type", objects.ReinfDiagramType.BILINEAR_INCLINED),
    ("Model", "create_reinforcement_material", "type_", objects.ReinfType.BARS),
    ("Model", "create_reinforcement_material", "fabrication", objects.ReinfFabrication.HOT_ROLLED),
]


@pytest.mark.parametrize("cls, method, parameter, member", DEFAULTS)
def test_enumeration_defaults_are_the_members_held_at_load(cls, method, parameter, member):
    function = getattr(getattr(crestal, cls), method)
    default = inspect.signature(function).parameters[parameter].default
    assert default is member
    defaults = (function.__defaults__ or ()) + tuple((function.__kwdefaults__ or {}).values())
    assert any(d is member for d in defaults)


def run_isolated(code):
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True)


def test_enumeration_defaults_are_looked_up_once_while_the_class_is_created():
    result = run_isolated(
        """
        import zarnik.external.crestal.objects as objects
        lookups = []
        original = objects.ConcCementClass.R
        class Spy:
            def __getattr__(self, name):
                lookups.append(name)
                return original
        objects.ConcCementClass = Spy()
        import zarnik.external.crestal.crestal as crestal
        model = crestal.OpenModel()
        model.create_matconcrete_ec2(objects.ConcreteMaterial.C20_25)
        model.create_matconcrete_ec2(objects.ConcreteMaterial.C20_25)
        crestal.Model().create_concrete_material(objects.ConcreteMaterial.C20_25)
        print(lookups)
        """
    )
    assert result.returncode == 0, result.stderr
    assert result.stdout.strip() == "['R', 'R', 'R']"  # _Model, OpenModel, Model; none per call


@pytest.mark.parametrize(
    "patch, error",
    [
        ("objects.ReinfType = type('ReinfType', (), {})", "AttributeError"),
        ("del objects.Stirrup", "ImportError: cannot import name 'Stirrup'"),
        ("import zarnik.errors as e; del e.InternalError", "ImportError: cannot import name 'InternalError'"),
    ],
)
def test_a_missing_outside_name_ends_the_load(patch, error):
    result = run_isolated(
        f"""
        import zarnik.external.crestal.objects as objects
        {patch}
        import zarnik.external.crestal.crestal
        """
    )
    assert result.returncode == 1 and error in result.stderr.splitlines()[-1], result.stderr
