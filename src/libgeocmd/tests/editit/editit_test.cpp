// The editor round trip: what command line runs for an edit string, a chosen editor or none,
// the announcement, running real programs, the choice of editor and terminal, and the editit
// command.

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <geocmd/editit.h>
#include <zu/dir.h>
#include <zu/ptbl.h>
#include <zu/temp_file.h>

#include "ged_launch_private.h"
#include "install_tree.h"

namespace {

using geocmd_test::InstallTree;
using geocmd_test::LogCapture;
using Words = std::vector<std::string>;

// Records what would run instead of running it.
struct Launch {
    Words argv;
    int close_output = -1;
};
std::vector<Launch> g_launches;

int record_launch(const char *const *argv, int close_output) {
    Launch l;
    for (const char *const *a = argv; *a; ++a) l.argv.emplace_back(*a);
    l.close_output = close_output;
    g_launches.push_back(l);
    return 1;
}

class EditRecorded : public geocmd_test::GedWithDb {
  protected:
    void SetUp() override {
        GedWithDb::SetUp();
        g_launches.clear();
        old_ = _ged_editit_set_launcher(record_launch);
    }
    void TearDown() override {
        _ged_editit_set_launcher(old_);
        GedWithDb::TearDown();
    }
    ged_editit_launch_func old_ = nullptr;
};

TEST_F(EditRecorded, EditStringWordsMakeTheCommandLine) {
    struct Case {
        const char *editstring;
        Words argv;
    } cases[] = {
        {"(null) (null) ed", {"ed", "f.txt"}},
        {"(null) (null) ed -x", {"ed", "-x", "f.txt"}},
        // A terminal without its option drops the editor option.
        {"term (null) ed -x", {"term", "ed", "f.txt"}},
        {"term -e ed", {"term", "-e", "ed", "f.txt"}},
        {"term -e ed -x", {"term", "-e", "ed", "-x", "f.txt"}},
        // Backslashes survive the split; each one doubles while escaped.
        {"(null) (null) C:\\ed\\\\\\\\", {"C:\\ed\\\\\\\\", "f.txt"}},
        {"(null) (null) \\\\\\\\\\\\\\\\", {"\\\\\\\\\\\\\\\\", "f.txt"}},
        // An empty word (a pair of quotes) is no word, as "(null)" is.
        {"\"\" \"\" ed", {"ed", "f.txt"}},
        {"\"\" -e ed -x", {"ed", "-x", "f.txt"}},
        {"term \"\" ed -x", {"term", "ed", "f.txt"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.editstring);
        g_launches.clear();
        EXPECT_EQ(_ged_editit(gedp_, c.editstring, "f.txt"), 1);
        ASSERT_EQ(g_launches.size(), 1u);
        EXPECT_EQ(g_launches[0].argv, c.argv);
        EXPECT_EQ(g_launches[0].close_output, 0);
    }
}

TEST_F(EditRecorded, NothingToRunIsReportedAndNothingRuns) {
    struct Case {
        const char *name;
        const char *editstring;
        const char *file;
        const char *log;
    } cases[] = {
        {"no file", "(null) (null) ed", nullptr, "INTERNAL ERROR: editit filename missing\n"},
        {"no editor word", "term -e", "f.txt", "INTERNAL ERROR: editit editor missing\n"},
        {"editor word (null)", "term -e (null) -x", "f.txt",
         "INTERNAL ERROR: editit editor missing\n"},
        // Found by fuzzing: quotes and control bytes that leave no program word.
        {"empty editor word", "term -e \"\" -x", "f.txt",
         "INTERNAL ERROR: editit editor missing\n"},
        {"only quotes", "\"\" \"\" \"\" \"\"", "f.txt", "INTERNAL ERROR: editit editor missing\n"},
        {"quotes around control bytes", "\"\"\x01\"\" \"\"\x02\"\"", "f.txt",
         "INTERNAL ERROR: editit editor missing\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(_ged_editit(gedp_, c.editstring, c.file), 0);
        EXPECT_EQ(log.text(), c.log);
    }
    EXPECT_TRUE(g_launches.empty());
    EXPECT_EQ(_ged_editit(nullptr, "(null) (null) ed", "f.txt"), 0);
}

TEST_F(EditRecorded, ChosenEditorRunsInItsTerminal) {
    snprintf(gedp_->ged_editor, sizeof(gedp_->ged_editor), "/opt/ed");
    snprintf(gedp_->ged_terminal, sizeof(gedp_->ged_terminal), "/opt/term");
    zu_ptbl_ins(&gedp_->ged_terminal_args, const_cast<char *>("-e"));
    zu_ptbl_ins(&gedp_->ged_editor_args, const_cast<char *>("-nw"));
    LogCapture log;
    EXPECT_EQ(_ged_editit(gedp_, "", "f.txt"), 1);
    ASSERT_EQ(g_launches.size(), 1u);
    EXPECT_EQ(g_launches[0].argv, (Words{"/opt/term", "-e", "/opt/ed", "-nw", "f.txt"}));
    EXPECT_EQ(log.text().substr(0, log.text().find('\n') + 2),
              "Invoking [/opt/ed -nw f.txt] via /opt/term\n\n");

    // More words than the vector holds: refused, not cut.
    for (int k = 0; k < 1021; ++k) zu_ptbl_ins(&gedp_->ged_editor_args, const_cast<char *>("-v"));
    log.clear();
    g_launches.clear();
    EXPECT_EQ(_ged_editit(gedp_, nullptr, "f.txt"), 0);
    EXPECT_EQ(log.text(), "INTERNAL ERROR: editit too many arguments\n");
    EXPECT_TRUE(g_launches.empty());
}

TEST_F(EditRecorded, NoteIsFramedByEqualRowsOfAsterisks) {
    LogCapture log;
    EXPECT_EQ(_ged_editit(gedp_, "(null) (null) /usr/bin/myed", "f.txt"), 1);
    const std::string text = log.text();
    EXPECT_EQ(text.substr(0, text.find("\n\n") + 2), "Invoking [/usr/bin/myed f.txt]\n\n");
    const std::string note = std::string("\nNOTE: You must QUIT myed before ") + zu_getprogname() +
                             " will respond and continue.\n";
    const std::string stars(note.size() - 2, '*');
    EXPECT_NE(text.find(stars + note + stars + "\n\n"), std::string::npos);
}

TEST_F(EditRecorded, TextEditRunsWithItsOutputClosed) {
    EXPECT_EQ(_ged_editit(gedp_, "(null) (null) /Applications/TextEdit", "f.txt"), 1);
    ASSERT_EQ(g_launches.size(), 1u);
    EXPECT_EQ(g_launches[0].close_output, 1);
}

TEST_F(EditRecorded, CommandOptions) {
    using geocmd_test::result_of;
    using geocmd_test::run;
    snprintf(gedp_->ged_editor, sizeof(gedp_->ged_editor), "/opt/ed");

    EXPECT_EQ(run(gedp_, {"editit"}), GED_HELP);
    EXPECT_EQ(result_of(gedp_).rfind("editit [opts] <filename>Options:\n", 0), 0u);
    EXPECT_NE(result_of(gedp_).find("Specify file to edit"), std::string::npos);

    EXPECT_EQ(run(gedp_, {"editit", "-f", "a.txt", "b.txt"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_).rfind("editit [opts] <filename>", 0), 0u);
    EXPECT_TRUE(g_launches.empty());

    EXPECT_EQ(run(gedp_, {"editit", "b.txt"}), GED_OK);
    EXPECT_EQ(run(gedp_, {"editit", "-f", "c.txt"}), GED_OK);
    EXPECT_EQ(run(gedp_, {"editit", "-e", "(null) (null) other", "-f", "d.txt"}), GED_OK);
    ASSERT_EQ(g_launches.size(), 3u);
    EXPECT_EQ(g_launches[0].argv, (Words{"/opt/ed", "b.txt"}));
    EXPECT_EQ(g_launches[1].argv, (Words{"/opt/ed", "c.txt"}));
    EXPECT_EQ(g_launches[2].argv, (Words{"other", "d.txt"}));

    ged *closed = ged_create();
    EXPECT_EQ(run(closed, {"editit", "b.txt"}), GED_ERROR);
    EXPECT_EQ(result_of(closed), "A database is not open!");
    ged_destroy(closed);
}

// The editors run for real: stand-ins in a scratch installation tree.
class EditRun : public geocmd_test::GedWithDb {
  protected:
    InstallTree tree_;
};

TEST_F(EditRun, EditorRunsOnTheFileAndIsWaitedFor) {
    const std::string ed = tree_.install("stub_record", "myed");
    const std::string textedit = tree_.install("stub_record", "TextEdit");
    const std::string edit = "(null) (null) " + ed + " -q";
    EXPECT_EQ(_ged_editit(gedp_, edit.c_str(), "f.txt"), 1);
    EXPECT_EQ(_ged_editit(gedp_, ("(null) (null) " + textedit).c_str(), "g.txt"), 1);
    EXPECT_EQ(tree_.recorded(), (Words{ed, "-q", "f.txt", "stdout open", "stderr open", "--",
                                       textedit, "g.txt", "stdout closed", "stderr closed",
                                       "--"}));
}

// A child that cannot run the editor made the command report success, and its exit ran the
// parent's exit handlers, which removed the parent's temporary files (the file being edited).
TEST_F(EditRun, EditorThatCannotRunFailsAndKeepsTheFile) {
    char name[1024];
    FILE *fp = zu_temp_file(name, sizeof(name));
    ASSERT_NE(fp, nullptr);
    fputs("text\n", fp);
    fflush(fp);
    EXPECT_EQ(_ged_editit(gedp_, "(null) (null) /nonexistent/editor", name), 0);
    EXPECT_TRUE(std::filesystem::exists(name));
    fclose(fp);
}

TEST_F(EditRun, ChoiceOfEditorAndTerminal) {
    const std::string gui = tree_.install("stub_record", "gedit");
    const std::string console = tree_.install("stub_record", "nano");
    for (const char *v : {"ZARVIK_EDITOR_GUI", "ZARVIK_EDITOR_CONSOLE", "VISUAL", "EDITOR"})
        tree_.save(v, nullptr);
    tree_.save("PATH", tree_.empty_folder());
    const char *opts[] = {gui.c_str()};
    gedp_->ged_editor_opts = opts;
    gedp_->ged_editor_opt_count = 1;

    // A console editor named by the environment and no terminal: nothing, whatever the
    // candidates hold.
    tree_.save("EDITOR", console);
    EXPECT_EQ(ged_set_editor(gedp_, 0), 0);
    // Console editors only: that editor.
    EXPECT_EQ(ged_set_editor(gedp_, 1), 1);
    EXPECT_EQ(std::string(gedp_->ged_editor), console);

    // With a terminal on the path the console editor runs in it.
    ged_clear_editor(gedp_);
    const std::string term = tree_.install("stub_record", "uxterm");
    tree_.save("PATH", tree_.file("bin"));
    EXPECT_EQ(ged_set_editor(gedp_, 0), 1);
    EXPECT_EQ(std::string(gedp_->ged_editor), console);
    EXPECT_EQ(std::string(gedp_->ged_terminal), term);
    ASSERT_EQ(gedp_->ged_terminal_args.count, 1);
    EXPECT_STREQ(static_cast<const char *>(ZU_PTBL_GET(&gedp_->ged_terminal_args, 0)), "-e");

    // A graphical editor named by the environment comes first.
    tree_.save("ZARVIK_EDITOR_GUI", gui);
    EXPECT_EQ(ged_set_editor(gedp_, 0), 1);
    EXPECT_EQ(std::string(gedp_->ged_editor), gui);

    ged_clear_editor(gedp_);
    EXPECT_STREQ(gedp_->ged_editor, "");
    EXPECT_STREQ(gedp_->ged_terminal, "");
    EXPECT_EQ(gedp_->ged_terminal_args.count, 0);
    EXPECT_EQ(gedp_->ged_editor_args.count, 0);
    gedp_->ged_editor_opts = nullptr;
    gedp_->ged_editor_opt_count = 0;
}

}  // namespace
