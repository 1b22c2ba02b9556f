// The framebuffer handle: opening by device name, closing, the raw and existing-window forms,
// the accessors, the forwarders to the back-end's slots and the helpers back-ends share.

#include <display/dm.h>
#include <display/fb.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fb_private.h"

extern "C" {
// When zero, a name that matches no device and no remote form is refused instead of being opened
// as a disk file, and the help listing leaves out the file entry.
int _fb_disk_enable = 1;
}

namespace {

// Allocates the handle and its implementation as two zeroed blocks, so every slot starts null. If
// the second allocation fails, the first is freed and the caller sees only null.
struct fb *new_handle() {
    auto *ifp = static_cast<struct fb *>(std::calloc(1, sizeof(struct fb)));
    if (!ifp) return nullptr;
    ifp->i = static_cast<fb_impl *>(std::calloc(1, sizeof(fb_impl)));
    if (!ifp->i) {
        std::free(ifp);
        return nullptr;
    }
    return ifp;
}

// Frees memory only: the close slot isn't called and nothing is flushed, so callers must do that
// first. The page buffer belongs to the handle and is freed with std::free, so it has to come from
// the malloc family.
void release_handle(struct fb *ifp) {
    if (!ifp) return;
    if (ifp->i) {
        std::free(ifp->i->page_base);
        ifp->i->page_base = nullptr;
        ifp->i->magic = 0;
        std::free(ifp->i);
    }
    std::free(ifp);
}

bool all_digits(const char *s) {
    if (!*s) return false;
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold. The empty string was refused above.
    for (; *s; ++s)
        if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    return true;
}

// The template a device name selects, or null.
struct fb *template_for(const char *name) {
    // A registry key matches as a prefix, so the key "/dev/X" also accepts "/dev/X0". The first
    // match in registry order wins.
    for (auto &[key, tmpl] : fb_registry())
        if (std::strncmp(name, key.c_str(), key.size()) == 0) return tmpl;
    // Must come after the registry search and before the file fallback: an unregistered device
    // name is an error, not a request to create a disk file under that path.
    if (std::strncmp(name, "/dev/", 5) == 0) return nullptr;
    // A bare number such as "0" or a name with a colon such as "host:0" goes to the remote
    // interface, which may itself be null.
    if (all_digits(name) || std::strchr(name, ':')) return remote_interface;
    return _fb_disk_enable ? &disk_interface : nullptr;
}

}  // namespace

// Builds the common defaults for a back-end, which then fills in its own slots. Slots not set here
// stay null: the forwarders answer 0 for them, and fb_open treats a null open slot as a failure.
fb_impl fb_builtin_template(uint32_t type_magic, const char *type, const char *name) {
    fb_impl t{};
    t.type_magic = type_magic;
    t.open_existing = [](struct fb *, int, int, struct fb_platform_specific *) { return 0; };
    t.close_existing = [](struct fb *) { return 0; };
    t.get_platform_specific = [](uint32_t) -> struct fb_platform_specific * { return nullptr; };
    t.put_platform_specific = [](struct fb_platform_specific *) {};
    t.configure_window = [](struct fb *, int, int) { return 0; };
    t.refresh = [](struct fb *, int, int, int, int) { return 0; };
    t.type = type;
    t.name = name;
    t.max_width = t.max_height = 8192;
    t.width = t.height = 512;
    // A descriptor of -1 keeps the select helpers from touching a set until the back-end supplies
    // a real one.
    t.selfd = t.fd = -1;
    t.xzoom = t.yzoom = 1;
    // The centre of the default 512 by 512 size.
    t.xcenter = t.ycenter = 256;
    t.page_number = -1;
    return t;
}

// Counts the pixels from (x, y) to the end of the raster in scan order, the starting pixel
// included. On a 512 by 512 buffer, (0, 0) gives 262144 and (511, 511) gives 512 * 1 - 511 = 1. A
// point outside gives -1.
int64_t fb_pixels_left(const fb_impl *f, int x, int y) {
    if (x < 0 || y < 0 || x >= f->width || y >= f->height) return -1;
    // Widened before the multiplication, so that a large buffer doesn't overflow an int.
    return int64_t{f->width} * (f->height - y) - x;
}

