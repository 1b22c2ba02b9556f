// The space partition: build limits, split placement, the one-cell method, insertion and removal
// of solids in a built tree, filling out outer cells, dumps, plots and the release of nodes.

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <tracer/cut.h>
#include <tracer/functab.h>
#include <unistd.h>
#include <zu/malloc.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "../../raytrace/cut_private.h"

namespace {

// Checks the space partition on an instance built by hand, with no database behind it: solids are
// plain structs linked straight into the instance's hash table, so a test can pick bounds, radius
// and pieces freely. The usual path is set_model, then add_solid, then rt_cut_it, which builds a
// tree under the embedded root; the tests then read that tree through collect_boxes, lists and
// pieces_in, or change it through insertion and removal. Other tests skip the builder and hand a
// node of their own to one routine. The instance, its node pool and the global debug bits are
// shared state, so a tree has to be freed and the root zeroed before a rebuild, and TearDown
// releases what is left.
const double kInf = INFINITY;

// Plain aggregate, so scenes can be written as nested braces: the first triple is the low corner
// and the second the high one, in X, Y, Z order.
struct Box {
    double lo[3];
    double hi[3];
};

// A prepared solid made by hand, with its directory entry and piece boxes.
struct HandSolid {
    // Owns the characters that dir.d_namep points at, so the name must not be changed once the
    // solid has been added.
    std::string name;
    struct directory dir;
    struct soltab st;
    // Backing store for st.st_piece_rpps. Growing this vector after the pointer is taken could
    // move the boxes and leave the solid pointing at freed memory.
    std::vector<struct bound_rpp> rpps;
};

// An instance made by hand: empty hash table, model box 0..100 unless set otherwise.
class CutTest : public ::testing::Test {
  protected:
    // Zeroes the whole instance first, which leaves the root with cut type 0, the mark for "no
    // tree yet" that TearDown tests. The solid heads must be initialised as empty lists before
    // add_solid can link into them or the builder can walk them.
    void SetUp() override {
        memset(&rti_, 0, sizeof(rti_));
        rti_.magic = RTI_MAGIC;
        rti_.i = static_cast<struct rt_i_internal *>(
            zu_calloc(1, sizeof(struct rt_i_internal), "test rt_i_internal"));
        for (size_t i = 0; i < RT_DBNHASH; i++) ZU_LIST_INIT(rt_solidhead_ptr(&rti_, i));
        rti_.rti_tol.magic = ZN_TOL_MAGIC;
        rt_tol_default(&rti_.rti_tol);
        struct boxnode *inf = &rti_.i->rti_inf_box.bn;
        inf->bn_type = CUT_BOXNODE;
        for (int k = 0; k < 3; k++) {
            inf->box_lo[k] = -0.1;
            inf->box_hi[k] = 0.1;
        }
        set_model({{0, 0, 0}, {100, 100, 100}});
        // The debug bits are global to the process; tests that switch some on rely on this copy to
        // keep them from leaking into the next test.
        saved_debug_ = rt_debug;
    }

    // Releases the nodes before the node pool and the histograms, and the internal block last
    // because it holds all of these. A test that has freed its own tree zeroes the root, so the
    // type check skips a second free. The solids are a member of the fixture and outlive this
    // call, so the lists still point at live solids while they are being freed.
    void TearDown() override {
        rt_debug = saved_debug_;
        // The same order as cleaning an instance.
        if (head()->cut_type != 0) rt_fr_cut(&rti_, head());
        rt_fr_cut(&rti_, &rti_.i->rti_inf_box);
        memset(&rti_.i->rti_cut_head, 0, sizeof(union cutter));
        memset(&rti_.i->rti_inf_box, 0, sizeof(union cutter));
        rt_cut_clean(&rti_);
        zu_hist_free(&rti_.i->rti_hist_cell_solids);
        zu_hist_free(&rti_.i->rti_hist_piece_count);
        zu_hist_free(&rti_.i->rti_hist_cell_depth);
        zu_free(rti_.i, "test rt_i_internal");
    }

    // Sets the model box and a plot box 10 units larger on each side. It must run before rt_cut_it
    // or nfill_out_bsp, since the cells take their outer bounds from the model box.
    void set_model(const Box &b) {
        for (int k = 0; k < 3; k++) {
            rti_.rti_model_min[k] = b.lo[k];
            rti_.rti_model_max[k] = b.hi[k];
            rti_.rti_plot_min[k] = b.lo[k] - 10;
            rti_.rti_plot_max[k] = b.hi[k] + 10;
        }
    }

