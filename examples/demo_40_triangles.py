"""Triangles, a triangle assembly and the point-sequence helpers."""
import math

from zarnik import geometry as g


def run() -> None:
    t = g.Triangle(g.Point(0, 0), g.Point(4, 4), g.Point(0, 2))
    print(t)
    print("area", t.area(), " centroid", t.centroid)
    turned = g.Triangle(g.Point(0, 2), g.Point(0, 0), g.Point(4, 4))
    print("moment of inertia (Ix, Iy):", t.moment_of_inertia, " same triangle, other order:", turned.moment_of_inertia)

    # A unit square of two triangles sharing an edge: four vertices, two faces.
    a, b, c, d = g.Point(0, 0), g.Point(1, 0), g.Point(1, 1), g.Point(0, 1)
    vertices, faces = g.get_vertices_faces([g.Triangle(a, b, c), g.Triangle(a, c, d)])
    print("square vertices", vertices, " faces", faces)
    mesh = g.TriangleAssembly([g.Triangle(a, b, c), g.Triangle(a, c, d)], identifier="floor")._to_trimesh()
    print("mesh: vertices", len(mesh.vertices), " faces", len(mesh.faces), " area", mesh.area)

    outline = [a, d, c, b, a]
    print("outline a-d-c-b-a clockwise:", g.circumference_is_clockwise(outline),
          " reversed:", g.circumference_is_clockwise(outline[::-1]))
    print("edges:", [(p.x, p.y, q.x, q.y) for p, q in g._current_next(outline)])
    print("cone r=1 h=3: volume", g.volume_cone(1, 3), " mantle", g.surface_cone_without_base(1, 3))
    print("dome of a unit hemisphere:", g.surface_area_dome(0, math.pi / 2, 1, 0))
    print("coplanar:", g.points_are_coplanar([(0, 0, 0), (1, 0, 0), (0, 1, 0), (1, 1, 0)]),
          g.points_are_coplanar([(0, 0, 0), (1, 0, 0), (0, 1, 0), (0, 0, 1)]))
