// Fuzz target: arbitrary text as the attribute/value pairs that edit a metaball (a Tcl list of
// words; text that is no list becomes the value of PL), applied to a three-point metaball; what
// results is described, printed as text, stored and read back, drawn, prepared and shot, and
// tessellated coarsely.

#include <topomesh/nmg_mk.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/metaball.h>
#include <tracer/raytrace.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/external.h>
#include <zu/malloc.h>
#include <zu/tcl_list.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_input.h"

namespace {

void base_metaball(struct rt_db_internal *ip) {
    RT_DB_INTERNAL_INIT(ip);
    OBJ[ID_METABALL].ft_make(&OBJ[ID_METABALL], ip, 0.0);
    zu_vls msg;
    zu_vls_init(&msg);
    const char *argv[] = {"method", "1",  "thresh",
                          "1",      "PL", "{0 0 0 2 1} {3 0 0 2 1} {0 3 1 1 2}"};
    rt_metaball_adjust(&msg, ip, 6, argv);
    zu_vls_free(&msg);
}

// Prepares the metaball without an instance and shoots it along the axes through its centre.
void shoot(struct rt_db_internal *ip) {
    struct soltab st;
    memset(&st, 0, sizeof(st));
    st.l.magic = RT_SOLTAB_MAGIC;
    st.l2.magic = RT_SOLTAB2_MAGIC;
    st.st_id = ID_METABALL;
    st.st_meth = &OBJ[ID_METABALL];
    if (rt_metaball_prep(&st, ip, nullptr) != 0) {
        if (st.st_specific) rt_metaball_free(&st);
        return;
    }
    const double reach = 2.0 * st.st_bradius + 1.0;
    static const double kDirs[3][3] = {{1, 0, 0}, {0, 1, 0}, {0.6, 0.48, 0.64}};
    for (const auto &d : kDirs) {
        struct xray ray;
        memset(&ray, 0, sizeof(ray));
        ray.magic = RT_RAY_MAGIC;
        ray.r_min = reach - st.st_bradius;
        ray.r_max = reach + st.st_bradius;
        VMOVE(ray.r_dir, d);
        VJOIN1(ray.r_pt, st.st_center, -reach, ray.r_dir);
        struct seg head;
        memset(&head, 0, sizeof(head));
        ZU_LIST_INIT(&head.l);
        rt_metaball_shot(&st, &ray, nullptr, &head);
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<struct seg *>(head.l.forw);
            rt_metaball_norm(&sp->seg_in, &st, &ray);
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &rt_uniresource);
        }
    }
    rt_metaball_free(&st);
}

// Tessellates with a coarse grid (a few cubes across the bounding sphere).
void tessellate(struct rt_db_internal *ip) {
    struct zg_tess_tol ttol = ZG_TESS_TOL_INIT_ZERO;
    ttol.rel = 0.1;
    const struct zn_tol tol = ZN_TOL_INIT_STD;
    struct model *m = nmg_mm();
    struct nmgregion *r = nullptr;
    rt_metaball_tess(&r, m, ip, &ttol, &tol);
    nmg_km(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::silence_log();
    std::string text(reinterpret_cast<const char *>(data), size);

    struct rt_db_internal ip;
    base_metaball(&ip);
    zu_vls msg;
    zu_vls_init(&msg);
    int argc = 0;
    char **argv = nullptr;
    if (zu_argv_from_tcl_list(text.c_str(), &argc, &argv) == 0) {
        rt_metaball_adjust(&msg, &ip, argc, const_cast<const char **>(argv));
        zu_free(argv, "zu_argv_from_tcl_list");
    } else {
        const char *pair[] = {"PL", text.c_str()};
        rt_metaball_adjust(&msg, &ip, 2, pair);
    }
    rt_metaball_describe(&msg, &ip, 1, 1.0);
    rt_metaball_get(&msg, &ip, nullptr);
    zu_vls_free(&msg);

    zu_external out = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    if (rt_metaball_export5(&out, &ip, 1.0, nullptr) == 0) {
        struct rt_db_internal back;
        RT_DB_INTERNAL_INIT(&back);
        if (rt_metaball_import5(&back, &out, nullptr, nullptr) == 0) rt_db_free_internal(&back);
        zu_free_external(&out);
    }
    zu_list vhead;
    ZU_LIST_INIT(&vhead);
    rt_metaball_plot(&vhead, &ip, nullptr, nullptr, nullptr);
    zv_vlist_cleanup(&vhead);
    shoot(&ip);
    tessellate(&ip);
    rt_db_free_internal(&ip);
    return 0;
}
