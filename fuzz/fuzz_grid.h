#pragma once
// Extruded bitmaps, voxel volumes and height fields of a fuzzed database: data files at fixed
// paths they can name, a size check made before a volume is read (its map is as large as its
// dimensions, whatever its file holds), and every slot an object that imported offers
// (drawing, measures, key point, preparation, shots with normals, curvature and texture
// coordinates, conversion).

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <brepkit/brep.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ebm.h>
#include <tracer/prim/hf.h>
#include <tracer/prim/vol.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/struct.h>
#include <zu/vls.h>
#include <zv/vlist.h>

namespace fuzz {

// Volumes and height fields open their data files by name: the input is written to two fixed
// paths, the whole of it and its first 8 bytes.
constexpr const char *kGridData = "/tmp/zarvik_fuzz_grid.data";
constexpr const char *kGridSmall = "/tmp/zarvik_fuzz_grid.small";

inline void grid_data_files(const uint8_t *data, size_t size) {
    // Parallel workers share the paths: each writes a file of its own and renames it into
    // place, so that a file another worker has mapped is never truncated under it.
    auto put = [&](const char *path, size_t n) {
        char tmp[256];
        snprintf(tmp, sizeof(tmp), "%s.%ld", path, (long)getpid());
        FILE *fp = fopen(tmp, "wb");
        if (!fp) return;
        const bool ok = n == 0 || fwrite(data, 1, n, fp) == n;
        if (fclose(fp) == 0 && ok) {
            rename(tmp, path);
        } else {
            remove(tmp);
        }
    };
    put(kGridData, size);
    put(kGridSmall, size < 8 ? size : 8);
}

// Largest padded map, in bytes, a fuzzed volume may ask for; larger ones are not read.
constexpr uint64_t kGridMaxMap = 1u << 22;

// Whether the volume stored in dp would ask for a map too large for a fuzzing run.
inline bool vol_too_large(struct db_i *dbip, struct directory *dp) {
    if (db_version(dbip) != 4 && dp->d_minor_type != ID_VOL) return false;
    zu_external ext;
    if (db_get_external(&ext, dp, dbip) < 0) return false;
    const char *text = nullptr;
    size_t len = 0;
    if (db_version(dbip) == 4) {
        if (ext.ext_nbytes > 34 && ext.ext_buf[0] == 's' &&
            !strncmp(reinterpret_cast<char *>(ext.ext_buf) + 18, "vol", 4)) {
            text = reinterpret_cast<char *>(ext.ext_buf) + 34;
            len = strnlen(text, ext.ext_nbytes - 34);
        }
    } else {
        db5_raw_internal raw;
        memset(&raw, 0, sizeof(raw));
        raw.magic = DB5_RAW_INTERNAL_MAGIC;
        if (db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes) &&
            raw.minor_type == ID_VOL && raw.body.ext_buf) {
            text = reinterpret_cast<const char *>(raw.body.ext_buf);
            len = strnlen(text, raw.body.ext_nbytes);
        }
    }
    bool large = false;
    if (text) {
        rt_vol_internal v;
        memset(&v, 0, sizeof(v));
        zu_vls vls;
        zu_vls_init(&vls);
        zu_vls_strncpy(&vls, text, len);
        zu_struct_parse(&vls, rt_vol_parse, &v, nullptr);
        zu_vls_free(&vls);
        const double bytes = ((double)v.w + 4) * ((double)v.n + 4) * ((double)v.d + 4);
        large = bytes > (double)kGridMaxMap;
    }
    zu_free_external(&ext);
    return large;
}

// Whether a grid object is small enough to tessellate in a fuzzing run.
inline bool grid_tessellable(const struct rt_db_internal *ip) {
    if (ip->idb_type == ID_EBM) {
        const auto *e = static_cast<const rt_ebm_internal *>(ip->idb_ptr);
        return (uint64_t)e->w * e->n <= 1024;
    }
    if (ip->idb_type == ID_VOL) {
        const auto *v = static_cast<const rt_vol_internal *>(ip->idb_ptr);
        return (uint64_t)v->w * v->n * v->d <= 216;
    }
    return true;
}

