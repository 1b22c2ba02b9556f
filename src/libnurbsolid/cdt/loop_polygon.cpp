// Loop polygons: points and directed edges with their links, closure and self-intersection tests,
// point location and the constrained Delaunay triangulation of a loop.
#include <math.h>
#include <nurbsolid/cdt_mesh.h>
#include <stdio.h>
#include <zg/polygon.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <atomic>
#include <vector>

namespace {

// Builds a polygon in the plane from points and directed edges, checks it and fills it with
// triangles. A point has an index here and one in an outer numbering, and two maps kept by
// add_point translate between them. Edges are linked through next and prev as they are added, and
// closed() follows those links. The polyline, the point test and the triangulation each start with
// closed(), which in turn runs self_intersecting(), so even these queries can rewrite
// self_isect_edges and add to flagged_points. The triangulation works on local indices and stores
// its triangles in both numberings.
constexpr double kZeroTol = 2.3283064365386963e-10;

// Number of polygon triangulation failures in this process; names the reproducer files. States
// run on several threads, so it is atomic.
std::atomic<int> patch_fail_count{0};

// Ends of a parameter along a segment: inside [0, 1] and off both ends by the zero tolerance.
bool strictly_inside(double t) {
    // Neighbouring edges share an end point, so their lines meet at t = 0 or 1; leaving the ends
    // out keeps that from counting as a crossing. For example, 0.5 passes, while 1e-12 and 1.0 do
    // not.
    return t >= 0.0 && t <= 1.0 && fabs(t) >= kZeroTol && fabs(t - 1.0) >= kZeroTol;
}

}  // namespace

LoopPolygon::~LoopPolygon() {
    // The polygon owns its edges through this container; vertex_polyedges and self_isect_edges
    // hold the same pointers and must not free them.
    for (polyedge *pe : edges) delete pe;
}

int64_t LoopPolygon::add_point(int64_t o, double u, double v) {
    points_2d.emplace_back(u, v);
    // The index is the position in points_2d: with four points stored, the new one gets 4. A
    // second point with the same outer index takes over the outer_to_poly entry, while
    // poly_to_outer keeps both.
    const int64_t n = static_cast<int64_t>(points_2d.size()) - 1;
    poly_to_outer[n] = o;
    outer_to_poly[o] = n;
    return n;
}

// Makes the edge a -> b, files it and links it to the last edge ending at a and the last edge
// starting at b.
polyedge *LoopPolygon::insert_edge(int64_t a, int64_t b) {
    auto *pe = new polyedge(this, a, b);
    polyedge *succ = nullptr, *pred = nullptr;
    // The neighbours are looked up before the new edge is filed, so it cannot be linked to itself.
    for (polyedge *o : edges) {
        if (o->v[0] == b) succ = o;
        if (o->v[1] == a) pred = o;
    }
    edges.insert(pe);
    vertex_polyedges[a].insert(pe);
    vertex_polyedges[b].insert(pe);
    if (pred) {
        pred->next = pe;
        pe->prev = pred;
    }
    if (succ) {
        succ->prev = pe;
        pe->next = succ;
    }
    return pe;
}

// Clears the links pointing at the edge before freeing it, so that no neighbour keeps a dangling
// pointer. The entries in vertex_polyedges are not touched here: the caller must erase them first.
void LoopPolygon::unlink_and_delete(polyedge *pe) {
    for (polyedge *o : edges) {
        if (o->prev == pe) o->prev = nullptr;
        if (o->next == pe) o->next = nullptr;
    }
    edges.erase(pe);
    self_isect_edges.erase(pe);
    delete pe;
}

polyedge *LoopPolygon::add_edge(int64_t a, int64_t b) {
    if (a == -1) return nullptr;
    return insert_edge(a, b);
}

// Matches the exact direction a -> b only and leaves active_uedges alone, unlike
// remove_ordered_edge.
void LoopPolygon::remove_edge(int64_t a, int64_t b) {
    for (polyedge *pe : edges) {
        if (pe->v[0] != a || pe->v[1] != b) continue;
        vertex_polyedges[a].erase(pe);
        vertex_polyedges[b].erase(pe);
        unlink_and_delete(pe);
        // Returns at once because the deletion has changed the container this loop iterates over.
        return;
    }
}

