// The text display: one log line per operation in call order, the opens that give no display,
// and the debug framebuffer it hands to the scan.

#include <display/dm.h>
#include <display/fb.h>
#include <gtest/gtest.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zv/vlist.h>

#include <string>

#include "backend_log.h"

using backend_test::LogCapture;

namespace {

// Passes the count and vector on unchanged, so a test can hand the back-end invalid ones. The
// context and interpreter are null, which this back-end accepts.
struct dm *open_txt(int argc, const char **argv) { return dm_open(nullptr, nullptr, "txt", argc, argv); }

// The display is closed before the log is compared, so the expected text covers its whole life,
// from "open called" to "close called".
TEST(TextDisplay, AFrameLogsEveryCallInOrder) {
    const char *argv[] = {"txt", nullptr};
    LogCapture log;
    struct dm *d = open_txt(0, argv);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(dm_get_dm_lname(d), "Text Display");
    struct zu_list free_list, head;
    ZU_LIST_INIT(&free_list);
    ZU_LIST_INIT(&head);
    point_t p = {0, 0, 0};
    zv_vlist_append(&free_list, &head, p, ZV_VLIST_LINE_MOVE);
    mat_t m;
    MAT_IDN(m);
    dm_draw_begin(d);
    dm_loadmatrix(d, m, 0);
    dm_draw_vlist(d, reinterpret_cast<struct zv_vlist *>(&head));
    dm_draw_end(d);
    dm_free_dlists(d, 1, 1);
    // Starts as a non-null address so that the null found afterwards proves the back-end wrote it.
    // The address is never read through.
    unsigned char *img = reinterpret_cast<unsigned char *>(&head);
    EXPECT_EQ(dm_get_display_image(d, &img, 1, 0), 0);
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(dm_get_bound(d), 0.0);
    EXPECT_EQ(dm_draw(d, nullptr, nullptr), 0);
    dm_close(d);
    EXPECT_EQ(log.text(),
              "open called\ndrawBegin called\nloadMatrix called\ndrawVList called\n"
              "drawEnd called\nfreeDList called\ngetDisplayImage called (flip: 1, alpha: 0)\n"
              "getBound called\ndraw called\nclose called\n");
    zv_vlist_cleanup(&head);
    zv_vlist_cleanup(&free_list);
}

// The empty log shows that both refusals happen before "open called" is written.
TEST(TextDisplay, NegativeCountOrNoVectorOpensNothing) {
    const char *argv[] = {"txt", nullptr};
    LogCapture log;
    EXPECT_EQ(open_txt(-1, argv), nullptr);
    EXPECT_EQ(open_txt(0, nullptr), nullptr);
    EXPECT_EQ(log.text(), "");
}

TEST(TextDisplay, DebugFramebufferIsRegistered) {
    // Keeps whatever the framebuffer prints to stderr out of the test output; the captured text is
    // dropped without being checked.
    testing::internal::CaptureStderr();
    struct fb *f = fb_open("/dev/debug", 16, 16);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(fb_gettype(f), "Debugging Interface");
    fb_close(f);
    testing::internal::GetCapturedStderr();
}

}  // namespace
