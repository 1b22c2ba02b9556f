// Two-way comparison of attribute sets, objects and databases.

#include <gtest/gtest.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/diff.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/avs.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "db_fixture.h"
#include "diff_helpers.h"

namespace {

using diff_test::Avs;
using diff_test::Pair;
using diff_test::Rec;

// Keeps dist and dist_sq in step; the other fields stay zero.
zn_tol tol_of(double dist) {
    zn_tol t = ZN_TOL_INIT_ZERO;
    t.dist = dist;
    t.dist_sq = dist * dist;
    return t;
}

// Two values count as the same when their text is equal or when both read as numbers, equally
// many, each pair closer than the distance. Anything else is compared as text.
TEST(DiffValues, NumbersWithinDistanceAreSame) {
    struct Case {
        const char *name;
        const char *left, *right;
        double dist;
        // Passes a null tolerance in place of the one built from dist.
        bool null_tol;
        int want;
    };
    // 10.0 and 10.002 differ by 0.002, more than 0.001. For 1 and 1.5 the difference is exactly
    // the distance, and that already counts as a change; 0.5 has an exact binary form, so rounding
    // does not blur this limit. With "10x" the trailing letter stops the value from being read as
    // a number. With no distance to apply, "10" and "10.0" differ as text.
    const Case cases[] = {
        {"identical text", "abc", "abc", 0.001, false, DIFF_SAME},
        {"different text", "abc", "abd", 0.001, false, DIFF_ALTERED},
        {"numbers within distance", "10.0", "10.0001", 0.001, false, DIFF_SAME},
        {"numbers beyond distance", "10.0", "10.002", 0.001, false, DIFF_ALTERED},
        {"difference equal to distance", "1", "1.5", 0.5, false, DIFF_ALTERED},
        {"three numbers within", "1 2 3", "1 2.00001 3", 0.001, false, DIFF_SAME},
        {"three numbers beyond in one", "1 2 3", "1 2 3.01", 0.001, false, DIFF_ALTERED},
        {"three against two numbers", "1 2 3", "1 2", 0.001, false, DIFF_ALTERED},
        {"number with trailing text", "10x", "10.0001x", 0.001, false, DIFF_ALTERED},
        {"zero distance", "10", "10.0", 0.0, false, DIFF_ALTERED},
        {"no tolerance", "10", "10.0", 0.0, true, DIFF_ALTERED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Avs l({{"v", c.left}}), r({{"v", c.right}});
        zn_tol t = tol_of(c.dist);
        std::vector<Rec> recs;
        int got = db_avs_diff(&l.set, &r.set, c.null_tol ? nullptr : &t, diff_test::add2,
                              diff_test::del2, diff_test::chg2, diff_test::same2, &recs);
        EXPECT_EQ(got, c.want);
        // Must stop the test on failure, as the next line reads the first record.
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].state, c.want);
    }
}