// Accepts the two points in either order and picks the direction that fits the existing edges.
// With 1 -> 2 present, the pair (3, 2) becomes 2 -> 3; the pair (1, 3) then becomes 3 -> 1 and
// closes the triangle.
polyedge *LoopPolygon::add_ordered_edge(int64_t a, int64_t b) {
    if (a == -1) return nullptr;
    // Continue the loop: start where an edge ends, end where an edge starts
    int64_t f = -1, g = -1;
    // Here f becomes a given point where some edge starts, and g one where some edge ends; -1
    // means there is none.
    for (polyedge *o : edges) {
        if (o->v[0] == a || o->v[0] == b) f = o->v[0];
        if (o->v[1] == a || o->v[1] == b) g = o->v[1];
    }
    int64_t start, end;
    if (g != -1) {
        start = g;
    } else {
        // With no edge to continue from, the start is the point that is not f, which leaves f free
        // to be the end; with no neighbour at all the given order a -> b stands.
        start = (f == -1 || f == b) ? a : b;
    }
    if (f != -1) {
        end = f;
    } else {
        end = (start == a) ? b : a;
    }
    polyedge *pe = insert_edge(start, end);
    active_uedges.insert(uedge(start, end));
    used_points.insert(start);
    used_points.insert(end);
    return pe;
}

void LoopPolygon::remove_ordered_edge(int64_t a, int64_t b) {
    for (polyedge *pe : edges) {
        const bool match = (pe->v[0] == a && pe->v[1] == b) || (pe->v[0] == b && pe->v[1] == a);
        if (!match) continue;
        vertex_polyedges[a].erase(pe);
        vertex_polyedges[b].erase(pe);
        active_uedges.erase(uedge(a, b));
        for (int64_t p : {a, b}) {
            // A point left without edges stops blocking, since closed() fails while
            // blocking_points has an entry, and is flagged instead.
            if (vertex_polyedges[p].empty()) {
                blocking_points.erase(p);
                flagged_points.insert(p);
            }
        }
        unlink_and_delete(pe);
        return;
    }
}

// Counts, from 0 to 3, the sides of a triangle given in outer indices that are active edges of the
// loop. The corners are translated first because active_uedges holds local indices.
int LoopPolygon::shared_edge_count(const MeshTriangle &t) {
    if (active_uedges.empty()) return 0;
    const int64_t p0 = outer_to_poly[t.v[0]];
    const int64_t p1 = outer_to_poly[t.v[1]];
    const int64_t p2 = outer_to_poly[t.v[2]];
    int count = 0;
    count += active_uedges.count(uedge(p0, p1)) ? 1 : 0;
    count += active_uedges.count(uedge(p1, p2)) ? 1 : 0;
    count += active_uedges.count(uedge(p2, p0)) ? 1 : 0;
    return count;
}

// Gives the outer index of the corner that would be new to the loop when the triangle touches it
// along exactly one edge. If that third corner already lies on another edge, the result is -1.
int64_t LoopPolygon::unshared_vertex(const MeshTriangle &t) {
    if (shared_edge_count(t) != 1) return -1;
    for (int i = 0; i < 3; i++) {
        const int64_t p = outer_to_poly[t.v[i]];
        auto it = vertex_polyedges.find(p);
        if (it == vertex_polyedges.end() || it->second.empty()) return t.v[i];
    }
    return -1;
}

