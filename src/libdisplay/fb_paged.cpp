// Paged pixel I/O over any framebuffer's read and write slots, and the emulated rectangle,
// single-channel, view and cursor operations that back-ends without native ones use.

#include <display/fb.h>
#include <zu/bomb.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "fb_private.h"

namespace {

// Pixels a page holds at most; a wider scanline makes a page of one scanline.
constexpr int64_t kPagePixels = 21504;
// Pixels of the scratch scanline of the single-channel forms.
constexpr int kScratchPixels = 24576;

inline fb_impl *I(struct fb *ifp) { return ifp->i; }

// Scanlines a page of the framebuffer holds.
int64_t page_lines(const fb_impl *f) { return f->page_pixels / f->width; }

// Moves page n between the buffer and the framebuffer; only the image's own scanlines move.
ssize_t page_transfer(struct fb *ifp, int64_t n, bool write) {
    // A 512 x 512 framebuffer has pages of 42 scanlines. Page 12 starts at y = 504, so count is
    // 512 * min(42, 8) = 4096 pixels; a full page of 21504 would run past the last scanline.
    fb_impl *f = I(ifp);
    const int64_t lines = page_lines(f);
    const int64_t y = n * lines;
    const int64_t count = f->width * std::min<int64_t>(lines, f->height - y);
    if (write) return f->write(ifp, 0, static_cast<int>(y), f->page_base, count);
    return f->read(ifp, 0, static_cast<int>(y), f->page_base, count);
}

// Makes the page of page_pos the loaded one; negative when it cannot be read.
int load_current_page(struct fb *ifp) {
    // page_cur goes to the start of the page, not to page_pos. That suits pixel_step, which loads
    // a page when page_pos is its first pixel; fb_seek sets page_cur itself afterwards.
    fb_impl *f = I(ifp);
    f->page_cur = f->page_base;
    f->page_number = static_cast<int>(f->page_pos / f->page_pixels);
    f->page_dirty = 0;
    return page_transfer(ifp, f->page_number, false) < 0 ? -1 : 0;
}

}  // namespace

// Only a successful write clears page_dirty here, so after a failed one the page stays dirty and a
// later call tries again.
int fb_page_writeback(struct fb *ifp) {
    fb_impl *f = I(ifp);
    if (!f->page_dirty) return 0;
    if (f->page_number < 0 || !f->page_base) {
        f->page_dirty = 0;
        return 0;
    }
    const ssize_t ret = page_transfer(ifp, f->page_number, true);
    if (ret < 0) return static_cast<int>(ret);
    f->page_dirty = 0;
    return 0;
}

