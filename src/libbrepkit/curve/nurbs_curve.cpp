// NURBS curves: storage, evaluation, knot insertion, split and trim, Bézier spans, degree
// elevation and joining.
#include <brepkit/bezier_curve.h>
#include <brepkit/line.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include "curve/curve_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

// Keeps a curve as two owned arrays, knots and control points, and derives evaluation and editing
// from them. With order o and n control points there are o + n − 2 knots, and the domain runs from
// knot o − 2 to knot n − 1; a rational control point is stored as w·P followed by w. Create sizes
// both arrays, and insertion, splitting and joining finish their result in separate storage before
// it replaces the curve. Splitting and trimming rest on inserting a knot up to full multiplicity,
// while raising the degree and clamping an end for a join go through Bézier spans. Evaluation
// finds a knot span and blends the control points that belong to it.
const ON_ClassId ON_NurbsCurve::m_ON_NurbsCurve_class_id{"ON_NurbsCurve", &ON_Curve::m_ON_Curve_class_id};
const ON_ClassId *ON_NurbsCurve::ClassId() const { return &m_ON_NurbsCurve_class_id; }
ON_NurbsCurve *ON_NurbsCurve::Cast(ON_Object *p) { return dynamic_cast<ON_NurbsCurve *>(p); }
const ON_NurbsCurve *ON_NurbsCurve::Cast(const ON_Object *p) { return dynamic_cast<const ON_NurbsCurve *>(p); }

ON_NurbsCurve *ON_NurbsCurve::New() { return new ON_NurbsCurve(); }
ON_NurbsCurve *ON_NurbsCurve::New(const ON_NurbsCurve &other) { return new ON_NurbsCurve(other); }
// The unique_ptr holds the curve until Create accepts the sizes, so refused sizes free it and give
// null. Otherwise the caller owns the result.
ON_NurbsCurve *ON_NurbsCurve::New(int dim, bool rat, int order, int cv_count) {
    auto c = std::make_unique<ON_NurbsCurve>();
    if (!c->Create(dim, rat, order, cv_count)) return nullptr;
    return c.release();
}

ON_NurbsCurve::ON_NurbsCurve() = default;
// A constructor has no result to report, so sizes that Create refuses leave an empty curve with
// its counts at zero.
ON_NurbsCurve::ON_NurbsCurve(int dim, bool rat, int order, int cv_count) { Create(dim, rat, order, cv_count); }
// The assignment reaches Destroy, which deletes both arrays, so the pointers must already be null
// when this body runs.
ON_NurbsCurve::ON_NurbsCurve(const ON_NurbsCurve &o) : ON_Curve(o) { *this = o; }
ON_NurbsCurve::~ON_NurbsCurve() { Destroy(); }

ON_NurbsCurve &ON_NurbsCurve::operator=(const ON_NurbsCurve &o) {
    // Without this test Create would free the source's arrays before they were copied.
    if (this == &o) return *this;
    if (o.m_order < 2 || o.m_cv_count < 1) {
        Destroy();
        return *this;
    }
    Create(o.m_dim, o.m_is_rat != 0, o.m_order, o.m_cv_count);
    const int kc = KnotCount(), cs = CVSize();
    std::memcpy(m_knot, o.m_knot, sizeof(double) * static_cast<size_t>(kc));
    // Going through CV on both sides lets each curve use its own stride.
    for (int i = 0; i < m_cv_count; ++i) std::memcpy(CV(i), o.CV(i), sizeof(double) * static_cast<size_t>(cs));
    return *this;
}

// The counts are cleared with the pointers, so KnotCount gives 0 and CV gives null afterwards, and
// a second call deletes nothing.
void ON_NurbsCurve::Destroy() {
    delete[] m_knot;
    delete[] m_cv;
    m_knot = m_cv = nullptr;
    m_dim = m_is_rat = m_order = m_cv_count = 0;
    m_knot_capacity = m_cv_capacity = m_cv_stride = 0;
}

// The old contents go before the sizes are checked, so a refused call leaves the curve empty
// rather than unchanged. The arguments come by value, which lets InsertKnot pass its own m_order
// although Destroy zeroes that member here.
bool ON_NurbsCurve::Create(int dim, bool rat, int order, int cv_count) {
    Destroy();
    if (dim < 1 || order < 2 || cv_count < order) return false;
    m_dim = dim;
    m_is_rat = rat ? 1 : 0;
    m_order = order;
    m_cv_count = cv_count;
    m_cv_stride = dim + m_is_rat;
    // Order 4 with 5 control points gives 7 knots; the convention with order + count knots would
    // have one more at each end.
    m_knot_capacity = order + cv_count - 2;
    m_cv_capacity = m_cv_stride * cv_count;
    // The trailing parentheses zero the array. Until the caller sets the knots they are all equal,
    // and IsValid refuses the curve for its empty domain.
    m_knot = new double[static_cast<size_t>(m_knot_capacity)]();
    m_cv = new double[static_cast<size_t>(m_cv_capacity)]();
    // Weights start at 1 because a point with weight 0 cannot be divided back to Euclidean
    // coordinates.
    if (m_is_rat)
        for (int i = 0; i < cv_count; ++i) m_cv[i * m_cv_stride + dim] = 1.0;
    return true;
}

