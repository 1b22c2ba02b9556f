/*
 * Drives one loaded object through the function table of its type and then through the conversions
 * that fit it. exercise_nmg is the entry point: it turns away objects of other kinds, without data
 * or too large, and calls nmg_prep_and_shoot between the plots and the conversions. Results are
 * mostly ignored, since what matters is that the calls return. The object stays the caller's to
 * free, so steps that would use it up work on a copy.
 */
#pragma once
// NMG objects and polysolids of a fuzzed input: every slot an object that loaded offers
// (description, text, measures, preparation and shots, B-rep conversion, the conversions to a
// polysolid, ARB, cone and BoT, mirroring and storage).

#include <math.h>
#include <string.h>
#include <brepkit/brep.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/nmg.h>
#include <tracer/prim/poly.h>
#include <tracer/prim/tgc.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/vlist.h>

namespace fuzz {

// Large models take long to shoot and convert without finding more.
inline bool small_nmg(const struct rt_db_internal *ip) {
    if (ip->idb_type == ID_NMG)
        return static_cast<const struct model *>(ip->idb_ptr)->maxindex <= 4096;
    if (ip->idb_type == ID_POLY)
        return static_cast<const struct rt_pg_internal *>(ip->idb_ptr)->npoly <= 256;
    return false;
}

// Prepares the object without an instance and shoots rays through its centre.
inline void nmg_prep_and_shoot(struct rt_db_internal *ip) {
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_id = ip->idb_type;
    st.st_meth = &OBJ[ip->idb_type];
    // Inverted bounds, so that the first point merged in by minimum and maximum sets both.
    VSETALL(st.st_min, INFINITY);
    VSETALL(st.st_max, -INFINITY);
    // Preparation takes an NMG object's model over: a copy is prepared.
    struct rt_db_internal copy = *ip;
    // A polysolid's copy shares its data with ip and must not be freed here. An NMG model is
    // duplicated by an export and import, as exercise_nmg still needs the original after the
    // shots.
    if (ip->idb_type == ID_NMG) {
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if (OBJ[ID_NMG].ft_export5(&ext, ip, 1.0, nullptr) != 0) return;
        RT_DB_INTERNAL_INIT(&copy);
        const int got = OBJ[ID_NMG].ft_import5(&copy, &ext, nullptr, nullptr);
        zu_free_external(&ext);
        if (got != 0) return;
    }
    if (st.st_meth->ft_prep(&st, &copy, nullptr) == 0 && st.st_specific &&
        isfinite(st.st_bradius) && st.st_bradius < 1e12) {
        static const double kDirs[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6, 0.48, 0.64}};
        // Puts the ray's start outside the bounding sphere even for radius 0. With radius 3 the
        // start lies 7 behind the centre, 4 clear of the sphere. The directions are unit vectors,
        // so reach is a true distance.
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
            st.st_meth->ft_shot(&st, &ray, nullptr, &head);
            // Each segment is unlinked before it is freed, so the loop ends with an empty list and
            // nothing is left on the local head.
            while (!ZU_LIST_IS_EMPTY(&head.l)) {
                auto *sp = reinterpret_cast<struct seg *>(head.l.forw);
                st.st_meth->ft_norm(&sp->seg_in, &st, &ray);
                zu_list_dequeue(&sp->l);
                RT_FREE_SEG(sp, &rt_uniresource);
            }
        }
    }
    // Tested apart from the result of ft_prep, so private data is released even when preparation
    // failed or the radius ruled out the shots.
    if (st.st_specific) st.st_meth->ft_free(&st);
    // A pointer still set here means that preparation did not take the duplicate over, so it must
    // be freed.
    if (ip->idb_type == ID_NMG && copy.idb_ptr) OBJ[ID_NMG].ft_ifree(&copy);
}

inline void exercise_nmg(struct rt_db_internal *ip) {
    const int id = ip->idb_type;
    // A binary object's minor type may equal a primitive's number: only geometry is taken.
    if ((id != ID_NMG && id != ID_POLY) || !ip->idb_ptr || ip->idb_major_type != 1 ||
        ip->idb_functab != &OBJ[id] || !small_nmg(ip))
        return;
    const struct rt_functab *ft = ip->idb_functab;
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    zu_vls text;
    zu_vls_init(&text);
    ft->ft_describe(&text, ip, 1, 1.0);
    if (id == ID_NMG) ft->ft_get(&text, ip, nullptr);
    zu_vls_free(&text);
    fastf_t v = 0;
    ft->ft_volume(&v, ip);
    ft->ft_surf_area(&v, ip);
    point_t lo, hi;
    ft->ft_bbox(ip, &lo, &hi, &tol);
    zu_list vhead;
    ZU_LIST_INIT(&vhead);
    ft->ft_plot(&vhead, ip, nullptr, &tol, nullptr);
    if (id == ID_POLY) rt_pg_plot_poly(&vhead, ip, nullptr, &tol);
    zv_vlist_cleanup(&vhead);
    nmg_prep_and_shoot(ip);
    if (id == ID_NMG) {
        struct model *m = static_cast<struct model *>(ip->idb_ptr);
        point_t cent;
        ft->ft_centroid(&cent, ip);
        ON_Brep *b = ON_Brep::New();
        rt_nmg_brep(&b, ip, &tol);
        delete b;
        struct rt_arb_internal arb;
        nmg_to_arb(m, &arb);
        struct rt_tgc_internal tgc;
        nmg_to_tgc(m, &tgc, &tol);
        // On success the polygons hang from pg, so it is wrapped as an ID_POLY object and freed
        // with its contents. On failure only the block itself is freed.
        auto *pg = static_cast<struct rt_pg_internal *>(
            zu_calloc(1, sizeof(struct rt_pg_internal), "rt_pg_internal"));
        if (nmg_to_poly(m, pg, &rt_vlfree, &tol)) {
            struct rt_db_internal pip;
            RT_DB_INTERNAL_INIT(&pip);
            pip.idb_major_type = 1;
            pip.idb_type = ID_POLY;
            pip.idb_functab = &OBJ[ID_POLY];
            pip.idb_ptr = pg;
            rt_db_free_internal(&pip);
        } else {
            zu_free(pg, "rt_pg_internal");
        }
        const plane_t plane = {0, 0.6, 0.8, 1.5};
        rt_nmg_mirror(ip, plane);
    } else {
        const plane_t plane = {0, 0.6, 0.8, 1.5};
        rt_pg_mirror(ip, plane);
        // The conversion gets its own object, made by a v4 export and import, so ip keeps its type
        // and data. Whatever bot holds afterwards is freed, also when the import failed halfway.
        struct rt_db_internal bot;
        RT_DB_INTERNAL_INIT(&bot);
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if (OBJ[ID_POLY].ft_export4(&ext, ip, 1.0, nullptr) == 0 &&
            OBJ[ID_POLY].ft_import4(&bot, &ext, nullptr, nullptr) == 0)
            rt_pg_to_bot(&bot, &tol, nullptr);
        zu_free_external(&ext);
        if (bot.idb_ptr) rt_db_free_internal(&bot);
    }
}

}  // namespace fuzz
