// NURBS surfaces: storage, evaluation, closedness and singular sides from the control net,
// isocurves, trim, split, knot insertion, degree elevation, Bézier patches and ruled surfaces.
// Operations along one direction treat the net as one NURBS curve whose control points are the
// whole rows (homogeneous coordinates side by side), which keeps them exact for rational nets.
#include <brepkit/bezier_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/text_log.h>
#include <brepkit/xform.h>

#include "curve/curve_math.h"
#include "surface/surface_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {
// Control point (i, j), for indices known to lie in the net.
inline const double *cv_at(const ON_NurbsSurface &s, int i, int j) {
    return s.m_cv + static_cast<size_t>(i) * static_cast<size_t>(s.m_cv_stride[0]) +
           static_cast<size_t>(j) * static_cast<size_t>(s.m_cv_stride[1]);
}
inline double *cv_at(ON_NurbsSurface &s, int i, int j) {
    return const_cast<double *>(cv_at(static_cast<const ON_NurbsSurface &>(s), i, j));
}

}  // namespace

const ON_ClassId ON_NurbsSurface::m_ON_NurbsSurface_class_id{"ON_NurbsSurface", &ON_Surface::m_ON_Surface_class_id};
const ON_ClassId *ON_NurbsSurface::ClassId() const { return &m_ON_NurbsSurface_class_id; }
ON_NurbsSurface *ON_NurbsSurface::Cast(ON_Object *p) { return dynamic_cast<ON_NurbsSurface *>(p); }
const ON_NurbsSurface *ON_NurbsSurface::Cast(const ON_Object *p) { return dynamic_cast<const ON_NurbsSurface *>(p); }

ON_NurbsSurface *ON_NurbsSurface::New() { return new ON_NurbsSurface(); }
ON_NurbsSurface *ON_NurbsSurface::New(const ON_NurbsSurface &other) { return new ON_NurbsSurface(other); }
ON_NurbsSurface *ON_NurbsSurface::New(int dim, bool rat, int order0, int order1, int count0, int count1) {
    auto s = std::make_unique<ON_NurbsSurface>();
    if (!s->Create(dim, rat, order0, order1, count0, count1)) return nullptr;
    return s.release();
}

ON_NurbsSurface::ON_NurbsSurface() = default;
ON_NurbsSurface::ON_NurbsSurface(int dim, bool rat, int order0, int order1, int count0, int count1) {
    Create(dim, rat, order0, order1, count0, count1);
}
ON_NurbsSurface::ON_NurbsSurface(const ON_NurbsSurface &o) : ON_Surface(o) { *this = o; }
ON_NurbsSurface::~ON_NurbsSurface() { Destroy(); }

ON_NurbsSurface &ON_NurbsSurface::operator=(const ON_NurbsSurface &o) {
    if (this == &o) return *this;
    if (!o.m_cv || !o.m_knot[0] || !o.m_knot[1]) {
        Destroy();
        return *this;
    }
    Create(o.m_dim, o.m_is_rat != 0, o.m_order[0], o.m_order[1], o.m_cv_count[0], o.m_cv_count[1]);
    for (int dir = 0; dir < 2; ++dir)
        std::memcpy(m_knot[dir], o.m_knot[dir], sizeof(double) * static_cast<size_t>(KnotCount(dir)));
    const size_t cs = static_cast<size_t>(CVSize());
    for (int i = 0; i < m_cv_count[0]; ++i)
        for (int j = 0; j < m_cv_count[1]; ++j) std::memcpy(CV(i, j), o.CV(i, j), sizeof(double) * cs);
    return *this;
}

void ON_NurbsSurface::Destroy() {
    delete[] m_knot[0];
    delete[] m_knot[1];
    delete[] m_cv;
    m_knot[0] = m_knot[1] = m_cv = nullptr;
    m_dim = m_is_rat = 0;
    m_order[0] = m_order[1] = m_cv_count[0] = m_cv_count[1] = 0;
    m_knot_capacity[0] = m_knot_capacity[1] = m_cv_stride[0] = m_cv_stride[1] = m_cv_capacity = 0;
}

bool ON_NurbsSurface::Create(int dim, bool rat, int order0, int order1, int count0, int count1) {
    Destroy();
    if (dim < 1 || order0 < 2 || order1 < 2 || count0 < order0 || count1 < order1) return false;
    m_dim = dim;
    m_is_rat = rat ? 1 : 0;
    m_order[0] = order0;
    m_order[1] = order1;
    m_cv_count[0] = count0;
    m_cv_count[1] = count1;
    for (int dir = 0; dir < 2; ++dir) {
        m_knot_capacity[dir] = KnotCount(dir);
        m_knot[dir] = new double[static_cast<size_t>(m_knot_capacity[dir])]();
    }
    const int cs = CVSize();
    m_cv_stride[1] = cs;
    m_cv_stride[0] = cs * count1;
    m_cv_capacity = cs * count0 * count1;
    m_cv = new double[static_cast<size_t>(m_cv_capacity)]();
    return true;
}

