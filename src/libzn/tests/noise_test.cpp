// Tests of the lattice noise, its spectral sums and their use from many threads.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <thread>
#include <vector>

#include <zn/noise.h>
#include <zn/rand.h>
#include <zn/vmath.h>

#include "zn_test_util.h"

namespace {

// Gradient entry k and the window start of an integer lattice point, from the construction
// the noise documents: a shuffle of 0..4095 driven by zn_rand_table, gradients from entry 14 on.
struct Lattice {
    std::vector<uint32_t> perm;
    Lattice() : perm(4096)
    {
        for (int i = 0; i < 4096; i++)
            perm[i] = i;
        int d = 0;
        for (int i = 4095; i > 0; i--) {
            const int j = (int)(zn_rand_table[d] * 4096);
            d = (d + 1) & 4095;
            std::swap(perm[i], perm[j]);
        }
    }
    static double gradient(int k) { return 2.0 * zn_rand_table[(14 + k) & 4095] - 1.0; }
    int window(int a, int b, int c) const
    {
        return (int)(perm[perm[perm[a & 4095] ^ (b & 4095)] ^ (c & 4095)] & 255);
    }
};

struct Params {
    double h, lac, oct, offset;
};

const Params kParams[] = {
    {1.0, 2.0, 4.0, 1.0}, {0.5, 2.17, 6.5, 0.8}, {0.25, 1.9, 3.0, 1.2}, {1.2, 3.0, 1.5, 0.0},
    {0.8, 2.5, 8.0, 1.0}, {1.0, 2.0, 2.25, 0.5}, {0.3, 1.5, 5.0, 1.1}, {0.9, 2.2, 7.75, 0.9},
};

// Every noise function of one point and parameter set, for bitwise comparisons.
std::vector<double> all_noise(const double *p, const Params &q)
{
    vect_t v;
    zn_noise_vec(p, v);
    return {zn_noise_perlin(p),
            v[0],
            v[1],
            v[2],
            zn_noise_fbm(p, q.h, q.lac, q.oct),
            zn_noise_turb(p, q.h, q.lac, q.oct),
            zn_noise_ridged(p, q.h, q.lac, q.oct, q.offset),
            zn_noise_mf(p, q.h, q.lac, q.oct)};
}

void point_of(int i, double *p)
{
    p[0] = 0.37 * i - 50.0;
    p[1] = 1.13 * (i % 17) + 0.25;
    p[2] = -0.71 * (i % 29) + 3.5;
}

}  // namespace

