// The framebuffer "/dev/ogl" on a virtual X server with GLX: device-name options, pixels in
// private and shared memory, the help text, the shared segment's removal, the lingering close,
// and the fatal wrong platform record.

#include <display/fb.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "xvfb.h"

namespace {

using backend_test::Xvfb;

// Size 0 without IPC_CREAT makes this a lookup that creates nothing. A failed shmget for whatever
// reason, not just a missing key, reads as "no segment".
bool segment_exists() { return shmget(42, 0, 0) >= 0; }
void remove_segment() {
    const int id = shmget(42, 0, 0);
    // Removal takes the key away at once, but the memory lasts until the last attached process
    // detaches.
    if (id >= 0) shmctl(id, IPC_RMID, nullptr);
}

// The first top-level window whose name starts with `prefix`, or 0.
Window find_window(Display *dpy, const char *prefix) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) return 0;
    // XQueryTree lists the children from the bottom of the stack upwards, so with several matches
    // the lowest window wins.
    for (unsigned k = 0; k < n && !found; k++) {
        char *name = nullptr;
        if (XFetchName(dpy, kids[k], &name) && name) {
            if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) found = kids[k];
            XFree(name);
        }
    }
    // With no children the list stays null, hence the guard.
    if (kids) XFree(kids);
    return found;
}

// The tests of a suite share one X server, so a window or segment left behind by one test is still
// there for the next. The death-test alias is a suite of its own and runs the suite set-up again,
// which is why the teardown also resets the pointer.
class OglFramebuffer : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server = new Xvfb(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // A skip here returns from SetUp and keeps the test body from running.
        if (!server->ok()) GTEST_SKIP() << server->why();
        if (std::system(("DISPLAY=" + server->name() + " " GLCAPCHECK).c_str()) != 0)
            GTEST_SKIP() << "no OpenGL window can be had on Xvfb";
        // fb_open gets a device name and a size but no display, so the server is chosen through
        // the environment.
        setenv("DISPLAY", server->name().c_str(), 1);
    }
    static Xvfb *server;
};

Xvfb *OglFramebuffer::server = nullptr;

TEST_F(OglFramebuffer, PrivateTransientPixelsReadBackExactly) {
    struct fb *f = fb_open("/dev/oglpt", 64, 32);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fb_getwidth(f), 64);
    EXPECT_EQ(fb_getheight(f), 32);
    std::vector<unsigned char> row(64 * 3);
    // Since 7 and 256 share no factor, the 192 bytes all differ (1, 8, 15, ... wrapping to 4 at k
    // = 37), and a shifted or swapped read would show.
    for (size_t k = 0; k < row.size(); k++) row[k] = static_cast<unsigned char>(k * 7 + 1);
    EXPECT_EQ(fb_write(f, 0, 5, row.data(), 64), 64);
    const unsigned char rect[6] = {200, 100, 50, 1, 2, 3};
    EXPECT_EQ(fb_writerect(f, 10, 20, 2, 1, rect), 2);
    std::vector<unsigned char> back(64 * 3);
    EXPECT_EQ(fb_read(f, 0, 5, back.data(), 64), 64);
    EXPECT_EQ(back, row);
    unsigned char px[6];
    EXPECT_EQ(fb_read(f, 10, 20, px, 2), 2);
    EXPECT_EQ(std::memcmp(px, rect, 6), 0);
    // Positions outside the image, and a read that ends with the image.
    EXPECT_EQ(fb_read(f, 64, 0, px, 1), -1);
    EXPECT_EQ(fb_write(f, 0, 32, rect, 1), -1);
    // The rectangle starts inside at x = 63 but needs column 64. It is refused whole, unlike the
    // read below, which is cut short.
    EXPECT_EQ(fb_writerect(f, 63, 0, 2, 1, rect), -1);
    std::vector<unsigned char> tail(10 * 3);
    // Pixel (60, 31) is number 31 * 64 + 60 = 2044 of 2048, so 4 of the 10 requested pixels
    // remain.
    EXPECT_EQ(fb_read(f, 60, 31, tail.data(), 10), 4);
    // The view: zoom below 2 is 1, a zoom as wide as the image is refused.
    EXPECT_EQ(fb_view(f, 10, 10, 0, 1), 0);
    int cx, cy, zx, zy;
    fb_getview(f, &cx, &cy, &zx, &zy);
    EXPECT_EQ(zx, 1);
    EXPECT_EQ(fb_view(f, 10, 10, 64, 1), -1);
    EXPECT_EQ(fb_close(f), 0);  // transient: returns at once
}

