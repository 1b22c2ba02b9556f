// PNG codec: pixels through both writers and readers, the scene chunk and its JSON, damaged and
// oversized input, and a reference file from the PNG library's own examples.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "codec_test_support.h"

using namespace codec_test;

namespace {

// Read by the last test alone, which is skipped when the file cannot be read or is empty.
constexpr const char *kPngTest = "/usr/share/doc/libpng-dev/examples/pngtest.png";

// Length and checksum are not kept: png_chunks checks them while reading and png_from_chunks works
// them out again, so a test can change data freely.
struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// PNG stores numbers with the high byte first. The casts come before the shifts because a byte of
// 0x80 or more shifted by 24 would not fit a signed int.
uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Inverse of be32: 20000 is appended as 00 00 4E 20.
void put_be32(std::vector<uint8_t> &out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// Bitwise CRC-32 as PNG uses it, worked out here so that the check does not rest on the codec
// being tested.
uint32_t crc32_of(const uint8_t *p, size_t n) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        // The subtraction turns the low bit into a mask: 1 gives all ones, so the polynomial is
        // applied, and 0 gives zero, so the step is a plain shift.
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The chunks of a PNG, in order; fails the test when the bytes are not a well-formed PNG that
// ends exactly with its IEND chunk.
std::vector<Chunk> png_chunks(const std::vector<uint8_t> &png) {
    std::vector<Chunk> chunks;
    EXPECT_GE(png.size(), 8u);
    EXPECT_EQ(0, memcmp(png.data(), kSignature, 8));
    size_t at = 8;
    // 12 bytes is the smallest chunk: length, type and checksum of 4 bytes each, with no data.
    while (at + 12 <= png.size()) {
        const uint32_t len = be32(&png[at]);
        // A length that runs past the end stops the loop with at short of the size, and the
        // comparison after the loop reports it.
        if (at + 12 + len > png.size()) break;
        Chunk c;
        c.type.assign(reinterpret_cast<const char *>(&png[at + 4]), 4);
        c.data.assign(png.begin() + long(at + 8), png.begin() + long(at + 8 + len));
        // The checksum covers type and data but not the length, hence the start at at + 4 and the
        // count len + 4.
        EXPECT_EQ(crc32_of(&png[at + 4], len + 4), be32(&png[at + 8 + len])) << c.type;
        chunks.push_back(c);
        at += 12 + len;
        // Stopping here leaves any bytes behind IEND uncounted, so they too show as a difference
        // between at and the size.
        if (c.type == "IEND") break;
    }
    EXPECT_EQ(at, png.size()) << "bytes after the end, or a cut chunk";
    return chunks;
}

// Writes the chunks in the order given and does not judge them, which lets tests build files with
// odd sizes or no image data, yet with valid checksums.
std::vector<uint8_t> png_from_chunks(const std::vector<Chunk> &chunks) {
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    for (const Chunk &c : chunks) {
        put_be32(out, uint32_t(c.data.size()));
        // Marks the type field, so the checksum below leaves out the length just written.
        const size_t start = out.size();
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        put_be32(out, crc32_of(&out[start], out.size() - start));
    }
    return out;
}

// The texts of the tEXt chunks, as keyword and text.
std::vector<std::pair<std::string, std::string>> text_chunks(const std::vector<uint8_t> &png) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const Chunk &c : png_chunks(png)) {
        if (c.type != "tEXt") continue;
        const std::string all(c.data.begin(), c.data.end());
        // A zero byte divides keyword from text. Without one, substr takes the whole data as the
        // keyword and the text is empty.
        const size_t nul = all.find('\0');
        texts.emplace_back(all.substr(0, nul), nul == std::string::npos ? "" : all.substr(nul + 1));
    }
    return texts;
}

// The scene of the documented example: database "x.g", objects " a\tb ", identity matrix, eye at
// the origin, view size 2, aspect 1, orthographic.
icv_render_info *example_scene() {
    // The aspect of 1 and the remaining zeros come from icv_render_info_create and are not set
    // here. Tests that attach the result to an image do not destroy it themselves.
    icv_render_info *ri = icv_render_info_create();
    ri->db_filename = zu_strdupm("x.g", "render_info db_filename");
    ri->objects = zu_strdupm(" a\tb ", "render_info objects");
    // Steps of 5 walk the diagonal of a 4 x 4 matrix: elements 0, 5, 10 and 15.
    for (int i = 0; i < 4; i++) ri->viewrotscale[i * 5] = 1.0;
    ri->viewsize = 2.0;
    return ri;
}

