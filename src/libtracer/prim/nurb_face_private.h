#pragma once
// Helpers of the NMG faces that carry NURBS surfaces: the first edgeuse of a face's loop and the
// parameter positions of vertexuses.

#include <topomesh/nmg.h>
#include <topomesh/nmg_geom.h>

namespace prim {

// The first edgeuse of the faceuse's first loop.
inline edgeuse *first_eu(faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    auto *lu = reinterpret_cast<loopuse *>(fu->lu_hd.forw);
    NMG_CK_LOOPUSE(lu);
    auto *eu = reinterpret_cast<edgeuse *>(lu->down_hd.forw);
    NMG_CK_EDGEUSE(eu);
    return eu;
}

// Gives the vertexuse the parameter position (u, v).
inline void set_param(vertexuse *vu, double u, double v) {
    NMG_CK_VERTEXUSE(vu);
    const fastf_t uvw[3] = {u, v, 0.0};
    nmg_vertexuse_a_cnurb(vu, uvw);
}

}  // namespace prim
