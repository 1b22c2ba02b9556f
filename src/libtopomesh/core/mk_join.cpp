// Joining and demoting NMG topology: loops and edges turned into wires and vertex loops, edgeuse
// pairs moved between edges, vertices merged, face and edge geometry shared, zero-length edges
// removed.
#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <zg/plane.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>

namespace {

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

// Logs one end of an edgeuse for the vertex mismatch report of nmg_je.
void log_end(const char *label, const struct edgeuse *eu) {
    const struct vertex *v = eu->vu_p->v_p;
    const fastf_t *p = (v && v->vg_p) ? v->vg_p->coord : nullptr;
    zu_log("%s (v=%p) (%g %g %g)\n", label, (const void *)v, p ? p[0] : 0.0, p ? p[1] : 0.0, p ? p[2] : 0.0);
}

}  // namespace

int nmg_demote_lu(struct loopuse *lu) {
    NMG_CK_LOOPUSE(lu);
    if (nmg_debug & NMG_DEBUG_CLASSIFY) zu_log("nmg_demote_lu(%p)\n", (void *)lu);
    const uint32_t child = NMG_LU_CHILD_MAGIC(lu);
    if (child == NMG_VERTEXUSE_MAGIC) zu_bomb("nmg_demote_lu() demoting loopuse of a single vertex\n");
    if (child != NMG_EDGEUSE_MAGIC) zu_bomb("nmg_demote_lu: bad loopuse child\n");

    struct shell *s;
    const uint32_t up = lu->up.magic_p ? *lu->up.magic_p : 0;
    if (up == NMG_FACEUSE_MAGIC)
        s = lu->up.fu_p->s_p;
    else if (up == NMG_SHELL_MAGIC)
        s = lu->up.s_p;
    else
        zu_bomb("nmg_find_s_of_lu() bad parent for loopuse\n");
    NMG_CK_SHELL(s);

    struct loopuse *lumate = lu->lumate_p;
    NMG_CK_LOOPUSE(lumate);
    while (!ZU_LIST_IS_EMPTY(&lu->down_hd)) {
        struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
        NMG_CK_EDGEUSE(eu);
        struct edgeuse *mate = eu->eumate_p;
        NMG_CK_EDGEUSE(mate);
        zu_list_dequeue(&mate->l);
        zu_list_append(&s->eu_hd, &mate->l);
        zu_list_dequeue(&eu->l);
        zu_list_append(&s->eu_hd, &eu->l);
        eu->up.s_p = s;
        mate->up.s_p = s;
    }
    if (!ZU_LIST_IS_EMPTY(&lumate->down_hd)) zu_bomb("nmg_demote_lu: loopuse mates don't have same # of edges\n");

    const int ret = nmg_klu(lu);
    if (basic_debug()) zu_log("nmg_demote_lu(lu=%p) returns %d\n", (void *)lu, ret);
    return ret;
}

int nmg_demote_eu(struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    if (!eu->up.magic_p || *eu->up.magic_p != NMG_SHELL_MAGIC) zu_bomb("nmg_demote_eu() up is not shell\n");
    struct shell *s = eu->up.s_p;
    NMG_CK_SHELL(s);
    struct vertex *ends[2] = {eu->vu_p->v_p, eu->eumate_p->vu_p->v_p};
    for (struct vertex *v : ends) {
        NMG_CK_VERTEX(v);
        if (!nmg_is_vertex_a_selfloop_in_shell(v, s)) (void)nmg_mlv(&s->l.magic, v, OT_SAME);
    }
    (void)nmg_keu(eu);
    // The result says whether the shell is left empty, not whether anything was demoted.
    const int ret = nmg_shell_is_empty(s);
    if (basic_debug()) zu_log("nmg_demote_eu(eu=%p) returns %d\n", (void *)eu, ret);
    return ret;
}

