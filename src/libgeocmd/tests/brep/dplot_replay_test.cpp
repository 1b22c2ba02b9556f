// The dplot replay steps that draw: which plot files each run overlays and under which names,
// read back from the view objects the overlay command makes. Every plot file holds one line in a
// colour that names the file and the generation it was written in; the files are rewritten
// between runs, so a run shows what it redrew and what earlier runs left.

#include <display/dm.h>
#include <zv/plot3.h>
#include <zv/scene_obj.h>
#include <zv/view.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "brep_fixture.h"

namespace brep_test {
namespace {

class DplotReplay : public BrepCmd {
  protected:
    void SetUp() override {
        BrepCmd::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(geocmd_test::run(gedp_, {"dm", "attach", "nu"}), 0) << out();
        ASSERT_NE(gedp_->ged_current_view, nullptr);
        gedp_->ged_new_draw = 1;
        // The log is named relative to its folder, as a user replaying in place would.
        here_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.file(""));
    }
    void TearDown() override {
        std::filesystem::current_path(here_);
        if (gedp_ && gedp_->ged_current_view && gedp_->ged_current_view->gv_display) {
            dm_close(static_cast<struct dm *>(gedp_->ged_current_view->gv_display));
            gedp_->ged_current_view->gv_display = nullptr;
        }
        BrepCmd::TearDown();
    }

    int dplot(std::vector<const char *> words) {
        words.insert(words.begin(), "dplot");
        return geocmd_test::run(gedp_, words);
    }

    // Writes the plot files named (without ".plot3"), each in its own colour for this
    // generation, and the thirteen empty plots.
    void plots(const std::vector<std::string> &names, int generation) {
        const int was = plot3_pl_getOutputMode();
        plot3_pl_setOutputMode(0);
        for (const std::string &n : names) {
            if (!ids_.count(n)) ids_.emplace(n, static_cast<int>(ids_.size()) + 1);
            FILE *fp = std::fopen((n + ".plot3").c_str(), "wb");
            ASSERT_NE(fp, nullptr);
            plot3_pl_color(fp, ids_[n], generation, 7);
            plot3_pd_3line(fp, 0, 0, 0, ids_[n], generation, 1);
            std::fclose(fp);
        }
        plot3_pl_setOutputMode(was);
        for (int k = 0; k <= 12; ++k) {
            FILE *fp = std::fopen(("run_empty" + std::to_string(k) + ".plot3").c_str(), "wb");
            ASSERT_NE(fp, nullptr);
            std::fclose(fp);
        }
    }
    // The report of an overlay whose plot file is missing.
    static std::string missing(const std::string &plot) {
        return "ged_overlay_core: failed to open file - " + plot +
               ".plot3\nerror overlaying plot\n";
    }
    void log(const std::string &text) { std::ofstream("run.final.log") << text; }

    // What an overlay name shows: "file@generation" of its one plot, "" when it was cleared,
    // "-" when nothing was ever overlaid under it.
    std::string shown(const std::string &name) const {
        zv_scene_obj *s = zv_find_obj(gedp_->ged_current_view, ("overlay::" + name).c_str());
        if (!s) return "-";
        if (s->children.count == 0) return "";
        std::string text;
        for (int64_t k = 0; k < static_cast<int64_t>(s->children.count); ++k) {
            auto *c = static_cast<zv_scene_obj *>(ZU_PTBL_GET(&s->children, k));
            std::string file = "?";
            for (const auto &[n, id] : ids_)
                if (id == c->color[0]) file = n;
            if (!text.empty()) text += ",";
            text += file + "@" + std::to_string(c->color[1]);
        }
        return text;
    }