// Needs at least order points, which Create checks. Null points or a dimension outside 1 to 3
// leave the curve as it was, while sizes refused by Create empty it.
bool ON_NurbsCurve::CreateClampedUniformNurbs(int dim, int order, int n, const ON_3dPoint *pts) {
    if (!pts || dim < 1 || dim > 3 || !Create(dim, false, order, n)) return false;
    for (int i = 0; i < n; ++i) SetCV(i, pts[i]);
    return MakeClampedUniformKnotVector(1.0);
}

// The capacity counts doubles, not control points. The array only grows, and growing moves it, so
// pointers taken earlier from CV no longer hold.
bool ON_NurbsCurve::ReserveCVCapacity(int capacity) {
    if (capacity <= m_cv_capacity) return true;
    double *cv = new double[static_cast<size_t>(capacity)]();
    if (m_cv) std::memcpy(cv, m_cv, sizeof(double) * static_cast<size_t>(m_cv_capacity));
    delete[] m_cv;
    m_cv = cv;
    m_cv_capacity = capacity;
    return true;
}

// The capacity may exceed KnotCount, which comes from the order and the control point count and
// does not change here. The added tail is zero.
bool ON_NurbsCurve::ReserveKnotCapacity(int capacity) {
    if (capacity <= m_knot_capacity) return true;
    double *k = new double[static_cast<size_t>(capacity)]();
    if (m_knot) std::memcpy(k, m_knot, sizeof(double) * static_cast<size_t>(m_knot_capacity));
    delete[] m_knot;
    m_knot = k;
    m_knot_capacity = capacity;
    return true;
}

bool ON_NurbsCurve::ZeroCVs() {
    for (int i = 0; i < m_cv_count; ++i) {
        double *cv = CV(i);
        std::fill(cv, cv + m_dim, 0.0);
        if (m_is_rat) cv[m_dim] = 1.0;
    }
    return m_cv_count > 0;
}

int ON_NurbsCurve::KnotCount() const { return m_order >= 2 ? m_order + m_cv_count - 2 : 0; }

double ON_NurbsCurve::Knot(int i) const { return (i >= 0 && i < KnotCount() && m_knot) ? m_knot[i] : ON_UNSET_VALUE; }

// Only the index and the value itself are checked. The order among neighbours is not, so a run of
// calls may pass through unordered knots; IsValid tests the finished vector.
bool ON_NurbsCurve::SetKnot(int i, double v) {
    if (i < 0 || i >= KnotCount() || !m_knot || !ON_IsValid(v)) return false;
    m_knot[i] = v;
    return true;
}

// Counts exact matches, so knots that differ by rounding are separate. In 0 0 0 1 2 2 2, index 4
// gives 3 and index 3 gives 1.
int ON_NurbsCurve::KnotMultiplicity(int i) const {
    if (i < 0 || i >= KnotCount()) return 0;
    int m = 0;
    for (int j = 0; j < KnotCount(); ++j)
        if (m_knot[j] == m_knot[i]) ++m;
    return m;
}

double *ON_NurbsCurve::CV(int i) {
    return (i >= 0 && i < m_cv_count && m_cv) ? m_cv + static_cast<size_t>(i) * static_cast<size_t>(m_cv_stride) : nullptr;
}
const double *ON_NurbsCurve::CV(int i) const {
    return (i >= 0 && i < m_cv_count && m_cv) ? m_cv + static_cast<size_t>(i) * static_cast<size_t>(m_cv_stride) : nullptr;
}

bool ON_NurbsCurve::GetCV(int i, ON_3dPoint &p) const {
    const double *cv = CV(i);
    return cv && bk_cv_get_point(cv, m_dim, m_is_rat != 0, p);
}

bool ON_NurbsCurve::GetCV(int i, ON_4dPoint &p) const {
    const double *cv = CV(i);
    if (cv) bk_cv_get_homogeneous(cv, m_dim, m_is_rat != 0, p);
    return cv != nullptr;
}

bool ON_NurbsCurve::SetCV(int i, const ON_3dPoint &p) {
    double *cv = CV(i);
    if (cv) bk_cv_set_point(cv, m_dim, m_is_rat != 0, p);
    return cv != nullptr;
}

bool ON_NurbsCurve::SetCV(int i, const ON_4dPoint &p) {
    double *cv = CV(i);
    return cv && bk_cv_set_homogeneous(cv, m_dim, m_is_rat != 0, p);
}

double ON_NurbsCurve::Weight(int i) const {
    const double *cv = CV(i);
    return (cv && m_is_rat) ? cv[m_dim] : 1.0;
}

// Only the weight slot is written. Since coordinates are stored as w·P, the Euclidean point moves:
// a stored 6 with weight 1 stands for 3 once the weight is 2.
bool ON_NurbsCurve::SetWeight(int i, double w) {
    if (!CV(i) || !(w != 0.0) || !ON_IsValid(w)) return false;
    if (!m_is_rat) {
        // A non-rational curve already has weight 1 everywhere, so it need not be converted.
        if (w == 1.0) return true;
        MakeRational();
    }
    // CV is asked again because MakeRational may have replaced the array and widened the stride.
    CV(i)[m_dim] = w;
    return true;
}

