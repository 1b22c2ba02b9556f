// which_shader: the combinations whose shader text contains given texts.

#include <geocmd/ged.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include <cstring>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

// Lists the combinations whose shader string contains a given text. The whole directory is scanned
// once per text, so a combination matching two texts appears twice. With "-s" the headings and
// line breaks are left out and the names run on, separated by spaces. A record that can't be read
// ends the command with an error, while names already written stay in the result.
int ged_which_shader_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char usage[] = "[-s] args";
    // A negative value means carry on; zero or more is the command's final result.
    if (const int ret = GED_BEGIN_WITH_USAGE(gedp, argc, argv, usage); ret >= 0) return ret;
    const bool script = !std::strcmp(argv[1], "-s");
    const int first = script ? 2 : 1;
    // Reached with "-s" alone, where no text is left to search for.
    if (first >= argc) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return GED_ERROR;
    }
    for (int k = first; k < argc; k++) {
        if (!script) zu_vls_printf(gedp->ged_result, "Combination[s] with shader %s:\n", argv[k]);
        for (int i = 0; i < RT_DBNHASH; i++)
            for (struct directory *dp = db_dirptr(gedp->dbip, i); dp; dp = dp->d_next) {
                if (!(dp->d_flags & RT_DIR_COMB)) continue;
                struct rt_db_internal intern;
                if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
                    zu_vls_printf(gedp->ged_result, "Database read error, aborting.\n");
                    return GED_ERROR;
                }
                const auto *comb = static_cast<const struct rt_comb_internal *>(intern.idb_ptr);
                // A plain, case-sensitive substring test, so part of a shader name or of its
                // parameters is enough. An empty text matches every shader string.
                if (comb && std::strstr(zu_vls_cstr(&comb->shader), argv[k]))
                    zu_vls_printf(gedp->ged_result, script ? " %s" : "   %s\n", dp->d_namep);
                rt_db_free_internal(&intern);
            }
    }
    return GED_OK;
}
