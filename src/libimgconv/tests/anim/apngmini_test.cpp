// The animated PNG codec: decoding, compositing, frame optimisation and encoding.
#include <zlib.h>

#include <icv/apngmini.h>

#include "../icv_fixture.h"

namespace {

using apngmini::Animation;
using apngmini::Frame;

// Encodes small RGBA frames in memory, decodes the bytes again and compares pixels, rectangles,
// chunk order and error texts. Damaged input starts as a valid file: chunks_of finds a chunk,
// set_be32 overwrites one of its fields, and fix_crc repairs the checksum so that decoding gets as
// far as the check under test. Fields in PNG chunks are big-endian, which be32 and set_be32 take
// care of.
uint32_t be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void set_be32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

struct ChunkInfo {
    std::string type;
    // Position of the length field: the type is at pos + 4, the data at pos + 8 and the CRC at pos
    // + 8 + length.
    size_t pos;
    uint32_t length;
    uint32_t seq;  // fcTL and fdAT: the sequence number
};

// The chunks of a PNG byte string after the signature.
std::vector<ChunkInfo> chunks_of(const std::vector<uint8_t> &png) {
    std::vector<ChunkInfo> out;
    // Starts after the eight signature bytes. Twelve bytes are the smallest chunk: length, type
    // and CRC of four bytes each, with no data.
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t len = be32(&png[pos]);
        ChunkInfo c{std::string(reinterpret_cast<const char *>(&png[pos + 4]), 4), pos, len, 0};
        if (c.type == "fcTL" || c.type == "fdAT") c.seq = be32(&png[pos + 8]);
        out.push_back(c);
        pos += 12 + len;
    }
    return out;
}

// A sequence number of 0 is left out, so the first frame control appears as a bare fcTL and the
// next as fcTL1.
std::string types_of(const std::vector<uint8_t> &png) {
    std::string s;
    for (const ChunkInfo &c : chunks_of(png)) s += c.type + (c.seq ? std::to_string(c.seq) : "") + " ";
    return s;
}

// Must run after the edit. The CRC covers the type and the data but not the length field, hence
// len + 4 bytes from pos + 4.
void fix_crc(std::vector<uint8_t> &png, size_t pos) {
    const uint32_t len = be32(&png[pos]);
    set_be32(&png[pos + 8 + len], uint32_t(crc32(0L, &png[pos + 4], len + 4)));
}

// Offsets, disposal and blending keep the defaults of Frame, and tests set them where they matter.
// The delay is a tenth of a second.
Frame solid(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Frame f;
    f.width = w;
    f.height = h;
    for (uint32_t i = 0; i < w * h; i++) f.pixels.insert(f.pixels.end(), {r, g, b, a});
    f.delay_num = 1;
    f.delay_den = 10;
    return f;
}

// Nothing is checked here, so tests can hand bad sizes or an empty frame list to the codec.
Animation animation(uint32_t w, uint32_t h, std::vector<Frame> frames) {
    Animation a;
    a.width = w;
    a.height = h;
    a.frames = std::move(frames);
    return a;
}

// Catches only the codec's own error type; another exception reaches the test framework as a
// failure. The fixed text for success makes a missing error visible in the comparison.
std::string error_of(const std::function<void()> &fn) {
    try {
        fn();
    } catch (const apngmini::Error &e) {
        return e.what();
    }
    return "<no error>";
}

