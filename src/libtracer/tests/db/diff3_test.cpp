// Three-way comparison of attribute sets, objects and databases.

#include <gtest/gtest.h>
#include <tracer/db.h>
#include <tracer/diff.h>
#include <zu/ptbl.h>

#include <map>
#include <string>
#include <vector>

#include "db_fixture.h"
#include "diff_helpers.h"

namespace {

using diff_test::Avs;
using diff_test::Rec;

// The comparison hands its last argument back to the callbacks untouched as d, and this cast
// checks nothing, so a test using these callbacks has to pass the address of a std::vector<Rec>.
std::vector<Rec> *recs_of(void *d) {
    return static_cast<std::vector<Rec> *>(d);
}
// An added name has no ancestor, so the callback gets no value for one and the record shows "-" in
// that column. Either l or r may be null when one side alone added the name. The returned state
// goes into the result of db_avs_diff3.
int add3(const char *n, const char *l, const char *r, void *d) {
    recs_of(d)->push_back({n, DIFF_NEW, diff_test::v(l), "-", diff_test::v(r)});
    return DIFF_NEW;
}
// Shared by the callbacks below, which differ only in the state they pass. Returning that same
// state lets a test check the return value of the comparison against the states recorded.
int kind3(int state, const char *n, const char *l, const char *a, const char *r, void *d) {
    recs_of(d)->push_back({n, state, diff_test::v(l), diff_test::v(a), diff_test::v(r)});
    return state;
}
int del3(const char *n, const char *l, const char *a, const char *r, void *d) {
    return kind3(DIFF_GONE, n, l, a, r, d);
}
int chg3(const char *n, const char *l, const char *a, const char *r, void *d) {
    return kind3(DIFF_ALTERED, n, l, a, r, d);
}
int clash3(const char *n, const char *l, const char *a, const char *r, void *d) {
    return kind3(DIFF_CLASH, n, l, a, r, d);
}
// Only one value arrives for an unchanged name, and it is written in all three columns. For
// 10.0001, 10 and 9.9999 the record therefore reads 10, 10, 10: the value handed over is the
// ancestor's, and the tolerated differences on the sides do not show.
int same3(const char *n, const char *val, void *d) {
    return kind3(DIFF_SAME, n, val, val, val, d);
}

// Each case builds three sets that hold at most the name "x". A change is a clash when the sides
// end up different and neither still agrees with the ancestor; if one side does agree, the other
// side's change or removal is taken. Without an ancestor value, two unequal additions clash as
// well.
TEST(Diff3Values, ClassifiesEachChange) {
    // One name per case: left, ancestor and right values (null: absent), and what is recorded.
    struct Case {
        const char *name;
        const char *l, *a, *r;
        std::vector<Rec> want;
    };
    const Case cases[] = {
        {"unchanged", "1", "1", "1", {{"x", DIFF_SAME, "1", "1", "1"}}},
        {"same change on both sides", "2", "1", "2", {{"x", DIFF_ALTERED, "2", "1", "2"}}},
        {"changed on the left only", "2", "1", "1", {{"x", DIFF_ALTERED, "2", "1", "1"}}},
        {"changed on the right only", "1", "1", "3", {{"x", DIFF_ALTERED, "1", "1", "3"}}},
        {"different changes clash", "2", "1", "3", {{"x", DIFF_CLASH, "2", "1", "3"}}},
        {"removed on both sides", nullptr, "1", nullptr, {{"x", DIFF_GONE, "-", "1", "-"}}},
        {"removed on the right, unchanged left",
         "1",
         "1",
         nullptr,
         {{"x", DIFF_GONE, "1", "1", "-"}}},
        {"removed on the right, changed left",
         "2",
         "1",
         nullptr,
         {{"x", DIFF_CLASH, "2", "1", "-"}}},
        {"removed on the left, unchanged right",
         nullptr,
         "1",
         "1",
         {{"x", DIFF_GONE, "-", "1", "1"}}},
        {"removed on the left, changed right",
         nullptr,
         "1",
         "3",
         {{"x", DIFF_CLASH, "-", "1", "3"}}},
        {"added on both sides equally", "5", nullptr, "5", {{"x", DIFF_NEW, "5", "-", "5"}}},
        {"added on both sides differently", "5", nullptr, "6", {{"x", DIFF_CLASH, "5", "-", "6"}}},
        {"added on the left", "5", nullptr, nullptr, {{"x", DIFF_NEW, "5", "-", "-"}}},
        {"added on the right", nullptr, nullptr, "6", {{"x", DIFF_NEW, "-", "-", "6"}}},
        {"numbers within tolerance",
         "10.0001",
         "10",
         "9.9999",
         {{"x", DIFF_SAME, "10", "10", "10"}}},
    };
    // Only the distance is set; the other fields stay as the zero initialiser leaves them.
    zn_tol tol = ZN_TOL_INIT_ZERO;
    tol.dist = 0.001;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sets start empty and are filled one by one because a null value means that the name
        // is absent, which is not the same as a name with an empty value.
        Avs l({}), a({}), r({});
        if (c.l) zu_avs_add(&l.set, "x", c.l);
        if (c.a) zu_avs_add(&a.set, "x", c.a);
        if (c.r) zu_avs_add(&r.set, "x", c.r);
        std::vector<Rec> recs;
        int state =
            db_avs_diff3(&l.set, &a.set, &r.set, &tol, add3, del3, chg3, clash3, same3, &recs);
        EXPECT_EQ(recs, c.want);
        // One name gives one record in these cases, so its state must be the whole return value,
        // with no further bits.
        EXPECT_EQ(state, c.want[0].state);
    }
}

