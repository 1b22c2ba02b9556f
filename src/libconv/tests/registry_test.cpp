// Contexts, options, the filter table with its plug-in loader, and conversion runs.

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <zu/bomb.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;

namespace {

// Names keep the order of the table, so comparing the result with a literal vector checks the
// order as well as the content. The table holds untyped pointers, hence the cast back to
// gcv_filter.
std::vector<std::string> filter_names(gcv_context *ctx) {
    std::vector<std::string> names;
    const zu_ptbl *table = gcv_list_filters(ctx);
    for (int64_t i = 0; i < table->count; ++i)
        names.push_back(static_cast<const gcv_filter *>(ZU_PTBL_GET(table, i))->name);
    return names;
}

// Runs body in a fresh process (the filter table is built once per process) with the plug-ins
// of one test root; the child's exit status is the test's verdict.
#define IN_FRESH_PROCESS(body) \
    EXPECT_EXIT({ body; exit(::testing::Test::HasFailure() ? 1 : 0); }, ::testing::ExitedWithCode(0), "")

// The "threadsafe" style makes googletest start the test binary anew for a death test, instead of
// forking the running process. A forked child would inherit a filter table already built by an
// earlier test and would ignore its own root.
class Registry : public ::testing::Test {
  protected:
    // Googletest restores its flags after each test, so the style has to be set in SetUp, and it
    // does not leak into other suites.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};


}  // namespace

TEST(Options, DefaultsAreThoseOfTheTable) {
    gcv_opts o;
    // The fill is non-zero so that a field which gcv_opts_default fails to write shows up as a
    // wrong value. With a zero fill, the many checks against 0 could pass by chance.
    memset(&o, 0x5a, sizeof(o));
    gcv_opts_default(&o);
    EXPECT_EQ(o.zu_debug_flag, 0);
    EXPECT_EQ(o.rt_debug_flag, 0u);
    EXPECT_EQ(o.nmg_debug_flag, 0u);
    EXPECT_EQ(o.debug_mode, 0u);
    EXPECT_EQ(o.verbosity_level, 0u);
    EXPECT_EQ(o.calculational_tolerance.magic, 0x98c734bbu);
    // The tolerance fields depend on each other: dist_sq is dist squared (0.0005 * 0.0005 =
    // 2.5e-7) and para is 1 - perp (1 - 0.000001 = 0.999999). Change them together.
    EXPECT_DOUBLE_EQ(o.calculational_tolerance.dist, 0.0005);
    EXPECT_DOUBLE_EQ(o.calculational_tolerance.dist_sq, 2.5e-7);
    EXPECT_DOUBLE_EQ(o.calculational_tolerance.perp, 1e-6);
    EXPECT_DOUBLE_EQ(o.calculational_tolerance.para, 0.999999);
    EXPECT_EQ(o.tessellation_tolerance.magic, 0xb9090dabu);
    EXPECT_EQ(o.tessellation_tolerance.abs, 0.0);
    EXPECT_EQ(o.tessellation_tolerance.rel, 0.01);
    EXPECT_EQ(o.tessellation_tolerance.norm, 0.0);
    EXPECT_EQ(o.tessellation_tolerance.lmin, 0.0);
    EXPECT_EQ(o.tessellation_algorithm, GCV_TESS_DEFAULT);
    EXPECT_EQ(o.scale_factor, 1.0);
    EXPECT_STREQ(o.default_name, "unnamed");
    // A count of 0 goes with a null name array; gcv_execute ends the process when only one of the
    // two is set.
    EXPECT_EQ(o.num_objects, 0u);
    EXPECT_EQ(o.object_names, nullptr);
    EXPECT_EQ(o.randomize_colors, 0);
}

TEST(Context, InitGivesAnEmptyDatabaseAndDestroyReleasesIt) {
    gcv_context ctx;
    gcv_context_init(&ctx);
    ASSERT_NE(ctx.dbip, nullptr);
    // The new database has no geometry, yet it does hold the _GLOBAL object, so "empty" does not
    // mean a directory without entries.
    EXPECT_NE(db_lookup(ctx.dbip, "_GLOBAL", 0), nullptr);
    EXPECT_EQ(ctx.messages.count, 0u);
    ASSERT_NE(ctx.internal, nullptr);
    ASSERT_NE(ctx.internal->handles, nullptr);
    EXPECT_EQ(ctx.internal->handles->count, 0);
    EXPECT_GE(ctx.internal->handles->capacity, 64u);
    gcv_context_destroy(&ctx);
    // Both pointers are null after destroy, and the same record then goes through a second init
    // and destroy.
    EXPECT_EQ(ctx.dbip, nullptr);
    EXPECT_EQ(ctx.internal, nullptr);
    // The record may be used again.
    gcv_context_init(&ctx);
    gcv_context_destroy(&ctx);
}

// Googletest runs suites whose names end in DeathTest before the others, so keep that ending when
// renaming.
TEST(ContextDeathTest, MisuseEndsTheProcess) {
    EXPECT_DEATH(gcv_context_destroy(nullptr), "null gcv_context");
    // The damage is done inside the statement, which runs in the child process; the parent never
    // sees the broken context. The second argument is a regular expression searched for in the
    // child's error output.
    EXPECT_DEATH(
        {
            gcv_context ctx;
            gcv_context_init(&ctx);
            ctx.messages.magic = 0;
            gcv_context_destroy(&ctx);
        },
        "zu_attribute_value_set");
    // Only the magic number of the database is cleared while the pointer stays valid, so the
    // process ends through the structure check and not through a null pointer.
    EXPECT_DEATH(
        {
            gcv_context ctx;
            gcv_context_init(&ctx);
            db_i *real = ctx.dbip;
            uint32_t m = real->magic;
            real->magic = 0;
            ctx.dbip = real;
            (void)m;
            gcv_context_destroy(&ctx);
        },
        "struct db_i");
}

TEST_F(Registry, EmptyPluginFolderLeavesTheTwoBuiltIns) {
    // The body is a single macro argument, and braces do not shield commas from the preprocessor.
    // A comma outside parentheses, as in a two-element array initialiser, would split the argument
    // and break the build.
    IN_FRESH_PROCESS({
        gcv_test::use_root(std::string(TEST_ROOTS) + "/empty");
        gcv_context ctx;
        gcv_context_init(&ctx);
        EXPECT_EQ(filter_names(&ctx), (std::vector<std::string>{"Zarvik Reader", "Zarvik Writer"}));
        gcv_context_destroy(&ctx);
    });
}

// The four names are the two built-ins followed by the two filters of the good plug-in. The handle
// count is also 2, but counts libraries: the good one and the empty one, which adds no filter. The
// log is opened before the first listing, because the messages about skipped plug-ins come from
// that call.
TEST_F(Registry, PluginsLoadInNameOrderAndBadOnesAreSkipped) {
    // The second context shows that the table outlives the context that built it: its own handle
    // count is 0, as nothing is loaded again, yet filters from the plug-in still run. Destroying a
    // context must therefore not unload code the table points to.
    IN_FRESH_PROCESS({
        const std::string dir = std::string(TEST_ROOTS) + "/mixed/libexec/gcv";
        gcv_test::use_root(std::string(TEST_ROOTS) + "/mixed");
        gcv_context ctx;
        gcv_context_init(&ctx);
        Log log;
        EXPECT_EQ(filter_names(&ctx),
                  (std::vector<std::string>{"Zarvik Reader", "Zarvik Writer", "Test Reader",
                                            "Test Reader (code)"}));
        // The good and the empty plug-in stay loaded with this context.
        EXPECT_EQ(ctx.internal->handles->count, 2);
        EXPECT_TRUE(log.has("Invalid plugin encountered from '" + dir + "/c_null.so' (skipping)\n"));
        EXPECT_TRUE(log.has("Invalid plugin encountered from '" + dir + "/d_nofilters.so' (skipping)\n"));
        EXPECT_TRUE(log.has("Unable to load symbols from '" + dir + "/e_nosymbol.so' (skipping)\n"));
        EXPECT_TRUE(log.has("Could not find 'gcv_plugin_info' symbol in plugin\n"));
        gcv_context_destroy(&ctx);

        // A later context gets the same table, and the plug-in's filters still run.
        gcv_context again;
        gcv_context_init(&again);
        EXPECT_EQ(filter_names(&again).size(), 4u);
        EXPECT_EQ(again.internal->handles->count, 0);
        const gcv_filter *f = find_filter(GCV_FILTER_READ, 24, nullptr, &again);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, "Test Reader (code)");
        const char *flag[] = {"--flag"};
        EXPECT_EQ(gcv_execute(&again, f, nullptr, 0, nullptr, "in.tp"), 0);
        f = find_filter(GCV_FILTER_READ, 0, "in.tp", &again);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, "Test Reader");
        EXPECT_EQ(gcv_execute(&again, f, nullptr, 1, flag, "in.tp"), 1);
        gcv_context_destroy(&again);
    });
}

