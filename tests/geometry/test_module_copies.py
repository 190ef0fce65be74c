"""Fresh copies of the module, loaded as an app's test suite loads them, whose objects outlive the
module object. A module object lands in a garbage cycle easily (a traceback or a frame that holds
it): the fast-path guard must forget the copy's classes when it goes, in whatever order the
collector clears things, and the kept objects keep answering as before."""

LOAD = """
import gc, importlib.util, random
spec = importlib.util.find_spec("zarnik.geometry")

def load(trial):
    junk = [[] for _ in range(trial * 37)]  # moves where the collector's counters stand
    copy = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(copy)
    return copy

def drop(copy):
    cycle = [copy]
    cycle.append(cycle)
"""


def run(isolated, code):
    result = isolated(LOAD + code, timeout=600)
    assert result.returncode == 0, result.stderr[-3000:]
    assert result.stdout.strip() == "ok", result.stdout + result.stderr[-3000:]


def test_polygon_of_a_collected_copy(isolated):
    run(isolated, """
for trial in range(40):
    copy = load(trial)
    P = copy.Point
    poly = copy.Polygon([P(0.0, 0.0), P(4.0, 0.0), P(4.0, 3.0), P(0.0, 3.0)])
    drop(copy)
    del copy, P
    gc.collect()
    assert poly.cross_sectional_area == 12.0
print("ok")
""")


def test_pool_of_objects_from_collected_copies(isolated):
    # The objects of the last twenty copies, their fast paths called at random after each collection.
    run(isolated, """
rng = random.Random(5)
pool, expected = [], None
for trial in range(60):
    copy = load(trial)
    P = copy.Point
    objects = {
        "area": copy.Polygon([P(0.0, 0.0), P(4.0, 0.0), P(4.0, 3.0), P(0.0, 3.0)]),
        "crossings": (copy.Polyline([P(0.0, 0.0), P(2.0, 2.0), P(4.0, 0.0)]), copy.Polyline([P(0.0, 1.0), P(4.0, 1.0)])),
        "arc": copy.Arc(P(0.0, 0.0), P(1.0, 0.0), P(0.0, 1.0)),
        "lines": (copy.calculate_intersection_bounded_lines,
                  copy.Line(P(0.0, 0.0), P(2.0, 2.0)), copy.Line(P(0.0, 2.0), P(2.0, 0.0))),
    }
    pool = (pool + [objects])[-20:]
    drop(copy)
    del copy, P, objects
    gc.collect()
    for _ in range(30):
        objects = rng.choice(pool)
        answers = {
            "area": objects["area"].cross_sectional_area,
            "crossings": [tuple(p) for p in objects["crossings"][0].intersections_with_polyline(objects["crossings"][1])],
            "arc": [tuple(p) for p in objects["arc"].discretize(8)],
            "lines": tuple(objects["lines"][0](*objects["lines"][1:])),
        }
        expected = expected or answers
        assert answers == expected, (answers, expected)
print("ok")
""")


def test_copy_dropped_and_rebound_by_a_collection_inside_fast_paths(isolated):
    # At a collection inside each call, a gc callback drops the last reference to the
    # module copy (its records go) and rebinds its classes to the ordinary module's: the bodies
    # hold what they use, and answer as the copy's code would (plain data compared).
    run(isolated, """
import zarnik.geometry as ordinary

def plain(v):
    if isinstance(v, float):
        return float(v).hex()
    if isinstance(v, (list, tuple)):
        return [plain(x) for x in v]
    if hasattr(v, "points") and not callable(v.points):
        return plain(list(v.points))
    if type(v).__name__ == "Point":
        return plain(tuple(v))
    return v

OPERATIONS = {
    "area": lambda m, P: m.Polygon([P(0.0, 0.0), P(4.0, 0.0), P(4.0, 3.0), P(0.0, 3.0)]).cross_sectional_area,
    "crossings": lambda m, P: m.Polyline([P(0.0, 0.0), P(2.0, 2.0), P(4.0, 0.0)]).intersections_with_polyline(
        m.Polyline([P(0.0, 1.0), P(4.0, 1.0)])),
    "arc": lambda m, P: m.Arc(P(0.0, 0.0), P(1.0, 0.0), P(0.0, 1.0)).discretize(8),
    "lines": lambda m, P: m.calculate_intersection_bounded_lines(m.Line(P(0.0, 0.0), P(2.0, 2.0)),
                                                               m.Line(P(0.0, 2.0), P(2.0, 0.0))),
    "profile": lambda m, P: m.Polyline.get_lowest_or_highest_profile_x(
        m.Polyline([P(0.0, 0.0), P(10.0, 0.0)]), m.Polyline([P(0.0, -1.0), P(10.0, 1.0)]), True),
    "points": lambda m, P: m.Polyline([P(0.0, 0.0), P(2.0, 2.0), P(4.0, 0.0)]).rotate(0.5, (0, 0, 1)).points,
}
firing = []
for name, operation in OPERATIONS.items():
    expected = plain(operation(ordinary, ordinary.Point))
    for trial in range(12):
        holder = [load(trial)]
        h = vars(holder[0])
        m, P = type("M", (), {})(), h["Point"]
        for key in ("Polygon", "Polyline", "Arc", "Line", "calculate_intersection_bounded_lines"):
            setattr(m, key, h[key])
        fired, seen = [], [0]

        def drop(phase, info):
            # at a different collection each trial: from the objects' construction to the call's end
            seen[0] += phase == "start"
            if phase == "start" and not fired and seen[0] == 1 + trial:
                fired.append(True)
                for key in ("Point", "Vector", "Line", "Polyline", "Polygon", "Triangle", "TriangleAssembly"):
                    h[key] = getattr(ordinary, key)
                holder.clear()

        gc.callbacks.append(drop)
        gc.set_threshold(1)
        try:
            got = plain(operation(m, P))
        finally:
            gc.set_threshold(700)
            gc.callbacks.remove(drop)
        assert got == expected, (name, trial, got, expected)
        firing.append(bool(fired))
assert sum(firing) > len(firing) // 3, firing
print("ok")
""")
