// Fitted surface/surface intersection curves carried onto the exact crossing of the surfaces:
// points of the crossing by Newton steps on both surfaces at once, more of them where the curves
// through them stray, and the three curves as Hermite quintics (cubics by a pole) on one
// parameter.
#include "ssx_refine.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "hermite.h"

namespace {

// A point of the crossing: in space, on A's (u, v), on B's (u, v), and the unit tangent there.
struct Crossing {
    ON_3dPoint p;
    ON_2dPoint a, b;
    ON_3dVector t;
};

// How far the curves may stray from the crossing, in space; below what the volumes of the faces
// cut along it need and above the rounding of the Newton steps.
constexpr double kFitTol = 1e-9;
// The Newton residual accepted as on both surfaces.
constexpr double kOnTol = 1e-12;
// Surfaces crossing at less than this angle (its sine) are left to the fitted curves: there the
// crossing moves far along the surfaces for a small change of either. Where two branches of a
// crossing pass close by each other the surfaces cross at not much more (a torus and a
// cylinder's side at a sine of 0.017, branches 0.018 apart), and a branch left as fitted there
// cuts its faces along a polyline.
constexpr double kLeastSine = 0.005;
constexpr int kMostPoints = 4000;
// An open curve of the crossing ends on a side of one of the domains. A fitted end short of
// every side by less than this, in space, is where the fit stopped (its last points lie a patch
// of the subdivision from the side, or were merged into a point beside one on a seam), and is
// carried onto the nearest side.
constexpr double kReachSide = 1e-3;
// By a pole, a side is reached only within this fraction of the distance to the pole: a turn
// of a few degrees about it.
constexpr double kPoleTurn = 0.05;

// Solves the 4 x 4 system m x = r by elimination with partial pivoting; false when singular.
bool solve4(double m[4][4], double r[4], double x[4]) {
    double scale = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) scale = std::max(scale, std::fabs(m[i][j]));
    if (!(scale > 0.0)) return false;
    for (int c = 0; c < 4; ++c) {
        int piv = c;
        for (int i = c + 1; i < 4; ++i)
            if (std::fabs(m[i][c]) > std::fabs(m[piv][c])) piv = i;
        if (std::fabs(m[piv][c]) < 1e-14 * scale) return false;
        if (piv != c) {
            for (int j = 0; j < 4; ++j) std::swap(m[c][j], m[piv][j]);
            std::swap(r[c], r[piv]);
        }
        for (int i = c + 1; i < 4; ++i) {
            const double f = m[i][c] / m[c][c];
            for (int j = c; j < 4; ++j) m[i][j] -= f * m[c][j];
            r[i] -= f * r[c];
        }
    }
    for (int i = 3; i >= 0; --i) {
        double s = r[i];
        for (int j = i + 1; j < 4; ++j) s -= m[i][j] * x[j];
        x[i] = s / m[i][i];
    }
    return true;
}

// The (u, v) vector whose image su x + sv y lies nearest r.
ON_2dVector uv_nearest(const ON_3dVector &su, const ON_3dVector &sv, const ON_3dVector &r) {
    const double a = su * su, b = su * sv, c = sv * sv, det = a * c - b * b;
    const double ru = su * r, rv = sv * r;
    return ON_2dVector((c * ru - b * rv) / det, (a * rv - b * ru) / det);
}

class Refiner {
public:
    // A surface taken `beyond` its domain keeps the steps' (u, v) unclamped (a plane, whose face
    // may be smaller than the crossing).
    Refiner(const ON_Surface &sa, const ON_Surface &sb, bool beyond_a = false, bool beyond_b = false)
        : sa_(sa), sb_(sb) {
        dom_[0] = sa.Domain(0), dom_[1] = sa.Domain(1), dom_[2] = sb.Domain(0), dom_[3] = sb.Domain(1);
        for (int j = 0; j < 4; ++j) {
            closed_[j] = (j < 2 ? sa : sb).IsClosed(j % 2) != 0;
            beyond_[j] = j < 2 ? beyond_a : beyond_b;
        }
    }

