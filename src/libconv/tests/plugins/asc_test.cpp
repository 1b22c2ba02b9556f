// The ASC plug-in: the v5 text dump written from a database and read back into one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <dbwrite/wdb.h>
#include <tracer/attr_cmd.h>
#include <tracer/cmd.h>

#include "conv_fixture.h"

using gcv_test::ContextTest;
using gcv_test::Log;
using gcv_test::Scratch;
using gcv_test::attribute;
using gcv_test::region_shape;
using gcv_test::slurp;

namespace {

class AscTest : public ContextTest {
  protected:
    void cmd(int (*fn)(zu_vls *, db_i *, int, const char **), std::vector<const char *> argv) {
        EXPECT_EQ(fn(nullptr, ctx_.dbip, static_cast<int>(argv.size()), argv.data()), 0) << argv[0];
    }
    // The sample database: title "t{x}", inches, a sphere, a region with shader and colour,
    // global attributes, a value with an unbalanced brace and a trailing backslash, and a
    // colour table.
    void build_sample() {
        cmd(rt_cmd_title, {"title", "t{x}"});
        cmd(rt_cmd_units, {"units", "in"});
        const double c[3] = {1, 2, 3};
        ASSERT_EQ(mk_sph(wdb(), "ball", c, 5), 0);
        const fastf_t v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        const int f[] = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
        ASSERT_EQ(mk_bot(wdb(), "tet", RT_BOT_SOLID, RT_BOT_UNORIENTED, 0, 4, 4, v, f, nullptr, nullptr), 0);
        const unsigned char rgb[3] = {10, 20, 30};
        ASSERT_EQ(mk_region1(wdb(), "r", "ball", "plastic", "", rgb), 0);
        cmd(rt_cmd_attr, {"attr", "set", "ball", "note", "a}b\\"});
        cmd(rt_cmd_attr, {"attr", "set", "_GLOBAL", "owner", "me too"});
        cmd(rt_cmd_color, {"color", "1", "100", "255", "0", "0"});
    }
};

TEST_F(AscTest, WritesTheSampleAsCommandsAndReadsItBack) {
    Scratch s;
    build_sample();
    const std::string out = s.file("db.asc");
    ASSERT_EQ(run("ASC Writer", out), 1);
    const std::string text = slurp(out);
    EXPECT_EQ(text.rfind("title {t{x}}\nunits in\n", 0), 0u) << text;
    EXPECT_NE(text.find("put {ball} "), std::string::npos) << text;
    EXPECT_NE(text.find("put {r} comb region yes tree {"), std::string::npos) << text;
    EXPECT_NE(text.find("attr set {_GLOBAL} {owner} {me too}"), std::string::npos) << text;
    EXPECT_NE(text.find("color 1 100 255 0 0\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("regionid_colortable"), std::string::npos) << text;

    fresh();
    ASSERT_EQ(run("ASC Reader", out), 1);
    EXPECT_STREQ(ctx_.dbip->dbi_title, "t{x}");
    EXPECT_DOUBLE_EQ(ctx_.dbip->dbi_local2base, 25.4);
    EXPECT_NE(db_lookup(ctx_.dbip, "ball", 0), nullptr);
    const auto tet = gcv_test::bot_shape(ctx_.dbip, "tet");
    EXPECT_TRUE(tet.found);
    EXPECT_EQ(tet.faces, 4u);
    EXPECT_EQ(tet.vertices, 4u);
    const auto r = region_shape(ctx_.dbip, "r");
    EXPECT_TRUE(r.found && r.is_region && r.has_colour);
    EXPECT_EQ(r.rgb[2], 30);
    EXPECT_EQ(attribute(ctx_.dbip, "ball", "note"), "a}b\\");
    EXPECT_EQ(attribute(ctx_.dbip, "_GLOBAL", "owner"), "me too");
    EXPECT_NE(attribute(ctx_.dbip, "_GLOBAL", "regionid_colortable"), "");

    // Written again, the rebuilt database gives the same text.
    const std::string again = s.file("again.asc");
    ASSERT_EQ(run("ASC Writer", again), 1);
    EXPECT_EQ(slurp(again), text);
}

TEST_F(AscTest, CollectsCommandsOverLinesAndReportsBadOnes) {
    Scratch s;
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> logged;
    } cases[] = {
        {"comments only", "# nothing\n\n   \n# here\n", {}},
        {"unknown word", "title {x}\nfrobnicate a b\n", {"Reading v5...\n", "Unknown command: frobnicate\n"}},
        {"bad list", "title {x}\nput {a}b\n", {"Skipping invalid Tcl list command: put {a}b\n"}},
        {"indented title", "   title {over\nlines}\n", {"Reading v5...\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        Log log;
        EXPECT_EQ(run("ASC Reader", s.write("in.asc", c.text)), 1);
        for (const std::string &l : c.logged) EXPECT_TRUE(log.has(l)) << log.text();
    }
    // The title's brace group ran over two lines and was read as one command.
    EXPECT_STREQ(ctx_.dbip->dbi_title, "over\nlines");
    Log log;
    EXPECT_EQ(run("ASC Reader", s.file("missing.asc")), 1);
}

// Through a database file and back: the title and units survive the copy into the context.
TEST_F(AscTest, TitleAndUnitsSurviveADatabaseFile) {
    Scratch s;
    build_sample();
    const std::string db = s.file("db.g");
    ASSERT_EQ(run("Zarvik Writer", db), 1);
    fresh();
    ASSERT_EQ(run("Zarvik Reader", db), 1);
    EXPECT_STREQ(ctx_.dbip->dbi_title, "t{x}");
    EXPECT_DOUBLE_EQ(ctx_.dbip->dbi_local2base, 25.4);
    const std::string out = s.file("db.asc");
    ASSERT_EQ(run("ASC Writer", out), 1);
    EXPECT_EQ(slurp(out).rfind("title {t{x}}\nunits in\n", 0), 0u) << slurp(out);
}

// Objects of a damaged database file whose stored names run past their first NUL, so that the
// copy into the context rebuilds them, and whose parts cannot be rebuilt: the file is refused,
// the process goes on.
TEST_F(AscTest, DamagedDatabaseIsRefusedNotFatal) {
    // One 24-byte object: header, length 3 (units of 8 bytes), the name "ab\0c\0" (seen as "ab"),
    // a part of `part` bytes, zero padding and the closing magic.
    const auto object = [](unsigned char aflags, unsigned char bflags, std::string part) {
        std::string o = {'\x76', '\x20', static_cast<char>(aflags), static_cast<char>(bflags), 1, 1, 3, 5};
        o += std::string("ab\0c\0", 5);
        o += static_cast<char>(part.size());
        o += part;
        o.resize(23, '\0');
        return o + '\x35';
    };
    const struct {
        const char *name;
        std::string bytes;
        const char *message;
    } cases[] = {
        {"compressed body", object(0, 0x21, "x"), "compressed objects are not supported"},
        {"compressed attributes", object(0x21, 0, "x"), "compressed objects are not supported"},
        {"short attribute block", object(0x20, 0, "ab"), "attribute block of 2 bytes is too short"},
    };
    Scratch s;
    build_sample();
    const std::string good = s.file("good.g");
    ASSERT_EQ(run("Zarvik Writer", good), 1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = s.write("damaged.g", slurp(good) + c.bytes);
        fresh();
        Log log;
        EXPECT_EQ(run("Zarvik Reader", db), 0);
        EXPECT_TRUE(log.has(c.message)) << log.text();
        EXPECT_TRUE(log.has("db_dump() failed (from '" + db + "' to context->dbip)\n")) << log.text();
    }
}

}  // namespace
