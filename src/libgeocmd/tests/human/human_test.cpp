// human: the figure model, the single figure, the troop and the help paths.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include <measure/analyze.h>
#include <tracer/db.h>
#include <tracer/tree.h>
#include <tracer/comb.h>
#include <sys/stat.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include "../geocmd_fixture.h"
#include <geocmd/human.h>

namespace {

using geocmd_test::LogCapture;
using geocmd_test::result_of;
using geocmd_test::run;

class HumanTest : public geocmd_test::GedWithDb {
protected:
    /// The z extent of an object's bounding box.
    void bounds(const char *name, point_t lo, point_t hi) {
        const char *objs[] = {name};
        zu_vls_trunc(gedp_->ged_result, 0);
        ASSERT_EQ(rt_obj_bounds(gedp_->ged_result, gedp_->dbip, 1, objs, 0, lo, hi), 0)
            << result_of(gedp_);
    }
    /// Runs in the scratch folder, where the measurement files go.
    struct InDir {
        explicit InDir(const std::string &d) : old(std::filesystem::current_path()) {
            std::filesystem::current_path(d);
        }
        ~InDir() { std::filesystem::current_path(old); }
        std::filesystem::path old;
    };
};

TEST(HumanModel, ProportionsOfTheStandardFigure) {
    human_body b{};
    b.height = 68;
    human_set_proportions(&b);
    EXPECT_DOUBLE_EQ(b.headSize, 215.9);
    EXPECT_DOUBLE_EQ(b.shoulderWidth, 215.9);
    EXPECT_NEAR(b.upperArmLength, 383.822, 1e-3);
    EXPECT_DOUBLE_EQ(b.thighLength, 431.8);
    EXPECT_NEAR(b.toeWidth, 431.8 * 1.2 / 8, 1e-9);
    EXPECT_EQ(b.neckLength, 0);  // not set by the rule
}

TEST_F(HumanTest, AutoFigureIsTheStandardMan) {
    ASSERT_EQ(run(gedp_, {"human", "-A"}), GED_OK) << result_of(gedp_);
    for (const char *p : human_part_names) EXPECT_NE(db_lookup(gedp_->dbip, p, 0), nullptr) << p;
    directory *dp = db_lookup(gedp_->dbip, "Body.c", 0);
    ASSERT_NE(dp, nullptr);
    rt_db_internal in;
    ASSERT_EQ(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), ID_COMBINATION);
    auto *comb = static_cast<rt_comb_internal *>(in.idb_ptr);
    EXPECT_TRUE(comb->region_flag);
    EXPECT_STREQ(zu_vls_cstr(&comb->shader), "plastic {di .99 sp .01}");
    EXPECT_EQ(comb->rgb[0], 128);
    EXPECT_EQ(comb->rgb[1], 255);
    EXPECT_EQ(comb->rgb[2], 128);
    EXPECT_EQ(db_tree_nleaves(comb->tree), 28u);
    rt_db_free_internal(&in);

    dp = db_lookup(gedp_->dbip, "Head.s", 0);
    ASSERT_NE(dp, nullptr);
    ASSERT_GE(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), 0);
    auto *ell = static_cast<rt_ell_internal *>(in.idb_ptr);
    EXPECT_NEAR(ell->V[2], 1619.25, 1e-9);
    EXPECT_NEAR(std::sqrt(ell->A[0] * ell->A[0] + ell->A[1] * ell->A[1] + ell->A[2] * ell->A[2]),
                107.95, 1e-9);
    rt_db_free_internal(&in);
    point_t lo, hi;
    bounds("Body.c", lo, hi);
    EXPECT_NEAR(hi[2], 1727.2, 1e-6);

    // Title and units as stored in the file.
    ged_close(gedp_);
    gedp_ = ged_open("db", db_path_.c_str(), 0);
    ASSERT_NE(gedp_, nullptr);
    EXPECT_STREQ(gedp_->dbip->dbi_title, "A single Human");
    EXPECT_NEAR(gedp_->dbip->dbi_local2base, 25.4, 1e-12);
}

