// Loading trees of ARB8 boxes into instances, preparing them, cleaning and reloading, and the
// calls that open a database straight into an instance.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <tracer/attr.h>
#include <tracer/cut.h>
#include <tracer/db.h>
#include <tracer/mem.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <unistd.h>
#include <zn/mat.h>
#include <zn/vmath.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "model_db.h"

namespace {

// Zeroes the resource before rt_init_resource sees it; a plain local would hold indeterminate
// bytes.
struct ZeroedResourceHolder {
    resource res;
    ZeroedResourceHolder() { memset(&res, 0, sizeof(res)); }
};

bool has(const LogCapture &log, const std::string &s) {
    return log.text().find(s) != std::string::npos;
}

// A database and an instance over it, freed at the end.
class LoadTest : public ::testing::Test {
  protected:
    // The boxes are only written to the database here. Each test combines them by name, and
    // nothing enters the instance until it is loaded.
    void SetUp() override {
        db_.box("a", {0, 0, 0}, {2, 2, 2});
        db_.box("far1", {10, 10, 10}, {11, 11, 11});
        db_.box("far2", {-11, -11, -11}, {-10, -10, -10});
        db_.box("touch", {2, 0, 0}, {3, 1, 1});  // shares a's face x = 2
        db_.box("bite", {1, 1, 1}, {3, 3, 3});   // overlaps a
        db_.box("odd", {0.2, 0.5, -3.7}, {4.1, 4.5, 2.2});
        rtip_ = rt_i_create(db_.dbip());
    }
    // TearDown runs before the fixture's members are destroyed, so the instance is released while
    // db_ still holds the database open.
    void TearDown() override {
        if (rtip_) rt_free_rti(rtip_);
    }
    // In an empty list forw points back at the head, which is not a region, hence the check. The
    // cast relies on the list link being the first member of region.
    region *first_region() {
        if (ZU_LIST_IS_EMPTY(&rtip_->rti_regions)) return nullptr;
        return reinterpret_cast<region *>(rtip_->rti_regions.forw);
    }
    // Captures the log of this one load, so log_ holds the messages of the latest call only. The
    // capture ends on return, and a test that checks later messages needs its own LogCapture.
    int load(const char *name) {
        LogCapture quiet;
        int ret = rt_gettree(rtip_, name);
        log_ = quiet.text();
        return ret;
    }