// Every slot of an extruded bitmap, voxel volume or height field that imported; a height
// field is last turned into a displacement map in place.
inline void exercise_grid(struct rt_db_internal *ip) {
    const int id = ip->idb_type;
    if ((id != ID_EBM && id != ID_VOL && id != ID_HF) || !ip->idb_ptr) return;
    const rt_functab *ft = ip->idb_functab;
    fastf_t v = 0;
    point_t pt, lo, hi;
    const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (id != ID_EBM && id != ID_HF) ft->ft_volume(&v, ip);
    if (ft->ft_surf_area && id != ID_HF) ft->ft_surf_area(&v, ip);
    if (ft->ft_centroid) ft->ft_centroid(&pt, ip);
    ft->ft_keypoint(&pt, nullptr, idn, ip, nullptr);
    zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.rel = 0.1;
    for (const zg_tess_tol *t : {(const zg_tess_tol *)nullptr, (const zg_tess_tol *)&ttol}) {
        zu_list vhead;
        ZU_LIST_INIT(&vhead);
        if (t || id == ID_HF) ft->ft_plot(&vhead, ip, t ? t : &ttol, nullptr, nullptr);
        zv_vlist_cleanup(&vhead);
    }
    if (id == ID_HF) {
        ON_Brep *b = nullptr;
        rt_hf_brep(&b, ip, nullptr);
        delete b;
    }
    ft->ft_bbox(ip, &lo, &hi, nullptr);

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
    dir.magic = RT_DIR_MAGIC;
    strcpy(dir.d_namebuf, "fuzz");
    dir.d_namep = dir.d_namebuf;
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_id = id;
    st.st_meth = ft;
    st.st_rtip = &rti;
    st.st_dp = &dir;
    VSETALL(st.st_min, INFINITY);
    VSETALL(st.st_max, -INFINITY);
    if (ft->ft_prep(&st, ip, &rti) == 0 && st.st_specific) {
        point_t c;
        for (int a = 0; a < 3; a++) c[a] = 0.5 * (st.st_min[a] + st.st_max[a]);
        const double r = st.st_aradius > 0 && isfinite(st.st_aradius) ? st.st_aradius : 1.0;
        static const double kDirs[][3] = {{0, 0, -1}, {0, 0, 1},  {1, 0, 0},    {0, 1, 0},
                                          {1, 1, -1}, {-1, 2, 0}, {0.3, -0.2, -1}};
        for (const auto &d : kDirs) {
            for (int from_inside = 0; from_inside < 2; from_inside++) {
                VMOVE(ap.a_ray.r_dir, d);
                VUNITIZE(ap.a_ray.r_dir);
                VJOIN1(ap.a_ray.r_pt, c, from_inside ? 0.0 : -2 * r, ap.a_ray.r_dir);
                seg head;
                ZU_LIST_INIT(&head.l);
                ft->ft_shot(&st, &ap.a_ray, &ap, &head);
                while (!ZU_LIST_IS_EMPTY(&head.l)) {
                    auto *sp = reinterpret_cast<seg *>(head.l.forw);
                    for (hit *h : {&sp->seg_in, &sp->seg_out}) {
                        ft->ft_norm(h, &st, &ap.a_ray);
                        curvature cv;
                        ft->ft_curve(&cv, h, &st);
                        uv_coords uv;
                        memset(&uv, 0, sizeof(uv));
                        ft->ft_uv(&ap, &st, h, &uv);
                    }
                    zu_list_dequeue(&sp->l);
                    RT_FREE_SEG(sp, &res);
                }
            }
        }
        ft->ft_free(&st);
    }
    if (res.re_seg_blocks.l.magic == ZU_PTBL_MAGIC) {
        for (int64_t i = 0; i < res.re_seg_blocks.count; i++)
            zu_free(ZU_PTBL_GET(&res.re_seg_blocks, i), "rt_alloc_seg_block()");
        zu_ptbl_free(&res.re_seg_blocks);
    }
    if (id == ID_HF) rt_hf_to_dsp(ip);
}

}  // namespace fuzz
