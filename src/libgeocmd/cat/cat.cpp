// cat: the short description of each named object.

#include <geocmd/ged.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

int ged_cat_core(struct ged *gedp, int argc, const char *argv[]) {
    if (const int ret = GED_BEGIN_WITH_USAGE(gedp, argc, argv, "<objects>"); ret >= 0) return ret;
    for (int k = 1; k < argc; k++) {
        struct directory *dp = db_lookup(gedp->dbip, argv[k], 1);
        if (dp) _ged_do_list(gedp, dp, 0);
    }
    return GED_OK;
}
