"""Patterns: offsets, copies, and the export that builds the base geometry once and places it per element."""
import copy
import io
import json
import struct

import numpy as np
import pytest
import trimesh

import zarnik.geometry as g
from zarnik.geometry import BidirectionalPattern, Group, LinearPattern, Pattern, Point, Triangle, TriangleAssembly


def sheet(identifier=None):
    corners = [Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0), Point(0, 1, 1)]
    return TriangleAssembly([Triangle(*corners[:3]), Triangle(corners[0], corners[2], corners[3])],
                            identifier=identifier)


class Recording(Pattern):
    """Records the vectors that reach the copy hook, then copies as the library does."""

    def _add_base_object_copy(self, translation_vector):
        self.seen = getattr(self, "seen", []) + [tuple(translation_vector)]
        super()._add_base_object_copy(translation_vector)


class RecordingLinear(LinearPattern, Recording):
    pass


class RecordingGrid(BidirectionalPattern, Recording):
    pass


@pytest.mark.parametrize("make, expected", [
    (lambda b: RecordingLinear(b, (1, 0, 0), 3, 2), [(2, 0, 0), (4, 0, 0)]),
    (lambda b: RecordingLinear(b, (2, 0, 0), 3, 2), [(4, 0, 0), (8, 0, 0)]),  # direction is not normalised
    (lambda b: RecordingLinear(b, [0.5, 1], 2, 3), [(1.5, 3, 0)]),  # two components: z = 0
    (lambda b: RecordingLinear(b, (1, 0, 0), 1, 2), []),
    (lambda b: RecordingLinear(b, (1, 0, 0), 0, 2), []),
    (lambda b: RecordingLinear(b, (1, 0, 0), -3, 2), []),
    (lambda b: RecordingGrid(b, (1, 0, 0), (0, 1, 0), 2, 2, 1, 3), [(0, 3, 0), (1, 0, 0), (1, 3, 0)]),
    (lambda b: RecordingGrid(b, (1, 0, 0), (0, 1, 0), 2, 3, 1, 1),
     [(0, 1, 0), (0, 2, 0), (1, 0, 0), (1, 1, 0), (1, 2, 0)]),  # row order
    (lambda b: RecordingGrid(b, (1, 0, 0), (0, 1), 2, 1, 1, 1), [(1, 0, 0)]),  # zip stops at the shorter
    (lambda b: RecordingGrid(b, (1, 0, 0), (0, 1, 0), 0, 5, 1, 1), []),
    (lambda b: RecordingGrid(b, (1, 0, 0), (0, 1, 0), 5, 0, 1, 1), []),
    (lambda b: Recording(b, [(1, 2), [3, 4, 5]]), [(1, 2, 0), (3, 4, 5)]),
])
def test_offsets_in_order(make, expected):
    base = sheet()
    pattern = make(base)
    assert getattr(pattern, "seen", []) == expected
    assert pattern.base_object is base and pattern.children[0] is base
    assert len(pattern.children) == len(expected) + 1
    for child, offset in zip(pattern.children[1:], expected):
        np.testing.assert_array_equal(child._transformation[:3, 3], offset)


def test_integer_offsets_stay_integers():
    pattern = RecordingLinear(sheet(), (1, 0, 2), 2, 3)
    assert pattern.seen == [(3, 0, 6)] and all(type(v) is int for v in pattern.seen[0])


def test_copy_of_a_non_group_is_an_independent_deep_copy():
    base = sheet("beam").rotate(0.5, (0, 0, 1))
    before = base._transformation
    pattern = Pattern(base, [(1, 0, 0)])
    clone = pattern.children[1]
    assert type(clone) is TriangleAssembly and clone is not base and clone._identifier == "beam"
    assert clone.material is not base.material and clone._triangles is not base._triangles
    assert base._transformation is before  # the base's own matrix is not touched
    np.testing.assert_allclose(clone._transformation, g.translation_matrix((1, 0, 0)) @ before)


def test_copy_of_a_group_is_a_plain_group_sharing_its_leaves():
    leaf = sheet()

    class Assembly(Group):
        pass

    base = Assembly([leaf, Group([leaf])], identifier="unit").translate((0, 0, 1))
    pattern = Pattern(base, [(5, 0, 0)])
    clone = pattern.children[1]
    assert type(clone) is Group and clone._identifier is None
    assert clone.children[0] is leaf and type(clone.children[1]) is Group and clone.children[1].children[0] is leaf
    np.testing.assert_allclose(clone._transformation[:3, 3], [5, 0, 1])


class CountingAdds(LinearPattern):
    """An app subclass whose own `add` counts the objects it is given."""

    def add(self, objects):
        self.added = getattr(self, "added", 0) + 1
        super().add(objects)


def test_copies_bypass_a_subclass_add():
    pattern = CountingAdds(sheet(), (1, 0, 0), 3, 2)
    assert not hasattr(pattern, "added")
    assert len(pattern._children) == 3
    pattern.add(sheet())
    assert pattern.added == 1 and len(pattern._children) == 4


