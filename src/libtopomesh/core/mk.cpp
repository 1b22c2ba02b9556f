// Making NMG topology: models, regions, shells, vertexuses, vertex loops, wire edges, wire loops
// and faces. Every maker allocates complete use pairs, numbers each new record from the model's
// maxindex in allocation order and links it into its rings before it returns.
#include <topomesh/nmg.h>
#include <topomesh/nmg_info.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_pr.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

namespace {

bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

// The magic word a parent pointer leads to; 0 for a null or misaligned pointer.
uint32_t parent_magic(const uint32_t *p) {
    if (!p || ((uintptr_t)p & 7) != 0) return 0;
    return *p;
}

// Makes a new edge and its two edgeuses (edge, edgeuse 1, edgeuse 2, in index order), mates and
// radial to each other, with no parent and no vertexuse yet.
struct edgeuse *make_edge_pair(struct model *m) {
    struct edge *e;
    struct edgeuse *eu1, *eu2;
    NMG_GETSTRUCT(e, edge);
    NMG_INCR_INDEX(e, m);
    NMG_GETSTRUCT(eu1, edgeuse);
    NMG_INCR_INDEX(eu1, m);
    NMG_GETSTRUCT(eu2, edgeuse);
    NMG_INCR_INDEX(eu2, m);

    e->magic = NMG_EDGE_MAGIC;
    e->eu_p = eu1;
    e->is_real = 0;

    struct edgeuse *pair[2] = {eu1, eu2};
    for (struct edgeuse *eu : pair) {
        zu_list_init_magic(&eu->l, NMG_EDGEUSE_MAGIC);
        zu_list_init_magic(&eu->l2, NMG_EDGEUSE2_MAGIC);
        eu->e_p = e;
        eu->orientation = OT_NONE;
        eu->g.magic_p = NULL;
    }
    eu1->eumate_p = eu2;
    eu1->radial_p = eu2;
    eu2->eumate_p = eu1;
    eu2->radial_p = eu1;
    return eu1;
}

// Makes a new loop and its two loopuses (loop, loopuse 1, loopuse 2, in index order), mates with
// the given orientation and empty children, not yet linked to a parent.
struct loopuse *make_loop_pair(struct model *m, int orientation) {
    struct loop *l;
    struct loopuse *lu1, *lu2;
    NMG_GETSTRUCT(l, loop);
    NMG_INCR_INDEX(l, m);
    NMG_GETSTRUCT(lu1, loopuse);
    NMG_INCR_INDEX(lu1, m);
    NMG_GETSTRUCT(lu2, loopuse);
    NMG_INCR_INDEX(lu2, m);

    l->magic = NMG_LOOP_MAGIC;
    l->lu_p = lu1;
    l->lg_p = NULL;

    struct loopuse *pair[2] = {lu1, lu2};
    for (struct loopuse *lu : pair) {
        zu_list_init_magic(&lu->l, NMG_LOOPUSE_MAGIC);
        ZU_LIST_INIT(&lu->down_hd);
        lu->l_p = l;
        lu->orientation = orientation;
    }
    lu1->lumate_p = lu2;
    lu2->lumate_p = lu1;
    return lu1;
}

// The vertexuse that starts a new edgeuse of shell s: a new use of v when given, else the
// shell's lone vertexuse when it has one, else the first use of a new vertex.
struct vertexuse *edge_end_vertexuse(struct vertex *v, struct edgeuse *eu, struct shell *s,
                                     struct model *m) {
    if (v) return nmg_mvu(v, &eu->l.magic, m);
    if (s->vu_p) {
        struct vertexuse *vu = s->vu_p;
        NMG_CK_VERTEXUSE(vu);
        s->vu_p = NULL;
        vu->up.eu_p = eu;
        return vu;
    }
    return nmg_mvvu(&eu->l.magic, m);
}

}  // namespace

struct model *nmg_mm(void) {
    struct model *m;
    NMG_GETSTRUCT(m, model);
    m->magic = NMG_MODEL_MAGIC;
    ZU_LIST_INIT(&m->r_hd);
    m->manifolds = NULL;
    m->index = 0;
    m->maxindex = 1;
    if (basic_debug()) zu_log("nmg_mm() returns model %p\n", (void *)m);
    return m;
}

