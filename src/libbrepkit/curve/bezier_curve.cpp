// Bézier curves: de Casteljau evaluation, split, trim, degree elevation and NURBS form.
#include <brepkit/bezier_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/numeric.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include "curve/curve_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

// Keeps the control points in one tight array, where a rational point holds its coordinates
// already multiplied by the weight, followed by the weight. Create sizes that array, and the
// accessors reach it through CV, which gives null for a bad index. Evaluation, splitting and
// degree elevation blend the stored numbers linearly, weights included, and division by the weight
// waits until Euclidean values are wanted. MakeRational, MakeNonRational, IncreaseDegree and Trim
// may assign a rebuilt curve to this one, so pointers obtained from CV must be fetched again after
// them.
ON_BezierCurve::ON_BezierCurve() = default;
// The result of Create is dropped here, so a bad dimension or order shows up as an empty curve
// that fails IsValid.
ON_BezierCurve::ON_BezierCurve(int dim, bool rat, int order) { Create(dim, rat, order); }
ON_BezierCurve::ON_BezierCurve(const ON_2dPointArray &pts) {
    // Fewer than two points make Create fail and leave the curve empty. SetCV stores two
    // coordinates per point here, so the z of the temporary 3d point is dropped.
    if (Create(2, false, pts.Count()))
        for (int i = 0; i < pts.Count(); ++i) SetCV(i, ON_3dPoint(pts[i]));
}
ON_BezierCurve::ON_BezierCurve(const ON_3dPointArray &pts) {
    if (Create(3, false, pts.Count()))
        for (int i = 0; i < pts.Count(); ++i) SetCV(i, pts[i]);
}
ON_BezierCurve::ON_BezierCurve(const ON_4dPointArray &pts) {
    // The points are taken as homogeneous: x, y and z must already be multiplied by w, because
    // SetCV stores them unchanged in a rational curve.
    if (Create(3, true, pts.Count()))
        for (int i = 0; i < pts.Count(); ++i) SetCV(i, pts[i]);
}
ON_BezierCurve::ON_BezierCurve(const ON_BezierCurve &o) { *this = o; }
ON_BezierCurve::~ON_BezierCurve() { Destroy(); }

ON_BezierCurve &ON_BezierCurve::operator=(const ON_BezierCurve &o) {
    // Create frees the old array first, so without this test a self-assignment would destroy its
    // own source.
    if (this == &o) return *this;
    // Copying an empty curve fails in Create, but only after Destroy has run, so the target ends
    // up empty as well.
    if (!Create(o.m_dim, o.m_is_rat != 0, o.m_order)) return *this;
    for (int i = 0; i < m_order; ++i) std::memcpy(CV(i), o.CV(i), sizeof(double) * static_cast<size_t>(CVSize()));
    return *this;
}

// Discards the old contents before checking the arguments, so even a failed call leaves the curve
// empty.
bool ON_BezierCurve::Create(int dim, bool rat, int order) {
    Destroy();
    if (dim < 1 || order < 2) return false;
    m_dim = dim;
    m_is_rat = rat ? 1 : 0;
    m_order = order;
    // Evaluate and Split copy the array as one block of CVSize() numbers per point, so the stride
    // must leave no gap between points.
    m_cv_stride = dim + m_is_rat;
    m_cv_capacity = m_cv_stride * order;
    m_cv = new double[static_cast<size_t>(m_cv_capacity)]();
    // The array starts zeroed. Weights of 1 keep a new rational curve valid and let MakeRational
    // copy coordinates alone.
    if (m_is_rat)
        for (int i = 0; i < order; ++i) m_cv[i * m_cv_stride + dim] = 1.0;
    return true;
}

void ON_BezierCurve::Destroy() {
    delete[] m_cv;
    m_cv = nullptr;
    m_dim = m_is_rat = m_order = m_cv_stride = m_cv_capacity = 0;
}

bool ON_BezierCurve::IsValid() const {
    if (m_dim < 1 || m_order < 2 || !m_cv) return false;
    for (int i = 0; i < m_order; ++i) {
        for (int d = 0; d < CVSize(); ++d)
            if (!ON_IsValid(CV(i)[d])) return false;
        // A zero weight has no Euclidean point to divide out. Negative weights pass.
        if (m_is_rat && CV(i)[m_dim] == 0.0) return false;
    }
    return true;
}

