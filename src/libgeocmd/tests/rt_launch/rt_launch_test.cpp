// Ray-trace children: the view script, the eye point, starting a child and driving its output
// through a host's I/O hooks to its end, and the wait-status texts.

#include <stdio.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <geocmd/display_list.h>
#include <geocmd/rt_launch.h>
#include <tracer/anim.h>
#include <tracer/fullpath.h>
#include <zu/process.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include "drawing_fixture.h"
#include "ged_launch_private.h"
#include "install_tree.h"

namespace {

void free_path_data(struct zv_scene_obj *s) {
    auto *d = static_cast<ged_zv_data *>(s->user_data);
    if (!d) return;
    db_free_full_path(&d->path);
    zu_free(d, "test ged_zv_data");
    s->user_data = nullptr;
}

std::string fmt(const char *format, double a, double b = 0, double c = 0, double d = 0) {
    char buf[512];
    snprintf(buf, sizeof(buf), format, a, b, c, d);
    return buf;
}

// a = {b}, c = {b}: b is drawn through two paths. "x;y" and "p\nq" have names that a view
// script cannot carry.
class RtScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char *n : {"b", "x;y", "p\nq"}) db_.box(n);
        db_.comb("a", {{"b"}});
        db_.comb("c", {{"b"}});
        ctx_ = std::make_unique<Context>(db_.dbip());
        struct zview *v = view();
        v->gv_size = 10.0;
        v->gv_perspective = 0.0;
        std::memcpy(v->gv_rotation, zn_mat_identity, sizeof(mat_t));
        std::memcpy(v->gv_center, zn_mat_identity, sizeof(mat_t));
        // View centre (1, 2, 3).
        v->gv_center[3] = -1.0;
        v->gv_center[7] = -2.0;
        v->gv_center[11] = -3.0;
    }
    void TearDown() override {
        struct zu_list *hd = ged_dl(gedp());
        while (hd && !ZU_LIST_IS_EMPTY(hd)) {
            auto *gdlp = reinterpret_cast<struct display_list *>(hd->forw);
            const std::string path = zu_vls_cstr(&gdlp->dl_pathname);
            dl_erasePathFromDisplay(gedp(), path.c_str(), 0);
        }
        ctx_.reset();
    }
    struct ged *gedp() const { return ctx_->get(); }
    struct zview *view() const { return gedp()->ged_current_view; }

    // Draws path as one display-list entry with one object of the given centre and size.
    void draw(const char *path, const point_t centre = nullptr, double size = 0.0) {
        struct display_list *gdlp = dl_addToDisplay(ged_dl(gedp()), db_.dbip(), path);
        ASSERT_NE(gdlp, nullptr) << path;
        struct zv_scene_obj *s = zv_obj_get(view(), ZV_DB_OBJS);
        auto *d = static_cast<ged_zv_data *>(zu_calloc(1, sizeof(ged_zv_data), "test ged_zv_data"));
        db_full_path_init(&d->path);
        ASSERT_EQ(db_string_to_path(&d->path, db_.dbip(), path), 0) << path;
        d->gdlp = gdlp;
        s->user_data = d;
        s->free_callback = free_path_data;
        if (centre) {
            for (int i = 0; i < 3; ++i) s->center[i] = centre[i];
        }
        s->size = size;
        zu_list_insert(&gdlp->dl_head_scene_obj, &s->l);
    }
    void animate(std::vector<const char *> words) {
        ASSERT_EQ(db_parse_anim(db_.dbip(), static_cast<int>(words.size()), words.data()), 0);
    }

    std::string script(int argc, std::vector<const char *> names = {}) {
        char *text = nullptr;
        size_t len = 0;
        FILE *fp = open_memstream(&text, &len);
        vect_t eye = {4.0, 5.0, 6.0};
        _ged_rt_write(gedp(), fp, eye, argc, names.data());
        fclose(fp);
        std::string out(text, len);
        free(text);
        return out;
    }
    static std::string head() {
        return fmt("viewsize %.14e;\n", 10.0) +
               fmt("orientation %.14e %.14e %.14e %.14e;\n", 0.0, 0.0, 0.0, 1.0) +
               fmt("eye_pt %.14e %.14e %.14e;\n", 4.0, 5.0, 6.0) + "start 0; clean;\n";
    }

    CacheFolder cache_;
    TestDb db_;
    std::unique_ptr<Context> ctx_;
};

