"""Scene export: node naming, node transforms, and the GLB checked by real clients
(the Khronos validator and trimesh's own loader)."""
import importlib.util
import io
import logging
import pathlib
import re

import numpy as np
import pytest
import trimesh

from zarnik import geometry as g
from zarnik.core import File

HEX32 = re.compile(r"[0-9a-f]{32}")


class Box(g.TransformableObject):
    """A solid leaf: a mesh whose visual comes from its material."""

    def __init__(self, size=1.0, *, material=None, identifier=None):
        super().__init__(identifier=identifier)
        self.size = size
        self.material = material or g.Material("default-material")

    def _to_trimesh(self):
        mesh = trimesh.creation.box(extents=(self.size,) * 3)
        mesh.visual = self.material._to_trimesh(len(mesh.vertices))
        return mesh


class Segment(g.TransformableObject):
    """A line-like leaf: a path in its colour."""

    def _to_trimesh(self):
        return trimesh.load_path(np.array([[[0.0, 0.0, 0.0], [1.0, 2.0, 3.0]]]), colors=[(255, 0, 0, 255)])


def walk(objects, parent=np.identity(4)):
    """(object, world matrix) of every object, groups included, depth first."""
    for obj in objects:
        world = parent @ obj._transformation
        yield obj, world
        if isinstance(obj, g.Group):
            yield from walk(obj.children, world)


def expected_names(objects):
    everything = [obj for obj, _ in walk(objects)]
    explicit = [obj._identifier for obj in everything if obj._identifier]
    return sorted(explicit) if explicit else sorted(type(obj).__name__ for obj in everything)


def node_matrix(node):
    return np.array(node["matrix"]).reshape(4, 4).T if "matrix" in node else np.identity(4)


def mesh_world_matrices(tree):
    """World matrix of every node that holds a mesh, from the glTF node tree."""
    nodes, found = tree["nodes"], []

    def visit(index, parent):
        world = parent @ node_matrix(nodes[index])
        if "mesh" in nodes[index]:
            found.append(world)
        for child in nodes[index].get("children", []):
            visit(child, world)

    for root in tree["scenes"][tree.get("scene", 0)]["nodes"]:
        visit(root, np.identity(4))
    return found


def as_sorted(matrices):
    return sorted(tuple(np.round(m, 9).ravel()) for m in matrices)


def scene_one_class():
    return [Box().translate((1, 0, 0)), Box(2).rotate(0.4, (0, 1, 1)), Box(3).mirror((0, 0, 1), (0, 0, 1))]


def scene_mixed_identifiers():
    return [
        Box(identifier="left").translate((-2, 0, 0)),
        Box(identifier=""),
        Segment(identifier="axis").rotate(1.0, (1, 0, 0)),
        g.Group([Box(0.5).translate((0, 0, 4))]).translate((0, 3, 0)),
    ]


def scene_nested_groups():
    row = g.Group([Box(0.5).translate((i, 0, 0)) for i in range(3)]).translate((0, 2, 0))
    tilted = g.Group([row, Segment()]).rotate(0.3, (0, 0, 1), (1, 1, 0))
    return [g.Group([tilted, Box(0.2).scale((1, 2, 3))]).translate((0, 0, -1)), Box(0.1)]


def scene_translucent():
    glass = g.Material("glass", 2500, opacity=0.4, color="#3366ff", roughness=0.1, metalness=0.0)
    return [Box(material=glass).translate((0, 0, 1)), Box(material=g.Material("solid", color=(10, 20, 30)))]


def scene_library_objects():
    corners = [g.Point(0, 0, 0), g.Point(1, 0, 0), g.Point(1, 1, 0), g.Point(0, 1, 1)]
    sheet = g.TriangleAssembly([g.Triangle(*corners[:3]), g.Triangle(corners[0], corners[2], corners[3])],
                               material=g.Material("sheet", color="#80a0c0", opacity=0.7))
    edges = g.Group([g.Line((0, 0, 0), (1, 0, 0)), g.Line((1, 0, 0), (1, 1, 0), identifier="edge")])
    return [sheet.rotate(0.2, (1, 0, 0)), edges.translate((0, 0, 2)), g.Line((0, 0, 0), (0, 0, 3))]


SCENES = {
    "library-objects": scene_library_objects,
    "empty": lambda: [],
    "one-class": scene_one_class,
    "mixed-identifiers": scene_mixed_identifiers,
    "nested-groups": scene_nested_groups,
    "translucent": scene_translucent,
}


