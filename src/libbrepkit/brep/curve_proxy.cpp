// Curve proxies: a piece of another curve, possibly reversed, with a domain of its own.
#include <brepkit/curve_proxy.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/text_log.h>

#include <cmath>
#include <memory>

// Presents part of another curve as a curve in its own right, through a borrowed pointer, a
// reversed flag and two intervals: the piece in the real curve's parameters and the domain callers
// see. Evaluation and span queries map parameters between the two intervals and ask the real
// curve. Operations that need the piece as separate geometry, such as splitting, NURBS conversion
// or a partial bounding box, go through DuplicateCurve, which builds a trimmed, reversed and
// reparameterised copy. A curve has to be set first, since most calls fail or return zero without
// one.
const ON_ClassId ON_CurveProxy::m_ON_CurveProxy_class_id{"ON_CurveProxy", &ON_Curve::m_ON_Curve_class_id};
const ON_ClassId *ON_CurveProxy::ClassId() const { return &m_ON_CurveProxy_class_id; }
ON_CurveProxy *ON_CurveProxy::Cast(ON_Object *p) { return dynamic_cast<ON_CurveProxy *>(p); }
const ON_CurveProxy *ON_CurveProxy::Cast(const ON_Object *p) { return dynamic_cast<const ON_CurveProxy *>(p); }

ON_CurveProxy::ON_CurveProxy(const ON_Curve *curve) { SetProxyCurve(curve); }
ON_CurveProxy::ON_CurveProxy(const ON_Curve *curve, ON_Interval sub) { SetProxyCurve(curve, sub); }
// The real curve is not deleted here, so whoever owns it must keep it alive as long as the proxy
// uses it.
ON_CurveProxy::~ON_CurveProxy() = default;

void ON_CurveProxy::SetProxyCurve(const ON_Curve *curve) {
    // A proxy of itself would make Domain and every forwarded call circular, so it counts as no
    // curve.
    if (curve == this) curve = nullptr;
    SetProxyCurve(curve, curve ? curve->Domain() : ON_Interval());
}

// Clears any earlier reversal and gives both intervals the same value, so parameters agree with
// the real curve's until a later call changes one of them. The interval is not checked here;
// IsValid reports one that does not increase.
void ON_CurveProxy::SetProxyCurve(const ON_Curve *curve, ON_Interval sub) {
    if (curve == this) curve = nullptr;
    m_real_curve = curve;
    m_bReversed = false;
    m_real_curve_domain = curve ? sub : ON_Interval();
    m_this_domain = m_real_curve_domain;
}

// Moves the piece along the real curve but keeps the proxy's own domain, so the same t then lands
// on a different point.
bool ON_CurveProxy::SetProxyCurveDomain(ON_Interval sub) {
    if (!m_real_curve || !sub.IsIncreasing()) return false;
    const ON_Interval d = m_real_curve->Domain();
    // The slack grows with the size of the domain's ends, so rounding in large parameters does not
    // reject a piece that reaches the end.
    const double slack = ON_ZERO_TOLERANCE * (std::fabs(d[0]) + std::fabs(d[1]) + 1.0);
    if (sub[0] < d[0] - slack || sub[1] > d[1] + slack) return false;
    m_real_curve_domain = sub;
    return true;
}

double ON_CurveProxy::RealCurveParameter(double t) const {
    // Returning t untouched avoids the rounding of a trip through the normalized parameter.
    if (m_this_domain == m_real_curve_domain && !m_bReversed) return t;
    double s = m_this_domain.NormalizedParameterAt(t);
    // With own domain [0, 1], piece [2, 6] and reversal, t = 0.25 gives s = 0.75 and the real
    // parameter 5.
    if (m_bReversed) s = 1.0 - s;
    return m_real_curve_domain.ParameterAt(s);
}

// The inverse of RealCurveParameter, with the same flip: in that example 5 goes back to 0.25.
double ON_CurveProxy::ThisCurveParameter(double real_t) const {
    if (m_this_domain == m_real_curve_domain && !m_bReversed) return real_t;
    double s = m_real_curve_domain.NormalizedParameterAt(real_t);
    if (m_bReversed) s = 1.0 - s;
    return m_this_domain.ParameterAt(s);
}

