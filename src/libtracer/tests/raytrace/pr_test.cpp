// Debugging dumps of the ray-tracing records.

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <zn/defines.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include <string>

#include "../../../libzu/tests/log_capture.h"

namespace {

// The dumps begin with the address of the record, which differs from run to run, so expected texts
// are built with it at run time.
std::string fmt_ptr(const void *p) {
    char buf[64];
    snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

// Two prepared solids "a" (a TOR, bit 3) and "b" (an ARB8, bit 5), a segment on each, a ray,
// and a partition from a's entry to b's exit whose segment list holds both segments.
class PrintFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        memset(&rti_, 0, sizeof(rti_));
        rti_.magic = RTI_MAGIC;
        memset(&ray_, 0, sizeof(ray_));
        ray_.magic = RT_RAY_MAGIC;
        ray_.index = 42;
        solid(&a_, &da_, "a", ID_TOR, 3);
        solid(&b_, &db_, "b", ID_ARB8, 5);
        // The segments overlap from 1.5 to 2. The partition takes its entry from the first and its
        // exit from the second, so it spans 1 to 4.
        segment(&sa_, &a_, 1.0, 2.0);
        segment(&sb_, &b_, 1.5, 4.0);
        memset(&pt_, 0, sizeof(pt_));
        pt_.pt_magic = PT_MAGIC;
        // The hit pointers refer to hits inside the segments, so a change to sa_ or sb_ also shows
        // in the partition.
        pt_.pt_inseg = &sa_;
        pt_.pt_inhit = &sa_.seg_in;
        pt_.pt_outseg = &sb_;
        pt_.pt_outhit = &sb_.seg_out;
        zu_ptbl_init(&pt_.pt_seglist, 4, "test seglist");
        zu_ptbl_ins(&pt_.pt_seglist, &sa_);
        zu_ptbl_ins(&pt_.pt_seglist, &sb_);
        memset(&head_, 0, sizeof(head_));
        head_.pt_magic = PT_HD_MAGIC;
        // Head and partition point at each other in both directions, a ring with one entry, so a
        // walk that stops at the head terminates.
        head_.pt_forw = head_.pt_back = &pt_;
        pt_.pt_forw = pt_.pt_back = &head_;
        leaf(&la_, &a_);
        leaf(&lb_, &b_);
        memset(&un_, 0, sizeof(un_));
        un_.magic = RT_TREE_MAGIC;
        un_.tr_b.tb_op = OP_UNION;
        un_.tr_b.tb_left = &la_;
        un_.tr_b.tb_right = &lb_;
    }
    // Segments, solids and tree nodes are members of the fixture; the table's own storage is what
    // needs releasing.
    void TearDown() override { zu_ptbl_free(&pt_.pt_seglist); }

    void solid(soltab *stp, directory *dp, const char *name, int id, long bit) {
        memset(stp, 0, sizeof(*stp));
        memset(dp, 0, sizeof(*dp));
        // The name isn't copied, so it must outlive the fixture and not be written through. The
        // tests pass string literals.
        dp->d_namep = const_cast<char *>(name);
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->st_dp = dp;
        stp->st_id = id;
        stp->st_bit = bit;
    }
    void segment(seg *sp, soltab *stp, double in, double out) {
        memset(sp, 0, sizeof(*sp));
        sp->l.magic = RT_SEG_MAGIC;
        sp->seg_stp = stp;
        sp->seg_in.hit_magic = RT_HIT_MAGIC;
        sp->seg_in.hit_dist = in;
        sp->seg_in.hit_surfno = 1;
        // Both hits refer to the shared ray_, which is where the dumps get xray#=42.
        sp->seg_in.hit_rayp = &ray_;
        sp->seg_out.hit_magic = RT_HIT_MAGIC;
        sp->seg_out.hit_dist = out;
        sp->seg_out.hit_surfno = 2;
        sp->seg_out.hit_rayp = &ray_;
    }
    void leaf(union tree *tp, soltab *stp) {
        // Clears the whole union, not just the leaf's part, so no field of another node kind holds
        // leftover data.
        memset(tp, 0, sizeof(*tp));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_op = OP_SOLID;
        tp->tr_a.tu_stp = stp;
    }

    rt_i rti_;
    xray ray_;
    soltab a_, b_;
    directory da_, db_;
    seg sa_, sb_;
    partition pt_, head_;
    union tree la_, lb_, un_;
};

