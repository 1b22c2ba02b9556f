// The facetize command front end: help and method listing, option errors, the mode choice, the
// state handed to the modes, the working folder with its lock and log, and the summary of
// tolerated failures.

#include <dbwrite/wdb.h>
#include <gtest/gtest.h>
#include <tracer/functab.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tracer/attr.h>
#include <tracer/db.h>
#include <tracer/wdb.h>
#include <zu/dir.h>
#include <zu/hash.h>
#include <zu/log.h>

#include <filesystem>
#include <string>
#include <vector>

#include "facetize_fixture.h"
#include "facetize_private.h"
#include "plugin_copy.h"
#include "recording_modes.h"

namespace {

using facetize_test::FacetizeTree;
using facetize_test::last_call;
using facetize_test::read_file;
using geocmd_test::LogCapture;
using geocmd_test::result_of;
using geocmd_test::run;

// Tests the facetize command from two sides. FacetizeCommand loads the real plugin and checks
// results, database content and the recorded calls of the host program. FacetizeFront calls
// facetize_command with modes that only record the state they get, so its object names need not
// exist; last_call holds that record and facetize_test::reset clears it, sets the modes' return
// value and may install a hook that runs with the live state. Each test has its own database, and
// the recorder is shared, hence the resets.
constexpr const char *kUsage = "Usage: facetize [options] [old_obj1 ...] [new_obj]\n";

class FacetizeCommand : public geocmd_test::GedWithDb {
  protected:
    // The base class opens the database first, as the spheres are written into it. A failed ASSERT
    // here keeps the test body from running.
    void SetUp() override {
        GedWithDb::SetUp();
        ASSERT_TRUE(geocmd_test::load_plugin_copy(FACETIZE_PLUGIN, "facetize"));
        rt_wdb *w = wdb_dbopen(gedp_->dbip, 0);
        const point_t c = {0, 0, 0};
        ASSERT_EQ(mk_sph(w, "a.s", c, 5), 0);
        ASSERT_EQ(mk_sph(w, "b.s", c, 3), 0);
    }
    FacetizeTree tree_;
};

// No host program is installed, so the help has to do without the method listing and nothing may
// have been started. The result code is 1 although help was printed, because no objects were
// named.
TEST_F(FacetizeCommand, AloneWithoutHostPrintsUsageAndOptions) {
    EXPECT_EQ(run(gedp_, {"facetize"}), 1);
    const std::string out = result_of(gedp_);
    // rfind from position 0 can match only at the start, so this asks whether the text begins with
    // the usage line.
    EXPECT_EQ(out.rfind(kUsage, 0), 0u) << out;
    EXPECT_NE(out.find("Options:\n"), std::string::npos);
    EXPECT_NE(out.find("--method-opts"), std::string::npos);
    EXPECT_NE(out.find("--tolerate-failures"), std::string::npos);
    EXPECT_EQ(out.find("Available BoT tessellation methods"), std::string::npos);
    EXPECT_TRUE(tree_.recorded().empty());
}

// With a host in place the help gains the worker's methods, after the general options. The listing
// is compared as one piece, so the list, the heading and the first method have to follow each
// other directly.
TEST_F(FacetizeCommand, AloneWithHostListsTheWorkersMethodsAndHelp) {
    tree_.install_host();
    EXPECT_EQ(run(gedp_, {"facetize"}), 1);
    const std::string out = result_of(gedp_);
    EXPECT_EQ(out.rfind(kUsage, 0), 0u) << out;
    const std::string listing =
        "Available BoT tessellation methods: NMG CM SPSR\n"
        "\nMethod specific options:\n\nNMG method settings:\n";
    const size_t at = out.find(listing);
    ASSERT_NE(at, std::string::npos) << out;
    // Also fails if the options heading is missing, as find then gives npos, the largest value.
    EXPECT_GT(at, out.find("Options:\n"));
    EXPECT_NE(out.find("Continuation (CM) Method Options:\n"), std::string::npos);
    EXPECT_NE(out.find("samples_per_node -  How many samples"), std::string::npos);

    // Two runs of the host: the list, then the list with -h
    const std::vector<std::string> want = {tree_.bin("vud_odov"),
                                           "facetworker",
                                           "--list-methods",
                                           "--",
                                           tree_.bin("vud_odov"),
                                           "facetworker",
                                           "--list-methods",
                                           "-h",
                                           "--"};
    // Compares the words of all runs in one list, in which "--" closes each run. An extra, missing
    // or reordered run therefore shows up.
    EXPECT_EQ(tree_.recorded(), want);
}

// The stub host yields no method list. The help must then look as if there were no host, and still
// return 0 because -h was asked for.
TEST_F(FacetizeCommand, HostWithoutItsWorkerAddsNothing) {
    tree_.install("stub_vud_odov", "vud_odov");
    EXPECT_EQ(run(gedp_, {"facetize", "-h", "a.s", "b"}), 0);
    const std::string out = result_of(gedp_);
    EXPECT_EQ(out.rfind(kUsage, 0), 0u) << out;
    EXPECT_EQ(out.find("Available BoT tessellation methods"), std::string::npos) << out;
    // The host ran once: without a list there is no second run
    const std::vector<std::string> want = {tree_.bin("vud_odov"), "facetworker", "--list-methods",
                                           "--"};
    EXPECT_EQ(tree_.recorded(), want);
}

// The cases share one database and run in order. Refused calls come first; the two NMG runs change
// the database, and the last one replaces a.s, so a case that needs the sphere has to stand before
// it.
TEST_F(FacetizeCommand, ArgumentChecksAndModes) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int ret;
        std::string text;  // expected in the result
    } cases[] = {
        {"help with objects", {"facetize", "-h", "a.s", "b"}, 0, kUsage},
        {"one object alone", {"facetize", "a.s"}, 1, kUsage},
        {"both perturb flags",
         {"facetize", "--perturb", "--no-perturb", "a.s", "b"},
         1,
         "Can only specify one of --perturb or --no-perturb\n"},
        {"-B without threshold",
         {"facetize", "-B", "a.s", "b"},
         1,
         "-B option requires a specified length threshold\n"},
        {"bad number",
         {"facetize", "--max-time", "soon", "a.s", "b"},
         1,
         "option parsing failed: "},
        {"-B mode with a primitive",
         {"facetize", "-B", "-t", "1", "b.s", "c"},
         1,
         "Found objects in specified inputs which are not of type comb or brep- currently "
         "unsupported. Aborting.\n"},
        {"NMG output", {"facetize", "-n", "b.s", "b"}, 0, ""},
        {"NMG output in place with one object", {"facetize", "-n", "--in-place", "a.s"}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(gedp_, c.words), c.ret);
        // An empty text is found in any result, so the NMG cases check only the return code here
        // and their output after the loop.
        EXPECT_NE(result_of(gedp_).find(c.text), std::string::npos) << result_of(gedp_);
    }
    // The NMG runs wrote NMG objects, the second one over the sphere itself
    for (const char *name : {"b", "a.s"}) {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        ASSERT_NE(dp, nullptr) << name;
        EXPECT_EQ(dp->d_minor_type, ID_NMG) << name;
    }
    // The refused -B run must not have left its output object behind.
    EXPECT_EQ(db_lookup(gedp_->dbip, "c", 0), nullptr);
}

