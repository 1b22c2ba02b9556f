// The engine's life cycle, line grammar, dispatch and channels.

#include "vedu/vedu_fixture.h"

#include "measure_fixture.h"

TEST_F(VeduTest, BlankAndCommentLinesRunNothing) {
    for (const char *line : {"", " # note", "\t \n", "# xyz 1 2 3"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line), 0);
        EXPECT_EQ(out(), "");
        EXPECT_EQ(err(), "");
    }
    // Called directly because run() takes a std::string, which can't be built from a null pointer.
    // A null line counts as an empty one.
    EXPECT_EQ(vedu_exec(&ns_, nullptr), 0);
}

TEST_F(VeduTest, SemicolonsSeparateCommandsAndTheFirstNonZeroResultStopsTheLine) {
    boxes();
    // The empty command between the two semicolons is skipped and does not end the line.
    EXPECT_EQ(run("xyz 1 2 3;; dir 0 0 -1"), 0);
    EXPECT_EQ(run("xyz; dir"), 0);
    EXPECT_EQ(out(), "(x, y, z) = (1.00, 2.00, 3.00)\n(x, y, z) = (0.00, 0.00, -1.00)\n");

    // The row format would print an R if a shot ran, so empty output after "q; s" and "bogus; s"
    // shows that the second command was not reached.
    ASSERT_EQ(run("draw A B; fmt r \"R\\n\""), 0);
    // The result 1 is how q asks to quit. It is not an error, but it stops the line as -1 does.
    EXPECT_EQ(run("q; s"), 1);
    EXPECT_EQ(out(), "");
    EXPECT_EQ(ch_.all(ch_.msg), "Quitting...\n");

    LogCapture log;
    EXPECT_EQ(run("bogus; s"), -1);
    EXPECT_EQ(out(), "");
    // An unknown command is reported through the log and not on the error channel, which is why
    // this check needs the capture.
    EXPECT_TRUE(log.has("unknown command: bogus; must be one of: "));
    EXPECT_TRUE(log.has(" ? ae attr backout center color debug diff dir draw erase fmt hv "
                        "overlap_claims plotfile print bot_minpieces q s state units useair xyz\n"))
        << log.text();
}

TEST_F(VeduTest, QuotesKeepSemicolonsBlanksAndCommentsOutOfTheGrammar) {
    // A ';' inside a quoted format stays in the command; tabs separate words.
    EXPECT_EQ(run("fmt\tm \"a;b c\\n\"; fmt m"), 0);
    EXPECT_EQ(out(), "Format: \"a;b c\\n\"\nItem(s):\n");
    // An escaped '#' is no comment; its backslash stays in the text.
    EXPECT_EQ(run("fmt m \"x\\#y\"; fmt m"), 0);
    EXPECT_EQ(out(), "Format: \"x\\#y\"\nItem(s):\n");
    // An unescaped '#' cuts the line even inside quotes.
    EXPECT_EQ(run("fmt m \"x#y\"; fmt m"), 0);
    // The cut leaves just the text up to x, so the second command on the line is lost with the
    // rest and nothing is listed. The next run shows that the unclosed format was still stored, as
    // "x".
    EXPECT_EQ(out(), "");
    EXPECT_EQ(run("fmt m"), 0);
    EXPECT_EQ(out(), "Format: \"x\"\nItem(s):\n");
}

TEST(VeduText, FindUnquotedSkipsQuotedRegions) {
    struct Case {
        const char *text;
        const char *s;
        long want;
    } cases[] = {
        {"a;b", ";", 1},       {"\"a;b\";c", ";", 5}, {"ab", ";", -1},
        {"\\\"a;b\"", ";", 3}, {"\"a;b", ";", 2},     {"\"x\" \"a;b\" ;", ";", 6},
    };
    // Positions count from 0 and -1 means not found. In the text that starts with a backslash, the
    // escaped quote opens no region, so the semicolon at 3 is found. A quote that is never closed
    // hides nothing either, hence 2.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(vedu_find_unquoted(c.text, c.s, 0), c.want);
    }
}

TEST(VeduText, SplitTrimAndNumbers) {
    zu_ptbl t;
    zu_ptbl_init(&t, 4, "test");
    vedu_split_unquoted(&t, " a , \"b,c\" ,  d ");
    // The comma inside the quotes does not split, and the quotes stay in the piece. Pieces that
    // end at a comma are trimmed, while the last one keeps its blanks.
    ASSERT_EQ(t.count, 3);
    EXPECT_STREQ(static_cast<char *>(t.buffer[0]), "a");
    EXPECT_STREQ(static_cast<char *>(t.buffer[1]), "\"b,c\"");
    EXPECT_STREQ(static_cast<char *>(t.buffer[2]), "  d ");
    // The caller owns the pieces. They have to be freed before the table, as their pointers are
    // held in its buffer.
    for (int64_t k = 0; k < t.count; k++) zu_free(t.buffer[k], "vedu split");
    zu_ptbl_free(&t);

    zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, "\t\v x y \r\n");
    vedu_trim(&v);
    EXPECT_STREQ(zu_vls_cstr(&v), "x y");
    zu_vls_free(&v);

    // The number parsers skip leading blanks, read as far as the text is a number and ignore the
    // rest: "2.5e1xyz" gives 25. Text without a number gives 0 and no error.
    EXPECT_DOUBLE_EQ(vedu_parse_double("  2.5e1xyz"), 25.0);
    EXPECT_DOUBLE_EQ(vedu_parse_double("abc"), 0.0);
    EXPECT_EQ(vedu_parse_int(" -7 items"), -7);
    EXPECT_EQ(vedu_parse_int(""), 0);
}

