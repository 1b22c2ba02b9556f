// Killing NMG topology: each kill frees a record with everything it owns, frees shared records
// whose last user goes with it, and reports whether the parent it left is now empty.
#include <topomesh/nmg.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

namespace {

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

// Frees a vertex and its point once no vertexuse refers to it any more.
void free_vertex_if_unused(struct vertex *v) {
    if (!ZU_LIST_IS_EMPTY(&v->vu_hd)) return;
    if (v->vg_p) {
        NMG_CK_VERTEX_G(v->vg_p);
        NMG_FREESTRUCT(v->vg_p, vertex_g);
    }
    NMG_FREESTRUCT(v, vertex);
}

// Takes the face off its geometry's f_hd and frees the geometry when the face was its last user.
void release_face_geometry(struct face *f) {
    if (!f->g.magic_p) return;
    const uint32_t *gm = f->g.magic_p;
    if (((uintptr_t)gm & 7) != 0 ||
        (*gm != NMG_FACE_G_PLANE_MAGIC && *gm != NMG_FACE_G_SNURB_MAGIC))
        zu_bomb("nmg_kfg() bad magic\n");
    struct zu_list *f_hd =
        (*gm == NMG_FACE_G_PLANE_MAGIC) ? &f->g.plane_p->f_hd : &f->g.snurb_p->f_hd;
    zu_list_dequeue(&f->l);
    zu_list_init_magic(&f->l, NMG_FACE_MAGIC);
    if (ZU_LIST_IS_EMPTY(f_hd)) {
        if (*gm == NMG_FACE_G_SNURB_MAGIC) {
            struct face_g_snurb *sp = f->g.snurb_p;
            zu_free(sp->u.knots, "nmg_kfg snurb u knots[]");
            zu_free(sp->v.knots, "nmg_kfg snurb v knots[]");
            zu_free(sp->ctl_points, "nmg_kfg snurb ctl_points[]");
            NMG_FREESTRUCT(sp, face_g_snurb);
        } else {
            NMG_FREESTRUCT(f->g.plane_p, face_g_plane);
        }
    }
    f->g.magic_p = NULL;
}

}  // namespace

int nmg_kvu(struct vertexuse *vu) {
    if (!vu) return 1;
    NMG_CK_VERTEXUSE(vu);

    // The vertexuse owns its attribute.
    if (vu->a.magic_p) {
        NMG_CK_VERTEXUSE_A_EITHER(vu->a.magic_p);
        if (*vu->a.magic_p == NMG_VERTEXUSE_A_PLANE_MAGIC)
            NMG_FREESTRUCT(vu->a.plane_p, vertexuse_a_plane);
        else
            NMG_FREESTRUCT(vu->a.cnurb_p, vertexuse_a_cnurb);
        vu->a.magic_p = NULL;
    }

    // Leave the vertex, which goes too when this was its last use.
    if (vu->v_p) {
        struct vertex *v = vu->v_p;
        NMG_CK_VERTEX(v);
        zu_list_dequeue(&vu->l);
        vu->v_p = NULL;
        free_vertex_if_unused(v);
    }

    int ret;
    if (!vu->up.magic_p) {
        ret = 0;
    } else {
        switch (*vu->up.magic_p) {
            case NMG_EDGEUSE_MAGIC:
                vu->up.eu_p->vu_p = NULL;
                ret = 1;
                break;
            case NMG_LOOPUSE_MAGIC:
                ZU_LIST_INIT(&vu->up.lu_p->down_hd);
                ret = 1;
                break;
            case NMG_SHELL_MAGIC:
                vu->up.s_p->vu_p = NULL;
                ret = nmg_shell_is_empty(vu->up.s_p);
                break;
            default:
                zu_bomb("nmg_kvu() killing vertexuse of unknown parent?\n");
        }
    }

    if (basic_debug()) zu_log("nmg_kvu(vu=%p) ret=%d\n", (void *)vu, ret);
    NMG_FREESTRUCT(vu, vertexuse);
    return ret;
}

