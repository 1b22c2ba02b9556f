// rtabort: kills the running ray-trace children of the context (rt, art, vovururu, rtcheck);
// each one's output handler reports the abort when its streams close.

#include <cstring>
#include <string>

#include <zu/path.h>
#include <zu/process.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"
#include "ged_rt_private.h"

// Picks children out of the context's subprocess table by program name and only terminates and
// marks them; the records stay in the table because output handlers still use them, and for
// rtcheck _ged_rtcheck_finish removes and frees them.
int ged_rtabort_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK || _ged_check_drawable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc > 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s", argv[0]);
        return GED_ERROR;
    }

    for (int64_t k = 0; k < gedp->ged_subprocesses.count; ++k) {
        auto *rrp = static_cast<ged_subprocess *>(ZU_PTBL_GET(&gedp->ged_subprocesses, k));
        if (!rrp || !rrp->process) continue;
        const char *cmd = nullptr;
        const char *const *args = nullptr;
        // Without a first argument the child cannot be identified, so it is left running.
        if (zu_process_args_n(rrp->process, &cmd, &args) <= 0 || !args || !args[0]) continue;
        struct zu_vls core = ZU_VLS_EMPTY;
        zu_path_component(&core, args[0], ZU_PATH_COMPONENT_CORE);
        const std::string name = zu_vls_cstr(&core);
        // name already holds its own copy of the text.
        zu_vls_free(&core);
        // The whole name must match: an rtedge or rtarea child keeps running.
        if (name == "rt" || name == "vovururu" || name == "art" || name == "rtcheck") {
            zu_pid_terminate(zu_process_pid(rrp->process));
            rrp->aborted = 1;
        }
    }
    // Finding nothing to kill also counts as success.
    return GED_OK;
}
