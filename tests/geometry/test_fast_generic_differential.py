"""Every fast path against the generic path, on seeded random inputs built through the public API.

Each case is built twice from the same numbers: once from the library's own classes, which the
fast paths read into their kernels, and once from app subclasses with nothing overridden, which
take the generic path through the objects' members. A fast path that is not chosen by the class of
an input (one that reads what the library itself builds) is turned off instead by a member or
module function it stands in for, replaced by an app function that calls the library's own and
counts its calls: the count shows that the generic path ran.

Both runs must give the same result down to the type and the bits of every float, or the same
error (type and message), with the same warnings.
"""
import collections
import contextlib
import math
import random
import uuid
import warnings

import numpy as np
import pytest

import zarnik.geometry as g


class AppPoint(g.Point):
    pass


class AppLine(g.Line):
    pass


class AppPolyline(g.Polyline):
    pass


class AppPolygon(g.Polygon):
    pass


class AppTriangle(g.Triangle):
    pass


class AppArc(g.Arc):
    pass


class AppFloat(float):
    pass


# The classes a case is built from: the library's, or the app's.
Kit = collections.namedtuple("Kit", "Point Line Polyline Polygon Triangle Arc number")
LIBRARY = Kit(g.Point, g.Line, g.Polyline, g.Polygon, g.Triangle, g.Arc, float)
APP = Kit(AppPoint, AppLine, AppPolyline, AppPolygon, AppTriangle, AppArc, AppFloat)
# The generic path hands back the app's own objects where it returns what it was given.
NAMES = {app: lib.__name__ for app, lib in zip(APP, LIBRARY)}

SKIP = object()  # what an operation returns when what it works on could not be made


def canon(value):
    """The value as plain data: the type of everything, the bits of every float, every object's state."""
    t = type(value)
    if isinstance(value, float):  # float, numpy float64, AppFloat
        return NAMES.get(t, t.__name__), value.hex()
    if value is None or t in (bool, int, str):
        return t.__name__, repr(value)
    if t in (list, tuple):
        return t.__name__, [canon(v) for v in value]
    if t is np.ndarray:
        return "ndarray", str(value.dtype), value.shape, [canon(v) for v in value.ravel().tolist()]
    if isinstance(value, np.generic):
        return t.__name__, repr(value)
    if t is uuid.UUID:
        return "UUID"  # fresh on every object
    assert t.__module__ in (g.__name__, __name__, "zarnik.core"), t
    return NAMES.get(t, t.__name__), [(k, canon(v)) for k, v in vars(value).items()]


def outcome(op):
    """What an operation gives: ("ok", canonical result) or ("error", type, message), and its warnings."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            value = op()
            result = ("skip",) if value is SKIP else ("ok", canon(value))
        except Exception as e:  # noqa: BLE001 - the errors are what is compared
            result = ("error", type(e).__name__, str(e))
    return result, [(w.category.__name__, str(w.message)) for w in caught]


@contextlib.contextmanager
def spied(*members):
    """Each (owner, name), a member of a library class or a module function, replaced by an app function
    that calls the library's own and counts its calls. Yields the counts."""
    calls = collections.Counter()

    def app_function(name, fn):
        def call(*args, **kwargs):
            calls[name] += 1
            return fn(*args, **kwargs)
        return call

    saved = [(owner, name, vars(owner)[name]) for owner, name in members]
    for owner, name, fn in saved:
        setattr(owner, name, app_function(name, fn))
    try:
        yield calls
    finally:
        for owner, name, fn in saved:
            setattr(owner, name, fn)


# --------------------------------------------------------------------------------------
# Random inputs: plain numbers first, built into objects of either kit


# Values at the edges of what the fast paths read as plain, or where their arithmetic could part.
EDGES = (-0.0, 0.0, 2**24, 2**24 + 1, -(2**53), 2**53 + 1, 1e100, -1.5e100, 1e-300, 5e-324, 1e15 + 0.3, 1e-9, 2e-9)


