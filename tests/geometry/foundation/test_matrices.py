"""Transformation matrix builders, unit_vector and mirror_object."""
import math
import uuid

import numpy as np
import pytest
import trimesh

from zarnik import geometry as g


class Leaf(g.TransformableObject):
    """The smallest concrete object: enough to carry a matrix."""

    def _to_trimesh(self):
        return trimesh.creation.box()


def apply(matrix, point):
    return (matrix @ np.array([*point, 1.0]))[:3]


def test_translation_of_a_vector_uses_its_coordinates():
    m = g.translation_matrix(g.Vector(1, 2))
    assert m.dtype == np.float64 and m.shape == (4, 4)
    np.testing.assert_array_equal(m[:, 3], [1.0, 2.0, 0.0, 1.0])
    np.testing.assert_array_equal(m[:3, :3], np.identity(3))


@pytest.mark.parametrize("direction", [(1, 2), (1, 2, 3, 4), np.array([1.0, 2.0, 3.0, 1.0])])
def test_translation_needs_exactly_three_components(direction):
    # a homogeneous (x, y, z, w) is not cut to three here, unlike the rotation's axis
    with pytest.raises(ValueError):
        g.translation_matrix(direction)


def test_translation_by_zero_is_a_fresh_identity():
    a, b = g.translation_matrix((0, 0, 0)), g.translation_matrix((0, 0, 0))
    np.testing.assert_array_equal(a, np.identity(4))
    assert a is not b


@pytest.mark.parametrize("factors", [(2, 3, 4), [2, 3, 4], g.Vector(2, 3, 4), np.array([2, 3, 4])])
def test_scaling_matrix_is_diagonal_in_floats(factors):
    m = g.scaling_matrix(factors)
    assert m.dtype == np.float64
    np.testing.assert_array_equal(m, np.diag([2.0, 3.0, 4.0, 1.0]))


def test_scaling_accepts_zero_and_negative_factors():
    np.testing.assert_array_equal(g.scaling_matrix((0, -1, 1)), np.diag([0.0, -1.0, 1.0, 1.0]))


def test_scaling_with_two_factors_fails_reading_the_third():
    with pytest.raises(IndexError):
        g.scaling_matrix((2, 3))


def test_rotation_about_an_axis_through_a_point():
    m = g.rotation_matrix(math.pi / 2, (0, 0, 1), (1, 0, 0))
    np.testing.assert_allclose(apply(m, (0, 0, 0)), (1, -1, 0), atol=1e-15)
    np.testing.assert_array_equal(m[3], [0, 0, 0, 1])


def test_rotation_through_the_origin_is_right_handed():
    m = g.rotation_matrix(math.pi / 2, (0, 0, 1))
    np.testing.assert_allclose(apply(m, (1, 0, 0)), (0, 1, 0), atol=1e-15)
    np.testing.assert_array_equal(m[:, 3], [0, 0, 0, 1])


@pytest.mark.parametrize(
    "direction", [(0, 0, 5), (0, 0, 1, 7), g.Vector(0, 0, 2), np.array([0.0, 0.0, 3.0]), [0, 0, 1]]
)
def test_rotation_depends_only_on_the_axis_direction(direction):
    expected = g.rotation_matrix(0.7, (0, 0, 1), (1, 2, 3))
    np.testing.assert_allclose(g.rotation_matrix(0.7, direction, (1, 2, 3)), expected, rtol=0, atol=1e-15)


@pytest.mark.parametrize("point", [(1, 2, 3), [1, 2, 3], g.Point(1, 2, 3), g.Vector(1, 2, 3), np.array([1, 2, 3])])
def test_rotation_point_may_be_any_iterable_of_three(point):
    m = g.rotation_matrix(1.1, (1, 1, 0), point)
    np.testing.assert_allclose(apply(m, (1, 2, 3)), (1, 2, 3), atol=1e-14)  # the point stays put


def test_rotation_matches_the_closed_form():
    angle, axis, p = 0.9, np.array([1.0, -2.0, 0.5]), np.array([0.3, 0.1, -4.0])
    u = axis / np.linalg.norm(axis)
    cross = np.array([[0, -u[2], u[1]], [u[2], 0, -u[0]], [-u[1], u[0], 0]])
    r = math.cos(angle) * np.identity(3) + (1 - math.cos(angle)) * np.outer(u, u) + math.sin(angle) * cross
    x = np.array([2.0, -1.0, 5.0])
    np.testing.assert_allclose(apply(g.rotation_matrix(angle, axis, p), x), r @ (x - p) + p, atol=1e-13)


def test_reflection_in_a_plane_through_a_point():
    m = g.reflection_matrix((0, 0, 1), (0, 0, 2))
    np.testing.assert_array_equal(m[:3, :3], np.diag([1.0, 1.0, -1.0]))
    np.testing.assert_array_equal(m[:, 3], [0, 0, 2, 1])
    np.testing.assert_allclose(apply(m, (3, 4, 5)), (3, 4, -3))
    np.testing.assert_allclose(apply(m, (0, 0, 0)), (0, 0, 2))


def test_reflection_accepts_point_and_vector_objects():
    m = g.reflection_matrix(g.Point(0, 0, 1), g.Vector(0, 0, 2))
    np.testing.assert_array_equal(m, g.reflection_matrix((0, 0, 1), (0, 0, 2)))