// Prints the stored numbers, so the coordinates of a rational point appear multiplied by its
// weight.
void ON_BezierCurve::Dump(ON_TextLog &log) const {
    log.Print("ON_BezierCurve dim = %d is_rat = %d order = %d\n", m_dim, m_is_rat, m_order);
    log.PushIndent();
    for (int i = 0; i < m_order; ++i) {
        log.Print("CV[%2d] (", i);
        for (int d = 0; d < CVSize(); ++d) log.Print(d ? ", %g" : "%g", CV(i)[d]);
        log.Print(")\n");
    }
    log.PopIndent();
}

double *ON_BezierCurve::CV(int i) { return (i >= 0 && i < m_order && m_cv) ? m_cv + i * m_cv_stride : nullptr; }
const double *ON_BezierCurve::CV(int i) const { return (i >= 0 && i < m_order && m_cv) ? m_cv + i * m_cv_stride : nullptr; }

// Fails for a zero weight as well as for a bad index, whereas the 4d version returns such a point
// undivided.
bool ON_BezierCurve::GetCV(int i, ON_3dPoint &p) const {
    const double *cv = CV(i);
    return cv && bk_cv_get_point(cv, m_dim, m_is_rat != 0, p);
}

bool ON_BezierCurve::GetCV(int i, ON_4dPoint &p) const {
    const double *cv = CV(i);
    if (cv) bk_cv_get_homogeneous(cv, m_dim, m_is_rat != 0, p);
    return cv != nullptr;
}

// On a rational curve this also resets the point's weight to 1, so a weight has to be set after
// the point.
bool ON_BezierCurve::SetCV(int i, const ON_3dPoint &p) {
    double *cv = CV(i);
    if (cv) bk_cv_set_point(cv, m_dim, m_is_rat != 0, p);
    return cv != nullptr;
}

// A non-rational curve stays non-rational: the point is divided by w, and w = 0 is refused.
bool ON_BezierCurve::SetCV(int i, const ON_4dPoint &p) {
    double *cv = CV(i);
    return cv && bk_cv_set_homogeneous(cv, m_dim, m_is_rat != 0, p);
}

double ON_BezierCurve::Weight(int i) const {
    const double *cv = CV(i);
    return (cv && m_is_rat) ? cv[m_dim] : 1.0;
}

// Replaces the weight alone and leaves the stored coordinates as they are, so the Euclidean point
// moves. A stored 6 with weight 1 is the point 6; with weight 2 it becomes 3.
bool ON_BezierCurve::SetWeight(int i, double w) {
    if (!CV(i) || !(w != 0.0) || !ON_IsValid(w)) return false;
    if (!m_is_rat) {
        // Every weight of a non-rational curve is implicitly 1, so there is nothing to store and
        // the array need not grow.
        if (w == 1.0) return true;
        MakeRational();
    }
    // CV is called again because MakeRational may just have replaced the array.
    CV(i)[m_dim] = w;
    return true;
}

bool ON_BezierCurve::MakeRational() {
    if (m_is_rat) return true;
    if (m_order < 2) return false;
    ON_BezierCurve r(m_dim, true, m_order);
    for (int i = 0; i < m_order; ++i) std::memcpy(r.CV(i), CV(i), sizeof(double) * static_cast<size_t>(m_dim));
    *this = r;
    return true;
}

bool ON_BezierCurve::MakeNonRational() {
    if (!m_is_rat) return true;
    const double w0 = Weight(0);
    // The weights must be exactly equal, with no tolerance. Weights 1, 2, 1 fail here and leave
    // the curve unchanged.
    for (int i = 1; i < m_order; ++i)
        if (Weight(i) != w0) return false;
    if (w0 == 0.0) return false;
    ON_BezierCurve r(m_dim, false, m_order);
    // The coordinates carry the common weight, so it must be divided out: 6 stored with weight 2
    // becomes 3.
    for (int i = 0; i < m_order; ++i)
        for (int d = 0; d < m_dim; ++d) r.CV(i)[d] = CV(i)[d] / w0;
    *this = r;
    return true;
}

