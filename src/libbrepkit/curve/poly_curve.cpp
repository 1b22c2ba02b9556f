// Poly curves: chains of segments with one domain.
#include <brepkit/nurbs_curve.h>
#include <brepkit/poly_curve.h>
#include <brepkit/text_log.h>

#include "curve/curve_math.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

const ON_ClassId ON_PolyCurve::m_ON_PolyCurve_class_id{"ON_PolyCurve", &ON_Curve::m_ON_Curve_class_id};
const ON_ClassId *ON_PolyCurve::ClassId() const { return &m_ON_PolyCurve_class_id; }
ON_PolyCurve *ON_PolyCurve::Cast(ON_Object *p) { return dynamic_cast<ON_PolyCurve *>(p); }
const ON_PolyCurve *ON_PolyCurve::Cast(const ON_Object *p) { return dynamic_cast<const ON_PolyCurve *>(p); }

ON_PolyCurve::ON_PolyCurve(const ON_PolyCurve &o) : ON_Curve(o) { *this = o; }

ON_PolyCurve &ON_PolyCurve::operator=(const ON_PolyCurve &o) {
    if (this == &o) return *this;
    m_segment.Destroy();
    m_segment.Duplicate(o.m_segment);
    m_t = o.m_t;
    return *this;
}

bool ON_PolyCurve::IsValid(ON_TextLog *log) const {
    auto fail = [&](const char *why) {
        if (log) log->Print("ON_PolyCurve is not valid: %s\n", why);
        return false;
    };
    if (Count() < 1) return fail("no segments");
    if (m_t.Count() != Count() + 1) return fail("parameter count does not match the segments");
    for (int i = 0; i < Count(); ++i) {
        if (!m_segment[i] || !m_segment[i]->IsValid()) return fail("a segment is missing or not valid");
        if (!(m_t[i] < m_t[i + 1])) return fail("segment parameters do not increase");
    }
    return true;
}

void ON_PolyCurve::Dump(ON_TextLog &log) const {
    log.Print("ON_PolyCurve segment_count = %d domain = [%g, %g]\n", Count(), Domain()[0], Domain()[1]);
    log.PushIndent();
    for (int i = 0; i < Count(); ++i) {
        log.Print("segment %d over [%g, %g]:\n", i, m_t[i], m_t[i + 1]);
        log.PushIndent();
        if (m_segment[i])
            m_segment[i]->Dump(log);
        else
            log.Print("null\n");
        log.PopIndent();
    }
    log.PopIndent();
}

int ON_PolyCurve::Dimension() const {
    const ON_Curve *c = SegmentCurve(0);
    return c ? c->Dimension() : 0;
}

bool ON_PolyCurve::GetBBox(double *lo, double *hi, bool grow) const {
    bool any = false;
    for (int i = 0; i < Count(); ++i)
        if (m_segment[i] && m_segment[i]->GetBBox(lo, hi, grow || any)) any = true;
    return any || grow;
}

bool ON_PolyCurve::Transform(const ON_Xform &x) {
    bool ok = Count() > 0;
    for (int i = 0; i < Count(); ++i) ok = m_segment[i] && m_segment[i]->Transform(x) && ok;
    return ok;
}

ON_Interval ON_PolyCurve::Domain() const {
    return m_t.Count() >= 2 ? ON_Interval(m_t[0], m_t[m_t.Count() - 1]) : ON_Interval();
}

bool ON_PolyCurve::SetDomain(double t0, double t1) {
    ON_Interval d = Domain();
    if (!(t0 < t1) || !d.IsIncreasing() || !ON_IsValid(t0) || !ON_IsValid(t1)) return false;
    const int n = m_t.Count();
    for (int i = 1; i + 1 < n; ++i) m_t[i] = t0 + (m_t[i] - d[0]) * (t1 - t0) / d.Length();
    m_t[0] = t0;
    m_t[n - 1] = t1;
    return true;
}

int ON_PolyCurve::SpanCount() const {
    int n = 0;
    for (int i = 0; i < Count(); ++i)
        if (m_segment[i]) n += m_segment[i]->SpanCount();
    return n;
}

bool ON_PolyCurve::GetSpanVector(double *k) const {
    if (!k || Count() < 1) return false;
    int n = 0;
    k[n++] = m_t[0];
    for (int i = 0; i < Count(); ++i) {
        const ON_Curve *c = m_segment[i];
        if (!c) return false;
        std::vector<double> s(static_cast<size_t>(c->SpanCount() + 1));
        if (!c->GetSpanVector(s.data())) return false;
        ON_Interval sd = c->Domain(), pd(m_t[i], m_t[i + 1]);
        for (size_t j = 1; j < s.size(); ++j)
            k[n++] = j + 1 == s.size() ? pd[1] : pd.ParameterAt(sd.NormalizedParameterAt(s[j]));
    }
    return true;
}

