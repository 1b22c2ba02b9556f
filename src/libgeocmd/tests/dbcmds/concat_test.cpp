// concat (dbconcat) and dup.

#include <string>

#include <tracer/attr.h>
#include <tracer/db5.h>
#include <tracer/mem.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/dsp.h>
#include <tracer/prim/extrude.h>
#include <zu/avs.h>

#include "dbcmds_fixture.h"

namespace dbcmds_test {
namespace {

// Sets up an incoming file other.g and an open destination test.g that share only the name a. The
// incoming a has edge 5 and the destination's has edge 1, so box_size tells which of the two is
// stored under a name.
class Concat : public DbCmds {
  protected:
    void SetUp() override {
        {
            // The inner blocks end the life of each DbFile before test.g is opened below.
            DbFile other(dir_.file("other.g"));
            other.box("a", 5.0).comb("b", {"a"}).comb("m", {"nothere"});
        }
        {
            DbFile dest(dir_.file("test.g"));
            dest.box("a");
        }
        open(dir_.file("test.g"));
        other_ = dir_.file("other.g");
    }
    // The edge length of a box of the open database.
    double box_size(const std::string &name) {
        // Returns -1 for a missing, unreadable or non-ARB8 object, a value no real box gives.
        // Otherwise the largest x of the points serves as the edge length, which holds for a box
        // that starts at x = 0.
        struct directory *dp = lookup(name);
        struct rt_db_internal intern;
        if (!dp || rt_db_get_internal(&intern, dp, dbip(), nullptr) < 0) return -1;
        double size = -1;
        if (intern.idb_minor_type == ID_ARB8)
            for (const auto &pt : static_cast<struct rt_arb_internal *>(intern.idb_ptr)->pt)
                size = std::max(size, pt[0]);
        // Also reached for objects that are not an ARB8, since a successful read has to be
        // released whatever its type.
        rt_db_free_internal(&intern);
        return size;
    }
    std::vector<std::string> names() {
        // The file is closed and read from disk, so the list shows what was stored and not what is
        // in memory. Afterwards a newly opened database is in place: fetch directory entries
        // again, and read result() before calling this.
        run({"closedb"});
        std::vector<std::string> n = names_in(dir_.file("test.g"));
        open(dir_.file("test.g"));
        return n;
    }
    std::string other_;
};

TEST_F(Concat, NamesAndReferencesFollowTheMapping) {
    struct Case {
        const char *name;
        std::vector<const char *> opts;
        // A null pointer means the affix word is left out of the command line, which is a
        // different case from passing "/".
        const char *affix;
        std::vector<std::string> objects;
        std::string b, m;  // the new names of the incoming b and m
        std::string b_member;
    };
    // The incoming names are a, b and m, and only a clashes. Numbering gives 1_a and leaves b and
    // m alone; a plain affix renames all three; -L applies the affix to the clashing a only. In
    // each row the member of b must follow the new name of a.
    const Case cases[] = {
        {"slash affix numbers the clashes", {}, "/", {"1_a", "a", "b", "m"}, "b", "m", "1_a"},
        {"no affix numbers the clashes", {}, nullptr, {"1_a", "a", "b", "m"}, "b", "m", "1_a"},
        {"prefix everything", {}, "p", {"a", "pa", "pb", "pm"}, "pb", "pm", "pa"},
        {"suffix everything", {"-s"}, "_x", {"a", "a_x", "b_x", "m_x"}, "b_x", "m_x", "a_x"},
        {"lazy prefix", {"-L"}, "p", {"a", "b", "m", "pa"}, "b", "m", "pa"},
        {"lazy suffix", {"-L", "--suffix"}, "_x", {"a", "a_x", "b", "m"}, "b", "m", "a_x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from a destination holding only a; names added by the case before
        // would otherwise clash too.
        rewrite(dir_.file("test.g"), [](DbFile &f) { f.box("a"); });
        std::vector<const char *> words = {"concat"};
        words.insert(words.end(), c.opts.begin(), c.opts.end());
        words.push_back(other_.c_str());
        if (c.affix) words.push_back(c.affix);
        EXPECT_EQ(run(words), GED_OK) << result();
        EXPECT_EQ(names(), c.objects);
        EXPECT_EQ(members(c.b), std::vector<std::string>{c.b_member});
        // The destination's own a keeps edge 1, so the incoming box of edge 5 did not replace it.
        EXPECT_DOUBLE_EQ(box_size("a"), 1.0);
        // A member not in the incoming file keeps its name.
        EXPECT_EQ(members(c.m), std::vector<std::string>{"nothere"});
    }
}

TEST_F(Concat, TwoIncomingNamesNeverShareADestinationName) {
    // With -L the clashing a becomes pa, which the incoming pa would also take: each of the
    // two must land on a name of its own.
    {
        // Four different edge lengths identify each box after renaming, and u refers to the two
        // boxes that compete for the name pa.
        DbFile other(dir_.file("clash.g"));
        other.box("a", 2.0).box("pa", 3.0).box("0_b", 4.0).box("b", 6.0).comb("u", {"a", "pa"});
    }
    rewrite(dir_.file("test.g"), [](DbFile &f) { f.box("a").box("b"); });
    EXPECT_EQ(run({"concat", "-L", dir_.file("clash.g").c_str(), "p"}), GED_OK) << result();
    // Two destination boxes plus five incoming objects make 7. If two incoming objects took one
    // name, the count would be lower.
    EXPECT_EQ(names().size(), 7u);
    const std::vector<std::string> m = members("u");
    ASSERT_EQ(m.size(), 2u);
    EXPECT_NE(m[0], m[1]);
    // The members of u keep their order, so the first must lead to the box that was a (edge 2) and
    // the second to the one that was pa (edge 3). Distinct names alone would not show that the
    // references are right.
    EXPECT_DOUBLE_EQ(box_size(m[0]), 2.0);
    EXPECT_DOUBLE_EQ(box_size(m[1]), 3.0);
    EXPECT_DOUBLE_EQ(box_size("a"), 1.0);
    EXPECT_DOUBLE_EQ(box_size("b"), 1.0);
}

TEST_F(Concat, OverwriteReplacesAndKeepsReferences) {
    // Of the incoming a, b and m, the first two exist here and count as overwritten. m is simply
    // added, and c, which the incoming file lacks, has to survive.
    rewrite(dir_.file("test.g"), [](DbFile &f) { f.box("a").box("c").comb("b", {"a"}); });
    EXPECT_EQ(run({"concat", "-O", other_.c_str()}), GED_OK);
    EXPECT_EQ(result(), "    [2] objects overwritten");
    EXPECT_DOUBLE_EQ(box_size("a"), 5.0);
    EXPECT_EQ(members("b"), std::vector<std::string>{"a"});
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "m"}));

