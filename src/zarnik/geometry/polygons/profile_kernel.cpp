#include "zarnik/geometry/polygons/profile_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace prof {

namespace {
namespace ZARNIK_UNIT {

using pl::same_point;
using pl::segment;

constexpr double kDefaultRtol = num::kDefaultRelTol;
constexpr double kLargest = 1e100;  // magnitudes below it keep every bound below exact enough

// A point as a polyline built from it reads it back: the identity applied, a zero as +0.0.
Pt reread(const Pt& p) { return {p.x + 0.0, p.y + 0.0, p.z + 0.0}; }

double reach_of(const Pt& p) { return std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))); }

struct Ctx {
    Tol t;
    pl::OffTest off;
    // Half-width of the x window around a split point or a height lookup. It exceeds every margin
    // of the polyline kernel's off test (4 * tol * (1 + 9 * reach) at most) and every x tolerance
    // of the point, end-point and bounds tests, so a segment whose x extent stays farther away is
    // off for all of them.
    double window;
};

// Running extremes of the x extents of the pairs (i, i + 1) of a polyline: the pairs outside a
// window are found by two binary searches, also where x falls back within the monotonic test's
// tolerance.
struct PairIndex {
    std::vector<double> high;  // high[i]: the largest x of pairs 0..i
    std::vector<double> low;   // low[i]: the smallest x of pairs i..last

    void build(const std::vector<Pt>& p) {
        std::size_t n = p.size() < 2 ? 0 : p.size() - 1;
        high.resize(n);
        low.resize(n);
        double h = -HUGE_VAL, l = HUGE_VAL;
        for (std::size_t i = 0; i < n; ++i) high[i] = h = std::fmax(h, std::fmax(p[i].x, p[i + 1].x));
        for (std::size_t i = n; i-- > 0;) low[i] = l = std::fmin(l, std::fmin(p[i].x, p[i + 1].x));
    }

    // [lo, hi): every pair before lo lies below x - m, every pair from hi on above x + m.
    std::pair<std::size_t, std::size_t> window(double x, double m) const {
        std::size_t lo = std::lower_bound(high.begin(), high.end(), x - m) - high.begin();
        std::size_t hi = std::upper_bound(low.begin(), low.end(), x + m) - low.begin();
        return {lo, std::max(lo, hi)};
    }
};

// A polyline as a few points of its own followed by a stretch base[from, to) of a cut profile,
// whose points already read back as themselves.
struct View {
    std::vector<Pt> head;
    const std::vector<Pt>* base = nullptr;
    const PairIndex* index = nullptr;
    std::size_t from = 0, to = 0;

    std::size_t size() const { return head.size() + (to - from); }
    const Pt& at(std::size_t i) const { return i < head.size() ? head[i] : (*base)[from + i - head.size()]; }
};

// A part of a split: the split point, or the view's points [i, j).
struct Tok {
    bool point;
    std::size_t i, j;
};
using Toks = std::vector<Tok>;

void push_points(Toks& ts, std::size_t i, std::size_t j) {
    if (i >= j) return;
    if (!ts.empty() && !ts.back().point && ts.back().j == i)
        ts.back().j = j;
    else
        ts.push_back({false, i, j});
}

void materialize(const View& v, const Pt& q, const Toks& ts, std::size_t count, std::vector<Pt>& out) {
    for (std::size_t n = 0; n < count; ++n) {
        const Tok& k = ts[n];
        if (k.point)
            out.push_back(reread(q));
        else
            for (std::size_t j = k.i; j < k.j; ++j) out.push_back(reread(v.at(j)));
    }
}

enum class On { No, Yes, Fallback };

// The test of `on_polyline` for one pair: kept pairs only, as `lines` keeps them.
On on_test(const Ctx& k, const Pt& s, const Pt& e, const Pt& q) {
    if (same_point(s, e, k.t)) return On::No;
    seg::Seg g = segment(s, e);
    if (pl::surely_off(k.off, q, g)) return On::No;
    switch (seg::point_on_segment(q.x, q.y, q.z, g, k.t)) {
        case seg::OnSegment::AtEnd:
        case seg::OnSegment::Inside: return On::Yes;
        case seg::OnSegment::Outside: return On::No;
        case seg::OnSegment::Fallback: break;
    }
    return On::Fallback;
}

