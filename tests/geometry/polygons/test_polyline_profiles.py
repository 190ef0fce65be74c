"""The lowest or highest profile of two profiles: the profile kernel (the library's own polylines of
plain points) against the object level, bit for bit.

Every case runs the call on `Polyline` and on an app subclass with nothing overridden (the object-level
algorithm over the polylines' members); small ones also with every polyline member at object level (a
substituted `_current_next` turns the polyline kernel off). Results must agree down to the type and the
bits of every stored coordinate, errors by type and message. A count of the objects a call builds
tells the kernel's answers (it builds only the result) from the object level's, so the tables cannot
pass on the object level alone.
"""
import builtins
import contextlib
import random

import pytest

import zarnik.geometry as g
from zarnik.geometry import Point, Polyline


class AppPolyline(Polyline):
    """An app's own polyline class: nothing overridden, so the results must stay the same."""


class ObjectLevel:
    """Within it, every polyline member runs at object level."""

    def __enter__(self):
        self.original = original = g._current_next
        g._current_next = lambda points: original(points)

    def __exit__(self, *exc):
        g._current_next = self.original


@pytest.fixture
def object_level():
    return ObjectLevel()


def stored(polyline, cls):
    """Class and stored coordinates, bit for bit. Joined pieces make a plain Polyline; a result without
    any piece is an empty polyline of the class called (or a plain one, for an empty profile)."""
    kind = "Polyline" if type(polyline) in (Polyline, cls) else type(polyline).__name__
    return (kind, tuple(tuple((type(v).__name__, float(v).hex()) for v in p) for p in polyline._orig_points))


def outcome(cls, a, b, lowest, transform=None, made=contextlib.nullcontext()):
    p, q = cls([Point(*c) for c in a]), cls([Point(*c) for c in b])
    if transform:
        transform(p)
        transform(q)
    try:
        with made:
            result = cls.get_lowest_or_highest_profile_x(p, q, lowest)
        return ("ok", stored(result, cls))
    except Exception as e:  # noqa: BLE001 - both paths must fail alike
        return ("error", type(e).__name__, str(e))


class Tally:
    """Cases compared, and how many of them the kernel answered."""

    def __init__(self, made):
        self.made, self.cases, self.kernel, self.answers, self.points = made, 0, 0, 0, 0

    def compare(self, a, b, lowest, transform=None, literal=None):
        """The outcome on the library's class, after checking it against the object level."""
        mine = outcome(Polyline, a, b, lowest, transform, self.made)
        # the result alone
        self.kernel += mine[0] == "ok" and self.made.count == 1
        assert mine == outcome(AppPolyline, a, b, lowest, transform)
        if literal is not None:
            with literal:
                assert mine == outcome(Polyline, a, b, lowest, transform)
        self.cases += 1
        self.answers += mine[0] == "ok"
        self.points += len(mine[1][1]) if mine[0] == "ok" else 0
        return mine


@pytest.fixture
def tally(transforms_made):
    return Tally(transforms_made)


# --------------------------------------------------------------------------------------
# The documented examples


@pytest.mark.parametrize("a,b,lowest,expected", [
    ([(0, 0), (10, 0)], [(0, -1), (10, 1)], True, [(0, -1), (5, 0), (10, 0)]),
    ([(0, 0), (10, 0)], [(0, -1), (10, 1)], False, [(0, 0), (5, 0), (10, 1)]),
    ([(0, 0), (10, 0)], [(5, 1), (15, 1)], True, [(5, 0), (10, 0)]),
    ([(0, 0), (10, 0)], [(5, 1), (15, 1)], False, [(5, 1), (10, 1)]),
    ([(0, 0), (5, 5), (10, 0)], [(0, 0), (5, 5), (10, 0)], True, [(0, 0), (5, 5), (10, 0)]),
    ([(0, 0), (5, 5), (10, 0)], [(0, 0), (5, 5), (10, 0)], False, [(0, 0), (5, 5), (10, 0)]),
    ([(0, 5), (0, 0), (10, 0)], [(0, 2), (10, 2)], True, [(0, 0), (10, 0)]),
    ([(0, 5), (0, 0), (10, 0)], [(0, 2), (10, 2)], False, [(0, 2), (10, 2)]),
    ([(0, 0), (10, 2)], [(0, 0), (10, -2)], True, [(0, 0), (10, -2)]),
    ([(0, 0), (5, 0)], [(5, 1), (10, 1)], True, []),
    ([], [(5, 1), (10, 1)], True, []),
    ([(0, 0), (1, 0)], [(2, 1), (3, 1)], True, "IndexError"),
    ([(0, 0)], [(0, 1), (3, 1)], True, "IndexError"),
    ([(0, 0), (2, 0), (1, 1)], [], True, "profile_1 is not monotonic ascending in x direction"),
    ([(0, 0), (2, 0)], [(0, 0), (2, 0), (1, 1)], True, "profile_2 is not monotonic ascending in x direction"),
    ([(0, 0, 5), (2, 0, 5)], [(0, 1, 5), (2, 1, 5)], True, "start_point not on given polyline"),
])
def test_documented_examples(tally, object_level, a, b, lowest, expected):
    result = tally.compare(a, b, lowest, literal=object_level)
    if isinstance(expected, str):
        assert result[0] == "error" and expected in result[1:]
    else:
        points = Polyline.get_lowest_or_highest_profile_x(Polyline([Point(*c) for c in a]),
                                                         Polyline([Point(*c) for c in b]), lowest).points
        assert [(float(p.x), float(p.y)) for p in points] == expected


