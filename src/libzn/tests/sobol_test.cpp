// Tests of the Sobol quasi-random sequence generator.
#include <gtest/gtest.h>

#include <math.h>

#include <set>
#include <vector>

#include <zn/sobol.h>
#include <zn/vmath.h>

#include "zn_test_util.h"

namespace {

std::vector<double> next_point(zn_sobol *s, unsigned dim)
{
    const double *p = zn_sobol_next(s, nullptr, nullptr);
    return std::vector<double>(p, p + dim);
}

}  // namespace

TEST(Sobol, FirstPointsAndSkipping)
{
    zn_sobol *s = zn_sobol_create(2, 0);
    const double want[3][2] = {{0.5, 0.5}, {0.75, 0.25}, {0.25, 0.75}};
    for (const auto &w : want) {
        const double *p = zn_sobol_next(s, nullptr, nullptr);
        EXPECT_EQ(p[0], w[0]);
        EXPECT_EQ(p[1], w[1]);
    }
    zn_sobol_destroy(s);

    // Skipping n points lands where n calls of next would have.
    struct Case {
        const char *name;
        unsigned dim, skip;
    };
    const Case cases[] = {{"skip 3 in 2D", 2, 3}, {"skip 1000 in 40D", 40, 1000}, {"skip 0", 5, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_sobol *a = zn_sobol_create(c.dim, 0);
        zn_sobol *b = zn_sobol_create(c.dim, 0);
        for (unsigned i = 0; i < c.skip; i++)
            zn_sobol_next(a, nullptr, nullptr);
        EXPECT_EQ(zn_sobol_skip(b, c.skip), b);
        EXPECT_EQ(next_point(a, c.dim), next_point(b, c.dim));
        zn_sobol_destroy(a);
        zn_sobol_destroy(b);
    }
    EXPECT_EQ(zn_sobol_skip(nullptr, 5), nullptr);
    EXPECT_EQ(zn_sobol_next(nullptr, nullptr, nullptr), nullptr);
    zn_sobol_destroy(nullptr);
}

TEST(Sobol, EveryDimensionIsStratified)
{
    // Together with the origin, the first 2^m - 1 points of every dimension are exactly the
    // multiples of 2^-m: this holds only for odd initial numbers and a correct recurrence.
    const unsigned dim = ZN_SOBOL_MAXDIM;
    const int m = 10;
    const int count = (1 << m) - 1;
    zn_sobol *s = zn_sobol_create(dim, 0);
    std::vector<std::vector<int>> seen(dim, std::vector<int>(1 << m, 0));
    std::vector<std::vector<double>> head(dim);
    for (int k = 0; k < count; k++) {
        const double *p = zn_sobol_next(s, nullptr, nullptr);
        for (unsigned i = 0; i < dim; i++) {
            const double scaled = p[i] * (1 << m);
            ASSERT_EQ(scaled, floor(scaled)) << "dimension " << i << " point " << k;
            seen[i][(int)scaled]++;
            if (k < 64)
                head[i].push_back(p[i]);
        }
    }
    for (unsigned i = 0; i < dim; i++) {
        ASSERT_EQ(seen[i][0], 0) << "dimension " << i;
        for (int v = 1; v < (1 << m); v++)
            ASSERT_EQ(seen[i][v], 1) << "dimension " << i << " value " << v;
    }
    // No two dimensions repeat each other.
    std::set<std::vector<double>> distinct(head.begin(), head.end());
    EXPECT_EQ(distinct.size(), (size_t)dim);
    zn_sobol_destroy(s);

    // The first two dimensions form a (0, m, 2)-net: every 2^-a x 2^-(m-a) box of the first
    // 2^m points (with the origin) holds exactly one point.
    const int mm = 8;
    zn_sobol *t = zn_sobol_create(2, 0);
    std::vector<std::vector<double>> pts = {{0.0, 0.0}};
    for (int k = 1; k < (1 << mm); k++)
        pts.push_back(next_point(t, 2));
    for (int a = 0; a <= mm; a++) {
        std::set<std::pair<int, int>> boxes;
        for (const auto &p : pts)
            boxes.insert({(int)(p[0] * (1 << a)), (int)(p[1] * (1 << (mm - a)))});
        EXPECT_EQ(boxes.size(), (size_t)(1 << mm)) << "split " << a;
    }
    zn_sobol_destroy(t);
}

TEST(Sobol, BoundsAndEdgeDimensions)
{
    zn_sobol *s = zn_sobol_create(3, 0);
    const double lb[3] = {-1.0, 10.0, 0.0};
    const double ub[3] = {1.0, 20.0, 0.0};
    const double *p = zn_sobol_next(s, lb, ub);
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(p[1], 15.0);
    EXPECT_EQ(p[2], 0.0);
    // Only one bound: no mapping.
    p = zn_sobol_next(s, lb, nullptr);
    EXPECT_EQ(p[0], 0.75);
    zn_sobol_destroy(s);

    // Zero dimensions: a valid, empty generator.
    zn_sobol *z = zn_sobol_create(0, 7);
    EXPECT_NE(zn_sobol_next(z, nullptr, nullptr), nullptr);
    zn_sobol_destroy(z);
}

TEST(Sobol, SphereSamples)
{
    zn_sobol *s = zn_sobol_create(5, 0);
    const point_t center = {1, -2, 3};
    point_t mean = {0, 0, 0};
    const int n = 1024;
    for (int i = 0; i < n; i++) {
        point_t p;
        zn_sobol_sph_sample(p, center, 2.5, s);
        ASSERT_NEAR(DIST_PNT_PNT(p, center), 2.5, 1e-12);
        VADD2(mean, mean, p);
    }
    VSCALE(mean, mean, 1.0 / n);
    expect_vec_near(mean, center, 0.02);

    // Zero radius, missing pointers and one-dimensional generators write nothing.
    point_t untouched = {7, 8, 9};
    zn_sobol_sph_sample(untouched, center, 0.0, s);
    zn_sobol_sph_sample(untouched, center, 1.0, nullptr);
    zn_sobol_destroy(s);
    zn_sobol *one = zn_sobol_create(1, 0);
    {
        LogCapture log;
        zn_sobol_sph_sample(untouched, center, 1.0, one);
        EXPECT_NE(log.text().find("at least 2"), std::string::npos);
    }
    zn_sobol_destroy(one);
    EXPECT_EQ(untouched[0], 7.0);
    EXPECT_EQ(untouched[1], 8.0);
    EXPECT_EQ(untouched[2], 9.0);
}

TEST(SobolDeath, TooManyDimensions)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zn_sobol_create(1112, 0), testing::ExitedWithCode(12),
                "ZU_ASSERT\\(sdim <= ZN_SOBOL_MAXDIM\\) failure in file");
}
