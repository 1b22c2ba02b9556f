// Interior sampling of a face: its outer loop's uv box is subdivided level by level while the
// estimated size, the curvature or the local boundary edge length ask for it; every final
// rectangle clear of the boundary gives one jittered sample, and a point just inside the middle of
// every boundary edge (its bulge) is added as well. Rectangles and samples are visited in creation
// order, so the same face gives the same samples on every run.
#include <float.h>
#include <math.h>
#include <nurbsolid/surface_services.h>
#include <stdio.h>
#include <zn/rand.h>

#include <algorithm>

#include "cdt_phases.h"

namespace {

constexpr double kEps = 2.3283064365386963e-10;

using BoxTree = zg::rtree::RTree<polyedge *, double, 2>;

struct Rect {
    double u_lo, u_hi, v_lo, v_hi;
};

// A cursor over the shared table of random values in [-0.5, 0.5).
class RandCursor {
  public:
    RandCursor() { restart(); }
    void restart() {
        pos_ = static_cast<int>((zn_rand_halftab[0] + 0.5) * (zn_randhalftabsize - 1));
    }
    double draw() {
        if (++pos_ >= zn_randhalftabsize) pos_ = 0;
        return zn_rand_halftab[pos_];
    }

  private:
    int pos_ = 0;
};

// What the subdivision needs to know of the face.
struct FaceInfo {
    const ON_Surface *surf = nullptr;
    bool planar = false;
    bool closed_u = false, closed_v = false;
    double U0 = 0, U1 = 0, V0 = 0, V1 = 0, DU = 0, DV = 0;
    // Iso-line lengths along u at v = V0, the middle and V1; along v at u = U0, the middle and U1
    double Lu[3] = {0, 0, 0}, Lv[3] = {0, 0, 0};
    double min_edge = DBL_MAX, max_edge = -DBL_MAX, max_chord_dev = -DBL_MAX;
    // How far a rectangle's middle may lie off the chords across it, and the cosine of the largest
    // turn of the normal across it (-1: none).
    double dev_max = -DBL_MAX, turn_cos = -1.0;
    const PolyedgeTree3d *tree3d = nullptr;
};

bool box_overlaps(const BoxTree &tree, const double min[2], const double max[2]) {
    bool hit = false;
    tree.search(min, max, [&hit](polyedge *const &, const BoxTree::Rect &) {
        hit = true;
        return false;
    });
    return hit;
}

// The length of a u iso-line at parameter v (or of a v iso-line at u), interpolated between the
// domain end nearer to it and the middle.
double iso_length(const double L[3], double lo, double hi, double c) {
    const bool low_end = fabs(c - lo) <= fabs(c - hi);
    const double end = low_end ? lo : hi;
    const double half = (hi - lo) / 2.0;
    const double t = half != 0.0 ? fabs(c - end) / half : 0.0;
    return (1.0 - t) * (low_end ? L[0] : L[2]) + t * L[1];
}

double distance_to_line(const ON_3dPoint &p, const ON_3dPoint &a, const ON_3dPoint &b) {
    const ON_Line line(a, b);
    return p.DistanceTo(line.ClosestPointTo(p));
}

// The local boundary edge length about the 3D segment PQ: false when no boundary edge is near.
bool local_edge_length(const FaceInfo &fi, const ON_3dPoint &P, const ON_3dPoint &Q, double &L) {
    const ON_3dPoint M = (P + Q) * 0.5;
    const ON_3dPoint a = M + (P - M) * 1.1, b = M + (Q - M) * 1.1;
    const double min[3] = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
    const double max[3] = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
    std::vector<polyedge *> found;
    size_t hits = 0;
    fi.tree3d->search(min, max, [&](polyedge *const &pe, const PolyedgeTree3d::Rect &) {
        hits++;
        if (std::find(found.begin(), found.end(), pe) == found.end()) found.push_back(pe);
        return true;
    });
    if (!hits) return false;
    if (hits >= 6) {
        L = fi.min_edge;
        return true;
    }
    L = fi.max_edge;
    const ON_BoundingBox search(ON_3dPoint(min[0], min[1], min[2]), ON_3dPoint(max[0], max[1], max[2]));
    for (const polyedge *pe : found) {
        if (!pe->bedge || !pe->bedge->p_start || !pe->bedge->p_end) continue;
        ON_BoundingBox box;
        box.Set(*pe->bedge->p_start, false);
        box.Set(*pe->bedge->p_end, true);
        ON_BoundingBox common;
        if (!common.Intersection(search, box)) continue;
        const double l = box.Diagonal().Length();
        if (l < L && l > 5e-4) L = l;
    }
    return true;
}

// True when p lies inside the face's trimmed region: a ray from p towards +u crosses the face's
// loop polygons an odd number of times. The leaves of the subdivision cover the outer loop's box,
// so those outside the loop, in the corners of a disk's square, are dropped here.
bool inside_loops(const PolyedgeTree2d &tree, const ON_2dPoint &p) {
    const double min[2] = {p.x, p.y}, max[2] = {DBL_MAX, p.y};
    std::vector<const polyedge *> seen;
    int crossings = 0;
    tree.search(min, max, [&](polyedge *const &pe, const PolyedgeTree2d::Rect &) {
        if (std::find(seen.begin(), seen.end(), pe) != seen.end()) return true;
        seen.push_back(pe);
        const ON_2dPoint &a = pe->polygon->points_2d[pe->v[0]];
        const ON_2dPoint &b = pe->polygon->points_2d[pe->v[1]];
        if ((a.y > p.y) != (b.y > p.y) && a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y) > p.x)
            crossings++;
        return true;
    });
    return crossings % 2 == 1;
}

