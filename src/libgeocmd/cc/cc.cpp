// cc: storing a constraint object that holds an expression text.

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"

int ged_cc_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "name constraint_expression";
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 3) return _ged_edit_usage(gedp, argv[0], usage, GED_HELP);
    struct db_i *dbip = gedp->dbip;
    for (int i = 1; i < 3; ++i) {
        if (db_lookup(dbip, argv[i], 0)) {
            zu_vls_printf(gedp->ged_result, "%s already exists.", argv[i]);
            return GED_ERROR;
        }
    }

    auto *con = static_cast<struct rt_constraint_internal *>(
        zu_malloc(sizeof(struct rt_constraint_internal), "rt_constraint_internal"));
    con->magic = RT_CONSTRAINT_MAGIC;
    con->id = 324;
    con->type = 4;
    zu_vls_init(&con->expression);
    zu_vls_strcpy(&con->expression, argv[2]);
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    intern.idb_major_type = 1;
    intern.idb_minor_type = ID_CONSTRAINT;
    intern.idb_functab = &OBJ[ID_CONSTRAINT];
    intern.idb_ptr = con;

    unsigned char minor = ID_CONSTRAINT;
    struct directory *dp =
        db_diradd(dbip, argv[1], RT_DIR_PHONY_ADDR, 0, RT_DIR_NON_GEOM, &minor);
    if (!dp) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "Unable to add %s to the database.", argv[1]);
        return GED_ERROR;
    }
    if (rt_db_put_internal(dp, dbip, &intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "Constraint saved");
    return GED_OK;
}