struct model *nmg_mmr(void) {
    struct model *m = nmg_mm();
    struct nmgregion *r;
    NMG_GETSTRUCT(r, nmgregion);
    NMG_INCR_INDEX(r, m);
    zu_list_init_magic(&r->l, NMG_REGION_MAGIC);
    r->m_p = m;
    r->ra_p = NULL;
    ZU_LIST_INIT(&r->s_hd);
    zu_list_append(&m->r_hd, &r->l);
    if (basic_debug()) zu_log("nmg_mmr() returns model %p with region %p\n", (void *)m, (void *)r);
    return m;
}

struct nmgregion *nmg_mrsv(struct model *m) {
    NMG_CK_MODEL(m);
    struct nmgregion *r;
    NMG_GETSTRUCT(r, nmgregion);
    NMG_INCR_INDEX(r, m);
    zu_list_init_magic(&r->l, NMG_REGION_MAGIC);
    r->m_p = m;
    r->ra_p = NULL;
    ZU_LIST_INIT(&r->s_hd);

    (void)nmg_msv(r);

    zu_list_append(&m->r_hd, &r->l);
    if (basic_debug()) zu_log("nmg_mrsv(m=%p) returns r=%p\n", (void *)m, (void *)r);
    return r;
}

struct shell *nmg_msv(struct nmgregion *r) {
    NMG_CK_REGION(r);
    struct model *m = r->m_p;
    NMG_CK_MODEL(m);

    struct shell *s;
    NMG_GETSTRUCT(s, shell);
    NMG_INCR_INDEX(s, m);
    zu_list_init_magic(&s->l, NMG_SHELL_MAGIC);
    s->r_p = r;
    zu_list_append(&r->s_hd, &s->l);
    ZU_LIST_INIT(&s->fu_hd);
    ZU_LIST_INIT(&s->lu_hd);
    ZU_LIST_INIT(&s->eu_hd);
    s->sa_p = NULL;
    s->vu_p = NULL;

    s->vu_p = nmg_mvvu(&s->l.magic, m);
    if (basic_debug())
        zu_log("nmg_msv(r=%p) returns s=%p, vu=%p\n", (void *)r, (void *)s, (void *)s->vu_p);
    return s;
}

struct vertexuse *nmg_mvvu(uint32_t *upptr, struct model *m) {
    NMG_CK_MODEL(m);
    struct vertex *v;
    NMG_GETSTRUCT(v, vertex);
    NMG_INCR_INDEX(v, m);
    v->magic = NMG_VERTEX_MAGIC;
    ZU_LIST_INIT(&v->vu_hd);
    v->vg_p = NULL;

    struct vertexuse *vu = nmg_mvu(v, upptr, m);
    if (basic_debug())
        zu_log("nmg_mvvu(upptr=%p, m=%p) returns vu=%p\n", (void *)upptr, (void *)m, (void *)vu);
    return vu;
}

struct vertexuse *nmg_mvu(struct vertex *v, uint32_t *upptr, struct model *m) {
    NMG_CK_VERTEX(v);
    NMG_CK_MODEL(m);
    // A null parent is refused like any other parent that is not a shell, loopuse or edgeuse.
    uint32_t up_magic = parent_magic(upptr);
    if (up_magic != NMG_SHELL_MAGIC && up_magic != NMG_LOOPUSE_MAGIC &&
        up_magic != NMG_EDGEUSE_MAGIC) {
        zu_log("nmg_mvu() in %s:%d magic not shell, loop, or edge.  Was %x (%s)\n", __FILE__,
               __LINE__, up_magic, zu_identify_magic(up_magic));
        zu_bomb("nmg_mvu() Cannot build vertexuse without parent\n");
    }

    struct vertexuse *vu;
    NMG_GETSTRUCT(vu, vertexuse);
    NMG_INCR_INDEX(vu, m);
    zu_list_init_magic(&vu->l, NMG_VERTEXUSE_MAGIC);
    vu->a.magic_p = NULL;
    vu->v_p = v;
    vu->up.magic_p = upptr;
    zu_list_append(&v->vu_hd, &vu->l);
    if (basic_debug())
        zu_log("nmg_mvu(v=%p, up=%p) returns vu=%p\n", (void *)v, (void *)upptr, (void *)vu);
    return vu;
}

