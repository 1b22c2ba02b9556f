// Surface/surface intersection: the joint subdivision of the two surfaces' patches, with
// triangle seeds and four-variable Newton steps onto points of the crossing.

#include "intersect/surface_surface_private.h"

namespace ssx {

// ---- Patch subdivision and intersection points

// ON_Plane::CreateFromPoints, inline and step for step: the x axis along PQ, the y axis the part
// of PR across it (taken twice), the normal their cross product, and the equation from the unit
// normal, left as it was when the normal has no direction.
bool plane_through(const ON_3dPoint &P, const ON_3dPoint &Q, const ON_3dPoint &R, ON_Plane &plane) {
    const ON_3dVector x_dir(Q.x - P.x, Q.y - P.y, Q.z - P.z), y_dir(R.x - P.x, R.y - P.y, R.z - P.z);
    plane.origin = P;
    ON_3dVector xaxis = x_dir;
    if (!unitize(xaxis)) xaxis = ON_3dVector(0.0, 0.0, 0.0);
    ON_3dVector yaxis = y_dir - xaxis * (y_dir * xaxis);
    bool ok = !xaxis.IsZero() && unitize(yaxis);
    if (ok) {
        yaxis = yaxis - xaxis * (yaxis * xaxis);
        ok = unitize(yaxis);
    }
    ON_3dVector zaxis = cross_product(xaxis, yaxis);
    ok = unitize(zaxis) && ok;
    plane.xaxis = xaxis;
    plane.yaxis = yaxis;
    plane.zaxis = zaxis;
    ON_3dVector n = zaxis;
    if (unitize(n)) {
        plane.plane_equation.x = n.x;
        plane.plane_equation.y = n.y;
        plane.plane_equation.z = n.z;
        plane.plane_equation.d = -(n.x * P.x + n.y * P.y + n.z * P.z);
    }
    return ok;
}

struct PatchTriangle {
    ON_3dPoint p[3];
    ON_2dPoint uv[3];
    ON_Plane plane;
    // The plane is made when a test first needs it; has_plane is false for a triangle too thin
    // to span one.
    bool plane_made = false, has_plane = false;
    double normal_length = 0;  // of the plane's normal
    void make_plane() {
        if (plane_made) return;
        plane_made = true;
        has_plane = plane_through(p[0], p[1], p[2], plane);
        normal_length = bk_vector_length(plane.zaxis.x, plane.zaxis.y, plane.zaxis.z);
    }
    double lo[3], hi[3];     // the corners' box
    double size = 0;         // the largest sum of a corner's absolute coordinates
};

// The node's children, with pieces or, where boxes_only allows and split_for_boxes can, without.
void subsurface_children(Subsurface *node, std::vector<Subsurface *> &out, bool boxes_only = false) {
    out.clear();
    if ((boxes_only && split_for_boxes(node) == 0) || node->Split() == 0)
        out.assign(node->m_kids, node->m_kids + 4);
    else
        out.push_back(node);
}


// Points of a surface by their exact parameters: neighbouring patches share corners.
class SurfacePoints {
  public:
    explicit SurfacePoints(const ON_Surface *surf) : m_surf(surf) {}
    // Room for n points without growing.
    void reserve(size_t n) {
        m_numbers.reserve(n);
        m_points.reserve(n);
    }
    ON_3dPoint at(const ON_2dPoint &uv) {
        const auto [k, fresh] =
            m_numbers.number(std::bit_cast<unsigned long long>(uv.x), std::bit_cast<unsigned long long>(uv.y));
        if (fresh) m_points.push_back(m_surf->PointAt(uv.x, uv.y));
        return m_points[k];
    }

  private:
    const ON_Surface *m_surf;
    KeyNumbers m_numbers;
    std::vector<ON_3dPoint> m_points;
};

void triangulate_patch(const Subsurface *node, SurfacePoints &surf, PatchTriangle tri[2]) {
    const ON_2dPoint c00(node->m_udom.Min(), node->m_vdom.Min()), c01(node->m_udom.Min(), node->m_vdom.Max());
    const ON_2dPoint c10(node->m_udom.Max(), node->m_vdom.Min()), c11(node->m_udom.Max(), node->m_vdom.Max());
    const ON_2dPoint corners[2][3] = {{c00, c01, c10}, {c01, c10, c11}};
    const ON_3dPoint p01 = surf.at(c01), p10 = surf.at(c10);
    const ON_3dPoint points[2][3] = {{surf.at(c00), p01, p10}, {p01, p10, surf.at(c11)}};
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 3; ++k) {
            tri[t].uv[k] = corners[t][k];
            tri[t].p[k] = points[t][k];
        }
        tri[t].plane_made = tri[t].has_plane = false;
        tri[t].size = 0;
        for (int i = 0; i < 3; ++i) {
            tri[t].lo[i] = min_of(tri[t].p[0][i], min_of(tri[t].p[1][i], tri[t].p[2][i]));
            tri[t].hi[i] = max_of(tri[t].p[0][i], max_of(tri[t].p[1][i], tri[t].p[2][i]));
        }
        for (int k = 0; k < 3; ++k)
            tri[t].size = max_of(tri[t].size, std::fabs(tri[t].p[k].x) + std::fabs(tri[t].p[k].y) + std::fabs(tri[t].p[k].z));
    }
}

