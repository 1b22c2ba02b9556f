// 3ptarb and rfarb: the dialogue, the refusals and the slab they build.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>

#include "../geocmd_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

class SlabTest : public geocmd_test::GedWithDb {
protected:
    // The eight vertices of a stored ARB8.
    std::vector<std::vector<double>> vertices(const char *name) {
        std::vector<std::vector<double>> out;
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return out;
        rt_db_internal in;
        if (rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) != ID_ARB8) return out;
        auto *arb = static_cast<rt_arb_internal *>(in.idb_ptr);
        for (auto &p : arb->pt) out.push_back({p[0], p[1], p[2]});
        rt_db_free_internal(&in);
        return out;
    }
    void expect_vertices(const char *name, const std::vector<std::vector<double>> &want) {
        auto got = vertices(name);
        ASSERT_EQ(got.size(), want.size()) << name;
        for (size_t i = 0; i < want.size(); ++i)
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[i][k], want[i][k], 1e-12) << name << " v" << i + 1;
    }
};

TEST_F(SlabTest, ThreePointDialogue) {
    std::vector<const char *> words = {"3ptarb"};
    const char *answers[] = {"f", "0", "0", "0", "1", "0", "0", "0", "1", "0", "z", "1", "1", "2"};
    const char *prompts[] = {
        "Enter name for this arb: ",      "Enter X, Y, Z for point 1: ",
        "Enter Y, Z: ",                   "Enter Z: ",
        "Enter X, Y, Z for point 2: ",    "Enter Y, Z: ",
        "Enter Z: ",                      "Enter X, Y, Z for point 3: ",
        "Enter Y, Z: ",                   "Enter Z: ",
        "Enter coordinate to solve for (x, y, or z): ", "Enter the X, Y coordinate values: ",
        "Enter the Y coordinate value: ", "Enter thickness for this arb: ",
    };
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(run(gedp_, words), GED_MORE) << i;
        EXPECT_EQ(result_of(gedp_), prompts[i]) << i;
        words.push_back(answers[i]);
    }
    ASSERT_EQ(run(gedp_, words), GED_OK) << result_of(gedp_);
    EXPECT_EQ(result_of(gedp_), "");
    expect_vertices("f", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                          {0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2}});
    words.push_back("extra");
    EXPECT_EQ(run(gedp_, words), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Usage: 3ptarb name x1 y1 z1 x2 y2 z2 x3 y3 z3 coord c1 c2 th");
}

