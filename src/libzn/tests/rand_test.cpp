// Tests of the fixed random tables, the Park-Miller and Gaussian generators, the process-wide
// Mersenne twister and sphere sampling.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

#include <random>
#include <vector>

#include <zn/rand.h>
#include <zn/vmath.h>

#include "zn_test_util.h"

namespace {

// Park-Miller reference by plain 64-bit modular multiplication.
long pm_next(long s) { return (long)((16807LL * s) % 2147483647LL); }

// A cursor into zn_rand_halftab, used the way the tables' callers use it.
struct HalfCursor {
    int index;
    explicit HalfCursor(double seed) : index((int)((seed + 0.5) * (zn_randhalftabsize - 1))) {}
    float draw()
    {
        index++;
        if (index >= zn_randhalftabsize || index < 0)
            index = 0;
        return zn_rand_halftab[index];
    }
};

}  // namespace

TEST(Rand, FixedTablesHoldTheirStatedContent)
{
    // Uniform table: inside (0, 1) with the fixed extremes, and evenly spread.
    float lo = 1.0f, hi = 0.0f;
    double mean = 0.0;
    int quarter[4] = {0, 0, 0, 0};
    for (float v : zn_rand_table) {
        lo = fminf(lo, v);
        hi = fmaxf(hi, v);
        mean += v;
        quarter[(int)(v * 4)]++;
    }
    EXPECT_EQ(lo, 0.0008123f);
    EXPECT_EQ(hi, 0.999486f);
    EXPECT_NEAR(mean / 4096, 0.5, 0.02);
    for (int q : quarter)
        EXPECT_NEAR(q, 1024, 120);

    // Sine table: six significant digits of sin(2 pi i / 2048), with its two fixed entries.
    for (int i = 0; i <= 2048; i++) {
        if (i == 1024 || i == 2048 || i == 0)
            continue;
        const double s = sin(2.0 * M_PI * i / 2048.0);
        // Half a unit of the sixth significant digit, plus the single-precision rounding.
        const double half_unit = 0.5 * pow(10.0, floor(log10(fabs(s))) - 5);
        ASSERT_NEAR(zn_sin_table[i], s, half_unit + 6e-8 * fabs(s)) << "entry " << i;
    }
    EXPECT_EQ(zn_sin_table[0], 0.0f);
    EXPECT_EQ(zn_sin_table[1024], 2.92555e-13f);
    EXPECT_EQ(zn_sin_table[2048], 0.0f);
    EXPECT_EQ(zn_sin_table[512], 1.0f);

    // The table-sine convention of its callers approximates sin to the table's step.
    for (double x : {-2.5, -0.3, 0.0, 0.7, 3.0, 7.5}) {
        const double t = (x > 0) ? zn_sin_table[(int)(x * 325.94932345220167 + 0.5) & 2047]
                                 : -zn_sin_table[(int)(-x * 325.94932345220167 + 0.5) & 2047];
        EXPECT_NEAR(t, sin(x), 2e-3) << "x " << x;
    }

    // Centred table: [-0.5, 0.5), six decimals, entry 0 exactly -0.5.
    ASSERT_EQ(zn_randhalftabsize, 16535);
    EXPECT_EQ(zn_rand_halftab[0], -0.5f);
    double hmean = 0.0;
    for (int i = 0; i < zn_randhalftabsize; i++) {
        const float v = zn_rand_halftab[i];
        ASSERT_GE(v, -0.5f) << "entry " << i;
        ASSERT_LT(v, 0.5f) << "entry " << i;
        ASSERT_NEAR(v * 1e6, nearbyint(v * 1e6), 0.05) << "entry " << i;
        hmean += v;
    }
    EXPECT_NEAR(hmean / zn_randhalftabsize, 0.0, 0.01);
}

TEST(Rand, HalfTableCursorConvention)
{
    // Seeded at -0.5 the cursor reads entry 1 first; at 0.5 it starts at the last entry and
    // its first draw wraps to entry 0.
    HalfCursor low(-0.5);
    EXPECT_EQ(low.draw(), zn_rand_halftab[1]);
    EXPECT_EQ(low.draw(), zn_rand_halftab[2]);
    HalfCursor high(0.5);
    EXPECT_EQ(high.index, 16534);
    EXPECT_EQ(high.draw(), -0.5f);
}

