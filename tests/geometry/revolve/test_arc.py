"""Arc: construction checks, transformed points, angles and measures, discretisation, export path.

Tables run on the library's own `Arc` (discretised in the kernel on plain numbers) and on an app
subclass of it (discretised through the arc's members); results must be the same bit for bit.
"""
import inspect
import math
import random
import warnings

import numpy as np
import pytest
import trimesh

import zarnik.geometry as g
from zarnik.core import Color
from zarnik.geometry import Arc, Point

PI = math.pi


class AppArc(Arc):
    """An app's own arc class: nothing overridden, so every result must stay the same."""


@pytest.fixture(params=[Arc, AppArc], ids=["plain", "subclass"])
def A(request):
    return request.param


def xy(p):
    return (float(p.x), float(p.y))


def bits(points):
    """Exact identity of a list of Points: coordinate types and bits."""
    assert all(type(p) is Point for p in points)
    return [tuple((type(v).__name__, float(v).hex()) for v in p) for p in points]


# --------------------------------------------------------------------------------------
# Construction


def test_stores_new_untransformed_points_and_arguments(A):
    centre = Point(0, 0)
    arc = A(centre, (1, 0), [0, 1], 0, n_segments=7, identifier="a")
    assert arc._orig_centre_point is not centre and type(arc._orig_centre_point) is Point
    assert [list(p) for p in (arc._orig_centre_point, arc._orig_start_point, arc._orig_end_point)] == [
        [0, 0, 0], [1, 0, 0], [0, 1, 0]]
    assert arc._short_arc == 0 and arc.short_arc == 0 and arc._n_segments == 7 and arc.n_segments == 7
    assert arc._identifier == "a" and (arc._transformation == np.identity(4)).all()
    assert isinstance(arc, g.TransformableObject) and "Arc" in g.__all__


def test_default_colour_is_one_black_computed_at_load():
    a, b = Arc((0, 0), (1, 0), (0, 1)), Arc((0, 0), (2, 0), (0, 2))
    assert a.color is b.color and a.color == Color.black()
    assert inspect.signature(Arc).parameters["color"].default is a.color
    params = inspect.signature(Arc).parameters
    assert [p for p in params if params[p].kind is inspect.Parameter.KEYWORD_ONLY] == [
        "n_segments", "color", "identifier"]


RADIUS = "Only circular arcs are possible. start_point and end-point should have the same distance to the centre."
PLANE = "Arc can only be drawn in xy plane (z=0)"
SEGMENTS = "Arc argument 'n_segments' should be larger than 0"


@pytest.mark.parametrize(
    "args,kwargs,error,message",
    [
        (((0, 0), (10, 0), (0, math.sqrt(100.00000001))), {}, None, None),
        (((0, 0), (10, 0), (0, math.sqrt(100.000001))), {}, ValueError, RADIUS),
        (((0, 0, 0), (1, 0, 1e-300), (0, 1)), {}, ValueError, PLANE),
        (((0, 0, 1), (1, 0, 1), (0, 1, 1)), {}, ValueError, PLANE),
        (((0, 0, -0.0), (1, 0, 0.0), (0, 1)), {}, None, None),
        (((0, 0), (2, 0, 5), (0, 1)), {}, ValueError, RADIUS),  # the radius is tested first
        (((0, 0), (1, 0, 1), (0, 1, 1)), {"n_segments": 0}, ValueError, PLANE),
        (((0, 0), (1, 0), (0, 1)), {"n_segments": 0}, ValueError, SEGMENTS),
        (((0, 0), (1, 0), (0, 1)), {"n_segments": -1}, ValueError, SEGMENTS),
        (((0, 0), (1, 0), (0, 1)), {"n_segments": 1}, None, None),
        (((2, 2), (2, 2), (2, 2)), {}, None, None),  # one point: both squared radii are 0
        (((None, 0), (1, 0), (0, 1)), {}, TypeError, "Cannot instantiate a Point with None."),
        (((0, 0), (1,), (0, 1)), {}, TypeError, None),
        (((0, 0), 5, (0, 1)), {}, TypeError, None),
        (((0, 0), (1, 0), (0, 1)), {"n_segments": "many"}, TypeError, None),
    ],
)
def test_constructor_checks(A, args, kwargs, error, message):
    if error is None:
        A(*args, **kwargs)
        return
    with pytest.raises(error) as info:
        A(*args, **kwargs)
    if message:
        assert str(info.value) == message