extern "C" {

// Resets the position to pixel 0 with no page loaded; pixels are read only when one is wanted. The
// buffer is allocated once and kept by later calls, so page_pixels keeps the value worked out at
// that time. Returns -1 for a size that is not positive or when the allocation fails.
int fb_ioinit(struct fb *ifp) {
    fb_impl *f = I(ifp);
    if (f->debug & 1) fb_log("fb_ioinit(%p)\n", static_cast<void *>(ifp));
    f->page_number = -1;
    f->page_pos = 0;
    if (!f->page_base) {
        if (f->width <= 0 || f->height <= 0) return -1;
        // Pages hold whole scanlines: width 1000 gives 21 lines and 21000 pixels, while width
        // 30000 gives 0, raised to 1, and a page of 30000 pixels. The bound on the next line keeps
        // the page of a small image to width * height pixels.
        const int64_t lines = std::max<int64_t>(1, kPagePixels / f->width);
        f->page_pixels = std::min<int64_t>(f->width * lines, int64_t{f->width} * f->height);
        const size_t bytes = static_cast<size_t>(f->page_pixels) * 3;
        f->page_base = static_cast<unsigned char *>(std::malloc(bytes));
        if (!f->page_base) {
            fb_log("\"%s\"(%d) : allocation of %lu bytes failed.\n", __FILE__, __LINE__,
                   static_cast<unsigned long>(bytes));
            return -1;
        }
    }
    f->page_cur = f->page_base;
    // This is the end of a full page. A shorter last page does not reach it, so pixels written
    // there stay in the buffer until fb_seek leaves the page or fb_page_writeback runs.
    f->page_end = f->page_base + f->page_pixels * 3;
    return 0;
}

// Moves the pixel position and changes pages only when the target lies outside the loaded one. A
// dirty page has to be written before load_current_page reads into the same buffer, or its changes
// would be overwritten.
int fb_seek(struct fb *ifp, int x, int y) {
    fb_impl *f = I(ifp);
    if (f->debug & 1) fb_log("fb_seek(%p, %d, %d)\n", static_cast<void *>(ifp), x, y);
    if (x < 0 || y < 0 || x >= f->width || y >= f->height) {
        fb_log("fb_seek: illegal address <%d, %d>.\n", x, y);
        return -1;
    }
    // The page arithmetic below divides by page_pixels, which fb_ioinit sets together with the
    // buffer.
    if (!f->page_base && fb_ioinit(ifp) < 0) return -1;
    // On a framebuffer 512 wide, <100, 100> is pixel 51300. With pages of 21504 pixels it lies in
    // page 2, which covers 43008 to 64511, at pixel 8292 of the buffer, so page_cur ends up 24876
    // bytes in.
    const int64_t p = int64_t{y} * f->width + x;
    if (f->page_number < 0 || p < f->page_number * f->page_pixels ||
        p >= (f->page_number + 1) * f->page_pixels) {
        if (f->page_number >= 0 && f->page_dirty && page_transfer(ifp, f->page_number, true) == -1)
            return -1;
        // load_current_page picks the page from page_pos, so the position must be set before the
        // call.
        f->page_pos = p;
        if (load_current_page(ifp) < 0) return -1;
    }
    f->page_pos = p;
    f->page_cur = f->page_base + (p % f->page_pixels) * 3;
    return 0;
}

// Both pointers must be valid. After the last pixel of the image the position is width * height,
// which comes out as x = 0, y = height.
int fb_tell(struct fb *ifp, int *xp, int *yp) {
    fb_impl *f = I(ifp);
    if (f->width <= 0) {
        *xp = *yp = 0;
        return 0;
    }
    *xp = static_cast<int>(f->page_pos % f->width);
    *yp = static_cast<int>(f->page_pos / f->width);
    return 0;
}

// One pixel moves between the caller and the page; at the page's end the page is written back
// and dropped.
static int pixel_step(struct fb *ifp, unsigned char *pixelp, bool write) {
    fb_impl *f = I(ifp);
    // The buffer must already exist, through fb_ioinit or fb_seek; this function does not create
    // it.
    if (!f->page_base) return -1;
    if (f->page_pos >= int64_t{f->width} * f->height) return -1;
    // After a page was dropped at its end, page_pos is already the first pixel of the next page,
    // so the load leaves page_cur in the right place too.
    if (f->page_number < 0 && load_current_page(ifp) < 0) return -1;
    if (write) {
        std::memcpy(f->page_cur, pixelp, 3);
        f->page_dirty = 1;
    } else {
        std::memcpy(pixelp, f->page_cur, 3);
    }
    f->page_cur += 3;
    f->page_pos++;
    if (f->page_cur >= f->page_end) {
        if (f->page_number >= 0 && page_transfer(ifp, f->page_number, true) < 0) return -1;
        f->page_dirty = 0;
        // With no page loaded, the next one is read only when another pixel is wanted, so a run
        // that ends exactly here does not touch the page after it.
        f->page_number = -1;
    }
    return 0;
}

int fb_wpixel(struct fb *ifp, unsigned char *pixelp) { return pixel_step(ifp, pixelp, true); }

int fb_rpixel(struct fb *ifp, unsigned char *pixelp) { return pixel_step(ifp, pixelp, false); }

// The buffered page goes out before the back-end's flush slot runs, so that flush comes after the
// pixels; a null slot is skipped.
int fb_flush(struct fb *ifp) {
    fb_impl *f = I(ifp);
    if (f->debug & 1) fb_log("_fb_pgflush(%p)\n", static_cast<void *>(ifp));
    fb_page_writeback(ifp);
    if (f->flush && f->flush(ifp) < 0) return -1;
    return 0;
}

// Goes row by row from ymin and returns the pixels read so far when a row fails or comes up short;
// a failure in the first row therefore gives 0, not a negative value.
int fb_sim_readrect(struct fb *ifp, int xmin, int ymin, int width, int height,
                    unsigned char *pp) {
    int got = 0;
    // The rows' end is counted in 64 bits: ymin + height may pass the int range.
    const long long yend = static_cast<long long>(ymin) + height;
    for (long long yy = ymin; yy < yend; yy++) {
        const int y = static_cast<int>(yy);
        // A negative width becomes a request for 0 pixels, since the cast to size_t would
        // otherwise make it huge.
        const ssize_t n = fb_read(ifp, xmin, y, pp, static_cast<size_t>(std::max(width, 0)));
        if (n < 0) {
            fb_log("fb_sim_readrect() y=%d unexpected EOF\n", y);
            break;
        }
        got += static_cast<int>(n);
        if (n != width) {
            fb_log("fb_sim_readrect() y=%d, read of %d got %d pixels, aborting\n", y, width,
                   static_cast<int>(n));
            break;
        }
        pp += static_cast<size_t>(width) * 3;
    }
    return got;
}

// Pixels of a scanline that fit inside the framebuffer from xmin.
static int clipped_run(struct fb *ifp, int xmin, int width) {
    // On a framebuffer 512 wide, xmin = 500 and width = 20 give 12. Only the right edge cuts the
    // run; an xmin of 600 gives -88, which the callers turn into a write of 0 pixels.
    const long long run = static_cast<long long>(xmin) + width > I(ifp)->width
                              ? static_cast<long long>(I(ifp)->width) - xmin
                              : width;
    return static_cast<int>(std::clamp<long long>(run, INT_MIN, INT_MAX));
}

// The end of the rows ymin .. ymin + height, counted in 64 bits.
static long long rows_end(int ymin, int height) { return static_cast<long long>(ymin) + height; }

int fb_sim_writerect(struct fb *ifp, int xmin, int ymin, int width, int height,
                     const unsigned char *pp) {
    const int n = clipped_run(ifp, xmin, width);
    int sum = 0;
    for (long long yy = ymin; yy < rows_end(ymin, height); yy++) {
        const int y = static_cast<int>(yy);
        const ssize_t ret = fb_write(ifp, xmin, y, pp, static_cast<size_t>(std::max(n, 0)));
        sum += static_cast<int>(ret);
        // The comparison is with the clipped length, so a row cut at the right edge still counts
        // as complete.
        if (ret != n) break;
        // The source advances by the full width, because the caller's rows include the pixels that
        // were cut off.
        pp += static_cast<size_t>(width) * 3;
    }
    return sum;
}

int fb_sim_bwreadrect(struct fb *ifp, int xmin, int ymin, int width, int height,
                      unsigned char *pp) {
    // A row has to fit the scratch scanline; the refusal returns -24576, not -1.
    if (width > kScratchPixels) {
        fb_log("fb_sim_bwreadrect() width of %d exceeds internal buffer, aborting\n", width);
        return -kScratchPixels;
    }
    // Each thread has its own scanline, which keeps 73728 bytes off the stack and lets threads
    // read without sharing it.
    thread_local unsigned char scan[kScratchPixels * 3];
    int sum = 0;
    for (long long yy = ymin; yy < rows_end(ymin, height); yy++) {
        const int y = static_cast<int>(yy);
        const ssize_t got = fb_read(ifp, xmin, y, scan, static_cast<size_t>(std::max(width, 0)));
        // The middle byte of each pixel serves as the single channel.
        for (int x = 0; x < width; x++) pp[x] = scan[3 * x + 1];
        pp += width;
        sum += static_cast<int>(got);
        if (got != width) break;
    }
    return sum;
}

int fb_sim_bwwriterect(struct fb *ifp, int xmin, int ymin, int width, int height,
                       const unsigned char *pp) {
    if (width > kScratchPixels) {
        fb_log("fb_sim_bwwriterect() width of %d exceeds internal buffer, aborting\n", width);
        return -kScratchPixels;
    }
    thread_local unsigned char scan[kScratchPixels * 3];
    const int n = clipped_run(ifp, xmin, width);
    int sum = 0;
    for (long long yy = ymin; yy < rows_end(ymin, height); yy++) {
        const int y = static_cast<int>(yy);
        // A value of 200 becomes the pixel 200, 200, 200. The whole row is widened, even the part
        // that clipped_run cuts off.
        for (int x = 0; x < width; x++) scan[3 * x] = scan[3 * x + 1] = scan[3 * x + 2] = pp[x];
        const ssize_t ret = fb_write(ifp, xmin, y, scan, static_cast<size_t>(std::max(n, 0)));
        pp += width;
        sum += static_cast<int>(ret);
        if (ret != n) break;
    }
    return sum;
}

// Only records the view, for fb_sim_getview to hand back; no pixel is drawn or moved.
int fb_sim_view(struct fb *ifp, int xcenter, int ycenter, int xzoom, int yzoom) {
    FB_CK_FB(ifp);
    I(ifp)->xcenter = xcenter;
    I(ifp)->ycenter = ycenter;
    I(ifp)->xzoom = xzoom;
    I(ifp)->yzoom = yzoom;
    return 0;
}

int fb_sim_getview(struct fb *ifp, int *xcenter, int *ycenter, int *xzoom, int *yzoom) {
    FB_CK_FB(ifp);
    *xcenter = I(ifp)->xcenter;
    *ycenter = I(ifp)->ycenter;
    *xzoom = I(ifp)->xzoom;
    *yzoom = I(ifp)->yzoom;
    return 0;
}

// Like the view, the cursor is only stored here; nothing is drawn at its position.
int fb_sim_cursor(struct fb *ifp, int mode, int x, int y) {
    FB_CK_FB(ifp);
    I(ifp)->cursor_mode = mode;
    I(ifp)->cursor_x = x;
    I(ifp)->cursor_y = y;
    return 0;
}

int fb_sim_getcursor(struct fb *ifp, int *mode, int *x, int *y) {
    FB_CK_FB(ifp);
    *mode = I(ifp)->cursor_mode;
    *x = I(ifp)->cursor_x;
    *y = I(ifp)->cursor_y;
    return 0;
}

int fb_window(struct fb *ifp, int x, int y) {
    // Null must be caught before FB_CK_FB, which treats it as a bad framebuffer and ends the
    // process.
    if (!ifp) return 0;
    FB_CK_FB(ifp);
    // The recorded view is the starting value, so whatever fb_getview leaves unset still holds a
    // usable number.
    int xc = I(ifp)->xcenter, yc = I(ifp)->ycenter, xz = I(ifp)->xzoom, yz = I(ifp)->yzoom;
    fb_getview(ifp, &xc, &yc, &xz, &yz);
    return fb_view(ifp, x, y, xz, yz);
}

// Counterpart of fb_window: fb_view takes centre and zoom together, so the current centre is
// fetched first and passed back unchanged.
int fb_zoom(struct fb *ifp, int xzoom, int yzoom) {
    if (!ifp) return 0;
    FB_CK_FB(ifp);
    int xc = I(ifp)->xcenter, yc = I(ifp)->ycenter, xz = I(ifp)->xzoom, yz = I(ifp)->yzoom;
    fb_getview(ifp, &xc, &yc, &xz, &yz);
    return fb_view(ifp, xc, yc, xzoom, yzoom);
}

// No state is kept for reset, viewport or screen cursor: fb_null alone supplies the result, and
// the unnamed arguments are ignored.
int fb_reset(struct fb *ifp) { return fb_null(ifp); }

int fb_viewport(struct fb *ifp, int, int, int, int) { return fb_null(ifp); }

int fb_scursor(struct fb *ifp, int, int, int) { return fb_null(ifp); }

}  // extern "C"