struct faceuse *nmg_mf(struct loopuse *lu1) {
    NMG_CK_LOOPUSE(lu1);
    if (parent_magic(lu1->up.magic_p) != NMG_SHELL_MAGIC)
        zu_bomb("nmg_mf() loop must be child of shell for making face\n");
    struct shell *s = lu1->up.s_p;
    NMG_CK_SHELL(s);
    struct loopuse *lu2 = lu1->lumate_p;
    NMG_CK_LOOPUSE(lu2);
    if (lu2->up.s_p != s) zu_bomb("nmg_mf() loopuse mate does not have same parent\n");
    struct model *m = nmg_find_model(&s->l.magic);

    struct face *f;
    struct faceuse *fu1, *fu2;
    NMG_GETSTRUCT(f, face);
    NMG_INCR_INDEX(f, m);
    NMG_GETSTRUCT(fu1, faceuse);
    NMG_INCR_INDEX(fu1, m);
    NMG_GETSTRUCT(fu2, faceuse);
    NMG_INCR_INDEX(fu2, m);

    zu_list_init_magic(&f->l, NMG_FACE_MAGIC);
    f->fu_p = fu1;
    f->g.magic_p = NULL;
    f->flip = 0;

    struct faceuse *pair[2] = {fu1, fu2};
    for (struct faceuse *fu : pair) {
        zu_list_init_magic(&fu->l, NMG_FACEUSE_MAGIC);
        fu->s_p = s;
        fu->orientation = OT_UNSPEC;
        fu->f_p = f;
        ZU_LIST_INIT(&fu->lu_hd);
    }
    fu1->fumate_p = fu2;
    fu2->fumate_p = fu1;

    // Move the loopuse pair from the shell into the two sides of the face.
    zu_list_dequeue(&lu1->l);
    zu_list_dequeue(&lu2->l);
    zu_list_append(&fu1->lu_hd, &lu1->l);
    zu_list_append(&fu2->lu_hd, &lu2->l);
    lu1->up.fu_p = fu1;
    lu2->up.fu_p = fu2;
    lu1->orientation = OT_SAME;
    lu2->orientation = OT_SAME;

    zu_list_append(&s->fu_hd, &fu1->l);
    zu_list_append(&fu1->l, &fu2->l);
    if (basic_debug()) zu_log("nmg_mf(lu1=%p) returns fu=%p\n", (void *)lu1, (void *)fu1);
    return fu1;
}

struct loopuse *nmg_mlv(uint32_t *magic, struct vertex *v, int orientation) {
    if (v) NMG_CK_VERTEX(v);
    // An unknown parent is refused before anything is allocated or looked up.
    uint32_t up_magic = parent_magic(magic);
    if (up_magic != NMG_SHELL_MAGIC && up_magic != NMG_FACEUSE_MAGIC)
        zu_bomb("nmg_mlv() unknown parent for loopuse!\n");
    struct model *m = nmg_find_model(magic);

    struct loopuse *lu1 = make_loop_pair(m, orientation);
    struct loopuse *lu2 = lu1->lumate_p;
    struct vertexuse *vu1;

    if (up_magic == NMG_FACEUSE_MAGIC) {
        struct faceuse *fu = (struct faceuse *)magic;
        struct faceuse *fumate = fu->fumate_p;
        NMG_CK_FACEUSE(fumate);
        zu_list_insert(&fu->lu_hd, &lu1->l);
        lu1->up.fu_p = fu;
        zu_list_insert(&fumate->lu_hd, &lu2->l);
        lu2->up.fu_p = fumate;
        vu1 = v ? nmg_mvu(v, &lu1->l.magic, m) : nmg_mvvu(&lu1->l.magic, m);
    } else {
        struct shell *s = (struct shell *)magic;
        NMG_CK_SHELL(s);
        zu_list_insert(&s->lu_hd, &lu1->l);
        zu_list_insert(&lu1->l, &lu2->l);
        lu1->up.s_p = s;
        lu2->up.s_p = s;
        if (s->vu_p) {
            // The shell's lone vertexuse becomes the loop's vertexuse.
            vu1 = s->vu_p;
            NMG_CK_VERTEXUSE(vu1);
            s->vu_p = NULL;
            vu1->up.lu_p = lu1;
            if (v) nmg_movevu(vu1, v);
        } else {
            vu1 = v ? nmg_mvu(v, &lu1->l.magic, m) : nmg_mvvu(&lu1->l.magic, m);
        }
    }

