"""Bodies hold what they use across app code: arguments, module globals and classes.

Each case runs in a process of its own, and app code records whether an object was freed while
the body could still use it; a use after the free may also crash that process.
"""
import pytest

# A dict key equal to an attribute name whose comparison runs app code: any attribute lookup on
# the object then runs `ON_LOOKUP` in the middle of a body.
PRELUDE = """
import gc, weakref
import numpy
import zarnik.geometry as g

log = []

class K(str):
    def __eq__(self, other):
        ON_LOOKUP()
        return str.__eq__(self, other)
    __hash__ = str.__hash__

def hook(obj, name):
    obj.__dict__[K(name)] = obj.__dict__.pop(name)

import importlib.util

def fresh():
    # A second copy of the module: its classes are the library's own to its functions, so the fast
    # paths take them, and once the copy's module object is gone nothing but their users holds them.
    # The collector stays off from here on: every object of the copy is young, so the first
    # collection a test brings on frees whatever it drops.
    gc.disable()
    spec = importlib.util.find_spec("zarnik.geometry")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return [module], module.__dict__

def release(copy, h, name):
    # Rebinds the copy's class `name` and drops every other holder of it: the module object (whose
    # state records its classes) and CartesianAxes (whose default arguments hold a Point).
    h[name] = getattr(g, name)
    h.pop("CartesianAxes", None)
    copy.clear()

def collection_at(n, run, start, stop):
    # run() with one collection, at its n-th tracked allocation (net of those freed): start() runs
    # as the collection begins, stop() once it has freed what start() dropped. Returns run()'s
    # result and whether the collection came.
    events = []
    def callback(phase, info):
        if phase == "start" and not events:
            events.append(phase)
            start()
        elif phase == "stop" and events == ["start"]:
            events.append(phase)
            stop()
            gc.disable()
    gc.callbacks.append(callback)
    gc.set_threshold(gc.get_count()[0] + n - 1, 10**6, 10**6)
    gc.enable()
    try:
        return run(), bool(events)
    finally:
        gc.disable()
        gc.set_threshold(700, 10, 10)
        gc.callbacks.remove(callback)
"""


def check(isolated, code):
    result = isolated(PRELUDE + code)
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == "ok", result.stdout + result.stderr[-2000:]


# (how to build the object, the attribute to hook, the call whose body reads it)
SELF_FREED = [
    ("g.Point(1.0, 2.0, 3.0)", "_x", "repr(L)"),
    ("g.Vector(1.0, 2.0, 3.0)", "x", "repr(L)"),
    ("g.GeoPolyline(g.GeoPoint(52.0, 5.0), g.GeoPoint(52.1, 5.1))", "_points", "repr(L)"),
    ("g.GeoPolygon(g.GeoPoint(52.0, 5.0), g.GeoPoint(52.1, 5.1), g.GeoPoint(52.0, 5.2))", "_points", "repr(L)"),
]


@pytest.mark.parametrize("make, name, call", SELF_FREED, ids=[m.split("(")[0] for m, _, _ in SELF_FREED])
def test_self_passed_borrowed_outlives_the_body(isolated, make, name, call):
    # list.__repr__ passes its items borrowed; clearing the list drops the last other reference.
    check(isolated, f"""
obj = {make}
freed = []
weakref.finalize(obj, freed.append, True)
def ON_LOOKUP():
    L.clear()
    gc.collect()
    log.append(bool(freed))
hook(obj, {name!r})
L = [obj]
del obj
try:
    {call}
except Exception:
    pass
assert log and not any(log), log
print("ok")
""")


def test_line_start_point_holds_np_across_a_lookup(isolated):
    check(isolated, """
class FakeNumpy:
    def __getattr__(self, name):
        log.append(("use", name, bool(freed)))
        return getattr(numpy, name)
freed = []
fake = FakeNumpy()
weakref.finalize(fake, freed.append, True)
line = g.Line(g.Point(0.0, 0.0), g.Point(1.0, 1.0))
g.np = fake
del fake
def ON_LOOKUP():
    g.__dict__.pop("np", None)
hook(line, "_orig_start_point")
try:
    line.start_point
except NameError:
    pass
uses = [entry for entry in log if entry[0] == "use"]
# A numpy rebound in the globals turns the fast path off, and the generic path reads none here.
assert not any(after_free for _, _, after_free in uses), uses
print("ok")
""")


