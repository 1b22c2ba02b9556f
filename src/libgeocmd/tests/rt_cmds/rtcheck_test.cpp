// rtcheck: the checker's command line and script, its overlap plot drawn as display-list
// objects or as the view object "rtcheck::", its report, and the cleanup in either order of
// the streams' ends.

#include <sys/ioctl.h>

#include <string>
#include <vector>

#include "rt_cmds_fixture.h"
#include "rtcheck/rtcheck_private.h"

using namespace rt_cmds_test;
using Words = std::vector<std::string>;

namespace {

class RtcheckTest : public RtCmdTest {
  protected:
    void SetUp() override {
        RtCmdTest::SetUp();
        host_.install(gedp_);
        install({"rtcheck"});
    }
    void use_drawing_state() {
        reopen(true);
        host_.install(gedp_);
    }
    int check(std::vector<const char *> words) {
        std::filesystem::remove(tree_.record());
        words.insert(words.begin(), "rtcheck");
        return run(words);
    }
    // The display-list entry of a path, or null.
    struct display_list *entry(const std::string &path) {
        struct display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, ged_dl(gedp_)) {
            if (path == zu_vls_cstr(&gdlp->dl_pathname)) return gdlp;
        }
        return nullptr;
    }
    size_t view_objects_named(const char *prefix) {
        size_t n = 0;
        struct zu_ptbl *objs = zv_view_objs(gedp_->ged_current_view, ZV_VIEW_OBJS);
        for (int64_t k = 0; objs && k < objs->count; ++k) {
            auto *s = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(objs, k));
            n += std::string(zu_vls_cstr(&s->name)).rfind(prefix, 0) == 0;
        }
        return n;
    }
    const PollHost::Watch *watch(int stream) {
        for (const PollHost::Watch &w : host_.watches) {
            if (w.stream == stream) return &w;
        }
        return nullptr;
    }
};

TEST_F(RtcheckTest, CheckerGetsTheObjectsAsArgumentsAndTheViewOnItsInput) {
    draw({"a", "b"});
    ASSERT_EQ(check({"-s", "64"}), GED_OK) << result();
    EXPECT_EQ(host_.created, (std::vector<int>{1, 2}));
    EXPECT_TRUE(host_.run(gedp_));
    const std::vector<Run> r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].argv, (Words{tree_.bin("rtcheck"), "-M", "-s", "64", path_, "a", "b"}));
    EXPECT_EQ(r[0].input.find("draw "), std::string::npos);
    EXPECT_EQ(r[0].input.find("prep;"), std::string::npos);
    EXPECT_NE(r[0].input.find("start 0; clean;\nend;\n"), std::string::npos);
    EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
    EXPECT_NE(result().find("rtcheck: 2 overlaps\n"), std::string::npos);
}

TEST_F(RtcheckTest, NothingDrawnStartsNothing) {
    EXPECT_EQ(check({}), GED_ERROR);
    EXPECT_EQ(result(), "no objects displayed\n");
    EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
    EXPECT_TRUE(runs().empty());
}

TEST_F(RtcheckTest, OverlapsBecomeDisplayListObjectsAndALaterCleanRunErasesThem) {
    draw({"a"});
    ASSERT_EQ(check({}), GED_OK);
    EXPECT_TRUE(host_.run(gedp_));
    struct display_list *gdlp = entry("OVERLAPSffff00");
    ASSERT_NE(gdlp, nullptr);
    ASSERT_FALSE(ZU_LIST_IS_EMPTY(&gdlp->dl_head_scene_obj));
    auto *s = reinterpret_cast<struct zv_scene_obj *>(gdlp->dl_head_scene_obj.forw);
    EXPECT_EQ(s->vlist_len, 4u);  // two lines: a move and a draw each
    EXPECT_EQ(s->color[0], 255);
    EXPECT_EQ(s->color[2], 0);

    ASSERT_EQ(check({"--stub-no-overlaps"}), GED_OK);
    EXPECT_TRUE(host_.run(gedp_));
    EXPECT_EQ(entry("OVERLAPSffff00"), nullptr);
}

TEST_F(RtcheckTest, DrawingStateKeepsTheOverlapsAsOneViewObject) {
    use_drawing_state();
    draw({"a"});
    LogCapture log;
    ASSERT_EQ(check({}), GED_OK);
    EXPECT_TRUE(host_.run(gedp_));
    EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
    EXPECT_TRUE(log.has("final nused: 1\n"));
    struct zv_scene_obj *s = zv_find_obj(gedp_->ged_current_view, "rtcheck::");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->children.count, 1);
    auto *c = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(&s->children, 0));
    EXPECT_STREQ(zu_vls_cstr(&c->name), "rtcheck::_255_255_0");
    EXPECT_EQ(c->vlist_len, 4u);
    EXPECT_EQ(host_.final_calls, 1);

    // A second run replaces the object; one without overlaps leaves none.
    ASSERT_EQ(check({}), GED_OK);
    EXPECT_TRUE(host_.run(gedp_));
    EXPECT_EQ(view_objects_named("rtcheck::"), 1u);
    ASSERT_EQ(check({"--stub-no-overlaps"}), GED_OK);
    EXPECT_TRUE(host_.run(gedp_));
    EXPECT_EQ(view_objects_named("rtcheck::"), 0u);
}

