"""TransformableObject: the matrix every object carries and the four transforms on it."""
import inspect
import math

import numpy as np
import pytest
import trimesh

from zarnik import geometry as g


class Leaf(g.TransformableObject):
    def _to_trimesh(self):
        return trimesh.creation.box()


def origin_of(obj):
    return obj._transformation[:3, 3]


def test_abstract_base_cannot_be_built():
    with pytest.raises(TypeError):
        g.TransformableObject()

    class Unfinished(g.TransformableObject):
        pass

    with pytest.raises(TypeError):
        Unfinished()


def test_new_objects_hold_their_own_identity_matrix():
    a, b = Leaf(), Leaf()
    np.testing.assert_array_equal(a._transformation, np.identity(4))
    assert a._transformation is not b._transformation
    assert a._identifier is None


def test_identifier_is_keyword_only_and_stored_unchanged():
    assert Leaf(identifier="")._identifier == ""
    with pytest.raises(TypeError):
        g.TransformableObject.__init__(Leaf(), "name")
    params = inspect.signature(g.TransformableObject.__init__).parameters
    assert params["identifier"].kind is inspect.Parameter.KEYWORD_ONLY
    assert set(g.TransformableObject.__init__.__annotations__) == {"identifier", "return"}


@pytest.mark.parametrize(
    "op, args",
    [
        ("translate", ((1, 0, 0),)),
        ("rotate", (0.5, (0, 0, 1))),
        ("mirror", ((0, 0, 0), (1, 0, 0))),
        ("scale", ((2, 2, 2),)),
    ],
)
def test_transforms_return_the_object_and_rebind_a_new_array(op, args):
    obj = Leaf()
    old = obj._transformation
    assert getattr(obj, op)(*args) is obj
    assert obj._transformation is not old
    np.testing.assert_array_equal(old, np.identity(4))  # never written in place


def test_later_transforms_act_in_global_coordinates():
    a = Leaf().translate((1, 0, 0)).rotate(math.pi / 2, (0, 0, 1))
    np.testing.assert_allclose(origin_of(a), (0, 1, 0), atol=1e-15)
    b = Leaf().rotate(math.pi / 2, (0, 0, 1)).translate((1, 0, 0))
    np.testing.assert_allclose(origin_of(b), (1, 0, 0), atol=1e-15)


def test_rotation_about_a_point():
    obj = Leaf().rotate(math.pi, g.Vector(0, 0, 1), g.Point(1, 0, 0))
    np.testing.assert_allclose(origin_of(obj), (2, 0, 0), atol=1e-15)


def test_scaling_is_about_the_global_origin():
    obj = Leaf().translate(g.Vector(1, 0, 0)).scale((2, 2, 2))
    np.testing.assert_array_equal(obj._transformation[:, 3], [2, 0, 0, 1])


def test_mirroring_twice_is_the_identity():
    obj = Leaf().mirror((1, 2, 3), (1, 1, 0)).mirror((1, 2, 3), (1, 1, 0))
    np.testing.assert_allclose(obj._transformation, np.identity(4), atol=1e-12)


def test_matrix_is_the_product_of_the_builders():
    obj = Leaf().translate((1, 2, 3)).rotate(0.3, (1, 0, 1), (0, 1, 0)).scale((1, 2, 3)).mirror((0, 0, 1), (0, 1, 0))
    expected = (
        g.reflection_matrix((0, 0, 1), (0, 1, 0))
        @ g.scaling_matrix((1, 2, 3))
        @ g.rotation_matrix(0.3, (1, 0, 1), (0, 1, 0))
        @ g.translation_matrix((1, 2, 3))
    )
    np.testing.assert_array_equal(obj._transformation, expected)


def test_a_failing_transform_leaves_the_matrix():
    obj = Leaf().translate((1, 2, 3))
    before = obj._transformation
    with pytest.raises(IndexError):
        obj.scale((1, 2))
    with pytest.raises(Exception):
        obj.translate((1, 2))
    assert obj._transformation is before


def test_transforms_use_the_module_builders_at_call_time(monkeypatch):
    obj = Leaf()
    monkeypatch.setattr(g, "translation_matrix", lambda v: np.full((4, 4), 2.0))
    np.testing.assert_array_equal(obj.translate((1, 0, 0))._transformation, np.full((4, 4), 2.0))


def test_base_to_trimesh_raises_an_empty_not_implemented():
    with pytest.raises(NotImplementedError) as info:
        g.TransformableObject._to_trimesh(Leaf())
    assert info.value.args == ()