    // Adds a solid to the hash table; aradius 0 or less is dead, +infinity infinite.
    struct soltab *add_solid(const char *name, const Box &b, double aradius = 1.0,
                             const std::vector<Box> &pieces = {}) {
        // Each solid sits in its own heap block, so the pointers handed out, the list links and
        // the name pointer stay valid when solids_ grows and moves its unique_ptrs.
        auto s = std::make_unique<HandSolid>();
        s->name = name;
        memset(&s->dir, 0, sizeof(s->dir));
        s->dir.d_namep = const_cast<char *>(s->name.c_str());
        struct soltab *stp = &s->st;
        memset(stp, 0, sizeof(*stp));
        // Both magic numbers are set by hand because the solid does not go through normal
        // preparation.
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->l2.magic = RT_SOLTAB2_MAGIC;
        stp->st_id = ID_ARBN;
        stp->st_rtip = &rti_;
        stp->st_dp = &s->dir;
        stp->st_aradius = aradius;
        for (int k = 0; k < 3; k++) {
            stp->st_min[k] = b.lo[k];
            stp->st_max[k] = b.hi[k];
        }
        for (const Box &p : pieces) {
            struct bound_rpp r;
            for (int k = 0; k < 3; k++) {
                r.min[k] = p.lo[k];
                r.max[k] = p.hi[k];
            }
            s->rpps.push_back(r);
        }
        stp->st_npieces = (long)pieces.size();
        // Taken after the last push_back, so the address no longer changes. With no pieces the
        // pointer is null and st_npieces is 0, which makes it a solid that cells list whole.
        stp->st_piece_rpps = pieces.empty() ? nullptr : s->rpps.data();
        // Hands out consecutive bit numbers from the running solid count. A test that overwrites
        // nsolids therefore also changes the bit of the next solid added.
        stp->st_bit = (long)rti_.stats.nsolids++;
        // The multiplier scatters consecutive solids over different hash chains, so the builder
        // has to visit more than one chain to find them: the first goes to chain 0, the second to
        // 37 modulo the table size.
        zu_list_insert(rt_solidhead_ptr(&rti_, solids_.size() * 37 % RT_DBNHASH), &stp->l);
        solids_.push_back(std::move(s));
        return stp;
    }

    // The root is embedded in the internal struct, not taken from the node pool. To build again,
    // call rt_fr_cut on it, zero it, and then call rt_cut_it.
    union cutter *head() {
        return &rti_.i->rti_cut_head;
    }