bool LoopPolygon::self_intersecting() {
    bool result = false;
    self_isect_edges.clear();

    // A point on more than two edges
    std::map<int64_t, int> degree;
    // Each edge adds one to both of its ends, so a simple loop gives every point 2; a point where
    // two loops touch gets 4.
    for (const polyedge *pe : edges) {
        degree[pe->v[0]]++;
        degree[pe->v[1]]++;
    }
    for (const auto &entry : degree) {
        if (entry.second <= 2) continue;
        result = true;
        if (!brep_edge_points.count(entry.first)) flagged_points.insert(entry.first);
    }

    // Two edges crossing away from their end points
    auto point = [this](int64_t i) {
        if (i < 0 || i >= static_cast<int64_t>(points_2d.size())) return ON_2dPoint(0.0, 0.0);
        return points_2d[i];
    };
    std::vector<polyedge *> list(edges.begin(), edges.end());
    for (size_t i = 0; i < list.size(); i++) {
        const ON_2dPoint a0 = point(list[i]->v[0]), a1 = point(list[i]->v[1]);
        for (size_t j = i + 1; j < list.size(); j++) {
            const ON_2dPoint b0 = point(list[j]->v[0]), b1 = point(list[j]->v[1]);
            // Edges whose bounding boxes are apart in x or y cannot cross, which spares the line
            // intersection; boxes that merely touch go on to the full test.
            if (fmax(a0.x, a1.x) < fmin(b0.x, b1.x) || fmax(b0.x, b1.x) < fmin(a0.x, a1.x))
                continue;
            if (fmax(a0.y, a1.y) < fmin(b0.y, b1.y) || fmax(b0.y, b1.y) < fmin(a0.y, a1.y))
                continue;
            double ta = 0.0, tb = 0.0;
            const ON_Line la(ON_3dPoint(a0.x, a0.y, 0.0), ON_3dPoint(a1.x, a1.y, 0.0));
            const ON_Line lb(ON_3dPoint(b0.x, b0.y, 0.0), ON_3dPoint(b1.x, b1.y, 0.0));
            // The lines are intersected as infinite ones, so the parameters may fall outside [0,
            // 1]; the next test restricts them to the segments.
            if (!ON_IntersectLineLine(la, lb, &ta, &tb, 0.0, false)) continue;
            if (strictly_inside(ta) && strictly_inside(tb)) {
                result = true;
                self_isect_edges.insert(list[i]);
                self_isect_edges.insert(list[j]);
            }
        }
    }
    return result;
}

bool LoopPolygon::closed() {
    if (edges.size() < 3) return false;
    if (!blocking_points.empty()) return false;
    if (self_intersecting()) return false;
    polyedge *first = *edges.begin();
    polyedge *pe = first;
    size_t steps = 0;
    do {
        pe = pe->next;
        steps++;
        // The step limit ends a walk caught in a cycle that never returns to the first edge.
        if (!pe || steps > edges.size()) return false;
    } while (pe != first);
    // Rejects separate loops: with two triangles the walk is back after 3 steps, but there are 6
    // edges.
    if (steps != edges.size()) return false;
    for (const polyedge *e : edges) {
        if (!e->prev || !e->next) return false;
    }
    return true;
}

// Returns the number n of distinct points and hands out n + 1 of them, the last repeating the
// first; the caller frees the array with zu_free. On -1 the output pointer is left as it was.
long LoopPolygon::polyline(ON_2dPoint **out) {
    if (!out || !closed()) return -1;
    for (const polyedge *pe : edges) {
        for (int64_t i : pe->v) {
            if (i < 0 || i >= static_cast<int64_t>(points_2d.size())) return -1;
        }
    }
    const size_t n = edges.size();
    auto *pts = static_cast<ON_2dPoint *>(zu_calloc(n + 1, sizeof(ON_2dPoint), "polyline"));
    polyedge *first = *edges.begin();
    pts[0] = points_2d[first->v[0]];
    pts[1] = points_2d[first->v[1]];
    size_t k = 2;
    // The first edge gave two points, and each further edge adds its end. For a triangle, the
    // third edge writes pts[3], equal to pts[0].
    for (polyedge *pe = first->next; pe && pe != first; pe = pe->next) {
        if (k > n) {
            printf("\nERROR infinite loop\n");
            zu_free(pts, "free polypnts");
            return -1;
        }
        pts[k++] = points_2d[pe->v[1]];
    }
    *out = pts;
    return static_cast<long>(n);
}

// The flag inverts the result of the geometric test only: a polygon that is not closed gives false
// either way, and an end of the first edge gives true either way.
bool LoopPolygon::point_in_polygon(int64_t p, bool flip) {
    if (p == -1 || !closed()) return false;
    polyedge *first = *edges.begin();
    if (first->v[0] == p || first->v[1] == p) return true;
    if (p < 0 || p >= static_cast<int64_t>(points_2d.size())) return false;
    ON_2dPoint *pts = nullptr;
    const long n = polyline(&pts);
    if (n < 0) return false;
    const point2d_t test = {points_2d[p].x, points_2d[p].y};
    // Takes n points, leaving out the repeated last one.
    std::vector<point2d_t> ring(n);
    for (long i = 0; i < n; i++) {
        ring[i][0] = pts[i].x;
        ring[i][1] = pts[i].y;
    }
    const bool inside = zg_pnt_in_polygon(static_cast<size_t>(n), ring.data(), &test) != 0;
    zu_free(pts, "polyline");
    return inside != flip;
}

