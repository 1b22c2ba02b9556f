// mirror: writes the mirror image of an object across a plane under a new name and draws it.

#include <cstdio>
#include <cstring>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <zn/vmath.h>
#include <zu/getopt.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "ged_checks_private.h"
#include "ged_objxform_private.h"
#include "ged_private.h"

namespace {

constexpr const char *kUsage =
    "[-h] [-p \"point\"] [-d \"dir\"] [-x|-y|-z] [-o offset] old new";

int usage(struct ged *gedp, const char *name, int ret) {
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, kUsage);
    return ret;
}

bool read_triple(const char *text, fastf_t *out) {
    double x, y, z;
    if (sscanf(text, "%lf %lf %lf", &x, &y, &z) != 3) return false;
    VSET(out, x, y, z);
    return true;
}

bool axis_dir(char c, vect_t dir) {
    switch (c) {
        case 'x': case 'X': VSET(dir, 1, 0, 0); return true;
        case 'y': case 'Y': VSET(dir, 0, 1, 0); return true;
        case 'z': case 'Z': VSET(dir, 0, 0, 1); return true;
        default: return false;
    }
}

}  // namespace

int ged_mirror_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return usage(gedp, argv[0], GED_HELP);

    // Options, later ones overriding earlier ones
    point_t mirror_pt = {0, 0, 0};
    vect_t mirror_dir = {1, 0, 0};
    double offset = 0.0;
    zu_optind = 1;
    const int opterr = zu_opterr;
    zu_opterr = 0;
    int c;
    int ret = GED_OK;
    while (ret == GED_OK && (c = zu_getopt(argc, (char *const *)argv, "d:D:hHo:O:p:P:xXyYzZ?")) != -1) {
        switch (c) {
            case 'd': case 'D':
                if (!read_triple(zu_optarg, mirror_dir)) ret = GED_ERROR;
                break;
            case 'p': case 'P':
                if (!read_triple(zu_optarg, mirror_pt)) ret = GED_ERROR;
                break;
            case 'o': case 'O':
                if (sscanf(zu_optarg, "%lf", &offset) != 1) ret = GED_ERROR;
                break;
            case 'h': case 'H':
                ret = GED_HELP;
                break;
            case '?':
                ret = zu_optopt == '?' ? GED_HELP : GED_ERROR;
                break;
            default:
                if (!axis_dir(static_cast<char>(c), mirror_dir)) ret = GED_ERROR;
                break;
        }
    }
    zu_opterr = opterr;
    if (ret != GED_OK) return usage(gedp, argv[0], ret);

    const int rest = argc - zu_optind;
    const char **args = argv + zu_optind;
    if (rest < 2 || rest > 4) return usage(gedp, argv[0], GED_ERROR);
    if (rest == 3 && !axis_dir(args[2][0], mirror_dir)) return usage(gedp, argv[0], GED_ERROR);
    const char *old_name = args[0];
    const char *new_name = args[1];

    if (db_lookup(gedp->dbip, new_name, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists\n", new_name);
        return GED_ERROR;
    }
    struct directory *dp = db_lookup(gedp->dbip, old_name, 1);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to find solid [%s]\n", old_name);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Unable to load solid [%s]\n", old_name);
        return GED_ERROR;
    }

    // The plane: the point moved along the unit direction by the offset
    offset *= gedp->dbip->dbi_local2base;
    VUNITIZE(mirror_dir);
    VJOIN1(mirror_pt, mirror_pt, offset, mirror_dir);
    if (!rt_mirror(gedp->dbip, &intern, mirror_pt, mirror_dir)) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "Unable to mirror [%s]", old_name);
        return GED_ERROR;
    }

    unsigned char minor = static_cast<unsigned char>(intern.idb_minor_type);
    struct directory *ndp =
        db_diradd(gedp->dbip, new_name, RT_DIR_PHONY_ADDR, 0, dp->d_flags, &minor);
    if (!ndp) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "Unable to add [%s] to the database directory", new_name);
        return GED_ERROR;
    }
    if (rt_db_put_internal(ndp, gedp->dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Unable to store [%s] to the database", new_name);
        return GED_ERROR;
    }

    // The mirrored object stays written whatever the drawing makes of it
    const char *draw_argv[] = {"draw", new_name, nullptr};
    vud_odov(gedp, 2, draw_argv);
    if (gedp->ged_current_view) zv_update(gedp->ged_current_view);
    return GED_OK;
}