# --------------------------------------------------------------------------------------
# Angles and measures


@pytest.mark.parametrize(
    "points,short,theta1,theta2,angle",
    [
        (((0, 0), (1, 0), (0, 1)), True, PI / 2, 0.0, PI / 2),
        (((0, 0), (1, 0), (0, 1)), False, PI / 2, 0.0, 3 * PI / 2),
        (((0, 0), (-1, 0), (0, -1)), True, -PI / 2, PI, PI / 2),
        (((0, 0), (-1, 0), (0, -1)), False, -PI / 2, PI, 3 * PI / 2),
        (((0, 0), (1, 0), (-1, 0)), True, PI, 0.0, PI),
        (((0, 0), (1, 0), (-1, 0)), False, PI, 0.0, PI),
        (((0, 0), (1, 0), (1, 0)), True, 0.0, 0.0, 0.0),
        (((0, 0), (1, 0), (1, 0)), False, 0.0, 0.0, 2 * PI),
    ],
)
def test_angles(A, points, short, theta1, theta2, angle):
    arc = A(*points, short)
    assert arc.theta1_theta2 == (theta1, theta2)
    assert (arc.theta1, arc.theta2) == (theta1, theta2)
    assert arc.angle == pytest.approx(angle, abs=1e-15)
    assert arc.radius == 1 and arc.length == pytest.approx(angle, abs=1e-15)


def test_a_single_point_arc_has_radius_and_length_zero(A):
    arc = A((2, 2), (2, 2), (2, 2))
    assert arc.radius == 0 and arc.length == 0


def test_transformations_move_points_and_keep_angles(A):
    arc = A((0, 0), (1, 0), (0, 1))
    arc.translate((3, 4, 0))
    assert [xy(p) for p in arc.geometries] == [(4, 4), (3, 5), (3, 4)]  # start, end, centre
    assert type(arc.start_point.x) is np.float64
    assert arc.radius == 1 and arc.theta1_theta2 == (PI / 2, 0.0) and arc.angle == PI / 2
    arc.scale((2, 2, 1))
    assert arc.radius == 2 and arc.length == PI and arc.theta1_theta2 == (PI / 2, 0.0)
    stretched = A((0, 0), (0, 1), (1, 0)).scale((2, 1, 1))
    assert xy(stretched.end_point) == (2, 0) and stretched.radius == 1  # radius reads the start point


# --------------------------------------------------------------------------------------
# Discretisation

C8, S8 = math.cos(PI / 8), math.sin(PI / 8)
R2 = math.sqrt(0.5)


@pytest.mark.parametrize(
    "start,end,short,expected",
    [
        ((1, 0), (0, 1), True, [(1, 0), (C8, S8), (R2, R2), (S8, C8), (0, 1)]),
        ((1, 0), (0, 1), False, [(1, 0), (S8, -C8), (-R2, -R2), (-C8, S8), (0, 1)]),
        ((0, 1), (1, 0), True, [(0, 1), (S8, C8), (R2, R2), (C8, S8), (1, 0)]),
        ((1, 0), (-1, 0), True, [(1, 0), (R2, -R2), (0, -1), (-R2, -R2), (-1, 0)]),
        ((1, 0), (-1, 0), False, [(1, 0), (R2, -R2), (0, -1), (-R2, -R2), (-1, 0)]),
        ((-1, 0), (1, 0), True, [(-1, 0), (-R2, -R2), (0, -1), (R2, -R2), (1, 0)]),
        ((0, 1), (0, -1), True, [(0, 1), (-R2, R2), (-1, 0), (-R2, -R2), (0, -1)]),
        ((0, -1), (0, 1), False, [(0, -1), (-R2, -R2), (-1, 0), (-R2, R2), (0, 1)]),
        ((1, 0), (1, 0), False, [(1, 0)] * 5),
    ],
)
def test_discretize_walks_the_chosen_way(A, start, end, short, expected):
    points = A((0, 0), start, end, short).discretize(5)
    assert len(points) == 5
    assert [xy(p) for p in points] == [pytest.approx(e, abs=1e-12) for e in expected]
    assert all(abs(p.z) < 1e-15 for p in points)


