"""Patterns: construction and export of LinearPattern(Sphere, N) and BidirectionalPattern(SquareBeam, n, n),
against a plain Group of the same copies and against trimesh alone (one geometry, N nodes added with
scene.add_geometry(..., geom_name=...)). Also prints the GLB sizes and how the cost grows with N.

A class that is not built falls back to a triangle-assembly box of the same role, and says so.
"""
import io

import numpy as np
import trimesh
from common import best_time, fmt, report

from zarnik import geometry as g

CORNERS = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0), (0, 0, 1), (1, 0, 1), (1, 1, 1), (0, 1, 1)]
FACES = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7), (0, 1, 5), (0, 5, 4),
         (1, 2, 6), (1, 6, 5), (2, 3, 7), (2, 7, 6), (3, 0, 4), (3, 4, 7)]


def box():
    p = [g.Point(*c) for c in CORNERS]
    return g.TriangleAssembly([g.Triangle(p[a], p[b], p[c]) for a, b, c in FACES], identifier="box")


def sphere():
    if hasattr(g, "Sphere"):
        return g.Sphere(g.Point(0, 0, 0), 0.4, identifier="ball"), "Sphere"
    return box(), "box (no Sphere yet)"


def beam():
    if hasattr(g, "SquareBeam"):
        return g.SquareBeam(0.3, 0.3, 3.0, identifier="column"), "SquareBeam"
    return g.Group([box()], identifier="column"), "Group of a box (no SquareBeam yet)"


def export(*objects):
    return g._GLTF.to_gltf(*objects).getvalue_binary()


def trimesh_alone(mesh, matrices):
    """One stored geometry and one node per element, written by trimesh's own GLB exporter."""
    scene = trimesh.Scene(base_frame="world")
    for i, matrix in enumerate(matrices):
        scene.add_geometry(mesh, geom_name="base", node_name=f"n{i}", transform=matrix)
    return trimesh.exchange.gltf.export_glb(scene)


def linear(n, number):
    base, label = sphere()
    built = best_time(lambda: g.LinearPattern(base, (1, 0, 0), n, 1.0), number, 3)
    pattern = g.LinearPattern(base, (1, 0, 0), n, 1.0)
    ours = best_time(lambda: export(pattern), number, 3)
    copies = g.Group(list(pattern.children))
    mesh = base._to_trimesh()
    matrices = [child._transformation for child in pattern.children]
    plain = best_time(lambda: export(copies), 1, 1)
    alone = best_time(lambda: trimesh_alone(mesh, matrices), number, 1)  # slow: its add_geometry grows with N
    sizes = len(export(pattern)), len(export(copies)), len(trimesh_alone(mesh, matrices))
    print(f"LinearPattern({label}, {n}): construction {fmt(built)}; GLB bytes: pattern {sizes[0]:,}, "
          f"plain group {sizes[1]:,}, trimesh alone {sizes[2]:,}")
    report(f"LinearPattern {n} to_gltf", ours, "plain Group", plain)
    report(f"LinearPattern {n} to_gltf", ours, "trimesh alone", alone)
    return ours


def grid(n, number):
    base, label = beam()
    built = best_time(lambda: g.BidirectionalPattern(base, (1, 0, 0), (0, 1, 0), n, n, 1.0, 1.0), number, 3)
    pattern = g.BidirectionalPattern(base, (1, 0, 0), (0, 1, 0), n, n, 1.0, 1.0)
    ours = best_time(lambda: export(pattern), number, 3)
    copies = g.Group(list(pattern.children))
    plain = best_time(lambda: export(copies), 1, 1)
    print(f"BidirectionalPattern({label}, {n}, {n}): construction {fmt(built)}; GLB bytes: pattern "
          f"{len(export(pattern)):,}, plain group {len(export(copies)):,}")
    report(f"BidirectionalPattern {n}x{n} to_gltf", ours, "plain Group", plain)
    return ours


def main():
    times = {n: linear(n, 1) for n in (1_000, 10_000)}
    print(f"LinearPattern export, 10x the elements: {times[10_000] / times[1_000]:.1f}x the time")
    grid_times = {n: grid(n, 1) for n in (30, 100)}
    print(f"BidirectionalPattern export, {100 * 100 / 900:.1f}x the elements: "
          f"{grid_times[100] / grid_times[30]:.1f}x the time")


if __name__ == "__main__":
    main()
