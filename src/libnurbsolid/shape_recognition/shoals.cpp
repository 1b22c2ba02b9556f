// Shoals: curved loops of an island grouped by the cylinder, cone, sphere or torus they lie on,
// and their fit as rcc or trc pieces trimmed by an arbn of bounding planes.
#include "sr_internal.h"

#include <nurbsolid/brep_debug.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cfloat>
#include <cmath>
#include <deque>
#include <memory>

namespace {

// The test runs on a duplicate that is released on return, so the B-rep's own surface is not
// handed to it. The shape is to be read only after a true result; a missing surface gives false.
template <class Shape>
bool fit(const ON_Surface *s, Shape &shape, bool (ON_Surface::*test)(Shape *, double) const) {
    if (!s) return false;
    std::unique_ptr<ON_Surface> copy(s->Duplicate());
    return copy && ((*copy).*test)(&shape, SR_TOL);
}

// Codes 1 and 2 are interchangeable when faces are joined, so one shoal may mix them; the same
// goes for 4 and 5 below.
bool is_cyl_code(int c) { return c == 1 || c == 2; }
bool is_sph_code(int c) { return c == 4 || c == 5; }

// Whether the loop's face joins the shoal of the current loop's face.
bool shoals_join(const ON_Brep &brep, int p, int q, int face_c, int face_n) {
    const ON_Surface *sc = brep.m_F[face_c].SurfaceOf(), *sn = brep.m_F[face_n].SurfaceOf();
    if (is_cyl_code(p)) {
        if (!is_cyl_code(q)) return false;
        ON_Cylinder c1, c2;
        if (!fit(sc, c1, &ON_Surface::IsCylinder) || !fit(sn, c2, &ON_Surface::IsCylinder)) return false;
        // Distances are taken to the infinite line, so height does not matter: two cylinders of
        // radius 2 about the z axis join with centres at z = 0 and z = 10, while axes further
        // apart than SR_TOL keep them separate.
        const ON_Line axis(c1.Center(), c1.Center() + c1.Axis());
        return axis.DistanceTo(c2.Center()) <= SR_TOL && axis.DistanceTo(c2.Center() + c2.Axis()) <= SR_TOL &&
               c1.Axis().IsParallelTo(c2.Axis(), SR_STRICT) != 0 &&
               std::fabs(c1.circle.radius - c2.circle.radius) < SR_STRICT;
    }
    if (is_sph_code(p)) {
        if (!is_sph_code(q)) return false;
        ON_Sphere s1, s2;
        if (!fit(sc, s1, &ON_Surface::IsSphere) || !fit(sn, s2, &ON_Surface::IsSphere)) return false;
        return s1.Center().DistanceTo(s2.Center()) <= SR_STRICT && std::fabs(s1.radius - s2.radius) < SR_STRICT;
    }
    if (p == SR_SURF_CONE) {
        // A neighbour that does not fit a cone does not join.
        ON_Cone c1, c2;
        if (!fit(sc, c1, &ON_Surface::IsCone) || !fit(sn, c2, &ON_Surface::IsCone)) return false;
        // Beyond a common axis and angle the apexes must coincide, so two equal cones set at
        // different heights on one axis stay separate shoals.
        const ON_Line axis(c1.BasePoint(), c1.ApexPoint());
        return axis.DistanceTo(c2.BasePoint()) <= SR_TOL && axis.DistanceTo(c2.ApexPoint()) <= SR_TOL &&
               c1.Axis().IsParallelTo(c2.Axis(), SR_STRICT) != 0 &&
               std::fabs(c1.AngleInRadians() - c2.AngleInRadians()) < SR_STRICT &&
               c1.ApexPoint().DistanceTo(c2.ApexPoint()) <= SR_TOL;
    }
    // Codes without a shape test join on equality alone. A planar face cannot get in this way,
    // since the shoal's own faces are curved.
    return q == p;
}

// The ascending union of an island array and new entries, replacing the old array.
void merge_into(int32_t *&array, int32_t &count, const std::set<int> &added, const char *label) {
    // The old entries are copied into the set before their array is freed. Each shoal adds to the
    // same island array: 3, 7 merged with 5, 7 gives 3, 5, 7.
    std::set<int> all(added);
    if (array) {
        all.insert(array, array + count);
        zu_free(array, label);
    }
    array = sr_int_array(all, &count, label);
}

void set_point(double out[3], const ON_3dPoint &p) {
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

// Six planes bounding the piece: 1 % beyond each end and touching its sides.
void append_box_planes(ON_SimpleArray<ON_Plane> &planes, const ON_3dPoint &base, const ON_3dPoint &top,
                       ON_3dVector X, ON_3dVector Y, double r) {
    // Base and top must differ, as the axis of the box comes from their difference. With base at z
    // = 0, top at z = 10 and r = 2, the end planes lie at -0.1 and 10.1 and the side planes 2 from
    // the axis, each normal pointing outwards.
    const ON_3dVector hv = top - base;
    const double L = hv.Length();
    const ON_3dVector a = hv.UnitVector();
    X.Unitize();
    Y.Unitize();
    const ON_3dPoint m = (base + top) * 0.5;
    planes.Append(ON_Plane(base - a * (0.01 * L), -a));
    planes.Append(ON_Plane(top + a * (0.01 * L), a));
    planes.Append(ON_Plane(m + X * r, X));
    planes.Append(ON_Plane(m - X * r, -X));
    planes.Append(ON_Plane(m + Y * r, Y));
    planes.Append(ON_Plane(m - Y * r, -Y));
}

// The orientation of the piece from its lowest-index face: g from the shape's reference point
// (undecided without one, when the face did not fit the shape).
void orient(csg_object_params *params, const ON_BrepFace &face, const ON_3dPoint *reference) {
    const ON_Surface *s = face.SurfaceOf();
    ON_3dPoint P;
    ON_3dVector N;
    // 0 stands for undecided and remains if there is no reference, no normal or no clear side;
    // bool_op then falls back to 'u'.
    params->negative = 0;
    if (reference && s && s->EvNormal(s->Domain(0).Mid(), s->Domain(1).Mid(), P, N)) {
        const double g = (P - *reference) * N;
        // g is positive where the surface normal points away from the reference, and a reversed
        // face swaps the meaning. g = 2 with m_bRev set gives -1, a shape to be subtracted; g = 2
        // without it gives 1.
        if (std::fabs(g) >= SR_STRICT) params->negative = ((g < 0) != face.m_bRev) ? -1 : 1;
    }
    params->bool_op = params->negative == -1 ? '-' : 'u';
}

// Smallest and largest parameter of the points projected on the line; false when none.
bool axis_span(const ON_Line &axis, const std::vector<ON_3dPoint> &points, double &t_min, double &t_max) {
    t_min = DBL_MAX;
    t_max = -DBL_MAX;  // the lowest double: the span follows the points wherever they project
    for (const ON_3dPoint &p : points) {
        double t;
        if (!axis.ClosestPointTo(p, &t)) continue;
        t_min = std::min(t_min, t);
        t_max = std::max(t_max, t);
    }
    // Without any projected point t_min is still above t_max. A single point gives a span of
    // length zero and counts as found.
    return t_min <= t_max;
}

// Expects normals that point outwards; a point on a plane passes. The excluded numbers are
// positions in this very array, so its order must not change after the set is made.
bool inside_all(const ON_SimpleArray<ON_Plane> &planes, const ON_3dPoint &p, const std::set<int> &excluded) {
    for (int i = 0; i < planes.Count(); ++i)
        if (!excluded.count(i) && planes[i].DistanceTo(p) >= SR_STRICT) return false;
    return true;
}

// Filled by shoal_fit before the shapes are fitted. boundary holds the edges that do not lie
// between two curved faces of the shoal, and linear and curved divide it; samples are the
// midpoints of edge curves, interior edges included.
struct ShoalWork {
    std::set<int> faces, edges, boundary, linear, curved;
    std::vector<ON_3dPoint> samples;
    // The lowest-numbered curved boundary edge, or -1 when the boundary has straight edges only.
    int first_curved = -1;
};

// Cylinder (codes 1 and 2): -1 failure, 0 done, 1 the arbn step follows.
int cylinder_fit(subbrep_shoal_data *shoal, ON_SimpleArray<ON_Plane> &T, int k, const ShoalWork &w) {
    subbrep_island_data *island = shoal->island;
    const ON_Brep &brep = *island->brep;
    csg_object_params *params = shoal->params;
    ON_Cylinder cyl;
    const int first_face = brep.m_L[shoal->loops[0]].m_fi;
    if (!fit(brep.m_F[first_face].SurfaceOf(), cyl, &ON_Surface::IsCylinder)) return -1;
    const ON_3dPoint C = cyl.Center();
    const ON_3dVector a = cyl.Axis();
    const double r = cyl.circle.radius;
    // A height of 0, as an infinite cylinder has, is replaced by 1000 units along the axis;
    // heights -3 and 4 become -6 and 8. The two ends only set the scale of the line's parameter
    // and do not limit the piece.
    const double s0 = std::fabs(cyl.height[0]) < SR_STRICT ? -1000.0 : 2.0 * cyl.height[0];
    const double s1 = std::fabs(cyl.height[1]) < SR_STRICT ? 1000.0 : 2.0 * cyl.height[1];
    ON_Line A(C + a * s0, C + a * s1);

    // Two planes straight across the axis bound the piece completely, so the rcc needs no arbn.
    // Any slanted or additional plane leaves something to trim.
    const bool capped = T.Count() == 2 && T[0].Normal().IsParallelTo(a, SR_STRICT) != 0 &&
                        T[1].Normal().IsParallelTo(a, SR_STRICT) != 0;

    // Collects points that may mark the ends of the piece along the axis: boundary vertices first,
    // then the places where the planes cut the cylinder.
    std::vector<ON_3dPoint> candidates;
    std::set<int> verts;
    for (int ei : w.boundary)
        for (int vi : brep.m_E[ei].m_vi)
            if (vi >= 0) verts.insert(vi);
    for (int vi : verts) candidates.push_back(brep.m_V[vi].point);
    for (int i = 0; i < T.Count(); ++i) {
        // The cut plane and planes that run along the axis do not end the cylinder, so they offer
        // no candidate.
        if (i == k || T[i].Normal().IsPerpendicularTo(a, SR_STRICT)) continue;
        ON_Plane plane = T[i];
        const ON_3dPoint P = ON_LinePlaneIntersect(A, plane);
        const ON_3dVector n = plane.Normal();
        if (n.IsParallelTo(a, SR_STRICT) != 0) {
            candidates.push_back(P);
            continue;
        }
        // A slanted plane cuts the cylinder in an ellipse, and v is the direction of its long
        // axis, half of which is r / d. With r = 3 and d = 0.6 the two extreme points lie 5 from
        // P, which puts them 4 further along the axis on either side.
        const double d = a * n;
        if (std::fabs(d) < SR_STRICT) continue;
        const ON_3dVector v = (a - n * d).UnitVector();
        candidates.push_back(P + v * (r / d));
        candidates.push_back(P - v * (r / d));
    }
    std::vector<ON_3dPoint> kept;
    // A candidate beyond some other plane is not part of the piece and would stretch the span. All
    // planes take part here, the cut plane included.
    for (const ON_3dPoint &p : candidates)
        if (inside_all(T, p, {})) kept.push_back(p);
    double t_min, t_max;
    if (!axis_span(A, kept, t_min, t_max)) return -1;

    params->csg_type = SR_RCC;
    // The sign is read from the shoal's lowest-numbered face, which need not be the face fitted
    // above, so that face is fitted again for its own centre.
    int lowest = *w.faces.begin();
    ON_Cylinder lc;
    const bool lowest_fits = fit(brep.m_F[lowest].SurfaceOf(), lc, &ON_Surface::IsCylinder);
    orient(params, brep.m_F[lowest], lowest_fits ? &lc.Center() : nullptr);
    params->csg_id = (*island->obj_cnt)++;
    const ON_3dPoint base = A.PointAt(t_min), top = A.PointAt(t_max);
    set_point(params->origin, base);
    set_point(params->hv, ON_3dPoint(top - base));
    params->radius = r;

    if (k >= 0) {
        if (w.first_curved < 0) return -1;
        const ON_Curve *c = brep.m_E[w.first_curved].EdgeCurveOf();
        const ON_3dPoint M = c ? c->PointAt(c->Domain().Mid()) : ON_3dPoint();
        const ON_3dPoint O = T[k].Origin();
        const ON_3dVector n = T[k].Normal();
        // M lies on the shoal's side of the cut. If the base, a point of the axis, is on the other
        // side, the axis is cut away and the result is 1: distances -2 and 1 give the product -2,
        // whereas -2 and -1 give 2 and the result -1. choose_shoal_nucleus reads this value.
        if (base.DistanceTo(O) <= SR_STRICT)
            params->cut_side = 0;
        else
            params->cut_side = ((M - O) * n) * ((base - O) * n) <= 0 ? 1 : -1;
    }
    if (capped) return 0;
    append_box_planes(T, base, top, cyl.circle.plane.Xaxis(), cyl.circle.plane.Yaxis(), r);
    return 1;
}

}  // namespace

// Returns the same codes as cylinder_fit: -1 for failure, 0 when the trc is enough, 1 when the
// arbn step follows, in which case T has gained the box planes. face_index names the face that
// decides the sign.
int cone_fit(subbrep_shoal_data *shoal, ON_SimpleArray<ON_Plane> &T, int k, const std::set<int> &boundary_edges,
             int face_index) {
    subbrep_island_data *island = shoal->island;
    const ON_Brep &brep = *island->brep;
    csg_object_params *params = shoal->params;
    ON_Cone cone;
    const int first_face = brep.m_L[shoal->loops[0]].m_fi;
    if (!fit(brep.m_F[first_face].SurfaceOf(), cone, &ON_Surface::IsCone)) return -1;
    const ON_3dPoint B = cone.BasePoint(), Q = cone.ApexPoint();
    const ON_3dVector a = cone.Axis();
    const double theta = cone.AngleInRadians(), H = cone.height;
    ON_Line A(B, Q);
    // Without a plane nothing limits the wide end of the cone.
    if (T.Count() == 0) return -1;

    // One or two planes straight across the axis leave a plain trc. A slanted plane, or three
    // planes and more, calls for an arbn around it.
    bool needs_planes = true;
    if (T.Count() == 1 || T.Count() == 2) {
        needs_planes = false;
        for (int i = 0; i < T.Count(); ++i)
            if (T[i].Normal().IsParallelTo(a, SR_STRICT) == 0) needs_planes = true;
    }

    // The line runs from the base point at 0 to the apex at 1, so larger parameters lie beyond the
    // apex.
    double t_Q = 1.0;
    A.ClosestPointTo(Q, &t_Q);
    // The apex is a candidate from the start; if a plane cuts it off, the inside test below
    // removes it again.
    std::vector<ON_3dPoint> candidates{Q};
    for (int ei : boundary_edges)
        for (int vi : brep.m_E[ei].m_vi)
            if (vi >= 0) candidates.push_back(brep.m_V[vi].point);

    std::set<int> excluded;
    if (k >= 0) excluded.insert(k);
    for (int i = 0; i < T.Count(); ++i) {
        if (i == k) continue;
        ON_3dVector n = T[i].Normal();
        // A plane along the axis offers no candidate and is also left out of the inside test, as
        // the cut plane k is.
        if (n.IsPerpendicularTo(a, SR_STRICT)) {
            excluded.insert(i);
            continue;
        }
        ON_Plane plane = T[i];
        const ON_3dPoint P = ON_LinePlaneIntersect(A, plane);
        if (n.IsParallelTo(a, SR_STRICT) != 0) {
            candidates.push_back(P);
            continue;
        }
        const double K = (Q - P).Length();
        const ON_3dVector q = (Q - P).UnitVector();
        double x = q * n;
        // Turning the normal makes x positive, which keeps alpha between 0 and 90 degrees for the
        // formulas below.
        if (x < 0) {
            n.Reverse();
            x = -x;
        }
        if (std::fabs(x) < SR_STRICT) continue;
        // Rounding can lift the product of two unit vectors just above 1, where acos would give
        // NaN; the minimum prevents that.
        const double alpha = std::acos(std::min(1.0, x));
        const ON_3dVector ua = a.UnitVector();
        const ON_3dVector v = (ua - n * (ua * n)).UnitVector();
        const double at = std::fabs(theta);
        // Both lengths follow from the law of sines in a triangle with the side K along the axis
        // and the cone's angle at the apex. With K = 2 and theta and alpha both 30 degrees they
        // are 1 and 2.
        const ON_3dPoint P1 = P + v * std::fabs(K * std::sin(theta) / std::sin(alpha + M_PI / 2 - at));
        const ON_3dPoint P2 = P - v * std::fabs(K * std::sin(at) / std::sin(M_PI / 2 - alpha - at));
        bool all_below = true;
        for (const ON_3dPoint &Pn : {P1, P2}) {
            double t;
            if (A.ClosestPointTo(Pn, &t) && t < t_Q)
                candidates.push_back(Pn);
            else
                all_below = false;
        }
        // If either point lies at or past the apex, the plane takes no part in the inside test.
        // The other point still counts as a candidate if it lies before the apex.
        if (!all_below) excluded.insert(i);
    }
    std::vector<ON_3dPoint> kept;
    for (const ON_3dPoint &p : candidates)
        if (inside_all(T, p, excluded)) kept.push_back(p);
    double t_min, t_max;
    if (!axis_span(A, kept, t_min, t_max)) return -1;

    params->csg_type = SR_TRC;
    ON_Cone lc;
    const bool lowest_fits = fit(brep.m_F[face_index].SurfaceOf(), lc, &ON_Surface::IsCone);
    const ON_3dPoint lc_base = lc.BasePoint();
    orient(params, brep.m_F[face_index], lowest_fits ? &lc_base : nullptr);

    const ON_3dPoint base = A.PointAt(t_min), top = A.PointAt(t_max);
    double c = 0.0;
    if (base.DistanceTo(Q) > SR_TOL) {
        // CircleAt measures from the apex, while c is the distance from the cone's base, hence H -
        // c. For H = 10, c = 4 and a base radius of 5 the circle at 6 has radius 3. c takes the
        // sign of H so that cones of negative height work alike.
        c = base.DistanceTo(B);
        if (H < 0) c = -c;
        params->radius = cone.CircleAt(H - c).radius;
        set_point(params->origin, base);
    }
    if (top.DistanceTo(Q) > SR_TOL) {
        double c2 = top.DistanceTo(B);
        if (H < 0) c2 = -c2;
        params->r2 = cone.CircleAt(H - c2).radius;
    } else {
        // A top at the apex gets a tiny radius, so r2 stays above zero.
        params->r2 = 1e-6;
    }
    const ON_3dVector hv = top - base;
    set_point(params->hv, ON_3dPoint(hv));
    params->height = hv.Length();
    if (!needs_planes) return 0;
    // The box is sized by the circle at the base of the piece, its wide end, so its sides also
    // clear the narrower part.
    const ON_Circle bc = cone.CircleAt(H - c);
    append_box_planes(T, base, top, bc.plane.Xaxis(), bc.plane.Yaxis(), bc.radius);
    return 1;
}

// Returns the position of the appended plane, -1 when the edges call for no cut plane, or -2 when
// they do not describe a single one, on which shoal_fit gives up. planes changes only on success.
int linear_edge_plane(const ON_Brep &brep, const std::set<int> &linear_edges, ON_SimpleArray<ON_Plane> &planes) {
    if (linear_edges.empty()) return -1;
    if (linear_edges.size() != 2) return -2;
    std::set<int> verts;
    for (int ei : linear_edges)
        for (int vi : brep.m_E[ei].m_vi)
            if (vi >= 0) verts.insert(vi);
    // Two edges between the same two vertices span no plane.
    if (verts.size() <= 2) return -1;
    std::vector<ON_3dPoint> pts;
    for (int vi : verts) pts.push_back(brep.m_V[vi].point);
    // The first three vertices in ascending order define the plane, so its normal may point either
    // way until shoal_fit turns it by the samples. Two edges have at most four ends, which leaves
    // one point to check.
    const ON_Plane plane(pts[0], pts[1], pts[2]);
    if (pts.size() > 3 && std::fabs(plane.DistanceTo(pts[3])) > SR_TOL) return -2;
    planes.Append(plane);
    return planes.Count() - 1;
}

// Counts, for each plane, the corners it has on the body that all planes bound together; the six
// planes of a box get 4 each. Counts are added to what is there, so the caller passes zeros, one
// per plane. A plane left at 0 touches no corner.
void plane_corner_usage(const ON_SimpleArray<ON_Plane> &planes, int *counts) {
    const int n = planes.Count();
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (planes[i].Normal().IsParallelTo(planes[j].Normal(), 5e-4) != 0) continue;
            ON_Line line;
            if (!ON_Intersect(planes[i], planes[j], line)) continue;
            for (int k = j + 1; k < n; ++k) {
                // A plane that runs along the line of the other two meets it in no single point,
                // so this triple has no corner.
                if (planes[k].Normal().IsPerpendicularTo(line.Direction(), 5e-4)) continue;
                ON_Plane pk = planes[k];
                const ON_3dPoint p = ON_LinePlaneIntersect(line, pk);
                bool inside = true;
                for (int l = 0; l < n && inside; ++l) {
                    // The three planes that make the corner are skipped, because rounding could
                    // place the point just outside one of them.
                    if (l == i || l == j || l == k) continue;
                    if ((p - planes[l].Origin()) * planes[l].Normal() > 0) inside = false;
                }
                if (!inside) continue;
                ++counts[i];
                ++counts[j];
                ++counts[k];
            }
        }
}

