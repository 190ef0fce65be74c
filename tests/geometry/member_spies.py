"""Scenarios over every fast path and the spies of test_member_spies.py, shared with the child
processes that spy on `__new__`: a class whose `__new__` was set and deleted again goes on making
its instances through a lookup that finds `object.__new__`, which then refuses the constructor's
arguments, so a spy on an inherited `__new__` lives only in a process that ends after it.

Run as a script: `classes` prints (pickled) what the generic path calls on any object with every
member of every library class spied; `new CLASS SCENARIO...` what each scenario gives and how often
it calls CLASS.__new__ with that alone spied.
"""
import collections
import importlib.util
import inspect
import pathlib
import pickle
import sys
import types

import zarnik.geometry as g

# The canonical form the guard table compares results in, and its inputs.
_spec = importlib.util.spec_from_file_location(
    "fast_path_guard", pathlib.Path(__file__).with_name("test_fast_path_guard.py"))
_guard = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_guard)
canon, pts, outline, profile = _guard.canon, _guard.pts, _guard.outline, _guard.profile

LIB = g.__name__
P = g.Point

# ---------------------------------------------------------------------------------------------
# Scenarios: each builds its inputs and returns (operation, inputs). The operation calls the
# library's own function, taken before any spy is installed, so the entry itself is never counted.


def own(cls, name):
    """The member `name` of the library class as the class statement made it, unbound."""
    m = inspect.getattr_static(cls, name)
    if isinstance(m, property):
        return inspect.unwrap(m.fget)
    if isinstance(m, classmethod):
        return types.MethodType(inspect.unwrap(m.__func__), cls)
    return inspect.unwrap(getattr(m, "__func__", m))


def on(cls, name, *args):
    fn = own(cls, name)
    return (lambda: fn(*args)), args


def call(fn, *args):
    return (lambda: fn(*args)), args


def line(a, b):
    return g.Line(P(*a), P(*b))


def moved(obj):
    obj.rotate(0.3, (0, 0, 1))
    obj.translate(g.Vector(1.0, 2.0, 0.5))
    return obj


def flat():
    return g.Polyline(pts((0.0, 1.0), (4.0, 1.0)))


def triangles():
    # Shared corners as distinct equal points: the merge compares them with `==`.
    return [g.Triangle(P(0.0, 0.0), P(1.0, 0.0), P(0.0, 1.0)), g.Triangle(P(1.0, 0.0), P(1.0, 1.0), P(0.0, 1.0))]


def scene_mesh(fn):
    def run(obj):
        m = fn(obj)
        return [(part.vertices, part.faces) for part in m.geometry.values()]
    return run


def path_mesh(fn):
    def run(obj):
        m = fn(obj)
        return m.vertices, [e.points for e in m.entities]
    return run


def parts(fn):
    """The caps' points and the walls' triangles an extrusion is made of."""
    def run(obj):
        start, sides, end = fn(obj)
        return start.points, sides._triangles, end.points
    return run


def square():
    return pts((0, 0), (0, 1), (1, 1), (1, 0), (0, 0))