    ModelDb db_;
    rt_i *rtip_ = nullptr;
    std::string log_;
    // Filled through the callback of rt_iterate_regions. The pointers belong to the instance and
    // do not outlive its regions.
    std::vector<region *> regions_;
    seg *seg_ = nullptr;
};

TEST_F(LoadTest, ModelBoxIsRoundedOutAndPlotBoxWidened) {
    db_.region("r", "l odd");
    ASSERT_EQ(load("r"), 0);
    EXPECT_NEAR(rtip_->rti_model_min[Z], -3.7, 1e-9);  // loading grows the exact box
    rt_prep(rtip_);
    EXPECT_EQ(rtip_->rti_needprep, 0);
    // The box odd spans 0.2..4.1, 0.5..4.5 and -3.7..2.2. Rounding each low side down and each
    // high side up to a whole number gives 0..5, 0..5 and -4..3.
    const double lo[3] = {0, 0, -4}, hi[3] = {5, 5, 3};
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rtip_->rti_model_min[k], lo[k]);
        EXPECT_EQ(rtip_->rti_model_max[k], hi[k]);
        // The margin is 0.7 on all three axes although the sides are 5, 5 and 7 long, so it is not
        // scaled axis by axis.
        EXPECT_NEAR(rtip_->rti_plot_min[k], lo[k] - 0.7, 1e-12);
        EXPECT_NEAR(rtip_->rti_plot_max[k], hi[k] + 0.7, 1e-12);
    }
    // The radius is half the diagonal of the rounded box, not of the exact one: sides 5, 5 and 7
    // give 0.5 * sqrt(99), about 4.97.
    EXPECT_NEAR(rtip_->rti_radius, 0.5 * sqrt(25.0 + 25.0 + 49.0), 1e-12);
    ASSERT_NE(rtip_->i->Regions, nullptr);
    EXPECT_EQ(rtip_->i->Regions[0], first_region());
    soltab *stp = rt_find_solid(rtip_, "odd");
    ASSERT_NE(stp, nullptr);
    // st_bit is the solid's index into rti_Solids, so the two must agree once preparation has
    // filled the array.
    EXPECT_EQ(rtip_->i->rti_Solids[stp->st_bit], stp);
    EXPECT_EQ(rtip_->i->rti_nsol_by_type[ID_ARB8], 1);
    EXPECT_EQ(rtip_->i->rti_sol_by_type[ID_ARB8][0], stp);
    EXPECT_EQ(rtip_->i->rti_maxsol_by_type, 1);
    ASSERT_EQ(stp->st_regions.count, 1);
    EXPECT_EQ(ZU_PTBL_GET(&stp->st_regions, 0), first_region());

    // A second preparation is refused and changes nothing.
    LogCapture log;
    rt_prep_parallel(rtip_, 4);
    EXPECT_TRUE(has(log, "WARNING: rt_prep_parallel("));
    EXPECT_TRUE(has(log, ") invoked a second time, ignored"));
    EXPECT_EQ(rtip_->rti_model_min[Z], -4.0);
    EXPECT_EQ(stp->st_regions.count, 1);

    // Nor can trees be added any more.
    log.clear();
    EXPECT_EQ(rt_gettree(rtip_, "r"), -1);
    EXPECT_TRUE(has(log, "ERROR: rt_gettree() called again after rt_prep!\n"));
}

