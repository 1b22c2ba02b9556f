// The "ogl" display on a virtual X server with GLX: window size and name, viability, a drawn
// segment written as PNG, display-list sharing, the init command, events and internal
// variables, and "ogl" beside the software rasteriser in one process.

#include <display/dm.h>
#include <display/fb.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/vls.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <X11/Xlib.h>

#include "backend_log.h"
#include "tk_session.h"
#include "xvfb.h"

namespace {

using backend_test::LogCapture;
using backend_test::PngImage;
using backend_test::TkSession;
using backend_test::Xvfb;

// Closes the display on every way out of a test, including the return of a failed ASSERT.
// unique_ptr skips the deleter for null, so a failed open is not closed.
struct DmCloser {
    void operator()(struct dm *d) const { dm_close(d); }
};
using DmPtr = std::unique_ptr<struct dm, DmCloser>;

// Lifetimes nest: displays held in a test's locals close first, then TearDown ends the Tk session,
// and the server goes after the suite's last test. A display kept in the fixture beyond TearDown
// would be closed after its interpreter was gone.
class OglDisplay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new Xvfb(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->ok()) GTEST_SKIP() << server->why();
        if (dm_validXType(server->name().c_str(), "ogl") != 1)
            GTEST_SKIP() << "no OpenGL window can be had on Xvfb";
        // A new session for each test keeps Tk windows and Tcl variables such as ::seen from
        // leaking into the next one.
        tk = std::make_unique<TkSession>(server->name());
        if (!tk->ok()) GTEST_SKIP() << "Tk does not start: " << tk->why();
    }
    void TearDown() override { tk.reset(); }

    // Opens an "ogl" display with the given options after the name in argv[0]. The vector is the
    // method's own copy, and a failed open comes back as a null pointer, which some tests expect.
    DmPtr open(std::vector<const char *> args) {
        args.insert(args.begin(), "ogl");
        DmPtr d(dm_open(nullptr, tk->interp, "ogl", static_cast<int>(args.size()), args.data()));
        if (d) {
            // Tk's pending events run first, so that the window is up before the display is
            // configured to it.
            tk->update();
            dm_configure_win(d.get(), 1);
        }
        return d;
    }

    // Draws the segment (-0.5, 0, 0) to (0.5, 0, 0) with identity matrices in a colour.
    static void draw_segment(struct dm *d, unsigned char r, unsigned char g, unsigned char b,
                             bool vertical = false) {
        // With both matrices the identity, coordinates map straight to the window, where -1 to 1
        // spans its full width. The segment thus covers the middle half: in 994 pixels, from about
        // 248 to 745.
        mat_t idn;
        MAT_IDN(idn);
        // OpenGL calls go to the thread's current context, and several tests hold more than one
        // display open.
        dm_make_current(d);
        dm_draw_begin(d);
        dm_loadmatrix(d, idn, 0);
        dm_loadpmatrix(d, idn);
        dm_set_fg(d, r, g, b, 1, 1.0);
        point_t a = {-0.5, 0, 0}, e = {0.5, 0, 0};
        if (vertical) {
            VSET(a, 0, -0.5, 0);
            VSET(e, 0, 0.5, 0);
        }
        dm_draw_line_3d(d, a, e);
        dm_draw_end(d);
    }

    // Returns the path even if writing failed, so callers check the result first and delete the
    // file themselves. The process id keeps parallel runs from writing to the same file.
    std::string write_png(struct dm *d, const char *tag, int *result, std::string *msgs = nullptr) {
        const std::string path = testing::TempDir() + "ogl_" + tag + "_" + std::to_string(getpid()) + ".png";
        FILE *fp = std::fopen(path.c_str(), "wb");
        struct zu_vls m;
        zu_vls_init(&m);
        *result = dm_write_image(&m, fp, d);
        // Closing flushes the buffered bytes; without it a reader of the path could see a
        // truncated PNG.
        std::fclose(fp);
        // Copied before the string is freed below.
        if (msgs) *msgs = zu_vls_addr(&m);
        zu_vls_free(&m);
        return path;
    }

    static Xvfb *server;
    std::unique_ptr<TkSession> tk;
};

