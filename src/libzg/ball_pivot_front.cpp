// Ball-pivoting run: radius passes, seed search, front expansion and the final orientation pass.
#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <utility>

#include "ball_pivot_private.h"

namespace bpiv {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Undirected edge key of the orientation pass.
struct EdgeKey {
    // lo is the smaller index, so both directions of an edge compare equal: (7, 3) and (3, 7) both
    // become {3, 7}.
    int32_t lo, hi;
    bool operator==(const EdgeKey &o) const { return lo == o.lo && hi == o.hi; }
};

struct EdgeKeyHash {
    size_t operator()(const EdgeKey &k) const {
        return ((size_t)(uint32_t)k.lo * 1315423911u) ^ (size_t)(uint32_t)k.hi;
    }
};

}  // namespace

// Runs one pass per radius over shared state: faces, vertex states and boundary edges carry over
// from one radius to the next, so later radii extend the mesh instead of restarting it. Each pass
// ends with the front drained. The results are moved out, and the clearing at the top allows
// another run.
Mesh Pivoter::reconstruct(const std::vector<double> &radii) {
    faces.clear();
    face_normals.clear();
    front.clear();
    boundary.clear();
    for (auto &v : vertices) {
        v->edges.clear();
        v->state = Vertex::ORPHAN;
    }
    if (!(mean_spacing > 0.0)) mean_spacing = meanSpacing(tree_, points_, nullptr);

    for (double r : radii) {
        if (!(r > 0.0)) continue;
        reactivateBoundary(r);
        if (!boundary.empty()) boundaryLoopPass(r);
        // Seeds are sought only when no earlier edge could be revived for this radius; otherwise
        // the existing mesh grows first.
        if (front.empty())
            findSeeds(r);
        else
            expandFront(r);
    }
    if (!faces.empty()) orientFaces();
    return Mesh{std::move(faces), std::move(face_normals)};
}

void Pivoter::makeBoundary(const std::shared_ptr<Edge> &e) {
    e->state = Edge::BOUNDARY;
    boundary.push_back(e);
}

// Gives boundary edges another chance at radius r. An edge returns to the front only if a ball of
// that radius can rest on its face's three corners with no other point within reach; otherwise it
// stays in the list for a later radius.
void Pivoter::reactivateBoundary(double r) {
    for (auto it = boundary.begin(); it != boundary.end();) {
        const std::shared_ptr<Edge> &e = *it;
        if (!e->face1) {
            ++it;
            continue;
        }
        const Face &f = *e->face1;
        Vec3 center;
        if (!ballCenter(f.corner0->index, f.corner1->index, f.corner2->index, nullptr, nullptr, r,
                        center)) {
            ++it;
            continue;
        }
        bool empty = true;
        for (int32_t k : neighborsWithin(center, r))
            if (k != f.corner0->index && k != f.corner1->index && k != f.corner2->index) {
                empty = false;
                break;
            }
        if (!empty) {
            ++it;
            continue;
        }
        e->state = Edge::ACTIVE;
        // e refers to the list element itself, so it has to be copied to the front before the
        // erase.
        front.push_back(e);
        it = boundary.erase(it);
    }
}

void Pivoter::findSeeds(double r) {
    for (auto &vp : vertices) {
        Vertex &v = *vp;
        if (v.state != Vertex::ORPHAN) continue;
        // A ball of radius r touching v lies wholly within 2r of v, so N holds every point that
        // could be inside it and serves the emptiness test below too.
        std::vector<int32_t> N = neighborsWithin(v.pos, 2.0 * r);
        if (N.size() < 3) continue;
        for (size_t i = 0; i < N.size(); i++) {
            Vertex &a = *vertices[(size_t)N[i]];
            if (a.state != Vertex::ORPHAN || a.index == v.index) continue;

            // The first b that makes an empty ball with v and a
            Vertex *seed_b = nullptr;
            Vec3 center{};
            // Starting after i tries each pair of neighbours once, not in both orders.
            for (size_t j = i + 1; j < N.size() && !seed_b; j++) {
                Vertex &b = *vertices[(size_t)N[j]];
                if (b.state != Vertex::ORPHAN || b.index == v.index ||
                    !normalsCompatible(v, a, b, normal_threshold))
                    continue;
                auto evb = findEdge(v, b), eab = findEdge(a, b);
                if ((evb && evb->state == Edge::INNER) || (eab && eab->state == Edge::INNER))
                    continue;
                Vec3 c;
                if (!ballCenter(v.index, a.index, b.index, nullptr, nullptr, r, c)) continue;
                bool empty = true;
                for (int32_t k : N) {
                    if (k == v.index || k == a.index || k == b.index) continue;
                    // The three corners are skipped above, and other points exactly on the sphere
                    // do not count as inside.
                    if (dist(points_[(size_t)k], c) < r - 1e-16) {
                        empty = false;
                        break;
                    }
                }
                if (!empty) continue;
                seed_b = &b;
                center = c;
            }
            if (!seed_b) continue;
            Vertex &b = *seed_b;
            auto used = [](const std::shared_ptr<Edge> &e) {
                return e && e->state != Edge::ACTIVE;
            };
            // A seed may share an edge with the mesh only while that edge is still active; an
            // inner or boundary edge rules the triangle out.
            if (used(findEdge(v, b)) || used(findEdge(a, b)) || used(findEdge(v, a))) continue;

            makeFace(v, a, b, center);
            for (auto e : {findEdge(v, b), findEdge(a, b), findEdge(v, a)})
                if (e && e->state == Edge::ACTIVE) front.push_front(e);
            if (!front.empty()) {
                // The seed is grown to exhaustion before the next one is sought, so vertices taken
                // by this patch are no longer orphans when the outer loop reaches them.
                expandFront(r);
                break;
            }
        }
    }
}

