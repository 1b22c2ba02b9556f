// E: objects drawn as evaluated boolean wireframes into the display list, one scene object per
// region, from the stretches of the primitives' edges and face crossings that the boolean trees
// leave on the surface.

#include <string.h>
#include <time.h>

#include <geocmd/display_list.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/plot.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>
#include <zu/getopt.h>
#include <zu/vls.h>

#include "../draw/wireframe_eval.h"
#include "../ged_checks_private.h"
#include "../ged_draw_cmds_private.h"
#include "../ged_private.h"

namespace {

// Erases each named object's old drawing, opens a new display entry for it and evaluates its
// regions, which come back through add_region. The _ged_client_data filled in ged_E_core is the
// state both sides share: options, database, view and the current display entry go in, and
// add_region adds up the stretches there. The entry must be stored before the evaluation starts,
// because the callback hands the same struct on to draw_add_scene_obj.
constexpr const char *kUsage = "[-C#/#/# -s] objects(s)";

// One region's drawing becomes a scene object of the object's entry.
void add_region(struct region *regp, struct zu_list *vhead, long nstretches, void *data) {
    auto *dgcdp = static_cast<struct _ged_client_data *>(data);
    // Counted before the path is resolved, so a region whose name gives no path still shows in the
    // total although nothing is drawn for it.
    dgcdp->nvectors += nstretches;
    struct db_full_path fp;
    db_full_path_init(&fp);
    if (!regp->reg_name || db_string_to_path(&fp, dgcdp->gedp->dbip, regp->reg_name)) {
        // The path was initialised before the test, so it can be freed here too, even if the name
        // was null and no parse ran.
        db_free_full_path(&fp);
        return;
    }
    struct db_tree_state ts;
    memset(&ts, 0, sizeof(ts));
    ts.magic = RT_DBTS_MAGIC;
    ts.ts_dbip = dgcdp->gedp->dbip;
    ts.ts_regionid = regp->reg_regionid;
    ts.ts_aircode = regp->reg_aircode;
    memcpy(ts.ts_mater.ma_color, regp->reg_mater.ma_color, sizeof(ts.ts_mater.ma_color));
    ts.ts_mater.ma_has_color = regp->reg_mater.ma_color_valid;
    draw_add_scene_obj(vhead, &fp, &ts,
                       dgcdp->wireframe_color_override ? dgcdp->wireframe_color : nullptr, dgcdp);
    db_free_full_path(&fp);
}

}  // namespace

int ged_E_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_HELP;
    }

    struct _ged_client_data dgcd{};
    dgcd.gedp = gedp;
    dgcd.v = gedp->ged_current_view;
    dgcd.wdbp = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_DEFAULT);
    dgcd.dmode = 3;
    dgcd.transparency = 0.0;

    // The option parser keeps its position in globals, so it is rewound for each command; with
    // zu_opterr at 0 the default case below is what reports a bad option.
    zu_optind = 1;
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc, const_cast<char *const *>(argv), "sC:")) != -1) {
        switch (c) {
            case 's':
                dgcd.do_polysolids = 1;
                break;
            case 'C':
                dgcd.wireframe_color_override = 1;
                ged_read_rgb3(zu_optarg, dgcd.wireframe_color);
                break;
            default:
                zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
                return GED_ERROR;
        }
    }

    for (int k = zu_optind; k < argc; k++) {
        dl_erasePathFromDisplay(gedp, argv[k], 0);
        dgcd.gdlp = dl_addToDisplay(gedp->i->ged_gdp->gd_headDisplay, gedp->dbip, argv[k]);
        dgcd.nvectors = 0;
        dgcd.start_time = time(nullptr);
        if (_ged_evaluated_regions(gedp->dbip, argv[k], &dgcd.wdbp->wdb_tol, &dgcd.wdbp->wdb_ttol,
                                   &rt_vlfree, dgcd.do_polysolids, gedp->ged_result, add_region,
                                   &dgcd) < 0) {
            zu_vls_printf(gedp->ged_result, "Failed to get objects\n");
            return GED_ERROR;
        }
    }
    dgcd.end_time = time(nullptr);
    // start_time is still zero from the value initialisation if only options were given, and 0
    // seconds is then printed rather than the time since the epoch.
    zu_vls_printf(gedp->ged_result, "E: %ld vectors in %ld sec\n", dgcd.nvectors,
                  dgcd.start_time ? (long)(dgcd.end_time - dgcd.start_time) : 0L);
    return GED_OK;
}