TEST_F(LoadTest, SharingOfOnePrimitiveUnderTheSameMatrix) {
    db_.region("twice", "u {l a} {l a}");
    // The matrix is written row by row with the translation in the fourth column, so a's x range
    // 0..2 becomes 5..7.
    db_.comb("moved", ("l a " + std::string("{1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1}")).c_str());
    db_.region("shifted", "u {l a} {l moved}");
    struct Case {
        const char *name;
        const char *obj;
        int no_instancing;
        size_t solids;
        long uses_first;
    };
    const Case cases[] = {
        {"same placement shares", "twice", 0, 1, 2},
        {"no instancing gives each leaf its own", "twice", 1, 2, 1},
        {"other placement is another solid", "shifted", 0, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Solids from the previous case would change the counts and could be shared, so the
        // instance is emptied first. The instancing flag is then set before the load, because
        // sharing is decided while the tree is walked.
        rt_clean(rtip_);
        rtip_->rti_no_instancing = c.no_instancing;
        ASSERT_EQ(load(c.obj), 0);
        EXPECT_EQ(count_solids(rtip_), c.solids);
        EXPECT_EQ(rtip_->stats.nsolids, c.solids);
        // Without instancing there are two solids named a. Each has one use, so it does not matter
        // which of them the lookup returns.
        soltab *stp = rt_find_solid(rtip_, "a");
        ASSERT_NE(stp, nullptr);
        EXPECT_EQ(stp->st_uses, c.uses_first);
        if (c.no_instancing) {
            EXPECT_EQ(stp->st_path.fp_len, 2u);  // twice/a
        }
    }
    // The moved copy carries its matrix and box.
    rt_clean(rtip_);
    rtip_->rti_no_instancing = 0;
    ASSERT_EQ(load("shifted"), 0);
    // The unmoved a ends at x = 2 and the moved one at 2 + 5 = 7, so the box covers both.
    EXPECT_EQ(rtip_->rti_model_max[X], 7.0);
}

TEST_F(LoadTest, SubtractorsThatCannotTouchAreShakenOff) {
    db_.region("far", "- {- {l a} {l far1}} {l far2}");
    db_.region("touching", "- {l a} {l touch}");
    db_.region("biting", "- {- {l a} {l far1}} {l bite}");
    db_.region("unionfar", "- {l a} {u {l far1} {l bite}}");
    struct Case {
        const char *name;
        const char *tree;
    };
    // Touching is pruned because a shared face removes no volume. In unionfar the pruning reaches
    // inside the right-hand union: far1 goes, and the union collapses to bite alone.
    const Case cases[] = {
        {"far", "a"},
        {"touching", "a"},
        {"biting", "(- a bite)"},
        {"unionfar", "(- a bite)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_clean(rtip_);
        ASSERT_EQ(load(c.name), 0);
        region *rp = first_region();
        ASSERT_NE(rp, nullptr);
        EXPECT_EQ(tree_text(rp->reg_treetop), c.tree);
        // Pruned subtractors release their solids.
        EXPECT_EQ(rt_find_solid(rtip_, "far1"), nullptr);
        EXPECT_EQ(rt_find_solid(rtip_, "far2"), nullptr);
        EXPECT_EQ(rt_find_solid(rtip_, "touch"), nullptr);
        // Every node belongs to the region, and the model box is the region's.
        EXPECT_EQ(rp->reg_treetop->tr_regionp, rp);
        // The maximum stays at a's 2 even where bite, which reaches 3, is subtracted: subtraction
        // cannot enlarge its left operand.
        EXPECT_EQ(rtip_->rti_model_max[X], 2.0);
    }
    // The remaining model prepares and shoots its region list.
    rt_prep(rtip_);
    EXPECT_EQ(rtip_->rti_needprep, 0);
}

TEST_F(LoadTest, AirRegionsAreSkippedUnlessAirIsKept) {
    db_.region("air", "l a", 5, 1);
    load("air");
    // The region is dropped while the tree is walked, so the discard is counted before any
    // preparation and no solid is left behind.
    EXPECT_EQ(rtip_->i->rti_air_discards, 1u);
    EXPECT_EQ(rtip_->stats.nregions, 0u);
    EXPECT_EQ(rtip_->stats.nsolids, 0u);
    {
        LogCapture log;
        rt_prep(rtip_);
        EXPECT_TRUE(has(log, "primitives discarded due to air regions\n"));
        EXPECT_TRUE(has(log, ": 1 primitives discarded"));
        EXPECT_TRUE(has(log, "rt_prep_parallel:  no primitives left to prep\n"));
    }
    rt_clean(rtip_);
    EXPECT_EQ(rtip_->i->rti_air_discards, 0u);
    // The flag has to be set before the load, because air regions are discarded there and not in
    // rt_prep.
    rtip_->rti_use_air = 1;
    ASSERT_EQ(load("air"), 0);
    EXPECT_EQ(rtip_->stats.nregions, 1u);
    ASSERT_NE(first_region(), nullptr);
    EXPECT_EQ(first_region()->reg_aircode, 1);
    EXPECT_EQ(first_region()->reg_regionid, 5);
}

TEST_F(LoadTest, NameWithoutPrimitivesWarnsAndSucceeds) {
    db_.region("hollow", nullptr);
    ASSERT_EQ(load("hollow"), 0);
    EXPECT_NE(log_.find("rt_gettrees(hollow) warning:  no primitives found\n"), std::string::npos);
    EXPECT_EQ(rtip_->stats.nsolids, 0u);
}

TEST_F(LoadTest, CountsBelowOneAndMissingNamesAreRefusedOrForgiven) {
    const char *names[1] = {"a"};
    EXPECT_EQ(rt_gettrees(rtip_, 0, names, 1), -1);
    LogCapture log;
    // With no name found the call fails, but one good name among missing ones is enough for 0. For
    // the same mixed list rt_gettrees_and_attrs returns -2, so its callers can tell a partial load
    // from a full one.
    EXPECT_EQ(rt_gettree(rtip_, "nosuch"), -1);  // nothing walked at all
    const char *mixed[2] = {"nosuch", "a"};
    EXPECT_EQ(rt_gettrees(rtip_, 2, mixed, 1), 0);  // some not found
    EXPECT_EQ(rt_gettrees_and_attrs(rtip_, nullptr, 2, mixed, 1), -2);
}

TEST_F(LoadTest, RegionsCarryNameMaterialAndNumbering) {
    db_.region("r1", "l a", 11);
    db_.region("r2", "l bite", 12);
    // r1 is used twice, the second time moved by 20 in x, so two region objects yield three
    // regions in the instance.
    db_.comb("top", "u {l r1} {u {l r2} {l r1 {1 0 0 20 0 1 0 0 0 0 1 0 0 0 0 1}}}");
    ASSERT_EQ(load("top"), 0);
    ASSERT_EQ(rtip_->stats.nregions, 3u);
    std::vector<long> instnums;
    std::vector<int> bits;
    // The callback returns 0 to keep the iteration going; the vector travels through the untyped
    // data pointer.
    rt_iterate_regions(
        rtip_,
        [](region *rp, void *data) {
            static_cast<std::vector<region *> *>(data)->push_back(rp);
            return 0;
        },
        &regions_);
    ASSERT_EQ(regions_.size(), 3u);
    int r1_seen = 0;
    for (region *rp : regions_) {
        ASSERT_NE(rp->reg_name, nullptr);
        EXPECT_EQ(rp->reg_name[0], '/');
        EXPECT_EQ(rp->reg_all_unions, 1);
        if (std::string(rp->reg_name) == "/top/r1") {
            EXPECT_EQ(rp->reg_regionid, 11);
            r1_seen++;
        }
        bits.push_back(rp->reg_bit);
        // Instance numbers count repeated uses of one region object, so the two r1 regions get 0
        // and 1. r2 is left out because it has a numbering of its own.
        if (rp->reg_regionid == 11) instnums.push_back(rp->reg_instnum);
    }
    EXPECT_EQ(r1_seen, 2);
    // Both lists are sorted before comparing, so the test fixes the set of numbers and not the
    // order in which regions were linked.
    std::sort(bits.begin(), bits.end());
    EXPECT_EQ(bits, (std::vector<int>{0, 1, 2}));
    std::sort(instnums.begin(), instnums.end());
    EXPECT_EQ(instnums, (std::vector<long>{0, 1}));

    // Iteration stops at the first non-zero answer.
    int calls = 0;
    // The callback answers 0 on the first region and 1 on the second, so the third is not visited
    // and calls stays at 2.
    rt_iterate_regions(
        rtip_, [](region *, void *data) { return ++*static_cast<int *>(data) == 2 ? 1 : 0; },
        &calls);
    EXPECT_EQ(calls, 2);

    // Deleting a region unlinks it.
    rt_del_regtree(rtip_, regions_[0], nullptr);
    EXPECT_EQ(zu_list_len(&rtip_->rti_regions), 2);
    rt_ck(rtip_);
}

TEST_F(LoadTest, FailedPreparationDropsThePrimitive) {
    // Every corner at one point: nothing to prepare.
    db_.box("flat", {1, 1, 1}, {1, 1, 1});
    db_.region("mixed", "u {l a} {l flat}");
    db_.region("only", "l flat");
    ASSERT_EQ(load("mixed"), 0);
    EXPECT_NE(log_.find("_rt_gettree_leaf(flat):  prep failure\n"), std::string::npos);
    EXPECT_NE(log_.find("rt_gettrees() cleaning up dead solid 'flat'\n"), std::string::npos);
    EXPECT_EQ(rt_find_solid(rtip_, "flat"), nullptr);
    // The union loses its dead right side and collapses to the one leaf that is left.
    EXPECT_EQ(tree_text(first_region()->reg_treetop), "a");

    rt_clean(rtip_);
    // A failed preparation does not fail the load: the call still returns 0 although its only
    // primitive was dropped.
    ASSERT_EQ(load("only"), 0);
    EXPECT_EQ(count_solids(rtip_), 0u);
}

TEST_F(LoadTest, CleanReturnsToFreshAndReloads) {
    db_.region("r", "u {l a} {l bite}");
    ZeroedResourceHolder res;
    // The resource is registered as CPU 2, which is why slot 2 of rti_resources is checked and
    // cleared below.
    rt_init_resource(&res.res, 2, rtip_);
    ASSERT_EQ(load("r"), 0);
    rt_prep(rtip_);
    RT_GET_SEG(seg_, &res.res);  // give the resource something to release
    RT_FREE_SEG(seg_, &res.res);

    rt_clean(rtip_);
    EXPECT_EQ(rtip_->rti_needprep, 1);
    EXPECT_EQ(rtip_->stats.nsolids, 0u);
    EXPECT_EQ(rtip_->stats.nregions, 0u);
    EXPECT_EQ(count_solids(rtip_), 0u);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&rtip_->rti_regions));
    EXPECT_EQ(rtip_->i->Regions, nullptr);
    EXPECT_EQ(rtip_->i->rti_Solids, nullptr);
    // An empty box is inverted, with its minimum at plus infinity and its maximum at minus
    // infinity, so the first solid loaded sets both by plain min and max.
    EXPECT_EQ(rtip_->rti_model_min[X], INFINITY);
    EXPECT_EQ(rtip_->rti_model_max[X], -INFINITY);
    EXPECT_EQ(rtip_->i->rti_inf_box.cut_type, CUT_BOXNODE);
    EXPECT_EQ(rtip_->i->rti_inf_box.bn.box_hi[X], 3.0);  // the last model box
    // Zero uses shows that the freed solids gave back their references to the database object.
    EXPECT_EQ(db_lookup(db_.dbip(), "a", 0)->d_uses, 0);
    EXPECT_EQ(res.res.magic, RESOURCE_MAGIC);  // set up again for its CPU
    EXPECT_EQ(ZU_PTBL_GET(&rtip_->rti_resources, 2), &res.res);

    ASSERT_EQ(load("r"), 0);
    EXPECT_EQ(rtip_->stats.nsolids, 2u);
    rt_prep(rtip_);
    EXPECT_EQ(rtip_->rti_needprep, 0);
    EXPECT_EQ(rtip_->rti_model_max[X], 3.0);
    // The instance lives until TearDown but res ends with this function. The slot is cleared first
    // so that rt_free_rti does not reach a resource that is gone.
    rtip_->rti_resources.buffer[2] = nullptr;
    rt_clean_resource_basic(nullptr, &res.res);
}

