#pragma once
// Shared helpers of the ray-trace command tests: a host whose I/O hooks watch the children's
// streams in a poll loop, and a context on a small database with objects drawn either in the
// display list or through the drawing state, with the stand-in programs installed.

#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <dbwrite/wdb.h>
#include <geocmd/dbi_state.h>
#include <geocmd/display_list.h>
#include <geocmd/rt_launch.h>
#include <tracer/db.h>
#include <zn/mat.h>
#include <zu/process.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include "../drawing_fixture.h"
#include "../install_tree.h"
#include "ged_launch_private.h"
#include "ged_private.h"
#include "ged_rt_private.h"

namespace rt_cmds_test {

// An application's event loop: the I/O hook adds a watch, the release hook drops it, and
// run() calls the handlers of readable streams until nothing is watched. A child whose last
// watch was dropped while its record stays registered gets one final call with mask -1.
class PollHost {
  public:
    struct Watch {
        ged_subprocess *p;
        int stream;
        ged_io_func_t f;
        void *data;
    };
    void install(struct ged *gedp, bool with_release = true) {
        gedp->ged_io_data = this;
        gedp->ged_create_io_handler = create;
        gedp->ged_delete_io_handler = with_release ? release : nullptr;
    }
    /// Runs the loop for at most `seconds`; false when watches are left at the end.
    bool run(struct ged *gedp, double seconds = 20.0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!watches.empty() && std::chrono::steady_clock::now() < until) {
            std::vector<pollfd> fds;
            for (const Watch &w : watches) {
                fds.push_back({zu_process_fileno(w.p->process, w.stream), POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), 100) <= 0) continue;
            const std::vector<Watch> ready = [&] {
                std::vector<Watch> r;
                for (size_t k = 0; k < fds.size(); ++k) {
                    if (fds[k].revents) r.push_back(watches[k]);
                }
                return r;
            }();
            for (const Watch &w : ready) {
                if (!watched(w)) continue;
                calls++;
                w.f(w.data, w.stream);
                finish_dropped(gedp, w);
            }
        }
        return watches.empty();
    }
    std::vector<Watch> watches;
    std::vector<int> created, released;
    int calls = 0, final_calls = 0;

  private:
    static PollHost *of(ged_subprocess *p) { return static_cast<PollHost *>(p->context->ged_io_data); }
    static int *flag(ged_subprocess *p, int stream) {
        return stream == 0 ? &p->stdin_watched : stream == 1 ? &p->stdout_watched : &p->stderr_watched;
    }
    static void create(ged_subprocess *p, int stream, ged_io_func_t f, void *data) {
        PollHost *h = of(p);
        h->watches.push_back({p, stream, f, data});
        h->created.push_back(stream);
        *flag(p, stream) = 1;
    }
    static void release(ged_subprocess *p, int stream) {
        PollHost *h = of(p);
        h->released.push_back(stream);
        auto &v = h->watches;
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](const Watch &w) { return w.p == p && w.stream == stream; }),
                v.end());
        *flag(p, stream) = 0;
    }
    bool watched(const Watch &w) const {
        return std::any_of(watches.begin(), watches.end(), [&](const Watch &x) {
            return x.p == w.p && x.stream == w.stream;
        });
    }
    // The record may already be freed: it is only compared with the registered ones.
    void finish_dropped(struct ged *gedp, const Watch &w) {
        for (const Watch &x : watches) {
            if (x.p == w.p) return;
        }
        for (int64_t k = 0; k < gedp->ged_subprocesses.count; ++k) {
            if (ZU_PTBL_GET(&gedp->ged_subprocesses, k) == w.p) {
                final_calls++;
                w.f(w.data, -1);
                return;
            }
        }
    }
};

// Boxes a, b and "x;y" (a name no script can carry) and a region r = s1 - s2 (spheres of
// radius 10 and 5 at the origin).
inline void fill_db(TestDb &db) {
    db.box("a");
    db.box("x;y");
    db.box("b", 2.0, 3.0);
    const point_t origin = {0, 0, 0};
    ASSERT_EQ(mk_sph(db.wdbp(), "s1", origin, 10.0), 0);
    ASSERT_EQ(mk_sph(db.wdbp(), "s2", origin, 5.0), 0);
    db.comb("r", {{"s1"}, {"s2", '-'}}, true);
}

