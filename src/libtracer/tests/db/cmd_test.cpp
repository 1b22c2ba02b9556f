// Reading text commands, dispatching them, and the color, put, title and units commands.

#include <gtest/gtest.h>
#include <stdio.h>
#include <tracer/cmd.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/material.h>
#include <tracer/mem.h>
#include <tracer/v4.h>
#include <tracer/wdb.h>
#include <zu/avs.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "db_fixture.h"

namespace {

// Collects commands until rt_read_cmd returns null. That happens at the end of the input but also
// at an empty command, so the text after one is not read. The caller owns each returned string,
// hence the zu_free after copying it.
std::vector<std::string> read_all(const std::string &text) {
    std::vector<std::string> out;
    // The explicit size carries a NUL inside the text through to the reader. The stream is opened
    // for reading, so the cast does not lead to a write into the string.
    FILE *fp = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
    char *cmd;
    while ((cmd = rt_read_cmd(fp)) != nullptr) {
        out.push_back(cmd);
        zu_free(cmd, "test command");
    }
    fclose(fp);
    return out;
}

TEST(ReadCmd, CommentsEscapesAndContinuations) {
    struct Case {
        const char *name;
        std::string input;
        std::vector<std::string> want;
    };
    // An unescaped newline inside a command turns into a space: the newline and two spaces in "set
    // a\n  b" give three spaces. An escaped newline stays a newline. A comment swallows its own
    // newline, so "ab#x\ncd" joins to abcd. The last command needs no semicolon, as next shows.
    // The NUL case gives the length 6 because a plain literal would stop at the NUL.
    const Case cases[] = {
        {"comment after space keeps the space", "ab #note\ncd;", {"ab cd"}},
        {"comment drops its newline", "ab#x\ncd;", {"abcd"}},
        {"escaped semicolon", "a \\;b;", {"a ;b"}},
        {"escaped letter and backslash", "\\q\\\\x;", {"q\\x"}},
        {"escaped newline and hash stay", "a\\\nb\\#c;", {"a\nb#c"}},
        {"newline continues the command", "set a\n  b;next", {"set a   b", "next"}},
        {"leading space and escaped space skipped", " \n\t\\ x y;", {"x y"}},
        {"white space only", "  \n \n", {}},
        {"empty command ends the loop", "x;;y;", {"x"}},
        {"comment at end of input", "a;# trailing", {"a"}},
        {"NUL ends a command", std::string("ab\0cd;", 6), {"ab", "cd"}},
        {"backslash at end of input", "ab\\", {"ab"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_all(c.input), c.want);
    }
}

// The returned string must be as long as the command requires; none of the 1000 characters may be
// cut or split into a second command.
TEST(ReadCmd, LongCommandComesBackWhole) {
    std::string word(1000, 'w');
    EXPECT_EQ(read_all(word + ";"), std::vector<std::string>{word});
}

// Records the words of the last handler call.
std::vector<std::string> g_words;
int g_calls = 0;
// Returns 7 because rt_do_cmd itself gives 0 for a blank line and -1 for its own errors; a 7
// therefore shows that the handler's result was passed on. The words are copied, so the checks do
// not depend on how long argv lives.
int record(int argc, const char **argv) {
    g_calls++;
    g_words.assign(argv, argv + argc);
    return 7;
}

// The two numbers are the least and greatest count of words, with the command name included, and
// -1 means no upper limit. So "a 1 2" is three words and exceeds the 2 allowed, while "many" alone
// falls short of 2. The row with a null name ends the table.
const rt_cmdtab kTable[] = {
    {"a", "[x]", "the a command", record, 1, 2},
    {"ab", "", "never reached: a matches first", record, 1, -1},
    {"many", "x y ...", "two or more", record, 2, -1},
    {nullptr, nullptr, nullptr, nullptr, 0, 0},
};

TEST(DoCmd, DispatchesAndChecksWordCounts) {
    struct Case {
        const char *name;
        const char *line;
        int ret;
        std::vector<std::string> words;  // of the handler call, when there is one
        const char *log;
    };
    // A line that starts with a brace is read as a list and must hold exactly one element, whose
    // contents become the command: "{a b}" runs a with b. Otherwise words are split at white
    // space, and extra spaces do not count. A blank line succeeds without a handler call. Usage
    // errors show the row's argument text and help.
    const Case cases[] = {
        {"braced single element", "{a b}", 7, {"a", "b"}, ""},
        {"braced two elements", "{a} {b}", -1, {}, "rt_do_cmd:  invalid input {a} {b}\n"},
        {"braced malformed", "{a b", -1, {}, "rt_do_cmd:  invalid input {a b\n"},
        {"plain", "  a   x ", 7, {"a", "x"}, ""},
        {"no words", "   ", 0, {}, ""},
        {"unknown", "zz 1", -1, {}, "rt_do_cmd(zz):  command not found\n"},
        {"prefix is not a match", "ma 1 2", -1, {}, "rt_do_cmd(ma):  command not found\n"},
        {"too many", "a 1 2", -1, {}, "rt_do_cmd Usage: a [x]\n\tthe a command\n"},
        {"too few", "many", -1, {}, "rt_do_cmd Usage: many x y ...\n\ttwo or more\n"},
        {"no maximum",
         "many 1 2 3 4 5 6 7 8 9",
         7,
         {"many", "1", "2", "3", "4", "5", "6", "7", "8", "9"},
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The record is global and shared by the cases, so it must be cleared first or a row that
        // expects no call would see the words of the one before.
        g_calls = 0;
        g_words.clear();
        DbLogCapture log;
        EXPECT_EQ(rt_do_cmd(nullptr, c.line, kTable), c.ret);
        EXPECT_EQ(log.text(), c.log);
        // A handler call has at least the command name among its words, so an empty list can stand
        // for no call.
        EXPECT_EQ(g_calls, c.words.empty() ? 0 : 1);
        EXPECT_EQ(g_words, c.words);
    }
}

// A null instance is accepted in the test above, but one that is given must start with the right
// magic number. The message shows the expected and the found value; its brackets are escaped
// because the text is matched as a pattern.
TEST(DoCmdDeath, WrongInstanceMagicIsFatal) {
    uint64_t fake[4] = {0x12345678u, 0, 0, 0};
    EXPECT_EXIT(rt_do_cmd(reinterpret_cast<rt_i *>(fake), "a", kTable), testing::ExitedWithCode(12),
                "s/b struct rt_i\\(x99101658\\), was .*\\(x12345678\\)");
}

// An in-memory v5 database released at the end of the test.
struct MemDb {
    // The struct owns the handle and closes it in the destructor. A copy would close the same
    // database a second time, so use it in place.
    db_i *dbip = db_create_inmem();
    ~MemDb() { db_close(dbip); }
};

// Reads the attribute back from the stored _GLOBAL object and not from the fields of db_i, so a
// test sees whether a command really wrote its change. The two bracketed texts tell a missing
// object from an attribute that is absent or could not be read.
std::string global_attr(db_i *dbip, const char *name) {
    directory *dp = db_lookup(dbip, "_GLOBAL", 0);
    if (!dp) return "<no _GLOBAL>";
    zu_attribute_value_set avs;
    // Done before the read so that the set can be freed at the end whether or not the read
    // succeeds.
    zu_avs_init_empty(&avs);
    std::string out = "<missing>";
    if (db5_get_attributes(dbip, &avs, dp) == 0) {
        const char *v = zu_avs_get(&avs, name);
        // The text is copied here because the set is freed before the function returns.
        if (v) out = v;
    }
    zu_avs_free(&avs);
    return out;
}

// Owns the output string of a command. Tests use a new one where the output of one call must not
// mix with that of another.
struct Result {
    zu_vls v;
    Result() { zu_vls_init(&v); }
    ~Result() { zu_vls_free(&v); }
    std::string str() const { return zu_vls_cstr(&v); }
};

TEST(CmdColor, StoresEntryInTableAndGlobal) {
    MemDb db;
    ASSERT_NE(db.dbip, nullptr);
    Result r;
    // After the name come the low and high region numbers, then red, green and blue. The command
    // must update both the table in memory and the stored attribute.
    const char *argv[] = {"color", "1", "10", "300", "0", "0"};
    EXPECT_EQ(rt_cmd_color(&r.v, db.dbip, 6, argv), 0);
    EXPECT_EQ(r.str(), "");
    const mater *mp = db.dbip->i->dbi_materials;
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(mp->low, 1);
    EXPECT_EQ(mp->high, 10);
    EXPECT_EQ(mp->r, 44);  // 300 kept to its low 8 bits
    EXPECT_EQ(mp->g, 0);
    EXPECT_EQ(mp->b, 0);
    EXPECT_EQ(mp->next, nullptr);
    zu_vls text;
    zu_vls_init(&text);
    // The expected attribute is generated from the table in memory, so the check is that both hold
    // the same entry, without fixing the text format here.
    db_mater_to_vls(&text, db.dbip);
    EXPECT_EQ(global_attr(db.dbip, "regionid_colortable"), zu_vls_cstr(&text));
    zu_vls_free(&text);
}

TEST(CmdColor, RefusesBadWords) {
    struct Case {
        const char *name;
        std::vector<const char *> argv;
        bool read_only;
        const char *msg;
    };
    // A wrong number of words returns 1 without a message; the other refusals name their reason.
    // The read-only row has otherwise valid words, so the flag alone must stop it.
    const Case cases[] = {
        {"three words", {"color", "1", "2"}, false, ""},
        {"wrong command",
         {"colour", "1", "2", "3", "4", "5"},
         false,
         "rt_cmd_color: incorrect command found: colour\n"},
        {"-e", {"color", "-e"}, false, "rt_cmd_color: -e option is unsupported\n"},
        {"other option", {"color", "-x"}, false, "rt_cmd_color: unknown option: -x\n"},
        {"read-only",
         {"color", "1", "2", "3", "4", "5"},
         true,
         "rt_cmd_color: database is read-only\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemDb db;
        // Set after creation, since the database has to be written to while it is being set up.
        db.dbip->dbi_read_only = c.read_only;
        Result r;
        // The words are stored as const pointers in a const vector, while the command takes a
        // plain const char **, hence the cast.
        EXPECT_EQ(rt_cmd_color(&r.v, db.dbip, (int)c.argv.size(),
                               const_cast<const char **>(c.argv.data())),
                  1);
        EXPECT_EQ(r.str(), c.msg);
        EXPECT_EQ(db.dbip->i->dbi_materials, nullptr);
        // The same refusal is repeated without an output string: the status must still be 1 and
        // the null pointer must not be written through.
        EXPECT_EQ(rt_cmd_color(nullptr, db.dbip, (int)c.argv.size(),
                               const_cast<const char **>(c.argv.data())),
                  1);
    }
}

TEST(CmdTitle, ShowsAndSetsTitle) {
    MemDb db;
    Result r;
    // The words after the command are joined with single spaces to form the title, so it needs no
    // quoting. With no words after it the command shows the title instead.
    const char *set[] = {"title", "My", "new", "model"};
    EXPECT_EQ(rt_cmd_title(&r.v, db.dbip, 4, set), 0);
    EXPECT_STREQ(db.dbip->dbi_title, "My new model");
    // The title lives in two places, the open handle and the stored _GLOBAL object, and both must
    // change.
    EXPECT_EQ(global_attr(db.dbip, "title"), "My new model");
    const char *show[] = {"title"};
    EXPECT_EQ(rt_cmd_title(&r.v, db.dbip, 1, show), 0);
    EXPECT_EQ(r.str(), "My new model");

    Result bad;
    const char *wrong[] = {"titel", "x"};
    EXPECT_EQ(rt_cmd_title(&bad.v, db.dbip, 2, wrong), 1);
    EXPECT_EQ(bad.str(), "rt_cmd_title: incorrect command found: titel\n");

    Result ro;
    // The flag is set on the database that has just accepted the same words, so the refusal can
    // only be due to the flag.
    db.dbip->dbi_read_only = 1;
    EXPECT_EQ(rt_cmd_title(&ro.v, db.dbip, 4, set), 1);
    EXPECT_EQ(ro.str(), "rt_cmd_title: database is read-only\n");
}

TEST(CmdUnits, SetsAndReportsUnits) {
    MemDb db;
    // A copy, because the command stores the title again and the comparison must not depend on the
    // old pointer.
    std::string title = db.dbip->dbi_title;
    Result r;
    const char *cm[] = {"units", "cm"};
    EXPECT_EQ(rt_cmd_units(&r.v, db.dbip, 2, cm), 0);
    // The title is stored again with the new units and stays as it was.
    EXPECT_EQ(db.dbip->dbi_title, title);
    EXPECT_EQ(global_attr(db.dbip, "title"), title);
    // Base units are millimetres: local2base is 10 for cm, and base2local is its inverse, 0.1.
    EXPECT_DOUBLE_EQ(db.dbip->dbi_local2base, 10.0);
    EXPECT_DOUBLE_EQ(db.dbip->dbi_base2local, 0.1);
    EXPECT_EQ(r.str(), "You are now editing in 'cm'.  1 cm = 10 mm \n");
    // The stored attribute is the number of millimetres per unit and not the unit's name. It is
    // parsed so that the way the number is written does not matter.
    EXPECT_DOUBLE_EQ(atof(global_attr(db.dbip, "units").c_str()), 10.0);

    Result s;
    // With -s the reply is just the unit's name, without the sentence. The plain form below says
    // "are editing", where a change of units says "are now editing".
    const char *dash_s[] = {"units", "-s"};
    EXPECT_EQ(rt_cmd_units(&s.v, db.dbip, 2, dash_s), 0);
    EXPECT_EQ(s.str(), "cm");

    Result show;
    const char *one[] = {"units"};
    EXPECT_EQ(rt_cmd_units(&show.v, db.dbip, 1, one), 0);
    EXPECT_EQ(show.str(), "You are editing in 'cm'.  1 cm = 10 mm \n");

    Result t;
    const char *dash_t[] = {"units", "-t"};
    EXPECT_EQ(rt_cmd_units(&t.v, db.dbip, 2, dash_t), 0);
    // Looks for one known unit in the list, leaving its layout and other entries open.
    EXPECT_NE(t.str().find("mm"), std::string::npos);
}

TEST(CmdUnits, RefusesBadUnitsAndWords) {
    struct Case {
        const char *name;
        std::vector<const char *> argv;
        bool read_only;
        const char *msg;
    };
    // An unknown unit is answered with the list of valid names. As with color, too many words
    // return 1 without a message.
    const Case cases[] = {
        {"unknown unit",
         {"units", "xyz"},
         false,
         "xyz: unrecognized unit\nvalid units: <um|mm|cm|m|km|in|ft|yd|mi>\n"},
        {"read-only", {"units", "cm"}, true, "rt_cmd_units: database is read-only\n"},
        {"three words", {"units", "cm", "mm"}, false, ""},
        {"wrong command", {"unit", "cm"}, false, "rt_cmd_units: incorrect command found: unit\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemDb db;
        db.dbip->dbi_read_only = c.read_only;
        double before = db.dbip->dbi_local2base;
        Result r;
        EXPECT_EQ(rt_cmd_units(&r.v, db.dbip, (int)c.argv.size(),
                               const_cast<const char **>(c.argv.data())),
                  1);
        EXPECT_EQ(r.str(), c.msg);
        // Exact comparison is right here, as the factor must not have been touched at all, not
        // even computed again.
        EXPECT_EQ(db.dbip->dbi_local2base, before);
    }
}

TEST(CmdPut, RefusesBadWords) {
    struct Case {
        const char *name;
        std::vector<const char *> argv;
        bool read_only;
        const char *msg;
    };
    // The type word is put into lower case and cut to 15 characters before it is looked up, and
    // the message shows that form: the 20 letters A to T come back as a to o. The name _GLOBAL is
    // taken even in a new database, so it serves as the existing object.
    const Case cases[] = {
        {"wrong command",
         {"putt", "x", "comb"},
         false,
         "rt_cmd_put: incorrect command found: putt\n"},
        {"existing name", {"put", "_GLOBAL", "comb"}, false, "rt_cmd_put: _GLOBAL already exists"},
        {"unknown type",
         {"put", "x", "Widget"},
         false,
         "rt_cmd_put: widget is an unknown object type."},
        {"type cut to 15",
         {"put", "x", "ABCDEFGHIJKLMNOPQRST"},
         false,
         "rt_cmd_put: abcdefghijklmno is an unknown object type."},
        {"too few words", {"put", "x"}, false, ""},
        {"read-only", {"put", "x", "comb"}, true, "rt_cmd_put: database is read-only\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemDb db;
        db.dbip->dbi_read_only = c.read_only;
        rt_wdb *wdbp = wdb_dbopen(db.dbip, RT_WDB_TYPE_DB_INMEM);
        ASSERT_NE(wdbp, nullptr);
        Result r;
        EXPECT_EQ(
            rt_cmd_put(&r.v, wdbp, (int)c.argv.size(), const_cast<const char **>(c.argv.data())),
            1);
        EXPECT_EQ(r.str(), c.msg);
        // A refusal must leave no entry for the new name.
        EXPECT_EQ(db_lookup(db.dbip, "x", 0), nullptr);
    }
}

}  // namespace

namespace {

// The colour records ('m') of a v4 file: (low, high, r, g, b) each.
std::vector<std::vector<int>> v4_colour_records(const Bytes &file) {
    std::vector<std::vector<int>> out;
    // Records are read in steps of 128 bytes, and a shorter rest at the end is ignored, which
    // keeps the offsets up to 8 in range. A step counts as a colour when its first byte is m, so
    // this suits files without data blocks that could start with that byte by chance.
    for (size_t off = 0; off + 128 <= file.size(); off += 128) {
        if (file[off] != 'm') continue;
        int16_t low, high;
        // The region numbers are 16-bit values in host order at offsets 2 and 4. Copying them
        // avoids reading through a misaligned pointer.
        memcpy(&low, &file[off + 2], 2);
        memcpy(&high, &file[off + 4], 2);
        out.push_back({low, high, file[off + 6], file[off + 7], file[off + 8]});
    }
    return out;
}

TEST(CmdColorV4, WritesColourRecords) {
    ScratchDir dir;
    std::string path = dir.path("old.g");
    FILE *fp = fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // The file starts out with nothing but the v4 header record, which makes db_open treat it as
    // version 4; the ASSERT on db_version below makes sure that path is the one tested.
    ASSERT_EQ(db_fwrite_ident(fp, "old", 1.0), 0);
    fclose(fp);
    db_i *dbip = db_open(path.c_str(), "rw");
    ASSERT_NE(dbip, nullptr);
    ASSERT_EQ(db_dirbuild(dbip), 0);
    ASSERT_EQ(db_version(dbip), 4);

    Result r;
    const char *first[] = {"color", "1", "10", "255", "0", "0"};
    EXPECT_EQ(rt_cmd_color(&r.v, dbip, 6, first), 0);
    const char *second[] = {"color", "20", "30", "0", "0", "300"};
    EXPECT_EQ(rt_cmd_color(&r.v, dbip, 6, second), 0);
    EXPECT_EQ(r.str(), "");
    // Offset 0 belongs to the header record, so a non-zero address means the entry has been given
    // a place of its own in the file. The check on the file below covers the case of an empty
    // list, which this loop would let through.
    for (const mater *mp = dbip->i->dbi_materials; mp; mp = mp->next) EXPECT_NE(mp->file_addr, 0);
    // The file is read again by name, so pending changes must reach it first.
    db_sync(dbip);
    // The records stand in the order of the commands, and 300 is stored as 44, its low 8 bits,
    // just as in the v5 table.
    const std::vector<std::vector<int>> want = {{1, 10, 255, 0, 0}, {20, 30, 0, 0, 44}};
    EXPECT_EQ(v4_colour_records(read_file(path)), want);
    db_close(dbip);
}

}  // namespace

namespace {

TEST(CmdPutWrite, CreatesObjectFromAttributeWords) {
    MemDb db;
    rt_wdb *wdbp = wdb_dbopen(db.dbip, RT_WDB_TYPE_DB_INMEM);
    Result r;
    // After the object name and type come pairs of attribute and value. ID 5 and N 2 end up in the
    // fields id and type of the record, which is read back from the database to prove that they
    // were stored.
    const char *words[] = {"put", "k1", "CONSTRNT", "ID", "5", "N", "2"};
    EXPECT_EQ(rt_cmd_put(&r.v, wdbp, 7, words), 0);
    // Looks just for the command's error prefix, so other text in the output does not fail the
    // test.
    EXPECT_EQ(r.str().find("rt_cmd_put"), std::string::npos);
    directory *dp = db_lookup(db.dbip, "k1", 0);
    ASSERT_NE(dp, nullptr);
    rt_db_internal ip;
    // Must be an ASSERT: the casts below are valid only if the object read back is of this type.
    ASSERT_EQ(rt_db_get_internal(&ip, dp, db.dbip, nullptr), ID_CONSTRAINT);
    EXPECT_EQ(static_cast<rt_constraint_internal *>(ip.idb_ptr)->id, 5);
    EXPECT_EQ(static_cast<rt_constraint_internal *>(ip.idb_ptr)->type, 2);
    rt_db_free_internal(&ip);
}

}  // namespace

namespace {

// The default record of these kinds (no data, no dimensions, no tree top, an empty B-rep) would
// not be read back, so putting one without the words that complete it writes nothing; with
// those words the object is written and read back.
TEST(CmdPutWrite, DefaultsThatCannotBeReadBackAreNotWritten) {
    struct Case {
        const char *type;
        std::vector<const char *> words;  // the words that complete the record
        int id;
        bool reads_back;  // without the data (a file) that the record names
    };
    // The bits file named for ebm does not exist, so that object can be written but not read back
    // here. The empty word list for brep means that just the refusal is tested.
    const Case cases[] = {
        {"ebm", {"F", "bits", "W", "2", "N", "2"}, ID_EBM, false},
        {"dsp", {"w", "2", "n", "2"}, ID_DSP, false},
        {"submodel", {"treetop", "region"}, ID_SUBMODEL, true},
        {"brep", {}, ID_BREP, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        MemDb db;
        rt_wdb *wdbp = wdb_dbopen(db.dbip, RT_WDB_TYPE_DB_INMEM);
        ASSERT_NE(wdbp, nullptr);
        Result r;
        const char *bare[] = {"put", "x", c.type};
        EXPECT_EQ(rt_cmd_put(&r.v, wdbp, 3, bare), 1);
        // The message names the writing step that failed, which shows that the type was recognised
        // and the record was turned down later.
        EXPECT_EQ(r.str(), "rt_cmd_put: wdb_put_internal(x)");
        EXPECT_EQ(db_lookup(db.dbip, "x", 0), nullptr);
        // Without completing words there is nothing more to try for this type.
        if (c.words.empty()) continue;
        // A second name keeps the complete object apart from the refused x.
        std::vector<const char *> full = {"put", "y", c.type};
        full.insert(full.end(), c.words.begin(), c.words.end());
        Result w;
        EXPECT_EQ(rt_cmd_put(&w.v, wdbp, (int)full.size(), full.data()), 0) << w.str();
        directory *dp = db_lookup(db.dbip, "y", 0);
        ASSERT_NE(dp, nullptr);
        // The directory entry already proves the write; reading goes further and would need the
        // data the record names.
        if (!c.reads_back) continue;
        rt_db_internal ip;
        EXPECT_EQ(rt_db_get_internal(&ip, dp, db.dbip, nullptr), c.id);
        // A failed EXPECT does not end the test, so the record may be absent at this point.
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
}

}  // namespace
