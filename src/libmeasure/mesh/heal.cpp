// Mesh healing: closes the holes and cracks of a BoT by zipping its boundary loops, moving the
// boundary vertex nearest a visible part of the boundary onto it (merging it with a vertex or
// splitting an edge at it) while that distance stays within the zipper tolerance, and stitching
// the boundary at the moved vertex.

#include <measure/mesh.h>

#include <math.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include <set>
#include <vector>

#include "mesh/halfedge.h"

namespace zarvik_heal {
namespace {

// Distance of a candidate without partner, and the start of every nearest search.
constexpr double kFar = 2147483647.0;

// At most one partner is set. A partner vertex asks for a merge and a partner edge asks for a
// split at the foot of the vertex. With both null, no partner was found and the distance is kFar.
struct HealCandidate {
    MeshVertex *vertex;
    MeshVertex *partner_vertex;
    MeshHalfEdge *partner_edge;
    double distance;
};

// A min-heap of candidates by distance.
class CandidateQueue {
  public:
    bool empty() const { return heap_.empty(); }
    void push(const HealCandidate &c) {
        heap_.push_back(c);
        size_t i = heap_.size() - 1;
        while (i > 0) {
            const size_t parent = (i - 1) / 2;
            // The strict comparison leaves equal distances where they are, so the order of ties
            // follows from the heap's layout and not from the order of insertion alone.
            if (!(heap_[i].distance < heap_[parent].distance)) break;
            std::swap(heap_[i], heap_[parent]);
            i = parent;
        }
    }
    // Needs a non-empty heap. With one entry left, the last element is copied onto itself and
    // dropped, and the sift loop then stops at once because neither child index is in range.
    HealCandidate pop() {
        HealCandidate top = heap_[0];
        heap_[0] = heap_.back();
        heap_.pop_back();
        size_t i = 0;
        for (;;) {
            const size_t l = 2 * i + 1, r = l + 1;
            size_t m = i;
            if (l < heap_.size() && heap_[l].distance < heap_[m].distance) m = l;
            if (r < heap_.size() && heap_[r].distance < heap_[m].distance) m = r;
            if (m == i) break;
            std::swap(heap_[i], heap_[m]);
            i = m;
        }
        return top;
    }
    void clear() { heap_.clear(); }

  private:
    std::vector<HealCandidate> heap_;
};

void sub(double *o, const double *a, const double *b) {
    for (int k = 0; k < 3; k++) o[k] = a[k] - b[k];
}
double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double dist(const double *a, const double *b) {
    double d[3];
    sub(d, a, b);
    return sqrt(dot(d, d));
}

// Takes the triple product of the three difference vectors from a. The threshold is absolute and
// applies to a volume, so the test depends on the size of the model as well as on the angle.
bool points_coplanar(const double *a, const double *b, const double *c, const double *d) {
    double u[3], v[3], w[3];
    sub(u, b, a);
    sub(v, c, a);
    sub(w, d, a);
    const double det = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
                       u[2] * (v[0] * w[1] - v[1] * w[0]);
    return is_zero(det);
}

// Fills two pairs: the sides of c and d as seen from a-b, then the sides of a and b as seen from
// c-d. The two predicates below read the slots in this order.
void cross_values(double o[4], const double *a, const double *b, const double *c,
                  const double *d) {
    o[0] = orient_det(a, b, c);
    o[1] = orient_det(a, b, d);
    o[2] = orient_det(c, d, a);
    o[3] = orient_det(c, d, b);
}

// True when c and d lie on opposite sides of a-b and a and b lie on opposite sides of c-d. A value
// that counts as zero means an end touches the other line, and that is not a crossing, so segments
// which merely meet at an end do not block each other.
bool segments_cross(const double *a, const double *b, const double *c, const double *d) {
    double o[4];
    cross_values(o, a, b, c, d);
    for (double x : o)
        if (is_zero(x)) return false;
    return (o[0] > 0) != (o[1] > 0) && (o[2] > 0) != (o[3] > 0);
}

bool points_collinear(const double *a, const double *b, const double *c, const double *d) {
    double o[4];
    cross_values(o, a, b, c, d);
    return is_zero(o[0]) && is_zero(o[1]) && is_zero(o[2]) && is_zero(o[3]);
}

// Foot of v on the edge a-b: whether it lies strictly inside, and the (clamped) foot point.
bool foot_on_edge(const double *v, const double *a, const double *b, double foot[3]) {
    double ab[3], av[3];
    sub(ab, b, a);
    sub(av, v, a);
    // With a = (0,0,0) and b = (4,0,0), v = (1,3,0) gives t = 4/16 = 0.25 and the foot (1,0,0),
    // inside. For v = (6,1,0), t = 1.5 is clamped to 1, so the foot is b and the result is false.
    const double t = dot(av, ab) / dot(ab, ab);
    const bool inside = t > 0 && t < 1;
    // An edge of zero length makes t = 0/0, a NaN. The test t == t then fails and the foot becomes
    // a, with the result false.
    const double tc = t < 0 ? 0 : (t > 1 ? 1 : (t == t ? t : 0));
    for (int k = 0; k < 3; k++) foot[k] = a[k] + tc * ab[k];
    return inside;
}

// Holds the mesh by reference, so the mesh must outlive it. The methods change the mesh's lists in
// place, and ids are list positions that shift when a vertex is removed. Code that keeps something
// across a merge must therefore keep record pointers, not ids.
class Healer {
  public:
    Healer(ZarvikMesh &mesh, double tol) : m_(mesh), tol_(tol) {}

