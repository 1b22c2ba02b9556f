// One face cut along its pieces of intersection curve. The curve runs through the face in
// chains from one boundary crossing to another and in closed loops; chains split the face's
// regions by their order around the region's boundary alone, so the regions follow from the
// decisions of the crossings, and only a loop is placed in its region by its coordinates.
// Every region takes the winding number of the side of the curve it lies on, and the regions
// kept are triangulated in the face's plane (see FaceCut::fill).

#include <float.h>
#include <math.h>
#include <zg/cdt/cdt.h>
#include <zg/predicates/predicates.h>

#include <algorithm>
#include <unordered_map>

#include "mesh_engine.h"

namespace zarvik::mesh_bool {
namespace {

struct Pt2 {
    double p[2];
};

// The face's plane seen from its front: the two coordinates of the largest normal component
// dropped, in the order that keeps the face counter-clockwise.
struct Frame {
    int u = 0, v = 1;
    explicit Frame(const double *a, const double *b, const double *c) {
        double e1[3], e2[3], n[3];
        for (int k = 0; k < 3; k++) e1[k] = b[k] - a[k], e2[k] = c[k] - a[k];
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        int axis = 0;
        for (int k = 1; k < 3; k++)
            if (fabs(n[k]) > fabs(n[axis])) axis = k;
        u = (axis + 1) % 3;
        v = (axis + 2) % 3;
        if (n[axis] < 0) std::swap(u, v);
    }
    Pt2 operator()(const double *x) const { return {{x[u], x[v]}}; }
};

double area2(const std::vector<Pt2> &pts) {
    double a = 0;
    for (size_t i = 0, n = pts.size(); i < n; i++) {
        const Pt2 &p = pts[i], &q = pts[(i + 1) % n];
        a += p.p[0] * q.p[1] - p.p[1] * q.p[0];
    }
    return a;
}

bool point_in_polygon(const Pt2 &t, const std::vector<Pt2> &poly) {
    bool in = false;
    for (size_t i = 0, n = poly.size(), j = n - 1; i < n; j = i++) {
        const double *a = poly[i].p, *b = poly[j].p;
        if ((a[1] > t.p[1]) != (b[1] > t.p[1])) {
            const double x = a[0] + (t.p[1] - a[1]) / (b[1] - a[1]) * (b[0] - a[0]);
            if (t.p[0] < x) in = !in;
        }
    }
    return in;
}

// Whether segments ab and cd cross at a point inside both.
bool cross_properly(const double *a, const double *b, const double *c, const double *d) {
    using zg::pred::orient2d;
    return orient2d(a, b, c) * orient2d(a, b, d) < 0 && orient2d(c, d, a) * orient2d(c, d, b) < 0;
}

struct Region {
    std::vector<uint32_t> outer;
    std::vector<std::vector<uint32_t>> holes;
    int w = 0;
};

class FaceCut {
  public:
    FaceCut(const Arrangement &ar, uint32_t f)
        : ar_(ar), frame_(ar.vpos(ar.tri[3 * f]), ar.vpos(ar.tri[3 * f + 1]), ar.vpos(ar.tri[3 * f + 2])) {
        // Two coordinates of a point in the face's plane bound the third within twice their
        // change: points this close in the plane are within the clean-up's distance in space.
        double extent = 0;
        for (int k = 0; k < 3; k++) {
            const Pt2 q = pt(ar.tri[3 * f + k]);
            extent = std::max({extent, fabs(q.p[0]), fabs(q.p[1])});
        }
        tol_ = 16 * DBL_EPSILON * extent;
    }

    // Whether two points of the face are within rounding of each other, as the clean-up welds
    // them: a crossing on the face's edge beside a vertex of the other operand on that edge comes
    // back from rounding a unit in the last place off the crossings at that vertex.
    bool near(const Pt2 &a, const Pt2 &b) const {
        return fabs(a.p[0] - b.p[0]) <= tol_ && fabs(a.p[1] - b.p[1]) <= tol_;
    }

    const double *pos3(uint32_t id) const {
        return id < ar_.num_vert() ? ar_.vpos(id) : ar_.crossings[id - ar_.num_vert()].pos;
    }
    Pt2 pt(uint32_t id) const { return frame_(pos3(id)); }
    std::vector<Pt2> pts(const std::vector<uint32_t> &ids) const {
        std::vector<Pt2> out;
        out.reserve(ids.size());
        for (uint32_t id : ids) out.push_back(pt(id));
        return out;
    }

    // The region triangulated: a constrained Delaunay triangulation of its rings where the
    // rounded points allow one, else ear clipping with the holes bridged in. Small regions
    // without holes, and regions of no area, go to the ear clipping straight away.
    void fill(const Region &r, bool flip, std::vector<uint32_t> &out) const {
        size_t n = r.outer.size();
        for (const auto &h : r.holes) n += h.size();
        if (r.holes.empty() && n <= kSmallRegion) return clip(r.outer, flip, out);
        if (r.holes.empty() && halve(r.outer, flip, out)) return;
        if (!thin(r) && delaunay(r, flip, out)) return;
        clip(r.holes.empty() ? r.outer : bridged(r), flip, out);
    }

