#pragma once
// The plane of a faceuse, as the whole library reads it: the plane stored in its face's planar
// geometry, all four values negated when exactly one of (the faceuse is not OT_SAME) and (the
// face is flipped) holds. The plane of a face seen from outside is the plane of its OT_SAME use.

#include <topomesh/nmg.h>
#include <zn/defines.h>
#include <zu/bomb.h>

namespace nmgcore {

// fu's plane, reading the records without checking them: for callers that know fu's face has
// planar geometry.
inline void fu_plane_unchecked(plane_t out, const struct faceuse *fu) {
    const struct face *f = fu->f_p;
    const fastf_t *n = f->g.plane_p->N;
    const bool negate = (fu->orientation != OT_SAME) != (f->flip != 0);
    for (int k = 0; k < 4; k++) out[k] = negate ? -n[k] : n[k];
}

// fu's plane; a bad magic number on fu, its face or the face's plane geometry is fatal.
inline void fu_plane(plane_t out, const struct faceuse *fu) {
    NMG_CK_FACEUSE(fu);
    NMG_CK_FACE(fu->f_p);
    NMG_CK_FACE_G_PLANE(fu->f_p->g.plane_p);
    fu_plane_unchecked(out, fu);
}

// fu's plane when its face has planar geometry. False, with out untouched, for a faceuse without
// a face, a face without geometry or a face whose geometry is not a plane.
inline bool planar_fu_plane(plane_t out, const struct faceuse *fu) {
    const struct face *f = fu->f_p;
    if (!f || !f->g.magic_p || *f->g.magic_p != NMG_FACE_G_PLANE_MAGIC) return false;
    fu_plane_unchecked(out, fu);
    return true;
}

}  // namespace nmgcore