    struct rt_i rti_;
    std::vector<std::unique_ptr<HandSolid>> solids_;
    unsigned int saved_debug_ = 0;
};

// Every box node under cutp, in tree order.
void collect_boxes(union cutter *cutp, std::vector<union cutter *> *out) {
    // Going below before above gives the cells in rising order along each cut axis. Anything that
    // is not a cut node counts as a leaf, so a caller that cares must check the type of what it
    // gets.
    if (cutp->cut_type == CUT_CUTNODE) {
        collect_boxes(cutp->cn.cn_below, out);
        collect_boxes(cutp->cn.cn_above, out);
    } else {
        out->push_back(cutp);
    }
}

// Looks at the whole-solid list alone. A solid held by pieces sits in the piece lists instead and
// gives false here; use pieces_in for it.
bool lists(const union cutter *cutp, const struct soltab *stp) {
    for (size_t i = 0; i < cutp->bn.box_count; i++)
        if (cutp->bn.bn_list[i] == stp) return true;
    return false;
}

// The pieces of stp listed in a box node, empty when it has no piece list for it.
std::set<long> pieces_in(const union cutter *cutp, const struct soltab *stp) {
    // A set hides order and repeats, so comparisons made with it prove which pieces are present
    // but not that each is listed once.
    std::set<long> out;
    for (size_t i = 0; i < cutp->bn.box_piececount; i++) {
        const struct rt_piecelist *plp = &cutp->bn.bn_piecelist[i];
        if (plp->stp != stp) continue;
        EXPECT_EQ(plp->magic, RT_PIECELIST_MAGIC);
        for (size_t j = 0; j < plp->npieces; j++) out.insert(plp->pieces[j]);
    }
    return out;
}

// True when the open interiors of a cell and a box overlap.
bool interiors_meet(const union cutter *cutp, const fastf_t *lo, const fastf_t *hi) {
    // The comparisons are inclusive, so boxes that only share a face do not count as meeting.
    // Callers use a true result to demand a listing, and leave cells that merely touch a solid
    // free to list it or not.
    for (int k = 0; k < 3; k++)
        if (lo[k] >= cutp->bn.box_hi[k] || hi[k] <= cutp->bn.box_lo[k]) return false;
    return true;
}

TEST_F(CutTest, BuildLimitsFollowTheModelSize) {
    struct Case {
        const char *name;
        uint64_t nsolids;
        int quick;
        int cutlen;
        int cutdepth;
    };
    const Case cases[] = {
        {"one solid: ln 2 rounds to 0, raised to 3 and 12", 1, 0, 3, 12},
        {"twenty solids: ln 21 is 3, depth 6 raised to 12", 20, 0, 3, 12},
        {"100000 solids: ln 100001 is 11", 100000, 0, 11, 22},
        {"quick preparation caps the depth at 6", 100000, 1, 11, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the count directly while the hash table stays empty. The limits come from this
        // number, so 100000 solids can be tested without making them.
        rti_.stats.nsolids = c.nsolids;
        rti_.rti_quick_prep = c.quick;
        rt_cut_it(&rti_);
        EXPECT_EQ(rti_.i->rti_cutlen, c.cutlen);
        EXPECT_EQ(rti_.i->rti_cutdepth, c.cutdepth);
        // One bin for each depth from 0 up to and including the limit, hence the extra one: a
        // depth limit of 12 gives 13 bins.
        EXPECT_EQ(rti_.i->rti_hist_cell_depth.hg_nbins, (uint64_t)c.cutdepth + 1);
        // Each case builds into the same root, so the tree, the root and the pool are all reset
        // before the next one.
        rt_fr_cut(&rti_, head());
        memset(head(), 0, sizeof(union cutter));
        rt_cut_clean(&rti_);
    }
}

TEST_F(CutTest, AssessorPicksTheFaceNearestTheMiddle) {
    struct Case {
        const char *name;
        std::vector<Box> solids;
        double width;
        int proposed;
        double where;
    };
    // Candidate planes lie 0.1 outside a solid's face: a high face at 4 gives 4.1 and a low face
    // at 6.5 gives 6.4. In a cell from 0 to 10 the middle is 5, so 4.1 at distance 0.9 wins over
    // 6.4 at 1.4. When the winner misses the contents, their midpoint is used: (3 + 4) / 2 = 3.5
    // and (5.5 + 9.5) / 2 = 7.5. For contents from 0.1 to 0.8 that midpoint is 0.45, too near the
    // cell's face at 0.
    const Case cases[] = {
        {"face at 4 beats face at 6.5",
         {{{1, 0, 0}, {4, 1, 1}}, {{6.5, 0, 0}, {9, 1, 1}}},
         10,
         1,
         4.1},
        {"4.1 lies beyond the contents: split them at 3.5", {{{3, 0, 0}, {4, 1, 1}}}, 10, 1, 3.5},
        {"face just above the middle: 5.4 misses the contents, split them at 7.5",
         {{{5.5, 0, 0}, {9.5, 1, 1}}},
         10,
         1,
         7.5},
        {"cell narrower than 2 is never split", {{{0.2, 0, 0}, {0.5, 1, 1}}}, 1.9, 0, 0},
        {"split within 1 of a face is refused", {{{0.1, 0, 0}, {0.8, 1, 1}}}, 10, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<struct soltab *> sts;
        for (size_t i = 0; i < c.solids.size(); i++) sts.push_back(add_solid("s", c.solids[i]));
        union cutter node;
        memset(&node, 0, sizeof(node));
        node.bn.bn_type = CUT_BOXNODE;
        node.bn.box_hi[0] = c.width;
        node.bn.box_hi[1] = node.bn.box_hi[2] = 10;
        // The node borrows the vector's storage and lives on the stack, so it must not be given to
        // rt_fr_cut or to anything that grows or frees its list.
        node.bn.bn_list = sts.data();
        node.bn.box_count = node.bn.box_room = sts.size();
        fastf_t where = -1;
        // The return value says whether a split is proposed; where is checked only in that case,
        // since the test makes no demand on it after a refusal.
        EXPECT_EQ(rt_ct_old_assess(&node, 0, &where), c.proposed);
        if (c.proposed) {
            EXPECT_NEAR(where, c.where, 1e-12);
        }
    }
}

TEST_F(CutTest, TwoSolidsAreSplitBetweenThem) {
    set_model({{0, 0, 0}, {10, 10, 10}});
    struct soltab *a = add_solid("a", {{1, 0, 0}, {4, 10, 10}});
    struct soltab *b = add_solid("b", {{6.5, 0, 0}, {9, 10, 10}});
    rt_cut_it(&rti_);

    ASSERT_EQ(head()->cut_type, CUT_CUTNODE);
    EXPECT_EQ(head()->cn.cn_axis, 0);
    // The high face of the first solid at 4 plus the 0.1 margin. The plane falls in the gap
    // between 4 and 6.5, so neither solid ends up in both halves.
    EXPECT_NEAR(head()->cn.cn_split, 4.1, 1e-12);
    const union cutter *below = head()->cn.cn_below;
    const union cutter *above = head()->cn.cn_above;
    ASSERT_EQ(below->cut_type, CUT_BOXNODE);
    ASSERT_EQ(above->cut_type, CUT_BOXNODE);
    EXPECT_EQ(below->bn.box_count, 1u);
    EXPECT_TRUE(lists(below, a));
    EXPECT_EQ(above->bn.box_count, 1u);
    EXPECT_TRUE(lists(above, b));
    EXPECT_NEAR(below->bn.box_hi[0], 4.1, 1e-12);
    EXPECT_NEAR(above->bn.box_lo[0], 4.1, 1e-12);

    // One cut gives two cells, each with one solid at depth 1, so the total of listings is 2 and
    // the longest list is 1.
    EXPECT_EQ(rti_.stats.rti_node_counts[CUT_CUTNODE], 1u);
    EXPECT_EQ(rti_.stats.rti_node_counts[CUT_BOXNODE], 2u);
    EXPECT_EQ(rti_.stats.rti_cell_totcount, 2u);
    EXPECT_EQ(rti_.stats.rti_cell_maxcount, 1u);
    EXPECT_EQ(rti_.stats.rti_cell_maxdepth, 1u);
}

TEST_F(CutTest, OneCellMethodListsEveryLiveSolid) {
    // This method makes the root itself a single box node, which is why the depth limit is 0 below
    // while the list limit still has its minimum of 3.
    rti_.rti_space_partition = RT_PART_NUGRID;
    struct soltab *a = add_solid("a", {{1, 1, 1}, {4, 4, 4}});
    struct soltab *dead = add_solid("dead", {{1, 1, 1}, {4, 4, 4}}, -1.0);
    struct soltab *unprepared = add_solid("unprepared", {{1, 1, 1}, {4, 4, 4}}, 0.0);
    struct soltab *half = add_solid("half", {{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}}, kInf);
    struct soltab *c = add_solid("c", {{60, 60, 60}, {90, 90, 90}});
    rt_cut_it(&rti_);

    ASSERT_EQ(head()->cut_type, CUT_BOXNODE);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(head()->bn.box_lo[k], rti_.rti_model_min[k]);
        EXPECT_EQ(head()->bn.box_hi[k], rti_.rti_model_max[k]);
    }
    EXPECT_EQ(head()->bn.box_count, 3u);
    EXPECT_TRUE(lists(head(), a));
    EXPECT_TRUE(lists(head(), half));
    EXPECT_TRUE(lists(head(), c));
    EXPECT_FALSE(lists(head(), dead));
    EXPECT_FALSE(lists(head(), unprepared));
    EXPECT_EQ(rti_.i->rti_cutlen, 3);
    EXPECT_EQ(rti_.i->rti_cutdepth, 0);

    // Only the infinite solid is in the infinite-solids box.
    const union cutter *inf = &rti_.i->rti_inf_box;
    EXPECT_EQ(inf->cut_type, CUT_BOXNODE);
    EXPECT_EQ(inf->bn.box_count, 1u);
    EXPECT_TRUE(lists(inf, half));
}

TEST_F(CutTest, EveryCellListsTheSolidsThatMeetIt) {
    // A row of small solids, a dead one, an infinite one and a solid shot by pieces.
    std::vector<struct soltab *> live;
    for (int i = 0; i < 12; i++) {
        const double x = 3 + 8 * i, step = i;
        live.push_back(add_solid("row", {{x, 10 + step, 20}, {x + 4, 30 + step, 25 + step}}));
    }
    // Its box covers the whole model, so it would turn up in every cell if the builder filtered on
    // bounds alone and ignored the radius.
    struct soltab *dead = add_solid("dead", {{0, 0, 0}, {100, 100, 100}}, -1.0);
    struct soltab *half = add_solid("half", {{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}}, kInf);
    std::vector<Box> piece_boxes;
    for (int i = 0; i < 10; i++)
        piece_boxes.push_back({{10.0 * i, 60, 60}, {10.0 * i + 5, 70, 70}});
    struct soltab *mesh = add_solid("mesh", {{0, 60, 60}, {95, 70, 70}}, 1.0, piece_boxes);
    rt_cut_it(&rti_);

    std::vector<union cutter *> boxes;
    collect_boxes(head(), &boxes);
    // With a single cell the per-cell checks below would say almost nothing, so the scene must
    // really have been split.
    ASSERT_GT(boxes.size(), 1u);
    std::set<long> all_pieces;
    size_t half_cells = 0;
    for (union cutter *cell : boxes) {
        ASSERT_EQ(cell->cut_type, CUT_BOXNODE);
        EXPECT_FALSE(lists(cell, dead));
        if (lists(cell, half)) half_cells++;
        for (struct soltab *stp : live) {
            if (interiors_meet(cell, stp->st_min, stp->st_max)) {
                EXPECT_TRUE(lists(cell, stp));
            }
        }
        for (size_t i = 0; i < cell->bn.box_count; i++) {
            const struct soltab *stp = cell->bn.bn_list[i];
            // Infinite bounds meet any cell, so the interval check would prove nothing for this
            // solid; it is counted in half_cells instead.
            if (stp == half) continue;
            // Listed solids meet the cell (closed intervals).
            for (int k = 0; k < 3; k++) {
                EXPECT_LE(stp->st_min[k], cell->bn.box_hi[k]);
                EXPECT_GE(stp->st_max[k], cell->bn.box_lo[k]);
            }
        }
        for (long p : pieces_in(cell, mesh)) {
            all_pieces.insert(p);
            const struct bound_rpp &r = mesh->st_piece_rpps[p];
            // Pieces are allowed to miss the cell by up to the distance tolerance, a slack that
            // the whole solids above do not get.
            EXPECT_LE(r.min[0], cell->bn.box_hi[0] + rti_.rti_tol.dist);
            EXPECT_GE(r.max[0], cell->bn.box_lo[0] - rti_.rti_tol.dist);
        }
        for (int p = 0; p < 10; p++) {
            const struct bound_rpp &r = mesh->st_piece_rpps[p];
            if (interiors_meet(cell, r.min, r.max)) {
                EXPECT_EQ(pieces_in(cell, mesh).count(p), 1u);
            }
        }
    }
    // Every piece has to be found in at least one cell; one lost in splitting would be a hole in
    // the solid for rays.
    EXPECT_EQ(all_pieces.size(), 10u);
    // The infinite solid is in every cell and in the infinite-solids box.
    EXPECT_EQ(half_cells, boxes.size());
    EXPECT_TRUE(lists(&rti_.i->rti_inf_box, half));
    EXPECT_EQ(rti_.stats.rti_node_counts[CUT_BOXNODE], boxes.size());
}

// Frees the lists of a box node made outside the instance's allocator.
void free_lists(union cutter *cutp) {
    // The inner piece arrays go before the array of piece lists that holds their pointers. This
    // does not clear the node, so it must not be called twice on the same one.
    if (cutp->bn.bn_list) zu_free(cutp->bn.bn_list, "test bn_list");
    for (size_t i = 0; i < cutp->bn.box_piececount; i++)
        zu_free(cutp->bn.bn_piecelist[i].pieces, "test pieces");
    if (cutp->bn.bn_piecelist) zu_free(cutp->bn.bn_piecelist, "test piece lists");
}

TEST_F(CutTest, SplitHalvesHoldWhatTheListFilterGivesThem) {
    // The splitter filters both halves of a cell together; each half must come out exactly as
    // the list filter makes it on its own: the same solids and pieces in the same order.
    for (int i = 0; i < 20; i++) {
        const double x = 5.0 * i;
        add_solid("s", {{x, 0, 0}, {x + 3, 10, 10}});
    }
    add_solid("dead", {{0, 0, 0}, {100, 100, 100}}, -1.0);
    add_solid("half", {{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}}, kInf);
    std::vector<Box> piece_boxes;
    for (int i = 0; i < 6; i++) piece_boxes.push_back({{15.0 * i, 0, 0}, {15.0 * i + 4, 5, 5}});
    add_solid("mesh", {{0, 0, 0}, {79, 5, 5}}, 1.0, piece_boxes);
    // The one-cell method gives an unsplit cell listing the live solids and pieces, which serves
    // as the common source for both rounds.
    rti_.rti_space_partition = RT_PART_NUGRID;
    rt_cut_it(&rti_);
    union cutter *cell = head();
    ASSERT_EQ(cell->cut_type, CUT_BOXNODE);

    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "trace on" : "trace off");
        // A fresh cell with the same contents to split, so each round starts alike.
        union cutter *work = rt_ct_get(&rti_);
        // The struct copy brings over the bounds but also the source's list pointers. The filter
        // call that follows gives work lists of its own; otherwise freeing work would also free
        // the lists of the root, which TearDown releases later.
        work->bn = cell->bn;
        rt_ck_overlap(work, cell, &rti_);

        // Halves at x = 48.5 as the filter alone makes them.
        union cutter want[2];
        memset(want, 0, sizeof(want));
        for (union cutter &w : want) w.bn = work->bn;
        // The plane at 48.5 lies in the gap between the whole solids at 45..48 and 50..53, but
        // inside piece 3 of the mesh, which spans 45..49. Pieces 0 to 3 belong to the lower half
        // and 3 to 5 to the upper, so the comparison covers an item that goes to both.
        want[0].bn.box_hi[X] = 48.5;
        want[1].bn.box_lo[X] = 48.5;
        ASSERT_EQ(rt_ck_overlap(&want[0], work, &rti_), 1);
        ASSERT_EQ(rt_ck_overlap(&want[1], work, &rti_), 1);

        // GoogleTest allows one stderr capture at a time, so the matching GetCapturedStderr has to
        // run in each round before the next capture starts.
        testing::internal::CaptureStderr();
        if (traced) rt_debug |= RT_DEBUG_BOXING;
        LogCapture log;
        ASSERT_EQ(rt_ct_box(&rti_, work, X, 48.5, 0), 1);
        rt_debug = saved_debug_;
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(work->cut_type, CUT_CUTNODE);
        const union cutter *got[2] = {work->cn.cn_below, work->cn.cn_above};
        for (int h = 0; h < 2; h++) {
            SCOPED_TRACE(h ? "upper" : "lower");
            ASSERT_EQ(got[h]->bn.box_count, want[h].bn.box_count);
            // Compared index by index, because the order of the lists is part of what must agree,
            // not just their contents.
            for (size_t i = 0; i < want[h].bn.box_count; i++)
                EXPECT_EQ(got[h]->bn.bn_list[i], want[h].bn.bn_list[i]) << i;
            ASSERT_EQ(got[h]->bn.box_piececount, want[h].bn.box_piececount);
            for (size_t i = 0; i < want[h].bn.box_piececount; i++) {
                const rt_piecelist &a = got[h]->bn.bn_piecelist[i], &b = want[h].bn.bn_piecelist[i];
                EXPECT_EQ(a.stp, b.stp);
                ASSERT_EQ(a.npieces, b.npieces);
                for (size_t j = 0; j < b.npieces; j++) EXPECT_EQ(a.pieces[j], b.pieces[j]);
            }
            free_lists(&want[h]);
        }
        // The trace bit must produce log output and its absence must produce none. This also
        // proves that the second round really ran with tracing on.
        EXPECT_EQ(log.text().empty(), !traced);
        // Releases the halves and their lists. The work node itself came from the pool and is left
        // for rt_cut_clean in TearDown.
        rt_fr_cut(&rti_, work);
    }
}

