// Repair of an ARB8 that fails validation: a search over orderings of its distinct points in the
// standard encoding, then plane fitting that lets points move, then the same two searches over
// the convex hull of the points. Both searches find what trying every ordering would find, but
// leave out the orderings that cannot win: a face whose points are placed and that already fails
// (not planar, twisted, crossing another, or fitted too far from the points to move onto it) is
// not built on, the plane fitted to a face is computed once for each set of its points, and a
// candidate that cannot score below the best one is not checked further.

#include <math.h>
#include <string.h>
#include <tracer/prim/arb8.h>
#include <zg/hull.h>
#include <zg/obr.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

#include <algorithm>
#include <vector>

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

// Place in the ordering that each stored position takes, for n = 4..8 points.
constexpr int kPattern[5][8] = {
    {0, 1, 2, 0, 3, 3, 3, 3}, {0, 1, 2, 3, 4, 4, 4, 4}, {0, 1, 2, 3, 4, 4, 5, 5},
    {0, 1, 2, 3, 4, 5, 6, 4}, {0, 1, 2, 3, 4, 5, 6, 7},
};

// A face plane of the fitting search, once it has been computed.
struct FitPlane {
    enum State : unsigned char { kUnknown, kNone, kMade } state = kUnknown;
    plane_t plane;
};

// What one search call shares across its walk over orderings.
struct Search {
    const point_t *pts;
    int n;
    const rt_arb_internal *in;
    const zn_tol *tol;
    rt_arb_internal *best;
    fastf_t *best_score;
    bool seen = false;  // a valid candidate was met; from then on only better ones matter

    // Face rows checked while the ordering grows, and the place that completes each; for the
    // reordering search, the triangles of each face completed by the current ordering.
    const int (*faces)[4] = nullptr;
    int nfaces = 0;
    int last_place[6] = {0, 0, 0, 0, 0, 0};
    FaceTris tris[6];

    // Fitting search only: the references, the largest residual of a moved point on its planes
    // and its largest move, and the fitted planes by the points of the face (indexed by the four
    // point numbers of its row).
    double ref_vol = 0.0, ref_size = 0.0;
    double limit = 0.0, max_shift = 0.0;
    std::vector<FitPlane> fitted;

    Search(const point_t *p, int count, const rt_arb_internal *r, const zn_tol *t,
           rt_arb_internal *b, fastf_t *s)
        : pts(p), n(count), in(r), tol(t), best(b), best_score(s) {}

    void use_faces(int type) {
        faces = kFaces[type - 4];
        nfaces = kFaceCount[type - 4];
        for (int f = 0; f < nfaces; f++) {
            last_place[f] = 0;
            for (int k = 0; k < 4; k++)
                last_place[f] = std::max(last_place[f], kPattern[n - 4][faces[f][k]]);
        }
    }

    // The stored point of a candidate at stored position s under an ordering.
    const fastf_t *stored(const int order[8], int s) const {
        return pts[order[kPattern[n - 4][s]]];
    }

    // The fitted plane of face row f of the ordering; null when the face has none.
    const fastf_t *fit_plane(int f, const int order[8]) {
        size_t key = 0;
        for (int k = 0; k < 4; k++)
            key = key * static_cast<size_t>(n) +
                  static_cast<size_t>(order[kPattern[n - 4][faces[f][k]]]);
        FitPlane &slot = fitted[key];
        if (slot.state == FitPlane::kUnknown) {
            rt_arb_internal cand;
            arb_candidate(&cand, pts, n, order);
            slot.state = fit_face_plane(slot.plane, &cand, faces[f], tol) ? FitPlane::kMade
                                                                          : FitPlane::kNone;
        }
        return slot.state == FitPlane::kMade ? slot.plane : nullptr;
    }
};

