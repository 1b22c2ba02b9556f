// Face geometry measured from NMG topology: loop planes (Newell's method, a fan of cross products,
// and a scaled and snapped variant for orientation tests), best-fit face planes, areas of loops,
// faces, shells, regions and models, the refresh of every bounding box of a model, and the
// evaluation of NURBS faces and trim-loop orientation.
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_tab.h>
#include <topomesh/nurb.h>
#include <topomesh/nurb_eval.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <cmath>
#include <vector>

namespace {

// The edgeuse after eu in its loop, wrapping past the list head.
inline const struct edgeuse *next_eu_circ(const struct loopuse *lu, const struct edgeuse *eu) {
    const struct zu_list *n = eu->l.forw;
    if (n == &lu->down_hd) n = n->forw;
    return (const struct edgeuse *)n;
}

// The point of the vertex at the start of eu, or NULL when the vertex has none.
inline const fastf_t *eu_start_pt(const struct edgeuse *eu) {
    const struct vertex_g *vg = eu->vu_p->v_p->vg_p;
    return vg ? vg->coord : nullptr;
}

inline bool lu_has_edges(const struct loopuse *lu) {
    return NMG_LU_CHILD_MAGIC(lu) == NMG_EDGEUSE_MAGIC;
}

// Replaces a number lying within 2^-23 of an integer by that integer.
inline fastf_t snap_to_int(fastf_t x) {
    const fastf_t r = std::nearbyint(x);
    return std::fabs(x - r) < VUNITIZE_TOL ? r : x;
}

inline fastf_t zero_if_tiny(fastf_t x) {
    return ZERO(x) ? 0.0 : x;
}

// nmg_loop_is_a_crack, answered for short face loops by scanning the loop itself instead of
// every use of each vertex (a vertex of a large mesh has dozens of uses).
bool loop_is_crack(const struct loopuse *lu) {
    constexpr int kShortLoop = 16;
    if ((nmg_debug & NMG_DEBUG_BASIC) || *lu->up.magic_p != NMG_FACEUSE_MAGIC || !lu_has_edges(lu))
        return nmg_loop_is_a_crack(lu) != 0;
    const struct edgeuse *ring[kShortLoop];
    int n = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        if (n == kShortLoop) return nmg_loop_is_a_crack(lu) != 0;
        NMG_CK_EDGEUSE(eu);
        ring[n++] = eu;
    }
    // Every edgeuse needs another one of the loop running back between its two vertices; in a
    // loop, an edgeuse ends where the next one starts.
    const struct vertex *starts[kShortLoop];
    for (int i = 0; i < n; i++) starts[i] = ring[i]->vu_p->v_p;
    for (int i = 0; i < n; i++) {
        const struct vertex *start = starts[i], *end = starts[(i + 1) % n];
        bool partnered = false;
        for (int j = 0; j < n && !partnered; j++) {
            partnered = j != i && starts[j] == end && starts[(j + 1) % n] == start;
        }
        if (!partnered) return false;
    }
    return true;
}

inline void plane_reverse(plane_t pl) {
    for (int k = 0; k < 4; k++) pl[k] = -pl[k];
}

// Room for every coordinate of a NURBS point of the given point type (at least four).
inline std::vector<fastf_t> nurb_point_buffer(int pt_type) {
    const int nc = RT_NURB_EXTRACT_COORDS(pt_type);
    return std::vector<fastf_t>((size_t)(nc > 4 ? nc : 4), 0.0);
}

}  // namespace

void nmg_loop_plane_newell(const struct loopuse *lu, plane_t pl) {
    NMG_CK_LOOPUSE(lu);
    HSETALL(pl, 0.0);
    if (!lu_has_edges(lu)) return;
    if (loop_is_crack(lu)) return;

    // Newell's sums over consecutive start vertices
    vect_t n = {0.0, 0.0, 0.0};
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        const fastf_t *p = eu_start_pt(eu);
        const fastf_t *q = eu_start_pt(next_eu_circ(lu, eu));
        if (!p || !q) return;
        n[X] += (p[Y] - q[Y]) * (p[Z] + q[Z]);
        n[Y] += (p[Z] - q[Z]) * (p[X] + q[X]);
        n[Z] += (p[X] - q[X]) * (p[Y] + q[Y]);
    }
    VUNITIZE(n);

    // Distance: the middle of the spread of N.p over the vertices
    fastf_t lo = MAX_FASTF, hi = -MAX_FASTF;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const fastf_t d = VDOT(n, eu_start_pt(eu));
        if (d < lo) lo = d;
        if (d > hi) hi = d;
    }
    VMOVE(pl, n);
    pl[W] = (lo + hi) * 0.5;
    if (lu->orientation == OT_OPPOSITE) plane_reverse(pl);
}

