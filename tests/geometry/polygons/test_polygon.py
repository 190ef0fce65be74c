"""Polygon: construction and validation, ear clipping, mesh lists and section properties.

Every table runs on two paths: the library's own Polygon of library Points (validated and clipped
in the kernel) and an app subclass of Polygon holding app Points (every step through the
objects). Both must raise the same errors and give the same triangles, in order and in each
triangle's vertex order.
"""
import math
import random
import warnings

import numpy as np
import pytest
import trimesh

import zarnik.geometry as geometry
from zarnik.geometry import Material, Point, Polygon, Triangle


class AppPoint(Point):
    """An app's point class: nothing overridden, so every result must stay the same."""


class AppPolygon(Polygon):
    """An app's polygon class: nothing overridden, so every result must stay the same."""


class Path:
    def __init__(self, name, polygon, point):
        self.name, self.polygon, self.point = name, polygon, point

    def points(self, coords):
        return [self.point(*c) for c in coords]

    def make(self, coords, **kwargs):
        return self.polygon(self.points(coords), **kwargs)

    def __repr__(self):
        return self.name


FAST = Path("fast", Polygon, Point)
GENERIC = Path("generic", AppPolygon, AppPoint)


@pytest.fixture(params=[FAST, GENERIC], ids=repr)
def path(request):
    return request.param


def ears(polygon, triangles=None):
    """Each triangle as the indices of its profile's very point objects in `points`."""
    index = {id(p): i for i, p in enumerate(polygon.points)}
    triangles = polygon._triangles() if triangles is None else triangles
    assert all(type(t) is Triangle for t in triangles)
    return [tuple(index[id(p)] for p in t.profile) for t in triangles]


def corners(triangles):
    return [tuple((p.x, p.y) for p in t.profile) for t in triangles]


SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]
L_SHAPE = [(0, 0), (2, 0), (2, 1), (1, 1), (1, 2), (0, 2)]


# --------------------------------------------------------------------------------------
# Construction


def test_constructor_stores_its_inputs(path):
    given = path.points(SQUARE)
    material = Material("steel")
    polygon = path.polygon(given, surface_orientation=1, material=material, skip_duplicate_vertices_check=0,
                           identifier="cap")
    assert polygon.points == given and polygon.points is not given
    assert all(a is b for a, b in zip(polygon.points, given))
    assert polygon.material is material
    assert polygon._surface_orientation == 1 and type(polygon._surface_orientation) is int
    assert polygon._skip_duplicate_vertices_check == 0 and type(polygon._skip_duplicate_vertices_check) is int
    assert polygon._identifier == "cap"
    assert np.array_equal(polygon._transformation, np.identity(4))
    assert isinstance(polygon, geometry.TransformableObject)


@pytest.mark.parametrize("material", [None, 0, ""])
def test_default_material_is_new_per_polygon(path, material):
    a, b = path.make(SQUARE, material=material), path.make(SQUARE, material=material)
    assert a.material.name == "default-material" and a.material is not b.material


def test_points_may_be_any_iterable(path):
    polygon = path.polygon(p for p in path.points(SQUARE))
    assert type(polygon.points) is list and len(polygon.points) == 4
    assert type(path.polygon(tuple(path.points(SQUARE))).points) is list


def test_signature():
    import inspect

    assert str(inspect.signature(Polygon)) == (
        "(points: 'list[Point]', *, surface_orientation: 'bool' = False, material: 'Material' = None, "
        "skip_duplicate_vertices_check: 'bool' = False, identifier: 'str' = None) -> 'None'"
    )
    with pytest.raises(TypeError):
        Polygon([Point(0, 0), Point(1, 0), Point(0, 1)], True)