    // The crossing nearest the seed: on both surfaces, and on the plane through `anchor` square
    // to `dir`, or, when `fix` names a coordinate (0, 1 of A's (u, v), 2, 3 of B's), with that
    // coordinate held at the seed's value. False when the steps do not converge or the point
    // falls where the crossing has no tangent (a pole, surfaces meeting at a shallow angle);
    // *held_at_side, where given, then tells whether the steps ended held on a side of a domain
    // that is no seam, where the crossing they sought lies beyond it.
    bool settle(Crossing &x, const ON_3dPoint &anchor, const ON_3dVector &dir, int fix,
                bool *held_at_side = nullptr) const {
        double z[4] = {x.a.x, x.a.y, x.b.x, x.b.y};
        ON_3dPoint pa, pb;
        ON_3dVector au, av, bu, bv;
        bool converged = false;
        for (int it = 0; it < 40 && !converged; ++it) {
            if (!sa_.Ev1Der(z[0], z[1], pa, au, av) || !sb_.Ev1Der(z[2], z[3], pb, bu, bv)) return false;
            const ON_3dVector f = pa - pb;
            double m[4][4], r[4], dz[4] = {0, 0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                m[k][0] = au[k], m[k][1] = av[k], m[k][2] = -bu[k], m[k][3] = -bv[k];
                r[k] = -f[k];
            }
            if (fix < 0) {
                m[3][0] = au * dir, m[3][1] = av * dir, m[3][2] = 0.0, m[3][3] = 0.0;
                r[3] = -((pa - anchor) * dir);
            } else {
                for (int j = 0; j < 4; ++j) m[3][j] = j == fix ? 1.0 : 0.0;
                r[3] = 0.0;
            }
            if (!solve4(m, r, dz)) return false;
            double step = 0.0;
            for (int j = 0; j < 4; ++j) {
                z[j] = beyond_[j] ? z[j] + dz[j] : into_domain(dom_[j], closed_[j], z[j] + dz[j]);
                step = std::max(step, std::fabs(dz[j]) / dom_[j].Length());
            }
            converged = step < 1e-15;
            if (!converged && f.Length() < kOnTol * 1e-3 && step < 1e-12) converged = true;
        }
        if (!sa_.Ev1Der(z[0], z[1], pa, au, av) || !sb_.Ev1Der(z[2], z[3], pb, bu, bv)) return false;
        if (pa.DistanceTo(pb) > kOnTol) {
            if (held_at_side)
                for (int j = 0; j < 4; ++j)
                    if (j != fix && !closed_[j] && (z[j] == dom_[j].Min() || z[j] == dom_[j].Max())) *held_at_side = true;
            return false;
        }
        const ON_3dVector na = ON_CrossProduct(au, av), nb = ON_CrossProduct(bu, bv);
        const double la = na.Length(), lb = nb.Length();
        const double scale_a = au.Length() * av.Length(), scale_b = bu.Length() * bv.Length();
        // A pole (a side collapsed to a point) leaves (u, v) loose.
        if (!(la > 1e-6 * scale_a) || !(lb > 1e-6 * scale_b)) return false;
        ON_3dVector t = ON_CrossProduct(na, nb);
        if (!(t.Length() > kLeastSine * la * lb)) return false;
        t.Unitize();
        x.p = pa;
        x.a = ON_2dPoint(z[0], z[1]);
        x.b = ON_2dPoint(z[2], z[3]);
        x.t = t;
        return true;
    }

    // The (u, v) velocity of the surface along the unit tangent in space.
    static ON_2dVector uv_velocity(const ON_Surface &s, const ON_2dPoint &uv, const ON_3dVector &t) {
        ON_3dPoint p;
        ON_3dVector su, sv;
        if (!s.Ev1Der(uv.x, uv.y, p, su, sv)) return ON_2dVector(0, 0);
        return uv_nearest(su, sv, t);
    }

    // The coordinates that lie on their sides of the domains.
    std::vector<int> side_coordinates(const Crossing &x) const {
        const double z[4] = {x.a.x, x.a.y, x.b.x, x.b.y};
        std::vector<int> on;
        for (int j = 0; j < 4; ++j)
            if (std::fabs(z[j] - dom_[j][0]) <= 1e-9 * dom_[j].Length() ||
                std::fabs(z[j] - dom_[j][1]) <= 1e-9 * dom_[j].Length())
                on.push_back(j);
        return on;
    }

