"""Model: material factories with their fall-backs and the member factories that build the chain
of one checked section."""
from __future__ import annotations

import pytest

from zarnik.external.crestal import objects as o
from zarnik.external.crestal.crestal import (Beam, CompressionMember, GeneralShape, Model, OneWaySlab, OpenModel,
                                              RectSection)


@pytest.fixture
def model():
    return Model()


@pytest.fixture
def concrete(model):
    return model.create_concrete_material(o.ConcreteMaterial.C30_37)


def test_constructor_is_keyword_only():
    data = o.ProjectData("p")
    assert Model(project_data=data).project_data is data
    with pytest.raises(TypeError):
        Model(data)
    with pytest.raises(TypeError):
        OpenModel(data)


def test_concrete_material_defaults_and_fck(model):
    m = model.create_concrete_material(o.ConcreteMaterial.C20_25, fck=30)
    assert (m.fck, m.unit_mass, m.stone_diameter, m.name) == (30 * 1000000.0, 2500, 0.016, "C20/25")
    assert (m.e_modulus, m.g_modulus, m.poisson) == (32800 * 1000000.0, 13667 * 1000000.0, 0.2)
    assert model.create_concrete_material(o.ConcreteMaterial.C20_25, "own", fck=0).fck == 20 * 1000000.0
    with pytest.raises(TypeError):
        model.create_concrete_material(o.ConcreteMaterial.C20_25, "own", 2400)
    assert model._mat_concrete_list[1].name == "own"


@pytest.mark.parametrize(
    "kwargs, fyk, ratio",
    [
        ({}, 500, 1.08),
        ({"fyk": 550}, 550, 1.08),
        ({"fyk": 0}, 500, 1.08),
        ({"ftk_by_fyk": 1.15}, 500, 1.15),
        ({"fyk": 450, "ftk_by_fyk": 1.1}, 450, 1.1),
    ],
)
def test_reinforcement_material_resolves_the_strengths_itself(model, kwargs, fyk, ratio):
    m = model.create_reinforcement_material(o.ReinforcementMaterial.B_500B, **kwargs)
    assert (m.fyk, m.ftk_by_fyk, m.ftk) == (fyk * 1000000.0, ratio, fyk * ratio * 1000000.0)
    assert (m.epsuk, m.unit_mass, m.e_modulus) == (50 * 0.0001, 7850, 200000 * 1000000.0)


def test_reinforcement_material_asks_the_table_only_for_missing_values(model):
    m = model.create_reinforcement_material("unknown", "own", fyk=500, ftk_by_fyk=1.1, epsuk=50)
    assert m.ftk == 500 * 1.1 * 1000000.0
    with pytest.raises(KeyError):
        model.create_reinforcement_material("unknown", "own", fyk=500)


def test_beam_builds_the_whole_chain(model, concrete):
    beam = model.create_beam(RectSection(0.5, 1.0), concrete)
    assert type(beam) is Beam
    (section,) = model._cross_section_list
    (reinforced,) = model._reinforced_cross_section_list
    (member,) = model._check_member_list
    (check,) = model._check_section_list
    (data,) = model._attribute_list
    assert (type(section), section.id, section.name, section.cross_section_type, section.parameters) == (
        o.CrossSectionParameter, 1, "", o.CrossSectionType.RECT, {"Width": 0.5, "Height": 1.0})
    assert section.material.id == concrete.id
    assert (reinforced.id, reinforced.name, member.id, member.name, check.id, check.description) == (
        1, "R1", 1, "M 1", 1, "S1")
    assert (data.member.id, data.member_type, data.two_way_slab_type) == (1, o.MemberType.BEAM, o.TwoWaySlabType.SLAB)
    assert beam._crestal is reinforced and beam._check_section is check and beam.bars is reinforced.bars


@pytest.mark.parametrize(
    "factory, kind, member_type",
    [
        ("create_beam", Beam, o.MemberType.BEAM),
        ("create_compression_member", CompressionMember, o.MemberType.COLUMN),
        ("create_one_way_slab", OneWaySlab, o.MemberType.BEAM_SLAB),
    ],
)
def test_member_kinds(model, concrete, factory, kind, member_type):
    first = getattr(model, factory)(RectSection(0.3, 0.3), concrete)
    second = getattr(model, factory)(RectSection(0.3, 0.3), concrete, name="", crestal_name="", design_member_name="")
    assert type(first) is kind and type(second) is kind
    assert [(d.member_type, d.two_way_slab_type) for d in model._attribute_list] == [
        (member_type, o.TwoWaySlabType.SLAB)] * 2
    assert [(r.name, m.name, s.description) for r, m, s in zip(
        model._reinforced_cross_section_list, model._check_member_list, model._check_section_list)] == [
        ("R1", "M 1", "S1"), ("R2", "M 2", "S2")]


