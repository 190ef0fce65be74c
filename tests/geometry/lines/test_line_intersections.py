"""Bounds tests, evaluation of one extended line, intersections of two lines, point on a line.

Every table runs twice: on the library's own `Line` (computed on plain numbers) and on an app
subclass of it (computed through the line's members); results must be the same bit for bit.
"""
import math
import random
import warnings

import numpy as np
import pytest

import zarnik.geometry as g
from zarnik.geometry import Line, Point


class AppLine(Line):
    """An app's own line class: nothing overridden, so every result must stay the same."""


@pytest.fixture(params=[Line, AppLine], ids=["plain", "subclass"])
def L(request):
    return request.param


def key(value):
    """Exact identity of a result: None, or a Point's coordinate types and bits."""
    if value is None:
        return None
    assert type(value) is Point
    return tuple((type(v).__name__, float(v).hex()) for v in value)


def xy(p):
    return None if p is None else (float(p.x), float(p.y))


def recorded(fn, *args):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = fn(*args)
    return result, [str(w.message) for w in caught]


# --------------------------------------------------------------------------------------
# Bounds tests


@pytest.mark.parametrize(
    "args,expected",
    [
        ((5, 0, 10), True),
        ((5, 10, 0), True),
        ((0, 0, 10), True),
        ((0, 0, 10, False), False),
        ((10 + 1e-10, 0, 10, False), False),  # within the tolerance of a bound
        ((11, 0, 10), False),
        ((-1, 0, 10), False),
        ((3, 3, 3), True),
        ((math.nan, 0, 10), False),
        ((math.nan, 0, 10, False), False),
    ],
)
@pytest.mark.parametrize("fn", [g._between_bounds, g.x_between_bounds, g.y_between_bounds])
def test_between_bounds(fn, args, expected):
    assert fn(*args) is expected
    # numpy scalars take the comparisons of numpy: the same truth value
    assert bool(fn(*(np.float64(a) if isinstance(a, (int, float)) and a is not False else a for a in args))) is expected


def test_between_bounds_returns_inclusive_as_passed_at_a_bound():
    marker = object()
    assert g._between_bounds(0, 0, 10, 1) == 1 and type(g._between_bounds(0, 0, 10, 1)) is int
    assert g._between_bounds(10, 0, 10, marker) is marker
    assert g.x_between_bounds(0, 0, 10, marker) is marker


def test_between_bounds_uses_the_absolute_tolerance_and_the_default_relative_one():
    assert g._between_bounds(1e9 + 0.5, 0, 1e9, False) is False  # relative 1e-9 of 1e9 is 1
    assert g._between_bounds(2 - 1.5e-9, 0, 2, False) is False  # within 1e-9 of 2, relatively
    assert g._between_bounds(2 - 5e-9, 0, 2, False) is True  # inside, not a touch


def test_between_bounds_rejects_uncomparable_values():
    with pytest.raises(TypeError):
        g._between_bounds("a", 0, 1)


# --------------------------------------------------------------------------------------
# Orientation and line function forwarders


def test_forwarders(L):
    assert g.line_is_horizontal(L((0, 1), (5, 1))) is True
    assert g.line_is_vertical(L((2, 0), (2, 7))) is True
    assert g.line_is_horizontal(L((0, 0, 0), (0, 0, 1))) is False
    assert g.line_is_vertical(L((0, 0, 0), (0, 0, 1))) is False
    assert g.get_line_function_parameters(L((0, 1), (1, 3))) == (2.0, 1.0)
    a, b = g.get_line_function_parameters(L((2, 0), (2, 7)))
    assert math.isnan(a) and math.isnan(b)


def test_functions_need_line_members():
    with pytest.raises(AttributeError):
        g.calculate_intersection_extended_lines(((0, 0), (1, 1)), ((0, 1), (1, 0)))


# --------------------------------------------------------------------------------------
# One extended line


def test_extended_line_with_x(L):
    p = g.calculate_intersection_extended_line_with_x(L((0, 0), (2, 4)), 3)
    assert type(p.x) is int and p.x == 3 and p.y == 6.0 and type(p.y) is np.float64
    q = g.calculate_intersection_extended_line_with_x(L((0, 0), (2, 4)), 0.5)
    assert (q.x, q.y) == (0.5, 1.0)
    v = g.calculate_intersection_extended_line_with_x(L((1, 0), (1, 2)), 3)
    assert v.x == 3 and math.isnan(v.y)