TEST_F(RtScriptTest, ObjectCountChoosesTheDrawLines) {
    draw("/a/b");
    struct Case {
        const char *name;
        int argc;
        std::vector<const char *> names;
        std::string body;
    } cases[] = {
        {"negative: no draw lines, no prep", -1, {}, ""},
        {"zero: the drawn paths", 0, {}, "draw /a/b;\nprep;\n"},
        {"names in order", 2, {"c", "a"}, "draw c;\ndraw a;\nprep;\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(script(c.argc, c.names), head() + c.body + "end;\n");
    }
}

TEST_F(RtScriptTest, NothingDrawnPutsPrepRightAfterStart) {
    EXPECT_EQ(script(0), head() + "prep;\nend;\n");
}

TEST_F(RtScriptTest, AnimationOfAnObjectOnTwoPathsIsWrittenOnce) {
    draw("/a/b");
    draw("/c/b");
    animate({"anim", "/a/b", "color", "255", "0", "0"});
    EXPECT_EQ(script(0), head() + "draw /a/b;\ndraw /c/b;\nprep;\nanim /a/b color 255 0 0;\nend;\n");
    // The marks are cleared again: a second script holds the animation as well.
    EXPECT_NE(script(-1).find("anim /a/b color 255 0 0;\n"), std::string::npos);
}

TEST_F(RtScriptTest, NamesThatCouldAddDirectivesAreSkipped) {
    draw("/a/b");
    draw("/x;y");
    draw("/p\nq");
    animate({"anim", "/x;y", "color", "1", "2", "3"});
    LogCapture log;
    EXPECT_EQ(script(0), head() + "draw /a/b;\nprep;\nend;\n");
    EXPECT_TRUE(log.has("_ged_rt_write: skipping /x;y, not usable in a view script\n"));
    EXPECT_TRUE(log.has("_ged_rt_write: skipping x;y, not usable in a view script\n"));
    EXPECT_TRUE(log.has("_ged_rt_write: skipping p\nq, not usable in a view script\n"));

    log.clear();
    EXPECT_EQ(script(3, {"a", "evil; draw x", "t\x7f"}), head() + "draw a;\nprep;\nend;\n");
    EXPECT_TRUE(log.has("skipping evil; draw x, not usable"));
}

TEST_F(RtScriptTest, EyePoint) {
    vect_t eye;
    // Nothing drawn: one view size from the centre along the viewing axis.
    _ged_rt_set_eye_model(gedp(), eye);
    EXPECT_DOUBLE_EQ(eye[0], 1.0);
    EXPECT_DOUBLE_EQ(eye[1], 2.0);
    EXPECT_DOUBLE_EQ(eye[2], 13.0);

    // An object centred in the view: the length of its box diagonal from the centre.
    const point_t centre = {1.0, 2.0, 3.0};
    draw("/a/b", centre, 2.0);
    _ged_rt_set_eye_model(gedp(), eye);
    EXPECT_DOUBLE_EQ(eye[0], 1.0);
    EXPECT_DOUBLE_EQ(eye[1], 2.0);
    EXPECT_DOUBLE_EQ(eye[2], 3.0 + 4.0 * std::sqrt(3.0));

    // In perspective: the view's own eye, (0, 0, 1) of view space taken to model space.
    view()->gv_perspective = 30.0;
    std::memcpy(view()->gv_view2model, zn_mat_identity, sizeof(mat_t));
    view()->gv_view2model[3] = 5.0;
    view()->gv_view2model[7] = 6.0;
    view()->gv_view2model[11] = 7.0;
    view()->gv_view2model[15] = 2.0;
    _ged_rt_set_eye_model(gedp(), eye);
    EXPECT_DOUBLE_EQ(eye[0], 2.5);
    EXPECT_DOUBLE_EQ(eye[1], 3.0);
    EXPECT_DOUBLE_EQ(eye[2], 4.0);
}

TEST(RtWaitStatus, DescribesTheStatus) {
    struct Case {
        int status;
        const char *text;
    } cases[] = {
        {0, "Normal exit\n"},
        {0x0100, "Abnormal exit x100, return (exit) code = 1"},
        {0x8b, "Abnormal exit x8b, core dumped, terminating signal = 11"},
        {0x0f, "Abnormal exit xf, terminating signal = 15"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        struct zu_vls out = ZU_VLS_EMPTY;
        _ged_wait_status(&out, c.status);
        EXPECT_STREQ(zu_vls_cstr(&out), c.text);
        zu_vls_free(&out);
    }
}

// A host's I/O hooks: they record the registrations and keep the watch flags.
struct Host {
    std::vector<int> created;
    std::vector<int> deleted;
    std::vector<std::string> output;
    int ends = 0;
    int end_aborted = -1;
};
Host *g_host = nullptr;
int g_notified = -1;

void host_create(struct ged_subprocess *p, int stream, ged_io_func_t, void *) {
    g_host->created.push_back(stream);
    (stream == 1 ? p->stdout_watched : stream == 2 ? p->stderr_watched : p->stdin_watched) = 1;
}
void host_delete(struct ged_subprocess *p, int stream) {
    g_host->deleted.push_back(stream);
    (stream == 1 ? p->stdout_watched : stream == 2 ? p->stderr_watched : p->stdin_watched) = 0;
}
void host_output(struct ged *, char *text) { g_host->output.emplace_back(text); }
void host_end(int, const char **, int *aborted, void *data) {
    auto *host = static_cast<Host *>(data);
    host->ends++;
    host->end_aborted = *aborted;
}
void host_notify(int aborted) { g_notified = aborted; }

void no_child(struct zu_process **pinfo, const char **, int) { *pinfo = nullptr; }

class RtRunTest : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        g_host = &host_;
        g_notified = -1;
        gedp_->ged_create_io_handler = host_create;
        gedp_->ged_delete_io_handler = host_delete;
        ged_dl_notify_func_set(gedp_, host_notify);
        stub_ = tree_.install("stub_rt", "stub_rt");
    }
    void TearDown() override {
        ged_subprocesses_terminate(gedp_);
        GedWithDb::TearDown();
        g_host = nullptr;
    }
    int run(std::vector<const char *> cmd, int stdout_is_txt, int *pid = nullptr) {
        const char *names[] = {"sph.s"};
        return _ged_run_rt(gedp_, static_cast<int>(cmd.size()), cmd.data(), 1, names,
                           stdout_is_txt, pid, host_end, &host_);
    }
    // Calls the output handler as a host's event loop would, until the child is finished.
    void drive() {
        ASSERT_EQ(gedp_->ged_subprocesses.count, 1);
        void *rrp = ZU_PTBL_GET(&gedp_->ged_subprocesses, 0);
        for (int k = 0; k < 1000 && gedp_->ged_subprocesses.count > 0; ++k)
            _ged_rt_output_handler(rrp, 0);
        EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
    }
    void run_to_end();
    std::string all_output() const {
        std::string out;
        for (const std::string &s : host_.output) out += s;
        return out;
    }

    geocmd_test::InstallTree tree_;
    std::string stub_;
    Host host_;
};

