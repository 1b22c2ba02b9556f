// Ball-pivoting boundary loops: chaining boundary edges, the one-sidedness and length tests, and
// the closing retry that hands promising edges back to the front.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ball_pivot_private.h"

namespace bpiv {

// Chains boundary edges into loops and decides which of them get another try at the given ball
// radius. A pass traces the boundary list, judges a loop by where nearby points lie relative to
// its faces and by its length, and then asks for the edges of an accepted loop whether some point
// could still close a triangle there. Edges with such a point move from the boundary list to the
// front as ACTIVE; no face is made here. Tracing and candidate search are const, so the lists
// change in one place, at the end of the pass.
std::vector<BoundaryLoop> Pivoter::traceBoundaryLoops() const {
    // Boundary edges by end vertex; order of first appearance keeps the walk reproducible
    std::unordered_map<Vertex *, std::vector<std::shared_ptr<Edge>>> by_vertex;
    std::vector<Vertex *> vertex_order;
    for (const auto &e : boundary) {
        for (Vertex *v : {e->end0, e->end1}) {
            auto &list = by_vertex[v];
            // A list is still empty at a vertex's first edge, so the vertex enters vertex_order
            // once.
            if (list.empty()) vertex_order.push_back(v);
            list.push_back(e);
        }
    }
    std::unordered_set<const Edge *> visited;
    auto next_edge = [&](Vertex *x) -> std::shared_ptr<Edge> {
        for (const auto &e : by_vertex[x])
            if (!visited.count(e.get())) return e;
        return nullptr;
    };
    std::vector<BoundaryLoop> loops;
    auto walk = [&](Vertex *s) {
        BoundaryLoop loop;
        Vertex *x = s;
        // The walk runs until the current vertex has no unvisited edge left. Where more than two
        // boundary edges meet, it takes the first unvisited one, so a loop may pass through a
        // vertex more than once.
        for (std::shared_ptr<Edge> e = next_edge(x); e; e = next_edge(x)) {
            visited.insert(e.get());
            loop.edges.push_back(e);
            loop.verts.push_back(x);
            x = e->end0 == x ? e->end1 : e->end0;
        }
        loop.closed = x == s;
        // The final vertex keeps verts one longer than edges. A three-edged hole s, p, q gives
        // verts s, p, q, s, so a closed loop repeats its start.
        if (loop.closed || !loop.verts.empty()) loop.verts.push_back(x);
        if (!loop.edges.empty()) loops.push_back(std::move(loop));
    };

    // Open chains start at their free ends
    for (Vertex *v : vertex_order) {
        const auto &list = by_vertex[v];
        // Starting at an inner vertex would split a chain in two. The visited check stops a second
        // walk from the chain's other end.
        if (list.size() == 1 && !visited.count(list[0].get())) walk(v);
    }
    // Then what is left forms closed loops
    for (const auto &e : boundary)
        if (!visited.count(e.get())) walk(e->end0);
    return loops;
}

void Pivoter::boundaryLoopPass(double r) {
    const double s = mean_spacing;
    // The search radius is the larger of 3 s and r / 4: with s = 0.1 it is 0.3 for r = 1 and 0.5
    // for r = 2.
    const double T = 3.0 * s < 0.25 * r ? 0.25 * r : 3.0 * s;
    // Raw pointers are enough here because the boundary list keeps the edges alive until the final
    // loop.
    std::unordered_set<const Edge *> retry;
    for (const BoundaryLoop &loop : traceBoundaryLoops()) {
        // One-sidedness: do the points near the loop lie on one side of its faces?
        bool one_sided = false;
        if (loop.verts.size() >= 2 && !loop.edges.empty()) {
            size_t total = 0, above = 0, below = 0;
            for (size_t k = 1; k < loop.verts.size() && k - 1 < loop.edges.size(); k++) {
                const Edge &e = *loop.edges[k - 1];
                if (!e.face1) continue;
                const Face &f = *e.face1;
                Vec3 n = unitize(cross(sub(f.corner1->pos, f.corner0->pos),
                                       sub(f.corner2->pos, f.corner0->pos)));
                Vec3 m = midpoint(loop.verts[k - 1]->pos, loop.verts[k]->pos);
                for (int32_t p : neighborsWithin(m, T)) {
                    total++;
                    double side = dot(n, sub(points_[(size_t)p], m));
                    // Points within 1e-12 of the plane count in total but on neither side, which
                    // lowers both fractions.
                    if (side > 1e-12)
                        above++;
                    else if (side < -1e-12)
                        below++;
                }
            }
            if (total > 0) {
                double fa = (double)above / (double)total, fb = (double)below / (double)total;
                // With the default limits, 19 of 20 neighbours above and none below give 0.95 and
                // 0, so the loop is one-sided and is not retried unless retry_all_loops is set.
                one_sided =
                    std::max(fa, fb) > loop_one_side_max && std::min(fa, fb) < loop_other_side_min;
            }
        }

        bool retried = retry_all_loops;
        if (!retried && !one_sided) {
            double perimeter = 0.0;
            for (size_t k = 1; k < loop.verts.size(); k++)
                perimeter += dist(loop.verts[k - 1]->pos, loop.verts[k]->pos);
            // With the default factor of 100 and s = 0.1, a perimeter above 10 is too long. A
            // spacing of zero switches the length test off.
            bool too_long = s > 0.0 && perimeter > loop_perimeter_factor * s;
            retried = !too_long;
        }
        if (!retried) continue;
        for (const auto &e : loop.edges) {
            Vec3 center;
            // The existence of a candidate is what counts; the returned centre is not used.
            if (findClosingCandidate(*e, r, center)) retry.insert(e.get());
        }
    }

    for (auto it = boundary.begin(); it != boundary.end();) {
        if (retry.count(it->get())) {
            (*it)->state = Edge::ACTIVE;
            // The pointer is copied to the front before erase invalidates the iterator it is read
            // through.
            front.push_back(*it);
            it = boundary.erase(it);
        } else {
            ++it;
        }
    }
}

Vertex *Pivoter::findClosingCandidate(const Edge &e, double r, Vec3 &center_out) const {
    const Face *f = e.face1.get();
    if (!f) return nullptr;
    Vertex *opp = opposite_corner(*f, e.end0, e.end1);
    if (!opp) return nullptr;
    Vec3 m = midpoint(e.end0->pos, e.end1->pos);

    // Nearest candidates first
    std::vector<std::pair<int32_t, double>> cands;
    for (int32_t k : neighborsWithin(m, retry_radius_factor * r)) {
        Vec3 d = sub(points_[(size_t)k], m);
        cands.emplace_back(k, dot(d, d));
    }
    std::stable_sort(cands.begin(), cands.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    // Clamping at zero keeps a negative limit from turning into a huge size_t; such a limit leaves
    // no candidates.
    if (cands.size() > (size_t)std::max(retry_max_candidates, 0))
        cands.resize((size_t)std::max(retry_max_candidates, 0));

    for (const auto &cand : cands) {
        Vertex &c = *vertices[(size_t)cand.first];
        if (&c == opp || &c == e.end0 || &c == e.end1) continue;
        if (coplanarFoldBack(m, c, *e.end0, *e.end1, *opp)) continue;
        // All edges of an INNER vertex already have two faces, so it takes no further triangle.
        if (c.state == Vertex::INNER) continue;
        if (!normalsCompatible(c, *e.end0, *e.end1, normal_threshold)) continue;
        Vec3 center;
        // Passing the edge midpoint and the old face's centre makes ballCenter choose the side
        // nearer in direction to the earlier ball.
        if (!ballCenter(e.end0->index, e.end1->index, c.index, &m, &f->center, r, center)) continue;
        bool empty = true;
        for (const auto &other : cands) {
            int32_t k = other.first;
            // The three corners lie on the ball's surface, where rounding could make them seem to
            // be inside.
            if (k == c.index || k == e.end0->index || k == e.end1->index) continue;
            if (dist(points_[(size_t)k], center) < r - 1e-16) {
                empty = false;
                break;
            }
        }
        if (!empty) continue;
        center_out = center;
        return &c;
    }
    return nullptr;
}

}  // namespace bpiv
