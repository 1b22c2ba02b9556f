// solids_on_ray: the primitives that a ray along the view direction through a screen point
// passes through, with booleans off so that every primitive segment counts.

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "ged_checks_private.h"
#include "ged_private.h"
#include "ged_rt_private.h"

namespace {

// The paths of the primitives that begin the partitions, in order along the ray.
int skewer_hit(struct application *ap, struct partition *part_head, struct seg *) {
    auto *paths = static_cast<std::vector<std::string> *>(ap->a_uptr);
    for (struct partition *pp = part_head->pt_forw; pp != part_head; pp = pp->pt_forw) {
        const struct soltab *stp = pp->pt_inseg->seg_stp;
        if (!stp->st_path.magic) {
            paths->emplace_back(stp->st_dp ? stp->st_dp->d_namep : "");
            continue;
        }
        char *text = db_path_to_string(&stp->st_path);
        paths->emplace_back(text ? text : "");
        zu_free(text, "db_path_to_string");
    }
    return 1;
}

int skewer_miss(struct application *) { return 0; }

int skewer_overlap(struct application *, struct partition *, struct region *, struct region *,
                   struct partition *) {
    return 1;
}

// False when nothing was met (nothing drawn, the trees did not load or the ray missed).
bool skewer_solids(struct ged *gedp, const std::vector<std::string> &names, const point_t start,
                   const vect_t dir, std::vector<std::string> *paths) {
    if (names.empty()) {
        zu_vls_printf(gedp->ged_result, "skewer_solids argc<=0\n");
        return false;
    }
    struct rt_i *rtip = rt_i_create(gedp->dbip);
    if (!rtip) return false;
    // Every reference gets a solid of its own, which keeps its whole path.
    rtip->rti_use_air = 1;
    rtip->rti_no_instancing = 1;
    std::vector<const char *> argv;
    for (const std::string &n : names) argv.push_back(n.c_str());
    argv.push_back(nullptr);
    if (rt_gettrees(rtip, static_cast<int>(names.size()), argv.data(), 1)) {
        zu_vls_printf(gedp->ged_result, "rt_gettrees() failed\n");
        rt_i_destroy(rtip);
        return false;
    }
    rt_prep(rtip);

    struct application ap = {};
    for (int k = 0; k < 3; ++k) {
        ap.a_ray.r_pt[k] = start[k];
        ap.a_ray.r_dir[k] = dir[k];
    }
    ap.a_rt_i = rtip;
    ap.a_hit = skewer_hit;
    ap.a_miss = skewer_miss;
    ap.a_overlap = skewer_overlap;
    ap.a_no_booleans = 1;
    ap.a_user = 1;
    ap.a_uptr = paths;
    ap.a_purpose = "skewer_solids()";
    rt_shootray(&ap);
    rt_i_destroy(rtip);
    return !paths->empty();
}

}  // namespace

int ged_solids_on_ray_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    if (_ged_rt_launch_checks(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);

    int h = 0, v = 0;
    if (argc == 1 || argc != 3 || sscanf(argv[1], "%d", &h) != 1 || sscanf(argv[2], "%d", &v) != 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[h v]");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    if (h < -2048 || h > 2047 || v < -2048 || v > 2047) {
        zu_vls_printf(gedp->ged_result, "Screen coordinates out of range\nMust be between +/-2048");
        return GED_ERROR;
    }

    // Along the view direction from the view centre shifted to the screen point.
    struct zview *view = gedp->ged_current_view;
    vect_t dir;
    point_t start;
    const double hs = h * view->gv_scale / 2048.0, vs = v * view->gv_scale / 2048.0;
    for (int k = 0; k < 3; ++k) {
        dir[k] = -view->gv_rotation[8 + k];
        if (std::fabs(dir[k]) < 1e-10) dir[k] = 0.0;
        start[k] = -view->gv_center[4 * k + 3] + hs * view->gv_model2view[k] +
                   vs * view->gv_model2view[4 + k];
    }

    std::vector<std::string> paths;
    if (!skewer_solids(gedp, _ged_rt_drawn_paths(gedp), start, dir, &paths)) {
        zu_vls_printf(gedp->ged_result, "Error executing skewer_solids: ");
        return GED_ERROR;
    }
    for (const std::string &p : paths) zu_vls_printf(gedp->ged_result, " %s", p.c_str());
    return GED_OK;
}
