// close, closedb: detach the database from the context.

#include <geocmd/dbi_state.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <zu/vls.h>
#include <zv/lod.h>

#include "ged_private.h"

int ged_close_core(struct ged *gedp, int /*argc*/, const char * /*argv*/[]) {
    if (!gedp || !gedp->dbip) return GED_OK;
    if (gedp->ged_result) zu_vls_sprintf(gedp->ged_result, "closed %s", gedp->dbip->dbi_filename);

    const char *zap_argv[] = {"zap", nullptr};
    vud_odov(gedp, 1, zap_argv);

    _ged_dbip_release(gedp->dbip);
    db_close(gedp->dbip);
    gedp->dbip = nullptr;
    delete gedp->dbi_state;
    gedp->dbi_state = nullptr;
    if (gedp->ged_lod_ctx) {
        zv_mesh_lod_context_destroy(gedp->ged_lod_ctx);
        gedp->ged_lod_ctx = nullptr;
    }

    // Unlike ged_subprocesses_terminate, close does not wait for the children.
    _ged_subprocesses_abandon(gedp);
    return GED_OK;
}
