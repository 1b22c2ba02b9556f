// Repair of an ARB8 that fails validation: an exhaustive search over orderings of its distinct
// points in the standard encoding, then plane fitting that lets points move, then the same two
// searches over the convex hull of the points.

#include <math.h>
#include <string.h>
#include <tracer/prim/arb8.h>
#include <zg/hull.h>
#include <zg/obr.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

#include "arb8_private.h"

using namespace arb8;

namespace {

// Diagonal of the axis-aligned box of the points.
double box_diagonal(const point_t *pts, int n) {
    if (n <= 0) return 0.0;
    point_t lo, hi;
    VMOVE(lo, pts[0]);
    VMOVE(hi, pts[0]);
    for (int i = 1; i < n; i++) VMINMAX(lo, hi, pts[i]);
    return DIST_PNT_PNT(lo, hi);
}

// The distinct points of a record, in stored order.
int distinct_points(point_t out[8], const rt_arb_internal *arb, fastf_t tol_sq) {
    int eq[8];
    arb_equiv_map(arb, eq, tol_sq);
    int n = 0;
    for (int i = 0; i < 8; i++)
        if (eq[i] == i) {
            VMOVE(out[n], arb->pt[i]);
            n++;
        }
    return n;
}

// Sum of squared distances between the stored points of two records.
double displacement_sq(const rt_arb_internal *a, const rt_arb_internal *b) {
    double s = 0.0;
    for (int i = 0; i < 8; i++) s += DIST_PNT_PNT_SQ(a->pt[i], b->pt[i]);
    return s;
}

// The plane of one face of a candidate for the fitting search; false when it has none.
bool fit_face_plane(plane_t out, const rt_arb_internal *cand, const int face[4],
                    const zn_tol *tol) {
    point_t q[4];
    int n = 0;
    for (int k = 0; k < 4; k++) {
        const fastf_t *p = cand->pt[face[k]];
        bool dup = false;
        for (int m = 0; m < n; m++)
            if (coincide(p, q[m], tol->dist)) dup = true;
        if (!dup) {
            VMOVE(q[n], p);
            n++;
        }
    }
    if (n <= 2) return false;
    if (n == 3) return zg_make_plane_3pnts(out, q[0], q[1], q[2], tol) == 0;
    point_t centre;
    vect_t nrm;
    if (zg_fit_plane(centre, nrm, 4, q) < 0) return false;
    double len = MAGNITUDE(nrm);
    if (len > 1e-77) VSCALE(nrm, nrm, 1.0 / len);
    VMOVE(out, nrm);
    out[3] = VDOT(nrm, centre);
    return true;
}

// Score of a candidate of the fitting search, or a negative value when it is dropped.
double fit_score(rt_arb_internal *cand, int n, const rt_arb_internal *in, const zn_tol *tol,
                 double ref_vol, double ref_size) {
    const int type = n;
    plane_t planes[6];
    for (int f = 0; f < kFaceCount[type - 4]; f++)
        if (!fit_face_plane(planes[f], cand, kFaces[type - 4][f], tol)) return -1.0;

    const double limit = 100.0 * tol->dist;
    point_t moved[8];
    for (int i = 0; i < 8; i++) {
        const int *vp = kVertexPlanes[type - 4][i];
        if (vp[0] >= 6 || vp[1] >= 6 || vp[2] >= 6) return -1.0;
        if (zg_make_pnt_3planes(moved[i], planes[vp[0]], planes[vp[1]], planes[vp[2]]) < 0)
            return -1.0;
        if (!finite3(moved[i])) return -1.0;
        for (int k = 0; k < 3; k++) {
            double d = VDOT(planes[vp[k]], moved[i]) - planes[vp[k]][3];
            if (!(d > -limit && d < limit)) return -1.0;
        }
    }
    memcpy(cand->pt, moved, sizeof(moved));

    if (rt_arb_check_points(cand, type, tol) < 0) return -1.0;
    if (rt_arb_validate(nullptr, cand, tol, nullptr) != 0) return -1.0;

    double g = 0.0;
    for (int i = 0; i < 8; i++) g = fmax(g, DIST_PNT_PNT(cand->pt[i], in->pt[i]));
    if (g > fmax(limit, 0.05 * ref_size)) return -1.0;

    point_t u[8];
    int nu = distinct_points(u, cand, tol->dist_sq);
    double v = 0.0;
    if (arb_hull_volume(&v, u, nu, tol->dist_sq) < 0) return -1.0;
    double rel = fabs(v - ref_vol) / ref_vol;
    if (rel > 0.02) return -1.0;
    return rel * ref_size + g;
}

// Collects the hull vertices of the points (4 to 8 of them, near duplicates skipped); their
// number, or -1.
int hull_points(point_t out[8], const point_t *pts, int n, const zn_tol *tol) {
    int *faces = nullptr, nf = 0, np = 0;
    point_t *hp = nullptr;
    int m = -1;
    if (zg_3d_chull(&faces, &nf, &hp, &np, pts, n) >= 3 && hp && np >= 4 && np <= 8) {
        m = 0;
        for (int i = 0; i < np; i++) {
            bool dup = false;
            for (int k = 0; k < m; k++)
                if (DIST_PNT_PNT_SQ(hp[i], out[k]) < tol->dist_sq) dup = true;
            if (!dup) {
                VMOVE(out[m], hp[i]);
                m++;
            }
        }
    }
    if (faces) zu_free(faces, "arb repair hull faces");
    if (hp) zu_free(hp, "arb repair hull verts");
    return m;
}

}  // namespace

