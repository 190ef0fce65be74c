"""CartesianAxes: three red, green and blue tubes along the positive axes, moved as one group."""
import inspect

import numpy as np
import pytest

import zarnik.geometry as g
from zarnik.core import Color
from zarnik.geometry import CartesianAxes, CircularExtrusion, Point


def ends(tube):
    return tuple(tube.line.start_point), tuple(tube.line.end_point)


def test_default_axes():
    axes = CartesianAxes()
    x, y, z = axes.children
    assert all(type(t) is CircularExtrusion for t in (x, y, z))
    assert [ends(t) for t in (x, y, z)] == [((0, 0, 0), (1, 0, 0)), ((0, 0, 0), (0, 1, 0)), ((0, 0, 0), (0, 0, 1))]
    assert [t.diameter for t in (x, y, z)] == [0.05] * 3
    assert [t.shell_thickness for t in (x, y, z)] == [None] * 3
    assert [t.material.color for t in (x, y, z)] == [Color(255, 0, 0), Color(0, 255, 0), Color(0, 0, 255)]
    assert [t.material.name for t in (x, y, z)] == ["line"] * 3
    assert len({id(t.material) for t in (x, y, z)}) == 3
    assert axes._identifier is None and all(t._identifier is None for t in (x, y, z))
    np.testing.assert_array_equal(axes._transformation, np.identity(4))


def test_default_origin_is_one_point_made_at_start_up():
    origin = inspect.signature(CartesianAxes).parameters["origin"].default
    assert type(origin) is Point and tuple(origin) == (0, 0, 0)
    assert CartesianAxes.__init__.__defaults__[0] is origin
    assert CartesianAxes().children[0].line._orig_start_point == origin


def test_origin_length_and_diameter_by_position_and_by_name():
    a = CartesianAxes(Point(1, 2, 3), 2, 0.1)
    b = CartesianAxes(axis_diameter=0.1, axis_length=2, origin=Point(1, 2, 3))
    for axes in (a, b):
        assert [ends(t)[1] for t in axes.children] == [(3, 2, 3), (1, 4, 3), (1, 2, 5)]
        assert [t.diameter for t in axes.children] == [0.1] * 3


def test_negative_length_draws_the_negative_axes():
    axes = CartesianAxes(axis_length=-1)
    assert [ends(t)[1] for t in axes.children] == [(-1, 0, 0), (0, -1, 0), (0, 0, -1)]


def test_zero_length_fails_on_the_x_axis():
    with pytest.raises(ValueError, match="Start and end point may not coincide"):
        CartesianAxes(axis_length=0)


@pytest.mark.parametrize("origin,error", [((0, 0, 0), AttributeError), (None, AttributeError)])
def test_origin_without_coordinates_fails(origin, error):
    with pytest.raises(error):
        CartesianAxes(origin)


def test_length_of_the_wrong_type_fails_with_a_type_error():
    with pytest.raises(TypeError):
        CartesianAxes(axis_length="1")


def test_moving_the_axes_moves_the_tubes_together():
    axes = CartesianAxes()
    placements = [t._transformation for t in axes.children]
    axes.translate((1, 1, 1)).rotate(0.5, (0, 0, 1))
    assert all(t._transformation is p for t, p in zip(axes.children, placements))
    assert not np.array_equal(axes._transformation, np.identity(4))


def test_constructor_takes_no_identifier_or_material():
    with pytest.raises(TypeError):
        CartesianAxes(identifier="axes")
    with pytest.raises(TypeError):
        CartesianAxes(material=g.Material("m"))