// The sets are chosen so that a is equal, b differs, c is on the left only and d on the right
// only: one name for each of the four states.
TEST(DiffValues, SetComparisonVisitsEveryName) {
    Avs l({{"a", "1"}, {"b", "2"}, {"c", "3"}}), r({{"a", "1"}, {"b", "5"}, {"d", "4"}});
    zn_tol t = tol_of(0.001);
    std::vector<Rec> recs;
    int got = db_avs_diff(&l.set, &r.set, &t, diff_test::add2, diff_test::del2, diff_test::chg2,
                          diff_test::same2, &recs);
    EXPECT_EQ(got, DIFF_SAME | DIFF_GONE | DIFF_NEW | DIFF_ALTERED);
    // Left pairs from the last to the first, then the right-only pairs.
    const std::vector<Rec> want = {
        {"c", DIFF_GONE, "3", "-", "-"},
        {"b", DIFF_ALTERED, "2", "-", "5"},
        {"a", DIFF_SAME, "1", "-", "1"},
        {"d", DIFF_NEW, "-", "-", "4"},
    };
    EXPECT_EQ(recs, want);
    // Null callbacks are skipped.
    EXPECT_EQ(db_avs_diff(&l.set, &r.set, &t, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

// Two empty in-memory databases and a tolerance of 0.001. A directory entry belongs to the
// database it was looked up in, so it must be passed to the comparison on that same side.
class DiffDb : public testing::Test {
  protected:
    void SetUp() override {
        left_ = db_create_inmem();
        right_ = db_create_inmem();
        ASSERT_NE(left_, nullptr);
        ASSERT_NE(right_, nullptr);
    }
    void TearDown() override {
        db_close(left_);
        db_close(right_);
    }
    db_i *left_ = nullptr;
    db_i *right_ = nullptr;
    zn_tol tol_ = tol_of(0.001);
};

// The two objects share a name and a type but differ in the region flag and in attributes, so that
// both tables of the result have something to show.
TEST_F(DiffDb, ObjectComparisonSplitsParametersAndAttributes) {
    diff_test::put_comb(left_, "c", false, {{"color", "10 20 30"}, {"paint", "red"}});
    // 20.0001 is 0.0001 from 20 and so within the tolerance: color has to come out the same
    // although its text differs. As this one is a region, put_comb also gives it the region
    // attribute.
    diff_test::put_comb(right_, "c", true, {{"color", "10 20.0001 30"}, {"finish", "matte"}});
    directory *ldp = db_lookup(left_, "c", 0), *rdp = db_lookup(right_, "c", 0);

    diff_result res;
    diff_init_result(&res, &tol_, "c");
    // Flags of 0 compare both parameters and attributes.
    int ret = db_diff_dp(left_, right_, ldp, rdp, &tol_, 0, &res);
    EXPECT_EQ(ret, res.param_status | res.attr_status);
    EXPECT_EQ(res.left_dp, ldp);
    EXPECT_EQ(res.right_dp, rdp);
    // The region flag is a parameter of the combination; the type word is unchanged.
    std::map<std::string, Rec> params = diff_test::by_name(res.param_diffs);
    ASSERT_TRUE(params.count("DB5_MINORTYPE"));
    EXPECT_EQ(params["DB5_MINORTYPE"].state, DIFF_SAME);
    EXPECT_EQ(params["DB5_MINORTYPE"].left, "comb");
    EXPECT_TRUE(res.param_status & DIFF_ALTERED);
    std::map<std::string, Rec> attrs = diff_test::by_name(res.attr_diffs);
    EXPECT_EQ(attrs["color"].state, DIFF_SAME);
    EXPECT_EQ(attrs["paint"], (Rec{"paint", DIFF_GONE, "red", "-", "-"}));
    EXPECT_EQ(attrs["finish"], (Rec{"finish", DIFF_NEW, "-", "-", "matte"}));
    // Comes from put_comb, which adds region = R on the right side only.
    EXPECT_EQ(attrs["region"].state, DIFF_NEW);
    diff_free_result(&res);
}

// Each case compares the same pair of objects under other flags. A part that is left out must show
// both an empty table and a status of 0.
TEST_F(DiffDb, FlagsSelectWhatIsCompared) {
    diff_test::put_comb(left_, "c", false, {{"a", "1"}});
    diff_test::put_comb(right_, "c", true, {{"a", "2"}});
    // The region flag differs as a parameter and as the region attribute.
    directory *ldp = db_lookup(left_, "c", 0), *rdp = db_lookup(right_, "c", 0);
    struct Case {
        const char *name;
        int flags;
        // Whether the table of parameters, and that of attributes, should be filled.
        bool params, attrs;
    };
    // The value 4 is not zero yet has neither bit set, so the default of comparing both, which
    // applies to flags of 0, must not come into play.
    const Case cases[] = {
        {"attributes only", DIFF_ATTRIBUTES, false, true},
        {"parameters only", DIFF_PARAMETERS, true, false},
        {"both", DIFF_PARAMETERS | DIFF_ATTRIBUTES, true, true},
        {"neither bit", 4, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for each case, so that entries from the case before cannot count.
        diff_result res;
        diff_init_result(&res, &tol_, "c");
        db_diff_dp(left_, right_, ldp, rdp, &tol_, c.flags, &res);
        EXPECT_EQ(res.param_diffs->count > 0, c.params);
        EXPECT_EQ(res.param_status != 0, c.params);
        EXPECT_EQ(res.attr_diffs->count > 0, c.attrs);
        // a changes from 1 to 2, which gives ALTERED, and the region attribute on the right gives
        // NEW.
        EXPECT_EQ(res.attr_status, c.attrs ? DIFF_ALTERED | DIFF_NEW : 0);
        diff_free_result(&res);
    }
}

// The first call has no entry on either side and the second has valid entries but no tolerance;
// both must report -1.
TEST_F(DiffDb, MissingEntriesOrToleranceFail) {
    diff_test::put_comb(left_, "c", false, {});
    directory *ldp = db_lookup(left_, "c", 0);
    EXPECT_EQ(db_diff_dp(left_, right_, nullptr, nullptr, &tol_, 0, nullptr), -1);
    EXPECT_EQ(db_diff_dp(left_, right_, ldp, ldp, nullptr, 0, nullptr), -1);
    // Without a result record a temporary one is used; the object equals itself.
    EXPECT_EQ(db_diff_dp(left_, left_, ldp, ldp, &tol_, 0, nullptr), DIFF_SAME);
}

// The name is the same but the types are not. The change shows as an ordinary parameter pair,
// DB5_MINORTYPE, holding the type word of each side.
TEST_F(DiffDb, ChangedTypeShowsInTypeWord) {
    diff_test::put_comb(left_, "x", false, {});
    diff_test::put_constraint(right_, "x");
    diff_result res;
    diff_init_result(&res, &tol_, "x");
    db_diff_dp(left_, right_, db_lookup(left_, "x", 0), db_lookup(right_, "x", 0), &tol_,
               DIFF_PARAMETERS, &res);
    std::map<std::string, Rec> params = diff_test::by_name(res.param_diffs);
    EXPECT_EQ(params["DB5_MINORTYPE"],
              (Rec{"DB5_MINORTYPE", DIFF_ALTERED, "comb", "-", "constrnt"}));
    diff_free_result(&res);
}

// Both solids are stored as ID_ARB8 with eight points. The type word nevertheless follows the
// number of distinct corners, so collapsing points is enough to change it.
TEST_F(DiffDb, ArbClassShowsInTypeWord) {
    // The ASSERT inside returns from the lambda alone, which is possible because it returns
    // nothing.
    auto put_arb = [](db_i *dbip, const char *name, const double pts[8][3]) {
        auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
        arb->magic = RT_ARB_INTERNAL_MAGIC;
        for (int i = 0; i < 8; i++) VMOVE(arb->pt[i], pts[i]);
        ASSERT_EQ(wdb_export(wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM), name, arb, ID_ARB8, 1.0), 0);
    };
    // The bottom face in order around its edge, then the top face in the same order, so that each
    // top point lies above the bottom point four places earlier.
    const double box[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                              {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // The top face pulled into a ridge: points 5 and 6, and 7 and 8, coincide.
    const double wedge[8][3] = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                                {0.5, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0.5, 1, 1}};
    put_arb(left_, "a", box);
    put_arb(right_, "a", wedge);
    diff_result res;
    diff_init_result(&res, &tol_, "a");
    db_diff_dp(left_, right_, db_lookup(left_, "a", 0), db_lookup(right_, "a", 0), &tol_,
               DIFF_PARAMETERS, &res);
    std::map<std::string, Rec> params = diff_test::by_name(res.param_diffs);
    EXPECT_EQ(params["DB5_MINORTYPE"], (Rec{"DB5_MINORTYPE", DIFF_ALTERED, "arb8", "-", "arb6"}));
    EXPECT_TRUE(res.param_status & DIFF_ALTERED);
    diff_free_result(&res);
}

// Objects are paired by name alone: equal contents under another name are not recognised as a
// rename.
TEST_F(DiffDb, RenamedObjectIsGoneOnOneSideAndNewOnTheOther) {
    diff_test::put_comb(left_, "old", false, {{"color", "1 2 3"}});
    diff_test::put_comb(right_, "new", false, {{"color", "1 2 3"}});
    zu_ptbl results;
    zu_ptbl_init(&results, 8, "results");
    int ret = db_diff(left_, right_, &tol_, 0, &results);
    // SAME can only come from _GLOBAL here, since the other two records are wholly gone or wholly
    // new.
    EXPECT_EQ(ret, DIFF_SAME | DIFF_GONE | DIFF_NEW);

    std::map<std::string, diff_result *> by_label;
    for (int64_t i = 0; i < results.count; i++) {
        diff_result *r = (diff_result *)ZU_PTBL_GET(&results, i);
        by_label[r->obj_label] = r;
    }
    // Also shows that the labels are distinct, because equal ones would have merged in the map.
    ASSERT_EQ(by_label.size(), 3u);  // _GLOBAL, old and new
    ASSERT_TRUE(by_label.count("old") && by_label.count("new") && by_label.count("_GLOBAL"));

    diff_result *gone = by_label["old"];
    EXPECT_EQ(gone->param_status, DIFF_GONE);
    EXPECT_EQ(gone->attr_status, DIFF_GONE);
    EXPECT_EQ(gone->right_dp, nullptr);
    for (const Rec &r : diff_test::all(gone)) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.state, DIFF_GONE);
        EXPECT_EQ(r.right, "-");
    }
    diff_result *added = by_label["new"];
    // Combining the two statuses and comparing with a single bit shows that neither part reports
    // anything else.
    EXPECT_EQ(added->param_status | added->attr_status, DIFF_NEW);
    EXPECT_EQ(added->left_dp, nullptr);
    for (const Rec &r : diff_test::all(added)) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.state, DIFF_NEW);
        EXPECT_EQ(r.left, "-");
    }
    EXPECT_EQ(by_label["_GLOBAL"]->attr_status, DIFF_SAME);

    // The pointers in by_label refer to these records, so the map must not be used once this loop
    // has run.
    for (int64_t i = 0; i < results.count; i++) {
        diff_result *r = (diff_result *)ZU_PTBL_GET(&results, i);
        diff_free_result(r);
        zu_free(r, "result");
    }
    zu_ptbl_free(&results);
}