@pytest.mark.parametrize(
    "coords,error,message",
    [
        (SQUARE + [(0, 0)], ValueError,
         "Duplicate points are not supported (Point(0.000e+00, 0.000e+00, 0.000e+00))"),
        ([(0, 0), (1, 2), (1, 0), (1 + 1e-12, 2)], ValueError,  # the lower index is named
         "Duplicate points are not supported (Point(1.000e+00, 2.000e+00, 0.000e+00))"),
        ([(0, 0), (1, 1), (1, 0), (0, 1)], ValueError,
         "Constructed polygon has self-intersecting lines, which is not supported."),
        ([(0, 0), (4, 0), (4, 4), (2, 0)], ValueError,
         "Constructed polygon has self-intersecting lines, which is not supported."),
        ([(0, 0), (1, 0), (2, 0)], ValueError, "All points of the polygon are collinear."),
        ([(0, 0), (1, 1)], ValueError, "All points of the polygon are collinear."),
        ([(0, 0), (1, 1), (3, 3), (2, 2)], ValueError, "All points of the polygon are collinear."),
        ([(3, 4)], ValueError, "Start and end point may not coincide"),
        ([], IndexError, "list index out of range"),
    ],
)
def test_invalid_outlines(path, coords, error, message):
    with pytest.raises(error) as caught:
        path.make(coords)
    assert str(caught.value) == message


def test_duplicate_check_ignores_the_skip_flag(path):
    with pytest.raises(ValueError, match="Duplicate points"):
        path.make([(0, 0), (1, 0), (1, 1), (1e-12, 1e-12)], skip_duplicate_vertices_check=True)


@pytest.mark.parametrize("coords", [[(0, 0), (1, 0), (2, 0), (2, 2)], [(0, 0, 1), (1, 0, 1), (0, 1, 1)]])
def test_accepted_outlines(path, coords):
    assert len(path.make(coords).points) == len(coords)


def test_orientation(path):
    assert path.make(SQUARE).has_clockwise_circumference() is False
    assert path.make(SQUARE[::-1]).has_clockwise_circumference() is True


def test_off_plane_polygon_fails_at_its_first_orientation_query(path):
    polygon = path.make([(0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)])
    for call in (polygon.has_clockwise_circumference, polygon._triangles, polygon._to_trimesh,
                 lambda: polygon.cross_sectional_area, lambda: polygon.centroid, lambda: polygon.moment_of_inertia):
        with pytest.raises(ValueError, match="^Points should line in x,y-plane$"):
            call()


def test_points_changed_later_are_used_unvalidated(path):
    polygon = path.make(SQUARE)
    polygon.points = path.points([(0, 0), (2, 0), (0, 2)])
    assert polygon.cross_sectional_area == 2.0
    # A duplicate now: the first corner's edge from the last point to the first is no line.
    polygon.points.append(path.point(0, 0))
    with pytest.raises(ValueError, match="^Start and end point may not coincide$"):
        polygon._triangles()


@pytest.mark.parametrize("coords", [[(0, 0), (1, 0), (1, 1), (0, 1)], [(1, 0), (2, 0), (1, 1)]])
def test_is_simple_is_static(path, coords):
    assert path.polygon._is_simple(path.points(coords)) is True
    assert path.polygon._is_simple(path.points([(0, 0), (1, 1), (1, 0), (0, 1)])) is False


# --------------------------------------------------------------------------------------
# Ear clipping


@pytest.mark.parametrize(
    "coords,expected",
    [
        (SQUARE, [((0, 1), (0, 0), (1, 0)), ((1, 0), (1, 1), (0, 1))]),
        ([(0, 0), (0, 1), (1, 1), (1, 0)], [((0, 0), (1, 0), (1, 1)), ((1, 1), (0, 1), (0, 0))]),
        (L_SHAPE, [((0, 0), (2, 0), (2, 1)), ((0, 0), (2, 1), (1, 1)), ((0, 2), (0, 0), (1, 1)),
                   ((1, 1), (1, 2), (0, 2))]),
        ([(1, 0), (2, 0), (1, 1), (0, 0)], [((0, 0), (1, 0), (2, 0)), ((2, 0), (1, 1), (0, 0))]),
        ([(0, 0), (2, 0), (3, 1), (1, 2), (-1, 1)],
         [((-1, 1), (0, 0), (2, 0)), ((-1, 1), (2, 0), (3, 1)), ((3, 1), (1, 2), (-1, 1))]),
    ],
)
def test_ears(path, coords, expected):
    polygon = path.make(coords)
    assert corners(polygon._triangulate_by_earclipping()) == expected
    assert corners(polygon._triangles()) == expected


def test_convex_outline_is_a_fan_around_its_last_point(path):
    n = 12
    polygon = path.make([(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n)])
    assert ears(polygon) == [(n - 1, k, k + 1) for k in range(n - 3)] + [(n - 3, n - 2, n - 1)]


