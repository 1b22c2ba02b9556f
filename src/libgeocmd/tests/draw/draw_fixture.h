#pragma once
// Helpers of the scene-object drawing and path gather tests: a view in a set of its own, scene
// objects drawing one database object, and a summary of what a vector-list chain holds.

#include <string.h>

#include <geocmd/draw.h>
#include <tracer/fullpath.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include "../drawing_fixture.h"

namespace draw_test {

// A view in a set of its own that puts back its scene objects when the test ends.
class SetView {
  public:
    SetView() {
        memset(&v_, 0, sizeof(v_));
        memset(&set_, 0, sizeof(set_));
        zv_set_init(&set_);
        zv_init(&v_, &set_);
        zv_set_add_view(&set_, &v_);
        zu_vls_strcpy(&v_.gv_name, "V");
        v_.gv_width = 512;
        v_.gv_height = 512;
        scale(100.0);
        view_box(0.0, 1000.0);
    }
    ~SetView() {
        zv_clear(&v_, 0);
        zv_set_rm_view(&set_, &v_);
        zv_vlist_cleanup(&v_.gv_objs.vlfree);
        zv_free(&v_);
        zv_vlist_cleanup(&set_.i->vlfree);
        zv_set_free(&set_);
    }
    SetView(const SetView &) = delete;
    SetView &operator=(const SetView &) = delete;

    zview *v() { return &v_; }
    zv_settings *settings() { return v_.gv_settings ? v_.gv_settings : &v_.gv_local_settings; }

    // Sets the view scale (half the view size) and updates the view.
    void scale(fastf_t s) {
        v_.gv_scale = s;
        v_.gv_size = 2.0 * s;
        v_.gv_isize = 1.0 / v_.gv_size;
        zv_update(&v_);
    }
    // Moves the view centre to the model point p.
    void center(const point_t p) {
        MAT_DELTAS(v_.gv_center, -p[0], -p[1], -p[2]);
        zv_update(&v_);
    }

    // The oriented box of the view volume: an axis-aligned cube about (c, c, c).
    void view_box(fastf_t c, fastf_t half) {
        VSETALL(v_.gv_obb_center, c);
        VSET(v_.gv_obb_extent1, half, 0, 0);
        VSET(v_.gv_obb_extent2, 0, half, 0);
        VSET(v_.gv_obb_extent3, 0, 0, half);
    }

  private:
    zview v_;
    zview_set set_;
};

// What a chain of drawing commands holds.
struct Chain {
    size_t lines = 0;   // line moves and draws
    size_t shaded = 0;  // polygon and triangle commands
    size_t points = 0;  // point commands
    size_t total() const { return lines + shaded + points; }
};

inline Chain chain_of(const struct zu_list *head) {
    Chain c;
    if (!head->forw) return c;
    for (const struct zu_list *l = head->forw; l != head; l = l->forw) {
        const auto *vp = reinterpret_cast<const zv_vlist *>(l);
        for (size_t i = 0; i < vp->nused; i++) {
            const int cmd = vp->cmd[i];
            if (cmd == ZV_VLIST_LINE_MOVE || cmd == ZV_VLIST_LINE_DRAW)
                c.lines++;
            else if (cmd >= ZV_VLIST_POLY_START && cmd <= ZV_VLIST_TRI_VERTNORM)
                c.shaded++;
            else if (cmd == ZV_VLIST_POINT_DRAW)
                c.points++;
        }
    }
    return c;
}

// Bounds of the points of a chain.
inline void chain_bounds(const struct zu_list *head, point_t lo, point_t hi) {
    VSETALL(lo, INFINITY);
    VSETALL(hi, -INFINITY);
    for (const struct zu_list *l = head->forw; l != head; l = l->forw) {
        const auto *vp = reinterpret_cast<const zv_vlist *>(l);
        for (size_t i = 0; i < vp->nused; i++)
            if (vp->cmd[i] != ZV_VLIST_POLY_START && vp->cmd[i] != ZV_VLIST_TRI_START &&
                vp->cmd[i] != ZV_VLIST_POLY_VERTNORM && vp->cmd[i] != ZV_VLIST_TRI_VERTNORM)
                VMINMAX(lo, hi, vp->pt[i]);
    }
}

// A one-element full path of dp in a new record, freed by free_draw_data.
inline struct db_full_path *new_path(struct directory *dp) {
    auto *fp = static_cast<struct db_full_path *>(zu_malloc(sizeof(struct db_full_path), "draw fullpath"));
    db_full_path_init(fp);
    db_add_node_to_full_path(fp, dp);
    return fp;
}

// A shared database object of view v drawing dp in draw mode `mode`, with draw data.
inline zv_scene_obj *db_object(zview *v, struct rt_wdb *wdbp, struct directory *dp, int mode,
                               zv_mesh_lod_context *mesh_c = nullptr) {
    zv_scene_obj *s = zv_obj_get(v, ZV_DB_OBJS);
    zu_vls_strcpy(&s->name, dp->d_namep);
    s->dp = dp;
    s->fullpath = new_path(dp);
    auto *d = static_cast<draw_update_data_t *>(zu_calloc(1, sizeof(draw_update_data_t), "draw_update_data_t"));
    d->dbip = wdbp->wdb_dbip;
    d->fp = s->fullpath;
    d->tol = &wdbp->wdb_tol;
    d->ttol = &wdbp->wdb_ttol;
    d->mesh_c = mesh_c;
    s->draw_data = d;
    s->free_callback = free_draw_data;
    s->settings->draw_mode = mode;
    return s;
}

}  // namespace draw_test
