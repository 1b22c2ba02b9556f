// put: a new object of a named type from key/value text through its type's make and adjust slots.

#include <cctype>
#include <string>

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_objtext_private.h"
#include "../ged_private.h"

int ged_put_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "object type attrs";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc == 2) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    const char *name = argv[1];
    if (db_lookup(gedp->dbip, name, 0)) {
        zu_vls_printf(gedp->ged_result, "%s already exists", name);
        return GED_ERROR;
    }
    // Type labels are lower case and at most 15 characters.
    std::string label(argv[2]);
    if (label.size() > 15) label.resize(15);
    for (char &c : label) c = (char)std::tolower((unsigned char)c);
    const struct rt_functab *ftp = rt_get_functab_by_label(label.c_str());
    if (!ftp) {
        zu_vls_printf(gedp->ged_result, "%s is an unknown object type.", label.c_str());
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (ftp->ft_make)
        ftp->ft_make(ftp, &intern, 0.0);
    else
        rt_generic_make(ftp, &intern);
    if (!ftp->ft_adjust) {
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    // The adjust slot echoes every pair it sets; only its complaints reach the result.
    struct zu_vls scratch = ZU_VLS_EMPTY;
    const int adjusted = ftp->ft_adjust(&scratch, &intern, argc - 3, argv + 3);
    if (adjusted & 1) {
        zu_vls_vlscat(gedp->ged_result, &scratch);
        zu_vls_free(&scratch);
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    zu_vls_free(&scratch);
    if (wdb_put_internal(wdb_dbopen(gedp->dbip, 0), name, &intern, 1.0) < 0) {
        zu_vls_printf(gedp->ged_result, "wdb_put_internal(%s)", name);
        return GED_ERROR;
    }
    return GED_OK;
}
