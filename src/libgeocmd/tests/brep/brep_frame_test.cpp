// The brep command's frame: help, the choice of subcommand and object, the nested tables'
// entries, the index-list reader, and the listings and validity reports.

#include <gtest/gtest.h>

#include <cstring>

#include "brep/brep_private.h"
#include "brep_fixture.h"

namespace brep_test {
namespace {

// Calls the index-list reader directly, so no database or plug-in is involved. Each case fixes
// three results together: the return value, the values left in the set and the exact message text.
// A refusal returns 1 but does not clear the set, so words read before the bad one still count.
TEST(BrepIndexSet, RangesListsAndRefusals) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        std::vector<int> set;
        int ret;
        const char *msg;
    };
    // In the first case 7:5 is a range given backwards and yields 5, 6, 7, while 9,4/4;8 mixes
    // three list separators and names 4 twice, which the set holds once. With 3 and 1-2 that makes
    // 1 to 9. In 1-3,5 the range is split first, so the second bound is the whole text 3,5 and the
    // word is refused.
    const Case cases[] = {
        {"mixed forms", {"3", "1-2", "7:5", "9,4/4;8"}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, ""},
        {"bad word keeps what came before", {"2", "x"}, {2}, 1, "Invalid index specification: x\n"},
        {"range with a list bound", {"1-3,5"}, {}, 1, "Invalid index specification: 3,5\n"},
        {"list with an empty rest", {"1,"}, {1}, 0, ""},
        {"negative is an empty first bound", {"-1"}, {}, 1, "Invalid index specification: \n"},
        {"nothing", {}, {}, 0, ""},
        {"overlapping ranges join", {"5-7", "1-3", "4", "2:6"}, {1, 2, 3, 4, 5, 6, 7}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        brep_index_set set;
        zu_vls msgs;
        zu_vls_init(&msgs);
        // The case is const, so its own data() would give pointers that cannot be changed. The
        // copy supplies a plain array of const char pointers, and for the empty case a count of 0.
        std::vector<const char *> w = c.words;
        EXPECT_EQ(parse_index_set(set, &msgs, static_cast<int>(w.size()), w.data()), c.ret);
        // Values are collected in the order the set gives them and compared as a sequence, so this
        // also checks ascending order without repeats: 5-7, 1-3, 4 and 2:6 must come out as 1 to
        // 7.
        std::vector<int> got;
        for (int v : set) got.push_back(v);
        EXPECT_EQ(got, c.set);
        EXPECT_STREQ(zu_vls_cstr(&msgs), c.msg);
        // The checks above are EXPECT and not ASSERT, so a failed case still reaches this call and
        // the next case starts with a new string.
        zu_vls_free(&msgs);
    }
}

using BrepFrame = BrepCmd;

// Follows how the command finds its object and subcommand, from the general help to the refusals.
// Many checks compare the whole of out(), which works only because it holds the text of the latest
// run and nothing from earlier ones.
TEST_F(BrepFrame, HelpAndObjectChoice) {
    EXPECT_EQ(brep({}), 0);
    EXPECT_NE(out().find("brep [options] <objname> subcommand [args]"), std::string::npos) << out();
    EXPECT_NE(out().find("Available subcommands:\n"), std::string::npos);
    EXPECT_NE(out().find("perform BRep boolean evaluations"), std::string::npos);
    EXPECT_NE(out().find("NURBS topology editing support for brep objects"), std::string::npos);

    EXPECT_EQ(brep({"-h", "box", "bool"}), 0);
    EXPECT_EQ(out(),
              "brep [options] <objname1> bool <op> <objname2> <output_objname>\n"
              "perform BRep boolean evaluations\n");
    // A nested table reached through the help finds no object and still gives 0.
    EXPECT_EQ(brep({"-h", "box", "topo"}), 0);
    EXPECT_EQ(out(), "not a brep object\n");

    // Here plot stands where the object belongs but is itself a subcommand name, so the command
    // sees a subcommand with nothing before it. The case with box and cyl ends in the same message
    // for the opposite reason: two words come before the subcommand.
    EXPECT_EQ(brep({"plot", "info"}), 1);
    EXPECT_EQ(out(),
              ": no object specified before subcommand\n"
              "brep [options] <objname> subcommand [args]\n");
    EXPECT_EQ(brep({"box", "cyl", "solid"}), 1);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. It is used throughout where the rest of the text, such as the usage, does not matter
    // to the check.
    EXPECT_EQ(out().rfind(": no object specified before subcommand\n", 0), 0u);
    EXPECT_EQ(brep({"box"}), 1);
    EXPECT_EQ(out().rfind(": no valid subcommand specified\n", 0), 0u);
    // Two different refusals: nosuch fails at the database lookup, while tor is found but was
    // stored as a torus and never converted, so it fails on its type.
    EXPECT_EQ(brep({"nosuch", "solid"}), 1);
    EXPECT_EQ(out(), ": nosuch is not a solid or does not exist in database");
    EXPECT_EQ(brep({"tor", "solid"}), 1);
    EXPECT_EQ(out(), ": object tor is not of type brep\n");
    // The option takes the next word as its value, so 255/0/0 must not be mistaken for the object
    // name.
    EXPECT_EQ(brep({"-C", "255/0/0", "box", "solid"}), 0);
    EXPECT_EQ(out(), "brep is solid\n");
}

TEST_F(BrepFrame, NestedEntriesShowTheirTables) {
    EXPECT_EQ(brep({"box", "topo", "--print-help"}), 0);
    EXPECT_EQ(out().rfind("brep [options] <objname> topo <subcommand> [args]\n"
                          "Available subcommands:\n  e_create\t\t",
                          0),
              0u)
        << out();
    EXPECT_EQ(brep({"box", "geo", "--print-help", "v_create"}), 0);
    EXPECT_EQ(out(), "brep [options] <objname> geo v_create <x> <y> <z>\ncreate a new vertex\n");
    EXPECT_EQ(brep({"box", "valid", "--print-help"}), 0);
    // The two leading spaces and two tabs are part of the search text, so a short name such as E
    // or S is found only as a table row and not inside some other word.
    for (const char *row : {"C2", "C3", "E", "F", "L", "S", "T", "V"})
        EXPECT_NE(out().find(std::string("  ") + row + "\t\t"), std::string::npos) << row;
    EXPECT_EQ(brep({"box", "repair", "--print-help"}), 0);
    EXPECT_NE(out().find("  EC\t\trebuild invalid 3D edge curves from 2D trim curves\n"),
              std::string::npos);
    EXPECT_EQ(brep({"box", "geo"}), 0);
    // The note, the usage, the list header and the 29 rows.
    const std::string listing = out();
    // The 32 newlines are one each for the note, the usage and the list header, plus 29 rows.
    // Adding or removing a geo subcommand changes this number.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 32) << listing;
    // Names are matched with their case: V is a pick type, but the lower-case v is refused.
    EXPECT_EQ(brep({"box", "pick", "v"}), 1);
    EXPECT_EQ(out().rfind("invalid pick type \"v\" specified\n", 0), 0u) << out();
    EXPECT_EQ(brep({"box", "info", "X"}), 1);
    EXPECT_EQ(out().rfind("invalid subcommand \"X\" specified\n"
                          "brep [options] <objname> info <subcommand> [args]\n",
                          0),
              0u);
}

TEST_F(BrepFrame, InfoCountsAndListings) {
    EXPECT_EQ(brep({"box", "info"}), 0);
    const std::string s = out();
    EXPECT_EQ(s.rfind("box -- Valid: YES, Solid: YES, Plate mode: NO\n", 0), 0u) << s;
    const char *order[] = {"faces:     6\n", "surfaces:  ", "edges:     12\n", "3d curve:  ",
                           "vertices:  8\n", "loops:     ", "trims:     ",     "2d curves: "};
    // Each search starts where the previous line was found, so the lines must appear in the listed
    // order and not merely somewhere. The check inside the loop is an ASSERT because a failed
    // search leaves no usable position to go on from.
    size_t at = 0;
    for (const char *line : order) {
        const size_t found = s.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in " << s;
        at = found;
    }
    // The box has vertices 0 to 7, so the range 0-100 runs past the end. The existing ones are
    // still listed, and the return value 1 tells that the range was not fully met.
    EXPECT_EQ(brep({"box", "info", "V", "0-100"}), 1);
    const std::string vertices = out();
    // Of the 32 letters, 8 come from the m_V labels, one for each vertex. The other 24 are three
    // for each vertex, in line with the three edges that meet at a box corner.
    EXPECT_EQ(std::count(vertices.begin(), vertices.end(), 'm'), 8 + 24) << vertices;
    EXPECT_EQ(out().rfind("m_V[0]: ", 0), 0u);
    EXPECT_NE(out().find("m_V[7]: "), std::string::npos);
    // A range as wide as the int type stops at the end of the table at once.
    EXPECT_EQ(brep({"box", "info", "V", "1-2147483647"}), 1);
    EXPECT_EQ(brep({"box", "info", "V", "1-100100662"}), 1);
    EXPECT_EQ(brep({"box", "split", "-O", "4-2147483647"}), 0);
    // The faces are 0 to 5, so 4 and 5 are split off and 6 is the first index past the end. One
    // note for 6 and none for 7 onwards shows that the walk stops there instead of going on to the
    // upper bound.
    EXPECT_EQ(out(), "NOTE: face 6 failed to produce a valid brep, skipping");
    EXPECT_TRUE(exists("box.4"));
    // The indices are given as 7 then 2, but pass through the ordered set, so vertex 2 is listed
    // first.
    EXPECT_EQ(brep({"box", "info", "V", "7", "2"}), 0);
    EXPECT_LT(out().find("m_V[2]"), out().find("m_V[7]"));
    EXPECT_EQ(brep({"box", "info", "E", "0"}), 0);
    EXPECT_NE(out().find("edge[ 0]: for trim["), std::string::npos) << out();
    EXPECT_NE(out().find(" 3d_curve("), std::string::npos);
    EXPECT_EQ(brep({"box", "info", "F", "0"}), 0);
    EXPECT_EQ(out().rfind("face[ 0]: surface(", 0), 0u) << out();
    EXPECT_NE(out().find("loop[ 0]: type(outer) 4 trims("), std::string::npos) << out();
    EXPECT_EQ(brep({"box", "info", "L", "0"}), 0);
    EXPECT_EQ(out().rfind("loop[0] on face 0 with 4 trims\ntrims: ", 0), 0u) << out();
    EXPECT_EQ(brep({"box", "info", "C2", "-1"}), 1);
    EXPECT_EQ(out(), "Invalid index specification: \n");
    for (const char *row : {"C2", "C3", "S", "SB", "T", "TB"}) {
        EXPECT_EQ(brep({"box", "info", row, "0"}), 0) << row;
        EXPECT_FALSE(out().empty()) << row;
    }
    EXPECT_EQ(brep({"box", "info", "TB", "0"}), 0);
    EXPECT_NE(out().find("NO.1 segment\nspanindex from 0 to 1\n"), std::string::npos) << out();
}

TEST_F(BrepFrame, ValidityReports) {
    EXPECT_EQ(brep({"box", "valid"}), 0);
    EXPECT_NE(out().find("brep is valid"), std::string::npos);
    EXPECT_EQ(brep({"cyl", "info"}), 0);
    EXPECT_NE(out().find("faces:     3\n"), std::string::npos) << out();
    // The cylinder has three faces, its side and two caps, with indices 0 to 2. Of the range 2-4,
    // only 3 is named, because the check ends at the first bad index and never reaches 4.
    EXPECT_EQ(brep({"cyl", "valid", "F", "2-4"}), 1);
    EXPECT_EQ(out(), "Invalid index: 3\n");
    EXPECT_EQ(brep({"cyl", "valid", "S", "5"}), 1);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(brep({"box", "valid", "C3"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(brep({"box", "valid", "Q"}), 1);
    EXPECT_EQ(out().rfind("invalid subcommand \"Q\" specified\n", 0), 0u);
    EXPECT_EQ(brep({"box", "repair"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(brep({"box", "repair", "EC"}), 0);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(brep({"box", "repair", "EC", "99"}), 1);
    EXPECT_EQ(out(), "Invalid index: 99\n");
}

// Covers a refused addition, a missing argument and an accepted change. After the refusal the
// object is read back from the database, so the check concerns what is stored and not just the
// message.
TEST_F(BrepFrame, TopologyAdditions) {
    EXPECT_EQ(brep({"cyl", "topo", "f_create", "99"}), 1);
    EXPECT_EQ(out(), "failed to create face\n");
    // The fixture hands out a new copy that the caller owns, hence the null check before use and
    // the delete afterwards.
    ON_Brep *b = stored("cyl");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_F.Count(), 3);
    delete b;
    EXPECT_EQ(brep({"cyl", "topo", "e_create", "0", "1"}), 1);
    EXPECT_EQ(out(),
              "not enough arguments\nbrep [options] <objname> topo e_create <v1> <v2> <c>\n");
    EXPECT_EQ(brep({"cyl", "topo", "f_rev", "0"}), 0);
    EXPECT_EQ(out(), "reverse face!");
}

TEST_F(BrepFrame, GeometryEditMessages) {
    static const char note[] =
        "NOTE: 'brep geo' is deprecated for CV editing. Use 'edit <obj> select_surface_cv / "
        "move_surface_cv / set_surface_cv_position' instead.\n";
    struct Case {
        const char *name;
        std::vector<const char *> words;
        std::string text;
    };
    const std::string c3_usage =
        "brep [options] <objname> geo c3_in <is_rational> <order> <cv_count> <cv1_x> <cv1_y> "
        "<cv1_z> <cv_w>(if rational) ...\n";
    // In the first case a rational curve needs four values for each point, so two points take 8;
    // three are given and 5 are missing. In the second, two points are fewer than order 3, which
    // is refused without asking for the missing points. The last line of the c3_flip text, stoi,
    // is what libstdc++ puts in the exception, so another standard library may word it
    // differently.
    const Case cases[] = {
        {"c3_in short of points",
         {"box", "geo", "c3_in", "1", "2", "2", "0", "0", "0"},
         std::string(note) +
             "not enough arguments, you need to input 5 more args about control vertices\n" +
             c3_usage},
        {"c3_in fewer points than the order",
         {"box", "geo", "c3_in", "0", "3", "2"},
         std::string(note) + "invalid order or cv_count\n"},
        {"c2_remove with two ids",
         {"box", "geo", "c2_remove", "3", "4"},
         std::string(note) + "invalid arguments\nbrep [options] <objname> geo remove <curve_id>\n"},
        {"s_interp counts",
         {"box", "geo", "s_interp", "2", "3"},
         std::string(note) + "invalid cv_count, cv_count >= 3\n"},
        {"c3_copy of a missing curve",
         {"box", "geo", "c3_copy", "999"},
         std::string(note) + "failed to copy curve\n"},
        {"v_create with two coordinates",
         {"box", "geo", "v_create", "1", "2"},
         std::string(note) +
             "not enough arguments\nbrep [options] <objname> geo v_create <x> <y> <z>\n"},
        {"c3_flip of a word",
         {"box", "geo", "c3_flip", "abc"},
         std::string(note) + "invalid curve id\nstoi\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every refusal returns 1, and the deprecation note comes first even then, so each
        // expected text begins with it.
        EXPECT_EQ(brep(c.words), 1);
        EXPECT_EQ(out(), c.text);
    }
}

TEST_F(BrepFrame, GeometryEditsAreWrittenBack) {
    ON_Brep *before = stored("box");
    ASSERT_NE(before, nullptr);
    // The count is taken before the edit because a new curve goes to the end of the table: with n
    // curves, numbered 0 to n - 1, the copy gets the id n, which the message must show.
    const int curves = before->m_C3.Count();
    delete before;
    // The copied curve is not used by any edge, so the B-rep stays valid and is written back.
    // Moving curve 0 further down is different, as it pulls the curve away from the vertices of
    // its edge.
    EXPECT_EQ(brep({"box", "geo", "c3_copy", "0"}), 0);
    EXPECT_NE(out().find("successful copy C3 curve! new curve id = " + std::to_string(curves)),
              std::string::npos)
        << out();
    ON_Brep *after = stored("box");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->m_C3.Count(), curves + 1);
    delete after;
    // An edit that leaves the B-rep invalid is not written: the stored object stays as it was.
    EXPECT_EQ(brep({"box", "geo", "c3_move", "0", "1", "2", "3"}), 1);
    after = stored("box");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->m_C3.Count(), curves + 1);
    delete after;
}

}  // namespace
}  // namespace brep_test
