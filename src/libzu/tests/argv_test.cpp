// Argument vectors (splitting in place, copies, insertion, freeing) and base64.

#include <gtest/gtest.h>
#include <zu/argv.h>
#include <zu/malloc.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads by count, so it relies on the n returned by the call under test and needs n non-null
// elements; std::string cannot be built from a null pointer.
std::vector<std::string> words(char **argv, size_t n) {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) out.emplace_back(argv[i]);
    return out;
}

// Reads up to the first null element instead of by count, so it also checks that the vector is
// terminated. A null argv gives an empty list.
std::vector<std::string> vector_of(char **argv) {
    std::vector<std::string> out;
    for (; argv && *argv; ++argv) out.emplace_back(*argv);
    return out;
}

TEST(ArgvSplit, Words) {
    struct Case {
        const char *name;
        const char *text;
        // Greatest number of words to store. With "a b c d" and 2, the words a and b are stored
        // and the rest is dropped without an error.
        size_t lim;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"white space around", "  ls -l  /tmp ", 10, {"ls", "-l", "/tmp"}},
        {"quoted word", "say \"hello world\" now", 10, {"say", "hello world", "now"}},
        {"escaped space", "a\\ b c", 10, {"a b", "c"}},
        {"leading escaped space", "\\ b", 10, {" b"}},
        {"empty quoted word", "x \"\" y", 10, {"x", "", "y"}},
        {"quote inside a word", "ab\"c d\"e", 10, {"abc d", "e"}},
        {"text after a closing quote", "\"ab\"cd", 10, {"ab", "cd"}},
        {"escaped quote", "say \\\"hi\\\"", 10, {"say", "\"hi\""}},
        {"escaped backslash", "a\\\\ b", 10, {"a\\", "b"}},
        {"trailing backslash", "ab\\", 10, {"ab"}},
        {"unterminated quote", "x \"a b", 10, {"x", "a b"}},
        {"tabs and newlines", "a\tb\nc", 10, {"a", "b", "c"}},
        {"limit", "a b c d", 2, {"a", "b"}},
        {"empty", "", 10, {}},
        {"only white space", " \t \n", 10, {}},
        {"zero limit", "a b", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Splitting writes into its input, so each case works on a mutable copy that includes the
        // terminating null. The copy must outlive argv, whose elements point into it.
        std::vector<char> text(c.text, c.text + strlen(c.text) + 1);
        // One slot more than the limit holds the closing null pointer. The slots start as a
        // non-null dummy, so finding null at argv[n] proves that the call wrote it, even with a
        // limit of 0.
        std::vector<char *> argv(c.lim + 1, reinterpret_cast<char *>(1));
        const size_t n = zu_argv_from_string(argv.data(), c.lim, text.data());
        EXPECT_EQ(words(argv.data(), n), c.want);
        EXPECT_EQ(argv[n], nullptr);
        // Words point into the caller's string
        for (size_t i = 0; i < n; ++i) {
            EXPECT_GE(argv[i], text.data());
            // text.size() counts the terminating null, so an empty word that points at that null
            // is still within range.
            EXPECT_LT(argv[i], text.data() + text.size());
        }
    }
    // A null string counts as no words, yet the vector is still terminated: slot 0 changes from
    // the dummy to null.
    char *argv[2] = {reinterpret_cast<char *>(1), nullptr};
    EXPECT_EQ(zu_argv_from_string(argv, 1, nullptr), 0u);
    EXPECT_EQ(argv[0], nullptr);
}

TEST(ArgvDeathTest, NullVector) {
    // The threadsafe style runs the death test in a freshly started copy of the test program
    // instead of continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char text[] = "a b";
    EXPECT_EXIT(zu_argv_from_string(nullptr, 2, text), testing::ExitedWithCode(12),
                "zu_argv_from_string received a null argv");
}