int nmg_kfu(struct faceuse *fu1) {
    if (!fu1) return 1;
    NMG_CK_FACEUSE(fu1);
    struct faceuse *fu2 = fu1->fumate_p;
    NMG_CK_FACEUSE(fu2);
    struct shell *s = fu1->s_p;
    NMG_CK_SHELL(s);
    if (fu1->f_p != fu2->f_p) zu_bomb("nmg_kfu() faceuse mates do not share face!\n");
    struct face *f = fu1->f_p;
    NMG_CK_FACE(f);

    // Each nmg_klu also takes the mate loopuse off fu2.
    while (!ZU_LIST_IS_EMPTY(&fu1->lu_hd)) {
        struct loopuse *lu = (struct loopuse *)fu1->lu_hd.forw;
        NMG_CK_LOOPUSE(lu);
        (void)nmg_klu(lu);
    }

    release_face_geometry(f);
    NMG_FREESTRUCT(f, face);
    fu1->f_p = NULL;
    fu2->f_p = NULL;

    zu_list_dequeue(&fu1->l);
    if (ZU_LIST_IS_EMPTY(&s->fu_hd)) zu_bomb("nmg_kfu() faceuse mate not in parent shell?\n");
    zu_list_dequeue(&fu2->l);

    int ret = nmg_shell_is_empty(s);
    if (basic_debug()) zu_log("nmg_kfu(fu1=%p) fu2=%p ret=%d\n", (void *)fu1, (void *)fu2, ret);
    NMG_FREESTRUCT(fu1, faceuse);
    NMG_FREESTRUCT(fu2, faceuse);
    return ret;
}

int nmg_klu(struct loopuse *lu1) {
    if (!lu1) return 1;
    NMG_CK_LOOPUSE(lu1);
    struct loopuse *lu2 = lu1->lumate_p;
    NMG_CK_LOOPUSE(lu2);
    if (lu1->l_p != lu2->l_p) zu_bomb("nmg_klu() loopmates do not share loop!\n");
    struct loop *l = lu1->l_p;
    NMG_CK_LOOP(l);
    if (!lu1->up.magic_p || !lu2->up.magic_p || *lu1->up.magic_p != *lu2->up.magic_p)
        zu_bomb("nmg_klu() loopuses do not have same type of parent!\n");
    uint32_t child = NMG_LU_CHILD_MAGIC(lu1);
    if (child != NMG_LU_CHILD_MAGIC(lu2))
        zu_bomb("nmg_klu() loopuses do not have same type of child!\n");

    switch (child) {
        case NMG_VERTEXUSE_MAGIC: {
            struct vertexuse *vu2 = (struct vertexuse *)lu2->down_hd.forw;
            (void)nmg_kvu((struct vertexuse *)lu1->down_hd.forw);
            (void)nmg_kvu(vu2);
            break;
        }
        case ZU_LIST_HEAD_MAGIC:
            break;
        case NMG_EDGEUSE_MAGIC:
            // Each nmg_keu also takes the mate edgeuse off lu2.
            while (!ZU_LIST_IS_EMPTY(&lu1->down_hd))
                (void)nmg_keu((struct edgeuse *)lu1->down_hd.forw);
            break;
        default:
            zu_log("nmg_klu(%p) magic=%s\n", (void *)lu1, zu_identify_magic(child));
            zu_bomb("nmg_klu: unknown type for loopuse child\n");
    }

    int ret;
    switch (*lu1->up.magic_p) {
        case NMG_FACEUSE_MAGIC: {
            struct faceuse *fu = lu1->up.fu_p;
            zu_list_dequeue(&lu1->l);
            zu_list_dequeue(&lu2->l);
            ret = ZU_LIST_IS_EMPTY(&fu->lu_hd);
            break;
        }
        case NMG_SHELL_MAGIC: {
            struct shell *s = lu1->up.s_p;
            zu_list_dequeue(&lu1->l);
            zu_list_dequeue(&lu2->l);
            ret = nmg_shell_is_empty(s);
            break;
        }
        default:
            zu_bomb("nmg_klu() unknown parent for loopuse\n");
    }

    if (l->lg_p) {
        NMG_CK_LOOP_A(l->lg_p);
        NMG_FREESTRUCT(l->lg_p, loop_a);
    }
    NMG_FREESTRUCT(l, loop);

    if (basic_debug()) zu_log("nmg_klu(lu1=%p) lu2=%p ret=%d\n", (void *)lu1, (void *)lu2, ret);
    NMG_FREESTRUCT(lu1, loopuse);
    NMG_FREESTRUCT(lu2, loopuse);
    return ret;
}

