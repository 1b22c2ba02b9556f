// New triangulation of a patch enclosed by a repair loop: the patch is flattened by a mean-value
// map onto an ellipse (or, failing that, onto its best-fit plane), triangulated, and turned to
// agree with the surface and with the triangles around it.
#include <math.h>
#include <nurbsolid/cdt_repair.h>
#include <zg/obr.h>
#include <zu/log.h>

#include <algorithm>
#include <array>

namespace {

// kZeroTol decides when the ring's extent or a vertex normal is too short to divide by or to
// average; kSmall does the same for edge lengths and for the two products in half_angle_tan.
constexpr double kZeroTol = 2.3283064365386963e-10;
constexpr double kSmall = 1e-10;

// Reverses the winding of every triangle of the set.
void reverse_all(std::set<MeshTriangle> &tris) {
    std::set<MeshTriangle> flipped;
    // Elements of a std::set cannot be changed in place, so each triangle is copied, turned and
    // put into a second set. Swapping the last two corners turns (4, 7, 9) into (4, 9, 7).
    for (MeshTriangle t : tris) {
        std::swap(t.v[1], t.v[2]);
        flipped.insert(t);
    }
    tris.swap(flipped);
}

// Whether the loop's ring closes after exactly as many steps as it has edges.
bool ring_points(LoopPolygon &loop, std::vector<int64_t> &ring) {
    ring.clear();
    if (loop.edges.empty()) return false;
    polyedge *first = *loop.edges.begin();
    polyedge *pe = first;
    do {
        // Stops a chain of next links that runs into a cycle without coming back to first. With 4
        // edges a fifth point can still be pushed, and the step after it gives up.
        if (ring.size() > loop.edges.size()) return false;
        ring.push_back(pe->v[0]);
        pe = pe->next;
    } while (pe && pe != first);
    // A null link ends the walk with pe different from first. A ring that closes too early, say
    // after 3 steps of 5 edges, fails on the count.
    return pe == first && ring.size() == loop.edges.size();
}

// The loop's point for mesh point p.
int64_t loop_point(LoopPolygon &loop, int64_t p) {
    // A point without an entry comes back unchanged, so the result need not be an index into
    // points_2d; the writers of points_2d check its range first.
    auto it = loop.outer_to_poly.find(p);
    return it == loop.outer_to_poly.end() ? p : it->second;
}

// Tangent of half the angle between a and b.
double half_angle_tan(const ON_3dVector &a, const ON_3dVector &b) {
    // Uses tan(x/2) = sin x / (1 + cos x) with both parts multiplied by the two lengths, so the
    // vectors need not be unit length. Perpendicular unit vectors give 1 / (0 + 1) = 1, the
    // tangent of 45 degrees.
    const double cross = ON_CrossProduct(a, b).Length();
    const double denom = ON_DotProduct(a, b) + a.Length() * b.Length();
    // Must come before the cross test: for opposite vectors both values vanish, and the half angle
    // of 90 degrees needs a huge finite value, not 0.
    if (denom <= kSmall) return 1e10;
    if (cross <= kSmall) return 0.0;
    return cross / denom;
}

// Only empties both triangle sets, so that the loop.cdt() run afterwards does not start with
// triangles of an earlier attempt.
void triangulate_fresh(LoopPolygon &loop) {
    loop.tris.clear();
    loop.poly_tris.clear();
}

}  // namespace