TEST_F(HumanTest, StandingPoseHangsElbowAndKneeStraightDown) {
    human_body b{};
    b.height = 68;
    human_set_proportions(&b);
    for (double *v : {b.lArmDirection, b.rArmDirection, b.lElbowDirection, b.rElbowDirection,
                      b.lWristDirection, b.rWristDirection, b.lLegDirection, b.rLegDirection,
                      b.lKneeDirection, b.rKneeDirection})
        v[1] = 180;
    b.lFootDirection[1] = b.rFootDirection[1] = 90;
    const point_t at = {0, 0, 0};
    rt_wdb *wdb = wdb_dbopen(gedp_->dbip, 0);
    human_build_body(wdb, "", &b, at, 0);
    // The shared joints hold the right side, built last.
    EXPECT_NEAR(b.elbowJoint[2], b.rightShoulderJoint[2] - b.upperArmLength, 1e-9);
    EXPECT_NEAR(b.elbowJoint[1], b.rightShoulderJoint[1], 1e-9);
    EXPECT_NEAR(b.kneeJoint[2], b.rightThighJoint[2] - b.thighLength, 1e-9);
    EXPECT_NEAR(b.kneeJoint[0], b.rightThighJoint[0], 1e-9);
}

TEST_F(HumanTest, NamedTallFigureAndHeadOption) {
    LogCapture log;
    ASSERT_EQ(run(gedp_, {"human", "-H", "72", "-1", "10", "Bob.c"}), GED_OK);
    EXPECT_NE(log.text().find("72.00 = height in inches\n"), std::string::npos);
    EXPECT_NE(db_lookup(gedp_->dbip, "Bob.c", 0), nullptr);
    EXPECT_EQ(db_lookup(gedp_->dbip, "Body.c", 0), nullptr);
    // The head of 10 in. adds its part to the height: (36 + 27 + 10) inches.
    point_t lo, hi;
    bounds("Bob.c", lo, hi);
    EXPECT_NEAR(hi[2], 73 * 25.4, 1e-6);
}

TEST_F(HumanTest, TroopOfSixteen) {
    LogCapture log;
    ASSERT_EQ(run(gedp_, {"human", "-N", "1"}), GED_OK) << result_of(gedp_);
    EXPECT_NE(log.text().find("Only 1 person. Making 16\n"), std::string::npos);
    EXPECT_NE(log.text().find("Auto 4 (squared) troop formation\n"), std::string::npos);
    EXPECT_STREQ(gedp_->dbip->dbi_title, "An army of people");
    for (int j = 0; j < 16; ++j) {
        const std::string name = "Body.c" + std::to_string(j);
        ASSERT_NE(db_lookup(gedp_->dbip, name.c_str(), 0), nullptr) << name;
        point_t lo, hi;
        bounds(name.c_str(), lo, hi);
        EXPECT_GE(hi[2], 54 * 25.4 - 1e-6) << name;
        EXPECT_LE(hi[2], 65 * 25.4 + 1e-6) << name;
    }
    EXPECT_NE(db_lookup(gedp_->dbip, "LeftThigh.s3", 0), nullptr);
    directory *crowd = db_lookup(gedp_->dbip, "Crowd.c", 0);
    ASSERT_NE(crowd, nullptr);
    rt_db_internal in;
    ASSERT_EQ(rt_db_get_internal(&in, crowd, gedp_->dbip, nullptr), ID_COMBINATION);
    auto *comb = static_cast<rt_comb_internal *>(in.idb_ptr);
    EXPECT_FALSE(comb->region_flag);
    EXPECT_EQ(db_tree_nleaves(comb->tree), 16u);
    rt_db_free_internal(&in);

    // No two figures overlap.
    struct Pairs {
        std::mutex lock;
        std::set<std::pair<std::string, std::string>> seen;
    } pairs;
    current_state *s = analyze_current_state_init();
    analyze_register_overlaps_callback(
        s,
        [](const xray *, const partition *, const region *r1, const region *r2, double, void *d) {
            auto *p = static_cast<Pairs *>(d);
            std::string a = r1->reg_name, b = r2->reg_name;
            std::lock_guard<std::mutex> hold(p->lock);
            p->seen.emplace(a, b);
        },
        &pairs);
    analyze_set_grid_spacing(s, 20, 20);
    char *names[] = {const_cast<char *>("Crowd.c")};
    ASSERT_EQ(perform_raytracing(s, gedp_->dbip, names, 1, ANALYZE_OVERLAPS), 0);
    analyze_free_current_state(s);
    for (const auto &p : pairs.seen) ADD_FAILURE() << p.first << " overlaps " << p.second;
}

