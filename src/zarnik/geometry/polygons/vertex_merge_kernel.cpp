/*
 * Turns triangle corners into a shared vertex list plus faces, one triangle at a time in input
 * order. Each triangle is first compared with the vertices already stored, which fills a
 * three-entry index, and then its unmatched corners are stored, so corners of one triangle are not
 * merged with each other. The grid version first needs a bound on how far apart two equal
 * coordinates can be. It hands over to the plain scan when merging is off, no bound exists or the
 * cell numbers would grow too large. Both versions share the matching and storing steps, so a
 * change to the rule reaches both.
 */
#include "zarnik/geometry/polygons/vertex_merge_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

#include "zarnik/geometry/closeness_kernel.hpp"

namespace geo::kernel {

namespace {
namespace ZARNIK_UNIT {

// Marks a corner that has no vertex yet; no real index can reach the largest size_t.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

inline bool equal(const double* s, const double* p, double rel_tol, double abs_tol) {
    return num::isclose(s[0], p[0], rel_tol, abs_tol) && num::isclose(s[1], p[1], rel_tol, abs_tol) &&
           num::isclose(s[2], p[2], rel_tol, abs_tol);
}

// The rule for one stored vertex against the three corners of a triangle.
inline void match(std::size_t v, const double* s, const double* p, double rel_tol, double abs_tol,
                  std::size_t index[3]) {
    // The else-if chain and the plain overwrite are both part of the rule. If triangle 0 is (A, A,
    // B), its corners become vertices 0, 1 and 2. For a next triangle (A, C, D), vertex 0 sets
    // index[0] to 0, then vertex 1 overwrites it with 1, and the face is (1, 3, 4).
    if (equal(s, p, rel_tol, abs_tol))
        index[0] = v;
    else if (equal(s, p + 3, rel_tol, abs_tol))
        index[1] = v;
    else if (equal(s, p + 6, rel_tol, abs_tol))
        index[2] = v;
}

// Unmatched corners of triangle t become vertices; the face is recorded.
template <typename OnStore>
inline void finish_triangle(std::size_t t, const double* p, std::size_t index[3], MergedVertices& out,
                            std::vector<double>& xyz, OnStore&& on_store) {
    // With three vertices stored and index {2, kNone, 1} for triangle 1, corner 1 becomes vertex
    // 3, stored receives 3 * 1 + 1 = 4 and the face is (2, 3, 1).
    for (int k = 0; k < 3; ++k) {
        if (index[k] == kNone) {
            index[k] = out.stored.size();
            out.stored.push_back(3 * t + k);
            // xyz grows in step with stored, so vertex v stays at xyz[3 * v]; the matching loops
            // rely on that offset.
            xyz.insert(xyz.end(), p + 3 * k, p + 3 * k + 3);
            on_store(index[k], p + 3 * k);
        }
        out.faces.push_back(index[k]);
    }
}

MergedVertices start(std::size_t n_triangles, std::vector<double>& xyz) {
    MergedVertices out;
    // The reservations cover the worst case, in which no corner is merged.
    out.stored.reserve(3 * n_triangles);
    out.faces.reserve(3 * n_triangles);
    xyz.reserve(9 * n_triangles);
    return out;
}

struct Cell {
    std::int64_t i, j, k;
    bool operator==(const Cell& o) const { return i == o.i && j == o.j && k == o.k; }
};

struct CellHash {
    std::size_t operator()(const Cell& c) const {
        // The casts to unsigned make negative cell numbers wrap in a defined way. A hash collision
        // costs only time, since Cell's operator== decides.
        std::uint64_t h = static_cast<std::uint64_t>(c.i) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(c.j) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        h ^= static_cast<std::uint64_t>(c.k) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// The widest window of the data: b close to a implies |a - b| <= max(abs_tol, rel_tol * |a| /
// (1 - rel_tol)), since |b| <= |a| + |a - b|. False when the data is not finite or the window
// is unbounded.
bool widest_window(const double* corners, std::size_t n, double rel_tol, double abs_tol, double& window) {
    // The conditions are written as negations so that a NaN tolerance fails them too. rel_tol must
    // stay below 1 because the bound divides by 1 - rel_tol.
    if (!(rel_tol >= 0 && rel_tol < 1) || !(abs_tol >= 0) || !std::isfinite(abs_tol)) return false;
    double largest = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double a = std::fabs(corners[i]);
        if (!std::isfinite(a)) return false;
        largest = std::max(largest, a);
    }
    // Rounded outward: the bound must hold for the computed differences too.
    double relative = rel_tol * largest / (1 - rel_tol);
    // With rel_tol 1e-9, abs_tol 0 and a largest coordinate of 1000, the window is about
    // 1.0000014e-6 instead of 1e-6.
    window = std::max(abs_tol, relative) * (1 + 1e-6) + largest * 4e-16;
    return std::isfinite(window);
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

MergedVertices merge_vertices_scan(const double* corners, std::size_t n_triangles, bool skip_merge, double rel_tol,
                                   double abs_tol) {
    std::vector<double> xyz;  // stored coordinates side by side: the scan reads one block
    MergedVertices out = start(n_triangles, xyz);
    for (std::size_t t = 0; t < n_triangles; ++t) {
        const double* p = corners + 9 * t;
        std::size_t index[3] = {kNone, kNone, kNone};
        if (!skip_merge) {
            const std::size_t n_stored = out.stored.size();
            for (std::size_t v = 0; v < n_stored; ++v) match(v, xyz.data() + 3 * v, p, rel_tol, abs_tol, index);
        }
        finish_triangle(t, p, index, out, xyz, [](std::size_t, const double*) {});
    }
    return out;
}

MergedVertices merge_vertices(const double* corners, std::size_t n_triangles, bool skip_merge, double rel_tol,
                              double abs_tol) {
    double window;
    if (skip_merge || !widest_window(corners, 9 * n_triangles, rel_tol, abs_tol, window))
        return merge_vertices_scan(corners, n_triangles, skip_merge, rel_tol, abs_tol);
    // A zero window, as with both tolerances 0, would make the cell size zero and the divisions
    // below meaningless, so a side of 1 is used instead.
    const double h = window > 0 ? 2 * window : 1.0;
    // Cell indices must stay exact integers.
    for (std::size_t i = 0; i < 9 * n_triangles; ++i)
        if (std::fabs(corners[i]) / h + 2 > 4503599627370496.0)  // 2^52
            return merge_vertices_scan(corners, n_triangles, skip_merge, rel_tol, abs_tol);
    auto cell_of = [h](double v) { return static_cast<std::int64_t>(std::floor(v / h)); };

    std::vector<double> xyz;
    MergedVertices out = start(n_triangles, xyz);
    // Each cell lists its vertices in storage order.
    std::unordered_map<Cell, std::vector<std::size_t>, CellHash> grid;
    grid.reserve(3 * n_triangles);
    std::vector<std::size_t> candidates;
    for (std::size_t t = 0; t < n_triangles; ++t) {
        const double* p = corners + 9 * t;
        candidates.clear();
        for (int k = 0; k < 3; ++k) {
            const double* q = p + 3 * k;
            std::int64_t lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
                // With h = 2 * window, a coordinate at 0.9h reaches from 0.4h to 1.4h and so
                // touches cells 0 and 1.
                lo[a] = cell_of(q[a] - window);
                hi[a] = cell_of(q[a] + window);
            }
            for (std::int64_t i = lo[0]; i <= hi[0]; ++i)
                for (std::int64_t j = lo[1]; j <= hi[1]; ++j)
                    for (std::int64_t l = lo[2]; l <= hi[2]; ++l) {
                        auto it = grid.find(Cell{i, j, l});
                        if (it != grid.end()) candidates.insert(candidates.end(), it->second.begin(), it->second.end());
                    }
        }
        std::size_t index[3] = {kNone, kNone, kNone};
        if (!candidates.empty()) {
            // Cells are visited by position, not by age, so the candidates must be sorted back
            // into storage order for the last equal vertex to win. Sorting also brings together
            // the repeats found through several corners, which unique then drops.
            std::sort(candidates.begin(), candidates.end());
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
            for (std::size_t v : candidates) match(v, xyz.data() + 3 * v, p, rel_tol, abs_tol, index);
        }
        // A new vertex is filed only under the cell that holds it; the search around a later
        // corner spans the neighbouring cells.
        finish_triangle(t, p, index, out, xyz, [&](std::size_t v, const double* q) {
            grid[Cell{cell_of(q[0]), cell_of(q[1]), cell_of(q[2])}].push_back(v);
        });
    }
    return out;
}

}  // namespace geo::kernel
