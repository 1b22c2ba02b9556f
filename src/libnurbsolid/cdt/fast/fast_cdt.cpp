// The fast triangulator: input checks, the sweep that builds the Delaunay triangulation of the
// convex hull, edge flips, and the extraction and region labelling of the triangles.
#include "cdt/fast/fast_cdt_private.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// Builds a constrained Delaunay triangulation on paired half-edges and sorts its triangles into
// inside, hole and outside. FastCdt::triangulate checks the points, then runs sweep, constrain and
// label_regions in that order, each relying on the edges left by the step before. Half-edges h and
// h ^ 1 are the two directions of one edge; ccw and cw link the edges leaving a vertex into a
// ring, which vertices[] gives an entry to. A step that fails leaves its code in status, and the
// connectivity is then cleared.
void fastcdt_assert_failed(const char *message) {
    // A failed internal check is reported and never traps: a trap would end the host program.
    if (message)
        std::fprintf(stderr, "Assertion failed: %s\n", message);
    else
        std::fprintf(stderr, "Assertion failed\n");
    std::fflush(stderr);
}

// fail_idx also stores two doubles, x in slots 0 and 1 and y in slots 2 and 3. They are copied
// bytewise because int32_t storage may not be read through a double pointer.
double FastCdt::fail_x() const {
    double x;
    std::memcpy(&x, &fail_idx[0], sizeof x);
    return x;
}

// After FASTCDT_NONFINITE_POINT these slots hold the offending coordinate, which may be an x.
double FastCdt::fail_y() const {
    double y;
    std::memcpy(&y, &fail_idx[2], sizeof y);
    return y;
}

void FastCdt::set_fail_xy(double x, double y) {
    std::memcpy(&fail_idx[0], &x, sizeof x);
    std::memcpy(&fail_idx[2], &y, sizeof y);
}

bool FastCdt::fail(int32_t code) {
    status = code;
    return false;
}

// Links edge u-v into the rings of both ends and returns the half-edge u -> v. after_u and after_v
// name the counterclockwise neighbour the new half-edge gets there; -1 is for a vertex that has no
// edges yet. With reuse, a freed pair is overwritten and half_edges does not grow.
int32_t FastCdt::add_edge(int32_t u, int32_t v, int32_t after_u, int32_t after_v, int32_t reuse) {
    int32_t h = reuse;
    if (reuse == -1) {
        // Pairs are appended together, so the first index is even and h ^ 1 is the partner.
        h = static_cast<int32_t>(half_edges.size());
        half_edges.emplace_back();
        half_edges.emplace_back();
    }
    const int32_t ends[2] = {u, v};
    const int32_t after[2] = {after_u, after_v};
    for (int s = 0; s < 2; ++s) {
        const int32_t e = h ^ s;
        FastCdtHalfEdge &x = he(e);
        x.origin = ends[s];
        x.label.kind = EDGE_FREE;  // the stored loop index is left as it was
        x.flags = 0;
        if (after[s] == -1) {
            vertices[static_cast<size_t>(ends[s])] = e;
            x.ccw = x.cw = e;
        } else {
            // Must be read before the links change. In a ring of one, old_cw is after[s] itself,
            // and the four assignments still give a correct ring of two.
            const int32_t old_cw = he(after[s]).cw;
            x.ccw = after[s];
            x.cw = old_cw;
            he(old_cw).ccw = e;
            he(after[s]).cw = e;
        }
    }
    return h;
}

// Takes h out of its origin's ring only. The caller must also unlink h ^ 1 and move vertices[] if
// it pointed here.
void FastCdt::unlink(int32_t h) {
    FastCdtHalfEdge &x = he(h);
    he(x.ccw).cw = x.cw;
    he(x.cw).ccw = x.ccw;
}

// Walks the ring of u, so the cost grows with the number of edges at u. Returns the half-edge u ->
// v, or -1.
int32_t FastCdt::find_edge(int32_t u, int32_t v) const {
    const int32_t start = vertices[static_cast<size_t>(u)];
    if (start == -1) return -1;
    int32_t h = start;
    do {
        if (dest(h) == v) return h;
        h = he(h).cw;
    } while (h != start);
    return -1;
}

void FastCdt::push_legalize(int32_t h) {
    he(h).flags &= static_cast<uint8_t>(~FastCdtHalfEdge::kDelaunayOk);
    he(h ^ 1).flags &= static_cast<uint8_t>(~FastCdtHalfEdge::kDelaunayOk);
    // The end points are stored because a flip keeps the half-edge number but changes its ends;
    // legalize uses them to spot outdated entries.
    legalize_stack.push_back({he(h).origin, dest(h), h});
}

