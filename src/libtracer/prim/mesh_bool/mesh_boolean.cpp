// The boolean of two solids: the stages in order, then the result welded where coincident
// input made points of one place, and freed of the flat triangles that leaves.

#include <float.h>
#include <math.h>

#include <algorithm>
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

// Removes the pairs of triangles whose corners lie at the same three places facing opposite
// ways: coincident faces of the operands that the operation leaves back to back enclose
// nothing.
void drop_coincident_pairs(Solid &s) {
    std::unordered_map<std::string, uint32_t> place;
    std::vector<uint32_t> canon(s.pos.size() / 3);
    for (uint32_t v = 0; v < canon.size(); v++) {
        const std::string key((const char *)&s.pos[3 * (size_t)v], 3 * sizeof(double));
        canon[v] = place.emplace(key, v).first->second;
    }
    // Only triangles whose corners stay three places take part.
    Solid welded;
    welded.pos = s.pos;
    welded.tri.reserve(s.tri.size());
    std::vector<uint32_t> whole;  // triangles of s that take part, in order
    for (uint32_t t = 0; t < s.num_tri(); t++) {
        const uint32_t a = canon[s.tri[3 * t]], b = canon[s.tri[3 * t + 1]], c = canon[s.tri[3 * t + 2]];
        if (a == b || b == c || a == c) continue;
        welded.tri.insert(welded.tri.end(), {a, b, c});
        whole.push_back(t);
    }
    const size_t before = welded.num_tri();
    Solid tagged = welded;
    drop_opposite_pairs(tagged);
    if (tagged.num_tri() == before) return;
    // Match the survivors back to the triangles they came from, in order.
    std::vector<char> drop(s.num_tri(), 0);
    size_t j = 0;
    for (size_t i = 0; i < before; i++) {
        if (j < tagged.num_tri() && std::equal(&welded.tri[3 * i], &welded.tri[3 * i] + 3, &tagged.tri[3 * j]))
            j++;
        else
            drop[whole[i]] = 1;
    }
    std::vector<uint32_t> kept;
    kept.reserve(s.tri.size());
    for (uint32_t t = 0; t < s.num_tri(); t++)
        if (!drop[t]) kept.insert(kept.end(), &s.tri[3 * t], &s.tri[3 * t] + 3);
    s.tri.swap(kept);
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
    bool any = false;
    for (uint32_t t = 0; t < s.num_tri() && !any; t++) any = flat(&s.tri[3 * (size_t)t]);
    if (!any) return;
    for (int pass = 0; pass < 64; pass++) {
        std::unordered_map<uint64_t, uint32_t> half;
        half.reserve(s.tri.size());
        for (uint32_t t = 0; t < s.num_tri(); t++)
            for (int k = 0; k < 3; k++) half[key(s.tri[3 * t + k], s.tri[3 * t + (k + 1) % 3])] = t;
        bool flipped = false;
        for (uint32_t t = 0; t < s.num_tri(); t++) {
            uint32_t *q = &s.tri[3 * (size_t)t];
            const int mid = middle(q);
            const uint32_t c = q[mid], a = q[(mid + 1) % 3], b = q[(mid + 2) % 3];
            if (!flat(q)) continue;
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
        }
        if (!flipped) return;
    }
}

}  // namespace

Solid boolean_solids(const Solid &a, const Solid &b, OpType op) {
    // Operands in error make the result that error; no boolean is attempted.
    if (a.status != Error::NoError) return a;
    if (b.status != Error::NoError) return b;
    const bool add = op == OpType::Add, sub = op == OpType::Subtract;
    if (a.empty()) return add ? b : Solid();
    if (b.empty()) return op == OpType::Intersect ? Solid() : a;
    if (boxes_apart(a, b)) {
        if (add) {
            Solid s = side_by_side(a, b);
            s.compute_box();
            return s;
        }
        return sub ? a : Solid();
    }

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
        const double *p0 = ar.vpos(ar.tri[3 * f]), *p1 = ar.vpos(ar.tri[3 * f + 1]), *p2 = ar.vpos(ar.tri[3 * f + 2]);
        double u[3], w[3], n[3];
        for (int k = 0; k < 3; k++) u[k] = p1[k] - p0[k], w[k] = p2[k] - p0[k];
        n[0] = u[1] * w[2] - u[2] * w[1];
        n[1] = u[2] * w[0] - u[0] * w[2];
        n[2] = u[0] * w[1] - u[1] * w[0];
        const double len = sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len > 0)) continue;
        const double sgn = op == OpType::Intersect ? -1.0 : 1.0;
        for (int k = 0; k < 3; k++)
            for (int c = 0; c < 3; c++) ar.move[3 * (size_t)(ar.tri[3 * f + k] - ar.nv_a) + c] += sgn * n[c] / len;
    }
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
    if (ar.tied) drop_coincident_pairs(s);
    for (int round = 0; round < 4; round++) {
        const size_t before = s.tri.size();
        flip_flat(s, tol);
        collapse_coincident(s.pos, s.tri, tol);
        if (s.tri.size() == before) break;
    }
    finish_solid(s, false);
    return s;
}

}  // namespace zarvik::mesh_bool
