// Region shapes, region-of-interest proxies, body paths and the motion written back.

#include "sim_fixture.h"

#include <functional>

using simulate::InvalidSimulationError;

namespace {

TEST(SimShape, RefusesExtremeDimensions) {
    struct Case {
        const char *name;
        double edge;
        bool ok;
    } cases[] = {{"0.3 mm", 0.0003, false}, {"0.5 mm", 0.0005, true}, {"1 m", 1.0, true},
                 {"1000 m", 1000.0, true},  {"1000.001 m", 1000.001, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const btVector3 lo(0, 0, 0), hi(1, 1, c.edge);
        const std::string err = error_of([&] {
            std::unique_ptr<simulate::RtCollisionShape> s(
                new simulate::RtCollisionShape("x", lo, hi, (lo + hi) / 2));
        });
        EXPECT_EQ(err, c.ok ? "<no error>" : "dimensions are too extreme for Bullet at 'x'");
        const std::string roi = error_of([&] {
            std::unique_ptr<simulate::RtRoiCollisionShape> s(
                new simulate::RtRoiCollisionShape("y", lo, hi, lo, hi));
        });
        EXPECT_EQ(roi, c.ok ? "<no error>" : "ROI dimensions are too extreme for Bullet at 'y'");
    }
}

TEST(SimShape, BoxFollowsTheBodyWithItsCentreOffset) {
    // A box from (1, 0, 0) to (3, 2, 2) on a body whose origin is at (0, 0, 0).
    simulate::RtCollisionShape s("b", btVector3(1, 0, 0), btVector3(3, 2, 2), btVector3(0, 0, 0));
    EXPECT_EQ(s.getShapeType(), 6);
    EXPECT_STREQ(s.getName(), "b");
    btVector3 lo, hi;
    s.getAabb(btTransform(btMatrix3x3::getIdentity(), btVector3(0, 0, 10)), lo, hi);
    // The box's margin lies inside its half extents: the bounds are the region's box.
    EXPECT_NEAR(lo.x(), 1, 1e-12);
    EXPECT_NEAR(hi.x(), 3, 1e-12);
    EXPECT_NEAR(lo.z(), 10, 1e-12);
    EXPECT_NEAR(hi.z(), 12, 1e-12);
    // A quarter turn about z carries the offset centre (2, 1, 1) to (-1, 2, 1).
    btMatrix3x3 quarter;
    quarter.setEulerZYX(0, 0, SIMD_HALF_PI);
    s.getAabb(btTransform(quarter, btVector3(0, 0, 0)), lo, hi);
    EXPECT_NEAR((lo.x() + hi.x()) / 2, -1, 1e-12);
    EXPECT_NEAR((lo.y() + hi.y()) / 2, 2, 1e-12);
    btVector3 inertia;
    s.calculateLocalInertia(12, inertia);
    EXPECT_GT(inertia.x(), 0);
}

TEST(SimShape, ProxyBoxIsItsRegionOfInterest) {
    simulate::RtRoiCollisionShape s("floor", btVector3(-10, -10, -1), btVector3(10, 10, 0),
                                    btVector3(-1, -1, -1), btVector3(1, 1, 0));
    EXPECT_EQ(s.getShapeType(), 7);
    btVector3 lo, hi;
    s.set_region(btVector3(0, 0, -1), btVector3(4, 2, 0));
    s.getAabb(btTransform(btMatrix3x3::getIdentity(), btVector3(2, 1, -0.5)), lo, hi);
    EXPECT_NEAR(hi.x() - lo.x(), 4, 1e-12);
    EXPECT_NEAR(hi.y() - lo.y(), 2, 1e-12);
    EXPECT_NEAR(lo.x(), 0, 1e-12);
    EXPECT_EQ(error_of([&] { s.set_region(btVector3(0, 0, 0), btVector3(4, 2, 0.0001)); }),
              "ROI dimensions are too extreme for Bullet at 'floor'");
}

TEST(SimShapeDeath, NegativeSettersAreFatal) {
    simulate::RtCollisionShape s("b", btVector3(0, 0, 0), btVector3(1, 1, 1), btVector3(0, 0, 0));
    simulate::RtRoiCollisionShape r("f", btVector3(0, 0, 0), btVector3(1, 1, 1), btVector3(0, 0, 0),
                                    btVector3(1, 1, 1));
    btVector3 inertia;
    EXPECT_DEATH(s.setLocalScaling(btVector3(1, -1, 1)), "invalid argument");
    EXPECT_DEATH(s.setMargin(-0.1), "invalid argument");
    EXPECT_DEATH(s.calculateLocalInertia(-1, inertia), "invalid argument");
    EXPECT_DEATH(r.setLocalScaling(btVector3(1, 1, -1)), "local_scaling components must be non-negative");
    EXPECT_DEATH(r.setMargin(-0.1), "collision_margin must be non-negative");
    EXPECT_DEATH(r.calculateLocalInertia(-1, inertia), "mass must be non-negative");
}

class SimMotion : public SimDb {
protected:
    // scene -> p -> body.r -> s; with a second user of p when shared.
    void scene(bool shared_parent, bool root_used) {
        sphere("s", {0, 0, 0}, 100);
        comb("body.r", {"s"});
        comb("p", {"body.r"});
        comb("scene", {"p"});
        if (shared_parent) comb("other", {"p"});
        if (root_used) comb("top", {"scene"});
        db_update_nref(dbip_);
    }
};

TEST_F(SimMotion, PathChecks) {
    struct Case {
        const char *name;
        bool shared, root_used;
        const char *path;
        const char *error;
    } cases[] = {
        {"sound", false, false, "scene/p/body.r", "<no error>"},
        {"one element", false, false, "scene", "invalid path"},
        {"shared parent", true, false, "scene/p/body.r", "multiple references to parent combination 'p'"},
        {"root used", false, true, "scene/p/body.r", "root 'scene' is referenced elsewhere"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        scene(c.shared, c.root_used);
        PathHolder p(path(c.path));
        EXPECT_EQ(error_of([&] { simulate::check_motion_path(p.p); }), c.error);
    }
}

TEST_F(SimMotion, TranslationPremultipliesTheMemberMatrix) {
    scene(false, false);
    PathHolder p(path("scene/p/body.r"));
    simulate::RtMotionState state(dbip_, p.p, btTransform::getIdentity());
    EXPECT_EQ(member_matrix("p", "body.r")[3], 0.0);
    EXPECT_FALSE(has_matrix_);

    // Unchanged pose: the member's placement stays the identity.
    state.setWorldTransform(btTransform::getIdentity());
    std::array<double, 16> m = member_matrix("p", "body.r");
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(m[i], i % 5 == 0 ? 1 : 0) << i;

    // One metre along x is 1000 mm in the matrix, which the member now has.
    state.setWorldTransform(btTransform(btMatrix3x3::getIdentity(), btVector3(1, 0, 0)));
    m = member_matrix("p", "body.r");
    EXPECT_TRUE(has_matrix_);
    EXPECT_DOUBLE_EQ(m[3], 1000.0);
    EXPECT_DOUBLE_EQ(m[7], 0.0);
    btTransform back;
    state.getWorldTransform(back);
    EXPECT_EQ(back.getOrigin(), btVector3(1, 0, 0));

    // Only the motion since the last call is applied: another metre, then a quarter turn in place.
    state.setWorldTransform(btTransform(btMatrix3x3::getIdentity(), btVector3(2, 0, 0)));
    EXPECT_DOUBLE_EQ(member_matrix("p", "body.r")[3], 2000.0);
    btMatrix3x3 quarter;
    quarter.setEulerZYX(0, 0, SIMD_HALF_PI);
    state.setWorldTransform(btTransform(quarter, btVector3(2, 0, 0)));
    m = member_matrix("p", "body.r");
    // The body's origin (2000, 0, 0) stays where it is; its x axis turns onto y.
    EXPECT_NEAR(m[0] * 0 + m[3], 2000.0, 1e-9);
    EXPECT_NEAR(m[4], 1.0, 1e-12);
}

TEST_F(SimMotion, MotionIsExpressedInTheParentsCoordinates) {
    // The parent is placed by a translation of 500 mm along y and scaled by 2.
    sphere("s", {0, 0, 0}, 100);
    comb("body.r", {"s"});
    comb("p", {"body.r"});
    const double place[16] = {2, 0, 0, 0, 0, 2, 0, 500, 0, 0, 2, 0, 0, 0, 0, 1};
    comb_m("scene", {{"p", place}});
    db_update_nref(dbip_);
    PathHolder p(path("scene/p/body.r"));
    simulate::RtMotionState state(dbip_, p.p, btTransform::getIdentity());
    state.setWorldTransform(btTransform(btMatrix3x3::getIdentity(), btVector3(1, 0, 0)));
    // 1000 mm in the world is 500 mm inside a parent scaled by 2.
    EXPECT_DOUBLE_EQ(member_matrix("p", "body.r")[3], 500.0);
}

TEST_F(SimMotion, ShapeOfAPathOutsideTheChecksIsRefusedInsideTheStep) {
    scene(true, false);
    PathHolder p(path("scene/p/body.r"));
    simulate::RtMotionState state(dbip_, p.p, btTransform::getIdentity());
    EXPECT_EQ(error_of([&] { state.setWorldTransform(btTransform::getIdentity()); }),
              "multiple references to parent combination 'p'");
}

}  // namespace
