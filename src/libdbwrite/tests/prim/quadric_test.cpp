// Quadric writers: spheres as ellipsoids, circular cones and cylinders, hyperboloid checks.

#include "dbwrite_fixture.h"

#include <math.h>

#include <tracer/functab.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/hyp.h>
#include <tracer/prim/tgc.h>
#include <zn/vmath.h>

namespace {

// Writes each solid into the fixture's database, reads it back by name and compares the stored
// vectors with the arguments. The refused calls are judged by their return code, the captured log
// text and an unchanged directory size. Cones and cylinders share one stored kind, so their tests
// go through tgc(). A test finishes with one record before it reads the next one.
class QuadricWriterTest : public WriterTest {
  protected:
    // A function that returns a value cannot use ASSERT_EQ, so a wrong kind is recorded with
    // EXPECT_EQ and the callers check the pointer themselves.
    const rt_tgc_internal *tgc(const char *name) {
        EXPECT_EQ(read(name), ID_TGC) << name;
        return record<rt_tgc_internal>();
    }
};

// One radius becomes three perpendicular axes of that length, so radius 2 reads back as 2 along x,
// y and z.
TEST_F(QuadricWriterTest, SphereIsStoredAsEllipsoid) {
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(wdbp_, "s", c, 2.0), 0);
    ASSERT_EQ(read("s"), ID_ELL);
    const auto *ell = record<rt_ell_internal>();
    EXPECT_VEC(ell->A, 2, 0, 0);
    EXPECT_VEC(ell->B, 0, 2, 0);
    EXPECT_VEC(ell->C, 0, 0, 2);
}

TEST_F(QuadricWriterTest, ZeroHeightOrDirectionWritesNothing) {
    const point_t base = {1, 1, 1};
    // The second vector is not exactly zero: a length of 1e-21 must be refused like a zero length.
    const vect_t zero = {0, 0, 0}, tiny = {1e-21, 0, 0};
    const size_t before = db_directory_size(dbip_);
    LogCapture log;
    EXPECT_EQ(mk_rcc(wdbp_, "rcc", base, zero, 1), -2);
    EXPECT_EQ(mk_rcc(wdbp_, "rcc", base, tiny, 1), -2);
    EXPECT_EQ(mk_trc_h(wdbp_, "trc", base, zero, 1, 2), -2);
    // Base and top are the same point, so the height vector derived from them is zero.
    EXPECT_EQ(mk_trc_top(wdbp_, "top", base, base, 1, 2), -2);
    // The height of 5 is valid here; it is the direction without length that causes the refusal.
    EXPECT_EQ(mk_cone(wdbp_, "cone", base, zero, 5, 1, 2), -2);
    EXPECT_EQ(db_directory_size(dbip_), before);
    // A result of -2 comes without any message.
    EXPECT_EQ(log.text(), "");
}

TEST_F(QuadricWriterTest, CircularAxesArePerpendicularAndScaled) {
    const point_t base = {1, 2, 3};
    // The height has length 5, so axis lengths of 2 and 0.5 show that the radii do not depend on
    // it.
    const vect_t h = {0, 3, 4};
    ASSERT_EQ(mk_trc_h(wdbp_, "trc", base, h, 2, 0.5), 0);
    const rt_tgc_internal *t = tgc("trc");
    ASSERT_NE(t, nullptr);
    EXPECT_VEC(t->V, 1, 2, 3);
    EXPECT_VEC(t->H, 0, 3, 4);
    EXPECT_NEAR(MAGNITUDE(t->A), 2, 1e-12);
    EXPECT_NEAR(MAGNITUDE(t->B), 2, 1e-12);
    EXPECT_NEAR(MAGNITUDE(t->C), 0.5, 1e-12);
    EXPECT_NEAR(VDOT(t->A, h), 0, 1e-12);
    EXPECT_NEAR(VDOT(t->B, h), 0, 1e-12);
    EXPECT_NEAR(VDOT(t->A, t->B), 0, 1e-12);
    // b = unit(a x H): a, b and H make a left-handed frame.
    vect_t axb;
    VCROSS(axb, t->A, t->B);
    EXPECT_LT(VDOT(axb, h), 0);

    // The height comes from top minus base: (1,5,7) - (1,2,3) = (0,3,4), the same vector as above.
    const point_t top = {1, 5, 7};
    ASSERT_EQ(mk_trc_top(wdbp_, "top", base, top, 2, 0.5), 0);
    const rt_tgc_internal *u = tgc("top");
    ASSERT_NE(u, nullptr);
    EXPECT_VEC(u->H, 0, 3, 4);

    ASSERT_EQ(mk_rcc(wdbp_, "rcc", base, h, 3), 0);
    const rt_tgc_internal *r = tgc("rcc");
    ASSERT_NE(r, nullptr);
    // A cylinder has one radius, so the axis at the top equals the one at the base.
    EXPECT_VEC(r->C, r->A[0], r->A[1], r->A[2]);
    EXPECT_NEAR(MAGNITUDE(r->B), 3, 1e-12);
}