// Writes der_count + 1 groups of m_dim numbers, v_stride apart, and leaves v untouched on failure.
// Parameters outside 0 to 1 are accepted and extrapolate the polynomial.
bool ON_BezierCurve::Evaluate(double t, int der_count, int v_stride, double *v) const {
    if (!v || der_count < 0 || v_stride < m_dim || m_order < 2 || !m_cv || !std::isfinite(t)) return false;
    const int n = m_order - 1, cs = CVSize();
    // Differences above the degree vanish, so those rows of out stay zero. A rational curve still
    // needs them, since the quotient rule can make its higher derivatives nonzero.
    const int nd = std::min(der_count, n);
    // de Casteljau down to level n − nd: nd + 1 points remain.
    std::vector<double> pts(m_cv, m_cv + static_cast<size_t>(m_order * cs));
    const double s = 1.0 - t;
    for (int level = 1; level <= n - nd; ++level)
        for (int j = 0; j <= n - level; ++j)
            for (int c = 0; c < cs; ++c) pts[static_cast<size_t>(j * cs + c)] = s * pts[static_cast<size_t>(j * cs + c)] + t * pts[static_cast<size_t>((j + 1) * cs + c)];
    // With k + 1 points of level n − k, derivative k is n!/(n − k)! times their k-th forward
    // difference; then one more level for the next lower derivative.
    std::vector<double> out(static_cast<size_t>((der_count + 1) * cs), 0.0), diff;
    // For a cubic with one derivative, two levels leave two points. Three times their difference
    // is the first derivative, and the blend at the end of this pass leaves the single point that
    // k = 0 copies out.
    for (int k = nd; k >= 0; --k) {
        // The differences are taken in a copy because pts is still needed for the next lower
        // derivative.
        diff.assign(pts.begin(), pts.begin() + (k + 1) * cs);
        for (int r = 1; r <= k; ++r)
            for (int j = 0; j <= k - r; ++j)
                for (int c = 0; c < cs; ++c) diff[static_cast<size_t>(j * cs + c)] = diff[static_cast<size_t>((j + 1) * cs + c)] - diff[static_cast<size_t>(j * cs + c)];
        double f = 1.0;
        // Builds n(n − 1)…(n − k + 1): for a cubic, 3 for the first derivative and 6 for the
        // second.
        for (int i = 0; i < k; ++i) f *= (n - i);
        for (int c = 0; c < cs; ++c) out[static_cast<size_t>(k * cs + c)] = f * diff[static_cast<size_t>(c)];
        for (int j = 0; j < k; ++j)
            for (int c = 0; c < cs; ++c) pts[static_cast<size_t>(j * cs + c)] = s * pts[static_cast<size_t>(j * cs + c)] + t * pts[static_cast<size_t>((j + 1) * cs + c)];
    }
    // Up to here out holds derivatives of the weighted coordinates and of the weight. A zero
    // weight at t makes the evaluation fail.
    if (m_is_rat && !bk_homogeneous_to_euclidean(m_dim, der_count, cs, out.data())) return false;
    for (int k = 0; k <= der_count; ++k)
        for (int d = 0; d < m_dim; ++d) v[k * v_stride + d] = out[static_cast<size_t>(k * cs + d)];
    return true;
}

namespace {
// Evaluates into 3d vectors; out must have room for der_count + 1 of them. The zeroed buffer with
// a stride of at least 3 gives lower-dimensional curves zero for the absent coordinates, and
// higher dimensions lose those past the third.
bool bez_eval3(const ON_BezierCurve &b, double t, int der_count, ON_3dVector *out) {
    const int stride = std::max(b.m_dim, 3);
    std::vector<double> v(static_cast<size_t>(stride * (der_count + 1)), 0.0);
    if (!b.Evaluate(t, der_count, stride, v.data())) return false;
    for (int k = 0; k <= der_count; ++k) out[k] = ON_3dVector(v.data() + k * stride);
    return true;
}
}  // namespace

// The outputs are assigned only after the evaluation succeeds.
bool ON_BezierCurve::Ev1Der(double t, ON_3dPoint &p, ON_3dVector &d1) const {
    ON_3dVector v[2];
    if (!bez_eval3(*this, t, 1, v)) return false;
    p = ON_3dPoint(v[0]);
    d1 = v[1];
    return true;
}

bool ON_BezierCurve::Ev2Der(double t, ON_3dPoint &p, ON_3dVector &d1, ON_3dVector &d2) const {
    ON_3dVector v[3];
    if (!bez_eval3(*this, t, 2, v)) return false;
    p = ON_3dPoint(v[0]);
    d1 = v[1];
    d2 = v[2];
    return true;
}

ON_3dPoint ON_BezierCurve::PointAt(double t) const {
    ON_3dVector v[1];
    return bez_eval3(*this, t, 0, v) ? ON_3dPoint(v[0]) : ON_3dPoint::UnsetPoint;
}

ON_3dVector ON_BezierCurve::DerivativeAt(double t) const {
    ON_3dVector v[2];
    return bez_eval3(*this, t, 1, v) ? v[1] : ON_3dVector::UnsetVector;
}

ON_3dVector ON_BezierCurve::TangentAt(double t) const {
    ON_3dVector v[4];
    if (!bez_eval3(*this, t, 3, v)) return ON_3dVector::ZeroVector;
    for (int k = 1; k <= 3; ++k)
        if (!v[k].UnitVector().IsZero()) return v[k].UnitVector();
    return ON_3dVector::ZeroVector;
}

