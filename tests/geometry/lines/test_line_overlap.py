"""Overlaps: of two intervals (module find_overlap) and of two collinear lines (Line.find_overlap)."""
import pytest

import zarnik.geometry as g
from zarnik.geometry import Line, Point

S = 2 - 1e-9
T = 2 + 1e-9
U = 1 + 5e-10


@pytest.mark.parametrize(
    "a,b,exclusive,inclusive",
    [
        ((2, 4), (3, 5), (3, 4), (3, 4)),
        ((4, 2), (5, 3), (3, 4), (3, 4)),
        ((2, 3), (3, 4), None, (3, 3)),
        ((0, 10), (2, 3), (2, 3), (2, 3)),
        ((0, 1), (2, 3), None, None),
        ((-1, 0), (0, 1), None, (0, 0)),  # a touch at zero is exact
        ((2, 2), (1, 3), (2, 2), (2, 2)),  # zero length strictly inside
        ((3, 3), (1, 3), None, (3, 3)),
        ((1, 2), (S, 3), None, (S, 2)),  # an overlap within the tolerance is a touch
        ((1, 2), (T, 3), None, (T, 2)),  # so is a gap within it: start exceeds end
        ([1, 2], [4, 3], None, None),
    ],
)
def test_find_overlap(a, b, exclusive, inclusive):
    assert g.find_overlap(a, b) == exclusive
    assert g.find_overlap(a, b, False) == exclusive
    assert g.find_overlap(a, b, inclusive=True) == inclusive
    assert g.find_overlap(a, b, "yes") == inclusive


def test_find_overlap_keeps_values_and_takes_region_a_on_ties():
    result = g.find_overlap((1, 2.0), (1.0, 2))
    assert result == (1, 2.0) and type(result) is tuple
    assert type(result[0]) is int and type(result[1]) is float


@pytest.mark.parametrize(
    "a,b,error",
    [((1, 2, 3), (1, 2), ValueError), ((1,), (1, 2), ValueError), ((1, "x"), (1, 2), TypeError),
     ((x for x in (3, 1)), (1, 2), ValueError)],  # a generator cannot be read twice
)
def test_find_overlap_errors(a, b, error):
    with pytest.raises(error):
        g.find_overlap(a, b)


def test_find_overlap_is_a_module_function_outside_all():
    import inspect

    assert "find_overlap" not in g.__all__
    assert list(inspect.signature(g.find_overlap).parameters) == ["region_a", "region_b", "inclusive"]
    assert g.find_overlap.__annotations__["return"] == "Union[None, Tuple[float, float]]"


class AppLine(Line):
    """An app's own line class."""


@pytest.fixture(params=[Line, AppLine], ids=["plain", "subclass"])
def L(request):
    return request.param


def ends(result):
    if result is None or isinstance(result, Point):
        return None if result is None else ("point", float(result.x), float(result.y), result.z)
    assert type(result) is Line
    return tuple(float(v) for p in result for v in (p.x, p.y))


