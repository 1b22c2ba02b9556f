/*
 * Lets a test describe by hand what a ray met and run rt_boolfinal on it, without shooting any
 * geometry. A test makes solids first, joins them into trees through leaf and node, and puts a
 * region over each tree, which also records that region in its solids. It then queues partitions
 * in ray order, calls boolfinal, and reads the final list back as plain vectors. The solids,
 * trees, regions and segments belong to the fixture and last until it is destroyed, while
 * partitions come from the shared resource and go back to it in TearDown.
 */
#pragma once
// Test fixture for partition evaluation: a bare instance (distance tolerance 0.0005), a resource,
// hand-made solids, regions and trees, and pending and final partition lists filled directly.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/boolweave.h>
#include <tracer/partition.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zu/bitv.h>
#include <zu/ptbl.h>

#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class EvalFixture : public ::testing::Test {
  protected:
    // Length of the solid bit vector. solid() hands out bits from 0 upwards without a range check,
    // so a test should stay within 256 solids.
    static constexpr size_t kSolidBits = 256;

    void SetUp() override {
        // Zeroing comes before the magic numbers and defaults, since it would wipe them; whatever
        // is not set afterwards stays zero or null.
        memset(&rti_, 0, sizeof(rti_));
        rti_.magic = RTI_MAGIC;
        rti_.rti_tol.magic = ZN_TOL_MAGIC;
        rt_tol_default(&rti_.rti_tol);
        memset(&res_, 0, sizeof(res_));
        rt_init_resource(&res_, 1, nullptr);
        memset(&ap_, 0, sizeof(ap_));
        ap_.a_magic = RT_APPLICATION_MAGIC;
        ap_.a_ray.magic = RT_RAY_MAGIC;
        // A unit direction makes hit distances plain lengths along the first axis.
        ap_.a_ray.r_dir[0] = 1.0;
        ap_.a_rt_i = &rti_;
        ap_.a_resource = &res_;
        init_head(&input_);
        init_head(&final_);
        zu_ptbl_init(&regiontable_, 8, "test regiontable");
        solidbits_ = zu_bitv_new(kSolidBits);
    }

    void TearDown() override {
        // Both lists must be emptied before the resource is cleaned, because FREE_PT hands their
        // partitions back to res_.
        release_list(&input_);
        release_list(&final_);
        rt_clean_resource_basic(nullptr, &res_);
        for (auto &stp : solids_) zu_ptbl_free(&stp.st_regions);
        zu_ptbl_free(&regiontable_);
        zu_bitv_free(solidbits_);
    }

    static void init_head(struct partition *hd) {
        memset(hd, 0, sizeof(*hd));
        hd->pt_magic = PT_HD_MAGIC;
        // The list is circular: an empty head points to itself, and every walk here ends on
        // reaching the head again.
        hd->pt_forw = hd->pt_back = hd;
    }

    void release_list(struct partition *hd) {
        // Taking the front entry afresh each round avoids reading a link of a partition already
        // freed.
        while (hd->pt_forw != hd) {
            struct partition *pp = hd->pt_forw;
            DEQUEUE_PT(pp);
            FREE_PT(pp, &res_);
        }
    }

    // A solid named name, with the next solid bit; marked as shot unless told otherwise.
    struct soltab *solid(const char *name, bool shot = true) {
        directories_.emplace_back();
        struct directory *dp = &directories_.back();
        memset(dp, 0, sizeof(*dp));
        dp->magic = RT_DIR_MAGIC;
        // Only the pointer is stored, so the name must outlive the fixture's use of it; a string
        // literal does.
        dp->d_namep = const_cast<char *>(name);
        solids_.emplace_back();
        struct soltab *stp = &solids_.back();
        memset(stp, 0, sizeof(*stp));
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->st_dp = dp;
        // The bit is the index in solids_: the first solid gets 0, the second 1.
        stp->st_bit = (long)(solids_.size() - 1);
        stp->st_aradius = 1.0;
        zu_ptbl_init(&stp->st_regions, 7, "st_regions");
        // With shot false the bit stays clear in the vector that boolfinal() passes on.
        if (shot) zu_bitv_set(solidbits_, (size_t)stp->st_bit);
        return stp;
    }

    union tree *node(int op, union tree *left = nullptr, union tree *right = nullptr) {
        trees_.emplace_back();
        union tree *tp = &trees_.back();
        memset(tp, 0, sizeof(*tp));
        tp->magic = RT_TREE_MAGIC;
        tp->tr_b.tb_op = op;
        tp->tr_b.tb_left = left;
        tp->tr_b.tb_right = right;
        return tp;
    }

    union tree *leaf(struct soltab *stp) {
        union tree *tp = node(OP_SOLID);
        // Set after node() returns, because tr_a and tr_b share storage in the union and node()
        // writes the child pointers.
        tp->tr_a.tu_stp = stp;
        return tp;
    }

    // A region over tree, with the next region bit; every solid of the tree learns it.
    struct region *region(const char *name, union tree *tree, int aircode = 0) {
        regions_.emplace_back();
        struct region *regp = &regions_.back();
        memset(regp, 0, sizeof(*regp));
        regp->l.magic = RT_REGION_MAGIC;
        regp->reg_name = name;
        regp->reg_treetop = tree;
        regp->reg_bit = (int)(regions_.size() - 1);
        regp->reg_aircode = aircode;
        // Needs a non-null tree, since all_unions() reads the operator at once, although attach()
        // accepts null.
        regp->reg_all_unions = all_unions(tree) ? 1 : 0;
        attach(regp, tree);
        return regp;
    }

    // True when only unions join the solids: A or (B or C) passes, while a single subtraction
    // anywhere makes it false.
    static bool all_unions(const union tree *tp) {
        if (tp->tr_op == OP_SOLID) return true;
        if (tp->tr_op != OP_UNION) return false;
        return all_unions(tp->tr_b.tb_left) && all_unions(tp->tr_b.tb_right);
    }

    static void attach(struct region *regp, union tree *tp) {
        if (!tp) return;
        switch (tp->tr_op) {
            case OP_SOLID:
                // A solid that occurs twice, as in A - (B or A), still lists the region once.
                zu_ptbl_ins_unique(&tp->tr_a.tu_stp->st_regions, regp);
                return;
            case OP_UNION:
            case OP_INTERSECT:
            case OP_SUBTRACT:
            case OP_XOR:
                attach(regp, tp->tr_b.tb_left);
                attach(regp, tp->tr_b.tb_right);
                return;
            // A negation has its operand on the left only.
            case OP_NOT:
                attach(regp, tp->tr_b.tb_left);
                return;
            default:
                return;
        }
    }

    struct seg *segment(struct soltab *stp, double in, double out) {
        segs_.emplace_back();
        struct seg *segp = &segs_.back();
        memset(segp, 0, sizeof(*segp));
        segp->l.magic = RT_SEG_MAGIC;
        segp->seg_stp = stp;
        segp->seg_in.hit_magic = RT_HIT_MAGIC;
        segp->seg_in.hit_dist = in;
        // Both hits refer to the fixture's own ray; only their distances are filled in, not points
        // or normals.
        segp->seg_in.hit_rayp = &ap_.a_ray;
        segp->seg_out.hit_magic = RT_HIT_MAGIC;
        segp->seg_out.hit_dist = out;
        segp->seg_out.hit_rayp = &ap_.a_ray;
        return segp;
    }

    // A partition [in, out] covered by one new segment of each solid; its in-hit comes from the
    // first solid's segment, its out-hit from the last one's. Appended to the list hd.
    struct partition *add(struct partition *hd, double in, double out,
                          std::initializer_list<struct soltab *> covering) {
        // The covering list must name at least one solid, as the first and last segments are read
        // from the table. For 1, 4 and {a, b}, both solids get a segment [1, 4]; the in-hit is a's
        // and the out-hit b's.
        struct partition *pp = rt_pt_get(&res_);
        for (struct soltab *stp : covering) zu_ptbl_ins(&pp->pt_seglist, segment(stp, in, out));
        struct seg *first = static_cast<struct seg *>(ZU_PTBL_GET(&pp->pt_seglist, 0));
        struct seg *last =
            static_cast<struct seg *>(ZU_PTBL_GET(&pp->pt_seglist, pp->pt_seglist.count - 1));
        pp->pt_inseg = first;
        pp->pt_inhit = &first->seg_in;
        pp->pt_outseg = last;
        pp->pt_outhit = &last->seg_out;
        // Appending behind the tail keeps call order and sorts nothing, so partitions have to be
        // added by rising distance.
        APPEND_PT(pp, hd->pt_back);
        return pp;
    }

    struct partition *pending(double in, double out, std::initializer_list<struct soltab *> s) {
        return add(&input_, in, out, s);
    }

    int boolfinal(double enddist = INFINITY) {
        // Evaluation starts at distance -2.0, slightly behind the ray's start, and has no far
        // limit unless the test gives one. The result code is passed back unchanged.
        return rt_boolfinal(&input_, &final_, -2.0, enddist, &regiontable_, &ap_, solidbits_);
    }

    // One (in, out) pair per partition in list order, so a test can compare a whole list at once;
    // an empty list gives an empty vector.
    static std::vector<std::pair<double, double>> spans(const struct partition *hd) {
        std::vector<std::pair<double, double>> out;
        for (const struct partition *pp = hd->pt_forw; pp != hd; pp = pp->pt_forw)
            out.emplace_back(pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist);
        return out;
    }

    // Entry i belongs to the same partition as entry i of spans(); regions compare by address.
    static std::vector<const struct region *> owners(const struct partition *hd) {
        std::vector<const struct region *> out;
        for (const struct partition *pp = hd->pt_forw; pp != hd; pp = pp->pt_forw)
            out.push_back(pp->pt_regionp);
        return out;
    }

    static size_t length(const struct partition *hd) {
        size_t n = 0;
        for (const struct partition *pp = hd->pt_forw; pp != hd; pp = pp->pt_forw) n++;
        return n;
    }

    struct rt_i rti_;
    struct resource res_;
    struct application ap_;
    struct partition input_;
    struct partition final_;
    struct zu_ptbl regiontable_;
    struct zu_bitv *solidbits_ = nullptr;
    // Deques keep existing elements in place as they grow at the end, which the raw pointers
    // between solids, trees, regions and segments depend on; a vector could move them.
    std::deque<struct directory> directories_;
    std::deque<struct soltab> solids_;
    std::deque<struct region> regions_;
    std::deque<union tree> trees_;
    std::deque<struct seg> segs_;
};
