// shells: writes every shell of an NMG object as an NMG object of its own.

#include <dbwrite/wdb.h>
#include <geocmd/ged.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_close.h>
#include <topomesh/nmg_index.h>
#include <topomesh/nmg_measure.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/wdb.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_mesh_cmds_private.h"
#include "../ged_private.h"

namespace {

// Writes the model as a new object under the first free "shell.%d" name from *counter on.
int write_shell(struct ged *gedp, struct model *m, int *counter, const struct zn_tol *tol) {
    struct zu_vls name = ZU_VLS_EMPTY;
    // The counter moves on for taken names too, and it is left one past the name used. If
    // "shell.0" exists, the first shell becomes "shell.1" and the next call starts its search at
    // 2.
    do {
        zu_vls_sprintf(&name, "shell.%d", (*counter)++);
    } while (db_lookup(gedp->dbip, zu_vls_addr(&name), 0));
    unsigned char minor = ID_NMG;
    // The entry is made with a placeholder address and length 0; the object's data follows with
    // rt_db_put_internal below.
    struct directory *dp =
        db_diradd(gedp->dbip, zu_vls_addr(&name), RT_DIR_PHONY_ADDR, 0, RT_DIR_SOLID, &minor);
    zu_vls_free(&name);
    if (!dp) {
        zu_vls_printf(gedp->ged_result,
                      "An error has occurred while adding a new object to the database.\n");
        // The model is not yet wrapped in an internal form here, so it has to be destroyed
        // directly.
        nmg_km(m);
        return GED_ERROR;
    }
    nmg_rebound(m, tol);
    struct rt_db_internal intern;
    _ged_nmg_internal(&intern, m);
    if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
        db_dirdelete(gedp->dbip, dp);  // no entry without an object
        zu_vls_printf(gedp->ged_result, "rt_db_put_internal() failure\n");
        return GED_ERROR;
    }
    return GED_OK;
}

}  // namespace

// Duplicates every shell in every region, moves each copy into a model of its own and lets
// write_shell store it. The first failure ends the run, and objects written before it stay in the
// database. The source object is changed only in memory and is not written back.
int ged_shells_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc != 2) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "nmg_model");
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    struct directory *dp = db_lookup(gedp->dbip, argv[1], 1);
    if (!dp) return GED_ERROR;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "rt_db_get_internal() error\n");
        return GED_ERROR;
    }
    if (intern.idb_type != ID_NMG) {
        zu_vls_printf(gedp->ged_result, "Object is not an NMG!!!\n");
        rt_db_free_internal(&intern);
        return GED_ERROR;
    }
    struct model *m = static_cast<struct model *>(intern.idb_ptr);
    NMG_CK_MODEL(m);
    const struct zn_tol *tol = &wdb_dbopen(gedp->dbip, 0)->wdb_tol;

    // One counter serves all regions, so the numbering runs on from one region to the next.
    int counter = 0;
    int ret = GED_OK;
    struct nmgregion *r;
    ZU_LIST_FOR(r, nmgregion, &m->r_hd) {
        struct shell *s;
        ZU_LIST_FOR(s, shell, &r->s_hd) {
            void **trans = nullptr;
            struct shell *copy = nmg_dup_shell(s, &trans, &rt_vlfree, tol);
            zu_free(trans, "shells translation table");
            // The copy leaves the source region for the one region of a new model
            struct model *nm = nmg_mmr();
            struct nmgregion *nr = reinterpret_cast<struct nmgregion *>(nm->r_hd.forw);
            // The copy must be unlinked before the loop advances, or the walk over s_hd could meet
            // it as one more shell to duplicate.
            zu_list_dequeue(&copy->l);
            zu_list_append(&nr->s_hd, &copy->l);
            // The list links do not carry ownership upward; the parent pointer has to follow the
            // move by hand.
            copy->r_p = nr;
            // The copied parts still bear index numbers from the source model, so the new model is
            // numbered afresh.
            nmg_m_reindex(nm, 0);
            if ((ret = write_shell(gedp, nm, &counter, tol)) != GED_OK) goto done;
        }
    }
done:
    // Reached after the last shell as well as by the goto that leaves both loops; this releases
    // the source model, which must live as long as the walk.
    rt_db_free_internal(&intern);
    return ret;
}