TEST_F(QuadricWriterTest, ConeScalesItsUnitDirectionAndTurnsTheOtherWay) {
    const point_t base = {0, 0, 0};
    // The length 7 must drop out: the unit direction times the height 10 gives (0,0,10).
    const vect_t dir = {0, 0, 7};
    ASSERT_EQ(mk_cone(wdbp_, "cone", base, dir, 10, 3, 1), 0);
    const rt_tgc_internal *t = tgc("cone");
    ASSERT_NE(t, nullptr);
    EXPECT_VEC(t->H, 0, 0, 10);
    EXPECT_NEAR(MAGNITUDE(t->A), 3, 1e-12);
    EXPECT_NEAR(MAGNITUDE(t->D), 1, 1e-12);
    vect_t axb;
    VCROSS(axb, t->A, t->B);
    // The sign is the opposite of the one for mk_trc_h, so the two writers must not share a frame
    // without a change in stored data.
    EXPECT_GT(VDOT(axb, t->H), 0);
}

TEST_F(QuadricWriterTest, HyperboloidChecksAndAxisExchange) {
    const point_t v = {0, 0, 0};
    const vect_t h = {0, 0, 10}, a = {2, 0, 0}, slanted = {2, 0, 1}, zero = {0, 0, 0};
    struct Case {
        const char *name;
        const double *a;
        double b, ratio;
        int result;
        const char *message;
    } cases[] = {
        {"ratio one", a, 3, 1.0, -1, "ERROR, neck to base ratio must be between 0 and 1!\n"},
        {"b zero", a, 0, 0.5, -2, ""},
        {"A zero", zero, 3, 0.5, -2, ""},
        {"b tiny", a, 1e-9, 0.5, -1,
         "ERROR, height, axes, and distance to asymptotes must be greater than zero!\n"},
        {"ratio zero", a, 3, 0.0, -1,
         "ERROR, height, axes, and distance to asymptotes must be greater than zero!\n"},
        {"not perpendicular", slanted, 3, 0.5, -1,
         "ERROR, major axis must be perpendicular to height vector!\n"},
    };
    // The cases all use the name that the valid call below needs, so none of them may leave an
    // entry behind.
    const size_t before = db_directory_size(dbip_);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(mk_hyp(wdbp_, "hyp", v, h, c.a, c.b, c.ratio), c.result);
        EXPECT_EQ(log.text(), c.message);
    }
    EXPECT_EQ(db_directory_size(dbip_), before);

    ASSERT_EQ(mk_hyp(wdbp_, "hyp", v, h, a, 3, 0.5), 0);
    ASSERT_EQ(read("hyp"), ID_HYP);
    const auto *hyp = record<rt_hyp_internal>();
    // The longer half-axis is stored as A. Here a has length 2 and b is 3, so A turns to y with
    // length 3 and b becomes 2.
    EXPECT_VEC(hyp->A, 0, 3, 0);
    EXPECT_DOUBLE_EQ(hyp->b, 2);
    EXPECT_DOUBLE_EQ(hyp->bnr, 0.5);
}

}  // namespace
