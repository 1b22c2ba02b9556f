// NURBS evaluation, derivatives, normals, curvature, flatness and the tessellation step.
#include <gtest/gtest.h>

#include <topomesh/nurb_eval.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "nmg_fixture.h"

namespace {

using nmgtest::LogCapture;

// Checks NURBS routines against values worked out by hand, difference quotients or a second way to
// the same result. Helpers pack knots and control points into library structs, and the tests free
// those again. Meshes are stored row by row, with u running along a row and v from row to row, so
// the u order and knots go with the column count. Surfaces are often tested together with a
// rational twin whose weights cancel, which must give the same geometry. Calls that are expected
// to end the process run as exit tests in a child process, so the parent can go on using its
// structs.
const int PT3 = RT_NURB_MAKE_PT_TYPE(3, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);
// Homogeneous points: x, y and z are stored already multiplied by the weight, which comes last.
const int PT4R = RT_NURB_MAKE_PT_TYPE(4, RT_NURB_PT_XYX, RT_NURB_PT_RATIONAL);

// The input is copied into arrays allocated by the library, so pts must hold exactly rows * cols
// points of the given type, and a direction needs as many knots as points plus order. The caller
// frees the result.
struct face_g_snurb *make_srf(int ou, int ov, const std::vector<double> &uk, const std::vector<double> &vk, int rows,
                              int cols, int pt_type, const std::vector<double> &pts) {
    struct face_g_snurb *s =
        nmg_nurb_new_snurb(ou, ov, (int)uk.size(), (int)vk.size(), rows, cols, pt_type);
    std::memcpy(s->u.knots, uk.data(), uk.size() * sizeof(double));
    std::memcpy(s->v.knots, vk.data(), vk.size() * sizeof(double));
    std::memcpy(s->ctl_points, pts.data(), pts.size() * sizeof(double));
    return s;
}

struct edge_g_cnurb *make_crv(int order, const std::vector<double> &k, int pt_type, const std::vector<double> &pts) {
    // The number of points follows from the length of pts, which must be a whole multiple of the
    // coordinate count.
    const int coords = RT_NURB_EXTRACT_COORDS(pt_type);
    struct edge_g_cnurb *c = nmg_nurb_new_cnurb(order, (int)k.size(), (int)pts.size() / coords, pt_type);
    std::memcpy(c->k.knots, k.data(), k.size() * sizeof(double));
    std::memcpy(c->ctl_points, pts.data(), pts.size() * sizeof(double));
    return c;
}

// The same surface with every point scaled to weight w (homogeneous form).
struct face_g_snurb *rational_copy(const struct face_g_snurb *s, double w) {
    // The source is read with a stride of three, so it must be non-rational. With w = 2.5 the
    // point (4, 0, 1) becomes (10, 0, 2.5, 2.5), which projects back to the same place.
    const int n = s->s_size[0] * s->s_size[1];
    std::vector<double> pts;
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) pts.push_back(s->ctl_points[i * 3 + k] * w);
        pts.push_back(w);
    }
    std::vector<double> uk(s->u.knots, s->u.knots + s->u.k_size), vk(s->v.knots, s->v.knots + s->v.k_size);
    return make_srf(s->order[0], s->order[1], uk, vk, s->s_size[0], s->s_size[1], PT4R, pts);
}

// Bezier knots of the given order on [0, 1].
std::vector<double> bez(int order) {
    std::vector<double> k(order, 0.0);
    k.insert(k.end(), order, 1.0);
    return k;
}

// Clamped uniform knots for n points of the given order.
std::vector<double> clamped(int order, int n) {
    std::vector<double> k(order, 0.0);
    // For order 3 and 5 points the result is 0 0 0 1 2 3 3 3, which is 5 + 3 knots. With as many
    // points as the order this loop does nothing and the knots equal those of bez.
    for (int i = 1; i <= n - order; i++) k.push_back(i);
    k.insert(k.end(), order, (double)(n - order + 1));
    return k;
}

