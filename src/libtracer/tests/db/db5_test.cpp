// The v5 object layout: length codes, header checks, building objects, decoding them from memory
// and from streams, free-storage objects and the type table.

#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include <tracer/db5.h>
#include <zu/external.h>
#include <zu/magic.h>
#include <zu/malloc.h>

#include "../../db/dir_private.h"
#include "../../libzu/tests/log_capture.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads hex numbers separated by blanks, one byte each, until the text ends: "76 01" gives 0x76
// and 0x01, and an empty text gives no bytes.
Bytes hex(const char *text) {
    Bytes out;
    std::istringstream in(text);
    unsigned v;
    while (in >> std::hex >> v) out.push_back((unsigned char)v);
    return out;
}

Bytes ext_bytes(const zu_external &ext) { return Bytes(ext.ext_buf, ext.ext_buf + ext.ext_nbytes); }

// Borrows the bytes without copying, so b must outlive the view and must not change size, and the
// view must not go to zu_free_external.
zu_external view_of(const Bytes &b) {
    zu_external ext = {ZU_EXTERNAL_MAGIC, b.size(), const_cast<unsigned char *>(b.data())};
    return ext;
}

// Goes by the stored length and not by a NUL, so a name comes out with its closing NUL; hence the
// expected texts such as std::string("thing", 6).
std::string view_text(const zu_external &v) {
    return std::string((const char *)v.ext_buf, v.ext_nbytes);
}

// A stream holding the given bytes, rewound.
FILE *stream_of(const Bytes &b) {
    FILE *fp = tmpfile();
    // The data pointer of an empty vector may be null, so nothing is written then.
    if (!b.empty()) fwrite(b.data(), 1, b.size(), fp);
    rewind(fp);
    return fp;
}

// Code n stands for a field of 2^n bytes, 1, 2, 4 or 8. The cases sit on both sides of each limit;
// the step to eight bytes comes at 0x7FFFFFFE, a little before the signed 32-bit limit.
TEST(Db5Lengths, SelectLengthEncoding) {
    struct Case {
        const char *name;
        size_t value;
        int code;
    } cases[] = {
        {"zero", 0, 0},
        {"255", 255, 0},
        {"256", 256, 1},
        {"65535", 65535, 1},
        {"65536", 65536, 2},
        {"0x7FFFFFFD", 0x7FFFFFFD, 2},
        {"0x7FFFFFFE", 0x7FFFFFFE, 3},
        {"0x7FFFFFFF", 0x7FFFFFFF, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db5_select_length_encoding(c.value), c.code);
    }
}

// The encoder returns the place after its last byte, and the decoder the number of bytes it used.
// A value too wide for the code loses its high bytes without an error, so 0x1FF written with code
// 0 is ff; the code has to be chosen to fit first.
TEST(Db5Lengths, EncodeAndDecodeBigEndian) {
    struct Case {
        const char *name;
        size_t value;
        int code;
        const char *bytes;
        size_t decoded;  // what the written bytes read back as (truncated to the width)
    } cases[] = {
        {"one byte", 0xAB, 0, "ab", 0xAB},
        {"two bytes", 0x1234, 1, "12 34", 0x1234},
        {"four bytes", 0x01020304, 2, "01 02 03 04", 0x01020304},
        {"eight bytes", 0x0102030405060708ull, 3, "01 02 03 04 05 06 07 08", 0x0102030405060708ull},
        {"truncated to one byte", 0x1FF, 0, "ff", 0xFF},
        {"truncated to two bytes", 0x123456, 1, "34 56", 0x3456},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char buf[9] = {0};
        unsigned char *end = db5_encode_length(buf, c.value, c.code);
        Bytes want = hex(c.bytes);
        ASSERT_EQ((size_t)(end - buf), want.size());
        EXPECT_EQ(Bytes(buf, end), want);
        size_t got = 0;
        EXPECT_EQ(db5_decode_length(&got, buf, c.code), want.size());
        EXPECT_EQ(got, c.decoded);
    }
}

