#pragma once
// Checks on the solids that closing, extrusion and shell connection build: enclosed volume from
// the faces' loops, agreement of each stored plane with its loop's direction, face counts.

#include <topomesh/nmg.h>
#include <topomesh/nmg_measure.h>
#include <zu/list.h>

#include <cmath>
#include <set>

namespace solidcheck {

inline const fastf_t *pt_of(const struct edgeuse *eu) {
    return eu->vu_p->v_p->vg_p->coord;
}

// Volume enclosed by the OT_SAME faceuses of s (positive when their loops wind outward).
inline double signed_volume(const struct shell *s) {
    double vol = 0.0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            const struct edgeuse *first = (const struct edgeuse *)lu->down_hd.forw;
            const fastf_t *a = pt_of(first);
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
                const struct zu_list *nx = eu->l.forw;
                if (nx == &lu->down_hd) nx = nx->forw;
                const fastf_t *b = pt_of(eu), *c = pt_of((const struct edgeuse *)nx);
                vol += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                        a[2] * (b[0] * c[1] - b[1] * c[0])) /
                       6.0;
            }
        }
    }
    return vol;
}

// Number of OT_SAME faceuses of s.
inline int face_count(const struct shell *s) {
    int n = 0;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) n += fu->orientation == OT_SAME;
    return n;
}

// The plane of an OT_SAME faceuse as seen from its own side.
inline bool stored_plane(const struct faceuse *fu, plane_t pl) {
    const struct face *f = fu->f_p;
    if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) return false;
    for (int k = 0; k < 4; k++) pl[k] = f->flip ? -f->g.plane_p->N[k] : f->g.plane_p->N[k];
    return true;
}

// True when every OT_SAME face of s has a plane that its first loop winds around.
inline bool planes_follow_loops(const struct shell *s) {
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        if (fu->orientation != OT_SAME) continue;
        plane_t pl, from_loop;
        if (!stored_plane(fu, pl)) return false;
        if (nmg_loop_plane_area((const struct loopuse *)fu->lu_hd.forw, from_loop) < 0.0)
            return false;
        if (pl[0] * from_loop[0] + pl[1] * from_loop[1] + pl[2] * from_loop[2] < 0.999)
            return false;
    }
    return true;
}

// The vertices used by the faces of s.
inline std::set<const struct vertex *> face_vertices(const struct shell *s) {
    std::set<const struct vertex *> out;
    const struct faceuse *fu;
    ZU_LIST_FOR(fu, faceuse, &s->fu_hd) {
        const struct loopuse *lu;
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            if (NMG_LU_CHILD_MAGIC(lu) != NMG_EDGEUSE_MAGIC) continue;
            const struct edgeuse *eu;
            ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) out.insert(eu->vu_p->v_p);
        }
    }
    return out;
}

}  // namespace solidcheck
