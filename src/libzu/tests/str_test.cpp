// String helpers: bounded copies and their warnings, escaping, list quoting, booleans, distance.

#include <gtest/gtest.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Sets zu_debug for the life of the fixture and captures what is written to stderr.
class StrWarnings : public testing::Test {
  protected:
    // Writes the library's global flag directly, so a value set here lasts until the next call or
    // TearDown.
    void SetDebug(int bits) { zu_debug = bits; }
    void TearDown() override { zu_debug = saved_; }
    // Runs f with stderr redirected and returns what was written. GoogleTest allows one stderr
    // capture at a time, so f must not call Captured again. Expectations inside f are fine, as
    // their failures go to stdout.
    static std::string Captured(const std::function<void()> &f) {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }

  private:
    // Initialised while the fixture is built, which is before the test body can call SetDebug.
    // GoogleTest builds a new fixture for each test.
    int saved_ = zu_debug;
};

TEST_F(StrWarnings, BoundedCopy) {
    struct Case {
        const char *name;
        const char *src;
        size_t size;
        int debug;
        const char *want;
        size_t want_ret;
        const char *want_warning;
    };
    // The size counts the terminator, so size 4 keeps three characters of "abcdef". The return
    // value is the length stored, 3, and not the source length 6 that BSD strlcpy would report.
    // Truncation is reported when zu_debug is set and is silent at 0.
    const Case cases[] = {
        {"fits", "abc", 8, 0, "abc", 3, ""},
        {"truncated silently", "abcdef", 4, 0, "abc", 3, ""},
        {"truncated with a warning under debug", "abcdef", 4, 1, "abc", 3,
         "WARNING: [lbl] string truncation, exceeding 3 char max copying 6 chars\n"},
        {"size one gives the empty string", "abc", 1, 0, "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetDebug(c.debug);
        char buf[16];
        // With a known filler, a stray write past the terminator or the size shows up as a changed
        // byte.
        memset(buf, 'z', sizeof buf);
        size_t ret = 0;
        std::string err = Captured([&] { ret = zu_strlcpym(buf, c.src, c.size, "lbl"); });
        EXPECT_STREQ(buf, c.want);
        EXPECT_EQ(ret, c.want_ret);
        EXPECT_EQ(err, c.want_warning);
        EXPECT_EQ(buf[c.size], 'z');  // nothing past size is touched
    }
}

TEST_F(StrWarnings, BoundedCopyOfNothing) {
    char buf[4] = "xy";
    // This warning appears without debug and puts the label at the end. The inner expectation
    // checks the return value while the outer one checks the text.
    EXPECT_EQ(Captured([] { EXPECT_EQ(zu_strlcpym(nullptr, "a", 7, "here"), 0u); }),
              "WARNING: NULL destination string, size 7 [here]\n");
    // Three silent refusals: a null destination without a label, a null source and a size of zero.
    // Each returns 0 and leaves buf as it was.
    EXPECT_EQ(Captured([&] {
                  EXPECT_EQ(zu_strlcpym(nullptr, "a", 7, nullptr), 0u);
                  EXPECT_EQ(zu_strlcpym(buf, nullptr, 4, "here"), 0u);
                  EXPECT_EQ(zu_strlcpym(buf, "a", 0, "here"), 0u);
              }),
              "");
    EXPECT_STREQ(buf, "xy");

    // The default label shows when none is given
    SetDebug(0x10);
    EXPECT_EQ(Captured([&] { zu_strlcpym(buf, "abcdef", 4, nullptr); }),
              "WARNING: [zu_strlcpy] string truncation, exceeding 3 char max copying 6 chars\n");
}

TEST_F(StrWarnings, BoundedConcatenation) {
    struct Case {
        const char *name;
        const char *dst;
        const char *src;
        size_t size;
        int debug;
        const char *want;
        size_t want_ret;
        const char *want_warning;
    };
    // The size is that of the whole buffer, not the room left: "ab" in size 4 has space for one
    // more character, so adding "de" gives "abd". Cutting the source is reported under debug, but
    // a destination that is already full warns even at 0. Text longer than the size is itself cut,
    // from "abcdef" to "abc".
    const Case cases[] = {
        {"fits", "ab", "cd", 8, 0, "abcd", 4, ""},
        {"partly fits", "ab", "de", 4, 0, "abd", 3, ""},
        {"partly fits, debug", "ab", "de", 4, 1, "abd", 3,
         "WARNING: [lbl] string truncation, exceeding 3 char max concatenating 2 chars (started "
         "with 2)\n"},
        {"already full", "abc", "de", 4, 0, "abc", 3,
         "WARNING: [lbl] concatenation string is already full at 3 chars\n"},
        {"longer than the size is cut", "abcdef", "x", 4, 0, "abc", 3,
         "WARNING: [lbl] concatenation string is already full, exceeds size (6 > 3)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetDebug(c.debug);
        char buf[16] = {};
        // Copies into the full 16 bytes regardless of c.size, which lets the last row start with
        // text longer than the size it passes.
        strcpy(buf, c.dst);
        size_t ret = 0;
        std::string err = Captured([&] { ret = zu_strlcatm(buf, c.src, c.size, "lbl"); });
        EXPECT_STREQ(buf, c.want);
        EXPECT_EQ(ret, c.want_ret);
        EXPECT_EQ(err, c.want_warning);
    }
    EXPECT_EQ(Captured([] { EXPECT_EQ(zu_strlcatm(nullptr, "a", 3, "here"), 0u); }),
              "WARNING: NULL destination string, size 3 [here]\n");
    // Three characters and a terminator fill the array. The last row left debug at 0, and the
    // warning falls back to the default label.
    char full[4] = "abc";
    EXPECT_EQ(Captured([&] { zu_strlcatm(full, "d", 4, nullptr); }),
              "WARNING: [zu_strlcat] concatenation string is already full at 3 chars\n");
}

TEST_F(StrWarnings, Duplicate) {
    // The copy belongs to the caller and has to be released with zu_free.
    char *copy = zu_strdupm("text", "lbl");
    EXPECT_STREQ(copy, "text");
    zu_free(copy, "test");
    // Null text gives null back, and the label decides whether that is reported: without one the
    // call is silent.
    EXPECT_EQ(Captured([] { EXPECT_EQ(zu_strdupm(nullptr, "lbl"), nullptr); }),
              "WARNING: [lbl] NULL copy buffer\n");
    EXPECT_EQ(Captured([] { EXPECT_EQ(zu_strdupm(nullptr, nullptr), nullptr); }), "");
}

TEST(StrCompare, NullReadsAsEmpty) {
    EXPECT_EQ(zu_strcmp(nullptr, ""), 0);
    EXPECT_EQ(zu_strcmp(nullptr, nullptr), 0);
    // Null sorts before any non-empty text, just as "" does.
    EXPECT_LT(zu_strcmp(nullptr, "a"), 0);
    EXPECT_GT(zu_strncmp("ab", nullptr, 2), 0);
    // The count stops the comparison after "ab", before the differing third characters. A count of
    // 0 compares nothing, so even "abc" and "xyz" are equal below.
    EXPECT_EQ(zu_strncmp("abc", "abd", 2), 0);
    EXPECT_EQ(zu_strcasecmp("ABC", "abc"), 0);
    EXPECT_EQ(zu_strcasecmp(nullptr, ""), 0);
    EXPECT_EQ(zu_strncasecmp("abc", "xyz", 0), 0);
    EXPECT_EQ(zu_strncasecmp("ABx", "aby", 2), 0);
    EXPECT_NE(zu_strncasecmp(nullptr, "a", 1), 0);
}

TEST(StrEscape, EscapeAndUnescape) {
    struct Case {
        const char *name;
        const char *input;
        const char *expression;
        const char *want;
    };
    // The expression lists the characters that get a backslash. A leading caret inverts it: "^abc"
    // spares a, b and c, so "abxc-" gains backslashes before x and the dash. A caret alone spares
    // nothing. The dash is an ordinary member, so "a-c" means three characters and leaves b alone.
    const Case cases[] = {
        {"listed characters", "a b\"c", " \"", "a\\ b\\\"c"},
        {"inverted set", "abxc-", "^abc", "ab\\xc\\-"},
        {"null expression copies", "a b", nullptr, "a b"},
        {"caret alone escapes everything", "ab", "^", "\\a\\b"},
        {"no range syntax", "a-c b", "a-c", "\\a\\-\\c b"},
        {"empty input", "", "a", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A null output with size 0 makes the function allocate the result, which the caller must
        // free. Unescaping has to give the input back for each row.
        char *escaped = zu_str_escape(c.input, c.expression, nullptr, 0);
        EXPECT_STREQ(escaped, c.want);
        char *back = zu_str_unescape(escaped, nullptr, 0);
        EXPECT_STREQ(back, c.input);
        zu_free(escaped, "test");
        zu_free(back, "test");
    }

    // Escaping in place and into a caller's buffer of exactly the needed size
    char buf[16] = "a b";
    // The text grows from three characters to four inside its own buffer, so the function must not
    // overwrite input it has yet to read.
    EXPECT_EQ(zu_str_escape(buf, " ", buf, sizeof buf), buf);
    EXPECT_STREQ(buf, "a\\ b");
    // Four characters plus the terminator make five bytes, the smallest buffer that works.
    char exact[5];
    EXPECT_STREQ(zu_str_escape("a b", " ", exact, sizeof exact), "a\\ b");

    // Null input ignores the buffer offered and returns a new empty string, so this result must be
    // freed although a buffer was passed.
    char *empty = zu_str_escape(nullptr, " ", buf, sizeof buf);
    EXPECT_STREQ(empty, "");
    EXPECT_NE(empty, buf);
    zu_free(empty, "test");
}

TEST(StrEscape, UnescapeTakesEveryEscapedCharacterLiterally) {
    struct Case {
        const char *name;
        const char *input;
        const char *want;
    };
    // A backslash is dropped and the next character kept as it is, so \n becomes the letter n and
    // not a newline. A backslash with nothing after it disappears.
    const Case cases[] = {
        {"double backslash and trailing backslash", "a\\\\b\\", "a\\b"},
        {"no special escapes", "\\n\\t", "nt"},
        {"nothing to do", "plain", "plain"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char *out = zu_str_unescape(c.input, nullptr, 0);
        EXPECT_STREQ(out, c.want);
        zu_free(out, "test");

        // In place: the text only shrinks
        char buf[32];
        strcpy(buf, c.input);
        EXPECT_EQ(zu_str_unescape(buf, buf, sizeof buf), buf);
        EXPECT_STREQ(buf, c.want);

        // Output starting inside the input
        strcpy(buf, c.input);
        // The output starts one byte into the input, so a plain forward copy would overwrite
        // characters before reading them. The size shrinks by one to match the space left.
        EXPECT_STREQ(zu_str_unescape(buf, buf + 1, sizeof buf - 1), c.want);
    }
    char *empty = zu_str_unescape(nullptr, nullptr, 0);
    EXPECT_STREQ(empty, "");
    zu_free(empty, "test");
}

TEST(StrDeathTest, EscapeBufferTooSmall) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // One byte short for both calls: "a b" escapes to four characters and "abcd" stays at four,
    // and each needs a terminator as well. The process then ends with code 12 instead of returning
    // cut text.
    char small[4];
    EXPECT_EXIT(zu_str_escape("a b", " ", small, sizeof small), testing::ExitedWithCode(12),
                "INTERNAL ERROR: zu_str_escape\\(\\) output buffer size is inadequate");
    EXPECT_EXIT(zu_str_unescape("abcd", small, sizeof small), testing::ExitedWithCode(12),
                "INTERNAL ERROR: zu_str_unescape\\(\\) output buffer size is inadequate");
}

// A zu_vls that frees itself.
struct Vls {
    zu_vls v = ZU_VLS_EMPTY;
    // Runs at the end of each loop pass, also when an expectation has failed, so every case starts
    // with an empty string.
    ~Vls() { zu_vls_free(&v); }
    std::string str() const { return zu_vls_cstr(&v); }
};

TEST(StrListQuoting, EncodeAndDecode) {
    struct Case {
        const char *name;
        const char *plain;
        const char *encoded;
    };
    // One special character is enough to put the whole word in quotes, and the special characters
    // inside get a backslash too. Empty text encodes to nothing, not to a pair of quotes.
    const Case cases[] = {
        {"plain word", "abc", "abc"},
        {"space", "a b", "\"a\\ b\""},
        {"empty", "", ""},
        {"every special character", " \"$[\\]{}", "\"\\ \\\"\\$\\[\\\\\\]\\{\\}\""},
        {"tab is not special", "a\tb", "a\tb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vls enc;
        // The prefix shows that encoding appends. The returned pointer covers just the added part:
        // for "a b" it omits the "x=" that the whole string still begins with.
        zu_vls_strcpy(&enc.v, "x=");
        EXPECT_STREQ(zu_vls_encode(&enc.v, c.plain), c.encoded);
        EXPECT_EQ(enc.str(), std::string("x=") + c.encoded);

        Vls dec;
        zu_vls_strcpy(&dec.v, "y=");
        EXPECT_STREQ(zu_vls_decode(&dec.v, c.encoded), c.plain);
        EXPECT_EQ(dec.str(), std::string("y=") + c.plain);
    }
}

TEST(StrListQuoting, DecodeEdgeCases) {
    struct Case {
        const char *name;
        const char *input;
        const char *want;
    };
    // Quotes are removed in pairs, even in the middle of a word, where the quoted run joins its
    // neighbours. A quote that is never closed is kept as text.
    const Case cases[] = {
        {"unterminated quote stays", "\"abc", "\"abc"},
        {"escaped quote", "x\\\"y", "x\"y"},
        {"quoted run inside a word", "a\"b c\"d", "ab cd"},
        {"trailing backslash dropped", "ab\\", "ab"},
        {"escaped backslash", "a\\\\b", "a\\b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vls v;
        EXPECT_STREQ(zu_vls_decode(&v.v, c.input), c.want);
    }
    Vls v;
    // Null adds nothing and still returns an empty string, so the result can be used without a
    // null check.
    EXPECT_STREQ(zu_vls_encode(&v.v, nullptr), "");
    EXPECT_STREQ(zu_vls_decode(&v.v, nullptr), "");
    EXPECT_EQ(v.str(), "");
}

TEST(StrBoolean, WordList) {
    struct Case {
        const char *input;
        int want;
    };
    // The wanted value is what zu_str_true returns: 1 for true words, 0 for false ones, blanks and
    // zero numbers, and otherwise the code of the first character. "maybe" gives 109 for m and
    // "1x" gives 49. A caller should therefore test for nonzero, not for 1.
    const Case cases[] = {
        {"  YES ", 1}, {"y", 1},   {"True", 1},
        {"on", 1},     {"1", 1},   {"+1", 1},
        {"01", 1},     {"0", 0},   {"00", 0},
        {"-0", 0},     {"off", 0}, {"No", 0},
        {"FALSE", 0},  {"n", 0},   {"(NULL)", 0},
        {"", 0},       {"   ", 0}, {"maybe", 109},
        {"2", 50},     {"1x", 49}, {"\xe9t\xe9", static_cast<signed char>('\xe9')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(zu_str_true(c.input), c.want);
        // The two functions are opposites: zu_str_false is 1 exactly where zu_str_true is 0, so an
        // unknown word such as "maybe" is not false.
        EXPECT_EQ(zu_str_false(c.input), c.want == 0 ? 1 : 0);
    }
    EXPECT_EQ(zu_str_true(nullptr), 0);
    EXPECT_EQ(zu_str_false(nullptr), 1);
    // Texts longer than any word, before and after trimming
    const std::string pad(70, ' ');
    // Trimming removes the tab as well as the blanks, at both ends.
    EXPECT_EQ(zu_str_true((pad + "yes\t" + pad).c_str()), 1);
    EXPECT_EQ(zu_str_true((pad + std::string(80, '0') + "1 ").c_str()), 1);
    EXPECT_EQ(zu_str_true((std::string(80, '0') + pad).c_str()), 0);
    // The first character is taken after trimming, so the result is x and not the blank.
    EXPECT_EQ(zu_str_true((" " + std::string(80, 'x')).c_str()), 'x');
}

TEST(StrPrintable, IsPrint) {
    EXPECT_EQ(zu_str_isprint(nullptr), 0);
    // Empty text counts as not printable, the same as null.
    EXPECT_EQ(zu_str_isprint(""), 0);
    EXPECT_EQ(zu_str_isprint("ab ~"), 1);
    EXPECT_EQ(zu_str_isprint("a\tb"), 0);
    EXPECT_EQ(zu_str_isprint("a\x7f"), 0);
    // The two bytes are the UTF-8 form of an accented letter; bytes above ASCII are not printable
    // here.
    EXPECT_EQ(zu_str_isprint("\xc3\xa9"), 0);
}

TEST(StrEditDistance, KnownDistances) {
    struct Case {
        const char *name;
        const char *a;
        const char *b;
        size_t want;
    };
    // Insertion, deletion, substitution and a swap of neighbours cost 1 each. Kitten to mitts
    // takes k to m, e to s and the loss of n, so 3. A null side costs the length of the other.
    // "ca" to "abc" is 3 because a swapped pair may not be edited again; full Damerau distance
    // would swap and then insert b, giving 2.
    const Case cases[] = {
        {"kitten/mitts", "kitten", "mitts", 3},
        {"one transposition", "ab", "ba", 1},
        {"prefix rule", "abc", "abcdef", 3},
        {"prefix rule, other side", "abcdef", "abc", 3},
        {"null and text", nullptr, "abc", 3},
        {"text and null", "abcd", nullptr, 4},
        {"both null", nullptr, nullptr, 0},
        {"equal", "same", "same", 0},
        {"common suffix", "xxhello", "yhello", 2},
        {"prefix and suffix cover the first", "ab", "axb", 1},
        {"osa is not full damerau", "ca", "abc", 3},
        {"command name typo", "ls_tree", "lstree", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_editdist(c.a, c.b), c.want);
    }
}

TEST(StrEditDistance, LargeProblemsGrowTheMatrix) {
    // 300 x 300 remainders need 90601 cells, more than the first matrix holds
    std::string a(300, 'a');
    std::string b(300, 'b');
    EXPECT_EQ(zu_editdist(a.c_str(), b.c_str()), 300u);
    // The differing end letters keep the equal middle from being stripped as a common prefix or
    // suffix, so the problem stays large while the answer is 2.
    std::string c = "q" + a + "r";
    std::string d = "s" + a + "t";
    EXPECT_EQ(zu_editdist(c.c_str(), d.c_str()), 2u);
}

}  // namespace
