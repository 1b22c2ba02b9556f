// Closed seams and singular sides in parameter space: classification of (u, v) points, moves
// across and onto seams, and the search for where a pullback crosses a seam.
#include <nurbsolid/closest_point.h>
#include <nurbsolid/pullback.h>
#include <nurbsolid/surface_services.h>

#include <brepkit/brepkit.h>

#include <cmath>
#include <functional>

namespace {

// Works with (u, v) points on surfaces closed in u, v or both, where the two ends of a closed
// direction are the same place in space. Seam tests on points, the distance to the nearest seam
// and the test for a jump between two points all rest on unwrapping the point into the domain.
// Both crossing searches supply a function from curve parameter to (u, v) and share one bracketing
// loop, which puts the point it finds exactly on the seam and swaps it to the other end to get the
// pair from and to.
double coord(const ON_2dPoint &p, int dir) { return dir == 0 ? p.x : p.y; }
double &coord(ON_2dPoint &p, int dir) { return dir == 0 ? p.x : p.y; }

// Secant steps of the crossing searches; past this the search answers false.
const int kMaxSecantSteps = 100;

// The shared crossing search: point(t, p) gives the parameter-space point at t; the secant
// steps go on while both seam distances exceed dist_floor.
bool seam_crossing_search(const ON_Surface *surf, const std::function<bool(double, ON_2dPoint &)> &point, double t0,
                          double t1, double &seam_t, ON_2dPoint &from, ON_2dPoint &to, double tol,
                          double dist_floor) {
    if (!surf || (!surf->IsClosed(0) && !surf->IsClosed(1))) return false;
    ON_2dPoint p0, p1;
    if (!point(t0, p0) || !point(t1, p1)) return false;
    int ucode = 0, vcode = 0;
    // The ends must already lie across a seam from each other, because the loop below narrows such
    // a bracket and cannot find one. The direction codes are not used here.
    if (!ConsecutivePointsCrossClosedSeam(surf, p0, p1, ucode, vcode, tol)) return false;
    const bool seam0 = IsAtSeam(surf, p0, tol) > 0, seam1 = IsAtSeam(surf, p1, tol) > 0;
    // SwapUVSeamPoint asks the surface itself and passes no tolerance, so a point that is merely
    // near the seam has to be put exactly on it first.
    if (seam0) ForceToClosestSeam(surf, p0, tol);
    if (seam1) ForceToClosestSeam(surf, p1, tol);
    // The path arrives at the seam on the side of p0 and p1 is the same place on the far side. On
    // domain [0, 1] with p0 at 0.2 and p1 at 1, from becomes 0 and to stays 1.
    if (seam1) {
        if (seam0) return false;
        seam_t = t1;
        from = to = p1;
        SwapUVSeamPoint(surf, from, 3);
        return true;
    }
    if (seam0) {
        seam_t = t0;
        from = to = p0;
        SwapUVSeamPoint(surf, to, 3);
        return true;
    }
    for (int step = 0; step < kMaxSecantSteps; ++step) {
        const double d0 = DistToNearestClosedSeam(surf, p0), d1 = DistToNearestClosedSeam(surf, p1);
        // Written as a negated test so that the -1 of an unusable surface and a NaN also end the
        // search. It also keeps the divisor below positive.
        if (!(d0 > dist_floor && d1 > dist_floor)) return false;
        // Splits the bracket in proportion to the seam distances: with t from 0 to 1, d0 = 0.1 and
        // d1 = 0.3, the next t is 0.25, nearer the end that is closer to the seam.
        const double t = t0 + (t1 - t0) * d0 / (d0 + d1);
        ON_2dPoint p;
        if (!point(t, p)) return false;
        if (IsAtSeam(surf, p, tol) > 0) {
            ForceToClosestSeam(surf, p, tol);
            seam_t = t;
            from = to = p;
            // The found point sits on one end of the domain. If that is the side of p0 it is the
            // departure point and to moves across; otherwise from does.
            if (p.DistanceTo(p0) < p.DistanceTo(p1))
                SwapUVSeamPoint(surf, to, 3);
            else
                SwapUVSeamPoint(surf, from, 3);
            return true;
        }
        // Keep the part that still jumps over the seam, so the bracket stays valid for the next
        // step.
        if (ConsecutivePointsCrossClosedSeam(surf, p0, p, ucode, vcode, tol)) {
            p1 = p;
            t1 = t;
        } else if (ConsecutivePointsCrossClosedSeam(surf, p, p1, ucode, vcode, tol)) {
            p0 = p;
            t0 = t;
        } else {
            return false;
        }
    }
    return false;
}

}  // namespace

