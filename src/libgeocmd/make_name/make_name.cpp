// make_name: a name not yet in the database, made from a template and a process-wide counter.

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

namespace {

// Shared by every context; each candidate name takes one value. Atomic, so contexts on several
// threads never hand out the same number.
std::atomic<int> name_counter{0};

const char usage[] = "template | -s [num]";

}  // namespace

int ged_make_name_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_HELP;
    }
    if (argc == 3 && std::strcmp(argv[1], "-s") == 0) {
        int value = 0;
        if (std::sscanf(argv[2], "%d", &value) != 1) {
            zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
            return GED_ERROR;
        }
        name_counter = value;
        return GED_OK;
    }
    if (argc != 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_ERROR;
    }
    if (std::strcmp(argv[1], "-s") == 0) {
        name_counter = 0;
        return GED_OK;
    }

    // The prefix runs up to the first single '@' ("@@" is one literal '@'); the suffix follows it.
    std::string prefix, suffix;
    const char *t = argv[1];
    for (; *t; ++t) {
        if (t[0] == '@' && t[1] == '@') {
            prefix += '@';
            ++t;
        } else if (t[0] == '@') {
            suffix = t + 1;
            break;
        } else {
            prefix += *t;
        }
    }
    std::string name;
    do {
        name = prefix + std::to_string(name_counter.fetch_add(1)) + suffix;
    } while (db_lookup(gedp->dbip, name.c_str(), 0));
    zu_vls_printf(gedp->ged_result, "%s", name.c_str());
    return GED_OK;
}