def number(r):
    """A coordinate of any of the kinds the fast paths read: int, float, numpy float64."""
    kind = r.random()
    if kind < 0.03:
        return r.choice(EDGES)
    if kind < 0.15:
        return r.randint(-6, 6)
    if kind < 0.3:
        return np.float64(r.uniform(-10, 10))
    if kind < 0.4:
        return round(r.uniform(-10, 10), 1)
    return r.uniform(-10, 10) * r.choice((1, 1, 1, 1e-3, 1e3))


def moves(r, planar):
    """A few rotations and translations; about the z-axis only, and within z = 0, when planar."""
    out = []
    for _ in range(r.choice((0, 1, 1, 2))):
        angle = r.choice((r.uniform(-math.pi, math.pi), math.pi / 2, math.pi, 1e-3))
        if planar or r.random() < 0.5:
            axis = (0, 0, 1)
        else:
            axis = (r.uniform(-1, 1), r.uniform(-1, 1), r.uniform(0.1, 1))
        centre = r.choice((None, (number(r), number(r), 0 if planar else number(r))))
        out.append(("rotate", angle, axis, centre))
        if r.random() < 0.7:
            out.append(("translate", (number(r), number(r), 0 if planar else number(r))))
    return out


def moved(obj, steps):
    for step in steps:
        if step[0] == "rotate":
            obj.rotate(step[1], step[2], step[3])
        else:
            obj.translate(g.Vector(*step[1]))
    return obj


def xy(r):
    return number(r), number(r)


def near(r, p, scale=1e-9):
    return tuple(float(v) + r.choice((0, scale, -scale)) * r.random() for v in p)


def interpolate(p, q, t):
    return tuple(float(a) + t * (float(b) - float(a)) for a, b in zip(p, q))


def line_pair(r):
    """Two segments in one of the relations the intersection code distinguishes."""
    a, b = xy(r), xy(r)
    kind = r.randrange(7)
    if kind == 0:  # crossing somewhere
        c, d = xy(r), xy(r)
    elif kind == 1:  # sharing an end
        c, d = r.choice((a, b)), xy(r)
    elif kind == 2:  # parallel
        off = number(r)
        c, d = (a[0], float(a[1]) + off), (b[0], float(b[1]) + off)
    elif kind == 3:  # collinear, overlapping or not
        s, t = r.uniform(-1, 2), r.uniform(-1, 2)
        c, d = interpolate(a, b, s), interpolate(a, b, t)
    elif kind == 4:  # vertical and horizontal
        x, y = number(r), number(r)
        a, b, c, d = (x, number(r)), (x, number(r)), (number(r), y), (number(r), y)
    elif kind == 5:  # nearly parallel
        c, d = near(r, a, 1e-6), near(r, b, 1e-6)
    else:  # an end on the other segment
        c, d = interpolate(a, b, r.uniform(0, 1)), xy(r)
    z = [r.choice((0, 0, number(r))) for _ in range(4)]
    return [(*a, z[0]), (*b, z[1])], [(*c, z[2]), (*d, z[3])]


# --------------------------------------------------------------------------------------
# The cases. Each draws every number from `r` first and returns build(kit): the operations of one
# fast path on objects of that kit, as [(name, operation)].


