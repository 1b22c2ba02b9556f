// log: capture the library's log output into the context's log string and hand it back.

#include <cstring>

#include <geocmd/ged.h>
#include <zu/hook.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

namespace {

// True when the capture hook of this log string is registered.
bool capturing(struct zu_vls *log) {
    struct zu_hook_list hooks = {0, 0, nullptr};
    zu_log_hook_save_all(&hooks);
    bool found = false;
    for (size_t k = 0; k < hooks.size && !found; k++)
        found = hooks.hooks[k].function == _ged_log_hook && hooks.hooks[k].client_data == log;
    zu_hook_delete_all(&hooks);
    return found;
}

}  // namespace

int ged_log_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "get|start|stop";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_HELP;
    }
    if (argc > 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_ERROR;
    }
    if (std::strcmp(argv[1], "get") == 0) {
        zu_vls_vlscatzap(gedp->ged_result, gedp->ged_log);
        return GED_OK;
    }
    if (std::strcmp(argv[1], "start") == 0) {
        // A second start adds no second hook, which would capture every text twice.
        if (!capturing(gedp->ged_log)) zu_log_add_hook(_ged_log_hook, gedp->ged_log);
        return GED_OK;
    }
    if (std::strcmp(argv[1], "stop") == 0) {
        zu_log_delete_hook(_ged_log_hook, gedp->ged_log);
        return GED_OK;
    }
    zu_log("Usage: %s %s ", argv[0], usage);
    return GED_ERROR;
}