TEST_F(CutTest, MostlyEmptyCellsAreCutDownToTheContents) {
    struct soltab *a = add_solid("a", {{0, 0, 0}, {10, 10, 10}});
    rt_cut_it(&rti_);
    // X, then Y, then Z are cut just above the solid; the empty rest is not cut again.
    EXPECT_EQ(rti_.stats.rti_node_counts[CUT_CUTNODE], 3u);
    EXPECT_EQ(rti_.stats.rti_node_counts[CUT_BOXNODE], 4u);
    std::vector<union cutter *> boxes;
    collect_boxes(head(), &boxes);
    size_t holding = 0;
    for (union cutter *cell : boxes) {
        if (!lists(cell, a)) continue;
        holding++;
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(cell->bn.box_lo[k], 0.0);
            // The cut sits above the solid by the distance tolerance, not by the 0.1 that the
            // ordinary split placement uses.
            EXPECT_NEAR(cell->bn.box_hi[k], 10.0 + rti_.rti_tol.dist, 1e-12);
        }
    }
    EXPECT_EQ(holding, 1u);
}

TEST_F(CutTest, InsertAndRemoveRoundTrip) {
    set_model({{0, 0, 0}, {10, 10, 10}});
    struct soltab *a = add_solid("a", {{1, 0, 0}, {4, 10, 10}});
    struct soltab *b = add_solid("b", {{6.5, 0, 0}, {9, 10, 10}});
    rt_cut_it(&rti_);
    ASSERT_EQ(head()->cut_type, CUT_CUTNODE);
    // These stay valid for the whole test because insertion and removal edit the lists in the
    // cells and leave the tree's shape alone.
    union cutter *below = head()->cn.cn_below;
    union cutter *above = head()->cn.cn_above;

    struct Case {
        const char *name;
        Box box;
        bool in_below;
        bool in_above;
    };
    const Case cases[] = {
        {"spans the split", {{3, 2, 2}, {7, 3, 3}}, true, true},
        {"only below", {{0.5, 2, 2}, {2, 3, 3}}, true, false},
        {"starts at the split: above only", {{4.1, 2, 2}, {5, 3, 3}}, false, true},
        {"ends at the split: both", {{2, 2, 2}, {4.1, 3, 3}}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct soltab *n = add_solid("new", c.box);
        insert_in_bsp(n, head());
        EXPECT_EQ(lists(below, n), c.in_below);
        EXPECT_EQ(lists(above, n), c.in_above);
        EXPECT_TRUE(lists(below, a));
        EXPECT_TRUE(lists(above, b));
        // The solid is taken out again so that each case starts from one solid per cell. The
        // dropped solid stays in the hash table, which does not matter as the tree is not rebuilt
        // here.
        remove_from_bsp(n, head(), &rti_.rti_tol);
        EXPECT_FALSE(lists(below, n));
        EXPECT_FALSE(lists(above, n));
        EXPECT_EQ(below->bn.box_count, 1u);
        EXPECT_EQ(above->bn.box_count, 1u);
        EXPECT_TRUE(lists(below, a));
        EXPECT_TRUE(lists(above, b));
    }

    // Removing a solid a cell does not list leaves the cell as it was.
    const size_t room = above->bn.box_room;
    remove_from_bsp(a, head(), &rti_.rti_tol);
    EXPECT_FALSE(lists(below, a));
    EXPECT_EQ(above->bn.box_count, 1u);
    EXPECT_EQ(above->bn.box_room, room);
    EXPECT_EQ(above->bn.bn_list[0], b);

    // A solid shot by pieces: each cell gets the pieces that meet it.
    struct soltab *mesh =
        add_solid("mesh", {{0, 1, 1}, {10, 2, 2}}, 1.0,
                  {{{0, 1, 1}, {2, 2, 2}}, {{3, 1, 1}, {5, 2, 2}}, {{7, 1, 1}, {9, 2, 2}}});
    insert_in_bsp(mesh, head());
    // With the split at 4.1, piece 0 (0..2) lies below, piece 2 (7..9) above, and piece 1 (3..5)
    // crosses the plane and must be listed on both sides.
    EXPECT_EQ(pieces_in(below, mesh), (std::set<long>{0, 1}));
    EXPECT_EQ(pieces_in(above, mesh), (std::set<long>{1, 2}));
    remove_from_bsp(mesh, head(), &rti_.rti_tol);
    EXPECT_EQ(below->bn.box_piececount, 0u);
    EXPECT_EQ(above->bn.box_piececount, 0u);
    EXPECT_TRUE(pieces_in(above, mesh).empty());
}

TEST_F(CutTest, ExtendGrowsTheSolidList) {
    rti_.stats.nsolids = 1;
    union cutter node;
    memset(&node, 0, sizeof(node));
    node.bn.bn_type = CUT_BOXNODE;
    std::vector<struct soltab *> sts;
    for (int i = 0; i < 30; i++) sts.push_back(add_solid("s", {{1, 1, 1}, {2, 2, 2}}));
    const size_t nsolids = rti_.stats.nsolids;
    // The room for a new list depends on the instance's solid count, so it is forced down to 1:
    // three solids fill the first room of 3, and the fourth makes it grow to 3 * 8 = 24.
    rti_.stats.nsolids = 1;
    for (int i = 0; i < 4; i++) rt_cut_extend(&node, sts[i], &rti_);
    // First room nsolids + 2 = 3, then eight times that.
    EXPECT_EQ(node.bn.box_room, 24u);
    rti_.stats.nsolids = nsolids;
    // The 25th solid overflows the room of 24, so the order check below also covers a list that
    // was moved while holding entries.
    for (int i = 4; i < 30; i++) rt_cut_extend(&node, sts[i], &rti_);
    EXPECT_EQ(node.bn.box_count, 30u);
    for (int i = 0; i < 30; i++) EXPECT_EQ(node.bn.bn_list[i], sts[i]);
    zu_free(node.bn.bn_list, "bn_list");
}

TEST_F(CutTest, FillOutGivesOuterCellsTheModelBox) {
    set_model({{-5, -6, -7}, {50, 60, 70}});
    union cutter *lower = rt_ct_get(&rti_);
    union cutter *upper = rt_ct_get(&rti_);
    lower->bn.bn_type = CUT_BOXNODE;
    upper->bn.bn_type = CUT_BOXNODE;
    head()->cn.cn_type = CUT_CUTNODE;
    head()->cn.cn_axis = 1;
    head()->cn.cn_split = 5;
    head()->cn.cn_below = lower;
    head()->cn.cn_above = upper;
    // The first triple holds the low bounds and the second the high ones. Starting them inside
    // out, +infinity for low and -infinity for high, marks a side as not yet set by any cut.
    fastf_t bounds[6] = {kInf, kInf, kInf, -kInf, -kInf, -kInf};
    nfill_out_bsp(&rti_, head(), bounds);
    // The split side keeps its coordinate; every outer side takes the model box.
    const Box want_lower = {{-5, -6, -7}, {50, 0, 70}};
    const Box want_upper = {{-5, 0, -7}, {50, 60, 70}};
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(lower->bn.box_lo[k], want_lower.lo[k]);
        EXPECT_EQ(lower->bn.box_hi[k], want_lower.hi[k]);
        EXPECT_EQ(upper->bn.box_lo[k], want_upper.lo[k]);
        EXPECT_EQ(upper->bn.box_hi[k], want_upper.hi[k]);
    }
    // The caller's bounds are not changed.
    EXPECT_EQ(bounds[1], kInf);
    EXPECT_EQ(bounds[4], -kInf);

    // Set bounds leave a cell alone.
    lower->bn.box_lo[0] = 1;
    // With every bound finite no side counts as outer, so the 1 written above and the old 0 must
    // both survive.
    fastf_t set[6] = {1, 2, 3, 4, 5, 6};
    fill_out_bsp(&rti_, lower, nullptr, set);
    EXPECT_EQ(lower->bn.box_lo[0], 1);
    EXPECT_EQ(lower->bn.box_hi[1], 0);
}