def test_copies_go_through_the_group_bound_now():
    # Group.add is looked up when each copy is added, as the name is in the module.
    seen = []

    class Tracing(Group):
        def add(self, objects):
            seen.append(objects)
            Group.add(self, objects)

    g.Group, library_group = Tracing, g.Group
    try:
        pattern = LinearPattern(sheet(), (1, 0, 0), 3, 2)
    finally:
        g.Group = library_group
    assert len(seen) == 2 and seen == pattern._children[1:]


@pytest.mark.parametrize("make, error", [
    (lambda b: Pattern(b, [(1,)]), "missing 1 required positional argument: 'y'"),
    (lambda b: Pattern(b, [(1, 2, 3, 4)]), "takes from 3 to 4 positional arguments but 5 were given"),
    (lambda b: Pattern(b, [3]), "argument after * must be an iterable, not int"),
    (lambda b: LinearPattern(b, (1, 0, 0), 2.0, 1), "'float' object cannot be interpreted as an integer"),
    (lambda b: LinearPattern(b, (1, None, 0), 2, 1), "unsupported operand"),
    (lambda b: LinearPattern(b, 5, 2, 1), "'int' object is not iterable"),
    (lambda b: BidirectionalPattern(b, (1, 0), (0, 1), 1, "2", 1, 1), "'str' object cannot be interpreted"),
])
def test_bad_arguments_fail_with_the_runtime_errors(make, error):
    with pytest.raises(TypeError, match=error.replace("(", r"\(").replace(")", r"\)").replace("*", r"\*")):
        make(sheet())


def test_signatures():
    import inspect
    assert str(inspect.signature(Pattern.__init__)) == (
        "(self, base_object: 'TransformableObject', duplicate_translation_list: 'List[List[float]]', *, "
        "identifier: 'str' = None)")
    assert str(inspect.signature(LinearPattern.__init__)) == (
        "(self, base_object: 'TransformableObject', direction: 'List[float]', number_of_elements: 'int', "
        "spacing: 'float', *, identifier: 'str' = None)")
    assert Pattern._add_base_object_copy.__annotations__ == {"translation_vector": "Vector", "return": "None"}
    assert type(Pattern).__name__ == "ABCMeta" and issubclass(BidirectionalPattern, Group)
    assert {"Pattern", "LinearPattern", "BidirectionalPattern"} <= set(g.__all__)


# Export

def gltf_json(data):
    length = struct.unpack_from("<I", data, 12)[0]
    return json.loads(data[20: 20 + length])


def world_nodes(data):
    """(name, world matrix, mesh index) of every node of a GLB."""
    tree = gltf_json(data)
    found = []

    def visit(index, parent):
        node = tree["nodes"][index]
        local = np.array(node["matrix"]).reshape(4, 4).T if "matrix" in node else np.identity(4)
        world = parent @ local
        found.append((node.get("name"), world, node.get("mesh")))
        for child in node.get("children", []):
            visit(child, world)

    for root in tree["scenes"][0]["nodes"]:
        visit(root, np.identity(4))
    return tree, found


def test_mesh_base_is_stored_once_and_placed_per_element(gltf_validator):
    base = sheet("beam")
    pattern = LinearPattern(base, (1, 0, 0), 4, 2.5).translate((0, 10, 0))
    scene = pattern._to_trimesh()
    assert len(scene.geometry) == 1 and len(scene.graph.nodes_geometry) == 4
    data = g._GLTF.to_gltf(pattern).getvalue_binary()
    gltf_validator(data)
    tree, nodes = world_nodes(data)
    assert len(tree["meshes"]) == 1
    placed = {name: world for name, world, mesh in nodes if mesh is not None}
    assert sorted(placed) == ["beam-1", "beam-2", "beam-3", "beam-4"]
    for i in range(4):
        np.testing.assert_allclose(placed[f"beam-{i + 1}"][:3, 3], [2.5 * i, 10, 0])


def element_metadata(scene):
    return [data["metadata"] for _, _, data in scene.graph.to_edgelist() if "geometry" in data]


def test_element_names_follow_the_base_object_only():
    base = sheet(7)  # any identifier, in its text form
    pattern = Pattern(base, [(1, 0, 0)])
    pattern.children[1]._identifier = "ignored"
    pattern.add(copy.deepcopy(base).translate((0, 0, 9)))  # added later: one more element
    scene = pattern._to_trimesh()
    metadata = element_metadata(scene)
    assert sorted(m["explicit-identifier"] for m in metadata) == ["7-1", "7-2", "7-3"]
    assert {m["default-identifier"] for m in metadata} == {"TriangleAssembly"}


@pytest.mark.parametrize("identifier", [None, ""])
def test_no_identifier_gives_no_explicit_names(identifier):
    base = sheet(identifier)
    pattern = Pattern(base, [(1, 0, 0)])
    pattern.children[1]._identifier = "copy"
    scene = pattern._to_trimesh()
    metadata = element_metadata(scene)
    assert metadata == [{"default-identifier": "TriangleAssembly"}] * 2


