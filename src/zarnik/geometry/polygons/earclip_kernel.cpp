#include "zarnik/geometry/polygons/earclip_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <queue>

namespace earclip {

namespace {
namespace ZARNIK_UNIT {

using num::isclose;

bool same_point(const Pt& a, const Pt& b, const seg::Tol& t) {
    return isclose(a.x, b.x, t.rtol, t.atol) && isclose(a.y, b.y, t.rtol, t.atol) && isclose(a.z, b.z, t.rtol, t.atol);
}

// A segment as the line's end points read it under the identity: a zero comes out as +0.0.
seg::Seg segment(const Pt& a, const Pt& b) { return {a.x + 0.0, a.y + 0.0, a.z + 0.0, b.x + 0.0, b.y + 0.0, b.z + 0.0}; }

// (x2 - x1) * (y2 + y1), one term of the orientation sum.
double term(const Pt& a, const Pt& b) { return (b.x - a.x) * (b.y + a.y); }

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

namespace {
namespace ZARNIK_UNIT {

// The duplicate search by a sweep along x: every pair whose x are close is compared once. Its
// work grows with the number of points that share an x; beyond `budget` comparisons it gives
// up (false).
bool duplicates_by_sweep(const Pt* p, std::size_t n, const seg::Tol& t, std::size_t budget, std::ptrdiff_t& out) {
    if (!(t.rtol < 0.5)) return false;
    std::vector<std::uint32_t> by_x(n);
    std::iota(by_x.begin(), by_x.end(), 0u);
    std::sort(by_x.begin(), by_x.end(), [&](std::uint32_t a, std::uint32_t b) { return p[a].x < p[b].x; });
    std::vector<bool> paired(n, false);
    for (std::size_t a = 0; a < n; ++a) {
        const Pt& pa = p[by_x[a]];
        // Close x differ by at most max(rtol |x| / (1 - rtol), atol) from the smaller one; twice
        // that bounds the window safely, rounding included.
        const double reach = 2 * std::max(t.rtol * std::fabs(pa.x) / (1 - t.rtol), t.atol);
        for (std::size_t b = a + 1; b < n; ++b) {
            const Pt& pb = p[by_x[b]];
            if (pb.x - pa.x > reach) break;
            if (budget-- == 0) return false;
            if (same_point(pa, pb, t)) paired[by_x[a]] = paired[by_x[b]] = true;
        }
    }
    out = -1;
    for (std::size_t i = 0; i < n && out < 0; ++i)
        if (paired[i]) out = (std::ptrdiff_t)i;
    return true;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

std::ptrdiff_t first_duplicate(const Pt* p, std::size_t n, const seg::Tol& t) {
    if (n < 2) return -1;
    std::ptrdiff_t found;
    if (duplicates_by_sweep(p, n, t, 16 * n + 1024, found)) return found;
    // Cells no smaller than the widest closeness window of the data: two close points lie in the
    // same or in neighbouring cells. Each point in index order looks for a partner there, so the
    // first point that has one ends the search, as the pairwise scan ends at its first equal pair.
    double mag = 0, lo[3] = {p[0].x, p[0].y, p[0].z};
    for (std::size_t i = 0; i < n; ++i) {
        const double c[3] = {p[i].x, p[i].y, p[i].z};
        for (int a = 0; a < 3; ++a) {
            mag = std::max(mag, std::fabs(c[a]));
            lo[a] = std::min(lo[a], c[a]);
        }
    }
    // A coordinate v has its close values within reach(v) (max(rtol |v| / (1 - rtol), atol), with
    // room for rounding); the widest reach sets the cell size, so each point looks at no more
    // than two cells per axis, and mostly at one.
    const bool windowed = t.rtol < 0.5;
    auto reach = [&](double v) { return 1.01 * std::max(t.rtol * std::fabs(v) / (1 - t.rtol), t.atol) + 1e-300; };
    double width = 4 * reach(mag);
    if (!windowed || !std::isfinite(width)) width = std::numeric_limits<double>::infinity();
    struct Key {
        std::int64_t c[3];
        bool operator==(const Key& o) const { return c[0] == o.c[0] && c[1] == o.c[1] && c[2] == o.c[2]; }
        bool operator<(const Key& o) const {
            return c[0] != o.c[0] ? c[0] < o.c[0] : c[1] != o.c[1] ? c[1] < o.c[1] : c[2] < o.c[2];
        }
    };
    auto cell = [&](double v, int a) -> std::int64_t {
        double k = std::floor((v - lo[a]) / width);
        if (!(k > 0)) return 0;  // an infinite width puts everything in one cell
        return k < 9e18 ? (std::int64_t)k : (std::int64_t)9e18;
    };
    std::vector<Key> key(n);
    for (std::size_t i = 0; i < n; ++i) key[i] = {{cell(p[i].x, 0), cell(p[i].y, 1), cell(p[i].z, 2)}};
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return key[a] < key[b]; });
    // Open addressing from a cell to its run in `order`.
    struct Slot {
        Key key;
        std::uint32_t start, count;
        bool used;
    };
    std::size_t cap = 16;
    while (cap < 2 * n) cap <<= 1;
    std::vector<Slot> table(cap, Slot{{{0, 0, 0}}, 0, 0, false});
    auto mix = [](std::uint64_t h) {  // splitmix64's finaliser
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return h ^ (h >> 31);
    };
    auto hash = [&](const Key& k) {
        std::uint64_t h = mix((std::uint64_t)k.c[0]);
        h = mix(h ^ (std::uint64_t)k.c[1]);
        h = mix(h ^ (std::uint64_t)k.c[2]);
        return (std::size_t)h & (cap - 1);
    };
    for (std::size_t r = 0; r < n;) {
        std::size_t e = r + 1;
        while (e < n && key[order[e]] == key[order[r]]) ++e;
        std::size_t h = hash(key[order[r]]);
        while (table[h].used) h = (h + 1) & (cap - 1);
        table[h] = {key[order[r]], (std::uint32_t)r, (std::uint32_t)(e - r), true};
        r = e;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double c[3] = {p[i].x, p[i].y, p[i].z};
        std::int64_t from[3], to[3];
        for (int a = 0; a < 3; ++a) {
            const double r = reach(c[a]);
            from[a] = cell(c[a] - r, a);
            to[a] = cell(c[a] + r, a);
        }
        for (std::int64_t a = from[0]; a <= to[0]; ++a)
            for (std::int64_t b = from[1]; b <= to[1]; ++b)
                for (std::int64_t d = from[2]; d <= to[2]; ++d) {
                    const Key k{{a, b, d}};
                    for (std::size_t h = hash(k); table[h].used; h = (h + 1) & (cap - 1)) {
                        if (!(table[h].key == k)) continue;
                        for (std::uint32_t j = table[h].start; j < table[h].start + table[h].count; ++j)
                            if (order[j] != i && same_point(p[i], p[order[j]], t)) return (std::ptrdiff_t)i;
                        break;
                    }
                }
    }
    return -1;
}

namespace {
namespace ZARNIK_UNIT {

struct Box {
    double x0, x1, y0, y1;
};

bool meet(const Box& a, const Box& b) { return !(b.x0 > a.x1 || a.x0 > b.x1 || b.y0 > a.y1 || a.y0 > b.y1); }

// Calls visit(i, j) once for every pair of boxes that meet (touching counts). A grid with cells
// of about two typical edges finds them in time linear in the edges and the pairs; where the
// edges would fill too many cells (a few very long ones), a sweep along x does it instead.
template <class Visit>
void meeting_pairs(const std::vector<Box>& box, Visit&& visit) {
    const std::size_t n = box.size();
    auto sweep = [&]() {
        std::vector<std::uint32_t> by_x(n);
        std::iota(by_x.begin(), by_x.end(), 0u);
        std::sort(by_x.begin(), by_x.end(), [&](std::uint32_t a, std::uint32_t b) { return box[a].x0 < box[b].x0; });
        for (std::size_t a = 0; a < n; ++a)
            for (std::size_t b = a + 1; b < n && box[by_x[b]].x0 <= box[by_x[a]].x1; ++b)
                if (meet(box[by_x[a]], box[by_x[b]])) visit(by_x[a], by_x[b]);
    };
    if (n < 64) return sweep();
    double x0 = box[0].x0, x1 = box[0].x1, y0 = box[0].y0, y1 = box[0].y1;
    std::vector<double> extent(n);
    for (std::size_t k = 0; k < n; ++k) {
        x0 = std::min(x0, box[k].x0);
        x1 = std::max(x1, box[k].x1);
        y0 = std::min(y0, box[k].y0);
        y1 = std::max(y1, box[k].y1);
        extent[k] = std::max(box[k].x1 - box[k].x0, box[k].y1 - box[k].y0);
    }
    std::nth_element(extent.begin(), extent.begin() + n / 2, extent.end());
    double size = 2 * extent[n / 2];
    const double w = x1 - x0, h = y1 - y0;
    if (!std::isfinite(w) || !std::isfinite(h)) return sweep();
    if (!(size > 0)) size = std::max({w, h, 1.0}) / (double)n;
    auto cells = [&](double span) { return std::floor(span / size) + 1; };
    while (cells(w) * cells(h) > 4.0 * n + 16) size *= 2;
    const std::int64_t nx = (std::int64_t)cells(w), ny = (std::int64_t)cells(h);
    auto col = [&](double x) { return std::min<std::int64_t>(nx - 1, std::max<std::int64_t>(0, (std::int64_t)std::floor((x - x0) / size))); };
    auto row = [&](double y) { return std::min<std::int64_t>(ny - 1, std::max<std::int64_t>(0, (std::int64_t)std::floor((y - y0) / size))); };
    std::vector<std::uint32_t> start((std::size_t)(nx * ny) + 1, 0);
    std::size_t filled = 0;
    for (const Box& b : box) {
        filled += (std::size_t)((col(b.x1) - col(b.x0) + 1) * (row(b.y1) - row(b.y0) + 1));
        if (filled > 64 * n) return sweep();
        for (std::int64_t r = row(b.y0); r <= row(b.y1); ++r)
            for (std::int64_t c = col(b.x0); c <= col(b.x1); ++c) ++start[(std::size_t)(r * nx + c) + 1];
    }
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    std::vector<std::uint32_t> items(filled), fill(start.begin(), start.end() - 1);
    for (std::uint32_t k = 0; k < n; ++k)
        for (std::int64_t r = row(box[k].y0); r <= row(box[k].y1); ++r)
            for (std::int64_t c = col(box[k].x0); c <= col(box[k].x1); ++c) items[fill[(std::size_t)(r * nx + c)]++] = k;
    // A pair is reported by the one cell that holds the lower corner of the two boxes' overlap.
    for (std::int64_t r = 0; r < ny; ++r)
        for (std::int64_t c = 0; c < nx; ++c) {
            const std::size_t cell = (std::size_t)(r * nx + c);
            for (std::uint32_t a = start[cell]; a < start[cell + 1]; ++a)
                for (std::uint32_t b = a + 1; b < start[cell + 1]; ++b) {
                    const Box &ba = box[items[a]], &bb = box[items[b]];
                    if (!meet(ba, bb)) continue;
                    if (col(std::max(ba.x0, bb.x0)) != c || row(std::max(ba.y0, bb.y0)) != r) continue;
                    visit(items[a], items[b]);
                }
        }
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

Verdict is_simple(const Pt* p, std::size_t n, const seg::Tol& t) {
    std::vector<seg::Seg> edges(n);
    for (std::size_t k = 0; k < n; ++k) {
        const Pt &a = p[k], &b = p[(k + 1) % n];
        if (same_point(a, b, t)) return Verdict::Fallback;  // the Line constructor refuses it
        edges[k] = segment(a, b);
    }
    // Only edges whose x and y extents meet (touching counts) can intersect: the bounded-line
    // test rejects every other pair on its extents first. Each meeting pair is tested in both
    // orders, and the verdict is that of the first pair, in the object level's (i, j) order,
    // that either breaks simplicity or cannot be decided here.
    std::vector<Box> box(n);
    for (std::size_t k = 0; k < n; ++k) {
        const seg::Seg& e = edges[k];
        box[k] = {std::min(e.sx, e.ex), std::max(e.sx, e.ex), std::min(e.sy, e.ey), std::max(e.sy, e.ey)};
    }
    constexpr std::uint64_t kNone = ~std::uint64_t(0);
    std::uint64_t first = kNone;
    bool first_undecided = false;
    auto judge = [&](std::uint32_t i, std::uint32_t j) {
        std::uint64_t key = (std::uint64_t)i * n + j;
        if (key >= first) return;
        seg::Hit h = seg::bounded_lines(edges[i], edges[j], true, t);
        if (h.status == seg::Status::None) return;
        if (h.status == seg::Status::Point) {
            const seg::Seg &l1 = edges[i], &l2 = edges[j];
            Pt e1{l1.ex, l1.ey, l1.ez}, s1{l1.sx, l1.sy, l1.sz}, e2{l2.ex, l2.ey, l2.ez}, s2{l2.sx, l2.sy, l2.sz};
            if (same_point(e1, s2, t) || same_point(e2, s1, t)) return;
        }
        first = key;
        first_undecided = h.status == seg::Status::Fallback;
    };
    meeting_pairs(box, [&](std::uint32_t i, std::uint32_t j) {
        judge(i, j);
        judge(j, i);
    });
    if (first == kNone) return Verdict::Yes;
    return first_undecided ? Verdict::Fallback : Verdict::No;
}

namespace {
namespace ZARNIK_UNIT {

// numpy squares a float64 scalar with libm's pow, which is not always x * x; the pointer keeps
// the compiler from folding pow(x, 2.0) into a multiplication.
double (*volatile pow_fn)(double, double) = std::pow;

// The vector's normalize(): each component over sqrt(x**2 + y**2 + z**2), summed from the left.
bool unit(double x, double y, double z, double out[3]) {
    double sq = pow_fn(x, 2.0) + pow_fn(y, 2.0);
    sq = sq + pow_fn(z, 2.0);
    if (!(sq > 0) || !std::isfinite(sq)) return false;
    double m = std::sqrt(sq);
    out[0] = x / m;
    out[1] = y / m;
    out[2] = z / m;
    return true;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

Verdict collinear(const Pt& a, const Pt& b, const Pt& p, const seg::Tol& t) {
    const Pt s{a.x + 0.0, a.y + 0.0, a.z + 0.0}, e{b.x + 0.0, b.y + 0.0, b.z + 0.0};
    const Pt& base = same_point(s, p, t) ? e : s;
    double vec[3], dir[3];
    if (!unit(p.x - base.x, p.y - base.y, p.z - base.z, vec) || !unit(e.x - s.x, e.y - s.y, e.z - s.z, dir))
        return Verdict::Fallback;
    auto equal = [&](double sign) {
        for (int i = 0; i < 3; ++i)
            if (!isclose(dir[i], sign * vec[i], t.rtol, t.atol)) return false;
        return true;
    };
    return equal(1.0) || equal(-1.0) ? Verdict::Yes : Verdict::No;
}

bool flat(const Pt* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i].z != 0) return false;
    return true;
}

double orientation_sum(const Pt* p, const std::uint32_t* order, std::size_t m) {
    double total = 0.0;
    for (std::size_t k = 0; k < m; ++k) total += term(p[order[k]], p[order[(k + 1) % m]]);
    return total;
}

bool clockwise(const Pt* p, const std::uint32_t* order, std::size_t m) { return orientation_sum(p, order, m) >= 0; }

namespace {
namespace ZARNIK_UNIT {

constexpr double kEps = 1e-07;

// The convexity test of a corner of a counter-clockwise outline: collinear counts as convex.
bool convex(const Pt& p1, const Pt& p2, const Pt& p3) {
    double crossp = (p2.x - p1.x) * (p3.y - p1.y) - (p2.y - p1.y) * (p3.x - p1.x);
    return crossp >= 0;
}

enum class Test { Yes, No, Fallback };

// Strictly inside by barycentric coefficients, eps added to the denominators; Fallback where the
// runtime would divide by zero.
Test in_triangle(const Pt& p1, const Pt& p2, const Pt& p3, const Pt& p) {
    double denom = (p2.y - p3.y) * (p1.x - p3.x) + (p3.x - p2.x) * (p1.y - p3.y);
    double d = denom + kEps;
    if (d == 0) return Test::Fallback;
    double alpha = ((p2.y - p3.y) * (p.x - p3.x) + (p3.x - p2.x) * (p.y - p3.y)) / d;
    double beta = ((p3.y - p1.y) * (p.x - p3.x) + (p1.x - p3.x) * (p.y - p3.y)) / d;
    double gamma = 1 - alpha - beta;
    for (double v : {alpha, beta, gamma})
        if (v >= 1 || v <= 0) return Test::No;
    return Test::Yes;
}

// On one of the three edges, end points included, in the edge order of the object level.
// `reach` bounds how far from an edge's extent a point can lie and still count as on it: its
// unit direction from the start may differ from the edge's by the tolerances, and it may lie
// within the tolerances of an end. Points beyond that are off the edge without the full test.
Test on_triangle(const Pt& p1, const Pt& p2, const Pt& p3, const Pt& p, const seg::Tol& t, double reach) {
    const Pt* ends[3][2] = {{&p1, &p2}, {&p2, &p3}, {&p3, &p1}};
    for (auto& e : ends) {
        const Pt &s = *e[0], &f = *e[1];
        if (p.x < std::min(s.x, f.x) - reach || p.x > std::max(s.x, f.x) + reach ||
            p.y < std::min(s.y, f.y) - reach || p.y > std::max(s.y, f.y) + reach ||
            p.z < std::min(s.z, f.z) - reach || p.z > std::max(s.z, f.z) + reach)
            continue;
        // Nor can it lie farther from the edge's line than the same reach (times the edge
        // length, for the cross product), rounding included.
        if (p.z == 0 && s.z == 0 && f.z == 0) {
            const double dx = f.x - s.x, dy = f.y - s.y, vx = p.x - s.x, vy = p.y - s.y;
            const double cross = std::fabs(vx * dy - vy * dx);
            const double len = std::fabs(dx) + std::fabs(dy);
            const double mag = std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(p.x), std::fabs(p.y)});
            if (cross > 2 * reach * len + 1e-14 * (len + mag) * (std::fabs(vx) + std::fabs(vy) + mag)) continue;
        }
        switch (seg::point_on_segment(p.x, p.y, p.z, segment(s, f), t)) {
            case seg::OnSegment::AtEnd:
            case seg::OnSegment::Inside: return Test::Yes;
            case seg::OnSegment::Outside: break;
            case seg::OnSegment::Fallback: return Test::Fallback;
        }
    }
    return Test::No;
}

// A k-d tree over the outline's points, built once; each node keeps the box of all its points
// and the count of those not yet clipped, so emptied subtrees are skipped.
struct Tree {
    struct Node {
        double x0, x1, y0, y1;
        std::uint32_t begin, end;  // range in `items`
        std::uint32_t left = 0, right = 0;  // children; 0 for a leaf (the root is nobody's child)
        std::uint32_t parent = 0;
        std::uint32_t alive;
    };
    static constexpr std::uint32_t kLeaf = 8;
    std::vector<Node> nodes;
    std::vector<std::uint32_t> items, leaf_of;

    Tree(const Pt* p, const std::vector<std::uint32_t>& at) : items(at.size()), leaf_of(at.size()) {
        std::iota(items.begin(), items.end(), 0u);
        nodes.reserve(2 * at.size() / kLeaf + 2);
        if (!at.empty()) build(p, at, 0, (std::uint32_t)at.size(), 0);
    }
    std::uint32_t build(const Pt* p, const std::vector<std::uint32_t>& at, std::uint32_t begin, std::uint32_t end,
                        std::uint32_t parent) {
        const std::uint32_t id = (std::uint32_t)nodes.size();
        Node node{p[at[items[begin]]].x, p[at[items[begin]]].x, p[at[items[begin]]].y, p[at[items[begin]]].y,
                  begin, end, 0, 0, parent, end - begin};
        for (std::uint32_t k = begin; k < end; ++k) {
            const Pt& q = p[at[items[k]]];
            node.x0 = std::min(node.x0, q.x);
            node.x1 = std::max(node.x1, q.x);
            node.y0 = std::min(node.y0, q.y);
            node.y1 = std::max(node.y1, q.y);
        }
        nodes.push_back(node);
        if (end - begin <= kLeaf) {
            for (std::uint32_t k = begin; k < end; ++k) leaf_of[items[k]] = id;
            return id;
        }
        const bool by_x = node.x1 - node.x0 >= node.y1 - node.y0;
        const std::uint32_t mid = begin + (end - begin) / 2;
        std::nth_element(items.begin() + begin, items.begin() + mid, items.begin() + end,
                         [&](std::uint32_t a, std::uint32_t b) {
                             return by_x ? p[at[a]].x < p[at[b]].x : p[at[a]].y < p[at[b]].y;
                         });
        const std::uint32_t left = build(p, at, begin, mid, id);
        const std::uint32_t right = build(p, at, mid, end, id);
        nodes[id].left = left;
        nodes[id].right = right;
        return id;
    }
    void remove(std::uint32_t pos) {
        for (std::uint32_t k = leaf_of[pos];; k = nodes[k].parent) {
            --nodes[k].alive;
            if (k == 0) break;
        }
    }
};

// The remaining outline as a circular list over positions 0..n-1 of the initial outline; a
// position's index in the current outline is its rank among the living positions, so "lowest
// index" is "lowest living position".
struct Ring {
    std::vector<std::uint32_t> next, prev;
    std::vector<bool> alive;
    std::uint32_t head = 0;
    std::size_t size = 0;

    explicit Ring(std::size_t n) : next(n), prev(n), alive(n, true), size(n) {
        for (std::size_t k = 0; k < n; ++k) {
            next[k] = (std::uint32_t)((k + 1) % n);
            prev[k] = (std::uint32_t)((k + n - 1) % n);
        }
    }
    void remove(std::uint32_t v) {
        next[prev[v]] = next[v];
        prev[next[v]] = prev[v];
        alive[v] = false;
        if (v == head) head = next[v];
        --size;
    }
};

// The orientation test of the remaining outline at every clipping step, in O(1) when the sign
// is certain. The running sum is updated by the three terms a clip changes; its rounding error
// is at most ops * u * H (H: the magnitudes of everything ever added), and the object level's
// in-order sum of the current terms is within m * u * H of the exact one, so a running sum
// beyond twice both bounds has the sign of the in-order sum. Otherwise the sum is redone in order.
struct Orientation {
    const Pt* p;
    const std::vector<std::uint32_t>& at;  // position -> point index
    double sum = 0, mass = 0;
    double ops = 0;

    Orientation(const Pt* pts, const std::vector<std::uint32_t>& order) : p(pts), at(order) {}

    const Pt& pt(std::uint32_t pos) const { return p[at[pos]]; }

    bool exact(const Ring& r) {
        double total = 0.0, m = 0.0;
        std::uint32_t v = r.head;
        for (std::size_t k = 0; k < r.size; ++k) {
            double s = term(pt(v), pt(r.next[v]));
            total += s;
            m += std::fabs(s);
            v = r.next[v];
        }
        sum = total;
        mass = m;
        ops = (double)r.size;
        return total >= 0;
    }
    bool clockwise(const Ring& r) {
        constexpr double u = 1.2e-16;
        double bound = 2 * (ops + (double)r.size + 2) * u * mass;
        if (std::fabs(sum) > bound && std::isfinite(bound)) return sum > 0;
        return exact(r);
    }
    // Before removing `v` from the ring.
    void clip(const Ring& r, std::uint32_t v) {
        std::uint32_t a = r.prev[v], b = r.next[v];
        double t1 = term(pt(a), pt(v)), t2 = term(pt(v), pt(b)), t3 = term(pt(a), pt(b));
        sum = sum - t1 - t2 + t3;
        mass += std::fabs(t1) + std::fabs(t2) + std::fabs(t3);
        ops += 3;
    }
};

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

Clip triangulate(const Pt* p, std::size_t n, const seg::Tol& t) {
    using Status = Clip::Status;
    Clip out;
    if (n == 0) {
        out.status = Status::Fallback;  // no first point to close the outline with
        return out;
    }
    if (!flat(p, n)) {
        out.status = Status::NotFlat;
        return out;
    }
    std::vector<std::uint32_t> at(n);
    std::iota(at.begin(), at.end(), 0u);
    if (clockwise(p, at.data(), n)) std::reverse(at.begin(), at.end());
    if (n < 3) return out;

    Ring ring(n);
    Orientation orientation(p, at);
    auto pt = [&](std::uint32_t pos) -> const Pt& { return p[at[pos]]; };

    // What is known of each corner. A corner's status holds while its two neighbours stay; a
    // blocked corner stays blocked until its blocker is clipped, since clipping only removes
    // points. `open` corners are those that may still be ears, kept in a min-heap by position.
    enum class Corner : std::uint8_t { Unknown, Reflex, Blocked, Ear };
    std::vector<Corner> status(n, Corner::Unknown);
    std::vector<std::uint32_t> blocker(n);
    std::vector<std::vector<std::uint32_t>> blocks(n);  // blocker -> corners it blocked
    std::vector<bool> open(n, true);
    std::vector<std::uint32_t> heap_store(n);
    std::iota(heap_store.begin(), heap_store.end(), 0u);
    std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>> heap(std::greater<>(),
                                                                                         std::move(heap_store));
    auto reopen = [&](std::uint32_t v) {
        status[v] = Corner::Unknown;
        if (!open[v]) {
            open[v] = true;
            heap.push(v);
        }
    };

    const double tau = std::max(t.rtol, t.atol);
    const bool indexed = n >= 16 && tau <= 1e-3;
    Tree tree(p, indexed ? at : std::vector<std::uint32_t>{});

    // 1 when point q blocks the corner (p1, p2, p3), 0 when not, -1 when the objects must decide.
    auto blocking = [&](const Pt& p1, const Pt& p2, const Pt& p3, const Pt& q, double reach) -> int {
        if (same_point(q, p1, t) || same_point(q, p2, t) || same_point(q, p3, t)) return 0;
        Test in = in_triangle(p1, p2, p3, q);
        if (in == Test::No) in = on_triangle(p1, p2, p3, q, t, reach);
        return in == Test::Yes ? 1 : in == Test::No ? 0 : -1;
    };

    // Decides a corner; false when the objects must decide instead.
    auto evaluate = [&](std::uint32_t v) -> bool {
        const std::uint32_t a = ring.prev[v], b = ring.next[v];
        const Pt &p1 = pt(a), &p2 = pt(v), &p3 = pt(b);
        if (!convex(p1, p2, p3)) {
            status[v] = Corner::Reflex;
            return true;
        }
        // An edge whose ends coincide is no line, and a zero denominator is a division error:
        // the object level fails or decides there.
        if (same_point(p1, p2, t) || same_point(p2, p3, t) || same_point(p3, p1, t)) return false;
        const double t1 = (p2.y - p3.y) * (p1.x - p3.x), t2 = (p3.x - p2.x) * (p1.y - p3.y);
        const double denom = t1 + t2, d = denom + kEps;
        if (d == 0) return false;
        auto block = [&](std::uint32_t q) {
            status[v] = Corner::Blocked;
            blocker[v] = q;
            blocks[q].push_back(v);
        };
        const double m = std::max({std::fabs(p1.x), std::fabs(p1.y), std::fabs(p2.x), std::fabs(p2.y),
                                   std::fabs(p3.x), std::fabs(p3.y)});
        auto span = [](const Pt& u, const Pt& w) { return std::max(std::fabs(u.x - w.x), std::fabs(u.y - w.y)); };
        const double l = std::max({span(p1, p2), span(p2, p3), span(p3, p1)});
        const double shortest = std::min({span(p1, p2), span(p2, p3), span(p3, p1)});
        // Off-edge reach of the tolerant on-edge test: the unit directions may differ by tau
        // along an edge no longer than 2l, and a point may lie within the tolerances of an end.
        const double reach = 4 * tau * (l + m) + 4 * t.atol;
        // With a positive, well-conditioned denominator the inside test is the triangle scaled
        // by k = d / denom about p3; blockers then lie within that triangle widened by `reach`
        // plus the rounding of the test, and only the grid cells under it are visited.
        constexpr double u = 1.2e-16;
        const double rel = 8 * u * (std::fabs(t1) + std::fabs(t2)) / denom;
        const double k = d / denom;
        if (indexed && denom > 0 && rel < 1e-6 && std::isfinite(k) && shortest > 0) {
            const Pt A{p3.x + k * (p1.x - p3.x), p3.y + k * (p1.y - p3.y), 0};
            const Pt B{p3.x + k * (p2.x - p3.x), p3.y + k * (p2.y - p3.y), 0};
            const Pt& C = p3;
            const double kl = k * l;
            const double delta = reach + 8 * rel * kl + 64 * u * kl * (l / shortest) + 64 * u * (m + kl);
            // A point q can block only on the inner side of each edge of the scaled triangle or
            // within `delta` of it: the cross product with the edge, allowed to fall short by
            // `delta` times the edge's length plus its own rounding.
            const double mq = m + kl;
            const Pt* corner[3] = {&A, &B, &C};
            struct Edge {
                double sx, sy, dx, dy, slack, scale;
            } edge[3];
            for (int e = 0; e < 3; ++e) {
                const Pt &s = *corner[e], &f = *corner[(e + 1) % 3];
                const double dx = f.x - s.x, dy = f.y - s.y, len = std::fabs(dx) + std::fabs(dy);
                edge[e] = {s.x, s.y, dx, dy, 2 * delta * len + 1e-14 * (len + mq) * mq, 1e-14 * (len + mq)};
            }
            auto outside = [&](const Edge& e, double qx, double qy) {
                qx -= e.sx;
                qy -= e.sy;
                return e.dx * qy - e.dy * qx < -(e.slack + e.scale * (std::fabs(qx) + std::fabs(qy)));
            };
            auto within = [&](const Pt& q) {
                for (const Edge& e : edge)
                    if (outside(e, q.x, q.y)) return false;
                return true;
            };
            // A box can hold such a point unless all its corners are outside one edge: the cross
            // product is linear and the allowance convex, so their extremes lie at the corners.
            const double bx0 = std::min({A.x, B.x, C.x}) - delta, bx1 = std::max({A.x, B.x, C.x}) + delta;
            const double by0 = std::min({A.y, B.y, C.y}) - delta, by1 = std::max({A.y, B.y, C.y}) + delta;
            auto may_hold = [&](const Tree::Node& nd) {
                if (nd.x0 > bx1 || nd.x1 < bx0 || nd.y0 > by1 || nd.y1 < by0) return false;
                for (const Edge& e : edge) {
                    double worst_cross = -INFINITY, worst_room = 0;
                    for (double x : {nd.x0, nd.x1})
                        for (double y : {nd.y0, nd.y1}) {
                            const double qx = x - e.sx, qy = y - e.sy;
                            worst_cross = std::max(worst_cross, e.dx * qy - e.dy * qx);
                            worst_room = std::max(worst_room, e.slack + e.scale * (std::fabs(qx) + std::fabs(qy)));
                        }
                    if (worst_cross < -worst_room) return false;
                }
                return true;
            };
            std::uint32_t stack[128];
            int top = 0;
            stack[top++] = 0;
            while (top > 0) {
                const Tree::Node& nd = tree.nodes[stack[--top]];
                if (nd.alive == 0 || !may_hold(nd)) continue;
                if (nd.left) {
                    stack[top++] = nd.right;
                    stack[top++] = nd.left;
                    continue;
                }
                for (std::uint32_t i = nd.begin; i < nd.end; ++i) {
                    const std::uint32_t q = tree.items[i];
                    if (!ring.alive[q] || !within(pt(q))) continue;
                    int hit = blocking(p1, p2, p3, pt(q), reach);
                    if (hit < 0) return false;
                    if (hit) {
                        block(q);
                        return true;
                    }
                }
            }
        } else {
            std::uint32_t q = ring.head;
            for (std::size_t j = 0; j < ring.size; ++j, q = ring.next[q]) {
                int hit = blocking(p1, p2, p3, pt(q), reach);
                if (hit < 0) return false;
                if (hit) {
                    block(q);
                    return true;
                }
            }
        }
        status[v] = Corner::Ear;
        return true;
    };

    while (ring.size >= 3) {
        if (orientation.clockwise(ring)) {
            out.status = Status::NotCounterClockwise;
            return out;
        }
        if (ring.size == 3) {
            std::uint32_t a = ring.head, b = ring.next[a], c = ring.next[b];
            out.ears.insert(out.ears.end(), {at[a], at[b], at[c]});
            break;
        }
        std::uint32_t ear = 0;
        bool found = false;
        while (!heap.empty()) {
            std::uint32_t v = heap.top();
            if (!ring.alive[v] || !open[v]) {
                heap.pop();
                continue;
            }
            if (status[v] == Corner::Unknown && !evaluate(v)) {
                out.status = Status::Fallback;
                return out;
            }
            if (status[v] == Corner::Ear) {
                ear = v;
                found = true;
                break;
            }
            open[v] = false;
            heap.pop();
        }
        if (!found) {
            out.status = Status::NoEar;
            return out;
        }
        const std::uint32_t a = ring.prev[ear], b = ring.next[ear];
        out.ears.insert(out.ears.end(), {at[a], at[ear], at[b]});
        orientation.clip(ring, ear);
        ring.remove(ear);
        if (indexed) tree.remove(ear);
        open[ear] = false;
        reopen(a);
        reopen(b);
        for (std::uint32_t w : blocks[ear])
            if (ring.alive[w] && status[w] == Corner::Blocked && blocker[w] == ear) reopen(w);
        blocks[ear].clear();
    }
    return out;
}

}  // namespace earclip