fastf_t nmg_loop_plane_area(const struct loopuse *lu, plane_t pl) {
    NMG_CK_LOOPUSE(lu);
    if (!lu_has_edges(lu)) return -1.0;
    if (loop_is_crack(lu)) return -1.0;

    // Fan of cross products from the first vertex
    const struct edgeuse *first = (const struct edgeuse *)lu->down_hd.forw;
    const fastf_t *p0 = eu_start_pt(first);
    if (!p0) return -1.0;
    vect_t sum = {0.0, 0.0, 0.0};
    point_t psum = {0.0, 0.0, 0.0};  // for the mean of N.p, taken as N.(mean of p)
    int n_eu = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        const fastf_t *pi = eu_start_pt(eu);
        const fastf_t *pj = eu_start_pt(next_eu_circ(lu, eu));
        if (!pi || !pj) return -1.0;
        vect_t a, b, c;
        VSUB2(a, pi, p0);
        VSUB2(b, pj, p0);
        VCROSS(c, a, b);
        VADD2(sum, sum, c);
        VADD2(psum, psum, pi);
        n_eu++;
    }
    const fastf_t len = MAGNITUDE(sum);
    if (len < VDIVIDE_TOL) return -1.0;
    vect_t n;
    VMOVE(n, sum);
    VUNITIZE(n);
    const fastf_t area = len * 0.5;
    if (n_eu < 3) return -1.0;

    // Distance: the mean of N.p over the start vertices
    VMOVE(pl, n);
    pl[W] = VDOT(n, psum) / n_eu;
    return area;
}

fastf_t nmg_loop_plane_area2(const struct loopuse *lu, plane_t pl, const struct zn_tol *tol) {
    NMG_CK_LOOPUSE(lu);
    NMG_CK_TOL(tol);
    HSETALL(pl, 0.0);
    if (!lu_has_edges(lu)) return 0.0;

    // Smallest non-zero coordinate magnitude, and the edgeuse count
    fastf_t smallest = MAX_FASTF;
    int n_eu = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        const fastf_t *p = eu_start_pt(eu);
        if (!p) return 0.0;  // a vertex without a point leaves the loop without a plane
        for (int k = 0; k < 3; k++) {
            const fastf_t a = std::fabs(p[k]);
            if (a > SMALL_FASTF && a < smallest) smallest = a;
        }
        n_eu++;
    }
    if (n_eu < 3) return 0.0;

    // Scale small coordinates up (never beyond one tolerance unit), then snap near-integers
    fastf_t scale = 1.0;
    if (0.5 / smallest >= 1.0) {
        scale = 0.5 / smallest;
        if (tol->dist > 0.0 && 1.0 / tol->dist < scale) scale = 1.0 / tol->dist;
    }
    const fastf_t *p0 = eu_start_pt((const struct edgeuse *)lu->down_hd.forw);
    point_t origin;
    for (int k = 0; k < 3; k++) origin[k] = scale * snap_to_int(p0[k]);
    auto work = [&](const fastf_t *p, point_t out) {
        for (int k = 0; k < 3; k++) out[k] = snap_to_int(scale * p[k] - origin[k]);
    };

    // Newell's sums on the working coordinates
    vect_t n = {0.0, 0.0, 0.0};
    point_t mean = {0.0, 0.0, 0.0};
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        point_t p, q;
        work(eu_start_pt(eu), p);
        work(eu_start_pt(next_eu_circ(lu, eu)), q);
        n[X] += zero_if_tiny(p[Y] - q[Y]) * (p[Z] + q[Z]);
        n[Y] += zero_if_tiny(p[Z] - q[Z]) * (p[X] + q[X]);
        n[Z] += zero_if_tiny(p[X] - q[X]) * (p[Y] + q[Y]);
        VADD2(mean, mean, eu_start_pt(eu));
    }
    if (ZERO(n[X]) && ZERO(n[Y]) && ZERO(n[Z])) return 0.0;
    for (int k = 0; k < 3; k++) n[k] = snap_to_int(n[k]);
    const fastf_t len = MAGNITUDE(n);
    if (ZERO(len)) return 0.0;
    VSCALE(n, n, 1.0 / len);
    VSCALE(mean, mean, 1.0 / n_eu);
    VMOVE(pl, n);
    pl[W] = VDOT(n, mean);

    // Shoelace area of the unscaled points turned into the plane z = const
    mat_t rot;
    const vect_t zaxis = {0.0, 0.0, 1.0};
    zn_mat_fromto(rot, n, zaxis, tol);
    fastf_t twice = 0.0;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        point_t a, b;
        MAT4X3PNT(a, rot, eu_start_pt(eu));
        MAT4X3PNT(b, rot, eu_start_pt(next_eu_circ(lu, eu)));
        twice += a[X] * b[Y] - a[Y] * b[X];
    }
    return twice * 0.5;
}

