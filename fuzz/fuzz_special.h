/*
 * exercise_special() takes an imported object and drives it through its own function table:
 * description, export and import in both formats, drawing, then special_prep_and_shoot(), which
 * builds the solid by hand and intersects it with four rays. Results are thrown away and most
 * return codes ignored, so each step releases what it made before the next one starts. The object
 * stays the caller's and is not freed here.
 */
#pragma once
// Clines, half-spaces, submodels, point clouds and the markers (joint, grip, script, datum) of a
// fuzzed input: described, stored and read again, drawn, prepared and shot; clines also
// tessellated and converted to B-reps, the mirrorable ones mirrored.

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
#include <tracer/prim/cline.h>
#include <tracer/prim/pnts.h>
#include <tracer/prim/submodel.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/vls.h>
#include <zv/vlist.h>

namespace fuzz {

inline bool special_kind(int id) {
    return id == ID_CLINE || id == ID_HALF || id == ID_SUBMODEL || id == ID_PNTS ||
           id == ID_JOINT || id == ID_GRIP || id == ID_SCRIPT || id == ID_DATUM;
}

// Prepares the object in an instance over `dbip` and shoots rays at its centre.
inline void special_prep_and_shoot(struct rt_db_internal *ip, struct db_i *dbip) {
    if (ip->idb_type == ID_SUBMODEL) {
        // A sub-database is a file of the host: only trees of the input itself are loaded.
        const auto *sip = static_cast<const struct rt_submodel_internal *>(ip->idb_ptr);
        if (zu_vls_strlen(&sip->file) > 0) return;
    }
    // A count of 4096 still passes. Both early returns come before the instance is created, so
    // they leave nothing to release.
    if (ip->idb_type == ID_PNTS &&
        static_cast<const struct rt_pnts_internal *>(ip->idb_ptr)->count > 4096)
        return;
    struct rt_i *rtip = rt_i_create(dbip);
    rtip->rti_radius_allowance = 0.25;
    // The solid does not come from a tree walk, so a directory entry on the stack supplies its
    // name. It must outlive every use of st, which points to it.
    struct directory dir;
    memset(&dir, 0, sizeof(dir));
    dir.magic = RT_DIR_MAGIC;
    strcpy(dir.d_namebuf, "fuzz");
    dir.d_namep = dir.d_namebuf;
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_id = ip->idb_type;
    st.st_meth = &OBJ[ip->idb_type];
    st.st_rtip = rtip;
    st.st_dp = &dir;
    // The box starts inside out, so that the first minimum and maximum taken against it replace
    // these values.
    VSETALL(st.st_min, INFINITY);
    VSETALL(st.st_max, -INFINITY);
    if (st.st_meth->ft_prep(&st, ip, rtip) == 0) {
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_magic = RT_APPLICATION_MAGIC;
        ap.a_ray.magic = RT_RAY_MAGIC;
        ap.a_rt_i = rtip;
        ap.a_resource = &rt_uniresource;
        // A half-space has no finite extent, so the start distance cannot always come from the
        // radius. A radius of 5 gives a reach of 11, which starts outside the bounding sphere; an
        // unbounded solid gets 100, measured from the origin.
        const bool bounded = isfinite(st.st_bradius) && st.st_bradius < 1e12;
        const double reach = bounded ? 2.0 * st.st_bradius + 1.0 : 100.0;
        point_t centre;
        VMOVE(centre, st.st_center);
        if (!bounded || !isfinite(MAGSQ(centre))) VSETALL(centre, 0.0);
        // All four are unit vectors, the last because 0.36 + 0.2304 + 0.4096 = 1, so hit distances
        // are true lengths.
        static const double kDirs[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.6, 0.48, 0.64}};
        for (const auto &d : kDirs) {
            VMOVE(ap.a_ray.r_dir, d);
            VJOIN1(ap.a_ray.r_pt, centre, -reach, ap.a_ray.r_dir);
            struct seg head;
            memset(&head, 0, sizeof(head));
            ZU_LIST_INIT(&head.l);
            st.st_meth->ft_shot(&st, &ap.a_ray, &ap, &head);
            // Taking the first segment until the list is empty visits each one and frees it in the
            // same pass. It is unlinked before it is released, so the list never holds a freed
            // segment.
            while (!ZU_LIST_IS_EMPTY(&head.l)) {
                auto *sp = reinterpret_cast<struct seg *>(head.l.forw);
                for (struct hit *h : {&sp->seg_in, &sp->seg_out}) {
                    if (st.st_meth->ft_norm) st.st_meth->ft_norm(h, &st, &ap.a_ray);
                    struct uv_coords uv;
                    memset(&uv, 0, sizeof(uv));
                    // A hit distance may be infinite where the solid has no end along the ray, and
                    // such a hit has no finite point to map to u, v.
                    if (st.st_meth->ft_uv && isfinite(h->hit_dist))
                        st.st_meth->ft_uv(&ap, &st, h, &uv);
                }
                zu_list_dequeue(&sp->l);
                RT_FREE_SEG(sp, &rt_uniresource);
            }
        }
    }
    // This also runs after a failed prep, which may have left private data behind, and it comes
    // before the instance that st refers to is destroyed.
    if (st.st_specific) st.st_meth->ft_free(&st);
    rt_i_destroy(rtip);
}