@pytest.mark.parametrize(
    "points,y,expected,n_warnings",
    [
        (((0, 0), (2, 4)), 6, 3.0, 0),
        (((0, 1), (2, 1)), 3, math.inf, 1),
        (((0, 1), (2, 1)), 1, math.nan, 1),
        (((2, 1), (0, 1)), 3, -math.inf, 1),  # slope -0.0
        (((1, 0), (1, 2)), 3, math.nan, 0),  # not-a-number line function
    ],
)
def test_extended_line_with_y(L, points, y, expected, n_warnings):
    result, caught = recorded(g.calculate_intersection_extended_line_with_y, L(*points), y)
    assert isinstance(result, float)  # numpy's nan of a vertical line is a plain float
    assert (math.isnan(result) and math.isnan(expected)) or result == expected
    assert len(caught) == n_warnings


@pytest.mark.parametrize(
    "points,y,expected",
    [
        (((0, 0), (2, 4)), 2, 1.0),
        (((0, 0), (2, 4)), 4, 2.0),  # the end point counts
        (((0, 0), (2, 4)), 5, None),
        (((2, 4), (0, 0)), 0, 0.0),
        (((0, 1), (2, 1)), 1, None),  # horizontal: infinite or nan x lies between no bounds
        (((0, 1), (2, 1)), 3, None),
        (((1, 0), (1, 2)), 1, None),  # vertical
    ],
)
def test_bounded_line_with_y(L, points, y, expected):
    result, _ = recorded(g.calculate_intersection_bounded_line_with_y, L(*points), y)
    assert result == expected if expected is not None else result is None


# --------------------------------------------------------------------------------------
# Two extended lines


@pytest.mark.parametrize(
    "a,b,expected",
    [
        (((0, 0), (2, 2)), ((0, 2), (2, 0)), (1.0, 1.0)),
        (((0, 0), (1, 1)), ((0, 1), (1, 2)), None),  # parallel
        (((0, 0), (2, 2)), ((1, 1), (3, 3)), None),  # collinear
        (((0, 0), (0, 1)), ((0, 5), (0, 6)), None),  # both vertical on one x
        (((1, -1), (1, 1)), ((-1, 0), (2, 0)), (1.0, 0.0)),  # first vertical
        (((-1, 0), (2, 0)), ((1, -1), (1, 1)), (1.0, 0.0)),  # second vertical
        (((0, 0), (1, 1e-12)), ((0, 1), (1, 1)), None),  # slopes within the absolute tolerance
        (((0, 0, 5), (2, 2, 5)), ((0, 2, -1), (2, 0, -1)), (1.0, 1.0)),  # z plays no part
    ],
)
def test_extended_lines(L, a, b, expected):
    p = g.calculate_intersection_extended_lines(L(*a), L(*b))
    assert xy(p) == expected
    if p is not None:
        assert type(p.x) is np.float64 and type(p.y) is np.float64 and p.z == 0 and type(p.z) is int


def test_extended_lines_with_a_point_projection_give_nan(L):
    up = L((0, 0, 0), (0, 0, 1))  # neither vertical nor horizontal; its line function is nan
    p = g.calculate_intersection_extended_lines(up, L((0, 0), (1, 1)))
    assert math.isnan(p.x) and math.isnan(p.y)
    q = g.calculate_intersection_extended_lines(L((1, -1), (1, 1)), up)
    assert q.x == 1.0 and math.isnan(q.y)


# --------------------------------------------------------------------------------------
# A bounded line against an extended line


@pytest.mark.parametrize(
    "bounded,extended,inclusive,expected",
    [
        (((0, 0), (2, 0)), ((1, 5), (1, 6)), True, (1.0, 0.0)),  # the extended line's ends do not matter
        (((0, 0), (1, 1)), ((0, 2), (2, 0)), True, (1.0, 1.0)),
        (((0, 0), (1, 1)), ((0, 2), (2, 0)), False, None),
        (((0, 0), (0.5, 0.5)), ((0, 2), (2, 0)), True, None),
        (((1, 0), (1, 4)), ((0, 0), (2, 4)), True, (1.0, 2.0)),  # vertical bounded line, judged by y
        (((1, 0), (1, 1)), ((0, 0), (2, 4)), True, None),
        (((0, 3), (4, 3)), ((0, 0), (1, 1)), True, (3.0, 3.0)),  # horizontal bounded line, judged by x
        (((0, 3), (4, 3)), ((0, 0), (1, 1)), False, (3.0, 3.0)),
        (((0, 0), (2, 2)), ((0, 1), (1, 2)), True, None),  # parallel
    ],
)
def test_bounded_line_extended_line(L, bounded, extended, inclusive, expected):
    p = g.calculate_intersection_bounded_line_extended_line(L(*bounded), L(*extended), inclusive)
    assert xy(p) == expected