// A grid of rows x cols points (x along a row, y down the columns) with z = f(row, col).
struct face_g_snurb *grid_srf(int ou, int ov, int rows, int cols, double (*f)(int, int)) {
    std::vector<double> pts;
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            pts.push_back(c);
            pts.push_back(r);
            pts.push_back(f ? f(r, c) : 0.0);
        }
    // The column count sets the u knots and the row count the v knots; swapping them would leave
    // knot vectors that do not fit a non-square mesh.
    return make_srf(ou, ov, clamped(ou, cols), clamped(ov, rows), rows, cols, PT3, pts);
}


TEST(NurbEval, BilinearCornersAndRangeEnds) {
    // Corners P00 (row 0) .. P11; a row runs in u.
    struct face_g_snurb *s = make_srf(2, 2, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, PT3,
                                      {0, 0, 0, 4, 0, 1, 0, 3, 2, 5, 6, 7});
    // In the middle all four corners weigh a quarter: x = (0 + 4 + 0 + 5) / 4 = 2.25 and z = (0 +
    // 1 + 2 + 7) / 4 = 2.5.
    struct Case {
        double u, v;
        double want[3];
    } cases[] = {{0, 0, {0, 0, 0}}, {1, 0, {4, 0, 1}}, {0, 1, {0, 3, 2}}, {1, 1, {5, 6, 7}},
                 {0.5, 0.5, {2.25, 2.25, 2.5}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "u=" << c.u << " v=" << c.v);
        double out[3];
        nmg_nurb_s_eval(s, c.u, c.v, out);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(out[k], c.want[k], 1e-12);
    }
    // Just past the end the last span still evaluates.
    double out[3];
    // An overshoot of 0.00005 has to be accepted while 0.001 further down must be refused, so the
    // allowed slack lies between the two. The loose bound of 1e-3 covers the small change of x
    // that extrapolation brings.
    nmg_nurb_s_eval(s, 1.00005, 1.0, out);
    EXPECT_NEAR(out[0], 5.0, 1e-3);
    nmg_nurb_s_eval(s, -0.00005, 0.0, out);
    EXPECT_NEAR(out[0], 0.0, 1e-3);
    EXPECT_EXIT(nmg_nurb_s_eval(s, 1.001, 0.5, out), testing::ExitedWithCode(12),
                "nmg_nurb_s_eval: u value outside parameter range\n");
    EXPECT_EXIT(nmg_nurb_s_eval(s, 0.5, -0.01, out), testing::ExitedWithCode(12),
                "nmg_nurb_s_eval: v value outside parameter range\n");
    nmg_nurb_free_snurb(s);
}

TEST(NurbEval, OutOfRangeIsLoggedWithTheSurface) {
    // Only u lies outside the range. The points may all be zero, as the expected text ends before
    // any of them are printed.
    struct face_g_snurb *s = make_srf(2, 2, {0, 0, 1, 1}, {0, 0, 1, 1}, 2, 2, PT3, std::vector<double>(12, 0.0));
    double out[3];
    // Without a log hook the log goes to stderr: the parameters, then the surface.
    EXPECT_EXIT(nmg_nurb_s_eval(s, 2.0, 0.25, out), testing::ExitedWithCode(12),
                "\tUV = \\(2 0.25\\)\n\norder 2 2\n");
    nmg_nurb_free_snurb(s);
}