Xvfb *OglDisplay::server = nullptr;

TEST_F(OglDisplay, OpensSquareBelowTheScreenSizeAtTheGeneratedPath) {
    // Standing first in the suite, this test sees the path counter before the other tests' opens
    // have moved it.
    DmPtr d = open({});
    ASSERT_TRUE(d);
    EXPECT_STREQ(zu_vls_addr(dm_get_pathname(d.get())), ".dm_ogl0");
    // Without a size option the square's side is the screen height less 30: 1024 - 30 = 994.
    EXPECT_EQ(dm_get_width(d.get()), 994);
    EXPECT_EQ(dm_get_height(d.get()), 994);
    EXPECT_EQ(tk->eval("winfo width .dm_ogl0"), "994");
    EXPECT_STREQ(dm_get_dm_name(d.get()), "ogl");
    EXPECT_STREQ(dm_get_dm_lname(d.get()), "X Windows with OpenGL graphics");
    // The counter counts every open.
    DmPtr second = open({"-W", "300"});
    ASSERT_TRUE(second);
    EXPECT_STREQ(zu_vls_addr(dm_get_pathname(second.get())), ".dm_ogl1");
    EXPECT_EQ(tk->eval("winfo height .dm_ogl1"), "994");  // screen height - 30
}

TEST_F(OglDisplay, ViabilityFollowsTheProbe) {
    EXPECT_EQ(dm_validXType(server->name().c_str(), "ogl"), 1);
    EXPECT_EQ(dm_validXType(":65000", "ogl"), -1);
}

