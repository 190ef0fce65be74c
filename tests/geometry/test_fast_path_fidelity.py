"""A fast path answers exactly as the generic path would in the same state: each row runs one call on
the library's class (where the fast path may stand in) and on an app subclass with nothing
overridden (always the generic path), under the same patch or input, and compares the outcomes down
to the type and bits of every number, errors by type and message, and the calls the patch saw.
Where a subclass keeps the fast path, a row names what sends the second run the generic way; for
plain-number functions the families are `float` and numpy's `float64`."""
import contextlib
import gc
import importlib
import itertools
import math
import sys
import types
from unittest import mock

import numpy as np
import pytest

import zarnik.geometry as g

P = g.Point


class AppLine(g.Line):
    pass


class AppPolygon(g.Polygon):
    pass


class AppPolyline(g.Polyline):
    pass


class AppArc(g.Arc):
    pass


def plain(v):
    if isinstance(v, float):
        return type(v).__name__, float(v).hex()
    if isinstance(v, (int, bool, str)) or v is None:
        return v
    if isinstance(v, g.Point):
        return "Point", plain(tuple(v))
    if isinstance(v, g.Polyline):
        return "Polyline", plain(v.points)
    if isinstance(v, (list, tuple)):
        return [plain(x) for x in v]
    if isinstance(v, np.ndarray):
        return plain(v.tolist())
    return type(v).__name__


def outcome(run):
    try:
        return "ok", plain(run())
    except Exception as e:  # noqa: BLE001 - both paths must fail alike
        return "error", type(e).__name__, str(e)


# Each case: cls -> the operation on inputs of that family (the library's or the app's).
def bounded_lines(line):
    return lambda: g.calculate_intersection_bounded_lines(line(P(0.0, 0.0), P(4.0, 3.0)), line(P(0.0, 3.0), P(4.0, 0.5)))


def polygon_area(polygon):
    return lambda: polygon([P(0.0, 0.0), P(4.0, 0.0), P(4.0, 3.0), P(2.0, 5.0), P(0.0, 3.0)]).moment_of_inertia


def arc_points(arc):
    return lambda: arc(P(1.0, 1.0), P(3.0, 1.0), P(1.0, 3.0)).discretize(5)


def polyline_points(polyline):
    def run():
        p = polyline([P(0.0, 0.0), P(2.0, 2.0), P(4.0, 0.0)])
        p.rotate(0.3, (0, 0, 1))
        return p.points
    return run


def profile(polyline):
    return lambda: polyline.get_lowest_or_highest_profile_x(
        polyline([P(0.0, 0.0), P(10.0, 0.0)]), polyline([P(0.0, -1.0), P(10.0, 1.0)]), True)


def crossings(polyline):
    return lambda: polyline([P(0.0, 0.0), P(2.0, 2.0), P(4.0, 0.0)]).intersections_with_polyline(
        polyline([P(0.0, 1.0), P(4.0, 1.0)]))


def extrusion_placement(extrusion):
    return lambda: extrusion([P(0.0, 0.0), P(0.0, 1.0), P(1.0, 1.0), P(1.0, 0.0), P(0.0, 0.0)],
                             g.Line(P(0.0, 0.0, 0.0), P(1.0, 2.0, 3.0)), 15)._transformation


def circular_placement(extrusion):
    return lambda: extrusion(0.5, g.Line(P(0.0, 0.0, 0.0), P(1.0, 2.0, 3.0)))._transformation


def rotation_rebound():
    # The placement's shortcut is chosen by whether the module's rotation functions are its own,
    # not by the class: a wrapper calling the same body sends it the generic way.
    return mock.patch.object(g, "rotation_matrix", wraps=g.rotation_matrix)


def bounds(name, x, x1, x2, inclusive):
    def run(number):
        answer = getattr(g, name)(number(x), number(x1), number(x2), inclusive)
        # float64 comparisons give numpy's bool where floats give Python's: the inputs', not the path's
        return answer.item() if isinstance(answer, np.bool_) else answer
    return lambda number: lambda: run(number)


# What a patched math.isclose answers, paired with values it changes the answer for: `not` turns a
# clear inside or outside into `inclusive`; exact equality takes the tolerance from a value just off
# a bound (a value exactly on one answers `inclusive` under either).
def flipped(own):
    return lambda a, b, **k: not own(a, b, **k)


def exact(own):
    return lambda a, b, **k: own(a, b, rel_tol=0.0, abs_tol=0.0)


