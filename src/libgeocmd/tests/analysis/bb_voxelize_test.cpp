// bb and voxelize: box reports and stored boxes, voxel boxes and their region.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <measure/analyze.h>
#include <tracer/comb.h>
#include <tracer/prim/arb8.h>
#include <tracer/tree.h>

#include "analysis_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

class BbTest : public geocmd_test::AnalysisTest {
protected:
    void SetUp() override {
        AnalysisTest::SetUp();
        // sph1 spans -10..10 on each axis and ell1 spans 25..35 in x. Their common box is 45 x 20
        // x 20, stretched only along x.
        sphere("sph1", 10);
        sphere("ell1", 5, 30, 0, 0);
    }
    // Copies the eight corner points to the caller before the record is freed, so arb stays usable
    // afterwards. Returns false for a missing name or an object that is not an arb8, and leaves
    // *arb untouched then.
    bool read_arb(const char *name, rt_arb_internal *arb) {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return false;
        rt_db_internal in;
        if (rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) != ID_ARB8) return false;
        *arb = *static_cast<rt_arb_internal *>(in.idb_ptr);
        rt_db_free_internal(&in);
        return true;
    }
};

TEST_F(BbTest, ReportsDimensionsAndVolume) {
    ASSERT_EQ(run(gedp_, {"bb", "sph1"}), GED_OK);
    EXPECT_EQ(result_of(gedp_),
              "Bounding Box Dimensions, Object(s) sph1:\nX Length: 20 mm\nY Length: 20 mm\nZ Length: 20 mm\n"
              "Bounding Box Volume: 8000 mm^3\n");
    ASSERT_EQ(run(gedp_, {"bb", "-e", "-q", "sph1", "ell1"}), GED_OK);
    // With -q the heading is gone and the extents are the whole output.
    EXPECT_EQ(result_of(gedp_), "min {-10.000000 -10.000000 -10.000000} max {35.000000 10.000000 10.000000}\n");
    ASSERT_EQ(run(gedp_, {"bb", "-m", "-v", "sph1", "ell1"}), GED_OK);
    // The middle in x is (-10 + 35) / 2 = 12.5, and the volume 45 * 20 * 20 = 18000. The object
    // names are joined by a comma and two blanks.
    EXPECT_EQ(result_of(gedp_), "Bounding Box Dimensions, Object(s) sph1,  ell1:\nMid Point: (12.500000 0.000000 0.000000)\n"
                                "Bounding Box Volume: 18000 mm^3\n");
    // Only the printed unit changes: 20 mm / 25.4 = 0.787402 in.
    units(25.4);
    ASSERT_EQ(run(gedp_, {"bb", "-d", "-q", "sph1"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "X Length: 0.787402 in\nY Length: 0.787402 in\nZ Length: 0.787402 in\n");
}

TEST_F(BbTest, StoresTheBoxAsArb8) {
    ASSERT_EQ(run(gedp_, {"bb", "-q", "-c", "box", "sph1"}), GED_OK) << result_of(gedp_);
    rt_arb_internal arb;
    ASSERT_TRUE(read_arb("box", &arb));
    // Index 0 is the corner with the three minima and index 6 the one diagonally opposite, so
    // these two alone fix the size of the box.
    for (int k = 0; k < 3; k++) {
        EXPECT_DOUBLE_EQ(arb.pt[0][k], -10);
        EXPECT_DOUBLE_EQ(arb.pt[6][k], 10);
    }
    // The two extreme corners would look the same if the points between them were stored in
    // another order; these two checks pin that order down. Indices count from 0, point numbers
    // from 1.
    EXPECT_DOUBLE_EQ(arb.pt[1][Z], 10);  // point 2 (x0, y0, z1)
    EXPECT_DOUBLE_EQ(arb.pt[4][X], 10);  // point 5 (x1, y0, z0)
    // A name of 70 characters is cut to its first 63 and the box stored under that, with no error
    // returned. Looking up the full name must therefore fail.
    const std::string long_name(70, 'n');
    ASSERT_EQ(run(gedp_, {"bb", "-c", long_name.c_str(), "sph1"}), GED_OK);
    EXPECT_TRUE(read_arb(long_name.substr(0, 63).c_str(), &arb));
    EXPECT_FALSE(exists(long_name.c_str()));
    // An existing name is not written over.
    EXPECT_EQ(run(gedp_, {"bb", "-q", "-c", "sph1", "ell1"}), GED_ERROR);
    EXPECT_NE(result_of(gedp_).find("Cannot add sph1 to directory\n"), std::string::npos);
}

TEST_F(BbTest, Refusals) {
    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *result;
    };
    // Options without an object count as a call for help, just like no arguments. An unknown
    // letter is reported as ?, whatever it was. With -o the path is resolved first: a missing
    // object gives the path error, an existing one of the wrong type the BoT error.
    const Case cases[] = {
        {{"bb"}, GED_HELP, "Usage: bb [options] object1 [object2 object3 ...]"},
        {{"bb", "-q"}, GED_HELP, "Usage: bb [options] object1 [object2 object3 ...]"},
        {{"bb", "-x", "sph1"}, GED_ERROR, "Unrecognized option - ?"},
        {{"bb", "-o", "ell1"}, GED_ERROR,
         "Error: Oriented bounding box calculation is currently supported only for BoT objects\n"},
        {{"bb", "-o", "nope"}, GED_ERROR, "db_string_to_path failed for nope\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(run(gedp_, c.words), c.ret);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
    // Only the name is looked for in this message, so its wording may change.
    EXPECT_EQ(run(gedp_, {"bb", "nope"}), GED_ERROR);
    EXPECT_NE(result_of(gedp_).find("nope"), std::string::npos);
}

TEST_F(BbTest, OrientedBoxOfAMesh) {
    // A closed box mesh of 4 x 2 x 1 mm.
    const fastf_t v[] = {0, 0, 0, 4, 0, 0, 4, 2, 0, 0, 2, 0, 0, 0, 1, 4, 0, 1, 4, 2, 1, 0, 2, 1};
    // Two triangles for each of the six sides, wound counter-clockwise as seen from outside. 0, 2,
    // 1 for example faces down, along -z.
    const int f[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                     1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
    ASSERT_EQ(mk_bot(wdb(), "bot1", 2, 2, 0, 8, 12, v, f, nullptr, nullptr), 0);
    ASSERT_EQ(run(gedp_, {"bb", "-m", "-o", "bot1"}), GED_OK) << result_of(gedp_);
    // Together with -o the -m option yields the heading and no mid point.
    EXPECT_EQ(result_of(gedp_), "Bounding Box Dimensions, Object(s) bot1:\n");
    ASSERT_EQ(run(gedp_, {"bb", "-q", "-o", "bot1"}), GED_OK);
    const std::string out = result_of(gedp_);
    // An oriented box has its own axes, so the first line says Length and not X Length.
    EXPECT_EQ(out.rfind("Length: ", 0), 0u) << out;
    EXPECT_NE(out.find("Bounding Box Volume: 8 mm^3\n"), std::string::npos) << out;
}

class VoxelizeTest : public geocmd_test::AnalysisTest {
protected:
    // Both corners start at point 0 and are widened by every point, so the result does not depend
    // on the order in which the corners are stored.
    static void extent(const rt_arb_internal *arb, point_t lo, point_t hi) {
        VMOVE(lo, arb->pt[0]);
        VMOVE(hi, arb->pt[0]);
        for (const auto &p : arb->pt) VMINMAX(lo, hi, p);
    }
};

// Without -s the voxels are 1 mm wide here, so a cube of side 3 gives 3 * 3 * 3 = 27 boxes. Box x,
// y, z must span from its index to its index + 1 on each axis.
TEST_F(VoxelizeTest, BoxesAndRegion) {
    box("box3", 0, 0, 0, 3, 3, 3);
    ASSERT_EQ(run(gedp_, {"voxelize", "v", "box3"}), GED_OK) << result_of(gedp_);
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 3; y++)
            for (int z = 0; z < 3; z++) {
                const std::string name =
                    "v.x" + std::to_string(x) + "y" + std::to_string(y) + "z" + std::to_string(z) + ".s";
                directory *dp = db_lookup(gedp_->dbip, name.c_str(), 0);
                ASSERT_NE(dp, nullptr) << name;
                rt_db_internal in;
                ASSERT_EQ(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), ID_ARB8);
                point_t lo, hi;
                extent(static_cast<rt_arb_internal *>(in.idb_ptr), lo, hi);
                const int idx[3] = {x, y, z};
                for (int k = 0; k < 3; k++) {
                    EXPECT_NEAR(lo[k], idx[k], 1e-6);
                    EXPECT_NEAR(hi[k], idx[k] + 1, 1e-6);
                }
                rt_db_free_internal(&in);
            }
    // Indices run from 0 to 2; a fourth box in x would lie outside the cube.
    EXPECT_FALSE(exists("v.x3y0z0.s"));
    directory *dp = db_lookup(gedp_->dbip, "v", 0);
    ASSERT_NE(dp, nullptr);
    ASSERT_TRUE(dp->d_flags & RT_DIR_REGION);
    rt_db_internal in;
    ASSERT_EQ(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), ID_COMBINATION);
    // comb points into the record held by in, so all checks on it come before that record is
    // freed.
    const auto *comb = static_cast<rt_comb_internal *>(in.idb_ptr);
    EXPECT_EQ(comb->region_id, 1000);
    EXPECT_EQ(comb->los, 100);
    // One leaf for each voxel box, all in the single region.
    EXPECT_EQ(db_tree_nleaves(comb->tree), 27u);
    EXPECT_STREQ(zu_vls_cstr(&comb->shader), "plastic {sh 4 sp 0.5 di 0.5 re 0.1}");
    rt_db_free_internal(&in);
    // The boxes fill the volume of the box they replace.
    current_state *state = analyze_current_state_init();
    analyze_set_quiet_missed_report(state);
    // The names are passed as char *, hence the cast of the literal.
    char *names[] = {const_cast<char *>("v")};
    ASSERT_EQ(perform_raytracing(state, gedp_->dbip, names, 1, ANALYZE_VOLUME), 0);
    // The volume is sampled with rays, so one percent is allowed: 0.27 of 27.
    EXPECT_NEAR(analyze_volume(state, "v"), 27, 0.27);
    analyze_free_current_state(state);
}

TEST_F(VoxelizeTest, InchVoxelsAndRefusals) {
    // The sides are 101.6 mm = 4 in. The size given with -s is read in the local unit, so 2 in
    // voxels are 50.8 mm wide and two fit on each axis. The box with index 1 ends at 101.6 mm, and
    // index 2 must not exist.
    box("big", 0, 0, 0, 101.6, 101.6, 101.6);
    units(25.4);
    ASSERT_EQ(run(gedp_, {"voxelize", "-s", "2 2 2", "w", "big"}), GED_OK) << result_of(gedp_);
    directory *dp = db_lookup(gedp_->dbip, "w.x1y1z1.s", 0);
    ASSERT_NE(dp, nullptr);
    rt_db_internal in;
    ASSERT_EQ(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), ID_ARB8);
    point_t lo, hi;
    extent(static_cast<rt_arb_internal *>(in.idb_ptr), lo, hi);
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(lo[k], 50.8, 1e-6);
        EXPECT_NEAR(hi[k], 101.6, 1e-6);
    }
    rt_db_free_internal(&in);
    EXPECT_FALSE(exists("w.x2y0z0.s"));

    const char *usage =
        "Usage: voxelize [-s \"dx dy dz\"] [-d n] [-t f] new_obj old_obj [old_obj2 old_obj3 ...]";
    struct Case {
        std::vector<const char *> words;
        int ret;
        std::string result;
    };
    // The row with w relies on the successful run above having created that object. A lone name
    // gives the usage, but after an option it is reported as a missing argument.
    const Case cases[] = {
        {{"voxelize", "v"}, GED_HELP, usage},
        {{"voxelize", "w", "big"}, GED_ERROR, "error: solid 'w' already exists, aborting\n"},
        {{"voxelize", "-s", "1 2", "v", "big"}, GED_ERROR, usage},
        {{"voxelize", "-d", "x", "v", "big"}, GED_ERROR, usage},
        {{"voxelize", "-t", "0.5", "v"}, GED_ERROR, "error: missing argument(s)\n"},
        {{"voxelize", "v", "nope"}, GED_ERROR, "error: object 'nope' does not exists, aborting\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(run(gedp_, c.words), c.ret);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
    // None of the refused calls may leave its new object behind.
    EXPECT_FALSE(exists("v"));
}

}  // namespace
