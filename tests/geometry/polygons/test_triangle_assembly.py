"""TriangleAssembly: merged vertex and face lists, on the fast path and through app subclasses."""
import gc
import io
import math
import random
import sys

import numpy as np
import pytest
import trimesh

import zarnik.geometry as geometry
from zarnik.geometry import Point, Triangle, TriangleAssembly


class AppPoint(Point):
    """An app's point subclass: the assembly must treat it through the runtime's `==`."""


@pytest.fixture(params=["fast", "generic"])
def P(request):
    return Point if request.param == "fast" else AppPoint


def assembly(triangles, **kwargs):
    return TriangleAssembly([Triangle(*t) for t in triangles], **kwargs)


def test_constructor_keeps_its_inputs():
    triangles = []
    material = geometry.Material("steel")
    a = TriangleAssembly(triangles, material=material, skip_duplicate_vertices_check=0, identifier="wall")
    assert a._triangles is triangles and a.material is material
    assert a._skip_duplicate_vertices_check == 0 and type(a._skip_duplicate_vertices_check) is int
    assert a._identifier == "wall"
    assert np.array_equal(a._transformation, np.identity(4))
    assert isinstance(a, geometry.TransformableObject)


@pytest.mark.parametrize("material", [None, 0, ""])
def test_default_material_is_new_per_object(material):
    a, b = TriangleAssembly([], material=material), TriangleAssembly([], material=material)
    assert a.material.name == "default-material" and a.material is not b.material


def test_only_the_triangles_are_positional():
    with pytest.raises(TypeError):
        TriangleAssembly([], geometry.Material())


def test_empty(P):
    assert assembly([])._get_vertices_and_faces() == ([], [])


def test_shared_edge_is_merged(P):
    p1, p2, p3, p4 = P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(1, 1, 2)
    vertices, faces = assembly([(p1, p2, p3), (p3, p2, p4)])._get_vertices_and_faces()
    assert vertices == [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [1.0, 1.0, 2.0]]
    assert all(type(c) is float for v in vertices for c in v)
    assert faces == [[0, 1, 2], [2, 1, 3]]


@pytest.mark.parametrize("flag", [True, 1, "yes"])
def test_skipping_the_check_stores_every_corner(P, flag):
    p1, p2, p3, p4 = P(0, 0, 0), P(1, 0, 0), P(0, 1, 0), P(1, 1, 0)
    vertices, faces = assembly([(p1, p2, p3), (p3, p2, p4)], skip_duplicate_vertices_check=flag)._get_vertices_and_faces()
    assert len(vertices) == 6 and vertices[3] == vertices[2]
    assert faces == [[0, 1, 2], [3, 4, 5]]


def test_a_near_point_reuses_the_earlier_vertex_and_its_coordinates(P):
    vertices, faces = assembly([(P(1, 0, 0), P(2, 0, 0), P(0, 1, 0)), (P(1 + 1e-12, 0, 0), P(3, 0, 0), P(0, 2, 0))])._get_vertices_and_faces()
    assert faces[1] == [0, 3, 4] and vertices[0] == [1.0, 0.0, 0.0]


def test_the_last_equal_vertex_wins(P):
    p1, p2, p4 = P(0, 0), P(1, 0), P(2, 2)
    _, faces = assembly([(p1, p1, p2), (p4, p1, P(5, 5))])._get_vertices_and_faces()
    assert faces == [[0, 1, 2], [3, 1, 4]]


def test_one_vertex_serves_one_corner_first_corner_first(P):
    p1, p2, p3, p4 = P(0, 0), P(1, 0), P(0, 1), P(3, 3)
    vertices, faces = assembly([(p1, p2, p3), (p1, p1, p4)])._get_vertices_and_faces()
    assert faces == [[0, 1, 2], [0, 3, 4]] and len(vertices) == 5


def test_points_of_one_triangle_are_not_merged_with_each_other(P):
    vertices, faces = assembly([(P(0, 0), P(0, 0), P(1, 0))])._get_vertices_and_faces()
    assert vertices == [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0], [1.0, 0.0, 0.0]] and faces == [[0, 1, 2]]


