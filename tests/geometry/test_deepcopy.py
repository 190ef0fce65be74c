"""Every geometry class survives copy.deepcopy: the class (an app's subclass too) is kept, the instance
dict is copied, and the memo keeps what two objects share shared in the copy."""
import copy

import numpy as np
import pytest
import trimesh

import zarnik.geometry as g
from zarnik.geometry import Point


def triangle(cls=g.Triangle):
    return cls(Point(0, 0, 0), Point(1, 0, 0), Point(1, 1, 0))


def sheet(cls=g.TriangleAssembly, **kwargs):
    return cls([triangle(), g.Triangle(Point(0, 0, 0), Point(1, 1, 0), Point(0, 1, 1))], **kwargs)


# a clockwise closed profile in the local x-y plane
PROFILE = [Point(0, 0), Point(0, 0.2), Point(0.1, 0.2), Point(0.1, 0), Point(0, 0)]

# class name -> factory(cls, material); material is None for classes without one
FACTORIES = {
    "Vector": lambda cls, m: cls(1, 2.5, -3),
    "Point": lambda cls, m: cls(1, 2.5, -3),
    "Material": lambda cls, m: cls("steel", 7850, color=(1, 2, 3)),
    "Line": lambda cls, m: cls((0, 0, 0), (1, 2, 3), identifier="axis").rotate(0.3, (0, 0, 1)),
    "Group": lambda cls, m: cls([sheet(material=m), g.Line((0, 0, 0), (1, 0, 0))], identifier="g"),
    "Triangle": lambda cls, m: triangle(cls),
    "TriangleAssembly": lambda cls, m: sheet(cls, material=m, identifier="t").translate((1, 2, 3)),
    "GeoPoint": lambda cls, m: cls(52.1, 5.2),
    "GeoPolyline": lambda cls, m: cls(g.GeoPoint(52.1, 5.2), g.GeoPoint(52.2, 5.3)),
    "GeoPolygon": lambda cls, m: cls(g.GeoPoint(52.1, 5.2), g.GeoPoint(52.2, 5.3), g.GeoPoint(52.0, 5.4)),
    "Polygon": lambda cls, m: cls([Point(0, 0), Point(2, 0), Point(2, 1), Point(0, 1)], material=m, identifier="p"),
    "Arc": lambda cls, m: cls(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0), identifier="a").translate((0, 0, 1)),
    "LineRevolve": lambda cls, m: cls(g.Line((1, 0, 0), (2, 3, 0)), material=m, identifier="lr"),
    "ArcRevolve": lambda cls, m: cls(g.Arc(Point(3, 0, 0), Point(4, 0, 0), Point(3, 1, 0)), material=m),
    "Cone": lambda cls, m: cls(1.0, 2.0, material=m, identifier="cone"),
    "Sphere": lambda cls, m: cls(Point(1, 2, 3), 1.5, 8, 6, m, identifier="ball"),
    "Torus": lambda cls, m: cls(0.5, 2.0, material=m, identifier="ring"),
    "Polyline": lambda cls, m: cls([Point(0, 0), Point(1, 2), Point(3, 1)], identifier="pl"),
    "Extrusion": lambda cls, m: cls(PROFILE, g.Line((0, 0, 0), (1, 2, 3)), 30, material=m, identifier="e"),
    "RectangularExtrusion": lambda cls, m: cls(0.4, 0.2, g.Line((0, 0, 0), (0, 0, 3)), material=m),
    "SquareBeam": lambda cls, m: cls(0.3, 0.3, 2.0, material=m, identifier="beam"),
    "CircularExtrusion": lambda cls, m: cls(0.5, g.Line((0, 0, 0), (2, 0, 0)), shell_thickness=0.1, material=m),
    "ArcExtrusion": lambda cls, m: cls(PROFILE, g.Arc(Point(0, 0, 0), Point(2, 0, 0), Point(0, 2, 0)), n_segments=4,
                                       material=m),
    "CartesianAxes": lambda cls, m: cls(Point(1, 1, 1), 2.0),
    "_Mesh": lambda cls, m: cls([[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[0, 1, 2]], m, identifier="mesh"),
    "_MeshAssembly": lambda cls, m: cls([g._Mesh([[0, 0, 0], [1, 0, 0], [0, 1, 0]], [[0, 1, 2]], m)]),
    "Pattern": lambda cls, m: cls(sheet(material=m, identifier="p"), [(1, 0, 0), (2, 0)]),
    "LinearPattern": lambda cls, m: cls(sheet(material=m), (0, 1, 0), 3, 2.0, identifier="row"),
    "BidirectionalPattern": lambda cls, m: cls(g.Group([sheet(material=m)]), (1, 0, 0), (0, 1, 0), 2, 2, 1, 1),
}
HAS_MATERIAL = {"Group", "TriangleAssembly", "Pattern", "LinearPattern", "BidirectionalPattern", "Polygon",
                "LineRevolve", "ArcRevolve", "Cone", "Sphere", "Torus", "Extrusion", "RectangularExtrusion",
                "SquareBeam", "CircularExtrusion", "_Mesh", "_MeshAssembly"}


def built(name, subclassed, material=None):
    cls = getattr(g, name, None)
    if cls is None:
        pytest.skip(f"{name} is not built yet")
    if subclassed:
        cls = type("App" + name, (cls,), {})
    return cls, FACTORIES[name](cls, material)


def vertices(obj):
    """All vertices of an object's export, for comparing a copy with its original."""
    geometry = obj._to_trimesh()
    if isinstance(geometry, trimesh.Scene):
        return sorted(map(tuple, np.round(geometry.dump(concatenate=False)[0].vertices, 12))) if geometry.geometry \
            else []
    return np.asarray(geometry.vertices).tolist()


@pytest.mark.parametrize("subclassed", [False, True], ids=["library", "app-subclass"])
@pytest.mark.parametrize("name", sorted(FACTORIES))
def test_deepcopy_keeps_class_state_and_sharing(name, subclassed):
    cls, obj = built(name, subclassed)
    obj.note = ["app state"]
    clone = copy.deepcopy(obj)
    assert type(clone) is cls and clone is not obj
    assert sorted(vars(clone)) == sorted(vars(obj))
    assert clone.note == ["app state"] and clone.note is not obj.note
    first, second = copy.deepcopy([obj, obj])
    assert first is second
    if isinstance(obj, g.TransformableObject):
        np.testing.assert_array_equal(clone._transformation, obj._transformation)
        assert clone._transformation is not obj._transformation
        assert clone._identifier == obj._identifier
        assert vertices(clone) == vertices(obj)


@pytest.mark.parametrize("name", sorted(HAS_MATERIAL))
def test_a_shared_material_stays_shared_in_the_copy(name):
    material = g.Material("shared", color=(9, 9, 9))
    _, a = built(name, False, material)
    _, b = built(name, False, material)
    a2, b2, m2 = copy.deepcopy([a, b, material])
    assert m2 is not material and m2.name == "shared"

    def parts(o):
        return [o, *(part for child in getattr(o, "_children", []) for part in parts(child))]

    pairs = [(x, y) for o, c in ((a, a2), (b, b2)) for x, y in zip(parts(o), parts(c))]
    holders = [(x, y) for x, y in pairs if getattr(x, "material", None) is material]
    assert holders and all(y.material is m2 for _, y in holders)