SCENARIOS = {
    "line_start_point": lambda: on(g.Line, "start_point", line((0.0, 1.0), (4.0, 1.0))),
    "line_end_point_moved": lambda: on(g.Line, "end_point", moved(line((0.0, 1.0), (4.0, 1.0)))),
    "line_horizontal": lambda: on(g.Line, "horizontal", line((0.0, 1.0), (4.0, 1.0))),
    "line_vertical": lambda: on(g.Line, "vertical", line((2.0, 0.0), (2.0, 3.0))),
    "line_vertical_moved": lambda: on(g.Line, "vertical", moved(line((2.0, 0.0), (2.0, 3.0)))),
    "line_function": lambda: on(g.Line, "get_line_function_parameters", line((0.0, 0.0), (4.0, 3.0))),
    "line_eq": lambda: on(g.Line, "__eq__", line((0.0, 0.0), (4.0, 3.0)), line((0.0, 0.0), (4.0, 3.0))),
    "bounded_lines": lambda: call(g.calculate_intersection_bounded_lines, line((0.0, 0.0), (4.0, 3.0)),
                                  line((0.0, 3.0), (4.0, 0.5))),
    "bounded_lines_moved": lambda: call(g.calculate_intersection_bounded_lines, moved(line((0.0, 0.0), (4.0, 3.0))),
                                        moved(line((0.0, 3.0), (4.0, 0.5)))),
    "bounded_line_with_y": lambda: call(g.calculate_intersection_bounded_line_with_y, line((0.0, 0.0), (4.0, 3.0)), 1.5),
    "extended_line_with_y": lambda: call(g.calculate_intersection_extended_line_with_y, line((0.0, 0.0), (4.0, 3.0)), 9.0),
    "extended_line_with_x": lambda: call(g.calculate_intersection_extended_line_with_x, line((0.0, 0.0), (4.0, 3.0)), 2.0),
    "extended_lines": lambda: call(g.calculate_intersection_extended_lines, line((0.0, 0.0), (4.0, 3.0)),
                                   line((0.0, 3.0), (4.0, 0.5))),
    "extended_lines_vertical": lambda: call(g.calculate_intersection_extended_lines, line((2.0, 0.0), (2.0, 3.0)),
                                            line((0.0, 3.0), (4.0, 0.5))),
    "bounded_line_extended_line": lambda: call(g.calculate_intersection_bounded_line_extended_line,
                                               line((0.0, 0.0), (4.0, 3.0)), line((0.0, 3.0), (9.0, 0.5))),
    "point_on_line": lambda: call(g.point_is_on_bounded_line, P(2.0, 1.5), line((0.0, 0.0), (4.0, 3.0))),
    "point_on_line_pair": lambda: call(g.point_is_on_bounded_line, P(2.0, 1.5), (P(0.0, 0.0), P(4.0, 3.0))),
    "polygon_mesh": lambda: on(g.Polygon, "_triangle_vertices_and_faces", g.Polygon(outline())),
    "polygon_mesh_facing_down": lambda: on(g.Polygon, "_triangle_vertices_and_faces",
                                           g.Polygon(outline(), surface_orientation=True)),
    "polygon_area": lambda: on(g.Polygon, "cross_sectional_area", g.Polygon(outline())),
    "polygon_centroid": lambda: on(g.Polygon, "centroid", g.Polygon(outline())),
    "polygon_moment": lambda: on(g.Polygon, "moment_of_inertia", g.Polygon(outline())),
    "polygon_triangles": lambda: on(g.Polygon, "_triangles", g.Polygon(outline())),
    "polygon_triangulate": lambda: on(g.Polygon, "_triangulate_by_earclipping", g.Polygon(outline())),
    "polygon_verify": lambda: on(g.Polygon, "_verify", g.Polygon(outline())),
    "polygon_duplicates": lambda: on(g.Polygon, "_check_duplicate_points", g.Polygon(outline())),
    "polygon_clockwise": lambda: on(g.Polygon, "has_clockwise_circumference", g.Polygon(outline())),
    "polygon_is_simple": lambda: on(g.Polygon, "_is_simple", outline()),
    "polygon_new": lambda: call(lambda p: g.Polygon(p).points, outline()),
    "assembly_mesh": lambda: on(g.TriangleAssembly, "_get_vertices_and_faces", g.TriangleAssembly(triangles())),
    "assembly_mesh_unmerged": lambda: on(g.TriangleAssembly, "_get_vertices_and_faces",
                                         g.TriangleAssembly(triangles(), skip_duplicate_vertices_check=True)),
    "assembly_new": lambda: call(lambda t: g.TriangleAssembly(t)._get_vertices_and_faces(), triangles()),
    "polyline_points": lambda: on(g.Polyline, "points", profile()),
    "polyline_points_moved": lambda: on(g.Polyline, "points", moved(profile())),
    "polyline_equal": lambda: on(g.Polyline, "is_equal_to", profile(), profile()),
    "polyline_x_max": lambda: on(g.Polyline, "x_max", profile()),
    "polyline_y_min": lambda: on(g.Polyline, "y_min", profile()),
    "polyline_split": lambda: on(g.Polyline, "split", profile(), P(1.0, 1.0)),
    "polyline_cross": lambda: on(g.Polyline, "intersections_with_polyline", profile(), flat()),
    "polyline_cross_moved": lambda: on(g.Polyline, "intersections_with_polyline", moved(profile()), moved(flat())),
    "polyline_at_x": lambda: on(g.Polyline, "intersections_with_x_location", profile(), 1.0),
    "polyline_on": lambda: on(g.Polyline, "point_is_on_polyline", profile(), P(3.0, 1.0)),
    "polyline_between": lambda: on(g.Polyline, "get_polyline_between", profile(), P(1.0, 1.0), P(3.0, 1.0)),
    "polyline_overlaps": lambda: on(g.Polyline, "find_overlaps", g.Polyline(pts((0.0, 0.0), (1.0, 1.0), (2.0, 2.0))),
                                    g.Polyline(pts((0.5, 0.5), (1.0, 1.0), (1.5, 1.5)))),
    "polyline_profile": lambda: on(g.Polyline, "get_lowest_or_highest_profile_x", profile(), flat(), True),
    "polyline_combine": lambda: on(g.Polyline, "combine_with", profile(), g.Polyline(pts((4.0, 0.0), (6.0, 1.0)))),
    "arc_centre_point": lambda: on(g.Arc, "centre_point", g.Arc(P(1.0, 1.0, 0.0), P(3.0, 1.0, 0.0), P(1.0, 3.0, 0.0))),
    "arc_discretize": lambda: on(g.Arc, "discretize", g.Arc(P(1.0, 1.0, 0.0), P(3.0, 1.0, 0.0), P(1.0, 3.0, 0.0)), 5),
    "arc_discretize_moved": lambda: on(g.Arc, "discretize", moved(g.Arc(P(1.0, 1.0), P(3.0, 1.0), P(1.0, 3.0))), 5),
    "arc_mesh": lambda: call(path_mesh(own(g.Arc, "_to_trimesh")), g.Arc(P(0.0, 0.0), P(1.0, 0.0), P(0.0, 1.0))),
    "arc_revolve": lambda: on(g.ArcRevolve, "_trimesh_linestring", g.Arc(P(2.0, 0.0), P(3.0, 0.0), P(2.0, 1.0)).revolve()),
    "extrusion_mesh": lambda: call(scene_mesh(own(g.Extrusion, "_to_trimesh")),
                                   g.Extrusion(square(), line((0, 0, 0), (1, 2, 3)))),
    "extrusion_walls": lambda: call(parts(own(g.Extrusion, "_create_visualisation_elements")),
                                    g.Extrusion(square(), line((0, 0, 0), (1, 2, 3)))),
    "extrusion_placement": lambda: on(g.Extrusion, "_generate_transformation_matrix",
                                      g.Extrusion(square(), moved(line((0, 0, 0), (1, 2, 3))), 15)),
    "circular_extrusion_placement": lambda: on(g.CircularExtrusion, "_generate_transformation_matrix",
                                               g.CircularExtrusion(0.5, line((0, 0, 0), (1, 2, 3)))),
}