ON_3dPoint barycentric_coordinates(const ON_3dPoint &p0, const ON_3dPoint &p1, const ON_3dPoint &p2,
                                   const ON_3dPoint &x) {
    const ON_3dVector c0 = p0 - p2, c1 = p1 - p2, r = x - p2;
    static const int rows[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto &row : rows) {
        double a = 0, b = 0, pivot = 0;
        if (ON_Solve2x2(c0[row[0]], c1[row[0]], c0[row[1]], c1[row[1]], r[row[0]], r[row[1]], &a, &b, &pivot) == 2)
            return {a, b, 1.0 - a - b};
    }
    return ON_3dPoint::UnsetPoint;
}

// The feet of points on a line, as ON_Line::ClosestPointTo and ON_Line::PointAt find them,
// inline, with the line's direction worked out once.
class LineFeet {
  public:
    explicit LineFeet(const ON_Line &line)
        : m_from(line.from), m_to(line.to),
          m_dir(line.to.x - line.from.x, line.to.y - line.from.y, line.to.z - line.from.z), m_dd(m_dir * m_dir) {}
    // The parameter of p's foot (0 on a line of no length).
    double param(const ON_3dPoint &p) const {
        if (!(m_dd > 0.0)) return 0.0;
        const ON_3dVector from_p(p.x - m_from.x, p.y - m_from.y, p.z - m_from.z);
        const ON_3dVector to_p(p.x - m_to.x, p.y - m_to.y, p.z - m_to.z);
        if (from_p * from_p <= to_p * to_p) return (from_p * m_dir) / m_dd;
        return 1.0 + (to_p * m_dir) / m_dd;
    }
    ON_3dPoint at(double t) const {
        const double s = 1.0 - t;
        return {m_from.x == m_to.x ? m_from.x : s * m_from.x + t * m_to.x,
                m_from.y == m_to.y ? m_from.y : s * m_from.y + t * m_to.y,
                m_from.z == m_to.z ? m_from.z : s * m_from.z + t * m_to.z};
    }

  private:
    ON_3dPoint m_from, m_to;
    ON_3dVector m_dir;
    double m_dd;
};

// The crossings of a triangle's edges with the line (up to three, count of them in found);
// false when there are fewer than two.
bool triangle_line_crossings(const ON_3dPoint p[3], const double s[3], const LineFeet &line, double out[3],
                             int &found) {
    static const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    // Each corner's foot on the line, worked out once for the edges that share it.
    double t[3] = {0, 0, 0}, d[3] = {0, 0, 0};
    bool known[3] = {false, false, false};
    auto foot = [&](int k) {
        if (known[k]) return;
        known[k] = true;
        t[k] = line.param(p[k]);
        const ON_3dPoint f = line.at(t[k]);
        d[k] = bk_vector_length(f.x - p[k].x, f.y - p[k].y, f.z - p[k].z);
    };
    found = 0;
    for (int e = 0; e < 3; ++e) {
        if (e == 2 && found >= 2) break;
        const int i = edges[e][0], j = edges[e][1];
        if (!(s[i] * s[j] < kZeroTol)) continue;
        foot(i);
        foot(j);
        const double ti = t[i], tj = t[j], di = d[i], dj = d[j];
        if (di + dj < 1e-77) {
            if (e == 2) return false;
            continue;
        }
        out[found++] = ti + di / (di + dj) * (tj - ti);
    }
    return found >= 2;
}

// True when the three points lie on one side of the plane, farther from it than the rounding
// of the side test below could reach. The side values there are the distances from the plane
// divided by the sine of the planes' angle (at least that of one degree) up to the rounding of
// the common line, some 1e-13 of the coordinates' size; the margin keeps far above it and above
// the zero tolerance that test counts with.
bool clear_of_plane(const ON_Plane &plane, const ON_3dPoint p[3]) {
    double size = std::fabs(plane.origin.x) + std::fabs(plane.origin.y) + std::fabs(plane.origin.z);
    for (int k = 0; k < 3; ++k) size = max_of(size, std::fabs(p[k].x) + std::fabs(p[k].y) + std::fabs(p[k].z));
    const double margin = 1e-9 * (1.0 + size);
    const double d0 = plane.plane_equation.ValueAt(p[0]), d1 = plane.plane_equation.ValueAt(p[1]),
                 d2 = plane.plane_equation.ValueAt(p[2]);
    return (d0 > margin && d1 > margin && d2 > margin) || (d0 < -margin && d1 < -margin && d2 < -margin);
}

