#pragma once
// Small helpers shared by the edge-breaking, radial-walk and shell clean-up sources: the ends of
// an edgeuse, its neighbours in its loop, and the plane of a faceuse.

#include <topomesh/nmg.h>
#include <zn/defines.h>

#include "core/fu_plane_private.h"

namespace nmg_clean {

inline bool basic_debug() {
    return (nmg_debug & NMG_DEBUG_BASIC) != 0;
}

// The magic word of a parent pointer, 0 for a null or misaligned one.
inline uint32_t up_magic(const void *p) {
    if (!p || ((uintptr_t)p & 7) != 0) return 0;
    return *(const uint32_t *)p;
}

inline struct vertex *start_of(const struct edgeuse *eu) {
    return eu->vu_p->v_p;
}
inline struct vertex *end_of(const struct edgeuse *eu) {
    return eu->eumate_p->vu_p->v_p;
}

// True when the loopuse holds edgeuses (not a single vertexuse, not empty).
inline bool is_edge_loop(const struct loopuse *lu) {
    return !ZU_LIST_IS_EMPTY(&lu->down_hd) && NMG_LU_CHILD_MAGIC(lu) == NMG_EDGEUSE_MAGIC;
}

// The edgeuse after eu in its loop (or wire list), taken circularly: the list head is skipped.
inline struct edgeuse *succ_eu(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.forw;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->forw;
    return (struct edgeuse *)p;
}

// The edgeuse before eu in its loop, taken circularly.
inline struct edgeuse *pred_eu(const struct edgeuse *eu) {
    const struct zu_list *p = eu->l.back;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->back;
    return (struct edgeuse *)p;
}

// The plane of a faceuse whose face has planar geometry; false when the face has no plane.
inline bool fu_plane(const struct faceuse *fu, plane_t pl) {
    return nmgcore::planar_fu_plane(pl, fu);
}

}  // namespace nmg_clean
