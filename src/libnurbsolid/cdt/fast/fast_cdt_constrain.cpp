// The fast triangulator's constraint step: loop and fixed edges are forced into the Delaunay
// triangulation by cutting the triangles they cross and re-triangulating both sides.
#include "cdt/fast/fast_cdt_private.h"

#include <cmath>

namespace {

// Forces loop and fixed edges into the finished Delaunay triangulation. FastCdt::constrain passes
// each edge to insert_constraint, which only relabels an edge that exists. Otherwise cut_cavity
// removes the edges the segment crosses and collects the vertices on its two sides as chains from
// a to b; the segment is added, and fill_pseudo_polygon triangulates each side. The number of
// edges does not change, as removed pairs wait in free_edges for reuse. A failure may leave the
// cavity open, so the caller must discard the triangulation.
int priority(uint8_t kind) { return kind >= LOOP_OUTER ? 3 : kind; }

}  // namespace

bool FastCdt::constrain() {
    for (size_t k = 0; k < loops.size(); ++k) {
        const FastCdtLoop &loop = loops[k];
        if (loop.count < 3 || !loop.indices) return fail(FASTCDT_SHORT_LOOP);
        const int32_t *ix = loop.indices;
        const uint64_t n = loop.count;
        uint64_t first = 0;
        int32_t prev = ix[n - 1];
        // A loop may repeat its first index at the end. Both {4, 7, 9} and {4, 7, 9, 4} give the
        // edges 4-7, 7-9 and 9-4, whereas {4, 7, 4} has only two distinct corners and is too
        // short.
        if (ix[n - 1] == ix[0]) {
            if (n == 3) return fail(FASTCDT_SHORT_LOOP);
            first = 1;
            prev = ix[0];
        }
        for (uint64_t i = first; i < n; ++i) {
            if (!insert_constraint(prev, ix[i], loop.kind, static_cast<int32_t>(k))) return false;
            prev = ix[i];
        }
    }
    for (const auto &e : fixed_edges)
        if (!insert_constraint(e.first, e.second, EDGE_FIXED, -1)) return false;
    return true;
}

