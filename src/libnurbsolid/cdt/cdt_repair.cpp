// Validity checks and repair of a face mesh: holes, folds, triangles facing against the surface
// and neighbours wound against each other are found, and the neighbourhood of each bad triangle
// is replaced by a patch grown over the mesh and triangulated anew.
#include <math.h>
#include <nurbsolid/cdt_repair.h>
#include <stdio.h>
#include <zu/color.h>
#include <zv/plot3.h>

#include <memory>
#include <string>

namespace {

// Drives repair in two rounds of seed processing: repair collects suspect triangles in the mesh's
// seed_tris, and seed_pass hands them one by one to process_seed_tri, which swaps a grown region
// for new triangles. The boundary and problem edge sets are refreshed by boundary_edges_update
// before holes are looked for, because adding and removing triangles changes them. Winding
// conflicts are settled by flipping single triangles between the two rounds. valid makes no
// repairs: it tests normals, edge points, holes and the agreement of the edge and vertex indexes,
// and writes plots at higher levels. Helpers here pass triangles by value where the mesh may
// change under them.
constexpr double kZeroTol = 2.3283064365386963e-10;
// A triangle whose normal agrees less than this with the surface faces the wrong way.
constexpr double kNormalAgreement = 0.1;
// Angle limit of the growth around repair seeds, in degrees.
constexpr double kRepairAngle = 170.0;
constexpr int kWindingPasses = 10;

std::string face_file(const FaceMesh &m, const char *what) {
    // Puts the face id in front so that dumps of different faces do not overwrite each other: face
    // 12 with "failed_seed.plot3" gives "12-failed_seed.plot3".
    return std::to_string(m.face_id) + "-" + what;
}

bool point_ok(const FaceMesh &m, int64_t p) {
    // An index may be in range and still have a null pointer, so both are tested before a point is
    // dereferenced.
    return p >= 0 && p < static_cast<int64_t>(m.points.size()) && m.points[p];
}

void plot_point(FILE *fp, const ON_3dPoint &p, bool move) {
    const point_t pt = {p.x, p.y, p.z};
    if (move) {
        plot3_pdv_3move(fp, pt);
    } else {
        plot3_pdv_3cont(fp, pt);
    }
}

void plot_uedge(FILE *fp, const FaceMesh &m, const uedge &e) {
    if (!point_ok(m, e.v[0]) || !point_ok(m, e.v[1])) return;
    plot_point(fp, *m.points[e.v[0]], true);
    plot_point(fp, *m.points[e.v[1]], false);
}

// The live triangles, in tree order.
std::vector<MeshTriangle> live_triangles(const FaceMesh &m) {
    // The result holds copies, so it does not follow triangles that are added or removed later.
    std::vector<MeshTriangle> out;
    m.triangles_tree.walk([&m, &out](const int64_t &id, const TriangleTree::Rect &) {
        if (id >= 0 && id < static_cast<int64_t>(m.triangles_vect.size()))
            out.push_back(m.triangles_vect[id]);
        return true;
    });
    return out;
}

// Every triangle on an edge of the set.
std::set<MeshTriangle> triangles_on(FaceMesh &m, const std::set<uedge> &edges) {
    std::set<MeshTriangle> out;
    for (const uedge &e : edges) {
        // The lookup by operator[] adds an empty entry for an edge the mesh does not know, which
        // is why the mesh is not const here. A triangle that lies on two of the edges is kept
        // once.
        for (int64_t id : m.uedge_triangles[e]) out.insert(m.triangles_vect[id]);
    }
    return out;
}

void report_failed_seed(FaceMesh &m, const MeshTriangle &seed) {
    fprintf(stderr, "%d: Error - failed to process repair seed triangle!\n", m.face_id);
    tri_plot(m, seed, face_file(m, "failed_seed.plot3").c_str());
    tris_plot(m, face_file(m, "failed_seed_mesh.plot3").c_str());
    m.serialize(face_file(m, "failed_seed.cdtmesh").c_str());
}

// Processes seeds until none is left; false when one cannot be processed.
bool seed_pass(FaceMesh &m) {
    while (!m.seed_tris.empty()) {
        const size_t n = m.seed_tris.size();
        // A copy, because processing erases triangles from seed_tris, and the failure report still
        // needs the seed afterwards.
        const MeshTriangle seed = *m.seed_tris.begin();
        // The set must shrink on each turn, or the loop might never end. If five seeds are waiting
        // and five are still there after a call that returned true, the seed counts as failed.
        if (!process_seed_tri(m, seed, true, kRepairAngle) || m.seed_tris.size() >= n) {
            report_failed_seed(m, seed);
            return false;
        }
    }
    return true;
}

// Whether the triangle holds the directed edge a -> b.
bool has_directed(const MeshTriangle &t, int64_t a, int64_t b) {
    for (int k = 0; k < 3; k++) {
        // The modulo closes the ring: (4,7,9) holds 4->7, 7->9 and, for k = 2, 9->4.
        if (t.v[k] == a && t.v[(k + 1) % 3] == b) return true;
    }
    return false;
}

// Whether both triangles on the edge run it the same way.
bool same_direction(FaceMesh &m, const uedge &e) {
    const std::set<int64_t> &ids = m.uedge_triangles[e];
    // Direction can only be compared between two triangles; an edge with one, or with three or
    // more, is never reported as a conflict.
    if (ids.size() != 2) return false;
    const MeshTriangle &t1 = m.triangles_vect[*ids.begin()];
    const MeshTriangle &t2 = m.triangles_vect[*ids.rbegin()];
    // Neighbours with matching winding run their common edge in opposite directions. (1,2,3) and
    // (1,2,4) both hold 1->2 and conflict, while (1,2,3) and (2,1,4) do not. Both directions are
    // tried because e itself has no direction.
    for (const auto &d : {std::make_pair(e.v[0], e.v[1]), std::make_pair(e.v[1], e.v[0])}) {
        if (has_directed(t1, d.first, d.second) && has_directed(t2, d.first, d.second)) return true;
    }
    return false;
}

void flip_triangle(FaceMesh &m, MeshTriangle t) {
    // Removal comes before the swap, while t still has the vertex order the mesh holds. Swapping
    // the last two corners turns (4,7,9) into (4,9,7), which reverses all three directed edges and
    // with them the normal.
    m.tri_remove(t);
    std::swap(t.v[1], t.v[2]);
    m.tri_add(t);
}

}  // namespace