TEST_F(SlabTest, ThreePointRefusals) {
    struct Case {
        std::vector<const char *> words;
        const char *message;
    };
    const Case cases[] = {
        {{"3ptarb", "c", "0", "0", "0", "1", "1", "1", "2", "2", "2"}, "3ptarb: points are collinear\n"},
        // A face in z = 0 runs along x: x cannot be solved from y and z.
        {{"3ptarb", "c", "0", "0", "0", "1", "0", "0", "0", "1", "0", "x", "1", "1", "2"},
         "3ptarb: X not unique in this face\n"},
        {{"3ptarb", "c", "0", "0", "0", "1", "0", "0", "0", "1", "0", "w"},
         "3ptarb: coordinate must be x, y, or z\n"},
        {{"3ptarb", "c", "0", "0", "0", "1", "0", "0", "0", "1", "0", "z", "1", "1", "0"},
         "3ptarb: thickness = 0.0\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(gedp_, c.words), GED_ERROR) << c.message;
        EXPECT_EQ(result_of(gedp_), c.message);
    }
    EXPECT_EQ(db_lookup(gedp_->dbip, "c", 0), nullptr);
    ASSERT_EQ(run(gedp_, {"make", "taken", "sph"}), GED_OK);
    EXPECT_EQ(run(gedp_, {"3ptarb", "taken"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "taken already exists.");
}

TEST_F(SlabTest, ThreePointLengthsAreInLocalUnits) {
    gedp_->dbip->dbi_local2base = 25.4;
    ASSERT_EQ(run(gedp_, {"3ptarb", "i", "0", "0", "0", "1", "0", "0", "0", "1", "0", "z", "1", "1", "-1"}),
              GED_OK);
    auto v = vertices("i");
    ASSERT_EQ(v.size(), 8u);
    EXPECT_NEAR(v[3][0], 25.4, 1e-12);
    EXPECT_NEAR(v[7][2], -25.4, 1e-12);
}

TEST_F(SlabTest, RotationFallbackFace) {
    ASSERT_EQ(run(gedp_, {"rfarb", "g", "0", "0", "0", "0", "0", "x", "1", "0", "x", "1", "1", "x", "0",
                          "1", "2"}),
              GED_OK)
        << result_of(gedp_);
    EXPECT_EQ(result_of(gedp_), "");
    expect_vertices("g", {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1},
                          {2, 0, 0}, {2, 1, 0}, {2, 1, 1}, {2, 0, 1}});
    // A face tilted by 90 degrees of fallback lies in z = const.
    ASSERT_EQ(run(gedp_, {"rfarb", "t", "0", "0", "5", "0", "90", "z", "1", "0", "z", "1", "1", "z", "0",
                          "1", "1"}),
              GED_OK);
    auto v = vertices("t");
    ASSERT_EQ(v.size(), 8u);
    EXPECT_NEAR(v[2][2], 5, 1e-9);
    EXPECT_NEAR(v[6][2], 6, 1e-9);
}

TEST_F(SlabTest, RotationFallbackRefusals) {
    const char *usage = "Usage: rfarb name pX pY pZ rA fbA c X Y c X Y c X Y th";
    EXPECT_EQ(run(gedp_, {"rfarb"}), GED_HELP);
    EXPECT_EQ(result_of(gedp_), usage);
    EXPECT_EQ(run(gedp_, {"rfarb", "g", "0", "0", "0", "0", "0", "x", "1", "0", "x", "1", "1", "x", "0"}),
              GED_ERROR);
    EXPECT_EQ(result_of(gedp_), usage);

    struct Case {
        std::vector<const char *> words;
        const char *message;
    };
    const Case cases[] = {
        {{"rfarb", "g", "0", "0", "0", "0", "0", "y", "1", "0", "x", "1", "1", "x", "0", "1", "2"},
         "Y not unique in this face\n"},
        {{"rfarb", "g", "0", "0", "0", "0", "0", "x", "1", "0", "z", "1", "1", "x", "0", "1", "2"},
         "Z not unique in this face\n"},
        {{"rfarb", "g", "0", "0", "0", "0", "0", "x", "1", "0", "q", "1", "1", "x", "0", "1", "2"},
         "coordinate must be x, y, or z\n"},
        {{"rfarb", "g", "0", "0", "0", "0", "0", "x", "1", "0", "x", "a", "1", "x", "0", "1", "2"},
         "rfarb: at least one bad value - a 1"},
        {{"rfarb", "g", "0", "q", "0", "0", "0", "x", "1", "0", "x", "1", "1", "x", "0", "1", "2"},
         "rfarb: bad value - 0 q 0"},
        {{"rfarb", "g", "0", "0", "0", "r", "0", "x", "1", "0", "x", "1", "1", "x", "0", "1", "2"},
         "rfarb: bad rotation angle - r"},
        {{"rfarb", "g", "0", "0", "0", "0", "f", "x", "1", "0", "x", "1", "1", "x", "0", "1", "2"},
         "rfarb: bad fallback angle - f"},
        {{"rfarb", "g", "0", "0", "0", "0", "0", "x", "1", "0", "x", "1", "1", "x", "0", "1", "0"},
         "rfarb: bad thickness - 0"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(gedp_, c.words), GED_ERROR) << c.message;
        EXPECT_EQ(result_of(gedp_), c.message);
    }
    EXPECT_EQ(db_lookup(gedp_->dbip, "g", 0), nullptr);
    ASSERT_EQ(run(gedp_, {"make", "g", "sph"}), GED_OK);
    EXPECT_EQ(run(gedp_, {"rfarb", "g", "0", "0", "0", "0", "0", "x", "1", "0", "x", "1", "1", "x", "0",
                          "1", "2"}),
              GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "rfarb: g already exists\n");
}

}  // namespace
