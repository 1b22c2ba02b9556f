// The boolean of two solids: the stages in order, then the result welded where coincident
// input made points of one place, and freed of the flat triangles that leaves.

#include <float.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "mesh_engine.h"

namespace zarvik::mesh_bool {
namespace {

bool boxes_apart(const Solid &a, const Solid &b) {
    for (int c = 0; c < 3; c++)
        if (a.hi[c] < b.lo[c] || b.hi[c] < a.lo[c]) return true;
    return false;
}

Solid side_by_side(const Solid &a, const Solid &b) {
    Solid s;
    s.pos = a.pos;
    s.pos.insert(s.pos.end(), b.pos.begin(), b.pos.end());
    s.tri = a.tri;
    const uint32_t off = (uint32_t)(a.pos.size() / 3);
    for (uint32_t v : b.tri) s.tri.push_back(v + off);
    return s;
}

// Whether u and v lie within tol of each other: points that rounding parted, the places of two
// crossings that the exact decisions put at one point.
bool same_place(const std::vector<double> &pos, uint32_t u, uint32_t v, double tol) {
    double d2 = 0;
    for (int c = 0; c < 3; c++) {
        const double d = pos[3 * (size_t)u + c] - pos[3 * (size_t)v + c];
        d2 += d * d;
    }
    return d2 <= tol * tol;
}

// Collapses the edges whose two ends lie at one place, where the collapse keeps the surface a
// 2-manifold (the ends' common neighbours are the two corners facing the edge); the two
// triangles on such an edge go.
void collapse_coincident(const std::vector<double> &pos, std::vector<uint32_t> &tri, double tol) {
    const size_t nv = pos.size() / 3;
    bool short_edge = false;
    for (size_t t = 0; t < tri.size() / 3 && !short_edge; t++)
        for (int k = 0; k < 3; k++) short_edge = short_edge || same_place(pos, tri[3 * t + k], tri[3 * t + (k + 1) % 3], tol);
    if (!short_edge) return;
    for (int pass = 0; pass < 4; pass++) {
        bool any = false;
        const size_t nt = tri.size() / 3;
        std::vector<std::vector<uint32_t>> vt(nv);
        for (uint32_t t = 0; t < nt; t++)
            for (int k = 0; k < 3; k++) vt[tri[3 * t + k]].push_back(t);
        std::vector<char> dead(nt, 0);
        auto neighbours = [&](uint32_t v) {
            std::vector<uint32_t> out;
            for (uint32_t t : vt[v])
                if (!dead[t])
                    for (int k = 0; k < 3; k++)
                        if (tri[3 * t + k] != v) out.push_back(tri[3 * t + k]);
            std::sort(out.begin(), out.end());
            out.erase(std::unique(out.begin(), out.end()), out.end());
            return out;
        };
        for (uint32_t t = 0; t < nt; t++) {
            if (dead[t]) continue;
            for (int k = 0; k < 3 && !dead[t]; k++) {
                const uint32_t u = tri[3 * t + k], v = tri[3 * t + (k + 1) % 3];
                if (u == v || !same_place(pos, u, v, tol)) continue;
                // The triangles on the edge and the corners facing it.
                std::vector<uint32_t> on_edge, facing;
                for (uint32_t s : vt[u]) {
                    if (dead[s]) continue;
                    const uint32_t *q = &tri[3 * s];
                    if (q[0] == v || q[1] == v || q[2] == v) {
                        on_edge.push_back(s);
                        for (int m = 0; m < 3; m++)
                            if (q[m] != u && q[m] != v) facing.push_back(q[m]);
                    }
                }
                if (on_edge.size() != 2 || facing.size() != 2 || facing[0] == facing[1]) continue;
                const std::vector<uint32_t> nu = neighbours(u), nvv = neighbours(v);
                std::vector<uint32_t> common;
                std::set_intersection(nu.begin(), nu.end(), nvv.begin(), nvv.end(), std::back_inserter(common));
                std::sort(facing.begin(), facing.end());
                if (common != facing) continue;
                for (uint32_t s : on_edge) dead[s] = 1;
                for (uint32_t s : vt[v]) {
                    if (dead[s]) continue;
                    for (int m = 0; m < 3; m++)
                        if (tri[3 * s + m] == v) tri[3 * s + m] = u;
                    vt[u].push_back(s);
                }
                vt[v].clear();
                any = true;
            }
        }
        if (!any) return;
        std::vector<uint32_t> kept;
        kept.reserve(tri.size());
        for (uint32_t t = 0; t < nt; t++)
            if (!dead[t]) kept.insert(kept.end(), &tri[3 * t], &tri[3 * t] + 3);
        tri.swap(kept);
    }
}

// Welds the vertices within tol of each other (points of one place that rounding parted, such
// as two crossings where an edge of one operand runs through an edge of the other), drops the
// triangles that leaves with a corner twice, and removes the pairs of triangles over the same
// three corners facing opposite ways: coincident faces of the operands that the operation leaves
// back to back enclose nothing. What the weld pinches (vertices of parts that only touch) is
// parted again at the end.
bool drop_coincident_pairs(Solid &s, double tol, const Arrangement &ar) {
    const uint32_t nv = (uint32_t)(s.pos.size() / 3), first_x = ar.num_vert();
    std::vector<uint32_t> rep(nv);
    for (uint32_t v = 0; v < nv; v++) rep[v] = v;
    auto find = [&](uint32_t v) {
        while (rep[v] != v) v = rep[v] = rep[rep[v]];
        return v;
    };
    bool any = false;
    auto join = [&](uint32_t u, uint32_t v) {
        if (u == v || !same_place(s.pos, u, v, tol)) return;
        const uint32_t a = find(u), b = find(v);
        if (a != b) rep[std::max(a, b)] = std::min(a, b), any = true;
    };
    // Points of the operands are apart where they do not touch, which the perturbation shows
    // (the tests tie); crossings can fall on anything near them. Each crossing meets the
    // corners of its edge and its face, and the other crossings through cells of side tol.
    if (tol > 0) {
        using Cell = std::array<int64_t, 3>;
        auto cell_of = [&](uint32_t v) {
            Cell c;
            for (int k = 0; k < 3; k++) c[k] = (int64_t)floor(s.pos[3 * (size_t)v + k] / tol);
            return c;
        };
        std::vector<std::pair<Cell, uint32_t>> cells;
        std::vector<uint32_t> points;
        if (ar.tied) {
            std::vector<char> used(nv, 0);
            for (uint32_t v : s.tri) used[v] = 1;
            for (uint32_t v = 0; v < nv; v++)
                if (used[v]) points.push_back(v);
        } else {
            for (uint32_t x = first_x; x < nv; x++) points.push_back(x);
        }
        cells.reserve(points.size());
        for (uint32_t v : points) cells.push_back({cell_of(v), v});
        std::sort(cells.begin(), cells.end());
        for (uint32_t x = first_x; x < nv; x++) {
            const Crossing &c = ar.crossings[x - first_x];
            join(x, ar.edges[c.edge].v0);
            join(x, ar.edges[c.edge].v1);
            for (int k = 0; k < 3; k++) join(x, ar.tri[3 * (size_t)c.face + k]);
        }
        for (const auto &[c, v] : cells)
            for (int64_t dx = -1; dx <= 1; dx++)
                for (int64_t dy = -1; dy <= 1; dy++)
                    for (int64_t dz = -1; dz <= 1; dz++) {
                        const Cell n = {c[0] + dx, c[1] + dy, c[2] + dz};
                        auto it = std::lower_bound(cells.begin(), cells.end(), std::make_pair(n, (uint32_t)0));
                        for (; it != cells.end() && it->first == n; ++it)
                            if (it->second > v) join(it->second, v);
                    }
    }
    if (any) {
        std::vector<uint32_t> kept;
        kept.reserve(s.tri.size());
        for (uint32_t t = 0; t < s.num_tri(); t++) {
            const uint32_t a = find(s.tri[3 * t]), b = find(s.tri[3 * t + 1]), c = find(s.tri[3 * t + 2]);
            if (a != b && b != c && a != c) kept.insert(kept.end(), {a, b, c});
        }
        s.tri.swap(kept);
    }
    if (any || ar.tied) drop_opposite_pairs(s);
    return any;
}

// Squared distance of p from the line through a and b.
double height_sq(const double *p, const double *a, const double *b) {
    double ab[3], ap[3], len2 = 0, ap2 = 0;
    for (int c = 0; c < 3; c++) {
        ab[c] = b[c] - a[c];
        ap[c] = p[c] - a[c];
        len2 += ab[c] * ab[c];
        ap2 += ap[c] * ap[c];
    }
    const double x = ab[1] * ap[2] - ab[2] * ap[1], y = ab[2] * ap[0] - ab[0] * ap[2], z = ab[0] * ap[1] - ab[1] * ap[0];
    return len2 > 0 ? (x * x + y * y + z * z) / len2 : ap2;
}

// Flips away triangles whose corners lie on one line, or within tol of one: the longest edge is
// flipped against the neighbour across it, where that makes no edge twice and the neighbour is
// not flat itself. A few passes settle chains.
void flip_flat(Solid &s, double tol) {
    auto key = [](uint32_t a, uint32_t b) { return ((uint64_t)a << 32) | b; };
    auto at = [&](uint32_t v) { return &s.pos[3 * (size_t)v]; };
    // The corner facing the longest edge.
    auto middle = [&](const uint32_t *q) {
        int mid = 0;
        double longest = -1;
        for (int k = 0; k < 3; k++) {
            const double *u = at(q[(k + 1) % 3]), *w = at(q[(k + 2) % 3]);
            const double d2 = (u[0] - w[0]) * (u[0] - w[0]) + (u[1] - w[1]) * (u[1] - w[1]) + (u[2] - w[2]) * (u[2] - w[2]);
            if (d2 > longest) longest = d2, mid = k;
        }
        return mid;
    };
    auto flat = [&](const uint32_t *q) {
        const int mid = middle(q);
        return corners_collinear(at(q[0]), at(q[1]), at(q[2])) ||
               height_sq(at(q[mid]), at(q[(mid + 1) % 3]), at(q[(mid + 2) % 3])) <= tol * tol;
    };
    // Only flat triangles act, so each pass walks those in index order, as a pass over all
    // triangles would: the flat ones left from before and those that flips made flat, a
    // triangle after the one flipped still in this pass. The map of half-edges is kept up to
    // date across flips rather than made again each pass, which on a large solid with a few
    // flat triangles was most of a boolean's time.
    std::set<uint32_t> work, later;
    for (uint32_t t = 0; t < s.num_tri(); t++)
        if (flat(&s.tri[3 * (size_t)t])) work.insert(t);
    if (work.empty()) return;
    std::unordered_map<uint64_t, uint32_t> half;
    half.reserve(s.tri.size());
    for (uint32_t t = 0; t < s.num_tri(); t++)
        for (int k = 0; k < 3; k++) half[key(s.tri[3 * t + k], s.tri[3 * t + (k + 1) % 3])] = t;
    for (int pass = 0; pass < 64 && !work.empty(); pass++) {
        bool flipped = false;
        later.clear();
        for (auto wi = work.begin(); wi != work.end(); wi = work.upper_bound(*wi)) {
            const uint32_t t = *wi;
            uint32_t *q = &s.tri[3 * (size_t)t];
            if (!flat(q)) continue;
            later.insert(t);
            const int mid = middle(q);
            const uint32_t c = q[mid], a = q[(mid + 1) % 3], b = q[(mid + 2) % 3];
            auto it = half.find(key(b, a));
            if (it == half.end() || it->second == t) continue;
            const uint32_t un = it->second;
            uint32_t *u = &s.tri[3 * (size_t)un];
            const int ka = u[0] == a ? 0 : u[1] == a ? 1 : 2;
            const uint32_t d = u[(ka + 1) % 3];
            // A flat neighbour waits until the flips beside it have made it whole.
            if (d == c || half.count(key(c, d)) || half.count(key(d, c)) || flat(u)) continue;
            q[0] = a, q[1] = d, q[2] = c;
            u[0] = d, u[1] = b, u[2] = c;
            half.erase(key(a, b));
            half.erase(key(b, a));
            half[key(a, d)] = t;
            half[key(d, c)] = t;
            half[key(c, a)] = t;
            half[key(d, b)] = un;
            half[key(b, c)] = un;
            half[key(c, d)] = un;
            flipped = true;
            later.erase(t);
            for (uint32_t g : {t, un}) {
                if (!flat(&s.tri[3 * (size_t)g])) continue;
                if (g > t)
                    work.insert(g);
                else
                    later.insert(g);
            }
        }
        if (!flipped) return;
        work.swap(later);
    }
}

// Removes the strips of triangles whose corners all lie on one line and that together bound
// nothing. Where an operand touches the other along an edge, the region of a face between that
// edge and the intersection curve on it has no area; its triangles, all their corners on the
// line, have nothing across their longest edges to flip against. Such a strip (triangles joined
// through shared edges) goes when its edges, as segments of the line with their directions,
// cancel: then the rest of the surface has each of those segments once each way already.
void drop_flat_strips(Solid &s) {
    auto at = [&](uint32_t v) { return &s.pos[3 * (size_t)v]; };
    const uint32_t nt = (uint32_t)s.num_tri();
    std::vector<uint32_t> flat;
    for (uint32_t t = 0; t < nt; t++) {
        const uint32_t *q = &s.tri[3 * (size_t)t];
        if (corners_collinear(at(q[0]), at(q[1]), at(q[2]))) flat.push_back(t);
    }
    if (flat.empty()) return;
    // Strips: the flat triangles joined through their undirected edges.
    std::vector<std::pair<uint64_t, uint32_t>> by_edge;
    for (uint32_t i = 0; i < flat.size(); i++)
        for (int k = 0; k < 3; k++) {
            const uint32_t a = s.tri[3 * (size_t)flat[i] + k], b = s.tri[3 * (size_t)flat[i] + (k + 1) % 3];
            by_edge.push_back({((uint64_t)std::min(a, b) << 32) | std::max(a, b), i});
        }
    std::sort(by_edge.begin(), by_edge.end());
    std::vector<uint32_t> rep(flat.size());
    for (uint32_t i = 0; i < rep.size(); i++) rep[i] = i;
    auto find = [&](uint32_t i) {
        while (rep[i] != i) i = rep[i] = rep[rep[i]];
        return i;
    };
    for (size_t i = 1; i < by_edge.size(); i++)
        if (by_edge[i].first == by_edge[i - 1].first) {
            const uint32_t x = find(by_edge[i].second), y = find(by_edge[i - 1].second);
            if (x != y) rep[std::max(x, y)] = std::min(x, y);
        }
    std::vector<std::vector<uint32_t>> strips(flat.size());
    for (uint32_t i = 0; i < flat.size(); i++) strips[find(i)].push_back(flat[i]);
    std::vector<char> drop(nt, 0);
    bool any = false;
    for (const auto &strip : strips) {
        if (strip.empty()) continue;
        // Places along the line by the coordinate in which its corners differ most.
        const uint32_t *q0 = &s.tri[3 * (size_t)strip[0]];
        int axis = 0;
        double spread = -1;
        for (int c = 0; c < 3; c++) {
            double lo = INFINITY, hi = -INFINITY;
            for (int k = 0; k < 3; k++) lo = std::min(lo, at(q0[k])[c]), hi = std::max(hi, at(q0[k])[c]);
            if (hi - lo > spread) spread = hi - lo, axis = c;
        }
        // The strip's edges as signed segments; they cancel where the sum is 0 between every two
        // places, and the strip must lie on one line (each triangle on the first one's).
        std::vector<std::pair<double, int>> ends;
        bool one_line = true;
        for (uint32_t t : strip) {
            const uint32_t *q = &s.tri[3 * (size_t)t];
            for (int k = 0; k < 3 && one_line; k++) {
                one_line = corners_collinear(at(q0[0]), at(q0[1]), at(q[k])) &&
                           corners_collinear(at(q0[1]), at(q0[2]), at(q[k])) &&
                           corners_collinear(at(q0[0]), at(q0[2]), at(q[k]));
                const double x = at(q[k])[axis], y = at(q[(k + 1) % 3])[axis];
                ends.push_back({std::min(x, y), x < y ? 1 : -1});
                ends.push_back({std::max(x, y), x < y ? -1 : 1});
            }
        }
        if (!one_line) continue;
        std::sort(ends.begin(), ends.end());
        int sum = 0;
        bool cancel = true;
        for (size_t i = 0; i < ends.size() && cancel; i++) {
            sum += ends[i].second;
            cancel = sum == 0 || (i + 1 < ends.size() && ends[i + 1].first == ends[i].first);
        }
        if (!cancel) continue;
        for (uint32_t t : strip) drop[t] = 1;
        any = true;
    }
    if (!any) return;
    std::vector<uint32_t> kept;
    kept.reserve(s.tri.size());
    for (uint32_t t = 0; t < nt; t++)
        if (!drop[t]) kept.insert(kept.end(), &s.tri[3 * (size_t)t], &s.tri[3 * (size_t)t] + 3);
    s.tri.swap(kept);
}

// Where the operands touch without overlapping (along an edge, at a corner, or where a thin
// piece of one lies flush with the other), the perturbed result joins or parts them through
// features of no width: a neck, a wall of no height, a piece of no volume. Rounded, their points
// fall on one another and the collapses above, which keep the surface a 2-manifold, cannot
// remove them. Here the ends of every edge at one place are welded whatever that does to the
// surface, the triangles that leaves without area go, and the surface is made a 2-manifold
// again: an edge that more than two triangles now share is unzipped, each triangle paired with
// the next one around the edge on the side of its solid, and a vertex where several fans of
// triangles meet gets a copy for each fan. Pieces then left with no volume go.
class Pinches {
  public:
    Pinches(Solid &s, double tol) : s_(s), tol_(tol) {}