# --------------------------------------------------------------------------------------
# Two bounded lines


BOUNDED_PAIRS = [
    # a, b, inclusive result, exclusive result
    (((0, 0), (2, 2)), ((0, 2), (2, 0)), (1.0, 1.0), (1.0, 1.0)),
    (((1, -1), (1, 1)), ((-1, 0), (2, 0)), (1.0, 0.0), (1.0, 0.0)),
    (((0, 0), (1, 1)), ((1, 1), (2, 0)), (1.0, 1.0), None),  # meet at end points
    (((0, 0), (2, 0)), ((1, 0), (1, 1)), (1.0, 0.0), None),  # one ends on the inside of the other
    (((0, 0), (2, 2)), ((1, 1), (2, 0)), (1.0, 1.0), None),
    (((0, 0), (1, 1)), ((0, 1), (1, 2)), None, None),  # parallel
    (((0, 0), (2, 2)), ((1, 1), (3, 3)), None, None),  # collinear, overlapping
    (((0, 0), (1, 1)), ((1, 1), (2, 2)), None, None),  # collinear, sharing an end point
    (((0, 0), (1, 1)), ((2, 0), (3, 1)), None, None),  # boxes apart
    (((0, 0), (4, 4)), ((3, 0), (4, 2)), None, None),  # boxes overlap, segments do not meet
    (((0, 0, 5), (2, 2, 5)), ((0, 2, -1), (2, 0, -1)), (1.0, 1.0), (1.0, 1.0)),
]


@pytest.mark.parametrize("a,b,inclusive_result,exclusive_result", BOUNDED_PAIRS)
def test_bounded_lines(L, a, b, inclusive_result, exclusive_result):
    assert xy(g.calculate_intersection_bounded_lines(L(*a), L(*b))) == inclusive_result
    assert xy(g.calculate_intersection_bounded_lines(L(*a), L(*b), True)) == inclusive_result
    assert xy(g.calculate_intersection_bounded_lines(L(*a), L(*b), False)) == exclusive_result
    assert xy(g.calculate_intersection_bounded_lines(L(*b), L(*a), False)) == exclusive_result


def test_bounded_lines_result_is_a_new_point_in_the_plane(L):
    p = g.calculate_intersection_bounded_lines(L((0, 0, 3), (2, 2, 3)), L((0, 2), (2, 0)))
    assert type(p) is Point and p.z == 0 and type(p.z) is int
    assert type(p.x) is np.float64 and type(p.y) is np.float64


def test_bounded_lines_read_the_transformed_end_points(L):
    a = L((0, 0), (2, 2)).translate((10, 0, 0))
    assert g.calculate_intersection_bounded_lines(a, L((0, 2), (2, 0))) is None
    assert xy(g.calculate_intersection_bounded_lines(a, L((10, 2), (12, 0)))) == (11.0, 1.0)
    b = L((0, 0), (1, 0)).rotate(math.pi / 2, (0, 0, 1))  # now vertical on x = 0
    p = g.calculate_intersection_bounded_lines(b, L((-1, 0.5), (1, 0.5)))
    assert p.x == pytest.approx(0, abs=1e-12) and p.y == pytest.approx(0.5)


def test_steep_crossing_with_one_sided_results_apart_returns_first(L):
    # The two one-sided results are one crossing computed with the roles exchanged; here they
    # differ in y beyond the tolerances. That used to raise an empty ValueError.
    steep, shallow = L((0.5, -1000), (0.50001, 1000)), L((0, 0.1), (1, 0.2))
    i1 = g.calculate_intersection_bounded_line_extended_line(steep, shallow)
    i2 = g.calculate_intersection_bounded_line_extended_line(shallow, steep)
    assert i1 is not None and i2 is not None and not i1 == i2
    assert key(g.calculate_intersection_bounded_lines(steep, shallow)) == key(i1)
    assert key(g.calculate_intersection_bounded_lines(shallow, steep)) == key(i2)


