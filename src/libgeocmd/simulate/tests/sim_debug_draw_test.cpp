// Debug drawing written as primitive objects of the database.

#include "sim_fixture.h"

#include <tracer/prim/arb8.h>
#include <tracer/prim/ell.h>
#include <tracer/prim/tgc.h>
#include <zn/vmath.h>

namespace {

// Draws through simulate::RtDebugDraw into a fresh in-memory database and reads the result back as
// primitives with a colour attribute. Drawing input is in metres with colour parts from 0 to 1,
// while the stored objects are in millimetres with colours from 0 to 255. Objects are found by
// name prefix, so a test that draws several cases rebuilds the database between them, and makes
// its drawer only after that because the drawer is given the current database pointer.
class SimDebugDraw : public SimDb {
protected:
    // The one object of a kind, or fails the test.
    std::string only(const std::string &kind) {
        const auto names = objects_with_prefix("RtDebugDraw::" + kind);
        EXPECT_EQ(names.size(), 1u) << kind;
        // EXPECT_EQ does not stop the function, so an empty list has to leave here before names[0]
        // is read.
        if (names.empty()) return "";
        const std::string &n = names[0];
        EXPECT_EQ(n.substr(n.size() - 2), ".s");
        // The prefix "RtDebugDraw::" has 13 characters and ".s" has 2, hence 15. For
        // "RtDebugDraw::aabb7.s", 20 long, this takes 1 character from position 17: "7".
        const std::string digits = n.substr(13 + kind.size(), n.size() - 15 - kind.size());
        EXPECT_FALSE(digits.empty());
        EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << n;
        return n;
    }
    // T must be the struct that belongs to id, since the cast checks nothing. The copy is shallow
    // and outlives the freed original, so T must hold its values inline, as the arb, ell and tgc
    // structs do.
    template <class T> T internal(const std::string &name, int id) {
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        EXPECT_EQ(rt_db_get_internal(&ip, dir(name.c_str()), dbip_, nullptr), id);
        T out = *static_cast<T *>(ip.idb_ptr);
        rt_db_free_internal(&ip);
        return out;
    }
};

TEST_F(SimDebugDraw, AabbIsABoxInMillimetresWithItsColour) {
    // Corners given in either order must yield the same box.
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "in order");
        TearDown();
        SetUp();
        simulate::RtDebugDraw draw(dbip_);
        const btVector3 a(-1, -2, -3), b(1, 2, 3);
        draw.drawAabb(swapped ? b : a, swapped ? a : b, btVector3(1, 0, 0));
        const std::string name = only("aabb");
        EXPECT_EQ(get_attr(name.c_str(), "color"), "255 0 0");
        const rt_arb_internal arb = internal<rt_arb_internal>(name, ID_ARB8);
        point_t lo = {INFINITY, INFINITY, INFINITY}, hi = {-INFINITY, -INFINITY, -INFINITY};
        // Taking the extremes of the vertices keeps the check independent of the order in which
        // the box stores them.
        for (const auto &pt : arb.pt) {
            VMIN(lo, pt);
            VMAX(hi, pt);
        }
        EXPECT_DOUBLE_EQ(lo[X], -1000);
        EXPECT_DOUBLE_EQ(lo[Y], -2000);
        EXPECT_DOUBLE_EQ(lo[Z], -3000);
        EXPECT_DOUBLE_EQ(hi[X], 1000);
        EXPECT_DOUBLE_EQ(hi[Y], 2000);
        EXPECT_DOUBLE_EQ(hi[Z], 3000);
    }
}

