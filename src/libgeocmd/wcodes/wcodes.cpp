// wcodes: the region codes of every region below the given objects, one line per region with
// its path, into a text file.

#include <cstdio>
#include <vector>

#include <tracer/comb.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/tree.h>
#include <zu/vls.h>

#include "../ged_checks_private.h"
#include "../ged_edit_cmds_private.h"
#include "../ged_private.h"
#include "../ged_regcodes_private.h"

namespace {

// Writes one line per region by walking combination trees recursively. RegionWalk::walk reads a
// combination and passes each leaf of its tree to visit_leaf, which looks up the member and calls
// walk again. The two share the walk's path, which holds the combinations above the current one
// and serves both to detect cycles and to print. Regions end the descent and go to the on_region
// callback, set by the command function to write to the open file.
void visit_leaf(struct db_i *dbip, struct rt_comb_internal *, union tree *tp, void *self, void *,
                void *, void *) {
    auto *w = static_cast<RegionWalk *>(self);
    if (w->cycled && w->stop_on_cycle) return;
    struct directory *dp = db_lookup(dbip, tp->tr_l.tl_name, 1);
    if (!dp || !(dp->d_flags & RT_DIR_COMB)) return;
    // A member that is already on the path would repeat forever.
    for (const struct directory *p : w->path)
        if (p == dp) {
            w->cycled = true;
            return;
        }
    w->walk(dp);
}

}  // namespace

// Returns false only when this object's own record can't be read; an object that is no combination
// counts as done. Regions nested below a region are not reported, because a region's tree is not
// entered.
bool RegionWalk::walk(struct directory *dp) {
    if (!(dp->d_flags & RT_DIR_COMB)) return true;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Cannot get records for %s\n", dp->d_namep);
        return false;
    }
    auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
    if (comb->region_flag) {
        on_region(dp, *comb);
    } else if (comb->tree) {
        // The object is on the path only while its tree is walked, so the path is back to its
        // former state when walk returns.
        path.push_back(dp);
        db_tree_funcleaf(gedp->dbip, comb, comb->tree, visit_leaf, this, nullptr, nullptr,
                         nullptr);
        path.pop_back();
    }
    // The combination belongs to this record, so on_region must not keep a reference to it.
    rt_db_free_internal(&intern);
    return true;
}

int ged_wcodes_core(struct ged *gedp, int argc, const char *argv[]) {
    static const char *usage = "filename object(s)";
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    if (argc < 3) return _ged_edit_usage(gedp, argv[0], usage, argc == 1 ? GED_HELP : GED_ERROR);
    FILE *fp = std::fopen(argv[1], "w");
    if (!fp) {
        zu_vls_printf(gedp->ged_result, "%s: Failed to open file - %s", argv[0], argv[1]);
        return GED_ERROR;
    }
    RegionWalk w{gedp, {}, {}};
    w.on_region = [&](struct directory *dp, const struct rt_comb_internal &comb) {
        std::fprintf(fp, "%-6ld %-3ld %-3ld %-4ld  ", (long)comb.region_id, (long)comb.aircode,
                     (long)comb.DUVOmater, (long)comb.los);
        // The path leaves out the region itself: for r below b below a, this loop writes "/a/b"
        // and the next line adds "/r".
        for (const struct directory *p : w.path) std::fprintf(fp, "/%s", p->d_namep);
        std::fprintf(fp, "/%s\n", dp->d_namep);
    };
    for (int i = 2; i < argc; ++i) {
        struct directory *dp = db_lookup(gedp->dbip, argv[i], 1);
        // A name without an entry is passed over, and the objects after it are still walked.
        if (dp && !w.walk(dp)) {
            std::fclose(fp);
            return GED_ERROR;
        }
    }
    std::fclose(fp);
    return GED_OK;
}