TEST_F(PrintFixture, SegmentAndHits) {
    zu_vls v = ZU_VLS_EMPTY;
    rt_pr_seg_vls(&v, &sa_);
    EXPECT_EQ(std::string(zu_vls_cstr(&v)),
              fmt_ptr(&sa_) + ": SEG a (1, 2) st_bit=3 xray#=42\n");
    zu_vls_free(&v);

    hit hits[2] = {sa_.seg_in, sb_.seg_out};
    // The string was freed above and has to be initialised again before it is reused.
    zu_vls_init(&v);
    rt_pr_hitarray_vls(&v, "L ", hits, 2);
    // The title goes before the first hit only; the second line starts without it.
    EXPECT_EQ(std::string(zu_vls_cstr(&v)), "L HIT0 dist=1 (surf 1)\nHIT1 dist=4 (surf 2)\n");
    zu_vls_free(&v);

    LogCapture log;
    rt_pr_hit(" Out", &sb_.seg_out);
    EXPECT_EQ(log.text(), " OutHIT dist=4 (surf 2)\n");
}

TEST_F(PrintFixture, PartitionListsSolidsSegmentsLastFirstAndRegion) {
    region reg;
    memset(&reg, 0, sizeof(reg));
    reg.l.magic = RT_REGION_MAGIC;
    reg.reg_name = "/top/r1";
    // Region and flip are set on the fixture's partition, whose record starts without either, to
    // bring out the "Region:" line and the "Oflip" mark.
    pt_.pt_regionp = &reg;
    pt_.pt_outflip = 1;
    zu_vls v = ZU_VLS_EMPTY;
    rt_pr_partition_vls(&v, &rti_, &pt_);
    // Each solid in the heading is given with its type and bit, as in TOR#3. Segments are listed
    // from the end of the table, so b, inserted last, comes before a, and the primitives follow
    // the same order.
    std::string want = fmt_ptr(&pt_) + ": PT a (TOR#3) b (ARB8#5) (1, 4) Oflip\n" +
                       "  InHIT dist=1 (surf 1)\n" + " OutHIT dist=4 (surf 2)\n" +
                       "  Primitives: b, a, \n" +
                       "  Untrimmed Segments spanning this interval:\n" + "    " +
                       fmt_ptr(&sb_) + ": SEG b (1.5, 4) st_bit=5 xray#=42\n" + "    " +
                       fmt_ptr(&sa_) + ": SEG a (1, 2) st_bit=3 xray#=42\n" +
                       "  Region: /top/r1\n";
    EXPECT_EQ(std::string(zu_vls_cstr(&v)), want);
    zu_vls_free(&v);

    // The titled list indents its partitions by two more and logs everything at once.
    {
        LogCapture log;
        rt_pr_partitions(&rti_, &head_, "shot 1");
        const std::string &t = log.text();
        // rfind with position 0 can match only at the beginning, so this tests a prefix.
        EXPECT_EQ(t.rfind("------shot 1\n  " + fmt_ptr(&pt_) + ": PT a (TOR#3)", 0), 0u) << t;
        // Six spaces before the segment instead of the four in the single dump show that the
        // indent reaches the nested lines too.
        EXPECT_NE(t.find("\n      " + fmt_ptr(&sb_) + ": SEG b"), std::string::npos) << t;
        EXPECT_EQ(t.substr(t.size() - 7), "------\n");
    }
}