// The front end linked with the recording modes.
class FacetizeFront : public geocmd_test::GedWithDb {
  protected:
    // The record outlives a single test, so traces of an earlier one are cleared here.
    void SetUp() override {
        GedWithDb::SetUp();
        facetize_test::reset();
    }
    // Puts the command name in front and a null behind the words. argc is taken between the two
    // steps, so {"x", "y"} gives 3 and the null is not counted.
    int facetize(std::vector<const char *> words) {
        words.insert(words.begin(), "facetize");
        const int argc = static_cast<int>(words.size());
        words.push_back(nullptr);
        return facetize_command(gedp_, argc, words.data());
    }
    // Path of the working copy of the last recorded run. It needs a run that reached a mode, and
    // its value is lost with the next reset.
    std::string copy_path() const { return last_call().wdir + "/facetize_" + last_call().bname; }
    FacetizeTree tree_;
};

// Checks which mode gets the call and with which names. After "--" even words that look like
// options are names, so that case expects --in-place as an argument and in_place still 0.
TEST_F(FacetizeFront, ModeChoiceAndArguments) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        std::string mode;
        std::vector<std::string> args;
        int in_place = 0;
    } cases[] = {
        {"default", {"-v", "x", "y", "z"}, "convert", {"x", "y", "z"}},
        {"regions", {"-r", "x", "y"}, "regions", {"x", "y"}},
        {"B-rep mode wins over regions", {"-r", "-B", "-t", "0.5", "x", "y"}, "brep", {"x", "y"}},
        {"in place with one name", {"--in-place", "x"}, "convert", {"x"}, 1},
        {"names after --", {"-v", "--", "--in-place", "-r"}, "convert", {"--in-place", "-r"}},
        {"resume with one name", {"--resume", "x"}, "convert", {"x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record before each case, so a call that reaches no mode can't pass with the
        // values of the case before.
        facetize_test::reset(0);
        EXPECT_EQ(facetize(c.words), 0);
        EXPECT_EQ(last_call().mode, c.mode);
        EXPECT_EQ(last_call().args, c.args);
        EXPECT_EQ(last_call().in_place, c.in_place);
    }
    facetize_test::reset(1);
    EXPECT_EQ(facetize({"x", "y"}), 1);  // the mode's result is the command's
}

// Repeated options add up: two -v give verbosity 2, and two -p are joined by a space into "a b".
TEST_F(FacetizeFront, StateFromOptions) {
    EXPECT_EQ(facetize({"-v", "-v", "-p", "a", "-p", "b", "--suffix", "_f", "x", "y"}), 0);
    EXPECT_EQ(last_call().verbosity, 2);
    EXPECT_EQ(last_call().prefix, "a b");
    EXPECT_EQ(last_call().suffix, "_f");
    EXPECT_EQ(last_call().output_suffix, ".bot");
    EXPECT_EQ(last_call().no_perturb, 1);

    EXPECT_EQ(facetize({"-v", "-q", "-n", "x", "y"}), 0);
    // A -q beats a -v given before it: the result is -1, not 0.
    EXPECT_EQ(last_call().verbosity, -1);
    EXPECT_EQ(last_call().output_suffix, ".nmg");

    // Covers the defaults and their overrides: regions mode perturbs unless told not to, while the
    // plain mode, which gave no_perturb 1 above, perturbs only on request.
    struct Perturb {
        std::vector<const char *> words;
        int no_perturb;
    } perturbs[] = {
        {{"-r", "x", "y"}, 0}, {{"-r", "--no-perturb", "x", "y"}, 1}, {{"--perturb", "x", "y"}, 0}};
    for (const Perturb &p : perturbs) {
        EXPECT_EQ(facetize(p.words), 0);
        EXPECT_EQ(last_call().no_perturb, p.no_perturb);
    }
}

// --max-time goes only to methods that were given options. CM takes the 10, as a number and as
// option text, while NMG and SPSR stay at 30 and 600, the defaults of their option classes.
TEST_F(FacetizeFront, MaxTimeReachesMethodsWithOptionsOnly) {
    EXPECT_EQ(facetize({"--max-time", "10", "--method-opts", "CM max_cycle_time=5", "x", "y"}), 0);
    EXPECT_EQ(last_call().max_time["CM"], 10);
    EXPECT_EQ(last_call().options["CM"]["max_time"], "10");
    EXPECT_EQ(last_call().options["CM"]["max_cycle_time"], "5");
    EXPECT_EQ(last_call().max_time["NMG"], 30);
    EXPECT_EQ(last_call().max_time["SPSR"], 600);
    // count is used because the index operator would add the missing entry while looking for it.
    EXPECT_EQ(last_call().options.count("NMG"), 0u);

    EXPECT_EQ(facetize({"--max-time", "10", "--method-opts", "CM max_time=50", "x", "y"}), 0);
    // A max_time in the method's own options wins over the general one: 50 stays, not 10.
    EXPECT_EQ(last_call().max_time["CM"], 50);
    EXPECT_EQ(last_call().options["CM"]["max_time"], "50");
}

// The folder name is a hash of the resolved database path, so the test computes the same hash from
// the same bytes, without the closing null of the string.
TEST_F(FacetizeFront, WorkingFolderIsNamedAfterTheResolvedPathAndPrivate) {
    ASSERT_EQ(facetize({"x", "y"}), 0);
    char resolved[1024] = {0};
    zu_file_realpath(db_path_.c_str(), resolved);
    const std::string want =
        tree_.cache() + "/facetize_" + std::to_string(zu_data_hash(resolved, strlen(resolved)));
    EXPECT_EQ(last_call().wdir, want);
    EXPECT_EQ(last_call().bname, "test.g");
    EXPECT_EQ(last_call().log_file, want + "/facetize_test.g.log");
    EXPECT_TRUE(last_call().log_open);
    struct stat st;
    ASSERT_EQ(stat(want.c_str(), &st), 0);
    // The mask leaves only the permission bits. The folder is open to its owner alone, and so is
    // the log file below with 0600.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(last_call().log_file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A database of the same base name in another folder gets a folder of its own
    geocmd_test::ScratchDir other;
    ged *g2 = ged_open("db", other.file("test.g").c_str(), 0);
    ASSERT_NE(g2, nullptr);
    const char *av[] = {"facetize", "x", "y", nullptr};
    // The base names are equal, so only the hash of the full path can keep the two folders apart.
    ASSERT_EQ(facetize_command(g2, 3, av), 0);
    EXPECT_NE(last_call().wdir, want);
    EXPECT_EQ(last_call().bname, "test.g");
    ged_close(g2);
}

// A stray file shows whether the folder was cleared. The run with --resume has to come first, as
// the plain run after it deletes the file.
TEST_F(FacetizeFront, SecondRunEmptiesTheFolderUnlessResumed) {
    ASSERT_EQ(facetize({"x", "y"}), 0);
    const std::string left = last_call().wdir + "/left_over";
    std::ofstream(left) << "x";
    ASSERT_EQ(facetize({"--resume", "x", "y"}), 0);
    EXPECT_TRUE(std::filesystem::exists(left));
    ASSERT_EQ(facetize({"x", "y"}), 0);
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::is_directory(last_call().wdir));
}

