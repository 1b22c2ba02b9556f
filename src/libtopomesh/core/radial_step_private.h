#pragma once
// The radial step within one shell, shared by the queries and the manifold tables.

#include <topomesh/nmg.h>
#include <topomesh/nmg_info.h>

namespace nmgcore {

// The face edgeuse of shell s that follows eu round its edge, or eu's own mate when no other
// face of s uses the edge.
inline const struct edgeuse *radial_face_eu_in(const struct edgeuse *eu, const struct shell *s) {
    NMG_CK_EDGEUSE(eu);
    const struct edgeuse *r = eu->radial_p;
    while (r != eu->eumate_p) {
        const struct faceuse *rfu = nmg_find_fu_of_eu(r);
        if (rfu && rfu->s_p == s) return r;
        r = r->eumate_p->radial_p;
    }
    return r;
}

}  // namespace nmgcore
