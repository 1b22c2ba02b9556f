// The commands that set up the ray and the engine.

#include "vedu/vedu_fixture.h"

#include <stdlib.h>

#include "measure_fixture.h"

namespace {
// The values that `print` writes for the keys, one number a line.
std::vector<double> numbers(const std::string &text) {
    // Reading stops at the first word that is not a number, so unexpected text in the output shows
    // up as a shorter vector.
    std::vector<double> v;
    std::istringstream in(text);
    double x;
    while (in >> x) v.push_back(x);
    return v;
}
}  // namespace

// The limits themselves are accepted with either sign, and half a degree beyond them is refused.
TEST_F(VeduTest, AzimuthAndElevationBoundsAndDirections) {
    struct Case {
        const char *line;
        int ret;
        const char *err;
    } cases[] = {
        {"ae 360 90", 0, ""},
        {"ae -360 -90", 0, ""},
        {"ae 360.5 0", -1, "Error:  |azimuth| <= 360\n"},
        {"ae 0 90.5", -1, "Error:  |elevation| <= 90\n"},
        {"ae 0", -1, "Usage:  ae azimuth elevation\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.ret);
        EXPECT_EQ(err(), c.err);
    }
    ASSERT_EQ(run("ae 0 0; print x_dir y_dir z_dir"), 0);
    // The direction points from the viewer to the model: azimuth 0 looks from +x, so the ray runs
    // along -x.
    EXPECT_EQ(numbers(out()), (std::vector<double>{-1, 0, 0}));
    ASSERT_EQ(run("ae 90 0; print x_dir y_dir z_dir"), 0);
    std::vector<double> d = numbers(out());
    ASSERT_EQ(d.size(), 3u);
    // The cosine of 90 degrees is not exactly zero in floating point, hence a margin here and not
    // an exact comparison.
    EXPECT_NEAR(d[0], 0, 1e-15);
    EXPECT_DOUBLE_EQ(d[1], -1);
    // A refused angle changes nothing.
    ASSERT_EQ(run("ae 400 0; print a"), -1);
    // The angles are still those of the last accepted command, azimuth 90 and elevation 0.
    ASSERT_EQ(run("print a e"), 0);
    EXPECT_EQ(out(), "90\n0\n");
}

TEST_F(VeduTest, DirectionIsUnitisedAndGivesTheAngles) {
    // The length 5 is divided out, leaving (0, 0, -1). A ray that runs straight down comes from
    // above, so its elevation is +90.
    ASSERT_EQ(run("dir 0 0 -5"), 0);
    ASSERT_EQ(run("print x_dir y_dir z_dir a e"), 0);
    EXPECT_EQ(out(), "0\n0\n-1\n0\n90\n");
    // A zero vector has no unit form. It is accepted and stored as zeros, and the angles come out
    // as 0 and not as NaN.
    ASSERT_EQ(run("dir 0 0 0; print x_dir y_dir z_dir a e"), 0);
    for (double v : numbers(out())) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(run("dir 1 2"), -1);
    EXPECT_EQ(err(), "Usage:  dir x-component y-component z-component\n");
    EXPECT_EQ(run("dir 1 a 2"), -1);
    EXPECT_NE(err(), "");
}

TEST_F(VeduTest, LengthsAreEnteredAndPrintedInLocalUnits) {
    boxes();
    // Values are converted on entry, so a change of units afterwards affects only how they are
    // shown: 1 and 2 inches print as 25.4 and 50.8 mm.
    ASSERT_EQ(run("units in; hv 1 2; units mm; print h v"), 0);
    EXPECT_EQ(out(), "25.4\n50.8\n");
    ASSERT_EQ(run("units in; xyz 1 2 3; units mm; xyz"), 0);
    EXPECT_EQ(out(), "(x, y, z) = (25.40, 50.80, 76.20)\n");
    ASSERT_EQ(run("units"), 0);
    EXPECT_EQ(out(), "units = 'mm'\n");
    EXPECT_EQ(run("units bogus"), -1);
    EXPECT_EQ(err(), "Invalid unit specification: 'bogus'\n");
    // The default is the unit of the open database, here mm, so the change to cm is undone. This
    // needs the boxes() call above, as the test without a database shows.
    ASSERT_EQ(run("units cm; units default; units"), 0);
    EXPECT_EQ(out(), "units = 'mm'\n");
}

TEST_F(VeduTest, UnitsDefaultWithoutADatabaseIsRefused) {
    EXPECT_EQ(run("units default"), -1);
    EXPECT_EQ(err(), "Invalid unit specification: 'default'\n");
}

TEST_F(VeduTest, ColorsStateAndSmallSettings) {
    struct Case {
        const char *line;
        int ret;
        const char *out;
        const char *err;
    } cases[] = {
        {"color ODD", 0, "0 255 255\n", ""},
        {"color gap 10/20/30", 0, "10 20 30\n", ""},
        {"state voidcolor", 0, "10 20 30\n", ""},
        {"color purple", -1, "", ""},
        {"color odd 1 2", -1, "", "Usage:  color <odd|even|gap|ovlp> [r/g/b]\n"},
        {"backout 0; backout", 0, "backout = 0\n", ""},
        {"backout 2", -1, "", "backout must be set to 0 (off) or 1 (on)\n"},
        {"useair 3; useair", 0, "use_air = 3\n", ""},
        {"overlap_claims rebuild_all; overlap_claims", 0, "rebuild_all (2)\n", ""},
        {"overlap_claims 4", -1, "", "Error: Invalid overlap_claims specification: '4'\n"},
        {"state out_accumulate 1; state out_accumulate", 0, "1\n", ""},
        {"state plot_overlaps", 0, "1", ""},
        {"state nothing", 0, "", ""},
    };
    // The cases share one engine and run in order, so some rest on earlier ones: the void colour
    // printed by the third is the one set as the gap colour by the second.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(c.line), c.ret);
        EXPECT_EQ(out(), c.out);
        EXPECT_EQ(err(), c.err);
    }
}