// The top bit of a short field is its sign and is carried up to 64 bits: 80 00 reads as -32768,
// where the unsigned decoder would give 32768.
TEST(Db5Lengths, DecodeSignedExtendsShortWidths) {
    struct Case {
        const char *name;
        const char *bytes;
        int code;
        int64_t value;
    } cases[] = {
        {"1 byte negative", "ff", 0, -1},
        {"1 byte positive", "7f", 0, 127},
        {"2 bytes negative", "80 00", 1, -32768},
        {"4 bytes negative", "ff ff ff fe", 2, -2},
        {"4 bytes positive", "7f ff ff ff", 2, 0x7FFFFFFF},
        {"8 bytes whole", "ff ff ff ff ff ff ff fd", 3, -3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = hex(c.bytes);
        int64_t v = 0;
        EXPECT_EQ(db5_decode_signed(&v, b.data(), c.code), b.size());
        EXPECT_EQ(v, c.value);
    }
}

// Codes run from 0 to 3, and anything else ends the program. The signed decoder reports its error
// under the name db5_decode_length.
TEST(Db5LengthsDeathTest, UnknownWidthCodeIsFatal) {
    unsigned char buf[8] = {0};
    size_t len;
    int64_t sv;
    EXPECT_EXIT(db5_decode_length(&len, buf, 4), testing::ExitedWithCode(12),
                "db5_decode_length\\(\\): unknown width code");
    EXPECT_EXIT(db5_decode_signed(&sv, buf, -1), testing::ExitedWithCode(12),
                "db5_decode_length\\(\\): unknown width code");
    EXPECT_EXIT(db5_encode_length(buf, 1, 4), testing::ExitedWithCode(12),
                "db5_encode_length\\(\\): unknown width code");
}

// A file header is one 8-byte unit between the magic bytes 0x76 and 0x35, with no name,
// attributes, body or type. Width and hidden bits do not count when the parts are absent, so 0x1D
// in byte 1 passes: its low two bits are still 01.
TEST(Db5Header, ValidHeaderObject) {
    struct Case {
        const char *name;
        const char *bytes;
        int valid;
    } cases[] = {
        {"the file header", "76 01 00 00 00 00 01 35", 1},
        {"ignored bits set", "76 1D 18 18 00 00 01 35", 1},
        {"length of two units", "76 01 00 00 00 00 02 35", 0},
        {"bad magic1", "49 01 00 00 00 00 01 35", 0},
        {"bad magic2", "76 01 00 00 00 00 01 36", 0},
        {"free storage dli", "76 02 00 00 00 00 01 35", 0},
        {"name present", "76 21 00 00 00 00 01 35", 0},
        {"attributes present", "76 01 20 00 00 00 01 35", 0},
        {"body compressed", "76 01 00 01 00 00 01 35", 0},
        {"major type set", "76 01 00 00 01 00 01 35", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db5_header_is_valid(hex(c.bytes).data()), c.valid);
    }
}

// For attrs and body, null passes no buffer at all and "" passes a buffer of length 0. Either way
// the part must be missing from the object.
struct ExportCase {
    const char *name;
    int dli;
    const char *objname;
    unsigned char hidden;
    const char *attrs;  // hex, or null
    const char *body;   // hex, or null
    int major, minor;
    const char *want;
};

// The layout is magic, three flag bytes, major, minor, the object length in 8-byte units, then
// each part behind its own length, zero padding and the closing magic. "attributes and body" takes
// 7 bytes up to the length, then 4, 5 and 4 for the parts, 3 of padding and 1 of magic: 24 bytes,
// stored as 3.
TEST(Db5Export, KnownObjects) {
    const ExportCase cases[] = {
        {"name only", 0, "a", 0, nullptr, nullptr, 1, 4,
         "76 20 00 00 01 04 02 02 61 00 00 00 00 00 00 35"},
        {"nothing at all", 0, nullptr, 0, nullptr, nullptr, 2, 0, "76 00 00 00 02 00 01 35"},
        {"empty name means no name part", 1, "", 0, nullptr, nullptr, 0, 0,
         "76 01 00 00 00 00 01 35"},
        {"hidden", 0, "a", 1, nullptr, nullptr, 2, 0,
         "76 24 00 00 02 00 02 02 61 00 00 00 00 00 00 35"},
        {"attributes and body", 0, "ab", 0, "61 00 00 00", "01 02 03", 1, 30,
         "76 20 20 20 01 1e 03 03 61 62 00 04 61 00 00 00 03 01 02 03 00 00 00 35"},
        {"empty attributes and body are absent", 0, "a", 0, "", "", 1, 4,
         "76 20 00 00 01 04 02 02 61 00 00 00 00 00 00 35"},
    };
    for (const ExportCase &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes a = c.attrs ? hex(c.attrs) : Bytes();
        Bytes b = c.body ? hex(c.body) : Bytes();
        zu_external ae = view_of(a), be = view_of(b);
        zu_external out;
        // The choice rests on the case's pointer and not on the size, so an empty buffer really
        // reaches the export.
        db5_export_object3(&out, c.dli, c.objname, c.hidden, c.attrs ? &ae : nullptr,
                           c.body ? &be : nullptr, c.major, c.minor, 0, 0);
        EXPECT_EQ(out.ext_magic, ZU_EXTERNAL_MAGIC);
        EXPECT_EQ(ext_bytes(out), hex(c.want));
        zu_free_external(&out);
    }
}

// The stored length counts the closing NUL: 254 characters make 255, which fits in one byte, but
// 255 make 256 and need two.
TEST(Db5Export, NameLengthWidthFollowsTheName) {
    struct Case {
        const char *name;
        size_t chars;
        int name_width;
    } cases[] = {{"254 characters", 254, 0}, {"255 characters", 255, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string name(c.chars, 'n');
        zu_external out;
        db5_export_object3(&out, 0, name.c_str(), 0, nullptr, nullptr, 1, 4, 0, 0);
        EXPECT_EQ(out.ext_nbytes % 8, 0u);
        // Bits 3 and 4 of the first flag byte hold the width code of the name length.
        EXPECT_EQ((out.ext_buf[1] >> 3) & 3, c.name_width);
        db5_raw_internal raw;
        ASSERT_NE(db5_get_raw_internal_ptr_len(&raw, out.ext_buf, out.ext_nbytes), nullptr);
        EXPECT_EQ(raw.name.ext_nbytes, c.chars + 1);
        EXPECT_STREQ((const char *)raw.name.ext_buf, name.c_str());
        zu_free_external(&out);
    }
}

// The object needs 6 fixed bytes, 2 for its length, 1 + 4 for the name, 4 + 70000 for the body and
// 1 for the magic. That is 70018, rounded up to 8753 units of 8.
TEST(Db5Export, LargeBodyTakesWiderLengths) {
    Bytes body(70000, 0xA5);
    zu_external be = view_of(body);
    zu_external out;
    db5_export_object3(&out, 0, "big", 0, nullptr, &be, 1, 30, 0, 0);
    EXPECT_EQ(out.ext_buf[1] >> 6, 1);  // 8753 units: object length in 2 bytes
    EXPECT_EQ(out.ext_buf[3] >> 6, 2);  // body length in 4 bytes
    db5_raw_internal raw;
    const unsigned char *end = db5_get_raw_internal_ptr(&raw, out.ext_buf);
    ASSERT_NE(end, nullptr);
    // Decoding returns the place right behind the object, where the next one would start.
    EXPECT_EQ((size_t)(end - out.ext_buf), out.ext_nbytes);
    EXPECT_EQ(raw.object_length, out.ext_nbytes);
    EXPECT_EQ(raw.body.ext_nbytes, body.size());
    EXPECT_EQ(memcmp(raw.body.ext_buf, body.data(), body.size()), 0);
    zu_free_external(&out);
}

// Three bytes of attributes fail an assertion, while KnownObjects writes the four bytes 61 00 00
// 00. The second call asks for compression through its last argument.
TEST(Db5ExportDeathTest, RefusesWhatCannotBeWritten) {
    Bytes three = hex("61 00 00");
    zu_external ae = view_of(three);
    zu_external out;
    EXPECT_EXIT(db5_export_object3(&out, 0, "a", 0, &ae, nullptr, 1, 4, 0, 0),
                testing::ExitedWithCode(12), "ZU_ASSERT FAILED");
    EXPECT_EXIT(db5_export_object3(&out, 0, "a", 0, nullptr, nullptr, 1, 4, 0, 1),
                testing::ExitedWithCode(12), "db5_export_object3: compression not supported yet");
}

// Writes an object with all three parts and hidden set, and decodes it from memory.
TEST(Db5Decode, PointerRoundTrip) {
    Bytes attrs = hex("72 00 31 00 00"), body = hex("de ad be ef");
    zu_external ae = view_of(attrs), be = view_of(body);
    zu_external out;
    db5_export_object3(&out, 0, "thing", 1, &ae, &be, 1, 31, 0, 0);

    db5_raw_internal raw;
    const unsigned char *end = db5_get_raw_internal_ptr(&raw, out.ext_buf);
    ASSERT_EQ(end, out.ext_buf + out.ext_nbytes);
    EXPECT_EQ(raw.magic, DB5_RAW_INTERNAL_MAGIC);
    EXPECT_EQ(raw.h_dli, 0);
    EXPECT_EQ(raw.h_name_hidden, DB5HDR_HFLAGS_HIDDEN_OBJECT);
    EXPECT_EQ(raw.h_name_present, DB5HDR_HFLAGS_NAME_PRESENT);
    EXPECT_EQ(raw.a_present, DB5HDR_AFLAGS_PRESENT);
    EXPECT_EQ(raw.b_present, DB5HDR_BFLAGS_PRESENT);
    EXPECT_EQ(raw.major_type, 1);
    EXPECT_EQ(raw.minor_type, 31);
    EXPECT_EQ(raw.object_length, out.ext_nbytes);
    EXPECT_EQ(view_text(raw.name), std::string("thing", 6));
    EXPECT_EQ(Bytes(raw.attributes.ext_buf, raw.attributes.ext_buf + raw.attributes.ext_nbytes),
              attrs);
    EXPECT_EQ(Bytes(raw.body.ext_buf, raw.body.ext_buf + raw.body.ext_nbytes), body);
    // Decoding from memory makes no copy: the views point into the caller's buffer, which must
    // therefore be freed after the last look at them.
    EXPECT_EQ(raw.buf, nullptr);
    zu_free_external(&out);
}

// The eight bytes hold no parts, so the views have neither length nor pointer, and callers can
// test either one.
TEST(Db5Decode, MissingPartsAreEmptyViews) {
    Bytes obj = hex("76 00 00 00 02 00 01 35");
    db5_raw_internal raw;
    ASSERT_EQ(db5_get_raw_internal_ptr_len(&raw, obj.data(), obj.size()), obj.data() + 8);
    for (const zu_external *v : {&raw.name, &raw.attributes, &raw.body}) {
        EXPECT_EQ(v->ext_nbytes, 0u);
        EXPECT_EQ(v->ext_buf, nullptr);
    }
}

// The lengths in an object are checked against the bytes at hand before its parts are used. In
// "name runs past magic2" the name starts at byte 8 and claims 9 bytes, which would cover the
// closing magic at byte 15. In "header wider than the object" the 8-byte length field ends at byte
// 14, but the object claims to be 8 bytes long.
TEST(Db5Decode, DamagedObjectsAreRefused) {
    struct Case {
        const char *name;
        const char *bytes;
        const char *message;
    } cases[] = {
        {"stored length zero", "76 00 00 00 02 00 00 35",
         "db5_get_raw_internal_ptr(): object_length=0 is too short, database possibly corrupted\n"},
        {"bad magic1", "75 00 00 00 02 00 01 35",
         "crack_disk_header() bad magic1: expected x76, got x75\n"},
        {"a v4 record", "49 00 00 00 02 00 01 35",
         "Concatenation of different database versions detected.\n"},
        {"bad magic2", "76 00 00 00 02 00 01 34",
         "db5_get_raw_internal_ptr() bad magic2: expected x35, got x34\n"},
        {"longer than the bytes available", "76 00 00 00 02 00 02 35",
         "object_length=16 is too short, database possibly corrupted"},
        {"name length field is magic2", "76 20 00 00 02 00 01 35", "object_length=8 is too short"},
        {"name runs past magic2", "76 20 00 00 02 00 02 09 61 62 63 64 65 66 67 35",
         "object_length=16 is too short"},
        {"body runs past magic2", "76 00 00 20 02 00 02 09 00 00 00 00 00 00 00 35",
         "object_length=16 is too short"},
        {"header wider than the object", "76 c0 00 00 02 00 00 00 00 00 00 00 00 01 35 00",
         "object_length=8 is too short"},
        {"fewer bytes than a header", "76 00 00",
         "db5_get_raw_internal_ptr(): object_length=3 is too short"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes b = hex(c.bytes);
        // Left uninitialised, as a refused decode returns null and nothing in raw is read.
        db5_raw_internal raw;
        LogCapture log;
        EXPECT_EQ(db5_get_raw_internal_ptr_len(&raw, b.data(), b.size()), nullptr);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
    }
}

// The field holds 2^61 + 1 units. Times 8 in 64 bits this leaves 8, a length that would seem to
// fit into the 16 bytes given, so the check has to come before the multiplication is relied on.
TEST(Db5Decode, LengthOverflowIsRefused) {
    // 2^61 units would wrap round when turned into bytes.
    Bytes b = hex("76 c0 00 00 02 00 20 00 00 00 00 00 00 01 00 35");
    db5_raw_internal raw;
    LogCapture log;
    EXPECT_EQ(db5_get_raw_internal_ptr_len(&raw, b.data(), b.size()), nullptr);
    EXPECT_NE(log.text().find("too short"), std::string::npos);
}

// Each call reads one object and leaves the stream at the start of the next.
TEST(Db5Stream, ReadsObjectsInOrderThenEnd) {
    zu_external first, second;
    Bytes body = hex("01 02 03 04 05 06 07 08 09");
    zu_external be = view_of(body);
    db5_export_object3(&first, 1, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0);
    db5_export_object3(&second, 0, "obj", 0, nullptr, &be, 1, 30, 0, 0);
    Bytes file = ext_bytes(first);
    Bytes tail = ext_bytes(second);
    file.insert(file.end(), tail.begin(), tail.end());
    FILE *fp = stream_of(file);

    db5_raw_internal raw;
    ASSERT_EQ(db5_get_raw_internal_fp(&raw, fp), 0);
    EXPECT_EQ(raw.h_dli, DB5HDR_HFLAGS_DLI_HEADER_OBJECT);
    EXPECT_EQ(raw.object_length, 8u);
    // Reading from a stream puts the object in memory of its own, which the caller frees before
    // raw is used again.
    zu_free(raw.buf, "raw v5 object");

    ASSERT_EQ(db5_get_raw_internal_fp(&raw, fp), 0);
    ASSERT_NE(raw.buf, nullptr);
    EXPECT_EQ(Bytes(raw.buf, raw.buf + raw.object_length), tail);
    EXPECT_EQ(view_text(raw.name), std::string("obj", 4));
    // The views point into the record's own copy.
    EXPECT_GE(raw.body.ext_buf, raw.buf);
    EXPECT_LE(raw.body.ext_buf + raw.body.ext_nbytes, raw.buf + raw.object_length);
    EXPECT_EQ(Bytes(raw.body.ext_buf, raw.body.ext_buf + raw.body.ext_nbytes), body);
    zu_free(raw.buf, "raw v5 object");

    LogCapture log;
    // The end of the file between two objects is -1 without a message, so a scan can tell it from
    // damage by the quiet log.
    EXPECT_EQ(db5_get_raw_internal_fp(&raw, fp), -1);
    EXPECT_EQ(log.text(), "");
    fclose(fp);
    zu_free_external(&first);
    zu_free_external(&second);
}

// A length that cannot be right gives -1, as at the end of the file, but with a message. Bad
// magic, a cut-off length field and parts that overrun the object give -2.
TEST(Db5Stream, DamagedStreams) {
    struct Case {
        const char *name;
        const char *bytes;
        int result;
        const char *message;
    } cases[] = {
        {"eight-byte length with a top byte of 0x20",
         "76 c0 00 00 02 00 20 00 00 00 00 00 00 01 00 35", -1, "bad length read"},
        {"stored length zero", "76 00 00 00 02 00 00 35", -1,
         "db5_get_raw_internal_fp(): object_length=0 is too short, database possibly corrupted\n"},
        {"longer than the rest of the file", "76 80 00 00 02 00 10 00 00 00 00 00 00 00 00 35", -1,
         "bad length read"},
        {"bad magic1", "75 00 00 00 02 00 01 35", -2, "bad magic1"},
        {"bad magic2", "76 00 00 00 02 00 01 33", -2,
         "db5_get_raw_internal_fp() bad magic2: expected x35, got x33\n"},
        {"length field cut off", "76 40 00 00 02 00 00", -2,
         "db5_get_raw_internal_fp(): fread lenbuf error\n"},
        {"part runs past magic2", "76 00 00 20 02 00 02 09 00 00 00 00 00 00 00 35", -2,
         "too short"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FILE *fp = stream_of(hex(c.bytes));
        db5_raw_internal raw;
        LogCapture log;
        EXPECT_EQ(db5_get_raw_internal_fp(&raw, fp), c.result);
        EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
        // Freed after a refusal as well, so the reader has to leave raw.buf set to something fit
        // for zu_free on each way out.
        zu_free(raw.buf, "raw v5 object");
        fclose(fp);
    }
}

// A scan keeps the file's size from one object to the next: an object that does not fit in the
// size last measured is measured again before it is refused (the file may have grown), and one
// longer than the file still is refused as it is without a kept size.
TEST(Db5Stream, KeptFileSizeIsMeasuredAgainBeforeARefusal) {
    zu_external first, second;
    db5_export_object3(&first, 1, nullptr, 0, nullptr, nullptr, 0, 0, 0, 0);
    db5_export_object3(&second, 0, "obj", 0, nullptr, nullptr, 1, 30, 0, 0);
    const Bytes head = ext_bytes(first), grown = ext_bytes(second);
    // The four-byte length is 0x10000000 units, a claim of 2^31 bytes by an object of 16.
    const Bytes too_long = hex("76 80 00 00 02 00 10 00 00 00 00 00 00 00 00 35");
    FILE *fp = stream_of(head);
    // -1 means not measured yet; the first read fills in the size.
    int64_t known_end = -1;
    db5_raw_internal raw;
    ASSERT_EQ(db5_get_raw_internal_fp_known_end(&raw, fp, &known_end), 0);
    zu_free(raw.buf, "raw v5 object");
    EXPECT_EQ(known_end, (int64_t)head.size());

    // Written behind the stream's back once the first object was read
    const int fd = fileno(fp);
    Bytes tail = grown;
    tail.insert(tail.end(), too_long.begin(), too_long.end());
    // pwrite takes its own position and does not move the descriptor's, so the stream goes on
    // reading where it was.
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), (off_t)head.size()), (ssize_t)tail.size());
    // The kept size is still 8, which this object does not fit in, so the read passes only after
    // measuring again.
    ASSERT_EQ(db5_get_raw_internal_fp_known_end(&raw, fp, &known_end), 0);
    EXPECT_EQ(Bytes(raw.buf, raw.buf + raw.object_length), grown);
    zu_free(raw.buf, "raw v5 object");
    // The size is now 8 + 16 + 16 = 40 bytes, which already includes the object that is too long.
    EXPECT_EQ(known_end, (int64_t)(head.size() + tail.size()));

    LogCapture log;
    // Even the fresh size cannot hold 2^31 bytes, so the refusal stands.
    EXPECT_EQ(db5_get_raw_internal_fp_known_end(&raw, fp, &known_end), -1);
    EXPECT_NE(log.text().find("bad length read"), std::string::npos) << log.text();
    zu_free(raw.buf, "raw v5 object");
    fclose(fp);
    zu_free_external(&first);
    zu_free_external(&second);
}

// The length is stored in units of 8 with the narrowest width that fits: 2040 is 255 units, one
// byte ff; 2048 is 256, two bytes 01 00; 0x80000 is 65536, four bytes 00 01 00 00. The flag byte
// changes with the width, from 02 to 42 and 82.
TEST(Db5FreeObjects, HeadersAndWholeObjects) {
    struct Case {
        const char *name;
        size_t length;
        const char *header;  // the first bytes of both forms
    } cases[] = {
        {"one unit", 8, "76 02 00 00 00 00 01"},
        {"largest one-byte length", 2040, "76 02 00 00 00 00 ff"},
        {"two-byte length", 2048, "76 42 00 00 00 00 01 00"},
        {"four-byte length", 0x80000, "76 82 00 00 00 00 00 01 00 00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes want = hex(c.header);
        zu_external hdr;
        db5_make_free_object_hdr(&hdr, c.length);
        // The header form is 16 bytes whatever the length, even for a free object of 8, and has no
        // closing magic.
        ASSERT_EQ(hdr.ext_nbytes, 16u);
        Bytes expect_hdr = want;
        expect_hdr.resize(16, 0);
        EXPECT_EQ(ext_bytes(hdr), expect_hdr);
        zu_free_external(&hdr);

        zu_external whole;
        db5_make_free_object(&whole, c.length);
        ASSERT_EQ(whole.ext_nbytes, c.length);
        Bytes expect = want;
        expect.resize(c.length, 0);
        // The whole form does close with the magic, in its last byte, so it can be decoded like
        // any other object.
        expect[c.length - 1] = 0x35;
        EXPECT_EQ(ext_bytes(whole), expect);
        db5_raw_internal raw;
        ASSERT_NE(db5_get_raw_internal_ptr_len(&raw, whole.ext_buf, whole.ext_nbytes), nullptr);
        EXPECT_EQ(raw.h_dli, DB5HDR_HFLAGS_DLI_FREE_STORAGE);
        EXPECT_EQ(raw.object_length, c.length);
        zu_free_external(&whole);
    }
}

// Lengths are stored in units of 8 bytes, so 12 cannot be expressed, and 0 would be an object
// without even a header.
TEST(Db5FreeObjectsDeathTest, LengthMustBeWholeUnits) {
    zu_external ext;
    EXPECT_EXIT(db5_make_free_object(&ext, 12), testing::ExitedWithCode(12), "ZU_ASSERT FAILED");
    EXPECT_EXIT(db5_make_free_object_hdr(&ext, 0), testing::ExitedWithCode(12), "ZU_ASSERT FAILED");
}

// Geometry and binary types need a row for their exact minor, otherwise the result is 1. Major 2
// accepts any minor. Where two tags share the same codes, the first row answers: 9 and 2 give
// "float", although "f" leads to the same codes.
TEST(Db5Types, TagsAndDescriptionsFromCodes) {
    struct Case {
        const char *name;
        int major, minor;
        int result;
        const char *tag;
        const char *descrip;
    } cases[] = {
        {"arb8", 1, 4, 0, "arb8", "arb8"},
        {"combination", 1, 31, 0, "combination", "combination"},
        {"annotation listed out of order", 1, 42, 0, "annot", "annotation"},
        {"geometry minor without a row", 1, 8, 1, nullptr, nullptr},
        {"geometry minor zero", 1, 0, 1, nullptr, nullptr},
        {"attribute only, any minor", 2, 7, 0, "attribonly", "attribute only"},
        {"first tag of a pair", 9, 2, 0, "float", "array of floats"},
        {"binary minor without a row", 9, 9, 1, nullptr, nullptr},
        {"unknown major", 5, 0, 1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *tag = nullptr, *descrip = nullptr;
        EXPECT_EQ(db5_type_tag_from_codes(&tag, c.major, c.minor), c.result);
        EXPECT_EQ(db5_type_descrip_from_codes(&descrip, c.major, c.minor), c.result);
        // After a result of 1 the output pointers are not looked at.
        if (c.result == 0) {
            EXPECT_STREQ(tag, c.tag);
            EXPECT_STREQ(descrip, c.descrip);
        }
    }
}

// Looks up a major type by itself; 1 again means there is no such row.
TEST(Db5Types, CatchAllRowsOfMajors) {
    struct Case {
        const char *name;
        int major;
        int result;
        const char *tag;
        const char *descrip;
    } cases[] = {
        {"geometry", 1, 0, "zarvik", "Zarvik geometry"},
        {"attribute only", 2, 0, "attribonly", "attribute only"},
        {"binary", 9, 0, "binunif", "uniform-array binary"},
        {"none", 3, 1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *tag = nullptr, *descrip = nullptr;
        EXPECT_EQ(db5_type_tag_from_major(&tag, c.major), c.result);
        EXPECT_EQ(db5_type_descrip_from_major(&descrip, c.major), c.result);
        if (c.result == 0) {
            EXPECT_STREQ(tag, c.tag);
            EXPECT_STREQ(descrip, c.descrip);
        }
    }
}

// The reverse search compares the whole text with case, so "bot" is found and "BOT" is not. A
// description shared by several rows gives the codes of the first.
TEST(Db5Types, CodesFromTagsAndDescriptions) {
    struct Case {
        const char *name;
        const char *text;
        bool is_tag;
        int result, major, minor;
    } cases[] = {
        {"ui", "ui", true, 0, 9, 6},
        {"f", "f", true, 0, 9, 2},
        {"bot", "bot", true, 0, 1, 30},
        {"unknown tag", "nosuch", true, 1, 0, 0},
        {"tags are case-sensitive", "BOT", true, 1, 0, 0},
        {"description", "bag of triangles", false, 0, 1, 30},
        {"shared description gives the first row", "array of 32-bit ints", false, 0, 9, 14},
        {"unknown description", "bag of squares", false, 1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No valid code is -1, so a search that reports success without setting its outputs would
        // show up.
        int major = -1, minor = -1;
        int r = c.is_tag ? db5_type_codes_from_tag(&major, &minor, c.text)
                         : db5_type_codes_from_descrip(&major, &minor, c.text);
        EXPECT_EQ(r, c.result);
        if (r == 0) {
            EXPECT_EQ(major, c.major);
            EXPECT_EQ(minor, c.minor);
        }
    }
}

// The index is the minor type and the value the size of one element in bytes. Minors without an
// element type give 0, as do numbers outside 0 to 15, so a caller must test for 0 before dividing
// by the size.
TEST(Db5Types, BinaryElementSizes) {
    const size_t want[16] = {0, 0, 4, 8, 1, 2, 4, 8, 0, 0, 0, 0, 1, 2, 4, 8};
    for (int minor = 0; minor < 16; minor++) {
        SCOPED_TRACE(minor);
        EXPECT_EQ(db5_type_sizeof_h_binu(minor), want[minor]);
        EXPECT_EQ(db5_type_sizeof_n_binu(minor), want[minor]);
    }
    EXPECT_EQ(db5_type_sizeof_h_binu(16), 0u);
    EXPECT_EQ(db5_type_sizeof_h_binu(-1), 0u);
}

}  // namespace
