"""Polyline: construction, points, serialisation, bounds, intersections, point test, splitting,
overlaps, combining and the lowest or highest profile.

Every table runs twice: on the library's own `Polyline` (read once into the polyline kernel)
and on an app subclass with nothing overridden (computed through the polyline's members);
results must be the same bit for bit, down to the types of the coordinates.
"""
import inspect
import json
import math
import random

import numpy as np
import pytest
import trimesh

import zarnik.geometry as g
from zarnik.core import Color
from zarnik.geometry import Line, Point, Polyline


class AppPolyline(Polyline):
    """An app's own polyline class: nothing overridden, so every result must stay the same."""


@pytest.fixture(params=[Polyline, AppPolyline], ids=["plain", "subclass"])
def PL(request):
    return request.param


def pts(*coords):
    return [Point(*c) for c in coords]


def bits(value):
    """Exact identity of a result: types and bits of every coordinate, recursively."""
    if isinstance(value, Point):
        return ("Point", type(value).__name__, tuple((type(v).__name__, float(v).hex()) for v in value))
    if isinstance(value, Polyline):
        return ("Polyline", type(value).__name__, tuple(bits(p) for p in value._orig_points))
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, tuple(bits(v) for v in value))
    if isinstance(value, (bool, type(None))):
        return value
    return (type(value).__name__, float(value).hex())


def xyz(points):
    return [tuple(float(c) for c in p) for p in points]


def xy(points):
    return [(float(p.x), float(p.y)) for p in points]


def both(make, call):
    """Runs `call` on the plain polyline and on the app subclass built alike; returns the plain
    result after checking that the two agree bit for bit (errors included)."""
    outcomes = []
    for cls in (Polyline, AppPolyline):
        try:
            outcomes.append(("ok", call(make(cls))))
        except Exception as e:  # noqa: BLE001 - the two paths must fail alike
            outcomes.append(("error", type(e), str(e)))
    (plain, app) = outcomes
    if plain[0] == "ok" and app[0] == "ok":
        assert bits(plain[1]) == bits(app[1])
    else:
        assert plain == app
    if plain[0] == "error":
        raise plain[1](plain[2])
    return plain[1]


# --------------------------------------------------------------------------------------
# Construction, points, serialisation


def test_constructor_keeps_the_callers_sequence():
    stored = pts((0, 0), (1, 0))
    red = Color(200, 10, 20)
    p = Polyline(stored, color=red, identifier="profile")
    assert p._orig_points is stored and p.color is red and p._identifier == "profile"
    assert np.array_equal(p._transformation, np.identity(4))
    stored.append(Point(2, 0))
    assert xy(p.points) == [(0, 0), (1, 0), (2, 0)]
    assert Polyline([]).color is Polyline([1]).color  # one default colour, made once


def test_constructor_validates_nothing_and_takes_one_positional():
    Polyline([None, "x"])
    with pytest.raises(TypeError):
        Polyline([], Color(1, 2, 3))


@pytest.mark.parametrize("stored", [
    [(1, 2, 3), (4, 5, 6)],
    [[1, 2, 3], np.array([4.0, 5, 6])],
    pts((1, 2, 3), (4.5, 5, 6)),
    (Point(1, 2, 3), Point(2 ** 53, -0.0, 6)),
])
def test_points_are_new_float64_points_on_every_read(PL, stored):
    p = PL(stored)
    first, second = p.points, p.points
    assert first is not second and first[0] is not second[0]
    assert all(type(c) is np.float64 for q in first for c in q)
    assert all(type(q) is Point for q in first)
    assert bits(first) == bits(Polyline(stored).points) == bits(AppPolyline(stored).points)


@pytest.mark.parametrize("transform", [
    lambda p: p.translate((1, 2, 3)),
    lambda p: p.rotate(0.3, (0.2, 0.5, 1.0), Point(1, -2, 0.5)),
    lambda p: p.mirror(Point(0.1, 0.2, 0.3), (1, 1, 0)).scale((2, 0.5, 3)),
])
def test_points_apply_the_current_transformation_alike_on_both_paths(transform):
    rnd = random.Random(3)
    coords = [(rnd.uniform(-1e4, 1e4), rnd.uniform(-1e4, 1e4), rnd.uniform(-5, 5)) for _ in range(200)]
    plain, app = Polyline(pts(*coords)), AppPolyline(pts(*coords))
    transform(plain)
    transform(app)
    assert bits(plain.points) == bits(app.points)
    m = plain._transformation
    for q, c in zip(plain.points, coords):
        assert [float(v) for v in q] == [float(v) for v in m.dot(list(c) + [1])[:3]]


@pytest.mark.parametrize("stored,error", [
    ([(1, 2)], ValueError),  # two coordinates: the matrix product refuses the shape
    ([(1, 2, 3, 4)], ValueError),
    ([5], TypeError),
    ([None], TypeError),
    ([(1, None, 3)], TypeError),
])
def test_points_of_bad_elements_raise(PL, stored, error):
    with pytest.raises(error):
        PL(stored).points


