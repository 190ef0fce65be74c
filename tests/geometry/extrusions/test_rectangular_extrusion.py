"""RectangularExtrusion and SquareBeam: the profile they choose, their measures, and the box that
SquareBeam places around the origin."""
import logging

import numpy as np
import pytest

import zarnik.geometry as g
from zarnik.geometry import Line, Material, Point, RectangularExtrusion, SquareBeam

CCW = "An Extrusion is made with a counter-clockwise circumference. This is not supported."


@pytest.fixture
def warnings_logged(caplog):
    caplog.set_level(logging.WARNING, logger="zarnik")
    return lambda: [r.getMessage() for r in caplog.records if r.name == "zarnik"]


def coordinates(points):
    return [tuple(p) for p in points]


def test_rectangle_along_z(warnings_logged):
    e = RectangularExtrusion(2, 1, Line(Point(0, 0, 0), Point(0, 0, 5)))
    assert coordinates(e.profile) == [(-1.0, 0.5, 0), (1.0, 0.5, 0), (1.0, -0.5, 0), (-1.0, -0.5, 0), (-1.0, 0.5, 0)]
    assert all(type(v) is float for p in e.profile for v in (p.x, p.y))
    assert warnings_logged() == []
    assert e.width == 2 and e.height == 1
    assert e.cross_sectional_area == 2 and type(e.cross_sectional_area) is int
    assert e.inner_volume == 10.0 and e.length == 5.0


def test_inner_volume_reads_the_line_at_each_access():
    line = Line(Point(0, 0, 0), Point(0, 0, 5))
    e = RectangularExtrusion(2, 1, line)
    line.scale((1, 1, 2))
    assert e.inner_volume == 20.0


def test_width_along_local_x_height_along_local_y_for_a_line_along_x():
    e = RectangularExtrusion(4, 2, Line(Point(0, 0, 0), Point(3, 0, 0)))
    corners = np.array([e.transformation @ (p.x, p.y, 0, 1) for p in e.profile[:-1]])[:, :3]
    np.testing.assert_allclose(np.ptp(corners, axis=0), [0, 2, 4], atol=1e-12)


@pytest.mark.parametrize("width,height,warned", [(-2, 1, True), (2, -1, True), (-2, -1, False)])
def test_negative_sizes_reverse_the_turning_sense(width, height, warned, warnings_logged):
    RectangularExtrusion(width, height, Line(Point(0, 0, 0), Point(0, 0, 1)))
    assert warnings_logged() == ([CCW] if warned else [])


@pytest.mark.parametrize("width,height", [(0, 1), (1, 0)])
def test_zero_size_fails_in_the_cap_validation(width, height):
    with pytest.raises(ValueError):
        RectangularExtrusion(width, height, Line(Point(0, 0, 0), Point(0, 0, 1)))


def test_rotation_material_identifier_are_passed_on():
    steel = Material("steel")
    e = RectangularExtrusion(2, 1, Line(Point(0, 0, 0), Point(0, 0, 1)), 90, material=steel, identifier="r")
    assert e._profile_rotation == 90 and e.material is steel and e._identifier == "r"
    np.testing.assert_allclose(e.transformation[:3, 0], [0, 1, 0], atol=1e-15)


def test_square_beam_is_centred_on_the_origin():
    beam = SquareBeam(1, 2, 3)
    np.testing.assert_array_equal(beam.transformation, g.translation_matrix((0, 0, -1.5)))
    assert beam.width == 1 and beam.height == 2 and beam.inner_volume == 6.0 and beam._profile_rotation == 0
    scene = beam._to_trimesh()
    end_cap_z = sorted(scene.graph.get(n)[0][2, 3] for n in scene.graph.nodes_geometry)
    assert end_cap_z == [0, 0, 3]
    world = np.vstack([(beam.transformation @ np.c_[m.vertices, np.ones(len(m.vertices))].T).T[:, :3]
                       for m in scene.dump()])
    np.testing.assert_allclose(world.min(axis=0), [-0.5, -1, -1.5])
    np.testing.assert_allclose(world.max(axis=0), [0.5, 1, 1.5])


def test_square_beam_with_negative_height_covers_the_same_box():
    beam = SquareBeam(1, 2, -3)
    world = np.vstack([(beam.transformation @ np.c_[m.vertices, np.ones(len(m.vertices))].T).T[:, :3]
                       for m in beam._to_trimesh().dump()])
    np.testing.assert_allclose(world.min(axis=0), [-0.5, -1, -1.5], atol=1e-12)
    np.testing.assert_allclose(world.max(axis=0), [0.5, 1, 1.5], atol=1e-12)


def test_square_beam_of_zero_height_fails_in_the_line():
    with pytest.raises(ValueError, match="Start and end point may not coincide"):
        SquareBeam(1, 1, 0)


def test_square_beam_material_setter_reaches_every_part():
    beam = SquareBeam(1, 1, 1, identifier="b")
    wood = Material("wood")
    beam.material = wood
    assert all(part.material is wood for part in beam._children) and beam._identifier == "b"


@pytest.mark.parametrize("cls,args", [(RectangularExtrusion, (1, 1, Line(Point(0, 0, 0), Point(0, 0, 1)))),
                                      (SquareBeam, (1, 1, 1))])
def test_children_names_the_class(cls, args):
    with pytest.raises(AttributeError, match=f"^'{cls.__name__}' has no attribute 'children'$"):
        cls(*args).children


@pytest.mark.parametrize("args", [("1", 1, 1), (None, 1, 1), (1, 1, "3"), (1, 1, None)])
def test_sizes_of_the_wrong_type_fail_with_a_python_error(args):
    with pytest.raises(TypeError):
        SquareBeam(*args)
