// Mesh repair: welding, clean-up, orientation, non-manifold splitting and the filling rounds.
#include <zg/trimesh.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>
#include <set>
#include <utility>

#include "trimesh_private.h"

namespace zg_trimesh_detail {

namespace {

// Flips the winding with corner 0 fixed. Sides 0 and 2 trade places and side 1 stays, so anyone
// holding per-side data for the face must swap slots 0 and 2 as well.
void reverse_face(Face &f) {
    std::swap(f[1], f[2]);
}

// Drops vertices no face uses, keeping order, and renumbers the faces.
void drop_unused_vertices(VertexList &verts, FaceList &faces) {
    // The array serves first as a mark (-1 unused, 0 used) and then as the new index. With four
    // vertices of which 1 is unused, it ends as 0, -1, 1, 2.
    std::vector<int> map(verts.size(), -1);
    for (const Face &f : faces)
        for (int v : f) map[(size_t)v] = 0;
    VertexList kept;
    for (size_t i = 0; i < verts.size(); i++) {
        if (map[i] < 0) continue;
        map[i] = (int)kept.size();
        kept.push_back(verts[i]);
    }
    for (Face &f : faces)
        for (int &v : f) v = map[(size_t)v];
    verts.swap(kept);
}

// Follows parents up to the entry that is its own parent. Each step also points the node at its
// grandparent, which shortens later searches without changing any root.
int find_root(std::vector<int> &parent, int i) {
    while (parent[(size_t)i] != i) {
        parent[(size_t)i] = parent[(size_t)parent[(size_t)i]];  // path halving
        i = parent[(size_t)i];
    }
    return i;
}

// +1 when f and g run a shared side in opposite directions, -1 the same way, 0 no shared side.
int relative_orientation(const Face &f, const Face &g) {
    // Neighbours with matching winding run their common side in opposite directions: 1 to 2 in one
    // face, 2 to 1 in the other. The first shared side found decides the result.
    for (int k = 0; k < 3; k++) {
        int a = f[(size_t)k], b = f[(size_t)(k + 1) % 3];
        for (int m = 0; m < 3; m++) {
            int c = g[(size_t)m], d = g[(size_t)(m + 1) % 3];
            if (a == d && b == c) return 1;
            if (a == c && b == d) return -1;
        }
    }
    return 0;
}

// Sets the welding distance to 1e-8 of the bounding-box diagonal, so a diagonal of 200 gives 2e-6.
// An empty or single-point mesh gets 0, which makes weld_and_clean weld exactly.
void diagonal_eps(const VertexList &verts, fastf_t &eps) {
    eps = 0.0;
    if (verts.empty()) return;
    Vertex lo = verts[0], hi = verts[0];
    for (const Vertex &v : verts)
        for (size_t k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    fastf_t d = DIST_PNT_PNT(hi, lo);
    if (d > 0.0) eps = d * 0.01 * 1e-6;
}

}  // namespace

fastf_t face_area(const VertexList &v, const Face &f) {
    return tri_area(v[(size_t)f[0]].data(), v[(size_t)f[1]].data(), v[(size_t)f[2]].data());
}

fastf_t total_area(const VertexList &v, const FaceList &faces) {
    fastf_t area = 0.0;
    for (const Face &f : faces) area += face_area(v, f);
    return area;
}

// Merges close vertices, rewrites the faces to the survivors, removes degenerate and duplicate
// faces, then drops orphaned vertices and orients what is left. Both lists are replaced, so
// indices held from before the call are no longer valid. Face indices must be in range on entry.
void weld_and_clean(VertexList &verts, FaceList &faces, fastf_t eps) {
    size_t nv = verts.size();
    std::vector<int> rep(nv);
    for (size_t i = 0; i < nv; i++) rep[i] = (int)i;

    if (eps <= 0.0) {
        // Exact welding: the first vertex at a position stands for all the others.
        std::map<Vertex, int> first;
        for (size_t i = 0; i < nv; i++) {
            // emplace leaves an existing entry alone, so the iterator leads to the lowest index
            // seen at this position.
            auto it = first.emplace(verts[i], (int)i).first;
            rep[i] = it->second;
        }
    } else {
        // Sweep over x; a merged pair's root is always the smaller index.
        std::vector<int> order(nv);
        for (size_t i = 0; i < nv; i++) order[i] = (int)i;
        // Breaking ties on the index gives a strict total order, so the sweep visits vertices in
        // the same sequence on every run.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            return verts[(size_t)a][0] < verts[(size_t)b][0] ||
                   (verts[(size_t)a][0] == verts[(size_t)b][0] && a < b);
        });
        std::vector<int> parent = rep;
        for (size_t i = 0; i < nv; i++) {
            const Vertex &p = verts[(size_t)order[i]];
            for (size_t j = i + 1; j < nv; j++) {
                const Vertex &q = verts[(size_t)order[j]];
                // The list is sorted by x, so once the x gap alone exceeds eps no later vertex can
                // be close enough.
                if (q[0] - p[0] > eps) break;
                if (DIST_PNT_PNT_SQ(q, p) > eps * eps) continue;
                int ra = find_root(parent, order[i]), rb = find_root(parent, order[j]);
                // Merging is transitive: three points spaced 0.9 eps apart along a line all join
                // the first, although the ends are 1.8 eps apart. Keeping the smaller index as
                // root lets the lowest-numbered vertex represent its group.
                if (ra != rb) parent[(size_t)std::max(ra, rb)] = std::min(ra, rb);
            }
        }
        for (size_t i = 0; i < nv; i++) rep[i] = find_root(parent, (int)i);
    }

