#pragma once
// Shared helpers of the drawing-command tests: a database of boxes, spheres and meshes written
// with the writing library and a command context drawing it into its display list.

#include <memory>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <tracer/prim/bot.h>
#include <zv/scene_obj.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include "../../ged_private.h"
#include "../drawing_fixture.h"

namespace draw_cmds_test {

// A context drawing through its display list; the database is filled first, then start().
class DlTest : public ::testing::Test {
  protected:
    void start() { ctx_ = std::make_unique<Context>(db_.dbip()); }
    void TearDown() override {
        if (!ctx_) return;
        run({"zap"});
        zv_clear(gedp()->ged_current_view, 0);
        if (gedp()->ged_views.i) zv_vlist_cleanup(&gedp()->ged_views.i->vlfree);
        ctx_.reset();
    }
    struct ged *gedp() const { return ctx_->get(); }
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp(), words); }
    std::string result() const { return ctx_->result(); }
    struct zu_list *head() const { return gedp()->i->ged_gdp->gd_headDisplay; }

    // The path texts of the display-list entries, in order.
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        struct display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, head()) out.push_back(zu_vls_cstr(&gdlp->dl_pathname));
        return out;
    }
    // Every scene object of the display list, in order.
    std::vector<struct zv_scene_obj *> objects() const {
        std::vector<struct zv_scene_obj *> out;
        struct display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, head()) {
            struct zv_scene_obj *s;
            ZU_LIST_FOR(s, zv_scene_obj, &gdlp->dl_head_scene_obj) out.push_back(s);
        }
        return out;
    }
    static ged_zv_data *data(struct zv_scene_obj *s) {
        return static_cast<ged_zv_data *>(s->user_data);
    }
    static size_t line_draws(struct zv_scene_obj *s) {
        size_t n = 0;
        for (struct zu_list *c = s->vlist.forw; c != &s->vlist; c = c->forw) {
            auto *vp = reinterpret_cast<struct zv_vlist *>(c);
            for (size_t k = 0; k < vp->nused; k++)
                if (vp->cmd[k] == ZV_VLIST_LINE_DRAW) n++;
        }
        return n;
    }

    // A closed tetrahedron mesh.
    void bot(const std::string &name) {
        const fastf_t v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        const int f[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
        ASSERT_EQ(mk_bot(db_.wdbp(), name.c_str(), RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, 4, 4, v,
                         f, nullptr, nullptr),
                  0);
    }
    void sphere(const std::string &name, double r = 1.0) {
        const point_t c = {0, 0, 0};
        ASSERT_EQ(mk_sph(db_.wdbp(), name.c_str(), c, r), 0);
    }
    void region(const std::string &name, std::initializer_list<Member> members, int id = 1000,
                int air = 0, const unsigned char *rgb = nullptr) {
        struct zu_list head;
        ZU_LIST_INIT(&head);
        for (const Member &m : members) mk_addmember(m.name.c_str(), &head, m.mat, m.op);
        ASSERT_EQ(mk_comb(db_.wdbp(), name.c_str(), &head, 1, nullptr, nullptr, rgb, id, air, 0, 0,
                          0, 0, 0),
                  0);
    }

    LogCapture log_;
    TestDb db_;
    std::unique_ptr<Context> ctx_;
};

}  // namespace draw_cmds_test
