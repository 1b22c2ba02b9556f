// edcomb: sets every region value of a combination at once.

#include <stdlib.h>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/scan.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

// Overwrites the region flag, region id, air code, los and material of one existing combination
// from six arguments, all of which must be present. The four numbers are parsed before the
// combination is read, so a bad word ends the command with nothing loaded and nothing changed. The
// write is the last step and takes the changed internal form.
int ged_edcomb_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "combname region_flag region_id air los material_id";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc != 7) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);

    struct directory *dp = _ged_edit_lookup_comb(gedp, argv[1]);
    if (!dp) return GED_ERROR;
    struct Field {
        const char *word;
        int value;
        const char *bad;
    } fields[] = {{argv[3], 0, "Bad region identifier"},
                  {argv[4], 0, "Bad air code"},
                  {argv[5], 0, "Bad los line-of-sight equivalence factor"},
                  {argv[6], 0, "Bad material identifier"}};
    for (Field &f : fields) {
        if (zu_sscanf(f.word, "%d", &f.value) != 1) {
            zu_vls_printf(gedp->ged_result, "%s", f.bad);
            return GED_ERROR;
        }
    }
    struct rt_db_internal intern;
    if (!_ged_edit_read_comb(gedp, argv[1], &intern)) return GED_ERROR;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    // A word starting with R or a nonzero number sets the flag: "R" and "2" give 1, while "0" and
    // "no" give 0.
    comb->region_flag = (argv[2][0] == 'R' || atoi(argv[2]) != 0) ? 1 : 0;
    comb->region_id = fields[0].value;
    comb->aircode = fields[1].value;
    comb->los = fields[2].value;
    comb->DUVOmater = fields[3].value;
    return _ged_edit_write_comb(gedp, dp, &intern);
}
