// comb_color: sets the colour of a combination.

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/scan.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

// Puts three colour components, each 0 to 255, into a combination read from the database and marks
// the colour as set. The components go into the in-memory copy one at a time, so a bad third value
// comes after two have been stored; the copy is then freed and the database keeps its old colour,
// since only the last call writes.
int ged_comb_color_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "combination R G B";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc != 5) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);

    struct rt_db_internal intern;
    struct directory *dp = _ged_edit_read_comb(gedp, argv[1], &intern);
    if (!dp) return GED_ERROR;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    for (int i = 0; i < 3; ++i) {
        int value = 0;
        if (zu_sscanf(argv[i + 2], "%d", &value) != 1 || value < 0 || value > 255) {
            zu_vls_printf(gedp->ged_result, "RGB value out of range: %s", argv[i + 2]);
            rt_db_free_internal(&intern);
            return GED_ERROR;
        }
        comb->rgb[i] = (unsigned char)value;
    }
    comb->rgb_set = 1;
    return _ged_edit_write_comb(gedp, dp, &intern);
}