TEST(ApngBlend, OverBlendUsesIntegerWeights) {
    const uint8_t frame[4] = {100, 10, 20, 128};
    uint8_t canvas[4] = {200, 30, 40, 255};
    apngmini::blend_over(frame, canvas);
    // (100 * 128 + 200 * 127) / 255 is 149.8, and the integer division drops the fraction.
    EXPECT_EQ(canvas[0], 149);
    EXPECT_EQ(canvas[3], 255);
    uint8_t keep[4] = {1, 2, 3, 4};
    const uint8_t clear[4] = {9, 9, 9, 0};
    // A fully transparent source leaves the canvas pixel as it is, including its alpha of 4.
    apngmini::blend_over(clear, keep);
    EXPECT_EQ(std::vector<uint8_t>(keep, keep + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    uint8_t empty[4] = {0, 0, 0, 0};
    // On a fully transparent canvas pixel the source is copied whole, with its alpha of 128, and
    // not mixed with black.
    apngmini::blend_over(frame, empty);
    EXPECT_EQ(std::vector<uint8_t>(empty, empty + 4), (std::vector<uint8_t>{100, 10, 20, 128}));
}

TEST(ApngStill, StillPngDecodesToOneCanvasFrame) {
    Frame f = solid(3, 2, 10, 20, 30, 255);
    f.pixels[4 * 5] = 200;  // bottom-right pixel red
    std::vector<uint8_t> png;
    ASSERT_TRUE(apngmini::encode_rgba_png(f.pixels.data(), 3, 2, -1, &png));
    std::vector<uint8_t> px;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(apngmini::decode_png_rgba(png.data(), png.size(), &px, &w, &h));
    EXPECT_EQ(px, f.pixels);
    // Seven bytes are too few even for the signature; the half file below has the signature but
    // not all its chunks.
    EXPECT_FALSE(apngmini::decode_png_rgba(png.data(), 7, &px, &w, &h));
    EXPECT_FALSE(apngmini::decode_png_rgba(png.data(), png.size() / 2, &px, &w, &h));

    const Animation a = apngmini::decode(png.data(), png.size());
    EXPECT_EQ(a.width, 3u);
    EXPECT_EQ(a.num_plays, 1u);
    ASSERT_EQ(a.frames.size(), 1u);
    EXPECT_EQ(a.frames[0].width, 3u);
    // A still picture has no frame control, so one play and a delay of 1/10 are filled in.
    EXPECT_EQ(a.frames[0].delay_num, 1);
    EXPECT_EQ(a.frames[0].delay_den, 10);
    EXPECT_EQ(a.frames[0].dispose_op, 0);
    EXPECT_EQ(a.frames[0].pixels, f.pixels);
}

TEST(ApngEncode, IdenticalFramesShrinkToOnePixelAndChangesToTheirRectangle) {
    Frame a = solid(6, 4, 10, 20, 30, 255);
    Frame b = a;
    const std::vector<uint8_t> bytes = apngmini::encode(animation(6, 4, {a, b}));
    Animation back = apngmini::decode(bytes.data(), bytes.size());
    ASSERT_EQ(back.frames.size(), 2u);
    // Nothing changed, but a PNG frame cannot be empty, so the smallest rectangle, one pixel at
    // the origin, is stored.
    EXPECT_EQ(back.frames[1].width, 1u);
    EXPECT_EQ(back.frames[1].height, 1u);
    EXPECT_EQ(back.frames[1].x_offset, 0u);
    EXPECT_EQ(back.frames[1].y_offset, 0u);
    // fcTL and fdAT share one counter. The first frame's data sits in IDAT, which has no number,
    // so the second frame gets 1 for its control and 2 for its data.
    EXPECT_EQ(types_of(bytes), "IHDR acTL fcTL IDAT fcTL1 fdAT2 IEND ");

    Frame c = a;
    // Changes columns 2 to 4 of rows 1 and 2, which is the 3 by 2 rectangle at (2, 1) expected
    // below.
    for (uint32_t y = 1; y < 3; y++)
        for (uint32_t x = 2; x < 5; x++) c.pixels[(y * 6 + x) * 4] = 99;
    const std::vector<uint8_t> changed = apngmini::encode(animation(6, 4, {a, c}));
    back = apngmini::decode(changed.data(), changed.size());
    const Frame &r = back.frames[1];
    EXPECT_EQ(r.width, 3u);
    EXPECT_EQ(r.height, 2u);
    EXPECT_EQ(r.x_offset, 2u);
    EXPECT_EQ(r.y_offset, 1u);
    EXPECT_EQ(r.blend_op, 1);  // opaque pixels: drawing over gives the same picture
    // The decoder gives the bare rectangle; compositing draws it on the canvas to get the full
    // picture back.
    const std::vector<Frame> shown = apngmini::composite(back);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].pixels, c.pixels);
}

