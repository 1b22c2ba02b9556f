// Normal repair of whole shells: a private copy of the shell is split into its solids, each solid
// is oriented outwards (voids towards their cavity), and the input's faces are turned to agree
// with their copies. Also moving shells between regions, turning a region into a model, testing
// faces against their loops and mirroring a model in the XZ plane.
#include <topomesh/nmg.h>
#include <topomesh/nmg_class.h>
#include <topomesh/nmg_close.h>
#include <topomesh/nmg_fix.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_manif.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <topomesh/nmg_shell.h>
#include <topomesh/nmg_tab.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <vector>

#include "core/clean_private.h"
#include "repair/fix_private.h"

using namespace nmg_clean;

namespace {

// The face normal of a faceuse: the plane's normal, negated for a flipped face and once more for
// a use that is not OT_SAME. False for a face without plane geometry.
bool fu_normal(const struct faceuse *fu, vect_t n) {
    plane_t pl;
    if (!fu_plane(fu, pl)) return false;
    VMOVE(n, pl);
    return true;
}

// The face uses of shell s2 around the edge of eu2 (eu2 first), each the use that faces the one
// before it, in radial order.
std::vector<struct edgeuse *> uses_of_shell_around(struct edgeuse *eu2, const struct shell *s2) {
    std::vector<struct edgeuse *> out;
    out.push_back(eu2);
    struct edgeuse *x = eu2->radial_p;
    while (x != eu2->eumate_p && x != eu2) {
        NMG_CK_EDGEUSE(x);
        if (nmg_find_s_of_eu(x) == s2 && nmg_find_fu_of_eu(x)) out.push_back(x);
        x = x->eumate_p->radial_p;
    }
    return out;
}

// Gives the uses of each other shell on an edge of the temporary region an edge of their own,
// so that every edge lies in one shell only. The uses keep their radial order: each joined use
// faces the one joined before it, as it did on the shared edge.
void separate_shared_edges(struct nmgregion *r, struct zu_list *vlfree) {
    struct zu_ptbl edges;
    nmg_edge_tabulate(&edges, &r->l.magic, vlfree);
    for (int64_t i = 0; i < edges.count; i++) {
        struct edge *e = (struct edge *)ZU_PTBL_GET(&edges, i);
        NMG_CK_EDGE(e);
        for (;;) {
            struct edgeuse *eu = e->eu_p;
            NMG_CK_EDGEUSE(eu);
            const struct shell *s1 = nmg_find_s_of_eu(eu);
            struct edgeuse *eu2 = nullptr;
            struct edgeuse *x = eu->eumate_p->radial_p;
            while (x != eu && x != eu->eumate_p) {
                NMG_CK_EDGEUSE(x);
                if (nmg_find_s_of_eu(x) != s1) {
                    eu2 = x;
                    break;
                }
                x = x->eumate_p->radial_p;
            }
            if (!eu2) break;
            const struct shell *s2 = nmg_find_s_of_eu(eu2);

            // A wire use of another shell simply leaves the edge.
            if (!nmg_find_fu_of_eu(eu2)) {
                nmg_unglueedge(eu2);
                continue;
            }
            std::vector<struct edgeuse *> uses = uses_of_shell_around(eu2, s2);
            for (struct edgeuse *u : uses) nmg_unglueedge(u);
            struct edgeuse *last = uses[0];
            for (size_t k = 1; k < uses.size(); k++) {
                nmg_je(last, uses[k]);
                last = uses[k]->eumate_p;
            }
        }
    }
    zu_ptbl_free(&edges);
}

// Turns an input face over to agree with its corrected copy. Its edgeuses trade places with
// their mates in the radial rings only where they sit the wrong way round (the use across runs
// the same way): a face whose orientation alone was wrong already sits right in its rings, and
// exchanging its radials there would break them.
void turn_input_face(struct faceuse *fu) {
    nmg_reverse_face(fu);
    struct loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        NMG_CK_LOOPUSE(lu);
        if (!is_edge_loop(lu)) continue;
        struct edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            NMG_CK_EDGEUSE(eu);
            struct edgeuse *mate = eu->eumate_p;
            struct edgeuse *p = eu->radial_p;
            if (p == mate || start_of(p) != start_of(eu)) continue;
            struct edgeuse *q = mate->radial_p;
            eu->radial_p = q;
            mate->radial_p = p;
            p->radial_p = mate;
            q->radial_p = eu;
        }
    }
}

