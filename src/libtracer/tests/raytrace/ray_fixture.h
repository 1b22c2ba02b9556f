#pragma once
// Test fixture for weaving and evaluating one ray by hand: an instance with a 0.0005 mm distance
// tolerance, a resource, an application, hand-made solids, regions, trees and segments, and the
// ray's segment lists and pending partition list.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/boolweave.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/partition.h>
#include <tracer/raytrace.h>
#include <tracer/tree.h>
#include <zu/list.h>
#include <zu/magic.h>
#include <zu/ptbl.h>

#include <deque>
#include <string>
#include <vector>

class RayFixture : public ::testing::Test {
  protected:
    static constexpr double kTol = 0.0005;

    void SetUp() override {
        memset(&rti_, 0, sizeof(rti_));
        rti_.magic = RTI_MAGIC;
        rti_.rti_tol.magic = ZN_TOL_MAGIC;
        rti_.rti_tol.dist = kTol;
        rti_.rti_tol.dist_sq = kTol * kTol;
        memset(&res_, 0, sizeof(res_));
        rt_init_resource(&res_, 1, nullptr);
        memset(&ap_, 0, sizeof(ap_));
        ap_.a_magic = RT_APPLICATION_MAGIC;
        ap_.a_ray.magic = RT_RAY_MAGIC;
        ap_.a_ray.r_dir[0] = 1.0;
        ap_.a_rt_i = &rti_;
        ap_.a_resource = &res_;
        init_seg_head(&in_hd_);
        init_seg_head(&out_hd_);
        init_pt_head(&parts_);
    }

    void TearDown() override {
        release(&parts_);
        for (struct soltab &s : solids_) zu_ptbl_free(&s.st_regions);
        rt_clean_resource_basic(nullptr, &res_);
    }

    static void init_seg_head(struct seg *hd) {
        memset(hd, 0, sizeof(*hd));
        ZU_LIST_INIT(&hd->l);
    }
    static void init_pt_head(struct partition *hd) {
        memset(hd, 0, sizeof(*hd));
        zu_list_init_magic(reinterpret_cast<struct zu_list *>(hd), PT_HD_MAGIC);
    }

    // Returns every partition of the list behind hd to the resource.
    void release(struct partition *hd) {
        while (hd->pt_forw && hd->pt_forw != hd) {
            struct partition *pp = hd->pt_forw;
            DEQUEUE_PT(pp);
            FREE_PT(pp, &res_);
        }
    }

    // A prepared-looking solid with the next solid bit.
    struct soltab *solid(const char *name) {
        dirs_.emplace_back();
        struct directory *dp = &dirs_.back();
        memset(dp, 0, sizeof(*dp));
        dp->magic = RT_DIR_MAGIC;
        dp->d_namep = const_cast<char *>(name);
        solids_.emplace_back();
        struct soltab *stp = &solids_.back();
        memset(stp, 0, sizeof(*stp));
        stp->l.magic = RT_SOLTAB_MAGIC;
        stp->l2.magic = RT_SOLTAB2_MAGIC;
        stp->st_id = ID_TOR;
        stp->st_aradius = 1.0;
        stp->st_dp = dp;
        stp->st_rtip = &rti_;
        stp->st_bit = (long)rti_.stats.nsolids++;
        zu_ptbl_init(&stp->st_regions, 0, "st_regions");
        return stp;
    }

    union tree *leaf(struct soltab *stp) {
        union tree *tp = new_node();
        tp->tr_op = OP_SOLID;
        tp->tr_a.tu_stp = stp;
        return tp;
    }
    union tree *node(int op, union tree *left, union tree *right) {
        union tree *tp = new_node();
        tp->tr_b.tb_op = op;
        tp->tr_b.tb_left = left;
        tp->tr_b.tb_right = right;
        return tp;
    }

    // A region with the next region bit over the solids of its tree (null: no tree); each
    // solid of stps lists it among its regions.
    struct region *make_region(const char *name, std::vector<struct soltab *> stps,
                               union tree *tree = nullptr, int aircode = 0, int fastgen = 0) {
        regions_.emplace_back();
        struct region *regp = &regions_.back();
        memset(regp, 0, sizeof(*regp));
        regp->l.magic = RT_REGION_MAGIC;
        regp->reg_name = name;
        regp->reg_treetop = tree;
        regp->reg_bit = (int)rti_.stats.nregions++;
        regp->reg_aircode = aircode;
        regp->reg_is_fastgen = (short)fastgen;
        for (struct soltab *stp : stps) zu_ptbl_ins_unique(&stp->st_regions, regp);
        return regp;
    }

    // A segment of stp from in to out on ray (the application's ray when null), put at the
    // end of the input segment list.
    struct seg *segment(struct soltab *stp, double in, double out, struct xray *ray = nullptr) {
        segs_.emplace_back();
        struct seg *sp = &segs_.back();
        memset(sp, 0, sizeof(*sp));
        sp->l.magic = RT_SEG_MAGIC;
        sp->seg_stp = stp;
        for (struct hit *h : {&sp->seg_in, &sp->seg_out}) {
            h->hit_magic = RT_HIT_MAGIC;
            h->hit_rayp = ray ? ray : &ap_.a_ray;
        }
        sp->seg_in.hit_dist = in;
        sp->seg_in.hit_surfno = 1;
        sp->seg_out.hit_dist = out;
        sp->seg_out.hit_surfno = 2;
        zu_list_insert(&in_hd_.l, &sp->l);
        return sp;
    }

    void weave() { rt_boolweave(&out_hd_, &in_hd_, &parts_, &ap_); }

    // A partition from in's in-hit to out's out-hit listing both segments, appended to hd.
    struct partition *add_partition(struct partition *hd, struct seg *in, struct seg *out,
                                    struct region *regp = nullptr) {
        struct partition *pp;
        GET_PT_INIT(&rti_, pp, &res_);
        pp->pt_inseg = in;
        pp->pt_inhit = &in->seg_in;
        pp->pt_outseg = out;
        pp->pt_outhit = &out->seg_out;
        pp->pt_regionp = regp;
        zu_ptbl_ins_unique(&pp->pt_seglist, in);
        zu_ptbl_ins_unique(&pp->pt_seglist, out);
        INSERT_PT(pp, hd);
        return pp;
    }

    static std::vector<struct partition *> list_of(struct partition *hd) {
        std::vector<struct partition *> v;
        for (struct partition *pp = hd->pt_forw; pp != hd; pp = pp->pt_forw) v.push_back(pp);
        return v;
    }

    // The names of the solids of pp's segments, in table order, as "a,b".
    static std::string seg_names(const struct partition *pp) {
        std::string s;
        for (int64_t i = 0; i < pp->pt_seglist.count; i++) {
            auto *sp = static_cast<const struct seg *>(ZU_PTBL_GET(&pp->pt_seglist, i));
            if (!s.empty()) s += ",";
            s += sp->seg_stp->st_dp->d_namep;
        }
        return s;
    }

    struct rt_i rti_;
    struct resource res_;
    struct application ap_;
    struct seg in_hd_, out_hd_;
    struct partition parts_;

  private:
    union tree *new_node() {
        trees_.emplace_back();
        union tree *tp = &trees_.back();
        memset(tp, 0, sizeof(*tp));
        tp->magic = RT_TREE_MAGIC;
        return tp;
    }

    std::deque<struct directory> dirs_;
    std::deque<struct soltab> solids_;
    std::deque<struct region> regions_;
    std::deque<union tree> trees_;
    std::deque<struct seg> segs_;
};
