// Utah RLE codec: the writer's bytes and instructions, the reader on hand-made files in both byte
// orders, every refusal, round trips, and the netpbm converters as a reference when installed.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "codec_test_support.h"

using namespace codec_test;

namespace {

constexpr const char *kPcxStd = "/usr/share/netpbm/pcxstd.ppm";

// An RLE file put together byte by byte, in either byte order.
class RleBytes {
  public:
    // The byte order affects u16 alone, and with it the magic: 0xCC52 becomes 52 CC in a
    // little-endian file and CC 52 in a big-endian one.
    explicit RleBytes(bool big_endian = false) : be_(big_endian) {}
    RleBytes &u8(std::initializer_list<int> bytes) {
        for (int b : bytes) bytes_.push_back(uint8_t(b));
        return *this;
    }
    RleBytes &u16(unsigned v) {
        if (be_)
            return u8({int(v >> 8) & 0xFF, int(v & 0xFF)});
        return u8({int(v & 0xFF), int(v >> 8) & 0xFF});
    }
    // Magic, position, size and the five count and flag bytes.
    RleBytes &header(unsigned xpos, unsigned ypos, unsigned xlen, unsigned ylen, int flags,
                     int ncolors, int pixelbits = 8, int ncmap = 0, int cmaplen = 0) {
        // Five words and five bytes make 15. The caller must go on with the background bytes, or
        // with one filler byte when flag 0x02 says there is no background.
        u16(0xCC52).u16(xpos).u16(ypos).u16(xlen).u16(ylen);
        return u8({flags, ncolors, pixelbits, ncmap, cmaplen});
    }
    RleBytes &op(int code, int operand) { return u8({code, operand}); }
    // The long form has 0 in the operand byte and the value in a word after it; the caller passes
    // the code with its 0x40 bit set.
    RleBytes &long_op(int code, unsigned value) { return u8({code, 0}).u16(value); }
    RleBytes &data(std::initializer_list<int> values) {
        // The operand is the count less one, and an odd count gets a filler byte: data({40}) gives
        // 05 00 28 00. The list must hold 1 to 256 values for the operand to fit a byte.
        op(5, int(values.size()) - 1).u8(values);
        if (values.size() & 1) u8({0});
        return *this;
    }
    // Stores count - 1 and then the value as a word: run(2, 30) gives 06 01 1E 00 in a
    // little-endian file.
    RleBytes &run(unsigned count, int value) { return op(6, int(count) - 1).u16(unsigned(value)); }
    const std::vector<uint8_t> &bytes() const { return bytes_; }

