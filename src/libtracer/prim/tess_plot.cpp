// Drawing a scene object from its database object for the shaded, evaluated and point draw
// modes: the object is read, the scene object's old chunks are recycled, and the drawing is
// made through the row of the object's type (its tessellation, plot and adaptive-plot slots) or
// by sampling its surface.

#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/sample.h>
#include <topomesh/nmg.h>
#include <topomesh/nmg_mk.h>
#include <topomesh/nmg_vlist.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

namespace {

// Draw modes of a scene object's settings read here.
constexpr int kModeWireframe = 0;
constexpr int kModeShadedAll = 2;
constexpr int kModeEvaluated = 3;
constexpr int kModeHiddenLine = 4;
constexpr int kModePoints = 5;

// The view settings offer no adaptive-plot switch, so drawing through a row's adaptive plot
// is never chosen: every wireframe comes from the row's plain plot.
bool adaptive_plot_on(const zview *view) {
    (void)view;
    return false;
}

// Moves every chunk of `vhead` to the end of the free list `fl` (or, without one, frees them),
// leaving `vhead` an empty list.
void recycle_chunks(zu_list *vhead, zu_list *fl) {
    if (ZU_LIST_IS_EMPTY(vhead)) return;
    if (!fl) {
        // Nowhere to return them to: release them rather than drop them.
        zv_vlist_cleanup(vhead);
        return;
    }
    zu_list *first = vhead->forw;
    zu_list *last = vhead->back;
    // Splice first..last in before the free list's head, i.e. at its end.
    first->back = fl->back;
    fl->back->forw = first;
    last->forw = fl;
    fl->back = last;
    vhead->forw = vhead;
    vhead->back = vhead;
}

// The wireframe of `ip` into the scene object's chain; always 0.
int draw_wireframe(zv_scene_obj *s, rt_db_internal *ip, const zg_tess_tol *ttol,
                   const zn_tol *tol, const zview *view) {
    const rt_functab *ft = ip->idb_functab;
    if (view && adaptive_plot_on(view) && ft->ft_adaptive_plot) {
        ft->ft_adaptive_plot(&s->vlist, ip, tol, view, s->size);
        s->type_flags |= ZV_CSG_LOD;  // redrawn per view from now on
    } else if (ft->ft_plot) {
        ft->ft_plot(&s->vlist, ip, ttol, tol, s->view);
    }
    return 0;
}

// The object's tessellation drawn as polygons into the scene object's chain: 0, or -1 (logged)
// when the row cannot tessellate or the tessellation fails.
int draw_shaded(zv_scene_obj *s, rt_db_internal *ip, const zg_tess_tol *ttol, const zn_tol *tol) {
    const rt_functab *ft = ip->idb_functab;
    if (!ft->ft_tessellate) {
        zu_log("ERROR: tessellation support not available\n");
        return -1;
    }
    model *m = nmg_mm();
    nmgregion *r = nullptr;
    if (ft->ft_tessellate(&r, m, ip, ttol, tol) < 0) {
        nmg_km(m);
        zu_log("ERROR: tessellation failure\n");
        return -1;
    }
    NMG_CK_REGION(r);
    nmg_r_to_vlist(&s->vlist, r, NMG_STYLE_POLYGONS, s->vlfree ? s->vlfree : &rt_vlfree);
    nmg_km(m);
    return 0;
}

}  // namespace

extern "C" int rt_generic_tess_plot(struct zv_scene_obj *s, const struct directory *dp,
                                    struct db_i *dbip, const struct zg_tess_tol *ttol,
                                    const struct zn_tol *tol, const struct zview *view) {
    if (!s || !dp || !dbip) return 1;

    rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    if (rt_db_get_internal(&intern, dp, dbip, nullptr) < 0) return 1;
    if (!intern.idb_functab) {
        rt_db_free_internal(&intern);
        return 1;
    }

    ZU_CK_MAGIC(&s->vlist, ZU_LIST_HEAD_MAGIC, "zu_list");
    recycle_chunks(&s->vlist, s->vlfree);

    // A scene object without settings draws as a wireframe and has no mode to switch.
    int mode = s->settings ? s->settings->draw_mode : kModeEvaluated;
    int ret = 0;
    switch (mode) {
        case kModeShadedAll:
        case kModeHiddenLine:
            ret = draw_shaded(s, &intern, ttol, tol);
            if (ret < 0) {
                s->settings->draw_mode = kModeWireframe;
                ret = draw_wireframe(s, &intern, ttol, tol, view);
            }
            break;
        case kModePoints:
            ret = rt_sample_pnts(s, &intern);
            break;
        case kModeEvaluated:
            ret = draw_wireframe(s, &intern, ttol, tol, view);
            break;
        default:
            s->settings->draw_mode = kModeWireframe;
            ret = draw_wireframe(s, &intern, ttol, tol, view);
            break;
    }

    s->stale = 1;
    rt_db_free_internal(&intern);
    return ret;
}