// Replaces diagonal a-b of the quadrilateral a, m, b, o by o-m, keeping the pair's number. Both
// sides of f must be triangles, so that fc and tw both lead to o, and fw and tc both to m.
void FastCdt::flip(int32_t f) {
    const int32_t t = f ^ 1;
    const int32_t a = he(f).origin, b = he(t).origin;
    const int32_t fc = he(f).ccw, fw = he(f).cw, tc = he(t).ccw, tw = he(t).cw;
    const int32_t m = dest(fw), o = dest(tw);
    unlink(f);
    unlink(t);
    // The entry edge of a or b may have been f or t, which no longer leave these vertices.
    vertices[static_cast<size_t>(a)] = fc;
    vertices[static_cast<size_t>(b)] = tc;
    // f becomes o -> m between o -> a and o -> b.
    he(f).origin = o;
    he(f).ccw = tw ^ 1;
    he(f).cw = fc ^ 1;
    he(fc ^ 1).ccw = f;
    he(tw ^ 1).cw = f;
    // t becomes m -> o between m -> b and m -> a.
    he(t).origin = m;
    he(t).ccw = fw ^ 1;
    he(t).cw = tc ^ 1;
    he(tc ^ 1).ccw = t;
    he(fw ^ 1).cw = t;
}

// Restores the Delaunay property after p gained a triangle on edge h. Each flip can only upset the
// two edges facing p across the new quadrilateral, so these are queued in turn until none is left.
void FastCdt::legalize(int32_t p, int32_t h) {
    constexpr uint8_t ok = FastCdtHalfEdge::kDelaunayOk, outer = FastCdtHalfEdge::kOuter;
    push_legalize(h);
    while (!legalize_stack.empty()) {
        const LegalizeEntry entry = legalize_stack.back();
        legalize_stack.pop_back();
        const int32_t a = entry.origin, b = entry.dest, f = entry.half_edge, t = f ^ 1;
        if (he(f).origin != a || he(t).origin != b) continue;  // flipped since it was queued
        // Constraint edges are never flipped, whatever the circle test would say.
        if ((he(f).flags & ok) || he(f).label.kind != EDGE_FREE) continue;
        if ((he(t).flags & ok) || he(t).label.kind != EDGE_FREE) continue;
        // A hull edge has a triangle on one side only, so there is nothing to flip.
        if ((he(f).flags & outer) || (he(t).flags & outer)) {
            he(f).flags |= ok;
            he(t).flags |= ok;
            continue;
        }
        const int32_t m = dest(he(f).cw), o = dest(he(t).cw);
        if (m == o) continue;
        if (!(orient(a, b, o) > 0.0)) fastcdt_assert_failed(nullptr);
        // Strictly greater: with four points on one circle either diagonal will do, and flipping
        // on zero could go back and forth forever.
        if (fastcdt::incircle(&points[a].x, &points[b].x, &points[o].x, &points[m].x) > 0.0) {
            flip(f);
            // f now runs o -> m and t runs m -> o. If p is m, the edges facing it are those beside
            // f at o; otherwise they are those beside t at m.
            if (p == m) {
                push_legalize(he(f).ccw);
                push_legalize(he(f).cw);
            } else {
                if (p != o) fastcdt_assert_failed(nullptr);
                push_legalize(he(t).cw);
                push_legalize(he(t).ccw);
            }
        }
        he(f).flags |= ok;
        he(t).flags |= ok;
    }
}