    void run();

  private:
    MeshFace *exterior() const { return m_.faces[0]; }
    // Holds as long as the exterior face stays at position 0. Face removal here concerns triangles
    // behind it, so that position does not move.
    bool boundary(const MeshHalfEdge *h) const { return h->face == exterior(); }
    // The pointer refers to the vertex record itself, so a later move of that vertex shows through
    // it.
    const double *pos(int32_t id) const {
        if (id < 0 || (size_t)id >= m_.vertices.size()) throw InvalidMesh{"vertex id"};
        return m_.vertices[(size_t)id]->position;
    }
    MeshVertex *vert(int32_t id) const {
        // Called for its range check alone.
        pos(id);
        return m_.vertices[(size_t)id];
    }
    // A walk along links that returns to its start cannot need more steps than there are
    // half-edges. Going past that means the links run into a cycle which misses the start, and the
    // throw ends what would be an endless loop.
    void guard(size_t &steps) const {
        if (++steps > m_.half_edges.size() + 1) throw InvalidMesh{"walk"};
    }

    // Walks the faces around v, starting at the one of its incident half-edge, and fails as soon
    // as one of them blocks the straight segment from v to p. Faces that do not touch v are not
    // examined.
    bool is_visible(MeshVertex *v, const double *p);
    MeshHalfEdge *closest_boundary_edge(MeshVertex *v);
    bool candidate(MeshVertex *v, HealCandidate *c);
    void loop_candidates(MeshHalfEdge *loop, CandidateQueue &q);
    void merge(MeshVertex *v, MeshVertex *w);
    void move_onto_edge(MeshVertex *v, MeshHalfEdge *e);
    void stitch_vertex(MeshVertex *v);
    void remove_spike(MeshHalfEdge *f, MeshHalfEdge *g);
    MeshHalfEdge *find_half_edge(size_t &from_pos, int32_t a, int32_t b, bool on_boundary);