int g_notified = 0;
void count_notify(int) { g_notified++; }

// The child has ended before the handlers run; one stream is drained to its end first, the
// host's loop does the rest. The cleanup must run exactly once (a second one would free the
// records twice).
TEST_F(RtcheckTest, CleanupRunsOnceWhicheverStreamEndsFirst) {
    for (bool drawing_state : {false, true}) {
        for (int first : {1, 2}) {
            SCOPED_TRACE(std::string(drawing_state ? "drawing state" : "display list") +
                         (first == 1 ? ", plot first" : ", text first"));
            if (drawing_state != (gedp_->ged_new_draw != 0)) {
                reopen(drawing_state);
            }
            host_ = PollHost();
            host_.install(gedp_);
            ged_dl_notify_func_set(gedp_, count_notify);
            g_notified = 0;
            draw({"a"});
            ASSERT_EQ(check({}), GED_OK);
            ASSERT_EQ(runs_eventually(1).size(), 1u);
            const PollHost::Watch *w = watch(first);
            ASSERT_NE(w, nullptr);
            auto *rtcp = static_cast<struct ged_rtcheck *>(w->data);
            int *ended = first == 1 ? &rtcp->draw_read_failed : &rtcp->read_failed;
            for (int k = 0; k < 10000 && !*ended; ++k) w->f(w->data, first);
            ASSERT_TRUE(*ended);
            LogCapture log;
            EXPECT_TRUE(host_.run(gedp_));
            EXPECT_EQ(gedp_->ged_subprocesses.count, 0);
            EXPECT_EQ(g_notified, 1);
            if (drawing_state) {
                const std::string text = log.text();
                EXPECT_EQ(text.find("doing cleanup: -1\n"), text.rfind("doing cleanup"));
                EXPECT_NE(text.find("doing cleanup: -1\n"), std::string::npos);
            }
        }
    }
}

TEST_F(RtcheckTest, AbortedCheckSaysSoInTheResult) {
    draw({"a"});
    ASSERT_EQ(check({"--stub-sleep", "30"}), GED_OK);
    ASSERT_EQ(runs_eventually(1).size(), 1u);
    EXPECT_EQ(run({"rtabort"}), GED_OK);
    EXPECT_TRUE(host_.run(gedp_));
    EXPECT_NE(result().find("Raytrace aborted.\n"), std::string::npos);
    EXPECT_EQ(result().find("Abnormal exit"), std::string::npos);
}

std::vector<std::string> *g_texts = nullptr;
void keep_text(struct ged *, char *text) { g_texts->emplace_back(text); }

TEST_F(RtcheckTest, ReportBurstIsPassedOnWholeAndTerminated) {
    std::vector<std::string> texts;
    g_texts = &texts;
    gedp_->ged_output_handler = keep_text;
    draw({"a"});
    ASSERT_EQ(check({"--stub-big-report"}), GED_OK);
    const PollHost::Watch *w = watch(2);
    ASSERT_NE(w, nullptr);
    // The whole burst is in the pipe before the first read.
    int queued = 0;
    for (int k = 0; k < 500 && queued < 10240; ++k) {
        ioctl(zu_process_fileno(w->p->process, 2), FIONREAD, &queued);
        if (queued < 10240) usleep(10000);
    }
    ASSERT_EQ(queued, 10240);
    w->f(w->data, 2);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::string(10240, 'x'));
    EXPECT_TRUE(host_.run(gedp_));
    gedp_->ged_output_handler = nullptr;
    g_texts = nullptr;
}

using RtcheckDeathTest = RtcheckTest;

TEST_F(RtcheckDeathTest, HandlersRefuseARecordWithABadMagic) {
    ged_subprocess bad = {};
    bad.magic = 0x12345678;
    bad.context = gedp_;
    struct ged_rtcheck rec = {};
    rec.rrtp = &bad;
    for (ged_io_func_t f : {rtcheck_vector_handler, rtcheck_output_handler, rtcheck2_vector_handler,
                            rtcheck2_output_handler}) {
        EXPECT_EXIT(f(&rec, 1), testing::ExitedWithCode(12), "ged subprocess");
    }
}

}  // namespace
