"""Arcs and revolved solids: an arc's measures and points, revolved lines and arcs, a torus, a cone and a
sphere, exported together as one scene."""
import math
import pathlib

from zarnik import geometry as g

OUT = pathlib.Path(__file__).resolve().parents[1] / "out"


def run() -> None:
    arc = g.Arc(g.Point(0, 0), g.Point(1, 0), g.Point(0, 1))
    print("quarter arc: angle", arc.angle, " length", arc.length, " long way:", g.Arc((0, 0), (1, 0), (0, 1), False).angle)
    print("points:", [(round(float(p.x), 4), round(float(p.y), 4)) for p in arc.discretize(5)])

    mantle = g.Line(g.Point(1, 1), g.Point(3, 2)).revolve(material=g.Material("steel", density=7850))
    mantle.thickness = 0.01
    print("revolved line: area", mantle.surface_area, " inner volume", mantle.inner_volume, " mass", mantle.mass)

    dome = g.Arc((2, 0), (2, 1), (3, 0)).revolve()
    print("revolved quarter arc: area", dome.surface_area, " inner volume", dome.inner_volume, " height", dome.height)

    torus = g.Torus(1, 3, identifier="ring")
    bottom, top = torus._children
    print("torus r=1 R=3: inner volume", torus.inner_volume, " part areas", bottom.surface_area, top.surface_area,
          " total", bottom.surface_area + top.surface_area, "=", 4 * math.pi**2 * 3)

    cone = g.Cone.from_line(2, g.Line((6, 0, 0), (6, 0, 3)), identifier="cone")
    sphere = g.Sphere(g.Point(-5, 0, 1), 1, 32, 16, identifier="ball")
    print("sphere r=1: area", sphere.surface_area(), " volume", sphere.volume())

    OUT.mkdir(exist_ok=True)
    data = g._GLTF.to_gltf(arc, mantle, dome.translate((0, 0, -5)), torus, cone, sphere).getvalue_binary()
    (OUT / "revolve.glb").write_bytes(data)
    print(f"wrote out/revolve.glb ({len(data)} bytes)")
