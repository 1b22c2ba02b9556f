// The facetization worker: its command line through the command host, the per-object flow and
// result writing, the NMG method with its guard against fatal errors, point sampling, SPSR and
// the manifold check.

#include <brepkit/brep.h>
#include <dbwrite/wdb.h>
#include <gtest/gtest.h>
#include <topomesh/nmg_mk.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/bot.h>
#include <tracer/prim/pnts.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/bitv.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "facetize_fixture.h"
#include "facetworker.h"

namespace {

using facetize_test::FacetizeTree;
using facetize_test::HostRun;
using geocmd_test::LogCapture;
using geocmd_test::ScratchDir;

// A closed tetrahedron, faces counter-clockwise seen from outside.
const double kTetVerts[] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10};
// Each three numbers index a corner in kTetVerts. The first face 0,2,1 has the normal (0,10,0) x
// (10,0,0) = (0,0,-100), away from corner 3. Each edge occurs once in each direction, for example
// 1 to 0 in the first face and 0 to 1 in the second, which makes the mesh closed and consistently
// oriented.
const int kTetFaces[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};

// A database file holding the test objects: the spheres a.s and "-O", the heart h, a surface
// BoT, a closed solid BoT and an open solid BoT.
class WorkerDb : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("db.g");
        rt_wdb *w = wdb_fopen(path_.c_str());
        ASSERT_NE(w, nullptr);
        const point_t c = {0, 0, 0};
        ASSERT_EQ(mk_sph(w, "a.s", c, 5), 0);
        // This name reads like the overwrite option; WordsAfterDoubleDashAreNames needs it to tell
        // a name from an option.
        ASSERT_EQ(mk_sph(w, "-O", c, 2), 0);
        const vect_t x = {10, 0, 0}, y = {0, 10, 0}, z = {0, 0, 10};
        ASSERT_EQ(mk_hrt(w, "h", c, x, y, z, 1), 0);
        // The same triangles as tet.bot below. The two differ in mode and orientation, so a test
        // that treats them differently depends on those alone.
        ASSERT_EQ(mk_bot(w, "surf.bot", RT_BOT_SURFACE, RT_BOT_UNORIENTED, 0, 4, 4, kTetVerts,
                         kTetFaces, nullptr, nullptr),
                  0);
        ASSERT_EQ(mk_bot(w, "tet.bot", RT_BOT_SOLID, RT_BOT_CCW, 0, 4, 4, kTetVerts, kTetFaces,
                         nullptr, nullptr),
                  0);
        // Closed here because the tests open the file again, through the worker or through a
        // handle of their own.
        wdb_close(w);
    }

    // The object's minor type and its "facetize_method" ("" when unset); type -1 when absent.
    std::pair<int, std::string> object(const std::string &name) const {
        // A fresh read-only handle for each question, so the answer comes from what is on disk and
        // not from a directory built before the worker ran.
        db_i *dbip = db_open(path_.c_str(), "r");
        // -2 keeps a file that cannot be opened apart from a missing object (-1); otherwise the
        // checks for "no result written" would pass on a broken file.
        if (!dbip) return {-2, ""};
        std::pair<int, std::string> out = {-1, ""};
        if (db_dirbuild(dbip) >= 0) {
            if (directory *dp = db_lookup(dbip, name.c_str(), 0)) {
                out.first = dp->d_minor_type;
                zu_attribute_value_set avs;
                zu_avs_init_empty(&avs);
                if (db5_get_attributes(dbip, &avs, dp) == 0) {
                    const char *m = zu_avs_get(&avs, "facetize_method");
                    // Copied into the string before zu_avs_free() below, since the pointer refers
                    // to storage of the attribute set.
                    out.second = m ? m : "";
                }
                zu_avs_free(&avs);
            }
        }
        db_close(dbip);
        return out;
    }

    ScratchDir dir_;
    std::string path_;
};

class WorkerHost : public WorkerDb {
  protected:
    void SetUp() override {
        WorkerDb::SetUp();
        tree_.install_host();
        std::filesystem::create_directories(tree_.file("tmp"));
        // Temporary files go to a folder of this test's own, which lets the B-rep test count what
        // is left there.
        tree_.save("TMPDIR", tree_.file("tmp"));
    }
    // Takes the words by value because the command name is inserted in front; the caller's list,
    // such as a table row, stays as it was.
    HostRun worker(std::vector<std::string> words) {
        words.insert(words.begin(), "facetworker");
        return tree_.run_host(words);
    }
    FacetizeTree tree_;
};

