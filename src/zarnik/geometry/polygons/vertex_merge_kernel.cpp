#include "zarnik/geometry/polygons/vertex_merge_kernel.hpp"

#include "zarnik/geometry/closeness_kernel.hpp"

namespace geo::kernel {

namespace {

using num::isclose;

inline bool equal(const double* s, const double* p, double rel_tol, double abs_tol) {
    return isclose(s[0], p[0], rel_tol, abs_tol) && isclose(s[1], p[1], rel_tol, abs_tol) &&
           isclose(s[2], p[2], rel_tol, abs_tol);
}

}  // namespace

MergedVertices merge_vertices(const double* corners, std::size_t n_triangles, bool skip_merge, double rel_tol,
                              double abs_tol) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    MergedVertices out;
    out.stored.reserve(3 * n_triangles);
    out.faces.reserve(3 * n_triangles);
    // Stored coordinates side by side, so the scan reads one contiguous block.
    std::vector<double> xyz;
    xyz.reserve(9 * n_triangles);
    for (std::size_t t = 0; t < n_triangles; ++t) {
        const double* p = corners + 9 * t;
        std::size_t index[3] = {kNone, kNone, kNone};
        if (!skip_merge) {
            const std::size_t n_stored = out.stored.size();
            for (std::size_t v = 0; v < n_stored; ++v) {
                const double* s = xyz.data() + 3 * v;
                if (equal(s, p, rel_tol, abs_tol))
                    index[0] = v;
                else if (equal(s, p + 3, rel_tol, abs_tol))
                    index[1] = v;
                else if (equal(s, p + 6, rel_tol, abs_tol))
                    index[2] = v;
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (index[k] == kNone) {
                index[k] = out.stored.size();
                out.stored.push_back(3 * t + k);
                xyz.insert(xyz.end(), p + 3 * k, p + 3 * k + 3);
            }
            out.faces.push_back(index[k]);
        }
    }
    return out;
}

}  // namespace geo::kernel