bool FastCdt::sweep() {
    constexpr uint8_t ok = FastCdtHalfEdge::kDelaunayOk, outer = FastCdtHalfEdge::kOuter;
    const int32_t n = static_cast<int32_t>(npoints);
    vertices.assign(static_cast<size_t>(n), -1);
    order.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    const FastCdtPoint *pts = points;
    // Sorting by x, then y puts equal points next to each other, so comparing neighbours finds
    // every duplicate. It also means that a later point never lies strictly inside the hull built
    // so far.
    std::sort(order.begin(), order.end(), [pts](int32_t i, int32_t j) {
        return pts[i].x < pts[j].x || (pts[i].x == pts[j].x && pts[i].y < pts[j].y);
    });
    for (int32_t k = 1; k < n; ++k) {
        const int32_t i = order[static_cast<size_t>(k - 1)], j = order[static_cast<size_t>(k)];
        if (pts[i].x == pts[j].x && pts[i].y == pts[j].y) {
            set_fail_xy(pts[i].x, pts[i].y);
            fail_idx[4] = i;
            fail_idx[5] = j;
            return fail(FASTCDT_DUPLICATE_POINT);
        }
    }
    anchor = order[0];

    // Seed triangle: the first point not collinear with the first two.
    int32_t j = 2;
    double o = 0.0;
    // For (0,0), (1,0), (2,0), (2,1) the search stops at j = 3. Point 2 is skipped here and added
    // by the main loop, which leaves out j.
    for (; j < n; ++j) {
        o = orient(order[0], order[1], order[static_cast<size_t>(j)]);
        if (o != 0.0) break;
    }
    if (j == n) return fail(FASTCDT_COLLINEAR_INPUT);
    // Swapping the ends gives the seed one orientation whatever the sign of o: A -> B, B -> S and
    // S -> A have the triangle on their inner side, and their partners are marked outer.
    const int32_t A = o > 0.0 ? order[1] : order[0];
    const int32_t B = o > 0.0 ? order[0] : order[1];
    const int32_t S = order[static_cast<size_t>(j)];
    const int32_t e0 = add_edge(A, B, -1, -1, -1);
    const int32_t e1 = add_edge(A, S, e0, -1, -1);
    const int32_t e2 = add_edge(B, S, e0 ^ 1, e1 ^ 1, -1);
    he(e0).flags = ok;
    he(e1 ^ 1).flags = ok;
    he(e2).flags = ok;
    he(e0 ^ 1).flags = ok | outer;
    he(e1).flags = ok | outer;
    he(e2 ^ 1).flags = ok | outer;
    int32_t m = e1 ^ 1;
    // Tells which side of the seed the skipped collinear points see: B-S if true, S-A if false.
    const bool F = j == 2 ? false : orient(A, S, order[2]) > 0.0;

    for (int32_t k = 2; k < n; ++k) {
        if (k == j) continue;
        const int32_t p = order[static_cast<size_t>(k)];
        // m walks forward along the hull and W backward, both from m's origin, while p sees the
        // edge in question. The visible edges then run from he(W).cw up to, but not including, m.
        // An edge in line with p counts as not visible.
        int32_t W = he(m).ccw;
        while (orient(he(m).origin, dest(m), p) > 0.0) m = he(m ^ 1).cw;
        while (orient(dest(W), he(W).origin, p) > 0.0) W = he(W ^ 1).ccw;
        int32_t u = he(W).cw;
        if (u == m) {
            fastcdt_assert_failed("No visible edges found");
            return fail(FASTCDT_INTERNAL);
        }
        int32_t prev = -1, z = -1;
        for (;;) {
            // next is read before the hull changes at b.
            const int32_t a = he(u).origin, b = dest(u), next = he(u ^ 1).cw;
            const bool made_y = prev == -1;
            // Neighbouring visible edges share a spoke: the last triangle's p-b is this one's p-a,
            // so only the first round creates two edges.
            const int32_t y = made_y ? add_edge(p, a, -1, he(u).ccw, -1) : prev;
            z = add_edge(p, b, he(y).ccw, u ^ 1, -1);
            // This side of the old hull edge now has a triangle; legalize would otherwise treat
            // the edge as hull and never flip it.
            he(u ^ 1).flags &= static_cast<uint8_t>(~outer);
            if (made_y) he(y).flags |= outer;
            legalize(p, u);
            prev = z;
            if (next == m) {
                he(z ^ 1).flags |= outer;
                break;
            }
            u = next;
        }
        // The next search starts at the newest point, which is the last in sort order. While the
        // skipped collinear points are being added, that place belongs to S, so both alternatives
        // pick a hull edge leaving S.
        if (k > j)
            m = z;
        else
            m = F ? he(z ^ 1).cw : (he(z).ccw ^ 1);
    }
    return true;
}

// The declared kind wins; for LOOP_AUTO it is the one label_regions worked out, or still LOOP_AUTO
// before the fill has reached that loop.
uint8_t FastCdt::loop_kind(int32_t loop) const {
    const uint8_t k = loops[static_cast<size_t>(loop)].kind;
    return k == LOOP_AUTO ? loop_kinds[static_cast<size_t>(loop)] : k;
}