def lines_case(r):
    (a, b), (c, d) = line_pair(r)
    steps = moves(r, planar=r.random() < 0.7)
    x, y, inclusive = number(r), number(r), r.choice((True, False))
    t = r.choice((0.0, 1.0, 0.5, r.uniform(-0.2, 1.2)))
    try:  # where the first line lies after the moves, read through the library's own line
        ends = [tuple(p) for p in moved(g.Line(a, b), steps)]
    except ValueError:
        ends = [a, b]
    hit = near(r, interpolate(*ends, t))
    on = near(r, interpolate(a, b, t))

    def build(k):
        try:
            l1 = moved(k.Line(k.Point(*a), k.Point(*b)), steps)
            l2 = moved(k.Line(k.Point(*c), k.Point(*d)), steps)
        except ValueError:  # ends within the tolerances
            return []
        return [
            ("orientation", lambda: (l1.horizontal, l1.vertical, l2.horizontal, l2.vertical)),
            ("line function", lambda: (l1.get_line_function_parameters(), l2.get_line_function_parameters())),
            ("forwarders", lambda: (g.line_is_horizontal(l1), g.line_is_vertical(l2), g.get_line_function_parameters(l2))),
            ("find_overlap", lambda: l1.find_overlap(l2)),
            ("extended with x", lambda: g.calculate_intersection_extended_line_with_x(l1, x)),
            ("extended with x at an end", lambda: g.calculate_intersection_extended_line_with_x(l1, hit[0])),
            ("extended with y", lambda: g.calculate_intersection_extended_line_with_y(l1, y)),
            ("bounded with y", lambda: g.calculate_intersection_bounded_line_with_y(l1, y)),
            ("bounded with y on it", lambda: g.calculate_intersection_bounded_line_with_y(l1, hit[1])),
            ("extended lines", lambda: g.calculate_intersection_extended_lines(l1, l2)),
            ("bounded and extended", lambda: g.calculate_intersection_bounded_line_extended_line(l1, l2, inclusive)),
            ("bounded lines", lambda: g.calculate_intersection_bounded_lines(l1, l2, inclusive)),
            ("point on line", lambda: g.point_is_on_bounded_line(k.Point(*hit), l1, inclusive)),
            ("point on point pair", lambda: g.point_is_on_bounded_line(k.Point(*on), (k.Point(*a), k.Point(*b)), None)),
        ]

    return build


def line_points_case(r):
    """The transformed end points under the identity, read without the matrix product."""
    (a, b), _ = line_pair(r)

    def build(k):
        try:
            line = k.Line(k.Point(*a), k.Point(*b))
        except ValueError:
            return []
        return [("end points", lambda: (line.start_point, line.end_point, line.length))]

    return build


def run_of(r, n):
    """n points: a random walk, a profile rising in x, or with repeated and collinear points."""
    kind = r.randrange(4)
    p = [xy(r)]
    for _ in range(n - 1):
        q = (float(p[-1][0]) + r.uniform(0.1, 3), number(r)) if kind == 1 else xy(r)
        p.append(q)
    if kind == 2 and n > 2:
        i = r.randrange(1, n)
        p.insert(i, r.choice((p[i - 1], interpolate(p[i - 1], p[i % len(p)], r.uniform(0, 1)))))
    if kind == 3:
        p = [(a[0], a[1], number(r)) for a in p]
    return p


def polylines_case(r):
    a = run_of(r, r.randint(2, 5))
    kind = r.randrange(4)
    if kind == 0:  # a piece of the first, to overlap with it
        i = r.randrange(len(a) - 1)
        b = [interpolate(a[i], a[i + 1], r.uniform(-0.5, 0.5))] + a[i + 1 : i + r.randint(2, 3)]
    elif kind == 1:  # the same points
        b = list(a)
    else:
        b = run_of(r, r.randint(2, 5))
    steps = moves(r, planar=r.random() < 0.8)
    seen = [tuple(p) for p in moved(g.Polyline([g.Point(*p) for p in a]), steps).points]
    i = r.randrange(len(seen) - 1) if len(seen) > 1 else 0
    on = [near(r, interpolate(seen[i], seen[min(i + 1, len(seen) - 1)], r.uniform(0, 1))) for _ in range(2)]
    on.append(r.choice(seen))
    x = r.choice((number(r), float(r.choice(seen)[0])))
    inclusive, lowest = r.choice((True, False)), r.choice((True, False))
    lift = [("translate", (number(r), number(r), 0))] if r.random() < 0.5 else []
    profiles = rising(r), rising(r)

    def build(k):
        p = moved(k.Polyline([k.Point(*c) for c in a]), steps)
        q = moved(k.Polyline([k.Point(*c) for c in b]), steps)
        low, high = (moved(k.Polyline([k.Point(*c) for c in f]), lift) for f in profiles)
        at = [k.Point(*c) for c in on]
        return [
            ("points", lambda: p.points),
            ("is_equal_to", lambda: (p.is_equal_to(q), p.is_equal_to(p))),
            ("bounds", lambda: (p.x_min, p.x_max, p.y_min, p.y_max, p.z_min, p.z_max)),
            ("intersections", lambda: p.intersections_with_polyline(q)),
            ("at x", lambda: p.intersections_with_x_location(x)),
            ("point on", lambda: [p.point_is_on_polyline(c) for c in at]),
            ("split", lambda: p.split(at[0])),
            ("split at a vertex", lambda: p.split(at[2])),
            ("between", lambda: p.get_polyline_between(at[0], at[1], inclusive)),
            ("overlaps", lambda: p.find_overlaps(q)),
            ("profile", lambda: k.Polyline.get_lowest_or_highest_profile_x(low, high, lowest)),
        ]

    return build