void nmg_tabulate_face_g_verts(struct zu_ptbl *tab, const struct face_g_plane *fg) {
    NMG_CK_FACE_G_PLANE(fg);
    zu_ptbl_init(tab, 64, " tab");
    const struct face *f;
    ZU_LIST_FOR(f, face, &fg->f_hd) {
        NMG_CK_FACE(f);
        const struct faceuse *fu = f->fu_p;
        NMG_CK_FACEUSE(fu);
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
            if (child == NMG_VERTEXUSE_MAGIC) {
                const struct vertexuse *vu = (const struct vertexuse *)lu->down_hd.forw;
                NMG_CK_VERTEXUSE(vu);
                (void)zu_ptbl_ins_unique(tab, (void *)vu->v_p);
            } else if (child == NMG_EDGEUSE_MAGIC) {
                const struct edgeuse *eu;
                ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                    NMG_CK_EDGEUSE(eu);
                    (void)zu_ptbl_ins_unique(tab, (void *)eu->vu_p->v_p);
                }
            }
        }
    }
}

int nmg_calc_face_plane(struct faceuse *fu_in, plane_t pl, struct zu_list *vlfree) {
    NMG_CK_FACEUSE(fu_in);
    HSETALL(pl, 0.0);
    struct faceuse *fu = fu_in;
    struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    if (ZU_LIST_IS_EMPTY(&fu->lu_hd)) return 1;

    // Reference direction: the Newell plane of the first edge loop with a normal
    plane_t ref = {0.0, 0.0, 0.0, 0.0};
    bool have_ref = false;
    size_t n_lu = 0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        n_lu++;
        if (have_ref || !lu_has_edges(lu)) continue;
        nmg_loop_plane_newell(lu, ref);
        if (!VZERO(ref)) have_ref = true;
    }
    if (!have_ref) return 1;

    // The vertices to fit: every face sharing the plane, or the faceuse's own
    struct zu_ptbl verts;
    bool have_verts = false;
    if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC) {
        const struct face_g_plane *fg = f->g.plane_p;
        size_t shared_lu = 0;
        const struct face *f2;
        ZU_LIST_FOR(f2, face, &fg->f_hd) {
            NMG_CK_FACE(f2);
            NMG_CK_FACEUSE(f2->fu_p);
            shared_lu += (size_t)zu_list_len(&f2->fu_p->lu_hd);
        }
        if (shared_lu > 1) {
            nmg_tabulate_face_g_verts(&verts, fg);
            have_verts = true;
        }
    } else if (!f->g.magic_p && n_lu > 1) {
        nmg_vertex_tabulate(&verts, &fu->l.magic, vlfree);
        have_verts = true;
    }
    if (!have_verts) {
        HMOVE(pl, ref);
        return 0;
    }

    if (fu->orientation != OT_SAME && fu->orientation != OT_UNSPEC) {
        if (fu->fumate_p->orientation != OT_SAME) {
            zu_log("nmg_calc_face_plane: fu %p has no OT_SAME use\n", (void *)fu);
            zu_ptbl_free(&verts);
            return 1;
        }
    }

    // Moments of the vertices
    const size_t n = (size_t)verts.count;
    fastf_t sx = 0, sy = 0, sz = 0, sxx = 0, sxy = 0, sxz = 0, syy = 0, syz = 0, szz = 0;
    for (size_t i = 0; i < n; i++) {
        const struct vertex *v = (const struct vertex *)ZU_PTBL_GET(&verts, i);
        NMG_CK_VERTEX(v);
        NMG_CK_VERTEX_G(v->vg_p);
        const fastf_t *p = v->vg_p->coord;
        sx += p[X];
        sy += p[Y];
        sz += p[Z];
        sxx += p[X] * p[X];
        sxy += p[X] * p[Y];
        sxz += p[X] * p[Z];
        syy += p[Y] * p[Y];
        syz += p[Y] * p[Z];
        szz += p[Z] * p[Z];
    }
    mat_t moments = {sxx, sxy, sxz, 0.0, sxy, syy, syz, 0.0,
                     sxz, syz, szz, 0.0, 0.0, 0.0, 0.0, 1.0};
    auto coord_of = [&](size_t i) {
        return ((const struct vertex *)ZU_PTBL_GET(&verts, i))->vg_p->coord;
    };

    vect_t normal;
    const fastf_t det = zn_mat_determinant(moments);
    if (ZERO(det)) {
        // The best-fit plane passes through the origin: only an axis-aligned one can be told
        bool same[3] = {true, true, true};
        if (n > 1) {
            const fastf_t *p0 = coord_of(0);
            for (size_t i = 1; i < n; i++) {
                const fastf_t *p = coord_of(i);
                for (int k = 0; k < 3; k++) {
                    if (!ZERO(p[k] - p0[k])) same[k] = false;
                }
            }
        }
        if (n <= 1 || same[X]) {
            VSET(normal, 1.0, 0.0, 0.0);
        } else if (same[Y]) {
            VSET(normal, 0.0, 1.0, 0.0);
        } else if (same[Z]) {
            VSET(normal, 0.0, 0.0, 1.0);
        } else {
            zu_log("nmg_calc_face_plane: Cannot calculate plane for fu %p\n", (void *)fu);
            nmg_pr_fu_briefly(fu, "");
            zu_log("%zu verts\n", n);
            zu_ptbl_free(&verts);
            return 1;
        }
    } else {
        // Normal equations of N.p = 1. A determinant that passes the zero test can still
        // belong to a matrix the inversion finds singular (coordinates far out of scale): no
        // plane then, as for the degenerate spread above.
        mat_t inv;
        if (!zn_mat_inverse(inv, moments)) {
            zu_log("nmg_calc_face_plane: Cannot calculate plane for fu %p\n", (void *)fu);
            zu_ptbl_free(&verts);
            return 1;
        }
        const hvect_t rhs = {sx, sy, sz, 1.0};
        hvect_t sol;
        MAT4X4PNT(sol, inv, rhs);
        const fastf_t w = 1.0 / sol[W];
        VSCALE(normal, sol, w);
        VUNITIZE(normal);
    }

    // Distance through the centroid, facing the reference direction
    const fastf_t inv_n = 1.0 / (fastf_t)n;
    const point_t centroid = {sx * inv_n, sy * inv_n, sz * inv_n};
    VMOVE(pl, normal);
    pl[W] = VDOT(normal, centroid);
    if (VDOT(pl, ref) < -SMALL_FASTF) plane_reverse(pl);

    // Move the plane to the middle of the vertices' spread about it
    fastf_t lo = MAX_FASTF, hi = -MAX_FASTF;
    for (size_t i = 0; i < n; i++) {
        const fastf_t d = VDOT(pl, coord_of(i)) - pl[W];
        if (d < lo) lo = d;
        if (d > hi) hi = d;
    }
    pl[W] += (lo + hi) * 0.5;
    zu_ptbl_free(&verts);
    return 0;
}

