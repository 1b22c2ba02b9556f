// voxelize: replaces the shape of objects by a region of boxes, one per voxel that they fill.

#include <cstdio>
#include <string>

#include <dbwrite/wdb.h>
#include <measure/mesh.h>
#include <tracer/db.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zu/getopt.h>
#include <zu/list.h>
#include <zu/vls.h>

#include "../ged_analysis_private.h"
#include "../ged_checks_private.h"
#include "../ged_private.h"

namespace {

// Turns the space filled by some objects into one region built from axis-aligned boxes. The
// command function reads the options, loads the objects into a raytrace instance and hands add_box
// to voxelize as its callback, with a voxel_data carrying the settings. Each voxel that add_box
// accepts is written as a solid and linked into the member list. The region is written last from
// that list, so the solids it names are already in the database.
const char *kUsage = "[-s \"dx dy dz\"] [-d n] [-t f] new_obj old_obj [old_obj2 old_obj3 ...]";

struct voxel_data {
    fastf_t threshold;
    const fastf_t *model_min;  // the prepared instance's minimum corner
    const fastf_t *size;
    struct rt_wdb *wdbp;
    const char *new_name;
    struct zu_list members;
};

// Called back by voxelize with a voxel's indices, the region found there and its fill. A null
// region is skipped, and a fill equal to the threshold is still accepted.
void add_box(void *data, int x, int y, int z, const char *region, fastf_t fill) {
    auto *d = static_cast<voxel_data *>(data);
    if (!region || fill < d->threshold) return;
    // With the new name "v", voxel 1, 0, 2 becomes the solid "v.x1y0z2.s".
    const std::string name =
        std::string(d->new_name) + ".x" + std::to_string(x) + "y" + std::to_string(y) + "z" + std::to_string(z) + ".s";
    // A box left by an earlier run of the same name is neither rewritten nor added again.
    if (db_lookup(d->wdbp->wdb_dbip, name.c_str(), 0)) return;
    const int idx[3] = {x, y, z};
    point_t lo, hi;
    for (int k = 0; k < 3; k++) {
        // With a minimum of 10 and a size of 2, index 3 spans 16 to 18. Index 4 starts from the
        // same expression, so neighbours meet without a gap.
        lo[k] = d->model_min[k] + idx[k] * d->size[k];
        hi[k] = d->model_min[k] + (idx[k] + 1) * d->size[k];
    }
    // Only a solid that was written becomes a member, so a failed write leaves no dangling name in
    // the region.
    if (mk_rpp(d->wdbp, name.c_str(), lo, hi) == 0) mk_addmember(name.c_str(), &d->members, nullptr, 'u');
}

}  // namespace

int ged_voxelize_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc <= 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_HELP;
    }
    fastf_t size[3] = {1, 1, 1};
    int lod = 1;
    fastf_t threshold = 0.5;
    // The option scanner keeps its position in a global, so it is reset before the scan.
    zu_optind = 1;
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "s:d:t:")) != -1) {
        bool ok = false;
        switch (c) {
            case 's':
                ok = std::sscanf(zu_optarg, "%lf %lf %lf", &size[0], &size[1], &size[2]) == 3;
                for (fastf_t &s : size) s *= gedp->dbip->dbi_local2base;
                break;
            case 'd': ok = std::sscanf(zu_optarg, "%d", &lod) == 1; break;
            case 't': ok = std::sscanf(zu_optarg, "%lf", &threshold) == 1; break;
            default: break;
        }
        if (!ok) {
            zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
            return GED_ERROR;
        }
    }
    // From here argv[0] is the new name and the source objects start at argv[1].
    argc -= zu_optind;
    argv += zu_optind;
    if (argc < 2) {
        zu_vls_printf(gedp->ged_result, "error: missing argument(s)\n");
        return GED_ERROR;
    }
    const char *new_name = argv[0];
    if (db_lookup(gedp->dbip, new_name, 0)) {
        zu_vls_printf(gedp->ged_result, "error: solid '%s' already exists, aborting\n", new_name);
        return GED_ERROR;
    }
    struct rt_i *rtip = rt_i_create(gedp->dbip);
    if (!rtip) return GED_ERROR;
    rtip->rti_use_air = 1;
    for (int i = 1; i < argc; i++) {
        if (rt_gettree(rtip, argv[i]) < 0) {
            zu_vls_printf(gedp->ged_result, "error: object '%s' does not exists, aborting\n", argv[i]);
            rt_i_destroy(rtip);
            return GED_ERROR;
        }
    }
    voxel_data d;
    d.threshold = threshold;
    // This keeps a pointer into the instance, not a copy, so the instance has to outlive the
    // callbacks made by voxelize.
    d.model_min = rtip->rti_model_min;
    d.size = size;
    d.wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    d.new_name = new_name;
    ZU_LIST_INIT(&d.members);
    voxelize(rtip, size, lod, add_box, &d);
    // The result is held until the member list and the instance are released, so that success and
    // failure share one cleanup.
    const int written = mk_comb(d.wdbp, new_name, &d.members, 1, "plastic", "sh=4 sp=0.5 di=0.5 re=0.1",
                                nullptr, 1000, 0, 0, 100, 0, 0, 0);
    mk_freemembers(&d.members);
    rt_i_destroy(rtip);
    if (written < 0) {
        zu_vls_printf(gedp->ged_result, "error: region '%s' could not be written\n", new_name);
        return GED_ERROR;
    }
    return GED_OK;
}
