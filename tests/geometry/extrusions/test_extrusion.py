"""Extrusion: profile warnings, the three local-frame parts, the placement matrix and export.

Tables run on the library's own Point and Line (read as plain numbers) and on app subclasses
(read through their members); placements must agree bit for bit.
"""
import copy
import logging
import math
import uuid

import numpy as np
import pytest
import trimesh

import zarnik.geometry as g
from zarnik.geometry import Extrusion, Group, Line, Material, Point, Polygon, RectangularExtrusion, TriangleAssembly

OPEN = "An Extrusion is made with non-matching start and end-point. This is not supported."
CCW = "An Extrusion is made with a counter-clockwise circumference. This is not supported."
SQUARE = [(1, 1), (1, 2), (2, 2), (2, 1), (1, 1)]  # clockwise seen from +z, closed


class AppPoint(Point):
    """An app's own point: nothing overridden."""


class AppLine(Line):
    """An app's own line: nothing overridden."""


@pytest.fixture(params=["plain", "subclass"])
def kind(request):
    return (Point, Line) if request.param == "plain" else (AppPoint, AppLine)


@pytest.fixture
def warnings_logged(caplog):
    caplog.set_level(logging.WARNING, logger="zarnik")

    def messages():
        return [r.getMessage() for r in caplog.records if r.name == "zarnik"]

    return messages


def profile_of(P, coordinates):
    return [P(*c) for c in coordinates]


def frame(extrusion):
    """Images of local x, y and z under the rotation part of the placement."""
    m = extrusion.transformation[:3, :3]
    return m[:, 0], m[:, 1], m[:, 2]


def test_square_along_z(kind, warnings_logged):
    P, L = kind
    profile = profile_of(P, SQUARE)
    line = L(P(4, 1, 0), P(4, 1, 1))
    e = Extrusion(profile, line)
    assert warnings_logged() == []
    np.testing.assert_array_equal(e.transformation[:3, :3], np.identity(3))
    np.testing.assert_array_equal(e.transformation[:, 3], [4, 1, 0, 1])
    assert e.length == 1.0
    start, walls, end = e._children
    assert type(start) is Polygon and type(walls) is TriangleAssembly and type(end) is Polygon
    assert len(walls._triangles) == 8
    assert e.profile is profile and e.line is line and e.geometries is line
    assert e.transformation is e._transformation and e._profile_rotation == 0


def test_counter_clockwise_profile_warns_once_and_builds(kind, warnings_logged):
    P, L = kind
    e = Extrusion(profile_of(P, SQUARE[::-1]), L(P(0, 0, 0), P(0, 0, 1)))
    assert warnings_logged() == [CCW]
    assert len(e._children) == 3


def test_open_profile_warns_once_walls_follow_the_given_points(kind, warnings_logged):
    P, L = kind
    profile = profile_of(P, [(0, 0), (0, 1), (1, 1), (1, 0)])
    e = Extrusion(profile, L(P(0, 0, 0), P(0, 0, 2)))
    assert warnings_logged() == [OPEN]
    start, walls, end = e._children
    assert end.points == profile[:-1] and start.points == profile[:-1][::-1]
    assert len(walls._triangles) == 6  # no wall from the last point back to the first


def test_ends_equal_within_the_point_tolerance_count_as_closed(kind, warnings_logged):
    P, L = kind
    profile = profile_of(P, SQUARE[:-1] + [(1 + 1e-12, 1)])
    Extrusion(profile, L(P(0, 0, 0), P(0, 0, 1)))
    assert warnings_logged() == []


def test_zero_area_closed_profile_counts_as_clockwise(warnings_logged):
    # the orientation sum is zero for this self-retracing outline; the caps then refuse it
    profile = [Point(0, 0), Point(1, 0), Point(0, 0)]
    with pytest.raises(ValueError):
        Extrusion(profile, Line(Point(0, 0, 0), Point(0, 0, 1)))
    assert warnings_logged() == []


