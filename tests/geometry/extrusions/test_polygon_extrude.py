"""Polygon.extrude: a closed, flat, clockwise copy of the outline handed to Extrusion."""
import inspect
import logging

import pytest

from zarnik.geometry import Extrusion, Line, Material, Point, Polygon


@pytest.fixture
def warnings_logged(caplog):
    caplog.set_level(logging.WARNING, logger="zarnik")
    return lambda: [r.getMessage() for r in caplog.records if r.name == "zarnik"]


def line():
    return Line(Point(0, 0, 0), Point(0, 0, 1))


@pytest.mark.parametrize(
    "points,expected",
    [
        ([(0, 0), (1, 0), (1, 1), (0, 1)], [(0, 0), (0, 1), (1, 1), (1, 0), (0, 0)]),  # counter-clockwise: reversed
        ([(0, 0), (0, 1), (1, 1), (1, 0)], [(0, 0), (0, 1), (1, 1), (1, 0), (0, 0)]),  # clockwise: kept
    ],
)
def test_profile_is_closed_and_clockwise(points, expected, warnings_logged):
    polygon = Polygon([Point(*p) for p in points])
    e = polygon.extrude(line())
    assert type(e) is Extrusion and [(p.x, p.y, p.z) for p in e.profile] == [(x, y, 0) for x, y in expected]
    assert e.profile[0] is e.profile[-1] and all(type(p) is Point for p in e.profile)
    assert all(p is not q for p, q in zip(e.profile, polygon.points))
    assert warnings_logged() == []


def test_options_are_keyword_only_and_passed_on():
    assert [p.kind for p in inspect.signature(Polygon.extrude).parameters.values()][2:] == [
        inspect.Parameter.KEYWORD_ONLY] * 3
    steel, path = Material("steel"), line()
    e = Polygon([Point(0, 0), Point(0, 1), Point(1, 1)]).extrude(path, profile_rotation=30, material=steel,
                                                                  identifier="slab")
    assert e.line is path and e._profile_rotation == 30 and e.material is steel and e._identifier == "slab"
    with pytest.raises(TypeError):
        Polygon([Point(0, 0), Point(0, 1), Point(1, 1)]).extrude(path, 30)


def test_polygon_material_transformation_and_identifier_are_not_passed_on():
    polygon = Polygon([Point(0, 0), Point(0, 1), Point(1, 1)], material=Material("glass"), identifier="p")
    polygon.translate((5, 5, 5))
    e = polygon.extrude(line())
    assert e.material.name == "default-material" and e._identifier is None
    assert [(p.x, p.y) for p in e.profile] == [(0, 0), (0, 1), (1, 1), (0, 0)]


def test_points_off_the_plane_fail_although_the_profile_would_be_flat():
    with pytest.raises(ValueError, match="Points should line in x,y-plane"):
        Polygon([Point(0, 0, 2), Point(0, 1, 2), Point(1, 1, 2)]).extrude(line())


def test_extrusion_is_looked_up_by_name_at_the_call(monkeypatch):
    import zarnik.geometry as g

    made = []

    class Recording(Extrusion):
        def __init__(self, *args, **kwargs):
            made.append((args[2], kwargs))
            super().__init__(*args, **kwargs)

    monkeypatch.setattr(g, "Extrusion", Recording)
    e = Polygon([Point(0, 0), Point(0, 1), Point(1, 1)]).extrude(line())
    assert type(e) is Recording and made == [(0, {"material": None, "identifier": None})]
