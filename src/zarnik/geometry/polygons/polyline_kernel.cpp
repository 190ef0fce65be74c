/*
 * Answers queries on polylines held as vectors of points: whether a point lies on one, where two
 * cross, where one meets a vertical line, how one splits at a point, and where two run along each
 * other. The crossing and overlap queries share one path: points become segments, segments become
 * boxes, a sweep picks candidate pairs sorted by segment index, and the precise test runs on each
 * group of pairs before its results are ordered along the segment. Splitting starts with the point
 * test, and the part between two points is two splits in a row. No state outlives a call, and
 * outputs count only after `Ok`, since a `Fallback` can leave them half filled.
 */
#include "zarnik/geometry/polygons/polyline_kernel.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pl {

namespace {
namespace ZARNIK_UNIT {

// Stands in for `t.rtol` in the tests that ignore the caller's relative tolerance: x against a
// vertical line, x of two vertical segments, and touching ranges. It also enters the off test and
// the overlap margin, so that these cover both tolerances.
constexpr double kDefaultRtol = num::kDefaultRelTol;

bool close(double a, double b, const Tol& t) { return num::isclose(a, b, t.rtol, t.atol); }

// A crossing (x, y, 0) against a point: Point equality, coordinate by coordinate.
bool same_xy0(double x, double y, const Pt& b, const Tol& t) { return same_point({x, y, 0.0}, b, t); }

// Exact extents as the bounded-lines test compares them.
struct Box {
    double x0, x1, y0, y1;
};

Box box(const seg::Seg& s) {
    return {std::min(s.sx, s.ex), std::max(s.sx, s.ex), std::min(s.sy, s.ey), std::max(s.sy, s.ey)};
}

Box widened(const Box& b, double m) { return {b.x0 - m, b.x1 + m, b.y0 - m, b.y1 + m}; }

// Every pair (i, j) of boxes of `a` and `b` whose closed extents meet, sorted by (i, j): an
// x-sweep that keeps, per side, the boxes whose x range still reaches the sweep position.
std::vector<std::pair<std::size_t, std::size_t>> meeting_boxes(const std::vector<Box>& a, const std::vector<Box>& b) {
    struct Event {
        double x0;
        bool from_a;
        std::size_t index;
    };
    std::vector<Event> events;
    events.reserve(a.size() + b.size());
    for (std::size_t i = 0; i < a.size(); ++i) events.push_back({a[i].x0, true, i});
    for (std::size_t j = 0; j < b.size(); ++j) events.push_back({b[j].x0, false, j});
    // Boxes with equal x0 may come in either order: whichever comes second finds the first still
    // active, because only a strictly smaller x1 retires a box. Extents [0, 2] and [2, 3]
    // therefore still meet at 2.
    std::sort(events.begin(), events.end(), [](const Event& l, const Event& r) { return l.x0 < r.x0; });
    std::vector<std::size_t> active_a, active_b;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (const Event& ev : events) {
        const Box& me = ev.from_a ? a[ev.index] : b[ev.index];
        std::vector<std::size_t>& others = ev.from_a ? active_b : active_a;
        const std::vector<Box>& other_boxes = ev.from_a ? b : a;
        // Compacts `others` in place while scanning it. A box that misses only in y stays active,
        // since a later box can still meet it. Each pair is found once, by the later of its two
        // events.
        std::size_t kept = 0;
        for (std::size_t k = 0; k < others.size(); ++k) {
            const Box& o = other_boxes[others[k]];
            if (o.x1 < me.x0) continue;  // ends before every later start: retired
            others[kept++] = others[k];
            if (o.y1 < me.y0 || o.y0 > me.y1) continue;
            pairs.push_back(ev.from_a ? std::make_pair(ev.index, others[k]) : std::make_pair(others[k], ev.index));
        }
        others.resize(kept);
        (ev.from_a ? active_a : active_b).push_back(ev.index);
    }
    // The sweep finds pairs in x order. Callers walk them in groups of equal first index and rely
    // on the second index rising within a group, so this sort is required.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

bool same_point(const Pt& a, const Pt& b, const Tol& t) { return close(a.x, b.x, t) && close(a.y, b.y, t) && close(a.z, b.z, t); }

seg::Seg segment(const Pt& a, const Pt& b) {
    return {a.x + 0.0, a.y + 0.0, a.z + 0.0, b.x + 0.0, b.y + 0.0, b.z + 0.0};
}

// Every answer of the point test other than Outside needs q within the tolerances of an end point,
// or within |q - S| * (tolerance of a unit component) of the ray through the segment with
// |q - S| < |E - S|; both put q, per coordinate, within the segment's extent widened by `margin`.
OffTest off_test(const std::vector<Pt>& p, const Pt& q, const Tol& t) {
    // Takes in q as well as the points, because both enter the products of the point test. A
    // magnitude of 1e150 squares to 1e300, still within the range of a double.
    double reach = std::fmax(std::fabs(q.x), std::fmax(std::fabs(q.y), std::fabs(q.z)));
    for (const Pt& v : p) reach = std::fmax(reach, std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
    return {reach < 1e150, std::fmax(std::fmax(t.rtol, t.atol), kDefaultRtol)};
}

// False means only "not known to be off", and the full point test must then decide. With `tol`
// 1e-9, a segment from (0, 0, 0) to (10, 0, 0) and q (5, 1, 0), the y margin is 4e-9 * 12 =
// 4.8e-8; 1 lies beyond it, so q is off.
bool surely_off(const OffTest& o, const Pt& q, const seg::Seg& s) {
    if (!o.usable) return false;
    double length = std::fabs(s.ex - s.sx) + std::fabs(s.ey - s.sy) + std::fabs(s.ez - s.sz);
    auto outside = [&](double v, double a, double b) {
        double margin = 4 * o.tol * (1 + length + std::fabs(a) + std::fabs(b) + std::fabs(v));
        return v < std::fmin(a, b) - margin || v > std::fmax(a, b) + margin;
    };
    return outside(q.x, s.sx, s.ex) || outside(q.y, s.sy, s.ey) || outside(q.z, s.sz, s.ez);
}

std::vector<std::size_t> kept_pairs(const std::vector<Pt>& p, const Tol& t) {
    std::vector<std::size_t> kept;
    // Written as `i + 1 < size` because `size() - 1` would wrap around on an empty vector. Points
    // A, A, B give {1}; no points or a single one give an empty result.
    for (std::size_t i = 0; i + 1 < p.size(); ++i)
        if (!same_point(p[i], p[i + 1], t)) kept.push_back(i);
    return kept;
}

Status on_polyline(const std::vector<Pt>& p, const Pt& q, const Tol& t, bool& on) {
    on = false;
    OffTest off = off_test(p, q, t);
    for (std::size_t i : kept_pairs(p, t)) {
        seg::Seg s = segment(p[i], p[i + 1]);
        if (surely_off(off, q, s)) continue;
        switch (seg::point_on_segment(q.x, q.y, q.z, s, t)) {
            case seg::OnSegment::AtEnd:
            // The first hit ends the search, so a later segment that would answer `Fallback` is
            // not consulted.
            case seg::OnSegment::Inside: on = true; return Status::Ok;
            case seg::OnSegment::Outside: break;
            case seg::OnSegment::Fallback: return Status::Fallback;
        }
    }
    return Status::Ok;
}

Status intersections(const std::vector<Pt>& a, const std::vector<Pt>& b, const Tol& t, std::vector<Crossing>& out) {
    out.clear();
    // From here on `i` and the pair indices count kept segments, not points; `ka` and `kb` map
    // them back to point indices.
    std::vector<std::size_t> ka = kept_pairs(a, t), kb = kept_pairs(b, t);
    std::vector<seg::Seg> sa, sb;
    std::vector<Box> ba, bb;
    for (std::size_t i : ka) sa.push_back(segment(a[i], a[i + 1]));
    for (std::size_t j : kb) sb.push_back(segment(b[j], b[j + 1]));
    for (const seg::Seg& s : sa) ba.push_back(box(s));
    for (const seg::Seg& s : sb) bb.push_back(box(s));
    // Pairs whose boxes do not meet give none in the bounded-lines test itself, before any
    // arithmetic, so leaving them out changes nothing.
    auto pairs = meeting_boxes(ba, bb);
    std::vector<Crossing> found;
    std::vector<double> keys;
    std::vector<std::size_t> order;
    // Has no increment of its own: the inner loop consumes the whole group of one segment of `a`,
    // which is at least one pair.
    for (std::size_t k = 0; k < pairs.size();) {
        std::size_t i = pairs[k].first;
        found.clear();
        for (; k < pairs.size() && pairs[k].first == i; ++k) {
            seg::Hit h = seg::bounded_lines(sa[i], sb[pairs[k].second], true, t);
            if (h.status == seg::Status::Fallback) return Status::Fallback;
            if (h.status == seg::Status::None) continue;
            // Compares with the last crossing of the earlier segments, then with the last one
            // found on this segment, and with no others. When two segments of `a` both report
            // their shared vertex (1, 0), the second report is dropped here.
            if (!out.empty() && same_xy0(h.x, h.y, {out.back().x, out.back().y, 0.0}, t)) continue;
            if (!found.empty() && same_xy0(h.x, h.y, {found.back().x, found.back().y, 0.0}, t)) continue;
            found.push_back({h.x, h.y});
        }
        // start.vector_to(p).squared_magnitude, start being the line's start point; stable.
        const seg::Seg& s = sa[i];
        keys.clear();
        for (const Crossing& c : found) {
            // The z term is the same for every crossing of this segment, yet it stays in the sum:
            // adding it can round two nearly equal keys to a tie, which the stable sort then
            // leaves in found order.
            double dx = c.x - s.sx, dy = c.y - s.sy, dz = 0.0 - s.sz;
            keys.push_back((seg::square(dx) + seg::square(dy)) + seg::square(dz));
        }
        order.resize(found.size());
        for (std::size_t m = 0; m < order.size(); ++m) order[m] = m;
        // Sorts indices so that `found` and `keys` stay aligned. On a segment starting at (0, 0,
        // 0), crossings found at x = 7 and then x = 3 on the x axis have keys 49 and 9, so the
        // order is {1, 0} and x = 3 goes out first.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return keys[l] < keys[r]; });
        for (std::size_t m : order) out.push_back(found[m]);
    }
    return Status::Ok;
}

Status intersections_with_x(const std::vector<Pt>& p, double x, const Tol& t, std::vector<XHit>& out, bool first_only) {
    out.clear();
    const Pt low{x, 0.0, 0.0}, high{x, 1.0, 0.0};
    // The vertical line at x is a Line too: the object level raises when its points coincide.
    if (same_point(low, high, t)) return Status::Fallback;
    seg::Seg x_line = segment(low, high);
    // A vertex is compared with its own z and a computed crossing with z 0, so a vertex at z 5 is
    // not merged with a crossing at the same x and y.
    auto equals_last = [&](const Pt& q) {
        if (out.empty()) return false;
        const XHit& last = out.back();
        return same_point(q, last.is_vertex ? p[last.vertex] : Pt{last.x, last.y, 0.0}, t);
    };
    auto done = [&] { return first_only && !out.empty(); };
    for (std::size_t i = 0; i + 1 < p.size() && !done(); ++i) {
        const Pt &s = p[i], &e = p[i + 1];
        if (!same_point(s, e, t)) {
            seg::Hit h = seg::bounded_line_extended_line(segment(s, e), x_line, true, t);
            if (h.status == seg::Status::Fallback) return Status::Fallback;
            if (h.status == seg::Status::Point) {
                if (!equals_last({h.x, h.y, 0.0})) out.push_back({false, 0, h.x, h.y});
                // A crossing settles the segment even when it was dropped as a repeat; the test
                // for a vertical part below is for segments without one and for coinciding points.
                continue;
            }
        }
        // Uses the fixed relative tolerance, so a looser `t.rtol` does not widen what counts as
        // lying on x.
        if (num::isclose(s.x, x, kDefaultRtol, t.atol) && num::isclose(e.x, x, kDefaultRtol, t.atol)) {
            if (!equals_last(s)) out.push_back({true, i, 0, 0});
            // `done()` is asked again because the line above may just have added the first entry;
            // without it `first_only` could return both ends of a vertical part.
            if (!done() && !equals_last(e)) out.push_back({true, i + 1, 0, 0});
        }
    }
    return Status::Ok;
}

// For points at x = 0, 4, 8 on the x axis, q at 2 gives before {0, q} and after {q, 1, 2}. With q
// at 4 the parts are {0, 1} and {q, 2}: the first segment ends at q and leaves it to the next one.
// With q at 8 no segment follows, so `after` stays empty.
Status split(const std::vector<Pt>& p, const Pt& q, const Tol& t, bool& on, std::vector<Token>& before,
             std::vector<Token>& after) {
    before.clear();
    after.clear();
    if (on_polyline(p, q, t, on) == Status::Fallback) return Status::Fallback;
    if (!on) return Status::Ok;
    bool found = false;
    const Token point{true, 0};
    OffTest off = off_test(p, q, t);
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        const Pt &s = p[i], &e = p[i + 1];
        if (i == 0) before.push_back({false, 0});
        bool on_segment;
        if (same_point(s, e, t)) {
            // A pair of coinciding points has no direction for the segment test, so it is compared
            // with q as a single point.
            on_segment = same_point(s, q, t);
        } else if (surely_off(off, q, segment(s, e))) {
            on_segment = false;
        } else {
            seg::OnSegment r = seg::point_on_segment(q.x, q.y, q.z, segment(s, e), t);
            if (r == seg::OnSegment::Fallback) return Status::Fallback;
            on_segment = r != seg::OnSegment::Outside;
        }
        if (on_segment) {
            bool at_start = same_point(q, s, t), at_end = same_point(q, e, t);
            // When both points of the pair equal q, its end point is skipped too; otherwise q
            // would be repeated in a part.
            if (!place_split_point(at_start, at_end, point, before, after, found)) continue;
        }
        (found ? after : before).push_back({false, i + 1});
    }
    return Status::Ok;
}

std::vector<Pt> reread(const std::vector<Pt>& p, const Pt& q, const std::vector<Token>& tokens) {
    std::vector<Pt> out;
    out.reserve(tokens.size());
    for (const Token& k : tokens) {
        const Pt& v = token_point(p, q, k);
        out.push_back({v.x + 0.0, v.y + 0.0, v.z + 0.0});
    }
    return out;
}

// For points at x = 0, 4, 8 on the x axis, s at 2 and e at 6, `after_start` is 2, 4, 8 and
// `between` is {0, 1, e}. With e at 1 the second split does not find it and `empty` is set. The
// same happens when s is the last point, as the part after it has no points.
Status between(const std::vector<Pt>& p, const Pt& s, const Pt& e, const Tol& t, bool& empty,
               std::vector<Pt>& after_start, std::vector<Token>& between) {
    std::vector<Token> before, after;
    bool on;
    if (split(p, s, t, on, before, after) == Status::Fallback) return Status::Fallback;
    after_start = reread(p, s, after);
    std::vector<Token> rest;
    if (split(after_start, e, t, on, between, rest) == Status::Fallback) return Status::Fallback;
    empty = !on;
    return Status::Ok;
}

// ---------------------------------------------------------------------------------------
// Overlaps

namespace {
namespace ZARNIK_UNIT {

// find_overlap((a0, a1), (b0, b1), inclusive=False): false when the ranges do not overlap.
bool range_overlap(double a0, double a1, double b0, double b1, double& lo, double& hi) {
    double start_a = a0, end_a = a1, start_b = b0, end_b = b1;
    if (start_a > end_a) std::swap(start_a, end_a);
    if (start_b > end_b) std::swap(start_b, end_b);
    bool touch_1 = num::isclose(start_a, end_b, kDefaultRtol, 0.0);
    bool touch_2 = num::isclose(start_b, end_a, kDefaultRtol, 0.0);
    if (touch_1 || touch_2 || start_a >= end_b || start_b >= end_a) return false;
    lo = start_b > start_a ? start_b : start_a;
    hi = end_b < end_a ? end_b : end_a;
    return true;
}

// _check_overlap_sign: the pair in the order in which the line runs from s to e.
void in_direction(double& lo, double& hi, double s, double e) {
    bool rising = (hi - lo) > 0, forward = (e - s) > 0;
    if (rising != forward) std::swap(lo, hi);
}

// Separate from `Status` because having no overlap is an ordinary answer for a pair of segments,
// while `Fallback` ends the whole query.
enum class Found { None, Pair, Fallback };

// Line.find_overlap(other) with inclusive false, for two segments of kept pairs.
Found line_overlap(const seg::Seg& l1, const seg::Seg& l2, const Tol& t, OverlapPair& out) {
    // `v2` is evaluated only when `l1` is vertical, so the other branch has to ask about `l2`
    // itself; there, a single vertical segment rules out an overlap.
    bool v1 = seg::vertical(l1, t);
    bool v2 = v1 && seg::vertical(l2, t);
    double x0, y0, x1, y1;
    if (v1 && v2) {
        if (!num::isclose(l1.sx, l2.sx, kDefaultRtol, t.atol)) return Found::None;
        if (!range_overlap(l1.sy, l1.ey, l2.sy, l2.ey, y0, y1)) return Found::None;
        in_direction(y0, y1, l1.sy, l1.ey);
        x0 = x1 = l1.sx;
    } else {
        if (v1 || seg::vertical(l2, t)) return Found::None;
        // A line function of not-a-number (no extent in x-y) is close to nothing.
        if (close(l1.ex - l1.sx, 0.0, t) || close(l2.ex - l2.sx, 0.0, t)) return Found::None;
        double a1, b1, a2, b2;
        if (!seg::line_function(l1, t, a1, b1) || !seg::line_function(l2, t, a2, b2)) return Found::Fallback;
        // Same slope and same intercept put both segments on one line. From (0, 0) to (4, 4) and
        // from (2, 2) to (6, 6) both give slope 1 and intercept 0, and the shared stretch is 2 to
        // 4 in x and in y.
        if (!close(a1, a2, t) || !close(b1, b2, t)) return Found::None;
        bool has_x = range_overlap(l1.sx, l1.ex, l2.sx, l2.ex, x0, x1);
        bool has_y = true;
        // A flat line has y ranges without extent, which `range_overlap` would reject as touching,
        // so y comes from the intercept instead.
        if (close(a1, 0.0, t))
            y0 = y1 = b1;
        else
            has_y = range_overlap(l1.sy, l1.ey, l2.sy, l2.ey, y0, y1);
        if (!has_x || !has_y) return Found::None;
        in_direction(x0, x1, l1.sx, l1.ex);
        in_direction(y0, y1, l1.sy, l1.ey);
    }
    // A Line between the two ends, or a Point where they coincide.
    bool point = same_point({x0, y0, 0.0}, {x1, y1, 0.0}, t);
    out = {x0, y0, x1, y1, point};
    return Found::Pair;
}

}  // namespace ZARNIK_UNIT
using namespace ZARNIK_UNIT;
}  // namespace

Status overlaps(const std::vector<Pt>& a, const std::vector<Pt>& b, const Tol& t,
                std::vector<std::vector<OverlapPair>>& regions, double reach_floor) {
    regions.clear();
    // The box test below widens each extent by a margin that covers every tolerance of the
    // collinearity test; with tolerances this large that bound no longer holds.
    if (!(t.rtol <= 1e-3 && t.atol <= 1e-3)) return Status::Fallback;
    std::vector<std::size_t> ka = kept_pairs(a, t), kb = kept_pairs(b, t);
    double reach = std::fmax(1.0, reach_floor);
    for (const std::vector<Pt>* p : {&a, &b})
        for (const Pt& v : *p) reach = std::fmax(reach, std::fmax(std::fabs(v.x), std::fabs(v.y)));
    if (!(reach < 1e150)) return Status::Fallback;
    // One margin serves every box. With all three tolerances at 1e-9 and a reach of 100 it is 8 *
    // 3e-9 * 201, about 4.8e-6. A wider margin only adds candidates for `line_overlap` to reject;
    // a narrower one could lose overlaps.
    double margin = 8 * (t.atol + t.rtol + kDefaultRtol) * (1 + 2 * reach);
    std::vector<seg::Seg> sa, sb;
    std::vector<Box> ba, bb;
    for (std::size_t i : ka) sa.push_back(segment(a[i], a[i + 1]));
    for (std::size_t j : kb) sb.push_back(segment(b[j], b[j + 1]));
    for (const seg::Seg& s : sa) ba.push_back(widened(box(s), margin));
    for (const seg::Seg& s : sb) bb.push_back(widened(box(s), margin));
    auto pairs = meeting_boxes(ba, bb);
    std::vector<OverlapPair> chain, local;
    std::vector<double> keys;
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < pairs.size();) {
        std::size_t i = pairs[k].first;
        local.clear();
        for (; k < pairs.size() && pairs[k].first == i; ++k) {
            OverlapPair o;
            Found f = line_overlap(sa[i], sb[pairs[k].second], t, o);
            if (f == Found::Fallback) return Status::Fallback;
            if (f == Found::Pair) local.push_back(o);
        }
        // A segment without overlap leaves the chain open; the gap shows when the next pair does
        // not start where the chain ended.
        if (local.empty()) continue;
        // own_start.vector_to(second).squared_magnitude, own_start as `points` reads it
        const Pt& own = a[ka[i]];
        // Keys measure the distance to the far end (x1, y1) of each stretch, not to its near end.
        keys.clear();
        for (const OverlapPair& o : local)
            keys.push_back((seg::square(o.x1 - own.x) + seg::square(o.y1 - own.y)) + seg::square(0.0 - own.z));
        order.resize(local.size());
        for (std::size_t m = 0; m < order.size(); ++m) order[m] = m;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return keys[l] < keys[r]; });
        // Only the nearest stretch decides whether the region goes on; the segment's other
        // stretches join the same chain. If one segment's stretch ends at (4, 0) and the next
        // one's starts there, both form one region; had the first ended at (3, 0), a new region
        // would start.
        const OverlapPair& head = local[order[0]];
        if (!chain.empty() && !same_point({head.x0, head.y0, 0.0}, {chain.back().x1, chain.back().y1, 0.0}, t)) {
            regions.push_back(chain);
            chain.clear();
        }
        for (std::size_t m : order) chain.push_back(local[m]);
    }
    // The loop stores a chain only when the next one begins, so the last chain is stored here.
    if (!chain.empty()) regions.push_back(chain);
    return Status::Ok;
}

}  // namespace pl
