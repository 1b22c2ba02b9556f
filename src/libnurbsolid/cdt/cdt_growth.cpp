// Growth of a repair loop over a face mesh: from a seed triangle the loop takes neighbouring
// triangles, best first, until it encloses the hole or flipped region around the seed (repair
// mode) or a patch of nearly coplanar triangles (plain mode), and the patch is triangulated anew.
#include <math.h>
#include <nurbsolid/cdt_repair.h>
#include <stdio.h>
#include <zu/color.h>
#include <zu/sort.h>
#include <zv/plot3.h>

#include <deque>
#include <memory>
#include <string>

namespace {

// Slack for comparing cosines and degrees, and also the lowest score given to a candidate whose
// target lies almost at its foot point.
constexpr double kZeroTol = 2.3283064365386963e-10;
// Upper limit of a usable dist; a candidate above it with no flag set counts as having no
// direction to a target.
constexpr double kTwoPi = 6.283185307179586;

// The loop numbers its points separately from the mesh. An index without a mapping comes back
// unchanged, here and in to_loop.
int64_t to_outer(LoopPolygon &loop, int64_t lp) {
    auto it = loop.poly_to_outer.find(lp);
    return it == loop.poly_to_outer.end() ? lp : it->second;
}

int64_t to_loop(LoopPolygon &loop, int64_t p) {
    auto it = loop.outer_to_poly.find(p);
    return it == loop.outer_to_poly.end() ? p : it->second;
}

// Takes a mesh index; one that leads to no loop point yields the origin.
ON_2dPoint loop_uv(LoopPolygon &loop, int64_t p) {
    const int64_t lp = to_loop(loop, p);
    if (lp < 0 || lp >= static_cast<int64_t>(loop.points_2d.size())) return ON_2dPoint(0.0, 0.0);
    return loop.points_2d[lp];
}

// The loop's edges as mesh edges.
std::set<uedge> loop_mesh_uedges(LoopPolygon &loop) {
    // Translated to mesh indices so that the result can be compared directly with tri_uedges of a
    // mesh triangle.
    std::set<uedge> out;
    for (const polyedge *pe : loop.edges)
        out.insert(uedge(to_outer(loop, pe->v[0]), to_outer(loop, pe->v[1])));
    return out;
}

// A copy of the loop's points, maps, blocking points and directed edges.
std::unique_ptr<LoopPolygon> loop_copy(const LoopPolygon &loop) {
    // Lets loop_candidates try a triangle without touching the real loop. Flagged points and
    // visited triangles are not copied, so the trial reads flagged points from the original.
    auto copy = std::make_unique<LoopPolygon>();
    copy->points_2d = loop.points_2d;
    copy->poly_to_outer = loop.poly_to_outer;
    copy->outer_to_poly = loop.outer_to_poly;
    copy->brep_edge_points = loop.brep_edge_points;
    copy->blocking_points = loop.blocking_points;
    copy->active_uedges = loop.active_uedges;
    copy->used_points = loop.used_points;
    // The edges are added anew instead of copying their pointers, so the copy does not refer to
    // the original's edge objects.
    for (const polyedge *pe : loop.edges) copy->add_edge(pe->v[0], pe->v[1]);
    return copy;
}

// Takes the triangle into the loop: its edges on the loop go, its other edges come in.
void loop_take(LoopPolygon &loop, const MeshTriangle &t) {
    // Sorted against a snapshot, because the removals below change the loop while the triangle's
    // edges are still being classified. Sharing one edge turns three loop edges into four (one
    // out, two in); sharing two turns four into three.
    const std::set<uedge> on_loop = loop_mesh_uedges(loop);
    std::vector<uedge> add;
    for (const uedge &e : tri_uedges(t)) {
        if (on_loop.count(e)) {
            loop.remove_ordered_edge(to_loop(loop, e.v[0]), to_loop(loop, e.v[1]));
        } else {
            add.push_back(e);
        }
    }
    for (const uedge &e : add) {
        const int64_t a = to_loop(loop, e.v[0]), b = to_loop(loop, e.v[1]);
        loop.add_ordered_edge(std::min(a, b), std::max(a, b));
    }
}

int ctriangle_compare(const void *a, const void *b, void *) {
    return ctriangle_order(*static_cast<const ctriangle *>(a), *static_cast<const ctriangle *>(b));
}

// Compares corners position by position and ignores flags and dist. The same triangles in another
// rank order therefore count as a different list.
bool same_candidates(const std::vector<ctriangle> &a, const std::vector<ctriangle> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        for (int k = 0; k < 3; k++) {
            if (a[i].v[k] != b[i].v[k]) return false;
        }
    }
    return true;
}

