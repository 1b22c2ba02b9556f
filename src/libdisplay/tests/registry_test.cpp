// The back-end scan and the two registries: each case runs the probe program in its own
// installation tree, since the scan happens once per process.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "display_fixture.h"

using namespace display_test;

// The two ogl files differ only in the case of the name they give, and the test expects one entry
// for both: a.so is taken, b.so is refused as a duplicate, and c.so falls out because its version
// number is one below the expected one.
TEST(BackendScan, FirstFileWinsAndVersionIsChecked) {
    BackendTree tree;
    tree.add("ogl_upper", "a.so");
    const std::string b = tree.add("ogl_lower", "b.so");
    const std::string old = tree.add("oldapi", "c.so");
    const std::string out = tree.probe({"msgs", "open:OGL", "open:ogl", "open:old"});
    EXPECT_NE(out.find("Warning - file '" + b +
                       "' provides backend 'ogl' but that backend has already been loaded, "
                       "skipping\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Plugin version 1074399 of '" + old + "' differs from 1074400 (skipping)\n"),
              std::string::npos)
        << out;
    // Both spellings open the display of a.so, which shows that lookup ignores case. The third
    // request prints null because the file with the wrong version registered nothing.
    EXPECT_NE(out.find("Recording display (OGL)\nRecording display (OGL)\nnull\n"),
              std::string::npos)
        << out;
}

// The files are found when the library is loaded and loaded on the first call that needs a
// back-end: a process that never asks for one loads none, and one that changes its installation
// root before asking still gets the back-ends of the installation it started in.
TEST(BackendScan, BackendsLoadOnFirstUseFromTheFolderFoundAtStart) {
    BackendTree tree;
    const std::string rec = tree.add("rec", "rec.so");
    // Each "loaded:" request prints 0 or 1 for the file. Opening nu leaves it at 0, since that
    // type needs no file, and "list" is the first request to turn it to 1.
    EXPECT_EQ(tree.probe({"loaded:" + rec, "open:nu", "loaded:" + rec, "list", "loaded:" + rec}),
              "0\nNull Display\n0\nrec nu\n1\n");
    BackendTree elsewhere;
    // The second tree holds no back-ends, so seeing rec in the answer proves that the folder was
    // settled before the root changed.
    EXPECT_EQ(tree.probe({"root:" + elsewhere.root(), "list", "msgs"}), "rec nu\n");
    // The framebuffer lookup is tried as the first request too, as it must trigger the same
    // delayed load from the same folder.
    EXPECT_EQ(tree.probe({"root:" + elsewhere.root(), "fbtype:/dev/rec"}),
              "Recording Framebuffer\n");
}

TEST(BackendScan, ListsTypesPreferredFirstAndRariziOnRequest) {
    BackendTree tree;
    for (const char *v : {"ogl_lower", "plot", "ps", "rarizi", "txt"})
        tree.add(v, std::string(v) + ".so");
    // The file for rarizi is installed here as well, yet it stays out of the list until the
    // environment asks for it. The nu type has no file and comes last.
    EXPECT_EQ(tree.probe({"list"}), "ogl plot ps txt nu\n");
    EXPECT_EQ(tree.probe({"list"}, {"DM_RARIZI=1"}), "ogl plot ps rarizi txt nu\n");
    // Only the value 1 is shown to switch rarizi on; "yes" leaves the list as if the variable were
    // not set.
    EXPECT_EQ(tree.probe({"list"}, {"DM_RARIZI=yes"}), "ogl plot ps txt nu\n");
    // Validity follows the same rule as the list: rarizi answers 0 despite its installed file,
    // while nu and NULL answer 1 without one.
    EXPECT_EQ(tree.probe({"valid:rarizi", "valid:nu", "valid:NULL", "valid:nosuch"}),
              "0\n1\n1\n0\n");
    EXPECT_EQ(tree.probe({"valid:rarizi"}, {"DM_RARIZI=1"}), "1\n");
    EXPECT_EQ(tree.probe({"default", "best"}), "ogl\nogl\n");
}

TEST(BackendScan, MissingFramebufferEntryIsReportedExceptForThreeBackends) {
    BackendTree tree;
    tree.add("ps", "ps.so");
    tree.add("plot", "plot.so");
    const std::string txt = tree.add("txt", "txt.so");
    // The message says "skipping", but only the framebuffer half is dropped: the display half of
    // the same file still opens, as the last check shows.
    const std::string out = tree.probe({"msgs", "open:txt"});
    EXPECT_NE(out.find("Unable to load symbols from '" + txt + "' (skipping)\n"
                       "Could not find 'fb_plugin_info' symbol in plugin\n"),
              std::string::npos)
        << out;
    // Searching for the bare file names rules out a message of any kind about these two back-ends,
    // not just the one about the symbol.
    EXPECT_EQ(out.find("ps.so"), std::string::npos) << out;
    EXPECT_EQ(out.find("plot.so"), std::string::npos) << out;
    EXPECT_NE(out.find("Recording display (txt)\n"), std::string::npos) << out;
}

