/*
 * Each operation runs on the one record the caller passes in, and the caller still owns it
 * afterwards. A point count taken first decides whether anything runs at all. Results are mostly
 * dropped, since making the calls is the purpose; only the outcome of the preparation matters, as
 * it decides whether rays are shot. Each stage releases what it was handed before the next begins.
 */
#pragma once
// Shared by the fuzz programs that meet pipes: a pipe of a moderate number of points is checked,
// prepared and shot, drawn, measured, tessellated and converted to a B-rep.

#include <brepkit/brep.h>
#include <string.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pipe.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/ptbl.h>
#include <zv/vlist.h>
#include <tracer/plot.h>
#include <tracer/material.h>

#include <math.h>

namespace fuzz {

// Pipes of more points only go through their storage and text slots.
constexpr int kPipeMaxPoints = 48;

// A zero magic marks a list head that was never set up, whose links cannot be followed. The list
// is circular, so the walk ends on returning to the head.
inline int pipe_points(const struct rt_db_internal *ip) {
    const auto *pip = static_cast<const struct rt_pipe_internal *>(ip->idb_ptr);
    if (pip->points.magic == 0) return 0;
    int n = 0;
    for (const zu_list *l = pip->points.forw; l != &pip->points; l = l->forw) n++;
    return n;
}

inline void exercise_pipe(struct rt_db_internal *ip) {
    // The type and null tests must come first, because pipe_points casts and follows idb_ptr. 48
    // points pass, 49 do not, and an empty pipe passes too.
    if (ip->idb_type != ID_PIPE || !ip->idb_ptr || pipe_points(ip) > kPipeMaxPoints) return;
    auto *pip = static_cast<struct rt_pipe_internal *>(ip->idb_ptr);

    struct zu_ptbl tbl;
    zu_ptbl_init(&tbl, 8, "fuzz violations");
    rt_pipe_validate(&tbl, pip);
    for (int64_t i = 0; i < tbl.count; i++) {
        auto *v = static_cast<struct rt_constraint_edit_violation *>(tbl.buffer[i]);
        rt_constraint_edit_violation_free(v);
        zu_free(v, "fuzz violation");
    }
    zu_ptbl_free(&tbl);

    // Prepared and shot along the axes and a diagonal through the box's centre.
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_id = ID_PIPE;
    st.st_meth = &OBJ[ID_PIPE];
    // An inverted box: the first point merged by minimum and maximum replaces both corners.
    VSETALL(st.st_min, INFINITY);
    VSETALL(st.st_max, -INFINITY);
    if (rt_pipe_prep(&st, ip, nullptr) == 0 && isfinite(st.st_bradius)) {
        static const double kDirs[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6, 0.48, 0.64}};
        // With a radius of 3 the ray starts 7 before the centre; the added 1 keeps the start
        // outside even at radius 0.
        const double reach = 2.0 * st.st_bradius + 1.0;
        for (const auto &d : kDirs) {
            struct xray ray;
            memset(&ray, 0, sizeof(ray));
            ray.magic = RT_RAY_MAGIC;
            VMOVE(ray.r_dir, d);
            VJOIN1(ray.r_pt, st.st_center, -reach, ray.r_dir);
            struct seg head;
            memset(&head, 0, sizeof(head));
            ZU_LIST_INIT(&head.l);
            rt_pipe_shot(&st, &ray, nullptr, &head);
            while (!ZU_LIST_IS_EMPTY(&head.l)) {
                // The cast relies on the link being the first member of seg.
                auto *sp = reinterpret_cast<struct seg *>(head.l.forw);
                zu_list_dequeue(&sp->l);
                RT_FREE_SEG(sp, &rt_uniresource);
            }
        }
    }
    // Also runs when the preparation failed.
    rt_pipe_free(&st);

    fastf_t v = 0.0;
    point_t c;
    rt_pipe_volume(&v, ip);
    rt_pipe_surf_area(&v, ip);
    rt_pipe_centroid(&c, ip);

    struct zu_list vhead;
    ZU_LIST_INIT(&vhead);
    rt_pipe_plot(&vhead, ip, nullptr, nullptr, nullptr);
    zv_vlist_cleanup(&vhead);

    struct zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.rel = 0.1;
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    rt_pipe_tess(&r, m, ip, &ttol, &tol);
    nmg_km(m);

    // Passed by address, so the delete acts on whatever b points to after the call.
    ON_Brep *b = new ON_Brep();
    rt_pipe_brep(&b, ip, &tol);
    delete b;
}

}  // namespace fuzz
