// Section properties of a triangulated outline on plain numbers: the triangles' area, centroid
// and moments and the polygon's sums over them, in the runtime's own arithmetic.
//
// The object level computes on the stored coordinates as they are: exact integers stay integers
// until a float meets them, Python floats square through libm's pow, numpy float64 scalars keep
// their type. `Num` carries that distinction, so every intermediate is the number the runtime
// would hold. Any non-finite intermediate (where the runtime would raise or warn) or a zero total
// area (a division by zero) makes the entry return false, and the caller computes at object level.
#pragma once

#include <cstddef>
#include <cstdint>

namespace section {

// A number as the runtime holds it: an exact (small) integer, a float, or a numpy float64.
struct Num {
    enum class Kind : std::uint8_t { Int, Float, Float64 };
    Kind kind = Kind::Float;
    __int128 i = 0;  // Int
    double f = 0;    // Float and Float64

    static Num integer(long long v) { return {Kind::Int, v, 0}; }
    static Num real(double v, Kind k = Kind::Float) { return {k, 0, v}; }
    double value() const { return kind == Kind::Int ? (double)i : f; }
};

// One stored point: x, y and z as stored (integers within +-2**24).
struct Corner {
    Num x, y, z;
};

// ears: 3 corner indices per triangle, in triangulation order and each triangle's vertex order.
// `cross_sectional_area`: the sum from integer 0 of the triangles' areas (a float).
bool area(const Corner* p, const std::uint32_t* ears, std::size_t n_ears, double& out);
// `centroid`: the area-weighted mean of the triangles' centroids (x, y).
bool centroid(const Corner* p, const std::uint32_t* ears, std::size_t n_ears, Num out[2]);
// `moment_of_inertia`: the parallel-axis sums about `centre` (the polygon's centroid) of the
// triangles' own centroidal moments in the x-y plane (Ix, Iy).
bool moments(const Corner* p, const std::uint32_t* ears, std::size_t n_ears, const Num centre[2], Num out[2]);

}  // namespace section
