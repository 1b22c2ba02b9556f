// Tests of the zu_vls record: growth, editing operations and stream/descriptor I/O.

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include <zu/malloc.h>
#include <zu/vls.h>

namespace {

// A zu_vls that frees its buffer when the test ends.
struct Vls {
    // The initialiser runs before either constructor body, so zu_vls_strcpy in the text
    // constructor already sees a valid empty record.
    struct zu_vls v = ZU_VLS_EMPTY;
    Vls() = default;
    explicit Vls(const char *text) { zu_vls_strcpy(&v, text); }
    ~Vls() { zu_vls_free(&v); }
    // A copy would hold the same vls_str, and both destructors would free it.
    Vls(const Vls &) = delete;
    Vls &operator=(const Vls &) = delete;
    // Returns a separate std::string, so the result stays valid after the record is changed, moved
    // or freed.
    std::string str() const { return zu_vls_cstr(&v); }
    // Lets a test pass &x straight to the zu_vls functions; the record's fields are then reached
    // as x.v.vls_len. The address of the wrapper itself would need std::addressof.
    struct zu_vls *operator&() { return &v; }
};

// Text of the 2000-character line used by the line-reading tests.
std::string long_line() {
    std::string s;
    // A running alphabet rather than one repeated letter, so chunks joined in the wrong order fail
    // the comparison even when the length is right.
    for (int i = 0; i < 2000; i++) s += static_cast<char>('a' + i % 26);
    return s;
}

// A temporary stream holding the given bytes, positioned at the start.
FILE *stream_with(const std::string &bytes) {
    FILE *fp = tmpfile();
    EXPECT_NE(fp, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), fp);
    // Besides moving to the start, this is the repositioning that C requires between writing and
    // reading on one stream. The caller closes the stream, which also deletes the temporary file.
    rewind(fp);
    return fp;
}

}  // namespace

TEST(VlsBasic, EmptyFormOwnsNothingUntilTextIsStored) {
    struct zu_vls v = ZU_VLS_EMPTY;
    EXPECT_STREQ(zu_vls_addr(&v), "");
    EXPECT_EQ(zu_vls_strlen(&v), 0u);
    // Checked after zu_vls_addr and zu_vls_strlen have run: reading an empty record must not
    // allocate.
    EXPECT_EQ(v.vls_str, nullptr);
    EXPECT_EQ(v.vls_max, 0u);
    // Every unallocated record shares one static empty text.
    struct zu_vls w;
    // w has indeterminate fields up to here, so the magic number and empty text checked below come
    // from zu_vls_init alone.
    zu_vls_init(&w);
    EXPECT_EQ(zu_vls_cstr(&w), zu_vls_cstr(&v));
    EXPECT_EQ(w.vls_magic, 0x89333bbbu);

    // Appending nothing, whether an empty or a null text, must not allocate either.
    zu_vls_strcat(&v, "");
    zu_vls_strcat(&v, nullptr);
    EXPECT_EQ(v.vls_str, nullptr);

    struct zu_vls *heap = zu_vls_vlsinit();
    EXPECT_EQ(heap->vls_str, nullptr);
    zu_vls_strcpy(heap, "x");
    zu_vls_vlsfree(heap);
    zu_vls_vlsfree(nullptr);
}

