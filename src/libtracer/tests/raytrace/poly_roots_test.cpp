// Polynomial roots: closed forms checked by their residuals, Laguerre's iteration with deflation,
// degree reduction and zero roots.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/poly_roots.h>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {

zn_poly make_poly(std::initializer_list<double> cf) {
    zn_poly p = ZN_POLY_INIT_ZERO;
    // The list needs at least one coefficient, highest power first, because an empty one would
    // wrap the unsigned size below zero. It mustn't exceed the room in cf.
    p.dgr = cf.size() - 1;
    size_t i = 0;
    for (double c : cf) p.cf[i++] = c;
    return p;
}

// Coefficients of prod (x - r_i), highest power first.
zn_poly from_real_roots(const std::vector<double> &rs) {
    std::vector<double> c{1.0};
    for (double r : rs) {
        // Multiplies the product so far by (x - r): the first update is the part times x, the
        // second the part times -r. For roots 1 and 2 the coefficients go from {1} to {1, -1} and
        // then {1, -3, 2}.
        std::vector<double> next(c.size() + 1, 0.0);
        for (size_t i = 0; i < c.size(); ++i) {
            next[i] += c[i];
            next[i + 1] -= r * c[i];
        }
        c = next;
    }
    zn_poly p = ZN_POLY_INIT_ZERO;
    p.dgr = c.size() - 1;
    for (size_t i = 0; i < c.size(); ++i) p.cf[i] = c[i];
    return p;
}

// The solver's order of roots isn't relied on, so the real parts are sorted before comparing.
// Imaginary parts need their own check.
std::vector<double> sorted_real_parts(const zn_complex_t *roots, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i) v.push_back(roots[i].re);
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(PolyRoots, RealRootsOfProductsAreFound) {
    const std::vector<std::vector<double>> cases = {
        {1, 2, 3, 4},              // the quartic closed form
        {-2, 0.5, 7},              // the cubic closed form
        {1, 2, 3, 4, 5, 6},        // a sextic: iteration, then the closed forms again
        {-3, -1, 0.25, 2, 10},     // a quintic
    };
    for (const auto &rs : cases) {
        // Built afresh for each case, because rt_poly_roots works on the polynomial it is given
        // and may change it.
        zn_poly p = from_real_roots(rs);
        // Sized for the longest case, the sextic; a longer one needs more room here.
        zn_complex_t roots[6];
        const int n = rt_poly_roots(&p, roots, "test");
        ASSERT_EQ(n, (int)rs.size());
        std::vector<double> want = rs;
        std::sort(want.begin(), want.end());
        const std::vector<double> got = sorted_real_parts(roots, n);
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_NEAR(got[i], want[i], 1e-6) << "root " << i << " of degree " << rs.size();
            EXPECT_NEAR(roots[i].im, 0.0, 1e-6);
        }
    }
}

TEST(PolyRoots, ComplexPairsOfXFourPlusOne) {
    zn_poly p = make_poly({1, 0, 0, 0, 1});
    zn_complex_t roots[4];
    ASSERT_EQ(rt_poly_roots(&p, roots, "x4"), 4);
    const double h = sqrt(2.0) / 2.0;
    // The magnitude checks would also accept one root four times. Conjugate pairs put exactly two
    // roots above the real axis.
    int positive_im = 0;
    for (const auto &r : roots) {
        EXPECT_NEAR(fabs(r.re), h, 1e-9);
        EXPECT_NEAR(fabs(r.im), h, 1e-9);
        if (r.im > 0) ++positive_im;
    }
    EXPECT_EQ(positive_im, 2);
}

TEST(PolyRoots, ZeroRootsLeadingZerosAndDegenerateInput) {
    {
        zn_poly p = make_poly({1, 0, 0, 0});  // x^3
        // The nines make sure that zeros found afterwards were written by the solver.
        zn_complex_t roots[3] = {{9, 9}, {9, 9}, {9, 9}};
        ASSERT_EQ(rt_poly_roots(&p, roots, "x3"), 3);
        for (const auto &r : roots) {
            EXPECT_EQ(r.re, 0.0);
            EXPECT_EQ(r.im, 0.0);
        }
    }
    {
        // 0x^4 + 0x^3 + 2x^2 - 6x + 4 = 2(x - 1)(x - 2)
        zn_poly p = make_poly({0, 0, 2, -6, 4});
        zn_complex_t roots[4];
        ASSERT_EQ(rt_poly_roots(&p, roots, "quad"), 2);
        // The caller's polynomial is changed: two leading zeros lower the degree from 4 to 2, and
        // dividing by the leading 2 leaves x^2 - 3x + 2.
        EXPECT_EQ(p.dgr, 2u);
        EXPECT_DOUBLE_EQ(p.cf[0], 1.0);
        const std::vector<double> got = sorted_real_parts(roots, 2);
        EXPECT_NEAR(got[0], 1.0, 1e-12);
        EXPECT_NEAR(got[1], 2.0, 1e-12);
    }
    {
        zn_poly p = make_poly({0, 0, 0, 0});
        zn_complex_t roots[3];
        // With every coefficient zero there is no equation to solve, so the count is 0 and roots
        // is not read.
        EXPECT_EQ(rt_poly_roots(&p, roots, "zero"), 0);
    }
    {
        zn_poly p = make_poly({0, 4, -2});  // 4x - 2
        zn_complex_t roots[2];
        // The stated degree is 2, but the leading zero makes it a line with one root, 2 / 4 = 0.5.
        ASSERT_EQ(rt_poly_roots(&p, roots, "lin"), 1);
        EXPECT_DOUBLE_EQ(roots[0].re, 0.5);
    }
}
