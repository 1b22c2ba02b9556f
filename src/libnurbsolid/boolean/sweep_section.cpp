// The curve where a plane crosses a surface swept along a straight line, from the profile.
#include "sweep_section.h"

#include "surface_shapes.h"

#include <nurbsolid/boolean_records.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Intersections, and the gap below which boxes touch.
constexpr double kTol = 1e-4;

// A Bézier span's homogeneous coefficients: the point times the weight, and the weight.
struct HomogeneousSpan {
    double t0 = 0.0, t1 = 0.0;
    std::vector<ON_3dVector> p;
    std::vector<double> w;
};

// Coefficients of degree p raised to p + 1.
std::vector<double> raised(const std::vector<double> &c) {
    const size_t p = c.size() - 1;
    std::vector<double> out(p + 2);
    for (size_t k = 0; k <= p + 1; ++k) {
        const double f = static_cast<double>(k) / static_cast<double>(p + 1);
        out[k] = (k > 0 ? f * c[k - 1] : 0.0) + (k <= p ? (1.0 - f) * c[k] : 0.0);
    }
    return out;
}

// The parameters where the span's points cross the sweep's ends (s = 0 or 1), appended: a sign
// change of the span's s - end on 32 samples, narrowed by halving. False where the span comes
// within ten times the tolerance of an end without crossing it there (a crossing that touches
// a rim), or crosses it twice between samples.
bool end_crossings(const HomogeneousSpan &h, const ON_3dVector &n, double d, double na, double len,
                   std::vector<double> &cuts) {
    const size_t p = h.w.size() - 1;
    // s - end at t of the span, from de Casteljau on the homogeneous coefficients.
    const auto off = [&](double t, double end) {
        std::vector<double> f(p + 1), w(h.w);
        for (size_t j = 0; j <= p; ++j) f[j] = (d * h.w[j] - n * h.p[j]) / na - end * h.w[j];
        for (size_t r = 1; r <= p; ++r)
            for (size_t j = 0; j + r <= p; ++j) {
                f[j] = (1 - t) * f[j] + t * f[j + 1];
                w[j] = (1 - t) * w[j] + t * w[j + 1];
            }
        return f[0] / w[0];
    };
    constexpr int kSamples = 32;
    const double near = 10 * kTol / len;
    for (const double end : {0.0, 1.0}) {
        double prev = off(0.0, end);
        for (int k = 1; k <= kSamples; ++k) {
            const double t = static_cast<double>(k) / kSamples, g = off(t, end);
            const bool change = (prev < 0.0) != (g < 0.0);
            if (!change && std::fabs(g) < near) {
                // Near an end without crossing at this sample: the crossing touches the rim, or
                // crosses it twice between samples.
                const double tm = t - 0.5 / kSamples, gm = off(tm, end);
                if ((gm < 0.0) != (g < 0.0) || std::fabs(gm) < near) return false;
            }
            if (change) {
                double lo = t - 1.0 / kSamples, hi = t;
                const bool lo_neg = prev < 0.0;
                for (int it = 0; it < 60 && hi - lo > 1e-16; ++it) {
                    const double mid = 0.5 * (lo + hi);
                    ((off(mid, end) < 0.0) == lo_neg ? lo : hi) = mid;
                }
                cuts.push_back(h.t0 + (h.t1 - h.t0) * 0.5 * (lo + hi));
            }
            prev = g;
        }
    }
    return true;
}

}  // namespace

