// B-rep of a displacement map: a planar bottom, four planar sides trimmed by the height profiles
// along the map's edges, and a top of one Bézier surface whose control net is the height grid,
// lowered in degree as far as an error budget allows.

#include <brepkit/bezier_curve.h>
#include <brepkit/brep.h>
#include <brepkit/line_curve.h>
#include <brepkit/nurbs_curve.h>
#include <brepkit/nurbs_surface.h>
#include <brepkit/plane.h>
#include <brepkit/plane_surface.h>
#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/dsp_brep.h>
#include <zu/log.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Binomial coefficients C(m, k) for m, k in 0 .. 512 (zero for k > m): enough for lines of up to
// 257 control points. Filled once under kBinomialOnce, read-only afterwards.
constexpr int kBinomialRows = 513;
double dsp_binomial[kBinomialRows][kBinomialRows];
std::once_flag kBinomialOnce;

void fill_binomial() {
    for (int m = 0; m < kBinomialRows; m++) {
        dsp_binomial[m][0] = 1.0;
        dsp_binomial[m][m] = 1.0;
        for (int k = 1; k < m; k++)
            dsp_binomial[m][k] = dsp_binomial[m - 1][k - 1] + dsp_binomial[m - 1][k];
    }
}

void ensure_binomial() {
    std::call_once(kBinomialOnce, fill_binomial);
}

// log C(m, k).
double log_binomial(int m, int k) {
    return lgamma(m + 1.0) - lgamma(k + 1.0) - lgamma(m - k + 1.0);
}

// The blending weights 0 .. count - 1 of the reduction from degree n, as running sums: from the
// table while 2n fits it, else (or when asked) with each term 2^(1 - 2n) C(2n, 2j) formed as one
// exponential, so that no factor overflows.
void blending_weights(int n, int count, bool log_space, double *w) {
    double sum = 0.0;
    if (log_space || 2 * n >= kBinomialRows) {
        const double log_scale = (1.0 - 2.0 * n) * M_LN2;
        for (int j = 0; j < count; j++) {
            sum += exp(log_binomial(2 * n, 2 * j) + log_scale);
            w[j] = sum;
        }
        return;
    }
    ensure_binomial();
    for (int j = 0; j < count; j++) {
        sum += dsp_binomial[2 * n][2 * j];
        w[j] = ldexp(sum, 1 - 2 * n);
    }
}

double weight_at(int n, int i, bool log_space) {
    if (n <= 0 || i < 0 || i >= n) return 0.0;
    std::vector<double> w((size_t)i + 1);
    blending_weights(n, i + 1, log_space, w.data());
    return w[(size_t)i];
}

}  // namespace

namespace dsp {

double reduction_weight_log(int n, int i) {
    return weight_at(n, i, true);
}

double reduction_weight(int n, int i) {
    return weight_at(n, i, false);
}

}  // namespace dsp

int DegreeReduction(int n, ON_3dPointArray &points, double *error, double tolerance) {
    if (tolerance < 0.0) return -1;
    if (points.Count() != n + 1) {
        zu_log("DegreeReduction(): The Bezier curve should has %d control points!\n", n + 1);
        return -2;
    }
    if (n <= 0) return -2;
    const ON_3dPoint *P = points.Array();

    // Forward and backward points of the two one-sided reductions.
    std::vector<ON_3dPoint> L(n), R(n);
    L[0] = P[0];
    for (int i = 1; i <= n - 1; i++) L[i] = P[i] + ((double)i / (n - i)) * (P[i] - L[i - 1]);
    R[n - 1] = P[n];
    for (int i = n - 1; i >= 1; i--) R[i - 1] = P[i] + ((double)(n - i) / i) * (P[i] - R[i]);

    // Blend them, with weights near 0 and 1 snapped.
    std::vector<double> weights(n);
    blending_weights(n, n, false, weights.data());
    ON_3dPointArray Q;
    try {
        Q.Reserve(n);
        for (int i = 0; i < n; i++) {
            double lambda = weights[i];
            if (fabs(lambda) < 1e-6)
                lambda = 0.0;
            else if (fabs(lambda - 1.0) < 1e-6)
                lambda = 1.0;
            Q.Append((1.0 - lambda) * L[i] + lambda * R[i]);
        }
    } catch (const std::bad_alloc &) {
        zu_log("DegreeReduction(): error appending newpt on line %d\n", 84);
        return -2;
    }

    const int m = (n - 1) / 2;
    const ON_3dVector d = n % 2 == 1 ? L[m] - R[m] : P[m + 1] - 0.5 * (Q[m] + Q[m + 1]);
    double e = std::hypot(d.x, d.y, d.z);
    // Points that overflowed (or were no numbers) make an error beyond every budget.
    for (const ON_3dPoint &q : Q)
        if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z)) e = HUGE_VAL;
    *error += e;
    if (!(*error <= tolerance)) return -1;
    points = Q;
    return 0;
}