  private:
    static constexpr size_t kSmallRegion = 12;

    // The polygon cut by halving over its corners that turn left clearly (the others lie on a
    // straight run between two of those): the triangle of the two ends of a run of such corners
    // and the one midway, then each half alike, starting from the whole ring. Where a side of a
    // triangle is a run of the ring, its corners join the triangle's third corner in a fan; where
    // two sides are, the two runs zigzag from the corner they share. Triangles shrink towards the
    // boundary, as in a balanced tree, rather than all running across. Kept where every triangle
    // turns left, as triangles of one orientation whose boundary is a simple polygon cover it
    // once; false, with nothing appended, for a polygon far from convex. A cut face's region
    // inside a round operand goes so, where the triangulation's tests of points on one circle
    // would take exact arithmetic.
    bool halve(const std::vector<uint32_t> &ring, bool flip, std::vector<uint32_t> &out) const {
        using zg::pred::orient2d;
        const size_t n = ring.size();
        const std::vector<Pt2> p = pts(ring);
        std::vector<size_t> strong;  // ring positions of the corners that turn left clearly
        for (size_t i = 0; i < n; i++) {
            const double *a = p[(i + n - 1) % n].p, *b = p[i].p, *c = p[(i + 1) % n].p;
            const double e1[2] = {b[0] - a[0], b[1] - a[1]}, e2[2] = {c[0] - b[0], c[1] - b[1]};
            const double turn = e1[0] * e2[1] - e1[1] * e2[0];
            const double len = sqrt((e1[0] * e1[0] + e1[1] * e1[1]) * (e2[0] * e2[0] + e2[1] * e2[1]));
            if (fabs(turn) <= 1e-9 * len) continue;  // on a straight run
            if (turn < 0 || orient2d(a, b, c) <= 0) return false;
            strong.push_back(i);
        }
        const size_t m = strong.size();
        if (m < 3) return false;
        std::vector<uint32_t> tris;
        tris.reserve(3 * (n - 2));
        auto emit = [&](size_t a, size_t b, size_t c) {
            if (orient2d(p[a].p, p[b].p, p[c].p) <= 0) return false;
            tris.insert(tris.end(), {ring[a], flip ? ring[c] : ring[b], flip ? ring[b] : ring[c]});
            return true;
        };
        // The ring positions from strong corner x to strong corner y (in ring order).
        auto run = [&](size_t x, size_t y) {
            std::vector<size_t> r;
            for (size_t i = strong[x];; i = (i + 1) % n) {
                r.push_back(i);
                if (i == strong[y]) break;
            }
            return r;
        };
        std::vector<std::pair<size_t, size_t>> runs(1, {0, m - 1});
        while (!runs.empty()) {
            const auto [lo, hi] = runs.back();
            runs.pop_back();
            if (hi - lo < 2) continue;
            const size_t mid = lo + (hi - lo) / 2;
            runs.push_back({lo, mid});
            runs.push_back({mid, hi});
            // The triangle (lo, mid, hi), its sides that are runs of the ring with corners between.
            const size_t corner[3] = {lo, mid, hi};
            std::vector<size_t> side[3];  // side k from corner k to corner k + 1
            int chained = 0, first = -1;
            for (int k = 0; k < 3; k++) {
                const size_t x = corner[k], y = corner[(k + 1) % 3];
                const bool boundary = k == 2 ? (lo == 0 && hi == m - 1) : y == x + 1;
                if (!boundary) continue;
                side[k] = run(x, y);
                if (side[k].size() > 2) {
                    chained++;
                    if (first < 0) first = k;
                } else {
                    side[k].clear();
                }
            }
            if (chained == 0) {
                if (!emit(strong[lo], strong[mid], strong[hi])) return false;
            } else if (chained == 1) {
                const std::vector<size_t> &r = side[first];
                const size_t apex = strong[corner[(first + 2) % 3]];
                for (size_t j = 0; j + 1 < r.size(); j++)
                    if (!emit(r[j], r[j + 1], apex)) return false;
            } else if (chained == 2) {
                // The two runs meet at the corner that ends one and starts the other; their
                // polygon, closed by the triangle's third side, zigzags from that corner.
                const int k = side[0].empty() ? 1 : side[1].empty() ? 2 : 0;  // first of the two
                const std::vector<size_t> &r1 = side[k], &r2 = side[(k + 1) % 3];
                std::vector<size_t> sub(r2.begin(), r2.end());  // from the shared corner
                sub.insert(sub.end(), r1.begin(), r1.end() - 1);
                // Each run advances in step with the other, so that the zigzag ends at the third
                // side, whose corners turn clearly.
                const size_t last = sub.size() - 1, l2 = r2.size() - 1, l1 = last - r2.size();
                size_t a = 0, b = last;
                while (b - a >= 2) {
                    const bool from_a = b == r2.size() || (a < l2 && a * l1 <= (last - b) * l2);
                    const bool ok = from_a ? emit(sub[a], sub[a + 1], sub[b]) : emit(sub[a], sub[b - 1], sub[b]);
                    if (!ok) return false;
                    if (from_a)
                        a++;
                    else
                        b--;
                }
            } else {
                return false;
            }
        }
        out.insert(out.end(), tris.begin(), tris.end());
        return true;
    }

