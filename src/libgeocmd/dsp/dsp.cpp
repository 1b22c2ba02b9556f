// dsp: the height of a displacement map at one grid position, or the positions where two maps
// differ.

#include <cstdlib>
#include <cstring>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <zu/opt.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

namespace {

int usage(struct ged *gedp, const char *name) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, "<obj> [command]\n");
    zu_vls_printf(gedp->ged_result, "commands:\n");
    zu_vls_printf(gedp->ged_result, "\txy x y                  - report the height value at (x,y)\n");
    zu_vls_printf(gedp->ged_result, "\tdiff obj [min_diff_val] - report height differences at x,y "
                                    "coordinates between two dsp objects\n");
    return GED_ERROR;
}

// Reads the displacement map called name into intern; GED_ERROR with the message otherwise.
int read_dsp(struct ged *gedp, const char *cmd, const char *name, struct rt_db_internal *intern) {
    struct directory *dp = db_lookup(gedp->dbip, name, 1);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to find %s in the database.", name);
        return GED_ERROR;
    }
    if (rt_db_get_internal(intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    // The type can only be tested once the object is loaded, so a wrong type releases it here.
    // Callers therefore free intern after GED_OK only.
    if (intern->idb_major_type != DB5_MAJORTYPE_ZARVIK || intern->idb_minor_type != ID_DSP) {
        rt_db_free_internal(intern);
        zu_vls_printf(gedp->ged_result, "%s: %s is not a DSP solid!", cmd, name);
        return GED_ERROR;
    }
    RT_DSP_CK_MAGIC(static_cast<struct rt_dsp_internal *>(intern->idb_ptr));
    return GED_OK;
}

// The height at (x, y); 0 when the map's samples are not loaded.
long height(const struct rt_dsp_internal *d, unsigned x, unsigned y) {
    return d->dsp_buf ? DSP(d, x, y) : 0;
}

// An integer argument read quietly; 0 when absent or not an integer.
int int_arg(int argc, const char *argv[], int i) {
    int v = 0;
    // A result below 1 counts as a failed conversion, and v is put back to 0 in case it was
    // touched. The index test comes first, so argv is not read at or past argc.
    if (i < argc && zu_opt_int(nullptr, 1, argv + i, &v) < 1) v = 0;
    return v;
}

// A coordinate left out counts as 0 through int_arg: "xy 5" asks for (5,0).
int dsp_xy(struct ged *gedp, const struct rt_dsp_internal *d, int argc, const char *argv[]) {
    const int x = int_arg(argc, argv, 3);
    const int y = int_arg(argc, argv, 4);
    // The sign is tested before the casts, as a negative int would turn into a large unsigned
    // value. Valid positions run from 0 to count - 1: on a map 4 wide, x = 3 passes and x = 4 is
    // refused. The bounds printed are the counts, not the last valid position.
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= d->dsp_xcnt ||
        static_cast<uint32_t>(y) >= d->dsp_ycnt) {
        zu_vls_printf(gedp->ged_result,
                      "Error - xy coordinate (%d,%d) is outside max data bounds of dsp: (%d,%d)",
                      x, y, (int)d->dsp_xcnt, (int)d->dsp_ycnt);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "%d", (int)height(d, x, y));
    return GED_OK;
}

// The positions where the maps differ, by at least min_diff when it is given.
int dsp_diff(struct ged *gedp, const struct rt_dsp_internal *d, int argc, const char *argv[]) {
    if (argc < 4) {
        zu_vls_printf(gedp->ged_result,
                      "Error - diff subcommand specified, but not the object to diff against.");
        return GED_ERROR;
    }
    struct rt_db_internal other;
    // read_dsp has already written the message, so a plain return is enough; the map behind d
    // still belongs to the caller.
    if (read_dsp(gedp, argv[0], argv[3], &other) != GED_OK) return GED_ERROR;
    const auto *o = static_cast<const struct rt_dsp_internal *>(other.idb_ptr);
    // Both maps are indexed with the same x and y below, so the grids have to agree. A mismatch is
    // an answer and not a failure: it returns GED_OK, after other is freed.
    if (o->dsp_xcnt != d->dsp_xcnt || o->dsp_ycnt != d->dsp_ycnt) {
        zu_vls_printf(gedp->ged_result, "%s xy grid size (%d,%d) differs from that of %s: (%d,%d)",
                      argv[3], (int)o->dsp_xcnt, (int)o->dsp_ycnt, argv[1], (int)d->dsp_xcnt,
                      (int)d->dsp_ycnt);
        rt_db_free_internal(&other);
        return GED_OK;
    }
    const long min_diff = argc > 4 ? int_arg(argc, argv, 4) : 0;
    for (uint32_t x = 0; x < d->dsp_xcnt; x++) {
        for (uint32_t y = 0; y < d->dsp_ycnt; y++) {
            // The long results let the subtraction go below zero before labs: 10 against 14 gives
            // -4, then 4.
            const long diff = labs(height(d, x, y) - height(o, x, y));
            // Equal heights are dropped even with a min_diff of 0. A difference of 4 is printed
            // for min_diff 4 and skipped for 5.
            if (diff == 0 || diff < min_diff) continue;
            zu_vls_printf(gedp->ged_result, "(%d,%d): %d\n", (int)x, (int)y, (int)diff);
        }
    }
    rt_db_free_internal(&other);
    return GED_OK;
}

}  // namespace

int ged_dsp_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc < 3) return usage(gedp, argv[0]);

    struct rt_db_internal intern;
    if (read_dsp(gedp, argv[0], argv[1], &intern) != GED_OK) return GED_ERROR;
    // Points into intern, so d is valid only until intern is freed at the end.
    const auto *d = static_cast<const struct rt_dsp_internal *>(intern.idb_ptr);
    // The branches set ret instead of returning, so the one free below serves them all, the
    // unknown subcommand included.
    int ret;
    if (strcmp(argv[2], "xy") == 0) {
        ret = dsp_xy(gedp, d, argc, argv);
    } else if (strcmp(argv[2], "diff") == 0) {
        ret = dsp_diff(gedp, d, argc, argv);
    } else {
        zu_vls_printf(gedp->ged_result, "Error - unknown dsp subcommand: %s", argv[2]);
        ret = GED_ERROR;
    }
    rt_db_free_internal(&intern);
    return ret;
}
