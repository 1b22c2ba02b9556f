// Boxes of prepared regions found by name, and of database objects placed by a matrix.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/prim/arb8.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zn/defines.h>
#include <zu/malloc.h>

#include <array>

namespace {

// An instance with two prepared regions, "/car/wheel" over a unit box and "/car/body" over a box
// at x 2..3, plus a region whose tree holds a dead solid.
class RppRegionTest : public ::testing::Test {
  protected:
    // The instance is put together by hand, without a database or a prepare step: only the magic
    // number and the region list are filled in. The list head has to be initialised before add
    // links regions into it.
    void SetUp() override {
        memset(&rti_, 0, sizeof(rti_));
        rti_.magic = RTI_MAGIC;
        ZU_LIST_INIT(&rti_.rti_regions);
        add("/car/wheel", 1.0, {0, 0, 0}, {1, 1, 1});
        add("/car/body", 1.0, {2, 0, 0}, {3, 1, 1});
        add("/car/ghost", -1.0, {0, 0, 0}, {1, 1, 1});
    }
    // Builds one chain of solid, leaf and region in the next free slot and links the region into
    // rti_. The chain points into the fixture's own arrays of four. SetUp takes three slots, so a
    // test has room for one more.
    void add(const char *name, double aradius, std::array<double, 3> lo,
             std::array<double, 3> hi) {
        int i = n_++;
        memset(&sol_[i], 0, sizeof(sol_[i]));
        sol_[i].l.magic = RT_SOLTAB_MAGIC;
        // A negative radius marks the solid as dead. That is how "/car/ghost" becomes a region
        // whose tree has no box, although its corners are filled in.
        sol_[i].st_aradius = aradius;
        for (int k = 0; k < 3; k++) {
            sol_[i].st_min[k] = lo[k];
            sol_[i].st_max[k] = hi[k];
        }
        memset(&leaf_[i], 0, sizeof(leaf_[i]));
        leaf_[i].magic = RT_TREE_MAGIC;
        leaf_[i].tr_op = OP_SOLID;
        leaf_[i].tr_a.tu_stp = &sol_[i];
        memset(&reg_[i], 0, sizeof(reg_[i]));
        reg_[i].l.magic = RT_REGION_MAGIC;
        // Only the pointer is kept, so the name has to outlive the fixture; string literals do.
        reg_[i].reg_name = name;
        reg_[i].reg_treetop = &leaf_[i];
        zu_list_insert(&rti_.rti_regions, &reg_[i].l);
    }