// Gives 1 for a u seam and 2 for a v seam, so the overload that tests both can add them as bits
// and 3 means a corner. The point is not unwrapped here, and the comparison is strict, so a
// tolerance of 0 matches nothing.
int IsAtSeam(const ON_Surface *surf, int dir, double u, double v, double tol) {
    if (!surf || (dir != 0 && dir != 1) || !surf->IsClosed(dir)) return 0;
    const ON_Interval dom = surf->Domain(dir);
    const double x = dir == 0 ? u : v;
    const bool near = std::fabs(x - dom[0]) < tol || std::fabs(dom[1] - x) < tol;
    return near ? dir + 1 : 0;
}

int IsAtSeam(const ON_Surface *surf, double u, double v, double tol) {
    return IsAtSeam(surf, 0, u, v, tol) + IsAtSeam(surf, 1, u, v, tol);
}

int IsAtSeam(const ON_Surface *surf, int dir, const ON_2dPoint &p, double tol) {
    const ON_2dPoint a = UnwrapUVPoint(surf, p, tol);
    return IsAtSeam(surf, dir, a.x, a.y, tol);
}

int IsAtSeam(const ON_Surface *surf, const ON_2dPoint &p, double tol) {
    const ON_2dPoint a = UnwrapUVPoint(surf, p, tol);
    return IsAtSeam(surf, a.x, a.y, tol);
}

// Shifts by whole periods in the closed directions and leaves open ones alone. A point outside the
// domain by less than tol stays where it is, so it can still be recognised as lying on that end.
ON_2dPoint UnwrapUVPoint(const ON_Surface *surf, const ON_2dPoint &p, double tol) {
    ON_2dPoint a = p;
    if (!surf) return a;
    for (int dir = 0; dir < 2; ++dir) {
        if (!surf->IsClosed(dir)) continue;
        const ON_Interval dom = surf->Domain(dir);
        const double L = dom.Length();
        if (!(L > 0.0)) continue;
        double &x = coord(a, dir);
        if (x < dom.Min() - tol) {
            const double n = std::trunc((dom.Min() - ON_ZERO_TOLERANCE - x) / L + 1.0);
            x += n * L;
        } else if (x >= dom.Max() + tol) {
            // On domain [0, 1], x = 2.3 gives n = 2 and lands on 0.3. Taking off the zero
            // tolerance makes n = 0 for x exactly at the maximum when tol is 0, so a point on the
            // upper end is not thrown to the lower one.
            const double n = std::trunc((x - (dom.Max() + ON_ZERO_TOLERANCE)) / L + 1.0);
            x -= n * L;
        }
    }
    return a;
}

int IsAtSingularity(const ON_Surface *surf, const ON_2dPoint &p, double tol) {
    if (!surf) return -1;
    const ON_2dPoint a = UnwrapUVPoint(surf, p, tol);
    return IsAtSingularity(surf, a.x, a.y, tol);
}

// Takes the smaller distance over the closed directions; -1 means there is no surface or no closed
// direction. On domain [0, 1], 0.9 gives 0.1.
double DistToNearestClosedSeam(const ON_Surface *surf, const ON_2dPoint &p) {
    if (!surf) return -1.0;
    const ON_2dPoint a = UnwrapUVPoint(surf, p, 0.0);
    double best = -1.0;
    for (int dir = 0; dir < 2; ++dir) {
        if (!surf->IsClosed(dir)) continue;
        const ON_Interval dom = surf->Domain(dir);
        const double x = coord(a, dir);
        const double d = std::min(std::fabs(x - dom[0]), std::fabs(dom[1] - x));
        if (best < 0.0 || d < best) best = d;
    }
    return best;
}

// Takes a jump of more than half a period as a crossing, since the shorter way between the points
// then leads over the seam: 0.1 and 0.9 on domain [0, 1] differ by 0.8. Two points further apart
// than half a period without a crossing would be misread, so callers need points close together
// along the curve.
bool ConsecutivePointsCrossClosedSeam(const ON_Surface *surf, const ON_2dPoint &p, const ON_2dPoint &q, int &udir,
                                      int &vdir, double tol) {
    if (!surf) return false;
    bool rc = false;
    if (IsAtSeam(surf, 0, p, tol) == 0 && IsAtSeam(surf, 0, q, tol) == 0) udir = vdir = 0;
    if (surf->IsClosed(0)) {
        const ON_2dPoint a = UnwrapUVPoint(surf, p), b = UnwrapUVPoint(surf, q);
        if (std::fabs(a.x - b.x) > surf->Domain(0).Length() / 2.0) {
            udir = a.x < b.x ? 1 : 2;
            rc = true;
        }
    }
    if (IsAtSeam(surf, 1, p, tol) != 0) return rc;
    if (IsAtSeam(surf, 1, q, tol) == 0 && surf->IsClosed(1)) {
        const ON_2dPoint a = UnwrapUVPoint(surf, p), b = UnwrapUVPoint(surf, q);
        if (std::fabs(a.y - b.y) > surf->Domain(1).Length() / 2.0) {
            vdir = a.y < b.y ? 2 : 1;
            return true;
        }
    }
    return rc;
}