bool eval(const ON_Surface *surf, double u, double v, ON_3dPoint &p, ON_3dVector &n) {
    return surface_EvNormal(surf, u, v, p, n, 0, nullptr);
}

bool eval(const ON_Surface *surf, double u, double v, ON_3dPoint &p) {
    ON_3dVector n;
    return eval(surf, u, v, p, n);
}

// True when two unit normals turn by more than the face's limit.
bool turns_too_far(const FaceInfo &fi, const ON_3dVector &a, const ON_3dVector &b) {
    return fi.turn_cos > -1.0 && vector_is_set(a) && vector_is_set(b) &&
           ON_DotProduct(a, b) < fi.turn_cos;
}

// Decides whether a rectangle of the given level is a leaf; otherwise appends its children.
bool subdivide(const FaceInfo &fi, const Rect &r, int level, std::vector<Rect> &children) {
    const double fu = (r.u_hi - r.u_lo) / fi.DU, fv = (r.v_hi - r.v_lo) / fi.DV;
    const double A_u = fu * iso_length(fi.Lu, fi.V0, fi.V1, r.v_lo);
    const double A_v = fv * iso_length(fi.Lv, fi.U0, fi.U1, r.u_lo);
    const double B_u = fu * iso_length(fi.Lu, fi.V0, fi.V1, r.v_hi);
    const double B_v = fv * iso_length(fi.Lv, fi.U0, fi.U1, r.u_hi);
    const double avg_u = (A_u + B_u) / 2.0, avg_v = (A_v + B_v) / 2.0;

    // A rectangle is thin one way only when it is thin along that way's whole span: one running
    // from pole to pole of a surface singular at both ends is thin at both of its edges, yet
    // widest across the middle of the domain.
    const double dev = 0.01 * fi.max_chord_dev;
    const double v_mid = fi.V0 + (fi.V1 - fi.V0) / 2.0, u_mid = fi.U0 + (fi.U1 - fi.U0) / 2.0;
    const bool thin_u =
        A_u < dev && B_u < dev && !(r.v_lo < v_mid && v_mid < r.v_hi && fu * fi.Lu[1] >= dev);
    const bool thin_v =
        A_v < dev && B_v < dev && !(r.u_lo < u_mid && u_mid < r.u_hi && fv * fi.Lv[1] >= dev);
    if (thin_u || thin_v || (avg_u < fi.min_edge && avg_v < fi.min_edge)) return true;

    bool su = false, sv = false;
    if (level == 0) su = sv = !fi.planar;
    if (level <= 1) {
        su = su || fi.closed_u;
        sv = sv || fi.closed_v;
    }
    if (avg_u > 2.0 * avg_v) su = true;
    if (avg_v > 2.0 * avg_u) sv = true;
    if (!(su && sv) && !fi.planar && avg_u > fi.max_edge && avg_v > fi.max_edge) su = sv = true;
    if (!(su && sv)) {
        ON_3dPoint c[4];
        if (eval(fi.surf, r.u_lo, r.v_lo, c[0]) && eval(fi.surf, r.u_hi, r.v_lo, c[1]) &&
            eval(fi.surf, r.u_hi, r.v_hi, c[2]) && eval(fi.surf, r.u_lo, r.v_hi, c[3])) {
            ON_BoundingBox box;
            for (int i = 0; i < 4; i++) box.Set(c[i], i > 0);
            double L = 0.0;
            if (local_edge_length(fi, box.m_min, box.m_max, L) && L > 0 && avg_u > L && avg_v > L)
                su = sv = true;
        }
    }
    const double um = (r.u_lo + r.u_hi) / 2.0, vm = (r.v_lo + r.v_hi) / 2.0;
    if (!(su && sv) && !fi.planar) {
        ON_3dPoint s, n, w, e, c;
        ON_3dVector ns, nn, nw, ne;
        if (eval(fi.surf, um, r.v_lo, s, ns) && eval(fi.surf, um, r.v_hi, n, nn) &&
            eval(fi.surf, r.u_lo, vm, w, nw) && eval(fi.surf, r.u_hi, vm, e, ne) &&
            eval(fi.surf, um, vm, c)) {
            if (distance_to_line(c, w, e) > fi.dev_max || turns_too_far(fi, nw, ne)) su = true;
            if (distance_to_line(c, s, n) > fi.dev_max || turns_too_far(fi, ns, nn)) sv = true;
        }
    }

    if (su && sv) {
        children.push_back({r.u_lo, um, r.v_lo, vm});
        children.push_back({r.u_lo, um, vm, r.v_hi});
        children.push_back({um, r.u_hi, r.v_lo, vm});
        children.push_back({um, r.u_hi, vm, r.v_hi});
    } else if (su) {
        children.push_back({r.u_lo, um, r.v_lo, r.v_hi});
        children.push_back({um, r.u_hi, r.v_lo, r.v_hi});
    } else if (sv) {
        children.push_back({r.u_lo, r.u_hi, r.v_lo, vm});
        children.push_back({r.u_lo, r.u_hi, vm, r.v_hi});
    } else {
        return true;
    }
    return false;
}

