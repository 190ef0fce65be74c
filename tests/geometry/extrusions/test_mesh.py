"""_Mesh and _MeshAssembly: construction, reading OBJ/MTL text, colours and export."""
import inspect
import io
import pathlib

import numpy as np
import pytest
import trimesh

import zarnik.geometry as geometry
from zarnik.core import Color
from zarnik.geometry import Material, _Mesh, _MeshAssembly

FIXTURES = pathlib.Path(__file__).with_name("fixtures")


def fixture(name):
    return io.StringIO((FIXTURES / name).read_text())


class AppMesh(_Mesh):
    pass


class AppAssembly(_MeshAssembly):
    pass


def test_empty_mesh_takes_the_default_material():
    mesh = _Mesh([], [])
    assert mesh.material.name == "default-material"
    assert mesh._vertices == [] and mesh._faces == [] and mesh._identifier is None
    assert np.array_equal(mesh._transformation, np.identity(4))
    assert isinstance(mesh, geometry.TransformableObject)


@pytest.mark.parametrize("material", [None, 0, ""])
def test_a_falsy_material_gives_each_mesh_its_own_default(material):
    a, b = _Mesh([], [], material), _Mesh([], [], material=material)
    assert a.material.name == b.material.name == "default-material" and a.material is not b.material


def test_mesh_keeps_its_lists_and_material_unchecked():
    vertices, faces, material = [[0, 0, 0], "x"], [[0, 1, 99]], Material("steel")
    mesh = _Mesh(vertices, faces, material, identifier="m")
    assert mesh._vertices is vertices and mesh._faces is faces and mesh.material is material
    assert mesh._identifier == "m"


def test_signatures():
    assert str(inspect.signature(_Mesh)) == (
        "(vertices: 'List[List[float]]', faces: 'List[List[int]]', material: 'Material' = None, *, "
        "identifier: 'str' = None)")
    assert str(inspect.signature(_Mesh.from_obj)) == (
        "(file: 'TextIO', material: 'Material' = None, *, identifier: 'str' = None) -> \"'_Mesh'\"")
    assert str(inspect.signature(_MeshAssembly)) == "(meshes: 'List[_Mesh]', *, identifier: 'str' = None)"
    assert str(inspect.signature(_MeshAssembly.from_obj)) == (
        "(file: 'TextIO', material_library: 'TextIO' = None, default_material: 'Material' = None, *, "
        "identifier: 'str' = None) -> \"'_MeshAssembly'\"")
    assert issubclass(_MeshAssembly, geometry.Group)
    assert not {"_Mesh", "_MeshAssembly"} & set(geometry.__all__)


@pytest.mark.parametrize("cls", [_Mesh, AppMesh])
def test_mesh_from_obj_takes_all_faces_and_ignores_groups(cls):
    material = Material("steel")
    mesh = cls.from_obj(fixture("cube.obj"), material, identifier="cube")
    assert type(mesh) is cls
    assert mesh.material is material and mesh._identifier == "cube"
    assert len(mesh._vertices) == 8 and len(mesh._faces) == 12
    assert mesh._faces[:2] == [[0, 3, 2], [0, 2, 1]]
    assert cls.from_obj(file=fixture("cube.obj")).material.name == "default-material"


def test_mesh_to_trimesh_takes_the_lists_as_they_are():
    vertices = [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [0.0, 1.0, 0.0], [5.0, 5.0, 5.0]]
    faces = [[0, 1, 2], [0, 1, 3], [0, 1, 2]]
    mesh = _Mesh(vertices, faces, Material("steel", color=Color(10, 20, 30))).translate([1, 2, 3])
    result = mesh._to_trimesh()
    assert isinstance(result, trimesh.Trimesh)
    assert np.array_equal(result.vertices, vertices) and np.array_equal(result.faces, faces)  # nothing merged
    assert result.visual.material.name == "steel" and len(result.visual.uv) == 5


def test_a_face_beyond_the_vertices_fails_only_when_the_mesh_is_used():
    mesh = _Mesh.from_obj(io.StringIO("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"))
    assert mesh._faces == [[0, 1, 8]]
    with pytest.raises(IndexError, match="index 8 is out of bounds"):
        mesh._to_trimesh().triangles


def test_assembly_init_is_a_group_of_the_meshes():
    meshes = [_Mesh([], []), _Mesh([], [])]
    assembly = _MeshAssembly(meshes, identifier="a")
    assert assembly._children == meshes and assembly._children is not meshes and assembly._identifier == "a"


@pytest.mark.parametrize("cls", [_MeshAssembly, AppAssembly])
def test_assembly_with_library_colours_groups_from_kd(cls):
    default = Material("given")
    assembly = cls.from_obj(fixture("cube.obj"), fixture("cube.mtl"), default, identifier="cube")
    assert type(assembly) is cls and assembly._identifier == "cube"
    bottom, sides, top = assembly._children
    assert all(type(m) is _Mesh and m._identifier is None for m in assembly._children)
    assert bottom.material.name == "mesh_material" and tuple(bottom.material.color) == (255, 0, 0)
    assert sides.material.name == "mesh_material" and tuple(sides.material.color) == (255, 127, 0)
    assert top.material.name == "default-material"  # "missing" is not in the library; default not used
    assert bottom._vertices is sides._vertices is top._vertices and len(top._vertices) == 8
    assert (len(bottom._faces), len(sides._faces), len(top._faces)) == (2, 8, 2)