extern "C" {

void arb_candidate(struct rt_arb_internal *out, const point_t *pts, int n, const int order[8]) {
    static const int kPattern[5][8] = {
        {0, 1, 2, 0, 3, 3, 3, 3}, {0, 1, 2, 3, 4, 4, 4, 4}, {0, 1, 2, 3, 4, 4, 5, 5},
        {0, 1, 2, 3, 4, 5, 6, 4}, {0, 1, 2, 3, 4, 5, 6, 7},
    };
    ZU_ASSERT(n >= 4 && n <= 8);
    out->magic = RT_ARB_INTERNAL_MAGIC;
    for (int i = 0; i < 8; i++) VMOVE(out->pt[i], pts[order[kPattern[n - 4][i]]]);
}

int arb_hull_volume(fastf_t *vol, const point_t *pts, int n, fastf_t tol_sq) {
    *vol = 0.0;
    if (n <= 3) return -1;
    int *faces = nullptr, nf = 0, np = 0;
    point_t *hp = nullptr;
    int ret = -1;
    if (zg_3d_chull(&faces, &nf, &hp, &np, pts, n) >= 3 && faces && hp && nf >= 1 && np >= 4) {
        *vol = hull_volume(faces, nf, hp);
        double d = sqrt(tol_sq);
        ret = *vol > d * d * d ? 0 : -1;
    }
    if (faces) zu_free(faces, "arb repair volume hull faces");
    if (hp) zu_free(hp, "arb repair volume hull verts");
    return ret;
}

int rt_arb_repair_search(struct rt_arb_internal *best, fastf_t *best_score, const point_t *pts,
                         int n, const struct rt_arb_internal *in, const struct zn_tol *tol,
                         int depth, int used[8], int order[8]) {
    if (depth == n) {
        rt_arb_internal cand;
        arb_candidate(&cand, pts, n, order);
        if (rt_arb_validate(nullptr, &cand, tol, nullptr) != 0) return 0;
        double score = displacement_sq(&cand, in);
        if (score < *best_score) {
            *best = cand;
            *best_score = score;
        }
        return 1;
    }
    int found = 0;
    for (int i = 0; i < n; i++) {
        if (used[i]) continue;
        used[i] = 1;
        order[depth] = i;
        found |= rt_arb_repair_search(best, best_score, pts, n, in, tol, depth + 1, used, order);
        used[i] = 0;
    }
    return found;
}

int rt_arb_repair_fit_search(struct rt_arb_internal *best, fastf_t *best_score, const point_t *pts,
                             int n, const struct rt_arb_internal *in, const struct zn_tol *tol,
                             fastf_t ref_vol, fastf_t ref_size, int depth, int used[8],
                             int order[8]) {
    if (depth == n) {
        rt_arb_internal cand;
        arb_candidate(&cand, pts, n, order);
        double score = fit_score(&cand, n, in, tol, ref_vol, ref_size);
        if (score < 0.0) return 0;
        if (score < *best_score) {
            *best = cand;
            *best_score = score;
        }
        return 1;
    }
    int found = 0;
    for (int i = 0; i < n; i++) {
        if (used[i]) continue;
        used[i] = 1;
        order[depth] = i;
        found |= rt_arb_repair_fit_search(best, best_score, pts, n, in, tol, ref_vol, ref_size,
                                          depth + 1, used, order);
        used[i] = 0;
    }
    return found;
}

int rt_arb_repair(struct rt_arb_internal *out, const struct rt_arb_internal *in,
                  const struct zn_tol *tol, int options) {
    if (!out || !in) return -1;
    RT_ARB_CK_MAGIC(in);
    if (!tol) tol = &kStdTol;
    ZN_CK_TOL(tol);

    if (rt_arb_validate(nullptr, in, tol, nullptr) == 0) {
        *out = *in;
        return 0;
    }

    point_t u[8];
    int n = distinct_points(u, in, tol->dist_sq);
    const bool may_move = (options & 1) != 0;

    auto reorder = [&](const point_t *pts, int count) {
        int used[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int order[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        fastf_t score = INFINITY;
        rt_arb_internal best;
        if (!rt_arb_repair_search(&best, &score, pts, count, in, tol, 0, used, order)) return false;
        *out = best;
        return true;
    };
    auto fit = [&](const point_t *pts, int count, double vol, double size) {
        int used[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        int order[8] = {0, 0, 0, 0, 0, 0, 0, 0};
        fastf_t score = INFINITY;
        rt_arb_internal best;
        if (!rt_arb_repair_fit_search(&best, &score, pts, count, in, tol, vol, size, 0, used,
                                      order))
            return false;
        *out = best;
        return true;
    };

    if (n >= 4 && reorder(u, n)) return n;

    double size = 0.0, vol = 0.0;
    if (may_move) {
        size = box_diagonal(u, n);
        int vok = arb_hull_volume(&vol, u, n, tol->dist_sq);
        if (vok != 0) vol = 0.0;  // a volume that failed its test is no reference
        if (size > tol->dist && vok == 0 && n >= 4 && fit(u, n, vol, size)) return n;
    }

    point_t h[8];
    int m = n >= 4 ? hull_points(h, u, n, tol) : -1;
    if (m >= 4 && m <= 8 && reorder(h, m)) return m;

    if (may_move) {
        if (!(vol > 0.0) && arb_hull_volume(&vol, u, n, tol->dist_sq) < 0) return -1;
        if (!(size > 0.0)) size = box_diagonal(u, n);
        if (m >= 4 && m <= 8 && fit(h, m, vol, size)) return m;
    }
    return -1;
}

}  // extern "C"