TEST(Noise, LatticePointsTakeTheCornerGradient)
{
    const Lattice lat;
    struct Case {
        const char *name;
        int x, y, z;
    };
    const Case cases[] = {{"origin", 0, 0, 0}, {"inside", 5, 7, 11}, {"far corner", 4095, 1, 2},
                          {"large", 1000, 2000, 3000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t p = {(double)c.x, (double)c.y, (double)c.z};
        const int m = lat.window(c.x, c.y, c.z);
        EXPECT_EQ(zn_noise_perlin(p), 0.5 * Lattice::gradient(m));
        vect_t v;
        zn_noise_vec(p, v);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(v[k], 0.5 * Lattice::gradient(m + 4 * k)) << "component " << k;
    }
}

TEST(Noise, SymmetryPeriodAndNonFiniteCoordinates)
{
    const double nan = NAN, inf = INFINITY;
    for (int i = 0; i < 50; i++) {
        point_t p;
        point_of(i, p);
        p[0] = fabs(p[0]);
        const double n = zn_noise_perlin(p);
        const point_t neg = {-p[0], -p[1], -p[2]};
        EXPECT_EQ(zn_noise_perlin(neg), n) << "point " << i;
        const point_t shifted = {p[0] + 4096.0, p[1], p[2]};
        EXPECT_NEAR(zn_noise_perlin(shifted), n, 1e-12) << "point " << i;
        EXPECT_LT(fabs(n), 2.0);

        // Continuous: a tiny step changes the value a little.
        const point_t near = {p[0] + 1e-7, p[1], p[2] - 1e-7};
        EXPECT_NEAR(zn_noise_perlin(near), n, 1e-5);
    }
    struct Case {
        const char *name;
        point_t bad, same;
    };
    const Case cases[] = {{"NaN x", {nan, 1.5, 2.25}, {0.0, 1.5, 2.25}},
                          {"infinite y", {3.5, inf, 0.75}, {3.5, 0.0, 0.75}},
                          {"negative infinite z", {1.25, 2.5, -inf}, {1.25, 2.5, 0.0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zn_noise_perlin(c.bad), zn_noise_perlin(c.same));
        EXPECT_EQ(zn_noise_fbm(c.bad, 1.0, 2.0, 3.5), zn_noise_fbm(c.same, 1.0, 2.0, 3.5));
    }
}

TEST(Noise, SpectralSumsFromTheirOctaves)
{
    const double h = 0.7, lac = 2.1;
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        point_t p;
        point_of(i, p);
        const double n0 = zn_noise_perlin(p);
        point_t p1, p2;
        VSCALE(p1, p, lac);
        VSCALE(p2, p1, lac);
        const double n1 = zn_noise_perlin(p1), n2 = zn_noise_perlin(p2);
        const double w1 = pow(lac, -h), w2 = pow(lac * lac, -h);

        // One octave is the noise itself; a half octave adds half of the next term.
        EXPECT_EQ(zn_noise_fbm(p, h, lac, 1.0), n0);
        EXPECT_NEAR(zn_noise_fbm(p, h, lac, 2.0), n0 + n1 * w1, 1e-15);
        EXPECT_NEAR(zn_noise_fbm(p, h, lac, 2.5), n0 + n1 * w1 + 0.5 * n2 * w2, 1e-15);
        EXPECT_NEAR(zn_noise_turb(p, h, lac, 2.5), fabs(n0) + fabs(n1) * w1 + 0.5 * fabs(n2) * w2,
                    1e-15);
        EXPECT_GE(zn_noise_turb(p, h, lac, 4.0), 0.0);
        EXPECT_GE(zn_noise_turb(p, h, lac, 4.0), fabs(zn_noise_fbm(p, h, lac, 4.0)) - 1e-15);

        // Ridged: the first term squared, later ones weighted.
        const double off = 0.9;
        EXPECT_EQ(zn_noise_ridged(p, h, lac, 1.0, off), (off - fabs(n0)) * (off - fabs(n0)));
        EXPECT_NEAR(zn_noise_ridged(p, h, lac, 2.5, off),
                    (off - fabs(n0)) * (off - fabs(n0)) + (off - fabs(n1)) * w1 + (off - fabs(n2)) * w2,
                    1e-15);

        // Multifractal: noise + 1, whatever the octaves.
        EXPECT_EQ(zn_noise_mf(p, h, lac, 5.0), n0 + 1.0);
    }

    // Shared cache entries give the same answers as fresh ones: octaves 4, then 3 (reusing the
    // entry of 4), then 5 (a new entry).
    const point_t p = {1.3, 2.7, -0.4};
    const double o4 = zn_noise_fbm(p, 0.61, 2.03, 4.0);
    const double o3 = zn_noise_fbm(p, 0.61, 2.03, 3.0);
    const double o5 = zn_noise_fbm(p, 0.61, 2.03, 5.0);
    point_t q;
    VSCALE(q, p, 2.03 * 2.03 * 2.03);
    EXPECT_NEAR(o4 - o3, zn_noise_perlin(q) * pow(2.03 * 2.03 * 2.03, -0.61), 1e-15);
    EXPECT_NE(o5, o4);
}

TEST(Noise, BadOctaveCountsAreRefused)
{
    const point_t p = {1.5, 2.5, 3.5};
    struct Case {
        const char *name;
        double octaves;
    };
    const Case cases[] = {{"negative", -1.5}, {"NaN", NAN}, {"infinite", INFINITY}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(zn_noise_fbm(p, 1.0, 2.0, c.octaves), 0.0);
        EXPECT_EQ(zn_noise_turb(p, 1.0, 2.0, c.octaves), 0.0);
        EXPECT_EQ(zn_noise_ridged(p, 1.0, 2.0, c.octaves, 1.0), 0.0);
        EXPECT_EQ(zn_noise_mf(p, 1.0, 2.0, c.octaves), 0.0);
        EXPECT_NE(log.text().find("zn_noise_fbm: octaves"), std::string::npos);
        EXPECT_NE(log.text().find("zn_noise_mf: octaves"), std::string::npos);
    }
    // Zero octaves is a valid, empty sum.
    EXPECT_EQ(zn_noise_fbm(p, 1.0, 2.0, 0.0), 0.0);
    zn_noise_init();  // already built: no change
    // With at least one octave the first weight is 1, so the term is the noise plus one.
    EXPECT_EQ(zn_noise_mf(p, 1.0, 2.0, 1.0), zn_noise_perlin(p) + 1.0);
}

TEST(Noise, ThreadsAgreeBitwiseWithASerialRun)
{
    const int points = 400, threads = 8;
    // Serial reference over a fresh set of parameters, so the threads race to fill the cache.
    std::vector<std::vector<double>> serial(points);
    Params fresh[8];
    for (int t = 0; t < 8; t++) {
        fresh[t] = kParams[t];
        fresh[t].lac += 1e-3;
    }
    for (int i = 0; i < points; i++) {
        point_t p;
        point_of(i, p);
        serial[i] = all_noise(p, kParams[i % 8]);
    }

    std::vector<std::vector<std::vector<double>>> got(threads, std::vector<std::vector<double>>(points));
    std::vector<std::vector<std::vector<double>>> got_fresh(threads,
                                                            std::vector<std::vector<double>>(points));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([t, &got, &got_fresh, &fresh] {
            for (int k = 0; k < points; k++) {
                const int i = (k * 7 + t * 53) % points;  // each thread in its own order
                point_t p;
                point_of(i, p);
                got_fresh[t][i] = all_noise(p, fresh[(i + t) % 8]);
                got[t][i] = all_noise(p, kParams[i % 8]);
            }
        });
    }
    for (std::thread &th : pool)
        th.join();
    for (int t = 0; t < threads; t++) {
        for (int i = 0; i < points; i++) {
            ASSERT_EQ(memcmp(got[t][i].data(), serial[i].data(), serial[i].size() * sizeof(double)), 0)
                << "thread " << t << " point " << i;
            point_t p;
            point_of(i, p);
            const std::vector<double> want = all_noise(p, fresh[(i + t) % 8]);
            ASSERT_EQ(memcmp(got_fresh[t][i].data(), want.data(), want.size() * sizeof(double)), 0)
                << "thread " << t << " point " << i;
        }
    }
}