def test_points_of_nan_and_huge_coordinates_match(PL):
    for stored in ([(math.nan, 0, 0), (1, 1, 0)], [(1e308, 0, 0), (-1e308, 1, 0)], [(10 ** 30, 0, 0)]):
        assert bits(PL(stored).points) == bits(AppPolyline(stored).points)


def test_serialize_and_deserialize(PL):
    p = PL(pts((0, 0, 5), (1, 2, 5)))
    p.translate((1, 2, 3))
    records = p.serialize()
    assert records == [{"x": 1.0, "y": 2.0}, {"x": 2.0, "y": 4.0}]
    assert [list(r) for r in records] == [["x", "y"], ["x", "y"]]
    json.dumps(records)
    back = PL._deserialize(records)
    assert type(back) is PL and xyz(back.points) == [(1, 2, 0), (2, 4, 0)]
    assert np.array_equal(back._transformation, np.identity(4)) and back._identifier is None
    assert PL([]).serialize() == []


def test_deserialize_keeps_values_and_ignores_other_keys(PL):
    back = PL._deserialize(iter([{"x": 1, "y": 2, "z": 9}]))
    assert type(back._orig_points[0].x) is int and back._orig_points[0].z == 0
    assert type(back.points[0].x) is np.float64
    with pytest.raises(KeyError, match="y"):
        PL._deserialize([{"x": 1}])
    with pytest.raises(TypeError, match="Cannot instantiate a Point with None."):
        PL._deserialize([{"x": None, "y": 1}])


def test_from_lines(PL):
    a, b, c = Line((0, 0), (1, 0)), Line((1, 0), (1, 1)), Line((2, 1), (3, 1))
    p = PL.from_lines([a, b])
    assert type(p) is PL and xy(p.points) == [(0, 0), (1, 0), (1, 1)]
    with pytest.raises(ValueError, match=r"^Start point of line 2 does not coincide with end point of previous line\.$"):
        PL.from_lines([a, b, c])
    assert type(PL.from_lines([])) is PL and PL.from_lines([]).points == []
    moved = Line((0, 0), (1, 0)).translate((0, 5, 0))
    p = PL.from_lines([moved])
    assert xy(p._orig_points) == [(0, 5), (1, 5)] and np.array_equal(p._transformation, np.identity(4))
    with pytest.raises(AttributeError):
        PL.from_lines([object()])


def test_is_equal_to(PL):
    p = PL(pts((0, 0), (1, 0)), color=Color(1, 2, 3), identifier="a")
    assert both(lambda cls: cls(pts((0, 0), (1, 0))), lambda q: q.is_equal_to(p)) is True
    assert p != PL(pts((0, 0), (1, 0)))  # == is identity
    assert p.is_equal_to(PL(pts((0, 0), (1, 0), (2, 0)))) is False
    assert p.is_equal_to(p.get_reversed_polyline()) is False
    moved = PL(pts((-1, 0), (0, 0))).translate((1, 0, 0))
    assert p.is_equal_to(moved) is True
    assert PL([]).is_equal_to(Polyline([])) is True
    assert p.is_equal_to(PL(pts((0, 0), (1, 1e-10)))) is True
    with pytest.raises(AttributeError):
        p.is_equal_to(object())


def test_start_end_and_lines(PL):
    p = PL(pts((0, 0), (0, 0), (1, 0), (1, 1e-12)))
    assert xy([p.start_point, p.end_point]) == [(0, 0), (1, 1e-12)]
    (line,) = p.lines
    assert type(line) is Line and line.color == Color.black() and xy(line) == [(0, 0), (1, 0)]
    for empty in (PL([]),):
        assert empty.lines == []
        with pytest.raises(IndexError):
            empty.start_point
        with pytest.raises(IndexError):
            empty.end_point
    assert PL(pts((1, 1))).lines == []


# --------------------------------------------------------------------------------------
# Bounds, reversal, filtering, monotonicity, export


def test_bounds(PL):
    p = PL(pts((3, 1, 0), (1, 5, 0), (2, -2, 0)))
    assert [p.x_min, p.x_max, p.y_min, p.y_max, p.z_min, p.z_max] == [1.0, 3.0, -2.0, 5.0, 0.0, 0.0]
    assert type(p.x_min) is np.float64
    p.translate((0, 0, 2))
    assert (p.z_min, p.z_max) == (2.0, 2.0) and p._orig_points[0].z == 0
    empty = PL([])
    assert [empty.x_min, empty.x_max, empty.y_min, empty.y_max, empty.z_min, empty.z_max] == [None] * 6
    nan_first = PL([(math.nan, 0, 0), (1, 0, 0)])
    assert math.isnan(nan_first.x_min) and bits(nan_first.x_max) == bits(AppPolyline([(math.nan, 0, 0), (1, 0, 0)]).x_max)