    // needed: the operands touch somewhere, or points were welded.
    void resolve(bool needed) {
        const bool welded = weld_short_edges();
        if (welded) drop_flat_and_paired();
        if (!welded && !needed) return;
        pair_half_edges();
        split_fans();
        drop_empty_pieces();
        split_double_edges();
    }

  private:
    static uint64_t key(uint32_t a, uint32_t b) { return ((uint64_t)a << 32) | b; }
    const double *at(uint32_t v) const { return &s_.pos[3 * (size_t)v]; }

    bool weld_short_edges() {
        const size_t nv = s_.pos.size() / 3;
        std::vector<uint32_t> rep(nv);
        for (uint32_t v = 0; v < nv; v++) rep[v] = v;
        auto find = [&](uint32_t v) {
            while (rep[v] != v) v = rep[v] = rep[rep[v]];
            return v;
        };
        bool any = false;
        for (size_t t = 0; t < s_.num_tri(); t++)
            for (int k = 0; k < 3; k++) {
                const uint32_t u = s_.tri[3 * t + k], v = s_.tri[3 * t + (k + 1) % 3];
                if (u == v || !same_place(s_.pos, u, v, tol_)) continue;
                const uint32_t ru = find(u), rv = find(v);
                if (ru != rv) rep[std::max(ru, rv)] = std::min(ru, rv), any = true;
            }
        if (!any) return false;
        for (uint32_t &v : s_.tri) v = find(v);
        return true;
    }

