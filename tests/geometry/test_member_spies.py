"""Spies on every member a fast path may skip: the generic path's calls are what the fast path stands in for.

A spy counts its calls and hands each to the member it replaces. It is installed three ways:
(a) on the library's class, (b) on an app subclass whose objects replace the inputs (the subclass
overrides nothing but the spy), (c) in an input's own `__dict__`, as `mock.patch.object(obj, name)`
does (methods only: properties and special methods are found on the type). Wherever the generic
path reaches a spy in (b), it must reach it in (a) and (c) too, and the result must be the one of
plain use, value for value and type for type. Module functions are spied on by rebinding the global.

The table is discovered, not listed: each scenario runs with its inputs retyped to subclasses whose
every member is a spy (what the generic path calls on the inputs), with every member of every
library class spied on the class (what it calls on the objects it makes too), and with every module
function rebound. REQUIRED keeps the table from shrinking unnoticed.
"""
import collections
import importlib.util
import pathlib

import pytest

import zarnik.geometry as g

_spec = importlib.util.spec_from_file_location("member_spies", pathlib.Path(__file__).with_name("member_spies.py"))
spies = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(spies)

SCENARIOS = spies.SCENARIOS
members, spied, counting, graph, run = spies.members, spies.spied, spies.counting, spies.graph, spies.run

# ---------------------------------------------------------------------------------------------
# Discovery


def discover_on_inputs(scenario):
    """{(class, name)} the generic path calls on inputs of each class, retyped one class at a time."""
    _, inputs = SCENARIOS[scenario]()
    found = set()
    for cls in {type(o) for o in graph(inputs)}:
        log = collections.Counter()

        def install(installed, inputs, cls=cls, log=log):
            sub = spies.subclass(cls, {n: spied(m, counting(log, n)) for n, m in members(cls).items()})
            installed.retype(graph(inputs), cls, sub)

        run(scenario, install)
        found |= {(cls, n) for n in log}
    return found


def discover_globals(scenario):
    log = collections.Counter()

    def install(installed, inputs):
        for n in spies.MODULE_FUNCTIONS:
            installed.on_module(n, counting(log, n)(vars(g)[n]))

    run(scenario, install)
    return set(log)


ON_INPUTS = {s: discover_on_inputs(s) for s in SCENARIOS}
ON_CLASSES = {s: {(getattr(g, c), n) for c, n in found} | ON_INPUTS[s]
              for s, found in spies.in_child("classes").items()}
GLOBALS = {s: discover_globals(s) for s in SCENARIOS}


def rows(table):
    return sorted(((s, cls, n) for s, found in table.items() for cls, n in found),
                  key=lambda r: (r[0], r[1].__name__, r[2]))


CLASS_ROWS = [r for r in rows(ON_CLASSES) if r[2] != spies.METACLASS]
META_ROWS = [(s, cls) for s, cls, n in rows(ON_CLASSES) if n == spies.METACLASS]
INPUT_ROWS = rows(ON_INPUTS)
INSTANCE_ROWS = [r for r in INPUT_ROWS if spies.shadowable(r[1], r[2])]
GLOBAL_ROWS = sorted((s, n) for s, found in GLOBALS.items() for n in found)


def ids(table):
    return [f"{s}-{cls.__name__}.{n}" for s, cls, n in table]


# Members each scenario must at least reach, among them every fault a fast path once had: the
# discovered table holds them all.
REQUIRED = {
    "instance": [
        ("polygon_area", g.Polygon, "_triangles"),
        ("polygon_area", g.Polygon, "_triangulate_by_earclipping"),
        ("polygon_mesh", g.Polygon, "_triangulate_by_earclipping"),
        ("extended_line_with_x", g.Line, "get_line_function_parameters"),
        ("bounded_lines", g.Line, "get_line_function_parameters"),
    ],
    "class": [
        ("assembly_mesh", g.Point, "__eq__"),
        ("assembly_new", g.Point, "__eq__"),
        ("polygon_mesh", g.Point, "__eq__"),
        ("arc_discretize", g.Arc, "centre_point"),
        ("arc_mesh", g.Arc, "discretize"),
        ("arc_revolve", g.Arc, "discretize"),
        ("line_horizontal", g.Line, "start_point"),
        ("line_horizontal", g.Line, "end_point"),
        ("line_vertical_moved", g.Line, "start_point"),
        ("extrusion_mesh", g.Triangle, "__new__"),
        ("extrusion_mesh", g.Point, "__new__"),
        ("extrusion_mesh", g.Triangle, "__init__"),
        *[("extrusion_walls", g.Triangle, n) for n in ("__new__", "__init__")],
        *[("extrusion_walls", g.Point, n) for n in ("__new__", "__init__", "x", "y", "z")],
        *[("extrusion_mesh", g.Point, n) for n in ("x", "y", "z")],
        ("polyline_split", g.Point, "__eq__"),
        ("polyline_profile", g.Point, "__ne__"),
        ("polygon_area", g.Triangle, "area"),
        ("polygon_moment", g.Triangle, "moment_of_inertia"),
        *[("assembly_mesh", g.Point, n) for n in ("x", "y", "z")],
    ],
    "global": [
        ("bounded_lines", "calculate_intersection_bounded_line_extended_line"),
        ("extended_line_with_x", "get_line_function_parameters"),
        ("polygon_mesh", "_current_next"),
        ("arc_discretize", "cartesian_to_spherical"),
        ("arc_revolve", "_current_next"),
        ("extrusion_placement", "rotation_matrix"),
        ("polyline_overlaps", "find_overlap"),
    ],
    # Lines the polyline crossings build and check with isinstance, through Line's metaclass.
    "metaclass": [
        ("polyline_cross", g.Line),
    ],
}