    // Whether the region has no area, as the ear clipping takes it.
    bool thin(const Region &r) const {
        double area = 0, perimeter = 0;
        auto ring = [&](const std::vector<uint32_t> &ids) {
            const std::vector<Pt2> p = pts(ids);
            area += area2(p);
            for (size_t i = 0, m = p.size(); i < m; i++) {
                const double *a = p[i].p, *b = p[(i + 1) % m].p;
                perimeter += sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]));
            }
        };
        ring(r.outer);
        for (const auto &h : r.holes) ring(h);
        return fabs(area) <= 1e-9 * perimeter * perimeter;
    }

    // The constrained Delaunay triangulation of the region's rings (the outer one, then the holes,
    // each with the region on its left). Corners at one place (where rings touch, or where a
    // crossing falls on a corner) are one point of the triangulation; a triangle's corner there
    // takes the corner whose wedge of the region holds the triangle, and the clean-up welds the
    // others onto it. False, with nothing appended, where the rounded rings are not simple.
    bool delaunay(const Region &r, bool flip, std::vector<uint32_t> &out) const {
        std::vector<const std::vector<uint32_t> *> rings(1, &r.outer);
        for (const auto &h : r.holes) rings.push_back(&h);
        // Every corner of every ring, and the distinct places among them.
        std::vector<uint32_t> ring_start(1, 0), ids;
        std::vector<Pt2> at;
        for (const auto *ring : rings) {
            for (uint32_t id : *ring) ids.push_back(id), at.push_back(pt(id));
            ring_start.push_back((uint32_t)ids.size());
        }
        const uint32_t n = (uint32_t)ids.size();
        const std::vector<uint32_t> group = near_groups(at);
        std::vector<uint32_t> order(n), place(n), group_place(n, UINT32_MAX);
        for (uint32_t i = 0; i < n; i++) order[i] = i;
        std::sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
            return at[i].p[0] < at[j].p[0] || (at[i].p[0] == at[j].p[0] && at[i].p[1] < at[j].p[1]);
        });
        std::vector<double> xy;
        std::vector<uint32_t> first, last, next_same(n, UINT32_MAX);  // the corners at each place
        for (uint32_t i : order) {
            uint32_t &v = group_place[group[i]];
            if (v == UINT32_MAX) {
                v = (uint32_t)first.size();
                xy.insert(xy.end(), {at[i].p[0], at[i].p[1]});
                first.push_back(i);
                last.push_back(i);
            } else {
                next_same[last[v]] = i;
                last[v] = i;
            }
            place[i] = v;
        }
        // Each ring over the places, a run of corners at one place taken once. A ring that comes
        // back to a place it passed (where it touches itself, as round a hole of the other operand
        // that a face's edge meets at a corner) goes in as the loops between its visits: those
        // turning as the ring does are outlines, the others holes.
        zg::cdt::Triangulation cdt;
        cdt.set_points(xy.data(), first.size());
        std::unordered_map<uint64_t, int> boundary;  // directed ring edges between places
        std::vector<uint32_t> line, stack, loop, depth(first.size(), UINT32_MAX);
        auto add_loop = [&](const std::vector<uint32_t> &l) {
            if (l.size() < 3) return false;
            double a = 0;
            for (size_t i = 0; i < l.size(); i++) {
                const double *p = &xy[2 * (size_t)l[i]], *q = &xy[2 * (size_t)l[(i + 1) % l.size()]];
                a += p[0] * q[1] - p[1] * q[0];
            }
            if (a == 0) return false;
            if (a > 0)
                cdt.add_outline(l.data(), l.size());
            else
                cdt.add_hole(l.data(), l.size());
            return true;
        };
        for (size_t k = 0; k < rings.size(); k++) {
            line.clear();
            for (uint32_t i = ring_start[k]; i < ring_start[k + 1]; i++)
                if (line.empty() || line.back() != place[i]) line.push_back(place[i]);
            while (line.size() > 1 && line.back() == line.front()) line.pop_back();
            if (line.size() < 3) return false;
            for (size_t i = 0; i < line.size(); i++)
                if (!boundary.emplace(key(line[i], line[(i + 1) % line.size()]), 0).second) return false;
            stack.clear();
            for (uint32_t v : line) {
                if (depth[v] == UINT32_MAX) {
                    depth[v] = (uint32_t)stack.size();
                    stack.push_back(v);
                    continue;
                }
                loop.assign(stack.begin() + depth[v], stack.end());
                for (size_t j = depth[v] + 1; j < stack.size(); j++) depth[stack[j]] = UINT32_MAX;
                stack.resize(depth[v] + 1);
                if (!add_loop(loop)) return false;
            }
            for (uint32_t v : stack) depth[v] = UINT32_MAX;
            if (!add_loop(stack)) return false;
        }
        try {
            cdt.triangulate();
        } catch (const zg::cdt::Error &) {
            return false;
        }
        // The ring of corner i and its neighbours at other places.
        std::vector<uint32_t> ring_of(n);
        for (uint32_t k = 0; k + 1 < ring_start.size(); k++)
            for (uint32_t i = ring_start[k]; i < ring_start[k + 1]; i++) ring_of[i] = k;
        auto step = [&](uint32_t i, int dir) {
            const uint32_t lo = ring_start[ring_of[i]], m = ring_start[ring_of[i] + 1] - lo;
            uint32_t j = i;
            for (uint32_t s = 0; s < m; s++) {
                j = lo + (j - lo + (dir > 0 ? 1 : m - 1)) % m;
                if (place[j] != place[i]) return j;
            }
            return i;
        };
        // The corner at place v whose wedge holds the triangle corner v -> w (counter-clockwise).
        auto corner = [&](uint32_t v, uint32_t w) -> uint32_t {
            const uint32_t i0 = first[v];
            bool one = true;
            for (uint32_t i = next_same[i0]; i != UINT32_MAX && one; i = next_same[i]) one = ids[i] == ids[i0];
            if (one) return ids[i0];
            for (uint32_t i = i0; i != UINT32_MAX; i = next_same[i])
                if (in_wedge(at[i].p, at[step(i, 1)].p, at[step(i, -1)].p, &xy[2 * (size_t)w])) return ids[i];
            return UINT32_MAX;
        };
        std::vector<uint32_t> tris;
        for (const zg::cdt::Triangle &t : cdt.triangles()) {
            if (t.location != zg::cdt::Location::kInside) continue;
            // Counter-clockwise in the face's frame.
            const uint32_t v[3] = {t.v[0], t.v[2], t.v[1]};
            for (int k = 0; k < 3; k++) {
                auto it = boundary.find(key(v[k], v[(k + 1) % 3]));
                if (it != boundary.end()) it->second++;
                const uint32_t id = corner(v[k], v[(k + 1) % 3]);
                if (id == UINT32_MAX) return false;
                tris.push_back(id);
            }
        }
        // Each ring edge bounds exactly one triangle, on its left.
        for (const auto &[e, uses] : boundary)
            if (uses != 1) return false;
        for (size_t t = 0; t < tris.size(); t += 3) {
            const uint32_t a = tris[t], b = tris[t + 1], c = tris[t + 2];
            if (a == b || b == c || a == c) continue;
            if (flip)
                out.insert(out.end(), {a, c, b});
            else
                out.insert(out.end(), {a, b, c});
        }
        return true;
    }

    static uint64_t key(uint32_t a, uint32_t b) { return ((uint64_t)a << 32) | b; }

    // Per point, the first of the points at its place: points near each other are at one place,
    // and a ring through two of them does not run out to one and back.
    std::vector<uint32_t> near_groups(const std::vector<Pt2> &at) const {
        const uint32_t n = (uint32_t)at.size();
        const double cell = tol_ > 0 ? 2 * tol_ : 1;
        struct Cell {
            int64_t x, y;
            uint32_t i;
            bool operator<(const Cell &o) const { return x < o.x || (x == o.x && (y < o.y || (y == o.y && i < o.i))); }
        };
        std::vector<Cell> cells(n);
        for (uint32_t i = 0; i < n; i++)
            cells[i] = {(int64_t)floor(at[i].p[0] / cell), (int64_t)floor(at[i].p[1] / cell), i};
        std::sort(cells.begin(), cells.end());
        std::vector<uint32_t> rep(n);
        for (uint32_t i = 0; i < n; i++) rep[i] = i;
        auto find = [&](uint32_t i) {
            while (rep[i] != i) i = rep[i] = rep[rep[i]];
            return i;
        };
        for (const Cell &c : cells)
            for (int64_t dx = -1; dx <= 1; dx++)
                for (int64_t dy = -1; dy <= 1; dy++) {
                    auto it = std::lower_bound(cells.begin(), cells.end(), Cell{c.x + dx, c.y + dy, 0});
                    for (; it != cells.end() && it->x == c.x + dx && it->y == c.y + dy; ++it) {
                        if (!near(at[c.i], at[it->i])) continue;
                        const uint32_t a = find(c.i), b = find(it->i);
                        if (a != b) rep[std::max(a, b)] = std::min(a, b);
                    }
                }
        for (uint32_t i = 0; i < n; i++) rep[i] = find(i);
        return rep;
    }

    // Whether the ray from p through w lies in the wedge that turns counter-clockwise from the
    // ray through b to the ray through a, the first ray included and the last not.
    static bool in_wedge(const double *p, const double *b, const double *a, const double *w) {
        using zg::pred::orient2d;
        auto same_ray = [&](const double *u, const double *x) {
            if (orient2d(p, u, x) != 0) return false;
            auto sgn = [](double d) { return d > 0 ? 1 : d < 0 ? -1 : 0; };
            return sgn(u[0] - p[0]) == sgn(x[0] - p[0]) && sgn(u[1] - p[1]) == sgn(x[1] - p[1]);
        };
        if (same_ray(b, w)) return true;
        if (same_ray(a, w)) return false;
        const int turn = orient2d(p, b, a);
        if (turn > 0) return orient2d(p, b, w) > 0 && orient2d(p, w, a) > 0;
        if (turn == 0) return same_ray(b, a) || orient2d(p, b, w) > 0;
        return !(orient2d(p, a, w) > 0 && orient2d(p, w, b) > 0);
    }

    // The polygon with its holes joined in by bridges, each from a hole's rightmost corner to
    // the nearest corner of the polygon so far that it sees: the bridge leaves both corners into
    // the region, crosses no ring and passes through no corner, so that bridges neither cross
    // each other nor touch a corner on their line (as in rows of holes whose corners line up).
    std::vector<uint32_t> bridged(const Region &r) const {
        using zg::pred::orient2d;
        std::vector<uint32_t> poly = r.outer;
        std::vector<std::vector<uint32_t>> holes = r.holes;
        std::sort(holes.begin(), holes.end(), [&](const auto &a, const auto &b) {
            return max_u(a) > max_u(b);
        });
        // The neighbours of ring[i] at other places.
        auto around = [&](const std::vector<uint32_t> &ring, size_t i, Pt2 &before, Pt2 &after) {
            const size_t m = ring.size();
            const Pt2 here = pt(ring[i]);
            before = after = here;
            for (size_t s = 1; s < m; s++) {
                before = pt(ring[(i + m - s) % m]);
                if (before.p[0] != here.p[0] || before.p[1] != here.p[1]) break;
            }
            for (size_t s = 1; s < m; s++) {
                after = pt(ring[(i + s) % m]);
                if (after.p[0] != here.p[0] || after.p[1] != here.p[1]) break;
            }
        };
        for (size_t hi = 0; hi < holes.size(); hi++) {
            const std::vector<uint32_t> &hole = holes[hi];
            size_t h = 0;
            for (size_t i = 1; i < hole.size(); i++)
                if (pt(hole[i]).p[0] > pt(hole[h]).p[0]) h = i;
            const Pt2 ph = pt(hole[h]);
            Pt2 h_before, h_after;
            around(hole, h, h_before, h_after);
            std::vector<std::pair<double, size_t>> cand;
            for (size_t i = 0; i < poly.size(); i++) {
                const Pt2 q = pt(poly[i]);
                const double dx = q.p[0] - ph.p[0], dy = q.p[1] - ph.p[1];
                cand.push_back({dx * dx + dy * dy, i});
            }
            std::sort(cand.begin(), cand.end());
            size_t best = cand.empty() ? 0 : cand[0].second;
            for (const auto &[d, i] : cand) {
                const Pt2 q = pt(poly[i]);
                if (!(d > 0)) continue;
                Pt2 q_before, q_after;
                around(poly, i, q_before, q_after);
                if (!in_wedge(q.p, q_after.p, q_before.p, ph.p) || !in_wedge(ph.p, h_after.p, h_before.p, q.p))
                    continue;
                bool clear = true;
                auto check = [&](const std::vector<uint32_t> &ring) {
                    for (size_t k = 0; k < ring.size() && clear; k++) {
                        const Pt2 a = pt(ring[k]), b = pt(ring[(k + 1) % ring.size()]);
                        if (cross_properly(ph.p, q.p, a.p, b.p) || on_open_segment(a.p, ph.p, q.p)) clear = false;
                    }
                };
                check(poly);
                for (size_t k = hi; k < holes.size() && clear; k++) check(holes[k]);
                if (clear) {
                    best = i;
                    break;
                }
            }
            std::vector<uint32_t> joined(poly.begin(), poly.begin() + (ptrdiff_t)best + 1);
            for (size_t k = 0; k <= hole.size(); k++) joined.push_back(hole[(h + k) % hole.size()]);
            joined.insert(joined.end(), poly.begin() + (ptrdiff_t)best, poly.end());
            poly.swap(joined);
        }
        return poly;
    }

    // Whether x lies on the segment ab, at neither end.
    static bool on_open_segment(const double *x, const double *a, const double *b) {
        if (zg::pred::orient2d(a, b, x) != 0) return false;
        if ((x[0] == a[0] && x[1] == a[1]) || (x[0] == b[0] && x[1] == b[1])) return false;
        return std::min(a[0], b[0]) <= x[0] && x[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= x[1] &&
               x[1] <= std::max(a[1], b[1]);
    }

    // Ear clipping of a counter-clockwise polygon (vertices may repeat where bridges run).
    void clip(const std::vector<uint32_t> &poly, bool flip, std::vector<uint32_t> &out) const {
        using zg::pred::orient2d;
        const size_t n0 = poly.size();
        if (n0 < 3) return;
        std::vector<Pt2> p = pts(poly);
        std::vector<size_t> prev(n0), next(n0);
        for (size_t i = 0; i < n0; i++) prev[i] = (i + n0 - 1) % n0, next[i] = (i + 1) % n0;
        auto emit = [&](size_t a, size_t b, size_t c) {
            if (poly[a] == poly[b] || poly[b] == poly[c] || poly[a] == poly[c]) return;
            if (flip)
                out.insert(out.end(), {poly[a], poly[c], poly[b]});
            else
                out.insert(out.end(), {poly[a], poly[b], poly[c]});
        };
        // Corners within rounding of an ear's side block it as if they lay inside: points that
        // the decisions put on one line come back from rounding a little to either side.
        double extent = 0;
        for (const Pt2 &q : p) extent = std::max({extent, fabs(q.p[0]), fabs(q.p[1])});
        const double tol = 256 * DBL_EPSILON * extent;
        auto near_or_left = [&](const double *a, const double *b, const double *x) {
            if (orient2d(a, b, x) >= 0) return true;
            const double dx = b[0] - a[0], dy = b[1] - a[1];
            const double cr = dx * (x[1] - a[1]) - dy * (x[0] - a[0]);
            return cr >= -tol * sqrt(dx * dx + dy * dy);
        };
        const uint32_t nv = ar_.num_vert();
        auto same = [&](size_t j, size_t k) {
            if (poly[j] == poly[k] || (p[j].p[0] == p[k].p[0] && p[j].p[1] == p[k].p[1])) return true;
            return poly[j] >= nv && poly[k] >= nv &&
                   ar_.crossings[poly[j] - nv].edge == ar_.crossings[poly[k] - nv].edge &&
                   fabs(p[j].p[0] - p[k].p[0]) <= tol && fabs(p[j].p[1] - p[k].p[1]) <= tol;
        };
        auto is_ear = [&](size_t i) {
            const size_t a = prev[i], c = next[i];
            if (orient2d(p[a].p, p[i].p, p[c].p) <= 0) return false;
            for (size_t j = next[c]; j != a; j = next[j]) {
                // A corner at the place of one of the ear's (a crossing where the decisions put
                // it on a vertex), or a crossing within rounding of a crossing of the same edge
                // (an edge through two faces that meet along a line that passes by it), does
                // not block it.
                if (same(j, a) || same(j, i) || same(j, c)) continue;
                if (near_or_left(p[a].p, p[i].p, p[j].p) && near_or_left(p[i].p, p[c].p, p[j].p) &&
                    near_or_left(p[c].p, p[a].p, p[j].p))
                    return false;
            }
            return true;
        };
        // A region of no area (a sliver between a curve and the boundary it runs along, where
        // the operands coincide) is cut into flat triangles only, each the flattest corner left,
        // for the clean-up to weld away; ears of such a region would fold over each other.
        double area = 0, perimeter = 0;
        for (size_t i = 0; i < n0; i++) {
            const double *a = p[i].p, *b = p[(i + 1) % n0].p;
            area += a[0] * b[1] - a[1] * b[0];
            perimeter += sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]));
        }
        const bool thin = fabs(area) <= 1e-9 * perimeter * perimeter;
        size_t n = n0, cur = 0;
        while (thin && n > 3) {
            size_t ear = cur, i = cur;
            double least = INFINITY;
            for (size_t tries = 0; tries < n; tries++, i = next[i]) {
                const double *a = p[prev[i]].p, *b = p[i].p, *c = p[next[i]].p;
                const double cr = fabs((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]));
                if (cr < least) least = cr, ear = i;
            }
            emit(prev[ear], ear, next[ear]);
            next[prev[ear]] = next[ear];
            prev[next[ear]] = prev[ear];
            cur = prev[ear];
            n--;
        }
        while (n > 3) {
            // The first ear that is not a sliver, else the fullest ear.
            size_t ear = SIZE_MAX, i = cur;
            double best_q = -1;
            for (size_t tries = 0; tries < n; tries++, i = next[i]) {
                if (!is_ear(i)) continue;
                const double q = quality(p[prev[i]].p, p[i].p, p[next[i]].p);
                if (q > best_q) best_q = q, ear = i;
                if (q > 0.05) break;
            }
            if (ear == SIZE_MAX) {
                // Rounding left no clean ear. Where the region has a part of no width (a spike
                // where the boundary runs back along itself, or two corners at one place, as
                // where a crossing lies on the face's edge), that part goes first as a flat
                // triangle for the clean-up to weld away; else the most convex corner goes all
                // the same.
                double best = -INFINITY, flattest = INFINITY;
                size_t spike = SIZE_MAX;
                i = cur;
                for (size_t tries = 0; tries < n; tries++, i = next[i]) {
                    const double *a = p[prev[i]].p, *b = p[i].p, *c = p[next[i]].p;
                    const double cr = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
                    if (cr > best) best = cr, ear = i;
                    const double e1[2] = {b[0] - a[0], b[1] - a[1]}, e2[2] = {c[0] - b[0], c[1] - b[1]};
                    const double l1 = sqrt(e1[0] * e1[0] + e1[1] * e1[1]), l2 = sqrt(e2[0] * e2[0] + e2[1] * e2[1]);
                    const double turn = e1[0] * e2[1] - e1[1] * e2[0];
                    const bool point = l1 <= tol || l2 <= tol;
                    const bool back = e1[0] * e2[0] + e1[1] * e2[1] < 0 && fabs(turn) <= tol * std::max(l1, l2);
                    if ((point || back) && fabs(turn) < flattest) flattest = fabs(turn), spike = i;
                }
                if (spike != SIZE_MAX) ear = spike;
            }
            emit(prev[ear], ear, next[ear]);
            next[prev[ear]] = next[ear];
            prev[next[ear]] = prev[ear];
            cur = prev[ear];
            n--;
        }
        emit(prev[cur], cur, next[cur]);
    }

    // Twice the area over the square of the longest side: 0 for a sliver.
    static double quality(const double *a, const double *b, const double *c) {
        const double cr = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
        double l = 0;
        const double *v[3] = {a, b, c};
        for (int k = 0; k < 3; k++) {
            const double dx = v[k][0] - v[(k + 1) % 3][0], dy = v[k][1] - v[(k + 1) % 3][1];
            l = std::max(l, dx * dx + dy * dy);
        }
        return l > 0 ? cr / l : 0;
    }
    double max_u(const std::vector<uint32_t> &ring) const {
        double m = -INFINITY;
        for (uint32_t id : ring) m = std::max(m, pt(id).p[0]);
        return m;
    }

    const Arrangement &ar_;
    Frame frame_;
    double tol_ = 0;
};

