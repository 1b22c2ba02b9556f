// shader: the shader string of one combination, shown or replaced.

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_combtext_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

// Reads the combination named by argv[1] and branches on the argument count: the name alone prints
// the stored shader string, further words replace it and the combination is written back. The
// read-only test comes after the show branch, so a shader can still be shown from a read-only
// database. Each early return past the read frees the internal form first.
int ged_shader_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "combination shader_material [shader_argument(s)]";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    struct rt_db_internal intern;
    struct directory *dp = _ged_edit_read_comb(gedp, argv[1], &intern);
    if (!dp) return GED_ERROR;
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (argc == 2) {
        zu_vls_printf(gedp->ged_result, "%s", zu_vls_cstr(&comb->shader));
        rt_db_free_internal(&intern);
        return GED_OK;
    }
    if (gedp->dbip->dbi_read_only) {
        zu_vls_printf(gedp->ged_result, "Sorry, this database is READ-ONLY");
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    // Stored as typed, the words joined by single blanks.
    zu_vls_trunc(&comb->shader, 0);
    // For "shader c plastic sp=4" argc is 4, so the two words from argv[2] on are stored as
    // "plastic sp=4".
    zu_vls_from_argv(&comb->shader, argc - 2, argv + 2);
    return _ged_edit_write_comb(gedp, dp, &intern);
}
