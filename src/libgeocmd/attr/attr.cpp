// attr: sets, prints, removes and sorts the attributes of objects.

#include <tracer/attr_cmd.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_objtext_private.h"
#include "../ged_private.h"

int ged_attr_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage =
        "{[-c sep_char] set|get|show|rm|append|sort|list|copy|standardize} object [key [value] "
        "... ]";
    // The usage needs no database; a missing context is refused rather than used.
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    const int flags = rt_cmd_attr(gedp->ged_result, gedp->dbip, argc, argv);
    if (flags & GED_HELP) _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    return (flags & GED_ERROR) ? GED_ERROR : flags;
}
