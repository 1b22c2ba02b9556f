// Depth-first topology walk calling the handlers of a visit table.
#include <topomesh/nmg_visit.h>
#include <zu/log.h>

namespace {

// Walks the topology depth first from whichever record it starts at, calling a handler for a
// record before its children and another after them, with geometry and attribute handlers in
// between. Every call goes through this helper, so a null table entry simply means that event is
// skipped. The after argument is 1 only for the after_ handlers. The walk keeps no marks: a
// vertex, edge, loop or face is reported again for each use that leads to it, so a handler that
// must act once per record has to remember it in state. Only the two faceuse handlers receive
// vlfree; the others get null.
inline void call(nmg_visit_fn fn, void *rec, void *state, int after,
                 struct zu_list *vlfree = nullptr) {
    if (fn) fn(static_cast<uint32_t *>(rec), state, after, vlfree);
}

}  // namespace

void nmg_visit_vertex(struct vertex *v, const struct nmg_visit_table *htab, void *state) {
    NMG_CK_VERTEX(v);
    call(htab->visit_vertex, v, state, 0);
    if (v->vg_p) call(htab->visit_vertex_g, v->vg_p, state, 0);
}

void nmg_visit_vertexuse(struct vertexuse *vu, const struct nmg_visit_table *htab, void *state) {
    NMG_CK_VERTEXUSE(vu);
    call(htab->before_vertexuse, vu, state, 0);
    struct vertex *v = vu->v_p;
    NMG_CK_VERTEX(v);
    call(htab->visit_vertex, v, state, 0);
    if (v->vg_p) call(htab->visit_vertex_g, v->vg_p, state, 0);
    if (vu->a.magic_p) call(htab->visit_vertexuse_a, vu->a.magic_p, state, 0);
    call(htab->after_vertexuse, vu, state, 1);
}

void nmg_visit_edge(struct edge *e, const struct nmg_visit_table *htab, void *state) {
    NMG_CK_EDGE(e);
    call(htab->visit_edge, e, state, 0);
}

// The vertexuse's whole walk falls between before_edgeuse and visit_edge, so a table filled by
// these handlers lists a start vertex ahead of its edge. The mate is not followed; it is reached
// through its own loop or wire list.
void nmg_visit_edgeuse(struct edgeuse *eu, const struct nmg_visit_table *htab, void *state) {
    NMG_CK_EDGEUSE(eu);
    call(htab->before_edgeuse, eu, state, 0);
    nmg_visit_vertexuse(eu->vu_p, htab, state);
    NMG_CK_EDGE(eu->e_p);
    call(htab->visit_edge, eu->e_p, state, 0);
    if (eu->g.magic_p) call(htab->visit_edge_g, eu->g.magic_p, state, 0);
    call(htab->after_edgeuse, eu, state, 1);
}

void nmg_visit_loop(struct loop *l, const struct nmg_visit_table *htab, void *state) {
    NMG_CK_LOOP(l);
    call(htab->visit_loop, l, state, 0);
    if (l->lg_p) call(htab->visit_loop_g, l->lg_p, state, 0);
}

void nmg_visit_loopuse(struct loopuse *lu, const struct nmg_visit_table *htab, void *state) {
    NMG_CK_LOOPUSE(lu);
    call(htab->before_loopuse, lu, state, 0);
    // down_hd holds either a lone vertexuse or a ring of edgeuses, and the first child's magic
    // tells which. A triangle's loopuse gives three visit_edge and three visit_vertex calls, then
    // one visit_loop.
    if (NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC) {
        nmg_visit_vertexuse(reinterpret_cast<struct vertexuse *>(lu->down_hd.forw), htab, state);
    } else {
        // The next element is read only after the current one's walk has returned.
        for (struct zu_list *p = lu->down_hd.forw; p && p != &lu->down_hd;) {
            nmg_visit_edgeuse(reinterpret_cast<struct edgeuse *>(p), htab, state);
            // The link is read from the element just walked, so a handler must leave that element
            // allocated and linked until the walk is past it.
            p = p->forw;
        }
    }
    struct loop *l = lu->l_p;
    NMG_CK_LOOP(l);
    call(htab->visit_loop, l, state, 0);
    if (l->lg_p) call(htab->visit_loop_g, l->lg_p, state, 0);
    call(htab->after_loopuse, lu, state, 1);
}

void nmg_visit_face(struct face *f, const struct nmg_visit_table *htab, void *state) {
    call(htab->visit_face, f, state, 0);
    // The geometry may be a plane or a NURBS surface; the handler gets the magic pointer and must
    // test it.
    if (f->g.magic_p) call(htab->visit_face_g, f->g.magic_p, state, 0);
}

