// Point/point, point/curve and point/surface intersections and the point event.
#include "intersect/intersect_common.h"

#include <zu/log.h>

#include <memory>
#include <new>
#include <vector>

using namespace ns_intersect;

namespace ns_intersect {

void report_domain(const ON_Interval *given, const ON_Interval &whole, const char *name) {
    if (!given) return;
    if (!given->IsIncreasing()) zu_log("Bogus %s passed in", name);
    ON_Interval common = *given;
    common.MakeIncreasing();
    if (!common.Intersection(whole)) zu_log("%s is disjoint from the whole domain.\n", name);
}

}  // namespace ns_intersect

namespace {

ON_PX_EVENT make_event(ON_PX_EVENT::TYPE type, const ON_3dPoint &a, const ON_3dPoint &b, const ON_2dPoint &param) {
    ON_PX_EVENT ev;
    ev.m_type = type;
    ev.m_pointA = a;
    ev.m_pointB = b;
    ev.m_paramB = param;
    ev.m_mid = (a + b) * 0.5;
    ev.m_radius = a.DistanceTo(b) * 0.5;
    return ev;
}

}  // namespace

namespace ns_intersect {

double curve_closest_newton(const ON_Curve &curve, const ON_3dPoint &p, double t) {
    for (int i = 0; i < kMaxNewtonSteps; ++i) {
        ON_3dPoint c;
        ON_3dVector d1, d2;
        if (!curve.Ev2Der(t, c, d1, d2)) break;
        const ON_3dVector r = c - p;
        const double f = r * d1;
        const double denom = r * d2 + d1 * d1;
        if (std::fabs(denom) < kZeroTol) break;
        const double next = t - f / denom;
        const double step = std::fabs(next - t);
        t = next;
        if (!(step >= kZeroTol)) break;
    }
    return t;
}

}  // namespace ns_intersect

namespace {

// The Gauss-Newton step (u, v) takes towards the point of the surface nearest p, from the
// first derivatives alone; along one coordinate only where the other moves the point by
// nothing (at a pole). False when neither moves it.
bool gauss_newton_step(const ON_3dVector &su, const ON_3dVector &sv, double fu, double fv, double &du, double &dv) {
    const double a = su * su, b = su * sv, c = sv * sv, det = a * c - b * b;
    const double scale = std::fmax(a, c);
    if (!(scale > 0.0)) return false;
    if (det > 1e-12 * scale * scale) {
        du = (c * fu - b * fv) / det;
        dv = (a * fv - b * fu) / det;
    } else if (c >= a) {
        du = 0.0;
        dv = fv / c;
    } else {
        du = fu / a;
        dv = 0.0;
    }
    return true;
}

// Newton's method for the point of the surface nearest p, from (u, v). Where its system is
// singular, a Gauss-Newton step instead: a point on the axis of a surface of revolution lies as
// near every point of a circle of it, and the second derivatives cancel the first across u.
void surface_closest_newton(const ON_Surface &surf, const ON_3dPoint &p, double &u, double &v) {
    for (int i = 0; i < kMaxNewtonSteps; ++i) {
        ON_3dPoint s;
        ON_3dVector su, sv, suu, suv, svv;
        if (!surf.Ev2Der(u, v, s, su, sv, suu, suv, svv)) break;
        const ON_3dVector r = s - p;
        double j[2][2];
        j[0][0] = su * su + r * suu;
        j[0][1] = j[1][0] = su * sv + r * suv;
        j[1][1] = sv * sv + r * svv;
        const double fu = r * su, fv = r * sv;
        double du, dv;
        if (invert_small(j, kZeroTol)) {
            du = j[0][0] * fu + j[0][1] * fv;
            dv = j[1][0] * fu + j[1][1] * fv;
        } else if (!gauss_newton_step(su, sv, fu, fv, du, dv)) {
            break;
        }
        u -= du;
        v -= dv;
        if (!(std::fabs(du) + std::fabs(dv) > kZeroTol)) break;
    }
}

// Whether x lies past an end of a closed domain by more than a rounding of its period; if so, x
// moves by the period to the stretch of the domain it stands for.
bool past_seam(bool closed, const ON_Interval &d, double &x) {
    if (!closed) return false;
    const double rounding = 1e-9 * d.Length();
    if (x < d.Min() - rounding && x > d.Min() - 0.5 * d.Length()) {
        x += d.Length();
        return true;
    }
    if (x > d.Max() + rounding && x < d.Max() + 0.5 * d.Length()) {
        x -= d.Length();
        return true;
    }
    return false;
}

bool is_flat(const Subcurve *node) { return node->m_linear; }
bool is_flat(const Subsurface *node) { return node->m_planar; }

// Offers `take` the nodes, eight levels down, whose boxes grown by tol hold p (straight or
// planar nodes and nodes that cannot split stay as they are), one by one in their order along
// the tree, until it accepts one: the nodes after that one are never split. no_tree when no
// tree can be built or p lies outside the root's grown box. A tree built here goes to own.
enum class Descent { no_tree, declined, accepted };

template <class Node, class Take>
bool offer_nodes(Node *node, int level, const ON_3dPoint &p, double tol, Take &take) {
    if (level == 8 || is_flat(node) || node->Split() != 0) return take(node);
    for (Node *kid : node->m_kids)
        if (kid && point_in_box(grown(kid->m_bbox, tol), p) && offer_nodes(kid, level + 1, p, tol, take)) return true;
    return false;
}

template <class Node, class Build, class Take>
Descent nodes_near_point(Node *given, Build build, const ON_3dPoint &p, double tol, std::unique_ptr<Node> &own,
                         Take take) {
    Node *root = given;
    if (!root) {
        try {
            own.reset(build());
        } catch (const std::bad_alloc &e) {
            zu_log("%s", e.what());
            return Descent::no_tree;
        }
        root = own.get();
    }
    if (!point_in_box(grown(root->m_bbox, tol), p)) return Descent::no_tree;
    return offer_nodes(root, 0, p, tol, take) ? Descent::accepted : Descent::declined;
}

}  // namespace

