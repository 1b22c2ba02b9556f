// find_arb_edge: the ARB edge nearest a point of the current view.

#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zu/scan.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "../edit/edit_private.h"
#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "arb_private.h"

// Imports the ARB through its path, searches for the edge nearest the given point, and answers
// with three integers: the edge and its two vertices. The view point is one argument holding three
// numbers, such as "0.1 0.2 0", so a full call has four words.
int ged_find_arb_edge_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (_ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 4) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "arb view_xyz ptol");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    double v[3], ptol;
    if (zu_sscanf(argv[2], "%lf %lf %lf", &v[0], &v[1], &v[2]) != 3) {
        zu_vls_printf(gedp->ged_result, "%s: bad view location - %s", argv[0], argv[2]);
        return GED_ERROR;
    }
    if (zu_sscanf(argv[3], "%lf", &ptol) != 1) {
        zu_vls_printf(gedp->ged_result, "%s: bad ptol - %s", argv[0], argv[3]);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    mat_t mat;
    // Importing by path applies the matrices along it, so the edges are tested where the path
    // places them; mat itself is not used afterwards.
    if (wdb_import_from_path2(gedp->ged_result, &intern, argv[1], wdb_dbopen(gedp->dbip, 0), mat) !=
        0) {
        zu_vls_printf(gedp->ged_result, "%s: failed to find %s", argv[0], argv[1]);
        return GED_ERROR;
    }
    if (intern.idb_major_type != 1 || intern.idb_minor_type != ID_ARB8) {
        zu_vls_printf(gedp->ged_result, "Object is not an ARB");
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    const point_t pt = {v[0], v[1], v[2]};
    int edge = 0, v1 = 0, v2 = 0;
    // The point is in view coordinates and the ARB in model coordinates, so the search needs the
    // view's matrix to compare them.
    const int found = rt_arb_find_e_nearest_pt2(&edge, &v1, &v2, &intern, pt,
                                                gedp->ged_current_view->gv_model2view, ptol);
    // The answers are plain integers by now, so one release ahead of the test serves both
    // outcomes.
    rt_db_free_internal(&intern);
    if (found != 0) {
        zu_vls_printf(gedp->ged_result, "unrecognized arb type");
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "%d %d %d", edge, v1, v2);
    return GED_OK;
}
