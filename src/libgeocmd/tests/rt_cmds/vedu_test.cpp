// vedu, query_ray, vnirt and vquery_ray: the ray-query program's command line and query, its
// output in the result, and its segment plot drawn under the query-ray base name.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "rt_cmds_fixture.h"

using namespace rt_cmds_test;
using Words = std::vector<std::string>;

namespace {

std::string contents(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class VeduTest : public RtCmdTest {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(tree_.file("share/vedu"));
        std::filesystem::copy_file(VEDU_DEFAULT_NRT, tree_.file("share/vedu/default.nrt"));
        std::ofstream(tree_.file("share/vedu/ged.nrt"))
            << "fmt r \"ray from %.1f %.1f %.1f\\n\" x_orig y_orig z_orig\n"
            << "fmt p \"hit %s\\n\" reg_name\n";
        tree_.install("stub_vedu", "vedu");
        RtCmdTest::SetUp();
    }
    std::string plot_file() const {
        return cache_.path() + "/vedu/" + std::to_string(zu_pid()) + "_plots.pl";
    }
    Run vedu(std::vector<const char *> args, int ret = GED_OK) {
        std::filesystem::remove(tree_.record());
        args.insert(args.begin(), "vedu");
        EXPECT_EQ(run(args), ret) << result();
        std::vector<Run> r = runs();
        EXPECT_EQ(r.size(), 1u);
        return r.empty() ? Run() : r.back();
    }
    size_t query_objects() {
        size_t n = 0;
        struct display_list *gdlp;
        ZU_LIST_FOR(gdlp, display_list, ged_dl(gedp_)) {
            n += std::string(zu_vls_cstr(&gdlp->dl_pathname)).rfind("query_ray", 0) == 0;
        }
        return n;
    }
};

TEST_F(VeduTest, DeprecatedCenterFiresFromThatPoint) {
    draw({"a", "b"});
    LogCapture log;
    const Run r = vedu({"10", "0", "0"});
    EXPECT_TRUE(log.has("WARNING: Specifying center with 'x y z' at the end of the vedu command is "
                        "deprecated - use the --xyz option instead\n"));
    EXPECT_EQ(r.argv, (Words{tree_.bin("vedu"), "-X", "ged", "--plotfile", plot_file(), "--xyz",
                             "10.00000000000000000,0.00000000000000000,0.00000000000000000", path_}));
    EXPECT_EQ(r.input,
              "fmt r \"ray from %.1f %.1f %.1f\\n\" x_orig y_orig z_orig\n"
              "fmt p \"hit %s\\n\" reg_name\n"
              "backout 1\n"
              "xyz 10.00000000000000000 0.00000000000000000 0.00000000000000000\n"
              "dir -0.00000000000000000 -0.00000000000000000 -1.00000000000000000\n"
              "draw a\ndraw b\ns\nq\n");
    EXPECT_TRUE(has(result(), "\nFiring from (10.000000, 0.000000, 0.000000)...\n"));
    EXPECT_TRUE(has(result(), "ray from 10.0 0.0 "));
    EXPECT_FALSE(std::filesystem::exists(plot_file()));
}

TEST_F(VeduTest, XyzOptionFiresFromTheViewCenterMessage) {
    draw({"a"});
    const Run r = vedu({"--xyz", "10,0,0", "-c"});
    EXPECT_TRUE(has(result(), "\nFiring from view center...\n"));
    EXPECT_TRUE(has(r.input, "backout 0\nxyz 10.00000000000000000 0.00000000000000000 0.00000000000000000\n"));
}

TEST_F(VeduTest, CenterAtTheOriginIsTheViewCenter) {
    draw({"a"});
    struct zview *v = gedp_->ged_current_view;
    v->gv_center[3] = -1.0;
    v->gv_center[7] = -2.0;
    v->gv_center[11] = -3.0;
    const Run r = vedu({"0", "0", "0"});
    EXPECT_TRUE(has(r.input, "xyz 1.00000000000000000 2.00000000000000000 3.00000000000000000\n"));
}

TEST_F(VeduTest, ListingNeedsNoDatabase) {
    struct ged *bare = ged_create();
    std::filesystem::remove(tree_.record());
    EXPECT_EQ(geocmd_test::run(bare, {"vedu", "-L"}), GED_OK);
    EXPECT_EQ(geocmd_test::result_of(bare), "stub_vedu: formats\n");
    ged_destroy(bare);
    const std::vector<Run> r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].argv, (Words{tree_.bin("vedu"), "-L", "-X", "ged"}));
    EXPECT_EQ(r[0].input, "q\n");
}

TEST_F(VeduTest, EngineAnswerIsShownAndDrawnAndReplacedNextRun) {
    draw({"r"});
    vedu({});
    // Two partitions: the shell of s1 outside s2, on either side of the centre.
    const std::string out = result();
    size_t hits = 0;
    for (size_t at = 0; (at = out.find("hit r\n", at)) != std::string::npos; ++at) hits++;
    EXPECT_EQ(hits, 2u) << out;
    const size_t drawn = query_objects();
    EXPECT_GT(drawn, 0u);
    EXPECT_FALSE(std::filesystem::exists(plot_file()));

    vedu({});
    EXPECT_EQ(query_objects(), drawn);
}