std::set<MeshTriangle> candidate_set(FaceMesh &m, const std::vector<ctriangle> &c) {
    std::set<MeshTriangle> out;
    for (const ctriangle &t : c) out.insert(MeshTriangle(t.v[0], t.v[1], t.v[2], t.ind, &m));
    return out;
}

std::string face_file(const FaceMesh &m, const char *what) {
    return std::to_string(m.face_id) + "-" + what;
}

// Readiness: the loop is one simple ring and every gap point is reached.
bool loop_ready(LoopPolygon &loop) {
    // Must come first: the code below takes the first edge and tests points against the polygon.
    if (!loop.closed()) return false;
    // Iterates over a copy, since reached points are erased from flagged_points inside the loop.
    const std::set<int64_t> gaps = loop.flagged_points;
    polyedge *first = *loop.edges.begin();
    for (int64_t g : gaps) {
        const int64_t lp = to_loop(loop, g);
        if (first->v[0] == lp || first->v[1] == lp || loop.point_in_polygon(lp, false)) {
            // A reached point moves from the flagged set to the reached and done sets. grow_loop
            // counts the reached ones and does not make a done one a target again.
            loop.reached_gap_verts.insert(g);
            loop.done_gap_verts.insert(g);
            loop.flagged_points.erase(g);
        }
    }
    return loop.flagged_points.empty();
}

}  // namespace

// Positive means that a is to be taken before b: the list is sorted ascending and grow_loop pops
// from the back. The first differing flag decides, so a candidate with uses_gap_vert beats one
// with only encloses_gap_vert, whatever their dist.
int ctriangle_order(const ctriangle &a, const ctriangle &b) {
    const bool fa[4] = {a.isect_edge, a.uses_gap_vert, a.encloses_gap_vert, a.all_bedge};
    const bool fb[4] = {b.isect_edge, b.uses_gap_vert, b.encloses_gap_vert, b.all_bedge};
    for (int i = 0; i < 4; i++) {
        if (fa[i] != fb[i]) return fa[i] ? 1 : -1;
    }
    // With equal flags the larger dist is taken first.
    if (a.dist != b.dist) return a.dist > b.dist ? 1 : -1;
    for (int i = 0; i < 3; i++) {
        // Breaks ties by corner index, so the order does not depend on the sort. Corners 1 2 3
        // come off the stack before 1 2 5.
        if (a.v[i] != b.v[i]) return a.v[i] < b.v[i] ? 1 : -1;
    }
    return 0;
}

// Draws nothing if the file cannot be opened, and skips triangles with a corner that has no point.
void tris_set_plot(const FaceMesh &m, const std::set<MeshTriangle> &tris, const char *path) {
    FILE *fp = cdt_debug_fopen(path);
    if (!fp) return;
    zu_color c;
    zu_color_rand(&c, ZU_COLOR_RANDOM_HUE);
    plot3_pl_color_zuc(fp, &c);
    for (const MeshTriangle &t : tris) {
        bool ok = true;
        for (int64_t i : t.v)
            ok = ok && i >= 0 && i < static_cast<int64_t>(m.points.size()) && m.points[i];
        if (!ok) continue;
        // Moves to corner 0, then draws through 0, 1 and 2 back to 0 to close the outline.
        const int order[5] = {0, 0, 1, 2, 0};
        for (int k = 0; k < 5; k++) {
            const ON_3dPoint &p = *m.points[t.v[order[k]]];
            const point_t pt = {p.x, p.y, p.z};
            if (k == 0) {
                plot3_pdv_3move(fp, pt);
            } else {
                plot3_pdv_3cont(fp, pt);
            }
        }
        plot3_pl_color_zuc(fp, &c);
    }
    fclose(fp);
}

