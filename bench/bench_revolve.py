"""Arcs and revolved solids: construction plus _to_trimesh of a Torus, a Cone and a Sphere(64, 32),
and Arc.discretize(10_000), each against a plain-Python twin with the same formulas and calls
(bench/plain_revolve.py) and, for the solids, against trimesh's own `creation` call for the shape.

trimesh's creation calls build a comparable mesh directly; they are the floor that the library's
revolved meshes (60 sections, a visual per part, a sub-scene for the composites) sit above.
"""
import trimesh
from common import paired_times, report
import plain_revolve as plain

from zarnik import geometry as g


def workloads():
    point = g.Point(0, 0, 0)
    plain_point = plain.Point(0, 0, 0)
    return [
        ("Torus(1, 3) + _to_trimesh",
         lambda: g.Torus(1, 3)._to_trimesh(),
         lambda: plain.Torus(1, 3)._to_trimesh(),
         lambda: trimesh.creation.torus(3, 1, major_sections=60, minor_sections=38)),
        ("Cone(2, 3) + _to_trimesh",
         lambda: g.Cone(2, 3)._to_trimesh(),
         lambda: plain.Cone(2, 3)._to_trimesh(),
         lambda: trimesh.creation.cone(1, 3, sections=60)),
        ("Sphere(64, 32) + _to_trimesh",
         lambda: g.Sphere(point, 1, 64, 32)._to_trimesh(),
         lambda: plain.Sphere(plain_point, 1, 64, 32)._to_trimesh(),
         lambda: trimesh.creation.uv_sphere(1, (64, 32))),
    ]


def main():
    for name, ours, twin, creation in workloads():
        a, b = paired_times(ours, twin, 20)
        report(name, a, "plain-Python twin", b)
        a, c = paired_times(ours, creation, 20)
        report(name, a, "trimesh.creation", c)
    arc = g.Arc((0, 0), (1, 0), (0, 1))
    twin_arc = plain.Arc((0, 0), (1, 0), (0, 1))
    a, b = paired_times(lambda: arc.discretize(10_000), lambda: twin_arc.discretize(10_000), 3)
    report("Arc.discretize(10_000)", a, "plain-Python twin", b)


if __name__ == "__main__":
    main()
