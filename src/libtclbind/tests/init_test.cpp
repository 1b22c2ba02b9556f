// Start-up without Tk: packages, the once-per-process rule, the library search path, the argv
// variables and host command tables.

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <tclbind/tclbind.h>
#include <zu/log.h>

namespace {

// Collects log text for as long as it lives. The hook is registered and removed with the same
// function and address pair, so the object must stay where it was built.
struct LogCapture {
    std::string text;
    static int hook(void *cd, void *data) {
        static_cast<LogCapture *>(cd)->text += static_cast<const char *>(data);
        return 0;
    }
    LogCapture() { zu_log_add_hook(hook, this); }
    ~LogCapture() { zu_log_delete_hook(hook, this); }
};

// Folds the status into the text, so one string comparison checks both: a failing script that
// leaves "other" comes back as "ERROR: other".
std::string eval(Tcl_Interp *interp, const char *script) {
    if (Tcl_Eval(interp, script) != TCL_OK) return std::string("ERROR: ") + Tcl_GetStringResult(interp);
    return Tcl_GetStringResult(interp);
}

// These checks hold only if this is the first successful start in the process, since a later one
// returns 0 without registering anything.
TEST(RiravuInit, RegistersPackagesOnceWithoutTk) {
    Tcl_Interp *interp = Tcl_CreateInterp();
    zu_vls msgs = ZU_VLS_EMPTY;
    ASSERT_EQ(riravu_init(interp, 0, &msgs), 0) << zu_vls_addr(&msgs);
    EXPECT_EQ(eval(interp, "package present Riravu"), "7.44.0");
    EXPECT_EQ(eval(interp, "package present Rt"), "7.44.0");
    EXPECT_EQ(eval(interp, "package present Dm"), "7.44.0");
    EXPECT_EQ(eval(interp, "package present Fb"), "7.44.0");
    EXPECT_EQ(eval(interp, "set zarvik_version"), "7.44.0");
    // info commands gives a list of matching names, so a length of 1 means that the command exists
    // and 0 that it does not.
    EXPECT_EQ(eval(interp, "llength [info commands go_open]"), "1");
    EXPECT_EQ(eval(interp, "llength [info commands ch_open]"), "1");
    // The first three numbers are divided by the fourth: 2/2, 4/2 and 6/2 give 1 2 3.
    EXPECT_EQ(eval(interp, "hdivide {2 4 6 2}"), "1 2 3");
    // Without Tk nothing of Tk was started.
    EXPECT_EQ(eval(interp, "llength [info commands winfo]"), "0");

    // Again, for the same and for a new interpreter: 0 and nothing registered.
    EXPECT_EQ(riravu_init(interp, 0, &msgs), 0);
    Tcl_Interp *other = Tcl_CreateInterp();
    EXPECT_EQ(riravu_init(other, 0, &msgs), 0);
    // A return of 0 therefore does not prove that this interpreter has the commands.
    EXPECT_EQ(eval(other, "llength [info commands go_open]"), "0");
    EXPECT_EQ(zu_vls_strlen(&msgs), 0u);
    Tcl_DeleteInterp(other);
    Tcl_DeleteInterp(interp);
    zu_vls_free(&msgs);
}

TEST(RiravuInit, ItclAndItkLibrariesWithoutTheirScriptsAreSkippedWithWarnings) {
    const auto dir = std::filesystem::temp_directory_path() / ("riravu_itcl_" + std::to_string(getpid()));
    // The directory exists but stays empty, so the warnings are about the script files and not
    // about the directory.
    std::filesystem::create_directories(dir);
    setenv("ITCL_LIBRARY", dir.c_str(), 1);
    setenv("ITK_LIBRARY", dir.c_str(), 1);
    Tcl_Interp *interp = Tcl_CreateInterp();
    // Runs Tcl's own start-up script, which sets up the auto_path that is searched below.
    ASSERT_EQ(Tcl_Init(interp), TCL_OK);
    // Has to exist before riravu_auto_path is called, or the warnings would be gone before they
    // could be collected.
    LogCapture log;
    riravu_auto_path(interp);
    EXPECT_NE(log.text.find("Warning: ITCL_LIBRARY environment variable is set to " + dir.string() +
                            ", but file itcl.tcl is not found in that directory, skipping.\n"),
              std::string::npos)
        << log.text;
    EXPECT_NE(log.text.find("Warning: ITK_LIBRARY environment variable is set to " + dir.string() +
                            ", but file itk.tcl is not found in that directory, skipping.\n"),
              std::string::npos);
    // Not a candidate: auto_path does not hold it.
    EXPECT_EQ(eval(interp, ("lsearch -exact $auto_path {" + dir.string() + "}").c_str()), "-1");
    // The environment belongs to the whole process, so it is put back for tests that run later in
    // it.
    unsetenv("ITCL_LIBRARY");
    unsetenv("ITK_LIBRARY");
    Tcl_DeleteInterp(interp);
    std::filesystem::remove_all(dir);
}

TEST(RiravuInit, LibraryPathIsOneCandidateAndSetsTheLibraries) {
    const auto dir = std::filesystem::temp_directory_path() / ("riravu_lp_" + std::to_string(getpid()));
    // The colon is part of the directory's name. Were the variable split at colons, this path
    // would fall into two directories, neither of which holds the files.
    const auto both = std::filesystem::path(dir.string() + ":b");
    std::filesystem::create_directories(both);
    // Empty files are enough here: their presence makes the directory count as the home of each of
    // the four libraries.
    for (const char *f : {"init.tcl", "tk.tcl", "itcl.tcl", "itk.tcl"}) {
        FILE *fp = std::fopen((both / f).c_str(), "w");
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    setenv("RIRAVU_LIBRARY_PATH", both.c_str(), 1);
    // Set beforehand to tell two things apart: the Tcl variable tcl_library still gets the
    // directory found, while the environment variable keeps this value.
    setenv("TCL_LIBRARY", "/elsewhere", 1);
    Tcl_Interp *interp = Tcl_CreateInterp();
    riravu_auto_path(interp);
    EXPECT_NE(eval(interp, ("lsearch -exact $auto_path {" + both.string() + "}").c_str()), "-1");
    EXPECT_EQ(eval(interp, "set tcl_library"), both.string());
    EXPECT_EQ(eval(interp, "set tk_library"), both.string());
    // The test never sets these two itself; riravu_auto_path fills them in. Tcl writes its env
    // array through to the process environment, which is why they are unset below as well.
    EXPECT_EQ(eval(interp, "set env(ITCL_LIBRARY)"), both.string());
    EXPECT_EQ(eval(interp, "set env(ITK_LIBRARY)"), both.string());
    // TCL_LIBRARY was set: the environment is left alone.
    EXPECT_EQ(eval(interp, "set env(TCL_LIBRARY)"), "/elsewhere");
    unsetenv("RIRAVU_LIBRARY_PATH");
    unsetenv("TCL_LIBRARY");
    unsetenv("ITCL_LIBRARY");
    unsetenv("ITK_LIBRARY");
    Tcl_DeleteInterp(interp);
    std::filesystem::remove_all(dir.string() + ":b");
    // A null interpreter is accepted; the call only has to return.
    riravu_auto_path(nullptr);
}

TEST(RiravuInit, SetArgvAndHostTables) {
    Tcl_Interp *interp = Tcl_CreateInterp();
    riravu_set_argv(interp, 0, nullptr);
    EXPECT_EQ(eval(interp, "set argc"), "0");
    EXPECT_EQ(eval(interp, "set argv"), "");
    // Each word would be damaged by plain joining with spaces: the first would split in two, and
    // the open brace of the second would make the list unreadable. Reading them back with lindex
    // shows that argv is a properly quoted list.
    const char *av[] = {"a b", "{c", "$d"};
    riravu_set_argv(interp, 3, av);
    EXPECT_EQ(eval(interp, "set argc"), "3");
    EXPECT_EQ(eval(interp, "lindex $argv 0"), "a b");
    EXPECT_EQ(eval(interp, "lindex $argv 1"), "{c");
    EXPECT_EQ(eval(interp, "lindex $argv 2"), "$d");

    // Static, so the handler below can use it without a capture; a lambda with a capture would not
    // convert to the function pointer in the table.
    static int calls = 0;
    // A table that holds just its terminator must add no command.
    zu_cmdtab empty[] = {{nullptr, nullptr}};
    const std::string before = eval(interp, "llength [info commands]");
    riravu_register_cmds(interp, empty);
    EXPECT_EQ(eval(interp, "llength [info commands]"), before);
    // The handler takes its data pointer to be the interpreter, and argc includes the command's
    // name: "host_cmd x" has argc 2 and succeeds, a bare "host_cmd" has argc 1 and fails.
    zu_cmdtab table[] = {{"host_cmd",
                          [](void *data, int argc, const char **) {
                              ++calls;
                              // TCL_VOLATILE makes Tcl copy the string instead of keeping the
                              // pointer.
                              Tcl_SetResult(static_cast<Tcl_Interp *>(data),
                                            const_cast<char *>(argc == 2 ? "two" : "other"),
                                            TCL_VOLATILE);
                              return argc == 2 ? TCL_OK : TCL_ERROR;
                          }},
                         {nullptr, nullptr}};
    riravu_register_cmds(interp, table);
    EXPECT_EQ(eval(interp, "host_cmd x"), "two");
    EXPECT_EQ(eval(interp, "host_cmd"), "ERROR: other");
    EXPECT_EQ(calls, 2);
    Tcl_DeleteInterp(interp);
}

}  // namespace

namespace {

// A failure before the commands are registered leaves start-up to a later call.
TEST(RiravuInit, FailedTclInitIsReportedAndRetried) {
    Tcl_Interp *safe = Tcl_CreateInterp();
    // A safe interpreter has no direct file access, which is expected to make Tcl_Init fail.
    ASSERT_EQ(Tcl_MakeSafe(safe), TCL_OK);
    zu_vls msgs = ZU_VLS_EMPTY;
    const int rc = riravu_init(safe, 0, &msgs);
    // This is also the way out when an earlier test in the same process has already started the
    // library, because riravu_init then returns 0 at once.
    if (rc == 0) GTEST_SKIP() << "Tcl_Init succeeds in a safe interpreter here";
    EXPECT_EQ(rc, 1);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the prefix.
    EXPECT_EQ(std::string(zu_vls_addr(&msgs)).rfind("Tcl init ERROR:\n", 0), 0u) << zu_vls_addr(&msgs);
    Tcl_DeleteInterp(safe);
    Tcl_Interp *interp = Tcl_CreateInterp();
    zu_vls_trunc(&msgs, 0);
    // The failed attempt must not count as the one start-up of the process: this call has to
    // register the commands, not merely return 0.
    EXPECT_EQ(riravu_init(interp, 0, &msgs), 0) << zu_vls_addr(&msgs);
    EXPECT_EQ(eval(interp, "llength [info commands go_open]"), "1");
    Tcl_DeleteInterp(interp);
    zu_vls_free(&msgs);
}

}  // namespace
