"""Spherical and cylindrical conversions of coordinate triples."""
import math

import numpy as np
import pytest

from zarnik.geometry import (
    Point,
    cartesian_to_cylindrical,
    cartesian_to_spherical,
    cylindrical_to_cartesian,
    spherical_to_cartesian,
)

PI = math.pi


@pytest.mark.parametrize(
    "c,expected",
    [
        ((0, 0, 1), [1.0, 0.0, 0.0]),
        ((0, 0, -2), [2.0, PI, 0.0]),
        ((1, 0, 0), [1.0, PI / 2, 0.0]),
        ((0, -1, 0), [1.0, PI / 2, -PI / 2]),
        ((-1, 0, 0), [1.0, PI / 2, PI]),
        ((-1, -0.0, 0), [1.0, PI / 2, -PI]),
        ((3, 4, 0, 99), [5.0, PI / 2, math.atan2(4, 3)]),
        (Point(0, 0, 3), [3.0, 0.0, 0.0]),
        (np.array([0.0, 0.0, 1.0]), [1.0, 0.0, 0.0]),
    ],
)
def test_cartesian_to_spherical(c, expected):
    r = cartesian_to_spherical(c)
    assert type(r) is np.ndarray and r.dtype == np.float64 and r.shape == (3,)
    assert r.tolist() == expected


def test_origin_raises_with_plain_numbers_and_gives_nan_with_numpy():
    with pytest.raises(ZeroDivisionError):
        cartesian_to_spherical([0, 0, 0])
    with pytest.warns(RuntimeWarning):
        r = cartesian_to_spherical(np.zeros(3))
    assert r[0] == 0.0 and math.isnan(r[1]) and r[2] == 0.0


@pytest.mark.parametrize(
    "fn,arg,exc",
    [
        (spherical_to_cartesian, [1, 2], ValueError),
        (cartesian_to_cylindrical, (1, 2, 3, 4), ValueError),
        (cylindrical_to_cartesian, 5, TypeError),
        (cartesian_to_spherical, (x for x in (1, 2, 3)), TypeError),
        (cartesian_to_spherical, (1, 2), IndexError),
        (spherical_to_cartesian, (1, "a", 0), TypeError),
    ],
)
def test_bad_arguments(fn, arg, exc):
    with pytest.raises(exc):
        fn(arg)


def test_unpacking_functions_take_any_iterable():
    assert spherical_to_cartesian(x for x in (2, 0, 0)).tolist() == [0.0, 0.0, 2.0]
    assert cartesian_to_cylindrical(Point(0, 0, 5)).tolist() == [0.0, 0.0, 5.0]
    r = cylindrical_to_cartesian((2, 0, 3))
    assert r.dtype == np.float64 and r.tolist() == [2.0, 0.0, 3.0]


def test_no_snapping_to_zero():
    assert spherical_to_cartesian((1, PI / 2, 0))[2] == math.cos(PI / 2) != 0.0


def test_formulas_and_operation_order():
    r, theta, phi = 2.5, 0.7, -1.9
    x, y, z = spherical_to_cartesian((r, theta, phi))
    assert x == (r * math.sin(theta)) * math.cos(phi)
    assert y == (r * math.sin(theta)) * math.sin(phi)
    assert z == r * math.cos(theta)


@pytest.mark.parametrize("p", [(1.5, -2.0, 0.3), (-3, 4, -5), (0.0, 0.0, 2.0), (1e-3, 2e3, -7)])
def test_round_trips(p):
    if any(p[:3]):
        assert np.allclose(spherical_to_cartesian(cartesian_to_spherical(p)), p)
    assert np.allclose(cylindrical_to_cartesian(cartesian_to_cylindrical(p)), p)


class Recording:
    """Indexable triple that logs each index it is asked for."""

    def __init__(self, values):
        self.values, self.log = values, []

    def __getitem__(self, i):
        self.log.append(i)
        return self.values[i]


def test_spherical_reads_items_where_the_formula_uses_them():
    c = Recording((3.0, 4.0, 0.0))
    cartesian_to_spherical(c)
    assert c.log == [0, 1, 2, 2, 1, 0]


def test_spherical_indexes_like_the_subscript_operator():
    assert cartesian_to_spherical({0: 3, 1: 4, 2: 0}).tolist() == [5.0, PI / 2, math.atan2(4, 3)]
    for bad in (5, (x for x in (1, 2, 3))):
        with pytest.raises(TypeError) as info:
            bad[0]
        with pytest.raises(TypeError, match=f"^{info.value}$"):
            cartesian_to_spherical(bad)


@pytest.mark.parametrize(
    "fn,arg,first_bad",
    [
        (spherical_to_cartesian, (1, None, "b"), "NoneType"),
        (cartesian_to_cylindrical, (None, "a", 1), "NoneType"),
        (cartesian_to_spherical, (None, "a", 1), "NoneType"),
    ],
)
def test_first_bad_coordinate_in_written_order_fails(fn, arg, first_bad):
    with pytest.raises(TypeError, match=first_bad):
        fn(arg)
