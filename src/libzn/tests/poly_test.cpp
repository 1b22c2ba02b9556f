// Tests of complex arithmetic, polynomial arithmetic and the closed-form root finders.
#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

#include <zn/zn.h>

#include "zn_test_util.h"

namespace {

zn_poly make_poly(std::initializer_list<double> cf)
{
    zn_poly p = ZN_POLY_INIT_ZERO;
    p.dgr = cf.size() - 1;
    size_t i = 0;
    for (double c : cf)
        p.cf[i++] = c;
    return p;
}

struct Root {
    double re, im;
};

void expect_roots(const zn_complex_t *got, const std::vector<Root> &want, double tol)
{
    for (size_t i = 0; i < want.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].re, want[i].re, tol);
        EXPECT_NEAR(got[i].im, want[i].im, tol);
    }
}

void expect_poly(const zn_poly &p, std::initializer_list<double> cf)
{
    ASSERT_EQ(p.dgr, cf.size() - 1);
    size_t i = 0;
    for (double c : cf) {
        EXPECT_DOUBLE_EQ(p.cf[i], c) << "coefficient " << i;
        i++;
    }
}

}  // namespace

TEST(Complex, SquareRoot)
{
    struct Case {
        const char *name;
        zn_complex_t in;
        zn_complex_t want;
    };
    const Case cases[] = {
        {"negative real", {-4, 0}, {0, 2}},  {"negative imaginary", {0, -2}, {-1, 1}},
        {"positive imaginary", {0, 2}, {1, 1}}, {"general", {3, 4}, {2, 1}},
        {"general below axis", {3, -4}, {-2, 1}}, {"zero", {0, 0}, {0, 0}},
        {"positive real", {9, 0}, {3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_complex_t out;
        zn_cx_sqrt(&out, &c.in);
        EXPECT_DOUBLE_EQ(out.re, c.want.re);
        EXPECT_DOUBLE_EQ(out.im, c.want.im);
    }
}

TEST(Complex, Division)
{
    struct Case {
        const char *name;
        zn_complex_t a, b, want;
    };
    const Case cases[] = {
        {"real larger", {1, 1}, {2, 1}, {0.6, 0.2}},
        {"imaginary larger", {3, 2}, {1, -4}, {-5.0 / 17, 14.0 / 17}},
        {"by i", {2, 3}, {0, 1}, {3, -2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_complex_t a = c.a;
        zn_cx_div(&a, &c.b);
        EXPECT_NEAR(a.re, c.want.re, 1e-15);
        EXPECT_NEAR(a.im, c.want.im, 1e-15);
    }

    zn_complex_t a = {1, 1};
    const zn_complex_t zero = {0, 0};
    LogCapture log;
    zn_cx_div(&a, &zero);
    EXPECT_EQ(a.re, 1e20);
    EXPECT_EQ(a.im, 1e20);
    EXPECT_EQ(log.text(), "zn_cx_div: division by zero: 1R+1I / 0R+0I\n");
}

TEST(Poly, Arithmetic)
{
    const zn_poly lin = make_poly({1, -1});       // x - 1
    const zn_poly quad = make_poly({2, -3, 1});   // 2x² - 3x + 1
    zn_poly out;

    ASSERT_NE(zn_poly_mul(&out, &lin, &lin), nullptr);
    expect_poly(out, {1, -2, 1});
    ASSERT_NE(zn_poly_mul(&out, &quad, &quad), nullptr);
    expect_poly(out, {4, -12, 13, -6, 1});
    ASSERT_NE(zn_poly_mul(&out, &quad, &lin), nullptr);
    expect_poly(out, {2, -5, 4, -1});

    const zn_poly cubic = make_poly({1, 0, 0, 1});
    EXPECT_NE(zn_poly_mul(&out, &cubic, &cubic), nullptr);
    expect_poly(out, {1, 0, 0, 2, 0, 0, 1});
    const zn_poly quartic = make_poly({1, 0, 0, 0, 1});
    EXPECT_EQ(zn_poly_mul(&out, &quartic, &quartic), nullptr);

    zn_poly_add(&out, &lin, &quad);
    expect_poly(out, {2, -2, 0});
    zn_poly_add(&out, &quad, &lin);
    expect_poly(out, {2, -2, 0});
    zn_poly_sub(&out, &lin, &quad);
    expect_poly(out, {-2, 4, -2});
    zn_poly_sub(&out, &quad, &lin);
    expect_poly(out, {2, -4, 2});

    zn_poly s = quad;
    EXPECT_EQ(zn_poly_scale(&s, -2.0), &s);
    expect_poly(s, {-4, 6, -2});
}

TEST(Poly, SyntheticDivision)
{
    struct Case {
        const char *name;
        zn_poly dividend, divisor;
        std::vector<double> quo, rem;
    };
    const Case cases[] = {
        // (x³ - 6x² + 11x - 6) / (x - 1) = x² - 5x + 6, remainder 0.
        {"exact linear factor", make_poly({1, -6, 11, -6}), make_poly({1, -1}), {1, -5, 6}, {0}},
        // (x³ + 2x + 5) / (x² + 1) = x, remainder x + 5.
        {"quadratic divisor", make_poly({1, 0, 2, 5}), make_poly({1, 0, 1}), {1, 0}, {1, 5}},
        // A constant divisor divides every coefficient and leaves nothing.
        {"constant divisor", make_poly({4, 2, 8}), make_poly({2}), {2, 1, 4}, {0}},
        // A dividend of lower degree: zero quotient, the dividend remains.
        {"dividend lower degree", make_poly({3, 1}), make_poly({1, 0, 1}), {0}, {3, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_poly quo, rem;
        zn_poly_synthetic_division(&quo, &rem, &c.dividend, &c.divisor);
        ASSERT_EQ(quo.dgr, c.quo.size() - 1);
        ASSERT_EQ(rem.dgr, c.rem.size() - 1);
        for (size_t i = 0; i < c.quo.size(); i++)
            EXPECT_DOUBLE_EQ(quo.cf[i], c.quo[i]) << "quotient " << i;
        for (size_t i = 0; i < c.rem.size(); i++)
            EXPECT_DOUBLE_EQ(rem.cf[i], c.rem[i]) << "remainder " << i;
        // Nothing is left behind past the quotient's degree.
        for (size_t i = quo.dgr + 1; i <= ZN_MAX_POLY_DEGREE; i++)
            EXPECT_EQ(quo.cf[i], 0.0) << "quotient tail " << i;
    }
}

TEST(PolyRoots, Quadratic)
{
    struct Case {
        const char *name;
        zn_poly p;
        int result;
        std::vector<Root> roots;
    };
    const Case cases[] = {
        {"two real", make_poly({1, -3, 2}), 1, {{1, 0}, {2, 0}}},
        {"imaginary pair", make_poly({1, 0, 1}), 1, {{0, 1}, {0, -1}}},
        {"linear", make_poly({0, 2, -4}), 1, {{2, 0}, {2, 0}}},
        {"constant", make_poly({0, 0, 5}), 0, {}},
        {"b zero, a negative", make_poly({-1, 0, 1}), 1, {{1, 0}, {-1, 0}}},
        {"double root", make_poly({1, -4, 4}), 1, {{2, 0}, {2, 0}}},
        {"complex pair", make_poly({1, 2, 5}), 1, {{-1, 2}, {-1, -2}}},
        {"cancellation-prone", make_poly({1, 1e8, 1}), 1, {{-1e8, 0}, {-1e-8, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_complex_t roots[2];
        ASSERT_EQ(zn_poly_quadratic_roots(roots, &c.p), c.result);
        if (c.result) {
            for (size_t i = 0; i < 2; i++) {
                EXPECT_DOUBLE_EQ(roots[i].re, c.roots[i].re) << i;
                EXPECT_DOUBLE_EQ(roots[i].im, c.roots[i].im) << i;
            }
        }
    }
}

TEST(PolyRoots, Cubic)
{
    const double h = 0.8660254037844386;
    struct Case {
        const char *name;
        zn_poly p;
        int result;
        std::vector<Root> roots;
    };
    const Case cases[] = {
        {"three real, in order", make_poly({1, -6, 11, -6}), 1, {{3, 0}, {2, 0}, {1, 0}}},
        {"one real and a pair", make_poly({1, 0, 0, -1}), 1, {{1, 0}, {-0.5, h}, {-0.5, -h}}},
        {"triple zero", make_poly({1, 0, 0, 0}), 1, {{0, 0}, {0, 0}, {0, 0}}},
        {"double root", make_poly({1, -4, 5, -2}), 1, {{2, 0}, {1, 0}, {1, 0}}},
        {"overflowing c1", make_poly({1, 2e36, 0, 0}), 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_complex_t roots[3] = {{-7, -7}, {-7, -7}, {-7, -7}};
        ASSERT_EQ(zn_poly_cubic_roots(roots, &c.p), c.result);
        if (c.result) {
            expect_roots(roots, c.roots, 1e-7);
        } else {
            EXPECT_EQ(roots[0].re, -7.0);  // nothing written
        }
    }
    // Three distinct real roots come out to full precision.
    zn_complex_t roots[3];
    const zn_poly p = make_poly({1, -6, 11, -6});
    zn_poly_cubic_roots(roots, &p);
    expect_roots(roots, {{3, 0}, {2, 0}, {1, 0}}, 1e-14);
}

TEST(PolyRoots, Quartic)
{
    struct Case {
        const char *name;
        zn_poly p;
        int result;
        std::vector<Root> roots;
    };
    const Case cases[] = {
        // (x² - 1)(x² - 4)
        {"four real", make_poly({1, 0, -5, 0, 4}), 1, {{1, 0}, {2, 0}, {-2, 0}, {-1, 0}}},
        // (x - 1)(x - 2)(x - 3)(x - 4)
        {"shifted real", make_poly({1, -10, 35, -50, 24}), 1, {{3, 0}, {4, 0}, {1, 0}, {2, 0}}},
        // (x² + 1)(x² - 2x + 5)
        {"two complex pairs", make_poly({1, -2, 6, -2, 5}), 1, {{1, 2}, {1, -2}, {0, 1}, {0, -1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_complex_t roots[4];
        ASSERT_EQ(zn_poly_quartic_roots(roots, &c.p), c.result);
        // Each root satisfies the equation and the set matches, in the order the pairs come out.
        for (int i = 0; i < 4; i++) {
            bool found = false;
            for (const Root &w : c.roots)
                found = found || (fabs(roots[i].re - w.re) < 1e-9 && fabs(roots[i].im - w.im) < 1e-9);
            EXPECT_TRUE(found) << "root " << i << " = " << roots[i].re << " + " << roots[i].im << "i";
        }
    }
    // The documented order for (x² - 1)(x² - 4): each quadratic's roots smaller first.
    zn_complex_t roots[4];
    const zn_poly p = make_poly({1, 0, -5, 0, 4});
    ASSERT_EQ(zn_poly_quartic_roots(roots, &p), 1);
    EXPECT_LT(roots[0].re, roots[1].re);
    EXPECT_LT(roots[2].re, roots[3].re);
    // A resolvent cubic whose coefficients overflow makes the quartic fail too.
    const zn_poly huge = make_poly({1, 0, -2e36, 0, 1});
    EXPECT_EQ(zn_poly_quartic_roots(roots, &huge), 0);
    // x⁴ + 1 splits as (x² - √2·x + 1)(x² + √2·x + 1).
    const zn_poly x4p1 = make_poly({1, 0, 0, 0, 1});
    ASSERT_EQ(zn_poly_quartic_roots(roots, &x4p1), 1);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(fabs(roots[i].re), M_SQRT1_2, 1e-15);
        EXPECT_NEAR(fabs(roots[i].im), M_SQRT1_2, 1e-15);
    }
}

TEST(PolyPrint, TextForms)
{
    const zn_poly p = make_poly({2, -3, 1});
    LogCapture log;
    zn_pr_poly("test", &p);
    EXPECT_EQ(log.text(), "test polynomial, degree = 2\n2 *X^2 - 3 *X + 1\n");

    LogCapture log2;
    const zn_complex_t roots[2] = {{1, 0}, {-0.5, 2}};
    zn_pr_roots("r", roots, 2);
    EXPECT_EQ(log2.text(),
              "r: 2 roots:\n   0 1.000000e+00 + i * 0.000000e+00\n   1 -5.000000e-01 + i * 2.000000e+00\n");
}