void nmg_je(struct edgeuse *eudst, struct edgeuse *eusrc) {
    NMG_CK_EDGEUSE(eudst);
    NMG_CK_EDGEUSE(eusrc);
    struct edgeuse *dstmate = eudst->eumate_p;
    struct edgeuse *srcmate = eusrc->eumate_p;
    NMG_CK_EDGEUSE(dstmate);
    NMG_CK_EDGEUSE(srcmate);
    if (basic_debug()) zu_log("nmg_je(eudst=%p, eusrc=%p)\n", (void *)eudst, (void *)eusrc);

    if (eusrc == eudst || eusrc == dstmate) {
        zu_log("nmg_je() moving edgeuse to itself\n");
        return;
    }
    if (eusrc->e_p == eudst->e_p && (eudst->radial_p == eusrc || eusrc->radial_p == eudst)) {
        zu_log("nmg_je() edgeuses already share edge\n");
        return;
    }

    const struct vertex *ds = eudst->vu_p->v_p, *de = dstmate->vu_p->v_p;
    const struct vertex *ss = eusrc->vu_p->v_p, *se = srcmate->vu_p->v_p;
    if (!((ss == de && se == ds) || (ss == ds && se == de))) {
        log_end("eusrc", eusrc);
        log_end("eusrc_mate", srcmate);
        log_end("eudst", eudst);
        log_end("eudst_mate", dstmate);
        zu_bomb("nmg_je() edgeuses do not share vertices, cannot share edge\n");
    }

    struct edge *old = eusrc->e_p;
    NMG_CK_EDGE(old);
    if (eusrc->radial_p == srcmate) {
        NMG_FREESTRUCT(old, edge);
    } else {
        if (old->eu_p == eusrc || old->eu_p == srcmate) old->eu_p = eusrc->radial_p;
        struct edgeuse *r1 = eusrc->radial_p;
        struct edgeuse *r2 = srcmate->radial_p;
        r1->radial_p = r2;
        r2->radial_p = r1;
    }
    eusrc->e_p = eudst->e_p;
    srcmate->e_p = eudst->e_p;

    struct edgeuse *dr = eudst->radial_p;
    eudst->radial_p = eusrc;
    eusrc->radial_p = eudst;
    srcmate->radial_p = dr;
    dr->radial_p = srcmate;
}

void nmg_unglueedge(struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    struct edgeuse *mate = eu->eumate_p;
    NMG_CK_EDGEUSE(mate);
    struct edge *old = eu->e_p;
    NMG_CK_EDGE(old);
    if (eu->radial_p == mate) {
        if (basic_debug()) zu_log("nmg_unglueedge(eu=%p) (nothing unglued)\n", (void *)eu);
        return;
    }
    struct model *m = nmg_find_model(&eu->l.magic);
    struct edge *e;
    NMG_GETSTRUCT(e, edge);
    e->magic = NMG_EDGE_MAGIC;
    e->eu_p = eu;
    e->is_real = 0;
    NMG_INCR_INDEX(e, m);

    if (old->eu_p == eu || old->eu_p == mate) old->eu_p = old->eu_p->radial_p;
    struct edgeuse *r1 = eu->radial_p;
    struct edgeuse *r2 = mate->radial_p;
    r1->radial_p = r2;
    r2->radial_p = r1;
    eu->radial_p = mate;
    mate->radial_p = eu;
    eu->e_p = e;
    mate->e_p = e;
    if (basic_debug()) zu_log("nmg_unglueedge(eu=%p)\n", (void *)eu);
}

void nmg_jv(struct vertex *v1, struct vertex *v2) {
    NMG_CK_VERTEX(v1);
    NMG_CK_VERTEX(v2);
    if (v1 == v2) return;
    while (!ZU_LIST_IS_EMPTY(&v2->vu_hd)) {
        struct vertexuse *vu = (struct vertexuse *)v2->vu_hd.forw;
        NMG_CK_VERTEXUSE(vu);
        zu_list_dequeue(&vu->l);
        zu_list_insert(&v1->vu_hd, &vu->l);
        vu->v_p = v1;
    }
    if (v2->vg_p) {
        NMG_CK_VERTEX_G(v2->vg_p);
        if (v1->vg_p) {
            NMG_FREESTRUCT(v2->vg_p, vertex_g);
        } else {
            v1->vg_p = v2->vg_p;
        }
        v2->vg_p = nullptr;
    }
    if (basic_debug()) zu_log("nmg_jv(v1=%p, v2=%p)\n", (void *)v1, (void *)v2);
    v2->magic = 0;
    NMG_FREESTRUCT(v2, vertex);
}

void nmg_jfg(struct face *f1, struct face *f2) {
    NMG_CK_FACE(f1);
    NMG_CK_FACE(f2);
    struct face_g_plane *fg1 = f1->g.plane_p;
    NMG_CK_FACE_G_PLANE(fg1);
    if (basic_debug()) zu_log("nmg_jfg(f1=%p, f2=%p)\n", (void *)f1, (void *)f2);

    struct face_g_plane *fg2 = f2->g.plane_p;
    if (!fg2) {
        f2->g.plane_p = fg1;
        f2->flip = f1->flip;
        if (f2->l.forw && f2->l.back && f2->l.forw != &f2->l) zu_list_dequeue(&f2->l);
        zu_list_insert(&fg1->f_hd, &f2->l);
        f2->l.magic = NMG_FACE_MAGIC;
        return;
    }
    NMG_CK_FACE_G_PLANE(fg2);
    if (fg2 == fg1) return;
    while (!ZU_LIST_IS_EMPTY(&fg2->f_hd)) {
        struct face *f = (struct face *)fg2->f_hd.forw;
        NMG_CK_FACE(f);
        zu_list_dequeue(&f->l);
        f->g.plane_p = fg1;
        zu_list_insert(&fg1->f_hd, &f->l);
        f->l.magic = NMG_FACE_MAGIC;
    }
    fg2->magic = 0;
    NMG_FREESTRUCT(fg2, face_g_plane);
}

