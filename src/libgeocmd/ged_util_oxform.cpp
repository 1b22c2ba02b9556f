// The shared steps of the object transform commands: their opening checks and usage, the
// resolution of an object path into its entry, matrix and box, and the application of a change
// given in the path's top coordinates to the object's own parameters.

#include <cmath>
#include <cstdio>
#include <string>

#include <geocmd/trace.h>
#include <geocmd/view_args.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_oxform_private.h"
#include "ged_private.h"

int _ged_oxform_open(struct ged *gedp, int argc, const char *argv[], bool writes,
                     const char *usage, int count1, int count2) {
    if (writes ? _ged_check_writable(gedp) != GED_OK : _ged_check_database(gedp) != GED_OK)
        return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == count1 || argc == count2) return GED_OK;
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
    return argc == 1 ? GED_HELP : GED_ERROR;
}

int _ged_oxform_read_numbers(struct ged *gedp, const char *argv[], int first, int count,
                             const char *const names[], fastf_t *out) {
    for (int k = 0; k < count; k++) {
        if (sscanf(argv[first + k], "%lf", &out[k]) != 1) {
            zu_vls_printf(gedp->ged_result, "%s: bad %s value - %s", argv[0], names[k],
                          argv[first + k]);
            return GED_ERROR;
        }
    }
    return GED_OK;
}

int _ged_oxform_resolve(struct ged *gedp, const char *path, struct ged_oxform_target *t) {
    struct ged_trace_data gtd = {};
    const char *words[] = {path, nullptr};
    if (_ged_get_obj_bounds2(gedp, 1, words, &gtd, t->min, t->max) != GED_OK) return GED_ERROR;
    t->dp = gtd.wanted[gtd.wanted_len - 1];
    MAT_COPY(t->xform, gtd.matrix);
    if (!(t->dp->d_flags & RT_DIR_SOLID)) {
        // Regions are named by full paths from the root
        const std::string full = path[0] == '/' ? std::string(path) : "/" + std::string(path);
        const char *full_words[] = {full.c_str(), nullptr};
        if (rt_obj_bounds(gedp->ged_result, gedp->dbip, 1, full_words, 1, t->min, t->max) != 0)
            return GED_ERROR;
    }
    VADD2(t->centre, t->min, t->max);
    VSCALE(t->centre, t->centre, 0.5);
    // An object with nothing inside has no centre; a change built from it would wreck it
    for (int k = 0; k < 3; k++) {
        if (!std::isfinite(t->centre[k]) || t->min[k] > t->max[k]) {
            zu_vls_printf(gedp->ged_result, "%s: no bounding box", path);
            return GED_ERROR;
        }
    }
    return GED_OK;
}

int _ged_oxform_apply(struct ged *gedp, const struct ged_oxform_target *t, const mat_t change) {
    // The change acts in the path's top coordinates: carry it into the object's own ones
    mat_t inv, tmp, edit;
    zn_mat_inv(inv, t->xform);
    zn_mat_mul(tmp, change, t->xform);
    zn_mat_mul(edit, inv, tmp);

    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, t->dp, gedp->dbip, edit) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    if (rt_db_put_internal(t->dp, gedp->dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}

int _ged_oxform_key_target(struct ged *gedp, const char *argv[], int first,
                           const char *const names[], struct ged_oxform_target *t,
                           point_t about) {
    if (_ged_oxform_read_numbers(gedp, argv, first, 3, names, about) != GED_OK) return GED_ERROR;
    VSCALE(about, about, gedp->dbip->dbi_local2base);
    MAT_IDN(t->xform);
    t->dp = db_lookup(gedp->dbip, argv[1], 0);
    if (!t->dp) {
        zu_vls_printf(gedp->ged_result, "%s: %s not found", argv[0], argv[1]);
        return GED_ERROR;
    }
    return GED_OK;
}
