// cpi, sphgroup and annotate.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <geocmd/obj_util.h>

#include "../geocmd_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

class SmallGenTest : public geocmd_test::GedWithDb {};

TEST_F(SmallGenTest, CopiedCylinderContinuesTheOriginal) {
    // tgc at scale 10 about (0, 0, 5): V (0, 0, 0), H (0, 0, 10).
    ASSERT_EQ(run(gedp_, {"make", "-o", "0 0 5", "-s", "10", "c1", "tgc"}), GED_OK);
    ASSERT_EQ(run(gedp_, {"cpi", "c1", "c2"}), GED_OK) << result_of(gedp_);
    EXPECT_EQ(result_of(gedp_), "");
    directory *dp = db_lookup(gedp_->dbip, "c2", 0);
    ASSERT_NE(dp, nullptr);
    rt_db_internal in;
    ASSERT_EQ(rt_db_get_internal(&in, dp, gedp_->dbip, nullptr), ID_TGC);
    auto *tgc = static_cast<rt_tgc_internal *>(in.idb_ptr);
    EXPECT_DOUBLE_EQ(tgc->V[2], 10);
    EXPECT_DOUBLE_EQ(tgc->V[0], 0);
    EXPECT_DOUBLE_EQ(tgc->H[2], 10);
    EXPECT_DOUBLE_EQ(tgc->A[0], 2.5);
    rt_db_free_internal(&in);
}

TEST_F(SmallGenTest, CopyRefusals) {
    ASSERT_EQ(run(gedp_, {"make", "e1", "ell"}), GED_OK);
    ASSERT_EQ(run(gedp_, {"make", "c1", "rcc"}), GED_OK);
    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *message;
    };
    const Case cases[] = {
        {{"cpi"}, GED_HELP, "Usage: cpi from to"},
        {{"cpi", "c1"}, GED_ERROR, "Usage: cpi from to"},
        {{"cpi", "e1", "e2"}, GED_ERROR, "cpi: e1 is not a cylinder\n"},
        {{"cpi", "nope", "e2"}, GED_ERROR, "cpi: nope does not exist!!\n"},
        {{"cpi", "c1", "e1"}, GED_ERROR, "cpi: e1 already exists!!\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(gedp_, c.words), c.ret) << c.message;
        EXPECT_EQ(result_of(gedp_), c.message);
    }
    EXPECT_EQ(db_lookup(gedp_->dbip, "e2", 0), nullptr);
}

TEST_F(SmallGenTest, SphereGroupTakesRegionsCentredInside) {
    ASSERT_EQ(run(gedp_, {"make", "-s", "10", "ball", "sph"}), GED_OK);  // radius 5 about 0
    // Regions whose boxes are centred exactly 5 and 6 from the centre.
    ASSERT_EQ(run(gedp_, {"make", "-o", "5 0 0", "-s", "1", "near.s", "sph"}), GED_OK);
    ASSERT_EQ(run(gedp_, {"make", "-o", "0 6 0", "-s", "1", "far.s", "sph"}), GED_OK);
    const char *near_m[] = {"near.s"};
    const char *far_m[] = {"far.s"};
    ASSERT_EQ(_ged_combadd2(gedp_, "near.r", 1, near_m, 1, 'u', 1000, 0, nullptr, 1), GED_OK);
    ASSERT_EQ(_ged_combadd2(gedp_, "far.r", 1, far_m, 1, 'u', 1001, 0, nullptr, 1), GED_OK);
    // Only regions that some combination references are looked at.
    const char *both[] = {"near.r", "far.r"};
    ASSERT_EQ(_ged_combadd2(gedp_, "all", 2, both, 0, 'u', 0, 0, nullptr, 1), GED_OK);
    db_update_nref(gedp_->dbip);
    ASSERT_EQ(run(gedp_, {"sphgroup", "inside", "ball"}), GED_OK) << result_of(gedp_);
    directory *grp = db_lookup(gedp_->dbip, "inside", 0);
    ASSERT_NE(grp, nullptr);
    // near.r is now referenced by "all" and the new group, far.r by "all" only.
    db_update_nref(gedp_->dbip);
    EXPECT_EQ(db_lookup(gedp_->dbip, "near.r", 0)->d_nref, 2);
    EXPECT_EQ(db_lookup(gedp_->dbip, "far.r", 0)->d_nref, 1);
}

TEST_F(SmallGenTest, SphereGroupRefusals) {
    ASSERT_EQ(run(gedp_, {"make", "box", "arb8"}), GED_OK);
    struct Case {
        std::vector<const char *> words;
        const char *message;
    };
    const Case cases[] = {
        {{"sphgroup"}, "Usage: sphgroup gname target_sphere.s"},
        {{"sphgroup", "g", "nope"}, "Specified bounding sphere nope not found\n"},
        {{"sphgroup", "g", "box"}, "Specified bounding object box not a sphere\n"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(gedp_, c.words), GED_ERROR) << c.message;
        EXPECT_EQ(result_of(gedp_), c.message);
    }
}

TEST_F(SmallGenTest, AnnotateLogsItsArguments) {
    geocmd_test::LogCapture log;
    EXPECT_EQ(run(gedp_, {"annotate", "a", "b", "-n", "x"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "");
    EXPECT_EQ(log.text(),
              "DEBUG: argv[1] == a\nDEBUG: argv[2] == b\nDEBUG: argv[3] == -n\n"
              "DEBUG: objects: [a b]\nDEBUG: stashed [a]\nDEBUG: stashed [b]\n");
    EXPECT_EQ(run(gedp_, {"annotate"}), GED_HELP);
    EXPECT_EQ(result_of(gedp_), "Usage: annotate [object(s)] [-n name] [-p x y z]");
    gedp_->dbip->dbi_read_only = 1;
    EXPECT_EQ(run(gedp_, {"annotate", "a"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Sorry, this database is READ-ONLY.");
    gedp_->dbip->dbi_read_only = 0;
}

}  // namespace