// Takes edges from the front until none is left, rolling the ball about each one. An edge ends
// either with a new face or in the boundary list, where a larger radius may revive it.
void Pivoter::expandFront(double r) {
    while (!front.empty()) {
        std::shared_ptr<Edge> e = front.front();
        front.pop_front();
        // An edge can change state while it waits in the queue, so stale entries are dropped here.
        if (e->state != Edge::ACTIVE) continue;
        Face *f = e->face1.get();
        Vertex *opp = f ? opposite_corner(*f, e->end0, e->end1) : nullptr;
        if (!opp) {
            makeBoundary(e);
            continue;
        }
        Vec3 m = midpoint(e->end0->pos, e->end1->pos);
        Vec3 axis = unitize(sub(e->end1->pos, e->end0->pos));
        Vec3 d_old = unitize(sub(f->center, m));
        // The ball's centre is at most r from the edge midpoint, so 2r around it covers everything
        // the ball can contain.
        std::vector<int32_t> N = neighborsWithin(m, 2.0 * r);

        // The candidate that the ball reaches first while rolling about the edge
        Vertex *best = nullptr;
        double best_angle = kTwoPi;
        Vec3 best_center{};
        for (int32_t ci : N) {
            Vertex &c = *vertices[(size_t)ci];
            if (&c == e->end0 || &c == e->end1 || &c == opp) continue;
            if (coplanarFoldBack(m, c, *e->end0, *e->end1, *opp)) continue;
            if (!normalsCompatible(c, *e->end0, *e->end1, normal_threshold)) continue;
            Vec3 center;
            if (!ballCenter(e->end0->index, e->end1->index, c.index, &m, &f->center, r, center))
                continue;
            Vec3 d_new = unitize(sub(center, m));
            // Rounding can push the dot product just past 1, where acos gives NaN and the
            // candidate would be lost; hence the clamp.
            double angle = std::acos(std::clamp(dot(d_old, d_new), -1.0, 1.0));
            double t = dot(cross(d_old, d_new), axis);
            if (e->sign < 0) t = -t;
            // acos only covers half a turn. The sign of t tells which way the ball turns, so a
            // quarter turn backwards counts as 3/4 of a turn forwards, about 4.71.
            if (t < 0.0) angle = kTwoPi - angle;
            if (!(angle < best_angle)) continue;
            bool empty = true;
            // The opposite corner is not skipped here, so a ball that swallows it is rejected. A
            // candidate becomes best only after passing this test, so a blocked one never hides a
            // later valid one.
            for (int32_t k : N) {
                if (k == c.index || k == e->end0->index || k == e->end1->index) continue;
                if (dist(points_[(size_t)k], center) < r - 1e-16) {
                    empty = false;
                    break;
                }
            }
            if (!empty) continue;
            best = &c;
            best_angle = angle;
            best_center = center;
        }
        if (!best || best->state == Vertex::INNER ||
            !normalsCompatible(*best, *e->end0, *e->end1, normal_threshold)) {
            makeBoundary(e);
            continue;
        }
        auto ea = findEdge(*best, *e->end0), eb = findEdge(*best, *e->end1);
        // Checked before the face is made: joining onto an edge that is already inner or boundary
        // would attach a face where the front no longer runs.
        if ((ea && ea->state != Edge::ACTIVE) || (eb && eb->state != Edge::ACTIVE)) {
            makeBoundary(e);
            continue;
        }
        makeFace(*e->end0, *e->end1, *best, best_center);
        // Looked up again because the edges may not have existed before makeFace. Pushing them to
        // the head continues the growth from the newest face.
        ea = findEdge(*best, *e->end0);
        eb = findEdge(*best, *e->end1);
        if (ea && ea->state == Edge::ACTIVE) front.push_front(ea);
        if (eb && eb->state == Edge::ACTIVE) front.push_front(eb);
    }
}

// Walks breadth first across shared edges and flips each newly reached face whose normal opposes
// that of the face it was reached from. Every connected patch thus takes its direction from its
// lowest-numbered face; separate patches are not aligned with each other.
void Pivoter::orientFaces() {
    std::unordered_map<EdgeKey, std::vector<size_t>, EdgeKeyHash> edge_faces;
    auto key = [](int32_t a, int32_t b) { return a < b ? EdgeKey{a, b} : EdgeKey{b, a}; };
    for (size_t p = 0; p < faces.size(); p++) {
        const auto &t = faces[p];
        edge_faces[key(t[0], t[1])].push_back(p);
        edge_faces[key(t[1], t[2])].push_back(p);
        edge_faces[key(t[2], t[0])].push_back(p);
    }
    std::vector<bool> visited(faces.size(), false);
    for (size_t p = 0; p < faces.size(); p++) {
        if (visited[p]) continue;
        visited[p] = true;
        std::deque<size_t> queue{p};
        while (!queue.empty()) {
            size_t g = queue.front();
            queue.pop_front();
            // The face's corners are read once; a swap only ever touches faces not yet walked.
            const std::array<int32_t, 3> t = faces[g];
            for (const EdgeKey &k : {key(t[0], t[1]), key(t[1], t[2]), key(t[2], t[0])}) {
                for (size_t h : edge_faces[k]) {
                    if (h == g || visited[h]) continue;
                    if (dot(face_normals[g], face_normals[h]) < 0.0) {
                        // Swapping two corners reverses the winding, and the normal is negated
                        // with it so both stay in step: (0, 0, 1) against (0, 0, -1) gives -1 and
                        // triggers the flip.
                        std::swap(faces[h][1], faces[h][2]);
                        for (double &x : face_normals[h]) x = -x;
                    }
                    visited[h] = true;
                    queue.push_back(h);
                }
            }
        }
    }
}

}  // namespace bpiv