TEST_F(VeduTest, DrawingStateKeepsTheAnswerAsAViewObject) {
    reopen(true);
    draw({"r"});
    vedu({});
    EXPECT_NE(zv_find_obj(gedp_->ged_current_view, "query_ray"), nullptr);
    vedu({});
    size_t n = 0;
    struct zu_ptbl *objs = zv_view_objs(gedp_->ged_current_view, ZV_VIEW_OBJS);
    for (int64_t k = 0; objs && k < objs->count; ++k) {
        auto *s = static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(objs, k));
        n += std::string(zu_vls_cstr(&s->name)) == "query_ray";
    }
    EXPECT_EQ(n, 1u);
}

TEST_F(VeduTest, EffectsChooseTextGraphicsOrBoth) {
    draw({"r"});
    ASSERT_EQ(run({"qray", "effects", "t"}), GED_OK);
    vedu({});
    EXPECT_EQ(query_objects(), 0u);
    EXPECT_FALSE(std::filesystem::exists(plot_file()));
    EXPECT_TRUE(has(result(), "Quitting...\n"));  // the engine's messages, on standard error

    ASSERT_EQ(run({"qray", "effects", "g"}), GED_OK);
    const Run r = vedu({});
    EXPECT_FALSE(has(r.input, "fmt "));
    EXPECT_FALSE(has(result(), "Quitting"));
    EXPECT_GT(query_objects(), 0u);
}

TEST_F(VeduTest, NamedObjectsGoAsDrawLinesAndUnusableNamesAreNotSent) {
    draw({"a", "x;y"});
    LogCapture log;
    Run r = vedu({});
    EXPECT_TRUE(has(r.input, "draw a\n"));
    EXPECT_FALSE(has(r.input, "x;y"));
    EXPECT_TRUE(log.has("vedu: skipping x;y, not usable in a query\n"));

    r = vedu({"r", "b"});
    EXPECT_TRUE(has(r.input, "draw r\ndraw b\ns\n"));
    EXPECT_FALSE(has(r.input, "draw a"));

    zu_vls_trunc(gedp_->ged_result, 0);
    EXPECT_EQ(run({"vedu", "nosuch"}), GED_ERROR);
    EXPECT_EQ(result(), "\nUser specified invalid objects.\n");
}

TEST_F(VeduTest, ScriptsReplaceTheShot) {
    draw({"a"});
    ASSERT_EQ(run({"qray", "script", "s"}), GED_OK);
    Run r = vedu({"-e", "dir 0 0 1"});
    EXPECT_TRUE(has(r.input, "draw a\ns\ndir 0 0 1\nq\n"));
    EXPECT_FALSE(has(result(), "Firing"));
}

TEST_F(VeduTest, EchoAndFailedStart) {
    draw({"a"});
    ASSERT_EQ(run({"qray", "echo", "1"}), GED_OK);
    vedu({"--xyz", "1,2,3"});
    EXPECT_EQ(result().rfind(tree_.bin("vedu") + " -X ged --plotfile " + plot_file() + " --xyz ", 0), 0u);

    ged_rt_spawn_func old = _ged_rt_set_spawn([](struct zu_process **p, const char **, int) { *p = nullptr; });
    EXPECT_EQ(run({"vedu"}), GED_ERROR);
    _ged_rt_set_spawn(old);
    EXPECT_TRUE(has(result(), "\nunable to successfully launch subprocess:\n" + tree_.bin("vedu") + " -X ged "));
    EXPECT_FALSE(std::filesystem::exists(plot_file()));
}

TEST_F(VeduTest, BadOptionsAreRefused) {
    draw({"a"});
    LogCapture log;
    EXPECT_EQ(run({"vedu", "--xyz", "nope"}), GED_ERROR);
    EXPECT_EQ(result().rfind("ERROR: option parsing failed: ", 0), 0u);
    EXPECT_TRUE(runs().empty());
}

TEST_F(VeduTest, VnirtFiresThroughAScreenPoint) {
    draw({"a"});
    EXPECT_EQ(run({"vnirt"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: vnirt vnirt options vX vY");
    EXPECT_EQ(run({"vquery_ray", "1"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: vquery_ray vnirt options vX vY");
    EXPECT_EQ(run({"vnirt", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_TRUE(runs().empty());

    // An identity view: the screen point (1024, 0) lies at x = 0.5 on the front plane (the
    // coordinates travel with six decimals).
    struct zview *v = gedp_->ged_current_view;
    std::memcpy(v->gv_view2model, zn_mat_identity, sizeof(mat_t));
    EXPECT_EQ(run({"vnirt", "-c", "1024", "0"}), GED_OK) << result();
    const std::vector<Run> r = runs();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(has(r[0].input, "backout 0\nxyz 0.50000000000000000 0.00000000000000000 0.99951199999999996\n")) << r[0].input;
}

}  // namespace