// A context opened on a copy of the database, in display-list mode or (new_draw) with the
// drawing state, the stand-ins installed in a scratch installation tree.
class RtCmdTest : public ::testing::Test {
  protected:
    void open(bool new_draw = false) {
        {
            TestDb db("rt.g");
            fill_db(db);
            db.close();
            std::filesystem::copy_file(db.path(), path_);
        }
        gedp_ = ged_create();
        gedp_->ged_new_draw = new_draw ? 1 : 0;
        ASSERT_EQ(run({"open", path_.c_str()}), GED_OK);
        zu_vls_trunc(gedp_->ged_result, 0);
        struct zview *v = gedp_->ged_current_view;
        v->gv_size = 100.0;
        v->gv_scale = 50.0;
        v->gv_perspective = 0.0;
    }
    void SetUp() override { open(); }
    void TearDown() override {
        if (!gedp_) return;
        ged_subprocesses_terminate(gedp_);
        if (gedp_->ged_new_draw) {
            run({"close"});
            view_state_clear();
        }
        struct zu_list *hd = ged_dl(gedp_);
        while (hd && !ZU_LIST_IS_EMPTY(hd)) {
            auto *gdlp = reinterpret_cast<struct display_list *>(hd->forw);
            const std::string p = zu_vls_cstr(&gdlp->dl_pathname);
            dl_erasePathFromDisplay(gedp_, p.c_str(), 0);
        }
        ged_close(gedp_);
        gedp_ = nullptr;
    }
    void view_state_clear() {
        zv_clear(gedp_->ged_current_view, 0);
        if (gedp_->ged_views.i) zv_vlist_cleanup(&gedp_->ged_views.i->vlfree);
    }
    void reopen(bool new_draw) {
        TearDown();
        std::filesystem::remove(path_);
        open(new_draw);
    }
    int run(std::vector<const char *> words) { return geocmd_test::run(gedp_, words); }
    std::string result() const { return geocmd_test::result_of(gedp_); }

    // Draws the paths in the display list, or through the drawing state.
    void draw(std::initializer_list<const char *> paths) {
        if (gedp_->ged_new_draw) {
            ZViewState *vs = gedp_->dbi_state->get_view_state(gedp_->ged_current_view);
            for (const char *p : paths) vs->add_path(p);
            zv_obj_settings st{};
            st.transparency = 1.0;
            st.line_width = 1;
            std::unordered_set<struct zview *> views = {gedp_->ged_current_view};
            vs->redraw(&st, views, 1);
            return;
        }
        for (const char *p : paths) {
            struct display_list *gdlp = dl_addToDisplay(ged_dl(gedp_), gedp_->dbip, p);
            ASSERT_NE(gdlp, nullptr) << p;
        }
    }
    // The stand-in installed in bin/ under each name.
    void install(std::initializer_list<const char *> names) {
        for (const char *n : names) tree_.install("stub_child", n);
    }
    // The record of each stand-in run: its words up to "stdin:", then its standard input.
    struct Run {
        std::vector<std::string> argv;
        std::string input;
    };
    std::vector<Run> runs() const {
        std::vector<Run> out;
        Run cur;
        bool in_input = false;
        for (const std::string &line : tree_.recorded()) {
            if (line == "--") {
                out.push_back(cur);
                cur = Run();
                in_input = false;
            } else if (!in_input && line == "stdin:") {
                in_input = true;
            } else if (in_input) {
                cur.input += line + "\n";
            } else {
                cur.argv.push_back(line);
            }
        }
        return out;
    }
    // Waits up to five seconds for n records.
    std::vector<Run> runs_eventually(size_t n) const {
        for (int k = 0; k < 500; ++k) {
            std::vector<Run> r = runs();
            if (r.size() >= n) return r;
            usleep(10000);
        }
        return runs();
    }

    geocmd_test::InstallTree tree_;
    CacheFolder cache_;
    TempFolder folder_;
    std::string path_ = folder_.file("rt.g");
    ged *gedp_ = nullptr;
    PollHost host_;
};

}  // namespace rt_cmds_test