// Chord statistics of the outer loop's edge pieces.
void edge_statistics(ON_Brep_CDT_Context *s, FaceMesh &fmesh, FaceInfo &fi) {
    LoopPolygon &outer = fmesh.outer_loop;
    if (outer.edges.empty()) return;
    auto point_of = [&](int64_t pp) -> ON_3dPoint * {
        auto o = outer.poly_to_outer.find(pp);
        if (o == outer.poly_to_outer.end()) return nullptr;
        auto p3 = fmesh.p2d3d.find(o->second);
        if (p3 == fmesh.p2d3d.end() || p3->second < 0 ||
            p3->second >= static_cast<int64_t>(fmesh.points.size()))
            return nullptr;
        return fmesh.points[p3->second];
    };
    (void)s;
    polyedge *first = *outer.edges.begin();
    polyedge *pe = first;
    size_t steps = 0;
    do {
        if (++steps > outer.edges.size()) {
            fprintf(stderr, "\nsinfo_tol_calc: ERROR! encountered infinite loop\n");
            return;
        }
        const ON_3dPoint *p0 = point_of(pe->v[0]), *p1 = point_of(pe->v[1]);
        if (pe->bedge && p0 && p1) {
            const double c = p0->DistanceTo(*p1);
            fi.min_edge = std::min(fi.min_edge, c);
            fi.max_edge = std::max(fi.max_edge, c);
            const bedge_seg *seg = pe->bedge;
            if (seg->edge_type == 1 && pe->next && pe->next->bedge &&
                pe->next->bedge->edge_type == 1 && seg->nurbs_curve) {
                const ON_3dPoint m = seg->nurbs_curve->PointAt((seg->t_start + seg->t_end) / 2.0);
                fi.max_chord_dev = std::max(fi.max_chord_dev, distance_to_line(m, *p0, *p1));
            }
        }
        pe = pe->next;
    } while (pe && pe != first);
}

// Adds one sample to the face mesh with its 3D point and normal, all registered with the state.
void add_sample(ON_Brep_CDT_Context *s, FaceMesh &fmesh, const FaceInfo &fi, int face,
                const ON_2dPoint &uv, bool test_3d) {
    ON_3dPoint P;
    ON_3dVector N = ON_3dVector::UnsetVector;
    if (!surface_EvNormal(fi.surf, uv.x, uv.y, P, N, 0, nullptr)) {
        P = fi.surf->PointAt(uv.x, uv.y);
        N = ON_3dVector::UnsetVector;
    }
    if (test_3d) {
        const double min[3] = {P.x - kEps, P.y - kEps, P.z - kEps};
        const double max[3] = {P.x + kEps, P.y + kEps, P.z + kEps};
        bool hit = false;
        fi.tree3d->search(min, max, [&hit](polyedge *const &, const PolyedgeTree3d::Rect &) {
            hit = true;
            return false;
        });
        if (hit) return;
    }
    const int64_t i2 = fmesh.add_point_2d(uv.x, uv.y);
    fmesh.interior_points.insert(i2);
    if (fmesh.m_bRev && N.x != ON_UNSET_VALUE) N = -N;
    auto *point = new ON_3dPoint(P);
    auto *normal = new ON_3dPoint(N.x, N.y, N.z);
    const int64_t i3 = fmesh.add_point(point);
    const int64_t ni = fmesh.add_normal(normal);
    add_audited_point(s, point, face, -1, -1, uv.x, uv.y);
    add_audited_trim_point(s, normal, point, face, -1, -1, -1, uv.x, uv.y);
    fmesh.p2d3d[i2] = i3;
    fmesh.normal_map[i3] = ni;
}

}  // namespace