int nmg_calc_face_g(struct faceuse *fu, struct zu_list *vlfree) {
    NMG_CK_FACEUSE(fu);
    plane_t pl;
    const int ret = nmg_calc_face_plane(fu, pl, vlfree);
    if (ret == 0) nmg_face_g(fu, pl);
    return ret;
}

fastf_t nmg_faceuse_area(const struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    fastf_t area = 0.0;
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (!lu_has_edges(lu)) continue;
        plane_t pl;
        const fastf_t a = nmg_loop_plane_area(lu, pl);
        if (a < 0.0) continue;
        if (lu->orientation == OT_SAME) {
            area += a;
        } else if (lu->orientation == OT_OPPOSITE) {
            area -= a;
        } else {
            zu_log("nmg_faceuse_area: Cannot calculate area (lu with %s orientation)\n",
                   nmg_orientation(lu->orientation));
            return -1.0;
        }
    }
    return area;
}

fastf_t nmg_shell_area(const struct shell *s) {
    NMG_CK_SHELL(s);
    fastf_t area = 0.0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        const fastf_t a = nmg_faceuse_area(fu);
        if (a < 0.0) continue;
        area += a;
    }
    return area;
}

fastf_t nmg_region_area(const struct nmgregion *r) {
    NMG_CK_REGION(r);
    fastf_t area = 0.0;
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) area += nmg_shell_area(s);
    return area;
}