// With weight 1, w·P equals P, so the coordinates are copied unchanged and the shape stays the
// same. The array is replaced, which makes earlier CV pointers stale.
bool ON_NurbsCurve::MakeRational() {
    if (m_is_rat) return true;
    if (m_cv_count < 1) return false;
    const int stride = m_dim + 1;
    double *cv = new double[static_cast<size_t>(stride * m_cv_count)];
    for (int i = 0; i < m_cv_count; ++i) {
        std::memcpy(cv + i * stride, CV(i), sizeof(double) * static_cast<size_t>(m_dim));
        cv[i * stride + m_dim] = 1.0;
    }
    delete[] m_cv;
    m_cv = cv;
    m_cv_stride = stride;
    m_cv_capacity = stride * m_cv_count;
    m_is_rat = 1;
    return true;
}

// Works only when all weights are exactly equal; a false result leaves the curve untouched. The
// common weight is divided out: stored (4, 2) with weight 2 becomes (2, 1).
bool ON_NurbsCurve::MakeNonRational() {
    if (!m_is_rat) return true;
    const double w0 = Weight(0);
    for (int i = 1; i < m_cv_count; ++i)
        if (Weight(i) != w0) return false;
    if (w0 == 0.0) return false;
    double *cv = new double[static_cast<size_t>(m_dim * m_cv_count)];
    for (int i = 0; i < m_cv_count; ++i)
        for (int d = 0; d < m_dim; ++d) cv[i * m_dim + d] = CV(i)[d] / w0;
    delete[] m_cv;
    m_cv = cv;
    m_cv_stride = m_dim;
    m_cv_capacity = m_dim * m_cv_count;
    m_is_rat = 0;
    return true;
}

bool ON_NurbsCurve::MakeClampedUniformKnotVector(double delta) {
    if (!(delta > 0.0) || !ON_IsValid(delta) || m_order < 2 || m_cv_count < m_order) return false;
    // The largest knot value in steps of delta, which is also the number of spans. Order 4 with 5
    // control points gives last = 2 and, for delta 1, the knots 0 0 0 1 2 2 2.
    const int last = m_cv_count - m_order + 1;
    for (int i = 0; i < KnotCount(); ++i) m_knot[i] = std::clamp(i - (m_order - 2), 0, last) * delta;
    return true;
}

// An end is clamped when its order − 1 outermost knots are equal; as knots do not decrease,
// comparing the first and last of them is enough. An end of 0 asks for the start, 1 for the
// finish, and other values for both. Order 2 always passes, because the two indices are then the
// same.
bool ON_NurbsCurve::IsClamped(int end) const {
    if (m_order < 2 || m_cv_count < m_order) return false;
    const int kc = KnotCount();
    bool start = m_knot[0] == m_knot[m_order - 2];
    bool finish = m_knot[kc - 1] == m_knot[m_cv_count - 1];
    return end == 0 ? start : (end == 1 ? finish : start && finish);
}

bool ON_NurbsCurve::IsValid(ON_TextLog *log) const {
    auto fail = [&](const char *why) {
        if (log) log->Print("ON_NurbsCurve is not valid: %s\n", why);
        return false;
    };
    // The counts and pointers are tested before the loops below index the arrays with them.
    if (m_dim < 1) return fail("dimension below 1");
    if (m_order < 2) return fail("order below 2");
    if (m_cv_count < m_order) return fail("fewer control points than the order");
    if (!m_knot || !m_cv) return fail("no knots or control points");
    const int kc = KnotCount();
    for (int i = 0; i < kc; ++i) {
        if (!ON_IsValid(m_knot[i])) return fail("knot not a valid number");
        if (i > 0 && m_knot[i] < m_knot[i - 1]) return fail("knots decrease");
    }
    // Equal knots pass the test for decreasing ones, so a domain of zero length has to be caught
    // separately.
    if (!(m_knot[m_order - 2] < m_knot[m_cv_count - 1])) return fail("empty domain");
    // Compares knots order − 1 places apart: for order 4, three equal knots pass and four fail.
    for (int i = 0; i + m_order - 1 < kc; ++i)
        if (m_knot[i] == m_knot[i + m_order - 1]) return fail("knot multiplicity above the degree");
    for (int i = 0; i < m_cv_count; ++i) {
        const double *cv = CV(i);
        for (int d = 0; d < CVSize(); ++d)
            if (!ON_IsValid(cv[d])) return fail("control point not valid");
        if (m_is_rat && cv[m_dim] == 0.0) return fail("zero weight");
    }
    return true;
}