# ---------------------------------------------------------------------------------------------
# Spies

# Found on the type by the interpreter, or bookkeeping: never spied.
NOT_MEMBERS = {"__dict__", "__weakref__", "__module__", "__doc__", "__hash__", "__abstractmethods__", "_abc_impl",
               "__slots__", "__qualname__", "__init_subclass__", "__subclasshook__", "__class_getitem__",
               "__getattribute__", "__getattr__", "__setattr__", "__delattr__"}
# What every object has from `object` that the library's objects answer through the language.
FROM_OBJECT = ("__new__", "__init__", "__eq__", "__ne__")


def library_classes():
    return [c for c in vars(g).values() if isinstance(c, type) and c.__module__ == LIB]


def members(cls):
    """{name: member as stored} for every member found on `cls` that a spy can stand in for."""
    out = {}
    names = {n for k in cls.__mro__ if k.__module__ == LIB for n in vars(k)} | set(FROM_OBJECT)
    for name in names - NOT_MEMBERS:
        owner = next(k for k in cls.__mro__ if name in vars(k))
        if owner.__module__ != LIB and owner is not object:
            continue
        m = vars(owner)[name]
        if isinstance(m, (property, staticmethod, classmethod)) or (callable(m) and not isinstance(m, type)):
            out[name] = m
    return out


# The module's functions: the runtime's native function type, or Python's for any written in Python.
FUNCTION_TYPES = (type(g._current_next), types.FunctionType)
MODULE_FUNCTIONS = [n for n, f in vars(g).items() if isinstance(f, FUNCTION_TYPES) and f.__module__ == LIB]


def counting(log, key):
    def wrap(fn):
        def spy(*args, **kwargs):
            log[key] += 1
            return fn(*args, **kwargs)
        spy.__wrapped__ = fn
        return spy
    return wrap


def spied(m, count):
    """The member `m` with every call through it counted, behaving as `m` otherwise."""
    if isinstance(m, property):
        return property(*(f and count(f) for f in (m.fget, m.fset, m.fdel)), m.__doc__)
    if isinstance(m, (staticmethod, classmethod)):
        return type(m)(count(m.__func__))
    if m is object.__new__:
        return staticmethod(count(lambda cls, *args, **kwargs: object.__new__(cls)))
    if m is object.__init__:
        return count(lambda self, *args, **kwargs: object.__init__(self))
    return count(m)


# The row of a class's metaclass: its `__call__` (what `Cls(...)` runs) and `__instancecheck__`,
# each counted only for that class. Only a heap metaclass (ABCMeta) can be swapped on a class or
# have its members replaced; `type` itself cannot.
METACLASS = "metaclass"
META_MEMBERS = ("__call__", "__instancecheck__")


def swappable(cls):
    return bool(type(cls).__flags__ & (1 << 9))  # Py_TPFLAGS_HEAPTYPE


def metaclass_spies(cls, meta, count):
    """{member: spy} of `meta` for instances of `meta` that are `cls`, counted, as `meta` otherwise."""
    out = {}
    for name in META_MEMBERS:
        library = getattr(meta, name)
        counted = count(library)

        def spy(c, *args, library=library, counted=counted, **kwargs):
            return (counted if c is cls else library)(c, *args, **kwargs)
        out[name] = spy
    return out