// The test of `split` for one pair: a pair of equal points holds q when its start equals q.
On split_test(const Ctx& k, const Pt& s, const Pt& e, const Pt& q) {
    if (same_point(s, e, k.t)) return same_point(s, q, k.t) ? On::Yes : On::No;
    seg::Seg g = segment(s, e);
    if (pl::surely_off(k.off, q, g)) return On::No;
    seg::OnSegment r = seg::point_on_segment(q.x, q.y, q.z, g, k.t);
    if (r == seg::OnSegment::Fallback) return On::Fallback;
    return r != seg::OnSegment::Outside ? On::Yes : On::No;
}

// The pairs of `v` that may hold a point at x, in order: those that start in the head (the last
// of them reaching into the base), then the base pairs in the window. Pair indices of the view.
struct Candidates {
    std::size_t head_end, lo, hi;
};

Candidates candidates(const Ctx& k, const View& v, double x) {
    std::size_t h = v.head.size(), nb = v.to - v.from;
    std::size_t head_end = nb ? h : (h ? h - 1 : 0);
    Candidates c{head_end, head_end, head_end};
    if (nb >= 2) {
        auto [lo, hi] = v.index->window(x, k.window);
        lo = std::max(lo, v.from);
        hi = std::min(hi, v.to - 1);
        if (lo < hi) {
            c.lo = h + (lo - v.from);
            c.hi = h + (hi - v.from);
        }
    }
    return c;
}

template <typename F>
bool each_candidate(const Candidates& c, F&& f) {
    for (std::size_t i = 0; i < c.head_end; ++i)
        if (!f(i)) return false;
    for (std::size_t i = c.lo; i < c.hi; ++i)
        if (!f(i)) return false;
    return true;
}

// `point_is_on_polyline(q)`: the first candidate pair that holds q, or that falls back, decides.
Status on_view(const Ctx& k, const View& v, const Pt& q, bool& on) {
    on = false;
    bool fallback = false;
    each_candidate(candidates(k, v, q.x), [&](std::size_t i) {
        On r = on_test(k, v.at(i), v.at(i + 1), q);
        on = r == On::Yes;
        fallback = r == On::Fallback;
        return r == On::No;
    });
    return fallback ? Status::Fallback : Status::Ok;
}

// `split(q)` with the parts as tokens: the polyline kernel's split, its per-pair steps taken on
// the candidate pairs and every other pair appending its end point where `found` sends it.
Status split_view(const Ctx& k, const View& v, const Pt& q, bool& on, Toks& before, Toks& after) {
    before.clear();
    after.clear();
    if (on_view(k, v, q, on) == Status::Fallback) return Status::Fallback;
    if (!on) return Status::Ok;
    std::size_t pairs = v.size() < 2 ? 0 : v.size() - 1;
    bool found = false;
    const Tok point{true, 0, 0};
    auto skip = [&](std::size_t a, std::size_t b) {
        if (a >= b) return;
        if (a == 0) push_points(before, 0, 1);
        push_points(found ? after : before, a + 1, b + 1);
    };
    std::size_t cursor = 0;
    bool ok = each_candidate(candidates(k, v, q.x), [&](std::size_t i) {
        skip(cursor, i);
        cursor = i + 1;
        const Pt &s = v.at(i), &e = v.at(i + 1);
        if (i == 0) push_points(before, 0, 1);
        On r = split_test(k, s, e, q);
        if (r == On::Fallback) return false;
        if (r == On::Yes) {
            bool at_start = same_point(q, s, k.t), at_end = same_point(q, e, k.t);
            if (!pl::place_split_point(at_start, at_end, point, before, after, found)) return true;
        }
        push_points(found ? after : before, i + 1, i + 2);
        return true;
    });
    if (!ok) return Status::Fallback;
    skip(cursor, pairs);
    return Status::Ok;
}