    void drop_flat_and_paired() {
        std::vector<uint32_t> kept;
        kept.reserve(s_.tri.size());
        for (size_t t = 0; t < s_.num_tri(); t++) {
            const uint32_t *q = &s_.tri[3 * t];
            if (q[0] != q[1] && q[1] != q[2] && q[0] != q[2]) kept.insert(kept.end(), q, q + 3);
        }
        s_.tri.swap(kept);
        drop_opposite_pairs(s_);
    }

    // The angle about the axis a -> b of the direction from the edge to c.
    double angle(uint32_t a, uint32_t b, uint32_t c) const {
        const double *pa = at(a), *pb = at(b), *pc = at(c);
        double d[3], w[3], len = 0;
        for (int k = 0; k < 3; k++) d[k] = pb[k] - pa[k], w[k] = pc[k] - pa[k], len += d[k] * d[k];
        len = sqrt(len);
        if (!(len > 0)) return 0;
        for (double &x : d) x /= len;
        // A frame (e1, e2) across the axis.
        const int least = fabs(d[0]) <= fabs(d[1]) && fabs(d[0]) <= fabs(d[2]) ? 0 : fabs(d[1]) <= fabs(d[2]) ? 1 : 2;
        double e[3] = {0, 0, 0}, e1[3], e2[3];
        e[least] = 1;
        e1[0] = d[1] * e[2] - d[2] * e[1];
        e1[1] = d[2] * e[0] - d[0] * e[2];
        e1[2] = d[0] * e[1] - d[1] * e[0];
        e2[0] = d[1] * e1[2] - d[2] * e1[1];
        e2[1] = d[2] * e1[0] - d[0] * e1[2];
        e2[2] = d[0] * e1[1] - d[1] * e1[0];
        double x = 0, y = 0;
        for (int k = 0; k < 3; k++) x += w[k] * e1[k], y += w[k] * e2[k];
        return atan2(y, x);
    }

