// set_output_script: name the host script that receives the output of child processes.

#include <geocmd/ged.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

// Only the name is stored. A host runs the script as one command word with the output as its
// argument; it never joins the name with the output into text that it evaluates.
int ged_set_output_script_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "%s", gedp->ged_output_script);
        return GED_OK;
    }
    if (argc > 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[script]");
        return GED_ERROR;
    }
    if (gedp->ged_output_script) zu_free(gedp->ged_output_script, "ged_output_script");
    gedp->ged_output_script = nullptr;
    if (argv[1] && argv[1][0]) gedp->ged_output_script = zu_strdupm(argv[1], "ged_output_script");
    return GED_OK;
}
