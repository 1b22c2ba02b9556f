// The debug-log reader: tokens, the statements and their records, error recovery, and the
// list-to-array conversion with its fatal checks.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "brep/dplot_parser.h"

namespace {

// Feeds short logs to the debug-log reader and compares the resulting records and the text it
// writes to stderr. A log string is opened as a stream, scanned into tokens, parsed into
// statements and turned into arrays; read_text runs that whole path, while the scanner and death
// tests enter it at a single stage. The parser is expected to recover from errors, so a log can
// yield both an error message and valid records, and the tables check the two together. Records
// belong to the caller, who releases them with dplot_free_records.
struct Reading {
    dplot_data data{};
    std::string errors;
};

// Reads a log given as text; stderr is captured.
void read_text(const std::string &text, Reading &r) {
    // The stream is opened for reading only, so casting away const does not let the text be
    // changed.
    FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    // fmemopen may refuse a buffer of size zero, so an empty log is read from an empty temporary
    // file.
    if (text.empty()) fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    // Capturing starts only after the stream is known to be open, so a failed open cannot return
    // with stderr still redirected.
    testing::internal::CaptureStderr();
    dplot_read_log(fp, &r.data);
    r.errors = testing::internal::GetCapturedStderr();
    std::fclose(fp);
}

// The counts keep the order of the log line. "ssx 0 1 4 1 2 1 2 5 6" gives the fields 0 1 4 1 2 1
// 2, whose last value announces two isocurve pairs, and the events 5 and 6.
struct Pair {
    std::vector<int> fields;  // the seven counts of the line
    std::vector<int> events;
};

std::vector<Pair> pairs(const dplot_data &d) {
    std::vector<Pair> out;
    for (int k = 0; k < d.ssx_count; ++k) {
        const ssx &s = d.ssx[k];
        Pair p{{s.brep1_surface, s.brep2_surface, s.event_count, s.brep1_clipped_curves,
                s.brep2_clipped_curves, s.brep1_isocsx_count, s.isocsx_count},
               {}};
        // A pair without isocurve pairs has a null array and keeps an empty vector. Otherwise
        // isocsx_count is the array's length, even when the log line listed fewer values.
        if (s.isocsx_events) p.events.assign(s.isocsx_events, s.isocsx_events + s.isocsx_count);
        out.push_back(p);
    }
    return out;
}

const char kSyntax[] = "Syntax error. Ignoring input tokens until valid input is found.\n";
const char kFailed[] = "Parsing failed. Parser has reset.\n";

// Each case reads one log into a fresh Reading and checks surfaces, pairs and the exact error
// text, so an unexpected extra message fails as well as a missing one.
TEST(DplotLog, StatementsAndRecovery) {
    struct Case {
        const char *name;
        std::string log;
        int surfaces1, surfaces2;
        std::vector<std::vector<int>> fields;
        std::vector<std::vector<int>> events;
        std::string errors;
    };
    const Case cases[] = {
        {"surfaces and one pair",
         "surfaces 2 3\nssx 0 1 4 1 2 1 2 5 6\n",
         2,
         3,
         {{0, 1, 4, 1, 2, 1, 2}},
         {{5, 6}},
         ""},
        {"minus signs are ignored", "surfaces -2 3\n", 2, 3, {}, {}, ""},
        {"empty log", "", 0, 0, {}, {}, ""},
        {"blank first line", "\nsurfaces 2 3\n", 2, 3, {}, {}, kSyntax},
        {"empty lines between statements",
         "surfaces 1 2\n\n\nssx 1 1 1 1 1 1 0\n",
         1,
         2,
         {{1, 1, 1, 1, 1, 1, 0}},
         {{}},
         ""},
        {"a line of spaces is a second newline",
         "surfaces 1 2\n  \nsurfaces 3 4\n",
         3,
         4,
         {},
         {},
         kSyntax},
        {"last statement without a newline",
         "surfaces 4 5",
         4,
         5,
         {},
         {},
         std::string(kSyntax) + kFailed},
        {"a short ssx line continues on the next",
         "ssx 1 2 3 4 5 6\n0\n",
         0,
         0,
         {{1, 2, 3, 4, 5, 6, 0}},
         {{}},
         kSyntax},
        {"keywords inside words; surface without s ignored",
         "xssxy 1 2 3 4 5 6 0 surface\n",
         0,
         0,
         {{1, 2, 3, 4, 5, 6, 0}},
         {{}},
         ""},
        {"pairs keep their log order",
         "ssx 0 0 1 0 0 0 0\nssx 1 1 2 0 0 0 0\n",
         0,
         0,
         {{0, 0, 1, 0, 0, 0, 0}, {1, 1, 2, 0, 0, 0, 0}},
         {{}, {}},
         ""},
        {"fewer counts than pairs leave zeros",
         "ssx 0 0 0 0 0 1 3 9\n",
         0,
         0,
         {{0, 0, 0, 0, 0, 1, 3}},
         {{9, 0, 0}},
         ""},
        {"extra counts are dropped",
         "ssx 0 0 0 0 0 1 1 8 9\n",
         0,
         0,
         {{0, 0, 0, 0, 0, 1, 1}},
         {{8}},
         ""},
        {"huge counts are cut",
         "ssx 0 0 0 0 0 0 2000000000 4\n",
         0,
         0,
         {{0, 0, 0, 0, 0, 0, 65536}},
         {[] {
             // The count of 2000000000 is cut to 65536, and the array has that many entries: the
             // single value given, then zeros.
             std::vector<int> v(65536, 0);
             v[0] = 4;
             return v;
         }()},
         ""},
        {"errors within three shifts are silent", "\n\nsurfaces\n1 2\n", 1, 2, {}, {}, kSyntax},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reading r;
        read_text(c.log, r);
        EXPECT_EQ(r.data.brep1_surface_count, c.surfaces1);
        EXPECT_EQ(r.data.brep2_surface_count, c.surfaces2);
        const auto got = pairs(r.data);
        // The sizes must match before the loop, which uses one index for both the read pairs and
        // the expected ones.
        ASSERT_EQ(got.size(), c.fields.size());
        for (size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].fields, c.fields[k]);
            EXPECT_EQ(got[k].events, c.events[k]);
            // For a count of zero the array must be null and not merely empty, a difference the
            // vectors compared above cannot show.
            if (c.events[k].empty() && r.data.ssx[k].isocsx_count <= 0) {
                EXPECT_EQ(r.data.ssx[k].isocsx_events, nullptr);
            }
        }
        EXPECT_EQ(r.errors, c.errors);
        // Reading has no destructor that frees the records, so each case releases its own.
        dplot_free_records(&r.data);
    }
}