def test_reversed_polyline_is_a_plain_new_polyline(PL):
    p = PL(pts((0, 0), (1, 0), (2, 1)), color=Color(9, 9, 9), identifier="x").translate((1, 0, 0))
    r = p.get_reversed_polyline()
    assert type(r) is Polyline and r.color is Polyline([]).color and r._identifier is None
    assert xy(r.points) == [(3, 1), (2, 0), (1, 0)] and np.array_equal(r._transformation, np.identity(4))
    assert PL([]).get_reversed_polyline().points == []


def test_filter_duplicate_points(PL):
    p = PL(pts((0, 0), (0, 0), (1, 0), (1, 0), (0, 0)))
    assert xy(p.filter_duplicate_points().points) == [(0, 0), (1, 0), (0, 0)]
    drift = PL(pts((0, 0), (6e-10, 0), (1.2e-9, 0)))  # each within tolerance of the one before
    assert xy(drift.filter_duplicate_points().points) == [(0, 0)]
    assert type(p.filter_duplicate_points()) is Polyline
    with pytest.raises(IndexError):
        PL([]).filter_duplicate_points()


@pytest.mark.parametrize("xs,strict,loose", [
    ([0, 1, 2], True, True),
    ([0, 1, 1], False, True),
    ([0, 1, 1 + 1e-10], False, True),
    ([0, 2, 1], False, False),
    ([0, 0], False, True),
    ([0, 1e-300], True, True),
    ([1.0 - 5e-10 * k for k in range(11)], False, True),
    ([], True, True),
    ([7], True, True),
])
def test_monotonic(PL, xs, strict, loose):
    p = PL([(x, -x, 0) for x in xs])
    assert p.is_monotonic_ascending_x() is strict and p.is_monotonic_ascending_x(strict=True) is strict
    assert p.is_monotonic_ascending_x(False) is loose
    swapped = PL([(-x, x, 0) for x in xs])
    assert swapped.is_monotonic_ascending_y() is strict and swapped.is_monotonic_ascending_y(strict=False) is loose
    with pytest.raises(TypeError):
        p.is_monotonic_ascending_x(True, True)


def test_to_trimesh_uses_the_stored_points_and_the_colour(PL, monkeypatch):
    calls = []
    real = trimesh.load_path
    monkeypatch.setattr(g.trimesh, "load_path", lambda *a, **k: calls.append((a, k)) or real(*a, **k))
    p = PL([Point(0, 0, 0), (1, 0, 0)], color=Color(200, 10, 20)).translate((5, 5, 5))
    path = p._to_trimesh()
    assert calls[-1] == (([(0, 0, 0), (1, 0, 0)],), {"colors": [(200, 10, 20, 255)]})
    assert len(path.entities) == 1
    PL(pts((0, 0), (1, 1)))._to_trimesh()
    assert calls[-1][1] == {"colors": [(0, 0, 0, 255)]}


# --------------------------------------------------------------------------------------
# Intersections and the point test


@pytest.mark.parametrize("a,b,expected", [
    ([(0, 0), (2, 2)], [(0, 2), (2, 0)], [(1, 1)]),
    ([(0, 0), (1, 1), (2, 0)], [(0, 1), (2, 1)], [(1, 1)]),
    ([(0, 0), (4, 0)], [(3, 1), (3, -1), (1, -1), (1, 1)], [(1, 0), (3, 0)]),
    ([(0, 0), (1, 0), (2, 0), (3, 1)], [(0, 1), (1, 0), (2, 0), (3, -1)], [(1, 0), (2, 0)]),
    ([(0, 0), (4, 0)], [(1, 0), (3, 0)], []),
    ([(0, 0)], [(0, 1), (1, 0)], []),
    ([(0, 1), (1, 0)], [(0, 0), (0, 0)], []),
    ([], [(0, 1), (1, 0)], []),
    # a polyline passing the same place twice keeps both passages
    ([(0, 0), (4, 0), (4, 2), (2, 2), (2, -1)], [(0, -1), (4, 1)], [(2, 0), (4, 1), (2, 0)]),
    # crossings at vertices of the other polyline, found twice in a row, reported once
    ([(-1, 0), (3, 0)], [(0, 1), (1, 0), (2, 1), (2, -1)], [(1, 0), (2, 0)]),
])
def test_intersections_with_polyline(PL, a, b, expected):
    result = both(lambda cls: cls(pts(*a)), lambda p: p.intersections_with_polyline(PL(pts(*b))))
    assert xy(result) == expected
    assert all(type(q.z) is int and q.z == 0 for q in result)


def test_intersections_read_transformed_points_and_give_z_zero(PL):
    result = both(lambda cls: cls(pts((0, 0, 5), (2, 2, 5))).translate((1, 0, 0)),
                  lambda p: p.intersections_with_polyline(PL(pts((1, 2, 7), (3, 0, 7)))))
    assert xyz(result) == [(2, 1, 0)]


def test_intersections_with_polyline_needs_lines():
    with pytest.raises(AttributeError):
        Polyline(pts((0, 0), (1, 1))).intersections_with_polyline(object())