int nmg_keg(struct edgeuse *eu) {
    if (!eu) return 1;
    NMG_CK_EDGEUSE(eu);
    if (!eu->g.magic_p) return 1;

    switch (*eu->g.magic_p) {
        case NMG_EDGE_G_CNURB_MAGIC: {
            struct edge_g_cnurb *eg = eu->g.cnurb_p;
            eu->g.magic_p = NULL;
            if (!ZU_LIST_IS_EMPTY(&eg->eu_hd2)) return 0;
            if (eg->order != 0) {
                zu_free(eg->k.knots, "nmg_keg cnurb knots[]");
                zu_free(eg->ctl_points, "nmg_keg cnurb ctl_points[]");
            }
            NMG_FREESTRUCT(eg, edge_g_cnurb);
            return 1;
        }
        case NMG_EDGE_G_LSEG_MAGIC: {
            struct edge_g_lseg *eg = eu->g.lseg_p;
            eu->g.magic_p = NULL;
            if (!ZU_LIST_IS_EMPTY(&eg->eu_hd2)) return 0;
            NMG_FREESTRUCT(eg, edge_g_lseg);
            return 1;
        }
        default:
            return 1;
    }
}

int nmg_keu(struct edgeuse *eu1) {
    if (!eu1) return 0;
    NMG_CK_EDGEUSE(eu1);
    struct edgeuse *eu2 = eu1->eumate_p;
    NMG_CK_EDGEUSE(eu2);
    if (eu1->e_p != eu2->e_p) zu_bomb("nmg_keu() edgeuse pair does not share edge\n");
    struct edge *e = eu1->e_p;
    NMG_CK_EDGE(e);

    // The edge goes with its only use; otherwise close the radial ring over the pair.
    if (eu1->radial_p == eu2) {
        NMG_FREESTRUCT(e, edge);
        eu1->e_p = NULL;
        eu2->e_p = NULL;
    } else {
        struct edgeuse *r1 = eu1->radial_p;
        struct edgeuse *r2 = eu2->radial_p;
        NMG_CK_EDGEUSE(r1);
        NMG_CK_EDGEUSE(r2);
        r1->radial_p = r2;
        r2->radial_p = r1;
        if (e->eu_p == eu1 || e->eu_p == eu2) e->eu_p = r1;
    }

    // Leave the edge geometry, which goes with its last user.
    struct edgeuse *pair[2] = {eu1, eu2};
    for (struct edgeuse *eu : pair) {
        if (!eu->g.magic_p) continue;
        NMG_CK_EDGE_G_EITHER(eu->g.magic_p);
        zu_list_dequeue(&eu->l2);
        zu_list_init_magic(&eu->l2, NMG_EDGEUSE2_MAGIC);
        (void)nmg_keg(eu);
    }

    int ret;
    if (!eu1->up.magic_p) zu_bomb("nmg_keu() bad up pointer\n");
    switch (*eu1->up.magic_p) {
        case NMG_SHELL_MAGIC: {
            struct shell *s = eu1->up.s_p;
            if (eu2->up.s_p != s) zu_bomb("nmg_keu() edgeuses don't share parent shell\n");
            zu_list_dequeue(&eu1->l);
            zu_list_dequeue(&eu2->l);
            ret = nmg_shell_is_empty(s);
            break;
        }
        case NMG_LOOPUSE_MAGIC: {
            struct loopuse *lu1 = eu1->up.lu_p;
            struct loopuse *lu2 = eu2->up.lu_p;
            NMG_CK_LOOPUSE(lu2);
            if (lu1 == lu2) zu_bomb("nmg_keu() edgeuses on same loopuse\n");
            if (lu1->lumate_p != lu2 || lu2->lumate_p != lu1) {
                zu_log("nmg_keu() lu1=%p, mate=%p\n", (void *)lu1, (void *)lu1->lumate_p);
                zu_log("nmg_keu() lu2=%p, mate=%p\n", (void *)lu2, (void *)lu2->lumate_p);
                zu_bomb("nmg_keu() edgeuse mates don't belong to loopuse mates\n");
            }
            zu_list_dequeue(&eu1->l);
            zu_list_dequeue(&eu2->l);
            ret = ZU_LIST_IS_EMPTY(&lu1->down_hd);
            break;
        }
        default:
            zu_bomb("nmg_keu() bad up pointer\n");
    }

    (void)nmg_kvu(eu1->vu_p);
    (void)nmg_kvu(eu2->vu_p);

    if (basic_debug()) zu_log("nmg_keu(eu1=%p) eu2=%p ret=%d\n", (void *)eu1, (void *)eu2, ret);
    NMG_FREESTRUCT(eu1, edgeuse);
    NMG_FREESTRUCT(eu2, edgeuse);
    return ret;
}

