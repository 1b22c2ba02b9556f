#pragma once
// Displacement maps of a fuzzed database: data files they can name on the search path, and
// every slot a map that imported offers (preparation, shots with normals, curvature and texture
// coordinates, queries, drawing and measures).

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/dsp.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/str.h>
#include <zv/vlist.h>

#include <string>

namespace fuzz {

// A search path of one scratch directory holding "dsp.data" (the whole input) and "dsp.small"
// (its first 8 bytes: a 2 x 2 map); allocated as the database releases it.
inline char **dsp_search_path(const uint8_t *data, size_t size) {
    static std::string dir;
    dir = std::string("/tmp/fuzz_dsp_") + std::to_string(getpid());
    mkdir(dir.c_str(), 0700);
    auto put = [&](const char *name, size_t n) {
        FILE *fp = fopen((dir + "/" + name).c_str(), "wb");
        if (!fp) return;
        if (n) fwrite(data, 1, n, fp);
        fclose(fp);
    };
    put("dsp.data", size);
    put("dsp.small", size < 8 ? size : 8);
    char **path = static_cast<char **>(zu_calloc(2, sizeof(char *), "dbi_filepath"));
    path[0] = zu_strdupm(dir.c_str(), "dbi_filepath");
    return path;
}

// Shoots one ray and asks for the normal, curvature and texture coordinates of every hit.
inline void dsp_ray(soltab *st, application *ap, const point_t pt, const vect_t dir) {
    VMOVE(ap->a_ray.r_pt, pt);
    VMOVE(ap->a_ray.r_dir, dir);
    VUNITIZE(ap->a_ray.r_dir);
    seg head;
    ZU_LIST_INIT(&head.l);
    rt_dsp_shot(st, &ap->a_ray, ap, &head);
    while (!ZU_LIST_IS_EMPTY(&head.l)) {
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        for (hit *h : {&sp->seg_in, &sp->seg_out}) {
            rt_dsp_norm(h, st, &ap->a_ray);
            curvature cv;
            rt_dsp_curve(&cv, h, st);
            uv_coords uv;
            rt_dsp_uv(ap, st, h, &uv);
        }
        zu_list_dequeue(&sp->l);
        RT_FREE_SEG(sp, ap->a_resource);
    }
}

// Every slot of a displacement map that imported.
inline void exercise_dsp(struct rt_db_internal *ip) {
    if (ip->idb_type != ID_DSP || !ip->idb_ptr) return;
    fastf_t v = 0;
    rt_dsp_volume(&v, ip);
    rt_dsp_surf_area(&v, ip);
    point_t key, lo, hi;
    const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    rt_dsp_keypoint(&key, nullptr, idn, ip, nullptr);
    zg_tess_tol ttol = {};
    ttol.rel = 0.1;
    for (const zg_tess_tol *t : {(const zg_tess_tol *)nullptr, (const zg_tess_tol *)&ttol}) {
        zu_list vhead;
        ZU_LIST_INIT(&vhead);
        rt_dsp_plot(&vhead, ip, t, nullptr, nullptr);
        zv_vlist_cleanup(&vhead);
    }
    if (rt_dsp_bbox(ip, &lo, &hi, nullptr) != 0) return;

    rt_i rti;
    resource res;
    application ap;
    directory dir;
    soltab st;
    memset(&rti, 0, sizeof(rti));
    memset(&res, 0, sizeof(res));
    memset(&ap, 0, sizeof(ap));
    memset(&dir, 0, sizeof(dir));
    memset(&st, 0, sizeof(st));
    rti.magic = RTI_MAGIC;
    rti.rti_tol = {ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 0.999999};
    res.magic = RESOURCE_MAGIC;
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = &rti;
    ap.a_resource = &res;
    ap.a_rbeam = 0.5;
    ap.a_diverge = 0.01;
    dir.magic = RT_DIR_MAGIC;
    strcpy(dir.d_namebuf, "fuzz");
    dir.d_namep = dir.d_namebuf;
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_id = ID_DSP;
    st.st_meth = &OBJ[ID_DSP];
    st.st_rtip = &rti;
    st.st_dp = &dir;
    VSETALL(st.st_min, INFINITY);
    VSETALL(st.st_max, -INFINITY);
    if (rt_dsp_prep(&st, ip, &rti) == 0) {
        point_t c;
        for (int a = 0; a < 3; a++) c[a] = 0.5 * (st.st_min[a] + st.st_max[a]);
        const double r = st.st_aradius > 0 && isfinite(st.st_aradius) ? st.st_aradius : 1.0;
        static const double kDirs[][3] = {{0, 0, -1}, {0, 0, 1},  {1, 0, 0},   {0, 1, 0},
                                          {1, 1, -1}, {-1, 2, 0}, {0.3, -0.2, -1}};
        for (const auto &d : kDirs) {
            point_t start;
            VJOIN1(start, c, -2 * r, d);
            dsp_ray(&st, &ap, start, d);
            dsp_ray(&st, &ap, c, d);
        }
        ap.a_onehit = 1;
        dsp_ray(&st, &ap, c, kDirs[4]);
        point_t out;
        dsp_pos(out, &st, c);
        dsp_pos(out, &st, st.st_min);
        uint16_t *buf;
        int xcnt, ycnt, cut, smooth;
        mat_t stom;
        dsp_query_terrain(&st, &buf, &xcnt, &ycnt, stom, &cut, &smooth);
        rt_dsp_print(&st);
        rt_dsp_free(&st);
    }
    if (res.re_seg_blocks.l.magic == ZU_PTBL_MAGIC) {
        for (int64_t i = 0; i < res.re_seg_blocks.count; i++)
            zu_free(ZU_PTBL_GET(&res.re_seg_blocks, i), "rt_alloc_seg_block()");
        zu_ptbl_free(&res.re_seg_blocks);
    }
}

}  // namespace fuzz