def test_elements_show_the_base_at_export_time():
    base = sheet("b")
    pattern = Pattern(base, [(3, 0, 0)])
    base.translate((0, 0, 1))  # moves element 1 only
    base.material = g.Material("late", color=(1, 2, 3))
    scene = pattern._to_trimesh()
    (geometry,) = scene.geometry.values()
    assert geometry.visual.material.name == "late"
    origins = sorted(tuple(scene.graph.get(n)[0][:3, 3]) for n in scene.graph.nodes_geometry)
    assert origins == [(0, 0, 1), (3, 0, 0)]


def test_base_geometry_is_built_once():
    calls = []

    class Counted(TriangleAssembly):
        def _to_trimesh(self):
            calls.append(1)
            return super()._to_trimesh()

    base = Counted(sheet()._triangles)
    Group([LinearPattern(base, (1, 0, 0), 50, 1)])._to_trimesh()
    assert len(calls) == 1


def test_group_base_copies_its_scene_under_new_names(gltf_validator):
    leaf = sheet("leaf")
    base = Group([leaf, sheet().translate((0, 0, 2))], identifier="unit")
    pattern = LinearPattern(base, (0, 1, 0), 3, 4)
    scene = pattern._to_trimesh()
    assert len(scene.geometry) == 2  # each geometry once, shared by all elements
    edges = scene.graph.to_edgelist()
    frames = [v for _, v, _ in edges]
    assert len(frames) == len(set(frames)) == 3 * 3  # three elements of a group node and two leaves
    data = g._GLTF.to_gltf(pattern).getvalue_binary()
    gltf_validator(data)
    _, nodes = world_nodes(data)
    units = sorted((name, tuple(np.round(world[:3, 3], 9))) for name, world, _ in nodes if name and "unit" in name)
    assert units == [("unit-1", (0, 0, 0)), ("unit-2", (0, 4, 0)), ("unit-3", (0, 8, 0))]
    leaves = sorted(tuple(np.round(world[:3, 3], 9)) for name, world, _ in nodes if name == "leaf")
    assert leaves == [(0, 0, 0), (0, 4, 0), (0, 8, 0)]


def test_pattern_of_a_pattern_places_every_element(gltf_validator):
    inner = LinearPattern(sheet("cell"), (1, 0, 0), 3, 1, identifier="row")
    outer = LinearPattern(inner, (0, 1, 0), 2, 5, identifier="grid").rotate(np.pi / 2, (0, 0, 1))
    data = g._GLTF.to_gltf(outer).getvalue_binary()
    gltf_validator(data)
    tree, nodes = world_nodes(data)
    assert len(tree["meshes"]) == 1
    names = sorted(name for name, _, _ in nodes if name)
    assert names == ["cell-1", "cell-1", "cell-2", "cell-2", "cell-3", "cell-3", "grid", "row-1", "row-2"]
    cells = sorted(tuple(np.round(world[:3, 3], 9)) for name, world, mesh in nodes if mesh is not None)
    # (x, y) -> (-y, x) by the quarter turn
    assert cells == sorted((-5.0 * j + 0.0, float(i), 0.0) for i in range(3) for j in range(2))


def test_empty_group_base_fails_only_with_copies():
    assert isinstance(Pattern(Group([]), [])._to_trimesh(), trimesh.Scene)
    with pytest.raises(KeyError):
        Pattern(Group([]), [(1, 0, 0)])._to_trimesh()


def test_thousand_spheres_share_one_mesh(gltf_validator):
    sphere_cls = getattr(g, "Sphere", None)
    if sphere_cls is None:
        pytest.skip("Sphere is not built yet")
    pattern = LinearPattern(sphere_cls(Point(0, 0, 0), 0.4), (1, 0, 0), 1_000, 1)
    data = g._GLTF.to_gltf(pattern).getvalue_binary()
    gltf_validator(data)
    tree, nodes = world_nodes(data)
    assert len(tree["meshes"]) == 1
    assert sum(1 for _, _, mesh in nodes if mesh == 0) == 1_000
    loaded = trimesh.load(io.BytesIO(data), file_type="glb")
    assert len(loaded.geometry) == 1 and len(loaded.graph.nodes_geometry) == 1_000


def test_viewer_places_each_element(viewer):
    base = sheet("pile").rotate(0.3, (1, 0, 0))
    pattern = BidirectionalPattern(base, (1, 0, 0), (0, 1, 0), 2, 3, 2, 3).translate((0, 0, -4))
    report = viewer(g._GLTF.to_gltf(pattern).getvalue_binary())
    assert report["errors"] == [] and report["console"] == []
    shown = {node["name"]: node["box"] for node in report["nodes"]}
    vertices = base._to_trimesh().vertices
    for i, child in enumerate(pattern.children, start=1):
        world = pattern._transformation @ child._transformation
        points = vertices @ world[:3, :3].T + world[:3, 3]
        box = shown[f"pile-{i}"]
        np.testing.assert_allclose(box["min"] + box["max"], list(points.min(0)) + list(points.max(0)), atol=1e-5)