bool FastCdt::label_regions() {
    constexpr uint8_t outer = FastCdtHalfEdge::kOuter;
    const int32_t nloops = static_cast<int32_t>(loops.size());

    // Seed edge: a hull edge at the anchor, seen from inside.
    const int32_t start = vertices[static_cast<size_t>(anchor)];
    int32_t a = -1;
    if (start != -1) {
        int32_t h = start;
        do {
            if (he(h).flags & outer) {
                a = h;
                break;
            }
            h = he(h).cw;
        } while (h != start);
    }
    if (a == -1) {
        fastcdt_assert_failed(nullptr);
        return fail(FASTCDT_INTERNAL);
    }
    const int32_t t = a ^ 1;
    if (he(t).label.kind == LOOP_HOLE) return fail(FASTCDT_HOLE_ON_HULL);

    // Extraction: one triangle per bounded face, numbered by its lowest half-edge.
    const size_t nhalf = half_edges.size();
    triangles.clear();
    // Euler's formula for a connected plane graph, without the unbounded face: 4 points with 5
    // edges give 5 - 4 + 1 = 2 triangles.
    const int64_t faces = static_cast<int64_t>(nhalf / 2) - static_cast<int64_t>(npoints) + 1;
    triangles.reserve(faces > 0 ? static_cast<size_t>(faces) : 0);
    edge_triangle.assign(nhalf, -1);
    edge_seen.assign(nhalf, false);
    for (size_t k = 0; k < nhalf; ++k) {
        if (edge_seen[k]) continue;
        edge_seen[k] = true;
        const int32_t ki = static_cast<int32_t>(k);
        if (he(ki).flags & outer) continue;
        // Turning counterclockwise from the reversed edge gives the next side of the same
        // triangle. Outer half-edges keep -1 in edge_triangle, which stops the fill at the hull.
        const int32_t h1 = he(ki ^ 1).ccw, h2 = he(h1 ^ 1).ccw;
        edge_seen[static_cast<size_t>(h1)] = true;
        edge_seen[static_cast<size_t>(h2)] = true;
        const int32_t ti = static_cast<int32_t>(triangles.size());
        edge_triangle[k] = edge_triangle[static_cast<size_t>(h1)] = edge_triangle[static_cast<size_t>(h2)] = ti;
        FastCdtTriangle tri;
        tri.v[0] = he(ki).origin;
        tri.v[1] = he(h1).origin;
        tri.v[2] = he(h2).origin;
        tri.edge = ki;
        triangles.push_back(tri);
    }

    const int32_t s = edge_triangle[static_cast<size_t>(t)];
    if (s == -1) {
        fastcdt_assert_failed(nullptr);
        return fail(FASTCDT_INTERNAL);
    }
    const FastCdtLabel &tl = he(t).label;
    triangles[static_cast<size_t>(s)].region.set = true;
    // If the hull edge is a loop edge, the seed triangle is already inside that loop; otherwise it
    // starts in no loop.
    triangles[static_cast<size_t>(s)].region.loop =
        (tl.kind == LOOP_AUTO || tl.kind == LOOP_OUTER) ? tl.loop : -1;

    loop_parent.assign(static_cast<size_t>(nloops), -1);
    loop_kinds.assign(static_cast<size_t>(nloops), LOOP_AUTO);
    triangle_seen.assign(triangles.size(), false);
    triangle_seen[static_cast<size_t>(s)] = true;
    flood_stack.clear();
    flood_stack.push_back(s);
    if (tl.kind == LOOP_AUTO) loop_kinds[static_cast<size_t>(tl.loop)] = LOOP_OUTER;

    while (!flood_stack.empty()) {
        const int32_t T = flood_stack.back();
        flood_stack.pop_back();
        const FastCdtRegion region = triangles[static_cast<size_t>(T)].region;
        if (!region.set) {
            fastcdt_assert_failed(nullptr);
            return fail(FASTCDT_INTERNAL);
        }
        // inside means that the innermost loop around T is an outer one; in a hole or in no loop
        // it is false.
        bool inside = false;
        if (region.loop != -1) {
            if (region.loop >= nloops) {
                fastcdt_assert_failed(nullptr);
                return fail(FASTCDT_INTERNAL);
            }
            const uint8_t k0 = loop_kind(region.loop);
            if (k0 != LOOP_OUTER && k0 != LOOP_HOLE) {
                fastcdt_assert_failed(nullptr);
                return fail(FASTCDT_INTERNAL);
            }
            inside = k0 != LOOP_HOLE;
        }
        const int32_t e = triangles[static_cast<size_t>(T)].edge;
        const int32_t e1 = he(e ^ 1).ccw, e2 = he(e1 ^ 1).ccw;
        for (const int32_t h : {e, e1, e2}) {
            const int32_t N = edge_triangle[static_cast<size_t>(h ^ 1)];
            if (N == -1 || triangle_seen[static_cast<size_t>(N)]) continue;
            // Marked when pushed, not when popped, so a triangle enters the stack once.
            triangle_seen[static_cast<size_t>(N)] = true;
            FastCdtRegion &nr = triangles[static_cast<size_t>(N)].region;
            nr.set = true;
            const FastCdtLabel &lab = he(h).label;
            if (lab.kind >= LOOP_AUTO) {
                const int32_t p = lab.loop;
                uint8_t K = loops[static_cast<size_t>(p)].kind;
                if (K == LOOP_AUTO) {
                    // An undecided loop takes its kind from where it is first met: a hole when
                    // entered from inside, an outer loop otherwise.
                    if (loop_kinds[static_cast<size_t>(p)] == LOOP_AUTO)
                        loop_kinds[static_cast<size_t>(p)] = inside ? LOOP_HOLE : LOOP_OUTER;
                    K = loop_kinds[static_cast<size_t>(p)];
                }
                // True when the edge is crossed on the way out of p, which is possible only if p
                // is the innermost loop. With outer loop 0 and hole 1, going in records parent 0
                // for loop 1, and coming out returns to loop 0.
                if ((K == LOOP_HOLE) != inside) {
                    if (region.loop != p) {
                        fail_idx[0] = K == LOOP_HOLE ? 1 : 0;
                        return fail(FASTCDT_BAD_NESTING);
                    }
                    nr.loop = loop_parent[static_cast<size_t>(p)];
                } else {
                    loop_parent[static_cast<size_t>(p)] = region.loop;
                    nr.loop = p;
                }
            } else {
                // Free and fixed edges do not separate regions.
                nr.loop = region.loop;
            }
            flood_stack.push_back(N);
        }
    }
    return true;
}

