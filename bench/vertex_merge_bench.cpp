// The vertex-merging kernel alone: the grid against the quadratic scan on triangulated n x n
// grids, built by bench_vertex_merge_kernel.py against the kernel sources (no Python).
// Prints one line per size: n, triangles, grid seconds, scan seconds (or -1 when skipped).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zarnik/geometry/closeness_kernel.hpp"
#include "zarnik/geometry/polygons/vertex_merge_kernel.hpp"

namespace {

std::vector<double> grid(int n) {
    std::vector<double> c;
    auto corner = [&](int i, int j) {
        c.push_back(i);
        c.push_back(j);
        c.push_back(0.0);
    };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            corner(i, j), corner(i + 1, j), corner(i + 1, j + 1);
            corner(i, j), corner(i + 1, j + 1), corner(i, j + 1);
        }
    return c;
}

template <typename F>
double best(F&& f, int repeat) {
    double b = 1e300;
    for (int r = 0; r < repeat; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        b = std::min(b, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return b;
}

}  // namespace

int main(int argc, char** argv) {
    const double rel = num::kDefaultRelTol, abs = 1e-9;
    for (int a = 1; a < argc; ++a) {
        int n = std::atoi(argv[a]);
        bool scan = n <= 100;  // the scan grows as T * V: beyond this it takes minutes
        std::vector<double> c = grid(n);
        std::size_t t = c.size() / 9;
        auto fast = geo::kernel::merge_vertices(c.data(), t, false, rel, abs);
        if (scan) {
            auto slow = geo::kernel::merge_vertices_scan(c.data(), t, false, rel, abs);
            if (fast.stored != slow.stored || fast.faces != slow.faces) {
                std::printf("MISMATCH %d\n", n);
                return 1;
            }
        }
        double g = best([&] { geo::kernel::merge_vertices(c.data(), t, false, rel, abs); }, 5);
        double s = scan ? best([&] { geo::kernel::merge_vertices_scan(c.data(), t, false, rel, abs); }, 3) : -1;
        std::printf("%d %zu %.9f %.9f\n", n, t, g, s);
    }
    return 0;
}