// The face's boundary with its crossings in order: region `whole` with the face's winding
// number, and the winding number after each crossing (keyed by crossing).
Region face_boundary(const Arrangement &ar, uint32_t f, std::unordered_map<uint32_t, int> &w_after) {
    const uint32_t nv = ar.num_vert();
    const uint32_t *c = &ar.tri[3 * (size_t)f];
    Region whole;
    whole.w = ar.winding[c[0]];
    int cur = whole.w;
    for (int k = 0; k < 3; k++) {
        whole.outer.push_back(c[k]);
        const uint32_t e = ar.face_edges[3 * (size_t)f + k];
        const bool forward = ar.edges[e].v0 == c[k];
        const std::vector<uint32_t> &list = ar.edge_crossings[e];
        for (size_t i = 0; i < list.size(); i++) {
            const uint32_t x = list[forward ? i : list.size() - 1 - i];
            cur += forward ? ar.crossings[x].sign : -ar.crossings[x].sign;
            w_after[x] = cur;
            whole.outer.push_back(nv + x);
        }
    }
    return whole;
}

// The face's cut segments as a chain from point to point, and which points lie on its boundary.
struct FaceChains {
    uint32_t nv;
    const std::unordered_map<uint32_t, int> &w_after;
    std::unordered_map<uint32_t, uint32_t> next;
    std::unordered_map<uint32_t, char> used;

