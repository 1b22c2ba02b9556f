// Trim-curve tests used before fusing NURBS edges and faces, and evaluation of trim curves.
#include <topomesh/nmg_trim.h>
#include <topomesh/nurb.h>
#include <topomesh/nurb_eval.h>
#include <zg/plane.h>
#include <zn/mat.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>

namespace {

// Control points and trim parameters are turned into yes/no answers about shape, and trim curves
// into lists of sampled points. Two tests look at control points alone, to see whether a curve is
// linear or a surface planar. The rest evaluate in two stages: a curve parameter gives a point in
// the surface's parameter space, and the surface maps that to xyz. The two to-tolerance functions
// place both end samples in the caller's list and then bisect until neighbours are close enough.
// The two coincidence tests take twenty interior samples of an edge and give up at the first that
// misses.
const double SMALL = 1.0e-77;

bool mesh_on() { return (nmg_debug & NMG_DEBUG_MESH) != 0; }

// Trim curves may have only two coordinates: never compare past the point's own values.
bool same_pt(const fastf_t *a, const fastf_t *b, int coords) {
    // The cutoff is so small that coordinates of ordinary size must be equal to pass; this is not
    // a modelling tolerance. With coords 2 the loop ends after k = 1, so the next point's data is
    // not read as a third coordinate.
    for (int k = 0; k < 3 && k < coords; k++)
        if (std::fabs(a[k] - b[k]) >= SMALL) return false;
    return true;
}

// Kept squared so that callers compare it with tol->dist_sq and need no square root.
fastf_t dist_sq(const point_t a, const point_t b) {
    return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

// The record comes back zeroed and unlinked, so it must be inserted in a list before anything
// walks from it. Nothing in these functions frees samples; they are left to whoever holds the
// list.
struct pt_list *new_sample() { return (struct pt_list *)zu_calloc(1, sizeof(struct pt_list), "struct pt_list"); }

// Adds the middle sample between a and b unconditionally, then recurses into each half whose ends
// are still farther apart than the tolerance. Both a and b must already be in the list with t and
// xyz filled in.
void subdivide_linear(const struct face_g_snurb *snrb, const fastf_t *uvw1, const fastf_t *uvw2,
                      struct pt_list *a, struct pt_list *b, const struct zn_tol *tol) {
    const fastf_t s = (a->t + b->t) / 2.0;
    struct pt_list *n = new_sample();
    n->t = s;
    fastf_t uvw[3];
    // uvw1 and uvw2 stay the ends of the whole edge at every depth, because t is measured over the
    // whole edge. Between samples at 0.5 and 1, s is 0.75 and the point is a quarter of uvw1 plus
    // three quarters of uvw2.
    for (int k = 0; k < 3; k++) uvw[k] = (1.0 - s) * uvw1[k] + s * uvw2[k];
    nmg_eval_linear_trim_curve(snrb, uvw, n->xyz);
    // The new sample has to lie between a and b in the list, since the two recursive calls treat
    // (a, n) and (n, b) as neighbours.
    zu_list_insert(&b->l, &n->l);
    if (dist_sq(a->xyz, n->xyz) > tol->dist_sq) subdivide_linear(snrb, uvw1, uvw2, a, n, tol);
    if (dist_sq(n->xyz, b->xyz) > tol->dist_sq) subdivide_linear(snrb, uvw1, uvw2, n, b, tol);
}

}  // namespace

int nmg_cnurb_is_linear(const struct edge_g_cnurb *cnrb) {
    ZU_CK_MAGIC(cnrb, NMG_EDGE_G_CNURB_MAGIC, "edge_g_cnurb");
    if (mesh_on()) {
        zu_log("nmg_cnurb_is_linear(%p)\n", (const void *)cnrb);
        nmg_nurb_c_print(cnrb);
    }
    int linear = 1;
    // A curve of order 0 or less carries no control points to examine; its edge is a straight line
    // between its vertexuse parameters, so it stays linear.
    if (cnrb->order > 0 && cnrb->c_size >= 4) {
        const int coords = RT_NURB_EXTRACT_COORDS(cnrb->pt_type);
        const fastf_t *first = cnrb->ctl_points;
        const fastf_t *last = cnrb->ctl_points + (cnrb->c_size - 1) * coords;
        for (int i = 1; i <= cnrb->c_size - 3; i++) {
            const fastf_t *p = cnrb->ctl_points + i * coords;
            // Repeats of either end point are allowed, but a distinct point between them is not,
            // even one on the straight line: (0,0), (0.5,0.5), (1,1), (1,1) gives 0.
            if (!same_pt(p, first, coords) && !same_pt(p, last, coords)) {
                linear = 0;
                break;
            }
        }
    }
    if (mesh_on()) zu_log("nmg_cnurb_is_linear(%p) returning %d\n", (const void *)cnrb, linear);
    return linear;
}

int nmg_snurb_is_planar(const struct face_g_snurb *srf, const struct zn_tol *tol) {
    ZU_CK_MAGIC(srf, NMG_FACE_G_SNURB_MAGIC, "face_g_snurb");
    NMG_CK_TOL(tol);
    if (mesh_on()) {
        zu_log("nmg_snurb_is_planar(%p)\n", (const void *)srf);
        nmg_nurb_s_print("", srf);
    }
    int planar = 1;
    if (!(srf->order[0] == 2 && srf->order[1] == 2 && srf->s_size[0] == 2 && srf->s_size[1] == 2)) {
        const int coords = RT_NURB_EXTRACT_COORDS(srf->pt_type);
        const int n = srf->s_size[0] * srf->s_size[1];
        double sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0, sx = 0, sy = 0, sz = 0;
        for (int i = 0; i < n; i++) {
            const fastf_t *p = srf->ctl_points + i * coords;
            sxx += p[0] * p[0];
            sxy += p[0] * p[1];
            sxz += p[0] * p[2];
            syy += p[1] * p[1];
            syz += p[1] * p[2];
            szz += p[2] * p[2];
            sx += p[0];
            sy += p[1];
            sz += p[2];
        }
        // Normal equations of the least-squares fit of N·p = 1 over the control points. The fourth
        // row and column are identity, only to suit the 4x4 matrix routines. For points spread
        // over the plane z = 2 the solution is (0, 0, 0.5), which scales to the unit normal (0, 0,
        // 1).
        mat_t m = {sxx, sxy, sxz, 0, sxy, syy, syz, 0, sxz, syz, szz, 0, 0, 0, 0, 1};
        double N[3] = {0, 0, 0};
        if (std::fabs(zn_mat_determinant(m)) >= SMALL) {
            mat_t inv;
            zn_mat_inv(inv, m);
            const double rhs[4] = {sx, sy, sz, 1.0};
            double h[4];
            for (int r = 0; r < 4; r++) h[r] = inv[r * 4] * rhs[0] + inv[r * 4 + 1] * rhs[1] + inv[r * 4 + 2] * rhs[2] +
                                             inv[r * 4 + 3] * rhs[3];
            for (int k = 0; k < 3; k++) N[k] = h[k] / h[3];
            const double len = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
            // N must have unit length, because the values of N·p are later compared with tol->dist
            // as distances.
            for (int k = 0; k < 3; k++) N[k] /= len;
        } else {
            // A plane through the origin cannot satisfy N·p = 1 and makes the matrix singular. The
            // fallback looks for a coordinate shared by all the points: a grid on z = 0 that
            // varies in x and y leaves only same[2] true and gets the normal (0, 0, 1).
            bool same[3] = {true, true, true};
            for (int i = 1; i < n; i++)
                for (int k = 0; k < 3; k++)
                    if (std::fabs(srf->ctl_points[i * coords + k] - srf->ctl_points[k]) >= SMALL) same[k] = false;
            if (n == 1 || same[0]) {
                N[0] = 1;
            } else if (same[1]) {
                N[1] = 1;
            } else if (same[2]) {
                N[2] = 1;
            } else {
                // No coordinate is constant, so no axis can serve as the normal, and the call ends
                // fatally instead of returning an answer.
                zu_log("nmg_snurb_is_plana: Cannot calculate plane for snurb %p\n", (const void *)srf);
                nmg_nurb_s_print("", srf);
                zu_bomb("nmg_snurb_is_plana: Cannot calculate plane for snurb\n");
            }
        }
        // The plane's offset is the mean of N·p, which puts the plane through the centroid of the
        // control points. The guard avoids dividing by zero when there are none.
        const double d = n > 0 ? (N[0] * sx + N[1] * sy + N[2] * sz) / n : 0.0;
        for (int i = 0; i < n; i++) {
            const fastf_t *p = srf->ctl_points + i * coords;
            if (N[0] * p[0] + N[1] * p[1] + N[2] * p[2] - d > tol->dist) {
                planar = 0;
                break;
            }
        }
    }
    if (mesh_on()) zu_log("nmg_snurb_is_planar(%p) returning %d\n", (const void *)srf, planar);
    return planar;
}

void nmg_eval_linear_trim_curve(const struct face_g_snurb *snrb, const fastf_t uvw[3], point_t xyz) {
    // Without a surface the parameters already are the coordinates and are copied through, so
    // callers may pass a null snrb for this stage.
    if (!snrb) {
        for (int k = 0; k < 3; k++) xyz[k] = uvw[k];
        return;
    }
    ZU_CK_MAGIC(snrb, NMG_FACE_G_SNURB_MAGIC, "face_g_snurb");
    const int coords = RT_NURB_EXTRACT_COORDS(snrb->pt_type);
    fastf_t *p = (fastf_t *)zu_calloc((size_t)coords + 1, sizeof(fastf_t), "nmg_eval_linear_trim_curve");
    nmg_nurb_s_eval(snrb, uvw[0], uvw[1], p);
    const bool rat = RT_NURB_IS_PT_RATIONAL(snrb->pt_type) != 0;
    // The last coordinate of a rational point is its weight, and the others must be divided by it
    // to give a position.
    for (int k = 0; k < 3; k++) xyz[k] = rat ? p[k] / p[coords - 1] : p[k];
    zu_free(p, "nmg_eval_linear_trim_curve");
}

// Evaluates the curve at t to a parameter-space point, then hands it to
// nmg_eval_linear_trim_curve, which also covers a null srf. Unlike that function, it needs a curve
// with real control points.
void nmg_eval_trim_curve(const struct edge_g_cnurb *crv, const struct face_g_snurb *srf, fastf_t t, point_t pt) {
    ZU_CK_MAGIC(crv, NMG_EDGE_G_CNURB_MAGIC, "edge_g_cnurb");
    const int coords = RT_NURB_EXTRACT_COORDS(crv->pt_type);
    fastf_t *c = (fastf_t *)zu_calloc((size_t)coords + 3, sizeof(fastf_t), "nmg_eval_trim_curve");
    nmg_nurb_c_eval(crv, t, c);
    fastf_t uvw[3] = {0, 0, 0};
    if (RT_NURB_IS_PT_RATIONAL(crv->pt_type)) {
        for (int k = 0; k < coords - 1 && k < 3; k++) uvw[k] = c[k] / c[coords - 1];
        // The slot where the weight stood becomes 1 after the division: a rational result (4, 6,
        // 2) turns into uvw (2, 3, 1). A plain two-coordinate curve leaves uvw[2] at 0 instead.
        if (coords - 1 < 3) uvw[coords - 1] = 1.0;
    } else {
        for (int k = 0; k < coords && k < 3; k++) uvw[k] = c[k];
    }
    zu_free(c, "nmg_eval_trim_curve");
    nmg_eval_linear_trim_curve(srf, uvw, pt);
}

// Inserts the sample at t between pt0 and pt1, which must be neighbours in the list with t and xyz
// already set, then bisects each side that is still too wide.
void nmg_split_trim(const struct edge_g_cnurb *cnrb, const struct face_g_snurb *snrb, fastf_t t, struct pt_list *pt0,
                    struct pt_list *pt1, const struct zn_tol *tol) {
    // fmin and fmax let the parameters run in either direction, so a curve may be sampled from a
    // high t to a low one.
    if (t < std::fmin(pt0->t, pt1->t) || t > std::fmax(pt0->t, pt1->t)) {
        zu_log("nmg_split_trim: split parameter (%g) is not between ends (%g and %g)\n", t, pt0->t, pt1->t);
        zu_bomb("nmg_split_trim: split parameters not between ends\n");
    }
    struct pt_list *n = new_sample();
    n->t = t;
    nmg_eval_trim_curve(cnrb, snrb, t, n->xyz);
    zu_list_insert(&pt1->l, &n->l);
    // Only the gap between neighbouring samples ends the recursion, not the bend of the curve.
    // With ends at 0 and 1 and a first split at 0.5, a wide left half is split next at 0.25.
    if (dist_sq(pt0->xyz, n->xyz) > tol->dist_sq) nmg_split_trim(cnrb, snrb, (pt0->t + t) / 2.0, pt0, n, tol);
    if (dist_sq(n->xyz, pt1->xyz) > tol->dist_sq) nmg_split_trim(cnrb, snrb, (t + pt1->t) / 2.0, n, pt1, tol);
}

// The list at head must be initialised beforehand. Entries already in it are kept, and the new
// samples join them.
void nmg_eval_trim_to_tol(const struct edge_g_cnurb *cnrb, const struct face_g_snurb *snrb, fastf_t t0, fastf_t t1,
                          struct zu_list *head, const struct zn_tol *tol) {
    ZU_ASSERT(head != nullptr);
    NMG_CK_TOL(tol);
    if (mesh_on())
        zu_log("nmg_eval_trim_to_tol(cnrb=%p, snrb=%p, t0=%g, t1=%g) START\n", (const void *)cnrb, (const void *)snrb,
               t0, t1);
    struct pt_list *a = new_sample();
    a->t = t0;
    nmg_eval_trim_curve(cnrb, snrb, t0, a->xyz);
    zu_list_insert(head, &a->l);
    struct pt_list *b = new_sample();
    b->t = t1;
    nmg_eval_trim_curve(cnrb, snrb, t1, b->xyz);
    zu_list_insert(head, &b->l);
    // This first split happens whatever the distance between a and b, so a closed curve whose ends
    // coincide still gets a middle sample and is refined from there.
    nmg_split_trim(cnrb, snrb, (t0 + t1) / 2.0, a, b, tol);
    if (mesh_on())
        zu_log("nmg_eval_trim_to_tol(cnrb=%p, snrb=%p, t0=%g, t1=%g) END\n", (const void *)cnrb, (const void *)snrb, t0,
               t1);
}

// Counterpart of nmg_eval_trim_to_tol for edges that are straight in parameter space. Position
// comes from uvw1 and uvw2, and t is simply the fraction of the way from the first to the second;
// cnrb serves only the debug log.
void nmg_eval_linear_trim_to_tol(const struct edge_g_cnurb *cnrb, const struct face_g_snurb *snrb,
                                 const fastf_t uvw1[3], const fastf_t uvw2[3], struct zu_list *head,
                                 const struct zn_tol *tol) {
    ZU_ASSERT(head != nullptr);
    NMG_CK_TOL(tol);
    if (mesh_on())
        zu_log("nmg_eval_linear_trim_to_tol(cnrb=%p, snrb=%p, uvw1=(%g %g %g), uvw2=(%g %g %g)) START\n",
               (const void *)cnrb, (const void *)snrb, uvw1[0], uvw1[1], uvw1[2], uvw2[0], uvw2[1], uvw2[2]);
    struct pt_list *a = new_sample();
    a->t = 0.0;
    nmg_eval_linear_trim_curve(snrb, uvw1, a->xyz);
    zu_list_insert(head, &a->l);
    struct pt_list *b = new_sample();
    b->t = 1.0;
    nmg_eval_linear_trim_curve(snrb, uvw2, b->xyz);
    zu_list_insert(head, &b->l);
    subdivide_linear(snrb, uvw1, uvw2, a, b, tol);
    if (mesh_on())
        zu_log("nmg_eval_linear_trim_to_tol(cnrb=%p, snrb=%p) END\n", (const void *)cnrb, (const void *)snrb);
}

namespace {

// The param of a vertexuse of a linear trim edge; missing or foreign attributes are fatal with
// the caller's messages.
const fastf_t *vu_param(const struct vertexuse *vu, const struct edgeuse *eu, bool on_crv) {
    // The magic number is checked before the attribute is read as a cnurb, since the same pointer
    // can refer to other attribute kinds.
    if (!vu->a.magic_p) {
        if (on_crv) {
            zu_log("nmg_cnurb_is_on_crv(): vu (%p) on CNURB EU (%p) has no attributes\n", (const void *)vu,
                   (const void *)eu);
            zu_bomb("nmg_cnurb_is_on_crv(): vu on CNURB EU has no attributes\n");
        }
        zu_log("nmg_cnurb_lseg_coincident: vu (%p) has no attributes\n", (const void *)vu);
        zu_bomb("nmg_cnurb_lseg_coincident: vu has no attributes\n");
    }
    if (*vu->a.magic_p != NMG_VERTEXUSE_A_CNURB_MAGIC) {
        if (on_crv) {
            zu_log("nmg_cnurb_is_on_crv(): vu (%p) on CNURB EU (%p) is not CNURB\n", (const void *)vu,
                   (const void *)eu);
            zu_bomb("nmg_cnurb_is_on_crv(): vu on CNURB EU is not CNURB\n");
        }
        zu_log("nmg_cnurb_lseg_coincident: vu (%p) from CNURB EU (%p) is not CNURB\n", (const void *)vu,
               (const void *)eu);
        zu_bomb("nmg_cnurb_lseg_coincident: vu from CNURB EU is not CNURB\n");
    }
    // Points into the vertexuse's own attribute, so it is valid only as long as that attribute and
    // must not be freed.
    return vu->a.cnurb_p->param;
}

// Sample i (1..20) of the edgeuse's trim curve.
void edge_sample(const struct edgeuse *eu, const struct edge_g_cnurb *cnrb, const struct face_g_snurb *snrb, int i,
                 const fastf_t *p1, const fastf_t *p2, point_t out) {
    if (cnrb->order > 0) {
        // Dividing the knot range by 21 keeps the samples strictly inside it: for knots from 0 to
        // 1 they run from about 0.048 to 0.952. The ends themselves are not sampled, and p1 and p2
        // may be null on this path.
        const fastf_t k0 = cnrb->k.knots[0], kl = cnrb->k.knots[cnrb->k.k_size - 1];
        nmg_eval_trim_curve(cnrb, snrb, k0 + i * (kl - k0) / 21.0, out);
        return;
    }
    (void)eu;
    const fastf_t s = i / 21.0;
    fastf_t uvw[3];
    // The samples run from near p2 at i = 1 to near p1 at i = 20. The direction does not matter to
    // the callers, which need every sample to pass.
    for (int k = 0; k < 3; k++) uvw[k] = s * p1[k] + (1.0 - s) * p2[k];
    nmg_eval_linear_trim_curve(snrb, uvw, out);
}

}  // namespace

int nmg_cnurb_lseg_coincident(const struct edgeuse *eu1, const struct edge_g_cnurb *cnrb,
                              const struct face_g_snurb *snrb, const point_t pt1, const point_t pt2,
                              const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu1);
    ZU_CK_MAGIC(cnrb, NMG_EDGE_G_CNURB_MAGIC, "edge_g_cnurb");
    NMG_CK_TOL(tol);
    if (mesh_on())
        zu_log("nmg_cnurb_lseg_coincident(eu1=%p, cnrb=%p, snrb=%p, pt1=(%g %g %g), pt2=(%g %g %g)\n",
               (const void *)eu1, (const void *)cnrb, (const void *)snrb, pt1[0], pt1[1], pt1[2], pt2[0], pt2[1],
               pt2[2]);
    // The vertexuse parameters read below come from eu1, so they describe cnrb only if it is this
    // edgeuse's geometry.
    if (eu1->g.cnurb_p != cnrb) {
        zu_log("nmg_cnurb_lseg_coincident: cnrb %p isn't from eu %p\n", (const void *)cnrb, (const void *)eu1);
        zu_bomb("nmg_cnurb_lseg_coincident: cnrb and eu1 disagree\n");
    }
    const fastf_t *p1 = nullptr, *p2 = nullptr;
    if (cnrb->order <= 0) {
        // Such a curve has no shape of its own, so here the surface is required to turn the
        // parameters into points.
        if (!snrb) zu_bomb("nmg_cnurb_lseg_coincident: No CNURB nor SNURB!!\n");
        p1 = vu_param(eu1->vu_p, eu1, false);
        p2 = vu_param(eu1->eumate_p->vu_p, eu1, false);
    }
    int coincident = 1;
    for (int i = 1; i <= 20; i++) {
        point_t pt, pca;
        fastf_t dist = 0.0;
        edge_sample(eu1, cnrb, snrb, i, p1, p2, pt);
        // Return codes up to 2 are accepted as on the segment; a higher one for a single sample
        // decides the answer. The distance and closest point are not used.
        if (zg_dist_pnt3_lseg3(&dist, pca, pt1, pt2, pt, tol) > 2) {
            coincident = 0;
            break;
        }
    }
    if (mesh_on()) zu_log("nmg_cnurb_lseg_coincident returning %d\n", coincident);
    return coincident;
}