    // twin_[h] for every half-edge h = 3 t + k (from corner k of triangle t to corner k + 1).
    void pair_half_edges() {
        const uint32_t nh = (uint32_t)s_.tri.size();
        twin_.assign(nh, UINT32_MAX);
        std::vector<std::pair<uint64_t, uint32_t>> by_edge(nh);  // (lower, higher), half-edge
        for (uint32_t h = 0; h < nh; h++) {
            const uint32_t u = from(h), v = to(h);
            by_edge[h] = {key(std::min(u, v), std::max(u, v)), h};
        }
        std::sort(by_edge.begin(), by_edge.end());
        std::vector<std::pair<double, uint32_t>> round;
        for (size_t lo = 0, hi; lo < nh; lo = hi) {
            for (hi = lo + 1; hi < nh && by_edge[hi].first == by_edge[lo].first; hi++) {
            }
            if (hi - lo == 2) {
                const uint32_t a = by_edge[lo].second, b = by_edge[lo + 1].second;
                if (from(a) == to(b) && to(a) == from(b)) twin_[a] = b, twin_[b] = a;
                continue;
            }
            if (hi - lo < 2) continue;
            const uint32_t u = (uint32_t)(by_edge[lo].first >> 32), v = (uint32_t)by_edge[lo].first;
            // Around u -> v, the solid behind a triangle running u -> v lies toward smaller angles,
            // behind one running v -> u toward larger: each u -> v triangle pairs with the next one
            // below it.
            round.clear();
            for (size_t i = lo; i < hi; i++) {
                const uint32_t h = by_edge[i].second;
                round.push_back({angle(u, v, apex(h)), h});
            }
            std::sort(round.begin(), round.end());
            const size_t n = round.size();
            std::vector<char> done(n, 0);
            for (size_t i = 0; i < n; i++) {
                const uint32_t h = round[i].second;
                if (from(h) != u) continue;
                for (size_t step = 1; step < n; step++) {
                    const size_t j = (i + n - step) % n;
                    const uint32_t g = round[j].second;
                    if (done[j] || from(g) != v) continue;
                    twin_[h] = g, twin_[g] = h;
                    done[i] = done[j] = 1;
                    break;
                }
            }
        }
    }