fastf_t nmg_model_area(const struct model *m) {
    NMG_CK_MODEL(m);
    fastf_t area = 0.0;
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) area += nmg_region_area(r);
    return area;
}

namespace {

void box_start(point_t mn, point_t mx) {
    VSETALL(mn, MAX_FASTF);
    VSETALL(mx, -MAX_FASTF);
}

void box_widen_box(point_t mn, point_t mx, const point_t omn, const point_t omx) {
    VMIN(mn, omn);
    VMAX(mx, omx);
}

// The face box from the boxes of its loops (computed already), as nmg_face_bb makes it; a NURBS
// face also needs its surface's bounds, which nmg_face_bb works out.
void face_box_from_loops(struct face *f, const struct zn_tol *tol) {
    if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_SNURB_MAGIC) {
        nmg_face_bb(f, tol);
        return;
    }
    struct faceuse *fu = f->fu_p;
    NMG_CK_FACEUSE(fu);
    box_start(f->min_pt, f->max_pt);
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        const struct loop_a *lg = lu->l_p->lg_p;
        NMG_CK_LOOP_A(lg);
        if (lu->orientation != OT_BOOLPLACE)
            box_widen_box(f->min_pt, f->max_pt, lg->min_pt, lg->max_pt);
    }
}

// The shell box from its face and wire-loop boxes (computed already) and its wire edges and
// lone vertex, as nmg_shell_a makes it. faces_known: the boxes of the faces of the shell's
// faceuses, in list order, were gathered already into (face_mn, face_mx).
// A shell without its box record is left to nmg_shell_a, which makes the record.
void shell_box_from_parts(struct shell *s, const struct zn_tol *tol, bool faces_known,
                          const point_t face_mn, const point_t face_mx) {
    struct shell_a *sa = s->sa_p;
    if (!sa || nmg_shell_is_empty(s)) {
        nmg_shell_a(s, tol);
        return;
    }
    NMG_CK_SHELL_A(sa);
    box_start(sa->min_pt, sa->max_pt);
    if (faces_known) {
        box_widen_box(sa->min_pt, sa->max_pt, face_mn, face_mx);
    } else {
        const struct faceuse *fu;
        ZU_LIST_FOR(fu, faceuse, &s->fu_hd)
        box_widen_box(sa->min_pt, sa->max_pt, fu->f_p->min_pt, fu->f_p->max_pt);
    }
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
        const struct loop_a *lg = lu->l_p->lg_p;
        NMG_CK_LOOP_A(lg);
        box_widen_box(sa->min_pt, sa->max_pt, lg->min_pt, lg->max_pt);
    }
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
        NMG_CK_EDGEUSE(eu);
        const struct vertex *v = eu->vu_p->v_p;
        NMG_CK_VERTEX(v);
        NMG_CK_VERTEX_G(v->vg_p);
        VMINMAX(sa->min_pt, sa->max_pt, v->vg_p->coord);
    }
    if (s->vu_p) {
        const struct vertex *v = s->vu_p->v_p;
        NMG_CK_VERTEX(v);
        if (v->vg_p) VMINMAX(sa->min_pt, sa->max_pt, v->vg_p->coord);
    }
}