def test_every_group_gets_its_own_library_material():
    obj = "f 1 2 3\nusemtl m\ng\nf 1 2 3\nusemtl m\ng\n"
    a, b = _MeshAssembly.from_obj(io.StringIO(obj), io.StringIO("newmtl m\nKd 0.5 0.25 1\n"))._children
    assert a.material is not b.material and tuple(a.material.color) == tuple(b.material.color) == (127, 63, 255)


def test_assembly_without_library_shares_the_default_material():
    default = Material("given")
    meshes = _MeshAssembly.from_obj(fixture("cube.obj"), default_material=default)._children
    assert len(meshes) == 3 and all(m.material is default for m in meshes)
    meshes = _MeshAssembly.from_obj(fixture("cube.obj"), None)._children
    assert [m.material.name for m in meshes] == ["default-material"] * 3
    assert meshes[0].material is not meshes[1].material


@pytest.mark.parametrize("library, names", [
    ("newmtl a\nnewmtl b\nKd 0 0 1\n", ["default-material", "mesh_material"]),  # a dropped by the reader
    ("newmtl b\nKd 0 0 1\nnewmtl a\nd 1\n", KeyError),  # a kept without "Kd"
    ("newmtl b\nKd 0 0 1\nnewmtl a\n", KeyError),  # the last material is kept empty
    ("", ["default-material", "default-material"]),  # an empty stream is still a given library
])
def test_materials_without_kd(library, names):
    obj = io.StringIO("usemtl a\nf 1 2 3\ng\nusemtl b\nf 1 2 3\n")
    if names is KeyError:
        with pytest.raises(KeyError) as info:
            _MeshAssembly.from_obj(obj, io.StringIO(library))
        assert info.value.args == ("Kd",)
    else:
        assert [m.material.name for m in _MeshAssembly.from_obj(obj, io.StringIO(library))._children] == names


@pytest.mark.parametrize("kd, error", [("2 0 0", ValueError), ("inf 0 0", OverflowError), ("nan 0 0", ValueError)])
def test_kd_outside_the_unit_range_reaches_the_colour_type(kd, error):
    with pytest.raises(error):
        _MeshAssembly.from_obj(io.StringIO("usemtl m\nf 1 2 3\n"), io.StringIO(f"newmtl m\nKd {kd}\n"))


@pytest.mark.parametrize("text, count", [("v 0 0 0\nf 1 1 1\nf 1 1 1\n", 1), ("v 0 0 0\ng a\n", 0), ("", 0)])
def test_assembly_group_count(text, count):
    assert len(_MeshAssembly.from_obj(io.StringIO(text))._children) == count


def test_streams_of_bytes_give_empty_objects():
    assert _MeshAssembly.from_obj(io.BytesIO(b"f 1 2 3\n"), io.BytesIO(b"newmtl a\n"))._children == []
    mesh = _Mesh.from_obj(io.BytesIO(b"v 1 2 3\nf 1 2 3\n"))
    assert mesh._vertices == [] and mesh._faces == []


@pytest.mark.parametrize("call", [
    lambda: _Mesh.from_obj(io.StringIO("v 1 2\n")),
    lambda: _MeshAssembly.from_obj(io.StringIO("v 1 2\n")),
    lambda: _MeshAssembly.from_obj(io.StringIO("f 1 2 3\n"), io.StringIO("newmtl\n")),
])
def test_reader_failures_pass_through(call):
    with pytest.raises(IndexError, match="list index out of range"):
        call()


def test_from_obj_looks_the_readers_up_at_call_time(monkeypatch):
    monkeypatch.setattr(geometry, "_parse_vertices_and_grouped_faces_from_obj",
                        lambda file: ([[0, 0, 0]], [([[0, 0, 0]], None)]))
    assert len(_MeshAssembly.from_obj(io.StringIO("")).children) == 1


def test_assembly_exports_one_node_per_mesh(gltf_validator, read_glb):
    assembly = _MeshAssembly.from_obj(fixture("cube.obj"), fixture("cube.mtl"), identifier="cube")
    tetrahedron = _Mesh.from_obj(fixture("tetrahedron.obj"), identifier="tetra").translate([3, 0, 0])
    data = geometry._GLTF.to_gltf(assembly, tetrahedron).getvalue_binary()
    gltf_validator(data)
    names = {node.get("name") for node in read_glb(data)["nodes"]}
    assert {"cube", "tetra"} <= names
    scene = trimesh.load(io.BytesIO(data), file_type="glb")
    assert len(scene.geometry) == 4
    assert sorted(len(g.faces) for g in scene.geometry.values()) == [2, 2, 4, 8]