// Checks a list link and its neighbours; a broken ring is fatal.
void ck_link(const struct zu_list *l, const char *what) {
    if (!l->forw || !l->back || l->forw->back != l || l->back->forw != l) {
        zu_log("nmg_mk_model_from_region: broken %s list link %p\n", what, (const void *)l);
        zu_bomb("nmg_mk_model_from_region: list link check failed\n");
    }
}

}  // namespace

void nmg_fix_normals(struct shell *s, struct zu_list *vlfree, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (basic_debug()) zu_log("nmg_fix_normals(s = %p)\n", (void *)s);

    // Only planar faces can be oriented here.
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        const struct face *f = fu->f_p;
        NMG_CK_FACE(f);
        if (!f->g.magic_p) {
            zu_log("nmg_fix_normals failed, found a face with no geometry (%p)\n", (const void *)f);
            return;
        }
        if (*f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) {
            zu_log("nmg_fix_normals: non-planar face found (%p)\n", (const void *)f);
            zu_log("\tcannot fix normals\n");
            return;
        }
    }

    // A shell that is plainly one solid gives a working copy of one piece, and a copy of one
    // piece only leads to orienting the input shell itself: do that without the copy.
    if (nmg_fix::shell_is_one_piece(s)) {
        nmg_connect_same_fu_orients(s);
        nmg_fix_decomposed_shell_normals(s, tol);
        return;
    }

    // The working copy: a model of its own holding a copy of s, split into its solids.
    struct model *m = s->r_p->m_p;
    NMG_CK_MODEL(m);
    struct nmgregion *tmp_r = nmg_mrsv(m);
    nmg_ks((struct shell *)tmp_r->s_hd.forw);
    const int64_t tbl_size = 3 * m->maxindex;
    void **trans_tbl = nullptr;
    struct shell *dup_s = nmg_dup_shell(s, &trans_tbl, vlfree, tol);
    (void)nmg_mv_shell_to_region(dup_s, tmp_r);
    struct model *tmp_m = nmg_mk_model_from_region(tmp_r, 0, vlfree);
    if (!tmp_m) {
        // Cannot happen for a fresh copy; leave the model as it was.
        zu_log("nmg_fix_normals: cannot make a model of the working copy\n");
        nmg_kr(tmp_r);
        zu_free(trans_tbl, "translate table");
        return;
    }
    // The copy's boxes matter only once it is split into several shells, and the split
    // recomputes them then.
    const int n = nmg_decompose_shell(dup_s, vlfree, tol);

    if (n == 1) {
        nmg_km(tmp_m);
        zu_free(trans_tbl, "translate table");
        nmg_connect_same_fu_orients(s);
        nmg_fix_decomposed_shell_normals(s, tol);
        return;
    }

    // Every solid gets edges of its own, then is oriented outwards.
    separate_shared_edges(tmp_r, vlfree);
    struct shell *s1;
    ZU_LIST_FOR(s1, shell, &tmp_r->s_hd) nmg_connect_same_fu_orients(s1);
    ZU_LIST_FOR(s1, shell, &tmp_r->s_hd) nmg_fix_decomposed_shell_normals(s1, tol);
    if (tmp_m->manifolds) zu_free(tmp_m->manifolds, "free manifolds table");
    tmp_m->manifolds = nmg_manifolds(tmp_m);

    // A solid inside an odd number of the others bounds a void.
    struct zu_ptbl voids;
    zu_ptbl_init(&voids, 8, "voids");
    bool undecided = false;
    ZU_LIST_FOR(s1, shell, &tmp_r->s_hd) {
        int inside = 0;
        const struct shell *s2;
        ZU_LIST_FOR(s2, shell, &tmp_r->s_hd) {
            if (s2 == s1) continue;
            const int cls = nmg_classify_s_vs_s(s1, s2, vlfree, tol);
            if (cls == NMG_CLASS_Unknown) {
                zu_log("nmg_fix_normals: nmg_classify_s_vs_s() failed for shells %p and %p\n",
                       (void *)s1, (const void *)s2);
                zu_log(
                    "   Continuing anyway (shell is likely to have incorrectly oriented "
                    "normals)\n");
                undecided = true;
                break;
            }
            if (cls == NMG_CLASS_AinB) inside++;
        }
        if (inside % 2) zu_ptbl_ins(&voids, s1);
        if (undecided) break;
    }

    // Each input face takes the orientation of its copy.
    nmg_connect_same_fu_orients(s);
    ZU_LIST_FOR(s1, shell, &tmp_r->s_hd) {
        const bool is_void = zu_ptbl_locate(&voids, s1) >= 0;
        const struct faceuse *cfu;
        ZU_LIST_FOR(cfu, faceuse, &s1->fu_hd) {
            if (cfu->orientation != OT_SAME) continue;
            struct faceuse *in_fu =
                cfu->index < tbl_size ? (struct faceuse *)trans_tbl[cfu->index] : nullptr;
            if (!in_fu) {
                zu_log("fu %p does not have correspondence in original shell\n", (const void *)cfu);
                nmg_pr_fu_briefly(cfu, "");
                continue;
            }
            NMG_CK_FACEUSE(in_fu);
            if (in_fu->orientation != OT_SAME) in_fu = in_fu->fumate_p;
            vect_t copy_n, in_n;
            if (!fu_normal(cfu, copy_n) || !fu_normal(in_fu, in_n)) continue;
            if (is_void) VREVERSE(copy_n, copy_n);
            if (VDOT(copy_n, in_n) < 0.0) turn_input_face(in_fu);
        }
    }

    zu_ptbl_free(&voids);
    zu_free(trans_tbl, "translation table");
    nmg_km(tmp_m);
}