// 100 and 100.0 differ as text but are equal as numbers, so the tolerance makes them the same. It
// also shows that db_diff works without a table of results.
TEST_F(DiffDb, EqualDatabasesGiveSameAlone) {
    diff_test::put_comb(left_, "c", true, {{"los", "100"}});
    diff_test::put_comb(right_, "c", true, {{"los", "100.0"}});
    EXPECT_EQ(db_diff(left_, right_, &tol_, 0, nullptr), DIFF_SAME);
}

// Null tolerance and name are accepted: the record then gets a tolerance of its own with a
// distance of 0, and no label. Both free functions accept a null pointer.
TEST(DiffRecords, InitAndFree) {
    diff_result res;
    diff_init_result(&res, nullptr, nullptr);
    EXPECT_EQ(res.obj_label, nullptr);
    ASSERT_NE(res.diff_tolerance, nullptr);
    EXPECT_EQ(res.diff_tolerance->magic, ZN_TOL_MAGIC);
    EXPECT_EQ(res.diff_tolerance->dist, 0.0);
    EXPECT_EQ(res.diff_tolerance->para, 1.0);
    EXPECT_EQ(res.param_diffs->count, 0);
    diff_free_result(&res);
    diff_free_result(nullptr);

    diff_avp avp;
    // Set before the initialisation on purpose: diff_init_avp clears the name but leaves the state
    // alone, so whoever fills an entry has to set its state.
    avp.diff_state = DIFF_NEW;
    diff_init_avp(&avp);
    EXPECT_EQ(avp.name, nullptr);
    EXPECT_EQ(avp.diff_state, DIFF_NEW);
    diff_free_avp(&avp);
    diff_free_avp(nullptr);
}

}  // namespace
