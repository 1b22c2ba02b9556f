// wmater: the shader, colour and inheritance settings of combinations appended to a text file,
// one line per combination.

#include <cstdio>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_combtext_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

// Appends one line to the file for each combination named on the command line, holding its quoted
// name and shader, three colour values and two 0/1 flags. Each name is looked up, checked for the
// combination flag and read into an internal form that is released after printing. A name that
// fails a step adds a message to the result and is skipped; the command then returns an error
// although the other lines were written.
int ged_wmater_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "filename comb1 [comb2 ...]";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc < 3) return _ged_edit_usage(gedp, argv[0], usage, argc == 1 ? GED_HELP : GED_ERROR);
    FILE *fp = std::fopen(argv[1], "a");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "%s: Failed to open file - %s", argv[0], argv[1]);
        return GED_ERROR;
    }
    bool failed = false;
    for (int i = 2; i < argc; ++i) {
        struct directory *dp = db_lookup(gedp->dbip, argv[i], 1);
        struct rt_db_internal intern;
        if (!dp) {
            zu_vls_printf(gedp->ged_result, "%s: Failed to find %s", argv[0], argv[i]);
        } else if (!(dp->d_flags & RT_DIR_COMB)) {
            zu_vls_printf(gedp->ged_result, "%s: %s is not a combination", argv[0], dp->d_namep);
        } else if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) != ID_COMBINATION) {
            zu_vls_printf(gedp->ged_result, "%s: Unable to read %s from database", argv[0], argv[i]);
        } else {
            const auto *comb = static_cast<const struct rt_comb_internal *>(intern.idb_ptr);
            // An empty shader is written as "-" so that the second column is never blank.
            const char *shader = zu_vls_strlen(&comb->shader) ? zu_vls_cstr(&comb->shader) : "-";
            std::fprintf(fp, "\"%s\"\t\"%s\"\t%d\t%d\t%d\t%d\t%d\n", argv[i], shader, comb->rgb[0],
                         comb->rgb[1], comb->rgb[2], comb->rgb_set ? 1 : 0, comb->inherit ? 1 : 0);
            rt_db_free_internal(&intern);
            continue;
        }
        // The success branch continues, so only the error branches get here.
        failed = true;
    }
    std::fclose(fp);
    return failed ? GED_ERROR : GED_OK;
}
