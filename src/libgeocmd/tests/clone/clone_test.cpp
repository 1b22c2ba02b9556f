// clone: name stepping, chains of copies, the placement grids, the copy depths, the command
// line's refusals, progress reports, groups and flattening.

#include <stdio.h>

#include <string>
#include <vector>

#include <tracer/prim/ell.h>

#include "../push/push_fixture.h"
#include "clone/clone_private.h"

namespace comb_cmds_test {
namespace {

class Clone : public PushCmds {
  protected:
    void SetUp() override {
        PushCmds::SetUp();
        const point_t origin = {0, 0, 0};
        ASSERT_EQ(mk_sph(db_.wdbp(), "s", origin, 1.0), 0);
        db_.comb("r", {{"s"}}, true);
    }
    // The centre of a sphere as "x y z" ("%g").
    std::string center(const std::string &name) const {
        struct directory *dp = lookup(name);
        if (!dp) return "<missing>";
        struct rt_db_internal in;
        if (rt_db_get_internal(&in, dp, dbip(), nullptr) < 0) return "<unreadable>";
        auto *ell = static_cast<struct rt_ell_internal *>(in.idb_ptr);
        char buf[96];
        snprintf(buf, sizeof(buf), "%g %g %g", ell->V[0] + 0.0, ell->V[1] + 0.0, ell->V[2] + 0.0);
        rt_db_free_internal(&in);
        return buf;
    }
    // The translation of the n-th arc of a combination as "x y z", "none" without a matrix.
    std::string arc_shift(const std::string &comb, size_t n) const {
        std::string out = "<missing>";
        with_comb(comb, [&](struct rt_comb_internal &c) {
            std::vector<union tree *> all;
            tree_leaves(c.tree, all);
            if (n >= all.size()) return;
            const fastf_t *m = all[n]->tr_l.tl_mat;
            if (!m) {
                out = "none";
                return;
            }
            char buf[96];
            snprintf(buf, sizeof(buf), "%g %g %g", m[3] + 0.0, m[7] + 0.0, m[11] + 0.0);
            out = buf;
        });
        return out;
    }
    int64_t region_id(const std::string &name) const {
        int64_t id = -1;
        with_comb(name, [&](struct rt_comb_internal &c) { id = c.region_id; });
        return id;
    }
};

// ---- Name stepping ----

TEST_F(Clone, NamesStepOneEmbeddedNumber) {
    struct Call {
        const char *src;
        int increment;
        int64_t second;
        const char *search, *replacement;
        const char *expect;
        bool same_run;  // in the naming context of the call before
    };
    const Call calls[] = {
        {"door7.r", 100, 0, "", "", "door107.r", false},
        {"door7.r", 100, 0, "", "", "door207.r", true},
        {"part.s", 100, 0, "", "", "part.s100", false},
        {"part.s", 100, 0, "", "", "part.s200", true},
        {"w007", 1, 0, "", "", "w008", false},
        {"a9", 1, 0, "", "", "a10", false},
        {"a09", 0, 0, "", "", "a10", false},
        {"a099", 1, 0, "", "", "a100", false},
        {"x1y2", 100, 1, "", "", "x1y102", false},
        {"x1y2", 100, 5, "", "", "x1y102", false},
        {"left_arm3", 100, 0, "left", "right", "right_arm103", false},
        {"left_arm3", 100, 0, "elbow", "knee", "left_arm103", false},
        {"123", 1, 0, "", "", "124", false},
        // A run beyond 64 bits is not stepped; the other run is.
        {"n99999999999999999999x5", 100, 0, "", "", "n99999999999999999999x105", false},
        {"n99999999999999999999", 100, 0, "", "", "n99999999999999999999100", false},
    };
    clone_name_ctx ctx;
    for (const Call &c : calls) {
        SCOPED_TRACE(c.src);
        if (!c.same_run) ctx = clone_name_ctx();
        EXPECT_EQ(clone_next_name(dbip(), c.src, c.increment, c.second, c.search, c.replacement,
                                  &ctx),
                  c.expect);
    }
}

TEST_F(Clone, NamesSkipTheDatabaseAndTheRun) {
    db_.box("s101");
    clone_name_ctx ctx;
    EXPECT_EQ(clone_next_name(dbip(), "s1", 100, 0, "", "", &ctx), "s201");
    EXPECT_EQ(clone_next_name(dbip(), "s101", 100, 0, "", "", &ctx), "s301");
    // Without a context only the database counts.
    EXPECT_EQ(clone_next_name(dbip(), "s1", 100, 0, "", "", nullptr), "s201");
    EXPECT_EQ(clone_next_name(dbip(), "s1", 100, 0, "", "", nullptr), "s201");
    // A name the database holds is passed over in the appended form too.
    db_.box("q100");
    EXPECT_EQ(clone_next_name(dbip(), "q", 100, 0, "", "", &ctx), "q200");
}

TEST_F(Clone, UsedNumbersAreKeptAsJoinedRuns) {
    clone_name_ctx ctx;
    std::string last;
    for (int i = 0; i < 500; ++i) last = clone_next_name(dbip(), "p1", 1, 0, "", "", &ctx);
    EXPECT_EQ(last, "p501");
    ASSERT_EQ(ctx.families.size(), 1u);
    const auto &runs = ctx.families.begin()->second;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs.begin()->first, 2);
    EXPECT_EQ(runs.begin()->second, 501);
    // A number taken in the database between two runs joins them when it is recorded.
    db_.box("t5");
    clone_name_ctx gap;
    EXPECT_EQ(clone_next_name(dbip(), "t3", 1, 0, "", "", &gap), "t4");
    EXPECT_EQ(clone_next_name(dbip(), "t5", 1, 0, "", "", &gap), "t6");
    EXPECT_EQ(clone_next_name(dbip(), "t3", 1, 0, "", "", &gap), "t7");
    const auto &joined = gap.families.begin()->second;
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(joined.begin()->first, 4);
    EXPECT_EQ(joined.begin()->second, 7);
}

// ---- The linear pattern ----

TEST_F(Clone, LinearChainResults) {
    EXPECT_EQ(run({"clone", "-n", "5", "s"}), GED_OK) << result();
    EXPECT_EQ(result(), "s100 {s100 s200 s300 s400 s500 }");
    EXPECT_EQ(run({"clone", "-n", "0", "s"}), GED_OK);
    EXPECT_EQ(result(), " {}");
}

TEST_F(Clone, LinearChainMovesEachCopyOnceMore) {
    EXPECT_EQ(run({"clone", "-n", "3", "-t", "10", "0", "0", "r"}), GED_OK) << result();
    EXPECT_EQ(result(), "r1 {s100 s200 s300 r1 r2 r3 }");
    EXPECT_EQ(center("s100"), "10 0 0");
    EXPECT_EQ(center("s200"), "20 0 0");
    EXPECT_EQ(center("s300"), "30 0 0");
    EXPECT_EQ(members("r1"), "s100");
    EXPECT_EQ(members("r2"), "s200");
    EXPECT_EQ(members("r3"), "s300");
    EXPECT_EQ(center("s"), "0 0 0");
}

TEST_F(Clone, LinearTransforms) {
    struct Case {
        const char *name;
        std::vector<const char *> args;
        std::vector<const char *> centers;
    };
    const Case cases[] = {
        {"mirror twice returns", {"-n", "2", "-m", "X", "5"}, {"10 0 0", "0 0 0"}},
        {"total translation split", {"-a", "2", "20", "0", "0"}, {"10 0 0", "20 0 0"}},
        {"zero count keeps the count", {"-n", "2", "-a", "0", "0", "4", "0"}, {"0 4 0", "0 8 0"}},
        {"step axis", {"-n", "2", "-d", "3"}, {"3 0 0", "6 0 0"}},
        {"step axis direction", {"-n", "1", "-d", "2", "--dir", "step", "0 0 9"}, {"0 0 2"}},
        {"translation beats the step", {"-n", "1", "-d", "3", "-t", "0 1 0"}, {"0 1 0"}},
        {"rotation about a pivot", {"-n", "2", "-r", "0", "0", "90", "-p", "1", "0", "0"},
         {"1 -1 0", "2 0 0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const point_t at = {0, 0, 0};
        ASSERT_EQ(mk_sph(db_.wdbp(), "m1", at, 1.0), 0);
        std::vector<const char *> words = {"clone"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        words.push_back("m1");
        EXPECT_EQ(run(words), GED_OK) << result();
        const char *copies[] = {"m101", "m201"};
        for (size_t i = 0; i < c.centers.size(); ++i) {
            std::vector<std::string> parts;
            const std::string got = center(copies[i]);
            // Rounding noise of the rotation prints as tiny values.
            fastf_t x, y, z, ex, ey, ez;
            ASSERT_EQ(sscanf(got.c_str(), "%lf %lf %lf", &x, &y, &z), 3) << got;
            ASSERT_EQ(sscanf(c.centers[i], "%lf %lf %lf", &ex, &ey, &ez), 3);
            EXPECT_NEAR(x, ex, 1e-9) << copies[i];
            EXPECT_NEAR(y, ey, 1e-9) << copies[i];
            EXPECT_NEAR(z, ez, 1e-9) << copies[i];
        }
        for (const char *n : {"m1", "m101", "m201"}) run({"kill", n});
    }
}

TEST_F(Clone, NegativeLinearCountWritesNothing) {
    const auto before = names();
    EXPECT_EQ(run({"clone", "-n", "-2", "s"}), GED_ERROR);
    EXPECT_EQ(result(), "clone lin: copy count must not be negative (got -2)\n");
    EXPECT_EQ(names(), before);
}

TEST_F(Clone, SharedPrimitiveIsCopiedOncePerNumber) {
    db_.comb("twice", {{"s"}, {"s", '-'}});
    EXPECT_EQ(run({"clone", "-n", "2", "twice"}), GED_OK) << result();
    EXPECT_EQ(result(), "twice1 {s100 s200 twice1 twice2 }");
    EXPECT_EQ(members("twice1"), "s100 s100");
    EXPECT_EQ(members("twice2"), "s200 s200");
}

TEST_F(Clone, MissingMemberFailsEveryCopyOfItsCombination) {
    db_.comb("holey", {{"s"}, {"x"}});
    EXPECT_EQ(run({"clone", "-n", "2", "holey"}), GED_OK);
    EXPECT_EQ(result(),
              "clone: unknown member \"x\"\nclone: unknown member \"x\"\nclone: failed to create "
              "a copy of \"holey\"\n {s100 s200 }");
    EXPECT_TRUE(exists("s100"));
    EXPECT_TRUE(exists("s200"));
    EXPECT_FALSE(exists("holey1"));
}

TEST(CloneStore, CopiesGoIntoAnInMemoryDatabase) {
    // The copy engines store through the entries they add, as in a file database; a database
    // made in memory takes those stores too.
    struct ged *gedp = ged_open("inmem", "0x0", 0);
    ASSERT_NE(gedp, nullptr);
    struct rt_wdb *w = wdb_dbopen(gedp->dbip, RT_WDB_TYPE_DB_INMEM);
    const point_t origin = {0, 0, 0};
    ASSERT_EQ(mk_sph(w, "s", origin, 1.0), 0);
    const char *argv[] = {"clone", "-n", "2", "s"};
    EXPECT_EQ(vud_odov(gedp, 4, argv), GED_OK) << zu_vls_cstr(gedp->ged_result);
    for (const char *copy : {"s100", "s200"}) {
        struct directory *dp = db_lookup(gedp->dbip, copy, 0);
        ASSERT_NE(dp, nullptr) << copy;
        struct rt_db_internal ip;
        EXPECT_EQ(rt_db_get_internal(&ip, dp, gedp->dbip, nullptr), ID_ELL) << copy;  // a sphere is stored as an ellipsoid
        rt_db_free_internal(&ip);
    }
    ged_close(gedp);
}

// ---- Placement grids ----

TEST_F(Clone, RectPlacesOneCombinationPerPoint) {
    EXPECT_EQ(run({"clone", "rect", "-n", "x=3", "-d", "x=10", "s"}), GED_OK) << result();
    EXPECT_EQ(result(), "s100 s200 s300 ");
    const char *shifts[] = {"10 0 0", "20 0 0", "30 0 0"};
    const char *copies[] = {"s100", "s200", "s300"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(members(copies[i]), "s");
        EXPECT_EQ(arc_shift(copies[i], 0), shifts[i]);
    }
}

TEST_F(Clone, RectBareCountFillsTheUnnamedAxes) {
    for (auto args : {std::vector<const char *>{"-n", "x=3", "-n", "2"},
                      std::vector<const char *>{"-n", "2", "-n", "x=3"}}) {
        std::vector<const char *> words = {"clone", "rect", "-d", "1"};
        words.insert(words.end(), args.begin(), args.end());
        words.push_back("a");
        ASSERT_EQ(run(words), GED_OK) << result();
        std::vector<std::string> got;
        std::string text = result(), w;
        for (char c : text)
            if (c == ' ') {
                got.push_back(arc_shift(w, 0));
                w.clear();
            } else {
                w += c;
            }
        ASSERT_EQ(got.size(), 12u);
        EXPECT_EQ(got.front(), "1 1 1");
        EXPECT_EQ(got[2], "3 1 1");
        EXPECT_EQ(got.back(), "3 2 2");
    }
}

TEST_F(Clone, RectListAndDirection) {
    EXPECT_EQ(run({"clone", "rect", "-n", "2", "--list", "x=1,2,3", "--dir", "x", "0", "2", "0",
                   "a"}),
              GED_OK)
        << result();
    // x takes three values along the unitized direction; y and z have two values at step 0.
    EXPECT_EQ(result(), "a100 a200 a300 a400 a500 a600 a700 a800 a900 a1000 a1100 a1200 ");
    EXPECT_EQ(arc_shift("a100", 0), "0 1 0");
    EXPECT_EQ(arc_shift("a300", 0), "0 3 0");
}

TEST_F(Clone, SphAndCylGrids) {
    EXPECT_EQ(run({"clone", "sph", "s"}), GED_OK) << result();
    EXPECT_EQ(result(), "s100 ");
    EXPECT_EQ(arc_mat("s100", 0), "none");

    EXPECT_EQ(run({"clone", "sph", "-n", "az=4", "-d", "az=90", "-n", "el=1", "--start", "el=0",
                   "-n", "r=1", "-d", "r=100", "a"}),
              GED_OK)
        << result();
    EXPECT_EQ(result(), "a100 a200 a300 a400 ");
    EXPECT_EQ(arc_shift("a100", 0), "100 0 0");
    EXPECT_EQ(arc_shift("a300", 0), "-100 1.22465e-14 0");

    EXPECT_EQ(run({"clone", "cyl", "-n", "az=6", "-d", "az=60", "-d", "r=50", "-n", "h=2", "-d",
                   "h=10", "b"}),
              GED_OK)
        << result();
    EXPECT_EQ(result(), "b100 b200 b300 b400 b500 b600 b700 b800 b900 b1000 b1100 b1200 ");
    EXPECT_EQ(arc_shift("b100", 0), "50 0 10");
    EXPECT_EQ(arc_shift("b1200", 0).substr(0, 3), "25 ");
}

TEST_F(Clone, CylRefusesUnusableDirections) {
    const auto before = names();
    EXPECT_EQ(run({"clone", "cyl", "--dir", "h", "0", "0", "0", "s"}), GED_ERROR);
    EXPECT_EQ(result(), "clone --cyl: direction vector magnitude too small\n");
    EXPECT_EQ(run({"clone", "cyl", "--dir", "az", "0", "0", "1", "s"}), GED_ERROR);
    EXPECT_EQ(result(), "clone --cyl: height-dir and start-az-dir must be perpendicular\n");
    EXPECT_EQ(names(), before);
}

// ---- Refusals ----

TEST_F(Clone, CommandLineRefusals) {
    struct Case {
        std::vector<const char *> args;
        const char *text;
    };
    const Case cases[] = {
        {{"rect", "-r", "1", "2", "3", "s"}, "clone rect: option -r is linear-only\n"},
        {{"cyl", "-m", "x", "1", "s"}, "clone cyl: option -m is linear-only\n"},
        {{"rect", "sph", "s"}, "clone: multiple pattern keywords given ('rect' and 'sph')\n"},
        {{"rect", "-n", "x=2", "--list", "x=1,2,3", "s"},
         "clone rect: axis 'x' list length (3) disagrees with -n=2\n"},
        {{"rect", "-n", "w=2", "s"}, "clone rect: -n axis 'w' not valid for pattern 'rect'\n"},
        {{"sph", "--start", "h=2", "s"},
         "clone sph: --start axis 'h' not valid for pattern 'sph'\n"},
        {{"sph", "--list", "q=2", "s"}, "clone sph: --list axis 'q' not valid for pattern 'sph'\n"},
        {{"sph", "--dir", "el", "1 0 0", "s"},
         "clone sph: --dir not applicable to axis 'el' for pattern 'sph'\n"},
        {{"rect", "--align", "az,el", "s"}, "clone rect: --align is not applicable\n"},
        {{"cyl", "--align", "el", "s"},
         "clone cyl: --align key 'el' not valid; expected az (tangential)\n"},
        {{"sph", "--align", "az,tan", "s"},
         "clone sph: --align key 'tan' not valid; expected az or el\n"},
        {{"nothere"}, "Unable to find nothere in the database."},
    };
    const auto before = names();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<const char *> words = {"clone"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(words), GED_ERROR);
        EXPECT_EQ(result(), c.text);
    }
    EXPECT_EQ(names(), before);
}

TEST_F(Clone, ConverterRefusalsShowTheUsage) {
    struct Case {
        std::vector<const char *> args;
        const char *first;
    };
    const Case cases[] = {
        {{"--depth", "reg", "s"},
         "opt_depth: must be 'top', 'regions', or 'primitives', got 'reg'\n"},
        {{"-m", "q", "5", "s"}, "opt_mirror: axis must be x, y, or z\n"},
        {{"-n", "x=3.5", "s"}, "expected integer (or AXIS=integer), got 'x=3.5'\n"},
        {{"-d", "=", "s"}, "expected number (or AXIS=number), got '='\n"},
        {{"--list", "1,2", "s"}, "--list requires AXIS=v1 v2 ... (got '1,2')\n"},
        {{"--list", "x=a,b", "s"}, "no valid numbers in 'a,b'\n"},
        {{"-t", "1", "2", "s"}, "parse_vec3_argv: expected 'x y z' (3 numbers)\n"},
        {{"-s", "left"}, "opt_subs: requires search string and replacement string\n"},
        {{"-a", "2"}, "opt_n_vec3: requires n and x y z\n"},
        {{"--dir", "x"}, "--dir requires AXIS and x y z\n"},
        {{"-m", "x"}, "opt_mirror: requires axis (x|y|z) and distance\n"},
        {{"-g", "grp", "--depth", ""}, "ERROR: missing required argument: depth\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        std::vector<const char *> words = {"clone"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run(words), GED_ERROR);
        const std::string text = result();
        EXPECT_EQ(text.rfind(c.first, 0), 0u) << text;
        EXPECT_NE(text.find("Usage:\n  clone [pattern] [options]... <object>...\n"),
                  std::string::npos);
        const std::string last = "mirror about plane axis=x|y|z @ d\n";
        EXPECT_EQ(text.substr(text.size() - last.size()), last);
    }
    EXPECT_EQ(run({"clone"}), GED_HELP);
    EXPECT_EQ(result().rfind("Usage:\n", 0), 0u);
    EXPECT_EQ(run({"clone", "-h", "s"}), GED_HELP);
    EXPECT_EQ(run({"clone", "-n", "2"}), GED_ERROR);
    EXPECT_EQ(result().rfind("clone: no object specified\nUsage:", 0), 0u);
}

TEST_F(Clone, KeywordThatNamesAnObjectIsAnObject) {
    db_.box("rect");
    EXPECT_EQ(run({"clone", "rect"}), GED_OK) << result();
    EXPECT_EQ(result(), "rect100 {rect100 }");
}

TEST(CloneV4, OldDatabasesAreRefused) {
    geocmd_test::ScratchDir dir;
    struct rt_wdb *wdbp = wdb_fopen_v(dir.file("old.g").c_str(), 4);
    ASSERT_NE(wdbp, nullptr);
    const point_t at = {0, 0, 0};
    ASSERT_EQ(mk_sph(wdbp, "s", at, 1.0), 0);
    Context ctx(wdbp->wdb_dbip);
    EXPECT_EQ(geocmd_test::run(ctx.get(), {"clone", "s"}), GED_ERROR);
    EXPECT_EQ(ctx.result(),
              "clone: v4 databases not supported; use 'viruredov' to convert first\n");
    EXPECT_EQ(db_lookup(wdbp->wdb_dbip, "s100", 0), nullptr);
    db_close(wdbp->wdb_dbip);
}

// ---- Copy depths ----

TEST_F(Clone, RegionsDepthCopiesRegionsAndSharesPrimitives) {
    db_.comb("R", {{"a"}}, true);
    db_.comb("c", {{"R"}, {"b"}});
    const int next_id = defaults()[0];
    EXPECT_EQ(run({"clone", "--depth", "regions", "-t", "5", "0", "0", "c"}), GED_OK) << result();
    EXPECT_EQ(result(), "c1 {R100 c1 }");
    EXPECT_EQ(members("c1"), "R100 b");
    EXPECT_EQ(region_id("R100"), next_id);
    EXPECT_EQ(defaults()[0], next_id + 1);
    EXPECT_EQ(members("R100"), "a");
    EXPECT_EQ(arc_shift("R100", 0), "5 0 0");
    EXPECT_EQ(arc_shift("c1", 0), "none");
    EXPECT_EQ(arc_shift("c1", 1), "none");
    EXPECT_EQ(bounds("a"), kUnit);

    const auto before = names();
    EXPECT_EQ(run({"clone", "--depth", "regions", "s"}), GED_OK);
    EXPECT_EQ(result(),
              "clone --depth regions: \"s\" is a primitive; --depth regions requires a "
              "combination as source\n {}");
    EXPECT_EQ(names(), before);
}

TEST_F(Clone, PrimitivesDepthGridCopiesWholeTrees) {
    EXPECT_EQ(run({"clone", "rect", "-n", "x=2", "-d", "x=4", "--depth", "prim", "r"}), GED_OK)
        << result();
    EXPECT_EQ(result(), "r1 r2 ");
    EXPECT_EQ(members("r1"), "s100");
    EXPECT_EQ(members("r2"), "s200");
    EXPECT_EQ(center("s100"), "4 0 0");
    EXPECT_EQ(center("s200"), "8 0 0");
}

TEST_F(Clone, TopDepthOfARegionStepsByTheIncrement) {
    db_.comb("wheel1", {{"s"}}, true);
    EXPECT_EQ(run({"clone", "rect", "-i", "10", "-n", "x=2", "wheel1", "s"}), GED_OK) << result();
    EXPECT_EQ(result(), "wheel11 s10 wheel21 s20 ");
    EXPECT_EQ(members("wheel11"), "wheel1");
}

// ---- Progress, groups, flattening ----

struct Reports {
    std::vector<std::string> lines;
};
int record(int argc, const char *argv[], struct ged *, void *data) {
    std::string line;
    for (int i = 0; i < argc; ++i) line += std::string(i ? " " : "") + argv[i];
    static_cast<Reports *>(data)->lines.push_back(line);
    return 0;
}

TEST_F(Clone, ProgressCallback) {
    Reports rep;
    ASSERT_EQ(ged_clbk_set(gedp(), "clone", 0, record, &rep), 0);
    EXPECT_EQ(run({"clone", "-n", "3", "s"}), GED_OK);
    EXPECT_EQ(rep.lines, std::vector<std::string>({"step s100 1 1"}));
    rep.lines.clear();
    EXPECT_EQ(run({"clone", "rect", "-n", "x=3", "s"}), GED_OK);
    EXPECT_EQ(rep.lines, std::vector<std::string>(
                             {"step s400 1 3", "step s500 2 3", "step s600 3 3"}));
    rep.lines.clear();
    gedp()->ged_no_callbacks = 1;
    EXPECT_EQ(run({"clone", "-n", "3", "s"}), GED_OK);
    gedp()->ged_no_callbacks = 0;
    EXPECT_TRUE(rep.lines.empty());
}

TEST_F(Clone, GroupCollectsTheCopies) {
    EXPECT_EQ(run({"clone", "-n", "3", "-g", "grp", "s"}), GED_OK) << result();
    EXPECT_EQ(result(), "s100 {s100 s200 s300 }");
    EXPECT_EQ(members("grp"), "s100");
    EXPECT_EQ(run({"clone", "rect", "-n", "x=2", "-g", "grp2", "a"}), GED_OK) << result();
    EXPECT_EQ(result(), "a100 a200 ");
    EXPECT_EQ(members("grp2"), "a100 a200");
}

TEST_F(Clone, FlatteningCopiesAPushedTemporary) {
    db_.comb("moved", {{"a", 'u', shift_}});
    EXPECT_EQ(run({"clone", "--xpush", "-n", "1", "moved"}), GED_OK) << result();
    // The temporary (moved1 over a100) is gone; the copy holds a pushed primitive.
    EXPECT_FALSE(exists("moved1"));
    EXPECT_FALSE(exists("a100"));
    EXPECT_EQ(result(), "moved2 {a200 moved2 }");
    EXPECT_EQ(arc_mat("moved2", 0), "none");
    EXPECT_EQ(bounds("a200"), kShifted);
    EXPECT_EQ(arc_mat("moved", 0), kShiftText);
}

}  // namespace
}  // namespace comb_cmds_test