void tris_plot(const FaceMesh &m, const char *path) {
    FILE *fp = cdt_debug_fopen(path);
    if (!fp) return;
    zu_color c;
    zu_color_rand(&c, ZU_COLOR_RANDOM_HUE);
    plot3_pl_color_zuc(fp, &c);
    for (const MeshTriangle &t : live_triangles(m)) {
        if (!point_ok(m, t.v[0]) || !point_ok(m, t.v[1]) || !point_ok(m, t.v[2])) continue;
        plot_point(fp, *m.points[t.v[0]], true);
        plot_point(fp, *m.points[t.v[1]], false);
        plot_point(fp, *m.points[t.v[2]], false);
        plot_point(fp, *m.points[t.v[0]], false);
        plot3_pl_color_zuc(fp, &c);
    }
    fclose(fp);
}

bool process_seed_tri(FaceMesh &m, const MeshTriangle &seed, bool repair, double angle) {
    auto loop = std::make_unique<LoopPolygon>();

    // The seed's plane: its centroid and surface normal
    ON_3dPoint centroid(0.0, 0.0, 0.0);
    for (int64_t p : seed.v) {
        if (point_ok(m, p)) centroid += *m.points[p];
    }
    centroid = centroid * (1.0 / 3.0);
    // Taken from the surface and not from the seed's own winding, since the seed may be here just
    // because it faces the wrong way. The same vector serves as plane normal, projection direction
    // and reference normal.
    const ON_3dVector normal = tri_surface_normal(m, seed);
    const ON_Plane plane(centroid, normal);
    loop->projection_plane = plane;
    loop->pdir = normal;
    loop->ref_normal = normal;

    // Every mesh point in the plane, loop point i being mesh point i
    for (size_t i = 0; i < m.points.size(); i++) {
        double s = 0.0, t = 0.0;
        // A null point still gets a place, at (0,0). Skipping it would shift the later ones, so
        // that with point 7 missing, mesh point 8 would become loop point 7.
        if (m.points[i]) plane.ClosestPointTo(*m.points[i], &s, &t);
        loop->add_point(static_cast<int64_t>(i), s, t);
        if (m.brep_edge_points.count(static_cast<int64_t>(i)))
            loop->brep_edge_points.insert(static_cast<int64_t>(i));
    }

    // The starting triangle
    MeshTriangle start;
    bool found = false;
    if (repair) {
        for (int64_t p : seed.v) {
            // Only corners inside the face are flagged; points on the face's edges are left out.
            if (!m.brep_edge_points.count(p)) loop->flagged_points.insert(p);
        }
        // Takes the lowest id that is neither the seed nor itself waiting as a seed, so that the
        // patch grows from a triangle not under suspicion. With ids 3, 8 and 12, where 3 is the
        // seed and 8 is waiting, it picks 12.
        auto first_free = [&m, &seed, &start, &found](const std::set<int64_t> &ids) {
            for (int64_t id : ids) {
                const MeshTriangle &t = m.triangles_vect[id];
                if (t == seed || m.seed_tris.count(t)) continue;
                start = t;
                found = true;
                return;
            }
        };
        // Neighbours across an edge are preferred; find is used so that looking does not add empty
        // entries to the index.
        for (int k = 0; k < 3 && !found; k++) {
            auto it = m.uedge_triangles.find(uedge(seed.v[k], seed.v[(k + 1) % 3]));
            if (it != m.uedge_triangles.end()) first_free(it->second);
        }
        // Reached when every edge neighbour is missing or suspect: a triangle that shares just a
        // corner will do.
        for (int k = 0; k < 3 && !found; k++) {
            auto it = m.vertex_triangles.find(seed.v[k]);
            if (it != m.vertex_triangles.end()) first_free(it->second);
        }
    } else {
        start = seed;
        found = true;
    }
    if (found) {
        for (const uedge &e : tri_uedges(start)) loop->add_ordered_edge(e.v[0], e.v[1]);
        loop->visited_tris.insert(start);
    }
    // Without a closed starting loop there is nothing to grow. No triangle has been added or
    // removed by this function at this point.
    if (!found || !loop->closed()) {
        fprintf(stderr, "Could not build initial valid loop\n");
        return false;
    }

    const int grown = grow_loop(m, *loop, repair, seed, angle);
    if (grown < 0) {
        fprintf(stderr, "grow_loop failure\n");
        return false;
    }
    // Zero means there is no patch to put in. The seed is not erased here, so seed_pass, which
    // wants the set to shrink, does not take this result alone as success.
    if (grown == 0) return true;
    for (const MeshTriangle &t : loop->visited_tris) {
        // The region may cover several waiting seeds; erasing them all lets one patch settle them
        // together.
        m.seed_tris.erase(t);
        m.tri_remove(t);
    }
    // Added only after the old triangles are gone. edge_triangle has room for one id per directed
    // edge, so old and new triangles would compete for the edges on the patch's rim.
    for (const MeshTriangle &t : loop->tris) m.tri_add(t);
    return true;
}

