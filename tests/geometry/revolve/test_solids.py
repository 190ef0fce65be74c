"""Cone, Sphere and Torus: construction, measures, parts and meshes; copies and scene export of every
class of arcs and revolved solids."""
import copy
import inspect
import math
import re

import numpy as np
import pytest
import trimesh

import zarnik.geometry as g
from zarnik.geometry import Arc, ArcRevolve, Cone, Line, LineRevolve, Material, Point, Sphere, Torus, Vector

PI = math.pi


# --------------------------------------------------------------------------------------
# Cone


@pytest.mark.parametrize(
    "args,message",
    [((0, 1), "Cone diameter should be larger than 0"), ((-1, -1), "Cone diameter should be larger than 0"),
     ((1, 0), "Cone height should be larger than 0")],
)
def test_cone_needs_positive_sizes(args, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        Cone(*args)


def test_cone_of_strings_fails_with_a_type_error():
    with pytest.raises(TypeError):
        Cone("wide", 1)


def test_cone_defaults_and_parts():
    cone = Cone(2, 3)
    assert list(cone._origin) == [0, 0, 0] and list(cone._orientation) == [0, 0, 1]
    assert cone.material.name == "default-material" and cone.material is not Cone(2, 3).material
    base, mantle = cone._create_cone()
    assert type(base) is LineRevolve and type(mantle) is LineRevolve
    assert base.material is cone.material and mantle.material is cone.material
    assert base._rotation_angle == 2 * PI and base._identifier is None
    assert base.uuid != cone._create_cone()[0].uuid
    # +y turned onto +z about +x: the tip (0, 3) of the mantle's profile lands at (0, 0, 3)
    tip = mantle._transformation @ [0, 3, 0, 1]
    assert tip[:3] == pytest.approx([0, 0, 3])
    rim = base._transformation @ [1, 0, 0, 1]
    assert rim[:3] == pytest.approx([1, 0, 0])


@pytest.mark.parametrize(
    "orientation,tip",
    [((0, 1, 0), (0, 3, 0)), ((0, -1, 0), (0, -3, 0)), ((0, 5, 0), (0, 3, 0)), ((1, 0, 0), (3, 0, 0))],
)
def test_cone_orientation(orientation, tip):
    _, mantle = Cone(2, 3, orientation=Vector(*orientation), origin=Point(1, 1, 1))._create_cone()
    assert (mantle._transformation @ [0, 3, 0, 1])[:3] == pytest.approx(np.add(tip, 1))


def test_cone_from_line_builds_its_class():
    class AppCone(Cone):
        pass

    cone = AppCone.from_line(1, Line((1, 2, 3), (1, 2, 7)), identifier="c")
    assert type(cone) is AppCone and cone._height == 4 and cone._identifier == "c"
    assert list(cone._origin) == [1, 2, 3] and list(cone._orientation) == [0, 0, 1]
    with pytest.raises(ValueError, match="^Null vector can't be normalized$"):
        Cone(1, 1, orientation=Vector(0, 0, 0))._to_trimesh()


def test_cone_scene_holds_the_two_placed_parts():
    cone = Cone(2, 3, identifier="tip").translate((5, 0, 0))
    scene = cone._to_trimesh()
    assert isinstance(scene, trimesh.Scene) and len(scene.geometry) == 2
    assert re.fullmatch("[0-9a-f]{32}", scene.graph.base_frame)
    assert scene.graph.base_frame != cone._to_trimesh().graph.base_frame
    nodes = [n for n in scene.graph.nodes_geometry]
    assert len(nodes) == 2
    for node in nodes:
        matrix, _ = scene.graph.get(node)
        assert matrix[0, 3] == 0  # the cone's own translation is the export's
        assert "explicit-identifier" not in scene.graph.transforms.node_data[node].get("metadata", {})


# --------------------------------------------------------------------------------------
# Sphere


def test_sphere_measures_and_placement():
    sphere = Sphere(Point(1, 2, 3), 2)
    assert (sphere.diameter(), sphere.circumference(), sphere.surface_area(), sphere.volume()) == (
        4, 12.566370614359172, 50.26548245743669, 33.510321638291124)
    assert (Sphere(Point(0, 0), 1.0).volume(), Sphere(Point(0, 0), 1.0).surface_area()) == (
        4.1887902047863905, 12.566370614359172)
    assert sphere._transformation[:3, 3].tolist() == [1, 2, 3]
    assert (sphere.width_segments, sphere.height_segments) == (30, 30)
    assert sphere.material.name == "default-material" and sphere.material is not Sphere(Point(0, 0), 1).material
    red = Material("red")
    assert Sphere((0, 0, 0), 1, 8, 8, red).material is red
    moved = Sphere(Point(1, 2, 3), 2).translate((1, 0, 0))
    assert list(moved.centre_point) == [1, 2, 3] and moved._transformation[0, 3] == 2


def test_sphere_mesh_is_about_the_origin():
    mesh = Sphere(Point(5, 5, 5), 2, 16, 8)._to_trimesh()
    assert np.linalg.norm(mesh.vertices, axis=1) == pytest.approx(2)
    assert len(mesh.visual.uv) == len(mesh.vertices)


@pytest.mark.parametrize("args,error", [(((0, 0),), IndexError), ((5,), TypeError)])
def test_sphere_centre_must_be_indexable(args, error):
    with pytest.raises(error):
        Sphere(*args, 1)


@pytest.mark.parametrize("segments", [(10**6, 10**6), (10**12, 3)])
def test_sphere_with_absurd_segment_counts_fails_with_memory_error(segments):
    with pytest.raises((MemoryError, ValueError)):
        Sphere(Point(0, 0), 1, *segments)._to_trimesh()


# --------------------------------------------------------------------------------------
# Torus


def test_torus_parts():
    torus = Torus(1, 3)
    bottom, top = torus._children
    assert (type(bottom), type(top)) == (ArcRevolve, ArcRevolve)
    assert [list(p) for p in (bottom.arc.start_point, bottom.arc.end_point, bottom.arc.centre_point)] == [
        [3, -1, 0], [4, 0, 0], [3, 0, 0]]
    assert bottom.arc.short_arc is False and top.arc.short_arc is True
    assert list(top.arc.start_point) == [4, 0, 0] and list(top.arc.end_point) == [3, -1, 0]
    assert torus.inner_volume == pytest.approx(59.2176, abs=1e-4)
    half = Torus(1, 3, PI)
    assert half.inner_volume == pytest.approx(torus.inner_volume / 2)
    assert [c._rotation_angle for c in half._children] == [PI, PI]
    assert inspect.signature(Torus).parameters["rotation_angle"].default == 2 * PI


@pytest.mark.parametrize("R,fails", [(-0.5, True), (0, False), (-1, False)])
def test_torus_across_the_axis(R, fails):
    if fails:
        with pytest.raises(ValueError, match="^Arc cannot be revolved when it intersects the y-axis$"):
            Torus(1, R)
    else:
        assert len(Torus(1, R)._children) == 2


def test_torus_too_thin_for_floating_point():
    with pytest.raises(ValueError, match="^Only circular arcs are possible"):
        Torus(0.001, 1000000)


def test_torus_children_and_material():
    class AppTorus(Torus):
        pass

    for cls in (Torus, AppTorus):
        with pytest.raises(AttributeError, match=f"^'{cls.__name__}' has no attribute 'children'$"):
            cls(1, 3).children
    torus = Torus(1, 3)
    assert torus.material is torus._children[0].material is torus._children[1].material
    steel = Material("steel")
    torus.material = steel
    assert torus.material is steel and all(c.material is steel for c in torus._children)
    duplicate = torus.duplicate()
    assert type(duplicate) is g.Group and duplicate.children == torus._children


def test_torus_scene_has_two_nodes_without_identifiers():
    scene = Torus(1, 3, identifier="ring")._to_trimesh()
    assert len(scene.graph.nodes_geometry) == 2 and re.fullmatch("[0-9a-f]{32}", scene.graph.base_frame)
    for node in scene.graph.nodes_geometry:
        matrix, _ = scene.graph.get(node)
        assert (matrix == np.identity(4)).all()
        assert not scene.graph.transforms.node_data[node].get("metadata")


# --------------------------------------------------------------------------------------
# Copies and export of every class


def every_class():
    arc = Arc((2, 0), (2, 1), (3, 0))
    line = Line((1, 0), (2, 3))
    return [arc, arc.revolve(), line.revolve(), Cone(2, 3), Sphere(Point(1, 2, 3), 1), Torus(1, 3)]


@pytest.mark.parametrize("index", range(6), ids=["Arc", "ArcRevolve", "LineRevolve", "Cone", "Sphere", "Torus"])
def test_mirror_object_copies_deeply_with_a_new_uuid(index):
    obj = every_class()[index]
    mirrored = g.mirror_object(obj, Point(0, 0, 0), (1, 0, 0))
    assert type(mirrored) is type(obj) and mirrored is not obj
    assert mirrored._transformation[0, 0] == -1 and obj._transformation[0, 0] == 1
    assert getattr(mirrored, "_uuid", None) != getattr(obj, "_uuid", 0)
    mirrored._to_trimesh()


def test_deepcopy_honours_the_memo_and_copies_shared_parts_once():
    arc = Arc((2, 0), (2, 1), (3, 0))
    line = Line((1, 0), (2, 3))
    objects = [arc.revolve(), arc.revolve(), line.revolve(), LineRevolve(line), Torus(1, 3)]
    copied = copy.deepcopy(objects)
    assert copied[0].arc is copied[1].arc and copied[0].arc is not arc
    assert copied[2].line is copied[3].line and copied[2].line is not line
    torus = copied[4]
    assert torus.material is torus._children[0].material is torus._children[1].material
    assert torus.material is not objects[4].material
    assert [c.uuid for c in copied[:2]] == [c.uuid for c in objects[:2]]  # a deep copy copies every attribute
    assert copied[0].surface_area == objects[0].surface_area
    assert torus.inner_volume == objects[4].inner_volume


def test_scene_of_every_class_validates_and_reloads(gltf_validator):
    objects = every_class()
    for i, obj in enumerate(objects):
        obj.translate((3 * i, 0, 0))
    data = g._GLTF.to_gltf(*objects).getvalue_binary()
    gltf_validator(data)
    scene = trimesh.load(trimesh.util.wrap_as_stream(data), file_type="glb")
    names = set(scene.graph.nodes)
    for name in ("Arc", "ArcRevolve", "LineRevolve", "Cone", "Sphere", "Torus"):
        assert name in names
    assert len(scene.geometry) >= 1 + 1 + 1 + 2 + 1 + 2


# --------------------------------------------------------------------------------------
# Bindings


def members(cls):
    return [k for k in vars(cls) if k != "_abc_impl" and (not k.startswith("__") or k == "__init__")]


@pytest.mark.parametrize(
    "cls,names,params",
    [
        (Arc, ["__init__", "radius", "centre_point", "start_point", "end_point", "n_segments", "theta1_theta2",
               "theta1", "theta2", "short_arc", "geometries", "angle", "length", "discretize", "revolve",
               "_to_trimesh"],
         ["centre_point", "start_point", "end_point", "short_arc", "n_segments", "color", "identifier"]),
        (g.Revolve, ["__init__", "surface_area", "inner_volume", "thickness", "mass", "_trimesh_linestring",
                     "_to_trimesh"], ["args", "rotation_angle", "material", "identifier", "kwargs"]),
        (LineRevolve, ["__init__", "line", "uuid", "height", "surface_area", "inner_volume", "geometries",
                       "_trimesh_linestring"], ["line", "args", "material", "identifier", "kwargs"]),
        (Cone, ["__init__", "from_line", "_create_cone", "_to_trimesh"],
         ["diameter", "height", "origin", "orientation", "material", "identifier"]),
        (Sphere, ["__init__", "diameter", "circumference", "surface_area", "volume", "_to_trimesh"],
         ["centre_point", "radius", "width_segments", "height_segments", "material", "identifier"]),
        (Torus, ["__init__", "_construct_torus", "children", "inner_volume", "material", "_to_trimesh"],
         ["radius_cross_section", "radius_rotation_axis", "rotation_angle", "material", "identifier"]),
    ],
)
def test_member_order_and_signatures(cls, names, params):
    assert members(cls) == names
    assert list(inspect.signature(cls).parameters) == params
    assert cls.__module__ == "zarnik.geometry" and cls.__name__ in g.__all__


def test_annotations_and_kinds():
    assert Arc.revolve.__annotations__ == {"rotation_angle": "float", "material": "Material", "identifier": "str",
                                           "kwargs": "Any", "return": "'ArcRevolve'"}
    assert Arc.discretize.__annotations__ == {"num": "int", "return": "List[Point]"}
    assert Line.revolve.__annotations__["return"] == "'LineRevolve'"
    assert list(inspect.signature(Line.revolve).parameters) == ["self", "material", "identifier", "kwargs"]
    assert g.Revolve.thickness.fset.__annotations__ == {"thickness": "float", "return": "None"}
    assert isinstance(inspect.getattr_static(Cone, "from_line"), classmethod)
    assert Torus.__bases__ == (g.Group,) and Cone.__bases__ == (g.TransformableObject,)
    sphere = inspect.signature(Sphere).parameters
    assert sphere["material"].kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
    assert sphere["identifier"].kind is inspect.Parameter.KEYWORD_ONLY
    assert (sphere["width_segments"].default, sphere["height_segments"].default) == (30, 30)
    with pytest.raises(AttributeError):
        Arc((0, 0), (1, 0), (0, 1)).radius = 2