    ZarvikMesh &m_;
    double tol_;
};

// The half-edge of a triangle's cycle that leaves v, or null.
MeshHalfEdge *leaving_in_face(MeshFace *f, int32_t v) {
    // Three steps suffice because faces other than the exterior are triangles. A null result also
    // serves callers as the answer that v is not a corner of the face.
    MeshHalfEdge *h = PolygonalMesh::follow(f->edge);
    for (int k = 0; k < 3; k++) {
        if (h->from == v) return h;
        h = PolygonalMesh::follow(h->next);
    }
    return nullptr;
}

bool Healer::is_visible(MeshVertex *v, const double *p) {
    const double *vp = v->position;
    MeshFace *start = PolygonalMesh::follow(v->incident)->face;
    MeshFace *cur = start;
    std::set<MeshFace *> examined;
    size_t steps = 0;
    for (;;) {
        if (!cur) throw InvalidMesh{"face"};
        examined.insert(cur);
        MeshFace *nxt;
        if (cur == exterior()) {
            // The exterior is no triangle and has nothing to test. The walk passes over the gap
            // through the twin of the first boundary half-edge leaving v, and if there is none the
            // ring ends here.
            MeshHalfEdge *first = nullptr;
            for (MeshHalfEdge *h : m_.half_edges)
                if (boundary(h) && h->from == v->id) {
                    first = h;
                    break;
                }
            if (!first) return true;
            nxt = PolygonalMesh::follow(first->twin)->face;
        } else {
            MeshHalfEdge *h = leaving_in_face(cur, v->id);
            if (!h) throw InvalidMesh{"vertex not in face"};
            MeshHalfEdge *hn = PolygonalMesh::follow(h->next);
            const double *B = pos(h->to), *C = pos(hn->to);
            // The edge that does not touch v, then the two that follow it.
            MeshHalfEdge *e0 = PolygonalMesh::follow(cur->edge);
            MeshHalfEdge *far = nullptr;
            MeshHalfEdge *cand = e0;
            for (int k = 0; k < 3; k++) {
                if (cand->from != v->id && cand->to != v->id) {
                    far = cand;
                    break;
                }
                cand = PolygonalMesh::follow(cand->next);
            }
            // v is a corner, so one edge lies opposite to it. The segment is blocked if it crosses
            // that edge in a common plane, or if it runs along one of the two edges that meet at
            // v.
            if (far) {
                const double *a = pos(far->from), *b = pos(far->to);
                if (segments_cross(vp, p, a, b) && points_coplanar(vp, p, a, b)) return false;
                MeshHalfEdge *g = far;
                for (int k = 0; k < 2; k++) {
                    g = PolygonalMesh::follow(g->next);
                    const double *ga = pos(g->from), *gb = pos(g->to);
                    if (points_collinear(vp, p, ga, gb) && points_coplanar(vp, p, ga, gb))
                        return false;
                }
            }
            // In the flat case, where each z counts as 1, a negative value puts p to the right of
            // the edge B to C. For a counterclockwise triangle that is the side away from v.
            if (clearly_negative(orient_det(p, B, C))) return false;
            nxt = PolygonalMesh::follow(h->twin)->face;
        }
        // Meeting the start again closes the ring. The set is needed as well because the exterior
        // step picks the same half-edge each time, so at a vertex which the boundary passes twice
        // the walk can enter a cycle that omits the start.
        if (nxt == start || examined.count(nxt)) return true;
        cur = nxt;
        guard(steps);
    }
}

// Measures v against each boundary edge that does not touch it: to the foot if that lies strictly
// inside the edge, otherwise to the nearer end. Candidates that are hidden or would break the
// topology are skipped. The result is null if none is left.
MeshHalfEdge *Healer::closest_boundary_edge(MeshVertex *v) {
    MeshHalfEdge *best = nullptr;
    double best_dist = kFar;
    const double *vp = v->position;
    // The scan may look at half-edges while visibility walks read the lists; it copies them.
    const std::vector<MeshHalfEdge *> edges = m_.half_edges;
    for (MeshHalfEdge *e : edges) {
        if (!boundary(e) || e->from == v->id || e->to == v->id) continue;
        const double *a = pos(e->from), *b = pos(e->to);
        double foot[3];
        double d;
        if (foot_on_edge(vp, a, b, foot)) {
            MeshHalfEdge *tw = e->twin;
            MeshFace *tf = tw ? tw->face : nullptr;
            const bool in_triangle = tf && tf != exterior();
            // If v is already a corner of the triangle behind the edge, splitting the edge at v
            // would produce a triangle with v in it twice.
            if (in_triangle && leaving_in_face(tf, v->id)) continue;
            if (!is_visible(v, foot)) continue;
            if (in_triangle) {
                bool blocked = false;
                MeshHalfEdge *g = PolygonalMesh::follow(tf->edge);
                for (int k = 0; k < 3 && !blocked; k++) {
                    const double *ga = pos(g->from), *gb = pos(g->to);
                    // The foot itself lies on one of these edges. Its near-zero orientation value
                    // there makes segments_cross answer false, so reaching the edge does not count
                    // as being blocked by it.
                    blocked = segments_cross(vp, foot, ga, gb) && points_coplanar(vp, foot, ga, gb);
                    g = PolygonalMesh::follow(g->next);
                }
                if (blocked) continue;
            }
            d = dist(vp, foot);
        } else {
            // On equal distances the end the edge points to wins. Healer::candidate repeats this
            // choice and must keep the same rule, or it would pair v with a vertex that was not
            // checked here.
            const int32_t wid = dist(vp, b) <= dist(vp, a) ? e->to : e->from;
            MeshVertex *w = vert(wid);
            // Vertices that already share an edge are not merged, since that edge would shrink to
            // a half-edge from a vertex to itself.
            bool joined = false;
            for (MeshHalfEdge *h : m_.half_edges)
                if (h->from == v->id && h->to == wid) {
                    joined = true;
                    break;
                }
            if (joined) continue;
            // Visibility is asked from both ends, because each call examines just the faces around
            // its own vertex.
            if (!is_visible(v, w->position) || !is_visible(w, vp)) continue;
            d = dist(vp, w->position);
        }
        // The strict comparison keeps the earliest edge in list order when distances are equal.
        if (d < best_dist) {
            best_dist = d;
            best = e;
        }
    }
    return best;
}

// The candidate of a vertex; true when it is to be queued.
bool Healer::candidate(MeshVertex *v, HealCandidate *c) {
    MeshHalfEdge *e = closest_boundary_edge(v);
    if (!e) {
        *c = {v, nullptr, nullptr, kFar};
        // Without a partner the distance is kFar, so the vertex is queued only under a tolerance
        // greater than that.
        return tol_ > kFar;
    }
    // The search returns an edge without saying which case applied, so the foot is computed again
    // to choose between a split and a merge.
    const double *a = pos(e->from), *b = pos(e->to);
    double foot[3];
    if (foot_on_edge(v->position, a, b, foot)) {
        *c = {v, nullptr, e, dist(v->position, foot)};
    } else {
        const int32_t wid = dist(v->position, b) <= dist(v->position, a) ? e->to : e->from;
        MeshVertex *w = vert(wid);
        *c = {v, w, nullptr, dist(v->position, w->position)};
    }
    return c->distance < tol_;
}

// Fills the queue for one boundary loop. Loops of three edges get at most one candidate, four-edge
// loops may have theirs replaced by a single merge across the diagonal, and longer ones get one
// candidate for each vertex that has a partner within tolerance.
void Healer::loop_candidates(MeshHalfEdge *loop, CandidateQueue &q) {
    if (!loop) return;
    std::vector<MeshHalfEdge *> cycle;
    MeshHalfEdge *h = loop;
    size_t steps = 0;
    do {
        cycle.push_back(h);
        h = PolygonalMesh::follow(h->next);
        guard(steps);
    } while (h != loop);

    if (cycle.size() == 3) {
        double best = kFar;
        HealCandidate c = {nullptr, nullptr, nullptr, kFar};
        for (MeshHalfEdge *e : cycle) {
            // In a cycle of three, the edge before e starts at the corner opposite to e.
            MeshVertex *opposite = vert(PolygonalMesh::follow(e->prev)->from);
            double foot[3];
            // In a right triangle with legs 3 and 4, the feet on the two legs fall on the
            // right-angled corner and are rejected. What remains is the corner's foot on the
            // hypotenuse, at distance 12/5 = 2.4. The tolerance is not tested here but when run
            // pops the entry.
            if (!foot_on_edge(opposite->position, pos(e->from), pos(e->to), foot)) continue;
            const double d = dist(opposite->position, foot);
            if (d < best) {
                best = d;
                c = {opposite, nullptr, e, d};
            }
        }
        if (c.vertex) q.push(c);
        return;
    }
    bool any = false;
    for (MeshHalfEdge *e : cycle) {
        HealCandidate c;
        if (candidate(vert(e->from), &c)) {
            q.push(c);
            any = true;
        }
    }
    if (cycle.size() == 4 && any) {
        const double *A = pos(cycle[0]->from), *B = pos(cycle[1]->from), *C = pos(cycle[2]->from),
                     *D = pos(cycle[3]->from);
        double u[3], w[3], x[3];
        sub(u, A, B);
        sub(w, B, C);
        sub(x, C, D);
        // For a counterclockwise unit square in the plane z = 0 the determinant is 2, and for the
        // same square taken clockwise it is -2. In the second case the candidates found above stay
        // as they are.
        if (clearly_negative(orient_det(u, w, x))) return;
        // Right angles at B and at C. Corners A and C are then merged in place of the single
        // candidates. The distance is the full diagonal, about 2.24 for sides 1 and 2, and run
        // still drops it if it exceeds the tolerance.
        if (is_zero(dot(u, w)) && is_zero(dot(w, x))) {
            q.clear();
            q.push({vert(cycle[0]->from), vert(cycle[2]->from), nullptr, dist(A, C)});
        }
    }
}

// Moves v to the midpoint and lets it take over the half-edges of w. The renaming must come before
// the removal, which shifts the ids above w down by one: afterwards the old id of w would denote
// another vertex. The id of v may have changed on return, while its pointer stays good.
void Healer::merge(MeshVertex *v, MeshVertex *w) {
    for (int k = 0; k < 3; k++) v->position[k] = 0.5 * (v->position[k] + w->position[k]);
    for (MeshHalfEdge *h : m_.half_edges) {
        if (h->from == w->id) {
            h->origin = v;
            h->from = v->id;
        }
        if (h->to == w->id) h->to = v->id;
    }
    m_.remove_vertex(w);
}

// Splits the boundary edge e at v and replaces the triangle behind it with two, so the face count
// grows by one. Throws if there is no triangle behind the edge, before anything has been changed.
void Healer::move_onto_edge(MeshVertex *v, MeshHalfEdge *e) {
    MeshHalfEdge *tw = PolygonalMesh::follow(e->twin);
    MeshFace *F = tw->face;
    if (!F || F == exterior()) throw InvalidMesh{"edge without triangle"};
    const int32_t a = e->from, b = e->to;
    double foot[3];
    foot_on_edge(v->position, pos(a), pos(b), foot);
    for (int k = 0; k < 3; k++) v->position[k] = foot[k];

    MeshHalfEdge *e_prev = PolygonalMesh::follow(e->prev), *e_next = PolygonalMesh::follow(e->next);
    MeshHalfEdge *t_prev = PolygonalMesh::follow(tw->prev), *t_next = PolygonalMesh::follow(tw->next);
    // The edge a-b becomes a-v and v-b on the exterior side, and b-v and v-a on the side of F. The
    // new half-edges are linked to the old neighbours first, so both cycles are complete before
    // the old pair goes.
    MeshHalfEdge *av = m_.add_half_edge(a, v->id, vert(a), exterior(), nullptr, e_prev);
    MeshHalfEdge *vb = m_.add_half_edge(v->id, b, v, exterior(), e_next, av);
    MeshHalfEdge *bv = m_.add_half_edge(b, v->id, vert(b), F, nullptr, t_prev);
    MeshHalfEdge *va = m_.add_half_edge(v->id, a, v, F, t_next, bv);
    av->twin = va;
    va->twin = av;
    vb->twin = bv;
    bv->twin = vb;
    // A boundary half-edge as the incident one lets stitch_vertex find its place on the loop
    // without turning around v.
    v->incident = vb;
    // The twin is about to be removed, so F must not keep it as its representative edge.
    if (F->edge == tw) F->edge = bv;
    const int32_t fid = F->id;
    m_.remove_half_edge(a, b, exterior()->id);
    m_.remove_half_edge(b, a, fid);

    // Cut F (now b, v, a, c) along v-c into (v, a, c) and (b, v, c).
    MeshHalfEdge *ac = PolygonalMesh::follow(va->next);
    MeshHalfEdge *cb = PolygonalMesh::follow(bv->prev);
    const int32_t c = cb->from;
    MeshHalfEdge *cv = m_.add_half_edge(c, v->id, vert(c), F, va, ac);
    MeshHalfEdge *vc = m_.add_half_edge(v->id, c, v, F, cb, bv);
    cv->twin = vc;
    vc->twin = cv;
    // The new face record is read back from the end of the list because add_face returns an id. F
    // is removed last, once its half-edges have all been given to the two new faces.
    m_.add_face(va);
    MeshFace *f1 = m_.faces.back();
    va->face = ac->face = cv->face = f1;
    m_.add_face(bv);
    MeshFace *f2 = m_.faces.back();
    bv->face = vc->face = cb->face = f2;
    m_.remove_face(F);
}

// The cursor belongs to the caller. After a hit it rests on the half-edge found, after a miss at
// the end of the list, and the next call with the same cursor continues from there.
MeshHalfEdge *Healer::find_half_edge(size_t &at, int32_t a, int32_t b, bool on_boundary) {
    for (; at < m_.half_edges.size(); at++) {
        MeshHalfEdge *h = m_.half_edges[at];
        if (h->from == a && h->to == b && boundary(h) == on_boundary) return h;
    }
    return nullptr;
}

// Takes two consecutive half-edges that run out to a vertex and straight back, and closes the loop
// over them. Does nothing if the first is not on the boundary.
void Healer::remove_spike(MeshHalfEdge *f, MeshHalfEdge *g) {
    if (!boundary(f)) return;
    MeshHalfEdge *fp = PolygonalMesh::follow(f->prev), *gn = PolygonalMesh::follow(g->next);
    fp->next = gn;
    gn->prev = fp;
    const int32_t ext = exterior()->id;
    // Ends and face ids are copied before the first removal, because remove_half_edge looks
    // records up by these values and the records must not be needed afterwards.
    const int32_t ff = f->from, ft = f->to, gf = g->from, gt = g->to;
    const int32_t gface = g->face ? g->face->id : ext;
    m_.remove_half_edge(ff, ft, ext);
    m_.remove_half_edge(gf, gt, gface);
    for (MeshVertex *v : m_.vertices) {
        // Vertices whose incident half-edge is missing or leaves another vertex get the first
        // interior one that leaves them, or null if there is none.
        if (v->incident && v->incident->from == v->id) continue;
        v->incident = nullptr;
        for (MeshHalfEdge *h : m_.half_edges)
            if (!boundary(h) && h->from == v->id) {
                v->incident = h;
                break;
            }
    }
}

// Repairs the boundary where v was just moved. Either the loop now runs out from v and straight
// back, and the two triangle sides are sewn together, or it passes v twice and is regrouped.
void Healer::stitch_vertex(MeshVertex *v) {
    MeshHalfEdge *h0 = PolygonalMesh::follow(v->incident);
    MeshHalfEdge *h = h0;
    size_t steps = 0;
    while (!boundary(h)) {
        // The twin enters v and its successor leaves v again, so this step turns around the
        // vertex. A full turn without meeting the boundary means that v is interior and there is
        // nothing to stitch.
        h = PolygonalMesh::follow(PolygonalMesh::follow(h->twin)->next);
        if (h == h0) return;
        guard(steps);
    }
    MeshHalfEdge *p = PolygonalMesh::follow(h->prev);
    const int32_t x = h->to, y = p->from;
    // True if the loop goes from v to x and directly back. The next line asks the same of the pair
    // that arrives at v by way of y.
    const bool after = PolygonalMesh::follow(h->next)->to == v->id;
    const bool before = PolygonalMesh::follow(p->prev)->from == v->id;

    if (!after && !before) {
        MeshHalfEdge *b1 = nullptr, *b2 = nullptr;
        for (MeshHalfEdge *k : m_.half_edges)
            if (boundary(k) && k->from == v->id) {
                if (!b1) {
                    b1 = k;
                } else {
                    b2 = k;
                    break;
                }
            }
        if (!b2) return;
        MeshHalfEdge *p1 = PolygonalMesh::follow(b1->prev), *p2 = PolygonalMesh::follow(b2->prev);
        // Exchanging the predecessors separates a loop that touches itself at v. A loop v, a, b,
        // v, c, d becomes the two loops v, a, b and v, c, d.
        b1->prev = p2;
        p2->next = b1;
        b2->prev = p1;
        p1->next = b2;
        return;
    }

    size_t at = 0;
    if (after) {
        MeshHalfEdge *t = find_half_edge(at, v->id, x, false);
        if (t) {
            // The twin of h runs from x to v inside one triangle and t runs from v to x inside
            // another. Making them twins joins the triangles, and the boundary pair between them
            // is then superfluous.
            MeshHalfEdge *htw = PolygonalMesh::follow(h->twin);
            t->twin = htw;
            htw->twin = t;
            remove_spike(h, PolygonalMesh::follow(h->next));
        }
    }
    if (before) {
        // The removal above may have taken p with it, namely when x and y are the same vertex. It
        // is therefore looked up again, and if it is gone nothing is left to do.
        if (after) {
            size_t from = 0;
            p = find_half_edge(from, y, v->id, true);
            if (!p) return;
        }
        MeshHalfEdge *t = find_half_edge(at, y, v->id, false);
        if (t) {
            MeshHalfEdge *ptw = PolygonalMesh::follow(p->twin);
            t->twin = ptw;
            ptw->twin = t;
            remove_spike(PolygonalMesh::follow(p->prev), p);
        }
    }
}

void Healer::run() {
    // Every move removes a vertex or adds a face; a mesh that keeps moving beyond this is
    // not one that zipping can close.
    size_t moves_left = 16 * (m_.half_edges.size() + m_.vertices.size()) + 64;
    for (;;) {
        MeshHalfEdge *loop = m_.next_boundary_loop();
        if (!loop) return;
        CandidateQueue q;
        loop_candidates(loop, q);
        while (!q.empty()) {
            HealCandidate c = q.pop();
            if (is_zero(c.distance)) continue;
            // The heap gives out the smallest distance first, so the entries still queued are
            // beyond the tolerance too.
            if (c.distance > tol_) break;
            if (!moves_left--) throw InvalidMesh{"no end"};
            MeshVertex *removed = nullptr;
            // A loop that passes a vertex twice can pair the vertex with itself.
            if (c.partner_vertex == c.vertex ||
                (c.partner_edge && (c.partner_edge->from == c.vertex->id ||
                                    c.partner_edge->to == c.vertex->id)))
                throw InvalidMesh{"degenerate loop"};
            if (c.partner_vertex) {
                removed = c.partner_vertex;
                merge(c.vertex, c.partner_vertex);
                stitch_vertex(c.vertex);
            } else if (c.partner_edge) {
                move_onto_edge(c.vertex, c.partner_edge);
                stitch_vertex(c.vertex);
            }
            if (q.empty()) break;
            // A move can remove a partner, split an edge or change what is visible, so the
            // remaining entries are stale. Their vertices are kept and their candidates computed
            // anew. The merged-away vertex is recognised by its address alone, without reading its
            // record.
            std::vector<MeshVertex *> rest;
            while (!q.empty()) {
                HealCandidate r = q.pop();
                if (r.vertex != removed) rest.push_back(r.vertex);
            }
            for (MeshVertex *v : rest) {
                HealCandidate r;
                if (candidate(v, &r)) q.push(r);
            }
        }
    }
}

}  // namespace
}  // namespace zarvik_heal

