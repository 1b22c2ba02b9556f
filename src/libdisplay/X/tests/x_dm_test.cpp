// The "X" display on a virtual X server: names and sizes, a segment drawn from a vector list
// read back from the window and written as PNG, fonts by window width, points, the init
// command, events and variables, and the "/dev/X" framebuffer over a display (24-bit screen, and
// an 8-bit PseudoColor map).

#include <display/dm.h>
#include <display/fb.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "backend_log.h"
#include "backend_vlist.h"
#include "dm_X.h"
#include "x_fb.h"
#include "x24_private.h"
#include "tk_session.h"
#include "xvfb.h"

namespace {

using backend_test::LogCapture;
using backend_test::PngImage;
using backend_test::TkSession;
using backend_test::VList;
using backend_test::Xvfb;

// Lets a DmPtr close its display on every way out of a test, including a failed ASSERT. The
// displays are locals of the tests, so they are gone before the suite deletes the Tk session they
// live in.
struct DmCloser {
    void operator()(struct dm *d) const { dm_close(d); }
};
using DmPtr = std::unique_ptr<struct dm, DmCloser>;

// The cast is unchecked: it holds only for a display opened as "X", whose window data is a
// dm_Xvars.
dm_Xvars *xvars(struct dm *d) { return static_cast<dm_Xvars *>(d->i->win_vars); }

// A Tk session on a server of one depth, and "X" displays opened in it.
class XScreen {
  public:
    // Starts the server first, since the Tk session connects to it by name. When the server does
    // not start, tk stays null, so ok() must be asked before open() is used.
    explicit XScreen(int depth) {
        Xvfb::Options o;
        o.depth = depth;
        o.glx = false;
        server = std::make_unique<Xvfb>(o);
        if (!server->ok()) {
            why = server->why();
            return;
        }
        tk = std::make_unique<TkSession>(server->name());
        if (!tk->ok()) why = "Tk does not start: " + tk->why();
    }
    bool ok() const { return why.empty(); }
    // Puts "X" in front of the arguments as the program name of an argv. A failed open comes back
    // as an empty pointer without being configured, which lets tests pass arguments that are meant
    // to fail.
    DmPtr open(std::vector<const char *> args) {
        args.insert(args.begin(), "X");
        DmPtr d(dm_open(nullptr, tk->interp, "X", static_cast<int>(args.size()), args.data()));
        if (d) {
            tk->update();
            dm_configure_win(d.get(), 0);
        }
        return d;
    }
    // The declaration order matters: members are destroyed in reverse, so the Tk session ends
    // while its server is still running.
    std::unique_ptr<Xvfb> server;
    std::unique_ptr<TkSession> tk;
    std::string why;
};

class XDisplay : public ::testing::Test {
  protected:
    // One server and one Tk session serve all tests of the suite, so Tcl variables and the
    // numbering of displays carry over from test to test.
    static void SetUpTestSuite() { screen = new XScreen(24); }
    static void TearDownTestSuite() {
        delete screen;
        screen = nullptr;
    }
    void SetUp() override {
        // Without a working server or Tk the tests are skipped with the reason instead of failing.
        if (!screen->ok()) GTEST_SKIP() << screen->why;
    }
    static XScreen *screen;
};

XScreen *XDisplay::screen = nullptr;

// The segment (-0.5, 0, 0) to (0.5, 0, 0) with an identity view, in a colour.
void draw_segment(struct dm *d, unsigned char r, unsigned char g, unsigned char b) {
    mat_t idn;
    MAT_IDN(idn);
    dm_draw_begin(d);
    dm_loadmatrix(d, idn, 0);
    dm_set_fg(d, r, g, b, 1, 1.0);
    VList vl;
    vl.add(-0.5, 0, 0, ZV_VLIST_LINE_MOVE);
    vl.add(0.5, 0, 0, ZV_VLIST_LINE_DRAW);
    dm_draw_vlist(d, vl.chain());
    dm_draw_end(d);
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};
// The image has three bytes a pixel and no row padding, with row 0 at the top. Widening row to
// size_t before multiplying keeps the offset out of int arithmetic.
Rgb at(const unsigned char *img, int w, int col, int row) {
    const unsigned char *p = img + 3 * (static_cast<size_t>(row) * w + col);
    return {p[0], p[1], p[2]};
}

TEST_F(XDisplay, NamesAndSizes) {
    DmPtr a = screen->open({"-W", "400", "-N", "300"});
    ASSERT_TRUE(a);
    // The number counts opens, so this test expects to make the first one in its process: 0 here,
    // 1 used up by the failed open, 2 for the display after it.
    EXPECT_STREQ(zu_vls_addr(dm_get_pathname(a.get())), ".dm_X0");
    EXPECT_STREQ(dm_get_dm_name(a.get()), "X");
    EXPECT_STREQ(dm_get_dm_lname(a.get()), "X Window System (X11)");
    EXPECT_EQ(dm_get_width(a.get()), 400);
    EXPECT_EQ(dm_get_height(a.get()), 300);
    EXPECT_DOUBLE_EQ(dm_get_aspect(a.get()), 400.0 / 300.0);
    EXPECT_GE(xvars(a.get())->depth, 24);
    // A failed open still takes its number.
    LogCapture log;
    EXPECT_FALSE(screen->open({"-t", "0", "-n", ".missing.x", "-s", "50"}));
    EXPECT_NE(log.text().find("X_open: Failed to open .missing.x\n"), std::string::npos);
    DmPtr b = screen->open({});
    ASSERT_TRUE(b);
    EXPECT_STREQ(zu_vls_addr(dm_get_pathname(b.get())), ".dm_X2");
    EXPECT_EQ(dm_get_width(b.get()), 994);  // square below the 1280 x 1024 screen
    EXPECT_EQ(dm_get_height(b.get()), 994);
    EXPECT_EQ(dm_validXType(screen->server->name().c_str(), "X"), 1);
    EXPECT_EQ(dm_validXType(":65000", "X"), -1);
}

TEST_F(XDisplay, SegmentReadsBackFromTheWindowAndThePng) {
    DmPtr d = screen->open({"-W", "400", "-N", "300"});
    ASSERT_TRUE(d);
    draw_segment(d.get(), 255, 255, 0);
    unsigned char *img = nullptr;
    ASSERT_EQ(dm_get_display_image(d.get(), &img, 0, 0), 0);
    const Rgb yellow{255, 255, 0}, black{0, 0, 0};
    // View x from -1 to 1 spans 400 columns, so -0.5 falls on column 100 and 0.5 on column 300.
    // The right end is exclusive, hence 299 as the last lit column; the black rows 149 and 151
    // show that the line is one pixel thick.
    for (int c = 100; c <= 299; c++) {
        EXPECT_EQ(at(img, 400, c, 150), yellow) << c;
        EXPECT_EQ(at(img, 400, c, 149), black) << c;
        EXPECT_EQ(at(img, 400, c, 151), black) << c;
    }
    EXPECT_EQ(at(img, 400, 99, 150), black);
    EXPECT_EQ(at(img, 400, 300, 150), black);

    // The process id keeps test runs going on at the same time from writing to one file.
    const std::string path = testing::TempDir() + "x_segment_" + std::to_string(getpid()) + ".png";
    FILE *fp = std::fopen(path.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    struct zu_vls msgs;
    zu_vls_init(&msgs);
    EXPECT_EQ(dm_write_image(&msgs, fp, d.get()), 0);
    // Closing flushes the buffered data; the checks below open the file again by its path and need
    // it complete.
    std::fclose(fp);
    zu_vls_free(&msgs);
    EXPECT_TRUE(backend_test::pngcheck_accepts(path));
    PngImage png;
    ASSERT_TRUE(backend_test::read_png(path, &png));
    ASSERT_EQ(png.color_type, PNG_COLOR_TYPE_RGBA);
    ASSERT_EQ(png.w, 400);
    ASSERT_EQ(png.h, 300);
    // PNG stores gamma as an integer in units of 1/100000, so the tolerance is one such unit.
    EXPECT_NEAR(png.gamma, 0.77, 1e-5);
    for (int row = 0; row < 300; row++)
        for (int c = 0; c < 400; c++) {
            // The image read from the window serves as the reference: the PNG must agree in every
            // pixel, with the same row order and full opacity.
            const Rgb want = at(img, 400, c, row);
            ASSERT_TRUE(png.is(c, row, want.r, want.g, want.b, 255)) << c << "," << row;
        }
    std::remove(path.c_str());
    // The caller owns the buffer that dm_get_display_image hands out and releases it with free.
    std::free(img);

    LogCapture log;
    unsigned char *none = nullptr;
    // The last two arguments ask for a flipped image and for alpha. Each request is refused with 1
    // and a log line, and the caller's pointer stays null.
    EXPECT_EQ(dm_get_display_image(d.get(), &none, 1, 0), 1);
    EXPECT_EQ(none, nullptr);
    EXPECT_NE(log.text().find("X: flipping unimplemented for this backend\n"), std::string::npos);
    EXPECT_EQ(dm_get_display_image(d.get(), &none, 0, 1), 1);
    EXPECT_NE(log.text().find("X: alpha support unimplemented for this backend\n"), std::string::npos);
}

TEST_F(XDisplay, FontFollowsTheWindowWidth) {
    struct Case {
        const char *width;
        int char_width;
    };
    // The widths come in pairs on both sides of a step: one more pixel, 581 to 582 or 872 to 873,
    // brings the next font. The height is 100 throughout, so the width alone decides.
    for (const Case c : {Case{"581", 5}, Case{"582", 6}, Case{"872", 8}, Case{"873", 9}}) {
        SCOPED_TRACE(c.width);
        DmPtr d = screen->open({"-W", c.width, "-N", "100"});
        ASSERT_TRUE(d);
        XFontStruct *fs = xvars(d.get())->fontstruct;
        ASSERT_NE(fs, nullptr);
        EXPECT_EQ(fs->max_bounds.width, c.char_width);
    }
}

// Draws a vector list with a model matrix and returns the window's row `row`: 1 for a lit pixel.
std::vector<int> drawn_row(struct dm *d, const mat_t m, VList &vl, int row) {
    mat_t copy;
    MAT_COPY(copy, m);
    dm_draw_begin(d);
    dm_loadmatrix(d, copy, 0);
    dm_set_fg(d, 255, 255, 255, 1, 1.0);
    dm_draw_vlist(d, vl.chain());
    dm_draw_end(d);
    unsigned char *img = nullptr;
    std::vector<int> lit;
    if (dm_get_display_image(d, &img, 0, 0) != 0) return lit;
    const int w = dm_get_width(d);
    // Looking at the red byte is enough because the list is drawn in white on black.
    for (int c = 0; c < w; c++) lit.push_back(img[3 * (static_cast<size_t>(row) * w + c)] ? 1 : 0);
    std::free(img);
    return lit;
}

TEST_F(XDisplay, PerspectiveCutsSegmentsAtTheEye) {
    DmPtr d = screen->open({"-W", "400", "-N", "300"});
    ASSERT_TRUE(d);
    dm_set_perspective(d.get(), 1);
    // The distance from the eye is 1 - z: z = 0 lies in front, z = 2 behind.
    mat_t m;
    MAT_IDN(m);
    // Element 14 is the z term of the bottom row, so the matrix yields w = 1 - z: 1 at z = 0 and
    // -1 at z = 2.
    m[14] = -1.0;
    {
        // In front to behind: the segment runs on to the point of distance delta, far to the
        // right, and is cut at the window's edge; projecting the hidden end would turn it left.
        VList vl;
        vl.add(0.1, 0, 0, ZV_VLIST_LINE_MOVE);
        vl.add(0.5, 0, 2, ZV_VLIST_LINE_DRAW);
        const std::vector<int> row = drawn_row(d.get(), m, vl, 150);
        ASSERT_EQ(row.size(), 400u);
        // The visible end, x = 0.1 with w = 1, falls on column 220. Dividing the hidden end by its
        // w of -1 would put it at x = -0.5, column 100, and the line would then cross column 150;
        // that is why 150 must stay dark while 250 and 399 are lit.
        EXPECT_EQ(row[250], 1);
        EXPECT_EQ(row[399], 1);
        EXPECT_EQ(row[150], 0);
    }
    {
        VList vl;  // both ends behind the eye: nothing
        vl.add(0.1, 0, 2, ZV_VLIST_LINE_MOVE);
        vl.add(0.5, 0, 3, ZV_VLIST_LINE_DRAW);
        const std::vector<int> row = drawn_row(d.get(), m, vl, 150);
        int lit = 0;
        for (int v : row) lit += v;
        EXPECT_EQ(lit, 0);
    }
    // The clipping case below needs a plain projection, so perspective is switched off and the
    // matrix goes back to identity.
    dm_set_perspective(d.get(), 0);
    {
        // Far outside the 16-bit range the segment is clipped to the view square first.
        MAT_IDN(m);
        VList vl;
        vl.add(0.0, 0, 0, ZV_VLIST_LINE_MOVE);
        vl.add(100.0, 0, 0, ZV_VLIST_LINE_DRAW);
        const std::vector<int> row = drawn_row(d.get(), m, vl, 150);
        ASSERT_EQ(row.size(), 400u);
        // x = 0 is column 200 and the clipped end is the right edge, so the line runs from 200 to
        // 399 and leaves 199 dark.
        EXPECT_EQ(row[200], 1);
        EXPECT_EQ(row[399], 1);
        EXPECT_EQ(row[199], 0);
    }
}

// The lit pixels of a frame with one point drawn at the centre after a point-size command.
int lit_after_point(struct dm *d, double size, int *extent) {
    mat_t idn;
    MAT_IDN(idn);
    dm_draw_begin(d);
    dm_loadmatrix(d, idn, 0);
    dm_set_fg(d, 255, 255, 255, 1, 1.0);
    VList vl;
    // The size travels in the x coordinate of its own list entry, which has to come before the
    // point it applies to.
    vl.add(size, 0, 0, ZV_VLIST_POINT_SIZE);
    vl.add(0, 0, 0, ZV_VLIST_POINT_DRAW);
    dm_draw_vlist(d, vl.chain());
    dm_draw_end(d);
    unsigned char *img = nullptr;
    if (dm_get_display_image(d, &img, 0, 0) != 0) return -1;
    const int w = dm_get_width(d), h = dm_get_height(d);
    int lit = 0, minx = w, maxx = -1;
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++)
            if (img[3 * (static_cast<size_t>(r) * w + c)]) {
                lit++;
                minx = std::min(minx, c);
                maxx = std::max(maxx, c);
            }
    std::free(img);
    *extent = maxx - minx + 1;
    return lit;
}

TEST_F(XDisplay, PointSizes) {
    DmPtr d = screen->open({"-s", "64"});
    ASSERT_TRUE(d);
    int extent = 0;
    EXPECT_EQ(lit_after_point(d.get(), 0.25, &extent), 1);  // held to size 1
    const int lit = lit_after_point(d.get(), 4, &extent);
    // The shape of a larger point is left open: more than 8 pixels and 4 or 5 columns will do, so
    // it need not fill a 4 x 4 square.
    EXPECT_GT(lit, 8);
    EXPECT_GE(extent, 4);
    EXPECT_LE(extent, 5);
}

TEST_F(XDisplay, InitCommandEventsAndVariables) {
    screen->tk->eval("proc init_probe {args} {set ::seen $args}");
    // The window name contains a Tcl command in brackets. It must reach init_probe as plain text:
    // the probe sees a list of one element, which Tcl prints in braces, and ::hacked stays unset.
    DmPtr d = screen->open({"-i", "init_probe", "-n", ".x[set ::hacked 1]", "-s", "80"});
    ASSERT_TRUE(d);
    EXPECT_EQ(screen->tk->eval("set ::seen"), "{.x[set ::hacked 1]}");
    EXPECT_EQ(screen->tk->eval("info exists ::hacked"), "0");
    // An init command that raises a Tcl error makes the whole open fail.
    EXPECT_FALSE(screen->open({"-i", "error", "-s", "50"}));

    EXPECT_EQ(dm_event_cmp(d.get(), 0, 36), 1);
    EXPECT_EQ(dm_event_cmp(d.get(), 2, 5), 0);
    EXPECT_EQ(dm_event_cmp(d.get(), 3, 36), -1);
    struct zu_vls v;
    zu_vls_init(&v);
    dm_internal_var(&v, d.get(), "devbuttonrelease");
    EXPECT_STREQ(zu_vls_addr(&v), "36");
    zu_vls_trunc(&v, 0);
    // A null name asks for the listing of all variables, which carries this title.
    dm_internal_var(&v, d.get(), nullptr);
    EXPECT_NE(std::string(zu_vls_addr(&v)).find("dm internal X variables"), std::string::npos);
    zu_vls_free(&v);
    EXPECT_DOUBLE_EQ(dm_get_bound(d.get()), 1000.0);
    EXPECT_EQ(dm_get_bound_flag(d.get()), 1);
    EXPECT_EQ(dm_set_zclip(d.get(), 1), 0);
    EXPECT_EQ(dm_get_zclip(d.get()), 1);

    // The flag is cleared first so that the 1 found at the end can only come from the Expose
    // events.
    dm_set_dirty(d.get(), 0);
    XEvent ev{};
    ev.type = Expose;
    // The count tells how many Expose events are still to follow. With 1 left the handler does
    // nothing and returns 0; the last of the series, with 0 left, returns 2 and marks the display
    // dirty.
    ev.xexpose.count = 1;
    EXPECT_EQ(d->i->doevent(d.get(), nullptr, &ev), 0);
    ev.xexpose.count = 0;
    EXPECT_EQ(d->i->doevent(d.get(), nullptr, &ev), 2);
    EXPECT_EQ(dm_get_dirty(d.get()), 1);
}

// Writes a pixel through the display's framebuffer and shows the pixmap; the window's RGB there.
Rgb framebuffer_pixel(struct dm *d, unsigned char r, unsigned char g, unsigned char b) {
    struct fb *f = dm_get_fb(d);
    if (!f) return {-1, -1, -1};
    EXPECT_EQ(fb_getwidth(f), dm_get_width(d));
    const unsigned char px[3] = {r, g, b};
    EXPECT_EQ(fb_writerect(f, 3, 2, 1, 1, px), 1);
    unsigned char back[3];
    EXPECT_EQ(fb_read(f, 3, 2, back, 1), 1);
    EXPECT_EQ(std::memcmp(back, px, 3), 0);
    dm_draw_end(d);
    unsigned char *img = nullptr;
    if (dm_get_display_image(d, &img, 0, 0) != 0) return {-2, -2, -2};
    // Framebuffer rows count from the bottom and image rows from the top, so row 2 of a window 40
    // high is image row 37.
    const Rgb got = at(img, dm_get_width(d), 3, dm_get_height(d) - 1 - 2);
    std::free(img);
    return got;
}

TEST_F(XDisplay, FramebufferDrawsIntoThePixmap) {
    DmPtr d = screen->open({"-W", "48", "-N", "40"});
    ASSERT_TRUE(d);
    EXPECT_EQ(framebuffer_pixel(d.get(), 200, 100, 50), (Rgb{200, 100, 50}));
    EXPECT_EQ(fb_getheight(dm_get_fb(d.get())), 40);
}

// Over an "X" display's 8-bit PseudoColor map the framebuffer shows the display's cube entries
// and leaves the map alone. The display's window data is made here with raw Xlib, since Tk
// prefers an 8-bit TrueColor visual on such a server.
TEST(XDisplayPseudoColor, FramebufferUsesTheDisplaysCube) {
    Xvfb::Options o;
    o.width = 320;
    o.height = 240;
    o.depth = 8;
    o.glx = false;
    Xvfb server(o);
    if (!server.ok()) GTEST_SKIP() << server.why();
    Display *dpy = XOpenDisplay(server.name().c_str());
    ASSERT_NE(dpy, nullptr);
    XVisualInfo vi;
    ASSERT_TRUE(XMatchVisualInfo(dpy, DefaultScreen(dpy), 8, PseudoColor, &vi));
    const Window root = DefaultRootWindow(dpy);
    // AllocAll makes every cell of the map writable for this client. A framebuffer that stored its
    // own colours could therefore do so, and cell 1, read now and again at the end, would show it.
    const Colormap cmap = XCreateColormap(dpy, root, vi.visual, AllocAll);
    XColor before;
    before.pixel = 1;
    XQueryColors(dpy, cmap, &before, 1);
    XSetWindowAttributes a{};
    a.colormap = cmap;
    // The colormap is passed explicitly because it must belong to the window's visual, which need
    // not be the root's. The window is never mapped; the pixels are read from the pixmap.
    const Window win = XCreateWindow(dpy, root, 0, 0, 32, 24, 0, 8, InputOutput, vi.visual, CWColormap, &a);
    const Pixmap pix = XCreatePixmap(dpy, win, 32, 24, 8);
    GC gc = XCreateGC(dpy, pix, 0, nullptr);
    struct fb_platform_specific *rec = fb_get_platform_specific(FB_X24_MAGIC);
    ASSERT_NE(rec, nullptr);
    // The data behind the record is an X24_fb_info because it was requested with FB_X24_MAGIC. The
    // record points to the local vi, which lives until after the framebuffer is closed.
    auto *info = static_cast<X24_fb_info *>(rec->data);
    *info = {dpy, pix, win, cmap, &vi, gc};
    struct fb *f = fb_open_existing("X", 32, 24, rec);
    fb_put_platform_specific(rec);
    ASSERT_NE(f, nullptr);
    // The components of mid lie around a rounding step of the cube: 100 gives level 2, 25 gives
    // (125 + 127) / 255 = 0 and 26 gives (130 + 127) / 255 = 1.
    const unsigned char red[3] = {255, 0, 0}, mid[3] = {100, 25, 26};
    EXPECT_EQ(fb_writerect(f, 3, 2, 1, 1, red), 1);
    EXPECT_EQ(fb_writerect(f, 4, 2, 1, 1, mid), 1);
    XSync(dpy, False);
    XImage *img = XGetImage(dpy, pix, 0, 24 - 1 - 2, 8, 1, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    // The strip begins at x = 0, so image columns equal framebuffer columns. Red is level 5 times
    // 36, or 180; mid is 2 * 36 + 0 * 6 + 1.
    EXPECT_EQ(XGetPixel(img, 3, 0), 40UL + 180UL);
    EXPECT_EQ(XGetPixel(img, 4, 0), 40UL + 72UL + 1UL);
    XDestroyImage(img);
    XColor after;
    after.pixel = 1;
    XQueryColors(dpy, cmap, &after, 1);
    EXPECT_EQ(after.red, before.red);
    // The framebuffer works on the caller's GC, pixmap and connection, so it is closed before they
    // are. The window and the colormap go when the connection closes.
    EXPECT_EQ(fb_close_existing(f), 0);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pix);
    XCloseDisplay(dpy);
}

}  // namespace