@pytest.fixture(params=sorted(SCENES))
def exported(request, read_glb):
    objects = SCENES[request.param]()
    file = g._GLTF.to_gltf(*objects)
    data = file.getvalue_binary()
    return objects, file, data, read_glb(data)


def test_result_is_a_new_file_holding_a_glb(exported):
    _, file, data, _ = exported
    assert type(file) is File and data[:4] == b"glTF"


def test_nodes_are_named_by_identifier_or_class_and_extras_are_stripped(exported):
    objects, _, _, tree = exported
    nodes = tree["nodes"]
    # one node per object; the root frame is written only when the scene holds nothing else
    assert len(nodes) == (sum(1 for _ in walk(objects)) or 1)
    assert sorted(n["name"] for n in nodes if "name" in n) == expected_names(objects)
    assert not any("extras" in n for n in nodes)


def test_random_frame_names_never_reach_the_file(exported):
    _, _, data, tree = exported
    assert not any(HEX32.fullmatch(str(n.get("name", ""))) for n in tree["nodes"])


def test_node_transforms_are_the_object_matrices(exported):
    objects, _, _, tree = exported
    local = [node_matrix(n) for n in tree["nodes"]] if objects else []
    assert as_sorted(local) == as_sorted(obj._transformation for obj, _ in walk(objects))
    leaves = [world for obj, world in walk(objects) if not isinstance(obj, g.Group)]
    assert as_sorted(mesh_world_matrices(tree)) == as_sorted(leaves)


def test_glb_passes_the_khronos_validator(exported, gltf_validator):
    _, _, data, _ = exported
    gltf_validator(data)


def test_glb_loads_back_with_the_same_transforms(exported):
    objects, _, data, _ = exported
    loaded = trimesh.load(io.BytesIO(data), file_type="glb")
    leaves = [world for obj, world in walk(objects) if not isinstance(obj, g.Group)]
    worlds = [loaded.graph.get(node)[0] for node in loaded.graph.nodes_geometry]
    assert as_sorted(worlds) == as_sorted(leaves)


def test_translucent_material_blends(read_glb):
    glass = g.Material("glass", opacity=0.4, color=(51, 102, 255))
    tree = read_glb(g._GLTF.to_gltf(Box(material=glass)).getvalue_binary())
    (material,) = tree["materials"]
    assert material["alphaMode"] == "BLEND" and material["doubleSided"] is True
    # the mesh library stores colours in 8 bits
    np.testing.assert_allclose(material["pbrMetallicRoughness"]["baseColorFactor"], [0.2, 0.4, 1.0, 0.4], atol=1 / 255)


def test_other_node_metadata_stays_in_extras(read_glb):
    class Tagged(g.TransformableObject):
        def _to_trimesh(self):
            scene = trimesh.Scene(base_frame="inner-root")
            g._GLTF.add_geometry_to_scene(scene, trimesh.creation.box(), **{"default-identifier": "Part", "layer": 2})
            return scene

    tree = read_glb(g._GLTF.to_gltf(Tagged()).getvalue_binary())
    tagged = [n for n in tree["nodes"] if "extras" in n]
    assert tagged == [{"mesh": 0, "extras": {"layer": 2}, "name": "Part"}]
    assert sorted(n["name"] for n in tree["nodes"] if "name" in n) == ["Part", "Tagged"]


def test_explicit_identifier_anywhere_switches_off_class_names(read_glb):
    deep = g.Group([g.Group([Box(identifier="deep")])])
    tree = read_glb(g._GLTF.to_gltf(Box(), deep, Segment()).getvalue_binary())
    assert [n["name"] for n in tree["nodes"] if "name" in n] == ["deep"]


@pytest.fixture
def trimesh_logger():
    logger = logging.getLogger("trimesh")
    yield logger
    logger.disabled = False


@pytest.mark.parametrize("before", [False, True])
def test_logger_is_off_during_the_export_and_on_after_it(trimesh_logger, before):
    seen = []

    class Probe(Box):
        def _to_trimesh(self):
            seen.append(trimesh_logger.disabled)
            return super()._to_trimesh()

    trimesh_logger.disabled = before
    g._GLTF.to_gltf(Probe())
    assert seen == [True] and trimesh_logger.disabled is False


