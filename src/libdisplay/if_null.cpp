// The null framebuffer: accepts everything, stores nothing; useful for benchmarks and tests.

#include <display/fb.h>
#include <zu/bomb.h>

#include "fb_private.h"

namespace {

// Provides a framebuffer back-end that accepts calls and discards their data. make_null fills the
// shared template with small functions: pixel transfers return the amount asked for, most others
// return the result of fb_null. Opening stores a positive width or height and keeps the instance's
// value otherwise.
int null_open(struct fb *ifp, const char *, int width, int height) {
    FB_CK_FB(ifp);
    if (width > 0) ifp->i->width = width;
    if (height > 0) ifp->i->height = height;
    return 0;
}

// Gives close, poll, flush and free one shared function.
int null_ok(struct fb *ifp) { return fb_null(ifp); }

fb_impl make_null() {
    fb_impl t = fb_builtin_template(FB_NULL_MAGIC, "Null Device", "/dev/null");
    t.open = null_open;
    t.close = null_ok;
    t.clear = [](struct fb *ifp, unsigned char *) { return fb_null(ifp); };
    // Reports a full read without writing to the buffer, so the caller's bytes stay as they were.
    t.read = [](struct fb *, int, int, unsigned char *, size_t count) {
        return static_cast<ssize_t>(count);
    };
    t.write = [](struct fb *, int, int, const unsigned char *, size_t count) {
        return static_cast<ssize_t>(count);
    };
    t.rmap = [](struct fb *ifp, fb_colormap *) { return fb_null(ifp); };
    t.wmap = [](struct fb *ifp, const fb_colormap *) { return fb_null(ifp); };
    t.view = [](struct fb *ifp, int, int, int, int) { return fb_null(ifp); };
    // The output integers are not set; a caller that uses them must initialise them first.
    t.getview = [](struct fb *ifp, int *, int *, int *, int *) { return fb_null(ifp); };
    t.setcursor = fb_null_setcursor;
    t.cursor = [](struct fb *ifp, int, int, int) { return fb_null(ifp); };
    t.getcursor = [](struct fb *ifp, int *, int *, int *) { return fb_null(ifp); };
    // Rectangles count as completely transferred: 4 by 3 returns 12.
    t.readrect = [](struct fb *, int, int, int w, int h, unsigned char *) { return w * h; };
    t.writerect = [](struct fb *, int, int, int w, int h, const unsigned char *) { return w * h; };
    t.bwreadrect = [](struct fb *, int, int, int w, int h, unsigned char *) { return w * h; };
    t.bwwriterect = [](struct fb *, int, int, int w, int h, const unsigned char *) {
        return w * h;
    };
    t.poll = null_ok;
    t.flush = null_ok;
    t.free = null_ok;
    t.help = [](struct fb *ifp) {
        fb_describe(null_interface.i, ifp->i->name);
        fb_log("Useful for Benchmarking/Debugging\n");
        return 0;
    };
    return t;
}

fb_impl null_impl = make_null();

}  // namespace

// Makes the instance visible outside the unnamed namespace.
struct fb null_interface = {&null_impl};