@pytest.mark.parametrize("points,x,expected", [
    ([(0, 0), (1, 1), (2, 0)], 1, [(1, 1, 0)]),
    ([(0, 0), (1, 1), (2, 0)], 0, [(0, 0, 0)]),
    ([(0, 0), (1, 1), (2, 0)], 3, []),
    ([(0, 0), (1, 0), (1, 2), (2, 2)], 1, [(1, 0, 0), (1, 2, 0)]),
    ([(1, 0), (1, 1), (1, 1), (1, 3)], 1, [(1, 0, 0), (1, 1, 0), (1, 3, 0)]),
    ([(1, 0), (1, 1), (1, 1), (1, 3)], 2, []),
    ([(0, 0, 5), (2, 2, 5)], 1, [(1, 1, 0)]),
    # off the plane, crossings (z 0) and the vertical part's own ends (z 5) differ
    ([(0, 0, 5), (1, 0, 5), (1, 2, 5), (2, 2, 5)], 1, [(1, 0, 0), (1, 0, 5), (1, 2, 5), (1, 2, 0)]),
    ([(0, 0), (2, 2)], 0.5, [(0.5, 0.5, 0)]),
    ([(0, 0), (2, 2)], np.float64(1.5), [(1.5, 1.5, 0)]),
])
def test_intersections_with_x_location(PL, points, x, expected):
    result = both(lambda cls: cls(pts(*points)), lambda p: p.intersections_with_x_location(x))
    assert xyz(result) == expected


def test_intersections_with_x_location_reports_vertex_ends_as_own_points(PL):
    result = both(lambda cls: cls(pts((0, 0, 5), (1, 0, 5), (1, 2, 5), (2, 2, 5))),
                  lambda p: p.intersections_with_x_location(1))
    assert [type(q.z) for q in result] == [int, np.float64, np.float64, int]


def test_intersections_with_x_location_of_a_bad_x(PL):
    with pytest.raises(TypeError):
        PL(pts((0, 0), (1, 1))).intersections_with_x_location(None)


@pytest.mark.parametrize("point,expected", [
    ((0, 0), True), ((1, 0), True), ((2, 2), True), ((2, 1), True), ((0.5, 0), True),
    ((3, 0), False), ((-1, 0), False), ((1, 1), False), ((1, 0, 1), False), (Point(2, 0.5), True),
    ([2, 0.5, 0], True),
])
def test_point_is_on_polyline(PL, point, expected):
    assert both(lambda cls: cls(pts((0, 0), (2, 0), (2, 2))), lambda p: p.point_is_on_polyline(point)) is expected


def test_point_is_on_polyline_without_segments(PL):
    for points in ([], [(1, 1)], [(1, 1), (1, 1)]):
        assert PL(pts(*points)).point_is_on_polyline((1, 1)) is False
    with pytest.raises(TypeError):
        PL(pts((0, 0), (1, 1))).point_is_on_polyline(None)


# --------------------------------------------------------------------------------------
# Splitting and sub-polylines

L_SHAPE = [(0, 0), (2, 0), (2, 2)]


@pytest.mark.parametrize("points,at,first,second", [
    (L_SHAPE, (1, 0), [(0, 0), (1, 0)], [(1, 0), (2, 0), (2, 2)]),
    (L_SHAPE, (2, 0), [(0, 0), (2, 0)], [(2, 0), (2, 2)]),
    (L_SHAPE, (0, 0), [(0, 0)], [(0, 0), (2, 0), (2, 2)]),
    (L_SHAPE, (2, 2), [(0, 0), (2, 0), (2, 2)], []),
    ([(0, 0), (1, 0), (1, 0), (2, 0)], (1, 0), [(0, 0), (1, 0)], [(1, 0), (2, 0)]),
    ([(0, 0), (0, 0), (2, 0)], (1, 0), [(0, 0), (0, 0), (1, 0)], [(1, 0), (2, 0)]),
    ([(0, 0), (2, 0), (2, 1), (1, 1), (1, -1)], (1, 0),
     [(0, 0), (1, 0), (1, 0)], [(1, 0), (2, 0), (2, 1), (1, 1), (1, 0), (1, -1)]),
])
def test_split(PL, points, at, first, second):
    point = Point(*at)
    a, b = both(lambda cls: cls(pts(*points)), lambda p: p.split(point))
    assert xy(a.points) == first and xy(b.points) == second
    assert type(a) is Polyline and type(b) is Polyline and a.color is Polyline([]).color
    # the split point is the object handed in, the vertices are the polyline's own points
    assert all(q is point or type(q.x) is np.float64 for q in a._orig_points + b._orig_points)


def test_split_at_a_vertex_ends_with_the_vertex_and_starts_with_the_point(PL):
    point = Point(2, 0)
    a, b = PL(pts(*L_SHAPE)).split(point)
    assert a._orig_points[-1] is not point and b._orig_points[0] is point


