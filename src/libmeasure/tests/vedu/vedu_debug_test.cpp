// The print, debug and plotfile commands.

#include "vedu/vedu_fixture.h"

namespace {
// Puts the four debug words back whatever a test did to them.
struct DebugWords {
    // These members copy the debug words when the object is built, so a test declares it before
    // its first write to them. The words are globals of the process, and a bit left set would
    // carry over into later tests.
    uint32_t a = analyze_debug, n = nmg_debug;
    unsigned r = rt_debug;
    int z = zu_debug;
    // Runs on each way out of the test body, a failed ASSERT included, and before TearDown.
    ~DebugWords() {
        analyze_debug = a;
        nmg_debug = n;
        rt_debug = r;
        zu_debug = z;
    }
};
}  // namespace

TEST_F(VeduTest, DebugSetsShowsAndRefuses) {
    DebugWords keep;
    analyze_debug = nmg_debug = 0;
    rt_debug = 0;
    zu_debug = 0;
    // The rows run in order and share the debug words. The value 0x100000001 is cut to 32 bits and
    // leaves rt at 1, the refused rows after it don't change that, and naming the same nmg flag
    // twice sets 0x40 and then clears it again.
    struct Case {
        const char *line;
        int ret;
        const char *out;
        const char *err;
    } cases[] = {
        {"debug", 0, "", ""},
        {"debug -V rt 0x10", 0, "0x00000010\n", ""},
        {"debug -V rt 16", -1, "", "invalid hex string 16\n"},
        {"debug -V rt 0x100000001", 0, "0x00000001\n", ""},
        {"debug -V zz 0x1", -1, "", "invalid input: zz\n"},
        {"debug -l zz", 0, "", ""},
        {"debug -C zz", -1, "", "invalid input: zz\n"},
        {"debug rt bogus", -1, "", "invalid RT flag paramter: bogus\n"},
        {"debug zz verify", -1, "", "invalid lib paramter: zz\n"},
        {"debug nmg verify", 0, "   %*s (0x00000040): 7 nmg_vshell() frequently, verify health \n\n", ""},
        {"debug nmg verify", 0, "\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.ret);
        // The nmg row writes its name column as a marker. The three blanks before it and the
        // twelve characters put in make 15 columns, the width at which VEDU_HITS and ALLRAYS are
        // printed below.
        std::string want = c.out;
        const size_t star = want.find("%*s");
        if (star != std::string::npos) want.replace(star, 3, "      VERIFY");
        EXPECT_EQ(out(), want);
        EXPECT_EQ(err(), c.err);
    }
    EXPECT_EQ(rt_debug, 1u);
    EXPECT_EQ(nmg_debug, 0u);

    // Both commands print into the same record: the first shows the library it changed, the second
    // lists the libraries that have a bit set. RT appears because the table left it at 1, and NMG
    // is absent because its flag was toggled off.
    ASSERT_EQ(run("debug analyze vedu_hits; debug"), 0);
    EXPECT_EQ(out(), "      VEDU_HITS (0x00000002): report on vedu hits\n\n"
                     "ANALYZE flags:\n      VEDU_HITS (0x00000002): report on vedu hits\n\n"
                     "RT flags:\n        ALLRAYS (0x00000001): 1 Print calls to rt_shootray() \n\n");
    ASSERT_EQ(run("debug -C; debug"), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(rt_debug, 0u);
    // With -h the extra word is no error, and the help goes to the output channel; too many words
    // put the same usage on the error channel and return -1.
    ASSERT_EQ(run("debug -h extra"), 0);
    EXPECT_EQ(out().rfind("debug [-h] [-l [lib]] [-C [lib]] [-V [lib] [val]] [lib [flag]]\n\n"
                          "Available libs:\n\tANALYZE\n\tZU\n\tNMG\n\tRT\n",
                          0),
              0u);
    EXPECT_EQ(run("debug a b c d"), -1);
    EXPECT_EQ(err().rfind("debug [-h]", 0), 0u);
}

TEST_F(VeduTest, PrintAndPlotfile) {
    // This point is set before a database is attached. Attaching resets it, which is why x_orig
    // prints 0 below and xyz has to be given again.
    ASSERT_EQ(run("xyz 1 2 3"), 0);
    boxes();
    EXPECT_EQ(run("print x_orig bogus"), -1);
    // Keys are handled from left to right, so the value before the bad key is already out when the
    // error stops the command.
    EXPECT_EQ(out(), "0\n");
    EXPECT_EQ(err(), "Error: item bogus is not a valid VEDU value key\n");
    EXPECT_EQ(run("xyz 1 2 3; print x_orig z_dir vedu_cmd"), 0);
    // Each item is a hook call of its own, so the entries can be checked one by one.
    ASSERT_EQ(ch_.out.size(), 3u);
    EXPECT_EQ(ch_.out[0], "1\n");
    EXPECT_EQ(ch_.out[1], "0\n");
    EXPECT_NE(ch_.out[2].find("boxes.g -e \"units mm;xyz 1.00000000000000000 2.00000000000000000 "
                              "3.00000000000000000;dir -1.00000000000000000 0.00000000000000000 "
                              "0.00000000000000000;s;q\"\n"),
              std::string::npos)
        << ch_.out[2];
    // Partition keys need a shot.
    EXPECT_EQ(run("print reg_name"), 0);
    EXPECT_EQ(out(), "\n");
    EXPECT_EQ(run("print"), 0);
    EXPECT_EQ(err(), "Usage:  print item\n");

    EXPECT_EQ(run("plotfile"), 0);
    EXPECT_EQ(out(), "\n");
    EXPECT_EQ(run("plotfile a b"), 0);
    EXPECT_EQ(err(), "Usage:  plotfile file\n");
    // An unwritable plot file does not keep q from quitting.
    EXPECT_EQ(run("plotfile /nonexistent/dir/p.plot3; q"), 1);
}

TEST_F(VeduTest, DebugFlagsOfTheEngineReportOnTheShot) {
    DebugWords keep;
    boxes();
    ASSERT_EQ(run("fmt r \"\"; fmt h \"\"; fmt p \"\"; fmt f \"\"; fmt g \"\"; draw A"), 0);
    // With backout 0 the ray starts at x = 5 as given. Going towards -x it enters A at x = 1 and
    // leaves at x = 0; B is not drawn and gives no partition. The formats were emptied above, so
    // no shot report mixes with the engine's text.
    ASSERT_EQ(run("debug -V analyze 0x3; xyz 5 0.5 0.5; backout 0"), 0);
    ASSERT_EQ(run("s"), 0);
    EXPECT_EQ(err(), "Backing out 0 units to (5 0.5 0.5), shooting dir is (-1 0 0)\n"
                     "Partition 1 entry: (1, 0.5, 0.5) exit: (0, 0.5, 0.5)\n");
}
