// The status of a solid: closed, consistently oriented, 2-manifold at every vertex, no triangle
// of no area and no two triangles crossing. The geometric tests use exact orientation
// predicates; candidate pairs come from a uniform grid over the triangles' boxes.

#include <math.h>
#include <zg/predicates/predicates.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <unordered_map>

#include "mesh_bool_private.h"
#include "mesh_box_tree.h"

namespace zarvik::mesh_bool {
namespace {

using zg::pred::orient2d;
using zg::pred::orient3d;

const double *pt(const Solid &s, uint32_t v) {
    return &s.pos[3 * (size_t)v];
}

// Drops coordinate `axis` of p into q.
void project(double q[2], const double *p, int axis) {
    q[0] = p[(axis + 1) % 3];
    q[1] = p[(axis + 2) % 3];
}

// The coordinate axis along which the triangle's normal is largest.
int dominant_axis(const double *a, const double *b, const double *c) {
    const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const double w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                         u[0] * w[1] - u[1] * w[0]};
    int axis = 0;
    for (int k = 1; k < 3; k++)
        if (fabs(n[k]) > fabs(n[axis])) axis = k;
    return axis;
}

bool collinear(const double *a, const double *b, const double *c) {
    for (int axis = 0; axis < 3; axis++) {
        double pa[2], pb[2], pc[2];
        project(pa, a, axis);
        project(pb, b, axis);
        project(pc, c, axis);
        if (orient2d(pa, pb, pc) != 0) return false;
    }
    return true;
}

// Whether the 2D segments pq and rs cross at a point inside both.
bool segments_cross_2d(const double *p, const double *q, const double *r, const double *s) {
    return orient2d(p, q, r) * orient2d(p, q, s) < 0 && orient2d(r, s, p) * orient2d(r, s, q) < 0;
}

// Whether 2D point p lies strictly inside the triangle abc (of either winding).
bool inside_triangle_2d(const double *p, const double *a, const double *b, const double *c) {
    const int o1 = orient2d(a, b, p), o2 = orient2d(b, c, p), o3 = orient2d(c, a, p);
    return (o1 > 0 && o2 > 0 && o3 > 0) || (o1 < 0 && o2 < 0 && o3 < 0);
}

double dist_sq(const double *a, const double *b) {
    double d2 = 0;
    for (int c = 0; c < 3; c++) d2 += (a[c] - b[c]) * (a[c] - b[c]);
    return d2;
}

// Squared distance from p to the segment ab.
double seg_dist_sq(const double *p, const double *a, const double *b) {
    double ab[3], ap[3], len2 = 0, proj = 0;
    for (int c = 0; c < 3; c++) {
        ab[c] = b[c] - a[c];
        ap[c] = p[c] - a[c];
        len2 += ab[c] * ab[c];
        proj += ab[c] * ap[c];
    }
    const double t = len2 > 0 ? std::min(1.0, std::max(0.0, proj / len2)) : 0.0;
    double d2 = 0;
    for (int c = 0; c < 3; c++) d2 += (ap[c] - t * ab[c]) * (ap[c] - t * ab[c]);
    return d2;
}

// Whether some part of the 2D segment pq lies inside the triangle xyz shrunk by eps.
bool reaches_inside_2d(const double *p, const double *q, const double *x, const double *y, const double *z,
                       double eps) {
    const double *t[3] = {x, y, z};
    const double turn = (y[0] - x[0]) * (z[1] - x[1]) - (y[1] - x[1]) * (z[0] - x[0]);
    double lo = 0, hi = 1;
    for (int k = 0; k < 3; k++) {
        const double *a = t[k], *b = t[(k + 1) % 3];
        double n[2] = {-(b[1] - a[1]), b[0] - a[0]};  // inward for a counter-clockwise triangle
        if (turn < 0) n[0] = -n[0], n[1] = -n[1];
        const double len = sqrt(n[0] * n[0] + n[1] * n[1]);
        if (!(len > 0)) return false;
        n[0] /= len, n[1] /= len;
        // n . (p + s (q - p) - a) >= eps
        const double f0 = n[0] * (p[0] - a[0]) + n[1] * (p[1] - a[1]) - eps;
        const double df = n[0] * (q[0] - p[0]) + n[1] * (q[1] - p[1]);
        if (df == 0) {
            if (f0 < 0) return false;
            continue;
        }
        const double s = -f0 / df;
        if (df > 0)
            lo = std::max(lo, s);
        else
            hi = std::min(hi, s);
        if (lo > hi) return false;
    }
    return lo <= hi;
}

// Whether the segment pq passes through the inside of the triangle xyz. Touching (an end on
// the triangle, the segment along an edge or through a corner) does not count: surfaces that
// cross always have a segment that passes through.
bool segment_meets_triangle(const double *p, const double *q, const double *x, const double *y,
                            const double *z, double eps) {
    const int s1 = orient3d(x, y, z, p), s2 = orient3d(x, y, z, q);
    if (s1 == 0 && s2 == 0) {
        const int axis = dominant_axis(x, y, z);
        double pp[2], pq[2], px[2], py[2], pz[2];
        project(pp, p, axis);
        project(pq, q, axis);
        project(px, x, axis);
        project(py, y, axis);
        project(pz, z, axis);
        if (!(inside_triangle_2d(pp, px, py, pz) || inside_triangle_2d(pq, px, py, pz) ||
              segments_cross_2d(pp, pq, px, py) || segments_cross_2d(pp, pq, py, pz) ||
              segments_cross_2d(pp, pq, pz, px)))
            return false;
        // Only an overlap reaching more than eps inside the triangle counts: rounding of
        // constructed points leaves coplanar neighbours overlapping by far less.
        return reaches_inside_2d(pp, pq, px, py, pz, eps);
    }
    if (s1 * s2 >= 0) return false;
    const int t1 = orient3d(p, q, x, y), t2 = orient3d(p, q, y, z), t3 = orient3d(p, q, z, x);
    if (!((t1 > 0 && t2 > 0 && t3 > 0) || (t1 < 0 && t2 < 0 && t3 < 0))) return false;
    // A crossing within eps of the segment's ends or of the triangle's edges is rounding at a
    // place where the surfaces only touch.
    double n[3], dp = 0, dq = 0;
    {
        const double u[3] = {y[0] - x[0], y[1] - x[1], y[2] - x[2]};
        const double w[3] = {z[0] - x[0], z[1] - x[1], z[2] - x[2]};
        n[0] = u[1] * w[2] - u[2] * w[1];
        n[1] = u[2] * w[0] - u[0] * w[2];
        n[2] = u[0] * w[1] - u[1] * w[0];
        for (int c = 0; c < 3; c++) {
            dp += n[c] * (p[c] - x[c]);
            dq += n[c] * (q[c] - x[c]);
        }
    }
    double t = dp - dq != 0 ? dp / (dp - dq) : 0.5;
    t = std::min(1.0, std::max(0.0, t));
    double at[3];
    for (int c = 0; c < 3; c++) at[c] = p[c] + t * (q[c] - p[c]);
    const double eps_sq = eps * eps;
    if (dist_sq(at, p) <= eps_sq || dist_sq(at, q) <= eps_sq) return false;
    if (seg_dist_sq(at, x, y) <= eps_sq || seg_dist_sq(at, y, z) <= eps_sq ||
        seg_dist_sq(at, z, x) <= eps_sq)
        return false;
    return true;
}

// Whether ray c from apex v lies strictly inside the sector from ray a to ray b (turning
// counter-clockwise, less than half a turn).
bool strictly_inside_sector(const double *v, const double *a, const double *b, const double *c) {
    return orient2d(v, a, c) > 0 && orient2d(v, c, b) > 0;
}

// Whether triangles t and u, which share no corner index, meet.
bool disjoint_pair_meets(const double *t[3], const double *u[3], double eps) {
    for (int k = 0; k < 3; k++) {
        if (segment_meets_triangle(t[k], t[(k + 1) % 3], u[0], u[1], u[2], eps)) return true;
        if (segment_meets_triangle(u[k], u[(k + 1) % 3], t[0], t[1], t[2], eps)) return true;
    }
    return false;
}

// Whether triangles (v, a, b) and (v, c, d), sharing only the corner v, meet anywhere else.
bool vertex_pair_meets(const double *v, const double *a, const double *b, const double *c,
                       const double *d, double eps) {
    if (orient3d(v, a, b, c) == 0 && orient3d(v, a, b, d) == 0) {
        // Coplanar: the two sectors at v overlap.
        const int axis = dominant_axis(v, a, b);
        double pv[2], pa[2], pb[2], pc[2], pd[2];
        project(pv, v, axis);
        project(pa, a, axis);
        project(pb, b, axis);
        project(pc, c, axis);
        project(pd, d, axis);
        double *s1a = pa, *s1b = pb, *s2a = pc, *s2b = pd;
        if (orient2d(pv, pa, pb) < 0) std::swap(s1a, s1b);
        if (orient2d(pv, pc, pd) < 0) std::swap(s2a, s2b);
        if (strictly_inside_sector(pv, s1a, s1b, s2a) || strictly_inside_sector(pv, s1a, s1b, s2b) ||
            strictly_inside_sector(pv, s2a, s2b, s1a) || strictly_inside_sector(pv, s2a, s2b, s1b))
            return true;
        // Sectors with the same two bounding rays coincide.
        return orient2d(pv, s1a, s2a) == 0 && orient2d(pv, s1b, s2b) == 0 &&
               (s1a[0] - pv[0]) * (s2a[0] - pv[0]) + (s1a[1] - pv[1]) * (s2a[1] - pv[1]) > 0;
    }
    return segment_meets_triangle(a, b, v, c, d, eps) || segment_meets_triangle(c, d, v, a, b, eps);
}

// Whether triangles (p, q, a) and (q, p, b) (or (p, q, b)), sharing the edge pq, fold onto
// each other.
bool edge_pair_meets(const double *p, const double *q, const double *a, const double *b) {
    // The test in 2D first: it is cheap, and the two corners of a flat pair lie on either side.
    const int axis = dominant_axis(p, q, a);
    double pp[2], pq[2], pa[2], pb[2];
    project(pp, p, axis);
    project(pq, q, axis);
    project(pa, a, axis);
    project(pb, b, axis);
    return orient2d(pp, pq, pa) == orient2d(pp, pq, pb) && orient3d(p, q, a, b) == 0;
}

// Whether some edge of the 2D triangle t (of either winding, not flat) has all of u strictly
// on its outer side.
bool edge_separates_2d(const double t[3][2], const double u[3][2]) {
    const int turn = orient2d(t[0], t[1], t[2]);
    if (turn == 0) return false;
    for (int k = 0; k < 3; k++) {
        bool all_out = true;
        for (int m = 0; m < 3 && all_out; m++)
            all_out = orient2d(t[k], t[(k + 1) % 3], u[m]) == -turn;
        if (all_out) return true;
    }
    return false;
}

// Whether ray c from apex v lies in the closed sector from ray a to ray b (counter-clockwise,
// less than half a turn).
bool in_closed_sector(const double *v, const double *a, const double *b, const double *c) {
    return orient2d(v, a, c) >= 0 && orient2d(v, c, b) >= 0;
}

// Whether the triangles' shadows along the dominant axis of the first show that they cannot
// meet beyond their shared corners. Shadows apart mean solids apart. Two triangles that share
// one corner have shadows that meet only there when neither shadow is flat and neither
// sector at the corner holds a ray of the other: the shadow of a triangle that is not flat
// covers each of its points once, so the corner is all that they share. Most pairs tested
// lie side by side in one plane (a flat face cut into triangles), where the exact tests in 3D
// are the slowest, so these exact tests in 2D go first; what they cannot settle goes on.
bool shadows_apart(const Solid &s, const uint32_t *t, const uint32_t *u, int shared,
                   const int ti[3], const int ui[3]) {
    const int axis = dominant_axis(pt(s, t[0]), pt(s, t[1]), pt(s, t[2]));
    double tp[3][2], up[3][2];
    for (int k = 0; k < 3; k++) {
        project(tp[k], pt(s, t[k]), axis);
        project(up[k], pt(s, u[k]), axis);
    }
    if (shared == 0) return edge_separates_2d(tp, up) || edge_separates_2d(up, tp);
    if (shared != 1) return false;
    const int a = ti[0], b = ui[0];
    const double *v = tp[a], *t1 = tp[(a + 1) % 3], *t2 = tp[(a + 2) % 3];
    const double *u1 = up[(b + 1) % 3], *u2 = up[(b + 2) % 3];
    const int ot = orient2d(v, t1, t2), ou = orient2d(v, u1, u2);
    if (ot == 0 || ou == 0) return false;
    if (ot < 0) std::swap(t1, t2);
    if (ou < 0) std::swap(u1, u2);
    return !in_closed_sector(v, t1, t2, u1) && !in_closed_sector(v, t1, t2, u2) &&
           !in_closed_sector(v, u1, u2, t1) && !in_closed_sector(v, u1, u2, t2);
}

// Whether triangles i and j of s meet beyond the corners they share.
bool pair_meets(const Solid &s, size_t i, size_t j, double eps) {
    const uint32_t *t = &s.tri[3 * i], *u = &s.tri[3 * j];
    int shared = 0, ti[3], ui[3];
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            if (t[a] == u[b]) {
                ti[shared] = a;
                ui[shared] = b;
                shared++;
            }
    if (shadows_apart(s, t, u, shared, ti, ui)) return false;
    if (shared == 0) {
        const double *tp[3] = {pt(s, t[0]), pt(s, t[1]), pt(s, t[2])};
        const double *up[3] = {pt(s, u[0]), pt(s, u[1]), pt(s, u[2])};
        return disjoint_pair_meets(tp, up, eps);
    }
    if (shared == 1) {
        const int a = ti[0], b = ui[0];
        return vertex_pair_meets(pt(s, t[a]), pt(s, t[(a + 1) % 3]), pt(s, t[(a + 2) % 3]),
                                 pt(s, u[(b + 1) % 3]), pt(s, u[(b + 2) % 3]), eps);
    }
    if (shared == 2) {
        const int ta = 3 - ti[0] - ti[1], ua = 3 - ui[0] - ui[1];
        return edge_pair_meets(pt(s, t[ti[0]]), pt(s, t[ti[1]]), pt(s, t[ta]), pt(s, u[ua]));
    }
    return true;
}

uint64_t edge_key(uint32_t a, uint32_t b) {
    return ((uint64_t)a << 32) | b;
}

// Closed, consistently oriented and a single fan of triangles around every vertex. The
// half-edges (3 t + k runs from corner k of triangle t to corner k + 1) are listed by the vertex
// they leave, so that each finds its twin among the few that leave its end, without a table of
// all edges.
bool manifold_topology(const Solid &s) {
    const size_t n = s.num_tri(), nh = 3 * n, nv = s.pos.size() / 3;
    if (nh > UINT32_MAX) return false;
    auto from = [&](uint32_t h) { return s.tri[h]; };
    auto to = [&](uint32_t h) { return s.tri[h % 3 == 2 ? h - 2 : h + 1]; };
    std::vector<uint32_t> start(nv + 1, 0), out(nh);
    for (size_t i = 0; i < n; i++) {
        const uint32_t *t = &s.tri[3 * i];
        if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2]) return false;
        for (int k = 0; k < 3; k++) start[t[k] + 1]++;
    }
    for (size_t v = 0; v < nv; v++) start[v + 1] += start[v];
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t h = 0; h < nh; h++) out[fill[from(h)]++] = h;
    }
    // Each directed edge's reverse once; each directed edge once, as its reverse's reverse.
    std::vector<uint32_t> twin(nh);
    for (uint32_t h = 0; h < nh; h++) {
        const uint32_t a = from(h), b = to(h);
        uint32_t found = UINT32_MAX;
        for (uint32_t i = start[b]; i < start[b + 1]; i++)
            if (to(out[i]) == a) {
                if (found != UINT32_MAX) return false;
                found = out[i];
            }
        if (found == UINT32_MAX) return false;
        twin[h] = found;
    }
    for (uint32_t h = 0; h < nh; h++)
        if (twin[twin[h]] != h) return false;
    // Walk the fan around each vertex from one of its half-edges; it must reach them all.
    for (uint32_t v = 0; v < nv; v++) {
        const uint32_t uses = start[v + 1] - start[v];
        if (!uses) continue;
        const uint32_t first = out[start[v]];
        uint32_t h = first, steps = 0;
        do {
            const uint32_t in = h % 3 == 0 ? h + 2 : h - 1;  // the triangle's edge into v
            h = twin[in];
            if (++steps > uses) return false;
        } while (h != first);
        if (steps != uses) return false;
    }
    return true;
}

