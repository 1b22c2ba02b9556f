// The framebuffer "/dev/ogl": a 24-bit image in memory (private, or a System V shared segment
// that outlives the program) shown in an X11 window through OpenGL pixel drawing, with pan and
// zoom, a software colour map, a cursor window and a lingering mode in which the window stays up
// after the program closes the framebuffer. Opened over an "ogl" display it draws into that
// display's context and leaves the redraws to the display (external control).

#include <errno.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <display/dm.h>

#include "ogl_private.h"

namespace {

// getmem attaches the shared segment under this key and zapmem looks it up under the same key, so
// the two must agree or the segment could no longer be released from here.
constexpr int kShmKey = 42;
// Three colour channels of 256 two-byte entries make 3 * 256 * 2 = 1536 bytes. getmem adds this to
// each allocation, shared or private.
constexpr size_t kSpare = 1536;  // the colour map behind the pixels
// choose_visual stops scanning once this many visuals have qualified and keeps the deepest one
// found so far.
constexpr int kMaxCandidates = 200;

// Mode bits.
constexpr int MODE_1MASK = 0x1, MODE_1SHARED = 0x0, MODE_1MALLOC = 0x1;
constexpr int MODE_2MASK = 0x2, MODE_2LINGERING = 0x2;
constexpr int MODE_4NODITH = 0x8;
constexpr int MODE_7SWCMAP = 0x40;
constexpr int MODE_9SINGLEBUF = 0x100;
constexpr int MODE_11COPY = 0x400;
constexpr int MODE_12DELAY_WRITES_TILL_FLUSH = 0x800;
constexpr int MODE_15ZAP = 0x4000;

// One option letter. parse_mode clears the bits in mask and then sets value, so a letter can also
// switch a bit off: from the default 0x802, 't' (mask 0x2, value 0) leaves 0x800.
struct ModeFlag {
    char c;
    int mask;
    int value;
    const char *help;
};
// Both parse_mode and ogl_help walk this table, so a new letter added here is accepted and
// documented at once. When two letters share a mask, as 'l' and 't' do, the later one in the
// device name wins.
constexpr ModeFlag kModes[] = {
    {'p', MODE_1MASK, MODE_1MALLOC, "Private memory - else shared"},
    {'l', MODE_2MASK, MODE_2LINGERING, "Lingering window"},
    {'t', MODE_2MASK, 0, "Transient window"},
    {'d', MODE_4NODITH, MODE_4NODITH, "Suppress dithering - else dither if not 24-bit buffer"},
    {'c', MODE_7SWCMAP, MODE_7SWCMAP,
     "Perform software colormap - else use hardware colormap if possible"},
    {'s', MODE_9SINGLEBUF, MODE_9SINGLEBUF, "Single buffer - else double buffer if possible"},
    {'b', MODE_11COPY, MODE_11COPY, "Fast pan and zoom using backbuffer copy - else normal "},
    {'D', MODE_12DELAY_WRITES_TILL_FLUSH, MODE_12DELAY_WRITES_TILL_FLUSH,
     "Don't update screen until fb_flush() is called.  (Double buffer sim)"},
    {'z', MODE_15ZAP, MODE_15ZAP, "Zap (free) shared memory.  Can also be done with fbfree command"},
};

// The window information.
struct WinInfo {
    short mi_cmap_flag;   // 1 when the colour map is not linear
    int mi_shmid;         // -1 for private memory
    int mi_memwidth;      // pixels a stored row
    short mi_xoff;        // image offset inside the window
    short mi_yoff;
    // Nonzero when a finished picture is presented with glXSwapBuffers. expose_callback clears it
    // in copy mode even though the visual has two buffers, because presenting then goes through
    // glCopyPixels.
    int mi_doublebuffer;
};

// The OpenGL information.
struct OglInfo {
    GLXContext glxc;
    Display *dispp;
    Window wind;
    // Set by the open routines and cleared by the first expose_callback that gets a context, which
    // does the one-time OpenGL set-up. ogl_open waits on it.
    int firstTime;
    // Cleared when the user dismisses the window with the mouse. That ends the event loop and the
    // lingering wait, and makes ogl_poll return 1.
    int alive;
    long event_mask;
    // In copy mode, 1 means drawing goes to the front buffer under the pan and zoom projection; 0
    // means it goes to the back buffer under a 1:1 projection pushed on top. The flag keeps each
    // glPushMatrix paired with one glPopMatrix.
    int front_flag;
    int copy_flag;
    // When set, xmit_scanlines applies the colour map to the pixels it sends. When clear, the X
    // colour map does it and the stored pixels go out unchanged.
    int soft_cmap_flag;
    int win_width, win_height;   // viewport (window) size
    int vp_width, vp_height;     // image area
    // Inclusive image coordinates of what is both visible and present in memory. clip_box derives
    // them from the extents below, which may reach outside the image.
    int xmin, xmax, ymin, ymax;  // clip box
    int xscrmin, xscrmax, yscrmin, yscrmax;
    double oleft, oright, otop, obottom;
    Window cursor;
    XVisualInfo *vip;
    Colormap xcmap;
    // Set when a display owns the window and context. Writes then touch only memory, and the
    // context is neither released nor presented here.
    int use_ext_ctrl;
};

// Everything a framebuffer of this kind holds.
struct OglFb {
    WinInfo *wi;
    OglInfo *oi;
    int mode;
    unsigned char *mem;   // blue, green, red, 0 a pixel, rows bottom to top
    fb_colormap *cmap;    // behind the pixels
    bool own_display;     // the X connection was opened by this framebuffer
};

// ogl_close lingers only while this count is at most one, so closing one of several windows does
// not hold up the program.
int ogl_nwindows = 0;
char title[128];

OglFb *priv(struct fb *ifp) { return static_cast<OglFb *>(ifp->i->private_data); }
void check_fb(struct fb *ifp) { ZU_CK_MAGIC(ifp ? ifp->i : nullptr, FB_MAGIC, "FB"); }

// The row stride is mi_memwidth, which in shared memory is the maximum width and not the image
// width. With a stride of 8192, pixel (10, 2) lies at byte 4 * (2 * 8192 + 10) = 65576. There is
// no range check, so callers must test x and y first.
unsigned char *pixel(OglFb *o, int x, int y) {
    return o->mem + 4 * (static_cast<size_t>(y) * o->wi->mi_memwidth + x);
}

// The map is held as 8-bit levels, 0 to 255, and not in the 16-bit scale that ogl_rmap and
// ogl_wmap exchange with callers.
void linear_map(fb_colormap *cm) {
    for (int i = 0; i < 256; i++) cm->cm_red[i] = cm->cm_green[i] = cm->cm_blue[i] = static_cast<unsigned short>(i);
}
bool map_is_linear(const fb_colormap *cm) {
    for (int i = 0; i < 256; i++)
        if (cm->cm_red[i] != i || cm->cm_green[i] != i || cm->cm_blue[i] != i) return false;
    return true;
}

// ---- Memory ----

int getmem(struct fb *ifp) {
    // Sets mem, cmap, mi_memwidth and, for a shared segment, mi_shmid. The width, height and mode
    // must be settled before the call, because the layout depends on them.
    OglFb *o = priv(ifp);
    fb_impl *f = ifp->i;
    // Large images go to private memory whatever the mode asked for: 1000 x 1000 may still be
    // shared, while 1024 x 1024 = 1048576 pixels may not. The 64-bit product cannot overflow.
    if (static_cast<int64_t>(f->width) * f->height > 1000000) o->mode |= MODE_1MALLOC;
    bool fresh = true;
    size_t pixels = 0;
    if ((o->mode & MODE_1MASK) == MODE_1SHARED) {
        // The segment is laid out for the maximum size, not the current one, so programs with
        // different image sizes but the same maximum find each row, and the colour map, at the
        // same offset.
        o->wi->mi_memwidth = f->max_width;
        pixels = static_cast<size_t>(f->max_width) * f->max_height * 4;
        char *addr = nullptr;
        int id = -1;
        const int r = zu_shmget(&id, &addr, kShmKey, pixels + kSpare);
        if (r == 1 || !addr) {
            // The mode bit is changed along with the fallback so that later tests of the mode,
            // such as the one for the window title, report private memory.
            o->mode |= MODE_1MALLOC;
            fb_log("ogl_getmem:  Unable to attach to shared memory, using private\n");
            o->wi->mi_memwidth = f->width;
            pixels = static_cast<size_t>(f->width) * f->height * 4;
            o->mem = static_cast<unsigned char *>(std::calloc(1, pixels + kSpare));
            if (!o->mem) {
                fb_log("ogl_getmem:  malloc failure\n");
                return -1;
            }
        } else {
            o->wi->mi_shmid = id;
            o->mem = reinterpret_cast<unsigned char *>(addr);
            // A new segment comes zeroed from the system.
            fresh = r != 0;
        }
    } else {
        o->wi->mi_memwidth = f->width;
        pixels = static_cast<size_t>(f->width) * f->height * 4;
        o->mem = static_cast<unsigned char *>(std::calloc(1, pixels + kSpare));
        if (!o->mem) {
            fb_log("ogl_getmem: frame buffer memory malloc failed\n");
            return -1;
        }
    }
    // The map follows the last pixel of the block, so it shares the lifetime of mem and, in a
    // shared segment, outlives the program together with the image.
    o->cmap = reinterpret_cast<fb_colormap *>(o->mem + pixels);
    // A segment that was already there keeps the map a previous program left in it. Zeroed memory
    // needs the linear map, since an all-zero map would turn each pixel black.
    if (fresh) linear_map(o->cmap);
    return 0;
}

// mi_shmid tells how the block was obtained. shmdt only detaches, so the shared image stays in the
// system, whereas private memory is gone for good. Both pointers are cleared because cmap points
// into the same block, and a second call then does nothing.
void freemem(OglFb *o) {
    if (!o->mem) return;
    if (o->wi->mi_shmid != -1) {
        if (shmdt(o->mem) == -1) {
            fb_log("fb_ogl_close: shmdt failed, errno=%d\n", errno);
            perror("shmdt");
        }
    } else {
        std::free(o->mem);
    }
    o->mem = nullptr;
    o->cmap = nullptr;
}

void zapmem() {
    // Size 0 and no flags look up an existing segment without creating one. ENOENT therefore just
    // means there is nothing to release and is not reported.
    const int id = shmget(kShmKey, 0, 0);
    if (id < 0) {
        if (errno != ENOENT) {
            fb_log("ogl_zapmem shmget failed, errno=%d\n", errno);
            perror("shmget");
        }
        return;
    }
    // IPC_RMID marks the segment for removal; the system destroys it when the last process has
    // detached. ogl_free therefore detaches before it calls this function.
    if (shmctl(id, IPC_RMID, nullptr) < 0) {
        fb_log("ogl_zapmem shmctl failed, errno=%d\n", errno);
        perror("shmctl");
        return;
    }
    fb_log("if_ogl: shared memory released\n");
}

// Stores the 256 entries of the map in the window's X colour map (hardware colour mapping).
void store_colors(OglFb *o) {
    XColor colors[256];
    for (int i = 0; i < 256; i++) {
        colors[i].pixel = static_cast<unsigned long>(i);
        // X colour values have 16 bits, so the stored 8-bit level moves to the high byte: 255
        // becomes 65280.
        colors[i].red = static_cast<unsigned short>(o->cmap->cm_red[i] << 8);
        colors[i].green = static_cast<unsigned short>(o->cmap->cm_green[i] << 8);
        colors[i].blue = static_cast<unsigned short>(o->cmap->cm_blue[i] << 8);
        colors[i].flags = DoRed | DoGreen | DoBlue;
    }
    XStoreColors(o->oi->dispp, o->oi->xcmap, colors, 256);
}

// ---- Placement ----

void clip_box(struct fb *ifp) {
    // Turns the view centre and zoom into visible extents, projection bounds and clip box. For a
    // 512-pixel image area with centre 256 and zoom 2, w is 256, xscrmin is 256 - 512 / 4 = 128
    // and xscrmax is 384. It must run again after a change to the view or the sizes, because
    // xmit_scanlines trusts the result.
    OglFb *o = priv(ifp);
    OglInfo *oi = o->oi;
    fb_impl *f = ifp->i;
    // Raising sizes and zooms to at least 1 keeps the divisions below from dividing by zero before
    // a window size is known.
    const int W = std::max(oi->vp_width, 1), H = std::max(oi->vp_height, 1);
    const int zx = std::max(f->xzoom, 1), zy = std::max(f->yzoom, 1);
    const int w = W / zx, h = H / zy;
    oi->xscrmin = f->xcenter - W / (2 * zx);
    oi->xscrmax = oi->xscrmin + w;
    // The projection is shifted by a quarter of a screen pixel, measured in image units, so that
    // an integer raster position falls inside its pixel and rounding cannot push it to a
    // neighbour. In the example above oleft is 128 - 0.25 * 256 / 512 = 127.875.
    oi->oleft = oi->xscrmin - 0.25 * w / W;
    oi->oright = oi->oleft + w;
    oi->yscrmin = f->ycenter - H / (2 * zy);
    oi->yscrmax = oi->yscrmin + h;
    oi->obottom = oi->yscrmin - 0.25 * h / H;
    oi->otop = oi->obottom + h;
    oi->xmin = std::max(oi->xscrmin, 0);
    oi->ymin = std::max(oi->yscrmin, 0);
    // The upper limits are inclusive, hence the -1. In copy mode the source is the back buffer,
    // which holds only the image area of the window, so that size is the limit in place of the
    // image's.
    oi->xmax = std::min(oi->xscrmax, (oi->copy_flag ? W : f->width) - 1);
    oi->ymax = std::min(oi->yscrmax, (oi->copy_flag ? H : f->height) - 1);
}

// Replaces the current projection with the bounds from clip_box and leaves the modelview matrix
// selected and reset, so raster positions can be given in image pixels.
void load_projection(OglFb *o) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(o->oi->oleft, o->oi->oright, o->oi->obottom, o->oi->otop, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// ---- Drawing ----

void fill_black(double x0, double y0, double x1, double y1) {
    glColor3f(0, 0, 0);
    glRectd(x0, y0, x1, y1);
}

// Draws image rows [ybase, ybase + nrows) and columns [xbase, xbase + npix) from memory.
void xmit_scanlines(struct fb *ifp, int ybase, int nrows, int xbase, int npix) {
    // The OpenGL context must be current and the clip box up to date. The rectangle is first
    // trimmed to the clip box: rows 0 to 511 against ymin 128 and ymax 384 become y = 128 with 384
    // rows, then 257 rows.
    OglFb *o = priv(ifp);
    OglInfo *oi = o->oi;
    fb_impl *f = ifp->i;
    int y = ybase;
    if (y > oi->ymax || xbase > oi->xmax) return;
    if (y < oi->ymin) {
        nrows -= oi->ymin - y;
        y = oi->ymin;
    }
    if (y + nrows - 1 > oi->ymax) nrows = oi->ymax - y + 1;
    int x = xbase;
    if (x < oi->xmin) {
        npix -= oi->xmin - x;
        x = oi->xmin;
    }
    if (x + npix - 1 > oi->xmax) npix = oi->xmax - x + 1;
    if (nrows <= 0 || npix <= 0) return;

    // A display that controls the redraws has prepared its own buffer, background and projection,
    // so none of these are touched for it.
    if (!oi->use_ext_ctrl) {
        if (!oi->copy_flag) {
            // Black where the screen extent lies outside the image.
            if (oi->xscrmin < 0) fill_black(oi->xscrmin - 1, oi->yscrmin - 1, -0.25, oi->yscrmax + 1);
            // With the quarter-pixel shift, image pixel 0 starts at -0.25 at zoom 1. The black
            // rectangles end at that edge and at width - 0.25 or height - 0.25, so they meet the
            // image without covering it.
            if (oi->yscrmin < 0) fill_black(oi->xscrmin - 1, oi->yscrmin - 1, oi->xscrmax + 1, -0.25);
            if (oi->xscrmax >= f->width)
                fill_black(f->width - 0.25, oi->yscrmin - 1, oi->xscrmax + 1, oi->yscrmax + 1);
            if (oi->yscrmax >= f->height)
                fill_black(oi->xscrmin - 1, f->height - 0.25, oi->xscrmax + 1, oi->yscrmax + 1);
        } else if (oi->front_flag) {
            // In copy mode the image is built unzoomed in the back buffer. The view projection is
            // pushed here and popped again by backbuffer_to_screen, and the flag prevents a second
            // push when several writes follow one another.
            oi->front_flag = 0;
            glDrawBuffer(GL_BACK);
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            glOrtho(-0.25, oi->vp_width - 0.25, -0.25, oi->vp_height - 0.25, -1.0, 1.0);
            glPixelZoom(1.0f, 1.0f);
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A linear map changes nothing, so the software path is needed only when mapping is done in
    // software and the map differs from linear.
    if (!oi->soft_cmap_flag || !o->wi->mi_cmap_flag) {
        // Row length and skips let OpenGL pick the rectangle straight out of the stored image,
        // with mi_memwidth as the stride, so nothing has to be copied first.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, o->wi->mi_memwidth);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, x);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, y);
        glRasterPos2i(x, y);
        glDrawPixels(npix, nrows, GL_BGRA, GL_UNSIGNED_BYTE, o->mem);
    } else {
        // Mapped values go into a scratch row and never back into mem. The stored pixels stay
        // unmapped, so a later change of map can be applied to the original image.
        auto *row = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(npix) * 4));
        if (!row) {
            fb_log("ogl_getmem: scanline memory malloc failed\n");
            return;
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, npix);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        for (int r = y; r < y + nrows; r++) {
            const unsigned char *s = pixel(o, x, r);
            for (int k = 0; k < npix; k++) {
                row[4 * k + 0] = static_cast<unsigned char>(o->cmap->cm_blue[s[4 * k + 0]]);
                row[4 * k + 1] = static_cast<unsigned char>(o->cmap->cm_green[s[4 * k + 1]]);
                row[4 * k + 2] = static_cast<unsigned char>(o->cmap->cm_red[s[4 * k + 2]]);
                row[4 * k + 3] = 0;
            }
            glRasterPos2i(x, r);
            glDrawPixels(npix, 1, GL_BGRA, GL_UNSIGNED_BYTE, row);
        }
        std::free(row);
    }
    // The unpack settings belong to the context, which may be the display's. They are put back to
    // zero so that later pixel transfers there are not skewed.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

// Copies the clip box (or one row) from the back buffer to the screen.
void backbuffer_to_screen(struct fb *ifp, int one_y) {
    // Presents the back buffer in copy mode, with a negative one_y meaning the whole clip box.
    // Panning and zooming need no new pixel transfer this way, because glPixelZoom enlarges the
    // copied pixels.
    OglFb *o = priv(ifp);
    OglInfo *oi = o->oi;
    fb_impl *f = ifp->i;
    // Undoes the push made by xmit_scanlines, so that the raster positions below are taken in the
    // pan and zoom projection again.
    if (!oi->front_flag) {
        oi->front_flag = 1;
        glDrawBuffer(GL_FRONT);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
    }
    glPixelZoom(static_cast<GLfloat>(f->xzoom), static_cast<GLfloat>(f->yzoom));
    glReadBuffer(GL_BACK);
    if (one_y < 0) {
        glRasterPos2i(oi->xmin, oi->ymin);
        // glCopyPixels takes its source in window coordinates, so the offset of the image within
        // the window is added. The raster position above goes through the projection and needs no
        // offset.
        glCopyPixels(o->wi->mi_xoff + oi->xmin, o->wi->mi_yoff + oi->ymin, oi->xmax - oi->xmin + 1,
                     oi->ymax - oi->ymin + 1, GL_COLOR);
    } else if (one_y >= oi->ymin && one_y <= oi->ymax) {
        glRasterPos2i(oi->xmin, one_y);
        glCopyPixels(o->wi->mi_xoff + oi->xmin, o->wi->mi_yoff + one_y, oi->xmax - oi->xmin + 1, 1,
                     GL_COLOR);
    }
}

// A failure is logged with the caller's text and reported as false; it does not end the program.
bool make_current(OglFb *o, const char *warning) {
    if (glXMakeCurrent(o->oi->dispp, o->oi->wind, o->oi->glxc)) return true;
    fb_log("%s", warning);
    return false;
}
// Under external control the context stays current, because the display goes on using it after the
// call.
void release_current(OglFb *o) {
    if (!o->oi->use_ext_ctrl) glXMakeCurrent(o->oi->dispp, None, nullptr);
}

// Redraws everything and presents it.
void redraw_all(struct fb *ifp) {
    // The caller must have made the context current. At most one way of presenting applies, since
    // copy mode clears mi_doublebuffer; with a single buffer the pixels are on screen as soon as
    // they are drawn.
    OglFb *o = priv(ifp);
    xmit_scanlines(ifp, 0, ifp->i->height, 0, ifp->i->width);
    if (o->oi->copy_flag)
        backbuffer_to_screen(ifp, -1);
    else if (o->wi->mi_doublebuffer)
        glXSwapBuffers(o->oi->dispp, o->oi->wind);
}

// ---- Events ----

void expose_callback(struct fb *ifp) {
    OglFb *o = priv(ifp);
    OglInfo *oi = o->oi;
    fb_impl *f = ifp->i;
    if (oi->use_ext_ctrl) return;
    if (!make_current(o, "Warning, expose_callback: glXMakeCurrent unsuccessful.\n")) return;
    XWindowAttributes attrs;
    XGetWindowAttributes(oi->dispp, oi->wind, &attrs);
    // The first exposure finishes the set-up that needs a mapped window and a current context:
    // draw buffer, viewport, centred view and projection. Later exposures only redraw.
    if (oi->firstTime) {
        oi->firstTime = 0;
        if (!o->wi->mi_doublebuffer) {
            oi->front_flag = 1;
            glDrawBuffer(GL_FRONT);
        } else {
            glDrawBuffer(GL_BACK);
        }
        if (o->mode & MODE_4NODITH) glDisable(GL_DITHER);
        // Fast copying needs a real back buffer, so the option has an effect only on a
        // double-buffered visual. From here on drawing ends in the front buffer and buffers are no
        // longer swapped.
        if ((o->mode & MODE_11COPY) && o->wi->mi_doublebuffer) {
            oi->copy_flag = 1;
            o->wi->mi_doublebuffer = 0;
            oi->front_flag = 1;
            glDrawBuffer(GL_FRONT);
        }
        oi->win_width = attrs.width;
        oi->win_height = attrs.height;
        glViewport(0, 0, oi->win_width, oi->win_height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // The image area is the smaller of window and image, and it is centred: an 800-pixel
        // window with a 512-pixel image gets mi_xoff = (800 - 512) / 2 = 144.
        oi->vp_width = std::min(oi->win_width, f->width);
        oi->vp_height = std::min(oi->win_height, f->height);
        f->xcenter = f->width / 2;
        f->ycenter = f->height / 2;
        o->wi->mi_xoff = static_cast<short>((oi->win_width - oi->vp_width) / 2);
        o->wi->mi_yoff = static_cast<short>((oi->win_height - oi->vp_height) / 2);
        glViewport(o->wi->mi_xoff, o->wi->mi_yoff, oi->vp_width, oi->vp_height);
        clip_box(ifp);
        load_projection(o);
    } else if (oi->win_width > f->width || oi->win_height > f->height) {
        glViewport(0, 0, oi->win_width, oi->win_height);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        glViewport(o->wi->mi_xoff, o->wi->mi_yoff, oi->vp_width, oi->vp_height);
    }
    redraw_all(ifp);
    glFlush();
    release_current(o);
}

int ogl_configure_window(struct fb *ifp, int width, int height);

// The pixel under a pointer position, as the framebuffer's red, green and blue.
void report_pixel(struct fb *ifp, int wx, int wy) {
    OglFb *o = priv(ifp);
    const int x = wx;
    // X counts rows from the top and the image from the bottom: in a window 512 high, pointer row
    // 0 is image row 511.
    const int y = o->oi->win_height - wy - 1;
    if (x < 0 || y < 0 || x >= ifp->i->width || y >= ifp->i->height) {
        fb_log("No RGB (outside image viewport)\n");
        return;
    }
    const unsigned char *p = pixel(o, x, y);
    // The values are printed from index 2 down to 0 because memory holds blue first. They are the
    // stored values, before the colour map.
    fb_log("At image (%d, %d), real RGB=(%3d %3d %3d)\n", x, y, p[2], p[1], p[0]);
}

// Handles the window's pending events; `wait_configure` stops at a configure of the same size.
void handle_events(struct fb *ifp) {
    OglFb *o = priv(ifp);
    OglInfo *oi = o->oi;
    XEvent ev;
    // XCheckWindowEvent does not block, so the loop ends when the queue holds no matching event.
    // alive is tested each time round, so events queued behind a dismissal are left unhandled.
    while (oi->alive && XCheckWindowEvent(oi->dispp, oi->wind, oi->event_mask, &ev)) {
        switch (ev.type) {
            case Expose:
                if (!oi->use_ext_ctrl) expose_callback(ifp);
                break;
            case ButtonPress: {
                const unsigned state = ev.xbutton.state;
                const unsigned button = ev.xbutton.button;
                // The right button dismisses the window, and so does the left button with Mod1 or
                // Mod2 held. Control takes precedence: with it the left button acts as the middle
                // one and reports the pixel.
                if (button == Button3 ||
                    (button == Button1 && (state & (Mod1Mask | Mod2Mask)) && !(state & ControlMask)))
                    oi->alive = 0;
                else if (button == Button2 || (button == Button1 && (state & ControlMask)))
                    report_pixel(ifp, ev.xbutton.x, ev.xbutton.y);
                else if (button != Button1)
                    fb_log("unhandled mouse event\n");
                break;
            }
            // A new size goes to ogl_configure_window, which allocates memory again. A configure
            // event with the known size ends this call at once and leaves further events for the
            // next one.
            case ConfigureNotify:
                if (ev.xconfigure.width != oi->win_width || ev.xconfigure.height != oi->win_height)
                    ogl_configure_window(ifp, ev.xconfigure.width, ev.xconfigure.height);
                else
                    return;
                break;
            default:
                break;
        }
    }
}

// ---- Slots ----

XVisualInfo *choose_visual(struct fb *ifp) {
    // Searches the visuals again and again, giving up one wish a round: first the hardware colour
    // map, then the preferred buffering. If nothing qualifies after both are dropped, it returns
    // null. On success it also sets mi_doublebuffer and soft_cmap_flag.
    OglFb *o = priv(ifp);
    Display *dpy = o->oi->dispp;
    bool want_double = !(o->mode & MODE_9SINGLEBUF);
    bool any_buffering = false;
    for (;;) {
        XVisualInfo tmpl;
        std::memset(&tmpl, 0, sizeof(tmpl));
        int n = 0;
        XVisualInfo *list = XGetVisualInfo(dpy, VisualNoMask, &tmpl, &n);
        XVisualInfo *best = nullptr;
        int count = 0;
        for (int k = 0; list && k < n; k++) {
            XVisualInfo *vi = &list[k];
            int use_gl = 0, rgba = 0, dbl = 0;
            // glXGetConfig returns nonzero on error, so a visual whose attributes cannot be read
            // is passed over like one that lacks them.
            if (glXGetConfig(dpy, vi, GLX_USE_GL, &use_gl) || !use_gl) continue;
            if (glXGetConfig(dpy, vi, GLX_RGBA, &rgba) || !rgba) continue;
            int alpha = 0;
            glXGetConfig(dpy, vi, GLX_ALPHA_SIZE, &alpha);
            if (alpha) continue;
            // Hardware mapping needs separate writable red, green and blue tables, which
            // DirectColor offers, and at least 256 cells, because store_colors writes entries 0 to
            // 255.
            if (!(o->mode & MODE_7SWCMAP) && !(vi->c_class == DirectColor && vi->colormap_size >= 256))
                continue;
            glXGetConfig(dpy, vi, GLX_DOUBLEBUFFER, &dbl);
            if (!any_buffering && (want_double ? !dbl : dbl)) continue;
            if (count >= kMaxCandidates) {
                fb_log("fb_ogl_open:  More than %d candidate visuals!\n", kMaxCandidates);
                break;
            }
            count++;
            // The strict comparison keeps the first of several visuals with equal depth.
            if (!best || vi->depth > best->depth) best = vi;
        }
        XVisualInfo *copy = nullptr;
        if (best) {
            // best points into the list that XFree releases below, so the record is copied. The
            // copy comes from malloc and is freed by final_close.
            copy = static_cast<XVisualInfo *>(std::malloc(sizeof(XVisualInfo)));
            *copy = *best;
            int dbl_best = 0;
            glXGetConfig(dpy, best, GLX_DOUBLEBUFFER, &dbl_best);
            o->wi->mi_doublebuffer = dbl_best;
        }
        if (list) XFree(list);
        if (copy) {
            o->oi->soft_cmap_flag = (o->mode & MODE_7SWCMAP) ? 1 : 0;
            return copy;
        }
        if (!(o->mode & MODE_7SWCMAP)) {
            fb_log("fb_ogl_open: hardware colormapping not available. Using software colormap.\n");
            o->mode |= MODE_7SWCMAP;
        } else if (want_double && !any_buffering) {
            fb_log("fb_ogl_open: double buffering not available. Using single buffer.\n");
            any_buffering = true;
        } else if (!any_buffering) {
            // Reached when a single buffer was asked for and not found; a double-buffered visual
            // is then accepted as well.
            any_buffering = true;
        } else {
            fb_log("fb_ogl_open: Couldn't find an appropriate visual.  Exiting.\n");
            return nullptr;
        }
    }
}

// Records that already exist are kept and only missing ones are allocated, all zeroed. Zeroed
// records also leave own_display false until ogl_open connects to X.
bool alloc_records(struct fb *ifp) {
    if (!ifp->i->private_data)
        ifp->i->private_data = zu_calloc(1, sizeof(OglFb), "ogl framebuffer");
    OglFb *o = priv(ifp);
    if (!o->wi) o->wi = static_cast<WinInfo *>(std::calloc(1, sizeof(WinInfo)));
    if (!o->wi) {
        fb_log("fb_ogl_open:  wininfo malloc failed\n");
        return false;
    }
    if (!o->oi) o->oi = static_cast<OglInfo *>(std::calloc(1, sizeof(OglInfo)));
    if (!o->oi) {
        fb_log("fb_ogl_open:  oglinfo malloc failed\n");
        return false;
    }
    // The zeroed record would hold 0, which can be a real segment id. The -1 has to be in place
    // before getmem, which sets the field only for shared memory.
    o->wi->mi_shmid = -1;
    return true;
}

// Letters after the device name adjust the default mode, and a bare number is ORed in: "/dev/ogl1"
// gives 0x802 | 1 = 0x803, private memory. A null name gets the defaults plus the software colour
// map; a name without the device prefix gets the software map alone.
int parse_mode(const char *file) {
    if (!file) return MODE_12DELAY_WRITES_TILL_FLUSH | MODE_2LINGERING | MODE_7SWCMAP;
    const char *name = ogl_interface.i->name;
    const size_t n = std::strlen(name);
    if (std::strncmp(file, name, n) != 0) return MODE_7SWCMAP;
    int mode = MODE_12DELAY_WRITES_TILL_FLUSH | MODE_2LINGERING;
    char digits[32];
    int nd = 0;
    bool alpha = false;
    for (const char *cp = file + n; *cp && *cp != ' ' && *cp != '\t' && *cp != '\n'; cp++) {
        const char c = *cp;
        if (c >= '0' && c <= '9') {
            // At most 31 digits are kept, which leaves room for the terminating zero.
            if (nd < 31) digits[nd++] = c;
            continue;
        }
        alpha = true;
        if (c == '-') continue;
        const ModeFlag *m = nullptr;
        for (const auto &k : kModes)
            if (k.c == c) m = &k;
        if (!m) {
            fb_log("if_ogl: unknown option '%c' ignored\n", c);
            continue;
        }
        mode = (mode & ~m->mask) | m->value;
    }
    // Digits count only when nothing else follows the device name, so in "/dev/ogl1p" the 1 has no
    // effect and the 'p' alone applies.
    if (nd && !alpha) {
        digits[nd] = 0;
        mode |= std::atoi(digits);
    }
    return mode;
}

// Frees the memory and records and tolerates a partly built framebuffer. It destroys the cursor
// window through the X connection, so it must run before that connection is closed.
void release_all(struct fb *ifp) {
    OglFb *o = priv(ifp);
    if (!o) return;
    if (o->oi && o->oi->cursor && o->oi->dispp) XDestroyWindow(o->oi->dispp, o->oi->cursor);
    if (o->wi) freemem(o);
    std::free(o->wi);
    std::free(o->oi);
    zu_free(o, "ogl framebuffer");
    ifp->i->private_data = nullptr;
}

int ogl_open(struct fb *ifp, const char *file, int width, int height) {
    check_fb(ifp);
    int mode = parse_mode(file);
    // The zap option only removes the shared segment. No framebuffer results, so the open reports
    // -1.
    if (mode & MODE_15ZAP) {
        zapmem();
        return -1;
    }
    mode |= MODE_7SWCMAP;
    if (!alloc_records(ifp)) return -1;
    OglFb *o = priv(ifp);
    o->mode = mode;
    fb_impl *f = ifp->i;
    // A size of zero or less selects the default from ogl_interface, and larger requests are cut
    // to the maximum.
    if (width <= 0) width = ogl_interface.i->width;
    if (height <= 0) height = ogl_interface.i->height;
    f->width = std::min(width, f->max_width);
    f->height = std::min(height, f->max_height);
    if (getmem(ifp) < 0) return -1;
    std::snprintf(title, sizeof(title), "Zarvik /dev/ogl %s, %s",
                  (o->mode & MODE_2MASK) == MODE_2LINGERING ? "Lingering Win" : "Transient Win",
                  (o->mode & MODE_1MASK) == MODE_1MALLOC ? "Private Mem" : "Shared Mem");
    f->xzoom = f->yzoom = 1;
    f->xcenter = f->width / 2;
    f->ycenter = f->height / 2;

    OglInfo *oi = o->oi;
    oi->dispp = XOpenDisplay(nullptr);
    if (!oi->dispp) {
        fb_log("fb_ogl_open: Failed to open display.  Check DISPLAY environment variable.\n");
        return -1;
    }
    o->own_display = true;
    // The descriptor of the X connection is published so that callers can wait for window events
    // on it.
    f->selfd = ConnectionNumber(oi->dispp);
    oi->vip = choose_visual(ifp);
    if (!oi->vip) return -1;
    oi->glxc = glXCreateContext(oi->dispp, oi->vip, nullptr, True);
    if (!oi->glxc) {
        fb_log("ERROR: Couldn't create an OpenGL context!\n");
        return -1;
    }
    // Computed from the memory and not assumed, because an attached shared segment may bring a map
    // that is not linear.
    o->wi->mi_cmap_flag = map_is_linear(o->cmap) ? 0 : 1;
    const Window root = RootWindow(oi->dispp, oi->vip->screen);
    if (oi->soft_cmap_flag) {
        oi->xcmap = XCreateColormap(oi->dispp, root, oi->vip->visual, AllocNone);
    } else {
        // AllocAll makes the cells writable, which XStoreColors in store_colors requires. With
        // software mapping no cell has to be reserved.
        oi->xcmap = XCreateColormap(oi->dispp, root, oi->vip->visual, AllocAll);
        store_colors(o);
    }
    XSetWindowAttributes swa;
    std::memset(&swa, 0, sizeof(swa));
    // The chosen visual may differ from the root window's. X then refuses the window unless a
    // border pixel and a matching colour map are supplied.
    swa.background_pixel = BlackPixel(oi->dispp, oi->vip->screen);
    swa.border_pixel = BlackPixel(oi->dispp, oi->vip->screen);
    swa.colormap = oi->xcmap;
    oi->event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     ExposureMask | StructureNotifyMask;
    swa.event_mask = oi->event_mask;
    oi->wind = XCreateWindow(oi->dispp, root, 0, 0, static_cast<unsigned>(f->width),
                             static_cast<unsigned>(f->height), 3, oi->vip->depth, InputOutput,
                             oi->vip->visual, CWBackPixel | CWBorderPixel | CWColormap | CWEventMask,
                             &swa);
    XStoreName(oi->dispp, oi->wind, title);
    ogl_nwindows++;
    XMapRaised(oi->dispp, oi->wind);
    oi->alive = 1;
    oi->firstTime = 1;
    // Drawing may begin only after the window is exposed, so the open blocks here and hands Expose
    // events to expose_callback until that has done the first-time set-up.
    while (oi->firstTime) {
        XEvent ev;
        XWindowEvent(oi->dispp, oi->wind, oi->event_mask, &ev);
        if (ev.type == Expose) expose_callback(ifp);
    }
    return 0;
}

int ogl_open_existing(struct fb *ifp, int width, int height, struct fb_platform_specific *fb_p) {
    // Borrows the display's connection, window, context, visual and colour map. own_display is not
    // set, which tells final_close to leave them alone.
    ZU_CK_MAGIC(fb_p, FB_OGL_MAGIC, "ogl framebuffer");
    auto *info = static_cast<ogl_fb_info *>(fb_p->data);
    if (!info || !alloc_records(ifp)) return -1;
    OglFb *o = priv(ifp);
    OglInfo *oi = o->oi;
    oi->dispp = info->dpy;
    oi->wind = info->win;
    oi->xcmap = info->cmap;
    oi->vip = info->vip;
    oi->glxc = info->glc;
    o->wi->mi_doublebuffer = info->double_buffer;
    oi->soft_cmap_flag = info->soft_cmap;
    o->mode = MODE_1MALLOC;
    oi->use_ext_ctrl = 1;
    fb_impl *f = ifp->i;
    // The maximum is tied to the display's size as well, so the framebuffer cannot be opened
    // larger than the window it shares.
    f->width = f->max_width = width;
    f->height = f->max_height = height;
    oi->win_width = oi->vp_width = width;
    oi->win_height = oi->vp_height = height;
    f->xzoom = f->yzoom = 1;
    f->xcenter = width / 2;
    f->ycenter = height / 2;
    if (getmem(ifp) < 0) return -1;
    f->selfd = ConnectionNumber(oi->dispp);
    o->wi->mi_cmap_flag = map_is_linear(o->cmap) ? 0 : 1;
    ogl_nwindows++;
    oi->alive = 1;
    oi->firstTime = 1;
    // expose_callback does nothing under external control, so the clip box must be computed here
    // before the first ogl_refresh or write.
    clip_box(ifp);
    return 0;
}

int ogl_close_existing(struct fb *ifp) {
    struct dm *owner = ifp->i->dm;
    // The display's pointer back to this framebuffer is cleared first so that it does not outlive
    // the records freed below.
    if (owner && owner->i && owner->i->fb == ifp) owner->i->fb = nullptr;
    ifp->i->dm = nullptr;
    OglFb *o = priv(ifp);
    if (!o) return 0;
    int rc = 0;
    if (o->oi && o->oi->cursor && o->oi->dispp) {
        XDestroyWindow(o->oi->dispp, o->oi->cursor);
        o->oi->cursor = 0;
    }
    // A failed detach is reported as -1, but the records are released all the same. The window and
    // context stay with the display.
    if (o->wi && o->wi->mi_shmid != -1 && o->mem && shmdt(o->mem) == -1) {
        fb_log("fb_ogl_close: shmdt failed, errno=%d\n", errno);
        perror("shmdt");
        rc = -1;
    } else if (o->wi && o->wi->mi_shmid == -1) {
        std::free(o->mem);
    }
    o->mem = nullptr;
    std::free(o->wi);
    std::free(o->oi);
    zu_free(o, "ogl framebuffer");
    ifp->i->private_data = nullptr;
    return rc;
}

// Returns a zeroed record that the caller fills with the display's handles before
// ogl_open_existing. The caller owns it and gives it back through ogl_put_platform_specific, which
// frees the record but does not close the handles in it.
struct fb_platform_specific *ogl_get_platform_specific(uint32_t magic) {
    auto *rec = static_cast<struct fb_platform_specific *>(
        zu_calloc(1, sizeof(struct fb_platform_specific), "ogl platform record"));
    rec->magic = magic;
    rec->data = zu_calloc(1, sizeof(ogl_fb_info), "ogl_fb_info");
    return rec;
}

void ogl_put_platform_specific(struct fb_platform_specific *fb_p) {
    ZU_CK_MAGIC(fb_p, FB_OGL_MAGIC, "ogl framebuffer");
    zu_free(fb_p->data, "ogl_fb_info");
    zu_free(fb_p, "ogl platform record");
}

// Closes the window and its connection, and the records.
int final_close(struct fb *ifp) {
    // The handles are copied out first because release_all frees the records that hold them, and
    // it must itself run while the connection is still open.
    OglFb *o = priv(ifp);
    OglInfo *oi = o->oi;
    Display *dpy = oi->dispp;
    const Window win = oi->wind;
    const Colormap cmap = oi->xcmap;
    GLXContext ctx = oi->glxc;
    XVisualInfo *vip = oi->vip;
    const bool own = o->own_display;
    release_all(ifp);
    if (dpy && own) {
        // The context is detached before it is destroyed, and the connection is closed last
        // because each call before it still needs it.
        glXMakeCurrent(dpy, None, nullptr);
        if (ctx) glXDestroyContext(dpy, ctx);
        if (win) XDestroyWindow(dpy, win);
        if (cmap) XFreeColormap(dpy, cmap);
        XCloseDisplay(dpy);
    }
    if (own) std::free(vip);
    ogl_nwindows--;
    return 0;
}

int ogl_flush(struct fb *ifp);

int ogl_close(struct fb *ifp) {
    OglFb *o = priv(ifp);
    if (!o || !o->oi) return 0;
    // Delayed writes reach the screen here; otherwise a lingering window would show an outdated
    // image.
    ogl_flush(ifp);
    if (o->own_display && ogl_nwindows <= 1 && (o->mode & MODE_2MASK) == MODE_2LINGERING) {
        // The window stays up until the user dismisses it.
        close(0);
        // Waits in steps of poll_rate, handling exposures and clicks, until the user dismisses the
        // window.
        while (o->oi->alive) {
            handle_events(ifp);
            if (o->oi->alive) zu_snooze(ifp->i->poll_rate);
        }
    }
    return final_close(ifp);
}

int ogl_free(struct fb *ifp) {
    OglFb *o = priv(ifp);
    // Read before final_close frees the records. The segment is removed only afterwards, when this
    // process has detached from it.
    const bool shared = o && o->wi && o->wi->mi_shmid != -1;
    if (o) final_close(ifp);
    if (shared) zapmem();
    return 0;
}

int ogl_clear(struct fb *ifp, unsigned char *pp) {
    check_fb(ifp);
    OglFb *o = priv(ifp);
    if (!o || !o->mem) return 0;
    // A null colour means black. The three bytes come in as red, green and blue and are stored in
    // reverse order.
    const unsigned char r = pp ? pp[0] : 0, g = pp ? pp[1] : 0, b = pp ? pp[2] : 0;
    for (int y = 0; y < ifp->i->height; y++)
        for (int x = 0; x < ifp->i->width; x++) {
            unsigned char *p = pixel(o, x, y);
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = 0;
        }
    if (o->oi->use_ext_ctrl) return 0;
    make_current(o, "Warning, ogl_clear: glXMakeCurrent unsuccessful.\n");
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 0.0f);
    if (o->oi->copy_flag) {
        // Both buffers are cleared so that the next copy from the back buffer does not bring the
        // old image back. The draw buffer is then restored to the one front_flag stands for.
        glDrawBuffer(GL_FRONT_AND_BACK);
        glClear(GL_COLOR_BUFFER_BIT);
        glDrawBuffer(o->oi->front_flag ? GL_FRONT : GL_BACK);
    } else {
        glClear(GL_COLOR_BUFFER_BIT);
        if (o->wi->mi_doublebuffer) glXSwapBuffers(o->oi->dispp, o->oi->wind);
    }
    release_current(o);
    return 0;
}

// Returns pixels, not bytes, and writes three bytes for each. Reading runs on into the next row
// and stops at the top of the image: in a 512 x 512 image, 5 pixels from (510, 511) yield 2. A
// start outside the image gives -1.
ssize_t ogl_read(struct fb *ifp, int x, int y, unsigned char *pp, size_t count) {
    check_fb(ifp);
    OglFb *o = priv(ifp);
    fb_impl *f = ifp->i;
    if (!o || !o->mem || x < 0 || y < 0 || x >= f->width || y >= f->height) return -1;
    size_t done = 0;
    while (done < count && y < f->height) {
        const unsigned char *p = pixel(o, x, y);
        *pp++ = p[2];
        *pp++ = p[1];
        *pp++ = p[0];
        done++;
        if (++x >= f->width) {
            x = 0;
            y++;
        }
    }
    return static_cast<ssize_t>(done);
}

// True when a write should change memory only, because ogl_flush or the display will do the
// drawing.
bool deferred(OglFb *o) { return (o->mode & MODE_12DELAY_WRITES_TILL_FLUSH) || o->oi->use_ext_ctrl; }

ssize_t ogl_write(struct fb *ifp, int xstart, int ystart, const unsigned char *pp, size_t count) {
    check_fb(ifp);
    OglFb *o = priv(ifp);
    fb_impl *f = ifp->i;
    // Tested before the position, so an empty write succeeds even with a start outside the image.
    if (count == 0) return 0;
    if (!o || !o->mem || xstart < 0 || ystart < 0 || xstart >= f->width || ystart >= f->height)
        return -1;
    int x = xstart, y = ystart;
    size_t done = 0;
    while (done < count && y < f->height) {
        unsigned char *p = pixel(o, x, y);
        p[2] = *pp++;
        p[1] = *pp++;
        p[0] = *pp++;
        p[3] = 0;
        done++;
        if (++x >= f->width) {
            x = 0;
            y++;
        }
    }
    if (deferred(o)) return static_cast<ssize_t>(done);
    make_current(o, "Warning, ogl_write: glXMakeCurrent unsuccessful.\n");
    // A run that ends before the right edge is sent as one partial row. From column 500 in a
    // 512-pixel image, 11 pixels take this path; 12 reach the edge and take one of the others.
    if (static_cast<size_t>(xstart) + done < static_cast<size_t>(f->width)) {
        xmit_scanlines(ifp, ystart, 1, xstart, static_cast<int>(done));
        if (o->oi->copy_flag)
            backbuffer_to_screen(ifp, ystart);
        else if (o->wi->mi_doublebuffer)
            glXSwapBuffers(o->oi->dispp, o->oi->wind);
    } else if (o->wi->mi_doublebuffer) {
        // After a swap the contents of the back buffer are undefined, so the whole image is drawn
        // again and not just the changed rows.
        redraw_all(ifp);
    } else {
        // A run that wrapped touches columns on both sides of its start, so full rows are sent. If
        // it ended exactly at a row's end, y is already one row further; xmit_scanlines trims that
        // row at the top of the image.
        xmit_scanlines(ifp, ystart, y - ystart + 1, 0, f->width);
        if (o->oi->copy_flag) backbuffer_to_screen(ifp, -1);
    }
    glFlush();
    release_current(o);
    return static_cast<ssize_t>(done);
}

// Shared by the colour and grey writers. kBytes is the number of source bytes a pixel: with 3 they
// are red, green and blue, with 1 the single byte is repeated in each channel. A rectangle that
// leaves the image is refused with -1, not clipped; otherwise the pixel count is returned.
template <int kBytes>
int write_rect(struct fb *ifp, int xmin, int ymin, int width, int height, const unsigned char *pp) {
    check_fb(ifp);
    OglFb *o = priv(ifp);
    fb_impl *f = ifp->i;
    if (width <= 0 || height <= 0) return 0;
    if (!o || !o->mem || xmin < 0 || ymin < 0 || xmin + width > f->width || ymin + height > f->height)
        return -1;
    for (int y = ymin; y < ymin + height; y++) {
        unsigned char *p = pixel(o, xmin, y);
        for (int x = 0; x < width; x++, p += 4, pp += kBytes) {
            p[2] = pp[0];
            p[1] = pp[kBytes == 3 ? 1 : 0];
            p[0] = pp[kBytes == 3 ? 2 : 0];
            p[3] = 0;
        }
    }
    if (!deferred(o)) {
        make_current(o, "Warning, ogl_writerect: glXMakeCurrent unsuccessful.\n");
        if (o->wi->mi_doublebuffer) {
            redraw_all(ifp);
        } else {
            xmit_scanlines(ifp, ymin, height, xmin, width);
            if (o->oi->copy_flag) backbuffer_to_screen(ifp, -1);
        }
        glFlush();
        release_current(o);
    }
    return width * height;
}

int ogl_writerect(struct fb *ifp, int xmin, int ymin, int width, int height, const unsigned char *pp) {
    return write_rect<3>(ifp, xmin, ymin, width, height, pp);
}
int ogl_bwwriterect(struct fb *ifp, int xmin, int ymin, int width, int height, const unsigned char *pp) {
    return write_rect<1>(ifp, xmin, ymin, width, height, pp);
}

int ogl_rmap(struct fb *ifp, fb_colormap *cmp) {
    check_fb(ifp);
    OglFb *o = priv(ifp);
    if (!o || !o->cmap || !cmp) return 0;
    for (int i = 0; i < 256; i++) {
        // Callers use 16-bit levels, so the stored 8-bit level is moved to the high byte. A map
        // passed through ogl_wmap and back loses its low bytes: 65535 returns as 65280.
        cmp->cm_red[i] = static_cast<unsigned short>(o->cmap->cm_red[i] << 8);
        cmp->cm_green[i] = static_cast<unsigned short>(o->cmap->cm_green[i] << 8);
        cmp->cm_blue[i] = static_cast<unsigned short>(o->cmap->cm_blue[i] << 8);
    }
    return 0;
}

int ogl_wmap(struct fb *ifp, const fb_colormap *cmp) {
    check_fb(ifp);
    OglFb *o = priv(ifp);
    if (!o || !o->cmap) return 0;
    // Noted before the map is overwritten, because whether a redraw is needed depends on both the
    // old and the new map.
    const bool was_linear = o->wi->mi_cmap_flag == 0;
    if (!cmp) {
        linear_map(o->cmap);
    } else {
        for (int i = 0; i < 256; i++) {
            o->cmap->cm_red[i] = static_cast<unsigned short>(cmp->cm_red[i] >> 8);
            o->cmap->cm_green[i] = static_cast<unsigned short>(cmp->cm_green[i] >> 8);
            o->cmap->cm_blue[i] = static_cast<unsigned short>(cmp->cm_blue[i] >> 8);
        }
    }
    o->wi->mi_cmap_flag = map_is_linear(o->cmap) ? 0 : 1;
    if (o->oi->use_ext_ctrl) return 0;
    // With hardware mapping the new X colours change the screen without redrawing. With software
    // mapping the pixels must be sent again, unless both maps are linear and the picture would be
    // the same.
    if (!o->oi->soft_cmap_flag) {
        store_colors(o);
    } else if (!was_linear || o->wi->mi_cmap_flag) {
        if (make_current(o, "Warning, ogl_wmap: glXMakeCurrent unsuccessful.\n")) {
            redraw_all(ifp);
            glFlush();
            release_current(o);
        }
    }
    return 0;
}

int ogl_view(struct fb *ifp, int xcenter, int ycenter, int xzoom, int yzoom) {
    check_fb(ifp);
    OglFb *o = priv(ifp);
    fb_impl *f = ifp->i;
    // Zooms below 2, zero and negative values included, count as 1, so the divisions by zoom stay
    // valid.
    if (xzoom < 2) xzoom = 1;
    if (yzoom < 2) yzoom = 1;
    if (f->xcenter == xcenter && f->ycenter == ycenter && f->xzoom == xzoom && f->yzoom == yzoom)
        return 0;
    // The limits are checked before anything is stored, so a refused view leaves the old one in
    // force. The zoom must stay below the image size: at width 512, 511 passes and 512 does not.
    if (xcenter < 0 || xcenter >= f->width || ycenter < 0 || ycenter >= f->height) return -1;
    if (xzoom >= f->width || yzoom >= f->height) return -1;
    f->xcenter = xcenter;
    f->ycenter = ycenter;
    f->xzoom = xzoom;
    f->yzoom = yzoom;
    if (!o) return 0;
    if (o->oi->use_ext_ctrl) {
        clip_box(ifp);
        return 0;
    }
    make_current(o, "Warning, ogl_view: glXMakeCurrent unsuccessful.\n");
    // If the last drawing went to the back buffer, its 1:1 projection is still on top of the
    // stack. It is popped first, so that load_projection replaces the view projection and not the
    // temporary one.
    if (o->oi->copy_flag && !o->oi->front_flag) {
        o->oi->front_flag = 1;
        glDrawBuffer(GL_FRONT);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
    }
    clip_box(ifp);
    load_projection(o);
    glPixelZoom(static_cast<GLfloat>(xzoom), static_cast<GLfloat>(yzoom));
    // The back buffer already holds the unzoomed image, so copy mode only repeats the copy; the
    // other modes send the pixels again from memory.
    if (o->oi->copy_flag)
        backbuffer_to_screen(ifp, -1);
    else
        redraw_all(ifp);
    glFlush();
    release_current(o);
    return 0;
}

int ogl_getview(struct fb *ifp, int *xcenter, int *ycenter, int *xzoom, int *yzoom) {
    check_fb(ifp);
    *xcenter = ifp->i->xcenter;
    *ycenter = ifp->i->ycenter;
    *xzoom = ifp->i->xzoom;
    *yzoom = ifp->i->yzoom;
    return 0;
}

int ogl_cursor(struct fb *ifp, int mode, int x, int y) {
    check_fb(ifp);
    OglFb *o = priv(ifp);
    fb_impl *f = ifp->i;
    if (o && mode) {
        OglInfo *oi = o->oi;
        // The cursor is a small child window created on first use and kept afterwards. Hiding it
        // only unmaps it, so showing it again is cheap.
        if (!oi->cursor) {
            XSetWindowAttributes xswa;
            std::memset(&xswa, 0, sizeof(xswa));
            XColor rgb_db_def, bg, bd;
            XAllocNamedColor(oi->dispp, oi->xcmap, "black", &bd, &rgb_db_def);
            XAllocNamedColor(oi->dispp, oi->xcmap, "white", &bg, &rgb_db_def);
            xswa.background_pixel = bg.pixel;
            xswa.border_pixel = bd.pixel;
            xswa.colormap = oi->xcmap;
            xswa.save_under = True;
            // Keeps a window manager from intervening when the cursor window is mapped or moved.
            xswa.override_redirect = True;
            oi->cursor = XCreateWindow(oi->dispp, oi->wind, 0, 0, 4, 4, 2, oi->vip->depth,
                                       InputOutput, oi->vip->visual,
                                       CWBackPixel | CWBorderPixel | CWSaveUnder | CWColormap |
                                           CWOverrideRedirect,
                                       &xswa);
        }
        const int zx = std::max(f->xzoom, 1), zy = std::max(f->yzoom, 1);
        // The window measures 4 pixels plus a border of 2 on each side, 8 in all, so subtracting 4
        // centres it on the zoomed pixel. At zoom 1 with width 512 and centre 256, x = 100 gives
        // 100 + 256 - 256 - 4 = 96.
        const int xx = zx * (x + (f->width / zx) / 2 - f->xcenter) + zx / 2 - 4;
        // Rows are turned round because X counts from the top: with height 512, centre 256 and
        // zoom 1, y = 100 gives 512 + (256 - 100 - 256) - 4 = 408.
        const int yy = oi->vp_height + (f->ycenter - y - (f->height / zy) / 2) * zy - zy / 2 - 4;
        XMoveWindow(oi->dispp, oi->cursor, xx, yy);
        if (!f->cursor_mode) XMapRaised(oi->dispp, oi->cursor);
    } else if (o && o->oi->cursor && f->cursor_mode) {
        XUnmapWindow(o->oi->dispp, o->oi->cursor);
    }
    // Xlib buffers requests, so without the flush the cursor could stay where it was until some
    // later X call.
    if (o) XFlush(o->oi->dispp);
    f->cursor_mode = mode;
    f->cursor_x = x;
    f->cursor_y = y;
    return 0;
}

// Accepts a cursor image and ignores it; ogl_cursor keeps showing its plain square.
int ogl_setcursor(struct fb *ifp, const unsigned char *, int, int, int, int) {
    check_fb(ifp);
    return 0;
}

int ogl_configure_window(struct fb *ifp, int width, int height) {
    OglFb *o = priv(ifp);
    fb_impl *f = ifp->i;
    if (!o) return 0;
    // Returning 1 tells the caller that the size is unchanged and that memory and view were left
    // as they are.
    if (width == o->oi->win_width && height == o->oi->win_height) return 1;
    f->width = f->max_width = o->oi->vp_width = o->oi->win_width = width;
    f->height = f->max_height = o->oi->vp_height = o->oi->win_height = height;
    f->xzoom = f->yzoom = 1;
    f->xcenter = width / 2;
    f->ycenter = height / 2;
    // The old block is given back before the new one is requested, and the pixels are not carried
    // over. Private memory comes back zeroed, so the image has to be written again.
    freemem(o);
    getmem(ifp);
    clip_box(ifp);
    return 0;
}

int ogl_refresh(struct fb *ifp, int x, int y, int w, int h) {
    // Draws a region into whichever context is current, without making one current or presenting
    // the result. Matrices, matrix mode, viewport and enable flags are put back, so the caller can
    // go on drawing its own scene.
    OglFb *o = priv(ifp);
    if (!o || !o->mem) return 0;
    // A negative extent runs the other way from the given corner: x = 100 with w = -20 becomes x =
    // 80 with w = 20.
    if (w < 0) {
        w = -w;
        x -= w;
    }
    if (h < 0) {
        h = -h;
        y -= h;
    }
    GLint mode = GL_MODELVIEW, view[4];
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glGetIntegerv(GL_VIEWPORT, view);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    clip_box(ifp);
    glOrtho(o->oi->oleft, o->oi->oright, o->oi->obottom, o->oi->otop, -1.0, 1.0);
    glPixelZoom(static_cast<GLfloat>(ifp->i->xzoom), static_cast<GLfloat>(ifp->i->yzoom));
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, o->oi->win_width, o->oi->win_height);
    // Lighting, depth test, fog and blending left on by the display could alter or hide the
    // pixels. They are switched off under a saved attribute group and return with glPopAttrib.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glDisable(GL_BLEND);
    xmit_scanlines(ifp, y, h, x, w);
    glPopAttrib();
    // Each pop applies to the selected matrix stack, so the mode is chosen before each one, and
    // the caller's own mode is restored only after both.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
    glViewport(view[0], view[1], view[2], view[3]);
    glPixelZoom(1.0f, 1.0f);
    return 0;
}

// Handles waiting events without blocking. A result of 1 means the window was dismissed or there
// is no framebuffer left, so the caller can stop polling.
int ogl_poll(struct fb *ifp) {
    OglFb *o = priv(ifp);
    if (!o) return 1;
    handle_events(ifp);
    return o->oi->alive ? 0 : 1;
}

int ogl_flush(struct fb *ifp) {
    OglFb *o = priv(ifp);
    if (!o || !o->oi || !o->oi->dispp) return 0;
    // With delayed writes this is where memory reaches the screen. Otherwise writes have been
    // drawn already, or the display draws them, and only the pending X and OpenGL commands are
    // pushed out.
    if ((o->mode & MODE_12DELAY_WRITES_TILL_FLUSH) && !o->oi->use_ext_ctrl) {
        if (make_current(o, "Warning, ogl_flush: glXMakeCurrent unsuccessful.\n")) {
            redraw_all(ifp);
            release_current(o);
        }
    }
    XFlush(o->oi->dispp);
    glFlush();
    return 0;
}

int ogl_help(struct fb *ifp) {
    OglFb *o = priv(ifp);
    fb_impl *f = ifp->i;
    fb_log("Description: %s\n", ogl_interface.i->type);
    fb_log("Device: %s\n", f->name);
    fb_log("Max width height: %d %d\n", ogl_interface.i->max_width, ogl_interface.i->max_height);
    fb_log("Default width height: %d %d\n", f->width, f->height);
    fb_log("Usage: /dev/ogl[option letters]\n");
    for (const auto &m : kModes) fb_log("   %c   %s\n", m.c, m.help);
    fb_log("\nCurrent internal state:\n");
    fb_log("\tmi_doublebuffer=%d\n", o && o->wi ? o->wi->mi_doublebuffer : 0);
    fb_log("\tmi_cmap_flag=%d\n", o && o->wi ? o->wi->mi_cmap_flag : 0);
    fb_log("\togl_nwindows=%d\n", ogl_nwindows);
    fb_log("X11 Visual:\n");
    // Help may be asked for before a window exists, so the visual and the state above are read
    // only when their records are present.
    const XVisualInfo *v = o && o->oi ? o->oi->vip : nullptr;
    if (v) {
        switch (v->c_class) {
            case StaticGray: fb_log("\tStaticGray: Fixed map (R=G=B), single index\n"); break;
            case GrayScale: fb_log("\tGrayScale: Alterable map (R=G=B), single index\n"); break;
            case StaticColor: fb_log("\tStaticColor: Fixed RGB maps, single index\n"); break;
            case PseudoColor: fb_log("\tPseudoColor: Alterable RGB maps, single index\n"); break;
            case TrueColor:
                fb_log("\tTrueColor: Fixed RGB maps, pixel RGB subfield indices\n");
                fb_log("\tRGB Masks: 0x%lx 0x%lx 0x%lx\n", v->red_mask, v->green_mask, v->blue_mask);
                break;
            case DirectColor:
                fb_log("\tDirectColor: Alterable RGB maps, pixel RGB subfield indices\n");
                fb_log("\tRGB Masks: 0x%lx 0x%lx 0x%lx\n", v->red_mask, v->green_mask, v->blue_mask);
                break;
            default: fb_log("\tUnknown visual class %d\n", v->c_class); break;
        }
        fb_log("\tColormap Size: %d\n", v->colormap_size);
        fb_log("\tBits per RGB: %d\n", v->bits_per_rgb);
        fb_log("\tscreen: %d\n", v->screen);
        fb_log("\tdepth (total bits per pixel): %d\n", v->depth);
        if (v->depth < 24)
            fb_log("\tWARNING: unable to obtain full 24-bits of color, image will be quantized.\n");
    }
    return 0;
}

// Fills the table of operations through which the rest of the library reaches this file. The
// fb_sim_ entries take the slots that have no function of their own here.
fb_impl make_template() {
    fb_impl f{};
    f.type_magic = FB_OGL_MAGIC;
    f.open = ogl_open;
    f.open_existing = ogl_open_existing;
    f.close_existing = ogl_close_existing;
    f.get_platform_specific = ogl_get_platform_specific;
    f.put_platform_specific = ogl_put_platform_specific;
    f.close = ogl_close;
    f.clear = ogl_clear;
    f.read = ogl_read;
    f.write = ogl_write;
    f.rmap = ogl_rmap;
    f.wmap = ogl_wmap;
    f.view = ogl_view;
    f.getview = ogl_getview;
    f.setcursor = ogl_setcursor;
    f.cursor = ogl_cursor;
    f.getcursor = fb_sim_getcursor;
    f.readrect = fb_sim_readrect;
    f.writerect = ogl_writerect;
    f.bwreadrect = fb_sim_bwreadrect;
    f.bwwriterect = ogl_bwwriterect;
    f.configure_window = ogl_configure_window;
    f.refresh = ogl_refresh;
    f.poll = ogl_poll;
    f.flush = ogl_flush;
    f.free = ogl_free;
    f.help = ogl_help;
    f.type = "Silicon Graphics OpenGL";
    f.max_width = 8192;
    f.max_height = 8192;
    f.name = "/dev/ogl";
    f.width = 512;
    f.height = 512;
    f.selfd = -1;
    f.fd = -1;
    f.xzoom = f.yzoom = 1;
    // The centre of the default 512 x 512 image, matching the width / 2 and height / 2 used when a
    // framebuffer is opened.
    f.xcenter = f.ycenter = 256;
    f.poll_rate = 50000;
    return f;
}

fb_impl ogl_impl = make_template();

}  // namespace

// The one symbol this file exports; everything else sits in the unnamed namespace and is reached
// through its table. ogl_open and parse_mode also read the default size and device name from it.
struct fb ogl_interface = {&ogl_impl};
