// Grid analysis runs over small models: spacing, tolerances, refinement, volumes, masses,
// centroids, overlaps and the refused setups.

#include <gtest/gtest.h>
#include <math.h>
#include <measure/analyze.h>
#include <stdlib.h>

#include <mutex>
#include <string>
#include <vector>

#include "measure_fixture.h"

namespace {

// The overlaps callback runs on the workers.
struct OverlapLog {
    std::mutex lock;
    // The tests read the pairs without the lock, which is fine only after perform_raytracing has
    // returned.
    std::vector<std::pair<std::string, std::string>> pairs;
};

// The data pointer is the OverlapLog given at registration, so that object must outlive the run.
// The names are copied into strings, so the log does not depend on the region records afterwards.
void record_overlap(const struct xray *, const struct partition *, const struct region *r1,
                    const struct region *r2, double, void *data) {
    auto *log = static_cast<OverlapLog *>(data);
    std::lock_guard<std::mutex> hold(log->lock);
    log->pairs.emplace_back(r1->reg_name, r2->reg_name);
}

class RunTest : public ::testing::Test {
  protected:
    void SetUp() override { s_ = analyze_current_state_init(); }
    void TearDown() override { analyze_free_current_state(s_); }
    // The name array is kept in names_ and not in a local, so the pointers handed to the state
    // stay valid after the call, until the next run replaces them. A result of 0 means the run was
    // carried out; refused setups give 1.
    int run(std::vector<const char *> names, int flags) {
        names_ = names;
        return perform_raytracing(s_, db_.dbip(), const_cast<char *const *>(names_.data()),
                                  (int)names_.size(), flags);
    }