// Returns the candidates from worst to best. It also has a side effect on the loop: candidates
// that have become usable are removed from unusable_tris.
std::vector<ctriangle> loop_candidates(FaceMesh &m, LoopPolygon &loop, bool repair, bool first_pass,
                                       double angle) {
    // Kept in loop indices, so triangle edges must go through to_loop before they are looked up
    // here.
    std::set<uedge> isect_uedges;
    for (const polyedge *pe : loop.self_isect_edges) isect_uedges.insert(uedge(pe->v[0], pe->v[1]));

    // The triangles on the far side of the loop's edges that pass the tests
    std::set<MeshTriangle> taken;
    // Collecting into a set lists a triangle once even if it borders the loop along two edges.
    for (const polyedge *pe : loop.edges) {
        const bool isect = loop.self_isect_edges.count(const_cast<polyedge *>(pe)) > 0;
        const uedge me(to_outer(loop, pe->v[0]), to_outer(loop, pe->v[1]));
        auto it = m.uedge_triangles.find(me);
        if (it == m.uedge_triangles.end()) continue;
        for (int64_t id : it->second) {
            const MeshTriangle &t = m.triangles_vect[id];
            if (loop.visited_tris.count(t)) continue;
            // A triangle across a self-intersecting edge is taken whatever its angle.
            if (isect) {
                taken.insert(t);
                continue;
            }
            // On the first pass only, triangles with all three corners on B-rep edges also skip
            // the angle test.
            if (first_pass && m.brep_edge_points.count(t.v[0]) &&
                m.brep_edge_points.count(t.v[1]) && m.brep_edge_points.count(t.v[2])) {
                taken.insert(t);
                continue;
            }
            // In repair mode the triangle's own normal may be flipped, so the surface normal is
            // measured instead.
            const ON_3dVector n = repair ? tri_surface_normal(m, t) : m.tnorm(t);
            // The absolute value ignores which way the normal points, so 175 degrees off the
            // loop's direction counts as 5.
            const double x = fabs(ON_DotProduct(n, loop.pdir));
            // Rounding can push x just above 1, where acos gives NaN; such values count as 0
            // degrees. An x of 0.5 gives 60 degrees.
            const double deg = fabs(x - 1.0) < kZeroTol ? 0.0 : acos(x) * 180.0 / ON_PI;
            if (deg <= angle || deg - angle < kZeroTol) taken.insert(t);
        }
    }

    std::vector<ctriangle> out;
    for (const MeshTriangle &t : taken) {
        ctriangle c;
        for (int k = 0; k < 3; k++) c.v[k] = t.v[k];
        c.ind = static_cast<uint64_t>(t.index);
        for (const uedge &e : tri_uedges(t)) {
            if (isect_uedges.count(uedge(to_loop(loop, e.v[0]), to_loop(loop, e.v[1]))))
                c.isect_edge = true;
        }
        // From here each test runs only if the better ones failed, so at most one flag is set per
        // candidate.
        if (!c.isect_edge) {
            for (int64_t p : t.v) c.uses_gap_vert = c.uses_gap_vert || loop.flagged_points.count(p);
        }
        if (!c.isect_edge && !c.uses_gap_vert) {
            // Would the loop around this triangle enclose a gap (or failing that a flipped) point?
            std::unique_ptr<LoopPolygon> trial = loop_copy(loop);
            // The trial loop takes the triangle just as grow_loop would. Only if the result is
            // closed can it be asked which points it encloses.
            loop_take(*trial, t);
            if (trial->closed()) {
                const polyedge *first = *trial->edges.begin();
                auto inside = [&trial, first](int64_t p) {
                    const int64_t lp = to_loop(*trial, p);
                    return first->v[0] == lp || first->v[1] == lp ||
                           trial->point_in_polygon(lp, false);
                };
                for (int64_t g : loop.flagged_points)
                    c.encloses_gap_vert = c.encloses_gap_vert || inside(g);
                // Points of flipped triangles are considered only when no gap point is enclosed.
                if (!c.encloses_gap_vert) {
                    for (int64_t g : loop.blocking_points)
                        c.encloses_gap_vert = c.encloses_gap_vert || inside(g);
                }
            }
        }
        if (!c.isect_edge && !c.uses_gap_vert && !c.encloses_gap_vert) {
            c.all_bedge = m.brep_edge_points.count(t.v[0]) && m.brep_edge_points.count(t.v[1]) &&
                          m.brep_edge_points.count(t.v[2]);
        }
        const int64_t free_corner = loop.unshared_vertex(t);
        if (!c.isect_edge && !c.uses_gap_vert && !c.encloses_gap_vert && !c.all_bedge &&
            free_corner != -1) {
            // How directly the free corner heads for a point the loop still has to reach
            int64_t ends[2];
            int ne = 0;
            for (int64_t p : t.v) {
                if (p != free_corner && ne < 2) ends[ne++] = p;
            }
            // a and b are the ends of the opposite edge, f the free corner, and foot the
            // projection of f onto the line a-b. For a=(0,0), b=(4,0), f=(1,3), s is 4/16=0.25,
            // the foot is (1,0) and the unit direction is (0,1). An edge of zero length puts the
            // foot at a.
            const ON_2dPoint a = loop_uv(loop, ends[0]), b = loop_uv(loop, ends[1]);
            const ON_2dPoint f = loop_uv(loop, free_corner);
            const double abx = b.x - a.x, aby = b.y - a.y;
            const double len = sqrt(abx * abx + aby * aby);
            const double s =
                len > 0.0 ? ((f.x - a.x) * abx + (f.y - a.y) * aby) / (len * len) : 0.0;
            const ON_2dPoint foot(a.x + s * abx, a.y + s * aby);
            double ux = f.x - foot.x, uy = f.y - foot.y;
            const double ul = sqrt(ux * ux + uy * uy);
            if (ul > 0.0) {
                ux /= ul;
                uy /= ul;
            }
            // Negative means no target found yet. The smallest positive cosine between the
            // corner's direction and a target's is kept: continuing the example, targets (1,5) and
            // (4,4) score 1 and 0.8, so best is 0.8.
            double best = -1.0;
            bool stop = false;
            for (const std::set<int64_t> *targets :
                 {&loop.flagged_points, &loop.blocking_points, &loop.target_points}) {
                for (int64_t p : *targets) {
                    // Targets that fail the polygon test do not affect the score.
                    if (!loop.point_in_polygon(to_loop(loop, p), true)) continue;
                    const ON_2dPoint q = loop_uv(loop, p);
                    const double wx = q.x - foot.x, wy = q.y - foot.y;
                    const double wl = sqrt(wx * wx + wy * wy);
                    double value;
                    // A target within one percent of the edge length from the foot has no
                    // meaningful direction. It gets the lowest score and ends the search through
                    // all three sets.
                    if (wl < 0.01 * len) {
                        value = kZeroTol;
                        stop = true;
                    } else {
                        value = (ux * wx + uy * wy) / wl;
                    }
                    if (value > 0.0 && (best < 0.0 || value < best)) best = value;
                    if (stop) break;
                }
                if (stop) break;
            }
            // Without a positive score dist keeps its initial value.
            if (best > 0.0 && best < c.dist) c.dist = best;
        }
        if (c.isect_edge || c.uses_gap_vert || c.encloses_gap_vert || c.all_bedge ||
            (c.dist >= 0.0 && c.dist <= kTwoPi)) {
            loop.unusable_tris.erase(t);
        }
        // Candidates without a flag or usable dist are returned too; grow_loop decides whether to
        // accept them.
        out.push_back(c);
    }
    if (!out.empty())
        zu_sort(out.data(), out.size(), sizeof(ctriangle), ctriangle_compare, nullptr);
    return out;
}