bool FastCdt::insert_constraint(int32_t a, int32_t b, uint8_t kind, int32_t loop) {
    const int64_t n = static_cast<int64_t>(npoints);
    for (const int32_t x : {a, b}) {
        if (x < 0 || x >= n) {
            fail_idx[0] = x;
            fail_idx[1] = static_cast<int32_t>(npoints);
            return fail(FASTCDT_INDEX_RANGE);
        }
    }
    if (a == b) {
        fail_idx[0] = a;
        return fail(FASTCDT_DEGENERATE_EDGE);
    }
    const int32_t start = vertices[static_cast<size_t>(a)];
    if (start == -1) {
        fastcdt_assert_failed(nullptr);
        return fail(FASTCDT_INTERNAL);
    }
    FastCdtLabel label;
    label.kind = kind;
    label.loop = kind == EDGE_FIXED ? -1 : loop;

    // An edge that exists already only takes the label of higher priority.
    const int32_t f = find_edge(a, b);
    if (f != -1) {
        const uint8_t old = he(f).label.kind;
        // Kinds from LOOP_OUTER up share one rank, so two different ones on the same edge
        // conflict. Where the kinds are equal the label stays, and with it the index of the loop
        // that came first.
        if (priority(kind) <= priority(old)) {
            if (kind == old || priority(kind) < priority(old)) return true;
            fail_idx[0] = a;
            fail_idx[1] = b;
            return fail(FASTCDT_EDGE_KIND_CONFLICT);
        }
        if (kind == EDGE_FIXED) {
            he(f ^ 1).label.kind = EDGE_FIXED;
        } else {
            he(f ^ 1).label = label;
        }
        // Both halves must carry the same label, because label_regions reads it from whichever
        // side it crosses.
        he(f).label = he(f ^ 1).label;
        return true;
    }

    // Find the wedge at a through which the segment leaves.
    const double *pa = &points[a].x, *pb = &points[b].x;
    // The axis with the larger extent is used, since the other may have none. For (0,0)-(0,5) the
    // collinear point (0,7) has an x within range, but its y shows that it lies beyond the end.
    const int axis = std::fabs(pa[0] - pb[0]) > std::fabs(pa[1] - pb[1]) ? 0 : 1;
    const double lo = std::fmin(pa[axis], pb[axis]), hi = std::fmax(pa[axis], pb[axis]);
    auto on_segment = [&](int32_t p) {
        const double c = (&points[p].x)[axis];
        return c >= lo && c <= hi;
    };
    int32_t D = start;
    for (;;) {
        // Turns clockwise around a. The segment leaves between D and F when L is on its positive
        // side and R on its negative side.
        const int32_t F = he(D).cw, L = dest(D), R = dest(F);
        const double oR = orient(a, b, R);
        // A zero alone is not enough: R may lie in line but behind a or past b, and then the
        // search goes on.
        if (oR == 0.0) {
            if (on_segment(R)) {
                fail_idx[0] = R;
                fail_idx[1] = a;
                fail_idx[2] = b;
                return fail(FASTCDT_EDGE_THROUGH_VERTEX);
            }
        } else {
            const double oL = orient(a, b, L);
            if (oL == 0.0) {
                if (on_segment(L)) {
                    fail_idx[0] = L;
                    fail_idx[1] = a;
                    fail_idx[2] = b;
                    return fail(FASTCDT_EDGE_THROUGH_VERTEX);
                }
            } else if (oR < 0.0 && oL > 0.0) {
                right_chain.clear();
                left_chain.clear();
                free_edges.clear();
                if (!cut_cavity(a, b, R, L, D)) return false;
                break;
            }
        }
        D = F;
        if (D == start) {
            fastcdt_assert_failed(nullptr);
            return fail(FASTCDT_INTERNAL);
        }
    }

    // The new edge takes one of the freed pairs; both fills take the rest.
    const int32_t S = find_edge(a, left_chain[1]);
    const int32_t W = find_edge(b, right_chain[right_chain.size() - 2]);
    if (free_edges.empty()) {
        fastcdt_assert_failed(nullptr);
        return fail(FASTCDT_INTERNAL);
    }
    const int32_t r = free_edges.back();
    free_edges.pop_back();
    const int32_t h = add_edge(a, b, S, W, r);
    he(h ^ 1).label = label;
    he(h ^ 1).flags = 0;
    he(h).label = label;
    he(h).flags = 0;
    if (!fill_pseudo_polygon(right_chain, 1) || !fill_pseudo_polygon(left_chain, 0)) return false;
    // The pairs come out even: 3 crossed edges leave 4 chain vertices between a and b, and with
    // two on each side that takes one diagonal per side plus a-b.
    if (!free_edges.empty()) fastcdt_assert_failed(nullptr);
    return true;
}