ON_Curve *ON_CurveProxy::DuplicateCurve() const {
    if (!m_real_curve) return nullptr;
    std::unique_ptr<ON_Curve> c(m_real_curve->DuplicateCurve());
    if (!c) return nullptr;
    // The order matters: the trim interval is in the real curve's parameters, so it must come
    // before Reverse and SetDomain change them. A failure at any step frees the copy; on success
    // the caller owns it.
    if (c->Domain() != m_real_curve_domain && !c->Trim(m_real_curve_domain)) return nullptr;
    if (m_bReversed && !c->Reverse()) return nullptr;
    if (!c->SetDomain(m_this_domain[0], m_this_domain[1])) return nullptr;
    return c.release();
}

bool ON_CurveProxy::IsValid(ON_TextLog *log) const {
    if (!m_real_curve) {
        if (log) log->Print("curve proxy: no curve\n");
        return false;
    }
    if (!m_real_curve_domain.IsIncreasing() || !m_this_domain.IsIncreasing()) {
        if (log) log->Print("curve proxy: domain not increasing\n");
        return false;
    }
    return m_real_curve->IsValid(log);
}

void ON_CurveProxy::Dump(ON_TextLog &log) const {
    log.Print("ON_CurveProxy domain = [%g, %g] curve domain = [%g, %g] reversed %d\n", m_this_domain[0],
              m_this_domain[1], m_real_curve_domain[0], m_real_curve_domain[1], m_bReversed ? 1 : 0);
}

int ON_CurveProxy::Dimension() const { return m_real_curve ? m_real_curve->Dimension() : 0; }

bool ON_CurveProxy::GetBBox(double *boxmin, double *boxmax, bool grow) const {
    if (!m_real_curve) return false;
    // The real curve's box fits only when the piece is the whole curve; a shorter piece is
    // measured on a trimmed copy.
    if (m_real_curve_domain == m_real_curve->Domain()) return m_real_curve->GetBBox(boxmin, boxmax, grow);
    std::unique_ptr<ON_Curve> c(DuplicateCurve());
    return c && c->GetBBox(boxmin, boxmax, grow);
}

// The real curve is held as const and is not the proxy's to move, so a transform is refused.
bool ON_CurveProxy::Transform(const ON_Xform &) { return false; }

bool ON_CurveProxy::SetDomain(double t0, double t1) {
    // Written as a negation so that NaN is refused too.
    if (!(t0 < t1)) return false;
    m_this_domain.Set(t0, t1);
    return true;
}

int ON_CurveProxy::SpanCount() const {
    if (!m_real_curve) return 0;
    const int n = m_real_curve->SpanCount();
    std::unique_ptr<double[]> k(new double[static_cast<size_t>(n) + 1]);
    if (!m_real_curve->GetSpanVector(k.get())) return 0;
    int count = 0;
    // Counts spans that share more than an end point with the piece. With knots 0, 1, 2, 3 and
    // piece [1, 2.5], the spans from 1 and from 2 count and the first does not.
    for (int i = 0; i < n; ++i)
        if (k[i + 1] > m_real_curve_domain[0] && k[i] < m_real_curve_domain[1]) ++count;
    return count;
}

// The caller's array needs SpanCount() + 1 entries. The piece's ends and the real knots strictly
// between them are gathered first, then mapped into the proxy's domain.
bool ON_CurveProxy::GetSpanVector(double *knots) const {
    if (!m_real_curve || !knots) return false;
    const int n = m_real_curve->SpanCount();
    std::unique_ptr<double[]> k(new double[static_cast<size_t>(n) + 1]);
    if (!m_real_curve->GetSpanVector(k.get())) return false;
    int count = 0;
    knots[count++] = m_real_curve_domain[0];
    for (int i = 1; i < n; ++i)
        if (k[i] > m_real_curve_domain[0] && k[i] < m_real_curve_domain[1]) knots[count++] = k[i];
    knots[count++] = m_real_curve_domain[1];
    for (int i = 0; i < count; ++i) knots[i] = ThisCurveParameter(knots[i]);
    // Reversal maps rising real parameters to falling ones, so the list is turned round to
    // increase again.
    if (m_bReversed)
        for (int i = 0, j = count - 1; i < j; ++i, --j) std::swap(knots[i], knots[j]);
    // The ends are set exactly, since the mapping may have rounded them.
    knots[0] = m_this_domain[0];
    knots[count - 1] = m_this_domain[1];
    return true;
}

