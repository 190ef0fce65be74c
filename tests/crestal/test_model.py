"""_Model and its factories: collections, ids, default names, unit conversions, references and
fall-backs, run on both builders that share them."""
from __future__ import annotations

import pytest

from zarnik.external.crestal import objects as o
from zarnik.external.crestal.crestal import Model, OpenModel, _Model

COLLECTIONS = ["_mat_concrete_list", "_mat_reinforcement_list", "_cross_section_list",
               "_reinforced_cross_section_list", "_check_member_list", "_check_section_list", "_attribute_list"]


@pytest.fixture(params=[_Model, OpenModel, Model])
def model(request):
    return request.param()


def test_new_model_holds_empty_collections_and_its_own_defaults(model):
    assert list(vars(model)) == COLLECTIONS + ["_project_data", "_code_settings"]
    assert all(getattr(model, name) == [] for name in COLLECTIONS)
    assert type(model.project_data) is o.ProjectData and type(model.code_settings) is o.CodeSettings
    other = type(model)()
    assert other.project_data is not model.project_data and other._mat_concrete_list is not model._mat_concrete_list


@pytest.mark.parametrize("project_data", [None, 0, "", False])
def test_given_project_data_is_kept_and_a_false_one_replaced(project_data):
    data = o.ProjectData("bridge")
    model = _Model(data)
    assert model.project_data is data and type(model.code_settings) is o.CodeSettings
    assert type(_Model(project_data, code_settings=project_data).project_data) is o.ProjectData


def test_properties_are_read_only(model):
    with pytest.raises(AttributeError):
        model.project_data = o.ProjectData()


def concrete(model, *args, **kwargs):
    return model._create_matconcrete_ec2(o.ConcreteMaterial.C30_37, *args, **kwargs)


def reinforcement(model, *args, **kwargs):
    return model._create_matreinforcement_ec2(o.ReinforcementMaterial.B_500B, *args, **kwargs)


def test_ids_and_default_names_per_collection(model):
    c1 = concrete(model)
    r1 = reinforcement(model, "rebar")
    c2 = concrete(model, "")
    comp1 = model._create_cross_section_component()
    par2 = model._create_cross_section_parameter(o.CrossSectionType.RECT, c1, Width=0.3, Height=0.5)
    comp3 = model._create_cross_section_component("deck")
    rc1 = model._create_reinforced_cross_section(par2)
    rc2 = model._create_reinforced_cross_section(comp1, "")
    rc3 = model._create_reinforced_cross_section(comp3, "mine")
    m1 = model._create_check_member1d()
    m2 = model._create_check_member1d(None)
    s1 = model._add_check_section(m1, rc1)
    s2 = model._add_check_section(m2, rc2, "mid-span")
    got = [(x.id, x.name) for x in (c1, r1, c2, comp1, par2, comp3, rc1, rc2, rc3, m1, m2)]
    assert got == [(1, "C30/37"), (1, "rebar"), (2, "C30/37"), (1, ""), (2, ""), (3, "deck"), (1, "R1"), (2, "R2"),
                   (3, "mine"), (1, "M 1"), (2, "M 2")]
    assert [(s.id, s.description) for s in (s1, s2)] == [(1, "S1"), (2, "mid-span")]
    assert model._mat_concrete_list == [c1, c2] and model._mat_reinforcement_list == [r1]
    assert model._cross_section_list == [comp1, par2, comp3]
    assert model._reinforced_cross_section_list == [rc1, rc2, rc3]
    assert model._check_member_list == [m1, m2] and model._check_section_list == [s1, s2]
    assert all(type(x.id) is int for x in (c1, par2, rc3, m2, s2))


