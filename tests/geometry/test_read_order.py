"""The generic paths read an app's values in the order the written expressions give.

Every input is an app subclass whose properties (or numbers, whose comparisons) note each use in
one shared log as "<object>.<name>"; app classes force the object-level bodies. A case states the
log the expression order gives: `(p2.y - p3.y) * (p1.x - p3.x)` reads p2.y, p3.y, p1.x, p3.x, and
`a.start_point == b.start_point` reads a's before b's.
"""
import pytest

import zarnik.geometry as geometry
from zarnik.geometry import Arc, ArcRevolve, Line, Point, Polygon, Polyline

LOG = []


def reads(text):
    return text.split()


class Num(float):
    """A coordinate that notes its comparisons and subtractions as "<name><op>"."""

    def __new__(cls, value, name):
        self = super().__new__(cls, value)
        self.name = name
        return self

    def __lt__(self, other):
        LOG.append(f"{self.name}<")
        return float(self) < float(other)

    def __gt__(self, other):
        LOG.append(f"{self.name}>")
        return float(self) > float(other)

    def __sub__(self, other):
        LOG.append(f"{self.name}-")
        return float(self) - float(other)


class SpyPoint(Point):
    """Notes its x and y reads; `numbers` hands out Nums named after the point."""

    numbers = False

    def named(self, name):
        self.name = name
        return self

    def _read(self, axis, value):
        LOG.append(f"{self.name}.{axis}")
        return Num(value, f"{self.name}.{axis}") if self.numbers else value

    @property
    def x(self):
        return self._read("x", super().x)

    @property
    def y(self):
        return self._read("y", super().y)


class ComparingPoint(SpyPoint):
    numbers = True


def spy(name, *xyz, point=SpyPoint):
    return point(*xyz).named(name)


class SpyLine(Line):
    """Notes its end reads and returns the very points it was given."""

    def __init__(self, name, start, end):
        super().__init__(start, end)
        self.name, self._ends = name, (start, end)

    @property
    def start_point(self):
        LOG.append(f"{self.name}.start_point")
        return self._ends[0]

    @property
    def end_point(self):
        LOG.append(f"{self.name}.end_point")
        return self._ends[1]


class SpyPolyline(Polyline):
    """Notes its points reads; no overlaps, so combine_with joins by the ends alone."""

    def __init__(self, name, points):
        super().__init__([Point(*p) for p in points])
        self.name = name

    @property
    def points(self):
        LOG.append(f"{self.name}.points")
        return super().points

    def find_overlaps(self, other):
        return []


class SpyArc(Arc):
    """An arc whose defining points are the app's own."""

    def __init__(self, centre, start, end, discretized=()):
        super().__init__(centre, start, end)
        self._spies = {"centre_point": centre, "start_point": start, "end_point": end}
        self._discretized = list(discretized)

    def _spied(self, name):
        LOG.append(f"arc.{name}")
        return self._spies[name]

    centre_point = property(lambda self: self._spied("centre_point"))
    start_point = property(lambda self: self._spied("start_point"))
    end_point = property(lambda self: self._spied("end_point"))

    def discretize(self, num=None):
        return self._discretized


class SpyPolygon(Polygon):
    """Ear clipping on the objects; each _in_triangle call's own reads are kept apart."""

    calls = []

    @staticmethod
    def _in_triangle(p1, p2, p3, p):
        LOG.clear()
        result = Polygon._in_triangle(p1, p2, p3, p)
        SpyPolygon.calls.append(((p1, p2, p3, p), list(LOG)))
        return result


def in_triangle_order(p1, p2, p3, p):
    """The reads of the barycentric test, as its formula is written."""
    n = lambda q, a: f"{q.name}.{a}"  # noqa: E731
    denominator = [n(p2, "y"), n(p3, "y"), n(p1, "x"), n(p3, "x"), n(p3, "x"), n(p2, "x"), n(p1, "y"), n(p3, "y")]
    alpha = [n(p2, "y"), n(p3, "y"), n(p, "x"), n(p3, "x"), n(p3, "x"), n(p2, "x"), n(p, "y"), n(p3, "y")]
    beta = [n(p3, "y"), n(p1, "y"), n(p, "x"), n(p3, "x"), n(p1, "x"), n(p3, "x"), n(p, "y"), n(p3, "y")]
    return denominator + alpha + beta