TEST_F(CutTest, FreedNodesAreReusedAndCleaned) {
    set_model({{0, 0, 0}, {10, 10, 10}});
    add_solid("a", {{1, 0, 0}, {4, 10, 10}});
    add_solid("b", {{6.5, 0, 0}, {9, 10, 10}});
    rt_cut_it(&rti_);
    const int64_t allocated = rti_.i->rti_busy_cutter_nodes.count;
    EXPECT_GE(allocated, 2);

    // Freeing puts the children back on the free list; a second build takes them again.
    rt_fr_cut(&rti_, head());
    EXPECT_EQ(head()->cn.cn_below, nullptr);
    EXPECT_EQ(head()->cn.cn_above, nullptr);
    EXPECT_NE(rti_.i->rti_cutter_free, nullptr);
    memset(head(), 0, sizeof(union cutter));
    rt_cut_it(&rti_);
    // An equal count means that the second build took its nodes from the free list; fresh
    // allocations would have raised it.
    EXPECT_EQ(rti_.i->rti_busy_cutter_nodes.count, allocated);

    // Cleaning frees every node and both tables; a second clean is harmless.
    rt_fr_cut(&rti_, head());
    memset(head(), 0, sizeof(union cutter));
    rt_cut_clean(&rti_);
    EXPECT_EQ(rti_.i->rti_cutter_free, nullptr);
    // The tables are embedded in the instance, so their release shows in the magic number being
    // gone rather than in a null pointer.
    EXPECT_NE(rti_.i->rti_busy_cutter_nodes.l.magic, ZU_PTBL_MAGIC);
    EXPECT_NE(rti_.i->rti_cuts_waiting.l.magic, ZU_PTBL_MAGIC);
    rt_cut_clean(&rti_);

    LogCapture log;
    rt_fr_cut(&rti_, nullptr);
    EXPECT_EQ(log.text(), "rt_fr_cut NULL\n");
}

