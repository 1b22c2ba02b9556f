// The framebuffer "/dev/X": 24-bit pixels kept in a backing store of their own (private memory,
// or a file shared between runs) and shown, panned and zoomed, in an X11 window of whatever
// visual the server offers. Opened by name it makes a window on a connection of its own; opened
// over an "X" display it draws into that display's pixmap and shows its cursor on the display's
// window.
//
// Decisions kept here:
// - The shared backing store is the file "X24_fb" in XDG_RUNTIME_DIR (else the user's cache
//   folder, made 0700), opened without following links, mode 0600, and used only when it is a
//   regular file of this user that neither group nor others may write; "z" deletes that file.
// - The lingering window is served by a forked child that does nothing else. The parent asks
//   the server to keep its resources past the connection (RetainTemporary), stops listening on
//   the window and closes its connection in full; only then does the child open a connection
//   of its own, listen on the window, answer its events until the user dismisses it, kill the
//   resources the closed connection left behind and end with _exit.
// - configure_window beyond what the backing store holds returns 1.
// - Over an "X" display's 8-bit PseudoColor map the pixels are that display's colour cube
//   (pixel 40 + 36r + 6g + b, levels rounded); the display's map is never written.

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <display/dm.h>
#include <display/fb.h>
#include <zu/bomb.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "x24_private.h"
#include "x_fb.h"

namespace {

// The colour map occupies the first bytes of the backing store and the pixels start right behind
// it, so size calculations for the store add this amount to three bytes per pixel.
constexpr size_t kMapBytes = sizeof(fb_colormap);  // 1536

// Checks the framebuffer's magic number before handing out its state. The result is null once
// release() has cleared private_data, which is why callers test it before use.
xinfo *XI(struct fb *ifp) {
    ZU_CK_MAGIC(ifp ? ifp->i : nullptr, FB_MAGIC, "FB");
    return static_cast<xinfo *>(ifp->i->private_data);
}

void log_unknown(char c) { fb_log("if_X24: unknown option '%c' ignored\n", c); }

// ---- The backing store ----

size_t store_bytes(const fb_impl *tmpl) {
    // The store is sized from the largest permitted window, not from the requested one, so that
    // x24_configure_window can grow the window later without reallocating. With the template's
    // 8192 x 8192 this is 201,326,592 pixel bytes plus 1536 for the map, 201,328,128 in total.
    return static_cast<size_t>(tmpl->max_width) * static_cast<size_t>(tmpl->max_height) * 3 + kMapBytes;
}

// Gives an empty string when no usable folder is found; getmem() then takes the private-memory
// route, and the zap option in x24_open has nothing to delete. The file name is fixed, so runs
// that resolve the same folder share one picture.
std::string shared_store_path() {
    const char *run = std::getenv("XDG_RUNTIME_DIR");
    if (run && run[0] == '/') return std::string(run) + "/X24_fb";
    char cache[4096];
    cache[0] = '\0';
    zu_dir(cache, sizeof(cache), ZU_DIR_CACHE, nullptr);
    if (!cache[0]) return {};
    mkdir(cache, 0700);
    return std::string(cache) + "/X24_fb";
}

// 0 for the shared file's old contents, 1 for a new zeroed store (a shared file made now
// included), -1 on failure.
int getmem(xinfo *xi, size_t size) {
    // The shared route either returns from inside this block or records a message in failed and
    // drops through to private memory, so trouble with the file does not by itself make the open
    // fail.
    if (xi->xi_mode & MODE10_SHARED) {
        const std::string path = shared_store_path();
        int fd = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st {};
        // The tests look at the opened descriptor rather than at the path, so they describe the
        // very file that is mapped below, even if the name is pointed elsewhere in the meantime.
        if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
                        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
            close(fd);
            fd = -1;
            errno = EPERM;
        }
        const char *failed = nullptr;
        // This must be taken from the size found before the write below extends the file. A file
        // shorter than the wanted size counts as new, so its colour map is set to linear instead
        // of being read back.
        const bool created = fd >= 0 && static_cast<size_t>(st.st_size) < size;
        if (fd < 0) {
            // Seeking to the full size and writing one byte there stretches the file to size + 1.
            // Without that, touching mapped pages beyond the end of a short file would raise
            // SIGBUS. The written byte lies just past the mapping, so a picture already stored is
            // left untouched.
            failed = "X24_getmem: can't create fb file, using private memory instead, errno %d\n";
        } else if (lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0) {
            failed = "X24_getmem: can't seek fb file, using private memory instead, errno %d\n";
        } else if (write(fd, "", 1) != 1) {
            failed = "X24_getmem: can't zero fb file, using private memory instead, errno %d\n";
        } else {
            lseek(fd, 0, SEEK_SET);
            void *m = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (m == MAP_FAILED) {
                failed = "X24_getmem: can't mmap fb file, using private memory instead, errno %d\n";
            } else {
                // A mapping stays valid after its descriptor is closed, so only the address and
                // the length need to be kept for freemem().
                close(fd);
                xi->xi_mem = static_cast<unsigned char *>(m);
                xi->xi_mem_size = size;
                xi->xi_mem_shared = 1;
                xi->xi_usermap = reinterpret_cast<fb_colormap *>(xi->xi_mem);
                xi->xi_store = xi->xi_mem + kMapBytes;
                // A file made just now holds no colour map yet: it is a new store.
                return created ? 1 : 0;
            }
        }
        // Logged before the close, because close() may itself change errno.
        fb_log(failed, errno);
        if (fd >= 0) close(fd);
        // Clearing the bit makes xi_mode describe the memory really in use, which x24_help prints.
        xi->xi_mode &= ~static_cast<unsigned long>(MODE10_SHARED);
    }
    // The private store is zeroed, so the picture starts out black. Its layout matches the shared
    // file: colour map first, then pixels.
    auto *m = static_cast<unsigned char *>(std::calloc(1, size));
    if (!m) {
        fb_log("if_X24: Unable to allocate %zu bytes of backing store\n  Run shell command 'limit datasize unlimited' and try again.\n",
               size);
        return -1;
    }
    xi->xi_mem = m;
    xi->xi_mem_size = size;
    xi->xi_mem_shared = 0;
    xi->xi_usermap = reinterpret_cast<fb_colormap *>(m);
    xi->xi_store = m + kMapBytes;
    return 1;
}

// The colour map and the pixel pointers both point into the one block, so all three are cleared
// together. The recorded kind decides between munmap and free, and a second call finds a null
// pointer and does nothing.
void freemem(xinfo *xi) {
    if (!xi->xi_mem) return;
    if (xi->xi_mem_shared)
        munmap(xi->xi_mem, xi->xi_mem_size);
    else
        std::free(xi->xi_mem);
    xi->xi_mem = nullptr;
    xi->xi_store = nullptr;
    xi->xi_usermap = nullptr;
}

// ---- Repaint helpers ----

void repaint(struct fb *ifp, int x, int y, int w, int h, int mode) {
    xinfo *xi = static_cast<xinfo *>(ifp->i->private_data);
    x24::blit(xi, ifp->i->xzoom, ifp->i->yzoom, x, y, w, h, mode);
}
void repaint_all(struct fb *ifp, int mode) {
    xinfo *xi = static_cast<xinfo *>(ifp->i->private_data);
    repaint(ifp, 0, 0, xi->xi_img_width, xi->xi_img_height, mode);
}
// Recomputes where the image falls in the window. It has to follow a change of zoom, centre or
// window size and come before the next repaint, because event handling and drawing work from the
// position stored here.
void place(struct fb *ifp) {
    xinfo *xi = static_cast<xinfo *>(ifp->i->private_data);
    x24::update_position(xi, ifp->i->xzoom, ifp->i->yzoom, ifp->i->xcenter, ifp->i->ycenter);
}

