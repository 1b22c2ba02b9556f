// bev: usage and argument errors, left-to-right evaluation of expressions into NMG objects, and
// the volume of what it writes.

#include <geocmd/defines.h>
#include <measure/analyze.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_misc.h>
#include <tracer/walk.h>

#include <string>
#include <thread>
#include <vector>

#include "facetize_old_fixture.h"

namespace geocmd_test {
namespace {

// Adds three solids whose overlaps are easy to work out by hand: b = [0,10]^3 and b2 = [5,15]^3
// share [5,10]^3, and s2, of radius 4 at the origin, has one eighth of itself inside b. The tests
// run bev on them and judge the object it writes by a ray-traced volume or by the loops of its
// faces.
class BevTest : public FacetizeOldTest {
  protected:
    void SetUp() override {
        FacetizeOldTest::SetUp();
        box("b", 0, 10);
        sphere("s2", 4);
        box("b2", 5, 15);
    }
    // The analysis library's grid volume, seen from off the axes: the NMG ray tracer counts rays
    // that run inside a face's plane as hits, which an axis-aligned grid over a box does all along
    // its faces.
    double grid_volume(const char *name) {
        current_state *state = analyze_current_state_init();
        analyze_set_quiet_missed_report(state);
        // One view on a 0.25 grid gives an estimate, not an exact volume, which is why the callers
        // allow 1 to 3 percent.
        analyze_set_grid_spacing(state, 0.25, 0.25);
        analyze_set_azimuth(state, 35);
        analyze_set_elevation(state, 25);
        analyze_set_num_views(state, 1);
        char *names[] = {const_cast<char *>(name)};
        // Stays -1 when the ray tracing fails, which no comparison with a positive volume accepts.
        // The state is freed on both paths.
        double v = -1;
        if (perform_raytracing(state, gedp_->dbip, names, 1, ANALYZE_VOLUME) == 0)
            v = analyze_volume(state, name);
        analyze_free_current_state(state);
        return v;
    }
    // Faces of an NMG object that are not triangles; -1 when it is none.
    long non_triangles(const char *name) {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        rt_db_internal in;
        if (!dp || rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) != ID_NMG) return -1;
        auto *m = static_cast<model *>(in.idb_ptr);
        // Goes up once per loopuse, so one face can add more than 1. The tests compare it with 0
        // alone, and the -1 of a missing or foreign object fails both kinds of check.
        long n = 0;
        nmgregion *r;
        shell *sh;
        faceuse *fu;
        loopuse *lu;
        ZU_LIST_FOR(r, nmgregion, &m->r_hd)
        ZU_LIST_FOR(sh, shell, &r->s_hd)
        ZU_LIST_FOR(fu, faceuse, &sh->fu_hd)
        ZU_LIST_FOR(lu, loopuse, &fu->lu_hd) {
            // A loopuse's down list holds edgeuses or a lone vertexuse, so the magic number of the
            // first entry is read before the length counts as a number of edges. An empty list
            // points back at its own head and is skipped.
            const zu_list *first = lu->down_hd.forw;
            if (first != &lu->down_hd &&
                *reinterpret_cast<const uint32_t *>(first) == NMG_EDGEUSE_MAGIC &&
                zu_list_len(&lu->down_hd) != 3)
                n++;
        }
        rt_db_free_internal(&in);
        return n;
    }
};

TEST_F(BevTest, UsageAndArgumentErrors) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        // Null leaves the text out of the loop's check; the case is then looked at after the loop.
        const char *text;
    };
    const std::vector<Case> cases = {
        {"no arguments", {"bev"}, GED_HELP, "Usage: bev [-t] new_obj obj1 op obj2 op obj3 ..."},
        {"new name only",
         {"bev", "new"},
         GED_ERROR,
         "Usage: bev [-t] new_obj obj1 op obj2 op obj3 ..."},
        {"options only", {"bev", "-t", "new"}, GED_ERROR, "bev: Nothing to evaluate!!!\n"},
        {"unknown operator", {"bev", "n2", "b", "x", "s2"}, GED_ERROR, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), c.ret);
        if (c.text) {
            EXPECT_EQ(result(), c.text);
        }
    }
    // result() still holds the output of the last case run, so the unknown operator has to stay
    // last in the table. Comparing the tail leaves room for text written before the error.
    const std::string r = result();
    const std::string tail = "bev: Unrecognized operator: (x)\nAborting\n";
    ASSERT_GE(r.size(), tail.size());
    EXPECT_EQ(r.substr(r.size() - tail.size()), tail);
    EXPECT_FALSE(exists("n2"));
}