// The region box from its shells' boxes (computed already), as nmg_region_a makes it. A region
// without its box record is left to nmg_region_a, which makes the record.
void region_box_from_shells(struct nmgregion *r, const struct zn_tol *tol) {
    struct region_a *ra = r->ra_p;
    if (!ra) {
        nmg_region_a(r, tol);
        return;
    }
    NMG_CK_REGION_A(ra);
    box_start(ra->min_pt, ra->max_pt);
    const struct shell *s;
    ZU_LIST_FOR(s, shell, &r->s_hd) {
        NMG_CK_SHELL_A(s->sa_p);
        box_widen_box(ra->min_pt, ra->max_pt, s->sa_p->min_pt, s->sa_p->max_pt);
    }
}

}  // namespace

void nmg_rebound(struct model *m, const struct zn_tol *tol) {
    NMG_CK_MODEL(m);
    NMG_CK_TOL(tol);
    // Each face is boxed through the use it records (f->fu_p) and each loop through the use it
    // records (l->lu_p), so nothing is boxed twice. The face, shell and region boxes are gathered
    // from the boxes just made below them rather than through nmg_face_bb, nmg_shell_a and
    // nmg_region_a, which would box everything beneath them again.
    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        NMG_CK_REGION(r);
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            NMG_CK_SHELL(s);
            // The shell's box takes the box of the face of every faceuse, in list order. Where
            // each face's other use directly follows the use that boxes it (as faces are made),
            // taking each face's box as soon as it is made gives that same box, in the same
            // order, and the faceuses need not be walked again.
            point_t face_mn, face_mx;
            box_start(face_mn, face_mx);
            bool mates_follow = true;
            struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                NMG_CK_FACEUSE(fu);
                struct face *f = fu->f_p;
                NMG_CK_FACE(f);
                if (f->fu_p != fu) {
                    mates_follow = mates_follow && f->fu_p == fu->fumate_p &&
                                   fu->l.back == (const struct zu_list *)fu->fumate_p;
                    continue;
                }
                struct loopuse *lu;
                ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
                    NMG_CK_LOOPUSE(lu);
                    NMG_CK_LOOP(lu->l_p);
                    nmg_loop_a(lu->l_p, tol);
                }
                face_box_from_loops(f, tol);
                box_widen_box(face_mn, face_mx, f->min_pt, f->max_pt);
            }
            struct loopuse *lu;
            ZU_LIST_FOR(lu, loopuse, &s->lu_hd) {
                NMG_CK_LOOPUSE(lu);
                struct loop *l = lu->l_p;
                NMG_CK_LOOP(l);
                if (l->lu_p == lu) nmg_loop_a(l, tol);
            }
            shell_box_from_parts(s, tol, mates_follow, face_mn, face_mx);
        }
        region_box_from_shells(r, tol);
    }
}

namespace {

// Widens (mn, mx) by the points of the vertices that shell s uses: in its face loops, wire loops
// and wire edges, and its lone vertex. A vertex without a point adds nothing.
void box_widen_shell_verts(point_t mn, point_t mx, const struct shell *s) {
    auto widen_vu = [&](const struct vertexuse *vu) {
        NMG_CK_VERTEXUSE(vu);
        const struct vertex *v = vu->v_p;
        NMG_CK_VERTEX(v);
        if (v->vg_p) VMINMAX(mn, mx, v->vg_p->coord);
    };
    auto widen_lu = [&](const struct loopuse *lu) {
        NMG_CK_LOOPUSE(lu);
        if (!lu_has_edges(lu)) {
            widen_vu(reinterpret_cast<const struct vertexuse *>(lu->down_hd.forw));
            return;
        }
        const struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) widen_vu(eu->vu_p);
    };
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) widen_lu(lu);
    }
    const struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &s->lu_hd) widen_lu(lu);
    // Both uses of a wire edge are in the ring, so the start vertices cover both ends.
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &s->eu_hd) {
        NMG_CK_EDGEUSE(eu);
        widen_vu(eu->vu_p);
    }
    if (s->vu_p) widen_vu(s->vu_p);
}

}  // namespace