// A zero-filled client image of the window's size in the visual's format; false on failure.
bool make_image(xinfo *xi, int w, int h, const char *fail8, const char *fail16, const char *fail24) {
    const unsigned long kind = xi->xi_flags & FLG_VMASK;
    if ((xi->xi_flags & FLG_VS1) || kind == 0) return true;  // the 1-bit kind keeps no image
    int pad = 8;
    const char *fail = fail8;
    if (kind == FLG_VD24 || kind == FLG_VT24) {
        pad = 32;
        fail = fail24;
    } else if (kind == FLG_VD16 || kind == FLG_VT16) {
        pad = 16;
        fail = fail16;
    }
    // The image is made without data and with a line length of 0, which lets Xlib work out
    // bytes_per_line from the server's pixel format and the padding. The buffer is sized from that
    // result: at 32 bits per pixel, a width of 100 gives 400 bytes per line.
    XImage *img = XCreateImage(xi->xi_display, xi->xi_visual, static_cast<unsigned>(xi->xi_depth), ZPixmap, 0,
                               nullptr, static_cast<unsigned>(std::max(w, 1)), static_cast<unsigned>(std::max(h, 1)),
                               pad, 0);
    if (!img) {
        fb_log("%s", fail);
        return false;
    }
    const size_t bytes = static_cast<size_t>(img->bytes_per_line) * static_cast<size_t>(img->height);
    auto *buf = static_cast<unsigned char *>(std::malloc(bytes));
    if (!buf) {
        // XDestroyImage also frees the data it finds, so the pointer has to be null here for the
        // structure alone to go.
        img->data = nullptr;
        XDestroyImage(img);
        fb_log("%s", fail);
        return false;
    }
    // In an 8-bit image black is a pixel number, for example 39 in the colour cube, and not
    // necessarily 0. The deeper formats use 0 for black.
    const unsigned char fill = pad == 8 ? static_cast<unsigned char>(xi->xi_black) : 0;
    std::memset(buf, fill, bytes);
    img->data = reinterpret_cast<char *>(buf);
    if (xi->xi_image) XDestroyImage(xi->xi_image);  // frees its buffer too
    xi->xi_image = img;
    xi->xi_imgbuf = buf;
    return true;
}

// ---- Releasing ----

// How a release treats the X connection.
enum class Conn {
    kClose,  // frees the GCs and closes the connection (a window of its own)
    kLeave,  // leaves it alone (it belongs to a display)
};

// Works on a partly opened framebuffer too: new_xinfo() zeroes the record, so a member not yet
// acquired is null and is skipped or harmlessly freed. Clearing private_data at the end turns a
// second call into a no-op.
void release(struct fb *ifp, Conn conn) {
    xinfo *xi = static_cast<xinfo *>(ifp->i->private_data);
    if (!xi) return;
    freemem(xi);
    std::free(xi->xi_dither_r);
    std::free(xi->xi_dither_g);
    std::free(xi->xi_dither_b);
    // This frees xi_imgbuf as well, so the buffer must not be freed separately.
    if (xi->xi_image) XDestroyImage(xi->xi_image);
    if (xi->xi_region) XDestroyRegion(xi->xi_region);
    // The GCs must go before the connection they belong to. The windows and the colour map are not
    // freed one by one: the server drops them when the connection closes, unless the close-down
    // mode was changed, as x24_close does for a lingering window.
    if (xi->xi_display && conn == Conn::kClose) {
        if (xi->xi_draw_gc) XFreeGC(xi->xi_display, xi->xi_draw_gc);
        if (xi->xi_clear_gc) XFreeGC(xi->xi_display, xi->xi_clear_gc);
        XCloseDisplay(xi->xi_display);
    }
    std::free(xi);
    ifp->i->private_data = nullptr;
}

// ---- Colour maps ----

// The pixel of entry i of an alterable map: i in each channel's field (i x 0x010101 for 8-bit
// fields), so that narrower fields of 16-bit DirectColor stay within the pixel.
unsigned long map_pixel(const xinfo *xi, int i) {
    const XVisualInfo &v = xi->xi_visinfo;
    if (v.c_class != DirectColor) return static_cast<unsigned long>(i);
    auto field = [i](unsigned long mask) {
        // An empty mask has no lowest set bit, so the search below would not end.
        if (!mask) return 0UL;
        int lo = 0, hi = 0;
        while (!((mask >> lo) & 1UL)) lo++;
        // After this loop lo and hi are the first and last bit of the field; a mask of 0xF800
        // gives 11 and 15, hence 5 bits.
        for (hi = lo; (mask >> (hi + 1)) & 1UL; hi++) {
        }
        const int bits = hi - lo + 1;
        const unsigned long level = bits >= 8 ? static_cast<unsigned long>(i) << (bits - 8)
                                              : static_cast<unsigned long>(i) >> (8 - bits);
        return (level << lo) & mask;
    };
    return field(v.red_mask) | field(v.green_mask) | field(v.blue_mask);
}

// A null map stands for the linear one. The map is kept in the backing store, so with a shared
// file it outlasts this process; from there it goes either into the server's colour cells or into
// the lookup tables used while drawing.
int x24_wmap(struct fb *ifp, const fb_colormap *cmp) {
    xinfo *xi = XI(ifp);
    if (!xi) return -1;
    // Remembered before the flag is cleared, so that replacing a linear map by a linear map can
    // return early. On the first call after opening the flag is not set, so even a linear map is
    // carried through to the cells or tables.
    const bool was_linear = (xi->xi_flags & FLG_LINCMAP) != 0;
    xi->xi_flags &= ~static_cast<unsigned long>(FLG_LINCMAP);
    if (cmp) {
        // load_map() passes the store's own map, and memcpy must not be given overlapping source
        // and destination.
        if (cmp != xi->xi_usermap) std::memcpy(xi->xi_usermap, cmp, kMapBytes);
        if (fb_is_linear_cmap(xi->xi_usermap)) {
            xi->xi_flags |= FLG_LINCMAP;
            if (was_linear) return 0;
        }
    } else {
        fb_make_linear_cmap(xi->xi_usermap);
        xi->xi_flags |= FLG_LINCMAP;
        if (was_linear) return 0;
    }
    const fb_colormap *m = xi->xi_usermap;
    // With an alterable map the server applies the colours, so storing the cells changes the
    // picture at once and no repaint is needed. The 16-bit channel values go in unshortened.
    if (xi->xi_flags & FLG_XCMAP) {
        XColor cells[256];
        for (int i = 0; i < 256; i++) {
            cells[i].pixel = map_pixel(xi, i);
            cells[i].red = m->cm_red[i];
            cells[i].green = m->cm_green[i];
            cells[i].blue = m->cm_blue[i];
            cells[i].flags = DoRed | DoGreen | DoBlue;
        }
        XStoreColors(xi->xi_display, xi->xi_cmap, cells, 256);
    } else {
        // For the other visuals the mapping takes place when pixels are drawn. Only the high byte
        // of each 16-bit value is kept, 0xFFFF becoming 255, and what is already on screen has to
        // be drawn again.
        for (int i = 0; i < 256; i++) {
            xi->xi_map_r[i] = static_cast<unsigned char>(m->cm_red[i] >> 8);
            xi->xi_map_g[i] = static_cast<unsigned char>(m->cm_green[i] >> 8);
            xi->xi_map_b[i] = static_cast<unsigned char>(m->cm_blue[i] >> 8);
        }
        if (xi->xi_flags & FLG_INIT) repaint_all(ifp, BLIT_DISP);
    }
    return 0;
}

int x24_rmap(struct fb *ifp, fb_colormap *cmp) {
    xinfo *xi = XI(ifp);
    if (!xi || !cmp) return -1;
    std::memcpy(cmp, xi->xi_usermap, kMapBytes);
    return 0;
}

// ---- Events ----