def test_tolerances_are_read_at_each_call(P, monkeypatch):
    a = assembly([(P(0, 0), P(1, 0), P(0, 1)), (P(0.05, 0), P(1, 0.05), P(5, 5))])
    assert a._get_vertices_and_faces()[1][1] == [3, 4, 5]
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 0.1)
    assert a._get_vertices_and_faces()[1][1] == [0, 1, 3]
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", np.float64(0.1))
    assert a._get_vertices_and_faces()[1][1] == [0, 1, 3]


def test_changes_to_the_triangles_show_in_the_next_call(P):
    triangles = [Triangle(P(0, 0), P(1, 0), P(0, 1))]
    a = TriangleAssembly(triangles)
    triangles.append(Triangle(P(0, 1), P(1, 0), P(1, 1)))
    assert a._get_vertices_and_faces()[1] == [[0, 1, 2], [2, 1, 3]]
    triangles[0].profile = [P(9, 9), P(1, 0), P(0, 1)]
    assert a._get_vertices_and_faces()[0][0] == [9.0, 9.0, 0.0]


def jittered_grid(n, seed):
    """Corners of an n x n grid, each corner given separately and nudged around the point tolerance."""
    rng = random.Random(seed)
    nudges = [0.0, 0.0, 5e-10, -9e-10, 1.1e-9, 3e-9, 1e-7]

    def corner(i, j):
        x, y = i + rng.choice(nudges), j * 1e6 + rng.choice(nudges) * 1e6
        z = rng.choice([0, 0.0, -0.0, 1e-300, float(i)])
        return x, y, z

    triangles = []
    for i in range(n):
        for j in range(n):
            a, b, c, d = corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)
            triangles += [(a, b, c), (a, c, d)]
    triangles += [((math.inf, 0, 0), (math.inf, 0, 0), (math.nan, 0, 0)), ((math.nan, 0, 0), (0, 0, 0), (math.inf, 1, 0))]
    triangles += [((2**53, 1, 1), (2**53 - 2, 1, 1), (-(2**53), 1, 1))]
    return triangles


@pytest.mark.parametrize("seed", [1, 2])
@pytest.mark.parametrize("skip", [False, True])
def test_fast_and_generic_paths_agree(seed, skip):
    corners = jittered_grid(6, seed)
    fast = assembly([tuple(Point(*p) for p in t) for t in corners], skip_duplicate_vertices_check=skip)
    generic = assembly([tuple(AppPoint(*p) for p in t) for t in corners], skip_duplicate_vertices_check=skip)
    vf, ff = fast._get_vertices_and_faces()
    vg, fg = generic._get_vertices_and_faces()
    assert ff == fg
    assert np.array_equal(np.array(vf), np.array(vg), equal_nan=True)
    assert len(vf) < 3 * len(corners) or skip


def clustered(seed, rtol, atol, n=150):
    """Triangles whose corners crowd a few centres at distances around the tolerance window,
    so that equality chains (a ~ b ~ c, a !~ c) and window edges occur in every direction."""
    rng = random.Random(seed)
    centres = [(rng.uniform(-3, 3) * scale, rng.uniform(-3, 3), rng.choice([0.0, -0.0, 7.0]))
               for scale in (1.0, 1e6) for _ in range(3)]
    steps = [0.0, 0.4, 0.9, 0.99, 1.0, 1.01, 1.5, 2.0, 3.0]

    def corner():
        c = rng.choice(centres)
        window = max(atol, rtol * max(abs(v) for v in c))
        return tuple(v + rng.choice((-1, 1)) * rng.choice(steps) * window for v in c)

    return [(corner(), corner(), corner()) for _ in range(n)]