bool repair(FaceMesh &m) {
    boundary_edges_update(m);

    // A fold: more than two triangles at an edge that are not next to a hole
    const std::set<MeshTriangle> hole_tris = triangles_on(m, m.problem_edges);
    for (const auto &entry : m.uedge_triangles) {
        if (entry.second.size() <= 2) continue;
        int count = 0;
        for (int64_t id : entry.second) {
            // Triangles at a hole are not counted, as they are dealt with below. An edge with four
            // triangles passes if two of them touch a hole, but is a fold if only one does.
            if (!hole_tris.count(m.triangles_vect[id])) count++;
        }
        if (count <= 2) continue;
        printf("Self intersection in mesh found\n");
        if (FILE *fp = cdt_debug_fopen("self_intersecting_edge.plot3")) {
            zu_color c;
            zu_color_rand(&c, ZU_COLOR_RANDOM_HUE);
            plot3_pl_color_zuc(fp, &c);
            plot_uedge(fp, m, entry.first);
            fclose(fp);
        }
        fprintf(stderr, "%d: self intersecting mesh\n", m.face_id);
        tris_plot(m, "self_intersecting_mesh.plot3");
        // A fold is not repaired: the function gives up before it has removed anything.
        return false;
    }

    // Dangling triangles: one edge on a hole and the others inside
    boundary_edges_update(m);
    // A snapshot, so that each triangle is judged against the holes as they were before any
    // removal.
    const std::set<uedge> problems = m.problem_edges;
    for (const uedge &e : problems) {
        // Copied because tri_remove changes the index while the ids are being walked.
        const std::set<int64_t> ids = m.uedge_triangles[e];
        for (int64_t id : ids) {
            const MeshTriangle t = m.triangles_vect[id];
            int on_hole = 0;
            for (const uedge &te : tri_uedges(t)) on_hole += problems.count(te) ? 1 : 0;
            // Triangles with two or three edges on holes stay and become seeds further down.
            if (on_hole == 1) m.tri_remove(t);
        }
    }

    // Triangles facing against the surface
    std::vector<MeshTriangle> bad_normals;
    for (const MeshTriangle &t : live_triangles(m)) {
        const ON_3dVector n = m.tnorm(t);
        const ON_3dVector s = tri_surface_normal(m, t);
        // A normal of zero length has no direction to compare, so such a triangle is not listed.
        // For unit vectors the limit of 0.1 is about 84 degrees, so a triangle standing almost
        // upright on the surface is already bad.
        if (n.Length() > 0.0 && s.Length() > 0.0 && ON_DotProduct(n, s) < kNormalAgreement)
            bad_normals.push_back(t);
    }

    // Seeds: the triangles at holes, then the ones facing the wrong way
    boundary_edges_update(m);
    // Collected afresh, since removing the dangling triangles has moved the rims of the holes.
    const std::set<MeshTriangle> hole_seeds = triangles_on(m, m.problem_edges);
    m.seed_tris.clear();
    m.seed_tris.insert(hole_seeds.begin(), hole_seeds.end());
    m.seed_tris.insert(bad_normals.begin(), bad_normals.end());
    if (!seed_pass(m)) return false;

    // A triangle holding an edge in both directions
    m.boundary_edges_stale = true;
    const std::map<MeshEdge, int64_t> edges = m.edge_triangle;
    for (const auto &entry : edges) {
        if (m.boundary_edges.count(uedge(entry.first.from, entry.first.to))) continue;
        auto rev = edges.find(MeshEdge(entry.first.to, entry.first.from));
        // An edge and its reverse normally belong to two different triangles. One id for both
        // means a repeated corner: (4,7,4) holds 4->7 as well as 7->4.
        if (rev == edges.end() || rev->second != entry.second) continue;
        printf("directional edge pair referencing same triangle!\n");
        const MeshTriangle t = m.triangles_vect[entry.second];
        for (int64_t p : t.v) {
            // The whole surroundings of the triangle become seeds, which the second seed_pass
            // works off.
            for (const MeshTriangle &vt : vertex_triangles(m, p)) m.seed_tris.insert(vt);
        }
    }

    // Neighbours wound against each other
    std::vector<uedge> conflicts;
    for (const auto &entry : m.uedge_triangles) {
        // Conflicts are gathered first and flipped later, because a flip alters the map being
        // walked here.
        if (entry.second.size() == 2 && same_direction(m, entry.first))
            conflicts.push_back(entry.first);
    }
    for (int pass = 0; pass < kWindingPasses && !conflicts.empty(); pass++) {
        std::vector<uedge> kept;
        for (const uedge &e : conflicts) {
            // Earlier flips may have changed the edge, so the count is tested again before two
            // triangles are read from it.
            if (m.uedge_triangles[e].size() != 2) continue;
            const MeshTriangle t1 = m.triangles_vect[*m.uedge_triangles[e].begin()];
            const MeshTriangle t2 = m.triangles_vect[*m.uedge_triangles[e].rbegin()];
            const ON_3dVector s = tri_surface_normal(m, t1);
            const double d1 = ON_DotProduct(m.tnorm(t1), s);
            const double d2 = ON_DotProduct(m.tnorm(t2), s);
            // Both normals are measured against the surface normal at t1. With d1 = -0.8 and d2 =
            // 0.9, t1 is turned; with 0.7 and -0.6, t2 is. When the signs do not single out t1, t2
            // is turned.
            flip_triangle(m, (d1 < 0.0 && d2 >= 0.0) ? t1 : t2);
            if (same_direction(m, e)) kept.push_back(e);
        }
        conflicts.swap(kept);
    }

    // The seeds that the same-triangle test added; the refinement around singular points is
    // switched on by nothing, so it does not run
    if (!seed_pass(m)) return false;

    boundary_edges_update(m);
    // True says only that no problem edges are left; normals and indexes are tested by valid.
    return m.problem_edges.empty();
}

