// facetize_old -B: overlap-free BoTs of the B-reps of union-only trees, in a copy of the tree.

#include <brepkit/brep.h>
#include <geocmd/defines.h>
#include <tracer/prim/brep.h>

#include <string>
#include <vector>

#include "facetize_old_fixture.h"

namespace geocmd_test {
namespace {

// Adds two B-rep boxes that overlap in [5,10]^3. The primitives they are made from stay in the
// database as k1.rpp and k2.rpp, outside the trees under test.
class FacetizeOldBrep : public FacetizeOldTest {
  protected:
    void SetUp() override {
        FacetizeOldTest::SetUp();
        brep_box("k1", 0, 10);
        brep_box("k2", 5, 15);
    }
    // The B-rep of the box [lo, hi]^3.
    void brep_box(const char *name, double lo, double hi) {
        const std::string src = std::string(name) + ".rpp";
        box(src.c_str(), lo, hi);
        directory *dp = db_lookup(gedp_->dbip, src.c_str(), 0);
        ASSERT_NE(dp, nullptr);
        rt_db_internal intern;
        ASSERT_GE(rt_db_get_internal(&intern, dp, gedp_->dbip, nullptr), 0);
        const zn_tol tol = ZN_TOL_INIT_STD;
        // ft_brep fills this in from the primitive. The result outlives intern, which is freed
        // first, and is deleted here after mk_brep has written it.
        ON_Brep *b = nullptr;
        intern.idb_functab->ft_brep(&b, &intern, &tol);
        rt_db_free_internal(&intern);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(mk_brep(wdb(), name, b), 0);
        delete b;
    }
};

TEST_F(FacetizeOldBrep, MeshesOfAUnionInACopiedTree) {
    comb("g", {{"k1", 'u'}, {"k2", 'u'}});
    ASSERT_EQ(run({"facetize_old", "-B", "-t", "1", "--max-time", "5", "g", "out"}), GED_OK)
        << result();
    // out holds a numbered copy of g, and the copy refers to the meshes where g refers to the
    // B-reps.
    EXPECT_EQ(members("out"), std::vector<std::string>({"g-1"}));
    EXPECT_EQ(members("g-1"), std::vector<std::string>({"k1.bot", "k2.bot"}));
    for (const char *m : {"k1.bot", "k2.bot"}) {
        SCOPED_TRACE(m);
        BotInfo b = bot_info(m);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.mode, RT_BOT_SOLID);
        EXPECT_EQ(b.orientation, RT_BOT_CCW);
        // Each mesh measures the full 10^3 = 1000, so the 125 that k1 and k2 share is not cut from
        // either.
        EXPECT_NEAR(b.volume, 1000.0, 1.0);
    }
}

TEST_F(FacetizeOldBrep, RefusedTrees) {
    comb("ga", {{"k1", 'u'}});
    comb("gb", {{"k1", 'u'}});
    // k1 occurs once in ga and once in gb, so the repeat shows up when the whole tree is walked,
    // not in one member list.
    comb("twice", {{"ga", 'u'}, {"gb", 'u'}});
    EXPECT_EQ(run({"facetize_old", "-B", "-t", "1", "twice", "out"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Multiple instances of k1 observed.\n"
              "Multiple object instances found - suggest using xpush command to create unique "
              "objects.\n");
    EXPECT_FALSE(exists("out"));
    // Both leaves are B-reps used once, which leaves the subtraction as the reason for the
    // refusal.
    comb("cut", {{"k1", 'u'}, {"k2", '-'}});
    EXPECT_EQ(run({"facetize_old", "-B", "-t", "1", "cut", "out"}), GED_ERROR);
    EXPECT_EQ(result(),
              "Found intersection or subtraction objects in specified inputs - currently "
              "unsupported. Aborting.\n");
    EXPECT_FALSE(exists("out"));
}

}  // namespace
}  // namespace geocmd_test
