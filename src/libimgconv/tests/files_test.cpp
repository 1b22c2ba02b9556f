// Image files: format guessing, the dispatching calls, and the pix, bw, dpix and PPM formats on
// files, streams and memory buffers.
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <limits>

#include <zu/vls.h>

#include "icv_fixture.h"

using namespace std::string_literals;

namespace {

// Checks both results of the name lookup: the format, and the name that is left once a recognised
// prefix has been cut off. An extension stays part of the name.
TEST(IcvFormatFromName, PrefixesThenExtensions) {
    struct Case {
        const char *name;
        int format;
        const char *trimmed;
    };
    // A prefix wins over the extension, so "PIX:a.png" is pix. Extensions match in either case,
    // prefixes only in capitals. An unknown prefix stays in the name, and a name with no known
    // extension falls back to pix. In "dir.png/a" the dot belongs to the folder and must not
    // count.
    const Case cases[] = {
        {"PNG:out.pix", ZU_MIME_IMAGE_PNG, "out.pix"},
        {"PIX:a.png", ZU_MIME_IMAGE_PIX, "a.png"},
        {"JPEG:x", ZU_MIME_IMAGE_JPEG, "x"},
        {"PPM:x", ZU_MIME_IMAGE_PPM, "x"},
        {"BMP:x", ZU_MIME_IMAGE_BMP, "x"},
        {"BW:x", ZU_MIME_IMAGE_BW, "x"},
        {"DPIX:x.png", ZU_MIME_IMAGE_DPIX, "x.png"},
        {"RLE:x", ZU_MIME_IMAGE_RLE, "x"},
        {"png:x", ZU_MIME_IMAGE_PIX, "png:x"},  // prefixes are case-sensitive
        {"a.JPG", ZU_MIME_IMAGE_JPEG, "a.JPG"},
        {"dir/a.jpe", ZU_MIME_IMAGE_JPEG, "dir/a.jpe"},
        {"a.png", ZU_MIME_IMAGE_PNG, "a.png"},
        {"a.ppm", ZU_MIME_IMAGE_PPM, "a.ppm"},
        {"a.bw", ZU_MIME_IMAGE_BW, "a.bw"},
        {"a.dpix", ZU_MIME_IMAGE_DPIX, "a.dpix"},
        {"a.rle", ZU_MIME_IMAGE_RLE, "a.rle"},
        {"a.bmp", ZU_MIME_IMAGE_BMP, "a.bmp"},
        {"a.xyz", ZU_MIME_IMAGE_PIX, "a.xyz"},
        {"a", ZU_MIME_IMAGE_PIX, "a"},
        {"a.", ZU_MIME_IMAGE_PIX, "a."},
        {"dir.png/a", ZU_MIME_IMAGE_PIX, "dir.png/a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own string, initialised before the call and freed after the checks,
        // so no text carries over from one name to the next.
        struct zu_vls trimmed;
        zu_vls_init(&trimmed);
        EXPECT_EQ(icv_format_from_name(c.name, &trimmed), c.format);
        EXPECT_STREQ(zu_vls_cstr(&trimmed), c.trimmed);
        zu_vls_free(&trimmed);
    }
    // Both arguments may be null: without a name the answer is pix, and the trimmed name is
    // optional.
    EXPECT_EQ(icv_format_from_name(nullptr, nullptr), ZU_MIME_IMAGE_PIX);
}

class IcvFiles : public TempDirTest {};

TEST_F(IcvFiles, GuessedFormatsReachTheirReaders) {
    // Names without a known extension read as pix.
    const std::string pixels = "\x0a\x14\x1e\x28\x32\x3c";
    for (const char *name : {"a.xyz", "a"}) {
        SCOPED_TRACE(name);
        write_file(path(name), pixels);
        // Format 0 asks the reader to guess from the name. The six bytes are one row of two RGB
        // pixels, so the size 2 x 1 has to be passed in, as pix data carries none.
        ImageHolder img(icv_read(path(name).c_str(), 0, 2, 1));
        ASSERT_NE(img.get(), nullptr);
        EXPECT_EQ(img->color_space, ICV_COLOR_SPACE_RGB);
        // The last byte, 0x3c or 60, becomes 60 / 255: raw bytes are scaled to 0..1 on reading.
        EXPECT_EQ(img->data[5], 0x3c / 255.0);
    }

    // A prefix names the format whatever the extension says.
    ImageHolder src(uniform_rgb(2, 2, 0.2, 0.4, 0.6));
    // An explicit format overrides the extension on writing, so a file named out.pix holds PPM
    // data. Read back without the prefix it would be taken for pix.
    ASSERT_EQ(icv_write(src.get(), path("out.pix").c_str(), ZU_MIME_IMAGE_PPM), 0);
    ImageHolder ppm(icv_read(("PPM:" + path("out.pix")).c_str(), 0, 0, 0));
    ASSERT_NE(ppm.get(), nullptr);
    EXPECT_EQ(ppm->width, 2u);
    // The size comes from the PPM header, since 0 x 0 was passed, and 0.2 was stored as byte 0.2 *
    // 255 = 51.
    EXPECT_EQ(ppm->data[0], 51 / 255.0);
}

TEST_F(IcvFiles, GuessedPngAndJpegNamesReachTheirCodecs) {
    ImageHolder src(uniform_rgb(2, 2, 0.2, 0.4, 0.6));
    {
        REQUIRE_CODEC(ZU_MIME_IMAGE_PNG, "PNG");
        ASSERT_EQ(icv_write(src.get(), path("out.pix").c_str(), ZU_MIME_IMAGE_PNG), 0);
        ImageHolder png(icv_read(("PNG:" + path("out.pix")).c_str(), 0, 0, 0));
        ASSERT_NE(png.get(), nullptr);
        // PNG is lossless and 0.2, 0.4 and 0.6 are the whole bytes 51, 102 and 153, so the samples
        // can be compared exactly. JPEG is lossy, which is why the part below checks just the
        // signature and the width.
        EXPECT_EQ(samples_of(png.get()), samples_of(src.get()));
    }
    REQUIRE_CODEC(ZU_MIME_IMAGE_JPEG, "JPEG");
    ASSERT_EQ(icv_write(src.get(), path("a.JPG").c_str(), 0), 0);
    // A JPEG stream starts with the bytes FF D8. Finding them shows that format 0 was resolved
    // from the upper-case extension on writing.
    EXPECT_EQ(read_file(path("a.JPG")).substr(0, 2), "\xff\xd8");
    ImageHolder jpeg(icv_read(path("a.JPG").c_str(), 0, 0, 0));
    ASSERT_NE(jpeg.get(), nullptr);
    EXPECT_EQ(jpeg->width, 2u);
}

TEST_F(IcvFiles, RawReadersWithoutASizeMakeOneRow) {
    const std::string ten = "0123456789";
    write_file(path("ten"), ten);

    // With no size given, the whole file becomes one row: ten bytes are ten grey pixels, but 10 /
    // 3 = 3 RGB pixels.
    ImageHolder bw(icv_read(path("ten").c_str(), ZU_MIME_IMAGE_BW, 0, 0));
    ASSERT_NE(bw.get(), nullptr);
    EXPECT_EQ(bw->width, 10u);
    EXPECT_EQ(bw->height, 1u);
    EXPECT_EQ(bw->color_space, ICV_COLOR_SPACE_GRAY);
    EXPECT_EQ(bw->channels, 1u);
    EXPECT_EQ(bw->flags, 0);
    EXPECT_EQ(bw->data[9], '9' / 255.0);

    // The tenth byte is no complete pixel and is dropped.
    ImageHolder pix(icv_read(path("ten").c_str(), ZU_MIME_IMAGE_PIX, 0, 0));
    ASSERT_NE(pix.get(), nullptr);
    EXPECT_EQ(pix->width, 3u);
    EXPECT_EQ(pix->height, 1u);
    EXPECT_EQ(pix->color_space, ICV_COLOR_SPACE_RGB);
    EXPECT_EQ(pix->data[8], '8' / 255.0);

    // The memory readers must derive the same size and samples from the same ten bytes as the file
    // readers did.
    ImageHolder bw_mem(icv_read_mem(bytes_of(ten), 10, ZU_MIME_IMAGE_BW, 0, 0));
    EXPECT_EQ(bw_mem->width, 10u);
    EXPECT_EQ(samples_of(bw_mem.get()), samples_of(bw.get()));
    ImageHolder pix_mem(icv_read_mem(bytes_of(ten), 10, ZU_MIME_IMAGE_PIX, 0, 0));
    EXPECT_EQ(pix_mem->width, 3u);
    EXPECT_EQ(samples_of(pix_mem.get()), samples_of(pix.get()));

    // Nothing at all gives null without a message.
    write_file(path("empty"), "");
    LogCapture log;
    EXPECT_EQ(icv_read(path("empty").c_str(), ZU_MIME_IMAGE_BW, 0, 0), nullptr);
    EXPECT_EQ(icv_read(path("empty").c_str(), ZU_MIME_IMAGE_PIX, 0, 0), nullptr);
    // Two bytes are less than one RGB pixel, so after rounding down no pixel is left, just as with
    // the empty file.
    EXPECT_EQ(icv_read_mem(bytes_of(ten), 2, ZU_MIME_IMAGE_PIX, 0, 0), nullptr);
    EXPECT_EQ(log.text(), "");
}

// With a size given, data beyond the picture is ignored rather than refused: bw 3 x 2 uses 6 of
// the 24 bytes and pix 2 x 3 uses 18.
TEST_F(IcvFiles, RawReadersWithASizeTakeTheFirstPixels) {
    const std::string bytes = "abcdefghijklmnopqrstuvwx";  // 24 bytes
    write_file(path("raw"), bytes);
    struct Case {
        const char *name;
        int format;
        size_t width, height, channels;
    };
    const Case cases[] = {{"bw 3 x 2", ZU_MIME_IMAGE_BW, 3, 2, 1},
                          {"pix 2 x 3", ZU_MIME_IMAGE_PIX, 2, 3, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImageHolder file(icv_read(path("raw").c_str(), c.format, c.width, c.height));
        ImageHolder mem(icv_read_mem(bytes_of(bytes), bytes.size(), c.format, c.width, c.height));
        for (icv_image *img : {file.get(), mem.get()}) {
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(img->width, c.width);
            EXPECT_EQ(img->height, c.height);
            EXPECT_EQ(img->channels, c.channels);
            const size_t n = c.width * c.height * c.channels;
            EXPECT_EQ(img->data[0], 'a' / 255.0);
            // The last sample shows that reading neither stopped early nor skipped bytes: it is
            // 'f' for bw (index 5) and 'r' for pix (index 17).
            EXPECT_EQ(img->data[n - 1], bytes[n - 1] / 255.0);
        }
    }
}

TEST_F(IcvFiles, RawReadersRefuseShortDataAndHugeSizes) {
    // Twelve bytes are too few for every size in the table: bw 4 x 4 needs 16, pix 2 x 3 needs 18,
    // and a single dpix pixel of three doubles needs 24.
    const std::string bytes(12, '\x7f');
    write_file(path("raw"), bytes);
    struct Case {
        const char *name;
        int format;
        bool memory;
        size_t width, height;
        const char *log;
    };
    // The overflow sizes are picked so that a later factor breaks the product. With a 64-bit
    // size_t, SIZE_MAX / 4 * 2 still fits and overflows when multiplied by 3 channels; SIZE_MAX /
    // 8 * 2 * 3 fits and overflows when multiplied by 8 bytes per double. A check of width *
    // height alone would miss both. In the default size cases one side is 0, which replaces both
    // sides, and the data is then too short for the default picture.
    const Case cases[] = {
        {"bw file short", ZU_MIME_IMAGE_BW, false, 4, 4, "bw_read: Error Occurred while Reading\n"},
        {"pix file short", ZU_MIME_IMAGE_PIX, false, 2, 3, "pix_read: Error Occurred while Reading\n"},
        {"bw file overflow", ZU_MIME_IMAGE_BW, false, SIZE_MAX, 2,
         "bw_read: dimensions excessively large, causing integer overflow\n"},
        {"pix file overflow", ZU_MIME_IMAGE_PIX, false, SIZE_MAX / 4, 2,
         "pix_read: dimensions excessively large, causing integer overflow\n"},
        {"bw memory short", ZU_MIME_IMAGE_BW, true, 4, 4,
         "bw_read_mem: provided size is smaller than width*height\n"},
        {"pix memory short", ZU_MIME_IMAGE_PIX, true, 2, 3,
         "pix_read_mem: provided size is smaller than width*height*3\n"},
        {"bw memory overflow", ZU_MIME_IMAGE_BW, true, SIZE_MAX, 2,
         "bw_read_mem: dimensions excessively large, causing integer overflow\n"},
        {"pix memory overflow", ZU_MIME_IMAGE_PIX, true, SIZE_MAX / 4, 2,
         "pix_read_mem: dimensions excessively large, causing integer overflow\n"},
        {"dpix file short", ZU_MIME_IMAGE_DPIX, false, 1, 1, "dpix_read : Error while reading\n"},
        {"dpix file overflow", ZU_MIME_IMAGE_DPIX, false, SIZE_MAX / 8, 2,
         "dpix_read: dimensions excessively large, causing integer overflow\n"},
        {"dpix memory short", ZU_MIME_IMAGE_DPIX, true, 1, 1,
         "dpix_read_mem: Buffer size too small for dimensions\n"},
        {"dpix memory overflow", ZU_MIME_IMAGE_DPIX, true, SIZE_MAX / 8, 2,
         "dpix_read_mem: dimensions excessively large, causing integer overflow\n"},
        {"dpix memory default size", ZU_MIME_IMAGE_DPIX, true, 0, 7,
         "dpix_read_mem: Using default size.\n"
         "dpix_read_mem: Buffer size too small for dimensions\n"},
        {"dpix file default size", ZU_MIME_IMAGE_DPIX, false, 3, 0,
         "dpix_read : Using default size.\ndpix_read : Error while reading\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        icv_image *img = c.memory ? icv_read_mem(bytes_of(bytes), bytes.size(), c.format, c.width, c.height)
                                  : icv_read(path("raw").c_str(), c.format, c.width, c.height);
        EXPECT_EQ(img, nullptr);
        // The whole log is compared, so a refusal must give its own message and nothing more. The
        // overflow cases must not go on to report short data.
        EXPECT_EQ(log.text(), c.log);
    }
}

// A dpix file holds raw doubles that may lie outside 0..1, and the reader brings them into that
// range. The same bytes go through the file reader and the memory reader, which must agree.
TEST_F(IcvFiles, DpixRangesAreNormalised) {
    struct Case {
        const char *name;
        std::vector<double> in;
        std::vector<double> out;
        bool sanitized;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Values outside 0..1 are stretched by (v - min) / (max - min): for -2..2, the value 1 becomes
    // 3 / 4 = 0.75 and -1 becomes 0.25. Equal values span no range to divide by, so they are
    // clamped and the image is flagged as sanitized. NaN takes no part in finding the minimum and
    // maximum; it survives stretching but becomes 0 when clamping.
    const Case cases[] = {
        {"-2..2 stretched", {-2, 0, 2, 1, -1, 0}, {0, 0.5, 1, 0.75, 0.25, 0.5}, false},
        {"inside 0..1 untouched", {0, 0.25, 1, 0.5, 0.5, 0.5}, {0, 0.25, 1, 0.5, 0.5, 0.5}, false},
        {"all 3 clamped", {3, 3, 3, 3, 3, 3}, {1, 1, 1, 1, 1, 1}, true},
        {"NaN left out of the range", {nan, -1, 1, 0, 0, 0}, {nan, 0, 1, 0.5, 0.5, 0.5}, false},
        {"NaN cleared when clamping", {nan, 5, 5, 5, 5, 5}, {0, 1, 1, 1, 1, 1}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = doubles_as_bytes(c.in);
        write_file(path("d.dpix"), bytes);
        // Here the extension selects the format, while the memory call below has no name and must
        // state it. Two pixels of three doubles are 48 bytes.
        ImageHolder file(icv_read(path("d.dpix").c_str(), 0, 2, 1));
        ImageHolder mem(icv_read_mem(bytes_of(bytes), bytes.size(), ZU_MIME_IMAGE_DPIX, 2, 1));
        for (icv_image *img : {file.get(), mem.get()}) {
            ASSERT_NE(img, nullptr);
            EXPECT_EQ(img->color_space, ICV_COLOR_SPACE_RGB);
            EXPECT_EQ((img->flags & ICV_SANITIZED) != 0, c.sanitized);
            for (size_t i = 0; i < 6; i++) {
                // NaN is not equal to itself, so a comparison of values would fail even when the
                // reader kept it as expected.
                if (isnan(c.out[i]))
                    EXPECT_TRUE(isnan(img->data[i])) << i;
                else
                    EXPECT_DOUBLE_EQ(img->data[i], c.out[i]) << i;
            }
        }
    }
}

TEST_F(IcvFiles, DpixWithoutASizeIs512Square) {
    // 512 * 512 * 3 doubles take 6291456 bytes, exactly what the default size needs. One double
    // fewer would end in a read error.
    const std::vector<double> samples(512 * 512 * 3, 0.25);
    write_file(path("big.dpix"), doubles_as_bytes(samples));
    LogCapture log;
    ImageHolder img(icv_read(path("big.dpix").c_str(), 0, 0, 0));
    ASSERT_NE(img.get(), nullptr);
    EXPECT_EQ(log.text(), "dpix_read : Using default size.\n");
    EXPECT_EQ(img->width, 512u);
    EXPECT_EQ(img->height, 512u);
    // The last sample proves the file was read to its end. 0.25 lies inside 0..1, so it comes back
    // unstretched.
    EXPECT_EQ(img->data[512 * 512 * 3 - 1], 0.25);
}

TEST_F(IcvFiles, RoundTripsThroughEveryRawFormat) {
    // Row 0 is the first row of raw files, so order survives.
    const std::vector<double> rgb = {0, 0.2, 0.4, 0.6, 0.8, 1, 1, 0.8, 0.6, 0.4, 0.2, 0};
    const std::vector<double> grey = {0, 0.2, 0.6, 1};
    struct Case {
        const char *name;
        int format;
        int color_space;
        size_t channels;
        size_t file_size;
    };
    // File sizes for 2 x 2 pixels: 12 bytes of RGB, 4 of grey, 12 * 8 = 96 for doubles, and for
    // PPM the 11 characters of "P6\n2 2\n255\n" plus 12 bytes.
    const Case cases[] = {{"pix", ZU_MIME_IMAGE_PIX, ICV_COLOR_SPACE_RGB, 3, 12},
                          {"bw", ZU_MIME_IMAGE_BW, ICV_COLOR_SPACE_GRAY, 1, 4},
                          {"dpix", ZU_MIME_IMAGE_DPIX, ICV_COLOR_SPACE_RGB, 3, 96},
                          {"ppm", ZU_MIME_IMAGE_PPM, ICV_COLOR_SPACE_RGB, 3, 11 + 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> &samples = c.channels == 3 ? rgb : grey;
        ImageHolder src(make_image(2, 2, c.color_space, c.channels, samples));
        ASSERT_EQ(icv_write(src.get(), path("rt").c_str(), c.format), 0);
        const std::string file = read_file(path("rt"));
        EXPECT_EQ(file.size(), c.file_size);

        BufferHolder mem;
        // The writer allocates the buffer and hands it over through the two pointers; the holder
        // then owns it for the rest of this case.
        ASSERT_EQ(icv_write_mem(src.get(), &mem.data, &mem.size, c.format), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(mem.data), mem.size), file);

        // pix, bw and dpix data carry no size, so 2 x 2 has to be repeated here. Without it, pix
        // and bw would read back as a single row.
        ImageHolder from_file(icv_read(path("rt").c_str(), c.format, 2, 2));
        ImageHolder from_mem(icv_read_mem(mem.data, mem.size, c.format, 2, 2));
        for (icv_image *img : {from_file.get(), from_mem.get()}) {
            ASSERT_NE(img, nullptr);
            ASSERT_EQ(img->channels, c.channels);
            for (size_t i = 0; i < samples.size(); i++) EXPECT_EQ(img->data[i], samples[i]) << i;
        }
    }
}

TEST_F(IcvFiles, WritersConvertToTheirChannelLayout) {
    // bw of an RGB picture is its grey average; pix of a grey picture repeats it three times.
    ImageHolder rgb(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {0.2, 0.4, 0.6}));
    BufferHolder bw;
    ASSERT_EQ(icv_write_mem(rgb.get(), &bw.data, &bw.size, ZU_MIME_IMAGE_BW), 0);
    ASSERT_EQ(bw.size, 1u);
    // (0.2 + 0.4 + 0.6) / 3 = 0.4, and 0.4 * 255 = 102. The three channels count equally here.
    EXPECT_EQ(bw.data[0], 102);

    // The second channel is alpha. It is dropped, and the grey 0.2 is written as 0x33 = 51 in all
    // three channels.
    ImageHolder ga(make_image(1, 1, ICV_COLOR_SPACE_GRAY, 2, {0.2, 0.9}));
    BufferHolder pix;
    ASSERT_EQ(icv_write_mem(ga.get(), &pix.data, &pix.size, ZU_MIME_IMAGE_PIX), 0);
    ASSERT_EQ(pix.size, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(pix.data), 3), std::string(3, '\x33'));

    // RGBA drops its alpha in every RGB format.
    ImageHolder rgba(make_image(1, 1, ICV_COLOR_SPACE_RGB, 4, {1.0, 0.0, 0.2, 0.5}));
    BufferHolder ppm;
    ASSERT_EQ(icv_write_mem(rgba.get(), &ppm.data, &ppm.size, ZU_MIME_IMAGE_PPM), 0);
    // Alpha 0.5 does not scale the colours: 0.2 is still written as 0x33. The expected text needs
    // the s suffix because it contains a zero byte, at which a plain C string would end.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ppm.data), ppm.size), "P6\n1 1\n255\n\xff\x00\x33"s);
}

TEST_F(IcvFiles, PpmWritersClampOutOfRangeSamples) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Worked through in order: -0.5 gives 0, 1.7 gives 255, NaN gives 0, 0.5 * 255 = 127.5 rounds
    // up to 0x80, 2 / 255 gives 2 and 3.0 gives 255. Both writers must clamp before converting to
    // a byte.
    ImageHolder img(make_image(2, 1, ICV_COLOR_SPACE_RGB, 3, {-0.5, 1.7, nan, 0.5, 2.0 / 255, 3.0}));
    const std::string expected = "P6\n2 1\n255\n\x00\xff\x00\x80\x02\xff"s;
    ASSERT_EQ(icv_write(img.get(), path("c.ppm").c_str(), 0), 0);
    EXPECT_EQ(read_file(path("c.ppm")), expected);
    BufferHolder mem;
    ASSERT_EQ(icv_write_mem(img.get(), &mem.data, &mem.size, ZU_MIME_IMAGE_PPM), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(mem.data), mem.size), expected);
}

TEST_F(IcvFiles, PpmKeepsTheTopRowFirst) {
    // Image row 0 is the bottom of the picture and the last row of the file.
    ImageHolder img(make_image(1, 2, ICV_COLOR_SPACE_RGB, 3, {1, 0, 0, 0, 0, 1}));
    BufferHolder mem;
    ASSERT_EQ(icv_write_mem(img.get(), &mem.data, &mem.size, ZU_MIME_IMAGE_PPM), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(mem.data), mem.size),
              "P6\n1 2\n255\n\x00\x00\xff\xff\x00\x00"s);
    ASSERT_EQ(icv_write(img.get(), path("o.ppm").c_str(), 0), 0);
    EXPECT_EQ(read_file(path("o.ppm")), std::string(reinterpret_cast<char *>(mem.data), mem.size));
}


// Runs the memory reader on complete and broken headers. The size arguments are 0 because a PPM
// header carries its own.
TEST(IcvReadMemPpm, HeaderParsing) {
    struct Case {
        const char *name;
        std::string data;
        size_t width, height;  // 0: refused
        const char *log;
    };
    // Comments may follow any header item and end at a line feed or a carriage return, and any
    // white space separates numbers. Exactly one white space character follows the maximum; the
    // next byte is already a sample. 2147483648 is one more than a signed 32-bit number holds.
    // 100000 x 100000 passes the header check, but its 30000000000 samples exceed the cap, which
    // is tested before the missing data is noticed.
    const Case cases[] = {
        {"comment between magic and width", "P6\n# c\n2 1\n255\n" + std::string(6, 'x'), 2, 1, ""},
        {"comment ended by carriage return", "P6#a\r2#b\n 1\t255 " + std::string(6, 'x'), 2, 1, ""},
        {"extra data after the picture", "P6 1 1 255\n" + std::string(9, 'x'), 1, 1, ""},
        {"maximum 256", "P6\n# c\n2 1\n256\n" + std::string(6, 'x'), 0, 0,
         "ppm_read_mem: Invalid header parameters\n"},
        {"five data bytes", "P6\n# c\n2 1\n255\n" + std::string(5, 'x'), 0, 0,
         "ppm_read_mem: Incomplete image data\n"},
        {"plain magic", "P3\n1 1\n255\n0 0 0\n", 0, 0, "ppm_read_mem: Invalid magic (expected P6)\n"},
        {"one byte", "P", 0, 0, "ppm_read_mem: Invalid magic (expected P6)\n"},
        {"width 0", "P6 0 1 255\n", 0, 0, "ppm_read_mem: Invalid header parameters\n"},
        {"maximum 0", "P6 1 1 0\nxxx", 0, 0, "ppm_read_mem: Invalid header parameters\n"},
        {"missing maximum", "P6 1 1", 0, 0, "ppm_read_mem: Invalid header parameters\n"},
        {"sign is no digit", "P6 -1 1 255\n", 0, 0, "ppm_read_mem: Invalid header parameters\n"},
        {"width beyond 32 bits signed", "P6 2147483648 1 255\n", 0, 0,
         "ppm_read_mem: Invalid header parameters\n"},
        {"width of 30 digits", "P6 999999999999999999999999999999 1 255\n", 0, 0,
         "ppm_read_mem: Invalid header parameters\n"},
        {"picture above the sample cap", "P6 100000 100000 255\nxxx", 0, 0,
         "ppm_read_mem: dimensions excessively large, causing integer overflow\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ImageHolder img(icv_read_mem(bytes_of(c.data), c.data.size(), ZU_MIME_IMAGE_PPM, 0, 0));
        EXPECT_EQ(log.text(), c.log);
        // Width 0 marks a case that must be refused, so there is no image to look into.
        if (c.width == 0) {
            EXPECT_EQ(img.get(), nullptr);
            continue;
        }
        ASSERT_NE(img.get(), nullptr);
        EXPECT_EQ(img->width, c.width);
        EXPECT_EQ(img->height, c.height);
        EXPECT_EQ(img->channels, 3u);
        // The first sample must be the first 'x'. A reader that took one byte too few after the
        // maximum would find white space here instead.
        EXPECT_EQ(img->data[0], 'x' / 255.0);
    }
}

TEST(IcvReadMemPpm, SamplesAreScaledByTheMaximum) {
    // With maximum 100, the bytes 0x32 and 0x64 are 50 and 100 and become 0.5 and 1.0; 0x0a and
    // 0x1e are 10 and 30 and become 0.1 and 0.3. Dividing by 255 would give other values.
    const std::string data = "P6 1 2 100\n\x32\x64\x00\x0a\x14\x1e"s;
    ImageHolder img(icv_read_mem(bytes_of(data), data.size(), ZU_MIME_IMAGE_PPM, 0, 0));
    ASSERT_NE(img.get(), nullptr);
    // The first file row is the top of the picture, the image's last row.
    EXPECT_DOUBLE_EQ(img->data[3], 0.5);
    EXPECT_DOUBLE_EQ(img->data[4], 1.0);
    EXPECT_DOUBLE_EQ(img->data[0], 0.1);
    EXPECT_DOUBLE_EQ(img->data[2], 0.3);
}

// The file reader takes more forms than the memory reader: plain P3 as well as P6, and samples of
// two bytes. Damaged input must come back as null, with the process and later reads unharmed.
TEST_F(IcvFiles, PpmFileReaderSurvivesMalformedFiles) {
    struct Case {
        const char *name;
        std::string data;
        const char *log;
    };
    // Data may end early in each form: the plain 2 x 1 picture needs 6 numbers and has 4, and the
    // two-byte pixel needs 6 bytes and has 3. The huge header promises 134217726 samples with
    // three in the file. Grey maps, bit maps and PAM files are refused without a message, whereas
    // an unknown magic counts as malformed. A picture above the cap has a message of its own.
    const Case cases[] = {
        {"rows cut short", "P6\n2 2\n255\n\x01\x02\x03"s, "ppm_read: malformed PPM data\n"},
        {"header announcing a huge plain picture", "P3\n1 44739242\n255\n0 0 0\n",
         "ppm_read: malformed PPM data\n"},
        {"plain rows cut short", "P3\n2 1\n255\n1 2 3 4\n", "ppm_read: malformed PPM data\n"},
        {"two-byte samples cut short", "P6\n1 1\n65535\n\x01\x02\x03"s,
         "ppm_read: malformed PPM data\n"},
        {"plain with letters", "P3\n1 1\n255\n1 x 3\n", "ppm_read: malformed PPM data\n"},
        {"plain value above the maximum", "P3\n1 1\n15\n1 99 3\n", "ppm_read: malformed PPM data\n"},
        {"no magic", "hello", "ppm_read: malformed PPM data\n"},
        {"empty", "", "ppm_read: malformed PPM data\n"},
        {"grey map", "P5\n1 1\n255\n\x01"s, ""},
        {"bit map", "P1\n1 1\n1\n", ""},
        {"PAM header, whose failing netpbm reader leaked", "P7 1~ 1 7\n\x01\x07\x03"s, ""},
        {"magic beyond the netpbm forms", "P9\n1 1\n1\n", "ppm_read: malformed PPM data\n"},
        {"above the sample cap", "P6\n100000 100000\n255\nxyz",
         "ppm_read: dimensions excessively large, causing integer overflow\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(path("bad.ppm"), c.data);
        LogCapture log;
        // Format 0 with the .ppm extension leads to the PPM reader whatever the file contains, so
        // even "hello" is refused there and is not read as raw pixels.
        EXPECT_EQ(icv_read(path("bad.ppm").c_str(), 0, 0, 0), nullptr);
        EXPECT_EQ(log.text(), c.log);
    }
    // The shortest plain pixmap and two-byte samples still read.
    write_file(path("short.ppm"), "P3 1 1 9 1 2 9\n");
    // The maximum is 9 here, so the last value, 9, scales to 1.0.
    ImageHolder plain(icv_read(path("short.ppm").c_str(), 0, 0, 0));
    ASSERT_NE(plain.get(), nullptr);
    EXPECT_DOUBLE_EQ(plain->data[2], 1.0);
    write_file(path("wide.ppm"), "P6\n1 1\n65535\n\x80\x00\x00\x00\xff\xff"s);
    ImageHolder wide(icv_read(path("wide.ppm").c_str(), 0, 0, 0));
    ASSERT_NE(wide.get(), nullptr);
    // Two-byte samples are stored with the high byte first: 0x80 0x00 is 32768. Read the other way
    // round it would be 128.
    EXPECT_DOUBLE_EQ(wide->data[0], 32768 / 65535.0);
    EXPECT_DOUBLE_EQ(wide->data[2], 1.0);

    // The reader still works after a recovered failure.
    write_file(path("good.ppm"), "P3\n1 1\n255\n0 51 255\n");
    ImageHolder img(icv_read(path("good.ppm").c_str(), 0, 0, 0));
    ASSERT_NE(img.get(), nullptr);
    // 51 / 255 is 0.2, so the three values compare exactly.
    EXPECT_EQ(samples_of(img.get()), (std::vector<double>{0, 0.2, 1}));
}

TEST(IcvReadDebian, PcxstdPlainPpm) {
    const char *file = "/usr/share/netpbm/pcxstd.ppm";
    REQUIRE_FILE(file, "netpbm");
    ImageHolder img(icv_read(file, 0, 0, 0));
    ASSERT_NE(img.get(), nullptr);
    EXPECT_EQ(img->width, 16u);
    EXPECT_EQ(img->height, 1u);
    EXPECT_EQ(img->color_space, ICV_COLOR_SPACE_RGB);
    EXPECT_EQ(img->channels, 3u);
    // Samples 3 to 5 are the second pixel, a dark blue of 0, 0, 170. Samples 45 to 47 are the
    // sixteenth and last pixel, which is white.
    EXPECT_EQ(img->data[3], 0.0);
    EXPECT_EQ(img->data[4], 0.0);
    EXPECT_EQ(img->data[5], 170 / 255.0);
    EXPECT_EQ(img->data[45], 1.0);
    EXPECT_EQ(img->data[46], 1.0);
    EXPECT_EQ(img->data[47], 1.0);

    // The memory reader takes only the binary form.
    const std::string bytes = read_file(file);
    LogCapture log;
    // The same bytes that the file reader accepted are refused from memory, because they start
    // with P3.
    EXPECT_EQ(icv_read_mem(bytes_of(bytes), bytes.size(), ZU_MIME_IMAGE_PPM, 0, 0), nullptr);
    EXPECT_EQ(log.text(), "ppm_read_mem: Invalid magic (expected P6)\n");
}

// A null name selects standard output, and with format 0 there is no extension to go by, so pix is
// written: the bytes 255, 0 and 51.
TEST_F(IcvFiles, WriteWithoutANameGoesToStandardOutputAsPix) {
    ImageHolder img(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {1, 0, 0.2}));
    testing::internal::CaptureStdout();
    const int ret = icv_write(img.get(), nullptr, 0);
    // Shows that the writer did not close the stream. A closed stdout would lose this text and the
    // output of the tests that follow. It is flushed before the capture ends so that buffered text
    // is included.
    fputs("still open", stdout);
    fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ret, 0);
    EXPECT_EQ(out, "\xff\x00\x33still open"s);
}

TEST_F(IcvFiles, UnsupportedReadOnStandardInputLeavesItOpen) {
    LogCapture log;
    // A null name selects standard input. BMP has no reader, so the call fails without needing any
    // input.
    EXPECT_EQ(icv_read(nullptr, ZU_MIME_IMAGE_BMP, 0, 0), nullptr);
    EXPECT_EQ(log.text(), "icv_read not implemented for this format\n");
    // fcntl returns -1 for a closed descriptor, so another result means that the failure path left
    // standard input alone.
    EXPECT_NE(fcntl(fileno(stdin), F_GETFD), -1);
    write_file(path("x.gif"), "GIF89a");
    log.clear();
    // The .gif name is recognised as a format without a reader. It does not fall back to pix as an
    // unknown extension does.
    EXPECT_EQ(icv_read(path("x.gif").c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(log.text(), "icv_read not implemented for this format\n");
}

TEST_F(IcvFiles, OpenFailuresAndBadImages) {
    LogCapture log;
    // The folder "none" does not exist, so opening fails. The message shows the name as it was
    // passed, with its prefix.
    const std::string missing = "PNG:" + path("none/x.png");
    EXPECT_EQ(icv_read(missing.c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(log.text(), "ERROR: Cannot open file " + missing + " for reading\n");

    ImageHolder img(icv_create(1, 1, ICV_COLOR_SPACE_RGB));
    log.clear();
    const std::string uncreatable = path("none/out.pix");
    // A file that cannot be opened gives 1, whereas the invalid images below give -1. Callers can
    // tell the two apart.
    EXPECT_EQ(icv_write(img.get(), uncreatable.c_str(), 0), 1);
    EXPECT_EQ(log.text(), "ERROR: icv_write failed to get a FILE pointer for " + uncreatable + "\n");

    // A bad image is refused before anything is opened.
    icv_image bogus{};
    EXPECT_EQ(icv_write(&bogus, path("bogus.pix").c_str(), 0), -1);
    EXPECT_EQ(icv_write(nullptr, path("bogus.pix").c_str(), 0), -1);
    EXPECT_FALSE(std::filesystem::exists(path("bogus.pix")));

    // Address 1 is a marker that is never dereferenced. Together with size 7 it shows whether the
    // call wrote to its outputs.
    uint8_t *data = reinterpret_cast<uint8_t *>(1);
    size_t size = 7;
    // An invalid image gives -1 and clears both outputs, so a caller that frees the buffer anyway
    // gets a null pointer and not the marker.
    EXPECT_EQ(icv_write_mem(&bogus, &data, &size, ZU_MIME_IMAGE_PIX), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0u);
    data = reinterpret_cast<uint8_t *>(1);
    // A null image is caught earlier, among the arguments: the result is 1 and the outputs keep
    // their old values. Callers should therefore set the pointer to null before the call.
    EXPECT_EQ(icv_write_mem(nullptr, &data, &size, ZU_MIME_IMAGE_PIX), 1);
    EXPECT_EQ(data, reinterpret_cast<uint8_t *>(1));  // untouched
    EXPECT_EQ(icv_write_mem(img.get(), nullptr, &size, ZU_MIME_IMAGE_PIX), 1);
    EXPECT_EQ(icv_read_mem(nullptr, 4, ZU_MIME_IMAGE_PIX, 0, 0), nullptr);
}

// The file writer falls back to pix for a format it cannot write, even when the extension says
// otherwise. The memory writer has no such fallback and returns 1.
TEST_F(IcvFiles, FormatsWithoutAWriterWritePixToFilesOnly) {
    ImageHolder img(make_image(1, 1, ICV_COLOR_SPACE_RGB, 3, {1, 0, 0.2}));
    ASSERT_EQ(icv_write(img.get(), path("x.bmp").c_str(), 0), 0);
    EXPECT_EQ(read_file(path("x.bmp")), "\xff\x00\x33"s);
    ASSERT_EQ(icv_write(img.get(), path("x.tiff").c_str(), 0), 0);
    EXPECT_EQ(read_file(path("x.tiff")), "\xff\x00\x33"s);

    // Format 0 means guessing from a name, and a memory buffer has none, so it is refused like
    // BMP.
    for (int format : {0, static_cast<int>(ZU_MIME_IMAGE_BMP)}) {
        SCOPED_TRACE(format);
        BufferHolder mem;
        LogCapture log;
        EXPECT_EQ(icv_write_mem(img.get(), &mem.data, &mem.size, format), 1);
        EXPECT_EQ(log.text(), "ERROR: icv_write_mem not implemented for this format\n");
        EXPECT_EQ(mem.data, nullptr);
    }
    LogCapture log;
    const std::string bytes = "abc";
    // Reading from memory follows the same rule: format 0 is an error here, although icv_read
    // accepts it.
    EXPECT_EQ(icv_read_mem(bytes_of(bytes), 3, 0, 0, 0), nullptr);
    EXPECT_EQ(log.text(), "icv_read_mem not implemented for this format\n");
}

TEST_F(IcvFiles, WritersReportImagesTheyCannotConvert) {
    // An image without samples converts to nothing.
    ImageHolder empty(icv_create(1, 1, ICV_COLOR_SPACE_RGB));
    // The structure stays valid with its size and colour space, so the writers get past the image
    // check and fail at the conversion. That is why the result is 1 and not the -1 of an invalid
    // image.
    icv_image_free_data(empty.get(), "test");
    struct Case {
        int format;
        const char *file_log;
        const char *mem_log;
    };
    // Each writer has its own message for files and for memory, which shows that the call reached
    // the intended one.
    const Case cases[] = {
        {ZU_MIME_IMAGE_BW, "bw_write : Color Space conflict", "bw_write_mem : Color Space conflict"},
        {ZU_MIME_IMAGE_PIX, "pix_write : Color Space conflict", "pix_write_mem : Color Space conflict"},
        {ZU_MIME_IMAGE_DPIX, "dpix_write : Color Space conflict", "dpix_write_mem : Color Space conflict"},
        {ZU_MIME_IMAGE_PPM, "ppm_write : Color Space conflict", "ppm_write_mem : Color Space conflict"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file_log);
        LogCapture log;
        EXPECT_EQ(icv_write(empty.get(), path("out").c_str(), c.format), 1);
        EXPECT_EQ(log.text(), c.file_log);
        log.clear();
        BufferHolder mem;
        EXPECT_EQ(icv_write_mem(empty.get(), &mem.data, &mem.size, c.format), 1);
        EXPECT_EQ(log.text(), c.mem_log);
        // A failed conversion must leave no buffer behind, since the caller would have to free it.
        EXPECT_EQ(mem.data, nullptr);
        EXPECT_EQ(mem.size, 0u);
    }
}

TEST(IcvWriteShort, FullDeviceFailsEveryWriter) {
    // Writes to /dev/full fail with "no space left on device" while opening it succeeds, so this
    // reaches the error path of the write itself.
    REQUIRE_FILE("/dev/full", "the Linux device /dev/full");
    // Large enough that the stream buffer cannot hide the failure.
    ImageHolder rgb(uniform_rgb(200, 200, 0.5, 0.5, 0.5));
    ImageHolder grey(make_image(300, 300, ICV_COLOR_SPACE_GRAY, 1, {}));
    struct Case {
        int format;
        const icv_image *img;
        const char *log;
    };
    // Each format gets an image already in its own channel layout, so a failure comes from writing
    // and not from conversion. The table only borrows the images; the holders above keep them
    // alive.
    const Case cases[] = {{ZU_MIME_IMAGE_BW, grey.get(), "bw_write : Short Write\n"},
                          {ZU_MIME_IMAGE_PIX, rgb.get(), "pix_write : Short Write"},
                          {ZU_MIME_IMAGE_DPIX, rgb.get(), "dpix_write : Short Write"},
                          // netpbm's own write error ends in a failure, not in the end of the process.
                          {ZU_MIME_IMAGE_PPM, rgb.get(), "ppm_write : Short Write"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        LogCapture log;
        EXPECT_EQ(icv_write(c.img, "/dev/full", c.format), 1);
        EXPECT_EQ(log.text(), c.log);
    }
}

}  // namespace
