// analyze: the summary tables, the help texts, point tests and point clouds filtered by solids.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <tracer/prim/arb8.h>
#include <tracer/prim/pnts.h>

#include "analysis_fixture.h"

namespace {

using geocmd_test::result_of;
using geocmd_test::run;

class AnalyzeTest : public geocmd_test::AnalysisTest {
protected:
    // The result line that holds text, or "".
    static std::string line_with(const std::string &all, const std::string &text) {
        // Only the first match counts, so the text has to be distinctive; the callers pass a label
        // with its bars.
        size_t at = all.find(text);
        if (at == std::string::npos) return "";
        size_t b = all.rfind('\n', at);
        // With no newline before the match the text sits in the first line, which starts at 0.
        b = b == std::string::npos ? 0 : b + 1;
        // If no newline follows, the length comes out huge and substr stops at the end of the
        // string.
        return all.substr(b, all.find('\n', at) - b);
    }
    // The numbers of a face row "| l | r f | x y z d | a |" after the label.
    static std::vector<double> face_numbers(const std::string &line) {
        std::vector<double> v;
        // The search starts at index 1 to step over the bar that opens the row, so the label is
        // cut off and not read as a number. For an empty line find gives npos, npos + 1 wraps to
        // 0, and the result is an empty vector; the callers' size check of 7 then fails cleanly on
        // a missing row.
        std::string s = line.substr(line.find('|', 1) + 1);
        for (char &c : s)
            if (c == '|') c = ' ';
        // Reading stops at the first word that is not a number, so the bars had to become blanks
        // first.
        std::istringstream in(s);
        double d;
        while (in >> d) v.push_back(d);
        return v;
    }
};

const char *kVolumeRule = "    +------------------------------+\n";  // "+-", 28 dashes, "-+"

TEST_F(AnalyzeTest, BoxFacesEdgesAndVolume) {
    box("box", 0, 0, 0, 10, 20, 30);
    ASSERT_EQ(run(gedp_, {"analyze", "box"}), GED_OK);
    const std::string out = result_of(gedp_);
    // Label -> outward normal.
    struct Face {
        const char *label;
        double n[3];
        double d, area;
    };
    // The distance d is measured from the origin along the outward normal. The three faces through
    // the origin therefore have 0, and the opposite ones 10, 20 and 30. An area is the product of
    // the two other sides: 1234 lies at x = 10 and spans y and z, 20 * 30 = 600.
    const Face faces[] = {
        // The box's vertex 1 is (10, 0, 0), vertex 5 the origin.
        {"1234", {1, 0, 0}, 10, 600},  {"5678", {-1, 0, 0}, 0, 600}, {"1584", {0, -1, 0}, 0, 300},
        {"2376", {0, 1, 0}, 20, 300},  {"1265", {0, 0, -1}, 0, 200}, {"4378", {0, 0, 1}, 30, 200},
    };
    for (const Face &f : faces) {
        SCOPED_TRACE(f.label);
        const std::string row = line_with(out, std::string("| ") + f.label + " |");
        ASSERT_FALSE(row.empty()) << out;
        const auto v = face_numbers(row);
        ASSERT_EQ(v.size(), 7u) << row;
        // The first two of the seven numbers are counted but not compared; the normal starts at
        // index 2, followed by distance and area.
        for (int k = 0; k < 3; k++) EXPECT_NEAR(v[(size_t)(2 + k)], f.n[k], 1e-8);
        EXPECT_NEAR(v[5], f.d, 1e-8);
        EXPECT_NEAR(v[6], f.area, 1e-6);
    }
    // Twelve edges, four each of 10, 20 and 30.
    int count[3] = {0, 0, 0};
    // The count has to start at the edge table, because the face rows above it print 10, 20 and 30
    // as plane distances.
    const size_t edges_at = out.find("| EDGE ");
    ASSERT_NE(edges_at, std::string::npos);
    for (const char *len : {"10.00000000", "20.00000000", "30.00000000"}) {
        size_t at = edges_at;
        while ((at = out.find(std::string(len) + " ", at)) != std::string::npos) {
            // The first digit picks the counter: '1', '2' and '3' become 0, 1 and 2. Moving on by
            // one character afterwards keeps the search from finding the same place again.
            count[len[0] - '1']++;
            at++;
        }
    }
    EXPECT_EQ(count[0], 4);
    EXPECT_EQ(count[1], 4);
    EXPECT_EQ(count[2], 4);
    // Volume is 10 * 20 * 30 = 6000 and surface 2 * (200 + 300 + 600) = 2200. A US gallon is
    // 3785411.784 mm^3, so 6000 mm^3 make 0.00158503. The leading newline is part of the pattern
    // and stands for the empty line or line end before the rule.
    const std::string table = std::string("\n") + kVolumeRule +
                              "    | Volume       = 6000.00000000 |\n"
                              "    | Surface Area = 2200.00000000 |\n"
                              "    | Gallons      =    0.00158503 |\n" +
                              kVolumeRule;
    EXPECT_NE(out.find(table), std::string::npos) << out;
    // The table also has to be the last thing printed, with nothing after its closing rule.
    EXPECT_EQ(out.substr(out.size() - table.size()), table);
}

TEST_F(AnalyzeTest, CentimetreDatabasePrintsLocalUnits) {
    // One local unit is now 10 mm, while box() still takes millimetres. Volume shrinks by 10^3 to
    // 6 and surface by 10^2 to 22. Gallons do not depend on the local unit and stay as in the
    // millimetre test. The numbers are padded to the widest one, 22.00000000, hence the extra
    // blank before 6 and 0.
    units(10);
    box("box", 0, 0, 0, 10, 20, 30);
    ASSERT_EQ(run(gedp_, {"analyze", "box"}), GED_OK);
    const std::string out = result_of(gedp_);
    EXPECT_NE(out.find("| Volume       =  6.00000000 |\n"), std::string::npos) << out;
    EXPECT_NE(out.find("| Surface Area = 22.00000000 |\n"), std::string::npos);
    EXPECT_NE(out.find("| Gallons      =  0.00158503 |\n"), std::string::npos);
    const auto v = face_numbers(line_with(out, "| 5678 |"));
    ASSERT_EQ(v.size(), 7u);
    EXPECT_NEAR(v[5], 0, 1e-8);
    EXPECT_NEAR(v[6], 6, 1e-8);  // 600 mm^2
    const auto w = face_numbers(line_with(out, "| 1234 |"));
    ASSERT_EQ(w.size(), 7u);
    EXPECT_NEAR(w[5], 1, 1e-8);  // the distance 10 mm
    EXPECT_NE(out.find(" 3.00000000 "), std::string::npos);  // an edge of 30 mm
}

TEST_F(AnalyzeTest, ReportsByPrimitiveType) {
    true_sphere("s", 10);
    sphere("e", 10);
    superell("se3", 1, 2, 3);
    superell("seround", 2, 2, 2);
    superell("seflat", 2, 2, 1);
    superell("selong", 1, 2, 1);
    // Both objects go into one call: s is turned down by its type, yet e still gets its report and
    // the command returns GED_OK.
    ASSERT_EQ(run(gedp_, {"analyze", "s", "e"}), GED_OK);
    std::string out = result_of(gedp_);
    EXPECT_NE(out.find("\nanalyze: unable to process ID_SPH solid\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n    Centroid: (0, 0, 0)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("| Volume       = "), std::string::npos);
    // Three different semi-axes leave no sphere or spheroid, the cases checked below with a
    // surface area. The report then has no volume table either.
    ASSERT_EQ(run(gedp_, {"analyze", "se3"}), GED_OK);
    out = result_of(gedp_);
    EXPECT_NE(out.find("   Cannot find surface area\n"), std::string::npos);
    EXPECT_EQ(out.find("Volume"), std::string::npos);
    // The subcommand is spelled out here; the other calls give only the object and reach the same
    // summary. A sphere of radius 2 has the surface 4 * pi * 2^2 = 50.26548246.
    ASSERT_EQ(run(gedp_, {"analyze", "summarize", "seround"}), GED_OK);
    EXPECT_NE(result_of(gedp_).find(std::string("| Surface Area = ") + "50.26548246 |"), std::string::npos)
        << result_of(gedp_);
    // The oblate spheroid 2, 2, 1.
    ASSERT_EQ(run(gedp_, {"analyze", "seflat"}), GED_OK);
    // With a = 2, c = 1 and e = sqrt(1 - 1/4) = 0.8660254, the surface is 2 * pi * a^2 * (1 + (1 -
    // e^2) / e * atanh(e)) = 25.1327 * 1.38017 = 34.6875.
    EXPECT_NE(result_of(gedp_).find("| Surface Area = 34.68753081 |"), std::string::npos) << result_of(gedp_);
    // The prolate spheroid 1, 2, 1 (the equal pair found as a = c).
    ASSERT_EQ(run(gedp_, {"analyze", "selong"}), GED_OK);
    // Here the long semi-axis is 2 and the equal pair 1, with the same e: 2 * pi * (1 + 2 / e *
    // asin(e)) = 6.28319 * 3.41840 = 21.4784.
    EXPECT_NE(result_of(gedp_).find("| Surface Area = 21.47843533 |"), std::string::npos) << result_of(gedp_);
}

TEST_F(AnalyzeTest, FaceWithoutPlaneIsMarked) {
    // Vertices 1, 2 and 3 on one line: face 1234 has no plane through them.
    const fastf_t pts[24] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 2, 0, 1, 0, 1, 1};
    ASSERT_EQ(mk_arb8(wdb(), "flat", pts), 0);
    ASSERT_EQ(run(gedp_, {"analyze", "flat"}), GED_OK);
    const std::string out = result_of(gedp_);
    // The eight points must still be taken for an ARB, since both marks looked for below stand in
    // its tables.
    ASSERT_EQ(out.find("analyze_arb: bad ARB\n"), std::string::npos) << out;
    EXPECT_NE(out.find("| 1234 |         ***NOT A PLANE***"), std::string::npos) << out;
    // This mark fills a line of its own and has a blank before the closing asterisks, so the row
    // matched above cannot satisfy it.
    EXPECT_NE(out.find("\n***NOT A PLANE ***|\n"), std::string::npos) << out;
}

TEST_F(AnalyzeTest, ArbnFaceRowsFromZero) {
    // Each plane is an outward normal and its distance from the origin. The six bound x, y and z
    // to -1..1, a cube of side 2: each face has area 4, the volume is 8 and the surface 24.
    const plane_t eqn[6] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, 1, 0, 1}, {0, -1, 0, 1}, {0, 0, 1, 1}, {0, 0, -1, 1}};
    ASSERT_EQ(mk_arbn(wdb(), "cube", 6, eqn), 0);
    ASSERT_EQ(run(gedp_, {"analyze", "cube"}), GED_OK);
    const std::string out = result_of(gedp_);
    // Rows are labelled by plane index, padded to four characters, where an ARB's rows carry
    // vertex numbers.
    for (const char *label : {"|    0 |", "|    1 |", "|    2 |", "|    3 |", "|    4 |", "|    5 |"}) {
        const auto v = face_numbers(line_with(out, label));
        ASSERT_EQ(v.size(), 7u) << label << "\n" << out;
        EXPECT_NEAR(v[6], 4, 1e-8);
    }
    EXPECT_NE(out.find("| Volume       =  8.00000000 |"), std::string::npos) << out;
    EXPECT_NE(out.find("| Surface Area = 24.00000000 |"), std::string::npos);
}

