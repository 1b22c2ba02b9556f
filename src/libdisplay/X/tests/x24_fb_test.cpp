// The framebuffer "/dev/X": device-name options (no server), then on virtual X servers of depth
// 24, 16 and 8 the window pixels of written colours, pixel and rectangle transfers, pan and zoom
// limits, the shared backing store and its safety checks, the zap, the help text, the lingering
// window, and the fatal wrong platform record.

#include <display/fb.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backend_files.h"
#include "x24_private.h"
#include "xvfb.h"

namespace {

using backend_test::ScratchDir;
using backend_test::Xvfb;

// Filled by note_unknown, which is handed over as a plain function and so has no object of its own
// to write to. It keeps its text between calls, so each case must clear it before parsing.
std::string unknown_seen;
void note_unknown(char c) { unknown_seen += c; }

TEST(X24Options, DeviceNamesGiveTheModeBits) {
    struct Case {
        // A null name is a valid input and yields the same mode as "/dev/X".
        const char *name;
        unsigned long mode;
        // The letters expected at the callback, in the order they are reported; empty when the
        // name holds nothing unknown.
        const char *unknown;
    };
    const Case cases[] = {
        {nullptr, 0x2, ""},
        {"/dev/X", 0x2, ""},
        {"/dev/ogl", 0x0, ""},
        {"/dev/Xt", 0x0, ""},
        {"/dev/Xl", 0x2, ""},
        {"/dev/X1024", 0x402, ""},           // digits alone are ORed in
        {"/dev/X12t", 0x0, ""},              // digits beside letters are not
        {"/dev/XsT", 0x404, ""},             // shared store, 24-bit TrueColor order
        {"/dev/XP", 0xA, ""},                // PseudoColor keeps the lingering bit
        {"/dev/XPt", 0x8, ""},
        {"/dev/XT-D", 0x2, ""},              // '-' is skipped; the later visual letter wins
        {"/dev/Xq", 0x2, "q"},               // an unlisted letter is reported and ignored
        {"/dev/XT s", 0x4, ""},              // the name ends at white space
        {"/dev/Xz", 0x802, ""},
        {"/dev/XM", 0x10, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        unknown_seen.clear();
        EXPECT_EQ(x24::parse_mode(c.name, note_unknown), c.mode);
        EXPECT_EQ(unknown_seen, c.unknown);
    }
}

// Each channel is rounded to one of six levels, 0 to 5, and the entry is 40 + 36 * red + 6 * green
// + blue. White gives 40 + 180 + 30 + 5 = 255, the last entry of an 8-bit map.
TEST(X24Options, NearestCubeEntryOfTheXDisplay) {
    EXPECT_EQ(x24::dm_cube_pixel(0, 0, 0), 40u);
    EXPECT_EQ(x24::dm_cube_pixel(255, 255, 255), 255u);
    EXPECT_EQ(x24::dm_cube_pixel(255, 0, 0), 40u + 180u);
    // 100 * 5 / 255 = 1.96 rounds to 2; 25 gives 0.49, rounding to 0.
    EXPECT_EQ(x24::dm_cube_pixel(100, 25, 26), 40u + 72u + 0u + 1u);
}

// A connection of the test's own to read a framebuffer's window.
struct Viewer {
    explicit Viewer(const std::string &name) : dpy(XOpenDisplay(name.c_str())) {}
    ~Viewer() {
        if (dpy) XCloseDisplay(dpy);
    }
    unsigned long pixel(Window w, int x, int y) {
        // This syncs only the viewer's own connection. Drawing still buffered in the framebuffer's
        // connection would not be seen, so the tests depend on the framebuffer having sent its
        // output by the time its call returns.
        XSync(dpy, False);
        XImage *img = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
        // All bits set cannot equal an expected pixel of 24 bits or fewer, so a failed read shows
        // up as a mismatch.
        if (!img) return ~0UL;
        const unsigned long v = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return v;
    }
    Display *dpy;
};

// The cast is unchecked: f must be an open framebuffer of this backend, and the pointer must not
// be used after fb_close.
xinfo *info_of(struct fb *f) { return static_cast<xinfo *>(f->i->private_data); }

// A 24-bit server for the fixture, DISPLAY pointing at it, and a scratch folder for the
// shared store.

class X24Framebuffer : public ::testing::Test {
  protected:
    // One server serves the whole suite, since starting one for each test would be slow. Tests
    // therefore share its screen, but each opens its own framebuffer windows.
    static void SetUpTestSuite() {
        Xvfb::Options o;
        o.width = 1024;
        o.height = 768;
        o.depth = 24;
        o.glx = false;
        server = new Xvfb(o);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the bodies can use the server
        // without checking it again.
        if (!server->ok()) GTEST_SKIP() << server->why();
        // Both variables must be set before the test opens a framebuffer: the first selects the
        // server, the second the folder of the shared store.
        setenv("DISPLAY", server->name().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", scratch.file("").c_str(), 1);
    }
    // The path where the backend is expected to put its store under XDG_RUNTIME_DIR. The tests use
    // it to inspect the file or to plant one beforehand.
    std::string store_path() const { return scratch.file("X24_fb"); }
    static Xvfb *server;
    // GoogleTest builds a new fixture object for each test, so every test has its own ScratchDir
    // and does not meet a store left by another.
    ScratchDir scratch;
};

Xvfb *X24Framebuffer::server = nullptr;

// Lets a test leave early through a failed ASSERT and still close its framebuffer. unique_ptr does
// not call the deleter for a null pointer, so a failed open needs no special care.
struct FbCloser {
    void operator()(struct fb *f) const { fb_close(f); }
};
using FbPtr = std::unique_ptr<struct fb, FbCloser>;

// Writes one colour with writerect and reads the window pixel on a server of a given depth.
unsigned long shown_pixel(int depth, const char *device, bool *skipped, std::string *why) {
    Xvfb::Options o;
    o.width = 640;
    o.height = 480;
    o.depth = depth;
    o.glx = false;
    // Declared before the framebuffer and the viewer, so it is destroyed after them and both
    // connections close while the server still runs.
    Xvfb server(o);
    // GTEST_SKIP returns without a value and cannot be used in a function that returns a pixel, so
    // the reason goes back through the two pointers and the caller skips.
    if (!server.ok()) {
        *skipped = true;
        *why = server.why();
        return 0;
    }
    setenv("DISPLAY", server.name().c_str(), 1);
    FbPtr f(fb_open(device, 64, 32));
    if (!f) return ~0UL;
    const unsigned char px[3] = {200, 100, 50};
    EXPECT_EQ(fb_writerect(f.get(), 10, 5, 1, 1, px), 1);
    unsigned char back[3] = {0, 0, 0};
    EXPECT_EQ(fb_read(f.get(), 10, 5, back, 1), 1);
    // The bytes must match exactly even at depth 16, where a 5-6-5 pixel cannot hold (200, 100,
    // 50). The read therefore cannot be served from the window's pixel.
    EXPECT_EQ(std::memcmp(back, px, 3), 0);
    Viewer v(server.name());
    // Image row 5 is window row 32 - 1 - 5.
    return v.pixel(info_of(f.get())->xi_window, 10, 26);
}

TEST(X24Visuals, WrittenColourPackedForTheScreen) {
    struct Case {
        int depth;
        unsigned long want;
    };
    // At depth 24 the bytes 200, 100, 50 are simply C8, 64, 32. At depth 16 they shrink to 200 >>
    // 3 = 25, 100 >> 2 = 25 and 50 >> 3 = 6, and (25 << 11) + (25 << 5) + 6 = 0xCB26.
    for (const Case c : {Case{24, 0xC86432UL}, Case{16, 0xCB26UL}}) {
        SCOPED_TRACE(c.depth);
        bool skipped = false;
        std::string why;
        const unsigned long got = shown_pixel(c.depth, "/dev/XT", &skipped, &why);
        // This leaves the whole test, not just the current depth.
        if (skipped) GTEST_SKIP() << why;
        EXPECT_EQ(got, c.want);
    }
}

TEST(X24Visuals, PseudoColorGreyIsDithered) {
    Xvfb::Options o;
    o.width = 640;
    o.height = 480;
    o.depth = 8;
    o.glx = false;
    Xvfb server(o);
    if (!server.ok()) GTEST_SKIP() << server.why();
    setenv("DISPLAY", server.name().c_str(), 1);
    FbPtr f(fb_open("/dev/XPt", 32, 32));
    ASSERT_TRUE(f);
    EXPECT_EQ(info_of(f.get())->xi_flags & FLG_VMASK, static_cast<unsigned long>(FLG_VP8));
    unsigned char grey[3] = {128, 128, 128};
    EXPECT_EQ(fb_clear(f.get(), grey), 0);
    Viewer v(server.name());
    const Window w = info_of(f.get())->xi_window;
    // Grey 128 lies between the red levels 102 and 153 and between the blue levels 85 and 170, so
    // no single entry matches it. The picture is uniform, so the differences between these
    // neighbours come from their position alone.
    const unsigned long want[4] = {164, 164, 165, 129};
    for (int x = 0; x < 4; x++) EXPECT_EQ(v.pixel(w, x, 0), want[x]) << x;
    // The cube's colours are in the window's map: pixel 164 is red level 3, green 4, blue 1.
    XColor c;
    c.pixel = 164;
    XQueryColors(v.dpy, info_of(f.get())->xi_cmap, &c, 1);
    // X colour channels have 16 bits; the high byte is the 8-bit value.
    EXPECT_EQ(c.red >> 8, 153);
    EXPECT_EQ(c.green >> 8, 128);
    EXPECT_EQ(c.blue >> 8, 85);

    // The grey visual of the same screen shows the weighted grey.
    {
        FbPtr g(fb_open("/dev/XS", 16, 16));
        ASSERT_TRUE(g);
        const unsigned long kind = info_of(g.get())->xi_flags & FLG_VMASK;
        if (kind == FLG_VS8) {  // when the server offers 8-bit StaticGray
            unsigned char red[3] = {255, 0, 0};
            EXPECT_EQ(fb_clear(g.get(), red), 0);
            // Red counts for about 30 percent of the grey: 0.299 * 255 = 76.2, stored as 76.
            EXPECT_EQ(v.pixel(info_of(g.get())->xi_window, 3, 3), 76UL);
        }
    }
}

TEST_F(X24Framebuffer, PixelRunsAndRectanglesClipToTheImage) {
    FbPtr f(fb_open("/dev/XT", 16, 8));
    ASSERT_TRUE(f);
    unsigned char buf[3 * 200];
    // A run that starts outside the image is an error, -1, whereas a rectangle wholly outside,
    // further down, is merely clipped to a count of 0.
    EXPECT_EQ(fb_read(f.get(), 16, 0, buf, 1), -1);  // x equal to the width
    EXPECT_EQ(fb_read(f.get(), 0, -1, buf, 1), -1);
    // A run that wraps past the row end continues on the next row; the count stops at the end.
    std::vector<unsigned char> run(3 * 20);
    // The bytes run from 1 to 60 without repeats, so a pixel read back identifies its place in the
    // run.
    for (size_t k = 0; k < run.size(); k++) run[k] = static_cast<unsigned char>(k + 1);
    EXPECT_EQ(fb_write(f.get(), 10, 2, run.data(), 20), 20);
    EXPECT_EQ(fb_read(f.get(), 0, 3, buf, 1), 1);
    // Row 2 takes columns 10 to 15, six pixels, so the pixel at the start of row 3 is number 6 of
    // the run, whose first byte is 19.
    EXPECT_EQ(buf[0], run[3 * 6]);
    // From column 14 of the last row only columns 14 and 15 remain, so 2 of the 20 pixels are
    // written.
    EXPECT_EQ(fb_write(f.get(), 14, 7, run.data(), 20), 2);
    // A rectangle from a negative x starts at column 0 with its width kept.
    const unsigned char rect[3 * 4] = {9, 9, 9, 8, 8, 8, 7, 7, 7, 6, 6, 6};
    EXPECT_EQ(fb_writerect(f.get(), -3, 0, 2, 2, rect), 4);
    EXPECT_EQ(fb_readrect(f.get(), 0, 0, 2, 2, buf), 4);
    EXPECT_EQ(std::memcmp(buf, rect, sizeof(rect)), 0);
    EXPECT_EQ(fb_writerect(f.get(), 20, 20, 4, 4, rect), 0);
    // Cut at the right edge: 2 of 4 columns.
    EXPECT_EQ(fb_writerect(f.get(), 14, 0, 4, 1, rect), 2);
}

TEST_F(X24Framebuffer, ViewLimitsAndZoomedPicture) {
    FbPtr f(fb_open("/dev/XT", 64, 64));
    ASSERT_TRUE(f);
    EXPECT_EQ(fb_view(f.get(), 32, 32, 1, 1), 0);  // unchanged
    EXPECT_EQ(fb_view(f.get(), 32, 32, 0, 1), -1);
    // Valid centres are 0 to 63 in a 64-pixel image, so 64 is already outside.
    EXPECT_EQ(fb_view(f.get(), 64, 32, 2, 2), -1);
    EXPECT_EQ(fb_view(f.get(), -1, 32, 2, 2), -1);
    // Zoom 32 would leave 64 / 32 = 2 columns in view, and the limit itself is refused too.
    EXPECT_EQ(fb_view(f.get(), 32, 32, 32, 2), -1);  // not below half the width
    const unsigned char red[3] = {255, 0, 0};
    // Drawn before the zoom, so the enlarged block below can only appear if the view change
    // redraws from the stored pixels.
    EXPECT_EQ(fb_writerect(f.get(), 32, 32, 1, 1, red), 1);
    EXPECT_EQ(fb_view(f.get(), 32, 32, 4, 4), 0);
    int cx, cy, zx, zy;
    fb_getview(f.get(), &cx, &cy, &zx, &zy);
    EXPECT_EQ(cx, 32);
    EXPECT_EQ(zx, 4);
    Viewer v(server->name());
    const Window w = info_of(f.get())->xi_window;
    // The centre pixel is the 4 x 4 block right of and above the window's middle.
    int lit = 0;
    // Image pixel (32, 32) should fill window columns 32 to 35 and rows 28 to 31. The scan covers
    // a wider square, so a block drawn too large would raise the count above 16.
    for (int y = 24; y < 40; y++)
        for (int x = 24; x < 40; x++) lit += v.pixel(w, x, y) == 0xFF0000UL;
    EXPECT_EQ(lit, 16);
    EXPECT_EQ(v.pixel(w, 0, 0), 0UL);
}

TEST_F(X24Framebuffer, SharedStoreOutlivesTheFramebuffer) {
    {
        // The inner scope closes this framebuffer before the next one opens, so the colour can
        // only survive in the file.
        FbPtr f(fb_open("/dev/XsT", 32, 32));
        ASSERT_TRUE(f);
        EXPECT_EQ(info_of(f.get())->xi_mem_shared, 1);
        const unsigned char px[3] = {1, 2, 3};
        EXPECT_EQ(fb_write(f.get(), 4, 4, px, 1), 1);
    }
    struct stat st;
    ASSERT_EQ(stat(store_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        FbPtr f(fb_open("/dev/XsT", 32, 32));
        ASSERT_TRUE(f);
        unsigned char back[3] = {0, 0, 0};
        EXPECT_EQ(fb_read(f.get(), 4, 4, back, 1), 1);
        EXPECT_EQ(back[0], 1);
        EXPECT_EQ(back[2], 3);
        // The stored picture is shown at once.
        Viewer v(server->name());
        // Nothing is drawn after the reopening, so the pixel must come from the store. Image row 4
        // is window row 32 - 1 - 4 = 27.
        EXPECT_EQ(v.pixel(info_of(f.get())->xi_window, 4, 27), 0x010203UL);
    }
    // Zapping removes the file and opens nothing.
    testing::internal::CaptureStderr();
    // A null result is the expected outcome here, not a failure; the message and the missing file
    // show that the zap worked.
    EXPECT_EQ(fb_open("/dev/Xz", 0, 0), nullptr);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("if_X24: shared memory released\n"), std::string::npos);
    EXPECT_NE(stat(store_path().c_str(), &st), 0);
}

TEST_F(X24Framebuffer, SharedStoreRefusesFilesOthersControl) {
    const std::string elsewhere = scratch.file("target");
    {
        FILE *fp = std::fopen(elsewhere.c_str(), "w");
        ASSERT_NE(fp, nullptr);
        std::fclose(fp);
    }
    struct Case {
        const char *name;
        bool link;
        // Used only for the plain file; the link case ignores it.
        mode_t mode;
    };
    for (const Case &c : {Case{"a link", true, 0600}, Case{"group-writable", false, 0660}}) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, as symlink fails when the name exists. On the first
        // pass there is nothing to remove and the error is ignored.
        unlink(store_path().c_str());
        if (c.link) {
            ASSERT_EQ(symlink(elsewhere.c_str(), store_path().c_str()), 0);
        } else {
            FILE *fp = std::fopen(store_path().c_str(), "w");
            ASSERT_NE(fp, nullptr);
            std::fclose(fp);
            // Set explicitly because the mode fopen gives a new file depends on the umask.
            chmod(store_path().c_str(), c.mode);
        }
        testing::internal::CaptureStderr();
        FbPtr f(fb_open("/dev/XsT", 8, 8));
        const std::string text = testing::internal::GetCapturedStderr();
        // Refusing the file does not fail the open: the framebuffer falls back to private memory,
        // and the shared bit is cleared from its mode to match.
        ASSERT_TRUE(f);
        EXPECT_EQ(info_of(f.get())->xi_mem_shared, 0);
        EXPECT_EQ(info_of(f.get())->xi_mode & MODE10_SHARED, 0u);
        EXPECT_NE(text.find("X24_getmem: can't create fb file, using private memory instead"), std::string::npos);
    }
    struct stat st;
    ASSERT_EQ(stat(elsewhere.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);  // the link's target was not written
}

TEST_F(X24Framebuffer, ColourMapsAndResizing) {
    FbPtr f(fb_open("/dev/XT", 16, 16));
    ASSERT_TRUE(f);
    xinfo *xi = info_of(f.get());
    EXPECT_NE(xi->xi_flags & FLG_LINCMAP, 0u);
    fb_colormap inv;
    // Map entries have 16 bits with the colour in the high byte, so entry 0 becomes 255 << 8 and
    // entry 255 becomes 0.
    for (int i = 0; i < 256; i++)
        inv.cm_red[i] = inv.cm_green[i] = inv.cm_blue[i] = static_cast<unsigned short>((255 - i) << 8);
    EXPECT_EQ(fb_wmap(f.get(), &inv), 0);
    EXPECT_EQ(xi->xi_flags & FLG_LINCMAP, 0u);
    const unsigned char black[3] = {0, 0, 0};
    EXPECT_EQ(fb_writerect(f.get(), 0, 0, 1, 1, black), 1);
    Viewer v(server->name());
    EXPECT_EQ(v.pixel(xi->xi_window, 0, 15), 0xFFFFFFUL);  // through the inverted map
    fb_colormap back;
    EXPECT_EQ(fb_rmap(f.get(), &back), 0);
    EXPECT_EQ(std::memcmp(&back, &inv, sizeof(inv)), 0);
    // A null map restores the linear one, which sets the flag again.
    EXPECT_EQ(fb_wmap(f.get(), nullptr), 0);
    EXPECT_NE(xi->xi_flags & FLG_LINCMAP, 0u);
    // The same size and a size beyond the store are refused.
    EXPECT_EQ(fb_configure_window(f.get(), 16, 16), 1);
    EXPECT_EQ(fb_configure_window(f.get(), 8193, 8192), 1);
    EXPECT_EQ(fb_configure_window(f.get(), 40, 30), 0);
    EXPECT_EQ(fb_getwidth(f.get()), 40);
    // The X image must be rebuilt with the window; with the old width, rows would be laid out
    // wrongly.
    EXPECT_EQ(xi->xi_image->width, 40);
}

TEST_F(X24Framebuffer, HelpListsOptionsAndVisual) {
    FbPtr f(fb_open("/dev/XT", 8, 8));
    ASSERT_TRUE(f);
    testing::internal::CaptureStderr();
    f->i->help(f.get());
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Description: 24 bit X Window System (X11)\n"), std::string::npos);
    EXPECT_NE(text.find("Usage: /dev/X[options]\n"), std::string::npos);
    int letters = 0;
    // The three spaces on each side tie the match to the option's own column, so a letter inside a
    // word of the text does not count.
    for (const char c : std::string("ltszDTPSGM")) letters += text.find(std::string("   ") + c + "   ") != std::string::npos;
    EXPECT_EQ(letters, 10);
    EXPECT_NE(text.find("\tTrueColor: Fixed RGB maps, pixel RGB subfield indices\n"), std::string::npos);
    EXPECT_NE(text.find("\tdepth (total bits per pixel): 24\n"), std::string::npos);
    // An unknown letter is reported on opening.
    testing::internal::CaptureStderr();
    FbPtr g(fb_open("/dev/XqT", 8, 8));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("if_X24: unknown option 'q' ignored\n"), std::string::npos);
}

TEST_F(X24Framebuffer, CursorWindowAndPixelReportsFromEvents) {
    FbPtr f(fb_open("/dev/XT", 64, 64));
    ASSERT_TRUE(f);
    xinfo *xi = info_of(f.get());
    EXPECT_EQ(fb_cursor(f.get(), 1, 10, 20), 0);
    ASSERT_NE(xi->xi_cursor_win, 0u);
    Viewer v(server->name());
    Window root;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(v.dpy, xi->xi_cursor_win, &root, &x, &y, &w, &h, &border, &depth));
    // The cursor is 4 pixels wide inside a border of 2, 8 in all, and X positions a window by the
    // outer corner of its border. Starting at 6 it spans columns 6 to 13, around column 10.
    EXPECT_EQ(x, 10 - 4);       // over image column 10
    EXPECT_EQ(y, 64 - 20 - 4);  // and row 20, rows counted from the bottom
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(border, 2u);
    int mode = 0, cx = 0, cy = 0;
    EXPECT_EQ(fb_getcursor(f.get(), &mode, &cx, &cy), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(cx, 10);
    EXPECT_EQ(fb_cursor(f.get(), 0, 10, 20), 0);

    // The middle button reports the stored colour under the pointer.
    const unsigned char px[3] = {7, 8, 9};
    EXPECT_EQ(fb_writerect(f.get(), 5, 60, 1, 1, px), 1);
    XEvent ev{};
    ev.type = ButtonPress;
    ev.xbutton.window = xi->xi_window;
    ev.xbutton.button = Button2;
    ev.xbutton.x = 5;
    ev.xbutton.y = 3;
    // The event comes from the viewer's connection, and the server passes it on to clients that
    // selected button presses on this window. Window row 3 is image row 64 - 1 - 3 = 60.
    XSendEvent(v.dpy, xi->xi_window, False, ButtonPressMask, &ev);
    XSync(v.dpy, False);
    testing::internal::CaptureStderr();
    // The viewer's XSync does not show that the event has reached the framebuffer's connection, so
    // this waits up to 20 * 20 = 400 ms before the single poll.
    for (int k = 0; k < 20 && XPending(xi->xi_display) == 0; k++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(fb_poll(f.get()), 0);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("At image (5, 60), real RGB=(  7   8   9)\n"), std::string::npos) << text;
}

// Xlib's default handler ends the process on an error, and asking about a destroyed window raises
// BadWindow. Xlib ignores the value returned here.
int ignore_errors(Display *, XErrorEvent *) { return 0; }

// Install ignore_errors before calling this, or a missing window ends the test program instead of
// returning false.
bool window_exists(Display *dpy, Window w) {
    XWindowAttributes a;
    XSync(dpy, False);
    const bool ok = XGetWindowAttributes(dpy, w, &a) != 0;
    XSync(dpy, False);
    return ok;
}

TEST_F(X24Framebuffer, LingeringWindowStaysUntilTheThirdButton) {
    // The bare name keeps the lingering bit 0x2, which "/dev/XT" lacks. The pointer is raw because
    // the test closes the framebuffer itself and must not close it twice.
    struct fb *f = fb_open("/dev/X", 24, 24);
    ASSERT_NE(f, nullptr);
    // Saved now because the framebuffer's data is gone after fb_close.
    const Window w = info_of(f)->xi_window;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(fb_close(f), 0);
    // Closing must return promptly although the window stays up, rather than wait for the button.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    Viewer v(server->name());
    XSetErrorHandler(ignore_errors);
    EXPECT_TRUE(window_exists(v.dpy, w));
    // A first button leaves it up.
    XEvent ev{};
    ev.type = ButtonPress;
    ev.xbutton.window = w;
    ev.xbutton.button = Button1;
    XSendEvent(v.dpy, w, False, ButtonPressMask, &ev);
    XSync(v.dpy, False);
    // Gives a wrong reaction to the first button time to show before the window is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(window_exists(v.dpy, w));
    ev.xbutton.button = Button3;
    XSendEvent(v.dpy, w, False, ButtonPressMask, &ev);
    XSync(v.dpy, False);
    bool gone = false;
    // Polls for up to 100 * 50 ms = 5 seconds and stops as soon as the window has gone.
    for (int k = 0; k < 100 && !gone; k++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gone = !window_exists(v.dpy, w);
    }
    EXPECT_TRUE(gone);
    // The handler is global to the process; null brings back Xlib's default for later tests.
    XSetErrorHandler(nullptr);
}

using X24FramebufferDeathTest = X24Framebuffer;

// The record carries another backend's magic and no data, so the open has to stop at the magic
// check.
void open_over_wrong_record() {
    struct fb_platform_specific rec = {FB_DEBUG_MAGIC, nullptr};
    fb_open_existing("X", 8, 8, &rec);
}

void hand_back_wrong_record() {
    struct fb *raw = fb_raw("X");
    // An abort here prints no "X24 framebuffer" text, so a failed setup cannot pass as the
    // expected death.
    if (!raw) std::abort();
    struct fb_platform_specific rec = {FB_DEBUG_MAGIC, nullptr};
    raw->i->put_platform_specific(&rec);
}

void write_with_wrong_magic() {
    struct fb *f = fb_open("/dev/XT", 8, 8);
    if (!f) std::abort();
    // The magic is spoiled only after a successful open, and the write goes straight through the
    // interface pointer, so the check has to happen on that path.
    fb_set_magic(f, 0);
    const unsigned char px[3] = {1, 2, 3};
    f->i->write(f, 0, 0, px, 1);
}

TEST_F(X24FramebufferDeathTest, WrongMagicsAreFatal) {
    // In this style the child runs the test program afresh instead of continuing from a fork, so
    // it sets up its own fixture and does not share the parent's state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(open_over_wrong_record(), "X24 framebuffer");
    EXPECT_DEATH(hand_back_wrong_record(), "X24 framebuffer");
    EXPECT_DEATH(write_with_wrong_magic(), "FB");
}

}  // namespace