struct model *nmg_mk_model_from_region(struct nmgregion *r, int reindex, struct zu_list *vlfree) {
    NMG_CK_REGION(r);
    struct model *old_m = r->m_p;
    NMG_CK_MODEL(old_m);

    int conflicts = 0;
    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &r->l.magic, vlfree);
    for (int64_t i = 0; i < verts.count; i++) {
        const struct vertex *v = (const struct vertex *)ZU_PTBL_GET(&verts, i);
        NMG_CK_VERTEX(v);
        const struct vertexuse *vu;
        ZU_LIST_FOR(vu, vertexuse, &v->vu_hd) {
            NMG_CK_VERTEXUSE(vu);
            const struct shell *vs = nmg_find_s_of_vu(vu);
            if (vs && vs->r_p == r) continue;
            const fastf_t *p = v->vg_p ? v->vg_p->coord : nullptr;
            zu_log("vertexuse %p (v=%p) at (%g %g %g) has use in another region\n",
                   (const void *)vu, (const void *)v, p ? p[0] : 0.0, p ? p[1] : 0.0,
                   p ? p[2] : 0.0);
            conflicts++;
        }
    }
    zu_ptbl_free(&verts);

    struct zu_ptbl edges;
    nmg_edge_tabulate(&edges, &r->l.magic, vlfree);
    for (int64_t i = 0; i < edges.count; i++) {
        const struct edge *e = (const struct edge *)ZU_PTBL_GET(&edges, i);
        NMG_CK_EDGE(e);
        const struct edgeuse *eu = e->eu_p;
        NMG_CK_EDGEUSE(eu);
        const struct edgeuse *x = eu;
        do {
            x = x->radial_p->eumate_p;
            NMG_CK_EDGEUSE(x);
            const struct shell *es = nmg_find_s_of_eu(x);
            if (es && es->r_p == r) continue;
            const struct vertex *a = start_of(eu), *b = end_of(eu);
            const fastf_t zero[3] = {0, 0, 0};
            const fastf_t *pa = a->vg_p ? a->vg_p->coord : zero;
            const fastf_t *pb = b->vg_p ? b->vg_p->coord : zero;
            zu_log("edgeuse %p (e=%p) at (%g %g %g)<->(%g %g %g0 has use in another region\n",
                   (const void *)eu, (const void *)e, pa[0], pa[1], pa[2], pb[0], pb[1], pb[2]);
            conflicts++;
        } while (x != eu);
    }
    zu_ptbl_free(&edges);

    if (conflicts) return nullptr;

    struct model *m = nmg_mm();
    ck_link(&r->l, "region");
    zu_list_dequeue(&r->l);
    zu_list_insert(&m->r_hd, &r->l);
    ck_link(&r->l, "region");
    r->m_p = m;

    if (reindex)
        nmg_m_reindex(m, 0);
    else
        m->maxindex = nmg_find_max_index(m) + 1;
    return m;
}