ImagePtr small_rgb() {
    // Values are tenths from 0 to 1 and vary with column, row and channel. For x, y and c all 1
    // the sum is 15, and 15 % 11 gives 0.4.
    return make_image(4, 3, 3, [](size_t x, size_t y, size_t c) { return ((x * 3 + y * 5 + c * 7) % 11) / 10.0; });
}

// png_write works on an open FILE and leaves closing to the caller. The close must come before
// read_file, or bytes still in the stdio buffer would be missing.
std::vector<uint8_t> write_stream(const icv_image *img) {
    TempFile f(".png");
    FILE *fp = fopen(f.c_str(), "wb");
    EXPECT_EQ(0, png_write(img, fp));
    fclose(fp);
    return read_file(f.path());
}

// png_read needs a FILE, so the bytes pass through a temporary file. A refused picture comes back
// as an empty pointer, which callers must test before use.
ImagePtr read_stream(const std::vector<uint8_t> &png) {
    TempFile f(".png");
    write_file(f.path(), png);
    FILE *fp = fopen(f.c_str(), "rb");
    ImagePtr img(png_read(fp));
    fclose(fp);
    return img;
}

TEST(PngScene, ExampleSceneIsOneSortedCompactTextChunk) {
    ImagePtr img = small_rgb();
    icv_image_set_render_info(img.get(), example_scene());
    const std::vector<uint8_t> png = write_stream(img.get());

    // Members are in alphabetical order without spaces, whole numbers in floating-point fields
    // keep their .0, and the version is an integer. The object text is split at blanks and tabs,
    // and its outer ones vanish.
    const std::string expected =
        "{\"camera\":{\"aspect\":1.0,\"eye_model\":[0.0,0.0,0.0],\"perspective\":0.0,"
        "\"viewrotscale\":[1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0],"
        "\"viewsize\":2.0},\"db\":\"x.g\",\"objects\":[\"a\",\"b\"],\"version\":1}";
    const auto texts = text_chunks(png);
    // Stops the test here if there is no text, since the next lines index the first entry.
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ("Zarvik-scene", texts[0].first);
    EXPECT_EQ(expected, texts[0].second);

    // The chunk comes before the image data.
    const auto chunks = png_chunks(png);
    // Index 0 can mean "not found" because a PNG begins with IHDR. A missing IDAT leaves idat_at
    // at 0 and fails the comparison, and a missing tEXt has already failed the count above.
    size_t text_at = 0, idat_at = 0;
    for (size_t i = 0; i < chunks.size(); i++) {
        if (chunks[i].type == "tEXt") text_at = i;
        if (chunks[i].type == "IDAT" && idat_at == 0) idat_at = i;
    }
    EXPECT_LT(text_at, idat_at);

    // An independent tool reads the same bytes as a second opinion. It is looked up last, so a
    // skip does not take away the checks already made.
    const std::string pngcheck = tool_path("pngcheck");
    if (pngcheck.empty()) {
        GTEST_SKIP() << "pngcheck is not installed (Debian package pngcheck)";
    }
    TempFile f(".png");
    write_file(f.path(), png);
    std::string out;
    EXPECT_EQ(0, run_command(pngcheck + " -t " + f.path(), &out)) << out;
    EXPECT_NE(std::string::npos, out.find("Zarvik-scene")) << out;
    EXPECT_NE(std::string::npos, out.find(expected)) << out;
}