int ON_NurbsSurface::Order(int dir) const { return dir == 0 || dir == 1 ? m_order[dir] : 0; }
int ON_NurbsSurface::CVCount(int dir) const { return dir == 0 || dir == 1 ? m_cv_count[dir] : 0; }
int ON_NurbsSurface::KnotCount(int dir) const {
    if (dir != 0 && dir != 1) return 0;
    return m_order[dir] < 2 ? 0 : m_order[dir] + m_cv_count[dir] - 2;
}
int ON_NurbsSurface::Degree(int dir) const { return Order(dir) - 1; }

double ON_NurbsSurface::Knot(int dir, int i) const {
    if (i < 0 || i >= KnotCount(dir) || !m_knot[dir]) return ON_UNSET_VALUE;
    return m_knot[dir][i];
}

bool ON_NurbsSurface::SetKnot(int dir, int i, double value) {
    if (i < 0 || i >= KnotCount(dir) || !m_knot[dir] || !ON_IsValid(value)) return false;
    m_knot[dir][i] = value;
    return true;
}

int ON_NurbsSurface::KnotMultiplicity(int dir, int i) const {
    const int kc = KnotCount(dir);
    if (i < 0 || i >= kc) return 0;
    const double k = m_knot[dir][i];
    int m = 0;
    for (int j = 0; j < kc; ++j)
        if (m_knot[dir][j] == k) ++m;
    return m;
}

double *ON_NurbsSurface::CV(int i, int j) {
    if (!m_cv || i < 0 || j < 0 || i >= m_cv_count[0] || j >= m_cv_count[1]) return nullptr;
    return m_cv + static_cast<size_t>(i) * static_cast<size_t>(m_cv_stride[0]) +
           static_cast<size_t>(j) * static_cast<size_t>(m_cv_stride[1]);
}
const double *ON_NurbsSurface::CV(int i, int j) const { return const_cast<ON_NurbsSurface *>(this)->CV(i, j); }

bool ON_NurbsSurface::GetCV(int i, int j, ON_4dPoint &p) const {
    const double *cv = CV(i, j);
    if (!cv) return false;
    bk_cv_get_homogeneous(cv, m_dim, m_is_rat != 0, p);
    return true;
}

bool ON_NurbsSurface::GetCV(int i, int j, ON_3dPoint &p) const {
    const double *cv = CV(i, j);
    return cv && bk_cv_get_point(cv, m_dim, m_is_rat != 0, p);
}

bool ON_NurbsSurface::SetCV(int i, int j, const ON_3dPoint &p) {
    double *cv = CV(i, j);
    if (!cv) return false;
    bk_cv_set_point(cv, m_dim, m_is_rat != 0, p);
    return true;
}

bool ON_NurbsSurface::SetCV(int i, int j, const ON_4dPoint &p) {
    double *cv = CV(i, j);
    return cv && bk_cv_set_homogeneous(cv, m_dim, m_is_rat != 0, p);
}

double ON_NurbsSurface::Weight(int i, int j) const {
    const double *cv = CV(i, j);
    return cv && m_is_rat ? cv[m_dim] : 1.0;
}

bool ON_NurbsSurface::SetWeight(int i, int j, double w) {
    if (!CV(i, j) || w == 0.0 || !ON_IsValid(w)) return false;
    if (!m_is_rat) {
        if (w == 1.0) return true;
        MakeRational();
    }
    CV(i, j)[m_dim] = w;
    return true;
}

bool ON_NurbsSurface::MakeRational() {
    if (!m_cv) return false;
    if (m_is_rat) return true;
    ON_NurbsSurface r(m_dim, true, m_order[0], m_order[1], m_cv_count[0], m_cv_count[1]);
    for (int dir = 0; dir < 2; ++dir) std::memcpy(r.m_knot[dir], m_knot[dir], sizeof(double) * KnotCount(dir));
    for (int i = 0; i < m_cv_count[0]; ++i)
        for (int j = 0; j < m_cv_count[1]; ++j) {
            std::memcpy(r.CV(i, j), CV(i, j), sizeof(double) * static_cast<size_t>(m_dim));
            r.CV(i, j)[m_dim] = 1.0;
        }
    *this = r;
    return true;
}

bool ON_NurbsSurface::MakeNonRational() {
    if (!m_cv) return false;
    if (!m_is_rat) return true;
    const double w0 = Weight(0, 0);
    for (int i = 0; i < m_cv_count[0]; ++i)
        for (int j = 0; j < m_cv_count[1]; ++j)
            if (Weight(i, j) != w0) return false;
    ON_NurbsSurface r(m_dim, false, m_order[0], m_order[1], m_cv_count[0], m_cv_count[1]);
    for (int dir = 0; dir < 2; ++dir) std::memcpy(r.m_knot[dir], m_knot[dir], sizeof(double) * KnotCount(dir));
    for (int i = 0; i < m_cv_count[0]; ++i)
        for (int j = 0; j < m_cv_count[1]; ++j)
            for (int d = 0; d < m_dim; ++d) r.CV(i, j)[d] = CV(i, j)[d] / w0;
    *this = r;
    return true;
}