    bool on_boundary(uint32_t id) const { return w_after.count(id - nv) != 0; }
};

// Splits the regions along every chain of segments that runs from boundary to boundary: the
// region whose boundary holds both ends becomes the two sides of the chain.
void split_along_chains(const std::vector<FaceSeg> &segs, FaceChains &fc, std::vector<Region> &regions) {
    const uint32_t nv = fc.nv;
    for (const FaceSeg &s : segs) {
        const uint32_t a = nv + s.from;
        if (!fc.on_boundary(a) || fc.used.count(a)) continue;
        std::vector<uint32_t> chain(1, a);
        fc.used[a] = 1;
        uint32_t id = fc.next[a];
        bool broken = false;
        for (size_t steps = 0; !fc.on_boundary(id); steps++) {
            auto it = fc.next.find(id);
            if (it == fc.next.end() || steps > segs.size() || fc.used.count(id)) {
                broken = true;
                break;
            }
            chain.push_back(id);
            fc.used[id] = 1;
            id = it->second;
        }
        if (broken) continue;
        chain.push_back(id);
        const uint32_t b = id;
        // The region whose boundary holds both ends.
        size_t r = 0, i = 0, j = 0;
        bool placed = false;
        for (r = 0; r < regions.size() && !placed; r++) {
            const auto &o = regions[r].outer;
            auto ia = std::find(o.begin(), o.end(), a), ib = std::find(o.begin(), o.end(), b);
            if (ia != o.end() && ib != o.end()) {
                i = (size_t)(ia - o.begin());
                j = (size_t)(ib - o.begin());
                placed = true;
            }
        }
        if (!placed) continue;
        r--;
        const std::vector<uint32_t> o = regions[r].outer;
        const size_t n = o.size();
        Region r1, r2;
        for (size_t k = i;; k = (k + 1) % n) {
            r1.outer.push_back(o[k]);
            if (k == j) break;
        }
        for (size_t k = chain.size() - 2; k >= 1; k--) r1.outer.push_back(chain[k]);
        for (size_t k = j;; k = (k + 1) % n) {
            r2.outer.push_back(o[k]);
            if (k == i) break;
        }
        for (size_t k = 1; k + 1 < chain.size(); k++) r2.outer.push_back(chain[k]);
        r1.w = fc.w_after.at(a - nv);
        r2.w = fc.w_after.at(b - nv);
        regions[r] = std::move(r1);
        regions.push_back(std::move(r2));
    }
}