// The reordering search's check of the faces completed at place `depth` (or, with `upto`, of
// every face completed before it): false when one of them is not planar or is twisted, or
// crosses a face completed earlier, which validation would flag in every candidate built on
// this ordering.
bool reorder_faces_ok(Search &s, const int order[8], int depth, bool upto) {
    if (s.nfaces == 0) return true;
    const int last = upto ? depth - 1 : depth;  // the last place filled
    auto is_new = [&](int f) { return upto ? s.last_place[f] <= last : s.last_place[f] == last; };
    bool any_new = false;
    for (int f = 0; f < s.nfaces; f++) any_new |= is_new(f);
    if (!any_new) return true;
    point_t pts[8];
    for (int st = 0; st < 8; st++)
        if (kPattern[s.n - 4][st] <= last) VMOVE(pts[st], s.stored(order, st));
    for (int f = 0; f < s.nfaces; f++) {
        if (!is_new(f)) continue;
        point_t q[4];
        for (int k = 0; k < 4; k++) VMOVE(q[k], pts[s.faces[f][k]]);
        if (zg_coplanar_pts(q, 4, s.tol) == 0) return false;
    }
    for (int f = 0; f < s.nfaces; f++)
        if (is_new(f) && !face_tris(&s.tris[f], pts, s.faces[f], s.tol)) return false;
    for (int a = 0; a < s.nfaces; a++) {
        if (s.last_place[a] > last) continue;
        for (int b = a + 1; b < s.nfaces; b++) {
            if (s.last_place[b] > last || !(is_new(a) || is_new(b))) continue;
            if (faces_cross(s.tris[a], s.tris[b], pts)) return false;
        }
    }
    return true;
}

// The fitting search's check of the faces completed at place `depth` (or before it): false
// when one of them gives no plane, or when its plane passes too far from a point of the input
// that is to move onto it. A point moved onto the plane lies within `limit` of it and within
// `max_shift` of the input's point (and, to beat the best candidate, within the best score); so
// the input's point lies within the sum of the two (and a margin for rounding) of a unit plane.
bool fit_faces_ok(Search &s, const int order[8], int depth, bool upto) {
    const int type = s.n;
    const double shift = s.seen ? fmin(s.max_shift, *s.best_score) : s.max_shift;
    for (int f = 0; f < s.nfaces; f++) {
        if (upto ? s.last_place[f] >= depth : s.last_place[f] != depth) continue;
        const fastf_t *pl = s.fit_plane(f, order);
        if (!pl) return false;
        if (!(fabs(MAGSQ(pl) - 1.0) < 1e-9)) continue;
        for (int i = 0; i < 8; i++) {
            const int *vp = kVertexPlanes[type - 4][i];
            if (vp[0] != f && vp[1] != f && vp[2] != f) continue;
            const fastf_t *x = s.in->pt[i];
            const double margin =
                1e-9 * (shift + s.limit + 1.0 + fabs(pl[3]) + fabs(x[0]) + fabs(x[1]) + fabs(x[2]));
            if (fabs(VDOT(pl, x) - pl[3]) > shift + s.limit + margin) return false;
        }
    }
    return true;
}

void reorder_leaf(Search &s, const int order[8]) {
    rt_arb_internal cand;
    arb_candidate(&cand, s.pts, s.n, order);
    double score = displacement_sq(&cand, s.in);
    if (s.seen && !(score < *s.best_score)) return;  // valid or not, it cannot win
    if (rt_arb_validate(nullptr, &cand, s.tol, nullptr) != 0) return;
    s.seen = true;
    if (score < *s.best_score) {
        *s.best = cand;
        *s.best_score = score;
    }
}

void fit_leaf(Search &s, const int order[8]) {
    const int type = s.n;
    const double limit = s.limit;
    const double max_shift = s.max_shift;

    // Move every point to the meeting point of its three fitted planes.
    rt_arb_internal cand;
    cand.magic = RT_ARB_INTERNAL_MAGIC;
    double g = 0.0;
    for (int i = 0; i < 8; i++) {
        const int *vp = kVertexPlanes[type - 4][i];
        if (vp[0] >= 6 || vp[1] >= 6 || vp[2] >= 6) return;
        const fastf_t *pl[3];
        for (int k = 0; k < 3; k++) pl[k] = s.fit_plane(vp[k], order);
        if (!pl[0] || !pl[1] || !pl[2]) return;
        if (zg_make_pnt_3planes(cand.pt[i], pl[0], pl[1], pl[2]) < 0) return;
        if (!finite3(cand.pt[i])) return;
        for (int k = 0; k < 3; k++) {
            double d = VDOT(pl[k], cand.pt[i]) - pl[k][3];
            if (!(d > -limit && d < limit)) return;
        }
        // Too far a move drops the candidate; and as the score is at least g, one that cannot
        // beat the best is not looked at further.
        g = fmax(g, DIST_PNT_PNT(cand.pt[i], s.in->pt[i]));
        if (g > max_shift || (s.seen && !(g < *s.best_score))) return;
    }

    if (rt_arb_check_points(&cand, type, s.tol) < 0) return;
    if (rt_arb_validate(nullptr, &cand, s.tol, nullptr) != 0) return;

    point_t u[8];
    int nu = distinct_points(u, &cand, s.tol->dist_sq);
    double v = 0.0;
    if (arb_hull_volume(&v, u, nu, s.tol->dist_sq) < 0) return;
    double rel = fabs(v - s.ref_vol) / s.ref_vol;
    if (rel > 0.02) return;
    double score = rel * s.ref_size + g;
    s.seen = true;
    if (score < *s.best_score) {
        *s.best = cand;
        *s.best_score = score;
    }
}