@pytest.mark.parametrize("seed", [1, 2, 3])
@pytest.mark.parametrize("rtol, atol", [(1e-9, 1e-9), (0.0, 0.0), (1e-3, 0.0), (0.0, 0.5), (0.3, 1e-12), (0.9, 2.0)])
def test_grid_merge_gives_the_scan_result_around_the_tolerance_window(monkeypatch, seed, rtol, atol):
    monkeypatch.setattr(geometry, "ISCLOSE_RTOL", rtol)
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", atol)
    corners = clustered(seed, rtol, atol)
    fast = assembly([tuple(Point(*p) for p in t) for t in corners])._get_vertices_and_faces()
    generic = assembly([tuple(AppPoint(*p) for p in t) for t in corners])._get_vertices_and_faces()
    assert fast == generic
    assert len(fast[0]) < 3 * len(corners)


def test_mixed_inputs_take_the_generic_path_with_the_same_result():
    # numpy coordinates, a tuple profile and a big integer beside plain points
    triangles = [
        Triangle(Point(np.float64(0.5), 0), Point(1, 0), Point(0, 1)),
        Triangle(Point(0.5, 0), Point(2**70, 0), Point(0, 1)),
    ]
    triangles[1].profile = tuple(triangles[1].profile)
    vertices, faces = TriangleAssembly(triangles)._get_vertices_and_faces()
    assert faces == [[0, 1, 2], [0, 3, 2]] and vertices[3] == [float(2**70), 0.0, 0.0]


class Recording(Point):
    log = []

    def __eq__(self, other):
        Recording.log.append((self.x, other.x))
        return super().__eq__(other)


def test_generic_scan_asks_each_stored_point_in_order_and_skips_once_matched():
    Recording.log = []
    r = lambda x: Recording(x, 0)  # noqa: E731
    assembly([(r(1), r(2), r(3)), (r(2), r(9), r(1))])._get_vertices_and_faces()
    # stored 1: ==2? ==9? ==1 yes; stored 2: ==2 yes (no further corner); stored 3: all three
    assert Recording.log == [(1, 2), (1, 9), (1, 1), (2, 2), (3, 2), (3, 9), (3, 1)]


class ClaimedLength(list):
    def __init__(self, length):
        super().__init__()
        self.length = length

    def __len__(self):
        return self.length


