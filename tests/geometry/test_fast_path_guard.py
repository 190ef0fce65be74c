"""Every member a fast path stands in for, replaced in turn by an app function, turns it off.

The app function wraps the library's own and counts its calls: the generic path reaches it (the
kernel never calls a member), and the result is the one the fast path gave, value for value and
type for type. Members are replaced on the library's class itself and module functions by
rebinding the global, so the library-class checks still pass and the member guard alone decides.
"""
import inspect

import numpy as np
import pytest

import zarnik.geometry as g

P = g.Point


def pts(*xy):
    return [P(*p) for p in xy]


def outline():
    return pts((0.0, 0.0), (4.0, 0.0), (4.0, 3.0), (2.0, 5.0), (0.0, 3.0))


def profile():
    return g.Polyline(pts((0.0, 0.0), (2.0, 2.0), (4.0, 0.0)))


def mesh(obj):
    m = obj._to_trimesh()
    return [(part.vertices, part.faces) for part in m.geometry.values()], obj.transformation


# Each scenario builds its inputs, then returns the operation the fast path serves: only what the
# operation calls is counted.
SCENARIOS = {
    "polygon_mesh": lambda: (lambda p=outline(): lambda: g.Polygon(p)._triangle_vertices_and_faces())(),
    "polygon_area": lambda: (lambda p=outline(): lambda: g.Polygon(p).cross_sectional_area)(),
    "polygon_moment": lambda: (lambda p=outline(): lambda: g.Polygon(p).moment_of_inertia)(),
    "extrusion": lambda: (lambda square=pts((0, 0), (0, 1), (1, 1), (1, 0), (0, 0)), line=g.Line(P(0, 0, 0), P(1, 2, 3)):
                          lambda: mesh(g.Extrusion(square, line)))(),
    "intersection": lambda: (lambda a=g.Line(P(0.0, 0.0), P(4.0, 3.0)), b=g.Line(P(0.0, 3.0), P(4.0, 0.5)):
                             lambda: g.calculate_intersection_bounded_lines(a, b))(),
    "intersection_with_y": lambda: (lambda a=g.Line(P(0.0, 0.0), P(4.0, 3.0)):
                                    lambda: g.calculate_intersection_bounded_line_with_y(a, 1.5))(),
    "polyline_split": lambda: (lambda a=profile(), at=P(1.0, 1.0): lambda: a.split(at))(),
    "polyline_cross": lambda: (lambda a=profile(), b=g.Polyline(pts((0.0, 1.0), (4.0, 1.0))):
                               lambda: a.intersections_with_polyline(b))(),
    "polyline_overlaps": lambda: (lambda a=g.Polyline(pts((0.0, 0.0), (1.0, 1.0), (2.0, 2.0))),
                                  b=g.Polyline(pts((0.5, 0.5), (1.0, 1.0), (1.5, 1.5))): lambda: a.find_overlaps(b))(),
    "polyline_profile": lambda: (lambda a=profile(), b=g.Polyline(pts((0.0, 1.0), (4.0, 1.0))):
                                 lambda: g.Polyline.get_lowest_or_highest_profile_x(a, b, True))(),
    "polyline_on": lambda: (lambda a=profile(), at=P(3.0, 1.0): lambda: a.point_is_on_polyline(at))(),
    "arc": lambda: (lambda arc=g.Arc(P(1.0, 1.0, 0.0), P(3.0, 1.0, 0.0), P(1.0, 3.0, 0.0)): lambda: arc.discretize(5))(),
    "arc_revolve": lambda: (lambda r=g.Arc(P(2.0, 0.0), P(3.0, 0.0), P(2.0, 1.0)).revolve():
                            lambda: r._trimesh_linestring)(),
}


def canon(o):
    """The result as plain data: types and values of every number, the state of every object."""
    if isinstance(o, np.ndarray):
        return ("ndarray", str(o.dtype), o.tolist())
    if isinstance(o, (list, tuple)):
        return (type(o).__name__, [canon(x) for x in o])
    if o is None or isinstance(o, (bool, int, float, str, np.generic)):
        return (type(o).__name__, repr(o))
    return (type(o).__name__, {k: canon(v) for k, v in vars(o).items()})