// The text written beforehand proves that the log is appended to, not replaced. The hook from the
// one reset runs in both commands, which is why the second leaves two step lines.
TEST_F(FacetizeFront, LogFileGetsModeMessagesAppended) {
    const std::string log = dir_.file("my.log");
    std::ofstream(log) << "earlier\n";
    facetize_test::reset(0, [](_ged_facetize_state *s) {
        facetize_log(s, 1, "step %d\n", 1);
        facetize_log(s, 0, "%s", "");  // nothing for an empty text
    });
    LogCapture cap;
    ASSERT_EQ(facetize({"--log-file", log.c_str(), "x", "y"}), 0);
    EXPECT_EQ(last_call().log_file, log);
    EXPECT_EQ(read_file(log), "earlier\nstep 1\n");
    EXPECT_EQ(cap.text(), "");  // level 1 is above verbosity 0
    // With -v the verbosity is 1, so the level 1 message reaches the console too; the file got it
    // both times.
    ASSERT_EQ(facetize({"-v", "--log-file", log.c_str(), "x", "y"}), 0);
    EXPECT_EQ(read_file(log), "earlier\nstep 1\nstep 1\n");
    EXPECT_EQ(cap.text(), "step 1\n");

    // A log file that can't be opened stops the command with an error instead of running without a
    // log.
    EXPECT_EQ(facetize({"--log-file", dir_.file("no/such/folder.log").c_str(), "x", "y"}), 1);
    EXPECT_EQ(result_of(gedp_),
              "Unable to open log file " + dir_.file("no/such/folder.log") + " for writing\n");
}