TEST_F(LoadTest, AttributesRequestedAreCopiedOntoRegions) {
    db_.region("r", "l a", 3);
    struct zu_attribute_value_set avs;
    zu_avs_init(&avs, 2, "test avs");
    zu_avs_add(&avs, "paint", "red");
    ASSERT_EQ(db5_update_attributes(db_lookup(db_.dbip(), "r", 0), &avs, db_.dbip()), 0);
    // The list ends with a null pointer, as its length is not passed. The object has no weight
    // attribute, and asking for it does not make the load fail.
    const char *attrs[] = {"paint", "weight", nullptr};
    const char *names[] = {"r"};
    LogCapture quiet;
    ASSERT_EQ(rt_gettrees_and_attrs(rtip_, attrs, 1, names, 1), 0);
    region *rp = first_region();
    ASSERT_NE(rp, nullptr);
    EXPECT_STREQ(zu_avs_get(&rp->attr_values, "paint"), "red");
    EXPECT_EQ(rp->attr_values.count, 2u);
}

TEST_F(LoadTest, ShaderMatrixMapsTheRegionBoxOntoTheUnitCube) {
    db_.region("r", "l bite");  // 1..3 on every axis
    db_.comb("top", "l r {1 0 0 10 0 1 0 0 0 0 1 0 0 0 0 1}");
    ASSERT_EQ(load("top"), 0);
    rt_prep(rtip_);
    region *rp = first_region();
    ASSERT_NE(rp, nullptr);
    ASSERT_STREQ(rp->reg_name, "/top/r");

    // The corners go in equal, which leaves the call to work out the region's box and hand it back
    // through them.
    point_t lo = {0, 0, 0}, hi = {0, 0, 0};
    mat_t m;
    ASSERT_EQ(rt_shader_mat(m, rtip_, rp, lo, hi), 0);
    // The box of the region alone, in its own frame.
    EXPECT_EQ(lo[X], 1.0);
    EXPECT_EQ(hi[Z], 3.0);
    // Model point (11, 1, 3) is region point (1, 1, 3): the unit cube's (0, 0, 1).
    const hvect_t in = {11, 1, 3, 1};
    hvect_t out;
    // In x the point loses the shift of 10 and the low corner 1, then is divided by the side 2:
    // (11 - 10 - 1) / 2 = 0. In z it is (3 - 1) / 2 = 1.
    zn_matXvec(out, m, in);
    EXPECT_NEAR(out[0], 0.0, 1e-12);
    EXPECT_NEAR(out[1], 0.0, 1e-12);
    EXPECT_NEAR(out[2], 1.0, 1e-12);

    // A box of zero extent on one axis scales that axis to infinity.
    point_t flat_lo = {0, 0, 0}, flat_hi = {2, 2, 0};
    ASSERT_EQ(rt_shader_mat(m, rtip_, rp, flat_lo, flat_hi), 0);
    EXPECT_EQ(m[10], INFINITY);
    EXPECT_EQ(m[0], 0.5);
    // Infinity times zero is NaN, so a flat axis could spoil other elements when matrices are
    // multiplied; all 16 are checked.
    for (int k = 0; k < 16; k++) EXPECT_FALSE(isnan(m[k])) << k;

    // This is a shallow copy that shares its pointers with rp, so only the name is replaced and
    // nothing in it is freed. The unknown name makes the call fail.
    region bad = *rp;
    bad.reg_name = "/top/nosuch";
    LogCapture quiet;
    EXPECT_EQ(rt_shader_mat(m, rtip_, &bad, flat_lo, flat_hi), -1);
}