void nmg_jeg(struct edge_g_lseg *dest_eg, struct edge_g_lseg *src_eg) {
    NMG_CK_EDGE_G_LSEG(dest_eg);
    NMG_CK_EDGE_G_LSEG(src_eg);
    if (basic_debug()) zu_log("nmg_jeg(src_eg=%p, dest_eg=%p)\n", (void *)src_eg, (void *)dest_eg);
    // Joining a line to itself leaves it as it is (moving its users would never empty it).
    if (dest_eg == src_eg) return;
    while (!ZU_LIST_IS_EMPTY(&src_eg->eu_hd2)) {
        struct zu_list *l2 = src_eg->eu_hd2.forw;
        NMG_CK_EDGEUSE2(l2);
        struct edgeuse *eu = NMG_EU_FROM_L2(l2);
        NMG_CK_EDGEUSE(eu);
        if (eu->g.lseg_p != src_eg) {
            zu_log("nmg_jeg() eu=%p, eu->g=%p != src_eg=%p??  dest_eg=%p\n", (void *)eu, (void *)eu->g.magic_p,
                   (void *)src_eg, (void *)dest_eg);
            zu_bomb("nmg_jeg() edge geometry fumble\n");
        }
        if (nmg_use_edge_g(eu, &dest_eg->l.magic)) break;
    }
}

int nmg_keu_zl(struct shell *s, const struct zn_tol *tol) {
    NMG_CK_SHELL(s);
    NMG_CK_TOL(tol);
    if (ZU_LIST_IS_EMPTY(&s->fu_hd)) return 0;

    int count = 0;
    bool shell_empty = false;
    struct faceuse *fu = (struct faceuse *)s->fu_hd.forw;
    while (&fu->l != &s->fu_hd) {
        NMG_CK_FACEUSE(fu);
        if (fu->orientation != OT_SAME) {
            fu = (struct faceuse *)fu->l.forw;
            continue;
        }
        bool fu_empty = false;
        struct loopuse *lu = (struct loopuse *)fu->lu_hd.forw;
        while (&lu->l != &fu->lu_hd) {
            NMG_CK_LOOPUSE(lu);
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) zu_bomb("loopuse does not contains edgeuse\n");
            bool lu_empty = false;
            struct edgeuse *eu = (struct edgeuse *)lu->down_hd.forw;
            while (&eu->l != &lu->down_hd) {
                NMG_CK_EDGEUSE(eu);
                struct vertex *v1 = eu->vu_p->v_p;
                struct vertex *v2 = eu->eumate_p->vu_p->v_p;
                bool zero = (v1 == v2);
                // Ends without points cannot be compared: such an edge is zero-length only when
                // both ends are one vertex.
                if (!zero && v1->vg_p && v2->vg_p && zg_pnt3_pnt3_equal(v1->vg_p->coord, v2->vg_p->coord, tol)) {
                    nmg_jv(v1, v2);
                    zero = true;
                }
                if (!zero) {
                    eu = (struct edgeuse *)eu->l.forw;
                    continue;
                }
                count++;
                if (nmg_keu(eu)) {
                    lu_empty = true;
                    break;
                }
                eu = (struct edgeuse *)lu->down_hd.forw;
            }
            if (lu_empty) {
                if (nmg_klu(lu)) {
                    fu_empty = true;
                    break;
                }
                lu = (struct loopuse *)fu->lu_hd.forw;
                continue;
            }
            lu = (struct loopuse *)lu->l.forw;
        }
        if (fu_empty) {
            if (nmg_kfu(fu)) {
                shell_empty = true;
                break;
            }
            fu = (struct faceuse *)s->fu_hd.forw;
            continue;
        }
        fu = (struct faceuse *)fu->l.forw;
    }
    if (shell_empty) zu_bomb("nmg_keu_zl(): removing zero length edgeuse resulted in an empty shell\n");
    return count;
}
