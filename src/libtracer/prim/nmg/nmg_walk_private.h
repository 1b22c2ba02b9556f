#pragma once
// Small steps of the walks over NMG models shared by the conversions and the NMG object.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/list.h>

#include <cmath>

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

// True when fu's plane and the points of all its vertices are finite numbers: the
// triangulator has no sense of turn to work with on a face that is not, and would end the
// process.
inline bool finite_face(const faceuse *fu) {
    const auto finite3 = [](const fastf_t *p) {
        return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
    };
    const face_g_plane *fg = fu->f_p->g.plane_p;
    if (!fg || !finite3(fg->N) || !std::isfinite(fg->N[W])) return false;
    const loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!first_child_is_edgeuse(lu)) continue;  // only edge loops are cut
        const edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const vertex_g *vg = eu->vu_p->v_p->vg_p;
            if (vg && !finite3(vg->coord)) return false;
        }
    }
    return true;
}

// True when fu is finite and every corner of its edge loops lies on its plane within the
// distance tolerance. A face bent out of its plane (a corner moved after the plane was fitted,
// or stored so) can project onto a loop that turns neither way, on which the ear clipper
// would end the process.
inline bool cuttable_face(const faceuse *fu, const zn_tol *tol) {
    if (!finite_face(fu)) return false;
    const fastf_t *pl = fu->f_p->g.plane_p->N;
    const loopuse *lu;
    ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
        if (!first_child_is_edgeuse(lu)) continue;
        const edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            const vertex_g *vg = eu->vu_p->v_p->vg_p;
            if (!vg) return false;
            const fastf_t dist = pl[X] * vg->coord[X] + pl[Y] * vg->coord[Y] +
                                 pl[Z] * vg->coord[Z] - pl[W];
            if (!(std::fabs(dist) <= tol->dist)) return false;
        }
    }
    return true;
}

// nmg_triangulate_fu(fu) run under a recovery point: its answer, or -1 when the triangulator
// stopped on the face (a loop that crosses itself, a hole that cannot be bridged); the face is
// then left as the stop found it, for the caller to kill.
int triangulate_recovering(faceuse *fu, zu_list *vlfree, const zn_tol *tol);

}  // namespace nmgwalk
