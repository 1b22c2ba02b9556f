// The display back-end "ogl": OpenGL drawing through GLX in a Tk window on an X11 display. The
// drawing and state slots are the shared OpenGL operations, built into this module against the
// system's libGL; this file holds the window-system slots: open and close, the viability probe,
// bitmap-font text, window reconfiguration, events, PNG output and display-list sharing.

#include <X11/extensions/XInput.h>
#include <dlfcn.h>
#include <X11/extensions/Xrender.h>
#include <display/dm_gl.h>
#include <display/fb.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <tcl.h>
#include <tk.h>
#include <unistd.h>
#include <zu/dir.h>
#include <zu/file.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zu/str.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "gl_fns.h"
#include "ogl_private.h"

using dmgl::gl;

namespace {

// The probe's time limit in microseconds: long enough for a server to answer.
constexpr int64_t kProbeLimitUs = 3000000;
// The event type that matches no event.
constexpr int kNoEvent = 36;
// Tried by ogl_configureWin when the server has no font named "9x15"; if this fails too,
// configuring the window fails.
constexpr const char *kFallbackFont = "-adobe-courier-medium-r-normal--10-100-75-75-m-60-iso8859-1";

// Numbers the default window paths. ogl_open raises it and nothing lowers it, so a path such as
// ".dm_ogl0" is not handed out a second time after its display is closed.
int open_count = 0;

// This and the two accessors below give null for a null display or one without an implementation
// record. They also pass on a null field, which is how release can run on a display that was only
// partly opened.
dm_glxvars *pub(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<dm_glxvars *>(dmp->i->win_vars) : nullptr;
}
pogl_vars *priv(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<pogl_vars *>(dmp->i->backend_vars) : nullptr;
}
gl_vars *mvars(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<gl_vars *>(dmp->i->m_vars) : nullptr;
}

// Maps the names that ogl_internal_var accepts to fields of dm_glxvars, with the format each is
// printed in. The entry with the empty format ends the table, so new fields go above it.
const struct zu_structparse glxvars_parse[] = {
    {"%x", 1, "dpy", offsetof(dm_glxvars, dpy), nullptr, nullptr, nullptr},
    {"%x", 1, "win", offsetof(dm_glxvars, win), nullptr, nullptr, nullptr},
    {"%x", 1, "top", offsetof(dm_glxvars, top), nullptr, nullptr, nullptr},
    {"%x", 1, "tkwin", offsetof(dm_glxvars, tkwin), nullptr, nullptr, nullptr},
    {"%d", 1, "depth", offsetof(dm_glxvars, depth), nullptr, nullptr, nullptr},
    {"%x", 1, "cmap", offsetof(dm_glxvars, cmap), nullptr, nullptr, nullptr},
    {"%x", 1, "vip", offsetof(dm_glxvars, vip), nullptr, nullptr, nullptr},
    {"%x", 1, "fontstruct", offsetof(dm_glxvars, fontstruct), nullptr, nullptr, nullptr},
    {"%d", 1, "devmotionnotify", offsetof(dm_glxvars, devmotionnotify), nullptr, nullptr, nullptr},
    {"%d", 1, "devbuttonpress", offsetof(dm_glxvars, devbuttonpress), nullptr, nullptr, nullptr},
    {"%d", 1, "devbuttonrelease", offsetof(dm_glxvars, devbuttonrelease), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

void debug_title(struct dm *dmp, const char *title) {
    if (dmp && dmp->i->debug) gl_debug_print(dmp, title, dmp->i->debug);
}

// ---- Viability ----

// Runs the probe and waits for it under the limit; its exit status, or -1 when it could not
// run, was ended by a signal or by the limit.
int run_probe(const char *probe, const char *dpy_string) {
    // The argument list must end in a null pointer. Without a display name argv[1] stays null and
    // ends the list early, so the probe falls back to the default display.
    const char *argv[3] = {probe, nullptr, nullptr};
    if (dpy_string && dpy_string[0]) argv[1] = dpy_string;
    struct zu_process *p = nullptr;
    zu_process_create(&p, argv, 0);
    if (!p) return -1;
    const int pid = zu_process_pid(p);
    int result = -1;
    if (pid > 0) {
        const auto start = std::chrono::steady_clock::now();
        // Polls with WNOHANG instead of blocking, so that a probe stuck on a silent server can't
        // hold up the caller for longer than the limit. With a 2 ms sleep per turn that is at most
        // about 1500 turns.
        for (;;) {
            int status = 0;
            const int r = waitpid(pid, &status, WNOHANG);
            if (r == pid) {
                result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            // waitpid fails when there is no such child left to collect; the result then stays -1,
            // like that of a probe that did not run.
            if (r < 0) break;
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count();
            if (elapsed > kProbeLimitUs) {
                // A negative pid signals the whole process group with that id, so helpers started
                // by the probe go with it. The blocking waitpid that follows collects the killed
                // child and leaves no zombie.
                kill(-pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // The child is collected already: this only closes the pipes and frees the handle.
    zu_process_wait_n(&p, 0);
    return result;
}

// Answers 1 for a usable display and -1 otherwise. The check is done in a child process where
// possible, so that a crash or a hang inside the GL library costs only the child; run_probe turns
// both into -1, which counts as not viable here.
int ogl_viable(const char *dpy_string) {
    char probe[4096];
    if (zu_dir(probe, sizeof(probe), ZU_DIR_BIN, "glcapcheck", ZU_DIR_EXT, nullptr) && probe[0] &&
        access(probe, X_OK) == 0)
        return run_probe(probe, dpy_string) == 0 ? 1 : -1;
    // Without an executable probe the test is weaker: it asks only whether the server offers the
    // GLX extension and does not try to make a context.
    Display *dpy = XOpenDisplay(dpy_string);
    if (!dpy) return -1;
    int code = 0, event = 0, error = 0;
    const bool has = XQueryExtension(dpy, "GLX", &code, &event, &error);
    XCloseDisplay(dpy);
    return has ? 1 : -1;
}

// ---- Fonts ----

struct FontChoice {
    int size;
    const char *name;
};
// Sizes are glyph widths in pixels, in rising order. font_for indexes this table in step with its
// width limits, so both must change together.
constexpr FontChoice kFonts[] = {{5, "5x7"},   {6, "6x10"},   {7, "7x13"},  {8, "8x13"},
                                 {9, "9x15"},  {10, "10x20"}, {12, "12x24"}};

// The font of the display's font size, or by window width for other sizes.
const FontChoice &font_for(int fontsize, int width) {
    for (const auto &f : kFonts)
        if (f.size == fontsize) return f;
    // Entry k is the widest window that still gets kFonts[k], and anything above the last limit
    // gets the largest font. A window 700 wide is over 678 but not over 775, so k is 2 and the
    // font is "7x13".
    const int limits[] = {581, 678, 775, 872, 1454, 2036};
    for (int k = 0; k < 6; k++)
        if (width <= limits[k]) return kFonts[k];
    return kFonts[6];
}

// Xlib leaves per_char null when all glyphs have the same metrics; max_bounds then holds the width
// of each of them.
int first_char_width(const XFontStruct *fs) {
    return fs->per_char ? fs->per_char[0].width : fs->max_bounds.width;
}

// Fills one display list per character code from 0 to 126, so that list offset + c draws character
// c. It needs a current context and a block of lists reserved at offset. Calling it again replaces
// the glyphs in place, and the offset stays valid after a font change.
void build_glyphs(XFontStruct *fs, GLuint offset) { glXUseXFont(fs->fid, 0, 127, offset); }

// ---- Frame set-up shared by the open and the context sharing ----

void setup_context_state(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    gl.LineStipple(1, 0xCF33);
    gl.Disable(GL_LINE_STIPPLE);
    const GLfloat fog_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);
    gl.Fogf(GL_FOG_START, 0.0f);
    gl.Fogf(GL_FOG_END, 2.0f);
    gl.Fogfv(GL_FOG_COLOR, fog_color);
    gl.Fogf(GL_FOG_DENSITY, static_cast<GLfloat>(1.0 / *dmp->i->vp));
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(-v->xlim_view, v->xlim_view, -v->ylim_view, v->ylim_view, 0.0, 2.0);
    // Reads the finished projection back, so the faceplate matrix is exactly what GL computed from
    // the limits. The push after it keeps a copy on the stack; the model-view stack gets an extra
    // identity level in the same way.
    gl.GetDoublev(GL_PROJECTION_MATRIX, v->faceplate_mat);
    gl.PushMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.PushMatrix();
    gl.LoadIdentity();
    v->faceFlag = 1;
}

// Resets the stored background colours together with the GL clear colour, so that the record and
// the context agree. The context must be current.
void clear_black(struct dm *dmp) {
    gl_vars *v = mvars(dmp);
    dm_impl *d = dmp->i;
    std::memset(d->bg, 0, sizeof(d->bg));
    v->r = v->g = v->b = v->r2 = v->g2 = v->b2 = 0.0f;
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Picks the buffer for later drawing: the back one when double buffered, which ogl_SwapBuffers
    // then shows, or else the visible one.
    glDrawBuffer(v->doublebuffer ? GL_BACK : GL_FRONT);
}

int ogl_configureWin(struct dm *dmp, int force);

// ---- The thread's current context in Mesa's dispatch library ----

// Mesa's front ends (GLX and the off-screen library) keep the thread's current context in one
// shared dispatch library; these reach it when it is loaded.
struct MesaDispatch {
    void *(*get)() = nullptr;
    void (*set_context)(const void *) = nullptr;
    void (*set_dispatch)(void *) = nullptr;
};

const MesaDispatch &mesa_dispatch() {
    // Looked up once, on the first call, and kept for the life of the process. The three pointers
    // are set together or not at all, so callers need to test only get.
    static const MesaDispatch md = [] {
        MesaDispatch m;
        // RTLD_NOLOAD gives a handle only if the library is already in the process. Where GL does
        // not use it, nothing is loaded and ogl_makeCurrent goes without the extra check.
        void *lib = dlopen("libglapi.so.0", RTLD_LAZY | RTLD_NOLOAD);
        if (!lib) return m;
        auto get = reinterpret_cast<void *(*)()>(dlsym(lib, "_glapi_get_context"));
        auto setc = reinterpret_cast<void (*)(const void *)>(dlsym(lib, "_glapi_set_context"));
        auto setd = reinterpret_cast<void (*)(void *)>(dlsym(lib, "_glapi_set_dispatch"));
        if (get && setc && setd) {
            m.get = get;
            m.set_context = setc;
            m.set_dispatch = setd;
        }
        return m;
    }();
    return md;
}

// ---- Slots ----

int ogl_makeCurrent(struct dm *dmp) {
    dm_glxvars *x = pub(dmp);
    pogl_vars *p = priv(dmp);
    debug_title(dmp, "ogl_makeCurrent");
    if (!x || !p || !x->dpy) {
        zu_log("ogl_makeCurrent: Couldn't make context current\n");
        return 1;
    }
    const MesaDispatch &md = mesa_dispatch();
    // GLX still names this context as current, yet the dispatch library holds a different one from
    // that remembered at the last bind. This is also the case right after replace_context, where
    // bound still refers to the old context.
    if (md.get && glXGetCurrentContext() == p->glxc && md.get() != p->bound) {
        // Another front end of the same OpenGL library (the software rasteriser) took the
        // thread's context since this one was bound: forget it, then bind this one afresh.
        md.set_context(nullptr);
        md.set_dispatch(nullptr);
        // Releasing the context first makes the call below a real change of context instead of a
        // repeat of what GLX believes is already in place.
        glXMakeCurrent(x->dpy, None, nullptr);
    }
    if (!glXMakeCurrent(x->dpy, x->win, p->glxc)) {
        zu_log("ogl_makeCurrent: Couldn't make context current\n");
        return 1;
    }
    // Remembers what the dispatch library holds after a good bind; the next call compares against
    // it to notice a takeover.
    if (md.get) p->bound = md.get();
    return 0;
}

int ogl_drawString2D(struct dm *dmp, const char *str, fastf_t x, fastf_t y, int, int use_aspect) {
    pogl_vars *p = priv(dmp);
    debug_title(dmp, "ogl_drawString2D");
    if (!p || !str) return 0;
    if (use_aspect) y *= dmp->i->aspect;
    // The raster position passes through the current matrices, so x and y are in the units of the
    // view in force at the time of the call.
    gl.RasterPos2d(x, y);
    // Each byte of the string is added to the list base, so 'A' (65) calls list fontOffset + 65,
    // which build_glyphs filled.
    glListBase(p->fontOffset);
    glCallLists(static_cast<GLsizei>(std::strlen(str)), GL_UNSIGNED_BYTE, str);
    return 0;
}

// Brings the viewport and the font in line with the real window size. With an unchanged size and
// no force it stops early, so a caller that has only dropped the font or switched contexts must
// pass force. Returns 1 when the context, the window attributes or a first font can't be had.
int ogl_configureWin(struct dm *dmp, int force) {
    dm_glxvars *x = pub(dmp);
    pogl_vars *p = priv(dmp);
    debug_title(dmp, "ogl_configureWin");
    if (ogl_makeCurrent(dmp) != 0) return 1;
    debug_title(dmp, "ogl_configureWin_guts");
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(x->dpy, x->win, &attrs)) return 1;
    dm_impl *d = dmp->i;
    if (!force && d->height == attrs.height && d->width == attrs.width) return 0;
    gl_reshape(dmp, attrs.width, attrs.height);
    // First use of this window or context: any font will do to start with, and the step below
    // swaps it for the fitting one.
    if (!x->fontstruct) {
        x->fontstruct = XLoadQueryFont(x->dpy, "9x15");
        if (!x->fontstruct) x->fontstruct = XLoadQueryFont(x->dpy, kFallbackFont);
        if (!x->fontstruct) {
            zu_log("ogl_configureWin_guts: Can't open font '%s' or '%s'\n", "9x15", kFallbackFont);
            return 1;
        }
        build_glyphs(x->fontstruct, p->fontOffset);
    }
    // Glyph width stands for the font's identity. With no matching font size, a window 1000 wide
    // wants "9x15", whose width 9 equals the one just loaded, so nothing more is fetched; at 700
    // the wanted width is 7 and "7x13" is loaded.
    const FontChoice &want = font_for(d->fontsize, d->width);
    if (first_char_width(x->fontstruct) != want.size) {
        XFontStruct *nf = XLoadQueryFont(x->dpy, want.name);
        // The new font is loaded before the old one is freed. If the server lacks it, the current
        // font and its lists stay in use and the call still succeeds.
        if (nf) {
            XFreeFont(x->dpy, x->fontstruct);
            x->fontstruct = nf;
            build_glyphs(nf, p->fontOffset);
        }
    }
    return 0;
}

int ogl_SwapBuffers(struct dm *dmp) {
    dm_glxvars *x = pub(dmp);
    if (x && x->dpy) glXSwapBuffers(x->dpy, x->win);
    return 0;
}

int ogl_doevent(struct dm *dmp, void *, void *event) {
    auto *ev = static_cast<XEvent *>(event);
    // One exposure can arrive as several Expose events; count tells how many are still to come, so
    // only the last of a run is acted on.
    if (!dmp || !ev || ev->type != Expose || ev->xexpose.count != 0) return 0;
    if (ogl_makeCurrent(dmp) == 0) gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Nothing is drawn here. The display is marked dirty even when the context could not be bound,
    // so the exposed window is still due for a redraw.
    dm_set_dirty(dmp, 1);
    return 0;
}

// Opens a framebuffer on the display's own window and context instead of making new ones. It
// returns 0 whether or not that worked, so a caller must look at dmp->i->fb to know. The display
// must have its window and context already.
int ogl_openFb(struct dm *dmp) {
    dm_glxvars *x = pub(dmp);
    pogl_vars *p = priv(dmp);
    debug_title(dmp, "ogl_openFb");
    if (!x || !p) return 0;
    struct fb_platform_specific *rec = fb_get_platform_specific(FB_OGL_MAGIC);
    if (!rec) return 0;
    auto *info = static_cast<ogl_fb_info *>(rec->data);
    if (info) {
        info->dpy = x->dpy;
        info->win = x->win;
        info->cmap = x->cmap;
        info->vip = x->vip;
        info->glc = p->glxc;
        info->double_buffer = mvars(dmp)->doublebuffer;
        info->soft_cmap = 0;
        dmp->i->fb = fb_open_existing("ogl", dm_get_width(dmp), dm_get_height(dmp), rec);
        // The framebuffer gets a pointer back to its display, and release closes it before the
        // display's memory goes.
        if (dmp->i->fb) dmp->i->fb->i->dm = dmp;
    }
    // The record only carries the handles into fb_open_existing, and is handed back whether or not
    // the open succeeded.
    fb_put_platform_specific(rec);
    if (dmp->i->debug > 1) gl_debug_print(dmp, "ogl_openFb after:", dmp->i->debug);
    return 0;
}

// With a key it appends that one variable, and without one it prints the whole table. Returns -1
// if there is nowhere to write or no window data.
int ogl_internal_var(struct zu_vls *result, struct dm *dmp, const char *key) {
    if (!result || !dmp || !pub(dmp)) return -1;
    if (key)
        zu_vls_struct_item_named(result, glxvars_parse, key, pub(dmp), ',');
    else
        zu_vls_struct_print2(result, "dm internal GLX variables", glxvars_parse, pub(dmp));
    return 0;
}

// Compares an X event type with one learned by open_dials: type 0 is motion, 1 a button press, 2 a
// button release. Gives 1 or 0, and -1 for an unknown type or a display without window data.
int ogl_event_cmp(struct dm *dmp, int type, int event) {
    dm_glxvars *x = pub(dmp);
    if (!x) return -1;
    switch (type) {
        case 0: return event == x->devmotionnotify;
        case 1: return event == x->devbuttonpress;
        case 2: return event == x->devbuttonrelease;
        default: return -1;
    }
}

void append(struct zu_vls *msgs, const char *text) {
    if (msgs) zu_vls_strcat(msgs, text);
}

// Number of zero bits below the lowest set bit, 0 for an empty mask: 0xff00 gives 8.
int lowest_bit(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1UL)) {
        mask >>= 1;
        s++;
    }
    return s;
}
// Position of the highest set bit, -1 for an empty mask: 0xf800 gives 15.
int highest_bit(unsigned long mask) {
    int s = -1;
    while (mask) {
        mask >>= 1;
        s++;
    }
    return s;
}

// Reverses the four low bytes: 0x00ff0000 becomes 0x0000ff00. The masks keep it from carrying
// higher bits along where unsigned long has 64.
unsigned long swap32(unsigned long v) {
    return ((v & 0xffUL) << 24) | ((v & 0xff00UL) << 8) | ((v >> 8) & 0xff00UL) |
           ((v >> 24) & 0xffUL);
}

}  // namespace

// Saves what the X server shows in the window, read through Xlib and not through GL. Returns 0, or
// -1 with a note in msgs for most failures; msgs may be null. The file is left open for the caller
// to close. XGetImage expects the window to be mapped and on the screen.
extern "C" int ogl_write_image(struct zu_vls *msgs, FILE *fp, struct dm *dmp) {
    dm_glxvars *x = pub(dmp);
    if (!x || !fp) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) {
        append(msgs, "ogl_write_image: could not create PNG write structure\n");
        return -1;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        append(msgs, "ogl_write_image: could not create PNG info structure\n");
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    XWindowAttributes attrs;
    XImage *img = nullptr;
    if (XGetWindowAttributes(x->dpy, x->win, &attrs))
        img = XGetImage(x->dpy, x->win, 0, 0, static_cast<unsigned>(attrs.width),
                        static_cast<unsigned>(attrs.height), ~0UL, ZPixmap);
    if (!img) {
        append(msgs, "png: could not get XImage\n");
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    const int w = img->width, h = img->height;
    // Bytes per pixel from the row length; the integer division drops the row padding. A row of
    // 101 two-byte pixels padded to 204 bytes gives 2.
    const int bpp = img->bytes_per_line / (w > 0 ? w : 1);
    unsigned long masks[3] = {img->red_mask, img->green_mask, img->blue_mask};
    int shifts[3];
    if (bpp == 4) {
        const bool host_lsb = [] {
            const uint16_t one = 1;
            return *reinterpret_cast<const unsigned char *>(&one) == 1;
        }();
        // Pixels are copied below in host byte order. When the image uses the other order, the
        // masks are swapped instead of each pixel: a red mask of 0xff0000 becomes 0xff00, so its
        // shift is 8 where it would be 16.
        const bool swap = (img->byte_order == LSBFirst) != host_lsb;
        for (int k = 0; k < 3; k++) {
            if (swap) masks[k] = swap32(masks[k]);
            shifts[k] = lowest_bit(masks[k]);
        }
    } else if (bpp == 2) {
        // Lines the top bit of each channel up with bit 7 of the output byte; a negative shift
        // means moving left. With 5-6-5 pixels, red 0xf800 gives 15 - 7 = 8 and blue 0x1f gives 4
        // - 7 = -3, so full blue 31 becomes 248.
        for (int k = 0; k < 3; k++) shifts[k] = highest_bit(masks[k]) - 7;
    } else {
        if (msgs) zu_vls_printf(msgs, "png: %d bytes per pixel is not yet supported\n", bpp);
        XDestroyImage(img);
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    // Four output bytes per pixel, red, green, blue and an alpha fixed at 255, rows packed without
    // padding whatever the image's own row length.
    std::vector<unsigned char> rows(static_cast<size_t>(w) * h * 4);
    for (int r = 0; r < h; r++) {
        const auto *src = reinterpret_cast<const unsigned char *>(img->data) +
                          static_cast<size_t>(r) * img->bytes_per_line;
        unsigned char *dst = &rows[static_cast<size_t>(r) * w * 4];
        for (int c = 0; c < w; c++) {
            unsigned long px;
            if (bpp == 4) {
                uint32_t v;
                // Copied with memcpy because the image data carries no promise of alignment for
                // wider types.
                std::memcpy(&v, src + 4 * c, 4);
                px = v;
            } else {
                uint16_t v;
                std::memcpy(&v, src + 2 * c, 2);
                px = v;
            }
            for (int k = 0; k < 3; k++) {
                const unsigned long m = px & masks[k];
                const int s = shifts[k];
                dst[4 * c + k] = static_cast<unsigned char>(s >= 0 ? (m >> s) : (m << -s));
            }
            dst[4 * c + 3] = 255;
        }
    }
    XDestroyImage(img);
    // libpng reports errors by jumping back here. The pixel buffer is built and the X image freed
    // before this point, so only the PNG structures are left to release.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_init_io(png, fp);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_gAMA(png, info, 0.77);
    png_write_info(png, info);
    for (int r = 0; r < h; r++) png_write_row(png, &rows[static_cast<size_t>(r) * w * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return 0;
}

namespace {

// Gives `dmp` a new context sharing `share`'s lists (null: unshared) and sets it up; false with
// the old context kept when a step fails.
bool replace_context(struct dm *dmp, GLXContext share, bool new_font_lists, struct dm *font_from) {
    dm_glxvars *x = pub(dmp);
    pogl_vars *p = priv(dmp);
    GLXContext old = p->glxc;
    GLXContext ctx = glXCreateContext(x->dpy, x->vip, share, True);
    if (!ctx) {
        zu_log("ogl_share_dlist: couldn't create glXContext.\nUsing old context\n.");
        return false;
    }
    if (!glXMakeCurrent(x->dpy, x->win, ctx)) {
        zu_log("ogl_share_dlist: Couldn't make context current\nUsing old context\n.");
        glXDestroyContext(x->dpy, ctx);
        // The failed bind may have left the thread without a context, so the old one is bound
        // again before returning.
        glXMakeCurrent(x->dpy, x->win, old);
        return false;
    }
    GLuint offset = 0;
    if (new_font_lists) {
        // Needs the new context current, since the lists are reserved in it. glGenLists returns 0
        // when it can't reserve the block.
        offset = glGenLists(128);
        if (!offset) {
            zu_log("dm-ogl: Can't make display lists for font.\nUsing old context\n.");
            glXMakeCurrent(x->dpy, x->win, old);
            glXDestroyContext(x->dpy, ctx);
            return false;
        }
    } else {
        // Shared contexts have one set of list numbers, so the other display's font block is valid
        // here under the same offset.
        offset = priv(font_from)->fontOffset;
    }
    p->glxc = ctx;
    p->fontOffset = offset;
    // The first list number after the 128 kept for the font: an offset of 1 gives 129.
    dmp->i->displaylist = static_cast<int>(offset) + 128;
    clear_black(dmp);
    if (x->fontstruct) XFreeFont(x->dpy, x->fontstruct);
    // A null font makes ogl_configureWin load one and build its glyphs in the new context. The
    // forced call is needed because the window size has not changed and would otherwise end the
    // call early.
    x->fontstruct = nullptr;
    ogl_configureWin(dmp, 1);
    setup_context_state(dmp);
    ogl_makeCurrent(dmp);
    // The old context goes last, when the new one is current and set up.
    glXDestroyContext(x->dpy, old);
    return true;
}

}  // namespace

// With two displays, dmp2 gets a new context sharing dmp1's lists, while dmp1 keeps its own. With
// dmp2 null, dmp1 gets a fresh unshared context. Returns 0 on success and 1 otherwise.
extern "C" int ogl_share_dlist(struct dm *dmp1, struct dm *dmp2) {
    if (!dmp1 || !pub(dmp1) || !priv(dmp1)) return 1;
    if (!dmp2) return replace_context(dmp1, nullptr, true, nullptr) ? 0 : 1;
    if (!pub(dmp2) || !priv(dmp2)) return 1;
    if (std::strcmp(dm_get_name(dmp1), dm_get_name(dmp2)) != 0) return 1;
    // Both must be on the same X display, compared by name as text: ":0" and ":0.0" do not match,
    // even where they mean the same screen.
    if (std::strcmp(zu_vls_addr(&dmp1->i->dname), zu_vls_addr(&dmp2->i->dname)) != 0) return 1;
    if (!replace_context(dmp2, priv(dmp1)->glxc, false, dmp1)) return 1;
    return 0;
}

namespace {

// Also serves a failed open, so each handle is tested first; the records are zero-filled, and null
// means not made yet. The connection x->dpy is not closed because it belongs to Tk. The order
// matters: framebuffer, context, font and colour map, then the window, and last the memory that
// held the handles.
void release(struct dm *dmp) {
    dm_impl *d = dmp->i;
    dm_glxvars *x = pub(dmp);
    pogl_vars *p = priv(dmp);
    // The framebuffer opened over the window goes with it.
    if (d->fb) fb_close_existing(d->fb);
    d->fb = nullptr;
    if (x && x->dpy) {
        if (p && p->glxc) {
            // Unbound first, because GLX puts off destroying a context for as long as it is
            // current.
            glXMakeCurrent(x->dpy, None, nullptr);
            glXDestroyContext(x->dpy, p->glxc);
        }
        if (x->fontstruct) XFreeFont(x->dpy, x->fontstruct);
        if (x->cmap) XFreeColormap(x->dpy, x->cmap);
    }
    if (x && x->tkwin) Tk_DestroyWindow(static_cast<Tk_Window>(x->tkwin));
    if (x && x->vip) XFree(x->vip);
    if (d->m_vars) gl_put_internal(dmp);
    zu_vls_free(&d->pathname);
    zu_vls_free(&d->tkname);
    zu_vls_free(&d->dname);
    zu_vls_free(&d->logfile);
    if (p) zu_free(p, "pogl_vars");
    if (x) zu_free(x, "dm_glxvars");
    zu_free(d, "dm_impl (ogl)");
    // Cleared before the memory is freed, so the record no longer carries the mark of a live
    // display.
    dmp->magic = 0;
    zu_free(dmp, "dm (ogl)");
}

}  // namespace

extern "C" int ogl_close(struct dm *dmp) {
    if (!dmp) return 0;
    debug_title(dmp, "ogl_close");
    release(dmp);
    return 0;
}

namespace {

// The candidate visuals of the default screen, in list order.
std::vector<XVisualInfo> candidates(Display *dpy, bool want_stereo, bool need_zbuf,
                                    bool *stereo_refused) {
    std::vector<XVisualInfo> out;
    XVisualInfo tmpl;
    std::memset(&tmpl, 0, sizeof(tmpl));
    int n = 0;
    // VisualNoMask asks for the visuals of every screen, hence the screen test in the loop.
    XVisualInfo *list = XGetVisualInfo(dpy, VisualNoMask, &tmpl, &n);
    if (!list) return out;
    for (int k = 0; k < n; k++) {
        XVisualInfo *vi = &list[k];
        if (vi->screen != DefaultScreen(dpy)) continue;
        int use_gl = 0, rgba = 0, dbl = 0, zsize = 0, stereo = 0;
        // glXGetConfig returns non-zero on error, so each of these tests drops a visual both when
        // the question fails and when the answer is no.
        if (glXGetConfig(dpy, vi, GLX_USE_GL, &use_gl) || !use_gl) continue;
        if (glXGetConfig(dpy, vi, GLX_RGBA, &rgba) || !rgba) continue;
        if (glXGetConfig(dpy, vi, GLX_DOUBLEBUFFER, &dbl) || !dbl) continue;
        XRenderPictFormat *fmt = XRenderFindVisualFormat(dpy, vi->visual);
        // A visual with an alpha channel would let a compositing manager blend the window with
        // what lies behind it, wherever GL writes an alpha below one.
        if (fmt && fmt->direct.alphaMask != 0) continue;
        if (need_zbuf && (glXGetConfig(dpy, vi, GLX_DEPTH_SIZE, &zsize) || zsize <= 0)) continue;
        if (want_stereo && (glXGetConfig(dpy, vi, GLX_STEREO, &stereo) || !stereo)) {
            zu_log("ogl_choose_visual: failed visual - GLX_STEREO\n");
            if (stereo_refused) *stereo_refused = true;
            continue;
        }
        // Copied by value, so the entry outlives the list freed below; the Visual it points to
        // belongs to the display connection.
        out.push_back(*vi);
    }
    XFree(list);
    return out;
}

// Offers the candidates to Tk, deepest below the last refusal first; the accepted one, or
// false. The colour map made for it is stored in `cmap`.
bool offer_visuals(Display *dpy, Tk_Window tkwin, const std::vector<XVisualInfo> &cands,
                   XVisualInfo *chosen, Colormap *cmap) {
    int refused_depth = 1000;
    for (size_t attempt = 0; attempt < cands.size(); attempt++) {
        const XVisualInfo *take = &cands[0];
        for (size_t k = 1; k < cands.size(); k++)
            if (cands[k].depth < refused_depth && cands[k].depth > take->depth) take = &cands[k];
        // X requires a window's colour map to be made for the window's own visual, so each offer
        // gets its own map, freed again if Tk refuses.
        Colormap m = XCreateColormap(dpy, RootWindow(dpy, take->screen), take->visual, AllocNone);
        if (Tk_SetWindowVisual(tkwin, take->visual, take->depth, m)) {
            *chosen = *take;
            *cmap = m;
            return true;
        }
        XFreeColormap(dpy, m);
        refused_depth = take->depth;
    }
    return false;
}

// Gives up demands step by step: stereo with a depth buffer if stereo was asked for, then a depth
// buffer alone, then any double-buffered RGBA visual. After the last step the depth may be 0,
// which ogl_open allows for.
bool choose_visual(struct dm *dmp, Display *dpy, Tk_Window tkwin, XVisualInfo *chosen,
                   Colormap *cmap) {
    const bool stereo = dmp->i->stereo != 0;
    if (offer_visuals(dpy, tkwin, candidates(dpy, stereo, true, nullptr), chosen, cmap))
        return true;
    if (stereo) {
        zu_log("Stereo not available.\n");
        if (offer_visuals(dpy, tkwin, candidates(dpy, false, true, nullptr), chosen, cmap))
            return true;
    }
    return offer_visuals(dpy, tkwin, candidates(dpy, false, false, nullptr), chosen, cmap);
}

// Opens the first "dial+buttons" device of the input extension and selects its events.
void open_dials(Display *dpy, Window win, dm_glxvars *x) {
    int opcode = 0, event = 0, error = 0;
    // Leaving early at any point here is no error: the event types then keep the kNoEvent that
    // ogl_open gave them.
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error)) return;
    int ndev = 0;
    XDeviceInfo *list = XListInputDevices(dpy, &ndev);
    if (!list) return;
    for (int k = 0; k < ndev; k++) {
        if (list[k].use != IsXExtensionDevice || !list[k].name ||
            std::strcmp(list[k].name, "dial+buttons") != 0)
            continue;
        XDevice *dev = XOpenDevice(dpy, list[k].id);
        if (!dev) {
            zu_log("ogl_open: Couldn't open the dials+buttons\n");
            break;
        }
        XEventClass classes[3];
        int nclass = 0, type = 0;
        // This macro and the two below fill in the event type and class, with class 0 if the
        // device does not report such events. nclass then stays put and the next macro reuses the
        // slot, so the array holds only real classes.
        DeviceMotionNotify(dev, type, classes[nclass]);
        if (classes[nclass]) {
            x->devmotionnotify = type;
            nclass++;
        }
        DeviceButtonPress(dev, type, classes[nclass]);
        if (classes[nclass]) {
            x->devbuttonpress = type;
            nclass++;
        }
        DeviceButtonRelease(dev, type, classes[nclass]);
        if (classes[nclass]) {
            x->devbuttonrelease = type;
            nclass++;
        }
        XSelectExtensionEvent(dpy, win, classes, nclass);
        break;
    }
    XFreeDeviceList(list);
}

// Creates the Tk window of the path: a top-level window, or a child of the window named by
// the path up to its last dot (the main window for a single leading dot).
Tk_Window create_window(struct dm *dmp, Tcl_Interp *interp, Tk_Window mainwin) {
    const char *path = zu_vls_addr(&dmp->i->pathname);
    // For ".a.b" the last dot splits the path into parent ".a" and name "b"; for ".b" the parent
    // is the main window. A path without a dot is refused.
    const char *last = std::strrchr(path, '.');
    if (!last) return nullptr;
    if (dmp->i->top)
        return Tk_CreateWindowFromPath(interp, mainwin, path, zu_vls_addr(&dmp->i->dname));
    Tk_Window parent = mainwin;
    if (last != path) {
        std::string parent_path(path, static_cast<size_t>(last - path));
        parent = Tk_NameToWindow(interp, parent_path.c_str(), mainwin);
        if (!parent) return nullptr;
    }
    return Tk_CreateWindow(interp, parent, last + 1, nullptr);
}

// Evaluates the init command with the path name as one list element.
bool run_init(Tcl_Interp *interp, const char *init, const char *path) {
    // Building a list element makes Tcl quote the path, so blanks or special characters in it
    // still reach the command as one argument.
    Tcl_Obj *elem = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(elem);
    Tcl_ListObjAppendElement(interp, elem, Tcl_NewStringObj(path, -1));
    std::string script = std::string(init) + " " + Tcl_GetString(elem) + "\n";
    // The script already holds its own copy of the text, so the element can be released before the
    // evaluation.
    Tcl_DecrRefCount(elem);
    return Tcl_Eval(interp, script.c_str()) == TCL_OK;
}

struct dm *ogl_open(void *ctx, void *interp_v, int argc, const char **argv);

// Builds the record that ogl_open copies for each display. It starts from the null back-end, so a
// slot not set here keeps that back-end's entry. The later assignment wins: this file's slots come
// after set_shared_operations and must stay there to take precedence.
dm_impl make_template() {
    dm_impl d = *dm_null.i;
    d.open = ogl_open;
    d.close = ogl_close;
    d.viable = ogl_viable;
    dmgl::set_shared_operations(&d);
    d.drawString2D = ogl_drawString2D;
    d.configureWin = ogl_configureWin;
    d.makeCurrent = ogl_makeCurrent;
    d.SwapBuffers = ogl_SwapBuffers;
    d.doevent = ogl_doevent;
    d.openFb = ogl_openFb;
    // Accepts a size request without acting on it; -1 is for a null display only.
    d.geometry_request = [](struct dm *dmp, int, int) { return dmp ? 0 : -1; };
    d.internal_var = ogl_internal_var;
    d.write_image = ogl_write_image;
    d.flush = nullptr;
    d.sync = nullptr;
    d.event_cmp = ogl_event_cmp;
    d.share_dlist = ogl_share_dlist;

    d.graphics_system = "Tk";
    d.name = "ogl";
    d.lname = "X Windows with OpenGL graphics";
    d.graphical = 1;
    // A starting value; ogl_open replaces it with the first number after the font lists.
    d.displaylist = 1;
    d.top = 1;
    d.aspect = 1.0;
    d.clipmin[0] = d.clipmin[1] = d.clipmin[2] = -2048.0;
    d.clipmax[0] = d.clipmax[1] = d.clipmax[2] = 2047.0;
    d.depth_mask = 1;
    return d;
}

// Filled in when the module is loaded, so dm_null must be usable by then. Displays work on copies
// of it, and their changes do not reach the template.
dm_impl ogl_impl = make_template();
struct dm dm_ogl = {DM_MAGIC, &ogl_impl, 0};
const struct dm_plugin plugin = {DM_API, &dm_ogl};
const struct fb_plugin fb_plugin_rec = {&ogl_interface};

// Cleans up a half-built display and gives the null that ogl_open returns. It does not know about
// init_proc, which must be freed first while it is still held.
struct dm *fail(struct dm *dmp) {
    ogl_close(dmp);
    return nullptr;
}

// Order rules the whole function: records and strings first, so that fail can run from any later
// point, then the options, the Tk window, its visual, the X window, the context, and last the GL
// state. Returns null on failure.
struct dm *ogl_open(void *ctx, void *interp_v, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(interp_v);
    if (!interp) return nullptr;
    Tk_Window mainwin = Tk_MainWindow(interp);
    if (!mainwin) return nullptr;

    auto *dmp = static_cast<struct dm *>(zu_calloc(1, sizeof(struct dm), "dm (ogl)"));
    auto *d = static_cast<dm_impl *>(zu_calloc(1, sizeof(dm_impl), "dm_impl (ogl)"));
    *d = ogl_impl;
    dmp->magic = DM_MAGIC;
    dmp->i = d;
    d->interp = interp;
    d->ctx = ctx;
    d->linewidth = 1;
    // The record was copied from the template, so the strings get a fresh start here; release
    // frees all four.
    zu_vls_init(&d->logfile);
    auto *x = static_cast<dm_glxvars *>(zu_calloc(1, sizeof(dm_glxvars), "dm_glxvars"));
    auto *p = static_cast<pogl_vars *>(zu_calloc(1, sizeof(pogl_vars), "pogl_vars"));
    d->win_vars = x;
    d->backend_vars = p;
    gl_get_internal(dmp);
    gl_vars *v = mvars(dmp);
    glvars_init(dmp);
    d->vp = &v->default_viewscale;
    zu_vls_init(&d->pathname);
    zu_vls_init(&d->tkname);
    zu_vls_init(&d->dname);

    struct zu_vls init_proc;
    zu_vls_init(&init_proc);
    if (argc > 1 && argv) dm_processOptions(dmp, &init_proc, argc - 1, argv + 1);
    if (zu_vls_strlen(&d->pathname) == 0) zu_vls_sprintf(&d->pathname, ".dm_ogl%d", open_count);
    // Counts each attempt that gets this far, named or not, so the numbers in default paths may
    // have gaps.
    open_count++;
    if (zu_vls_strlen(&d->dname) == 0) {
        const char *env = std::getenv("DISPLAY");
        zu_vls_strcpy(&d->dname, env ? env : ":0.0");
    }
    x->devmotionnotify = x->devbuttonpress = x->devbuttonrelease = kNoEvent;
    d->aspect = 1.0;
    v->rgb = 1;
    v->doublebuffer = 1;
    v->fastfog = 1;
    v->fogdensity = 1.0;
    v->lighting_on = 1;
    v->zclipping_on = 0;
    v->bound = 1.0;
    v->boundFlag = 1;

    // A brief connection of its own, used to check that the display opens and to learn the screen
    // size; drawing later uses Tk's connection.
    Display *probe = XOpenDisplay(zu_vls_addr(&d->dname));
    if (!probe) {
        zu_vls_free(&init_proc);
        return fail(dmp);
    }
    const int screen = DefaultScreen(probe);
    if (screen < 0) zu_log("WARNING: screen number is [%d]\n", screen);
    // Noted before the defaults are filled in, because only a window with neither size given is
    // made square. On a 1920 by 1080 screen the defaults are 1890 and 1050, so it becomes 1050 by
    // 1050; with a width of 800 given, it is 800 by 1050.
    const bool both_zero = d->width == 0 && d->height == 0;
    if (d->width == 0) d->width = DisplayWidth(probe, screen) - 30;
    if (d->height == 0) d->height = DisplayHeight(probe, screen) - 30;
    if (both_zero) d->width = d->height = d->width < d->height ? d->width : d->height;
    XCloseDisplay(probe);

    Tk_Window tkwin = create_window(dmp, interp, mainwin);
    if (!tkwin) {
        zu_log("dm-Ogl: Failed to open %s\n", zu_vls_addr(&d->pathname));
        zu_vls_free(&init_proc);
        return fail(dmp);
    }
    x->tkwin = tkwin;
    // For an embedded window the parent stands in as the top.
    x->top = d->top ? static_cast<void *>(tkwin) : static_cast<void *>(Tk_Parent(tkwin));
    zu_vls_strcpy(&d->tkname, Tk_Name(tkwin));
    Tk_SetWindowBackground(tkwin, BlackPixelOfScreen(Tk_Screen(tkwin)));

    if (zu_vls_strlen(&init_proc) > 0 &&
        !run_init(interp, zu_vls_addr(&init_proc), zu_vls_addr(&d->pathname))) {
        zu_vls_free(&init_proc);
        return fail(dmp);
    }
    zu_vls_free(&init_proc);

    // Borrowed from Tk, so it must not be closed here or in release.
    x->dpy = Tk_Display(static_cast<Tk_Window>(x->top));
    if (!x->dpy) return fail(dmp);
    Tk_GeometryRequest(tkwin, d->width, d->height);
    debug_title(dmp, "ogl_choose_visual");

    XVisualInfo chosen;
    Colormap cmap = 0;
    // Must come before Tk_MakeWindowExist: Tk refuses to change the visual of a window that
    // already exists in the server.
    if (!choose_visual(dmp, x->dpy, tkwin, &chosen, &cmap)) {
        zu_log("ogl_open: Can't get an appropriate visual.\n");
        return fail(dmp);
    }
    x->cmap = cmap;
    // Kept on the heap for the life of the display, since replace_context needs the same visual
    // for a new context on this window.
    x->vip = static_cast<XVisualInfo *>(std::malloc(sizeof(XVisualInfo)));
    *x->vip = chosen;
    glXGetConfig(x->dpy, x->vip, GLX_DEPTH_SIZE, &x->depth);
    if (x->depth > 0) v->zbuf = 1;
    v->depth = x->depth;
    Tk_MakeWindowExist(tkwin);
    // The window id is valid only now that Tk has created the window in the server.
    x->win = Tk_WindowId(tkwin);
    d->id = x->win;

    p->glxc = glXCreateContext(x->dpy, x->vip, nullptr, True);
    if (!p->glxc) {
        zu_log("ogl_open: couldn't create glXContext.\n");
        return fail(dmp);
    }
    p->is_direct = glXIsDirect(x->dpy, p->glxc) ? 1 : 0;
    open_dials(x->dpy, x->win, x);

    Tk_MapWindow(tkwin);
    if (ogl_makeCurrent(dmp) != 0) return fail(dmp);
    // Reserves a block of 128 consecutive lists for the font, which needs the context made current
    // above. ogl_configureWin fills it.
    p->fontOffset = glGenLists(128);
    if (!p->fontOffset) {
        zu_log("dm-ogl: Can't make display lists for font.\n");
        return fail(dmp);
    }
    d->displaylist = static_cast<int>(p->fontOffset) + 128;
    clear_black(dmp);
    // Forced, because the stored size may already equal the window's and the first font and
    // viewport must still be set up.
    ogl_configureWin(dmp, 1);
    setup_context_state(dmp);
    // Applied last, on top of the basic state, so that the context matches the flags held in the
    // display's variables.
    gl_setZBuffer(dmp, v->zbuffer_on);
    gl_setLight(dmp, v->lighting_on);
    return dmp;
}

}  // namespace

extern "C" {

// The module's entry points. C linkage keeps the names plain for lookup by name, and default
// visibility exports them even if the rest is built hidden. Both return static records that the
// caller must not free.
__attribute__((visibility("default"))) const struct dm_plugin *dm_plugin_info(void) { return &plugin; }
__attribute__((visibility("default"))) const struct fb_plugin *fb_plugin_info(void) { return &fb_plugin_rec; }

}  // extern "C"
