#pragma once
// Measures of a closed B-rep for the boolean tests: its validity report, the volume it encloses
// and whether every edge joins two faces. The volume's integral (trim_flux) serves OCCT's
// results as well, so that both are measured the same way.
#include <brepkit/brepkit.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ns_test {

inline std::string validity_text(const ON_Brep &brep) {
    ON_wString text;
    ON_TextLog log(text);
    brep.IsValid(&log);
    return ON_String(text).Array();
}

// Integral over [lo, hi] of f, by 8-point Gauss-Legendre over n equal parts.
template <class F>
double integrate(double lo, double hi, int n, F f) {
    static const double nodes[8] = {0.019855071751231856, 0.10166676129318664, 0.2372337950418355,
                                    0.4082826787521751,   0.5917173212478249,  0.7627662049581645,
                                    0.8983332387068134,   0.9801449282487681};
    static const double weights[8] = {0.05061426814518813, 0.11119051722668724, 0.15685332293894363,
                                      0.18134189168918100, 0.18134189168918100, 0.15685332293894363,
                                      0.11119051722668724, 0.05061426814518813};
    double sum = 0.0;
    for (int p = 0; p < n; ++p) {
        const double a = lo + (hi - lo) * p / n, b = lo + (hi - lo) * (p + 1) / n;
        for (int k = 0; k < 8; ++k) sum += weights[k] * (b - a) * f(a + (b - a) * nodes[k]);
    }
    return sum;
}

// The increasing span boundaries of a curve (dir < 0) or of a surface in direction dir.
inline std::vector<double> spans_of(const ON_Curve *c, const ON_Surface *s, int dir) {
    std::vector<double> k(static_cast<size_t>((c ? c->SpanCount() : s->SpanCount(dir)) + 1));
    if (!(c ? c->GetSpanVector(k.data()) : s->GetSpanVector(dir, k.data()))) k.clear();
    return k;
}

// Integral over [lo, hi] of f, by Gauss over n equal parts of each span of `breaks` the
// interval meets, so that every piece is smooth.
template <class F>
double integrate_spans(double lo, double hi, const std::vector<double> &breaks, int n, F f) {
    const double sign = hi < lo ? -1.0 : 1.0;
    const double a = std::min(lo, hi), b = std::max(lo, hi);
    double sum = 0.0, from = a;
    for (double k : breaks) {
        if (k <= from || k >= b) continue;
        sum += integrate(from, k, n, f);
        from = k;
    }
    return sign * (sum + integrate(from, b, n, f));
}

// One trim's share of a face's flux of P by Green's theorem: the integral along the trim, from
// `from` to `to` (backward when to < from), of dv times the integral over u from u0 of the flux
// density P · (Su × Sv) at (u, v). `density(u, v)` gives that density, `at(t, uv, duv)` the trim's
// point and derivative in the face's (u, v); both are integrated span by span of `u_spans` and
// `t_spans`, each span in `parts` parts. The flux of a face is the sum over its trims, whatever
// B-rep it comes from.
template <class Density, class TrimAt>
double trim_flux(const Density &density, double u0, const std::vector<double> &u_spans, double from, double to,
                 const std::vector<double> &t_spans, const TrimAt &at, int parts) {
    return integrate_spans(from, to, t_spans, parts, [&](double tp) {
        ON_3dPoint uv;
        ON_3dVector duv;
        at(tp, uv, duv);
        if (duv.y == 0.0) return 0.0;
        return duv.y * integrate_spans(u0, uv.x, u_spans, parts, [&](double u) { return density(u, uv.y); });
    });
}

// The volume enclosed, by the divergence theorem: a third of the flux of P through the faces,
// each face's region integrated by Green's theorem along its trims, span by span of the trims
// and of the surfaces. `parts` sets how finely each span is divided.
inline double enclosed_volume(const ON_Brep &brep, int parts = 4) {
    double flux = 0.0;
    for (int fi = 0; fi < brep.m_F.Count(); ++fi) {
        const ON_BrepFace &f = brep.m_F[fi];
        const ON_Surface *s = f.SurfaceOf();
        const std::vector<double> u_spans = spans_of(nullptr, s, 0);
        auto density = [&](double u, double v) {
            ON_3dPoint p;
            ON_3dVector du, dv;
            s->Ev1Der(u, v, p, du, dv);
            return ON_3dVector(p) * ON_CrossProduct(du, dv);
        };
        double face_flux = 0.0;
        for (int l = 0; l < f.m_li.Count(); ++l) {
            const ON_BrepLoop *loop = brep.Loop(f.m_li[l]);
            for (int k = 0; k < loop->m_ti.Count(); ++k) {
                const ON_BrepTrim &t = brep.m_T[loop->m_ti[k]];
                const ON_Interval d = t.Domain();
                const std::vector<double> t_spans = t.TrimCurveOf() ? spans_of(&t, nullptr, -1) : std::vector<double>();
                face_flux += trim_flux(density, s->Domain(0)[0], u_spans, d[0], d[1], t_spans,
                                       [&](double tp, ON_3dPoint &uv, ON_3dVector &duv) { t.Ev1Der(tp, uv, duv); },
                                       parts);
            }
        }
        flux += f.m_bRev ? -face_flux : face_flux;
    }
    return flux / 3.0;
}

// The number of edges that do not join exactly two trims.
inline int unmated_edges(const ON_Brep &brep) {
    int n = 0;
    for (int ei = 0; ei < brep.m_E.Count(); ++ei)
        if (brep.m_E[ei].m_edge_index >= 0 && brep.m_E[ei].m_ti.Count() != 2) ++n;
    return n;
}

}  // namespace ns_test
