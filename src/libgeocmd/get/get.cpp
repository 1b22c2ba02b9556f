// get: an object's parameters, or one of them, as key/value text through its type's get slot.

#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_objtext_private.h"
#include "../ged_private.h"

int ged_get_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "object ?attr?";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc > 3) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    // The path's arc matrices are applied to what is read.
    if (wdb_import_from_path(gedp->ged_result, &intern, argv[1], wdb_dbopen(gedp->dbip, 0)) & 1)
        return GED_ERROR;
    int ret = GED_ERROR;
    if (intern.idb_functab && intern.idb_functab->ft_get)
        ret = intern.idb_functab->ft_get(gedp->ged_result, &intern, argc == 3 ? argv[2] : nullptr);
    rt_db_free_internal(&intern);
    return ret;
}