// Spreads the ring over the unit circle with angles proportional to the 3D length walked along it.
// A square of side 1 has s = 0, 1, 2, 3 and total 4, hence angles of 0, 90, 180 and 270 degrees.
// uv is indexed by position in the ring, not by index into pts.
bool boundary_circle_map(const std::vector<ON_3dPoint> &pts, const std::vector<uint32_t> &ring,
                         std::vector<ON_2dPoint> &uv) {
    const size_t n = ring.size();
    if (n < 3) return false;
    std::vector<double> s(n, 0.0);
    double total = 0.0;
    for (size_t j = 1; j <= n; j++) {
        total += pts[ring[j - 1]].DistanceTo(pts[ring[j % n]]);
        // The closing chord back to the first point counts in total only; it has no start position
        // of its own to record.
        if (j < n) s[j] = total;
    }
    // Written as a negation so that a NaN length is refused along with a ring whose points all
    // coincide.
    if (!(total > 0.0)) return false;
    uv.assign(n, ON_2dPoint(0.0, 0.0));
    uv[0] = ON_2dPoint(1.0, 0.0);
    for (size_t j = 1; j < n; j++) {
        const double a = 2.0 * ON_PI * s[j] / total;
        uv[j] = ON_2dPoint(cos(a), sin(a));
    }
    return true;
}

// Conjugate gradients for a symmetric matrix that holds each off-diagonal pair once. It stops when
// the residual has shrunk to 1e-8 of the right-hand side or after cap steps, and x then holds the
// latest iterate.
void cg_solve(size_t n, const std::map<std::pair<uint32_t, uint32_t>, double> &matrix,
              const std::vector<double> &rhs, std::vector<double> &x, size_t cap) {
    x.assign(n, 0.0);
    if (!n) return;
    auto apply = [&matrix, n](const std::vector<double> &in, std::vector<double> &out) {
        out.assign(n, 0.0);
        for (const auto &entry : matrix) {
            const uint32_t i = entry.first.first, j = entry.first.second;
            out[i] += entry.second * in[j];
            // Mirrors the stored entry: (0, 1) = -2 adds -2 * in[1] to out[0] and -2 * in[0] to
            // out[1]. A caller that stored (1, 0) as well would have the pair counted twice.
            if (i != j) out[j] += entry.second * in[i];
        }
    };
    auto dot = [n](const std::vector<double> &a, const std::vector<double> &b) {
        double sum = 0.0;
        for (size_t i = 0; i < n; i++) sum += a[i] * b[i];
        return sum;
    };
    // x starts at zero, so the first residual and the first direction are the right-hand side
    // itself. If that is all zero, the loop ends at once with x = 0.
    std::vector<double> r = rhs, p = rhs, ap;
    const double stop = 1e-8 * sqrt(dot(rhs, rhs));
    double rr = dot(r, r);
    for (size_t it = 0; it < cap; it++) {
        if (sqrt(rr) <= stop) break;
        apply(p, ap);
        const double pap = dot(p, ap);
        // Guards the division below; x keeps the values of the last completed step.
        if (pap == 0.0 || !isfinite(pap)) break;
        const double alpha = rr / pap;
        for (size_t i = 0; i < n; i++) {
            x[i] += alpha * p[i];
            r[i] -= alpha * ap[i];
        }
        const double rr_new = dot(r, r);
        const double beta = rr_new / rr;
        rr = rr_new;
        for (size_t i = 0; i < n; i++) p[i] = r[i] + beta * p[i];
    }
}

// Returns (eligible, flipped). Triangles with a corner at a singularity are in neither number, so
// eligible can be smaller than tris.size(), even zero.
std::pair<size_t, size_t> fold_over_count(FaceMesh &m, const std::set<MeshTriangle> &tris) {
    size_t eligible = 0, flipped = 0;
    for (const MeshTriangle &t : tris) {
        if (m.singularities.count(t.v[0]) || m.singularities.count(t.v[1]) ||
            m.singularities.count(t.v[2])) {
            continue;
        }
        eligible++;
        if (ON_DotProduct(m.tnorm(t), tri_surface_normal(m, t)) < 0.0) flipped++;
    }
    return {eligible, flipped};
}