TEST_F(CutTest, DumpsAndStatistics) {
    set_model({{0, 0, 0}, {10, 10, 10}});
    add_solid("left", {{1, 0, 0}, {4, 10, 10}});
    add_solid("right", {{6.5, 0, 0}, {9, 10, 10}});
    {
        LogCapture log;
        rt_debug |= RT_DEBUG_CUT;
        rt_cut_it(&rti_);
        rt_debug = saved_debug_;
        const std::string &t = log.text();
        EXPECT_NE(
            t.find("Before Space Partitioning: Max Tree Depth=12, Cutoff primitive count=3\n"),
            std::string::npos);
        EXPECT_NE(t.find("split_mostly_empty_cells(): split 0 cells\n"), std::string::npos);
        EXPECT_NE(t.find("Cut NUBSP: 1 cut, 2 box (0 empty)\n"), std::string::npos);
        EXPECT_NE(t.find("Cut: maxdepth=1, nbins=2, maxlen=1, avg=1\n"), std::string::npos);
        EXPECT_NE(t.find("cut_tree: Depth (height)"), std::string::npos);
    }
    LogCapture log;
    rt_pr_cut(head(), 0);
    const std::string &t = log.text();
    EXPECT_NE(t.find(" CUT L X < 4.100000\n"), std::string::npos);
    EXPECT_NE(t.find(" CUT R X >= 4.100000\n"), std::string::npos);
    EXPECT_NE(t.find("    BOX Contains 1 primitives (2 alloc), 0 primitives with pieces:\n"),
              std::string::npos);
    EXPECT_NE(t.find("       left\n"), std::string::npos);
    EXPECT_NE(t.find("       right\n"), std::string::npos);
}

