// joint2: replaces an object's named selection set with the selection nearest to a ray, or
// translates every selection of a set and writes the object back.

#include <cstdlib>
#include <cstring>

#include <geocmd/plugin.h>
#include <geocmd/selections.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/selection.h>
#include <zn/defines.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zu/vls.h>

#include "ged_checks_private.h"
#include "ged_joint_private.h"
#include "ged_private.h"

namespace {

// Reads the named object into an internal record, runs the selection request given by the fourth
// word on it and, for a translation, stores the changed record in the database. Replace changes
// only the selection set kept under the object and set names, while translate works on the
// selections an earlier replace left there. The record is released on the paths that do not write
// it back.
const char *const joint_subcommands[] = {"?",    "accept", "debug", "help",   "holds",
                                         "list", "load",   "mesh",  "move",   "reject",
                                         "save", "solve",  "unload"};

// Frees and removes the selections of a table from its last entry down to entry keep.
void free_selections(struct rt_selection_set *set, int64_t keep) {
    for (int64_t i = set->selections.count - 1; i >= keep; i--) {
        auto *sel = static_cast<struct rt_selection *>(ZU_PTBL_GET(&set->selections, i));
        if (set->free_selection && sel) set->free_selection(sel);
        // The count shrinks with each entry, so the table never counts a freed one. With three
        // entries and keep 1, entries 2 and 1 are freed and the count ends at 1.
        set->selections.count = i;
    }
}

int selection_replace(struct ged *gedp, struct rt_db_internal *ip, int argc, const char *argv[]) {
    // The eleven words are the command, object, selection, replace, the set name, three numbers
    // for the start point and three for the direction.
    if (argc != 11) {
        zu_vls_printf(gedp->ged_result, "wrong args for selection replace\n");
        return GED_ERROR;
    }
    struct rt_selection_query query;
    for (int i = 0; i < 3; i++) {
        // atof turns text that is not a number into 0 without an error.
        query.start[i] = atof(argv[5 + i]);
        query.dir[i] = atof(argv[8 + i]);
    }
    struct rt_selection_set *found = nullptr;
    if (ip->idb_functab && ip->idb_functab->ft_find_selections)
        found = ip->idb_functab->ft_find_selections(ip, &query);
    // Finding nothing is not an error, and the named set keeps its old content. An empty result
    // still owns its table and itself, so both are freed.
    if (!found || found->selections.count < 1) {
        if (found) {
            free_selections(found, 0);
            zu_ptbl_free(&found->selections);
            zu_free(found, "rt_selection_set");
        }
        zu_vls_printf(gedp->ged_result, "no matching selections");
        return GED_OK;
    }
    // Only the first entry survives. Its pointer and the free function are copied out before the
    // table and the set that hold them are freed.
    free_selections(found, 1);
    void *kept = ZU_PTBL_GET(&found->selections, 0);
    void (*free_fn)(struct rt_selection *) = found->free_selection;
    zu_ptbl_free(&found->selections);
    zu_free(found, "rt_selection_set");
    struct rt_selection_set *set = ged_get_selection_set(gedp, argv[1], argv[4]);
    if (!set) {
        // No set has taken over the kept selection yet, so it must be freed here or it would leak.
        if (free_fn) free_fn(static_cast<struct rt_selection *>(kept));
        return GED_ERROR;
    }
    set->free_selection = free_fn;
    // The earlier selections go before the new one is inserted, so the set ends up with exactly
    // one entry, which it now owns together with the function that frees it.
    free_selections(set, 0);
    zu_ptbl_ins(&set->selections, kept);
    return GED_OK;
}

// Reads argv[5] to argv[7], so the caller must have checked the word count. An empty set succeeds
// without touching the object.
int selection_translate(struct ged *gedp, struct rt_db_internal *ip, const char *argv[]) {
    struct rt_selection_operation op;
    op.type = RT_SELECTION_TRANSLATION;
    op.translation.dx = atof(argv[5]);
    op.translation.dy = atof(argv[6]);
    op.translation.dz = atof(argv[7]);
    struct rt_selection_set *set = ged_get_selection_set(gedp, argv[1], argv[4]);
    if (!set) return GED_ERROR;
    for (int64_t i = 0; i < set->selections.count; i++) {
        auto *sel = static_cast<struct rt_selection *>(ZU_PTBL_GET(&set->selections, i));
        // The first failure ends the loop with the earlier selections already applied to the
        // record; the caller then drops the record, so no half-done translation reaches the
        // database.
        if (!ip->idb_functab || !ip->idb_functab->ft_process_selection ||
            ip->idb_functab->ft_process_selection(ip, gedp->dbip, sel, &op) != 0)
            return GED_ERROR;
    }
    return GED_OK;
}

}  // namespace

int ged_joint2_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK || _ged_check_drawable(gedp) != GED_OK)
        return GED_ERROR;
    // The result is cleared before any text is added, so messages from an earlier command do not
    // mix with this one's.
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1) {
        zu_vls_printf(gedp->ged_result, "joint <obj> [subcommand]\n");
        zu_vls_printf(gedp->ged_result, "The following subcommands are available:\n");
        for (const char *name : joint_subcommands) vls_col_item(gedp->ged_result, name);
        vls_col_eol(gedp->ged_result);
        zu_vls_printf(gedp->ged_result, "\n");
        return GED_HELP;
    }
    struct directory *dp = db_lookup(gedp->dbip, argv[1], 1);
    if (!dp) {
        zu_vls_printf(gedp->ged_result,
                      "Error: %s is not a solid or does not exist in database", argv[1]);
        return GED_ERROR;
    }
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, zn_mat_identity) < 0) {
        zu_vls_printf(gedp->ged_result, "Database read failure.");
        return GED_ERROR;
    }
    if (argc < 3 || std::strcmp(argv[2], "selection") != 0) {
        rt_db_free_internal(&intern);
        return GED_OK;
    }
    // argv[3] is read below, so the word count has to be checked first.
    if (argc <= 3) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "not enough args for selection replace\n");
        return GED_ERROR;
    }
    int ret = GED_OK;
    if (std::strcmp(argv[3], "replace") == 0) {
        ret = selection_replace(gedp, &intern, argc, argv);
    } else if (std::strcmp(argv[3], "translate") == 0) {
        // A translation takes exactly eight words, the last three being dx, dy and dz.
        if (argc != 8 || selection_translate(gedp, &intern, argv) != GED_OK) {
            rt_db_free_internal(&intern);
            return GED_ERROR;
        }
        // The record is treated as handed over by this call, so neither return after it frees the
        // record again.
        if (rt_db_put_internal(dp, gedp->dbip, &intern, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database write failure.");
            return GED_ERROR;
        }
        return GED_OK;
    }
    rt_db_free_internal(&intern);
    return ret;
}