def test_triangulation_reads_each_in_triangle_in_formula_order():
    SpyPolygon.calls.clear()
    corners = [spy(name, x, y) for name, x, y in [("A", 0, 0), ("B", 2, 0), ("C", 2, 1), ("D", 1, 0.5), ("E", 0, 1)]]
    LOG.clear()
    SpyPolygon(corners)._triangles()
    assert SpyPolygon.calls
    for args, log in SpyPolygon.calls:
        assert log == in_triangle_order(*args)


def line_eq():
    a = SpyLine("a", Point(0, 0), Point(1, 0))
    b = SpyLine("b", Point(0, 0), Point(1, 0))
    LOG.clear()
    assert a == b


def horizontal():
    line = SpyLine("l", spy("S", 0, 1), spy("E", 2, 1))
    LOG.clear()
    assert line.horizontal


class LoggedPair(tuple):
    def __new__(cls, name, values):
        self = super().__new__(cls, values)
        self.name = name
        return self

    def __getitem__(self, index):
        LOG.append(f"{self.name}[{index}]")
        return super().__getitem__(index)


class SignedLine(Line):
    """Hands back its overlap pairs as sequences that note their item reads."""

    def _check_overlap_sign_x(self, overlap):
        return LoggedPair("ox", super()._check_overlap_sign_x(overlap))

    def _check_overlap_sign_y(self, overlap):
        LOG.clear()
        return LoggedPair("oy", super()._check_overlap_sign_y(overlap))


def find_overlap():
    overlap = SignedLine((0, 0), (2, 2)).find_overlap(SignedLine((1, 1), (3, 3)))
    assert isinstance(overlap, Line)


def combine(self_points, other_points):
    def run():
        a = SpyPolyline("A", self_points)
        b = SpyPolyline("B", other_points)
        LOG.clear()
        a.combine_with(b)
    return run


def bounded_lines():
    l1 = SpyLine("l1", spy("s1", 0, 0, point=ComparingPoint), spy("e1", 1, 0, point=ComparingPoint))
    l2 = SpyLine("l2", spy("s2", 2, 0, point=ComparingPoint), spy("e2", 3, 1, point=ComparingPoint))
    LOG.clear()
    assert geometry.calculate_intersection_bounded_lines(l1, l2) is None


def line_revolve():
    line = SpyLine("l", spy("S", 1, 0, point=ComparingPoint), spy("E", 2, 3, point=ComparingPoint))
    revolve = geometry.LineRevolve(line)
    LOG.clear()
    revolve.surface_area


def arc_revolve(measure):
    def run():
        centre, start, end = spy("C", 1, 0), spy("S", 2, 1), spy("E", 2, -1)
        revolve = ArcRevolve(SpyArc(centre, start, end))
        LOG.clear()
        getattr(revolve, measure)
    return run


def arc_outline():
    arc = SpyArc(Point(0, 0), Point(1, 0), Point(0, 1), [spy("P", 1, 0), spy("Q", 0, 1), spy("R", -1, 0)])
    revolve = ArcRevolve(arc)
    LOG.clear()
    revolve._trimesh_linestring


RELATIVE = "arc.start_point arc.end_point arc.centre_point S.x C.x S.y C.y E.x C.x E.y C.y"

