// pathlist: the full path of every primitive below one object.

#include <geocmd/ged.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cstring>

#include "../ged_checks_private.h"
#include "../ged_inspect_private.h"
#include "../ged_private.h"

namespace {

struct PathlistWalk {
    struct ged *gedp;
    bool noleaf;
};

union tree *pathlist_leaf(struct db_tree_state *, const struct db_full_path *pathp,
                          struct rt_db_internal *, void *client_data) {
    auto *w = static_cast<PathlistWalk *>(client_data);
    struct db_full_path shown;
    db_full_path_init(&shown);
    db_dup_full_path(&shown, pathp);
    if (w->noleaf && shown.fp_len > 0) shown.fp_len--;
    char *text = db_path_to_string(&shown);
    zu_vls_printf(w->gedp->ged_result, " %s", text ? text : "");
    zu_free(text, "path string");
    db_free_full_path(&shown);
    return nullptr;
}

}  // namespace

int ged_pathlist_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char usage[] = "name";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc == 1 || argc > 3) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
        return argc == 1 ? GED_HELP : GED_ERROR;
    }
    // The -noleaf setting lives in the walk's own record, so runs never share it.
    PathlistWalk w = {gedp, argc == 3 && !std::strcmp(argv[1], "-noleaf")};
    const char *object = argv[argc - 1];
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    if (!wdbp || db_walk_tree(gedp->dbip, 1, &object, 1, &wdbp->wdb_initial_tree_state, nullptr,
                              nullptr, pathlist_leaf, &w) < 0) {
        zu_vls_printf(gedp->ged_result, "ged_pathlist_core: db_walk_tree() error");
        return GED_ERROR;
    }
    return GED_OK;
}
