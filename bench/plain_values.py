"""Plain-Python Point and Vector with the same behaviour as the library's, as the binding-overhead peer."""
import math

ISCLOSE_RTOL = 1e-9
ISCLOSE_ATOL = 1e-9


class Vector:
    def __init__(self, x, y, z=0):
        self.x = x
        self.y = y
        self.z = z

    def __eq__(self, other):
        if not isinstance(other, Vector):
            return NotImplemented
        return (
            math.isclose(self.x, other.x, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
            and math.isclose(self.y, other.y, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
            and math.isclose(self.z, other.z, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
        )

    def __neg__(self):
        return type(self)(-self.x, -self.y, -self.z)

    def __add__(self, other):
        return type(self)(self.x + other.x, self.y + other.y, self.z + other.z)

    def __sub__(self, other):
        return type(self)(self.x - other.x, self.y - other.y, self.z - other.z)

    def __mul__(self, other):
        return type(self)(self.x * other, self.y * other, self.z * other)

    def __rmul__(self, other):
        return self.__mul__(other)

    def dot(self, other):
        return self.x * other.x + self.y * other.y + self.z * other.z

    def cross(self, other):
        return type(self)(
            self.y * other.z - self.z * other.y,
            self.z * other.x - self.x * other.z,
            self.x * other.y - self.y * other.x,
        )


class Point:
    def __init__(self, x, y, z=0):
        if None in (x, y, z):
            raise TypeError("Cannot instantiate a Point with None.")
        self._x = x
        self._y = y
        self._z = z

    def __eq__(self, other):
        if not isinstance(other, Point):
            return NotImplemented
        return (
            math.isclose(self._x, other._x, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
            and math.isclose(self._y, other._y, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
            and math.isclose(self._z, other._z, rel_tol=ISCLOSE_RTOL, abs_tol=ISCLOSE_ATOL)
        )

    @property
    def x(self):
        return self._x

    def vector_to(self, point):
        return Vector(point[0] - self._x, point[1] - self._y, point[2] - self._z)

    def __getitem__(self, index):
        if not isinstance(index, int):
            raise TypeError(f"list indices must be integers, not {type(index).__name__}")
        if index == 0:
            return self._x
        if index == 1:
            return self._y
        if index == 2:
            return self._z
        raise IndexError("list index out of range")
