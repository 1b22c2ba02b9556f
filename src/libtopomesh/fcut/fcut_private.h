#pragma once
// Small helpers shared by the face cutter and the plane cutter: faceuse planes, circular walks of
// a loop's edgeuses and the cutter's debug switch.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

#include "core/fu_plane_private.h"

namespace nmgfcut {

// Cutoff below which a number counts as zero, and the "not known" distance of the lists.
constexpr double kSmall = 1.0e-77;
constexpr double kInfinite = 1.0e73;

inline bool fcut_debug() {
    return (nmg_debug & NMG_DEBUG_FCUT) != 0;
}

// The plane of a faceuse, its records checked.
using nmgcore::fu_plane;

// The edgeuse after eu in its loop, wrapping past the list head.
inline struct edgeuse *eu_next_circ(const struct edgeuse *eu) {
    struct zu_list *n = eu->l.forw;
    if (n->magic == ZU_LIST_HEAD_MAGIC) n = n->forw;
    return (struct edgeuse *)n;
}

// The edgeuse before eu in its loop, wrapping past the list head.
inline struct edgeuse *eu_prev_circ(const struct edgeuse *eu) {
    struct zu_list *p = eu->l.back;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->back;
    return (struct edgeuse *)p;
}

// True when the loopuse is a vertex loop.
inline bool is_vertex_loop(const struct loopuse *lu) {
    return NMG_LU_CHILD_MAGIC(lu) == NMG_VERTEXUSE_MAGIC;
}

// The point of a vertex, which must have one.
inline const fastf_t *vpt(const struct vertex *v) {
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

}  // namespace nmgfcut
