// Tests of shell-style pattern matching.

#include <gtest/gtest.h>
#include <zu/path.h>

namespace {

struct Case {
    const char *name;
    const char *pattern;
    const char *string;
    int flags;
    int expected;  // 0 for a match, ZU_MATCH_NOMATCH otherwise
};

void run_cases(const Case *cases, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const Case &c = cases[k];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zu_path_match(c.pattern, c.string, c.flags), c.expected)
            << "pattern [" << c.pattern << "] string [" << c.string << "]";
    }
}

constexpr int kNo = ZU_MATCH_NOMATCH;

}  // namespace

TEST(PathMatch, WildcardsAndLiterals) {
    const Case cases[] = {
        {"star suffix", "*.c", "main.c", 0, 0},
        {"star suffix wrong ext", "*.c", "main.h", 0, kNo},
        {"star matches leading period", "*.c", ".hidden.c", 0, 0},
        {"period flag refuses leading period", "*.c", ".hidden.c", ZU_MATCH_PERIOD, kNo},
        {"literal period with period flag", ".*.c", ".hidden.c", ZU_MATCH_PERIOD, 0},
        {"escaped period with period flag", "\\.h*", ".hidden", ZU_MATCH_PERIOD, 0},
        {"wild part moves on after mismatch", "a*b*c", "abxbyc", 0, 0},
        {"middle part found later", "*ab*cd", "xaxabyycd", 0, 0},
        {"tail must end the string", "*ab", "abx", 0, kNo},
        {"too few characters for the parts", "*abc*d", "abd", 0, kNo},
        {"question marks", "a??d", "abcd", 0, 0},
        {"question mark needs a character", "abc?", "abc", 0, kNo},
        {"star matches empty", "*", "", 0, 0},
        {"empty pattern and string", "", "", 0, 0},
        {"empty pattern", "", "a", 0, kNo},
        {"literal mismatch", "abc", "abd", 0, kNo},
        {"pattern longer than string", "abcd", "abc", 0, kNo},
        {"string longer than pattern", "abc", "abcd", 0, kNo},
        {"star between question marks", "?*?", "ab", 0, 0},
        {"star question run needs characters", "?*?", "a", 0, kNo},
    };
    run_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(PathMatch, BracketExpressions) {
    const Case cases[] = {
        {"close bracket first is a member", "[]a]", "]", 0, 0},
        {"close bracket first, other member", "[]a]", "a", 0, 0},
        {"close bracket first, non-member", "[]a]", "b", 0, kNo},
        {"negated range excludes", "[!a-c]", "b", 0, kNo},
        {"negated range accepts", "[!a-c]", "d", 0, 0},
        {"caret negates too", "[^a-c]", "d", 0, 0},
        {"trailing dash is a member", "[a-]", "-", 0, 0},
        {"trailing dash, other member", "[a-]", "a", 0, 0},
        {"unclosed bracket is literal", "[a", "[a", 0, 0},
        {"unclosed bracket needs the bracket", "[a", "a", 0, kNo},
        {"digit class", "[[:digit:]]x", "7x", 0, 0},
        {"digit class refuses letters", "[[:digit:]]x", "ax", 0, kNo},
        {"blank class is space and tab", "[[:blank:]]", "\t", 0, 0},
        {"blank class refuses newline", "[[:blank:]]", "\n", 0, kNo},
        {"unknown class reads as members", "[[:bogus:]]", "g]", 0, 0},
        {"unknown class, colon member", "[[:bogus:]]", ":]", 0, 0},
        {"unknown class, closing bracket is literal", "[[:bogus:]]", "g", 0, kNo},
        {"escaped close bracket member", "[\\]]", "]", 0, 0},
        {"backslash member without escapes", "[\\]", "\\", ZU_MATCH_NOESCAPE, 0},
        {"backslash last in bracket reads literally", "[a\\", "[a\\", 0, 0},
        {"escaped range end", "[a-\\z]", "m", 0, 0},
        {"high bytes sort below zero", "[\x80-a]", "\x01", 0, 0},
        {"high bytes outside low range", "[a-z]", "\xe9", 0, kNo},
        {"slash member with pathname reads literally", "[/]", "[/]", ZU_MATCH_PATHNAME, 0},
        {"slash member with pathname is no expression", "[/]", "/", ZU_MATCH_PATHNAME, kNo},
        {"slash member without pathname", "[/]", "/", 0, 0},
        {"bracket counts as one fixed element", "*[xy]z", "aaayz", 0, 0},
    };
    run_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(PathMatch, EscapesAndCase) {
    const Case cases[] = {
        {"escaped star is literal", "\\*", "*", 0, 0},
        {"escaped star refuses other text", "\\*", "a", 0, kNo},
        {"no escape: backslash then anything", "\\*", "\\abc", ZU_MATCH_NOESCAPE, 0},
        {"no escape: needs the backslash", "\\*", "abc", ZU_MATCH_NOESCAPE, kNo},
        {"trailing backslash matches backslash", "a\\", "a\\", 0, 0},
        {"case differs", "ABC", "abc", 0, kNo},
        {"casefold", "ABC", "abc", ZU_MATCH_CASEFOLD, 0},
        {"casefold range", "[A-C]x", "bX", ZU_MATCH_CASEFOLD, 0},
        {"casefold member", "[Q]", "q", ZU_MATCH_CASEFOLD, 0},
        {"casefold upper class reads lower", "[[:upper:]]", "a", ZU_MATCH_CASEFOLD, 0},
        {"casefold upper class refuses upper", "[[:upper:]]", "A", ZU_MATCH_CASEFOLD, kNo},
    };
    run_cases(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(PathMatch, PathnameAndLeadingDir) {
    const Case cases[] = {
        {"star crosses slash", "*", "a/b", 0, 0},
        {"star stops at slash", "*", "a/b", ZU_MATCH_PATHNAME, kNo},
        {"segments match one by one", "*/*.c", "src/x.c", ZU_MATCH_PATHNAME, 0},
        {"question mark never matches slash", "a?b", "a/b", ZU_MATCH_PATHNAME, kNo},
        {"question mark matches slash without flag", "a?b", "a/b", 0, 0},
        {"escaped slash", "a\\/b", "a/b", ZU_MATCH_PATHNAME, 0},
        {"leading slash", "/*", "/etc", ZU_MATCH_PATHNAME, 0},
        {"period at segment start", "a/*", "a/.x", ZU_MATCH_PATHNAME | ZU_MATCH_PERIOD, kNo},
        {"period inside segment", "a/*", "a/x.y", ZU_MATCH_PATHNAME | ZU_MATCH_PERIOD, 0},
        {"leading dir", "a", "a/b", ZU_MATCH_LEADING_DIR, 0},
        {"leading dir with pathname", "a/*", "a/b/c", ZU_MATCH_PATHNAME | ZU_MATCH_LEADING_DIR,
         0},
        {"no leading dir without slash", "a", "ab", ZU_MATCH_LEADING_DIR, kNo},
        {"pathname string longer", "a", "a/b", ZU_MATCH_PATHNAME, kNo},
        {"pathname pattern longer", "a/b", "a", ZU_MATCH_PATHNAME, kNo},
        {"trailing slash both", "a/", "a/", ZU_MATCH_PATHNAME, 0},
        {"star in empty middle segment", "a/*/b", "a//b", ZU_MATCH_PATHNAME, 0},
    };
    run_cases(cases, sizeof(cases) / sizeof(cases[0]));
}
