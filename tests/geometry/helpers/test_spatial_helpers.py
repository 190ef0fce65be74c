"""Coplanarity, distance vectors, lathe records and the closed-form measures of revolved solids."""
import math
from collections import namedtuple

import numpy as np
import pytest

import zarnik.geometry as geometry
from zarnik.geometry import Point

Segment = namedtuple("Segment", "start_point end_point")


@pytest.mark.parametrize(
    "points,expected",
    [
        ([(0, 3, 1), (0, 5, 1), (2, 3, 4), (2, 5, 4)], True),
        ([Point(0, 3, 1), Point(0, 5, 1), Point(2, 3, 4), Point(2, 5, 4)], True),
        ([(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)], False),
        ([(0, 0, 0), (1, 1, 1), (2, 2, 2), (3, 3, 3)], True),  # rank 1
        ([(1, 1, 1)] * 4, True),  # rank 0
        (np.array([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1], [1, 1, 1]]), False),
        ([(0, 0), (5, 1), (2, 7), (3, 3)], True),  # two columns never exceed rank 2
    ],
)
def test_points_are_coplanar(points, expected):
    result = geometry.points_are_coplanar(points)
    assert result == expected and isinstance(result, np.bool_)


def test_three_items_are_coplanar_without_being_read():
    assert geometry.points_are_coplanar([None, "a", object()]) is True


@pytest.mark.parametrize("points", [[], [(0, 0, 0), (1, 1, 1)]])
def test_points_are_coplanar_needs_three_points(points):
    with pytest.raises(ValueError, match="^Need at least 3 points$"):
        geometry.points_are_coplanar(points)


@pytest.mark.parametrize("points", [(p for p in [(0, 0, 0)] * 4), {1, 2, 3, 4}])
def test_points_are_coplanar_needs_a_sliceable_sequence(points):
    with pytest.raises(TypeError):
        geometry.points_are_coplanar(points)


@pytest.mark.parametrize(
    "a,b,expected",
    [
        (((0, 0, 0), (1, 0, 0)), ((0, 1, 0), (1, 1, 0)), True),  # parallel
        (((0, 0, 0), (1, 1, 0)), ((0, 1, 0), (1, 0, 0)), True),  # crossing
        (((0, 0, 0), (1, 0, 0)), ((0, 1, 1), (0, 2, 1)), False),  # skew
    ],
)
def test_lines_in_same_plane(a, b, expected):
    assert geometry.lines_in_same_plane(Segment(*a), Segment(*b)) == expected
    l1, l2 = geometry.Line(*a), geometry.Line(*b)
    assert geometry.lines_in_same_plane(l1, l2) == expected
    l1.translate((3, -2, 7))
    l2.translate((3, -2, 7))
    assert geometry.lines_in_same_plane(l1, l2) == expected


def test_lines_in_same_plane_sees_the_transformed_end_points():
    l1, l2 = geometry.Line((0, 0, 0), (1, 0, 0)), geometry.Line((0, 1, 0), (1, 1, 0))
    assert geometry.lines_in_same_plane(l1, l2)
    l2.rotate(math.pi / 2, (0, 1, 0), (0, 0, 0))  # now runs along -z at y = 1: skew to l1
    assert not geometry.lines_in_same_plane(l1, l2)


def test_lines_in_same_plane_reads_the_end_points():
    with pytest.raises(AttributeError):
        geometry.lines_in_same_plane(Segment((0, 0, 0), (1, 0, 0)), (0, 0, 0))


def test_calculate_distance_vector():
    v = geometry.calculate_distance_vector(Point(1, 2, 3), Point(4, 6, 3))
    assert v.tolist() == [3, 4, 0] and v.dtype.kind == "i"
    assert geometry.calculate_distance_vector((0.5, 0, 0), [1, 1, 1]).tolist() == [0.5, 1, 1]


