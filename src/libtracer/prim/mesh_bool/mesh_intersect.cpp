// Crossings of the edges of each operand with the faces of the other, and the pieces of
// intersection curve they bound in each face. Candidate face pairs come from a box tree over the
// second operand's faces; each edge-face test is decided once and its crossing shared by every
// face pair that asks for it.

#include <math.h>

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "mesh_box_tree.h"
#include "mesh_engine.h"

namespace zarvik::mesh_bool {
namespace {

Box face_box(const Arrangement &ar, uint32_t f) {
    Box b;
    for (int c = 0; c < 3; c++) b.lo[c] = b.hi[c] = ar.vpos(ar.tri[3 * f])[c];
    for (int k = 1; k < 3; k++)
        for (int c = 0; c < 3; c++) {
            const double x = ar.vpos(ar.tri[3 * f + k])[c];
            b.lo[c] = std::min(b.lo[c], x);
            b.hi[c] = std::max(b.hi[c], x);
        }
    return b;
}

uint64_t key2(uint32_t a, uint32_t b) {
    return ((uint64_t)a << 32) | b;
}

}  // namespace

bool build_edges(Arrangement &ar) {
    const uint32_t nt = ar.num_tri();
    ar.face_edges.assign(3 * (size_t)nt, UINT32_MAX);
    std::unordered_map<uint64_t, uint32_t> half;  // directed edge -> edge number
    half.reserve(3 * (size_t)nt);
    for (int pass = 0; pass < 2; pass++) {
        const uint32_t f_lo = pass ? ar.nt_a : 0, f_hi = pass ? nt : ar.nt_a;
        half.clear();
        for (uint32_t f = f_lo; f < f_hi; f++)
            for (int k = 0; k < 3; k++) {
                const uint32_t a = ar.tri[3 * f + k], b = ar.tri[3 * f + (k + 1) % 3];
                auto it = half.find(key2(b, a));
                if (it != half.end()) {
                    Edge &e = ar.edges[it->second];
                    if (e.f1 != UINT32_MAX) return false;
                    e.f1 = f;
                    ar.face_edges[3 * f + k] = it->second;
                } else {
                    if (!half.emplace(key2(a, b), (uint32_t)ar.edges.size()).second) return false;
                    ar.face_edges[3 * f + k] = (uint32_t)ar.edges.size();
                    ar.edges.push_back({a, b, f, UINT32_MAX});
                }
            }
        if (!pass) ar.ne_a = (uint32_t)ar.edges.size();
    }
    for (const Edge &e : ar.edges)
        if (e.f1 == UINT32_MAX) return false;
    return true;
}

void intersect_operands(Arrangement &ar) {
    const uint32_t nt = ar.num_tri();
    std::vector<Box> boxes(nt);
    for (uint32_t f = 0; f < nt; f++) boxes[f] = face_box(ar, f);
    std::vector<uint32_t> b_ids(nt - ar.nt_a);
    std::iota(b_ids.begin(), b_ids.end(), ar.nt_a);
    const BoxTree tree(boxes, std::move(b_ids));

    ar.edge_crossings.assign(ar.edges.size(), {});
    ar.face_segs.assign(nt, {});
    // (edge, face) -> crossing, or UINT32_MAX: a table, as an edge of a large face that thousands
    // of faces cross is asked about every one of them.
    FlatTable<uint64_t, uint32_t> found;
    SignMemo memo;
    Points P{ar.pos.data(), ar.nv_a, ar.move.empty() ? nullptr : ar.move.data(), UINT32_MAX, &ar.tied};
    P.memo = &memo;
    P.rank = ar.rank.empty() ? nullptr : ar.rank.data();

    // Whether edge e crosses face f; the crossing's number, made on first asking, or UINT32_MAX.
    auto crossing = [&](uint32_t e, uint32_t f) -> uint32_t {
        const uint64_t key = key2(e, f);
        if (const uint32_t *x = found.find(key)) return *x;
        const Edge &ed = ar.edges[e];
        const uint32_t a = ar.tri[3 * f], b = ar.tri[3 * f + 1], c = ar.tri[3 * f + 2];
        const uint32_t p = ed.v0, q = ed.v1;
        uint32_t out = UINT32_MAX;
        const int sp = orient3d_sos(P, a, b, c, p), sq = orient3d_sos(P, a, b, c, q);
        if (sp != sq) {
            const int o1 = orient3d_sos(P, p, q, a, b);
            if (o1 == orient3d_sos(P, p, q, b, c) && o1 == orient3d_sos(P, p, q, c, a)) {
                Crossing x;
                x.edge = e;
                x.face = f;
                x.sign = sp > 0 ? 1 : -1;
                // The place along the edge from the distances of its ends to the face's plane.
                const double *pa = ar.vpos(a), *pb = ar.vpos(b), *pc = ar.vpos(c);
                const double *pp = ar.vpos(p), *pq = ar.vpos(q);
                double u[3], w[3], n[3];
                for (int k = 0; k < 3; k++) u[k] = pb[k] - pa[k], w[k] = pc[k] - pa[k];
                n[0] = u[1] * w[2] - u[2] * w[1];
                n[1] = u[2] * w[0] - u[0] * w[2];
                n[2] = u[0] * w[1] - u[1] * w[0];
                double dp = 0, dq = 0;
                for (int k = 0; k < 3; k++) dp += n[k] * (pp[k] - pa[k]), dq += n[k] * (pq[k] - pa[k]);
                double t = 0.5;
                if (dp != dq && std::isfinite(dp / (dp - dq))) t = dp / (dp - dq);
                if (!(t >= 0)) t = 0;
                if (!(t <= 1)) t = 1;
                if (dp == 0 && dq != 0) t = 0;
                if (dq == 0 && dp != 0) t = 1;
                // Nearly in the face's plane, the rounded distances say little: the place is
                // taken from their exact values (or their perturbed limit when both are 0).
                double nn = 0, pq2 = 0;
                for (int k = 0; k < 3; k++) nn += n[k] * n[k], pq2 += (pq[k] - pp[k]) * (pq[k] - pp[k]);
                if (fabs(dp - dq) <= 1e-6 * sqrt(nn * pq2)) t = crossing_place_exact(P, p, q, &ar.tri[3 * (size_t)f]);
                x.t = t;
                for (int k = 0; k < 3; k++) x.pos[k] = t == 1 ? pq[k] : pp[k] + t * (pq[k] - pp[k]);
                out = (uint32_t)ar.crossings.size();
                ar.crossings.push_back(x);
                ar.edge_crossings[e].push_back(out);
            }
        }
        found.put(key, out);
        return out;
    };

    struct End {
        uint32_t x;
        bool start;
    };
    for (uint32_t fa = 0; fa < ar.nt_a; fa++) {
        tree.query(boxes[fa], [&](uint32_t fb) {
            End ends[6];
            int n = 0;
            for (int k = 0; k < 3; k++) {
                const uint32_t e = ar.face_edges[3 * fa + k];
                const uint32_t x = crossing(e, fb);
                if (x == UINT32_MAX) continue;
                const bool forward = ar.edges[e].v0 == ar.tri[3 * fa + k];
                const bool entering = (ar.crossings[x].sign > 0) == forward;
                // Along n_a x n_b the curve leaves face a where a's boundary enters b's solid.
                if (n < 6) ends[n++] = {x, !entering};
            }
            for (int k = 0; k < 3; k++) {
                const uint32_t e = ar.face_edges[3 * fb + k];
                const uint32_t x = crossing(e, fa);
                if (x == UINT32_MAX) continue;
                const bool forward = ar.edges[e].v0 == ar.tri[3 * fb + k];
                const bool entering = (ar.crossings[x].sign > 0) == forward;
                if (n < 6) ends[n++] = {x, entering};
            }
            if (n != 2 || ends[0].start == ends[1].start) return;
            const uint32_t s = ends[0].start ? ends[0].x : ends[1].x;
            const uint32_t t = ends[0].start ? ends[1].x : ends[0].x;
            // Left of n_a x n_b in a lies behind b; in b, left of it lies in front of a.
            ar.face_segs[fa].push_back({s, t});
            ar.face_segs[fb].push_back({t, s});
        });
    }

    // Order along each edge. Two crossings with faces that share an edge (a, b) come in the
    // order their wedge gives: seen along b - a, the edge p -> q meets face (a, b, c) first
    // exactly when the turn from c to the other face's far corner d agrees with the side of
    // p -> q on which the shared edge passes, orient3d(a, b, c, d) == orient3d(p, q, a, b); these
    // are perturbed tests of input points, so the order is the one the crossings decided. Other
    // pairs go by their places. Insertion keeps the sort well defined for any comparison.
    auto before = [&](uint32_t x, uint32_t y) {
        const Crossing &cx = ar.crossings[x], &cy = ar.crossings[y];
        const Edge &e = ar.edges[cx.edge];
        const uint32_t *g1 = &ar.tri[3 * (size_t)cx.face], *g2 = &ar.tri[3 * (size_t)cy.face];
        for (int k = 0; k < 3; k++) {
            const uint32_t a = g1[k], b = g1[(k + 1) % 3], c = g1[(k + 2) % 3];
            for (int m = 0; m < 3; m++) {
                if (g2[m] != b || g2[(m + 1) % 3] != a) continue;
                const uint32_t d = g2[(m + 2) % 3];
                return orient3d_sos(P, a, b, c, d) == orient3d_sos(P, e.v0, e.v1, a, b);
            }
        }
        if (fabs(cx.t - cy.t) > 1e-9) return cx.t < cy.t;
        return crossing_before_exact(P, e.v0, e.v1, g1, g2);
    };
    for (auto &list : ar.edge_crossings)
        for (size_t i = 1; i < list.size(); i++)
            for (size_t j = i; j > 0 && before(list[j], list[j - 1]); j--) std::swap(list[j], list[j - 1]);
}

}  // namespace zarvik::mesh_bool