# (how it is replaced, owner, name, a scenario whose generic path reaches it)
GUARDED = [
    *[("member", g.Polygon, n, "polygon_mesh") for n in (
        "_check_duplicate_points", "_is_simple", "has_clockwise_circumference", "_get_ear", "_convex_angle_when_ccw",
        "_in_triangle", "_on_triangle", "_triangulate_by_earclipping")],
    ("member", g.Polygon, "_triangles", "polygon_area"),
    ("member", g.Polygon, "centroid", "polygon_moment"),
    *[("global", g, n, "polygon_mesh") for n in (
        "circumference_is_clockwise", "point_is_on_bounded_line", "calculate_intersection_bounded_lines", "_current_next")],
    ("global", g, "_current_next", "arc_revolve"),
    ("global", g, "_current_next", "extrusion"),
    *[("global", g, n, "extrusion") for n in ("rotation_matrix", "unit_vector")],
    *[("global", g, n, "arc") for n in ("cartesian_to_spherical", "spherical_to_cartesian")],
    *[("global", g, n, "intersection") for n in (
        "line_is_horizontal", "line_is_vertical", "get_line_function_parameters", "_between_bounds",
        "calculate_intersection_extended_lines", "calculate_intersection_bounded_line_extended_line")],
    ("global", g, "calculate_intersection_extended_line_with_y", "intersection_with_y"),
    *[("global", g, n, "polyline_profile") for n in (
        "calculate_intersection_extended_line_with_x", "point_is_on_bounded_line", "_current_next")],
    ("global", g, "find_overlap", "polyline_overlaps"),
    ("member", g.Triangle, "__init__", "polygon_mesh"),
    ("member", g.Triangle, "__init__", "extrusion"),
    *[("member", g.Triangle, n, "polygon_moment") for n in ("area", "centroid", "moment_of_inertia")],
    *[("member", g.Vector, n, "polygon_area") for n in ("__init__", "cross", "squared_magnitude", "magnitude")],
    ("member", g.Point, "__init__", "extrusion"),
    ("member", g.Point, "__init__", "polyline_split"),
    *[("member", g.Point, "__eq__", s) for s in ("polygon_mesh", "polyline_cross")],
    *[("member", g.Point, n, "extrusion") for n in ("x", "y", "z")],
    *[("member", g.Point, n, "polygon_area") for n in ("vector_to", "__getitem__")],
    *[("member", g.TriangleAssembly, n, "polygon_mesh") for n in ("__init__", "_get_vertices_and_faces")],
    *[("member", g.Polyline, n, "polyline_split") for n in ("points", "lines", "split", "point_is_on_polyline")],
    *[("member", g.Polyline, n, "polyline_profile") for n in (
        "is_monotonic_ascending_x", "x_min", "x_max", "intersections_with_x_location", "intersections_with_polyline",
        "get_polyline_between", "_find_lowest_or_highest_profile", "combine_with", "find_overlaps", "_concatenate",
        "start_point", "end_point")],
    *[("member", g.Line, n, "polyline_overlaps") for n in (
        "find_overlap", "vertical", "get_line_function_parameters", "_check_overlap_sign_x", "_check_overlap_sign_y")],
    # Instance state the fast paths read straight from the instance dict: a property in the class
    # takes precedence over it, and only the generic path goes through it.
    *[("state", g.TriangleAssembly, n, "extrusion") for n in ("_triangles", "_skip_duplicate_vertices_check")],
    ("state", g.Triangle, "profile", "polygon_area"),
    *[("state", g.Point, n, "extrusion") for n in ("_x", "_y", "_z")],
]

# Guarded, but the generic path reaches them on no input found so far: the result alone is compared.
UNREACHED = [("member", g.Polyline, n, "polyline_profile") for n in ("get_reversed_polyline", "is_equal_to")]

MISSING = object()