// Removes the pairs of triangles that run over the same three corners in opposite directions.
// Such a pair encloses nothing: removing both takes one use of each of their edges in either
// direction, so what was closed and consistently oriented stays so, and the volume does not
// change. A union reads back so where a face's corner runs, within the tolerance of its plane,
// over a sliver of a neighbouring face: the sliver's triangle comes back from both faces.
void drop_opposed_pairs(Solid &s) {
    struct Entry {
        std::array<uint32_t, 3> corners;  // ascending
        bool forward;                     // the triangle runs through them in ascending order
        uint32_t tri;
        bool operator<(const Entry &o) const {
            return corners != o.corners ? corners < o.corners : tri < o.tri;
        }
    };
    std::vector<Entry> entries;
    entries.reserve(s.num_tri());
    for (size_t i = 0; i < s.num_tri(); i++) {
        const uint32_t *t = &s.tri[3 * i];
        const int k = t[0] < t[1] ? (t[0] < t[2] ? 0 : 2) : (t[1] < t[2] ? 1 : 2);
        const uint32_t a = t[k], b = t[(k + 1) % 3], c = t[(k + 2) % 3];
        entries.push_back({{a, std::min(b, c), std::max(b, c)}, b < c, (uint32_t)i});
    }
    std::sort(entries.begin(), entries.end());
    std::vector<char> drop(s.num_tri(), 0);
    bool any = false;
    for (size_t lo = 0, hi; lo < entries.size(); lo = hi) {
        for (hi = lo + 1; hi < entries.size() && entries[hi].corners == entries[lo].corners; hi++) {
        }
        if (hi - lo < 2) continue;
        std::vector<uint32_t> ways[2];
        for (size_t j = lo; j < hi; j++) ways[entries[j].forward].push_back(entries[j].tri);
        for (size_t j = 0; j < std::min(ways[0].size(), ways[1].size()); j++) {
            drop[ways[0][j]] = drop[ways[1][j]] = 1;
            any = true;
        }
    }
    if (!any) return;
    std::vector<uint32_t> kept;
    kept.reserve(s.tri.size());
    for (size_t i = 0; i < s.num_tri(); i++)
        if (!drop[i]) kept.insert(kept.end(), &s.tri[3 * i], &s.tri[3 * i] + 3);
    s.tri.swap(kept);
}

}  // namespace

