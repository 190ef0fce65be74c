"""GeoPolyline and GeoPolygon: minimum sizes, positional equality, text form, iteration."""
import math

import pytest

from zarnik import geometry as g

A, B, C = g.GeoPoint(52, 5), g.GeoPoint(53, 5), g.GeoPoint(53, 6)

KINDS = [
    pytest.param(g.GeoPolyline, 2, "GeoPolyline should have at least two points.", id="polyline"),
    pytest.param(g.GeoPolygon, 3, "GeoPolygon should have at least three points.", id="polygon"),
]


@pytest.mark.parametrize("cls, minimum, message", KINDS)
def test_too_few_points(cls, minimum, message):
    for n in range(minimum):
        with pytest.raises(ValueError) as info:
            cls(*[A, B, C][:n])
        assert info.value.args == (message,)
    with pytest.raises(ValueError, match=message):
        cls([A, B, C])  # one argument is one point
    with pytest.raises(TypeError):
        cls(A, B, C, points=[A])


@pytest.mark.parametrize("cls, minimum, message", KINDS)
def test_points_are_stored_as_given(cls, minimum, message):
    shape = cls(A, A, "anything", A)
    assert shape._points == (A, A, "anything", A) and shape._points[0] is A
    listed = shape.points
    assert listed == list(shape) == [A, A, "anything", A]
    assert listed is not shape.points
    listed.append(B)
    assert len(shape.points) == 4


@pytest.mark.parametrize("cls, minimum, message", KINDS)
def test_iteration_is_fresh_each_time(cls, minimum, message):
    shape = cls(A, B, C)
    assert list(iter(shape)) == list(iter(shape)) == [A, B, C]


@pytest.mark.parametrize(
    "left, right, equal",
    [
        ((A, B, C), (A, B, C), True),
        ((A, B, C), (C, B, A), False),
        ((A, B, C), (B, C, A), False),
        ((A, B, C), (A, B, C, A), False),
        ((A, B, C), (g.GeoPoint(52 + 1e-8, 5), B, C), True),
        ((A, B, C), (A, B, g.GeoPoint(53, 6.1)), False),
    ],
)
@pytest.mark.parametrize("cls, minimum, message", KINDS)
def test_equality_by_position(cls, minimum, message, left, right, equal):
    assert (cls(*left) == cls(*right)) is equal
    assert (cls(*left) != cls(*right)) is (not equal)


def test_polyline_and_polygon_are_never_equal():
    line, ring = g.GeoPolyline(A, B, C), g.GeoPolygon(A, B, C)
    assert line.__eq__(ring) is NotImplemented and ring.__eq__(line) is NotImplemented
    assert line != ring and ring != line
    assert line != [A, B, C] and g.GeoPolyline(A, B) != (A, B)


@pytest.mark.parametrize("cls, minimum, message", KINDS)
def test_nan_point_makes_even_the_same_shape_unequal(cls, minimum, message):
    shape = cls(g.GeoPoint(math.nan, 5), B, C)
    assert (shape == shape) is False


def test_equality_reads_the_other_shape_through_points():
    class Reversed(g.GeoPolyline):
        @property
        def points(self):
            return list(reversed(self._points))

    # called directly: the runtime would try the subclass's reflected comparison first
    assert g.GeoPolyline(A, B).__eq__(Reversed(B, A)) is True


def test_text_form():
    assert repr(g.GeoPolyline(A, B)) == (
        "GeoPolyline(GeoPoint(lat=5.200e+01, lon=5.000e+00), GeoPoint(lat=5.300e+01, lon=5.000e+00))"
    )
    assert repr(g.GeoPolygon(A, B, "x")).startswith("GeoPolygon(GeoPoint(lat=5.200e+01") and repr(
        g.GeoPolygon(A, B, "x")
    ).endswith(", 'x')")


@pytest.mark.parametrize("cls, minimum, message", KINDS)
def test_unhashable(cls, minimum, message):
    with pytest.raises(TypeError):
        hash(cls(A, B, C))


def test_shape():
    import inspect

    for cls in (g.GeoPolyline, g.GeoPolygon):
        assert str(inspect.signature(cls.__init__)) == "(self, *points: 'GeoPoint')"
        assert cls.__iter__.__annotations__ == {"return": "Iterator['GeoPoint']"}
        assert cls.points.fget.__annotations__ == {"return": "List['GeoPoint']"}
        assert cls.__bases__ == (object,)