CASES = [
    pytest.param(line_eq, "a.start_point b.start_point a.end_point b.end_point", id="Line.__eq__"),
    pytest.param(horizontal, "l.start_point l.end_point S.y E.y S.x E.x", id="Line.horizontal"),
    pytest.param(find_overlap, "ox[0] oy[0] ox[1] oy[1]", id="Line.find_overlap-items"),
    # combine_with's end tests, then _concatenate's (whose own reads come one statement each)
    pytest.param(combine([(0, 0), (1, 0)], [(1, 0), (2, 1)]),
                 "A.points B.points A.points B.points"
                 " A.points B.points A.points B.points A.points A.points B.points",
                 id="combine_with-end-to-start"),
    pytest.param(combine([(0, 0), (1, 0)], [(2, 1), (1, 0)]),
                 "A.points B.points A.points B.points A.points B.points"
                 " B.points A.points A.points A.points A.points",
                 id="combine_with-end-to-end"),
    pytest.param(combine([(1, 0), (2, 1)], [(0, 0), (1, 0)]),
                 "A.points B.points A.points B.points A.points B.points A.points B.points"
                 " B.points A.points B.points A.points B.points B.points A.points",
                 id="combine_with-start-to-end"),
    pytest.param(bounded_lines,
                 "l1.start_point s1.x l1.end_point e1.x l2.start_point s2.x l2.end_point e2.x"
                 " l1.start_point s1.y l1.end_point e1.y l2.start_point s2.y l2.end_point e2.y"
                 " e1.x> e2.x< e1.x<",
                 id="bounded_lines-max-then-min"),
    # the ends, the slope (E.y - S.y) / (E.x - S.x) and intercept, then min and max of the heights
    pytest.param(line_revolve, "l.start_point l.end_point S.x S.y E.x E.y E.y- E.x- S.y- E.y< S.y<",
                 id="LineRevolve.surface_area"),
    pytest.param(arc_revolve("height"), RELATIVE, id="ArcRevolve.height"),
    # the orientation test, the centre's x, then Arc.radius's own reads
    pytest.param(arc_revolve("inner_volume"), RELATIVE + " C.x E.y S.y C.x arc.centre_point arc.start_point",
                 id="ArcRevolve.inner_volume"),
    pytest.param(arc_outline, "Q.x P.x Q.y P.y R.x Q.x R.y Q.y P.x R.x P.y R.y P.x P.y Q.x Q.y R.x R.y",
                 id="ArcRevolve._trimesh_linestring"),
]


@pytest.mark.parametrize("run, expected", CASES)
def test_reads_follow_the_written_order(run, expected):
    run()
    assert LOG == reads(expected)


def test_simple_outline_reads_each_edge_pair_in_order(monkeypatch):
    names = {(0.0, 0.0): "A", (1.0, 0.0): "B", (0.0, 1.0): "C"}

    class NamedLine(SpyLine):
        def __init__(self, start, end):
            super().__init__(names[start.x, start.y] + names[end.x, end.y], start, end)

    # Every pair of edges touches, so each pair's shared-end test runs.
    monkeypatch.setattr(geometry, "Line", NamedLine)
    monkeypatch.setattr(geometry, "calculate_intersection_bounded_lines", lambda l1, l2: "touch")
    LOG.clear()
    assert Polygon._is_simple([Point(0, 0), Point(1, 0), Point(0, 1)]) is True
    assert LOG == reads(
        "AB.end_point BC.start_point"
        " AB.end_point CA.start_point CA.end_point AB.start_point"
        " BC.end_point AB.start_point AB.end_point BC.start_point"
        " BC.end_point CA.start_point"
        " CA.end_point AB.start_point"
        " CA.end_point BC.start_point BC.end_point CA.start_point"
    )


def test_split_builds_the_part_before_the_point_first(monkeypatch):
    class BuiltPolyline(Polyline):
        def __init__(self, points):
            LOG.append(f"Polyline({len(points)})")
            super().__init__(points)

    polyline = SpyPolyline("A", [(0, 0), (1, 0), (2, 0), (3, 0)])
    monkeypatch.setattr(geometry, "Polyline", BuiltPolyline)
    LOG.clear()
    polyline.split(Point(1, 0))
    assert [entry for entry in LOG if entry.startswith("Polyline(")] == ["Polyline(2)", "Polyline(3)"]
