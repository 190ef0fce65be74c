"""CircularExtrusion: shell checks, measures, placement on the line's mid-point and the annulus
mesh. Placement tables run on the library's Line (read as plain numbers) and on an app subclass
(read through its members): the matrices must agree bit for bit."""
import math

import numpy as np
import pytest

import zarnik.geometry as g
from zarnik.geometry import CircularExtrusion, Line, Material, Point


class AppLine(Line):
    """An app's own line: nothing overridden, so every result must stay the same."""


@pytest.fixture(params=[Line, AppLine], ids=["plain", "subclass"])
def L(request):
    return request.param


def test_solid_cylinder_along_z(L):
    tube = CircularExtrusion(1, L(Point(0, 0, 0), Point(0, 0, 2)))
    assert tube.radius == 0.5 and tube.diameter == 1 and tube.length == 2.0
    assert tube.cross_sectional_area == math.pi / 4
    assert tube.shell_thickness is None
    assert type(tube.material) is Material and tube.material.name == "default-material"
    np.testing.assert_array_equal(tube._transformation[:, 3], [0, 0, 1, 1])
    # a quarter turn about x: local +y to +z and local +z to -y
    np.testing.assert_allclose(tube._transformation[:3, 1], [0, 0, 1], atol=1e-15)
    np.testing.assert_allclose(tube._transformation[:3, 2], [0, -1, 0], atol=1e-15)


@pytest.mark.parametrize(
    "start,end",
    [((0, 0, 0), (3, 0, 0)), ((1, 2, 3), (1, 2, -4)), ((0, 0, 0), (0, 5, 0)), ((0, 0, 0), (0, -5, 0)),
     ((1, -2, 0.5), (-3, 4, 2)), ((0.1, 0.2, 0.3), (0.1, 0.2, 0.3 + 1e-6))],
)
def test_local_y_runs_along_the_line_and_origin_sits_at_its_middle(L, start, end):
    tube = CircularExtrusion(0.2, L(Point(*start), Point(*end)))
    m = tube._transformation
    s, e = np.array(start, float), np.array(end, float)
    np.testing.assert_allclose(m[:3, 3], (s + e) / 2, atol=1e-12)
    np.testing.assert_allclose(m[:3, 1], (e - s) / np.linalg.norm(e - s), atol=1e-9)
    np.testing.assert_allclose(m[:3, :3] @ m[:3, :3].T, np.identity(3), atol=1e-12)
    assert np.linalg.det(m[:3, :3]) == pytest.approx(1)


def test_both_paths_give_the_same_matrix_bit_for_bit():
    rng = np.random.default_rng(7)
    checked = 0
    for _ in range(200):
        a, b = rng.normal(size=3) * 10, rng.normal(size=3) * 10
        plain = CircularExtrusion(1, Line(Point(*a), Point(*b)))._transformation
        app = CircularExtrusion(1, AppLine(Point(*a), Point(*b)))._transformation
        assert plain.tobytes() == app.tobytes()
        checked += 1
    assert checked == 200


def test_a_transformed_line_is_read_through_its_transformation(L):
    line = L(Point(0, 0, 0), Point(0, 0, 2)).translate((1, 2, 3))
    tube = CircularExtrusion(1, line)
    np.testing.assert_array_equal(tube._transformation[:3, 3], [1, 2, 4])


@pytest.mark.parametrize(
    "diameter,shell,message",
    [
        (1, -0.1, "'shell_thickness' of CircularExtrusion cannot be smaller than 0"),
        (1, 0.6, "'shell_thickness' of CircularExtrusion cannot be larger than its radius (0.6/0.5)"),
        (4, 3, "'shell_thickness' of CircularExtrusion cannot be larger than its radius (3/2.0)"),
        (1, math.inf, "'shell_thickness' of CircularExtrusion cannot be larger than its radius (inf/0.5)"),
    ],
)
def test_shell_thickness_checks(diameter, shell, message):
    with pytest.raises(ValueError) as info:
        CircularExtrusion(diameter, Line(Point(0, 0, 0), Point(1, 0, 0)), shell_thickness=shell)
    assert str(info.value) == message


def test_shell_that_cannot_be_compared_fails_with_a_type_error():
    with pytest.raises(TypeError):
        CircularExtrusion(1, Line(Point(0, 0, 0), Point(1, 0, 0)), shell_thickness="thick")


def inner_radius(mesh, axis_length):
    """Smallest distance of a vertex from the local y axis."""
    v = np.asarray(mesh.vertices)
    return np.min(np.hypot(v[:, 0], v[:, 2])), np.ptp(v[:, 1])


@pytest.mark.parametrize("shell,expected_inner", [(None, 0.0), (0.5, 0.0), (0.2, 0.3)])
def test_mesh_is_the_annulus_of_the_shell_along_local_y(shell, expected_inner):
    tube = CircularExtrusion(1, Line(Point(0, 0, 0), Point(0, 0, 2)), shell_thickness=shell)
    mesh = tube._to_trimesh()
    inner, height = inner_radius(mesh, 2)
    assert inner == pytest.approx(expected_inner, abs=1e-9)
    assert height == pytest.approx(2.0)
    assert np.max(np.hypot(mesh.vertices[:, 0], mesh.vertices[:, 2])) == pytest.approx(0.5)
    assert len(mesh.visual.uv) == len(mesh.vertices)
    if shell is None or shell == 0.5:
        assert mesh.is_watertight


def test_zero_shell_is_accepted():
    tube = CircularExtrusion(1, Line(Point(0, 0, 0), Point(0, 0, 2)), shell_thickness=0)
    assert tube.shell_thickness == 0
    tube._to_trimesh()  # what the tube builder makes of equal radii is its own affair


def test_tube_area_is_the_full_disc():
    line = Line(Point(0, 0, 0), Point(0, 0, 1))
    assert CircularExtrusion(2, line, shell_thickness=0.1).cross_sectional_area == CircularExtrusion(2, line).cross_sectional_area


def test_material_is_a_plain_attribute_and_the_line_is_shared():
    line = Line(Point(0, 0, 0), Point(0, 0, 1))
    steel = Material("steel")
    tube = CircularExtrusion(1, line, material=steel, identifier="pile")
    assert tube.material is steel and tube.line is line and tube._identifier == "pile"
    tube.material = Material("wood")
    assert tube._to_trimesh().visual.material.name == "wood"


def test_transforms_compose_on_the_placement():
    tube = CircularExtrusion(1, Line(Point(0, 0, 0), Point(2, 0, 0)))
    placed = tube._transformation
    tube.translate((0, 0, 5))
    np.testing.assert_array_equal(tube._transformation, g.translation_matrix((0, 0, 5)) @ placed)


@pytest.mark.parametrize("bad", [None, "x", Point(0, 0, 0)])
def test_a_line_that_is_not_a_line_fails_with_a_python_error(bad):
    with pytest.raises((AttributeError, TypeError)):
        CircularExtrusion(1, bad)