int nmg_ks(struct shell *s) {
    if (!s) return 0;
    NMG_CK_SHELL(s);

    while (!ZU_LIST_IS_EMPTY(&s->fu_hd)) (void)nmg_kfu((struct faceuse *)s->fu_hd.forw);
    while (!ZU_LIST_IS_EMPTY(&s->lu_hd)) (void)nmg_klu((struct loopuse *)s->lu_hd.forw);
    while (!ZU_LIST_IS_EMPTY(&s->eu_hd)) (void)nmg_keu((struct edgeuse *)s->eu_hd.forw);
    if (s->vu_p) (void)nmg_kvu(s->vu_p);

    struct nmgregion *r = s->r_p;
    if (r) NMG_CK_REGION(r);
    zu_list_dequeue(&s->l);
    if (s->sa_p) {
        NMG_CK_SHELL_A(s->sa_p);
        NMG_FREESTRUCT(s->sa_p, shell_a);
    }
    if (basic_debug()) zu_log("nmg_ks(s=%p)\n", (void *)s);
    NMG_FREESTRUCT(s, shell);
    return (r && ZU_LIST_IS_EMPTY(&r->s_hd)) ? 1 : 0;
}

int nmg_kr(struct nmgregion *r) {
    if (!r) return 0;
    NMG_CK_REGION(r);

    while (!ZU_LIST_IS_EMPTY(&r->s_hd)) (void)nmg_ks((struct shell *)r->s_hd.forw);

    struct model *m = r->m_p;
    if (m) NMG_CK_MODEL(m);
    zu_list_dequeue(&r->l);
    if (r->ra_p) {
        NMG_CK_REGION_A(r->ra_p);
        NMG_FREESTRUCT(r->ra_p, region_a);
    }
    if (basic_debug()) zu_log("nmg_kr(r=%p)\n", (void *)r);
    NMG_FREESTRUCT(r, nmgregion);

    if (m && ZU_LIST_IS_EMPTY(&m->r_hd)) {
        m->maxindex = 1;
        return 1;
    }
    return 0;
}

void nmg_km(struct model *m) {
    if (!m) return;
    NMG_CK_MODEL(m);

    while (!ZU_LIST_IS_EMPTY(&m->r_hd)) (void)nmg_kr((struct nmgregion *)m->r_hd.forw);

    if (m->manifolds) {
        zu_free(m->manifolds, "free manifolds table");
        m->manifolds = NULL;
    }
    if (basic_debug()) zu_log("nmg_km(m=%p)\n", (void *)m);
    NMG_FREESTRUCT(m, model);
}