TEST(ArgvCopy, DupAndInsert) {
    const char *base[] = {"a", "b", "c", nullptr};
    const char *ins[] = {"X", "Y", nullptr};
    struct Case {
        const char *name;
        // Index in the base vector before which the new elements go. Values beyond its three
        // elements append, and negative ones act as 0: 5 gives a b c X Y, -1 gives X Y a b c.
        int position;
        int64_t insert_count;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"after the first", 1, 2, {"a", "X", "Y", "b", "c"}},
        {"before the last", 2, 2, {"a", "b", "X", "Y", "c"}},
        {"past the end", 5, 2, {"a", "b", "c", "X", "Y"}},
        {"at the end", 3, 2, {"a", "b", "c", "X", "Y"}},
        {"negative position", -1, 2, {"X", "Y", "a", "b", "c"}},
        {"front", 0, 1, {"X", "a", "b", "c"}},
        {"nothing to insert", 1, 0, {"a", "b", "c"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char **out = zu_argv_dupinsert(c.position, c.insert_count, ins, 3, base);
        EXPECT_EQ(vector_of(out), c.want);
        EXPECT_EQ(out[c.want.size()], nullptr);
        for (size_t i = 0; i < c.want.size(); ++i) {
            // Pointers are compared, not text: each element must be a fresh copy, because
            // zu_argv_free below releases the strings and the sources are literals.
            for (const char *s : {base[0], base[1], base[2], ins[0], ins[1]}) EXPECT_NE(out[i], s);
        }
        // The count is that of the merged vector, not the 3 of base.
        zu_argv_free(static_cast<int64_t>(c.want.size()), out);
    }

    // Only the first two of the three base elements are taken, and the copy gets its own null
    // terminator, on which vector_of depends.
    char **copy = zu_argv_dup(2, base);
    EXPECT_EQ(vector_of(copy), (std::vector<std::string>{"a", "b"}));
    zu_argv_free(2, copy);
    // A count of zero or less gives a null pointer, not an empty vector, so callers have to allow
    // for null.
    EXPECT_EQ(zu_argv_dup(0, base), nullptr);
    EXPECT_EQ(zu_argv_dup(-3, base), nullptr);
}

TEST(ArgvCopy, NullElementsStayNullWithAWarning) {
    // No terminator follows "c": the count of 3 alone bounds the read, so a null in the middle
    // does not end the vector.
    const char *with_null[] = {"a", nullptr, "c"};
    testing::internal::CaptureStderr();
    char **copy = zu_argv_dup(3, with_null);
    const std::string err = testing::internal::GetCapturedStderr();
    // Only the tail of the message is matched; what stands before the bracket is left open.
    EXPECT_NE(err.find("] NULL copy buffer\n"), std::string::npos) << err;
    EXPECT_STREQ(copy[0], "a");
    // The gap keeps its place, so "c" stays at index 2 and the terminator comes at index 3.
    EXPECT_EQ(copy[1], nullptr);
    EXPECT_STREQ(copy[2], "c");
    EXPECT_EQ(copy[3], nullptr);
    zu_argv_free(3, copy);
}

TEST(ArgvFree, FreeArgsClearsSlotsAndKeepsTheArray) {
    const char *src[] = {"one", "two"};
    char **copy = zu_argv_dup(2, src);
    // Releases the strings but not the array, which is why the slots can still be read afterwards
    // and the array needs its own free below.
    zu_free_args(2, copy, "test");
    EXPECT_EQ(copy[0], nullptr);
    EXPECT_EQ(copy[1], nullptr);
    zu_argv_free(0, copy);  // only the array is left
    zu_argv_free(2, nullptr);
    zu_free_args(2, nullptr, "test");
}

TEST(Base64, Encode) {
    struct Case {
        const char *name;
        // A std::string carries its length, so inputs with embedded zero bytes reach the encoder
        // whole.
        std::string input;
        std::string want;
    };
    // Three bytes become four characters, so 54 bytes give 18 * 4 = 72, one full line. A full line
    // ends with its own newline and the end of the text adds another, hence two newlines after
    // exactly 54 bytes. The 55th byte starts a second line as AA==.
    const std::string line72(72, 'A');
    const Case cases[] = {
        {"three bytes", "abc", "YWJj\n"},
        {"two bytes", "ab", "YWI=\n"},
        {"one byte", "a", "YQ==\n"},
        {"empty", "", "\n"},
        {"54 zero bytes fill one line", std::string(54, '\0'), line72 + "\n\n"},
        {"55 zero bytes", std::string(55, '\0'), line72 + "\nAA==\n"},
        {"high bytes", "\xff\xfe\xfd", "//79\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char *text = zu_b64_encode_block(reinterpret_cast<const unsigned char *>(c.input.data()),
                                         c.input.size());
        EXPECT_EQ(std::string(text), c.want);
        zu_free(text, "test");
    }
    // This form takes no length, so the input has to be a null-terminated string.
    char *text = zu_b64_encode(reinterpret_cast<const unsigned char *>("abc"));
    EXPECT_STREQ(text, "YWJj\n");
    zu_free(text, "test");
}

TEST(Base64, Decode) {
    struct Case {
        const char *name;
        const char *input;
        int want_count;
        std::string want;
    };
    // Characters outside the alphabet, padding included, are skipped and the rest is regrouped.
    // "YQ==YQ==" is read as YQYQ: the values 24, 16, 24, 16 join to 24 bits, which are the bytes
    // 0x61, 0x06, 0x10. A lone "Y" carries just six bits, too few for a byte, so the count is 0.
    const Case cases[] = {
        {"space inside a group", "YW Jj", 3, "abc"},
        {"two characters left", "YQ", 1, "a"},
        {"three characters left", "YWI", 2, "ab"},
        {"one character left", "Y", 0, ""},
        {"padding does not end a group", "YQ==YQ==", 3, std::string("a\x06\x10", 3)},
        {"line breaks and junk skipped", "Y\nW*J\r\nj", 3, "abc"},
        {"empty", "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char *out = nullptr;
        EXPECT_EQ(zu_b64_decode(&out, c.input), c.want_count);
        // Even a result of zero bytes comes with an allocated buffer that the caller must free.
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), static_cast<size_t>(c.want_count)),
                  c.want);
        // A zero byte follows the data and is not part of the returned count.
        EXPECT_EQ(out[c.want_count], 0);
        zu_free(out, "test");
    }
    EXPECT_EQ(zu_b64_decode(nullptr, "YWJj"), -1);
    EXPECT_EQ(zu_b64_decode_block(nullptr, reinterpret_cast<const unsigned char *>("YWJj"), 4), -1);
}