bool line_sweep_form(const ON_NurbsSurface &n, LineSweep &sw) {
    if (n.m_dim != 3) return false;
    for (int dir = 0; dir < 2; ++dir) {
        if (n.m_order[dir] != 2 || n.m_cv_count[dir] != 2) continue;
        const int other = 1 - dir, count = n.m_cv_count[other];
        const auto cv = [&](int k, int e, ON_4dPoint &p) { return dir == 0 ? n.GetCV(e, k, p) : n.GetCV(k, e, p); };
        ON_NurbsCurve c;
        if (!c.Create(3, n.IsRational(), n.m_order[other], count)) return false;
        ON_3dVector a;
        bool ok = true;
        for (int k = 0; k < count && ok; ++k) {
            ON_4dPoint p0, p1;
            ok = cv(k, 0, p0) && cv(k, 1, p1) && p0.w > 0.0 && std::fabs(p0.w - p1.w) <= 1e-14 * p0.w;
            if (!ok) break;
            const ON_3dPoint e0(p0.x / p0.w, p0.y / p0.w, p0.z / p0.w), e1(p1.x / p1.w, p1.y / p1.w, p1.z / p1.w);
            const ON_3dVector ak = e1 - e0;
            if (k == 0) a = ak;
            ok = a.Length() > 0.0 && (ak - a).Length() <= 1e-12 * std::max(a.Length(), ON_3dVector(e0).Length()) &&
                 c.SetCV(k, p0);
        }
        for (int k = 0; ok && k < n.KnotCount(other); ++k) ok = c.SetKnot(k, n.Knot(other, k));
        if (!ok || !c.IsValid()) continue;
        sw.along = dir;
        sw.profile = c;
        sw.a = a;
        sw.line = n.Domain(dir);
        return true;
    }
    return false;
}