// Despite its name this solves a mean-value system over loop.visited_tris, the triangulation about
// to be replaced. patch_cdt has already checked that the ring closes. Each false return leaves
// points_2d as it was on entry.
bool lscm_reproject(FaceMesh &m, LoopPolygon &loop) {
    // Local numbering: the boundary ring first, then the corners of the patch inside it
    std::vector<int64_t> ring;
    ring_points(loop, ring);
    std::map<int64_t, uint32_t> local;
    std::vector<int64_t> mesh_of;
    auto local_index = [&local, &mesh_of](int64_t p) {
        auto it = local.find(p);
        if (it != local.end()) return it->second;
        const uint32_t ind = static_cast<uint32_t>(mesh_of.size());
        local[p] = ind;
        mesh_of.push_back(p);
        return ind;
    };
    // The ring has to be numbered before any triangle corner, because "index below nb" is the test
    // for a boundary point further down. A mesh point met twice on the ring gets one index, so nb
    // can be smaller than the ring.
    for (int64_t lp : ring) local_index(loop.poly_to_outer.count(lp) ? loop.poly_to_outer[lp] : lp);
    const size_t nb = mesh_of.size();
    std::vector<std::array<uint32_t, 3>> tris;
    for (const MeshTriangle &t : loop.visited_tris) {
        bool ok = true;
        for (int64_t p : t.v) ok = ok && p >= 0 && p < static_cast<int64_t>(m.points.size());
        if (!ok) continue;
        tris.push_back({local_index(t.v[0]), local_index(t.v[1]), local_index(t.v[2])});
    }
    for (int64_t g : loop.reached_gap_verts) {
        // A gap point that is neither on the ring nor a corner of a visited triangle would have no
        // equation, and so no place in the map.
        if (!local.count(g)) return false;
    }
    const size_t ni = mesh_of.size() - nb;
    std::vector<ON_3dPoint> pts;
    for (int64_t p : mesh_of) {
        const bool ok = p >= 0 && p < static_cast<int64_t>(m.points.size()) && m.points[p];
        // The origin stands in for a missing point to keep pts aligned with the local indices.
        pts.push_back(ok ? *m.points[p] : ON_3dPoint(0.0, 0.0, 0.0));
    }

    // Ellipse ratio from the boundary's extents
    double ellipse_b = 1.0;
    if (nb) {
        ON_BoundingBox box;
        for (size_t i = 0; i < nb; i++) box.Set(pts[i], i > 0);
        double ext[3] = {box.m_max.x - box.m_min.x, box.m_max.y - box.m_min.y,
                         box.m_max.z - box.m_min.z};
        std::sort(ext, ext + 3);
        // The middle extent over the largest, but at least 0.2: extents 1, 4, 10 give 0.4, while
        // 1, 1, 10 give 0.1, raised to 0.2. This keeps the ellipse from collapsing for a long thin
        // loop.
        if (ext[2] > kZeroTol) ellipse_b = std::max(0.2, ext[1] / ext[2]);
    }

    // The boundary onto the unit circle
    std::vector<uint32_t> ring_local(nb);
    for (size_t i = 0; i < nb; i++) ring_local[i] = static_cast<uint32_t>(i);
    std::vector<ON_2dPoint> buv;
    if (!boundary_circle_map(pts, ring_local, buv)) {
        zu_log(
            "lscm_reproject: f_id=%d mean-value parameterization failed (int_verts=%zu "
            "tris=%zu bnd=%zu)\n",
            m.face_id, ni, tris.size(), nb);
        return false;
    }

    // The interior points from the mean-value system
    std::vector<double> u(ni, 0.0), v(ni, 0.0);
    if (ni && !tris.empty()) {
        std::map<std::pair<uint32_t, uint32_t>, double> a;
        std::vector<double> bu(ni, 0.0), bv(ni, 0.0);
        for (const auto &t : tris) {
            for (int k = 0; k < 3; k++) {
                const uint32_t i = t[k], j = t[(k + 1) % 3], o = t[(k + 2) % 3];
                const double len = pts[i].DistanceTo(pts[j]);
                if (len <= kSmall) continue;
                const double ti = half_angle_tan(pts[j] - pts[i], pts[o] - pts[i]);
                const double tj = half_angle_tan(pts[i] - pts[j], pts[o] - pts[j]);
                // Averaging the tangents at both ends makes the weight equal seen from i or from
                // j, which gives the symmetric matrix cg_solve needs. An edge between two
                // triangles collects a share from each.
                const double w = (ti + tj) / (2.0 * len);
                if (!(w > 0.0)) continue;
                const bool ii = i >= nb, ji = j >= nb;
                if (ii) a[{i - nb, i - nb}] += w;
                if (ji) a[{j - nb, j - nb}] += w;
                if (ii && ji) {
                    // Smaller index first, so both directions of an edge land in the one entry
                    // that cg_solve mirrors.
                    a[{std::min(i, j) - static_cast<uint32_t>(nb),
                       std::max(i, j) - static_cast<uint32_t>(nb)}] -= w;
                } else if (ii) {
                    // A boundary neighbour has a known position, so its term moves to the
                    // right-hand side. Edges with both ends on the boundary add nothing.
                    bu[i - nb] += w * buv[j].x;
                    bv[i - nb] += w * buv[j].y;
                } else if (ji) {
                    bu[j - nb] += w * buv[i].x;
                    bv[j - nb] += w * buv[i].y;
                }
            }
        }
        // Both coordinates share one matrix and differ only in the right-hand side.
        cg_solve(ni, a, bu, u, 20 * ni);
        cg_solve(ni, a, bv, v, 20 * ni);
    }

    // Write the flattening, squeezed to the ellipse
    const std::vector<ON_2dPoint> saved = loop.points_2d;
    auto put = [&loop](int64_t p, double x, double y) {
        const int64_t lp = loop_point(loop, p);
        if (lp >= 0 && lp < static_cast<int64_t>(loop.points_2d.size()))
            loop.points_2d[lp] = ON_2dPoint(x, y);
    };
    const double vs = ellipse_b < 0.999 ? ellipse_b : 1.0;
    for (size_t i = 0; i < nb; i++) put(mesh_of[i], buv[i].x, buv[i].y * vs);
    for (size_t i = 0; i < ni; i++) put(mesh_of[nb + i], u[i], v[i] * vs);

    // The flattened loop must still be one simple ring holding every reached gap point
    bool ok = loop.edges.size() > 2 && loop.closed();
    for (int64_t g : loop.reached_gap_verts) {
        if (!ok) break;
        const int64_t lp = loop_point(loop, g);
        if (lp < 0 || lp >= static_cast<int64_t>(loop.points_2d.size())) {
            ok = false;
            break;
        }
        const ON_2dPoint q = loop.points_2d[lp];
        // The limit is 1.02 squared, so a point may lie 2 percent outside the ellipse. With
        // ellipse_b = 0.5, (0, 0.5) gives 1 and passes; (0.8, 0.4) gives 1.28 and fails. A NaN
        // coordinate fails too.
        ok = q.x * q.x + q.y * q.y / (ellipse_b * ellipse_b) <= 1.0404;
    }
    if (!ok) {
        zu_log("lscm_reproject: f_id=%d validation failed (closed=%d ellipse_b=%.3f)\n", m.face_id,
               loop.closed() ? 1 : 0, ellipse_b);
        loop.points_2d = saved;
        return false;
    }
    return true;
}