// Leaves a point that is on no seam where it was, up to rounding.
void ForceToClosestSeam(const ON_Surface *surf, ON_2dPoint &p, double tol) {
    if (!surf) return;
    ON_2dPoint a = UnwrapUVPoint(surf, p, tol);
    // The removed periods are added back at the end, so the point keeps its winding. On domain [0,
    // 1] with tol 0.001, 2.9995 unwraps to 0.9995, snaps to 1 and comes back as 3.
    const double offset[2] = {p.x - a.x, p.y - a.y};
    const int code = IsAtSeam(surf, a, tol);
    a = UnwrapUVPoint(surf, a, tol);
    for (int dir = 0; dir < 2; ++dir) {
        if (!(code & (dir + 1))) continue;
        const ON_Interval dom = surf->Domain(dir);
        double &x = coord(a, dir);
        x = std::fabs(x - dom[0]) < dom.Length() / 2.0 ? dom[0] : dom[1];
    }
    p.Set(a.x + offset[0], a.y + offset[1]);
}

// Moves the point to the opposite end of each closed direction whose seam it is on. The dir
// argument matters just at a corner, where 1 moves u, 2 moves v and 3 moves both.
void SwapUVSeamPoint(const ON_Surface *surf, ON_2dPoint &p, int dir) {
    if (!surf) return;
    const int s = surf->IsAtSeam(p.x, p.y);
    bool move[2] = {s == 1, s == 2};
    if (s == 3) {
        move[0] = dir != 2;
        move[1] = dir != 1;
    }
    for (int d = 0; d < 2; ++d) {
        if (!move[d]) continue;
        const ON_Interval dom = surf->Domain(d);
        double &x = coord(p, d);
        x = std::fabs(x - dom[0]) > dom.Length() / 2.0 ? dom[0] : dom[1];
    }
}

// Returns the index of the singular side both points lie on, or -1 if they share none. Surfaces
// without a singular side leave early, before the per-point tests.
int check_pullback_singularity_bridge(const ON_Surface *surf, const ON_2dPoint &p1, const ON_2dPoint &p2) {
    if (!surf) return -1;
    bool any = false;
    for (int side = 0; side < 4; ++side) any = any || surf->IsSingular(side);
    if (!any) return -1;
    const int s1 = IsAtSingularity(surf, p1, 0.001);
    if (s1 >= 0 && s1 == IsAtSingularity(surf, p2, 0.001)) return s1;
    return -1;
}

bool Find3DCurveSeamCrossing(const pbc_data &data, double t0, double t1, double /*offset*/, double &seam_t,
                             ON_2dPoint &from, ON_2dPoint &to, double tol, double same_point_tol,
                             double within_distance_tol) {
    const ON_Surface *surf = data.surf;
    const ON_Curve *curve = data.curve;
    if (!surf || !curve) return false;
    auto point = [&](double t, ON_2dPoint &uv) {
        ON_3dPoint q;
        double dist = 0.0;
        return surface_GetClosestPoint3dFirstOrder(surf, curve->PointAt(t), uv, q, dist, 0, same_point_tol,
                                                   within_distance_tol);
    };
    // A floor of 0 lets the search go on at any positive distance from the seam; the trim search
    // stops once an end is within tol.
    return seam_crossing_search(surf, point, t0, t1, seam_t, from, to, tol, 0.0);
}

bool FindTrimSeamCrossing(const ON_BrepTrim &trim, double t0, double t1, double &seam_t, ON_2dPoint &from,
                          ON_2dPoint &to, double tol) {
    const ON_Surface *surf = trim.SurfaceOf();
    if (!surf) return false;
    auto point = [&](double t, ON_2dPoint &uv) {
        ON_3dPoint c;
        if (!trim.EvPoint(t, c)) return false;
        // Trim curves may run past the domain, so each point is brought back into it before the
        // search compares distances.
        uv = UnwrapUVPoint(surf, ON_2dPoint(c.x, c.y), 0.0);
        return true;
    };
    return seam_crossing_search(surf, point, t0, t1, seam_t, from, to, tol, tol);
}