BOUNDS_CASES = {
    "inside-exclusive": ((1.5, 1.0, 2.0, False), flipped),
    "outside-inclusive": ((2.5, 1.0, 2.0, True), flipped),
    "at_bound-exclusive": ((1.0 + 1e-10, 1.0, 2.0, False), exact),
    "at_bound-inclusive": ((1.0 - 1e-10, 1.0, 2.0, True), exact),
}
BOUNDS_FUNCTIONS = ("_between_bounds", "x_between_bounds", "y_between_bounds")

OPERATIONS = {
    "bounded_lines": (bounded_lines, g.Line, AppLine),
    "polygon_area": (polygon_area, g.Polygon, AppPolygon),
    "arc_points": (arc_points, g.Arc, AppArc),
    "polyline_points": (polyline_points, g.Polyline, AppPolyline),
    "profile": (profile, g.Polyline, AppPolyline),
    "crossings": (crossings, g.Polyline, AppPolyline),
    "extrusion_placement": (extrusion_placement, g.Extrusion, g.Extrusion, rotation_rebound),
    "circular_placement": (circular_placement, g.CircularExtrusion, g.CircularExtrusion, rotation_rebound),
    **{f"{name}-{case}": (bounds(name, *values), float, np.float64)
       for name in BOUNDS_FUNCTIONS for case, (values, _) in BOUNDS_CASES.items()},
}


def compare(operation, patcher):
    """The outcome and the patch's calls on both families, each under a fresh patch."""
    make, library, app, *route = OPERATIONS[operation]
    seen = []
    for cls, family in ((library, contextlib.nullcontext), (app, route[0] if route else contextlib.nullcontext)):
        with patcher() as patched, family():
            result = outcome(make(cls))
            calls = getattr(patched, "call_count", None)
        seen.append((result, calls))
    assert seen[0] == seen[1]
    return seen[0]


def changing(patcher):
    """Marks a patch that changes the answer: its row proves the fast path followed it."""
    patcher.changes_answer = True
    return patcher


def halved(target):
    module, name = target.rsplit(".", 1)
    own = getattr(importlib.import_module(module), name)
    return changing(lambda: mock.patch(target, side_effect=lambda *a, **k: own(*a, **k) * 0.5))


def isclose_as(closeness):
    return changing(lambda: mock.patch("math.isclose", side_effect=closeness(math.isclose)))


def math_as(closeness):
    """The module's `math` global rebound to a stand-in rather than math.isclose patched."""
    return changing(lambda: mock.patch.object(g, "math", types.SimpleNamespace(isclose=closeness(math.isclose))))


# Imported names: a module global shadowing a builtin, an imported name, an attribute of an
# imported module, each read by name at call time.
IMPORTED = [
    ("bounded_lines", lambda: mock.patch.object(g, "max", create=True, side_effect=lambda *a: None)),
    ("bounded_lines", lambda: mock.patch.object(g, "min", create=True, side_effect=lambda *a: 1.0)),
    ("polygon_area", lambda: mock.patch.object(g, "tee", wraps=itertools.tee)),
    ("crossings", lambda: mock.patch.object(g, "_current_next", wraps=g._current_next)),
    ("arc_points", lambda: mock.patch("math.sin", side_effect=lambda x: 0.5)),
    ("arc_points", lambda: mock.patch("math.cos", wraps=math.cos)),
    ("polyline_points", lambda: mock.patch("numpy.frombuffer", side_effect=ValueError("patched"))),
    ("polyline_points", lambda: mock.patch("numpy.matmul", side_effect=ValueError("patched"))),
    ("bounded_lines", lambda: mock.patch("numpy.identity", wraps=np.identity)),
    # Names each generic body reads, patched to change the answer.
    ("bounded_lines", isclose_as(flipped)),
    ("bounded_lines", halved("numpy.identity")),
    ("polygon_area", isclose_as(flipped)),
    ("arc_points", halved("math.atan2")),
    ("arc_points", halved("numpy.array")),
    ("polyline_points", halved("numpy.diag")),
    ("polyline_points", halved("numpy.dot")),
    ("profile", isclose_as(flipped)),
    ("profile", halved("numpy.identity")),
    ("crossings", isclose_as(flipped)),
    ("crossings", halved("numpy.identity")),
    *[(operation, halved(f"numpy.{name}")) for operation in ("extrusion_placement", "circular_placement")
      for name in ("outer", "diag", "sqrt", "dot", "array", "identity")],
    *[(f"{name}-{case}", patch(closeness)) for name in BOUNDS_FUNCTIONS
      for case, (_, closeness) in BOUNDS_CASES.items() for patch in (isclose_as, math_as)],
]


