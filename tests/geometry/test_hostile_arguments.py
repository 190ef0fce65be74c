"""Every public callable of zarnik.geometry called with hostile arguments ends in a result or a
Python exception: never a crash, never SystemError.

Hostile arguments raise from or run app code in the protocols a body uses (`__eq__`, `__index__`,
`__float__`, `__getitem__`, iteration, attribute lookups), mutate the container being read, or
rebind the module's globals. Then each global a body reads is replaced by a wrongly shaped
substitute (numpy functions returning wrong shapes, dtypes, lists or bytearrays; builtins returning
out-of-range values; classes returning wrong types) under one good call of every callable. Each group of callables runs in a process of its own, so a crash
fails its group and names the last call.
"""
import pytest

GROUPS = 6

RUNNER = r"""
import inspect, sys, warnings
import zarnik.geometry as g

warnings.simplefilter("ignore")
GROUP, GROUPS = int(sys.argv[1]), int(sys.argv[2])
snapshot = dict(vars(g))


def restore():
    module = vars(g)
    for key in [k for k in module if k not in snapshot]:
        del module[key]
    module.update(snapshot)


class Boom(Exception):
    pass


def boom(*args, **kwargs):
    raise Boom("hostile")


def rebind(*args, **kwargs):
    # Drop or replace what bodies look up by name.
    module = vars(g)
    for name in ("np", "math", "Point", "Vector", "Line", "Material", "ISCLOSE_ATOL", "trimesh"):
        module.pop(name, None)
    module["ISCLOSE_RTOL"] = RaisesFloat()
    return 1.0


class RaisesEq:
    __eq__ = __ne__ = __lt__ = __gt__ = __le__ = __ge__ = boom
    __hash__ = object.__hash__


class RaisesIndex:
    __index__ = __int__ = boom


class RaisesFloat(float):
    __float__ = __eq__ = __lt__ = __gt__ = __add__ = __mul__ = __sub__ = boom
    __hash__ = float.__hash__


class RaisesGetitem:
    __getitem__ = __iter__ = boom

    def __len__(self):
        return 3


class ClearsItself(list):
    def __getitem__(self, index):
        self.clear()
        return 1.0

    def __iter__(self):
        self.clear()
        yield 1.0

    def __eq__(self, other):
        self.clear()
        return True

    __hash__ = None


class RebindsGlobals:
    __float__ = __index__ = __eq__ = __getitem__ = rebind
    __hash__ = object.__hash__

    def __len__(self):
        rebind()
        return 3

    def __iter__(self):
        rebind()
        return iter((1.0, 2.0, 3.0))


class K(str):
    # An attribute name whose lookup runs app code that rebinds the globals.
    def __eq__(self, other):
        rebind()
        return str.__eq__(self, other)

    __hash__ = str.__hash__


def hooked_point():
    p = g.Point(1.0, 2.0, 3.0)
    for name in ("_x", "_y", "_z"):
        p.__dict__[K(name)] = p.__dict__.pop(name)
    return p


HOSTILE = [
    RaisesEq, RaisesIndex, lambda: RaisesFloat(1.0), RaisesGetitem, lambda: ClearsItself([1.0, 2.0, 3.0]),
    RebindsGlobals, hooked_point, lambda: float("nan"), lambda: 10**400,
]
FILLERS = [1.0, (1.0, 2.0, 3.0)]


def samples():
    # One instance per class whose methods are also called bound.
    p, q, r = g.Point(0.0, 0.0), g.Point(1.0, 0.0), g.Point(0.0, 1.0)
    made = {
        "Vector": lambda: g.Vector(1.0, 2.0, 3.0), "Point": lambda: g.Point(1.0, 2.0, 3.0),
        "Line": lambda: g.Line(p, q), "Material": lambda: g.Material("m"), "Group": lambda: g.Group([]),
        "Triangle": lambda: g.Triangle(p, q, r), "TriangleAssembly": lambda: g.TriangleAssembly([g.Triangle(p, q, r)]),
        "GeoPoint": lambda: g.GeoPoint(52.0, 5.0),
        "GeoPolyline": lambda: g.GeoPolyline(g.GeoPoint(52.0, 5.0), g.GeoPoint(52.1, 5.1)),
        "GeoPolygon": lambda: g.GeoPolygon(g.GeoPoint(52.0, 5.0), g.GeoPoint(52.1, 5.1), g.GeoPoint(52.0, 5.2)),
    }
    return made


def arity(fn):
    try:
        params = inspect.signature(fn).parameters.values()
    except (TypeError, ValueError):
        return 1
    n = sum(p.kind in (p.POSITIONAL_ONLY, p.POSITIONAL_OR_KEYWORD) for p in params)
    if any(p.kind == p.VAR_POSITIONAL for p in params):
        n += 2
    return max(n, 1)


def callables():
    made = samples()
    out = []
    for name in sorted(n for n in vars(g) if n in g.__all__ or callable(getattr(g, n)) and
                       getattr(getattr(g, n), "__module__", None) == "zarnik.geometry"):
        obj = getattr(g, name)
        if not isinstance(obj, type):
            out.append((name, obj))
            continue
        out.append((name, obj))
        for member_name, member in vars(obj).items():
            label = f"{name}.{member_name}"
            if isinstance(member, staticmethod):
                out.append((label, member.__func__))
            elif isinstance(member, classmethod):
                out.append((label, getattr(obj, member_name)))
            elif isinstance(member, property):
                out.append((label + ".fget", member.fget))
                if member.fset:
                    out.append((label + ".fset", member.fset))
            elif callable(member):
                out.append((label, member))
                if name in made:
                    out.append((label + " (bound)", (lambda m, make: lambda *a: m(make(), *a))(member, made[name])))
    return out


all_callables = callables()
names = sorted({label.split(".")[0].split(" ")[0] for label, _ in all_callables})
mine = set(names[GROUP::GROUPS])
calls = 0
system_errors = []
for label, fn in all_callables:
    if label.split(".")[0].split(" ")[0] not in mine:
        continue
    n = arity(fn) - (1 if label.endswith("(bound)") else 0)
    for k, make in enumerate(HOSTILE):
        shapes = [[make() for _ in range(max(n, 1))]]
        for filler in FILLERS:
            for i in range(n):
                args = [filler] * n
                args[i] = make()
                shapes.append(args)
        for args in shapes:
            print(label, k, file=sys.stderr, flush=True)
            calls += 1
            try:
                fn(*args)
            except SystemError as exc:
                system_errors.append(f"{label} {k}: {exc}")
            except BaseException as exc:
                if isinstance(exc, (KeyboardInterrupt, SystemExit)):
                    raise
            finally:
                restore()


# Wrongly shaped substitutes: each global a native body reads replaced by a value of a plausible
# but wrong kind (numpy functions returning wrong shapes, dtypes, lists or bytearrays; builtins
# returning out-of-range values; classes returning wrong types), then one good call of every
# public callable (good_calls.py) under it.
import importlib.util, numpy
spec = importlib.util.spec_from_file_location("good_calls", sys.argv[3])
good_calls = importlib.util.module_from_spec(spec)
spec.loader.exec_module(good_calls)


class FakeNumpy:
    def __init__(self, **over):
        self.__dict__.update(over)

    def __getattr__(self, name):
        return getattr(numpy, name)


def returning(value):
    return lambda *args, **kwargs: value


WRONG_ARRAYS = [bytearray(1), [], [1.0] * 3, numpy.zeros((2, 2)), numpy.zeros(16, dtype=numpy.int32),
                numpy.zeros((4, 4, 1)), numpy.zeros((4, 4), dtype=numpy.float32), numpy.zeros(0), 7, None]
NUMPY_FUNCTIONS = ["empty", "frombuffer", "matmul", "array", "dot", "zeros", "eye", "identity", "sqrt", "cross",
                   "linalg", "float64", "ndarray", "asarray", "arctan2", "cos", "sin", "atleast_1d", "sum", "unique"]
SUBSTITUTES = [("np." + name, lambda name=name, wrong=wrong: FakeNumpy(**{name: returning(wrong)}))
               for name in NUMPY_FUNCTIONS for wrong in WRONG_ARRAYS]
SUBSTITUTES += [("np.float64", lambda kind=kind: FakeNumpy(float64=kind)) for kind in (int, str, bytearray, tuple)]
SUBSTITUTES += [("np.ndarray", lambda kind=kind: FakeNumpy(ndarray=kind)) for kind in (memoryview, bytearray, list)]
for name, values in [("sorted", [[10**9], [-10**9], [None], ["0"], [2**70], 3]),
                     ("range", [[10**9], [-1], None, "ab"]), ("len", [-1, 10**9, 2**70, "3"]),
                     ("zip", [[42], [(1,)], [(1, 2, 3)], None]), ("min", [10**9, None, "x"]),
                     ("max", [10**9, None, "x"]), ("next", [None, (1,), 42]), ("tee", [(), (1,), None]),
                     ("_current_next", [[42], [(1,)], None]), ("circumference_is_clockwise", [None, [], "x"])]:
    SUBSTITUTES += [(name, lambda value=value: returning(value)) for value in values]
for name in ["Point", "Vector", "Line", "Triangle", "TriangleAssembly", "Polygon", "Polyline", "Material", "Group",
             "Extrusion", "CircularExtrusion", "Arc", "GeoPoint", "Color", "File", "_Mesh", "LineRevolve",
             "ArcRevolve", "RDWGSConverter", "_GLTF"]:
    SUBSTITUTES += [(name, lambda value=value: returning(value)) for value in (42, (1.0,), bytearray(3), None)]
    SUBSTITUTES += [(name, lambda: object), (name, lambda: float)]
for name in ["math", "trimesh", "uuid", "copy", "warnings", "logger", "trimesh_logger"]:
    SUBSTITUTES += [(name, lambda: FakeNumpy()), (name, lambda: 42)]
for name in ["rotation_matrix", "translation_matrix", "scaling_matrix", "reflection_matrix", "unit_vector",
             "get_line_function_parameters", "find_overlap", "point_is_on_bounded_line", "_between_bounds",
             "calculate_intersection_bounded_lines", "calculate_intersection_extended_lines",
             "calculate_intersection_bounded_line_extended_line", "calculate_intersection_extended_line_with_x",
             "line_is_vertical", "line_is_horizontal", "spherical_to_cartesian", "cartesian_to_spherical",
             "surface_area_dome", "points_are_coplanar"]:
    SUBSTITUTES += [(name, lambda value=value: returning(value)) for value in WRONG_ARRAYS[:5] + [(1.0,), "x"]]

mine_substitutes = SUBSTITUTES[GROUP::GROUPS]
for label, make in mine_substitutes:
    name = label.split(".")[0]
    for call_label, call in good_calls.CALLS:
        print(label, call_label, file=sys.stderr, flush=True)
        calls += 1
        vars(g)[name] = make()
        try:
            call()
        except SystemError as exc:
            system_errors.append(f"{label} {call_label}: {exc}")
        except BaseException as exc:
            if isinstance(exc, (KeyboardInterrupt, SystemExit)):
                raise
        finally:
            restore()
print(calls, system_errors)
"""


