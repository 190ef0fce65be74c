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
