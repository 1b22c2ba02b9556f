// Splitting Tcl lists into argument vectors.

#include <gtest/gtest.h>
#include <zu/malloc.h>
#include <zu/tcl_list.h>

#include <string>
#include <vector>

namespace {

// The elements of list, or {"(error)"} when it is not a well-formed list.
std::vector<std::string> split(const char *list) {
    // No successful split can give a count of -7, so the error branch can tell an untouched argc
    // from a stored 0.
    int argc = -7;
    char **argv = nullptr;
    if (zu_argv_from_tcl_list(list, &argc, &argv) != 0) {
        EXPECT_EQ(argc, -7) << "nothing is stored on error";
        EXPECT_EQ(argv, nullptr);
        return {"(error)"};
    }
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
    // The vector ends in a null pointer at index argc. This holds for an empty list too, where
    // argc is 0 and argv itself must still be valid to read.
    EXPECT_EQ(argv[argc], nullptr);
    // One call releases the whole result, with no free per element. It comes last because out has
    // copied the strings by then.
    zu_free(argv, "test");
    return out;
}

TEST(TclList, Elements) {
    struct Case {
        const char *name;
        const char *list;
        std::vector<std::string> want;
    };
    // The lists are C++ literals, so "\\x141" reaches the splitter as \x141: 0x141 modulo 256 is
    // 0x41, an A. Octal \777 is 511, modulo 256 is 255, written as the two bytes C3 BF. \0 becomes
    // C0 80 rather than a zero byte, which would end the C string early.
    const Case cases[] = {
        {"words, braces, quotes, escapes", "a {b c} \"d e\" f\\tg", {"a", "b c", "d e", "f\tg"}},
        {"empty list", "", {}},
        {"only white space", " \t\n\v\f\r ", {}},
        {"nested braces copied unchanged", "{a {b} \\n} z", {"a {b} \\n", "z"}},
        {"escaped brace does not count", "{a\\}b} c", {"a\\}b", "c"}},
        {"empty braces and quotes", "{} \"\"", {"", ""}},
        {"braces and quotes inside a word are ordinary", "a{b\"c d", {"a{b\"c", "d"}},
        {"escaped space keeps a word together", "a\\ b c", {"a b", "c"}},
        {"backslash-newline is one space", "a\\\n   b", {"a b"}},
        {"control escapes", "\"\\a\\b\\f\\n\\r\\t\\v\"", {"\a\b\f\n\r\t\v"}},
        {"hex takes all digits and keeps the last two", "\\x41 \\x141 \\xq", {"A", "A", "xq"}},
        {"hex above 127 is two bytes", "\\xe9", {"\xc3\xa9"}},
        {"unicode up to four digits", "\\u00e9 \\u20ac1 \\uq", {"\xc3\xa9", "\xe2\x82\xac" "1", "uq"}},
        {"octal modulo 256", "\\101 \\0 \\777", {"A", std::string("\xc0\x80"), "\xc3\xbf"}},
        {"octal stops after three digits", "\\1011", {"A1"}},
        {"backslash at the end stays", "a\\", {"a\\"}},
        {"other escaped characters", "\\q \\\"", {"q", "\""}},
        {"escaped quote inside quotes", "\"a\\\"b\"", {"a\"b"}},
        {"unclosed brace", "{a b", {"(error)"}},
        {"unclosed nested brace", "{a {b}", {"(error)"}},
        {"unclosed quote", "\"a b", {"(error)"}},
        {"junk after a brace", "{a}b", {"(error)"}},
        {"junk after a quote", "\"a\"b", {"(error)"}},
        {"brace at the end of the list", "x {a}", {"x", "a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.list), c.want);
    }
}

TEST(TclList, BadArguments) {
    int argc = 0;
    char **argv = nullptr;
    // Each call nulls one argument and keeps the others valid. The status must be exactly 1 here,
    // while split() takes any nonzero value as an error.
    EXPECT_EQ(zu_argv_from_tcl_list(nullptr, &argc, &argv), 1);
    EXPECT_EQ(zu_argv_from_tcl_list("a", nullptr, &argv), 1);
    EXPECT_EQ(zu_argv_from_tcl_list("a", &argc, nullptr), 1);
}

}  // namespace
