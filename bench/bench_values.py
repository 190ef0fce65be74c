"""Point and Vector operations against a plain-Python class with the same behaviour."""
import subprocess
import sys

import plain_values as plain
from common import paired_times, report

from zarnik import geometry as g

N = 200_000


def import_cost() -> None:
    code = "import time, numpy, trimesh; t = time.perf_counter(); import zarnik.geometry; print(time.perf_counter() - t)"
    runs = [float(subprocess.check_output([sys.executable, "-c", code])) for _ in range(5)]
    base = "import time; t = time.perf_counter(); import numpy, trimesh; print(time.perf_counter() - t)"
    base_runs = [float(subprocess.check_output([sys.executable, "-c", base])) for _ in range(5)]
    report("import zarnik.geometry (after numpy, trimesh)", min(runs), "import numpy+trimesh", min(base_runs))


def main() -> None:
    import_cost()
    for label, ours, theirs in workloads():
        a, b = paired_times(ours, theirs, N)
        report(label, a, "plain Python", b)


def workloads():
    P, Q = g.Point(1.0, 2.0, 3.0), g.Point(1.0, 2.0, 3.0)
    pp, pq = plain.Point(1.0, 2.0, 3.0), plain.Point(1.0, 2.0, 3.0)
    V, W = g.Vector(1.0, 2.0, 3.0), g.Vector(0.5, -1.0, 2.0)
    pv, pw = plain.Vector(1.0, 2.0, 3.0), plain.Vector(0.5, -1.0, 2.0)
    GP, PP = g.Point, plain.Point
    return [
        ("Point(1.0, 2.0, 3.0)", lambda: GP(1.0, 2.0, 3.0), lambda: PP(1.0, 2.0, 3.0)),
        ("p == q", lambda: P == Q, lambda: pp == pq),
        ("p.x", lambda: P.x, lambda: pp.x),
        ("p.vector_to(q)", lambda: P.vector_to(Q), lambda: pp.vector_to(pq)),
        ("v + w", lambda: V + W, lambda: pv + pw),
        ("v - w", lambda: V - W, lambda: pv - pw),
        ("-v", lambda: -V, lambda: -pv),
        ("v * 2.0", lambda: V * 2.0, lambda: pv * 2.0),
        ("2.0 * v", lambda: 2.0 * V, lambda: 2.0 * pv),
        ("v.dot(w)", lambda: V.dot(W), lambda: pv.dot(pw)),
        ("v.cross(w)", lambda: V.cross(W), lambda: pv.cross(pw)),
        ("v == w", lambda: V == W, lambda: pv == pw),
    ]
