// Boxes of database objects through temporary instances: one object (primitive or combination)
// and sets of objects by region name.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/raytrace.h>
#include <zu/vls.h>

#include "../../../libzu/tests/log_capture.h"
#include "model_db.h"

namespace {

// Two boxes under a region, a second region far away, and a group over both regions.
class ObjBoundsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.box("a.s", {0, 0, 0}, {1, 1, 1});
        db_.box("b.s", {2, 0, 0}, {3, 2, 1});
        db_.box("c.s", {10, 10, 10}, {11, 12, 13});
        db_.region("ab.r", "u {l a.s} {l b.s}");
        db_.region("c.r", "l c.s", 2);
        db_.comb("all", "u {l ab.r} {l c.r}");
    }
    static void expect_box(const point_t lo, const point_t hi, std::initializer_list<double> want_lo,
                           std::initializer_list<double> want_hi) {
        const double *wl = want_lo.begin(), *wh = want_hi.begin();
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(lo[k], wl[k], 1e-9) << "lo " << k;
            EXPECT_NEAR(hi[k], wh[k], 1e-9) << "hi " << k;
        }
    }
    ModelDb db_;
};

TEST_F(ObjBoundsTest, BoundInternalOfPrimitivesAndCombinations) {
    struct Case {
        const char *name;
        std::initializer_list<double> lo, hi;
    };
    const Case cases[] = {
        {"a.s", {0, 0, 0}, {1, 1, 1}},
        {"ab.r", {0, 0, 0}, {3, 2, 1}},
        {"all", {0, 0, 0}, {11, 12, 13}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point_t lo, hi;
        ASSERT_EQ(rt_bound_internal(db_.dbip(), db_lookup(db_.dbip(), c.name, 0), lo, hi), 0);
        expect_box(lo, hi, c.lo, c.hi);
    }
}

TEST_F(ObjBoundsTest, BoundInternalOfEmptyAndDegenerateObjects) {
    // A combination without primitives loads nothing: the box keeps its 1e73 start values.
    db_.comb("empty", nullptr);
    point_t lo, hi;
    {
        LogCapture log;
        EXPECT_EQ(rt_bound_internal(db_.dbip(), db_lookup(db_.dbip(), "empty", 0), lo, hi), 0);
        EXPECT_EQ(lo[0], 1e73);
        EXPECT_EQ(hi[0], -1e73);
    }
    // A primitive that cannot be prepared leaves no solid to bound.
    db_.box("dot.s", {0, 0, 0}, {0, 0, 0});
    LogCapture log;
    EXPECT_EQ(rt_bound_internal(db_.dbip(), db_lookup(db_.dbip(), "dot.s", 0), lo, hi), -1);
    EXPECT_NE(log.text().find("rt_bound_internal: rt_bound_tree() failed\n"), std::string::npos)
        << log.text();
}

TEST_F(ObjBoundsTest, ObjBoundsOfRegionsByNameAndPrefix) {
    struct Case {
        std::vector<const char *> names;
        std::initializer_list<double> lo, hi;
    };
    const Case cases[] = {
        {{"/all/ab.r"}, {0, 0, 0}, {3, 2, 1}},
        {{"all/c.r"}, {10, 10, 10}, {11, 12, 13}},          // leading slash of the region ignored
        {{"/all"}, {0, 0, 0}, {11, 12, 13}},                // every region below the prefix
        {{"all"}, {0, 0, 0}, {11, 12, 13}},                 // the same prefix without its slash
        {{"/all", "/all/c.r"}, {0, 0, 0}, {11, 12, 13}},  // one top object loaded once
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names[0]);
        point_t lo, hi;
        struct zu_vls msgs = ZU_VLS_EMPTY;
        std::vector<const char *> names = c.names;
        ASSERT_EQ(rt_obj_bounds(&msgs, db_.dbip(), (int)names.size(), names.data(), 0, lo, hi), 0)
            << zu_vls_cstr(&msgs);
        expect_box(lo, hi, c.lo, c.hi);
        zu_vls_free(&msgs);
    }
}

TEST_F(ObjBoundsTest, ObjBoundsReportsBadNames) {
    const char *names[] = {"nosuch"};
    point_t lo, hi;
    struct zu_vls msgs = ZU_VLS_EMPTY;
    LogCapture log;
    EXPECT_EQ(rt_obj_bounds(&msgs, db_.dbip(), 1, names, 0, lo, hi), 1);
    EXPECT_NE(std::string(zu_vls_cstr(&msgs)).find("db_string_to_path failed for nosuch"),
              std::string::npos);
    zu_vls_free(&msgs);
}

}  // namespace