@pytest.mark.parametrize("n", [500, 3001])
def test_large_convex_outline_is_the_same_fan(n):
    polygon = FAST.make([(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n)])
    assert ears(polygon) == [(n - 1, k, k + 1) for k in range(n - 3)] + [(n - 3, n - 2, n - 1)]


def comb(teeth):
    coords = [(0, 0), (2 * teeth - 1, 0)]
    for k in range(teeth - 1, -1, -1):
        coords += [(2 * k + 1, 3), (2 * k, 3)] + ([(2 * k, 1), (2 * k - 1, 1)] if k else [])
    return coords


def test_comb_ears_agree_on_both_paths():
    coords = comb(6)
    assert ears(FAST.make(coords)) == ears(GENERIC.make(coords))


def test_large_comb_triangles_cover_it():
    coords = comb(300)
    polygon = FAST.make(coords)
    triangles = polygon._triangles()
    assert len(triangles) == len(coords) - 2
    assert sum(t.area() for t in triangles) == pytest.approx(shoelace(coords)[0])
    assert polygon.cross_sectional_area == pytest.approx(shoelace(coords)[0])


def test_l_shape_areas(path):
    assert [t.area() for t in path.make(L_SHAPE)._triangles()] == [1.0, 0.5, 1.0, 0.5]


def test_get_ear_checks_orientation_before_the_count(path):
    polygon = path.make(SQUARE)
    with pytest.raises(ValueError, match="^Circumference should be counter clockwise$"):
        polygon._get_ear(path.points([(0, 0), (1, 0)]))
    with pytest.raises(ValueError, match="^Circumference should be counter clockwise$"):
        polygon._get_ear(path.points([(0, 0), (0, 1), (1, 1), (1, 0)]))
    outline = path.points(SQUARE)
    ear, rest = polygon._get_ear(outline)
    assert corners([ear]) == [((0, 1), (0, 0), (1, 0))] and rest == [outline[1], outline[2], outline[3]]
    assert len(outline) == 4
    ear, rest = polygon._get_ear(outline[:3])
    assert ear.profile == outline[:3] and rest == []


@pytest.mark.parametrize(
    "args,expected",
    [
        (((0, 0), (1, 0), (1, 1)), True),
        (((0, 0), (1, 0), (2, 0)), True),
        (((0, 0), (1, 1), (1, 0)), False),
    ],
)
def test_convex_angle(path, args, expected):
    assert path.polygon._convex_angle_when_ccw(*(path.point(*a) for a in args)) is expected


@pytest.mark.parametrize(
    "p,inside,on",
    [
        ((0.25, 0.25), True, False),
        ((0.5, 0), True, True),  # the eps in the denominators lets in the edge from p1 to p2
        ((0, 0.5), False, True),
        ((0.5, 0.5), False, True),
        ((0, 0), False, True),
        ((1, 1), False, False),
    ],
)
def test_point_against_triangle(path, p, inside, on):
    tri = [path.point(0, 0), path.point(1, 0), path.point(0, 1)]
    assert path.polygon._in_triangle(*tri, path.point(*p)) is inside
    assert path.polygon._on_triangle(*tri, path.point(*p)) is on



# --------------------------------------------------------------------------------------
# Both paths agree on random outlines


def star(rng, n, integer=False):
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    radii = [rng.uniform(0.2, 1) for _ in angles]
    pts = [(r * math.cos(a), r * math.sin(a)) for r, a in zip(radii, angles)]
    if integer:
        pts = [(round(x * 40), round(y * 40)) for x, y in pts]
    return pts


def outcome(fn):
    try:
        return "ok", fn()
    except Exception as exc:  # noqa: BLE001 - the exception is the result compared
        return type(exc).__name__, str(exc)


def exact(value):
    """A result with its types and bits: numbers become (type name, hex), containers recurse."""
    if isinstance(value, (tuple, list)):
        return type(value).__name__, [exact(v) for v in value]
    if isinstance(value, (int, float)):
        return type(value).__name__, float(value).hex()
    return value


def measures(polygon):
    if len(polygon.points) > 12:  # the generic path clips in cubic time: the ears alone
        return ears(polygon)
    return (ears(polygon), polygon.cross_sectional_area, polygon.centroid, polygon.moment_of_inertia,
            polygon._triangle_vertices_and_faces())


