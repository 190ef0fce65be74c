"""Results made item by item are never seen half filled: a collection can run at any allocation
while the items are made, and app code it runs (a gc callback) can reach every young list through
gc.get_objects(). Each case clears, from such a callback, the lists of the lengths the fast path
works with, and compares the result with the one made without collections."""
import gc
import io
import math
import operator

import pytest

import zarnik.geometry as g

# Never reached by the collections in the call: the callback leaves gen 2, where everything the
# test made before (the app's stored lists, the expected results) sits after a full collection.
NEVER = 1_000_000_000


def half_filled(o):
    # The collector skips a null item: fewer referents than items is a list half filled.
    return len(gc.get_referents(o)) < len(o)


@pytest.fixture
def clearing():
    """Returns run(call, lengths, which=None) -> (result, half): call() with a collection at nearly
    every allocation whose callback clears each list made during the call of one of `lengths` (and
    for which `which` holds, when given), and `half` the lengths of those it saw half filled."""
    threshold, callbacks = gc.get_threshold(), list(gc.callbacks)

    def run(call, lengths, which=None):
        half = []
        armed = False

        def clear(phase, info):
            if phase != "start" or not armed:
                return
            for o in gc.get_objects(0) + gc.get_objects(1):
                if type(o) is list and o is not half and len(o) in lengths:
                    if half_filled(o):
                        half.append(len(o))
                    if which is None or which(o):
                        o.clear()

        gc.collect()
        gc.callbacks.append(clear)
        gc.set_threshold(1, NEVER, NEVER)
        armed = True
        try:
            result = call()
        finally:
            armed = False
            gc.set_threshold(*threshold)
            gc.callbacks.remove(clear)
        return result, half

    yield run
    gc.set_threshold(*threshold)
    gc.callbacks[:] = callbacks


def coords(points):
    return [(type(p), tuple(p)) for p in points]


def polyline(n=40):
    return g.Polyline([g.Point(float(i), float(i) + 0.5, 0.0) for i in range(n)])


def stored(pl):
    return vars(pl)["_orig_points"]


def test_points(clearing):
    pl = polyline()
    expected = coords(pl.points)
    result, half = clearing(lambda: pl.points, {40})
    assert (coords(result), half) == (expected, [])


# Split and the inclusive part between two points: a token list is the new vertices and the
# caller's very point. Cleared: lists of the vertex counts, not the token lists the parts store.
TOKEN_CASES = {
    "split": lambda pl, q, _: pl.split(q),
    "between": lambda pl, q, end: (pl.get_polyline_between(q, end, inclusive=True),),
}


@pytest.mark.parametrize("name", TOKEN_CASES)
def test_token_lists(clearing, name):
    make = TOKEN_CASES[name]
    pl = polyline()
    q, end = g.Point(9.5, 10.0, 0.0), g.Point(30.5, 31.0, 0.0)
    expected = make(pl, q, end)
    vertices = {sum(p is not q and p is not end for p in stored(part)) for part in expected}
    assert min(vertices) > 1
    result, half = clearing(lambda: make(pl, q, end), vertices)
    assert half == []
    assert [coords(part.points) for part in result] == [coords(part.points) for part in expected]
    # The caller's point itself, where it was.
    assert [[p is q or p is end for p in stored(part)] for part in result] == \
        [[p is q or p is end for p in stored(part)] for part in expected]


def test_intersections_with_x(clearing):
    # Crossings computed on slanted segments, vertex hits on the vertical ones at x = 5.
    xs = [0.0, 10.0, 5.0, 5.0] * 10
    pl = g.Polyline([g.Point(x, float(i), 0.0) for i, x in enumerate(xs)])
    expected = pl.intersections_with_x_location(5.0)
    computed = sum(type(p.z) is int for p in expected)
    assert 0 < computed < len(expected)
    result, half = clearing(lambda: pl.intersections_with_x_location(5.0),
                            {computed, len(expected) - computed, len(expected)})
    assert (coords(result), half) == (coords(expected), [])


def test_arc_discretize(clearing):
    arc = g.Arc(g.Point(0.0, 0.0, 0.0), g.Point(1.0, 0.0, 0.0), g.Point(0.0, 1.0, 0.0))
    expected = arc.discretize(41)
    result, half = clearing(lambda: arc.discretize(41), {41})
    assert (coords(result), half) == (coords(expected), [])


def circle(n=12):
    return g.Polygon([g.Point(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n), 0.0) for k in range(n)])


def triangles(ts):
    return [(coords(t.profile), t.vertices) for t in ts]


# The list of triangles, and each triangle's `profile` and `vertices`: those of the triangles
# already made are complete and the app's, so only lists seen half filled are cleared there.
@pytest.mark.parametrize("lengths, which", [({10}, None), ({3}, half_filled)], ids=["list", "triangle"])
def test_triangles(clearing, lengths, which):
    polygon = circle()
    expected = polygon._triangles()
    assert len(expected) == 10
    result, half = clearing(polygon._triangles, lengths, which)
    assert (triangles(result), half) == (triangles(expected), [])
    assert all(type(t) is g.Triangle for t in result)


class Coordinate:
    """A vertex coordinate whose float() is app code: it clears every list it finds half filled."""

    def __init__(self, value, seen):
        self.value, self.seen = value, seen

    def __float__(self):
        for o in gc.get_objects():
            if type(o) is list and half_filled(o):
                self.seen.append(len(o))
                o.clear()
        return self.value


class VertexLine(str):
    """A line that splits into a keyword and app coordinates."""

    def split(self, *args):
        return ["v", *(Coordinate(float(s), self.seen) for s in str.split(self)[1:])]


def test_obj_vertex():
    seen = []
    line = VertexLine("v 1.5 2.5 3.5\n")
    line.seen = seen

    class File:
        def readlines(self):
            return [line]

    vertices, faces = g._parse_vertices_and_faces_from_obj(File())
    assert (vertices, faces, seen) == ([[1.5, 2.5, 3.5]], [], [])
    assert vertices == g._parse_vertices_and_faces_from_obj(io.StringIO("v 1.5 2.5 3.5\n"))[0]


# Lists a body makes for its own use and reads back while app code runs: that code can empty any
# list it finds through the collector.


class AppPoint(g.Point):
    """Takes the object-level paths."""


def test_simple_polygon_edges(clearing):
    points = [AppPoint(0.0, 0.0), AppPoint(4.0, 0.0), AppPoint(4.0, 3.0), AppPoint(0.0, 3.0)]
    result, _ = clearing(lambda: g.Polygon._is_simple(points), {4}, lambda o: all(type(e) is g.Line for e in o))
    assert result is True


def test_group_add():
    objects = [g.Point(float(i), 0.0, 0.0) for i in range(7)]

    class Children(list):
        def append(self, item):
            for o in gc.get_objects():
                if type(o) is list and o is not objects and len(o) == 7 and all(map(operator.is_, o, objects)):
                    o.clear()
            super().append(item)

    group = g.Group([])
    group._children = Children()
    group.add(objects)
    assert list(group._children) == objects