TEST(BackendScan, UnusablePluginsAreSkippedWithTheirMessages) {
    BackendTree tree;
    const std::string noname = tree.add("noname", "n1.so");
    const std::string nullp = tree.add("nullplugin", "n2.so");
    const std::string nosym = tree.add("nosymbol", "n3.so");
    const std::string writable = tree.add("rec", "n4.so");
    // The rec plugin loads in other cases, so the group write bit in 0775 is the one reason for
    // its refusal here.
    chmod(writable.c_str(), 0775);
    const std::string junk = tree.dm_dir() + "/n5.so";
    { std::ofstream(junk) << "not a library"; }
    // Without the group write bit this file gets past the mode check and fails in the dynamic
    // loader instead, which is the path wanted for it.
    chmod(junk.c_str(), 0644);
    { std::ofstream(tree.dm_dir() + "/notes.txt") << "ignored"; }
    const std::string out = tree.probe({"msgs", "open:rec"});
    EXPECT_NE(out.find("Warning - file '" + noname +
                       "' does not provide a display manager name (?), skipping\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Invalid plugin encountered from '" + nullp + "' (skipping)\n"),
              std::string::npos);
    EXPECT_NE(out.find("Unable to load symbols from '" + nosym + "' (skipping)\n"
                       "Could not find 'dm_plugin_info' symbol in plugin\n"),
              std::string::npos);
    // A group-writable file is never loaded; a file that is no library gets the loader's text.
    EXPECT_NE(out.find("\nUnable to dynamically load '" + writable + "' (skipping)\n"),
              std::string::npos);
    // The position is kept because the loader's own text is expected ahead of this message; the
    // backward search from just before it must find the file name there.
    const size_t junk_at = out.find("Unable to dynamically load '" + junk + "' (skipping)\n");
    ASSERT_NE(junk_at, std::string::npos);
    EXPECT_NE(out.rfind(junk, junk_at - 1), std::string::npos) << "loader text names the file";
    EXPECT_EQ(out.find("notes.txt"), std::string::npos);
    // The only rec file was refused, so opening rec has to give null.
    EXPECT_NE(out.find("\nnull\n"), std::string::npos) << out;
}

TEST(BackendScan, BuiltInFramebuffersReplacePluginOnes) {
    BackendTree tree;
    tree.add("fbdebug", "dbg.so");
    tree.add("rec", "rec.so");
    // This file offers /dev/rec under a name that sorts after rec.so, so it is the one reported as
    // the duplicate.
    const std::string dup = tree.add("fbdup", "zdup.so");
    const std::string out =
        tree.probe({"fbtype:/dev/debug", "fbtype:/dev/rec", "fbraw:re", "platform", "msgs"});
    // Searching backward from position 0 can match only at the very start, so this is a prefix
    // test: the answers must come first and in this order, with the messages after them.
    EXPECT_EQ(out.rfind("Debugging Interface\nRecording Framebuffer\n/dev/rec\nrecord\n", 0), 0u)
        << out;
    EXPECT_NE(out.find("Warning - file '" + dup +
                       "' provides framebuffer backend '/dev/rec' but that backend has already "
                       "been loaded, skipping\n"),
              std::string::npos)
        << out;
}

TEST(BackendScan, GraphicsQueriesAndBestType) {
    BackendTree tree;
    tree.add("x11", "x.so");
    // With x11 alone the default is X, but no graphics are reported and the best type falls back
    // to nu, so "default" and "best" are separate choices.
    EXPECT_EQ(tree.probe({"graphics", "best", "default", "gsys:x"}), "0\nnu\nX\nnull\n");
    tree.add("ogl_upper", "a.so");
    EXPECT_EQ(tree.probe({"graphics", "best", "gsys:ogl", "gsys:nosuch"}), "1\nogl\nTk\nnull\n");
    BackendTree empty;
    // With no plugin files at all nu still answers each query, and the scan leaves no message,
    // since nothing follows the list.
    EXPECT_EQ(empty.probe({"graphics", "best", "default", "list", "msgs"}), "0\nnu\nnu\nnu\n");
}

// The whole output is compared as one string, so a slot call that is missing, repeated, out of
// order or given other arguments fails the test.
TEST(BackendScan, RecordingBackendSeesEverySlotCall) {
    BackendTree tree;
    tree.add("rec", "rec.so");
    const std::string out = tree.probe({"rec"});
    EXPECT_EQ(out,
              "bound 2.5 genlists 7 event 1\n"
              "fb Memory Buffer 4x2 same 1\n"
              "image 9 8 7 6 1 2 3 4\n"
              "open 4\n"
              "loadMatrix 3 1\n"
              "setFGColor 1 2 3 0 0.5\n"
              "drawString2D hi 0.25 -0.5 12 1\n"
              "drawDList 9\n"
              "getBound\n"
              "genDLists 3\n"
              "event_cmp 1 4\n"
              "openFb\n"
              "getDisplayImage 1 0\n");
}

TEST(BackendScan, FramebufferAskingToEndTheProcessEndsIt) {
    BackendTree tree;
    tree.add("fbquit", "quit.so");
    // The process ends (status 0) inside the first request; the second never runs.
    EXPECT_EQ(tree.probe({"fbtype:/dev/quit", "list"}), "");
}