// Runs the stand-in with the output hook and drives it to its end.
void RtRunTest::run_to_end() {
    gedp_->ged_output_handler = host_output;
    geocmd_test::LogCapture log;
    int pid = 0;
    ASSERT_EQ(run({stub_.c_str()}, 1, &pid), GED_OK);
    EXPECT_GT(pid, 0);
    EXPECT_EQ(host_.created, (std::vector<int>{2, 1}));
    auto *rrp = static_cast<ged_subprocess *>(ZU_PTBL_GET(&gedp_->ged_subprocesses, 0));
    EXPECT_EQ(rrp->magic, GED_SUBPROCESS_MAGIC);
    EXPECT_EQ(rrp->context, gedp_);
    EXPECT_EQ(zu_process_pid(rrp->process), pid);
    drive();
    const std::string out = all_output();
    EXPECT_NE(out.find("start 0; clean;\ndraw sph.s;\nprep;\nend;\n"), std::string::npos);
    EXPECT_NE(out.find("stub_rt: done\n"), std::string::npos);
    EXPECT_TRUE(geocmd_test::result_of(gedp_).empty());
    EXPECT_NE(log.text().find("Raytrace complete.\n"), std::string::npos);
    EXPECT_EQ(host_.ends, 1);
    EXPECT_EQ(host_.end_aborted, 0);
    EXPECT_EQ(g_notified, 0);
}

