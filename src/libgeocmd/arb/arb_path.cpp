// Reading an ARB in the frame of a path and writing it back in its own frame.

#include <tracer/db5.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <cstring>

#include "../ged_checks_private.h"
#include "../ged_private.h"
#include "arb_private.h"

// Gives the path-based ARB commands a common opening and an object to load, edit and store. A
// command calls arb_cmd_open, then read, changes the points through arb(), and ends with write,
// which relies on the directory entry and matrix that read kept. The held_ flag tells the
// destructor whether the record is still its to free.
int arb_cmd_open(struct ged *gedp, int argc, const char *argv[], const char *usage,
                 bool *relative) {
    if (_ged_check_writable(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1) return GED_CMD_NAME_MISSING(gedp);
    bool ok;
    if (relative) {
        *relative = argc == 5 && std::strcmp(argv[1], "-r") == 0;
        ok = argc == 4 || *relative;
    } else {
        ok = argc == 5;
    }
    if (ok) return GED_OK;
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], usage);
    return argc == 1 ? GED_HELP : GED_ERROR;
}

int ArbPathEdit::read(const char *path) {
    // For "a/b/c" the object looked up is "c"; a trailing slash leaves an empty name, which is
    // refused.
    const char *slash = std::strrchr(path, '/');
    const char *last = slash ? slash + 1 : path;
    if (*last == '\0') return fail("illegal input - %s", path);
    dp_ = db_lookup(gedp_->dbip, last, 0);
    if (!dp_) return fail("%s not found", path);
    if (wdb_import_from_path2(gedp_->ged_result, &intern_, path, wdb_dbopen(gedp_->dbip, 0),
                              mat_) != 0)
        return GED_ERROR;
    // Set only once the import has filled the record, and before the type check, so a non-ARB is
    // freed as well.
    held_ = true;
    if (intern_.idb_major_type != DB5_MAJORTYPE_ZARVIK || intern_.idb_minor_type != ID_ARB8) {
        zu_vls_printf(gedp_->ged_result, "Object not an ARB");
        return -1;
    }
    return GED_OK;
}

int ArbPathEdit::fail(const char *fmt, const char *arg) {
    if (fmt) zu_vls_printf(gedp_->ged_result, fmt, arg);
    return GED_ERROR;
}

int ArbPathEdit::write() {
    mat_t inv;
    zn_mat_inv(inv, mat_);
    for (auto &p : arb()->pt) {
        const hvect_t h = {p[0], p[1], p[2], 1.0};
        hvect_t out;
        MAT4X4PNT(out, inv, h);
        // Divides out the homogeneous scale: (2, 4, 6, 2) becomes (1, 2, 3).
        VSCALE(p, out, 1.0 / out[3]);
    }
    // The write takes over the record even when it fails; with the flag still set, the destructor
    // would free it again.
    held_ = false;
    if (rt_db_put_internal(dp_, gedp_->dbip, &intern_, nullptr) < 0)
        return fail("Database write failure.");
    return GED_OK;
}
