#pragma once
// Test helper: a view (alone or in a set of its own) that puts back its scene objects and frees
// everything it allocated when the test ends.

#include <string.h>
#include <zn/vmath.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include <vector>

class OwnedView {
  public:
    // A view with a window of width x height pixels, in a set when in_set is true.
    OwnedView(bool in_set, int width = 0, int height = 0) {
        memset(&v_, 0, sizeof(v_));
        memset(&set_, 0, sizeof(set_));
        if (in_set) {
            zv_set_init(&set_);
            zv_init(&v_, &set_);
            zv_set_add_view(&set_, &v_);
        } else {
            zv_init(&v_, nullptr);
        }
        v_.gv_width = width;
        v_.gv_height = height;
        zv_update(&v_);
    }
    ~OwnedView() {
        zv_clear(&v_, 0);
        if (set_.i) zv_set_rm_view(&set_, &v_);
        zv_vlist_cleanup(&v_.gv_objs.vlfree);
        zv_free(&v_);
        if (set_.i) {
            zv_vlist_cleanup(&set_.i->vlfree);
            zv_set_free(&set_);
        }
    }
    OwnedView(const OwnedView &) = delete;
    OwnedView &operator=(const OwnedView &) = delete;

    zview *v() { return &v_; }
    zview_set *set() { return &set_; }

    // Sets the view scale (half the view size) and updates the view.
    void scale(fastf_t s) {
        v_.gv_scale = s;
        v_.gv_size = 2.0 * s;
        v_.gv_isize = 1.0 / v_.gv_size;
        zv_update(&v_);
    }

  private:
    zview v_;
    zview_set set_;
};

// Appends one vector-list command to a scene object.
inline void draw_cmd(zv_scene_obj *s, int cmd, fastf_t x, fastf_t y, fastf_t z) {
    point_t p = {x, y, z};
    zv_vlist_append(s->vlfree, &s->vlist, p, cmd);
}

// Commands of an object's vector list, in order.
struct VlistCmd {
    int cmd;
    fastf_t pt[3];
};

inline std::vector<VlistCmd> vlist_cmds(const zv_scene_obj *s) {
    std::vector<VlistCmd> out;
    for (const zu_list *l = s->vlist.forw; l && l != &s->vlist; l = l->forw) {
        const zv_vlist *c = reinterpret_cast<const zv_vlist *>(l);
        for (size_t i = 0; i < c->nused; i++)
            out.push_back({c->cmd[i], {c->pt[i][0], c->pt[i][1], c->pt[i][2]}});
    }
    return out;
}