    // Keep the representatives in index order and renumber.
    std::vector<int> new_index(nv, -1);
    VertexList kept;
    for (size_t i = 0; i < nv; i++) {
        // A representative is its own rep, so each one gets a new index here, and the lookup
        // through rep below never meets a -1.
        if (rep[i] != (int)i) continue;
        new_index[i] = (int)kept.size();
        kept.push_back(verts[i]);
    }
    for (Face &f : faces)
        for (int &v : f) v = new_index[(size_t)rep[(size_t)v]];
    verts.swap(kept);

    // Drop degenerate faces and later copies of a vertex set, whatever their orientation.
    std::set<Face> seen;
    FaceList clean;
    for (const Face &f : faces) {
        // Welding can give two corners of a face the same index, which leaves it without area.
        if (f[0] == f[1] || f[1] == f[2] || f[2] == f[0]) continue;
        // Only the copy is sorted; the surviving face keeps its winding. Faces (3, 1, 2) and (1,
        // 3, 2) share the key (1, 2, 3), so the first one stays.
        Face key = f;
        std::sort(key.begin(), key.end());
        if (!seen.insert(key).second) continue;
        clean.push_back(f);
    }
    faces.swap(clean);
    // Removing faces can leave vertices without users, so this has to follow the face filter.
    drop_unused_vertices(verts, faces);
    if (!faces.empty()) orient_outward(verts, faces);
}

// Flood-fills across shared sides and numbers the pieces from 0, returning their count. Faces that
// touch only at a vertex are not joined, while a side shared by three or more faces joins them
// all.
int label_components(const FaceList &faces, std::vector<int> &labels) {
    std::map<EdgeKey, std::vector<int>> side_faces;
    for (size_t f = 0; f < faces.size(); f++)
        for (int k = 0; k < 3; k++)
            side_faces[edge_key(faces[f][(size_t)k], faces[f][(size_t)(k + 1) % 3])].push_back(
                (int)f);
    labels.assign(faces.size(), -1);
    int count = 0;
    std::queue<int> todo;
    for (size_t start = 0; start < faces.size(); start++) {
        if (labels[start] >= 0) continue;
        labels[start] = count;
        todo.push((int)start);
        while (!todo.empty()) {
            int f = todo.front();
            todo.pop();
            for (int k = 0; k < 3; k++) {
                const Face &ff = faces[(size_t)f];
                for (int g : side_faces[edge_key(ff[(size_t)k], ff[(size_t)(k + 1) % 3])]) {
                    if (labels[(size_t)g] >= 0) continue;
                    // Labelling on entry to the queue, not on exit, keeps a face from being queued
                    // twice.
                    labels[(size_t)g] = count;
                    todo.push(g);
                }
            }
        }
        count++;
    }
    return count;
}

// Sums the signed tetrahedron volumes for each piece and reverses every face of a piece whose sum
// is negative. Flipping whole pieces preserves how neighbours inside them are wound relative to
// each other.
void orient_outward(const VertexList &verts, FaceList &faces) {
    std::vector<int> labels;
    int n = label_components(faces, labels);
    std::vector<fastf_t> volume((size_t)n, 0.0);
    for (size_t f = 0; f < faces.size(); f++) {
        const fastf_t *a = verts[(size_t)faces[f][0]].data();
        const fastf_t *b = verts[(size_t)faces[f][1]].data();
        const fastf_t *c = verts[(size_t)faces[f][2]].data();
        vect_t bc;
        VCROSS(bc, b, c);
        volume[(size_t)labels[f]] += VDOT(a, bc) / 6.0;
    }
    for (size_t f = 0; f < faces.size(); f++)
        if (volume[(size_t)labels[f]] < 0.0) reverse_face(faces[f]);
}