NUMBERS = {"float": float, "int": int, "float64": np.float64}


@pytest.mark.parametrize("kind", NUMBERS)
def test_paths_agree_on_random_outlines(kind):
    rng = random.Random(10)
    convert = NUMBERS[kind]
    compared = measured = 0
    for trial in range(40):
        n = rng.choice([rng.randint(3, 12), rng.randint(16, 32)])
        coords = star(rng, n, integer=kind == "int")
        if trial % 5 == 4:  # a corner moved out of place: usually a self-intersecting outline
            k = rng.randrange(n)
            coords[k] = (-coords[k][0], coords[k][1] + 0.3)
        if trial % 2:
            coords = coords[::-1]
        coords = [(convert(x), convert(y)) for x, y in coords]
        fast = outcome(lambda: FAST.make(coords))
        slow = outcome(lambda: GENERIC.make(coords))
        assert fast[0] == slow[0] and (fast[0] == "ok" or fast == slow), coords
        compared += 1
        if fast[0] != "ok":
            continue
        a, b = outcome(lambda: measures(fast[1])), outcome(lambda: measures(slow[1]))
        assert exact(a) == exact(b), coords
        measured += a[0] == "ok"
    assert compared == 40 and measured > 22


# --------------------------------------------------------------------------------------
# Mesh


