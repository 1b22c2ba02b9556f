// Image transfer: pix streams in and out of framebuffers, images of the image library, PNG
// files, the size guessers and the row flip.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <display/fb.h>
#include <icv/image.h>
#include <icv/io.h>
#include <zu/vls.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display_fixture.h"

using namespace display_test;

namespace {

const char kGitLogo[] = "/usr/share/gitweb/static/git-logo.png";

// A pix stream of w x h pixels whose pixel (x, y) is (x, y, 7).
std::string pix_stream(int w, int h) {
    // Row 0 comes first. Coordinates are kept modulo 256, so x 300 reads back as 44; a test on a
    // wide picture has to reduce its expected value in the same way.
    std::string s;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) s += {char(x), char(y), char(7)};
    return s;
}

std::string write_file(const ScratchDir &dir, const std::string &name, const std::string &data) {
    const std::string path = dir.file(name);
    // The stream is a temporary that closes at the end of the statement, so the data is on disk
    // before the path is returned. Binary mode keeps bytes such as 10 unchanged.
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

std::vector<unsigned char> pixel(struct fb *f, int x, int y) {
    // Starts as three zeros, and the result of fb_read is not looked at, so a position outside the
    // framebuffer shows up as a black pixel.
    std::vector<unsigned char> p(3);
    fb_read(f, x, y, p.data(), 1);
    return p;
}

using Px = std::vector<unsigned char>;

// A memory framebuffer with a pix stream read onto it from a file.
struct Loaded {
    // Owned by this object and closed in the destructor. Keep a Loaded as a local and don't copy
    // it, since a copy would close the same framebuffer again.
    struct fb *f;
    explicit Loaded(int w, int h) : f(fb_open("/dev/mem", w, h)) {}
    ~Loaded() { fb_close(f); }
    // Draws a file through fb_read_fd with the arguments the tests vary: picture size, offset into
    // the file (fxo, fyo) and offset on the screen (sxo, syo). With fileinput 0, skipped pixels
    // are read and dropped instead of seeking.
    int read_fd(const std::string &path, int fw, int fh, int fxo, int fyo, int sxo, int syo,
                int multiple_lines, int inverse, int zoom = 0, int fileinput = 1) {
        // Opened anew for each call so that reading starts at byte 0. The descriptor stays with
        // the caller, which closes it after the transfer.
        const int fd = open(path.c_str(), O_RDONLY);
        const int ret = fb_read_fd(f, fd, fw, fh, fxo, fyo, 0, 0, sxo, syo, fileinput,
                                   path.c_str(), 0, multiple_lines, 0, inverse, 0, zoom, nullptr);
        close(fd);
        return ret;
    }
};

}  // namespace