    // The coordinate of the side of a domain nearest the point, when that side lies within
    // kReachSide of it in space, the point then moved onto it; -1 when none does. The distance to
    // a side is the parameter's gap to it times the surface's speed along that parameter, so
    // that a gap across a narrow stretch of a cone or a sphere counts as little as it measures
    // in space. By a pole a side's distance tells little (every meridian of a cone passes near
    // a point by its apex): a side of a surface with a pole nearby is taken only when it lies
    // far nearer than the pole, a small turn about the axis away (a curve ending a hair short
    // of a sphere's seam beside its pole), and never when the point lies on the pole, where the
    // crossing has no tangent.
    int reach_side(Crossing &x) const {
        double z[4] = {x.a.x, x.a.y, x.b.x, x.b.y};
        int best = -1;
        double best_gap = kReachSide, best_to = 0.0;
        for (int i = 0; i < 2; ++i) {
            const ON_Surface &s = i == 0 ? sa_ : sb_;
            ON_3dPoint p;
            ON_3dVector du, dv;
            if (!s.Ev1Der(z[2 * i], z[2 * i + 1], p, du, dv)) return -1;
            // How far the nearest pole of this surface lies from the point.
            double pole_gap = HUGE_VAL;
            for (int side = 0; side < 4; ++side) {
                if (!s.IsSingular(side)) continue;
                const int dir = side % 2 == 0 ? 1 : 0, end = side == 1 || side == 2 ? 1 : 0;
                const ON_3dPoint pole = dir == 0 ? s.PointAt(dom_[2 * i][end], z[2 * i + 1])
                                                 : s.PointAt(z[2 * i], dom_[2 * i + 1][end]);
                pole_gap = std::min(pole_gap, pole.DistanceTo(p));
            }
            if (!(pole_gap > kOnTol)) return -1;
            const double within = pole_gap < 10 * kReachSide ? kPoleTurn * pole_gap : HUGE_VAL;
            for (int dir = 0; dir < 2; ++dir) {
                const int j = 2 * i + dir;
                const double speed = (dir == 0 ? du : dv).Length();
                for (int end = 0; end < 2; ++end) {
                    // Sides south, east, north, west: v low, u high, v high, u low.
                    const int side = dir == 0 ? (end == 1 ? 1 : 3) : (end == 1 ? 2 : 0);
                    if (s.IsSingular(side)) continue;
                    const double gap = std::fabs(z[j] - dom_[j][end]) * speed;
                    if (gap < best_gap && gap < within) best = j, best_gap = gap, best_to = dom_[j][end];
                }
            }
        }
        if (best < 0) return -1;
        z[best] = best_to;
        x.a = ON_2dPoint(z[0], z[1]);
        x.b = ON_2dPoint(z[2], z[3]);
        return best;
    }

    // Whether two consecutive points jump across the domain (a seam or a pole between them).
    bool jumps(const Crossing &x, const Crossing &y) const {
        const double d[4] = {x.a.x - y.a.x, x.a.y - y.a.y, x.b.x - y.b.x, x.b.y - y.b.y};
        for (int j = 0; j < 4; ++j)
            if (std::fabs(d[j]) > 0.25 * dom_[j].Length()) return true;
        return false;
    }

    const ON_Surface &sa_, &sb_;
    ON_Interval dom_[4];
    bool closed_[4];
    bool beyond_[4];
};

// Samples of a curve in a surface's (u, v): the points and where they lie in space.
struct UvSamples {
    std::vector<ON_2dPoint> uv;
    std::vector<ON_3dPoint> p;
    bool closed;  // a closed curve may start anywhere along the 3D curve

    UvSamples(const ON_Curve &c, const ON_Surface &s, int n) : closed(c.IsClosed() != 0) {
        const ON_Interval d = c.Domain();
        for (int k = 0; k <= n; ++k) {
            const ON_3dPoint q = c.PointAt(d.ParameterAt(static_cast<double>(k) / n));
            uv.emplace_back(q.x, q.y);
            p.push_back(s.PointAt(q.x, q.y));
        }
    }
    // The sample nearest q among those within a quarter of the curve of the one at `expected`
    // (a fraction of the curve), or among all of a closed curve's: a point on a seam or a pole
    // is near samples on both sides.
    ON_2dPoint nearest(const ON_3dPoint &q, double expected) const {
        const int n = static_cast<int>(p.size()) - 1;
        const int mid = static_cast<int>(std::lround(expected * n));
        const int lo = closed ? 0 : std::max(0, mid - n / 4), hi = closed ? n : std::min(n, mid + n / 4);
        int best = mid;
        double best_d = q.DistanceTo(p[mid]);
        for (int k = lo; k <= hi; ++k)
            if (const double d = q.DistanceTo(p[k]); d < best_d) best = k, best_d = d;
        return uv[best];
    }
    // Whether the curve runs the way of the 3D curve: where the 3D curve's ends lie apart, the
    // curve's ends nearer them in turn than the other way round (the two need not be
    // parametrised alike: a fitted polyline's vertices crowd where the crossing turns); else its
    // quarter point nearer the 3D curve's.
    bool along(const ON_Curve &c3) const {
        const ON_Interval d = c3.Domain();
        const ON_3dPoint s = c3.PointAtStart(), e = c3.PointAtEnd();
        if (!closed && s.DistanceTo(e) > 0.01 * c3.BoundingBox().Diagonal().Length())
            return p.front().DistanceTo(s) + p.back().DistanceTo(e) <= p.front().DistanceTo(e) + p.back().DistanceTo(s);
        const ON_3dPoint q = p[p.size() / 4];
        return q.DistanceTo(c3.PointAt(d.ParameterAt(0.25))) <= q.DistanceTo(c3.PointAt(d.ParameterAt(0.75)));
    }
};