int ON_PX_EVENT::Compare(const ON_PX_EVENT *a, const ON_PX_EVENT *b) {
    if (!a) return b ? 1 : 0;
    if (!b) return -1;
    for (int i = 0; i < 3; ++i) {
        if (a->m_mid[i] < b->m_mid[i]) return -1;
        if (a->m_mid[i] > b->m_mid[i]) return 1;
    }
    return 0;
}

bool ON_PX_EVENT::IsValid(ON_TextLog *, double, const ON_3dPoint *, const ON_3dPoint *, const ON_Curve *,
                          const ON_Interval *, const ON_Surface *, const ON_Interval *, const ON_Interval *) const {
    return true;
}

void ON_PX_EVENT::Dump(ON_TextLog &log) const {
    const char *name = "illegal value";
    switch (static_cast<int>(m_type)) {
        case no_px_event: name = "no_px_event"; break;
        case ppx_point: name = "ppx_point"; break;
        case pcx_point: name = "pcx_point"; break;
        case psx_point: name = "psx_point"; break;
        default: break;
    }
    log.Print("m_type: ");
    log.Print("%s", name);
    log.Print("\n");

    log.PushIndent();
    log.Print("Intersection Point: \n");
    log.PushIndent();
    log.Print(m_mid);
    log.Print("\n");
    log.PopIndent();
    log.Print("With uncertainty radius: \n");
    log.PushIndent();
    log.Print("%.17g", m_radius);
    log.Print("\n");
    log.PopIndent();
    log.PopIndent();

    log.Print("pointA = \n");
    log.PushIndent();
    log.Print(m_pointA);
    log.Print("\n");
    log.PopIndent();

    switch (static_cast<int>(m_type)) {
        case ppx_point: log.Print("pointB = \n"); break;
        case pcx_point:
            log.Print("curveB(");
            log.Print("%.17g", m_paramB.x);
            log.Print(") = \n");
            break;
        case psx_point:
            log.Print("surfaceB");
            log.Print("(%.17g, %.17g)", m_paramB.x, m_paramB.y);
            log.Print(" = \n");
            break;
        default: break;
    }
    log.PushIndent();
    log.Print(m_pointB);
    log.Print("\n");
    log.PopIndent();
}

bool ON_Intersect(const ON_3dPoint &pointA, const ON_3dPoint &pointB, ON_ClassArray<ON_PX_EVENT> &x, double tolerance) {
    if (!(tolerance > 0.0)) tolerance = kZeroTol;
    const double d = pointA.DistanceTo(pointB);
    if (!(d <= tolerance)) return false;
    x.Append(make_event(ON_PX_EVENT::ppx_point, pointA, pointB, ON_2dPoint(0.0, 0.0)));
    return true;
}

bool ON_Intersect(const ON_3dPoint &pointA, const ON_Curve &curveB, ON_ClassArray<ON_PX_EVENT> &x, double tolerance,
                  const ON_Interval *curveB_domain, Subcurve *treeB) {
    if (!(tolerance > 0.0)) tolerance = kDefaultTol;
    report_domain(curveB_domain, curveB.Domain(), "curveB_domain");

    std::unique_ptr<Subcurve> own;
    const ON_Interval whole = curveB.Domain();
    // Steps past an end of a closed curve or of a closed direction of a surface lead to the point
    // beyond its seam: they go on from the other end, rather than stop on the seam, which may lie
    // within the tolerance of the point and no nearer than that.
    const bool closed = curveB.IsClosed();
    auto take = [&](Subcurve *node) {
        if (!node->m_crv) return false;
        ON_Line chord(node->m_crv->PointAtStart(), node->m_crv->PointAtEnd());
        double s = 0.0;
        if (!chord.ClosestPointTo(pointA, &s)) s = 0.0;
        s = std::fmin(std::fmax(s, 0.0), 1.0);
        // Newton's method from the chord's nearest point, else from the piece's ends: at a corner
        // of a poly-curve it stops where the point lies square to the segment beyond the corner
        // (a point on the segment before it, 2e-4 from the corner of a right angle).
        for (const double start : {node->m_dom.ParameterAt(s), node->m_dom.Min(), node->m_dom.Max()}) {
            double t = curve_closest_newton(curveB, pointA, start);
            if (past_seam(closed, whole, t)) t = curve_closest_newton(curveB, pointA, t);
            t = clamp_to(whole, t);
            if (std::isnan(t)) continue;
            const ON_3dPoint b = curveB.PointAt(t);
            if (!(pointA.DistanceTo(b) <= tolerance)) continue;
            x.Append(make_event(ON_PX_EVENT::pcx_point, pointA, b, ON_2dPoint(t, 0.0)));
            return true;
        }
        // Newton's steps lose their way on a piece whose speed changes by orders of magnitude
        // (a fitted crossing running fast along the side of a face's domain): the nearest point
        // is then searched for within the piece itself.
        const double t = least_on(node->m_dom, 32, [&](double u) { return curveB.PointAt(u).DistanceTo(pointA); });
        const ON_3dPoint b = curveB.PointAt(t);
        if (!(pointA.DistanceTo(b) <= tolerance)) return false;
        x.Append(make_event(ON_PX_EVENT::pcx_point, pointA, b, ON_2dPoint(t, 0.0)));
        return true;
    };
    return nodes_near_point(treeB, [&] { return make_subcurve_root(curveB, curveB_domain); }, pointA, tolerance, own,
                            take) == Descent::accepted;
}

