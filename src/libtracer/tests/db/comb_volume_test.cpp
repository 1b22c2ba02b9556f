// Volume and surface area of combinations, estimated by tracing their trees.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>

#include "../../../libzu/tests/log_capture.h"
#include "../raytrace/model_db.h"

namespace {

TEST(CombVolume, EstimatesTheTreeReadFromTheDatabase) {
    // Two separate 2 x 2 x 2 boxes, the first cut in half by a third: a 1 x 2 x 2 and a
    // 2 x 2 x 2 box, volume 12 and area 16 + 24.
    ModelDb db;
    db.box("a", {0, 0, 0}, {2, 2, 2});
    db.box("b", {3, 0, 0}, {5, 2, 2});
    db.box("c", {1, -1, -1}, {2.5, 3, 3});
    db.region("all", "- {u {l a} {l b}} {l c}");
    struct directory *dp = db_lookup(db.dbip(), "all", 0);
    ASSERT_NE(dp, nullptr);
    rt_db_internal ip;
    ASSERT_EQ(rt_db_get_internal(&ip, dp, db.dbip(), nullptr), ID_COMBINATION);

    fastf_t vol = -1, area = -1;
    EXPECT_EQ(rt_comb_volume(&vol, &ip), 0);
    EXPECT_EQ(rt_comb_surf_area(&area, &ip), 0);
    EXPECT_NEAR(vol, 12.0, 12.0 * 0.03);
    EXPECT_NEAR(area, 40.0, 40.0 * 0.03);

    // The function table's slots give the same estimates.
    fastf_t slot_vol = -1, slot_area = -1;
    OBJ[ID_COMBINATION].ft_volume(&slot_vol, &ip);
    OBJ[ID_COMBINATION].ft_surf_area(&slot_area, &ip);
    EXPECT_NEAR(slot_vol, 12.0, 12.0 * 0.03);
    EXPECT_NEAR(slot_area, 40.0, 40.0 * 0.03);
    rt_db_free_internal(&ip);
}

TEST(CombVolume, NothingWrittenWithoutADatabaseObject) {
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    rt_comb_make(&OBJ[ID_COMBINATION], &ip, 0.0);
    fastf_t vol = -1, area = -1;
    {
        LogCapture log;
        EXPECT_EQ(rt_comb_volume(&vol, &ip), -1);
        EXPECT_EQ(rt_comb_surf_area(&area, &ip), -1);
        EXPECT_EQ(log.text(),
                  "rt_comb_volume/surf_area: src_dbip or src_objname not set, cannot raytrace "
                  "combination\n"
                  "rt_comb_volume/surf_area: src_dbip or src_objname not set, cannot raytrace "
                  "combination\n");
    }
    EXPECT_EQ(vol, -1);
    EXPECT_EQ(area, -1);
    EXPECT_EQ(rt_comb_volume(nullptr, &ip), -1);
    EXPECT_EQ(rt_comb_volume(&vol, nullptr), -1);
    EXPECT_EQ(rt_comb_surf_area(nullptr, &ip), -1);
    EXPECT_EQ(vol, -1);
    rt_db_free_internal(&ip);
}

TEST(CombVolume, MissingMemberMeasuresNothing) {
    ModelDb db;
    db.comb("lonely", "l nowhere");
    struct directory *dp = db_lookup(db.dbip(), "lonely", 0);
    ASSERT_NE(dp, nullptr);
    rt_db_internal ip;
    ASSERT_EQ(rt_db_get_internal(&ip, dp, db.dbip(), nullptr), ID_COMBINATION);
    fastf_t vol = -1;
    LogCapture log;
    // A tree whose only member is missing loads no solid: an empty model measures nothing.
    EXPECT_EQ(rt_comb_volume(&vol, &ip), 0);
    EXPECT_EQ(vol, 0);
    EXPECT_NE(log.text().find("db_lookup(nowhere) failed"), std::string::npos);
    rt_db_free_internal(&ip);
}

}  // namespace