@pytest.mark.parametrize("points,at", [(L_SHAPE, (5, 5)), ([(1, 1)], (1, 1)), ([], (0, 0))])
def test_split_off_the_polyline(PL, points, at):
    p = PL(pts(*points))
    message = f"Trying to split a polyline on point {Point(*at)} that is not on the polyline {p.points}"
    with pytest.raises(ValueError) as caught:
        both(lambda cls: cls(pts(*points)), lambda q: q.split(Point(*at)))
    assert str(caught.value) == message


def test_split_of_a_translated_polyline(PL):
    p = PL(pts((0, 0), (2, 0)), color=Color(1, 1, 1), identifier="x").translate((0, 5, 0))
    a, b = p.split(Point(1, 5))
    assert xy(a.points) == [(0, 5), (1, 5)] and xy(b.points) == [(1, 5), (2, 5)]
    assert np.array_equal(a._transformation, np.identity(4)) and a._identifier is None
    with pytest.raises(ValueError):
        p.split(Point(1, 0))


@pytest.mark.parametrize("start,end,inclusive,expected", [
    ((1, 0), (2, 1), False, [(2, 0)]),
    ((1, 0), (2, 1), True, [(1, 0), (2, 0), (2, 1)]),
    ((2, 0), (2, 1), True, [(2, 0), (2, 1)]),
    ((2, 0), (2, 1), False, []),
    ((0, 0), (2, 2), False, [(2, 0)]),
    ((2, 1), (1, 0), False, []),
    ((1, 0), (1, 0), True, [(1, 0)]),
    ((1, 0), (1, 0), False, []),
    ((2, 2), (2, 2), True, []),
    ((0, 0), (2, 2), True, [(0, 0), (2, 0), (2, 2)]),
])
def test_get_polyline_between(PL, start, end, inclusive, expected):
    result = both(lambda cls: cls(pts(*L_SHAPE)),
                  lambda p: p.get_polyline_between(Point(*start), Point(*end), inclusive))
    assert type(result) is Polyline and xy(result.points) == expected


def test_get_polyline_between_keeps_the_end_point_object_inside_a_segment(PL):
    end = Point(2, 1)
    result = PL(pts(*L_SHAPE)).get_polyline_between(Point(1, 0), end, inclusive=True)
    assert result._orig_points[-1] is end and result._orig_points[0] is not end