bool sweep_plane_curve(const ON_Surface &sweep, const ON_Plane &plane, const ON_Xform &to_uv, bool sweep_is_a,
                       ON_ClassArray<ON_SSX_EVENT> &events) {
    const ON_NurbsSurface *ns = ON_NurbsSurface::Cast(&sweep);
    LineSweep sw;
    if (!ns || !line_sweep_form(*ns, sw)) return false;
    const ON_3dVector n = plane.Normal();
    const double len = sw.a.Length(), na = n * sw.a;
    // Square to the line: the crossing is an isocurve, taken elsewhere with the sweep's rims;
    // nearly along it, the crossing runs far along the lines.
    if (ON_CrossProduct(n, sw.a / len).Length() <= 1e-9 || !(std::fabs(na) >= 1e-3 * len)) return false;
    const double d = n * ON_3dVector(plane.Origin());
    // The profile's spans as Bézier pieces, and how far along the line (s) their points move.
    const ON_NurbsCurve &c = sw.profile;
    const int p = c.Degree();
    std::vector<HomogeneousSpan> spans;
    double s_min = HUGE_VAL, s_max = -HUGE_VAL;
    for (int i = 0; i + c.Order() <= c.CVCount(); ++i) {
        ON_BezierCurve b;
        if (!c.ConvertSpanToBezier(i, b)) continue;
        HomogeneousSpan h;
        h.t0 = c.Knot()[i + p - 1];
        h.t1 = c.Knot()[i + p];
        for (int j = 0; j <= p; ++j) {
            const double *cv = b.CV(j);
            const double w = c.IsRational() ? cv[3] : 1.0;
            if (!(w > 0.0)) return false;
            h.p.emplace_back(cv[0], cv[1], cv[2]);
            h.w.push_back(w);
            const double s = (d - n * (h.p.back() / w)) / na;
            s_min = std::min(s_min, s);
            s_max = std::max(s_max, s);
        }
        spans.push_back(std::move(h));
    }
    if (spans.empty()) return false;
    // The points of a span lie within the hull of its coefficients, weights being positive.
    const double margin = 10 * kTol / len;
    if (s_max < -margin || s_min > 1.0 + margin) {
        events.Empty();
        return true;
    }
    // Where the crossing passes an end of the sweep: the stretches between lie wholly on or off it.
    std::vector<double> cuts;
    if (s_min < margin || s_max > 1.0 - margin) {
        for (const HomogeneousSpan &h : spans)
            if (!end_crossings(h, n, d, na, len, cuts)) return false;
    }
    // In space: every control point carried along the line onto the plane, weights kept.
    auto c3 = std::make_unique<ON_NurbsCurve>(c);
    for (int k = 0; k < c3->CVCount(); ++k) {
        ON_3dPoint q;
        if (!c3->GetCV(k, q)) return false;
        const double w = c3->Weight(k);
        if (!c3->SetCV(k, ON_4dPoint(w * (q.x + sw.a.x * (d - n * ON_3dVector(q)) / na),
                                     w * (q.y + sw.a.y * (d - n * ON_3dVector(q)) / na),
                                     w * (q.z + sw.a.z * (d - n * ON_3dVector(q)) / na), w)))
            return false;
    }
    ON_NurbsCurve flat(*c3);
    if (!flat.Transform(to_uv)) return false;
    std::unique_ptr<ON_Curve> on_plane(curve_with_dimension(flat, 2));
    if (!on_plane) return false;
    // On the sweep: (t, v(t)) with v = line start + s·length, s = (d - n·P)/(n·a); homogeneous,
    // t·w of one degree more than the profile, v·w of its degree raised by one.
    const int q = p + 1, m = static_cast<int>(spans.size());
    auto on_sweep = std::make_unique<ON_NurbsCurve>();
    if (!on_sweep->Create(2, true, q + 1, q * m + 1)) return false;
    const int x = sw.along == 0 ? 1 : 0, y = sw.along;
    const double v0 = sw.line.Min(), dv = sw.line.Length();
    for (int i = 0; i < m; ++i) {
        const HomogeneousSpan &h = spans[static_cast<size_t>(i)];
        std::vector<double> tw(static_cast<size_t>(q) + 1), vw(static_cast<size_t>(p) + 1);
        for (int j = 0; j <= p; ++j) vw[j] = v0 * h.w[j] + dv * (d * h.w[j] - n * h.p[j]) / na;
        // t·w: the product of t (coefficients t0, t1) and w, Bernstein by Bernstein.
        for (int k = 0; k <= q; ++k)
            tw[k] = (k <= p ? (double(q - k) / q) * h.w[k] * h.t0 : 0.0) + (k > 0 ? (double(k) / q) * h.w[k - 1] * h.t1 : 0.0);
        const std::vector<double> wr = raised(h.w), vr = raised(vw);
        for (int k = i == 0 ? 0 : 1; k <= q; ++k) {
            double *cv = on_sweep->CV(i * q + k);
            cv[x] = tw[k];
            cv[y] = vr[k];
            cv[2] = wr[k];
        }
        for (int r = 0; r < q; ++r) on_sweep->SetKnot(i * q + r, h.t0);
        if (i + 1 == m)
            for (int r = 0; r < q; ++r) on_sweep->SetKnot(m * q + r, h.t1);
    }
    if (!on_sweep->IsValid()) return false;
    ON_ClassArray<ON_SSX_EVENT> found;
    const auto add = [&](std::unique_ptr<ON_Curve> e3, std::unique_ptr<ON_Curve> ep, std::unique_ptr<ON_Curve> es) {
        e3->SetDomain(0.0, 1.0);
        ep->SetDomain(0.0, 1.0);
        es->SetDomain(0.0, 1.0);
        if (sweep_is_a) std::swap(ep, es);
        face_pair_shapes::append_crossing(found, std::move(e3), std::move(ep), std::move(es));
    };
    if (cuts.empty()) {
        add(std::move(c3), std::move(on_plane), std::move(on_sweep));
    } else {
        const ON_Interval dom = c.Domain();
        cuts.insert(cuts.begin(), dom.Min());
        cuts.push_back(dom.Max());
        std::sort(cuts.begin(), cuts.end());
        for (size_t k = 0; k + 1 < cuts.size(); ++k) {
            const double t0 = cuts[k], t1 = cuts[k + 1];
            if (!(t1 - t0 > 1e-9 * dom.Length())) continue;
            ON_3dPoint mid;
            if (!c.EvPoint(0.5 * (t0 + t1), mid)) return false;
            const double s = (d - n * ON_3dVector(mid)) / na;
            if (s < 0.0 || s > 1.0) continue;
            std::unique_ptr<ON_Curve> e3(c3->Duplicate()), ep(on_plane->Duplicate()), es(on_sweep->Duplicate());
            if (!e3 || !ep || !es || !e3->Trim(ON_Interval(t0, t1)) || !ep->Trim(ON_Interval(t0, t1)) ||
                !es->Trim(ON_Interval(t0, t1)))
                return false;
            // A stretch shorter than the tolerance, where the crossing barely passes an end, is
            // left to the surface intersection with the rest.
            if (e3->PointAtStart().DistanceTo(e3->PointAtEnd()) <= 10 * kTol) return false;
            add(std::move(e3), std::move(ep), std::move(es));
        }
    }
    events = found;
    return true;
}
