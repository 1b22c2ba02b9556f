// Reworking a BoT's triangle list in place: condensing unused vertices, edge lists and the
// nearest-element picking aids, the property query, fusing, face sorting and flipping.

#include <math.h>
#include <string.h>
#include <tracer/prim/bot.h>
#include <zg/plane.h>
#include <zn/vmath.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <vector>

namespace {

// Edits and queries a triangle list in place, over shared arrays of vertex coordinates and face
// index triples. Edges come in two forms: a flat list without repeats, which the nearest-edge
// picker projects and walks, and per-vertex chains, which the edge-length properties scan.
// Removing a vertex or face slides later entries down, so indices a caller kept from before go
// stale. Faces are compared by vertex index and not by position, so fusing vertices first lets
// face fusing find more duplicates.
bool plate_mode(int mode) {
    return mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS;
}

// Vertex v projected by the view matrix.
void project(point_t out, const rt_bot_internal *bot, size_t v, const mat_t mat) {
    point_t p;
    VMOVE(p, &bot->vertices[3 * v]);
    MAT4X3PNT(out, mat, p);
}

// Face i's face-mode bit; faces beyond a short vector read as clear.
int fm_bit(const rt_bot_internal *bot, size_t i) {
    return bot->face_mode && i < zu_bitv_length(bot->face_mode) ? zu_bitv_test(bot->face_mode, i)
                                                                : 0;
}

bool in_face(int v, const int *f) {
    return f[0] == v || f[1] == v || f[2] == v;
}

}  // namespace