// True when the triangles' boxes lie apart by more than the test below can bridge. Its point
// lies on the planes' common line between crossings of both triangles' edges with it. A
// crossing lies on its edge, or, for an edge with both ends on one side whose side values
// multiply to less than the zero tolerance, within twice the nearer end's distance from the
// line (below the square root of the zero tolerance, 1.6e-5) of it; so the point lies within
// 3.1e-5 of both triangles, and the margin keeps well above that and above the rounding of
// the coordinates.
bool boxes_apart(const PatchTriangle &ta, const PatchTriangle &tb) {
    const double margin = 1e-4 + 1e-9 * max_of(ta.size, tb.size);
    for (int i = 0; i < 3; ++i)
        if (ta.lo[i] - tb.hi[i] > margin || tb.lo[i] - ta.hi[i] > margin) return true;
    return false;
}

bool triangle_intersection(PatchTriangle &ta, PatchTriangle &tb, ON_3dPoint &x) {
    if (boxes_apart(ta, tb)) return false;
    ta.make_plane();
    tb.make_plane();
    if (!ta.has_plane || !tb.has_plane) return false;
    const ON_Plane &pa = ta.plane, &pb = tb.plane;
    if (parallel_within_angle(pa.zaxis, ta.normal_length, pb.zaxis, tb.normal_length)) {
        if (std::fabs(pa.DistanceTo(pb.origin)) >= kZeroTol) return false;
        static const int edges[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        ON_3dPoint sum(0, 0, 0);
        int count = 0;
        for (const auto &ea : edges)
            for (const auto &eb : edges) {
                const ON_Line la(ta.p[ea[0]], ta.p[ea[1]]), lb(tb.p[eb[0]], tb.p[eb[1]]);
                double a = 0, b = 0;
                if (ON_IntersectLineLine(la, lb, &a, &b, kZeroTol, true)) {
                    sum += la.PointAt(a);
                    ++count;
                }
            }
        if (count == 0) return false;
        x = sum / count;
        return true;
    }
    // Quick refusal: a triangle clear of the other's plane has all its corners on one side of the
    // planes' common line as well, the side test below gives no crossing.
    if (clear_of_plane(pb, ta.p) || clear_of_plane(pa, tb.p)) return false;
    ON_Line line;
    if (!ON_Intersect(pa, pb, line)) return false;
    // The line's direction and its cross products with the normals (ON_Line::Direction and
    // ON_CrossProduct), inline.
    const ON_3dVector dir(line.to.x - line.from.x, line.to.y - line.from.y, line.to.z - line.from.z);
    const ON_3dVector va = cross_product(pa.zaxis, dir), vb = cross_product(pb.zaxis, dir);
    double sa[3], sb[3];
    int pos_a = 0, pos_b = 0;
    for (int k = 0; k < 3; ++k) {
        // (p - line.from) * v, inline.
        sa[k] = ON_3dVector(ta.p[k].x - line.from.x, ta.p[k].y - line.from.y, ta.p[k].z - line.from.z) * va;
        sb[k] = ON_3dVector(tb.p[k].x - line.from.x, tb.p[k].y - line.from.y, tb.p[k].z - line.from.z) * vb;
        pos_a += sa[k] >= kZeroTol;
        pos_b += sb[k] >= kZeroTol;
    }
    if (pos_a == 0 || pos_a == 3 || pos_b == 0 || pos_b == 3) return false;
    double ca[3], cb[3];
    int na = 0, nb = 0;
    const LineFeet feet(line);
    if (!triangle_line_crossings(ta.p, sa, feet, ca, na) || !triangle_line_crossings(tb.p, sb, feet, cb, nb))
        return false;
    const double lo = std::max(std::min(ca[0], ca[1]), std::min(cb[0], cb[1]));
    const double hi = std::min(std::max(ca[0], ca[1]), std::max(cb[0], cb[1]));
    if (lo > hi) return false;
    x = line.PointAt(0.5 * (lo + hi));
    return true;
}

// Newton steps from (ua, va) on A and (ub, vb) on B towards a point of their crossing, each the
// least step that closes the gap to first order; the parameters may leave the domains.
void newton_steps(const ON_Surface &A, const ON_Surface &B, double &ua, double &va, double &ub, double &vb) {
    double last_change = 4.4942328371557893e307;
    for (int i = 0; i < kMaxNewtonSteps && last_change > kZeroTol; ++i) {
        ON_3dPoint pa, pb;
        ON_3dVector au, av, bu, bv;
        if (!A.Ev1Der(ua, va, pa, au, av) || !B.Ev1Der(ub, vb, pb, bu, bv)) break;
        const ON_3dVector cols[4] = {au, av, bu * -1.0, bv * -1.0};
        double m[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (const auto &col : cols) sum += col[r] * col[c];
                m[r][c] = sum;
            }
        if (!invert_small(m, 0.0)) break;
        const ON_3dVector f = pa - pb;
        double mf[3];
        for (int r = 0; r < 3; ++r) mf[r] = m[r][0] * f.x + m[r][1] * f.y + m[r][2] * f.z;
        double step[4];
        for (int k = 0; k < 4; ++k) step[k] = cols[k].x * mf[0] + cols[k].y * mf[1] + cols[k].z * mf[2];
        ua -= step[0];
        va -= step[1];
        ub -= step[2];
        vb -= step[3];
        last_change = std::fabs(step[0]) + std::fabs(step[1]) + std::fabs(step[2]) + std::fabs(step[3]);
    }
}

void newton_surface_surface(const ON_Surface &A, const ON_Surface &B, double &ua, double &va, double &ub, double &vb) {
    newton_steps(A, B, ua, va, ub, vb);
    ua = clamp_to(A.Domain(0), ua);
    va = clamp_to(A.Domain(1), va);
    ub = clamp_to(B.Domain(0), ub);
    vb = clamp_to(B.Domain(1), vb);
}

bool rect_inside_overlap(const SsxState &st, const Subsurface *a) {
    if (st.loops.empty()) return false;
    const double d = st.tolA;
    const ON_2dPoint lo(a->m_udom.Min() + d, a->m_vdom.Min() + d), hi(a->m_udom.Max() - d, a->m_vdom.Max() - d);
    const ON_2dPoint centre((lo.x + hi.x) / 2, (lo.y + hi.y) / 2);
    const ON_BoundingBox rbox(ON_3dPoint(lo.x, lo.y, 0), ON_3dPoint(hi.x, hi.y, 0));
    for (const auto &rec : st.loops) {
        if (rec->m_type != Overlapevent::outer || rec->IsRectCrossed(lo, hi) || !rec->m_box.Includes(rbox) ||
            !rec->IsPointIn(centre))
            continue;
        bool clear = true;
        for (const Overlapevent *h : rec->m_inside) {
            if (h->m_type != Overlapevent::inner) continue;
            clear = clear && !h->IsRectCrossed(lo, hi) && !h->IsPointIn(centre) && !rbox.Includes(h->m_box);
        }
        if (clear) return true;
    }
    return false;
}

// The bound on the coordinates of a surface's points, |x| + |y| + |z|, over every node of a tree whose
// pieces lie in the boxes of their control points, each over its node's parameter rectangle: a
// tree of a NURBS surface with positive weights, rooted at a copy of the whole surface. Zero
// for any other tree.
double hull_tree_size(const ON_Surface *surf, const Subsurface *root) {
    if (!surf || !root->m_srf || typeid(*surf) != typeid(ON_NurbsSurface) ||
        typeid(*root->m_srf) != typeid(ON_NurbsSurface))
        return 0.0;
    const auto &s = static_cast<const ON_NurbsSurface &>(*surf);
    const auto &r = static_cast<const ON_NurbsSurface &>(*root->m_srf);
    if (s.m_dim != 3 || !s.m_cv || !s.m_knot[0] || !s.m_knot[1] || r.m_dim != s.m_dim || r.m_is_rat != s.m_is_rat ||
        !r.m_cv || !r.m_knot[0] || !r.m_knot[1])
        return 0.0;
    for (int dir = 0; dir < 2; ++dir) {
        if (r.m_order[dir] != s.m_order[dir] || r.m_cv_count[dir] != s.m_cv_count[dir]) return 0.0;
        if (!std::equal(s.m_knot[dir], s.m_knot[dir] + s.KnotCount(dir), r.m_knot[dir])) return 0.0;
    }
    if (!(root->m_udom == s.Domain(0) && root->m_vdom == s.Domain(1) && r.Domain(0) == root->m_udom &&
          r.Domain(1) == root->m_vdom))
        return 0.0;
    double size = 0.0;
    for (int i = 0; i < s.m_cv_count[0]; ++i)
        for (int j = 0; j < s.m_cv_count[1]; ++j) {
            const double *a = s.CV(i, j), *b = r.CV(i, j);
            if (!std::equal(a, a + s.CVSize(), b)) return 0.0;
            const double w = s.m_is_rat ? a[3] : 1.0;
            if (!(w > 0.0)) return 0.0;
            const double sum = std::fabs(a[0] / w) + std::fabs(a[1] / w) + std::fabs(a[2] / w);
            if (!std::isfinite(sum)) return 0.0;
            size = std::fmax(size, sum);
        }
    return size > 0.0 ? size : 0.0;
}

// The most patch pairs one level of the subdivision may hold. Pairs along a curve of contact
// grow fourfold a level once the patches are smaller than the tolerance, to some 70000 on the
// last level; surfaces that coincide over a region no overlap loop bounds pass the bound three
// levels before the last.
constexpr size_t kMaxPatchPairs = 131072;

// The points whose hull holds the curve between s0 and s1: its ends where it is a line, else the
// control points of that piece. False where there are none to give (a weight not positive).
bool curve_hull(const ON_Curve &c, double s0, double s1, std::vector<ON_3dPoint> &out) {
    out.clear();
    if (dynamic_cast<const ON_LineCurve *>(&c)) {
        out = {c.PointAt(s0), c.PointAt(s1)};
        return true;
    }
    std::unique_ptr<ON_Curve> piece(sub_curve_or_null(&c, s0, s1));
    ON_NurbsCurve n;
    if (!piece || !piece->GetNurbForm(n) || !n.m_cv) return false;
    for (int i = 0; i < n.m_cv_count; ++i) {
        const double *cv = n.CV(i);
        const double w = n.m_is_rat ? cv[n.m_dim] : 1.0;
        if (!(w > 0.0)) return false;
        out.emplace_back(cv[0] / w, n.m_dim > 1 ? cv[1] / w : 0.0, n.m_dim > 2 ? cv[2] / w : 0.0);
    }
    return true;
}

// Points whose hull holds a node's piece, and a few directions along which two such hulls are
// likely to lie apart. A NURBS piece lies in the hull of its control points. A piece of a surface
// of revolution lies in the hull of its profile's points turned through the piece's angles.
struct NodeHull {
    bool known = false;
    bool turned = false;
    std::vector<ON_3dPoint> points;  // control points, or the profile's
    ON_3dPoint from;
    ON_3dVector axis;
    double phi0 = 0, phi1 = 0;
    // The piece's edges along u and along v and their cross product, and the axis of a turned
    // piece; zero where there is none.
    ON_3dVector directions[4];
    // Of a turned piece, for each profile point q with w = q - from: from + (w · axis) axis, the
    // part of w across the axis, and axis × that part, which every extent reads.
    std::vector<ON_3dVector> bases, across, sides;
    double c0 = 1, s0 = 0, c1 = 1, s1 = 0;  // cos and sin of phi0 and phi1
    // The directions made unit (where they can be) and the hull's own extents along them, each
    // worked out at its first use: a patch meets many of the other surface's patches.
    ON_3dVector units[4];
    bool unit_ok[4] = {false, false, false, false};
    double own_lo[4] = {0, 0, 0, 0}, own_hi[4] = {0, 0, 0, 0};
    bool own_known[4] = {false, false, false, false};
    // The extent along the other surface's plane normal, where that surface is a plane.
    double plane_lo = 0, plane_hi = 0;
    bool plane_known = false;
};

NodeHull node_hull(const Subsurface *node) {
    NodeHull h;
    if (!node->m_srf) return h;
    if (const auto *s = dynamic_cast<const ON_NurbsSurface *>(node->m_srf)) {
        if (s->m_dim != 3 || !s->m_cv) return h;
        for (int i = 0; i < s->m_cv_count[0]; ++i)
            for (int j = 0; j < s->m_cv_count[1]; ++j) {
                const double *cv = s->CV(i, j);
                const double w = s->m_is_rat ? cv[3] : 1.0;
                if (!(w > 0.0)) return h;
                h.points.emplace_back(cv[0] / w, cv[1] / w, cv[2] / w);
            }
    } else {
        const auto *r = dynamic_cast<const ON_RevSurface *>(node->m_srf);
        if (!r || !r->m_curve || !r->m_t.IsIncreasing()) return h;
        h.axis = r->m_axis.Direction();
        if (!h.axis.Unitize()) return h;
        // The piece's own domain, which holds the node's.
        const ON_Interval turn = r->Domain(r->m_bTransposed ? 1 : 0), along = r->Domain(r->m_bTransposed ? 0 : 1);
        if (!curve_hull(*r->m_curve, along.Min(), along.Max(), h.points)) return h;
        const double rate = r->m_angle.Length() / r->m_t.Length();
        h.phi0 = r->m_angle[0] + (turn.Min() - r->m_t[0]) * rate;
        h.phi1 = r->m_angle[0] + (turn.Max() - r->m_t[0]) * rate;
        h.from = r->m_axis.from;
        h.turned = true;
        h.directions[3] = h.axis;
        h.c0 = std::cos(h.phi0);
        h.s0 = std::sin(h.phi0);
        h.c1 = std::cos(h.phi1);
        h.s1 = std::sin(h.phi1);
        for (const ON_3dPoint &q : h.points) {
            const ON_3dVector w = q - h.from;
            const ON_3dVector w_along = (w * h.axis) * h.axis, w_across = w - w_along;
            h.bases.emplace_back(h.from + w_along);
            h.across.push_back(w_across);
            h.sides.push_back(ON_CrossProduct(h.axis, w_across));
        }
    }
    h.known = true;
    const ON_Interval u = node->m_srf->Domain(0), v = node->m_srf->Domain(1);
    const ON_3dPoint corner = node->m_srf->PointAt(u[0], v[0]);
    h.directions[0] = node->m_srf->PointAt(u[1], v[0]) - corner;
    h.directions[1] = node->m_srf->PointAt(u[0], v[1]) - corner;
    h.directions[2] = ON_CrossProduct(h.directions[0], h.directions[1]);
    return h;
}

// The least and greatest of n · p over the hull. The distance of a point turned through φ is
// c + a cos φ + b sin φ, least and greatest at the angles' ends or where its derivative vanishes.
void hull_extent(const NodeHull &h, const ON_3dVector &n, double &lo, double &hi) {
    lo = HUGE_VAL;
    hi = -HUGE_VAL;
    if (!h.turned) {
        for (const ON_3dPoint &p : h.points) {
            const double d = n.x * p.x + n.y * p.y + n.z * p.z;
            lo = std::fmin(lo, d);
            hi = std::fmax(hi, d);
        }
        return;
    }
    const double c0 = h.c0, s0 = h.s0, c1 = h.c1, s1 = h.s1;
    for (size_t k = 0; k < h.bases.size(); ++k) {
        const double c = n * h.bases[k], a = n * h.across[k], b = n * h.sides[k];
        double low = std::fmin(a * c0 + b * s0, a * c1 + b * s1), high = std::fmax(a * c0 + b * s0, a * c1 + b * s1);
        const double amp = std::hypot(a, b), at = std::atan2(b, a);
        // The turns where the distance is greatest (at) and least (at + pi), within the angles.
        if (at + std::ceil((h.phi0 - at) / ON_2PI) * ON_2PI <= h.phi1) high = std::fmax(high, amp);
        if (at + ON_PI + std::ceil((h.phi0 - at - ON_PI) / ON_2PI) * ON_2PI <= h.phi1) low = std::fmin(low, -amp);
        lo = std::fmin(lo, c + low);
        hi = std::fmax(hi, c + high);
    }
}

// Whether a node's hull lies wholly on one side of the plane, farther than tol from it. False
// where the node's piece is of neither kind the hull knows.
bool hull_off_plane(NodeHull &h, const ON_Plane &plane, double tol) {
    if (!h.known || h.points.empty()) return false;
    if (!h.plane_known) {
        hull_extent(h, plane.Normal(), h.plane_lo, h.plane_hi);
        h.plane_known = true;
    }
    const double offset = plane.DistanceTo(ON_3dPoint::Origin);
    return h.plane_lo + offset > tol || h.plane_hi + offset < -tol;
}

// Whether the two hulls lie farther apart than gap along one of their directions.
bool hulls_apart(NodeHull &a, NodeHull &b, double gap) {
    if (!a.known || !b.known || a.points.empty() || b.points.empty()) return false;
    for (NodeHull *h : {&a, &b}) {
        const NodeHull &other = h == &a ? b : a;
        for (int d = 0; d < 4; ++d) {
            if (!h->own_known[d]) {
                h->units[d] = h->directions[d];
                h->unit_ok[d] = h->units[d].Unitize();
                if (h->unit_ok[d]) hull_extent(*h, h->units[d], h->own_lo[d], h->own_hi[d]);
                h->own_known[d] = true;
            }
            if (!h->unit_ok[d]) continue;
            double lo, hi;
            hull_extent(other, h->units[d], lo, hi);
            if (h->own_lo[d] - hi > gap || lo - h->own_hi[d] > gap) return true;
        }
    }
    return false;
}

bool patch_points(SsxState &st) {
    // A patch meets several of the other surface's patches: its triangles are made once.
    struct Triangles {
        PatchTriangle tri[2];
    };
    struct Made {
        KeyNumbers numbers;
        std::vector<Triangles> triangles;  // by number
    };
    Made made_a, made_b;
    SurfacePoints points_a(st.surfA), points_b(st.surfB);
    // A pair's triangles, which hold until the next call for the same surface.
    auto triangles = [](Made &made, const Subsurface *node, SurfacePoints &points) -> PatchTriangle * {
        const auto [k, fresh] = made.numbers.number(reinterpret_cast<std::uintptr_t>(node), 0);
        if (fresh) triangulate_patch(node, points, made.triangles.emplace_back().tri);
        return made.triangles[k].tri;
    };
    // Pairs whose nodes' boxes lie apart by more than the triangles' box test bridges give no
    // point: the patches' corners lie in those boxes (up to a rounding far below the slack), so
    // every pair of their triangles fails that test. Their corners are never evaluated.
    const double size_a = hull_tree_size(st.surfA, st.rootA), size_b = hull_tree_size(st.surfB, st.rootB);
    const bool hull_boxes = size_a > 0.0 && size_b > 0.0;
    const double size = std::fmax(size_a, size_b);
    const double apart_by = 1e-4 + 1e-9 * size + 2e-8 * (1.0 + size);
    auto nodes_apart = [&](const Subsurface *a, const Subsurface *b) {
        for (int i = 0; i < 3; ++i)
            if (a->m_bbox.m_min[i] - b->m_bbox.m_max[i] > apart_by ||
                b->m_bbox.m_min[i] - a->m_bbox.m_max[i] > apart_by)
                return true;
        return false;
    };
    // The point a pair of the last level gives, seeded where the patches' triangles cross.
    auto seed_pair = [&](Subsurface *first, Subsurface *second) {
        if (hull_boxes && nodes_apart(first, second)) return;
        ON_BoundingBox box;
        if (!box_intersection(grown(first->m_bbox, st.tol), second->m_bbox, box)) return;
        box = grown(box, st.tol);
        PatchTriangle *ta = triangles(made_a, first, points_a);
        PatchTriangle *tb = triangles(made_b, second, points_b);
        ON_3dPoint sum(0, 0, 0);
        ON_2dPoint sum_a(0, 0), sum_b(0, 0);
        int count = 0;
        for (PatchTriangle &a : std::span(ta, 2))
            for (PatchTriangle &b : std::span(tb, 2)) {
                ON_3dPoint x;
                if (!triangle_intersection(a, b, x)) continue;
                const ON_3dPoint wa = barycentric_coordinates(a.p[0], a.p[1], a.p[2], x);
                const ON_3dPoint wb = barycentric_coordinates(b.p[0], b.p[1], b.p[2], x);
                if (wa == ON_3dPoint::UnsetPoint || wb == ON_3dPoint::UnsetPoint) continue;
                sum += x;
                sum_a = sum_a + a.uv[0] * wa.x + a.uv[1] * wa.y + a.uv[2] * wa.z;
                sum_b = sum_b + b.uv[0] * wb.x + b.uv[1] * wb.y + b.uv[2] * wb.z;
                ++count;
            }
        if (count == 0) return;
        const ON_3dPoint seed = sum / count;
        double ua = sum_a.x / count, va = sum_a.y / count, ub = sum_b.x / count, vb = sum_b.y / count;
        if (!box.IsPointIn(seed)) return;
        ON_3dPoint on_a = st.surfA->PointAt(ua, va);
        if (on_a.DistanceTo(st.surfB->PointAt(ub, vb)) >= st.tol) {
            newton_surface_surface(*st.surfA, *st.surfB, ua, va, ub, vb);
            if (std::isnan(ua) || std::isnan(va) || std::isnan(ub) || std::isnan(vb)) return;
            on_a = st.surfA->PointAt(ua, va);
            if (!(on_a.DistanceTo(st.surfB->PointAt(ub, vb)) < st.tol)) return;
        }
        st.add_point(on_a, ON_2dPoint(ua, va), ON_2dPoint(ub, vb));
    };

    // The final pairs are the pairs of patches of the last level whose boxes meet: a patch's box
    // (of its control points) holds its children's, so the ancestors of a pair need not be split
    // together to find them. A pair of which one patch is more than twice the other's size splits
    // the larger one alone; a small face against a large surface would otherwise have every
    // patch of the face meet one patch of the surface for several levels, and the pairs grow
    // fourfold a level. Each patch keeps its path of quarters from the root, and the final pairs
    // are seeded in the order levels split together list them: by the quarters of a and of b at
    // the first level, then at the second, and so on.
    struct Pair {
        Subsurface *a, *b;
        int depth_a, depth_b;
        std::uint64_t path_a, path_b;  // the quarters from the root, two bits a level
    };
    constexpr int kLevels = 9;
    auto order = [](const Pair &p) {
        std::uint64_t key = 0;
        const std::uint64_t a = p.path_a << 2 * (kLevels - p.depth_a), b = p.path_b << 2 * (kLevels - p.depth_b);
        for (int level = kLevels - 1; level >= 0; --level)
            key = key << 4 | ((a >> (2 * level)) & 3) << 2 | ((b >> (2 * level)) & 3);
        return key;
    };
    auto size_of = [](const Subsurface *n) { return n->m_bbox.Diagonal().Length(); };
    // Against a plane, a patch of the other surface whose hull stays off the plane meets none of
    // its patches, however their boxes overlap: a curved strip running along a tilted plane just
    // off it has boxes that meet the plane's all along the strip.
    ON_Plane plane_a, plane_b;
    const bool planar_a = st.surfA->IsPlanar(&plane_a, kZeroTol), planar_b = st.surfB->IsPlanar(&plane_b, kZeroTol);
    // Boxes along the axes hold a thin curved strip loosely: two strips meeting along a rim
    // have boxes that meet along many patches of each across its width. Their hulls, projected
    // on the patches' own edges, normals and axes, part where the boxes do not.
    struct Hulls {
        KeyNumbers numbers;
        std::vector<NodeHull> hulls;  // by number
    };
    Hulls hulls_a, hulls_b;
    auto hull_of = [](Hulls &h, const Subsurface *node) -> NodeHull & {
        const auto [k, fresh] = h.numbers.number(reinterpret_cast<std::uintptr_t>(node), 0);
        if (fresh) h.hulls.push_back(node_hull(node));
        return h.hulls[k];
    };
    const double hull_gap = std::fmax(st.tol, apart_by);
    auto hulls_part = [&](const Subsurface *a, const Subsurface *b) {
        return hulls_apart(hull_of(hulls_a, a), hull_of(hulls_b, b), hull_gap);
    };
    auto off_plane = [&](const Subsurface *a, const Subsurface *b) {
        if (planar_a == planar_b) return false;
        return planar_b ? hull_off_plane(hull_of(hulls_a, a), plane_b, st.tol)
                        : hull_off_plane(hull_of(hulls_b, b), plane_a, st.tol);
    };
    std::vector<Pair> pairs, next, final_pairs;
    std::vector<Subsurface *> ca, cb;
    // False when the pairs exceed the bound. With `coarse`, a pair whose larger patch is of the
    // last level but one and more than twice the size of the other is split for the last time:
    // the smaller surface's patches stop at about half the size of the larger one's final patches,
    // which would otherwise all meet the few patches of the larger one crossing the face (a
    // face smaller than those patches, crossed along its rim); the points along the crossing
    // then lie as far apart as the larger surface's patches.
    auto gather = [&](bool coarse) {
        pairs.assign(1, {st.rootA, st.rootB, 0, 0, 0, 0});
        final_pairs.clear();
        while (!pairs.empty()) {
            next.clear();
            for (const Pair &p : pairs) {
                if (rect_inside_overlap(st, p.a)) continue;
                const double sa = size_of(p.a), sb = size_of(p.b);
                const bool end_a = p.depth_a == kLevels - 1, end_b = p.depth_b == kLevels - 1;
                // Patches of the last level are boxes to the pairs' tests and rectangles to their
                // triangles alone: in a tree built here, which nothing searches or splits
                // afterwards, they get no pieces.
                const bool last = (end_a && end_b) || (coarse && ((end_a && sa > 2 * sb) || (end_b && sb > 2 * sa)));
                bool split_a = !end_a || last, split_b = !end_b || last;
                if (!last && split_a && split_b) {
                    if (sa > 2 * sb) split_b = false;
                    else if (sb > 2 * sa) split_a = false;
                }
                if (split_a) subsurface_children(p.a, ca, last && st.ownA);
                else ca.assign(1, p.a);
                if (split_b) subsurface_children(p.b, cb, last && st.ownB);
                else cb.assign(1, p.b);
                // Each box is checked once, and the sides tested only between valid boxes.
                ON_BoundingBox grown_b[4];
                bool valid_b[4];
                for (size_t k = 0; k < cb.size(); ++k) {
                    grown_b[k] = grown(cb[k]->m_bbox, st.tol);
                    valid_b[k] = box_valid(grown_b[k]);
                }
                std::vector<Pair> &to = last ? final_pairs : next;
                for (size_t i = 0; i < ca.size(); ++i) {
                    if (!box_valid(ca[i]->m_bbox)) continue;
                    for (size_t k = 0; k < cb.size(); ++k) {
                        if (!valid_b[k] || !boxes_overlap(grown_b[k], ca[i]->m_bbox) || off_plane(ca[i], cb[k]) ||
                            hulls_part(ca[i], cb[k]))
                            continue;
                        to.push_back({ca[i], cb[k], p.depth_a + split_a, p.depth_b + split_b,
                                      split_a ? p.path_a << 2 | i : p.path_a, split_b ? p.path_b << 2 | k : p.path_b});
                    }
                }
                if (to.size() > kMaxPatchPairs) return false;
            }
            pairs.swap(next);
        }
        return true;
    };
    if (!gather(false) && !gather(true)) return false;
    std::vector<std::pair<std::uint64_t, size_t>> keys(final_pairs.size());
    for (size_t k = 0; k < final_pairs.size(); ++k) keys[k] = {order(final_pairs[k]), k};
    std::sort(keys.begin(), keys.end());
    // Room for the patches of the pairs and for their corners, in most cases: along a curve of
    // crossing, a sixth to a quarter of the pairs.
    for (Made *made : {&made_a, &made_b}) {
        made->numbers.reserve(final_pairs.size() / 4 + 16);
        made->triangles.reserve(final_pairs.size() / 4 + 16);
    }
    points_a.reserve(final_pairs.size() / 4 + 16);
    points_b.reserve(final_pairs.size() / 4 + 16);
    for (size_t k = 0; k < keys.size(); ++k)
        if (k == 0 || keys[k].first != keys[k - 1].first) {
            const Pair &p = final_pairs[keys[k].second];
            seed_pair(p.a, p.b);
        }
    return true;
}

}  // namespace ssx
