"""Vector and Point: the twin value types."""
import copy
import math
import pickle

import numpy as np
import pytest

import zarnik.geometry as geometry
from zarnik.geometry import Point, Vector

TWINS = [Vector, Point]


@pytest.mark.parametrize("cls", TWINS)
def test_values_are_stored_unconverted(cls):
    v = cls(1, 2)
    assert list(v) == [1, 2, 0] and all(type(c) is int for c in v)
    assert type(cls(np.float32(1.5), 2.0, 3)[0]) is np.float32


@pytest.mark.parametrize("cls", TWINS)
@pytest.mark.parametrize(
    "index,outcome",
    [
        (0, 1), (2, 3), (True, 2), (False, 1),
        (-1, (IndexError, "list index out of range")),
        (3, (IndexError, "list index out of range")),
        (10**30, (IndexError, "list index out of range")),
        (1.0, (TypeError, "list indices must be integers, not float")),
        (slice(0, 2), (TypeError, "list indices must be integers, not slice")),
        (np.int64(1), (TypeError, "list indices must be integers, not int64")),
        ("0", (TypeError, "list indices must be integers, not str")),
    ],
)
def test_indexing(cls, index, outcome):
    v = cls(1, 2, 3)
    if isinstance(outcome, tuple):
        exc, msg = outcome
        with pytest.raises(exc) as info:
            v[index]
        assert str(info.value) == msg
    else:
        assert v[index] == outcome


@pytest.mark.parametrize("cls", TWINS)
def test_iteration_and_protocols(cls):
    v = cls(1, 2, 3)
    it = iter(v)
    assert iter(v) is not it
    assert next(it) == 1 and list(it) == [2, 3]
    a, b, c = v
    assert (a, b, c) == (1, 2, 3) and tuple(v) == (1, 2, 3)
    with pytest.raises(TypeError):
        len(v)
    with pytest.raises(TypeError, match="unhashable"):
        hash(v)
    assert bool(cls(0, 0, 0)) is True


@pytest.mark.parametrize("cls,other", [(Vector, Point), (Point, Vector)])
def test_equality_is_tolerant_and_typed(cls, other):
    assert cls(1, 2, 3) == cls(1, 2, 3)
    assert cls(1, 2, 3) == cls(1 + 1e-12, 2, 3 - 1e-12)
    assert cls(1, 2, 3) != cls(1, 2, 3.001)
    assert (cls(1, 2, 3) == other(1, 2, 3)) is False and cls(1, 2, 3) != other(1, 2, 3)
    assert (cls(1, 2, 3) == (1, 2, 3)) is False
    assert cls(1, 2, 3).__eq__((1, 2, 3)) is NotImplemented
    result = cls(1, 2, 3) == cls(1.0, 2.0, 3.0)
    assert result is True


@pytest.mark.parametrize("cls", TWINS)
def test_equality_reads_tolerances_at_each_call(cls, monkeypatch):
    a, b = cls(1.0, 0, 0), cls(1.05, 0, 0)
    assert a != b
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 0.1)
    assert a == b
    monkeypatch.setattr(geometry, "ISCLOSE_ATOL", 0)
    monkeypatch.setattr(geometry, "ISCLOSE_RTOL", 0.1)
    assert a == b


def test_equality_short_circuits_and_propagates_type_errors():
    # the first differing component decides; the later string is never compared
    assert (Vector(1, 2, "z") == Vector(5, 2, "z")) is False
    with pytest.raises(TypeError):
        Vector(1, 2, "z") == Vector(1, 2, "z")


@pytest.mark.parametrize("cls", TWINS)
def test_subclass_equality_uses_module_class(cls):
    class Sub(cls):
        pass

    assert Sub(1, 2, 3) == cls(1, 2, 3) and cls(1, 2, 3) == Sub(1, 2, 3)


def test_text_forms():
    assert repr(Vector(1, 2)) == "Vector(1, 2, 0)"
    assert str(Vector(0.1, 2.5, -1)) == "Vector(0.1, 2.5, -1)"
    assert repr(Point(1, 2)) == "Point(1.000e+00, 2.000e+00, 0.000e+00)"
    assert str(Point(-0.5, 123.0, 2.0)) == "Point(-5.000e-01, 1.230e+02, 2.000e+00)"


