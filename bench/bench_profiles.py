"""Overlaps, joining and the lowest or highest profile of two terrain profiles with many crossings and long
shared collinear stretches.

The profile's algorithm rebuilds the envelope and cuts the profiles once per section; with a crossing at
nearly every breakpoint its cost grows about as n^2.5 here (1.5 s at 500 points, 8.5 s at 1,000), so it is
timed at 500 and 1,000 points and the 5,000 and 20,000 figures are extrapolated.

Peers: the generic path (an app subclass of Polyline with nothing overridden) and a numpy oracle, np.interp
on the merged breakpoints followed by minimum/maximum, whose values the profile must match at 1,000 x
positions. The generic path is timed at 300 points.
"""
import random
import time

import numpy as np
from common import best_time, fmt, report

from zarnik.geometry import Point, Polyline


class AppPolyline(Polyline):
    """Forces the generic path."""


def profiles(n, seed=7, cls=Polyline):
    """Two ascending profiles on the same x breakpoints: crossing stretches and shared stretches alternate."""
    rnd = random.Random(seed)
    x, y, first, second = 0.0, 0.0, [], []
    shared = False
    for i in range(n):
        if i % 50 == 0:
            shared = not shared
        x += rnd.uniform(0.5, 1.5)
        y += rnd.uniform(-1.0, 1.0)
        first.append(Point(x, y))
        second.append(Point(x, y if shared else y + (0.8 if i % 2 else -0.8)))
    return cls(first), cls(second)


def coordinates(polyline):
    pts = np.array([[p.x, p.y] for p in polyline.points])
    return pts[:, 0], pts[:, 1]


def oracle_check(p1, p2, result, lowest):
    x1, y1 = coordinates(p1)
    x2, y2 = coordinates(p2)
    xr, yr = coordinates(result)
    xq = np.random.default_rng(0).uniform(max(x1[0], x2[0]), min(x1[-1], x2[-1]), 1_000)
    pick = np.minimum if lowest else np.maximum
    expected = pick(np.interp(xq, x1, y1), np.interp(xq, x2, y2))
    return float(np.max(np.abs(np.interp(xq, xr, yr) - expected)))


def main():
    for n in (5_000, 20_000):
        p1, p2 = profiles(n)
        ours = best_time(lambda: p1.find_overlaps(p2), 1, 3)
        print(f"find_overlaps, {n} points: {fmt(ours)} ({len(p1.find_overlaps(p2))} shared stretches)")
        half = n // 2
        a, b = Polyline(p1.points[: half + 1]), Polyline(p1.points[half:])
        joined = best_time(lambda: a.combine_with(b), 1, 3)
        print(f"combine_with, two halves of {n} points: {fmt(joined)}")
    g1, g2 = profiles(300, cls=AppPolyline)
    f1, f2 = profiles(300)
    report("find_overlaps 300 points", best_time(lambda: f1.find_overlaps(f2), 1, 3), "generic path",
           best_time(lambda: g1.find_overlaps(g2), 1, 1))
    report("lowest profile 300 points", best_time(lambda: Polyline.get_lowest_or_highest_profile_x(f1, f2, True), 1, 3),
           "generic path", best_time(lambda: Polyline.get_lowest_or_highest_profile_x(g1, g2, True), 1, 1))
    times = {}
    for n in (500, 1_000):
        p1, p2 = profiles(n)
        for lowest in (True, False):
            start = time.perf_counter()
            result = Polyline.get_lowest_or_highest_profile_x(p1, p2, lowest)
            seconds = time.perf_counter() - start
            times[n, lowest] = seconds
            x1, y1 = coordinates(p1)
            x2, y2 = coordinates(p2)

            def oracle():
                xs = np.union1d(x1, x2)
                pick = np.minimum if lowest else np.maximum
                return pick(np.interp(xs, x1, y1), np.interp(xs, x2, y2))

            report(f"{'lowest' if lowest else 'highest'} profile {n} points", seconds, "numpy interp oracle",
                   best_time(oracle, 10, 3))
            print(f"  largest difference from the oracle at 1,000 x positions: "
                  f"{oracle_check(p1, p2, result, lowest):.3g}")
    exponent = np.log(times[1_000, True] / times[500, True]) / np.log(2)
    print(f"profile: cost grows as n^{exponent:.2f}; extrapolated 5,000 points "
          f"{fmt(times[1_000, True] * 5 ** exponent)}, 20,000 points {fmt(times[1_000, True] * 20 ** exponent)}")


if __name__ == "__main__":
    main()