// Sorts the shoal's edges, gathers and turns their planes, checks the cut, fits the shape and then
// builds the arbn; each step uses the result of the one before. On false the caller discards the
// shoal, but entries already merged into the island's ignore arrays stay.
bool shoal_fit(zu_vls *msgs, int code, subbrep_shoal_data *shoal) {
    // There is no fit for these codes, so they are turned down before the island's arrays are
    // touched.
    if (code == 4 || code == 5 || code == 8) return false;
    subbrep_island_data *island = shoal->island;
    const ON_Brep &brep = *island->brep;
    const int32_t *types = island->face_surface_types;
    ShoalWork w;

    for (int i = 0; i < shoal->loops_cnt; ++i) {
        const ON_BrepLoop &loop = brep.m_L[shoal->loops[i]];
        if (loop.m_fi >= 0) w.faces.insert(loop.m_fi);
        for (int ti = 0; ti < loop.m_ti.Count(); ++ti) {
            const ON_BrepTrim &trim = brep.m_T[loop.m_ti[ti]];
            if (trim.m_ei < 0) continue;
            const ON_BrepEdge &edge = brep.m_E[trim.m_ei];
            if (edge.m_ti.Count() > 0) w.edges.insert(trim.m_ei);
            // The midpoints tell later on which side of a plane the shoal lies, which end points
            // lying on the plane itself could not.
            if (const ON_Curve *c = edge.EdgeCurveOf()) w.samples.push_back(c->PointAt(c->Domain().Mid()));
        }
    }

    std::set<int> interior, interior_verts;
    for (int ei : w.edges) {
        const ON_BrepEdge &edge = brep.m_E[ei];
        // Trims are counted, not faces, so the seam of a closed cylinder, with both trims on one
        // face, is interior just like an edge between two faces of the shoal.
        int curved = 0;
        for (int k = 0; k < edge.m_ti.Count(); ++k) {
            const int fi = brep.m_T[edge.m_ti[k]].FaceIndexOf();
            if (fi >= 0 && types[fi] != SR_SURF_PLANE && w.faces.count(fi)) ++curved;
        }
        if (curved == 2) {
            interior.insert(ei);
            for (int vi : edge.m_vi)
                if (vi >= 0) interior_verts.insert(vi);
        } else {
            w.boundary.insert(ei);
        }
    }
    merge_into(island->ignore_verts, island->ignore_verts_cnt, interior_verts, "ignore_verts");
    merge_into(island->ignore_edges, island->ignore_edges_cnt, interior, "ignore_edges");

    ON_SimpleArray<ON_Plane> edge_planes;
    for (int ei : w.boundary) {
        const ON_BrepEdge &edge = brep.m_E[ei];
        const ON_Curve *c = edge.EdgeCurveOf();
        if (c && c->IsLinear(SR_ZERO)) {
            w.linear.insert(ei);
            continue;
        }
        w.curved.insert(ei);
        if (w.first_curved < 0) w.first_curved = ei;
        ON_Plane plane;
        bool found = false;
        // The plane of an adjoining planar face comes first, and only without one is the curve
        // asked for its own. A curve that lies in no plane ends the fit, as a plane is the only
        // kind of bound used here.
        for (int k = 0; k < edge.m_ti.Count() && !found; ++k) {
            const int fi = brep.m_T[edge.m_ti[k]].FaceIndexOf();
            if (fi < 0 || types[fi] != SR_SURF_PLANE) continue;
            const ON_Surface *s = brep.m_F[fi].SurfaceOf();
            found = s && s->IsPlanar(&plane, SR_TOL);
        }
        if (!found) found = c && c->IsPlanar(&plane, SR_TOL);
        if (!found) {
            if (msgs) zu_vls_printf(msgs, "%*sNonplanar edge in shoal (%s) - no go\n", 6, " ", zu_vls_addr(island->key));
            return false;
        }
        edge_planes.Append(plane);
    }

    // Several arcs around one end give the same plane more than once. Opposite normals count as
    // equal, since no direction is settled yet; a plane kept twice would upset the plane counts
    // the fits rely on.
    ON_SimpleArray<ON_Plane> T;
    for (int i = 0; i < edge_planes.Count(); ++i) {
        const ON_Plane &p = edge_planes[i];
        bool dup = false;
        for (int j = 0; j < T.Count() && !dup; ++j)
            dup = T[j].Normal().IsParallelTo(p.Normal(), 0.01) != 0 && std::fabs(T[j].DistanceTo(p.Origin())) <= 0.001;
        if (!dup) T.Append(p);
    }

    // k stays valid from here on because planes are only appended to T and not moved.
    int k = -1;
    if (code <= 3) k = linear_edge_plane(brep, w.linear, T);
    if (k == -2) return false;

    // Turns each plane so that the shoal lies on its negative side. If samples are still outside
    // after the turn, the plane runs through the shoal and cannot bound it. The inside tests that
    // follow depend on this direction.
    for (int i = 0; i < T.Count(); ++i) {
        bool outside = false;
        for (const ON_3dPoint &p : w.samples)
            if (T[i].DistanceTo(p) >= SR_TOL) outside = true;
        if (!outside) continue;
        T[i].Flip();
        for (const ON_3dPoint &p : w.samples)
            if (T[i].DistanceTo(p) >= SR_TOL) return false;
    }

    if (k >= 0) {
        ON_Plane cut = T[k];
        // T[k] keeps its outward normal; the copy saved for the cap points into the shoal.
        cut.Flip();
        csg_object_params *params = shoal->params;
        set_point(params->cut_plane_origin, cut.Origin());
        set_point(params->cut_plane_normal, ON_3dPoint(cut.Normal()));
        params->have_cut_plane = 1;
        std::set<int> end_edges;
        for (int i = 0; i < shoal->loops_cnt; ++i) {
            const ON_BrepLoop &loop = brep.m_L[shoal->loops[i]];
            for (int ti = 0; ti < loop.m_ti.Count(); ++ti) {
                const ON_BrepTrim &trim = brep.m_T[loop.m_ti[ti]];
                if (trim.m_ei < 0) continue;
                const int vi = brep.m_E[trim.m_ei].m_vi[trim.m_bRev3d ? 0 : 1];
                if (vi < 0) continue;
                const ON_BrepVertex &v = brep.m_V[vi];
                for (int e = 0; e < v.m_ei.Count(); ++e) end_edges.insert(v.m_ei[e]);
            }
        }
        for (int ei : end_edges) {
            const ON_BrepEdge &edge = brep.m_E[ei];
            if (edge.m_vi[0] < 0 || edge.m_vi[1] < 0) continue;
            const double d0 = cut.DistanceTo(brep.m_V[edge.m_vi[0]].point);
            const double d1 = cut.DistanceTo(brep.m_V[edge.m_vi[1]].point);
            // An edge that starts at one of the shoal's vertices and has ends clearly on both
            // sides, say at -2 and 3, would be sliced by the cut, so the shoal is refused. An end
            // on the plane is allowed.
            if (std::fabs(d0) >= SR_TOL && std::fabs(d1) >= SR_TOL && (d0 > 0) != (d1 > 0)) return false;
        }
    }

    int outcome = 1;
    if (is_cyl_code(code))
        outcome = cylinder_fit(shoal, T, k, w);
    else if (code == SR_SURF_CONE)
        outcome = cone_fit(shoal, T, k, w.boundary, *w.faces.begin());
    if (outcome < 0) return false;
    if (outcome == 0) return true;

    // The arbn of the bounding planes: the last of each direction, with at least three corners.
    ON_SimpleArray<ON_Plane> walked;
    // A plane is passed over when one further forward in T has the same direction, so a cap found
    // from the edges wins over the box plane appended behind it. Opposite normals, with result -1,
    // are different planes here.
    for (int i = T.Count() - 1; i >= 0; --i) {
        bool earlier = false;
        for (int j = 0; j < i && !earlier; ++j) earlier = T[j].Normal().IsParallelTo(T[i].Normal(), SR_STRICT) == 1;
        if (!earlier) walked.Append(T[i]);
    }
    std::vector<int> usage(static_cast<size_t>(walked.Count()) + 1, 0);
    plane_corner_usage(walked, usage.data());
    ON_SimpleArray<ON_Plane> arbn;
    // A side of a solid has at least three corners; a plane that only grazes the body at a corner
    // or an edge is left out.
    for (int i = 0; i < walked.Count(); ++i)
        if (usage[static_cast<size_t>(i)] > 2) arbn.Append(walked[i]);
    // Fewer than four planes cannot enclose a solid. The shoal then keeps no sub_params and
    // island_shoals treats it as a single primitive.
    if (arbn.Count() > 3) {
        csg_object_params *sub;
        ZU_GET(sub, csg_object_params);
        csg_object_params_init(sub, shoal);
        sub->csg_id = (*island->obj_cnt)++;
        sub->csg_type = SR_ARBN;
        sub->bool_op = '+';
        sr_set_planes(sub, arbn);
        zu_ptbl_ins(shoal->sub_params, sub);
    }
    return true;
}