@pytest.mark.parametrize(
    "a,b,inclusive,expected",
    [
        (((1, 0), (1, 2)), ((1, 1), (1, 3)), False, (1, 1, 1, 2)),
        (((1, 2), (1, 0)), ((1, 1), (1, 3)), False, (1, 2, 1, 1)),  # runs the way of this line
        (((1, 0), (1, 2)), ((2, 1), (2, 3)), False, None),
        (((1, 0), (1, 1)), ((1, 1), (1, 2)), False, None),
        (((1, 0), (1, 1)), ((1, 1), (1, 2)), True, ("point", 1, 1, 0)),
        (((0, 0), (2, 2)), ((1, 1), (3, 3)), False, (1, 1, 2, 2)),
        (((2, 2), (0, 0)), ((1, 1), (3, 3)), False, (2, 2, 1, 1)),
        (((0, 0), (4, 4)), ((1, 1), (2, 2)), False, (1, 1, 2, 2)),
        (((0, 2), (2, 0)), ((1, 1), (3, -1)), False, (1, 1, 2, 0)),  # x rising, y falling
        (((0, 5), (4, 5)), ((2, 5), (6, 5)), False, (2, 5, 4, 5)),
        (((0, 5), (1, 5)), ((1, 5), (2, 5)), False, None),
        (((0, 5), (1, 5)), ((1, 5), (2, 5)), True, ("point", 1, 5, 0)),
        (((0, 0), (1, 1)), ((0, 1), (1, 2)), False, None),  # parallel, not collinear
        (((0, 0), (2, 2)), ((0, 2), (2, 0)), True, None),  # crossing
        (((1, 0), (1, 2)), ((0, 0), (2, 2)), True, None),  # only one vertical
        (((0, 0), (2, 2)), ((1, 0), (1, 2)), True, None),
        (((0, 0, 1), (2, 2, 1)), ((1, 1, -4), (3, 3, -4)), False, (1, 1, 2, 2)),  # heights do not matter
        (((0, 0, 0), (0, 0, 1)), ((0, 0), (1, 1)), True, None),  # a point in projection
        (((0, 5), (1, 5)), ((U, 5), (2, 5)), False, None),
        (((0, 5), (1, 5)), ((U, 5), (2, 5)), True, ("point", 1, 5, 0)),
        (((1, 5), (0, 5)), ((U, 5), (2, 5)), True, ("point", U, 5, 0)),
    ],
)
def test_line_find_overlap(L, a, b, inclusive, expected):
    first, second = L(*a), L(*b)
    before = (list(first), list(second))
    result = first.find_overlap(second, inclusive)
    assert ends(result) == (None if expected is None else tuple(float(v) if not isinstance(v, str) else v
                                                               for v in expected))
    assert (list(first), list(second)) == before


def test_overlap_line_is_new_default_and_in_the_plane():
    result = Line((0, 5, 3), (4, 5, 3), identifier="a").find_overlap(Line((2, 5), (6, 5)))
    assert result._identifier is None and result.color == Line((0, 0), (1, 0)).color
    assert [p.z for p in result] == [0, 0]
    assert result._orig_start_point.y == 5.0  # the intercept of this line


@pytest.mark.parametrize(
    "overlap,start,end,expected_same",
    [((1, 2), (0, 0), (5, 5), True), ((1, 2), (5, 5), (0, 0), False), ((2, 1), (0, 0), (5, 5), False),
     ((2, 1), (5, 5), (0, 0), True), ((3, 3), (0, 0), (5, 5), False), ((3, 3), (5, 5), (0, 0), True)],
)
def test_check_overlap_sign(overlap, start, end, expected_same):
    line = Line(start, end)
    for result in (line._check_overlap_sign_x(overlap), line._check_overlap_sign_y(overlap)):
        if expected_same:
            assert result is overlap
        else:
            assert result == (overlap[1], overlap[0]) and result is not overlap


def test_check_overlap_sign_follows_each_axis():
    line = Line((0, 5), (5, 0))  # x rises, y falls
    assert line._check_overlap_sign_x((1, 2)) == (1, 2)
    assert line._check_overlap_sign_y((1, 2)) == (2, 1)


def test_find_overlap_needs_line_members():
    with pytest.raises(AttributeError):
        Line((0, 0), (1, 1)).find_overlap(((0, 0), (1, 1)))


def test_check_overlap_sign_reads_the_end_point_before_the_start_point():
    # `end - start`: the end point is read first, as the subtraction is written.
    class TracingLine(Line):
        @property
        def start_point(self):
            reads.append("start")
            return Line.start_point.fget(self)

        @property
        def end_point(self):
            reads.append("end")
            return Line.end_point.fget(self)

    line, reads = TracingLine((0, 0), (5, 5)), []
    line._check_overlap_sign_x((1, 2))
    line._check_overlap_sign_y((2, 1))
    assert reads == ["end", "start", "end", "start"]