TEST(VlsBasic, GrowthRule) {
    {
        SCOPED_TRACE("first allocation is exact, later growth adds 128");
        Vls v;
        // 40 characters and the terminator make 41 bytes, which leaves no spare room. The next
        // single character therefore forces a growth, to 41 + 128 = 169.
        zu_vls_strcpy(&v, std::string(40, 'x').c_str());
        EXPECT_EQ(v.v.vls_max, 41u);
        zu_vls_strcat(&v, "y");
        EXPECT_EQ(v.v.vls_max, 169u);
        EXPECT_EQ(v.str(), std::string(40, 'x') + "y");
    }
    {
        SCOPED_TRACE("small first allocation is raised to 32");
        Vls v;
        zu_vls_extend(&v, 3);
        EXPECT_EQ(v.v.vls_max, 32u);
        EXPECT_STREQ(zu_vls_addr(&v), "");
        // With 32 bytes held, a request for 200 is rounded up to 256, giving 288 in total.
        zu_vls_extend(&v, 200);  // rounded up to a multiple of 128
        EXPECT_EQ(v.v.vls_max, 32u + 256u);
        zu_vls_extend(&v, 10);  // more than 128 bytes free already
        EXPECT_EQ(v.v.vls_max, 32u + 256u);
    }
    {
        SCOPED_TRACE("putc allocates 128 bytes");
        Vls v;
        zu_vls_putc(&v, 'a');
        EXPECT_EQ(v.v.vls_max, 128u);
        for (int i = 0; i < 300; i++) zu_vls_putc(&v, 'b');
        EXPECT_EQ(zu_vls_strlen(&v), 301u);
        EXPECT_EQ(v.v.vls_max % 128, 0u);
        EXPECT_EQ(v.str(), "a" + std::string(300, 'b'));
    }
}

