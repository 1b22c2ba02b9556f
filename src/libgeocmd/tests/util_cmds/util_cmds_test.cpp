// The utility commands: echo, delay, the debug words, debugdir, log, process,
// set_output_script, man and help.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <geocmd/rt_launch.h>
#include <topomesh/nmg.h>
#include <tracer/db.h>
#include <zu/bomb.h>
#include <zu/process.h>

#include "install_tree.h"

namespace {

using geocmd_test::InstallTree;
using geocmd_test::LogCapture;
using geocmd_test::result_of;
using geocmd_test::run;
using Words = std::vector<std::string>;

// Runs the utility commands by name against an open database and checks the return code together
// with the result text. The expected texts count on each run starting with an empty result.
// Commands that print through zu_log are checked with a LogCapture that must exist before they
// run. The process, man and help tests add an InstallTree, which holds the programs they start and
// the documentation they read. Debug words are global to the process, so the test that sets them
// puts them back.
class UtilCmds : public geocmd_test::GedWithDb {};

TEST_F(UtilCmds, EchoAndDelay) {
    // A wrong number of words is an error, while the bare command name asks for help: "delay 1"
    // and "delay" give the same usage text but different codes. Echo has no such case and prints
    // an empty line.
    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *result;
    } cases[] = {
        {{"echo", "a", "b"}, GED_OK, "a b\n"},
        {{"echo"}, GED_OK, "\n"},
        {{"delay", "1"}, GED_ERROR, "Usage: delay sec usec"},
        {{"delay"}, GED_HELP, "Usage: delay sec usec"},
        {{"delay", "0", "1000"}, GED_OK, ""},
    };
    for (const Case &c : cases) {
        // The word count is part of the trace because three cases share the name "delay".
        SCOPED_TRACE(c.words[0] + std::string(" ") + std::to_string(c.words.size()));
        EXPECT_EQ(run(gedp_, c.words), c.ret);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
}

TEST_F(UtilCmds, DebugWords) {
    // These words are shared by the whole process, so they are saved here and restored below for
    // the tests that follow.
    const int old_zu = zu_debug;
    const unsigned old_rt = rt_debug;
    const uint32_t old_nmg = nmg_debug;

    // The argument is read as hexadecimal without a prefix: "10" sets 0x10, not ten.
    EXPECT_EQ(run(gedp_, {"debugbu", "10"}), GED_OK);
    EXPECT_EQ(zu_debug, 0x10);
    EXPECT_EQ(result_of(gedp_), "zu_debug=x10 <PARALLEL>\n");

    // A word that is not hexadecimal must leave the old value in place.
    EXPECT_EQ(run(gedp_, {"debugbu", "xyz"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Usage: debugbu [hex_code]");
    EXPECT_EQ(zu_debug, 0x10);

    // Without an argument the command changes nothing: it lists the possible flags and then the
    // current value.
    EXPECT_EQ(run(gedp_, {"debugbu"}), GED_OK);
    const std::string all = result_of(gedp_);
    EXPECT_EQ(all.rfind("Possible flags=xffffffff <COREDUMP,UNUSED_0,", 0), 0u);
    EXPECT_NE(all.find(",UNUSED_9>\nzu_debug=x10 <PARALLEL>\n"), std::string::npos);

    // The value uses the highest of 32 bits, so it has to be read and kept as unsigned.
    EXPECT_EQ(run(gedp_, {"debuglib", "80000001"}), GED_OK);
    EXPECT_EQ(rt_debug, 0x80000001u);
    EXPECT_EQ(result_of(gedp_), "libtracer RT_G_DEBUG=x80000001 <ALLRAYS,PL_BOX>\n");

    // c0 is 80 plus 40 in hexadecimal, two bits and therefore two names.
    EXPECT_EQ(run(gedp_, {"debugnmg", "c0"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "libtracer nmg_debug=xc0 <VERIFY,BOOL>\n");

    zu_debug = old_zu;
    rt_debug = old_rt;
    nmg_debug = old_nmg;

    // debugnmg and debugdir need a database; debugbu does not.
    ged *bare = ged_create();
    EXPECT_EQ(run(bare, {"debugnmg", "1"}), GED_ERROR);
    EXPECT_EQ(result_of(bare), "A database is not open!");
    EXPECT_EQ(run(bare, {"debugdir"}), GED_ERROR);
    EXPECT_EQ(run(bare, {"debugbu", "0"}), GED_OK);
    // The run above has just set the word to 0, so it is restored a second time.
    zu_debug = old_zu;
    ged_destroy(bare);
}

TEST_F(UtilCmds, DebugdirPrintsToTheLog) {
    LogCapture log;
    EXPECT_EQ(run(gedp_, {"debugdir"}), GED_OK);
    EXPECT_FALSE(log.text().empty());
    // The listing goes to the log alone and leaves the result empty.
    EXPECT_TRUE(result_of(gedp_).empty());
    EXPECT_EQ(run(gedp_, {"debugdir", "x"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Usage: debugdir");
}

TEST_F(UtilCmds, LogCapturesLoggedTextOnce) {
    // Placed around the whole test so that text logged while the command's own hook is off is
    // still caught.
    LogCapture outer;
    EXPECT_EQ(run(gedp_, {"log", "start"}), GED_OK);
    // A second start adds no second hook.
    EXPECT_EQ(run(gedp_, {"log", "start"}), GED_OK);
    // With two hooks in place this line would be stored twice, and the comparison below would
    // fail.
    zu_log("captured %d\n", 1);
    EXPECT_EQ(run(gedp_, {"log", "get"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "captured 1\n");
    // Getting the log also empties it, so the same text is not returned again.
    EXPECT_EQ(zu_vls_strlen(gedp_->ged_log), 0u);

    EXPECT_EQ(run(gedp_, {"log", "stop"}), GED_OK);
    // Logged after the stop, so the next get must find nothing.
    zu_log("not captured\n");
    EXPECT_EQ(run(gedp_, {"log", "get"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "");

    // Drops the text caught so far, leaving just the usage message for the comparison below.
    outer.clear();
    EXPECT_EQ(run(gedp_, {"log", "foo"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "");
    // An unknown subcommand writes its usage to the log and leaves the result empty, while the
    // bare command below puts it in the result.
    EXPECT_EQ(outer.text(), "Usage: log get|start|stop ");
    EXPECT_EQ(run(gedp_, {"log"}), GED_HELP);
    EXPECT_EQ(result_of(gedp_), "Usage: log get|start|stop");
    EXPECT_EQ(run(gedp_, {"log", "get", "x"}), GED_ERROR);
}

TEST_F(UtilCmds, SetOutputScriptKeepsTheName) {
    EXPECT_EQ(run(gedp_, {"set_output_script"}), GED_OK);
    // With no name set, the query prints this text and still succeeds.
    EXPECT_EQ(result_of(gedp_), "(null)");
    EXPECT_EQ(run(gedp_, {"set_output_script", "myproc"}), GED_OK);
    EXPECT_EQ(run(gedp_, {"set_output_script"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "myproc");
    EXPECT_EQ(run(gedp_, {"set_output_script", ""}), GED_OK);
    EXPECT_EQ(gedp_->ged_output_script, nullptr);
    EXPECT_EQ(run(gedp_, {"set_output_script", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "Usage: set_output_script [script]");
}

// The full text that a missing or unknown subcommand, or an abort without a target, is expected to
// give.
const char kProcessUsage[] =
    "Usage: process [subcommand]\n\nSubcommands:\n\n"
    "  list          - List all currently running subprocesses.\n"
    "  pabort <pid>  - Abort the specified subprocess.\n\n"
    "  gabort <glob> - Abort all subprocesses whose command matches the glob expression.\n\n";

class ProcessCmd : public UtilCmds {
  protected:
    void TearDown() override {
        // Ends the sleepers while the ged that records them still exists; the base class takes
        // that away next.
        ged_subprocesses_terminate(gedp_);
        UtilCmds::TearDown();
    }
    // Starts a stand-in that keeps running; its record.
    ged_subprocess *start_sleeper() {
        // Installed once: overwriting the program while an earlier sleeper runs it fails
        // ("Text file busy").
        const std::string bin = tree_.bin("sleeper.bin");
        const std::string stub =
            std::filesystem::exists(bin) ? bin : tree_.install("stub_rt", "sleeper.bin");
        const char *cmd[] = {stub.c_str(), "--sleep", "30"};
        EXPECT_EQ(_ged_run_rt(gedp_, 3, cmd, -1, nullptr, 0, nullptr, nullptr, nullptr), GED_OK);
        // New records go to the end of the table, so the last one belongs to the process just
        // started.
        return static_cast<ged_subprocess *>(
            ZU_PTBL_GET(&gedp_->ged_subprocesses, gedp_->ged_subprocesses.count - 1));
    }
    InstallTree tree_;
};

TEST_F(ProcessCmd, ListAndUsage) {
    EXPECT_EQ(run(gedp_, {"process", "list"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "No currently running GED subprocesses.");

    ged_subprocess *rrp = start_sleeper();
    const int pid = zu_process_pid(rrp->process);
    // The heading is right-aligned over the ids, with at least one space before it: a 5-digit id
    // gives 2 spaces, a 3-digit id gives max(0, 1) = 1. The command is listed as "sleeper",
    // without its folder and extension.
    const int width = static_cast<int>(std::to_string(pid).size());
    EXPECT_EQ(run(gedp_, {"process", "list"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), std::string(static_cast<size_t>(std::max(width - 3, 1)), ' ') +
                                    "PID CMD\n" + std::to_string(pid) + " sleeper --sleep 30\n");

    // No subcommand, an unknown one and an abort without an id all end in the same usage text.
    for (std::vector<const char *> words :
         {std::vector<const char *>{"process"}, {"process", "bogus"}, {"process", "pabort"}}) {
        SCOPED_TRACE(words.back());
        EXPECT_EQ(run(gedp_, words), GED_ERROR);
        EXPECT_EQ(result_of(gedp_), kProcessUsage);
    }
    EXPECT_EQ(run(gedp_, {"process", "bogus", "a", "b"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "");
}

TEST_F(ProcessCmd, AbortByIdOrName) {
    ged_subprocess *first = start_sleeper();
    ged_subprocess *second = start_sleeper();
    // The id of the second process is used so that an abort that simply took the first record
    // would be noticed.
    const std::string pid = std::to_string(zu_process_pid(second->process));

    EXPECT_EQ(run(gedp_, {"process", "pabort", "abc"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "PID argument abc is not a valid process id.");
    // Several ids may be given. The id 1 belongs to neither sleeper and is passed over without
    // making the command fail.
    EXPECT_EQ(run(gedp_, {"process", "pabort", "1", pid.c_str()}), GED_OK);
    EXPECT_EQ(first->aborted, 0);
    EXPECT_EQ(second->aborted, 1);

    // Each pattern is tried in turn. The first matches nothing; in the second the question mark
    // stands for the "p" of "sleeper", so it matches both processes, one of them already aborted.
    EXPECT_EQ(run(gedp_, {"process", "gabort", "nomatch*", "slee?er"}), GED_OK);
    EXPECT_EQ(first->aborted, 1);
    // The records stay until their output handling ends them.
    EXPECT_EQ(gedp_->ged_subprocesses.count, 2);
}

class ManCmd : public UtilCmds {
  protected:
    void SetUp() override {
        UtilCmds::SetUp();
        // Clears both variables so that the settings of the user running the tests cannot change
        // the viewer's arguments.
        tree_.save("GED_MAN_CMDLINE_MODE", nullptr);
        tree_.save("GED_MAN_LANG_MODE", nullptr);
    }
    InstallTree tree_;
};

TEST_F(ManCmd, MissingViewer) {
    // Nothing has been installed in this test's tree, so the search fails and the message gives
    // the path that was tried.
    EXPECT_EQ(run(gedp_, {"man", "ls"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_),
              "ERROR: Unable to find 'zvkman' viewer: " + tree_.bin("zvkman") + ".\n");
}

TEST_F(ManCmd, ViewerArguments) {
    const std::string viewer = tree_.install("stub_record", "zvkman");
    // Without options the viewer gets language "en", section "n" and the graphical mode. A section
    // may come before or after the page name, as in "n ls" and "ls 3". The variable switches to
    // --no-gui, but an explicit -g wins over it. With no page given, the argument list ends after
    // the mode.
    struct Case {
        std::vector<const char *> words;
        const char *cmdline_mode;
        Words args;
    } cases[] = {
        {{"man", "n", "ls"}, nullptr, {"-L", "en", "-S", "n", "--gui", "ls"}},
        {{"man", "-S", "5", "ls"}, nullptr, {"-L", "en", "-S", "5", "--gui", "ls"}},
        {{"man", "ls", "3"}, "1", {"-L", "en", "-S", "3", "--no-gui", "ls"}},
        {{"man", "-L", "de", "--no-gui"}, nullptr, {"-L", "de", "-S", "n", "--no-gui"}},
        {{"man", "-g", "ls"}, "yes", {"-L", "en", "-S", "n", "--gui", "ls"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.back());
        // Removes the record of the previous case, which could otherwise be read before the new
        // viewer has written its own.
        std::filesystem::remove(tree_.record());
        tree_.save("GED_MAN_CMDLINE_MODE", c.cmdline_mode);
        ASSERT_EQ(run(gedp_, c.words), GED_OK) << result_of(gedp_);
        // The record starts with the program's path, followed by its arguments, the state of its
        // output streams and a closing "--".
        Words expected = {viewer};
        expected.insert(expected.end(), c.args.begin(), c.args.end());
        expected.insert(expected.end(), {"stdout open", "stderr open", "--"});
        // The viewer runs as a separate process, so its record may appear after the command has
        // returned.
        EXPECT_EQ(tree_.recorded_eventually(), expected);
    }
}

TEST_F(ManCmd, Errors) {
    // The viewer is present, so these failures come from the arguments or the environment and not
    // from a missing program.
    tree_.install("stub_record", "zvkman");
    struct Case {
        std::vector<const char *> words;
        const char *lang_env;
        const char *result;
    } cases[] = {
        {{"man", "a", "b"}, nullptr, "Error - need a single man page name"},
        {{"man", "--gui", "--no-gui", "ls"}, nullptr,
         "Error - both GUI and command line man viewer modes specified."},
        {{"man", "ls"}, "xx", "getenv(GED_MAN_LANG_MODE) failure: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        tree_.save("GED_MAN_LANG_MODE", c.lang_env);
        EXPECT_EQ(run(gedp_, c.words), GED_ERROR);
        // Just the beginning is compared, since a reason may follow the message.
        EXPECT_EQ(result_of(gedp_).rfind(c.result, 0), 0u) << result_of(gedp_);
    }
    // The bad language value of the last case has to go before the help option is tried.
    tree_.save("GED_MAN_LANG_MODE", nullptr);
    EXPECT_EQ(run(gedp_, {"man", "-h"}), GED_OK);
    EXPECT_EQ(result_of(gedp_).rfind("Usage: zvkman [options] [man_page]\nOptions:\n", 0), 0u);
    EXPECT_NE(result_of(gedp_).find("Set section"), std::string::npos);
    // Neither the errors nor the help text may start the viewer, so no record exists.
    EXPECT_FALSE(std::filesystem::exists(tree_.record()));
}

class HelpCmd : public UtilCmds {
  protected:
    void write(const std::string &name, const std::string &text) {
        // Creates the parent folders first, so that a name such as "cmds/draw.txt" can be written
        // directly.
        std::filesystem::create_directories(std::filesystem::path(tree_.doc(name)).parent_path());
        // Binary mode keeps every byte as given. The temporary stream closes at the end of the
        // statement, so the file is complete before a command reads it.
        std::ofstream(tree_.doc(name), std::ios::binary) << text;
    }
    InstallTree tree_;
};

TEST_F(HelpCmd, IndexesTheDocumentationWithoutFollowingFolderLinks) {
    write("intro.txt", "Hello world, hello 42.\n");
    write("cmds/draw.txt", "draw: shows objects");
    // The length is given because the text contains a zero byte, at which the string would
    // otherwise end: 3 + 1 + 3 = 7.
    write("image.bin", std::string("bin\0ary", 7));
    // A link back to the top would make the walk endless if it were entered.
    std::filesystem::create_directory_symlink(tree_.doc(""), tree_.doc("cmds/loop"));
    LogCapture log;
    EXPECT_EQ(run(gedp_, {"help"}), GED_OK);
    EXPECT_TRUE(result_of(gedp_).empty());
    const std::string text = log.text();
    EXPECT_NE(text.find("Processing " + tree_.doc("cmds") + "\n"), std::string::npos);
    // The link must not show up in the log at all, neither entered nor named.
    EXPECT_EQ(text.find("loop"), std::string::npos);
    // The two texts and the binary file are counted; the folder link is not.
    EXPECT_NE(text.find("Found 3 files\n"), std::string::npos);
}

TEST_F(HelpCmd, NoWordsGivesOne) {
    // Two zero bytes hold no word, so the index stays empty and the command fails under each of
    // its four names.
    write("image.bin", std::string("\0\0", 2));
    for (const char *name : {"help", "?", "apropos", "info"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(gedp_, {name}), GED_ERROR);
    }
}

}  // namespace