namespace {

// Solid-space (x, y, z) mapped to model space with the homogeneous division.
ON_3dPoint to_model(const mat_t stom, double x, double y, double z) {
    const double w = stom[12] * x + stom[13] * y + stom[14] * z + stom[15];
    return ON_3dPoint((stom[0] * x + stom[1] * y + stom[2] * z + stom[3]) / w,
                      (stom[4] * x + stom[5] * y + stom[6] * z + stom[7]) / w,
                      (stom[8] * x + stom[9] * y + stom[10] * z + stom[11]) / w);
}

struct Map {
    const rt_dsp_internal *dsp;
    unsigned h(unsigned x, unsigned y) const { return dsp->dsp_buf ? DSP(dsp, x, y) : 0u; }
    ON_3dPoint S(double x, double y, double z) const { return to_model(dsp->dsp_stom, x, y, z); }
    ON_3dPoint top(unsigned x, unsigned y) const { return S(x, y, h(x, y)); }
};

// One side: the plane through A, B and D, the loop A→B→C, the profile from C to D through the
// points `profile` (in that order), D→A.
void add_side(ON_Brep *brep, const ON_3dPoint &A, const ON_3dPoint &B, const ON_3dPoint &D,
              const ON_3dPointArray &profile, bool flip) {
    const ON_3dPoint &C = profile[0];
    auto *surface = new ON_PlaneSurface(ON_Plane(A, B, D));
    const int si = brep->AddSurface(surface);
    const int fi = brep->NewFace(si).m_face_index;

    ON_NurbsCurve *profile_curve = ON_NurbsCurve::New();
    ON_BezierCurve(profile).GetNurbForm(*profile_curve);
    profile_curve->SetDomain(0.0, 1.0);

    ON_SimpleArray<ON_Curve *> boundary;
    boundary.Append(new ON_LineCurve(A, B));
    boundary.Append(new ON_LineCurve(B, C));
    boundary.Append(profile_curve);
    boundary.Append(new ON_LineCurve(D, A));
    const int loops_before = brep->m_L.Count();
    const bool made = brep->NewPlanarFaceLoop(fi, ON_BrepLoop::outer, boundary, true);
    for (int i = 0; i < boundary.Count(); i++) delete boundary[i];

    ON_BrepFace &face = brep->m_F[fi];
    if (made && brep->m_L.Count() > loops_before) {
        // The surface spans just the loop.
        const ON_BoundingBox &pbox = brep->m_L[brep->m_L.Count() - 1].m_pbox;
        for (int dir = 0; dir < 2; dir++) {
            surface->SetDomain(dir, pbox.m_min[dir], pbox.m_max[dir]);
            surface->SetExtents(dir, surface->Domain(dir));
        }
        brep->SetTrimIsoFlags(face);
    }
    if (flip) brep->FlipFace(face);
}

// Lowers the order of `lines` (each `order` points long) while the accumulated error stays within
// `tolerance`; the order reached. The lines keep the points of the last step taken. The order
// stops at 2: a direction of order 1 would make the top constant along it, a curve or a point
// that bounds nothing.
int reduce_lines(std::vector<ON_3dPointArray> &lines, int order, double tolerance) {
    double error = 0.0;
    while (order > 2) {
        std::vector<ON_3dPointArray> reduced(lines);
        bool over_budget = false;
        for (auto &line : reduced) {
            if (DegreeReduction(order - 1, line, &error, tolerance) == -1) {
                over_budget = true;
                break;
            }
        }
        if (over_budget) break;
        lines.swap(reduced);
        order--;
    }
    return order;
}

}  // namespace