ON_3dVector ON_BezierCurve::CurvatureAt(double t) const {
    ON_3dPoint p;
    ON_3dVector d1, d2, T, K;
    if (!Ev2Der(t, p, d1, d2)) return ON_3dVector::ZeroVector;
    ON_EvCurvature(d1, d2, T, K);
    return K;
}

// Both halves have the same order and again run from 0 to 1. They are built in locals, so one of
// the outputs may be this curve, but not both, as the second assignment would overwrite the first.
bool ON_BezierCurve::Split(double t, ON_BezierCurve &left, ON_BezierCurve &right) const {
    if (!IsValid() || !(t > 0.0 && t < 1.0) || &left == &right) return false;
    const int n = m_order - 1, cs = CVSize();
    ON_BezierCurve l(m_dim, m_is_rat != 0, m_order), r(m_dim, m_is_rat != 0, m_order);
    std::vector<double> pts(m_cv, m_cv + static_cast<size_t>(m_order * cs));
    const double s = 1.0 - t;
    // Level j of de Casteljau's triangle gives left point j (its first) and right point n − j (its last).
    for (int j = 0; j <= n; ++j) {
        if (j > 0)
            for (int i = 0; i <= n - j; ++i)
                for (int c = 0; c < cs; ++c) pts[static_cast<size_t>(i * cs + c)] = s * pts[static_cast<size_t>(i * cs + c)] + t * pts[static_cast<size_t>((i + 1) * cs + c)];
        // At j = 0 this takes the first original point. At j = n one point is left, the curve
        // point at t, which ends the left half and starts the right one.
        std::memcpy(l.CV(j), pts.data(), sizeof(double) * static_cast<size_t>(cs));
        std::memcpy(r.CV(n - j), pts.data() + (n - j) * cs, sizeof(double) * static_cast<size_t>(cs));
    }
    left = l;
    right = r;
    return true;
}

// Keeps the part over the interval and stretches it to 0 to 1. For 0.25 to 0.5, the first split at
// 0.5 keeps the left half, where the start now lies at 0.25 / 0.5 = 0.5.
bool ON_BezierCurve::Trim(const ON_Interval &in) {
    if (!IsValid() || !in.IsIncreasing() || in[0] < 0.0 || in[1] > 1.0) return false;
    ON_BezierCurve left, right;
    if (in[1] < 1.0) {
        if (!Split(in[1], left, right)) return false;
        *this = left;
    }
    if (in[0] > 0.0) {
        // On the left part [0, in[1]] the start sits at in[0] / in[1].
        if (!Split(in[0] / in[1], left, right)) return false;
        *this = right;
    }
    return true;
}

bool ON_BezierCurve::Reverse() {
    if (!IsValid()) return false;
    // Whole stored points are swapped, so each weight travels with its coordinates. With an odd
    // order the middle point stays put.
    for (int i = 0, j = m_order - 1; i < j; ++i, --j)
        for (int c = 0; c < CVSize(); ++c) std::swap(CV(i)[c], CV(j)[c]);
    return true;
}

// Raises the degree one step per pass without changing the shape. Asking for the current degree
// succeeds and does nothing; a lower one is refused.
bool ON_BezierCurve::IncreaseDegree(int desired) {
    if (!IsValid() || desired < m_order - 1) return false;
    const int cs = CVSize();
    while (m_order - 1 < desired) {
        // Q_i = (i/(n+1))·P_{i−1} + (1 − i/(n+1))·P_i, i = 0 … n + 1.
        const int n = m_order - 1;
        ON_BezierCurve r(m_dim, m_is_rat != 0, m_order + 1);
        for (int i = 0; i <= n + 1; ++i) {
            const double a = static_cast<double>(i) / (n + 1);
            for (int c = 0; c < cs; ++c) {
                // The missing neighbours at both ends get the factor 0, so the end points are
                // kept. A line from 0 to 6 becomes 0, 3, 6.
                double prev = i > 0 ? CV(i - 1)[c] : 0.0, cur = i <= n ? CV(i)[c] : 0.0;
                r.CV(i)[c] = a * prev + (1.0 - a) * cur;
            }
        }
        *this = r;
    }
    return true;
}

bool ON_BezierCurve::Transform(const ON_Xform &x) {
    // bk_cv_transform handles at most three coordinates, so higher dimensions are refused.
    if (!IsValid() || m_dim > 3) return false;
    // A projective transform gives the points differing weights, which a non-rational curve has no
    // place to store.
    if (!m_is_rat && !bk_xform_is_affine(x)) MakeRational();
    for (int i = 0; i < m_order; ++i) bk_cv_transform(CV(i), m_dim, m_is_rat != 0, x);
    return true;
}

