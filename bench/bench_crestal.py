"""The crestal model builder against a plain-Python twin (plain_crestal.py): building one
member chain with its materials, reinforcement and load, and serialising a model of many
members."""
import plain_crestal as plain
from common import paired_times, report

from zarnik.external.crestal import crestal
from zarnik.external.crestal import objects as o


def build(module):
    model = module.Model()
    concrete = model.create_concrete_material(o.ConcreteMaterial.C30_37)
    steel = model.create_reinforcement_material(o.ReinforcementMaterial.B_500B)
    beam = model.create_beam(module.RectSection(0.5, 1.0), concrete)
    for y in (-0.2, -0.1, 0.1, 0.2):
        beam.create_bar((y, -0.45), 0.025, steel)
    beam.create_extreme(fundamental=o.LoadingULS(n=-50e3, my=450e3))
    return model, beam, concrete, steel


def large(module, members=100):
    model, _, concrete, steel = build(module)
    for _ in range(members - 1):
        beam = model.create_beam(module.RectSection(0.3, 0.6), concrete)
        beam.create_bar((0.0, -0.25), 0.02, steel)
        beam.create_extreme(frequent=o.LoadingSLS(my=1e5))
    return model


def main() -> None:
    ours, theirs = large(crestal), large(plain)
    assert ours._serialize() == theirs._serialize()
    for label, a, b, number in [
        ("Model + 2 materials + beam, 4 bars, 1 extreme", lambda: build(crestal), lambda: build(plain), 2000),
        ("_serialize() of a model of 100 beams", ours._serialize, theirs._serialize, 50),
    ]:
        t_ours, t_theirs = paired_times(a, b, number)
        report(label, t_ours, "plain Python", t_theirs)
