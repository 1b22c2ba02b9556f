// The last step of both tessellation paths: a closed triangle mesh becomes an NMG region.

#include <topomesh/nmg.h>
#include <topomesh/nmg_face.h>
#include <topomesh/nmg_geom.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_misc.h>
#include <topomesh/nmg_mk.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include <functional>
#include <unordered_map>
#include <utility>

#include "dsp_tess_private.h"

namespace {

using DirectedEdge = std::pair<const vertex *, const vertex *>;

struct DirectedEdgeHash {
    size_t operator()(const DirectedEdge &e) const {
        const size_t a = std::hash<const void *>()(e.first);
        const size_t b = std::hash<const void *>()(e.second);
        return a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    }
};

}  // namespace

int dsp_build_nmg(struct nmgregion **r, struct model *m, const struct rt_bot_internal *mesh,
                  const struct zn_tol *tol, struct zu_list *vlfree) {
    if (!mesh || mesh->num_faces == 0 || mesh->num_vertices == 0) return -1;
    nmgregion *region = nmg_mrsv(m);
    shell *s = reinterpret_cast<shell *>(region->s_hd.forw);

    auto **v_arr =
        static_cast<vertex **>(zu_calloc(mesh->num_vertices, sizeof(vertex *), "dsp nmg v_arr"));
    auto **fu_arr =
        static_cast<faceuse **>(zu_calloc(mesh->num_faces, sizeof(faceuse *), "dsp nmg fu_arr"));

    // One face per triangle; faces share vertices but no edges yet.
    for (size_t f = 0; f < mesh->num_faces; f++) {
        const int *idx = mesh->faces + 3 * f;
        bool usable = true;
        for (int k = 0; k < 3; k++)
            if (idx[k] < 0 || (size_t)idx[k] >= mesh->num_vertices) usable = false;
        faceuse *fu = nullptr;
        vertex *corners[3] = {nullptr, nullptr, nullptr};
        if (usable) {
            for (int k = 0; k < 3; k++) corners[k] = v_arr[idx[k]];
            fu = nmg_cface(s, corners, 3);
        }
        if (!fu) {
            zu_log("dsp_build_nmg: nmg_cface failed for face %zu\n", f);
            continue;
        }
        for (int k = 0; k < 3; k++) v_arr[idx[k]] = corners[k];
        fu_arr[f] = fu;
    }

    for (size_t i = 0; i < mesh->num_vertices; i++)
        if (v_arr[i] && !v_arr[i]->vg_p) nmg_vertex_gv(v_arr[i], mesh->vertices + 3 * i);

    // Every directed edge of every face, the last use of a key winning.
    std::unordered_map<DirectedEdge, edgeuse *, DirectedEdgeHash> edges;
    edges.reserve(3 * mesh->num_faces);
    for (size_t f = 0; f < mesh->num_faces; f++) {
        if (!fu_arr[f]) continue;
        auto *lu = reinterpret_cast<loopuse *>(fu_arr[f]->lu_hd.forw);
        if (lu->down_hd.forw->magic != NMG_EDGEUSE_MAGIC) continue;
        edgeuse *eu;
        ZU_LIST_FOR(eu, edgeuse, &lu->down_hd) {
            edges[{eu->vu_p->v_p, eu->eumate_p->vu_p->v_p}] = eu;
        }
    }

    // Join each pair of opposite uses once. A face with a repeated corner has an edge from a
    // vertex to itself, which has nothing to join.
    for (const auto &entry : edges) {
        const vertex *a = entry.first.first, *b = entry.first.second;
        if (std::less<const vertex *>()(b, a) || a == b) continue;
        const auto opposite = edges.find({b, a});
        if (opposite == edges.end()) continue;
        edgeuse *eu = entry.second;
        if (eu->radial_p != eu->eumate_p || opposite->second == eu) continue;
        nmg_je(opposite->second, eu);
    }

    for (size_t f = 0; f < mesh->num_faces; f++) {
        if (fu_arr[f] && nmg_calc_face_g(fu_arr[f], vlfree)) nmg_kfu(fu_arr[f]);
    }
    zu_free(v_arr, "dsp nmg v_arr");
    zu_free(fu_arr, "dsp nmg fu_arr");
    // Every face degenerate: an empty shell has no box, and nothing is made.
    if (ZU_LIST_IS_EMPTY(&s->fu_hd)) {
        nmg_kr(region);
        return -1;
    }
    nmg_mark_edges_real(&s->l.magic, vlfree);
    // The tessellation slot may be called without distance tolerances; the box then uses the
    // standard ones.
    static const zn_tol kStandardTol = ZN_TOL_INIT_STD;
    nmg_region_a(region, tol ? tol : &kStandardTol);
    *r = region;
    return 0;
}