// The closed loops of segments that touch no boundary, of three points or more.
std::vector<std::vector<uint32_t>> closed_loops(const std::vector<FaceSeg> &segs, FaceChains &fc) {
    std::vector<std::vector<uint32_t>> loops;
    for (const FaceSeg &s : segs) {
        const uint32_t a = fc.nv + s.from;
        if (fc.used.count(a) || fc.on_boundary(a)) continue;
        std::vector<uint32_t> loop;
        uint32_t id = a;
        bool closed = false;
        for (size_t steps = 0; steps <= segs.size(); steps++) {
            if (fc.used.count(id)) {
                closed = id == a;
                break;
            }
            fc.used[id] = 1;
            loop.push_back(id);
            auto it = fc.next.find(id);
            if (it == fc.next.end()) break;
            id = it->second;
        }
        if (closed && loop.size() >= 3) loops.push_back(std::move(loop));
    }
    return loops;
}

// Makes each closed loop a disk of its own and a hole in the smallest region holding it,
// largest loops first, so that a loop inside another one's disk lands there.
void place_loops(std::vector<std::vector<uint32_t>> &loops, const FaceCut &cut, std::vector<Region> &regions) {
    std::vector<std::pair<double, size_t>> order;
    for (size_t i = 0; i < loops.size(); i++) order.push_back({-fabs(area2(cut.pts(loops[i]))), i});
    std::sort(order.begin(), order.end());
    std::vector<double> region_area;
    for (const Region &r : regions) region_area.push_back(fabs(area2(cut.pts(r.outer))));
    for (const auto &[neg_area, li] : order) {
        std::vector<uint32_t> &loop = loops[li];
        const bool ccw = area2(cut.pts(loop)) > 0;
        size_t home = SIZE_MAX;
        for (size_t r = 0; r < regions.size(); r++) {
            if (home != SIZE_MAX && region_area[r] >= region_area[home]) continue;
            const std::vector<Pt2> ring = cut.pts(regions[r].outer);
            // Loops touch other loops and the region's boundary at corners only (as holes
            // meeting at corners do): a corner of the loop away from the ring's corners is
            // inside it or outside it, never on it.
            auto off_ring = [&](uint32_t id) {
                const Pt2 q = cut.pt(id);
                return std::none_of(ring.begin(), ring.end(), [&](const Pt2 &c) { return cut.near(c, q); });
            };
            const auto probe = std::find_if(loop.begin(), loop.end(), off_ring);
            if (probe != loop.end() && point_in_polygon(cut.pt(*probe), ring)) home = r;
        }
        if (home == SIZE_MAX) home = 0;
        Region disk;
        disk.outer = loop;
        if (!ccw) std::reverse(disk.outer.begin(), disk.outer.end());
        disk.w = regions[home].w + (ccw ? 1 : -1);
        std::vector<uint32_t> hole(disk.outer.rbegin(), disk.outer.rend());
        regions[home].holes.push_back(std::move(hole));
        region_area.push_back(-neg_area);
        regions.push_back(std::move(disk));
    }
}

}  // namespace