TEST(VlsBasic, TruncKeepsOrDropsTheTail) {
    struct Case {
        const char *name;
        int len;
        const char *want;
    };
    const Case cases[] = {
        {"negative drops from the end", -2, "hel"},
        {"too negative changes nothing", -9, "hello"},
        {"longer changes nothing", 9, "hello"},
        {"same length changes nothing", 5, "hello"},
        {"shorter keeps the head", 1, "h"},
        {"minus length empties", -5, ""},
        {"zero empties", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vls v("xxhello");
        // Gives the record an offset of 2, so the lengths in the table must be counted from the
        // visible "hello" and not from the start of the buffer. For -2 that is 5 - 2 = 3
        // characters, "hel".
        zu_vls_nibble(&v, 2);
        zu_vls_trunc(&v, c.len);
        EXPECT_EQ(v.str(), c.want);
        EXPECT_EQ(zu_vls_strlen(&v), strlen(c.want));
        // Emptying must also take the offset from 2 back to 0, so that the nibbled bytes become
        // usable again.
        if (c.want[0] == '\0') {
            EXPECT_EQ(v.v.vls_offset, 0u);
        }
    }
}

TEST(VlsBasic, NibbleMovesTheOffsetAndTakesCharactersBack) {
    Vls v("hello");
    zu_vls_nibble(&v, 2);
    EXPECT_EQ(v.str(), "llo");
    EXPECT_EQ(v.v.vls_offset, 2u);
    zu_vls_nibble(&v, -1);
    EXPECT_EQ(v.str(), "ello");
    // Only one character is left in front of the text here, so asking for ten back stops at offset
    // 0.
    zu_vls_nibble(&v, -10);
    EXPECT_EQ(v.str(), "hello");
    EXPECT_EQ(v.v.vls_offset, 0u);
    zu_vls_nibble(&v, 0);
    EXPECT_EQ(v.str(), "hello");
    // Nibbling away the whole text ends at offset 0, not 5.
    zu_vls_nibble(&v, 5);
    EXPECT_EQ(v.str(), "");
    EXPECT_EQ(v.v.vls_offset, 0u);
}

TEST(VlsBasic, SetlenOnlyGrowsAndWritesNoTerminator) {
    Vls v("abc");
    // A length below the current 3 is ignored; shortening is the work of zu_vls_trunc.
    zu_vls_setlen(&v, 1);
    EXPECT_EQ(v.str(), "abc");
    zu_vls_setlen(&v, 6);
    EXPECT_EQ(zu_vls_strlen(&v), 6u);
    EXPECT_LT(v.v.vls_offset + v.v.vls_len, v.v.vls_max);
    // Bytes 3 to 5 have no defined content after zu_vls_setlen and byte 6 is no terminator yet.
    // All four must be written before str(), which reads up to the first zero byte.
    memcpy(zu_vls_addr(&v) + 3, "def", 3);
    zu_vls_addr(&v)[6] = '\0';
    EXPECT_EQ(v.str(), "abcdef");
}

TEST(VlsBasic, CopyAndAppend) {
    Vls v("old");
    zu_vls_strcpy(&v, nullptr);
    EXPECT_EQ(v.str(), "old");
    zu_vls_strncpy(&v, "abcdef", 3);
    EXPECT_EQ(v.str(), "abc");
    zu_vls_strncpy(&v, "xy", 10);
    EXPECT_EQ(v.str(), "xy");
    zu_vls_strncat(&v, "123", 2);
    zu_vls_strncat(&v, "zzz", 0);
    zu_vls_strncat(&v, nullptr, 4);
    EXPECT_EQ(v.str(), "xy12");
    // A count of 0 clears the record, whereas the null source above left it unchanged.
    zu_vls_strncpy(&v, "abc", 0);
    EXPECT_EQ(v.str(), "");
    EXPECT_EQ(v.v.vls_offset, 0u);
    zu_vls_strcpy(&v, "hello world");
    // Sets a non-zero offset, so the check below shows that copying an empty text resets it as
    // well.
    zu_vls_nibble(&v, 6);
    zu_vls_strcpy(&v, "");
    EXPECT_EQ(v.str(), "");
    EXPECT_EQ(v.v.vls_offset, 0u);

    // Copying part of our own text and appending our own text.
    zu_vls_strcpy(&v, "hello world");
    // The source lies inside the destination's own buffer, so the copy has to cope with moving
    // "world" from index 6 to the front.
    zu_vls_strcpy(&v, zu_vls_addr(&v) + 6);
    EXPECT_EQ(v.str(), "world");
    // Each pass doubles the text: 5 * 2^6 = 320. Source and destination are one record, so a
    // growth that moves the buffer moves the text being read too.
    for (int i = 0; i < 6; i++) zu_vls_vlscat(&v, &v);
    EXPECT_EQ(zu_vls_strlen(&v), 5u * 64);

    Vls dst("a"), src("bc");
    zu_vls_vlscatzap(&dst, &src);
    EXPECT_EQ(dst.str(), "abc");
    EXPECT_EQ(src.str(), "");
    EXPECT_NE(src.v.vls_str, nullptr);  // emptied but still allocated
}

TEST(VlsBasic, Substr) {
    struct Case {
        const char *name;
        size_t begin, nchars;
        const char *want;
    };
    const Case cases[] = {
        {"middle", 2, 3, "cde"},
        {"runs past the end", 4, 10, "ef"},
        {"begin at the end clears", 6, 3, ""},
        {"begin past the end leaves dest", 7, 3, "old"},
        {"zero characters leaves dest", 0, 0, "old"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vls src("abcdef"), dst("old");
        zu_vls_substr(&dst, &src, c.begin, c.nchars);
        EXPECT_EQ(dst.str(), c.want);
        EXPECT_EQ(zu_vls_strlen(&dst), strlen(c.want));
        EXPECT_EQ(src.str(), "abcdef");
    }
    Vls empty, dst("old");
    // Begin 0 equals the source length here, yet the destination is kept, unlike the row above
    // where begin 6 meets a six-character source and clears it.
    zu_vls_substr(&dst, &empty, 0, 3);
    EXPECT_EQ(dst.str(), "old");
}

TEST(VlsBasic, FromArgvSeparatesEveryElement) {
    const char *argv[] = {"a", nullptr, "b"};
    Vls v("x:");
    // The null element adds no text but keeps its separator, hence the two spaces between a and b.
    // No separator goes between the existing "x:" and the first element.
    zu_vls_from_argv(&v, 3, argv);
    EXPECT_EQ(v.str(), "x:a  b");
    zu_vls_from_argv(&v, 0, argv);
    zu_vls_from_argv(&v, -1, argv);
    EXPECT_EQ(v.str(), "x:a  b");
}

TEST(VlsBasic, Trimspace) {
    struct Case {
        const char *name;
        const char *text;
        const char *want;
    };
    const Case cases[] = {
        {"both ends", "  a b \n", "a b"},
        {"white space only", " \t \t", ""},
        {"nothing to trim", "ab", "ab"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Vls v(c.text);
        zu_vls_trimspace(&v);
        EXPECT_EQ(v.str(), c.want);
        if (c.want[0] == '\0') {
            EXPECT_EQ(v.v.vls_offset, 0u);
        }
    }
}

TEST(VlsBasic, CompareGivesEmptyOperandsABuffer) {
    Vls a, b;
    EXPECT_EQ(zu_vls_strcmp(&a, &b), 0);
    EXPECT_EQ(a.v.vls_max, 32u);
    EXPECT_EQ(b.v.vls_max, 32u);
    Vls c("abc"), d("abd");
    EXPECT_LT(zu_vls_strcmp(&c, &d), 0);
    EXPECT_EQ(zu_vls_strncmp(&c, &d, 2), 0);
    EXPECT_GT(zu_vls_strncmp(&d, &c, 3), 0);
    Vls e, f;
    // A count of 0 compares equal without giving the operands the 32-byte buffers seen above.
    EXPECT_EQ(zu_vls_strncmp(&e, &f, 0), 0);
    EXPECT_EQ(e.v.vls_str, nullptr);
}

TEST(VlsBasic, TabsAndPositions) {
    Vls v("ab\tc");
    // Tab stops are 8 columns apart: "ab" ends at 2, the tab moves to 8 and "c" makes 9.
    EXPECT_EQ(zu_vls_print_positions_used(&v), 9u);
    zu_vls_detab(&v);
    EXPECT_EQ(v.str(), "ab      c");

    Vls lines("x\tyz\n\tq\tr");
    // The count starts afresh after a newline. The first line reaches 10; the second goes 8, 9,
    // 16, 17.
    EXPECT_EQ(zu_vls_print_positions_used(&lines), 17u);
    zu_vls_detab(&lines);
    EXPECT_EQ(lines.str(), "x       yz\n        q       r");

    Vls two("ab\ncd");
    EXPECT_EQ(zu_vls_print_positions_used(&two), 2u);
}

TEST(VlsBasic, Prepend) {
    Vls v("world");
    zu_vls_nibble(&v, 1);
    zu_vls_prepend(&v, "hello ");
    EXPECT_EQ(v.str(), "hello orld");
    zu_vls_prepend(&v, nullptr);
    EXPECT_EQ(v.str(), "hello orld");

    // A long prefix into a record without a buffer still fits its terminator.
    Vls empty;
    const std::string prefix(100, 'p');
    zu_vls_prepend(&empty, prefix.c_str());
    EXPECT_EQ(empty.str(), prefix);
    EXPECT_LT(empty.v.vls_len, empty.v.vls_max);
}

TEST(VlsBasic, StrdupAndStrgrab) {
    Vls v("text");
    char *copy = zu_vls_strdup(&v);
    EXPECT_STREQ(copy, "text");
    zu_free(copy, "test");

    Vls none;
    // Even a record without a buffer yields an allocated text, which the caller must free like any
    // other.
    copy = zu_vls_strdup(&none);
    EXPECT_STREQ(copy, "");
    zu_free(copy, "test");

    // At offset 0 the buffer itself is handed over.
    char *buffer = v.v.vls_str;
    char *grabbed = zu_vls_strgrab(&v);
    EXPECT_EQ(grabbed, buffer);
    EXPECT_STREQ(grabbed, "text");
    EXPECT_EQ(v.v.vls_str, nullptr);
    EXPECT_EQ(v.v.vls_max, 0u);
    zu_free(grabbed, "test");

    Vls shifted("xxtext");
    // At offset 2 the text does not begin where its block begins, so a pointer to it could not be
    // freed. Only the content is compared here, not the buffer address.
    zu_vls_nibble(&shifted, 2);
    grabbed = zu_vls_strgrab(&shifted);
    EXPECT_STREQ(grabbed, "text");
    EXPECT_EQ(shifted.v.vls_str, nullptr);
    zu_free(grabbed, "test");
}

TEST(VlsBasic, FreeLeavesAUsableEmptyRecord) {
    Vls v("abc");
    zu_vls_free(&v);
    // The second call finds a record already reset by the first, and the destructor later frees
    // the buffer that "again" takes.
    zu_vls_free(&v);
    EXPECT_EQ(v.v.vls_str, nullptr);
    EXPECT_EQ(v.v.vls_magic, 0x89333bbbu);
    zu_vls_strcpy(&v, "again");
    EXPECT_EQ(v.str(), "again");

    struct zu_vls *heap = zu_vls_vlsinit();
    heap->vls_magic = 0;
    zu_vls_vlsfree(heap);  // not a zu_vls any more: left alone
    // Restoring the magic number lets the next call really release the record. This write also
    // relies on the refused call having left the memory allocated.
    heap->vls_magic = 0x89333bbbu;
    zu_vls_vlsfree(heap);
}

TEST(VlsIo, ReadAppendsEverythingUpToEndOfFile) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string data(10000, 'r');
    // The pipe holds at least 64 KiB, so the whole text fits before anyone reads.
    ASSERT_EQ(write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    // Without closing the write end the reader would wait for more data instead of seeing end of
    // file.
    close(fds[1]);
    Vls v("pre:");
    EXPECT_EQ(zu_vls_read(&v, fds[0]), 10000);
    EXPECT_EQ(v.str(), "pre:" + data);
    close(fds[0]);

    Vls empty;
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    EXPECT_EQ(zu_vls_read(&empty, fds[0]), 0);
    EXPECT_EQ(empty.str(), "");
    // The read buffer is allocated before it is known that nothing will arrive, so it remains
    // after an empty read.
    EXPECT_EQ(empty.v.vls_max, 4096u);
    close(fds[0]);

    // A failed read gives -1, distinct from the 0 of an immediate end of file.
    EXPECT_EQ(zu_vls_read(&empty, -1), -1);
}

TEST(VlsIo, WriteAndFwrite) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    Vls v("hello"), none;
    // A record without text must write nothing and must not count as a write error; the 5 bytes
    // read back confirm it.
    zu_vls_write(fds[1], &none);
    zu_vls_write(fds[1], &v);
    close(fds[1]);
    Vls back;
    EXPECT_EQ(zu_vls_read(&back, fds[0]), 5);
    EXPECT_EQ(back.str(), "hello");
    close(fds[0]);

    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    zu_vls_fwrite(fp, &none);
    zu_vls_fwrite(fp, &v);
    EXPECT_EQ(ftell(fp), 5);
    fclose(fp);
}

TEST(VlsIo, GetsReadsOneLineInChunks) {
    const std::string line = long_line();
    FILE *fp = stream_with(line + "\r\n\nlast");
    Vls v;
    // The line is longer than one 1024-byte chunk, and neither the carriage return nor the newline
    // is counted or stored.
    EXPECT_EQ(zu_vls_gets(&v, fp), 2000);
    EXPECT_EQ(v.str(), line);
    Vls w;
    EXPECT_EQ(zu_vls_gets(&w, fp), 0);  // an empty line is not end of file
    EXPECT_EQ(zu_vls_gets(&w, fp), 4);
    EXPECT_EQ(w.str(), "last");
    EXPECT_EQ(zu_vls_gets(&w, fp), -1);
    fclose(fp);

    // A line of exactly one chunk followed by its newline.
    const std::string chunk(1024, 'k');
    fp = stream_with(chunk + "\nnext\n");
    Vls x;
    EXPECT_EQ(zu_vls_gets(&x, fp), 1024);
    zu_vls_trunc(&x, 0);
    // The newline after the full chunk must have been consumed with its line; left behind, it
    // would make this call return 0 for an empty line.
    EXPECT_EQ(zu_vls_gets(&x, fp), 4);
    EXPECT_EQ(x.str(), "next");
    fclose(fp);
}

TEST(VlsIo, Fgets) {
    FILE *fp = stream_with("a\r\nb");
    char buf[64];
    ASSERT_NE(zu_fgets(buf, sizeof buf, fp), nullptr);
    // A carriage return ends the line and is kept, while the newline directly after it is dropped,
    // so the next call starts at "b".
    EXPECT_STREQ(buf, "a\r");
    ASSERT_NE(zu_fgets(buf, sizeof buf, fp), nullptr);
    EXPECT_STREQ(buf, "b");
    EXPECT_EQ(zu_fgets(buf, sizeof buf, fp), nullptr);
    fclose(fp);

    fp = stream_with("x\ry\n");
    ASSERT_NE(zu_fgets(buf, sizeof buf, fp), nullptr);
    EXPECT_STREQ(buf, "x\r");
    ASSERT_NE(zu_fgets(buf, sizeof buf, fp), nullptr);
    EXPECT_STREQ(buf, "y\n");
    rewind(fp);
    ASSERT_NE(zu_fgets(buf, 3, fp), nullptr);  // at most size - 1 characters
    EXPECT_STREQ(buf, "x\r");
    // Size 1 has room for the terminator alone: the buffer comes back holding an empty text, which
    // does not mean end of file.
    ASSERT_EQ(zu_fgets(buf, 1, fp), buf);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(zu_fgets(nullptr, 10, fp), nullptr);
    EXPECT_EQ(zu_fgets(buf, 0, fp), buf);
    fclose(fp);
    EXPECT_EQ(zu_fgets(buf, sizeof buf, nullptr), nullptr);
}

namespace {

void use_bad_magic() {
    struct zu_vls v = ZU_VLS_EMPTY;
    v.vls_magic = 0x12345678;
    zu_vls_strcat(&v, "x");
}

void use_broken_invariant() {
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, "abc");
    // Breaks the rule that offset + length stays below vls_max. "abc" needs 4 bytes, raised to 32,
    // which gives the max=32, len=32 expected in the message.
    v.vls_len = v.vls_max;
    zu_vls_addr(&v);
}

void write_to_bad_descriptor() {
    struct zu_vls v = ZU_VLS_EMPTY;
    // The text must not be empty, since an empty record writes nothing and would not reach the
    // error.
    zu_vls_strcpy(&v, "abc");
    zu_vls_write(-1, &v);
}

void fwrite_to_read_only_stream() {
    struct zu_vls v = ZU_VLS_EMPTY;
    zu_vls_strcpy(&v, "abc");
    zu_vls_fwrite(fopen("/dev/null", "r"), &v);
}

}  // namespace

TEST(VlsDeathTest, FatalPaths) {
    // In this style each death test runs in a freshly started copy of the test program, so the
    // exit ends only that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Requires a normal exit with status 12, so a crash or abort would fail, and the pattern must
    // match what the child wrote to stderr.
    EXPECT_EXIT(zu_vls_init(nullptr), testing::ExitedWithCode(12),
                "zu_vls_init\\(\\) passed NULL pointer");
    EXPECT_EXIT(zu_vls_strlen(nullptr), testing::ExitedWithCode(12), "NULL zu_vls pointer");
    EXPECT_EXIT(use_bad_magic(), testing::ExitedWithCode(12), "zu_vls");
    EXPECT_EXIT(use_broken_invariant(), testing::ExitedWithCode(12),
                "zu_vls_addr: bad VLS\\.  max=32, len=32, offset=0");
    EXPECT_EXIT(write_to_bad_descriptor(), testing::ExitedWithCode(12),
                "zu_vls_write\\(\\) write error");
    EXPECT_EXIT(fwrite_to_read_only_stream(), testing::ExitedWithCode(12),
                "zu_vls_fwrite\\(\\) write error");
}
