#pragma once
// Small helpers shared by the face intersection state, the in-plane breaking code and the line
// against edges and vertices: loop stepping, vertex points and face planes.

#include <topomesh/nmg.h>
#include <topomesh/nmg_inter.h>
#include <zn/defines.h>
#include <zu/bomb.h>
#include <zu/list.h>

#include "core/fu_plane_private.h"

namespace nmg_inter {

// The edgeuse after eu in its loop, wrapping round past the list head.
inline struct edgeuse *eu_next_circ(const struct edgeuse *eu) {
    struct zu_list *n = eu->l.forw;
    if (n->magic == ZU_LIST_HEAD_MAGIC) n = n->forw;
    return reinterpret_cast<struct edgeuse *>(n);
}

// The point of a vertex; a vertex without one is fatal through the magic check.
inline const fastf_t *vertex_pt(const struct vertex *v) {
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

// The plane of face f: its geometry's plane, negated when the face is flipped.
inline void face_plane(plane_t out, const struct face *f) {
    NMG_CK_FACE(f);
    NMG_CK_FACE_G_PLANE(f->g.plane_p);
    const fastf_t *n = f->g.plane_p->N;
    const fastf_t s = f->flip ? -1.0 : 1.0;
    for (int i = 0; i < 4; i++) out[i] = s * n[i];
}

// The plane of faceuse fu, its records checked.
inline void faceuse_plane(plane_t out, const struct faceuse *fu) {
    nmgcore::fu_plane(out, fu);
}

inline bool polysect_dbg() {
    return (nmg_debug & NMG_DEBUG_POLYSECT) != 0;
}

}  // namespace nmg_inter
