"""A kit module replaced before one of ours is loaded, as an app's tests do with a mock: a class
statement's base then has a metaclass that returns no class. Each module binds whatever the
metaclass returned, as the class statement does, takes nothing of it for a class of its own, and
the modules imported the ordinary way keep their classes and results.
"""
import importlib.util
import sys
import types
import unittest.mock

import pytest

import zarnik.external.brasko
import zarnik.external.crestal.crestal
import zarnik.external.draftmere.draftmere
import zarnik.external.quarvel
import zarnik.geometry as g

# The kit modules each takes classes or functions from.
KITS = {
    "zarnik.geometry": ["zarnik.core", "zarnik._vendor"],
    "zarnik.external.crestal.crestal": ["zarnik.external.crestal.objects", "zarnik.external.external_program",
                                        "zarnik.errors", "zarnik.core"],
    "zarnik.external.quarvel": ["zarnik.external.external_program", "zarnik.core", "zarnik.errors"],
    "zarnik.external.draftmere.draftmere": ["zarnik.external.draftmere.enums", "zarnik.external._draftmere",
                                            "zarnik.external._worker"],
    "zarnik.external.brasko": ["zarnik.external.python"],
}

# The class statements whose base comes from the kit module: each binds what the metaclass returned.
SUBCLASSES = {
    ("zarnik.external.crestal.crestal", "zarnik.external.external_program"): ["CrestalAnalysis"],
    ("zarnik.external.quarvel", "zarnik.external.external_program"): ["QuarvelAnalysis"],
    ("zarnik.external.draftmere.draftmere", "zarnik.external._draftmere"): ["DraftmereConnection"],
    ("zarnik.external.brasko", "zarnik.external.python"): ["BraskoAnalysis"],
}

# Where the body itself uses the substitute and fails, as the same statements in Python fail: a
# default made by calling `Color`, a class attribute read from an enumeration, `__all__` of the
# enumerations. A mock answers the first two.
FAILS = {
    ("zarnik.geometry", "zarnik.core"): (TypeError, {"MagicMock"}),
    ("zarnik.external.crestal.crestal", "zarnik.external.crestal.objects"): (AttributeError, {"MagicMock"}),
    ("zarnik.external.draftmere.draftmere", "zarnik.external.draftmere.enums"): (ImportError, set()),
}


def a_function():
    return None


RETURNS = {"int": 7, "function": a_function, "str": "made", "None": None}
KINDS = ["MagicMock", *RETURNS]


def substitute(kit, kind):
    """The kit module as the app puts it: a mock, or a module whose every name is a class whose
    metaclass returns RETURNS[kind] for any class statement based on it."""
    if kind == "MagicMock":
        return unittest.mock.MagicMock(), None
    made = RETURNS[kind]

    class Meta(type):
        def __new__(mcls, name, bases, ns, **kwargs):
            return made if bases else super().__new__(mcls, name, bases, ns)

    base = Meta("Base", (), {})
    module = types.ModuleType(kit)

    def attribute(name):
        if name.startswith("__"):
            raise AttributeError(name)
        return base

    module.__getattr__ = attribute
    return module, made


def polylines_built_for_a_profile(transforms_made):
    """Objects the lowest profile of two builds: the kernel (a fast path) builds only the result,
    the object level many more."""
    a = g.Polyline([g.Point(0.0, 0.0), g.Point(10.0, 0.0)])
    b = g.Polyline([g.Point(0.0, -1.0), g.Point(10.0, 1.0)])
    with transforms_made:
        g.Polyline.get_lowest_or_highest_profile_x(a, b, True)
    return transforms_made.count


def workload():
    """Fast-path results of the ordinary geometry module, as plain data."""
    P = g.Point
    polygon = g.Polygon([P(0.0, 0.0), P(4.0, 0.0), P(4.0, 3.0), P(2.0, 5.0), P(0.0, 3.0)])
    arc = g.Arc(P(1.0, 1.0, 0.0), P(3.0, 1.0, 0.0), P(1.0, 3.0, 0.0))
    a = g.Polyline([P(0.0, 0.0), P(2.0, 2.0), P(4.0, 0.0)])
    b = g.Polyline([P(0.0, 1.0), P(4.0, 1.0)])
    crossings = a.intersections_with_polyline(b)
    return (polygon.cross_sectional_area, [tuple(p) for p in arc.discretize(5)],
            [(type(p).__name__, tuple(p)) for p in crossings],
            g.calculate_intersection_bounded_lines(g.Line(P(0.0, 0.0), P(4.0, 3.0)), g.Line(P(0.0, 3.0), P(4.0, 0.5))))


BEFORE = workload()
ORDINARY = {name: dict(vars(sys.modules[name])) for name in KITS}
CASES = [(m, kit, kind) for m, kits in KITS.items() for kit in kits for kind in KINDS]


@pytest.mark.parametrize("module_name, kit, kind", CASES, ids=[f"{m.split('.')[-1]}-{k}-{r}" for m, k, r in CASES])
def test_a_base_whose_metaclass_makes_no_class(monkeypatch, transforms_made, module_name, kit, kind):
    fake, made = substitute(kit, kind)
    monkeypatch.setitem(sys.modules, kit, fake)
    spec = importlib.util.find_spec(module_name)
    module = importlib.util.module_from_spec(spec)
    error, answered_by = FAILS.get((module_name, kit), (None, set()))
    if error and kind not in answered_by:
        with pytest.raises(error):
            spec.loader.exec_module(module)
    else:
        spec.loader.exec_module(module)
        for name in SUBCLASSES.get((module_name, kit), []):
            bound = vars(module)[name]
            if kind == "MagicMock":
                assert isinstance(bound, unittest.mock.MagicMock)
            else:
                assert bound is made
    monkeypatch.undo()
    del module
    assert {name: dict(vars(sys.modules[name])) for name in KITS} == ORDINARY
    assert workload() == BEFORE
    assert polylines_built_for_a_profile(transforms_made) == 1