// Whether the fitted curve in the (u, v) of `s` is a line or a conic the fit recognised, lying
// on the crossing: every one of its samples on `other` too, judged from the crossing's points
// for seeds. A polyline never is.
bool already_exact(const ON_Curve &uv, const ON_Surface &s, const ON_Surface &other, bool on_a,
                   const std::vector<Crossing> &pts) {
    if (ON_PolylineCurve::Cast(&uv)) return false;
    const ON_Interval d = uv.Domain();
    for (int k = 0; k <= 32; ++k) {
        const ON_3dPoint q = uv.PointAt(d.ParameterAt(k / 32.0));
        const ON_3dPoint p = s.PointAt(q.x, q.y);
        const Crossing *near = &pts.front();
        for (const Crossing &x : pts)
            if (x.p.DistanceTo(p) < near->p.DistanceTo(p)) near = &x;
        ON_2dPoint seed = on_a ? near->b : near->a;
        if (distance_to_surface(other, seed, p) > kFitTol) return false;
    }
    return true;
}

ON_3dVector to3(const ON_2dVector &v) { return ON_3dVector(v.x, v.y, 0.0); }
ON_3dPoint to3(const ON_2dPoint &p) { return ON_3dPoint(p.x, p.y, 0.0); }

// The three cubics of the points, on the chord length of the points in space.
struct Cubics {
    std::unique_ptr<ON_NurbsCurve> c3, ca, cb;
    std::vector<double> knots;
    bool ok = true;

    Cubics(const std::vector<Crossing> &pts, const ON_Surface &sa, const ON_Surface &sb) {
        knots.push_back(0.0);
        for (size_t k = 1; k < pts.size(); ++k) knots.push_back(knots.back() + pts[k].p.DistanceTo(pts[k - 1].p));
        std::vector<ON_3dPoint> p, a, b;
        std::vector<ON_3dVector> t, ta, tb;
        for (const Crossing &x : pts) {
            p.push_back(x.p);
            t.push_back(x.t);
            a.push_back(to3(x.a));
            b.push_back(to3(x.b));
            ta.push_back(to3(Refiner::uv_velocity(sa, x.a, x.t)));
            tb.push_back(to3(Refiner::uv_velocity(sb, x.b, x.t)));
        }
        c3.reset(hermite_cubic(3, p, t, t, knots));
        ca.reset(hermite_cubic(2, a, ta, ta, knots));
        cb.reset(hermite_cubic(2, b, tb, tb, knots));
    }
};

// A point of the crossing as it moves along the crossing on one surface, per unit of arc
// length: its (u, v) velocity, the surface's second-order term Suu u'² + 2 Suv u'v' + Svv v'²
// and the unit normal.
struct OnSurface {
    ON_3dVector su, sv, q, n;
    ON_2dVector d;

    bool set(const ON_Surface &s, const ON_2dPoint &uv, const ON_3dVector &t) {
        ON_3dPoint p;
        ON_3dVector suu, suv, svv;
        if (!s.Ev2Der(uv.x, uv.y, p, su, sv, suu, suv, svv)) return false;
        d = solve(t);
        q = d.x * d.x * suu + 2.0 * d.x * d.y * suv + d.y * d.y * svv;
        n = ON_CrossProduct(su, sv);
        return n.Unitize();
    }
    ON_2dVector solve(const ON_3dVector &r) const { return uv_nearest(su, sv, r); }
};

// The three curves through the points as quintics, each span a Bezier piece matching the
// crossing's first and second derivatives by arc length at its ends, in space and on each
// surface, on one parameter: the arc length, each span's taken as that of the circle with the
// span's chord and end tangents. Exact to the sixth power of a span's length, they need a tenth
// of the spans cubics matching only the tangents need for the same stray.
struct Quintics {
    std::unique_ptr<ON_NurbsCurve> c3, ca, cb;
    std::vector<double> knots;
    bool ok = true;

    Quintics(const std::vector<Crossing> &pts, const ON_Surface &sa, const ON_Surface &sb) {
        knots.push_back(0.0);
        for (size_t k = 1; k < pts.size(); ++k) {
            const double chord = pts[k].p.DistanceTo(pts[k - 1].p);
            const double turn = std::atan2(ON_CrossProduct(pts[k - 1].t, pts[k].t).Length(),
                                           pts[k - 1].t * pts[k].t);
            knots.push_back(knots.back() +
                            (turn > 1e-8 ? chord * 0.5 * turn / std::sin(0.5 * turn) : chord));
        }
        std::vector<ON_3dPoint> p, a, b;
        std::vector<ON_3dVector> t, k2, ta, tb, ka, kb;
        for (const Crossing &x : pts) {
            OnSurface on_a, on_b;
            if (!on_a.set(sa, x.a, x.t) || !on_b.set(sb, x.b, x.t)) {
                ok = false;
                return;
            }
            // The curvature vector lies square to the tangent, in the plane of the normals, with
            // the normal curvature of each surface along the tangent.
            const double c = on_a.n * on_b.n, det = 1.0 - c * c;
            const double ra = on_a.n * on_a.q, rb = on_b.n * on_b.q;
            const ON_3dVector curvature =
                ((ra - c * rb) / det) * on_a.n + ((rb - c * ra) / det) * on_b.n;
            p.push_back(x.p);
            t.push_back(x.t);
            k2.push_back(curvature);
            a.push_back(to3(x.a));
            b.push_back(to3(x.b));
            ta.push_back(to3(on_a.d));
            tb.push_back(to3(on_b.d));
            ka.push_back(to3(on_a.solve(curvature - on_a.q)));
            kb.push_back(to3(on_b.solve(curvature - on_b.q)));
        }
        c3.reset(quintic(3, p, t, k2));
        ca.reset(quintic(2, a, ta, ka));
        cb.reset(quintic(2, b, tb, kb));
    }