TEST_F(OglFramebuffer, SharedSegmentKeepsThePictureAndZapRemovesIt) {
    // Clears leftovers of an earlier run, so that the segment found after the open must come from
    // that open.
    remove_segment();
    struct fb *f = fb_open("/dev/ogltD", 16, 16);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(segment_exists());
    const unsigned char c[3] = {9, 8, 7};
    EXPECT_EQ(fb_write(f, 3, 4, c, 1), 1);
    EXPECT_EQ(fb_close(f), 0);
    // A second open with shared memory finds the pixel.
    f = fb_open("/dev/ogltD", 16, 16);
    ASSERT_NE(f, nullptr);
    // Zeroed so that the comparison can succeed only through bytes the read delivered.
    unsigned char px[3] = {0, 0, 0};
    EXPECT_EQ(fb_read(f, 3, 4, px, 1), 1);
    EXPECT_EQ(std::memcmp(px, c, 3), 0);
    EXPECT_EQ(fb_close(f), 0);
    // "z" removes the segment and opens nothing.
    EXPECT_EQ(fb_open("/dev/oglz", 16, 16), nullptr);
    EXPECT_FALSE(segment_exists());
    // More than 10^6 pixels always live in private memory.
    f = fb_open("/dev/oglt", 1001, 1000);
    ASSERT_NE(f, nullptr);
    // 1001 * 1000 is 1,001,000 pixels, just over the limit. The "z" open has already removed the
    // segment, so its absence shows that this open made none.
    EXPECT_FALSE(segment_exists());
    EXPECT_EQ(fb_close(f), 0);
    remove_segment();
}

TEST_F(OglFramebuffer, HelpListsTheModeLetters) {
    struct fb *f = fb_open("/dev/oglpt", 32, 32);
    ASSERT_NE(f, nullptr);
    // Capture starts after the fatal assertion, so an early return cannot leave stderr redirected.
    testing::internal::CaptureStderr();
    fb_help(f);
    const std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Description: Silicon Graphics OpenGL\n"), std::string::npos);
    EXPECT_NE(text.find("Usage: /dev/ogl[option letters]\n"), std::string::npos);
    int letters = 0;
    for (const char c : std::string("pltdcsbDz"))
        letters += text.find(std::string("   ") + c + "   ") != std::string::npos;
    // Each letter counts once if it stands between three spaces on either side, so 9 means the
    // whole option string was found.
    EXPECT_EQ(letters, 9);
    EXPECT_NE(text.find("TrueColor: Fixed RGB maps"), std::string::npos);
    fb_close(f);
}

TEST_F(OglFramebuffer, LingeringCloseWaitsForTheThirdButton) {
    struct fb *f = fb_open("/dev/oglp", 48, 48);
    ASSERT_NE(f, nullptr);
    std::atomic<bool> pressed{false};
    // The main thread blocks in fb_close, so a second thread plays the user. It opens its own
    // connection rather than sharing the framebuffer's, and the delay gives fb_close time to start
    // waiting.
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        Display *dpy = XOpenDisplay(server->name().c_str());
        if (!dpy) return;
        const Window w = find_window(dpy, "Zarvik /dev/ogl Lingering Win");
        XEvent ev{};
        ev.type = ButtonPress;
        ev.xbutton.window = w;
        ev.xbutton.button = Button3;
        // Set before the event is sent; set afterwards, fb_close could return and the check below
        // run while the flag was still false.
        pressed = true;
        XSendEvent(dpy, w, False, ButtonPressMask, &ev);
        XFlush(dpy);
        XCloseDisplay(dpy);
    });
    EXPECT_EQ(fb_close(f), 0);
    EXPECT_TRUE(pressed.load());
    // A joinable thread must not be destroyed, so the checks above are non-fatal ones that let
    // control reach the join.
    user.join();
}

using OglFramebufferDeathTest = OglFramebuffer;

void open_over_wrong_record() {
    struct fb_platform_specific rec = {FB_DEBUG_MAGIC, nullptr};
    fb_open_existing("ogl", 8, 8, &rec);
}

void write_with_wrong_magic() {
    struct fb *f = fb_open("/dev/oglpt", 8, 8);
    if (!f) std::abort();
    // Spoiled after a successful open, so the write is the first call made with the bad magic.
    fb_set_magic(f, 0);
    const unsigned char px[3] = {1, 2, 3};
    fb_write(f, 0, 0, px, 1);
}

TEST_F(OglFramebufferDeathTest, WrongMagicsAreFatal) {
    // This style starts the test program anew for each death check instead of only forking, so the
    // child does not inherit a half-copied X or OpenGL state. The child runs the set-up again too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(open_over_wrong_record(), "ogl framebuffer");
    EXPECT_DEATH(write_with_wrong_magic(), "FB");
}

}  // namespace