def rising(r):
    """A profile: x rising (at times staying), over a range most profiles share."""
    x = r.choice((0, r.uniform(-3, 3)))
    out = []
    for _ in range(r.randint(2, 5)):
        out.append((x, number(r), 0))
        x = x + (0 if r.random() < 0.05 else r.choice((r.uniform(0.1, 3), r.randint(1, 2), 1.5)))
    return out


def outline_of(r, flaws=True):
    """A polygon outline: mostly simple (star-shaped, either way round), at times with a repeated,
    collinear or crossing point, in integers, floats or float64 read back from a moved polyline."""
    n = r.randint(3, 7)
    angles = sorted(r.uniform(0, 2 * math.pi) for _ in range(n))
    integer = r.random() < 0.25
    scale = 5 if integer else r.choice((1, 10, 1e-3, 1e3))
    pts = [(r.uniform(0.2, 1) * scale * math.cos(t), r.uniform(0.2, 1) * scale * math.sin(t)) for t in angles]
    if integer:
        pts = [(round(x), round(y)) for x, y in pts]
    if r.random() < 0.5:
        pts.reverse()
    flaw = r.random() if flaws else 0.5
    if flaw < 0.08:
        pts.insert(r.randrange(n), r.choice(pts))
    elif flaw < 0.16:
        i = r.randrange(n)
        pts.insert(i + 1, interpolate(pts[i], pts[(i + 1) % n], 0.5))
    elif flaw < 0.22:
        r.shuffle(pts)
    elif flaw < 0.25:
        pts = [interpolate(pts[0], pts[1], t) for t in (0, 0.3, 0.6, 1)]
    pts = [(x, y, r.choice((0,) * 30 + (1e-12, 1)) if flaw > 0.9 else 0) for x, y in pts]  # at times off the plane
    if not integer and r.random() < 0.6:
        pts = [tuple(p) for p in moved(g.Polyline([g.Point(*p) for p in pts]), moves(r, planar=True)).points]
    return pts


def polygon_case(r):
    pts = outline_of(r)
    surface, skip = r.choice((True, False)), r.random() < 0.2

    def build(k):
        made = []

        def polygon():
            made.append(k.Polygon([k.Point(*p) for p in pts], surface_orientation=surface,
                                  skip_duplicate_vertices_check=skip))
            return made[-1]

        def of(fn):
            return lambda: fn(made[0]) if made else SKIP

        return [
            ("construction", polygon),
            ("is_simple", lambda: g.Polygon._is_simple([k.Point(*p) for p in pts])),
            ("clockwise", of(lambda p: p.has_clockwise_circumference())),
            ("ears", of(lambda p: p._triangulate_by_earclipping())),
            ("area", of(lambda p: p.cross_sectional_area)),
            ("centroid", of(lambda p: p.centroid)),
            ("moments", of(lambda p: p.moment_of_inertia)),
            ("mesh", of(lambda p: p._triangle_vertices_and_faces())),
            ("duplicates", of(lambda p: p._check_duplicate_points())),
        ]

    return build


