// Network byte order converters and the zu_external buffer: copy, release, write and dump.

#include <gtest/gtest.h>
#include <zu/external.h>
#include <zu/malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the byte order converters against fixed byte patterns, then the copying, release, writing
// and dumping of a zu_external. Expected bytes are built with bytes(), so whole buffers can be
// compared at once. The External wrapper owns a filled record and releases it in its destructor; a
// test that copies a record into a plain zu_external must release that copy itself. Output is read
// back through a temporary file, captured stderr or a memory stream, and invalid records are tried
// in child processes because they end the process.
std::vector<unsigned char> bytes(std::initializer_list<int> list) {
    std::vector<unsigned char> out;
    for (int b : list) out.push_back(static_cast<unsigned char>(b));
    return out;
}

TEST(ByteOrder, IntegerPutAndGet) {
    unsigned char buf[16] = {};
    // Each put function returns the address just past what it wrote, so calls can be chained: 2
    // bytes, then 4 more to offset 6, then 8 more to offset 14.
    unsigned char *p = zu_pshort(buf, 0x1234);
    EXPECT_EQ(p, buf + 2);
    p = zu_plong(p, 0x89abcdefu);
    EXPECT_EQ(p, buf + 6);
    p = zu_plonglong(p, 0x0102030405060708ull);
    EXPECT_EQ(p, buf + 14);
    EXPECT_EQ(std::vector<unsigned char>(buf, buf + 14),
              bytes({0x12, 0x34, 0x89, 0xab, 0xcd, 0xef, 1, 2, 3, 4, 5, 6, 7, 8}));

    EXPECT_EQ(zu_gshort(buf), 0x1234);
    EXPECT_EQ(zu_glong(buf + 2), 0x89abcdefu);
    // 64-bit values are read back as two 32-bit halves
    const uint64_t wide = (static_cast<uint64_t>(zu_glong(buf + 6)) << 32) | zu_glong(buf + 10);
    EXPECT_EQ(wide, 0x0102030405060708ull);
    EXPECT_EQ(zu_byteorder(), 1234);
}

TEST(ByteOrder, FloatingPointArrays) {
    const double d[2] = {1.0, -2.5};
    unsigned char out[16] = {};
    zu_cv_htond(out, d, 2);
    // The most significant byte comes first: 1.0 is 0x3ff0000000000000, and -2.5, which is -1.25
    // times 2, is 0xc004000000000000.
    EXPECT_EQ(std::vector<unsigned char>(out, out + 16),
              bytes({0x3f, 0xf0, 0, 0, 0, 0, 0, 0, 0xc0, 0x04, 0, 0, 0, 0, 0, 0}));
    double back[2] = {};
    zu_cv_ntohd(back, out, 2);
    EXPECT_EQ(back[0], 1.0);
    EXPECT_EQ(back[1], -2.5);

    const float f[2] = {1.0f, 0.5f};
    unsigned char fout[8] = {};
    zu_cv_htonf(fout, f, 2);
    EXPECT_EQ(std::vector<unsigned char>(fout, fout + 8), bytes({0x3f, 0x80, 0, 0, 0x3f, 0, 0, 0}));
    float fback[2] = {};
    zu_cv_ntohf(fback, fout, 2);
    EXPECT_EQ(fback[0], 1.0f);
    EXPECT_EQ(fback[1], 0.5f);

    // A count of 0 writes nothing
    unsigned char untouched[8];
    memset(untouched, 0xaa, sizeof untouched);
    zu_cv_htond(untouched, d, 0);
    zu_cv_htonf(untouched, f, 0);
    zu_cv_ntohd(reinterpret_cast<double *>(untouched), out, 0);
    zu_cv_ntohf(reinterpret_cast<float *>(untouched), fout, 0);
    for (unsigned char b : untouched) EXPECT_EQ(b, 0xaa);
}

// A zu_external filled with the given bytes, released at the end of the test.
struct External {
    // The magic number has to be in place before the record is passed on, because the zu_external
    // functions exit on a source record without it.
    zu_external ext{ZU_EXTERNAL_MAGIC, 0, nullptr};
    explicit External(const std::string &data) {
        ext.ext_nbytes = data.size();
        if (!data.empty()) {
            // The buffer comes from zu_malloc because zu_free_external will release it. Empty data
            // leaves the pointer null.
            ext.ext_buf = static_cast<uint8_t *>(zu_malloc(data.size(), "test external"));
            memcpy(ext.ext_buf, data.data(), data.size());
        }
    }
    // This also runs for a record the test has already released; the pointer is null by then, so
    // nothing is freed twice.
    ~External() { zu_free_external(&ext); }
};

TEST(ExternalBuffer, CopyIsDeep) {
    External src(std::string("\x01\x02\x03", 3));
    zu_external dst;
    // The pointer in dst is now garbage, so a copy that tried to free or reuse the old buffer
    // would fail here.
    memset(&dst, 0x5a, sizeof dst);  // treated as uninitialised
    zu_copy_external(&dst, &src.ext);
    EXPECT_EQ(dst.ext_magic, ZU_EXTERNAL_MAGIC);
    ASSERT_EQ(dst.ext_nbytes, 3u);
    EXPECT_NE(dst.ext_buf, src.ext.ext_buf);
    EXPECT_EQ(memcmp(dst.ext_buf, "\x01\x02\x03", 3), 0);
    src.ext.ext_buf[0] = 9;
    EXPECT_EQ(dst.ext_buf[0], 1);
    zu_free_external(&dst);

    // Onto itself nothing changes
    uint8_t *buf = src.ext.ext_buf;
    zu_copy_external(&src.ext, &src.ext);
    EXPECT_EQ(src.ext.ext_buf, buf);
    EXPECT_EQ(src.ext.ext_nbytes, 3u);
}