def test_mesh_lists(path):
    polygon = path.make(SQUARE)
    vertices, faces = polygon._triangle_vertices_and_faces()
    assert vertices == [[0.0, 1.0, 0.0], [0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [1.0, 1.0, 0.0]]
    assert faces == [[0, 1, 2], [2, 3, 0]]
    flipped = path.make(SQUARE, surface_orientation=True)._triangle_vertices_and_faces()
    assert flipped == (vertices, [[2, 1, 0], [0, 3, 2]])
    clockwise = [(0, 0), (0, 1), (1, 1), (1, 0)]
    assert (path.make(clockwise, surface_orientation=True)._triangle_vertices_and_faces()
            == path.make(clockwise)._triangle_vertices_and_faces())
    skipped = path.make(SQUARE, skip_duplicate_vertices_check=True)._triangle_vertices_and_faces()
    assert len(skipped[0]) == 6 and skipped[1] == [[0, 1, 2], [3, 4, 5]]


def test_to_trimesh(path):
    mesh = path.make(L_SHAPE, material=Material("steel"))._to_trimesh()
    assert isinstance(mesh, trimesh.Trimesh)
    assert mesh.vertices.shape == (6, 3) and mesh.faces.shape == (4, 3)
    assert mesh.area == pytest.approx(3.0)
    assert np.allclose(mesh.face_normals, [0, 0, 1])


# --------------------------------------------------------------------------------------
# Section properties


def shoelace(coords):
    """Area, centroid and centroidal second moments of a simple outline, in closed form."""
    n = len(coords)
    a = cx = cy = ixx = iyy = 0.0
    for k in range(n):
        (x0, y0), (x1, y1) = coords[k], coords[(k + 1) % n]
        cross = x0 * y1 - x1 * y0
        a += cross / 2
        cx += (x0 + x1) * cross / 6
        cy += (y0 + y1) * cross / 6
        ixx += (y0 * y0 + y0 * y1 + y1 * y1) * cross / 12
        iyy += (x0 * x0 + x0 * x1 + x1 * x1) * cross / 12
    cx, cy = cx / a, cy / a
    return abs(a), (cx, cy), (abs(ixx - a * cy * cy), abs(iyy - a * cx * cx))


def rotated(coords, angle):
    c, s = math.cos(angle), math.sin(angle)
    return [(x * c - y * s, x * s + y * c) for x, y in coords]


SECTIONS = {
    "square": SQUARE,
    "square clockwise": SQUARE[::-1],
    "rectangle": [(0, 0), (2, 0), (2, 1), (0, 1)],
    "right triangle": [(0, 0), (4, 0), (0, 3)],
    "L-shape": L_SHAPE,
    "rotated rectangle": rotated([(0, 0), (3, 0), (3, 1), (0, 1)], 0.4),
    "trapezoid": [(0, 0), (6, 0), (4, 2), (1, 2)],
    "trapezoid clockwise": [(1, 2), (4, 2), (6, 0), (0, 0)],
}


@pytest.mark.parametrize("name", SECTIONS)
def test_section_properties_match_the_closed_form(path, name):
    coords = SECTIONS[name]
    polygon = path.make(coords)
    area, centre, moments = shoelace(coords)
    assert type(polygon.cross_sectional_area) is float
    assert polygon.cross_sectional_area == pytest.approx(area, rel=1e-12)
    assert polygon.centroid == pytest.approx(centre, rel=1e-12, abs=1e-12)
    assert polygon.moment_of_inertia == pytest.approx(moments, rel=1e-12)


@pytest.mark.parametrize(
    "coords,area,centre,moments",
    [
        (SQUARE, 1.0, (0.5, 0.5), (1 / 12, 1 / 12)),
        ([(0, 0), (2, 0), (2, 1), (0, 1)], 2.0, (1.0, 0.5), (1 / 6, 2 / 3)),
        ([(0, 0), (4, 0), (0, 3)], 6.0, (4 / 3, 1.0), (3.0, 16 / 3)),
        (L_SHAPE, 3.0, (5 / 6, 5 / 6), None),
    ],
)
def test_section_properties(path, coords, area, centre, moments):
    polygon = path.make(coords)
    assert polygon.cross_sectional_area == pytest.approx(area)
    assert polygon.centroid == pytest.approx(centre)
    if moments:
        assert polygon.moment_of_inertia == pytest.approx(moments)


def test_section_properties_ignore_the_transformation(path):
    polygon = path.make(L_SHAPE)
    before = (polygon.cross_sectional_area, polygon.centroid, polygon.moment_of_inertia)
    polygon.translate(geometry.Vector(5, 6, 7)).rotate(0.3, geometry.Vector(0, 0, 1))
    assert (polygon.cross_sectional_area, polygon.centroid, polygon.moment_of_inertia) == before


def test_section_properties_far_from_the_origin(path):
    # A 1 m x 0.5 m plate at RD coordinates. The formulas subtract coordinates of 1e5 and square
    # the differences, so the moments keep about ten significant digits of the sixteen they have
    # at the origin (relative errors 1.6e-10 for Ix and 3.9e-11 for Iy); area and centroid stay exact.
    origin = (155000.0, 463000.0)
    coords = [(origin[0] + x, origin[1] + y) for x, y in [(0, 0), (1, 0), (1, 0.5), (0, 0.5)]]
    polygon = path.make(coords)
    assert polygon.cross_sectional_area == 0.5
    assert polygon.centroid == (155000.5, 463000.25)
    exact = (1 * 0.5 ** 3 / 12, 0.5 * 1 ** 3 / 12)
    assert path.make([(x - origin[0], y - origin[1]) for x, y in coords]).moment_of_inertia == pytest.approx(
        exact, rel=1e-15)
    ix, iy = polygon.moment_of_inertia
    assert (ix, iy) == (0.010416666665049788, 0.04166666666504979)
    assert abs(ix - exact[0]) / exact[0] == pytest.approx(1.55e-10, rel=0.01)
    assert abs(iy - exact[1]) / exact[1] == pytest.approx(3.88e-11, rel=0.01)


def test_paths_agree_on_validation_of_larger_outlines():
    # From 64 edges on, the kernel finds the meeting edges through a grid.
    rng = random.Random(64)
    verdicts = set()
    for trial in range(8):
        coords = star(rng, rng.randint(64, 90))
        if trial % 2:
            k = rng.randrange(len(coords))
            coords[k] = (-coords[k][0] * 0.5, coords[k][1] * 0.5)
        fast, slow = outcome(lambda: FAST.make(coords)), outcome(lambda: GENERIC.make(coords))
        assert fast[0] == slow[0] and (fast[0] == "ok" or fast == slow)
        verdicts.add(fast[0])
    assert verdicts == {"ok", "ValueError"}


# --------------------------------------------------------------------------------------
# Bad input


BAD_OUTLINES = {
    "nan": [(0, 0), (1, 0), (1, math.nan), (0, 1)],
    "inf": [(0, 0), (1, 0), (1, math.inf), (0, 1)],
    "huge": [(0, 0), (1e300, 0), (1e300, 1e300), (0, 1e300)],
    "huge int": [(0, 0), (10 ** 30, 0), (10 ** 30, 10 ** 30), (0, 10 ** 30)],
    "too big for a float": [(0, 0), (10 ** 400, 0), (0, 10 ** 400)],
    "text": [("a", "b"), ("c", "d"), ("e", "f")],
    "bool": [(False, False), (True, False), (True, True)],
}


@pytest.mark.parametrize("name", BAD_OUTLINES)
def test_bad_coordinates_fail_alike_on_both_paths(name):
    results = []
    for p in (FAST, GENERIC):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            built = outcome(lambda: p.make(BAD_OUTLINES[name]))
            steps = [built[0] if built[0] != "ok" else "ok"]
            if built[0] == "ok":
                polygon = built[1]
                for call in (polygon._triangles, lambda: polygon.moment_of_inertia, polygon._to_trimesh):
                    steps.append(exact(outcome(call))[0] if outcome(call)[0] == "ok" else outcome(call))
            else:
                steps.append(built)
        results.append(steps)
    assert results[0] == results[1]


@pytest.mark.parametrize("points", [[(0, 0), (1, 0), (1, 1)], [(0, 0, 0), (1, 0, 0), (1, 1, 0)]])
def test_points_that_are_not_points_fail_at_the_first_orientation_query(points):
    polygon = Polygon(points)  # construction compares and intersects them as sequences
    with pytest.raises(AttributeError):
        polygon._triangles()


@pytest.mark.parametrize("points", [None, 5, [1, 2, 3], [Point(0, 0), None, Point(1, 1)]])
def test_points_that_cannot_be_read_raise_at_construction(points):
    with pytest.raises((TypeError, AttributeError)):
        Polygon(points)


def test_a_million_points():
    # The same point a million times: the duplicate is found at once, on the first pair.
    with pytest.raises(ValueError, match=r"^Duplicate points are not supported \(Point\(1\.000e\+00"):
        Polygon([Point(1.0, 2.0)] * 1_000_000)
    # Corners all on one line: validated without comparing every pair of points or edges.
    with pytest.raises(ValueError, match="^All points of the polygon are collinear.$"):
        Polygon([Point(0, float(k)) for k in range(200_000)])


# --------------------------------------------------------------------------------------
# App classes take the generic path


def test_app_point_equality_is_used():
    calls = []

    class CountingPoint(Point):
        def __eq__(self, other):
            calls.append(1)
            return super().__eq__(other)

    Polygon([CountingPoint(*c) for c in SQUARE])
    assert len(calls) == 4 * 3  # every ordered pair; the edges hold points of their own
    calls.clear()
    Polygon([CountingPoint(*c) for c in SQUARE])._triangles()
    assert calls


def test_app_point_property_is_used():
    class Shifted(Point):
        @property
        def x(self):
            return self._x + 10

    polygon = Polygon([Shifted(*c) for c in L_SHAPE])
    assert polygon.centroid == pytest.approx((10 + 5 / 6, 5 / 6))


def test_app_polygon_overrides_are_used():
    class NoInside(Polygon):
        @staticmethod
        def _in_triangle(p1, p2, p3, p):
            return False

        @property
        def centroid(self):
            return (0.0, 0.0)

    polygon = NoInside([Point(*c) for c in L_SHAPE])
    with pytest.raises(ValueError, match="^Circumference should be counter clockwise$"):
        polygon._triangles()  # an ear swallows a corner, and the outline left over turns clockwise
    polygon.points = [Point(*c) for c in SQUARE]
    assert polygon.centroid == (0.0, 0.0)
    assert polygon.moment_of_inertia == pytest.approx((0.5 ** 2 + 1 / 12, 0.5 ** 2 + 1 / 12))


def test_triangles_hold_the_very_points_and_their_numbers(path):
    polygon = path.make([(0, 0), (2, 0), (2.5, 1), (0, 1)])
    for t in polygon._triangles():
        assert all(any(p is q for q in polygon.points) for p in t.profile)
        assert t.vertices == [[p.x, p.y, p.z] for p in t.profile]
        assert [type(v) for p in t.vertices for v in p] == [type(v) for p in t.profile for v in (p.x, p.y, p.z)]
    assert repr(polygon._triangles()[0]).startswith("<Triangle (Point(")
