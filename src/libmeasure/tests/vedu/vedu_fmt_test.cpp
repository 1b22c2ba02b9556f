// Output formats: the fmt grammar, its checks and its listing.

#include "vedu/vedu_fixture.h"

// The type has to be a single letter. An unknown one such as x is named in the error, while a
// longer word, a missing one or "?" gets the usage text; all of them return -1.
TEST_F(VeduTest, FmtLetterAndUsage) {
    EXPECT_EQ(run("fmt x"), -1);
    EXPECT_EQ(err(), "Error: unknown fmt type x\n");
    for (const char *line : {"fmt", "fmt rh", "fmt ?"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run(line), -1);
        EXPECT_EQ(err(), "Usage:  fmt {rhpfmog} format item item ...\n");
    }
}

TEST_F(VeduTest, FmtSpecifierChecks) {
    // The rows sit on both sides of the limits: width stops at 1000, precision at 17 for a FLOAT
    // key and at 9 for an INT key. A leading 0 stays in the width text, so "09" fails to read as a
    // number while "010" passes. The type check goes by the first conversion character: "%n d" is
    // refused for an INT key although a d follows, and "%x items" passes because x suits an INT.
    struct Case {
        const char *spec;
        const char *key;
        bool ok;
        const char *err_start;
    } cases[] = {
        {"%5.2lf", "x_orig", false, "Error: VEDU format specifiers do not support length"},
        {"%*d", "reg_id", false, "Error: VEDU format specifiers do not support wildcard"},
        {"%1001d", "reg_id", false, "Error: width specification in format specifier substring "
                                    "\"1001\" of specifier \"%1001d\" exceeds allowed max "
                                    "width (1000)\n"},
        {"%.18f", "x_orig", false, "Error: precision specification in format specifier substring "
                                   "\"18\" of specifier \"%.18f\" exceeds allowed maximum (17)\n"},
        {"%.10d", "reg_id", false, "Error: precision specification in format specifier substring "
                                   "\"10\" of specifier \"%.10d\" exceeds allowed maximum (9)\n"},
        {"%09d", "reg_id", false, "Error: zu_opt value read failure reading format specifier "
                                  "width from substring \"09\""},
        {"%.17f", "x_orig", true, ""},
        {"%.9d", "reg_id", true, ""},
        {"%010d", "reg_id", true, ""},
        {"%d", "x_orig", false, "Error: VEDU value key \"x_orig\" has type FLOAT, which does "
                                "not match the type expected by format specifier \"%d\" \n"},
        {"%g", "a", true, ""},
        {"%s", "bogus", false, "Key \"bogus\" supplied to format specifier \"%s\" is not a "
                               "valid VEDU value key\n"},
        {"%+-x", "reg_id", false, "Error: could not find valid format specifier terminator"},
        {"%-5+d", "reg_id", false, "Error: invalid characters in flags substring (\"-5+\")"},
        {"%1 +d", "reg_id", false, "Error: VEDU value key \"reg_id\" has type INT"},
        // printf would apply the first conversion character: only those of the key's type pass.
        {"%n d", "reg_id", false, "Error: VEDU value key \"reg_id\" has type INT"},
        {"%p s", "reg_name", false, "Error: VEDU value key \"reg_name\" has type STRING"},
        {"%c s", "reg_name", false, "Error: VEDU value key \"reg_name\" has type STRING"},
        {"%x items", "reg_id", true, ""},
        {"%'d", "reg_id", false, "Error: VEDU value key \"reg_id\" has type INT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec);
        // The quotes keep a specifier with blanks, such as "%1 +d", together as one format, and
        // the key follows as a word of its own.
        const std::string line = std::string("fmt p \"") + c.spec + "\" " + c.key;
        EXPECT_EQ(run(line), c.ok ? 0 : -1);
        // A search backwards from position 0 can match at the start alone, so this is a test for a
        // prefix and the rest of the message stays open.
        EXPECT_EQ(err().rfind(c.err_start, 0), 0u) << err();
        if (!c.ok) {
            // A refused format is reported in one hook call, so later checks add no second message
            // for the same mistake.
            EXPECT_EQ(ch_.err.size(), 1u);
        }
    }
}

TEST_F(VeduTest, FmtKeysAndListing) {
    // The second command lists what the first stored, so each pair checks that a definition reads
    // back. Escapes are listed as they were typed: a backslash and an n, not a line break.
    ASSERT_EQ(run("fmt f \"\"; fmt f"), 0);
    EXPECT_EQ(out(), "Format: \"\"\nItem(s):\n");
    ASSERT_EQ(run("fmt p \"%s %s\" reg_name path_name; fmt p"), 0);
    EXPECT_EQ(out(), "Format: \"%s %s\"\nItem(s): reg_name path_name\n");
    ASSERT_EQ(run("fmt p \"a\\nb %f\\n\" x_orig; fmt p"), 0);
    EXPECT_EQ(out(), "Format: \"a\\nb %f\\n\"\nItem(s): x_orig\n");

    // The numbers of specifiers and keys must agree in both directions. A spare key is found by
    // counting; a missing one is reported with the fragment left without a value. The format keeps
    // its own quotes, so the message shows them doubled.
    EXPECT_EQ(run("fmt r \"%f\" x_orig y_orig"), -1);
    EXPECT_EQ(err(), "Error: fmt string \"\"%f\"\" has 1 format specifier, but has 2 keys "
                     "specified\n");
    EXPECT_EQ(run("fmt r \"%f %f\" x_orig"), -1);
    EXPECT_EQ(err(), "Error: failure parsing format string \"\"%f %f\"\" - missing value for "
                     "format specifier in substring \"%f\"\n");
    // A failing definition leaves the old format.
    ASSERT_EQ(run("fmt p"), 0);
    EXPECT_EQ(out(), "Format: \"a\\nb %f\\n\"\nItem(s): x_orig\n");
    // The format is a lone quote. The message puts its own pair around it, which makes three in a
    // row.
    EXPECT_EQ(run("fmt r \""), -1);
    EXPECT_EQ(err(), "Error: failure parsing format string \"\"\"\n");
}

TEST_F(VeduTest, FmtFragmentsSplitAtTheSecondConversion) {
    boxes();
    // The other formats are emptied so that just the partition lines print. The ray comes from x =
    // 5 towards -x and so meets B before A.
    ASSERT_EQ(run("fmt r \"\"; fmt h \"\"; fmt f \"\"; fmt g \"\"; draw A B; xyz 5 0.5 0.5"), 0);
    // The format splits into "%s " and "%s|", and each fragment is printed with one key, in the
    // order given.
    ASSERT_EQ(run("fmt p \"%s %s|\" reg_name path_name; s"), 0);
    EXPECT_EQ(out(), "B /B|A /A|");
    // "%f%%" is the fragments "%f%" and "%"; a doubled '%' before a conversion is literal.
    ASSERT_EQ(run("fmt p \"%%%.1f|\" d_in; s"), 0);
    // The doubled sign prints as one "%", followed by the value: B is entered at x = 3 and A at x
    // = 1.
    EXPECT_EQ(out(), "%3.0|%1.0|");
    // Here a blank stands between the doubled sign and the conversion, and the definition is
    // refused, unlike the joined form above.
    EXPECT_EQ(run("fmt p \"100%% %f\" d_in"), -1);
    EXPECT_EQ(err().rfind("Error: could not find valid format specifier terminator", 0), 0u);
    ASSERT_EQ(run("fmt p \"%x items|\" reg_id; s"), 0);
    // The x takes the region id, 2 for B and 1 for A, and the rest of the fragment is printed as
    // plain text.
    EXPECT_EQ(out(), "2 items|1 items|");
}
