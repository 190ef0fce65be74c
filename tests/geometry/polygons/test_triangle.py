"""Triangle: area, centroid and centroidal second moments of area."""
import inspect
import itertools
import math
import warnings
from fractions import Fraction

import numpy as np
import pytest

from zarnik.geometry import Point, Triangle


def tri(*corners):
    return Triangle(*(Point(*c) for c in corners))


def test_keeps_the_given_points_and_a_snapshot_of_their_coordinates():
    a, b, c = Point(0, 0), Point(4, 0.5, 1), Point(0, 3, np.float32(2))
    t = Triangle(a, b, c)
    assert t.profile == [a, b, c] and all(p is q for p, q in zip(t.profile, (a, b, c)))
    assert t.vertices == [[0, 0, 0], [4, 0.5, 1], [0, 3, 2]]
    assert [type(v) for v in t.vertices[0]] == [int, int, int]
    assert type(t.vertices[2][2]) is np.float32
    assert Triangle(point3=c, point1=a, point2=b).profile == [a, b, c]


def test_construction_failures():
    with pytest.raises(AttributeError):
        Triangle(Point(0, 0), (1, 0, 0), Point(0, 1))
    with pytest.raises(TypeError):
        Triangle(Point(0, 0), Point(1, 0))


def test_binding_shape():
    assert list(inspect.signature(Triangle).parameters) == ["point1", "point2", "point3"]
    assert isinstance(inspect.getattr_static(Triangle, "centroid"), property)
    assert isinstance(inspect.getattr_static(Triangle, "moment_of_inertia"), property)
    assert Triangle.area.__annotations__ == {"return": "float"}
    t = tri((0, 0), (1, 0), (0, 1))
    with pytest.raises(AttributeError):
        t.centroid = (0, 0, 0)


@pytest.mark.parametrize(
    "corners,area,centroid",
    [
        (((0, 0, 0), (4, 0, 0), (0, 3, 0)), 6.0, (4 / 3, 1.0, 0.0)),
        (((0, 0, 0), (4, 0, 0), (0, 3, 4)), 10.0, (4 / 3, 1.0, 4 / 3)),
        (((1, 1, 1), (2, 2, 2), (3, 3, 3)), 0.0, (2.0, 2.0, 2.0)),  # collinear
        (((1, 1, 1), (1, 1, 1), (1, 1, 1)), 0.0, (1.0, 1.0, 1.0)),  # one point
    ],
)
def test_area_and_centroid_in_any_plane_and_order(corners, area, centroid):
    for order in itertools.permutations(corners):
        t = tri(*order)
        assert t.area() == pytest.approx(area, abs=1e-12)
        assert t.centroid == pytest.approx(centroid, abs=1e-12)
        assert all(type(v) is float for v in t.centroid)


def exact_moments(corners):
    """Centroidal (Ix, Iy) from the polygon second-moment sums and the parallel-axis theorem."""
    pts = [(Fraction(x), Fraction(y)) for x, y, *_ in corners]
    a2 = ixx = iyy = sx = sy = Fraction(0)
    for (x1, y1), (x2, y2) in zip(pts, pts[1:] + pts[:1]):
        cross = x1 * y2 - x2 * y1
        a2 += cross
        sx += (x1 + x2) * cross
        sy += (y1 + y2) * cross
        ixx += (y1 * y1 + y1 * y2 + y2 * y2) * cross
        iyy += (x1 * x1 + x1 * x2 + x2 * x2) * cross
    sign = 1 if a2 >= 0 else -1
    area = abs(a2) / 2
    if area == 0:
        return 0.0, 0.0
    cx, cy = sx / (3 * a2), sy / (3 * a2)
    return float(sign * ixx / 12 - area * cy * cy), float(sign * iyy / 12 - area * cx * cx)