def test_module_names_are_looked_up_at_call_time(monkeypatch):
    vertical, horizontal = Line((1, -1), (1, 1)), Line((-1, 0), (2, 0))
    assert xy(g.calculate_intersection_extended_lines(vertical, horizontal)) == (1.0, 0.0)
    monkeypatch.setattr(g, "line_is_vertical", lambda line: False)
    p = g.calculate_intersection_extended_lines(vertical, horizontal)
    assert math.isnan(p.x) and math.isnan(p.y)  # the vertical line's function is nan
    monkeypatch.setattr(g, "ISCLOSE_ATOL", 10.0)
    assert g._between_bounds(5, 0, 100, False) is False  # 5 is now within the tolerance of 0


# --------------------------------------------------------------------------------------
# Both paths agree on random segment pairs


def random_pairs(seed, n):
    rnd = random.Random(seed)

    def pt(scale=10.0):
        return (rnd.uniform(-scale, scale), rnd.uniform(-scale, scale))

    pairs = []
    for _ in range(n):
        kind = rnd.randrange(7)
        a, b = pt(), pt()
        if kind == 0:  # general
            c, d = pt(), pt()
        elif kind == 1:  # steep against shallow
            x = rnd.uniform(-5, 5)
            a, b = (x, -1000.0), (x + rnd.uniform(1e-6, 1e-3), 1000.0)
            c, d = (x - 1, rnd.uniform(-5, 5)), (x + 1, rnd.uniform(-5, 5))
        elif kind == 2:  # touching at an end point or on the inside
            t = rnd.choice([0.0, 1.0, rnd.random()])
            c = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
            d = pt()
        elif kind == 3:  # collinear
            s, t = rnd.uniform(-1, 2), rnd.uniform(-1, 2)
            c = (a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]))
            d = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
        elif kind == 4:  # axis-parallel, integer coordinates
            x, y = rnd.randint(-3, 3), rnd.randint(-3, 3)
            a, b = (x, rnd.randint(-5, -1)), (x, rnd.randint(1, 5))
            c, d = (rnd.randint(-5, -1), y), (rnd.randint(1, 5), y)
        elif kind == 5:  # nearly parallel
            c = (a[0], a[1] + rnd.uniform(-1e-3, 1e-3))
            d = (b[0] + rnd.uniform(-1e-9, 1e-9), b[1] + rnd.uniform(-1e-3, 1e-3))
        else:  # tiny
            c = (a[0] + rnd.uniform(-1e-6, 1e-6), a[1] + rnd.uniform(-1e-6, 1e-6))
            d = (c[0] + rnd.uniform(-1e-6, 1e-6), a[1] + rnd.uniform(-1e-6, 1e-6))
            b = (a[0] + rnd.uniform(-1e-6, 1e-6), a[1] + rnd.uniform(-1e-6, 1e-6))
        if c == d or a == b:
            continue
        pairs.append((a, b, c, d))
    return pairs


@pytest.mark.parametrize("transform", [None, "translate", "rotate"])
def test_both_paths_agree_on_random_pairs(transform):
    functions = [
        g.calculate_intersection_bounded_lines,
        g.calculate_intersection_bounded_line_extended_line,
        g.calculate_intersection_extended_lines,
    ]
    checked = 0
    for a, b, c, d in random_pairs(7, 1500):
        try:
            lines = {cls: (cls(a, b), cls(c, d)) for cls in (Line, AppLine)}
        except ValueError:  # end points within the tolerances
            continue
        for first, second in lines.values():
            for line in (first, second):
                if transform == "translate":
                    line.translate((3.25, -1.5, 2))
                elif transform == "rotate":
                    line.rotate(0.7, (0, 0, 1), (1, 2, 0))
        for fn in functions:
            for flag in (True, False) if fn is not g.calculate_intersection_extended_lines else (None,):
                args = () if flag is None else (flag,)
                plain, w_plain = recorded(fn, *lines[Line], *args)
                app, w_app = recorded(fn, *lines[AppLine], *args)
                assert key(plain) == key(app), (fn.__name__, a, b, c, d, flag)
                assert w_plain == w_app
                checked += 1
    assert checked > 5000


# --------------------------------------------------------------------------------------
# Point on a bounded line


