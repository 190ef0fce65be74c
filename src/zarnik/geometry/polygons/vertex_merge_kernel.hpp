// Tolerant merging of triangle corners into one vertex list, in plain C++ on doubles.
//
// The scan is deliberately the assembly's own O(T·V) walk, not a spatial index: the tolerant
// equality is not transitive, and callers rely on its order and tie rules (the last equal
// stored vertex wins; one stored vertex serves at most one corner of a triangle, corner 1
// first; corners are compared only with vertices stored for earlier triangles).
#pragma once

#include <cstddef>
#include <vector>

namespace geo::kernel {

struct MergedVertices {
    // stored[v]: the corner (3 * triangle + k) whose point became vertex v, in vertex order.
    std::vector<std::size_t> stored;
    // faces[3 * t + k]: the vertex of corner k of triangle t.
    std::vector<std::size_t> faces;
};

// corners: 9 * n_triangles doubles, corner k of triangle t at [9t + 3k, 9t + 3k + 3) as (x, y, z).
// Two points are equal when x, y and z are each within max(rel_tol * max(|a|, |b|), abs_tol).
// With skip_merge every corner becomes a vertex of its own.
MergedVertices merge_vertices(const double* corners, std::size_t n_triangles, bool skip_merge, double rel_tol,
                              double abs_tol);

}  // namespace geo::kernel