int ON_PolyCurve::Degree() const {
    int d = 0;
    for (int i = 0; i < Count(); ++i)
        if (m_segment[i]) d = std::max(d, m_segment[i]->Degree());
    return d;
}

ON_Curve *ON_PolyCurve::SegmentCurve(int i) const { return (i >= 0 && i < Count()) ? m_segment[i] : nullptr; }

ON_Interval ON_PolyCurve::SegmentDomain(int i) const {
    return (i >= 0 && i < Count() && m_t.Count() == Count() + 1) ? ON_Interval(m_t[i], m_t[i + 1]) : ON_Interval();
}

int ON_PolyCurve::SegmentIndex(double t, int side) const {
    if (Count() < 1 || m_t.Count() != Count() + 1) return -1;
    return bk_find_interval(m_t.Array(), Count(), t, side, nullptr);
}

bool ON_PolyCurve::Evaluate(double t, int der_count, int v_stride, double *v, int side, int *hint) const {
    if (!v || der_count < 0 || Count() < 1 || m_t.Count() != Count() + 1) return false;
    int i = bk_find_interval(m_t.Array(), Count(), t, side, hint);
    const ON_Curve *c = SegmentCurve(i);
    if (!c) return false;
    // Map t onto the segment's own domain; derivative k scales by (segment length / part length)^k.
    ON_Interval sd = c->Domain();
    const double s = sd.Length() / (m_t[i + 1] - m_t[i]);
    double u = sd[0] + (t - m_t[i]) * s;
    if (t == m_t[i]) u = sd[0];
    if (t == m_t[i + 1]) u = sd[1];
    // At a break the segment itself is evaluated at its end from the inside.
    int seg_side = side;
    if (u == sd[1]) seg_side = -1;
    if (u == sd[0]) seg_side = 1;
    if (!c->Evaluate(u, der_count, v_stride, v, seg_side, nullptr)) return false;
    const int dim = c->Dimension();
    double f = 1.0;
    for (int k = 1; k <= der_count; ++k) {
        f *= s;
        for (int d = 0; d < dim; ++d) v[k * v_stride + d] *= f;
    }
    return true;
}

// The curve lies in the hull of its NURBS form's control points, so with them all within tol of
// a line the curve is too; then with a its start and b the point farthest from it, every point
// lies within 4 tol of line ab (b at least 100 tol from a). The quarter points tell a loop of
// whole circles too, whose joints all coincide.
bool bk_poly_curve_plainly_bent(const ON_PolyCurve &pc, double tol) {
    if (!(tol > 0.0)) return false;
    std::vector<ON_3dPoint> pts;
    for (int i = 0; i < pc.Count(); ++i) {
        const ON_Curve *seg = pc.SegmentCurve(i);
        if (!seg) return false;
        const ON_Interval d = seg->Domain();
        for (double f : {0.0, 0.25, 0.5, 0.75}) {
            const ON_3dPoint p = seg->PointAt(d.ParameterAt(f));
            if (!p.IsValid()) return false;
            pts.push_back(p);
        }
    }
    if (pts.size() < 2) return false;
    const ON_3dPoint a = pts[0];
    ON_3dPoint b = a;
    for (const ON_3dPoint &p : pts)
        if (p.DistanceTo(a) > b.DistanceTo(a)) b = p;
    const double ab = a.DistanceTo(b);
    if (!(ab > 100.0 * tol)) return false;
    // Beyond twice the bound, and beyond the roundings of points this far out.
    const double bound = 8.0 * tol + 1e-13 * (ab + ON_3dVector(a).Length());
    for (const ON_3dPoint &p : pts)
        if (ON_CrossProduct(b - a, p - a).Length() / ab > bound) return true;
    return false;
}

bool ON_PolyCurve::IsLinear(double tol) const {
    // A plainly bent curve is told without building its NURBS form, whose cost grows with the
    // square of its size.
    if (bk_poly_curve_plainly_bent(*this, tol)) return false;
    ON_NurbsCurve n;
    return GetNurbForm(n) > 0 && n.IsLinear(tol);
}

bool ON_PolyCurve::Reverse() {
    if (!IsValid()) return false;
    for (int i = 0; i < Count(); ++i) m_segment[i]->Reverse();
    m_segment.Reverse();
    m_t.Reverse();
    for (int i = 0; i < m_t.Count(); ++i) m_t[i] = -m_t[i];
    return true;
}

namespace {
// Whether c can join the poly curve: a curve of the same dimension with an increasing domain.
bool can_join(const ON_PolyCurve &pc, const ON_Curve *c) {
    return c && c != &pc && c->Domain().IsIncreasing() && (pc.Count() == 0 || c->Dimension() == pc.Dimension());
}
}  // namespace