void sinfo_tol_calc(ON_Brep_CDT_Context *s, int face) {
    const ON_BrepFace *bface = s->work_brep->Face(face);
    if (!bface) return;
    FaceInfo fi;
    fi.surf = bface->SurfaceOf();
    double width = 0.0, height = 0.0;
    if (!fi.surf || !fi.surf->GetSurfaceSize(&width, &height) || width < kEps || height < kEps)
        return;

    ON_BoundingBox sbox;
    fi.surf->GetBoundingBox(sbox);
    const double sdiag = sbox.IsValid() ? sbox.Diagonal().Length() : 0.0;
    fi.planar = fi.surf->IsPlanar(nullptr, std::min(0.001 * sdiag, 0.05));
    fi.closed_u = fi.surf->IsClosed(0);
    fi.closed_v = fi.surf->IsClosed(1);
    const ON_Interval ud = fi.surf->Domain(0), vd = fi.surf->Domain(1);
    fi.U0 = ud[0];
    fi.U1 = ud[1];
    fi.V0 = vd[0];
    fi.V1 = vd[1];
    fi.DU = fabs(fi.U1 - fi.U0);
    fi.DV = fabs(fi.V1 - fi.V0);
    {
        const double um = (fi.U1 - fi.U0) / 2.0, vm = (fi.V1 - fi.V0) / 2.0;
        const double vs[3] = {fi.V0, vm, fi.V1}, us[3] = {fi.U0, um, fi.U1};
        for (int i = 0; i < 3; i++) {
            const ON_3dPoint a = fi.surf->PointAt(fi.U0, vs[i]), m = fi.surf->PointAt(um, vs[i]),
                             b = fi.surf->PointAt(fi.U1, vs[i]);
            fi.Lu[i] = a.DistanceTo(m) + m.DistanceTo(b);
            const ON_3dPoint c = fi.surf->PointAt(us[i], fi.V0), n = fi.surf->PointAt(us[i], vm),
                             d = fi.surf->PointAt(us[i], fi.V1);
            fi.Lv[i] = c.DistanceTo(n) + n.DistanceTo(d);
        }
    }
    const PolyedgeTree2d &tree2d = s->face_trees_2d[face];
    fi.tree3d = &s->face_trees_3d[face];

    // Boundary boxes and bulge points
    BoxTree boundary;
    std::vector<ON_2dPoint> s1, s2;
    std::vector<polyedge *> edges;
    cdt_face_polyedges(edges, s, face);
    // The edges draw their jitter in trim order, not in the address order the loops start at,
    // so that every run gives the same bulge samples
    std::vector<polyedge *> by_trim = edges;
    std::stable_sort(by_trim.begin(), by_trim.end(), [](const polyedge *a, const polyedge *b) {
        if (a->trim_index != b->trim_index) return a->trim_index < b->trim_index;
        return a->trim_start < b->trim_start;
    });
    RandCursor rnd;
    for (polyedge *pe : by_trim) {
        if (!pe->has_bulge) continue;
        const double d = pe->bbox.Diagonal().Length();
        const double r1 = rnd.draw(), r2 = rnd.draw();
        const ON_2dPoint cand(pe->bulge_point.x + r1 * 0.01 * d, pe->bulge_point.y + r2 * 0.01 * d);
        const double min[2] = {cand.x - kEps, cand.y - kEps}, max[2] = {cand.x + kEps, cand.y + kEps};
        bool refused = false;
        tree2d.search(min, max, [&](polyedge *const &other, const PolyedgeTree2d::Rect &) {
            if (other == pe) return true;
            const ON_BoundingBox &b = other->bbox;
            if (pe->bulge_point.x >= b.m_min.x && pe->bulge_point.x <= b.m_max.x &&
                pe->bulge_point.y >= b.m_min.y && pe->bulge_point.y <= b.m_max.y) {
                refused = true;
                return false;
            }
            return true;
        });
        if (refused) continue;
        boundary.insert(min, max, pe);
        s2.push_back(cand);
    }
    for (polyedge *pe : edges) {
        const ON_BrepTrim *trim = s->work_brep->Trim(pe->trim_index);
        if (!trim) continue;
        const ON_3dPoint sp = trim->PointAt(pe->trim_start);
        const double r = 0.25 * pe->bbox.Diagonal().Length();
        const double min[2] = {sp.x - r, sp.y - r}, max[2] = {sp.x + r, sp.y + r};
        boundary.insert(min, max, pe);
    }

    FaceMesh &fmesh = cdt_face_mesh(s, face);
    edge_statistics(s, fmesh, fi);
    // The surface is held to the boundary's deviation, and within the tolerances where the
    // boundary has no curved pieces to go by.
    fi.dev_max = fi.max_chord_dev;
    if (s->dist_max > 0 && !(fi.dev_max > 0 && fi.dev_max < s->dist_max)) fi.dev_max = s->dist_max;
    fi.turn_cos = s->turn_cos;

    // Level 0 from the outer loop's uv box, halved in the closed directions
    const ON_BrepLoop *outer = bface->OuterLoop();
    if (!outer) return;
    const ON_BoundingBox lbox = outer->BoundingBox();
    const double umin = lbox.m_min.x, umax = lbox.m_max.x, vmin = lbox.m_min.y, vmax = lbox.m_max.y;
    const double um = (umin + umax) / 2.0, vm = (vmin + vmax) / 2.0;
    std::vector<Rect> level;
    if (fi.closed_u && fi.closed_v) {
        level = {{umin, um, vmin, vm}, {um, umax, vmin, vm}, {umin, um, vm, vmax}, {um, umax, vm, vmax}};
    } else if (fi.closed_u) {
        level = {{umin, um, vmin, vmax}, {um, umax, vmin, vmax}};
    } else if (fi.closed_v) {
        level = {{umin, umax, vmin, vm}, {umin, umax, vm, vmax}};
    } else {
        level = {{umin, umax, vmin, vmax}};
    }

    std::vector<Rect> leaves;
    for (int depth = 0; !level.empty(); depth++) {
        std::vector<Rect> next;
        for (const Rect &r : level) {
            if (subdivide(fi, r, depth, next)) leaves.push_back(r);
        }
        level.swap(next);
    }

    // One jittered sample per leaf clear of the boundary
    rnd.restart();
    for (const Rect &r : leaves) {
        const double cu = (r.u_lo + r.u_hi) / 2.0, cv = (r.v_lo + r.v_hi) / 2.0;
        const double su = r.u_hi - r.u_lo, sv = r.v_hi - r.v_lo;
        const double r1 = rnd.draw(), r2 = rnd.draw();
        const double min[2] = {r.u_lo, r.v_lo}, max[2] = {r.u_hi, r.v_hi};
        if (!box_overlaps(boundary, min, max)) s1.emplace_back(cu + r1 * 0.3 * su, cv + r2 * 0.3 * sv);
    }

    // Samples too near the boundary are dropped
    std::vector<ON_2dPoint> kept;
    for (const ON_2dPoint &p : s1) {
        const double min[2] = {p.x - kEps, p.y - kEps}, max[2] = {p.x + kEps, p.y + kEps};
        if (box_overlaps(boundary, min, max) || !inside_loops(tree2d, p)) continue;
        bool rejected = false;
        tree2d.search(min, max, [&](polyedge *const &pe, const PolyedgeTree2d::Rect &) {
            const ON_2dPoint &a = pe->polygon->points_2d[pe->v[0]];
            const ON_2dPoint &b = pe->polygon->points_2d[pe->v[1]];
            const ON_Line line(ON_3dPoint(a.x, a.y, 0.0), ON_3dPoint(b.x, b.y, 0.0));
            const ON_3dPoint p3(p.x, p.y, 0.0);
            double t = 0.0;
            if (!line.ClosestPointTo(p3, &t) || t < 0.0 || t > 1.0) return true;
            // Without a bulge point there is nothing to measure against
            if (!pe->has_bulge) return true;
            const ON_3dPoint bulge(pe->bulge_point.x, pe->bulge_point.y, 0.0);
            if (p3.DistanceTo(line.PointAt(t)) < bulge.DistanceTo(line.ClosestPointTo(bulge))) {
                rejected = true;
                return false;
            }
            return true;
        });
        if (!rejected) kept.push_back(p);
    }

    for (const ON_2dPoint &p : kept) add_sample(s, fmesh, fi, face, p, true);
    for (const ON_2dPoint &p : s2) add_sample(s, fmesh, fi, face, p, false);
}