bool ON_Intersect(const ON_3dPoint &pointA, const ON_Surface &surfaceB, ON_ClassArray<ON_PX_EVENT> &x,
                  double tolerance, const ON_Interval *surfaceB_udomain, const ON_Interval *surfaceB_vdomain,
                  Subsurface *treeB) {
    if (!(tolerance > 0.0)) tolerance = kDefaultTol;
    ON_Interval effective[2];
    const ON_Interval *given[2] = {surfaceB_udomain, surfaceB_vdomain};
    const char *names[2] = {"surfaceB_udomain", "surfaceB_vdomain"};
    for (int dir = 0; dir < 2; ++dir) {
        const ON_Interval whole = surfaceB.Domain(dir);
        report_domain(given[dir], whole, names[dir]);
        effective[dir] = whole;
        if (given[dir]) {
            ON_Interval common = *given[dir];
            common.MakeIncreasing();
            if (common.Intersection(whole)) effective[dir] = common;
        }
    }

    std::unique_ptr<Subsurface> own;
    std::vector<Subsurface *> nodes;
    const ON_Interval ud = surfaceB.Domain(0), vd = surfaceB.Domain(1);
    auto take = [&](Subsurface *node) {
        nodes.push_back(node);
        double u = node->m_udom.Mid(), v = node->m_vdom.Mid();
        surface_closest_newton(surfaceB, pointA, u, v);
        // As for a closed curve, steps past an end of a closed direction go on from the other end,
        // where that leads nearer the point than the seam does (beside a point a side collapses
        // to, every u is as near).
        double wu = u, wv = v;
        const bool wrapped_u = past_seam(surfaceB.IsClosed(0), ud, wu), wrapped_v = past_seam(surfaceB.IsClosed(1), vd, wv);
        u = clamp_to(ud, u);
        v = clamp_to(vd, v);
        if (std::isnan(u) || std::isnan(v)) return false;
        ON_3dPoint b;
        if (!surfaceB.EvPoint(u, v, b)) return false;
        if (wrapped_u || wrapped_v) {
            surface_closest_newton(surfaceB, pointA, wu, wv);
            wu = clamp_to(ud, wu);
            wv = clamp_to(vd, wv);
            ON_3dPoint w;
            if (!std::isnan(wu) && !std::isnan(wv) && surfaceB.EvPoint(wu, wv, w) &&
                pointA.DistanceTo(w) < 0.5 * pointA.DistanceTo(b))
                u = wu, v = wv, b = w;
        }
        if (!(pointA.DistanceTo(b) <= tolerance)) return false;
        x.Append(make_event(ON_PX_EVENT::psx_point, pointA, b, ON_2dPoint(u, v)));
        return true;
    };
    const auto build = [&] { return make_subsurface_root(surfaceB, &effective[0], &effective[1]); };
    const Descent found = nodes_near_point(treeB, build, pointA, tolerance, own, take);
    if (found != Descent::declined) return found == Descent::accepted;
    // Newton's steps lose their way where a side of the surface collapses to a point (the pole
    // of a sphere, where the point moves with v alone): a node corner there holds the point.
    double best = tolerance;
    ON_2dPoint best_uv(ON_UNSET_VALUE, ON_UNSET_VALUE);
    ON_3dPoint best_b;
    for (Subsurface *node : nodes) {
        for (int k = 0; k < 4; ++k) {
            const double u = node->m_udom[k & 1], v = node->m_vdom[k >> 1];
            ON_3dPoint b;
            if (!surfaceB.EvPoint(u, v, b)) continue;
            const double d = pointA.DistanceTo(b);
            if (d <= best) best = d, best_uv = ON_2dPoint(u, v), best_b = b;
        }
    }
    if (best_uv.x == ON_UNSET_VALUE) return false;
    x.Append(make_event(ON_PX_EVENT::psx_point, pointA, best_b, best_uv));
    return true;
}