TEST(PngScene, StreamRoundTripKeepsEveryField) {
    ImagePtr img = small_rgb();
    icv_render_info *ri = example_scene();
    // Fractions such as 1/3, the tiny 3e-7 and the large 1e10 below need enough digits in the JSON
    // to come back exactly, because they are compared with EXPECT_EQ and no tolerance.
    const double m[16] = {0.25, -1.5, 3e-7, 12.0, 0.1, 0.2, 0.3, -4.0,
                          1.0 / 3.0, 2.0, -0.0, 5.5, 0.0, 0.0, 0.0, 1.0};
    memcpy(ri->viewrotscale, m, sizeof(m));
    ri->eye_model[0] = -12.75;
    ri->eye_model[1] = 1e10;
    ri->eye_model[2] = 0.1;
    ri->viewsize = 1234.5678;
    ri->aspect = 1.7777777777777777;
    ri->perspective = 45.0;
    icv_image_set_render_info(img.get(), ri);

    ImagePtr back = read_stream(write_stream(img.get()));
    ASSERT_TRUE(back);
    const icv_render_info *got = icv_image_get_render_info(back.get());
    ASSERT_NE(nullptr, got);
    EXPECT_STREQ("x.g", got->db_filename);
    // The object list does not return byte for byte: " a\tb " was stored as an array of two names,
    // and the reader joins them with single blanks.
    EXPECT_STREQ("a b", got->objects);
    for (int i = 0; i < 16; i++) EXPECT_EQ(m[i], got->viewrotscale[i]) << i;
    for (int i = 0; i < 3; i++) EXPECT_EQ(ri->eye_model[i], got->eye_model[i]) << i;
    EXPECT_EQ(ri->viewsize, got->viewsize);
    EXPECT_EQ(ri->aspect, got->aspect);
    EXPECT_EQ(ri->perspective, got->perspective);
    EXPECT_EQ(sample_bytes(img.get()), sample_bytes(back.get()));
}

