"""calculate_intersection_bounded_lines on 100,000 random segment pairs.

Peers: shapely's LineString.intersection on the same pairs (one call per pair, and shapely's
vectorised intersection over the whole set), and the same calls through the generic path, forced
by an app subclass of Line with nothing overridden. Times are per pair. The generic path runs
on a slice of the pairs: it is two orders of magnitude slower.

Then the results are compared with shapely's. Disagreements are expected where the edge rules
differ: collinear overlaps give None here and a segment in shapely, and contacts within the
closeness tolerances count here but not in shapely's exact predicates.
"""
import math
import random
from collections import Counter

import numpy as np
import shapely
from common import best_time, fmt, report
from shapely.geometry import LineString

from zarnik import geometry as g

N = 100_000
N_GENERIC = 2_000
KINDS = ("crossing", "disjoint", "touching", "collinear", "steep")


class AppLine(g.Line):
    """Forces the generic path: the functions cannot assume the library's own members."""


def random_pairs(n: int, seed: int = 20):
    rnd = random.Random(seed)

    def pt():
        return (rnd.uniform(-100, 100), rnd.uniform(-100, 100))

    pairs = []
    while len(pairs) < n:
        kind = KINDS[len(pairs) % len(KINDS)]
        a, b = pt(), pt()
        if kind == "crossing":  # the midpoints of both segments meet
            m = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
            d = (rnd.uniform(1, 50), rnd.uniform(1, 50))
            c, e = (m[0] - d[0], m[1] + d[1]), (m[0] + d[0], m[1] - d[1])
        elif kind == "disjoint":
            c = (a[0] + 300, a[1])
            e = (b[0] + 300, b[1] + rnd.uniform(-5, 5))
        elif kind == "touching":  # an end point on the other segment, at an end or inside
            t = rnd.choice((0.0, 1.0, 0.25, 0.5))
            c = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
            e = pt()
        elif kind == "collinear":
            s, t = rnd.uniform(-0.5, 1.5), rnd.uniform(-0.5, 1.5)
            c = (a[0] + s * (b[0] - a[0]), a[1] + s * (b[1] - a[1]))
            e = (a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]))
        else:  # steep against shallow, crossing
            x = rnd.uniform(-50, 50)
            a, b = (x, -1000.0), (x + rnd.uniform(1e-6, 1e-3), 1000.0)
            c, e = (x - 1, rnd.uniform(-5, 5)), (x + 1, rnd.uniform(-5, 5))
        if math.dist(a, b) > 1e-6 and math.dist(c, e) > 1e-6:
            pairs.append((kind, a, b, c, e))
    return pairs


def run(fn, pairs):
    return [fn(p, q) for p, q in pairs]


def agree(ours, theirs) -> str:
    """'agree', or the kind of disagreement."""
    if theirs.is_empty:
        return "agree" if ours is None else "point here, empty in shapely"
    if theirs.geom_type != "Point":
        return f"None here, {theirs.geom_type} in shapely" if ours is None else f"point here, {theirs.geom_type}"
    if ours is None:
        return "None here, Point in shapely"
    scale = max(1.0, abs(theirs.x), abs(theirs.y))
    if math.hypot(float(ours.x) - theirs.x, float(ours.y) - theirs.y) <= 1e-9 * scale * 1e3:
        return "agree"
    return "points apart"


def main() -> None:
    pairs = random_pairs(N)
    lines = [(g.Line(a, b), g.Line(c, e)) for _, a, b, c, e in pairs]
    app_lines = [(AppLine(a, b), AppLine(c, e)) for _, a, b, c, e in pairs[:N_GENERIC]]
    strings = [(LineString([a, b]), LineString([c, e])) for _, a, b, c, e in pairs]
    left = np.array([s for s, _ in strings])
    right = np.array([s for _, s in strings])

    fn = g.calculate_intersection_bounded_lines
    ours = best_time(lambda: run(fn, lines), 1, repeat=3) / N
    theirs = best_time(lambda: [s.intersection(t) for s, t in strings], 1, repeat=3) / N
    vectorised = best_time(lambda: shapely.intersection(left, right), 1, repeat=3) / N
    generic = best_time(lambda: run(fn, app_lines), 1, repeat=1) / N_GENERIC
    report("bounded lines, per pair (100k pairs)", ours, "shapely intersection", theirs)
    report("bounded lines, per pair (100k pairs)", ours, "shapely vectorised", vectorised)
    report("bounded lines, per pair", ours, "generic path (subclass)", generic)

    results = run(fn, lines)
    assert [_key(r) for r in results[:N_GENERIC]] == [_key(r) for r in run(fn, app_lines)]
    shapely_results = shapely.intersection(left, right)
    tally = Counter()
    for (kind, *_), r, s in zip(pairs, results, shapely_results):
        verdict = agree(r, s)
        if verdict != "agree":
            tally[(kind, verdict)] += 1
    print(f"disagreements with shapely: {sum(tally.values())} of {N} pairs (ours {fmt(ours)} per pair)")
    for (kind, verdict), count in sorted(tally.items()):
        print(f"  {kind:<10} {verdict:<40} {count:>6}")


def _key(p):
    return None if p is None else (float(p.x).hex(), float(p.y).hex())


if __name__ == "__main__":
    main()