void ON_NurbsCurve::Dump(ON_TextLog &log) const {
    log.Print("ON_NurbsCurve dim = %d is_rat = %d\n", m_dim, m_is_rat);
    log.PushIndent();
    log.Print("order = %d cv_count = %d\n", m_order, m_cv_count);
    log.Print("knots (%d):", KnotCount());
    for (int i = 0; i < KnotCount(); ++i) log.Print(" %g", m_knot[i]);
    log.Print("\n");
    log.Print("control points%s:\n", m_is_rat ? " (homogeneous w·P, w)" : "");
    log.PushIndent();
    for (int i = 0; i < m_cv_count; ++i) {
        log.Print("CV[%2d] (", i);
        for (int d = 0; d < CVSize(); ++d) log.Print(d ? ", %g" : "%g", CV(i)[d]);
        log.Print(")\n");
    }
    log.PopIndent();
    log.PopIndent();
}

// The box encloses the control points, so it may be larger than the curve itself. Both arrays need
// m_dim entries, and with grow they must already hold a box.
bool ON_NurbsCurve::GetBBox(double *lo, double *hi, bool grow) const {
    if (m_cv_count < 1 || !lo || !hi) return false;
    for (int i = 0; i < m_cv_count; ++i) {
        const double *cv = CV(i);
        double w = m_is_rat ? cv[m_dim] : 1.0;
        if (w == 0.0) return false;
        for (int d = 0; d < m_dim; ++d) {
            double x = cv[d] / w;
            if (!grow && i == 0) {
                lo[d] = hi[d] = x;
            } else {
                lo[d] = std::min(lo[d], x);
                hi[d] = std::max(hi[d], x);
            }
        }
    }
    return true;
}

bool ON_NurbsCurve::Transform(const ON_Xform &x) {
    if (m_cv_count < 1 || m_dim > 3) return false;
    // A transform that is not affine can give each point a different weight, and a non-rational
    // curve has no slot to keep it in.
    if (!m_is_rat && !bk_xform_is_affine(x)) MakeRational();
    for (int i = 0; i < m_cv_count; ++i) bk_cv_transform(CV(i), m_dim, m_is_rat != 0, x);
    return true;
}

ON_Interval ON_NurbsCurve::Domain() const {
    if (m_order < 2 || m_cv_count < m_order || !m_knot) return ON_Interval();
    return ON_Interval(m_knot[m_order - 2], m_knot[m_cv_count - 1]);
}

bool ON_NurbsCurve::SetDomain(double t0, double t1) {
    ON_Interval d = Domain();
    if (!(t0 < t1) || !ON_IsValid(t0) || !ON_IsValid(t1) || !d.IsIncreasing()) return false;
    if (d[0] == t0 && d[1] == t1) return true;
    const double s = (t1 - t0) / (d[1] - d[0]);
    for (int i = 0; i < KnotCount(); ++i) {
        // Knots at an end of the domain take the new end itself, since the formula could miss it
        // by rounding and the end would no longer be exactly what was asked for. From [0, 2] to
        // [10, 20], s is 5 and a knot at 1 becomes 15.
        if (m_knot[i] == d[0])
            m_knot[i] = t0;
        else if (m_knot[i] == d[1])
            m_knot[i] = t1;
        else
            m_knot[i] = t0 + (m_knot[i] - d[0]) * s;
    }
    return true;
}

int ON_NurbsCurve::SpanCount() const {
    int n = 0;
    for (int i = m_order - 2; i < m_cv_count - 1; ++i)
        if (m_knot[i] < m_knot[i + 1]) ++n;
    return n;
}

// The caller's array must hold SpanCount() + 1 values. Repeated knots are written once: order 4
// with knots 0 0 0 1 1 2 2 2 gives 0, 1, 2.
bool ON_NurbsCurve::GetSpanVector(double *knots) const {
    if (!knots || m_order < 2 || m_cv_count < m_order) return false;
    int n = 0;
    knots[n++] = m_knot[m_order - 2];
    for (int i = m_order - 2; i < m_cv_count - 1; ++i)
        if (m_knot[i] < m_knot[i + 1]) knots[n++] = m_knot[i + 1];
    return n > 1;
}