// Code 0 with a null name offers nothing to match, so the result is null. The filter type has to
// fit too: "in.tp" finds a reader in the test above, but asking for a writer with the same name
// finds none.
TEST_F(Registry, FindFilterMatchesCodeOrDataTest) {
    IN_FRESH_PROCESS({
        gcv_test::use_root(std::string(TEST_ROOTS) + "/mixed");
        gcv_context ctx;
        gcv_context_init(&ctx);
        EXPECT_EQ(find_filter(GCV_FILTER_READ, 0, nullptr, &ctx), nullptr);
        EXPECT_EQ(find_filter(GCV_FILTER_READ, 0, "other.txt", &ctx), nullptr);
        EXPECT_EQ(find_filter(GCV_FILTER_WRITE, 0, "in.tp", &ctx), nullptr);
        const gcv_filter *w = find_filter(GCV_FILTER_WRITE, 13, nullptr, &ctx);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->name, "Zarvik Writer");
        EXPECT_EQ(w->data_supported("out.g"), 1);
        EXPECT_EQ(w->data_supported("out.stl"), 0);
        gcv_context_destroy(&ctx);
    });
}

TEST_F(Registry, DuplicateFilterNamesEndTheProcess) {
    // EXPECT_DEATH starts its own child, so IN_FRESH_PROCESS is not needed. The process has to end
    // in gcv_list_filters, before a table with two equal names can be used.
    EXPECT_DEATH(
        {
            gcv_test::use_root(std::string(TEST_ROOTS) + "/dup");
            gcv_context ctx;
            gcv_context_init(&ctx);
            gcv_list_filters(&ctx);
        },
        "duplicate filter name");
}

