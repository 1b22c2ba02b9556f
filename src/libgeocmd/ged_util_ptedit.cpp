// The shared frame of the pipe and metaball point commands.

#include <cstdio>
#include <cstring>

#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/walk.h>
#include <tracer/wdb.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "ged_checks_private.h"
#include "ged_private.h"
#include "ged_ptedit_private.h"

// Pipe and metaball point commands open their arguments, read the object, edit its points and
// store it through these steps. Each step that can fail writes its message to ged_result and
// returns a code other than GED_OK, so a caller can return that code at once. Reading comes in two
// kinds: _ged_ptedit_read applies a path and yields a frame matrix, which _ged_ptedit_write undoes
// before storing, while _ged_ptedit_read_plain passes no matrix and pairs with _ged_ptedit_put.
int _ged_ptedit_open(struct ged *gedp, int argc, const char *argv[], const ged_ptedit_form &form,
                     struct directory **dp, bool *relative, const char ***args) {
    if (_ged_check_database(gedp) != GED_OK) return GED_ERROR;
    if (form.needs_view && _ged_check_view(gedp) != GED_OK) return GED_ERROR;
    zu_vls_trunc(gedp->ged_result, 0);
    if (argc < 1 || !argv) return GED_CMD_NAME_MISSING(gedp);

    bool ok;
    *relative = false;
    *args = argv + 1;
    if (form.move_form) {
        // The count includes the command name: four words are command, path, index and point, and
        // a fifth is accepted only when "-r" comes first. Args then starts past the flag, so
        // args[0] is the path in both forms.
        ok = argc == 4 || (argc == 5 && std::strcmp(argv[1], "-r") == 0);
        if (argc == 5 && ok) {
            *relative = true;
            *args = argv + 2;
        }
    } else {
        // A count2 of zero means there is no second accepted count.
        ok = argc == form.count1 || (form.count2 && argc == form.count2);
    }
    if (!ok) {
        zu_vls_printf(gedp->ged_result, "Usage: %s %s", argv[0], form.usage);
        return argc == 1 ? GED_HELP : GED_ERROR;
    }

    const char *path = (*args)[0];
    const char *slash = std::strrchr(path, '/');
    // Only the last element is looked up: "a/b/p.s" gives "p.s", while "a/b/" leaves an empty name
    // and is refused below.
    const char *last = slash ? slash + 1 : path;
    if (*last == '\0') {
        zu_vls_printf(gedp->ged_result, "%s: illegal input - %s", argv[0], path);
        return GED_ERROR;
    }
    *dp = db_lookup(gedp->dbip, last, 0);
    if (!*dp) {
        zu_vls_printf(gedp->ged_result, "%s: failed to find %s", argv[0], path);
        return GED_ERROR;
    }
    return GED_OK;
}

int _ged_ptedit_bad_index(struct ged *gedp, const char *cmd, const char *kind, const char *text) {
    zu_vls_printf(gedp->ged_result, "%s: bad %s index - %s", cmd, kind, text);
    return GED_ERROR;
}

int _ged_ptedit_index_open(struct ged *gedp, int argc, const char *argv[], const char *usage,
                           bool move_form, const char *kind, ged_ptedit_args *a) {
    // Three words are command, path and index. The move form ignores these counts, and no view is
    // needed.
    const ged_ptedit_form form = {usage, 3, 0, move_form, false};
    int ret = _ged_ptedit_open(gedp, argc, argv, form, &a->dp, &a->relative, &a->args);
    if (ret != GED_OK) return ret;
    if (sscanf(a->args[1], "%d", &a->index) != 1)
        return _ged_ptedit_bad_index(gedp, argv[0], kind, a->args[1]);
    if (!move_form) return GED_OK;
    if (_ged_ptedit_point(gedp, argv[0], a->args[2], a->pt) != GED_OK) return GED_ERROR;
    // The typed point is in the database's local units and is stored in base units: with a factor
    // of 25.4, a typed 2 becomes 50.8.
    VSCALE(a->pt, a->pt, gedp->dbip->dbi_local2base);
    return GED_OK;
}

