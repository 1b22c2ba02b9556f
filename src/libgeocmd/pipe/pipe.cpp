// The pipe point commands: find_pipe_pnt finds the point nearest to the viewing line through a
// model point; pipe_move_pnt, pipe_append_pnt and pipe_prepend_pnt move and add points in the
// frame of a path's top object (the add commands at a screen position, borrowing the view depth
// of the end point next to the new one); pipe_delete_pnt removes one.

#include <cstddef>
#include <cstdio>

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/pipe.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/vls.h>
#include <zv/view.h>

#include "ged_objxform_private.h"
#include "ged_ptedit_private.h"

namespace {

constexpr const char *kNotPipe = "Object not a PIPE";

rt_pipe_internal *pipe_of(struct rt_db_internal *intern) {
    auto *pip = static_cast<rt_pipe_internal *>(intern->idb_ptr);
    RT_PIPE_CK_MAGIC(pip);
    if (pip->points.magic == 0) ZU_LIST_INIT(&pip->points);
    return pip;
}

int write_pipe(struct ged *gedp, struct directory *dp, struct rt_db_internal *intern,
               const mat_t frame) {
    return _ged_ptedit_write(gedp, dp, intern, &pipe_of(intern)->points,
                             offsetof(wdb_pipe_pnt, coord), frame);
}

// The shared body of the two add commands.
int add_pipe_pnt(struct ged *gedp, int argc, const char *argv[], bool at_start) {
    static const ged_ptedit_form kForm = {"pipe pt", 3, 0, false, true};
    struct directory *dp = nullptr;
    bool relative;
    const char **args;
    int ret = _ged_ptedit_open(gedp, argc, argv, kForm, &dp, &relative, &args);
    if (ret != GED_OK) return ret;
    point_t screen;
    if (_ged_ptedit_point(gedp, argv[0], args[1], screen) != GED_OK) return GED_ERROR;

    struct rt_db_internal intern;
    mat_t frame;
    if (_ged_ptedit_read(gedp, args[0], ID_PIPE, kNotPipe, &intern, frame) != GED_OK)
        return GED_ERROR;
    rt_pipe_internal *pip = pipe_of(&intern);

    // An empty pipe has no end point to take the depth from: its first point lies at depth 0
    const fastf_t *reference = nullptr;
    if (!ZU_LIST_IS_EMPTY(&pip->points)) {
        const auto *end = reinterpret_cast<const wdb_pipe_pnt *>(at_start ? pip->points.forw
                                                                          : pip->points.back);
        reference = end->coord;
    }
    point_t at;
    _ged_ptedit_screen_point(gedp, screen, reference, at);

    wdb_pipe_pnt *added = at_start ? rt_pipe_ins_pnt(pip, nullptr, at)
                                   : rt_pipe_add_pnt(pip, nullptr, at);
    if (!added) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "%s: cannot move point there", argv[0]);
        return GED_ERROR;
    }
    return write_pipe(gedp, dp, &intern, frame);
}

constexpr const char *kKind = "pipe segment";

}  // namespace

int ged_find_pipe_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    static const ged_ptedit_form kForm = {"pipe x y z", 3, 5, false, true};
    struct directory *dp = nullptr;
    bool relative;
    const char **args;
    int ret = _ged_ptedit_open(gedp, argc, argv, kForm, &dp, &relative, &args);
    if (ret != GED_OK) return ret;

    point_t pick;
    if (argc == 3) {
        if (_ged_ptedit_point(gedp, argv[0], args[1], pick) != GED_OK) return GED_ERROR;
    } else {
        for (int k = 0; k < 3; k++) {
            if (sscanf(args[1 + k], "%lf", &pick[k]) != 1) {
                zu_vls_printf(gedp->ged_result, "%s: bad X, Y or Z", argv[0]);
                return GED_ERROR;
            }
        }
    }

    struct rt_db_internal intern;
    mat_t frame;
    if (_ged_ptedit_read(gedp, args[0], ID_PIPE, kNotPipe, &intern, frame) != GED_OK)
        return GED_ERROR;
    rt_pipe_internal *pip = pipe_of(&intern);
    const wdb_pipe_pnt *near = rt_pipe_find_pnt_nearest_pnt(
        &pip->points, pick, gedp->ged_current_view->gv_view2model);
    const int index = near ? rt_pipe_get_i_seg(pip, near) : -1;
    rt_db_free_internal(&intern);
    if (index < 0) {
        zu_vls_printf(gedp->ged_result, "%s: failed to find segment for %s", argv[0], args[0]);
        return GED_ERROR;
    }
    zu_vls_printf(gedp->ged_result, "%d", index);
    return GED_OK;
}

int ged_pipe_move_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    ged_ptedit_args a;
    int ret = _ged_ptedit_index_open(gedp, argc, argv, "[-r] pipe seg_i pt", true, kKind, &a);
    if (ret != GED_OK) return ret;
    struct directory *dp = a.dp;
    const char **args = a.args;
    const int index = a.index;

    struct rt_db_internal intern;
    mat_t frame;
    if (_ged_ptedit_read(gedp, args[0], ID_PIPE, kNotPipe, &intern, frame) != GED_OK)
        return GED_ERROR;
    rt_pipe_internal *pip = pipe_of(&intern);
    wdb_pipe_pnt *pp = rt_pipe_get_seg_i(pip, index);
    if (!pp) {
        rt_db_free_internal(&intern);
        return _ged_ptedit_bad_index(gedp, argv[0], kKind, args[1]);
    }
    if (a.relative) VADD2(a.pt, a.pt, pp->coord);
    if (rt_pipe_move_pnt(pip, pp, a.pt) != 0) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "%s: cannot move point there", argv[0]);
        return GED_ERROR;
    }
    return write_pipe(gedp, dp, &intern, frame);
}

int ged_pipe_append_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    return add_pipe_pnt(gedp, argc, argv, false);
}

int ged_pipe_prepend_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    return add_pipe_pnt(gedp, argc, argv, true);
}

int ged_pipe_delete_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    ged_ptedit_args a;
    int ret = _ged_ptedit_index_open(gedp, argc, argv, "pipe seg_i", false, kKind, &a);
    if (ret != GED_OK) return ret;
    struct directory *dp = a.dp;
    const char **args = a.args;
    const int index = a.index;

    struct rt_db_internal intern;
    if (_ged_ptedit_read_plain(gedp, argv[0], args[0], dp, ID_PIPE, "PIPE", &intern) != GED_OK)
        return GED_ERROR;
    rt_pipe_internal *pip = pipe_of(&intern);
    wdb_pipe_pnt *pp = rt_pipe_get_seg_i(pip, index);
    if (!pp) {
        rt_db_free_internal(&intern);
        return _ged_ptedit_bad_index(gedp, argv[0], kKind, args[1]);
    }
    const int before = zu_list_len(&pip->points);
    rt_pipe_delete_pnt(pp);
    if (zu_list_len(&pip->points) == before) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "%s: cannot delete pipe segment %d", argv[0], index);
        return GED_ERROR;
    }
    return _ged_ptedit_put(gedp, dp, &intern);
}
