// hide and unhide: set and clear the hidden flag of objects, which keeps them out of listings.

#include <cstring>

#include <tracer/db.h>
#include <tracer/db5.h>
#include <zu/external.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_objtext_private.h"
#include "../ged_private.h"

namespace {

// Rewrites one object with its hidden bit set or cleared; messages go to the result.
void set_hidden(struct ged *gedp, struct directory *dp, bool hidden) {
    struct db_i *dbip = gedp->dbip;
    struct zu_external ext;
    // From here on ext owns the stored form of the object and has to be freed on each way out.
    if (db_get_external(&ext, dp, dbip) < 0) {
        zu_vls_printf(gedp->ged_result, "db_get_external failed for %s\n", dp->d_namep);
        return;
    }
    struct db5_raw_internal raw;
    std::memset(&raw, 0, sizeof(raw));
    raw.magic = DB5_RAW_INTERNAL_MAGIC;
    if (!db5_get_raw_internal_ptr_len(&raw, ext.ext_buf, ext.ext_nbytes)) {
        zu_vls_printf(gedp->ged_result, "db5_get_raw_internal_ptr() failed for %s\n",
                      dp->d_namep);
        zu_free_external(&ext);
        return;
    }
    struct zu_external rebuilt;
    // Name, attributes, body and types are passed on as read, so the hidden argument is the one
    // thing chosen here.
    db5_export_object3(&rebuilt, raw.h_dli, dp->d_namep,
                       hidden ? 1 : 0, &raw.attributes, &raw.body, raw.major_type, raw.minor_type,
                       raw.a_zzz, raw.b_zzz);
    // raw was parsed from the buffer of ext, so ext is kept until the export has finished reading
    // it.
    zu_free_external(&ext);
    if (db_put_external(&rebuilt, dp, dbip) < 0) {
        zu_vls_printf(gedp->ged_result, "db_put_external() failed for %s\n", dp->d_namep);
    } else if (hidden) {
        // The flag in memory changes only after a successful write, which keeps the directory
        // entry in step with the stored object.
        dp->d_flags |= RT_DIR_HIDDEN;
    } else {
        dp->d_flags &= ~RT_DIR_HIDDEN;
    }
    zu_free_external(&rebuilt);
}

int hide_or_unhide(struct ged *gedp, int argc, const char *argv[], const char *usage,
                   bool hidden) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    // The hidden bit is part of the version 5 object header, so older databases have no place for
    // it.
    if (db_version(gedp->dbip) < 5) {
        zu_vls_printf(gedp->ged_result,
                      "Database was created with a previous release of Zarvik.\nSelect "
                      "\"Tools->Upgrade Database...\" to enable support for this feature.");
        return GED_ERROR;
    }
    // Objects are handled independently: an unknown name is passed over, a failed rewrite leaves
    // its message, and the loop goes on to the next. The status is GED_OK in these cases too.
    for (int i = 1; i < argc; ++i) {
        struct directory *dp = db_lookup(gedp->dbip, argv[i], 1);
        if (dp) set_hidden(gedp, dp, hidden);
    }
    return GED_OK;
}

}  // namespace

int ged_hide_core(struct ged *gedp, int argc, const char *argv[]) {
    return hide_or_unhide(gedp, argc, argv, "<objects>", true);
}

int ged_unhide_core(struct ged *gedp, int argc, const char *argv[]) {
    return hide_or_unhide(gedp, argc, argv, "object(s)", false);
}
