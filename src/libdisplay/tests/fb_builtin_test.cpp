// The built-in framebuffers: null, debug, disk file, memory and stack.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <display/fb.h>

#include <cstring>
#include <string>
#include <vector>

#include "display_fixture.h"

using namespace display_test;

namespace {

// Returns -1 when stat fails, so a missing file differs from an empty one, which gives 0. The disk
// tests rely on that to see that fb_free has removed the file.
off_t file_size(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Builds n pixels of three bytes each whose bytes count up from start without a break between
// pixels, so a byte's value tells its place in the buffer. pixels(2, 100) gives 100 to 105; values
// past 255 wrap to 0.
std::vector<unsigned char> pixels(size_t n, unsigned char start) {
    std::vector<unsigned char> v(n * 3);
    for (size_t k = 0; k < v.size(); k++) v[k] = static_cast<unsigned char>(start + k);
    return v;
}

}  // namespace

TEST(FbNull, AcceptsEverything) {
    // The zero height asks for the default, which comes back as 512 below, while the given width
    // of 20 is kept.
    struct fb *f = fb_open("/dev/null", 20, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fb_getwidth(f), 20);
    EXPECT_EQ(fb_getheight(f), 512);
    unsigned char px[3] = {};
    // The count is returned as asked although px holds a single pixel, which works only as long as
    // the null device leaves the buffer alone.
    EXPECT_EQ(fb_write(f, 0, 0, px, 77), 77);
    EXPECT_EQ(fb_read(f, 5, 5, px, 3), 3);
    // Rectangle calls return the number of pixels, here 6 * 7 = 42.
    EXPECT_EQ(fb_writerect(f, 0, 0, 6, 7, px), 42);
    int a = 11, b = 12, c = 13, d = 14;
    // The call reports success but leaves its outputs alone, so a still holds the 11 it started
    // with.
    EXPECT_EQ(fb_getview(f, &a, &b, &c, &d), 0);
    EXPECT_EQ(a, 11);
    // The capture starts just before the help call, because the text is compared in full and
    // earlier output would break the match.
    StderrCapture err;
    fb_help(f);
    EXPECT_EQ(err.text(),
              "Description: Null Device\nDevice: /dev/null\nMax width/height: 8192 8192\n"
              "Default width/height: 512 512\nUseful for Benchmarking/Debugging\n");
    EXPECT_EQ(fb_close(f), 0);
}

TEST(FbDebug, LogsCallsAndPixels) {
    // This has to come before fb_open, as opening the device already writes a log line that is
    // checked below.
    StderrCapture err;
    // The digits after the device name form a bit vector. Bit 4 turns on the dump of pixel values;
    // colour map entries would need bit 2.
    struct fb *f = fb_open("/dev/debug4", 0, 0);
    ASSERT_NE(f, nullptr);
    // Six pixels hold the bytes 0 to 17. The dump prints four pixels to a line, so its second line
    // starts at pixel 4 with byte 12.
    const std::vector<unsigned char> px = pixels(6, 0);
    EXPECT_EQ(fb_write(f, 1, 2, px.data(), 6), 6);
    fb_colormap m;
    fb_make_linear_cmap(&m);
    fb_wmap(f, &m);
    // A null map is logged as the word NULL instead of an address.
    fb_wmap(f, nullptr);
    int xc, yc, xz, yz;
    fb_view(f, 1, 2, 3, 4);
    fb_getview(f, &xc, &yc, &xz, &yz);
    fb_clear(f, nullptr);
    fb_close(f);
    const std::string text = err.text();
    // Addresses differ from run to run, so the checks look for the text before and after them and
    // never for a whole line.
    EXPECT_NE(text.find("fb_open(0x"), std::string::npos) << text;
    EXPECT_NE(text.find(", \"/dev/debug4\", 0, 0)\n"), std::string::npos);
    EXPECT_NE(text.find(",    1,    2, 0x"), std::string::npos);
    EXPECT_NE(text.find(", 6)\n"
                        "   0:  [  0,   1,   2]  [  3,   4,   5]  [  6,   7,   8]  [  9,  10,  11]\n"
                        "   4:  [ 12,  13,  14]  [ 15,  16,  17]\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("  0: [ 0x"), std::string::npos) << "no map entries without bit 2";
    EXPECT_NE(text.find(", NULL)\n"), std::string::npos);
    // The numbers come from fb_view: the device stores the view and hands it back, which the check
    // of xz at the end confirms from the caller's side.
    EXPECT_NE(text.find(" <= 1 2 3 4\n"), std::string::npos);
    // The test makes no flush call of its own, so this line shows that one of the other calls
    // reaches the device's flush.
    EXPECT_NE(text.find("if_flush(0x"), std::string::npos);
    EXPECT_NE(text.find("fb_close(0x"), std::string::npos);
    EXPECT_EQ(xz, 3);
}

TEST(FbDebug, MapEntriesWithBitTwoAndHelp) {
    StderrCapture err;
    struct fb *f = fb_open("/dev/debug2", 0, 0);
    // Reads the number parsed from the name straight out of the device's own data. The plain name
    // below has no digits and gives 0.
    EXPECT_EQ(f->i->debug, 2);
    fb_colormap m;
    fb_make_linear_cmap(&m);
    fb_wmap(f, &m);
    fb_help(f);
    fb_close(f);
    struct fb *plain = fb_open("/dev/debug", 0, 0);
    EXPECT_EQ(plain->i->debug, 0);
    fb_close(plain);
    const std::string text = err.text();
    // Entry k of a linear map is k * 256, so entry 1 is 0x100 and entry 255 is 0xff00. The hex
    // digits are padded to four places, hence the blank in the first.
    EXPECT_NE(text.find("  1: [ 0x 100, 0x 100, 0x 100 ]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("255: [ 0xff00, 0xff00, 0xff00 ]\n"), std::string::npos);
    EXPECT_NE(text.find("Usage: /dev/debug[#]\n  where # is a optional bit vector from:\n"),
              std::string::npos);
}

TEST(FbDisk, CreatesTheFileAndStoresTheMap) {
    ScratchDir dir;
    const std::string path = dir.file("img.pix");
    struct fb *f = fb_open(path.c_str(), 4, 2);
    ASSERT_NE(f, nullptr);
    // The file has its full size as soon as it is opened: 4 * 2 pixels of three bytes are 24.
    EXPECT_EQ(file_size(path), 24);
    EXPECT_STREQ(fb_get_name(f), path.c_str());
    fb_colormap m;
    fb_make_linear_cmap(&m);
    EXPECT_EQ(fb_wmap(f, &m), 0);
    // A linear map is not stored, so the file still holds pixels only.
    EXPECT_EQ(file_size(path), 24);
    // One changed entry is enough to make the map non-linear, and then the whole map goes behind
    // the pixels: 256 entries * 3 channels * 2 bytes = 1536, and 24 + 1536 = 1560.
    m.cm_red[3] = 0x1234;
    EXPECT_EQ(fb_wmap(f, &m), 0);
    EXPECT_EQ(file_size(path), 1560);
    fb_colormap back{};
    EXPECT_EQ(fb_rmap(f, &back), 0);
    EXPECT_EQ(back.cm_red[3], 0x1234);

    // Pixel (0, 1) of a 4-wide image is byte 12.
    const std::vector<unsigned char> px = pixels(2, 100);
    EXPECT_EQ(fb_write(f, 0, 1, px.data(), 2), 2);
    // Read while the framebuffer is still open, so the pixels must reach the file without waiting
    // for a close. Two pixels from byte 12 on fill bytes 12 to 17 with 100 to 105.
    const std::string bytes = read_file(path);
    EXPECT_EQ(static_cast<unsigned char>(bytes[12]), 100);
    EXPECT_EQ(static_cast<unsigned char>(bytes[17]), 105);
    unsigned char got[6] = {};
    EXPECT_EQ(fb_read(f, 0, 1, got, 2), 2);
    EXPECT_EQ(got[5], 105);
    EXPECT_EQ(fb_close(f), 0);
}

TEST(FbDisk, PositionsOutsideTheImageAreRefusedAndCountsCut) {
    ScratchDir dir;
    const std::string path = dir.file("cut.pix");
    struct fb *f = fb_open(path.c_str(), 4, 2);
    fb_colormap m;
    fb_make_linear_cmap(&m);
    // Makes the map non-linear so that it is stored right behind the pixels, where a write running
    // past the image would damage it.
    m.cm_green[0] = 0x0700;
    fb_wmap(f, &m);
    const std::vector<unsigned char> px = pixels(10, 1);
    // Valid positions are x 0 to 3 and y 0 to 1. The first column or row past the end is refused
    // like a negative one, and x does not run on into the next row.
    EXPECT_EQ(fb_write(f, 4, 0, px.data(), 1), -1);
    EXPECT_EQ(fb_write(f, 0, 2, px.data(), 1), -1);
    EXPECT_EQ(fb_write(f, -1, 0, px.data(), 1), -1);
    // The null buffer is acceptable here because the position is refused before any pixel is
    // delivered.
    EXPECT_EQ(fb_read(f, 0, -1, nullptr, 1), -1);
    // Ten pixels from (2, 1) reach only two: the stored map stays as it was.
    EXPECT_EQ(fb_write(f, 2, 1, px.data(), 10), 2);
    fb_colormap back{};
    EXPECT_EQ(fb_rmap(f, &back), 0);
    EXPECT_EQ(back.cm_green[0], 0x0700);
    unsigned char got[30] = {};
    EXPECT_EQ(fb_read(f, 2, 1, got, 10), 2);
    // Still 24 bytes of pixels plus 1536 of map: the shortened write and read did not make the
    // file grow.
    EXPECT_EQ(file_size(path), 1560);
    // Clear paints every pixel and nothing else.
    unsigned char red[3] = {255, 0, 0};
    EXPECT_EQ(fb_clear(f, red), 0);
    // (3, 1) is the last pixel, so a clear that stopped early would show here. The size check
    // after it catches one that ran on or cut the map off.
    EXPECT_EQ(fb_read(f, 3, 1, got, 1), 1);
    EXPECT_EQ(got[0], 255);
    EXPECT_EQ(file_size(path), 1560);
    fb_close(f);
}

TEST(FbDisk, ShortFileHelpAndFree) {
    ScratchDir dir;
    const std::string path = dir.file("short.pix");
    { std::ofstream(path) << "abcdef"; }
    // An image of 4 x 4 needs 48 bytes but the file has six. Opening an existing file leaves it
    // short, as the reads below show.
    struct fb *f = fb_open(path.c_str(), 4, 4);
    ASSERT_NE(f, nullptr);
    unsigned char got[12] = {};
    StderrCapture err;
    // Six bytes are two whole pixels, so two of the four asked for are returned; 'd' is the first
    // byte of the second one.
    EXPECT_EQ(fb_read(f, 0, 0, got, 4), 2);
    EXPECT_EQ(got[3], 'd');
    // Row 2 starts at byte 2 * 4 * 3 = 24, past the end of the file. That is an error and not a
    // count of 0.
    EXPECT_EQ(fb_read(f, 0, 2, got, 4), -1);
    fb_help(f);
    const std::string text = err.text();
    EXPECT_NE(text.find("Description: Disk File Interface\nDevice: " + path + "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("called \"" + path + "\" by running this.\n"), std::string::npos);
    // Freeing removes the file, yet the framebuffer stays open and still needs its own fb_close,
    // which succeeds without the file.
    EXPECT_EQ(fb_free(f), 0);
    EXPECT_EQ(file_size(path), -1);
    EXPECT_EQ(fb_close(f), 0);
}

TEST(FbMemory, ReadsBackWhatWasWritten) {
    struct fb *f = fb_open("/dev/mem", 3, 2);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fb_getwidth(f), 3);
    EXPECT_EQ(fb_getheight(f), 2);
    const std::vector<unsigned char> px = pixels(6, 0);
    // A run crosses scanlines and stops at the image's end.
    EXPECT_EQ(fb_write(f, 1, 0, px.data(), 9), 5);
    unsigned char got[18] = {};
    EXPECT_EQ(fb_read(f, 0, 0, got, 6), 6);
    // Pixel 1 received the first source pixel, so each byte sits three places further on than in
    // px: got[3] is px[0] and got[17] is px[14].
    EXPECT_EQ(got[3], 0);
    EXPECT_EQ(got[17], 14);
    EXPECT_EQ(fb_read(f, 3, 0, got, 1), -1);
    EXPECT_EQ(fb_write(f, 0, 2, got, 1), -1);
    unsigned char c[3] = {7, 8, 9};
    fb_clear(f, c);
    EXPECT_EQ(fb_read(f, 2, 1, got, 1), 1);
    EXPECT_EQ(got[2], 9);
    fb_colormap m;
    // No map has been written, so the framebuffer supplies a linear one.
    EXPECT_EQ(fb_rmap(f, &m), 0);
    EXPECT_EQ(fb_is_linear_cmap(&m), 1);
    EXPECT_EQ(fb_close(f), 0);
}

TEST(FbMemory, AttachedFramebufferSeesWritesAtFlushOrAtOnce) {
    {
        StderrCapture err;
        // The text after the blank names the attached framebuffer. The debug device is used
        // because its log shows exactly when calls reach it.
        struct fb *f = fb_open("/dev/mem /dev/debug", 4, 4);
        ASSERT_NE(f, nullptr);
        unsigned char px[3] = {1, 2, 3};
        fb_write(f, 0, 0, px, 1);
        fb_colormap m;
        fb_make_linear_cmap(&m);
        // One entry is changed so that the map is no longer linear and the flush has a real map to
        // pass on.
        m.cm_red[0] = 5;
        fb_wmap(f, &m);
        EXPECT_EQ(err.text().find("fb_write("), std::string::npos) << "nothing before flush";
        // A second capture, so that the text searched below starts at the flush.
        StderrCapture after;
        fb_flush(f);
        const std::string text = after.text();
        EXPECT_NE(text.find("fb_wmap("), std::string::npos) << text;
        EXPECT_NE(text.find("fb_writerect("), std::string::npos);
        // The flush sends the whole 4 x 4 image as one rectangle from (0, 0), although a single
        // pixel was written.
        EXPECT_NE(text.find(",    0,    0,    4,    4, 0x"), std::string::npos);
        // Takes up what closing prints. Captures are destroyed in reverse order of declaration, so
        // this one ends before those it is nested in.
        StderrCapture quiet;
        fb_close(f);
    }
    {
        StderrCapture err;
        struct fb *f = fb_open("/dev/memw /dev/debug", 4, 4);
        unsigned char px[3] = {1, 2, 3};
        // With option w the pixel goes to the attached device during the write itself and keeps
        // its coordinates; no flush is called here.
        EXPECT_EQ(fb_write(f, 2, 3, px, 1), 1);
        const std::string text = err.text();
        EXPECT_NE(text.find("fb_write(0x"), std::string::npos) << text;
        EXPECT_NE(text.find(",    2,    3, 0x"), std::string::npos);
        StderrCapture quiet;
        fb_close(f);
    }
}

TEST(FbMemory, OptionsAndPreRead) {
    {
        StderrCapture err;
        // An unknown option letter is reported and skipped, and the framebuffer still opens.
        struct fb *f = fb_open("/dev/memx", 2, 2);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(err.text(), "if_mem: unknown option 'x' ignored\n");
        fb_close(f);
    }
    ScratchDir dir;
    const std::string path = dir.file("pre.pix");
    {
        // The disk framebuffer is closed before the memory one attaches to the same file, so the
        // marked pixel is there to be read.
        struct fb *disk = fb_open(path.c_str(), 2, 2);
        unsigned char px[3] = {40, 50, 60};
        fb_write(disk, 1, 1, px, 1);
        fb_close(disk);
    }
    // Option r loads the attached image at opening, so pixel (1, 1) holds 40, 50, 60 with no write
    // to the memory framebuffer.
    const std::string pre = "/dev/memr " + path;
    struct fb *f = fb_open(pre.c_str(), 2, 2);
    ASSERT_NE(f, nullptr);
    unsigned char got[3] = {};
    fb_read(f, 1, 1, got, 1);
    EXPECT_EQ(got[1], 50);
    fb_close(f);
    // A number sets the whole mode: 6 is write-through and pre-read.
    const std::string numeric = "/dev/mem6 " + path;
    f = fb_open(numeric.c_str(), 2, 2);
    ASSERT_NE(f, nullptr);
    unsigned char px[3] = {1, 1, 1};
    fb_write(f, 0, 0, px, 1);
    // Opened while f is still open and unflushed, so the value 1 can only have come through the
    // write itself and not from anything done at closing.
    struct fb *disk = fb_open(path.c_str(), 2, 2);
    fb_read(disk, 0, 0, got, 1);
    EXPECT_EQ(got[0], 1);
    fb_close(disk);
    fb_close(f);
    StderrCapture err;
    struct fb *one = fb_open("/dev/mem", 1, 1);
    fb_help(one);
    fb_close(one);
    EXPECT_NE(err.text().find("Usage: /dev/mem[options] [attached_framebuffer]\n"
                              "   w   Write thru mode - pass writes directly to attached frame "
                              "buffer\n   r   Pre-Read"),
              std::string::npos);
}

TEST(FbMemory, LongOptionTextIsCut) {
    StderrCapture err;
    // Each unknown letter gives one message, so counting messages tells how many option characters
    // were kept: 79 of the 100.
    const std::string name = "/dev/mem" + std::string(100, 'q');
    struct fb *f = fb_open(name.c_str(), 1, 1);
    ASSERT_NE(f, nullptr);
    const std::string text = err.text();
    size_t n = 0;
    // The search goes on one character past each hit, and every message holds the quoted letter
    // once, so no hit is counted twice.
    for (size_t at = text.find("'q'"); at != std::string::npos; at = text.find("'q'", at + 1)) ++n;
    EXPECT_EQ(n, 79u);
    fb_close(f);
}

TEST(FbStack, FansOutToItsDevices) {
    StderrCapture err;
    // Devices are separated by semicolons, and blanks after a semicolon are accepted.
    struct fb *f = fb_open("/dev/stack /dev/null; /dev/debug", 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fb_getwidth(f), 512);
    EXPECT_EQ(fb_getheight(f), 512);
    unsigned char px[3] = {1, 2, 3};
    EXPECT_EQ(fb_write(f, 0, 0, px, 5), 5);
    EXPECT_EQ(fb_readrect(f, 0, 0, 3, 3, px), 9);
    fb_close(f);
    const std::string text = err.text();
    size_t writes = 0;
    for (size_t at = text.find("fb_write("); at != std::string::npos;
         at = text.find("fb_write(", at + 1))
        ++writes;
    // Both devices receive the write, but only the debug one prints, so exactly one line is
    // expected. Two would mean that it was called twice.
    EXPECT_EQ(writes, 1u) << text;
    EXPECT_NE(text.find("fb_close("), std::string::npos);

    StderrCapture small;
    // A device that cannot be opened is reported and left out; the stack still opens with the
    // remaining one and takes over its 8 columns.
    f = fb_open("/dev/stack /dev/mem; /dev/nosuch", 8, 4);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fb_getwidth(f), 8);
    EXPECT_EQ(fb_get_max_width(f), 8192);
    fb_help(f);
    fb_close(f);
    const std::string help = small.text();
    EXPECT_NE(help.find("fb_open: no such device \"/dev/nosuch\".\n"), std::string::npos);
    // Help prints the stack's own usage first, then each device's help under its number, counted
    // from 0.
    EXPECT_NE(help.find("Device: /dev/stack\nUsage: /dev/stack device_one; device_two; ...\n"
                        "=== Current stack device #0 ===\nDescription: Memory Buffer\n"),
              std::string::npos)
        << help;
}

TEST(FbStack, LongDeviceTextIsCut) {
    // 79 characters reach the device: the trailing digit that would set debug bits is cut.
    const std::string dev = "/dev/debug" + std::string(69, 'x');
    StderrCapture err;
    struct fb *f = fb_open(("/dev/stack " + dev + "7").c_str(), 0, 0);
    ASSERT_NE(f, nullptr);
    fb_close(f);
    const std::string text = err.text();
    // The closing quote must follow the last x directly, which shows that the digit is gone from
    // the name the device receives.
    EXPECT_NE(text.find(", \"" + dev + "\", 0, 0)\n"), std::string::npos) << text;
}

TEST(FbStack, NeedsDevices) {
    // A name with nothing after it and one with a stray letter take the same path: usage on stderr
    // and a null result.
    for (const char *name : {"/dev/stack", "/dev/stackx"}) {
        SCOPED_TRACE(name);
        StderrCapture err;
        EXPECT_EQ(fb_open(name, 0, 0), nullptr);
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for a prefix and further output may follow.
        EXPECT_EQ(err.text().rfind("stack_dopen: No devices specified\n"
                                   "Usage: /dev/stack device_one; device_two; ...\n",
                                   0),
                  0u);
    }
    StderrCapture err;
    // Unlike the stack above that lost one of two devices, this one has none left, so opening
    // fails.
    EXPECT_EQ(fb_open("/dev/stack /dev/nosuch", 0, 0), nullptr);
}