TEST(RandDeath, ConstantHalfTableIsPermanent)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Run in a child, since the switch cannot be undone.
    EXPECT_EXIT(
        {
            zn_mathtab_constant();
            HalfCursor c(0.1);
            bool ok = true;
            for (int i = 0; i < 2 * zn_randhalftabsize; i++) {
                const float v = c.draw();
                ok = ok && v == 0.0f && v + 0.5f == 0.5f;
            }
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Rand, UniformGeneratorFollowsParkMiller)
{
    // Seeds 0 and 2^31 both become 1; other seeds keep their low 31 bits.
    struct Case {
        const char *name;
        unsigned long seed;
        long state;
    };
    const Case cases[] = {{"zero", 0, 1}, {"2^31", 0x80000000UL, 1}, {"one", 1, 1},
                          {"high bits dropped", 0x180000005UL, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_unif *p = zn_unif_init(c.seed, 0);
        EXPECT_EQ(p->magic, ZN_UNIF_MAGIC);
        EXPECT_EQ(p->seed, c.state);
        EXPECT_EQ(p->double_count, 0);
        EXPECT_EQ(p->long_count, 0);
        zn_unif_free(p);
    }

    // With seed 1 the long table holds states 1 .. 4096 after 1 and the return is the 4097th.
    zn_unif *p = zn_unif_init(1, 0);
    long s = 1;
    std::vector<long> states;
    for (int i = 0; i < 4097; i++)
        states.push_back(s = pm_next(s));
    EXPECT_EQ(zn_unif_long_fill(p), states[4096]);
    EXPECT_EQ(p->long_count, 4096);
    for (int i = 0; i < 4096; i++)
        ASSERT_EQ(p->longs[i], states[i]) << "entry " << i;
    EXPECT_EQ(p->seed, states[4096]);

    // The double table continues the same stream, each state mapped to about [-0.5, 0.5].
    std::vector<long> more;
    for (int i = 0; i < 4097; i++)
        more.push_back(s = pm_next(s));
    const double last = zn_unif_double_fill(p);
    EXPECT_EQ(last, (more[4096] - 1073741823) / 2147483647.0);
    EXPECT_EQ(p->double_count, 4096);
    for (int i = 0; i < 4096; i++)
        ASSERT_EQ(p->doubles[i], (more[i] - 1073741823) / 2147483647.0) << "entry " << i;
    zn_unif_free(p);

    // Null records.
    EXPECT_EQ(zn_unif_long_fill(nullptr), 1);
    EXPECT_EQ(zn_unif_double_fill(nullptr), 0.0);
    zn_unif_free(nullptr);
    zn_gauss_free(nullptr);
    EXPECT_EQ(zn_gauss_fill(nullptr), 0.0);
}

TEST(Rand, GaussianGeneratorIsNormalAndRepeatable)
{
    zn_gauss *a = zn_gauss_init(42, 0);
    zn_gauss *b = zn_gauss_init(42, 0);
    EXPECT_EQ(a->magic, ZN_GAUSS_MAGIC);
    const double first = zn_gauss_fill(a);
    EXPECT_EQ(zn_gauss_fill(b), first);
    EXPECT_EQ(a->gauss_count, 4096);
    double sum = 0.0, sq = 0.0;
    int within1 = 0;
    for (int i = 0; i < 4096; i++) {
        ASSERT_EQ(a->gausses[i], b->gausses[i]) << "entry " << i;
        const double g = a->gausses[i];
        sum += g;
        sq += g * g;
        within1 += fabs(g) < 1.0 ? 1 : 0;
    }
    const double mean = sum / 4096, var = sq / 4096 - mean * mean;
    EXPECT_NEAR(mean, 0.0, 0.06);
    EXPECT_NEAR(var, 1.0, 0.08);
    EXPECT_NEAR(within1 / 4096.0, 0.6827, 0.03);

    // The uniform refill accepts a Gaussian record and draws from its own stream.
    const double u = zn_unif_double_fill(reinterpret_cast<zn_unif *>(a));
    EXPECT_GE(u, -0.5);
    EXPECT_LE(u, 0.5);
    EXPECT_EQ(a->double_count, 4096);

    zn_gauss *c = zn_gauss_init(43, 0);
    EXPECT_NE(zn_gauss_fill(c), first);
    zn_gauss_free(a);
    zn_gauss_free(b);
    zn_gauss_free(c);
}

TEST(RandDeath, UnsupportedMethodsAndBadRecords)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(zn_unif_init(1, 1), testing::ExitedWithCode(12),
                "Method not yet supported in zn_unif_init\\(\\)");
    EXPECT_EXIT(zn_gauss_init(1, 2), testing::ExitedWithCode(12),
                "Method not yet supported in zn_unif_init\\(\\)");
    alignas(8) static zn_unif bogus = {};
    bogus.magic = 0x12345678;
    EXPECT_EXIT(zn_unif_long_fill(&bogus), testing::ExitedWithCode(12), "zn_unif");
    EXPECT_EXIT(zn_unif_double_fill(&bogus), testing::ExitedWithCode(12), "zn_unif");
    EXPECT_EXIT(zn_gauss_fill(reinterpret_cast<zn_gauss *>(&bogus)), testing::ExitedWithCode(12),
                "zn_gauss");
}

TEST(RandDeath, NeverSeededTwisterIsTheReferenceSequence)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A fresh child process, so the twister has never been seeded.
    EXPECT_EXIT(
        {
            std::mt19937 ref(5489);
            for (int i = 0; i < 10000; i++) {
                if (zn_randmt() != (double)ref() * 2.3283064370807974e-10)
                    exit(1);
            }
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Rand, SeededTwisterMatchesTheReference)
{
    struct Case {
        const char *name;
        unsigned long seed;
        uint32_t ref_seed;
    };
    const Case cases[] = {{"default seed", 5489, 5489},
                          {"zero", 0, 0},
                          {"large", 0xdeadbeefUL, 0xdeadbeefu},
                          {"only the low 32 bits count", 0x500000007UL, 7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zn_randmt_seed(c.seed);
        std::mt19937 ref(c.ref_seed);
        for (int i = 0; i < 2000; i++)
            ASSERT_EQ(zn_randmt(), (double)ref() * 2.3283064370807974e-10) << "draw " << i;
    }
    // y / (2^32 - 1): the all-ones output maps to exactly 1.
    EXPECT_EQ(4294967295.0 * 2.3283064370807974e-10, 1.0);
}

TEST(Rand, SphereSamplesLieOnTheSphere)
{
    zn_randmt_seed(99);
    const point_t center = {1, 1, 1};
    point_t mean = {0, 0, 0};
    const int n = 4000;
    for (int i = 0; i < n; i++) {
        point_t p;
        zn_rand_sph_sample(p, center, 2.0);
        ASSERT_NEAR(DIST_PNT_PNT(p, center), 2.0, 1e-12);
        VADD2(mean, mean, p);
    }
    VSCALE(mean, mean, 1.0 / n);
    expect_vec_near(mean, center, 0.1);

    // Unit radius about the origin: unit vectors, no scaling.
    const point_t origin = {0, 0, 0};
    point_t u;
    zn_rand_sph_sample(u, origin, 1.0);
    EXPECT_NEAR(MAGNITUDE(u), 1.0, 1e-12);

    // Radius zero or missing pointers: nothing is written.
    point_t untouched = {7, 8, 9};
    zn_rand_sph_sample(untouched, center, 0.0);
    EXPECT_EQ(untouched[0], 7.0);
    EXPECT_EQ(untouched[2], 9.0);
    zn_rand_sph_sample(nullptr, center, 1.0);
    zn_rand_sph_sample(untouched, nullptr, 1.0);
    EXPECT_EQ(untouched[1], 8.0);
}