TEST_F(BevTest, SubtractionVolume) {
    ASSERT_EQ(run({"bev", "n1", "b", "-", "s2"}), GED_OK) << result();
    EXPECT_EQ(type_of("n1"), ID_NMG);
    EXPECT_NE(result().find("b:  tessellating primitives with tolerances a="), std::string::npos)
        << result();
    // The same expression as a region, so that both forms are measured with the same grid and can
    // be held to 1 percent of each other.
    comb("c", {{"b", 'u'}, {"s2", '-'}}, 1);
    const double v = grid_volume("n1");
    // 3 percent of 966.49 is about 29, less than the 33.51 that s2 takes away, so a plain copy of
    // b with its 1000 would fail.
    EXPECT_NEAR(v, kBoxLessOctant, 0.03 * kBoxLessOctant);
    EXPECT_NEAR(v, grid_volume("c"), 0.01 * v);
    // A taken name is refused.
    EXPECT_EQ(run({"bev", "n1", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "n1 already exists.");
}

TEST_F(BevTest, LeftToRightWithoutPrecedence) {
    // (b u s2) + b2 keeps the overlap of b and b2 (s2 lies outside b2); with the intersection
    // taken first, b u (s2 + b2) would be all of b.
    ASSERT_EQ(run({"bev", "e", "b", "u", "s2", "+", "b2"}), GED_OK) << result();
    // The overlap is [5,10]^3, 5^3 = 125. The corner of b2 nearest the origin is about 8.66 away,
    // beyond the radius 4 of s2, so s2 adds nothing.
    EXPECT_NEAR(grid_volume("e"), 125.0, 0.03 * 125.0);
    // A trailing operator is ignored.
    ASSERT_EQ(run({"bev", "f", "b", "-"}), GED_OK) << result();
    EXPECT_NEAR(grid_volume("f"), 1000.0, 0.03 * 1000.0);
}

TEST_F(BevTest, UnknownOptionIsReportedAndEvaluationGoesOn) {
    ASSERT_EQ(run({"bev", "-z", "n3", "b"}), GED_OK) << result();
    // rfind from position 0 can match at the start alone, so this checks a prefix. The message
    // shows '?' in place of the z that was passed.
    EXPECT_EQ(result().rfind("bev: option '?' unknown\n", 0), 0u) << result();
    EXPECT_EQ(type_of("n3"), ID_NMG);
}

TEST_F(BevTest, TreeWalkTraceNamesEachRegionPath) {
    comb("rg", {{"b", 'u'}}, 1);
    // rt_debug is global. It is put back before the first assertion, since a failing ASSERT leaves
    // the test at once and would keep the flag set for the tests that follow.
    const unsigned saved = rt_debug;
    rt_debug |= RT_DEBUG_TREEWALK;
    const int ret = run({"bev", "traced", "rg"});
    rt_debug = saved;
    ASSERT_EQ(ret, GED_OK) << result();
    EXPECT_NE(result().find("bev_facetize_region_end() path='/rg'\n"), std::string::npos)
        << result();
    ASSERT_EQ(run({"bev", "quiet", "rg"}), GED_OK);
    EXPECT_EQ(result().find("bev_facetize_region_end()"), std::string::npos);
}

TEST_F(BevTest, RunsOnTwoThreadsKeepTheirOwnExpressions) {
    // Declared before the second database is opened, so that the folder outlives it; ged_close
    // comes at the end of the test.
    ScratchDir other_dir;
    ged *other = ged_open("db", other_dir.file("other.g").c_str(), 0);
    ASSERT_NE(other, nullptr);
    point_t lo = {0, 0, 0}, hi = {2, 2, 2};
    ASSERT_EQ(mk_rpp(wdb_dbopen(other->dbip, RT_WDB_TYPE_DB_DEFAULT), "small", lo, hi), 0);
    // Both threads write e0 to e5, which do not clash because each has its own database. The
    // failure counters are separate too and are read after the joins.
    auto work = [](ged *g, std::vector<const char *> expr, int *failures) {
        for (int i = 0; i < 6; i++) {
            const std::string out = "e" + std::to_string(i);
            std::vector<const char *> words = {"bev", out.c_str()};
            words.insert(words.end(), expr.begin(), expr.end());
            if (geocmd_test::run(g, words) != GED_OK) ++*failures;
        }
    };
    int f1 = 0, f2 = 0;
    std::thread a(work, gedp_, std::vector<const char *>{"b", "-", "s2"}, &f1);
    std::thread b(work, other, std::vector<const char *>{"small"}, &f2);
    a.join();
    b.join();
    EXPECT_EQ(f1, 0);
    EXPECT_EQ(f2, 0);
    // e5 is the last output of the first thread. About 966.49 is b - s2; the other thread's small
    // measures 2^3 = 8.
    EXPECT_NEAR(grid_volume("e5"), kBoxLessOctant, 0.03 * kBoxLessOctant);
    ged_close(other);
}

TEST_F(BevTest, TriangulatedOutput) {
    ASSERT_EQ(run({"bev", "plain", "b", "u", "b2"}), GED_OK) << result();
    // Shows that the union has larger loops when -t is not given, without which the 0 expected of
    // tri would prove nothing.
    EXPECT_GT(non_triangles("plain"), 0);
    ASSERT_EQ(run({"bev", "-t", "tri", "b", "u", "b2"}), GED_OK) << result();
    EXPECT_NE(result().find("bev: triangulating resulting object\n"), std::string::npos);
    EXPECT_EQ(non_triangles("tri"), 0);
    // 1000 + 1000 less the shared 125 is 1875.
    EXPECT_NEAR(grid_volume("tri"), 1875.0, 0.03 * 1875.0);
}

}  // namespace
}  // namespace geocmd_test