    // With only a in the destination, the same import overwrites one object.
    rewrite(dir_.file("test.g"), [](DbFile &f) { f.box("a"); });
    EXPECT_EQ(run({"concat", "-O", other_.c_str()}), GED_OK);
    EXPECT_EQ(result(), "    [1] objects overwritten");
}

TEST_F(Concat, AGlobalNameOfAnotherKindIsNotCopied) {
    {
        DbFile other(dir_.file("bad.g"));
        // An ordinary box takes the name that the destination uses for its database-wide attribute
        // object.
        other.box("_GLOBAL").box("z");
    }
    rewrite(dir_.file("test.g"), [](DbFile &f) { f.title("kept").box("a"); });
    // The second run finds z taken and numbers it.
    const std::pair<const char *, size_t> runs[] = {{"-O", 2}, {"-L", 3}};
    for (const auto &[opt, count] : runs) {
        SCOPED_TRACE(opt);
        EXPECT_EQ(run({"concat", opt, dir_.file("bad.g").c_str()}), GED_OK);
        EXPECT_TRUE(exists("z"));
        ASSERT_TRUE(exists("_GLOBAL"));
        // The entry must still be the attribute-only object and not the incoming box. The title
        // check below confirms that its content was kept as well.
        EXPECT_EQ(lookup("_GLOBAL")->d_major_type, DB5_MAJORTYPE_ATTRIBUTE_ONLY);
        EXPECT_EQ(names().size(), count);
        EXPECT_STREQ(dbip()->dbi_title, "kept");
    }
}

TEST_F(Concat, SketchAndDataReferencesAreMapped) {
    {
        DbFile other(dir_.file("prims.g"));
        other.extrusion("e", "sk").dsp("d", "heights");
    }
    // Boxes named sk and heights make both referenced names clash. The references are stored
    // inside the primitives and not in a combination tree, so they need a mapping step of their
    // own.
    rewrite(dir_.file("test.g"), [](DbFile &f) { f.box("sk").box("heights"); });
    EXPECT_EQ(run({"concat", dir_.file("prims.g").c_str()}), GED_OK) << result();
    struct rt_db_internal intern;
    // Has to stop the test on failure, because idb_ptr is dereferenced next. The same intern is
    // reused for d, so it is freed between the two reads.
    ASSERT_GE(rt_db_get_internal(&intern, lookup("e"), dbip(), nullptr), 0);
    EXPECT_STREQ(static_cast<struct rt_extrude_internal *>(intern.idb_ptr)->sketch_name, "1_sk");
    rt_db_free_internal(&intern);
    ASSERT_GE(rt_db_get_internal(&intern, lookup("d"), dbip(), nullptr), 0);
    EXPECT_STREQ(zu_vls_cstr(&static_cast<struct rt_dsp_internal *>(intern.idb_ptr)->dsp_name),
                 "1_heights");
    rt_db_free_internal(&intern);
}

