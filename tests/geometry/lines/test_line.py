"""Line: construction, transformed end points, measures, projections, orientation, export."""
import inspect
import math
import warnings

import numpy as np
import pytest
import trimesh

import zarnik.geometry as g
from zarnik.core import Color
from zarnik.geometry import Line, Point, Vector


def coords(p):
    return tuple(float(v) for v in p)


# --------------------------------------------------------------------------------------
# Construction


def test_stores_new_untransformed_points():
    start = Point(0, 0)
    line = Line(start, [1, 0])
    assert line._orig_start_point is not start and type(line._orig_start_point) is Point
    assert list(line._orig_start_point) == [0, 0, 0] and list(line._orig_end_point) == [1, 0, 0]
    assert type(line._orig_end_point.x) is int  # stored as given
    assert (line._transformation == np.identity(4)).all() and line._identifier is None


@pytest.mark.parametrize("end", [(1, 2), (1, 2, 0), (1 + 1e-12, 2), Point(1, 2)])
def test_coinciding_end_points_are_refused(end):
    with pytest.raises(ValueError, match="^Start and end point may not coincide$"):
        Line((1, 2), end)


@pytest.mark.parametrize(
    "start,error,message",
    [
        ((None, 1), TypeError, "Cannot instantiate a Point with None."),
        ((1,), TypeError, None),
        ((1, 2, 3, 4), TypeError, None),
        (5, TypeError, None),
    ],
)
def test_bad_point_arguments(start, error, message):
    with pytest.raises(error) as info:
        Line(start, (9, 9))
    if message:
        assert str(info.value) == message


def test_colour_and_identifier_are_keyword_only():
    with pytest.raises(TypeError):
        Line((0, 0), (1, 0), Color(1, 2, 3))
    red = Color(255, 0, 0)
    line = Line((0, 0), (1, 0), color=red, identifier="edge")
    assert line.color is red and line._identifier == "edge"


def test_default_colour_is_one_black_computed_at_load():
    a, b = Line((0, 0), (1, 0)), Line((0, 0), (0, 1))
    assert a.color is b.color and a.color == Color.black()
    assert inspect.signature(Line).parameters["color"].default is a.color


def test_line_is_a_transformable_object_without_hash():
    line = Line((0, 0), (1, 0))
    assert isinstance(line, g.TransformableObject)
    with pytest.raises(TypeError):
        hash(line)
    with pytest.raises(AttributeError):
        line.length = 3


# --------------------------------------------------------------------------------------
# Transformed end points, indexing, iteration, equality


def test_end_points_are_numpy_scalars_computed_at_each_read():
    line = Line((0, 0), (1, 0))
    s = line.start_point
    assert type(s) is Point and all(type(v) is np.float64 for v in s)
    assert line.start_point is not s
    line.translate((1, 2, 3))
    assert coords(line.start_point) == (1, 2, 3) and coords(line.end_point) == (2, 2, 3)
    assert coords(s) == (0, 0, 0)
    assert line.length == 1.0
    line.scale((2, 2, 2))
    assert line.length == 2.0 and coords(line.start_point) == (2, 4, 6)


def test_indexing_and_iteration():
    line = Line((0, 0), (1, 0)).translate((0, 1, 0))
    assert coords(line[0]) == (0, 1, 0) and coords(line[1]) == (1, 1, 0)
    assert coords(line[True]) == (1, 1, 0)
    assert [coords(p) for p in line] == [(0, 1, 0), (1, 1, 0)]
    assert coords(Line(*line).start_point) == (0, 1, 0)  # unpacking rebuilds through the transformation