    ON_NurbsCurve *quintic(int dim, const std::vector<ON_3dPoint> &x,
                           const std::vector<ON_3dVector> &d,
                           const std::vector<ON_3dVector> &e) const {
        const int spans = static_cast<int>(x.size()) - 1;
        auto c = std::make_unique<ON_NurbsCurve>(dim, false, 6, 5 * spans + 1);
        for (int k = 0; k < spans; ++k) {
            const double h = knots[k + 1] - knots[k];
            c->SetCV(5 * k, x[k]);
            c->SetCV(5 * k + 1, x[k] + (h / 5.0) * d[k]);
            c->SetCV(5 * k + 2, x[k] + (2.0 * h / 5.0) * d[k] + (h * h / 20.0) * e[k]);
            c->SetCV(5 * k + 3, x[k + 1] - (2.0 * h / 5.0) * d[k + 1] + (h * h / 20.0) * e[k + 1]);
            c->SetCV(5 * k + 4, x[k + 1] - (h / 5.0) * d[k + 1]);
        }
        c->SetCV(5 * spans, x[spans]);
        int n = 0;
        for (int k = 0; k <= spans; ++k)
            for (int i = 0; i < 5; ++i) c->SetKnot(n++, knots[k]);
        return c.release();
    }
};

// A closed curve closed on each surface it is rebuilt on starts anywhere: it starts as far from
// the surfaces' seams and poles as it goes. Where it closes, the faces cut along it have a
// vertex, and one on a seam or at a pole is where the faces' own loops have theirs (a cap's rim
// on a sphere's equator).
void start_away_from_seams(std::vector<Crossing> &pts, const Refiner &r) {
    const ON_Surface *s[2] = {&r.sa_, &r.sb_};
    // Per surface and side (south, east, north, west: v low, u high, v high, u low), whether the
    // side is a seam or a pole.
    bool marked[2][4];
    bool any = false;
    for (int i = 0; i < 2; ++i)
        for (int side = 0; side < 4; ++side) {
            marked[i][side] = s[i]->IsClosed(side % 2 == 0 ? 1 : 0) || s[i]->IsSingular(side);
            any = any || marked[i][side];
        }
    if (!any || pts.size() < 4) return;
    size_t best = 0;
    double best_score = -1.0;
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
        double score = 1.0;
        for (int i = 0; i < 2; ++i)
            for (int side = 0; side < 4; ++side) {
                if (!marked[i][side]) continue;
                const int dir = side % 2 == 0 ? 1 : 0;
                const ON_2dPoint &uv = i == 0 ? pts[k].a : pts[k].b;
                const ON_Interval &d = r.dom_[2 * i + dir];
                const double x = uv[dir];
                score = std::min(score, (side == 1 || side == 2 ? d.Max() - x : x - d.Min()) / d.Length());
            }
        if (score > best_score) best = k, best_score = score;
    }
    if (best == 0) return;
    std::vector<Crossing> turned(pts.begin() + static_cast<std::ptrdiff_t>(best), pts.end() - 1);
    turned.insert(turned.end(), pts.begin(), pts.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    pts.swap(turned);
}

// Whether a side of the surface's domain collapses to a point.
bool has_pole(const ON_Surface &s) {
    for (int side = 0; side < 4; ++side)
        if (s.IsSingular(side)) return true;
    return false;
}

// The points settled from the fit sample it finely, as its order and its ends need; quintics
// start from a sixteenth of them, the last kept, and gain points where a span strays.
void thin_points(std::vector<Crossing> &pts) {
    const size_t stride = (pts.size() - 1) / 16;
    if (stride < 2) return;
    std::vector<Crossing> sparse;
    for (size_t k = 0; k + 1 < pts.size(); k += stride) sparse.push_back(pts[k]);
    if (pts.size() - 1 - (sparse.size() - 1) * stride < stride / 2 && sparse.size() > 1)
        sparse.pop_back();
    sparse.push_back(pts.back());
    pts.swap(sparse);
}

