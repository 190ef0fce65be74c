"""Revolve, LineRevolve and ArcRevolve: construction, closed-form measures, profiles and meshes."""
import inspect
import math
import uuid

import numpy as np
import pytest
import trimesh

import zarnik.geometry as g
from zarnik.geometry import Arc, ArcRevolve, Line, LineRevolve, Material, Point, Revolve

PI = math.pi


class AppArc(Arc):
    """An app's arc: its profile is discretised through the arc's members, not the kernel."""


@pytest.fixture(params=[Arc, AppArc], ids=["plain", "subclass"])
def A(request):
    return request.param


def on_circle(centre, r, degrees):
    a = math.radians(degrees)
    return (centre[0] + r * math.cos(a), centre[1] + r * math.sin(a))


# --------------------------------------------------------------------------------------
# The abstract base


class Ring(Revolve):
    """An app's revolved object: a flat ring between the radii 1 and 2."""

    @property
    def surface_area(self):
        return 3 * PI

    @property
    def inner_volume(self):
        return 0.0

    @property
    def _trimesh_linestring(self):
        return [(1.0, 0.0), (2.0, 0.0)]


def test_revolve_is_abstract_and_an_app_subclass_works():
    with pytest.raises(TypeError, match="abstract"):
        Revolve()
    ring = Ring(1, 2, rotation_angle=0, material=None, identifier="r", extra=5)  # extras are ignored
    assert ring._rotation_angle == 0 and ring._thickness == 0.0 and ring._identifier == "r"
    assert ring.material.name == "default-material" and ring.material is not Ring().material
    assert Ring()._rotation_angle == 2 * PI
    mesh = ring._to_trimesh()
    assert isinstance(mesh, trimesh.Trimesh) and len(mesh.visual.uv) == len(mesh.vertices)
    assert mesh.vertices[:, 1] == pytest.approx(0)  # the ring lies in the x-z plane: the axis is y
    assert np.hypot(mesh.vertices[:, 0], mesh.vertices[:, 2]).max() == pytest.approx(2)
    with pytest.raises(NotImplementedError):
        Revolve.surface_area.fget(ring)


def test_thickness_and_mass():
    steel = Material("steel", density=7850)
    ring = Ring(material=steel)
    assert ring.material is steel and ring.mass == 0.0
    ring.thickness = -0.5  # any value is stored
    assert ring.thickness == -0.5 and ring.mass == 7850 * 3 * PI * -0.5
    with pytest.raises(ValueError, match="^Mass can not be calculated, since material does not have a density assigned$"):
        Ring().mass


def test_bindings():
    assert Revolve.__bases__ == (g.TransformableObject, __import__("abc").ABC)
    assert Revolve.__doc__ == " Abstract base class of a revolved object."
    assert Revolve.__abstractmethods__ == {"surface_area", "inner_volume", "_trimesh_linestring"}
    assert list(inspect.signature(Revolve).parameters) == ["args", "rotation_angle", "material", "identifier", "kwargs"]
    assert list(inspect.signature(LineRevolve).parameters) == ["line", "args", "material", "identifier", "kwargs"]
    assert list(inspect.signature(ArcRevolve).parameters) == [
        "arc", "args", "rotation_angle", "material", "identifier", "kwargs"]
    assert [k for k in vars(ArcRevolve) if not k.startswith("__") and k != "_abc_impl"] == [
        "arc", "uuid", "surface_area", "inner_volume", "height", "geometries", "_trimesh_linestring"]
    assert LineRevolve.__doc__.startswith(" Returns a revolved object of a Line around the global y-axis.")


# --------------------------------------------------------------------------------------
# LineRevolve


def test_line_revolve_holds_the_line_and_always_turns_fully():
    line = Line((1, 1), (3, 2))
    for made in (LineRevolve(line, rotation_angle=1.0), line.revolve(rotation_angle=1.0)):
        assert made.line is line and made.geometries == (line,) and made._rotation_angle == 2 * PI
        assert isinstance(made.uuid, uuid.UUID) and made.uuid is made.uuid and made.uuid.version == 1
    assert LineRevolve(line).uuid != LineRevolve(line).uuid
    steel = Material("steel")
    made = line.revolve(material=steel, identifier="mantle")
    assert made.material is steel and made._identifier == "mantle"


@pytest.mark.parametrize("end", [(2, 3, 1e-12), (2, 3, 0.5)])
def test_line_revolve_needs_the_xy_plane(end):
    with pytest.raises(NotImplementedError, match=r"^Line revolve only implemented in xy plane \(z=0\)$"):
        Line((1, 0, 0), end).revolve()


def test_negative_zero_z_is_in_the_plane():
    assert LineRevolve(Line((1, 0, 0), (2, 3, -0.0)))