@pytest.mark.parametrize(
    "index,error,message",
    [
        (2, IndexError, "list index out of range"),
        (-1, IndexError, "list index out of range"),
        (1.0, TypeError, "list indices must be integers, not float"),
        (np.int64(0), TypeError, "list indices must be integers, not int64"),
        (slice(0, 1), TypeError, "list indices must be integers, not slice"),
    ],
)
def test_index_errors(index, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        Line((0, 0), (1, 0))[index]


def test_iteration_reads_both_points_when_it_begins():
    line = Line((0, 0), (1, 0))
    it = iter(line)
    first = next(it)
    line.translate((5, 0, 0))
    assert coords(first) == (0, 0, 0) and coords(next(it)) == (1, 0, 0)


def test_equality():
    a = Line((0, 0), (1, 1))
    assert a == Line((0, 0), (1, 1), color=Color(1, 2, 3), identifier="x")
    assert not a == Line((1, 1), (0, 0))
    assert a == Line((0, 0), (1 + 1e-12, 1))
    assert a != Line((0, 0), (1, 2))
    assert (a == (Point(0, 0), Point(1, 1))) is False
    assert a.__eq__((Point(0, 0), Point(1, 1))) is NotImplemented
    assert a == Line((-1, -1), (0, 0)).translate((1, 1, 0))


# --------------------------------------------------------------------------------------
# Measures and vectors


def test_direction_length_and_vectors():
    line = Line((0, 0), (3, 4))
    assert line.direction() == Vector(0.6, 0.8, 0)
    assert line.direction(normalize=False) == Vector(3, 4, 0)
    assert line.direction(0) == Vector(3, 4, 0)
    assert line.length == 5.0 and type(line.length) is float
    for arr, expected in ((line.length_vector, [3.0, 4.0, 0.0]), (line.unit_vector, [0.6, 0.8, 0.0])):
        assert isinstance(arr, np.ndarray) and arr.dtype == np.float64 and arr.tolist() == expected
    assert line.length_vector is not line.length_vector
    s, e = line.geometries
    assert coords(s) == (0, 0, 0) and coords(e) == (3, 4, 0)
    assert Line.geometries.__doc__ == ":meta private:"


def test_degenerate_line_after_scaling_by_zero_gives_nan_not_errors():
    line = Line((0, 0), (1, 1)).scale((0, 0, 0))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        assert line.length == 0.0
        assert line.length_vector.tolist() == [0.0, 0.0, 0.0]
        assert all(math.isnan(v) for v in line.direction())
        assert np.isnan(line.unit_vector).all()
        assert line.collinear((1, 1)) is False
        assert all(math.isnan(v) for v in line.project_point((1, 1, 0)))
    assert caught and all(issubclass(w.category, RuntimeWarning) for w in caught)


@pytest.mark.parametrize(
    "point,expected",
    [((2, 2), True), ((-1, -1), True), ((0, 0), True), ((0.5, 0.5, 0), True), ((1, 0), False),
     ((1, 1, 1), False), (Point(3, 3), True)],
)
def test_collinear(point, expected):
    assert Line((0, 0), (1, 1)).collinear(point) is expected


def test_project_point_and_distance():
    line = Line((0, 0), (2, 0))
    assert coords(line.project_point((0, 1, 0))) == (0, 0, 0)
    assert coords(line.project_point(Point(5, 1))) == (5, 0, 0)  # unbounded
    assert line.distance_to_point((5, 1, 0)) == 1.0 and type(line.distance_to_point((5, 1, 0))) is float
    with pytest.raises(IndexError):
        line.project_point((0, 1))
    slanted = Line((0, 0), (1, 1)).translate((0, 1, 0))
    assert slanted.distance_to_point((1, 0, 0)) == pytest.approx(math.sqrt(2))


# --------------------------------------------------------------------------------------
# Orientation and line function


@pytest.mark.parametrize(
    "start,end,horizontal,vertical",
    [
        ((0, 1), (5, 1), True, False),
        ((2, 0), (2, 7), False, True),
        ((0, 0, 0), (0, 0, 1), False, False),
        ((0, 0), (1, 1), False, False),
        ((0, 1), (5, 1 + 1e-12), True, False),
    ],
)
def test_orientation(start, end, horizontal, vertical):
    line = Line(start, end)
    assert line.horizontal is horizontal and line.vertical is vertical


@pytest.mark.parametrize(
    "start,end,expected",
    [(((0, 1)), (1, 3), (2.0, 1.0)), ((1, 4), (3, 4), (0.0, 4.0)), ((3, 4), (1, 4), (-0.0, 4.0))],
)
def test_line_function(start, end, expected):
    a, b = Line(start, end).get_line_function_parameters()
    assert (a, b) == expected and type(a) is np.float64 and type(b) is np.float64
    assert math.copysign(1, a) == math.copysign(1, expected[0])


def test_line_function_of_a_vertical_line_is_nan():
    a, b = Line((2, 0), (2, 7)).get_line_function_parameters()
    assert math.isnan(a) and math.isnan(b)


def test_discretize():
    line = Line((0, 0), (1, 0))
    for num in (2, 2.0):
        points = line.discretize(num)
        assert type(points) is list and [coords(p) for p in points] == [(0, 0, 0), (1, 0, 0)]
    assert [coords(p) for p in line.discretize()] == [(0, 0, 0), (1, 0, 0)]
    with pytest.raises(NotImplementedError, match=r"^Discretization of line not support for num != 2 $"):
        line.discretize(3)
    assert Line.discretize.__doc__ == ":meta private:"


# --------------------------------------------------------------------------------------
# Export


def test_to_trimesh_is_an_untransformed_path_in_the_line_colour():
    line = Line((0, 0), (1, 2, 3), color=Color(10, 20, 30)).translate((5, 5, 5))
    path = line._to_trimesh()
    assert isinstance(path, trimesh.path.Path3D)
    assert path.vertices.tolist() == [[0, 0, 0], [1, 2, 3]]
    assert path.colors.tolist() == [[10, 20, 30, 255]]
    assert path is not line._to_trimesh()


def test_export_places_the_path_under_the_transformation():
    if not hasattr(g, "_GLTF"):
        pytest.skip("the scene export is not built yet")
    line = Line((0, 0), (1, 0), identifier="edge").translate((0, 0, 2))
    scene = trimesh.load(trimesh.util.wrap_as_stream(g._GLTF.to_gltf(line).getvalue_binary()), file_type="glb")
    assert "edge" in scene.graph.nodes
    transform, _ = scene.graph.get("edge")
    assert transform[2, 3] == 2.0


# --------------------------------------------------------------------------------------
# Bindings


def test_member_signatures():
    params = inspect.signature(Line.__init__).parameters
    assert list(params) == ["self", "start_point", "end_point", "color", "identifier"]
    assert params["color"].kind is inspect.Parameter.KEYWORD_ONLY
    assert Line.__init__.__annotations__["start_point"] == "Union[Point, Tuple[float, float, float]]"
    assert "return" not in Line.__init__.__annotations__
    assert inspect.signature(Line.find_overlap).parameters["inclusive"].default is False
    assert Line.start_point.fget.__annotations__ == {"return": "Point"}
    assert Line._to_trimesh.__annotations__ == {"return": "trimesh.parent.Geometry3D"}
    members = [k for k in vars(Line) if k != "_abc_impl" and (not k.startswith("__") or k in ("__init__", "__getitem__", "__iter__", "__eq__"))]
    assert members == [
        "__init__", "__getitem__", "__iter__", "__eq__", "start_point", "end_point", "length", "direction",
        "collinear", "project_point", "distance_to_point", "length_vector", "unit_vector", "geometries",
        "horizontal", "vertical", "discretize", "revolve", "get_line_function_parameters", "find_overlap",
        "_check_overlap_sign_x", "_check_overlap_sign_y", "_to_trimesh",
    ]


@pytest.mark.parametrize("transform", [None, "translate", "rotate", "scale"])
def test_end_points_are_the_matrix_product_bit_for_bit(transform):
    values = [0, -0.0, 0.0, 1, -3, 2**53, 0.1, -1e-300, 1e300, np.float64(-0.0), np.float64(2.5)]
    rnd = np.random.default_rng(3)
    for _ in range(300):
        start = tuple(values[i] for i in rnd.integers(0, len(values), 3))
        end = tuple(float(v) for v in rnd.normal(size=3))
        line = Line(start, end)
        if transform == "translate":
            line.translate((1, -0.0, 2.5))
        elif transform == "rotate":
            line.rotate(0.3, (0, 1, 1))
        elif transform == "scale":
            line.scale((-1, 0, 2))
        expected = line._transformation.dot(list(start) + [1])[:3]
        got = line.start_point
        assert all(type(v) is np.float64 for v in got)
        assert [float(v).hex() for v in got] == [float(v).hex() for v in expected], start


def test_an_app_class_bound_as_line_is_honoured(monkeypatch):
    class NeverVertical(Line):
        vertical = property(lambda self: False)

    monkeypatch.setattr(g, "Line", NeverVertical)
    vertical = NeverVertical((1, -1), (1, 1))
    p = g.calculate_intersection_extended_lines(vertical, NeverVertical((-1, 0), (2, 0)))
    assert math.isnan(p.x) and math.isnan(p.y)


def runtime_star_error(cls, value):
    """The runtime's own text for cls(*value) with a value that cannot be unpacked."""
    with pytest.raises(TypeError) as info:
        cls(*value)
    return str(info.value)


@pytest.mark.parametrize("value", [5, None, 2.5])
def test_point_arguments_that_cannot_be_unpacked_fail_as_star_unpacking_does(value):
    expected = runtime_star_error(g.Point, value)
    assert expected.endswith(f"argument after * must be an iterable, not {type(value).__name__}")
    for call in (lambda: Line(value, (9, 9)), lambda: Line((9, 9), value), lambda: Line((0, 0), (1, 1)).collinear(value),
                 lambda: g.point_is_on_bounded_line(value, ((0, 0), (1, 1)))):
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == expected
    with pytest.raises(TypeError) as info:
        g.point_is_on_bounded_line((0, 0), value)
    assert str(info.value) == runtime_star_error(Line, value)
