// item: sets a region's id, air code and, when given, its material and line-of-sight.

#include <stdlib.h>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

// Looks up the named region, reads its combination record, overwrites the number fields given on
// the command line and writes the record back; the checks that need no record come first.
int ged_item_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "region ident [air [material [los]]]";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc < 3 || argc > 6) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);

    struct directory *dp = _ged_edit_lookup_comb(gedp, argv[1]);
    if (!dp) return GED_ERROR;
    if (!(dp->d_flags & RT_DIR_REGION)) {
        zu_vls_printf(gedp->ged_result, "%s is not a region.", argv[1]);
        return GED_ERROR;
    }
    const int ident = atoi(argv[2]);
    // Without an air argument the code is set to 0, not kept, so item r 1000 also clears an old
    // air code.
    const int air = argc > 3 ? atoi(argv[3]) : 0;
    struct rt_db_internal intern;
    if (!_ged_edit_read_comb(gedp, argv[1], &intern)) return GED_ERROR;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    comb->region_id = ident;
    comb->aircode = air;
    // Material and line-of-sight, unlike air, keep their stored values when their arguments are
    // absent.
    if (argc > 4) comb->DUVOmater = atoi(argv[4]);
    if (argc > 5) comb->los = atoi(argv[5]);
    return _ged_edit_write_comb(gedp, dp, &intern);
}
