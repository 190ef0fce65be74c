"""Swept solids.

- ArcExtrusion with 500 segments and a 64-point profile, construction and to_gltf timed apart,
  on the library's own Points (fast paths) against an app subclass of Point (generic paths:
  every profile point is read through the object model). The generic export is timed on 1/25 of
  the segments and scaled.
- 1,000 SquareBeams in a Group, built and exported, against the same boxes made with trimesh
  alone (trimesh.creation.box placed in a trimesh.Scene) and exported by trimesh.
"""
import math

import numpy as np
import trimesh
from common import paired_times, report

from zarnik import geometry as g

SEGMENTS, PROFILE_POINTS, BEAMS = 500, 64, 1000
GENERIC_EXPORT_SHARE = 25  # the generic export is timed on 1/25 of the segments


class AppPoint(g.Point):
    """An app's own point: nothing overridden, so the library cannot take its fast paths."""


def circle(cls):
    # Clockwise seen from +z, closed by repeating the first point.
    points = [cls(0.1 * math.cos(-2 * math.pi * i / PROFILE_POINTS), 0.1 * math.sin(-2 * math.pi * i / PROFILE_POINTS))
              for i in range(PROFILE_POINTS)]
    return points + [points[0]]


def arc_extrusion(cls):
    arc = g.Arc(g.Point(0, 0, 0), g.Point(5, 0, 0), g.Point(0, 5, 0))
    return g.ArcExtrusion(circle(cls), arc, n_segments=SEGMENTS)


def arc_workloads() -> None:
    fast, generic = circle(g.Point), circle(AppPoint)
    arc = g.Arc(g.Point(0, 0, 0), g.Point(5, 0, 0), g.Point(0, 5, 0))
    a, b = paired_times(lambda: g.ArcExtrusion(fast, arc, n_segments=SEGMENTS),
                        lambda: g.ArcExtrusion(generic, arc, n_segments=SEGMENTS), 1, rounds=2)
    report(f"ArcExtrusion({SEGMENTS} segments, {PROFILE_POINTS} points)", a, "generic path", b)
    # Each segment exports on its own, so the generic export (minutes at full size: every cap is
    # triangulated and every wall merged through the object model) is timed on a slice and scaled.
    ours = arc_extrusion(g.Point)
    part = SEGMENTS // GENERIC_EXPORT_SHARE
    theirs = g.ArcExtrusion(generic, arc, n_segments=part)
    a, b = paired_times(lambda: g._GLTF.to_gltf(ours), lambda: g._GLTF.to_gltf(theirs), 1, rounds=2)
    report(f"to_gltf(ArcExtrusion {SEGMENTS} segments)", a, f"generic ({part} segs)x{GENERIC_EXPORT_SHARE}",
           b * GENERIC_EXPORT_SHARE)


def beams():
    return g.Group([g.SquareBeam(1, 2, 3).translate((3 * (i % 40), 4 * (i // 40), 0)) for i in range(BEAMS)])


def trimesh_boxes():
    scene = trimesh.Scene(base_frame="world")
    for i in range(BEAMS):
        box = trimesh.creation.box(extents=(1, 2, 3))
        scene.add_geometry(box, transform=trimesh.transformations.translation_matrix((3 * (i % 40), 4 * (i // 40), 0)))
    return scene


def beam_workloads() -> None:
    a, b = paired_times(beams, trimesh_boxes, 1, rounds=3)
    report(f"{BEAMS} SquareBeams in a Group: build", a, "trimesh boxes", b)
    group, scene = beams(), trimesh_boxes()
    a, b = paired_times(lambda: g._GLTF.to_gltf(group), lambda: trimesh.exchange.gltf.export_glb(scene), 1, rounds=3)
    report(f"{BEAMS} SquareBeams in a Group: to_gltf", a, "trimesh export_glb", b)
    a, b = paired_times(lambda: g._GLTF.to_gltf(beams()),
                        lambda: trimesh.exchange.gltf.export_glb(trimesh_boxes()), 1, rounds=3)
    report(f"{BEAMS} SquareBeams in a Group: build + to_gltf", a, "trimesh alone", b)


def main() -> None:
    beam_workloads()
    arc_workloads()


if __name__ == "__main__":
    main()