bool ON_NurbsSurface::ZeroCVs() {
    if (!m_cv) return false;
    std::fill(m_cv, m_cv + m_cv_capacity, 0.0);
    if (m_is_rat)
        for (int i = 0; i < m_cv_count[0]; ++i)
            for (int j = 0; j < m_cv_count[1]; ++j) CV(i, j)[m_dim] = 1.0;
    return true;
}

bool ON_NurbsSurface::MakeClampedUniformKnotVector(int dir, double delta) {
    if ((dir != 0 && dir != 1) || !m_knot[dir] || !(delta > 0.0)) return false;
    const int k = m_order[dir], n = m_cv_count[dir], kc = KnotCount(dir);
    for (int i = 0; i < kc; ++i) {
        const int step = std::clamp(i - (k - 2), 0, n - k + 1);
        m_knot[dir][i] = step * delta;
    }
    return true;
}

bool ON_NurbsSurface::IsClamped(int dir, int end) const {
    if ((dir != 0 && dir != 1) || !m_knot[dir]) return false;
    const int k = m_order[dir], kc = KnotCount(dir);
    const double *t = m_knot[dir];
    bool start = true, finish = true;
    for (int i = 1; i < k - 1; ++i) start = start && t[i] == t[0];
    for (int i = kc - k + 1; i < kc - 1; ++i) finish = finish && t[i] == t[kc - 1];
    if (end == 0) return start;
    if (end == 1) return finish;
    return start && finish;
}

bool ON_NurbsSurface::IsValid(ON_TextLog *log) const {
    auto fail = [&](const char *why) {
        if (log) log->Print("ON_NurbsSurface is not valid: %s\n", why);
        return false;
    };
    if (!m_cv || !m_knot[0] || !m_knot[1]) return fail("no control points or knots");
    if (m_dim < 1 || m_order[0] < 2 || m_order[1] < 2) return fail("bad dimension or order");
    for (int dir = 0; dir < 2; ++dir) {
        if (m_cv_count[dir] < m_order[dir]) return fail("fewer control points than the order");
        const int kc = KnotCount(dir), k = m_order[dir];
        for (int i = 0; i < kc; ++i) {
            if (!ON_IsValid(m_knot[dir][i])) return fail("a knot is not set");
            if (i > 0 && m_knot[dir][i] < m_knot[dir][i - 1]) return fail("knots decrease");
            if (i + k - 1 < kc && m_knot[dir][i + k - 1] <= m_knot[dir][i]) return fail("a knot's multiplicity exceeds the degree");
        }
        if (!(m_knot[dir][k - 2] < m_knot[dir][m_cv_count[dir] - 1])) return fail("empty domain");
    }
    for (int i = 0; i < m_cv_count[0]; ++i)
        for (int j = 0; j < m_cv_count[1]; ++j) {
            const double *cv = CV(i, j);
            for (int d = 0; d < CVSize(); ++d)
                if (!ON_IsValid(cv[d])) return fail("a control point is not set");
            if (m_is_rat && cv[m_dim] == 0.0) return fail("a weight is zero");
        }
    return true;
}

void ON_NurbsSurface::Dump(ON_TextLog &log) const {
    log.Print("ON_NurbsSurface dim = %d is_rat = %d\n", m_dim, m_is_rat);
    log.PushIndent();
    log.Print("order = %d X %d cv_count = %d X %d\n", m_order[0], m_order[1], m_cv_count[0], m_cv_count[1]);
    for (int dir = 0; dir < 2; ++dir) {
        log.Print("Knot Vector %d ( %d knots )\n", dir, KnotCount(dir));
        log.PushIndent();
        for (int i = 0; i < KnotCount(dir); ++i) log.Print("knot[%d] = %.17g\n", i, m_knot[dir][i]);
        log.PopIndent();
    }
    log.Print("Control Points %d %s points\n", CVCount(), m_is_rat ? "rational" : "non-rational");
    log.PushIndent();
    for (int i = 0; i < m_cv_count[0]; ++i)
        for (int j = 0; j < m_cv_count[1]; ++j) {
            ON_4dPoint p;
            GetCV(i, j, p);
            if (m_is_rat)
                log.Print("CV[%2d][%2d] (%.17g, %.17g, %.17g, %.17g)\n", i, j, p.x, p.y, p.z, p.w);
            else
                log.Print("CV[%2d][%2d] (%.17g, %.17g, %.17g)\n", i, j, p.x, p.y, p.z);
        }
    log.PopIndent();
    log.PopIndent();
}

ON_Interval ON_NurbsSurface::Domain(int dir) const {
    if ((dir != 0 && dir != 1) || !m_knot[dir]) return ON_Interval();
    return ON_Interval(m_knot[dir][m_order[dir] - 2], m_knot[dir][m_cv_count[dir] - 1]);
}