    std::map<std::string, int> ids_;
    std::filesystem::path here_;
};

const std::vector<std::string> kSurfaces = {
    "run_brep1_surface0",           "run_brep1_surface1",           "run_brep2_surface0",
    "run_brep2_surface1",           "run_highlight_brep1_surface0", "run_highlight_brep1_surface1",
    "run_highlight_brep2_surface0", "run_highlight_brep2_surface1"};

TEST_F(DplotReplay, AllPairsTakeFourRunsOverThreePairs) {
    log("surfaces 2 2\nssx 0 1 2 0 0 0 0\nssx 1 0 0 0 0 0 0\nssx 1 1 1 0 0 0 0\n");
    plots(kSurfaces, 1);
    EXPECT_EQ(dplot({"run.final.log", "ssx"}), 4);
    EXPECT_EQ(out(), "Press [Enter] to show surface-surface intersection 0");
    // The first run draws every surface plainly under its file's name and highlights nothing.
    for (const char *s : {"run_brep1_surface0", "run_brep1_surface1", "run_brep2_surface0",
                          "run_brep2_surface1"}) {
        SCOPED_TRACE(s);
        EXPECT_EQ(shown(std::string(s) + ".plot3"), std::string(s) + "@1");
        // The surfaces' own names (no file ending) were cleared with the empty plots.
        EXPECT_EQ(shown(s), "");
    }
    EXPECT_EQ(shown("dplot_ssx1"), "-");
    EXPECT_EQ(shown("curr_event"), "-");

    struct Run {
        int ret;
        std::string text;
        std::string redrawn1, redrawn2;  // the plain surfaces drawn again
        std::string highlight1, highlight2;
    };
    const Run runs[] = {
        {4, "Press [Enter] to show surface-surface intersection 1", "run_brep1_surface1",
         "run_brep2_surface0", "run_highlight_brep1_surface0", "run_highlight_brep2_surface1"},
        {4, "Press [Enter] to show surface-surface intersection 2", "run_brep1_surface0",
         "run_brep2_surface1", "run_highlight_brep1_surface1", "run_highlight_brep2_surface0"},
        {0, "", "run_brep1_surface0", "run_brep2_surface0", "run_highlight_brep1_surface1",
         "run_highlight_brep2_surface1"},
    };
    int generation = 1;
    for (const Run &r : runs) {
        ++generation;
        SCOPED_TRACE(generation);
        plots(kSurfaces, generation);
        const std::string g = "@" + std::to_string(generation);
        // Pressing Enter appends nothing; the words of an answer are ignored.
        EXPECT_EQ(dplot({"run.final.log", "faces", "ignored"}), r.ret);
        EXPECT_EQ(out(), r.text);
        EXPECT_EQ(shown(r.redrawn1 + ".plot3"), r.redrawn1 + g);
        EXPECT_EQ(shown(r.redrawn2 + ".plot3"), r.redrawn2 + g);
        EXPECT_EQ(shown("dplot_ssx1"), r.highlight1 + g);
        EXPECT_EQ(shown("dplot_ssx2"), r.highlight2 + g);
        // The pair's own surfaces are not drawn plainly in this run.
        int redrawn = 0;
        for (const char *s : {"run_brep1_surface0", "run_brep1_surface1", "run_brep2_surface0",
                              "run_brep2_surface1"})
            redrawn += shown(std::string(s) + ".plot3") == std::string(s) + g;
        EXPECT_EQ(redrawn, 2);
        EXPECT_EQ(shown("curr_event"), r.ret == 0 ? "" : "-");
    }
    // The replay is over: the next run takes its subcommand again.
    EXPECT_EQ(dplot({"run.final.log", "ssx", "3"}), 1);
    EXPECT_EQ(out(), "no surface pair 3 (valid range is [0, 2])\n");
}

TEST_F(DplotReplay, EventsOfAPair) {
    log("surfaces 2 2\nssx 0 1 2 0 0 0 0\nssx 1 0 0 0 0 0 0\n");
    plots(kSurfaces, 1);
    plots({"run_ssx0_event0", "run_ssx0_event1"}, 1);
    const std::string legend = "yellow = transverse\nwhite  = tangent\ngreen  = overlap\n";
    EXPECT_EQ(dplot({"run.final.log", "ssx", "0"}), 4);
    EXPECT_EQ(out(), legend + "Press [Enter] to show next event\n");
    EXPECT_EQ(shown("curr_event"), "run_ssx0_event0@1");
    EXPECT_EQ(shown("dplot_ssx1"), "run_highlight_brep1_surface0@1");
    EXPECT_EQ(shown("dplot_ssx2"), "run_highlight_brep2_surface1@1");
    EXPECT_EQ(shown("run_brep1_surface0.plot3"), "-");
    EXPECT_EQ(shown("run_brep2_surface1.plot3"), "-");
    EXPECT_EQ(shown("run_brep1_surface1.plot3"), "run_brep1_surface1@1");
    EXPECT_EQ(shown("run_brep2_surface0.plot3"), "run_brep2_surface0@1");
    // The legend comes only with the first event.
    EXPECT_EQ(dplot({"run.final.log"}), 2);  // fewer than three words is the usage, as always
    EXPECT_EQ(dplot({"run.final.log", "x"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(shown("curr_event"), "run_ssx0_event1@1");

    // A pair without events clears the current event and draws none.
    EXPECT_EQ(dplot({"run.final.log", "ssx", "1"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(shown("curr_event"), "");
    EXPECT_EQ(shown("dplot_ssx1"), "run_highlight_brep1_surface1@1");

    // A missing event plot, a missing surface plot and a missing empty plot end the replay.
    std::filesystem::remove("run_ssx0_event1.plot3");
    EXPECT_EQ(dplot({"run.final.log", "ssx", "0"}), 4);
    EXPECT_EQ(dplot({"run.final.log", "x"}), 1);
    EXPECT_EQ(out(), missing("run_ssx0_event1"));
    EXPECT_EQ(dplot({"run.final.log", "ssx", "1"}), 0);  // a new replay starts
    std::filesystem::remove("run_brep1_surface0.plot3");
    EXPECT_EQ(dplot({"run.final.log", "ssx", "1"}), 1);
    EXPECT_EQ(out(), missing("run_brep1_surface0"));
    plots({"run_brep1_surface0"}, 1);
    std::filesystem::remove("run_empty12.plot3");
    EXPECT_EQ(dplot({"run.final.log", "ssx", "1"}), 1);
    EXPECT_NE(out().find("error overlaying plot\n"), std::string::npos) << out();
}

TEST_F(DplotReplay, IsocurvePairsAndTheirEvents) {
    // Pair 0: one isocurve pair of the first B-rep, then one of the second; 3 and 0 events.
    log("surfaces 2 2\nssx 0 1 2 1 2 1 2 3 0\n");
    plots(kSurfaces, 1);
    plots({"run_highlight_ssx0_isocurve0", "run_highlight_ssx0_isocurve1",
           "run_ssx0_isocsx0_event0", "run_ssx0_isocsx0_event1", "run_ssx0_isocsx0_event2"},
          1);
    EXPECT_EQ(dplot({"run.final.log", "isocsx", "0"}), 4);
    EXPECT_EQ(out(), "Press [Enter] to show isocurve-surface intersection 0");
    EXPECT_EQ(shown("isocsx_b1"), "run_brep1_surface0@1");
    EXPECT_EQ(shown("isocsx_b2"), "run_brep2_surface1@1");
    EXPECT_EQ(shown("isocsx_isocurve"), "-");

    // An isocurve of the first B-rep meets the second B-rep's surface, which is highlighted.
    EXPECT_EQ(dplot({"run.final.log", "x"}), 4);
    EXPECT_EQ(out(), "Press [Enter] to show isocurve-surface intersection 1");
    EXPECT_EQ(shown("isocsx_b1"), "run_brep1_surface0@1");
    EXPECT_EQ(shown("isocsx_b2"), "run_highlight_brep2_surface1@1");
    EXPECT_EQ(shown("isocsx_isocurve"), "run_highlight_ssx0_isocurve0@1");
    // Then one of the second B-rep meets the first's; the last pair ends without a prompt.
    EXPECT_EQ(dplot({"run.final.log", "x"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(shown("isocsx_b1"), "run_highlight_brep1_surface0@1");
    EXPECT_EQ(shown("isocsx_b2"), "run_brep2_surface1@1");
    EXPECT_EQ(shown("isocsx_isocurve"), "run_highlight_ssx0_isocurve1@1");

    // The events of isocurve pair 0, one per run, the legend with the first.
    EXPECT_EQ(dplot({"run.final.log", "isocsx", "0", "0"}), 4);
    EXPECT_EQ(out(), "yellow = transverse\nwhite  = tangent\ngreen  = overlap\n"
                     "Press [Enter] to show next event\n");
    EXPECT_EQ(shown("curr_event"), "run_ssx0_isocsx0_event0@1");
    EXPECT_EQ(shown("isocsx_b1"), "run_brep1_surface0@1");
    EXPECT_EQ(shown("isocsx_b2"), "run_brep2_surface1@1");
    EXPECT_EQ(dplot({"run.final.log", "x"}), 4);
    EXPECT_EQ(out(), "Press [Enter] to show next event\n");
    EXPECT_EQ(shown("curr_event"), "run_ssx0_isocsx0_event1@1");
    EXPECT_EQ(dplot({"run.final.log", "x"}), 0);
    EXPECT_EQ(shown("curr_event"), "run_ssx0_isocsx0_event2@1");
    // Isocurve pair 1 has no events: the current event is cleared.
    EXPECT_EQ(dplot({"run.final.log", "isocsx", "0", "1"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(shown("curr_event"), "");
    // A missing event plot is an error.
    std::filesystem::remove("run_ssx0_isocsx0_event0.plot3");
    EXPECT_EQ(dplot({"run.final.log", "isocsx", "0", "0"}), 1);
    EXPECT_EQ(out(), missing("run_ssx0_isocsx0_event0"));
    // Missing highlights are reported and the step goes on: the first report outlives the
    // overlays after it.
    std::filesystem::remove("run_highlight_brep2_surface1.plot3");
    std::filesystem::remove("run_highlight_ssx0_isocurve0.plot3");
    EXPECT_EQ(dplot({"run.final.log", "isocsx", "0"}), 4);
    EXPECT_EQ(dplot({"run.final.log", "x"}), 4);
    EXPECT_EQ(out(), missing("run_highlight_brep2_surface1") +
                         missing("run_highlight_ssx0_isocurve0") +
                         "Press [Enter] to show isocurve-surface intersection 1");
    EXPECT_EQ(dplot({"run.final.log", "x"}), 0);
    EXPECT_EQ(shown("isocsx_isocurve"), "run_highlight_ssx0_isocurve1@1");
}

TEST_F(DplotReplay, ClippedFaceCurves) {
    log("surfaces 2 2\nssx 0 1 0 1 2 0 0\n");
    plots(kSurfaces, 1);
    plots({"run_ssx0_brep1face_clipped_curve0", "run_ssx0_brep2face_clipped_curve0",
           "run_ssx0_brep2face_clipped_curve1"},
          1);
    const char *curves[] = {"run_ssx0_brep1face_clipped_curve0@1",
                            "run_ssx0_brep2face_clipped_curve0@1",
                            "run_ssx0_brep2face_clipped_curve1@1"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(dplot({"run.final.log", k == 0 ? "fcurves" : "x", "0"}), k < 2 ? 4 : 0);
        EXPECT_EQ(out(), k < 2 ? "Press [Enter] to show the next curve." : "");
        EXPECT_EQ(shown("face_b1"), "run_brep1_surface0@1");
        EXPECT_EQ(shown("face_b2"), "run_brep2_surface1@1");
        EXPECT_EQ(shown("clipped_fcurve"), curves[k]);
    }
    // A missing curve is reported; the replay goes on.
    std::filesystem::remove("run_ssx0_brep2face_clipped_curve0.plot3");
    EXPECT_EQ(dplot({"run.final.log", "fcurves", "0"}), 4);
    EXPECT_EQ(dplot({"run.final.log", "x"}), 4);
    EXPECT_EQ(out(), missing("run_ssx0_brep2face_clipped_curve0") +
                         "Press [Enter] to show the next curve.");
    EXPECT_EQ(shown("clipped_fcurve"), "");
    // A missing face is reported though more overlays follow it.
    std::filesystem::remove("run_brep1_surface0.plot3");
    EXPECT_EQ(dplot({"run.final.log", "x"}), 0);
    EXPECT_EQ(out(), missing("run_brep1_surface0"));
    EXPECT_EQ(shown("clipped_fcurve"), "run_ssx0_brep2face_clipped_curve1@1");
}

TEST_F(DplotReplay, SplitFacesOneByOneThenAll) {
    // Face 0: two outer-loop curves and one inner; face 1: one outer.
    log("splitfaces 2\nsplitface 0 2 1\nsplitface 1 1 0\n");
    plots({"run_split_face0_outerloop_curve0", "run_split_face0_outerloop_curve1",
           "run_split_face0_innerloop_curve0", "run_split_face1_outerloop_curve0"},
          1);
    EXPECT_EQ(dplot({"run.final.log", "faces"}), 4);
    EXPECT_EQ(out(), "Press [Enter] to show split face 1");
    EXPECT_EQ(shown("sfo0"), "run_split_face0_outerloop_curve0@1");
    EXPECT_EQ(shown("sfo1"), "run_split_face0_outerloop_curve1@1");
    EXPECT_EQ(shown("sfi0"), "run_split_face0_innerloop_curve0@1");
    // The second face's run clears what the first showed.
    EXPECT_EQ(dplot({"run.final.log", "x"}), 4);
    EXPECT_EQ(out(), "Press [Enter] to show split face 2");
    EXPECT_EQ(shown("sfo0"), "run_split_face1_outerloop_curve0@1");
    EXPECT_EQ(shown("sfo1"), "");
    EXPECT_EQ(shown("sfi0"), "");
    // The last run draws every face at once, each curve under its own name.
    EXPECT_EQ(dplot({"run.final.log", "x"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(shown("sf0o0"), "run_split_face0_outerloop_curve0@1");
    EXPECT_EQ(shown("sf0o1"), "run_split_face0_outerloop_curve1@1");
    EXPECT_EQ(shown("sf0i0"), "run_split_face0_innerloop_curve0@1");
    EXPECT_EQ(shown("sf1o0"), "run_split_face1_outerloop_curve0@1");
    EXPECT_EQ(shown("sf1i0"), "-");
}

TEST_F(DplotReplay, LinkedCurvesOneByOneThenAll) {
    log("linkedcurves 2\n");
    plots({"run_linked_curve0", "run_linked_curve1"}, 1);
    EXPECT_EQ(dplot({"run.final.log", "lcurves"}), 4);
    EXPECT_EQ(out(), "Press [Enter] to show linked curve 1");
    EXPECT_EQ(shown("linked_curve"), "run_linked_curve0@1");
    EXPECT_EQ(dplot({"run.final.log", "x"}), 4);
    EXPECT_EQ(shown("linked_curve"), "run_linked_curve1@1");
    EXPECT_EQ(dplot({"run.final.log", "x"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(shown("run_linked_curve0.plot3"), "run_linked_curve0@1");
    EXPECT_EQ(shown("run_linked_curve1.plot3"), "run_linked_curve1@1");
}

TEST_F(DplotReplay, DisplayObjectsWithoutViewObjects) {
    // Without view objects the overlays are display objects named from the overlay and colour.
    gedp_->ged_new_draw = 0;
    log("surfaces 1 1\nssx 0 0 0 0 0 0 0\n");
    plots({"run_brep1_surface0", "run_brep2_surface0", "run_highlight_brep1_surface0",
           "run_highlight_brep2_surface0"},
          9);
    EXPECT_EQ(dplot({"run.final.log", "ssx", "0"}), 0) << out();
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", ids_["run_highlight_brep1_surface0"] << 16 | 9 << 8 | 7);
    EXPECT_TRUE(exists(("dplot_ssx1" + std::string(hex)).c_str())) << hex;
}

}  // namespace
}  // namespace brep_test