@pytest.mark.parametrize(
    "triangles,error",
    [
        ((t for t in []), TypeError),  # no length
        (5, TypeError),
        # regression: the vertex slots for an absurd length surfaced as SystemError
        (ClaimedLength(sys.maxsize), OverflowError),
        (ClaimedLength(sys.maxsize // 3), MemoryError),
    ],
)
def test_triangles_must_be_a_sized_iterable(triangles, error):
    with pytest.raises(error):
        TriangleAssembly(triangles)._get_vertices_and_faces()


def test_bad_profiles_and_points_fail_with_the_runtime_errors(P):
    t = Triangle(P(0, 0), P(1, 0), P(0, 1))
    t.profile = [P(0, 0), P(1, 0)]
    with pytest.raises(ValueError, match=r"not enough values to unpack \(expected 3, got 2\)"):
        TriangleAssembly([t])._get_vertices_and_faces()
    t.profile = [P(0, 0), P(1, 0), P(0, 1), P(1, 1)]
    with pytest.raises(ValueError, match=r"too many values to unpack \(expected 3\)"):
        TriangleAssembly([t])._get_vertices_and_faces()
    t.profile = [(0, 0, 0), P(1, 0), P(0, 1)]
    with pytest.raises(AttributeError):
        TriangleAssembly([t])._get_vertices_and_faces()
    t.profile = [P("a", 0), P(1, 0), P(0, 1)]
    with pytest.raises(ValueError, match="could not convert"):
        TriangleAssembly([t], skip_duplicate_vertices_check=True)._get_vertices_and_faces()


class Meddler(str):
    """An attribute name whose comparison runs app code in the middle of an attribute lookup."""

    def __new__(cls, name, action):
        self = super().__new__(cls, name)
        self.action = action
        return self

    __hash__ = str.__hash__

    def __eq__(self, other):
        action, self.action = self.action, None
        if action:
            action()
            gc.collect()
        return str.__eq__(self, other)


def meddle(obj, name, action):
    vars(obj)[Meddler(name, action)] = vars(obj).pop(name)


def test_issue_triangles_dropped_during_a_lookup_do_not_crash_the_merge(P):
    # regression: the merge kept borrowed references across lookups that can run app code
    triangles = [Triangle(P(i, 0), P(i + 1, 0), P(i, 1)) for i in range(40)]
    meddle(triangles[0], "profile", triangles.clear)
    assert TriangleAssembly(triangles)._get_vertices_and_faces() == ([[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]], [[0, 1, 2]])


def test_issue_corners_dropped_during_a_lookup_do_not_crash_the_merge(P):
    triangles = [Triangle(P(i, 0), P(i + 1, 0), P(i, 1)) for i in range(3)]
    expected = TriangleAssembly(triangles)._get_vertices_and_faces()
    profile = triangles[1].profile
    meddle(profile[0], "_x", profile.clear)
    assert TriangleAssembly(triangles)._get_vertices_and_faces() == expected


class CountingMaterial:
    def __init__(self):
        self.asked = []

    def _to_trimesh(self, n_vertices):
        self.asked.append(n_vertices)
        return None


@pytest.mark.parametrize("skip,n_vertices", [(False, 4), (True, 6)])
def test_mesh_keeps_vertices_and_faces_as_built(skip, n_vertices):
    p1, p2, p3, p4 = Point(0, 0), Point(1, 0), Point(0, 1), Point(1, 1)
    a = assembly([(p1, p2, p3), (p3, p2, p4)], skip_duplicate_vertices_check=skip)
    mesh = a._to_trimesh()
    vertices, faces = a._get_vertices_and_faces()
    assert mesh.vertices.tolist() == vertices and mesh.faces.tolist() == faces
    assert len(mesh.vertices) == n_vertices
    assert len(mesh.visual.uv) == n_vertices


def test_empty_mesh_asks_the_material_for_no_vertices():
    material = CountingMaterial()
    mesh = TriangleAssembly([], material=material)._to_trimesh()
    assert material.asked == [0] and len(mesh.faces) == 0


def test_get_vertices_faces():
    p, q, r, s = Point(0, 0), Point(1, 0), Point(0, 1), Point(1, 1)
    vertices, faces = geometry.get_vertices_faces([Triangle(p, q, r), Triangle(q, s, r)])
    assert vertices == [[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0], [1.0, 1.0, 0.0]]
    assert faces == [[0, 1, 2], [1, 3, 2]]
    vertices, faces = geometry.get_vertices_faces([Triangle(p, p, q)])
    assert vertices == [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0], [1.0, 0.0, 0.0]] and faces == [[0, 1, 2]]


def test_get_vertices_faces_merges_whatever_the_assembly_default(monkeypatch):
    built = []

    class Spy(TriangleAssembly):
        def __init__(self, triangles, **kwargs):
            built.append(kwargs)
            super().__init__(triangles, **kwargs)

    monkeypatch.setattr(geometry, "TriangleAssembly", Spy)
    geometry.get_vertices_faces([])
    assert built == [{"skip_duplicate_vertices_check": False}]


def test_assembly_exports_as_one_mesh_under_its_identifier(read_glb, gltf_validator):
    p1, p2, p3, p4 = Point(0, 0), Point(1, 0), Point(0, 1), Point(1, 1)
    wall = assembly([(p1, p2, p3), (p3, p2, p4)], identifier="wall").translate((0, 0, 2))
    data = geometry._GLTF.to_gltf(wall).getvalue_binary()
    gltf_validator(data)
    assert [n.get("name") for n in read_glb(data)["nodes"] if "mesh" in n] == ["wall"]
    scene = trimesh.load(io.BytesIO(data), file_type="glb")
    (mesh,) = scene.dump()
    assert len(mesh.vertices) == 4 and len(mesh.faces) == 2
    assert mesh.bounds.tolist() == [[0, 0, 2], [1, 1, 2]]
