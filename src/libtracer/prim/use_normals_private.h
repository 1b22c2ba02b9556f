#pragma once
// Vertex normals of tessellations: every use of a vertex in a face gets the vertex's outward
// normal, reversed in the opposite faceuse.

#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_info.h>
#include <zn/vmath.h>
#include <zu/list.h>

namespace prim {

// Gives each use of `v` in a faceuse that `wanted` accepts the normal `n` (OT_SAME) or its
// reverse (OT_OPPOSITE); uses outside faces, and faceuses of other orientations, get nothing.
template <typename Pred>
void give_use_normals(vertex *v, const fastf_t *n, Pred wanted) {
    vect_t rev;
    VREVERSE(rev, n);
    for (zu_list *p = v->vu_hd.forw; p != &v->vu_hd; p = p->forw) {
        auto *vu = reinterpret_cast<vertexuse *>(p);
        NMG_CK_VERTEXUSE(vu);
        const faceuse *fu = nmg_find_fu_of_vu(vu);
        if (!fu || !wanted(fu)) continue;
        if (fu->orientation == OT_SAME)
            nmg_vertexuse_nv(vu, n);
        else if (fu->orientation == OT_OPPOSITE)
            nmg_vertexuse_nv(vu, rev);
    }
}

// give_use_normals for every faceuse.
inline void give_use_normals(vertex *v, const fastf_t *n) {
    give_use_normals(v, n, [](const faceuse *) { return true; });
}

}  // namespace prim