// `get_polyline_between(s, e, True)` on a cut profile (a view without head): its points as the
// piece reads them back, none when e does not lie after s. Fallback where the object level raises.
Status piece_between(const Ctx& k, const View& c, const Pt& s, const Pt& e, std::vector<Pt>& piece) {
    bool on;
    if (on_view(k, c, s, on) == Status::Fallback || !on) return Status::Fallback;
    if (on_view(k, c, e, on) == Status::Fallback || !on) return Status::Fallback;
    Toks before, after;
    if (split_view(k, c, s, on, before, after) == Status::Fallback) return Status::Fallback;
    // The part after s: its leading tokens as points, a trailing stretch of the profile kept as such.
    View rest;
    rest.base = c.base;
    rest.index = c.index;
    bool stretch = !after.empty() && !after.back().point;
    materialize(c, s, after, after.size() - stretch, rest.head);
    if (stretch) {
        rest.from = c.from + after.back().i;
        rest.to = c.from + after.back().j;
    }
    piece.clear();
    if (split_view(k, rest, e, on, before, after) == Status::Fallback) return Status::Fallback;
    if (on) materialize(rest, e, before, before.size(), piece);
    return Status::Ok;
}

// A chosen candidate for the envelope, with what its height lookups need.
struct Piece {
    std::vector<Pt> p;
    PairIndex index;
    bool safe = false;

    // Safe: no pair can fall back in a height lookup at any x below the magnitude bound, so the
    // pairs before a lookup's window are silent.
    void build(const Tol& t) {
        index.build(p);
        safe = true;
        for (std::size_t i = 0; i + 1 < p.size() && safe; ++i) {
            if (same_point(p[i], p[i + 1], t)) continue;
            seg::Seg g = segment(p[i], p[i + 1]);
            if (seg::vertical(g, t)) continue;  // a vertical pair meets the vertical line nowhere
            double a, b;
            safe = seg::line_function(g, t, a, b) && std::fabs(a) < kLargest && std::fabs(b) < kLargest;
        }
    }
};

// The y of the first element of `intersections_with_x_location(x)` on the piece, starting at
// the first pair whose x extent reaches the window. Fallback when the list is empty.
Status height(const Ctx& k, const Piece& q, double x, double& y) {
    const Pt low{x, 0.0, 0.0}, high{x, 1.0, 0.0};
    if (same_point(low, high, k.t)) return Status::Fallback;
    seg::Seg x_line = segment(low, high);
    std::size_t pairs = q.p.size() < 2 ? 0 : q.p.size() - 1;
    for (std::size_t i = pairs ? q.index.window(x, k.window).first : 0; i < pairs; ++i) {
        const Pt &s = q.p[i], &e = q.p[i + 1];
        if (!same_point(s, e, k.t)) {
            seg::Hit h = seg::bounded_line_extended_line(segment(s, e), x_line, true, k.t);
            if (h.status == seg::Status::Fallback) return Status::Fallback;
            if (h.status == seg::Status::Point) {
                y = h.y;
                return Status::Ok;
            }
        }
        if (num::isclose(s.x, x, kDefaultRtol, k.t.atol) && num::isclose(e.x, x, kDefaultRtol, k.t.atol)) {
            y = s.y;
            return Status::Ok;
        }
    }
    return Status::Fallback;
}

enum class Verdict { Mine, Theirs, Undecided };

// The first vertex of `mine` whose height differs from that of `theirs` at its x decides.
Status decide(const Ctx& k, bool lowest, const Piece& mine, const Piece& theirs, Verdict& verdict) {
    if (!theirs.safe) return Status::Fallback;
    for (const Pt& v : mine.p) {
        double other;
        if (height(k, theirs, v.x, other) == Status::Fallback) return Status::Fallback;
        bool differs = !num::isclose(v.y, other, kDefaultRtol, k.t.atol);
        bool below = differs && v.y < other, above = differs && v.y > other;
        if (below || above) {
            verdict = (lowest ? below : above) ? Verdict::Mine : Verdict::Theirs;
            return Status::Ok;
        }
    }
    verdict = Verdict::Undecided;
    return Status::Ok;
}

