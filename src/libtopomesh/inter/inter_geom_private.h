#pragma once
// Small helpers shared by the edge-geometry searches and the edge/line against face intersectors.

#include <stdio.h>
#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zn/vmath.h>

#include "core/fu_plane_private.h"

#ifndef V3ARGS
#define V3ARGS(a) (a)[0], (a)[1], (a)[2]
#endif

namespace nmginter {

// True when the POLYSECT debug bit is set.
inline bool polysect() {
    return (nmg_debug & NMG_DEBUG_POLYSECT) != 0;
}

// Writes a labelled point to standard error.
inline void print_pnt(const char *label, const fastf_t *p) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2]);
}

// The plane of a faceuse, its records checked.
using nmgcore::fu_plane;

// The edgeuse after eu in its loop (or wire-edge list), wrapping past the list head.
inline struct edgeuse *next_eu(const struct edgeuse *eu) {
    const struct zu_list *hd =
        (*eu->up.magic_p == NMG_LOOPUSE_MAGIC) ? &eu->up.lu_p->down_hd : &eu->up.s_p->eu_hd;
    const struct zu_list *n = eu->l.forw;
    if (n == hd) n = n->forw;
    return (struct edgeuse *)n;
}

// The faceuse holding a loopuse, or NULL for a wire loop.
inline struct faceuse *fu_of_lu(const struct loopuse *lu) {
    return *lu->up.magic_p == NMG_FACEUSE_MAGIC ? lu->up.fu_p : nullptr;
}

// The faceuse a vertexuse lies in (through its vertex loop or its edgeuse's loop), or NULL.
inline struct faceuse *fu_of_vu(const struct vertexuse *vu) {
    const uint32_t up = *vu->up.magic_p;
    if (up == NMG_LOOPUSE_MAGIC) return fu_of_lu(vu->up.lu_p);
    if (up == NMG_EDGEUSE_MAGIC && *vu->up.eu_p->up.magic_p == NMG_LOOPUSE_MAGIC)
        return fu_of_lu(vu->up.eu_p->up.lu_p);
    return nullptr;
}

}  // namespace nmginter
