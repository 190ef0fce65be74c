"""One good call of each public callable of zarnik.geometry, and its lazy iterators.

Shared by the leak table and the hostile-substitution table (which loads this file by path in its
own processes). Every call returns normally on the library's own globals; `CALLS` covers every
class (construction and each of its members) and every module function.
"""
import io
import math

import zarnik.geometry as g

OBJ_TEXT = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 2 4\n"
GROUPED_OBJ_TEXT = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\ng a\nusemtl red\nf 1 2 3\n"
MTL_TEXT = "newmtl red\nKd 1 0 0\nd 1\n"


def square():
    return [g.Point(0.0, 0.0), g.Point(0.0, 1.0), g.Point(1.0, 1.0), g.Point(1.0, 0.0), g.Point(0.0, 0.0)]


def line():
    return g.Line(g.Point(0.0, 0.0, 0.0), g.Point(3.0, 4.0, 0.0))


def moved_line():
    out = g.Line(g.Point(0.0, 0.0, 0.0), g.Point(3.0, 4.0, 0.0))
    out.translate(g.Vector(1.0, 2.0, 0.5))
    return out


def polyline(n=8):
    return g.Polyline([g.Point(float(i), float(i % 3)) for i in range(n)])


def moved_polyline(n=8):
    out = polyline(n)
    out.rotate(0.3, (0, 0, 1))
    return out


def profile_pair():
    low = g.Polyline([g.Point(0.0, 0.0), g.Point(2.0, 2.0), g.Point(4.0, 0.0)])
    high = g.Polyline([g.Point(0.0, 1.0), g.Point(4.0, 1.0)])
    return low, high


def polygon():
    return g.Polygon([g.Point(0.0, 0.0), g.Point(4.0, 0.0), g.Point(4.0, 3.0), g.Point(2.0, 5.0), g.Point(0.0, 3.0)])


def triangle():
    return g.Triangle(g.Point(0.0, 0.0), g.Point(2.0, 0.0), g.Point(0.0, 2.0))


def assembly():
    return g.TriangleAssembly([triangle(), g.Triangle(g.Point(2.0, 0.0), g.Point(2.0, 2.0), g.Point(0.0, 2.0))])


def arc():
    return g.Arc(g.Point(0.0, 0.0), g.Point(1.0, 0.0), g.Point(0.0, 1.0))


def extrusion():
    return g.Extrusion(square(), line(), 15)


def mesh():
    return g._Mesh([[0.0, 0.0, 0.0], [1.0, 0.0, 0.0], [0.0, 1.0, 0.0]], [[0, 1, 2]])


def geo_points():
    return g.GeoPoint(52.0, 5.0), g.GeoPoint(52.1, 5.1), g.GeoPoint(52.0, 5.2)


def obj_file(text):
    return io.StringIO(text)


def from_obj(cls):
    class File:
        def open_text(self):
            return obj_file(OBJ_TEXT)

    try:
        return cls.from_obj(obj_file(OBJ_TEXT))
    except (TypeError, AttributeError):
        return cls.from_obj(File())


