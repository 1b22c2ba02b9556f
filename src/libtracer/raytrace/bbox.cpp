// Bounding boxes of database objects and of prepared regions, without ray tracing them.

#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zv/vlist.h>

namespace {

// The text after the last '/', or the whole text when it has none.
const char *last_component(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void set_empty(fastf_t *lo, fastf_t *hi) {
    for (int k = 0; k < 3; k++) {
        lo[k] = INFINITY;
        hi[k] = -INFINITY;
    }
}

}  // namespace

int rt_rpp_region(struct rt_i *rtip, const char *name, fastf_t *min_rpp, fastf_t *max_rpp) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    if (!name || !min_rpp || !max_rpp) return 0;
    const char *base = last_component(name);
    struct region *regp;
    ZU_LIST_FOR(regp, region, &rtip->rti_regions) {
        ZU_CK_MAGIC(regp, RT_REGION_MAGIC, "struct region");
        if (!regp->reg_name) continue;
        if (strcmp(regp->reg_name, base) != 0 &&
            strcmp(last_component(regp->reg_name), name) != 0)
            continue;
        if (!regp->reg_treetop) return 0;
        set_empty(min_rpp, max_rpp);
        if (rt_bound_tree(regp->reg_treetop, min_rpp, max_rpp) < 0) return 0;
        return 1;
    }
    return 0;
}

int rt_bound_instance(point_t *bmin, point_t *bmax, const struct directory *dp, struct db_i *dbip,
                      const struct zg_tess_tol *ttol, const struct zn_tol *tol, const mat_t mat) {
    if (!bmin || !bmax || !dp || !dbip) return -1;
    set_empty(*bmin, *bmax);

    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, dbip, mat) < 0) return -1;

    int ret = -1;
    const struct rt_functab *ftp = intern.idb_functab;
    if (ftp && ftp->ft_bbox && ftp->ft_bbox(&intern, bmin, bmax, tol) >= 0) {
        ret = 0;
    } else if (ftp && ftp->ft_plot) {
        // Fall back to the box of the object's wireframe; a failed bbox slot may have left
        // the corners half-written, so start again from the empty box.
        set_empty(*bmin, *bmax);
        struct zu_list vhead;
        ZU_LIST_INIT(&vhead);
        ftp->ft_plot(&vhead, &intern, ttol, tol, NULL);
        size_t len = 0;
        int disp = 0;
        zv_vlist_bbox(&vhead, *bmin, *bmax, &len, &disp);
        zv_vlist_cleanup(&vhead);
        if ((*bmin)[0] <= (*bmax)[0] && (*bmin)[1] <= (*bmax)[1] && (*bmin)[2] <= (*bmax)[2])
            ret = 0;
    }
    rt_db_free_internal(&intern);
    return ret;
}
