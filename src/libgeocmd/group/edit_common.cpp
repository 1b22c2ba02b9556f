// The opening checks and the usage report shared by the combination editing commands.

#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_edit_cmds_private.h"
#include "ged_private.h"

// The result is cleared only after the check has passed, so a message left by a failed check
// survives.
int _ged_edit_cmd_open(struct ged *gedp) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    return GED_OK;
}

// flags is handed back unchanged as the status: callers pass GED_HELP for a bare command and
// GED_ERROR for a wrong argument count.
int _ged_edit_usage(struct ged *gedp, const char *name, const char *usage, int flags) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, usage);
    return flags;
}

// Null covers both an unknown name and an object that is not a combination. The reason is already
// in the result, so callers only need to return.
struct directory *_ged_edit_lookup_comb(struct ged *gedp, const char *name) {
    struct directory *dp = db_lookup(gedp->dbip, name, 1);
    if (!dp) {
        zu_vls_printf(gedp->ged_result, "Unable to find %s in the database.", name);
        return nullptr;
    }
    if (!(dp->d_flags & RT_DIR_COMB)) {
        zu_vls_printf(gedp->ged_result, "%s is not a combination", name);
        return nullptr;
    }
    return dp;
}

// intern is filled only when the return is non-null; after a null return it must not be used.
struct directory *_ged_edit_read_comb(struct ged *gedp, const char *name,
                                      struct rt_db_internal *intern) {
    struct directory *dp = _ged_edit_lookup_comb(gedp, name);
    if (!dp) return nullptr;
    if (rt_db_get_internal(intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return nullptr;
    }
    return dp;
}

int _ged_edit_write_comb(struct ged *gedp, struct directory *dp, struct rt_db_internal *intern) {
    if (rt_db_put_internal(dp, gedp->dbip, intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}

// The order decides which message wins: with no drawable and a read-only database, the missing
// drawable is reported. keep_result matters on success only, since both failures reported here
// clear the result first.
int _ged_edit_cmd_open_drawable(struct ged *gedp, int keep_result) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (!gedp->i || !gedp->i->ged_gdp || !gedp->i->ged_gdp->gd_headDisplay) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "A drawable does not exist.");
        return GED_ERROR;
    }
    if (gedp->dbip->dbi_read_only) {
        zu_vls_trunc(gedp->ged_result, 0);
        zu_vls_printf(gedp->ged_result, "Sorry, this database is READ-ONLY.");
        return GED_ERROR;
    }
    if (!keep_result) zu_vls_trunc(gedp->ged_result, 0);
    return GED_OK;
}

// Visits leaves depth first, left before right: for (a u b) - c the order is a, b, c. f gets the
// node itself and may edit it in place.
void _ged_edit_each_leaf(union tree *tp, const std::function<void(union tree *)> &f) {
    if (!tp) return;
    switch (tp->tr_op) {
        case OP_DB_LEAF:
            f(tp);
            return;
        case OP_UNION:
        case OP_INTERSECT:
        case OP_SUBTRACT:
        case OP_XOR:
            _ged_edit_each_leaf(tp->tr_b.tb_left, f);
            _ged_edit_each_leaf(tp->tr_b.tb_right, f);
            return;
        case OP_NOT:
        case OP_UNARY_G:
        case OP_UNARY_X:
            _ged_edit_each_leaf(tp->tr_b.tb_left, f);
            return;
        // A null tree or an operator not listed here ends that branch without a call to f.
        default:
            return;
    }
}
