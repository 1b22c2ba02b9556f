// l (also list): descriptions of objects; a path describes its last object as the matrices
// along the path place it.

#include <geocmd/ged.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <cstring>
#include <string>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

// Describes the object at the end of a path with the path's matrices applied.
void describe_placed(struct ged *gedp, const char *path, int verbose) {
    // The function adds nothing to the result when no handle can be had or the path does not
    // resolve. A message appears only once the path has resolved and its object cannot be read or
    // described.
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    if (!wdbp) return;
    // The handle's initial state, made to name this database.
    struct db_tree_state init = wdbp->wdb_initial_tree_state;
    init.ts_dbip = gedp->dbip;
    struct db_tree_state ts;
    // The walk below changes ts, so it works on a duplicate of init. Both ts and fp are released
    // at the end, whether or not the path resolved.
    db_dup_db_tree_state(&ts, &init);
    // Starting from identity makes ts_mat hold just the matrices met along this path.
    // rt_db_get_internal then applies their product while reading the object, so the description
    // comes out in placed coordinates.
    MAT_IDN(ts.ts_mat);
    struct db_full_path fp;
    db_full_path_init(&fp);
    if (db_follow_path_for_state(&ts, &fp, path, 1) == 0 && fp.fp_len > 0) {
        struct directory *dp = DB_FULL_PATH_CUR_DIR(&fp);
        struct rt_db_internal intern;
        if (!dp || rt_db_get_internal(&intern, dp, gedp->dbip, ts.ts_mat) < 0) {
            zu_vls_printf(gedp->ged_result, "rt_db_get_internal(%s) failure",
                          dp ? dp->d_namep : path);
        } else {
            zu_vls_printf(gedp->ged_result, "%s:  ", path);
            const struct rt_functab *ft = intern.idb_functab;
            if (!ft || !ft->ft_describe ||
                ft->ft_describe(gedp->ged_result, &intern, verbose, gedp->dbip->dbi_base2local) < 0)
                zu_vls_printf(gedp->ged_result, "%s: describe error", dp->d_namep);
            rt_db_free_internal(&intern);
        }
    }
    db_free_full_path(&fp);
    db_free_db_tree_state(&ts);
}

}  // namespace

int ged_list_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char usage[] = "[-r] [-t] [-v] <objects>";
    // A result of 0 or more ends the command here; a negative one means carry on.
    if (const int ret = GED_BEGIN_WITH_USAGE(gedp, argc, argv, usage); ret >= 0) return ret;
    // Options act in the order given: "-v" alone makes 100, "-t -v" makes 1 and "-v -t" makes 0.
    int verbose = 99;
    bool recurse = false;
    {
        GedOptScan scan;
        int c;
        while ((c = zu_getopt(argc, (char *const *)argv, "rtv")) != -1) {
            if (c == 'r')
                recurse = true;
            else if (c == 't')
                verbose = 0;
            else if (c == 'v')
                verbose++;
            else {
                zu_vls_printf(gedp->ged_result, "Unrecognized option - %c", c);
                return GED_ERROR;
            }
        }
    }
    const int first = zu_optind;
    for (int k = first; k < argc; k++) {
        const char *arg = argv[k];
        if (recurse) {
            // listeval empties the result; what the earlier objects wrote is kept.
            std::string before = zu_vls_cstr(gedp->ged_result);
            const char *terse[] = {"listeval", "-t", arg, nullptr};
            const char *full[] = {"listeval", arg, nullptr};
            // Only a level of exactly 0 selects the terse form, so "-t -v", which leaves 1, runs
            // the full one.
            if (verbose)
                vud_odov(gedp, 2, full);
            else
                vud_odov(gedp, 3, terse);
            before += zu_vls_cstr(gedp->ged_result);
            zu_vls_trunc(gedp->ged_result, 0);
            zu_vls_strcat(gedp->ged_result, before.c_str());
            continue;
        }
        // A slash can mean a path or an object whose own name holds a slash. The lookup decides:
        // with no entry, or an entry whose name has no slash, the argument is treated as a path.
        if (std::strchr(arg, '/')) {
            struct directory *dp = db_lookup(gedp->dbip, arg, 0);
            if (!dp || !std::strchr(dp->d_namep, '/')) {
                describe_placed(gedp, arg, verbose);
                continue;
            }
            _ged_do_list(gedp, dp, verbose);
            continue;
        }
        struct directory *dp = db_lookup(gedp->dbip, arg, 1);
        // A name that is not found is passed over; the remaining objects are still described and
        // the command still returns GED_OK.
        if (dp) _ged_do_list(gedp, dp, verbose);
    }
    return GED_OK;
}