def test_a_failing_object_propagates_and_the_logger_comes_back(trimesh_logger):
    class Broken(Box):
        def _to_trimesh(self):
            raise RuntimeError("no mesh")

    with pytest.raises(RuntimeError, match="^no mesh$"):
        g._GLTF.to_gltf(Box(), Broken())
    assert trimesh_logger.disabled is False


def test_export_reads_the_logger_by_name(monkeypatch):
    stand_in = logging.Logger("stand-in")
    monkeypatch.setattr(g, "trimesh_logger", stand_in)
    stand_in.disabled = True
    g._GLTF.to_gltf(Box())
    assert stand_in.disabled is False


def test_add_geometry_places_a_mesh_under_a_fresh_node():
    scene = trimesh.Scene(base_frame="root")
    matrix = g.translation_matrix((1, 2, 3))
    name = g._GLTF.add_geometry_to_scene(scene, trimesh.creation.box(), transform=matrix, **{"default-identifier": "Box"})
    assert HEX32.fullmatch(name) and list(scene.geometry) == [name]
    data = scene.graph.transforms.edge_data[("root", name)]
    np.testing.assert_array_equal(data["matrix"], matrix)
    assert data["metadata"] == {"default-identifier": "Box"}


def test_add_geometry_without_transform_is_identity_and_transform_is_keyword_only():
    scene = trimesh.Scene(base_frame="root")
    name = g._GLTF.add_geometry_to_scene(scene, trimesh.creation.box())
    np.testing.assert_array_equal(scene.graph.get(name)[0], np.identity(4))
    with pytest.raises(TypeError):
        g._GLTF.add_geometry_to_scene(scene, trimesh.creation.box(), np.identity(4))


def test_add_geometry_merges_a_sub_scene_under_its_own_base_frame():
    child = Box().translate((0, 0, 7))
    sub = g.Group([child])._to_trimesh()
    scene = trimesh.Scene(base_frame="root")
    matrix = g.scaling_matrix((2, 2, 2))
    name = g._GLTF.add_geometry_to_scene(scene, sub, transform=matrix, **{"default-identifier": "Group"})
    assert name == sub.graph.base_frame
    assert set(scene.geometry) == set(sub.geometry)
    data = scene.graph.transforms.edge_data[("root", name)]
    np.testing.assert_array_equal(data["matrix"], matrix)
    assert data["metadata"] == {"default-identifier": "Group"}
    (leaf,) = scene.graph.nodes_geometry
    np.testing.assert_array_equal(scene.graph.get(leaf)[0], matrix @ child._transformation)


@pytest.fixture
def postprocess(monkeypatch):
    """The node-naming post-processor that to_gltf hands the GLB writer, captured from a call."""
    captured = []

    def writer(scene, tree_postprocessor):
        captured.append(tree_postprocessor)
        return b"glb"

    monkeypatch.setattr(trimesh.exchange.gltf, "export_glb", writer)
    assert g._GLTF.to_gltf().getvalue_binary() == b"glb"
    (fn,) = captured
    assert fn.__qualname__ == "_GLTF.to_gltf.<locals>.postprocess_tree"
    return fn


def node(name, **extras):
    return {"name": name, "extras": extras} if extras else {"name": name}


D, E = "default-identifier", "explicit-identifier"


@pytest.mark.parametrize(
    "nodes, expected",
    [
        ([node("root"), node("a", **{D: "Box"}), node("b", **{D: "Group"})], [{}, {"name": "Box"}, {"name": "Group"}]),
        (
            [node("root"), node("a", **{D: "Box"}), node("b", **{D: "Box", E: "wall"})],
            [{}, {}, {"name": "wall"}],
        ),
        # presence of the key decides, whatever its value
        ([node("a", **{D: "Box", E: ""}), node("b", **{D: "Box"})], [{}, {}]),
        ([node("a", **{D: "", "layer": 1})], [{"extras": {"layer": 1}}]),
        ([node("a", **{D: "Box", E: None, "layer": 1})], [{"extras": {"layer": 1}}]),
        ([node("a", other=[1, 2])], [{"extras": {"other": [1, 2]}}]),
    ],
    ids=["class-names", "identifiers-only", "presence", "falsy-class", "none-identifier", "foreign-extras"],
)
def test_postprocessor_names_nodes(postprocess, nodes, expected):
    tree = {"nodes": nodes, "asset": {"version": "2.0"}}
    assert postprocess(tree) is tree
    assert tree["nodes"] == expected and tree["asset"] == {"version": "2.0"}


