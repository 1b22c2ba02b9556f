// The point of a NURBS curve nearest a line segment, and the push-up of isoparametric
// parameter-space curves into the surface's isocurves.
#include <nurbsolid/closest_point.h>

#include <brepkit/brepkit.h>
#include <zg/plane.h>
#include <zu/log.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Samples the curve at n + 1 evenly spaced parameters of the domain.
std::vector<std::pair<double, ON_3dPoint>> sample(const ON_NurbsCurve &nc, const ON_Interval &dom) {
    // A cubic with 4 control points gets 12 steps and 13 points. The floor of 1 guarantees two
    // points, which the callers need for front(), back() and at least one chord.
    const int n = std::max(1, nc.CVCount() * nc.Degree());
    std::vector<std::pair<double, ON_3dPoint>> pts;
    for (int i = 0; i <= n; ++i) {
        const double t = dom.ParameterAt(static_cast<double>(i) / n);
        pts.emplace_back(t, nc.PointAt(t));
    }
    return pts;
}

struct LineDistanceArg {
    const ON_NurbsCurve *nc;
    ON_Line line;
    // Carries the true distance out of the callback, since the minimiser itself sees only half the
    // square. It always belongs to the latest successful evaluation.
    double last_dist;
};

// Half the squared distance from C(s) to the unbounded line, with its derivative
// C'(s) . (C(s) - P(s)) (P(s) the line point nearest C(s); P' runs along the line, across C - P).
// A stationary point, where that derivative vanishes, ends the search.
int line_distance(void *farg, double s, double *value, double *derivative) {
    auto *a = static_cast<LineDistanceArg *>(farg);
    ON_3dPoint C;
    ON_3dVector d1;
    if (!a->nc->Ev1Der(s, C, d1)) return -1;
    const ON_3dPoint P = a->line.ClosestPointTo(C);
    const ON_3dVector diff = C - P;
    a->last_dist = diff.Length();
    *value = 0.5 * diff.LengthSquared();
    const double slope = d1 * diff;
    // The derivative is optional: the closing evaluation in
    // ON_NurbsCurve_ClosestPointToLineSegment passes null.
    if (derivative) *derivative = slope;
    return std::fabs(slope) < ON_ZERO_TOLERANCE ? 0 : 1;
}

}  // namespace

// A maxdist of zero or less means no limit, and dist and t may each be null. A result beyond the
// limit returns false, yet dist is still filled in, so a caller must not read a written dist as
// success.
bool ON_NurbsCurve_ClosestPointToLineSegment(double *dist, double *t, const ON_NurbsCurve *nc, const ON_Line &l,
                                             double maxdist, const ON_Interval *subdomain) {
    if (!nc) return false;
    const ON_Interval dom = subdomain ? *subdomain : nc->Domain();
    // A curve this straight is replaced by the chord between its ends, which turns the distance
    // into a segment to segment problem without iteration.
    if (nc->IsLinear(1e-5)) {
        const ON_3dPoint C0 = nc->PointAt(dom[0]), C1 = nc->PointAt(dom[1]);
        const ON_3dPoint L0 = l.PointAt(0.0), L1 = l.PointAt(1.0);
        point_t c1, c2, p0, p1, q0, q1;
        for (int i = 0; i < 3; ++i) {
            p0[i] = C0[i];
            p1[i] = C1[i];
            q0[i] = L0[i];
            q1[i] = L1[i];
        }
        const double distsq = zg_distsq_lseg3_lseg3(c1, c2, p0, p1, q0, q1);
        const double seg_dist = std::sqrt(distsq);
        // The segment test yields a point, not a curve parameter, and even a straight NURBS curve
        // need not run along its line at constant speed. The parameter is therefore searched for:
        // first the nearest chord between samples, then halving inside that chord's interval.
        if (t) {
            const ON_3dPoint s(c1[0], c1[1], c1[2]);
            const auto pts = sample(*nc, dom);
            double best = DBL_MAX, a = pts.front().first, b = pts.back().first;
            for (size_t i = 0; i + 1 < pts.size(); ++i) {
                const ON_Line seg(pts[i].second, pts[i + 1].second);
                double u = 0.0;
                seg.ClosestPointTo(s, &u);
                // The parameter from ClosestPointTo belongs to the unbounded line, so it can fall
                // outside 0 to 1. These two lines pull it back to the chord and also snap values
                // within the tolerance of an end.
                if (u < ON_ZERO_TOLERANCE) u = 0.0;
                if (u > 1.0 - ON_ZERO_TOLERANCE) u = 1.0;
                const double d = seg.PointAt(u).DistanceTo(s);
                if (d < best) {
                    best = d;
                    a = pts[i].first;
                    b = pts[i + 1].first;
                }
            }
            double mid = 0.5 * (a + b), last = DBL_MAX;
            double mid_dist = nc->PointAt(mid).DistanceTo(s);
            // Each pass moves the end farther from s to the midpoint, and a tie moves a. It stops
            // once the midpoint's distance changes by no more than the tolerance, or after 200
            // passes; starting last at DBL_MAX makes sure the loop is entered.
            for (int guard = 0; guard < 200 && std::fabs(mid_dist - last) > ON_ZERO_TOLERANCE; ++guard) {
                if (nc->PointAt(a).DistanceTo(s) < nc->PointAt(b).DistanceTo(s))
                    b = mid;
                else
                    a = mid;
                last = mid_dist;
                mid = 0.5 * (a + b);
                mid_dist = nc->PointAt(mid).DistanceTo(s);
            }
            // This compares the found curve point with s, not with the line. On failure t is left
            // unwritten while dist still gets the segment distance.
            if (maxdist > 0.0 && mid_dist > maxdist) {
                zu_log("ON_NurbsCurve_ClosestPointToLineSegment: linear closest point t param search failed\n");
                if (dist) *dist = seg_dist;
                return false;
            }
            *t = mid;
        }
        if (dist) *dist = seg_dist;
        return !(maxdist > 0.0 && seg_dist > maxdist);
    }

    const auto pts = sample(*nc, dom);
    double best = DBL_MAX, a = pts.front().first, b = pts.back().first;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const double d = ON_Line(pts[i].second, pts[i + 1].second).MinimumDistanceTo(l);
        // The strict comparison keeps the first of several equally near chords. Its two parameters
        // become the bracket of the minimiser, with their middle as the starting guess.
        if (d < best) {
            best = d;
            a = pts[i].first;
            b = pts[i + 1].first;
        }
    }
    LineDistanceArg arg{nc, l, DBL_MAX};
    double tmin = 0.0;
    const int rc = ON_FindLocalMinimum(line_distance, &arg, a, 0.5 * (a + b), b, ON_EPSILON,
                                       0.5 * ON_ZERO_TOLERANCE, 100, &tmin);
    // Any code but 1 counts as failure, and then neither dist nor t is written.
    if (rc != 1) {
        zu_log("ON_NurbsCurve_ClosestPointToLineSegment: ON_FindLocalMinimum search failed\n");
        return false;
    }
    // The minimiser's last call need not have been at tmin, so last_dist may belong to another
    // parameter until the callback runs once more. The value itself is not used.
    double value = 0.0;
    line_distance(&arg, tmin, &value, nullptr);  // the distance at the answer itself
    if (t) *t = tmin;
    if (dist) *dist = arg.last_dist;
    return !(maxdist > 0.0 && arg.last_dist > maxdist);
}