void nmg_model_bb(point_t min_pt, point_t max_pt, const struct model *m) {
    NMG_CK_MODEL(m);
    VSETALL(min_pt, MAX_FASTF);
    VSETALL(max_pt, -MAX_FASTF);
    const struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        NMG_CK_REGION(r);
        if (r->ra_p) {
            NMG_CK_REGION_A(r->ra_p);
            VMIN(min_pt, r->ra_p->min_pt);
            VMAX(max_pt, r->ra_p->max_pt);
            continue;
        }
        // A region made but not boxed yet counts through its shells: a shell's own box where
        // it has one, else the points of its vertices. Nothing is stored; the model stays as
        // it is.
        const struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            NMG_CK_SHELL(s);
            if (s->sa_p) {
                NMG_CK_SHELL_A(s->sa_p);
                VMIN(min_pt, s->sa_p->min_pt);
                VMAX(max_pt, s->sa_p->max_pt);
            } else {
                box_widen_shell_verts(min_pt, max_pt, s);
            }
        }
    }
}

/* ---- NURBS faces ---- */

namespace {

// The NURBS surface of fu's face; a face without one is fatal.
const struct face_g_snurb *fu_snurb(const struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    if (!f->g.magic_p) {
        zu_log("nmg_snurb_fu_get_norm: face has no geometry (%p)\n", (const void *)f);
        zu_bomb("nmg_snurb_fu_get_norm: bad face\n");
    }
    if (*f->g.magic_p != NMG_FACE_G_SNURB_MAGIC) {
        zu_log("nmg_snurb_fu_get_norm: face is not a NURB face (%p)\n", (const void *)f);
        zu_bomb("nmg_snurb_fu_get_norm: bad face\n");
    }
    return f->g.snurb_p;
}

}  // namespace

void nmg_snurb_fu_eval(const struct faceuse *fu, fastf_t u, fastf_t v, point_t pt_on_srf) {
    const struct face_g_snurb *srf = fu_snurb(fu);
    std::vector<fastf_t> buf = nurb_point_buffer(srf->pt_type);
    nmg_nurb_s_eval(srf, u, v, buf.data());
    const fastf_t *val = buf.data();
    if (RT_NURB_IS_PT_RATIONAL(srf->pt_type)) {
        const int nc = RT_NURB_EXTRACT_COORDS(srf->pt_type);
        const fastf_t w = val[nc - 1];
        const fastf_t inv = 1.0 / w;
        VSCALE(pt_on_srf, val, inv);
    } else {
        VMOVE(pt_on_srf, val);
    }
}

void nmg_snurb_fu_get_norm(const struct faceuse *fu, fastf_t u, fastf_t v, vect_t norm) {
    const struct face_g_snurb *srf = fu_snurb(fu);
    nmg_nurb_s_norm(srf, u, v, norm);
    if ((fu->orientation != OT_SAME) != (fu->f_p->flip != 0)) VREVERSE(norm, norm);
}

void nmg_snurb_fu_get_norm_at_vu(const struct faceuse *fu, const struct vertexuse *vu,
                                 vect_t norm) {
    NMG_CK_VERTEXUSE(vu);
    if (!vu->a.magic_p) {
        zu_log("nmg_snurb_fu_get_norm_at_vu: vertexuse does not have an attribute (%p)\n",
               (const void *)vu);
        zu_bomb("nmg_snurb_fu_get_norm_at_vu: bad VU\n");
    }
    if (*vu->a.magic_p != NMG_VERTEXUSE_A_CNURB_MAGIC) {
        zu_log("nmg_snurb_fu_get_norm_at_vu: vertexuse does not have a cnurb attribute (%p)\n",
               (const void *)vu);
        zu_bomb("nmg_snurb_fu_get_norm_at_vu: bad VU\n");
    }
    const struct vertexuse_a_cnurb *va = vu->a.cnurb_p;
    nmg_snurb_fu_get_norm(fu, va->param[0], va->param[1], norm);
}