// A shoal that cannot be fitted does not stop the loop: the others are still fitted and put into
// children, and only the result reports the failure. brep_to_csg then drops them.
bool island_shoals(zu_vls *msgs, subbrep_island_data *island) {
    const ON_Brep &brep = *island->brep;
    const int32_t *types = island->face_surface_types;
    std::set<int> U(island->loops, island->loops + island->loops_cnt);
    bool failed = false;
    for (int i = 0; i < island->loops_cnt; ++i) {
        const int L = island->loops[i];
        const int fl = brep.m_L[L].m_fi;
        if (fl < 0 || types[fl] == SR_SURF_PLANE || !U.count(L)) continue;
        subbrep_shoal_data *shoal = subbrep_shoal_init(island);
        // Two ids are drawn, one for the primitive and one for the combination that may hold it
        // together with its arbn.
        shoal->params->csg_id = (*island->obj_cnt)++;
        shoal->id = (*island->obj_cnt)++;

        // S collects the loops of the shoal, while V marks those done or turned down. The search
        // spreads across shared edges, so faces that fit the same shape but are not connected
        // through members form separate shoals.
        std::set<int> S{L}, V;
        std::deque<int> queue{L};
        while (!queue.empty()) {
            const int C = queue.front();
            queue.pop_front();
            V.insert(C);
            const ON_BrepLoop &loop = brep.m_L[C];
            const int fc = loop.m_fi;
            for (int ti = 0; ti < loop.m_ti.Count(); ++ti) {
                const ON_BrepTrim &trim = brep.m_T[loop.m_ti[ti]];
                if (trim.m_ei < 0) continue;
                const ON_BrepEdge &edge = brep.m_E[trim.m_ei];
                for (int k = 0; k < edge.m_ti.Count(); ++k) {
                    const int N = brep.m_T[edge.m_ti[k]].m_li;
                    if (N < 0 || V.count(N) || S.count(N)) continue;
                    const int fn = brep.m_L[N].m_fi;
                    if (fc >= 0 && fn >= 0 && shoals_join(brep, types[fc], types[fn], fc, fn)) {
                        S.insert(N);
                        queue.push_back(N);
                    } else {
                        // A loop turned down once is not tried again for this shoal, but it stays
                        // in U and can start or join another.
                        V.insert(N);
                    }
                }
            }
        }
        shoal->loops = sr_int_array(S, &shoal->loops_cnt, "shoal loops");
        // Loops taken here are skipped when the outer loop reaches them, so they do not start a
        // second shoal.
        for (int l : S) U.erase(l);

        if (shoal_fit(msgs, types[fl], shoal)) {
            // With an arbn the record stands for a combination and keeps its own id; otherwise it
            // takes over type and id of its only primitive.
            if (shoal->sub_params->count > 0) {
                shoal->type = SR_COMB;
            } else {
                shoal->type = shoal->params->csg_type;
                shoal->id = shoal->params->csg_id;
            }
            zu_ptbl_ins(island->children, shoal);
        } else {
            // The shoal has not been put into children yet, so nothing else would release it.
            shoal_contents_free(shoal);
            ZU_PUT(shoal, subbrep_shoal_data);
            failed = true;
        }
    }
    return !failed;
}