def test_references_carry_the_id_and_type_name_of_what_they_name(model):
    c1, c2 = concrete(model), concrete(model)
    par = model._create_cross_section_parameter(o.CrossSectionType.RECT, c2, "beam", Width=0.3, Height=0.5)
    rc = model._create_reinforced_cross_section(par)
    member = model._create_check_member1d()
    section = model._add_check_section(member, rc)
    refs = [par.material, rc.cross_section, section.member, section.reinf_section]
    assert [(type(r), r.id, r.type) for r in refs] == [
        (o._ReferenceElement, 2, "MatConcrete"), (o._ReferenceElement, 1, "CrossSection"),
        (o._ReferenceElement, 1, "CheckMember"), (o._ReferenceElement, 1, "ReinforcedCrossSection")]
    assert (par.name, par.cross_section_type, par.parameters) == ("beam", o.CrossSectionType.RECT,
                                                                  {"Width": 0.3, "Height": 0.5})


def test_only_the_referenced_id_is_read():
    class Foreign:
        id = 42

    rc = _Model()._create_reinforced_cross_section(Foreign())
    assert rc.cross_section.id == 42
    with pytest.raises(AttributeError):
        _Model()._create_reinforced_cross_section(object())


def test_concrete_material_in_pa_with_table_fallbacks(model):
    m = concrete(model)
    assert (m.e_modulus, m.g_modulus, m.fck) == (32800 * 1000000.0, 13667 * 1000000.0, 30 * 1000000.0)
    assert type(m.e_modulus) is float and type(m.unit_mass) is int and m.unit_mass == 2500
    assert (m.poisson, m.specific_heat, m.thermal_expansion, m.thermal_conductivity) == (0.2, 0.6, 1e-05, 45)
    assert (m.is_default, m.order_in_code, m.stone_diameter) == (False, 1, 0.016)
    assert (m.cement_class, m.aggregate_type, m.diagram_type) == (
        o.ConcCementClass.R, o.ConcAggregateType.QUARTZITE, o.ConcDiagramType.PARABOLIC)
    assert (m.silica_fume, m.plain_concrete_diagram, m.dep_params) == (False, False, None)
    assert type(m.thermal_state) is o.ThermalState
    assert concrete(model, fck_28=45).fck == 45 * 1000000.0
    assert concrete(model, fck_28=0).fck == 30 * 1000000.0
    state = o.ThermalState()
    assert concrete(model, thermal_state=state).thermal_state is state


def test_reinforcement_material_in_pa_with_table_fallbacks(model):
    m = reinforcement(model)
    assert (m.e_modulus, m.g_modulus, m.unit_mass) == (200000 * 1000000.0, 83333 * 1000000.0, 7850)
    assert (m.fyk, m.ftk_by_fyk, m.epsuk) == (500 * 1000000.0, 1.08, 50 * 0.0001)
    assert m.ftk == 500 * 1.08 * 1000000.0
    assert (m.bar_surface, m.class_, m.type_, m.fabrication, m.diagram_type) == (
        o.BarSurface.RIBBED, o.ReinfClass.B, o.ReinfType.BARS, o.ReinfFabrication.HOT_ROLLED,
        o.ReinfDiagramType.BILINEAR_INCLINED)
    given = reinforcement(model, fyk=550, ftk_by_fyk=1.2, epsuk=250)
    # ftk stays the base material's own tensile strength when fyk and the ratio are given.
    assert (given.fyk, given.ftk_by_fyk, given.epsuk, given.ftk) == (
        550 * 1000000.0, 1.2, 250 * 0.0001, 500 * 1.08 * 1000000.0)
    assert reinforcement(model, ftk=600).ftk == 600 * 1000000.0
    zero = reinforcement(model, fyk=0, ftk_by_fyk=0, epsuk=0, ftk=0)
    assert (zero.fyk, zero.ftk_by_fyk, zero.epsuk, zero.ftk) == (m.fyk, m.ftk_by_fyk, m.epsuk, m.ftk)


