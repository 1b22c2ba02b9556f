// Paged pixel I/O and the emulated rectangle, single-channel, view and cursor operations,
// watched through a framebuffer whose read and write slots record their calls.

#include <gtest/gtest.h>

#include <display/fb.h>

#include <climits>
#include <string>
#include <vector>

#include "display_fixture.h"

using namespace display_test;

namespace {

// One call as it was requested. It is recorded before the outcome is known, so refused and short
// transfers appear too, with the count asked for and not the count moved.
struct Transfer {
    char kind;  // 'r' or 'w'
    int x, y;
    size_t count;
};

// A memory framebuffer whose read and write are watched.
class Watched {
  public:
    // The original calls are saved before they are replaced, so that the hooks can pass on to
    // them. The open is not checked, so the size must be one the memory device accepts.
    explicit Watched(int w, int h) : f_(fb_open("/dev/mem", w, h)) {
        mem_read_ = f_->i->read;
        mem_write_ = f_->i->write;
        // The slots are plain function pointers and their lambdas cannot capture this, so they
        // find the object through a static pointer. The newest Watched therefore receives the
        // calls of all watched framebuffers, and a test with two must finish its transfers on the
        // first before making the second.
        current_ = this;
        f_->i->read = [](struct fb *f, int x, int y, unsigned char *p, size_t n) {
            current_->log_.push_back({'r', x, y, n});
            return current_->mem_read_(f, x, y, p, n);
        };
        f_->i->write = [](struct fb *f, int x, int y, const unsigned char *p, size_t n) {
            current_->log_.push_back({'w', x, y, n});
            // A simulated failure is logged but leaves the memory untouched, so a pixel seen there
            // later must come from a successful retry.
            return current_->fail_writes_ ? ssize_t(-1) : current_->mem_write_(f, x, y, p, n);
        };
    }
    // The hooks are still installed here. Any transfer the close makes goes through them, which
    // works because the members outlive the destructor body.
    ~Watched() { fb_close(f_); }
    struct fb *fb() { return f_; }
    std::vector<Transfer> &log() { return log_; }
    void fail_writes(bool on) { fail_writes_ = on; }

  private:
    struct fb *f_;
    // Takes the exact type of the table's slot, so the saved pointer follows any change of its
    // signature.
    decltype(fb_impl::read) mem_read_;
    decltype(fb_impl::write) mem_write_;
    std::vector<Transfer> log_;
    bool fail_writes_ = false;
    static inline Watched *current_ = nullptr;
};

int count(const std::vector<Transfer> &log, char kind) {
    int n = 0;
    for (const Transfer &t : log) n += t.kind == kind;
    return n;
}

}  // namespace

TEST(FbPaged, PageSizeFollowsTheWidth) {
    struct Case {
        int w, h;
        int64_t page;
    };
    // A page holds whole scanlines. At a width of 512 that is 42 rows, 42 * 512 = 21504, as a 43rd
    // would make 22016 and no longer fit. At 8192 two rows give 16384, since three would need
    // 24576. Small images fit entirely: 100 * 100 = 10000.
    const Case cases[] = {{512, 512, 21504}, {100, 100, 10000}, {1, 8, 8}, {8192, 4, 16384}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        struct fb *f = fb_open("/dev/mem", c.w, c.h);
        ASSERT_EQ(fb_ioinit(f), 0);
        EXPECT_EQ(fb_get_pagebuffer_pixel_size(f), c.page);
        fb_close(f);
    }
    // Wider than a page: one scanline a page.
    struct fb *f = fb_open("/dev/null", 30000, 2);
    ASSERT_EQ(fb_ioinit(f), 0);
    // The page grows to one row of 30000 and does not take in the second.
    EXPECT_EQ(fb_get_pagebuffer_pixel_size(f), 30000);
    fb_close(f);
}

TEST(FbPaged, WritingAPageWritesItBackOnce) {
    Watched w(512, 512);
    ASSERT_EQ(fb_ioinit(w.fb()), 0);
    unsigned char px[3] = {10, 20, 30};
    // Fills exactly the first page, 42 rows of 512. The write-back comes from completing the page,
    // as there is no flush or seek here.
    for (int k = 0; k < 21504; k++) ASSERT_EQ(fb_wpixel(w.fb(), px), 0);
    EXPECT_EQ(count(w.log(), 'w'), 1);
    EXPECT_EQ(w.log().back().count, 21504u);
    int x = -1, y = -1;
    fb_tell(w.fb(), &x, &y);
    EXPECT_EQ(x, 0);
    // The position has moved to the start of the next page: 21504 / 512 is row 42, column 0.
    EXPECT_EQ(y, 42);
    unsigned char back[3] = {};
    // Reads the last pixel of the page, column 511 of row 41, back from the device to show that
    // the data arrived there.
    EXPECT_EQ(fb_read(w.fb(), 511, 41, back, 1), 1);
    EXPECT_EQ(back[2], 30);
}

