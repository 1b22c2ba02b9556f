// Triangle-mesh edge lists and topological solidity checks.
#include <zg/plane.h>
#include <zg/trimesh.h>
#include <zu/malloc.h>
#include <zu/sort.h>

#include <algorithm>
#include <vector>

#include "trimesh_private.h"

using zg_trimesh_detail::faces_in_range;

namespace {

int edge_cmp(const void *a, const void *b, void *) {
    const zg_trimesh_edge_entry *ea = (const zg_trimesh_edge_entry *)a;
    const zg_trimesh_edge_entry *eb = (const zg_trimesh_edge_entry *)b;
    // flipped is left out of the order, so both directions of an edge compare equal and end up
    // side by side. The order of entries within such a group carries no meaning.
    if (ea->va != eb->va) return ea->va < eb->va ? -1 : 1;
    if (ea->vb != eb->vb) return ea->vb < eb->vb ? -1 : 1;
    return 0;
}

inline bool same_edge(const zg_trimesh_edge_entry &a, const zg_trimesh_edge_entry &b) {
    return a.va == b.va && a.vb == b.vb;
}

// End of the group that starts at i.
inline int group_end(const zg_trimesh_edge_entry *edges, int num_edges, int i) {
    // Needs a sorted list and i below num_edges. When i is not the start of its group, only the
    // rest of the group is seen, which the greedy pairing in zg_trimesh_unmatched_edges relies on.
    int j = i + 1;
    while (j < num_edges && same_edge(edges[j], edges[i])) j++;
    return j;
}

// Runs an edge scan twice when errors are kept: once to count, once to gather into an exact list.
int edge_stage(int (*scan)(int, zg_trimesh_edge_entry *, zg_trimesh_edge_cb, void *),
               zg_trimesh_edge_entry *edges, int num_edges, zg_trimesh_edges *out,
               const char *label) {
    // Without an error list the scan stops at the first hit and the result is just 0 or 1; with
    // one it is the full number of hits.
    if (!out) return scan(num_edges, edges, zg_trimesh_edge_exit, nullptr) ? 1 : 0;
    int n = scan(num_edges, edges, zg_trimesh_edge_continue, nullptr);
    if (n == 0) return 0;
    // The gather callback uses count as its write position and checks no bound, so it has to start
    // at 0 and the array has to match the first scan. If nothing was found, the list is left
    // untouched.
    out->count = 0;
    out->edges = (int *)zu_calloc(2 * (size_t)n, sizeof(int), label);
    scan(num_edges, edges, zg_trimesh_edge_gather, out);
    return n;
}

bool mesh_args_ok(int num_vertices, int num_faces, const fastf_t *vertices, const int *faces) {
    // Four vertices and four faces make a tetrahedron, the smallest closed mesh. The coordinates
    // are not read; vertices only has to be non-null.
    if (num_vertices < 4 || num_faces < 4 || !vertices || !faces) return false;
    return faces_in_range(faces, (size_t)num_faces, (size_t)num_vertices);
}

}  // namespace