bool LoopPolygon::cdt() {
    if (!closed()) return false;
    const size_t npts = points_2d.size();
    const size_t nedges = edges.size();
    for (const polyedge *pe : edges) {
        for (int64_t i : pe->v) {
            if (i < 0 || i >= static_cast<int64_t>(npts)) return false;
        }
    }

    auto *pnts =
        static_cast<point2d_t *>(zu_calloc(npts + 1, sizeof(point2d_t), "2D points array"));
    // All points are copied, also those off the loop, so that positions in this array equal local
    // indices and the returned faces can be used without translation.
    for (size_t i = 0; i < npts; i++) {
        pnts[i][0] = points_2d[i].x;
        pnts[i][1] = points_2d[i].y;
    }

    // The outer boundary, first point repeated at the end
    auto *opoly = static_cast<int *>(zu_calloc(nedges + 1, sizeof(int), "polygon points"));
    std::set<int64_t> loop_points;
    polyedge *first = *edges.begin();
    opoly[0] = static_cast<int>(first->v[0]);
    opoly[1] = static_cast<int>(first->v[1]);
    loop_points.insert(first->v[0]);
    loop_points.insert(first->v[1]);
    size_t k = 2;
    for (polyedge *pe = first->next; pe && pe != first; pe = pe->next) {
        if (k > nedges) {
            zu_free(pnts, "free libzg 2d points array)");
            zu_free(opoly, "polygon points");
            fprintf(stderr,
                    "cdt attempt on infinite loop (shouldn't be possible - closed() test failed to "
                    "detect this "
                    "somehow...)\n");
            return false;
        }
        opoly[k++] = static_cast<int>(pe->v[1]);
        loop_points.insert(pe->v[1]);
    }

    // Interior points that are not on the loop become Steiner points
    for (int64_t p : loop_points) interior_points.erase(p);
    int *steiner = nullptr;
    size_t nsteiner = 0;
    // Indices outside points_2d are dropped, since the triangulator would use them to index the
    // point array.
    std::vector<int64_t> kept;
    for (int64_t p : interior_points) {
        if (p >= 0 && p < static_cast<int64_t>(npts)) kept.push_back(p);
    }
    if (!kept.empty()) {
        nsteiner = kept.size();
        steiner = static_cast<int *>(zu_calloc(nsteiner, sizeof(int), "interior points"));
        for (size_t i = 0; i < nsteiner; i++) steiner[i] = static_cast<int>(kept[i]);
    }

    // The geometry library's triangulator refuses a ring that repeats its first index at the end:
    // it is handed the ring without the repetition
    int *faces = nullptr;
    int num_faces = 0;
    const int failed = zg_nested_poly_triangulate(&faces, &num_faces, nullptr, nullptr, opoly,
                                                  nedges, nullptr, nullptr, 0, steiner, nsteiner,
                                                  pnts, npts, TRI_CONSTRAINED_DELAUNAY);
    bool result = false;
    if (failed) {
        char fname[64];
        // The counter's value before the increment is used, so the first failure writes
        // cdt_patch_fail_000.c, and threads failing together get different names.
        snprintf(fname, sizeof(fname), "cdt_patch_fail_%03d.c", patch_fail_count.fetch_add(1));
        cdt_reproducer(*this, fname);
        zu_log("patch CDT failure inputs written to %s\n", fname);
        if (faces) zu_free(faces, "faces array");
    } else {
        // Each face takes three consecutive entries of the array, as local point indices.
        for (int i = 0; i < num_faces; i++) {
            poly_tris.insert(MeshTriangle(faces[3 * i], faces[3 * i + 1], faces[3 * i + 2]));
        }
        if (faces) zu_free(faces, "faces array");
        result = true;
    }
    zu_free(pnts, "free libzg 2d points array)");
    zu_free(opoly, "polygon points");
    zu_free(steiner, "faces array");

    // Triangles in poly_tris keep local indices; tris receives the same ones in outer indices,
    // which is what shared_edge_count and unshared_vertex expect.
    for (const MeshTriangle &t : poly_tris) {
        tris.insert(
            MeshTriangle(poly_to_outer[t.v[0]], poly_to_outer[t.v[1]], poly_to_outer[t.v[2]]));
    }
    return result;
}