// Clears the results and work arrays first, so the object can be run again. Points, loops and
// fixed edges are input and are kept.
bool FastCdt::triangulate() {
    loop_kinds.clear();
    vertices.clear();
    half_edges.clear();
    order.clear();
    right_chain.clear();
    left_chain.clear();
    free_edges.clear();
    fill_stack.clear();
    edge_triangle.clear();
    flood_stack.clear();
    triangles.clear();
    loop_parent.clear();
    legalize_stack.clear();
    edge_seen.clear();
    triangle_seen.clear();
    anchor = -1;

    bool ok = true;
    // n points have fewer than 3n edges, so half-edge numbers stay below 6n and, with this cap,
    // within int32_t.
    if (points_set != 1 || npoints < 3 || !points || npoints > static_cast<uint64_t>(INT32_MAX / 8)) {
        ok = fail(FASTCDT_NO_INPUT);
    } else {
        for (uint64_t i = 0; i < npoints && ok; ++i) {
            for (const double c : {points[i].x, points[i].y}) {
                // Infinite or NaN coordinates must stop here: NaN would break the ordering that
                // std::sort requires.
                if (!std::isfinite(c)) {
                    fail_idx[0] = static_cast<int32_t>(i);
                    double y = c;
                    std::memcpy(&fail_idx[2], &y, sizeof y);
                    ok = fail(FASTCDT_NONFINITE_POINT);
                    break;
                }
            }
        }
    }
    if (ok) {
        vertices.reserve(npoints);
        half_edges.reserve(6 * npoints);
        triangles.reserve(2 * npoints);
        right_chain.reserve(64);
        left_chain.reserve(64);
        fill_stack.reserve(64);
        legalize_stack.reserve(64);
        ok = sweep() && constrain() && label_regions();
    }
    if (!ok) {
        // No partial triangulation is left behind; status and fail_idx keep the reason.
        vertices.clear();
        half_edges.clear();
        triangles.clear();
        anchor = -1;
        return false;
    }
    status = FASTCDT_OK;
    return true;
}

// 0 is inside an outer loop, 1 in a hole, 2 in no loop. A bad index or an unlabelled triangle is
// reported and also gives 2, so the plots leave it out.
int FastCdt::triangle_region(uint64_t i) const {
    if (i >= triangles.size()) {
        fastcdt_assert_failed(nullptr);
        return 2;
    }
    const FastCdtRegion &r = triangles[i].region;
    if (!r.set) {
        fastcdt_assert_failed(nullptr);
        return 2;
    }
    if (r.loop == -1) return 2;
    if (r.loop < 0 || static_cast<size_t>(r.loop) >= loops.size()) {
        fastcdt_assert_failed(nullptr);
        return 2;
    }
    const uint8_t k = loop_kind(r.loop);
    if (k != LOOP_OUTER && k != LOOP_HOLE) {
        fastcdt_assert_failed(nullptr);
        return 2;
    }
    return k == LOOP_HOLE ? 1 : 0;
}