LEVEL_TRIANGLES = [
    ((0, 0, 0), (4, 0, 0), (0, 3, 0)),        # right angle at the origin
    ((0, 0, 0), (4, 0, 0), (6, 3, 0)),        # apex beyond the end of the base
    ((0, 0, 0), (4, 4, 0), (0, 2, 0)),        # inclined base, not symmetric
    ((0, 0, 0), (0, 4, 0), (3, 0, 0)),        # base along y
    ((-1.5, -2, 5), (3, 1.25, 5), (0.5, 4, 5)),  # a plane above x-y, mixed signs
    ((10, 20, -2), (13, 21, -2), (11, 27, -2)),  # far from the origin
]


@pytest.mark.parametrize("corners", LEVEL_TRIANGLES)
def test_level_triangle_moments_are_exact_for_every_vertex_order(corners):
    # regression: the base-frame turn leaves out the product of inertia, so the moments of a
    # triangle changed with the order of its vertices
    expected = exact_moments(corners)
    for order in itertools.permutations(corners):
        ix, iy = tri(*order).moment_of_inertia
        assert (ix, iy) == pytest.approx(expected, rel=1e-12, abs=1e-12)


@pytest.mark.parametrize(
    "order",
    [((0, 0, 0), (4, 4, 0), (0, 2, 0)), ((0, 2, 0), (0, 0, 0), (4, 4, 0)), ((4, 4, 0), (0, 0, 0), (0, 2, 0))],
)
def test_inclined_example_gives_one_answer(order):
    assert tri(*order).moment_of_inertia == pytest.approx((8 / 3, 32 / 9), rel=1e-12)


@pytest.mark.parametrize(
    "corners",
    [((0, 0, 0), (1, 1, 0), (2, 2, 0)), ((0, 0, 3), (0, 0, 3), (1, 5, 3)), ((2, 2, 0), (2, 2, 0), (2, 2, 0))],
)
def test_degenerate_level_triangles_have_no_moment(corners):
    assert tri(*corners).moment_of_inertia == (0.0, 0.0)


def test_tilted_triangle_uses_the_three_dimensional_height_over_its_base():
    ix, iy = tri((0, 0, 0), (4, 0, 0), (0, 3, 4)).moment_of_inertia
    assert (ix, iy) == pytest.approx((125 / 9, 80 / 9), rel=1e-12)


def test_tilted_triangle_with_a_vertical_base_gives_nan_without_raising():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        ix, iy = tri((0, 0, 0), (0, 0, 1), (1, 0, 0)).moment_of_inertia
    assert math.isnan(ix) and math.isnan(iy)


def test_moments_use_the_overridable_area_and_centroid():
    class Doubled(Triangle):
        def area(self):
            return 2 * super().area()

    t = Doubled(Point(0, 0), Point(4, 0), Point(0, 3))
    assert t.moment_of_inertia == pytest.approx((6.0, 32 / 3))


def test_repr():
    t = tri((0, 0, 0), (4, 0, 0), (0, 3, 0))
    assert repr(t) == (
        "<Triangle (Point(0.000e+00, 0.000e+00, 0.000e+00), Point(4.000e+00, 0.000e+00, 0.000e+00), "
        "Point(0.000e+00, 3.000e+00, 0.000e+00))>"
    )
    t.profile = [1, 2]
    with pytest.raises(ValueError, match="not enough values to unpack"):
        repr(t)


class Traced(Triangle):
    """Records the calls of area() and the reads of vertices."""

    def __init__(self, *points):
        self.log = []
        super().__init__(*points)

    def area(self):
        self.log.append("area")
        return super().area()

    @property
    def vertices(self):
        self.log.append("vertices")
        return self._vertices

    @vertices.setter
    def vertices(self, value):
        self._vertices = value


@pytest.mark.parametrize("z", [(0, 0, 0), (0, 0, 4)])
def test_moment_of_inertia_asks_the_area_before_it_reads_the_vertices(z):
    t = Traced(Point(0, 0, z[0]), Point(4, 0, z[1]), Point(0, 3, z[2]))
    t.moment_of_inertia
    assert t.log[:2] == ["area", "vertices"] and t.log.count("area") == 1