extern "C" {

// Marks the vertices that faces use, numbers those consecutively in a remap table, rewrites the
// faces through it and then packs the coordinates. Returns the number dropped, or -1 for an index
// out of range. With five vertices of which 1 and 3 are unused, the remap is 0, -1, 1, -1, 2 and
// the result is 2.
int rt_bot_condense(struct rt_bot_internal *bot) {
    RT_BOT_CK_MAGIC(bot);
    // A bad index is refused with the record unchanged rather than stopping the process:
    // imported records reach here through the centroid.
    for (size_t i = 0; i < 3 * bot->num_faces; i++) {
        int v = bot->faces[i];
        if (v < 0 || (size_t)v >= bot->num_vertices) {
            zu_log("Illegal vertex number %d, should be 0 through %zu\n", v, bot->num_vertices - 1);
            return -1;
        }
    }
    // The index check has passed, so a record without vertices has no faces here either.
    if (bot->num_vertices == 0) return 0;
    auto *used =
        static_cast<int *>(zu_calloc(bot->num_vertices, sizeof(int), "rt_bot_condense: used"));
    for (size_t i = 0; i < 3 * bot->num_faces; i++) used[bot->faces[i]] = 1;
    size_t dead = 0;
    for (size_t i = 0; i < bot->num_vertices; i++)
        if (!used[i]) dead++;
    if (dead == 0) {
        zu_free(used, "rt_bot_condense: used");
        return 0;
    }
    auto *remap =
        static_cast<int *>(zu_calloc(bot->num_vertices, sizeof(int), "rt_bot_condense: remap"));
    int next = 0;
    for (size_t i = 0; i < bot->num_vertices; i++) remap[i] = used[i] ? next++ : -1;
    // Every index was marked as used above, so this lookup cannot yield -1.
    for (size_t i = 0; i < 3 * bot->num_faces; i++) bot->faces[i] = remap[bot->faces[i]];
    // Ascending order makes packing in place work: remap[i] is never above i, so each write lands
    // on a slot that has already been read.
    for (size_t i = 0; i < bot->num_vertices; i++) {
        if (remap[i] < 0 || (size_t)remap[i] == i) continue;
        VMOVE(&bot->vertices[3 * remap[i]], &bot->vertices[3 * i]);
    }
    bot->num_vertices -= dead;
    // Reached when there are no faces and so every vertex is unused; the array is released rather
    // than resized to zero bytes.
    if (bot->num_vertices == 0) {
        zu_free(bot->vertices, "BOT vertices");
        bot->vertices = nullptr;
    } else {
        bot->vertices = static_cast<fastf_t *>(zu_realloc(bot->vertices,
                                                          3 * bot->num_vertices * sizeof(fastf_t),
                                                          "rt_bot_condense: realloc vertices"));
    }
    zu_free(remap, "rt_bot_condense: remap");
    zu_free(used, "rt_bot_condense: used");
    return (int)dead;
}

// Linear search that ignores direction, so (4, 7) matches a stored (7, 4). edge_count counts
// pairs, and edge_list holds two entries for each.
int rt_bot_edge_in_list(size_t v1, size_t v2, const size_t edge_list[], size_t edge_count) {
    for (size_t i = 0; i < edge_count; i++) {
        size_t a = edge_list[2 * i], b = edge_list[2 * i + 1];
        if ((a == v1 && b == v2) || (a == v2 && b == v1)) return 1;
    }
    return 0;
}

// Collects each undirected edge once, in order of first appearance. Faces (0, 1, 2) and (0, 2, 3)
// give 0-1, 2-1, 0-2, 3-2 and 0-3: five edges, as the shared one is found in the list. That search
// makes the cost grow with the square of the mesh size. Without faces *edge_list is not written,
// so a caller should set it to null first; otherwise the caller frees the array.
size_t rt_bot_get_edge_list(const struct rt_bot_internal *bot, size_t **edge_list) {
    RT_BOT_CK_MAGIC(bot);
    if (bot->num_faces == 0) return 0;
    // Worst case of three distinct edges per face, two indices each. The array is not trimmed
    // afterwards, so only the first `count` pairs mean anything.
    auto *list =
        static_cast<size_t *>(zu_calloc(3 * bot->num_faces * 2, sizeof(size_t), "bot edge list"));
    size_t count = 0;
    for (size_t f = 0; f < bot->num_faces; f++) {
        size_t a = (size_t)bot->faces[3 * f], b = (size_t)bot->faces[3 * f + 1],
               c = (size_t)bot->faces[3 * f + 2];
        const size_t pairs[3][2] = {{a, b}, {c, b}, {a, c}};
        for (const auto &e : pairs) {
            if (rt_bot_edge_in_list(e[0], e[1], list, count)) continue;
            list[2 * count] = e[0];
            list[2 * count + 1] = e[1];
            count++;
        }
    }
    *edge_list = list;
    return count;
}

// Compares squared distances in the view plane and ignores projected depth, so a vertex at the
// back can win as easily as one in front. Ties keep the lowest index, and a mesh without vertices
// gives -1.
int rt_bot_find_v_nearest_pt2(const struct rt_bot_internal *bot, const point2d_t pt2,
                              const mat_t mat) {
    RT_BOT_CK_MAGIC(bot);
    int best = -1;
    double best_d = 0;
    for (size_t v = 0; v < bot->num_vertices; v++) {
        point_t p;
        project(p, bot, v, mat);
        double dx = p[0] - pt2[0], dy = p[1] - pt2[1];
        double d = dx * dx + dy * dy;
        if (best < 0 || d < best_d) {
            best = (int)v;
            best_d = d;
        }
    }
    return best;
}

// Walks the projected edges for the one closest to pt2 and reports its ends with the nearer one in
// vert1. Returns -1 when there are no edges to examine.
int rt_bot_find_e_nearest_pt2(int *vert1, int *vert2, const struct rt_bot_internal *bot,
                              const point2d_t pt2, const mat_t mat) {
    RT_BOT_CK_MAGIC(bot);
    if (bot->num_faces == 0) return -1;
    size_t *edges = nullptr;
    size_t n = rt_bot_get_edge_list(bot, &edges);
    if (n == 0) {
        if (edges) zu_free(edges, "bot edge list");
        return -1;
    }
    // Out-of-range indices cannot be projected; such edges are passed over.
    struct zn_tol tol = {ZN_TOL_MAGIC, 0.0, 0.0, 0.0, 1.0};
    point_t x = {pt2[0], pt2[1], 0};
    double best = 1e73;
    for (size_t i = 0; i < n; i++) {
        size_t ia = edges[2 * i], ib = edges[2 * i + 1];
        if (ia >= bot->num_vertices || ib >= bot->num_vertices) continue;
        point_t A, B;
        project(A, bot, ia, mat);
        project(B, bot, ib, mat);
        A[2] = B[2] = 0;
        fastf_t dist = 0;
        fastf_t pca[2] = {0, 0};
        int code = zg_dist_pnt2_lseg2(&dist, pca, A, B, x, &tol);
        int first = (int)ia, second = (int)ib;
        // Codes 0 to 2 mean the point lies on the edge or at one of its ends, and these win
        // outright. Codes 3 to 5 compete on distance, so none of them can displace a best of 0,
        // though a later exact match still replaces an earlier one.
        switch (code) {
            case 0: {
                // On the segment, `dist` is the fraction of the way from A: nearer end first.
                if (!(dist < 0.5)) first = (int)ib, second = (int)ia;
                best = 0;
                *vert1 = first;
                *vert2 = second;
                break;
            }
            case 1:
                best = 0;
                *vert1 = first;
                *vert2 = second;
                break;
            case 2:
                best = 0;
                *vert1 = second;
                *vert2 = first;
                break;
            case 3:
            case 4:
            case 5: {
                if (dist >= best) break;
                if (code == 4) first = (int)ib, second = (int)ia;
                // The nearest point lies between the ends, so its squared distance from A is
                // compared with a quarter of the squared length, which tests for the halfway mark
                // without a square root. On an edge of length 10 with that point 6 from A, 36 is
                // not below 25, so B comes first.
                if (code == 5) {
                    double dx = pca[0] - A[0], dy = pca[1] - A[1];
                    double lx = B[0] - A[0], ly = B[1] - A[1];
                    if (!(dx * dx + dy * dy < 0.25 * (lx * lx + ly * ly)))
                        first = (int)ib, second = (int)ia;
                }
                best = dist;
                *vert1 = first;
                *vert2 = second;
                break;
            }
            default:
                break;
        }
    }
    zu_free(edges, "bot edge list");
    return 0;
}

// Builds one chain per vertex, holding the edges whose lower index is that vertex; `other` is the
// higher index and `uses` counts the face sides that run along the edge. Sides (2, 5) and (5, 2)
// share one record in chain 2 with uses at 2. Returns the number of distinct edges; the table is
// released with bot_edge_table_free.
int bot_edge_table(struct rt_bot_internal *bot, struct bot_edge ***edges) {
    RT_BOT_CK_MAGIC(bot);
    // At least one slot is allocated, so a mesh without vertices still hands back a table that can
    // be freed in the usual way.
    auto **tbl = static_cast<bot_edge **>(
        zu_calloc(bot->num_vertices ? bot->num_vertices : 1, sizeof(bot_edge *), "edges"));
    int count = 0;
    for (size_t f = 0; f < bot->num_faces; f++) {
        const int *fv = &bot->faces[3 * f];
        for (int s = 0; s < 3; s++) {
            int a = fv[s], b = fv[(s + 1) % 3];
            int lo = a < b ? a : b, hi = a < b ? b : a;
            // Sides naming a vertex out of range have no chain to live in.
            if (lo < 0 || (size_t)hi >= bot->num_vertices) continue;
            // Holding the address of the link lets one walk both search and append: if it ends on
            // null, `link` is the chain head or the last record's `next`, ready to take the new
            // record.
            bot_edge **link = &tbl[lo];
            while (*link && (*link)->other != hi) link = &(*link)->next;
            if (*link) {
                (*link)->uses++;
                continue;
            }
            auto *e = static_cast<bot_edge *>(zu_calloc(1, sizeof(bot_edge), "struct bot_edge"));
            e->other = hi;
            e->uses = 1;
            *link = e;
            count++;
        }
    }
    *edges = tbl;
    return count;
}

// num_vertices must be the count the table was built with. If the mesh loses vertices in between,
// passing the new count would leave the last chains unreleased.
void bot_edge_table_free(struct bot_edge **edges, size_t num_vertices) {
    if (!edges) return;
    for (size_t i = 0; i < num_vertices; i++) {
        bot_edge *e = edges[i];
        while (e) {
            bot_edge *next = e->next;
            zu_free(e, "struct bot_edge");
            e = next;
        }
    }
    zu_free(edges, "bot edge table");
}

// Names may be abbreviated, and the order of the tests settles ambiguity: "m" gives the mode
// because that is tested before the edge lengths, while "mi" reaches minEdge and "ma" maxEdge. An
// unknown name gives -1.
double rt_bot_propget(struct rt_bot_internal *bot, const char *property) {
    RT_BOT_CK_MAGIC(bot);
    size_t len = strlen(property);
    auto is = [&](const char *name) {
        return strncmp(property, name, len) == 0 && len <= strlen(name);
    };
    if (is("faces")) return (double)bot->num_faces;
    if (is("orientation")) return (double)bot->orientation;
    if (is("type") || is("mode")) return (double)bot->bot_mode;
    if (is("vertices")) return (double)bot->num_vertices;
    bool want_min = is("minEdge") || is("minedge");
    bool want_max = !want_min && (is("maxEdge") || is("maxedge"));
    if (!want_min && !want_max) return -1;
    bot_edge **tbl = nullptr;
    bot_edge_table(bot, &tbl);
    // Lengths are compared squared. If no edge qualifies, the maximum is 0 and the minimum is the
    // root of 1e73, about 3.16e36.
    double best = want_min ? 1e73 : 0;
    for (size_t i = 0; i < bot->num_vertices; i++) {
        for (bot_edge *e = tbl[i]; e; e = e->next) {
            const double *p = &bot->vertices[3 * i], *q = &bot->vertices[3 * e->other];
            double d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                       (p[2] - q[2]) * (p[2] - q[2]);
            if (want_max && d > best) best = d;
            // Edges no longer than 1e-5 (1e-10 squared) are passed over, so collapsed edges do not
            // decide the minimum.
            if (want_min && d > 1e-10 && d < best) best = d;
        }
    }
    bot_edge_table_free(tbl, bot->num_vertices);
    // The result is rounded to single precision, so it can differ slightly from a length computed
    // in double.
    return (double)(float)sqrt(best);
}

// Folds each later vertex that matches an earlier one into it and returns how many were removed.
// The vertex storage is not shrunk, and a face whose corners merge stays in the list with a
// repeated index.
int rt_bot_vertex_fuse(struct rt_bot_internal *bot, const struct zn_tol *tol) {
    RT_BOT_CK_MAGIC(bot);
    int removed = 0;
    for (size_t i = 0; i < bot->num_vertices; i++) {
        size_t j = i + 1;
        while (j < bot->num_vertices) {
            if (!zg_pnt3_pnt3_equal(&bot->vertices[3 * i], &bot->vertices[3 * j], tol)) {
                j++;
                continue;
            }
            memmove(&bot->vertices[3 * j], &bot->vertices[3 * (j + 1)],
                    3 * (bot->num_vertices - j - 1) * sizeof(fastf_t));
            bot->num_vertices--;
            // Indices follow the shift: with i = 1 and j = 4, corner 4 becomes 1, 5 becomes 4 and
            // 3 stays. j is not advanced, because the next candidate has slid into its slot.
            for (size_t k = 0; k < 3 * bot->num_faces; k++) {
                if (bot->faces[k] == (int)j)
                    bot->faces[k] = (int)i;
                else if (bot->faces[k] > (int)j)
                    bot->faces[k]--;
            }
            removed++;
        }
    }
    return removed;
}

// Finds a's first vertex in b and checks the one that follows it cyclically: (1, 2, 3) agrees with
// (2, 3, 1) but not with (1, 3, 2). The third vertex is not compared, so the caller must already
// know that the faces match.
int rt_bot_same_orientation(const int *a, const int *b) {
    for (int i = 0; i < 3; i++) {
        if (b[i] == a[0]) return b[(i + 1) % 3] == a[1] ? 1 : 0;
    }
    return 0;
}

// Removes later faces that repeat an earlier one and returns how many. Corner order is ignored at
// first, but an oriented mesh also needs equal winding, so back-to-back faces survive there. Plate
// modes also need equal thickness and face mode. The record's face count and allocations are
// updated only at the end.
int rt_bot_face_fuse(struct rt_bot_internal *bot) {
    RT_BOT_CK_MAGIC(bot);
    size_t count = bot->num_faces;
    bool plate = plate_mode(bot->bot_mode);
    int removed = 0;
    for (size_t i = 0; i < count; i++) {
        size_t j = i + 1;
        while (j < count) {
            const int *fi = &bot->faces[3 * i], *fj = &bot->faces[3 * j];
            bool dup = in_face(fi[0], fj) && in_face(fi[1], fj) && in_face(fi[2], fj);
            // The mode is examined only once a duplicate turns up; a mesh without one returns
            // normally whatever its mode.
            if (dup && !plate && bot->bot_mode != RT_BOT_SURFACE && bot->bot_mode != RT_BOT_SOLID)
                zu_bomb("bot_face_condense: Unrecognized BOT mode!!!\n");
            if (dup && plate) {
                dup = (!bot->thickness || fabs(bot->thickness[i] - bot->thickness[j]) < 1e-77) &&
                      (!bot->face_mode || fm_bit(bot, i) == fm_bit(bot, j));
            }
            if (dup && bot->orientation != RT_BOT_UNORIENTED)
                dup = rt_bot_same_orientation(fi, fj) != 0;
            if (!dup) {
                j++;
                continue;
            }
            memmove(&bot->faces[3 * j], &bot->faces[3 * (j + 1)],
                    3 * (count - j - 1) * sizeof(int));
            if (plate) {
                if (bot->thickness)
                    memmove(&bot->thickness[j], &bot->thickness[j + 1],
                            (count - j - 1) * sizeof(fastf_t));
                if (bot->face_mode) {
                    // Going upward reads bit k + 1 before it is overwritten. A set bit at k + 1
                    // proves that k is inside the vector, so only clearing needs the length check.
                    for (size_t k = j; k + 1 < count; k++) {
                        if (fm_bit(bot, k + 1))
                            zu_bitv_set(bot->face_mode, k);
                        else if (k < zu_bitv_length(bot->face_mode))
                            zu_bitv_clear_bit(bot->face_mode, k);
                    }
                }
            }
            // Lowered only after the moves above, which take their extent from the old count.
            count--;
            removed++;
        }
    }
    if (removed) {
        bot->num_faces = count;
        bot->faces = static_cast<int *>(
            zu_realloc(bot->faces, 3 * count * sizeof(int), "BOT faces realloc"));
        if (plate) {
            if (bot->thickness)
                bot->thickness = static_cast<fastf_t *>(
                    zu_realloc(bot->thickness, count * sizeof(fastf_t), "BOT thickness realloc"));
            if (bot->face_mode) {
                struct zu_bitv *nv = zu_bitv_new(count);
                for (size_t k = 0; k < count; k++)
                    if (fm_bit(bot, k)) zu_bitv_set(nv, k);
                zu_bitv_free(bot->face_mode);
                bot->face_mode = nv;
            }
        }
    }
    return removed;
}

// Greedily gathers faces that share vertices into pieces of tris_per_piece and writes the pieces
// one after another. Ten connected faces at four per piece give pieces of 4, 4 and 2. A size of 0
// is treated as 1.
int rt_bot_sort_faces(struct rt_bot_internal *bot, size_t tris_per_piece) {
    RT_BOT_CK_MAGIC(bot);
    size_t nf = bot->num_faces;
    if (nf == 0) return 0;
    size_t n = tris_per_piece ? tris_per_piece : 1;
    // Normal indices are reordered only if every face has a triple, since one is read for each
    // face placed.
    bool norms = (bot->bot_flags & RT_BOT_HAS_SURFACE_NORMALS) && bot->face_normals &&
                 bot->num_face_normals >= nf;
    std::vector<int> old_faces(bot->faces, bot->faces + 3 * nf);
    std::vector<int> new_faces;
    std::vector<int> new_norms;
    new_faces.reserve(3 * nf);
    std::vector<unsigned char> placed(nf, 0);
    std::vector<unsigned char> vert_count(nf, 0);
    std::vector<double> centers;
    size_t remaining = nf;
    size_t lowest = 0;

    while (remaining > 0) {
        std::vector<size_t> piece;
        std::vector<int> verts;
        // Keeps `verts` free of repeats, so that a vertex shared by several faces of the piece
        // counts once when candidates are scored.
        auto add = [&](size_t f) {
            piece.push_back(f);
            placed[f] = 1;
            remaining--;
            vert_count[f] = 0;
            for (int k = 0; k < 3; k++) {
                int v = old_faces[3 * f + k];
                bool have = false;
                for (int u : verts) have = have || u == v;
                if (!have) verts.push_back(v);
            }
        };
        auto full = [&]() { return piece.size() >= n || remaining == 0; };
        while (placed[lowest]) lowest++;
        // An unplaced face must exist while `remaining` is above 0, so the scan for it stops
        // inside the array. `lowest` never needs to move back, because a placed face stays placed.
        add(lowest);
        while (!full()) {
            bool closed = false;
            bool any_one = false;
            // Scores each candidate by how many piece vertices it touches. The scores are a
            // snapshot: faces added later in this round affect them only in the next.
            for (size_t f = 0; f < nf; f++) {
                if (placed[f]) continue;
                int c = 0;
                for (int v : verts) c += in_face(v, &old_faces[3 * f]) ? 1 : 0;
                vert_count[f] = (unsigned char)c;
            }
            // Faces sharing two or more vertices, usually neighbours across an edge, go in first;
            // those touching at a single vertex fill the space left.
            for (size_t f = 0; f < nf && !closed; f++) {
                if (placed[f]) continue;
                if (vert_count[f] > 1) {
                    add(f);
                    closed = full();
                }
            }
            if (closed) break;
            for (size_t f = 0; f < nf; f++)
                if (!placed[f] && vert_count[f] == 1) any_one = true;
            if (!any_one) {
                // Nothing touches the piece: continue from the face nearest its seed.
                if (centers.empty()) {
                    // Computed on first need and kept for later pieces, so a connected mesh may
                    // never pay for it.
                    centers.assign(3 * nf, 0.0);
                    for (size_t f = 0; f < nf; f++) {
                        for (int k = 0; k < 3; k++) {
                            int v = old_faces[3 * f + k];
                            if (v < 0 || (size_t)v >= bot->num_vertices) continue;
                            for (int a = 0; a < 3; a++)
                                centers[3 * f + a] += bot->vertices[3 * v + a] / 3.0;
                        }
                    }
                }
                const double *seed = &centers[3 * piece[0]];
                double best = 1e73;
                size_t pick = nf;
                for (size_t f = 0; f < nf; f++) {
                    if (placed[f]) continue;
                    const double *c = &centers[3 * f];
                    double d = (c[0] - seed[0]) * (c[0] - seed[0]) +
                               (c[1] - seed[1]) * (c[1] - seed[1]) +
                               (c[2] - seed[2]) * (c[2] - seed[2]);
                    if (d < best) {
                        best = d;
                        pick = f;
                    }
                }
                // No distance came below 1e73, as with coordinates that are not finite. The piece
                // closes short and the outer loop starts another, which avoids spinning here.
                if (pick == nf) break;
                add(pick);
                continue;
            }
            for (size_t f = 0; f < nf && !full(); f++) {
                if (!placed[f] && vert_count[f] == 1) add(f);
            }
        }
        for (size_t f : piece) {
            new_faces.insert(new_faces.end(), &old_faces[3 * f], &old_faces[3 * f] + 3);
            if (norms)
                new_norms.insert(new_norms.end(), &bot->face_normals[3 * f],
                                 &bot->face_normals[3 * f] + 3);
        }
    }
    if (new_faces.size() != 3 * nf) {
        zu_log("new_face_count = %zu, should be %zu\n", new_faces.size() / 3, nf);
        return 1;
    }
    // Copied back only when complete, because the loop above still reads the record's normal
    // indices.
    memcpy(bot->faces, new_faces.data(), 3 * nf * sizeof(int));
    if (norms) memcpy(bot->face_normals, new_norms.data(), 3 * nf * sizeof(int));
    return 0;
}

// Exchanging the second and third corners reverses the winding and keeps the first corner: (4, 7,
// 9) becomes (4, 9, 7). A second call restores the order, and the orientation field is not
// changed.
int rt_bot_flip(struct rt_bot_internal *bot) {
    RT_BOT_CK_MAGIC(bot);
    for (size_t f = 0; f < bot->num_faces; f++) {
        int t = bot->faces[3 * f + 1];
        bot->faces[3 * f + 1] = bot->faces[3 * f + 2];
        bot->faces[3 * f + 2] = t;
    }
    return 0;
}

}  // extern "C"
