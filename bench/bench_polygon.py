"""Polygon validation, ear clipping, section properties and mesh on outlines of 100 to 5,000 points.

Four outlines per size: a regular n-gon (a fan of slivers), a comb (half its corners reflex), a
random star and a double spiral. The fast path (the library's Polygon of library Points) runs
against the generic path (an app subclass of Polygon holding app Points, nothing overridden),
against mapbox-earcut for the triangulation and against shapely for area and centroid. The
generic path clips in cubic time, so it runs once per workload: validation up to 1,000 points, the
triangulation of the 1,000-gon (about a minute and a half), and the rest at 100 points.
"""
from __future__ import annotations

import math
import random

import mapbox_earcut
import numpy as np
import shapely
from common import best_time, fmt, report

from zarnik import geometry as g


class AppPoint(g.Point):
    """Forces the generic path for the points."""


class AppPolygon(g.Polygon):
    """Forces the generic path for the polygon."""


def regular(n):
    return [(math.cos(2 * math.pi * k / n), math.sin(2 * math.pi * k / n)) for k in range(n)]


def comb(n):
    teeth = n // 4
    pts = [(0.0, 0.0), (2.0 * teeth - 1, 0.0)]
    for k in range(teeth - 1, -1, -1):
        pts += [(2.0 * k + 1, 3.0), (2.0 * k, 3.0)]
        if k:
            pts += [(2.0 * k, 1.0), (2.0 * k - 1, 1.0)]
    return pts


def star(n, seed=5):
    rng = random.Random(seed)
    angles = sorted(rng.uniform(0, 2 * math.pi) for _ in range(n))
    return [(r * math.cos(a), r * math.sin(a)) for a, r in ((a, rng.uniform(0.3, 1.0)) for a in angles)]


def spiral(n, turns=3):
    half = n // 2
    inner = []
    for k in range(half):
        t = 2 * math.pi * turns * k / (half - 1)
        r = 1 + 2 * t / (2 * math.pi)
        inner.append((r, t))
    outer = [(r + 1, t) for r, t in reversed(inner)]
    return [(r * math.cos(t), r * math.sin(t)) for r, t in inner + outer]


SHAPES = {"n-gon": regular, "comb": comb, "star": star, "spiral": spiral}


def timed(fn, n):
    """Seconds per call, with fewer calls for bigger outlines."""
    number = 20 if n <= 100 else 3 if n <= 1000 else 1
    return best_time(fn, number, 3 if n <= 1000 else 2)


def once(fn):
    return best_time(fn, 1, 1)


def against_generic(workload, ours, fn):
    theirs = once(fn)
    report(workload, ours, "generic path", theirs)
    print(f"{'':48} fast path {theirs / ours:,.0f}x faster", flush=True)


def main() -> None:
    growth = {}
    for name, shape in SHAPES.items():
        for n in (100, 1000, 5000):
            coords = shape(n)
            fast_points = [g.Point(x, y) for x, y in coords]
            slow_points = [AppPoint(x, y) for x, y in coords]
            fast = g.Polygon(fast_points)
            label = f"{name} {n}"
            generic = n <= 1000

            build = timed(lambda: g.Polygon(fast_points), n)
            clip = timed(fast._triangles, n)
            moments = timed(lambda: fast.moment_of_inertia, n)
            mesh = timed(fast._to_trimesh, n)
            growth.setdefault(name, []).append((n, build, clip, moments, mesh))

            ring = np.array(coords, dtype=np.float64)
            rings = np.array([n], dtype=np.uint32)
            report(f"triangulate {label}", clip, "mapbox-earcut",
                   timed(lambda: mapbox_earcut.triangulate_float64(ring, rings), n))
            outline = shapely.Polygon(coords)
            report(f"area {label}", timed(lambda: fast.cross_sectional_area, n), "shapely",
                   timed(lambda: outline.area, n))
            report(f"centroid {label}", timed(lambda: fast.centroid, n), "shapely",
                   timed(lambda: outline.centroid, n))
            if not generic:
                print(f"{'validate ' + label:<48} ours {fmt(build):>10}", flush=True)
                print(f"{'moment_of_inertia ' + label:<48} ours {fmt(moments):>10}", flush=True)
                print(f"{'_to_trimesh ' + label:<48} ours {fmt(mesh):>10}", flush=True)
                continue
            slow = AppPolygon(slow_points)
            against_generic(f"validate {label}", build, lambda: AppPolygon(slow_points))
            if n <= 100 or name == "n-gon":
                against_generic(f"triangulate {label}", clip, slow._triangles)
            if n <= 100:
                against_generic(f"moment_of_inertia {label}", moments, lambda: slow.moment_of_inertia)
                against_generic(f"_to_trimesh {label}", mesh, slow._to_trimesh)

    print("\ngrowth of the fast path, 1,000 -> 5,000 points (time ratio, and the exponent of n):")
    for name, rows in growth.items():
        (_, *small), (_, *big) = rows[1], rows[2]
        parts = []
        for what, a, b in zip(("validate", "triangulate", "moments", "mesh"), small, big):
            parts.append(f"{what} x{b / a:.1f} (n^{math.log(b / a) / math.log(5):.2f})")
        print(f"  {name:<8} " + ", ".join(parts), flush=True)