TEST_F(VeduTest, StateDumpOfAFreshEngine) {
    ASSERT_EQ(run("state -d"), 0);
    const std::string dump = out();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the rest of the dump may change without breaking it.
    EXPECT_EQ(dump.rfind("#  file created by the dump command of vedu\nxyz 0 0 0\ndir -1 0 0\n"
                         "useair 0\n",
                         0),
              0u)
        << dump;
    std::vector<std::string> lines;
    std::istringstream in(dump);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GE(lines.size(), 7u);
    // The dump ends with one format line per report type, in the fixed order of the letters r, h,
    // p, f, m, o, g. The fourth from the end is therefore the f line, checked below as empty.
    for (size_t k = 0; k < 7; k++) {
        const std::string &l = lines[lines.size() - 7 + k];
        EXPECT_EQ(l.rfind(std::string("fmt ") + "rhpfmog"[k] + " \"", 0), 0u) << l;
    }
    // The doubled backslash stands for a backslash and an n in the dump, so the line break of the
    // format stays escaped and each format takes one line.
    EXPECT_EQ(lines.back(), "fmt g \"  gap from (%.4f %.4f %.4f) length %.4f\\n\" x_gap_in y_gap_in "
                            "z_gap_in gap_los");
    EXPECT_EQ(lines[lines.size() - 4], "fmt f \"\"");
}

TEST_F(VeduTest, ObjectListAndAttributes) {
    LogCapture log;
    EXPECT_EQ(run("draw"), -1);
    // Naming an object twice in one command is accepted. Erasing one that is not in the list also
    // succeeds, without a message.
    EXPECT_EQ(run("draw A B A"), 0);
    EXPECT_EQ(run("erase C"), 0);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(run("erase B"), 0);
    // This message goes to the library's log and not to the command's output, so it is read from
    // the capture.
    EXPECT_EQ(log.text(), "erase_cmd: erasing B\n");
    ASSERT_EQ(run("attr zz aa; attr"), 0);
    // The attributes come back in alphabetical order, not in the order they were given, and each
    // is quoted.
    EXPECT_EQ(out(), "\"aa\"\n\"zz\"\n");
    ASSERT_EQ(run("attr -f"), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(run("attr -p x"), -1);
    EXPECT_EQ(err().rfind("Usage: attr <opts>", 0), 0u);
}

TEST_F(VeduTest, HelpListsTheHelpTable) {
    ASSERT_EQ(run("?"), 0);
    const std::string o = out();
    // The command names are set flush right in a column of 14 characters, so "attr" has 10 blanks
    // before it and "ae" has 12.
    EXPECT_EQ(o.rfind("          attr select attributes\n            ae set/query azimuth", 0), 0u)
        << o;
    EXPECT_NE(o.find("             ? display this help menu\n"), std::string::npos);
}
