"""Overlaps, joining and the lowest or highest profile of two profiles, on two workloads:

- crossing-heavy: two profiles on the same x breakpoints, crossing at nearly every breakpoint for 50 points,
  then running together (a long shared collinear stretch) for 50;
- terrain-like: existing ground and a design level along a road, x steps of about 1 m on each profile's own
  breakpoints, a slow wave plus noise, the two crossing about every 50 m.

The profile is timed at 1,000, 5,000 and 20,000 points per profile; targets for the terrain workload are
20,000 points within 1 s and at most 6 times the 5,000-point time. `--quick` stops at 5,000.

Peers: the generic path (an app subclass of Polyline with nothing overridden), timed at 300 points, and a
numpy oracle, np.interp on the merged breakpoints followed by minimum/maximum, whose values the profile must
match at 1,000 x positions.
"""
import math
import random
import sys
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


def terrain(n, seed=11, cls=Polyline):
    """Ground and design level: each on its own breakpoints about 1 m apart; the design follows the slow
    wave of the ground and swings about it with a period of 100 m, so the two cross about every 50 m."""
    rnd = random.Random(seed)

    def wave(x):
        return 4.0 * math.sin(x / 700.0) + 1.5 * math.sin(x / 130.0)

    def walk(x0, height):
        x, out = x0, []
        for _ in range(n):
            out.append(Point(x, height(x)))
            x += rnd.uniform(0.8, 1.2)
        return out

    ground = walk(0.0, lambda x: wave(x) + rnd.gauss(0.0, 0.01))
    design = walk(0.37, lambda x: wave(x) + 0.6 * math.sin(2 * math.pi * x / 100.0))
    return cls(ground), cls(design)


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


def profile_series(name, make, sizes):
    """Times both envelopes at each size beside the numpy oracle; returns {n: lowest-profile seconds}."""
    times = {}
    for n in sizes:
        p1, p2 = make(n)
        crossings = len(p1.intersections_with_polyline(p2))
        for lowest in (True, False):
            start = time.perf_counter()
            result = Polyline.get_lowest_or_highest_profile_x(p1, p2, lowest)
            seconds = time.perf_counter() - start
            if seconds < 1:  # best of three where that stays cheap
                seconds = min(seconds, best_time(lambda: Polyline.get_lowest_or_highest_profile_x(p1, p2, lowest), 1, 2))
            if lowest:
                times[n] = seconds
            x1, y1 = coordinates(p1)
            x2, y2 = coordinates(p2)

            def oracle():
                xs = np.union1d(x1, x2)
                pick = np.minimum if lowest else np.maximum
                return pick(np.interp(xs, x1, y1), np.interp(xs, x2, y2))

            report(f"{name} {'lowest' if lowest else 'highest'} {n} points", seconds, "numpy interp oracle",
                   best_time(oracle, 10, 3))
        print(f"  {crossings} crossings; largest difference from the oracle at 1,000 x positions: "
              f"{oracle_check(p1, p2, result, False):.3g}")
    ordered = sorted(times)
    for a, b in zip(ordered, ordered[1:]):
        ratio = times[b] / times[a]
        print(f"{name}: {b} / {a} points takes {ratio:.2f}x the time (n^{math.log(ratio) / math.log(b / a):.2f})")
    return times


def main(quick=False):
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
    t1, t2 = terrain(300, cls=AppPolyline)
    s1, s2 = terrain(300)
    report("terrain lowest 300 points", best_time(lambda: Polyline.get_lowest_or_highest_profile_x(s1, s2, True), 1, 3),
           "generic path", best_time(lambda: Polyline.get_lowest_or_highest_profile_x(t1, t2, True), 1, 1))
    sizes = (1_000, 5_000) if quick else (1_000, 5_000, 20_000)
    profile_series("crossing-heavy", profiles, sizes)
    times = profile_series("terrain", terrain, sizes)
    if 20_000 in times:
        print(f"terrain targets: 20,000 points {fmt(times[20_000])} (at most 1 s: "
              f"{'met' if times[20_000] <= 1 else 'MISSED'}), {times[20_000] / times[5_000]:.2f}x the 5,000-point "
              f"time (at most 6x: {'met' if times[20_000] <= 6 * times[5_000] else 'MISSED'})")


if __name__ == "__main__":
    main(quick="--quick" in sys.argv[1:])
