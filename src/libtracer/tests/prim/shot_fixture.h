#pragma once
// Test helpers for the ray-tracing slots of primitives: a minimal instance with the standard
// tolerance, a resource and an application that hand out segments, and solids prepared by hand
// (no tree loading), shot through the function-table dispatchers.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>

#include <memory>
#include <string>
#include <vector>

// One segment as the tests read it.
struct ShotSeg {
    double in, out;
    int in_surf, out_surf;
};

// A ray-tracing instance with the standard tolerance, its own resource and an application that
// takes segments from that resource. Segment blocks are freed with the rig.
class ShotRig {
  public:
    ShotRig() {
        memset(&rti, 0, sizeof(rti));
        rti.magic = RTI_MAGIC;
        rti.rti_tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
        memset(&res, 0, sizeof(res));
        res.magic = RESOURCE_MAGIC;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_ray.magic = RT_RAY_MAGIC;
        ap.a_rt_i = &rti;
        ap.a_resource = &res;
    }
    ~ShotRig() {
        if (res.re_seg_blocks.l.magic != ZU_PTBL_MAGIC) return;
        for (int64_t i = 0; i < res.re_seg_blocks.count; i++)
            zu_free(ZU_PTBL_GET(&res.re_seg_blocks, i), "rt_alloc_seg_block()");
        zu_ptbl_free(&res.re_seg_blocks);
    }
    ShotRig(const ShotRig &) = delete;
    ShotRig &operator=(const ShotRig &) = delete;

    // Sets the application's ray; dir is made unit length.
    xray *ray(const point_t pt, const vect_t dir) {
        VMOVE(ap.a_ray.r_pt, pt);
        VMOVE(ap.a_ray.r_dir, dir);
        VUNITIZE(ap.a_ray.r_dir);
        return &ap.a_ray;
    }

    // Shoots the application's ray at stp through the shot slot of its row; the segments it
    // produced (their records go back to the resource), and the shot's result through *ret.
    std::vector<ShotSeg> shoot(soltab *stp, const point_t pt, const vect_t dir,
                               int *ret = nullptr) {
        seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        int r = stp->st_meth->ft_shot(stp, ray(pt, dir), &ap, &head);
        if (ret) *ret = r;
        std::vector<ShotSeg> out;
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            EXPECT_EQ(sp->l.magic, RT_SEG_MAGIC);
            EXPECT_EQ(sp->seg_in.hit_magic, RT_HIT_MAGIC);
            EXPECT_EQ(sp->seg_out.hit_magic, RT_HIT_MAGIC);
            EXPECT_EQ(sp->seg_stp, stp);
            out.push_back({sp->seg_in.hit_dist, sp->seg_out.hit_dist, sp->seg_in.hit_surfno,
                           sp->seg_out.hit_surfno});
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &res);
        }
        return out;
    }

    rt_i rti;
    resource res;
    application ap;
};

// A solid of primitive `id` named `name`, set up as tree loading leaves it: magics, row, owning
// instance, a directory entry and an empty (inverted) box. Prepared data is freed with it.
class HandSolid {
  public:
    HandSolid(int id, const char *name, rt_i *rtip) {
        memset(&dir, 0, sizeof(dir));
        dir.magic = RT_DIR_MAGIC;
        strncpy(dir.d_namebuf, name, sizeof(dir.d_namebuf) - 1);
        dir.d_namep = dir.d_namebuf;
        memset(&st, 0, sizeof(st));
        st.l.magic = RT_SOLTAB_MAGIC;
        st.l2.magic = RT_SOLTAB2_MAGIC;
        st.st_id = id;
        st.st_meth = &OBJ[id];
        st.st_rtip = rtip;
        st.st_dp = &dir;
        VSETALL(st.st_min, INFINITY);
        VSETALL(st.st_max, -INFINITY);
    }
    ~HandSolid() {
        if (st.st_specific) rt_obj_free(&st);
    }
    HandSolid(const HandSolid &) = delete;
    HandSolid &operator=(const HandSolid &) = delete;

    // Prepares the solid from ip through rt_obj_prep.
    int prep(rt_db_internal *ip) { return rt_obj_prep(&st, ip, st.st_rtip); }

    directory dir;
    soltab st;
};
