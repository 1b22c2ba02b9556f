// cpi: a copy of a cylinder that starts where the original ends.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

// Loads the cylinder, shifts it by its own H and stores it as a new object. The change is made to
// the copy in memory, so the source record stays as it was.
int ged_cpi_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    // One branch serves both cases: the name alone returns GED_HELP, a wrong number of operands
    // GED_ERROR.
    if (argc != 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "from to");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    struct directory *from = db_lookup(gedp->dbip, argv[1], 1);
    if (!from) {
        zu_vls_printf(gedp->ged_result, "%s: %s does not exist!!\n", argv[0], argv[1]);
        return GED_ERROR;
    }
    if (db_lookup(gedp->dbip, argv[2], 0)) {
        zu_vls_printf(gedp->ged_result, "%s: %s already exists!!\n", argv[0], argv[2]);
        return GED_ERROR;
    }
    struct rt_db_internal internal;
    if (rt_db_get_internal(&internal, from, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "%s: Database read error, aborting\n", argv[0]);
        return GED_ERROR;
    }
    // The type must be known before idb_ptr is cast to rt_tgc_internal.
    if (internal.idb_minor_type != ID_TGC) {
        zu_vls_printf(gedp->ged_result, "%s: %s is not a cylinder\n", argv[0], argv[1]);
        rt_db_free_internal(&internal);
        return GED_ERROR;
    }
    auto *tgc = static_cast<rt_tgc_internal *>(internal.idb_ptr);
    RT_TGC_CK_MAGIC(tgc);
    // Adds component by component: V (1,0,0) with H (0,0,5) becomes (1,0,5). No other field is
    // written, so the copy keeps its size and direction.
    for (int k = 0; k < 3; ++k) tgc->V[k] += tgc->H[k];

    unsigned char minor = from->d_minor_type;
    // The put needs a directory entry as its target, so one is added first with a placeholder
    // address, reusing the flags and minor type of the original.
    struct directory *to = db_diradd(gedp->dbip, argv[2], RT_DIR_PHONY_ADDR, 0, from->d_flags, &minor);
    if (!to) {
        rt_db_free_internal(&internal);
        zu_vls_printf(gedp->ged_result,
                      "%s: An error has occurred while adding a new object to the database.\n", argv[0]);
        return GED_ERROR;
    }
    if (rt_db_put_internal(to, gedp->dbip, &internal, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "%s: Database write error, aborting\n", argv[0]);
        return GED_ERROR;
    }
    return GED_OK;
}
