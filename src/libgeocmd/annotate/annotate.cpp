// annotate: reads its object names and options and logs what it found; it creates nothing yet.

#include <cstring>
#include <string>
#include <vector>

#include <geocmd/ged.h>
#include <zu/argv.h>
#include <zu/log.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_private.h"

// Joins the words before the first one that starts with '-' into one space-separated string, then
// splits that string into words again and logs each. A bare command name gets its usage before the
// write check, so help does not depend on the database being writable.
int ged_annotate_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[object(s)] [-n name] [-p x y z]");
        return GED_HELP;
    }
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;

    std::string objects;
    for (int i = 1; i < argc; ++i) {
        zu_log("DEBUG: argv[%d] == %s\n", i, argv[i]);
        if (argv[i][0] == '-') break;
        if (!objects.empty()) objects += ' ';
        objects += argv[i];
    }
    zu_log("DEBUG: objects: [%s]\n", objects.c_str());
    std::vector<char> words(objects.begin(), objects.end());
    words.push_back('\0');
    // The splitter is offered argc slots while the vector has one more, so the last entry stays
    // null.
    std::vector<char *> stash(static_cast<size_t>(argc) + 1, nullptr);
    size_t n = zu_argv_from_string(stash.data(), stash.size() - 1, words.data());
    for (size_t i = 0; i < n; ++i) zu_log("DEBUG: stashed [%s]\n", stash[i]);
    return GED_OK;
}