void fb_describe(const fb_impl *tmpl, const char *device) {
    fb_log("Description: %s\n", tmpl->type);
    fb_log("Device: %s\n", device);
    fb_log("Max width/height: %d %d\n", tmpl->max_width, tmpl->max_height);
    fb_log("Default width/height: %d %d\n", tmpl->width, tmpl->height);
}

extern "C" {

int fb_log(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    return n;
}

// Chooses a template, copies it into a new handle and runs the copy's open slot. The name comes
// from the argument, then FB_FILE, then the first usable window system. Negative sizes are
// refused, while zero is passed on to the back-end.
struct fb *fb_open(const char *file, int width, int height) {
    if (width < 0 || height < 0) return nullptr;
    struct fb *ifp = new_handle();
    if (!ifp) {
        fb_log("\"%s\"(%d) : allocation of %zu bytes failed.\n", __FILE__, __LINE__,
               sizeof(struct fb));
        return nullptr;
    }
    const char *name = file && *file ? file : nullptr;
    if (!name) {
        const char *env = std::getenv("FB_FILE");
        if (env && *env) name = env;
    }
    struct fb *tmpl = nullptr;
    if (name) {
        tmpl = template_for(name);
        if (!tmpl) {
            fb_log("fb_open: no such device \"%s\".\n", name);
            release_handle(ifp);
            return nullptr;
        }
    } else {
        // Tried in this order. A candidate must be both registered and reported valid by the
        // display library; when none is, the null interface is used.
        for (const char *cand : {"wgl", "tkrarizi", "ogl", "X"}) {
            auto it = fb_registry().find(std::string("/dev/") + cand);
            if (it != fb_registry().end() && dm_validXType(nullptr, cand) == 1) {
                tmpl = it->second;
                break;
            }
        }
        if (!tmpl) tmpl = &null_interface;
        name = tmpl->i->name;
    }
    *ifp->i = *tmpl->i;
    // Set after the template copy, which would otherwise overwrite it.
    ifp->i->magic = FB_MAGIC;
    const int ret = ifp->i->open ? ifp->i->open(ifp, name, width, height) : -1;
    if (ret == 0) return ifp;
    // The messages below may still use the name, since it points to the argument, the environment
    // or the template and not into the freed handle.
    release_handle(ifp);
    // A positive result from the open slot is a request to stop, so the process ends with status
    // 0.
    if (ret > 0) zu_exit(0, "Terminating early by request\n");
    fb_log("fb_open: can't open device \"%s\", ret=%d.\n", name, ret);
    return nullptr;
}

int fb_close(struct fb *ifp) {
    FB_CK_FB(ifp);
    // Flushed while the device is still open, before the close slot runs.
    fb_flush(ifp);
    const int ret = ifp->i->close ? ifp->i->close(ifp) : 0;
    // On failure the handle isn't released, so it still belongs to the caller.
    if (ret < 0) {
        fb_log("fb_close: can not close device \"%s\", ret=%d.\n", ifp->i->name, ret);
        return -1;
    }
    release_handle(ifp);
    return 0;
}

// Finds the template by type rather than by device name. The slot's result is dropped, so a
// non-null return says only that the handle exists.
struct fb *fb_open_existing(const char *type, int width, int height,
                            struct fb_platform_specific *fb_p) {
    struct fb *tmpl = fb_registry_find_type(type);
    if (!tmpl) return nullptr;
    struct fb *ifp = new_handle();
    if (!ifp) return nullptr;
    *ifp->i = *tmpl->i;
    ifp->i->magic = FB_MAGIC;
    if (ifp->i->open_existing) (void)ifp->i->open_existing(ifp, width, height, fb_p);
    return ifp;
}

// Works like fb_close but through the close_existing slot. Null counts as already closed, and
// failure is reported as 1 instead of -1, with the handle kept.
int fb_close_existing(struct fb *ifp) {
    if (!ifp) return 0;
    FB_CK_FB(ifp);
    fb_flush(ifp);
    const int ret = ifp->i->close_existing ? ifp->i->close_existing(ifp) : 0;
    if (ret < 0) {
        fb_log("fb_close_existing: cannot close device \"%s\", ret=%d.\n", ifp->i->name, ret);
        return 1;
    }
    release_handle(ifp);
    return 0;
}

int fb_setup_existing(struct fb *ifp, int width, int height, struct fb_platform_specific *fb_p) {
    if (!ifp || !ifp->i || !ifp->i->open_existing) return 0;
    return ifp->i->open_existing(ifp, width, height, fb_p);
}

// Gives a handle with a template's slots and defaults but opens nothing. fb_setup_existing can
// attach it to a window later.
struct fb *fb_raw(const char *type) {
    struct fb *tmpl = fb_registry_find_type(type);
    if (!tmpl) return nullptr;
    struct fb *ifp = new_handle();
    if (!ifp) return nullptr;
    *ifp->i = *tmpl->i;
    ifp->i->magic = FB_MAGIC;
    return ifp;
}

// A blank handle: its slots are null and its magic is zero until fb_set_magic sets it. fb_put
// frees it.
struct fb *fb_get(void) { return new_handle(); }

void fb_put(struct fb *ifp) { release_handle(ifp); }

void fb_set_magic(struct fb *ifp, uint32_t magic) {
    if (ifp && ifp->i) ifp->i->magic = magic;
}

int fb_genhelp(void) {
    for (auto &[key, tmpl] : fb_registry())
        fb_log("%-12s  %s\n", tmpl->i->name, tmpl->i->type);
    if (remote_interface) fb_log("%-12s  %s\n", remote_interface->i->name, remote_interface->i->type);
    if (_fb_disk_enable) fb_log("%-12s  %s\n", "filename", "Disk File Interface");
    return 0;
}

// Calls a slot, or yields 0 if the handle, its implementation or the slot is null, so callers
// can't tell a missing slot from one that returned 0. The ## drops the comma for slots that take
// only the handle.
#define FB_FORWARD(slot, ...) \
    (ifp && ifp->i && ifp->i->slot ? ifp->i->slot(ifp, ##__VA_ARGS__) : 0)

int fb_help(struct fb *ifp) { return FB_FORWARD(help); }

// These accessors test only the handle itself, so its implementation pointer must be set, as
// new_handle ensures.
const char *fb_gettype(struct fb *ifp) { return ifp ? ifp->i->type : nullptr; }
const char *fb_get_name(const struct fb *ifp) { return ifp ? ifp->i->name : nullptr; }
int fb_getwidth(struct fb *ifp) { return ifp ? ifp->i->width : 0; }
int fb_getheight(struct fb *ifp) { return ifp ? ifp->i->height : 0; }
int fb_get_max_width(struct fb *ifp) { return ifp ? ifp->i->max_width : 0; }
int fb_get_max_height(struct fb *ifp) { return ifp ? ifp->i->max_height : 0; }
int64_t fb_get_pagebuffer_pixel_size(struct fb *ifp) { return ifp ? ifp->i->page_pixels : 0; }
int64_t fb_poll_rate(struct fb *ifp) { return ifp ? ifp->i->poll_rate : 0; }
struct dm *fb_get_dm(struct fb *ifp) { return ifp ? ifp->i->dm : nullptr; }
int fb_get_standalone(struct fb *ifp) { return ifp ? ifp->i->standalone : 0; }
void fb_set_standalone(struct fb *ifp, int val) {
    if (ifp) ifp->i->standalone = val;
}

int fb_set_fd(struct fb *ifp, fd_set *list) {
    // Zero means that nothing was added, so descriptor 0 isn't accepted. The upper bound is needed
    // because FD_SET with a larger descriptor would write outside the set.
    if (!ifp || !list || ifp->i->selfd <= 0 || ifp->i->selfd >= FD_SETSIZE) return 0;
    FD_SET(ifp->i->selfd, list);
    return ifp->i->selfd;
}

int fb_clear_fd(struct fb *ifp, fd_set *list) {
    if (!ifp || !list || ifp->i->selfd <= 0 || ifp->i->selfd >= FD_SETSIZE) return 0;
    FD_CLR(ifp->i->selfd, list);
    return ifp->i->selfd;
}

int fb_is_set_fd(struct fb *ifp, fd_set *infds) {
    if (!ifp || !infds || ifp->i->selfd <= 0 || ifp->i->selfd >= FD_SETSIZE) return 0;
    return FD_ISSET(ifp->i->selfd, infds) ? 1 : 0;
}

int fb_clear(struct fb *ifp, unsigned char *pp) { return FB_FORWARD(clear, pp); }
ssize_t fb_read(struct fb *ifp, int x, int y, unsigned char *pp, size_t count) {
    return FB_FORWARD(read, x, y, pp, count);
}
ssize_t fb_write(struct fb *ifp, int x, int y, const unsigned char *pp, size_t count) {
    return FB_FORWARD(write, x, y, pp, count);
}
int fb_rmap(struct fb *ifp, fb_colormap *cmap) { return FB_FORWARD(rmap, cmap); }
int fb_wmap(struct fb *ifp, const fb_colormap *cmap) { return FB_FORWARD(wmap, cmap); }
int fb_view(struct fb *ifp, int xcenter, int ycenter, int xzoom, int yzoom) {
    return FB_FORWARD(view, xcenter, ycenter, xzoom, yzoom);
}
int fb_getview(struct fb *ifp, int *xcenter, int *ycenter, int *xzoom, int *yzoom) {
    return FB_FORWARD(getview, xcenter, ycenter, xzoom, yzoom);
}
int fb_setcursor(struct fb *ifp, const unsigned char *bits, int xb, int yb, int xo, int yo) {
    return FB_FORWARD(setcursor, bits, xb, yb, xo, yo);
}
int fb_cursor(struct fb *ifp, int mode, int x, int y) { return FB_FORWARD(cursor, mode, x, y); }
int fb_getcursor(struct fb *ifp, int *mode, int *x, int *y) {
    return FB_FORWARD(getcursor, mode, x, y);
}
int fb_readrect(struct fb *ifp, int xmin, int ymin, int width, int height, unsigned char *pp) {
    return FB_FORWARD(readrect, xmin, ymin, width, height, pp);
}
int fb_writerect(struct fb *ifp, int xmin, int ymin, int width, int height,
                 const unsigned char *pp) {
    return FB_FORWARD(writerect, xmin, ymin, width, height, pp);
}
int fb_bwreadrect(struct fb *ifp, int xmin, int ymin, int width, int height, unsigned char *pp) {
    return FB_FORWARD(bwreadrect, xmin, ymin, width, height, pp);
}
int fb_bwwriterect(struct fb *ifp, int xmin, int ymin, int width, int height,
                   const unsigned char *pp) {
    return FB_FORWARD(bwwriterect, xmin, ymin, width, height, pp);
}
int fb_configure_window(struct fb *ifp, int width, int height) {
    if (width < 0 || height < 0) return 0;
    return FB_FORWARD(configure_window, width, height);
}
int fb_refresh(struct fb *ifp, int x, int y, int w, int h) {
    return FB_FORWARD(refresh, x, y, w, h);
}
int fb_poll(struct fb *ifp) { return FB_FORWARD(poll); }
int fb_free(struct fb *ifp) { return FB_FORWARD(free); }

// A do-nothing slot for operations a back-end doesn't support. It still checks the magic of a
// non-null handle.
int fb_null(struct fb *ifp) {
    if (ifp) FB_CK_FB(ifp);
    return 0;
}

int fb_null_setcursor(struct fb *ifp, const unsigned char *, int, int, int, int) {
    return fb_null(ifp);
}

int fb_is_linear_cmap(const fb_colormap *cmap) {
    if (!cmap) return 0;
    for (int i = 0; i < 256; i++) {
        // Only the high byte of each 16-bit entry counts, so entry 5 may hold anything from 0x0500
        // to 0x05ff and the map still passes as linear.
        if ((cmap->cm_red[i] >> 8) != i || (cmap->cm_green[i] >> 8) != i ||
            (cmap->cm_blue[i] >> 8) != i)
            return 0;
    }
    return 1;
}

fb_colormap *fb_make_linear_cmap(fb_colormap *cmap) {
    if (!cmap) return nullptr;
    // Entry i becomes i * 256, so entry 255 is 65280. The result satisfies fb_is_linear_cmap.
    for (int i = 0; i < 256; i++)
        cmap->cm_red[i] = cmap->cm_green[i] = cmap->cm_blue[i] = static_cast<unsigned short>(i << 8);
    return cmap;
}

}  // extern "C"