// Fills adj[f][k] with the face across the side from corner k to corner k + 1. Slots depend on
// corner order, so the table must be rebuilt or adjusted whenever faces change.
void face_adjacency(const FaceList &faces, Adjacency &adj) {
    adj.assign(faces.size(), {-1, -1, -1});
    std::map<EdgeKey, std::array<int, 2>> slots;
    for (size_t f = 0; f < faces.size(); f++) {
        for (int k = 0; k < 3; k++) {
            auto it = slots
                          .emplace(edge_key(faces[f][(size_t)k], faces[f][(size_t)(k + 1) % 3]),
                                   std::array<int, 2>{-1, -1})
                          .first;
            std::array<int, 2> &s = it->second;
            // -2 is a lasting mark: without this test, a fourth or later face on the side would be
            // processed as if the slots were still being filled.
            if (s[0] == -2) continue;
            if (s[0] == -1)
                s[0] = (int)f;
            else if (s[1] == -1)
                s[1] = (int)f;
            else
                s = {-2, -2};  // shared by too many faces
        }
    }
    for (size_t f = 0; f < faces.size(); f++) {
        for (int k = 0; k < 3; k++) {
            const std::array<int, 2> &s =
                slots[edge_key(faces[f][(size_t)k], faces[f][(size_t)(k + 1) % 3])];
            // Open sides and sides with more than two faces both stay at -1, so later stages treat
            // a non-manifold edge as a boundary.
            if (s[0] < 0 || s[1] < 0) continue;
            adj[f][(size_t)k] = (s[0] == (int)f) ? s[1] : s[0];
        }
    }
}

// Makes neighbouring faces wind alike by growing outward from faces far from any boundary and
// settling each new face against those already visited. Links that cannot agree are cut from adj,
// so callers needing full adjacency must rebuild it afterwards.
void propagate_orientation(FaceList &faces, Adjacency &adj) {
    size_t n = faces.size();
    // Priority: distance from the boundary, capped at 5.
    std::vector<unsigned char> prio(n, 5);
    for (size_t f = 0; f < n; f++)
        for (int g : adj[f])
            if (g == -1) prio[f] = 0;
    // Each pass looks only for neighbours of the previous level, so a face set during a pass
    // cannot spread further in that same pass. Faces more than four steps from a boundary keep 5.
    for (int level = 1; level <= 4; level++) {
        for (size_t f = 0; f < n; f++) {
            if (prio[f] != 5) continue;
            for (int g : adj[f])
                if (g >= 0 && prio[(size_t)g] == level - 1) {
                    prio[f] = (unsigned char)level;
                    break;
                }
        }
    }

    std::vector<char> visited(n, 0);
    std::priority_queue<std::pair<int, int>> heap;  // (priority, face), largest first
    // Removes the link from both faces, so neither can still reach the other across it.
    auto cut = [&](int a, int b) {
        for (int &e : adj[(size_t)a])
            if (e == b) e = -1;
        for (int &e : adj[(size_t)b])
            if (e == a) e = -1;
    };
    // Lets the visited neighbours vote on g. Without disagreement g stays; if all disagree it is
    // flipped. In a mixed vote the minority's links are cut, and a tie flips: with two against and
    // one in favour, the link in favour is cut and g is reversed.
    auto settle = [&](int g) {
        int consistent = 0, inconsistent = 0;
        for (int h : adj[(size_t)g]) {
            if (h < 0 || !visited[(size_t)h] || h == g) continue;
            int r = relative_orientation(faces[(size_t)g], faces[(size_t)h]);
            if (r > 0) consistent++;
            if (r < 0) inconsistent++;
        }
        if (inconsistent == 0) return;
        if (consistent > 0) {
            bool drop_consistent = inconsistent >= consistent;
            // The loop needs a copy because cut overwrites entries of adj[g] while they are being
            // walked.
            std::array<int, 3> links = adj[(size_t)g];
            for (int h : links) {
                if (h < 0 || !visited[(size_t)h] || h == g) continue;
                int r = relative_orientation(faces[(size_t)g], faces[(size_t)h]);
                if ((drop_consistent && r > 0) || (!drop_consistent && r < 0)) cut(g, h);
            }
            if (!drop_consistent) return;
        }
        reverse_face(faces[(size_t)g]);
        // Keeps the adjacency slots in step with the sides that reverse_face has just exchanged.
        std::swap(adj[(size_t)g][0], adj[(size_t)g][2]);
    };
    // Seeds are taken from the deepest level first, and each seed starts a part not yet reached
    // through the links. The heap likewise expands inner faces before outer ones.
    for (int level = 5; level >= 0; level--) {
        for (size_t f = 0; f < n; f++) {
            if (visited[f] || prio[f] != level) continue;
            visited[f] = 1;
            heap.push({prio[f], (int)f});
            while (!heap.empty()) {
                int top = heap.top().second;
                heap.pop();
                for (int k = 0; k < 3; k++) {
                    int g = adj[(size_t)top][(size_t)k];
                    if (g < 0 || visited[(size_t)g]) continue;
                    // Marking before the push means each face enters the heap once, and its
                    // winding is settled before its own neighbours are judged against it.
                    visited[(size_t)g] = 1;
                    settle(g);
                    heap.push({prio[(size_t)g], g});
                }
            }
        }
    }
}

