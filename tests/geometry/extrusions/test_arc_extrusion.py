"""ArcExtrusion: one straight Extrusion per chord of the arc's discretisation."""
import logging
import math

import numpy as np
import pytest

import zarnik.geometry as g
from zarnik.geometry import Arc, ArcExtrusion, Extrusion, Group, Material, Point

CCW = "An Extrusion is made with a counter-clockwise circumference. This is not supported."
PROFILE = [(1, 1), (1, 2), (3, 2), (3, 1), (1, 1)]
S = 1 / math.sqrt(2)


@pytest.fixture
def warnings_logged(caplog):
    caplog.set_level(logging.WARNING, logger="zarnik")
    return lambda: [r.getMessage() for r in caplog.records if r.name == "zarnik"]


def profile():
    return [Point(*c) for c in PROFILE]


def quarter():
    return Arc(Point(1, 1, 0), Point(3, 1, 0), Point(1, 3, 0))


def frame(segment):
    m = segment.transformation[:3, :3]
    return m[:, 0], m[:, 1], m[:, 2]


def test_segments_follow_the_chords_with_shared_profile_and_rotation(warnings_logged):
    shape, arc = profile(), quarter()
    a = ArcExtrusion(shape, arc, profile_rotation=10, n_segments=10)
    segments = a._children
    assert len(segments) == 10 and all(type(s) is Extrusion for s in segments)
    assert all(s.profile is shape and s._profile_rotation == 10 for s in segments)
    assert a._profile is shape and a._arc is arc and a._profile_rotation == 10
    points = arc.discretize(11)
    for s, p, q in zip(segments, points, points[1:]):
        assert tuple(s.line.start_point) == pytest.approx(tuple(p)) and tuple(s.line.end_point) == pytest.approx(tuple(q))
        assert s._identifier is None
    np.testing.assert_array_equal(a._transformation, np.identity(4))
    assert warnings_logged() == []


def test_every_chord_runs_towards_minus_x_so_local_x_is_plus_z():
    for s in ArcExtrusion(profile(), quarter(), n_segments=10)._children:
        np.testing.assert_allclose(frame(s)[0], [0, 0, 1], atol=1e-12)


@pytest.mark.parametrize(
    "start,end,expected",
    [
        ((3, 1, 0), (1, 3, 0), [(0, 0, 1), (S, S, 0), (-S, S, 0)]),
        ((1, 3, 0), (3, 1, 0), [(0, 0, -1), (S, S, 0), (S, -S, 0)]),
    ],
)
def test_single_chord_frames(start, end, expected):
    centre = (1, 1, 0)
    arc = Arc(Point(*centre), Point(*start), Point(*end))
    (segment,) = ArcExtrusion(profile(), arc, n_segments=1)._children
    for got, want in zip(frame(segment), expected):
        np.testing.assert_allclose(got, want, atol=1e-12)
    np.testing.assert_allclose(segment.transformation[:3, 3], start, atol=1e-12)


def test_default_is_fifty_segments():
    assert len(ArcExtrusion(profile(), quarter())._children) == 50


@pytest.mark.parametrize("n", [0, -3])
def test_fewer_than_one_segment_fails_in_the_arc(n):
    with pytest.raises(ValueError, match=r"Provides at least two points \(start and end\)"):
        ArcExtrusion(profile(), quarter(), n_segments=n)


def test_a_count_that_is_not_an_integer_fails_with_a_type_error():
    with pytest.raises(TypeError):
        ArcExtrusion(profile(), quarter(), n_segments=2.5)


def test_materials_default_per_segment_or_shared():
    a = ArcExtrusion(profile(), quarter(), n_segments=3)
    materials = [s.material for s in a._children]
    assert len({id(m) for m in materials}) == 3 and all(m.name == "default-material" for m in materials)
    steel = Material("steel")
    b = ArcExtrusion(profile(), quarter(), n_segments=3, material=steel, identifier="bend")
    assert all(s.material is steel for s in b._children) and b._identifier == "bend"
    assert not hasattr(b, "material")


def test_counter_clockwise_profile_warns_once_per_segment(warnings_logged):
    ArcExtrusion(profile()[::-1], quarter(), n_segments=3)
    assert warnings_logged() == [CCW] * 3


def test_children_names_the_class():
    with pytest.raises(AttributeError, match="^'ArcExtrusion' has no attribute 'children'$"):
        ArcExtrusion(profile(), quarter(), n_segments=2).children


def test_duplicate_gives_a_group_of_duplicated_segments():
    a = ArcExtrusion(profile(), quarter(), n_segments=2)
    d = a.duplicate()
    assert type(d) is Group and len(d.children) == 2 and all(type(c) is Group for c in d.children)


def test_export_holds_every_segment_under_its_placement():
    a = ArcExtrusion(profile(), quarter(), n_segments=4)
    scene = a._to_trimesh()
    assert len(scene.geometry) == 12 and len(scene.graph.base_frame) == 32
    below_root = [n for n in scene.graph.transforms.children[scene.graph.base_frame]]
    placements = sorted(tuple(np.round(scene.graph[n][0], 9).ravel()) for n in below_root)
    assert placements == sorted(tuple(np.round(s.transformation, 9).ravel()) for s in a._children)