// Two whole solids in one cell: the cell is not empty and holds two primitives.
TEST_F(CutTest, CellWithSolidsButNoPiecesIsNotEmpty) {
    rti_.rti_space_partition = RT_PART_NUGRID;
    add_solid("a", {{1, 1, 1}, {4, 4, 4}});
    add_solid("b", {{60, 60, 60}, {90, 90, 90}});
    LogCapture log;
    rt_debug |= RT_DEBUG_CUT;
    rt_cut_it(&rti_);
    rt_debug = saved_debug_;
    EXPECT_NE(log.text().find("Cut NULL: 0 cut, 1 box (0 empty)\n"), std::string::npos)
        << log.text();
    EXPECT_EQ(rti_.stats.nempty_cells, 0u);
    // The bin index is the number of primitives in a cell, so one cell with two whole solids puts
    // a single count in bin 2 and nothing in bin 0.
    EXPECT_EQ(rti_.i->rti_hist_piece_count.hg_bins[2], 1);
    EXPECT_EQ(rti_.i->rti_hist_piece_count.hg_bins[0], 0);
    EXPECT_EQ(rti_.i->rti_hist_cell_solids.hg_bins[2], 1);
}

// Over a partition with empty cells, cells of whole solids and cells of pieces only, the
// empty count and the two histograms agree with the cells' contents.
TEST_F(CutTest, CellStatisticsCountSolidsAndPieces) {
    for (int i = 0; i < 8; i++) {
        const double x = 2 + 3 * i;
        add_solid("row", {{x, 2, 2}, {x + 2, 8, 8}});
    }
    std::vector<Box> piece_boxes;
    for (int i = 0; i < 6; i++) piece_boxes.push_back({{70, 70, 10.0 * i}, {90, 90, 10.0 * i + 5}});
    add_solid("mesh", {{70, 70, 0}, {90, 90, 55}}, 1.0, piece_boxes);
    rt_cut_it(&rti_);

    std::vector<union cutter *> boxes;
    collect_boxes(head(), &boxes);
    size_t empty = 0, solids_only = 0, pieces_only = 0;
    // Indexed directly by count. The scene has 8 whole solids and 6 pieces, so no index exceeds 14
    // and the vectors cannot be overrun.
    std::vector<int64_t> piece_hist(401, 0), solid_hist(401, 0);
    for (const union cutter *cell : boxes) {
        size_t pieces = 0;
        for (size_t i = 0; i < cell->bn.box_piececount; i++)
            pieces += cell->bn.bn_piecelist[i].npieces;
        const size_t solids = cell->bn.box_count;
        if (solids == 0 && pieces == 0) empty++;
        if (solids > 0 && pieces == 0) solids_only++;
        if (solids == 0 && pieces > 0) pieces_only++;
        // The first histogram counts whole solids and pieces together, the second whole solids
        // alone: a cell with nothing but 3 pieces goes to bin 3 of one and bin 0 of the other.
        piece_hist[solids + pieces]++;
        solid_hist[solids]++;
    }
    // The scene must give every kind of cell for the counts below to mean anything.
    ASSERT_GT(empty, 0u);
    ASSERT_GT(solids_only, 0u);
    ASSERT_GT(pieces_only, 0u);
    EXPECT_EQ(rti_.stats.nempty_cells, empty);
    for (size_t v = 0; v < 400; v++) {
        SCOPED_TRACE(v);
        EXPECT_EQ(rti_.i->rti_hist_piece_count.hg_bins[v], piece_hist[v]);
        EXPECT_EQ(rti_.i->rti_hist_cell_solids.hg_bins[v], solid_hist[v]);
    }
}