TEST(DplotLog, ScannerTokens) {
    // The text covers the scanner's odd cases: "007" is three numbers, 0, 0 and 7; "surfac" is no
    // keyword and yields nothing; three newlines yield one token; and "12x3" splits into 12 and 3.
    // "splitfaces" must win over its own prefix "splitface".
    const std::string text = "007 splitfaces splitface surfac ssx\n\n\nlinkedcurves 12x3";
    FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    ASSERT_NE(fp, nullptr);
    dplot_scanner *s = dplot_scanner_create(fp);
    dplot_data d{};
    std::vector<std::pair<int, int>> got;
    // Only number tokens set a value worth comparing, so other tokens are recorded with -1.
    for (int t = dplot_scan(s, &d); t != DPLOT_END; t = dplot_scan(s, &d))
        got.emplace_back(t, t == DPLOT_INT ? d.token_value : -1);
    dplot_scanner_free(s);
    std::fclose(fp);
    const std::vector<std::pair<int, int>> want = {
        {DPLOT_INT, 0},        {DPLOT_INT, 0},  {DPLOT_INT, 7},      {DPLOT_SPLITFACES, -1},
        {DPLOT_SPLITFACE, -1}, {DPLOT_SSX, -1}, {DPLOT_NEWLINE, -1}, {DPLOT_LINKEDCURVES, -1},
        {DPLOT_INT, 12},       {DPLOT_INT, 3}};
    EXPECT_EQ(got, want);
}

TEST(DplotLog, SplitFacesAndLinkedCurvesPerReading) {
    Reading r;
    // Split faces are stored by their index and not by log order: face 1 arrives first and still
    // lands in slot 1. Index 5 lies outside the two announced faces and is dropped without an
    // error.
    read_text("linkedcurves 3\nsplitfaces 2\nsplitface 1 3 4\nsplitface 5 1 1\nsplitface 0 2 0\n",
              r);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.data.linked_curve_count, 3);
    ASSERT_EQ(r.data.split_face_count, 2);
    ASSERT_NE(r.data.split_faces, nullptr);
    EXPECT_EQ(r.data.split_faces[0].outer_curves, 2);
    EXPECT_EQ(r.data.split_faces[0].inner_curves, 0);
    EXPECT_EQ(r.data.split_faces[1].outer_curves, 3);
    EXPECT_EQ(r.data.split_faces[1].inner_curves, 4);
    // The next log has neither statement: nothing of the first reading shows through.
    read_text("surfaces 1 1\n", r);
    EXPECT_EQ(r.data.linked_curve_count, 0);
    EXPECT_EQ(r.data.split_face_count, 0);
    EXPECT_EQ(r.data.split_faces, nullptr);
    // A count beyond what any evaluation writes is cut rather than allocated.
    read_text("splitfaces 2000000000\n", r);
    EXPECT_EQ(r.data.split_face_count, 65536);
    // A split face before any array is ignored.
    read_text("splitface 0 1 1\n", r);
    // With no "splitfaces" statement there is no array to store into, so the line leaves the
    // pointer null.
    EXPECT_EQ(r.data.split_faces, nullptr);
    dplot_free_records(&r.data);
}

// Each broken list is converted in the child process of a death test, so the abort does not end
// the test run. The second case builds its pair through the parser: the ssx keyword, seven counts
// of 1 and one event count. It then cuts the isocurve list, which shows that the inner lists are
// checked as well as the outer one.
TEST(DplotLogDeath, BrokenListsAreFatal) {
    dplot_data d{};
    ZU_LIST_INIT(&d.ssx_list);
    d.ssx_count = 1;
    // An initialised list links to itself when empty, so a null link can only mean a damaged list.
    d.ssx_list.forw = nullptr;
    EXPECT_DEATH(dplot_convert_lists(&d), "ZU_ASSERT FAILED");

    // A pair parsed token by token whose isocurve list then has a null link.
    EXPECT_DEATH(
        {
            dplot_data f{};
            ZU_LIST_INIT(&f.ssx_list);
            ZU_LIST_INIT(&f.isocsx_list);
            void *p = dplot_parse_alloc();
            for (int t : {int(DPLOT_SSX), 7, 7, 7, 7, 7, 7, 7, 7}) Parse(p, t, 1, &f);
            Parse(p, DPLOT_NEWLINE, 1, &f);
            ssx *s = reinterpret_cast<ssx *>(f.ssx_list.forw);
            s->isocsx_list.forw = nullptr;
            dplot_convert_lists(&f);
        },
        "ZU_ASSERT FAILED");
}

}  // namespace