TEST_F(Registry, WritablePluginIsNotLoaded) {
    // This is the same library that loads in the mixed root, so the file mode is the only
    // difference that can explain its absence. chmod sets 0666 regardless of the umask, and it
    // must come before the first listing. The two names left are the built-ins.
    IN_FRESH_PROCESS({
        Scratch scratch;
        const std::string root = scratch.file("root");
        std::filesystem::create_directories(root + "/libexec/gcv");
        const std::string lib = root + "/libexec/gcv/a_good.so";
        std::filesystem::copy_file(std::string(TEST_ROOTS) + "/mixed/libexec/gcv/a_good.so", lib);
        chmod(lib.c_str(), 0666);
        gcv_test::use_root(root);
        gcv_context ctx;
        gcv_context_init(&ctx);
        Log log;
        EXPECT_EQ(filter_names(&ctx).size(), 2u);
        EXPECT_TRUE(log.has("Unable to dynamically load '" + lib + "' (skipping)\n")) << log.text();
        gcv_context_destroy(&ctx);
    });
}

// Registration checks: each malformed record comes from a plug-in of its own root, and each
// ends the process while the table is built.
TEST_F(Registry, MalformedFilterRecordsEndTheProcess) {
    const struct {
        const char *root;
        const char *message;
    } cases[] = {
        {"bad_name", "null filter name"},
        {"bad_type", "unknown filter type"},
        {"bad_opts", "must have none or both of create_opts_fn and free_opts_fn"},
        {"bad_fn", "null filter_fn"},
    };
    // Every case ends only its own child, so the loop goes on to the next root. In the threadsafe
    // style the child repeats the test from its start to reach its case, so the order of the cases
    // must not vary between runs.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.root);
        EXPECT_DEATH(
            {
                gcv_test::use_root(std::string(TEST_ROOTS) + "/" + c.root);
                gcv_context ctx;
                gcv_context_init(&ctx);
                gcv_list_filters(&ctx);
            },
            c.message);
    }
}