def test_convert_points_for_lathe():
    records = geometry.convert_points_for_lathe([Point(1, 2, 3), Point(0.5, np.float32(-1))])
    assert records == [{"x": 1.0, "y": 2.0}, {"x": 0.5, "y": -1.0}]
    assert all(type(v) is float for r in records for v in r.values())
    assert list(records[0]) == ["x", "y"]
    assert geometry.convert_points_for_lathe([]) == []
    with pytest.raises(AttributeError):
        geometry.convert_points_for_lathe([(1, 2, 3)])
    with pytest.raises(ValueError):
        geometry.convert_points_for_lathe([Point("a", 1)])


@pytest.mark.parametrize(
    "fn,args,expected",
    [
        (geometry.volume_cone, (1, 3), math.pi),
        (geometry.volume_cone, (-2, 3), 4 * math.pi),
        (geometry.volume_cone, (2, -3), -4 * math.pi),
        (geometry.surface_cone_without_base, (3, 4), 15 * math.pi),
        (geometry.surface_cone_without_base, (-3, 4), -15 * math.pi),
        (geometry.surface_area_dome, (0, math.pi / 2, 1, 0), 2 * math.pi),
        (geometry.surface_area_dome, (math.pi / 2, 0, 1, 0), 2 * math.pi),
        (geometry.surface_area_dome, (-math.pi / 2, math.pi / 2, 1, 0), 4 * math.pi),
        (geometry.surface_area_dome, (math.pi / 2, -math.pi / 2, 1, 0), 4 * math.pi),
        (geometry.surface_area_dome, (0, math.pi, 0, 5), 0.0),
    ],
)
def test_closed_form_measures(fn, args, expected):
    assert fn(*args) == pytest.approx(expected, rel=1e-15, abs=0)


def test_volume_cone_keeps_its_order_of_products():
    assert geometry.volume_cone(1, 3) == math.pi
    r, h = 0.7, 1.9
    assert geometry.volume_cone(r, h) == 0.3333333333333333 * math.pi * r**2 * h


def test_surface_area_dome_torus_band():
    # The outer half of a torus with tube radius 1 about an axis 3 away: 2*pi*1*(3*pi + 2).
    assert geometry.surface_area_dome(-math.pi / 2, math.pi / 2, 1, 3) == pytest.approx(2 * math.pi * (3 * math.pi + 2))


@pytest.mark.parametrize("theta1,theta2", [(1.0, 1.0), (1.0, 1.0 + 1e-12), (-2.0, -2.0 * (1 + 1e-10))])
def test_surface_area_dome_of_equal_angles_raises(theta1, theta2):
    with pytest.raises(ValueError, match=r"^Point revolve \(two equal points\) does not have a surface area$"):
        geometry.surface_area_dome(theta1, theta2, 1, 1)


def test_surface_area_dome_has_no_absolute_tolerance():
    assert 0 < geometry.surface_area_dome(0.0, 1e-300, 1, 1) < 1e-297


class Traced(float):
    """A number that records its products and powers, to pin the order of the written formula."""

    log = []

    def __new__(cls, name, value):
        self = super().__new__(cls, value)
        self.name = name
        return self

    def __mul__(self, other):
        Traced.log.append(f"{self.name}*")
        return float(self) * other

    def __rmul__(self, other):
        Traced.log.append(f"*{self.name}")
        return other * float(self)

    def __pow__(self, other):
        Traced.log.append(f"{self.name}**")
        return float(self) ** other


@pytest.mark.parametrize(
    "fn,args,expected",
    [
        # (2 * pi * r) * ((R * theta2 + r * sin(theta2)) - (R * theta1 + r * sin(theta1)))
        (geometry.surface_area_dome, (0.0, 1.0, Traced("r", 2), Traced("R", 3)), ["*r", "R*", "r*", "R*", "r*"]),
        # (pi * r) * sqrt(r**2 + h**2)
        (geometry.surface_cone_without_base, (Traced("r", 3), Traced("h", 4)), ["*r", "r**", "h**"]),
    ],
)
def test_measures_evaluate_in_the_written_order(fn, args, expected):
    Traced.log = []
    fn(*args)
    assert Traced.log == expected


def test_points_are_coplanar_builds_the_array_before_reading_the_last_point():
    # the ragged rows fail in numpy before the last item is turned into a tuple
    with pytest.raises(ValueError):
        geometry.points_are_coplanar([(0, 0, 0), (1, 1), (1, 2, 3), 5])
