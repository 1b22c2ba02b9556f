// db, find, version, dbip, title and units.

#include <cstdio>
#include <string>

#include "../drawing_fixture.h"
#include "dbcmds_fixture.h"

namespace dbcmds_test {
namespace {

// Gives the find tests a set of references to count: c1 holds x twice, c2 holds y and x, and h
// holds x but is marked hidden.
class Db : public DbCmds {
  protected:
    void SetUp() override {
        {
            DbFile f(dir_.file("test.g"));
            f.box("x").box("y").comb("c1", {"x", "x"}).comb("c2", {"y", "x"}).comb("h", {"x"});
        }
        open(dir_.file("test.g"));
        // The flag is set on the directory entry of the open database, so this has to come after
        // the open. A reopened file gets new entries.
        lookup("h")->d_flags |= RT_DIR_HIDDEN;
    }
};

// Joins the words it is called with by single spaces and appends the line to the vector behind
// data, which must be a std::vector of std::string. Returning 0 lets the calling command report
// GED_OK.
int record_clbk(int argc, const char *argv[], struct ged *, void *data) {
    auto *seen = static_cast<std::vector<std::string> *>(data);
    std::string line;
    for (int k = 0; k < argc; ++k) line += std::string(k ? " " : "") + argv[k];
    seen->push_back(line);
    return 0;
}

TEST_F(Db, AloneAndHelpListTheSubcommands) {
    EXPECT_EQ(run({"db"}), GED_HELP);
    const std::string help = result();
    for (const char *s : {"[options] subcommand [args]", "run the libgeocmd 'ls' database command",
                          "run the libgeocmd 'closedb' database command",
                          "list combinations that reference specified objects",
                          "report the open database format version"})
        EXPECT_NE(help.find(s), std::string::npos) << s;
    // The word help without a name prints the same text as db alone; with a name it prints only
    // that subcommand.
    EXPECT_EQ(run({"db", "help"}), GED_HELP);
    EXPECT_EQ(result(), help);
    EXPECT_EQ(run({"db", "help", "ls"}), GED_HELP);
    EXPECT_EQ(result(), "db ls [args]\nrun the libgeocmd 'ls' database command\n");
    // The option -h works like the word help. The subcommand open stands for the command opendb,
    // so the two names differ in the text.
    EXPECT_EQ(run({"db", "-h", "open"}), GED_HELP);
    EXPECT_EQ(result(), "db open [args]\nrun the libgeocmd 'opendb' database command\n");
}

TEST_F(Db, ForwardersRunTheirCommand) {
    std::vector<std::string> seen;
    ASSERT_EQ(ged_clbk_set(gedp_, "closedb", -1, record_clbk, &seen), GED_OK);
    EXPECT_EQ(run({"db", "close"}), GED_OK);
    ASSERT_EQ(seen.size(), 1u);
    // The forwarder replaces the words "db close" by the name of the command it runs, so the
    // callback sees a plain closedb.
    EXPECT_EQ(seen[0], "closedb");
    EXPECT_EQ(gedp_->dbip, nullptr);

    EXPECT_EQ(run({"db", "open", dir_.file("test.g").c_str()}), GED_OK);
    ASSERT_NE(gedp_->dbip, nullptr);
    // Asks for the purpose line only, so no object names are listed even though a database is
    // open.
    EXPECT_EQ(run({"db", "ls", "--print-purpose"}), GED_OK);
    EXPECT_EQ(result(), "run the libgeocmd 'ls' database command\n");
    // A forwarder hands on the flags of the command it runs.
    EXPECT_EQ(run({"db", "title", "New"}), GED_OK);
    // Read back through the plain command, which shows that the forwarded one changed the same
    // database.
    EXPECT_EQ(run({"title"}), GED_OK);
    EXPECT_EQ(result(), "New");
    // Without arguments keep asks for help, and db returns that flag unchanged.
    EXPECT_EQ(run({"db", "keep"}), GED_HELP);
}

TEST_F(Db, UnknownSubcommand) {
    // Both flags are set together, so a caller can tell an unknown subcommand from one that ran
    // and failed. The message is followed by the full list of subcommands.
    EXPECT_EQ(run({"db", "nosuch"}), GED_ERROR | GED_UNKNOWN);
    EXPECT_EQ(result().rfind("db: unknown subcommand 'nosuch'\n", 0), 0u);
    EXPECT_NE(result().find("run the libgeocmd 'ls' database command"), std::string::npos);
    // Words before the subcommand that are not options make the line unknown too.
    EXPECT_EQ(run({"db", "stray", "ls"}), GED_ERROR | GED_UNKNOWN);

    // A during-execution callback registered for db takes such lines instead.
    std::vector<std::string> seen;
    // The 0 selects the callback that runs during the command, in contrast to the -1 used for
    // closedb above.
    ASSERT_EQ(ged_clbk_set(gedp_, "db", 0, record_clbk, &seen), GED_OK);
    EXPECT_EQ(run({"db", "nosuch", "a"}), GED_OK);
    ASSERT_EQ(seen.size(), 1u);
    // The callback receives the whole line including db itself, and its return value replaces the
    // error.
    EXPECT_EQ(seen[0], "db nosuch a");
}

TEST_F(Db, FindListsReferencingCombinations) {
    EXPECT_EQ(run({"db", "find", "x"}), GED_OK);
    std::string r = result();
    // c1 holds x twice, c2 once; the hidden h is left out without -a.
    EXPECT_NE(r.find("c1 c1 "), std::string::npos);
    EXPECT_NE(r.find("c2 "), std::string::npos);
    EXPECT_EQ(r.find("h "), std::string::npos);
    // The order of c1 and c2 is left open, so each is searched for by itself and the total length
    // rules out further names: "c1 c1 c2 " is 9 characters.
    EXPECT_EQ(r.size(), std::string("c1 c1 c2 ").size());
    EXPECT_EQ(run({"db", "find", "-a", "x"}), GED_OK);
    EXPECT_NE(result().find("h "), std::string::npos);
    EXPECT_EQ(run({"db", "find", "y"}), GED_OK);
    EXPECT_EQ(result(), "c2 ");
    EXPECT_EQ(run({"db", "find"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: db find [-a] <objects>");
    EXPECT_EQ(run({"db", "find", "-q", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Unrecognized option - q");

    LogCapture log;
    EXPECT_EQ(run({"dbfind", "y"}), GED_OK);
    // The deprecated name gives the same result as db find; the warning goes to the log only, so
    // callers that parse the result are not disturbed.
    EXPECT_EQ(result(), "c2 ");
    EXPECT_NE(log.text().find("WARNING: top-level 'dbfind' is deprecated and will be removed in a "
                              "future release - use 'db find' instead.\n"),
              std::string::npos);
    EXPECT_EQ(run({"find"}), GED_HELP);
    EXPECT_EQ(result(), "Usage: find <objects>");
}

TEST_F(Db, FindWalksThroughUnaryNodes) {
    // neg = y u (not x): a complement node is walked through to its member.
    struct rt_db_internal intern;
    RT_DB_INTERNAL_INIT(&intern);
    // Built by hand because the DbFile helper used in SetUp takes only a list of member names,
    // which cannot express a NOT node.
    auto *c = static_cast<struct rt_comb_internal *>(
        zu_malloc(sizeof(struct rt_comb_internal), "rt_comb_internal"));
    rt_comb_internal_init(c);
    // A NOT node has only a left operand, so its right side is null and a walk must not follow it.
    c->tree = node(OP_UNION, leaf("y"), node(OP_NOT, leaf("x"), nullptr));
    intern.idb_major_type = 1;
    intern.idb_minor_type = ID_COMBINATION;
    intern.idb_functab = &OBJ[ID_COMBINATION];
    intern.idb_ptr = c;
    ASSERT_EQ(wdb_put_internal(wdb_dbopen(dbip(), RT_WDB_TYPE_DB_DISK), "neg", &intern, 1.0), 0);
    EXPECT_EQ(run({"db", "find", "y"}), GED_OK);
    const std::string r = result();
    EXPECT_TRUE(r == "c2 neg " || r == "neg c2 ") << r;  // bucket order
    const std::string out = dir_.file("neg.g");
    EXPECT_EQ(run({"keep", out.c_str(), "neg"}), GED_OK);
    // x hangs only below the NOT node of neg, so its presence in the new file shows that keep
    // walked through that node as well.
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"neg", "x", "y"}));
}

TEST_F(Db, VersionAndAddress) {
    EXPECT_EQ(run({"db", "version"}), GED_OK);
    EXPECT_EQ(result(), "5");
    EXPECT_EQ(run({"db", "version", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: db version");
    {
        // The block ends the capture right after the deprecated call. The log is compared as a
        // whole, so this warning has to be the only thing logged.
        LogCapture log;
        EXPECT_EQ(run({"version"}), GED_OK);
        EXPECT_EQ(result(), "5");
        EXPECT_EQ(log.text(), "WARNING: top-level 'version' is deprecated and will be removed in a "
                              "future release - use 'db version' instead.\n");
    }
    EXPECT_EQ(run({"dbversion", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Usage: dbversion");

    char addr[64];
    // The command prints the address of the open database record as text. The expected text is
    // made with %p in the same process, which gives it the same form.
    std::snprintf(addr, sizeof(addr), "%p", static_cast<void *>(gedp_->dbip));
    for (const char *name : {"dbip", "get_dbip"}) {
        EXPECT_EQ(run({name}), GED_OK);
        EXPECT_EQ(result(), addr);
        EXPECT_EQ(run({name, "x"}), GED_ERROR);
        EXPECT_EQ(result(), std::string("Usage: ") + name);
    }

    // Closing the database makes the version query fail with a message in place of a number.
    run({"closedb"});
    EXPECT_EQ(run({"db", "version"}), GED_ERROR);
    EXPECT_EQ(result(), "A database is not open!");
}

// Starts each test from a newly created database, so title and units begin at their defaults, with
// millimetres as the unit.
class Props : public DbCmds {
  protected:
    void SetUp() override { open_new(); }
};

TEST_F(Props, Title) {
    // The words are joined by one space, so a title needs no quoting.
    EXPECT_EQ(run({"title", "My", "model"}), GED_OK);
    EXPECT_EQ(result(), "");
    EXPECT_EQ(run({"title"}), GED_OK);
    EXPECT_EQ(result(), "My model");
    // Stored in the file, not only in the record.
    const std::string path = dir_.file("test.g");
    // Closing and opening again forces the title to be read from the file and not from the record
    // in memory.
    run({"closedb"});
    open(path);
    EXPECT_EQ(run({"title"}), GED_OK);
    EXPECT_EQ(result(), "My model");

    gedp_->dbip->dbi_read_only = 1;
    EXPECT_EQ(run({"title", "x"}), GED_ERROR);
    EXPECT_EQ(result(), "Sorry, this database is READ-ONLY.");
    gedp_->dbip->dbi_read_only = 0;
}

TEST_F(Props, Units) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        int flags;
        std::string out;
    };
    // The rows run in order on one database and build on each other: "after inch" expects the unit
    // set by the row before it, and the last row leaves metres for the checks below. A size of
    // zero is refused with the same message as an unknown unit.
    const Case cases[] = {
        {"current", {"units"}, GED_OK, "You are editing in 'mm'.  1 mm = 1 mm \n"},
        {"short", {"units", "-s"}, GED_OK, "mm"},
        {"inch", {"units", "1in"}, GED_OK, "You are now editing in 'in'.  1 in = 25.4 mm \n"},
        {"after inch", {"units"}, GED_OK, "You are editing in 'in'.  1 in = 25.4 mm \n"},
        {"bad", {"units", "zz"}, GED_ERROR,
         "zz: unrecognized unit\nvalid units: <um|mm|cm|m|km|in|ft|yd|mi>\n"},
        {"zero", {"units", "0mm"}, GED_ERROR,
         "0mm: unrecognized unit\nvalid units: <um|mm|cm|m|km|in|ft|yd|mi>\n"},
        {"too many", {"units", "a", "b"}, GED_ERROR, "Usage: units [-s] [mm|cm|m|in|ft|...]"},
        {"back to m", {"units", "m"}, GED_OK, "You are now editing in 'm'.  1 m = 1000 mm \n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), c.flags);
        EXPECT_EQ(result(), c.out);
    }
    EXPECT_EQ(run({"units", "-t"}), GED_OK);
    EXPECT_NE(result().find("in"), std::string::npos);
    // The state after the last row: 1 m is 1000 mm, and the factor back is the inverse, 0.001.
    EXPECT_DOUBLE_EQ(gedp_->dbip->dbi_local2base, 1000.0);
    EXPECT_DOUBLE_EQ(gedp_->dbip->dbi_base2local, 0.001);
}

// The names are run without arguments, and find would otherwise answer with its usage and
// GED_HELP. Getting this error instead shows that the check for an open database comes before the
// check of the arguments.
TEST_F(Props, NoDatabase) {
    run({"closedb"});
    for (const char *name : {"title", "units", "dbversion", "dbip", "find"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run({name}), GED_ERROR);
        EXPECT_EQ(result(), "A database is not open!");
    }
}

}  // namespace
}  // namespace dbcmds_test