// Reports nothing to the caller: if the fit or the final check fails, points_2d stays as it was
// and the next loop.cdt() works on those coordinates.
void best_fit_plane(FaceMesh &m, LoopPolygon &loop) {
    // The patch points: the loop's edge ends and the gap points it reached
    std::set<int64_t> patch;
    for (const polyedge *pe : loop.edges) {
        for (int64_t lp : pe->v) {
            auto it = loop.poly_to_outer.find(lp);
            patch.insert(it == loop.poly_to_outer.end() ? lp : it->second);
        }
    }
    patch.insert(loop.reached_gap_verts.begin(), loop.reached_gap_verts.end());
    std::set<ON_3dPoint *> seen;
    std::vector<int64_t> distinct;
    for (int64_t p : patch) {
        if (p < 0 || p >= static_cast<int64_t>(m.points.size()) || !m.points[p]) continue;
        // Different mesh indices can share one point object; comparing pointers keeps such a point
        // from weighing twice in the fit and in the mean normal.
        if (seen.insert(m.points[p]).second) distinct.push_back(p);
    }

    // The mean surface normal, or the loop's reference normal
    ON_3dVector mean(0.0, 0.0, 0.0);
    int count = 0;
    for (int64_t p : distinct) {
        const ON_3dVector n = vertex_surface_normal(m, p);
        if (n.Length() > kZeroTol) {
            mean += n;
            count++;
        }
    }
    mean = count ? mean * (1.0 / count) : loop.ref_normal;

    std::vector<point_t> fit(distinct.size());
    for (size_t i = 0; i < distinct.size(); i++) {
        const ON_3dPoint &q = *m.points[distinct[i]];
        fit[i][0] = q.x;
        fit[i][1] = q.y;
        fit[i][2] = q.z;
    }
    point_t center;
    vect_t normal;
    if (fit.empty() || zg_fit_plane(center, normal, fit.size(), fit.data()) != 0) return;
    ON_3dVector pn(normal[0], normal[1], normal[2]);
    // A fitted plane has no preferred side, so the mean normal picks it. Only the sign of the
    // product matters, hence mean is never normalised.
    if (ON_DotProduct(pn, mean) < 0.0) pn = -pn;
    const ON_Plane plane(ON_3dPoint(center[0], center[1], center[2]), pn);

    // Every mesh point in plane coordinates
    const std::vector<ON_2dPoint> saved = loop.points_2d;
    for (size_t i = 0; i < m.points.size(); i++) {
        const int64_t lp = loop_point(loop, static_cast<int64_t>(i));
        if (lp < 0 || lp >= static_cast<int64_t>(loop.points_2d.size()) || !m.points[i]) continue;
        double s = 0.0, t = 0.0;
        plane.ClosestPointTo(*m.points[i], &s, &t);
        loop.points_2d[lp] = ON_2dPoint(s, t);
    }

    bool ok = loop.edges.size() > 2 && loop.closed();
    for (int64_t g : loop.reached_gap_verts) {
        if (!ok) break;
        ok = loop.point_in_polygon(loop_point(loop, g), false);
    }
    if (ok) {
        // Replaced only together with the coordinates, so a rejected plane is not recorded for a
        // flattening that was undone.
        loop.projection_plane = plane;
    } else {
        loop.points_2d = saved;
    }
}