def assembly_case(r):
    corners = [xy(r) + (number(r),) for _ in range(r.randint(3, 6))]
    for _ in range(r.randrange(3)):  # equal within the tolerance, or nearly so
        corners.append(near(r, r.choice(corners), r.choice((1e-12, 1e-8))))
    triangles = [tuple(r.choice(corners) for _ in range(3)) for _ in range(r.randint(1, 6))]
    skip = r.random() < 0.3

    def build(k):
        made = [k.Triangle(*(k.Point(*p) for p in t)) for t in triangles]
        return [("merged", lambda: g.TriangleAssembly(made, skip_duplicate_vertices_check=skip)._get_vertices_and_faces())]

    return build


def arc_geometry(r):
    round_ends = r.random() < 0.3  # as drawn by hand: whole numbers about the origin
    centre = (0.0, 0.0) if round_ends else xy(r)
    radius = 2.0 if round_ends else r.choice((number(r), r.uniform(0.1, 5), 1, 2.0))
    a = r.choice((r.uniform(-math.pi, math.pi), 0.0, math.pi / 2, math.pi, -math.pi / 2))
    b = r.choice((r.uniform(-math.pi, math.pi), a + r.choice((1e-9, math.pi)), -a))
    start = (float(centre[0]) + radius * math.cos(a), float(centre[1]) + radius * math.sin(a))
    end = (float(centre[0]) + radius * math.cos(b), float(centre[1]) + radius * math.sin(b))
    if round_ends:
        start = (2.0, 0.0)
    return centre, start, end, r.choice((True, False))


def arc_case(r):
    centre, start, end, short = arc_geometry(r)
    steps = moves(r, planar=r.random() < 0.8)
    num = r.choice((2, 3, 5, 20, 31))
    revolved = r.random() < 0.35

    def build(k):
        try:
            arc = moved(k.Arc(k.Point(*centre), k.Point(*start), k.Point(*end), short), steps)
        except ValueError:
            return []
        ops = [("discretize", lambda: arc.discretize(num))]
        if revolved:
            ops.append(("revolve outline", lambda: arc.revolve()._trimesh_linestring))
        return ops

    return build


def exported(arc):
    def path():
        p = arc._to_trimesh()
        return np.asarray(p.vertices), [np.asarray(e.points) for e in p.entities]
    return [("path", path)]


def arc_export_case(r):
    centre, start, end, short = arc_geometry(r)
    segments = r.choice((1, 2, 7, 30))

    def build(k):
        try:
            return exported(k.Arc(k.Point(*centre), k.Point(*start), k.Point(*end), short, n_segments=segments))
        except ValueError:
            return []

    return build


def extrusion_case(r):
    outline = outline_of(r, flaws=r.random() < 0.1)
    profile = outline + [outline[0]] if r.random() < 0.9 else outline
    a = xy(r) + (number(r),)
    b = r.choice((xy(r) + (number(r),), (a[0], a[1], float(a[2]) + 2), (float(a[0]) + 1, a[1], a[2])))
    steps = moves(r, planar=False)
    rotation = r.choice((0, 15, r.uniform(-180, 180)))
    diameter = r.uniform(0.1, 3)

    def build(k):
        try:
            line = moved(k.Line(k.Point(*a), k.Point(*b)), steps)
        except ValueError:
            return []
        return [
            ("extrusion", lambda: g.Extrusion([k.Point(*p) for p in profile], line, rotation)),
            ("circular placement", lambda: g.CircularExtrusion(diameter, line)),
        ]

    return build


def rd_case(r):
    x, y = r.uniform(-7000, 300000), r.uniform(289000, 629000)
    lat, lon = r.uniform(50.6, 53.6), r.uniform(3.1, 7.5)
    if r.random() < 0.05:  # outside the grid: a warning
        x, lat = x - 4e5, lat + 5

    def build(k):
        return [
            ("to wgs", lambda: g.RDWGSConverter.from_rd_to_wgs((k.number(x), k.number(y)))),
            ("to rd", lambda: g.RDWGSConverter.from_wgs_to_rd((k.number(lat), k.number(lon)))),
        ]

    return build


# --------------------------------------------------------------------------------------
# The fast paths: the case, how many, the kit of the generic run and what it spies on