TEST(Base64, RoundTripOfEveryByteValue) {
    // 0 to 3 cover the incomplete last groups, 53 to 55 the edge of a 54-byte line, and the longer
    // ones several lines.
    for (size_t len : {0u, 1u, 2u, 3u, 53u, 54u, 55u, 256u, 1000u}) {
        SCOPED_TRACE(len);
        std::vector<unsigned char> data(len);
        // 7 is odd, so i * 7 + 3 modulo 256 takes each byte value once in 256 steps; the lengths
        // 256 and 1000 therefore cover them all.
        for (size_t i = 0; i < len; ++i) data[i] = static_cast<unsigned char>(i * 7 + 3);
        char *text = zu_b64_encode_block(data.data(), len);
        unsigned char *back = nullptr;
        ASSERT_EQ(zu_b64_decode(&back, text), static_cast<int>(len));
        // An empty vector may return a null data(), which memcmp must not be given.
        if (len > 0) {
            EXPECT_EQ(memcmp(back, data.data(), len), 0);
        }
        // No line is longer than 72 characters
        size_t line = 0;
        for (const char *p = text; *p; ++p) {
            // The newline resets the counter and is not counted itself.
            line = *p == '\n' ? 0 : line + 1;
            ASSERT_LE(line, 72u);
        }
        zu_free(text, "test");
        zu_free(back, "test");
    }
}

}  // namespace