TEST(PngScene, WhatIsLeftOutOfTheText) {
    struct Case {
        const char *name;
        const char *db;
        const char *objects;
        const char *expect_in;
        const char *expect_not_in;
    };
    // A null string and an empty one differ: a null database name leaves the member out, while an
    // empty name is written as "". Objects made of blanks alone yield no names, so the member is
    // dropped and not written as an empty array.
    const Case cases[] = {
        {"objects of spaces only", "d.g", "   \t ", "\"db\":\"d.g\"", "\"objects\""},
        {"no database", nullptr, "x", "\"objects\":[\"x\"]", "\"db\""},
        {"empty database name", "", nullptr, "\"db\":\"\"", "\"objects\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr img = small_rgb();
        icv_render_info *ri = icv_render_info_create();
        // For null the field stays as icv_render_info_create left it, which is the state under
        // test.
        if (c.db) ri->db_filename = zu_strdupm(c.db, "render_info db_filename");
        if (c.objects) ri->objects = zu_strdupm(c.objects, "render_info objects");
        icv_image_set_render_info(img.get(), ri);
        const auto texts = text_chunks(write_stream(img.get()));
        ASSERT_EQ(1u, texts.size());
        EXPECT_NE(std::string::npos, texts[0].second.find(c.expect_in)) << texts[0].second;
        EXPECT_EQ(std::string::npos, texts[0].second.find(c.expect_not_in)) << texts[0].second;
    }
}

TEST(PngScene, InvalidUtf8IsReplacedAndTheWriteSucceeds) {
    ImagePtr img = small_rgb();
    icv_render_info *ri = icv_render_info_create();
    // The byte 0xFF cannot occur in UTF-8 and becomes U+FFFD, the bytes EF BF BD. 0xC3 opens a
    // two-byte sequence, but the bracket cannot continue it, so the first byte alone is replaced
    // and the bracket survives.
    ri->db_filename = zu_strdupm("ab\xff.g", "render_info db_filename");
    ri->objects = zu_strdupm("ok \xc3(", "render_info objects");
    icv_image_set_render_info(img.get(), ri);
    const std::vector<uint8_t> png = write_stream(img.get());
    const auto texts = text_chunks(png);
    ASSERT_EQ(1u, texts.size());
    EXPECT_NE(std::string::npos, texts[0].second.find("\"db\":\"ab\xef\xbf\xbd.g\""));

    ImagePtr back = read_stream(png);
    ASSERT_TRUE(back);
    ASSERT_NE(nullptr, back->render_info);
    // The replacement is permanent: the reader returns the three-byte mark, not the byte that was
    // set.
    EXPECT_STREQ("ab\xef\xbf\xbd.g", back->render_info->db_filename);
    EXPECT_STREQ("ok \xef\xbf\xbd(", back->render_info->objects);
}

TEST(PngScene, MemoryWriterStoresNoText) {
    ImagePtr img = small_rgb();
    // The scene is attached on purpose, so that the missing text shows a choice of the memory
    // writer and not an image without a scene.
    icv_image_set_render_info(img.get(), example_scene());
    OutBuffer out;
    ASSERT_EQ(0, png_write_mem(img.get(), &out.data, &out.size));
    const std::vector<uint8_t> png = out.bytes();
    for (const Chunk &c : png_chunks(png)) {
        EXPECT_NE("tEXt", c.type);
        EXPECT_NE("zTXt", c.type);
        EXPECT_NE("iTXt", c.type);
    }
    ImagePtr back(png_read_mem(out.data, out.size));
    ASSERT_TRUE(back);
    EXPECT_EQ(nullptr, back->render_info);
    EXPECT_EQ(sample_bytes(img.get()), sample_bytes(back.get()));
}

// A PNG of the small picture whose text chunks are replaced by one "Zarvik-scene" chunk.
std::vector<uint8_t> png_with_scene_text(const std::string &text) {
    ImagePtr img = small_rgb();
    // The memory writer is used because it stores no text, which makes the chunk added below the
    // sole scene in the file.
    OutBuffer out;
    EXPECT_EQ(0, png_write_mem(img.get(), &out.data, &out.size));
    std::vector<Chunk> chunks = png_chunks(out.bytes());
    Chunk t{"tEXt", {}};
    const std::string key = "Zarvik-scene";
    t.data.assign(key.begin(), key.end());
    // The zero byte that ends the keyword, the same one text_chunks splits at.
    t.data.push_back(0);
    t.data.insert(t.data.end(), text.begin(), text.end());
    // Position 1 is straight after IHDR, which must stay first, and ahead of the image data.
    chunks.insert(chunks.begin() + 1, t);
    return png_from_chunks(chunks);
}

TEST(PngScene, ReaderTakesWhatTheTextHolds) {
    struct Case {
        const char *name;
        const char *text;
        // Whether the read image must carry a scene. If not, the columns after warning are not
        // compared.
        bool attached;
        const char *warning;  // a line the log must hold, or null for a silent read
        const char *db;
        const char *objects;
        // The first element stands for the whole matrix and for the eye position. Where the text
        // gives no value, aspect is expected to be 1 and the other numbers 0.
        double vrs0, eye0, viewsize, aspect, perspective;
    };
    // Three outcomes are told apart. Broken JSON, or a non-number inside a 16-element matrix or
    // 3-element eye, drops the whole scene with a warning, even a valid "db" beside it. A member
    // of the wrong type, or a matrix of 15, is passed over silently while the rest is kept, so
    // viewsize 3 survives. An integer version above 1 warns but is still read, whereas 2.5 is
    // ignored. In the object list, entries that are not strings are skipped.
    const Case cases[] = {
        {"array: defaults", "[1,2,3]", true, nullptr, nullptr, nullptr, 0, 0, 0, 1.0, 0},
        {"not JSON", "{\"db\": ", false, "png_read: WARNING: failed to parse Zarvik scene JSON: ",
         nullptr, nullptr, 0, 0, 0, 1.0, 0},
        {"trailing text", "{} {}", false, "png_read: WARNING: failed to parse Zarvik scene JSON: ",
         nullptr, nullptr, 0, 0, 0, 1.0, 0},
        {"matrix of 15", "{\"camera\":{\"viewrotscale\":[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1],\"viewsize\":3}}",
         true, nullptr, nullptr, nullptr, 0, 0, 3, 1.0, 0},
        {"eye holds a string", "{\"db\":\"a.g\",\"camera\":{\"eye_model\":[1,\"2\",3]}}", false,
         "png_read: WARNING: failed to parse Zarvik scene JSON: ", nullptr, nullptr, 0, 0, 0, 1.0, 0},
        {"matrix holds a boolean", "{\"camera\":{\"viewrotscale\":[true,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]}}",
         false, "png_read: WARNING: failed to parse Zarvik scene JSON: ", nullptr, nullptr, 0, 0, 0,
         1.0, 0},
        {"version 2", "{\"version\":2,\"db\":\"v.g\",\"camera\":{\"aspect\":2}}", true,
         "png_read: WARNING: scene metadata version 2 (expected <= 1), attempting to read anyway\n",
         "v.g", nullptr, 0, 0, 0, 2.0, 0},
        {"version 2.5 ignored", "{\"version\":2.5,\"db\":\"w.g\"}", true, nullptr, "w.g", nullptr, 0,
         0, 0, 1.0, 0},
        {"objects: strings only", "{\"objects\":[\"p\",3,null,\"q\",{},\"r\"]}", true, nullptr,
         nullptr, "p q r", 0, 0, 0, 1.0, 0},
        {"objects: none a string", "{\"objects\":[1,2]}", true, nullptr, nullptr, nullptr, 0, 0, 0, 1.0,
         0},
        {"wrong member types ignored",
         "{\"db\":5,\"objects\":\"a b\",\"camera\":{\"viewsize\":\"2\",\"aspect\":null,"
         "\"perspective\":30,\"eye_model\":{\"x\":1}}}",
         true, nullptr, nullptr, nullptr, 0, 0, 0, 1.0, 30},
        {"camera not an object", "{\"camera\":[1,2]}", true, nullptr, nullptr, nullptr, 0, 0, 0, 1.0, 0},
        {"integers and floats", "{\"camera\":{\"viewrotscale\":[2,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"
         "\"eye_model\":[-1.5,0,0],\"viewsize\":10,\"aspect\":0.5,\"perspective\":-1}}",
         true, nullptr, nullptr, nullptr, 2, -1.5, 10, 0.5, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the read, so the silent cases prove that nothing was logged.
        LogCapture log;
        ImagePtr img = read_stream(png_with_scene_text(c.text));
        ASSERT_TRUE(img) << "a failed scene text never fails the read";
        EXPECT_EQ(3u, img->channels);
        const icv_render_info *ri = img->render_info;
        EXPECT_EQ(c.attached, ri != nullptr);
        if (c.warning)
            EXPECT_NE(std::string::npos, log.text().find(c.warning)) << log.text();
        else
            EXPECT_EQ("", log.text());
        if (!ri) continue;
        // EXPECT_STREQ treats two null pointers as equal, so a null in the table demands that the
        // field is really unset.
        EXPECT_STREQ(c.db, ri->db_filename);
        EXPECT_STREQ(c.objects, ri->objects);
        EXPECT_EQ(c.vrs0, ri->viewrotscale[0]);
        EXPECT_EQ(c.eye0, ri->eye_model[0]);
        EXPECT_EQ(c.viewsize, ri->viewsize);
        EXPECT_EQ(c.aspect, ri->aspect);
        EXPECT_EQ(c.perspective, ri->perspective);
    }
}

TEST(PngScene, FromJsonRefusesNullArguments) {
    icv_render_info *ri = icv_render_info_create();
    EXPECT_EQ(0, icv_render_info_from_json(nullptr, ri));
    EXPECT_EQ(0, icv_render_info_from_json("{}", nullptr));
    // 1 means success here and 0 refusal, unlike the PNG writers, which return 0 on success. An
    // empty object is a valid scene.
    EXPECT_EQ(1, icv_render_info_from_json("{}", ri));
    // This scene was not attached to an image, so the test has to release it.
    icv_render_info_destroy(ri);
}

TEST(PngPixels, LayoutsThroughEveryWriterAndReader) {
    struct Case {
        const char *name;
        size_t channels;
    };
    const Case cases[] = {{"grey", 1}, {"grey and alpha", 2}, {"RGB", 3}, {"RGBA", 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every row differs, so a flipped picture shows.
        ImagePtr img = make_image(5, 4, c.channels, [](size_t x, size_t y, size_t k) {
            // Samples are whole multiples of 1/255 and so pass through 8 bits without loss. For x
            // 1, y 2, k 1 the byte is 40 + 18 + 71 = 129.
            return double((x * 40 + y * 9 + k * 71) % 256) / 255.0;
        });
        OutBuffer out;
        ASSERT_EQ(0, png_write_mem(img.get(), &out.data, &out.size));
        ImagePtr mem(png_read_mem(out.data, out.size));
        ASSERT_TRUE(mem);
        EXPECT_EQ(c.channels, mem->channels);
        EXPECT_EQ(img->color_space, mem->color_space);
        // Layouts with 2 and 4 channels are those with alpha, so an even count stands for its
        // presence.
        EXPECT_EQ(c.channels % 2 == 0 ? 1u : 0u, mem->alpha_channel);
        EXPECT_EQ(sample_bytes(img.get()), sample_bytes(mem.get()));

        // The stream reader composites alpha over black and always gives RGB.
        ImagePtr rgb = read_stream(write_stream(img.get()));
        ASSERT_TRUE(rgb);
        EXPECT_EQ(3u, rgb->channels);
        EXPECT_EQ(ICV_COLOR_SPACE_RGB, rgb->color_space);
        for (size_t y = 0; y < 4; y++)
            for (size_t x = 0; x < 5; x++)
                for (size_t k = 0; k < 3; k++) {
                    // A grey source has one colour sample, and the reader repeats it in red, green
                    // and blue.
                    const size_t colour = c.channels <= 2 ? 0 : k;
                    double expect = sample(img.get(), x, y, colour);
                    // Over black, compositing leaves colour times alpha. In the RGBA case at x 1,
                    // y 0, red is 40 and alpha 253, so about 39.7 is expected. The result is
                    // rounded to a byte, hence the tolerance of one step.
                    if (c.channels % 2 == 0) expect *= sample(img.get(), x, y, c.channels - 1);
                    EXPECT_NEAR(expect, sample(rgb.get(), x, y, k), 1.0 / 255.0) << x << "," << y;
                }
    }
}

TEST(PngPixels, GammaIsAppliedOnOutput) {
    ImagePtr img = make_image(3, 1, 3, [](size_t x, size_t, size_t) { return x * 0.25; });
    // The middle pixel, 0.25, must come back near 0.25 to the power 1/2.2, about 0.53 or byte 136.
    // Without the correction it would be near byte 64.
    img->gamma = 2.2f;
    OutBuffer out;
    ASSERT_EQ(0, png_write_mem(img.get(), &out.data, &out.size));
    ImagePtr back(png_read_mem(out.data, out.size));
    ASSERT_TRUE(back);
    // Dithering moves a value by up to half a step.
    EXPECT_NEAR(pow(0.25, 1 / 2.2), sample(back.get(), 1, 0, 0), 1.5 / 255.0);
}

TEST(PngErrors, WritersRefuseChannelCounts) {
    ImagePtr img = small_rgb();
    // The samples still hold three channels, so a writer must refuse by the count before it
    // touches them. The real count is put back at the end, before the image is released.
    img->channels = 5;
    {
        LogCapture log;
        TempFile f(".png");
        FILE *fp = fopen(f.c_str(), "wb");
        EXPECT_EQ(1, png_write(img.get(), fp));
        fclose(fp);
        EXPECT_EQ("png_write : Invalid number of channels (5)\n", log.text());
    }
    {
        LogCapture log;
        OutBuffer out;
        // A non-zero start value shows that the refusal itself resets the size to 0.
        out.size = 7;
        EXPECT_EQ(1, png_write_mem(img.get(), &out.data, &out.size));
        EXPECT_EQ(nullptr, out.data);
        EXPECT_EQ(0u, out.size);
        EXPECT_EQ("png_write_mem: Unsupported number of channels (5)\n", log.text());
    }
    img->channels = 3;
}

TEST(PngErrors, StreamReaderRefusesWhatIsNoPng) {
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
        const char *message;
    };
    // The cases fail at successive stages: too few bytes for the signature, enough bytes but the
    // wrong ones, then a correct signature with no chunk behind it. The log is compared whole, so
    // a second message would fail the test too.
    const Case cases[] = {
        {"short", {0x89, 'P', 'N'}, "png-pix: ERROR: Failed while reading file header!!!\n"},
        {"not a signature", {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0},
         "png-pix: This is not a PNG file!!!\n"},
        {"signature only", std::vector<uint8_t>(kSignature, kSignature + 8),
         "png_read: Error reading PNG file\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_FALSE(read_stream(c.bytes));
        EXPECT_EQ(c.message, log.text());
    }
}

TEST(PngErrors, CutBuffersFail) {
    ImagePtr img = make_image(64, 64, 3, [](size_t x, size_t y, size_t c) { return ((x ^ y) + c) % 7 / 6.0; });
    OutBuffer out;
    ASSERT_EQ(0, png_write_mem(img.get(), &out.data, &out.size));
    // 4 bytes end inside the signature and 20 inside IHDR, which runs to byte 33. IEND takes the
    // final 12 bytes, so dropping 13 also cuts the last checksum byte of the chunk before it.
    for (size_t keep : {size_t(4), size_t(20), out.size / 2, out.size - 13}) {
        SCOPED_TRACE(keep);
        LogCapture log;
        EXPECT_EQ(nullptr, png_read_mem(out.data, keep));
        EXPECT_EQ("png_read_mem: Error reading PNG buffer\n", log.text());
    }
    // A null buffer and a size of zero are refused as well, and no message is checked for them.
    EXPECT_EQ(nullptr, png_read_mem(nullptr, 10));
    EXPECT_EQ(nullptr, png_read_mem(out.data, 0));
}

TEST(PngErrors, OversizedHeadersAreRefusedBeforeAllocating) {
    // 20000 x 20000 RGB is over the sample cap; the file has no image data at all.
    std::vector<uint8_t> ihdr;
    // Width, then height. Together with three channels they ask for 1200000000 samples.
    put_be32(ihdr, 20000);
    put_be32(ihdr, 20000);
    // Bit depth 8 and colour type 2, which is RGB, then compression, filter and interlace methods,
    // all 0.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    // With the image data empty, a reader that went past the size check would fail with another
    // message, so the exact text below shows where it stopped.
    const std::vector<uint8_t> png = png_from_chunks({{"IHDR", ihdr}, {"IDAT", {}}, {"IEND", {}}});
    {
        LogCapture log;
        EXPECT_EQ(nullptr, png_read_mem(png.data(), png.size()));
        EXPECT_EQ("png_read_mem: dimensions excessively large, causing integer overflow\n", log.text());
    }
    {
        LogCapture log;
        EXPECT_FALSE(read_stream(png));
        EXPECT_EQ("png_read: dimensions excessively large, causing integer overflow\n", log.text());
    }
}

TEST(PngReference, LibpngTestPicture) {
    const std::vector<uint8_t> bytes = read_file(kPngTest);
    if (bytes.empty()) GTEST_SKIP() << kPngTest << " is not installed (Debian package libpng-dev)";

    ImagePtr mem(png_read_mem(bytes.data(), bytes.size()));
    ASSERT_TRUE(mem);
    EXPECT_EQ(91u, mem->width);
    EXPECT_EQ(69u, mem->height);
    EXPECT_EQ(4u, mem->channels);
    EXPECT_EQ(1u, mem->alpha_channel);
    // x 0 and 90 with y 0 and 68 are the four corners of the 91 x 69 picture, and all are fully
    // transparent.
    for (size_t x : {size_t(0), size_t(90)})
        for (size_t y : {size_t(0), size_t(68)}) EXPECT_EQ(0.0, sample(mem.get(), x, y, 3));
    const double centre[4] = {239, 181, 140, 255};
    // Column 45 and row 34 are the exact middle, which a flip leaves in place, so this checks
    // colour and channel order, not orientation. Equality is exact because the samples are byte /
    // 255.
    for (size_t k = 0; k < 4; k++) EXPECT_EQ(centre[k] / 255.0, sample(mem.get(), 45, 34, k)) << k;

    ImagePtr stream = read_stream(bytes);
    ASSERT_TRUE(stream);
    EXPECT_EQ(91u, stream->width);
    EXPECT_EQ(69u, stream->height);
    // The file has alpha, but the stream reader composites it away and returns RGB, where the
    // memory reader above kept four channels.
    EXPECT_EQ(3u, stream->channels);
    EXPECT_EQ(nullptr, stream->render_info);
}

}  // namespace
