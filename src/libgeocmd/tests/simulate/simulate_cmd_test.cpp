// The simulate command: its argument checks, steps with plot files, and the animation of
// ray-traced frames rendered by a stand-in ray tracer.

#include <stdlib.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <icv/anim.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/list.h>

#include "geocmd_fixture.h"
#include "install_tree.h"
#include "plugin_copy.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

// A sphere region ball.r above a static box region floor.r, both under the combination scene.
class SimulateCmd : public geocmd_test::GedWithDb {
  protected:
    // The base class goes first because it provides the context and database that the plugin and
    // the scene need.
    void SetUp() override {
        GedWithDb::SetUp();
        ASSERT_TRUE(geocmd_test::load_plugin_copy(SIMULATE_PLUGIN, "simulate")) << ged_init_msgs();
        build_scene(gedp_);
    }

    // Takes the context as an argument so that a test can build the same scene in a second
    // database. The ball spans z = 400 to 600 and the floor's top lies at z = 0, so the ball
    // starts in free fall with no contact.
    static void build_scene(ged *g) {
        rt_wdb *w = wdb_dbopen(g->dbip, RT_WDB_TYPE_DB_DEFAULT);
        const point_t lo = {-1000, -1000, -100}, hi = {1000, 1000, 0}, c = {0, 0, 500};
        ASSERT_EQ(mk_rpp(w, "floor.s", lo, hi), 0);
        ASSERT_EQ(mk_sph(w, "ball.s", c, 100), 0);
        comb(w, "floor.r", {"floor.s"});
        comb(w, "ball.r", {"ball.s"});
        comb(w, "scene", {"floor.r", "ball.r"});
        ASSERT_EQ(db5_update_attribute("floor.r", "simulate::type", "region", g->dbip), 0);
        // Mass 0 is what makes the floor static. The ball gets no mass attribute.
        ASSERT_EQ(db5_update_attribute("floor.r", "simulate::mass", "0", g->dbip), 0);
        ASSERT_EQ(db5_update_attribute("ball.r", "simulate::type", "region", g->dbip), 0);
    }

    // Members are joined by union ('u'). A failed ASSERT leaves only this helper, so the caller
    // goes on with its next line.
    static void comb(rt_wdb *w, const char *name, const std::vector<const char *> &members) {
        zu_list head;
        ZU_LIST_INIT(&head);
        for (const char *m : members) ASSERT_NE(mk_addmember(m, &head, nullptr, 'u'), nullptr);
        ASSERT_EQ(mk_comb(w, name, &head, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0), 0);
    }

    /// The ball's stored linear velocity, or "<unset>".
    std::string ball_velocity() const {
        directory *dp = db_lookup(gedp_->dbip, "ball.r", 0);
        if (!dp) return "<missing>";
        zu_attribute_value_set avs;
        zu_avs_init_empty(&avs);
        db5_get_attributes(gedp_->dbip, &avs, dp);
        const char *v = zu_avs_get(&avs, "simulate::state_linear_velocity");
        // Copied before the attribute set is freed, as v points into it.
        const std::string out = v ? v : "<unset>";
        zu_avs_free(&avs);
        return out;
    }

    // Returns the command's status, 0 for success and 1 for an error. The words are taken by
    // value, so adding the command name leaves the caller's list as it was.
    int simulate(std::vector<const char *> words) {
        words.insert(words.begin(), "simulate");
        return run(gedp_, words);
    }
};