bool crossings_near(const Solid &s, const std::vector<uint32_t> &suspect) {
    const size_t n = s.num_tri();
    if (suspect.empty() || n < 2) return false;
    double diag_sq = 0;
    for (int c = 0; c < 3; c++) diag_sq += (s.hi[c] - s.lo[c]) * (s.hi[c] - s.lo[c]);
    const double eps = 1e-9 * sqrt(diag_sq);
    auto box_of = [&](size_t t) {
        Box b;
        for (int c = 0; c < 3; c++) b.lo[c] = b.hi[c] = pt(s, s.tri[3 * t])[c];
        for (int k = 1; k < 3; k++)
            for (int c = 0; c < 3; c++) {
                const double x = pt(s, s.tri[3 * t + k])[c];
                b.lo[c] = std::min(b.lo[c], x);
                b.hi[c] = std::max(b.hi[c], x);
            }
        return b;
    };
    // The suspects in one tree and the other triangles that meet the suspects' box in another:
    // the pairs within the first, and those across the two. A pair of suspects is tested with
    // the lower one first, a suspect and another triangle with the other first.
    std::vector<char> is_suspect(n, 0);
    Box all = box_of(suspect[0]);
    for (uint32_t t : suspect) {
        is_suspect[t] = 1;
        const Box b = box_of(t);
        for (int c = 0; c < 3; c++) {
            all.lo[c] = std::min(all.lo[c], b.lo[c]);
            all.hi[c] = std::max(all.hi[c], b.hi[c]);
        }
    }
    std::vector<uint32_t> others;
    for (uint32_t t = 0; t < n; t++)
        if (!is_suspect[t] && box_of(t).meets(all)) others.push_back(t);
    auto tree_of = [&](const std::vector<uint32_t> &tris, std::vector<Box> *boxes) {
        boxes->resize(tris.size());
        std::vector<uint32_t> ids(tris.size());
        for (uint32_t j = 0; j < tris.size(); j++) {
            (*boxes)[j] = box_of(tris[j]);
            ids[j] = j;
        }
        return BoxTree(*boxes, std::move(ids));
    };
    std::vector<Box> suspect_boxes, other_boxes;
    const BoxTree suspects = tree_of(suspect, &suspect_boxes);
    if (suspects.self_pairs([&](uint32_t i, uint32_t j) {
            const uint32_t t = suspect[i], u = suspect[j];
            return t != u && pair_meets(s, std::min(t, u), std::max(t, u), eps);
        }))
        return true;
    const BoxTree rest = tree_of(others, &other_boxes);
    return rest.pairs_with(suspects, [&](uint32_t i, uint32_t j) {
        return pair_meets(s, others[i], suspect[j], eps);
    });
}