// The envelope so far, with the running extremes its joins need.
struct Envelope {
    std::vector<Pt> p;
    std::vector<double> high;  // high[i]: the largest x of p[0..i]
    double reach = 1;          // the largest |x| or |y|, at least 1, as the overlap search takes it

    void append(const std::vector<Pt>& q, std::size_t from) {
        for (std::size_t i = from; i < q.size(); ++i) {
            high.push_back(high.empty() ? q[i].x : std::fmax(high.back(), q[i].x));
            reach = std::fmax(reach, std::fmax(std::fabs(q[i].x), std::fabs(q[i].y)));
            p.push_back(q[i]);
        }
    }
};

// `envelope.combine_with(piece)` where it joins end to end: the overlap search on the envelope's
// tail (pairs whose widened box cannot reach the piece's meet none of its pairs), then the piece
// after its first point. Exactly one overlapping region, or ends that do not meet, fall back.
Status join(const Ctx& k, Envelope& env, const std::vector<Pt>& piece) {
    // Nothing to search against or to append: the result's points stay as they are.
    if (piece.empty()) return Status::Ok;
    if (env.p.empty()) {
        env.append(piece, 0);
        return Status::Ok;
    }
    double reach = env.reach, lowest_x = HUGE_VAL;
    for (const Pt& q : piece) {
        reach = std::fmax(reach, std::fmax(std::fabs(q.x), std::fabs(q.y)));
        lowest_x = std::fmin(lowest_x, q.x);
    }
    double margin = 8 * (k.t.atol + k.t.rtol + kDefaultRtol) * (1 + 2 * reach);
    double reached = lowest_x - 4 * margin;
    auto it = std::lower_bound(env.high.begin() + 1, env.high.end(), reached);
    std::size_t first = it == env.high.end() ? env.p.size() - 1 : (it - env.high.begin()) - 1;
    std::vector<Pt> tail(env.p.begin() + first, env.p.end());
    std::vector<std::vector<pl::OverlapPair>> regions;
    if (pl::overlaps(tail, piece, k.t, regions, reach) == Status::Fallback) return Status::Fallback;
    if (regions.size() == 1 || !same_point(env.p.back(), piece.front(), k.t)) return Status::Fallback;
    env.append(piece, 1);
    return Status::Ok;
}

// `is_monotonic_ascending_x(strict=False)`.
bool monotonic(const std::vector<Pt>& p) {
    for (std::size_t i = 1; i < p.size(); ++i)
        if (!num::isclose(p[i].x, p[i - 1].x, kDefaultRtol, 0.0) && p[i].x < p[i - 1].x) return false;
    return true;
}

// `x_min` / `x_max`: the first smallest (largest) x.
double extreme_x(const std::vector<Pt>& p, bool highest) {
    double r = p[0].x;
    for (const Pt& q : p)
        if (highest ? q.x > r : q.x < r) r = q.x;
    return r;
}

// The last (or first) element of `intersections_with_x_location(x)`.
Status at_x(const std::vector<Pt>& p, double x, const Tol& t, bool last, Pt& out) {
    std::vector<pl::XHit> hits;
    if (pl::intersections_with_x(p, x, t, hits) == Status::Fallback || hits.empty()) return Status::Fallback;
    const pl::XHit& h = last ? hits.back() : hits.front();
    out = h.is_vertex ? p[h.vertex] : Pt{h.x, h.y, 0.0};
    return Status::Ok;
}

