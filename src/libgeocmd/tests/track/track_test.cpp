// track: the solids, regions and group of a track, the argument checks and the naming guard.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/track.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>

#include "../geocmd_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

// Runs the track command with one basic set of wheels and judges the outcome by reading the
// database back. words() supplies the full argument list, run() executes it on gedp_, and bounds()
// and region_id() then look at the objects it made. The tests vary single words of that list to
// get switched limits or a refusal. bounds() clears the command's result text, so a test that
// checks the message has to do so before it measures a box.
class TrackTest : public geocmd_test::GedWithDb {
protected:
    // Index 0 is the command and index 1 the base name, so the numbers start at index 2: road
    // wheels from x 100 to x 20 at z 30 with radius 20, the drive wheel at x -20, the idler at x
    // 150, then the two y limits and a thickness of 5. RefusalsWriteNothing replaces words by
    // these indices, so changing the order here breaks its table.
    std::vector<const char *> words(const char *base, const char *ymin = "0",
                                    const char *ymax = "50") {
        return {"track", base, "100", "20", "30", "20", "-20", "50", "20", "150", "50", "20",
                ymin, ymax, "5"};
    }
    /// The box of an object; for a group, the union of its regions' boxes.
    void bounds(const char *name, point_t lo, point_t hi) {
        const std::string base(name);
        // A name without a dot is taken for a group. The region names built below contain dots, so
        // the recursion goes one level deep.
        if (base.find('.') == std::string::npos) {
            // The box starts inside out, so the first region replaces both corners in full.
            VSETALL(lo, INFINITY);
            VSETALL(hi, -INFINITY);
            for (const char *r : {".r.0", ".r.1", ".r.4", ".r.5", ".r.8", ".r.9"}) {
                point_t rlo, rhi;
                bounds((base + r).c_str(), rlo, rhi);
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], rlo[k]);
                    hi[k] = std::max(hi[k], rhi[k]);
                }
            }
            return;
        }
        const char *objs[] = {name};
        zu_vls_trunc(gedp_->ged_result, 0);
        // ASSERT_EQ may only be used in a function returning void, which is why the box comes back
        // through lo and hi. A failure here leaves this function but not the test that called it.
        ASSERT_EQ(rt_obj_bounds(gedp_->ged_result, gedp_->dbip, 1, objs, 0, lo, hi), 0)
            << result_of(gedp_);
    }
    // Gives -1 for a missing object and for one that is not a combination. The id is copied out
    // before the internal form that holds it is freed.
    int region_id(const std::string &name) {
        directory *dp = db_lookup(gedp_->dbip, name.c_str(), 0);
        if (!dp) return -1;
        rt_db_internal in;
        if (rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) != ID_COMBINATION) return -1;
        const int id = static_cast<rt_comb_internal *>(in.idb_ptr)->region_id;
        rt_db_free_internal(&in);
        return id;
    }
};

TEST_F(TrackTest, BuildsTheTrackAroundItsWheels) {
    ASSERT_EQ(run(gedp_, words("trk")), GED_OK) << result_of(gedp_);
    for (int i = 0; i < 10; ++i) {
        const std::string s = "trk.s." + std::to_string(i);
        EXPECT_NE(db_lookup(gedp_->dbip, s.c_str(), 0), nullptr) << s;
        const std::string r = "trk.r." + std::to_string(i);
        // Ten solids are made but only six regions; the numbers 2, 3, 6 and 7 must be absent, and
        // bounds() leaves them out as well.
        const bool listed = i == 0 || i == 1 || i == 4 || i == 5 || i == 8 || i == 9;
        EXPECT_EQ(db_lookup(gedp_->dbip, r.c_str(), 0) != nullptr, listed) << r;
    }
    point_t lo, hi;
    bounds("trk", lo, hi);
    // The y range is the two limits as typed. In z the lowest wheel point is 30 - 20 = 10 and the
    // highest 50 + 20 = 70, and the thickness of 5 on the outside gives 5 and 75.
    EXPECT_NEAR(lo[1], 0, 1e-6);
    EXPECT_NEAR(hi[1], 50, 1e-6);
    EXPECT_NEAR(lo[2], 5, 1e-6);
    EXPECT_NEAR(hi[2], 75, 1e-6);
    // Solid 8 is the run below the road wheels: it fills the 5 units between the wheels' lowest
    // points at z 10 and the outer face at z 5.
    bounds("trk.s.8", lo, hi);
    EXPECT_NEAR(lo[2], 5, 1e-6);
    EXPECT_NEAR(hi[2], 10, 1e-6);

    // A second run numbers its regions ten higher.
    const int two = region_id("trk.r.0"), three = region_id("trk.r.1");
    // This also catches missing regions: two ids of -1 would not differ by one.
    EXPECT_EQ(three, two + 1);
    ASSERT_EQ(run(gedp_, words("trk2")), GED_OK);
    EXPECT_EQ(region_id("trk2.r.0"), two + 10);
    // Region 9 gets the id two + 11, so ids do not follow the region numbers.
    EXPECT_EQ(region_id("trk2.r.9"), three + 10);
}

