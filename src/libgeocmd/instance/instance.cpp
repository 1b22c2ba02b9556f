// i (instance): adds one object to a combination with an operator (union by default).

#include <geocmd/obj_util.h>
#include <tracer/db.h>
#include <tracer/tree.h>
#include <zu/vls.h>

#include "ged_edit_cmds_private.h"
#include "ged_private.h"

// Resolves the object named first, turns the optional operator word into its code and hands both,
// with the combination name, to _ged_combadd, whose zero result becomes GED_ERROR.
int ged_instance_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "obj comb [op]";
    if (_ged_edit_cmd_open(gedp) != GED_OK) return GED_ERROR;
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    if (argc < 3 || argc > 4) return _ged_edit_usage(gedp, argv[0], usage, GED_ERROR);

    struct directory *dp = db_lookup(gedp->dbip, argv[1], 1);
    if (!dp) return GED_ERROR;
    int oper = 'u';
    if (argc == 4) {
        // A zero from db_str2op marks an unknown operator, so the command stops before the
        // combination is touched.
        oper = db_str2op(argv[3]);
        if (!oper) {
            // The unsigned cast keeps a byte above 127 from being sign-extended in the hex output.
            const unsigned char c = (unsigned char)argv[3][0];
            zu_vls_printf(gedp->ged_result, "bad operation: %c (0x%x)\n", c, c);
            return GED_ERROR;
        }
    }
    if (!_ged_combadd(gedp, dp, argv[2], 0, oper, 0, 0)) return GED_ERROR;
    return GED_OK;
}