// Handles one event; true when it ends the lingering wait.
bool handle_event(struct fb *ifp, XEvent *ev) {
    xinfo *xi = static_cast<xinfo *>(ifp->i->private_data);
    fb_impl *f = ifp->i;
    switch (ev->type) {
        case ButtonPress: {
            const unsigned button = ev->xbutton.button;
            const unsigned state = ev->xbutton.state;
            // Button 3, or button 1 with one of the two modifiers, dismisses the window. Control
            // is excluded here so that control with button 1 reaches the pixel query below even
            // when a modifier is held as well.
            if (button == Button3 ||
                (button == Button1 && (state & (Mod1Mask | Mod2Mask)) && !(state & ControlMask)))
                return true;
            if (button == Button2 || (button == Button1 && (state & ControlMask))) {
                // X counts y downwards while image rows count upwards, so the row distance is
                // measured from the bottom edge of the image. A negative distance means the click
                // fell left of the image or below it.
                const int c = ev->xbutton.x - xi->xi_win_left;
                const int d = xi->xi_win_bottom - ev->xbutton.y;
                if (c < 0 || d < 0) {
                    fb_log("No RGB (outside image) 1\n");
                    break;
                }
                // Past the (possibly cut) first cell, each zoomed cell is one image pixel on.
                int col = xi->xi_img_left, row = xi->xi_img_bottom;
                // With a zoom of 4 and a first cell cut to 2 window pixels, c = 0 and 1 stay on
                // the first column, c = 2 to 5 give (c + 4 - 2) / 4 = 1, and c = 6 gives 2.
                if (c >= xi->xi_left_w) col += (c + f->xzoom - xi->xi_left_w) / f->xzoom;
                if (d >= xi->xi_bottom_h) row += (d + f->yzoom - xi->xi_bottom_h) / f->yzoom;
                // The test above only caught clicks to the left or below; this one catches those
                // to the right or above before the store is indexed.
                if (col < 0 || row < 0 || col >= xi->xi_img_width || row >= xi->xi_img_height) {
                    fb_log("No RGB (outside image) 2\n");
                    break;
                }
                // These are the stored values, before the colour map is applied, so they can
                // differ from the colour seen on screen.
                const unsigned char *p = xi->xi_store + 3 * (static_cast<size_t>(row) * xi->xi_img_width + col);
                fb_log("At image (%d, %d), real RGB=(%3d %3d %3d)\n", col, row, p[0], p[1], p[2]);
            }
            break;
        }
        case ConfigureNotify:
            // The server also sends this event when the window merely moves, so only a changed
            // size leads to a new image.
            if (ev->xconfigure.width != xi->xi_xwidth || ev->xconfigure.height != xi->xi_xheight) {
                // A refused size leaves the old dimensions in place, and the repaint then simply
                // draws the image as it was.
                f->configure_window(ifp, ev->xconfigure.width, ev->xconfigure.height);
                repaint_all(ifp, BLIT_RESIZE);
            }
            break;
        case Expose: {
            if (!xi->xi_image) break;
            // The exposed area is cut down to the part covered by the image. The edges are
            // inclusive, hence the - 1 here and the + 1 below: x = 10 with width 20 covers columns
            // 10 to 29, and a right edge at 24 leaves 24 - 10 + 1 = 15 columns.
            const int x0 = std::max(ev->xexpose.x, xi->xi_win_left);
            const int y0 = std::max(ev->xexpose.y, xi->xi_win_top);
            const int x1 = std::min(ev->xexpose.x + ev->xexpose.width - 1, xi->xi_win_right);
            const int y1 = std::min(ev->xexpose.y + ev->xexpose.height - 1, xi->xi_win_bottom);
            if (x1 >= x0 && y1 >= y0)
                XPutImage(xi->xi_display, xi->xi_window, xi->xi_draw_gc, xi->xi_image, x0, y0, x0, y0,
                          static_cast<unsigned>(x1 - x0 + 1), static_cast<unsigned>(y1 - y0 + 1));
            break;
        }
        default:
            break;
    }
    return false;
}

int x24_poll(struct fb *ifp) {
    xinfo *xi = XI(ifp);
    if (!xi || !xi->xi_display) return 0;
    // XPending also flushes queued requests, and testing it first keeps XNextEvent from blocking
    // when the queue is empty.
    while (XPending(xi->xi_display) > 0) {
        XEvent ev;
        XNextEvent(xi->xi_display, &ev);
        handle_event(ifp, &ev);
    }
    return 0;
}

// ---- Choosing the visual ----

struct VisualKind {
    unsigned long flags;
    int depth;
    int cls;
};
constexpr VisualKind kD24 = {FLG_VD24, 24, DirectColor}, kT24 = {FLG_VT24, 24, TrueColor},
                     kD16 = {FLG_VD16, 16, DirectColor}, kT16 = {FLG_VT16, 16, TrueColor},
                     kP8 = {FLG_VP8, 8, PseudoColor}, kS8 = {FLG_VS8, 8, StaticGray},
                     kG8 = {FLG_VG8, 8, GrayScale}, kS1 = {FLG_VS1, 1, StaticGray};

