// The stack framebuffer: fans operations out to up to 31 framebuffers named after "/dev/stack",
// separated by ';' ("/dev/stack /dev/mem; /dev/debug"). Reads go to the first device only.

#include <display/fb.h>
#include <zu/bomb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fb_private.h"

namespace {

// Opening parses the device string, opens each named device through the generic fb_ calls and
// keeps the handles in a null-terminated table hung on private_data. Later operations walk that
// table in order or take its first entry, and return fixed results instead of those of the
// devices. The table exists only between a successful open and the close, so private_data doubles
// as the opened flag.
constexpr int kMaxDevices = 32;   // table size; an empty entry ends the list
// A longer name is cut to this length and still tried; the parser then skips to the next ';', so
// the cut-off tail is not taken as another device.
constexpr size_t kMaxText = 79;   // longest device name taken

struct stack_list {
    struct fb *devs[kMaxDevices];
};

// Needs a non-null private_data; callers test it first.
struct fb **devices(struct fb *ifp) {
    return static_cast<stack_list *>(ifp->i->private_data)->devs;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Runs `op` on every device in order.
template <typename Op>
void each(struct fb *ifp, Op op) {
    // Also covers a closed stack, because stack_close resets the pointer.
    if (!ifp->i->private_data) return;  // never opened
    for (struct fb **d = devices(ifp); *d; ++d) op(*d);
}

// The first device, or null for a stack that was never opened.
struct fb *first(struct fb *ifp) { return ifp->i->private_data ? devices(ifp)[0] : nullptr; }

int stack_open(struct fb *ifp, const char *file, int width, int height) {
    FB_CK_FB(ifp);
    fb_impl *f = ifp->i;
    const char *name = stack_interface.i->name;
    if (!file || std::strncmp(file, name, std::strlen(name)) != 0) {
        fb_log("stack_dopen: Bad device %s\n", file ? file : "(null)");
        return -1;
    }
    // The zero fill from calloc supplies the null entry that ends the walk in each().
    auto *list = static_cast<stack_list *>(std::calloc(1, sizeof(stack_list)));
    if (!list) {
        fb_log("stack_dopen:  stkinfo malloc failed\n");
        return -1;
    }
    // Skips the rest of the first word, so a blank must follow the stack's own name: "/dev/stack
    // /dev/mem" leaves p on the blank, while "/dev/stack;/dev/mem" runs to the end and is
    // rejected.
    const char *p = file;
    while (*p && !is_blank(*p)) ++p;
    if (!*p) {
        fb_log("stack_dopen: No devices specified\n");
        fb_log("Usage: /dev/stack device_one; device_two; ...\n");
        std::free(list);
        return -1;
    }
    // Start from the maximum so that the minimums below can only shrink it: with a large enough
    // maximum, devices 512 and 1024 wide give a stack 512 wide.
    f->width = f->max_width;
    f->height = f->max_height;
    int n = 0;
    // Stops at 31 devices so that the last slot stays null; further names are ignored.
    while (n < kMaxDevices - 1) {
        while (*p && (is_blank(*p) || *p == ';')) ++p;
        if (!*p) break;
        const char *end = p;
        while (*end && *end != ';') ++end;
        // Only leading blanks are dropped; blanks before the ';' stay part of the name.
        const std::string dev(p, std::min<size_t>(static_cast<size_t>(end - p), kMaxText));
        p = end;
        struct fb *d = fb_open(dev.c_str(), width, height);
        // A device that fails to open is left out and the rest are still tried; p has already
        // moved on, so the loop advances.
        if (!d) continue;
        f->width = std::min(f->width, d->i->width);
        f->height = std::min(f->height, d->i->height);
        f->max_width = std::min(f->max_width, d->i->max_width);
        f->max_height = std::min(f->max_height, d->i->max_height);
        list->devs[n++] = d;
    }
    // Reached when no device opened, or when only blanks and separators followed the name.
    if (n == 0) {
        std::free(list);
        return -1;
    }
    // Published last, so a failed open leaves no pointer to the freed table.
    f->private_data = list;
    return 0;
}

int stack_close(struct fb *ifp) {
    FB_CK_FB(ifp);
    if (!ifp->i->private_data) return 0;
    each(ifp, [](struct fb *d) {
        FB_CK_FB(d);
        fb_close(d);
    });
    // The table must outlive the walk, which reads the next entry after each device is closed.
    std::free(ifp->i->private_data);
    ifp->i->private_data = nullptr;
    return 0;
}

int stack_help(struct fb *ifp) {
    FB_CK_FB(ifp);
    fb_log("Device: /dev/stack\n");
    fb_log("Usage: /dev/stack device_one; device_two; ...\n");
    // Numbering starts at 0, which is the device that reads use.
    int n = 0;
    each(ifp, [&n](struct fb *d) {
        fb_log("=== Current stack device #%d ===\n", n++);
        fb_help(d);
    });
    return 0;
}

fb_impl make_stack() {
    fb_impl t = fb_builtin_template(FB_STACK_MAGIC, "Multiple Device Stacker", "/dev/stack");
    t.width = t.height = 4;
    t.xcenter = t.ycenter = 2;
    t.open = stack_open;
    t.close = stack_close;
    t.clear = [](struct fb *ifp, unsigned char *pp) {
        each(ifp, [pp](struct fb *d) { fb_clear(d, pp); });
        return 0;
    };
    t.read = [](struct fb *ifp, int x, int y, unsigned char *pp, size_t count) {
        fb_read(first(ifp), x, y, pp, count);
        return static_cast<ssize_t>(count);
    };
    // Reports the full count whatever the individual devices return.
    t.write = [](struct fb *ifp, int x, int y, const unsigned char *pp, size_t count) {
        each(ifp, [&](struct fb *d) { fb_write(d, x, y, pp, count); });
        return static_cast<ssize_t>(count);
    };
    t.rmap = [](struct fb *ifp, fb_colormap *cmp) {
        fb_rmap(first(ifp), cmp);
        return 0;
    };
    t.wmap = [](struct fb *ifp, const fb_colormap *cmp) {
        each(ifp, [cmp](struct fb *d) { fb_wmap(d, cmp); });
        return 0;
    };
    t.view = [](struct fb *ifp, int xc, int yc, int xz, int yz) {
        each(ifp, [&](struct fb *d) { fb_view(d, xc, yc, xz, yz); });
        return 0;
    };
    t.getview = [](struct fb *ifp, int *xc, int *yc, int *xz, int *yz) {
        fb_getview(first(ifp), xc, yc, xz, yz);
        return 0;
    };
    t.setcursor = [](struct fb *ifp, const unsigned char *bits, int xb, int yb, int xo, int yo) {
        each(ifp, [&](struct fb *d) { fb_setcursor(d, bits, xb, yb, xo, yo); });
        return 0;
    };
    t.cursor = [](struct fb *ifp, int mode, int x, int y) {
        each(ifp, [&](struct fb *d) { fb_cursor(d, mode, x, y); });
        return 0;
    };
    t.getcursor = [](struct fb *ifp, int *mode, int *x, int *y) {
        fb_getcursor(first(ifp), mode, x, y);
        return 0;
    };
    t.readrect = [](struct fb *ifp, int xmin, int ymin, int w, int h, unsigned char *pp) {
        fb_readrect(first(ifp), xmin, ymin, w, h, pp);
        return w * h;
    };
    t.writerect = [](struct fb *ifp, int xmin, int ymin, int w, int h, const unsigned char *pp) {
        each(ifp, [&](struct fb *d) { fb_writerect(d, xmin, ymin, w, h, pp); });
        return w * h;
    };
    t.bwreadrect = [](struct fb *ifp, int xmin, int ymin, int w, int h, unsigned char *pp) {
        fb_bwreadrect(first(ifp), xmin, ymin, w, h, pp);
        return w * h;
    };
    t.bwwriterect = [](struct fb *ifp, int xmin, int ymin, int w, int h,
                       const unsigned char *pp) {
        each(ifp, [&](struct fb *d) { fb_bwwriterect(d, xmin, ymin, w, h, pp); });
        return w * h;
    };
    t.poll = [](struct fb *ifp) {
        each(ifp, [](struct fb *d) { fb_poll(d); });
        return 0;
    };
    t.flush = [](struct fb *ifp) {
        each(ifp, [](struct fb *d) { fb_flush(d); });
        return 0;
    };
    // Forwards to the devices only; the table stays until stack_close.
    t.free = [](struct fb *ifp) {
        each(ifp, [](struct fb *d) { fb_free(d); });
        return 0;
    };
    t.help = stack_help;
    return t;
}

fb_impl stack_impl = make_stack();

}  // namespace

struct fb stack_interface = {&stack_impl};