    rt_i rti_;
    soltab sol_[4];
    union tree leaf_[4];
    region reg_[4];
    int n_ = 0;
};

TEST_F(RppRegionTest, FindsRegionsByFullOrLastName) {
    struct Case {
        const char *name;
        const char *query;
        int found;
        double lox, hix;
    };
    const Case cases[] = {
        {"bare name matches the last component", "wheel", 1, 0, 1},
        {"bare name of the second region", "body", 1, 2, 3},
        {"unknown name", "door", 0, 0, 0},
        {"partial last component does not match", "whee", 0, 0, 0},
        {"region whose tree cannot be bounded", "ghost", 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 7 is no corner of either box, so a corner left unwritten on a successful lookup fails
        // the checks.
        point_t lo = {7, 7, 7}, hi = {7, 7, 7};
        ASSERT_EQ(rt_rpp_region(&rti_, c.query, lo, hi), c.found);
        if (c.found) {
            EXPECT_EQ(lo[0], c.lox);
            EXPECT_EQ(hi[0], c.hix);
            // The two boxes agree in y and z, so it is the x range that tells which region was
            // found.
            EXPECT_EQ(lo[1], 0.0);
            EXPECT_EQ(hi[2], 1.0);
        }
    }
}

// A full name whose last component is a region's full name also finds it.
TEST_F(RppRegionTest, LastComponentOfTheQueryMatchesAWholeName) {
    // Slot 1 is the region added second, the box at x 2 to 3. With its path gone, the full query
    // no longer equals the region's name, so only the last component, "body", can match.
    reg_[1].reg_name = "body";
    point_t lo, hi;
    EXPECT_EQ(rt_rpp_region(&rti_, "/car/body", lo, hi), 1);
    EXPECT_EQ(lo[0], 2.0);
}

// The zeroed struct has no valid magic number. The check ends the process, so the call runs in a
// child process, which must exit with code 12 and name the expected struct.
TEST(RppRegionDeathTest, BadInstanceIsFatal) {
    rt_i rti;
    memset(&rti, 0, sizeof(rti));
    point_t lo, hi;
    EXPECT_EXIT(rt_rpp_region(&rti, "x", lo, hi), testing::ExitedWithCode(12), "struct rt_i");
}

// An in-memory database holding one ARB8 cube from 0 to 2 on every axis.
class BoundInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dbip_ = db_create_inmem();
        ASSERT_NE(dbip_, nullptr);
        rt_wdb *wdbp = wdb_dbopen(dbip_, RT_WDB_TYPE_DB_INMEM);
        auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
        arb->magic = RT_ARB_INTERNAL_MAGIC;
        // The corners go round the bottom at z = 0 and then round the top at z = 2 in the same
        // order, so corner i + 4 is right above corner i.
        const double pts[8][3] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0},
                                  {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}};
        for (int i = 0; i < 8; i++)
            for (int k = 0; k < 3; k++) arb->pt[i][k] = pts[i][k];
        ASSERT_EQ(wdb_export(wdbp, "cube", arb, ID_ARB8, 1.0), 0);
        // The lookup comes after the export, because the directory entry exists only once the
        // object has been written.
        dp_ = db_lookup(dbip_, "cube", 0);
        ASSERT_NE(dp_, nullptr);
        tol_.magic = ZN_TOL_MAGIC;
        rt_tol_default(&tol_);
        memset(&ttol_, 0, sizeof(ttol_));
        ttol_.magic = ZG_TESS_TOL_MAGIC;
        ttol_.abs = 0.0;
        ttol_.rel = 0.01;
    }
    // dp_ was looked up in this database, so it is of no use once the database is closed.
    void TearDown() override { db_close(dbip_); }

    db_i *dbip_ = nullptr;
    directory *dp_ = nullptr;
    zn_tol tol_;
    zg_tess_tol ttol_;
};

TEST_F(BoundInstanceTest, BoxOfTheWireframeUnderAMatrix) {
    // Matrices are stored by rows, so the translation is in elements 3, 7 and 11.
    mat_t shift = {1, 0, 0, 10, 0, 1, 0, 20, 0, 0, 1, 30, 0, 0, 0, 1};
    struct Case {
        const char *name;
        const fastf_t *mat;
        double off[3];
    };
    const Case cases[] = {
        {"no matrix", nullptr, {0, 0, 0}},
        {"translated", shift, {10, 20, 30}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        point_t lo, hi;
        ASSERT_EQ(rt_bound_instance(&lo, &hi, dp_, dbip_, &ttol_, &tol_, c.mat), 0);
        for (int k = 0; k < 3; k++) {
            // The cube runs from 0 to 2, so shifted by 10 in x it must give 10 to 12. A null
            // matrix leaves the box where it is.
            EXPECT_NEAR(lo[k], c.off[k], 1e-9);
            EXPECT_NEAR(hi[k], c.off[k] + 2, 1e-9);
        }
    }
}

// One required pointer is null in each call. The matrix is null throughout, which the test above
// shows to be allowed, so it can't be the cause of the -1.
TEST_F(BoundInstanceTest, MissingArgumentsFail) {
    point_t lo, hi;
    EXPECT_EQ(rt_bound_instance(nullptr, &hi, dp_, dbip_, &ttol_, &tol_, nullptr), -1);
    EXPECT_EQ(rt_bound_instance(&lo, nullptr, dp_, dbip_, &ttol_, &tol_, nullptr), -1);
    EXPECT_EQ(rt_bound_instance(&lo, &hi, nullptr, dbip_, &ttol_, &tol_, nullptr), -1);
    EXPECT_EQ(rt_bound_instance(&lo, &hi, dp_, nullptr, &ttol_, &tol_, nullptr), -1);
}

}  // namespace