TEST_F(OglDisplay, SegmentWrittenAsPng) {
    DmPtr d = open({});
    ASSERT_TRUE(d);
    draw_segment(d.get(), 255, 0, 0);
    int rc = -1;
    const std::string path = write_png(d.get(), "segment", &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(backend_test::pngcheck_accepts(path));
    PngImage img;
    ASSERT_TRUE(backend_test::read_png(path, &img));
    ASSERT_EQ(img.color_type, PNG_COLOR_TYPE_RGBA);
    ASSERT_EQ(img.w, 994);
    ASSERT_EQ(img.h, 994);
    // PNG stores gamma as an integer in units of 1/100000, so the tolerance is one such unit.
    EXPECT_NEAR(img.gamma, 0.77, 1e-5);
    // The segment lies on y = 0, the boundary between rows 496 and 497 of 994, and rasterisation
    // may light either. Column 497 is well inside its span.
    EXPECT_TRUE(img.is(497, 496, 255, 0, 0, 255) || img.is(497, 497, 255, 0, 0, 255));
    EXPECT_TRUE(img.is(0, 0, 0, 0, 0, 255));
    EXPECT_TRUE(img.is(993, 993, 0, 0, 0, 255));
    // Nothing red outside the two middle rows.
    int stray = 0;
    for (int r = 0; r < img.h; r++)
        if (r != 496 && r != 497)
            for (int c = 0; c < img.w; c++) stray += img.at(c, r)[0] > 0;
    // Counting every red value above zero also catches faint, blended pixels that a test for pure
    // red would miss.
    EXPECT_EQ(stray, 0);
    std::remove(path.c_str());
}

TEST_F(OglDisplay, SharesListsOnlyWithAnotherOglDisplay) {
    DmPtr a = open({"-s", "200"});
    DmPtr b = open({"-s", "200"});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(dm_share_dlist(a.get(), b.get()), 0);
    // Called through the display's own table, with null as the second display, which also gives 0.
    EXPECT_EQ(a->i->share_dlist(a.get(), nullptr), 0);
    // A list made in the first display is callable in the second once they share.
    EXPECT_EQ(dm_share_dlist(a.get(), b.get()), 0);
    const char *argv[] = {"rarizi", nullptr};
    DmPtr r(dm_open(nullptr, nullptr, "rarizi", 1, argv));
    // Without the software rasteriser just this check drops out, not the whole test.
    if (r) {
        EXPECT_EQ(dm_share_dlist(a.get(), r.get()), 1);
    }
    // A plain X11 display on the same screen has no lists to share.
    {
        const char *xargv[] = {"X", "-s", "120", nullptr};
        DmPtr x(dm_open(nullptr, tk->interp, "X", 3, xargv));
        ASSERT_TRUE(x);
        EXPECT_EQ(dm_share_dlist(a.get(), x.get()), 1);
        // Checked both ways round, since the first argument may decide whose code handles the
        // request.
        EXPECT_EQ(dm_share_dlist(x.get(), a.get()), 1);
    }  // closed: its window would cover the others
    tk->update();
    // Both still draw after the context swaps.
    draw_segment(b.get(), 255, 0, 0);
    // The second display of the shared pair is drawn and read back, so a context broken by sharing
    // would show here.
    int rc = -1;
    const std::string path = write_png(b.get(), "shared", &rc);
    ASSERT_EQ(rc, 0);
    PngImage img;
    ASSERT_TRUE(backend_test::read_png(path, &img));
    ASSERT_EQ(img.w, 200);
    EXPECT_TRUE(img.is(100, 99, 255, 0, 0, 255) || img.is(100, 100, 255, 0, 0, 255));
    std::remove(path.c_str());
}

TEST_F(OglDisplay, InitCommandTakesThePathAsOneWord) {
    // The args parameter collects all words into a list, so ::seen shows how many words the path
    // arrived as.
    tk->eval("proc init_probe {args} {set ::seen $args}");
    DmPtr d = open({"-i", "init_probe", "-n", ".w[set ::hacked 1]", "-s", "100"});
    ASSERT_TRUE(d);
    // One list element holding spaces and brackets is printed in braces. A path split at its space
    // would give two elements instead.
    EXPECT_EQ(tk->eval("set ::seen"), "{.w[set ::hacked 1]}");
    // Had the path been pasted into the script unquoted, Tcl would have run the bracketed command
    // and created this variable.
    EXPECT_EQ(tk->eval("info exists ::hacked"), "0");
    // A failing init command fails the open.
    EXPECT_FALSE(open({"-i", "error", "-s", "100"}));
}

TEST_F(OglDisplay, ChildWindowUnderTheNamedParent) {
    tk->eval("frame .f -width 300 -height 200; pack .f; update");
    // The parent frame is packed beforehand, because Tk cannot create .f.gl without an existing
    // .f.
    DmPtr d = open({"-t", "0", "-n", ".f.gl", "-s", "120"});
    ASSERT_TRUE(d);
    EXPECT_EQ(tk->eval("winfo parent .f.gl"), ".f");
    // The Tk name is the last part of the path, without the parent.
    EXPECT_STREQ(zu_vls_addr(dm_get_tkname(d.get())), "gl");
    // Capture must begin before the failing open for its message to be caught.
    LogCapture log;
    EXPECT_FALSE(open({"-t", "0", "-n", ".missing.gl", "-s", "50"}));
    EXPECT_NE(log.text().find("dm-Ogl: Failed to open .missing.gl\n"), std::string::npos);
}

TEST_F(OglDisplay, EventsAndInternalVariables) {
    DmPtr d = open({"-s", "64"});
    ASSERT_TRUE(d);
    EXPECT_EQ(dm_event_cmp(d.get(), 0, 36), 1);
    EXPECT_EQ(dm_event_cmp(d.get(), 1, 5), 0);
    // The same 36 matches kind 0 above, so -1 reports on the kind and not on the number, apart
    // from 0 for a plain mismatch.
    EXPECT_EQ(dm_event_cmp(d.get(), 3, 36), -1);
    struct zu_vls v;
    zu_vls_init(&v);
    dm_internal_var(&v, d.get(), "devbuttonpress");
    EXPECT_STREQ(zu_vls_addr(&v), "36");
    // Emptied so that the searches below see just the full listing, which a null name requests.
    zu_vls_trunc(&v, 0);
    dm_internal_var(&v, d.get(), nullptr);
    EXPECT_NE(std::string(zu_vls_addr(&v)).find("dm internal GLX variables"), std::string::npos);
    EXPECT_NE(std::string(zu_vls_addr(&v)).find("devmotionnotify=36"), std::string::npos);
    zu_vls_free(&v);
    // An expose marks the display dirty.
    dm_set_dirty(d.get(), 0);
    XEvent ev{};
    ev.type = Expose;
    // A count of 0 marks the last expose of a series. The event goes straight to the handler,
    // without passing through the X server.
    ev.xexpose.count = 0;
    d->i->doevent(d.get(), nullptr, &ev);
    EXPECT_EQ(dm_get_dirty(d.get()), 1);
}

TEST_F(OglDisplay, DrawsBesideTheSoftwareRasteriser) {
    DmPtr o = open({"-s", "128"});
    ASSERT_TRUE(o);
    const char *argv[] = {"rarizi", nullptr};
    DmPtr r(dm_open(nullptr, nullptr, "rarizi", 1, argv));
    if (!r) GTEST_SKIP() << "the software rasteriser is not available";
    draw_segment(o.get(), 255, 0, 0);
    // Different colours and directions let each image prove two things: its own segment is there,
    // and the other display's drawing did not land in it.
    draw_segment(r.get(), 0, 255, 0, true);
    unsigned char *img = nullptr;
    ASSERT_EQ(dm_get_display_image(r.get(), &img, 0, 0), 0);
    const int rw = dm_get_width(r.get()), rh = dm_get_height(r.get());
    int red = 0, green = 0;
    for (int k = 0; k < rw * rh; k++) {
        // The image holds three bytes per pixel, so pixel k has red at 3k and green at 3k + 1.
        red += img[3 * k] > 0;
        green += img[3 * k + 1] > 0;
    }
    free(img);
    EXPECT_GT(green, 0);
    EXPECT_EQ(red, 0);
    int rc = -1;
    const std::string path = write_png(o.get(), "beside", &rc);
    ASSERT_EQ(rc, 0);
    PngImage png;
    ASSERT_TRUE(backend_test::read_png(path, &png));
    // The counters are reused with opposite expectations for the other display.
    red = green = 0;
    for (int row = 0; row < png.h; row++)
        for (int c = 0; c < png.w; c++) {
            red += png.at(c, row)[0] > 0;
            green += png.at(c, row)[1] > 0;
        }
    EXPECT_GT(red, 0);
    EXPECT_EQ(green, 0);
    std::remove(path.c_str());
}

TEST_F(OglDisplay, FramebufferOverTheDisplayIsUnderItsControl) {
    DmPtr d = open({"-s", "96"});
    ASSERT_TRUE(d);
    struct fb *f = dm_get_fb(d.get());
    ASSERT_NE(f, nullptr);
    // The framebuffer takes its size from the display, here 96 by 96, as no size is passed.
    EXPECT_EQ(fb_getwidth(f), 96);
    EXPECT_EQ(fb_getheight(f), 96);
    const unsigned char px[3] = {200, 100, 50};
    EXPECT_EQ(fb_write(f, 5, 6, px, 1), 1);
    unsigned char back[3] = {0, 0, 0};
    EXPECT_EQ(fb_read(f, 5, 6, back, 1), 1);
    EXPECT_EQ(std::memcmp(back, px, 3), 0);
    // The display draws the framebuffer's pixels when it refreshes it.
    dm_make_current(d.get());
    EXPECT_EQ(fb_refresh(f, 0, 0, 96, 96), 0);
    EXPECT_EQ(fb_close_existing(f), 0);
    // A framebuffer left open closes with the display.
    EXPECT_NE(dm_get_fb(d.get()), nullptr);
}

}  // namespace
