#pragma once
// Shared helpers of the view drawing-state tests: a database written with the writing library,
// a context with its default view, the database mirror and the view's drawing state.

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <geocmd/dbi_state.h>
#include "dbi_state/dbi_state_private.h"
#include <zv/scene_obj.h>
#include <zv/view_set.h>
#include <zv/vlist.h>
#include <zv/view.h>

#include "../drawing_fixture.h"

namespace view_state_test {

// Drawing settings of a mode with the view library's defaults.
inline zv_obj_settings settings(int mode, bool mixed = false) {
    zv_obj_settings s{};
    s.draw_mode = mode;
    s.transparency = 1.0;
    s.line_width = 1;
    s.mixed_modes = mixed ? 1 : 0;
    return s;
}

// Releases the scene objects of the context's views and the vector-list chunks they returned
// to the view set, which releasing the views and the set leaves behind.
inline void release_view_objects(struct ged *gedp) {
    if (!gedp) return;
    zv_clear(gedp->ged_current_view, 0);
    if (gedp->ged_views.i) zv_vlist_cleanup(&gedp->ged_views.i->vlfree);
}

// The database is filled by the test first; start() then builds the mirror over it.
class VwStateTest : public ::testing::Test {
  protected:
    void start() {
        ctx_ = std::make_unique<Context>(db_.dbip());
        s_ = std::make_unique<DbiState>(ctx_->get());
        view_ = ctx_->get()->ged_current_view;
        views_ = {view_};
        vs_ = s_->get_view_state(view_);
    }
    void TearDown() override {
        s_.reset();
        if (ctx_) release_view_objects(ctx_->get());
        ctx_.reset();
    }

    // Stages the path texts and redraws with the settings (no autoview).
    int draw(std::initializer_list<const char *> paths, zv_obj_settings st) {
        for (const char *p : paths) vs_->add_path(p);
        return vs_->redraw(&st, views_, 1);
    }
    int draw(const char *path, int mode, bool mixed = false) {
        return draw({path}, settings(mode, mixed));
    }

    unsigned long long phash(const char *path) {
        std::vector<unsigned long long> p = s_->digest_path(path);
        return s_->path_hash(p, 0);
    }
    // The scene object drawing a path in a mode, or null.
    struct zv_scene_obj *object(const char *path, int mode) {
        auto it = vs_->scene_objs.find(phash(path));
        if (it == vs_->scene_objs.end()) return nullptr;
        auto mo = it->second.find(mode);
        return mo == it->second.end() ? nullptr : mo->second;
    }
    // The number of database objects in the view's table.
    int64_t view_objects() {
        struct zu_ptbl *t = zv_view_objs(view_, ZV_DB_OBJS);
        return t ? t->count : 0;
    }
    std::vector<std::string> listed(int mode, bool collapsed) {
        return vs_->list_drawn_paths(mode, collapsed);
    }

    LogCapture log_;
    CacheFolder cache_;
    TestDb db_;
    std::unique_ptr<Context> ctx_;
    std::unique_ptr<DbiState> s_;
    struct zview *view_ = nullptr;
    std::unordered_set<struct zview *> views_;
    ZViewState *vs_ = nullptr;
};

using Paths = std::vector<std::string>;

}  // namespace view_state_test
