"""Group: shared children, duplication and the sub-scene it exports."""
import re

import numpy as np
import pytest
import trimesh

from zarnik import geometry as g


class Box(g.TransformableObject):
    def _to_trimesh(self):
        return trimesh.creation.box()


class Composite(g.Group):
    """A group subclass with state of its own, as the library's composites have."""

    def __init__(self, objects, *, identifier=None):
        super().__init__(objects, identifier=identifier)
        self.material = g.Material("own")


def edge(scene, node):
    """(matrix, metadata) on the edge from the scene's base frame to `node`."""
    data = scene.graph.transforms.edge_data[(scene.graph.base_frame, node)]
    return np.asarray(data["matrix"]), data.get("metadata")


def test_group_keeps_its_own_list_of_the_callers_objects():
    a, b = Box(), Box()
    given = [a]
    group = g.Group(given, identifier="grp")
    given.append(b)
    assert group.children == [a] and group.children[0] is a
    group.children.append(b)
    assert group.children is group._children and group._children == [a, b]
    assert group._identifier == "grp"
    np.testing.assert_array_equal(group._transformation, np.identity(4))


def test_group_takes_any_iterable_but_not_other_values():
    boxes = [Box(), Box()]
    assert g.Group(iter(boxes)).children == boxes
    with pytest.raises(TypeError):
        g.Group(5)


@pytest.mark.parametrize(
    "make_arg, expected_added",
    [
        (lambda a, b: [a, b], lambda a, b, arg: [a, b]),
        (lambda a, b: (a, b), lambda a, b, arg: [a, b]),
        (lambda a, b: g.Group([a, b]), lambda a, b, arg: [arg]),
        (lambda a, b: (x for x in (a, b)), lambda a, b, arg: [arg]),
        (lambda a, b: {a, b}, lambda a, b, arg: [arg]),
        (lambda a, b: a, lambda a, b, arg: [a]),
    ],
    ids=["list", "tuple", "group", "generator", "set", "object"],
)
def test_add(make_arg, expected_added):
    first, a, b = Box(), Box(), Box()
    group = g.Group([first])
    arg = make_arg(a, b)
    assert group.add(arg) is None
    assert group.children == [first] + expected_added(a, b, arg)


def test_adding_a_groups_own_children_appends_them_once():
    a, b = Box(), Box()
    group = g.Group([a, b])
    group.add(group.children)
    assert group.children == [a, b, a, b]


def test_duplicate_shares_leaves_and_matrix_and_copies_groups():
    leaf, inner_leaf = Box(identifier="leaf"), Box()
    inner = Composite([inner_leaf], identifier="inner").translate((0, 1, 0))
    group = Composite([leaf, inner], identifier="outer").translate((1, 0, 0))
    dup = group.duplicate()
    assert type(dup) is g.Group and dup._identifier is None
    assert dup._transformation is group._transformation
    assert dup.children[0] is leaf
    inner_dup = dup.children[1]
    assert type(inner_dup) is g.Group and inner_dup is not inner
    assert inner_dup.children == [inner_leaf] and inner_dup.children[0] is inner_leaf
    assert inner_dup._transformation is inner._transformation and inner_dup._identifier is None
    assert not hasattr(dup, "material")


def test_duplicate_is_placed_independently_but_shares_leaf_placement():
    leaf = Box()
    group = g.Group([leaf]).translate((1, 0, 0))
    dup = group.duplicate()
    dup.translate((0, 5, 0))
    np.testing.assert_array_equal(group._transformation[:3, 3], [1, 0, 0])
    leaf.translate((0, 0, 2))
    assert dup.children[0]._transformation is group.children[0]._transformation


def test_empty_group_scene_holds_only_its_base_frame():
    scene = g.Group([])._to_trimesh()
    assert isinstance(scene, trimesh.Scene)
    assert set(scene.graph.nodes) <= {scene.graph.base_frame} and not scene.geometry


def test_each_scene_gets_a_fresh_random_base_frame():
    group = g.Group([Box()])
    a, b = group._to_trimesh().graph.base_frame, group._to_trimesh().graph.base_frame
    assert re.fullmatch(r"[0-9a-f]{32}", a) and re.fullmatch(r"[0-9a-f]{32}", b) and a != b


def test_children_are_placed_with_their_own_matrix_and_metadata():
    named = Box(identifier="named").rotate(0.5, (0, 0, 1))
    empty = Box(identifier="").translate((1, 2, 3))
    plain = Box()
    group = g.Group([named, empty, plain]).scale((3, 3, 3))  # the group's own matrix stays out
    scene = group._to_trimesh()
    nodes = [n for n in scene.graph.nodes if n != scene.graph.base_frame]
    assert len(nodes) == 3 and len(scene.geometry) == 3
    placed = [edge(scene, node) for node in nodes]
    named_nodes = [(m, meta) for m, meta in placed if "explicit-identifier" in meta]
    assert [meta for _, meta in named_nodes] == [{"default-identifier": "Box", "explicit-identifier": "named"}]
    np.testing.assert_array_equal(named_nodes[0][0], named._transformation)
    others = [(m, meta) for m, meta in placed if "explicit-identifier" not in meta]
    assert [meta for _, meta in others] == [{"default-identifier": "Box"}] * 2
    assert sorted(tuple(m[:3, 3]) for m, _ in others) == [(0, 0, 0), (1, 2, 3)]


def test_nested_group_hangs_its_children_below_its_own_frame():
    leaf = Box().translate((0, 0, 1))
    inner = g.Group([leaf], identifier="inner").translate((5, 0, 0))
    scene = g.Group([inner])._to_trimesh()
    graph = scene.graph
    (inner_frame,) = graph.transforms.children[graph.base_frame]
    matrix, metadata = edge(scene, inner_frame)
    np.testing.assert_array_equal(matrix, inner._transformation)
    assert metadata == {"default-identifier": "Group", "explicit-identifier": "inner"}
    (leaf_node,) = graph.transforms.children[inner_frame]
    world, _ = graph.get(leaf_node)
    np.testing.assert_array_equal(world, inner._transformation @ leaf._transformation)


def test_a_child_that_is_no_object_fails_when_exported():
    group = g.Group([Box()])
    group.add(g.Point(0, 0, 0))
    with pytest.raises(AttributeError):
        group._to_trimesh()


def test_groups_hash_by_identity():
    a = g.Group([])
    assert hash(a) == hash(a) and {a: 1}[a] == 1 and a != g.Group([])


@pytest.mark.parametrize("operation", [g.Group.duplicate, g.Group._to_trimesh, g._GLTF.to_gltf])
def test_group_holding_itself_raises_instead_of_crashing(operation):
    group = g.Group([Box()])
    group.add(group)
    with pytest.raises(RecursionError):
        operation(group)


def test_deep_nesting_below_the_recursion_limit_exports():
    group = Box()
    for _ in range(200):
        group = g.Group([group])
    assert len(group.duplicate()._to_trimesh().geometry) == 1


@pytest.mark.parametrize("method", ["duplicate", "_to_trimesh"])
def test_nested_groups_past_the_c_stack(isolated, method):
    """Groups inside groups deeper than the C stack holds, with the interpreter's limit raised: the
    native walk through the children ends in RecursionError, not a crash."""
    result = isolated(f"""
import sys
from zarnik import geometry as g
sys.setrecursionlimit(100_000)
group = g.Group([])
for _ in range(90_000):
    group = g.Group([group])
try:
    group.{method}()
except RecursionError as exc:
    print(type(exc).__name__)
""")
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == "RecursionError"