TEST(FbSizes, NameFileAndPixelCount) {
    size_t w = 0, h = 0;
    EXPECT_EQ(fb_common_name_size(&w, &h, "img-w640-n480.pix"), 1);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    // Earlier dashes that don't begin a size are passed over.
    EXPECT_EQ(fb_common_name_size(&w, &h, "a-b-w10-n20"), 1);
    EXPECT_EQ(w, 10u);
    EXPECT_EQ(h, 20u);
    // The first width has 20 digits and does not fit into 64 bits, so that pair is dropped and the
    // search goes on to w3 and n4.
    EXPECT_EQ(fb_common_name_size(&w, &h, "x-w99999999999999999999-n2-w3-n4"), 1);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(fb_common_name_size(&w, &h, "plain.pix"), 0);

    struct Case {
        size_t npix, w, h;
    };
    // Each count is the product of its sides, for example 640 * 480 = 307200 and 192 * 128 =
    // 24576. Counts such as 25 are perfect squares and give equal sides.
    const Case cases[] = {{307200, 640, 480}, {15510000, 4700, 3300}, {262144, 512, 512},
                          {25, 5, 5},         {24576, 192, 128},      {1, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.npix);
        EXPECT_EQ(fb_common_image_size(&w, &h, c.npix), 1);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
    EXPECT_EQ(fb_common_image_size(&w, &h, 0), 0);
    // 26 is neither the count of a known size nor a square, so there is no guess.
    EXPECT_EQ(fb_common_image_size(&w, &h, 26), 0);

    ScratchDir dir;
    // The file's length is divided by the bytes per pixel before the size is looked up: 786432 / 3
    // = 262144, which is 512 * 512. In the next case 921600 / 3 = 307200 gives 640 x 480.
    EXPECT_EQ(fb_common_file_size(&w, &h, write_file(dir, "a.pix", std::string(786432, 0)).c_str(), 3), 1);
    EXPECT_EQ(w, 512u);
    EXPECT_EQ(fb_common_file_size(&w, &h, write_file(dir, "b.pix", std::string(921600, 0)).c_str(), 3), 1);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_EQ(fb_common_file_size(&w, &h, write_file(dir, "c.pix", "").c_str(), 3), 0);
    // A failed guess sets the width to 0, so the 640 from the call before does not linger.
    EXPECT_EQ(w, 0u);
    // This file is never created: a size in the name is taken without looking at the file.
    EXPECT_EQ(fb_common_file_size(&w, &h, dir.file("d-w4-n3.pix").c_str(), 3), 1);
    EXPECT_EQ(h, 3u);
    EXPECT_EQ(fb_common_file_size(&w, &h, "", 3), 0);
    // With zero bytes per pixel a length cannot be turned into a pixel count, so the call reports
    // failure.
    EXPECT_EQ(fb_common_file_size(&w, &h, "x.pix", 0), 0);
}

TEST(FbFlip, ReversesRows) {
    std::vector<unsigned char> rgb = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6};
    // Two pixels wide and three rows high. The outer rows change places and the middle one stays,
    // while the order of pixels within a row is kept.
    flip_display_image_vertically(rgb.data(), 2, 3, 0);
    EXPECT_EQ(rgb, (std::vector<unsigned char>{5, 5, 5, 6, 6, 6, 3, 3, 3, 4, 4, 4, 1, 1, 1, 2, 2, 2}));
    std::vector<unsigned char> rgba = {1, 1, 1, 1, 2, 2, 2, 2};
    // The last argument selects four bytes per pixel. With three, the rows would be cut at the
    // wrong byte.
    flip_display_image_vertically(rgba.data(), 1, 2, 1);
    EXPECT_EQ(rgba, (std::vector<unsigned char>{2, 2, 2, 2, 1, 1, 1, 1}));
}

