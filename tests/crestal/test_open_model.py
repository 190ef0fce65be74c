"""OpenModel: the base factories made public one to one."""
from __future__ import annotations

import inspect
from enum import Enum

import pytest

from zarnik.external.crestal import objects as o
from zarnik.external.crestal.crestal import OpenModel, _Model

PAIRS = [
    ("create_matconcrete_ec2", "_create_matconcrete_ec2"),
    ("create_matreinforcement_ec2", "_create_matreinforcement_ec2"),
    ("create_cross_section_component", "_create_cross_section_component"),
    ("create_cross_section_parameter", "_create_cross_section_parameter"),
    ("create_reinforced_cross_section", "_create_reinforced_cross_section"),
    ("create_check_member1d", "_create_check_member1d"),
    ("add_check_section", "_add_check_section"),
    ("add_member_data_ec2", "_add_member_data_ec2"),
]


@pytest.mark.parametrize("public, base", PAIRS)
def test_same_parameters_and_defaults_as_the_base_factory(public, base):
    mine = inspect.signature(getattr(OpenModel, public)).parameters
    theirs = inspect.signature(getattr(_Model, base)).parameters
    assert [(p.name, p.default) for p in mine.values()] == [(p.name, p.default) for p in theirs.values()]
    assert all(a.default is b.default for a, b in zip(mine.values(), theirs.values()) if isinstance(a.default, Enum))
    assert getattr(OpenModel, public).__doc__


@pytest.mark.parametrize("public, base", PAIRS)
def test_each_method_makes_exactly_one_call_positionally(public, base):
    calls = []

    class Spy(OpenModel):
        pass

    setattr(Spy, base, lambda self, *args, **kwargs: calls.append((args, kwargs)) or "made")
    model = Spy()
    parameters = list(inspect.signature(getattr(OpenModel, public)).parameters.values())[1:]
    values = {p.name: f"v{i}" for i, p in enumerate(parameters) if p.kind != p.VAR_KEYWORD}
    positional = [values[p.name] for p in parameters if p.kind == p.POSITIONAL_OR_KEYWORD]
    keywords = {p.name: values[p.name] for p in parameters if p.kind == p.KEYWORD_ONLY}
    result = getattr(model, public)(*positional, **keywords)
    assert result == (None if public == "add_member_data_ec2" else "made")
    assert calls == [(tuple(values.values()), {})]


def test_parameter_keywords_are_passed_on_as_keywords():
    model = OpenModel()
    mat = model.create_matconcrete_ec2(o.ConcreteMaterial.C12_15)
    section = model.create_cross_section_parameter(o.CrossSectionType.RECT, mat, Width=0.3, Height=0.5)
    named = model.create_cross_section_parameter(o.CrossSectionType.O, mat, "round", D=0.4)
    assert (section.name, section.parameters, named.name, named.parameters) == (
        "", {"Width": 0.3, "Height": 0.5}, "round", {"D": 0.4})


def test_keyword_only_parameters():
    model = OpenModel()
    mat = model.create_matconcrete_ec2(o.ConcreteMaterial.C12_15, "mine")
    assert mat.name == "mine"
    with pytest.raises(TypeError):
        model.create_matconcrete_ec2(o.ConcreteMaterial.C12_15, "mine", 30000)
    member = model.create_check_member1d()
    assert model.add_member_data_ec2(member, o.MemberType.BEAM, o.TwoWaySlabType.SLAB, relative_humidity=70) is None
    assert model._attribute_list[0].relative_humidity == 70
    with pytest.raises(TypeError):
        model.add_member_data_ec2(member, o.MemberType.BEAM, o.TwoWaySlabType.SLAB, o.CalculationSetup())
    with pytest.raises(TypeError):
        model.create_check_member1d(name="x", other=1)
    assert len(model._attribute_list) == 1 and len(model._check_member_list) == 1
    e = model.create_matconcrete_ec2(o.ConcreteMaterial.C12_15, e_modulus=32800)
    assert e.e_modulus == 32800 * 1000000.0


def test_results_are_the_objects_the_model_holds(endpoint, request_document):
    model = OpenModel()
    mat = model.create_matconcrete_ec2(o.ConcreteMaterial.C12_15)
    rect = model.create_cross_section_parameter(o.CrossSectionType.RECT, mat, Width=2.0, Height=2.0)
    reinforced = model.create_reinforced_cross_section(rect)
    steel = model.create_matreinforcement_ec2(o.ReinforcementMaterial.B_400A)
    member = model.create_check_member1d()
    section = model.add_check_section(member, reinforced)
    model.add_member_data_ec2(member, o.MemberType.BEAM_SLAB, o.TwoWaySlabType.SHELL_AS_PLATE)
    reinforced.create_bar((0.0, 0.0), 0.01, steel)
    section.create_extreme(frequent=o.LoadingSLS(n=1.0))
    assert model._reinforced_cross_section_list[0] is reinforced and model._check_section_list[0] is section
    endpoint.answer(b"<x/>")
    model.generate_xml_input()
    document = request_document(endpoint.calls[0][1])
    assert document["reinforced_cross_section_list"][0][1]["bars"] == [
        {"coordinates": [0.0, 0.0], "diameter": 0.01, "material": {"id": 1, "type": "MatReinforcement"}}]
    assert document["attribute_list"][0][1]["two_way_slab_type"] == o.TwoWaySlabType.SHELL_AS_PLATE.value
