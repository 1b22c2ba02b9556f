// Tests of the shared types, tolerance record and inline vector rules.
#include <gtest/gtest.h>

#include <string.h>

#include <zn/zn.h>

#include "zn_test_util.h"

// Runs the shared vector and matrix macros, the identity matrix and the standard tolerance
// initializer on small fixed inputs and compares the results with hand-worked values. Each test
// builds its own operands and shares no state, so order does not matter. Comparisons are exact
// where the inputs allow it, and a tiny tolerance is used only where unitizing has to scale.
TEST(Vmath, UnitizeRule)
{
    struct Case {
        const char *name;
        vect_t in;
        vect_t expected;
        bool bit_exact;
    };
    const Case cases[] = {
        {"already unit is untouched", {0.6, 0.8, 0.0}, {0.6, 0.8, 0.0}, true},
        {"scaled down", {3.0, 4.0, 0.0}, {0.6, 0.8, 0.0}, false},
        {"too short becomes zero", {1e-17, 0.0, 0.0}, {0.0, 0.0, 0.0}, true},
        {"just inside the unit window", {1.0 + 5e-8, 0.0, 0.0}, {1.0 + 5e-8, 0.0, 0.0}, true},
        {"negative axis", {0.0, -7.0, 0.0}, {0.0, -1.0, 0.0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vect_t v;
        VMOVE(v, c.in);
        ZN_UNITIZE(v);
        // A byte comparison also catches a last-bit change or a -0.0, which a tolerance would let
        // through.
        if (c.bit_exact)
            EXPECT_EQ(0, memcmp(v, c.expected, sizeof(vect_t)));
        else
            expect_vec_near(v, c.expected, 1e-15);
    }
}

TEST(Vmath, NearZeroBoundsAreExclusive)
{
    EXPECT_FALSE(NEAR_ZERO(0.5, 0.5));
    EXPECT_FALSE(NEAR_ZERO(-0.5, 0.5));
    EXPECT_TRUE(NEAR_ZERO(0.4999, 0.5));
    EXPECT_TRUE(ZERO(9.9e-78));
    EXPECT_FALSE(ZERO(1e-77));
    EXPECT_TRUE(NEAR_EQUAL(1.0, 1.0004, 0.0005));
}

TEST(Vmath, PointAndVectorTransforms)
{
    // Translation by (10, 20, 30) with element 15 = 2: points move then halve, vectors only halve.
    mat_t m;
    MAT_IDN(m);
    MAT_DELTAS(m, 10.0, 20.0, 30.0);
    m[15] = 2.0;
    const point_t p = {1.0, 2.0, 3.0};
    point_t tp;
    vect_t tv;
    MAT4X3PNT(tp, m, p);
    MAT4X3VEC(tv, m, p);
    const point_t want_p = {5.5, 11.0, 16.5};
    const vect_t want_v = {0.5, 1.0, 1.5};
    // Zero tolerance demands equality, which works because halves are exact in binary: x gives (1
    // + 10) / 2 = 5.5 for the point and 1 / 2 = 0.5 for the vector.
    expect_vec_near(tp, want_p, 0.0);
    expect_vec_near(tv, want_v, 0.0);
}

TEST(Vmath, CrossAndDot)
{
    const vect_t a = {1.0, 2.0, 3.0};
    const vect_t b = {4.0, 5.0, 6.0};
    vect_t c;
    VCROSS(c, a, b);
    const vect_t want = {-3.0, 6.0, -3.0};
    expect_vec_near(c, want, 0.0);
    EXPECT_EQ(VDOT(a, b), 32.0);
    // The cross product is perpendicular to its operands: -3 + 12 - 9 = 0.
    EXPECT_EQ(VDOT(c, a), 0.0);
}

TEST(Vmath, IdentityAndToleranceRecord)
{
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(zn_mat_identity[i], (i % 5 == 0) ? 1.0 : 0.0);
        // Needed because -0.0 compares equal to 0.0 in the check above.
        EXPECT_FALSE(signbit(zn_mat_identity[i]));
    }
    const zn_tol tol = ZN_TOL_INIT_STD;
    EXPECT_EQ(tol.magic, 0x98c734bbu);
    EXPECT_EQ(tol.dist, 0.0005);
    EXPECT_EQ(tol.dist_sq, 2.5e-7);
    EXPECT_EQ(tol.perp, 1e-6);
    EXPECT_EQ(tol.para, 0.999999);
    EXPECT_EQ(offsetof(zn_tol, dist), 8u);
}