TEST_F(WorkerHost, ListsItsMethods) {
    HostRun r = worker({"--list-methods"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "NMG CM SPSR");

    r = worker({"--list-methods", "-h"});
    EXPECT_EQ(r.status, 0);
    nmg_opts n;
    cm_opts c;
    spsr_opts s;
    // The help texts come in the order of the plain listing, NMG, CM, SPSR, each ended by one
    // newline.
    EXPECT_EQ(r.out, n.help_str() + "\n" + c.help_str() + "\n" + s.help_str() + "\n");

    r = worker({"-h"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 can match only at the very start, so this checks a prefix: nothing may
    // be printed before the usage line.
    EXPECT_EQ(r.err.rfind("Usage: vud_odov facetworker [options] file.g input_obj", 0), 0u)
        << r.err;
    EXPECT_NE(r.err.find("--cache-dir"), std::string::npos);
}

TEST_F(WorkerHost, ConvertsAPrimitiveWithNmg) {
    HostRun r = worker({path_, "a.s"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Without -O the result goes to a new object, the input's name plus "_tess.bot", and the
    // method that succeeded is kept in its "facetize_method" attribute.
    EXPECT_EQ(object("a.s_tess.bot"), std::make_pair(ID_BOT, std::string("NMG")));
    // A sphere is stored as an ellipsoid, hence ID_ELL for the untouched input.
    EXPECT_EQ(object("a.s").first, ID_ELL);

    // Run again: the earlier result is replaced, with -O the object itself becomes the BoT
    r = worker({"-O", path_, "a.s"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The same name now has another type: ID_ELL before the run, ID_BOT after it.
    EXPECT_EQ(object("a.s"), std::make_pair(ID_BOT, std::string("NMG")));
}

TEST_F(WorkerHost, BotsThatNeedNothingGiveNothing) {
    for (const char *name : {"surf.bot", "tet.bot"}) {
        SCOPED_TRACE(name);
        HostRun r = worker({path_, name});
        EXPECT_EQ(r.status, 0) << r.err;
        // Status 0 together with type -1 is the "nothing to do" outcome: the worker succeeds but
        // writes no object, so a caller cannot take success as proof that a result exists.
        EXPECT_EQ(object(std::string(name) + "_tess.bot").first, -1);
    }
}

TEST_F(WorkerHost, FailedObjectKeepsEarlierResults) {
    // The order matters: a.s is converted before h fails. The run as a whole returns 1, yet the
    // mesh of a.s must already be in the file and stay there.
    HostRun r = worker({"--methods", "NMG", path_, "a.s", "h"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(object("a.s_tess.bot").second, "NMG");
    EXPECT_NE(r.err.find("FACETWORKER: failed to tessellate h (hrt) with active method(s): NMG. "
                         "Try a different --methods list, increase the method max_time, or "
                         "inspect the primitive with 'lint'.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(object("h_tess.bot").first, -1);
}

TEST_F(WorkerHost, UnknownMethodsRunNothingAndAreListed) {
    // The trailing comma adds an empty name, which is dropped: "SPSR2," is reported as "SPSR2".
    // The unknown name itself is kept in the message, although no method runs for it.
    HostRun r = worker({"--methods", "SPSR2,", path_, "a.s"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(ell) with active method(s): SPSR2."), std::string::npos) << r.err;
    // Only an empty name: the list reads "none"
    r = worker({"--methods", ",", path_, "a.s"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("with active method(s): none."), std::string::npos) << r.err;
}

TEST_F(WorkerHost, WordsAfterDoubleDashAreNames) {
    // Without the "--" the last word would be taken as the overwrite option. Here it must name the
    // sphere "-O".
    HostRun r = worker({"--methods", "NMG", "--", path_, "-O"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(object("-O_tess.bot").second, "NMG");
    // The input is still an ellipsoid, so overwriting was not switched on by its name.
    EXPECT_EQ(object("-O").first, ID_ELL);
}

TEST_F(WorkerHost, CommandLineFailures) {
    // One row per command line; worker() puts the command name in front of the words. An empty err
    // means that only the status is checked.
    struct Case {
        const char *name;
        std::vector<std::string> words;
        int status;
        const char *err;
    } cases[] = {
        {"no file", {}, 1, ""},
        {"missing file", {dir_.file("none.g"), "a.s"}, 1, ""},
        {"file alone", {path_}, 0, ""},
        {"missing object stops before converting", {path_, "a.s", "nosuch"}, 1, "nosuch"},
        {"bad number", {"--max-time", "soon", path_, "a.s"}, 1, "Option parsing error: "},
        {"missing method list", {path_, "a.s", "--methods"}, 1, "_tess_active_methods"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostRun r = worker(c.words);
        EXPECT_EQ(r.status, c.status) << r.err;
        // Searching for an empty string succeeds at position 0 in any text, so rows without a
        // message pass here.
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Checked once after all rows. In the "missing object" row a.s stands before nosuch, so a mesh
    // of a.s would mean that converting began before all names had been looked up.
    EXPECT_EQ(object("a.s_tess.bot").first, -1);
}

TEST_F(WorkerHost, CacheDirOptionMakesTheFolder) {
    // Two levels that the fixture does not make, so the worker has to create the parent folder as
    // well.
    const std::string cache = dir_.file("c1/c2");
    HostRun r = worker({"--cache-dir", cache, path_});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(cache));
}

TEST_F(WorkerHost, TestHooksOfTheHost) {
    tree_.save("VUD_ODOV_TEST_SIGNAL", "9");
    HostRun r = worker({"-O", path_, "a.s"});
    // The status follows the shell's convention for a process ended by a signal: 128 + 9 = 137.
    EXPECT_EQ(r.status, 128 + 9);
    // The method listing is left alone
    r = worker({"--list-methods"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "NMG CM SPSR");
    // Cleared so that the next part runs with the hang hook alone.
    tree_.save("VUD_ODOV_TEST_SIGNAL", nullptr);

    const auto size = std::filesystem::file_size(path_);
    tree_.save("VUD_ODOV_TEST_HANG", "0");
    // Counting from the host program as word 0, facetworker is 1, --methods 2 and the path 3. The
    // path stands where a method list belongs, so the hook must pick its file by position and not
    // by what the options mean.
    r = worker({"--methods", path_, "x"});  // argument 3 is the database file
    // One extra byte in the file is the trace by which the test sees that the hook ran.
    EXPECT_EQ(std::filesystem::file_size(path_), size + 1);
    tree_.save("VUD_ODOV_TEST_HANG", nullptr);
    EXPECT_EQ(tree_.recorded().front(), tree_.bin("vud_odov"));
}

TEST_F(WorkerHost, PlateAndOpenBotsBecomeSolids) {
    // A flat square plate of thickness 1, and the NMG sphere less one face
    HostRun r = worker({path_, "a.s"});
    // The mesh written by this run is the raw material for open.bot below, so nothing further
    // makes sense if it failed.
    ASSERT_EQ(r.status, 0) << r.err;
    {
        // This handle lives only in the inner block and is closed at its end, before the worker is
        // started on the same file.
        db_i *dbip = db_open(path_.c_str(), "rw");
        ASSERT_NE(dbip, nullptr);
        ASSERT_GE(db_dirbuild(dbip), 0);
        rt_wdb *w = wdb_dbopen(dbip, 0);
        rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        ASSERT_GE(rt_db_get_internal(&in, db_lookup(dbip, "a.s_tess.bot", 0), dbip, nullptr), 0);
        auto *bot = static_cast<rt_bot_internal *>(in.idb_ptr);
        // With more than a hundred faces, leaving one out opens a small hole and keeps the rest of
        // the sphere, which is the case for repair.
        ASSERT_GT(bot->num_faces, 100u);
        // The face count is one less than the arrays hold, so the last triangle is left out. Its
        // three edges then belong to one face each and the solid is no longer closed.
        EXPECT_EQ(mk_bot(w, "open.bot", RT_BOT_SOLID, RT_BOT_CCW, 0, bot->num_vertices,
                         bot->num_faces - 1, bot->vertices, bot->faces, nullptr, nullptr),
                  0);
        // Only after mk_bot(), which reads the vertex and face arrays that belong to this internal
        // form.
        rt_db_free_internal(&in);
        const double v[] = {0, 0, 0, 10, 0, 0, 0, 10, 0, 10, 10, 0};
        // Two triangles sharing the edge between corners 1 and 2 make up the square.
        const int f[] = {0, 1, 2, 1, 3, 2};
        // Plate mode needs one thickness, and one bit in the map below, for each face: two of both
        // here.
        const double th[] = {1, 1};
        zu_bitv *fm = zu_bitv_new(2);
        EXPECT_EQ(mk_bot(w, "plate.bot", RT_BOT_PLATE, RT_BOT_UNORIENTED, 0, 4, 2, v, f, th, fm),
                  0);
        zu_bitv_free(fm);
        db_close(dbip);
    }
    r = worker({path_, "plate.bot", "open.bot"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The attribute tells which path made the solid: PLATE and REPAIR stand here in place of a
    // method name from the --methods list.
    EXPECT_EQ(object("plate.bot_tess.bot"), std::make_pair(ID_BOT, std::string("PLATE")));
    EXPECT_EQ(object("open.bot_tess.bot"), std::make_pair(ID_BOT, std::string("REPAIR")));
}

TEST_F(WorkerHost, PointClouds) {
    {
        rt_wdb *w = wdb_fopen(dir_.file("p.g").c_str());
        const double pos[] = {1, 0, 0, 0, 1, 0};
        // Positions only: the null arrays leave the points without normals, which surface
        // reconstruction depends on.
        ASSERT_EQ(mk_pnts(w, "bare", 0, 2, pos, nullptr, nullptr, nullptr, 0), 0);
        wdb_close(w);
    }
    // Without SPSR a cloud gives nothing; a cloud without normals cannot be reconstructed
    HostRun r = worker({"--methods", "NMG,CM", dir_.file("p.g"), "bare"});
    // With no method that applies to points the worker has nothing to do and succeeds; compare the
    // next run, where SPSR is tried and fails.
    EXPECT_EQ(r.status, 0) << r.err;
    r = worker({dir_.file("p.g"), "bare"});
    // The default list holds three methods, but the message expected below names SPSR alone, the
    // one that applies to a cloud.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find("FACETWORKER: failed to tessellate bare (pnts) with active method(s): SPSR."),
        std::string::npos)
        << r.err;
}

TEST_F(WorkerHost, CmRetriesTimeOutsWithFiveTimesTheSize) {
    // The ten seconds counted in advance exceed a limit of 3: every call times out
    HostRun r = worker({"--methods", "CM", "--method-opts",
                        "CM feature_size=0.05 max_time=3 max_pnts=2000", path_, "a.s"});
    EXPECT_EQ(r.status, 1);
    std::string want;
    double size = 0.05;
    // Eight attempts, each with five times the size of the one before: 0.05, 0.25, 1.25, 6.25,
    // 31.25, 156.25, 781.25 and 3906.25.
    for (int k = 0; k < 8; ++k, size *= 5) {
        char line[96];
        snprintf(line, sizeof(line), "CM: timed out after 30 seconds with size %g\n", size);
        want += line;
    }
    want += "CM: surface reconstruction failed: a.s\n";
    // The lines are searched as one text, so they must come in this order with nothing between
    // them, and the failure line must directly follow the eighth time-out. A ninth attempt would
    // break the match.
    EXPECT_NE(r.err.find(want), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(ell) with active method(s): CM."), std::string::npos);
    EXPECT_EQ(object("a.s_tess.bot").first, -1);
}

TEST_F(WorkerHost, BrepWithoutItsCsgCommandsGoesThroughTheMethods) {
    // The B-rep of a sphere; the worker's process has no brep command plug-in here, so the CSG
    // path fails and the methods convert the B-rep
    {
        db_i *dbip = db_open(path_.c_str(), "rw");
        ASSERT_NE(dbip, nullptr);
        ASSERT_GE(db_dirbuild(dbip), 0);
        rt_db_internal in;
        RT_DB_INTERNAL_INIT(&in);
        ASSERT_GE(rt_db_get_internal(&in, db_lookup(dbip, "a.s", 0), dbip, nullptr), 0);
        // The members depend on each other: 2.5e-7 is the square of the distance 0.0005, and the
        // last value is one minus the 1e-6 before it. Change them in pairs.
        zn_tol tol{ZN_TOL_MAGIC, 0.0005, 2.5e-7, 1e-6, 1 - 1e-6};
        ON_Brep *b = nullptr;
        in.idb_functab->ft_brep(&b, &in, &tol);
        // The B-rep in b is separate from the ellipsoid it was made from, so the internal form can
        // go first; b is deleted below, once it has been written.
        rt_db_free_internal(&in);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(mk_brep(wdb_dbopen(dbip, 0), "s.brep", b), 0);
        delete b;
        db_close(dbip);
    }
    // The number of entries is compared before and after the run, so the check does not require
    // the folder to be empty at the start.
    const auto temp_before = std::distance(std::filesystem::directory_iterator(tree_.file("tmp")),
                                           std::filesystem::directory_iterator());
    HostRun r = worker({"--methods", "NMG", path_, "s.brep"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(object("s.brep_tess.bot"), std::make_pair(ID_BOT, std::string("NMG")));
    EXPECT_EQ(object("s.brep").first, ID_BREP);
    // The temporary database of the CSG path is gone
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree_.file("tmp")),
                            std::filesystem::directory_iterator()),
              temp_before);
}

TEST(WorkerHostManifest, CarriesTheMagicAndTheEntry) {
    const ged_process_manifest *m = ged_process_info();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->magic, 0x1fa720u);
    ASSERT_NE(m->entry, nullptr);
    EXPECT_EQ(*m->entry->main_func, &facetworker_main);
}

TEST(WorkerOptions, DoubleDashEndsTheOptions) {
    tess_opts t;
    worker_args a;
    zu_vls cache;
    zu_vls_init(&cache);
    a.cache_dir = &cache;
    std::vector<const char *> av = {"--methods", "NMG", "db.g", "--", "-O", "--list-methods"};
    // The parser moves the words it does not consume to the front of av and returns their number.
    // Of six words, "--methods" and "NMG" are used up and "--" is dropped, which leaves three.
    const int n = worker_parse_options(&a, &t, static_cast<int>(av.size()), av.data(), nullptr);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(av[0], "db.g");
    EXPECT_STREQ(av[1], "-O");
    EXPECT_STREQ(av[2], "--list-methods");
    // Both flags stay 0 although their option words are in the list: after "--" they are plain
    // words.
    EXPECT_EQ(a.overwrite, 0);
    EXPECT_EQ(a.list, 0);
    EXPECT_EQ(t.method_opts.methods, std::vector<std::string>{"NMG"});
    // The caller initialises and frees the string; worker_args only holds a pointer to it.
    zu_vls_free(&cache);
}

TEST(WorkerOptionsDeathTest, OptionErrorEndsTheProcessWithOne) {
    // "many" is not a number. The error ends the whole process, so the call runs inside
    // EXPECT_EXIT, in a child process.
    const char *av[] = {"facetworker", "--max-pnts", "many", "db.g"};
    EXPECT_EXIT(facetworker_main(4, av), testing::ExitedWithCode(1), "facetworker failed");
}

// The test can pass only by way of both bombs: if the first is not caught, its own text appears in
// place of the second, and if the method returns anything but 1, exit(0) gives the wrong status.
// The table entry is a local copy, so the shared OBJ table keeps its own tessellation function.
TEST(WorkerGuardDeathTest, BombOutsideTheGuardEndsTheProcess) {
    // A bomb caught inside the NMG method leaves no guard behind: a later one ends the process
    EXPECT_EXIT(
        {
            rt_functab ft = OBJ[ID_SPH];
            ft.ft_tessellate = [](struct nmgregion **, struct model *, struct rt_db_internal *,
                                  const struct zg_tess_tol *,
                                  const struct zn_tol *) -> int { zu_bomb("inside\n"); };
            rt_db_internal in;
            RT_DB_INTERNAL_INIT(&in);
            in.idb_functab = &ft;
            tess_opts t;
            rt_bot_internal *out = nullptr;
            if (nmg_tessellate(&out, &in, &t) == 1) zu_bomb("outside the guard\n");
            exit(0);
        },
        testing::ExitedWithCode(12), "outside the guard");
}

// ---- In-process methods ----

class WorkerMethods : public WorkerDb {
  protected:
    void SetUp() override {
        WorkerDb::SetUp();
        dbip_ = db_open(path_.c_str(), "rw");
        ASSERT_NE(dbip_, nullptr);
        ASSERT_GE(db_dirbuild(dbip_), 0);
    }
    // Closes whatever handle dbip_ holds at the end, so a test that closes the database itself
    // must store a new handle there.
    void TearDown() override { db_close(dbip_); }
    db_i *dbip_ = nullptr;
};

// The argument sets only the face count; the arrays always hold all four triangles. tet_bot(3) is
// therefore open, and the count can be raised back to 4 without touching the memory.
rt_bot_internal *tet_bot(int faces = 4) {
    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = RT_BOT_CCW;
    bot->num_vertices = 4;
    bot->num_faces = static_cast<size_t>(faces);
    // Heap copies of the constant tables, because bot_free() releases the arrays together with the
    // mesh.
    bot->vertices = static_cast<fastf_t *>(zu_malloc(sizeof(kTetVerts), "v"));
    memcpy(bot->vertices, kTetVerts, sizeof(kTetVerts));
    bot->faces = static_cast<int *>(zu_malloc(sizeof(kTetFaces), "f"));
    memcpy(bot->faces, kTetFaces, sizeof(kTetFaces));
    return bot;
}

TEST(WorkerManifoldCheck, ClosedOpenAndNull) {
    EXPECT_FALSE(bot_is_manifold(nullptr));
    rt_bot_internal *closed = tet_bot(), *open = tet_bot(3);
    EXPECT_TRUE(bot_is_manifold(closed));
    EXPECT_FALSE(bot_is_manifold(open));
    // A corner index below zero, with the full four faces counted again: the check has to reject
    // the mesh and not use the index to reach a vertex.
    open->faces[0] = -1;
    open->num_faces = 4;
    EXPECT_FALSE(bot_is_manifold(open));
    bot_free(closed);
    bot_free(open);
}

TEST_F(WorkerMethods, WriteTessBotReplacesAndMarks) {
    ASSERT_EQ(write_tess_bot(dbip_, tet_bot(), "a.s", "CM"), 0);
    ASSERT_EQ(write_tess_bot(dbip_, tet_bot(), "new.bot", nullptr), 0);
    // Closed and opened again so that the checks see what reached the file. The new handle is left
    // for TearDown().
    db_close(dbip_);
    dbip_ = db_open(path_.c_str(), "r");
    ASSERT_GE(db_dirbuild(dbip_), 0);
    EXPECT_EQ(object("a.s"), std::make_pair(ID_BOT, std::string("CM")));
    // A null method name writes no attribute, which object() reports as an empty string.
    EXPECT_EQ(object("new.bot"), std::make_pair(ID_BOT, std::string("")));
}

int g_tess_calls = 0;
int tess_bombs(struct nmgregion **, struct model *, struct rt_db_internal *,
               const struct zg_tess_tol *, const struct zn_tol *) {
    // Counted before the bomb, since zu_bomb() does not return; that is also why the function has
    // no return statement.
    ++g_tess_calls;
    zu_bomb("test bomb inside a tessellation\n");
}
// Stands for a primitive without volume: nmg_mrsv() makes a region whose shell holds a single
// vertex and no face, and the function still reports success.
int tess_nothing(struct nmgregion **r, struct model *m, struct rt_db_internal *,
                 const struct zg_tess_tol *, const struct zn_tol *) {
    *r = nmg_mrsv(m);
    return 0;
}

TEST_F(WorkerMethods, NmgMethodOutcomes) {
    tess_opts t;
    rt_db_internal in;
    RT_DB_INTERNAL_INIT(&in);
    ASSERT_GE(rt_db_get_internal(&in, db_lookup(dbip_, "a.s", 0), dbip_, nullptr), 0);
    // The entry is copied so that its function can be exchanged; the shared table behind orig
    // stays untouched and is put back for the last case.
    rt_functab ft = *in.idb_functab;
    const rt_functab *orig = in.idb_functab;

    // A fatal error inside the tessellation fails the method, and the process goes on
    ft.ft_tessellate = tess_bombs;
    in.idb_functab = &ft;
    // A value that is not null and never dereferenced. The null expected below then proves that
    // the method clears its output even when it fails.
    rt_bot_internal *out = reinterpret_cast<rt_bot_internal *>(1);
    EXPECT_EQ(nmg_tessellate(&out, &in, &t), 1);
    EXPECT_EQ(out, nullptr);
    // One call only: a fatal error is not followed by another try.
    EXPECT_EQ(g_tess_calls, 1);
    // The guard's jump target must be given up after the catch, or a later bomb would jump into a
    // function that has already returned.
    EXPECT_EQ(zu_setjmp_valid[0], 0);

    // A tessellation without faces is no failure and gives no mesh
    ft.ft_tessellate = tess_nothing;
    LogCapture log;
    EXPECT_EQ(nmg_tessellate(&out, &in, &t), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_NE(log.text().find("rt tessellation produced an empty mesh (zero-volume primitive); "
                              "treating as no-op\n"),
              std::string::npos)
        << log.text();

    // No tessellation at all
    ft.ft_tessellate = nullptr;
    // Unlike the empty mesh above, a primitive without a tessellation function is a failure.
    EXPECT_EQ(nmg_tessellate(&out, &in, &t), 1);

    // The sphere itself
    in.idb_functab = orig;
    ASSERT_EQ(nmg_tessellate(&out, &in, &t), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(bot_is_manifold(out));
    bot_free(out);
    rt_db_free_internal(&in);
}

TEST(WorkerSampling, TargetFeatureSizeAndPlausibleBoxes) {
    // An explicit feature size is halved: 2 gives 1.0. Otherwise the scale multiplies the smallest
    // of the three box sides and the average thickness: 0.15 * 4 = 0.6 and 0.15 * 10 = 1.5. In the
    // flipped box the first side runs from 0 to -10 and counts as 10, so 0.5 * 10 = 5.0.
    const double lo[3] = {0, 0, 0}, hi[3] = {10, 20, 30}, flipped[3] = {-10, 20, 30};
    struct Case {
        const char *name;
        double feature_size, feature_scale, thickness;
        const double *hi;
        double want;
    } cases[] = {
        {"explicit feature size", 2, 0.15, 4, hi, 1.0},
        {"average thickness smallest", 0, 0.15, 4, hi, 0.6},
        {"box side smallest", 0, 0.15, 12, hi, 1.5},
        {"sides taken as lengths", 0, 0.5, 50, flipped, 5.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sample_opts o;
        o.feature_size = c.feature_size;
        o.feature_scale = c.feature_scale;
        o.avg_thickness = c.thickness;
        EXPECT_DOUBLE_EQ(sample_target_feature_size(o, lo, c.hi), c.want);
    }
    // The rows agree with a limit of 1 on the relative difference: 99 / 100 = 0.99 passes for both
    // 199 and 1, and 101 / 100 = 1.01 fails. 0 / 0 is not a number, and no comparison with it is
    // true, so it is not rejected.
    EXPECT_TRUE(sample_box_plausible(100, 199));
    EXPECT_TRUE(sample_box_plausible(100, 1));
    EXPECT_FALSE(sample_box_plausible(100, 201));
    EXPECT_TRUE(sample_box_plausible(0, 0));  // not a number: passes
}

TEST_F(WorkerMethods, TargetFeatureSizeOfSampling) {
    rt_wdb *w = wdb_dbopen(dbip_, 0);
    const point_t lo = {0, 0, 0}, hi = {10, 20, 30};
    ASSERT_EQ(mk_rpp(w, "box.s", lo, hi), 0);

    tess_opts t;
    t.pnt_options.max_pnts = 2000;
    t.pnt_options.feature_size = 2;
    // Sampling returns the points and also writes what it measured into t.pnt_options, which is
    // why the options are read again after each call.
    rt_pnts_internal *p = obj_pnts_sample("a.s", dbip_, &t);
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(t.pnt_options.target_feature_size, 1.0);
    pnts_free(p);

    t.pnt_options.feature_size = 0;
    LogCapture log;
    p = obj_pnts_sample("box.s", dbip_, &t);
    ASSERT_NE(p, nullptr);
    // The thickness comes from the sampling itself, so the expected size below is computed from it
    // instead of being a fixed number.
    const double thick = t.pnt_options.avg_thickness;
    ASSERT_GT(thick, 0);
    EXPECT_DOUBLE_EQ(t.pnt_options.target_feature_size, 0.15 * std::min(10.0, thick));
    // The box measures 10 * 20 * 30 = 6000. The object's own bounds must match this closely, while
    // the bounds of the sampled points get ten percent, as samples need not reach the faces or
    // corners.
    EXPECT_NEAR(t.pnt_options.obj_bbox_volume, 6000, 1);
    EXPECT_NEAR(t.pnt_options.pnts_bbox_volume, 6000, 600);
    EXPECT_NE(log.text().find("feature_scale: 0.150000\n"), std::string::npos);
    pnts_free(p);

    // Nothing to sample for half-spaces, point clouds and missing names
    EXPECT_EQ(obj_pnts_sample("nosuch", dbip_, &t), nullptr);
    EXPECT_EQ(obj_pnts_sample(nullptr, dbip_, &t), nullptr);
}

// Points on a sphere of radius 10 with outward normals.
rt_pnts_internal *sphere_cloud(int n, double box[6]) {
    auto *p =
        static_cast<rt_pnts_internal *>(zu_calloc(1, sizeof(rt_pnts_internal), "rt_pnts_internal"));
    p->magic = RT_PNTS_INTERNAL_MAGIC;
    p->type = RT_PNT_TYPE_NRM;
    auto *head = static_cast<pnt_normal *>(zu_calloc(1, sizeof(pnt_normal), "struct pnt_normal"));
    // The head only anchors the list and holds no point; p->count counts the entries added behind
    // it.
    ZU_LIST_INIT(&head->l);
    p->point = head;
    // The bounds start inside out, so the first point replaces all six.
    for (int k = 0; k < 3; ++k) box[k] = 1e30, box[k + 3] = -1e30;
    // The golden angle, about 2.4 radians: turning by it from point to point spreads the points
    // evenly without lining them up.
    const double golden = M_PI * (3 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
        // Equal steps in z give equal areas on a sphere. The half step keeps r above 0 at both
        // ends: for n = 1500 the first z is 1 - 1/1500, about 0.9993.
        const double z = 1 - 2 * (i + 0.5) / n, r = std::sqrt(1 - z * z), a = golden * i;
        auto *pn = static_cast<pnt_normal *>(zu_calloc(1, sizeof(pnt_normal), "struct pnt_normal"));
        // Unit length, as r * r + z * z = 1, so the same vector serves as normal and, times 10, as
        // position.
        const double nv[3] = {r * std::cos(a), r * std::sin(a), z};
        for (int k = 0; k < 3; ++k) {
            pn->n[k] = nv[k];
            pn->v[k] = 10 * nv[k];
            box[k] = std::min(box[k], pn->v[k]);
            box[k + 3] = std::max(box[k + 3], pn->v[k]);
        }
        zu_list_insert(&head->l, &pn->l);
        p->count++;
    }
    return p;
}

TEST_F(WorkerMethods, SpsrDecimatesAtTheDiagonalShare) {
    double box[6];
    rt_pnts_internal *p = sphere_cloud(1500, box);
    tess_opts t;
    t.spsr_options.s_opts.depth = 6;
    LogCapture log;
    rt_bot_internal *out = nullptr;
    const int r = spsr_tessellate(&out, dbip_, p, &t);
    const double diag = std::sqrt(std::pow(box[3] - box[0], 2) + std::pow(box[4] - box[1], 2) +
                                  std::pow(box[5] - box[2], 2));
    char want[128];
    // The bounds are nearly 20 on each side, so the diagonal is about 34.6 and the feature size
    // about 0.52. Both texts use %g, which hides rounding differences beyond six digits.
    snprintf(want, sizeof(want), "SPSR: decimating with feature size: %g\n", 1.5 * 0.01 * diag);
    EXPECT_NE(log.text().find(want), std::string::npos) << log.text();
    ASSERT_EQ(r, 0) << log.text();
    ASSERT_NE(out, nullptr);
    EXPECT_GT(out->num_faces, 0u);
    EXPECT_TRUE(bot_is_manifold(out));
    EXPECT_NE(log.text().find("SPSR: decimation succeeded, final BoT has "), std::string::npos);
    bot_free(out);
    pnts_free(p);
    EXPECT_EQ(spsr_tessellate(&out, dbip_, nullptr, &t), 1);
}

TEST(WorkerDecimation, NothingDecimatedGivesTheInputBack) {
    rt_bot_internal *bot = tet_bot();
    // The edges are at least 10 long, far above 0.0001, so nothing is removed and the same pointer
    // comes back. It must then be freed once, not as an input and a result.
    EXPECT_EQ(bot_decimate_copy(bot, 0.0001), bot);
    bot_free(bot);
}

}  // namespace