// Heals the BoT in place. A face index out of range or links that cannot be followed end the call
// with a log message and leave the arrays as they were, because the work happens on a separate
// mesh.
extern "C" void analyze_heal_bot(struct rt_bot_internal *bot, double zipper_tol) {
    using namespace zarvik_heal;
    for (size_t k = 0; k < 3 * bot->num_faces; k++) {
        if (bot->faces[k] < 0 || (size_t)bot->faces[k] >= bot->num_vertices) {
            zu_log("analyze_heal_bot: face index out of range\n");
            return;
        }
    }
    // InvalidMesh has to be caught here, since the function is called through a C interface.
    try {
        ZarvikMesh mesh(bot);
        mesh.load();
        Healer(mesh, zipper_tol).run();
        // Every face must be writable before the BoT is touched.
        for (size_t k = 1; k < mesh.faces.size(); k++) {
            int corners[3];
            mesh.face_corners(mesh.faces[k], corners);
            for (int c : corners)
                if (c < 0 || (size_t)c >= mesh.vertices.size()) throw InvalidMesh{"index"};
        }
        // The point of no return: everything that can reject the mesh in this function has been
        // checked before the arrays are rewritten.
        mesh.write_back();
    } catch (const InvalidMesh &) {
        zu_log("analyze_heal_bot: invalid mesh\n");
    }
}