class Counted:
    """Replaces one member by an app function that counts its calls; undone on exit."""

    def __init__(self, how, owner, name):
        self.how, self.owner, self.name, self.calls = how, owner, name, 0

    def wrap(self, fn):
        def app_function(*args, **kwargs):
            self.calls += 1
            return fn(*args, **kwargs)
        return app_function

    def replacement(self):
        if self.how == "global":
            return self.wrap(self.saved)
        if self.how == "state":
            name = self.name
            return property(self.wrap(lambda obj: obj.__dict__[name]),
                            lambda obj, value: obj.__dict__.__setitem__(name, value))
        m = inspect.getattr_static(self.owner, self.name)
        if isinstance(m, property):
            return property(self.wrap(m.fget), m.fset)
        if isinstance(m, (staticmethod, classmethod)):
            return type(m)(self.wrap(m.__func__))
        return self.wrap(m)

    def __enter__(self):
        self.saved = vars(self.owner).get(self.name, MISSING)
        setattr(self.owner, self.name, self.replacement())
        return self

    def __exit__(self, *exc):
        if self.saved is MISSING:
            delattr(self.owner, self.name)
        else:
            setattr(self.owner, self.name, self.saved)


def ids(table):
    return [f"{how}-{getattr(owner, '__name__', 'g')}.{name}-{scenario}" for how, owner, name, scenario in table]


@pytest.mark.parametrize("how, owner, name, scenario", GUARDED, ids=ids(GUARDED))
def test_replaced_member_takes_the_generic_path(how, owner, name, scenario):
    expected = canon(SCENARIOS[scenario]()())
    run = SCENARIOS[scenario]()
    with Counted(how, owner, name) as replaced:
        got = canon(run())
    assert replaced.calls > 0
    assert got == expected


@pytest.mark.parametrize("how, owner, name, scenario", UNREACHED, ids=ids(UNREACHED))
def test_replaced_member_keeps_the_result(how, owner, name, scenario):
    expected = canon(SCENARIOS[scenario]()())
    run = SCENARIOS[scenario]()
    with Counted(how, owner, name):
        assert canon(run()) == expected


def test_members_are_restored():
    # Every case above leaves the library as it found it: the fast path's own members are back.
    for how, owner, name, _ in GUARDED + UNREACHED:
        if how == "member":
            member = inspect.getattr_static(owner, name)
            fn = member.fget if isinstance(member, property) else getattr(member, "__func__", member)
            assert not fn.__qualname__.endswith("app_function"), (owner, name)
        elif how == "state":
            assert name not in vars(owner), (owner, name)
        else:
            assert not getattr(owner, name).__qualname__.endswith("app_function"), name


# Two of the module's own functions bound under each other's names: each is still native and the
# module's, but not the body the fast path reproduces, so the generic path must run them. Its
# result is taken with a third member replaced by an app function, which turns the fast path off.
SWAPPED = [
    (g, "cartesian_to_spherical", "spherical_to_cartesian", "arc", ("member", g.Point, "__init__")),
    (g.Vector, "magnitude", "squared_magnitude", "polygon_area", ("member", g.Triangle, "area")),
]


class Swapped:
    def __init__(self, owner, a, b):
        self.owner, self.a, self.b = owner, a, b

    def __enter__(self):
        self.saved = vars(self.owner)[self.a], vars(self.owner)[self.b]
        setattr(self.owner, self.a, self.saved[1])
        setattr(self.owner, self.b, self.saved[0])

    def __exit__(self, *exc):
        setattr(self.owner, self.a, self.saved[0])
        setattr(self.owner, self.b, self.saved[1])


@pytest.mark.filterwarnings("ignore::RuntimeWarning")
@pytest.mark.parametrize("owner, a, b, scenario, off", SWAPPED, ids=[f"{a}-{b}" for _, a, b, _, _ in SWAPPED])
def test_own_function_under_another_name_takes_the_generic_path(owner, a, b, scenario, off):
    untouched = canon(SCENARIOS[scenario]()())
    run = SCENARIOS[scenario]()
    with Swapped(owner, a, b):
        got = canon(run())
        generic = SCENARIOS[scenario]()
        with Counted(*off) as replaced:
            expected = canon(generic())
    assert replaced.calls > 0
    assert expected != untouched  # the swap shows in the result, so the case cannot pass vacuously
    assert got == expected
