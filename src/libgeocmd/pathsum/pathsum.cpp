// paths, listeval and pathsum: the primitives below a path, printed, described or only
// checked for.

#include <geocmd/ged.h>
#include <geocmd/trace.h>
#include <tracer/db.h>
#include <zn/mat.h>
#include <zu/vls.h>

#include <cstring>
#include <string>
#include <vector>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

int ged_pathsum_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char usage_path[] =
        "{path_start}\n{path_start} may be specified by '/' or space separated components, but "
        "not both";
    static const char usage_eval[] =
        "[-t] {path}\n{path} may be specified by '/' or space separated components, but not both";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);

    int mode = GED_TRACE_SUM;
    if (!std::strcmp(argv[0], "listeval"))
        mode = GED_TRACE_EVAL;
    else if (!std::strcmp(argv[0], "paths"))
        mode = GED_TRACE_PATHS;
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0],
                      mode == GED_TRACE_EVAL ? usage_eval : usage_path);
        return GED_HELP;
    }
    int first = 1;
    int verbose = 1;
    if (mode == GED_TRACE_EVAL && !std::strcmp(argv[1], "-t")) {
        verbose = 0;
        first = 2;
    }

    // Components: one argument split at '/', or one component per argument; at most as many
    // as the walk has room for, the rest dropped in both forms.
    std::vector<std::string> names;
    if (argc - first == 1 && std::strchr(argv[first], '/')) {
        std::string word;
        for (const char *c = argv[first];; c++) {
            if (*c == '/' || !*c) {
                if (!word.empty()) names.push_back(word);
                word.clear();
                if (!*c) break;
            } else {
                word += *c;
            }
        }
    } else {
        for (int k = first; k < argc; k++) names.push_back(argv[k]);
    }
    if (names.size() > GED_TRACE_MAX_DEPTH) names.resize(GED_TRACE_MAX_DEPTH);
    if (names.empty()) {
        zu_vls_printf(gedp->ged_result, "Invalid path\n");
        return GED_ERROR;
    }

    struct ged_trace_data gtd;
    std::memset(&gtd, 0, sizeof(gtd));
    for (const std::string &name : names) {
        struct directory *dp = db_lookup(gedp->dbip, name.c_str(), 1);
        if (!dp) return GED_ERROR;
        gtd.wanted[gtd.wanted_len++] = dp;
    }
    gtd.gedp = gedp;
    gtd.mode = mode;
    ged_trace(gtd.wanted[0], 0, zn_mat_identity, &gtd, verbose);
    if (!gtd.found) {
        zu_vls_printf(gedp->ged_result, "PATH:  ");
        for (int k = 0; k < gtd.wanted_len; k++)
            zu_vls_printf(gedp->ged_result, "/%s", gtd.wanted[k]->d_namep);
        zu_vls_printf(gedp->ged_result, "  NOT FOUND\n");
    }
    return GED_OK;
}