def test_tables_are_read_only_for_values_that_fall_back():
    model = _Model()
    m = model._create_matconcrete_ec2("no such base", "own", fck_28=25)
    assert (m.name, m.fck) == ("own", 25 * 1000000.0)
    r = model._create_matreinforcement_ec2("no such base", "own", fyk=500, ftk_by_fyk=1.1, epsuk=50, ftk=550)
    assert r.ftk == 550 * 1000000.0
    for call in (lambda: model._create_matconcrete_ec2("no such base", fck_28=25),
                 lambda: model._create_matconcrete_ec2("no such base", "own"),
                 lambda: model._create_matreinforcement_ec2("no such base", "own", fyk=500, ftk_by_fyk=1.1, epsuk=50)):
        with pytest.raises(KeyError, match="no such base"):
            call()
    assert [x.id for x in model._mat_concrete_list] == [1] and len(model._mat_reinforcement_list) == 1


@pytest.mark.parametrize(
    "call, error",
    [
        (lambda m, c: m._create_matconcrete_ec2(o.ConcreteMaterial.C20_25, e_modulus=None), TypeError),
        (lambda m, c: m._create_matreinforcement_ec2(o.ReinforcementMaterial.B_400A, g_modulus="x"), TypeError),
        (lambda m, c: m._create_cross_section_parameter(o.CrossSectionType.RECT, c, Depth=1.0), TypeError),
        (lambda m, c: m._create_cross_section_parameter(o.CrossSectionType.RECT, object()), AttributeError),
        (lambda m, c: m._create_cross_section_parameter(o.CrossSectionType.RECT, c, name="x", **{"name": 1}),
         TypeError),
    ],
)
def test_failing_factory_appends_nothing_and_uses_up_no_id(call, error):
    model = _Model()
    mat = model._create_matconcrete_ec2(o.ConcreteMaterial.C20_25)
    model._create_cross_section_component()
    with pytest.raises(error):
        call(model, mat)
    assert len(model._mat_concrete_list) == 1 and len(model._mat_reinforcement_list) == 0
    assert len(model._cross_section_list) == 1
    assert model._create_cross_section_component().id == 2


def test_member_data_appends_one_entry_per_call_and_returns_none(model):
    member = model._create_check_member1d()
    setup = o.CalculationSetup()
    assert model._add_member_data_ec2(member, o.MemberType.BEAM, o.TwoWaySlabType.SLAB, setup, 1.0) is None
    assert model._add_member_data_ec2(member, o.MemberType.BEAM, o.TwoWaySlabType.SLAB) is None
    first, second = model._attribute_list
    assert (first.member.id, first.member.type, first.member_type, first.two_way_slab_type) == (
        1, "CheckMember", o.MemberType.BEAM, o.TwoWaySlabType.SLAB)
    assert (first.calculation_setup, first.coeff_kx_for_wmax, first.exposure_class_data) == (setup, 1.0, None)
    assert (second.calculation_setup, second.creep_coefficient, second.relative_humidity) == (None, None, None)


def test_factories_hand_over_other_values_unchanged(model):
    m = concrete(model, poisson=0.25, unit_mass=2400.5, stone_diameter=0.032, silica_fume=True)
    assert (m.poisson, m.unit_mass, m.stone_diameter, m.silica_fume) == (0.25, 2400.5, 0.032, True)


def test_subclasses_keep_their_own_collections_and_overrides():
    class Logged(_Model):
        def _create_check_member1d(self, name=None):
            return super()._create_check_member1d(name or "logged")

    model = Logged()
    assert model._create_check_member1d().name == "logged"


CONCRETE_PASSED = ["poisson", "unit_mass", "specific_heat", "thermal_expansion", "thermal_conductivity", "is_default",
                   "order_in_code", "stone_diameter", "cement_class", "aggregate_type", "diagram_type", "silica_fume",
                   "plain_concrete_diagram", "dep_params"]
REINFORCEMENT_PASSED = ["poisson", "unit_mass", "specific_heat", "thermal_expansion", "thermal_conductivity",
                        "is_default", "order_in_code", "bar_surface", "class_", "type_", "fabrication", "diagram_type"]


@pytest.mark.parametrize("make, passed", [(concrete, CONCRETE_PASSED), (reinforcement, REINFORCEMENT_PASSED)])
def test_material_arguments_swapped_between_fields(model, make, passed):
    values = {name: f"<{name}>" for name in passed}
    m = make(model, **values)
    assert {name: getattr(m, name) for name in passed} == values