bool corners_collinear(const double *a, const double *b, const double *c) {
    return collinear(a, b, c);
}

void drop_opposite_pairs(Solid &s) {
    drop_opposed_pairs(s);
}

void flip_degenerate(Solid &s) {
    // A triangle whose corners lie on one line, or whose middle corner lies within rounding of
    // the edge joining the other two, has that edge as its longest: the edge is flipped against
    // the neighbour across it, which splits the neighbour at the middle corner. A triangulation
    // of faces with corners along their edges leaves such triangles, and one made of a straight
    // run of corners that rounding bent the wrong way folds onto its neighbour. Each pass flips
    // what it can; a few passes settle chains. Pairs of triangles over the same corners facing
    // opposite ways go first.
    drop_opposed_pairs(s);
    double diag_sq = 0;
    for (int c = 0; c < 3; c++) diag_sq += (s.hi[c] - s.lo[c]) * (s.hi[c] - s.lo[c]);
    const double eps_sq = 1e-18 * diag_sq;  // (1e-9 of the box diagonal) squared
    for (int pass = 0; pass < 8; pass++) {
        std::unordered_map<uint64_t, uint32_t> half;
        half.reserve(s.tri.size());
        for (size_t i = 0; i < s.num_tri(); i++)
            for (int k = 0; k < 3; k++)
                half[edge_key(s.tri[3 * i + k], s.tri[3 * i + (k + 1) % 3])] = (uint32_t)i;
        std::vector<char> touched(s.num_tri(), 0);
        bool flipped = false, left = false;
        for (size_t i = 0; i < s.num_tri(); i++) {
            uint32_t *t = &s.tri[3 * i];
            if (touched[i]) continue;
            // The middle corner is the one facing the longest edge.
            int mid = 0;
            double longest = -1;
            for (int k = 0; k < 3; k++) {
                const double d2 = dist_sq(pt(s, t[(k + 1) % 3]), pt(s, t[(k + 2) % 3]));
                if (d2 > longest) longest = d2, mid = k;
            }
            const uint32_t c = t[mid], a = t[(mid + 1) % 3], b = t[(mid + 2) % 3];
            if (!collinear(pt(s, c), pt(s, a), pt(s, b)) &&
                !(seg_dist_sq(pt(s, c), pt(s, a), pt(s, b)) <= eps_sq))
                continue;
            left = true;
            auto it = half.find(edge_key(b, a));
            if (it == half.end() || touched[it->second] || it->second == i) continue;
            uint32_t *u = &s.tri[3 * (size_t)it->second];
            const int ka = u[0] == a ? 0 : u[1] == a ? 1 : 2;
            const uint32_t d = u[(ka + 1) % 3];  // u is (a, d, b) rotated
            if (d == c || half.count(edge_key(c, d)) || half.count(edge_key(d, c))) continue;
            // (a, b, c) and (b, a, d) become (a, d, c) and (d, b, c).
            t[0] = a, t[1] = d, t[2] = c;
            u[0] = d, u[1] = b, u[2] = c;
            touched[i] = touched[it->second] = 1;
            flipped = true;
        }
        if (!flipped || !left) return;
    }
}