def test_the_kernel_answers_the_plain_examples(tally):
    for lowest in (True, False):
        tally.compare([(0, 0), (10, 0)], [(0, -1), (10, 1)], lowest)
        tally.compare([(0, 5), (0, 0), (10, 0)], [(0, 2), (10, 2)], lowest)
        tally.compare([(0, 0), (5, 5), (10, 0)], [(0, 0), (5, 5), (10, 0)], lowest)
    assert tally.kernel == tally.cases == 6


# --------------------------------------------------------------------------------------
# Random profile pairs


def walk(rnd, n, x0=0.0):
    """Floats: own x breakpoints, a random walk in y."""
    x, y, out = x0, 0.0, []
    for _ in range(n):
        out.append((x, y))
        x += rnd.uniform(0.5, 1.5)
        y += rnd.uniform(-1.0, 1.0)
    return out


def grid(rnd, n):
    """Integers: x steps of 1 or 2, y steps of -1, 0 or 1."""
    x, y, out = 0, 0, []
    for _ in range(n):
        out.append((x, y))
        x += rnd.choice((1, 1, 2))
        y += rnd.choice((-1, 0, 0, 1))
    return out


def beside(a, offsets):
    return [(x, y + d) for (x, y), d in zip(a, offsets)]


def between_vertices(rnd, n):
    return walk(rnd, n), walk(rnd, n, x0=0.37)


def at_vertices(rnd, n):
    a = grid(rnd, n)
    return a, beside(a, [rnd.choice((-1, 0, 1)) for _ in a])


def shared_stretches(rnd, n):
    """Runs along the same line for stretches of 5 to 15 points, with vertices of its own in between."""
    a = [(float(x), float(y)) for x, y in grid(rnd, n)]
    b, i = [], 0
    while i < len(a):
        run = rnd.randint(5, 15)
        offset = rnd.choice((0.0, 0.0, -1.0, 1.5))
        for k in range(i, min(i + run, len(a))):
            b.append((a[k][0], a[k][1] + offset))
            if offset == 0 and k + 1 < len(a) and rnd.random() < 0.5:
                b.append(((a[k][0] + a[k + 1][0]) / 2, (a[k][1] + a[k + 1][1]) / 2))
        i += run
    return a, b


def touching(rnd, n):
    a = walk(rnd, n)
    return a, beside(a, [rnd.choice((0.0, 0.0, 0.5, 1.0)) for _ in a])


def vertical_steps(rnd, n):
    """Steps up and down on both; where the two cross on a step the pieces run backwards on one of
    them, which the algorithm reports as an IndexError."""
    def stepped(profile, chance):
        out = []
        for x, y in profile:
            out.append((x, y))
            if rnd.random() < chance:
                out.append((x, y + rnd.choice((-0.4, -0.2, 0.2, 0.4))))
        return out
    a = walk(rnd, n)
    return stepped(a, 0.3), stepped(beside(a, [rnd.choice((-1.0, 1.0)) * rnd.uniform(0.5, 1.5) for _ in a]), 0.1)


def within_tolerance(rnd, n):
    """Extra vertices closer than the tolerance to others, x stepping back within it, and vertices of
    one profile that lie on the other within it."""
    a = walk(rnd, n)
    near = []
    for x, y in a:
        near.append((x, y))
        if rnd.random() < 0.3:
            near.append((x + rnd.choice((-4e-10, 0.0, 3e-10)), y + rnd.choice((-2e-10, 0.0, 5e-10))))
    b = beside(a, [rnd.choice((-0.7, 0.0, 4e-10, 0.6)) for _ in a])
    return near, b