    // The database is destroyed with the fixture, after TearDown has freed the state that was run
    // on it.
    ModelDb db_;
    current_state *s_ = nullptr;
    std::vector<const char *> names_;
};

// With the default spacing of 50 mm and limit of 0.5 mm, each pass halves the spacing. The seventh
// pass runs at 50 / 64 = 0.78125 mm; the next would be 0.390625 mm, below the limit, so it is
// announced but not run.
TEST_F(RunTest, OverlapsOnlyRefinesToTheLowerLimit) {
    db_.box_region("big", {0, 0, 0}, {200, 200, 200});
    OverlapLog overlaps;
    analyze_register_overlaps_callback(s_, record_overlap, &overlaps);
    LogCapture log;
    ASSERT_EQ(run({"big"}, ANALYZE_OVERLAPS), 0);
    const auto passes = log.lines("Processing with grid spacing ");
    const char *want[] = {"50 mm", "25 mm", "12.5 mm", "6.25 mm", "3.125 mm", "1.5625 mm",
                          "0.78125 mm"};
    ASSERT_EQ(passes.size(), 7u) << log.text();
    // A find result of 0 means the line begins with the text, which leaves the grid dimensions
    // after it open. The first line is compared in full below.
    for (size_t i = 0; i < 7; i++)
        EXPECT_EQ(passes[i].find(std::string("Processing with grid spacing ") + want[i]), 0u);
    EXPECT_TRUE(log.has("NOTE: Stopped, grid spacing refined to 0.390625 (below lower limit "
                        "0.5).\n"));
    // Four cells of 50 mm tile each 200 mm side, one ray through each cell's centre.
    EXPECT_EQ(passes[0], "Processing with grid spacing 50 mm 4 x 4 x 4");
    EXPECT_TRUE(overlaps.pairs.empty());
}

// One cell of 50 mm is wider than the 10 mm cube. The spacing is therefore cut to the span divided
// by the default of 2 samples per axis, 10 / 2 = 5 mm. The volume is then allowed to be off by a
// thousandth of 1000, which is 1.
TEST_F(RunTest, SmallModelAdjustsTheInitialSpacing) {
    db_.box_region("cube", {0, 0, 0}, {10, 10, 10});
    LogCapture log;
    ASSERT_EQ(run({"cube"}, ANALYZE_VOLUME), 0);
    EXPECT_TRUE(log.has("Initial grid spacing 50 mm does not allow 1 samples per axis.\n"));
    EXPECT_TRUE(log.has("Adjusted initial grid spacing to 5 mm to get 2 samples per model axis.\n"));
    EXPECT_NEAR(analyze_volume(s_, "cube"), 1000, 1000 * 0.001 + 1e-9);
}

TEST_F(RunTest, ZeroSpacingIsEstimatedFromTheSmallestSpan) {
    db_.box_region("slab", {0, 0, 0}, {300, 200, 100});
    // A spacing of 0 asks the run to pick its own starting value. The slab's three spans differ,
    // the smallest being 100 mm along z.
    analyze_set_grid_spacing(s_, 0, 0.5);
    LogCapture log;
    ASSERT_EQ(run({"slab"}, ANALYZE_VOLUME), 0);
    EXPECT_TRUE(log.has("Trying estimated initial grid spacing: 32 mm\n"));
}

// A fresh state holds -1 for the tolerances, meaning not set. The run fills them in and leaves the
// values in the state; for volume this is a thousandth of 100 * 100 * 100, so 1000.
TEST_F(RunTest, EstimatedTolerancesAndAKnownVolume) {
    db_.box_region("cube", {0, 0, 0}, {100, 100, 100});
    LogCapture log;
    ASSERT_EQ(run({"cube"}, ANALYZE_VOLUME | ANALYZE_SURF_AREA), 0);
    EXPECT_TRUE(log.has("Using estimated volume tolerance 1000 cu mm\n"));
    EXPECT_TRUE(log.has("Using estimated surface area tolerance 100 mm^2\n"));
    EXPECT_EQ(s_->volume_tolerance, 1000);
    EXPECT_EQ(s_->surf_area_tolerance, 100);
}

TEST_F(RunTest, VolumeMassAndCentroidOfTwoRegions) {
    db_.box_region("a", {0, 0, 0}, {40, 20, 20}, 1);
    db_.box_region("b", {40, 0, 0}, {60, 20, 20}, 2);
    db_.comb("all", {"a", "b"});
    // The first number on each line is the index that the regions' material numbers, 1 and 2,
    // refer to. The object has to be in the database before the run starts.
    const char *text = "1 1000 one\n2 3000 three\n";
    ASSERT_EQ(mk_binunif(db_.wdbp(), "_DENSITIES", text, 3, (long)strlen(text)), 0);
    analyze_set_volume_tolerance(s_, 10);
    analyze_set_mass_tolerance(s_, 10);
    LogCapture log;
    ASSERT_EQ(run({"all"}, ANALYZE_VOLUME | ANALYZE_MASS | ANALYZE_CENTROID), 0) << log.text();
    // Region a has 40 * 20 * 20 = 16000 and b has 20 * 20 * 20 = 8000. As "all" is the only
    // object, its volume and the total agree.
    EXPECT_NEAR(analyze_volume(s_, "all"), 24000, 10);
    EXPECT_NEAR(analyze_total_volume(s_), 24000, 10);
    // 16000 mm^3 at 1 g/mm^3 and 8000 at 3 g/mm^3; the cross grids split the two regions at
    // their own resolution.
    EXPECT_NEAR(analyze_mass(s_, "all"), 40000, 40000 * 0.005);
    point_t c = {0, 0, 0};
    analyze_centroid(s_, "all", c);
    // Each region's mass times its middle in x, over the whole mass: 16000 at 20 and 24000 at 50
    // give 1520000 / 40000 = 38. Without the densities it would be 30, so this also shows that the
    // masses are used as weights.
    EXPECT_NEAR(c[0], (16000 * 20 + 24000 * 50) / 40000.0, 0.2);
    EXPECT_NEAR(c[1], 10, 0.05);
    EXPECT_EQ(analyze_get_num_regions(s_), 2);
    EXPECT_FALSE(log.has("was not hit"));
}

// The region's material 9 has no entry in the table. This does not make the run fail: it returns
// 0, and the trouble shows only in the log and in a mass of 0.
TEST_F(RunTest, MissingDensityStopsTheRayAndIsLogged) {
    db_.box_region("odd", {0, 0, 0}, {20, 20, 20}, 9);
    const char *text = "1 1000 one\n";
    ASSERT_EQ(mk_binunif(db_.wdbp(), "_DENSITIES", text, 3, (long)strlen(text)), 0);
    analyze_set_mass_tolerance(s_, 1);
    LogCapture log;
    ASSERT_EQ(run({"odd"}, ANALYZE_MASS), 0);
    EXPECT_TRUE(log.has("Density index 9 on region /odd is not in density table."));
    EXPECT_EQ(analyze_mass(s_, "odd"), 0);
}

TEST_F(RunTest, NoDensityTableUsesTheDefault) {
    db_.box_region("plain", {0, 0, 0}, {10, 10, 10});
    LogCapture log;
    ASSERT_EQ(run({"plain"}, ANALYZE_MASS), 0);
    EXPECT_TRUE(log.has("No \"_DENSITIES\" density table object in database."));
    EXPECT_TRUE(log.has("Couldn't load density table from database. Using default density.\n"));
    EXPECT_TRUE(log.has("Setting mass tolerance to 0 gram\n"));
    // This is a switch, not a density: it is 1, while the mass of 2740 for 1000 cubic mm shows
    // that the default density itself works out at 2.74 per cubic mm.
    EXPECT_EQ(s_->default_density, 1);
    EXPECT_NEAR(analyze_mass(s_, "plain"), 2740, 1e-6);
}

// The boxes share the slab from x = 40 to x = 60, which several rays of the 5 mm grid cross. The
// callback may therefore report the pair many times, and either region may come first.
TEST_F(RunTest, OverlappingRegionsAreReportedAsOnePair) {
    db_.box_region("left", {0, 0, 0}, {60, 20, 20});
    db_.box_region("right", {40, 0, 0}, {100, 20, 20});
    db_.comb("pair", {"left", "right"});
    OverlapLog overlaps;
    analyze_register_overlaps_callback(s_, record_overlap, &overlaps);
    analyze_set_grid_spacing(s_, 5, 2.5);
    ASSERT_EQ(run({"pair"}, ANALYZE_OVERLAPS), 0);
    // An empty list would pass the loop below without checking anything, so it has to be ruled out
    // first.
    ASSERT_FALSE(overlaps.pairs.empty());
    for (const auto &p : overlaps.pairs) {
        EXPECT_TRUE((p.first == "/pair/left" && p.second == "/pair/right") ||
                    (p.first == "/pair/right" && p.second == "/pair/left"));
    }
}

// The required count of a million is out of reach, so the big cube is reported as hit too rarely.
// The speck, 0.01 mm wide, falls between the rays and is reported as not hit at all. Neither makes
// the run fail.
TEST_F(RunTest, RegionsHitTooRarelyAreReported) {
    db_.box_region("big", {0, 0, 0}, {100, 100, 100});
    db_.box_region("speck", {200, 200, 200}, {200.01, 200.01, 200.01});
    db_.comb("scene", {"big", "speck"});
    analyze_set_required_number_hits(s_, 1000000);
    LogCapture log;
    ASSERT_EQ(run({"scene"}, ANALYZE_VOLUME), 0);
    EXPECT_TRUE(log.has("/scene/big hit only "));
    EXPECT_TRUE(log.has("/scene/speck was not hit\n"));
}

TEST_F(RunTest, RefusedSetups) {
    db_.box_region("cube", {0, 0, 0}, {10, 10, 10});
    db_.comb("empty", {});
    struct Case {
        const char *name;
        const char *object;
        int flags;
        int views;
        int use_air;
        const char *message;
    } cases[] = {
        {"unknown object", "nothing", ANALYZE_VOLUME, 3, 1, "Loading geometry for [nothing] FAILED"},
        {"no callback", "cube", ANALYZE_OVERLAPS, 3, 1,
         "\nOverlaps callback function not registered!"},
        {"air discarded", "cube", ANALYZE_FIRST_AIR, 3, 1 - 1,
         "\nError:  Air regions discarded but air analysis requested!\n"},
        {"gap callback", "cube", ANALYZE_GAP, 3, 1, "\ngaps callback function not registered!"},
        {"four axis views", "cube", ANALYZE_VOLUME, 4, 1, "Couldn't set up the options correctly!\n"},
        {"no views", "cube", ANALYZE_VOLUME, 0, 1, "WARNING: No views specified.\n"},
    };
    // Options stay in a state between runs, so each case makes its own, and it also gets a fresh
    // log capture so that a message from an earlier case cannot satisfy the check.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        current_state *s = analyze_current_state_init();
        analyze_set_num_views(s, c.views);
        analyze_set_use_air(s, c.use_air);
        char *names[] = {const_cast<char *>(c.object)};
        LogCapture log;
        EXPECT_EQ(perform_raytracing(s, db_.dbip(), names, 1, c.flags), 1);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        // The result calls must still work on a state whose run was refused, and give 0.
        EXPECT_EQ(analyze_volume(s, c.object), 0);
        analyze_free_current_state(s);
    }
}

// Setting an azimuth or elevation replaces the default three axis views by a single one, so
// num_views drops from 3 to 1. The cube's volume is 50 * 50 * 50 = 125000, and the margin of 4
// percent allows an error of 5000.
TEST_F(RunTest, SingleViewFromAzimuthAndElevation) {
    db_.box_region("cube", {0, 0, 0}, {50, 50, 50});
    analyze_set_azimuth(s_, 0);
    analyze_set_elevation(s_, 0);
    analyze_set_grid_spacing(s_, 2, 1);
    LogCapture log;
    ASSERT_EQ(run({"cube"}, ANALYZE_VOLUME), 0);
    EXPECT_TRUE(log.has("Processing with grid: (2, 2) mm"));
    EXPECT_EQ(s_->num_views, 1);
    // The view's area is its size squared, the grid a whole number of cells across it.
    EXPECT_NEAR(analyze_volume(s_, "cube"), 125000, 125000 * 0.04);
}

}  // namespace
