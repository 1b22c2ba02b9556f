// The debug framebuffer: logs every call with its arguments and answers like the null one. The
// digits of its device name ("/dev/debug5") become its debug bits: 1 also logs the paged I/O,
// 2 lists colour-map entries, 4 lists pixel values.

#include <display/fb.h>
#include <zu/bomb.h>

#include <cctype>
#include <cstdio>

#include "fb_private.h"

namespace {

// Implements a framebuffer back-end that logs the calls it gets and reports success without
// storing any pixels. make_debug takes the shared template and replaces its function pointers with
// the functions and lambdas below; the result is debug_impl, which debug_interface exposes.
// Opening sets the size and the debug bits in the instance, and the write and colour-map functions
// test those bits later to decide whether to list values. View and cursor calls are logged and
// then handed to the fb_sim helpers. P removes const so that a pointer to read-only data can be
// passed for a %p argument.
void *P(const void *p) { return const_cast<void *>(p); }

// A width or height below 1 leaves the value already in the instance, so a caller may pass 0 to
// accept the current size.
int debug_open(struct fb *ifp, const char *file, int width, int height) {
    FB_CK_FB(ifp);
    fb_impl *f = ifp->i;
    if (file)
        fb_log("fb_open(%p, \"%s\", %d, %d)\n", P(ifp), file, width, height);
    else
        fb_log("fb_open(%p, NULL, %d, %d)\n", P(ifp), width, height);
    if (width >= 1) f->width = width;
    if (height >= 1) f->height = height;
    // Cleared first, so that a NULL name or one without digits leaves no bits set from an earlier
    // open.
    f->debug = 0;
    if (file) {
        // The scan stops at the first digit anywhere in the name and sscanf reads on to the first
        // non-digit: "/dev/debug5" gives 5, which is bits 4 and 1. The cast keeps isdigit defined
        // for bytes above 127.
        const char *p = file;
        while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
        if (*p) std::sscanf(p, "%d", &f->debug);
    }
    return 0;
}

int debug_help(struct fb *ifp) {
    FB_CK_FB(ifp);
    fb_describe(debug_interface.i, ifp->i->name);
    fb_log("Useful for Benchmarking/Debugging\n");
    fb_log("Usage: /dev/debug[#]\n"
           "  where # is a optional bit vector from:\n"
           "    1    debug buffered I/O calls\n"
           "    2    show colormap entries in rmap/wmap calls\n"
           "    4    show actual pixel values in read/write calls\n");
    return 0;
}

// Returns the full count as if all pixels had been stored; x and y are logged but not checked
// against the size.
ssize_t debug_write(struct fb *ifp, int x, int y, const unsigned char *pp, size_t count) {
    FB_CK_FB(ifp);
    fb_log("fb_write(%p, %4d, %4d, %p, %ld)\n", P(ifp), x, y, P(pp), static_cast<long>(count));
    // pp is read only when this bit is set: a debug value of 5 lists the pixels, a value of 3 does
    // not, as 3 & 4 is 0.
    if (ifp->i->debug & 4) {
        for (size_t i = 0; i < count; i++) {
            // Four pixels share a line that starts with the index of its first pixel, so with a
            // count of 6 the second line starts at 4.
            if (i % 4 == 0) fb_log("%4zu:", i);
            fb_log("  [%3d, %3d, %3d]", pp[3 * i], pp[3 * i + 1], pp[3 * i + 2]);
            if (i % 4 == 3) fb_log("\n");
        }
        // Ends a line the loop left open: 6 pixels leave two on the last line, while 8 pixels had
        // theirs ended at index 7.
        if (count % 4 != 0) fb_log("\n");
    }
    return static_cast<ssize_t>(count);
}

int debug_wmap(struct fb *ifp, const fb_colormap *cmp) {
    FB_CK_FB(ifp);
    // Returns before the listing below, which reads the entries through cmp.
    if (!cmp) {
        fb_log("fb_wmap(%p, NULL)\n", P(ifp));
        return 0;
    }
    fb_log("fb_wmap(%p, %p)\n", P(ifp), P(cmp));
    if (ifp->i->debug & 2) {
        for (int i = 0; i < 256; i++)
            fb_log("%3d: [ 0x%4lx, 0x%4lx, 0x%4lx ]\n", i, static_cast<unsigned long>(cmp->cm_red[i]),
                   static_cast<unsigned long>(cmp->cm_green[i]),
                   static_cast<unsigned long>(cmp->cm_blue[i]));
    }
    return 0;
}

// The lambdas capture nothing, so they convert to the plain function pointers that fb_impl holds.
fb_impl make_debug() {
    fb_impl t = fb_builtin_template(FB_DEBUG_MAGIC, "Debugging Interface", "/dev/debug");
    t.open = debug_open;
    t.close = [](struct fb *ifp) {
        FB_CK_FB(ifp);
        fb_log("fb_close(%p)\n", P(ifp));
        return 0;
    };
    t.clear = [](struct fb *ifp, unsigned char *pp) {
        FB_CK_FB(ifp);
        if (pp)
            fb_log("fb_clear(x%p, &[%d %d %d])\n", P(ifp), pp[0], pp[1], pp[2]);
        else
            fb_log("fb_clear(%p, NULL)\n", P(ifp));
        return 0;
    };
    t.read = [](struct fb *ifp, int x, int y, unsigned char *pp, size_t count) {
        FB_CK_FB(ifp);
        fb_log("fb_read(%p, %4d, %4d, %p, %zu)\n", P(ifp), x, y, P(pp), count);
        // Claims the full count although pp is not written, so the caller's buffer keeps its old
        // contents.
        return static_cast<ssize_t>(count);
    };
    t.write = debug_write;
    t.rmap = [](struct fb *ifp, fb_colormap *cmp) {
        FB_CK_FB(ifp);
        fb_log("fb_rmap(%p, %p)\n", P(ifp), P(cmp));
        return 0;
    };
    t.wmap = debug_wmap;
    t.view = [](struct fb *ifp, int xc, int yc, int xz, int yz) {
        FB_CK_FB(ifp);
        fb_log("fb_view(%p, %4d, %4d, %4d, %4d)\n", P(ifp), xc, yc, xz, yz);
        return fb_sim_view(ifp, xc, yc, xz, yz);
    };
    t.getview = [](struct fb *ifp, int *xc, int *yc, int *xz, int *yz) {
        FB_CK_FB(ifp);
        fb_log("fb_getview(%p, %p, %p, %p, %p)\n", P(ifp), P(xc), P(yc), P(xz), P(yz));
        // Has to run before the second log line, which prints the values through the caller's
        // pointers; those must therefore not be null.
        fb_sim_getview(ifp, xc, yc, xz, yz);
        fb_log(" <= %d %d %d %d\n", *xc, *yc, *xz, *yz);
        return 0;
    };
    t.setcursor = [](struct fb *ifp, const unsigned char *bits, int xb, int yb, int xo, int yo) {
        FB_CK_FB(ifp);
        fb_log("fb_setcursor(%p, %p, %d, %d, %d, %d)\n", P(ifp), P(bits), xb, yb, xo, yo);
        return 0;
    };
    t.cursor = [](struct fb *ifp, int mode, int x, int y) {
        FB_CK_FB(ifp);
        fb_log("fb_cursor(%p, %d, %4d, %4d)\n", P(ifp), mode, x, y);
        return fb_sim_cursor(ifp, mode, x, y);
    };
    t.getcursor = [](struct fb *ifp, int *mode, int *x, int *y) {
        FB_CK_FB(ifp);
        fb_log("fb_getcursor(%p, %p, %p, %p)\n", P(ifp), P(mode), P(x), P(y));
        // As in getview, the values must be filled in before they are logged.
        fb_sim_getcursor(ifp, mode, x, y);
        fb_log(" <= %d %d %d\n", *mode, *x, *y);
        return 0;
    };
    t.readrect = [](struct fb *ifp, int xmin, int ymin, int w, int h, unsigned char *pp) {
        FB_CK_FB(ifp);
        fb_log("fb_readrect(%p, (%4d, %4d), %4d, %4d, %p)\n", P(ifp), xmin, ymin, w, h, P(pp));
        // The rectangle functions answer with the number of pixels asked for: 4 by 3 gives 12.
        return w * h;
    };
    t.writerect = [](struct fb *ifp, int xmin, int ymin, int w, int h, const unsigned char *pp) {
        FB_CK_FB(ifp);
        fb_log("fb_writerect(%p, %4d, %4d, %4d, %4d, %p)\n", P(ifp), xmin, ymin, w, h, P(pp));
        return w * h;
    };
    t.bwreadrect = [](struct fb *ifp, int xmin, int ymin, int w, int h, unsigned char *pp) {
        FB_CK_FB(ifp);
        fb_log("fb_bwreadrect(%p, (%4d, %4d), %4d, %4d, %p)\n", P(ifp), xmin, ymin, w, h, P(pp));
        return w * h;
    };
    t.bwwriterect = [](struct fb *ifp, int xmin, int ymin, int w, int h,
                       const unsigned char *pp) {
        FB_CK_FB(ifp);
        fb_log("fb_bwwriterect(%p, %4d, %4d, %4d, %4d, %p)\n", P(ifp), xmin, ymin, w, h, P(pp));
        return w * h;
    };
    t.poll = [](struct fb *ifp) {
        FB_CK_FB(ifp);
        fb_log("fb_poll(%p)\n", P(ifp));
        return 0;
    };
    t.flush = [](struct fb *ifp) {
        FB_CK_FB(ifp);
        fb_log("if_flush(%p)\n", P(ifp));
        return 0;
    };
    t.free = [](struct fb *ifp) {
        FB_CK_FB(ifp);
        fb_log("fb_free(%p)\n", P(ifp));
        return 0;
    };
    t.help = debug_help;
    return t;
}

fb_impl debug_impl = make_debug();

}  // namespace

// The one name here with external linkage; debug_help also uses it to describe the interface.
struct fb debug_interface = {&debug_impl};