TEST(FbWriteFp, RowsInverseMapAndWidth) {
    struct fb *f = fb_open("/dev/mem", 2, 2);
    const unsigned char px[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    fb_write(f, 0, 0, px, 4);
    ScratchDir dir;
    // Writes the framebuffer to the file and returns its bytes. Each call truncates the same file,
    // and closing it before the read makes sure that everything has been flushed.
    auto save = [&](int w, int h, int crunch, int inverse) {
        const std::string path = dir.file("out.pix");
        FILE *fp = std::fopen(path.c_str(), "wb");
        // An EXPECT and not an ASSERT, because ASSERT returns without a value and this lambda
        // returns a string.
        EXPECT_EQ(fb_write_fp(f, fp, w, h, crunch, inverse, nullptr), 0);
        std::fclose(fp);
        return read_file(path);
    };
    EXPECT_EQ(save(2, 2, 0, 0), std::string(px, px + 12));
    // Normal order starts with row 0, inverse order with the last row: bytes 7 to 12 first, then 1
    // to 6.
    EXPECT_EQ(save(2, 2, 0, 1), std::string(px + 6, px + 12) + std::string(px, px + 6));
    // Wider than the framebuffer: black beyond its width; taller: only its rows.
    EXPECT_EQ(save(3, 5, 0, 0), std::string(px, px + 6) + std::string(3, 0) +
                                    std::string(px + 6, px + 12) + std::string(3, 0));
    fb_colormap m;
    fb_make_linear_cmap(&m);
    // Map values have 16 bits and their high byte is the 8-bit result. Pixel (0, 0) has red 1, so
    // with the map applied it is looked up in entry 1 and becomes 200; without it the stored 1 is
    // written.
    m.cm_red[1] = 200 << 8;
    fb_wmap(f, &m);
    EXPECT_EQ(static_cast<unsigned char>(save(1, 1, 1, 0)[0]), 200);
    EXPECT_EQ(static_cast<unsigned char>(save(1, 1, 0, 0)[0]), 1);
    fb_close(f);
    // Without a framebuffer the call returns success before it uses the file, which is null too.
    EXPECT_EQ(fb_write_fp(nullptr, nullptr, 4, 4, 0, 0, nullptr), 0);
}

TEST(FbReadFd, NegativeOffsetSkipsColumns) {
    ScratchDir dir;
    const std::string path = write_file(dir, "in.pix", pix_stream(512, 2));
    Loaded l(512, 512);
    // A screen offset of -10 puts picture column 10 at x 0. That leaves 512 - 10 = 502 columns, so
    // x 501 shows the last one, 511 (255 as a byte), and x 502 stays black.
    ASSERT_EQ(l.read_fd(path, 512, 2, 0, 0, -10, 0, 0, 0), 0);
    EXPECT_EQ(pixel(l.f, 0, 1), (Px{10, 1, 7}));
    EXPECT_EQ(pixel(l.f, 501, 0), (Px{511 & 255, 0, 7}));
    EXPECT_EQ(pixel(l.f, 502, 0), (Px{0, 0, 0}));
}

TEST(FbReadFd, InverseMultiLineAndOffsets) {
    ScratchDir dir;
    const std::string path = write_file(dir, "in.pix", pix_stream(4, 3));
    {
        Loaded l(4, 512);
        // Inverse drawing counts down from the top of the framebuffer, not of the picture: row 0
        // lands at 511 and row 2 at 509.
        ASSERT_EQ(l.read_fd(path, 4, 3, 0, 0, 0, 0, 0, 1), 0);
        EXPECT_EQ(pixel(l.f, 2, 511), (Px{2, 0, 7}));
        EXPECT_EQ(pixel(l.f, 2, 509), (Px{2, 2, 7}));
    }
    {
        // Blocks of two scanlines through writerect; the last block is short.
        Loaded l(4, 4);
        // Rows 0 and 1 form the first block and row 2 is alone in the second. With a screen offset
        // of 1 they land at y 1 to 3 and leave y 0 black.
        ASSERT_EQ(l.read_fd(path, 4, 3, 0, 0, 0, 1, 2, 0), 0);
        EXPECT_EQ(pixel(l.f, 3, 1), (Px{3, 0, 7}));
        EXPECT_EQ(pixel(l.f, 3, 3), (Px{3, 2, 7}));
        EXPECT_EQ(pixel(l.f, 3, 0), (Px{0, 0, 0}));
    }
    {
        // File offsets: the picture from column 1 and row 1 on.
        Loaded l(4, 4);
        ASSERT_EQ(l.read_fd(path, 4, 3, 1, 1, 0, 0, 0, 0), 0);
        // Picture pixel (1, 1) moves to the origin. Three columns remain, so x 3 has no data and
        // stays black.
        EXPECT_EQ(pixel(l.f, 0, 0), (Px{1, 1, 7}));
        EXPECT_EQ(pixel(l.f, 2, 1), (Px{3, 2, 7}));
        EXPECT_EQ(pixel(l.f, 3, 0), (Px{0, 0, 0}));
    }
    {
        // Standard-input style: skipping reads instead of seeking.
        Loaded l(4, 4);
        ASSERT_EQ(l.read_fd(path, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0), 0);
        // Offsets 2 and 1 put picture pixel (2 + 1, 1 + 1) = (3, 2) here, the same rule as with
        // seeking.
        EXPECT_EQ(pixel(l.f, 1, 1), (Px{3, 2, 7}));
    }
}

TEST(FbReadFd, NarrowPictureShiftedLeftKeepsItsRows) {
    ScratchDir dir;
    const std::string path = write_file(dir, "in.pix", pix_stream(4, 2));
    Loaded l(8, 2);
    // Three of the four columns are visible, but each row must still use up all 12 of its bytes in
    // the file. Otherwise row 1 would start inside row 0 and the checks at y 1 would fail.
    ASSERT_EQ(l.read_fd(path, 4, 2, 0, 0, -1, 0, 0, 0), 0);
    EXPECT_EQ(pixel(l.f, 0, 1), (Px{1, 1, 7}));
    EXPECT_EQ(pixel(l.f, 2, 1), (Px{3, 1, 7}));
    EXPECT_EQ(pixel(l.f, 3, 1), (Px{0, 0, 0}));
}

TEST(FbReadFd, NothingToDrawIsNotAnError) {
    ScratchDir dir;
    const std::string path = write_file(dir, "in.pix", pix_stream(4, 2));
    struct Case {
        const char *name;
        int fxo, fyo, sxo, syo, zoom;
    };
    // The framebuffer is 4 x 4 and the picture 4 x 2, so each offset leaves no visible pixel. In
    // the zoom case the screen offset equals the width, so there is no visible column from which
    // to work out a zoom.
    const Case cases[] = {
        {"wholly off screen to the right", 0, 0, 9, 0, 0},
        {"wholly off screen above", 0, 0, 0, 9, 0},
        {"file offset past the width", 4, 0, 0, 0, 0},
        {"file offset past the height", 0, 5, 0, 0, 0},
        {"zoom with no columns", 0, 0, 4, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l(4, 4);
        EXPECT_EQ(l.read_fd(path, 4, 2, c.fxo, c.fyo, c.sxo, c.syo, 0, 0, c.zoom), 0);
        // Every pixel is checked, since a wrong offset could draw anywhere. A new memory
        // framebuffer is black, so an untouched one passes.
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) EXPECT_EQ(pixel(l.f, x, y), (Px{0, 0, 0}));
    }
}

TEST(FbReadFd, AutosizeAndZoom) {
    ScratchDir dir;
    const std::string path = write_file(dir, "sq.pix", pix_stream(4, 4));
    Loaded l(16, 16);
    const int fd = open(path.c_str(), O_RDONLY);
    // The size of 1 x 1 passed in is replaced by autosizing: 48 bytes are 16 pixels, which gives 4
    // x 4. The check at (3, 3) would fail if the given size were used.
    ASSERT_EQ(fb_read_fd(l.f, fd, 1, 1, 0, 0, 0, 0, 0, 0, 1, path.c_str(), 0, 0, 1, 0, 1, 1,
                         nullptr),
              0);
    close(fd);
    EXPECT_EQ(pixel(l.f, 3, 3), (Px{3, 3, 7}));
    int xc, yc, xz, yz;
    fb_getview(l.f, &xc, &yc, &xz, &yz);
    // The picture is enlarged to fill the framebuffer, 16 / 4 = 4 times, with the view centred on
    // the middle of the picture, 4 / 2 = 2.
    EXPECT_EQ(xz, 4);
    EXPECT_EQ(xc, 2);
    EXPECT_EQ(yc, 2);
    StderrCapture err;
    // Seven bytes hold two whole pixels, which match no known size and are not a square, and the
    // name carries no size either.
    const std::string odd = write_file(dir, "odd.pix", std::string(7, 0));
    const int fd2 = open(odd.c_str(), O_RDONLY);
    fb_read_fd(l.f, fd2, 1, 1, 0, 0, 0, 0, 0, 0, 1, odd.c_str(), 0, 0, 1, 0, 0, 0, nullptr);
    close(fd2);
    EXPECT_EQ(err.text(), "pix-fb: unable to autosize\n");
}

TEST(FbIcv, ReadAndWriteImages) {
    icv_image *img = icv_create(3, 2, ICV_COLOR_SPACE_RGB);
    for (int y = 0; y < 2; y++) {
        // The rows differ only in their last byte, 90 or 91, so the blue value of column 2 tells
        // which row was drawn.
        const unsigned char row[9] = {10, 20, 30, 40, 50, 60, 70, 80, static_cast<unsigned char>(90 + y)};
        icv_writeline(img, y, row, ICV_DATA_BYTES);
    }
    {
        Loaded l(4, 4);
        ASSERT_EQ(fb_read_icv(l.f, img, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), 0);
        EXPECT_EQ(pixel(l.f, 2, 1), (Px{70, 80, 91}));
        EXPECT_EQ(pixel(l.f, 3, 1), (Px{0, 0, 0}));
        icv_image *back = fb_write_icv(l.f);
        ASSERT_NE(back, nullptr);
        // The image takes the size of the framebuffer, 4 wide, and not that of the picture drawn
        // on it.
        EXPECT_EQ(back->width, 4u);
        // Samples are doubles from 0 to 1, row after row with three per pixel. Row 1, column 2,
        // blue is at (1 * 4 + 2) * 3 + 2 = 20.
        EXPECT_NEAR(back->data[(1 * 4 + 2) * 3 + 2], 91 / 255.0, 1e-9);
        // The image belongs to the caller, who must destroy it; it does not depend on the
        // framebuffer staying open.
        icv_destroy(back);
    }
    {
        // Cropped to the right column, drawn upside down in blocks of rows.
        Loaded l(4, 4);
        ASSERT_EQ(fb_read_icv(l.f, img, 2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, nullptr), 0);
        // Only column 2 is left and the screen offset moves it to x 1. Upside down in four rows,
        // row 0 lands at y 3 and row 1 at y 2.
        EXPECT_EQ(pixel(l.f, 1, 3), (Px{70, 80, 90}));
        EXPECT_EQ(pixel(l.f, 1, 2), (Px{70, 80, 91}));
        Loaded m(4, 4);
        ASSERT_EQ(fb_read_icv(m.f, img, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 2, nullptr), 0);
        EXPECT_EQ(pixel(m.f, 1, 1), (Px{10, 20, 30}));
        EXPECT_EQ(pixel(m.f, 3, 2), (Px{70, 80, 91}));
    }
    struct zu_vls msg = ZU_VLS_EMPTY;
    Loaded l(4, 4);
    // Column 5 lies outside the picture, which is 3 wide. Here that is an error with a message,
    // whereas fb_read_fd draws nothing and returns 0.
    EXPECT_EQ(fb_read_icv(l.f, img, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &msg), 1);
    EXPECT_STREQ(zu_vls_cstr(&msg), "failed to crop image");
    EXPECT_EQ(fb_read_icv(nullptr, img, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &msg), 1);
    // An offset past the right edge of the screen is no error: nothing is visible and the call
    // succeeds.
    EXPECT_EQ(fb_read_icv(l.f, img, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, &msg), 0);
    zu_vls_free(&msg);
    icv_destroy(img);
    // Without a framebuffer the result is an image of width 0 and not a null pointer, so it has to
    // be destroyed like any other.
    icv_image *empty = fb_write_icv(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->width, 0u);
    EXPECT_EQ(empty->channels, 3u);
    icv_destroy(empty);
}

TEST(FbPng, RoundTripThroughAnImageFile) {
    ScratchDir dir;
    icv_image *img = icv_create(5, 3, ICV_COLOR_SPACE_RGB);
    for (int y = 0; y < 3; y++) {
        unsigned char row[15];
        for (int x = 0; x < 5; x++) {
            // Red tells the column and green the row. The largest values, 4 * 40 = 160 and 2 * 100
            // = 200, fit into a byte.
            row[3 * x] = static_cast<unsigned char>(x * 40);
            row[3 * x + 1] = static_cast<unsigned char>(y * 100);
            row[3 * x + 2] = 9;
        }
        icv_writeline(img, y, row, ICV_DATA_BYTES);
    }
    const std::string path = dir.file("pic.png");
    ASSERT_EQ(icv_write(img, path.c_str(), 0), 0);
    icv_destroy(img);
    struct Case {
        const char *name;
        int fxo, fyo, sxo, syo, inverse, lines;
        int x, y;
        Px want;
    };
    // x and y give the framebuffer position to read and want the colour expected there. With a
    // screen offset of 1, picture pixel (4, 2) is found at (5, 3); upside down in 8 rows, row 0 is
    // at y 7.
    const Case cases[] = {
        {"rows", 0, 0, 0, 0, 0, 0, 4, 2, {160, 200, 9}},
        {"blocks of rows", 0, 0, 1, 1, 0, 2, 5, 3, {160, 200, 9}},
        {"file offsets", 2, 1, 0, 0, 0, 0, 0, 0, {80, 100, 9}},
        {"upside down", 0, 0, 0, 0, 1, 0, 1, 7, {40, 0, 9}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Loaded l(8, 8);
        // Opened again for every case, since reading moves the stream past the signature and the
        // picture.
        FILE *fp = std::fopen(path.c_str(), "rb");
        struct zu_vls msg = ZU_VLS_EMPTY;
        // No gAMA chunk: file gamma 0.5, so screen gamma 2.0 leaves the samples unchanged.
        EXPECT_EQ(fb_read_png(l.f, fp, c.fxo, c.fyo, c.sxo, c.syo, 0, 0, c.inverse, 0, c.lines, 0,
                              0, 2.0, &msg),
                  0)
            << zu_vls_cstr(&msg);
        std::fclose(fp);
        EXPECT_EQ(pixel(l.f, c.x, c.y), c.want);
        zu_vls_free(&msg);
    }
}

TEST(FbPng, GitLogoPixelsAndHeader) {
    if (access(kGitLogo, R_OK) != 0) GTEST_SKIP() << "git's web logo is not installed";
    // The same size as the logo, so the whole picture is visible and can later be compared byte
    // for byte.
    struct fb *f = fb_open("/dev/mem", 72, 27);
    FILE *fp = std::fopen(kGitLogo, "rb");
    struct zu_vls msg = ZU_VLS_EMPTY;
    ASSERT_EQ(fb_read_png(f, fp, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2.0, &msg), 0) << zu_vls_cstr(&msg);
    std::fclose(fp);
    EXPECT_EQ(pixel(f, 7, 18), (Px{192, 0, 0}));
    // Row 26 is the top of the logo and row 0 the bottom. The two corners have different colours,
    // so a picture drawn upside down would be noticed.
    EXPECT_EQ(pixel(f, 0, 26), (Px{232, 232, 230}));
    EXPECT_EQ(pixel(f, 0, 0), (Px{206, 205, 199}));

    // The first read has used up the stream, so the file is opened again.
    fp = std::fopen(kGitLogo, "rb");
    ASSERT_EQ(fb_read_png(f, fp, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2.0, &msg), 0);
    std::fclose(fp);
    // Compared in full, so the first read must have left msg empty: later text is appended to the
    // same string.
    EXPECT_STREQ(zu_vls_cstr(&msg),
                 "color type: color palette (bit depth=8)\nImage size: 72 X 27\n"
                 "WIDTH=72 HEIGHT=27\n");

    // Saved as pix and turned upright by netpbm, the framebuffer equals the file's own pixels.
    ScratchDir dir;
    const std::string pix = dir.file("logo.pix");
    FILE *out = std::fopen(pix.c_str(), "wb");
    fb_write_fp(f, out, 72, 27, 0, 0, nullptr);
    std::fclose(out);
    fb_close(f);
    zu_vls_free(&msg);
    // The shell returns non-zero if one of the tools is missing. By now the framebuffer and the
    // message are released, so skipping here leaks neither, and the checks above have already run.
    if (system("command -v rawtoppm >/dev/null && command -v pamflip >/dev/null && "
               "command -v pngtopam >/dev/null") != 0)
        GTEST_SKIP() << "netpbm's tools are not installed";
    const std::string ours = dir.file("ours.ppm"), theirs = dir.file("theirs.ppm");
    // A pix file starts with the bottom row and a PPM with the top one, hence the flip before the
    // comparison.
    ASSERT_EQ(system(("rawtoppm 72 27 " + pix + " 2>/dev/null | pamflip -topbottom > " + ours).c_str()), 0);
    ASSERT_EQ(system((std::string("pngtopam ") + kGitLogo + " > " + theirs).c_str()), 0);
    EXPECT_EQ(read_file(ours), read_file(theirs));
}

TEST(FbPng, BadFilesAreReportedNotFatal) {
    ScratchDir dir;
    struct Case {
        const char *name;
        std::string bytes;
        std::string message;
    };
    const std::string sig("\x89PNG\r\n\x1a\n", 8);
    // The broken chunk announces 13 bytes of IHDR data, all of them zero, with "junk" where the
    // checksum belongs. Its length of 25 is given explicitly because the literal contains zero
    // bytes and would otherwise end at the first.
    const Case cases[] = {
        {"not a PNG", "GIF89a-and-more", "png-fb: This is not a PNG file!!!\n"},
        {"short header", "\x89PN", "png-fb: ERROR: Failed while reading file header!!!\n"},
        {"signature only", sig, "png-fb: "},
        {"broken header chunk", sig + std::string("\0\0\0\rIHDR\0\0\0\0\0\0\0\0\0\0\0\0\0junk", 25),
         "png-fb: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_file(dir, "bad.png", c.bytes);
        Loaded l(4, 4);
        FILE *fp = std::fopen(path.c_str(), "rb");
        struct zu_vls msg = ZU_VLS_EMPTY;
        // Errors must come back as the value 1 with a message. Had the decoder ended the process,
        // the remaining cases would never run.
        EXPECT_EQ(fb_read_png(l.f, fp, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, &msg), 1);
        std::fclose(fp);
        // Compares only the beginning, so the last two cases fix just the prefix and leave the
        // wording after it open.
        EXPECT_EQ(std::string(zu_vls_cstr(&msg)).rfind(c.message, 0), 0u) << zu_vls_cstr(&msg);
        zu_vls_free(&msg);
    }
}

TEST(FbPng, PicturesAboveTheLimitAreRefused) {
    ScratchDir dir;
    // The two widths lie on either side of the limit: 8192 is the last one accepted and 8193 the
    // first refused. The height of 1 keeps the images small.
    for (size_t width : {size_t{8192}, size_t{8193}}) {
        SCOPED_TRACE(width);
        icv_image *img = icv_create(width, 1, ICV_COLOR_SPACE_RGB);
        const std::string path = dir.file("wide.png");
        ASSERT_EQ(icv_write(img, path.c_str(), 0), 0);
        icv_destroy(img);
        // Much narrower than the picture, so the accepted width also shows that drawing is cut to
        // the screen without an error.
        Loaded l(4, 4);
        FILE *fp = std::fopen(path.c_str(), "rb");
        struct zu_vls msg = ZU_VLS_EMPTY;
        const int ret = fb_read_png(l.f, fp, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2.0, &msg);
        std::fclose(fp);
        if (width == 8192) {
            EXPECT_EQ(ret, 0) << zu_vls_cstr(&msg);
        } else {
            EXPECT_EQ(ret, 1);
            // The refusal comes from checking the header, so it is reported like a damaged file.
            EXPECT_STREQ(zu_vls_cstr(&msg), "png-fb: Invalid IHDR data\n");
        }
        zu_vls_free(&msg);
    }
}