TEST_F(SimulateCmd, ArgumentErrorsLeaveTheSceneAlone) {
    struct Case {
        std::vector<const char *> args;
        const char *result;  // the whole result; null for the usage text
    };
    // The duration limits apply to one step, not to the whole run: 1 s in 100 steps gives 0.01 s
    // each and fails just like a plain 0.01. The word -1 is read as a duration rather than as an
    // unknown option, hence its message about seconds.
    const Case cases[] = {
        {{"scene"}, nullptr},
        {{"-h", "scene", "1"}, nullptr},
        {{"scene", "1", "2"}, nullptr},
        {{"--debug=aabb,", "scene", "1"}, "invalid debug mode"},
        {{"--debug=AABB", "scene", "1"}, "invalid debug mode"},
        {{"scene", "10s"}, "invalid value for 'seconds'"},
        {{"scene", "-1"}, "invalid value for 'seconds'"},
        {{"scene", "0.01"}, "duration is less than fixed timestep"},
        {{"scene", "0"}, "duration is less than fixed timestep"},
        {{"--steps", "100", "scene", "1"}, "duration is less than fixed timestep"},
        {{"scene", "600"}, "duration is too large for a single step"},
        {{"--steps", "0", "scene", "1"}, "invalid value for 'steps': must be >= 1"},
        {{"--steps", "-3", "scene", "1"}, "invalid value for 'steps': must be >= 1"},
        {{"nosuch", "1"}, "invalid path"},
        {{"--view-quat", "1,2,3", "scene", "1"},
         "simulate: invalid --view-quat value '1,2,3'; expected x,y,z,w\n"},
        {{"--view-ae", "45", "scene", "1"}, "simulate: invalid --view-ae value '45'; expected az,el\n"},
        {{"--view-eye", "1,2,x", "scene", "1"},
         "simulate: invalid --view-eye value '1,2,x'; expected x,y,z\n"},
        {{"--view-center", "1 2", "scene", "1"},
         "simulate: invalid --view-center value '1 2'; expected x,y,z\n"},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const char *a : c.args) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        // Old text in the result tells the two kinds of error apart: a message replaces it, so the
        // exact comparison holds, while the usage text is added after it.
        zu_vls_sprintf(gedp_->ged_result, "before ");
        EXPECT_EQ(simulate(c.args), 1);
        const std::string got = result_of(gedp_);
        if (c.result) {
            EXPECT_EQ(got, c.result);
        } else {
            const std::string head = "USAGE: simulate [OPTIONS] path duration\nOptions:\n";
            ASSERT_NE(got.find(head), std::string::npos) << got;
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            EXPECT_EQ(got.rfind("before ", 0), 0u) << "the usage text is appended";
            for (const char *word : {"--debug", "--steps", "--plot", "--resume", "--output",
                                     "--width", "--height", "--fps", "--view-quat", "--view-ae",
                                     "--view-eye", "--view-center", "--view-size",
                                     "run N incremental steps"})
                EXPECT_NE(got.find(word), std::string::npos) << word;
            EXPECT_EQ(got.back(), '\n');
        }
        EXPECT_EQ(ball_velocity(), "<unset>") << "nothing was stepped";
    }
}

TEST_F(SimulateCmd, ContextChecks) {
    gedp_->dbip->dbi_read_only = 1;
    EXPECT_EQ(simulate({"scene", "1"}), 1);
    EXPECT_EQ(result_of(gedp_), "Sorry, this database is READ-ONLY.");
    // Writable again, so that the later calls on this context do not stop at the read-only check.
    gedp_->dbip->dbi_read_only = 0;

    ged *bare = ged_create();
    const char *argv[] = {"simulate", "scene", "1", nullptr};
    EXPECT_EQ(run(bare, {"simulate", "scene", "1"}), 1);
    EXPECT_EQ(result_of(bare), "A database is not open!");
    ged_destroy(bare);

    // The command function is called directly, because a null context and an argument count of 0
    // cannot be given through the helper that takes a word list.
    ged_cmd_func f = zu_plugin_cmd_get("simulate");
    ASSERT_NE(f, nullptr);
    geocmd_test::LogCapture log;
    EXPECT_EQ(f(nullptr, 3, argv), 1);
    // Without a context there is no result string to fill, so the message goes to the log and ends
    // in a newline.
    EXPECT_EQ(log.text(), "A database is not open!\n");
    EXPECT_EQ(f(gedp_, 0, argv), 1);
    EXPECT_EQ(result_of(gedp_),
              "Command name not provided on (src/libgeocmd/simulate/ged_command:125).");
}

