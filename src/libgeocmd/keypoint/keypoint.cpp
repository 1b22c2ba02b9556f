// keypoint: shows or sets the key point of the current view, about which editing rotates and
// scales; and the check that every element of a full path is a member of the one before it.

#include <cstdio>

#include <geocmd/keypoint.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/internal.h>
#include <tracer/comb.h>
#include <tracer/tree.h>
#include <zn/encdec.h>
#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "ged_checks_private.h"
#include "ged_objxform_private.h"
#include "ged_private.h"

namespace {

// The view keeps its key point in base units, so a value typed in local units is multiplied by
// dbi_local2base here; with inches as the local unit, 2 becomes 50.8 mm. The display branch of
// ged_keypoint_core applies the inverse factor, and the two must stay paired.
void set_keypoint(struct ged *gedp, const vect_t local) {
    VSCALE(gedp->ged_current_view->gv_keypoint, local, gedp->dbip->dbi_local2base);
}

}  // namespace

int ged_keypoint_core(struct ged *gedp, int argc, const char *argv[]) {
    if (_ged_check_database(gedp) != GED_OK || _ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);

    if (argc == 1) {
        vect_t local;
        VSCALE(local, gedp->ged_current_view->gv_keypoint, gedp->dbip->dbi_base2local);
        zn_encode_vect(gedp->ged_result, local, 1);
        return GED_OK;
    }
    // One word may hold the whole vector; unless three numbers decode from it, control falls
    // through to the usage message.
    if (argc == 2) {
        vect_t v;
        if (zn_decode_vect(v, argv[1]) == 3) {
            set_keypoint(gedp, v);
            return GED_OK;
        }
    } else if (argc == 4) {
        static const char *const kAxis = "XYZ";
        vect_t v;
        // All three values are parsed before set_keypoint runs, so a bad one leaves the old key
        // point in place: "1 2 q" reports Z and changes nothing.
        for (int k = 0; k < 3; k++) {
            if (sscanf(argv[k + 1], "%lf", &v[k]) != 1) {
                zu_vls_printf(gedp->ged_result, "ged_keypoint_core: bad %c value - %s\n",
                              kAxis[k], argv[k + 1]);
                return GED_ERROR;
            }
        }
        set_keypoint(gedp, v);
        return GED_OK;
    }
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], "[x y z]");
    return GED_ERROR;
}

// Returns 0 for a valid path and 1 otherwise. A path of fewer than two elements has no pair to
// check and passes at once.
extern "C" int ged_path_validate(struct ged *gedp, const struct db_full_path *path) {
    if (!gedp || !gedp->dbip || !path) return 1;
    if (path->fp_len < 2) return 0;
    struct db_full_path copy;
    db_full_path_init(&copy);
    db_dup_full_path(&copy, path);

    int ret = 1;
    for (size_t k = 0; k + 1 < copy.fp_len; k++) {
        struct directory *dp = copy.fp_names[k];
        if (!dp || !(dp->d_flags & RT_DIR_COMB)) break;
        struct directory *next = copy.fp_names[k + 1];
        if (!next) break;
        struct rt_db_internal intern;
        if (rt_db_get_internal(&intern, dp, gedp->dbip, nullptr) < 0) {
            zu_vls_printf(gedp->ged_result, "Database read error, aborting");
            break;
        }
        auto *comb = static_cast<struct rt_comb_internal *>(intern.idb_ptr);
        // The answer is taken before the free below, because the tree belongs to intern.
        const bool member = comb && comb->tree && db_find_named_leaf(comb->tree, next->d_namep);
        rt_db_free_internal(&intern);
        if (!member) break;
        // Only the last pair sets success; with three elements that is k = 1. Each earlier break
        // leaves ret at 1.
        if (k + 2 == copy.fp_len) {
            ret = 0;
            break;
        }
    }
    db_free_full_path(&copy);
    return ret;
}