// Returns 1 when each of the twenty samples lies within tolerance of some point in the list at
// head. An empty list gives 0.
int nmg_cnurb_is_on_crv(const struct edgeuse *eu, const struct edge_g_cnurb *cnrb, const struct face_g_snurb *snrb,
                        const struct zu_list *head, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    ZU_CK_MAGIC(cnrb, NMG_EDGE_G_CNURB_MAGIC, "edge_g_cnurb");
    ZU_ASSERT(head != nullptr);
    NMG_CK_TOL(tol);
    if (mesh_on())
        zu_log("nmg_cnurb_is_on_crv(eu=%p, cnrb=%p, snrb=%p, head=%p)\n", (const void *)eu, (const void *)cnrb,
               (const void *)snrb, (const void *)head);
    const fastf_t *p1 = nullptr, *p2 = nullptr;
    if (cnrb->order <= 0) {
        p1 = vu_param(eu->vu_p, eu, true);
        p2 = vu_param(eu->eumate_p->vu_p, eu, true);
    }
    int on = 1;
    for (int i = 1; i <= 20 && on; i++) {
        point_t pt;
        edge_sample(eu, cnrb, snrb, i, p1, p2, pt);
        bool found = false;
        const struct pt_list *p;
        ZU_LIST_FOR(p, pt_list, head) {
            // Distance is measured to the listed points, not to the segments between them. The
            // list therefore has to be about as dense as the tolerance, as nmg_eval_trim_to_tol
            // makes it, or a curve that does match can be rejected.
            if (dist_sq(pt, p->xyz) <= tol->dist_sq) {
                found = true;
                break;
            }
        }
        if (!found) on = 0;
    }
    if (mesh_on()) {
        if (cnrb->order > 0)
            zu_log("nmg_cnurb_is_on_crv returning %d\n", on);
        else
            zu_log("nmg_cnurb_is_on_crv() returning %d\n", on);
    }
    return on;
}