TEST_F(SimulateCmd, StepsWritePlotFilesAndVelocities) {
    const std::string prefix = dir_.file("p");
    // A successful run must leave text already in the result untouched.
    zu_vls_sprintf(gedp_->ged_result, "kept");
    ASSERT_EQ(simulate({"--plot", prefix.c_str(), "--steps", "3", "scene", "1"}), 0);
    EXPECT_EQ(result_of(gedp_), "kept");
    // One file per step: the prefix, an underscore and the step number from 1, padded to four
    // digits. Three steps therefore end at _0003.
    for (const char *n : {"_0001.pl", "_0002.pl", "_0003.pl"}) {
        EXPECT_TRUE(std::filesystem::exists(prefix + n)) << n;
        EXPECT_GT(std::filesystem::file_size(prefix + n), 0u) << n;
    }
    EXPECT_FALSE(std::filesystem::exists(prefix + "_0004.pl"));
    EXPECT_NE(ball_velocity(), "<unset>");
    // Two steps of 300 s each are within the limit of one step (a lone ball falling freely, so
    // that no contacts are traced).
    rt_wdb *w = wdb_dbopen(gedp_->dbip, RT_WDB_TYPE_DB_DEFAULT);
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(w, "lone.s", c, 100), 0);
    comb(w, "lone.r", {"lone.s"});
    comb(w, "sky", {"lone.r"});
    ASSERT_EQ(db5_update_attribute("lone.r", "simulate::type", "region", gedp_->dbip), 0);
    // 600 s in a single step is refused, but two steps of 300 s pass. Giving --resume twice is
    // accepted, as is resuming a body that has no stored velocity yet.
    EXPECT_EQ(simulate({"--steps", "2", "--resume", "--resume", "sky", "600"}), 0)
        << result_of(gedp_);
}

// Frames rendered by the stand-in ray tracer, which records its arguments.
class SimulateFrames : public SimulateCmd {
  protected:
    void SetUp() override {
        SimulateCmd::SetUp();
        tree_.install("stub_frame_rt", "rt");
        tree_.save("STUB_RT_SKIP", nullptr);
    }

    /// The argument vectors of the stand-in's runs.
    std::vector<std::vector<std::string>> runs() const {
        // The record is one flat list in which "--" ends each run. The words a, --, b, -- give
        // {a}, {b} and an empty tail, which is dropped at the end. An empty record leaves just the
        // tail, so the result is empty too.
        std::vector<std::vector<std::string>> out(1);
        for (const std::string &w : tree_.recorded()) {
            if (w == "--")
                out.emplace_back();
            else
                out.back().push_back(w);
        }
        out.pop_back();
        return out;
    }

    /// The frames apngdis splits an animated PNG into, as (width, height) pairs; empty when
    /// the file holds none.
    std::vector<std::array<unsigned, 2>> apng_frames(const std::string &file) const {
        const std::string out = dir_.file("split");
        std::filesystem::create_directories(out);
        std::filesystem::copy_file(file, out + "/anim.png",
                                   std::filesystem::copy_options::overwrite_existing);
        // Run from inside the folder so that the numbered frame files land there, where the loop
        // below looks for them.
        const std::string cmd = "cd '" + out + "' && apngdis anim.png frame > /dev/null 2>&1";
        std::vector<std::array<unsigned, 2>> sizes;
        if (system(cmd.c_str()) != 0) return sizes;
        // Frames are numbered from 1 with no known count, so the first missing or too short file
        // ends the loop.
        for (int k = 1;; ++k) {
            std::ifstream in(out + "/frame" + std::to_string(k) + ".png", std::ios::binary);
            if (!in) break;
            // A PNG starts with an 8-byte signature, then the length and type of the header chunk
            // at 4 bytes each. Width follows at byte 16 and height at byte 20, so 24 bytes are
            // enough.
            unsigned char head[24];
            if (!in.read(reinterpret_cast<char *>(head), sizeof head)) break;
            // PNG integers are big-endian: 0, 0, 0, 64 gives 64. Each byte becomes unsigned before
            // the shift, since shifting a high byte by 24 could overflow an int.
            const auto be = [&head](int at) {
                return unsigned(head[at]) << 24 | unsigned(head[at + 1]) << 16 |
                       unsigned(head[at + 2]) << 8 | unsigned(head[at + 3]);
            };
            sizes.push_back({be(16), be(20)});
        }
        // Frame files left behind would be counted by a later call.
        std::filesystem::remove_all(out);
        return sizes;
    }

    /// The blue of each frame of an animation file, in 40ths (the stand-in's frame digit).
    static std::vector<int> frame_digits(const std::string &file) {
        std::vector<int> out;
        icv_anim *a = icv_anim_read(file.c_str());
        if (!a) return out;
        for (size_t k = 0; k < icv_anim_num_frames(a); ++k) {
            icv_image *img = icv_anim_get_frame(a, k);
            if (!img) continue;
            // The third value of the first pixel is its blue, from 0 to 1. A blue byte of 120
            // gives 120 / 40 + 0.5 = 3.5, cut to 3. The added half rounds to the nearest digit, so
            // small losses from encoding do not change it.
            out.push_back(static_cast<int>(img->data[2] * 255.0 / 40.0 + 0.5));
            icv_destroy(img);
        }
        icv_anim_destroy(a);
        return out;
    }