@pytest.mark.parametrize("kind, table", [("instance", INSTANCE_ROWS), ("class", CLASS_ROWS), ("global", GLOBAL_ROWS),
                                         ("metaclass", META_ROWS)])
def test_discovered_table_holds_the_required_members(kind, table):
    assert set(REQUIRED[kind]) - set(table) == set()


def test_every_scenario_reaches_a_spy_on_its_inputs():
    with_inputs = {s for s, build in SCENARIOS.items() if graph(build()[1])}
    assert with_inputs - {s for s, _, _ in INPUT_ROWS} == set()


# ---------------------------------------------------------------------------------------------
# The table

PLAIN = {}


def plain(scenario):
    if scenario not in PLAIN:
        PLAIN[scenario] = run(scenario, lambda installed, inputs: None)
    return PLAIN[scenario]


NEW = {}


def spied_new(scenario, cls):
    """(calls, result) with cls.__new__ spied, from a child process that runs every such row of cls."""
    if cls not in NEW:
        NEW[cls] = spies.in_child("new", cls.__name__, *[s for s, c, n in CLASS_ROWS if c is cls and n == "__new__"])
    return NEW[cls][scenario]


@pytest.mark.parametrize("scenario, cls, name", CLASS_ROWS, ids=ids(CLASS_ROWS))
def test_spy_on_the_library_class(scenario, cls, name):
    if name == "__new__":
        calls, got = spied_new(scenario, cls)
    else:
        log = collections.Counter()
        got = run(scenario, lambda installed, inputs: installed.on_class(cls, name, spied(members(cls)[name],
                                                                                          counting(log, name))))
        calls = log[name]
    assert calls > 0
    assert got == plain(scenario)


@pytest.mark.parametrize("scenario, cls, name", INPUT_ROWS, ids=ids(INPUT_ROWS))
def test_spy_on_an_app_subclass(scenario, cls, name):
    log = collections.Counter()

    def install(installed, inputs):
        sub = spies.subclass(cls, {name: spied(members(cls)[name], counting(log, name))})
        installed.retype(graph(inputs), cls, sub)

    got = run(scenario, install)
    assert log[name] > 0
    assert got == plain(scenario)


@pytest.mark.parametrize("scenario, cls, name", INSTANCE_ROWS, ids=ids(INSTANCE_ROWS))
def test_spy_on_the_instance(scenario, cls, name):
    log = collections.Counter()
    got = run(scenario, lambda installed, inputs: installed.shadow(graph(inputs), cls, name, counting(log, name)))
    assert log[name] > 0
    assert got == plain(scenario)


@pytest.mark.parametrize("scenario, name", GLOBAL_ROWS, ids=[f"{s}-{n}" for s, n in GLOBAL_ROWS])
def test_spy_on_a_module_function(scenario, name):
    log = collections.Counter()
    got = run(scenario, lambda installed, inputs: installed.on_module(name, counting(log, name)(vars(g)[name])))
    assert log[name] > 0
    assert got == plain(scenario)


@pytest.mark.parametrize("how", ["swapped", "member replaced"])
@pytest.mark.parametrize("scenario, cls", META_ROWS, ids=[f"{s}-{cls.__name__}" for s, cls in META_ROWS])
def test_spy_on_the_metaclass(scenario, cls, how):
    # The class, its dict and its version tag stay as they were: only its metaclass changes.
    log = collections.Counter()
    count = counting(log, spies.METACLASS)
    if how == "swapped":
        got = run(scenario, lambda installed, inputs: installed.swap_metaclass(cls, count))
    else:
        got = run(scenario, lambda installed, inputs: installed.on_metaclass(cls, count))
    assert log[spies.METACLASS] > 0
    assert got == plain(scenario)


def test_spies_are_undone():
    # Every case leaves the library as it found it: no spy stays on a class or the module.
    for cls in spies.library_classes():
        for name, m in vars(cls).items():
            fns = (m.fget, m.fset) if isinstance(m, property) else (getattr(m, "__func__", m),)
            assert not any(getattr(f, "__qualname__", "").endswith("spy") for f in fns), (cls, name)
    for name in spies.MODULE_FUNCTIONS:
        assert not vars(g)[name].__qualname__.endswith("spy"), name