// Row k of v, at v + k · v_stride, receives the k-th derivative, with row 0 the point. Only m_dim
// values per row are written, so a caller with wider rows must clear the rest itself, as eval3
// does.
bool ON_NurbsCurve::Evaluate(double t, int der_count, int v_stride, double *v, int side, int *hint) const {
    if (!v || der_count < 0 || v_stride < m_dim || m_order < 2 || m_cv_count < m_order || !std::isfinite(t))
        return false;
    const int order = m_order;
    // The search covers the domain's knots alone, starting at knot order − 2. The result therefore
    // counts spans from 0 and is also the index of the first control point that acts on the span.
    const int span = bk_find_interval(m_knot + order - 2, m_cv_count - order + 1, t, side, hint);
    if (span < 0) return false;

    const int cs = CVSize();
    constexpr int kSmallOrder = 8, kSmallDers = 4, kSmallSize = 4;
    double basis_s[kSmallOrder * kSmallDers], out_s[kSmallSize * kSmallDers];
    std::vector<double> basis_h, out_h;
    double *basis = basis_s, *out = out_s;
    // The stack buffers serve orders up to 8, points of up to 4 values and derivatives up to the
    // third without allocating. Each moves to the heap on its own, as a high order enlarges the
    // basis but not the output rows.
    if (order > kSmallOrder || der_count >= kSmallDers) {
        basis_h.resize(static_cast<size_t>(order) * static_cast<size_t>(der_count + 1));
        basis = basis_h.data();
    }
    if (cs > kSmallSize || der_count >= kSmallDers) {
        out_h.resize(static_cast<size_t>(cs) * static_cast<size_t>(der_count + 1));
        out = out_h.data();
    }
    bk_basis_derivatives(order, m_knot + span, t, der_count, basis);

    // Combine the control points of the span (homogeneous for a rational curve).
    const double *cv0 = m_cv + static_cast<size_t>(span) * static_cast<size_t>(m_cv_stride);
    for (int k = 0; k <= der_count; ++k) {
        double *o = out + k * cs;
        const double *N = basis + k * order;
        for (int d = 0; d < cs; ++d) o[d] = 0.0;
        for (int j = 0; j < order; ++j) {
            const double *cv = cv0 + j * m_cv_stride;
            const double b = N[j];
            for (int d = 0; d < cs; ++d) o[d] += b * cv[d];
        }
    }
    // The derivatives of w·P and w are not those of P. The quotient rule needs the lower rows to
    // form each higher one, so all rows are converted together before the copy to v.
    if (m_is_rat && !bk_homogeneous_to_euclidean(m_dim, der_count, cs, out)) return false;
    for (int k = 0; k <= der_count; ++k)
        for (int d = 0; d < m_dim; ++d) v[k * v_stride + d] = out[k * cs + d];
    return true;
}

namespace {
// Whether the points lie within tol of one line: the chord when the ends differ (and then in
// order along it), else the line to the point farthest from the start.
bool points_on_a_line(const std::vector<ON_3dPoint> &pts, double tol) {
    if (pts.size() < 2) return false;
    const ON_3dPoint a = pts.front();
    ON_3dPoint b = pts.back();
    const bool open = a.DistanceTo(b) > tol;
    if (!open) {
        double far = 0.0;
        for (const auto &p : pts)
            if (p.DistanceTo(a) > far) {
                far = p.DistanceTo(a);
                b = p;
            }
        // Points that all lie within tol of the start give no direction, so they do not count as a
        // line.
        if (!(far > tol)) return false;
    }
    ON_Line line(a, b);
    double prev = -ON_UNSET_POSITIVE_VALUE;
    for (const auto &p : pts) {
        double t = 0.0;
        line.ClosestPointTo(p, &t);
        if (line.PointAt(t).DistanceTo(p) > tol) return false;
        if (open) {
            // The line parameter is a fraction of its length, so the distance tol is divided by
            // the length: with tol 0.01 and length 10, a step back of 0.001 is allowed. Keeping
            // the largest t so far stops small steps back from adding up.
            if (t < prev - tol / line.Length()) return false;
            prev = std::max(prev, t);
        }
    }
    return true;
}
}  // namespace

bool ON_NurbsCurve::IsLinear(double tol) const {
    // Every test must pass: the validity test, which reads the whole net too, comes last, so
    // that a bent curve is told at its first point off the line.
    if (m_cv_count < 2) return false;
    std::vector<ON_3dPoint> pts(static_cast<size_t>(m_cv_count));
    for (int i = 0; i < m_cv_count; ++i)
        if (!GetCV(i, pts[static_cast<size_t>(i)])) return false;
    // With positive weights the curve stays within the hull of its control points, so points on a
    // line put the curve there too. A negative weight would break that conclusion.
    if (m_is_rat)
        for (int i = 0; i < m_cv_count; ++i)
            if (!(Weight(i) > 0.0)) return false;
    return points_on_a_line(pts, tol) && IsValid();
}

bool ON_NurbsCurve::IsPeriodic() const {
    if (!IsValid() || m_order < 3 || IsClamped(0) || IsClamped(1)) return false;
    const int p = m_order - 1, n = m_cv_count, kc = KnotCount();
    // With fewer points the first p and the last p would overlap.
    if (n < 2 * p) return false;
    // Knots repeat with the domain's length as period, and the last p control points repeat
    // the first p.
    const double period = m_knot[n - 1] - m_knot[p - 1];
    const double tol = ON_ZERO_TOLERANCE * std::max(1.0, std::fabs(period));
    // A uniform cubic with 7 control points has knots 0 to 8 and domain [2, 6]: the period is 4,
    // and knot i + 4 must exceed knot i by 4.
    for (int i = 0; i + n - p < kc; ++i)
        if (std::fabs(m_knot[i + n - p] - m_knot[i] - period) > tol) return false;
    // Unlike the knots, the control points are compared without a tolerance.
    for (int i = 0; i < p; ++i)
        for (int d = 0; d < CVSize(); ++d)
            if (CV(i)[d] != CV(n - p + i)[d]) return false;
    return true;
}

bool ON_NurbsCurve::Reverse() {
    if (m_order < 2 || m_cv_count < m_order) return false;
    const int kc = KnotCount(), cs = CVSize();
    // Negating while swapping keeps the knots from decreasing: 0 0 1 3 3 becomes −3 −3 −1 0 0, and
    // the domain [0, 3] becomes [−3, 0]. The loop includes i == j so that the middle knot of an
    // odd count is negated too.
    for (int i = 0, j = kc - 1; i <= j; ++i, --j) {
        double a = m_knot[i], b = m_knot[j];
        m_knot[i] = -b;
        m_knot[j] = -a;
    }
    for (int i = 0, j = m_cv_count - 1; i < j; ++i, --j)
        for (int d = 0; d < cs; ++d) std::swap(CV(i)[d], CV(j)[d]);
    return true;
}