// A face is reported once from each of its two faceuses. vlfree goes to this level's handlers and
// is not passed down to the loopuses.
void nmg_visit_faceuse(struct faceuse *fu, const struct nmg_visit_table *htab, void *state,
                       struct zu_list *vlfree) {
    NMG_CK_FACEUSE(fu);
    call(htab->before_faceuse, fu, state, 0, vlfree);
    for (struct zu_list *p = fu->lu_hd.forw; p && p != &fu->lu_hd;) {
        nmg_visit_loopuse(reinterpret_cast<struct loopuse *>(p), htab, state);
        p = p->forw;
    }
    struct face *f = fu->f_p;
    call(htab->visit_face, f, state, 0);
    if (f->g.magic_p) call(htab->visit_face_g, f->g.magic_p, state, 0);
    call(htab->after_faceuse, fu, state, 1, vlfree);
}

// Faceuses come first, then wire loops, wire edges and the lone vertexuse; tables filled from the
// walk depend on this order. A tetrahedron has 4 faces and 8 faceuses of 3 edgeuses, so
// visit_vertex runs 24 times for its 4 vertices.
void nmg_visit_shell(struct shell *s, const struct nmg_visit_table *htab, void *state,
                     struct zu_list *vlfree) {
    NMG_CK_SHELL(s);
    call(htab->before_shell, s, state, 0);
    for (struct zu_list *p = s->fu_hd.forw; p && p != &s->fu_hd;) {
        nmg_visit_faceuse(reinterpret_cast<struct faceuse *>(p), htab, state, vlfree);
        p = p->forw;
    }
    for (struct zu_list *p = s->lu_hd.forw; p && p != &s->lu_hd;) {
        nmg_visit_loopuse(reinterpret_cast<struct loopuse *>(p), htab, state);
        p = p->forw;
    }
    for (struct zu_list *p = s->eu_hd.forw; p && p != &s->eu_hd;) {
        nmg_visit_edgeuse(reinterpret_cast<struct edgeuse *>(p), htab, state);
        p = p->forw;
    }
    if (s->vu_p) nmg_visit_vertexuse(s->vu_p, htab, state);
    if (s->sa_p) call(htab->visit_shell_a, s->sa_p, state, 0);
    call(htab->after_shell, s, state, 1);
}

void nmg_visit_region(struct nmgregion *r, const struct nmg_visit_table *htab, void *state,
                      struct zu_list *vlfree) {
    NMG_CK_REGION(r);
    call(htab->before_region, r, state, 0);
    for (struct zu_list *p = r->s_hd.forw; p && p != &r->s_hd;) {
        nmg_visit_shell(reinterpret_cast<struct shell *>(p), htab, state, vlfree);
        p = p->forw;
    }
    // Attributes are reported after all the shells but still before after_region.
    if (r->ra_p) call(htab->visit_region_a, r->ra_p, state, 0);
    call(htab->after_region, r, state, 1);
}

void nmg_visit_model(struct model *m, const struct nmg_visit_table *htab, void *state,
                     struct zu_list *vlfree) {
    NMG_CK_MODEL(m);
    call(htab->before_model, m, state, 0);
    for (struct zu_list *p = m->r_hd.forw; p && p != &m->r_hd;) {
        nmg_visit_region(reinterpret_cast<struct nmgregion *>(p), htab, state, vlfree);
        p = p->forw;
    }
    call(htab->after_model, m, state, 1);
}

void nmg_visit(uint32_t *magic_p, const struct nmg_visit_table *htab, void *state,
               struct zu_list *vlfree) {
    // Tested ahead of the switch, which reads the word behind the pointer to choose the walk.
    if (!magic_p) zu_badmagic(magic_p, NMG_MODEL_MAGIC, "model", __FILE__, __LINE__);
    switch (*magic_p) {
        case NMG_MODEL_MAGIC:
            NMG_CK_MODEL(magic_p);
            nmg_visit_model(reinterpret_cast<struct model *>(magic_p), htab, state, vlfree);
            break;
        case NMG_REGION_MAGIC:
            nmg_visit_region(reinterpret_cast<struct nmgregion *>(magic_p), htab, state, vlfree);
            break;
        case NMG_SHELL_MAGIC:
            nmg_visit_shell(reinterpret_cast<struct shell *>(magic_p), htab, state, vlfree);
            break;
        case NMG_FACEUSE_MAGIC:
            nmg_visit_faceuse(reinterpret_cast<struct faceuse *>(magic_p), htab, state, vlfree);
            break;
        case NMG_LOOPUSE_MAGIC:
            nmg_visit_loopuse(reinterpret_cast<struct loopuse *>(magic_p), htab, state);
            break;
        case NMG_EDGEUSE_MAGIC:
            nmg_visit_edgeuse(reinterpret_cast<struct edgeuse *>(magic_p), htab, state);
            break;
        case NMG_VERTEXUSE_MAGIC:
            nmg_visit_vertexuse(reinterpret_cast<struct vertexuse *>(magic_p), htab, state);
            break;
        // Vertices, edges, loops and faces also end here, since only the model, region, shell and
        // use records are starting points; the first four have their own visit functions.
        default:
            zu_log("nmg_visit() Can't visit %s directly\n", zu_identify_magic(*magic_p));
            zu_bomb("nmg_visit()\n");
    }
}