// ---- Runs ----

namespace {

// A filter callback is a plain function and cannot capture test state, so it reports through these
// variables. Tests set last_objects to -1 first; if it is still -1 afterwards, the filter did not
// run.
int last_objects = -1;
std::vector<std::string> last_names;
int saw_read_only = -1;
unsigned int saw_rt_debug = 0;

int recording(gcv_context *ctx, const gcv_opts *o, const void *, const char *) {
    last_objects = static_cast<int>(o->num_objects);
    last_names.clear();
    // The names are copied into strings, so they can be checked after gcv_execute has returned,
    // whatever becomes of the array it passed in.
    for (size_t i = 0; i < o->num_objects; ++i) last_names.push_back(o->object_names[i]);
    // The read-only flag and rt_debug are sampled during the run, because gcv_execute puts both
    // back before it returns.
    saw_read_only = ctx->dbip->dbi_read_only;
    saw_rt_debug = rt_debug;
    return 1;
}
int bad_result(gcv_context *, const gcv_opts *, const void *, const char *) { return 2; }

// These records never enter the filter table; tests hand them straight to gcv_execute. Both option
// functions are null, which is allowed because they must be present or absent as a pair.
const gcv_filter recording_writer = {"rec w", GCV_FILTER_WRITE, 0, nullptr, nullptr, nullptr, recording};
const gcv_filter recording_reader = {"rec r", GCV_FILTER_READ, 0, nullptr, nullptr, nullptr, recording};
const gcv_filter recording_inplace = {"rec f", GCV_FILTER_FILTER, 0, nullptr, nullptr, nullptr, recording};
const gcv_filter bad_writer = {"bad w", GCV_FILTER_WRITE, 0, nullptr, nullptr, nullptr, bad_result};
const gcv_filter bad_kind = {"bad k", 7, 0, nullptr, nullptr, nullptr, recording};

// Leaves both output pointers untouched, which gcv_execute must detect as a null result. It is
// paired with a free function so that the record has both.
void null_create(zu_opt_desc **, void **) {}
void nothing_free(void *) {}
const gcv_filter null_opts = {"null o", GCV_FILTER_READ, 0, nullptr, null_create, nothing_free, recording};

// Three objects, of which two are top-level: ball.r refers to ball.s, which hides the sphere,
// while nothing refers to loose.s. The object counts in the tests below rest on this.
class Runs : public ContextTest {
  protected:
    void SetUp() override {
        ContextTest::SetUp();
        rt_wdb *w = wdb();
        const point_t c = {0, 0, 0};
        mk_sph(w, "ball.s", c, 10);
        mk_comb1(w, "ball.r", "ball.s", 1);
        mk_sph(w, "loose.s", c, 5);
    }
};

}  // namespace

