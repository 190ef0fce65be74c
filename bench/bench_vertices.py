"""get_vertices_faces on triangulated n x n grids: the C++ merging path against the generic one.

The generic path is forced by an app subclass of Point with nothing overridden, so both runs
merge the same coordinates with the same comparisons. The generic path compares every corner with
every vertex stored so far (T * V); the C++ path finds its candidates through a grid, so it grows
with the triangle count. At 300 x 300 only the C++ path is timed.
"""
from common import best_time, fmt, report

from zarnik import geometry as g


class AppPoint(g.Point):
    """Forces the generic path: the merge cannot assume the library's own equality."""


def grid(n: int, point) -> list:
    triangles = []
    for i in range(n):
        for j in range(n):
            a, b = point(float(i), float(j)), point(float(i + 1), float(j))
            c, d = point(float(i + 1), float(j + 1)), point(float(i), float(j + 1))
            triangles += [g.Triangle(a, b, c), g.Triangle(a, c, d)]
    return triangles


def main() -> None:
    previous = None
    for n in (10, 30, 60):
        fast, generic = grid(n, g.Point), grid(n, AppPoint)
        assert g.get_vertices_faces(fast) == g.get_vertices_faces(generic)
        number, repeat = (20, 5) if n == 10 else (5, 3) if n == 30 else (3, 3)
        ours = best_time(lambda: g.get_vertices_faces(fast), number, repeat)
        theirs = best_time(lambda: g.get_vertices_faces(generic), 1, 1 if n == 60 else repeat)
        report(f"get_vertices_faces {n}x{n} grid ({2 * n * n} triangles)", ours, "generic path", theirs)
        if previous:
            growth = ours / previous[1]
            print(f"{'':48} fast path x{growth:.1f} for x{(n / previous[0]) ** 2:.0f} triangles", flush=True)
        previous = (n, ours)
    n = 300
    fast = grid(n, g.Point)
    ours = best_time(lambda: g.get_vertices_faces(fast), 1, 3)
    print(f"{f'get_vertices_faces {n}x{n} grid ({2 * n * n} triangles)':<48} ours {fmt(ours):>10}", flush=True)