TEST_F(CutTest, PlotRefusesAPlantedLink) {
    char dir_template[] = "/tmp/rtcut_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    // The plot is written under a relative name, so the test moves into a directory of its own and
    // must return to the old one before it can tidy up for the tests that follow.
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    add_solid("a", {{1, 1, 1}, {4, 4, 4}});
    rt_debug |= RT_DEBUG_PL_BOX;

    // A link planted under the plot's name is not followed.
    const std::string victim = dir + "/victim";
    FILE *fp = fopen(victim.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
    ASSERT_EQ(symlink(victim.c_str(), "rtcut.plot3"), 0);
    rt_cut_it(&rti_);
    struct stat sb;
    ASSERT_EQ(stat(victim.c_str(), &sb), 0);
    // The target was created empty, so any size above 0 would show that the plot had been written
    // through the link.
    EXPECT_EQ(sb.st_size, 0);

    // Without the link the plot is written.
    ASSERT_EQ(unlink("rtcut.plot3"), 0);
    rt_fr_cut(&rti_, head());
    memset(head(), 0, sizeof(union cutter));
    rt_cut_it(&rti_);
    // lstat looks at the entry itself, so a link under this name would fail the regular-file check
    // instead of being followed.
    ASSERT_EQ(lstat("rtcut.plot3", &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    EXPECT_GT(sb.st_size, 0);

    // The files go first because rmdir removes only an empty directory.
    unlink("rtcut.plot3");
    unlink(victim.c_str());
    ASSERT_EQ(chdir(old_cwd), 0);
    rmdir(dir.c_str());
}

TEST_F(CutTest, FatalPaths) {
    // Death tests run the statement in a child process, so the parent's instance is untouched: the
    // root keeps type 0 and TearDown finds no tree to free.
    rti_.rti_space_partition = 7;
    add_solid("a", {{1, 1, 1}, {4, 4, 4}});
    EXPECT_DEATH(rt_cut_it(&rti_), "rt_cut_it: unknown space partitioning method");

    union cutter bad;
    memset(&bad, 0, sizeof(bad));
    // A value that is neither a cut node nor a box node, which drives each tree walker into its
    // fatal branch. The node is passed directly, so the instance's own tree is not involved.
    bad.cut_type = 9;
    struct soltab *stp = add_solid("b", {{1, 1, 1}, {4, 4, 4}});
    EXPECT_DEATH(insert_in_bsp(stp, &bad), "insert_in_bsp\\(\\): unrecognized cut type in BSP");
    EXPECT_DEATH(remove_from_bsp(stp, &bad, &rti_.rti_tol),
                 "remove_from_bsp\\(\\): unrecognized cut type in BSP");
    fastf_t bounds[6] = {kInf, kInf, kInf, -kInf, -kInf, -kInf};
    EXPECT_DEATH(fill_out_bsp(&rti_, &bad, nullptr, bounds),
                 "fill_out_bsp\\(\\): unrecognized cut type in BSP");
    EXPECT_DEATH(rt_cut_extend(&bad, stp, &rti_), "cutp->cut_type == CUT_BOXNODE");
}

}  // namespace