int nmg_mv_shell_to_region(struct shell *s, struct nmgregion *r) {
    NMG_CK_SHELL(s);
    NMG_CK_REGION(r);
    if (basic_debug()) zu_log("nmg_mv_shell_to_region(s=%p, r=%p)\n", (void *)s, (void *)r);
    if (s->r_p == r) {
        zu_log("nmg_mv_shell_to_region: Attempt to move shell to region it is already in\n");
        return 0;
    }
    if (nmg_find_model(&s->l.magic) != nmg_find_model(&r->l.magic))
        zu_bomb("nmg_mv_shell_to_region: Cannot move shell to a different model\n");

    struct nmgregion *old_r = s->r_p;
    NMG_CK_REGION(old_r);
    zu_list_dequeue(&s->l);
    zu_list_append(&r->s_hd, &s->l);
    s->r_p = r;
    return ZU_LIST_IS_EMPTY(&old_r->s_hd) ? 1 : 0;
}

int nmg_bad_face_normals(const struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) continue;
        vect_t fu_n;
        if (!fu_normal(fu, fu_n)) continue;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (lu->orientation != OT_SAME && lu->orientation != OT_OPPOSITE) continue;
            plane_t pl;
            if (!(nmg_loop_plane_area(lu, pl) > 0.0)) continue;
            if (lu->orientation == OT_OPPOSITE) VREVERSE(pl, pl);
            if (VDOT(fu_n, pl) < 0.0) return 1;
            break;
        }
    }
    return 0;
}

void nmg_mirror_model(struct model *m, struct zu_list *vlfree) {
    NMG_CK_MODEL(m);

    struct zu_ptbl verts;
    nmg_vertex_tabulate(&verts, &m->magic, vlfree);
    for (int64_t i = 0; i < verts.count; i++) {
        struct vertex *v = (struct vertex *)ZU_PTBL_GET(&verts, i);
        NMG_CK_VERTEX(v);
        if (v->vg_p) v->vg_p->coord[1] = -v->vg_p->coord[1];
    }
    zu_ptbl_free(&verts);

    const int64_t nflags = m->maxindex;
    char *flags = (char *)zu_calloc((size_t)nflags, 1, "nmg_mirror_model: flags");
    auto take = [&](int64_t index) {
        if (index < 0 || index >= nflags || flags[index]) return false;
        flags[index] = 1;
        return true;
    };
    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        NMG_CK_REGION(r);
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            NMG_CK_SHELL(s);
            struct faceuse *fu;
            ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
                NMG_CK_FACEUSE(fu);
                if (!take(fu->index)) continue;
                struct faceuse *mate = fu->fumate_p;
                NMG_CK_FACEUSE(mate);
                const int orient = fu->orientation;
                fu->orientation = mate->orientation;
                mate->orientation = orient;
                (void)take(mate->index);
                const struct face *f = fu->f_p;
                if (f->g.magic_p && *f->g.magic_p == NMG_FACE_G_PLANE_MAGIC &&
                    take(f->g.plane_p->index))
                    f->g.plane_p->N[1] = -f->g.plane_p->N[1];
            }
        }
    }
    zu_free(flags, "nmg_mirror_model: flags");
}