bool ON_NurbsSurface::SetDomain(int dir, double t0, double t1) {
    if ((dir != 0 && dir != 1) || !m_knot[dir] || !(t0 < t1) || !ON_IsValid(t0) || !ON_IsValid(t1)) return false;
    const ON_Interval d = Domain(dir);
    if (!d.IsIncreasing()) return false;
    const int kc = KnotCount(dir);
    for (int i = 0; i < kc; ++i) {
        const double x = d.NormalizedParameterAt(m_knot[dir][i]);
        m_knot[dir][i] = (1.0 - x) * t0 + x * t1;
    }
    m_knot[dir][m_order[dir] - 2] = t0;
    m_knot[dir][m_cv_count[dir] - 1] = t1;
    return true;
}

int ON_NurbsSurface::SpanCount(int dir) const {
    if ((dir != 0 && dir != 1) || !m_knot[dir]) return 0;
    int n = 0;
    for (int i = m_order[dir] - 2; i < m_cv_count[dir] - 1; ++i)
        if (m_knot[dir][i] < m_knot[dir][i + 1]) ++n;
    return n;
}

bool ON_NurbsSurface::GetSpanVector(int dir, double *s) const {
    if ((dir != 0 && dir != 1) || !m_knot[dir] || !s) return false;
    int n = 0;
    s[n++] = m_knot[dir][m_order[dir] - 2];
    for (int i = m_order[dir] - 2; i < m_cv_count[dir] - 1; ++i)
        if (m_knot[dir][i] < m_knot[dir][i + 1]) s[n++] = m_knot[dir][i + 1];
    return n > 1;
}

namespace {

constexpr int kFastOrder = 8;

// Basis values and first derivatives of one span (the common case of points and tangents): the
// triangular recurrence up to degree p − 1, then the last step gives both at once, since
// N'_r = p·(N_{r−1,p−1}/D_{r−1} − N_{r,p−1}/D_r). Same knot layout as bk_basis_derivatives.
// ORDER above 0 is the order known when compiling (the loops unroll); the values are the same.
template <int ORDER>
void basis_first_of(int order, const double *knot, double t, bool with_derivative, double *out) {
    const int p = (ORDER > 0 ? ORDER : order) - 1;
    double N[kFastOrder], left[kFastOrder], right[kFastOrder];
    N[0] = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - knot[p - j];
        right[j] = knot[p - 1 + j] - t;
    }
    for (int j = 1; j < p; ++j) {
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double temp = N[r] / (right[r + 1] + left[j - r]);
            N[r] = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        N[j] = saved;
    }
    double saved = 0.0, previous = 0.0;
    for (int r = 0; r < p; ++r) {
        const double temp = N[r] / (right[r + 1] + left[p - r]);
        out[r] = saved + right[r + 1] * temp;
        saved = left[p - r] * temp;
        if (with_derivative) out[order + r] = p * (previous - temp);
        previous = temp;
    }
    out[p] = saved;
    if (with_derivative) out[order + p] = p * previous;
}

void basis_first(int order, const double *knot, double t, bool with_derivative, double *out) {
    if (order == 4)
        basis_first_of<4>(order, knot, t, with_derivative, out);
    else
        basis_first_of<0>(order, knot, t, with_derivative, out);
}

} // namespace

bool ON_NurbsSurface::Evaluate(double u, double v, int der_count, int v_stride, double *value, int quadrant,
                               int *hint) const {
    if (!value || der_count < 0 || v_stride < m_dim || !m_cv || !m_knot[0] || !m_knot[1] || !std::isfinite(u) ||
        !std::isfinite(v))
        return false;
    int side[2];
    bk_quadrant_sides(quadrant, &side[0], &side[1]);
    const double t[2] = {u, v};
    int span[2];
    for (int dir = 0; dir < 2; ++dir) {
        span[dir] = bk_find_interval(m_knot[dir] + m_order[dir] - 2, m_cv_count[dir] - m_order[dir] + 1, t[dir],
                                     side[dir], hint ? hint + dir : nullptr);
        if (span[dir] < 0) return false;
    }
    constexpr int kSmall = 8 * 4;
    double bu_s[kSmall], bv_s[kSmall];
    std::vector<double> bu_h, bv_h;
    double *bu = bu_s, *bv = bv_s;
    if (m_order[0] * (der_count + 1) > kSmall) {
        bu_h.resize(static_cast<size_t>(m_order[0] * (der_count + 1)));
        bu = bu_h.data();
    }
    if (m_order[1] * (der_count + 1) > kSmall) {
        bv_h.resize(static_cast<size_t>(m_order[1] * (der_count + 1)));
        bv = bv_h.data();
    }
    if (der_count <= 1 && m_order[0] <= kFastOrder && m_order[1] <= kFastOrder) {
        basis_first(m_order[0], m_knot[0] + span[0], u, der_count == 1, bu);
        basis_first(m_order[1], m_knot[1] + span[1], v, der_count == 1, bv);
    } else {
        bk_basis_derivatives(m_order[0], m_knot[0] + span[0], u, der_count, bu);
        bk_basis_derivatives(m_order[1], m_knot[1] + span[1], v, der_count, bv);
    }
    return bk_surface_combine(m_dim, m_is_rat != 0, m_order[0], m_order[1], bu, bv, der_count, CV(span[0], span[1]),
                              m_cv_stride[0], m_cv_stride[1], v_stride, value);
}