// Leaves the new triangles, in mesh point numbers, in loop.tris. False means that the last
// triangulation tried has failed; doubtful orientation alone is never a failure.
bool patch_cdt(FaceMesh &m, LoopPolygon &loop) {
    const std::vector<ON_2dPoint> saved = loop.points_2d;
    bool plane_used = false;

    // Flatten: the mean-value map where the ring allows it, else the plane
    std::vector<int64_t> ring;
    if (loop.edges.size() < 3 || !ring_points(loop, ring) || ring.size() < 3) {
        best_fit_plane(m, loop);
        plane_used = true;
    } else if (!lscm_reproject(m, loop)) {
        loop.points_2d = saved;
        best_fit_plane(m, loop);
        plane_used = true;
    }

    // Triangulate, falling back on the plane once
    triangulate_fresh(loop);
    if (!loop.cdt()) {
        if (plane_used) return false;
        zu_log("lscm CDT failed on f_id=%d, retrying with best_fit_plane\n", m.face_id);
        loop.points_2d = saved;
        triangulate_fresh(loop);
        best_fit_plane(m, loop);
        plane_used = true;
        if (!loop.cdt()) return false;
    }

    // A partial fold-over of the mean-value map is tried once more on the plane
    std::pair<size_t, size_t> fc = fold_over_count(m, loop.tris);
    // Only a minority of flipped triangles points to a folded map; a majority means the whole
    // patch faces the wrong way, which the reversal below cures. With 9 eligible, 1 to 4 flipped
    // cause a retry and 5 or more do not.
    if (!plane_used && fc.second > 0 && fc.second <= fc.first / 2) {
        zu_log(
            "lscm fold-over on f_id=%d (flip=%zu/%zu eligible/%zu total), retrying with "
            "best_fit_plane\n",
            m.face_id, fc.second, fc.first, loop.tris.size());
        const std::set<MeshTriangle> kept_tris = loop.tris;
        const std::set<MeshTriangle> kept_poly = loop.poly_tris;
        const std::vector<ON_2dPoint> kept_pts = loop.points_2d;
        loop.points_2d = saved;
        triangulate_fresh(loop);
        best_fit_plane(m, loop);
        if (!loop.cdt()) {
            zu_log("best_fit_plane CDT also failed on f_id=%d, using LSCM result\n", m.face_id);
            // Triangles and flattened coordinates belong to the same attempt and are put back
            // together.
            loop.points_2d = kept_pts;
            loop.tris = kept_tris;
            loop.poly_tris = kept_poly;
        }
        // Counted again because loop.tris may now come from the plane, and the orientation test
        // must judge the set that is kept.
        fc = fold_over_count(m, loop.tris);
    }

    // Orientation against the surface
    if (fc.first > 0 && fc.second > fc.first / 2) {
        reverse_all(loop.tris);
        zu_log("flipping tris\n");
    } else if (fc.second > 0 && fc.second != loop.tris.size()) {
        zu_log("NOT flipping tris, adding %zd flipped tris\n", fc.second);
    } else {
        zu_log("NOT flipping tris, OK\n");
    }

    // Orientation against the triangles around the patch
    int inconsistent = 0, consistent = 0;
    for (const polyedge *pe : loop.edges) {
        // The edge holds loop point numbers, while uedge_triangles and loop.tris are searched by
        // mesh point numbers.
        const int64_t a =
            loop.poly_to_outer.count(pe->v[0]) ? loop.poly_to_outer[pe->v[0]] : pe->v[0];
        const int64_t b =
            loop.poly_to_outer.count(pe->v[1]) ? loop.poly_to_outer[pe->v[1]] : pe->v[1];
        const MeshTriangle *outside = nullptr;
        auto ut = m.uedge_triangles.find(uedge(a, b));
        if (ut != m.uedge_triangles.end()) {
            for (int64_t id : ut->second) {
                // Visited triangles are the ones being replaced, so the first one not among them
                // is the neighbour that stays.
                if (!loop.visited_tris.count(m.triangles_vect[id])) {
                    outside = &m.triangles_vect[id];
                    break;
                }
            }
        }
        const MeshTriangle *inside = nullptr;
        for (const MeshTriangle &t : loop.tris) {
            const std::set<uedge> ue = tri_uedges(t);
            if (ue.count(uedge(a, b))) {
                inside = &t;
                break;
            }
        }
        // An edge without a triangle on both sides, such as one on the border of the mesh, casts
        // no vote.
        if (!outside || !inside) continue;
        auto runs = [a, b](const MeshTriangle &t) {
            for (int k = 0; k < 3; k++) {
                if (t.v[k] == a && t.v[(k + 1) % 3] == b) return 1;
                if (t.v[k] == b && t.v[(k + 1) % 3] == a) return -1;
            }
            return 0;
        };
        // Neighbours wound alike run their shared edge in opposite directions: (a, b, c) outside
        // gives 1 and (b, a, d) inside gives -1, which is consistent.
        if (runs(*outside) == -runs(*inside)) {
            consistent++;
        } else {
            inconsistent++;
        }
    }
    // This vote comes last and so overrules the surface test: 3 inconsistent against 2 consistent
    // edges turn the patch again, while a tie leaves it alone.
    if (inconsistent > 0 && inconsistent > consistent) {
        reverse_all(loop.tris);
        zu_log("boundary-neighbor flip on f_id=%d (inconsistent=%d consistent=%d)\n", m.face_id,
               inconsistent, consistent);
    }
    return true;
}
