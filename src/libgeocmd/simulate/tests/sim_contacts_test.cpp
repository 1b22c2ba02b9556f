// Contacts between simulated bodies, found by rays through the overlap of their boxes.

#include "sim_fixture.h"

#include <tracer/raytrace.h>

#include <array>
#include <cstring>
#include <string>
#include <memory>

using simulate::PhysicsWorld;

namespace {

class SimContacts : public SimDb {
protected:
    // Two bodies without gravity; a.r is static when a_static is set.
    std::unique_ptr<PhysicsWorld> world(bool a_static = false, const char *grid_radius = nullptr) {
        comb("a.r", {"a.s"});
        comb("b.r", {"b.s"});
        comb("scene", {"a.r", "b.r"});
        attr("a.r", "simulate::type", "region");
        attr("b.r", "simulate::type", "region");
        if (a_static) attr("a.r", "simulate::mass", "0");
        attr("scene", "simulate::gravity", "<0,0,0>");
        if (grid_radius) attr("scene", "simulate::grid_radius", grid_radius);
        PathHolder p(path("scene"));
        return std::make_unique<PhysicsWorld>(dbip_, p.p, false);
    }
    // Every contact manifold after one collision pass.
    static std::vector<btPersistentManifold *> manifolds(PhysicsWorld &w) {
        w.dynamics_world().performDiscreteCollisionDetection();
        btDispatcher *d = w.dynamics_world().getDispatcher();
        std::vector<btPersistentManifold *> out;
        for (int i = 0; i < d->getNumManifolds(); ++i) out.push_back(d->getManifoldByIndexInternal(i));
        return out;
    }
};

// The manifold's normal in the frame of the bodies as written: from the body of `solid` B's
// toward A's (Bullet's convention), turned so that it reads from the second named body toward
// the first whichever order Bullet took them in.
btVector3 normal_between(const btPersistentManifold &m, int i, const char *first_origin_solid) {
    const auto *a = btRigidBody::upcast(m.getBody0());
    const auto *state = static_cast<const simulate::RtMotionState *>(a->getMotionState());
    const bool first_is_a =
        std::string(DB_FULL_PATH_CUR_DIR(&state->path())->d_namep) == first_origin_solid;
    const btVector3 n = m.getContactPoint(i).m_normalWorldOnB;
    return first_is_a ? n : -n;
}

TEST_F(SimContacts, OverlappingBodiesGetTheNormalThatSeparatesThem) {
    // Two unit boxes 10 mm into each other, at rest: the normal comes from the geometry, points
    // from B toward A, and every contact is 10 mm deep on B's surface; the contacts stand for
    // the whole face, as many on each side of its middle. (Side by side, A's bottom also lies
    // in B over 1/70 of the side face's area and tips the normal by as much.)
    struct Case {
        const char *name;
        std::array<double, 3> b_lo, b_hi;
        btVector3 b_to_a;       // for the pair (a.r, b.r)
        double tilt;            // of the normal
        btVector3 face_middle;  // of the overlap, metres
    } cases[] = {
        {"stacked", {-500, -500, 990}, {500, 500, 1990}, btVector3(0, 0, -1), 1e-9,
         btVector3(0, 0, 0.995)},
        {"side by side, lower", {490, -500, -300}, {1490, 500, 700}, btVector3(-1, 0, 0), 0.015,
         btVector3(0.495, 0, 0.35)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        box("a.s", {-500, -500, 0}, {500, 500, 1000});
        box("b.s", c.b_lo, c.b_hi);
        auto w = world();
        const auto found = manifolds(*w);
        ASSERT_EQ(found.size(), 1u);
        btPersistentManifold *m = found[0];
        ASSERT_GT(m->getNumContacts(), 0);
        ASSERT_LE(m->getNumContacts(), 4);
        btVector3 mean(0, 0, 0);
        for (int i = 0; i < m->getNumContacts(); ++i) {
            const btManifoldPoint &pt = m->getContactPoint(i);
            EXPECT_NEAR((normal_between(*m, i, "a.r") - c.b_to_a).length(), 0.0, c.tilt);
            EXPECT_NEAR(pt.getDistance(), -0.01, 1e-5);
            mean += (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) / 2;
        }
        mean /= m->getNumContacts();
        const btVector3 across = c.face_middle - mean;
        EXPECT_LT((across - across.dot(c.b_to_a) * c.b_to_a).length(), 1e-3);
    }
}

TEST_F(SimContacts, NormalDoesNotFollowTheVelocity) {
    // A ball 5 mm into a static floor, moving down, up or sideways (the noise of a body at
    // rest): the normal always pushes the ball up out of the floor.
    const btVector3 velocities[] = {btVector3(0, 0, -3), btVector3(0, 0, 0.01),
                                    btVector3(0.02, -0.01, 0), btVector3(0, 0, 0)};
    for (const btVector3 &v : velocities) {
        SCOPED_TRACE(testing::Message() << v.x() << " " << v.y() << " " << v.z());
        TearDown();
        SetUp();
        box("a.s", {-2000, -2000, -200}, {2000, 2000, 0});
        sphere("b.s", {0, 0, 95}, 100);
        auto w = world(true);
        for (auto *r : w->bodies())
            if (r->dynamic()) r->body.setLinearVelocity(v);
        const auto found = manifolds(*w);
        ASSERT_EQ(found.size(), 1u);
        btPersistentManifold *m = found[0];
        ASSERT_GT(m->getNumContacts(), 0);
        for (int i = 0; i < m->getNumContacts(); ++i) {
            // From the ball toward the floor... read as from the floor (B) toward the ball (A).
            EXPECT_NEAR((normal_between(*m, i, "b.r") - btVector3(0, 0, 1)).length(), 0.0, 1e-9);
            EXPECT_NEAR(m->getContactPoint(i).getDistance(), -0.005, 1e-4);
        }
    }
}

TEST_F(SimContacts, BodyJustAboveAnotherGetsContactsAtItsDistance) {
    // A box hovering 1 mm over a static floor: contacts at +1 mm let the solver stop it on the
    // floor instead of after it has gone in.
    box("a.s", {-2000, -2000, -200}, {2000, 2000, 0});
    box("b.s", {-100, -100, 1}, {100, 100, 201});
    auto w = world(true);
    // The boxes do not overlap; the pair exists while they are within Bullet's reach.
    const auto found = manifolds(*w);
    ASSERT_EQ(found.size(), 1u);
    btPersistentManifold *m = found[0];
    ASSERT_EQ(m->getNumContacts(), 4);
    for (int i = 0; i < m->getNumContacts(); ++i)
        EXPECT_NEAR(m->getContactPoint(i).getDistance(), 0.001, 1e-6);
}

TEST_F(SimContacts, NoOverlapAlongAnyRayGivesNoContact) {
    // Spheres whose boxes overlap at a corner region that neither sphere reaches.
    sphere("a.s", {0, 0, 0}, 500);
    sphere("b.s", {900, 900, 0}, 500);
    auto w = world();
    const auto found = manifolds(*w);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->getNumContacts(), 0);
}

TEST_F(SimContacts, BoxesMeetingAtACornerAddNothing) {
    box("a.s", {0, 0, 0}, {1000, 1000, 1000});
    box("b.s", {1000, 1000, 1000}, {2000, 2000, 2000});
    auto w = world();
    for (auto *m : manifolds(*w)) EXPECT_EQ(m->getNumContacts(), 0);
}

TEST_F(SimContacts, GridRadiusSetsTheRayCount) {
    struct Case {
        const char *radius;
        size_t min_rays, max_rays;
    } cases[] = {{"1", 1, 1}, {"10", 250, 330}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radius);
        TearDown();
        SetUp();
        box("a.s", {-500, -500, 0}, {500, 500, 1000});
        box("b.s", {-500, -500, 990}, {500, 500, 1990});
        auto w = world(false, c.radius);
        // One sub-step with the rays drawn: one drawn line per ray of the grid.
        w->step(1.0 / 60.0, 4);
        const size_t lines = objects_with_prefix("RtDebugDraw::line").size();
        EXPECT_GE(lines, c.min_rays);
        EXPECT_LE(lines, c.max_rays);
    }
}

TEST(SimOverlapHandler, BadCallsAreFatal) {
    application ap;
    std::memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    partition pp, head;
    std::memset(&pp, 0, sizeof(pp));
    std::memset(&head, 0, sizeof(head));
    pp.pt_magic = PT_MAGIC;
    head.pt_magic = PT_HD_MAGIC;
    zu_ptbl table;
    zu_ptbl_init(&table, 4, "regions");
    EXPECT_DEATH(simulate::overlap_handler(nullptr, &pp, &table, &head), "missing argument");
    EXPECT_DEATH(simulate::overlap_handler(&ap, &pp, nullptr, &head), "missing argument");
    EXPECT_DEATH(simulate::overlap_handler(&ap, &pp, &table, &head), "unexpected region table length");
    zu_ptbl_free(&table);
}

}  // namespace