bool ON_NurbsSurface::GetBBox(double *boxmin, double *boxmax, bool grow) const {
    if (!m_cv || !boxmin || !boxmax) return false;
    // Nets of up to four dimensions keep their bounds on the stack.
    constexpr int kSmallDim = 4;
    double small_lo[kSmallDim], small_hi[kSmallDim];
    std::vector<double> big_lo, big_hi;
    if (m_dim > kSmallDim) {
        big_lo.resize(static_cast<size_t>(m_dim));
        big_hi.resize(static_cast<size_t>(m_dim));
    }
    double *lo = m_dim > kSmallDim ? big_lo.data() : small_lo, *hi = m_dim > kSmallDim ? big_hi.data() : small_hi;
    bool first = true;
    for (int i = 0; i < m_cv_count[0]; ++i)
        for (int j = 0; j < m_cv_count[1]; ++j) {
            const double *cv = cv_at(*this, i, j);
            const double w = m_is_rat ? cv[m_dim] : 1.0;
            if (w == 0.0) return false;
            for (int d = 0; d < m_dim; ++d) {
                const double x = cv[d] / w;
                if (first || x < lo[static_cast<size_t>(d)]) lo[static_cast<size_t>(d)] = x;
                if (first || x > hi[static_cast<size_t>(d)]) hi[static_cast<size_t>(d)] = x;
            }
            first = false;
        }
    bool keep = grow;
    for (int d = 0; d < m_dim && keep; ++d) keep = boxmin[d] <= boxmax[d];
    for (int d = 0; d < m_dim; ++d) {
        boxmin[d] = keep ? std::min(boxmin[d], lo[static_cast<size_t>(d)]) : lo[static_cast<size_t>(d)];
        boxmax[d] = keep ? std::max(boxmax[d], hi[static_cast<size_t>(d)]) : hi[static_cast<size_t>(d)];
    }
    return true;
}

bool ON_NurbsSurface::Transform(const ON_Xform &xform) {
    if (!m_cv || m_dim != 3) return false;
    if (!bk_xform_is_affine(xform) && !m_is_rat) MakeRational();
    for (int i = 0; i < m_cv_count[0]; ++i)
        for (int j = 0; j < m_cv_count[1]; ++j) {
            bk_cv_transform(CV(i, j), m_dim, m_is_rat != 0, xform);
        }
    return true;
}

namespace {

// The net along direction dir as one non-rational curve: control point i holds row i (the
// points with index i in dir), homogeneous coordinates side by side.
bool pack_rows(const ON_NurbsSurface &s, int dir, ON_NurbsCurve &c) {
    const int other = 1 - dir, cs = s.CVSize();
    if (!c.Create(s.m_cv_count[other] * cs, false, s.m_order[dir], s.m_cv_count[dir])) return false;
    std::memcpy(c.m_knot, s.m_knot[dir], sizeof(double) * static_cast<size_t>(s.KnotCount(dir)));
    for (int i = 0; i < s.m_cv_count[dir]; ++i) {
        double *dst = c.CV(i);
        for (int j = 0; j < s.m_cv_count[other]; ++j)
            std::memcpy(dst + j * cs, dir == 0 ? s.CV(i, j) : s.CV(j, i), sizeof(double) * static_cast<size_t>(cs));
    }
    return true;
}

// The surface whose direction dir is the packed curve and whose other direction is that of like.
bool unpack_rows(const ON_NurbsCurve &c, int dir, const ON_NurbsSurface &like, ON_NurbsSurface &out) {
    const int other = 1 - dir, cs = like.CVSize();
    int order[2], count[2];
    order[dir] = c.m_order;
    count[dir] = c.m_cv_count;
    order[other] = like.m_order[other];
    count[other] = like.m_cv_count[other];
    ON_NurbsSurface r;
    if (!r.Create(like.m_dim, like.m_is_rat != 0, order[0], order[1], count[0], count[1])) return false;
    std::memcpy(r.m_knot[dir], c.m_knot, sizeof(double) * static_cast<size_t>(c.KnotCount()));
    std::memcpy(r.m_knot[other], like.m_knot[other], sizeof(double) * static_cast<size_t>(like.KnotCount(other)));
    for (int i = 0; i < count[dir]; ++i) {
        const double *src = c.CV(i);
        for (int j = 0; j < count[other]; ++j)
            std::memcpy(dir == 0 ? r.CV(i, j) : r.CV(j, i), src + j * cs, sizeof(double) * static_cast<size_t>(cs));
    }
    out = r;
    return true;
}

} // namespace

bool ON_NurbsSurface::IsClosed(int dir) const {
    if (dir != 0 && dir != 1) return false;
    if (!IsClamped(dir)) return ON_Surface::IsClosed(dir);
    const int other = 1 - dir, last = m_cv_count[dir] - 1;
    bool all_one_point = true;
    ON_3dPoint first;
    for (int j = 0; j < m_cv_count[other]; ++j) {
        ON_3dPoint a, b;
        if (!(dir == 0 ? GetCV(0, j, a) && GetCV(last, j, b) : GetCV(j, 0, a) && GetCV(j, last, b))) return false;
        if (!bk_points_coincide(a, b)) return false;
        if (j == 0) first = a;
        else if (!bk_points_coincide(first, a)) all_one_point = false;
    }
    return !all_one_point;
}