TEST(ApngEncode, SmallFirstFrameGetsATransparentDefaultImage) {
    Frame f = solid(2, 2, 255, 0, 0, 255);
    // IDAT has to cover the whole canvas, so a 2 by 2 frame at (1, 1) of a 4 by 4 canvas cannot be
    // stored there. It goes into fdAT, after an IDAT that has no frame control before it.
    f.x_offset = 1;
    f.y_offset = 1;
    const std::vector<uint8_t> bytes = apngmini::encode(animation(4, 4, {f}));
    const std::vector<ChunkInfo> cs = chunks_of(bytes);
    ASSERT_GE(cs.size(), 6u);
    EXPECT_EQ(cs[2].type, "IDAT");
    EXPECT_EQ(cs[3].type, "fcTL");
    EXPECT_EQ(cs[3].seq, 0u);
    EXPECT_EQ(cs[4].type, "fdAT");
    EXPECT_EQ(cs[4].seq, 1u);
    EXPECT_EQ(cs.back().type, "IEND");

    // The default image is not part of the animation: one frame, composited on the canvas.
    const Animation back = apngmini::decode(bytes.data(), bytes.size());
    ASSERT_EQ(back.frames.size(), 1u);
    const std::vector<Frame> shown = apngmini::composite(back);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].width, 4u);
    EXPECT_EQ(shown[0].pixels[0 * 4 + 3], 0);          // (0, 0) transparent
    EXPECT_EQ(shown[0].pixels[(1 * 4 + 1) * 4], 255);  // (1, 1) red
}

TEST(ApngEncode, RefusesBadParameters) {
    Frame f = solid(3, 3, 1, 2, 3, 255);
    // The width of 3 fits the canvas by itself, but 2 + 3 = 5 passes the edge at 4.
    f.x_offset = 2;
    EXPECT_EQ(error_of([&] { apngmini::encode(animation(4, 4, {f})); }),
              "Invalid frame dimensions or offset");
    EXPECT_EQ(error_of([&] { apngmini::encode(animation(4, 4, {})); }),
              "Invalid animation parameters");
    EXPECT_EQ(error_of([&] { apngmini::encode(animation(0, 4, {f})); }),
              "Invalid animation parameters");
    Frame short_pixels = solid(4, 4, 1, 2, 3, 255);
    // A 4 by 4 frame needs 64 bytes of pixels and keeps 10, while its stated size stays valid.
    short_pixels.pixels.resize(10);
    EXPECT_EQ(error_of([&] { apngmini::encode(animation(4, 4, {short_pixels})); }),
              "Failed to encode frame");
}

TEST(ApngEncode, CallbackReceivesTheSameBytes) {
    const Animation a = animation(2, 2, {solid(2, 2, 5, 6, 7, 255), solid(2, 2, 8, 6, 7, 255)});
    std::vector<uint8_t> piecewise;
    // With a callback the bytes go only to it, possibly in several pieces, and the returned vector
    // stays empty.
    const std::vector<uint8_t> none = apngmini::encode(
        a, [&](const uint8_t *d, size_t n) { piecewise.insert(piecewise.end(), d, d + n); });
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(piecewise, apngmini::encode(a));
}

class ApngDecode : public ::testing::Test {
  protected:
    // Three frames, the later two small rectangles, as the encoder writes them.
    std::vector<uint8_t> two_frames() {
        Frame a = solid(4, 4, 10, 20, 30, 255), b = a;
        b.pixels[0] = 77;
        // Built from b, so it differs from the frame before it in the last pixel only.
        Frame c = b;
        c.pixels[4 * 15] = 66;
        return apngmini::encode(animation(4, 4, {a, b, c}));
    }
};

TEST_F(ApngDecode, SequenceErrorsAreReported) {
    std::vector<uint8_t> bytes = two_frames();
    // IHDR acTL fcTL0 IDAT fcTL1 fdAT2 fcTL3 fdAT4 IEND
    const std::vector<ChunkInfo> cs = chunks_of(bytes);
    ASSERT_EQ(cs[5].type, "fdAT");
    ASSERT_EQ(cs[5].seq, 2u);
    // Each case damages a fresh copy, so only one thing is wrong at a time.
    std::vector<uint8_t> bad_fdat = bytes;
    set_be32(&bad_fdat[cs[5].pos + 8], 3);
    fix_crc(bad_fdat, cs[5].pos);
    EXPECT_EQ(error_of([&] { apngmini::decode(bad_fdat.data(), bad_fdat.size()); }),
              "Invalid fdAT sequence number");
    std::vector<uint8_t> bad_fctl = bytes;
    set_be32(&bad_fctl[cs[4].pos + 8], 7);
    fix_crc(bad_fctl, cs[4].pos);
    EXPECT_EQ(error_of([&] { apngmini::decode(bad_fctl.data(), bad_fctl.size()); }),
              "Invalid fcTL sequence number");
    std::vector<uint8_t> outside = bytes;
    // The offset 12 passes the sequence number, width and height, four bytes each. Even a frame
    // one pixel wide would end at 5.
    set_be32(&outside[cs[4].pos + 8 + 12], 4);  // x offset 4 on a 4-wide canvas
    fix_crc(outside, cs[4].pos);
    EXPECT_EQ(error_of([&] { apngmini::decode(outside.data(), outside.size()); }),
              "Frame dimensions out of bounds");
}

