"""A value read from a dict stays the body's own while a later lookup runs app code.

A key that is a str subclass with its own `__eq__` and the text of a name is compared when that
name is looked up in the same dict (module globals, an instance's `__dict__`). Its `__eq__`
replaces or removes an entry the body has already read, then makes many look-alike objects, so
that freed memory is taken over. The answer must be the one of the state before the lookup or
after it, never a third. Each case runs in a process of its own: a use after the free may crash.
"""
import textwrap

import pytest

PRELUDE = """
import numpy
import zarnik.geometry as g

class K(str):
    hook = None
    runs = 0
    def __eq__(self, other):
        hook, K.hook = K.hook, None
        if hook is not None:
            K.runs += 1
            hook()
        return str.__eq__(self, other)
    __hash__ = str.__hash__

def rekey(d, name):
    d[K(name)] = d.pop(name)

def plain(v):
    if isinstance(v, (list, tuple)):
        return [plain(i) for i in v]
    if isinstance(v, g.Point):
        return ("Point", repr(v.x), repr(v.y), repr(v.z))
    return repr(v)

def outcome(call):
    try:
        return plain(call())
    except Exception as e:
        return (type(e).__name__, str(e))

junk = []
P = g.Point
"""

TEMPLATE = """
{setup}
def hook():
{hook}
before = outcome(lambda: {call})
rekey({dict}, {key!r})
K.hook = hook
got = outcome(lambda: {call})
assert K.runs, "the key was never compared"
K.hook = None
after = outcome(lambda: {call})
assert got in (before, after), (got, before, after)
print("ok")
"""

# The module's tolerance read first, held only by the globals; the hook makes it the same number
# anew, and the floats made after it would make the first line horizontal and merge two vertices.
NEW_RTOL = """
g.ISCLOSE_RTOL = float("1e-9")
junk.extend(float("0.5") for _ in range(1000))
"""

# (case, setup, dict, key, hook, call)
CASES = [
    ("tolerance-line", """
line = g.Line(P(0.0, 10.0), P(1.0, 11.0))
g.ISCLOSE_RTOL = float("1e-9")
""", "g.__dict__", "ISCLOSE_ATOL", NEW_RTOL, "line.horizontal"),
    ("tolerance-assembly", """
assembly = g.TriangleAssembly([g.Triangle(P(0, 0, 0), P(1, 0, 0), P(0, 1, 10)),
                               g.Triangle(P(0, 0, 20), P(1, 0, 20), P(0, 1, 10.5))])
g.ISCLOSE_RTOL = float("1e-9")
""", "g.__dict__", "ISCLOSE_ATOL", NEW_RTOL, "assembly._get_vertices_and_faces()"),
    ("line-start", "line = g.Line(P(1.0, 2.0), P(3.0, 5.0))", "line.__dict__", "_orig_end_point", """
line.__dict__["_orig_start_point"] = P(0.0, 1.0)
junk.extend(P(7.0, -3.0) for _ in range(500))
""", "line.get_line_function_parameters()"),
    ("line-end", "line = g.Line(P(1.0, 2.0), P(3.0, 5.0))", "line.__dict__", "_transformation", """
line.__dict__["_orig_end_point"] = P(2.0, 4.0)
junk.extend(P(7.0, -3.0) for _ in range(500))
""", "line.get_line_function_parameters()"),
    # The second hook runs only if the point's coordinates are looked up twice in one reading.
    ("point-read-twice", """
line = g.Line(P(1.0, 2.0, 3.0), P(3.0, 5.0, 1.0))
line.translate(g.Vector(1.0, 0.0, 0.0))
def drop_z():
    del line._orig_start_point.__dict__["_z"]
""", "line._orig_start_point.__dict__", "_y", "    K.hook = drop_z", "line.get_line_function_parameters()"),
    ("arc-matrix", """
arc = g.Arc(P(0.0, 0.0), P(1.0, 0.0), P(0.0, 1.0))
arc.translate(g.Vector(1.0, 2.0, 0.0))
""", "arc.__dict__", "_short_arc", """
arc.__dict__["_transformation"] = numpy.identity(4)
junk.extend(numpy.diag([5.0, 6.0, 7.0, 1.0]) for _ in range(500))
""", "arc.discretize(4)"),
    ("line-of-points-list", "ends = [P(0.0, 0.0), P(2.0, 2.0)]", "ends[0].__dict__", "_y", """
ends.clear()
junk.extend([P(5.0, 0.0), P(5.0, 0.0)] for _ in range(500))
""", "g.point_is_on_bounded_line(P(1.0, 1.0), ends)"),
    ("polyline-points", "poly = g.Polyline([P(0.0, 0.0), P(2.0, 0.0), P(4.0, 2.0)])",
     "poly._orig_points[0].__dict__", "_y", """
poly._orig_points.clear()
junk.extend([P(5.0, 5.0), P(6.0, 6.0), P(7.0, 7.0)] for _ in range(500))
""", "poly.intersections_with_x_location(1.0)"),
]


@pytest.mark.parametrize("setup, dict_, key, hook, call", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_value_read_is_held_across_a_later_lookup(isolated, setup, dict_, key, hook, call):
    code = PRELUDE + TEMPLATE.format(setup=setup, dict=dict_, key=key, hook=textwrap.indent(hook.strip(), "    "),
                                     call=call)
    result = isolated(code)
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.strip() == "ok", result.stdout + result.stderr[-2000:]
