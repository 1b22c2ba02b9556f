#pragma once
// Depth-first walk of NMG topology with caller-supplied before, after and visit handlers.

#include <topomesh/nmg.h>

ZU_EXTERN_C_BEGIN

/** A handler: the record's magic pointer, the caller's state, 1 in after slots else 0, and the
 *  free list of vector-list chunks (given only to the faceuse slots, NULL elsewhere). */
typedef void (*nmg_visit_fn)(uint32_t *magic_p, void *state, int after, struct zu_list *vlfree);

/** The handler slots of a walk, in walk-table order; a null slot is skipped. */
struct nmg_visit_table {
    nmg_visit_fn before_model;      /* 0 */
    nmg_visit_fn after_model;       /* 1 */
    nmg_visit_fn before_region;     /* 2 */
    nmg_visit_fn after_region;      /* 3 */
    nmg_visit_fn visit_region_a;    /* 4 */
    nmg_visit_fn before_shell;      /* 5 */
    nmg_visit_fn after_shell;       /* 6 */
    nmg_visit_fn visit_shell_a;     /* 7 */
    nmg_visit_fn before_faceuse;    /* 8 */
    nmg_visit_fn after_faceuse;     /* 9 */
    nmg_visit_fn visit_face;        /* 10 */
    nmg_visit_fn visit_face_g;      /* 11 */
    nmg_visit_fn before_loopuse;    /* 12 */
    nmg_visit_fn after_loopuse;     /* 13 */
    nmg_visit_fn visit_loop;        /* 14 */
    nmg_visit_fn visit_loop_g;      /* 15 */
    nmg_visit_fn before_edgeuse;    /* 16 */
    nmg_visit_fn after_edgeuse;     /* 17 */
    nmg_visit_fn visit_edge;        /* 18 */
    nmg_visit_fn visit_edge_g;      /* 19 */
    nmg_visit_fn before_vertexuse;  /* 20 */
    nmg_visit_fn after_vertexuse;   /* 21 */
    nmg_visit_fn visit_vertexuse_a; /* 22 */
    nmg_visit_fn visit_vertex;      /* 23 */
    nmg_visit_fn visit_vertex_g;    /* 24 */
};

/** Calls visit_vertex, then visit_vertex_g when the vertex has a point. */
NMG_EXPORT void nmg_visit_vertex(struct vertex *v, const struct nmg_visit_table *htab, void *state);
/** Walks one vertexuse: its vertex, point and attribute. */
NMG_EXPORT void nmg_visit_vertexuse(struct vertexuse *vu, const struct nmg_visit_table *htab,
                                    void *state);
/** Calls visit_edge for an edge. */
NMG_EXPORT void nmg_visit_edge(struct edge *e, const struct nmg_visit_table *htab, void *state);
/** Walks one edgeuse: its own vertexuse, its edge and geometry (not its mate). */
NMG_EXPORT void nmg_visit_edgeuse(struct edgeuse *eu, const struct nmg_visit_table *htab,
                                  void *state);
/** Calls visit_loop, then visit_loop_g when the loop has a bounding box. */
NMG_EXPORT void nmg_visit_loop(struct loop *l, const struct nmg_visit_table *htab, void *state);
/** Walks one loopuse: its vertexuse or edgeuses, then its loop. */
NMG_EXPORT void nmg_visit_loopuse(struct loopuse *lu, const struct nmg_visit_table *htab,
                                  void *state);
/** Calls visit_face, then visit_face_g when the face has geometry. */
NMG_EXPORT void nmg_visit_face(struct face *f, const struct nmg_visit_table *htab, void *state);
/** Walks one faceuse: its loopuses, then its face and face geometry. */
NMG_EXPORT void nmg_visit_faceuse(struct faceuse *fu, const struct nmg_visit_table *htab,
                                  void *state, struct zu_list *vlfree);
/** Walks one shell: faceuses, wire loopuses, wire edgeuses, the lone vertexuse, bounding box. */
NMG_EXPORT void nmg_visit_shell(struct shell *s, const struct nmg_visit_table *htab, void *state,
                                struct zu_list *vlfree);
/** Walks one region: its shells, then its bounding box. */
NMG_EXPORT void nmg_visit_region(struct nmgregion *r, const struct nmg_visit_table *htab,
                                 void *state, struct zu_list *vlfree);
/** Walks a whole model. */
NMG_EXPORT void nmg_visit_model(struct model *m, const struct nmg_visit_table *htab, void *state,
                                struct zu_list *vlfree);
/** Walks from a model, region, shell, faceuse, loopuse, edgeuse or vertexuse; anything else is
 * fatal. */
NMG_EXPORT void nmg_visit(uint32_t *magic_p, const struct nmg_visit_table *htab, void *state,
                          struct zu_list *vlfree);

ZU_EXTERN_C_END

#ifdef __cplusplus
/** Calls fn on every loopuse made of edgeuses in every outward (OT_SAME) faceuse of the region's
 *  shells, in list order. */
template <class F>
inline void nmg_each_outward_edge_loop(const struct nmgregion *r, F &&fn) {
    for (const zu_list *sp = r->s_hd.forw; sp != &r->s_hd; sp = sp->forw) {
        const auto *s = reinterpret_cast<const struct shell *>(sp);
        for (const zu_list *fp = s->fu_hd.forw; fp != &s->fu_hd; fp = fp->forw) {
            const auto *fu = reinterpret_cast<const struct faceuse *>(fp);
            if (fu->orientation != OT_SAME) continue;
            for (const zu_list *lp = fu->lu_hd.forw; lp != &fu->lu_hd; lp = lp->forw) {
                const auto *lu = reinterpret_cast<const struct loopuse *>(lp);
                if (lu->down_hd.forw->magic == NMG_EDGEUSE_MAGIC) fn(lu);
            }
        }
    }
}
#endif