def test_intersection_builds_with_the_point_class_it_read(isolated):
    # The fast path reads Point before it allocates anything, and builds its result with that class.
    # A collection at its first allocation gives the line the ordinary module's points, rebinds
    # Point and drops every other reference to it. An app subclass of Line (always the generic
    # path) makes points first and reads Point after that collection: its result is the ordinary
    # module's Point, where the fast path's is still the copy's.
    check(isolated, """
answers = []
for subclass in (False, True):
    copy, h = fresh()
    Line = type("AppLine", (h["Line"],), {}) if subclass else h["Line"]
    line = Line(h["Point"](0.0, 0.0), h["Point"](2.0, 2.0))
    alive = weakref.ref(h["Point"])
    state = {}
    def start():
        for name in ("_orig_start_point", "_orig_end_point"):
            setattr(line, name, g.Point(*getattr(line, name)))
        release(copy, h, "Point")
    def stop():
        state["held"] = alive() is not None
    intersection = h["calculate_intersection_extended_line_with_x"]
    point, came = collection_at(1, lambda: intersection(line, 1.0), start, stop)
    assert came and tuple(point) == (1.0, 1.0, 0), (came, tuple(point))
    answers.append((type(point) is alive(), state))
    del point
    gc.collect()
    assert alive() is None  # what the call built was its last holder
assert answers == [(True, {"held": True}), (False, {"held": True})], answers
print("ok")
""")


# A property subclass whose `fget` lookup runs app code. The fast-path guard accepts only the exact
# built-in property, so it never asks this one and runs none of its code.
HOOKED_PROPERTY = """
class Hooked(property):
    def __getattribute__(self, name):
        if name == "fget" and not state:
            state["running"] = True
        return property.__getattribute__(self, name)
state = {}
"""


@pytest.mark.parametrize("code", [
    """
class P(g.Point):
    x = Hooked(g.Point.x.fget)
square = [g.Point(0, 0), g.Point(0, 1), g.Point(1, 1), g.Point(1, 0), g.Point(0, 0)]
g.Point = P
extrusion = g.Extrusion(square, g.Line(g.Point(0, 0, 0), g.Point(0, 0, 2)))
assert type(extrusion) is g.Extrusion
""",
    """
class V(g.Vector):
    __module__ = "zarnik.geometry"
    squared_magnitude = Hooked(g.Vector.squared_magnitude.fget)
polygon = g.Polygon([g.Point(0, 0), g.Point(2, 0), g.Point(2, 2), g.Point(0, 2)])
g.Vector = V
assert polygon.cross_sectional_area == 4.0
""",
], ids=["extrusion", "polygon"])
def test_guard_runs_no_code_of_a_property_subclass(isolated, code):
    check(isolated, HOOKED_PROPERTY + code + """
assert state == {}, state
print("ok")
""")


# Fast paths that build their results directly, without the constructor, from a class they
# checked: the class, how many they build, and `case(h)` -> (the call, the objects it builds)
# on a fresh copy's globals `h`.
DIRECT_BUILDS = {
    "extrusion walls": ("Triangle", 8, """
def case(h):
    P = h["Point"]
    square = [P(0, 0), P(0, 1), P(1, 1), P(1, 0), P(0, 0)]
    line = h["Line"](P(0, 0, 0), P(0, 0, 2))
    return lambda: h["Extrusion"](square, line), lambda extrusion: extrusion._children[1]._triangles
"""),
    # Not Polyline: a running method holds the class it was defined in. Point is held by nothing
    # but the fast path once the polyline stores tuples.
    "polyline points": ("Point", 3, """
def case(h):
    polyline = h["Polyline"]([(0.0, 0.0, 0.0), (2.0, 1.0, 0.0), (4.0, 0.0, 0.0)])
    return lambda: polyline.points, lambda points: points
"""),
}


