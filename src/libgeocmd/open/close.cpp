// close, closedb: detach the database from the context.

#include <geocmd/dbi_state.h>
#include <geocmd/ged.h>
#include <tracer/db.h>
#include <zu/vls.h>

#include "ged_private.h"

int ged_close_core(struct ged *gedp, int /*argc*/, const char * /*argv*/[]) {
    if (!gedp || !gedp->dbip) return GED_OK;
    if (gedp->ged_result) zu_vls_sprintf(gedp->ged_result, "closed %s", gedp->dbip->dbi_filename);

    const char *zap_argv[] = {"zap", nullptr};
    vud_odov(gedp, 1, zap_argv);

    _ged_close_dbip(gedp);
    delete gedp->dbi_state;
    gedp->dbi_state = nullptr;

    // Unlike ged_subprocesses_terminate, close does not wait for the children.
    _ged_subprocesses_abandon(gedp);
    return GED_OK;
}