  private:
    bool be_;
    std::vector<uint8_t> bytes_;
};

ImagePtr read_mem(const std::vector<uint8_t> &file) { return ImagePtr(rle_read_mem(file.data(), file.size())); }

std::vector<uint8_t> write_stream(const icv_image *img) {
    FILE *fp = tmpfile();
    EXPECT_EQ(0, rle_write(img, fp));
    const long n = ftell(fp);
    std::vector<uint8_t> bytes(size_t(n > 0 ? n : 0));
    rewind(fp);
    EXPECT_EQ(bytes.size(), fread(bytes.data(), 1, bytes.size(), fp));
    fclose(fp);
    return bytes;
}

std::vector<uint8_t> write_mem(const icv_image *img) {
    OutBuffer out;
    EXPECT_EQ(0, rle_write_mem(img, &out.data, &out.size));
    return out.bytes();
}

// One instruction of a file this writer made (little-endian): opcode, count or operand, data.
struct Op {
    int code;
    // For byte data and runs this is the real count, one more than the stored operand.
    unsigned value;
    std::vector<uint8_t> data;
};

struct Written {
    int flags = 0;
    std::vector<uint8_t> background;
    std::vector<std::string> comments;
    std::vector<Op> ops;
};

// Walks a file from the writer and checks its layout on the way. It is not a general reader: it
// takes little-endian order, three colours and no colour map for granted.
Written parse_written(const std::vector<uint8_t> &f) {
    Written w;
    EXPECT_GE(f.size(), 16u);
    auto u16 = [&](size_t at) { return unsigned(f[at] | f[at + 1] << 8); };
    w.flags = f[10];
    // The fixed header ends at 15. One filler byte or three background bytes follow, so the next
    // part starts at an even offset, 16 or 18.
    size_t at = 15;
    if (w.flags & 0x02) {
        at += 1;
    } else {
        w.background.assign(f.begin() + 15, f.begin() + 18);
        at = 18;
    }
    // The block is a length word, the strings and a filler byte if the length is odd. With a
    // length of 71 at offset 18 the instructions start at 18 + 2 + 71 + 1 = 92. Each string must
    // have its NUL, the last one too, for the loop to move on.
    if (w.flags & 0x08) {
        const unsigned n = u16(at);
        const std::string block(f.begin() + long(at + 2), f.begin() + long(at + 2 + n));
        for (size_t s = 0; s < block.size();) {
            const size_t e = block.find('\0', s);
            w.comments.push_back(block.substr(s, e - s));
            s = e + 1;
        }
        at += 2 + n + (n & 1);
    }
    while (at + 2 <= f.size()) {
        Op op{f[at], f[at + 1], {}};
        at += 2;
        // Bit 0x40 marks the long form, whose value sits in the next word and replaces the operand
        // byte. No such word is read after an end-of-image instruction, so 0x47 is left out.
        if (op.code & 0x40 && op.code != 0x47) {
            op.value = u16(at);
            at += 2;
        }
        if (op.code == 0x05 || op.code == 0x45) {
            op.value += 1;
            op.data.assign(f.begin() + long(at), f.begin() + long(at + op.value));
            at += op.value + (op.value & 1);
        } else if (op.code == 0x06 || op.code == 0x46) {
            op.value += 1;
            op.data = {f[at]};
            EXPECT_EQ(0, f[at + 1]);
            at += 2;
        }
        w.ops.push_back(op);
        if (op.code == 0x07) break;
    }
    EXPECT_EQ(at, f.size()) << "bytes after the end-of-image instruction";
    return w;
}

// Pictures whose colours are all different (no background is chosen for them).
uint8_t unique_g(size_t x, size_t) { return uint8_t(x & 0xFF); }
// Together with unique_g this makes a distinct pair for x below 1024 and y below 64: x = 599, y =
// 1 gives green 87 (599 - 2 * 256) and blue 2 | 4 = 6.
uint8_t unique_b(size_t x, size_t y) { return uint8_t((x >> 8) | (y << 2)); }

// The single pixel is its own background, so the file holds no pixel data: red is in the
// background bytes FF 00 00 and the picture is one skipped line. The size adds up as 20 + 71 + 1 +
// 4 = 96.
TEST(RleWrite, OnePixelFileByteForByte) {
    ImagePtr img = make_image(1, 1, 3, [](size_t, size_t, size_t c) { return c == 0 ? 1.0 : 0.0; });
    const std::vector<uint8_t> f = write_stream(img.get());
    ASSERT_EQ(96u, f.size());
    const std::vector<uint8_t> head = {0x52, 0xCC, 0, 0, 0, 0, 1, 0, 1, 0, 0x09, 3, 8, 0, 0, 0xFF, 0, 0, 71, 0};
    EXPECT_EQ(head, std::vector<uint8_t>(f.begin(), f.begin() + 20));
    const std::string comments(f.begin() + 20, f.begin() + 91);
    // The text is built from iterators, so it keeps its NULs and the \0 in the pattern can match
    // them.
    EXPECT_TRUE(std::regex_match(comments, std::regex(
        "CREATED=\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z\\0SOFTWARE=Zarvik libimgconv\\0FORMAT=UtahRLE\\0")))
        << comments;
    const std::vector<uint8_t> tail = {0, 0x01, 0x01, 0x07, 0x00};
    EXPECT_EQ(tail, std::vector<uint8_t>(f.begin() + 91, f.end()));

    // The memory writer makes the same bytes (the time stamp aside).
    std::vector<uint8_t> m = write_mem(img.get());
    ASSERT_EQ(f.size(), m.size());
    std::vector<uint8_t> fs = f;
    // The stamp is 20 characters long and follows the 8 of CREATED= at offset 20, so it fills 28
    // to 47. The two writers may run in different seconds.
    std::fill(fs.begin() + 28, fs.begin() + 48, 0);
    std::fill(m.begin() + 28, m.begin() + 48, 0);
    EXPECT_EQ(fs, m);

    ImagePtr back = read_mem(f);
    ASSERT_TRUE(back);
    EXPECT_EQ(1u, back->width);
    EXPECT_EQ(3u, back->channels);
    EXPECT_EQ(0u, back->flags);
    EXPECT_EQ(1.0, back->data[0]);
    EXPECT_EQ(0.0, back->data[1]);
    EXPECT_EQ(0.0, back->data[2]);
}

// The whole picture is background, so no channel has to be selected. The middle sample, 0.5 * 255
// = 127.5, is rounded to 128.
TEST(RleWrite, UniformPictureIsOneSkip) {
    struct Case {
        size_t rows;
        Op skip;
    };
    // An operand byte holds at most 255, so a skip of 255 lines still fits the short form and 256
    // needs the long one.
    const Case cases[] = {{255, {0x01, 255, {}}}, {256, {0x41, 256, {}}}, {300, {0x41, 300, {}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        ImagePtr img = make_image(7, c.rows, 3, [](size_t, size_t, size_t k) { return k * 0.5; });
        const Written w = parse_written(write_mem(img.get()));
        EXPECT_EQ(0x09, w.flags);
        EXPECT_EQ((std::vector<uint8_t>{0, 128, 255}), w.background);
        ASSERT_EQ(2u, w.ops.size());
        EXPECT_EQ(c.skip.code, w.ops[0].code);
        EXPECT_EQ(c.skip.value, w.ops[0].value);
        EXPECT_EQ(0x07, w.ops[1].code);
    }
}

TEST(RleWrite, NoiseHasNoBackgroundAndNoSkips) {
    // 300 x 300 different colours: more than 65536, none near 20 %.
    ImagePtr img = make_image(300, 300, 3, [](size_t x, size_t y, size_t c) {
        // Splitting the pixel's number over three bytes makes the colours distinct: pixel 300
        // gives (44, 1, 0), as 300 = 256 + 44.
        const size_t i = y * 300 + x;
        return double((i >> (8 * c)) & 0xFF) / 255.0;
    });
    const std::vector<uint8_t> f = write_mem(img.get());
    const Written w = parse_written(f);
    EXPECT_EQ(0x0A, w.flags);
    EXPECT_EQ(0, f[15]);
    size_t line_skips = 0;
    for (const Op &op : w.ops) {
        EXPECT_NE(0x03, op.code);
        EXPECT_NE(0x43, op.code);
        EXPECT_NE(0x41, op.code);
        if (op.code == 0x01) {
            EXPECT_EQ(1u, op.value);
            line_skips++;
        }
    }
    // Lines are advanced one at a time between rows and not after the last one: 300 rows, 299
    // steps.
    EXPECT_EQ(299u, line_skips);
    ImagePtr back = read_mem(f);
    ASSERT_TRUE(back);
    EXPECT_EQ(sample_bytes(img.get()), sample_bytes(back.get()));
}

TEST(RleWrite, ChannelInstructions) {
    // Red of row 0 holds 1 2 2 3 3 3, then values that neither repeat nor run.
    ImagePtr img = make_image(600, 2, 3, [](size_t x, size_t y, size_t c) {
        // Green and blue together differ from pixel to pixel, so no colour is common enough to
        // become the background, and skips cannot shorten the rows.
        if (c == 1) return unique_g(x, y) / 255.0;
        if (c == 2) return unique_b(x, y) / 255.0;
        if (y == 0) {
            static const int first[6] = {1, 2, 2, 3, 3, 3};
            return (x < 6 ? first[x] : int(x % 2) + 10) / 255.0;
        }
        // Row 1: a run of 257, then 343 alternating values.
        return (x < 257 ? 7 : int(x % 2)) / 255.0;
    });
    const Written w = parse_written(write_mem(img.get()));
    ASSERT_EQ(0x0A, w.flags);
    ASSERT_GE(w.ops.size(), 3u);
    EXPECT_EQ(0x02, w.ops[0].code);
    EXPECT_EQ(0u, w.ops[0].value);
    EXPECT_EQ(0x05, w.ops[1].code);
    // Two equal values stay in the literal, and three make a run: 1 2 2 goes out as data and 3 3 3
    // as a run.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 2}), w.ops[1].data);
    EXPECT_EQ(0x06, w.ops[2].code);
    EXPECT_EQ(3u, w.ops[2].value);
    EXPECT_EQ(3, w.ops[2].data[0]);

    // Row 1's red: the long run form for 257, then literals of at most 256.
    size_t at = 0, rows = 0;
    // The loop stops one past the first line skip, so at is the first instruction of row 1.
    for (; at < w.ops.size() && rows < 1; at++) rows += w.ops[at].code == 0x01;
    ASSERT_LT(at + 4, w.ops.size());
    EXPECT_EQ(0x02, w.ops[at].code);
    // The short form stores count - 1 in a byte and reaches 256, so a run of 257 needs the long
    // form. Literals are split instead: 343 = 256 + 87.
    EXPECT_EQ(0x46, w.ops[at + 1].code);
    EXPECT_EQ(257u, w.ops[at + 1].value);
    EXPECT_EQ(0x05, w.ops[at + 2].code);
    EXPECT_EQ(256u, w.ops[at + 2].value);
    EXPECT_EQ(0x05, w.ops[at + 3].code);
    EXPECT_EQ(87u, w.ops[at + 3].value);
    for (const Op &op : w.ops) {
        if (op.code == 0x05 || op.code == 0x06) {
            EXPECT_LE(op.value, 256u);
        }
    }
}

TEST(RleWrite, BackgroundChoice) {
    struct Case {
        const char *name;
        double share;  // of the pixels in the background colour, spread over the picture
        int flags;
        bool skips_pixels;
    };
    const Case cases[] = {
        {"half or more: cleared first", 0.6, 0x09, true},
        {"a fifth: background, not cleared", 0.3, 0x08, true},
        {"under a fifth: none", 0.1, 0x0A, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr img = make_image(100, 50, 3, [&](size_t x, size_t y, size_t k) {
            // The first share * 100 columns hold the background colour (0, 128, 0). The other
            // pixels have blue 200 and a red and green from their position, so no two of them
            // match.
            if (x < size_t(c.share * 100)) return k == 1 ? 0.5 : 0.0;
            return (k == 0 ? 1 + (x % 100) : k == 1 ? y : 200) / 255.0;
        });
        const std::vector<uint8_t> f = write_mem(img.get());
        const Written w = parse_written(f);
        EXPECT_EQ(c.flags, w.flags);
        bool skipped = false;
        for (const Op &op : w.ops) skipped |= op.code == 0x03;
        EXPECT_EQ(c.skips_pixels, skipped);
        if (c.flags != 0x0A) {
            EXPECT_EQ((std::vector<uint8_t>{0, 128, 0}), w.background);
        }
        ImagePtr back = read_mem(f);
        ASSERT_TRUE(back);
        EXPECT_EQ(sample_bytes(img.get()), sample_bytes(back.get()));
    }
}

TEST(RleWrite, AlphaSurvivesBackgroundRows) {
    // Rows 0-3 are the background colour and transparent, rows 4-7 the same colour and opaque,
    // the rest a shape. Transparent rows must not be skipped: the reader would make them opaque.
    ImagePtr img = make_image(12, 12, 4, [](size_t x, size_t y, size_t c) {
        if (y < 8) return c == 3 ? (y < 4 ? 0.0 : 1.0) : 0.2;
        return c == 3 ? 0.5 : (x + c) / 20.0;
    });
    const std::vector<uint8_t> f = write_mem(img.get());
    const Written w = parse_written(f);
    EXPECT_EQ(0x0D, w.flags);  // clear first, alpha, comments
    bool skipped_opaque_rows = false;
    // A skip of exactly four lines matches the opaque rows 4 to 7; a writer that looked at colour
    // alone could take all eight rows at once.
    for (const Op &op : w.ops) skipped_opaque_rows |= (op.code == 0x01 && op.value == 4);
    EXPECT_TRUE(skipped_opaque_rows);
    ImagePtr back = read_mem(f);
    ASSERT_TRUE(back);
    EXPECT_EQ(4u, back->channels);
    EXPECT_EQ(1u, back->alpha_channel);
    EXPECT_EQ(sample_bytes(img.get()), sample_bytes(back.get()));
}

TEST(RleWrite, RoundTripsThroughStreamAndMemory) {
    struct Case {
        const char *name;
        size_t w, h, channels;
        std::function<double(size_t, size_t, size_t)> fill;
    };
    const Case cases[] = {
        {"gradient", 70, 40, 3, [](size_t x, size_t y, size_t c) { return (x * 3 + y + c * 50) % 256 / 255.0; }},
        {"stripes", 33, 9, 3, [](size_t x, size_t, size_t c) { return (x / 4 % 2) * (c + 1) / 3.0; }},
        {"RGBA shapes", 40, 30, 4, [](size_t x, size_t y, size_t c) {
             // x and y are unsigned, so x - 20 wraps for x below 20, but the square still comes
             // out right modulo the word size: x = 18 gives 4.
             const bool in = (x - 20) * (x - 20) + (y - 15) * (y - 15) < 100;
             return c == 3 ? (in ? 1.0 : 0.0) : (in ? c / 3.0 : 0.0);
         }},
        {"out of range and NaN", 5, 2, 3, [](size_t x, size_t, size_t) {
             // Clamping turns -1 into 0 and 2 into 255, and NaN becomes 0. 1 / 510 is half a step
             // of 1 / 255 and tests the rounding.
             const double v[5] = {-1.0, 2.0, NAN, 0.5, 1.0 / 510};
             return v[x];
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr img = make_image(c.w, c.h, c.channels, c.fill);
        std::vector<uint8_t> expect(c.w * c.h * c.channels);
        for (size_t i = 0; i < expect.size(); i++) {
            // v == v is false for NaN alone, which must be sorted out before the clamp and the
            // cast. nearbyint rounds a half to the even neighbour in the default mode, so 127.5
            // gives 128.
            const double v = img->data[i];
            expect[i] = v == v ? uint8_t(nearbyint(std::min(1.0, std::max(0.0, v)) * 255)) : 0;
        }
        for (const std::vector<uint8_t> &f : {write_stream(img.get()), write_mem(img.get())}) {
            ImagePtr back = read_mem(f);
            ASSERT_TRUE(back);
            EXPECT_EQ(c.channels, back->channels);
            EXPECT_EQ(expect, sample_bytes(back.get()));
        }
        // The stream reader reads from the stream's position.
        FILE *fp = tmpfile();
        fputs("prefix", fp);
        ASSERT_EQ(0, rle_write(img.get(), fp));
        // The six bytes of prefix show that writer and reader both work from the current position,
        // not from the start. The seek is also what C requires between writing and reading one
        // stream.
        fseek(fp, 6, SEEK_SET);
        ImagePtr back(rle_read(fp));
        fclose(fp);
        ASSERT_TRUE(back);
        EXPECT_EQ(expect, sample_bytes(back.get()));
    }
}

TEST(RleWrite, Refusals) {
    struct Case {
        const char *name;
        ImagePtr img;
        const char *message;
    };
    Case cases[] = {
        {"grey", make_image(4, 4, 1, [](size_t, size_t, size_t) { return 0.5; }),
         "rle_write: image must have at least 3 channels (RGB)\n"},
        {"too wide", make_image(32769, 1, 3, [](size_t, size_t, size_t) { return 0.5; }),
         "rle_write: dimensions exceed maximum (32768 x 32768)\n"},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        FILE *fp = tmpfile();
        EXPECT_EQ(1, rle_write(c.img.get(), fp));
        EXPECT_EQ(0, ftell(fp));
        fclose(fp);
        EXPECT_EQ(c.message, log.text());
        OutBuffer out;
        // A size that is not 0 beforehand shows that the failing call resets it.
        out.size = 5;
        EXPECT_EQ(1, rle_write_mem(c.img.get(), &out.data, &out.size));
        EXPECT_EQ(nullptr, out.data);
        EXPECT_EQ(0u, out.size);
    }
    LogCapture log;
    EXPECT_EQ(1, rle_write(nullptr, stdout));
    EXPECT_EQ("rle_write: null image or file pointer\n", log.text());
}

// Expected pixels as bytes, row 0 first.
struct Decoded {
    const char *name;
    std::vector<uint8_t> file;
    size_t width, height, channels;
    std::vector<uint8_t> pixels;
};

TEST(RleRead, HandMadeFiles) {
    // A set-colour instruction returns to the start of the line, so the channels are laid over the
    // same pixels. In the first case red gets 10 20, green 30 twice and blue just 40, which leaves
    // its second pixel 0. The end of the file stands in for the end-of-image instruction.
    std::vector<Decoded> cases;
    // Flags 0x02 (no background): the pixels start at zero.
    cases.push_back({"no end-of-image instruction",
                     RleBytes().header(0, 0, 2, 1, 0x02, 3).u8({0})
                         .op(2, 0).data({10, 20}).op(2, 1).run(2, 30).op(2, 2).data({40}).bytes(),
                     2, 1, 3, {10, 30, 40, 20, 30, 0}});
    cases.push_back({"byte data past the scanline's end",
                     RleBytes().header(0, 0, 2, 2, 0x02, 1).u8({0})
                         .op(2, 0).data({10, 20, 30}).op(1, 1).op(2, 0).data({40, 50}).op(7, 0).bytes(),
                     2, 2, 3, {10, 10, 10, 20, 20, 20, 40, 40, 40, 50, 50, 50}});
    // The run of 5 fills three pixels, and 77 lands beyond the line, so it is lost. In green the
    // skip of 2 leads to the last pixel, which takes the 8.
    cases.push_back({"runs clip and positions do not wrap",
                     RleBytes().header(0, 0, 3, 1, 0x02, 3).u8({0})
                         .op(2, 0).run(5, 9).data({77}).op(2, 1).op(3, 2).run(1, 8).op(7, 0).bytes(),
                     3, 1, 3, {9, 0, 0, 9, 0, 0, 9, 8, 0}});
    // The position 5, 7 in the header moves nothing: one line down, blue, one pixel along is pixel
    // (1, 1), the last sample.
    cases.push_back({"offsets of picture and scanlines",
                     RleBytes().header(5, 7, 2, 2, 0x02, 3).u8({0})
                         .op(1, 1).op(2, 2).op(3, 1).data({60}).op(7, 0).bytes(),
                     2, 2, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60}});
    // Channel 255 is alpha. Pixel 1 gets no alpha value and reads as opaque, while its green and
    // blue keep the background.
    cases.push_back({"background fill and alpha 255",
                     RleBytes().header(0, 0, 2, 1, 0x04, 3).u8({1, 2, 3})
                         .op(2, 255).data({128}).op(2, 0).op(3, 1).data({99}).op(7, 0).bytes(),
                     2, 1, 4, {1, 2, 3, 128, 99, 2, 3, 255}});
    // Data for channel 255 without flag 0x04 and for channel 7 of 3 is read past without an error,
    // so the 5 for green is still found.
    cases.push_back({"alpha channel set without the alpha flag is dropped",
                     RleBytes().header(0, 0, 1, 1, 0x02, 3).u8({0})
                         .op(2, 255).data({128}).op(2, 7).data({1}).op(2, 1).data({5}).bytes(),
                     1, 1, 3, {0, 5, 0}});
    cases.push_back({"one colour reads as grey",
                     RleBytes().header(0, 0, 2, 1, 0x00, 1).u8({44})
                         .op(2, 0).data({200}).bytes(),
                     2, 1, 3, {200, 200, 200, 44, 44, 44}});
    // The two background bytes end at 17, and the filler brings the instructions to the even
    // offset 18.
    cases.push_back({"two colours leave blue 0; their background has a filler byte",
                     RleBytes().header(0, 0, 2, 1, 0x00, 2).u8({11, 22, 0})
                         .op(2, 1).data({33}).bytes(),
                     2, 1, 3, {11, 33, 0, 11, 22, 0}});
    // Channel 3 lies behind red, green and blue and is dropped; the alpha value 3 becomes the
    // fourth sample.
    cases.push_back({"four colours keep three, alpha after them",
                     RleBytes().header(0, 0, 1, 1, 0x06, 4).u8({0})
                         .op(2, 3).data({1}).op(2, 2).data({2}).op(2, 255).data({3}).bytes(),
                     1, 1, 4, {0, 0, 2, 3}});
    // A cmaplen of 1 means 2^1 = 2 entries per channel, stored channel after channel: red 10 20,
    // green 30 40, blue 50 60. Red 1 becomes 20; red 5 lies outside the table and stays 5.
    cases.push_back({"8-bit colour map, one channel each",
                     RleBytes().header(0, 0, 2, 1, 0x02, 3, 8, 3, 1).u8({0})
                         .u16(10).u16(20).u16(30).u16(40).u16(50).u16(60)
                         .op(2, 0).data({1, 5}).op(2, 1).data({0, 1}).op(2, 2).data({1, 0}).bytes(),
                     2, 1, 3, {20, 30, 60, 5, 40, 50}});
    // Here the high byte of the word counts: index 1 gives 0xAB00 and so 0xAB. Green has no table
    // and keeps its 1.
    cases.push_back({"16-bit colour map of one channel maps channel 0 only",
                     RleBytes().header(0, 0, 1, 1, 0x02, 3, 8, 1, 1).u8({0})
                         .u16(0x1000).u16(0xAB00)
                         .op(2, 0).data({1}).op(2, 1).data({1}).bytes(),
                     1, 1, 3, {0xAB, 1, 0}});
    {
        RleBytes b;
        b.header(0, 0, 1, 1, 0x0A, 3).u8({0}).u16(9000);
        for (int i = 0; i < 9000; i++) b.u8({i % 7 == 0 ? 0 : 'c'});
        b.op(2, 0).data({123});
        cases.push_back({"comment block of 9000 bytes", b.bytes(), 1, 1, 3, {123, 0, 0}});
    }
    // The five bytes are a with its NUL, an empty string and bc without its end; the sixth is the
    // filler for the odd length.
    cases.push_back({"comment block of odd length, last string without its NUL",
                     RleBytes().header(0, 0, 1, 1, 0x0A, 3).u8({0}).u16(5).u8({'a', 0, 0, 'b', 'c', 0})
                         .op(2, 2).data({7}).bytes(),
                     1, 1, 3, {0, 0, 7}});
    for (const Decoded &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ImagePtr img = read_mem(c.file);
        ASSERT_TRUE(img) << log.text();
        EXPECT_EQ("", log.text());
        EXPECT_EQ(c.width, img->width);
        EXPECT_EQ(c.height, img->height);
        EXPECT_EQ(c.channels, img->channels);
        EXPECT_EQ(c.channels == 4 ? 1u : 0u, img->alpha_channel);
        EXPECT_EQ(ICV_COLOR_SPACE_RGB, img->color_space);
        EXPECT_EQ(c.pixels, sample_bytes(img.get()));
    }
}

TEST(RleRead, BigEndianFileReadsLikeItsTwin) {
    // The same calls build both files, so they differ in the order of the words' bytes alone.
    auto build = [](bool be) {
        RleBytes b(be);
        b.header(0, 0, 300, 3, 0x08, 3).u8({9, 8, 7}).u16(4).u8({'a', 'b', 'c', 0});
        b.op(2, 0).long_op(0x46, 299).u16(200);          // long run over the whole line
        b.op(2, 1).long_op(0x43, 260).run(40, 17);       // long skip, run of the rest
        b.long_op(0x41, 2);                               // long skip lines
        b.op(2, 2).u8({0x45, 0}).u16(299);                // long byte data, 300 values
        for (int i = 0; i < 300; i++) b.u8({i % 251});
        return b.bytes();
    };
    const std::vector<uint8_t> le = build(false), be = build(true);
    ASSERT_EQ(0xCC, be[0]);
    ASSERT_EQ(0x52, be[1]);
    ImagePtr a = read_mem(le), b = read_mem(be);
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(sample_bytes(a.get()), sample_bytes(b.get()));
    // Equality alone would also hold if both were read wrongly, so fixed samples are checked as
    // well. Pixel 259 is the last one skipped and keeps the background 8; pixel 260 starts the
    // run. Row 1 was skipped whole and shows the background.
    EXPECT_EQ(200.0 / 255, sample(a.get(), 299, 0, 0));
    EXPECT_EQ(8.0 / 255, sample(a.get(), 259, 0, 1));
    EXPECT_EQ(17.0 / 255, sample(a.get(), 260, 0, 1));
    EXPECT_EQ(7.0 / 255, sample(a.get(), 0, 1, 2));
    EXPECT_EQ((299 % 251) / 255.0, sample(a.get(), 299, 2, 2));
}

TEST(RleRead, Refusals) {
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        const char *error;
    };
    RleBytes cut_background;
    cut_background.header(0, 0, 1, 1, 0x00, 3).u8({1, 2});
    // The size limits work separately. A side of 32768 is allowed, but a square of that size is
    // refused for its total. 5000 x 5000 fails with 254 colours, as 25,000,000 * 254 is about 6.35
    // * 10^9 bytes, above 2^30. The cut files announce more than they hold: operand 3 stands for
    // four values and three follow.
    const Case cases[] = {
        {"bad magic", {0x52, 0xCD, 0, 0, 0, 0, 1, 0, 1, 0, 2, 3, 8, 0, 0, 0}, "Bad magic"},
        {"cut in the header", {0x52, 0xCC, 0, 0, 0, 0, 1}, "Header truncated"},
        {"cut in the background", cut_background.bytes(), "Header truncated"},
        {"cut in the colour map", RleBytes().header(0, 0, 1, 1, 2, 3, 8, 1, 2).u8({0}).u16(1).bytes(),
         "Header truncated"},
        {"cut in the comments", RleBytes().header(0, 0, 1, 1, 0x0A, 3).u8({0}).u16(9).u8({'a', 'b'}).bytes(),
         "Header truncated"},
        {"width 0", RleBytes().header(0, 0, 0, 1, 2, 3).u8({0}).bytes(), "Dimensions exceed max"},
        {"height above 32768", RleBytes().header(0, 0, 1, 32769, 2, 3).u8({0}).bytes(), "Dimensions exceed max"},
        {"image above the sample cap", RleBytes().header(0, 0, 32768, 32768, 2, 3).u8({0}).bytes(),
         "Dimensions exceed max"},
        {"pixel buffer above 2^30 bytes", RleBytes().header(0, 0, 5000, 5000, 2, 254).u8({0}).bytes(),
         "Allocation exceeds cap"},
        {"pixelbits 16", RleBytes().header(0, 0, 1, 1, 2, 3, 16).u8({0}).bytes(), "Invalid pixelbits"},
        {"ncolors 0", RleBytes().header(0, 0, 1, 1, 2, 0).u8({0}).bytes(), "Invalid ncolors"},
        {"ncolors 255", RleBytes().header(0, 0, 1, 1, 2, 255).u8({0}).bytes(), "Invalid ncolors"},
        {"ncmap 4", RleBytes().header(0, 0, 1, 1, 2, 3, 8, 4, 0).u8({0}).bytes(), "Colormap exceeds cap"},
        {"cmaplen 9", RleBytes().header(0, 0, 1, 1, 2, 3, 8, 1, 9).u8({0}).bytes(), "Colormap exceeds cap"},
        {"set colour in long form", RleBytes().header(0, 0, 1, 1, 2, 3).u8({0}).op(0x42, 0).bytes(),
         "Unknown opcode"},
        {"opcode 0", RleBytes().header(0, 0, 1, 1, 2, 3).u8({0}).op(0, 0).bytes(), "Unknown opcode"},
        {"opcode 4", RleBytes().header(0, 0, 1, 1, 2, 3).u8({0}).op(4, 0).bytes(), "Unknown opcode"},
        {"opcode 0x80", RleBytes().header(0, 0, 1, 1, 2, 3).u8({0}).op(0x81, 0).bytes(), "Unknown opcode"},
        {"end between opcode and operand", RleBytes().header(0, 0, 1, 1, 2, 3).u8({0}).u8({2}).bytes(),
         "Truncated opcode data"},
        {"cut long operand", RleBytes().header(0, 0, 1, 1, 2, 3).u8({0}).u8({0x41, 0, 1}).bytes(),
         "Truncated opcode data"},
        {"cut byte data", RleBytes().header(0, 0, 4, 1, 2, 3).u8({0}).op(2, 0).op(5, 3).u8({1, 2, 3}).bytes(),
         "Truncated opcode data"},
        {"missing filler", RleBytes().header(0, 0, 4, 1, 2, 3).u8({0}).op(2, 0).op(5, 2).u8({1, 2, 3}).bytes(),
         "Truncated opcode data"},
        {"cut run word", RleBytes().header(0, 0, 4, 1, 2, 3).u8({0}).op(2, 0).op(6, 2).u8({1}).bytes(),
         "Truncated opcode data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(nullptr, read_mem(c.file));
        // The whole log is compared, so one refusal must give exactly one message.
        EXPECT_EQ(std::string("rle_read_mem: RLE error: ") + c.error + "\n", log.text());
    }
}

TEST(RleRead, StreamFailuresKeepTheHeaderPosition) {
    const std::vector<uint8_t> file = RleBytes().header(0, 0, 0, 1, 2, 3).u8({0}).bytes();
    FILE *fp = tmpfile();
    // The file starts after two foreign bytes, so a return to its header (2) can be told from a
    // rewind to the start (0).
    fputs("xy", fp);
    fwrite(file.data(), 1, file.size(), fp);
    fseek(fp, 2, SEEK_SET);
    LogCapture log;
    EXPECT_EQ(nullptr, rle_read(fp));
    EXPECT_EQ(2, ftell(fp));
    fclose(fp);
    EXPECT_EQ("rle_read: RLE error: Dimensions exceed max\n", log.text());
}

TEST(RleRead, UnseekableStreamIsAnInternalError) {
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const std::vector<uint8_t> file = write_mem(make_image(2, 2, 3, [](size_t, size_t, size_t) { return 0.5; }).get());
    ASSERT_EQ(ssize_t(file.size()), write(fds[1], file.data(), file.size()));
    // With the write end closed the reader meets the end of the file instead of waiting for more.
    close(fds[1]);
    FILE *fp = fdopen(fds[0], "rb");
    LogCapture log;
    EXPECT_EQ(nullptr, rle_read(fp));
    fclose(fp);
    // The bytes are a valid file, so the error comes from the stream that cannot seek.
    EXPECT_EQ("rle_read: RLE error: Internal error\n", log.text());
}

TEST(RleReference, NetpbmDecodesTheWritersFiles) {
    const std::string rletopnm = tool_path("rletopnm");
    if (rletopnm.empty()) GTEST_SKIP() << "rletopnm is not installed (Debian package netpbm)";
    struct Case {
        const char *name;
        std::function<double(size_t, size_t, size_t)> fill;
    };
    const Case cases[] = {
        {"background and shapes", [](size_t x, size_t y, size_t c) {
             // The shape covers 9 columns by 9 rows, 81 of 240 pixels. The other 159 share one
             // colour, about 66 %, so this case goes through the background path.
             return (x > 5 && x < 15 && y > 2) ? (x + y * 3 + c * 40) % 256 / 255.0 : (c == 2 ? 1.0 : 0.2);
         }},
        {"noise", [](size_t x, size_t y, size_t c) { return (uint32_t(x * 37 + y * 91 + c * 53) * 2654435761u >> 24) / 255.0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImagePtr img = make_image(20, 12, 3, c.fill);
        TempFile f(".rle");
        write_file(f.path(), write_mem(img.get()));
        std::string out;
        ASSERT_EQ(0, run_command(rletopnm + " " + f.path() + " 2>/dev/null", &out));
        Ppm ppm;
        ASSERT_TRUE(parse_ppm(out, &ppm));
        ASSERT_EQ(20u, ppm.width);
        ASSERT_EQ(12u, ppm.height);
        const std::vector<uint8_t> ours = sample_bytes(img.get());
        // Image row 0 is the bottom and a PPM begins with the top, so row y is compared with row
        // 11 - y; 60 is 20 pixels of three bytes.
        for (size_t y = 0; y < 12; y++)
            EXPECT_EQ(0, memcmp(&ours[y * 60], &ppm.pixels[(11 - y) * 60], 60)) << "row " << y;
    }
}

TEST(RleReference, NetpbmFilesRead) {
    const std::string pnmtorle = tool_path("pnmtorle");
    if (pnmtorle.empty()) GTEST_SKIP() << "pnmtorle is not installed (Debian package netpbm)";
    if (access(kPcxStd, R_OK) != 0) GTEST_SKIP() << kPcxStd << " is not installed (Debian package netpbm)";
    std::string out;
    ASSERT_EQ(0, run_command(pnmtorle + " " + kPcxStd + " 2>/dev/null", &out));
    ImagePtr img(rle_read_mem(reinterpret_cast<const uint8_t *>(out.data()), out.size()));
    ASSERT_TRUE(img);
    EXPECT_EQ(16u, img->width);
    EXPECT_EQ(1u, img->height);
    EXPECT_EQ(3u, img->channels);
    EXPECT_EQ(0.0, sample(img.get(), 1, 0, 0));
    EXPECT_EQ(0.0, sample(img.get(), 1, 0, 1));
    EXPECT_EQ(170 / 255.0, sample(img.get(), 1, 0, 2));
    for (size_t c = 0; c < 3; c++) EXPECT_EQ(1.0, sample(img.get(), 15, 0, c));

    // A grey picture becomes a file of one colour channel, read as grey in red, green and blue.
    TempFile pgm(".pgm");
    std::vector<uint8_t> bytes = {'P', '5', '\n', '3', ' ', '2', '\n', '2', '5', '5', '\n', 10, 20, 30, 40, 50, 60};
    write_file(pgm.path(), bytes);
    out.clear();
    ASSERT_EQ(0, run_command(pnmtorle + " " + pgm.path() + " 2>/dev/null", &out));
    // The count of colours comes after ten bytes of words and the flags, at offset 11, so the size
    // is checked before it is read.
    ASSERT_GT(out.size(), 12u);
    EXPECT_EQ(1, out[11]) << "ncolors";
    ImagePtr grey(rle_read_mem(reinterpret_cast<const uint8_t *>(out.data()), out.size()));
    ASSERT_TRUE(grey);
    // The PGM's first row is the top: image row 1.
    const std::vector<uint8_t> expect = {40, 40, 40, 50, 50, 50, 60, 60, 60, 10, 10, 10, 20, 20, 20, 30, 30, 30};
    EXPECT_EQ(expect, sample_bytes(grey.get()));
}

}  // namespace