@pytest.mark.parametrize("start,end,message", [
    ((5, 5), (1, 0), "start_point not on given polyline"),
    ((1, 0), (5, 5), "end_point not on given polyline"),
    ((5, 5), (6, 6), "start_point not on given polyline"),
])
def test_get_polyline_between_off_the_polyline(PL, start, end, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        PL(pts(*L_SHAPE)).get_polyline_between(Point(*start), Point(*end))


def test_splitting_with_tuples_takes_the_object_level_alike():
    # tuples never equal a vertex and become two-coordinate elements of the parts
    for cls in (Polyline, AppPolyline):
        a, b = cls(pts(*L_SHAPE)).split((2, 0))
        assert a._orig_points[-1] == (2, 0) and len(a._orig_points) == 3
        assert cls(pts(*L_SHAPE)).get_polyline_between((1, 0), (2, 1)).points == []


# --------------------------------------------------------------------------------------
# Both paths on random terrain


def walk(rnd, n, x0=0.0, step=1.0, scale=1.0, snap=False):
    """A terrain-like profile: x ascending, y a random walk; `snap` puts points on a grid so
    that vertices, crossings and collinear stretches coincide often."""
    x, y, out = x0, 0.0, []
    for _ in range(n):
        out.append((x, y, 0.0))
        x += rnd.choice((0.5, 1.0)) * step if snap else rnd.uniform(0.2, 1.0) * step
        y += rnd.choice((-1, 0, 1)) * scale if snap else rnd.uniform(-1, 1) * scale
    return out


@pytest.mark.parametrize("seed", range(6))
def test_both_paths_agree_on_random_profiles(seed):
    rnd = random.Random(seed)
    snap = seed % 2 == 0
    a, b = walk(rnd, 40, snap=snap), walk(rnd, 40, x0=0.3 * (not snap), snap=snap)
    if seed >= 4:  # transformed profiles, and back-and-forth paths
        a = a + a[::-1][1:]
    checked = 0

    def make_a(cls):
        p = cls(pts(*a))
        return p.rotate(0.7, (0, 0, 1), Point(3, 1)) if seed >= 4 else p

    crossings = both(make_a, lambda p: p.intersections_with_polyline(Polyline(pts(*b))))
    checked += len(crossings)
    for x in [rnd.uniform(0, 30) for _ in range(5)] + [b[3][0], b[7][0]]:
        checked += len(both(make_a, lambda p: p.intersections_with_x_location(x)))
    on = make_a(Polyline).points
    probes = [Point(*crossings[k]) for k in range(0, len(crossings), 3)] + [on[5], on[11], Point(1.5, 0.5)]
    for q in probes:
        hit = both(make_a, lambda p: p.point_is_on_polyline(q))
        if hit:
            checked += 1
            both(make_a, lambda p: p.split(q))
    for s, e in zip(probes, probes[2:]):
        for inclusive in (False, True):
            try:
                both(make_a, lambda p: p.get_polyline_between(s, e, inclusive))
                checked += 1
            except ValueError:
                pass
    assert checked > 10


# --------------------------------------------------------------------------------------
# Overlaps, combining, and the lowest or highest profile


def pxy(polyline):
    return xy(polyline.points)


def both_pair(make, call):
    """`both` for calls on two polylines built by `make(cls)`."""
    return both(make, lambda pair: call(*pair))


def two(a, b):
    return lambda cls: (cls(pts(*a)), cls(pts(*b)))


# --------------------------------------------------------------------------------------
# find_overlaps


@pytest.mark.parametrize("a,b,regions", [
    ([(0, 0), (2, 0)], [(1, 0), (3, 0)], [[(1, 0), (2, 0)]]),
    ([(0, 0), (2, 0)], [(3, 0), (1, 0)], [[(1, 0), (2, 0)]]),
    ([(0, 0), (1, 0)], [(1, 0), (2, 0)], []),
    ([(0, 0)], [(0, 0), (1, 0)], []),
    ([(0, 0), (2, 2)], [(0, 2), (2, 0)], []),
    ([(0, 0), (4, 0)], [(1, 0), (2, 0), (3, 0)], [[(1, 0), (2, 0), (3, 0)]]),
    ([(0, 0), (2, 0), (4, 0)], [(1, 0), (3, 0)], [[(1, 0), (2, 0), (3, 0)]]),
    ([(0, 0), (2, 0), (2, 2)], [(1, 0), (1.5, 0), (1.5, 1), (2, 1), (2, 1.5)], [[(1, 0), (1.5, 0)], [(2, 1), (2, 1.5)]]),
    ([(0, 0), (10, 0)], [(1, 0), (2, 0), (2, 1), (8, 1), (8, 0), (9, 0)], [[(1, 0), (2, 0), (9, 0)]]),
    ([(0, 0, 5), (2, 0, 5)], [(1, 0, 5), (3, 0, 5)], [[(1, 0), (2, 0)]]),
    ([(0, 0), (0, 0), (2, 2)], [(1, 1), (1, 1), (3, 3)], [[(1, 1), (2, 2)]]),
    ([(0, 0), (0, 4)], [(0, 5), (0, 1), (0, 2)], [[(0, 1), (0, 2), (0, 4)]]),
])
def test_find_overlaps(a, b, regions):
    result = both_pair(two(a, b), lambda p, q: p.find_overlaps(q))
    assert [pxy(r) for r in result] == regions
    assert all(type(r) is Polyline and r.color is Polyline([]).color for r in result)
    assert all(p.z == 0 for r in result for p in r.points)


def test_find_overlaps_of_a_point_stretch_gives_the_point_twice():
    # the common stretch of two segments meeting within tolerance is one Point, used for both ends
    (region,) = Polyline(pts((0, 0), (0.5, 0))).find_overlaps(Polyline(pts((0.5 - 7e-10, 0), (2, 0))))
    assert len(region._orig_points) == 2 and region._orig_points[0] is region._orig_points[1]


def test_find_overlaps_needs_points(PL):
    with pytest.raises(AttributeError):
        PL(pts((0, 0), (1, 0))).find_overlaps(object())


# --------------------------------------------------------------------------------------
# combine_with and _concatenate


@pytest.mark.parametrize("a,b,expected", [
    ([(0, 0), (1, 0)], [(1, 0), (2, 0)], [(0, 0), (1, 0), (2, 0)]),
    ([(0, 0), (1, 0)], [(2, 0), (1, 0)], [(0, 0), (1, 0), (2, 0)]),
    ([(1, 0), (2, 0)], [(0, 0), (1, 0)], [(0, 0), (1, 0), (2, 0)]),
    ([(1, 0), (2, 0)], [(1, 0), (0, 0)], [(0, 0), (1, 0), (2, 0)]),
    ([], [(1, 0), (2, 0)], [(1, 0), (2, 0)]),
    ([(1, 0), (2, 0)], [], [(1, 0), (2, 0)]),
    ([], [], []),
    # placements of the one overlapping region
    ([(0, 0), (2, 0)], [(1, 0), (3, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
    ([(0, 0), (2, 0)], [(3, 0), (1, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
    ([(1, 0), (3, 0)], [(0, 0), (2, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
    ([(1, 0), (3, 0)], [(2, 0), (0, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
    ([(0, 0), (3, 0)], [(1, 0), (2, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
    ([(1, 0), (2, 0)], [(0, 0), (3, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
    ([(1, 0), (2, 0)], [(3, 0), (0, 0)], [(0, 0), (1, 0), (2, 0), (3, 0)]),
    # no placement holds: the empty polyline, as specified
    ([(0, 0), (3, 0)], [(1, 1), (1, 0), (2, 0), (2, 1)], []),
    ([(0, 0, 5), (2, 0, 5)], [(1, 0, 5), (3, 0, 5)], []),
    ([(0, 0, 5), (1, 0, 5)], [(1, 0, 5), (2, 0, 5)], [(0, 0), (1, 0), (2, 0)]),
])
def test_combine_with(a, b, expected):
    result = both_pair(two(a, b), lambda p, q: p.combine_with(q))
    assert type(result) is Polyline and pxy(result) == expected


@pytest.mark.parametrize("a,b,message", [
    ([(0, 0), (1, 0)], [(5, 5), (6, 6)],
     "Only polylines with exactly one overlapping region can be combined, 0 were found."),
    ([(0, 0), (2, 0)], [(3, 1), (3, 0), (1, 0), (1, 1)],
     "The overlapping region of two combined polylines must lie at either end of those polylines"),
    ([(1, 0), (3, 0)], [(0, 1), (0, 0), (2, 0), (2, 1)],
     "The overlapping region of two combined polylines must lie at either end of those polylines"),
    ([(0, 0), (2, 0), (2, 2)], [(1, 0), (1.5, 0), (1.5, 1), (2, 1), (2, 1.5)],
     "Only polylines with exactly one overlapping region can be combined, 2 were found."),
])
def test_combine_with_errors(a, b, message):
    with pytest.raises(ValueError) as caught:
        both_pair(two(a, b), lambda p, q: p.combine_with(q))
    assert str(caught.value) == message


def test_combine_with_keeps_the_inputs_and_returns_plain_polylines(PL):
    a = PL(pts((0, 0), (2, 0)), color=Color(1, 2, 3), identifier="a").translate((0, 1, 0))
    b = PL(pts((1, 1), (3, 1)))
    before = [bits(a._orig_points), bits(b._orig_points)]
    result = a.combine_with(b)
    assert pxy(result) == [(0, 1), (1, 1), (2, 1), (3, 1)]
    assert type(result) is Polyline and result._identifier is None and result.color is Polyline([]).color
    assert [bits(a._orig_points), bits(b._orig_points)] == before


def test_concatenate(PL):
    joined = PL._concatenate(PL(pts((0, 0), (1, 0))), PL(pts((1, 0), (2, 0))))
    assert type(joined) is Polyline and pxy(joined) == [(0, 0), (1, 0), (2, 0)]
    with pytest.raises(ValueError, match="^Polylines can only be concatenated if the endpoint of the first line "
                                         "coincides with the start point of the second$"):
        PL._concatenate(PL(pts((0, 0), (1, 0))), PL(pts((1.5, 0), (2, 0))))
    assert pxy(Polyline._concatenate(PL([]), PL(pts((5, 5), (6, 6))))) == [(5, 5), (6, 6)]
    assert pxy(Polyline._concatenate(PL(pts((5, 5))), PL([]))) == [(5, 5)]
    # the first polyline's end point stays where the two differ within tolerance
    joined = Polyline._concatenate(PL(pts((0, 0), (1, 0))), PL(pts((1 + 1e-10, 0), (2, 0))))
    assert pxy(joined)[1] == (1, 0)


# --------------------------------------------------------------------------------------
# Lowest or highest profile


@pytest.mark.parametrize("a,b,lowest,expected", [
    ([(0, 0), (10, 0)], [(0, -1), (10, 1)], True, [(0, -1), (5, 0), (10, 0)]),
    ([(0, 0), (10, 0)], [(0, -1), (10, 1)], False, [(0, 0), (5, 0), (10, 1)]),
    ([(0, 0), (10, 0)], [(5, 1), (15, 1)], True, [(5, 0), (10, 0)]),
    ([(0, 0), (10, 0)], [(5, 1), (15, 1)], False, [(5, 1), (10, 1)]),
    ([(0, 0), (5, 5), (10, 0)], [(0, 0), (5, 5), (10, 0)], True, [(0, 0), (5, 5), (10, 0)]),
    ([(0, 0), (5, 5), (10, 0)], [(0, 0), (5, 5), (10, 0)], False, [(0, 0), (5, 5), (10, 0)]),
    ([(0, 5), (0, 0), (10, 0)], [(0, 2), (10, 2)], True, [(0, 0), (10, 0)]),
    ([(0, 5), (0, 0), (10, 0)], [(0, 2), (10, 2)], False, [(0, 2), (10, 2)]),
    ([(0, 0), (10, 2)], [(0, 0), (10, -2)], True, [(0, 0), (10, -2)]),
    ([(0, 0), (5, 0)], [(5, 1), (10, 1)], True, []),
    ([], [(5, 1), (10, 1)], True, []),
    # many crossings and a shared collinear stretch
    ([(0, 0), (2, 2), (4, 0), (6, 2), (8, 2), (10, 0)], [(0, 1), (10, 1)], True,
     [(0, 0), (1, 1), (3, 1), (4, 0), (5, 1), (9, 1), (10, 0)]),
    ([(0, 0), (2, 2), (4, 0), (6, 2), (8, 2), (10, 0)], [(0, 1), (10, 1)], 0,
     [(0, 1), (1, 1), (2, 2), (3, 1), (5, 1), (6, 2), (8, 2), (9, 1), (10, 1)]),
    ([(0, 0), (3, 0), (6, 0), (9, 0)], [(0, 1), (2, 0), (7, 0), (9, -1)], True,
     [(0, 0), (2, 0), (3, 0), (6, 0), (7, 0), (9, -1)]),
])
def test_lowest_or_highest_profile(a, b, lowest, expected):
    result = both_pair(two(a, b), lambda p, q: Polyline.get_lowest_or_highest_profile_x(p, q, lowest))
    assert pxy(result) == expected


def test_profile_result_class_and_empty_cases(PL):
    r = PL.get_lowest_or_highest_profile_x(PL(pts((0, 0), (10, 0))), PL(pts((0, -1), (10, 1))), True)
    assert type(r) is Polyline  # joined by combine_with, which builds plain polylines
    assert type(PL.get_lowest_or_highest_profile_x(PL(pts((0, 0), (5, 0))), PL(pts((5, 1), (10, 1))), True)) is PL
    assert type(PL.get_lowest_or_highest_profile_x(PL([]), PL(pts((5, 1), (10, 1))), False)) is Polyline


@pytest.mark.parametrize("a,b,error,message", [
    ([(0, 0), (1, 0)], [(2, 1), (3, 1)], IndexError, "list index out of range"),
    ([(0, 0)], [(0, 1), (3, 1)], IndexError, "list index out of range"),
    ([(0, 0), (2, 0), (1, 1)], [], ValueError, "profile_1 is not monotonic ascending in x direction"),
    ([(0, 0), (2, 0)], [(0, 0), (2, 0), (1, 1)], ValueError, "profile_2 is not monotonic ascending in x direction"),
    ([(0, 0, 5), (2, 0, 5)], [(0, 1, 5), (2, 1, 5)], ValueError, "start_point not on given polyline"),
])
def test_profile_errors(PL, a, b, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        PL.get_lowest_or_highest_profile_x(PL(pts(*a)), PL(pts(*b)), True)


@pytest.mark.parametrize("a,b,lowest_is_b", [
    ([(0, 0), (2, 0), (4, 0)], [(0, 0), (1, -1), (4, 0)], True),
    ([(0, 0), (4, 0)], [(0, 0), (2, -1), (4, 0)], True),
    ([(0, 0), (4, 0)], [(0, 0), (4, 1e-10)], False),
])
def test_find_lowest_or_highest_profile_returns_an_argument(PL, a, b, lowest_is_b):
    p, q = PL(pts(*a)), PL(pts(*b))
    assert PL._find_lowest_or_highest_profile(p, q, True) is (q if lowest_is_b else p)
    assert PL._find_lowest_or_highest_profile(p, q, False) is p
    with pytest.raises(IndexError):
        PL._find_lowest_or_highest_profile(PL(pts((0, 0), (1, 0))), PL(pts((5, 0), (6, 0))), True)


def test_arguments_and_signatures():
    assert list(inspect.signature(Polyline._concatenate).parameters) == ["polyline_1", "polyline_2"]
    assert list(inspect.signature(Polyline.get_lowest_or_highest_profile_x).parameters) == \
        ["profile_1", "profile_2", "lowest"]
    with pytest.raises(TypeError):
        Polyline.get_lowest_or_highest_profile_x(Polyline([]), Polyline([]))


# --------------------------------------------------------------------------------------
# Both paths on random profiles with crossings and shared stretches


def grid_walk(rnd, n, y0=0):
    x, y, out = 0.0, float(y0), []
    for _ in range(n):
        out.append((x, y))
        x += rnd.choice((1.0, 1.0, 2.0))
        y += rnd.choice((-1.0, 0.0, 0.0, 1.0))
    return out


@pytest.mark.parametrize("seed", range(5))
def test_both_paths_agree_on_random_profiles(seed):
    rnd = random.Random(seed)
    a = grid_walk(rnd, 30)
    # b follows a for stretches (shared collinear pieces), then wanders off
    b, x = [], 0.0
    for (px, py) in a:
        b.append((px, py if rnd.random() < 0.5 else py + rnd.choice((-1.0, 1.0))))
    checked = 0
    for lowest in (True, False):
        r = both_pair(two(a, b), lambda p, q: Polyline.get_lowest_or_highest_profile_x(p, q, lowest))
        checked += len(r.points)
    regions = both_pair(two(a, b), lambda p, q: p.find_overlaps(q))
    checked += len(regions)
    for k in range(0, len(a) - 8, 7):
        try:
            both_pair(two(a[k:k + 8], a[k + 5:k + 14]), lambda p, q: p.combine_with(q))
            checked += 1
        except ValueError:
            pass
    assert checked > 20
