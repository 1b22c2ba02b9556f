// Holes through stored combinations and through prepared regions.

#include "dbwrite_fixture.h"

#include <string>

#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zu/malloc.h>

namespace {

// Drives cylindrical holes into geometry two ways: make_hole rewrites stored combinations, while
// make_hole_in_prepped_regions changes the trees of an already prepared ray-trace instance. SetUp
// stores two boxes and a region "ab" that joins them, and the derived fixture then loads "ab" into
// an instance. Both calls write a numbered cylinder object to the same database, so the tests
// check object names as well as return codes, log text and tree text. Refused calls are also
// checked for what they leave behind.
class HoleTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        const point_t lo = {0, 0, 0}, hi = {10, 10, 10}, lo2 = {20, 0, 0}, hi2 = {30, 10, 10};
        ASSERT_EQ(mk_rpp(wdbp_, "a", lo, hi), 0);
        ASSERT_EQ(mk_rpp(wdbp_, "b", lo2, hi2), 0);
        struct zu_list head;
        ZU_LIST_INIT(&head);
        mk_addmember("a", &head, nullptr, 'u');
        mk_addmember("b", &head, nullptr, 'u');
        // The region flag and the region id are both 1 here; the id is read back after a hole is
        // cut, and the prepared tests need "ab" to be a region.
        ASSERT_EQ(mk_comb(wdbp_, "ab", &head, 1, nullptr, nullptr, nullptr, 1, 0, 0, 0, 0, 0, 0),
                  0);
    }
    // Gives "?" for anything but a combination and "" for a combination without a tree, so the two
    // cases stay distinct. It goes through read(), which replaces intern_, so a pointer taken
    // earlier from record() is stale after this call.
    std::string tree_text(const char *name) {
        if (read(name) != ID_COMBINATION) return "?";
        const auto *comb = record<rt_comb_internal>();
        if (!comb->tree) return "";
        char *s = rt_pr_tree_str(comb->tree);
        // Copied before the release, because the printed tree is an allocated buffer that the
        // caller has to free.
        std::string out = s;
        zu_free(s, "tree text");
        return out;
    }
    struct directory *dir(const char *name) { return db_lookup(dbip_, name, 0); }

    // With a depth of 12 the cylinder runs from z = -1 to z = 11, past both faces of "a" (z 0 to
    // 10). At radius 2 it covers x 3 to 7 and so misses "b", which starts at x = 20.
    const point_t start_ = {5, 5, -1};
    const vect_t depth_ = {0, 0, 12};
};

TEST_F(HoleTest, SubtractsAFreshCylinderFromEachCombination) {
    const point_t c = {0, 0, 0};
    // Taking the first two names forces the search for a free name on to make_hole_2.
    ASSERT_EQ(mk_sph(wdbp_, "make_hole_0", c, 1), 0);
    ASSERT_EQ(mk_sph(wdbp_, "make_hole_1", c, 1), 0);
    ASSERT_EQ(mk_comb1(wdbp_, "empty_comb", "a", 0), 0);
    struct zu_list none;
    ZU_LIST_INIT(&none);
    // Writing the name again with an empty member list leaves a combination that has no tree at
    // all.
    ASSERT_EQ(mk_comb(wdbp_, "empty_comb", &none, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0,
                      0),
              0);
    struct directory *objs[2] = {dir("ab"), dir("empty_comb")};
    // The first 2 is the radius, the second the number of entries in objs.
    ASSERT_EQ(make_hole(wdbp_, start_, depth_, 2, 2, objs), 0);
    // The whole union becomes the left side of the subtraction, so "b" is covered too although the
    // cylinder does not reach it.
    EXPECT_EQ(tree_text("ab"), "(a u b) - make_hole_2");
    EXPECT_EQ(tree_text("empty_comb"), "");
    ASSERT_EQ(read("make_hole_2"), ID_TGC);
    EXPECT_VEC(record<rt_tgc_internal>()->H, 0, 0, 12);
    // The combination keeps its region data.
    ASSERT_EQ(read("ab"), ID_COMBINATION);
    EXPECT_EQ(record<rt_comb_internal>()->region_id, 1);

    // With no objects only the cylinder is written.
    ASSERT_EQ(make_hole(wdbp_, start_, depth_, 2, 0, nullptr), 0);
    // make_hole_2 was used by the first call, so the number moves on to 3.
    EXPECT_TRUE(exists("make_hole_3"));
}