bool ON_NurbsSurface::IsSingular(int side) const {
    if (side < 0 || side > 3 || !m_cv) return false;
    // South and north: rows of constant v index; east and west: of constant u index.
    const int fixed_dir = (side == 0 || side == 2) ? 1 : 0;
    if (!IsClamped(fixed_dir, (side == 0 || side == 3) ? 0 : 1)) return ON_Surface::IsSingular(side);
    const int fixed = (side == 0 || side == 3) ? 0 : m_cv_count[fixed_dir] - 1;
    const int along = 1 - fixed_dir;
    ON_3dPoint first;
    for (int k = 0; k < m_cv_count[along]; ++k) {
        ON_3dPoint p;
        if (!(fixed_dir == 1 ? GetCV(k, fixed, p) : GetCV(fixed, k, p))) return false;
        if (k == 0) first = p;
        else if (!bk_points_coincide(first, p)) return false;
    }
    return true;
}

ON_Curve *ON_NurbsSurface::IsoCurve(int dir, double c) const {
    // IsoCurve(0, c) has u varying at v = c: combine the net's columns at v = c.
    if ((dir != 0 && dir != 1) || !m_cv || !std::isfinite(c)) return nullptr;
    const int fixed = 1 - dir;
    ON_NurbsCurve packed;
    if (!pack_rows(*this, fixed, packed)) return nullptr;
    std::vector<double> row(static_cast<size_t>(packed.m_dim));
    if (!packed.Evaluate(c, 0, packed.m_dim, row.data())) return nullptr;
    auto curve = std::make_unique<ON_NurbsCurve>();
    if (!curve->Create(m_dim, m_is_rat != 0, m_order[dir], m_cv_count[dir])) return nullptr;
    std::memcpy(curve->m_knot, m_knot[dir], sizeof(double) * static_cast<size_t>(KnotCount(dir)));
    const int cs = CVSize();
    for (int i = 0; i < m_cv_count[dir]; ++i) std::memcpy(curve->CV(i), row.data() + i * cs, sizeof(double) * cs);
    return curve.release();
}

bool ON_NurbsSurface::Trim(int dir, const ON_Interval &domain) {
    if (dir != 0 && dir != 1) return false;
    ON_NurbsCurve packed;
    if (!pack_rows(*this, dir, packed) || !packed.Trim(domain)) return false;
    return unpack_rows(packed, dir, *this, *this);
}

namespace {

// ON_IsValid, inline for the loops over whole nets.
inline bool number_set(double x) { return std::isfinite(x) && x != ON_UNSET_VALUE && x != ON_UNSET_POSITIVE_VALUE; }

// Gives to the net of from, as assigning it would, and leaves from with the old net of to.
void take_net(ON_NurbsSurface &to, ON_NurbsSurface &from) {
    std::swap(to.m_dim, from.m_dim);
    std::swap(to.m_is_rat, from.m_is_rat);
    for (int dir = 0; dir < 2; ++dir) {
        std::swap(to.m_order[dir], from.m_order[dir]);
        std::swap(to.m_cv_count[dir], from.m_cv_count[dir]);
        std::swap(to.m_knot_capacity[dir], from.m_knot_capacity[dir]);
        std::swap(to.m_knot[dir], from.m_knot[dir]);
        std::swap(to.m_cv_stride[dir], from.m_cv_stride[dir]);
    }
    std::swap(to.m_cv_capacity, from.m_cv_capacity);
    std::swap(to.m_cv, from.m_cv);
}

// The rows along dir of the surface's own net, as ON_NurbsRowsValid tests them.
bool rows_valid(const ON_NurbsSurface &s, int dir) {
    ON_NurbsNetView net;
    net.dim = s.m_dim;
    net.cs = s.CVSize();
    for (int d = 0; d < 2; ++d) {
        net.order[d] = s.m_order[d];
        net.count[d] = s.m_cv_count[d];
        net.knot[d] = s.m_knot[d];
        net.stride[d] = static_cast<size_t>(s.m_cv_stride[d]);
    }
    net.cv = s.m_cv;
    return ON_NurbsRowsValid(net, dir);
}

// The two sides of the net cut at the interior c along dir: c is inserted as a knot until it
// fills the degree (as the trim of the packed rows does it), and the rows up to and from the cut
// make the sides. The net is checked as by ON_NurbsRowsValid.
bool split_rows(const ON_NurbsSurface &s, int dir, double c, ON_NurbsSurface &lo, ON_NurbsSurface &hi) {
    const int other = 1 - dir, cs = s.CVSize(), p = s.m_order[dir] - 1;
    const int row = s.m_cv_count[other] * cs;
    int n = s.m_cv_count[dir], kc = s.KnotCount(dir);
    int existing = 0;
    for (int i = 0; i < kc; ++i)
        if (s.m_knot[dir][i] == c) ++existing;
    const int inserts = std::max(0, p - existing);
    // Small nets (a bicubic piece needs some hundred values) work on the stack.
    constexpr size_t kSmall = 512;
    const size_t knot_size = static_cast<size_t>(kc + inserts), cv_size = static_cast<size_t>((n + inserts) * row);
    double small[kSmall];
    std::vector<double> big;
    if (knot_size + cv_size > kSmall) big.resize(knot_size + cv_size);
    double *const knot = big.empty() ? small : big.data(), *const cv = knot + knot_size;
    std::memcpy(knot, s.m_knot[dir], sizeof(double) * static_cast<size_t>(kc));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < s.m_cv_count[other]; ++j)
            std::memcpy(cv + i * row + j * cs, dir == 0 ? cv_at(s, i, j) : cv_at(s, j, i), sizeof(double) * cs);
    if (!bk_insert_knot_rows(knot, kc, cv, n, row, p, c, inserts)) return false;
    int m = 0;
    while (m < kc && knot[m] < c) ++m;
    auto side = [&](int first, int count, ON_NurbsSurface &out) {
        int counts[2];
        counts[dir] = count;
        counts[other] = s.m_cv_count[other];
        if (!out.Create(s.m_dim, s.m_is_rat != 0, s.m_order[0], s.m_order[1], counts[0], counts[1])) return false;
        std::memcpy(out.m_knot[dir], knot + first, sizeof(double) * static_cast<size_t>(out.KnotCount(dir)));
        std::memcpy(out.m_knot[other], s.m_knot[other], sizeof(double) * static_cast<size_t>(s.KnotCount(other)));
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < counts[other]; ++j)
                std::memcpy(dir == 0 ? cv_at(out, i, j) : cv_at(out, j, i), cv + (first + i) * row + j * cs,
                            sizeof(double) * cs);
        return true;
    };
    return side(0, m + 1, lo) && side(m, n - m, hi);
}

} // namespace