// Depth-first over the orderings that extend order[0..depth-1], each place trying the points
// not yet placed in increasing index order.
template <typename FacesOk, typename Leaf>
void walk(Search &s, int depth, int used[8], int order[8], FacesOk faces_ok, Leaf leaf) {
    if (depth == s.n) {
        leaf(s, order);
        return;
    }
    for (int i = 0; i < s.n; i++) {
        if (used[i]) continue;
        used[i] = 1;
        order[depth] = i;
        if (faces_ok(s, order, depth, false)) walk(s, depth + 1, used, order, faces_ok, leaf);
        used[i] = 0;
    }
}

// True when no two of the points coincide coordinate by coordinate within dist: then every
// candidate groups its stored points the same way and validation gives all of them one type.
bool points_apart(const point_t *pts, int n, double dist) {
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (coincide(pts[i], pts[j], dist)) return false;
    return true;
}

// The last record that this thread could not repair, with the tolerance and options it was
// tried with. An editor that holds an unrepairable record runs the repair on it again after each
// command; the searches would only find the same failure, so it is answered at once.
struct Unrepaired {
    bool known = false;
    rt_arb_internal in;
    fastf_t tol[4];
    int options = 0;

    static void key(fastf_t out[4], const zn_tol *t) {
        out[0] = t->dist;
        out[1] = t->dist_sq;
        out[2] = t->perp;
        out[3] = t->para;
    }
    bool is(const rt_arb_internal *r, const zn_tol *t, int opts) const {
        fastf_t k[4];
        key(k, t);
        return known && opts == options && memcmp(r->pt, in.pt, sizeof(in.pt)) == 0 &&
               memcmp(k, tol, sizeof(tol)) == 0;
    }
    void remember(const rt_arb_internal *r, const zn_tol *t, int opts) {
        known = true;
        in = *r;
        key(tol, t);
        options = opts;
    }
};
thread_local Unrepaired g_unrepaired;

int repair(rt_arb_internal *out, const rt_arb_internal *in, const zn_tol *tol, int options);

}  // namespace

extern "C" {

void arb_candidate(struct rt_arb_internal *out, const point_t *pts, int n, const int order[8]) {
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
    if (n < 4 || n > 8 || depth < 0 || depth > n) return 0;
    Search s(pts, n, in, tol, best, best_score);
    if (points_apart(pts, n, tol->dist)) {
        // Every candidate has the type of the first one; its face rows must all be planar.
        const int first[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        rt_arb_internal cand;
        arb_candidate(&cand, pts, n, first);
        int type = 0, ungrouped[8], groups[11];
        if (rt_arb_get_cgtype(&type, &cand, tol, ungrouped, groups) != 0 && type >= 4 && type <= 8)
            s.use_faces(type);
    }
    if (!reorder_faces_ok(s, order, depth, true)) return 0;
    walk(s, depth, used, order, reorder_faces_ok, reorder_leaf);
    return s.seen ? 1 : 0;
}

int rt_arb_repair_fit_search(struct rt_arb_internal *best, fastf_t *best_score, const point_t *pts,
                             int n, const struct rt_arb_internal *in, const struct zn_tol *tol,
                             fastf_t ref_vol, fastf_t ref_size, int depth, int used[8],
                             int order[8]) {
    if (n < 4 || n > 8 || depth < 0 || depth > n) return 0;
    Search s(pts, n, in, tol, best, best_score);
    s.ref_vol = ref_vol;
    s.ref_size = ref_size;
    s.limit = 100.0 * tol->dist;
    s.max_shift = fmax(s.limit, 0.05 * ref_size);
    s.use_faces(n);
    s.fitted.resize(static_cast<size_t>(n * n * n * n));
    if (!fit_faces_ok(s, order, depth, true)) return 0;
    walk(s, depth, used, order, fit_faces_ok, fit_leaf);
    return s.seen ? 1 : 0;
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

    if (g_unrepaired.is(in, tol, options)) return -1;
    const int found = repair(out, in, tol, options);
    if (found < 0) g_unrepaired.remember(in, tol, options);
    return found;
}

}  // extern "C"

namespace {

// The searches of rt_arb_repair for a record that fails validation.
int repair(rt_arb_internal *out, const rt_arb_internal *in, const zn_tol *tol, int options) {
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

}  // namespace