TEST_F(Concat, DatabaseWideOptions) {
    {
        DbFile other(dir_.file("glob.g"));
        other.title("Incoming");
        ASSERT_EQ(db_update_ident(other.dbip(), "Incoming", 25.4), 0);
        ASSERT_EQ(db5_update_attribute("_GLOBAL", "regionid_colortable", "{1 10 255 0 0}",
                                       other.dbip()),
                  0);
    }
    // The three options replace the title, the units and the colour table of the destination. Each
    // is checked below against a value set in glob.g, where 25.4 is the millimetres in an inch.
    EXPECT_EQ(run({"concat", "-t", "-u", "-c", dir_.file("glob.g").c_str()}), GED_OK) << result();
    EXPECT_STREQ(dbip()->dbi_title, "Incoming");
    EXPECT_DOUBLE_EQ(dbip()->dbi_local2base, 25.4);
    struct zu_vls table = ZU_VLS_EMPTY;
    db_mater_to_vls(&table, dbip());
    EXPECT_NE(std::string(zu_vls_cstr(&table)).find("1 10 255 0 0"), std::string::npos);
    zu_vls_free(&table);

    // Without a colour table in the incoming file -c fails before anything is copied.
    EXPECT_EQ(run({"concat", "-c", other_.c_str(), "q"}), GED_ERROR);
    EXPECT_EQ(result(), "concat: Can't get regionid_colortable from " + other_);
    // With the prefix q the incoming a would have become qa, so its absence shows that the import
    // stopped before copying.
    EXPECT_FALSE(exists("qa"));
}

TEST_F(Concat, Refusals) {
    // Captures the log for the whole test; the last refusal writes its message there and not to
    // the result.
    LogCapture log;
    EXPECT_EQ(run({"concat"}), GED_ERROR);
    EXPECT_NE(result().find("[options] file.g [affix]"), std::string::npos);
    // Asking for help with -h returns GED_OK, whereas the bare command above is an error even
    // though it also prints the usage.
    EXPECT_EQ(run({"concat", "-h"}), GED_OK);
    EXPECT_NE(result().find("Use incoming region colortable"), std::string::npos);
    const std::string missing = dir_.file("missing.g");
    EXPECT_EQ(run({"concat", missing.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "concat: Can't open geometry database file " + missing);
    { DbFile old4(dir_.file("old4.g"), 4); }
    EXPECT_EQ(run({"concat", dir_.file("old4.g").c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "concat: databases are incompatible, use tarnwick on " +
                            dir_.file("old4.g") + " first");
    // Not reset afterwards: a different database is opened before the next command.
    gedp_->dbip->dbi_read_only = 1;
    EXPECT_EQ(run({"concat", other_.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");

    open(dir_.file("old4.g"));
    // Drops what the earlier commands and the opening logged, so the exact comparison below sees
    // the message of this one command.
    log.clear();
    EXPECT_EQ(run({"concat", other_.c_str()}), GED_ERROR);
    EXPECT_EQ(log.text(), "ERROR: concat does not support v4 files as import destinations.\n");
}

TEST_F(Concat, DupCountsClashingNames) {
    EXPECT_EQ(run({"dup", other_.c_str()}), GED_OK);
    const std::string r = result();
    // rfind with position 0 tests only the start of the string, so this is a prefix check.
    EXPECT_EQ(r.rfind("\n*** Comparing " + dir_.file("test.g") + " with " + other_ +
                          " for duplicate names\n",
                      0),
              0u);
    EXPECT_NE(r.find("a"), std::string::npos);
    const std::string tail = "\n -----  1 duplicate names found  -----";
    ASSERT_GE(r.size(), tail.size());
    // The total must be the very end of the output. It is 1 because only a is in both files; b and
    // m are not in test.g.
    EXPECT_EQ(r.substr(r.size() - tail.size()), tail);

    // With a prefix the names compared are the prefixed ones.
    rewrite(dir_.file("test.g"), [](DbFile &f) { f.box("pa").box("pb").box("a"); });
    // The incoming names are compared as pa, pb and pm. The first two are in test.g, so the count
    // is 2, and the plain a there no longer matches anything.
    EXPECT_EQ(run({"dup", other_.c_str(), "p"}), GED_OK);
    EXPECT_NE(result().find("  For comparison, all names in " + other_ +
                            " were prefixed with: p\n"),
              std::string::npos);
    EXPECT_NE(result().find("\n -----  2 duplicate names found  -----"), std::string::npos);

    EXPECT_EQ(run({"dup"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: dup file.g prefix");
    EXPECT_EQ(run({"dup", "a", "b", "c"}), GED_ERROR);
    const std::string missing = dir_.file("missing.g");
    EXPECT_EQ(run({"dup", missing.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "dup: Cannot open geometry database file " + missing);
}

// The 15-character prefix is cut to 123456789012. Joined to the incoming ab it gives
// 123456789012ab, the name of the box in the destination, so one duplicate is found; the uncut
// prefix would have matched nothing.
TEST_F(Concat, DupCutsAV4PrefixToTwelveCharacters) {
    {
        DbFile other(dir_.file("o4.g"), 4);
        other.box("ab");
    }
    {
        DbFile dest(dir_.file("d4.g"), 4);
        dest.box("123456789012ab");
    }
    open(dir_.file("d4.g"));
    EXPECT_EQ(run({"dup", dir_.file("o4.g").c_str(), "123456789012345"}), GED_OK);
    EXPECT_NE(result().find("prefixed with: 123456789012\n"), std::string::npos);
    EXPECT_NE(result().find("\n -----  1 duplicate names found  -----"), std::string::npos)
        << result();
}

}  // namespace
}  // namespace dbcmds_test