// More points where the curves through them stray from the crossing at the fractions of a
// span given; false where a point does not settle or there would be too many.
template <class Curves>
bool add_points(std::vector<Crossing> &pts, const Refiner &r, const ON_Surface &sa,
                const ON_Surface &sb, double size, std::initializer_list<double> at) {
    for (int round = 0; round < 20; ++round) {
        const Curves curves(pts, sa, sb);
        if (!curves.ok) return false;
        std::vector<Crossing> next{pts.front()};
        bool added = false;
        for (size_t k = 0; k + 1 < pts.size(); ++k) {
            const ON_3dVector chord = pts[k + 1].p - pts[k].p;
            Crossing middle;
            bool strays = false;
            for (const double f : at) {
                const double tm = (1.0 - f) * curves.knots[k] + f * curves.knots[k + 1];
                const ON_3dPoint pm = curves.c3->PointAt(tm);
                const ON_3dPoint am = curves.ca->PointAt(tm), bm = curves.cb->PointAt(tm);
                Crossing x;
                x.p = pm;
                x.a = ON_2dPoint(am.x, am.y);
                x.b = ON_2dPoint(bm.x, bm.y);
                if (!r.settle(x, pm, chord, -1)) return false;
                if (x.p.DistanceTo(pts[k].p) <= 1e-7 * size ||
                    x.p.DistanceTo(pts[k + 1].p) <= 1e-7 * size)
                    return false;
                if (x.t * chord < 0.0) x.t = -x.t;
                const double stray =
                    std::max({pm.DistanceTo(x.p), sa.PointAt(am.x, am.y).DistanceTo(x.p),
                              sb.PointAt(bm.x, bm.y).DistanceTo(x.p)});
                if (f == 0.5) middle = x;
                if (stray > kFitTol) {
                    strays = true;
                    break;
                }
            }
            if (strays) {
                next.push_back(middle);
                added = true;
            }
            next.push_back(pts[k + 1]);
        }
        pts.swap(next);
        if (!added) return true;
        if (round == 19 || static_cast<int>(pts.size()) > kMostPoints) return false;
    }
    return true;
}

}  // namespace

double into_domain(const ON_Interval &d, bool closed, double x) {
    const double rounding = 1e-9 * d.Length();
    if (closed && (x < d.Min() - rounding || x > d.Max() + rounding)) {
        const double across = x < d.Min() ? x + d.Length() : x - d.Length();
        return std::clamp(across, d.Min(), d.Max());
    }
    return std::clamp(x, d.Min(), d.Max());
}

double distance_to_surface(const ON_Surface &s, ON_2dPoint &uv, const ON_3dPoint &p) {
    const ON_Interval du = s.Domain(0), dv = s.Domain(1);
    const bool closed_u = s.IsClosed(0) != 0, closed_v = s.IsClosed(1) != 0;
    for (int it = 0; it < 30; ++it) {
        ON_3dPoint q;
        ON_3dVector su, sv;
        if (!s.Ev1Der(uv.x, uv.y, q, su, sv)) break;
        const double a = su * su, b = su * sv, c = sv * sv, det = a * c - b * b;
        if (!(det > 1e-24 * std::max(a, c) * std::max(a, c))) break;
        const ON_3dVector r = p - q;
        const double ru = su * r, rv = sv * r;
        const double dx = (c * ru - b * rv) / det, dy = (a * rv - b * ru) / det;
        uv.x = into_domain(du, closed_u, uv.x + dx);
        uv.y = into_domain(dv, closed_v, uv.y + dy);
        if (std::fabs(dx) <= 1e-15 * du.Length() && std::fabs(dy) <= 1e-15 * dv.Length()) break;
    }
    return s.PointAt(uv.x, uv.y).DistanceTo(p);
}