extern "C" {

void rt_dsp_brep(ON_Brep **b, struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!b) return;
    RT_CK_DB_INTERNAL(ip);
    auto *dsp = static_cast<const rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(dsp);
    // A map narrower than one cell bounds no solid, and heights from a binary object too small
    // for the grid cannot be read.
    if (dsp->dsp_xcnt < 2 || dsp->dsp_ycnt < 2 || (dsp->dsp_buf && !dsp_usable_internal(ip))) {
        zu_log("rt_dsp_brep: %u x %u map without a usable height grid\n", dsp->dsp_xcnt,
               dsp->dsp_ycnt);
        return;
    }
    if (!*b) *b = new ON_Brep();
    ON_Brep *brep = *b;
    const Map map{dsp};
    const unsigned X = dsp->dsp_xcnt - 1, Y = dsp->dsp_ycnt - 1;

    // Bottom.
    {
        const ON_3dPoint o = map.S(0, 0, 0), px = map.S(X, 0, 0), py = map.S(0, Y, 0);
        ON_PlaneSurface bottom(ON_Plane(o, px, py));
        bottom.SetDomain(0, 0.0, (px - o).Length());
        bottom.SetDomain(1, 0.0, (py - o).Length());
        for (int dir = 0; dir < 2; dir++) bottom.SetExtents(dir, bottom.Domain(dir));
        if (ON_BrepFace *face = brep->NewFace(bottom)) brep->FlipFace(*face);
    }

    // Sides, each profile listed from C to D.
    ON_3dPointArray profile;
    profile.Empty();
    for (int i = (int)X; i >= 0; i--) profile.Append(map.top(i, 0));
    add_side(brep, map.S(0, 0, 0), map.S(X, 0, 0), map.top(0, 0), profile, false);
    profile.Empty();
    for (int j = (int)Y; j >= 0; j--) profile.Append(map.top(0, j));
    add_side(brep, map.S(0, 0, 0), map.S(0, Y, 0), map.top(0, 0), profile, true);
    profile.Empty();
    for (unsigned i = 0; i <= X; i++) profile.Append(map.top(i, Y));
    add_side(brep, map.S(X, Y, 0), map.S(0, Y, 0), map.top(X, Y), profile, false);
    profile.Empty();
    for (unsigned j = 0; j <= Y; j++) profile.Append(map.top(X, j));
    add_side(brep, map.S(X, Y, 0), map.S(X, 0, 0), map.top(X, Y), profile, true);

    // Top: the control net, lowered first along u (rows), then along v (columns). The error
    // scale is the height range in sample units.
    unsigned lo = 0xffffu, hi = 0u;
    for (unsigned j = 0; j <= Y; j++) {
        for (unsigned i = 0; i <= X; i++) {
            lo = std::min(lo, map.h(i, j));
            hi = std::max(hi, map.h(i, j));
        }
    }
    const double range = (double)(hi - lo);

    std::vector<ON_3dPointArray> rows(Y + 1);
    for (unsigned j = 0; j <= Y; j++) {
        rows[j].Reserve(X + 1);
        for (unsigned i = 0; i <= X; i++) rows[j].Append(map.top(i, j));
    }
    const int u_order = reduce_lines(rows, (int)X + 1, 5.0 * range * (Y + 1));

    std::vector<ON_3dPointArray> columns(u_order);
    for (int i = 0; i < u_order; i++) {
        columns[i].Reserve(Y + 1);
        for (unsigned j = 0; j <= Y; j++) columns[i].Append(rows[j][i]);
    }
    const int v_order = reduce_lines(columns, (int)Y + 1, 5.0 * range * u_order);

    ON_BezierSurface top(3, false, u_order, v_order);
    for (int i = 0; i < u_order; i++)
        for (int j = 0; j < v_order; j++) top.SetCV(i, j, columns[i][j]);
    ON_NurbsSurface nurbs;
    if (top.GetNurbForm(nurbs)) brep->NewFace(nurbs);
}

}  // extern "C"
