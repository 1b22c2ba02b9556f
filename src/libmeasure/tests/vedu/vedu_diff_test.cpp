// Differencing: loading difference files, settings, and the report with its distance bins.

#include "vedu/vedu_fixture.h"

#include "measure_fixture.h"

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {
// After the type and the version this line holds 14 values, one fewer than a HIT line needs.
const char *const kHit14 = "HIT,1,\"A\",\"/A\",1,0,0,0,1,0,0,0,1,1,0,0";
}

TEST_F(VeduTest, DiffLoadRefusesMalformedFiles) {
    struct Case {
        const char *name;
        const char *text;
        const char *err;
    } cases[] = {
        {"version", "RAY,2,0,0,0,-1,0,0\n",
         "Error processing ray line \"RAY,2,0,0,0,-1,0,0\"!\nUnsupported version: 2\n"},
        {"hit first", "HIT,7,whatever\n", "Error: Hit line found but no ray set.\n"},
        {"overlap first", "OVERLAP,1,x\n", "Error: Overlap line found but no ray set.\n"},
        {"no version", "RAY,x,1\n",
         "Error processing ray line \"RAY,x,1\"!\nUnable to identify formatting version\n"},
        {"unknown", "RAY,1,0,0,0,-1,0,0\nMISS,1\n",
         "Error processing diff file, line \"MISS,1\"!\nUnknown line type\n"},
        {"ray fields", "RAY,1,0,0,0,-1,0\n",
         "Error processing ray line \"RAY,1,0,0,0,-1,0\"!\nExpected 6 elements, found 5\n"},
    };
    // Each pass overwrites the same file and loads it anew. In the last row the values after the
    // version are 0,0,0,-1,0, which makes the 5 elements of the message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scratch_.write("bad.diff", c.text);
        // Loading echoes rays to the standard error of the process, which is apart from the
        // engine's error channel. The capture keeps that echo out of the test log, while err()
        // still holds the message.
        CaptureStderr();
        EXPECT_EQ(run("diff load " + scratch_.at("bad.diff")), -1);
        GetCapturedStderr();
        EXPECT_EQ(err(), c.err);
        // A failed load leaves nothing loaded.
        EXPECT_EQ(run("diff report"), -1);
    }
    scratch_.write("h14.diff", std::string("RAY,1,0,0,0,-1,0,0\n") + kHit14 + "\n");
    CaptureStderr();
    EXPECT_EQ(run("diff load " + scratch_.at("h14.diff")), -1);
    GetCapturedStderr();
    const std::string e = err();
    // The expected ending is 31 characters long. On a shorter message the subtraction wraps and
    // substr throws, so the test fails in that case too.
    EXPECT_EQ(e.substr(e.size() - 31), "Expected 15 elements, found 14\n");
    EXPECT_EQ(run("diff load " + scratch_.at("missing.diff")), -1);
    EXPECT_EQ(err(), "error: could not open file " + scratch_.at("missing.diff") + "\n");
    EXPECT_EQ(run("diff load"), -1);
    EXPECT_EQ(err(), "please specify a vedu diff file to load.\n");
}

TEST_F(VeduTest, DiffLoadWritesEachRayToStandardError) {
    scratch_.write("v2.diff", "RAY,2,0,0,0,-1,0,0\n");
    CaptureStderr();
    // The result is not looked at here, as this version is refused; the echo still appears, so it
    // is written before the version is checked.
    run("diff load " + scratch_.at("v2.diff"));
    EXPECT_EQ(GetCapturedStderr(), "version: 2\ndata   : 0,0,0,-1,0,0\n");
}