@pytest.mark.parametrize(
    "point,line,inclusive,expected",
    [
        ((1, 1), ((0, 0), (2, 2)), True, True),
        ((2, 2), ((0, 0), (2, 2)), True, True),
        ((2, 2), ((0, 0), (2, 2)), False, False),
        ((0, 0), ((0, 0), (2, 2)), False, False),
        ((3, 3), ((0, 0), (2, 2)), True, False),
        ((-1, -1), ((0, 0), (2, 2)), True, False),
        ((1, 0.5), ((0, 0), (2, 2)), True, False),
        ((1, 1, 1), ((0, 0, 0), (2, 2, 2)), True, True),
        ((1, 1, 0), ((0, 0, 0), (2, 2, 2)), True, False),
        (Point(1, 1), (Point(0, 0), Point(2, 2)), True, True),
    ],
)
def test_point_is_on_bounded_line(point, line, inclusive, expected):
    assert g.point_is_on_bounded_line(point, line, inclusive) is expected
    for cls in (Line, AppLine):
        assert g.point_is_on_bounded_line(point, cls(*line), inclusive) is expected


@pytest.mark.parametrize("transform", [None, "rotate"])
def test_point_is_on_bounded_line_both_paths_agree(transform):
    rnd = random.Random(11)
    checked = 0
    for _ in range(3000):
        a = (rnd.uniform(-10, 10), rnd.uniform(-10, 10), rnd.choice((0, rnd.uniform(-1, 1))))
        b = (rnd.uniform(-10, 10), rnd.uniform(-10, 10), a[2] + rnd.choice((0, 1e-10, rnd.uniform(-1, 1))))
        t = rnd.choice((0.0, 1.0, 0.5, rnd.uniform(-0.2, 1.2), 1 + 1e-10, -1e-10))
        off = rnd.choice((0, 1e-12, 1e-9, 1e-7, 1e-3))
        point = tuple(a[i] + t * (b[i] - a[i]) + (off if i == 1 else 0) for i in range(3))
        try:
            lines = [cls(a, b) for cls in (Line, AppLine)]
        except ValueError:
            continue
        if transform == "rotate":
            for line in lines:
                line.rotate(0.4, (1, 2, 3), (1, 0, 0))
        plain, app = (g.point_is_on_bounded_line(point, line, None) for line in lines)
        assert plain is app, (point, a, b)
        checked += plain is not None
    assert checked > 1000


def test_point_is_on_bounded_line_returns_inclusive_as_passed_at_an_end():
    marker = object()
    assert g.point_is_on_bounded_line((2, 2), ((0, 0), (2, 2)), marker) is marker


def test_point_is_on_bounded_line_takes_a_line_where_its_transformation_puts_it(L):
    line = L((0, 0), (2, 2)).translate((1, 0, 0))
    assert g.point_is_on_bounded_line((2, 1), line) is True
    assert g.point_is_on_bounded_line((1, 1), line) is False


@pytest.mark.parametrize(
    "point,line,error,message",
    [
        ((1, 1), ((0, 0), (0, 0)), ValueError, "Start and end point may not coincide"),
        ((1, None), ((0, 0), (1, 1)), TypeError, "Cannot instantiate a Point with None."),
        ((1, 2, 3, 4), ((0, 0), (1, 1)), TypeError, None),
        ((1, 1), ((0, 0), (1, 1), (2, 2)), TypeError, None),
    ],
)
def test_point_is_on_bounded_line_errors(point, line, error, message):
    with pytest.raises(error) as info:
        g.point_is_on_bounded_line(point, line)
    if message is not None:
        assert str(info.value) == message


# --------------------------------------------------------------------------------------
# Bindings


def test_signatures_and_annotations():
    import inspect

    sig = inspect.signature(g.calculate_intersection_bounded_lines)
    assert list(sig.parameters) == ["bounded_line1", "bounded_line2", "inclusive"]
    assert sig.parameters["inclusive"].default is True
    assert g.calculate_intersection_bounded_lines.__annotations__["return"] == "Optional[Point]"
    assert list(inspect.signature(g._between_bounds).parameters) == ["x", "x1", "x2", "inclusive"]
    assert list(inspect.signature(g.y_between_bounds).parameters) == ["y", "y1", "y2", "inclusive"]
    assert g.calculate_intersection_bounded_line_with_y.__annotations__ == {
        "line": "Line", "y_intersection": "float", "return": "Optional[float]"}
    for name in ("calculate_intersection_bounded_lines", "point_is_on_bounded_line", "_between_bounds"):
        assert name not in g.__all__


