"""Swept solids in exported scenes: every class nested in a group passes the glTF validator and
loads back; world vertices land where the placement cases put them."""
import io
import math

import numpy as np
import pytest
import trimesh

import zarnik.geometry as g
from zarnik.geometry import (Arc, ArcExtrusion, CartesianAxes, CircularExtrusion, Extrusion, Group, Line, Point,
                             Polygon, RectangularExtrusion, SquareBeam)

SQUARE = [(1, 1), (1, 2), (2, 2), (2, 1), (1, 1)]


def square():
    return [Point(*c) for c in SQUARE]


def every_class():
    arc = Arc(Point(1, 1, 0), Point(3, 1, 0), Point(1, 3, 0))
    return [
        Extrusion(square(), Line(Point(0, 0, 0), Point(1, 1, 1)), 90, identifier="extrusion"),
        RectangularExtrusion(0.4, 0.2, Line(Point(0, 0, 0), Point(3, 0, 0)), identifier="rectangle"),
        SquareBeam(1, 2, 3, identifier="beam").translate((5, 0, 0)),
        CircularExtrusion(0.3, Line(Point(0, 0, 0), Point(0, 2, 2)), shell_thickness=0.05, identifier="tube"),
        ArcExtrusion(square(), arc, n_segments=5, identifier="bend"),
        CartesianAxes(Point(-1, -1, -1)),
        Polygon([Point(0, 0), Point(1, 0), Point(1, 1), Point(0, 1)]).extrude(Line(Point(0, 0, 0), Point(0, 0, 1))),
    ]


def walk(obj, parent=np.identity(4)):
    """World matrix of every mesh leaf below obj (the parts of composites included)."""
    world = parent @ obj._transformation
    children = getattr(obj, "_children", None)
    if children is None:
        yield world
    else:
        for child in children:
            yield from walk(child, world)


def as_sorted(matrices):
    return sorted(tuple(np.round(m, 9).ravel()) for m in matrices)


@pytest.fixture(scope="module")
def exported():
    scene = Group(every_class()).rotate(0.4, (1, 1, 0)).translate((0, 0, 2))
    data = g._GLTF.to_gltf(scene, CircularExtrusion(0.1, Line(Point(0, 0, 0), Point(1, 0, 0)))).getvalue_binary()
    return scene, data


def test_every_class_in_a_group_passes_the_validator(exported, gltf_validator):
    gltf_validator(exported[1])


def test_every_class_loads_back_with_its_world_matrices(exported):
    scene, data = exported
    loaded = trimesh.load(io.BytesIO(data), file_type="glb")
    worlds = [loaded.graph.get(node)[0] for node in loaded.graph.nodes_geometry]
    tube = CircularExtrusion(0.1, Line(Point(0, 0, 0), Point(1, 0, 0)))
    assert as_sorted(worlds) == as_sorted(list(walk(scene)) + [tube._transformation])


def test_node_names_are_the_identifiers(exported, read_glb):
    names = sorted(n["name"] for n in read_glb(exported[1])["nodes"] if "name" in n)
    assert names == ["beam", "bend", "extrusion", "rectangle", "tube"]


def world_vertices(*objects):
    loaded = trimesh.load(io.BytesIO(g._GLTF.to_gltf(*objects).getvalue_binary()), file_type="glb")
    return np.vstack([m.vertices for m in loaded.dump()])


def same_points(got, want):
    key = lambda a: sorted(map(tuple, np.round(np.asarray(a, float), 6)))
    assert sorted(set(key(got))) == sorted(set(key(want)))


def test_extrusion_corners_land_on_the_placement_of_the_frame_case():
    # line (0, 0, 0) to (1, 1, 1), rotation 90: local x to (-1, 2, -1)/sqrt 6, local y to (-1, 0, 1)/sqrt 2
    ex = np.array([-1, 2, -1]) / math.sqrt(6)
    ey = np.array([-1, 0, 1]) / math.sqrt(2)
    along = np.array([1, 1, 1.0])
    shift = np.array([0, 0, 3.0])
    e = Extrusion(square(), Line(Point(0, 0, 0), Point(1, 1, 1)), 90)
    want = [shift + x * ex + y * ey + t * along for x, y in SQUARE for t in (0, 1)]
    same_points(world_vertices(Group([e]).translate(shift)), want)


def test_single_chord_arc_extrusion_lands_on_its_frame():
    arc = Arc(Point(1, 1, 0), Point(3, 1, 0), Point(1, 3, 0))
    s = 1 / math.sqrt(2)
    ex, ey = np.array([0, 0, 1.0]), np.array([s, s, 0])
    start, chord = np.array([3, 1, 0.0]), np.array([-2, 2, 0.0])
    want = [start + x * ex + y * ey + t * chord for x, y in SQUARE for t in (0, 1)]
    same_points(world_vertices(Group([ArcExtrusion(square(), arc, n_segments=1)])), want)


def test_square_beam_fills_its_box_and_tube_runs_along_its_line():
    beam = world_vertices(Group([SquareBeam(1, 2, 3)]))
    np.testing.assert_allclose([beam.min(axis=0), beam.max(axis=0)], [[-0.5, -1, -1.5], [0.5, 1, 1.5]], atol=1e-9)
    tube = world_vertices(Group([CircularExtrusion(0.5, Line(Point(1, 0, 0), Point(4, 0, 0)))]))
    np.testing.assert_allclose([tube.min(axis=0), tube.max(axis=0)], [[1, -0.25, -0.25], [4, 0.25, 0.25]], atol=1e-9)


def test_zero_shell_tube_exports_without_failing(gltf_validator):
    tube = CircularExtrusion(1, Line(Point(0, 0, 0), Point(0, 0, 1)), shell_thickness=0)
    data = g._GLTF.to_gltf(tube).getvalue_binary()
    assert data[:4] == b"glTF"