// Bounds the control points, so with positive weights the box contains the curve but may be
// larger. For (0,0), (1,2), (2,0) it reaches y = 2 while the curve peaks at 1. Points of zero
// weight are skipped.
bool ON_BezierCurve::GetBoundingBox(ON_BoundingBox &box, bool grow) const {
    if (!grow) box.Destroy();
    ON_3dPoint p;
    for (int i = 0; i < m_order; ++i)
        if (GetCV(i, p)) box.Set(p, true);
    return box.IsValid();
}

ON_BoundingBox ON_BezierCurve::BoundingBox() const {
    ON_BoundingBox box;
    GetBoundingBox(box, false);
    return box;
}

int ON_BezierCurve::GetNurbForm(ON_NurbsCurve &n) const {
    if (!IsValid() || !n.Create(m_dim, m_is_rat != 0, m_order, m_order)) return 0;
    // The first order − 1 knots are 0 and the rest 1, giving a single span with the same
    // parameter: a cubic gets 0, 0, 0, 1, 1, 1.
    for (int i = 0; i < n.KnotCount(); ++i) n.m_knot[i] = i < m_order - 1 ? 0.0 : 1.0;
    for (int i = 0; i < m_order; ++i) std::memcpy(n.CV(i), CV(i), sizeof(double) * static_cast<size_t>(CVSize()));
    return 1;
}

// Finds the control points of the 3d curve of degree n − 1 that passes through the points at
// evenly spaced parameters.
bool ON_BezierCurve::Loft(const ON_3dPointArray &points) {
    const int n = points.Count();
    if (n < 2) return false;
    // Bernstein values of degree n − 1 at t_i = i/(n − 1), by the triangle B_j ← (1−t)B_j + tB_{j−1}
    // (no binomial coefficients), then Gaussian elimination with partial pivoting.
    std::vector<double> a(static_cast<size_t>(n * n)), rhs(static_cast<size_t>(n * 3));
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / (n - 1), s = 1.0 - t;
        double *row = a.data() + i * n;
        std::fill(row, row + n, 0.0);
        row[0] = 1.0;
        // Running j downwards keeps row[j − 1] at its old value until it is used. For n = 3 at t =
        // 0.5 the row ends as 0.25, 0.5, 0.25.
        for (int d = 1; d < n; ++d)
            for (int j = d; j >= 0; --j) row[j] = s * row[j] + (j > 0 ? t * row[j - 1] : 0.0);
        for (int c = 0; c < 3; ++c) rhs[static_cast<size_t>(i * 3 + c)] = points[i][c];
    }
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(a[static_cast<size_t>(i * n + k)]) > std::fabs(a[static_cast<size_t>(p * n + k)])) p = i;
        if (a[static_cast<size_t>(p * n + k)] == 0.0) return false;
        if (p != k) {
            for (int j = 0; j < n; ++j) std::swap(a[static_cast<size_t>(p * n + j)], a[static_cast<size_t>(k * n + j)]);
            for (int c = 0; c < 3; ++c) std::swap(rhs[static_cast<size_t>(p * 3 + c)], rhs[static_cast<size_t>(k * 3 + c)]);
        }
        for (int i = k + 1; i < n; ++i) {
            const double f = a[static_cast<size_t>(i * n + k)] / a[static_cast<size_t>(k * n + k)];
            if (f == 0.0) continue;
            for (int j = k; j < n; ++j) a[static_cast<size_t>(i * n + j)] -= f * a[static_cast<size_t>(k * n + j)];
            for (int c = 0; c < 3; ++c) rhs[static_cast<size_t>(i * 3 + c)] -= f * rhs[static_cast<size_t>(k * 3 + c)];
        }
    }
    // Create comes after the elimination, so a singular system leaves the existing curve intact.
    if (!Create(3, false, n)) return false;
    // Back substitution from the last row: each row needs the control points after it, which are
    // read from where earlier passes stored them.
    for (int i = n - 1; i >= 0; --i) {
        double x[3];
        for (int c = 0; c < 3; ++c) {
            double v = rhs[static_cast<size_t>(i * 3 + c)];
            for (int j = i + 1; j < n; ++j) v -= a[static_cast<size_t>(i * n + j)] * CV(j)[c];
            x[c] = v / a[static_cast<size_t>(i * n + i)];
        }
        SetCV(i, ON_3dPoint(x[0], x[1], x[2]));
    }
    return true;
}