    // Vertex loop form: down_hd.forw is the vertexuse itself, down_hd.back is NULL.
    lu1->down_hd.forw = &vu1->l;
    lu1->down_hd.back = NULL;
    struct vertexuse *vu2 = nmg_mvu(vu1->v_p, &lu2->l.magic, m);
    lu2->down_hd.forw = &vu2->l;
    lu2->down_hd.back = NULL;

    if (basic_debug())
        zu_log("nmg_mlv(up=%p, v=%p, %s) returns lu=%p on vu=%p\n", (void *)magic, (void *)v,
               nmg_orientation(orientation), (void *)lu1, (void *)vu1);
    return lu1;
}

void nmg_movevu(struct vertexuse *vu, struct vertex *v) {
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(v);
    struct vertex *old = vu->v_p;
    NMG_CK_VERTEX(old);

    // A move onto the vertex the use already stands on changes nothing (and must not free it).
    if (old != v) {
        zu_list_dequeue(&vu->l);
        if (ZU_LIST_IS_EMPTY(&old->vu_hd)) {
            if (old->vg_p) {
                NMG_CK_VERTEX_G(old->vg_p);
                NMG_FREESTRUCT(old->vg_p, vertex_g);
            }
            NMG_FREESTRUCT(old, vertex);
        }
        zu_list_append(&v->vu_hd, &vu->l);
        vu->v_p = v;
    }
    if (basic_debug()) zu_log("nmg_movevu(vu=%p, v=%p)\n", (void *)vu, (void *)v);
}

struct edgeuse *nmg_me(struct vertex *v1, struct vertex *v2, struct shell *s) {
    if (v1) NMG_CK_VERTEX(v1);
    if (v2) NMG_CK_VERTEX(v2);
    NMG_CK_SHELL(s);
    struct model *m = nmg_find_model(&s->l.magic);

    struct edgeuse *eu1 = make_edge_pair(m);
    struct edgeuse *eu2 = eu1->eumate_p;
    eu1->up.s_p = s;
    eu2->up.s_p = s;

    eu1->vu_p = edge_end_vertexuse(v1, eu1, s, m);
    eu2->vu_p = edge_end_vertexuse(v2, eu2, s, m);

    // Both ends were given: the shell's lone vertexuse has no place left.
    if (s->vu_p) {
        (void)nmg_kvu(s->vu_p);
        s->vu_p = NULL;
    }

    zu_list_append(&s->eu_hd, &eu1->l);
    zu_list_append(&eu1->l, &eu2->l);
    if (basic_debug())
        zu_log("nmg_me(v1=%p, v2=%p, s=%p) returns eu=%p\n", (void *)v1, (void *)v2, (void *)s,
               (void *)eu1);
    return eu1;
}

struct edgeuse *nmg_meonvu(struct vertexuse *vu) {
    NMG_CK_VERTEXUSE(vu);
    NMG_CK_VERTEX(vu->v_p);
    uint32_t up_magic = parent_magic(vu->up.magic_p);
    if (up_magic != NMG_LOOPUSE_MAGIC && up_magic != NMG_SHELL_MAGIC)
        zu_bomb("nmg_meonvu() cannot make edge, vertexuse not sole element of object\n");
    struct model *m = nmg_find_model(&vu->l.magic);

    struct edgeuse *eu1 = make_edge_pair(m);
    struct edgeuse *eu2 = eu1->eumate_p;
    eu1->vu_p = vu;

    if (up_magic == NMG_LOOPUSE_MAGIC) {
        struct loopuse *lu = vu->up.lu_p;
        NMG_CK_LOOPUSE(lu);
        struct loopuse *lumate = lu->lumate_p;
        NMG_CK_LOOPUSE(lumate);
        if (lumate == lu) zu_bomb("nmg_meonvu() lu mate is lu\n");
        if (NMG_LU_CHILD_MAGIC(lumate) != NMG_VERTEXUSE_MAGIC)
            zu_bomb("nmg_meonvu() mate of vertex-loop is not vertex-loop!\n");
        struct vertexuse *vumate = (struct vertexuse *)lumate->down_hd.forw;
        NMG_CK_VERTEXUSE(vumate);
        if (vumate == vu) zu_bomb("nmg_meonvu() vu mate is vu\n");

        // The vertex loop pair becomes an edge loop pair of one zero-length edge.
        eu2->vu_p = vumate;
        eu1->up.lu_p = lu;
        eu2->up.lu_p = lumate;
        ZU_LIST_INIT(&lu->down_hd);
        ZU_LIST_INIT(&lumate->down_hd);
        zu_list_append(&lumate->down_hd, &eu2->l);
        zu_list_append(&lu->down_hd, &eu1->l);
        vu->up.eu_p = eu1;
        vumate->up.eu_p = eu2;
    } else {
        struct shell *s = vu->up.s_p;
        NMG_CK_SHELL(s);
        eu1->up.s_p = s;
        eu2->up.s_p = s;
        vu->up.eu_p = eu1;
        if (s->vu_p != vu) zu_bomb("nmg_meonvu() vertexuse parent shell disowns vertexuse!\n");
        s->vu_p = NULL;
        eu2->vu_p = nmg_mvu(vu->v_p, &eu2->l.magic, m);
        zu_list_append(&s->eu_hd, &eu2->l);
        zu_list_append(&s->eu_hd, &eu1->l);
    }

