"""Points, vectors and coordinate conversions."""
import math

from zarnik import geometry as g


def run() -> None:
    a = g.Point(1, 2, 3)
    b = g.Point(4, 6, 3)
    v = a.vector_to(b)
    print("a =", a, " b =", b)
    print("a -> b =", v, " length", v.magnitude, " unit", v.normalize())
    print("cross(x, y) =", g.Vector(1, 0, 0).cross(g.Vector(0, 1, 0)))
    print("b seen from a, spherical (r, theta, phi):", b.get_local_coordinates(a, spherical=True))
    print("cylindrical (2, pi/2, 3) -> cartesian:", g.cylindrical_to_cartesian((2, math.pi / 2, 3)))