def shorter(rnd, n):
    a = walk(rnd, n)
    lo = rnd.randint(1, n // 3)
    b = [(x + 0.25, y + rnd.uniform(-0.8, 0.8)) for x, y in a[lo:lo + n // 3]]
    return a, b


def integers(rnd, n):
    a = grid(rnd, n)
    return a, [(x, -y + rnd.choice((0, 1))) for x, y in a[::2]]


KINDS = {
    "crossings between vertices": between_vertices,
    "crossings at vertices": at_vertices,
    "long shared collinear stretches": shared_stretches,
    "touching without crossing": touching,
    "vertical steps": vertical_steps,
    "points closer than the tolerance": within_tolerance,
    "one profile shorter": shorter,
    "integer coordinates": integers,
}


def shifted(p):
    p.translate((3.5, -1.25, 0))


@pytest.mark.parametrize("kind", list(KINDS))
def test_kernel_and_object_level_agree_on_random_profiles(tally, object_level, kind):
    for seed in range(6):
        rnd = random.Random(f"{kind} {seed}")
        small = seed < 2
        a, b = KINDS[kind](rnd, 18 if small else 70)
        for lowest in (True, False):
            for first, second in ((a, b), (b, a)):  # either profile first
                tally.compare(first, second, lowest, literal=object_level if small else None)
            tally.compare(a, b, lowest, transform=shifted)
        # reversed point order is no profile: both report it alike
        assert tally.compare(a[::-1], b, True)[0] == "error"
    assert tally.cases == 42 and tally.answers >= 24 and tally.points > 24 * 10
    # every result came from the kernel; the object level only confirmed the errors
    assert tally.kernel == tally.answers, f"{kind}: the kernel answered {tally.kernel} of {tally.answers}"


@pytest.mark.parametrize("n", [400, 2_000])
def test_kernel_and_object_level_agree_on_long_terrain(tally, n):
    rnd = random.Random(n)
    a, b = walk(rnd, n), walk(rnd, n, x0=0.5)
    b = [(x, 0.3 * y) for x, y in b]
    for lowest in (True, False):
        tally.compare(a, b, lowest)
    assert tally.kernel == 2 and tally.points > n


@pytest.mark.parametrize("a,b,lowest", [
    # vertical parts that double back where the profiles cross: the kernel leaves these to the object level
    ([(0, 0), (0, -2), (1, -2), (1, -1), (2, -2), (3, -1), (4, -2), (5, -1)],
     [(0, 0), (1, 0), (1, -2), (1, -3), (1, -2), (1, -1), (2, -1), (3, 0)], False),
    ([(0, 0), (1, 1), (2, 0), (2, 1), (2, 2), (2, 0), (3, -1), (3, 0)],
     [(0, 0), (1, 0), (2, 0), (2, 2), (2, 0), (2, 1), (3, 0), (3, 1)], True),
    ([(0, 0), (0, -1), (0, 1), (0, 0), (0, -1), (1, -1), (2, 0), (3, 0)],
     [(0, 0), (0, -2), (0, 0), (1, 1), (2, 1), (2, -1), (2, 1), (3, 1)], True),
    # negative zeros read back as positive ones
    ([(-0.0, -0.0), (1.0, -0.0), (2.0, 1.0)], [(-0.0, 0.5), (2.0, -0.0)], True),
    ([(-0.0, -0.0), (1.0, -0.0), (2.0, 1.0)], [(-0.0, 0.5), (2.0, -0.0)], False),
])
def test_kernel_and_object_level_agree_on_odd_profiles(tally, object_level, a, b, lowest):
    assert tally.compare(a, b, lowest, literal=object_level)[0] == "ok"



def _always_second(p1, p2, lowest):
    return p2


@pytest.mark.parametrize("target,name,value,expected", [
    (g, "max", lambda a, b: a, IndexError),  # x_min of the first profile: the second has no point there
    # the bounded-line test on the way calls min with one list
    (g, "min", lambda a, b: 8.0, TypeError),
    (g, "min", lambda *args: 8.0 if len(args) == 2 else builtins.min(*args), [(5.0, 0.0), (8.0, 0.0)]),
    (Polyline, "_find_lowest_or_highest_profile", staticmethod(_always_second), [(5.0, 1.0), (10.0, 1.0)]),
])
def test_substituted_builtins_and_members_are_honoured(monkeypatch, target, name, value, expected):
    monkeypatch.setattr(target, name, value, raising=False)
    for cls in (Polyline, AppPolyline):
        a, b = cls([Point(0, 0), Point(10, 0)]), cls([Point(5, 1), Point(15, 1)])
        if isinstance(expected, type):
            with pytest.raises(expected):
                cls.get_lowest_or_highest_profile_x(a, b, True)
        else:
            result = cls.get_lowest_or_highest_profile_x(a, b, True)
            assert [(float(p.x), float(p.y)) for p in result.points] == expected
