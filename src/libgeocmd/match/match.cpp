// match: the object names matching each glob pattern.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <zu/path.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

// Walks all hash buckets once per pattern, so names come in bucket order, unsorted, and an object
// that fits two patterns is listed twice: "a*" and "*b" on ab give "ab ab". The space after each
// pattern's matches is trimmed at the end.
int ged_match_core(struct ged *gedp, int argc, const char *argv[]) {
    if (const int ret = GED_BEGIN_WITH_USAGE(gedp, argc, argv, "expression"); ret >= 0) return ret;
    for (int k = 1; k < argc; k++) {
        bool any = false;
        for (int i = 0; i < RT_DBNHASH; i++)
            for (struct directory *dp = db_dirptr(gedp->dbip, i); dp; dp = dp->d_next) {
                if (zu_path_match(argv[k], dp->d_namep, 0) != 0) continue;
                zu_vls_printf(gedp->ged_result, any ? " %s" : "%s", dp->d_namep);
                any = true;
            }
        if (any) zu_vls_putc(gedp->ged_result, ' ');
    }
    zu_vls_trimspace(gedp->ged_result);
    return GED_OK;
}