@pytest.mark.parametrize("tree", [{}, {"nodes": [{"extras": {D: "Box"}}]}])
def test_postprocessor_needs_nodes_and_their_names(postprocess, tree):
    with pytest.raises(KeyError):
        postprocess(tree)


def test_binding_shapes():
    assert "_GLTF" not in g.__all__ and "Group" in g.__all__ and "Material" in g.__all__
    assert isinstance(g._GLTF.__dict__["add_geometry_to_scene"], staticmethod)
    assert isinstance(g._GLTF.__dict__["to_gltf"], classmethod)
    assert g._GLTF.to_gltf.__annotations__ == {"objects": "TransformableObject", "return": "File"}
    with pytest.raises(AttributeError):
        g.Group([]).children = []


# What a user sees: each scene opened with three.js in a real browser.

ROOT = pathlib.Path(__file__).resolve().parents[3]


def world_points(geometry, world):
    """Every vertex a mesh, path or scene holds, carried into world coordinates."""
    if isinstance(geometry, trimesh.Scene):
        parts = []
        for node in geometry.graph.nodes_geometry:
            local, name = geometry.graph[node]
            parts.append(world_points(geometry.geometry[name], world @ local))
        return np.concatenate(parts) if parts else np.empty((0, 3))
    vertices = np.asarray(geometry.vertices, dtype=float).reshape(-1, 3)
    return vertices @ world[:3, :3].T + world[:3, 3]


def named_boxes(objects):
    """Node name -> world boxes of the objects under that name, as the export names them."""
    everything = list(walk(objects))
    explicit = any(obj._identifier for obj, _ in everything)
    boxes = {}
    for obj, world in everything:
        name = obj._identifier if explicit else type(obj).__name__
        if name:
            points = world_points(obj._to_trimesh(), world)
            boxes.setdefault(name, []).append([points.min(0), points.max(0)] if len(points) else None)
    return boxes


def assert_same_boxes(seen, expected):
    def key(box):
        return () if box is None else tuple(np.round(np.ravel(box), 4))

    assert sorted(seen) == sorted(expected)
    for name in expected:
        got, want = sorted(seen[name], key=key), sorted(expected[name], key=key)
        assert [b is None for b in got] == [b is None for b in want], name
        for a, b in zip(got, want):
            if b is not None:  # the file holds float32
                np.testing.assert_allclose(np.ravel(a), np.ravel(b), atol=1e-5 * max(1.0, np.abs(b).max()),
                                           err_msg=name)


def viewer_boxes(report):
    assert report["errors"] == [] and report["console"] == [], report
    seen = {}
    for node in report["nodes"]:
        box = node["box"] and [node["box"]["min"], node["box"]["max"]]
        seen.setdefault(node["name"], []).append(box)
    return seen


def rgba(material):
    """The colour and opacity a Material asks for, 0..1."""
    color = material.color
    if isinstance(color, str):
        color = [int(color[i : i + 2], 16) for i in (1, 3, 5)]
    return [c / 255 for c in color] + [material.opacity]