TEST_F(LoadTest, RegionWithoutColourTakesItFromTheRegionIdTable) {
    // The table entry covers region ids 1 to 10 with colour 255, 0, 51. Id 5 falls inside it,
    // while id 50 does not and stays without a colour.
    db_mater_add(db_.dbip(), 1, 10, 255, 0, 51, 0);
    db_.region("in", "l a", 5);
    db_.region("out", "l a", 50);
    ASSERT_EQ(load("in"), 0);
    const mater_info &mi = first_region()->reg_mater;
    EXPECT_EQ(mi.ma_color_valid, 1);
    // A byte c becomes (c + 0.5) / 255, so 51 gives about 0.202 and 255 gives slightly more than
    // 1.
    EXPECT_FLOAT_EQ(mi.ma_color[0], (float)(255.5 / 255.0));
    EXPECT_FLOAT_EQ(mi.ma_color[2], (float)(51.5 / 255.0));
    rt_clean(rtip_);
    ASSERT_EQ(load("out"), 0);
    EXPECT_EQ(first_region()->reg_mater.ma_color_valid, 0);
    LogCapture log;
    db_mater_color_region(db_.dbip(), nullptr);
    EXPECT_TRUE(has(log, "db_mater_color_region(NULL)\n"));
}

// Regions walked on several workers share one solid and count every use of it.
TEST_F(LoadTest, ParallelWalkSharesSolidsAcrossWorkers) {
    std::string top = "l r0";
    for (int i = 0; i < 24; i++) {
        const std::string name = "r" + std::to_string(i);
        db_.region(name.c_str(), "u {l a} {l bite}", 100 + i);
        // Each step wraps the tree so far as the left side of a new union, so after i = 2 it reads
        // u {u {l r0} {l r1}} {l r2}.
        if (i > 0) top = "u {" + top + "} {l " + name + "}";
    }
    db_.comb("all", top.c_str());
    const char *names[] = {"all"};
    LogCapture quiet;
    ASSERT_EQ(rt_gettrees(rtip_, 1, names, 4), 0);
    EXPECT_EQ(rtip_->stats.nregions, 24u);
    EXPECT_EQ(rtip_->stats.nsolids, 2u);
    // Each of the 24 regions uses a once. A count lost between workers would show as less than 24,
    // and a solid made twice would raise nsolids above 2.
    EXPECT_EQ(rt_find_solid(rtip_, "a")->st_uses, 24);
    EXPECT_EQ(rt_find_solid(rtip_, "bite")->st_uses, 24);
    rt_prep_parallel(rtip_, 4);
    EXPECT_EQ(rt_find_solid(rtip_, "a")->st_regions.count, 24);
}