TEST_F(RtRunTest, ChildGetsTheScriptAndItsOutputReachesTheHost) {
    run_to_end();
}

// With the drawing state a host stops watching one stream per drained call; the call that
// stops the last one finishes the child, which used to stay until the context closed.
TEST_F(RtRunTest, DrawingStateFinishesTheChildOnceItsStreamsAreDrained) {
    gedp_->ged_new_draw = 1;
    run_to_end();
    EXPECT_EQ(host_.deleted, (std::vector<int>{1, 2}));
}

TEST_F(RtRunTest, WithoutOutputHookTheTextGoesToTheResult) {
    gedp_->ged_delete_io_handler = nullptr;
    ASSERT_EQ(run({stub_.c_str()}, 0), GED_OK);
    EXPECT_EQ(host_.created, (std::vector<int>{2}));
    drive();
    EXPECT_EQ(geocmd_test::result_of(gedp_), "stub_rt: done\n");
}

TEST_F(RtRunTest, MissingProgramFailsAndRecordsNothing) {
    int pid = 0;
    EXPECT_EQ(run({"/nonexistent/rt_program", "-s512"}, 0, &pid), GED_ERROR);
    EXPECT_EQ(pid, -1);
    EXPECT_EQ(geocmd_test::result_of(gedp_), "program not found: /nonexistent/rt_program\n");
    EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
    EXPECT_TRUE(host_.created.empty());
}

TEST_F(RtRunTest, NoChildCreatedReportsTheCommandAndRecordsNothing) {
    ged_rt_spawn_func old = _ged_rt_set_spawn(no_child);
    int pid = 0;
    EXPECT_EQ(run({stub_.c_str(), "-s512"}, 1, &pid), GED_ERROR);
    _ged_rt_set_spawn(old);
    EXPECT_EQ(pid, -1);
    EXPECT_EQ(geocmd_test::result_of(gedp_),
              "\nunable to successfully launch subprocess: " + stub_ + " -s512 \n");
    EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
    EXPECT_TRUE(host_.created.empty());
}

TEST_F(RtRunTest, KilledChildEndsAborted) {
    ASSERT_EQ(run({stub_.c_str(), "--sleep", "30"}, 1), GED_OK);
    auto *rrp = static_cast<ged_subprocess *>(ZU_PTBL_GET(&gedp_->ged_subprocesses, 0));
    zu_pid_terminate(zu_process_pid(rrp->process));
    geocmd_test::LogCapture log;
    drive();
    EXPECT_NE(log.text().find("Raytrace aborted.\n"), std::string::npos);
    EXPECT_EQ(host_.end_aborted, 1);
    EXPECT_EQ(g_notified, 1);
}

using RtRunDeathTest = RtRunTest;

TEST_F(RtRunDeathTest, RecordWithBadMagicIsFatal) {
    ged_subprocess fake = {};
    fake.magic = 0x12345678;
    fake.context = gedp_;
    EXPECT_EXIT(_ged_rt_output_handler(&fake, 0), testing::ExitedWithCode(12), "ged subprocess");
    // Without a record or a context there is nothing to do.
    _ged_rt_output_handler(nullptr, 0);
    fake.context = nullptr;
    _ged_rt_output_handler(&fake, 0);
}

}  // namespace