    void split_fans() {
        const size_t nh = s_.tri.size();
        std::vector<char> seen(nh, 0);
        std::vector<char> used(s_.pos.size() / 3, 0);
        for (uint32_t h0 = 0; h0 < nh; h0++) {
            if (seen[h0]) continue;
            const uint32_t v = from(h0);
            // Walk the fan about v: from an outgoing h to the triangle's incoming edge, then across.
            std::vector<uint32_t> fan;
            uint32_t h = h0;
            // Back up to the fan's first triangle where the fan is open.
            for (size_t steps = 0; steps < nh; steps++) {
                const uint32_t in = twin_[h];
                if (in == UINT32_MAX) break;
                const uint32_t prev = next(in);
                if (prev == h0) break;
                h = prev;
            }
            const uint32_t first = h;
            for (size_t steps = 0; steps < nh; steps++) {
                fan.push_back(h);
                seen[h] = 1;
                const uint32_t in = prev_of(h);
                const uint32_t t = twin_[in];
                if (t == UINT32_MAX || t == first || seen[t]) break;
                h = t;
            }
            uint32_t id = v;
            if (used[v]) {
                id = (uint32_t)(s_.pos.size() / 3);
                s_.pos.insert(s_.pos.end(), at(v), at(v) + 3);
                used.push_back(1);
            }
            used[v] = 1;
            for (uint32_t g : fan) s_.tri[g] = id;
        }
    }

