"""Plain-Python arcs and revolved solids with the library's formulas and calls, as the
binding-overhead peer. They share the library's Material, so both sides build the same visuals."""
import math
import uuid

import numpy as np
import trimesh
from plain_values import Point, Vector

from zarnik import geometry as g


def translation(v):
    m = np.identity(4)
    m[:3, 3] = (v.x, v.y, v.z) if isinstance(v, Vector) else (v[0], v[1], v[2])
    return m


class Transformable:
    def __init__(self, *, identifier=None):
        self._transformation = translation((0, 0, 0))
        self._identifier = identifier

    def translate(self, v):
        self._transformation = translation(v) @ self._transformation
        return self

    def rotate(self, angle, direction):
        self._transformation = g.rotation_matrix(angle, direction) @ self._transformation
        return self


def cartesian_to_spherical(c):
    r = math.sqrt(c[0] ** 2 + c[1] ** 2 + c[2] ** 2)
    return np.array([r, math.acos(c[2] / r), math.atan2(c[1], c[0])], dtype=float)


def spherical_to_cartesian(s):
    r, theta, phi = s
    return np.array([r * math.sin(theta) * math.cos(phi), r * math.sin(theta) * math.sin(phi),
                     r * math.cos(theta)], dtype=float)


class Arc(Transformable):
    def __init__(self, centre_point, start_point, end_point, short_arc=True, *, n_segments=30, identifier=None):
        super().__init__(identifier=identifier)
        centre_point, start_point, end_point = Point(*centre_point), Point(*start_point), Point(*end_point)
        if not math.isclose(_squared(centre_point, start_point), _squared(centre_point, end_point)):
            raise ValueError("Only circular arcs are possible.")
        self._orig_centre_point, self._orig_start_point, self._orig_end_point = centre_point, start_point, end_point
        self._short_arc = short_arc
        self._n_segments = n_segments

    def _transformed(self, p):
        x, y, z, _ = self._transformation.dot([p._x, p._y, p._z, 1])
        return Point(x, y, z)

    @property
    def centre_point(self):
        return self._transformed(self._orig_centre_point)

    @property
    def start_point(self):
        return self._transformed(self._orig_start_point)

    @property
    def end_point(self):
        return self._transformed(self._orig_end_point)

    @property
    def short_arc(self):
        return self._short_arc

    @property
    def radius(self):
        v = self.centre_point.vector_to(self.start_point)
        return math.sqrt(v.x**2 + v.y**2 + v.z**2)

    @property
    def theta1_theta2(self):
        c, s, e = self.centre_point, self.start_point, self.end_point
        return math.atan2(e._y - c._y, e._x - c._x), math.atan2(s._y - c._y, s._x - c._x)

    def discretize(self, num=2):
        if num < 2:
            raise ValueError("Provides at least two points (start and end)")
        centre = self.centre_point
        origin = np.array([centre._x, centre._y, centre._z])
        start, end = self.start_point, self.end_point
        start_local = cartesian_to_spherical(np.array([start._x, start._y, start._z]) - origin)
        end_local = cartesian_to_spherical(np.array([end._x, end._y, end._z]) - origin)
        rows = np.tile(start_local, (num, 1))
        start_phi = start_local[2] if start_local[2] > 0 else start_local[2] + 2 * math.pi
        end_phi = end_local[2] if end_local[2] > 0 else end_local[2] + 2 * math.pi
        diff_total = end_phi - start_phi
        if self._short_arc:
            if diff_total < -math.pi:
                diff_total += 2 * math.pi
            elif diff_total > math.pi:
                diff_total -= 2 * math.pi
        elif -math.pi < diff_total < 0:
            diff_total += 2 * math.pi
        elif 0 < diff_total < math.pi:
            diff_total -= 2 * math.pi
        d_angle = diff_total / (num - 1)
        angles = []
        for i in range(num):
            a = start_phi if i == 0 else end_phi if i == num - 1 else (start_phi + i * d_angle) % (2 * math.pi)
            angles.append(a - 2 * math.pi if math.pi < a <= 2 * math.pi else a)
        rows[:, 2] = angles
        points = []
        for row in rows:
            p = spherical_to_cartesian(row) + origin
            points.append(Point(p[0], p[1], p[2]))
        return points

    def revolve(self, *, rotation_angle=None, material=None):
        return ArcRevolve(self, rotation_angle=rotation_angle, material=material)


