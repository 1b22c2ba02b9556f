// Tests of the 4x4 matrix algebra.
#include <gtest/gtest.h>

#include <random>

#include <math.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>

#include <string>

#include <zn/zn.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "zn_test_util.h"

namespace {

// Exercises 4x4 matrix routines whose matrices are 16 values stored row by row, with translation
// in elements 3, 7 and 11 and the homogeneous divisor in element 15. Results are compared with
// hand-worked values, a brute-force product and algebraic identities. Several tests loop over a
// local table of cases, and SCOPED_TRACE names the case that failed. The matrices shared at the
// top are constant inputs, so no test depends on another having run. Calls expected to end the
// process run in death-test children, which keeps the debug bits and limits set there out of the
// parent.
const mat_t kA = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const mat_t kB = {2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 2, 0, 0, 4, 0, 1};
// A well-conditioned general matrix with perspective terms.
const mat_t kGeneral = {4, 1, -2, 3, 0.5, 5, 1, -1, 2, -1, 6, 0.25, 0.1, 0.2, -0.3, 2};

// Brute-force product used as the reference.
void ref_mul(fastf_t *o, const fastf_t *a, const fastf_t *b)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            fastf_t s = 0;
            for (int k = 0; k < 4; k++)
                s += a[4 * r + k] * b[4 * k + c];
            // Entries are stored while a and b are still being read, so o must not overlap either
            // input.
            o[4 * r + c] = s;
        }
}

// Sets RLIMIT_CORE to 0 so a death test that aborts leaves no core file.
void no_core_files()
{
    // Zero for both the soft and the hard limit means an unprivileged process cannot raise it
    // again, so call this only in a child that is about to die.
    struct rlimit rl = {0, 0};
    setrlimit(RLIMIT_CORE, &rl);
}

}  // namespace

TEST(MatMul, KnownProductAndVariants)
{
    mat_t o;
    zn_mat_mul(o, kA, kB);
    const mat_t want = {5, 18, 7, 10, 17, 38, 19, 26, 29, 58, 31, 42, 41, 78, 43, 58};
    // Small integers multiply and add without rounding, so a tolerance of zero is fair. The first
    // entry is 1*2 + 2*0 + 3*1 + 4*0 = 5.
    expect_mat_near(o, want, 0.0);

    mat_t ab, bg, want3, want4, got;
    ref_mul(ab, kA, kB);
    ref_mul(bg, kB, kGeneral);
    // The reference groups the product as A·(B·G). Another grouping may round differently, which
    // the 1e-12 tolerance absorbs.
    ref_mul(want3, kA, bg);
    zn_mat_mul3(got, kA, kB, kGeneral);
    expect_mat_near(got, want3, 1e-12);

    ref_mul(want4, ab, bg);  // (A·B)·(B·G)
    zn_mat_mul4(got, kA, kB, kB, kGeneral);
    expect_mat_near(got, want4, 1e-12);

    // mul2 pre-multiplies in place.
    MAT_COPY(got, kB);
    // The second argument is both right operand and result, so got must hold B before the call and
    // holds A·B after it.
    zn_mat_mul2(kA, got);
    expect_mat_near(got, want, 0.0);

    hvect_t iv = {1, 2, 3, 4}, ov;
    zn_matXvec(ov, kA, iv);
    // Each entry is a row of A times the column vector: 1*1 + 2*2 + 3*3 + 4*4 = 30 for the first.
    const hvect_t want_v = {30, 70, 110, 150};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(ov[i], want_v[i]);
}