bool ON_NurbsSurface::Split(int dir, double c, ON_Surface *&west_or_south_side, ON_Surface *&east_or_north_side) const {
    if (dir != 0 && dir != 1) return false;
    ON_NurbsSurface *given_a = nullptr, *given_b = nullptr;
    if (west_or_south_side && !(given_a = ON_NurbsSurface::Cast(west_or_south_side))) return false;
    if (east_or_north_side && !(given_b = ON_NurbsSurface::Cast(east_or_north_side))) return false;
    if (given_a == this || given_b == this) return false;
    const ON_Interval d = Domain(dir);
    if (!d.Includes(c, true)) return false;
    // A cut within the trim's zero tolerance of an end leaves that side whole: the trims say so.
    const double end_tol = ON_ZERO_TOLERANCE * std::max(1.0, d.Length());
    ON_NurbsSurface a, b;
    if (std::fabs(c - d[0]) > end_tol && std::fabs(c - d[1]) > end_tol && rows_valid(*this, dir)) {
        if (!split_rows(*this, dir, c, a, b)) return false;
    } else {
        a = *this;
        b = *this;
        if (!a.Trim(dir, ON_Interval(d[0], c)) || !b.Trim(dir, ON_Interval(c, d[1]))) return false;
    }
    std::unique_ptr<ON_NurbsSurface> na, nb;
    if (!given_a) na = std::make_unique<ON_NurbsSurface>();
    if (!given_b) nb = std::make_unique<ON_NurbsSurface>();
    take_net(given_a ? *given_a : *na, a);
    take_net(given_b ? *given_b : *nb, b);
    if (na) west_or_south_side = na.release();
    if (nb) east_or_north_side = nb.release();
    return true;
}

bool ON_NurbsSurface::InsertKnot(int dir, double knot_value, int knot_multiplicity) {
    if (dir != 0 && dir != 1) return false;
    ON_NurbsCurve packed;
    if (!pack_rows(*this, dir, packed) || !packed.InsertKnot(knot_value, knot_multiplicity)) return false;
    return unpack_rows(packed, dir, *this, *this);
}

bool ON_NurbsSurface::IncreaseDegree(int dir, int desired_degree) {
    if (dir != 0 && dir != 1) return false;
    if (desired_degree == Degree(dir)) return true;
    ON_NurbsCurve packed;
    if (!pack_rows(*this, dir, packed) || !packed.IncreaseDegree(desired_degree)) return false;
    return unpack_rows(packed, dir, *this, *this);
}