TEST(Diff3Values, ToleranceCanRecordTwoChanges) {
    // The ancestor lies within the distance of both sides, which are not within it of each
    // other: each side's change is recorded.
    zn_tol tol = ZN_TOL_INIT_ZERO;
    tol.dist = 1.0;
    // 10.6 is 0.6 from the ancestor and 9.5 is 0.5 from it, both under 1.0, but the sides are 1.1
    // apart. So the name is neither the same in all three sets nor a clash.
    Avs l({{"x", "10.6"}}), a({{"x", "10"}}), r({{"x", "9.5"}});
    std::vector<Rec> recs;
    // The two records carry the same state, so combining them still gives DIFF_ALTERED alone.
    EXPECT_EQ(db_avs_diff3(&l.set, &a.set, &r.set, &tol, add3, del3, chg3, clash3, same3, &recs),
              DIFF_ALTERED);
    const std::vector<Rec> want = {{"x", DIFF_ALTERED, "10.6", "10", "9.5"},
                                   {"x", DIFF_ALTERED, "10.6", "10", "9.5"}};
    EXPECT_EQ(recs, want);
    // Null callbacks are not called.
    EXPECT_EQ(db_avs_diff3(&l.set, &a.set, &r.set, &tol, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              0);
}

// Holds three in-memory databases, the tolerance and the table of results. A test fills the
// databases first and then calls run, which fills the table; TearDown frees the records, so tests
// must not free them.
class Diff3Db : public testing::Test {
  protected:
    void SetUp() override {
        // The loop variable is a reference to the pointer, so that the new database is stored in
        // dbs_ and not in a copy.
        for (db_i *&d : dbs_) {
            d = db_create_inmem();
            ASSERT_NE(d, nullptr);
        }
        tol_.dist = 0.001;
        zu_ptbl_init(&results_, 8, "results");
    }
    void TearDown() override {
        // The databases close first, so nothing in the loop below may follow the directory
        // pointers kept in the records.
        for (db_i *d : dbs_) db_close(d);
        for (int64_t i = 0; i < results_.count; i++) {
            diff_result *r = (diff_result *)ZU_PTBL_GET(&results_, i);
            // Two steps: the first call releases what the record holds, the second the record
            // itself, which the comparison allocated. A diff_result on the stack needs the first
            // step only.
            diff_free_result(r);
            zu_free(r, "result");
        }
        zu_ptbl_free(&results_);
    }
    db_i *left() { return dbs_[0]; }
    db_i *anc() { return dbs_[1]; }
    db_i *right() { return dbs_[2]; }
    // Compares the three databases and indexes the records by object name, so that tests do not
    // depend on their order in the table. The map borrows its pointers from results_, and the
    // combined status is left in ret_.
    std::map<std::string, diff_result *> run(int flags) {
        ret_ = db_diff3(left(), anc(), right(), &tol_, flags, &results_);
        std::map<std::string, diff_result *> out;
        for (int64_t i = 0; i < results_.count; i++) {
            diff_result *r = (diff_result *)ZU_PTBL_GET(&results_, i);
            out[r->obj_label] = r;
        }
        return out;
    }
    db_i *dbs_[3] = {nullptr, nullptr, nullptr};
    zn_tol tol_ = ZN_TOL_INIT_ZERO;
    zu_ptbl results_ = {};
    int ret_ = 0;
};

// In "both", paint changes to the same value on each side and finish to two different ones, giving
// one agreed change and one clash in a single object. "fresh" exists on the right only.
TEST_F(Diff3Db, ClassifiesObjectsOfThreeDatabases) {
    diff_test::put_comb(anc(), "both", false, {{"paint", "red"}, {"finish", "matte"}});
    diff_test::put_comb(left(), "both", false, {{"paint", "blue"}, {"finish", "gloss"}});
    diff_test::put_comb(right(), "both", false, {{"paint", "blue"}, {"finish", "satin"}});
    diff_test::put_comb(right(), "fresh", false, {{"paint", "green"}});

    std::map<std::string, diff_result *> res = run(0);
    // This must be an assertion: operator[] on a missing label would insert a null pointer that
    // the lines below then follow. _GLOBAL is in the results although the test does not store it,
    // which makes three records.
    ASSERT_TRUE(res.count("both") && res.count("fresh") && res.count("_GLOBAL"));
    EXPECT_EQ(res.size(), 3u);

    diff_result *both = res["both"];
    EXPECT_EQ(both->left_dp, db_lookup(left(), "both", 0));
    EXPECT_EQ(both->ancestor_dp, db_lookup(anc(), "both", 0));
    EXPECT_EQ(both->right_dp, db_lookup(right(), "both", 0));
    std::map<std::string, Rec> attrs = diff_test::by_name(both->attr_diffs);
    EXPECT_EQ(attrs.size(), 2u);
    EXPECT_EQ(attrs["paint"], (Rec{"paint", DIFF_ALTERED, "blue", "red", "blue"}));
    EXPECT_EQ(attrs["finish"], (Rec{"finish", DIFF_CLASH, "gloss", "matte", "satin"}));
    // States are bits, so one object reports both an agreed change and a clash.
    EXPECT_EQ(both->attr_status, DIFF_ALTERED | DIFF_CLASH);
    EXPECT_EQ(both->param_status, DIFF_SAME);

    diff_result *fresh = res["fresh"];
    EXPECT_EQ(fresh->left_dp, nullptr);
    EXPECT_EQ(fresh->ancestor_dp, nullptr);
    std::vector<Rec> all = diff_test::all(fresh);
    ASSERT_FALSE(all.empty());
    for (const Rec &r : all) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.state, DIFF_NEW);
        EXPECT_EQ(r.left, "-");
        EXPECT_EQ(r.ancestor, "-");
    }
    // SAME comes from the parameters of "both", ALTERED and CLASH from its attributes, and NEW
    // from "fresh".
    EXPECT_EQ(ret_, DIFF_SAME | DIFF_ALTERED | DIFF_CLASH | DIFF_NEW);
}