int ON_CurveProxy::Degree() const { return m_real_curve ? m_real_curve->Degree() : 0; }

bool ON_CurveProxy::Evaluate(double t, int der_count, int v_stride, double *v, int side, int *hint) const {
    if (!m_real_curve || !std::isfinite(t)) return false;
    const double rt = RealCurveParameter(t);
    // Coming from below on a reversed proxy means coming from above on the real curve, hence the
    // negated side.
    if (!m_real_curve->Evaluate(rt, der_count, v_stride, v, m_bReversed ? -side : side, hint)) return false;
    if (der_count > 0) {
        // Chain rule: each derivative scales by (d real / d this)^order.
        double scale = m_real_curve_domain.Length() / m_this_domain.Length();
        if (m_bReversed) scale = -scale;
        double f = 1.0;
        const int dim = Dimension();
        for (int k = 1; k <= der_count; ++k) {
            // A piece of length 4 shown over a domain of length 1 multiplies first derivatives by
            // 4 and second ones by 16; reversed, the factors are -4 and 16. The point itself, at
            // v[0] onwards, is left alone.
            f *= scale;
            for (int j = 0; j < dim; ++j) v[k * v_stride + j] *= f;
        }
    }
    return true;
}

bool ON_CurveProxy::IsLinear(double tolerance) const {
    std::unique_ptr<ON_Curve> c(DuplicateCurve());
    return c && c->IsLinear(tolerance);
}

bool ON_CurveProxy::IsClosed() const {
    if (!m_real_curve) return false;
    // A piece of a closed curve need not be closed, so the real curve's answer serves only for the
    // whole of it.
    if (m_real_curve_domain == m_real_curve->Domain()) return m_real_curve->IsClosed();
    return ON_Curve::IsClosed();
}

bool ON_CurveProxy::Reverse() {
    if (!m_real_curve) return false;
    m_bReversed = !m_bReversed;
    // Negating and swapping the ends turns [2, 5] into [-5, -2], so the point that was at t is now
    // at -t.
    m_this_domain.Set(-m_this_domain[1], -m_this_domain[0]);
    return true;
}

bool ON_CurveProxy::Split(double t, ON_Curve *&left, ON_Curve *&right) const {
    // Both outputs must be null on entry, so that no curve the caller still holds is overwritten.
    if (left || right) return false;
    std::unique_ptr<ON_Curve> c(DuplicateCurve());
    return c && c->Split(t, left, right);
}

bool ON_CurveProxy::Trim(const ON_Interval &domain) {
    if (!m_real_curve || !domain.IsIncreasing()) return false;
    ON_Interval d = domain;
    if (!d.Intersection(m_this_domain) || !d.IsIncreasing()) return false;
    // Both ends are mapped before either interval changes, because the mapping reads both. On a
    // reversed proxy they come out falling: trimming [0, 1] over [2, 6] to [0, 0.25] gives 6 and
    // 5, which becomes [5, 6].
    ON_Interval real(RealCurveParameter(d[0]), RealCurveParameter(d[1]));
    real.MakeIncreasing();
    m_real_curve_domain = real;
    m_this_domain = d;
    return true;
}

int ON_CurveProxy::GetNurbForm(ON_NurbsCurve &nurbs, double tolerance, const ON_Interval *sub) const {
    // The copy already has the proxy's domain, so sub is read in the proxy's parameters.
    std::unique_ptr<ON_Curve> c(DuplicateCurve());
    return c ? c->GetNurbForm(nurbs, tolerance, sub) : 0;
}
