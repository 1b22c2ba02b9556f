// delay: wait for a number of seconds and microseconds.

#include <sys/select.h>

#include <cstdlib>

#include <geocmd/ged.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

// Blocks the caller in select without descriptors, so the timeout built from the two arguments
// sets the length of the wait.
int ged_delay_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "sec usec";
    if (_ged_check_context(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc != 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    struct timeval tv;
    // atoi turns text without a leading number into 0; the arguments 1 and 500000 wait one and a
    // half seconds.
    tv.tv_sec = std::atoi(argv[1]);
    tv.tv_usec = std::atoi(argv[2]);
    select(0, nullptr, nullptr, nullptr, &tv);
    return GED_OK;
}