TEST_F(VeduTest, DiffReportNeedsAFileAndCommentsLoadNoRays) {
    EXPECT_EQ(run("diff report"), -1);
    EXPECT_EQ(err(),
              "No diff file loaded - please load a diff file with \"diff load <filename>\"\n");
    scratch_.write("notes.diff", "# only notes\n\n   # and blanks\n");
    // A file of comments and blank lines counts as loaded. The report then succeeds with no text,
    // unlike the -1 given when no file is loaded.
    ASSERT_EQ(run("diff load " + scratch_.at("notes.diff")), 0);
    // The report is written to the standard output of the process and not to the output channel,
    // so out() would not see it.
    CaptureStdout();
    EXPECT_EQ(run("diff report"), 0);
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(VeduTest, DiffSettings) {
    boxes();
    ASSERT_EQ(run("diff settings"), 0);
    EXPECT_EQ(out().rfind("partitions:           1\noverlaps:             1\n", 0), 0u) << out();
    EXPECT_NE(out().find("scaled_los_tol:        0.0005\n"), std::string::npos);
    struct Case {
        const char *line;
        int ret;
        const char *out;
    } cases[] = {
        {"diff settings partitions 0", 0, ""},
        {"diff settings partitions", 0, "0\n"},
        {"diff settings overlaps", 0, "1\n"},
        {"diff settings dist_tol 0.25", 0, ""},
        {"diff settings dist_tol", 0, "0.25\n"},
        {"diff settings dist_tol Default", 0, ""},
        {"diff settings dist_tol", 0, "0.0005\n"},
        {"diff settings dist_tol abc", -1, ""},
        {"diff settings nosuch 1", -1, ""},
        {"diff settings nosuch", 0, ""},
        {"units", 0, "units = 'mm'\n"},
    };
    // The rows build on each other: a value set in one row is read back in the next, and the word
    // Default brings dist_tol back to 0.0005. Setting an unknown name fails, while asking for one
    // returns 0 and prints nothing on the output channel.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.ret);
        EXPECT_EQ(out(), c.out);
    }
    // Repeated outside the table because the loop does not look at the error channel.
    run("diff settings dist_tol abc");
    EXPECT_EQ(err().rfind("Error: zu_opt value read failure: ", 0), 0u);
}

TEST_F(VeduTest, DiffHelp) {
    EXPECT_EQ(run("diff"), -1);
    EXPECT_EQ(err(), ": no valid subcommand specified\n");
    // A missing subcommand gives the short message on the error channel and the full help on the
    // output channel.
    EXPECT_EQ(out().rfind("diff [options] subcommand [args]\n", 0), 0u);
    EXPECT_NE(out().find("  load\t\tload pre-existing VEDU shotline information\n"),
              std::string::npos);
    ASSERT_EQ(run("diff -h"), 0);
    EXPECT_EQ(err(), "");
    ASSERT_EQ(run("diff -h load"), 0);
    EXPECT_EQ(out(), "diff [options] load <vedu_diff_file>\nload pre-existing VEDU shotline "
                     "information\n");
}

TEST_F(VeduTest, DiffReportBinsTransitionsByDistance) {
    // The fields that follow each point are 0 here, yet the report shows 123 and 130: the
    // distances come from the ray origin and the points themselves.
    scratch_.write("one.diff",
                   "RAY,1,0,0,0,1,0,0\n"
                   "HIT,1,\"A\",\"/A\",1,123.4567,0,0,0,130,0,0,0,0,0,0,0 # one segment\n");
    CaptureStderr();
    ASSERT_EQ(run("diff load " + scratch_.at("one.diff")), 0);
    GetCapturedStderr();
    LogCapture log;
    CaptureStdout();
    ASSERT_EQ(run("diff report"), 0);
    const std::string report = GetCapturedStdout();
    // A bin key is a whole part and a fraction part. For 123.4567 the log below shows 4560 and
    // then 4565 for the fraction, and the second becomes the key. The distance 130 has no
    // fraction, so 0 moves up by the same 5 and its key is "130  5".
    EXPECT_EQ(report,
              "123  4565:\n   VEDU_T_IN:1\nnew in seg\n"
              "130  5:\n   VEDU_T_OUT:1\nclosed prev seg\n")
        << report;
    EXPECT_TRUE(log.has("dA: 123, dB: 0.4566")) << log.text();
    EXPECT_TRUE(log.has(", d1: 4560, d2: 4565\n")) << log.text();
}

