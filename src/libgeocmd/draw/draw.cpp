// Scene-object drawing.
#include <geocmd/draw.h>

#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>

namespace {

struct directory *drawn_object(struct zv_scene_obj *s) {
    if (s->fullpath && s->fullpath->fp_len) return s->fullpath->fp_names[s->fullpath->fp_len - 1];
    return s->dp;
}

}  // namespace

extern "C" void free_draw_data(struct zv_scene_obj *s) {
    if (!s) return;
    if (s->fullpath) {
        db_free_full_path(s->fullpath);
        zu_free(s->fullpath, "draw fullpath");
        s->fullpath = nullptr;
    }
    if (s->draw_data) {
        zu_free(s->draw_data, "draw_update_data_t");
        s->draw_data = nullptr;
    }
}

// Plain wireframe of the drawn object; the mode-dependent drawing replaces this.
extern "C" void draw_scene(struct zv_scene_obj *s, struct zview *v) {
    if (!s || s->drawn) return;
    auto *d = static_cast<draw_update_data_t *>(s->draw_data);
    struct directory *dp = drawn_object(s);
    if (!d || !dp) return;
    struct rt_db_internal intern;
    if (rt_db_get_internal(&intern, dp, d->dbip, s->matrix) < 0) return;
    if (intern.idb_functab && intern.idb_functab->ft_plot) {
        intern.idb_functab->ft_plot(&s->vlist, &intern, d->ttol, d->tol, v);
        s->drawn = 1;
    }
    zv_scene_obj_bound(s, v);
    rt_db_free_internal(&intern);
}

extern "C" int csg_wireframe_update(struct zv_scene_obj *, struct zview *, int) { return 0; }
