// Exterior-face classification: the exterior subcommand, bot_exterior and the engine.

#include <sched.h>
#include <tracer/raytrace.h>

#include "bot_edit.h"
#include "bot_edit_fixture.h"

namespace {

using bot_test::BotEditTest;

// Restricts the calling thread (and the threads it starts) to the first n allowed CPUs while it
// lives.
class CpuPin {
  public:
    // Saves the current mask, then builds one from the lowest n CPUs in it. With CPUs 2, 3 and 5
    // allowed and n = 2, the new mask is 2 and 3.
    explicit CpuPin(int n) {
        sched_getaffinity(0, sizeof(saved_), &saved_);
        cpu_set_t use;
        CPU_ZERO(&use);
        int taken = 0;
        for (int c = 0; c < CPU_SETSIZE && taken < n; ++c)
            if (CPU_ISSET(c, &saved_)) {
                CPU_SET(c, &use);
                ++taken;
            }
        // The count is tested first, so with fewer than n CPUs the mask is left alone and ok()
        // returns false.
        ok_ = taken == n && sched_setaffinity(0, sizeof(use), &use) == 0;
    }
    // Runs whether or not the pin took hold; without one it just sets the saved mask again.
    ~CpuPin() { sched_setaffinity(0, sizeof(saved_), &saved_); }
    bool ok() const { return ok_; }