TEST(FbPaged, LastPageMovesOnlyItsScanlines) {
    Watched w(512, 512);
    ASSERT_EQ(fb_ioinit(w.fb()), 0);
    // Row 511 lies in page 12, as 511 / 42 is 12 with 7 left over. That page starts at row 12 * 42
    // = 504, and just 8 rows remain below it, so 512 * 8 pixels are moved instead of a full 21504.
    ASSERT_EQ(fb_seek(w.fb(), 3, 511), 0);
    EXPECT_EQ(w.log().back().kind, 'r');
    EXPECT_EQ(w.log().back().y, 12 * 42);
    EXPECT_EQ(w.log().back().count, 512u * 8);
    unsigned char px[3] = {1, 2, 3};
    ASSERT_EQ(fb_wpixel(w.fb(), px), 0);
    // The pixel written above sits in the page buffer, and the flush sends the whole short page to
    // the device.
    ASSERT_EQ(fb_flush(w.fb()), 0);
    EXPECT_EQ(w.log().back().kind, 'w');
    EXPECT_EQ(w.log().back().count, 512u * 8);
    unsigned char got[3] = {};
    // Writing a pixel advanced the position, so a new seek is needed before reading the same one.
    ASSERT_EQ(fb_seek(w.fb(), 3, 511), 0);
    ASSERT_EQ(fb_rpixel(w.fb(), got), 0);
    EXPECT_EQ(got[1], 2);
}

TEST(FbPaged, SeekChecksTheAddressAndWritesDirtyPages) {
    Watched w(100, 100);
    ASSERT_EQ(fb_ioinit(w.fb()), 0);
    // Column 100 is one past the end. The pair -1, 5 shows that each coordinate is checked by
    // itself: as a linear address it would be 5 * 100 - 1 = 499, which lies inside the image.
    for (auto [x, y] : {std::pair{100, 0}, std::pair{0, -1}, std::pair{-1, 5}}) {
        StderrCapture err;
        EXPECT_EQ(fb_seek(w.fb(), x, y), -1);
        EXPECT_EQ(err.text(), "fb_seek: illegal address <" + std::to_string(x) + ", " +
                                  std::to_string(y) + ">.\n");
    }
    // A dirty page whose write-back fails stays dirty.
    Watched big(512, 512);
    ASSERT_EQ(fb_ioinit(big.fb()), 0);
    unsigned char px[3] = {9, 9, 9};
    ASSERT_EQ(fb_wpixel(big.fb(), px), 0);
    big.fail_writes(true);
    // The seek has to save page 0 before it can load another. When that write fails it returns -1
    // and keeps the dirty mark, so the repeated seek below writes the page again and the pixel is
    // not lost.
    EXPECT_EQ(fb_seek(big.fb(), 0, 300), -1);
    EXPECT_EQ(big.fb()->i->page_dirty, 1);
    big.fail_writes(false);
    EXPECT_EQ(fb_seek(big.fb(), 0, 300), 0);
    EXPECT_EQ(big.fb()->i->page_dirty, 0);
    unsigned char got[3] = {};
    fb_read(big.fb(), 0, 0, got, 1);
    EXPECT_EQ(got[0], 9);
}

TEST(FbPaged, DebugBitLogsThePagedCalls) {
    StderrCapture err;
    struct fb *f = fb_open("/dev/debug1", 4, 4);
    fb_ioinit(f);
    fb_seek(f, 1, 1);
    fb_flush(f);
    // The text is copied out before the second capture begins, and that one takes whatever the
    // close prints.
    const std::string text = err.text();
    EXPECT_NE(text.find("fb_ioinit("), std::string::npos) << text;
    EXPECT_NE(text.find("fb_seek("), std::string::npos);
    EXPECT_NE(text.find(", 1, 1)\n"), std::string::npos);
    // The flush shows up under the name of the internal page flush it goes through.
    EXPECT_NE(text.find("_fb_pgflush("), std::string::npos);
    StderrCapture quiet;
    fb_close(f);
}

TEST(FbSim, RectanglesClipAndStep) {
    Watched w(40, 4);
    std::vector<unsigned char> src(20 * 2 * 3);
    for (size_t k = 0; k < src.size(); k++) src[k] = static_cast<unsigned char>(k);
    // Ten pixels fit at x = 30; the source still steps by the full width of 20.
    EXPECT_EQ(fb_sim_writerect(w.fb(), 30, 0, 20, 2, src.data()), 20);
    // Checked before the fb_read below, which would add its own entry to the log.
    ASSERT_EQ(w.log().size(), 2u);
    EXPECT_EQ(w.log()[0].count, 10u);
    unsigned char row1[3] = {};
    fb_read(w.fb(), 30, 1, row1, 1);
    // Row 1 of the source begins at byte 20 * 3 = 60. Stepping by the clipped width would have
    // taken byte 30. The 120 source bytes all differ, so a wrong offset is noticed.
    EXPECT_EQ(row1[0], src[20 * 3]);
    EXPECT_EQ(fb_sim_writerect(w.fb(), 0, 0, 5, 0, src.data()), 0);

    std::vector<unsigned char> out(10 * 2 * 3);
    EXPECT_EQ(fb_sim_readrect(w.fb(), 30, 0, 10, 2, out.data()), 20);
    // The output is packed by the requested width of 10, so its second row begins at byte 30.
    EXPECT_EQ(out[30], src[60]);
    {
        StderrCapture err;
        // Reading does not clip as writing does. From column 35 all 10 pixels are requested, 5
        // exist before the edge at 40, and the short row ends the call with the pixels obtained so
        // far.
        EXPECT_EQ(fb_sim_readrect(w.fb(), 35, 3, 10, 2, out.data()), 5);
        EXPECT_EQ(err.text(), "fb_sim_readrect() y=3, read of 10 got 5 pixels, aborting\n");
    }
    {
        StderrCapture err;
        EXPECT_EQ(fb_sim_readrect(w.fb(), 0, 9, 1, 1, out.data()), 0);
        EXPECT_EQ(err.text(), "fb_sim_readrect() y=9 unexpected EOF\n");
    }
}

