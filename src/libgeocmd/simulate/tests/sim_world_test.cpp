// The simulation world: finding the bodies, their attributes, stepping and plot files.

#include "sim_fixture.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

using simulate::InvalidSimulationError;
using simulate::PhysicsWorld;

namespace {

class SimWorld : public SimDb {
protected:
    // scene -> a.r (box, 1 m) and b.r (sphere 100 mm radius), neither marked.
    void two_bodies() {
        box("a.s", {-500, -500, -500}, {500, 500, 500});
        sphere("b.s", {0, 0, 2000}, 100);
        comb("a.r", {"a.s"});
        comb("b.r", {"b.s"});
        comb("scene", {"a.r", "b.r"});
        attr("a.r", "simulate::type", "region");
        attr("b.r", "simulate::type", "region");
    }
    // scene -> floor.r (a static floor 4 m wide, top at z = 0) and region over the solid; the
    // solid is written by the caller.
    void floor_scene(const char *region, const char *solid) {
        box("floor.s", {-2000, -2000, -200}, {2000, 2000, 0});
        comb("floor.r", {"floor.s"});
        comb(region, {solid});
        comb("scene", {"floor.r", region});
        attr("floor.r", "simulate::type", "region");
        attr("floor.r", "simulate::mass", "0");
        attr(region, "simulate::type", "region");
    }
    std::string build(const char *root = "scene", bool resume = false) {
        PathHolder p(path(root));
        return error_of([&] { PhysicsWorld world(dbip_, p.p, resume); });
    }
    std::unique_ptr<PhysicsWorld> world(const char *root = "scene", bool resume = false) {
        PathHolder p(path(root));
        return std::make_unique<PhysicsWorld>(dbip_, p.p, resume);
    }
    static const simulate::BodyRecord *named(const PhysicsWorld &w, const char *name) {
        for (const auto *r : w.bodies())
            if (std::string(DB_FULL_PATH_CUR_DIR(&r->motion_state.path())->d_namep) == name) return r;
        return nullptr;
    }
};

TEST_F(SimWorld, RefusesBadScenes) {
    struct Case {
        const char *name;
        std::function<void(SimWorld &)> setup;
        const char *error;
    } cases[] = {
        {"sound", [](SimWorld &) {}, "<no error>"},
        {"nested regions",
         [](SimWorld &t) {
             t.comb("outer", {"a.r"});
             t.attr("outer", "simulate::type", "region");
             t.comb("scene2", {"outer"});
         },
         "nested objects with simulate::type=region"},
        {"mass below a region",
         [](SimWorld &t) {
             t.comb("inner", {"a.s"});
             t.attr("inner", "simulate::mass", "3");
             t.comb("a2.r", {"inner"});
             t.attr("a2.r", "simulate::type", "region");
             t.comb("scene2", {"a2.r"});
         },
         "simulation attributes set on objects that are not simulate::type=region"},
        {"roi_proxy yes", [](SimWorld &t) { t.attr("a.r", "simulate::roi_proxy", "yes"); },
         "invalid roi_proxy value \"yes\" (expected \"0\", \"1\", \"true\", or \"false\") at 'a.r'"},
        // An object whose type is not "region" is not a body: its attribute is misplaced.
        {"type", [](SimWorld &t) { t.attr("a.r", "simulate::type", "body"); },
         "simulation attributes set on objects that are not simulate::type=region"},
        {"mass text", [](SimWorld &t) { t.attr("b.r", "simulate::mass", "heavy"); }, "invalid mass at 'b.r'"},
        {"negative mass", [](SimWorld &t) { t.attr("b.r", "simulate::mass", "-1"); }, "invalid mass at 'b.r'"},
        {"velocity", [](SimWorld &t) { t.attr("b.r", "simulate::linear_velocity", "<1,2>"); }, "invalid vector"},
        {"unknown", [](SimWorld &t) { t.attr("b.r", "simulate::colour", "red"); },
         "invalid attribute 'simulate::colour' at 'b.r'"},
        {"scene type", [](SimWorld &t) { t.attr("scene", "simulate::type", "scene"); },
         "invalid scene attribute 'simulate::type' at 'scene'"},
        {"scene gravity", [](SimWorld &t) { t.attr("scene", "simulate::gravity", "down"); }, "invalid vector"},
        {"grid radius 0", [](SimWorld &t) { t.attr("scene", "simulate::grid_radius", "0"); }, "<no error>"},
        {"grid radius -1", [](SimWorld &t) { t.attr("scene", "simulate::grid_radius", "-1"); },
         "invalid grid_radius at 'scene'"},
        {"grid radius 2.5", [](SimWorld &t) { t.attr("scene", "simulate::grid_radius", "2.5"); },
         "invalid grid_radius at 'scene'"},
        {"grid radius ten", [](SimWorld &t) { t.attr("scene", "simulate::grid_radius", "ten"); },
         "invalid grid_radius at 'scene'"},
        {"grid radius too large", [](SimWorld &t) { t.attr("scene", "simulate::grid_radius", "4294967296"); },
         "invalid grid_radius at 'scene'"},
        {"root as body",
         [](SimWorld &t) {
             t.comb("scene2", {"a.s"});
             t.attr("scene2", "simulate::type", "region");
         },
         "invalid path"},
        {"shared parent", [](SimWorld &t) { t.comb("other", {"scene"}); },
         "root 'scene' is referenced elsewhere"},
        {"empty scene", [](SimWorld &t) { t.comb("scene2", std::vector<const char *>{}); },
         "no regions found"},
        {"thin box",
         [](SimWorld &t) {
             t.box("thin.s", {0, 0, 0}, {100, 100, 0.3});
             t.comb("scene2", {"thin.s"});
         },
         "dimensions are too extreme for Bullet at 'thin.s'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        two_bodies();
        c.setup(*this);
        const bool second = dir("scene2") != nullptr;
        EXPECT_EQ(build(second ? "scene2" : "scene"), c.error);
        // Whatever happened, the region flags are back as they were.
        EXPECT_FALSE(dir("a.r")->d_flags & RT_DIR_REGION);
        EXPECT_EQ(get_attr("a.r", "region"), "<unset>");
    }
}

TEST_F(SimWorld, PlainPrimitivesAreBodiesOfMassOne) {
    box("p1", {0, 0, 0}, {100, 100, 100});
    sphere("p2", {500, 0, 0}, 50);
    comb("g", {"p1", "p2"});
    comb("scene", {"g"});
    auto w = world();
    ASSERT_EQ(w->bodies().size(), 2u);
    for (const auto *r : w->bodies()) {
        EXPECT_TRUE(r->dynamic());
        EXPECT_DOUBLE_EQ(1.0 / r->body.getInvMass(), 1.0);
        EXPECT_NE(r->region_shape, nullptr);
    }
    // The box of p2 is its sphere's, in metres, centred on the body.
    const auto *p2 = named(*w, "p2");
    ASSERT_NE(p2, nullptr);
    EXPECT_NEAR(p2->body.getWorldTransform().getOrigin().x(), 0.5, 1e-9);
    EXPECT_NEAR(p2->region_shape->half_extents().x(), 0.05, 1e-9);
}

TEST_F(SimWorld, ProxyAndVelocityAttributes) {
    two_bodies();
    attr("a.r", "simulate::mass", "0");
    attr("b.r", "simulate::mass", "2");
    attr("b.r", "simulate::roi_proxy", "1");
    attr("b.r", "simulate::linear_velocity", " < 1 , 0 , 0 > ");
    attr("b.r", "simulate::angular_velocity", "<0,0,3>");
    attr("b.r", "simulate::state_linear_velocity", "<0,5,0>");
    {
        auto w = world();
        const auto *a = named(*w, "a.r");
        const auto *b = named(*w, "b.r");
        ASSERT_TRUE(a && b);
        EXPECT_FALSE(a->dynamic());
        EXPECT_NE(a->proxy_shape, nullptr);
        // The first region of interest is 100 m wide around the centre, clipped to the box.
        EXPECT_NEAR(a->proxy_shape->region_max().x(), 0.5, 1e-9);
        EXPECT_EQ(b->proxy_shape, nullptr);
        EXPECT_DOUBLE_EQ(1.0 / b->body.getInvMass(), 2.0);
        EXPECT_EQ(b->body.getLinearVelocity(), btVector3(1, 0, 0));
        EXPECT_EQ(b->body.getAngularVelocity(), btVector3(0, 0, 3));
    }
    {
        // Resuming takes the stored linear velocity; the angular one stays the initial one.
        auto w = world("scene", true);
        const auto *b = named(*w, "b.r");
        EXPECT_EQ(b->body.getLinearVelocity(), btVector3(0, 5, 0));
        EXPECT_EQ(b->body.getAngularVelocity(), btVector3(0, 0, 3));
    }
    attr("a.r", "simulate::roi_proxy", "0");
    auto w = world();
    const auto *a = named(*w, "a.r");
    EXPECT_EQ(a->proxy_shape, nullptr);
    EXPECT_NE(a->region_shape, nullptr);
    EXPECT_FALSE(a->dynamic());
}

TEST_F(SimWorld, RegionFlagsHoldWhileTheWorldLives) {
    two_bodies();
    {
        auto w = world();
        EXPECT_TRUE(dir("a.r")->d_flags & RT_DIR_REGION);
        EXPECT_TRUE(dir("b.r")->d_flags & RT_DIR_REGION);
    }
    EXPECT_FALSE(dir("a.r")->d_flags & RT_DIR_REGION);
    EXPECT_FALSE(dir("b.r")->d_flags & RT_DIR_REGION);
}

// Counts the colour commands (with their colours) and move/continue commands of a plot3 file.
struct PlotCounts {
    std::vector<std::array<int, 3>> colours;
    std::vector<int> strokes;  // per colour
};

PlotCounts read_plot(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PlotCounts out;
    for (size_t i = 0; i < bytes.size();) {
        const char c = bytes[i++];
        if (c == 'C') {
            out.colours.push_back({(unsigned char)bytes[i], (unsigned char)bytes[i + 1],
                                   (unsigned char)bytes[i + 2]});
            out.strokes.push_back(0);
            i += 3;
        } else if (c == 'O' || c == 'Q') {
            if (!out.strokes.empty()) ++out.strokes.back();
            i += 24;
        } else {
            ADD_FAILURE() << "unexpected plot command " << int(c);
            break;
        }
    }
    return out;
}

TEST_F(SimWorld, PlotFileHoldsOneBoxPerBody) {
    two_bodies();
    attr("a.r", "simulate::mass", "0");
    auto w = world();
    const std::string file = testing::TempDir() + "sim_plot_0001.pl";
    w->write_plot(file);
    const PlotCounts counts = read_plot(file);
    ASSERT_EQ(counts.colours.size(), 2u);
    std::vector<std::array<int, 3>> expected;
    for (const auto *r : w->bodies())
        expected.push_back(r->dynamic() ? std::array<int, 3>{0, 200, 0} : std::array<int, 3>{255, 0, 0});
    EXPECT_EQ(counts.colours, expected);
    EXPECT_EQ(counts.strokes, (std::vector<int>{18, 18}));
    std::remove(file.c_str());
    EXPECT_EQ(error_of([&] { w->write_plot("/nonexistent-dir/x.pl"); }),
              "failed to open plot file '/nonexistent-dir/x.pl': No such file or directory");
}

TEST_F(SimWorld, SphereFallsOntoTheFloorAndComesToRest) {
    // A sphere of radius 100 mm whose bottom is 1 m above the floor.
    sphere("ball.s", {0, 0, 1100}, 100);
    floor_scene("ball.r", "ball.s");
    auto w = world();
    const int steps = 20;
    double centre_z = 1100.0, lowest = INFINITY, highest = -INFINITY;
    for (int i = 0; i < steps; ++i) {
        attr("ball.r", "simulate::state_linear_velocity", "unset");
        w->step(1.0 / steps, i >= steps / 2 ? 2 : 0);
        const std::string v = get_attr("ball.r", "simulate::state_linear_velocity");
        EXPECT_NO_THROW(simulate::parse_vector(v)) << "step " << i << ": " << v;
        // Where the member matrix now puts the sphere's centre (0, 0, 1100).
        const std::array<double, 16> m = member_matrix("scene", "ball.r");
        centre_z = m[10] * 1100.0 + m[11];
        if (i >= steps - 5) {
            lowest = std::min(lowest, centre_z);
            highest = std::max(highest, centre_z);
        }
        if (i == 2) {
            EXPECT_LT(centre_z, 1050.0);  // falling
        }
    }
    // The ball came down by about a metre and rests on the floor: its centre stays a radius
    // above the floor's top and hardly moves over the last quarter second.
    EXPECT_NEAR(centre_z, 100.0, 1.0);
    EXPECT_LT(highest - lowest, 1.0);
    const std::string v = get_attr("ball.r", "simulate::state_linear_velocity");
    EXPECT_LT(simulate::parse_vector(v).length(), 0.5) << v;
    // Contacts were found by rays and drawn.
    EXPECT_FALSE(objects_with_prefix("RtDebugDraw::contact").empty());
    // The static floor has no velocity attributes.
    EXPECT_EQ(get_attr("floor.r", "simulate::state_linear_velocity"), "<unset>");
}

TEST_F(SimWorld, DroppedBodiesComeToRestOnTheFloorWhereTheyLanded) {
    // Each body falls 200 mm onto a static floor (top at z = 0) away from the floor's centre
    // and is watched for a second: it must end resting on the floor, not in it, where it
    // landed and without spin.
    struct Case {
        const char *name;
        std::function<void(SimWorld &)> make;  // the body's solid "body.s"
        double bottom;                         // its lowest z as written
    } cases[] = {
        {"sphere", [](SimWorld &t) { t.sphere("body.s", {300, -200, 300}, 100); }, 200},
        {"cube", [](SimWorld &t) { t.box("body.s", {250, -250, 200}, {350, -150, 300}); }, 200},
        {"upright cylinder",
         [](SimWorld &t) {
             const point_t base = {300, -200, 200};
             const vect_t h = {0, 0, 150};
             ASSERT_EQ(mk_rcc(t.wdbp_, "body.s", base, h, 80), 0);
         },
         200},
    };
    // The second, as one step (60 sub-steps) and as ten.
    for (const Case &c : cases) {
        for (const int steps : {1, 10}) {
            SCOPED_TRACE(testing::Message() << c.name << ", " << steps << " steps");
            TearDown();
            SetUp();
            c.make(*this);
            floor_scene("body.r", "body.s");
            auto w = world();
            for (int i = 0; i < steps; ++i) w->step(1.0 / steps, 0);
            // Where the member matrix now takes the body's lowest point and its axis.
            const std::array<double, 16> m = member_matrix("scene", "body.r");
            const double x = m[3] + m[0] * 300 + m[1] * -200 + m[2] * c.bottom;
            const double y = m[7] + m[4] * 300 + m[5] * -200 + m[6] * c.bottom;
            const double z = m[11] + m[8] * 300 + m[9] * -200 + m[10] * c.bottom;
            EXPECT_NEAR(z, 0.0, 0.5);
            EXPECT_NEAR(x, 300.0, 1.0);
            EXPECT_NEAR(y, -200.0, 1.0);
            EXPECT_NEAR(m[10], 1.0, 1e-5) << "still upright";
            const btVector3 spin =
                simulate::parse_vector(get_attr("body.r", "simulate::state_angular_velocity"));
            const btVector3 v =
                simulate::parse_vector(get_attr("body.r", "simulate::state_linear_velocity"));
            // Still only to within the solver's last corrections.
            EXPECT_LT(spin.length(), 5e-3);
            EXPECT_LT(v.length(), 5e-3);
        }
    }
}

}  // namespace