    if (basic_debug()) zu_log("nmg_meonvu(vu=%p) returns eu=%p\n", (void *)vu, (void *)eu1);
    return eu1;
}

struct loopuse *nmg_ml(struct shell *s) {
    NMG_CK_SHELL(s);

    // A shell holding only a lone vertexuse gives a vertex loop on that vertex.
    if (ZU_LIST_IS_EMPTY(&s->eu_hd) && s->vu_p) {
        NMG_CK_VERTEXUSE(s->vu_p);
        struct loopuse *lu = nmg_mlv(&s->l.magic, s->vu_p->v_p, OT_UNSPEC);
        if (basic_debug())
            zu_log("nmg_ml(s=%p) returns lu of single vertex=%p\n", (void *)s, (void *)lu);
        return lu;
    }

    struct model *m = nmg_find_model(&s->l.magic);
    struct loopuse *lu1 = make_loop_pair(m, OT_UNSPEC);
    struct loopuse *lu2 = lu1->lumate_p;
    lu1->up.s_p = s;
    lu2->up.s_p = s;

    struct edgeuse *feu = (struct edgeuse *)s->eu_hd.forw;
    NMG_CK_EDGEUSE(feu);
    NMG_CK_VERTEXUSE(feu->vu_p);

    // Move the chain of wire edges that starts at the front of the shell's ring.
    struct edgeuse *mate = NULL;
    for (;;) {
        struct edgeuse *eu = (struct edgeuse *)s->eu_hd.forw;
        NMG_CK_EDGEUSE(eu);
        mate = eu->eumate_p;
        NMG_CK_EDGEUSE(mate);
        if (eu->up.s_p != s || mate->up.s_p != s)
            zu_bomb("nmg_ml() edgeuse mates don't have proper parent!\n");

        zu_list_dequeue(&eu->l);
        if (ZU_LIST_IS_EMPTY(&s->eu_hd)) {
            zu_log("nmg_ml() in %s at %d edgeuse mate not in this shell\n", __FILE__, __LINE__);
            zu_bomb("nmg_ml\n");
        }
        zu_list_dequeue(&mate->l);

        // The mate loop runs the other way round, so its uses go in at the front: the mate ring
        // then holds the mates in reverse order of the loop's own edgeuses.
        zu_list_insert(&lu1->down_hd, &eu->l);
        zu_list_append(&lu2->down_hd, &mate->l);
        eu->up.lu_p = lu1;
        mate->up.lu_p = lu2;

        if (ZU_LIST_IS_EMPTY(&s->eu_hd)) break;
        struct edgeuse *next = (struct edgeuse *)s->eu_hd.forw;
        NMG_CK_EDGEUSE(next);
        NMG_CK_VERTEXUSE(next->vu_p);
        NMG_CK_VERTEXUSE(mate->vu_p);
        if (next->vu_p->v_p != mate->vu_p->v_p) break;
    }

    NMG_CK_VERTEXUSE(mate->vu_p);
    if (mate->vu_p->v_p != feu->vu_p->v_p) {
        zu_log("nmg_ml() Edge(use)s do not form proper loop!\n");
        nmg_pr_s(s, NULL);
        zu_log("nmg_ml() Edge(use)s do not form proper loop!\n");
        zu_bomb("nmg_ml\n");
    }

    zu_list_append(&s->lu_hd, &lu2->l);
    zu_list_append(&s->lu_hd, &lu1->l);
    if (basic_debug()) zu_log("nmg_ml(s=%p) returns lu=%p\n", (void *)s, (void *)lu1);
    return lu1;
}