namespace {
// Hooks that clear with VEDU_ALL|VEDU_OUT while their text is in the channel.
void clearing_out(vedu_state *ns, void *u) {
    // The clear comes before the read, so what take() records is the text that survived it.
    vedu_clear(ns, VEDU_ALL | VEDU_OUT);
    take(&static_cast<Channels *>(u)->out, ns, VEDU_OUT);
}
void clearing_err(vedu_state *ns, void *u) {
    vedu_clear(ns, VEDU_ALL | VEDU_OUT);
    take(&static_cast<Channels *>(u)->err, ns, VEDU_ERR);
}
}  // namespace

TEST_F(VeduTest, ClearAllWithOutEmptiesOnlyTheErrorText) {
    // These replace the fixture's hooks on two channels. The output text comes through whole,
    // while the error hook runs once and finds its text already gone.
    vedu_hook(&ns_, clearing_out, VEDU_OUT);
    vedu_hook(&ns_, clearing_err, VEDU_ERR);
    EXPECT_EQ(run("backout"), 0);
    EXPECT_EQ(out(), "backout = 1\n");
    EXPECT_EQ(run("backout 2"), -1);
    ASSERT_EQ(ch_.err.size(), 1u);
    EXPECT_EQ(ch_.err[0], "");
}

TEST_F(VeduTest, HooksUserDataAndLogTypes) {
    LogCapture log;
    vedu_hook(&ns_, hook_out, 3);
    EXPECT_EQ(log.text(), "Error: unknown hook type 3\n");

    int other = 0;
    // A null pointer asks for the current user data and leaves it in place; any other pointer is
    // stored and returned.
    EXPECT_EQ(vedu_udata(&ns_, nullptr), &ch_);
    EXPECT_EQ(vedu_udata(&ns_, &other), &other);
    EXPECT_EQ(vedu_udata(&ns_, nullptr), &other);
    // The fixture's hooks cast this pointer to Channels, so it must not stay on the int.
    vedu_udata(&ns_, &ch_);

    zu_vls v = ZU_VLS_EMPTY;
    vedu_log(&v, &ns_, VEDU_SEGS);
    EXPECT_STREQ(zu_vls_cstr(&v), "VEDU_SEGS: TODO\n");
    vedu_log(&v, &ns_, VEDU_OUT);
    // The text of the call before is gone: each of these calls replaces the string instead of
    // adding to it.
    EXPECT_STREQ(zu_vls_cstr(&v), "");
    vedu_log(&v, &ns_, 0x300);
    EXPECT_TRUE(log.has("Error: unknown output type 768\n"));
    EXPECT_EQ(vedu_help(&v, &ns_), 0);
    EXPECT_EQ(vedu_help(nullptr, &ns_), -1);
    zu_vls_free(&v);
}

TEST(VeduInit, NullStateAndMissingDefaultFormats) {
    EXPECT_EQ(vedu_init(nullptr), -1);
    vedu_destroy(nullptr);
    ScratchDir empty;
    (void)!system(("mkdir -p '" + empty.at("share") + "'").c_str());
    // The root has a share folder but no format file in it, so the init fails and the log names
    // the full path it tried. The state is still passed to vedu_destroy after the failure.
    setenv("ZARVIK_ROOT", empty.path().c_str(), 1);
    LogCapture log;
    vedu_state ns{};
    EXPECT_EQ(vedu_init(&ns), -1);
    vedu_destroy(&ns);
    unsetenv("ZARVIK_ROOT");
    EXPECT_TRUE(log.has("Error - could not load default VEDU formatting file: " + empty.path() +
                        "/share/vedu/default.nrt\n"))
        << log.text();
}

TEST(VeduInit, AFailingDefaultLineFailsTheInit) {
    DataRoot root;
    // Overwrites the default formats with a line that is refused, since x_orig is a FLOAT key and
    // %d wants an INT. A plain TEST is used because the fixture's SetUp requires the init to
    // succeed.
    root.dir().write("share/vedu/default.nrt", "fmt r \"%d\" x_orig\n");
    LogCapture log;
    vedu_state ns{};
    EXPECT_EQ(vedu_init(&ns), -1);
    vedu_destroy(&ns);
    EXPECT_TRUE(log.has("Error - could not load default VEDU formatting file: "));
}

TEST_F(VeduTest, WithoutHooksNothingIsVisible) {
    vedu_state quiet{};
    ASSERT_EQ(vedu_init(&quiet), 0);
    // Without hooks the commands still run and return their usual results. Their text is not kept
    // for later: reading the output channel afterwards gives an empty string.
    EXPECT_EQ(vedu_exec(&quiet, "xyz; ?"), 0);
    EXPECT_EQ(vedu_exec(&quiet, "backout 7"), -1);
    zu_vls v = ZU_VLS_EMPTY;
    vedu_log(&v, &quiet, VEDU_OUT);
    EXPECT_STREQ(zu_vls_cstr(&v), "");
    zu_vls_free(&v);
    vedu_destroy(&quiet);
}

using VeduDeathTest = VeduTest;

TEST_F(VeduDeathTest, ADatabaseWithAWrongMagicNumberIsFatal) {
    alignas(8) char junk[sizeof(db_i)] = {};
    // The statement runs in a child process, so the fixture's own engine is untouched and TearDown
    // works as usual. The child has to end with an error text that contains "db_i".
    EXPECT_DEATH(vedu_init_dbip(&ns_, reinterpret_cast<db_i *>(junk)), "db_i");
}