@pytest.mark.parametrize("cls", TWINS)
def test_text_form_formats_components_in_order(cls):
    log = []

    class Logged(float):
        def __format__(self, spec):
            log.append(float(self))
            return float.__format__(self, spec)

    repr(cls(Logged(1), Logged(2), Logged(3)))
    assert log == [1.0, 2.0, 3.0]


def test_vector_arithmetic():
    v = Vector(1, 2, 3)
    assert -v == Vector(-1, -2, -3)
    assert v + v == Vector(2, 4, 6) and v - v == Vector(0, 0, 0)
    assert v * 3 == Vector(3, 6, 9) and 3 * v == Vector(3, 6, 9)
    assert v + Point(1, 1, 1) == Vector(2, 3, 4)
    assert v.dot(v) == 14 and type(v.dot(v)) is int
    assert Vector(1, 0, 0).cross(Vector(0, 1, 0)) == Vector(0, 0, 1)
    assert repr(Vector(1, 2, 3).cross(Vector(4, 5, 6))) == "Vector(-3, 6, -3)"
    for bad in (lambda: 1 + v, lambda: Point(1, 1, 1) + v, lambda: v - 1):
        with pytest.raises((TypeError, AttributeError)):
            bad()
    with pytest.raises(TypeError):
        v / 2


def test_vector_magnitudes_and_normalize():
    v = Vector(3, 4, 0)
    assert v.squared_magnitude == 25 and type(v.squared_magnitude) is int
    assert v.magnitude == 5.0 and type(v.magnitude) is float
    assert v.coordinates == (3, 4, 0) and type(v.coordinates) is tuple
    assert repr(v.normalize()) == "Vector(0.6, 0.8, 0.0)"
    assert repr(Vector(1e-150, 0, 0).normalize()) == "Vector(1.0, 0.0, 0.0)"
    assert v == Vector(3, 4, 0)  # operands unchanged


@pytest.mark.parametrize("components", [(0, 0, 0), (1e-200, 0, 0), (0.0, -0.0, 0)])
def test_null_vector_cannot_be_normalized(components):
    with pytest.raises(ValueError, match="^Null vector can't be normalized$") as info:
        Vector(*components).normalize()
    assert isinstance(info.value.__cause__, ZeroDivisionError)


def test_vector_overflow():
    big = Vector(1e200, 0, 0)
    with pytest.raises(OverflowError):
        big.magnitude
    with pytest.raises(OverflowError):
        big.normalize()
    assert big.dot(big) == math.inf


def test_vector_is_mutable_and_read_at_each_use():
    v = Vector(1, 2, 3)
    v.x = 5
    assert v[0] == 5 and repr(v) == "Vector(5, 2, 3)" and v.magnitude == math.sqrt(38)


def test_vector_results_keep_subclass():
    class S(Vector):
        pass

    s = S(1, 2, 3)
    for result in (-s, s + s, s - s, s * 2, 2 * s, s.normalize(), s.cross(Vector(0, 0, 1))):
        assert type(result) is S


class ReadLog(Vector):
    """Vector that logs which operand's component is read, in order."""

    log = []

    def __getattribute__(self, name):
        if name in ("x", "y", "z"):
            ReadLog.log.append((self.tag, name))
        return object.__getattribute__(self, name)


@pytest.mark.parametrize(
    "op,expected",
    [
        ("dot", "ax bx ay by az bz"),
        ("cross", "ay bz az by az bx ax bz ax by ay bx"),
    ],
)
def test_dot_and_cross_read_components_as_written(op, expected):
    a, b = ReadLog(1.5, 2, 3), ReadLog(4, 5.5, 6)
    a.tag, b.tag = "a", "b"
    ReadLog.log.clear()
    getattr(a, op)(b)
    assert [t + n for t, n in ReadLog.log] == expected.split()


def test_dot_and_cross_fail_at_the_first_bad_operation():
    class XY:
        x = y = 1

    class YZ:
        y = z = 1

    with pytest.raises(TypeError):
        Vector(None, None, None).dot(XY())
    with pytest.raises(TypeError):
        Vector(None, None, None).cross(YZ())