int _ged_ptedit_point(struct ged *gedp, const char *cmd, const char *text, point_t pt) {
    double x, y, z;
    // All three coordinates come from one argument, such as "1 2 3". No unit scaling happens here.
    if (sscanf(text, "%lf %lf %lf", &x, &y, &z) != 3) {
        zu_vls_printf(gedp->ged_result, "%s: bad point - %s", cmd, text);
        return GED_ERROR;
    }
    VSET(pt, x, y, z);
    return GED_OK;
}

int _ged_ptedit_read(struct ged *gedp, const char *path, int id, const char *type_msg,
                     struct rt_db_internal *intern, mat_t frame) {
    struct rt_wdb *wdbp = wdb_dbopen(gedp->dbip, 0);
    if (!wdbp || wdb_import_from_path2(gedp->ged_result, intern, path, wdbp, frame) != 0)
        return GED_ERROR;
    if (intern->idb_major_type != 1 || intern->idb_minor_type != id) {
        // The import succeeded, so the contents are released here; after an error the caller has
        // nothing to free.
        rt_db_free_internal(intern);
        zu_vls_printf(gedp->ged_result, "%s", type_msg);
        return GED_ERROR;
    }
    return GED_OK;
}

int _ged_ptedit_read_plain(struct ged *gedp, const char *cmd, const char *path,
                           struct directory *dp, int id, const char *kind,
                           struct rt_db_internal *intern) {
    if (rt_db_get_internal(intern, dp, gedp->dbip, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "%s: failed to get internal for %s", cmd, path);
        return GED_ERROR;
    }
    if (intern->idb_major_type != 1 || intern->idb_minor_type != id) {
        rt_db_free_internal(intern);
        zu_vls_printf(gedp->ged_result, "%s is not a %s", path, kind);
        return GED_ERROR;
    }
    return GED_OK;
}

int _ged_ptedit_put(struct ged *gedp, struct directory *dp, struct rt_db_internal *intern) {
    if (rt_db_put_internal(dp, gedp->dbip, intern, nullptr) < 0) {
        zu_vls_printf(gedp->ged_result, "Database write failure.");
        return GED_ERROR;
    }
    return GED_OK;
}

// Offset is the byte distance from a point's list link to its coordinates, which lets one loop
// serve different point structures. The list is circular and its head holds no point, so an empty
// list goes straight to the store.
int _ged_ptedit_write(struct ged *gedp, struct directory *dp, struct rt_db_internal *intern,
                      struct zu_list *points, size_t offset, const mat_t frame) {
    mat_t inv;
    zn_mat_inv(inv, frame);
    for (struct zu_list *l = points->forw; l != points; l = l->forw) {
        fastf_t *p = reinterpret_cast<fastf_t *>(reinterpret_cast<char *>(l) + offset);
        point_t back;
        // The result goes through a temporary because each output coordinate needs all three old
        // inputs. If the frame shifts x by 10, a point at x 12 is stored at 2.
        MAT4X3PNT(back, inv, p);
        VMOVE(p, back);
    }
    return _ged_ptedit_put(gedp, dp, intern);
}

void _ged_ptedit_screen_point(struct ged *gedp, const point_t screen, const fastf_t *reference,
                              point_t out) {
    const struct zview *v = gedp->ged_current_view;
    // Screen x and y leave depth open: it is taken from the reference point's view z, so the
    // result stays in that point's plane, or is 0 without a reference.
    double depth = 0.0;
    if (reference) {
        point_t in_view;
        MAT4X3PNT(in_view, v->gv_model2view, reference);
        depth = in_view[Z];
    }
    const point_t at = {screen[X], screen[Y], depth};
    MAT4X3PNT(out, v->gv_view2model, at);
}