TEST_F(AnalyzeTest, HelpTexts) {
    ASSERT_EQ(run(gedp_, {"analyze"}), GED_OK);
    std::string out = result_of(gedp_);
    // rfind with position 0 can only match at the start, so this checks a prefix.
    EXPECT_EQ(out.rfind("analyze [options] subcommand [args]\nOptions:\n", 0), 0u) << out;
    EXPECT_NE(out.find("Available subcommands:\n"
                       "  summarize  Summary of analytical information about listed objects\n"
                       "  inside     Determine if the point x,y,z is inside the object obj\n"
                       "  intersect  Intersect obj1 with obj2 and any subsequent objs\n"
                       "  subtract   Subtract obj2 (and any subsequent objects) from obj1\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(run(gedp_, {"analyze", "-h", "inside"}), GED_OK);
    EXPECT_EQ(result_of(gedp_),
              "analyze [options] inside obj x y z \nDetermine if the point x,y,z is inside the object obj\n");
    // With no arguments at all the usage comes with GED_ERROR; a point that is merely incomplete
    // gives the same text with GED_HELP, as the cases in InsidePointTests show.
    EXPECT_EQ(run(gedp_, {"analyze", "inside"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "analyze [options] inside obj x y z \n");
}

TEST_F(AnalyzeTest, InsidePointTests) {
    sphere("s", 10);
    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *result;
    };
    // The point may be one word with commas or three words. A point on the surface, z = 10 for
    // radius 10, counts as inside. Negative coordinates must be read as numbers and not as
    // options.
    const Case cases[] = {
        {{"analyze", "inside", "s", "0,0,0"}, GED_OK, "1\n"},
        {{"analyze", "inside", "s", "0", "0", "10"}, GED_OK, "1\n"},
        {{"analyze", "inside", "s", "0", "0", "11"}, GED_OK, "0\n"},
        {{"analyze", "inside", "s", "0", "0", "-10.5"}, GED_OK, "0\n"},
        {{"analyze", "inside", "s", "100", "-200", "-300"}, GED_OK, "0\n"},
        {{"analyze", "inside", "s", "1", "2"}, GED_HELP, "analyze [options] inside obj x y z \n"},
        {{"analyze", "inside", "nope", "0,0,0"}, GED_ERROR, "specified object nope not found.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words.size());
        EXPECT_EQ(run(gedp_, c.words), c.ret);
        EXPECT_EQ(result_of(gedp_), c.result);
    }
    // Enough words but no readable vector is an error with its own message, unlike the too short
    // point above.
    EXPECT_EQ(run(gedp_, {"analyze", "inside", "s", "a,b"}), GED_ERROR);
    EXPECT_EQ(result_of(gedp_), "invalid point specification:\nNo valid vector found: a,b\n\n");
}

class AnalyzeCloudTest : public AnalyzeTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the helpers below write through gedp_.
        AnalyzeTest::SetUp();
        sphere("s", 10);
        // t is centred at z = 12 and reaches down to z = 2. The points (0, 0, 9) and (0, 0, 8) are
        // 3 and 4 from its centre, while the origin and (5, 0, 0) are 12 and 13 away.
        sphere("t", 10, 0, 0, 12);
        // Four points inside s (the last two of them inside t too), six outside.
        cloud("cloud", {0, 0, 0, 5, 0, 0, 0, 0, 9, 0, 0, 8, 20, 0, 0, 0, 20, 0, 0, 0, -20, 15, 15, 0, 30, 30, 30,
                        -11, 0, 0});
    }
    // Gives 0 for a name that does not exist and for an object of another type, so a positive
    // expected count also proves that a point cloud was stored.
    uint64_t count_of(const char *name) {
        directory *dp = db_lookup(gedp_->dbip, name, 0);
        if (!dp) return 0;
        rt_db_internal in;
        if (rt_db_get_internal(&in, dp, gedp_->dbip, nullptr) != ID_PNTS) return 0;
        // The count is copied out before the record it lives in is freed.
        const uint64_t n = static_cast<rt_pnts_internal *>(in.idb_ptr)->count;
        rt_db_free_internal(&in);
        return n;
    }
    // Must hold after success and after failure alike. The names are the scratch objects of the
    // two commands, written out here, so a renamed one has to be changed here as well.
    void expect_no_temporaries() {
        for (const char *t : {"___analyze_cmd_intersect_tmp_obj__", "___analyze_cmd_intersect_tmp_obj_2__",
                              "___analyze_cmd_subtract_tmp_obj__", "___analyze_cmd_subtract_tmp_obj_2__"})
            EXPECT_FALSE(exists(t)) << t;
    }
};

// Without -o the command only prints the count; with -o it also stores the points that are left.
// The two filters split the cloud: 4 points inside s and 6 outside make up all 10.
TEST_F(AnalyzeCloudTest, IntersectCountsAndStores) {
    ASSERT_EQ(run(gedp_, {"analyze", "intersect", "cloud", "s"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "4\n");
    expect_no_temporaries();
    ASSERT_EQ(run(gedp_, {"analyze", "intersect", "-o", "out", "cloud", "s"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "4\n");
    EXPECT_EQ(count_of("out"), 4u);
    expect_no_temporaries();
    // Each further solid filters again.
    ASSERT_EQ(run(gedp_, {"analyze", "intersect", "-o", "out2", "cloud", "s", "t"}), GED_OK);
    // s leaves 4 of the 10 points, and t leaves 2 of those 4.
    EXPECT_EQ(result_of(gedp_), "2\n");
    EXPECT_EQ(count_of("out2"), 2u);
    expect_no_temporaries();
    ASSERT_EQ(run(gedp_, {"analyze", "subtract", "cloud", "s"}), GED_OK);
    EXPECT_EQ(result_of(gedp_), "6\n");
    expect_no_temporaries();
}

TEST_F(AnalyzeCloudTest, ReadOnlyDatabaseFailsWithoutLeftovers) {
    // Set only now, because SetUp has to write the models first.
    gedp_->dbip->dbi_read_only = 1;
    EXPECT_EQ(run(gedp_, {"analyze", "intersect", "cloud", "s"}), GED_ERROR);
    const std::string out = result_of(gedp_);
    // Either message will do, as the test does not fix which step notices the failed write.
    EXPECT_TRUE(out == "Database write failure." || out == "Unable to add ___analyze_cmd_intersect_tmp_obj__ to the database.")
        << out;
    gedp_->dbip->dbi_read_only = 0;
    expect_no_temporaries();
}

TEST_F(AnalyzeCloudTest, Refusals) {
    group("g", {"s"});
    struct Case {
        std::vector<const char *> words;
        int ret;
        const char *result;
    };
    // The cloud has to come first and a solid second; a group is refused even if it holds nothing
    // but a solid. In the rows with a third object the first pair is valid and the fault comes
    // later in the list, which is where a scratch cloud could be left behind.
    const Case cases[] = {
        {{"analyze", "intersect", "s", "cloud"}, GED_ERROR, "Unsupported type pairing\n"},
        {{"analyze", "subtract", "cloud", "g"}, GED_ERROR, "Non-solid object found in g, aborting\n"},
        {{"analyze", "subtract", "-o", "s", "cloud", "t"}, GED_ERROR, "specified output object s already exists.\n"},
        {{"analyze", "intersect", "cloud", "nope"}, GED_ERROR, "object nope does not exist.\n"},
        {{"analyze", "intersect", "cloud", "s", "nope"}, GED_ERROR, "object nope does not exist.\n"},
        {{"analyze", "intersect", "cloud", "s", "cloud"}, GED_ERROR, "Unsupported type pairing\n"},
        {{"analyze", "intersect", "cloud"}, GED_HELP, "analyze [options] intersect [-o out_obj] obj1 obj2 <...>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(run(gedp_, c.words), c.ret);
        EXPECT_EQ(result_of(gedp_), c.result);
        // Checked after every row, so a leftover is reported with the trace of the call that made
        // it.
        expect_no_temporaries();
    }
}

}  // namespace