@pytest.mark.parametrize(
    "a,b",
    [
        ((1.5, -2.25, 3.0), (0.1, 7.0, -0.3)),
        ((1.5, -2, 3.0), (0.1, 7.0, -0.3)),
        ((1, 2, 3), (4.5, 5, 6.25)),
        ((np.float64(0.1), 0.2, 0.3), (0.3, 0.2, 0.1)),
    ],
)
def test_dot_and_cross_match_python_arithmetic(a, b):
    ax, ay, az = a
    bx, by, bz = b
    u, v = Vector(*a), Vector(*b)
    d = u.dot(v)
    assert d == ax * bx + ay * by + az * bz and type(d) is type(ax * bx + ay * by + az * bz)
    c = u.cross(v)
    assert (c.x, c.y, c.z) == (ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx)


def test_rmul_goes_through_own_mul():
    class Counting(Vector):
        calls = 0

        def __mul__(self, other):
            Counting.calls += 1
            return super().__mul__(other)

    assert 2 * Counting(1, 1, 1) == Vector(2, 2, 2) and Counting.calls == 1


@pytest.mark.parametrize("args", [(None, 1), (1, None), (1, 2, None)])
def test_point_refuses_none(args):
    with pytest.raises(TypeError, match=r"^Cannot instantiate a Point with None\.$"):
        Point(*args)


def test_point_accessors_and_immutability():
    p = Point(1, 2, 3)
    assert (p.x, p.y, p.z) == (1, 2, 3) and type(Point(1, 2).z) is int
    for name in ("x", "y", "z", "coordinates"):
        with pytest.raises(AttributeError):
            setattr(p, name, 0)
    c = p.coordinates
    assert c.dtype == np.float64 and c.tolist() == [1.0, 2.0, 3.0] and p.coordinates is not c
    c[0] = 9
    assert p.x == 1


def test_point_copy_and_coincides_with():
    class Sub(Point):
        pass

    p = Sub(1, 2, 3)
    q = p.copy()
    assert type(q) is Sub and q == p and q is not p
    assert p.coincides_with(Point(1, 2, 3)) is True
    assert p.coincides_with(Vector(1, 2, 3)) is False and p.coincides_with((1, 2, 3)) is False


def test_vector_to():
    for target in (Point(0, 0, 0), (0, 0, 0), [0, 0, 0], np.zeros(3)):
        v = Point(1, 2, 3).vector_to(target)
        assert type(v) is Vector and v == Vector(-1, -2, -3)
    with pytest.raises(IndexError):
        Point(1, 2, 3).vector_to((0, 0))
    with pytest.raises(TypeError):
        Point(1, 2, 3).vector_to(5)


def test_get_local_coordinates():
    r = Point(1, 2, 3).get_local_coordinates(Point(1, 1, 1))
    assert r.tolist() == [0, 1, 2] and r.dtype.kind == "i"
    assert Point(1, 2, 3).get_local_coordinates((0.5, 0, 0)).tolist() == [0.5, 2.0, 3.0]
    assert Point(0, 0, 1).get_local_coordinates((0, 0, 0), spherical=True).tolist() == [1.0, 0.0, 0.0]
    assert Point(1, 2, 3).get_local_coordinates([1]).tolist() == [0, 1, 2]
    with pytest.raises(ValueError):
        Point(1, 2, 3).get_local_coordinates((1, 2))
    with pytest.raises(TypeError):
        Point(1, 2, 3).get_local_coordinates(5)
    with pytest.warns(RuntimeWarning):
        r = Point(1, 2, 3).get_local_coordinates(Point(1, 2, 3), spherical=True)
    assert r[0] == 0.0 and math.isnan(r[1]) and r[2] == 0.0


@pytest.mark.parametrize("value", [Point(1, 2.5, 3), Vector(1, 2.5, -3)])
def test_copy_and_pickle(value):
    for clone in (copy.copy(value), copy.deepcopy(value), pickle.loads(pickle.dumps(value))):
        assert type(clone) is type(value) and clone == value


def test_annotations():
    assert Vector.__init__.__annotations__ == {"x": "float", "y": "float", "z": "float"}
    assert Point.vector_to.__annotations__["return"] == "Vector"
    assert str(__import__("inspect").signature(Point)) == "(x: 'float', y: 'float', z: 'float' = 0)"