// Returns a new curve that the caller must delete, or null when c is not isoparametric on s or a
// step fails. A null interval means the whole domain of c.
ON_Curve *ON_Surface_Pushup(const ON_Surface *s, const ON_Curve *c, const ON_Interval *interval) {
    if (!s || !c) return nullptr;
    const ON_Surface::ISO iso = s->IsIsoparametric(*c, interval);
    // The index of the surface parameter that varies along the curve: on x, west and east
    // isocurves u is constant and v runs, so d is 1.
    int d;
    switch (iso) {
    case ON_Surface::x_iso:
    case ON_Surface::W_iso:
    case ON_Surface::E_iso: d = 1; break;
    case ON_Surface::y_iso:
    case ON_Surface::S_iso:
    case ON_Surface::N_iso: d = 0; break;
    default: return nullptr;
    }
    const ON_Interval I = interval ? *interval : c->Domain();
    const ON_3dPoint P0 = c->PointAt(I[0]), P1 = c->PointAt(I[1]);
    ON_Interval R(P0[d], P1[d]);
    // A curve that runs down in its parameter gives a decreasing range, while Trim needs an
    // increasing one. The direction is remembered here and restored by Reverse below. The negated
    // test that follows also turns away empty and NaN ranges.
    const bool swapped = R[0] > R[1];
    if (swapped) R.Swap();
    if (!(R[0] < R[1])) return nullptr;
    const double c0 = P0[1 - d], c1 = P1[1 - d];
    // Ends that differ slightly in the constant parameter are averaged: 0.30 and 0.32 would give
    // the isocurve at 0.31.
    const double constant = std::fabs(c0 - c1) < 1e-77 ? c0 : 0.5 * (c0 + c1);
    ON_Curve *isocurve = s->IsoCurve(d, constant);
    if (!isocurve) return nullptr;
    // Ends a rounding away from a knot of the isocurve are taken at the knot: cut there, the
    // curve would keep a span of 1e-16 that no later split of it can cut.
    if (const ON_NurbsCurve *nc = ON_NurbsCurve::Cast(isocurve)) {
        // The tolerance grows with the domain but never drops below 1e-12: a domain of length 500
        // gives 5e-10.
        const double eps = 1e-12 * std::max(1.0, isocurve->Domain().Length());
        for (int k = 0; k < nc->KnotCount(); ++k)
            for (int e = 0; e < 2; ++e)
                if (std::fabs(nc->m_knot[k] - R[e]) <= eps) R[e] = nc->m_knot[k];
        // Both ends may have snapped to the same knot, so the range is tested again before
        // trimming.
        if (!(R[0] < R[1])) {
            delete isocurve;
            return nullptr;
        }
    }
    const ON_Interval dom = isocurve->Domain();
    // Exact comparison works here because the ends have just been set to the knot values; a curve
    // already spanning R is not trimmed.
    if (dom[0] != R[0] || dom[1] != R[1]) {
        if (!isocurve->Trim(R)) {
            delete isocurve;
            return nullptr;
        }
    }
    // Reverse has to come before SetDomain, because reversing changes the domain from [a, b] to
    // [-b, -a]. For c running from u = 2 down to u = 0, the isocurve is cut to [0, 2], reversed so
    // that it starts at u = 2, and then given the domain of c.
    if (swapped) isocurve->Reverse();
    isocurve->SetDomain(I[0], I[1]);
    return isocurve;
}