TEST(MatInverse, RoundTrips)
{
    mat_t rot, swap_xy, scaled;
    zn_mat_angles(rot, 30, -45, 60);
    MAT_DELTAS(rot, 5, -6, 7);
    const mat_t swap = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    MAT_COPY(swap_xy, swap);
    MAT_IDN(scaled);
    // The diagonal becomes 1e-3, 1e3, 1 and 0.5, so the pivots span six orders of magnitude.
    scaled[0] = 1e-3;
    scaled[5] = 1e3;
    scaled[15] = 0.5;
    // Needs a column exchange at every step.
    const mat_t cycle = {0, 0, 0, 2, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5, 0};
    struct Case {
        const char *name;
        const fastf_t *m;
    };
    const Case cases[] = {
        {"identity", zn_mat_identity}, {"rotation and translation", rot}, {"swap x and y", swap_xy},
        {"scales", scaled},            {"general with perspective", kGeneral}, {"cyclic permutation", cycle},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mat_t inv, prod;
        ASSERT_EQ(zn_mat_inverse(inv, c.m), 1);
        // The inverse is multiplied from both sides, since it has to work as a right and as a left
        // inverse.
        zn_mat_mul(prod, c.m, inv);
        expect_mat_near(prod, zn_mat_identity, 1e-12);
        zn_mat_mul(prod, inv, c.m);
        expect_mat_near(prod, zn_mat_identity, 1e-12);

        // In place gives the same answer.
        mat_t in_place;
        MAT_COPY(in_place, c.m);
        // Input and output are the same array here, so the inversion must not lose input values it
        // still needs. Zero tolerance demands the very result of the two-array call.
        ASSERT_EQ(zn_mat_inverse(in_place, in_place), 1);
        expect_mat_near(in_place, inv, 0.0);
    }

    // The inverse of a permutation is its transpose, exactly.
    mat_t inv, trn;
    zn_mat_inverse(inv, swap_xy);
    zn_mat_trn(trn, swap_xy);
    expect_mat_near(inv, trn, 0.0);
    zn_mat_inverse(inv, cycle);
    // The cycle holds 2, 3, 4 and 5 rather than ones, so its inverse is the transposed pattern
    // with reciprocals: the 2 at row 0, column 3 becomes 0.5 at row 3, column 0.
    const mat_t want_cycle = {0, 1.0 / 3, 0, 0, 0, 0, 0.25, 0, 0, 0, 0, 0.2, 0.5, 0, 0, 0};
    expect_mat_near(inv, want_cycle, 1e-15);
}

// Well-scaled, tiny, huge and badly conditioned matrices all invert to a true inverse: the
// product with the input is the identity to within the conditioning allows.
TEST(MatInverse, InvertsAcrossScalesAndConditioning)
{
    // The fixed seed repeats the same sequence of matrices on every run with a given standard
    // library, so a reported trial number can be reproduced.
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    struct Case {
        const char *name;
        // The tiny scale of 1e-70 still leaves pivots above the 1e-77 limit that
        // SingularAndPivotThreshold pins down; a much smaller scale would be refused as singular.
        double scale;     // every entry multiplied by this
        double coupling;  // weight of a shared rank-one part: near 1 is nearly singular
        // Looser as coupling nears 1. A weight of 1e-9 on the independent part gives a condition
        // number of roughly 1e9 or more, which magnifies double rounding of about 1e-16 to around
        // 1e-7.
        double tol;
    };
    const Case cases[] = {
        {"well conditioned", 1.0, 0.0, 1e-13},
        {"tiny entries", 1e-70, 0.0, 1e-13},
        {"huge entries", 1e60, 0.0, 1e-13},
        {"moderately conditioned", 1.0, 1.0 - 1e-4, 1e-9},
        {"badly conditioned", 1.0, 1.0 - 1e-9, 1e-4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int trial = 0; trial < 50; trial++) {
            mat_t m, inv, prod;
            double v[4], w[4];
            for (int k = 0; k < 4; k++) {
                v[k] = u(gen);
                w[k] = u(gen);
            }
            for (int r = 0; r < 4; r++) {
                for (int k = 0; k < 4; k++) {
                    // Diagonal entries lie between 1.5 and 2.5 and the others within 0.5 of zero,
                    // so the diagonal dominates and this part alone inverts well.
                    double own = (r == k ? 2.0 : 0.0) + 0.5 * u(gen);
                    // The product v[r] * w[k] has rank one and cannot be inverted by itself; only
                    // the share of own keeps the matrix invertible.
                    m[4 * r + k] = c.scale * ((1.0 - c.coupling) * own + c.coupling * v[r] * w[k]);
                }
            }
            ASSERT_EQ(zn_mat_inverse(inv, m), 1) << trial;
            zn_mat_mul(prod, m, inv);
            expect_mat_near(prod, zn_mat_identity, c.tol);
        }
    }
}

TEST(MatInverse, SingularAndPivotThreshold)
{
    struct Case {
        const char *name;
        double pivot;
        int expected;
    };
    const Case cases[] = {
        {"pivot exactly 1e-77 accepted", 1e-77, 1},
        {"pivot 9.9e-78 refused", 9.9e-78, 0},
        {"zero first row refused", 0.0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mat_t m, out;
        MAT_IDN(m);
        // Row 0 and column 0 are otherwise zero, so no exchange can bring in a larger pivot and
        // this value alone decides the outcome.
        m[0] = c.pivot;
        EXPECT_EQ(zn_mat_inverse(out, m), c.expected);
        // The output is examined only when the inversion reports success.
        if (c.expected) {
            EXPECT_EQ(out[0], 1.0 / c.pivot);
        }
    }
    // A rank-deficient matrix whose singularity shows only at a later step.
    const mat_t rank3 = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 0};
    mat_t out;
    EXPECT_EQ(zn_mat_inverse(out, rank3), 0);
}