TEST_F(TrackTest, SwitchedLimitsBuildTheSameTrack) {
    ASSERT_EQ(run(gedp_, words("a", "0", "50")), GED_OK);
    ASSERT_EQ(run(gedp_, words("b", "50", "0")), GED_OK);
    // The result belongs to the latest run, so the notice is that of b. The switch is reported but
    // the command still succeeds.
    EXPECT_EQ(result_of(gedp_), "MIN > MAX .... will switch\n");
    point_t alo, ahi, blo, bhi;
    bounds("a", alo, ahi);
    bounds("b", blo, bhi);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(alo[k], blo[k], 1e-9);
        EXPECT_NEAR(ahi[k], bhi[k], 1e-9);
    }
}

TEST_F(TrackTest, RefusalsWriteNothing) {
    struct Case {
        int index;  // word replaced
        const char *value;
        const char *message;
    };
    // Each entry spoils one word of a valid list, so only one check can be the cause. For example,
    // word 6 set to 30 puts the drive wheel ahead of the last road wheel at x 20, and word 13 set
    // to 0 equals the lower limit. In the last entry the idler's lowest point becomes 30 - 20 =
    // 10, the same as the road wheels'.
    const Case cases[] = {
        {2, "10", "First wheel after last wheel - STOP\n"},
        {5, "0", "Radius <= 0 - STOP\n"},
        {6, "30", "DRIVE wheel not in the rear - STOP \n"},
        {8, "-1", "Radius <= 0 - STOP\n"},
        {9, "90", "IDLER wheel not in the front - STOP \n"},
        {11, "0", "Radius <= 0 - STOP\n"},
        {13, "0", "MIN == MAX ... STOP\n"},
        {14, "0", "Track thickness <= 0 - STOP\n"},
        // Road wheels whose lowest points lie level with the idler's: the front run is flat.
        {10, "30", "Track: degenerate wheel arrangement - STOP\n"},
    };
    for (const Case &c : cases) {
        // A fresh list for each case keeps an earlier replacement from carrying over.
        auto w = words("bad");
        w[c.index] = c.value;
        EXPECT_EQ(run(gedp_, w), GED_ERROR) << c.message;
        EXPECT_EQ(result_of(gedp_), c.message);
        EXPECT_EQ(db_lookup(gedp_->dbip, "bad.s.0", 0), nullptr) << c.message;
    }
    EXPECT_EQ(run(gedp_, {"track"}), GED_HELP);
    EXPECT_EQ(result_of(gedp_),
              "Usage: track basename rX1 rX2 rZ rR dX dZ dR iX iZ iR minX minY th");
    EXPECT_EQ(run(gedp_, {"track", "a", "b"}), GED_ERROR);

    const point_t c = {0, 0, 0};
    // The name taken is that of region 7, which a finished track does not contain. The guard still
    // refuses it, and does so before the first solid or the group is written.
    ASSERT_EQ(mk_sph(wdb_dbopen(gedp_->dbip, 0), "trk.r.7", c, 1), 0);
    EXPECT_EQ(run(gedp_, words("trk")), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Track: naming error -- STOP\n");
    EXPECT_EQ(db_lookup(gedp_->dbip, "trk.s.0", 0), nullptr);
    EXPECT_EQ(db_lookup(gedp_->dbip, "trk", 0), nullptr);
}

}  // namespace
