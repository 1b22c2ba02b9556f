// bb: the bounding box of objects (axis-aligned, or oriented for one BoT), optionally stored as
// an ARB8.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/getopt.h>
#include <zu/malloc.h>
#include <zu/units.h>
#include <zu/vls.h>

#include "../ged_analysis_private.h"
#include "../ged_checks_private.h"
#include "../ged_private.h"

namespace {

const char *kUsage = "[options] object1 [object2 object3 ...]";

// An internal form holding the ARB8 record.
void arb8_internal(struct rt_db_internal *in, struct rt_arb_internal *arb) {
    RT_DB_INTERNAL_INIT(in);
    in->idb_major_type = DB5_MAJORTYPE_ZARVIK;
    in->idb_minor_type = ID_ARB8;
    in->idb_functab = &OBJ[ID_ARB8];
    in->idb_ptr = arb;
}

// The oriented box of the BoT named by path: GED_OK, or GED_ERROR with the message.
int oriented_box(struct ged *gedp, const char *path, struct rt_arb_internal *arb) {
    struct db_full_path fp;
    db_full_path_init(&fp);
    if (db_string_to_path(&fp, gedp->dbip, path) || fp.fp_len == 0) {
        db_free_full_path(&fp);
        zu_vls_printf(gedp->ged_result, "db_string_to_path failed for %s\n", path);
        return GED_ERROR;
    }
    const char *name = DB_FULL_PATH_CUR_DIR(&fp)->d_namep;
    struct directory *dp = db_lookup(gedp->dbip, name, 0);
    db_free_full_path(&fp);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "db_lookup failed for %s\n", name);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "get_internal failed for %s\n", dp->d_namep);
        return GED_ERROR;
    }
    if (intern.idb_major_type != DB5_MAJORTYPE_ZARVIK || intern.idb_minor_type != ID_BOT) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result,
                      "Error: Oriented bounding box calculation is currently supported only for BoT objects\n");
        return GED_ERROR;
    }
    int ret = GED_OK;
    if (OBJ[ID_BOT].ft_oriented_bbox && OBJ[ID_BOT].ft_oriented_bbox(arb, &intern, 0.0005) < 0) {
        zu_vls_printf(gedp->ged_result, "Error: Oriented bounding box calculation failed.\n");
        ret = GED_ERROR;
    }
    rt_db_free_internal(&intern);
    return ret;
}

}  // namespace

