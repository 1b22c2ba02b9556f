#pragma once
// The common opening checks of the commands: a context, an open database, a writable one, a
// drawable, a current view.
// Each writes the standard report and returns GED_ERROR when it fails, else GED_OK.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "ged_private.h"

/// No context: "A database is not open!" to the log.
inline int _ged_check_context(struct ged *gedp) {
    if (gedp) return GED_OK;
    zu_log("A database is not open!\n");
    return GED_ERROR;
}

/// No context, or no open database ("A database is not open!" in the emptied result).
inline int _ged_check_database(struct ged *gedp) {
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (gedp->dbip) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "A database is not open!");
    return GED_ERROR;
}

/// As _ged_check_database, and a read-only database ("Sorry, this database is READ-ONLY.").
inline int _ged_check_writable(struct ged *gedp) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (!gedp->dbip->dbi_read_only) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "Sorry, this database is READ-ONLY.");
    return GED_ERROR;
}

/// No drawable, or a drawable without a display list ("A drawable does not exist.").
inline int _ged_check_drawable(struct ged *gedp) {
    if (gedp->i && gedp->i->ged_gdp && gedp->i->ged_gdp->gd_headDisplay) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "A drawable does not exist.");
    return GED_ERROR;
}

/// No current view ("A view does not exist.").
inline int _ged_check_view(struct ged *gedp) {
    if (gedp->ged_current_view) return GED_OK;
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "A view does not exist.");
    return GED_ERROR;
}