bool refine_ssx_event(ON_SSX_EVENT &ev, const ON_Surface &sa, const ON_Surface &sb) {
    if (ev.m_type != ON_SSX_EVENT::ssx_transverse || !ev.m_curve3d || !ev.m_curveA || !ev.m_curveB) return false;
    const ON_Curve &c3 = *ev.m_curve3d;
    const double size = c3.BoundingBox().Diagonal().Length();
    if (!(size > 1e-6)) return false;
    const Refiner r(sa, sb);
    const int spans = std::max(c3.SpanCount(), 1);
    const int n0 = std::clamp(spans, 16, 256);
    const UvSamples seeds_a(*ev.m_curveA, sa, 4 * n0), seeds_b(*ev.m_curveB, sb, 4 * n0);

    // Points of the crossing at even steps of the fitted curve's parameter; an end on a side of
    // a domain stays on that side.
    const ON_Interval d = c3.Domain();
    const bool closed3 = c3.IsClosed() != 0;
    const bool along_a = seeds_a.along(c3), along_b = seeds_b.along(c3);
    std::vector<Crossing> pts;
    int beyond = 0;  // points whose crossing lies past a side
    for (int k = 0; k <= n0; ++k) {
        const double t = d.ParameterAt(static_cast<double>(k) / n0);
        Crossing x;
        x.p = c3.PointAt(t);
        const double f = static_cast<double>(k) / n0;
        x.a = seeds_a.nearest(x.p, along_a ? f : 1.0 - f);
        x.b = seeds_b.nearest(x.p, along_b ? f : 1.0 - f);
        // An open curve's end on a side stays on it, as do the ends of a closed one on the seam
        // its curve on a surface runs across (settled freely, an end could slip across the seam
        // and jump the domain from the next point). The fit may have put an end on a seam
        // that the crossing passes within the tolerance of, on the side of another domain
        // too (where a plane just off a cylinder's seam ends): the end stays on a side the
        // crossing reaches.
        std::vector<int> fixes;
        if ((k == 0 || k == n0) && !(closed3 && ev.m_curveA->IsClosed() && ev.m_curveB->IsClosed())) {
            fixes = r.side_coordinates(x);
            if (fixes.empty())
                if (const int j = r.reach_side(x); j >= 0) fixes.push_back(j);
        }
        if (fixes.empty()) fixes.push_back(-1);
        // The tangent, or the chord across the neighbouring steps where the fitted curve has
        // none (a closed one ending on a span of no length) or where its tangent turns from the
        // chord by more than 60° (a fitted polyline's short segment across the curve's way, at
        // the top of a hole's wall bitten by a cross hole, whose plane square to it all but
        // touches the crossing there).
        ON_3dVector dir = c3.TangentAt(t);
        const ON_3dVector chord = c3.PointAt(d.ParameterAt(std::min(k + 1.0, 1.0 * n0) / n0)) -
                                  c3.PointAt(d.ParameterAt(std::max(k - 1.0, 0.0) / n0));
        if (!(dir.Length() > 0.5) || !(dir * chord > 0.5 * chord.Length())) dir = chord;
        bool settled = false, held = false;
        for (size_t i = 0; i < fixes.size() && !settled; ++i) settled = r.settle(x, c3.PointAt(t), dir, fixes[i], &held);
        // Where the fit strays from a crossing that ends on a side (of a small face whose domain
        // is shrunk to its loops), the crossing through a point near that end may lie past the
        // side: the point goes, and the quintics fill the gap.
        if (!settled && held && k > 0 && k < n0 && ++beyond <= n0 / 16) continue;
        if (!settled) return false;
        if (!pts.empty() && r.jumps(pts.back(), x)) return false;
        pts.push_back(x);
    }
    // A closed curve ends where it starts, exactly, in space and on each surface whose curve
    // closes too (one running across a seam ends on the other side of it).
    if (closed3) {
        Crossing &last = pts.back();
        last.p = pts.front().p;
        last.t = pts.front().t;
        if (ev.m_curveA->IsClosed()) last.a = pts.front().a;
        if (ev.m_curveB->IsClosed()) last.b = pts.front().b;
    }
    // Tangents point along the curve, and each point lies ahead of the one before. Where the fit's
    // (u, v) turn fast (by a pole, a step along the curve sweeping across much of u) the fitted
    // curve runs back and forth a little, and the points settled from it come out of order: a
    // point behind the last one kept goes, the quintics fill the gap. The tangent of a point kept
    // points along the chord from the one before, which holds across a sharp turn of the curve
    // (where a hyperbola just off a cone's apex turns back) as well as along it.
    if (pts.size() > 1 && pts[0].t * (pts[1].p - pts[0].p) < 0.0) pts[0].t = -pts[0].t;
    std::vector<Crossing> ordered{pts.front()};
    for (size_t k = 1; k < pts.size(); ++k) {
        Crossing x = pts[k];
        const bool last = k + 1 == pts.size();
        // The last point ends the curve: the points kept must lie behind it.
        while (last && ordered.size() > 1 && !((x.p - ordered.back().p) * ordered.back().t > 0.0)) ordered.pop_back();
        const ON_3dVector chord = x.p - ordered.back().p;
        if (!last && !(chord * ordered.back().t > 0.0)) continue;
        if (x.t * chord < 0.0) x.t = -x.t;
        ordered.push_back(x);
    }
    pts.swap(ordered);
    if (closed3) pts.back().t = pts.front().t;
    // Drop points that repeat their neighbour (a curve traced slower than the steps).
    std::vector<Crossing> kept{pts.front()};
    for (size_t k = 1; k < pts.size(); ++k)
        if (pts[k].p.DistanceTo(kept.back().p) > 1e-7 * size || k + 1 == pts.size()) {
            if (pts[k].p.DistanceTo(kept.back().p) <= 1e-7 * size) kept.pop_back();
            kept.push_back(pts[k]);
        }
    pts.swap(kept);
    if (pts.size() < 2) return false;

    // Away from poles the curves are quintics, which need far fewer points than the fit gave;
    // by a pole, where the (u, v) turn fast, cubics through every point.
    const bool quintic = !has_pole(sa) && !has_pole(sb);
    if (quintic) {
        thin_points(pts);
        if (!add_points<Quintics>(pts, r, sa, sb, size, {0.5, 0.25, 0.75})) return false;
    } else if (!add_points<Cubics>(pts, r, sa, sb, size, {0.5})) {
        return false;
    }
    // A side the fit made exact keeps its curve: the faces' own edges along it are the same
    // line or conic. The 3D curve is rebuilt all the same: the fit's strays from the crossing
    // where both of its (u, v) curves are exact too, and what is later taken from it (the
    // isocurve at a pole) would stray with it. Only a curve rebuilt on a surface may start
    // elsewhere.
    const bool keep_a = already_exact(*ev.m_curveA, sa, sb, true, pts);
    const bool keep_b = already_exact(*ev.m_curveB, sb, sa, false, pts);
    if (closed3 && !(keep_a && keep_b) && (keep_a || ev.m_curveA->IsClosed()) &&
        (keep_b || ev.m_curveB->IsClosed()))
        start_away_from_seams(pts, r);
    std::unique_ptr<ON_NurbsCurve> c3_new, ca_new, cb_new;
    if (quintic) {
        Quintics q(pts, sa, sb);
        if (!q.ok) return false;
        c3_new = std::move(q.c3), ca_new = std::move(q.ca), cb_new = std::move(q.cb);
    } else {
        Cubics c(pts, sa, sb);
        c3_new = std::move(c.c3), ca_new = std::move(c.ca), cb_new = std::move(c.cb);
    }
    delete ev.m_curve3d;
    ev.m_curve3d = c3_new.release();
    if (!keep_a) {
        delete ev.m_curveA;
        ev.m_curveA = ca_new.release();
    }
    if (!keep_b) {
        delete ev.m_curveB;
        ev.m_curveB = cb_new.release();
    }
    return true;
}

