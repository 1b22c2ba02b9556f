// The planar nucleus of an island: its planar faces and the caps of cut shoals as one closed
// triangle mesh, oriented by a ray and kept as an arbn when convex, as a bot otherwise; or one
// of the island's shoals when the planar part is too small.
#include "sr_internal.h"

#include <zg/polygon.h>
#include <zg/tri.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cmath>
#include <map>

// Points and vertex_ids run in parallel, and the resulting triples hold vertex ids, not positions.
// On a positive return the caller owns *faces and releases it with zu_free; otherwise the result
// is 0 and *faces stays null. A loop_direction of 0 switches off the comparison behind *out_flag,
// which is set but not cleared here, so the caller starts it at false.
int polygon_triangulate(const ON_SimpleArray<ON_2dPoint> &points, const int *vertex_ids, int **faces,
                        int loop_direction, bool *out_flag) {
    *faces = nullptr;
    const int n = points.Count();
    if (n < 3) return 0;
    auto *verts2d = static_cast<point2d_t *>(zu_calloc(static_cast<size_t>(n), sizeof(point2d_t), "bot verts"));
    auto *pt_ind = static_cast<int *>(zu_calloc(static_cast<size_t>(n), sizeof(int), "pt_ind"));
    for (int i = 0; i < n; ++i) {
        verts2d[i][0] = points[i].x;
        verts2d[i][1] = points[i].y;
        pt_ind[i] = vertex_ids[i];
    }
    const int dir = zg_polygon_direction(static_cast<size_t>(n), verts2d, nullptr);
    // The polygon of the kept vertices runs opposite to the loop (the codes count the other way).
    if (loop_direction != 0 && loop_direction == dir && out_flag) *out_flag = true;
    // Both arrays turn together so that entry i of one still belongs to entry i of the other. Ids
    // 7, 8, 9 with direction 1 reach the triangulator as 9, 8, 7, which gives the triangles one
    // winding whatever the input had.
    if (dir == 1) {
        std::reverse(verts2d, verts2d + n);
        std::reverse(pt_ind, pt_ind + n);
    }
    int count = 0;
    // Direction 0 means the polygon has no usable winding, so it yields no triangles.
    if (dir != 0) {
        int *tris = nullptr;
        int num = 0;
        if (zg_poly_triangulate(&tris, &num, nullptr, nullptr, nullptr, 0, verts2d, static_cast<size_t>(n),
                                TRI_EAR_CUT) == 0 &&
            num > 0 && tris) {
            // The triangulator answers with positions in verts2d. After the reversal of ids 7, 8,
            // 9, position 0 stands for vertex 9, which is what pt_ind holds; the buffer is
            // rewritten in place and becomes the result.
            for (int i = 0; i < 3 * num; ++i) tris[i] = pt_ind[tris[i]];
            *faces = tris;
            count = num;
        } else if (tris) {
            zu_free(tris, "faces");
        }
    }
    zu_free(verts2d, "free verts2d");
    zu_free(pt_ind, "free verts2d");
    return count;
}