void triangulate_face(const Arrangement &ar, uint32_t f, const KeepRule &rule, std::vector<uint32_t> &out) {
    const int side = ar.in_a_face(f) ? 0 : 1;
    const uint32_t nv = ar.num_vert();
    const uint32_t *c = &ar.tri[3 * (size_t)f];
    auto keep = [&](int w) { return (w > 0) == rule.inside[side]; };
    const std::vector<FaceSeg> &segs = ar.face_segs[f];
    if (segs.empty()) {
        if (!keep(ar.winding[c[0]])) return;
        if (rule.flip[side])
            out.insert(out.end(), {c[0], c[2], c[1]});
        else
            out.insert(out.end(), {c[0], c[1], c[2]});
        return;
    }

    // The boundary with its crossings in order, and the winding number after each; then the
    // regions cut off by chains from boundary to boundary, then the disks of closed loops.
    std::unordered_map<uint32_t, int> w_after;
    std::vector<Region> regions(1, face_boundary(ar, f, w_after));
    FaceChains fc{nv, w_after, {}, {}};
    fc.next.reserve(2 * segs.size());
    for (const FaceSeg &s : segs) fc.next[nv + s.from] = nv + s.to;
    FaceCut cut(ar, f);
    split_along_chains(segs, fc, regions);
    std::vector<std::vector<uint32_t>> loops = closed_loops(segs, fc);
    if (!loops.empty()) place_loops(loops, cut, regions);
    for (const Region &r : regions)
        if (keep(r.w)) cut.fill(r, rule.flip[side], out);
}

}  // namespace zarvik::mesh_bool
