#pragma once
// Shared helpers of the display and capture command tests: a small database (a box "a" and
// its region "a.r") in a context drawing through its display list, pseudo-objects made of
// given segments, and "rec", the recording test back-end, attached to the current view.

#include <display/dm.h>
#include <display/fb.h>
#include <dlfcn.h>
#include <geocmd/display_list.h>
#include <tracer/plot.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/mime.h>
#include <zu/ptbl.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../../ged_display_cmds_private.h"
#include "../../ged_private.h"
#include "../drawing_fixture.h"

namespace display_cmds_test {

/// One segment of a pseudo-object, in model coordinates.
struct Segment {
    point_t a;
    point_t b;
};

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Standard-error text written while it lives (the transfer commands' file messages go there).
class StderrCapture {
  public:
    StderrCapture() { testing::internal::CaptureStderr(); }
    ~StderrCapture() {
        if (!done_) testing::internal::GetCapturedStderr();
    }
    std::string text() {
        done_ = true;
        return testing::internal::GetCapturedStderr();
    }

  private:
    bool done_ = false;
};

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.box("a", -1.0, 1.0);
        db_.comb("a.r", {{"a"}}, true);
        ctx_ = std::make_unique<Context>(db_.dbip());
        // A view of the square -1..1 seen from the front: model x, y are view x, y.
        struct zview *v = view();
        MAT_IDN(v->gv_rotation);
        MAT_IDN(v->gv_center);
        v->gv_scale = 1.0;
        v->gv_size = 2.0;
        v->gv_isize = 0.5;
        v->gv_perspective = 0;
        zv_update(v);
    }
    void TearDown() override {
        if (!ctx_) return;
        run({"zap"});
        // The display managers the tests attached or the commands made.
        struct zu_ptbl *views = zv_set_views(&gedp()->ged_views);
        for (int64_t k = 0; views && k < views->count; k++) {
            auto *v = static_cast<struct zview *>(ZU_PTBL_GET(views, k));
            if (v->gv_display) dm_close(static_cast<struct dm *>(v->gv_display));
            v->gv_display = nullptr;
        }
        zv_clear(view(), 0);
        if (gedp()->ged_views.i) zv_vlist_cleanup(&gedp()->ged_views.i->vlfree);
        ctx_.reset();
    }
    struct ged *gedp() const {
        return ctx_->get();
    }
    struct zview *view() const {
        return gedp()->ged_current_view;
    }
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp(), words); }
    std::string result() const { return ctx_->result(); }
    std::string file(const std::string &name) const { return folder_.file(name); }

    /// A pseudo-object drawing the segments (a move to a, a draw to b each) in a colour.
    void pseudo(const std::string &name, const std::vector<Segment> &segs, long rgb = 0xff0000) {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (const Segment &s : segs) {
            zv_vlist_append(&rt_vlfree, &head, s.a, ZV_VLIST_LINE_MOVE);
            zv_vlist_append(&rt_vlfree, &head, s.b, ZV_VLIST_LINE_DRAW);
        }
        ASSERT_EQ(invent_solid(gedp(), name.c_str(), &head, rgb, 1, 1.0, 0, 0), 0);
        zv_vlist_cleanup(&head);
    }

    /// Opens "rec" at the size and hangs it on the current view (or the given one). Its
    /// background slot keeps the colours, as a drawing back-end does.
    struct dm *rec(int width = 512, int height = 512, struct zview *on = nullptr) {
        static void *handle = dlopen(REC_PLUGIN, RTLD_NOW);
        EXPECT_NE(handle, nullptr) << dlerror();
        if (!handle) return nullptr;
        auto info =
            reinterpret_cast<const struct dm_plugin *(*)(void)>(dlsym(handle, "dm_plugin_info"));
        const struct dm *tmpl = info()->p;
        struct dm *dmp = tmpl->i->open(nullptr, nullptr, 0, nullptr);
        dmp->i->width = width;
        dmp->i->height = height;
        dmp->i->setBGColor = [](struct dm *d, unsigned char r1, unsigned char g1, unsigned char b1,
                                unsigned char r2, unsigned char g2, unsigned char b2) {
            d->i->bg[0][0] = r1, d->i->bg[0][1] = g1, d->i->bg[0][2] = b1;
            d->i->bg[1][0] = r2, d->i->bg[1][1] = g2, d->i->bg[1][2] = b2;
            return 0;
        };
        dm_set_pathname(dmp, "rec-0");
        (on ? on : view())->gv_display = dmp;
        return dmp;
    }
    /// The pixel at (x, y) of a framebuffer.
    static std::vector<int> pixel(struct fb *fbp, int x, int y) {
        unsigned char p[3] = {0, 0, 0};
        fb_read(fbp, x, y, p, 1);
        return {p[0], p[1], p[2]};
    }

    TestDb db_;
    TempFolder folder_;
    std::unique_ptr<Context> ctx_;
};

}  // namespace display_cmds_test
