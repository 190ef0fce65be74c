"""The fast paths watch what their module's bodies read by name, and nothing else: writes the bodies
never see leave them on, while a global that shadows a builtin they read, or an imported module
whose class now answers attribute lookups its own way, turns them off.

Which path ran is told by the Python-level calls a profile hook counts, which the guard does not
see: the generic path makes objects (and their numpy matrices) on the way that the fast path skips.
Each trigger runs in a fresh interpreter, since some (type hints, a reload) cannot be undone."""
import math
import types

import pytest

import zarnik.geometry as g

PROBE = """
import math, sys
import numpy as np
import zarnik.geometry as g

P = g.Point

class AppPolygon(g.Polygon): pass
class AppPolyline(g.Polyline): pass
class AppArc(g.Arc): pass

OPERATIONS = {
    "polygon": lambda polygon, polyline, arc: polygon(
        [P(0.0, 0.0), P(4.0, 0.0), P(4.0, 3.0), P(2.0, 5.0), P(0.0, 3.0)]).moment_of_inertia,
    "crossings": lambda polygon, polyline, arc: polyline([P(0.0, 0.0), P(2.0, 2.0), P(4.0, 0.0)])
        .intersections_with_polyline(polyline([P(0.0, 1.0), P(4.0, 1.0)])),
    "arc": lambda polygon, polyline, arc: arc(P(1.0, 1.0), P(3.0, 1.0), P(1.0, 3.0)).discretize(5),
}

def calls(family):
    counts = {}
    for name, run in OPERATIONS.items():
        n = [0]
        def profile(frame, event, arg):
            if event == "call":
                n[0] += 1
        sys.setprofile(profile)
        try:
            run(*family)
        finally:
            sys.setprofile(None)
        counts[name] = n[0]
    return counts

library = lambda: calls((g.Polygon, g.Polyline, g.Arc))
fast, generic = library(), calls((AppPolygon, AppPolyline, AppArc))
assert all(fast[k] < generic[k] for k in fast), (fast, generic)

def measure():
    global after, app_after
    after, app_after = library(), calls((AppPolygon, AppPolyline, AppArc))
"""

# Each trigger measures both families once it has acted (inside it, for a block).
STAY_ON = {
    "type hints of a method and a function": """
import typing
typing.get_type_hints(g.Polygon.__init__)
typing.get_type_hints(g.calculate_intersection_bounded_lines)
measure()""",
    "module reloaded": """
import importlib
importlib.reload(g)
measure()""",
    "app attribute on the module": """
g.app_registry = {}
measure()""",
    "unrelated attributes of imported modules and builtins": """
import builtins, warnings
math.app_value = np.app_value = builtins.app_value = warnings.app_value = 1
measure()""",
    "inside catch_warnings": """
import warnings
with warnings.catch_warnings():
    warnings.simplefilter("ignore")
    measure()""",
}

TURN_OFF = {
    "global shadowing a builtin the bodies read": """
g.min = lambda *args, **kwargs: min(*args, **kwargs)
measure()""",
    "global shadowing a builtin, added after a harmless write": """
g.app_registry = {}
library()
g.sorted = sorted
measure()""",
}


def run_probe(isolated, trigger):
    done = isolated(PROBE + trigger + "\nprint(repr((fast, after, app_after)))\n")
    assert done.returncode == 0, done.stderr
    return eval(done.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("trigger", STAY_ON.values(), ids=STAY_ON.keys())
def test_writes_the_bodies_never_read_leave_the_fast_paths_on(isolated, trigger):
    fast, after, app_after = run_probe(isolated, trigger)
    assert after == fast


@pytest.mark.parametrize("trigger", TURN_OFF.values(), ids=TURN_OFF.keys())
def test_a_global_shadowing_a_builtin_turns_them_off(isolated, trigger):
    fast, after, app_after = run_probe(isolated, trigger)
    assert after == app_after


class AppArc(g.Arc):
    pass


class LoudModule(types.ModuleType):
    """Answers `sin` its own way; the module's dict stays as it was."""

    def __getattribute__(self, name):
        if name == "sin":
            return lambda x: 0.5
        return super().__getattribute__(name)


def test_imported_module_given_another_class():
    def points(arc):
        return [tuple(float(c).hex() for c in p) for p in arc(g.Point(1.0, 1.0), g.Point(3.0, 1.0),
                                                              g.Point(1.0, 3.0)).discretize(5)]

    before = points(g.Arc)
    math.__class__ = LoudModule
    try:
        swapped = points(g.Arc), points(AppArc)
    finally:
        math.__class__ = types.ModuleType
    assert swapped[0] == swapped[1] != before
    assert points(g.Arc) == before