// Debug plots are written into the working directory without following a planted link.
TEST_F(LoadTest, DebugPlotsRefuseSymbolicLinks) {
    char tmpl[] = "/tmp/zarvik-plot-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    char cwd[4096];
    // The working directory belongs to the whole process, so it is saved here and restored before
    // the results are checked.
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const std::string victim = dir + "/victim";
    FILE *fp = fopen(victim.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fputs("keep", fp);
    fclose(fp);
    // The link has the name of one of the plot files. Writing through it would replace the four
    // bytes of victim.
    ASSERT_EQ(symlink(victim.c_str(), (dir + "/rtrpp.plot3").c_str()), 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    db_.region("r", "l a");
    ASSERT_EQ(load("r"), 0);
    const uint32_t saved = rt_debug;
    rt_debug |= RT_DEBUG_PL_BOX | RT_DEBUG_PL_SOLIDS;
    {
        LogCapture quiet;
        rt_prep(rtip_);
    }
    rt_debug = saved;
    EXPECT_EQ(chdir(cwd), 0);

    struct stat st;
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4);  // untouched
    // The other plot has no link in its way and must be written. This proves that plotting was on,
    // without which an untouched victim would mean nothing.
    ASSERT_EQ(stat((dir + "/rtsolids.plot3").c_str(), &st), 0);
    EXPECT_GT(st.st_size, 0);
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}

// ---- Opening a database into an instance ----

TEST(DirbuildTest, MissingFileOrBadBytesGiveNothing) {
    LogCapture quiet;
    char title[16] = "unchanged";
    EXPECT_EQ(rt_dirbuild("/nonexistent/zarvik/no.g", title, sizeof(title)), nullptr);
    // The title buffer is left alone when the open fails, so a caller cannot tell failure from its
    // contents and must test the returned pointer.
    EXPECT_STREQ(title, "unchanged");
    const unsigned char junk[16] = {1, 2, 3};
    EXPECT_EQ(rt_dirbuild_inmem(junk, sizeof(junk), nullptr, 0), nullptr);
    EXPECT_EQ(rt_dirbuild_inmem(nullptr, 0, nullptr, 0), nullptr);
}

TEST(DirbuildTest, FileOpensIntoAFreshInstanceWithItsTitle) {
    char tmpl[] = "/tmp/zarvik-dirbuild-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string path = std::string(tmpl) + "/m.g";
    {
        db_i *dbip = db_create(path.c_str(), 5);
        ASSERT_NE(dbip, nullptr);
        ASSERT_EQ(db5_update_ident(dbip, "A rather long model title", 1.0), 0);
        // The database is closed before rt_dirbuild opens the same path, so the instance is built
        // from the file and not from this handle.
        db_close(dbip);
    }
    // Room for seven characters and the terminator, so the longer title is cut to "A rathe".
    char title[8];
    rt_i *rtip = rt_dirbuild(path.c_str(), title, sizeof(title));
    ASSERT_NE(rtip, nullptr);
    EXPECT_STREQ(title, "A rathe");  // bounded, terminated
    EXPECT_EQ(rtip->rti_needprep, 1);
    EXPECT_EQ(rtip->rti_db->i->dbi_uses, 1);  // only the instance's use is left
    rt_free_rti(rtip);
    EXPECT_EQ(system((std::string("rm -rf '") + tmpl + "'").c_str()), 0);
}

}  // namespace