    static bool have_apngdis() { return system("command -v apngdis > /dev/null 2>&1") == 0; }

    geocmd_test::InstallTree tree_;
};

TEST_F(SimulateFrames, EachStepIsRenderedAndEncoded) {
    const std::string out = dir_.file("run.png");
    geocmd_test::LogCapture log;
    ASSERT_EQ(simulate({"-o", out.c_str(), "--steps", "3", "--width", "64", "--height", "48",
                        "--view-center", "0,0,0", "scene", "1"}),
              0)
        << result_of(gedp_);
    const auto r = runs();
    ASSERT_EQ(r.size(), 3u) << log.text();
    // The command hands over the resolved path, so the expected one is resolved as well. The
    // buffer from realpath is malloc'd and must be freed.
    char *db = realpath(db_path_.c_str(), nullptr);
    ASSERT_NE(db, nullptr);
    const std::string database = db;
    free(db);
    // Word 12 of a run is the frame file that follows -o. The folder's name varies, so it is taken
    // from the first run and then required of all three.
    const std::string folder = std::filesystem::path(r[0][12]).parent_path().string();
    EXPECT_EQ(std::filesystem::path(folder).filename().string().rfind("sim_frames_", 0), 0u);
    for (int k = 0; k < 3; ++k) {
        // With the centre fixed at 0,0,0 the eye is the same for each frame. It lies 35000 away at
        // azimuth 225 and elevation 35: x and y are -35000 * cos 35 * sin 45 = -20272.98, and z is
        // 35000 * sin 35 = 20075.18.
        const std::vector<std::string> want = {
            tree_.bin("rt"), "-w", "64", "-n", "48", "-c", "viewsize 15000.000000", "-c",
            "eye_pt -20272.978787 -20272.978787 20075.175272", "-c",
            "orientation -0.4266000929 0.1767035442 0.3394443502 0.8194911539", "-o",
            folder + "/frame_000" + std::to_string(k + 1) + ".pix", database, "scene"};
        EXPECT_EQ(r[k], want) << k;
    }
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the frame folder is removed";
    EXPECT_EQ(log.text().find("render failed"), std::string::npos) << log.text();
    EXPECT_EQ(frame_digits(out), (std::vector<int>{1, 2, 3}));
    // The skip comes after the checks on arguments, clean-up and frame order, so without apngdis
    // only the frame sizes go untested.
    if (!have_apngdis()) GTEST_SKIP() << "apngdis is absent (Debian package apngdis)";
    const auto frames = apng_frames(out);
    ASSERT_EQ(frames.size(), 3u);
    for (const auto &f : frames) EXPECT_EQ(f, (std::array<unsigned, 2>{64, 48}));
}

TEST_F(SimulateFrames, AFailedFrameIsLeftOut) {
    // The second frame's ray tracer exits with status 1: without writing the frame, or after
    // writing a whole one (which still does not count as rendered).
    struct Case {
        const char *name;
        const char *variable;
    } cases[] = {{"no file", "STUB_RT_SKIP"}, {"file written", "STUB_RT_FAIL"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the runs recorded by the previous case, so that the count of 3 below holds for
        // this case alone.
        std::filesystem::remove(tree_.record());
        tree_.save(c.variable, "frame_0002.pix");
        const std::string out = dir_.file(std::string("run_") + c.variable + ".apng");
        geocmd_test::LogCapture log;
        ASSERT_EQ(simulate({"-o", out.c_str(), "--steps", "3", "--width", "8", "--height", "6",
                            "scene", "1"}),
                  0)
            << result_of(gedp_);
        // Cleared before the next case, which would otherwise run with both variables set.
        tree_.save(c.variable, nullptr);
        const auto r = runs();
        ASSERT_EQ(r.size(), 3u);
        const std::string missing = r[1][12];
        EXPECT_NE(log.text().find("simulate: rt exited with code 1 for frame 2\n"
                                  "simulate: frame 2 render failed\n"),
                  std::string::npos)
            << log.text();
        EXPECT_NE(log.text().find("simulate: missing frame file '" + missing + "', skipping\n"),
                  std::string::npos)
            << log.text();
        const std::string failed = "render failed";
        // The first and the last match are at the same place, so the text occurs exactly once.
        EXPECT_EQ(log.text().find(failed), log.text().rfind(failed)) << "only frame 2 failed";
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(missing).parent_path()));
        // The chase camera follows the scene: the eye is the box centre plus the default offset.
        EXPECT_EQ(r[0][8].rfind("eye_pt ", 0), 0u);
        // No --view-center is given here, so the eye must differ from the one computed around
        // 0,0,0.
        EXPECT_NE(r[0][8], "eye_pt -20272.978787 -20272.978787 20075.175272");
        // Both cases give 1 and 3: the exit status decides, even when a whole file for frame 2 was
        // written.
        EXPECT_EQ(frame_digits(out), (std::vector<int>{1, 3}));
        // Goes on to the next case instead of skipping here, because GTEST_SKIP returns from the
        // test and the second case would not run.
        if (!have_apngdis()) continue;
        const auto frames = apng_frames(out);
        ASSERT_EQ(frames.size(), 2u);
        for (const auto &f : frames) EXPECT_EQ(f, (std::array<unsigned, 2>{8, 6}));
    }
    if (!have_apngdis()) GTEST_SKIP() << "apngdis is absent (Debian package apngdis)";
}