    void drop_empty_pieces() {
        const size_t nt = s_.num_tri();
        std::vector<uint32_t> piece(nt, UINT32_MAX), stack;
        uint32_t pieces = 0;
        for (uint32_t t0 = 0; t0 < nt; t0++) {
            if (piece[t0] != UINT32_MAX) continue;
            piece[t0] = pieces;
            stack.assign(1, t0);
            while (!stack.empty()) {
                const uint32_t t = stack.back();
                stack.pop_back();
                for (int k = 0; k < 3; k++) {
                    const uint32_t g = twin_[3 * t + k];
                    if (g == UINT32_MAX || piece[g / 3] != UINT32_MAX) continue;
                    piece[g / 3] = pieces;
                    stack.push_back(g / 3);
                }
            }
            pieces++;
        }
        double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (uint32_t v : s_.tri)
            for (int c = 0; c < 3; c++) lo[c] = std::min(lo[c], at(v)[c]), hi[c] = std::max(hi[c], at(v)[c]);
        double mid[3];
        for (int c = 0; c < 3; c++) mid[c] = nt ? (lo[c] + hi[c]) / 2 : 0;
        std::vector<double> vol(pieces, 0), area(pieces, 0);
        for (uint32_t t = 0; t < nt; t++) {
            const double *a = at(s_.tri[3 * t]), *b = at(s_.tri[3 * t + 1]), *c = at(s_.tri[3 * t + 2]);
            double u[3], w[3], n[3];
            for (int k = 0; k < 3; k++) u[k] = b[k] - a[k], w[k] = c[k] - a[k];
            n[0] = u[1] * w[2] - u[2] * w[1];
            n[1] = u[2] * w[0] - u[0] * w[2];
            n[2] = u[0] * w[1] - u[1] * w[0];
            vol[piece[t]] += ((a[0] - mid[0]) * n[0] + (a[1] - mid[1]) * n[1] + (a[2] - mid[2]) * n[2]) / 6;
            area[piece[t]] += sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) / 2;
        }
        // A piece whose mean thickness is within rounding of the new points encloses nothing:
        // its sides are one surface that the perturbation parted. Thicker pieces, however thin,
        // are pieces of the result.
        const double thin = 4 * tol_;
        std::vector<char> drop(pieces, 0);
        bool any = false;
        for (uint32_t p = 0; p < pieces; p++) any |= drop[p] = fabs(vol[p]) <= thin * area[p];
        if (!any) return;
        std::vector<uint32_t> kept;
        kept.reserve(s_.tri.size());
        for (uint32_t t = 0; t < nt; t++)
            if (!drop[piece[t]]) kept.insert(kept.end(), &s_.tri[3 * t], &s_.tri[3 * t] + 3);
        s_.tri.swap(kept);
    }

    // Where the operands touch along a line between two points at which the surface is whole
    // (the fans there are one), two pairs of triangles share that line's edge with the same two
    // corners once the edge is unzipped. One pair gets a corner in the edge's middle: each of its
    // two triangles is cut in two there.
    void split_double_edges() {
        const uint32_t nh = (uint32_t)s_.tri.size();
        std::vector<std::pair<uint64_t, uint32_t>> dir;
        for (uint32_t h = 0; h < nh; h++)
            if (from(h) < to(h)) dir.push_back({key(from(h), to(h)), h});
        std::sort(dir.begin(), dir.end());
        std::vector<char> touched(nh / 3, 0);
        for (size_t i = 1; i < dir.size(); i++) {
            if (dir[i].first != dir[i - 1].first) continue;
            const uint32_t h = dir[i].second, g = twin_[h];
            if (g == UINT32_MAX || from(g) != to(h) || to(g) != from(h) || touched[h / 3] || touched[g / 3]) continue;
            const uint32_t a = from(h), b = to(h);
            const uint32_t m = (uint32_t)(s_.pos.size() / 3);
            for (int c = 0; c < 3; c++) s_.pos.push_back((at(a)[c] + at(b)[c]) / 2);
            for (uint32_t e : {h, g}) {
                // (p, q, r) with p -> q the edge becomes (p, m, r) and (m, q, r).
                const uint32_t q = to(e), r = apex(e);
                s_.tri[next(e)] = m;
                s_.tri.insert(s_.tri.end(), {m, q, r});
                touched[e / 3] = 1;
            }
        }
    }