def demo_scene():
    spec = importlib.util.spec_from_file_location("demo_scene", ROOT / "examples" / "demo_30_scene.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return [module.build_scene()]


def test_viewer_places_every_named_node_where_the_objects_are(exported, viewer):
    objects, _, data, _ = exported
    assert_same_boxes(viewer_boxes(viewer(data)), named_boxes(objects))


def test_viewer_shows_the_demo_scene_as_built(viewer):
    objects = demo_scene()
    report = viewer(g._GLTF.to_gltf(*objects).getvalue_binary())
    assert_same_boxes(viewer_boxes(report), named_boxes(objects))
    glass = next(m for m in report["materials"] if m["name"] == "glass")
    assert glass["transparent"] and glass["opacity"] == pytest.approx(0.35, abs=1 / 255)


def test_viewer_keeps_colours_and_translucency(viewer):
    glass = g.Material("glass", 2500, opacity=0.4, color="#3366ff", roughness=0.1, metalness=0.0)
    solid = g.Material("solid", color=(10, 20, 30))
    frosted = g.Material("frosted", color=g.Color(200, 210, 220), opacity=0.9)
    objects = [Box(material=m).translate((i, 0, 0)) for i, m in enumerate([glass, solid, frosted])]
    report = viewer(g._GLTF.to_gltf(*objects).getvalue_binary())
    assert report["errors"] == [] and report["console"] == []
    shown = {m["name"]: m for m in report["materials"]}
    assert sorted(shown) == ["frosted", "glass", "solid"]
    for material in (glass, solid, frosted):
        m = shown[material.name]
        want = rgba(material)
        np.testing.assert_allclose(m["color"] + [m["opacity"]], want, atol=1 / 255)
        assert m["transparent"] is (material.opacity < 1), material.name


def test_viewer_splits_a_non_trs_matrix_into_translation_rotation_and_scale(viewer, read_glb):
    # A non-uniform scaling after a rotation shears the box. glTF viewers decompose the node matrix,
    # which drops the shear: the box lands differently, as the README says.
    sheared = Box(identifier="sheared").rotate(0.5, (0, 0, 1)).scale((1, 3, 1))
    upright = Box(identifier="upright").rotate(0.5, (0, 0, 1)).scale((2, 2, 2))
    objects = [sheared, upright]
    seen = viewer_boxes(viewer(g._GLTF.to_gltf(*objects).getvalue_binary()))
    expected = named_boxes(objects)
    assert_same_boxes({"upright": seen["upright"]}, {"upright": expected["upright"]})
    with pytest.raises(AssertionError):
        assert_same_boxes({"sheared": seen["sheared"]}, {"sheared": expected["sheared"]})


def test_viewer_writes_a_png_of_the_frame(viewer, tmp_path):
    png = tmp_path / "frame.png"
    report = viewer(g._GLTF.to_gltf(*scene_translucent()).getvalue_binary(), png)
    assert report["errors"] == []
    data = png.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and len(data) > 1000


def test_viewer_places_revolved_solids(viewer):
    objects = [
        g.Sphere(g.Point(1, 2, 3), 0.5, 12, 8, identifier="ball").rotate(0.4, (0, 0, 1)),
        g.Cone(1.0, 2.0, identifier="cone").translate((4, 0, 0)),
        g.Torus(0.3, 1.5, identifier="ring").rotate(0.5, (1, 0, 0)).translate((0, -3, 0)),
        g.LineRevolve(g.Line((1, 0, 0), (2, 2, 0)), identifier="vase").scale((1, 1, 2)),
    ]
    report = viewer(g._GLTF.to_gltf(*objects).getvalue_binary())
    expected = {}
    for obj in objects:
        points = world_points(obj._to_trimesh(), obj._transformation)
        expected[obj._identifier] = [[points.min(0), points.max(0)]]
    assert_same_boxes(viewer_boxes(report), expected)


def test_viewer_places_extrusions_and_patterns(viewer):
    profile = [g.Point(0, 0), g.Point(0, 0.2), g.Point(0.1, 0.2), g.Point(0.1, 0), g.Point(0, 0)]
    objects = [
        g.Extrusion(profile, g.Line((0, 0, 0), (1, 2, 3)), 30, identifier="strut"),
        g.SquareBeam(0.3, 0.4, 2.0, identifier="beam").rotate(0.3, (1, 0, 0)).translate((3, 0, 0)),
        g.CircularExtrusion(0.5, g.Line((0, 0, 0), (2, 0, 1)), shell_thickness=0.1, identifier="tube"),
        g.ArcExtrusion(profile, g.Arc(g.Point(0, 0, 0), g.Point(2, 0, 0), g.Point(0, 2, 0)), n_segments=6,
                       identifier="curve").translate((0, 0, 5)),
    ]
    pile = g.SquareBeam(0.2, 0.2, 1.0, identifier="pile")
    row = g.LinearPattern(pile, (1, 0, 0), 3, 0.5).translate((0, -4, 0))
    report = viewer(g._GLTF.to_gltf(*objects, row).getvalue_binary())
    expected = {}
    for obj in objects:
        points = world_points(obj._to_trimesh(), obj._transformation)
        expected[obj._identifier] = [[points.min(0), points.max(0)]]
    local = pile._to_trimesh()
    for i, element in enumerate(row.children, start=1):
        points = world_points(local, row._transformation @ element._transformation)
        expected[f"pile-{i}"] = [[points.min(0), points.max(0)]]
    assert_same_boxes(viewer_boxes(report), expected)
