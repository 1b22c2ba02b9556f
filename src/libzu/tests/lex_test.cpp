// The lexer: token forms, tables, comments and the characters it uses.

#include <gtest/gtest.h>
#include <zu/lex.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

namespace {

// Feeds short texts to the lexer and compares the tokens, rendered as strings, with the expected
// ones. lex_all loads the text into a string, calls zu_lex, passes the token to describe and
// nibbles the used characters off the front, until a call uses nothing. The tests of the used
// count and of bad input call zu_lex directly. Both tables end with a null entry and are passed
// together or not at all.
const zu_lex_key kSymbols[] = {{40, "("}, {41, ")"}, {0, nullptr}};
const zu_lex_key kKeywords[] = {{7, "joint"}, {8, "x"}, {0, nullptr}};

// A token as text: "name:a.b", "int:12", "real:0.035", "sym:40", "kw:7".
std::string describe(const zu_lex_token &t) {
    switch (t.type) {
        case ZU_LEX_INTEGER: return "int:" + std::to_string(t.value);
        case ZU_LEX_REAL: return "real:" + std::to_string(t.real);
        case ZU_LEX_SYMBOL: return "sym:" + std::to_string(t.value);
        case ZU_LEX_KEYWORD: return "kw:" + std::to_string(t.value);
        case ZU_LEX_NAME: {
            // Copied before the free, because t.text is gone afterwards; a name token can
            // therefore be described only once.
            std::string s = std::string("name:") + t.text;
            zu_free(t.text, "test");
            return s;
        }
    }
    // Reached for a type outside the five cases; no expected list holds "?", so such a token fails
    // the comparison.
    return "?";
}

// Lexes text to its end, nibbling what each call used.
std::vector<std::string> lex_all(const char *text, const zu_lex_key *keywords,
                                 const zu_lex_key *symbols, std::string *left = nullptr) {
    zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, text);
    std::vector<std::string> out;
    // The bound keeps a lexer that never reports 0 from hanging the test; the longest case needs 9
    // tokens.
    for (int guard = 0; guard < 64; ++guard) {
        zu_lex_token t;
        int used = zu_lex(&t, &v, keywords, symbols);
        if (used == 0) break;
        out.push_back(describe(t));
        zu_vls_nibble(&v, used);
    }
    if (left) *left = zu_vls_cstr(&v);
    zu_vls_free(&v);
    return out;
}

TEST(Lex, Tokens) {
    struct Case {
        const char *name;
        const char *text;
        bool tables;
        std::vector<std::string> want;
    };
    // Worked values: 017 is octal, 8 + 7 = 15, and 0x1F is 16 + 15 = 31, while 08 is no octal
    // number and still gives 8. An exponent without digits is not a real, so 1.5e+ splits into two
    // names.
    const Case cases[] = {
        {"mixed, without tables", "a.b_c 12 3.5e-2 017 0x1F x(y) # rest", false,
         {"name:a.b_c", "int:12", "real:" + std::to_string(0.035), "int:15", "int:31", "name:x",
          "name:(", "name:y", "name:)"}},
        {"mixed, with tables", "joint x(y)", true, {"kw:7", "kw:8", "sym:40", "name:y", "sym:41"}},
        {"trailing point", "12.", false, {"int:12", "name:."}},
        {"point then letter", "12.x", false, {"int:12", "name:.x"}},
        {"name at the very end", "abc", false, {"name:abc"}},
        {"signs are tokens of their own", "-5+2", false, {"name:-", "int:5", "name:+", "int:2"}},
        {"exponent with sign at the end", "1.5e+", false, {"name:1.5e", "name:+"}},
        {"real forms", "1.5E3 2.25", false, {"real:" + std::to_string(1500.0), "real:" + std::to_string(2.25)}},
        {"digits then letters make a name", "08 9a 0xg", false, {"int:8", "name:9a", "name:0xg"}},
        {"a comment inside", "1 /* two */ 3", false, {"int:1", "int:3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lex_all(c.text, c.tables ? kKeywords : nullptr, c.tables ? kSymbols : nullptr), c.want);
    }
}

TEST(Lex, UsedCount) {
    zu_vls v = ZU_VLS_EMPTY;
    // Three blanks and two digits make the 5 below; the text after the number is not counted.
    zu_vls_strcpy(&v, "   42 rest");
    zu_lex_token t;
    EXPECT_EQ(zu_lex(&t, &v, nullptr, nullptr), 5) << "the white space before the token counts";
    EXPECT_EQ(t.type, ZU_LEX_INTEGER);
    zu_vls_strcpy(&v, "  # comment 5");
    EXPECT_EQ(zu_lex(&t, &v, nullptr, nullptr), 0);
    zu_vls_strcpy(&v, "   ");
    EXPECT_EQ(zu_lex(&t, &v, nullptr, nullptr), 0);
    zu_vls_free(&v);
}

// The open comment is remembered by the lexer, not by the string: each lex_all call builds and
// frees its own zu_vls, yet the second one starts inside the comment. The order of the calls
// matters, and the last one shows that the state is cleared once the comment has closed.
TEST(Lex, CommentAcrossCalls) {
    std::string left;
    EXPECT_TRUE(lex_all("/* only the start", nullptr, nullptr, &left).empty());
    EXPECT_EQ(left, "/* only the start") << "nothing is used while the comment is open";
    EXPECT_EQ(lex_all("still inside */ 5", nullptr, nullptr), std::vector<std::string>{"int:5"});
    EXPECT_EQ(lex_all("7", nullptr, nullptr), std::vector<std::string>{"int:7"});
}

TEST(Lex, BadTextIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Zero bytes carry no string magic, which ends the process with code 12; the alignment keeps
    // the cast pointer valid for the reads.
    alignas(8) unsigned char junk[64] = {};
    zu_lex_token t;
    EXPECT_EXIT(zu_lex(&t, reinterpret_cast<zu_vls *>(junk), nullptr, nullptr),
                testing::ExitedWithCode(12), "");
}

}  // namespace
