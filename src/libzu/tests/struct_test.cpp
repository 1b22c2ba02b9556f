// Structure descriptions: serialising, text parsing, argument vectors and the printed forms.

#include <gtest/gtest.h>
#include <zu/external.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the bytes out, so the result stays usable after the external is freed.
Bytes bytes_of(const zu_external &ext) { return Bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes); }

// The record of the known-answer export.
struct Small {
    int d[2];
    char s[8];
    double f;
};

// A row gives format, element count, name, offset, hook and description. Row order is also the
// order of the members in the exported bytes. The row with the empty format ends the table, which
// is why no row count is passed anywhere.
const zu_structparse kSmallTable[] = {
    {"%d", 2, "d", offsetof(Small, d), nullptr, "two integers", nullptr},
    {"%s", 8, "s", offsetof(Small, s), nullptr, "a string", nullptr},
    {"%f", 1, "f", offsetof(Small, f), nullptr, "a value", nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// Magic 15CB, then the total length 0x20 = 32 in big-endian order, the integers 1 and -2, a string
// length of 4 with "abc" and its terminator, 0.5 as an eight-byte IEEE double, and the trailer
// BC51. The sum is 2 + 4 + 8 + 4 + 4 + 8 + 2 = 32.
const Bytes kSmallBytes = {0x15, 0xCB, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x01, 0xFF,
                           0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x04, 0x61, 0x62, 0x63, 0x00,
                           0x3F, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBC, 0x51};

// A record with every serialisable format and a text-only one.
struct Wide {
    char c[3];
    char s[6];
    short i[2];
    int d[3];
    double f[3];
    double g;
    double m[16];
    double l[5];
    zu_vls v;
};

// Leaves out the vls member, because one "%V" row makes the whole export fail.
const zu_structparse kWideSerial[] = {
    {"%c", 3, "c", offsetof(Wide, c), nullptr, nullptr, nullptr},
    {"%s", 6, "s", offsetof(Wide, s), nullptr, nullptr, nullptr},
    {"%i", 2, "i", offsetof(Wide, i), nullptr, nullptr, nullptr},
    {"%d", 3, "d", offsetof(Wide, d), nullptr, nullptr, nullptr},
    {"%f", 3, "f", offsetof(Wide, f), nullptr, nullptr, nullptr},
    {"%g", 1, "g", offsetof(Wide, g), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// Collects what the log hooks receive while a test runs.
class StructLog : public testing::Test {
  protected:
    // The existing hooks must be saved before they are deleted, or TearDown would have nothing to
    // put back. From here on collect is the one receiver.
    void SetUp() override {
        zu_log_hook_save_all(&saved_);
        zu_log_hook_delete_all();
        zu_log_add_hook(collect, &lines_);
    }
    // Removes collect first, since it points at lines_, which dies with the fixture. The saved
    // list is emptied last because the restore still reads it.
    void TearDown() override {
        zu_log_hook_delete_all();
        zu_log_hook_restore_all(&saved_);
        zu_hook_delete_all(&saved_);
    }
    // Joins the pieces, so a search does not depend on how the library splits its output over hook
    // calls.
    std::string logged() const {
        std::string all;
        for (const std::string &s : lines_) all += s;
        return all;
    }
    // The client pointer is the vector given at registration. The text is copied into a
    // std::string, so it need not outlive the call.
    static int collect(void *client, void *data) {
        static_cast<std::vector<std::string> *>(client)->push_back(static_cast<const char *>(data));
        return 0;
    }
    std::vector<std::string> lines_;
    zu_hook_list saved_ = {0, 0, nullptr};
};

// Wraps a hand-made buffer in a zu_external without copying.
zu_external external_of(Bytes &b) {
    // The result borrows the storage of b: the vector must outlive it and must not be resized
    // meanwhile, and the result must not go to zu_free_external.
    zu_external ext;
    ext.ext_magic = ZU_EXTERNAL_MAGIC;
    ext.ext_nbytes = b.size();
    ext.ext_buf = b.data();
    return ext;
}

TEST(StructExport, KnownAnswerAndImportBack) {
    Small rec = {{1, -2}, "abc", 0.5};
    zu_external ext;
    ASSERT_EQ(zu_struct_export(&ext, &rec, kSmallTable), 1);
    EXPECT_EQ(ext.ext_magic, ZU_EXTERNAL_MAGIC);
    EXPECT_EQ(bytes_of(ext), kSmallBytes);

    Small back;
    // A filler other than zero, so a member that import failed to set cannot look right by chance.
    memset(&back, 0x55, sizeof back);
    // The return value counts member data: 8 for the integers, 4 for the string with its
    // terminator and 8 for the double. Header, trailer and the string's length field are not
    // included.
    EXPECT_EQ(zu_struct_import(&back, kSmallTable, &ext, nullptr), 20);
    EXPECT_EQ(back.d[0], 1);
    EXPECT_EQ(back.d[1], -2);
    EXPECT_STREQ(back.s, "abc");
    EXPECT_EQ(back.f, 0.5);
    zu_free_external(&ext);
}

TEST(StructExport, EveryFormatRoundTrips) {
    Wide rec = {};
    memcpy(rec.c, "xyz", 3);
    strcpy(rec.s, "abcd");
    rec.i[0] = -7;
    rec.i[1] = 32767;
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest value
    // cannot be spelled as one negated literal.
    rec.d[0] = -2147483647 - 1;
    rec.d[2] = 42;
    rec.f[1] = -1.25e-300;
    rec.g = 3.0;

    zu_external ext;
    ASSERT_EQ(zu_struct_export(&ext, &rec, kWideSerial), 1);
    // 6 + (4+3) + (4+8) + 4 + 12 + 24 + 8 + 2
    EXPECT_EQ(ext.ext_nbytes, 75u);
    // "abcd" takes a 4-byte length of 8, five bytes of text and terminator, three zeros
    const Bytes s_part(ext.ext_buf + 13, ext.ext_buf + 25);
    // The part starts at 13, after 6 bytes of header and 7 for the characters. The stored length
    // is the padded one: text and terminator rounded up to a multiple of four, here 5 to 8.
    EXPECT_EQ(s_part, (Bytes{0, 0, 0, 8, 'a', 'b', 'c', 'd', 0, 0, 0, 0}));
    // A "%c" member is written as its count and raw bytes, with neither terminator nor padding.
    EXPECT_EQ(Bytes(ext.ext_buf + 6, ext.ext_buf + 13), (Bytes{0, 0, 0, 3, 'x', 'y', 'z'}));

    Wide back = {};
    // The padding of the string is counted, giving 8 for "abcd", but the two length fields are
    // not.
    EXPECT_EQ(zu_struct_import(&back, kWideSerial, &ext, nullptr), 3 + 8 + 4 + 12 + 24 + 8);
    zu_external again;
    ASSERT_EQ(zu_struct_export(&again, &back, kWideSerial), 1);
    // Comparing a second export with the first covers all the members in the table, including
    // those with no check of their own below.
    EXPECT_EQ(bytes_of(again), bytes_of(ext));
    EXPECT_EQ(back.i[0], -7);
    EXPECT_EQ(back.d[0], -2147483647 - 1);
    EXPECT_EQ(back.f[1], -1.25e-300);
    zu_free_external(&ext);
    zu_free_external(&again);
}

TEST(StructExport, EmptyFormsAndRefusals) {
    Small rec = {{0, 0}, "", 0.0};
    zu_external ext;
    ASSERT_EQ(zu_struct_export(&ext, &rec, kSmallTable), 1);
    // An empty string still has a terminator, which is padded to four bytes. The offset 14 is the
    // 6-byte header plus two integers.
    EXPECT_EQ(Bytes(ext.ext_buf + 14, ext.ext_buf + 22), (Bytes{0, 0, 0, 4, 0, 0, 0, 0}));
    zu_free_external(&ext);

    // A null table gives the bare header and trailer
    ASSERT_EQ(zu_struct_export(&ext, &rec, nullptr), 1);
    EXPECT_EQ(bytes_of(ext), (Bytes{0x15, 0xCB, 0, 0, 0, 8, 0xBC, 0x51}));
    Small back = {};
    // Zero bytes imported is a success here; failures give -1.
    EXPECT_EQ(zu_struct_import(&back, nullptr, &ext, nullptr), 0);
    zu_free_external(&ext);

    // "%V" cannot be serialised; a null base is refused
    Wide w = {};
    const zu_structparse with_vls[] = {
        {"%d", 1, "d", offsetof(Wide, d), nullptr, nullptr, nullptr},
        {"%V", 1, "v", offsetof(Wide, v), nullptr, nullptr, nullptr},
        {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
    };
    // A stale value, so the checks below prove that a refused export resets the length. The "%d"
    // row before the "%V" could be written, yet no partial buffer is handed out.
    ext.ext_nbytes = 99;
    EXPECT_EQ(zu_struct_export(&ext, &w, with_vls), 0);
    EXPECT_EQ(ext.ext_nbytes, 0u);
    EXPECT_EQ(ext.ext_buf, nullptr);
    EXPECT_EQ(zu_struct_export(&ext, nullptr, kSmallTable), 0);
    EXPECT_EQ(ext.ext_magic, ZU_EXTERNAL_MAGIC);

    // A large record outgrows the first buffer
    std::vector<double> many(200, 1.5);
    // Offset 0 makes the base address the array itself. 200 doubles take 1600 bytes, to which
    // header and trailer add 8.
    const zu_structparse big[] = {
        {"%f", 200, "many", 0, nullptr, nullptr, nullptr},
        {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
    };
    ASSERT_EQ(zu_struct_export(&ext, many.data(), big), 1);
    EXPECT_EQ(ext.ext_nbytes, 8u + 1600u);
    std::vector<double> many_back(200, 0.0);
    EXPECT_EQ(zu_struct_import(many_back.data(), big, &ext, nullptr), 1600);
    EXPECT_EQ(many_back, many);
    zu_free_external(&ext);
}

int import_hook_calls = 0;
// Import has no text to pass, so the value is null. The data pointer is the last argument of
// zu_struct_import handed through unchanged, and the counter's own address serves to check that.
void count_import(const zu_structparse *, const char *, void *, const char *value, void *data) {
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(data, &import_hook_calls);
    ++import_hook_calls;
}

TEST(StructImport, HooksAndUnknownFormat) {
    Bytes buf = kSmallBytes;
    zu_external ext = external_of(buf);
    const zu_structparse hooked[] = {
        {"%d", 2, "d", offsetof(Small, d), count_import, nullptr, nullptr},
        {"%s", 8, "s", offsetof(Small, s), count_import, nullptr, nullptr},
        {"%f", 1, "f", offsetof(Small, f), count_import, nullptr, nullptr},
        {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
    };
    Small rec = {};
    import_hook_calls = 0;
    EXPECT_EQ(zu_struct_import(&rec, hooked, &ext, &import_hook_calls), 20);
    // One call for each table row, not for each element: d has two integers but counts once.
    EXPECT_EQ(import_hook_calls, 3);

    // The member before the unknown format stays set
    const zu_structparse unknown[] = {
        {"%d", 2, "d", offsetof(Small, d), nullptr, nullptr, nullptr},
        {"%q", 1, "q", 0, nullptr, nullptr, nullptr},
        {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
    };
    Small other = {};
    // Import is not all or nothing. The integers were stored before the unknown row was reached,
    // so after a -1 the record may be partly changed.
    EXPECT_EQ(zu_struct_import(&other, unknown, &ext, nullptr), -1);
    EXPECT_EQ(other.d[1], -2);
    EXPECT_EQ(zu_struct_import(nullptr, kSmallTable, &ext, nullptr), -1);
    EXPECT_EQ(zu_struct_import(&other, kSmallTable, nullptr, nullptr), -1);
}

TEST(StructImport, MembersPastTheBufferAreRefused) {
    struct Case {
        const char *name;
        Bytes buf;
    };
    // Each buffer passes the header checks but its members would reach past its length
    const Case cases[] = {
        {"integers cut short", {0x15, 0xCB, 0, 0, 0, 12, 0, 0, 0, 1, 0xBC, 0x51}},
        {"string length too long", {0x15, 0xCB, 0, 0, 0, 26, 0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 0xFF,
                                    0xFF, 0xF0, 'a', 0, 0, 0, 0, 0, 0xBC, 0x51}},
        {"length field missing", {0x15, 0xCB, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 2, 0xBC, 0x51}},
        {"value missing", {0x15, 0xCB, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 4, 'a', 0,
                           0, 0, 0xBC, 0x51}},
    };
    // In the first row 4 bytes remain where two integers need 8. In the second the length field
    // 0xFFFFFFF0 far exceeds the buffer and would be negative if read as signed. In the third the
    // integers use up all the space before the length field, and in the fourth the string leaves
    // nothing for the double.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A copy is needed because external_of takes a buffer that it may modify, and the table is
        // const.
        Bytes buf = c.buf;
        zu_external ext = external_of(buf);
        Small rec = {};
        EXPECT_EQ(zu_struct_import(&rec, kSmallTable, &ext, nullptr), -1);
    }

    // A "%c" count larger than the member copies only what fits and skips the rest
    struct Chars {
        char c[2];
        int after;
    };
    const zu_structparse chars[] = {
        {"%c", 2, "c", offsetof(Chars, c), nullptr, nullptr, nullptr},
        {"%d", 1, "after", offsetof(Chars, after), nullptr, nullptr, nullptr},
        {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
    };
    Bytes buf = {0x15, 0xCB, 0, 0, 0, 19, 0, 0, 0, 5, 'v', 'w', 'x', 'y', 'z', 0, 0, 0, 9, 0xBC, 0x51};
    // Takes the length byte from the vector itself: 2 + 4 + 4 + 5 + 4 + 2 = 21 bytes, so the
    // record passes the header check.
    buf[5] = static_cast<unsigned char>(buf.size());
    zu_external ext = external_of(buf);
    Chars ch = {{'-', '-'}, 0};
    // Counts the bytes consumed, not those stored: 5 characters and a 4-byte integer, although two
    // characters fit the member. The integer reads as 9 only because the other three characters
    // were skipped.
    EXPECT_EQ(zu_struct_import(&ch, chars, &ext, nullptr), 9);
    EXPECT_EQ(ch.c[0], 'v');
    EXPECT_EQ(ch.c[1], 'w');
    EXPECT_EQ(ch.after, 9);
}

TEST(StructImportDeathTest, CorruptBuffersAreFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char *name;
        Bytes buf;
        const char *regex;
    };
    // Damaged framing ends the process with code 12, whereas members that overrun an intact frame
    // give -1. A length of 1 is refused because header and trailer alone take 8 bytes.
    const Case cases[] = {
        {"too small", {0x15, 0xCB, 0, 0}, "buffer only 4 bytes"},
        {"bad head", {0x15, 0xCC, 0, 0, 0, 8, 0xBC, 0x51}, "magic1 s/b 15cb"},
        {"longer than the bytes", {0x15, 0xCB, 0, 0, 0, 9, 0xBC, 0x51}, "expected len=9, ext_nbytes=8"},
        {"length below eight", {0x15, 0xCB, 0, 0, 0, 1, 0xBC, 0x51}, "Bad getput buffer"},
        {"bad tail", {0x15, 0xCB, 0, 0, 0, 8, 0xBC, 0x52}, "magic2 s/b bc51"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buf = c.buf;
        zu_external ext = external_of(buf);
        Small rec = {};
        // The call runs in a child process, so the loop goes on to the next row after each exit.
        EXPECT_EXIT({ zu_struct_import(&rec, kSmallTable, &ext, nullptr); },
                    testing::ExitedWithCode(12), c.regex);
        // Writing a record applies the same checks with the same messages, so a damaged buffer
        // does not reach the stream.
        EXPECT_EXIT({ zu_struct_put(stdout, &ext); }, testing::ExitedWithCode(12), c.regex);
    }
    // The length alone looks plausible, so the missing buffer has its own check and message.
    zu_external none = {ZU_EXTERNAL_MAGIC, 8, nullptr};
    Small rec = {};
    EXPECT_EXIT({ zu_struct_import(&rec, kSmallTable, &none, nullptr); },
                testing::ExitedWithCode(12), "null ext_buf");
}

// A stream in memory holding `b`.
FILE *stream_of(const Bytes &b) {
    // The file vanishes when it is closed, which is up to the caller. An empty vector may have a
    // null data pointer, so the write is skipped for it.
    FILE *fp = tmpfile();
    if (!b.empty()) fwrite(b.data(), 1, b.size(), fp);
    rewind(fp);
    return fp;
}

TEST(StructFile, PutThenGetGivesTheSameBytes) {
    Bytes buf = kSmallBytes;
    zu_external ext = external_of(buf);
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    // Two records back to back make sure that reading one consumes exactly its own 32 bytes and
    // leaves the stream at the start of the next.
    EXPECT_EQ(zu_struct_put(fp, &ext), 32u);
    EXPECT_EQ(zu_struct_put(fp, &ext), 32u);
    EXPECT_EQ(zu_struct_put(nullptr, &ext), 0u);
    // C requires a repositioning call between writing and reading on the same stream, and the
    // reads must begin at the first record.
    rewind(fp);

    for (int i = 0; i < 2; ++i) {
        zu_external got;
        EXPECT_EQ(zu_struct_get(&got, fp), 32u);
        EXPECT_EQ(bytes_of(got), kSmallBytes);
        zu_free_external(&got);
    }
    zu_external end;
    EXPECT_EQ(zu_struct_get(&end, fp), 0u);  // end of the stream
    // Freeing is allowed after a read that returned 0, so callers can clean up the same way on
    // both paths.
    zu_free_external(&end);
    fclose(fp);
}

TEST(StructFile, DamagedStreamsGiveZero) {
    struct Case {
        const char *name;
        Bytes data;
    };
    Bytes bad_tail = kSmallBytes;
    bad_tail.back() = 0x52;
    // These streams end in a plain 0, not in an exit. The last row announces 0xFFFFFFF0 bytes,
    // almost 4 GiB, and has two left to read, so the announced length alone must not produce a
    // record.
    const Case cases[] = {
        {"empty", {}},
        {"short header", {0x15, 0xCB, 0}},
        {"damaged trailer", bad_tail},
        {"short body", Bytes(kSmallBytes.begin(), kSmallBytes.begin() + 20)},
        {"length below eight", {0x15, 0xCB, 0, 0, 0, 4, 0xBC, 0x51}},
        {"length of gigabytes", {0x15, 0xCB, 0xFF, 0xFF, 0xFF, 0xF0, 0xBC, 0x51}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *fp = stream_of(c.data);
        zu_external ext;
        EXPECT_EQ(zu_struct_get(&ext, fp), 0u);
        // The length is reset on failure, so a caller that ignores the return value sees an empty
        // external.
        EXPECT_EQ(ext.ext_nbytes, 0u);
        zu_free_external(&ext);
        fclose(fp);
    }
}

TEST(StructFileDeathTest, BadHeaderIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The wrong leading magic is fatal, unlike the damage in DamagedStreamsGiveZero. The stream is
    // opened inside the statement, so it belongs to the child process.
    EXPECT_EXIT(
        {
            FILE *fp = stream_of(Bytes{0x16, 0xCB, 0, 0, 0, 8, 0xBC, 0x51});
            zu_external ext;
            zu_struct_get(&ext, fp);
        },
        testing::ExitedWithCode(12), "bad getput buffer header");

    // zu_struct_wrap_buf gets no size, so it has to read the length from the header and look for
    // the trailer at the end that gives. The two magics fail with different messages.
    Bytes head = {0x15, 0xCA, 0, 0, 0, 8, 0xBC, 0x51};
    EXPECT_EXIT(
        {
            zu_external ext;
            zu_struct_wrap_buf(&ext, head.data());
        },
        testing::ExitedWithCode(12), "bad getput buffer header");
    Bytes tail = {0x15, 0xCB, 0, 0, 0, 8, 0xBC, 0x50};
    EXPECT_EXIT(
        {
            zu_external ext;
            zu_struct_wrap_buf(&ext, tail.data());
        },
        testing::ExitedWithCode(12), "Bad getput buffer");
}

TEST(StructFile, WrapBufBorrowsTheBytes) {
    Bytes buf = kSmallBytes;
    buf.push_back(0x99);  // bytes past N are not part of the record
    zu_external ext;
    zu_struct_wrap_buf(&ext, buf.data());
    EXPECT_EQ(ext.ext_magic, ZU_EXTERNAL_MAGIC);
    // The length comes from the header, 32, and not from the vector, which holds 33 bytes.
    EXPECT_EQ(ext.ext_nbytes, 32u);
    // The same pointer and not a copy, so buf must stay alive and ext must not be freed.
    EXPECT_EQ(ext.ext_buf, buf.data());
    Small rec = {};
    EXPECT_EQ(zu_struct_import(&rec, kSmallTable, &ext, nullptr), 20);
    EXPECT_EQ(rec.d[1], -2);
}

// A record for the text forms.
struct Params {
    int a;
    int v[3];
    short sh[2];
    char n[8];
    char ch;
    double f[3];
    zu_vls name;
    int flag;
};

// The offset is measured in Params because a chained table works on the same base address as the
// table that refers to it.
const zu_structparse kInner[] = {
    {"%d", 1, "flag", offsetof(Params, flag), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// In the "%p" row the offset slot holds the address of another table instead of an offset. Parsing
// and printing go on into that table, so flag is found as if it were listed here.
const zu_structparse kParams[] = {
    {"%d", 1, "a", offsetof(Params, a), nullptr, nullptr, nullptr},
    {"%d", 3, "v", offsetof(Params, v), nullptr, nullptr, nullptr},
    {"%i", 2, "sh", offsetof(Params, sh), nullptr, nullptr, nullptr},
    {"%s", 8, "n", offsetof(Params, n), nullptr, nullptr, nullptr},
    {"%c", 1, "ch", offsetof(Params, ch), nullptr, nullptr, nullptr},
    {"%f", 3, "f", offsetof(Params, f), nullptr, nullptr, nullptr},
    {"%V", 1, "name", offsetof(Params, name), nullptr, nullptr, nullptr},
    {"%p", 1, "inner", reinterpret_cast<size_t>(kInner), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

class StructText : public StructLog {
  protected:
    // The base class goes first so that logging is captured from the start. The vls needs its own
    // initial value after the record is cleared, because the tests and TearDown hand it to vls
    // functions.
    void SetUp() override {
        StructLog::SetUp();
        p_ = Params{};
        p_.name = ZU_VLS_EMPTY;
    }
    void TearDown() override {
        zu_vls_free(&p_.name);
        StructLog::TearDown();
    }
    // Wraps the text in a vls, which is what zu_struct_parse takes. p_ is not reset, so values
    // from earlier calls in the same test persist.
    int parse(const char *text) {
        zu_vls in = ZU_VLS_EMPTY;
        zu_vls_strcpy(&in, text);
        const int ret = zu_struct_parse(&in, kParams, &p_, nullptr);
        zu_vls_free(&in);
        return ret;
    }
    Params p_;
};

TEST_F(StructText, ParseSetsMembersAndReportsErrors) {
    // Parsing works from left to right and does not undo anything: a and n are already stored when
    // the lone c stops it with -2.
    EXPECT_EQ(parse("a=1 n=\"x y\" c"), -2);
    EXPECT_EQ(p_.a, 1);
    EXPECT_STREQ(p_.n, "x y");
    EXPECT_NE(logged().find("input keyword 'c' is not followed by '='"), std::string::npos);

    EXPECT_EQ(parse("n=\"open"), -3);
    EXPECT_NE(logged().find("keyword 'n'=\" without closing \""), std::string::npos);

    // Drops the earlier messages so that the searches below can match only what the next call
    // logs.
    lines_.clear();
    // An unknown name is no failure: it logs a warning and the present values, and parsing
    // continues with a=4.
    EXPECT_EQ(parse("zz=1 a=4"), 0);
    EXPECT_EQ(p_.a, 4);
    EXPECT_NE(logged().find("WARNING: Keyword 'zz=1' not recognized.\n"), std::string::npos);
    EXPECT_NE(logged().find("Current key values:\n"), std::string::npos);

    p_.a = 5;
    // An exclamation mark toggles an integer: any nonzero value, here 5, becomes 0, and 0 becomes
    // 1. A "%i" member does not accept it and gives -2.
    EXPECT_EQ(parse("a=!"), 0);
    EXPECT_EQ(p_.a, 0);
    EXPECT_EQ(parse("a=!"), 0);
    EXPECT_EQ(p_.a, 1);
    EXPECT_EQ(parse("sh=!"), -2);
    EXPECT_EQ(parse("   "), 0);
    EXPECT_EQ(zu_struct_parse(&p_.name, nullptr, &p_, nullptr), -1);
}

TEST_F(StructText, ParseNumberLists) {
    struct Case {
        const char *name;
        const char *text;
        int ret;
        int v[3];
    };
    // Values are stored as they are read. "v=1,x" sets the first slot before failing, and "v=7"
    // leaves the other two alone without being an error. Commas, blanks or both separate numbers,
    // but blanks need quotes, as they would otherwise end the value.
    const Case cases[] = {
        {"commas", "v=1,2,3", 0, {1, 2, 3}},
        {"blanks", "v=\"1 2 3\"", 0, {1, 2, 3}},
        {"comma and blank", "v=\"1, 2, 3\"", 0, {1, 2, 3}},
        {"signs", "v=-1,+2,-3", 0, {-1, 2, -3}},
        {"short keeps the rest", "v=7", 0, {7, 9, 9}},
        {"bad second", "v=1,x", -2, {1, 9, 9}},
        {"no digits", "v=-", -2, {9, 9, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the slots to a value no row sets, so an untouched slot can be told from a written
        // one.
        for (int &x : p_.v) x = 9;
        EXPECT_EQ(parse(c.text), c.ret);
        EXPECT_EQ(p_.v[0], c.v[0]);
        EXPECT_EQ(p_.v[1], c.v[1]);
        EXPECT_EQ(p_.v[2], c.v[2]);
    }

    EXPECT_EQ(parse("f=1.5,-2e2,.25 sh=3,-4"), 0);
    EXPECT_EQ(p_.f[0], 1.5);
    EXPECT_EQ(p_.f[1], -200.0);
    EXPECT_EQ(p_.f[2], 0.25);
    EXPECT_EQ(p_.sh[0], 3);
    EXPECT_EQ(p_.sh[1], -4);

    // A bad floating-point value is treated like an unknown name
    lines_.clear();
    // An integer list with the same mistake returns -2, so a result of 0 does not prove that every
    // value was stored.
    EXPECT_EQ(parse("f=abc"), 0);
    EXPECT_NE(logged().find("WARNING: Keyword 'f=abc' not recognized."), std::string::npos);

    // Characters, strings, vls and the chained table
    EXPECT_EQ(parse("ch=q n=\"a\\\"b\" name=\"two words\" flag=3"), 0);
    EXPECT_EQ(p_.ch, 'q');
    EXPECT_STREQ(p_.n, "a\"b");
    EXPECT_STREQ(zu_vls_cstr(&p_.name), "two words");
    EXPECT_EQ(p_.flag, 3);
    // The member holds 8 bytes, so seven characters and a terminator remain, and the cut is not
    // reported as an error.
    EXPECT_EQ(parse("n=longer_than_eight"), 0);
    EXPECT_STREQ(p_.n, "longer_");
}

TEST_F(StructText, PrintReadsBack) {
    p_.a = 1;
    p_.v[0] = 1;
    p_.v[1] = 2;
    p_.v[2] = 3;
    strcpy(p_.n, "a\"b");
    p_.ch = '"';
    p_.f[0] = 0.1;
    p_.f[2] = -1e-10;
    p_.sh[0] = -5;
    zu_vls_strcpy(&p_.name, "x y");
    p_.flag = 7;

    zu_vls out = ZU_VLS_EMPTY;
    zu_vls_struct_print(&out, kParams, &p_);
    const std::string text = zu_vls_cstr(&out);
    // A search limited to position 0 tests for a prefix. The check stops at "f=" so that it does
    // not fix the digits of the doubles; those are compared as values after reading back.
    EXPECT_EQ(text.rfind("a=1 v=1,2,3 sh=-5,0 n=\"a\\\"b\" ch=\"\\\"\" f=", 0), 0u) << text;
    EXPECT_NE(text.find("name=\"x y\" flag=7"), std::string::npos) << text;

    Params back = {};
    back.name = ZU_VLS_EMPTY;
    // The printed text is itself valid input. Exact equality for 0.1 requires enough printed
    // digits to identify the double, and the quotes in n and ch survive only because printing
    // escapes them.
    EXPECT_EQ(zu_struct_parse(&out, kParams, &back, nullptr), 0);
    EXPECT_EQ(back.a, 1);
    EXPECT_EQ(back.v[2], 3);
    EXPECT_EQ(back.sh[0], -5);
    EXPECT_STREQ(back.n, "a\"b");
    EXPECT_EQ(back.ch, '"');
    EXPECT_EQ(back.f[0], 0.1);
    EXPECT_EQ(back.f[2], -1e-10);
    EXPECT_STREQ(zu_vls_cstr(&back.name), "x y");
    EXPECT_EQ(back.flag, 7);
    zu_vls_free(&back.name);
    zu_vls_free(&out);
}

TEST_F(StructText, ListingsForPeople) {
    struct Rec {
        int d[2];
        int x;
        char c;
        double m[16];
        double l[5];
    } rec = {{4, -5}, 255, '\0', {}, {1, 2, 3, 4, 5}};
    for (int i = 0; i < 16; ++i) rec.m[i] = i;
    const zu_structparse table[] = {
        {"%d", 2, "d", offsetof(Rec, d), nullptr, nullptr, nullptr},
        {"%d", 2, "alias", offsetof(Rec, d), nullptr, nullptr, nullptr},
        {"%x", 1, "x", offsetof(Rec, x), nullptr, nullptr, nullptr},
        {"%c", 1, "c", offsetof(Rec, c), nullptr, nullptr, nullptr},
        {"%f", 16, "m", offsetof(Rec, m), nullptr, nullptr, nullptr},
        {"%g", 5, "l", offsetof(Rec, l), nullptr, nullptr, nullptr},
        {"%q", 1, "q", 0, nullptr, nullptr, nullptr},
        {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
    };
    // The alias row shares its offset with d and is left out of the listing. A "%x" value is
    // padded to eight digits, so 255 reads 000000ff, and a zero character prints as empty quotes.
    // Sixteen "%f" values are laid out as four rows of four, while the "%g" values go one to a
    // line.
    const std::string expected =
        "T\n"
        "\td=4,-5\n"
        "\tx=000000ff\n"
        "\tc=''\n"
        " m=0.000000E+00 1.000000E+00 2.000000E+00 3.000000E+00\n"
        "   4.000000E+00 5.000000E+00 6.000000E+00 7.000000E+00\n"
        "   8.000000E+00 9.000000E+00 1.000000E+01 1.100000E+01\n"
        "   1.200000E+01 1.300000E+01 1.400000E+01 1.500000E+01\n"
        "\tl=1\n"
        "   2\n"
        "   3\n"
        "   4\n"
        "   5\n";
    zu_struct_print("T", table, &rec);
    // This form goes through the log hooks. The string form below gives the same listing, but its
    // message for the unknown format has its own function name and a leading blank.
    EXPECT_EQ(logged(), expected + "zu_struct_print: Unknown format: q=%q ??\n");

    zu_vls out = ZU_VLS_EMPTY;
    zu_vls_struct_print2(&out, "T", table, &rec);
    EXPECT_EQ(std::string(zu_vls_cstr(&out)),
              expected + " zu_vls_struct_print2: Unknown format: q=%q ??\n");

    // Single items and the terse form
    zu_vls_trunc(&out, 0);
    // A single item is printed without its name, and the last argument separates the elements.
    zu_vls_struct_item(&out, &table[0], &rec, ' ');
    EXPECT_STREQ(zu_vls_cstr(&out), "4 -5");
    zu_vls_trunc(&out, 0);
    EXPECT_EQ(zu_vls_struct_item_named(&out, table, "x", &rec, ','), 0);
    EXPECT_STREQ(zu_vls_cstr(&out), "000000ff");
    // A name that is not in the table gives -1.
    EXPECT_EQ(zu_vls_struct_item_named(&out, table, "none", &rec, ','), -1);
    zu_vls_free(&out);
}

TEST(StructTerse, NamesAndFormats) {
    // The terse form describes the table and no record is passed, so the offsets can all be 0.
    const zu_structparse table[] = {
        {"%f", 3, "V", 0, nullptr, nullptr, nullptr},
        {"%f", 1, "r", 0, nullptr, nullptr, nullptr},
        {"%s", 32, "name", 0, nullptr, nullptr, nullptr},
        {"%c", 1, "c", 0, nullptr, nullptr, nullptr},
        {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
    };
    zu_vls out = ZU_VLS_EMPTY;
    zu_structparse_get_terse_form(&out, table);
    // A count above one repeats the format inside braces, except for a string, where the count
    // becomes the width: 32 gives %32s. A blank follows every entry, including the last.
    EXPECT_STREQ(zu_vls_cstr(&out), "V {%f %f %f} r %f name %32s c %c ");
    zu_vls_free(&out);
}

TEST_F(StructText, ArgumentVectors) {
    struct Case {
        const char *name;
        std::vector<const char *> argv;
        int ret;
        const char *echo;
    };
    // Names and values alternate. What was accepted is echoed, and an error text follows it in the
    // same string, so a failed row may start with the name already echoed. Commas do not separate
    // numbers here, unlike in zu_struct_parse, and the chained table is not searched, so flag is
    // unknown.
    const Case cases[] = {
        {"braced floats", {"f", "{1 2 3}"}, 0, "f {{1 2 3}} "},
        {"commas are no separators", {"f", "1,2,3"}, 1,
         "f value \"1,2,3\" to argument f isn't a float"},
        {"float without value", {"f"}, 1,
         "not enough values for \"f\" argument: should have 3, only 0 given"},
        {"too few floats", {"f", "1 2"}, 1,
         "f not enough values for \"f\" argument: should have 3, only 2 given"},
        {"integers", {"a", "4", "v", "1 2 3"}, 0, "a 4 v {1 2 3} "},
        {"bad integer", {"v", "1 x 3"}, 1, "v value \"1 x 3\" to argument v isn't an integer"},
        {"too few integers", {"v", "1 2"}, 1,
         "v not enough values for \"v\" argument: should have 3"},
        {"toggle", {"a", "!"}, 0, "a 1 "},
        {"string and char", {"n", "abc", "ch", "z"}, 0, "n abc ch z "},
        {"vls", {"name", "hello"}, 0, "name hello "},
        {"unknown name", {"zz", "1"}, 1, "invalid attribute zz\n"},
        {"no chained lookup", {"flag", "1"}, 1, "invalid attribute flag\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The toggle row expects 1, so it has to start from 0 and not from the 4 stored by the
        // integer row.
        p_.a = 0;
        zu_vls out = ZU_VLS_EMPTY;
        // The copy gives a pointer to non-const elements, which the const table row could not
        // supply.
        std::vector<const char *> argv = c.argv;
        EXPECT_EQ(zu_structparse_argv(&out, static_cast<int>(argv.size()), argv.data(), kParams, &p_,
                                      nullptr),
                  c.ret);
        EXPECT_STREQ(zu_vls_cstr(&out), c.echo);
        zu_vls_free(&out);
    }
    // These values come from the rows that succeeded; the failing rows that came after them did
    // not change these slots.
    EXPECT_EQ(p_.f[2], 3.0);
    EXPECT_EQ(p_.v[1], 2);
    EXPECT_STREQ(p_.n, "abc");
    EXPECT_EQ(p_.ch, 'z');
    EXPECT_STREQ(zu_vls_cstr(&p_.name), "hello");
}

TEST(StructKeyVal, KeyEqualsValueToTclList) {
    struct Case {
        const char *name;
        const char *in;
        const char *list;
        const char *next;  // null when the scan reached the end
    };
    // The scan ends at a semicolon, and next then points just after it. Quoted values are put in
    // braces, so "x y" stays one list element, and an escaped quote keeps its backslash. A word
    // without an equals sign and an unclosed quote are both accepted with a result of 0.
    const Case cases[] = {
        {"quoted value and rest", "a=1 b=\"x y\";rest", "a 1 b  {x y}", "rest"},
        {"plain pairs", "  a=1   b=2", "a 1 b 2", nullptr},
        {"no equals", "lonely", "lonely ", nullptr},
        {"escaped quote", "k=\"a\\\"b\"", "k  {a\\\"b}", nullptr},
        {"unclosed quote stops at the end", "k=\"abc", "k  {abc}", nullptr},
        {"semicolon first", ";x", "", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zu_vls out = ZU_VLS_EMPTY;
        // A marker that is not null, so the null expected at the end of the input must have been
        // written by the call.
        const char *next = "untouched";
        EXPECT_EQ(zu_key_eq_to_key_val(c.in, &next, &out), 0);
        EXPECT_STREQ(zu_vls_cstr(&out), c.list);
        if (c.next)
            EXPECT_STREQ(next, c.next);
        else
            EXPECT_EQ(next, nullptr);
        zu_vls_free(&out);
    }
    zu_vls out = ZU_VLS_EMPTY;
    // The place for the next pointer is required, even when the input has just one command.
    EXPECT_EQ(zu_key_eq_to_key_val("a=1", nullptr, &out), -1);
    zu_vls_free(&out);
}

TEST(StructNextToken, SkipsOneToken) {
    // Arrays instead of literals, because the function takes and returns a pointer to modifiable
    // text.
    char two[] = "ab  cd";
    EXPECT_STREQ(zu_next_token(two), "cd");
    char one[] = "ab";
    char *end = zu_next_token(one);
    // After the last token the result points at the terminator and not to null, so a caller must
    // test the character. Null comes back only for null input.
    EXPECT_EQ(end, one + 2);
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(zu_next_token(nullptr), nullptr);
}

}  // namespace
