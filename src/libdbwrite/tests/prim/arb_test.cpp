// Boxes, wedges and the reduced ARBs: where each stored vertex comes from.

#include "dbwrite_fixture.h"

#include <tracer/functab.h>
#include <tracer/prim/arb8.h>

namespace {

// Pins down which input point lands in each of the eight stored vertices of a box, a wedge and the
// ARBs with four to eight points. Each test writes an object and reads it back through arb(),
// whose pointer lasts only until the next read.
class ArbWriterTest : public WriterTest {
  protected:
    const rt_arb_internal *arb(const char *name) {
        // A fatal assertion cannot be used in a function that returns a value, so callers check
        // the pointer themselves.
        EXPECT_EQ(read(name), ID_ARB8) << name;
        return record<rt_arb_internal>();
    }
};

TEST_F(ArbWriterTest, BoxCornersInVertexOrder) {
    const point_t lo = {0, 0, 0}, hi = {1, 2, 3};
    ASSERT_EQ(mk_rpp(wdbp_, "box", lo, hi), 0);
    const rt_arb_internal *a = arb("box");
    ASSERT_NE(a, nullptr);
    // The x = 1 face comes first, then x = 0, each going round from y = 0, z = 0 by way of y = 2.
    const double want[8][3] = {{1, 0, 0}, {1, 2, 0}, {1, 2, 3}, {1, 0, 3},
                               {0, 0, 0}, {0, 2, 0}, {0, 2, 3}, {0, 0, 3}};
    for (int k = 0; k < 8; k++) {
        SCOPED_TRACE(k);
        EXPECT_VEC(a->pt[k], want[k][0], want[k][1], want[k][2]);
    }
}

TEST_F(ArbWriterTest, WedgeRunsItsThirdEdgeAlongXCrossZ) {
    const point_t v = {10, 20, 30};
    const vect_t x = {2, 0, 0}, z = {0, 0, 5};  // not unit: the writer makes them so
    // With unit axes, x cross z is (0, -1, 0), so the y length of 1 takes y from 20 to 19. The
    // last argument is the x length at the top: 10 + 0.5 = 10.5.
    ASSERT_EQ(mk_wedge(wdbp_, "wedge", v, x, z, 1, 1, 1, 0.5), 0);
    const rt_arb_internal *a = arb("wedge");
    ASSERT_NE(a, nullptr);
    EXPECT_VEC(a->pt[0], 10, 20, 30);
    EXPECT_VEC(a->pt[1], 11, 20, 30);
    EXPECT_VEC(a->pt[2], 11, 19, 30);
    EXPECT_VEC(a->pt[3], 10, 19, 30);
    EXPECT_VEC(a->pt[4], 10, 20, 31);
    EXPECT_VEC(a->pt[5], 10.5, 20, 31);
    EXPECT_VEC(a->pt[6], 10.5, 19, 31);
    EXPECT_VEC(a->pt[7], 10, 19, 31);
}

TEST_F(ArbWriterTest, ReducedArbsRepeatTheirPoints) {
    // Point p is (p, 10p, 100p), so a stored vertex shows which point it holds.
    fastf_t pts[24];
    for (int p = 0; p < 8; p++) {
        pts[3 * p] = p + 1;
        pts[3 * p + 1] = 10 * (p + 1);
        pts[3 * p + 2] = 100 * (p + 1);
    }
    // Entries are point numbers counted from 1. The arb7 row closes on point 5 again, not on point
    // 7.
    struct Case {
        const char *name;
        int (*writer)(struct rt_wdb *, const char *, const fastf_t *);
        int points[8];
    } cases[] = {
        {"arb4", mk_arb4, {1, 2, 3, 3, 4, 4, 4, 4}}, {"arb5", mk_arb5, {1, 2, 3, 4, 5, 5, 5, 5}},
        {"arb6", mk_arb6, {1, 2, 3, 4, 5, 5, 6, 6}}, {"arb7", mk_arb7, {1, 2, 3, 4, 5, 6, 7, 5}},
        {"arb8", mk_arb8, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.writer(wdbp_, c.name, pts), 0);
        const rt_arb_internal *a = arb(c.name);
        ASSERT_NE(a, nullptr);
        for (int k = 0; k < 8; k++) {
            const int p = c.points[k];
            EXPECT_VEC(a->pt[k], p, 10 * p, 100 * p);
        }
    }
}

}  // namespace