TEST_F(HoleTest, PrimitivesAndZeroDepthAreRefused) {
    struct directory *objs[2] = {dir("ab"), dir("a")};
    {
        LogCapture log;
        // The primitive comes second, after a valid combination, so a result that leaves "ab"
        // untouched shows that the list is checked before any change.
        EXPECT_EQ(make_hole(wdbp_, start_, depth_, 2, 2, objs), 4);
        EXPECT_EQ(log.text(),
                  "make_hole(): can only make holes in combinations\n\ta is not a combination\n");
    }
    EXPECT_FALSE(exists("make_hole_0"));

    const vect_t zero = {0, 0, 0};
    LogCapture log;
    // The count of 1 limits the call to "ab"; the refusal therefore comes from the zero depth and
    // not from the primitive.
    EXPECT_EQ(make_hole(wdbp_, start_, zero, 2, 1, objs), 2);
    // A null instance is enough here because the cylinder is refused before the instance is
    // needed.
    EXPECT_EQ(make_hole_in_prepped_regions(wdbp_, nullptr, start_, zero, 2, nullptr), 2);
    EXPECT_TRUE(log.has("Failed to create hole cylinder!!!\n"));
    EXPECT_FALSE(exists("make_hole_0"));
    EXPECT_EQ(tree_text("ab"), "a u b");
}

class PreppedHoleTest : public HoleTest {
  protected:
    void SetUp() override {
        HoleTest::SetUp();
        // The instance is built from the stored objects, so the base SetUp has to come first.
        rtip_ = rt_i_create(dbip_);
        ASSERT_NE(rtip_, nullptr);
        ASSERT_EQ(rt_gettree(rtip_, "ab"), 0);
        rt_prep(rtip_);
    }
    void TearDown() override {
        // The instance goes before the database it was created from.
        rt_i_destroy(rtip_);
        HoleTest::TearDown();
    }
    struct region *first_region() {
        return reinterpret_cast<struct region *>(rtip_->rti_regions.forw);
    }
    struct rt_i *rtip_ = nullptr;
};

TEST_F(PreppedHoleTest, SolidWithoutRegions) {
    const uint64_t solids = rtip_->stats.nsolids;
    // Without a region table the cylinder is only added to the instance's solids; no region tree
    // takes it in.
    ASSERT_EQ(make_hole_in_prepped_regions(wdbp_, rtip_, start_, depth_, 2, nullptr), 0);
    EXPECT_EQ(rtip_->stats.nsolids, solids + 1);
    EXPECT_TRUE(exists("make_hole_0"));
    EXPECT_EQ(tree_text("ab"), "a u b");  // the stored combination is not touched
}

TEST_F(PreppedHoleTest, RegionTreesGetTheSubtraction) {
    struct region *regp = first_region();
    ASSERT_NE(regp, nullptr);
    // Kept because reg_treetop is about to be replaced; the old node itself, not a copy, must turn
    // up as the left child.
    union tree *old_top = regp->reg_treetop;
    struct zu_ptbl regions;
    zu_ptbl_init(&regions, 1, "regions");
    zu_ptbl_ins(&regions, regp);
    const uint64_t solids = rtip_->stats.nsolids;
    ASSERT_EQ(make_hole_in_prepped_regions(wdbp_, rtip_, start_, depth_, 2, &regions), 0);
    zu_ptbl_free(&regions);

    union tree *top = regp->reg_treetop;
    ASSERT_EQ(top->tr_op, OP_SUBTRACT);
    EXPECT_EQ(top->tr_b.tb_left, old_top);
    EXPECT_EQ(top->tr_b.tb_regionp, regp);
    union tree *leaf = top->tr_b.tb_right;
    ASSERT_EQ(leaf->tr_op, OP_SOLID);
    struct soltab *stp = leaf->tr_a.tu_stp;
    // Bits count from 0, so the old number of solids is the new solid's bit: with two boxes, bits
    // 0 and 1 are taken and the cylinder gets 2.
    EXPECT_EQ(stp->st_bit, (long)solids);
    // A right circular cylinder is stored as a TGC but may be prepared as the more specialised
    // REC, so either id is right.
    EXPECT_TRUE(stp->st_id == ID_TGC || stp->st_id == ID_REC) << stp->st_id;
    EXPECT_EQ(stp->st_regions.count, 1);
    // The tree now holds a subtraction, so the flag for trees made only of unions has to be
    // cleared.
    EXPECT_EQ(regp->reg_all_unions, 0);
}

TEST_F(PreppedHoleTest, CylinderThatCannotBePreparedLeavesTheInstanceAlone) {
    const uint64_t solids = rtip_->stats.nsolids;
    LogCapture log;
    // Radius 0 passes the writer but fails preparation, so the cylinder stays in the database
    // while the instance's solid count does not move.
    EXPECT_EQ(make_hole_in_prepped_regions(wdbp_, rtip_, start_, depth_, 0, nullptr), 3);
    EXPECT_TRUE(log.has("Failed to prep RCC (make_hole_0) just made by "
                        "make_hole_in_prepped_regions()!!!\n"))
        << log.text();
    EXPECT_EQ(rtip_->stats.nsolids, solids);
    EXPECT_TRUE(exists("make_hole_0"));
}

}  // namespace