// Gives every separate fan of faces around a vertex its own copy of that vertex. The first fan
// keeps the index and later ones get copies appended at the end: if two cones meet at vertex 5 of
// a 10-vertex mesh, the second cone gets vertex 10. adj must match the current corner order.
void split_nonmanifold_vertices(VertexList &verts, FaceList &faces, const Adjacency &adj) {
    size_t nf = faces.size();
    std::vector<std::array<char, 3>> done(nf, {0, 0, 0});
    std::vector<char> claimed(verts.size(), 0);
    VertexList added;
    auto corner_of = [&](int face, int b) {
        for (int k = 0; k < 3; k++)
            if (faces[(size_t)face][(size_t)k] == b) return k;
        return -1;
    };
    for (size_t f = 0; f < nf; f++) {
        for (int k = 0; k < 3; k++) {
            if (done[f][(size_t)k]) continue;
            // A corner not yet walked still holds its original index, so b always fits claimed,
            // which covers only the original vertices.
            int b = faces[f][(size_t)k];
            int d = b;
            if (claimed[(size_t)b]) {
                // verts does not grow until the end, so this sum is the position the copy will
                // have after the final insert.
                d = (int)(verts.size() + added.size());
                added.push_back(verts[(size_t)b]);
            } else {
                claimed[(size_t)b] = 1;
            }
            // Walk the fan forward across the side that starts at each corner.
            int cur = (int)f, c = k;
            bool boundary = false;
            for (;;) {
                done[(size_t)cur][(size_t)c] = 1;
                faces[(size_t)cur][(size_t)c] = d;
                int g = adj[(size_t)cur][(size_t)c];
                if (g == -1) {
                    boundary = true;
                    break;
                }
                // Being back at the starting face means the fan is closed and all its corners have
                // been relabelled.
                if (g == (int)f) break;
                // The search is for the old index b, since the neighbour's corner has not been
                // relabelled yet. If it already carries a copy's index, the result is -1 and the
                // walk ends.
                int gc = corner_of(g, b);
                // A corner already walked means a fan that loops without closing: stop there.
                if (gc < 0 || done[(size_t)g][(size_t)gc]) break;
                cur = g;
                c = gc;
            }
            if (!boundary) continue;
            // Open fan: walk back from the start across the sides that end at each corner.
            int g = adj[f][(size_t)(k + 2) % 3];
            while (g >= 0) {
                int gc = corner_of(g, b);
                if (gc < 0 || done[(size_t)g][(size_t)gc]) break;
                done[(size_t)g][(size_t)gc] = 1;
                faces[(size_t)g][(size_t)gc] = d;
                g = adj[(size_t)g][(size_t)(gc + 2) % 3];
            }
        }
    }
    verts.insert(verts.end(), added.begin(), added.end());
}

}  // namespace zg_trimesh_detail

using namespace zg_trimesh_detail;

