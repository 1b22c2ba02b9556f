// Triangulation of one face under a recovery point, for the conversions that turn faces of
// stored or edited models into triangles.

#include <topomesh/nmg_recover.h>
#include <topomesh/nmg_tri.h>
#include <zu/log.h>

#include "nmg_walk_private.h"

namespace nmgwalk {

int triangulate_recovering(faceuse *fu, zu_list *vlfree, const zn_tol *tol) {
    int ret = 1;
    if (nmg_recovering([&] { ret = nmg_triangulate_fu(fu, vlfree, tol); })) return ret;
    // The triangulator gave up on the face: what it was working with went back, and the caller
    // leaves the face out.
    zu_log("triangulation stopped on face %p, the face is left out\n", (void *)fu->f_p);
    return -1;
}

}  // namespace nmgwalk