namespace {
// The knots and control points of c with t inserted until it appears mult times (at most the
// degree): kc knots and n control points.
bool with_knot(const ON_NurbsCurve &c, double t, int mult, std::vector<double> &kn, std::vector<double> &cv, int &kc,
               int &n) {
    // Only a knot exactly equal to t counts as present. If there are already enough, inserts is 0
    // and the arrays come out as plain copies.
    int existing = 0;
    for (int i = 0; i < c.KnotCount(); ++i)
        if (c.m_knot[i] == t) ++existing;
    const int inserts = std::max(0, mult - existing), cs = c.CVSize();
    kc = c.KnotCount();
    n = c.m_cv_count;
    // Both arrays get their final size now, because the insertion receives bare pointers and
    // cannot enlarge them.
    kn.assign(static_cast<size_t>(kc + inserts), 0.0);
    cv.assign(static_cast<size_t>((n + inserts) * cs), 0.0);
    std::memcpy(kn.data(), c.m_knot, sizeof(double) * static_cast<size_t>(kc));
    for (int i = 0; i < n; ++i) std::memcpy(cv.data() + i * cs, c.CV(i), sizeof(double) * static_cast<size_t>(cs));
    return bk_insert_knot_rows(kn.data(), kc, cv.data(), n, cs, c.m_order - 1, t, inserts);
}
}  // namespace

// The multiplicity is the total wanted, not the number to add: asking for 2 where t occurs once
// inserts one knot. t must lie strictly inside the domain.
bool ON_NurbsCurve::InsertKnot(double t, int mult) {
    ON_Interval dom = Domain();
    if (!IsValid() || mult < 1 || mult > m_order - 1 || !(dom[0] < t && t < dom[1])) return false;
    std::vector<double> kn, cv;
    int kc = 0, n = 0;
    if (!with_knot(*this, t, mult, kn, cv, kc, n)) return false;
    if (n == m_cv_count) return true;
    const int dim = m_dim;
    const bool rat = m_is_rat != 0;
    // Create frees the current arrays, so kn and cv have to hold the complete result by now.
    Create(dim, rat, m_order, n);
    std::memcpy(m_knot, kn.data(), sizeof(double) * kn.size());
    std::memcpy(m_cv, cv.data(), sizeof(double) * cv.size());
    return true;
}

namespace {
// Splits at an interior t into the part below (left) and above (right): t is inserted until it
// fills the degree, once for both parts.
bool split_nurbs(const ON_NurbsCurve &c, double t, ON_NurbsCurve &left, ON_NurbsCurve &right) {
    ON_Interval d = c.Domain();
    if (!c.IsValid() || !(d[0] < t && t < d[1])) return false;
    const int cs = c.CVSize();
    std::vector<double> knot, cv;
    int kc = 0, n = 0;
    if (!with_knot(c, t, c.m_order - 1, knot, cv, kc, n)) return false;
    // m is the number of knots below t. A cubic with knots 0 0 0 1 1 1 split at 0.5 grows to 7
    // control points with m = 3: the left part takes points 0 to 3, the right part 3 to 6.
    int m = 0;
    while (m < kc && knot[static_cast<size_t>(m)] < t) ++m;
    // t fills knots m … m + p − 1: the left part ends at control point m, the right starts there.
    auto part = [&](int first, int count, ON_NurbsCurve &out) {
        if (!out.Create(c.m_dim, c.m_is_rat != 0, c.m_order, count)) return false;
        std::memcpy(out.m_knot, knot.data() + first, sizeof(double) * static_cast<size_t>(out.KnotCount()));
        for (int i = 0; i < count; ++i)
            std::memcpy(out.CV(i), cv.data() + (first + i) * cs, sizeof(double) * static_cast<size_t>(cs));
        return true;
    };
    return part(0, m + 1, left) && part(m, n - m, right);
}
}  // namespace

bool ON_NurbsCurve::Split(double t, ON_Curve *&left_side, ON_Curve *&right_side) const {
    // A slot that already holds a curve must hold a NURBS curve to receive its part. One object in
    // both slots is refused, since the right part would overwrite the left.
    if ((left_side && !dynamic_cast<ON_NurbsCurve *>(left_side)) ||
        (right_side && !dynamic_cast<ON_NurbsCurve *>(right_side)) || (left_side && left_side == right_side))
        return false;
    if (!left_side && !right_side) {
        // Into new curves directly.
        auto left = std::make_unique<ON_NurbsCurve>(), right = std::make_unique<ON_NurbsCurve>();
        if (!split_nurbs(*this, t, *left, *right)) return false;
        left_side = left.release();
        right_side = right.release();
        return true;
    }
    // The parts are built in locals, so a split that fails leaves the curves in the slots as they
    // were.
    ON_NurbsCurve left, right;
    if (!split_nurbs(*this, t, left, right)) return false;
    return bk_assign_or_new(left_side, left) && bk_assign_or_new(right_side, right);
}

