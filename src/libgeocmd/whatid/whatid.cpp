// whatid: the region id of one region.

#include <geocmd/ged.h>
#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

// Answers with the bare region id, without a newline. The name is looked up and its directory flag
// tested before the record is read, so an object that is not a region is refused without loading
// it. A record without combination data yields 0. The id is formatted before the record is freed,
// because the combination lives inside it.
int ged_whatid_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "region");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    struct directory *dp = db_lookup(gedp->dbip, argv[1], 1);
    if (!dp) return GED_ERROR;
    if (!(dp->d_flags & RT_DIR_REGION)) {
        zu_vls_printf(gedp->ged_result, "%s is not a region", argv[1]);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) return GED_ERROR;
    const auto *comb = static_cast<const struct rt_comb_internal *>(intern.idb_ptr);
    zu_vls_printf(gedp->ged_result, "%ld", comb ? static_cast<long>(comb->region_id) : 0L);
    rt_db_free_internal(&intern);
    return GED_OK;
}