TEST_F(PrintFixture, TreeValuesByMode) {
    // Lowering the count hides the second entry, sb_, without touching the table's storage. Solid
    // a then counts as present and b as absent, which gives (1 u 0) in mode 0.
    pt_.pt_seglist.count = 1;  // only the segment of a spans the interval
    struct Case {
        const char *name;
        int mode;
        const char *want;
    };
    const Case cases[] = {
        {"leaf values", 0, "tree val: (1 u 0)\n"},
        {"leaf names", 1, "tree primitives: (a u b)\n"},
        {"leaf bits", 2, "tree primitive bits: (3 u 5)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        rt_pr_tree_val(&un_, &pt_, c.mode, 0);
        EXPECT_EQ(log.text(), c.want);
    }
    LogCapture log;
    // A null tree is reported in the log rather than followed.
    rt_pr_tree_val(nullptr, &pt_, 0, 0);
    EXPECT_EQ(log.text(), "tree val: Null???\n");
}

TEST_F(PrintFixture, TreesOfPreparedSolids) {
    // (a u b) - a: solid leaves print their names, the node dump also their bits.
    union tree again, minus;
    // A second leaf for solid a, so that every node in the dump has an address of its own.
    leaf(&again, &a_);
    memset(&minus, 0, sizeof(minus));
    minus.magic = RT_TREE_MAGIC;
    minus.tr_b.tb_op = OP_SUBTRACT;
    minus.tr_b.tb_left = &un_;
    minus.tr_b.tb_right = &again;

    char *s = rt_pr_tree_str(&minus);
    // The union keeps its parentheses because it is an operand of the subtraction; the outermost
    // operation gets none.
    EXPECT_STREQ(s, "(a u b) - a");
    // The string belongs to the caller, which has to free it.
    zu_free(s, "rt_pr_tree_str");

    struct zu_vls v = ZU_VLS_EMPTY;
    rt_pr_tree_vls(&v, &minus);
    // Unlike the string form, this one puts parentheses around single leaves as well.
    EXPECT_STREQ(zu_vls_cstr(&v), " ( (a) u (b) ) - (a) ");
    zu_vls_free(&v);

    LogCapture log;
    rt_pr_tree(&minus, 0);
    // Nodes are logged parent first, then left and right, with two more spaces per level: one
    // before MINUS, three before UNION and five before the leaves under it.
    EXPECT_EQ(log.text(), fmt_ptr(&minus) + " MINUS\n" + fmt_ptr(&un_) + "   UNION\n" +
                              fmt_ptr(&la_) + "     SOLID a (bit 3)\n" + fmt_ptr(&lb_) +
                              "     SOLID b (bit 5)\n" + fmt_ptr(&again) + "   SOLID a (bit 3)\n");

    // A solid without a directory entry still prints.
    a_.st_dp = nullptr;
    // la_ refers to a_ by pointer, so clearing the directory entry there reaches this leaf.
    s = rt_pr_tree_str(&la_);
    EXPECT_STREQ(s, "_unnamed_");
    zu_free(s, "rt_pr_tree_str");
}

TEST(PrTree, RegionLeavesPrintTheirPath) {
    struct db_i *dbip = db_create_inmem();
    int minor = ID_COMBINATION;
    struct directory *top = db_diradd(dbip, "top", RT_DIR_PHONY_ADDR, 0, RT_DIR_COMB, &minor);
    struct directory *reg = db_diradd(dbip, "r", RT_DIR_PHONY_ADDR, 0, RT_DIR_COMB, &minor);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(reg, nullptr);
    struct db_full_path path;
    db_full_path_init(&path);
    // The order of adding sets the order in the path: top and then r print as "/top/r".
    db_add_node_to_full_path(&path, top);
    db_add_node_to_full_path(&path, reg);
    struct db_tree_state ts;
    db_init_db_tree_state(&ts, dbip);

    union tree node;
    memset(&node, 0, sizeof(node));
    node.magic = RT_TREE_MAGIC;
    node.tr_c.tc_op = OP_REGION;
    node.tr_c.tc_ctsp = db_new_combined_tree_state(&ts, &path);

    struct zu_vls v = ZU_VLS_EMPTY;
    rt_pr_tree_vls(&v, &node);
    EXPECT_STREQ(zu_vls_cstr(&v), "/top/r");
    zu_vls_free(&v);
    char *s = rt_pr_tree_str(&node);
    EXPECT_STREQ(s, "/top/r");
    zu_free(s, "rt_pr_tree_str");
    {
        LogCapture log;
        rt_pr_tree(&node, 0);
        EXPECT_EQ(log.text().rfind(fmt_ptr(&node) + " REGION ctsp=" + fmt_ptr(node.tr_c.tc_ctsp) + "\n", 0), 0u)
            << log.text();
    }

    // A state without a path: no string.
    db_free_full_path(&node.tr_c.tc_ctsp->cts_path);
    // The path was freed just above to take it away from the state. Setting it up again leaves a
    // valid empty path, which rt_pr_tree_str reads next and the state's own release meets later.
    db_full_path_init(&node.tr_c.tc_ctsp->cts_path);
    // The result is null here, so there is no string to free.
    EXPECT_EQ(rt_pr_tree_str(&node), nullptr);

    db_free_combined_tree_state(node.tr_c.tc_ctsp);
    db_free_db_tree_state(&ts);
    db_free_full_path(&path);
    // Closed last, after the state and the path that were built from its entries.
    db_close(dbip);
}

TEST(PrRegion, NumbersMaterialAndTree) {
    union tree t;
    memset(&t, 0, sizeof(t));
    t.magic = RT_TREE_MAGIC;
    // A NOP node has no children, so the tree part of the dump stays at one line.
    t.tr_op = OP_NOP;
    region r;
    memset(&r, 0, sizeof(r));
    r.l.magic = RT_REGION_MAGIC;
    r.reg_name = "/g/r.r";
    r.reg_bit = 2;
    r.reg_instnum = 1;
    r.reg_regionid = 1000;
    r.reg_aircode = 0;
    r.reg_gmater = 8;
    r.reg_los = 50;
    // The value 2 is what prints as "volume mode" in the expected text.
    r.reg_is_fastgen = 2;
    r.reg_mater.ma_color_valid = 1;
    r.reg_mater.ma_color[0] = 1.0f;
    // Colours are scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and prints as 127.
    r.reg_mater.ma_color[1] = 0.5f;
    r.reg_mater.ma_color[2] = 0.0f;
    // A float can't hold the small excess, so the stored value is 300 and prints without decimals.
    r.reg_mater.ma_temperature = 300.00000001f;
    char shader[] = "plastic";
    r.reg_mater.ma_shader = shader;
    r.reg_treetop = &t;
    LogCapture log;
    rt_pr_region(&r);
    EXPECT_EQ(log.text(),
              "REGION /g/r.r (bit 2)\n"
              "instnum=1, id=1000, air=0, duvo_material=8, los=50\n"
              "reg_is_fastgen = volume mode\n"
              "Color 255 127 0\n"
              "Temperature 300 degrees K\n"
              "Shader 'plastic'\n"
              "/g/r.r 1 NOP\n");
}

TEST_F(PrintFixture, SoltabHeaderAndClampedRadii) {
    // The excess of 1e-8 must not show, and the line reads 2. The other radius, 2.5, shows that
    // real fractions are kept.
    a_.st_aradius = 2.00000001;
    a_.st_bradius = 2.5;
    // SetUp only zeroes this table, so it is initialised here before the dump, and freed here
    // because TearDown releases just the segment list.
    zu_ptbl_init(&a_.st_regions, 1, "test st_regions");
    LogCapture log;
    rt_pr_soltab(&a_);
    zu_ptbl_free(&a_.st_regions);
    const std::string &t = log.text();
    // Compares the beginning of the log alone; what the dump adds after the radii is left open.
    EXPECT_EQ(t.rfind("------------ a (bit 3) ID_TOR ------------\n"
                      "Approx Sph Radius = 2\n"
                      "Bounding Sph Radius = 2.5\n",
                      0),
              0u)
        << t;
}

TEST(PrFallbackAngle, AnglesOfDirections) {
    struct Case {
        const char *name;
        double vec[3];
        // The first three values are the angles to the x, y and z axes in degrees, followed by
        // rotation about z and elevation. Angles below zero are given as positive turns: minus y
        // has rotation 270, and straight down has elevation 270.
        double want[5];
    };
    // Equal parts along x and z give 45 degrees to both axes and an elevation of 45, with a
    // unit-length vector.
    const double r = sqrt(0.5);
    const Case cases[] = {
        {"straight up", {0, 0, 1}, {90, 90, 0, 0, 90}},
        {"minus y", {0, -1, 0}, {90, 180, 90, 270, 0}},
        {"plus x", {1, 0, 0}, {0, 90, 90, 0, 0}},
        {"straight down", {0, 0, -1}, {90, 90, 180, 90, 270}},
        {"diagonal in the xz plane", {r, 0, r}, {45, 90, 45, 0, 45}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        double a[5];
        rt_find_fallback_angle(a, c.vec);
        for (int i = 0; i < 5; i++) EXPECT_NEAR(a[i], c.want[i], 1e-9) << i;
    }
    double a[5];
    const double down_y[3] = {0, -1, 0};
    rt_find_fallback_angle(a, down_y);
    zu_vls v = ZU_VLS_EMPTY;
    rt_pr_fallback_angle(&v, "ray", a);
    EXPECT_EQ(std::string(zu_vls_cstr(&v)),
              "ray direction cosines=(90, 180, 90)\nray rotation angle=270, fallback angle=0\n");
    zu_vls_free(&v);
}

TEST(PrTol, LogsTheRecord) {
    zn_tol tol;
    tol.magic = ZN_TOL_MAGIC;
    // The record stores the distance and its square separately, so they are set to match by hand:
    // 0.5 * 0.5 = 0.25.
    tol.dist = 0.5;
    tol.dist_sq = 0.25;
    tol.perp = 1e-6;
    tol.para = 0.999;
    LogCapture log;
    rt_pr_tol(&tol);
    EXPECT_EQ(log.text(), fmt_ptr(&tol) +
                              " TOL 5.000000e-01 (sq=2.500000e-01) perp=1.000000e-06, "
                              "para=9.990000e-01\n");
}

TEST(PrDeathTest, BadRecordsAreFatal) {
    soltab s;
    memset(&s, 0, sizeof(s));
    s.l.magic = RT_SOLTAB_MAGIC;
    // The magic number is right and the id is still 0, so the id check is the one that fires.
    // EXPECT_EXIT runs the call in a child process and expects status 12 along with the message.
    EXPECT_EXIT(rt_pr_soltab(&s), testing::ExitedWithCode(12), "rt_pr_soltab:  bad id");
    hit h;
    // A zeroed hit lacks its magic number, which stops the dump before any value is printed.
    memset(&h, 0, sizeof(h));
    zu_vls v = ZU_VLS_EMPTY;
    EXPECT_EXIT(rt_pr_hit_vls(&v, "x", &h), testing::ExitedWithCode(12), "struct hit");
}

}  // namespace