TEST(ExternalBuffer, CopyOfAnEmptySourceIsEmpty) {
    External empty("");
    zu_external dst;
    memset(&dst, 0x5a, sizeof dst);
    zu_copy_external(&dst, &empty.ext);
    EXPECT_EQ(dst.ext_magic, ZU_EXTERNAL_MAGIC);
    EXPECT_EQ(dst.ext_nbytes, 0u);
    EXPECT_EQ(dst.ext_buf, nullptr);
    zu_free_external(&dst);
}

TEST(ExternalBuffer, ReleaseFreesOnce) {
    External e("abc");
    zu_free_external(&e.ext);
    EXPECT_EQ(e.ext.ext_buf, nullptr);
    EXPECT_EQ(e.ext.ext_nbytes, 3u);  // the byte count stays
    EXPECT_EQ(e.ext.ext_magic, ZU_EXTERNAL_MAGIC);
    zu_free_external(&e.ext);
    EXPECT_EQ(e.ext.ext_buf, nullptr);
}

std::string read_all(FILE *fp) {
    std::string out;
    // Besides going back to the start, this allows the change from writing to reading on the same
    // stream.
    rewind(fp);
    // An int keeps the byte 0xff, which the test data contains, apart from EOF.
    int c;
    while ((c = fgetc(fp)) != EOF) out += static_cast<char>(c);
    return out;
}

TEST(ExternalBuffer, WriteRoundTrip) {
    // The length is given because the text holds a zero byte: 5 + 1 + 4 + 1 + 3 = 14. Without it
    // the string would end after "bytes".
    const std::string data("bytes\0with\xffnul", 14);
    External e(data);
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(zu_fwrite_external(fp, &e.ext), 0);
    EXPECT_EQ(read_all(fp), data);
    fclose(fp);

    testing::internal::CaptureStderr();
    EXPECT_EQ(zu_fwrite_external(nullptr, &e.ext), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("INTERNAL ERROR: NULL file pointer encountered in "), std::string::npos)
        << err;
}

TEST(ExternalBuffer, ShortWritesFail) {
    External e("abcdef");
    FILE *ro = fopen("/dev/null", "r");  // a stream that refuses writes
    ASSERT_NE(ro, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(zu_fwrite_external(ro, &e.ext), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    fclose(ro);
    EXPECT_NE(err.find("fwrite: "), std::string::npos) << err;
    EXPECT_NE(err.find("ERROR: attempted to write 6, only wrote 0\n"), std::string::npos) << err;
}

std::string dump(const zu_external *ep, const char *label) {
    char *text = nullptr;
    size_t size = 0;
    FILE *fp = open_memstream(&text, &size);
    zu_hexdump_external(fp, ep, label);
    // The stream has to be closed before text and size are read, since open_memstream brings them
    // up to date only on a flush or close. The buffer is then the caller's to free.
    fclose(fp);
    std::string out(text, size);
    free(text);
    return out;
}

TEST(ExternalBuffer, HexDump) {
    struct Case {
        const char *name;
        std::string data;
        std::string want;
    };
    // The hex part is 52 columns wide: 16 bytes at 3 columns, plus one extra space after each
    // group of four. Three bytes fill 9 columns and need 43 spaces, one byte fills 3 and needs 49,
    // so the text column stays aligned.
    const Case cases[] = {
        {"one full line", "ABCDEFGHIJKLMNOP",
         "lbl:\n41 42 43 44  45 46 47 48  49 4a 4b 4c  4d 4e 4f 50   |ABCDEFGHIJKLMNOP|\n"},
        {"short line keeps its width", "ABC",
         "lbl:\n41 42 43 " + std::string(43, ' ') + " |ABC|\n"},
        {"17 bytes, unprintable shown as dots", std::string("ABCDEFGHIJKLMNO\x01\n", 17),
         "lbl:\n41 42 43 44  45 46 47 48  49 4a 4b 4c  4d 4e 4f 01   |ABCDEFGHIJKLMNO.|\n"
         "0a " +
             std::string(49, ' ') + " |.|\n"},
        {"empty", "", "lbl:\n\tWarning: 0 length external buffer\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        External e(c.data);
        EXPECT_EQ(dump(&e.ext, "lbl"), c.want);
    }
    External e("x");
    // Without a label nothing is printed, not even the bytes.
    EXPECT_EQ(dump(&e.ext, nullptr), "");
}

TEST(ExternalDeathTest, BadRecords) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the magic number is wrong here, so it alone must cause the exit.
    zu_external bad{0x12345678u, 0, nullptr};
    zu_external good{ZU_EXTERNAL_MAGIC, 0, nullptr};
    EXPECT_EXIT(zu_free_external(&bad), testing::ExitedWithCode(12), "bad pointer .*zu_external");
    EXPECT_EXIT(zu_copy_external(&good, &bad), testing::ExitedWithCode(12), "zu_external");
    EXPECT_EXIT(zu_copy_external(&good, nullptr), testing::ExitedWithCode(12),
                "NULL zu_external pointer");
    EXPECT_EXIT(zu_fwrite_external(stdout, &bad), testing::ExitedWithCode(12), "zu_external");
    EXPECT_EXIT(zu_hexdump_external(stdout, &bad, "x"), testing::ExitedWithCode(12), "zu_external");
}

}  // namespace