@pytest.mark.parametrize(
    "start,end,area,volume",
    [
        ((1, 2), (3, 2), 8 * PI, ValueError),
        ((3, 2), (1, 2), 8 * PI, ValueError),
        ((0, 0), (2, 0), 4 * PI, ValueError),
        ((2, 0), (2, 5), 20 * PI, 20 * PI),
        ((2, 5), (2, 0), 20 * PI, NotImplementedError),
        ((1, 1), (3, 2), 4 * math.sqrt(5) * PI, 13 * PI / 3),
        ((3, 2), (1, 1), 4 * math.sqrt(5) * PI, NotImplementedError),
        ((0, 0), (2, 3), 2 * PI * math.sqrt(13), 4 * PI),
        ((1, 2), (3, 2 + 1e-12), 8 * PI, ValueError),  # horizontal by the relative test
    ],
)
def test_line_revolve_measures(start, end, area, volume):
    revolved = Line(start, end).revolve()
    assert revolved.surface_area == pytest.approx(area, rel=1e-12)
    if isinstance(volume, type):
        with pytest.raises(volume):
            revolved.inner_volume
    else:
        assert revolved.inner_volume == pytest.approx(volume, rel=1e-12)


def test_line_revolve_exact_values_and_messages():
    assert Line((1, 2), (3, 2)).revolve().surface_area == 25.132741228718345
    assert Line((2, 0), (2, 5)).revolve().surface_area == 62.83185307179586
    assert Line((1, 1), (3, 2)).revolve().surface_area == 28.099258924162907
    assert Line((1, 1), (3, 2)).revolve().inner_volume == pytest.approx(13.61356816555577, rel=1e-15)
    with pytest.raises(ValueError, match=r"^Horizontal line-revolve \(equal y\) does not have an inner volume$"):
        Line((1, 2), (3, 2)).revolve().inner_volume
    with pytest.raises(NotImplementedError, match="^Inner volume of line-revolve is not defined with inner oriented surface$"):
        Line((2, 5), (2, 0)).revolve().inner_volume
    sloped = Line((1, 0), (3, 1e-12)).revolve()  # a coordinate compared with zero must equal it
    assert sloped.surface_area == pytest.approx(8 * PI, rel=1e-6)
    with pytest.raises(ValueError, match=r"^Point revolve \(two equal points\) does not have a surface area$"):
        LineRevolve(Line((1, 1), (2, 2)).scale((0, 0, 1))).surface_area


def test_line_revolve_follows_its_line_not_its_own_transformation():
    line = Line((1, 1), (3, 2))
    revolved = line.revolve()
    assert (revolved.height, Line((3, 2), (1, 1)).revolve().height) == (1.0, -1.0)
    before = revolved.surface_area, revolved.inner_volume, revolved.height
    revolved.translate((5, 5, 0))
    assert (revolved.surface_area, revolved.inner_volume, revolved.height) == before
    line.translate((1, 0, 0))
    assert revolved.surface_area != before[0] and revolved.inner_volume != before[1]
    assert revolved._trimesh_linestring == [(2.0, 1.0), (4.0, 2.0)]


def test_line_revolve_mesh_has_sixty_sections_about_y():
    mesh = Line((2, 0), (2, 5)).revolve()._to_trimesh()
    radii = np.hypot(mesh.vertices[:, 0], mesh.vertices[:, 2])
    assert radii == pytest.approx(2) and sorted(set(np.round(mesh.vertices[:, 1], 9))) == [0, 5]
    angles = {round(math.atan2(z, x), 9) for x, _, z in mesh.vertices}
    assert len(angles) == 60


# --------------------------------------------------------------------------------------
# ArcRevolve


def quarter(A, rotation_angle=None):
    return A((2, 0), (2, 1), (3, 0)).revolve(rotation_angle=rotation_angle)


def test_arc_revolve_holds_the_arc(A):
    arc = A((2, 0), (2, 1), (3, 0))
    made = arc.revolve(identifier="q", colour="ignored")
    assert type(made) is ArcRevolve and made.arc is arc and made.geometries == (arc,)
    assert made._rotation_angle == 2 * PI and made._identifier == "q"
    assert isinstance(made.uuid, str) and made.uuid == made.uuid and uuid.UUID(made.uuid).version == 1
    assert arc.revolve().uuid != arc.revolve().uuid


@pytest.mark.parametrize(
    "centre,start,end,short,fails",
    [
        ((0.5, 1), (-1, 1), (2, 1), True, True),
        ((1, 1), (0, 1), (2, 1), True, False),  # an end on the axis is accepted
        ((0.5, 1), (-1, 1), (2, 1), False, False),  # long arcs are never refused
    ],
)
def test_revolve_refuses_short_arcs_across_the_axis(A, centre, start, end, short, fails):
    arc = A(centre, start, end, short)
    if fails:
        with pytest.raises(ValueError, match="^Arc cannot be revolved when it intersects the y-axis$"):
            arc.revolve()
    else:
        assert arc.revolve().arc is arc