inline void exercise_special(struct rt_db_internal *ip, struct db_i *dbip) {
    const int id = ip->idb_type;
    // The kind is tested first, so OBJ[id] is formed only for a listed id. Requiring that very
    // table entry keeps the object's type and its methods in agreement for the casts below.
    if (!special_kind(id) || !ip->idb_ptr || ip->idb_major_type != 1 ||
        ip->idb_functab != &OBJ[id] || !dbip)
        return;
    const struct rt_functab *ft = ip->idb_functab;
    zu_vls text;
    zu_vls_init(&text);
    ft->ft_describe(&text, ip, 1, 1.0);
    ft->ft_describe(&text, ip, 100, 25.4);
    if (ft->ft_get) ft->ft_get(&text, ip, nullptr);
    zu_vls_free(&text);

    for (bool v4 : {false, true}) {
        auto exporter = v4 ? ft->ft_export4 : ft->ft_export5;
        auto importer = v4 ? ft->ft_import4 : ft->ft_import5;
        zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
        if (exporter && exporter(&ext, ip, 1.0, dbip) == 0) {
            struct rt_db_internal back;
            RT_DB_INTERNAL_INIT(&back);
            importer(&back, &ext, nullptr, dbip);
            // The importer's result is not looked at: whatever it attached is freed, even if it
            // reported failure.
            if (back.idb_ptr) rt_db_free_internal(&back);
        }
        // Also reached when there was no exporter or it failed; ext was set up with a null buffer
        // for that case.
        zu_free_external(&ext);
    }

    const struct zn_tol tol = ZN_TOL_INIT_STD;
    struct zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.rel = 0.1;
    // The type is compared first, so the file name is read only from a real submodel; other kinds
    // count as local.
    const bool local_sub = id != ID_SUBMODEL ||
                           zu_vls_strlen(&static_cast<const struct rt_submodel_internal *>(
                                             ip->idb_ptr)->file) == 0;
    if (local_sub && (id != ID_PNTS ||
                      static_cast<const struct rt_pnts_internal *>(ip->idb_ptr)->count <= 4096)) {
        zu_list vhead;
        ZU_LIST_INIT(&vhead);
        ft->ft_plot(&vhead, ip, &ttol, &tol, nullptr);
        zv_vlist_cleanup(&vhead);
    }
    special_prep_and_shoot(ip, dbip);

    if (id == ID_CLINE) {
        struct model *m = nmg_mm();
        struct nmgregion *r = nullptr;
        ft->ft_tessellate(&r, m, ip, &ttol, &tol);
        // The region made by the tessellation belongs to the model and goes with it, so r needs no
        // release of its own.
        nmg_km(m);
        const auto *cip = static_cast<const struct rt_cline_internal *>(ip->idb_ptr);
        // The B-rep is built only from finite values with a positive radius and a height that is
        // not zero. The thickness t need only be finite, so zero passes.
        const bool sane = isfinite(MAGSQ(cip->V)) && isfinite(MAGSQ(cip->H)) &&
                          isfinite(cip->r) && isfinite(cip->t) && cip->r > 0.0 &&
                          MAGSQ(cip->H) > 0.0;
        if (sane) {
            ON_Brep *b = ON_Brep::New();
            rt_cline_brep(&b, ip, &tol);
            delete b;
        }
    }
    if (id == ID_HALF || id == ID_GRIP || id == ID_JOINT) {
        // The mirror plane is given by a point and a unit normal (0.36 + 0.64 = 1). The point is
        // perpendicular to the normal, so the plane passes through the origin.
        const point_t at = {1.5, 0, 0};
        vect_t dir = {0, 0.6, 0.8};
        rt_mirror(dbip, ip, at, dir);
    }
}

}  // namespace fuzz