bool event_through_points(ON_SSX_EVENT &ev, const ON_Surface &sa, const ON_Surface &sb,
                          const std::vector<ON_3dPoint> &p, const std::vector<ON_2dPoint> &a,
                          const std::vector<ON_2dPoint> &b, bool beyond_a, bool beyond_b) {
    const size_t n = p.size();
    if (n < 3 || a.size() != n || b.size() != n) return false;
    ON_BoundingBox box;
    for (const ON_3dPoint &q : p) box.Set(q, true);
    const double size = box.Diagonal().Length();
    if (!(size > 1e-6)) return false;
    const Refiner r(sa, sb, beyond_a, beyond_b);
    const bool closed3 = p.front().DistanceTo(p.back()) <= 1e-12 * size;
    std::vector<Crossing> pts;
    for (size_t k = 0; k < n; ++k) {
        Crossing x;
        x.p = p[k];
        x.a = a[k];
        x.b = b[k];
        // The way on: across the neighbours, round the end of a closed curve.
        const ON_3dPoint &ahead = k + 1 < n ? p[k + 1] : (closed3 ? p[1] : p[k]);
        const ON_3dPoint &behind = k > 0 ? p[k - 1] : (closed3 ? p[n - 2] : p[k]);
        const ON_3dVector dir = ahead - behind;
        // An end on a side of a domain (a seam) stays on it.
        std::vector<int> fixes;
        if (k == 0 || k + 1 == n) fixes = r.side_coordinates(x);
        fixes.push_back(-1);
        bool settled = false;
        for (size_t i = 0; i < fixes.size() && !settled; ++i) {
            x.a = a[k], x.b = b[k];
            settled = r.settle(x, p[k], dir, fixes[i]);
        }
        if (!settled || x.p.DistanceTo(p[k]) > kFitTol) return false;
        if (!pts.empty() && (r.jumps(pts.back(), x) || !((x.p - pts.back().p) * dir > 0.0))) return false;
        if (x.t * dir < 0.0) x.t = -x.t;
        pts.push_back(x);
    }
    if (closed3) {
        Crossing &last = pts.back();
        last.p = pts.front().p;
        last.t = pts.front().t;
        if (a.front().DistanceTo(a.back()) <= 1e-12 * (r.dom_[0].Length() + r.dom_[1].Length())) last.a = pts.front().a;
        if (b.front().DistanceTo(b.back()) <= 1e-12 * (r.dom_[2].Length() + r.dom_[3].Length())) last.b = pts.front().b;
    }
    if (!add_points<Cubics>(pts, r, sa, sb, size, {0.5})) return false;
    Cubics c(pts, sa, sb);
    if (!c.c3 || !c.ca || !c.cb) return false;
    delete ev.m_curve3d;
    delete ev.m_curveA;
    delete ev.m_curveB;
    ev.m_type = ON_SSX_EVENT::ssx_transverse;
    ev.m_curve3d = c.c3.release();
    ev.m_curveA = c.ca.release();
    ev.m_curveB = c.cb.release();
    return true;
}