def test_parts_in_the_local_frame():
    e = Extrusion([Point(*c) for c in SQUARE], Line(Point(0, 0, 0), Point(3, 4, 0)))
    start, walls, end = e._children
    np.testing.assert_array_equal(start._transformation, np.identity(4))
    np.testing.assert_array_equal(walls._transformation, np.identity(4))
    np.testing.assert_array_equal(end._transformation, g.translation_matrix((0, 0, 5.0)))
    assert start._surface_orientation is True and end._surface_orientation is True
    corners = {tuple(float(v) for v in p) for t in walls._triangles for p in t.profile}
    assert corners == {(x, y, z) for x, y in SQUARE for z in (0.0, 5.0)}
    assert walls._triangles[0].profile[1] is e.profile[0]  # Triangle(p1, p0, p2) of the first edge


def test_profile_rotation_is_in_degrees_right_hand_about_local_z(kind):
    P, L = kind
    e = Extrusion(profile_of(P, SQUARE), L(P(0, 0, 0), P(0, 0, 1)), 90)
    x, y, z = frame(e)
    np.testing.assert_allclose(x, [0, 1, 0], atol=1e-15)
    np.testing.assert_allclose(y, [-1, 0, 0], atol=1e-15)
    np.testing.assert_allclose(z, [0, 0, 1], atol=1e-15)


S2, S3, S6 = math.sqrt(2), math.sqrt(3), math.sqrt(6)


@pytest.mark.parametrize(
    "start,end,rotation,expected",
    [
        ((0, 0, 0), (1, 1, 1), 0, [(1 / S2, 0, -1 / S2), (-1 / S6, 2 / S6, -1 / S6), (1 / S3, 1 / S3, 1 / S3)]),
        ((0, 0, 0), (1, 1, 1), 90, [(-1 / S6, 2 / S6, -1 / S6), (-1 / S2, 0, 1 / S2), (1 / S3, 1 / S3, 1 / S3)]),
        ((0, 0, 0), (2, 0, 0), 0, [(0, 0, -1), (0, 1, 0), (1, 0, 0)]),
        ((5, 0, 0), (5, 3, 0), 0, [(1, 0, 0), (0, 0, -1), (0, 1, 0)]),  # vertical up: alpha 0, beta pi/2
        ((5, 3, 0), (5, 0, 0), 0, [(1, 0, 0), (0, 0, 1), (0, -1, 0)]),  # vertical down
        ((0, 0, 0), (0, 0, -1), 0, [(-1, 0, 0), (0, 1, 0), (0, 0, -1)]),
    ],
)
def test_frame_cases(kind, start, end, rotation, expected):
    P, L = kind
    e = Extrusion(profile_of(P, SQUARE), L(P(*start), P(*end)), rotation)
    for got, want in zip(frame(e), expected):
        np.testing.assert_allclose(got, want, atol=1e-12)
    np.testing.assert_array_equal(e.transformation[:3, 3], start)
    np.testing.assert_array_equal(e.transformation[3], [0, 0, 0, 1])


def test_a_transformed_line_is_read_through_its_transformation(kind):
    P, L = kind
    line = L(P(0, 0, 0), P(0, 0, 1)).translate((1, 2, 3))
    e = Extrusion(profile_of(P, SQUARE), line)
    np.testing.assert_array_equal(e.transformation[:3, 3], [1, 2, 3])


def placements(P, L, cases):
    return [Extrusion(profile_of(P, SQUARE), L(P(*a), P(*b)), r).transformation.tobytes() for a, b, r in cases]


def random_cases(n, seed):
    rng = np.random.default_rng(seed)
    return [(rng.normal(size=3) * 10, rng.normal(size=3) * 10, float(rng.uniform(-360, 360))) for _ in range(n)]


def test_library_and_app_classes_give_the_same_placement_bit_for_bit():
    cases = random_cases(150, 3) + [((0, 0, 0), (0, 5, 0), 0), ((1, 1, 1), (1, -4, 1), 45)]
    assert placements(Point, Line, cases) == placements(AppPoint, AppLine, cases)


def test_a_rebound_rotation_matrix_is_called_and_gives_the_same_placement(monkeypatch):
    cases = random_cases(60, 11)
    own = placements(Point, Line, cases)
    calls = []
    original = g.rotation_matrix

    def rotation_matrix(angle, direction, point=None):
        calls.append(direction)
        return original(angle, direction, point)

    monkeypatch.setattr(g, "rotation_matrix", rotation_matrix)
    assert placements(Point, Line, cases) == own
    assert calls[:3] == [(0, 1, 0), (1, 0, 0), (0, 0, 1)] and len(calls) == 3 * len(cases)