EXTREME = [0.0, -0.0, 1, -1, 1e-300, -1e-300, 1e300, -1e300, 1.7e308, math.inf, -math.inf, math.nan, 2**53]


def test_both_paths_agree_on_extreme_coordinates():
    rnd = random.Random(5)
    functions = [
        (g.calculate_intersection_bounded_lines, True), (g.calculate_intersection_bounded_lines, False),
        (g.calculate_intersection_bounded_line_extended_line, True), (g.calculate_intersection_extended_lines, None),
    ]
    checked = 0
    for _ in range(1500):
        pts = [(rnd.choice(EXTREME), rnd.choice(EXTREME)) for _ in range(4)]
        try:
            lines = {cls: (cls(pts[0], pts[1]), cls(pts[2], pts[3])) for cls in (Line, AppLine)}
        except ValueError:
            continue
        for fn, flag in functions:
            args = () if flag is None else (flag,)
            plain, w_plain = recorded(fn, *lines[Line], *args)
            app, w_app = recorded(fn, *lines[AppLine], *args)
            assert key(plain) == key(app) and w_plain == w_app, (fn.__name__, pts, flag)
        for y in (0, 1e300, math.nan):
            for fn in (g.calculate_intersection_extended_line_with_y, g.calculate_intersection_bounded_line_with_y):
                plain, w_plain = recorded(fn, lines[Line][0], y)
                app, w_app = recorded(fn, lines[AppLine][0], y)
                assert repr(plain) == repr(app) and w_plain == w_app, (fn.__name__, pts, y)
        point = (rnd.choice(EXTREME), rnd.choice(EXTREME))
        try:
            on_plain, w_plain = recorded(g.point_is_on_bounded_line, point, lines[Line][0], None)
        except ValueError:  # the end points, read back, coincide
            continue
        assert (on_plain, w_plain) == recorded(g.point_is_on_bounded_line, point, lines[AppLine][0], None)
        checked += 1
    assert checked > 500


# A difference of two finite coordinates or slopes can overflow; numpy warns for it, so the
# plain path must hand such lines to the object level rather than answer silently.
OVERFLOWING = [
    ("line function, x span", lambda L: L((-1.7e308, 0), (1.7e308, 1)).get_line_function_parameters()),
    ("overlap, x span", lambda L: L((-1.7e308, 0), (1.7e308, 1)).find_overlap(L((0, 5), (1, 6)))),
    ("with y, x span", lambda L: g.calculate_intersection_extended_line_with_y(L((-1.7e308, 0), (1.7e308, 1)), 3)),
    ("with x, x span", lambda L: g.calculate_intersection_extended_line_with_x(L((-1.7e308, 0), (1.7e308, 1)), 3)),
    ("slopes apart", lambda L: g.calculate_intersection_extended_lines(L((0, 0), (1, 1e308)), L((0, 0), (1, -1e308)))),
    ("bounded, slopes apart", lambda L: g.calculate_intersection_bounded_lines(L((0, 0), (1, 1e308)), L((0, 0), (1, -1e308)))),
]


@pytest.mark.parametrize("name,call", OVERFLOWING, ids=[name for name, _ in OVERFLOWING])
def test_overflowing_differences_warn_on_both_paths(name, call):
    def run(cls):
        result, caught = recorded(call, cls)
        if isinstance(result, tuple):
            result = tuple(float(v).hex() for v in result)
        elif isinstance(result, Point):
            result = key(result)
        return result, caught

    plain, app = run(Line), run(AppLine)
    assert plain == app
    assert any("overflow" in w for w in plain[1])


def test_point_is_on_bounded_line_measures_the_point_before_asking_for_the_length(monkeypatch):
    # `v.magnitude < line.direction(normalize=False).magnitude`, read from the left.
    events, vector = [], g.Vector

    class TracingVector(vector):
        @property
        def magnitude(self):
            events.append("magnitude")
            return vector.magnitude.fget(self)

    class TracingLine(Line):
        def direction(self, normalize=True):
            events.append(f"direction {bool(normalize)}")
            return Line.direction(self, normalize)

    monkeypatch.setattr(g, "Vector", TracingVector)
    monkeypatch.setattr(g, "Line", TracingLine)
    assert g.point_is_on_bounded_line((1, 1), ((0, 0), (2, 2))) is True
    assert events[-3:] == ["magnitude", "direction False", "magnitude"]
