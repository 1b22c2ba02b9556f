// The JT container: header and version signature, table of contents, segment elements and the
// shape element types, on byte fixtures and on an installed sample file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conv_fixture.h"
#include "jt.h"
#include "jt_bytes.h"

using gcv_test::Scratch;
using gcv_test::sample;
using jt_test::Bytes;
using jt_test::jt_file;
using jt_test::Segment;

namespace {

// Builds JT files in memory, damages chosen bytes and checks which error text jt::File reports,
// then does the same with files on disk. The bytes are copied into File::data and parse fills in
// the version, the byte order and the table of contents from them. segment_elements can only
// follow a successful parse or load, because it works on an entry of that table. Complete files
// come from jt_file, while header8 writes a lone header for the cases where its exact length
// matters. Error texts are compared whole, and an empty string stands for success.
std::string parse_error(const std::string &bytes) {
    jt::File f;
    f.data.assign(bytes.begin(), bytes.end());
    std::string err;
    return f.parse(err) ? std::string() : err;
}

// A 105-byte version-8 header with its TOC offset and LSG bytes.
std::string header8(uint32_t toc_offset, const std::string &text = "Version 8.0 JT") {
    // The fields add up to 80 + 1 + 4 + 4 + 16 = 105 bytes: the byte order at 80, the reserved
    // word at 81, the TOC offset at 85 and the LSG bytes at 89. The failure cases patch bytes by
    // these positions, so the order and widths here must not change.
    Bytes b(true);
    b.text80(text);
    b.u8(0);
    b.u32(0);
    b.u32(toc_offset);
    for (int i = 0; i < 16; ++i) b.u8(0x11);
    return b.s;
}

TEST(JtFile, HeaderFailures) {
    struct Case {
        const char *name;
        std::string bytes;
        const char *error;
    };
    std::string text10 = jt_file(10, true, {});
    std::string bad_order = jt_file(8, true, {});
    // Byte 80 is the byte order flag, 0 for little-endian as in header8; 2 stands for neither
    // order.
    bad_order[80] = 2;
    std::string reserved = header8(101);
    // A nonzero reserved word announces an extended header, and this file stops right after its
    // 105 bytes, so there is none to read.
    reserved[81] = 1;
    // A version-10 header takes 109 bytes because its TOC offset is wider. These 105 bytes pass
    // the first length check and fail only once the version is known.
    std::string short10 = header8(101, "Version 10.0");
    // The offset cases turn on the 105-byte length. Offset 102 leaves 3 bytes, too few for the
    // 4-byte entry count. Offset 101 leaves exactly 4, so a count is read, but from LSG bytes:
    // 0x11111111, some 286 million entries that the file cannot hold.
    const Case cases[] = {
        {"104 bytes", header8(101).substr(0, 104), "file is shorter than a JT header"},
        {"offset leaves 3 bytes", header8(102), "JT TOC offset is outside the file"},
        {"offset past the end", header8(200), "JT TOC offset is outside the file"},
        {"offset leaves 4 bytes", header8(101), "invalid or truncated JT TOC"},
        {"lower-case word", jt_file(8, true, {}, "version 8.1"), "invalid JT version signature"},
        {"no white space", jt_file(8, true, {}, "Version8.1"), "invalid JT version signature"},
        {"not at the start", jt_file(8, true, {}, " Version 8.1"), "invalid JT version signature"},
        {"25-digit major", jt_file(8, true, {}, "Version 1234567890123456789012345.0"),
         "JT version number is out of range"},
        {"byte order 2", bad_order, "invalid JT byte order"},
        {"reserved without extension", reserved, "truncated JT extended header"},
        {"version 10 in 105 bytes", short10, "truncated JT header"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_error(c.bytes), c.error);
    }
}

TEST(JtFile, VersionSignatures) {
    struct Case {
        const char *text;
        uint32_t major, minor;
    };
    // The accepted spellings differ in what stands around the number: a space, a tab or two spaces
    // before it, and either nothing, a word or a letter directly after the minor digit.
    const Case cases[] = {{"Version 8.1 JT", 8, 1}, {"Version\t10.0", 10, 0}, {"Version  9.5x", 9, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        std::string bytes = jt_file(c.major, true, {}, c.text);
        jt::File f;
        f.data.assign(bytes.begin(), bytes.end());
        std::string err;
        ASSERT_TRUE(f.parse(err)) << err;
        EXPECT_EQ(f.major_version, c.major);
        EXPECT_EQ(f.minor_version, c.minor);
        // The version text keeps its full 80-byte field, padding included, so callers that want
        // the bare words have to cut it themselves.
        EXPECT_EQ(f.version_text.size(), 80u);
        EXPECT_TRUE(f.toc.empty());
    }
}

// Both byte orders and both offset widths read the same segments and elements back.
TEST(JtFile, TocAndElementsInEveryLayout) {
    for (uint32_t major : {8u, 9u, 10u}) {
        for (bool le : {true, false}) {
            SCOPED_TRACE(std::to_string(major) + (le ? " little" : " big"));
            Segment s{7, {jt_test::element(le, major, 0xAB, 42, "abcde"),
                          jt_test::element(le, major, 0x9F, 43, "")}};
            Segment lsg{1, {jt_test::element(le, major, 0x01, 1, "xyz")}};
            std::string bytes = jt_file(major, le, {lsg, s});
            jt::File f;
            f.data.assign(bytes.begin(), bytes.end());
            std::string err;
            ASSERT_TRUE(f.parse(err)) << err;
            EXPECT_EQ(f.little_endian, le);
            ASSERT_EQ(f.toc.size(), 2u);
            // The segment type sits in the top byte of the attributes. Seeing 7 at index 1 also
            // shows that the table keeps the order in which the segments were given.
            EXPECT_EQ(f.toc[1].segment_attributes >> 24, 7u);
            // The first segment starts where the header ends. The wider TOC offset of version 10
            // adds 4 bytes, hence 109 instead of 105.
            EXPECT_EQ(f.toc[0].segment_offset, major >= 10 ? 109u : 105u);
            std::vector<jt::Element> els;
            ASSERT_TRUE(f.segment_elements(f.toc[1], els, err)) << err;
            ASSERT_EQ(els.size(), 2u);
            EXPECT_TRUE(jt::is_shape_lod_type(els[0], le, 0xAB));
            EXPECT_FALSE(jt::is_shape_lod_type(els[0], le, 0x9F));
            // The type GUID is stored in the file's byte order, so the same bytes no longer match
            // when they are compared in the other order.
            EXPECT_FALSE(jt::is_shape_lod_type(els[0], !le, 0xAB));
            EXPECT_TRUE(jt::is_shape_lod_type(els[1], le, 0x9F));
            EXPECT_EQ(els[0].data_length, 5u);
            // data_offset counts from the start of the file and not from the segment, so it
            // indexes File::data directly.
            EXPECT_EQ(std::string(f.data.begin() + els[0].data_offset,
                                  f.data.begin() + els[0].data_offset + 5),
                      "abcde");
            // Version 8 elements carry no object id, and the reader reports -1 for them; from
            // version 9 on the written id comes back.
            EXPECT_EQ(els[0].object_id, major >= 9 ? 42 : -1);
            EXPECT_EQ(els[1].data_length, 0u);
        }
    }
}

TEST(JtFile, SegmentFailuresAndEnds) {
    struct Case {
        const char *name;
        uint32_t major;
        std::string body; // the segment's bytes after its header
        int tamper;       // 1: segment length field off by one, 2: TOC length 23
        const char *error;
        size_t elements;
    };
    const bool le = true;
    // The end marker is an element of length 16 whose GUID is all 0xFF bytes. In its case a valid
    // element follows it, so a count of 1 proves that the walk stopped there.
    Bytes marker(le);
    marker.u32(16);
    for (int i = 0; i < 16; ++i) marker.u8(0xFF);
    Bytes len20(le);
    // A length of 20 is too small for a version-9 element. The 21 bytes that follow keep the data
    // itself from being cut, so the error comes from the length value.
    len20.u32(20);
    len20.raw(std::string(21, '\0'));
    const std::string one = jt_test::element(le, 8, 0xAB, 0, "q");
    const Case cases[] = {
        {"empty segment", 8, "", 0, "", 0},
        {"marker ends the walk", 8, one + marker.s + one, 0, "", 1},
        {"version-9 length 20", 9, len20.s, 0, "invalid JT element length", 0},
        {"short element header", 8, std::string(19, '\0'), 0, "truncated JT logical element header", 0},
        {"length beyond segment", 8, one.substr(0, one.size() - 1), 0, "invalid JT element length", 0},
        {"header mismatch", 8, one, 1, "JT segment header does not match its TOC entry", 0},
        {"TOC length 23", 8, "", 2, "JT TOC entry references an invalid segment range", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = jt_file(c.major, le, {Segment{7, {c.body}}});
        jt::File f;
        f.data.assign(bytes.begin(), bytes.end());
        // The segment starts right after the header; its length field is at +20.
        const size_t seg = 105;
        // The segment header is a 16-byte GUID, a 4-byte type and a 4-byte length. Flipping the
        // length's lowest bit changes it by one, so it disagrees with the TOC entry, which stays
        // as written.
        if (c.tamper == 1) bytes[seg + 20] ^= 1;
        if (c.tamper == 2) {
            // The TOC entry's length field follows the count, GUID and 4-byte offset.
            const size_t toc = bytes.size() - 28;
            // With its length field ending at +24, a segment header needs 24 bytes, so a TOC
            // length of 23 cannot hold even an empty segment.
            bytes[toc + 20] = 23;
            bytes[toc + 21] = bytes[toc + 22] = bytes[toc + 23] = 0;
        }
        f.data.assign(bytes.begin(), bytes.end());
        std::string err;
        // A case may fail in parse or later in segment_elements. Either stage is accepted as long
        // as the text matches, and the walk is skipped after a failed parse because the table
        // cannot be relied on.
        if (!f.parse(err)) {
            EXPECT_EQ(err, c.error);
            continue;
        }
        std::vector<jt::Element> els;
        bool ok = f.segment_elements(f.toc[0], els, err);
        EXPECT_EQ(ok ? std::string() : err, c.error);
        if (ok) {
            EXPECT_EQ(els.size(), c.elements);
        }
    }
}

TEST(JtFile, LoadsFromDisk) {
    Scratch dir;
    jt::File f;
    std::string err;
    EXPECT_FALSE(f.load(dir.file("missing.jt"), err));
    EXPECT_EQ(err, "cannot open input file");
    // The same File and error string are used again after the failed load, so a failure must not
    // keep a later load from succeeding.
    std::string path = dir.write("one.jt", jt_file(8, false, {Segment{7, {}}}));
    ASSERT_TRUE(f.load(path, err)) << err;
    EXPECT_FALSE(f.little_endian);
    EXPECT_EQ(f.toc.size(), 1u);
}

TEST(JtFile, ConrodSample) {
    const std::string path = sample("/usr/share/assimp/models/JT/conrod.jt");
    GCV_NEED(path);
    jt::File f;
    std::string err;
    ASSERT_TRUE(f.load(path, err)) << err;
    // The exact size ties the counts below to one edition of the sample; a different conrod.jt
    // would fail here first.
    EXPECT_EQ(f.data.size(), 61578u);
    EXPECT_EQ(f.version_text.substr(0, 11), "Version 8.0");
    EXPECT_TRUE(f.little_endian);
    ASSERT_EQ(f.toc.size(), 18u);
    int shapes = 0;
    for (const jt::TocEntry &e : f.toc) {
        // Only segments of type 7 hold shapes, so the other entries of the 18 are passed over and
        // 9 remain.
        if ((e.segment_attributes >> 24) != 7) continue;
        ++shapes;
        std::vector<jt::Element> els;
        EXPECT_TRUE(f.segment_elements(e, els, err)) << err;
    }
    EXPECT_EQ(shapes, 9);
}

} // namespace
