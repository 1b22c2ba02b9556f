#pragma once
// Small helpers shared by the crossing-face code and the wire-edge code: edge ends, points,
// faceuse planes and debug switches.

#include <stdio.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zn/vmath.h>
#include <zu/list.h>

#include "core/fu_plane_private.h"

#ifndef V3ARGS
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]
#endif

namespace nmgcross {

inline bool polysect() {
    return (nmg_debug & NMG_DEBUG_POLYSECT) != 0;
}
inline bool verify() {
    return (nmg_debug & NMG_DEBUG_VERIFY) != 0;
}
inline bool fcut_dbg() {
    return (nmg_debug & NMG_DEBUG_FCUT) != 0;
}
// True when the face-pair plots are wanted: one of FCUT, MESH, POLYSECT together with PLOTEM.
inline bool plot_pairs() {
    return (nmg_debug & (NMG_DEBUG_FCUT | NMG_DEBUG_MESH | NMG_DEBUG_POLYSECT)) &&
           (nmg_debug & NMG_DEBUG_PLOTEM);
}

// Writes a labelled point to standard error.
inline void print_pnt(const char *label, const fastf_t *p) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2]);
}

// The point of a vertex (a vertex without one is fatal through the magic check).
inline const fastf_t *vpt(const struct vertex *v) {
    NMG_CK_VERTEX(v);
    NMG_CK_VERTEX_G(v->vg_p);
    return v->vg_p->coord;
}

// The vertexuse at the far end of eu: the start of the next edgeuse of its loop (circularly),
// or for a wire edge its mate's start. The mate is used for wire edges because in a shell's
// wire-edge list the edgeuse after a mate belongs to another edge.
inline struct vertexuse *end_vu(const struct edgeuse *eu) {
    NMG_CK_EDGEUSE(eu);
    if (*eu->up.magic_p != NMG_LOOPUSE_MAGIC) return eu->eumate_p->vu_p;
    const struct zu_list *n = eu->l.forw;
    if (n == &eu->up.lu_p->down_hd) n = n->forw;
    return reinterpret_cast<const struct edgeuse *>(n)->vu_p;
}

// The plane of a faceuse, its records checked.
using nmgcore::fu_plane;

inline fastf_t plane_dist(const plane_t pl, const point_t p) {
    return VDOT(pl, p) - pl[3];
}

}  // namespace nmgcross