bool valid(FaceMesh &m, int level) {
    // Planar faces have triangles with three edge points all over them
    bool planar = false;
    const ON_Brep *brep = m.state ? m.state->work_brep : m.brep;
    if (brep && m.face_id >= 0 && m.face_id < brep->m_F.Count()) {
        const ON_Surface *srf = brep->m_F[m.face_id].SurfaceOf();
        // Without a usable brep or face the flag stays false, and the stricter edge point test
        // applies.
        planar = srf && srf->IsPlanar(nullptr, kZeroTol);
    }
    boundary_edges_update(m);
    const std::vector<MeshTriangle> live = live_triangles(m);
    const char *name = m.name ? m.name : "(NULL)";

    // Normals
    bool normals_ok = true;
    for (const MeshTriangle &t : live) {
        const ON_3dVector n = m.tnorm(t);
        const ON_3dVector s = tri_surface_normal(m, t);
        // The same criterion as in repair, turned round: triangles that pass, and those with a
        // zero normal, are skipped.
        if (!(n.Length() > 0.0 && s.Length() > 0.0 && ON_DotProduct(n, s) < kNormalAgreement))
            continue;
        normals_ok = false;
        // Level 1 prints and level 2 also writes plots; the result is the same at each level.
        if (level > 0) {
            printf("%s face %d: invalid normals in mesh, triangle %lld (%lld,%lld,%lld)\n", name,
                   m.face_id, (long long)t.index, (long long)t.v[0], (long long)t.v[1],
                   (long long)t.v[2]);
        }
        if (level > 1) {
            char fname[128];
            snprintf(fname, sizeof(fname), "%d-invalid_normal_tri_%ld_%ld_%ld.plot3", m.face_id,
                     (long)t.v[0], (long)t.v[1], (long)t.v[2]);
            tri_plot(m, t, fname);
        }
    }
    if (!normals_ok && level > 1) {
        tris_plot(m, face_file(m, "invalid_normals_mesh.plot3").c_str());
        m.serialize(face_file(m, "invalid_normals.cdtmesh").c_str());
    }

    // Triangles with three edge points must lie along the boundary
    bool edge_points_ok = true;
    for (const MeshTriangle &t : live) {
        if (!m.brep_edge_points.count(t.v[0]) || !m.brep_edge_points.count(t.v[1]) ||
            !m.brep_edge_points.count(t.v[2])) {
            continue;
        }
        int count = 0;
        for (const uedge &e : tri_uedges(t)) count += m.boundary_edges.count(e) ? 1 : 0;
        // A triangle in a corner of the boundary has two edges on it and passes. With three edge
        // points but one boundary edge it cuts across the face, which is accepted only on a plane.
        if (!planar && count < 2) {
            fprintf(stderr, "tri has three edge points, but only %d  boundary edges??\n", count);
            edge_points_ok = false;
        }
    }
    if (!edge_points_ok && level > 1) {
        tris_plot(m, face_file(m, "bad_edge_tri.plot3").c_str());
        m.serialize(face_file(m, "bad_edge_tri.cdtmesh").c_str());
    }

    // Holes
    if (!m.problem_edges.empty() && level > 0)
        printf("%s face %d: problem edges in mesh\n", name, m.face_id);
    if (!m.problem_edges.empty() && level > 1) {
        tris_plot(m, face_file(m, "invalid_normals_mesh.plot3").c_str());
        m.serialize(face_file(m, "invalid_edges.cdtmesh").c_str());
        if (FILE *fp = cdt_debug_fopen(face_file(m, "invalid_edges_boundary.plot3").c_str())) {
            zu_color c;
            zu_color_rand(&c, ZU_COLOR_RANDOM_HUE);
            plot3_pl_color_zuc(fp, &c);
            for (const uedge &e : m.boundary_edges) plot_uedge(fp, m, e);
            plot3_pl_color(fp, 255, 0, 0);
            // Drawn after the boundary and in red, so that the holes stand out from the rest.
            for (const uedge &e : m.problem_edges) plot_uedge(fp, m, e);
            fclose(fp);
        }
    }

    // Indexes
    bool indexes_ok = true;
    for (const MeshTriangle &t : live) {
        for (int k = 0; k < 3; k++) {
            const MeshEdge e(t.v[k], t.v[(k + 1) % 3]);
            auto et = m.edge_triangle.find(e);
            // Adds an empty entry if the edge is missing, which then fails the count test below.
            const std::set<int64_t> &ut = m.uedge_triangles[uedge(e.from, e.to)];
            // The end test must come first, as et->second cannot be read otherwise. All three
            // indexes have to lead back to this triangle.
            if (et == m.edge_triangle.end() || et->second != t.index || !ut.count(t.index) ||
                !m.vertex_triangles[e.from].count(t.index)) {
                indexes_ok = false;
            }
            // Inside the face an edge needs exactly two triangles; only edges on the brep's own
            // edges may have another number.
            if (ut.size() != 2 && !m.brep_edges.count(uedge(e.from, e.to))) {
                printf("not enough triangles for edge?\n");
                indexes_ok = false;
            }
        }
    }
    // No check returns early, so one call reports every kind of trouble it finds.
    return normals_ok && edge_points_ok && indexes_ok && m.problem_edges.empty();
}