TEST_F(Runs, WriterWithoutNamesGetsTheTopLevelObjects) {
    last_objects = -1;
    saw_read_only = -1;
    opts_.rt_debug_flag = 0x1;
    const unsigned int before = rt_debug;
    EXPECT_EQ(gcv_execute(&ctx_, &recording_writer, &opts_, 0, nullptr, "out"), 1);
    EXPECT_EQ(last_objects, 2);
    // The order of the top-level objects is not part of what is checked, so the names are sorted
    // before the comparison.
    std::sort(last_names.begin(), last_names.end());
    EXPECT_EQ(last_names, (std::vector<std::string>{"ball.r", "loose.s"}));
    EXPECT_EQ(saw_read_only, 1);
    EXPECT_EQ(saw_rt_debug & 0x1u, 0x1u);
    EXPECT_EQ(rt_debug, before);
    EXPECT_EQ(ctx_.dbip->dbi_read_only, 0);

    // In-place filters get the names too; readers get the caller's options unchanged.
    EXPECT_EQ(gcv_execute(&ctx_, &recording_inplace, &opts_, 0, nullptr, nullptr), 1);
    EXPECT_EQ(last_objects, 2);
    // The count drops from 2 to 0, which proves both that the reader ran and that no names were
    // filled in for it.
    EXPECT_EQ(gcv_execute(&ctx_, &recording_reader, &opts_, 0, nullptr, "in"), 1);
    EXPECT_EQ(last_objects, 0);
    EXPECT_EQ(saw_read_only, 0);

    // An explicit list replaces the top-level search altogether: ball.s is written although it is
    // not a top-level object.
    const char *names[] = {"ball.s"};
    opts_.num_objects = 1;
    opts_.object_names = names;
    EXPECT_EQ(gcv_execute(&ctx_, &recording_writer, &opts_, 0, nullptr, "out"), 1);
    EXPECT_EQ(last_names, (std::vector<std::string>{"ball.s"}));
}

// Arguments left over by a filter without options are a user error, so the call returns 0 and logs
// them instead of ending the process. The last check makes sure the caller's array was not
// reordered or overwritten.
TEST_F(Runs, UnknownArgumentsAreReportedAndTheFilterDoesNotRun) {
    last_objects = -1;
    Log log;
    const char *args[] = {"-x", "-y"};
    EXPECT_EQ(gcv_execute(&ctx_, &recording_reader, nullptr, 2, args, "in"), 0);
    EXPECT_EQ(last_objects, -1);
    EXPECT_TRUE(log.has("unknown arguments: -x, -y\n")) << log.text();
    EXPECT_STREQ(args[0], "-x");
}