bool FastCdt::cut_cavity(int32_t a, int32_t b, int32_t R, int32_t L, int32_t D) {
    right_chain.push_back(a);
    right_chain.push_back(R);
    left_chain.push_back(a);
    left_chain.push_back(L);
    // e runs from the current left vertex L to the current right vertex R, and keeps doing so on
    // every round.
    int32_t e = he(D ^ 1).ccw;
    for (;;) {
        // Two constraints may meet only at vertices, so crossing a labelled edge is an error.
        if (he(e).label.kind != EDGE_FREE) {
            fail_idx[0] = a;
            fail_idx[1] = b;
            fail_idx[2] = R;
            fail_idx[3] = L;
            return fail(FASTCDT_EDGES_CROSS);
        }
        const int32_t f = he(e).ccw;
        const int32_t apex = dest(f);
        int32_t next = -1;
        if (apex != b) {
            const double s = orient(a, b, apex);
            if (s == 0.0) {
                fail_idx[0] = apex;
                fail_idx[1] = a;
                fail_idx[2] = b;
                return fail(FASTCDT_EDGE_THROUGH_VERTEX);
            }
            // The segment leaves through the side opposite the vertex being replaced: a right apex
            // makes L-apex the next edge, a left apex makes it apex-R.
            if (s < 0.0) {
                right_chain.push_back(apex);
                R = apex;
                next = f;
            } else {
                left_chain.push_back(apex);
                L = apex;
                next = he(f ^ 1).ccw;
            }
        }
        // The entry edges are moved off e while its links are still intact; next was also found
        // before the unlinking.
        vertices[static_cast<size_t>(he(e).origin)] = he(e).cw;
        vertices[static_cast<size_t>(dest(e))] = he(e ^ 1).cw;
        unlink(e);
        unlink(e ^ 1);
        free_edges.push_back(e);
        if (apex == b) {
            right_chain.push_back(b);
            left_chain.push_back(b);
            break;
        }
        e = next;
    }
    if (right_chain.size() < 3 || left_chain.size() < 3) {
        fastcdt_assert_failed(nullptr);
        return fail(FASTCDT_INTERNAL);
    }
    return true;
}

// Cuts ears off the chain with a stack. While the top two vertices c, x and the next vertex d turn
// towards the segment, triangle c, x, d is closed and x is dropped. side is the turn wanted: 1 for
// the right chain, 0 for the left.
bool FastCdt::fill_pseudo_polygon(std::vector<int32_t> &chain, int side) {
    fill_stack.clear();
    fill_stack.push_back(chain[0]);
    fill_stack.push_back(chain[1]);
    for (size_t i = 2; i < chain.size(); ++i) {
        const int32_t d = chain[i];
        const bool last = i + 1 == chain.size();
        for (;;) {
            const int32_t c = fill_stack[fill_stack.size() - 2], x = fill_stack.back();
            const double o = orient(c, x, d);
            // Collinear corners give 2, which matches neither side, so no triangle of zero area is
            // made.
            const int turn = o < 0.0 ? 0 : (o > 0.0 ? 1 : 2);
            if (turn != side) break;
            int32_t t = -1;
            // The closing triangle has a-b as its third side, so the constraint must be in place
            // before either fill.
            const bool exists = side == 1 ? find_edge(c, d) != -1 : find_edge(d, c) != -1;
            if (!exists) {
                t = find_edge(c, x);
                const int32_t C = find_edge(d, x);
                if (free_edges.empty() || t == -1 || C == -1) {
                    fastcdt_assert_failed(nullptr);
                    return fail(FASTCDT_INTERNAL);
                }
                const int32_t r = free_edges.back();
                free_edges.pop_back();
                // The two sides mirror each other: either way c-d ends up directly beside c-x in
                // the ring of c and beside d-x in that of d.
                if (side == 1)
                    add_edge(c, d, he(t).ccw, C, r);
                else
                    add_edge(d, c, he(C).ccw, t, r);
            }
            fill_stack.pop_back();
            // At the closing vertex no edge may have been made, so c-x is looked up; it too has
            // just gained a triangle and needs the test against d.
            if (last) {
                int32_t h = t;
                if (h == -1) h = find_edge(c, x);
                if (h == -1) {
                    fastcdt_assert_failed(nullptr);
                    return fail(FASTCDT_INTERNAL);
                }
                legalize(d, h);
            } else if (t != -1) {
                legalize(d, t);
            }
            if (fill_stack.size() == 1) break;
            if (fill_stack.empty()) {
                fastcdt_assert_failed(nullptr);
                return fail(FASTCDT_INTERNAL);
            }
        }
        fill_stack.push_back(d);
    }
    // Only a and b may remain; more would mean that part of the polygon is still open.
    if (fill_stack.size() != 2) {
        fastcdt_assert_failed(nullptr);
        return fail(FASTCDT_INTERNAL);
    }
    return true;
}