def test_given_names_and_member_data(model, concrete):
    setup, exposure = o.CalculationSetup(), o.ExposureClassesDataEc2("XC3")
    model.create_beam(RectSection(0.3, 0.6), concrete, name="check", crestal_name="section", design_member_name="girder",
                      calculation_control=setup, exposure_classes=exposure, coeff_kx=0.8, creep_coefficient=2.0,
                      relative_humidity=80)
    assert model._cross_section_list[0].name == ""
    assert (model._reinforced_cross_section_list[0].name, model._check_member_list[0].name,
            model._check_section_list[0].description) == ("section", "girder", "check")
    data = model._attribute_list[0]
    assert (data.calculation_setup, data.exposure_class_data, data.coeff_kx_for_wmax, data.creep_coefficient,
            data.relative_humidity) == (setup, exposure, 0.8, 2.0, 80)
    with pytest.raises(TypeError):
        model.create_beam(RectSection(0.3, 0.6), concrete, setup)


def test_general_shape_gives_a_component_section(model, concrete):
    outline = [(0, 0), (1, 0), (0, 1)]
    model.create_beam(GeneralShape(outline), concrete, name="named")
    holes = [[(0.1, 0.1), (0.2, 0.1), (0.1, 0.2)]]
    model.create_beam(GeneralShape(outline, openings=holes), concrete)
    first, second = model._cross_section_list
    assert (type(first), first.name, first.id, second.id) == (o.CrossSectionComponent, "", 1, 2)
    assert first.components[0]["openings"] == [] and len(second.components[0]["openings"]) == 1
    assert first.components[0]["material"].id == concrete.id


def test_general_shape_subclass_and_the_create_component_call(model, concrete):
    calls = []

    class Recording(o.CrossSectionComponent):
        def create_component(self, *args, **kwargs):
            calls.append((args, kwargs))

    class Shape(GeneralShape):
        pass

    model._create_cross_section_component = lambda: Recording(1, "")
    outline = [(0, 0), (1, 0), (0, 1)]
    model.create_beam(Shape(outline), concrete)
    assert calls == [((outline, concrete), {"openings": None})]


class Custom(RectSection):
    """A prototype of the app's own with further parameters."""

    @property
    def _parameters(self):
        return self.parameters


@pytest.mark.parametrize(
    "parameters, error, text",
    [
        (5, TypeError, "argument after \\*\\* must be a mapping, not int"),
        ({1: 2}, TypeError, "keywords must be strings"),
        ({"name": "x"}, TypeError, "multiple values for argument 'name'"),
        ({"Depth": 1.0}, TypeError, "Depth"),
    ],
)
def test_bad_prototype_parameters_fail_with_nothing_rolled_back_before(model, concrete, parameters, error, text):
    shape = Custom(0.3, 0.3)
    shape.parameters = parameters
    with pytest.raises(error, match=text):
        model.create_beam(shape, concrete)
    assert model._cross_section_list == [] and model._check_member_list == []


def test_no_rollback_when_a_later_step_fails(model, concrete):
    def fail(name=None):
        raise RuntimeError("no member")

    model._create_check_member1d = fail
    with pytest.raises(RuntimeError):
        model.create_beam(RectSection(0.3, 0.3), concrete)
    assert len(model._cross_section_list) == 1 and len(model._reinforced_cross_section_list) == 1
    assert model._check_section_list == []


@pytest.mark.parametrize(
    "pair, error",
    [((1,), "not enough values to unpack \\(expected 2, got 1\\)"), ((1, 2, 3), "too many values to unpack"),
     (None, "cannot unpack non-iterable NoneType object")],
)
def test_member_factory_unpacks_the_pair(model, concrete, pair, error):
    model._create_1d_section = lambda *args, **kwargs: pair
    with pytest.raises((TypeError, ValueError), match=error):
        model.create_beam(RectSection(0.3, 0.3), concrete)


def test_prototype_without_its_members_fails_with_attribute_error(model, concrete):
    with pytest.raises(AttributeError):
        model.create_beam(object(), concrete)


def test_additions_through_a_member_reach_the_next_serialisation(model, concrete):
    steel = model.create_reinforcement_material(o.ReinforcementMaterial.B_400A)
    beam = model.create_beam(RectSection(0.5, 1.0), concrete)
    slab = model.create_one_way_slab(RectSection(1.0, 0.2), concrete)
    beam.create_bar((0.1, -0.45), 0.016, steel)
    beam.create_extreme(fundamental=o.LoadingULS(n=-1000.0, my=250000.0))
    document = model._serialize()
    reinforced = document["reinforced_cross_section_list"]
    assert [len(entry[1]["bars"]) for entry in reinforced] == [1, 0]
    assert document["check_section_list"][0][1]["extremes"][0]["fundamental"] == {"n": -1000.0, "my": 250000.0,
                                                                                  "mz": 0.0}
    assert slab.extremes == []