// Returns the number of new triangles when a repair closes around the seed, 1 when the patch is
// triangulated after growth stalls or runs out, 0 when there is nothing to do and -1 on failure.
// The loop is changed in place, including on failure.
int grow_loop(FaceMesh &m, LoopPolygon &loop, bool repair, const MeshTriangle &seed, double angle) {
    if (repair && loop.flagged_points.empty() && loop.visited_tris.size() > 1) return 0;
    // Written as a negated range so that NaN is refused as well.
    if (!(angle >= 0.0 && angle <= 170.0)) {
        fprintf(stderr, "Degree error: %g\n", angle);
        return -1;
    }
    // The corners of a seed not yet taken become targets, which draws the growth towards it. Gap
    // points already dealt with are left out.
    if (!loop.visited_tris.count(seed)) {
        for (int64_t p : seed.v) {
            if (!loop.done_gap_verts.count(p)) loop.target_points.insert(p);
        }
    }
    loop.unusable_tris.clear();

    std::vector<ctriangle> prev = loop_candidates(m, loop, repair, true, angle);
    if (prev.empty()) {
        if (!repair) return 0;
        fprintf(stderr, "No triangles available??\n");
        return -1;
    }
    // Keeps the ascending order, so the best candidate is at the back.
    std::deque<ctriangle> stack(prev.begin(), prev.end());
    bool ready = false;

    auto triangulate = [&m, &loop](bool report) {
        if (patch_cdt(m, loop)) return 1;
        if (report) fprintf(stderr, "cdt() failure\n");
        plot_3d(loop, face_file(m, "cdt_failure_poly_3d.plot3").c_str());
        return -1;
    };

    for (;;) {
        while (!stack.empty()) {
            const ctriangle c = stack.back();
            stack.pop_back();
            const MeshTriangle t(c.v[0], c.v[1], c.v[2], static_cast<int64_t>(c.ind), &m);
            boundary_edges_update(m);

            // Which of its edges are on the loop
            const std::set<uedge> on_loop = loop_mesh_uedges(loop);
            // Worked out anew for each candidate, because triangles taken earlier from the same
            // stack may have changed the loop.
            std::vector<uedge> shared;
            for (const uedge &e : tri_uedges(t)) {
                if (on_loop.count(e)) shared.push_back(e);
            }
            const size_t k = shared.size();
            bool decided = false;
            if (k == 1) {
                const int64_t tv = loop.unshared_vertex(t);
                // One shared edge but no free corner: the triangle is set aside until
                // loop_candidates finds it usable again.
                if (tv == -1) {
                    loop.unusable_tris.insert(t);
                    decided = true;
                } else {
                    int problem = 0;
                    for (const uedge &e : tri_uedges(t)) {
                        if ((e.v[0] == tv || e.v[1] == tv) && m.problem_edges.count(e)) problem++;
                    }
                    // Both edges at the free corner are problem edges, so the corner becomes a gap
                    // point that the loop must reach. The triangle is marked visited without being
                    // taken into the loop.
                    if (problem >= 2) {
                        loop.flagged_points.insert(tv);
                        loop.visited_tris.insert(t);
                        decided = true;
                    }
                }
            } else if (k == 0) {
                // None of its edges is on the loop any more. A corner where both of the triangle's
                // edges are problem edges is flagged as a gap point; points on B-rep edges are
                // exempt.
                for (int64_t p : t.v) {
                    if (m.brep_edge_points.count(p)) continue;
                    int problem = 0;
                    for (const uedge &e : tri_uedges(t)) {
                        if ((e.v[0] == p || e.v[1] == p) && m.problem_edges.count(e)) problem++;
                    }
                    if (problem > 1) {
                        loop.flagged_points.insert(p);
                        loop.visited_tris.insert(t);
                        decided = true;
                        break;
                    }
                }
            }

            if (!decided) {
                // Orientation against the surface
                const double d = ON_DotProduct(m.tnorm(t), tri_surface_normal(m, t));
                const bool flip_check = repair && k == 1;
                // The triangle faces against the surface. Its corners become blocking points,
                // which later candidates are ranked by enclosing, except those on B-rep edges. The
                // triangle itself is then accepted below.
                if (flip_check && d < 0.0) {
                    for (int64_t p : t.v) {
                        if (!m.brep_edge_points.count(p)) loop.blocking_points.insert(p);
                    }
                }
                bool accept;
                // A correctly turned triangle in repair mode needs a flag or a usable dist to be
                // accepted. The exception is a three-edge loop that has already reached a gap
                // point: it takes the triangle regardless, since it must grow beyond three edges.
                if (flip_check && d >= 0.0 &&
                    (loop.edges.size() != 3 || loop.reached_gap_verts.empty())) {
                    accept = c.isect_edge || c.uses_gap_vert || c.encloses_gap_vert ||
                             c.all_bedge || (c.dist >= 0.0 && c.dist <= kTwoPi);
                } else if (k == 1 || k == 2) {
                    accept = true;
                } else {
                    // Reached with zero or three shared edges and no decision above. Such a
                    // triangle cannot extend the ring, so growth stops after writing plots of the
                    // state.
                    fprintf(stderr, "fatal loop growth error!\n");
                    plot_3d(loop, face_file(m, "fatal_loop_growth_poly_3d.plot3").c_str());
                    tris_set_plot(m, loop.visited_tris,
                                  face_file(m, "fatal_loop_growth_visited_tris.plot3").c_str());
                    tris_set_plot(m, loop.unusable_tris,
                                  face_file(m, "fatal_loop_growth_unusable_tris.plot3").c_str());
                    tri_plot(m, t, face_file(m, "fatal_loop_growth_bad_tri.plot3").c_str());
                    return -1;
                }
                if (accept) {
                    loop_take(loop, t);
                    loop.visited_tris.insert(t);
                }
            }

            // Readiness, and in repair mode the patch as soon as it closes around the seed
            ready = loop_ready(loop);
            // Checked after each candidate, even a rejected one, so a repair stops at the first
            // loop that suffices. A three-edge loop with at most one reached gap point does not:
            // it has to grow further.
            if (repair && loop.visited_tris.count(seed) && ready &&
                (loop.reached_gap_verts.size() > 1 || loop.edges.size() > 3)) {
                if (!patch_cdt(m, loop)) {
                    plot_3d(loop, face_file(m, "cdt_failure_poly_3d.plot3").c_str());
                    return -1;
                }
                return static_cast<int>(static_cast<int32_t>(loop.tris.size()));
            }
        }

        // The stack ran dry: look again, with a tighter limit in plain mode
        if (!repair) angle *= 0.75;
        std::vector<ctriangle> next = loop_candidates(m, loop, repair, false, angle);
        // The same list again means the last round changed nothing and further rounds would repeat
        // forever. A loop that is ready, with at least four edges in repair mode, is triangulated
        // as it stands; otherwise this is an error.
        if (same_candidates(next, prev)) {
            if (!ready || (repair && loop.edges.size() < 4)) {
                fprintf(stderr,
                        "Error - new triangle set from polygon edge is the same as the previous "
                        "triangle set.  Infinite loop, aborting\n");
                plot_2d(loop, face_file(m, "infinite_loop_poly_2d.plot3").c_str());
                plot_3d(loop, face_file(m, "infinite_loop_poly_3d.plot3").c_str());
                tris_set_plot(m, candidate_set(m, loop_candidates(m, loop, repair, false, angle)),
                              face_file(m, "infinite_loop_tris.plot3").c_str());
                m.serialize(face_file(m, "infinite_loop.cdtmesh").c_str());
                return -1;
            }
            return triangulate(true);
        }
        prev = next;
        stack.assign(next.begin(), next.end());
        // In plain mode, running out of candidates is the normal end: the patch has reached its
        // limit.
        if (!repair && next.empty()) return triangulate(true);
        // Only repair mode gets here. No candidates remain and the loop never met the conditions
        // for triangulation, so the repair fails.
        if (stack.empty()) {
            printf(
                "Error - loop growth terminated but conditions for triangulation were never "
                "satisfied!\n");
            plot_2d(loop, face_file(m, "failed_patch_poly_2d.plot3").c_str());
            plot_3d(loop, face_file(m, "failed_patch_poly_3d.plot3").c_str());
            return -1;
        }
    }
}
