// keep and dump.

#include <string>

#include "dbcmds_fixture.h"

namespace dbcmds_test {
namespace {

// The combination g holds r twice, e and d. In turn r holds box, e refers to the sketch sk, and d
// refers to the data object heights. Nothing refers to other, so it shows whether a command copies
// only what is reachable.
class Keep : public DbCmds {
  protected:
    void SetUp() override {
        rewrite(dir_.file("test.g"), [](DbFile &f) {
            f.title("demo").box("box").box("other").comb("r", {"box"}, true);
            // The helpers write sk and heights themselves, which makes eight named objects in all.
            f.extrusion("e", "sk").dsp("d", "heights").comb("g", {"r", "e", "d", "r"});
        });
    }
    // The title is copied into a string before db_close, because the database must not be touched
    // afterwards. A missing title reads as empty, and a file that does not open gives a marker
    // text that fails the comparison visibly.
    std::string title_of(const std::string &path) {
        struct db_i *dbip = db_open(path.c_str(), "r");
        if (!dbip) return "<unopened>";
        db_dirbuild(dbip);
        std::string t = dbip->dbi_title ? dbip->dbi_title : "";
        db_close(dbip);
        return t;
    }
};

TEST_F(Keep, WritesObjectsWithWhatTheyReference) {
    const std::string out = dir_.file("out.g");
    EXPECT_EQ(run({"keep", out.c_str(), "r"}), GED_OK);
    EXPECT_EQ(result(), "");
    // names_in() sorts and leaves out the global object, so expected lists are alphabetical
    // whatever order keep writes in.
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"box", "r"}));
    EXPECT_EQ(title_of(out), "Parts of: demo");

    // Sketches and data objects come along; an object reached twice is written once.
    const std::string all = dir_.file("all.g");
    EXPECT_EQ(run({"keep", all.c_str(), "g"}), GED_OK);
    // Seven of the eight objects arrive; other stays behind because nothing below g refers to it.
    EXPECT_EQ(names_in(all), (std::vector<std::string>{"box", "d", "e", "g", "heights", "r", "sk"}));

    const std::string flat = dir_.file("out2.g");
    // With -R only the named objects are written, so box is left out although r refers to it.
    EXPECT_EQ(run({"keep", "-R", flat.c_str(), "r"}), GED_OK);
    EXPECT_EQ(names_in(flat), std::vector<std::string>{"r"});

    // The open database is left as it was, reference counts included.
    EXPECT_EQ(lookup("r")->d_nref, 2);
    EXPECT_EQ(lookup("box")->d_nref, 1);
}

TEST_F(Keep, AppendsToAFileOfTheSameFormat) {
    const std::string out = dir_.file("out.g");
    {
        DbFile f(out);
        f.title("Parts of: earlier").box("mine");
    }
    // The open database's title already starts with the prefix that keep adds, which sets up the
    // check that it is not doubled.
    EXPECT_EQ(run({"title", "Parts of: earlier"}), GED_OK);
    EXPECT_EQ(run({"keep", out.c_str(), "other"}), GED_OK);
    EXPECT_EQ(result(), "keep:  Appending to '" + out + "'\n");
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"mine", "other"}));
    // Not prefixed a second time.
    EXPECT_EQ(title_of(out), "Parts of: earlier");

    { DbFile old4(dir_.file("old4.g"), 4); }
    // The open database is version 5 and the target version 4, so appending is refused with a
    // message naming both files.
    EXPECT_EQ(run({"keep", dir_.file("old4.g").c_str(), "r"}), GED_ERROR);
    EXPECT_EQ(result(), "keep: File format mismatch between '" + dir_.file("old4.g") + "' and '" +
                            dir_.file("test.g") + "'\n");
}

TEST_F(Keep, CyclicTreeEnds) {
    // loop1 holds loop2, which holds loop1 again.
    rewrite(dir_.file("test.g"), [](DbFile &f) {
        // Members are given by name, so loop1 can refer to loop2 before that is written. A walk
        // without a guard would go round loop1, loop2, loop1 without end.
        f.box("box").comb("loop1", {"box", "loop2"}).comb("loop2", {"loop1"});
    });
    const std::string out = dir_.file("loop.g");
    EXPECT_EQ(run({"keep", out.c_str(), "loop1"}), GED_OK);
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"box", "loop1", "loop2"}));
}

TEST_F(Keep, Refusals) {
    struct Case {
        const char *name;
        std::vector<const char *> words;
        // The expected return code: a command given alone answers GED_HELP, while wrong words
        // answer GED_ERROR.
        int flags;
        std::string out;
    };
    const Case cases[] = {
        {"alone", {"keep"}, GED_HELP, "Usage: keep [-R] file object(s)"},
        {"no objects", {"keep", "x.g"}, GED_ERROR,
         "ERROR: missing file or object names\nUsage: keep [-R] file object(s)"},
        {"bad option", {"keep", "-q", "x.g", "r"}, GED_ERROR, "Unrecognized option - q"},
        {"dump alone", {"dump"}, GED_HELP, "Usage: dump file.g"},
        {"dump extra", {"dump", "f.g", "extra"}, GED_ERROR, "Usage: dump file.g"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.words), c.flags);
        EXPECT_EQ(result(), c.out);
    }
    // The open database's own file is never written through a second handle.
    const std::string self = dir_.file("test.g");
    // Only the refusal is checked, not its wording. After closedb the file is read afresh and must
    // still list all eight objects.
    EXPECT_EQ(run({"keep", self.c_str(), "r"}), GED_ERROR);
    EXPECT_EQ(run({"dump", self.c_str()}), GED_ERROR);
    EXPECT_TRUE(exists("g"));
    run({"closedb"});
    EXPECT_EQ(names_in(self), (std::vector<std::string>{"box", "d", "e", "g", "heights", "other", "r", "sk"}));
}

TEST_F(Keep, DumpWritesTheWholeDatabase) {
    const std::string out = dir_.file("f.g");
    gedp_->dbip->dbi_read_only = 1;  // nothing of the open database changes
    EXPECT_EQ(run({"dump", out.c_str()}), GED_OK);
    gedp_->dbip->dbi_read_only = 0;
    EXPECT_EQ(names_in(out), (std::vector<std::string>{"box", "d", "e", "g", "heights", "other", "r", "sk"}));
    // Unlike keep, dump copies the title without the "Parts of: " prefix.
    EXPECT_EQ(title_of(out), "demo");
    // The folder in this path does not exist, so the file cannot be created.
    const std::string bad = dir_.file("nodir/f.g");
    EXPECT_EQ(run({"dump", bad.c_str()}), GED_ERROR);
    EXPECT_EQ(result(), "dump: " + bad + ": cannot create");
}

}  // namespace
}  // namespace dbcmds_test