// Returns 0 with new arrays, 1 with null outputs when zg_trimesh_solid2 already reports 0 for the
// input, and -1 for bad input or when no faces survive. On success the caller owns both zu_calloc
// arrays.
extern "C" int zg_trimesh_repair(int **ofaces, int *n_ofaces, point_t **opnts, int *n_opnts,
                                 const int *faces, int num_faces, const point_t *pnts, int num_pnts,
                                 const zg_repair_settings *settings) {
    if (!ofaces || !n_ofaces || !opnts || !n_opnts || !faces || !pnts || num_faces < 1 ||
        num_pnts < 1)
        return -1;
    *ofaces = nullptr;
    *opnts = nullptr;
    *n_ofaces = 0;
    *n_opnts = 0;
    // This comes before any other use of the mesh because the later stages index vertices without
    // checking.
    if (!faces_in_range(faces, (size_t)num_faces, (size_t)num_pnts)) return -1;
    static const zg_repair_settings kDefaults = {0.0, 5.0};
    const zg_repair_settings &s = settings ? *settings : kDefaults;

    if (zg_trimesh_solid2(num_pnts, num_faces, (const fastf_t *)pnts, faces, nullptr) == 0)
        return 1;

    VertexList verts((size_t)num_pnts);
    for (size_t i = 0; i < (size_t)num_pnts; i++) verts[i] = {pnts[i][0], pnts[i][1], pnts[i][2]};
    FaceList work((size_t)num_faces);
    for (size_t i = 0; i < (size_t)num_faces; i++)
        work[i] = {faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]};

    fastf_t eps;
    diagonal_eps(verts, eps);
    weld_and_clean(verts, work, eps);
    if (work.empty()) return -1;

    // Discard pieces whose area is below 3% of the whole.
    fastf_t threshold = 0.03 * total_area(verts, work);
    if (threshold > 0.0) {
        std::vector<int> labels;
        int n = label_components(work, labels);
        std::vector<fastf_t> area((size_t)n, 0.0);
        for (size_t f = 0; f < work.size(); f++)
            area[(size_t)labels[f]] += face_area(verts, work[f]);
        FaceList kept;
        // A piece exactly at the threshold stays. With a total area of 200 the threshold is 6, so
        // a piece of area 5 goes.
        for (size_t f = 0; f < work.size(); f++)
            if (!(area[(size_t)labels[f]] < threshold)) kept.push_back(work[f]);
        bool changed = kept.size() != work.size();
        work.swap(kept);
        drop_unused_vertices(verts, work);
        // Losing pieces can shrink the bounding box, so the welding distance is measured again.
        // The unused vertices must be gone by then, because diagonal_eps looks at every vertex in
        // the list.
        if (changed) {
            diagonal_eps(verts, eps);
            weld_and_clean(verts, work, eps);
        }
    }
    if (work.empty()) return -1;

    Adjacency adj;
    face_adjacency(work, adj);
    propagate_orientation(work, adj);
    // Propagation may have cut links, so adjacency is rebuilt from the final winding before the
    // split, which steps from fan to fan through these slots.
    face_adjacency(work, adj);
    split_nonmanifold_vertices(verts, work, adj);

    // Filling and splitting alternate until a round leaves the face count unchanged, with ten
    // rounds at most. Splitting only adds vertices, so the count reflects the filling alone.
    for (int round = 0; round < 10; round++) {
        size_t before = work.size();
        fastf_t limit = 1e30;
        // An absolute area limit takes precedence over a percentage. The percentage is applied to
        // the current area, so it is recomputed each round: 5 percent of 400 allows patches below
        // 20. With neither set, 1e30 is in effect no limit.
        if (s.max_hole_area > SMALL_FASTF)
            limit = s.max_hole_area;
        else if (s.max_hole_percent > SMALL_FASTF)
            limit = total_area(verts, work) * s.max_hole_percent / 100.0;
        fill_holes(verts, work, FillParams{limit, 0, 0, true});
        if (work.empty()) return -1;
        face_adjacency(work, adj);
        propagate_orientation(work, adj);
        face_adjacency(work, adj);
        split_nonmanifold_vertices(verts, work, adj);
        // New patches change the signed volume of a piece, so the outward direction is decided
        // again after each filling.
        orient_outward(verts, work);
        if (work.size() == before) break;
    }

    point_t *out_pts =
        (point_t *)zu_calloc(verts.size(), sizeof(point_t), "zg_trimesh_repair verts");
    // The outputs are assigned only once both arrays are filled, so the failure returns after the
    // initial reset leave them null.
    for (size_t i = 0; i < verts.size(); i++) VMOVE(out_pts[i], verts[i]);
    int *out_faces = (int *)zu_calloc(3 * work.size(), sizeof(int), "zg_trimesh_repair faces");
    for (size_t i = 0; i < work.size(); i++)
        for (int k = 0; k < 3; k++) out_faces[3 * i + k] = work[i][(size_t)k];
    *ofaces = out_faces;
    *n_ofaces = (int)work.size();
    *opnts = out_pts;
    *n_opnts = (int)verts.size();
    return 0;
}
