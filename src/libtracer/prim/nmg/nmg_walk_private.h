#pragma once
// Small steps of the walks over NMG models shared by the conversions and the NMG object.

#include <topomesh/nmg.h>
#include <zu/list.h>

namespace nmgwalk {

template <class T>
T *first_of(const zu_list *hp) {
    return reinterpret_cast<T *>(hp->forw);
}

inline bool first_child_is_edgeuse(const loopuse *lu) {
    return lu->down_hd.forw != &lu->down_hd && lu->down_hd.forw->magic == NMG_EDGEUSE_MAGIC;
}

// The OT_SAME use of a face, or null when neither use is.
inline faceuse *same_use(face *f) {
    faceuse *fu = f->fu_p;
    if (fu->orientation == OT_SAME) return fu;
    if (fu->fumate_p->orientation == OT_SAME) return fu->fumate_p;
    return nullptr;
}

inline size_t count_edgeuses(const loopuse *lu) {
    size_t n = 0;
    const edgeuse *eu;
    ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) n++;
    return n;
}

// The edgeuse after eu in its loop, wrapping from the last to the first.
inline edgeuse *next_eu(const edgeuse *eu) {
    zu_list *p = eu->l.forw;
    if (p->magic == ZU_LIST_HEAD_MAGIC) p = p->forw;
    return reinterpret_cast<edgeuse *>(p);
}

}  // namespace nmgwalk