// Rectangles reaching past the int range stop at the first refused row instead of wrapping.
TEST(FbSim, RectanglesAtTheEndOfTheIntRange) {
    Watched w(8, 2);
    std::vector<unsigned char> pix(8 * 3 * 4);
    // Four rows from INT_MAX - 1 would pass INT_MAX at the third, and signed overflow is
    // undefined. Stopping at the refused first row means those row numbers are never used.
    EXPECT_LE(fb_sim_writerect(w.fb(), 0, INT_MAX - 1, 8, 4, pix.data()), 0);
    EXPECT_LE(fb_sim_writerect(w.fb(), INT_MAX - 1, 0, 8, 1, pix.data()), 0);
    EXPECT_LE(fb_sim_readrect(w.fb(), 0, INT_MAX - 1, 8, 4, pix.data()), 0);
    EXPECT_LE(fb_sim_bwwriterect(w.fb(), 0, INT_MAX - 1, 8, 4, pix.data()), 0);
    EXPECT_LE(fb_sim_bwreadrect(w.fb(), 0, INT_MAX - 1, 8, 4, pix.data()), 0);
    // One refused row each, never a wrapped-around row.
    for (const Transfer &t : w.log()) EXPECT_TRUE(t.y >= INT_MAX - 1 || t.x >= INT_MAX - 1);
    EXPECT_LE(w.log().size(), 5u);
}

TEST(FbSim, SingleChannelRectangles) {
    Watched w(8, 2);
    const unsigned char grey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(fb_sim_bwwriterect(w.fb(), 4, 0, 4, 2, grey), 8);
    unsigned char px[3];
    fb_read(w.fb(), 5, 1, px, 1);
    // Each grey value is copied to all three channels. Pixel 5, 1 is the second in the second row
    // of four, which is grey[4 + 1] = 6.
    EXPECT_EQ(px[0], 6);
    EXPECT_EQ(px[1], 6);
    EXPECT_EQ(px[2], 6);
    unsigned char green[8] = {};
    EXPECT_EQ(fb_sim_bwreadrect(w.fb(), 4, 0, 4, 2, green), 8);
    EXPECT_EQ(green[7], 8);
    StderrCapture err;
    std::vector<unsigned char> wide(24577);
    // One pixel wider than the internal buffer of 24576. The result is the limit negated, while
    // the message names the requested width. The width is refused as given and not first clipped
    // to the 8 columns of the framebuffer.
    EXPECT_EQ(fb_sim_bwwriterect(w.fb(), 0, 0, 24577, 1, wide.data()), -24576);
    EXPECT_EQ(fb_sim_bwreadrect(w.fb(), 0, 0, 24577, 1, wide.data()), -24576);
    EXPECT_EQ(err.text(),
              "fb_sim_bwwriterect() width of 24577 exceeds internal buffer, aborting\n"
              "fb_sim_bwreadrect() width of 24577 exceeds internal buffer, aborting\n");
}

TEST(FbSim, ViewCursorWindowAndZoom) {
    struct fb *f = fb_open("/dev/mem", 16, 16);
    int xc, yc, xz, yz;
    fb_sim_getview(f, &xc, &yc, &xz, &yz);
    // The starting centre does not follow the size: half of 16 would be 8. It must be read before
    // fb_window and fb_zoom replace it.
    EXPECT_EQ(xc, 256);
    EXPECT_EQ(xz, 1);
    fb_window(f, 3, 4);
    fb_zoom(f, 2, 5);
    // Window and zoom are set by separate calls but read back together, so neither may disturb the
    // other's half.
    fb_getview(f, &xc, &yc, &xz, &yz);
    EXPECT_EQ(xc, 3);
    EXPECT_EQ(yc, 4);
    EXPECT_EQ(xz, 2);
    EXPECT_EQ(yz, 5);
    fb_cursor(f, 1, 7, 8);
    int mode, x, y;
    fb_getcursor(f, &mode, &x, &y);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(y, 8);
    // The memory device accepts these calls and reports 0, as does fb_window without a
    // framebuffer.
    EXPECT_EQ(fb_reset(f), 0);
    EXPECT_EQ(fb_viewport(f, 0, 0, 1, 1), 0);
    EXPECT_EQ(fb_scursor(f, 0, 0, 0), 0);
    EXPECT_EQ(fb_window(nullptr, 1, 1), 0);
    fb_close(f);
}
