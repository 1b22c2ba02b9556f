// A point against a closed shell: rejected by the shell's box, found on one of its faces, or
// classified by the in/out parity of rays fired from it; and a shell against another shell by box
// containment and sample points.
#include <math.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_rt.h>
#include <topomesh/nmg_tab.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <vector>

#include "class/class_private.h"
#include "class/face_index_private.h"
#include "core/fu_plane_private.h"

namespace {

// Ray directions, tried in this order until one gives a clear answer.
constexpr double kRayDirs[9][3] = {
    {3, 2, 1},    {1, 0, 0},  {0, 1, 0},  {0, 0, 1},  {1, 1, 1},
    {-3, -2, -1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1},
};
constexpr int kNumRayDirs = 9;

bool classify_dbg() {
    return (nmg_debug & NMG_DEBUG_CLASSIFY) != 0;
}

// True when pt lies more than d outside the box (min, max) on some axis.
bool outside_box(const point_t pt, const point_t min, const point_t max, double d) {
    for (int k = 0; k < 3; k++) {
        if (pt[k] < min[k] - d || pt[k] > max[k] + d) return true;
    }
    return false;
}

// Whether pt lies on face fu (an OT_SAME use) of the shell: within tolerance of its plane and
// inside its boundary.
bool pnt_on_face(const point_t pt, const struct faceuse *fu, struct zu_list *vlfree,
                 const struct zn_tol *tol) {
    // Only planar faces have a plane to measure against; others are left to the rays.
    plane_t pl;
    if (!nmgcore::planar_fu_plane(pl, fu)) return false;
    if (!(fabs(VDOT(pl, pt) - pl[W]) < tol->dist)) return false;
    const int c =
        nmg_class_pnt_fu_except(pt, fu, nullptr, nullptr, nullptr, nullptr, 0, 0, vlfree, tol);
    if (c == NMG_CLASS_AinB || c == NMG_CLASS_AonBanti) return true;
    if (c != NMG_CLASS_AoutB)
        zu_bomb(
            "nmg_class_pnt_s(): function nmg_class_pnt_fu_except returned AonBshared "
            "when it can only return AonBanti\n");
    return false;
}

// Whether pt lies on a face of s (within tolerance of its plane and inside its boundary).
bool pnt_on_some_face(const point_t pt, const struct shell *s, const struct model *m,
                      struct zu_list *vlfree, const struct zn_tol *tol) {
    // Within a classification pass only faces whose boxes hold the point can hold it.
    thread_local std::vector<const struct faceuse *> near;
    if (nmgclass::faces_near_point(s, pt, tol, near)) {
        for (const struct faceuse *fu : near)
            if (pnt_on_face(pt, fu, vlfree, tol)) return true;
        return false;
    }

    long *faces_seen = static_cast<long *>(
        zu_calloc((size_t)m->maxindex, sizeof(long), "nmg_class_pnt_s faces_seen[]"));
    bool on = false;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        const struct face *f = fu->f_p;
        NMG_CK_FACE(f);
        if (faces_seen[f->index]) continue;
        if (fu->orientation != OT_SAME) continue;
        faces_seen[f->index] = 1;
        if (pnt_on_face(pt, fu, vlfree, tol)) {
            on = true;
            break;
        }
    }
    zu_free(faces_seen, "nmg_class_pnt_s faces_seen[]");
    return on;
}

// Sample point of vertex v, or NULL when it has no geometry.
const fastf_t *vertex_pt(const struct vertex *v) {
    NMG_CK_VERTEX(v);
    if (!v->vg_p) return nullptr;
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

// Classifies the start and end vertices of eu against s; true with *cls set when either gives
// a clear in or out.
bool classify_eu_ends(const struct edgeuse *eu, const struct shell *s, int *cls,
                      struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_EDGEUSE(eu);
    const struct vertex *ends[2] = {eu->vu_p->v_p, eu->eumate_p->vu_p->v_p};
    for (const struct vertex *v : ends) {
        const fastf_t *pt = vertex_pt(v);
        if (!pt) continue;
        const int c = nmg_class_pnt_s(pt, s, 0, vlfree, tol);
        if (c == NMG_CLASS_AinB || c == NMG_CLASS_AoutB) {
            *cls = c;
            return true;
        }
    }
    return false;
}

// The first edgeuse of loopuse lu, or NULL when it is a vertex loop.
const struct edgeuse *first_eu(const struct loopuse *lu) {
    NMG_CK_LOOPUSE(lu);
    if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) return nullptr;
    return reinterpret_cast<const struct edgeuse *>(lu->down_hd.forw);
}

}  // namespace

