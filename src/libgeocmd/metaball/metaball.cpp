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

int bad_index(struct ged *gedp, const char *cmd, const char *text) {
    zu_vls_printf(gedp->ged_result, "%s: bad metaball point index - %s", cmd, text);
    return GED_ERROR;
}

}  // namespace

int ged_metaball_move_pnt_core(struct ged *gedp, int argc, const char *argv[]) {
    static const ged_ptedit_form kForm = {"[-r] metaball seg_i pt", 0, 0, true, false};
    struct directory *dp = nullptr;
    bool relative;
    const char **args;
    int ret = _ged_ptedit_open(gedp, argc, argv, kForm, &dp, &relative, &args);
    if (ret != GED_OK) return ret;

    int index;
    if (sscanf(args[1], "%d", &index) != 1) return bad_index(gedp, argv[0], args[1]);
    point_t pt;
    if (_ged_ptedit_point(gedp, argv[0], args[2], pt) != GED_OK) return GED_ERROR;
    VSCALE(pt, pt, gedp->dbip->dbi_local2base);

    struct rt_db_internal intern;
    mat_t frame;
    if (_ged_ptedit_read(gedp, args[0], ID_METABALL, kNotMetaball, &intern, frame) != GED_OK)
        return GED_ERROR;
    rt_metaball_internal *mb = metaball_of(&intern);
    wdb_metaball_pnt *mp = rt_metaball_get_pt_i(mb, index);
    if (!mp) {
        rt_db_free_internal(&intern);
        return bad_index(gedp, argv[0], args[1]);
    }
    if (relative) VADD2(pt, pt, mp->position);
    VMOVE(mp->position, pt);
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
    static const ged_ptedit_form kForm = {"metaball pt_i", 3, 0, false, false};
    struct directory *dp = nullptr;
    bool relative;
    const char **args;
    int ret = _ged_ptedit_open(gedp, argc, argv, kForm, &dp, &relative, &args);
    if (ret != GED_OK) return ret;

    int index;
    if (sscanf(args[1], "%d", &index) != 1) return bad_index(gedp, argv[0], args[1]);

    struct rt_db_internal intern;
    if (_ged_ptedit_read_plain(gedp, argv[0], args[0], dp, ID_METABALL, "METABALL", &intern) != GED_OK)
        return GED_ERROR;
    rt_metaball_internal *mb = metaball_of(&intern);
    wdb_metaball_pnt *mp = rt_metaball_get_pt_i(mb, index);
    if (!mp) {
        rt_db_free_internal(&intern);
        return bad_index(gedp, argv[0], args[1]);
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