def test_quarter_arc_measures(A):
    full = quarter(A)
    assert full.surface_area == pytest.approx(2 * PI * (PI + 1), rel=1e-12)
    assert full.inner_volume == pytest.approx(PI * (14 / 3 + PI), rel=1e-12)
    assert full.height == 1
    half = quarter(A, PI)
    assert half.surface_area == pytest.approx(full.surface_area / 2) and half.inner_volume == pytest.approx(
        full.inner_volume / 2)
    mirrored = A((-2, 0), (-3, 0), (-2, 1)).revolve()
    assert mirrored.inner_volume == pytest.approx(full.inner_volume, rel=1e-12)
    assert [tuple(map(float, p)) for p in full._trimesh_linestring][0] == (3.0, 0.0)
    reversed_ = A((2, 0), (3, 0), (2, 1)).revolve()
    assert [tuple(map(float, p)) for p in reversed_._trimesh_linestring] == [
        pytest.approx(tuple(map(float, p)), abs=1e-15) for p in full._trimesh_linestring]
    assert len(full._trimesh_linestring) == 20


def test_arc_revolve_failures(A):
    with pytest.raises(NotImplementedError, match="^Inner volume of arc-revolve is not defined with inner oriented surface$"):
        A((2, 0), (3, 0), (2, 1)).revolve().inner_volume
    assert A((2, 0), (3, 0), (2, 1)).revolve().surface_area == pytest.approx(2 * PI * (PI + 1), rel=1e-12)
    with pytest.raises(NotImplementedError, match="^Start- and end-point should lie on the same vertical side from the centre$"):
        A((5, 0), (4.5, math.sqrt(0.75)), (5.5, math.sqrt(0.75))).revolve().inner_volume
    with pytest.raises(NotImplementedError, match="^Inner volume of arc-revolve is not defined when using long arc$"):
        A((5, 0), (4.5, math.sqrt(0.75)), (5.5, math.sqrt(0.75)), False).revolve().inner_volume
    with pytest.raises(ValueError, match=r"^Point revolve \(two equal points\) does not have a surface area$"):
        A((5, 0), (6, 0), (6, 0)).revolve().surface_area


def test_height_counts_only_passing_through_the_top_or_bottom(A):
    long_way = A((5, 0), on_circle((5, 0), 1, -120), on_circle((5, 0), 1, 120), False).revolve()
    assert long_way.height == 2
    assert A((5, 0), on_circle((5, 0), 1, -120), on_circle((5, 0), 1, 120)).revolve().height == pytest.approx(
        math.sqrt(3))


# The measures follow the arc the way it runs: an arc that passes the angle +-pi about its centre
# is measured along its own path, not along the complementary one.
def test_short_arc_across_pi_is_measured_along_itself(A):
    arc = A((5, 0), on_circle((5, 0), 1, 170), on_circle((5, 0), 1, -170))
    revolved = arc.revolve()
    assert revolved.surface_area == pytest.approx(8.78, abs=0.005)
    assert revolved.height == pytest.approx(0.347, abs=0.0005)
    # the volume between the arc and the axis: a thin band of radius about 4
    x = [float(p.x) for p in arc.discretize(2001)]
    y = [float(p.y) for p in arc.discretize(2001)]
    band = abs(sum(PI * ((x[i] + x[i + 1]) / 2) ** 2 * (y[i + 1] - y[i]) for i in range(2000)))
    assert revolved.inner_volume == pytest.approx(band, rel=1e-5)


def test_torus_parts_are_measured_along_their_arcs():
    bottom, top = g.Torus(1, 3)._children
    assert bottom.surface_area == pytest.approx(2 * PI * (3 * 3 * PI / 2 - 1), rel=1e-12)  # about 82.5
    assert top.surface_area == pytest.approx(2 * PI * (3 * PI / 2 + 1), rel=1e-12)
    assert bottom.surface_area + top.surface_area == pytest.approx(4 * PI**2 * 3, rel=1e-12)  # the whole torus
    assert (bottom.height, top.height) == (2.0, 1.0)


# Every arc of the examples above that does not pass +-pi keeps the bit-exact values of the
# principal-angle formulas.
def test_arcs_not_passing_pi_keep_the_principal_angle_formulas(A):
    def principal(revolved):
        arc = revolved.arc
        t1, t2 = arc.theta1_theta2
        area = g.surface_area_dome(t1, t2, arc.radius, arc.centre_point.x) * (revolved._rotation_angle / (2 * PI))
        return area

    for revolved in (quarter(A), quarter(A, PI), A((2, 0), (3, 0), (2, 1)).revolve(),
                     A((5, 0), on_circle((5, 0), 1, -120), on_circle((5, 0), 1, 120), False).revolve()):
        assert revolved.surface_area == principal(revolved)
    assert quarter(A).inner_volume == 24.530370117841723 and quarter(A, PI).inner_volume == 24.530370117841723 / 2
    assert quarter(A).surface_area == 26.022394109358302


def test_arc_revolve_follows_its_arc_and_exports_a_mesh(A):
    arc = A((2, 0), (2, 1), (3, 0))
    revolved = arc.revolve(rotation_angle=PI / 2)
    mesh = revolved._to_trimesh()
    assert isinstance(mesh, trimesh.Trimesh) and len(mesh.visual.uv) == len(mesh.vertices)
    assert mesh.vertices[:, 1].min() == pytest.approx(0) and mesh.vertices[:, 1].max() == pytest.approx(1)
    area = revolved.surface_area
    revolved.translate((9, 9, 9))
    assert revolved.surface_area == area
    arc.translate((1, 0, 0))
    assert revolved.surface_area > area
