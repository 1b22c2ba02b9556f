// Voxelization: voxel counts, fill fractions, empty voxels and the fatal level of detail.

#include <gtest/gtest.h>
#include <measure/mesh.h>
#include <tracer/raytrace.h>

#include <string>
#include <tuple>
#include <vector>

#include "measure_fixture.h"

namespace {

// One call of the voxelize() callback. The name is copied, so the record does not depend on the
// pointer after the callback returns.
struct Report {
    int x, y, z;
    std::string name;  // "" for a voxel without region
    double fraction;
};

// data must be the std::vector<Report> that was passed to voxelize(). A null name means a voxel
// without region and is stored as "".
void collect(void *data, int x, int y, int z, const char *name, fastf_t fraction) {
    static_cast<std::vector<Report> *>(data)->push_back({x, y, z, name ? name : "", fraction});
}

std::vector<Report> voxelize_object(ModelDb &db, const char *obj, fastf_t sx, fastf_t sy,
                                    fastf_t sz, int lod) {
    std::vector<Report> out;
    struct rt_i *rtip = rt_i_create(db.dbip());
    // EXPECT and not ASSERT, because ASSERT macros need a function that returns void.
    EXPECT_EQ(rt_gettree(rtip, obj), 0);
    fastf_t size[3] = {sx, sy, sz};
    voxelize(rtip, size, lod, collect, &out);
    rt_i_destroy(rtip);
    return out;
}

TEST(Voxelize, CountsAlongXRoundUp) {
    ModelDb db;
    db.box_region("bar", {0, 0, 0}, {10, 1, 1});
    // 10 / 2.5 is exactly 4, and 10 / 3 = 3.33 is rounded up to 4, so both sizes give the same
    // count. In y and z one voxel covers the bar.
    for (double sx : {2.5, 3.0}) {
        SCOPED_TRACE(sx);
        const auto r = voxelize_object(db, "bar", sx, 1, 1, 2);
        ASSERT_EQ(r.size(), 4u);
        for (int i = 0; i < 4; i++) EXPECT_EQ(r[(size_t)i].x, i);
    }
}

TEST(Voxelize, FullVoxelsAndEmptyOnes) {
    ModelDb db;
    db.box_region("a", {0, 0, 0}, {4, 2, 2});
    db.box_region("b", {6, 0, 0}, {8, 2, 2});
    db.comb("both", {"a", "b"});
    const auto r = voxelize_object(db, "both", 2, 2, 2, 2);
    // The model spans x from 0 to 8, which makes four voxels of 2: a fills the first two, the
    // third lies in the space from 4 to 6, and b fills the last.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].name, "/both/a");
    EXPECT_NEAR(r[0].fraction, 1, 1e-9);
    EXPECT_NEAR(r[1].fraction, 1, 1e-9);
    // A voxel crossed by no segment: one report without a name.
    EXPECT_EQ(r[2].name, "");
    EXPECT_EQ(r[2].fraction, 0);
    EXPECT_EQ(r[3].name, "/both/b");
    EXPECT_NEAR(r[3].fraction, 1, 1e-9);
}

TEST(Voxelize, TwoRegionsInOneVoxelInTheOrderMet) {
    ModelDb db;
    db.box_region("first", {0, 0, 0}, {1, 2, 2});
    db.box_region("second", {1, 0, 0}, {2, 2, 2});
    // The combination lists second before first, yet first is reported first, so the order is that
    // of increasing x and not of the tree. Each region covers 1 of the 2 units in x, hence 0.5.
    db.comb("pair", {"second", "first"});
    const auto r = voxelize_object(db, "pair", 2, 2, 2, 2);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].name, "/pair/first");
    EXPECT_NEAR(r[0].fraction, 0.5, 1e-9);
    EXPECT_EQ(r[1].name, "/pair/second");
    EXPECT_NEAR(r[1].fraction, 0.5, 1e-9);
}

TEST(Voxelize, NonPositiveSizesReportNothing) {
    ModelDb db;
    db.box_region("cube", {0, 0, 0}, {2, 2, 2});
    // One bad axis is enough, whether zero or negative: the callback is never called.
    EXPECT_TRUE(voxelize_object(db, "cube", 0, 1, 1, 1).empty());
    EXPECT_TRUE(voxelize_object(db, "cube", 1, -1, 1, 1).empty());
}

TEST(VoxelizeDeath, LevelOfDetailMustBePositive) {
    ModelDb db;
    db.box_region("cube", {0, 0, 0}, {2, 2, 2});
    // The statement runs in a child process, so its exit with code 12 does not end the test
    // program. The text is matched against what the child wrote to stderr.
    EXPECT_EXIT(voxelize_object(db, "cube", 1, 1, 1, 0), testing::ExitedWithCode(12),
                "levelOfDetail > 0");
}

}  // namespace