namespace {

// The two lists do not match one to one: a face or cap that has triangles adds a single plane
// however many triangles it brings. planes.Count() is therefore the number of contributing faces
// and caps, which island_nucleus tests.
struct Mesh {
    std::vector<int> tris;  // vertex ids, three per triangle
    ON_SimpleArray<ON_Plane> planes;
};

// Swapping the last two corners turns (4, 5, 6) into (4, 6, 5), which negates the normal. Doing it
// twice restores the input, so a face in island_nucleus may be turned for two reasons in a row.
void reverse_tris(std::vector<int> &tris) {
    for (size_t i = 0; i + 2 < tris.size(); i += 3) std::swap(tris[i + 1], tris[i + 2]);
}

// The end vertex of a trim: the edge's end in the trim's direction.
int trim_end_vertex(const ON_Brep &brep, const ON_BrepTrim &trim) {
    // A trim without an edge, such as one at a singular point of the surface, has no edge ends to
    // read, so its own end vertex serves.
    if (trim.m_ei < 0) return trim.m_vi[1];
    // A trim that runs against its edge ends where the edge starts: with m_vi = {3, 8} and
    // m_bRev3d set the answer is 3.
    return brep.m_E[trim.m_ei].m_vi[trim.m_bRev3d ? 0 : 1];
}

// Parameter-space points and vertex ids of a loop without the ignored vertices; *left_out tells
// whether any was left out.
void loop_points(const ON_Brep &brep, const ON_BrepLoop &loop, const std::set<int> &ignore,
                 ON_SimpleArray<ON_2dPoint> &pts, std::vector<int> &ids, bool *left_out) {
    for (int ti = 0; ti < loop.m_ti.Count(); ++ti) {
        const ON_BrepTrim &trim = brep.m_T[loop.m_ti[ti]];
        const int vi = trim_end_vertex(brep, trim);
        // The ignored vertices are the ends of edges that shoal_fit found inside a shoal. Without
        // them the polygon runs straight from the kept vertex before to the kept vertex after.
        if (ignore.count(vi)) {
            if (left_out) *left_out = true;
            continue;
        }
        // The end of one trim is the start of the next, so taking ends alone gives each corner of
        // a closed loop once. Points and ids are appended together and must stay parallel.
        const ON_3dPoint p = trim.PointAtEnd();
        pts.Append(ON_2dPoint(p.x, p.y));
        ids.push_back(vi);
    }
}

// Triangles of a face with several island loops: the outer loop with the others as holes.
std::vector<int> nested_triangles(const ON_Brep &brep, const ON_BrepFace &face, const std::vector<int> &loops,
                                  const std::set<int> &ignore) {
    std::vector<int> out;
    const ON_BrepLoop *outer = face.OuterLoop();
    if (!outer) return out;
    // The outer loop goes first even if it is not among the given loops, because run 0 is treated
    // as the outline below.
    std::vector<int> order{outer->m_loop_index};
    for (int li : loops)
        if (li != outer->m_loop_index) order.push_back(li);
    ON_SimpleArray<ON_2dPoint> pts;
    std::vector<int> ids;
    std::vector<int> starts;
    for (int li : order) {
        // Run k of pts lies between starts[k] and starts[k + 1]. Loops with 4 and 3 kept points
        // give starts 0, 4, 7, where the last entry, added after the loop, closes the final run.
        starts.push_back(pts.Count());
        loop_points(brep, brep.m_L[li], ignore, pts, ids, nullptr);
    }
    starts.push_back(pts.Count());
    const size_t npts = static_cast<size_t>(pts.Count());
    if (npts < 3) return out;
    std::vector<point2d_t> p2(npts);
    for (size_t i = 0; i < npts; ++i) {
        p2[i][0] = pts[static_cast<int>(i)].x;
        p2[i][1] = pts[static_cast<int>(i)].y;
    }
    auto indices = [&](size_t k) {
        std::vector<int> idx;
        for (int i = starts[k]; i < starts[k + 1]; ++i) idx.push_back(i);
        return idx;
    };
    std::vector<int> outer_idx = indices(0);
    if (outer_idx.size() < 3) return out;
    int dir = zg_polygon_direction(outer_idx.size(), p2.data(), outer_idx.data());
    if (dir == 0) return out;
    // The outline is turned away from direction 1 and the holes are turned to it, so that outline
    // and holes wind against each other.
    if (dir == 1) {
        std::reverse(outer_idx.begin(), outer_idx.end());
        if (zg_polygon_direction(outer_idx.size(), p2.data(), outer_idx.data()) == 1)
            zu_log("huh?? loop ccw after flip??\n");
    }
    std::vector<std::vector<int>> holes;
    for (size_t k = 1; k + 1 < starts.size(); ++k) {
        std::vector<int> h = indices(k);
        // A hole with fewer than three kept vertices encloses no area; the face is then
        // triangulated as if the hole were not there.
        if (h.size() < 3) continue;
        const int hd = zg_polygon_direction(h.size(), p2.data(), h.data());
        if (hd == 0) continue;  // the holes array drops it
        if (hd == -1) std::reverse(h.begin(), h.end());
        holes.push_back(std::move(h));
    }
    // These pointers borrow the storage of the vectors in holes, which has to outlive the
    // triangulation call.
    std::vector<const int *> hole_ptrs;
    std::vector<size_t> hole_sizes;
    for (const auto &h : holes) {
        hole_ptrs.push_back(h.data());
        hole_sizes.push_back(h.size());
    }
    int *tris = nullptr;
    int num = 0;
    if (zg_nested_poly_triangulate(&tris, &num, nullptr, nullptr, outer_idx.data(), outer_idx.size(),
                                   hole_ptrs.empty() ? nullptr : hole_ptrs.data(),
                                   hole_sizes.empty() ? nullptr : hole_sizes.data(), holes.size(), nullptr, 0,
                                   p2.data(), npts, TRI_EAR_CUT) == 0 &&
        tris) {
        // The triangles index the point array shared by outline and holes, so a single lookup in
        // ids turns any corner into its vertex id.
        for (int i = 0; i < 3 * num; ++i) out.push_back(ids[static_cast<size_t>(tris[i])]);
    }
    if (tris) zu_free(tris, "faces");
    return out;
}

// The plane comes from the surface alone and ignores the face's m_bRev, so callers flip it where
// orientation matters. It is to be read only after a true result; a missing surface gives false.
bool face_plane(const ON_BrepFace &face, ON_Plane &plane) {
    const ON_Surface *s = face.SurfaceOf();
    return s && s->IsPlanar(&plane, SR_TOL);
}

// Whether every planar face lies in a plane of the single child's arbn.
bool planar_faces_covered(const subbrep_island_data *island, const std::vector<int> &planar_faces) {
    // Only a lone child can stand in for the planar part. If the island has no planar faces, the
    // answer is true as soon as that child has an arbn plane.
    if (island->children->count != 1) return false;
    auto *child = static_cast<subbrep_shoal_data *>(ZU_PTBL_GET(island->children, 0));
    std::vector<ON_Plane> arbn;
    for (int64_t i = 0; i < child->sub_params->count; ++i) {
        auto *p = static_cast<csg_object_params *>(ZU_PTBL_GET(child->sub_params, i));
        if (p->csg_type != SR_ARBN || !p->planes) continue;
        for (uint64_t k = 0; k < p->plane_cnt; ++k) {
            const ON_3dVector n(p->planes[k][0], p->planes[k][1], p->planes[k][2]);
            // A plane is stored as a normal and its distance from the origin, so for a unit normal
            // their product is a point on it: (0, 0, 1) with 5 gives (0, 0, 5).
            arbn.emplace_back(ON_3dPoint(n * p->planes[k][3]), n);
        }
    }
    if (arbn.empty()) return false;
    const ON_Brep &brep = *island->brep;
    for (int fi : planar_faces) {
        ON_Plane fp;
        if (!face_plane(brep.m_F[fi], fp)) return false;
        if (brep.m_F[fi].m_bRev) fp.Flip();
        bool covered = false;
        // IsParallelTo gives 1 or -1 for equal or opposite normals and both pass here, so only the
        // position of the plane decides, not the side it faces.
        for (const ON_Plane &ap : arbn)
            if (ap.Normal().IsParallelTo(fp.Normal(), SR_TOL) != 0 && std::fabs(ap.DistanceTo(fp.Origin())) <= SR_TOL)
                covered = true;
        if (!covered) return false;
    }
    return true;
}

// The chain of cap vertices of a cut shoal; false when the walk dead-ends or runs on.
bool cap_chain(const subbrep_island_data *island, const subbrep_shoal_data *shoal, const std::set<int> &ignore,
               const std::set<int> &ignore_edges, std::vector<int> &chain) {
    const ON_Brep &brep = *island->brep;
    std::set<int> faces, edges;
    for (int i = 0; i < shoal->loops_cnt; ++i) {
        const ON_BrepLoop &loop = brep.m_L[shoal->loops[i]];
        faces.insert(loop.m_fi);
        for (int ti = 0; ti < loop.m_ti.Count(); ++ti) {
            const int ei = brep.m_T[loop.m_ti[ti]].m_ei;
            if (ei >= 0 && !ignore_edges.count(ei)) edges.insert(ei);
        }
    }
    int start_edge = -1, start_vertex = -1;
    // The set is ascending, so the walk starts at the lowest-numbered edge with an end that is not
    // ignored, and the choice is repeatable.
    for (int ei : edges) {
        const ON_BrepEdge &e = brep.m_E[ei];
        if (e.m_vi[0] >= 0 && !ignore.count(e.m_vi[0])) start_vertex = e.m_vi[0];
        else if (e.m_vi[1] >= 0 && !ignore.count(e.m_vi[1])) start_vertex = e.m_vi[1];
        if (start_vertex >= 0) {
            start_edge = ei;
            break;
        }
    }
    if (start_edge < 0) return false;
    chain.push_back(start_vertex);
    int current = start_vertex, walked = -1;
    size_t steps = 0;
    for (;;) {
        const ON_BrepVertex &v = brep.m_V[current];
        int next = -1;
        // The walk follows the borders of the shoal's faces. Leaving out the edge just walked
        // keeps it from turning back, and leaving out ignored edges keeps it off the seams inside
        // the shoal.
        for (int k = 0; k < v.m_ei.Count() && next < 0; ++k) {
            const int ei = v.m_ei[k];
            if (ei == walked || ignore_edges.count(ei)) continue;
            const ON_BrepEdge &e = brep.m_E[ei];
            if (e.m_ti.Count() == 0) continue;
            for (int t = 0; t < e.m_ti.Count(); ++t)
                if (faces.count(brep.m_T[e.m_ti[t]].FaceIndexOf())) next = ei;
        }
        if (next < 0) {
            if (steps == 0) return true;  // the start vertex alone
            zu_log("infinite loop?? - couldn't find next edge, fatal error\n");
            return false;
        }
        // A walk that has taken as many steps as its set has edges without closing runs in
        // a cycle away from the start: stop it like a dead end.
        if (steps >= edges.size()) {
            zu_log("infinite loop?? - couldn't find next edge, fatal error\n");
            return false;
        }
        const ON_BrepEdge &e = brep.m_E[next];
        const int other = e.m_vi[0] == current ? e.m_vi[1] : e.m_vi[0];
        // Ignored vertices are walked through but not recorded. A closed walk appends its start
        // again, as in 2, 5, 9, 2, and shoal_caps counts on that last entry.
        if (!ignore.count(other)) chain.push_back(other);
        ++steps;
        walked = next;
        current = other;
        // Reaching the start vertex closes the chain. The start edge counts as a sign of closure
        // only from the second step on, since the walk may well take it first.
        if ((steps > 1 && next == start_edge) || other == start_vertex) break;
    }
    return true;
}

// Only children that shoal_fit gave a cut plane get a cap. If the chain fails or holds just its
// start vertex, the mesh goes on without that cap and the caller is not told.
void shoal_caps(const subbrep_island_data *island, Mesh &mesh) {
    const ON_Brep &brep = *island->brep;
    const std::set<int> ignore(island->ignore_verts, island->ignore_verts + island->ignore_verts_cnt);
    const std::set<int> ignore_edges(island->ignore_edges, island->ignore_edges + island->ignore_edges_cnt);
    for (int64_t i = 0; i < island->children->count; ++i) {
        auto *shoal = static_cast<subbrep_shoal_data *>(ZU_PTBL_GET(island->children, i));
        if (!shoal->params->have_cut_plane) continue;
        std::vector<int> chain;
        if (!cap_chain(island, shoal, ignore, ignore_edges, chain) || chain.size() < 2) continue;
        // Drops the repeated start vertex, so 2, 5, 9, 2 becomes the polygon 2, 5, 9.
        chain.pop_back();
        const double *o = shoal->params->cut_plane_origin, *n = shoal->params->cut_plane_normal;
        // The stored normal points to the shoal's side of the cut, because shoal_fit flips the
        // outward bounding plane before saving it.
        ON_Plane cut(ON_3dPoint(o[0], o[1], o[2]), ON_3dVector(n[0], n[1], n[2]));
        ON_SimpleArray<ON_2dPoint> pts;
        for (int vi : chain) {
            const ON_3dVector d = brep.m_V[vi].point - cut.Origin();
            // Dot products with the two axes give coordinates in the plane's own frame; a vertex
            // slightly off the plane is projected onto it.
            pts.Append(ON_2dPoint(d * cut.Xaxis(), d * cut.Yaxis()));
        }
        int *tris = nullptr;
        const int num = polygon_triangulate(pts, chain.data(), &tris, 0, nullptr);
        if (num > 0) {
            mesh.tris.insert(mesh.tris.end(), tris, tris + 3 * num);
            if (shoal->params->bool_op == '-') cut.Flip();
            mesh.planes.Append(cut);
        }
        if (tris) zu_free(tris, "faces");
    }
}

// A nucleus that is replaced and not moved into the children is released, record and all.
void release_nucleus(subbrep_island_data *island) {
    // Contents go before the record, which holds the pointers to them. The field is cleared so
    // that the island does not keep a pointer to the released record.
    shoal_contents_free(island->nucleus);
    ZU_PUT(island->nucleus, subbrep_shoal_data);
    island->nucleus = nullptr;
}

// Makes the child the nucleus, releasing the old one.
void promote_child(subbrep_island_data *island, subbrep_shoal_data *child) {
    // The child leaves the table in the same step in which it becomes the nucleus, so the record
    // keeps a single owner and is released once.
    release_nucleus(island);
    island->nucleus = child;
    zu_ptbl_rm(island->children, child);
}

bool choose_shoal_nucleus(subbrep_island_data *island) {
    zu_ptbl *children = island->children;
    if (children->count == 0) return false;
    auto child = [&](int64_t i) { return static_cast<subbrep_shoal_data *>(ZU_PTBL_GET(children, i)); };
    bool agree = true;
    // The comparison starts at the second child, so a lone child agrees with itself and is
    // promoted.
    for (int64_t i = 1; i < children->count; ++i)
        if (child(i)->params->negative != child(0)->params->negative) agree = false;
    if (agree) {
        promote_child(island, child(0));
        return true;
    }
    if (children->count == 2) {
        subbrep_shoal_data *a = child(0), *b = child(1);
        if (a->params->csg_type == SR_RCC && b->params->csg_type == SR_RCC) {
            // With radii 3 and 5, large is the child with 5 and small the one with 3. Equal radii
            // fail both comparisons and make b the choice for either.
            subbrep_shoal_data *large = a->params->radius > b->params->radius ? a : b;
            subbrep_shoal_data *small = a->params->radius < b->params->radius ? a : b;
            promote_child(island, large->params->cut_side == 1 ? small : large);
            return true;
        }
        zu_log("\n\n\nshoals have different negative status - currently unhandled!\n\n\n");
        return true;
    }
    // Signs differ among three or more children. brep_to_csg takes the false as a failed split and
    // keeps the island as a B-rep.
    return false;
}

// Whether the mesh seen from its first triangle is inside-out, by a ray to a box corner.
bool mesh_inside_out(const std::vector<ON_3dPoint> &verts, const std::vector<int> &faces) {
    ON_BoundingBox box;
    for (const ON_3dPoint &p : verts) box.Set(p, true);
    box.m_min = box.m_min * 1.1;
    box.m_max = box.m_max * 1.1;
    const ON_3dPoint a = verts[static_cast<size_t>(faces[0])], b = verts[static_cast<size_t>(faces[1])],
                     c = verts[static_cast<size_t>(faces[2])];
    const ON_3dVector n = ON_CrossProduct(b - a, c - a);
    const ON_3dPoint g = (a + b + c) * (1.0 / 3.0);
    ON_3dPoint corners[8];
    box.GetCorners(corners);
    // The ray starts at the centroid of the first triangle. A corner almost in that triangle's
    // plane would give a ray along the surface, with no clear side, so the first corner with a
    // marked component along n is taken.
    int pick = -1;
    for (int i = 0; i < 8 && pick < 0; ++i)
        if (std::fabs(n * (corners[i] - g)) >= 0.01) pick = i;
    if (pick < 0) {
        zu_log("Error: NONE of the corners worked??\n");
        return false;
    }
    const ON_3dVector dir = corners[pick] - g;
    std::vector<ON_3dPoint> hits;
    const double origin[3] = {g.x, g.y, g.z}, d[3] = {dir.x, dir.y, dir.z};
    for (size_t i = 0; i + 2 < faces.size(); i += 3) {
        const ON_3dPoint &p0 = verts[static_cast<size_t>(faces[i])], &p1 = verts[static_cast<size_t>(faces[i + 1])],
                         &p2 = verts[static_cast<size_t>(faces[i + 2])];
        const double v0[3] = {p0.x, p0.y, p0.z}, v1[3] = {p1.x, p1.y, p1.z}, v2[3] = {p2.x, p2.y, p2.z};
        double hit[3];
        if (!zg_isect_tri_ray(origin, d, v0, v1, v2, hit)) continue;
        const ON_3dPoint h(hit[0], hit[1], hit[2]);
        // The first triangle contains the start of the ray and would report it as a hit, which
        // must not enter the count.
        if (h.DistanceTo(g) < 1e-4) continue;
        bool seen = false;
        // A ray through an edge shared by two triangles meets both at one point. Merging hits
        // closer than 0.001 counts that as one crossing; counted twice, it would change the
        // parity.
        for (const ON_3dPoint &q : hits)
            if (q.DistanceTo(h) < 0.001) seen = true;
        if (!seen) hits.push_back(h);
    }
    const double side = n * dir;
    const bool odd = hits.size() % 2 == 1;
    // An odd count means the ray set out into the solid. From the bottom of a cube upwards it
    // meets only the top: the count is 1, and a normal with side > 0 points into the solid, so the
    // mesh is inside-out. With an even count the ray leaves the solid and the test is mirrored.
    return (odd && side > 0) || (!odd && side < 0);
}

}  // namespace