FAST_PATHS = {
    "lines": (lines_case, 800, APP, []),
    # Under the identity the end points are read without the matrix product, whatever the line's class.
    "line end points": (line_points_case, 2000, LIBRARY, [(g.Point, "__iter__")]),
    "polylines": (polylines_case, 300, APP, []),
    "polygons": (polygon_case, 400, APP, []),
    "triangle assembly": (assembly_case, 1500, APP, []),
    "arcs": (arc_case, 2000, APP, []),
    # The export rebuilds the arc as the library's own Arc.
    "arc export": (arc_export_case, 250, LIBRARY, [(g.Arc, "discretize")]),
    "extrusions": (extrusion_case, 250, APP, [(g, "rotation_matrix")]),
    "rd conversion": (rd_case, 3000, APP, []),
}


def reported_arc(r):
    """A moved arc: a coordinate of its start seen from the centre squares otherwise under libm's pow than as x * x."""
    def build(k):
        arc = k.Arc(k.Point(0.0, 0.0), k.Point(2.0, 0.0), k.Point(-0.5808060644526215, -1.9138088503022075), True)
        arc.rotate(-0.964108774564095, (0, 0, 1))
        arc.translate(g.Vector(-0.6666666666666666, 3.0, 0))
        return [("discretize", lambda: arc.discretize(2)), ("discretize more", lambda: arc.discretize(7))]
    return build


def squared_radius_arc(r):
    """An arc as stored, exported too: pow(4.536, 2) is not 4.536 * 4.536."""
    def build(k):
        arc = k.Arc(k.Point(-0.71, 1.434), k.Point(0.061, -3.102), k.Point(3.826, 2.205))
        return [("discretize", lambda: arc.discretize(4))] + exported(arc)
    return build


def float64_outline(r):
    """An outline of float64 coordinates: the objects sum its orientation as a float64, compared as a numpy bool."""
    def build(k):
        pts = [k.Point(np.float64(x), np.float64(y)) for x, y in ((0, 0), (0, 1), (1, 1), (1, 0))]
        polygon = k.Polygon(pts)
        return [("clockwise", polygon.has_clockwise_circumference)]
    return build


# Inputs on which the paths once parted: each with the fast path changed to do what the generic one does.
REPORTED = {
    "arc start after moves": (reported_arc, APP, []),
    "arc exported": (squared_radius_arc, LIBRARY, [(g.Arc, "discretize")]),
    "clockwise of float64 points": (float64_outline, APP, []),
}


def compare(case, count, kit, spies, seed):
    """Runs `count` cases on both paths: the differences, the results and errors per operation, and the spies' counts."""
    r = random.Random(seed)
    results, differences, calls = collections.Counter(), [], collections.Counter()
    for i in range(count):
        build = case(r)
        fast = [(name, outcome(op)) for name, op in build(LIBRARY)]
        with spied(*spies) as counted:
            slow = [(name, outcome(op)) for name, op in build(kit)]
        calls.update(counted)
        assert [name for name, _ in fast] == [name for name, _ in slow]
        for (name, f), (_, s) in zip(fast, slow):
            if f[0][0] != "skip":
                results[name, f[0][0]] += 1
            if f != s:
                differences.append((i, name, f, s))
    return differences, results, calls


@pytest.mark.parametrize("path", list(FAST_PATHS))
def test_fast_and_generic_paths_agree(path):
    case, count, kit, spies = FAST_PATHS[path]
    differences, results, calls = compare(case, count, kit, spies, seed=path)
    assert not differences, differences[:3]
    assert all(calls[name] > 0 for _, name in spies), calls
    # Every operation answers in many cases, and mostly: the comparison is of results, not of errors alone.
    for name in {name for name, _ in results}:
        ok, error = results[name, "ok"], results[name, "error"]
        assert ok >= count / 5 and ok > 2 * error, (name, ok, error)


@pytest.mark.parametrize("name", list(REPORTED))
def test_reported_differences_are_gone(name):
    case, kit, spies = REPORTED[name]
    differences, results, calls = compare(case, 1, kit, spies, seed=name)
    assert not differences, differences
    assert all(calls[n] > 0 for _, n in spies), calls
    assert results and all(kind == "ok" for _, kind in results), results