void Solid::compute_box() {
    const size_t nv = pos.size() / 3;
    for (int c = 0; c < 3; c++) {
        lo[c] = nv ? pos[c] : 0.0;
        hi[c] = lo[c];
    }
    for (size_t v = 1; v < nv; v++)
        for (int c = 0; c < 3; c++) {
            lo[c] = std::min(lo[c], pos[3 * v + c]);
            hi[c] = std::max(hi[c], pos[3 * v + c]);
        }
}

Error check_solid(const Solid &s, Check check) {
    if (s.empty()) return Error::NoError;
    for (double x : s.pos)
        if (!std::isfinite(x)) return Error::NonFiniteVertex;
    if (!manifold_topology(s)) return Error::NotManifold;
    for (size_t i = 0; i < s.num_tri(); i++)
        if (collinear(pt(s, s.tri[3 * i]), pt(s, s.tri[3 * i + 1]), pt(s, s.tri[3 * i + 2])))
            return Error::DegenerateTriangle;
    if (check == Check::Full) {
        std::vector<uint32_t> every(s.num_tri());
        std::iota(every.begin(), every.end(), 0u);
        if (crossings_near(s, every)) return Error::SelfIntersection;
    }
    return Error::NoError;
}

Error made_status(const Solid &s, const std::vector<uint32_t> &made) {
    if (s.empty()) return Error::NoError;
    for (double x : s.pos)
        if (!std::isfinite(x)) return Error::NonFiniteVertex;
    if (!manifold_topology(s)) return Error::NotManifold;
    for (uint32_t i : made)
        if (collinear(pt(s, s.tri[3 * i]), pt(s, s.tri[3 * i + 1]), pt(s, s.tri[3 * i + 2])))
            return Error::DegenerateTriangle;
    return crossings_near(s, made) ? Error::SelfIntersection : Error::NoError;
}

void finish_solid(Solid &s, Check check) {
    compact_solid(s);
    // A solid already in error (a boolean that found an operand open) stays so.
    if (s.status == Error::NoError) s.status = check_solid(s, check);
}

void compact_solid(Solid &s) {
    const size_t nv = s.pos.size() / 3;
    std::vector<uint32_t> renumber(nv, UINT32_MAX);
    for (uint32_t v : s.tri) renumber[v] = 0;
    uint32_t next = 0;
    for (size_t v = 0; v < nv; v++) {
        if (renumber[v] == UINT32_MAX) continue;
        renumber[v] = next;
        for (int c = 0; c < 3; c++) s.pos[3 * (size_t)next + c] = s.pos[3 * v + c];
        next++;
    }
    s.pos.resize(3 * (size_t)next);
    for (uint32_t &v : s.tri) v = renumber[v];
    s.compute_box();
}

}  // namespace zarvik::mesh_bool