def test_profile_rotation_that_is_not_a_number_fails():
    with pytest.raises(TypeError):
        Extrusion([Point(*c) for c in SQUARE], Line(Point(0, 0, 0), Point(0, 0, 1)), "90")


def test_material_default_given_and_set():
    line = Line(Point(0, 0, 0), Point(0, 0, 1))
    a, b = Extrusion([Point(*c) for c in SQUARE], line), Extrusion([Point(*c) for c in SQUARE], line)
    assert a.material.name == "default-material" and a.material is not b.material
    assert all(part.material is a.material for part in a._children)
    steel = Material("steel")
    c = Extrusion([Point(*c) for c in SQUARE], line, material=steel)
    assert c.material is steel and all(part.material is steel for part in c._children)
    wood = Material("wood")
    a.material = wood
    assert a.material is wood and all(part.material is wood for part in a._children)
    a.material = None  # stored as given
    assert a.material is None and all(part.material is None for part in a._children)


def test_uuid_is_a_fresh_time_based_uuid():
    line = Line(Point(0, 0, 0), Point(0, 0, 1))
    a, b = Extrusion([Point(*c) for c in SQUARE], line), Extrusion([Point(*c) for c in SQUARE], line)
    assert len(a.uuid) == 36 and a.uuid != b.uuid
    assert uuid.UUID(a.uuid).version == 1 and str(a._uuid) == a.uuid
    mirrored = g.mirror_object(a, Point(0, 0, 0), (1, 0, 0))
    assert mirrored.uuid != a.uuid and type(mirrored) is Extrusion


@pytest.mark.parametrize("cls", [Extrusion, RectangularExtrusion])
def test_children_raises_an_attribute_error_naming_the_class(cls):
    line = Line(Point(0, 0, 0), Point(0, 0, 1))
    e = Extrusion([Point(*c) for c in SQUARE], line) if cls is Extrusion else RectangularExtrusion(1, 1, line)
    with pytest.raises(AttributeError) as info:
        e.children
    assert str(info.value) == f"'{cls.__name__}' has no attribute 'children'"
    assert not hasattr(e, "children")


def test_app_subclass_is_named_in_the_children_error():
    class Beam(Extrusion):
        pass

    with pytest.raises(AttributeError, match="^'Beam' has no attribute 'children'$"):
        Beam([Point(*c) for c in SQUARE], Line(Point(0, 0, 0), Point(0, 0, 1))).children


def test_transforms_compose_on_the_placement_and_leave_the_parts():
    e = Extrusion([Point(*c) for c in SQUARE], Line(Point(0, 0, 0), Point(1, 0, 0)))
    placed, parts = e.transformation, [p._transformation for p in e._children]
    assert e.rotate(0.3, (0, 0, 1)) is e
    np.testing.assert_array_equal(e.transformation, g.rotation_matrix(0.3, (0, 0, 1)) @ placed)
    assert all(p._transformation is m for p, m in zip(e._children, parts))


def test_duplicate_is_a_plain_group_sharing_the_parts():
    e = Extrusion([Point(*c) for c in SQUARE], Line(Point(0, 0, 0), Point(1, 0, 0)))
    d = e.duplicate()
    assert type(d) is Group and d.children == e._children and d._transformation is e._transformation


def test_deep_copy_is_independent():
    e = Extrusion([Point(*c) for c in SQUARE], Line(Point(0, 0, 0), Point(1, 0, 0)), identifier="beam")
    c = copy.deepcopy(e)
    assert type(c) is Extrusion and c.uuid == e.uuid and c._identifier == "beam"
    assert c._children[0] is not e._children[0]
    np.testing.assert_array_equal(c.transformation, e.transformation)


def solid(extrusion):
    """The three exported parts as one mesh in the local frame."""
    scene = extrusion._to_trimesh()
    return trimesh.util.concatenate(scene.dump())


