#pragma once
// Killing a face made from vertex slots: a vertex that only this face used dies with it, so its
// slot is emptied and a later face makes a new vertex there instead of reaching freed memory.

#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <zu/list.h>

#include <initializer_list>

inline void kill_face_clearing_slots(struct faceuse *fu, std::initializer_list<struct vertex **> slots) {
    // The face and its mate use each of its vertices once.
    struct vertex **dying[8];
    size_t n = 0;
    for (struct vertex **slot : slots)
        if (*slot && zu_list_len(&(*slot)->vu_hd) <= 2 && n < 8) dying[n++] = slot;
    nmg_kfu(fu);
    for (size_t i = 0; i < n; i++) *dying[i] = nullptr;
}

// True when the shell holds nothing at all: its faces were all killed along with the lone
// vertex it started with. Such a shell has no box and must not be handed on.
inline bool shell_is_empty(const struct shell *s) {
    return ZU_LIST_IS_EMPTY(&s->fu_hd) && ZU_LIST_IS_EMPTY(&s->lu_hd) &&
           ZU_LIST_IS_EMPTY(&s->eu_hd) && !s->vu_p;
}

// True when every coordinate is a number no farther from the origin than the distance
// tolerance can still resolve (a trillion tolerances). Beyond that, points that differ by the
// tolerance round to the same value, planes through them are noise, and the face cutters that
// tessellations rely on cannot work.
inline bool within_tolerance_reach(const double *xyz, size_t n, const struct zn_tol *tol) {
    const double reach = tol->dist * 1e12;
    for (size_t i = 0; i < n; i++)
        if (!(xyz[i] <= reach && xyz[i] >= -reach)) return false;
    return true;
}