TEST_F(VeduTest, DiffRunComparesStoredShotsWithTheGeometry) {
    boxes();
    ASSERT_EQ(run("draw A"), 0);
    // The stored shot found A where the geometry has it: the new shot adds the same segment.
    scratch_.write("a.diff", "RAY,1,5,0.5,0.5,-1,0,0\n"
                             "HIT,1,A,/A,1,1,0.5,0.5,1,0,0.5,0.5,0,1,1,0,0\n");
    CaptureStderr();
    ASSERT_EQ(run("diff load " + scratch_.at("a.diff") + "; diff run"), 0);
    GetCapturedStderr();
    CaptureStdout();
    ASSERT_EQ(run("diff report"), 0);
    const std::string report = GetCapturedStdout();
    // Counts the places where the text occurs. The search goes on one character after each match
    // and ends at npos, so a text that is absent gives 0.
    auto count = [&](const std::string &what) {
        size_t n = 0;
        for (size_t at = report.find(what); at != std::string::npos; at = report.find(what, at + 1))
            n++;
        return n;
    };
    // One stored and one new segment make two entries and two exits. An exit may be printed with
    // either closing text, so the next check adds both counts.
    EXPECT_EQ(count("new in seg\n"), 2u) << report;
    EXPECT_EQ(count("closed prev seg\n") + count("error\n"), 2u) << report;
    // The first distance is 5 - 1 = 4. Rounding may leave it just below 4, and then its whole part
    // is 3, so both keys are accepted.
    EXPECT_EQ(report.rfind("4  5:\n   VEDU_T_IN:", 0) == 0 || report.rfind("3  ", 0) == 0, true)
        << report;
    // Formats are back after the run: a shot prints again.
    ASSERT_EQ(run("fmt h \"\"; fmt p \"P\\n\"; fmt g \"\"; xyz 5 0.5 0.5; s"), 0);
    EXPECT_EQ(out().substr(out().size() - 2), "P\n");
}

TEST_F(VeduTest, DiffBinsOfZeroHugeAndOutOfRangeValues) {
    // One segment from the ray origin itself to a point no 64-bit key can hold.
    scratch_.write("edge.diff", "RAY,1,0,0,0,1,0,0\n"
                                "HIT,1,A,/A,1,0,0,0,0,1e300,0,0,0,0,0,0,0\n");
    CaptureStderr();
    ASSERT_EQ(run("diff load " + scratch_.at("edge.diff")), 0);
    GetCapturedStderr();
    // The file is loaded once and binned again for each tolerance. With 0.0005 the distance 0 gets
    // the key "0  5", and 1e300 is held at the largest signed 64-bit value. With the other three
    // tolerances even the distance 0 lands in that top bin. There the exit is listed before the
    // entry, so it finds no open segment and prints "error".
    struct Case {
        const char *tol;
        const char *report;
    } cases[] = {
        {"0.0005",
         "0  5:\n   VEDU_T_IN:1\nnew in seg\n"
         "9223372036854775807  9223372036854775807:\n   VEDU_T_OUT:1\nclosed prev seg\n"},
        {"1e-13",
         "9223372036854775807  9223372036854775807:\n   VEDU_T_OUT:1\nerror\n"
         "   VEDU_T_IN:1\nnew in seg\n"},
        {"1e13",
         "9223372036854775807  9223372036854775807:\n   VEDU_T_OUT:1\nerror\n"
         "   VEDU_T_IN:1\nnew in seg\n"},
        {"nan",
         "9223372036854775807  9223372036854775807:\n   VEDU_T_OUT:1\nerror\n"
         "   VEDU_T_IN:1\nnew in seg\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tol);
        // These tolerances, nan among them, are accepted by the setting; their effect shows in the
        // report.
        ASSERT_EQ(run(std::string("diff settings dist_tol ") + c.tol), 0);
        CaptureStdout();
        ASSERT_EQ(run("diff report"), 0);
        EXPECT_EQ(GetCapturedStdout(), c.report);
    }
}
