// Contacts between simulated bodies, found by rays through the overlap of their boxes.

#include "sim_fixture.h"

#include <tracer/raytrace.h>

#include <cstring>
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

TEST_F(SimContacts, TouchingBodiesAtRestGetTheNormalFromAToB) {
    // Two unit boxes, the upper one 10 mm into the lower one.
    box("a.s", {-500, -500, 0}, {500, 500, 1000});
    box("b.s", {-500, -500, 990}, {500, 500, 1990});
    auto w = world();
    const auto found = manifolds(*w);
    ASSERT_EQ(found.size(), 1u);
    btPersistentManifold *m = found[0];
    ASSERT_GT(m->getNumContacts(), 0);
    const btVector3 expected =
        (m->getBody1()->getWorldTransform().getOrigin() - m->getBody0()->getWorldTransform().getOrigin())
            .normalized();
    for (int i = 0; i < m->getNumContacts(); ++i) {
        const btManifoldPoint &pt = m->getContactPoint(i);
        EXPECT_NEAR((pt.m_normalWorldOnB - expected).length(), 0.0, 1e-12);
        // Each stretch that lies in both boxes is 10 mm long.
        EXPECT_NEAR(pt.getDistance(), -0.01, 1e-6);
        EXPECT_NEAR(std::fabs(pt.getPositionWorldOnB().z()), 1.0 - (expected.z() > 0 ? 0.01 : 0.0), 0.011);
    }
}

TEST_F(SimContacts, FallingBodyGetsTheOppositeOfItsMotion) {
    box("a.s", {-2000, -2000, -200}, {2000, 2000, 0});
    sphere("b.s", {0, 0, 90}, 100);
    auto w = world(true);
    for (auto *r : w->bodies())
        if (r->dynamic()) r->body.setLinearVelocity(btVector3(0, 0, -3));
    const auto found = manifolds(*w);
    ASSERT_EQ(found.size(), 1u);
    btPersistentManifold *m = found[0];
    ASSERT_GT(m->getNumContacts(), 0);
    // The falling ball's motion is (0, 0, -1): as A the normal is +z, as B it is -z.
    const bool ball_is_a = btRigidBody::upcast(m->getBody0())->getInvMass() != 0;
    for (int i = 0; i < m->getNumContacts(); ++i)
        EXPECT_NEAR(m->getContactPoint(i).m_normalWorldOnB.z(), ball_is_a ? 1.0 : -1.0, 1e-12);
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