def test_builders_leave_array_arguments_unchanged():
    direction, point = np.array([0.0, 0.0, 5.0]), np.array([1.0, 0.0, 0.0])
    g.rotation_matrix(0.3, direction, point)
    g.reflection_matrix(point, direction)
    g.translation_matrix(direction)
    np.testing.assert_array_equal(direction, [0, 0, 5])
    np.testing.assert_array_equal(point, [1, 0, 0])


def test_zero_direction_gives_not_a_number_without_raising():
    with np.errstate(invalid="ignore"):
        rot = g.rotation_matrix(0.5, (0, 0, 0))
        rot_p = g.rotation_matrix(0.5, (0, 0, 0), (1, 1, 1))
        ref = g.reflection_matrix((0, 0, 0), (0, 0, 0))
    assert np.isnan(rot[:3, :3]).all() and np.isnan(ref[:3, :3]).all()
    np.testing.assert_array_equal(rot[:, 3], [0, 0, 0, 1])  # no point: the column stays zero
    assert np.isnan(rot_p[:3, 3]).all() and np.isnan(ref[:3, 3]).all()


def test_unit_vector_of_a_list():
    u = g.unit_vector([3, 4, 0])
    assert isinstance(u, np.ndarray) and u.dtype == np.float64
    np.testing.assert_array_equal(u, [0.6, 0.8, 0.0])


def test_unit_vector_returns_a_new_array_unless_out_is_data():
    a = np.array([3.0, 4.0, 0.0])
    u = g.unit_vector(a)
    assert u is not a
    np.testing.assert_array_equal(a, [3, 4, 0])
    assert g.unit_vector(a, out=a) is None
    np.testing.assert_array_equal(a, [0.6, 0.8, 0.0])


def test_unit_vector_into_a_separate_out_array():
    out = np.empty(3)
    assert g.unit_vector([0, 3, 4], out=out) is None
    np.testing.assert_array_equal(out, [0.0, 0.6, 0.8])


def test_unit_vector_rows_along_an_axis():
    data = np.array([[3.0, 4.0, 0.0], [1.0, 1.0, 1.0], [0.0, 0.0, 2.0]])
    rows = g.unit_vector(data, axis=1)
    np.testing.assert_allclose(np.linalg.norm(rows, axis=1), 1.0)
    np.testing.assert_allclose(rows[0], [0.6, 0.8, 0.0])
    np.testing.assert_array_equal(data[0], [3, 4, 0])


def test_unit_vector_without_axis_divides_a_matrix_by_its_overall_length():
    data = np.array([[3.0, 0.0], [0.0, 4.0]])
    np.testing.assert_allclose(g.unit_vector(data), data / 5.0)


def test_unit_vector_of_zero_is_not_a_number():
    with np.errstate(invalid="ignore"):
        assert np.isnan(g.unit_vector((0, 0, 0))).all()


def test_mirror_object_copies_and_leaves_the_original():
    leaf = Leaf(identifier="a").translate((1, 2, 3))
    before = leaf._transformation.copy()
    copy = g.mirror_object(leaf, g.Point(0, 0, 0), (1, 0, 0))
    assert copy is not leaf and type(copy) is Leaf and copy._identifier == "a"
    np.testing.assert_array_equal(leaf._transformation, before)
    assert not hasattr(leaf, "_uuid")
    assert isinstance(copy._uuid, uuid.UUID) and copy._uuid.version == 1
    np.testing.assert_array_equal(copy._transformation, g.reflection_matrix((0, 0, 0), (1, 0, 0)) @ before)
    again = g.mirror_object(copy, g.Point(0, 0, 0), (1, 0, 0))
    np.testing.assert_allclose(again._transformation, before, atol=1e-15)
    assert again._uuid != copy._uuid


def test_mirror_object_of_a_line_holding_a_colour():
    line = g.Line((0, 0, 0), (1, 2, 3), color=g.Color(10, 20, 30), identifier="edge").rotate(0.3, (0, 0, 1))
    copy = g.mirror_object(line, g.Point(0, 0, 1), (0, 0, 1))
    assert type(copy) is g.Line and copy is not line and isinstance(copy._uuid, uuid.UUID)
    assert copy.color == line.color and copy.color is not line.color
    np.testing.assert_array_equal(copy._transformation,
                                  g.reflection_matrix((0, 0, 1), (0, 0, 1)) @ line._transformation)
    assert copy.end_point == g.Point(*apply(copy._transformation, (1, 2, 3)))
    back = g.mirror_object(copy, g.Point(0, 0, 1), (0, 0, 1))
    np.testing.assert_allclose(back._transformation, line._transformation, atol=1e-15)


def test_mirror_object_without_mirror_method():
    with pytest.raises(AttributeError, match="^Target object has no mirror method$"):
        g.mirror_object(g.Point(1, 2, 3), g.Point(0, 0, 0), (1, 0, 0))


def test_mirror_object_of_a_value_that_takes_no_attribute_fails_first():
    with pytest.raises(AttributeError) as info:
        g.mirror_object("text", g.Point(0, 0, 0), (1, 0, 0))
    assert "mirror method" not in str(info.value)


def test_functions_are_not_exported():
    for name in ("translation_matrix", "scaling_matrix", "rotation_matrix", "reflection_matrix", "unit_vector",
                 "mirror_object"):
        assert name not in g.__all__ and callable(getattr(g, name))