extern "C" {

zg_trimesh_edge_entry *zg_trimesh_generate_edge_list(int num_faces, const int *faces) {
    if (num_faces < 1 || !faces) return nullptr;
    // Widened before multiplying, so the entry count cannot overflow an int.
    size_t n = 3 * (size_t)num_faces;
    zg_trimesh_edge_entry *list =
        (zg_trimesh_edge_entry *)zu_calloc(n, sizeof(zg_trimesh_edge_entry), "edge_list");
    for (size_t f = 0; f < (size_t)num_faces; f++) {
        for (int k = 0; k < 3; k++) {
            int from = faces[3 * f + k];
            int to = faces[3 * f + (k + 1) % 3];
            // Each edge is stored with its smaller vertex first, and flipped keeps the direction
            // the face used. Face 5, 2, 7 gives (2,5) flipped, (2,7) not flipped and (5,7)
            // flipped. Two neighbors that agree in orientation run along their shared edge in
            // opposite directions, so their flags differ.
            zg_trimesh_edge_entry &e = list[3 * f + k];
            e.va = std::min(from, to);
            e.vb = std::max(from, to);
            e.flipped = (from >= to) ? 1 : 0;
        }
    }
    // The scans below find groups by comparing neighbors, so they all need this order. Afterwards
    // an entry's position no longer tells its face. The caller releases the list with zu_free.
    zu_sort(list, n, sizeof(zg_trimesh_edge_entry), edge_cmp, nullptr);
    return list;
}

int zg_trimesh_face_exit(int, void *) {
    // The callbacks steer a scan by their result: 0 ends it after the current finding, anything
    // else lets it go on.
    return 0;
}

int zg_trimesh_face_continue(int, void *) {
    return 1;
}

int zg_trimesh_face_gather(int face_idx, void *data) {
    // Appends to an array the caller has already sized, usually by a counting pass first. A
    // negative index or null data is passed over without stopping the scan.
    if (face_idx >= 0 && data) {
        zg_trimesh_faces *f = (zg_trimesh_faces *)data;
        f->faces[f->count++] = face_idx;
    }
    return 1;
}

int zg_trimesh_edge_exit(zg_trimesh_edge_entry *, void *) {
    return 0;
}

int zg_trimesh_edge_continue(zg_trimesh_edge_entry *, void *) {
    return 1;
}

int zg_trimesh_edge_gather(zg_trimesh_edge_entry *edge, void *data) {
    if (data) {
        zg_trimesh_edges *e = (zg_trimesh_edges *)data;
        // Edges are stored as flat pairs, edge k at places 2k and 2k + 1, so the array needs two
        // ints for each counted edge.
        e->edges[2 * e->count] = edge->va;
        e->edges[2 * e->count + 1] = edge->vb;
        e->count++;
    }
    return 1;
}

int zg_trimesh_degenerate_faces(int num_faces, const int *faces, zg_trimesh_face_cb cb,
                                void *data) {
    if (num_faces < 1 || !faces) return 0;
    int count = 0;
    for (int i = 0; i < num_faces; i++) {
        const int *f = &faces[3 * (size_t)i];
        // Only indices are compared: a face whose distinct vertices share one position is not
        // degenerate here. The returned count includes the face at which the callback stopped the
        // scan.
        if (f[0] == f[1] || f[1] == f[2] || f[2] == f[0]) {
            count++;
            if (cb && !cb(i, data)) return count;
        }
    }
    return count;
}

int zg_trimesh_unmatched_edges(int num_edges, zg_trimesh_edge_entry *edges, zg_trimesh_edge_cb cb,
                               void *data) {
    if (num_edges < 1 || !edges) return 0;
    int count = 0;
    int i = 0;
    while (i < num_edges) {
        // Greedy pairing: a lone entry is unmatched, otherwise the next two form a pair.
        if (group_end(edges, num_edges, i) - i == 1) {
            count++;
            if (cb && !cb(&edges[i], data)) return count;
            i += 1;
        } else {
            // Stepping by two splits larger groups into pairs. A group of 3 gives one pair and
            // then a lone entry, which is reported; a group of 4 gives two pairs and passes.
            i += 2;
        }
    }
    return count;
}

int zg_trimesh_misoriented_edges(int num_edges, zg_trimesh_edge_entry *edges, zg_trimesh_edge_cb cb,
                                 void *data) {
    if (num_edges < 1 || !edges) return 0;
    int count = 0;
    for (int i = 0; i < num_edges;) {
        int j = group_end(edges, num_edges, i);
        // A group counts once, either because it does not have exactly two entries or because both
        // faces run along the edge the same way. The callback gets the group's first entry.
        if (j - i != 2 || edges[i].flipped == edges[i + 1].flipped) {
            count++;
            if (cb && !cb(&edges[i], data)) return count;
        }
        i = j;
    }
    return count;
}

int zg_trimesh_excess_edges(int num_edges, zg_trimesh_edge_entry *edges, zg_trimesh_edge_cb cb,
                            void *data) {
    if (num_edges < 1 || !edges) return 0;
    int count = 0;
    for (int i = 0; i < num_edges;) {
        int j = group_end(edges, num_edges, i);
        // Three or more faces on one edge count as one finding, however many there are.
        if (j - i >= 3) {
            count++;
            if (cb && !cb(&edges[i], data)) return count;
        }
        i = j;
    }
    return count;
}

int zg_trimesh_solid2(int num_vertices, int num_faces, const fastf_t *vertices, const int *faces,
                      zg_trimesh_solid_errors *errors) {
    if (!mesh_args_ok(num_vertices, num_faces, vertices, faces)) return 1;
    // In a closed mesh every edge belongs to two faces, so 3 * num_faces must be even and an odd
    // face count already fails. With an error record the check goes on instead, so that the
    // offending edges can be listed.
    if (!errors && (num_faces % 2) != 0) return 1;

    // Degenerate faces end the check before any edge is looked at.
    if (!errors) {
        if (zg_trimesh_degenerate_faces(num_faces, faces, zg_trimesh_face_exit, nullptr)) return 1;
    } else {
        int n = zg_trimesh_degenerate_faces(num_faces, faces, nullptr, nullptr);
        if (n > 0) {
            // The list pointers in errors are overwritten, not released, so the record must not
            // own arrays from an earlier call. The caller frees the new ones with
            // zg_free_trimesh_solid_errors.
            errors->degenerate.count = 0;
            errors->degenerate.faces = (int *)zu_calloc((size_t)n, sizeof(int), "degenerate faces");
            zg_trimesh_degenerate_faces(num_faces, faces, zg_trimesh_face_gather,
                                        &errors->degenerate);
            return 1;
        }
    }

    int num_edges = 3 * num_faces;
    zg_trimesh_edge_entry *edges = zg_trimesh_generate_edge_list(num_faces, faces);
    // The stages run in order and the first with a finding ends the check, so at most one edge
    // list is filled. The result is 0 for a solid mesh, otherwise 1 or, with errors given, the
    // number of edges in that list.
    int result = edge_stage(zg_trimesh_unmatched_edges, edges, num_edges,
                            errors ? &errors->unmatched : nullptr, "unmatched edge indices");
    if (!result)
        result = edge_stage(zg_trimesh_misoriented_edges, edges, num_edges,
                            errors ? &errors->misoriented : nullptr, "misoriented edge indices");
    if (!result)
        result = edge_stage(zg_trimesh_excess_edges, edges, num_edges,
                            errors ? &errors->excess : nullptr, "excess edge indices");
    zu_free(edges, "edge_list");
    return result;
}

int zg_trimesh_solid(int num_vertices, int num_faces, const fastf_t *vertices, const int *faces,
                     int **bad_edges) {
    if (!bad_edges) return zg_trimesh_solid2(num_vertices, num_faces, vertices, faces, nullptr) > 0;

    // Must start zeroed: the check fills at most one of the lists, while the copy loop and the
    // release below go through all of them.
    zg_trimesh_solid_errors errs = {};
    int t = zg_trimesh_solid2(num_vertices, num_faces, vertices, faces, &errs);
    if (t > 0) {
        *bad_edges = (int *)zu_calloc(2 * (size_t)t, sizeof(int), "bad edges");
        // With three unmatched edges t is 3, and the array holds their six vertex indices as
        // pairs.
        size_t pos = 0;
        for (const zg_trimesh_edges *l : {&errs.unmatched, &errs.misoriented, &errs.excess}) {
            // A degenerate-face finding (t == 1) has no edges; never copy past the array.
            for (int i = 0; i < l->count && pos + 2 <= 2 * (size_t)t; i++) {
                (*bad_edges)[pos++] = l->edges[2 * i];
                (*bad_edges)[pos++] = l->edges[2 * i + 1];
            }
        }
    } else {
        *bad_edges = nullptr;
    }
    // The pairs have been copied by now, so bad_edges is all that the caller has to free.
    zg_free_trimesh_solid_errors(&errs);
    return t > 0 ? 1 : 0;
}

int zg_trimesh_manifold_closed(int num_vertices, int num_faces, const fastf_t *vertices,
                               const int *faces) {
    if (!mesh_args_ok(num_vertices, num_faces, vertices, faces) || (num_faces % 2) != 0) return 0;
    int num_edges = 3 * num_faces;
    zg_trimesh_edge_entry *edges = zg_trimesh_generate_edge_list(num_faces, faces);
    int result = 1;
    // Stepping by two stays on group starts because any group of another size ends the loop at
    // once. Direction is ignored here, so a closed mesh with inconsistent faces still passes.
    for (int i = 0; i < num_edges; i += 2) {
        if (group_end(edges, num_edges, i) - i != 2) {
            result = 0;
            break;
        }
    }
    zu_free(edges, "edge_list");
    return result;
}

int zg_trimesh_oriented(int num_vertices, int num_faces, const fastf_t *vertices,
                        const int *faces) {
    if (!mesh_args_ok(num_vertices, num_faces, vertices, faces)) return 0;
    int num_edges = 3 * num_faces;
    zg_trimesh_edge_entry *edges = zg_trimesh_generate_edge_list(num_faces, faces);
    int result = 1;
    int i = 0;
    // Open edges are allowed, so a single entry left at the end needs no look. Pairs must have
    // opposite flags: faces 0, 1, 2 and 2, 1, 3 use edge 1-2 as 1 to 2 and as 2 to 1, which
    // agrees. Three or more faces on an edge cannot all be paired this way and fail.
    while (num_edges - i >= 2) {
        int size = group_end(edges, num_edges, i) - i;
        if (size == 2) {
            if (edges[i].flipped == edges[i + 1].flipped) {
                result = 0;
                break;
            }
            i += 2;
        } else if (size == 1) {
            i += 1;
        } else {
            result = 0;
            break;
        }
    }
    zu_free(edges, "edge_list");
    return result;
}

int zg_trimesh_hanging_nodes(int num_vertices, int num_faces, const fastf_t *vertices,
                             const int *faces, zg_trimesh_solid_errors *errors) {
    // Looser limits than in the solid checks, since open surfaces and very small meshes are valid
    // input here. Bad arguments and a mesh without unmatched edges both give 0 and leave errors as
    // it was.
    if (num_faces < 1 || !faces || !vertices || num_vertices < 1) return 0;
    if (!faces_in_range(faces, (size_t)num_faces, (size_t)num_vertices)) return 0;

    int num_edges = 3 * num_faces;
    zg_trimesh_edge_entry *list = zg_trimesh_generate_edge_list(num_faces, faces);
    int n_open = zg_trimesh_unmatched_edges(num_edges, list, nullptr, nullptr);
    if (n_open == 0) {
        zu_free(list, "edge_list");
        return 0;
    }
    zg_trimesh_edges open = {0, (int *)zu_calloc(2 * (size_t)n_open, sizeof(int), "edge options")};
    // The same scan as the counting one above, so the array fits exactly. It copies the vertex
    // indices, which is why the edge list can be released right after.
    zg_trimesh_unmatched_edges(num_edges, list, zg_trimesh_edge_gather, &open);
    zu_free(list, "edge_list");

    // Unmatched edges touching each vertex.
    std::vector<std::vector<int>> at((size_t)num_vertices);
    for (int e = 0; e < n_open; e++) {
        at[(size_t)open.edges[2 * e]].push_back(e);
        at[(size_t)open.edges[2 * e + 1]].push_back(e);
    }
    std::vector<char> used((size_t)n_open, 0);
    std::vector<char> hanging((size_t)num_vertices, 0);
    // 2.5e-7 is the square of 5e-4; change the two together.
    zn_tol tol = {ZN_TOL_MAGIC, 5e-4, 2.5e-7, 1e-77, 1.0};
    // A chain gains one edge per level, so it has at most five edges and four nodes between a and
    // b.
    const int kMaxLevels = 5;  // the edges at the start vertex, then four more levels

    int found = 0;
    // Looks for T-junctions: one face has the long edge a-b while its neighbors have a-m and m-b,
    // so all three edges are unmatched. With a = 0, b = 1 and m = 2 the search from edge 0-1 finds
    // 0-2 and then 1-2, marks all three as used and counts node 2.
    for (int e = 0; e < n_open; e++) {
        if (used[(size_t)e]) continue;
        int a = open.edges[2 * e], b = open.edges[2 * e + 1];
        const fastf_t *pa = &vertices[3 * (size_t)a];
        const fastf_t *pb = &vertices[3 * (size_t)b];

        // Breadth-first search, level by level, for a chain of other unmatched edges from a to b.
        struct Step {
            // prev is the index in steps of the step before, or -1 at the start. Indices stay
            // valid when the vector grows, which pointers would not.
            int vertex, edge, prev;
        };
        std::vector<Step> steps;
        std::vector<int> level = {-1};  // -1 stands for the start vertex a
        int hit = -1;
        for (int depth = 0; depth < kMaxLevels && hit < 0 && !level.empty(); depth++) {
            std::vector<int> next;
            for (int s : level) {
                int v = (s < 0) ? a : steps[(size_t)s].vertex;
                for (int ce : at[(size_t)v]) {
                    // The edge itself would be a trivial chain, and an edge already explained by
                    // an earlier chain may not serve a second one.
                    if (ce == e || used[(size_t)ce]) continue;
                    int w = open.edges[2 * ce] == v ? open.edges[2 * ce + 1] : open.edges[2 * ce];
                    // Never walk back onto a vertex of the chain so far.
                    bool on_chain = (w == a);
                    // Follows the prev links, so only this chain's own vertices are barred;
                    // another chain may pass through the same vertex.
                    for (int p = s; p >= 0 && !on_chain; p = steps[(size_t)p].prev)
                        on_chain = (steps[(size_t)p].vertex == w);
                    if (on_chain) continue;
                    // Every chain vertex must lie on the segment a-b.
                    fastf_t dist;
                    point_t pca;
                    int code =
                        zg_dist_pnt3_lseg3(&dist, pca, pa, pb, &vertices[3 * (size_t)w], &tol);
                    // This also keeps a short edge from being explained by the long one: seen from
                    // a-m, the far end b lies outside the segment and is rejected.
                    if (code > 2) continue;
                    steps.push_back({w, ce, s});
                    if (w == b) {
                        // Levels are searched in order, so the first chain to reach b has the
                        // fewest edges. Both inner loops are left by break, the outer one by its
                        // hit test.
                        hit = (int)steps.size() - 1;
                        break;
                    }
                    next.push_back((int)steps.size() - 1);
                }
                if (hit >= 0) break;
            }
            level.swap(next);
        }
        if (hit < 0) continue;
        used[(size_t)e] = 1;
        // Walks the chain back from b. The start a is never stored as a step and b is excluded
        // below, so only the nodes in between are marked.
        for (int p = hit; p >= 0; p = steps[(size_t)p].prev) {
            used[(size_t)steps[(size_t)p].edge] = 1;
            int v = steps[(size_t)p].vertex;
            if (v != b && !hanging[(size_t)v]) {
                hanging[(size_t)v] = 1;  // a node on several chains counts once
                found++;
            }
        }
    }

    if (errors) {
        int n_left = 0;
        for (int e = 0; e < n_open; e++) n_left += used[(size_t)e] ? 0 : 1;
        // Replaces the list with the edges no chain explained. The old array is freed first, so
        // the record must be zeroed or filled by an earlier check; the release also resets count,
        // which then serves as the write position.
        zg_free_trimesh_edges(&errors->unmatched);
        if (n_left > 0) {
            errors->unmatched.edges =
                (int *)zu_calloc(2 * (size_t)n_left, sizeof(int), "unmatched edges");
            for (int e = 0; e < n_open; e++) {
                if (used[(size_t)e]) continue;
                errors->unmatched.edges[2 * errors->unmatched.count] = open.edges[2 * e];
                errors->unmatched.edges[2 * errors->unmatched.count + 1] = open.edges[2 * e + 1];
                errors->unmatched.count++;
            }
        }
    }
    zu_free(open.edges, "edge options");
    return found;
}

void zg_free_trimesh_edges(zg_trimesh_edges *edges) {
    if (!edges) return;
    if (edges->edges) zu_free(edges->edges, "zg trimesh edges");
    // Resetting both members makes a repeated release do nothing and leaves the record ready to be
    // filled again. The record itself stays with the caller.
    edges->edges = nullptr;
    edges->count = 0;
}

void zg_free_trimesh_faces(zg_trimesh_faces *faces) {
    if (!faces) return;
    if (faces->faces) zu_free(faces->faces, "zg trimesh faces");
    faces->faces = nullptr;
    faces->count = 0;
}

void zg_free_trimesh_solid_errors(zg_trimesh_solid_errors *errors) {
    if (!errors) return;
    // Lists that were never filled must have null pointers, as in a zeroed record.
    zg_free_trimesh_edges(&errors->unmatched);
    zg_free_trimesh_edges(&errors->misoriented);
    zg_free_trimesh_edges(&errors->excess);
    zg_free_trimesh_faces(&errors->degenerate);
}

}  // extern "C"