// Writes a working copy holding a lock with the process id.
void write_lock(const std::string &copy, const std::string &from, int pid) {
    // Overwrites, since the working folder may already hold a copy from an earlier run or loop
    // pass. The ASSERTs below leave only this helper, not the calling test.
    std::filesystem::copy_file(from, copy, std::filesystem::copy_options::overwrite_existing);
    db_i *dbip = db_open(copy.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    ASSERT_GE(db_dirbuild(dbip), 0);
    ASSERT_EQ(db5_update_attribute("_GLOBAL", "facetize_pid", std::to_string(pid).c_str(), dbip),
              0);
    db_close(dbip);
}

// The first run only serves to learn the folder's path. The paths are kept in local strings
// because the resets below clear the record they come from.
TEST_F(FacetizeFront, LockOfALiveProcessKeepsTheFolder) {
    ASSERT_EQ(facetize({"x", "y"}), 0);
    const std::string wdir = last_call().wdir, copy = copy_path();
    const std::string left = wdir + "/left_over";

    // Another live process: nothing is cleared and no mode runs
    const pid_t child = fork();
    // The child only waits, so its id stays alive until the kill. It leaves by _exit, which skips
    // the exit handlers and buffers inherited from the test process.
    if (child == 0) {
        pause();
        _exit(0);
    }
    write_lock(copy, db_path_, child);
    std::ofstream(left) << "x";
    facetize_test::reset();
    LogCapture cap;
    EXPECT_EQ(facetize({"x", "y"}), 1);
    // The record was cleared just before, so an empty mode proves that the command stopped before
    // it chose one.
    EXPECT_EQ(last_call().mode, "");
    EXPECT_TRUE(std::filesystem::exists(left));
    EXPECT_EQ(cap.text(),
              "Error - " + copy + " _GLOBAL attribute process id " + std::to_string(child) +
                  " is still active.  This indicates another process is actively "
                  "working on this file.  Please terminate process " +
                  std::to_string(child) + " before trying a facetize operation on this .g file.");
    kill(child, SIGKILL);
    // A killed child keeps its id as a zombie until it is waited for and might still pass as
    // alive, so it has to be reaped before the loop uses the id again.
    waitpid(child, nullptr, 0);

    // Once that process is gone, and for this process's own id, the folder is emptied
    for (int pid : {static_cast<int>(child), static_cast<int>(getpid())}) {
        // The lock is written anew in each pass, as the run before emptied the folder together
        // with its copy.
        write_lock(copy, db_path_, pid);
        std::ofstream(left) << "x";
        facetize_test::reset();
        EXPECT_EQ(facetize({"x", "y"}), 0);
        EXPECT_EQ(last_call().mode, "convert");
        EXPECT_FALSE(std::filesystem::exists(left));
    }
}

// Two tolerated failures in a mode that returns 1. The console gets just the closing summary; the
// log file also gets a line for each failure at the moment it happens, ahead of the summary.
TEST_F(FacetizeFront, ToleratedFailureSummary) {
    const std::string log = dir_.file("t.log");
    facetize_test::reset(1, [](_ged_facetize_state *s) {
        facetize_tolerated(s, "object '%s' failed", "p1");
        facetize_tolerated(s, "object '%s' failed", "p2");
    });
    LogCapture cap;
    EXPECT_EQ(facetize({"--tolerate-failures", "--log-file", log.c_str(), "x", "y"}), 1);
    const std::string summary =
        "\nFACETIZE WARNING: --tolerate-failures generated partial output; 2 component "
        "failure(s) were omitted from the result.\n"
        "Output is not a complete representation of the input.  Re-run without "
        "--tolerate-failures to stop at the first failure.\n"
        "\nTolerated failure details:\n  - object 'p1' failed\n  - object 'p2' failed\n";
    EXPECT_EQ(cap.text(), summary);
    EXPECT_EQ(read_file(log),
              "TOLERATED FAILURE: object 'p1' failed\n"
              "TOLERATED FAILURE: object 'p2' failed\n" +
                  summary);

    // Failures recorded while there is no detail list are counted apart and pointed to
    facetize_test::reset(1, [](_ged_facetize_state *s) {
        facetize_tolerated(s, "listed");
        // Takes the detail list away for two calls and then puts a new one back with the listed
        // line. The summary must therefore count 1 + 2 = 3 failures, show one and report 2 as
        // omitted.
        zu_vls_vlsfree(s->tolerated_details);
        s->tolerated_details = nullptr;
        facetize_tolerated(s, "unlisted %d", 1);
        facetize_tolerated(s, "unlisted %d", 2);
        s->tolerated_details = zu_vls_vlsinit();
        zu_vls_strcpy(s->tolerated_details, "  - listed\n");
    });
    // Drops the first summary, which would otherwise still be in the captured text.
    cap.clear();
    EXPECT_EQ(facetize({"--tolerate-failures", "--log-file", log.c_str(), "x", "y"}), 1);
    EXPECT_NE(cap.text().find("; 3 component failure(s)"), std::string::npos) << cap.text();
    EXPECT_NE(cap.text().find("\nTolerated failure details:\n  - listed\n  ... 2 additional "
                              "tolerated failure(s) omitted from this summary; see " +
                              log + " for full context.\n"),
              std::string::npos)
        << cap.text();

    // Without --tolerate-failures nothing is recorded
    cap.clear();
    // The hook is still installed and reports its failures again, so the empty capture shows that
    // the missing option is what silences them.
    EXPECT_EQ(facetize({"--log-file", log.c_str(), "x", "y"}), 1);
    EXPECT_EQ(cap.text(), "");
}

// An empty text doesn't count as an error, so the second call sets the message and the third can't
// replace it. The calls with a null state only have to return without a crash.
TEST_F(FacetizeFront, FirstErrorWins) {
    std::string seen;
    facetize_test::reset(0, [&seen](_ged_facetize_state *s) {
        facetize_set_error(s, "%s", "");
        facetize_set_error(s, "leaf %s failed", "a");
        facetize_set_error(s, "leaf %s failed", "b");
        // Copied within the hook, where the state is at hand; the comparison follows after the
        // command has returned.
        seen = zu_vls_cstr(s->first_error);
        facetize_set_error(nullptr, "x");
        facetize_log(nullptr, 0, "x");
        facetize_tolerated(nullptr, "x");
    });
    EXPECT_EQ(facetize({"x", "y"}), 0);
    EXPECT_EQ(seen, "leaf a failed");
}

// Covers a call without even a command name and one on a context that has no database. Both must
// fail with their message before a mode is reached, as the empty mode at the end confirms.
TEST_F(FacetizeFront, ContextChecks) {
    EXPECT_EQ(facetize_command(gedp_, 0, nullptr), 1);
    EXPECT_EQ(result_of(gedp_),
              "Command name not provided on (src/libgeocmd/facetize/facetize:339).");
    ged *none = ged_create();
    ASSERT_NE(none, nullptr);
    const char *av[] = {"facetize", "x", "y", nullptr};
    EXPECT_EQ(facetize_command(none, 3, av), 1);
    EXPECT_EQ(result_of(none), "A database is not open!");
    ged_destroy(none);
    EXPECT_EQ(last_call().mode, "");
}

// Asks about a stored name and an unused one, reusing the same string object, so the two answers
// can differ only because of the database.
TEST_F(FacetizeFront, NameIsFreeAsksTheDatabase) {
    rt_wdb *w = wdb_dbopen(gedp_->dbip, 0);
    const point_t c = {0, 0, 0};
    ASSERT_EQ(mk_sph(w, "taken", c, 1), 0);
    zu_vls name;
    zu_vls_init(&name);
    zu_vls_strcpy(&name, "taken");
    EXPECT_FALSE(name_is_free(&name, gedp_->dbip));
    zu_vls_strcpy(&name, "free");
    EXPECT_TRUE(name_is_free(&name, gedp_->dbip));
    zu_vls_free(&name);
}

}  // namespace