// `get_polyline_between(s, e, True)` on a whole profile, as the cut profile reads back: empty where
// the end lies before the start (ranges that only touch).
Status cut(const std::vector<Pt>& p, const Pt& s, const Pt& e, const Tol& t, std::vector<Pt>& out) {
    bool on, empty;
    if (pl::on_polyline(p, s, t, on) == Status::Fallback || !on) return Status::Fallback;
    if (pl::on_polyline(p, e, t, on) == Status::Fallback || !on) return Status::Fallback;
    std::vector<Pt> after_start;
    std::vector<pl::Token> between;
    if (pl::between(p, s, e, t, empty, after_start, between) == Status::Fallback) return Status::Fallback;
    out = empty ? std::vector<Pt>{} : pl::reread(after_start, e, between);
    return Status::Ok;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

Status lowest_or_highest(const std::vector<Pt>& a, const std::vector<Pt>& b, const Tol& t, bool lowest,
                         std::vector<Pt>& out) {
    out.clear();
    if (!(t.rtol <= 1e-3 && t.atol <= 1e-3)) return Status::Fallback;
    if (!monotonic(a) || !monotonic(b) || a.empty() || b.empty()) return Status::Fallback;
    double reach = 0;
    for (const std::vector<Pt>* p : {&a, &b})
        for (const Pt& q : *p) reach = std::fmax(reach, reach_of(q));
    if (!(reach < kLargest)) return Status::Fallback;

    double a_min = extreme_x(a, false), b_min = extreme_x(b, false);
    double a_max = extreme_x(a, true), b_max = extreme_x(b, true);
    // max(a, b) and min(a, b): the first unless the second is greater (smaller)
    double x_min = b_min > a_min ? b_min : a_min;
    double x_max = b_max < a_max ? b_max : a_max;
    Pt a_start, a_end, b_start, b_end;
    if (at_x(a, x_min, t, true, a_start) == Status::Fallback || at_x(a, x_max, t, false, a_end) == Status::Fallback ||
        at_x(b, x_min, t, true, b_start) == Status::Fallback || at_x(b, x_max, t, false, b_end) == Status::Fallback)
        return Status::Fallback;
    std::vector<Pt> c1, c2;
    if (cut(a, a_start, a_end, t, c1) == Status::Fallback || cut(b, b_start, b_end, t, c2) == Status::Fallback)
        return Status::Fallback;
    std::vector<pl::Crossing> crossings;
    if (pl::intersections(c1, c2, t, crossings) == Status::Fallback) return Status::Fallback;

    std::vector<Pt> ends_1{a_start}, ends_2{b_start};
    for (const pl::Crossing& q : crossings) {
        ends_1.push_back({q.x, q.y, 0.0});
        ends_2.push_back({q.x, q.y, 0.0});
    }
    ends_1.push_back(a_end);
    ends_2.push_back(b_end);
    for (const std::vector<Pt>* p : {&ends_1, &ends_2})
        for (const Pt& q : *p) reach = std::fmax(reach, reach_of(q));
    if (!(reach < kLargest)) return Status::Fallback;

    const double tol = std::fmax(std::fmax(t.rtol, t.atol), kDefaultRtol);
    const Ctx k{t, {true, tol}, 40 * tol * (1 + reach)};
    PairIndex index_1, index_2;
    index_1.build(c1);
    index_2.build(c2);
    View v1, v2;
    v1.base = &c1, v1.index = &index_1, v1.to = c1.size();
    v2.base = &c2, v2.index = &index_2, v2.to = c2.size();

    Envelope env;
    Piece p1, p2;
    for (std::size_t s = 0; s + 1 < ends_1.size(); ++s) {
        bool has_1 = !same_point(ends_1[s], ends_1[s + 1], t);
        bool has_2 = !same_point(ends_2[s], ends_2[s + 1], t);
        if (has_1 && piece_between(k, v1, ends_1[s], ends_1[s + 1], p1.p) == Status::Fallback) return Status::Fallback;
        if (has_2 && piece_between(k, v2, ends_2[s], ends_2[s + 1], p2.p) == Status::Fallback) return Status::Fallback;
        if (!has_1 || !has_2) continue;
        p1.build(t);
        p2.build(t);
        // An empty piece has no vertex to decide with, and gives no height: the lookup falls back.
        Verdict v;
        if (decide(k, lowest, p1, p2, v) == Status::Fallback) return Status::Fallback;
        const Piece* chosen = v == Verdict::Theirs ? &p2 : &p1;
        if (v == Verdict::Undecided) {
            if (decide(k, lowest, p2, p1, v) == Status::Fallback) return Status::Fallback;
            chosen = v == Verdict::Mine ? &p2 : &p1;
        }
        if (join(k, env, chosen->p) == Status::Fallback) return Status::Fallback;
    }
    out = std::move(env.p);
    return Status::Ok;
}

}  // namespace prof