def shadowable(cls, name):
    """A member an instance's __dict__ shadows: looked up through the instance, not a data descriptor."""
    return not (name.startswith("__") and name.endswith("__")) and not isinstance(members(cls)[name], property)


def subclass(cls, spies):
    ns = {"__module__": cls.__module__, "__qualname__": cls.__qualname__, **spies}
    if "__eq__" in spies:
        ns["__hash__"] = cls.__hash__  # a class statement defining __eq__ alone would unset it
    return type(cls)(cls.__name__, (cls,), ns)


def graph(roots):
    """Every library object reachable from `roots` through lists, tuples, dicts and instance dicts."""
    seen, found, stack = set(), [], list(roots)
    while stack:
        o = stack.pop()
        if id(o) in seen:
            continue
        seen.add(id(o))
        if isinstance(o, (list, tuple)):
            stack.extend(o)
        elif isinstance(o, dict):
            stack.extend(o.values())
        elif not isinstance(o, type) and type(o).__module__ == LIB:
            found.append(o)
            stack.extend(vars(o).values())
    return found


class Installed:
    """Spies in place for one run; everything undone on exit."""

    def __init__(self):
        self.undo = []

    def on_class(self, cls, name, value):
        saved = vars(cls).get(name, Installed)
        setattr(cls, name, value)
        self.undo.append(lambda: delattr(cls, name) if saved is Installed else setattr(cls, name, saved))

    def on_module(self, name, value):
        saved = vars(g)[name]
        setattr(g, name, value)
        self.undo.append(lambda: setattr(g, name, saved))

    def swap_metaclass(self, cls, count):
        meta = type(cls)
        cls.__class__ = type(meta)("App" + meta.__name__, (meta,), metaclass_spies(cls, meta, count))
        self.undo.append(lambda: setattr(cls, "__class__", meta))

    def on_metaclass(self, cls, count):
        meta = type(cls)
        for name, spy in metaclass_spies(cls, meta, count).items():
            self.on_class(meta, name, spy)

    def retype(self, objs, cls, sub):
        for o in objs:
            if type(o) is cls:
                o.__class__ = sub
                self.undo.append(lambda o=o: setattr(o, "__class__", cls))

    def shadow(self, objs, cls, name, count):
        for o in objs:
            if type(o) is cls:
                o.__dict__[name] = count(getattr(o, name))
                self.undo.append(lambda o=o: o.__dict__.pop(name))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        while self.undo:
            self.undo.pop()()


def run_built(operation, inputs, install):
    with Installed() as spies:
        install(spies, inputs)
        result = operation()
    return canon(result)


def run(scenario, install):
    """canon of the scenario's result with what `install(spies, inputs)` puts in place."""
    return run_built(*SCENARIOS[scenario](), install)


def discover_on_classes():
    """{scenario: {(class name, member)}} the generic path calls on any object, every member of
    every library class spied on the class and every swappable metaclass swapped for a spying one
    (member METACLASS). Installed once for good: this process ends after it."""
    log = collections.Counter()
    table = {cls: members(cls) for cls in library_classes()}  # all found before any is replaced
    for cls, ms in table.items():
        for n, m in ms.items():
            setattr(cls, n, spied(m, counting(log, (cls.__name__, n))))
    for cls in table:
        if swappable(cls):
            Installed().swap_metaclass(cls, counting(log, (cls.__name__, METACLASS)))
    found = {}
    for scenario, build in SCENARIOS.items():
        operation, inputs = build()
        log.clear()
        run_built(operation, inputs, lambda spies, inputs: None)
        found[scenario] = set(log)
    return found


def spy_on_new(cls_name, scenarios):
    """{scenario: (calls of CLASS.__new__, canon of the result)}, the spy installed for good."""
    cls = getattr(g, cls_name)
    log = collections.Counter()
    setattr(cls, "__new__", spied(members(cls)["__new__"], counting(log, "__new__")))
    out = {}
    for scenario in scenarios:
        operation, inputs = SCENARIOS[scenario]()
        log.clear()
        got = run_built(operation, inputs, lambda spies, inputs: None)
        out[scenario] = (log["__new__"], got)
    return out


def in_child(*args):
    """What this file prints when run with `args`, in a fresh interpreter."""
    import subprocess
    done = subprocess.run([sys.executable, __file__, *args], capture_output=True, check=False)
    assert done.returncode == 0, done.stderr.decode()
    return pickle.loads(done.stdout)


if __name__ == "__main__":
    if sys.argv[1] == "classes":
        result = discover_on_classes()
    else:
        result = spy_on_new(sys.argv[2], sys.argv[3:])
    sys.stdout.buffer.write(pickle.dumps(result))