@pytest.mark.parametrize("operation, patcher", IMPORTED, ids=[f"{o}-{i}" for i, (o, _) in enumerate(IMPORTED)])
def test_imported_names_patched(operation, patcher):
    patched = compare(operation, patcher)
    if getattr(patcher, "changes_answer", False):
        assert patched[0] != compare(operation, contextlib.nullcontext)[0]


class Reinitialised:
    """A wrapper in a class dict re-initialised in place, as `property.__init__` allows: the same
    object (and the class's version tag) now calls something else."""

    def __init__(self, cls, name, make_args):
        self.wrapper, self.make_args = vars(cls)[name], make_args

    def __enter__(self):
        w = self.wrapper
        self.before = (w.fget, w.fset, w.fdel, w.__doc__) if isinstance(w, property) else (w.__func__,)
        w.__init__(*self.make_args(*self.before))
        return None

    def __exit__(self, *exc):
        self.wrapper.__init__(*self.before)


REINITIALISED = [
    ("bounded_lines", lambda: Reinitialised(g.Point, "x", lambda get, *rest: (lambda self: get(self) + 1.0, *rest))),
    ("polygon_area", lambda: Reinitialised(g.Point, "y", lambda get, *rest: (lambda self: get(self) * 2.0, *rest))),
    ("profile", lambda: Reinitialised(g.Polyline, "_find_lowest_or_highest_profile",
                                      lambda f: (lambda p1, p2, lowest: p2,))),
    ("profile", lambda: Reinitialised(g.Polyline, "_deserialize", lambda f: (f,))),
]


@pytest.mark.parametrize("operation, patcher", REINITIALISED, ids=[f"{o}-{i}" for i, (o, _) in enumerate(REINITIALISED)])
def test_members_changed_in_place(operation, patcher):
    compare(operation, patcher)
    # and restored, the fast path answers again as before
    assert outcome(OPERATIONS[operation][0](OPERATIONS[operation][1])) == outcome(
        OPERATIONS[operation][0](OPERATIONS[operation][2]))


class Shifted(float):
    """An app float whose subtraction is its own."""

    def __sub__(self, other):
        return Shifted(float(self) - float(other) + 1.0)

    def __rsub__(self, other):
        return Shifted(float(other) - float(self) + 1.0)


@pytest.mark.parametrize("run", [
    lambda line: g.point_is_on_bounded_line(P(Shifted(1.0), Shifted(1.0)), line(P(0.0, 0.0), P(2.0, 2.0))),
    lambda line: g.point_is_on_bounded_line((Shifted(1.0), 1.0), line(P(0.0, 0.0), P(2.0, 2.0))),
], ids=["point", "tuple"])
def test_float_subclass_coordinates(run):
    assert outcome(lambda: run(g.Line)) == outcome(lambda: run(AppLine))


class CountingKey(str):
    """A dict key with a name's text whose comparison (in any lookup that meets it) runs app code:
    Point.__init__ replaced by a counting wrapper, once."""

    def __eq__(self, other):
        if not hasattr(g.Point.__init__, "calls"):
            original = g.Point.__init__

            def init(self, *args, **kwargs):
                init.calls += 1
                original(self, *args, **kwargs)

            init.calls = 0
            g.Point.__init__ = init
        return str.__eq__(self, other)

    __hash__ = str.__hash__


def test_app_code_run_by_a_lookup_inside_a_fast_path():
    original = g.Point.__init__
    answers = []
    try:
        for arc in (g.Arc, AppArc):
            g.Point.__init__ = original
            made = arc(P(1.0, 1.0), P(3.0, 1.0), P(1.0, 3.0))
            entries = list(vars(g).items())
            value = vars(g).pop("spherical_to_cartesian")
            vars(g)[CountingKey("spherical_to_cartesian")] = value
            try:
                points = made.discretize(3)
            finally:
                vars(g).clear()  # back in the module's own order
                vars(g).update(entries)
            answers.append((plain(points), getattr(g.Point.__init__, "calls", None)))
    finally:
        g.Point.__init__ = original
    assert answers[0] == answers[1]


def hooked(point, name="_x"):
    point.__dict__[CountingKey(name)] = point.__dict__.pop(name)
    return point


