#pragma once
// Small helpers shared by the vertex solvers and the edge mover: stored face planes, free edges,
// the far end of an edgeuse, and argument lists for logging points and planes.

#include <topomesh/nmg.h>
#include <zn/defines.h>

// The three coordinates of a point (or the four values of a plane) as printf arguments.
#define VSOLVE_PT(p) (p)[0], (p)[1], (p)[2]
#define VSOLVE_PL(p) (p)[0], (p)[1], (p)[2], (p)[3]

namespace nmg_vsolve {

// The stored plane of a face, or null when the face has no planar geometry.
inline const fastf_t *stored_plane(const struct face *f) {
    if (!f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) return nullptr;
    return f->g.plane_p->N;
}

// True when eu's edge is used by one face only.
inline bool is_free_edge(const struct edgeuse *eu) {
    return eu->eumate_p == eu->radial_p;
}

// The point of a vertex.
inline fastf_t *vpt(const struct vertex *v) {
    return v->vg_p->coord;
}

}  // namespace nmg_vsolve