TEST_F(Runs, MisuseEndsTheProcess) {
    struct Case {
        const char *what;
        const gcv_filter *filter;
        const char *target;
        // Null keeps the default options. The lambdas in the table capture nothing, which is what
        // lets them convert to this plain function pointer.
        void (*change)(gcv_opts *);
        const char *message;
    };
    // Each row breaks one rule and keeps the rest valid, so that no other check fires first.
    // Messages are regular expressions, which is why the parentheses in the last row are escaped.
    const Case cases[] = {
        {"no filter", nullptr, "t", nullptr, "missing filter"},
        {"writer without target", &recording_writer, nullptr, nullptr,
         "no target specified for conversion filter"},
        {"reader without target", &recording_reader, nullptr, nullptr,
         "no target specified for conversion filter"},
        {"in-place with target", &recording_inplace, "t", nullptr,
         "target specified for non-conversion filter"},
        {"unknown kind", &bad_kind, "t", nullptr, "unknown filter type"},
        {"debug mode", &recording_reader, "t", [](gcv_opts *o) { o->debug_mode = 2; },
         "invalid gcv_opts.debug_mode"},
        {"scale", &recording_reader, "t", [](gcv_opts *o) { o->scale_factor = 0; },
         "invalid gcv_opts.scale_factor"},
        {"name", &recording_reader, "t", [](gcv_opts *o) { o->default_name = nullptr; },
         "invalid gcv_opts.default_name"},
        {"objects", &recording_reader, "t", [](gcv_opts *o) { o->num_objects = 1; },
         "must have none or both of num_objects and object_names"},
        {"tolerance", &recording_reader, "t", [](gcv_opts *o) { o->calculational_tolerance.magic = 1; },
         "zn_tol"},
        {"tessellation", &recording_reader, "t", [](gcv_opts *o) { o->tessellation_tolerance.magic = 1; },
         "zg_tess_tol"},
        {"result", &bad_writer, "t", nullptr, "invalid result"},
        {"options", &null_opts, "t", nullptr, "filter->create_opts_fn\\(\\) set null result"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The options are rebuilt for every case; otherwise the debug_mode set by one row would
        // still be there in the next and trigger the wrong message.
        gcv_opts o;
        gcv_opts_default(&o);
        if (c.change) c.change(&o);
        EXPECT_DEATH(gcv_execute(&ctx_, c.filter, &o, 0, nullptr, c.target), c.message);
    }
    EXPECT_DEATH(gcv_execute(nullptr, &recording_reader, nullptr, 0, nullptr, "t"), "null gcv_context");
}

// ---- The built-in database filters ----

TEST_F(Runs, DatabaseWriterAndReaderCarryEveryObject) {
    Scratch scratch;
    const std::string path = scratch.file("copy.g");
    const gcv_filter *writer = filter("Zarvik Writer");
    const gcv_filter *reader = filter("Zarvik Reader");
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    // The reader's test looks at the file itself: the same path gives 0 before the writer has run
    // and 1 afterwards.
    EXPECT_EQ(reader->data_supported(path.c_str()), 0);
    ASSERT_EQ(gcv_execute(&ctx_, writer, nullptr, 0, nullptr, path.c_str()), 1);
    EXPECT_EQ(reader->data_supported(path.c_str()), 1);

    // A second writer run into the same file adds to what is there.
    {
        gcv_context other;
        gcv_context_init(&other);
        const point_t c = {1, 1, 1};
        mk_sph(wdb_dbopen(other.dbip, RT_WDB_TYPE_DB_INMEM), "extra.s", c, 1);
        ASSERT_EQ(gcv_execute(&other, writer, nullptr, 0, nullptr, path.c_str()), 1);
        gcv_context_destroy(&other);
    }

    // A fresh context is used, so what is found in it can only have come from the file. The first
    // run supplies three of the names and the second run supplies extra.s, which shows that the
    // second did not replace the first.
    gcv_context back;
    gcv_context_init(&back);
    ASSERT_EQ(gcv_execute(&back, reader, nullptr, 0, nullptr, path.c_str()), 1);
    for (const char *name : {"ball.s", "ball.r", "loose.s", "extra.s"})
        EXPECT_NE(db_lookup(back.dbip, name, 0), nullptr) << name;
    gcv_context_destroy(&back);
}

TEST_F(Runs, DatabaseReaderRefusesWhatIsNoDatabase) {
    Scratch scratch;
    // The name ends in .g but the content is no database, so the extension alone must not satisfy
    // the reader.
    const std::string junk = scratch.write("junk.g", std::string(200, 'x'));
    const gcv_filter *reader = filter("Zarvik Reader");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->data_supported(junk.c_str()), 0);
    EXPECT_EQ(reader->data_supported(scratch.file("none.g").c_str()), 0);
    Log log;
    const std::string missing = scratch.file("none.g");
    // Running the reader on a missing file is an ordinary failure: it returns 0 with a message,
    // and the process goes on.
    EXPECT_EQ(gcv_execute(&ctx_, reader, nullptr, 0, nullptr, missing.c_str()), 0);
    EXPECT_TRUE(log.has("db_open() failed for '" + missing + "'\n")) << log.text();
}

TEST_F(Runs, DatabaseReaderTakesAnOlderDatabaseInPlace) {
    Scratch scratch;
    const std::string path = scratch.file("old.g");
    db_i *old = db_create(path.c_str(), 4);
    ASSERT_NE(old, nullptr);
    const point_t c = {0, 0, 0};
    mk_sph(wdb_dbopen(old, RT_WDB_TYPE_DB_DISK), "v4.s", c, 2);
    // The database is closed before the reader opens the same path, so the reader does not share
    // the file with a handle still open for writing.
    db_close(old);
    const gcv_filter *reader = filter("Zarvik Reader");
    db_i *before = ctx_.dbip;
    ASSERT_EQ(gcv_execute(&ctx_, reader, nullptr, 0, nullptr, path.c_str()), 1);
    // For this older format the run swaps the context's database for another one. Code that kept a
    // db_i pointer from before a run must fetch ctx_.dbip again; here the old pointer is only
    // compared, never followed.
    EXPECT_NE(ctx_.dbip, before);
    EXPECT_NE(db_lookup(ctx_.dbip, "v4.s", 0), nullptr);
}