@pytest.mark.parametrize("run", [
    lambda polygon, polyline, line: polygon([P(0.0, 0.0), hooked(P(4.0, 0.0)), P(4.0, 3.0), P(0.0, 3.0)]).centroid,
    lambda polygon, polyline, line: polyline([P(0.0, 0.0), hooked(P(2.0, 2.0)), P(4.0, 0.0)]).points,
    lambda polygon, polyline, line: g.calculate_intersection_bounded_lines(
        line(P(0.0, 0.0), hooked(P(4.0, 3.0))), line(P(0.0, 3.0), P(4.0, 0.5))),
], ids=["polygon", "polyline", "lines"])
def test_app_code_run_by_a_point_key(run):
    original = g.Point.__init__
    answers = []
    try:
        for family in ((g.Polygon, g.Polyline, g.Line), (AppPolygon, AppPolyline, AppLine)):
            g.Point.__init__ = original
            answers.append((outcome(lambda: run(*family)), getattr(g.Point.__init__, "calls", None)))
    finally:
        g.Point.__init__ = original
    assert answers[0] == answers[1]


class AppList(list):
    """A profile the walls' fast path declines: the walls through the object model."""


def counted_init(cls):
    original = vars(cls)["__init__"]

    def init(self, *args, **kwargs):
        init.calls += 1
        original(self, *args, **kwargs)

    init.calls = 0
    cls.__init__ = init
    return lambda: init.calls, lambda: setattr(cls, "__init__", original)


def counted_z():
    original = vars(g.Point)["z"]
    calls = []

    def z(self):
        calls.append(None)
        return original.fget(self)

    g.Point.z = property(z)
    return lambda: len(calls), lambda: setattr(g.Point, "z", original)


def rebound_triangle():
    original = g.Triangle
    g.Triangle = type("AppTriangle", (original,), {})
    return lambda: None, lambda: setattr(g, "Triangle", original)


class Ballast:
    pass


def changed_once_held(cls, change, run, ahead=False):
    """The outcome of `run()` and the calls `change` (returning (calls seen, undo)) saw, the change
    made by a gc callback at the first collection once something more holds `cls` (a fast path
    holds the classes it checked from its check on), or before the call when `ahead`. Objects kept
    alive across each collection's end make the next tracked allocation collect again."""
    made, ballast = [], []
    held = sys.getrefcount(cls)

    def collecting(phase, info):
        if phase == "stop":
            ballast.extend(Ballast() for _ in range(50))
            return
        ballast.clear()
        if not made and sys.getrefcount(cls) > held:
            made.append(change())

    if ahead:
        made.append(change())
    threshold = gc.get_threshold()
    gc.callbacks.append(collecting)
    gc.set_threshold(1)
    try:
        result = outcome(run)
    finally:
        gc.set_threshold(*threshold)
        gc.callbacks.remove(collecting)
        for _, undo in made:
            undo()
    assert made
    return result, made[0][0]()


# Each change returns (calls seen, undo).
WALL_CHANGES = {
    "Triangle.__init__": lambda: counted_init(g.Triangle),
    "Point.__init__": lambda: counted_init(g.Point),
    "Point.z": counted_z,
    "Triangle rebound": rebound_triangle,
}


@pytest.mark.parametrize("change", WALL_CHANGES)
def test_app_code_run_while_the_walls_read(change):
    # The change lands inside the reading that follows the walls' check, or (a profile of the
    # app's list) at the start of the generic walls. 25 items, more than the interpreter keeps
    # spare tuples for: taking them allocates, and so collects.
    ring = [P(math.cos(-2 * math.pi * i / 24), math.sin(-2 * math.pi * i / 24)) for i in range(24)]
    line = g.Line(P(0.0, 0.0, 0.0), P(0.0, 0.0, 2.0))
    answers = [
        changed_once_held(g.Triangle, WALL_CHANGES[change],
                          lambda: [(type(t).__name__, plain(t.profile))
                                   for t in g.Extrusion(profile, line)._children[1]._triangles])
        for profile in (ring + ring[:1], AppList(ring + ring[:1]))
    ]
    assert answers[0] == answers[1]


def test_app_code_run_while_a_polyline_reads():
    # Changed inside the reading of the library's polyline, after its check; before the call on
    # the app's, whose generic path holds no Polyline.
    answers = []
    for cls in (g.Polyline, AppPolyline):
        polyline = cls([P(0.0, 0.0), P(2.0, 2.0), P(4.0, 0.0)])
        polyline.rotate(0.3, (0, 0, 1))
        answers.append(changed_once_held(g.Polyline, lambda: counted_init(g.Point), lambda: polyline.points,
                                         ahead=cls is AppPolyline))
    assert answers[0] == answers[1]