@pytest.mark.parametrize("name, count, case", DIRECT_BUILDS.values(), ids=DIRECT_BUILDS)
def test_direct_build_holds_its_class(isolated, name, count, case):
    # A collection, moved along the call's allocations, rebinds the class, drops every other
    # reference to it, and gives it an __init__ that counts. Once it comes with part of the objects
    # built, the rest are built from the class the fast path holds and none through the
    # constructor, which the generic path calls.
    check(isolated, case + f"""
import itertools
midway = 0
for n in itertools.count(1):
    copy, h = fresh()
    run, built = case(h)
    alive = weakref.ref(h[{name!r}])
    def made():
        return sum(type(o) is alive() for o in gc.get_objects(0))
    state = {{"before": made(), "inits": 0}}
    def start():
        state["made"] = made() - state["before"]
        cls = alive()
        init = cls.__init__
        def counted(self, *args, **kwargs):
            state["inits"] += 1
            init(self, *args, **kwargs)
        cls.__init__ = counted
        release(copy, h, {name!r})
    def stop():
        state["held"] = alive() is not None
    result, came = collection_at(n, run, start, stop)
    if not came:
        break
    objects = built(result)
    assert len(objects) == {count}, objects
    if 0 < state["made"] < {count}:
        midway += 1
        assert state["held"] and state["inits"] == 0, state
        assert all(type(o) is alive() for o in objects), objects
    del result, objects, run, built
    gc.collect()
    assert alive() is None, n  # what the call built was its last holder
assert midway, n
print("ok")
""")


@pytest.mark.parametrize("rebound", ["42", "type('AppPoint', (P,), {'__init__': lambda self, *a: log.append(a)})"],
                         ids=["int", "app class"])
def test_arc_points_after_a_lookup_rebinds_point(isolated, rebound):
    # Reading the arc's stored points runs app code (a str-subclass key) that rebinds the module's
    # Point: the library's arc answers as an app subclass of it (the generic path) does, each
    # making its points after that code ran.
    check(isolated, f"""
P = g.Point
class AppArc(g.Arc):
    pass
answers = []
for cls in (g.Arc, AppArc):
    g.Point = P
    del log[:]
    arc = cls(P(1.0, 1.0, 0.0), P(3.0, 1.0, 0.0), P(1.0, 3.0, 0.0))
    def ON_LOOKUP():
        g.Point = {rebound}
    hook(arc._orig_end_point, "_x")
    try:
        got = [(type(p).__name__, tuple(p)) for p in arc.discretize(5)]
    except Exception as e:
        got = (type(e).__name__, str(e))
    answers.append((got, len(log)))
g.Point = P
assert answers[0] == answers[1], answers
print("ok")
""")


@pytest.mark.parametrize("code", [
    # inspect.signature of a function without a return annotation, under an app's Signature whose
    # `empty` is a new object at each read: the one read is held while the signature is built.
    """
import inspect
class Meta(type):
    @property
    def empty(cls):
        return object()
class Sig(inspect.Signature, metaclass=Meta):
    def __init__(self, parameters=None, *, return_annotation=None, **kw):
        log.append(type(return_annotation).__name__)
        super().__init__(parameters)
inspect.Signature = Sig
for _ in range(3):
    g.Polyline.__init__.__signature__
assert log == ["object"] * 3, log
""",
    # a gc callback clears every list it finds while the polyline fast path makes its points
    """
pl = g.Polyline([g.Point(float(i), float(i) + 0.5, 0.0) for i in range(40)])
def cb(phase, info):
    if phase == "start":
        for o in gc.get_objects():
            if type(o) is list and len(o) == 120:
                o.clear()
gc.callbacks.append(cb)
gc.set_threshold(1)
pts = pl.points
gc.set_threshold(700)
gc.callbacks.remove(cb)
assert [float(p.x) for p in pts] == [float(i) for i in range(40)]
""",
    # the generic path of intersections_with_polyline walks its list of crossings while each point
    # runs app code, which clears that list
    """
class AppPoint(g.Point):
    armed = True
    def __getitem__(self, i):
        if AppPoint.armed:
            AppPoint.armed = False
            for ref in gc.get_referrers(self):
                if type(ref) is list and len(ref) == 3 and all(type(o) is AppPoint for o in ref):
                    ref.clear()
                    ref.extend([None] * 64)
        return super().__getitem__(i)
n = [0.0]
def crossing(l1, l2, inclusive=False):
    n[0] += 0.25
    return AppPoint(n[0], 0.25)
g.calculate_intersection_bounded_lines = crossing
a = g.Polyline([g.Point(0, 0), g.Point(1, 0)])
b = g.Polyline([g.Point(0, 1), g.Point(0.5, 1), g.Point(1, 1), g.Point(1.5, 1)])
try:
    a.intersections_with_polyline(b)
except TypeError:
    pass  # as the interpreter's own loop meets the cleared list
""",
], ids=["signature", "polyline points", "crossings list"])
def test_values_made_during_a_call_are_held(isolated, code):
    check(isolated, code + 'print("ok")\n')