    uint32_t from(uint32_t h) const { return s_.tri[h]; }
    uint32_t to(uint32_t h) const { return s_.tri[next(h)]; }
    uint32_t apex(uint32_t h) const { return s_.tri[prev_of(h)]; }
    static uint32_t next(uint32_t h) { return h % 3 == 2 ? h - 2 : h + 1; }
    static uint32_t prev_of(uint32_t h) { return h % 3 == 0 ? h + 2 : h - 1; }

    Solid &s_;
    double tol_;
    std::vector<uint32_t> twin_;
};

// The unit normal of the triangle; false for one of no area. Where the products of its edges
// overflow (coordinates near the largest doubles), the edges are first scaled to at most 1.
bool unit_normal(const double *p0, const double *p1, const double *p2, double n[3]) {
    auto cross_unit = [&](const double *u, const double *w) {
        n[0] = u[1] * w[2] - u[2] * w[1];
        n[1] = u[2] * w[0] - u[0] * w[2];
        n[2] = u[0] * w[1] - u[1] * w[0];
        const double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len > 0) || !std::isfinite(len)) return false;
        for (int c = 0; c < 3; c++) n[c] /= len;
        return true;
    };
    double u[3], w[3];
    for (int k = 0; k < 3; k++) u[k] = p1[k] - p0[k], w[k] = p2[k] - p0[k];
    if (cross_unit(u, w)) return true;
    double su = 0, sw = 0;
    for (int k = 0; k < 3; k++) {
        u[k] = p1[k] * 0.5 - p0[k] * 0.5, w[k] = p2[k] * 0.5 - p0[k] * 0.5;
        su = std::max(su, fabs(u[k])), sw = std::max(sw, fabs(w[k]));
    }
    if (!(su > 0) || !(sw > 0)) return false;
    for (int k = 0; k < 3; k++) u[k] /= su, w[k] /= sw;
    return cross_unit(u, w);
}

// Makes the vertices of one operand at one place one point of the perturbation: each takes the
// first of them as its rank, and that one the sum of their moves. Parts of an operand that touch
// (solids side by side, a union's neck of no width) then stay touching under the perturbation,
// where moving their corners apart by their own normals or ranks would push them into each other.
void share_places(Arrangement &ar) {
    struct Place {
        double x[3];
        bool b;
        bool operator==(const Place &o) const {
            return b == o.b && x[0] == o.x[0] && x[1] == o.x[1] && x[2] == o.x[2];
        }
    };
    struct PlaceHash {
        size_t operator()(const Place &p) const {
            uint64_t h = p.b ? 0x9e3779b97f4a7c15ull : 0;
            for (double x : p.x) {
                uint64_t bits;
                x = x == 0 ? 0.0 : x;  // -0 and +0 are one place
                memcpy(&bits, &x, sizeof bits);
                h = (h ^ bits) * 0x100000001b3ull;
                h ^= h >> 29;
            }
            return (size_t)h;
        }
    };
    const uint32_t nv = ar.num_vert();
    std::unordered_map<Place, uint32_t, PlaceHash> first;
    first.reserve(nv);
    ar.rank.resize(nv);
    bool any = false;
    for (uint32_t v = 0; v < nv; v++) {
        const double *p = ar.vpos(v);
        const auto [it, fresh] = first.emplace(Place{{p[0], p[1], p[2]}, !ar.in_a_vert(v)}, v);
        ar.rank[v] = it->second;
        any = any || !fresh;
    }
    if (!any) {
        ar.rank.clear();
        return;
    }
    for (uint32_t v = ar.nv_a; v < nv; v++) {
        const uint32_t r = ar.rank[v];
        if (r == v) continue;
        for (int c = 0; c < 3; c++) ar.move[3 * (size_t)(r - ar.nv_a) + c] += ar.move[3 * (size_t)(v - ar.nv_a) + c];
    }
}

// The triangles of the result that are not faces of an operand as they were: those the cuts and
// the clean-up made. Only these hold rounded points or moved corners, so only they can cross
// another triangle: each operand's faces cross nothing of their own, and a face that met the
// other operand was cut.
std::vector<uint32_t> made_triangles(const Solid &s, const Arrangement &ar) {
    const uint32_t nv = ar.num_vert();
    std::vector<uint32_t> start(nv + 1, 0), faces(ar.tri.size());
    for (uint32_t v : ar.tri) start[v + 1]++;
    for (uint32_t v = 0; v < nv; v++) start[v + 1] += start[v];
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t f = 0; f < ar.num_tri(); f++)
            for (int k = 0; k < 3; k++) faces[fill[ar.tri[3 * (size_t)f + k]]++] = f;
    }
    std::vector<uint32_t> made;
    for (uint32_t t = 0; t < s.num_tri(); t++) {
        const uint32_t *q = &s.tri[3 * (size_t)t];
        bool whole = false;
        if (q[0] < nv && q[1] < nv && q[2] < nv)
            for (uint32_t i = start[q[0]]; i < start[q[0] + 1] && !whole; i++) {
                const uint32_t *c = &ar.tri[3 * (size_t)faces[i]];
                auto has = [&](uint32_t v) { return c[0] == v || c[1] == v || c[2] == v; };
                whole = has(q[1]) && has(q[2]);
            }
        if (!whole) made.push_back(t);
    }
    return made;
}

}  // namespace