  private:
    cpu_set_t saved_;
    bool ok_ = false;
};

// The second box is halved about (0.5, 0.5, 0.5) and not moved, so it sits inside the first: a
// coordinate 0 becomes 0.25 and 1 becomes 0.75. The outer box comes first, as faces 0 to 11 of 24
// and vertices 0 to 7 of 16.
bot_test::Mesh nest() { return bot_test::two_of(bot_test::box(), 0, 0, 0, 0.5); }

TEST_F(BotEditTest, ExteriorRemovesTheInnerBoxOnOneTwoAndAllCpus) {
    put("nest", nest());
    // The value 0 means no pin, so the last pass uses all CPUs the process may use.
    for (int cpus : {1, 2, 0}) {
        // The pin must end with its pass. If the one-CPU mask were still set, the next pass would
        // find only one allowed CPU and could not take two.
        std::unique_ptr<CpuPin> pin;
        if (cpus) {
            pin = std::make_unique<CpuPin>(cpus);
            // A machine with too few CPUs skips this pass and does not fail.
            if (!pin->ok()) continue;
            EXPECT_EQ(zu_avail_cpus(), cpus);
        }
        ASSERT_EQ(run({"bot", "exterior", "nest"}), 0) << out();
        EXPECT_EQ(out(), "Removed 12 interior face(s) and 8 unreferenced vertex/vertices\n");
        const auto s = get("nest_exterior");
        ASSERT_TRUE(s);
        EXPECT_EQ(s->mode, RT_BOT_SURFACE);
        ASSERT_EQ(s->m.nf(), 12u);
        EXPECT_EQ(s->m.nv(), 8u);
        // The outer box's faces in their order.
        const bot_test::Mesh b = bot_test::box();
        // Equality with the plain box is stricter than the counts: the order of the faces and the
        // vertex numbers must not depend on how many threads did the work.
        EXPECT_EQ(s->m.f, b.f);
        EXPECT_EQ(s->m.v, b.v);
        EXPECT_EQ(run({"bot", "exterior", "nest"}), 1);
        EXPECT_EQ(out(), "Object nest_exterior already exists\n");
        // The refusal just above shows that an existing result is not replaced, so it has to go
        // before the next pass can write the same name.
        ASSERT_EQ(run({"kill", "nest_exterior"}), 0);
    }
    // After all passes the source still has both boxes, since the results went to another object.
    EXPECT_EQ(get("nest")->m.nf(), 24u);
}

TEST_F(BotEditTest, ExteriorOfAClosedBoxKeepsEveryFace) {
    put("box", bot_test::box());
    geocmd_test::LogCapture log;
    EXPECT_EQ(run({"bot_exterior", "box"}), 0) << out();
    // Having nothing to remove is still success: both messages appear and the copy is written, as
    // the last check of this test shows.
    EXPECT_EQ(out(), "All 12 faces are exterior; no interior faces to remove\nRemoved 0 interior "
                     "face(s) and 0 unreferenced vertex/vertices\n");
    EXPECT_NE(log.text().find("bot exterior: using per-triangle ray-sampling method\n"),
              std::string::npos);
    // The elapsed time differs from run to run, so only the fixed words before it are looked up.
    EXPECT_NE(log.text().find("bot exterior: done in "), std::string::npos);
    EXPECT_EQ(get("box_exterior")->m.nf(), 12u);
}

TEST_F(BotEditTest, ExteriorArgumentChecks) {
    put("nest", nest());
    bot_test::Mesh p = bot_test::box();
    put("p", p, RT_BOT_CCW, RT_BOT_PLATE, std::vector<fastf_t>(12, 1.0));
    // The texts are compared in full. Objects a, b and c do not exist, yet that row expects the
    // usage line, so the number of names is checked before any of them is looked up.
    const struct {
        std::vector<const char *> words;
        int status;
        const char *text;
    } cases[] = {
        {{"bot", "exterior", "--visibility-threshold", "1.5", "nest"}, 1,
         "--visibility-threshold must be in [0,1] (got 1.5)\n"},
        {{"bot", "exterior", "-c", "0", "nest"}, 1, "--convergence-threshold must be > 0 (got 0)\n"},
        {{"bot", "exterior", "--per-face-budget", "-1", "nest"}, 1,
         "--per-face-budget must be >= 0 (got -1)\n"},
        {{"bot", "exterior", "p"}, 1,
         "p is a PLATE MODE BoT; exterior classification is unsupported\n"},
        {{"bot", "exterior", "-i", "nest", "out"}, 1,
         "--in-place requires exactly one object name\nbot exterior [options] <objname> "
         "[output_name]\n"},
        {{"bot", "exterior", "a", "b", "c"}, 1, "bot exterior [options] <objname> [output_name]\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(run(c.words), c.status) << c.text;
        EXPECT_EQ(out(), c.text);
    }
    // Asking for help gives status 2, which sets it apart from the refusals with status 1.
    EXPECT_EQ(run({"bot", "exterior", "-h"}), 2);
    EXPECT_EQ(out().rfind("Usage: bot exterior [options] input_bot [output_name]\nOptions:\n", 0),
              0u);
    EXPECT_NE(out().find("Default method is per-triangle ray sampling.\n"), std::string::npos);
    // One look at the default output names covers the whole table: no refused call may have
    // written a result.
    EXPECT_FALSE(exists("nest_exterior"));
    EXPECT_FALSE(exists("p_exterior"));
}

TEST_F(BotEditTest, ExteriorInPlaceFloodFillNoteAndThresholdMode) {
    put("nest", nest());
    // The flood-fill option is not an error here. The command prints the note, goes on with ray
    // sampling and must reach the same 12 faces.
    EXPECT_EQ(run({"bot", "exterior", "-f", "nest", "outer"}), 0) << out();
    EXPECT_EQ(out().rfind("Note: --flood-fill requires OpenVDB (not compiled in); falling back "
                          "to Crofton ray-sampling\n",
                          0),
              0u);
    EXPECT_EQ(get("outer")->m.nf(), 12u);
    EXPECT_EQ(run({"bot", "exterior", "--visibility-threshold", "0.05", "--per-face-budget",
                   "0.01", "nest", "thresh"}),
              0)
        << out();
    EXPECT_EQ(get("thresh")->m.nf(), 12u);
    // Without a budget the convergence rule ends each face.
    EXPECT_EQ(run({"bot", "exterior", "--visibility-threshold", "0.05", "nest", "conv"}), 0)
        << out();
    EXPECT_EQ(get("conv")->m.nf(), 12u);
    // The in-place run comes last because it replaces nest, and the runs above need the mesh with
    // its 24 faces.
    EXPECT_EQ(run({"bot", "exterior", "-i", "nest"}), 0) << out();
    EXPECT_EQ(get("nest")->m.nf(), 12u);
    EXPECT_EQ(get("nest")->mode, RT_BOT_SURFACE);
}

TEST_F(BotEditTest, ExteriorRemovesFacesNamingMissingVertices) {
    bot_test::Mesh m = bot_test::box();
    // Adds a thirteenth face whose last corner, 42, lies beyond the eight vertices.
    m.f.insert(m.f.end(), {0, 1, 42});
    put("bad", m);
    EXPECT_EQ(run({"bot", "exterior", "bad"}), 0) << out();
    // The bad face is counted as interior. No vertex goes with it, because the twelve good faces
    // still use all eight.
    EXPECT_EQ(out(), "Removed 1 interior face(s) and 0 unreferenced vertex/vertices\n");
    EXPECT_EQ(get("bad_exterior")->m.nf(), 12u);
}

TEST_F(BotEditTest, ExteriorOfAMeshWithoutFaces) {
    bot_test::Mesh m;
    m.v = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    put("none", m);
    const int r = run({"bot", "exterior", "none"});
    // A mesh without faces is an error, not an empty result.
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(exists("none_exterior"));
}

TEST(BotExteriorCompact, KeepsMarkedFacesInOrder) {
    int faces[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    rt_bot_internal bot{};
    bot.magic = RT_BOT_INTERNAL_MAGIC;
    bot.num_faces = 4;
    // The list is on the heap because the test releases it with zu_free at the end, which the
    // local array would not allow.
    bot.faces = static_cast<int *>(zu_malloc(sizeof(faces), "faces"));
    std::memcpy(bot.faces, faces, sizeof(faces));
    const int mask[] = {0, 1, 0, 1};
    geocmd_test::LogCapture log;
    // The count passed in, 3, disagrees on purpose with the mask, which marks faces 1 and 3. The
    // mask decides: 2 is returned, the difference is logged and the triples 3, 4, 5 and 9, 10, 11
    // move to the front.
    EXPECT_EQ(bot_exterior_compact(&bot, mask, 3), 2u);
    EXPECT_NE(log.text().find("classifier reported 3 exterior faces, mask contains 2"),
              std::string::npos);
    ASSERT_EQ(bot.num_faces, 2u);
    EXPECT_EQ(std::vector<int>(bot.faces, bot.faces + 6), (std::vector<int>{3, 4, 5, 9, 10, 11}));
    zu_free(bot.faces, "faces");
}

}  // namespace

namespace {

// A mesh record whose magic number is wrong ends the process through the magic check.
TEST(BotEditDeathTest, MeshRecordsWithBadMagicsStopTheProcess) {
    // In this style the child process starts the test program afresh and does not go on from a
    // fork, which matters once threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    int faces[] = {0, 1, 2};
    fastf_t verts[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    rt_bot_internal bot{};
    // The rest of the record is a proper triangle on three vertices, so only the magic number can
    // cause the exit.
    bot.magic = 0x12345678;
    bot.num_faces = 1;
    bot.faces = faces;
    bot.num_vertices = 3;
    bot.vertices = verts;
    const int mask[] = {1};
    EXPECT_EXIT(bot_exterior_compact(&bot, mask, 1), testing::ExitedWithCode(12), "rt_bot_internal");
    EXPECT_EXIT(bot_smooth_jacobi(nullptr, &bot, 0, 1, 3, 0, 0), testing::ExitedWithCode(12),
                "rt_bot_internal");
    // The database and the ray-trace instance are opened inside the lambda, which runs only in the
    // child, so the parent has nothing to release.
    auto classify = [&]() {
        ged *g = ged_open("inmem", "0x0", 0);
        rt_i *rtip = rt_i_create(g->dbip);
        int *m = nullptr;
        bot_exterior_params p{0, 1.0, 0, 0, 0};
        bot_exterior_classify(rtip, &bot, &m, &p);
    };
    EXPECT_EXIT(classify(), testing::ExitedWithCode(12), "rt_bot_internal");
}

}  // namespace