int nmg_snurb_calc_lu_uv_orient(const struct loopuse *lu) {
    NMG_CK_LOOPUSE(lu);
    if (!lu_has_edges(lu)) zu_bomb("nmg_snurb_calc_lu_uv_orient: LU has no edges\n");
    if (*lu->up.magic_p != NMG_FACEUSE_MAGIC)
        zu_bomb("nmg_snurb_calc_lu_uv_orient: LU is not part of a faceuse\n");
    const struct faceuse *fu = lu->up.fu_p;
    NMG_CK_FACEUSE(fu);
    const struct face *f = fu->f_p;
    NMG_CK_FACE(f);
    if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_SNURB_MAGIC)
        zu_bomb("nmg_snurb_calc_lu_uv_orient: LU is not part of a SNURB face\n");

    // One point per straight edgeuse, five per curve
    size_t n_pts = 0;
    const struct edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        NMG_CK_EDGEUSE(eu);
        if (!eu->g.magic_p || *eu->g.magic_p != NMG_EDGE_G_CNURB_MAGIC)
            zu_bomb(
                "nmg_snurb_calc_lu_uv_orient: EU on NURB face does not have edge_g_cnurb "
                "geometry\n");
        n_pts += (eu->g.cnurb_p->order <= 0) ? 1 : 5;
    }
    point_t *pts = (point_t *)zu_calloc(n_pts, sizeof(point_t), "Orient_nurb_face_loops: pts");
    size_t k = 0;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
        const struct edge_g_cnurb *eg = eu->g.cnurb_p;
        if (eg->order <= 0) {
            const struct vertexuse *vu = eu->vu_p;
            if (!vu->a.magic_p || *vu->a.magic_p != NMG_VERTEXUSE_A_CNURB_MAGIC) {
                zu_free(pts, "nmg_snurb_calc_lu_uv_orient: pts");
                zu_bomb(
                    "Orient_nurb_face_loops: vertexuse in face_g_snurb faceuse doesn't have "
                    "edge_g_cnurb "
                    "attribute\n");
            }
            VMOVE(pts[k], vu->a.cnurb_p->param);
            k++;
            continue;
        }
        const int nc = RT_NURB_EXTRACT_COORDS(eg->pt_type);
        if (nc < 1 || eg->k.k_size < 1) {
            // A curve without coordinates or knots contributes nothing
            for (int i = 0; i < 5; i++, k++) VSETALL(pts[k], 0.0);
            continue;
        }
        const fastf_t k0 = eg->k.knots[0], kn = eg->k.knots[eg->k.k_size - 1];
        for (int i = 0; i < 5; i++, k++) {
            std::vector<fastf_t> buf = nurb_point_buffer(eg->pt_type);
            nmg_nurb_c_eval(eg, k0 + i * (kn - k0) / 5.0, buf.data());
            const fastf_t *c = buf.data();
            if (RT_NURB_IS_PT_RATIONAL(eg->pt_type)) {
                const fastf_t inv = 1.0 / c[nc - 1];
                for (int j = 0; j < 3 && j < nc - 1; j++) pts[k][j] = c[j] * inv;
            } else {
                for (int j = 0; j < 3 && j < nc; j++) pts[k][j] = c[j];
            }
        }
    }

    // Twice the signed area of the polygon, first point moved to the origin
    fastf_t area = 0.0;
    for (size_t i = 1; i + 1 < n_pts; i++) {
        const fastf_t xi = pts[i][X] - pts[0][X], yi = pts[i][Y] - pts[0][Y];
        const fastf_t xj = pts[i + 1][X] - pts[0][X], yj = pts[i + 1][Y] - pts[0][Y];
        area += xi * yj - yi * xj;
    }
    zu_free(pts, "nmg_snurb_calc_lu_uv_orient: pts");
    if (area > 0.0) return OT_SAME;
    if (area < 0.0) return OT_OPPOSITE;
    return OT_NONE;
}
