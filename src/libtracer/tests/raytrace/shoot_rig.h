#pragma once
// Test rig for walking and shooting rays: a prepared instance over an in-memory database of
// ARB8 boxes whose space partition can be replaced by a hand-made one (cells along X), a
// resource registered for CPU 1, and an application aimed by the test.

#include <gtest/gtest.h>
#include <string.h>
#include <tracer/cut.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

#include "../../raytrace/cut_private.h"
#include "model_db.h"

class ShootRig : public ::testing::Test {
  protected:
    void SetUp() override {
        memset(&res_, 0, sizeof(res_));
        memset(&ap_, 0, sizeof(ap_));
    }
    void TearDown() override {
        // The instance cleans the resources registered with it; the storage of this one is freed
        // afterwards.
        if (rtip_) rt_free_rti(rtip_);
        rt_clean_resource_basic(nullptr, &res_);
    }

    // Loads the named objects, prepares the instance and registers the resource.
    void prepare(std::initializer_list<const char *> names) {
        rtip_ = rt_i_create(db_.dbip());
        ASSERT_NE(rtip_, nullptr);
        for (const char *n : names) ASSERT_EQ(rt_gettree(rtip_, n), 0) << n;
        rt_prep(rtip_);
        rt_init_resource(&res_, 1, rtip_);
        ap_.a_rt_i = rtip_;
        ap_.a_resource = &res_;
    }

    // The prepared solid made from object `name`.
    struct soltab *solid(const char *name) {
        struct soltab *stp = rt_find_solid(rtip_, name);
        EXPECT_NE(stp, nullptr) << name;
        return stp;
    }

    // A box node spanning x0..x1 (the model box on Y and Z) listing the named solids.
    union cutter *cell(double x0, double x1, std::vector<const char *> names) {
        union cutter *cp = rt_ct_get(rtip_);
        memset(cp, 0, sizeof(*cp));  // a recycled node keeps stale words
        cp->cut_type = CUT_BOXNODE;
        for (int k = 0; k < 3; k++) {
            cp->bn.box_lo[k] = rtip_->rti_model_min[k];
            cp->bn.box_hi[k] = rtip_->rti_model_max[k];
        }
        cp->bn.box_lo[0] = x0;
        cp->bn.box_hi[0] = x1;
        cp->bn.box_room = names.size();
        if (!names.empty()) {
            cp->bn.bn_list = static_cast<struct soltab **>(
                zu_calloc(names.size(), sizeof(struct soltab *), "bn_list"));
            for (const char *n : names) cp->bn.bn_list[cp->bn.box_count++] = solid(n);
        }
        return cp;
    }

    // A cut node on `axis` at `split`.
    union cutter *cut(int axis, double split, union cutter *below, union cutter *above) {
        union cutter *cp = rt_ct_get(rtip_);
        memset(cp, 0, sizeof(*cp));
        cp->cut_type = CUT_CUTNODE;
        cp->cn.cn_axis = axis;
        cp->cn.cn_split = split;
        cp->cn.cn_below = below;
        cp->cn.cn_above = above;
        return cp;
    }

    // Replaces the built partition by `root`, whose node is copied into the instance's root.
    void set_partition(union cutter *root) {
        rt_fr_cut(rtip_, &rtip_->i->rti_cut_head);
        rtip_->i->rti_cut_head = *root;
        root->cut_type = CUT_BOXNODE;  // the copy owns the lists now
        root->bn.bn_list = nullptr;
        root->bn.box_count = root->bn.box_room = 0;
    }

    // Cells along X given by their bounds (x[0]..x[1], x[1]..x[2], ...), each listing the
    // solids named for it, split at the inner bounds.
    void cells_along_x(const std::vector<double> &x,
                       const std::vector<std::vector<const char *>> &contents) {
        std::vector<union cutter *> leaves;
        for (size_t i = 0; i + 1 < x.size(); i++)
            leaves.push_back(cell(x[i], x[i + 1], contents[i]));
        union cutter *node = leaves.back();
        for (size_t i = leaves.size() - 1; i-- > 0;) node = cut(0, x[i + 1], leaves[i], node);
        set_partition(node);
    }

    void aim(std::initializer_list<double> pt, std::initializer_list<double> dir) {
        std::copy(pt.begin(), pt.end(), ap_.a_ray.r_pt);
        std::copy(dir.begin(), dir.end(), ap_.a_ray.r_dir);
    }

    ModelDb db_;
    struct rt_i *rtip_ = nullptr;
    struct resource res_;
    struct application ap_;
};