def _squared(a, b):
    v = a.vector_to(b)
    return v.x**2 + v.y**2 + v.z**2


class Revolve(Transformable):
    def __init__(self, *args, rotation_angle=None, material=None, identifier=None, **kwargs):
        super().__init__(identifier=identifier)
        self._thickness = 0.0
        self._rotation_angle = rotation_angle if rotation_angle is not None else 2 * math.pi
        self.material = material or g.Material("default-material")

    def _to_trimesh(self):
        z_to_y = trimesh.geometry.align_vectors((0, 0, 1), (0, 1, 0))
        mesh = trimesh.creation.revolve(self._trimesh_linestring, angle=self._rotation_angle, sections=60,
                                        transform=z_to_y, process=False)
        mesh.visual = self.material._to_trimesh(len(mesh.vertices))
        return mesh


class LineRevolve(Revolve):
    def __init__(self, start, end, *, material=None):
        super().__init__(material=material)
        self._start, self._end = start, end
        self._uuid = uuid.uuid1()

    @property
    def _trimesh_linestring(self):
        return [(self._start._x, self._start._y), (self._end._x, self._end._y)]


class ArcRevolve(Revolve):
    def __init__(self, arc, *args, rotation_angle=None, material=None, **kwargs):
        super().__init__(rotation_angle=rotation_angle, material=material)
        self._arc = arc
        self._uuid = uuid.uuid1()

    @property
    def _trimesh_linestring(self):
        points = self._arc.discretize(20)
        closed = points + [points[0]]
        total = sum((b._x - a._x) * (b._y + a._y) for a, b in zip(closed, closed[1:]))
        ordered = reversed(points) if total > 0 else points
        return [(p._x, p._y) for p in ordered]


def scene_of(parts):
    scene = trimesh.Scene(base_frame=uuid.uuid4().hex)
    for part in parts:
        g._GLTF.add_geometry_to_scene(scene, part._to_trimesh(), transform=part._transformation)
    return scene


class Cone(Transformable):
    def __init__(self, diameter, height, *, material=None):
        super().__init__()
        self._diameter, self._height = diameter, height
        self._origin, self._orientation = Point(0, 0, 0), Vector(0, 0, 1)
        self.material = material or g.Material("default-material")

    def _to_trimesh(self):
        d, h = self._diameter, self._height
        base = LineRevolve(Point(0, 0), Point(d / 2, 0), material=self.material)
        mantle = LineRevolve(Point(d / 2, 0), Point(0, h), material=self.material)
        up = Vector(0, 1, 0)
        o = self._orientation
        length = math.sqrt(o.x**2 + o.y**2 + o.z**2)
        unit = Vector(o.x / length, o.y / length, o.z / length)
        axis = up.cross(unit)
        if axis == Vector(0, 0, 0):
            axis = Vector(1, 0, 0)
        angle = np.arccos(np.clip(up.dot(unit), -1.0, 1.0))
        for part in (base, mantle):
            part.rotate(angle, (axis.x, axis.y, axis.z)).translate(Point(0, 0, 0).vector_to(self._origin))
        return scene_of([base, mantle])


class Sphere(Transformable):
    def __init__(self, centre_point, radius, width_segments=30, height_segments=30, material=None):
        super().__init__()
        self.centre_point, self.radius = centre_point, radius
        self.width_segments, self.height_segments = width_segments, height_segments
        self.material = material or g.Material("default-material")
        self.translate(Point(0, 0).vector_to(centre_point))

    def _to_trimesh(self):
        sphere = trimesh.creation.uv_sphere(self.radius, (self.width_segments, self.height_segments))
        sphere.visual = self.material._to_trimesh(len(sphere.vertices))
        return sphere


class Torus(Transformable):
    def __init__(self, radius_cross_section, radius_rotation_axis, rotation_angle=2 * math.pi, *, material=None):
        super().__init__()
        r, R = radius_cross_section, radius_rotation_axis
        self._rotation_angle = rotation_angle
        self._material = material or g.Material("default-material")
        centre, start, end = Point(R, 0), Point(R, -r), Point(R + r, 0)
        self._children = [
            Arc(centre, start, end, short_arc=False).revolve(rotation_angle=rotation_angle, material=self._material),
            Arc(centre, end, start, short_arc=True).revolve(rotation_angle=rotation_angle, material=self._material),
        ]

    def _to_trimesh(self):
        return scene_of(self._children)