TEST_F(HumanTest, HelpAndBadOptionsWriteNothing) {
    struct Case {
        std::vector<const char *> words;
        int ret;
    };
    const Case cases[] = {{{"human", "-h"}, GED_HELP},
                          {{"human", "-?"}, GED_HELP},
                          {{"human", "-w"}, GED_HELP},
                          {{"human", "-A", "-k"}, GED_ERROR},
                          {{"human", "-H"}, GED_ERROR}};
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(run(gedp_, c.words), c.ret) << c.words[1];
        EXPECT_NE(log.text().find("Usage: human [AbHLlmnNpstTvVw1234567890=+_*^%$#@!Q~ZYW]\n"),
                  std::string::npos);
        EXPECT_EQ(db_lookup(gedp_->dbip, "Body.c", 0), nullptr);
        EXPECT_EQ(db_lookup(gedp_->dbip, "Head.s", 0), nullptr);
    }
}

TEST_F(HumanTest, ExistingTopNameIsRefused) {
    ASSERT_EQ(run(gedp_, {"human", "-A"}), GED_OK);
    EXPECT_EQ(run(gedp_, {"human", "-A"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Body.c already exists.");
    ASSERT_EQ(run(gedp_, {"human", "-N", "2", "T"}), GED_OK);
    EXPECT_EQ(run(gedp_, {"human", "-N", "2", "U"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Crowd.c already exists.");
    EXPECT_EQ(db_lookup(gedp_->dbip, "U0", 0), nullptr);
}

TEST_F(HumanTest, PosesAndBoxes) {
    LogCapture log;
    ASSERT_EQ(run(gedp_, {"human", "-s", "7", "-A", "-b"}), GED_OK);
    EXPECT_NE(log.text().find("Bad Input, defaulting to Stand\n"), std::string::npos);
    EXPECT_EQ(log.text().find("Standing\n"), std::string::npos);
    for (const char *n : {"Boxes.r", "Hollow.r", "Head.sBox", "Head.sJoint", "UpperTorso.sBox",
                          "LeftHand.sBox", "RightFoot.sBox", "LeftShoulderJoint.sBox"})
        EXPECT_NE(db_lookup(gedp_->dbip, n, 0), nullptr) << n;
    EXPECT_EQ(db_lookup(gedp_->dbip, "UpperTorso.sJoint", 0), nullptr);
}

TEST_F(HumanTest, MeasurementFilesRoundTrip) {
    InDir here(dir_.path());
    ASSERT_EQ(run(gedp_, {"human", "-A", "-t", "-v", "First.c"}), GED_OK);
    FILE *fp = std::fopen("verbose.txt", "r");
    ASSERT_NE(fp, nullptr);
    char line[128];
    ASSERT_TRUE(std::fgets(line, sizeof line, fp));
    EXPECT_STREQ(line, "#All Sizes are in mm\n");
    ASSERT_TRUE(std::fgets(line, sizeof line, fp));
    EXPECT_STREQ(line, "headSize\t215.900000\n");
    std::fclose(fp);
    struct stat st;
    ASSERT_EQ(stat("stats.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Read back: a zero value still counts, an unknown key is reported.
    fp = std::fopen("verbose.txt", "a");
    std::fputs("headSize\t0\nheadSise\t3\n", fp);
    std::fclose(fp);
    human_body b{};
    LogCapture log;
    fp = std::fopen("verbose.txt", "r");
    human_read_measurements(fp, &b);
    std::fclose(fp);
    EXPECT_EQ(b.headSize, 0);
    EXPECT_DOUBLE_EQ(b.thighLength, 431.8);
    EXPECT_NE(log.text().find("Bad inputs, zero and non-negative values for inputs!\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("Bad spelling somewhere\n"), std::string::npos);

    // A link in place of the file is not followed; the build goes on.
    std::filesystem::remove("verbose.txt");
    ASSERT_EQ(symlink("target.txt", "verbose.txt"), 0);
    log.clear();
    ASSERT_EQ(run(gedp_, {"human", "-A", "-v", "Second.c"}), GED_OK);
    EXPECT_NE(log.text().find("Cannot open verbose.txt for writing\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("target.txt"));
    EXPECT_NE(db_lookup(gedp_->dbip, "Second.c", 0), nullptr);
}

}  // namespace