bool ON_PolyCurve::Append(ON_Curve *c) {
    if (!can_join(*this, c)) return false;
    const ON_Interval d = c->Domain();
    // The first segment brings its own domain; later ones follow on.
    if (m_t.Count() == 0) m_t.Append(d[0]);
    m_t.Append(m_t[m_t.Count() - 1] + d.Length());
    m_segment.Append(c);
    return true;
}

bool ON_PolyCurve::Prepend(ON_Curve *c) {
    if (!can_join(*this, c)) return false;
    const ON_Interval d = c->Domain();
    if (m_t.Count() == 0) m_t.Append(d[1]);
    m_t.Insert(0, m_t[0] - d.Length());
    m_segment.Insert(0, c);
    return true;
}

bool ON_PolyCurve::Remove(int i) {
    if (i < 0 || i >= Count()) return false;
    const double len = m_t[i + 1] - m_t[i];
    delete m_segment[i];
    m_segment.Remove(i);
    m_t.Remove(i + 1);
    for (int j = i + 1; j < m_t.Count(); ++j) m_t[j] -= len;
    if (Count() == 0) m_t.Empty();
    return true;
}

bool ON_PolyCurve::Split(double t, ON_Curve *&left, ON_Curve *&right) const {
    ON_Interval d = Domain();
    if ((left && !dynamic_cast<ON_PolyCurve *>(left)) || (right && !dynamic_cast<ON_PolyCurve *>(right)) ||
        (left && left == right) || !IsValid() || !(d[0] < t && t < d[1]))
        return false;
    // A parameter a rounding off a joint splits at the joint: the segment it falls in would
    // leave a piece of no length on one side.
    for (int i = 1; i < Count(); ++i)
        if (std::fabs(t - m_t[i]) <= 1e-12 * d.Length()) t = m_t[i];
    ON_PolyCurve l, r;
    for (int i = 0; i < Count(); ++i) {
        const ON_Interval pd = SegmentDomain(i);
        const ON_Curve *c = m_segment[i];
        ON_PolyCurve &side = pd[1] <= t ? l : r;
        if (pd[1] <= t || pd[0] >= t) {
            side.m_segment.Append(c->DuplicateCurve());
            if (side.m_t.Count() == 0) side.m_t.Append(pd[0]);
            side.m_t.Append(pd[1]);
            continue;
        }
        // t falls inside this segment.
        ON_Interval sd = c->Domain();
        const double u = sd.ParameterAt(pd.NormalizedParameterAt(t));
        ON_Curve *a = nullptr, *b = nullptr;
        if (!c->Split(u, a, b)) return false;
        l.m_segment.Append(a);
        if (l.m_t.Count() == 0) l.m_t.Append(pd[0]);
        l.m_t.Append(t);
        r.m_segment.Append(b);
        r.m_t.Append(t);
        r.m_t.Append(pd[1]);
    }
    auto put = [](ON_Curve *&slot, const ON_PolyCurve &value) {
        if (!slot) {
            slot = new ON_PolyCurve(value);
            return true;
        }
        *static_cast<ON_PolyCurve *>(slot) = value;
        return true;
    };
    return put(left, l) && put(right, r);
}

bool ON_PolyCurve::Trim(const ON_Interval &in) { return bk_trim_by_splitting(*this, in); }

bool ON_PolyCurve::SetStartPoint(ON_3dPoint p) {
    ON_Curve *c = SegmentCurve(0);
    return c && c->SetStartPoint(p);
}

bool ON_PolyCurve::SetEndPoint(ON_3dPoint p) {
    ON_Curve *c = SegmentCurve(Count() - 1);
    return c && c->SetEndPoint(p);
}

int ON_PolyCurve::HasNurbForm() const {
    int rc = Count() > 0 ? 1 : 0;
    for (int i = 0; i < Count(); ++i) {
        int h = m_segment[i] ? m_segment[i]->HasNurbForm() : 0;
        if (h == 0) return 0;
        rc = std::max(rc, h);
    }
    return rc;
}

int ON_PolyCurve::GetNurbForm(ON_NurbsCurve &out, double tol, const ON_Interval *sub) const {
    if (!IsValid()) return 0;
    int rc = 1;
    ON_NurbsCurve joined;
    for (int i = 0; i < Count(); ++i) {
        ON_NurbsCurve piece;
        int r = m_segment[i]->GetNurbForm(piece, tol, nullptr);
        if (r < 1 || !piece.SetDomain(m_t[i], m_t[i + 1])) return 0;
        // Segments meet where the previous one ends.
        if (i > 0) piece.SetStartPoint(joined.PointAtEnd());
        rc = std::max(rc, r);
        if (i == 0)
            joined = piece;
        else if (!joined.Append(piece))
            return 0;
    }
    // Append shifts each piece to follow the last, which is where the parts already are.
    out = joined;
    if (sub && !out.Trim(*sub)) return 0;
    return rc;
}
