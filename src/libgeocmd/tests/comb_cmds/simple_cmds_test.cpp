// g, r, i, item, edcomb, comb_color and regdef: building combinations member by member and
// setting region values and the region defaults.

#include "comb_cmds_fixture.h"

namespace comb_cmds_test {
namespace {

using SimpleCmds = CombCmds;

// A command given alone returns GED_HELP and a wrong number of words returns GED_ERROR, with the
// same usage text in both cases. That text starts with the name the command was called by, so g
// and group differ. The last row shows that regdef also answers a word that is not a number with
// its usage.
TEST_F(SimpleCmds, UsageAndArgumentCounts) {
    struct Case {
        std::vector<const char *> words;
        std::string text;
        int ret;
    } cases[] = {
        {{"g"}, "Usage: g gname object(s)", GED_HELP},
        {{"group", "grp"}, "Usage: group gname object(s)", GED_ERROR},
        {{"r"}, "Usage: r reg_name <op obj ...>", GED_HELP},
        {{"region", "reg", "u"}, "Usage: region reg_name <op obj ...>", GED_ERROR},
        {{"i", "a"}, "Usage: i obj comb [op]", GED_ERROR},
        {{"instance", "a", "g", "u", "x"}, "Usage: instance obj comb [op]", GED_ERROR},
        {{"item"}, "Usage: item region ident [air [material [los]]]", GED_HELP},
        {{"item", "r", "1", "2", "3", "4", "5"}, "Usage: item region ident [air [material [los]]]",
         GED_ERROR},
        {{"edcomb", "c1", "R"},
         "Usage: edcomb combname region_flag region_id air los material_id", GED_ERROR},
        {{"comb_color", "c1", "1", "2"}, "Usage: comb_color combination R G B", GED_ERROR},
        {{"regdef", "1", "2", "3", "4", "5"}, "Usage: regdef item air los mat", GED_ERROR},
        {{"regdef", "1", "x"}, "Usage: regdef item air los mat", GED_ERROR},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(c.words), c.ret) << c.words[0];
        EXPECT_EQ(result(), c.text);
    }
}

TEST_F(SimpleCmds, ReadOnlyAndNoDatabase) {
    dbip()->dbi_read_only = 1;
    EXPECT_EQ(run({"g", "grp", "a"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    dbip()->dbi_read_only = 0;
    // The database pointer is taken away only for the next command and put back before the final
    // lookup. regdef is refused without a database even when it is only asked to print.
    struct db_i *keep = gedp()->dbip;
    gedp()->dbip = nullptr;
    EXPECT_EQ(run({"regdef"}), GED_ERROR);
    EXPECT_EQ(result(), "A database is not open!");
    gedp()->dbip = keep;
    EXPECT_FALSE(exists("grp"));
}

TEST_F(SimpleCmds, CommandNameMissingNamesTheCheck) {
    struct Fn {
        const char *name;
        const char *path;
    } fns[] = {{"g", "src/libgeocmd/group/group"},
               {"r", "src/libgeocmd/region/region"},
               {"regdef", "src/libgeocmd/regdef/regdef"},
               {"c", "src/libgeocmd/comb_std/comb_std"},
               {"comb", "src/libgeocmd/comb/comb"},
               {"i", "src/libgeocmd/instance/instance"},
               {"item", "src/libgeocmd/item/item"},
               {"edcomb", "src/libgeocmd/edcomb/edcomb"},
               {"comb_color", "src/libgeocmd/comb_color/comb_color"},
               {"mvall", "src/libgeocmd/move/move"},
               {"killtree", "src/libgeocmd/kill/kill"},
               {"rm", "src/libgeocmd/rm/rm"}};
    for (const Fn &fn : fns) {
        ASSERT_TRUE(ged_cmd_exists(fn.name));
        // The registered function is fetched and called directly with no words at all, because
        // every command line that goes through the run helper of these tests starts with a command
        // name.
        ged_cmd_func f = zu_plugin_cmd_get(fn.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f(gedp(), 0, nullptr), GED_ERROR);
        // The message names the source path of the check, so this also shows which implementation
        // each command name leads to.
        EXPECT_NE(result().find(std::string("Command name not provided on (") + fn.path), std::string::npos)
            << result();
    }
}

TEST_F(SimpleCmds, GroupSkipsMissingMembers) {
    EXPECT_EQ(run({"g", "grp", "a", "missing", "b"}), GED_OK);
    EXPECT_EQ(result(), "skip member missing\n");
    EXPECT_EQ(tree("grp"), "(a u b)");
    EXPECT_EQ(run({"group", "grp", "c"}), GED_OK);
    // The second call finds grp in place and appends to it. The new member joins at the top of the
    // tree as a union, giving (a u b) u c.
    EXPECT_EQ(tree("grp"), "((a u b) u c)");
}

TEST_F(SimpleCmds, RegionTakesAndGivesBackTheItemNumber) {
    // The region takes the current default, 1000, and the default moves on to 1001 for the next
    // one. The message gives the new default, not the number used.
    EXPECT_EQ(run({"r", "reg", "u", "a"}), GED_OK);
    EXPECT_EQ(result(),
              "Defaulting item number to 1001\n"
              "Creating region with attrs: region_id=1000, los=100, material_id=1\n");
    with_comb("reg", [](const rt_comb_internal &c) {
        EXPECT_TRUE(c.region_flag);
        EXPECT_EQ(c.region_id, 1000);
    });
    // Being a region is recorded twice, as a flag in the combination record and as a flag in the
    // directory entry, and both must be set.
    EXPECT_TRUE(lookup("reg")->d_flags & RT_DIR_REGION);
    EXPECT_EQ(defaults()[0], 1001);

    // The default is advanced to 1002 before the members are looked at. As the only member is
    // missing no region is made, and the default goes back to 1001 so that no number is lost.
    EXPECT_EQ(run({"r", "reg2", "u", "missing"}), GED_ERROR);
    EXPECT_EQ(result(), "Defaulting item number to 1002\nskipping missing\n");
    EXPECT_FALSE(exists("reg2"));
    EXPECT_EQ(defaults()[0], 1001);

    // Adding to an existing region: no defaulting, members appended with their operators.
    EXPECT_EQ(run({"region", "reg", "-", "b", "q", "c"}), GED_OK);
    EXPECT_NE(result().find("bad operation: q (0x71) skip member: c\n"), std::string::npos);
    EXPECT_EQ(result().find("Defaulting"), std::string::npos);
    EXPECT_EQ(tree("reg"), "(a - b)");
    EXPECT_EQ(defaults()[0], 1001);
}

TEST_F(SimpleCmds, RegionNotesRegionMembersAndOddCounts) {
    ASSERT_EQ(run({"r", "inner", "u", "a"}), GED_OK);
    // A region inside a region is allowed and only brings a note.
    EXPECT_EQ(run({"r", "outer", "u", "inner"}), GED_OK);
    EXPECT_NE(result().find("Note: inner is a region\n"), std::string::npos);
    // The words after the region name must come in pairs. The last operator has no object here,
    // and the count is rejected before anything is created, so reg does not exist afterwards.
    EXPECT_EQ(run({"r", "reg", "u", "a", "-"}), GED_ERROR);
    EXPECT_EQ(result(), "error in number of args!");
    EXPECT_FALSE(exists("reg"));
}

TEST_F(SimpleCmds, RegionWithItemNumberZero) {
    // An item number of 0 is not advanced: the "Defaulting" line is absent, the region gets 0 and
    // the default stays 0.
    defaults()[0] = 0;
    EXPECT_EQ(run({"r", "reg", "u", "a"}), GED_OK);
    EXPECT_EQ(result(), "Creating region with attrs: region_id=0, los=100, material_id=1\n");
    EXPECT_EQ(defaults()[0], 0);
}

TEST_F(SimpleCmds, InstanceOperators) {
    EXPECT_EQ(run({"i", "a", "grp"}), GED_OK);
    // Without an operator the member is added as a union. The operator x is an intersection, which
    // the printed tree shows as +.
    EXPECT_EQ(run({"i", "b", "grp", "x"}), GED_OK);
    EXPECT_EQ(tree("grp"), "(a + b)");
    // A bad operator is an error here, whereas the region command skips the pair and succeeds. A
    // missing object also fails, but without any text. Neither call changes the tree.
    EXPECT_EQ(run({"i", "a", "grp", "q"}), GED_ERROR);
    EXPECT_EQ(result(), "bad operation: q (0x71)\n");
    EXPECT_EQ(run({"i", "missing", "grp"}), GED_ERROR);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(tree("grp"), "(a + b)");
}

TEST_F(SimpleCmds, ItemSetsRegionValues) {
    db_.comb("plain", {{"a"}});
    db_.comb("reg", {{"a"}}, true);
    with_comb("reg", [](rt_comb_internal &) {});
    EXPECT_EQ(run({"item", "reg", "5", "3", "7", "50"}), GED_OK);
    // Only the item number is given this time. The air code falls back from 3 to 0, while material
    // 7 and los 50 keep the values of the call before.
    EXPECT_EQ(run({"item", "reg", "6"}), GED_OK);
    with_comb("reg", [](const rt_comb_internal &c) {
        EXPECT_EQ(c.region_id, 6);
        EXPECT_EQ(c.aircode, 0);
        EXPECT_EQ(c.DUVOmater, 7);
        EXPECT_EQ(c.los, 50);
    });
    // The three refusals separate a combination that is not a region, an object that is not a
    // combination, and a name that is not in the database.
    EXPECT_EQ(run({"item", "plain", "5"}), GED_ERROR);
    EXPECT_EQ(result(), "plain is not a region.");
    EXPECT_EQ(run({"item", "a", "5"}), GED_ERROR);
    EXPECT_EQ(result(), "a is not a combination");
    EXPECT_EQ(run({"item", "nope", "5"}), GED_ERROR);
    EXPECT_EQ(result(), "Unable to find nope in the database.");
}

TEST_F(SimpleCmds, EdcombSetsEverything) {
    db_.comb("c1", {{"a"}});
    EXPECT_EQ(run({"edcomb", "c1", "R", "10", "0", "100", "1"}), GED_OK);
    with_comb("c1", [](const rt_comb_internal &c) {
        EXPECT_TRUE(c.region_flag);
        EXPECT_EQ(c.region_id, 10);
        EXPECT_EQ(c.aircode, 0);
        EXPECT_EQ(c.los, 100);
        EXPECT_EQ(c.DUVOmater, 1);
    });
    // Of the flags tried here only R makes a region. Each turn sets the region flag first, so that
    // the second call has something to clear; otherwise the check would pass without showing
    // anything.
    for (const char *flag : {"0", "yes"}) {
        ASSERT_EQ(run({"edcomb", "c1", "R", "10", "0", "100", "1"}), GED_OK);
        EXPECT_EQ(run({"edcomb", "c1", flag, "11", "2", "50", "3"}), GED_OK);
        with_comb("c1", [](const rt_comb_internal &c) {
            EXPECT_FALSE(c.region_flag);
        });
    }
    struct Bad {
        std::vector<const char *> words;
        const char *text;
    } bad[] = {{{"edcomb", "c1", "1", "x", "0", "1", "1"}, "Bad region identifier"},
               {{"edcomb", "c1", "1", "1", "x", "1", "1"}, "Bad air code"},
               {{"edcomb", "c1", "1", "1", "0", "x", "1"}, "Bad los line-of-sight equivalence factor"},
               {{"edcomb", "c1", "1", "1", "0", "1", "x"}, "Bad material identifier"},
               {{"edcomb", "a", "1", "1", "0", "1", "1"}, "a is not a combination"}};
    // In the first four rows one value at a time is unreadable, so each message is tied to its own
    // position. In the last row the values are good and the object is the reason for the refusal.
    for (const Bad &b : bad) {
        EXPECT_EQ(run(b.words), GED_ERROR);
        EXPECT_EQ(result(), b.text);
    }
}

TEST_F(SimpleCmds, CombColorRange) {
    db_.comb("c1", {{"a"}});
    // 255 is the largest value accepted and 256 the first one refused. The -1 below is read as a
    // colour value, not as an option.
    EXPECT_EQ(run({"comb_color", "c1", "255", "0", "256"}), GED_ERROR);
    EXPECT_EQ(result(), "RGB value out of range: 256");
    EXPECT_EQ(run({"comb_color", "c1", "-1", "0", "0"}), GED_ERROR);
    EXPECT_EQ(result(), "RGB value out of range: -1");
    EXPECT_EQ(run({"comb_color", "c1", "1", "x", "0"}), GED_ERROR);
    // After three refused calls the colour is still unset, so good components that come before a
    // bad one are not stored.
    with_comb("c1", [](const rt_comb_internal &c) { EXPECT_FALSE(c.rgb_set); });
    EXPECT_EQ(run({"comb_color", "c1", "255", "0", "7"}), GED_OK);
    with_comb("c1", [](const rt_comb_internal &c) {
        EXPECT_TRUE(c.rgb_set);
        EXPECT_EQ(c.rgb[0], 255);
        EXPECT_EQ(c.rgb[1], 0);
        EXPECT_EQ(c.rgb[2], 7);
    });
}

TEST_F(SimpleCmds, RegdefPrintsAndSets) {
    EXPECT_EQ(run({"regdef"}), GED_OK);
    EXPECT_EQ(result(), "ident 1000 air 0 los 100 material 1");
    EXPECT_EQ(run({"regdef", "2000", "0", "50", "8"}), GED_OK);
    EXPECT_EQ(run({"regdef"}), GED_OK);
    EXPECT_EQ(result(), "ident 2000 air 0 los 50 material 8");
    // An air code other than 0 resets the item number, so the given 1000 is stored as 0. The
    // values left out, los and material, keep 50 and 8.
    EXPECT_EQ(run({"regdef", "1000", "5"}), GED_OK);
    EXPECT_EQ(run({"regdef"}), GED_OK);
    EXPECT_EQ(result(), "ident 0 air 5 los 50 material 8");
    // Values before a bad word stay stored.
    EXPECT_EQ(run({"regdef", "7", "0", "bad"}), GED_ERROR);
    EXPECT_EQ(run({"regdef"}), GED_OK);
    EXPECT_EQ(result(), "ident 7 air 0 los 50 material 8");
}

}  // namespace
}  // namespace comb_cmds_test