TEST_F(SimulateFrames, TheDatabaseIsPassedByItsAbsolutePath) {
    // A database opened by a relative name that begins with '-' reaches the ray tracer as a path.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The database must be opened by its bare name, which works only from inside its folder.
    // Passed on unchanged, "-dash.g" would look like an option to the ray tracer.
    std::filesystem::current_path(dir_.path());
    ged *g = ged_open("db", "-dash.g", 0);
    ASSERT_NE(g, nullptr);
    build_scene(g);
    const std::string out = dir_.file("dash.png");
    const int ret = run(g, {"simulate", "-o", out.c_str(), "--width", "4", "--height", "4",
                            "scene", "0.5"});
    // The old folder is restored and the context closed before the status is checked, so a failed
    // run does not leave later tests in the temporary folder.
    std::filesystem::current_path(cwd);
    ged_close(g);
    ASSERT_EQ(ret, 0);
    const auto r = runs();
    // Without --steps the whole duration is one step, and so one frame.
    ASSERT_EQ(r.size(), 1u);
    char *real = realpath(dir_.file("-dash.g").c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(r[0][13], real);
    free(real);
}

TEST_F(SimulateFrames, UnknownExtensionGivesAnAvi) {
    const std::string out = dir_.file("run.mp4");
    geocmd_test::LogCapture log;
    ASSERT_EQ(simulate({"-o", out.c_str(), "--width", "16", "--height", "8", "scene", "0.5"}), 0);
    EXPECT_NE(log.text().find(
                  "simulate: output file extension not recognized for animation, defaulting to AVI\n"),
              std::string::npos)
        << log.text();
    // The name keeps its .mp4 ending, so the content has to show the format: an AVI file is a RIFF
    // container and starts with those four letters.
    std::ifstream in(out, std::ios::binary);
    char magic[4] = {};
    ASSERT_TRUE(in.read(magic, 4));
    EXPECT_EQ(std::string(magic, 4), "RIFF");
    EXPECT_EQ(frame_digits(out).size(), 1u);
}

TEST_F(SimulateFrames, WithoutAFrameFolderTheRunGoesOn) {
    // With the other two variables cleared, TMP alone names the temporary folder, and it points to
    // a path that does not exist.
    tree_.save("TMPDIR", nullptr);
    tree_.save("TEMP", nullptr);
    tree_.save("TMP", dir_.file("no/such/folder"));
    const std::string out = dir_.file("run.png");
    geocmd_test::LogCapture log;
    // Losing the animation is no error for the command: the status is 0, the ray tracer is not
    // started and no output file appears, yet the steps are made and the ball's velocity is
    // stored.
    EXPECT_EQ(simulate({"-o", out.c_str(), "--steps", "2", "scene", "1"}), 0) << result_of(gedp_);
    EXPECT_NE(log.text().find("simulate: unable to create frame directory, no animation written\n"),
              std::string::npos)
        << log.text();
    EXPECT_TRUE(runs().empty());
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_NE(ball_velocity(), "<unset>");
}

}  // namespace