bool ON_NurbsSurface::ConvertSpanToBezier(int i, int j, ON_BezierSurface &bezier) const {
    if (!m_cv || i < 0 || j < 0 || i > m_cv_count[0] - m_order[0] || j > m_cv_count[1] - m_order[1]) return false;
    // Span i of u, then span j of v, each as the Bézier form of one span of the packed rows.
    ON_NurbsCurve packed;
    ON_BezierCurve piece;
    if (!pack_rows(*this, 0, packed) || !packed.ConvertSpanToBezier(i, piece)) return false;
    ON_NurbsSurface strip;
    if (!strip.Create(m_dim, m_is_rat != 0, m_order[0], m_order[1], m_order[0], m_cv_count[1])) return false;
    std::memcpy(strip.m_knot[1], m_knot[1], sizeof(double) * static_cast<size_t>(KnotCount(1)));
    const int cs = CVSize();
    for (int a = 0; a < m_order[0]; ++a)
        for (int b = 0; b < m_cv_count[1]; ++b)
            std::memcpy(strip.CV(a, b), piece.CV(a) + b * cs, sizeof(double) * static_cast<size_t>(cs));
    if (!pack_rows(strip, 1, packed) || !packed.ConvertSpanToBezier(j, piece)) return false;
    if (!bezier.Create(m_dim, m_is_rat != 0, m_order[0], m_order[1])) return false;
    for (int b = 0; b < m_order[1]; ++b)
        for (int a = 0; a < m_order[0]; ++a)
            std::memcpy(bezier.CV(a, b), piece.CV(b) + a * cs, sizeof(double) * static_cast<size_t>(cs));
    return true;
}

int ON_NurbsSurface::GetNurbForm(ON_NurbsSurface &s, double) const {
    if (!m_cv) return 0;
    if (&s != this) s = *this;
    return 1;
}

namespace {

// Inserts, into each of the two clamped curves of equal domain, the knots the other has more of.
bool merge_knots(ON_NurbsCurve &a, ON_NurbsCurve &b) {
    const double tol = ON_ZERO_TOLERANCE * std::max(1.0, a.Domain().Length());
    auto interior = [](const ON_NurbsCurve &c) {
        std::vector<std::pair<double, int>> out;
        for (int i = c.m_order - 1; i < c.m_cv_count - 1; ++i) {
            if (!out.empty() && out.back().first == c.m_knot[i]) ++out.back().second;
            else out.emplace_back(c.m_knot[i], 1);
        }
        return out;
    };
    for (int pass = 0; pass < 2; ++pass) {
        ON_NurbsCurve &to = pass == 0 ? a : b;
        const ON_NurbsCurve &from = pass == 0 ? b : a;
        for (auto [t, m] : interior(from)) {
            int have = 0;
            double at = t;
            for (auto [s, k] : interior(to))
                if (std::fabs(s - t) <= tol) {
                    have = k;
                    at = s;
                }
            if (have < m && !to.InsertKnot(at, m)) return false;
        }
    }
    return a.m_cv_count == b.m_cv_count;
}

} // namespace

bool ON_NurbsSurface::CreateRuledSurface(const ON_Curve &curveA, const ON_Curve &curveB, const ON_Interval *domA,
                                         const ON_Interval *domB) {
    ON_NurbsCurve a, b;
    if (!curveA.GetNurbForm(a, 0.0, domA) || !curveB.GetNurbForm(b, 0.0, domB)) return false;
    if (!a.IsClamped() || !b.IsClamped() || a.m_dim > 3 || b.m_dim > 3) return false;
    const int degree = std::max(a.Degree(), b.Degree());
    if (!a.IncreaseDegree(degree) || !b.IncreaseDegree(degree)) return false;
    if (a.IsRational() != b.IsRational()) {
        a.MakeRational();
        b.MakeRational();
    }
    const ON_Interval d = a.Domain();
    if (!b.SetDomain(d[0], d[1]) || !merge_knots(a, b)) return false;
    if (!Create(3, a.IsRational(), a.m_order, 2, a.m_cv_count, 2)) return false;
    std::memcpy(m_knot[0], a.m_knot, sizeof(double) * static_cast<size_t>(a.KnotCount()));
    m_knot[1][0] = 0.0;
    m_knot[1][1] = 1.0;
    for (int i = 0; i < a.m_cv_count; ++i) {
        ON_4dPoint p, q;
        a.GetCV(i, p);
        b.GetCV(i, q);
        SetCV(i, 0, p);
        SetCV(i, 1, q);
    }
    return true;
}

bool ON_NurbsRowsValid(const ON_NurbsNetView &s, int dir, bool *bounded) {
    if (dir != 0 && dir != 1) return false;
    const int order = s.order[dir], count = s.count[dir];
    if (s.dim < 1 || order < 2 || count < order || !s.knot[dir] || !s.cv || s.count[1 - dir] < 1) return false;
    const double *knot = s.knot[dir];
    const int kc = order + count - 2;
    for (int i = 0; i < kc; ++i)
        if (!number_set(knot[i]) || (i > 0 && knot[i] < knot[i - 1])) return false;
    if (!(knot[order - 2] < knot[count - 1])) return false;
    for (int i = 0; i + order - 1 < kc; ++i)
        if (knot[i] == knot[i + order - 1]) return false;
    if (bounded && *bounded) return true;
    double size = 0.0;
    for (int i = 0; i < s.count[0]; ++i)
        for (int j = 0; j < s.count[1]; ++j) {
            const double *p = s.cv + static_cast<size_t>(i) * s.stride[0] + static_cast<size_t>(j) * s.stride[1];
            for (int d = 0; d < s.cs; ++d) {
                if (!number_set(p[d])) return false;
                size = std::fmax(size, std::fabs(p[d]));
            }
        }
    if (bounded) *bounded = size < 1e300;
    return true;
}
