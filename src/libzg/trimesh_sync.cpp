// Face-orientation synchronisation: every edge-connected patch takes the orientation of its seed.
#include <zg/trimesh.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "trimesh_private.h"

namespace {

using zg_trimesh_detail::edge_key;
using zg_trimesh_detail::EdgeKey;

struct EdgeUse {
    EdgeKey key;
    std::vector<size_t> half_edges;  // positions in the half-edge list, in creation order
    std::vector<int> tris;           // triangles on the edge, ascending, once per matching side
};

// Pending and closed edges are kept in edge-key order, so that the walk, and with it the result
// on a patch that cannot be oriented, does not depend on where the records happen to lie in memory.
struct ByKey {
    bool operator()(const EdgeUse *a, const EdgeUse *b) const { return a->key < b->key; }
};

}  // namespace

extern "C" int zg_trimesh_sync(int *out_faces, const int *faces, int num_faces) {
    if (!out_faces || !faces || num_faces < 0) return -1;
    if (num_faces == 0) return 0;
    size_t n = (size_t)num_faces;

    // Build the tables before anything is written: out_faces may be faces.
    std::vector<int> tri(faces, faces + 3 * n);
    std::vector<int> he_start(3 * n), he_end(3 * n);
    std::map<EdgeKey, EdgeUse> edges;
    std::vector<EdgeUse *> tri_edges(3 * n);
    for (size_t i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) {
            int a = tri[3 * i + k], b = tri[3 * i + (k + 1) % 3];
            he_start[3 * i + k] = a;
            he_end[3 * i + k] = b;
            EdgeUse &use = edges[edge_key(a, b)];
            use.key = edge_key(a, b);
            use.half_edges.push_back(3 * i + k);
            use.tris.push_back((int)i);
            tri_edges[3 * i + k] = &use;
        }
    }

    // A triangle on an edge with three or more triangles is never visited.
    std::vector<char> candidate(n, 0);
    for (size_t i = 0; i < n; i++) {
        candidate[i] = 1;
        for (int k = 0; k < 3; k++)
            if (tri_edges[3 * i + k]->tris.size() > 2) candidate[i] = 0;
    }

    int flips = 0;
    std::set<EdgeUse *, ByKey> pending, closed;
    // The highest-numbered remaining candidate seeds each patch, so the result is deterministic.
    for (size_t seed_pos = n; seed_pos-- > 0;) {
        if (!candidate[seed_pos]) continue;
        candidate[seed_pos] = 0;
        pending.clear();
        closed.clear();
        for (int k = 0; k < 3; k++) pending.insert(tri_edges[3 * seed_pos + k]);

        while (!pending.empty()) {
            EdgeUse *e = *pending.begin();
            if (e->tris.size() == 1) {
                pending.erase(e);
                closed.insert(e);
                continue;
            }
            int t = -1;
            for (int cand : e->tris) {
                if (candidate[(size_t)cand]) {
                    t = cand;
                    break;
                }
            }
            if (t < 0) {
                pending.erase(e);
                continue;
            }
            size_t ti = (size_t)t;
            candidate[ti] = 0;
            bool was_pending[3];
            for (int k = 0; k < 3; k++) was_pending[k] = pending.count(tri_edges[3 * ti + k]) > 0;
            EdgeUse *deciding = nullptr;
            for (int k = 0; k < 3; k++) {
                EdgeUse *te = tri_edges[3 * ti + k];
                if (was_pending[k]) {
                    pending.erase(te);
                    closed.insert(te);
                    if (te->half_edges.size() == 2) deciding = te;
                } else if (!closed.count(te)) {
                    pending.insert(te);
                }
            }
            if (deciding) {
                size_t h0 = deciding->half_edges[0], h1 = deciding->half_edges[1];
                if (he_start[h0] == he_start[h1] && he_end[h0] == he_end[h1]) {
                    std::swap(tri[3 * ti], tri[3 * ti + 1]);
                    for (int k = 0; k < 3; k++) std::swap(he_start[3 * ti + k], he_end[3 * ti + k]);
                    flips++;
                }
            }
        }
    }

    for (size_t i = 0; i < 3 * n; i++) out_faces[i] = tri[i];
    return flips;
}
