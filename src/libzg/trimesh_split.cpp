// Splitting a triangle mesh into sets of triangles connected through shared edges.
#include <zg/trimesh.h>
#include <zu/malloc.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "trimesh_private.h"

using zg_trimesh_detail::edge_key;
using zg_trimesh_detail::EdgeKey;

// Grows each set from a seed triangle across pending edges and returns the number of sets, 0 for
// no faces or -1 for bad arguments; in the last two cases the outputs are not written. Faces keep
// the caller's vertex indices. The caller owns the two outer arrays and one array per set, all
// from zu_calloc.
extern "C" int zg_trimesh_split(int ***set_faces, int **set_counts, const int *faces,
                                int num_faces) {
    if (!set_faces || !set_counts || !faces || num_faces < 0) return -1;
    if (num_faces == 0) return 0;
    size_t n = (size_t)num_faces;

    using Edge = std::map<EdgeKey, std::vector<int>>::value_type;
    std::map<EdgeKey, std::vector<int>> edge_tris;
    // Storing pointers into the map works because inserting into a std::map never moves its
    // existing entries.
    std::vector<Edge *> tri_edges(3 * n);
    for (size_t i = 0; i < n; i++)
        for (int k = 0; k < 3; k++) {
            auto it =
                edge_tris.try_emplace(edge_key(faces[3 * i + k], faces[3 * i + (k + 1) % 3])).first;
            it->second.push_back((int)i);
            tri_edges[3 * i + k] = &*it;
        }
    // Pending and closed edges in edge-key order: the walk does not depend on memory layout.
    auto by_key = [](const Edge *a, const Edge *b) { return a->first < b->first; };

    std::vector<char> remaining(n, 1);
    std::vector<std::vector<int>> sets;
    std::set<Edge *, decltype(by_key)> pending(by_key), closed(by_key);
    // Each set starts at the highest-numbered triangle that no earlier set took.
    for (size_t seed = n; seed-- > 0;) {
        if (!remaining[seed]) continue;
        remaining[seed] = 0;
        std::vector<int> members = {(int)seed};
        pending.clear();
        closed.clear();
        for (int k = 0; k < 3; k++) pending.insert(tri_edges[3 * seed + k]);
        while (!pending.empty()) {
            Edge *e = *pending.begin();
            // Only one triangle has this edge, so there is nothing to cross to.
            if (e->second.size() == 1) {
                pending.erase(e);
                closed.insert(e);
                continue;
            }
            int t = -1;
            for (int cand : e->second) {
                if (remaining[(size_t)cand]) {
                    t = cand;
                    break;
                }
            }
            // Every triangle on this edge is already in a set. The edge must still leave pending,
            // or the loop would never end.
            if (t < 0) {
                pending.erase(e);
                continue;
            }
            remaining[(size_t)t] = 0;
            members.push_back(t);
            for (int k = 0; k < 3; k++) {
                Edge *te = tri_edges[3 * (size_t)t + k];
                // Meeting a pending edge again closes it. For triangles (0, 1, 2) and (2, 1, 3),
                // the seed is the second; edge {1, 2} brings in the first and closes, and the
                // outer edges then close one by one, leaving a single set.
                if (pending.count(te)) {
                    pending.erase(te);
                    closed.insert(te);
                } else if (!closed.count(te)) {
                    pending.insert(te);
                }
            }
        }
        sets.push_back(std::move(members));
    }

    int **out_sets = (int **)zu_calloc(sets.size(), sizeof(int *), "final set of sets");
    int *out_counts = (int *)zu_calloc(sets.size(), sizeof(int), "final set of cnts");
    for (size_t s = 0; s < sets.size(); s++) {
        out_counts[s] = (int)sets[s].size();
        // Triangles are written in the order the walk found them, seed first, with three indices
        // each.
        out_sets[s] = (int *)zu_calloc(3 * sets[s].size(), sizeof(int), "face set");
        for (size_t j = 0; j < sets[s].size(); j++)
            for (int k = 0; k < 3; k++) out_sets[s][3 * j + k] = faces[3 * (size_t)sets[s][j] + k];
    }
    *set_faces = out_sets;
    *set_counts = out_counts;
    return (int)sets.size();
}