bool ON_NurbsCurve::Trim(const ON_Interval &in) {
    ON_Interval d = Domain();
    if (!in.IsIncreasing() || !d.IsIncreasing()) return false;
    // Ends within the zero tolerance of the domain's ends count as those ends.
    const double tol = ON_ZERO_TOLERANCE * std::max(1.0, d.Length());
    double a = in[0], b = in[1];
    if (a < d[0] - tol || b > d[1] + tol) return false;
    if (std::fabs(a - d[0]) <= tol) a = d[0];
    if (std::fabs(b - d[1]) <= tol) b = d[1];
    // Moving the ends onto the domain's ends can close a very short interval, so the order is
    // tested again.
    if (!(a < b)) return false;
    ON_NurbsCurve left, right;
    // The upper cut comes first and leaves the start of the domain in place, so the test of a
    // against d[0] still holds. A cut at a domain end is skipped, because split_nurbs accepts
    // interior parameters only.
    if (b < d[1]) {
        if (!split_nurbs(*this, b, left, right)) return false;
        *this = left;
    }
    if (a > d[0]) {
        if (!split_nurbs(*this, a, left, right)) return false;
        *this = right;
    }
    return true;
}

// Only a clamped curve starts at its first control point, so others are refused. The weight is
// kept and p is multiplied by it to match the stored w·P.
bool ON_NurbsCurve::SetStartPoint(ON_3dPoint p) {
    if (!IsClamped(0) || m_dim > 3) return false;
    double w = Weight(0);
    return SetCV(0, ON_4dPoint(p.x * w, p.y * w, p.z * w, w));
}

bool ON_NurbsCurve::SetEndPoint(ON_3dPoint p) {
    if (!IsClamped(1) || m_dim > 3) return false;
    double w = Weight(m_cv_count - 1);
    return SetCV(m_cv_count - 1, ON_4dPoint(p.x * w, p.y * w, p.z * w, w));
}

// A NURBS curve is its own exact form, so the tolerance plays no part. The result is 1, or 0 for
// an invalid curve or a subdomain that Trim refuses.
int ON_NurbsCurve::GetNurbForm(ON_NurbsCurve &out, double, const ON_Interval *subdomain) const {
    if (!IsValid()) return 0;
    if (&out != this) out = *this;
    if (subdomain && !out.Trim(*subdomain)) return 0;
    return 1;
}

// The index also counts the empty spans between repeated knots. Those give false, which
// rebuild_from_spans uses to skip them.
bool ON_NurbsCurve::ConvertSpanToBezier(int span_index, ON_BezierCurve &bez) const {
    if (span_index < 0 || span_index > m_cv_count - m_order || !m_knot || !m_cv) return false;
    const int p = m_order - 1, cs = CVSize();
    const double *K = m_knot + span_index;
    const double a = K[p - 1], b = K[p];
    if (!(a < b)) return false;
    if (!bez.Create(m_dim, m_is_rat != 0, m_order)) return false;
    // Bézier point j is the blossom of the span at (a repeated p − j times, b repeated j times),
    // computed by de Boor's recursion with those arguments.
    std::vector<double> d(static_cast<size_t>((p + 1) * cs));
    // The recursion overwrites its points, so they are loaded afresh for each j.
    for (int j = 0; j <= p; ++j) {
        for (int i = 0; i <= p; ++i)
            std::memcpy(d.data() + i * cs, CV(span_index + i), sizeof(double) * static_cast<size_t>(cs));
        for (int r = 1; r <= p; ++r) {
            const double u = r <= p - j ? a : b;
            // i runs downwards because each step needs point i − 1 from the previous round, which
            // an upward loop would already have replaced.
            for (int i = p; i >= r; --i) {
                // The divisor is never zero: its upper knot is at least b and its lower one at
                // most a. For degree 2, knots 0 0 1 2 2, span 0 and j = 2, alpha at i = 2 is (1 −
                // 0) / (2 − 0) = 0.5 in round 1, and the last Bézier point lands midway between
                // control points 1 and 2.
                const double alpha = (u - K[i - 1]) / (K[i + p - r] - K[i - 1]);
                for (int c = 0; c < cs; ++c) d[static_cast<size_t>(i * cs + c)] = (1.0 - alpha) * d[static_cast<size_t>((i - 1) * cs + c)] + alpha * d[static_cast<size_t>(i * cs + c)];
            }
        }
        std::memcpy(bez.CV(j), d.data() + p * cs, sizeof(double) * static_cast<size_t>(cs));
    }
    return true;
}

