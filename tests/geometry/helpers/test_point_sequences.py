"""Consecutive pairs, orientation of a closed outline, and de-duplicating insertion."""
import pytest

import zarnik.geometry as geometry
from zarnik.geometry import Point


@pytest.mark.parametrize(
    "items,pairs",
    [
        ([1, 2, 3], [(1, 2), (2, 3)]),
        ([], []),
        ([7], []),
        ((x for x in "abcd"), [("a", "b"), ("b", "c"), ("c", "d")]),
        ("ab", [("a", "b")]),
    ],
)
def test_current_next_pairs(items, pairs):
    assert list(geometry._current_next(items)) == pairs


def test_current_next_is_lazy_shares_elements_and_runs_once():
    drawn = []

    def source():
        for x in ([1], [2], [3]):
            drawn.append(x)
            yield x

    it = geometry._current_next(source())
    assert len(drawn) == 1  # the first element is drawn at the call
    first = next(it)
    assert first[0] is drawn[0] and first[1] is drawn[1] and len(drawn) == 2
    assert list(it) == [([2], [3])]
    assert list(it) == []


def test_current_next_of_a_non_iterable_fails_at_the_call():
    with pytest.raises(TypeError):
        geometry._current_next(5)


def square(*corners):
    return [Point(*c) for c in corners]


CW = [(0, 0), (0, 1), (1, 1), (1, 0), (0, 0)]


@pytest.mark.parametrize(
    "corners,expected",
    [
        (CW, True),
        (CW[::-1], False),
        ([(0, 0), (1, 1), (2, 2), (0, 0)], True),  # no area counts as clockwise
        ([(3, 4)], True),
        ([(0, 0, -0.0), (0, 1, 0.0), (1, 0), (0, 0)], True),
        ([(0, 0), (2, 0), (2, 2), (0, 2), (0, 1e-13)], False),  # closed within the point tolerance
    ],
)
def test_circumference_is_clockwise(corners, expected):
    assert geometry.circumference_is_clockwise(square(*corners)) is expected


@pytest.mark.parametrize(
    "corners,message",
    [
        ([(0, 0), (0, 1), (1, 1)], "Startpoint is not equal to endpoint"),
        ([(0, 0, 1), (0, 1, 1), (1, 1, 1)], "Startpoint is not equal to endpoint"),  # closure is tested first
        ([(0, 0), (0, 1, 1e-12), (1, 1), (0, 0)], "Points should line in x,y-plane"),
        ([(0, 0, 2), (0, 1, 2), (1, 1, 2), (0, 0, 2)], "Points should line in x,y-plane"),
    ],
)
def test_circumference_is_clockwise_rejects(corners, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        geometry.circumference_is_clockwise(square(*corners))


def test_circumference_is_clockwise_of_nothing():
    with pytest.raises(IndexError):
        geometry.circumference_is_clockwise([])


class Counting(Point):
    calls = 0

    def __eq__(self, other):
        type(self).calls += 1
        return super().__eq__(other)


def test_circumference_closure_asks_the_first_point_even_when_it_is_the_last():
    p = Counting(float("nan"), 0)
    with pytest.raises(ValueError, match="^Startpoint is not equal to endpoint$"):
        geometry.circumference_is_clockwise([p, Point(1, 1), p])


def test_add_point():
    a, b, c = Point(0, 0), Point(1, 0), Point(1, 1)
    given = [a, b]
    assert geometry.add_point([], a) == ([a], 0)
    points, index = geometry.add_point(given, Point(1, 1e-12))
    assert points is not given and points == [a, b] and points[1] is b and index == 1
    points, index = geometry.add_point(given, c)
    assert points == [a, b, c] and points[2] is c and index == 2
    assert given == [a, b] and len(given) == 2
    assert geometry.add_point([a, b, Point(1, 0)], Point(1, 0))[1] == 1  # the first equal entry


def test_add_point_asks_the_entry_and_stops_at_the_first_match():
    Counting.calls = 0
    entries = [Counting(0, 0), Counting(5, 5), Counting(5, 5), Counting(9, 9)]
    assert geometry.add_point(entries, Point(5, 5))[1] == 1
    assert Counting.calls == 2
    assert geometry.add_point((Point(1, 1),), Point(1, 1)) == ([Point(1, 1)], 0)


class Traced(Point):
    """Records each coordinate read, to pin the order in which the sum reads its points."""

    reads = []

    @property
    def x(self):
        Traced.reads.append(f"x{self._x}{self._y}")
        return self._x

    @property
    def y(self):
        Traced.reads.append(f"y{self._x}{self._y}")
        return self._y


def test_circumference_sum_reads_the_next_point_before_the_current_one():
    Traced.reads = []
    geometry.circumference_is_clockwise([Traced(0, 0), Traced(0, 1), Traced(1, 1), Traced(0, 0)])
    # (next.x - current.x) * (next.y + current.y) for each edge
    assert Traced.reads == ["x01", "x00", "y01", "y00", "x11", "x01", "y11", "y01", "x00", "x11", "y00", "y11"]