@pytest.fixture(scope="module")
def runs(tmp_path_factory):
    """All groups started at once, one process each; finished on first use."""
    import pathlib
    import subprocess
    import sys

    script = tmp_path_factory.mktemp("hostile") / "hostile.py"
    script.write_text(RUNNER)
    calls = pathlib.Path(__file__).with_name("good_calls.py")
    processes = [
        subprocess.Popen([sys.executable, str(script), str(group), str(GROUPS), str(calls)], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
        for group in range(GROUPS)
    ]
    yield processes
    for process in processes:
        if process.poll() is None:
            process.kill()
            process.communicate()


@pytest.mark.parametrize("group", range(GROUPS))
def test_hostile_arguments_raise_python_errors(runs, group):
    out, err = runs[group].communicate(timeout=300)
    last_call = err.strip().splitlines()[-1:]
    assert runs[group].returncode == 0, f"crashed after {last_call}: {err[-1500:]}"
    calls, system_errors = out.strip().rsplit("\n", 1)[-1].split(" ", 1)
    assert int(calls) > 0
    assert system_errors == "[]", system_errors


# Crashes once seen: a substitute's result indexed or written into without a check.
REGRESSIONS = {
    "test_substituted_empty_returning_bytearray": """
class FakeNumpy:
    def __getattr__(self, name):
        return (lambda *a, **k: bytearray(1)) if name == "empty" else getattr(numpy, name)
square = [g.Point(0, 0), g.Point(0, 1), g.Point(1, 1), g.Point(1, 0), g.Point(0, 0)]
line = g.Line(g.Point(0, 0, 0), g.Point(1, 2, 3))
expected = g.Extrusion(square, line)._transformation
g.np = FakeNumpy()
# A substituted numpy turns the kernel placement, the one caller of np.empty, off: the generic
# rotation answers, and the substitute's result is never read.
assert numpy.array_equal(g.Extrusion(square, line)._transformation, expected)
""",
    "test_substituted_frombuffer_returning_list": """
class FakeNumpy:
    def __getattr__(self, name):
        return (lambda *a, **k: []) if name == "frombuffer" else getattr(numpy, name)
class AppPolyline(g.Polyline):
    pass
points = [g.Point(float(i), float(i % 7)) for i in range(600)]
polyline, generic = g.Polyline(points), AppPolyline(points)
g.np = FakeNumpy()
# A substituted numpy turns the fast path off: the library's class answers as the generic path does.
assert [tuple(p) for p in polyline.points] == [tuple(p) for p in generic.points]
""",
    "test_substituted_sorted_returning_out_of_range_index": """
class AppPolyline(g.Polyline):
    pass
a = AppPolyline([g.Point(0, 0), g.Point(5, 0)])
b = AppPolyline([g.Point(1, 0), g.Point(3, 0)])
for order, error in [([10**9], IndexError), ([-10**9], IndexError), ([2**70], IndexError), (["0"], TypeError)]:
    g.sorted = lambda seq, key=None: order
    try:
        a.find_overlaps(b)
    except error:
        pass
    else:
        raise AssertionError(order)
g.sorted = lambda seq, key=None: [-1]
assert len(a.find_overlaps(b)) == 1  # a list's own negative index
""",
}


@pytest.mark.parametrize("code", REGRESSIONS.values(), ids=REGRESSIONS.keys())
def test_substitute_results_are_checked(isolated, code):
    result = isolated("import numpy\nimport zarnik.geometry as g\n" + code + "\nprint('ok')")
    assert result.returncode == 0 and result.stdout.strip() == "ok", result.stderr[-2000:]
