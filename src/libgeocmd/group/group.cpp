// g (group): unions objects into a combination, creating it when it is missing.

#include <geocmd/obj_util.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

int ged_group_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "gname object(s)";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc < 3) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);
    // Missing members are reported ("skip member") and passed over.
    return _ged_combadd2(gedp, argv[1], argc - 2, argv + 2, 0, 'u', 0, 0, nullptr, 1);
}