CALLS = [
    # foundation
    ("Point", lambda: g.Point(1.0, 2.0, 3.0)),
    ("Point.members", lambda: (list(g.Point(1, 2, 3)), g.Point(1, 2) == g.Point(1, 2), repr(g.Point(1, 2)),
                               g.Point(1, 2)[1], g.Point(1, 2).coordinates, g.Point(1, 2).copy(),
                               g.Point(1, 2).coincides_with(g.Point(1, 2)), g.Point(1, 2).vector_to(g.Point(3, 4)),
                               g.Point(1, 2).get_local_coordinates(g.Point(0, 0)))),
    ("Vector", lambda: g.Vector(1.0, 2.0, 3.0)),
    ("Vector.members", lambda: (list(g.Vector(1, 2, 3)), g.Vector(1, 2) == g.Vector(1, 2), repr(g.Vector(1, 2)),
                                g.Vector(1, 2)[0], g.Vector(3, 4).magnitude, g.Vector(3, 4).squared_magnitude,
                                g.Vector(3, 4).coordinates, g.Vector(3, 4).normalize(),
                                g.Vector(1, 2, 3).dot(g.Vector(4, 5, 6)), g.Vector(1, 0, 0).cross(g.Vector(0, 1, 0)))),
    ("Material", lambda: (g.Material("m", 2.0, 3.0, color=(1, 2, 3)), g.Material("n")._to_trimesh(3))),
    ("Group", lambda: g.Group([line(), polygon()], identifier="grp")),
    ("Group.members", lambda: (g.Group([line()]).children, g.Group([line()]).duplicate(),
                               g.Group([line()]).add(polygon()), g.Group([line(), polygon()])._to_trimesh())),
    ("TransformableObject.members", lambda: (line().translate(g.Vector(1, 2, 3)), line().rotate(0.5, (0, 0, 1)),
                                             line().mirror(g.Point(0, 0), g.Vector(1, 0, 0)),
                                             line().scale(g.Vector(2, 2, 2)))),
    ("_GLTF", lambda: g._GLTF.to_gltf(line(), polygon())),
    # lines
    ("Line", lambda: g.Line((0.0, 0.0), (1.0, 1.0), identifier="l")),
    ("Line.members", lambda: (list(line()), line()[0], line() == line(), moved_line().start_point,
                              moved_line().end_point, line().length, line().direction(),
                              line().direction(normalize=False), line().collinear(g.Point(6, 8)),
                              line().project_point(g.Point(1, 0)), line().distance_to_point(g.Point(1, 0)),
                              line().length_vector, line().unit_vector, line().geometries, line().horizontal,
                              line().vertical, line().discretize(2), line().get_line_function_parameters(),
                              line().find_overlap(g.Line(g.Point(1.5, 2.0), g.Point(6.0, 8.0))),
                              line()._check_overlap_sign_x((0.0, 2.0)), line()._check_overlap_sign_y((0.0, 2.0)),
                              line()._to_trimesh())),
    ("Line.revolve", lambda: g.Line(g.Point(1.0, 0.0), g.Point(1.0, 2.0)).revolve()),
    ("intersections", lambda: (
        g.calculate_intersection_bounded_lines(line(), g.Line(g.Point(0, 4), g.Point(3, 0))),
        g.calculate_intersection_bounded_line_extended_line(line(), g.Line(g.Point(0, 4), g.Point(3, 0))),
        g.calculate_intersection_extended_lines(moved_line(), g.Line(g.Point(0, 4), g.Point(3, 0))),
        g.calculate_intersection_extended_line_with_x(line(), 1.5),
        g.calculate_intersection_extended_line_with_y(line(), 2.0),
        g.calculate_intersection_bounded_line_with_y(line(), 2.0),
        g.get_line_function_parameters(line()), g.line_is_horizontal(line()), g.line_is_vertical(line()),
        g.point_is_on_bounded_line(g.Point(1.5, 2.0), line()), g.lines_in_same_plane(line(), moved_line()),
        g.find_overlap((0.0, 2.0), (1.0, 3.0)), g._between_bounds(1, 0, 2), g.x_between_bounds(1, 0, 2),
        g.y_between_bounds(1, 0, 2), g.calculate_distance_vector(g.Point(0, 0), g.Point(1, 2)))),
    # polygons
    ("Polygon", polygon),
    ("Polygon.members", lambda: (polygon().has_clockwise_circumference(), polygon().cross_sectional_area,
                                 polygon().centroid, polygon().moment_of_inertia, polygon()._triangles(),
                                 polygon()._triangle_vertices_and_faces(), polygon()._to_trimesh(),
                                 polygon()._is_simple(polygon().points), polygon()._check_duplicate_points(),
                                 polygon()._verify(), g.Polygon._convex_angle_when_ccw(*polygon().points[:3]),
                                 g.Polygon._in_triangle(*polygon().points[:4]),
                                 g.Polygon._on_triangle(*polygon().points[:4]),
                                 polygon()._get_ear(polygon().points), polygon()._triangulate_by_earclipping(),
                                 polygon().extrude(line()))),
    ("Polyline", polyline),
    ("Polyline.members", lambda: (
        moved_polyline().points, polyline().points, polyline().start_point, polyline().end_point, polyline().lines,
        polyline().x_min, polyline().x_max, polyline().y_min, polyline().y_max, polyline().z_min, polyline().z_max,
        polyline().is_equal_to(polyline()), polyline().get_reversed_polyline(), polyline().serialize(),
        g.Polyline._deserialize(polyline().serialize()), g.Polyline.from_lines([line()]),
        polyline().filter_duplicate_points(), polyline().is_monotonic_ascending_x(),
        polyline().is_monotonic_ascending_y(strict=False),
        polyline().intersections_with_polyline(g.Polyline([g.Point(0.0, 1.5), g.Point(7.0, 1.5)])),
        polyline().intersections_with_x_location(2.5), polyline().point_is_on_polyline(g.Point(1.5, 1.5)),
        polyline().get_polyline_between(g.Point(0.5, 0.5), g.Point(4.5, 1.5)),
        polyline().find_overlaps(g.Polyline([g.Point(0.5, 0.5), g.Point(1.0, 1.0), g.Point(1.5, 1.5)])),
        polyline(3).combine_with(g.Polyline([g.Point(2.0, 2.0), g.Point(3.0, 0.0)])),
        g.Polyline._concatenate(polyline(3), g.Polyline([g.Point(2.0, 2.0), g.Point(3.0, 0.0)])),
        polyline().split(g.Point(1.5, 1.5)), polyline()._to_trimesh(),
        g.Polyline.get_lowest_or_highest_profile_x(*profile_pair(), True),
        g.Polyline._find_lowest_or_highest_profile(*profile_pair(), False))),
    ("Triangle", lambda: (triangle().area, triangle().centroid, triangle().moment_of_inertia, repr(triangle()))),
    ("TriangleAssembly", lambda: (assembly()._get_vertices_and_faces(), assembly()._to_trimesh())),
    # helpers
    ("sequences", lambda: (list(g._current_next([1, 2, 3])), g.circumference_is_clockwise(square()),
                           g.add_point([g.Point(0, 0)], g.Point(1, 1)), g.get_vertices_faces([triangle()]),
                           g.points_are_coplanar(square()), g.convert_points_for_lathe(square()))),
    ("conversions", lambda: (g.cartesian_to_spherical((1.0, 2.0, 3.0)), g.spherical_to_cartesian((1.0, 0.5, 0.5)),
                             g.cartesian_to_cylindrical((1.0, 2.0, 3.0)),
                             g.cylindrical_to_cartesian((1.0, 0.5, 2.0)))),
    ("matrices", lambda: (g.rotation_matrix(0.5, (0, 0, 1)), g.rotation_matrix(0.5, (0, 0, 1), (1, 1, 0)),
                          g.translation_matrix((1, 2, 3)), g.scaling_matrix((1, 2, 3)),
                          g.reflection_matrix((0, 0, 0), (1, 0, 0)), g.unit_vector([3.0, 4.0]),
                          g.mirror_object(line(), g.Point(0, 0), g.Vector(1, 0, 0)))),
    ("measures", lambda: (g.surface_area_dome(0.1, 0.5, 1.0, 2.0), g.surface_cone_without_base(1.0, 2.0),
                          g.volume_cone(1.0, 2.0))),
    # revolve
    ("Arc", lambda: (arc().radius, arc().centre_point, arc().start_point, arc().end_point, arc().n_segments,
                     arc().theta1_theta2, arc().theta1, arc().theta2, arc().short_arc, arc().geometries,
                     arc().angle, arc().length, arc().discretize(7), arc()._to_trimesh())),
    ("ArcRevolve", lambda: (lambda r: (r.arc, r.uuid, r.surface_area, r.height, r.geometries,
                                       r._trimesh_linestring, r._to_trimesh(), r.thickness))(
        g.Arc(g.Point(2.0, 0.0), g.Point(3.0, 0.0), g.Point(2.0, 1.0)).revolve())),
    ("LineRevolve", lambda: (lambda r: (r.line, r.uuid, r.height, r.surface_area, r.inner_volume, r.geometries,
                                        r._trimesh_linestring, r._to_trimesh()))(
        g.LineRevolve(g.Line(g.Point(1.0, 0.0), g.Point(2.0, 2.0))))),
    ("Cone", lambda: (g.Cone(1.0, 2.0)._to_trimesh(), g.Cone.from_line(1.0, line())._create_cone())),
    ("Sphere", lambda: (lambda s: (s.diameter(), s.circumference(), s.surface_area(), s.volume(),
                                   s._to_trimesh()))(g.Sphere(g.Point(0.0, 0.0, 0.0), 2.0, 8, 8))),
    ("Torus", lambda: (lambda t: (t._construct_torus(), t.inner_volume, t.material, t._to_trimesh()))(
        g.Torus(0.5, 2.0, math.pi))),
    # extrusions
    ("Extrusion", lambda: (lambda e: (e.children if False else None, e.profile, e.material, e.line, e.length,
                                      e.uuid, e.geometries, e.transformation, e._generate_transformation_matrix(),
                                      e._create_visualisation_elements(), e._to_trimesh()))(extrusion())),
    ("CircularExtrusion", lambda: (lambda e: (e.line, e.length, e.diameter, e.radius, e.shell_thickness,
                                              e.cross_sectional_area, e._generate_transformation_matrix(),
                                              e._to_trimesh()))(g.CircularExtrusion(0.5, moved_line()))),
    ("RectangularExtrusion", lambda: (lambda e: (e.width, e.height, e.cross_sectional_area, e.inner_volume))(
        g.RectangularExtrusion(1.0, 2.0, line(), 10))),
    ("SquareBeam", lambda: g.SquareBeam(1.0, 2.0, 3.0)),
    ("ArcExtrusion", lambda: g.ArcExtrusion(square(), arc(), n_segments=3)._to_trimesh()),
    ("CartesianAxes", lambda: g.CartesianAxes()),
    ("Pattern", lambda: (g.Pattern(polygon(), [[1, 0, 0], [2, 0]])._to_trimesh(),
                         g.LinearPattern(line(), (1, 0, 0), 3, 2.0),
                         g.BidirectionalPattern(g.Group([triangle()]), (1, 0, 0), (0, 1, 0), 2, 2, 1.0, 1.0))),
    ("_Mesh", lambda: (mesh()._to_trimesh(), g._Mesh.from_obj(obj_file(OBJ_TEXT)))),
    ("_MeshAssembly", lambda: g._MeshAssembly([mesh()])),
    ("obj_readers", lambda: (g._parse_vertices_and_faces_from_obj(obj_file(OBJ_TEXT)),
                             g._parse_vertices_and_grouped_faces_from_obj(obj_file(GROUPED_OBJ_TEXT)),
                             g._parse_obj_material_library(obj_file(MTL_TEXT)))),
    # geo
    ("GeoPoint", lambda: (lambda p: (p == g.GeoPoint(52.0, 5.0), repr(p), p["lat"], p.rd, p.latitude, p.longitude,
                                     g.GeoPoint.from_rd((155000, 463000))))(g.GeoPoint(52.0, 5.0))),
    ("GeoPolyline", lambda: (lambda p: (p == p, repr(p), list(p), p.points))(g.GeoPolyline(*geo_points()))),
    ("GeoPolygon", lambda: (lambda p: (p == p, repr(p), list(p), p.points))(g.GeoPolygon(*geo_points()))),
    ("RDWGSConverter", lambda: (g.RDWGSConverter.from_rd_to_wgs((155000.0, 463000.0)),
                                g.RDWGSConverter.from_wgs_to_rd((52.0, 5.0)))),
]

class Chain(list):
    """A list that can be weakly referenced and can hold its own iterator."""


def attach(owner, iterator):
    if isinstance(owner, list):
        owner.append(iterator)
    else:
        owner.pending = iterator


# Lazy iterators: (label, owner, iterator over the owner); each is advanced once, then left
# suspended in a cycle through its owner (`attach`).
ITERATORS = [
    ("Point.__iter__", lambda: g.Point(1.0, 2.0, 3.0), iter),
    ("Vector.__iter__", lambda: g.Vector(1.0, 2.0, 3.0), iter),
    ("Line.__iter__", line, iter),
    ("GeoPolyline.__iter__", lambda: g.GeoPolyline(*geo_points()), iter),
    ("GeoPolygon.__iter__", lambda: g.GeoPolygon(*geo_points()), iter),
    ("_current_next", lambda: Chain(square()), lambda owner: iter(g._current_next(owner))),
]
