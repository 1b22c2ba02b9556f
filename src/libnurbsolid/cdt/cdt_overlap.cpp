// Overlap resolution between tessellated B-reps: where triangles of two B-reps pass through each
// other, their long edges are split at points on the exact geometry (the face's surface inside a
// face, the edge curve on a B-rep edge), cycle after cycle, until no such triangle has an edge
// longer than the threshold or the time is spent. The consistency check runs before and after.
#include <math.h>
#include <nurbsolid/cdt.h>
#include <nurbsolid/cdt_overlap.h>
#include <nurbsolid/cdt_repair.h>
#include <nurbsolid/closest_point.h>
#include <nurbsolid/surface_services.h>
#include <stdio.h>
#include <zg/tri.h>
#include <zu/env.h>
#include <zu/log.h>
#include <zv/plot3.h>

#include <limits>
#include <string>

#include "cdt_phases.h"

namespace {

constexpr double kZeroTol = 2.3283064365386963e-10;
constexpr double kMaxDouble = std::numeric_limits<double>::max();

using FaceBoxTree = zg::rtree::RTree<FaceMesh *, double, 3>;

double elapsed_seconds(int64_t start) {
    return static_cast<double>(zu_gettime() - start) / 1000000.0;
}

bool point_ok(const FaceMesh &m, int64_t p) {
    return p >= 0 && p < static_cast<int64_t>(m.points.size()) && m.points[p];
}

bool triangle_ok(const FaceMesh &m, const MeshTriangle &t) {
    return point_ok(m, t.v[0]) && point_ok(m, t.v[1]) && point_ok(m, t.v[2]);
}

void to_point(const ON_3dPoint &p, point_t out) {
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// The object name as one file name component: a separator in it cannot lead elsewhere.
std::string name_component(const char *name) {
    std::string out = name ? name : "(NULL)";
    for (char &c : out) {
        if (c == '/') c = '_';
    }
    return out;
}

const char *state_name(const ON_Brep_CDT_Context *s) {
    return s && s->object_name ? s->object_name : "(NULL)";
}

// Whether the two triangles cross, rather than only touch at a corner.
bool triangles_overlap(const FaceMesh &m1, const MeshTriangle &t1, const FaceMesh &m2,
                       const MeshTriangle &t2) {
    const ON_3dPoint *c[6] = {m1.points[t1.v[0]], m1.points[t1.v[1]], m1.points[t1.v[2]],
                              m2.points[t2.v[0]], m2.points[t2.v[1]], m2.points[t2.v[2]]};
    double shortest = kMaxDouble;
    for (int k = 0; k < 3; k++) {
        shortest = fmin(shortest, c[k]->DistanceTo(*c[(k + 1) % 3]));
        shortest = fmin(shortest, c[3 + k]->DistanceTo(*c[3 + (k + 1) % 3]));
    }
    point_t v[6];
    for (int k = 0; k < 6; k++) to_point(*c[k], v[k]);
    int coplanar = 0;
    // Both ends start at the same place, so if the call reports a hit without filling them in, the
    // length test below rejects the pair.
    point_t p = {0.0, 0.0, 0.0}, q = {0.0, 0.0, 0.0};
    if (!zg_tri_tri_isect_with_line(v[0], v[1], v[2], v[3], v[4], v[5], &coplanar, p, q))
        return false;
    const ON_3dPoint P(p[0], p[1], p[2]), Q(q[0], q[1], q[2]);
    if (P.DistanceTo(Q) < kZeroTol) return false;
    // With a shortest side of 2 the tolerance is 0.0002. Both ends of the intersection line must
    // lie that near the same corner to count as a touch; a line from one corner to another is
    // still an overlap.
    const double tol = 1e-4 * shortest;
    for (const ON_3dPoint *corner : c) {
        if (corner->DistanceTo(P) < tol && corner->DistanceTo(Q) < tol) return false;
    }
    return true;
}

// Whether the triangle holds the edge a, b in either direction.
bool has_edge(const MeshTriangle &t, int64_t a, int64_t b) {
    for (int k = 0; k < 3; k++) {
        const int64_t x = t.v[k], y = t.v[(k + 1) % 3];
        if ((x == a && y == b) || (x == b && y == a)) return true;
    }
    return false;
}

void plot_line(FILE *fp, const ON_3dPoint &a, const ON_3dPoint &b) {
    point_t pa, pb;
    to_point(a, pa);
    to_point(b, pb);
    plot3_pdv_3move(fp, pa);
    plot3_pdv_3cont(fp, pb);
}

// The edge piece with a star at each end and its end tangents.
void plot_segment(const bedge_seg *seg, const std::string &path) {
    if (!seg->p_start || !seg->p_end) return;
    FILE *fp = cdt_debug_fopen(path.c_str());
    if (!fp) return;
    const ON_3dPoint &a = *seg->p_start, &b = *seg->p_end;
    const double len = a.DistanceTo(b);
    plot3_pl_color(fp, 0, 0, 255);
    plot_line(fp, a, b);
    const struct {
        const ON_3dPoint &p;
        ON_3dVector tangent;
        int r, g;
    } ends[2] = {{a, seg->tangent_start, 255, 0}, {b, seg->tangent_end, 0, 255}};
    for (const auto &end : ends) {
        plot3_pl_color(fp, end.r, end.g, 0);
        plot_point_cross(fp, end.p, 0.05 * len);
        ON_3dVector t = end.tangent;
        if (t.IsValid() && t.Unitize()) plot_line(fp, end.p, end.p + t * (0.2 * len));
    }
    fclose(fp);
}

// Splits one edge piece in the middle and both triangles at its mesh edges.
void split_segment(bedge_seg *seg) {
    const double t = 0.5 * (seg->t_start + seg->t_end);
    const std::vector<std::pair<FaceMesh *, uedge>> rec = bedge_seg_mesh_edges(seg);
    if (rec.size() != 2) {
        printf("Unexpected edge count for bedge segment\n");
        return;
    }
    FaceMesh *m1 = rec[0].first, *m2 = rec[1].first;
    const uedge e1 = rec[0].second, e2 = rec[1].second;
    // Copies, because the triangle sets change once triangles are replaced. An edge without
    // triangles gives an empty set, and the cases below count on that.
    const std::set<int64_t> T1 = m1->uedge_triangles[e1];
    const std::set<int64_t> T2 = m2->uedge_triangles[e2];

    // The two triangles at the piece, each with the mesh edge of the set it came from
    MeshTriangle t1, t2;
    uedge s1, s2;
    // Here the piece has the same face on both sides, and both triangles come from one mesh edge:
    // sizes 2 and 0, or 2 and 2, use e1, while 0 and 2 use e2 in the next branch. Two different
    // faces must bring one triangle each. Any other mix returns before the edge records are
    // touched.
    if (m1->face_id == m2->face_id && T1.size() == 2 && (T2.empty() || T2.size() == 2)) {
        t1 = m1->triangles_vect[*T1.begin()];
        t2 = m1->triangles_vect[*T1.rbegin()];
        s1 = s2 = e1;
    } else if (m1->face_id == m2->face_id && T1.empty() && T2.size() == 2) {
        t1 = m2->triangles_vect[*T2.begin()];
        t2 = m2->triangles_vect[*T2.rbegin()];
        s1 = s2 = e2;
    } else if (m1->face_id != m2->face_id && T1.size() == 1 && T2.size() == 1) {
        t1 = m1->triangles_vect[*T1.begin()];
        t2 = m2->triangles_vect[*T2.begin()];
        s1 = e1;
        s2 = e2;
    } else {
        printf("Unexpected triangle count for edge\n");
        printf("f1_tris: %zu\n", T1.size());
        printf("f2_tris: %zu\n", T2.size());
        return;
    }

    // The old mesh edges leave the B-rep edge records before the split, since they no longer stand
    // for a piece once it is divided. The failure branch must put back exactly what is erased
    // here.
    m1->brep_edges.erase(e1);
    m1->bedge_segs.erase(e1);
    m2->brep_edges.erase(e2);
    m2->bedge_segs.erase(e2);
    ON_Brep_CDT_Context *state = seg->state;
    const std::set<bedge_seg *> pieces = split_bedge_seg(state, seg, 1, &t, 1);
    if (pieces.empty()) {
        // The piece stays as it was: its mesh edges go back on the B-rep edge
        fprintf(stderr, "SPLIT FAILED!\n");
        m1->brep_edges.insert(e1);
        m1->bedge_segs[e1] = seg;
        m2->brep_edges.insert(e2);
        m2->bedge_segs[e2] = seg;
        return;
    }
    // Each new piece is entered on its sides, so that the next search reaches it through
    // bedge_segs instead of taking its mesh edges for interior ones.
    for (bedge_seg *k : pieces) {
        const std::vector<std::pair<FaceMesh *, uedge>> r = bedge_seg_mesh_edges(k);
        for (const auto &side : r) {
            side.first->brep_edges.insert(side.second);
            side.first->bedge_segs[side.second] = k;
        }
    }

    // The new edge point is the last point of both meshes
    FaceMesh *tm[2] = {t1.mesh ? t1.mesh : m1, t2.mesh ? t2.mesh : m2};
    const MeshTriangle *tt[2] = {&t1, &t2};
    const uedge *te[2] = {&s1, &s2};
    for (int k = 0; k < 2; k++) {
        FaceMesh &m = *tm[k];
        // No point may be added to either mesh between split_bedge_seg and this line, or the index
        // would name another point.
        const int64_t p = static_cast<int64_t>(m.points.size()) - 1;
        m.brep_edge_points.insert(p);
        tri_split_edge(m, *tt[k], p, te[k]->v[0], te[k]->v[1]);
    }
}

// Splits an edge inside a face at the surface point nearest its middle.
void split_interior_edge(FaceMesh &m, const uedge &e) {
    // Looked up at split time, not kept with the queue: an earlier split in the same cycle may
    // have replaced a triangle here by a half that still holds this edge. A count other than two
    // leaves the triangles as they are.
    const std::set<int64_t> T = m.uedge_triangles[e];
    if (T.size() != 2) {
        printf("Error - could not associate uedge with two triangles??\n");
        return;
    }
    // Taken by value, since splitting the first triangle changes the mesh while the second is
    // still needed.
    const MeshTriangle t1 = m.triangles_vect[*T.begin()];
    const MeshTriangle t2 = m.triangles_vect[*T.rbegin()];
    ON_Brep_CDT_Context *s = m.state;
    if (!s || !s->work_brep || m.face_id < 0 || m.face_id >= s->work_brep->m_F.Count() ||
        !point_ok(m, e.v[0]) || !point_ok(m, e.v[1])) {
        fprintf(stderr, "Error - couldn't find closest point\n");
        return;
    }
    const ON_3dPoint &a = *m.points[e.v[0]], &b = *m.points[e.v[1]];
    const ON_3dPoint mid = (a + b) * 0.5;
    const double len = a.DistanceTo(b);
    const ON_Surface *surf = s->work_brep->m_F[m.face_id].SurfaceOf();
    ON_2dPoint uv;
    ON_3dPoint closest;
    double dist = kMaxDouble;
    const double same_tol = 10.0 * len > 0.0 ? kZeroTol : 1e-6;
    const double within_tol = 10.0 * len > 0.0 ? 10.0 * len : 0.005;
    const bool found = surf && surface_GetClosestPoint3dFirstOrder(surf, mid, uv, closest, dist, 0,
                                                                   same_tol, within_tol);
    ON_3dPoint sp;
    ON_3dVector sn;
    // A distance still at its starting value counts as no result even if the call reports success.
    // The new point and its normal are evaluated together at uv, so they belong to the same spot;
    // closest itself is not used.
    if (!found || fabs(dist - kMaxDouble) <= kZeroTol ||
        !surface_EvNormal(surf, uv.x, uv.y, sp, sn)) {
        fprintf(stderr, "Error - couldn't find closest point\n");
        return;
    }
    if (m.m_bRev) sn = -sn;

    // Nothing is allocated until the checks above have passed. The calls below enter both objects
    // in the state's owned lists, and the point, its normal and the normal_map entry are in place
    // before a triangle refers to pi.
    auto *point = new ON_3dPoint(sp);
    auto *normal = new ON_3dPoint(sn.x, sn.y, sn.z);
    const int64_t pi = m.add_point(point);
    const int64_t ni = m.add_normal(normal);
    add_audited_point(s, point, m.face_id, -1, -1, 0.0, 0.0);
    add_audited_trim_point(s, normal, point, m.face_id, -1, -1, -1, 0.0, 0.0);
    m.normal_map[pi] = ni;
    // Both triangles get the same point index, so their halves meet along the split edge without a
    // gap.
    tri_split_edge(m, t1, pi, e.v[0], e.v[1]);
    tri_split_edge(m, t2, pi, e.v[0], e.v[1]);
}

}  // namespace

// Replaces a triangle by two that share point p on its edge a, b; a triangle without that edge is
// left alone. p must already be a point of the mesh. Pass a copy of a triangle that comes from
// triangles_vect, as both splitters do, because triangles are removed and added here.
void tri_split_edge(FaceMesh &m, const MeshTriangle &t, int64_t p, int64_t a, int64_t b) {
    // The edge as the triangle runs it
    if (!has_edge(t, a, b)) return;
    for (int k = 0; k < 3; k++) {
        const int64_t x = t.v[k], y = t.v[(k + 1) % 3];
        if ((x == a && y == b) || (x == b && y == a)) {
            a = x;
            b = y;
            break;
        }
    }
    int64_t c = -1;
    for (int64_t v : t.v) {
        if (v != a && v != b) c = v;
    }
    // Both halves keep the winding of the triangle. For triangle 4, 7, 9 and edge 7, 4 the loop
    // turns the edge to 4, 7, c becomes 9, and the halves are 7, 9, p and 9, 4, p.
    std::set<MeshTriangle> halves;
    halves.insert(MeshTriangle(b, c, p));
    halves.insert(MeshTriangle(c, a, p));
    m.tri_remove(t);
    for (const MeshTriangle &h : halves) m.tri_add(h);
}

// Adds to pairs without clearing it. The result counts the hits the join reports, so it can exceed
// the number of new pairs when some were already there.
size_t rtree_overlap_pairs(const TriangleTree &a, const TriangleTree &b,
                           std::set<std::pair<int64_t, int64_t>> &pairs) {
    size_t met = 0;
    TriangleTree::join(a, b, [&pairs, &met](const int64_t &ia, const int64_t &ib) {
        pairs.insert({ia, ib});
        met++;
        return true;
    });
    return met;
}

// Fills both work lists from scratch, so edges split in an earlier cycle do not linger. A segment
// whose mesh edges are long on both faces is queued once but counted twice, so the result is a
// number of mesh edges, not of splits.
int overlap_edges_find(std::map<FaceMesh *, std::set<uedge>> &interior,
                       std::set<bedge_seg *> &segments,
                       const std::set<std::pair<FaceMesh *, FaceMesh *>> &pairs, double threshold) {
    interior.clear();
    segments.clear();

    // Triangles of one B-rep that cross triangles of another
    std::map<FaceMesh *, std::set<int64_t>> overlapping;
    for (const auto &pair : pairs) {
        FaceMesh *m1 = pair.first, *m2 = pair.second;
        // The pairs also hold faces of one B-rep, which matter to the consistency check but are
        // not tested for overlap.
        if (m1->state == m2->state || m1->triangles_tree.empty() || m2->triangles_tree.empty())
            continue;
        std::set<std::pair<int64_t, int64_t>> ids;
        rtree_overlap_pairs(m1->triangles_tree, m2->triangles_tree, ids);
        for (const auto &id : ids) {
            const MeshTriangle &t1 = m1->triangles_vect[id.first];
            const MeshTriangle &t2 = m2->triangles_vect[id.second];
            if (!triangle_ok(*m1, t1) || !triangle_ok(*m2, t2)) continue;
            if (!triangles_overlap(*m1, t1, *m2, t2)) continue;
            overlapping[m1].insert(id.first);
            overlapping[m2].insert(id.second);
        }
    }

    // Their long edges, and the shortest edge of each
    std::map<FaceMesh *, std::set<uedge>> long_edges, short_edges;
    for (const auto &entry : overlapping) {
        FaceMesh *m = entry.first;
        for (int64_t id : entry.second) {
            const MeshTriangle &t = m->triangles_vect[id];
            uedge edges[3];
            double lens[3];
            for (int k = 0; k < 3; k++) {
                edges[k] = uedge(t.v[k], t.v[(k + 1) % 3]);
                lens[k] = m->points[t.v[k]]->DistanceTo(*m->points[t.v[(k + 1) % 3]]);
            }
            // A longest side equal to the threshold passes here although it is not queued below.
            // Such a triangle still enters its shortest edge.
            if (fmax(lens[0], fmax(lens[1], lens[2])) < threshold) continue;
            int shortest = 0;
            for (int k = 0; k < 3; k++) {
                if (lens[k] > threshold) long_edges[m].insert(edges[k]);
                if (lens[k] < lens[shortest]) shortest = k;
            }
            short_edges[m].insert(edges[shortest]);
        }
    }

    // Queue the long edges that are no triangle's shortest
    int count = 0;
    for (const auto &entry : long_edges) {
        FaceMesh *m = entry.first;
        for (const uedge &e : entry.second) {
            // Sides 5, 4 and 3 with threshold 2 are all long, but 3 is the shortest, so only 5 and
            // 4 are queued. One overlapping triangle is enough to hold an edge back, even if that
            // edge is the longest side of its neighbour.
            if (short_edges[m].count(e)) continue;
            count++;
            if (m->brep_edges.count(e)) {
                auto seg = m->bedge_segs.find(e);
                if (seg != m->bedge_segs.end() && seg->second) segments.insert(seg->second);
            } else {
                interior[m].insert(e);
            }
        }
    }
    return count;
}

// Checks the edge pieces of every state that has a mesh in the pairs, then the meshes themselves.
// The first state with bad pieces ends the check, so mesh validity is not looked at in that case.
bool overlap_meshes_check(const std::set<std::pair<FaceMesh *, FaceMesh *>> &pairs) {
    std::set<FaceMesh *> meshes;
    for (const auto &pair : pairs) {
        meshes.insert(pair.first);
        meshes.insert(pair.second);
    }
    std::set<ON_Brep_CDT_Context *> states;
    for (FaceMesh *m : meshes) {
        if (m->state) states.insert(m->state);
    }

    // Every edge piece must have the expected triangles on both sides
    for (ON_Brep_CDT_Context *s : states) {
        if (s->edge_segments.empty()) continue;
        const std::string name = name_component(s->object_name);
        int number = 0;
        bool good = true;
        for (auto &entry : s->edge_segments) {
            for (bedge_seg *seg : entry.second) {
                const std::vector<std::pair<FaceMesh *, uedge>> rec = bedge_seg_mesh_edges(seg);
                // Such a piece is passed over but still numbered, so the number in a plot name
                // stays its place in the walk over edge_segments.
                if (rec.size() != 2) {
                    number++;
                    continue;
                }
                FaceMesh *side[2] = {rec[0].first, rec[1].first};
                const uedge edge[2] = {rec[0].second, rec[1].second};
                const size_t c1 = side[0]->uedge_triangles[edge[0]].size();
                const size_t c2 = side[1]->uedge_triangles[edge[1]].size();
                bool accepted, report[2];
                if (side[0]->face_id != side[1]->face_id) {
                    accepted = c1 == 1 && c2 == 1;
                    report[0] = c1 == 0;
                    report[1] = c2 == 0;
                } else {
                    // With one face on both sides, the two triangles may hang on either mesh edge,
                    // so 2 and 0 is accepted like 2 and 2, while 1 and 1, the only good answer for
                    // two faces, is refused.
                    accepted = (c1 == 2 && c2 == 0) || (c1 == 0 && c2 == 2) || (c1 == 2 && c2 == 2);
                    report[0] = c1 == 1 || (c1 == 0 && c2 == 0);
                    report[1] = c2 == 1 || (c1 == 0 && c2 == 0);
                }
                if (!accepted) {
                    for (int k = 0; k < 2; k++) {
                        // The flags only choose which sides to print. With two faces and counts 2
                        // and 1 neither side is printed, yet the piece is plotted and the state
                        // fails.
                        if (!report[k]) continue;
                        const FaceMesh &m = *side[k];
                        fprintf(stderr, "FATAL: could not find expected triangle in mesh %s,%d\n",
                                m.name ? m.name : "(NULL)", m.face_id);
                        fprintf(stderr, "uedge: %lld,%lld\n", (long long)edge[k].v[0],
                                (long long)edge[k].v[1]);
                        tris_plot(m,
                                  (name + "_face_" + std::to_string(m.face_id) + ".plot3").c_str());
                    }
                    plot_segment(seg, name + "_edge_" + std::to_string(number) + ".plot3");
                    good = false;
                }
                number++;
            }
        }
        if (!good) {
            // Broken edge data: reported, and the caller gives up on these states
            fprintf(stderr, "Invalid: %s edge data\n", state_name(s));
            return false;
        }
    }

    // Every face mesh must be valid
    bool damaged = false;
    for (FaceMesh *m : meshes) {
        if (valid(*m, 0)) continue;
        damaged = true;
        const std::string name = name_component(state_name(m->state));
        tris_plot(*m, (name + "_face_" + std::to_string(m->face_id) + ".plot3").c_str());
        fprintf(stderr, "Invalid: %s face %d\n", state_name(m->state), m->face_id);
    }
    if (!damaged) return true;
    for (FaceMesh *m : meshes) valid(*m, 2);
    printf("fatal mesh damage\n");
    return false;
}

// Changes the meshes in place. Returns -1 for bad input, 0 for an empty list or when no edge is
// left to split, and the edge count of the last search when time runs out.
extern "C" int ON_Brep_CDT_Ovlp_Resolve(ON_Brep_CDT_Context **s_a, int s_cnt, int timeout,
                                        double threshold) {
    if (!s_a) return -1;
    if (s_cnt < 1) return 0;
    for (int i = 0; i < s_cnt; i++) {
        if (!s_a[i] || !s_a[i]->work_brep) {
            zu_log(
                "ON_Brep_CDT_Ovlp_Resolve:  invalid inputs - not attempting overlap processing!\n");
            return -1;
        }
    }
    const int64_t start = zu_gettime();

    // Pairs of faces, of any states, whose boxes overlap; faces without triangles stay out
    std::set<std::pair<FaceMesh *, FaceMesh *>> pairs;
    FaceBoxTree face_boxes;
    for (int i = 0; i < s_cnt; i++) {
        ON_Brep_CDT_Context *s = s_a[i];
        for (int f = 0; f < s->work_brep->m_F.Count(); f++) {
            auto it = s->face_meshes.find(f);
            if (it == s->face_meshes.end() || it->second.triangles_tree.empty()) continue;
            // These pointers identify the meshes for the whole run, so no entry may leave
            // face_meshes until it ends. The boxes come from the B-rep faces, not the triangles,
            // and the pairs are computed once for all cycles.
            FaceMesh *m = &it->second;
            const ON_BoundingBox box = s->work_brep->m_F[f].BoundingBox();
            if (!box.IsValid()) continue;
            const double lo[3] = {box.m_min.x, box.m_min.y, box.m_min.z};
            const double hi[3] = {box.m_max.x, box.m_max.y, box.m_max.z};
            // Searching before inserting keeps a mesh from meeting itself and gives each pair
            // once: with three overlapping boxes the second finds the first and the third finds
            // both, three pairs in all.
            face_boxes.search(lo, hi,
                              [&pairs, m](FaceMesh *const &found, const FaceBoxTree::Rect &) {
                                  pairs.insert({m, found});
                                  return true;
                              });
            face_boxes.insert(lo, hi, m);
        }
    }
    face_boxes.clear();
    if (pairs.empty()) return 0;

    if (!overlap_meshes_check(pairs)) {
        zu_log("ON_Brep_CDT_Ovlp_Resolve:  invalid inputs - not attempting overlap processing!\n");
        return -1;
    }

    std::map<FaceMesh *, std::set<uedge>> interior;
    std::set<bedge_seg *> segments;
    int count = overlap_edges_find(interior, segments, pairs, threshold);
    if (count < 1) {
        // The result of this closing check is ignored; it can report damage but does not change
        // the return value.
        overlap_meshes_check(pairs);
        return count;
    }
    for (int cycle = 0;; cycle++) {
        // Time is tested between the stages, not inside them, so a long stage can overrun the
        // limit. Running out skips the closing check, and the count returned predates the splits
        // of this cycle.
        if (elapsed_seconds(start) > timeout) return count;
        for (bedge_seg *seg : segments) split_segment(seg);
        if (elapsed_seconds(start) > timeout) return count;
        // Splitting one edge of a triangle leaves its other two edges on the halves, so interior
        // edges queued before the segment splits can still be found.
        for (auto &entry : interior) {
            for (const uedge &e : entry.second) split_interior_edge(*entry.first, e);
        }
        if (elapsed_seconds(start) > timeout) return count;
        zu_log("Cycle %d: %d seconds\n", cycle, static_cast<int>(elapsed_seconds(start)));
        count = overlap_edges_find(interior, segments, pairs, threshold);
        if (count < 1) {
            overlap_meshes_check(pairs);
            return count;
        }
    }
}