// Must run after island_shoals, whose children, cut planes and ignored vertices it reads. Either
// one of the children is promoted or a new mesh nucleus is built; false comes from
// choose_shoal_nucleus alone.
bool island_nucleus(subbrep_island_data *island) {
    const ON_Brep &brep = *island->brep;
    const int32_t *types = island->face_surface_types;
    const std::set<int> island_loops(island->loops, island->loops + island->loops_cnt);
    const std::set<int> ignore(island->ignore_verts, island->ignore_verts + island->ignore_verts_cnt);
    const std::set<int> fil(island->fil, island->fil + island->fil_cnt);

    std::vector<int> planar_faces;
    for (int i = 0; i < island->faces_cnt; ++i)
        if (types[island->faces[i]] == SR_SURF_PLANE) planar_faces.push_back(island->faces[i]);
    // Planes that already bound the lone child's arbn add no shape of their own, so no mesh is
    // built for them.
    if (planar_faces_covered(island, planar_faces)) return choose_shoal_nucleus(island);

    Mesh mesh;
    bool flipped_face = false;
    for (int fi : planar_faces) {
        const ON_BrepFace &face = brep.m_F[fi];
        bool flip = false;
        ON_Plane plane;
        if (!face_plane(face, plane)) continue;
        std::vector<int> loops;
        for (int k = 0; k < face.m_li.Count(); ++k)
            if (island_loops.count(face.m_li[k])) loops.push_back(face.m_li[k]);
        std::sort(loops.begin(), loops.end());
        std::vector<int> tris;
        if (loops.size() == 1) {
            const ON_BrepLoop &loop = brep.m_L[loops[0]];
            ON_SimpleArray<ON_2dPoint> pts;
            std::vector<int> ids;
            // Leaving out vertices can turn the remaining polygon round, so the loop's direction
            // is passed for comparison only in that case; a complete polygon gets 0.
            bool left_out = false;
            loop_points(brep, loop, ignore, pts, ids, &left_out);
            if (!ids.empty()) {
                int *t = nullptr;
                const int num =
                    polygon_triangulate(pts, ids.data(), &t, left_out ? brep.LoopDirection(loop) : 0, &flip);
                if (num > 0) tris.assign(t, t + 3 * num);
                if (t) zu_free(t, "faces");
            }
        } else {
            tris = nested_triangles(brep, face, loops, ignore);
        }
        if (flip) flipped_face = true;
        // A turned polygon and a reversed face cancel each other: either alone turns the face,
        // both together leave it. Triangles and plane turn together, because the stored mesh uses
        // the one and the convexity test the other.
        if (flip != face.m_bRev) {
            reverse_tris(tris);
            plane.Flip();
        }
        // A face with a single loop that is listed in fil is turned once more, which undoes the
        // turn above if there was one.
        if (loops.size() == 1 && fil.count(fi)) {
            reverse_tris(tris);
            plane.Flip();
        }
        // A face without triangles adds no plane either, so the count tested below covers only
        // what is in the mesh.
        if (!tris.empty()) {
            mesh.tris.insert(mesh.tris.end(), tris.begin(), tris.end());
            mesh.planes.Append(plane);
        }
    }
    shoal_caps(island, mesh);

    // Three planes or fewer cannot enclose a volume, so one of the shoals has to serve as the
    // nucleus.
    if (mesh.planes.Count() <= 3) return choose_shoal_nucleus(island);

    // The mesh nucleus replaces the island's first one.
    release_nucleus(island);
    subbrep_shoal_data *nucleus = subbrep_shoal_init(island);
    island->nucleus = nucleus;
    nucleus->loops = sr_int_array(island_loops, &nucleus->loops_cnt, "shoal loops");
    csg_object_params *params = nucleus->params;
    // The nucleus is a single primitive, so record and params share one id and one type, unlike a
    // shoal with an arbn, whose record keeps an id of its own.
    params->csg_id = (*island->obj_cnt)++;
    params->csg_type = SR_BOT;
    nucleus->type = SR_BOT;
    nucleus->id = params->csg_id;

    // Vertex ids are packed into positions in ascending order: a triangle 9, 4, 7 gives 4, 7, 9
    // the positions 0, 1, 2 and becomes 2, 0, 1. The numbering has to be complete before faces is
    // filled.
    std::map<int, int> position;
    for (int vi : mesh.tris) position[vi] = 0;
    std::vector<ON_3dPoint> verts;
    for (auto &[vi, pos] : position) {
        pos = static_cast<int>(verts.size());
        verts.push_back(brep.m_V[vi].point);
    }
    std::vector<int> faces;
    for (int vi : mesh.tris) faces.push_back(position[vi]);

    bool all_parallel = true;
    for (int i = 1; i < mesh.planes.Count(); ++i)
        if (mesh.planes[i].Normal().IsParallelTo(mesh.planes[0].Normal(), SR_STRICT) == 0) all_parallel = false;

    // Copies the corner order as it stands at the call, so any reversal of faces has to come
    // first.
    auto store = [&]() {
        params->vert_cnt = static_cast<int32_t>(verts.size());
        params->face_cnt = static_cast<int32_t>(faces.size() / 3);
        params->verts = static_cast<double *>(zu_calloc(verts.size() * 3, sizeof(double), "final verts array"));
        for (size_t i = 0; i < verts.size(); ++i) {
            params->verts[3 * i] = verts[i].x;
            params->verts[3 * i + 1] = verts[i].y;
            params->verts[3 * i + 2] = verts[i].z;
        }
        params->faces = static_cast<int32_t *>(zu_calloc(faces.size(), sizeof(int32_t), "final faces array"));
        std::copy(faces.begin(), faces.end(), params->faces);
    };
    // Planes of a single direction enclose nothing, however many there are, so a shoal is wanted
    // here too. Promoting a child releases this nucleus again, together with the arrays just
    // stored.
    if (all_parallel) {
        store();
        return choose_shoal_nucleus(island);
    }

    // An inside-out mesh bounds a hollow. It is turned to face outwards like any solid, and the
    // fact that it is to be subtracted lives on in negative and bool_op alone.
    if (mesh_inside_out(verts, faces)) {
        params->negative = -1;
        params->bool_op = '-';
        reverse_tris(faces);
        for (int i = 0; i < mesh.planes.Count(); ++i) mesh.planes[i].Flip();
    } else {
        params->negative = 1;
        params->bool_op = 'u';
    }
    store();

    // The corner search checks each triple of planes against the others, so its work grows
    // steeply; 14 planes already make 364 triples. Larger meshes stay a bot.
    if (mesh.planes.Count() <= 14) {
        std::vector<int> usage(static_cast<size_t>(mesh.planes.Count()), 0);
        plane_corner_usage(mesh.planes, usage.data());
        // Convex means that each plane touches a corner of the body all planes bound together, and
        // that no mesh vertex lies outside a plane. An L-shaped block fails the second test, as
        // part of it lies beyond the planes of its inner step.
        bool convex = std::all_of(usage.begin(), usage.end(), [](int u) { return u > 0; });
        for (size_t v = 0; v < verts.size() && convex; ++v)
            for (int i = 0; i < mesh.planes.Count() && convex; ++i)
                if (mesh.planes[i].DistanceTo(verts[v]) >= SR_STRICT) convex = false;
        if (convex) {
            // Both type fields change together, since brep_to_csg reads the nucleus's type and not
            // that of its params.
            params->csg_type = SR_ARBN;
            nucleus->type = SR_ARBN;
            sr_set_planes(params, mesh.planes);
        }
    }

    // When leaving out vertices turned a face's polygon round, the lone child becomes the nucleus
    // and the mesh takes its slot in the table. The swap leaves the child count at 1 and both
    // records with an owner.
    if (flipped_face) {
        if (island->children->count == 1) {
            auto *child = static_cast<subbrep_shoal_data *>(ZU_PTBL_GET(island->children, 0));
            island->nucleus = child;
            ZU_PTBL_GET(island->children, 0) = nucleus;
        } else {
            zu_log("huh? flipped loops and child count != 1?\n");
        }
    }
    return true;
}