@pytest.mark.parametrize("num", [1, 0, -3])
def test_discretize_needs_two_points(A, num):
    with pytest.raises(ValueError, match=r"^Provides at least two points \(start and end\)$"):
        A((0, 0), (1, 0), (0, 1)).discretize(num)


def test_discretize_of_two_points_gives_the_ends(A):
    start, end = A((5, 5), (6, 5), (5, 6)).discretize(num=2)
    assert xy(start) == pytest.approx((6, 5)) and xy(end) == pytest.approx((5, 6))


def random_arcs(rng, n):
    for _ in range(n):
        cx, cy = rng.uniform(-50, 50), rng.uniform(-50, 50)
        r = rng.choice([1e-6, 0.5, 3, 1e4])
        a, b = rng.uniform(-PI, PI), rng.choice([rng.uniform(-PI, PI), PI, -PI / 2, 0.0])
        yield (cx, cy), (cx + r * math.cos(a), cy + r * math.sin(a)), (cx + r * math.cos(b), cy + r * math.sin(b))


def test_kernel_and_members_give_the_same_points_bit_for_bit():
    rng = random.Random(7)
    compared = 0
    for centre, start, end in random_arcs(rng, 300):
        for short in (True, False):
            try:
                plain = Arc(centre, start, end, short)
            except ValueError:
                continue
            app = AppArc(centre, start, end, short)
            for arc in (plain, app):
                if compared % 3 == 1:
                    arc.rotate(0.3, (0, 0, 1), (1, 2, 0)).translate((1, -2, 0))
                elif compared % 3 == 2:
                    arc.rotate(0.7, (1, 1, 0)).scale((2, 3, 1))  # tilted out of the x-y plane
            num = rng.choice([2, 3, 20, 31])
            assert bits(plain.discretize(num)) == bits(app.discretize(num))
            compared += 1
    assert compared > 400


def test_radius_zero_takes_the_members_way_with_numpy_warnings(A):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        points = A((1, 1), (1, 1), (1, 1)).discretize(3)
    assert len(points) == 3 and all(math.isnan(p.z) for p in points) and caught


@pytest.mark.parametrize("num,error", [(2.5, TypeError), (10**18, MemoryError), (2**70, MemoryError)])
def test_unusable_counts_fail_with_python_errors(A, num, error):
    with pytest.raises(error):
        A((0, 0), (1, 0), (0, 1)).discretize(num)


# --------------------------------------------------------------------------------------
# Export path


def test_path_has_n_segments_plus_one_vertices_in_the_colour(A):
    arc = A((0, 0), (1, 0), (0, 1), color=Color(10, 20, 30))
    path = arc._to_trimesh()
    assert isinstance(path, trimesh.path.Path3D) and len(path.vertices) == 31
    assert path.vertices[0] == pytest.approx([1, 0, 0]) and path.vertices[-1] == pytest.approx([0, 1, 0], abs=1e-15)
    assert [tuple(c) for c in path.colors] == [(10, 20, 30, 255)]
    chord = A((0, 0), (1, 0), (0, 1), n_segments=1)._to_trimesh()
    assert len(chord.vertices) == 2


def test_path_ignores_the_transformation(A):
    arc = A((0, 0), (1, 0), (0, 1))
    before = arc._to_trimesh().vertices.copy()
    arc.rotate(1.0, (0, 0, 1)).translate((5, 5, 5))
    assert (arc._to_trimesh().vertices == before).all()


def test_absurd_segment_count_fails_with_memory_error(A):
    with pytest.raises(MemoryError):
        A((0, 0), (1, 0), (0, 1), n_segments=10**15)._to_trimesh()


def test_module_functions_replaced_by_the_app_are_called(monkeypatch):
    calls = []
    original = g.spherical_to_cartesian

    def counting(row):
        calls.append(row)
        return original(row)

    arc = Arc((0, 0), (1, 0), (0, 1))
    expected = bits(arc.discretize(4))
    monkeypatch.setattr(g, "spherical_to_cartesian", counting)
    assert bits(arc.discretize(4)) == expected and len(calls) == 4
    pairs = []
    original_pairs = g._current_next
    monkeypatch.setattr(g, "_current_next", lambda seq: pairs.append(1) or original_pairs(seq))
    arc.revolve()._trimesh_linestring
    assert pairs == [1]