void result_status(Solid &s, const std::vector<uint32_t> &made) {
    if (s.status == Error::NoError) s.status = made_status(s, made);
}

namespace {

// The boolean where no face meets another: an operand in error, an empty operand, or operands
// whose boxes lie apart. False when the faces have to be cut.
bool boolean_without_cuts(const Solid &a, const Solid &b, OpType op, Solid &out) {
    // Operands in error make the result that error; no boolean is attempted.
    const bool add = op == OpType::Add, sub = op == OpType::Subtract;
    if (a.status != Error::NoError)
        out = a;
    else if (b.status != Error::NoError)
        out = b;
    else if (a.empty())
        out = add ? b : Solid();
    else if (b.empty())
        out = op == OpType::Intersect ? Solid() : a;
    else if (!boxes_apart(a, b))
        return false;
    else if (add) {
        out = side_by_side(a, b);
        out.compute_box();
    } else {
        out = sub ? a : Solid();
    }
    return true;
}

}  // namespace

Solid boolean_solids(const Solid &a, const Solid &b, OpType op) {
    Solid s;
    if (boolean_without_cuts(a, b, op, s)) return s;
    std::vector<uint32_t> made;
    s = boolean_unchecked(a, b, op, &made);
    result_status(s, made);
    return s;
}

Solid boolean_unchecked(const Solid &a, const Solid &b, OpType op, std::vector<uint32_t> *made) {
    made->clear();
    Solid plain;
    if (boolean_without_cuts(a, b, op, plain)) return plain;
    const bool sub = op == OpType::Subtract;

    Arrangement ar;
    ar.pos = a.pos;
    ar.pos.insert(ar.pos.end(), b.pos.begin(), b.pos.end());
    ar.nv_a = (uint32_t)(a.pos.size() / 3);
    ar.nt_a = (uint32_t)a.num_tri();
    ar.tri = a.tri;
    for (uint32_t v : b.tri) ar.tri.push_back(v + ar.nv_a);
    if (!build_edges(ar)) {
        Solid s;
        s.status = Error::NotManifold;
        return s;
    }
    // The second operand expands (its vertices move along the sum of their faces' normals) for
    // a union or a difference, and shrinks for an intersection.
    ar.move.assign(3 * (size_t)(ar.num_vert() - ar.nv_a), 0.0);
    for (uint32_t f = ar.nt_a; f < ar.num_tri(); f++) {
        double n[3];
        if (!unit_normal(ar.vpos(ar.tri[3 * f]), ar.vpos(ar.tri[3 * f + 1]), ar.vpos(ar.tri[3 * f + 2]), n)) continue;
        const double sgn = op == OpType::Intersect ? -1.0 : 1.0;
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++) ar.move[3 * (size_t)(ar.tri[3 * f + k] - ar.nv_a) + c] += sgn * n[c];
    }
    share_places(ar);
    intersect_operands(ar);
    classify_vertices(ar);

    KeepRule rule{{false, false}, {false, false}};
    if (op == OpType::Intersect) rule.inside[0] = rule.inside[1] = true;
    if (sub) rule.inside[1] = rule.flip[1] = true;
    Solid s;
    for (uint32_t f = 0; f < ar.num_tri(); f++) triangulate_face(ar, f, rule, s.tri);
    s.pos = ar.pos;
    s.pos.reserve(s.pos.size() + 3 * ar.crossings.size());
    for (const Crossing &x : ar.crossings) s.pos.insert(s.pos.end(), x.pos, x.pos + 3);

    // Rounding of the new points: a few units in the last place of the operands' extent.
    double extent = 0;
    for (int c = 0; c < 3; c++)
        extent = std::max({extent, fabs(a.lo[c]), fabs(a.hi[c]), fabs(b.lo[c]), fabs(b.hi[c])});
    const double tol = 64 * DBL_EPSILON * extent;
    collapse_coincident(s.pos, s.tri, tol);
    const bool welded = drop_coincident_pairs(s, tol, ar);
    for (int round = 0; round < 4; round++) {
        const size_t before = s.tri.size();
        flip_flat(s, tol);
        collapse_coincident(s.pos, s.tri, tol);
        if (s.tri.size() == before) break;
    }
    if (ar.tied) drop_flat_strips(s);
    Pinches(s, tol).resolve(welded || ar.tied);
    flip_flat(s, tol);
    *made = made_triangles(s, ar);
    compact_solid(s);
    return s;
}

}  // namespace zarvik::mesh_bool