TEST_F(ApngDecode, MalformedFilesGiveTheirMessages) {
    const std::vector<uint8_t> good = two_frames();
    EXPECT_EQ(error_of([&] { apngmini::decode(good.data(), 7); }), "Not a PNG file");
    std::vector<uint8_t> bad_ihdr = good;
    // Byte 20 starts the height. The CRC is left unrepaired on purpose, unlike in the next case,
    // where the zero width at byte 16 has to get past the CRC check.
    bad_ihdr[20] ^= 1;  // breaks the IHDR CRC
    EXPECT_EQ(error_of([&] { apngmini::decode(bad_ihdr.data(), bad_ihdr.size()); }),
              "Missing or invalid IHDR chunk");
    std::vector<uint8_t> zero = good;
    set_be32(&zero[16], 0);
    fix_crc(zero, 8);
    EXPECT_EQ(error_of([&] { apngmini::decode(zero.data(), zero.size()); }),
              "Canvas dimensions too large or zero");
    const std::vector<ChunkInfo> cs = chunks_of(good);
    // Cut just before the second frame control: the animation still claims three frames.
    EXPECT_EQ(error_of([&] { apngmini::decode(good.data(), cs[4].pos); }), "Expected fcTL chunk");
    // Cut before the first frame's data.
    std::vector<uint8_t> no_data(good.begin(), good.begin() + long(cs[3].pos));
    // The first frame control was read, but no image data follows it.
    EXPECT_EQ(error_of([&] { apngmini::decode(no_data.data(), no_data.size()); }),
              "Empty frame data");
    // The third argument limits the memory for frames; the calls without it decode the same file.
    EXPECT_EQ(error_of([&] { apngmini::decode(good.data(), good.size(), 17); }),
              "Frames exceed the memory limit");
}

TEST_F(ApngDecode, FirstFrameControlBeforeIdatMakesTheDefaultImageFrameZero) {
    std::vector<uint8_t> bytes = two_frames();
    const Animation a = apngmini::decode(bytes.data(), bytes.size());
    ASSERT_EQ(a.frames.size(), 3u);
    EXPECT_EQ(a.frames[0].width, 4u);
    EXPECT_EQ(a.frames[0].pixels[0], 10);
    const std::vector<Frame> shown = apngmini::composite(a);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].pixels[0], 77);
    // The third frame's rectangle does not cover this pixel, so the 77 has to be carried over from
    // the second frame's canvas.
    EXPECT_EQ(shown[2].pixels[0], 77);
    EXPECT_EQ(shown[2].pixels[4 * 15], 66);
}

TEST(ApngComposite, DisposalClearsOrRestores) {
    Frame first = solid(2, 2, 50, 50, 50, 255);
    first.dispose_op = 2;  // previous on the first frame counts as background
    Frame second = solid(1, 1, 9, 9, 9, 255);
    // Places the frame on pixel 1 of the top row, whose samples start at index 4.
    second.x_offset = 1;
    second.dispose_op = 2;
    Frame third = solid(1, 1, 7, 7, 7, 255);
    const std::vector<Frame> shown =
        apngmini::composite(animation(2, 2, {first, second, third}));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].pixels[0], 50);
    EXPECT_EQ(shown[1].pixels[0], 0);  // cleared by the first frame's disposal
    EXPECT_EQ(shown[1].pixels[4], 9);
    // Disposal acts after its frame has been shown: 9 is visible in the second picture, then the
    // pixel returns to what it was before that frame was drawn.
    EXPECT_EQ(shown[2].pixels[4], 0);  // the second frame restored the cleared canvas
    EXPECT_EQ(shown[2].pixels[0], 7);
    // 65536 * 65537 pixels is more than 32 bits can count and would wrap to 65536, so the size has
    // to be computed in a wider type. The result is an empty list and not an exception.
    EXPECT_TRUE(apngmini::composite(animation(0x10000, 0x10001, {second})).empty());
}

}  // namespace
