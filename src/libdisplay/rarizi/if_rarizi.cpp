// The framebuffer "/dev/rarizi": a 24-bit image in memory inside a software-rasteriser
// display. The display opens it over itself; writes change memory only, and the pixels reach
// the display's image when the framebuffer is refreshed. Opening it by name always fails.

#include <display/dm_gl.h>
#include <display/fb.h>
#include <zu/bomb.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cstring>

#include "gl_fns.h"
#include "rarizi_private.h"

using dmgl::gl;

namespace {

// Keeps an image in main memory and paints it into an OpenGL display on request. The function
// table built by make_template is the way in: rarizi_open_existing ties a framebuffer to a display
// and gets the memory, and rarizi_configure_window resizes it. The read and write functions work
// on that memory, while rarizi_refresh draws the visible part, using the clip box and bounds that
// clip_box derives from centre, zoom and window size. The state shared by these functions is the
// record behind private_data, which release_memory frees and unlinks from the display.
constexpr size_t kSpare = 1536;

// The framebuffer's own record.
struct rarizi_fb_info {
    // While either is 0, clip_box uses the framebuffer's own width or height in its place.
    int win_width, win_height;  // window size
    // The size last configured. It is 0 in a new record, so the first rarizi_configure_window with
    // a real size does not take its early return.
    int vp_width, vp_height;    // viewport size
    // The image pixels that are on screen, both ends included and kept within the image.
    int xmin, xmax, ymin, ymax;  // clip box
    // May reach outside the image, for example when the centre lies near an edge.
    int xscrmin, xscrmax, yscrmin, yscrmax;  // screen extent of the image
    double oleft, oright, otop, obottom;  // orthographic bounds
    // Set by getmem together with the memory, so it describes the layout of the rows actually
    // held.
    int mem_width;              // row stride in pixels
    int alive;
    unsigned char *mem;         // blue, green, red, 0 per pixel, rows bottom to top
    size_t mem_size;
};

// Gives null before the record is made and after release_memory, which is why most callers test
// the result.
rarizi_fb_info *info(struct fb *ifp) { return static_cast<rarizi_fb_info *>(ifp->i->private_data); }

void check_fb(struct fb *ifp) { ZU_CK_MAGIC(ifp ? ifp->i : nullptr, FB_MAGIC, "FB"); }

// Prints when the debug level is above min_level: 0 prints from level 1 on, 3 from level 4 on.
void debug_title(struct fb *ifp, const char *title, int min_level) {
    struct dm *dmp = ifp->i->dm;
    if (dmp && dmp->i->debug > min_level) gl_debug_print(dmp, title, dmp->i->debug);
}

// Sizes the memory for the current width and height and clears it, so the old image is lost. For
// 512 x 512 that is 512 * 512 * 4 + 1536 = 1050112 bytes. Returns -1 with a null mem when no
// memory is to be had.
int getmem(struct fb *ifp) {
    rarizi_fb_info *r = info(ifp);
    r->mem_width = ifp->i->width;
    const size_t size = static_cast<size_t>(ifp->i->width) * ifp->i->height * 4 + kSpare;
    if (r->mem) {
        // A failed realloc leaves the old block allocated. It is freed below before the calloc,
        // which gives the second attempt its room.
        auto *nm = static_cast<unsigned char *>(std::realloc(r->mem, size));
        if (nm) {
            // Old pixels were laid out with the former row stride and would be scrambled under the
            // new one.
            std::memset(nm, 0, size);
            r->mem = nm;
            r->mem_size = size;
            return 0;
        }
        fb_log("rarizi_getmem: frame buffer memory malloc failed\n");
        std::free(r->mem);
        r->mem = nullptr;
    }
    r->mem = static_cast<unsigned char *>(std::calloc(1, size));
    if (!r->mem) {
        fb_log("rarizi_getmem:  malloc failure\n");
        r->mem_size = 0;
        return -1;
    }
    r->mem_size = size;
    return 0;
}

// Works out which part of the image the window shows. With a 512-pixel window, centre 256 and zoom
// 4, w is 128, xscrmin 256 - 64 = 192 and xscrmax 320. It must run after a change of centre, zoom
// or size and before the bounds are used.
void clip_box(struct fb *ifp) {
    rarizi_fb_info *r = info(ifp);
    fb_impl *f = ifp->i;
    const int W = r->win_width > 0 ? r->win_width : f->width;
    const int H = r->win_height > 0 ? r->win_height : f->height;
    const int zx = f->xzoom > 0 ? f->xzoom : 1, zy = f->yzoom > 0 ? f->yzoom : 1;
    const int w = W / zx, h = H / zy;
    r->xscrmin = f->xcenter - W / (2 * zx);
    r->xscrmax = r->xscrmin + w;
    // Shifts the view by a quarter of a window pixel: at zoom 1 image column 0 lies at 0.25 in the
    // window instead of on its edge. A raster position that rounding puts outside the view is
    // invalid, and DrawPixels would then draw nothing.
    r->oleft = r->xscrmin - 0.25 * w / W;
    r->oright = r->oleft + w;
    r->yscrmin = f->ycenter - H / (2 * zy);
    r->yscrmax = r->yscrmin + h;
    r->obottom = r->yscrmin - 0.25 * h / H;
    r->otop = r->obottom + h;
    r->xmin = std::max(r->xscrmin, 0);
    r->ymin = std::max(r->yscrmin, 0);
    // xscrmax is one past the last visible column, while xmax is inclusive; at zoom 1 in a
    // 512-pixel image, 512 becomes 511.
    r->xmax = std::min(r->xscrmax, f->width - 1);
    r->ymax = std::min(r->yscrmax, f->height - 1);
}

// Shared by close, close_existing and free. A second call finds no record and returns at once, so
// these may follow one another.
void release_memory(struct fb *ifp) {
    rarizi_fb_info *r = info(ifp);
    if (!r) return;
    std::free(r->mem);
    zu_free(r, "rarizi_fb_info");
    ifp->i->private_data = nullptr;
    struct dm *dmp = ifp->i->dm;
    // The display's pointer is cleared only while it still names this framebuffer; another one
    // attached since then stays attached.
    if (dmp && dmp->i && dmp->i->fb == ifp) dmp->i->fb = nullptr;
    ifp->i->dm = nullptr;
}

// Tests no range; callers do that first. With a stride of 512, pixel (3, 2) is at byte 4 * (2 *
// 512 + 3) = 4108, row 0 being the bottom one.
unsigned char *pixel(rarizi_fb_info *r, int x, int y) {
    return r->mem + 4 * (static_cast<size_t>(y) * r->mem_width + x);
}

// The sizes given are stored even though the open is refused, and a record that was there before
// the call is kept.
int rarizi_open(struct fb *ifp, const char *, int width, int height) {
    check_fb(ifp);
    const bool made_here = !ifp->i->private_data;
    if (made_here) ifp->i->private_data = zu_calloc(1, sizeof(rarizi_fb_info), "rarizi_fb_info");
    if (width > 0) ifp->i->width = width;
    if (height > 0) ifp->i->height = height;
    // A framebuffer of this kind only lives inside a display. A refused open is never closed,
    // so the record made for it goes now.
    if (made_here) {
        zu_free(ifp->i->private_data, "rarizi_fb_info");
        ifp->i->private_data = nullptr;
    }
    return -1;
}

int rarizi_configure_window(struct fb *ifp, int width, int height);

// Expects the display in the data field of the platform record. The framebuffer takes on the
// display's size, zoom 1 and a centred view.
int rarizi_open_existing(struct fb *ifp, int width, int height, struct fb_platform_specific *fb_p) {
    ZU_CK_MAGIC(fb_p, FB_RARIZI_MAGIC, "rarizi framebuffer");
    if (!ifp->i->private_data) {
        ifp->i->private_data = zu_calloc(1, sizeof(rarizi_fb_info), "rarizi_fb_info");
        if (!ifp->i->private_data) {
            fb_log("fb_rarizi:  rariziinfo malloc failed\n");
            return -1;
        }
    }
    auto *dmp = static_cast<struct dm *>(fb_p->data);
    ifp->i->dm = dmp;
    if (dmp && dmp->i) {
        // Display and framebuffer now point at each other; release_memory undoes both links.
        dmp->i->fb = ifp;
        if (dmp->i->debug) gl_debug_print(dmp, "FB: qtgl_open_existing", dmp->i->debug);
    }
    fb_impl *f = ifp->i;
    f->width = f->max_width = width;
    f->height = f->max_height = height;
    f->xzoom = f->yzoom = 1;
    f->xcenter = width / 2;
    f->ycenter = height / 2;
    rarizi_fb_info *r = info(ifp);
    r->win_width = width;
    r->win_height = height;
    // A failed allocation is reported here. The configure call below then settles the final size
    // of the memory and records the viewport size.
    if (!r->mem && getmem(ifp) < 0) return -1;
    clip_box(ifp);
    rarizi_configure_window(ifp, width, height);
    return 0;
}

int rarizi_close_existing(struct fb *ifp) {
    if (rarizi_fb_info *r = info(ifp)) r->alive = 0;
    release_memory(ifp);
    return 0;
}

// The caller puts its display into data before rarizi_open_existing, and the magic has to be
// FB_RARIZI_MAGIC to pass the checks there and in rarizi_put_platform_specific.
struct fb_platform_specific *rarizi_get_platform_specific(uint32_t magic) {
    auto *rec = static_cast<struct fb_platform_specific *>(
        zu_calloc(1, sizeof(struct fb_platform_specific), "rarizi platform record"));
    rec->magic = magic;
    rec->data = nullptr;
    return rec;
}

void rarizi_put_platform_specific(struct fb_platform_specific *fb_p) {
    ZU_CK_MAGIC(fb_p, FB_RARIZI_MAGIC, "rarizi framebuffer");
    // Frees the record alone; the display it points to is not touched.
    zu_free(fb_p, "rarizi platform record");
}

int rarizi_close(struct fb *ifp) {
    release_memory(ifp);
    return 0;
}

// Takes a red, green, blue triple, or null for black, and clears both the memory and the display's
// colour buffer.
int rarizi_clear(struct fb *ifp, unsigned char *pp) {
    rarizi_fb_info *r = info(ifp);
    if (!r || !r->mem) return 0;
    const unsigned char c[3] = {pp ? pp[0] : static_cast<unsigned char>(0),
                                pp ? pp[1] : static_cast<unsigned char>(0),
                                pp ? pp[2] : static_cast<unsigned char>(0)};
    const size_t n = static_cast<size_t>(ifp->i->width) * ifp->i->height;
    for (size_t k = 0; k < n; k++) {
        // One running index is enough because rows follow each other without padding. The colour
        // 255, 128, 0 is stored as 0, 128, 255, 0.
        unsigned char *p = r->mem + 4 * k;
        p[0] = c[2];
        p[1] = c[1];
        p[2] = c[0];
        p[3] = 0;
    }
    // The clear below acts on whichever context is current, so the display's own has to be made
    // current first.
    if (ifp->i->dm) dm_make_current(ifp->i->dm);
    if (gl.ClearColor) {
        gl.ClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 0.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    return 0;
}

// Counts are in pixels, so pp needs room for 3 * count bytes. Reading runs on into the next row
// up: at width 512, four pixels from (510, 0) end at (1, 1). At the top of the image it stops and
// returns the smaller number read.
ssize_t rarizi_read(struct fb *ifp, int x, int y, unsigned char *pp, size_t count) {
    rarizi_fb_info *r = info(ifp);
    fb_impl *f = ifp->i;
    if (!r || !r->mem || x < 0 || y < 0 || x >= f->width || y >= f->height) return -1;
    if (count == 0) return 0;
    size_t done = 0;
    while (done < count && y < f->height) {
        const unsigned char *p = pixel(r, x, y);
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

ssize_t rarizi_write(struct fb *ifp, int x, int y, const unsigned char *pp, size_t count) {
    check_fb(ifp);
    rarizi_fb_info *r = info(ifp);
    fb_impl *f = ifp->i;
    // Tested before the position, so writing nothing succeeds anywhere, whereas rarizi_read
    // refuses a bad position even for a count of 0.
    if (count == 0) return 0;
    if (!r || !r->mem || x < 0 || y < 0 || x >= f->width || y >= f->height) return -1;
    size_t done = 0;
    while (done < count && y < f->height) {
        unsigned char *p = pixel(r, x, y);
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
    return static_cast<ssize_t>(done);
}

// kBytes is the size of a source pixel: 3 for red, green, blue, or 1 for a grey value copied to
// all three. Source rows are tightly packed, the bottom row first.
template <int kBytes>
int write_rect(struct fb *ifp, int xmin, int ymin, int width, int height, const unsigned char *pp) {
    rarizi_fb_info *r = info(ifp);
    fb_impl *f = ifp->i;
    if (width <= 0 || height <= 0) return 0;
    // A rectangle that sticks out of the image is refused whole, not clipped, unlike rarizi_write,
    // which stops at the top.
    if (!r || !r->mem || xmin < 0 || ymin < 0 || xmin + width > f->width || ymin + height > f->height)
        return -1;
    for (int y = ymin; y < ymin + height; y++) {
        unsigned char *p = pixel(r, xmin, y);
        for (int x = 0; x < width; x++, p += 4, pp += kBytes) {
            p[2] = pp[0];
            p[1] = pp[kBytes == 3 ? 1 : 0];
            p[0] = pp[kBytes == 3 ? 2 : 0];
            p[3] = 0;
        }
    }
    return width * height;
}

int rarizi_writerect(struct fb *ifp, int xmin, int ymin, int width, int height, const unsigned char *pp) {
    return write_rect<3>(ifp, xmin, ymin, width, height, pp);
}

int rarizi_bwwriterect(struct fb *ifp, int xmin, int ymin, int width, int height, const unsigned char *pp) {
    return write_rect<1>(ifp, xmin, ymin, width, height, pp);
}

int rarizi_view(struct fb *ifp, int xcenter, int ycenter, int xzoom, int yzoom) {
    fb_impl *f = ifp->i;
    if (xzoom < 2) xzoom = 1;
    if (yzoom < 2) yzoom = 1;
    // An unchanged view returns before the range tests and without marking the display dirty.
    if (f->xcenter == xcenter && f->ycenter == ycenter && f->xzoom == xzoom && f->yzoom == yzoom)
        return 0;
    if (xcenter < 0 || xcenter >= f->width || ycenter < 0 || ycenter >= f->height) return -1;
    // Keeps at least one image pixel across the window: at width 512, zoom 511 still shows 512 /
    // 511 = 1 pixel, and 512 is refused.
    if (xzoom >= f->width || yzoom >= f->height) return -1;
    f->xcenter = xcenter;
    f->ycenter = ycenter;
    f->xzoom = xzoom;
    f->yzoom = yzoom;
    if (struct dm *dmp = f->dm) {
        dm_make_current(dmp);
        debug_title(ifp, "FB: qtgl_view", 0);
        clip_box(ifp);
        debug_title(ifp, "FB: qtgl_view after:", 3);
        // Nothing is drawn here; the flag tells the display that its image is out of date.
        dm_set_dirty(dmp, 1);
    }
    return 0;
}

int rarizi_getview(struct fb *ifp, int *xcenter, int *ycenter, int *xzoom, int *yzoom) {
    *xcenter = ifp->i->xcenter;
    *ycenter = ifp->i->ycenter;
    *xzoom = ifp->i->xzoom;
    *yzoom = ifp->i->yzoom;
    return 0;
}

// Records the mode and position without drawing a cursor.
int rarizi_cursor(struct fb *ifp, int mode, int x, int y) {
    fb_log("rarizi_cursor\n");
    ifp->i->cursor_mode = mode;
    ifp->i->cursor_x = x;
    ifp->i->cursor_y = y;
    return 0;
}

// Returns 1 when the size is unchanged and the image is kept, and 0 otherwise. The view goes back
// to zoom 1 and the centre in both cases, because that happens before the size is compared.
int rarizi_configure_window(struct fb *ifp, int width, int height) {
    rarizi_fb_info *r = info(ifp);
    fb_impl *f = ifp->i;
    if (!r) return 0;
    r->win_width = width;
    r->win_height = height;
    f->width = f->max_width = width;
    f->height = f->max_height = height;
    f->xzoom = f->yzoom = 1;
    f->xcenter = width / 2;
    f->ycenter = height / 2;
    if (r->mem && width == r->vp_width && height == r->vp_height) return 1;
    getmem(ifp);
    clip_box(ifp);
    r->vp_width = width;
    r->vp_height = height;
    if (f->dm) dm_make_current(f->dm);
    return 0;
}

// Draws the part of the given region that is on screen. The matrix mode, both matrices, the enable
// flags and the pixel zoom are put back, since the display draws its own scene in the same
// context.
int rarizi_refresh(struct fb *ifp, int x, int y, int w, int h) {
    rarizi_fb_info *r = info(ifp);
    if (!r || !r->mem || !gl.MatrixMode) return 0;
    debug_title(ifp, "FB: qtgl_refresh", 0);
    GLint mode = GL_MODELVIEW;
    gl.GetIntegerv(GL_MATRIX_MODE, &mode);
    gl.MatrixMode(GL_PROJECTION);
    gl.PushMatrix();
    gl.LoadIdentity();
    clip_box(ifp);
    // The bounds span W / xzoom image pixels over W window pixels, which matches the pixel zoom
    // set next, so positions and drawn pixels scale alike.
    gl.Ortho(r->oleft, r->oright, r->obottom, r->otop, -1.0, 1.0);
    gl.PixelZoom(static_cast<GLfloat>(ifp->i->xzoom), static_cast<GLfloat>(ifp->i->yzoom));
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    // Raster positions pass through the modelview matrix too, so the display's view must not act
    // on them.
    gl.LoadIdentity();
    gl.Viewport(0, 0, r->vp_width, r->vp_height);

    // A negative size extends the region the other way: x = 10 with w = -4 becomes x = 6 with w =
    // 4 and covers columns 6 to 9.
    if (w < 0) {
        w = -w;
        x -= w;
    }
    if (h < 0) {
        h = -h;
        y -= h;
    }
    int x0 = std::max(x, r->xmin), y0 = std::max(y, r->ymin);
    int x1 = std::min(x + w - 1, r->xmax), y1 = std::min(y + h - 1, r->ymax);
    if (x0 <= x1 && y0 <= y1) {
        // The stored pixels are drawn as they are: no blending, depth, fog or lighting.
        gl.PushAttrib(GL_ENABLE_BIT);
        // GL_BGRA reads the fourth byte, stored as 0, as alpha, so blending by source alpha would
        // make the image vanish.
        gl.Disable(GL_BLEND);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_FOG);
        gl.Disable(GL_LIGHTING);
        gl.Disable(GL_TEXTURE_2D);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // DrawPixels gets the start of the memory, and these three settings pick the sub-rectangle
        // at (x0, y0) out of it.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, r->mem_width);
        gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, x0);
        gl.PixelStorei(GL_UNPACK_SKIP_ROWS, y0);
        gl.RasterPos2i(x0, y0);
        gl.DrawPixels(x1 - x0 + 1, y1 - y0 + 1, GL_BGRA, GL_UNSIGNED_BYTE, r->mem);
        // Unpack settings are client state that PopAttrib does not restore. Left in place, they
        // would make later texture uploads read from the wrong offsets.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        gl.PixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        gl.PixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        gl.PopAttrib();
    }
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    // Restored after the two pops, since each of them needs its own matrix mode selected.
    gl.MatrixMode(static_cast<GLenum>(mode));
    gl.PixelZoom(1.0f, 1.0f);
    debug_title(ifp, "FB: qtgl_refresh after:", 3);
    if (ifp->i->dm) dm_set_dirty(ifp->i->dm, 1);
    return 0;
}

int rarizi_poll(struct fb *ifp) {
    rarizi_fb_info *r = info(ifp);
    return r && r->alive ? 0 : 1;
}

int rarizi_flush(struct fb *) {
    if (gl.Flush) gl.Flush();
    return 0;
}

int rarizi_free(struct fb *ifp) {
    release_memory(ifp);
    return 0;
}

// The sizes come from the template, because those of an attached framebuffer have been overwritten
// with its window size.
int rarizi_help(struct fb *ifp) {
    fb_impl *f = ifp->i;
    fb_log("Description: %s\n", rarizi_interface.i->type);
    fb_log("Device: %s\n", f->name);
    fb_log("Max width height: %d %d\n", rarizi_interface.i->max_width, rarizi_interface.i->max_height);
    fb_log("Default width height: %d %d\n", rarizi_interface.i->width, rarizi_interface.i->height);
    fb_log("Usage: /dev/rarizi\n");
    return 0;
}

fb_impl make_template() {
    // Value-initialised, so any plain field not set below is zero or null.
    fb_impl f{};
    f.type_magic = FB_RARIZI_MAGIC;
    f.open = rarizi_open;
    f.open_existing = rarizi_open_existing;
    f.close_existing = rarizi_close_existing;
    f.get_platform_specific = rarizi_get_platform_specific;
    f.put_platform_specific = rarizi_put_platform_specific;
    f.close = rarizi_close;
    f.clear = rarizi_clear;
    f.read = rarizi_read;
    f.write = rarizi_write;
    // There is no colour map; reading or writing one succeeds and does nothing.
    f.rmap = [](struct fb *, fb_colormap *) { return 0; };
    f.wmap = [](struct fb *, const fb_colormap *) { return 0; };
    f.view = rarizi_view;
    f.getview = rarizi_getview;
    f.setcursor = fb_null_setcursor;
    f.cursor = rarizi_cursor;
    f.getcursor = fb_sim_getcursor;
    f.readrect = fb_sim_readrect;
    f.writerect = rarizi_writerect;
    f.bwreadrect = fb_sim_bwreadrect;
    f.bwwriterect = rarizi_bwwriterect;
    f.configure_window = rarizi_configure_window;
    f.refresh = rarizi_refresh;
    f.poll = rarizi_poll;
    f.flush = rarizi_flush;
    f.free = rarizi_free;
    f.help = rarizi_help;
    f.type = "OSMesa rarizi OpenGL";
    f.max_width = 8192;
    f.max_height = 8192;
    f.name = "/dev/rarizi";
    f.width = 512;
    f.height = 512;
    f.selfd = -1;
    f.fd = -1;
    f.xzoom = f.yzoom = 1;
    f.xcenter = f.ycenter = 256;
    f.poll_rate = 50000;
    return f;
}

// Filled by a function call during static initialisation, so static initialisers in other source
// files must not count on its contents.
fb_impl rarizi_impl = make_template();

}  // namespace

struct fb rarizi_interface = {&rarizi_impl};