int nmg_class_pnt_s(const point_t pt, const struct shell *s, const int in_out_only,
                    struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_REGION(s->r_p);
    const struct model *m = s->r_p->m_p;
    NMG_CK_MODEL(m);
    NMG_CK_TOL(tol);
    if (classify_dbg())
        zu_log("nmg_class_pnt_s(): pt=(%g, %g, %g), s=%p\n", V3ARGS(pt), (const void *)s);

    // Points clear of the shell's box are outside without further work.
    NMG_CK_SHELL_A(s->sa_p);
    if (outside_box(pt, s->sa_p->min_pt, s->sa_p->max_pt, tol->dist)) {
        if (classify_dbg()) zu_log("nmg_class_pnt_s(): OUT, point not in RPP\n");
        return NMG_CLASS_AoutB;
    }

    int cls = NMG_CLASS_Unknown;
    int tries = 0;
    if (!in_out_only && pnt_on_some_face(pt, s, m, vlfree, tol)) {
        cls = NMG_CLASS_AonBanti;
    } else {
        // Fire rays long enough to leave the whole model, until one gives a clear parity.
        const struct region_a *ra = s->r_p->ra_p;
        NMG_CK_REGION_A(ra);
        const double region_diameter = zg_dist_pnt3_pnt3(ra->min_pt, ra->max_pt);
        point_t m_min, m_max;
        nmg_model_bb(m_min, m_max, m);
        const double scale = 1.25 * zg_dist_pnt3_pnt3(m_min, m_max);
        for (tries = 1; tries <= kNumRayDirs; tries++) {
            vect_t dir;
            VMOVE(dir, kRayDirs[tries - 1]);
            VUNITIZE(dir);
            if (classify_dbg())
                zu_log("nmg_class_pnt_s(): Pt=(%g, %g, %g) dir=(%g, %g, %g), reg_diam=%g\n",
                       V3ARGS(pt), V3ARGS(dir), region_diameter);
            struct xray ray = {};
            VMOVE(ray.r_pt, pt);
            VSCALE(ray.r_dir, dir, scale);
            cls = nmg_class_ray_vs_shell(&ray, s, in_out_only, vlfree, tol);
            if (cls == NMG_CLASS_AonBshared)
                zu_bomb(
                    "nmg_class_pnt_s(): function nmg_class_ray_vs_shell returned AonBshared "
                    "when it can only return AonBanti\n");
            if (cls != NMG_CLASS_Unknown) break;
        }
    }

    if (classify_dbg())
        zu_log("nmg_class_pnt_s(): returning %s, s=%p, tries=%d\n", nmg_class_name(cls),
               (const void *)s, tries);
    return cls;
}

int nmg_classify_s_vs_s(const struct shell *s2, const struct shell *s, struct zu_list *vlfree,
                        const struct zn_tol *tol) {
    NMG_CK_SHELL(s2);
    NMG_CK_SHELL(s);
    NMG_CK_SHELL_A(s2->sa_p);
    NMG_CK_SHELL_A(s->sa_p);
    NMG_CK_TOL(tol);
    nmgclass::ClassifyPass pass;

    // A shell whose box is not contained in the other's box cannot be inside it.
    for (int k = 0; k < 3; k++) {
        if (s2->sa_p->min_pt[k] < s->sa_p->min_pt[k]) return NMG_CLASS_AoutB;
        if (s2->sa_p->max_pt[k] > s->sa_p->max_pt[k]) return NMG_CLASS_AoutB;
    }

    int cls = NMG_CLASS_Unknown;

    // A few cheap samples first: the ends of the first edge of the first face, wire loop and
    // wire edge, and the lone vertex.
    if (!ZU_LIST_IS_EMPTY(&s2->fu_hd)) {
        const struct faceuse *fu = reinterpret_cast<const struct faceuse *>(s2->fu_hd.forw);
        NMG_CK_FACEUSE(fu);
        if (!ZU_LIST_IS_EMPTY(&fu->lu_hd)) {
            const struct edgeuse *eu =
                first_eu(reinterpret_cast<const struct loopuse *>(fu->lu_hd.forw));
            if (eu && classify_eu_ends(eu, s, &cls, vlfree, tol)) return cls;
        }
    }
    if (!ZU_LIST_IS_EMPTY(&s2->lu_hd)) {
        const struct edgeuse *eu =
            first_eu(reinterpret_cast<const struct loopuse *>(s2->lu_hd.forw));
        if (eu && classify_eu_ends(eu, s, &cls, vlfree, tol)) return cls;
    }
    if (!ZU_LIST_IS_EMPTY(&s2->eu_hd)) {
        const struct edgeuse *eu = reinterpret_cast<const struct edgeuse *>(s2->eu_hd.forw);
        if (classify_eu_ends(eu, s, &cls, vlfree, tol)) return cls;
    }
    if (s2->vu_p) {
        NMG_CK_VERTEXUSE(s2->vu_p);
        const fastf_t *pt = vertex_pt(s2->vu_p->v_p);
        if (pt) {
            const int c = nmg_class_pnt_s(pt, s, 0, vlfree, tol);
            if (c == NMG_CLASS_AinB || c == NMG_CLASS_AoutB) return c;
        }
    }

    // Then every vertex of s2 in turn.
    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &s2->l.magic, vlfree);
    for (int64_t i = 0; i < verts.count; i++) {
        const fastf_t *pt = vertex_pt(static_cast<const struct vertex *>(ZU_PTBL_GET(&verts, i)));
        if (!pt) continue;
        const int c = nmg_class_pnt_s(pt, s, 0, vlfree, tol);
        if (c == NMG_CLASS_AinB || c == NMG_CLASS_AoutB) {
            cls = c;
            break;
        }
    }
    zu_ptbl_free(&verts);
    return cls;
}
