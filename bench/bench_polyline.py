"""Polyline queries on terrain-like random walks.

Workloads: `intersections_with_polyline` of two profiles of 1,000, 5,000 and 20,000 points, in
pairs with few crossings (two independent walks apart) and with about n/2 crossings (a zigzag
around the first walk); `point_is_on_polyline`, and 1,000 calls each of `split` and
`get_polyline_between`, on a 10,000-point profile.

Peers: the generic path (an app subclass of Polyline with nothing overridden: the same
algorithms through the polyline's members) and shapely (`LineString.intersection`,
`LineString.dwithin`, `shapely.ops.split`, `shapely.ops.substring`). Shapely answers
different questions at the edges (exact predicates, no tolerance, no ordering rules), so its
times are a yardstick, not a twin.

The generic intersection loop is quadratic and rebuilds the other polyline's lines for every
segment (as the algorithm reads them), about 37 s at 1,000 points; it is measured at 150 and
300 points and its n^2 fit is printed for 5,000, marked as extrapolated.
"""
import math
import random

from common import best_time, fmt, report
from shapely import ops
from shapely.geometry import LineString
from shapely.geometry import Point as SPoint

from zarnik.geometry import Point, Polyline

SIZES = (1_000, 5_000, 20_000)
N_SPLIT = 10_000
CALLS = 1_000


class AppPolyline(Polyline):
    """Forces the generic path."""


def walk(n, seed, y0=0.0):
    rnd = random.Random(seed)
    x, y, out = 0.0, y0, []
    for _ in range(n):
        out.append((x, y))
        x += rnd.uniform(0.5, 1.5)
        y += rnd.uniform(-1.0, 1.0)
    return out