// With no ancestor to compare with, an object found only on the left counts as added. The two-way
// comparison calls the same situation DIFF_GONE.
TEST_F(Diff3Db, LeftOnlyObjectIsNew) {
    diff_test::put_comb(left(), "mine", false, {{"paint", "red"}});
    std::map<std::string, diff_result *> res = run(DIFF_ATTRIBUTES);
    ASSERT_TRUE(res.count("mine"));
    EXPECT_EQ(diff_test::list(res["mine"]->attr_diffs),
              (std::vector<Rec>{{"paint", DIFF_NEW, "red", "-", "-"}}));
    // Parameters were not asked for, so their status stays 0 and their table empty, although the
    // object has parameters.
    EXPECT_EQ(res["mine"]->param_status, 0);
    EXPECT_EQ(res["mine"]->param_diffs->count, 0);
}

TEST_F(Diff3Db, MissingInputsFail) {
    diff_test::put_comb(anc(), "c", false, {});
    directory *dp = db_lookup(anc(), "c", 0);
    // The entries and the tolerance are valid here, so the null databases alone must cause the
    // failure. The next two calls leave out all the entries and then the tolerance in the same
    // way.
    EXPECT_EQ(db_diff3_dp(nullptr, nullptr, nullptr, dp, dp, dp, &tol_, 0, nullptr), -1);
    EXPECT_EQ(db_diff3_dp(left(), anc(), right(), nullptr, nullptr, nullptr, &tol_, 0, nullptr),
              -1);
    EXPECT_EQ(db_diff3_dp(left(), anc(), right(), nullptr, dp, nullptr, nullptr, 0, nullptr), -1);
    // Present only in the ancestor: removed on both sides.
    EXPECT_EQ(db_diff3_dp(left(), anc(), right(), nullptr, dp, nullptr, &tol_, 0, nullptr),
              DIFF_GONE);
}

}  // namespace