TEST(MatInverseDeathTest, FatalFormEndsTheProcess)
{
    // The threadsafe style runs the test binary again for the child instead of continuing from a
    // bare fork, so the setup in this test is executed there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mat_t zero, out;
    MAT_ZERO(zero);
    EXPECT_EXIT(zn_mat_inv(out, zero), testing::ExitedWithCode(12), "zn_mat_inv: singular matrix");
    EXPECT_EXIT(
        {
            zu_debug |= ZU_DEBUG_MATH;
            zn_mat_inv(out, zero);
        },
        testing::ExitedWithCode(12), "MATRIX singular matrix");
}

TEST(MatHtov, DivisionCases)
{
    struct Case {
        const char *name;
        hvect_t h;
        vect_t expected;
        bool logs;
    };
    const Case cases[] = {
        {"divides by w", {2, 4, 6, 2}, {1, 2, 3}, false},
        {"w of one copies", {1, 2, 3, 1}, {1, 2, 3}, false},
        {"zero w leaves output", {1, 2, 3, 0}, {-7, -7, -7}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No case yields -7, so finding it afterwards proves that a zero w left the output
        // unwritten.
        vect_t v = {-7, -7, -7};
        LogCapture log;
        zn_htov_move(v, c.h);
        expect_vec_near(v, c.expected, 0.0);
        // Compared in both directions: the message must appear for a zero w and must be absent
        // otherwise.
        EXPECT_EQ(log.text().find("zn_htov_move: divide by 0.000000!") != std::string::npos, c.logs);
    }
    hvect_t h;
    const vect_t v = {1.5, 2.5, 3.5};
    zn_vtoh_move(h, v);
    EXPECT_EQ(h[3], 1.0);
    EXPECT_EQ(h[2], 3.5);
}

TEST(MatCompare, IsEqualUsesStrictBounds)
{
    const zn_tol tol = ZN_TOL_INIT_STD;
    struct Case {
        const char *name;
        int element;
        double va, vb;
        int expected;
    };
    const Case cases[] = {
        {"perp exactly in element 0", 0, 0.0, 1e-6, 0},
        {"half perp in element 0", 0, 0.0, 5e-7, 1},
        {"0.0004 in translation", 3, 0.0, 0.0004, 1},
        {"0.0004 in rotation", 0, 1.0, 1.0004, 0},
        {"dist exactly in translation", 7, 0.0, 0.0005, 0},
        {"0.0006 in translation", 11, 0.0, 0.0006, 0},
        {"small in element 15", 15, 1.0, 1.000002, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mat_t a, b;
        MAT_IDN(a);
        MAT_IDN(b);
        a[c.element] = c.va;
        b[c.element] = c.vb;
        EXPECT_EQ(zn_mat_is_equal(a, b, &tol), c.expected);
    }
}

TEST(MatCompareDeathTest, BadToleranceIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    zn_tol bad = ZN_TOL_INIT_STD;
    // Clearing the magic number makes the structure unrecognisable as a zn_tol, although its
    // tolerances are intact.
    bad.magic = 0;
    EXPECT_EXIT(zn_mat_is_equal(zn_mat_identity, zn_mat_identity, &bad), testing::ExitedWithCode(12),
                "zn_tol");
    EXPECT_EXIT(zn_mat_is_equal(zn_mat_identity, zn_mat_identity, nullptr), testing::ExitedWithCode(12),
                "NULL zn_tol pointer");
}

TEST(MatCompare, IdentityIsByteForByte)
{
    mat_t m;
    MAT_IDN(m);
    EXPECT_EQ(zn_mat_is_identity(m), 1);
    // Negative zero equals zero numerically but differs in its sign bit, so a byte comparison
    // rejects it.
    m[1] = -0.0;
    EXPECT_EQ(zn_mat_is_identity(m), 0);

    matp_t dup = zn_mat_dup(kGeneral);
    EXPECT_EQ(0, memcmp(dup, kGeneral, sizeof(mat_t)));
    // The duplicate is a separate allocation that the caller must release.
    zu_free(dup, "test");
}

TEST(MatCheck, AcceptsRotationsRejectsShears)
{
    mat_t rot, shear, flat;
    zn_mat_angles(rot, 0, 0, 45);
    MAT_IDN(shear);
    shear[1] = 0.5;
    zn_mat_angles(flat, 10, 20, 30);
    // The rotation part stays valid, so the zero in element 15 is the sole reason for refusal.
    flat[15] = 0.0;
    struct Case {
        const char *name;
        const fastf_t *m;
        int expected;
    };
    const Case cases[] = {
        {"null", nullptr, 0},
        {"rotation", rot, 0},
        {"shear", shear, -1},
        {"zero global scale", flat, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zn_mat_ck("test", c.m), c.expected);
    }
}

TEST(MatCheckDeathTest, DebugBitsMakeBadMatricesFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mat_t shear;
    MAT_IDN(shear);
    // The same shear only returns -1 when the debug bit is off.
    shear[1] = 0.5;
    // The check turns on the core-dump bit, so zu_bomb aborts.
    EXPECT_EXIT(
        {
            no_core_files();
            zu_debug |= ZU_DEBUG_MATH;
            zn_mat_ck("sheared", shear);
        },
        testing::KilledBySignal(SIGABRT), "does not preserve axis perpendicularity");
}

TEST(MatDeterminant, KnownValues)
{
    EXPECT_EQ(zn_mat_determinant(zn_mat_identity), 1.0);
    // Rows 0 and 2 of A add up to twice row 1, so its determinant is zero.
    EXPECT_EQ(zn_mat_determinant(kA), 0.0);
    const mat_t swap = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(zn_mat_determinant(swap), -1.0);
    const mat_t tri = {2, 7, 1, 8, 0, 3, 5, 9, 0, 0, 4, 6, 0, 0, 0, 5};
    // A triangular determinant is the product of the diagonal, 2*3*4*5 = 120; the upper-left 3x3
    // part gives 2*3*4 = 24.
    EXPECT_EQ(zn_mat_determinant(tri), 120.0);
    EXPECT_EQ(zn_mat_det3(tri), 24.0);

    // det(A·B) = det(A)·det(B).
    mat_t p;
    zn_mat_mul(p, kGeneral, tri);
    EXPECT_NEAR(zn_mat_determinant(p), zn_mat_determinant(kGeneral) * 120.0, 1e-9);
}

TEST(MatNonUniform, Classification)
{
    mat_t uniform, stretched, persp;
    MAT_IDN(uniform);
    uniform[0] = uniform[5] = uniform[10] = 3.0;
    MAT_IDN(stretched);
    stretched[10] = 1.001;
    MAT_COPY(persp, uniform);
    // The upper part still scales uniformly, so the result of 2 comes from the bottom row alone.
    persp[12] = 0.5;
    struct Case {
        const char *name;
        const fastf_t *m;
        int expected;
    };
    const Case cases[] = {
        {"uniform scale by 3", uniform, 0},
        {"scale (1, 1, 1.001)", stretched, 1},
        {"perspective row", persp, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zn_mat_is_non_unif(c.m), c.expected);
    }
}

TEST(MatPrint, TextForms)
{
    const std::string id_text =
        "MATRIX id:\n"
        "      1.000    0.000    0.000    0.000\n"
        "      0.000    1.000    0.000    0.000\n"
        "      0.000    0.000    1.000    0.000\n"
        "      0.000    0.000    0.000    1.000";

    char buf[512];
    zn_mat_print_guts("id", zn_mat_identity, buf, sizeof(buf));
    EXPECT_EQ(std::string(buf), id_text);

    // A null matrix is printed as the identity, in a short form.
    zn_mat_print_guts("none", nullptr, buf, sizeof(buf));
    EXPECT_STREQ(buf, "MATRIX none:\n  (Identity)");

    // A short buffer is cut and terminated, and nothing past it is written.
    char small[48];
    memset(small, 'Z', sizeof(small));
    // The stated size of 40 leaves room for 39 characters and the terminator, while the last 8
    // bytes of the array act as a guard zone.
    zn_mat_print_guts("id", zn_mat_identity, small, 40);
    EXPECT_EQ(strlen(small), 39u);
    EXPECT_EQ(std::string(small), id_text.substr(0, 39));
    for (size_t i = 40; i < sizeof(small); i++)
        EXPECT_EQ(small[i], 'Z');

    struct zu_vls vls = ZU_VLS_EMPTY;
    zu_vls_strcat(&vls, "before|");
    zn_mat_print_vls("id", zn_mat_identity, &vls);
    // Printing appends to what the string already holds and adds the newline that the buffer form
    // omits.
    EXPECT_EQ(std::string(zu_vls_cstr(&vls)), "before|" + id_text + "\n");
    zu_vls_free(&vls);

    LogCapture log;
    zn_mat_print("id", zn_mat_identity);
    EXPECT_EQ(log.text(), id_text + "\n");
}