TEST(NurbEval, CurveMatchesBasisSum) {
    // Cubic with a non-uniform interior knot and a double knot.
    const std::vector<double> k = {0, 0, 0, 0, 1, 2.5, 2.5, 4, 4, 4, 4};
    const std::vector<double> pts = {0, 0, 1, 1, 2, 0, 3, -1, 4, 2, 5, 5, 6, 1};
    const int pt2 = RT_NURB_MAKE_PT_TYPE(2, RT_NURB_PT_XY, RT_NURB_PT_NONRAT);
    struct edge_g_cnurb *c = make_crv(4, k, pt2, pts);
    // The value 2.5 sits on the double knot. The list stops at 3.999 because the basis functions
    // are half-open and vanish at the last knot, so the end gets a check of its own below.
    for (double t : {0.0, 0.3, 1.0, 1.7, 2.5, 3.2, 3.999}) {
        SCOPED_TRACE(testing::Message() << "t=" << t);
        double want[2] = {0, 0}, sum = 0;
        for (int i = 0; i < 7; i++) {
            const double b = nmg_nurb_basis_eval(&c->k, i, 4, t);
            // The basis functions must add up to 1 at any parameter within the range, which
            // catches a wrong span even where the points would hide it.
            sum += b;
            want[0] += b * pts[2 * i];
            want[1] += b * pts[2 * i + 1];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
        double out[2];
        nmg_nurb_c_eval(c, t, out);
        EXPECT_NEAR(out[0], want[0], 1e-12);
        EXPECT_NEAR(out[1], want[1], 1e-12);
    }
    // The end of the range is the last control point.
    double out[2];
    nmg_nurb_c_eval(c, 4.0, out);
    EXPECT_NEAR(out[0], 6.0, 1e-12);
    EXPECT_NEAR(out[1], 1.0, 1e-12);
    EXPECT_EXIT(nmg_nurb_c_eval(c, 4.01, out), testing::ExitedWithCode(12),
                "nmg_nurb_c_eval: param value outside parameter range\n");
    nmg_nurb_free_cnurb(c);
}

TEST(NurbEval, BasisOrderOneIsHalfOpen) {
    std::vector<double> kv = {0, 1, 2};
    // The struct only borrows the vector's storage, so it is not passed to a library free call.
    struct knot_vector k {};
    k.k_size = 3;
    k.knots = kv.data();
    EXPECT_EQ(nmg_nurb_basis_eval(&k, 0, 1, 0.0), 1.0);
    // At a knot the value belongs to the span that begins there: t = 1 gives 0 for the span from 0
    // to 1, and 1 for the span from 1 to 2.
    EXPECT_EQ(nmg_nurb_basis_eval(&k, 0, 1, 1.0), 0.0);
    EXPECT_EQ(nmg_nurb_basis_eval(&k, 1, 1, 1.0), 1.0);
    EXPECT_EQ(nmg_nurb_basis_eval(&k, 1, 1, 2.0), 0.0);  // the last knot
}

TEST(NurbEval, EvalCrvWorksInPlace) {
    // Quadratic Bezier of one coordinate: 0, 2, 0 gives 1 at t = 0.5.
    std::vector<double> kv = {0, 0, 0, 1, 1, 1}, pts = {0, 2, 0};
    struct knot_vector k {};
    k.k_size = 6;
    k.knots = kv.data();
    fastf_t *r = nmg_nurb_eval_crv(pts.data(), 3, 0.5, &k, 2, 1);
    // The result is a pointer into the caller's array, at its last point, and not new memory. The
    // control points are overwritten on the way: halving 0 2 0 gives 1 and 1, then 1. A second
    // evaluation would need fresh points.
    EXPECT_EQ(r, pts.data() + 2);
    EXPECT_NEAR(*r, 1.0, 1e-15);
}

TEST(NurbDiff, CurveDerivativeMatchesDifferenceQuotient) {
    const std::vector<double> k = {0, 0, 0, 0, 1, 3, 4, 4, 4, 4};
    const std::vector<double> pts = {0, 0, 0, 1, 2, 0, 3, 1, 1, 4, -1, 2, 5, 0, 0, 6, 2, 1};
    struct edge_g_cnurb *c = make_crv(4, k, PT3, pts);
    struct edge_g_cnurb *d = nmg_nurb_c_diff(c);
    // Differentiation lowers the order by one, drops one point (6 to 5) and one knot at each end
    // (10 to 8); the parameter range stays 0 to 4.
    EXPECT_EQ(d->order, 3);
    EXPECT_EQ(d->c_size, 5);
    ASSERT_EQ(d->k.k_size, 8);
    EXPECT_EQ(d->k.knots[0], 0.0);
    EXPECT_EQ(d->k.knots[7], 4.0);
    const double h = 1e-6;
    // The samples keep clear of the knots, so t - h and t + h fall in the same polynomial piece.
    for (double t : {0.2, 0.9, 2.0, 3.5}) {
        SCOPED_TRACE(testing::Message() << "t=" << t);
        double a[3], b[3], dd[3];
        nmg_nurb_c_eval(c, t - h, a);
        nmg_nurb_c_eval(c, t + h, b);
        nmg_nurb_c_eval(d, t, dd);
        // A central difference with h = 1e-6 carries some rounding noise, hence a bound far looser
        // than for plain evaluation.
        for (int i = 0; i < 3; i++) EXPECT_NEAR(dd[i], (b[i] - a[i]) / (2 * h), 1e-5);
    }
    nmg_nurb_free_cnurb(d);
    nmg_nurb_free_cnurb(c);
}

TEST(NurbDiff, FullMultiplicityKnotGivesZeroPoint) {
    // Quadratic with knot 1 three times: the derivative point across it has a zero knot span.
    struct edge_g_cnurb *c =
        make_crv(3, {0, 0, 0, 1, 1, 1, 2, 2, 2}, PT3, {0, 0, 0, 1, 1, 0, 2, 0, 0, 5, 5, 5, 3, 1, 0, 4, 0, 0});
    struct edge_g_cnurb *d = nmg_nurb_c_diff(c);
    ASSERT_EQ(d->c_size, 5);
    // Derivative point i is 2 (P[i+1] - P[i]) / (k[i+3] - k[i+1]). For i = 2 the span is k[5] -
    // k[3] = 1 - 1 = 0, and the point must be set to exactly zero instead of being divided.
    for (int k = 0; k < 3; k++) EXPECT_EQ(d->ctl_points[2 * 3 + k], 0.0);
    // Its neighbour has the span k[4] - k[2] = 1 and x = 2 (2 - 1) = 2, so the zero does not
    // spread.
    EXPECT_NE(d->ctl_points[1 * 3 + 0], 0.0);
    nmg_nurb_free_cnurb(d);
    nmg_nurb_free_cnurb(c);
}

// The mixed term in c and r makes the slope in one direction depend on the other, so confusing u
// with v would show up.
double bump(int r, int c) { return 0.1 * r * r - 0.2 * c * r + 0.05 * c * c * c; }

TEST(NurbDiff, SurfaceDerivativesMatchDifferenceQuotients) {
    struct face_g_snurb *s = grid_srf(4, 3, 5, 6, bump);
    // Direction 0 differentiates in u and 1 in v. The first lowers order[0] and the column count
    // s_size[1], from 6 to 5; the second lowers order[1] and the row count s_size[0], from 5 to 4.
    struct face_g_snurb *du = nmg_nurb_s_diff(s, 0), *dv = nmg_nurb_s_diff(s, 1);
    EXPECT_EQ(du->order[0], 3);
    EXPECT_EQ(du->order[1], 3);
    EXPECT_EQ(du->s_size[1], 5);
    EXPECT_EQ(dv->order[1], 2);
    EXPECT_EQ(dv->s_size[0], 4);
    const double h = 1e-6;
    // Both ranges run from 0 to 3 with knots at 1 and 2, and no sample lies within h of a knot.
    for (double u : {0.3, 1.5, 2.9})
        for (double v : {0.4, 1.2, 2.7}) {
            SCOPED_TRACE(testing::Message() << "u=" << u << " v=" << v);
            double a[3], b[3], d[3];
            nmg_nurb_s_eval(s, u - h, v, a);
            nmg_nurb_s_eval(s, u + h, v, b);
            nmg_nurb_s_eval(du, u, v, d);
            for (int i = 0; i < 3; i++) EXPECT_NEAR(d[i], (b[i] - a[i]) / (2 * h), 1e-5);
            nmg_nurb_s_eval(s, u, v - h, a);
            nmg_nurb_s_eval(s, u, v + h, b);
            nmg_nurb_s_eval(dv, u, v, d);
            for (int i = 0; i < 3; i++) EXPECT_NEAR(d[i], (b[i] - a[i]) / (2 * h), 1e-5);
        }
    nmg_nurb_free_snurb(du);
    nmg_nurb_free_snurb(dv);
    nmg_nurb_free_snurb(s);
}

// Heights linear in row and column put the whole control mesh, and with it the surface, in one
// plane whatever the orders are.
double tilt(int r, int c) { return 0.5 * c + 0.25 * r; }

TEST(NurbNorm, PlaneNormalInEveryOrderCaseAndRationalAgrees) {
    // z = 0.5 x + 0.25 y: unit normal along (-0.5, -0.25, 1).
    const double len = std::sqrt(0.25 + 0.0625 + 1.0);
    const double want[3] = {-0.5 / len, -0.25 / len, 1.0 / len};
    struct Case {
        const char *name;
        int ou, ov;
    } cases[] = {{"bilinear", 2, 2}, {"linear u", 2, 3}, {"linear v", 3, 2}, {"bicubic", 4, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct face_g_snurb *s = grid_srf(c.ou, c.ov, 5, 5, tilt);
        // A common weight cancels on projection, so the rational twin describes the same plane.
        struct face_g_snurb *r = rational_copy(s, 2.5);
        const double umax = s->u.knots[s->u.k_size - 1], vmax = s->v.knots[s->v.k_size - 1];
        // The factors are fractions of the parameter range, so 0.0 and 1.0 test both ends,
        // whatever the last knot is.
        for (double fu : {0.0, 0.37, 1.0})
            for (double fv : {0.0, 0.61, 1.0}) {
                SCOPED_TRACE(testing::Message() << fu << "," << fv);
                vect_t n, nr;
                nmg_nurb_s_norm(s, fu * umax, fv * vmax, n);
                nmg_nurb_s_norm(r, fu * umax, fv * vmax, nr);
                // The neighbour construction may flip the sign at the ends of a linear direction.
                const double sgn = n[2] < 0 ? -1.0 : 1.0;
                for (int k = 0; k < 3; k++) {
                    EXPECT_NEAR(sgn * n[k], want[k], 1e-9);
                    // The twin is compared with n itself, not with want, so it must also agree on
                    // the sign that the line above forgives.
                    EXPECT_NEAR(nr[k], n[k], 1e-9);
                }
            }
        nmg_nurb_free_snurb(r);
        nmg_nurb_free_snurb(s);
    }
}

TEST(NurbNorm, EqualsTheCrossOfTheDerivativeSurfaces) {
    // Curved, rational, with interior knots: the normal of a surface of order above 2 in both
    // directions is the unit cross product of its two derivative surfaces, bit for bit, at span
    // interiors, on interior knots and at both ends.
    struct face_g_snurb *poly = grid_srf(4, 3, 6, 7, bump);
    struct face_g_snurb *srfs[2] = {poly, rational_copy(poly, 1.0)};
    for (int i = 0; i < 6 * 7; i++) {  // uneven weights
        const double w = 1.0 + 0.1 * (i % 5);
        // All four homogeneous coordinates are scaled together, so the projected control points
        // stay put while the weights vary from 1.0 to 1.4. The surface becomes truly rational, and
        // the derivative of the weight no longer vanishes.
        for (int k = 0; k < 4; k++) srfs[1]->ctl_points[i * 4 + k] *= w;
    }
    for (struct face_g_snurb *s : srfs) {
        struct face_g_snurb *du = nmg_nurb_s_diff(s, 0), *dv = nmg_nurb_s_diff(s, 1);
        const bool rat = RT_NURB_IS_PT_RATIONAL(s->pt_type);
        const double umax = s->u.knots[s->u.k_size - 1], vmax = s->v.knots[s->v.k_size - 1];
        for (double u : {0.0, 0.3, 1.0, 2.5, umax})
            for (double v : {0.0, 1.0, 1.7, vmax}) {
                SCOPED_TRACE(testing::Message() << "rational=" << rat << " u=" << u << " v=" << v);
                double se[4], a[4], b[4];
                nmg_nurb_s_eval(s, u, v, se);
                nmg_nurb_s_eval(du, u, v, a);
                nmg_nurb_s_eval(dv, u, v, b);
                if (rat) {
                    // Quotient rule for a homogeneous point: (X / w)' = X' / w - w' X / w^2. The
                    // values are replaced in place, and d[3], which holds w', is left alone.
                    for (double *d : {a, b}) {
                        const double f = d[3] / (se[3] * se[3]);
                        for (int k = 0; k < 3; k++) d[k] = d[k] / se[3] - f * se[k];
                    }
                }
                // The order is u derivative cross v derivative; the reverse would turn the normal
                // round.
                double want[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
                const double len = std::sqrt(want[0] * want[0] + want[1] * want[1] + want[2] * want[2]);
                vect_t n;
                nmg_nurb_s_norm(s, u, v, n);
                for (int k = 0; k < 3; k++) EXPECT_NEAR(n[k], want[k] / len, 1e-14);
            }
        nmg_nurb_free_snurb(du);
        nmg_nurb_free_snurb(dv);
    }
    // srfs[0] is poly itself, so freeing the twin and then poly releases both surfaces exactly
    // once.
    nmg_nurb_free_snurb(srfs[1]);
    nmg_nurb_free_snurb(poly);
}

TEST(NurbNorm, DegenerateNormalIsZero) {
    // All control points equal: no tangent plane.
    struct face_g_snurb *s = make_srf(3, 3, bez(3), bez(3), 3, 3, PT3, std::vector<double>(27, 1.5));
    // The starting value of 9 shows that the call writes the result, and the exact zeros rule out
    // a NaN from dividing by a zero length.
    vect_t n = {9, 9, 9};
    nmg_nurb_s_norm(s, 0.5, 0.5, n);
    EXPECT_EQ(n[0], 0.0);
    EXPECT_EQ(n[1], 0.0);
    EXPECT_EQ(n[2], 0.0);
    nmg_nurb_free_snurb(s);
}

// Quadratic Bezier patch on [-1, 1]^2 with z = a x^2 + b y^2 (x along u, y along v).
struct face_g_snurb *quadric(double a, double b) {
    const double bern[3] = {1, -1, 1};  // Bernstein coefficients of x^2 with x = 2t - 1
    std::vector<double> pts;
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) {
            // Control points at -1, 0 and 1 make x = 2u - 1, so the parameters (0.5, 0.5) land on
            // the origin, the vertex of the quadric.
            pts.push_back(c - 1.0);
            pts.push_back(r - 1.0);
            pts.push_back(a * bern[c] + b * bern[r]);
        }
    return make_srf(3, 3, bez(3), bez(3), 3, 3, PT3, pts);
}

TEST(NurbCurvature, QuadricsAtTheirVertex) {
    struct Case {
        const char *name;
        // At the vertex the curvatures are the second derivatives 2a and 2b, given here with the
        // smaller one first: the saddle has a = 1 and b = -1 and is listed as -2, 2.
        double a, b, c1, c2;
    } cases[] = {{"paraboloid", 1, 1, 2, 2}, {"saddle", 1, -1, -2, 2}, {"cylinder-like", 0, 0.5, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct face_g_snurb *s = quadric(c.a, c.b);
        struct face_g_snurb *r = rational_copy(s, 3.0);
        for (struct face_g_snurb *f : {s, r}) {
            struct curvature cv {};
            nmg_nurb_curvature(&cv, f, 0.5, 0.5);
            EXPECT_NEAR(cv.c1, c.c1, 1e-9);
            EXPECT_NEAR(cv.c2, c.c2, 1e-9);
            // Only the length is checked, since the paraboloid curves equally in all directions
            // and has no preferred one.
            EXPECT_NEAR(cv.pdir[0] * cv.pdir[0] + cv.pdir[1] * cv.pdir[1] + cv.pdir[2] * cv.pdir[2], 1.0, 1e-9);
        }
        nmg_nurb_free_snurb(r);
        nmg_nurb_free_snurb(s);
    }
}

TEST(NurbCurvature, RationalCylinderUsesProjectedSecondDerivatives) {
    // Quarter cylinder of radius 2 around z: exact circle arc in u (weights 1, 1/sqrt2, 1), line in v.
    const double R = 2.0, w = std::sqrt(0.5);
    std::vector<double> pts;
    // The middle control point projects to (R, R), where the end tangents meet. Stored in
    // homogeneous form it is (R w, R w, w).
    const double arc[3][3] = {{R, 0, 1}, {R * w, R * w, w}, {0, R, 1}};  // (w x, w y, w)
    for (int r = 0; r < 2; r++)
        for (int c = 0; c < 3; c++) {
            pts.push_back(arc[c][0]);
            pts.push_back(arc[c][1]);
            // The height is multiplied by the weight as well, which puts the two rows at z = 0 and
            // z = 3 after projection.
            pts.push_back(3.0 * r * arc[c][2]);
            pts.push_back(arc[c][2]);
        }
    struct face_g_snurb *s = make_srf(3, 2, bez(3), bez(2), 2, 3, PT4R, pts);
    for (double u : {0.1, 0.5, 0.8}) {
        SCOPED_TRACE(testing::Message() << "u=" << u);
        struct curvature cv {};
        nmg_nurb_curvature(&cv, s, u, 0.5);
        // The outward normal (u × v) sees the circle bending away.
        EXPECT_NEAR(cv.c1, -1.0 / R, 1e-9);
        // Along the straight v direction there is no bending, and since 0 is greater than -0.5 it
        // comes second.
        EXPECT_NEAR(cv.c2, 0.0, 1e-9);
        // The first principal direction runs around the circle: no z part.
        EXPECT_NEAR(cv.pdir[2], 0.0, 1e-9);
    }
    nmg_nurb_free_snurb(s);
}

TEST(NurbCurvature, BilinearIsFlat) {
    struct face_g_snurb *s = make_srf(2, 2, bez(2), bez(2), 2, 2, PT3, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1});
    struct curvature cv {};
    // Values other than zero beforehand prove that the call sets both curvatures.
    cv.c1 = cv.c2 = 7;
    nmg_nurb_curvature(&cv, s, 0.25, 0.75);
    EXPECT_EQ(cv.c1, 0.0);
    EXPECT_EQ(cv.c2, 0.0);
    vect_t n;
    nmg_nurb_s_norm(s, 0.25, 0.75, n);
    // The principal direction must lie in the tangent plane, so its dot product with the normal is
    // zero.
    EXPECT_NEAR(cv.pdir[0] * n[0] + cv.pdir[1] * n[1] + cv.pdir[2] * n[2], 0.0, 1e-9);
    nmg_nurb_free_snurb(s);
}

TEST(NurbFlat, PolygonDistanceFromChord) {
    const double inf = std::numeric_limits<double>::infinity();
    // Where the last point coincides with the first, the chord ends at the last point that
    // differs: from (0, 0) to (1, 1), which leaves (0, 2) at a distance of sqrt(2). If all points
    // coincide there is no chord and the result is minus infinity. The rational bump projects to
    // the points of the plain bump, (0, 0), (1, 2) and (4, 0).
    struct Case {
        const char *name;
        std::vector<double> pts;
        int pt_type;
        double want;
    } cases[] = {
        {"collinear", {0, 0, 0, 1, 1, 1, 3, 3, 3}, PT3, 0.0},
        {"all equal", {2, 2, 2, 2, 2, 2, 2, 2, 2}, PT3, -inf},
        {"single point", {1, 2, 3}, PT3, -inf},
        {"bump", {0, 0, 0, 1, 2, 0, 4, 0, 0}, PT3, 2.0},
        {"last point on the first", {0, 0, 0, 0, 2, 0, 1, 1, 0, 0, 0, 0}, PT3, std::sqrt(2.0)},
        {"rational bump", {0, 0, 0, 1, 2, 4, 0, 2, 8, 0, 0, 2}, PT4R, 2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = (int)c.pts.size() / RT_NURB_EXTRACT_COORDS(c.pt_type);
        const double got = nmg_nurb_crv_flat(c.pts.data(), n, c.pt_type);
        // The difference of two equal infinities is not a number, so this case is compared by
        // equality.
        if (std::isinf(c.want))
            EXPECT_EQ(got, c.want);
        else
            EXPECT_NEAR(got, c.want, 1e-12);
    }
}

// Row 2, column 1 is the only raised point, so on the 4 x 3 mesh it is an inner point of both its
// row and its column.
double wave(int r, int c) { return (r == 2 && c == 1) ? 1.0 : 0.0; }

TEST(NurbFlat, SurfaceFlatness) {
    struct face_g_snurb *plane = grid_srf(3, 3, 4, 4, tilt);
    // A flat surface answers 2 however small the tolerance is.
    for (double eps : {1e-9, 0.1, 10.0}) EXPECT_EQ(nmg_nurb_s_flat(plane, eps), 2) << eps;
    nmg_nurb_free_snurb(plane);

    // One raised point on a mesh 3 wide and 4 high: its column is longer than its row.
    struct face_g_snurb *s = grid_srf(3, 3, 4, 3, wave);
    // The raised point exceeds a tolerance of 0.1, and the answer is 1; with 5.0 the same mesh
    // counts as flat.
    EXPECT_EQ(nmg_nurb_s_flat(s, 0.1), 1);
    EXPECT_EQ(nmg_nurb_s_flat(s, 5.0), 2);
    nmg_nurb_free_snurb(s);

    // A bilinear twist: rows and columns are straight but the corners leave the plane.
    struct face_g_snurb *t = make_srf(2, 2, bez(2), bez(2), 2, 2, PT3, {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 2});
    EXPECT_EQ(nmg_nurb_s_flat(t, 0.01), 1);
    // For a twisted patch the answer depends on the direction stored in the surface: with dir set
    // to 1 it changes from 1 to 0.
    t->dir = 1;
    EXPECT_EQ(nmg_nurb_s_flat(t, 0.01), 0);
    nmg_nurb_free_snurb(t);
}

TEST(NurbFlat, ParEdge) {
    const int pt6 = RT_NURB_MAKE_PT_TYPE(6, RT_NURB_PT_XYX, RT_NURB_PT_NONRAT);
    // Evenly spaced points on a line have a zero second derivative, so no step can be derived from
    // it and -1 is returned.
    struct edge_g_cnurb *line = make_crv(4, bez(4), PT3, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3});
    EXPECT_EQ(rt_cnurb_par_edge(line, 0.01), -1.0);
    // A curve of order 2 is straight between its knots and gives the same -1.
    struct edge_g_cnurb *lin = make_crv(2, bez(2), PT3, {0, 0, 0, 5, 1, 0});
    EXPECT_EQ(rt_cnurb_par_edge(lin, 0.01), -1.0);
    // Parabola (2t, 2t(1-t)·2, 0): second derivative (0, -4, 0) everywhere.
    struct edge_g_cnurb *par = make_crv(3, bez(3), PT3, {0, 0, 0, 1, 1, 0, 2, 0, 0});
    // The expected step is 0.5 sqrt(2 eps / (sqrt(3) * 4)), where 4 is the size of the second
    // derivative; for eps = 0.01 that is about 0.0269.
    EXPECT_NEAR(rt_cnurb_par_edge(par, 0.01), 0.5 * std::sqrt(2 * 0.01 / (std::sqrt(3.0) * 4.0)), 1e-15);
    // Six coordinates exceed the limit of five, so the point values do not matter; 18 numbers make
    // the three points that order 3 needs.
    struct edge_g_cnurb *six = make_crv(3, bez(3), pt6, std::vector<double>(18, 1.0));
    EXPECT_EXIT(rt_cnurb_par_edge(six, 0.01), testing::ExitedWithCode(12),
                "ERROR: rt_cnurb_par_edge\\(\\) cannot handle curves with more than 5 coordinates\n");
    for (auto *c : {line, lin, par, six}) nmg_nurb_free_cnurb(c);
}

}  // namespace
