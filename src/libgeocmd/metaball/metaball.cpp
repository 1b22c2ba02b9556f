// The metaball point commands: metaball_move_pnt moves a control point and
// mouse_add_metaball_pnt adds one at a screen position (at the view depth of the last point),
// both in the frame of a path's top object; metaball_delete_pnt removes one.

#include <cstddef>
#include <cstdio>

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/metaball.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include "ged_objxform_private.h"
#include "ged_ptedit_private.h"

namespace {

constexpr const char *kNotMetaball = "Object not a METABALL";

rt_metaball_internal *metaball_of(struct rt_db_internal *intern) {
    auto *mb = static_cast<rt_metaball_internal *>(intern->idb_ptr);
    RT_METABALL_CK_MAGIC(mb);
    if (mb->points.magic == 0) ZU_LIST_INIT(&mb->points);
    return mb;
}

int write_metaball(struct ged *gedp, struct directory *dp, struct rt_db_internal *intern,
                   const mat_t frame) {
    return _ged_ptedit_write(gedp, dp, intern, &metaball_of(intern)->points,
                             offsetof(wdb_metaball_pnt, position), frame);
}

constexpr const char *kKind = "metaball point";

}  // namespace

int ged_metaball_move_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    ged_ptedit_args a;
    int ret = _ged_ptedit_index_open(gedp, argc, argv, "[-r] metaball seg_i pt", true, kKind, &a);
    if (ret != GED_OK) return ret;
    struct directory *dp = a.dp;
    const char **args = a.args;
    const int index = a.index;

    struct rt_db_internal intern;
    mat_t frame;
    if (_ged_ptedit_read(gedp, args[0], ID_METABALL, kNotMetaball, &intern, frame) != GED_OK)
        return GED_ERROR;
    rt_metaball_internal *mb = metaball_of(&intern);
    wdb_metaball_pnt *mp = rt_metaball_get_pt_i(mb, index);
    if (!mp) {
        rt_db_free_internal(&intern);
        return _ged_ptedit_bad_index(gedp, argv[0], kKind, args[1]);
    }
    if (a.relative) VADD2(a.pt, a.pt, mp->position);
    VMOVE(mp->position, a.pt);
    return write_metaball(gedp, dp, &intern, frame);
}

int ged_mouse_add_metaball_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    static const ged_ptedit_form kForm = {"metaball pt", 3, 0, false, true};
    struct directory *dp = nullptr;
    bool relative;
    const char **args;
    int ret = _ged_ptedit_open(gedp, argc, argv, kForm, &dp, &relative, &args);
    if (ret != GED_OK) return ret;
    point_t screen;
    if (_ged_ptedit_point(gedp, argv[0], args[1], screen) != GED_OK) return GED_ERROR;

    struct rt_db_internal intern;
    mat_t frame;
    if (_ged_ptedit_read(gedp, args[0], ID_METABALL, kNotMetaball, &intern, frame) != GED_OK)
        return GED_ERROR;
    rt_metaball_internal *mb = metaball_of(&intern);

    // A metaball without points has no last point to take the depth from: depth 0
    const fastf_t *reference = nullptr;
    if (!ZU_LIST_IS_EMPTY(&mb->points))
        reference = reinterpret_cast<const wdb_metaball_pnt *>(mb->points.back)->position;
    auto *mp = static_cast<wdb_metaball_pnt *>(
        zu_calloc(1, sizeof(wdb_metaball_pnt), "wdb_metaball_pnt"));
    mp->l.magic = WDB_METABALLPT_MAGIC;
    mp->type = 0;
    mp->field_strength = 1.0;
    mp->blobbiness = 1.0;
    _ged_ptedit_screen_point(gedp, screen, reference, mp->position);
    zu_list_insert(&mb->points, &mp->l);
    return write_metaball(gedp, dp, &intern, frame);
}

int ged_metaball_delete_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    ged_ptedit_args a;
    int ret = _ged_ptedit_index_open(gedp, argc, argv, "metaball pt_i", false, kKind, &a);
    if (ret != GED_OK) return ret;
    struct directory *dp = a.dp;
    const char **args = a.args;
    const int index = a.index;

    struct rt_db_internal intern;
    if (_ged_ptedit_read_plain(gedp, argv[0], args[0], dp, ID_METABALL, "METABALL", &intern) != GED_OK)
        return GED_ERROR;
    rt_metaball_internal *mb = metaball_of(&intern);
    wdb_metaball_pnt *mp = rt_metaball_get_pt_i(mb, index);
    if (!mp) {
        rt_db_free_internal(&intern);
        return _ged_ptedit_bad_index(gedp, argv[0], kKind, args[1]);
    }
    if (mb->points.forw == &mp->l && mb->points.back == &mp->l) {
        rt_db_free_internal(&intern);
        zu_vls_printf(gedp->ged_result, "%s: cannot delete last metaball point %d", argv[0],
                      index);
        return GED_ERROR;
    }
    zu_list_dequeue(&mp->l);
    zu_free(mp, "wdb_metaball_pnt");
    return _ged_ptedit_put(gedp, dp, &intern);
}