namespace {
// Rebuilds the curve from its Bézier spans raised to the given degree; every interior break then
// has full multiplicity and both ends are clamped.
bool rebuild_from_spans(ON_NurbsCurve &c, int degree) {
    if (!c.IsValid() || degree < c.m_order - 1) return false;
    std::vector<ON_BezierCurve> spans;
    std::vector<double> breaks;
    for (int i = 0; i <= c.m_cv_count - c.m_order; ++i) {
        ON_BezierCurve b;
        if (!c.ConvertSpanToBezier(i, b)) continue;
        if (!b.IncreaseDegree(degree)) return false;
        // The first span adds both its ends, later ones only their upper end, so there is one more
        // break than spans.
        if (breaks.empty()) breaks.push_back(c.m_knot[c.m_order - 2 + i]);
        breaks.push_back(c.m_knot[c.m_order - 1 + i]);
        spans.push_back(b);
    }
    if (spans.empty()) return false;
    const int m = static_cast<int>(spans.size()), p = degree, cs = c.CVSize();
    // Neighbouring spans share an end point. Two cubic spans make 7 control points and 9 knots,
    // with each of the 3 breaks repeated 3 times.
    ON_NurbsCurve r(c.m_dim, c.m_is_rat != 0, p + 1, m * p + 1);
    for (int s = 0; s <= m; ++s)
        for (int j = 0; j < p; ++j) r.m_knot[s * p + j] = breaks[static_cast<size_t>(s)];
    // Later spans start at j = 1, as their point 0 is the last point of the span before.
    for (int s = 0; s < m; ++s)
        for (int j = (s == 0 ? 0 : 1); j <= p; ++j)
            std::memcpy(r.CV(s * p + j), spans[static_cast<size_t>(s)].CV(j), sizeof(double) * static_cast<size_t>(cs));
    // c is replaced only here, so a span that cannot be raised leaves it unchanged.
    c = r;
    return true;
}
}  // namespace

bool ON_NurbsCurve::IncreaseDegree(int desired_degree) {
    if (!IsValid() || desired_degree < m_order - 1) return false;
    // Returning here avoids a rebuild, which would raise the interior knots to full multiplicity
    // for nothing.
    if (desired_degree == m_order - 1) return true;
    return rebuild_from_spans(*this, desired_degree);
}

bool ON_NurbsCurve::Append(const ON_NurbsCurve &other_in) {
    if (!IsValid() || !other_in.IsValid() || other_in.m_dim != m_dim) return false;
    // The copy is changed below, and it also allows a curve to be appended to itself.
    ON_NurbsCurve other(other_in);
    // Same rationality and degree; clamped where the two meet.
    if (other.m_is_rat && !m_is_rat) MakeRational();
    if (m_is_rat && !other.m_is_rat) other.MakeRational();
    const int p = std::max(m_order, other.m_order) - 1;
    // One rebuild both raises the degree to p and clamps the ends. It is skipped when neither is
    // needed, which keeps the interior knots as they are.
    if ((m_order - 1 < p || !IsClamped(1)) && !rebuild_from_spans(*this, p)) return false;
    if ((other.m_order - 1 < p || !other.IsClamped(0)) && !rebuild_from_spans(other, p)) return false;
    // The other curve's domain follows this one's.
    ON_Interval d = Domain(), od = other.Domain();
    // SetDomain puts the other's first p knots exactly at d[1], so they can coincide with the last
    // p knots of this curve.
    if (!other.SetDomain(d[1], d[1] + od.Length())) return false;
    const int cs = CVSize();
    // Scale the other's homogeneous points so that the shared point has one weight.
    if (m_is_rat) {
        // One factor on all homogeneous values leaves the shape alone. An end weight of 2 against
        // a start weight of 0.5 gives s = 4. The divisor is not zero, as IsValid has refused zero
        // weights.
        const double s = Weight(m_cv_count - 1) / other.Weight(0);
        for (int i = 0; i < other.m_cv_count; ++i)
            for (int c = 0; c < cs; ++c) other.CV(i)[c] *= s;
    }
    const int n = m_cv_count + other.m_cv_count - 1;
    ON_NurbsCurve r(m_dim, m_is_rat != 0, p + 1, n);
    std::memcpy(r.m_knot, m_knot, sizeof(double) * static_cast<size_t>(KnotCount()));
    // The other's first p knots are left out because this curve's last p already stand for them at
    // the join.
    std::memcpy(r.m_knot + KnotCount(), other.m_knot + p, sizeof(double) * static_cast<size_t>(other.KnotCount() - p));
    for (int i = 0; i < m_cv_count; ++i) std::memcpy(r.CV(i), CV(i), sizeof(double) * static_cast<size_t>(cs));
    // The other's first point is dropped and this curve's end point serves both. The distance
    // between them is not tested, so the caller must see that the ends meet, or the other's
    // beginning is pulled over to this end.
    for (int i = 1; i < other.m_cv_count; ++i)
        std::memcpy(r.CV(m_cv_count - 1 + i), other.CV(i), sizeof(double) * static_cast<size_t>(cs));
    *this = r;
    return true;
}

// For a non-rational curve this is an upper bound on its length. A control point that cannot be
// read makes the whole result 0, not a partial sum.
double ON_NurbsCurve::ControlPolygonLength() const {
    double len = 0.0;
    ON_3dPoint prev, p;
    for (int i = 0; i < m_cv_count; ++i) {
        if (!GetCV(i, p)) return 0.0;
        if (i > 0) len += prev.DistanceTo(p);
        prev = p;
    }
    return len;
}