// Each row from the third on is the row before it without its first entry, so v names the best
// kind to try and the search falls back from there. v = 2 begins at 24-bit TrueColor, v = 5 at
// 8-bit PseudoColor. False means that nothing from that point to the end of the row is offered.
bool choose_visual(xinfo *xi, unsigned v) {
    const VisualKind *orders[8][8] = {
        {&kD24, &kT24, &kD16, &kT16, &kP8, &kS8, &kG8, &kS1},
        {&kD24, &kT24, &kD16, &kT16, &kP8, &kS8, &kG8, &kS1},
        {&kT24, &kD16, &kT16, &kP8, &kS8, &kG8, &kS1, nullptr},
        {&kD16, &kT16, &kP8, &kS8, &kG8, &kS1, nullptr, nullptr},
        {&kT16, &kP8, &kS8, &kG8, &kS1, nullptr, nullptr, nullptr},
        {&kP8, &kS8, &kG8, &kS1, nullptr, nullptr, nullptr, nullptr},
        {&kS8, &kG8, &kS1, nullptr, nullptr, nullptr, nullptr, nullptr},
        {&kG8, &kS1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const VisualKind *k : orders[v & 7]) {
        if (!k) break;
        XVisualInfo vi;
        // The depth has to match exactly, so a 32-bit or 15-bit visual is not taken in place of a
        // 24-bit or 16-bit one.
        if (XMatchVisualInfo(xi->xi_display, xi->xi_screen, k->depth, k->cls, &vi)) {
            xi->xi_flags |= k->flags;
            xi->xi_visinfo = vi;
            xi->xi_visual = vi.visual;
            xi->xi_depth = vi.depth;
            return true;
        }
    }
    return false;
}

// Null marks a class that is not known here; both callers then print the bare number.
const char *class_text(int cls) {
    switch (cls) {
        case StaticGray: return "StaticGray: Fixed map (R=G=B), single index";
        case GrayScale: return "GrayScale: Alterable map (R=G=B), single index";
        case StaticColor: return "StaticColor: Fixed RGB maps, single index";
        case PseudoColor: return "PseudoColor: Alterable RGB maps, single index";
        case TrueColor: return "TrueColor: Fixed RGB maps, pixel RGB subfield indices";
        case DirectColor: return "DirectColor: Alterable RGB maps, pixel RGB subfield indices";
        default: return nullptr;
    }
}

// What the server offers, printed when no visual fits.
void describe_display(Display *dpy) {
    const int scr = DefaultScreen(dpy);
    std::printf("Server \"%s\", release %d\n", ServerVendor(dpy), VendorRelease(dpy));
    std::printf("%d Screen(s), we connected to screen %d\n", ScreenCount(dpy), scr);
    XVisualInfo tmpl;
    std::memset(&tmpl, 0, sizeof(tmpl));
    int nvis = 0;
    XVisualInfo *vis = XGetVisualInfo(dpy, VisualNoMask, &tmpl, &nvis);
    std::printf("%d Visual(s)\n", nvis);
    std::printf("ImageByteOrder: %s\n", ImageByteOrder(dpy) == MSBFirst ? "MSBFirst" : "LSBFirst");
    std::printf("BitmapBitOrder: %s\n", BitmapBitOrder(dpy) == MSBFirst ? "MSBFirst" : "LSBFirst");
    std::printf("BitmapUnit: %d\n", BitmapUnit(dpy));
    std::printf("BitmapPad: %d\n", BitmapPad(dpy));
    std::printf("==== Screen %d ====\n", scr);
    const int wp = DisplayWidth(dpy, scr), hp = DisplayHeight(dpy, scr);
    const int wm = DisplayWidthMM(dpy, scr), hm = DisplayHeightMM(dpy, scr);
    // Some servers report a size of 0 mm, which would otherwise be a divisor. As an example, 1920
    // pixels over 508 mm give 1920 x 25.4 / 508 = 96 dpi.
    std::printf("%d x %d pixels, %d x %d mm, (%.2f x %.2f dpi)\n", wp, hp, wm, hm,
                wm ? wp * 25.4 / wm : 0.0, hm ? hp * 25.4 / hm : 0.0);
    std::printf("%d DisplayPlanes (other Visuals, if any, may vary)\n", DisplayPlanes(dpy, scr));
    std::printf("%d DisplayCells\n", DisplayCells(dpy, scr));
    std::printf("BlackPixel = %lu\n", BlackPixel(dpy, scr));
    std::printf("WhitePixel = %lu\n", WhitePixel(dpy, scr));
    Screen *s = ScreenOfDisplay(dpy, scr);
    std::printf("Save Unders: %s\n", DoesSaveUnders(s) ? "True" : "False");
    const int bs = DoesBackingStore(s);
    std::printf("Backing Store: %s\n", bs == WhenMapped ? "WhenMapped" : bs == Always ? "Always" : "NotUseful");
    std::printf("Installed Colormaps: min %d, max %d\n", MinCmapsOfScreen(s), MaxCmapsOfScreen(s));
    std::printf("DefaultColormap: 0x%lx\n", DefaultColormap(dpy, scr));
    for (int k = 0; k < nvis; k++) {
        const XVisualInfo &v = vis[k];
        std::printf("---- Visual 0x%lx (%d)----\n", v.visualid, k);
        std::printf("screen: %d\n", v.screen);
        std::printf("depth : %d\n", v.depth);
        if (const char *t = class_text(v.c_class)) {
            std::printf("%s\n", t);
            if (v.c_class == TrueColor || v.c_class == DirectColor)
                std::printf("RGB Masks: 0x%lx 0x%lx 0x%lx\n", v.red_mask, v.green_mask, v.blue_mask);
        } else {
            std::printf("Unknown visual class %d\n", v.c_class);
        }
        std::printf("Map Entries: %d\n", v.colormap_size);
        std::printf("Bits per RGB: %d\n", v.bits_per_rgb);
    }
    if (vis) XFree(vis);
    std::printf("==== Standard Colormaps ====\n");
    const Window root = RootWindow(dpy, scr);
    const struct {
        Atom atom;
        const char *yes;
        const char *no;
        bool grey;
    } maps[] = {{XA_RGB_BEST_MAP, "XA_RGB_BEST_MAP    - Yes (0x%lx)\n", "XA_RGB_BEST_MAP    - No\n", false},
                {XA_RGB_DEFAULT_MAP, "XA_RGB_DEFAULT_MAP - Yes (0x%lx)\n", "XA_RGB_DEFAULT_MAP - No\n", false},
                {XA_RGB_GRAY_MAP, "XA_RGB_GRAY_MAP    - Yes (0x%lx)\n", "XA_RGB_GRAY_MAP    - No\n", true}};
    // The yes text is a format taking the colormap id, the no text is printed as it stands. Only
    // the first map of each returned list is shown, and the grey map is described by its red
    // fields alone.
    for (const auto &m : maps) {
        XStandardColormap *sc = nullptr;
        int count = 0;
        if (XGetRGBColormaps(dpy, root, &sc, &count, m.atom) && count > 0) {
            std::printf(m.yes, sc->colormap);
            if (m.grey)
                std::printf("R[0..%lu] * %lu + %lu\n", sc->red_max, sc->red_mult, sc->base_pixel);
            else
                std::printf("R[0..%lu] * %lu + G[0..%lu] * %lu  + B[0..%lu] * %lu + %lu\n", sc->red_max,
                            sc->red_mult, sc->green_max, sc->green_mult, sc->blue_max, sc->blue_mult,
                            sc->base_pixel);
            XFree(sc);
        } else {
            std::printf("%s", m.no);
        }
    }
    std::fflush(stdout);
}

// The PseudoColor cube of this framebuffer: 216 colours from pixel 39, and the dither tables.
bool setup_cube(xinfo *xi, bool store_colors) {
    static const unsigned char red[6] = {0, 51, 102, 153, 204, 255};
    static const unsigned char green[9] = {0, 32, 64, 96, 128, 159, 191, 223, 255};
    static const unsigned char blue[4] = {0, 85, 170, 255};
    xi->xi_ncolors = 216;
    xi->xi_base = 39;
    if (store_colors) {
        unsigned long planes[1];
        unsigned long pixels[255];
        // XStoreColors needs cells allocated for writing. 255 is 39 + 216: the code counts on a
        // fresh map handing out pixels 0 to 254, then gives 0 to 38 back and keeps 39 to 254 for
        // the cube.
        if (XAllocColorCells(xi->xi_display, xi->xi_cmap, True, planes, 0, pixels, 255)) {
            unsigned long low[39];
            for (int i = 0; i < 39; i++) low[i] = static_cast<unsigned long>(i);
            XFreeColors(xi->xi_display, xi->xi_cmap, low, 39, 0);
        }
        XColor cells[216];
        // For i = 100, red[2] = 102, green[28 / 4] = green[7] = 223 and blue[0] = 0 are stored in
        // pixel 139. The factor 256 moves an 8-bit level into the high byte of X's 16-bit channel.
        for (int i = 0; i < 216; i++) {
            cells[i].pixel = static_cast<unsigned long>(39 + i);
            cells[i].red = static_cast<unsigned short>(red[i / 36] * 256);
            cells[i].green = static_cast<unsigned short>(green[(i % 36) / 4] * 256);
            cells[i].blue = static_cast<unsigned short>(blue[i % 4] * 256);
            cells[i].flags = DoRed | DoGreen | DoBlue;
        }
        XStoreColors(xi->xi_display, xi->xi_cmap, cells, 216);
    }
    xi->xi_dither_r = static_cast<unsigned char *>(std::malloc(16384));
    xi->xi_dither_g = static_cast<unsigned char *>(std::malloc(16384));
    xi->xi_dither_b = static_cast<unsigned char *>(std::malloc(16384));
    // Tables that did get allocated are not freed here; the caller's release() does that.
    if (!xi->xi_dither_r || !xi->xi_dither_g || !xi->xi_dither_b) return false;
    x24::make_dither_tables(xi->xi_dither_r, xi->xi_dither_g, xi->xi_dither_b);
    // The two ends of the cube: 39 + 215 is its brightest entry and 39 its darkest.
    xi->xi_white = 254;
    xi->xi_black = 39;
    return true;
}

// ---- Opening ----

xinfo *new_xinfo(struct fb *ifp) {
    // The zeroed record is what lets release() tell acquired members from missing ones. When the
    // allocation fails private_data becomes null, so a later release() returns at once.
    auto *xi = static_cast<xinfo *>(std::calloc(1, sizeof(xinfo)));
    if (!xi) fb_log("X24_open: xinfo malloc failed\n");
    ifp->i->private_data = xi;
    return xi;
}

// Meant only for x24_open, which owns its connection; x24_open_existing calls release() with
// kLeave instead, so that the display's connection survives a failure.
int fail_open(struct fb *ifp) {
    release(ifp, Conn::kClose);
    return -1;
}

int x24_configure_window(struct fb *ifp, int width, int height);

// Loads the backing store's colour map (linear for a new store) and shows the stored picture.
void load_map(struct fb *ifp, int fresh) {
    xinfo *xi = static_cast<xinfo *>(ifp->i->private_data);
    if (fresh) {
        x24_wmap(ifp, nullptr);
    } else {
        x24_wmap(ifp, xi->xi_usermap);
        repaint_all(ifp, BLIT_DISP);
    }
}

// Builds up in stages: size and view, backing store, connection, visual, colour map, window, GCs,
// image, and finally the stored map and picture. From the store onwards each failure goes through
// fail_open(), which undoes whatever has been reached.
int x24_open(struct fb *ifp, const char *file, int width, int height) {
    fb_impl *f = ifp->i;
    ZU_CK_MAGIC(f, FB_MAGIC, "FB");
    const unsigned long mode = x24::parse_mode(file, log_unknown);
    // Deleting the shared file is the whole job of this option, so -1 is returned before a
    // framebuffer is set up, even when the deletion went well.
    if (mode & MODE11_ZAP) {
        const std::string path = shared_store_path();
        if (!path.empty()) zu_file_delete(path.c_str());
        fb_log("if_X24: shared memory released\n");
        return -1;
    }
    // A size below 1 selects the default, and a larger one than permitted is cut down: 10000
    // becomes 8192 with the template's limits. The backing store is sized for that maximum, so a
    // picture of the resulting size fits.
    if (width < 1) width = f->width;
    if (height < 1) height = f->height;
    width = std::min(width, f->max_width);
    height = std::min(height, f->max_height);
    f->width = width;
    f->height = height;
    f->xzoom = f->yzoom = 1;
    f->xcenter = width / 2;
    f->ycenter = height / 2;

    xinfo *xi = new_xinfo(ifp);
    if (!xi) return -1;
    xi->xi_mode = mode;
    xi->xi_img_width = xi->xi_xwidth = width;
    xi->xi_img_height = xi->xi_xheight = height;
    const int fresh = getmem(xi, store_bytes(f));
    if (fresh < 0) return fail_open(ifp);

    // XDisplayName(nullptr) reports what the DISPLAY variable names; local display 0 is tried when
    // it is empty.
    const char *name = XDisplayName(nullptr);
    if (!name || !name[0]) name = ":0";
    xi->xi_display = XOpenDisplay(name);
    if (!xi->xi_display) {
        fb_log("if_X: Can't open X display \"%s\"\n", name);
        return fail_open(ifp);
    }
    Display *dpy = xi->xi_display;
    xi->xi_screen = DefaultScreen(dpy);
    // Bits 1 to 3 of the mode hold the first visual to try: a mode of 0x4 gives (4 >> 1) & 7 = 2,
    // which starts at 24-bit TrueColor.
    if (!choose_visual(xi, static_cast<unsigned>((xi->xi_mode >> 1) & 7))) {
        fb_log("if_X24: Can't get supported Visual on X display \"%s\"\n", XDisplayString(dpy));
        describe_display(dpy);
        return fail_open(ifp);
    }
    const Window root = RootWindow(dpy, xi->xi_screen);
    switch (xi->xi_flags & FLG_VMASK) {
        case FLG_VT24:
        case FLG_VT16:
            xi->xi_cmap = XCreateColormap(dpy, root, xi->xi_visual, AllocNone);
            xi->xi_white = 0xFFFFFF;
            xi->xi_black = 0;
            break;
        case FLG_VD24:
        case FLG_VD16:
            // AllocAll makes the cells writable for this client, as XStoreColors in x24_wmap
            // requires; X accepts it only for visuals with alterable maps. FLG_XCMAP then routes
            // later map changes to the server.
            xi->xi_cmap = XCreateColormap(dpy, root, xi->xi_visual, AllocAll);
            xi->xi_flags |= FLG_XCMAP;
            xi->xi_white = 0xFFFFFF;
            xi->xi_black = 0;
            break;
        case FLG_VP8:
            // AllocNone, because setup_cube() allocates its cells itself and would find none free
            // in a map created with AllocAll.
            xi->xi_cmap = XCreateColormap(dpy, root, xi->xi_visual, AllocNone);
            if (!setup_cube(xi, true)) return fail_open(ifp);
            break;
        case FLG_VS8:
            xi->xi_cmap = XCreateColormap(dpy, root, xi->xi_visual, AllocNone);
            xi->xi_white = 255;
            xi->xi_black = 0;
            break;
        case FLG_VG8: {
            xi->xi_cmap = XCreateColormap(dpy, root, xi->xi_visual, AllocAll);
            xi->xi_flags |= FLG_XCMAP;
            // A plain grey ramp to begin with; load_map() later stores the framebuffer's own map
            // over it.
            XColor ramp[256];
            for (int i = 0; i < 256; i++) {
                ramp[i].pixel = static_cast<unsigned long>(i);
                ramp[i].red = ramp[i].green = ramp[i].blue = static_cast<unsigned short>(i * 256);
                ramp[i].flags = DoRed | DoGreen | DoBlue;
            }
            XStoreColors(dpy, xi->xi_cmap, ramp, 256);
            xi->xi_white = 255;
            xi->xi_black = 0;
            break;
        }
        default:  // 1-bit: the screen's own map
            xi->xi_cmap = DefaultColormap(dpy, xi->xi_screen);
            xi->xi_white = WhitePixel(dpy, xi->xi_screen);
            xi->xi_black = BlackPixel(dpy, xi->xi_screen);
            break;
    }

    XSetWindowAttributes swa;
    std::memset(&swa, 0, sizeof(swa));
    swa.background_pixel = xi->xi_black;
    // The border pixel and the colour map must be given explicitly: when the window's visual or
    // depth differs from the root's, the inherited defaults make XCreateWindow fail with BadMatch.
    swa.border_pixel = xi->xi_white;
    swa.bit_gravity = ForgetGravity;
    swa.backing_store = Always;
    swa.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
    swa.colormap = xi->xi_cmap;
    const Window win = XCreateWindow(dpy, root, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                     3, xi->xi_depth, InputOutput, xi->xi_visual,
                                     CWBackPixel | CWBorderPixel | CWBitGravity | CWBackingStore |
                                         CWEventMask | CWColormap,
                                     &swa);
    if (!win) {
        fb_log("if_X: Can't create window\n");
        return fail_open(ifp);
    }
    xi->xi_window = win;
    xi->xi_cursor_parent = win;
    XSetWindowColormap(dpy, win, xi->xi_cmap);
    XStoreName(dpy, win, "Frame buffer");
    XSetIconName(dpy, win, "Frame buffer");
    XSizeHints hints;
    std::memset(&hints, 0, sizeof(hints));
    // The maximum size asks the window manager to keep the window within what the backing store
    // was sized for. It is only a hint, so x24_configure_window checks the size again.
    hints.flags = USPosition | USSize | PMinSize | PMaxSize;
    hints.x = hints.y = 0;
    hints.width = width;
    hints.height = height;
    hints.min_width = hints.min_height = 0;
    hints.max_width = f->max_width;
    hints.max_height = f->max_height;
    XSetNormalHints(dpy, win, &hints);
    XWMHints wm;
    std::memset(&wm, 0, sizeof(wm));
    wm.flags = InputHint | StateHint;
    // The window asks for no keyboard focus; its event mask holds only exposure, button and
    // structure events.
    wm.input = False;
    wm.initial_state = NormalState;
    XSetWMHints(dpy, win, &wm);

    XGCValues gcv;
    gcv.foreground = xi->xi_white;
    gcv.background = xi->xi_black;
    xi->xi_draw_gc = XCreateGC(dpy, win, GCForeground | GCBackground, &gcv);
    gcv.foreground = xi->xi_black;
    xi->xi_clear_gc = XCreateGC(dpy, win, GCForeground | GCBackground, &gcv);
    // Besides turning the region on, this marks a window of our own: x24_close lingers only when
    // it is set, and x24_open_existing leaves it at 0.
    xi->xi_use_region = 1;
    xi->xi_region = XCreateRegion();
    XRectangle whole = {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
    XUnionRectWithRegion(&whole, xi->xi_region, xi->xi_region);
    // The window is mapped before the image exists. Its first Expose event waits in the queue
    // until x24_poll runs, which is after the open has finished.
    XMapWindow(dpy, win);
    XFlush(dpy);

    if (!make_image(xi, width, height, "X24_open: pix8 malloc failed\n", "X24_open: pix16 malloc failed\n",
                    "X24_open: pix24 malloc failed\n"))
        return fail_open(ifp);
    place(ifp);
    // Publishes the connection's descriptor, so that a caller can wait for X input on it before
    // calling poll.
    f->selfd = ConnectionNumber(dpy);
    load_map(ifp, fresh);
    // Set last: from now on a change of the colour map may repaint by itself.
    xi->xi_flags |= FLG_INIT;
    return 0;
}

// Works on the display's connection, drawable, colour map and GC without owning them, so each
// failure path releases with kLeave. The caller's record must carry at least the connection and
// the visual.
int x24_open_existing(struct fb *ifp, int width, int height, struct fb_platform_specific *fb_p) {
    ZU_CK_MAGIC(fb_p, FB_X24_MAGIC, "X24 framebuffer");
    auto *info = static_cast<X24_fb_info *>(fb_p->data);
    fb_impl *f = ifp->i;
    f->width = width;
    f->height = height;
    f->xzoom = f->yzoom = 1;
    f->xcenter = width / 2;
    f->ycenter = height / 2;
    xinfo *xi = new_xinfo(ifp);
    if (!xi || !info || !info->dpy || !info->vip) {
        release(ifp, Conn::kLeave);
        return -1;
    }
    xi->xi_display = info->dpy;
    xi->xi_window = info->d;
    // The cursor is a child window, and only a window can be a parent, so it is attached to
    // info->win while the drawing goes to info->d.
    xi->xi_cursor_parent = info->win;
    xi->xi_cmap = info->cmap;
    // The visual description is copied, so later uses do not depend on the record it came from.
    xi->xi_visinfo = *info->vip;
    xi->xi_visual = info->vip->visual;
    xi->xi_depth = info->vip->depth;
    xi->xi_screen = info->vip->screen;
    xi->xi_draw_gc = xi->xi_clear_gc = info->gc;
    const int depth = info->vip->depth;
    switch (info->vip->c_class) {
        case DirectColor:
            if (depth >= 16) {
                // The mode is given the number that x24_open would have used for the same visual:
                // 0x2 is row 1 of choose_visual, 24-bit DirectColor, and 0x6 is row 3, 16-bit
                // DirectColor.
                xi->xi_mode = depth >= 24 ? 0x2 : 0x6;
                xi->xi_flags = depth >= 24 ? (FLG_VD24 | FLG_XCMAP) : (FLG_VD16 | FLG_XCMAP);
                xi->xi_white = 0xFFFFFF;
                xi->xi_black = 0;
            } else {
                xi->xi_mode = 0x10;
                xi->xi_flags = FLG_XCMAP | FLG_VS1;
                xi->xi_white = 0;
                xi->xi_black = 1;
            }
            break;
        case TrueColor:
            if (depth >= 16) {
                xi->xi_mode = depth >= 24 ? 0x4 : 0x8;
                xi->xi_flags = depth >= 24 ? FLG_VT24 : FLG_VT16;
                xi->xi_white = 0xFFFFFF;
                xi->xi_black = 0;
            } else {
                xi->xi_mode = 0x10;
                xi->xi_flags = FLG_VS1;
                xi->xi_white = 0;
                xi->xi_black = 1;
            }
            break;
        case PseudoColor:
            if (depth >= 8) {
                // The display's map holds its own cube; its colours are used as they are.
                xi->xi_mode = 0xA;
                xi->xi_flags = FLG_VP8;
                xi->xi_dm_cube = 1;
                if (!setup_cube(xi, false)) {
                    release(ifp, Conn::kLeave);
                    return -1;
                }
                // Replaces the values just set by setup_cube(), which belong to the other cube. By
                // the formula at the top of the file, white is 40 + 180 + 30 + 5 = 255 and black
                // is 40.
                xi->xi_white = x24::dm_cube_pixel(255, 255, 255);
                xi->xi_black = x24::dm_cube_pixel(0, 0, 0);
                break;
            }
            [[fallthrough]];
        default:
            // Reached by the remaining classes and by PseudoColor maps less than 8 bits deep; they
            // are all handled as the 1-bit kind.
            xi->xi_mode = 0x10;
            xi->xi_flags = FLG_XCMAP | FLG_VS1;
            xi->xi_white = 0;
            xi->xi_black = 1;
            break;
    }
    xi->xi_img_width = xi->xi_xwidth = width;
    xi->xi_img_height = xi->xi_xheight = height;
    const int fresh = getmem(xi, store_bytes(f));
    if (fresh < 0) {
        release(ifp, Conn::kLeave);
        return -1;
    }
    xi->xi_region = nullptr;
    xi->xi_use_region = 0;
    // A 1 x 1 placeholder; the image of the real size is made by x24_configure_window at the end.
    if (!make_image(xi, 1, 1, "X24_open: calloc failed\n", "X24_open: calloc failed\n",
                    "X24_open: calloc failed\n")) {
        release(ifp, Conn::kLeave);
        return -1;
    }
    place(ifp);
    f->selfd = ConnectionNumber(xi->xi_display);
    load_map(ifp, fresh);
    xi->xi_flags |= FLG_INIT;
    // x24_configure_window returns early when the size is unchanged, so the recorded size is
    // zeroed to force the call below to do its work. That call also sets the framebuffer's maximum
    // size to the window's.
    xi->xi_xwidth = xi->xi_xheight = 0;
    x24_configure_window(ifp, width, height);
    return 0;
}

int x24_close_existing(struct fb *ifp) {
    struct dm *owner = ifp->i->dm;
    // The display's pointer is cleared only if it still refers to this framebuffer, so one
    // attached since then is left in place.
    if (owner && owner->i && owner->i->fb == ifp) owner->i->fb = nullptr;
    ifp->i->dm = nullptr;
    xinfo *xi = static_cast<xinfo *>(ifp->i->private_data);
    if (!xi) return 0;
    // The connection and the GC are the display's.
    xi->xi_display = nullptr;
    release(ifp, Conn::kLeave);
    return 0;
}

// Hands out a zeroed record for the caller to fill in and pass to x24_open_existing. It belongs to
// the caller until x24_put_platform_specific takes it back, which insists on this framebuffer's
// own magic number.
struct fb_platform_specific *x24_get_platform_specific(uint32_t magic) {
    auto *rec = static_cast<struct fb_platform_specific *>(
        zu_calloc(1, sizeof(struct fb_platform_specific), "X24 platform record"));
    rec->magic = magic;
    rec->data = zu_calloc(1, sizeof(X24_fb_info), "X24_fb_info");
    return rec;
}

void x24_put_platform_specific(struct fb_platform_specific *fb_p) {
    ZU_CK_MAGIC(fb_p, FB_X24_MAGIC, "X24 framebuffer");
    // The inner record goes first, as its address is held in the outer one.
    zu_free(fb_p->data, "X24_fb_info");
    zu_free(fb_p, "X24 platform record");
}

// The lingering child: waits until the parent has closed its connection (the gate's end of file),
// then serves the window on a connection of its own and never returns.
[[noreturn]] void linger(struct fb *ifp, const std::string &name, int gate) {
    xinfo *xi = XI(ifp);
    // This process's copy of the parent's connection must not keep it open.
    close(ConnectionNumber(xi->xi_display));
    char c;
    // Nothing is ever sent through the pipe: the read returns 0 once the last write end is closed.
    // Only an interruption by a signal makes it try again.
    while (read(gate, &c, 1) < 0 && errno == EINTR) {
    }
    close(gate);
    Display *dpy = XOpenDisplay(name.c_str());
    if (!dpy) _exit(0);
    // A lost server ends the child at once.
    XSetIOErrorHandler([](Display *) -> int { _exit(0); });
    // From here on the record refers to the child's connection. The GCs are made anew because the
    // inherited ones belong to the parent's connection, whereas the window id stays valid on the
    // server.
    xi->xi_display = dpy;
    XGCValues gcv;
    gcv.foreground = xi->xi_white;
    gcv.background = xi->xi_black;
    xi->xi_draw_gc = XCreateGC(dpy, xi->xi_window, GCForeground | GCBackground, &gcv);
    gcv.foreground = xi->xi_black;
    xi->xi_clear_gc = XCreateGC(dpy, xi->xi_window, GCForeground | GCBackground, &gcv);
    // X lets only one client at a time select button presses on a window, so this request succeeds
    // only because the parent has already given up its selection.
    XSelectInput(dpy, xi->xi_window, ExposureMask | ButtonPressMask | StructureNotifyMask);
    // Whatever was exposed between the two connections is drawn again.
    XEvent ev{};
    // The event is zeroed, so x and y are 0 and the whole window is covered. handle_event()
    // answers it from the client-side image inherited through the fork.
    ev.type = Expose;
    ev.xexpose.width = xi->xi_xwidth;
    ev.xexpose.height = xi->xi_xheight;
    handle_event(ifp, &ev);
    for (;;) {
        XNextEvent(dpy, &ev);
        if (handle_event(ifp, &ev)) break;
    }
    // Naming the window is enough for the server to destroy everything its departed owner left
    // behind. The request is still buffered here; closing the connection in release() sends it,
    // and _exit alone would lose it.
    XKillClient(dpy, xi->xi_window);
    release(ifp, Conn::kClose);
    _exit(0);
}

// Lingering applies only when the mode asks for it and the window is our own. If the pipe or the
// fork fails, control falls through to the ordinary release at the end.
int x24_close(struct fb *ifp) {
    xinfo *xi = XI(ifp);
    if (!xi) return 0;
    if (xi->xi_display) XFlush(xi->xi_display);
    if ((xi->xi_mode & MODE1_MASK) == MODE1_LINGERING && xi->xi_display && xi->xi_use_region) {
        int gate[2];
        if (pipe2(gate, O_CLOEXEC) == 0) {
            // Empties the stdio buffers before the fork, so that pending output is not held, and
            // possibly written, by both processes.
            std::fflush(nullptr);
            const std::string name = DisplayString(xi->xi_display);
            const pid_t pid = fork();
            if (pid == 0) {
                // The child must drop its own copy of the write end, or its read in linger() would
                // wait forever for the end of file.
                close(gate[1]);
                linger(ifp, name, gate[0]);
            }
            close(gate[0]);
            if (pid > 0) {
                Display *dpy = xi->xi_display;
                // The order matters: first give up the events, then ask the server to retain the
                // resources, and then close. Without the second step the window would vanish with
                // the connection.
                XSelectInput(dpy, xi->xi_window, 0);
                XSetCloseDownMode(dpy, RetainTemporary);
                release(ifp, Conn::kClose);
                close(gate[1]);  // the child may connect now
                return 0;
            }
            close(gate[1]);
        }
        // Without a child the window goes now.
    }
    release(ifp, Conn::kClose);
    return 0;
}

// Only checks the magic number; the resources are given back when the framebuffer is closed.
int x24_free(struct fb *ifp) {
    XI(ifp);
    return 0;
}

int x24_clear(struct fb *ifp, unsigned char *pp) {
    xinfo *xi = XI(ifp);
    if (!xi) return -1;
    // A null colour means black. The whole image is filled, including parts that are panned out of
    // view.
    const unsigned char r = pp ? pp[0] : 0, g = pp ? pp[1] : 0, b = pp ? pp[2] : 0;
    const size_t n = static_cast<size_t>(xi->xi_img_width) * static_cast<size_t>(xi->xi_img_height);
    unsigned char *p = xi->xi_store;
    // When the three channels are equal every byte of the image is the same, so a single memset
    // does the work of the loop.
    if (r == g && g == b) {
        std::memset(p, r, 3 * n);
    } else {
        for (size_t k = 0; k < n; k++, p += 3) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
    repaint_all(ifp, BLIT_DISP | BLIT_PZ);
    return 0;
}

// The count limited to the image, or -1 when (x, y) lies outside it.
ssize_t limit_count(const xinfo *xi, int x, int y, size_t count) {
    if (x < 0 || y < 0 || x >= xi->xi_img_width || y >= xi->xi_img_height) return -1;
    // Counts the pixels from (x, y) to the end of the last row. In a 512 x 512 image a start at
    // (500, 511) leaves 512 - 500 = 12, so a request for 100 is cut to 12.
    const size_t left = static_cast<size_t>(xi->xi_img_height - y) * static_cast<size_t>(xi->xi_img_width) -
                        static_cast<size_t>(x);
    return static_cast<ssize_t>(std::min(count, left));
}

// count is in pixels of three bytes each. Rows lie one after the other in the store, so a run that
// passes the right edge carries on at the start of the next row. The result tells how many pixels
// were really copied.
ssize_t x24_read(struct fb *ifp, int x, int y, unsigned char *pp, size_t count) {
    xinfo *xi = XI(ifp);
    if (!xi) return -1;
    const ssize_t n = limit_count(xi, x, y, count);
    if (n < 0) return -1;
    std::memcpy(pp, xi->xi_store + 3 * (static_cast<size_t>(y) * xi->xi_img_width + x), 3 * static_cast<size_t>(n));
    return n;
}

ssize_t x24_write(struct fb *ifp, int x, int y, const unsigned char *pp, size_t count) {
    xinfo *xi = XI(ifp);
    if (!xi) return -1;
    const ssize_t n = limit_count(xi, x, y, count);
    if (n < 0) return -1;
    std::memcpy(xi->xi_store + 3 * (static_cast<size_t>(y) * xi->xi_img_width + x), pp, 3 * static_cast<size_t>(n));
    // A run that ends inside its row needs only that strip redrawn. Otherwise full rows are
    // redrawn: x = 500 and n = 30 at width 512 give 529 / 512 + 1 = 2 rows, while a run ending
    // exactly at the edge gives 511 / 512 + 1 = 1.
    if (x + n < xi->xi_img_width)
        repaint(ifp, x, y, static_cast<int>(n), 1, BLIT_DISP);
    else
        repaint(ifp, 0, y, xi->xi_img_width, static_cast<int>((x + n - 1) / xi->xi_img_width + 1), BLIT_DISP);
    return n;
}

// Clips a rectangle to the image; false when nothing is left.
bool clip_rect(const xinfo *xi, int *x, int *y, int *w, int *h) {
    if (*x < 0) *x = 0;
    if (*y < 0) *y = 0;
    if (*x + *w > xi->xi_img_width) *w = xi->xi_img_width - *x;
    if (*y + *h > xi->xi_img_height) *h = xi->xi_img_height - *y;
    return *w > 0 && *h > 0;
}

int x24_readrect(struct fb *ifp, int x, int y, int w, int h, unsigned char *pp) {
    xinfo *xi = XI(ifp);
    if (!xi || !clip_rect(xi, &x, &y, &w, &h)) return 0;
    const size_t iw = static_cast<size_t>(xi->xi_img_width);
    // Full-width rows are adjacent in the store, so the block can be copied in one piece; a
    // narrower rectangle has to be gathered row by row.
    if (x <= 0 && w == xi->xi_img_width) {
        std::memcpy(pp, xi->xi_store + 3 * static_cast<size_t>(y) * iw, 3 * iw * static_cast<size_t>(h));
    } else {
        for (int r = 0; r < h; r++)
            std::memcpy(pp + 3 * static_cast<size_t>(r) * w, xi->xi_store + 3 * ((y + r) * iw + x),
                        3 * static_cast<size_t>(w));
    }
    return w * h;
}

int x24_writerect(struct fb *ifp, int x, int y, int w, int h, const unsigned char *pp) {
    xinfo *xi = XI(ifp);
    if (!xi || !clip_rect(xi, &x, &y, &w, &h)) return 0;
    const size_t iw = static_cast<size_t>(xi->xi_img_width);
    if (x <= 0 && w == xi->xi_img_width) {
        std::memcpy(xi->xi_store + 3 * static_cast<size_t>(y) * iw, pp, 3 * iw * static_cast<size_t>(h));
    } else {
        for (int r = 0; r < h; r++)
            std::memcpy(xi->xi_store + 3 * ((y + r) * iw + x), pp + 3 * static_cast<size_t>(r) * w,
                        3 * static_cast<size_t>(w));
    }
    // The store is updated first, because the repaint takes its pixels from there.
    repaint(ifp, x, y, w, h, BLIT_DISP);
    return w * h;
}

int x24_view(struct fb *ifp, int xcenter, int ycenter, int xzoom, int yzoom) {
    xinfo *xi = XI(ifp);
    fb_impl *f = ifp->i;
    if (!xi) return -1;
    // An unchanged view succeeds without redrawing and without passing the range checks below.
    if (xcenter == f->xcenter && ycenter == f->ycenter && xzoom == f->xzoom && yzoom == f->yzoom) return 0;
    if (xcenter < 0 || xcenter >= xi->xi_img_width || ycenter < 0 || ycenter >= xi->xi_img_height) return -1;
    if (xzoom <= 0 || yzoom <= 0) return -1;
    // Keeps more than two image pixels visible along each axis: at a width of 512 the largest zoom
    // is 255. The view fields are changed only after every check has passed, so a refused view
    // leaves the current one intact.
    if (static_cast<unsigned>(xzoom) >= static_cast<unsigned>(xi->xi_img_width) / 2 ||
        static_cast<unsigned>(yzoom) >= static_cast<unsigned>(xi->xi_img_height) / 2)
        return -1;
    f->xcenter = xcenter;
    f->ycenter = ycenter;
    f->xzoom = xzoom;
    f->yzoom = yzoom;
    place(ifp);
    repaint_all(ifp, BLIT_DISP | BLIT_PZ);
    return 0;
}

int x24_getview(struct fb *ifp, int *xcenter, int *ycenter, int *xzoom, int *yzoom) {
    XI(ifp);
    fb_impl *f = ifp->i;
    *xcenter = f->xcenter;
    *ycenter = f->ycenter;
    *xzoom = f->xzoom;
    *yzoom = f->yzoom;
    return 0;
}

// The cursor has a fixed shape, the small window made by x24_cursor, so the given bitmap is
// accepted and ignored.
int x24_setcursor(struct fb *ifp, const unsigned char *, int, int, int, int) {
    XI(ifp);
    return 0;
}

// The cursor is a small child window, created when first shown and afterwards only moved, mapped
// and unmapped, so the picture beneath it is not drawn into.
int x24_cursor(struct fb *ifp, int mode, int x, int y) {
    xinfo *xi = XI(ifp);
    fb_impl *f = ifp->i;
    if (!xi || !xi->xi_display) return -1;
    Display *dpy = xi->xi_display;
    if (mode) {
        if (!xi->xi_cursor_win) {
            XSetWindowAttributes a;
            std::memset(&a, 0, sizeof(a));
            a.background_pixel = xi->xi_black;
            a.border_pixel = xi->xi_white;
            a.save_under = True;
            a.colormap = xi->xi_cmap;
            xi->xi_cursor_win = XCreateWindow(dpy, xi->xi_cursor_parent, 0, 0, 4, 4, 2, xi->xi_depth,
                                              InputOutput, xi->xi_visual,
                                              CWBackPixel | CWBorderPixel | CWSaveUnder | CWColormap, &a);
        }
        const int zx = f->xzoom, zy = f->yzoom;
        // Centres the cursor on the zoomed pixel. The 4 taken off is half its outer size, 4 + 2 x
        // 2 border = 8. In a 512 x 512 view at zoom 1 centred on 256, x = 100 gives left 96 and y
        // = 100 gives top 512 - 100 - 4 = 408, since y counts from the bottom.
        const int left = zx * (x + (f->width / zx) / 2 - f->xcenter) + zx / 2 - 4;
        const int top = xi->xi_xheight + (f->ycenter - y - (f->height / zy) / 2) * zy - zy / 2 - 4;
        XMoveWindow(dpy, xi->xi_cursor_win, left, top);
        // cursor_mode still holds the previous state here, so the window is mapped only when going
        // from hidden to shown. It must therefore not be updated before this point.
        if (!f->cursor_mode) XMapRaised(dpy, xi->xi_cursor_win);
    } else if (xi->xi_cursor_win && f->cursor_mode) {
        XUnmapWindow(dpy, xi->xi_cursor_win);
    }
    XFlush(dpy);
    f->cursor_mode = mode;
    f->cursor_x = x;
    f->cursor_y = y;
    return 0;
}

// Returns 0 when the size was changed, and 1 when nothing was done because the size is the same or
// does not fit.
int x24_configure_window(struct fb *ifp, int width, int height) {
    fb_impl *f = ifp->i;
    xinfo *xi = static_cast<xinfo *>(f->private_data);
    if (!xi || (width == xi->xi_xwidth && height == xi->xi_xheight)) return 1;
    // The limit is on total bytes, not on each side: a store made for 8192 x 8192 also accepts
    // 16384 x 4096, which has the same number of pixels.
    if (width < 1 || height < 1 ||
        static_cast<size_t>(width) * static_cast<size_t>(height) * 3 + kMapBytes > xi->xi_mem_size)
        return 1;
    // The stored pixels are not rearranged. Offsets are computed from the image width, so going
    // from 512 to 600 columns moves the start of row 1 from byte 1536 to byte 1800. The view
    // centre returns to the middle, while the zoom is kept.
    f->max_width = f->width = xi->xi_img_width = xi->xi_xwidth = width;
    f->max_height = f->height = xi->xi_img_height = xi->xi_xheight = height;
    f->xcenter = width / 2;
    f->ycenter = height / 2;
    if (xi->xi_use_region) {
        if (xi->xi_region) XDestroyRegion(xi->xi_region);
        xi->xi_region = XCreateRegion();
        XRectangle whole = {0, 0, static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
        XUnionRectWithRegion(&whole, xi->xi_region, xi->xi_region);
    }
    place(ifp);
    if (!make_image(xi, width, height, "X24: pix8 malloc failed in resize!\n", "X24: pix16 malloc failed in resize!\n",
                    "X24: pix24 malloc failed in resize!\n"))
        return 1;
    return 0;
}

int x24_refresh(struct fb *ifp, int x, int y, int w, int h) {
    XI(ifp);
    // A negative size means that the rectangle extends to the other side of its origin: x = 50
    // with w = -20 becomes x = 30 with w = 20.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    repaint(ifp, x, y, w, h, BLIT_DISP);
    return 0;
}

int x24_flush(struct fb *ifp) {
    xinfo *xi = XI(ifp);
    // Xlib queues requests on the client side; this sends them without waiting for the server to
    // carry them out.
    if (xi && xi->xi_display) XFlush(xi->xi_display);
    return 0;
}

// Declared ahead because make_template() needs its address, while its body reads x24_impl, which
// make_template() builds.
int x24_help(struct fb *ifp);

// Fills in the method table and the defaults. Operations without an X11 version of their own, such
// as the black-and-white rectangles and reading back the cursor, point to the fb_sim_ functions.
fb_impl make_template() {
    fb_impl f{};
    f.type_magic = FB_X24_MAGIC;
    f.open = x24_open;
    f.open_existing = x24_open_existing;
    f.close_existing = x24_close_existing;
    f.get_platform_specific = x24_get_platform_specific;
    f.put_platform_specific = x24_put_platform_specific;
    f.close = x24_close;
    f.clear = x24_clear;
    f.read = x24_read;
    f.write = x24_write;
    f.rmap = x24_rmap;
    f.wmap = x24_wmap;
    f.view = x24_view;
    f.getview = x24_getview;
    f.setcursor = x24_setcursor;
    f.cursor = x24_cursor;
    f.getcursor = fb_sim_getcursor;
    f.readrect = x24_readrect;
    f.writerect = x24_writerect;
    f.bwreadrect = fb_sim_bwreadrect;
    f.bwwriterect = fb_sim_bwwriterect;
    f.configure_window = x24_configure_window;
    f.refresh = x24_refresh;
    f.poll = x24_poll;
    f.flush = x24_flush;
    f.free = x24_free;
    f.help = x24_help;
    f.type = "24 bit X Window System (X11)";
    // These limits determine the size of the backing store, so raising them raises the memory
    // needed at each open by three bytes per pixel.
    f.max_width = 8192;
    f.max_height = 8192;
    f.name = "/dev/X";
    f.width = 512;
    f.height = 512;
    // Stays at -1 until an open stores the X connection's descriptor here.
    f.selfd = -1;
    f.fd = -1;
    f.xzoom = f.yzoom = 1;
    f.xcenter = f.ycenter = 256;
    f.poll_rate = 50000;
    return f;
}

fb_impl x24_impl = make_template();

int x24_help(struct fb *ifp) {
    xinfo *xi = XI(ifp);
    // The description, limits and defaults come from the template and not from ifp, whose own size
    // fields change on opening and resizing.
    fb_log("Description: %s\n", x24_impl.type);
    fb_log("Device: %s\n", ifp->i->name);
    fb_log("Max width/height: %d %d\n", x24_impl.max_width, x24_impl.max_height);
    fb_log("Default width/height: %d %d\n", x24_impl.width, x24_impl.height);
    fb_log("Usage: /dev/X[options]\n");
    for (const x24::ModeOption &o : x24::kModeOptions) fb_log("   %c   %s\n", o.letter, o.help);
    fb_log("\nCurrent internal state:\n");
    // The options can be listed without any window state; only what follows needs it.
    if (!xi) return 0;
    fb_log("\txi_depth=%d\n", xi->xi_depth);
    fb_log("\txi_mode=%lu\n", xi->xi_mode);
    fb_log("\txi_flags=%lu\n", xi->xi_flags);
    fb_log("\txi_xwidth=%d\n", xi->xi_xwidth);
    fb_log("\txi_xheight=%d\n", xi->xi_xheight);
    fb_log("X11 Visual:\n");
    const XVisualInfo &v = xi->xi_visinfo;
    fb_log("\tclass=%d\n", v.c_class);
    if (const char *t = class_text(v.c_class)) {
        fb_log("\t%s\n", t);
        if (v.c_class == TrueColor || v.c_class == DirectColor)
            fb_log("\tRGB Masks: 0x%lu 0x%lu 0x%lu\n", v.red_mask, v.green_mask, v.blue_mask);
    } else {
        fb_log("\tUnknown visual class %d\n", v.c_class);
    }
    fb_log("\tColormap Size: %d\n", v.colormap_size);
    fb_log("\tBits per RGB: %d\n", v.bits_per_rgb);
    fb_log("\tscreen: %d\n", v.screen);
    fb_log("\tdepth (total bits per pixel): %d\n", v.depth);
    if (v.depth < 24) fb_log("\tWARNING: unable to obtain full 24-bits of color, image will be quantized.\n");
    return 0;
}

}  // namespace

// The one object visible outside the unnamed namespace; the rest is reached through the function
// pointers in x24_impl.
struct fb X24_interface = {&x24_impl};
