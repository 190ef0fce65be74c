// Tolerant merging of triangle corners into one vertex list, in plain C++ on doubles.
//
// The rule is the assembly's own scan: every corner of a triangle is compared with every vertex
// stored for earlier triangles, in storage order; a stored vertex serves at most one corner of a
// triangle (corner 0 first, then 1, then 2), and the last equal stored vertex wins. Unmatched
// corners become new vertices. The tolerant equality is not transitive, so the rule is kept
// exactly: the grid below only finds the candidates, and the rule is applied to them in order.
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
// Two points are equal when x, y and z are each within max(rel_tol * max(|a|, |b|), abs_tol)
// (math.isclose, infinities included). With skip_merge every corner becomes a vertex of its own.
//
// Candidates come from a uniform grid whose cells are at least twice the widest tolerance window
// of the data, so a point's equals lie in the (at most 2 x 2 x 2) cells its window touches. Data
// the grid cannot bound (non-finite coordinates, rel_tol >= 1, cell indices beyond 2^52) goes
// through the quadratic scan; both give the same result.
MergedVertices merge_vertices(const double* corners, std::size_t n_triangles, bool skip_merge, double rel_tol,
                              double abs_tol);

// The quadratic scan itself: every corner against every earlier stored vertex. Same contract.
MergedVertices merge_vertices_scan(const double* corners, std::size_t n_triangles, bool skip_merge, double rel_tol,
                                   double abs_tol);

}  // namespace geo::kernel