int ged_bb_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], kUsage);
        return GED_HELP;
    }
    // The name for -c lives in a 64-byte buffer: a longer one keeps its first 63 characters.
    char new_name[64] = "";
    bool make = false, dims = false, mid = false, ext = false, quiet = false, volume = false, oriented = false;
    int use_air = 1;
    zu_optind = 1;
    zu_opterr = 0;
    int c;
    while ((c = zu_getopt(argc, (char *const *)argv, "c:dmequvo")) != -1) {
        switch (c) {
            case 'c':
                make = true;
                std::snprintf(new_name, sizeof(new_name), "%s", zu_optarg);
                break;
            case 'd': dims = true; break;
            case 'm': mid = true; break;
            case 'e': ext = true; break;
            case 'q': quiet = true; break;
            case 'u': use_air = 0; break;
            case 'v': volume = true; break;
            case 'o': oriented = true; break;
            default:
                zu_vls_printf(gedp->ged_result, "Unrecognized option - %c", c);
                return GED_ERROR;
        }
    }
    argc -= zu_optind;
    argv += zu_optind;
    if (argc < 1) {
        zu_vls_printf(gedp->ged_result, "Usage: bb %s", kUsage);
        return GED_HELP;
    }
    if (!dims && !ext && !mid && !volume) dims = volume = true;

    const double b2l = gedp->dbip->dbi_base2local;
    const char *units = zu_units_string(gedp->dbip->dbi_local2base);
    if (!units) units = "Unknown_unit";

    struct rt_arb_internal arb = {};
    arb.magic = RT_ARB_INTERNAL_MAGIC;
    point_t rpp_min, rpp_max;
    VSETALL(rpp_min, std::numeric_limits<double>::infinity());
    VSETALL(rpp_max, -std::numeric_limits<double>::infinity());
    if (!oriented) {
        point_t omin, omax;
        if (rt_obj_bounds(gedp->ged_result, gedp->dbip, argc, argv, use_air, omin, omax)) return GED_ERROR;
        VMINMAX(rpp_min, rpp_max, omin);
        VMINMAX(rpp_min, rpp_max, omax);
        VSET(arb.pt[0], rpp_min[X], rpp_min[Y], rpp_min[Z]);
        VSET(arb.pt[1], rpp_min[X], rpp_min[Y], rpp_max[Z]);
        VSET(arb.pt[2], rpp_min[X], rpp_max[Y], rpp_max[Z]);
        VSET(arb.pt[3], rpp_min[X], rpp_max[Y], rpp_min[Z]);
        VSET(arb.pt[4], rpp_max[X], rpp_min[Y], rpp_min[Z]);
        VSET(arb.pt[5], rpp_max[X], rpp_min[Y], rpp_max[Z]);
        VSET(arb.pt[6], rpp_max[X], rpp_max[Y], rpp_max[Z]);
        VSET(arb.pt[7], rpp_max[X], rpp_max[Y], rpp_min[Z]);
    } else if (oriented_box(gedp, argv[0], &arb) != GED_OK) {
        return GED_ERROR;
    }

    struct zu_vls *out = gedp->ged_result;
    if (!quiet) {
        zu_vls_printf(out, "Bounding Box Dimensions, Object(s)");
        for (int i = 0; i < argc - 1; i++) zu_vls_printf(out, " %s, ", argv[i]);
        zu_vls_printf(out, " %s:\n", argv[argc - 1]);
    }
    if (ext) {
        if (!oriented)
            zu_vls_printf(out, "min {%f %f %f} max {%f %f %f}\n", rpp_min[X], rpp_min[Y], rpp_min[Z], rpp_max[X], rpp_max[Y], rpp_max[Z]);
        else
            zu_vls_printf(out, "Point 1: %f, %f, %f\n", arb.pt[0][X], arb.pt[0][Y], arb.pt[0][Z]);
    }
    const double xlen = std::fabs(rpp_max[X] - rpp_min[X]) * b2l;
    const double ylen = std::fabs(rpp_max[Y] - rpp_min[Y]) * b2l;
    const double zlen = std::fabs(rpp_max[Z] - rpp_min[Z]) * b2l;
    if (dims) {
        if (!oriented)
            zu_vls_printf(out, "X Length: %g %s\nY Length: %g %s\nZ Length: %g %s\n", xlen, units, ylen, units,
                          zlen, units);
        else
            zu_vls_printf(out, "Length: %g %s\nWidth: %g %s\nHeight: %g %s\n",
                          DIST_PNT_PNT(arb.pt[0], arb.pt[4]) * b2l, units,
                          DIST_PNT_PNT(arb.pt[0], arb.pt[1]) * b2l, units,
                          DIST_PNT_PNT(arb.pt[0], arb.pt[3]) * b2l, units);
    }
    if (mid && !oriented) {
        point_t center;
        VBLEND2(center, 0.5, rpp_min, 0.5, rpp_max);
        zu_vls_printf(out, "Mid Point: (%f %f %f)\n", center[X], center[Y], center[Z]);
    }
    if (volume) {
        double v = xlen * ylen * zlen;
        if (oriented) {
            struct rt_db_internal in;
            arb8_internal(&in, &arb);
            v = 0;
            if (OBJ[ID_ARB8].ft_volume) OBJ[ID_ARB8].ft_volume(&v, &in);
            v *= b2l * b2l * b2l;
        }
        zu_vls_printf(out, "Bounding Box Volume: %g %s^3\n", v, units);
    }

    if (make) {
        int minor = ID_ARB8;
        // An existing name is refused: the directory would store the box under another name.
        struct directory *dp = db_lookup(gedp->dbip, new_name, 0) ? nullptr : db_diradd(gedp->dbip, new_name, RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
        if (!dp) {
            zu_vls_printf(out, "Cannot add %s to directory\n", new_name);
            return GED_ERROR;
        }
        auto *stored = static_cast<struct rt_arb_internal *>(zu_malloc(sizeof(arb), "bb arb"));
        *stored = arb;
        struct rt_db_internal in;
        arb8_internal(&in, stored);
        if (rt_db_put_internal(dp, gedp->dbip, &in, nullptr) < 0) {
            rt_db_free_internal(&in);
            db_dirdelete(gedp->dbip, dp);
            zu_vls_printf(out, "Database write error, aborting.\n");
            return GED_ERROR;
        }
    }
    return GED_OK;
}
