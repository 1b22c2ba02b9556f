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