TEST_F(SimDebugDraw, ContactPointIsASphereAndALine) {
    struct Case {
        const char *name;
        double distance;
        double radius;     // mm
        double line_z;     // mm, height vector of the normal line
    } cases[] = {{"apart", 0.002, 0.2, 2.0}, {"penetrating", -0.002, 0.2, -2.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        simulate::RtDebugDraw draw(dbip_);
        draw.drawContactPoint(btVector3(0.1, 0.2, 0.3), btVector3(0, 0, 1), c.distance, 0,
                              btVector3(1, 1, 0));
        const std::string sph = only("contact");
        EXPECT_EQ(get_attr(sph.c_str(), "color"), "255 255 0");
        const rt_ell_internal ell = internal<rt_ell_internal>(sph, ID_ELL);
        EXPECT_NEAR(ell.V[X], 100, 1e-9);
        EXPECT_NEAR(ell.V[Y], 200, 1e-9);
        EXPECT_NEAR(ell.V[Z], 300, 1e-9);
        EXPECT_NEAR(MAGNITUDE(ell.A), c.radius, 1e-12);
        const std::string line = only("line");
        const rt_tgc_internal tgc = internal<rt_tgc_internal>(line, ID_TGC);
        EXPECT_NEAR(tgc.V[Z], 300, 1e-9);
        EXPECT_NEAR(tgc.H[Z], c.line_z, 1e-9);
        EXPECT_NEAR(tgc.H[X], 0, 1e-12);
        EXPECT_EQ(get_attr(line.c_str(), "color"), "255 255 0");
    }
}

TEST_F(SimDebugDraw, WritesNothingForEmptyDrawings) {
    simulate::RtDebugDraw draw(dbip_);
    draw.draw3dText(btVector3(0, 0, 0), "text");
    draw.clearLines();
    draw.flushLines();
    // A contact at distance 0 and a line whose ends coincide have nothing to show.
    draw.drawContactPoint(btVector3(1, 1, 1), btVector3(0, 0, 1), 0.0, 0, btVector3(1, 1, 0));
    draw.drawLine(btVector3(1, 2, 3), btVector3(1, 2, 3), btVector3(1, 1, 1));
    EXPECT_TRUE(objects_with_prefix("RtDebugDraw::").empty());
    EXPECT_EQ(draw.getDebugMode(), 0);
    draw.setDebugMode(draw.getDebugMode() | 8);
    EXPECT_EQ(draw.getDebugMode(), 8);
}

TEST_F(SimDebugDraw, NamesNeverCollide) {
    simulate::RtDebugDraw draw(dbip_);
    // Identical arguments leave only the name to tell the boxes apart; a reused name would give
    // fewer than 20 objects.
    for (int i = 0; i < 20; ++i) draw.drawAabb(btVector3(0, 0, 0), btVector3(1, 1, 1), btVector3(0.5, 0.5, 0.5));
    const auto names = objects_with_prefix("RtDebugDraw::aabb");
    EXPECT_EQ(names.size(), 20u);
    // 0.5 * 255 is 127.5, so the colour is rounded, not cut off to 127. Which box comes first does
    // not matter, as they share one colour.
    EXPECT_EQ(get_attr(names[0].c_str(), "color"), "128 128 128");
}

TEST_F(SimDebugDraw, DefaultColoursAreBullets) {
    simulate::RtDebugDraw draw(dbip_);
    EXPECT_EQ(draw.getDefaultColors().m_aabb, btVector3(1, 0, 0));
    EXPECT_EQ(draw.getDefaultColors().m_contactPoint, btVector3(1, 1, 0));
    btIDebugDraw::DefaultColors colors;
    colors.m_aabb = btVector3(0, 0, 1);
    draw.setDefaultColors(colors);
    EXPECT_EQ(draw.getDefaultColors().m_aabb, btVector3(0, 0, 1));
}

TEST_F(SimDebugDraw, BadColourAndMissingTextAreFatal) {
    simulate::RtDebugDraw draw(dbip_);
    // One part above 1 and, below, one under 0 cover both ends of the range. EXPECT_DEATH runs the
    // call in a child process, so this test carries on with its own drawer.
    EXPECT_DEATH(draw.drawAabb(btVector3(0, 0, 0), btVector3(1, 1, 1), btVector3(1.5, 0, 0)),
                 "invalid color");
    EXPECT_DEATH(draw.drawLine(btVector3(0, 0, 0), btVector3(1, 1, 1), btVector3(0, -0.1, 0)),
                 "invalid color");
    EXPECT_DEATH(draw.reportErrorWarning(nullptr), "missing argument");
}

}  // namespace
