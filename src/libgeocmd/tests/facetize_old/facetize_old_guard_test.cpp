// facetize_old's boolean-evaluation internals (built into this test program): the bomb guard and
// the log capture, and the mesh-boolean step when the layer throws, with and without the
// GED_MANIFOLD_DEBUG files.

#include <sys/stat.h>
#include <tracer/mesh_bool.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/parallel.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "../../facetize/old_facetize/old_facetize_private.h"
#include "facetize_old_fixture.h"

namespace geocmd_test {
namespace {

namespace mb = zarvik::mesh_bool;

// An option record as the command sets it up, with the hooks in force saved.
class Opts {
  public:
    // The record is zeroed first, and the strings, sets and hook lists are then set up on top of
    // that. The hooks saved are those in force at this moment, so a test that wants its LogCapture
    // back after a capture has to create it before its Opts.
    Opts() {
        std::memset(&o, 0, sizeof(o));
        for (zu_vls *v : {&o.suffix, &o.capture, &o.status, &o.top_name, &o.manifold_comb,
                          &o.nmg_comb, &o.continuation_comb, &o.spsr_comb})
            zu_vls_init(v);
        zu_avs_init_empty(&o.comb_map);
        zu_avs_init_empty(&o.solid_map);
        zu_hook_list_init(&o.saved_bomb_hooks);
        zu_hook_list_init(&o.saved_log_hooks);
        zu_bomb_save_all_hooks(&o.saved_bomb_hooks);
        zu_log_hook_save_all(&o.saved_log_hooks);
        // -1 marks the descriptors as not open, since 0 is a valid one.
        o.saved_stderr = o.stderr_fd = o.null_fd = -1;
        o.max_time = 30;
    }
    // Frees the same strings, sets and hook lists that the constructor sets up. A string added to
    // one list has to be added to the other.
    ~Opts() {
        for (zu_vls *v : {&o.suffix, &o.capture, &o.status, &o.top_name, &o.manifold_comb,
                          &o.nmg_comb, &o.continuation_comb, &o.spsr_comb})
            zu_vls_free(v);
        zu_avs_free(&o.comb_map);
        zu_avs_free(&o.solid_map);
        zu_hook_delete_all(&o.saved_bomb_hooks);
        zu_hook_delete_all(&o.saved_log_hooks);
    }
    std::string capture() const { return zu_vls_cstr(&o.capture); }
    _old_ged_facetize_opts o;
};

// Has the signature of the layer's boolean, so it can be put into old_facetize_boolean. It ignores
// its operands.
mb::Manifold throwing_boolean(const mb::Manifold &, const mb::Manifold &, mb::OpType) {
    throw std::runtime_error("boolean failed");
}

// A file that cannot be opened gives an empty string, which fails the comparisons with real
// content below.
std::string slurp(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Runs in the scratch folder with the layer's boolean replaced; puts both back afterwards.
class ManifoldFailure : public FacetizeOldTest {
  protected:
    void SetUp() override {
        FacetizeOldTest::SetUp();
        box("b", 0, 10);
        sphere("s2", 4);
        comb("c", {{"b", 'u'}, {"s2", '-'}}, 1);
        char buf[4096];
        // The old folder is noted before chdir, so that TearDown can go back to it. The debug
        // files have relative names and land in the current folder.
        ASSERT_NE(getcwd(buf, sizeof(buf)), nullptr);
        cwd_ = buf;
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
        // A value inherited from the environment would make the tests without debug files write
        // them.
        unsetenv("GED_MANIFOLD_DEBUG");
    }
    void TearDown() override {
        // The function pointer is global: left replaced, it would make the mesh booleans of later
        // tests throw.
        old_facetize_boolean = saved_;
        unsetenv("GED_MANIFOLD_DEBUG");
        EXPECT_EQ(chdir(cwd_.c_str()), 0);
        FacetizeOldTest::TearDown();
    }
    int manifold(Opts &opts) {
        const char *av[2] = {"c", nullptr};
        return old_facetize_method_manifold(gedp_, 1, av, "out", &opts.o);
    }
    // lstat looks at a link itself, not at its target. 0 stands for a file that is not there; the
    // mask drops the file type and keeps the permission bits.
    static mode_t mode_of(const std::string &path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    std::string cwd_;
    // Set when the fixture is constructed, before a test body can replace the pointer.
    old_facetize_boolean_fn saved_ = old_facetize_boolean;
};

TEST(FacetizeOldGuard, BombInsideGuardReturnsFailureAndLandsInCapture) {
    LogCapture log;
    Opts opts;
    const int id = zu_parallel_id();
    // The flag tells zu_bomb whether this thread has a place to jump back to. It must have its old
    // value after the guard, or a later bomb would jump into a frame that is gone.
    const int valid_before = zu_setjmp_valid[id];
    // Device and inode together tell which file descriptor 2 refers to, so comparing them shows
    // the redirection and its end.
    struct stat before, after, during;
    ASSERT_EQ(fstat(2, &before), 0);

    old_facetize_capture_begin(&opts.o);
    ASSERT_EQ(fstat(2, &during), 0);
    // zu_bomb does not return to its caller; the guard turns it into false. The log line that
    // follows shows that the capture goes on after a bomb.
    bool ok = old_facetize_guarded([] { zu_bomb("guarded bomb\n"); });
    zu_log("logged while capturing\n");
    old_facetize_capture_end(&opts.o);

    EXPECT_FALSE(ok);
    EXPECT_EQ(zu_setjmp_valid[id], valid_before);
    // Descriptor 2 pointed elsewhere while capturing, and is back.
    EXPECT_FALSE(during.st_ino == before.st_ino && during.st_dev == before.st_dev);
    ASSERT_EQ(fstat(2, &after), 0);
    EXPECT_TRUE(after.st_ino == before.st_ino && after.st_dev == before.st_dev);
    EXPECT_NE(opts.capture().find("guarded bomb"), std::string::npos) << opts.capture();
    EXPECT_NE(opts.capture().find("logged while capturing"), std::string::npos);
    // The caller's log hook saw nothing of it and is in force again.
    EXPECT_EQ(log.text().find("guarded bomb"), std::string::npos);
    // Text logged after the capture reaches the LogCapture created at the top, whose hook was
    // among those saved by Opts.
    zu_log("after\n");
    EXPECT_NE(log.text().find("after\n"), std::string::npos);
    // A normal return is success.
    EXPECT_TRUE(old_facetize_guarded([] {}));
}

TEST(FacetizeOldGuard, PendingStatusLineLeadsTheCapture) {
    Opts opts;
    zu_vls_sprintf(&opts.o.status, "NMG: tessellating x...");
    // Stands for a status line that has been started but not ended. The capture puts it first,
    // ends it with a newline and clears the flag; the two messages, logged without newlines, come
    // out as a line each.
    opts.o.status_pending = 1;
    old_facetize_capture_begin(&opts.o);
    zu_log("first");
    zu_log("second");
    old_facetize_capture_end(&opts.o);
    EXPECT_EQ(opts.capture(), "NMG: tessellating x...\nfirst\nsecond\n");
    EXPECT_EQ(opts.o.status_pending, 0);
}

TEST_F(ManifoldFailure, ThrowWithoutDebugFailsTheMethod) {
    old_facetize_boolean = throwing_boolean;
    LogCapture log;
    Opts opts;
    EXPECT_EQ(manifold(opts), 1);
    EXPECT_FALSE(exists("out"));
    EXPECT_NE(opts.capture().find("Manifold boolean library threw failure\n"), std::string::npos)
        << opts.capture();
    EXPECT_NE(log.text().find("MANIFOLD: failed to generate out\n"), std::string::npos)
        << log.text();
    // Mode 0 means that there is no such file: without the variable the operands are not written
    // out.
    EXPECT_EQ(mode_of("b.obj"), 0u);
}

TEST_F(ManifoldFailure, DebugFilesAreNewPrivateFilesNeverFollowedLinks) {
    setenv("GED_MANIFOLD_DEBUG", "1", 1);
    // A link where the operand file goes: its target must stay as it is.
    std::ofstream(dir_.file("target.txt")) << "keep me";
    ASSERT_EQ(symlink(dir_.file("target.txt").c_str(), "left.obj"), 0);
    Opts opts;
    // The real boolean is in force here, so the method succeeds and leaves both operand files
    // behind.
    ASSERT_EQ(manifold(opts), 0) << opts.capture();
    EXPECT_EQ(slurp(dir_.file("target.txt")), "keep me");
    for (const char *f : {"left.obj", "right.obj"}) {
        SCOPED_TRACE(f);
        struct stat st;
        ASSERT_EQ(lstat(f, &st), 0);
        // The link has given way to a regular file of the same name, open to its owner alone. An
        // OBJ file of a mesh starts with a vertex line, "v ".
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(slurp(f).rfind("v ", 0), 0u);
    }
    EXPECT_TRUE(bot_info("out").ok);
}

TEST_F(ManifoldFailure, DebugExitKeepsTheOperands) {
    setenv("GED_MANIFOLD_DEBUG", "1", 1);
    old_facetize_boolean = throwing_boolean;
    // An operand file that exists already is left alone.
    std::ofstream("s2.obj") << "older";
    // The method ends the process in this mode, so it runs in a child. The files the child writes
    // stay in the scratch folder, where the checks below find them.
    EXPECT_EXIT(
        {
            Opts opts;
            manifold(opts);
        },
        testing::ExitedWithCode(1), "");
    // After the failure the operands are kept under the names of their objects, b.obj and s2.obj,
    // and not as left.obj and right.obj.
    EXPECT_EQ(mode_of("left.obj"), 0u);
    EXPECT_EQ(mode_of("right.obj"), 0u);
    EXPECT_EQ(mode_of("b.obj"), 0600u);
    EXPECT_EQ(slurp("b.obj").rfind("v ", 0), 0u);
    EXPECT_EQ(slurp("s2.obj"), "older");
}

TEST_F(ManifoldFailure, SingleLeafNeedsNoBoolean) {
    // Would fail the method if it were called, so success shows that one leaf is meshed without a
    // boolean.
    old_facetize_boolean = throwing_boolean;
    Opts opts;
    const char *av[2] = {"b", nullptr};
    ASSERT_EQ(old_facetize_method_manifold(gedp_, 1, av, "out", &opts.o), 0) << opts.capture();
    EXPECT_NEAR(bot_info("out").volume, 1000.0, 1e-6);
}

}  // namespace
}  // namespace geocmd_test
