// The half-edge mesh over a BoT: loading, list maintenance, boundary loops and write-back.

#include "mesh/halfedge.h"

#include <math.h>
#include <string.h>
#include <zu/malloc.h>

#include <algorithm>

namespace zarvik_heal {

// Scalar triple product p · (q × r). When the three z values are all within kZero of 0, they are
// replaced by 1, because points in the z = 0 plane would otherwise give 0 for any winding. The
// result is then twice the signed area in the plane: (0,0,0), (1,0,0), (0,1,0) gives 1, and
// swapping the last two gives -1.
double orient_det(const double *p, const double *q, const double *r) {
    double pz = p[2], qz = q[2], rz = r[2];
    if (fabs(pz) < kZero && fabs(qz) < kZero && fabs(rz) < kZero) pz = qz = rz = 1;
    return p[0] * (q[1] * rz - r[1] * qz) - p[1] * (q[0] * rz - r[0] * qz) +
           pz * (q[0] * r[1] - r[0] * q[1]);
}

// The three lists own their records; the pointers between records are plain links and are never
// freed through.
PolygonalMesh::~PolygonalMesh() {
    for (MeshVertex *v : vertices) delete v;
    for (MeshFace *f : faces) delete f;
    for (MeshHalfEdge *h : half_edges) delete h;
}

// Splices the new half-edge between prev and next, either of which may be null. The twin stays
// null and the origin's incident edge is not touched, so the caller sets those where needed.
MeshHalfEdge *PolygonalMesh::add_half_edge(int32_t from, int32_t to, MeshVertex *origin,
                                           MeshFace *face, MeshHalfEdge *next,
                                           MeshHalfEdge *prev) {
    auto *h = new MeshHalfEdge{from, to, origin, nullptr, face, next, prev};
    if (next) next->prev = h;
    if (prev) prev->next = h;
    half_edges.push_back(h);
    // visited runs parallel to half_edges, so both lists grow and shrink at the same position.
    visited.push_back(false);
    return h;
}

// The face id is part of the key, so a half-edge whose face is null is never matched. Nothing
// happens when there is no match.
void PolygonalMesh::remove_half_edge(int32_t from, int32_t to, int32_t face_id) {
    size_t at = half_edges.size();
    for (size_t i = 0; i < half_edges.size(); i++) {
        const MeshHalfEdge *h = half_edges[i];
        if (h->from == from && h->to == to && h->face && h->face->id == face_id) {
            at = i;
            break;
        }
    }
    if (at == half_edges.size()) return;
    MeshHalfEdge *gone = half_edges[at];
    half_edges.erase(half_edges.begin() + (long)at);
    visited.erase(visited.begin() + (long)at);
    // A vertex that used the removed half-edge gets the first remaining one that leaves it, or
    // null if none does. The search compares vertex ids, so ids must be current here.
    for (MeshVertex *v : vertices) {
        if (v->incident != gone) continue;
        v->incident = nullptr;
        for (MeshHalfEdge *h : half_edges)
            if (h->from == v->id) {
                v->incident = h;
                break;
            }
    }
    // Nothing may keep pointing at the removed record.
    for (MeshHalfEdge *h : half_edges) {
        if (h->twin == gone) h->twin = nullptr;
        if (h->next == gone) h->next = nullptr;
        if (h->prev == gone) h->prev = nullptr;
    }
    for (MeshFace *f : faces)
        if (f->edge == gone) f->edge = nullptr;
    delete gone;
}

// The new id is one past the last, which equals the list position as long as ids are contiguous.
// In an empty list the new face gets id 0, the place of the exterior face.
int32_t PolygonalMesh::add_face(MeshHalfEdge *edge) {
    const int32_t id = faces.empty() ? 0 : faces.back()->id + 1;
    faces.push_back(new MeshFace{id, edge});
    return id;
}

// Keeps ids equal to list positions by renumbering, and shifts half-edge ends to match: after
// vertex 2 is removed, 1->4 becomes 1->3. The BoT is not touched; delete_source_vertex makes the
// corresponding change there.
void PolygonalMesh::remove_vertex(MeshVertex *v) {
    auto it = std::find(vertices.begin(), vertices.end(), v);
    if (it == vertices.end()) return;
    const int32_t id = v->id;
    vertices.erase(it);
    for (size_t i = 0; i < vertices.size(); i++) vertices[i]->id = (int32_t)i;
    for (MeshHalfEdge *h : half_edges) {
        if (h->origin == v) h->origin = nullptr;
        if (h->from > id) h->from--;
        if (h->to > id) h->to--;
    }
    delete v;
}

// Later faces move down one id, so that faces[k] still stands for BoT face k - 1. Half-edges of
// the removed face are left with a null face, which does not count as exterior until they are
// given faces[0].
void PolygonalMesh::remove_face(MeshFace *f) {
    auto it = std::find(faces.begin(), faces.end(), f);
    if (it == faces.end()) return;
    faces.erase(it);
    for (size_t i = 0; i < faces.size(); i++) faces[i]->id = (int32_t)i;
    for (MeshHalfEdge *h : half_edges)
        if (h->face == f) h->face = nullptr;
    delete f;
}

// Finds the next loop of half-edges on the exterior face, faces[0], and returns its first
// half-edge, or null when no unvisited loop is left. The visited marks outlast the call, so
// repeated calls step through the loops one by one.
MeshHalfEdge *PolygonalMesh::next_boundary_loop() {
    MeshFace *exterior = faces.empty() ? nullptr : faces[0];
    for (size_t i = 0; i < half_edges.size(); i++) {
        MeshHalfEdge *start = half_edges[i];
        if (start->face != exterior || visited[i]) continue;
        MeshHalfEdge *h = start;
        size_t steps = 0;
        for (;;) {
            const size_t at = (size_t)(std::find(half_edges.begin(), half_edges.end(), h) -
                                       half_edges.begin());
            if (at < visited.size()) visited[at] = true;
            h = follow(h->next);
            if (h == start) return start;
            // A walk that runs onto another face is no boundary loop; its marks stay, and the
            // search goes on from the next unvisited half-edge.
            if (h->face != exterior) break;
            // The next links can lead into a cycle that does not contain the start; the step limit
            // turns that endless walk into an exception.
            if (++steps > half_edges.size()) throw InvalidMesh{"boundary walk"};
        }
    }
    return nullptr;
}

// The order matters: half-edges take their origin from the vertices, face assignment needs both
// faces and half-edges, and linking needs each half-edge's face. The nested searches make loading
// quadratic in mesh size.
void PolygonalMesh::load() {
    load_vertices();
    const int nf = source_face_count();
    // One face more than the BoT has: faces[0] is the exterior, and BoT face j becomes faces[j +
    // 1].
    for (int i = 0; i <= nf; i++) faces.push_back(new MeshFace{i, nullptr});
    load_half_edges();
    load_half_edge_faces();
    for (MeshVertex *v : vertices)
        for (MeshHalfEdge *h : half_edges)
            if (h->origin == v) {
                v->incident = h;
                break;
            }
    load_face_edges();
    for (MeshHalfEdge *h : half_edges) {
        for (MeshHalfEdge *k : half_edges)
            if (k->from == h->to && k->to == h->from) {
                h->twin = k;
                k->twin = h;
                break;
            }
    }
    // This also fills the next links, so link_next_edges is not needed here.
    link_prev_edges();
    visited.assign(half_edges.size(), false);
}

// ---- The BoT binding ----

int ZarvikMesh::source_vertex_count() { return (int)bot_->num_vertices; }

void ZarvikMesh::load_vertices() {
    for (size_t i = 0; i < bot_->num_vertices; i++) {
        auto *v = new MeshVertex{(int32_t)i, {0, 0, 0}, nullptr};
        memcpy(v->position, bot_->vertices + 3 * i, sizeof(v->position));
        vertices.push_back(v);
    }
}

int ZarvikMesh::source_face_count() { return (int)bot_->num_faces; }

// Gives the corners of BoT face j in the winding used by the half-edges. A clockwise face has its
// last two corners swapped, so 4, 7, 9 becomes 4, 9, 7; the first corner stays in place.
void ZarvikMesh::face_cycle(size_t j, int cycle[3]) const {
    const int *f = bot_->faces + 3 * j;
    bool keep;
    if (bot_->orientation == RT_BOT_CCW) {
        keep = true;
    } else if (bot_->orientation == RT_BOT_CW) {
        keep = false;
    } else {
        // Without a declared orientation the sign of the determinant decides; a value below kZero,
        // including a degenerate 0, counts as clockwise.
        const double d = orient_det(bot_->vertices + 3 * f[0], bot_->vertices + 3 * f[1],
                                    bot_->vertices + 3 * f[2]);
        keep = d > 0 && d >= kZero;
    }
    cycle[0] = f[0];
    cycle[1] = keep ? f[1] : f[2];
    cycle[2] = keep ? f[2] : f[1];
}

void ZarvikMesh::load_face_edges() {
    faces[0]->edge = nullptr;
    for (size_t j = 0; j < bot_->num_faces; j++) {
        int c[3];
        face_cycle(j, c);
        for (MeshHalfEdge *h : half_edges)
            if (h->from == c[0] && h->to == c[1]) {
                faces[j + 1]->edge = h;
                break;
            }
    }
}

// Half-edges are made in opposite pairs, so testing one direction is enough to know that both
// exist. Faces (0,1,2) and (2,1,3) share an edge and give 10 half-edges, not 12.
void ZarvikMesh::load_half_edges() {
    for (size_t j = 0; j < bot_->num_faces; j++) {
        const int *f = bot_->faces + 3 * j;
        const int ends[3][2] = {{f[0], f[1]}, {f[1], f[2]}, {f[2], f[0]}};
        for (const auto &e : ends) {
            bool exists = false;
            for (const MeshHalfEdge *h : half_edges)
                if (h->from == e[0] && h->to == e[1]) {
                    exists = true;
                    break;
                }
            if (exists) continue;
            half_edges.push_back(
                new MeshHalfEdge{e[0], e[1], vertices[e[0]], nullptr, nullptr, nullptr, nullptr});
            half_edges.push_back(
                new MeshHalfEdge{e[1], e[0], vertices[e[1]], nullptr, nullptr, nullptr, nullptr});
        }
    }
}

// A half-edge belongs to the first face whose winding contains its direction, and otherwise stays
// on the exterior. With a lone face cycling 0, 1, 2, the half-edge 0->1 is interior and 1->0 is
// boundary.
void ZarvikMesh::load_half_edge_faces() {
    for (MeshHalfEdge *h : half_edges) {
        h->face = faces[0];
        const int edge[2] = {h->from, h->to};
        for (size_t j = 0; j < bot_->num_faces; j++) {
            int c[3];
            face_cycle(j, c);
            if (rt_bot_same_orientation(edge, c)) {
                h->face = faces[j + 1];
                break;
            }
        }
    }
}

namespace {

// The first corner of a stored face that is neither a nor b, or -1.
int third_corner(const int *f, int a, int b) {
    for (int k = 0; k < 3; k++)
        if (f[k] != a && f[k] != b) return f[k];
    return -1;
}

}  // namespace

// Boundary half-edges are chained to the first exterior one ending at their start. Inside a face
// the third corner w settles it: for 4->7 in face 4, 7, 9 the predecessor is 9->4. Both directions
// of the link are set together.
void ZarvikMesh::link_prev_edges() {
    for (MeshHalfEdge *e : half_edges) {
        if (e->face == faces[0]) {
            for (MeshHalfEdge *p : half_edges)
                if (p->face == faces[0] && p->to == e->from) {
                    e->prev = p;
                    p->next = e;
                    break;
                }
            continue;
        }
        // Face ids are one above BoT indices because of the exterior face.
        const int w = third_corner(bot_->faces + 3 * (size_t)(e->face->id - 1), e->from, e->to);
        // A face with repeated corners may have no third corner; its half-edge is then left
        // unlinked.
        if (w < 0) continue;
        for (MeshHalfEdge *p : half_edges)
            if (p->from == w && p->to == e->from) {
                e->prev = p;
                p->next = e;
                break;
            }
    }
}

// Rebuilds next links from the current ends and faces, leaving prev alone. An interior half-edge
// is reset to null first, while a boundary one keeps its old link when no successor is found.
void ZarvikMesh::link_next_edges() {
    for (MeshHalfEdge *e : half_edges) {
        if (e->face == faces[0]) {
            for (MeshHalfEdge *n : half_edges)
                if (n->face == faces[0] && n->from == e->to) {
                    e->next = n;
                    break;
                }
            continue;
        }
        e->next = nullptr;
        const int w = third_corner(bot_->faces + 3 * (size_t)(e->face->id - 1), e->from, e->to);
        if (w < 0) continue;
        for (MeshHalfEdge *n : half_edges)
            if (n->from == e->to && n->to == w) {
                e->next = n;
                break;
            }
    }
}

void ZarvikMesh::store_vertex_count() { bot_->num_vertices = vertices.size(); }

void ZarvikMesh::store_face_count() { bot_->num_faces = faces.size(); }

void ZarvikMesh::store_vertex_position(int i) {
    memcpy(bot_->vertices + 3 * (size_t)i, vertices[(size_t)i]->position, 3 * sizeof(fastf_t));
}

// Redirects BoT face corners only; the half-edges and the vertex list keep their numbers.
void ZarvikMesh::replace_vertex_index(int new_index, int old_index) {
    for (size_t k = 0; k < 3 * bot_->num_faces; k++)
        if (bot_->faces[k] == old_index) bot_->faces[k] = new_index;
}

// Closes the gap in the coordinate array and lowers larger corner indices: with 5 vertices and i =
// 1, three vertices move and corner 4 becomes 3. Corners equal to i are not changed, so they must
// be redirected with replace_vertex_index first.
void ZarvikMesh::delete_source_vertex(int i) {
    const size_t n = bot_->num_vertices;
    memmove(bot_->vertices + 3 * (size_t)i, bot_->vertices + 3 * ((size_t)i + 1),
            3 * (n - (size_t)i - 1) * sizeof(fastf_t));
    for (size_t k = 0; k < 3 * bot_->num_faces; k++)
        if (bot_->faces[k] > i) bot_->faces[k]--;
    bot_->num_vertices--;
}

// Takes a BoT index, one less than the matching MeshFace id. The array keeps its allocated size.
void ZarvikMesh::delete_source_face(int i) {
    const size_t n = bot_->num_faces;
    memmove(bot_->faces + 3 * (size_t)i, bot_->faces + 3 * ((size_t)i + 1),
            3 * (n - (size_t)i - 1) * sizeof(int));
    bot_->num_faces--;
}

// Reads the corners off the face's half-edge cycle, so its edge and next links must be complete.
// For a clockwise BoT, face 4, 7, 9 was loaded as 4->9, 9->7, 7->4 and comes out as 4, 7, 9 again.
void ZarvikMesh::face_corners(const MeshFace *f, int out[3]) const {
    MeshHalfEdge *e = follow(f->edge);
    MeshHalfEdge *n = follow(e->next);
    MeshHalfEdge *nn = follow(n->next);
    out[0] = e->from;
    // A clockwise BoT is written in its own winding, so that a load and write-back keep it.
    out[1] = bot_->orientation == RT_BOT_CW ? nn->from : n->from;
    out[2] = bot_->orientation == RT_BOT_CW ? n->from : nn->from;
}

// Call once after each add_face, while the BoT is exactly one face behind. The list then counts
// the exterior and the new face: with 4 BoT faces it holds 6, and the new corners go to slot 6 - 2
// = 4.
void ZarvikMesh::append_source_face() {
    const size_t n = faces.size();
    bot_->faces = static_cast<int *>(
        zu_realloc(bot_->faces, 3 * (bot_->num_faces + 1) * sizeof(int), "realloc faces"));
    face_corners(faces.back(), bot_->faces + 3 * (n - 2));
    bot_->num_faces++;
}

// The array grows by one vertex, so i must be the old vertex count for the new position to land in
// the added slot.
void ZarvikMesh::append_source_vertex(int i) {
    bot_->vertices = static_cast<fastf_t *>(zu_realloc(
        bot_->vertices, 3 * (bot_->num_vertices + 1) * sizeof(fastf_t), "realloc vertices"));
    memcpy(bot_->vertices + 3 * (size_t)i, vertices[(size_t)i]->position, 3 * sizeof(fastf_t));
    bot_->num_vertices++;
}

// Replaces the whole coordinate array from the vertex list. At least one vertex's room is
// allocated, so an empty mesh does not ask for zero bytes.
void ZarvikMesh::store_vertices() {
    zu_free(bot_->vertices, "vertices");
    bot_->vertices = static_cast<fastf_t *>(
        zu_malloc((vertices.empty() ? 1 : vertices.size()) * 3 * sizeof(fastf_t),
                  "alloc vertices"));
    for (size_t i = 0; i < vertices.size(); i++)
        memcpy(bot_->vertices + 3 * i, vertices[i]->position, 3 * sizeof(fastf_t));
    bot_->num_vertices = vertices.size();
}

// Rewrites the face array without the exterior face, which must be present since it is subtracted
// from the count. Corners come from the half-edges, not from the old array, so overwriting it in
// place loses nothing.
void ZarvikMesh::store_faces() {
    const size_t n = faces.size() - 1;
    bot_->faces = static_cast<int *>(
        zu_realloc(bot_->faces, (n ? n : 1) * 3 * sizeof(int), "realloc faces"));
    bot_->num_faces = n;
    for (size_t k = 1; k < faces.size(); k++) face_corners(faces[k], bot_->faces + 3 * (k - 1));
}

}  // namespace zarvik_heal