def zigzag(a, d=0.3):
    """Midpoints of `a`, lifted and lowered in pairs: a crossing on about every other segment."""
    out = []
    for i in range(len(a) - 1):
        s = d if (i // 2) % 2 == 0 else -d
        out.append(((a[i][0] + a[i + 1][0]) / 2, (a[i][1] + a[i + 1][1]) / 2 + s))
    return out


def profile(coords, cls=Polyline):
    return cls([Point(x, y) for x, y in coords])


def pair(n, kind):
    a = walk(n, 1)
    b = walk(n, 2, y0=8.0) if kind == "few" else zigzag(a)
    return a, b


def exponent(t1, t2, n1, n2):
    return math.log(t2 / t1) / math.log(n2 / n1)


def intersections():
    growth = {}
    for kind in ("few", "many"):
        for n in SIZES:
            a, b = pair(n, kind)
            pa, pb = profile(a), profile(b)
            sa, sb = LineString(a), LineString(b)
            crossings = len(pa.intersections_with_polyline(pb))
            number = max(1, 20_000 // n)
            ours = best_time(lambda: pa.intersections_with_polyline(pb), number, repeat=3)
            theirs = best_time(lambda: sa.intersection(sb), number, repeat=3)
            growth[(kind, n)] = ours
            report(f"intersections {kind:<4} n={n:<6} ({crossings} crossings)", ours, "shapely intersection", theirs)
        for n1, n2 in zip(SIZES, SIZES[1:]):
            e = exponent(growth[(kind, n1)], growth[(kind, n2)], n1, n2)
            print(f"  growth {kind}: n {n1} -> {n2}: time x{growth[(kind, n2)] / growth[(kind, n1)]:.1f} (n^{e:.2f})")
    # The generic path, quadratic: measured small, fitted to n^2.
    small = {}
    for n in (150, 300):
        a, b = pair(n, "many")
        pa, pb = profile(a, AppPolyline), profile(b, AppPolyline)
        small[n] = best_time(lambda: pa.intersections_with_polyline(pb), 1, repeat=1)
        print(f"  generic intersections many n={n}: {fmt(small[n])} (n^2 fit exponent so far)")
    print(f"  generic growth 150 -> 300: n^{exponent(small[150], small[300], 150, 300):.2f}")
    generic_5000 = small[300] * (5_000 / 300) ** 2
    report("intersections many n=5000", growth[("many", 5_000)], "generic (n^2 extrapolated)", generic_5000)


def on_polyline_and_cuts():
    coords = walk(N_SPLIT, 3)
    p, app, line = profile(coords), profile(coords, AppPolyline), LineString(coords)
    rnd = random.Random(4)
    # probes on segments far along the profile, so that every scan is long
    at = [rnd.randrange(N_SPLIT // 2, N_SPLIT - 1) for _ in range(CALLS)]
    probes = [((coords[i][0] + coords[i + 1][0]) / 2, (coords[i][1] + coords[i + 1][1]) / 2) for i in at]
    points = [Point(*q) for q in probes]
    spoints = [SPoint(*q) for q in probes]

    ours = best_time(lambda: [p.point_is_on_polyline(q) for q in points[:100]], 1, repeat=3) / 100
    theirs = best_time(lambda: [line.dwithin(q, 1e-9) for q in spoints[:100]], 1, repeat=3) / 100
    generic = best_time(lambda: [app.point_is_on_polyline(q) for q in points[:3]], 1, repeat=1) / 3
    report("point_is_on_polyline n=10000, per call", ours, "shapely dwithin", theirs)
    report("point_is_on_polyline n=10000, per call", ours, "generic path", generic)

    ours = best_time(lambda: [p.split(q) for q in points], 1, repeat=1)
    theirs = best_time(lambda: [ops.split(line, q) for q in spoints], 1, repeat=1)
    generic = best_time(lambda: [app.split(q) for q in points[:3]], 1, repeat=1) * CALLS / 3
    report(f"split x{CALLS} n=10000", ours, "shapely ops.split", theirs)
    report(f"split x{CALLS} n=10000", ours, "generic path (3 calls, scaled)", generic)

    # pieces of about 200 points: start before end along the profile
    spans = [(points[k], Point(*coords[min(at[k] + 200, N_SPLIT - 1)])) for k in range(CALLS)]
    distances = [(line.project(SPoint(s.x, s.y)), line.project(SPoint(e.x, e.y))) for s, e in spans]
    ours = best_time(lambda: [p.get_polyline_between(s, e) for s, e in spans], 1, repeat=1)
    theirs = best_time(lambda: [ops.substring(line, d0, d1) for d0, d1 in distances], 1, repeat=1)
    generic = best_time(lambda: [app.get_polyline_between(s, e) for s, e in spans[:3]], 1, repeat=1) * CALLS / 3
    report(f"get_polyline_between x{CALLS} n=10000", ours, "shapely ops.substring", theirs)
    report(f"get_polyline_between x{CALLS} n=10000", ours, "generic path (3 calls, scaled)", generic)

    # how the single-call cost grows with n
    print("  growth per call (ours):")
    previous = None
    for n in SIZES:
        c = walk(n, 5)
        q = profile(c)
        mid = Point((c[n - 2][0] + c[n - 1][0]) / 2, (c[n - 2][1] + c[n - 1][1]) / 2)
        start = Point(*c[n // 3])
        times = (
            best_time(lambda: q.point_is_on_polyline(mid), 5, repeat=3),
            best_time(lambda: q.split(mid), 3, repeat=3),
            best_time(lambda: q.get_polyline_between(start, mid), 3, repeat=3),
        )
        line = "    n={:<6} on {:>9}  split {:>9}  between {:>9}".format(n, *(fmt(t) for t in times))
        if previous:
            line += "  (n^{:.2f}, n^{:.2f}, n^{:.2f})".format(
                *(exponent(t0, t1, previous[0], n) for t0, t1 in zip(previous[1], times)))
        print(line)
        previous = (n, times)


def main() -> None:
    intersections()
    on_polyline_and_cuts()


if __name__ == "__main__":
    main()