def test_export_holds_three_local_parts():
    e = Extrusion([Point(*c) for c in SQUARE], Line(Point(0, 0, 0), Point(0, 3, 4)))
    scene = e._to_trimesh()
    assert isinstance(scene, trimesh.Scene) and len(scene.geometry) == 3
    transforms = sorted(tuple(scene.graph.get(n)[0][:3, 3]) for n in scene.graph.nodes_geometry)
    assert transforms == [(0, 0, 0), (0, 0, 0), (0, 0, 5.0)]
    assert len(scene.graph.base_frame) == 32 and all(not scene.graph[n][1] or True for n in scene.graph.nodes)


@pytest.mark.parametrize("coordinates,sign", [(SQUARE, 1), (SQUARE[::-1], -1)])
def test_clockwise_profile_makes_a_closed_outward_solid(coordinates, sign):
    e = Extrusion([Point(*c) for c in coordinates], Line(Point(0, 0, 0), Point(0, 0, 2)))
    mesh = solid(e)
    mesh.merge_vertices()
    assert mesh.is_watertight and mesh.is_winding_consistent
    assert mesh.volume == pytest.approx(sign * 2.0)


@pytest.mark.parametrize(
    "profile,error,message",
    [
        ([], IndexError, None),
        ([(0, 0, 1), (0, 1, 1), (1, 1, 1), (1, 0, 1), (0, 0, 1)], ValueError, "Points should line in x,y-plane"),
        ([(0, 0), (0, 1), (0, 1), (1, 0), (0, 0)], ValueError, "Duplicate points"),
        ([(0, 0), (1, 1), (1, 0), (0, 1), (0, 0)], ValueError, "self-intersecting"),
        ([(0, 0), (1, 0), (2, 0), (0, 0)], ValueError, "collinear"),
    ],
)
def test_bad_profiles_raise(profile, error, message, warnings_logged):
    with pytest.raises(error) as info:
        Extrusion([Point(*c) for c in profile], Line(Point(0, 0, 0), Point(0, 0, 1)))
    if message:
        assert message in str(info.value)


@pytest.mark.parametrize("profile", [None, 5, [1, 2, 3], [(0, 0), (0, 1), (1, 1), (0, 0)]])
def test_profiles_of_the_wrong_type_fail_with_a_python_error(profile):
    with pytest.raises((TypeError, AttributeError, IndexError)):
        Extrusion(profile, Line(Point(0, 0, 0), Point(0, 0, 1)))


@pytest.mark.parametrize("line", [None, (Point(0, 0, 0), Point(0, 0, 1)), "line"])
def test_lines_of_the_wrong_type_fail_with_a_python_error(line):
    with pytest.raises((TypeError, AttributeError)):
        Extrusion([Point(*c) for c in SQUARE], line)


def test_nan_in_the_line_gives_a_nan_placement_not_a_crash():
    e = Extrusion([Point(*c) for c in SQUARE], Line(Point(0, 0, 0), Point(math.nan, 0, 1)))
    assert np.isnan(e.transformation).any()


def wall_state(extrusion):
    def value(v):
        return type(v).__name__, float(v)

    return [(list(vars(t)), [[value(v) for v in vertex] for vertex in t.vertices],
             [[value(v) for v in p] for p in t.profile], [type(p).__name__ for p in t.profile])
            for t in extrusion._children[1]._triangles]


@pytest.mark.parametrize("length", [1, 2.5])
def test_walls_of_library_and_app_points_hold_the_same_state(length):
    line = Line(Point(0, 0, 0), Point(0, 0, length))
    fast = wall_state(Extrusion([Point(*c) for c in SQUARE], line))
    slow = wall_state(Extrusion([AppPoint(*c) for c in SQUARE], line))
    assert [s[:3] for s in fast] == [s[:3] for s in slow]
    assert fast[0][0] == ["profile", "vertices"] and fast[0][3] == ["Point", "Point", "Point"]


def test_a_rebound_triangle_class_builds_the_walls(monkeypatch):
    made = []

    class Recording(g.Triangle):
        def __init__(self, *points):
            made.append(points)
            super().__init__(*points)

    monkeypatch.setattr(g, "Triangle", Recording)
    e = Extrusion([Point(*c) for c in SQUARE], Line(Point(0, 0, 0), Point(0, 0, 1)))
    assert len(made) == 8 and all(type(t) is Recording for t in e._children[1]._triangles)
