// The software-rasteriser display manager "rarizi": OpenGL drawing into an off-screen colour
// buffer through OSMesa, with no window. The drawing and state slots are the shared OpenGL
// operations, built into this module against OSMesa's own entry points (looked up through
// OSMesaGetProcAddress), so another OpenGL library in the process never receives its calls.
// Text is drawn with a glyph atlas over stb_truetype.

#include <display/dm_gl.h>
#include <display/fb.h>
#include <zn/vmath.h>
#include <zu/dir.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zv/view.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "font_atlas.h"
#include "gl_fns.h"
#include "rarizi_private.h"

using dmgl::gl;

namespace {

// The buffer size kept from the first configuration on.
constexpr size_t kBufferBytes = 0x4000000;

// Numbers the default path names. It goes up with each open that gets past context creation, named
// or not, and closing does not lower it, so a default name does not come back within a process.
int open_count = 0;

// Null when the display, its implementation record or the record's private data is missing, which
// lets the slots below make one test.
rarizi_vars *priv(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<rarizi_vars *>(dmp->i->backend_vars) : nullptr;
}

// Null until the shared OpenGL record is in place; rarizi_open reads it after gl_get_internal for
// that reason.
gl_vars *mvars(struct dm *dmp) {
    return dmp && dmp->i ? static_cast<gl_vars *>(dmp->i->m_vars) : nullptr;
}

// Looks the entry points up once per process and remembers the outcome. After a failure later
// opens fail at once, without a second search or log line.
bool load_gl() {
    static int state = 0;  // 0 not tried, 1 loaded, -1 failed
    if (state == 0) {
        const char *missing = nullptr;
        state = dmgl::load_functions(
                    [](const char *name) {
                        return reinterpret_cast<void *>(OSMesaGetProcAddress(name));
                    },
                    &missing)
                    ? 1
                    : -1;
        if (state < 0) zu_log("dm-rarizi: OpenGL entry point %s not found\n", missing);
    }
    return state > 0;
}

// Binds this display's context to its own pixel buffer at the given size. OSMesa writes w * h * 4
// bytes through that pointer, so a size the buffer can't hold is refused here; a view that has
// grown needs rarizi_configureWin first. The product is formed in size_t because it can exceed an
// int.
bool make_current_on(rarizi_vars *p, int w, int h) {
    if (w <= 0 || h <= 0) return false;
    if (static_cast<size_t>(w) * static_cast<size_t>(h) * 4 > p->os_b_size) return false;
    return OSMesaMakeCurrent(p->ctx, p->os_b, GL_UNSIGNED_BYTE, w, h) == GL_TRUE;
}

// Maps variable names to offsets inside dm_swvars, so it may only be applied to the record in
// win_vars. The entry with the empty format ends the table.
const struct zu_structparse swvars_parse[] = {
    {"%d", 1, "devmotionnotify", offsetof(dm_swvars, devmotionnotify), nullptr, nullptr, nullptr},
    {"%d", 1, "devbuttonpress", offsetof(dm_swvars, devbuttonpress), nullptr, nullptr, nullptr},
    {"%d", 1, "devbuttonrelease", offsetof(dm_swvars, devbuttonrelease), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr},
};

// The pixel position of a text anchor, top-left origin; false when the anchor is off the window.
struct TextPos {
    double x, y;
};

// OpenGL marks a raster position outside the view volume as invalid, which would lose text that
// starts left of or below the window. Such a coordinate is moved in by 2, one full window, and the
// result moved back in pixels. With a -1..1 view 512 wide, x = -1.5 is placed at 0.5, read as 384
// and returned as 384 - 512 = -128. Below -3 one shift is not enough and the anchor counts as off
// the window.
bool text_anchor(struct dm *dmp, double x, double y, TextPos *out) {
    gl.RasterPos2d(x < -1.0 ? x + 2.0 : x, y < -1.0 ? y + 2.0 : y);
    GLfloat pos[4] = {0, 0, 0, 0};
    GLboolean valid = GL_FALSE;
    gl.GetFloatv(GL_CURRENT_RASTER_POSITION, pos);
    gl.GetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    if (!valid) return false;
    const double w = dmp->i->width, h = dmp->i->height;
    out->x = pos[0] - (x < -1.0 ? w : 0.0);
    // OpenGL counts window rows from the bottom, so the height minus the value gives a position
    // from the top.
    out->y = h - pos[1] + (y < -1.0 ? h : 0.0);
    return true;
}

// Runs `body` with a pixel projection (0..width, height..0) and blending on; the matrices,
// the matrix mode and the enables in force before are in force after.
template <typename F>
void with_pixel_space(struct dm *dmp, F &&body) {
    // The matrix mode belongs to none of the attribute groups pushed below, so it is saved by hand
    // and set again last, after the pops have changed it.
    GLint mode = GL_MODELVIEW;
    gl.GetIntegerv(GL_MATRIX_MODE, &mode);
    gl.PushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    gl.MatrixMode(GL_PROJECTION);
    gl.PushMatrix();
    gl.LoadIdentity();
    // Bottom is the height and top is 0, which makes y grow downwards as the glyph positions
    // expect.
    gl.Ortho(0.0, dmp->i->width, dmp->i->height, 0.0, -1.0, 1.0);
    gl.MatrixMode(GL_MODELVIEW);
    gl.PushMatrix();
    gl.LoadIdentity();
    gl.Disable(GL_LIGHTING);
    gl.Disable(GL_DEPTH_TEST);
    gl.Disable(GL_FOG);
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The body may change the top matrices but must leave both stacks as deep as it found them, or
    // the pops below take the wrong entries.
    body();
    gl.MatrixMode(GL_MODELVIEW);
    gl.PopMatrix();
    gl.MatrixMode(GL_PROJECTION);
    gl.PopMatrix();
    gl.PopAttrib();
    gl.MatrixMode(static_cast<GLenum>(mode));
}

// Callers make sure first that the atlas exists and the font index is not negative. The colour is
// the display's foreground, fully opaque.
void set_font_state(struct dm *dmp, rarizi_vars *p) {
    p->fs->set_font(p->fontNormal);
    p->fs->set_size(static_cast<float>(dm_get_fontsize(dmp)));
    const unsigned char *fg = dm_get_fg(dmp);
    p->fs->set_color(fg[0], fg[1], fg[2], 255);
}

int rarizi_makeCurrent(struct dm *dmp);

// Draws text at a normalised position and returns 0 whether or not anything was drawn.
int rarizi_drawString2D(struct dm *dmp, const char *str, fastf_t x, fastf_t y, int, int use_aspect) {
    rarizi_vars *p = priv(dmp);
    if (!p || !str) return 0;
    if (dmp->i->debug) zu_log("rarizi_drawString2D()\n");
    if (use_aspect) y *= dmp->i->aspect;
    // Text starting past the right or top edge is dropped. Starts past the left or bottom edge go
    // on, because text_anchor can place them. The aspect factor is applied before this test.
    if (x > 1.0 || y > 1.0 || !p->fs || p->fontNormal < 0) return 0;
    with_pixel_space(dmp, [&]() {
        // The raster position is taken under the caller's matrices, then read back in pixels.
        gl.MatrixMode(GL_PROJECTION);
        // The pop uncovers the caller's matrix and the push saves it again, so the depth is
        // unchanged and the closing pop of with_pixel_space still restores it.
        gl.PopMatrix();
        gl.PushMatrix();
        gl.MatrixMode(GL_MODELVIEW);
        gl.PopMatrix();
        gl.PushMatrix();
        TextPos at;
        const bool ok = text_anchor(dmp, x, y, &at);
        // The pops above discarded the pixel projection, so it is set up again before the glyphs
        // are drawn.
        gl.MatrixMode(GL_PROJECTION);
        gl.LoadIdentity();
        gl.Ortho(0.0, dmp->i->width, dmp->i->height, 0.0, -1.0, 1.0);
        gl.MatrixMode(GL_MODELVIEW);
        gl.LoadIdentity();
        // Leaves the lambda only; with_pixel_space still restores the matrices and attributes.
        if (!ok) return;
        set_font_state(dmp, p);
        p->fs->draw(static_cast<float>(at.x), static_cast<float>(at.y), str);
    });
    return 0;
}

// Measures text from the same anchor that drawing uses, in pixels from the top left. A result of 1
// means a missing argument or a start past the right or top edge. Without a font or a valid anchor
// it returns 0 and leaves bmin and bmax untouched, so callers should set them beforehand.
int rarizi_String2DBBox(struct dm *dmp, vect2d_t *bmin, vect2d_t *bmax, const char *str,
                        fastf_t x, fastf_t y, int, int use_aspect) {
    rarizi_vars *p = priv(dmp);
    if (!p || !str) return 1;
    if (dmp->i->debug) zu_log("qtgl_drawString2D()\n");
    if (use_aspect) y *= dmp->i->aspect;
    if (x > 1.0 || y > 1.0) return 1;
    if (!p->fs || p->fontNormal < 0) return 0;
    TextPos at{0, 0};
    GLint mode = GL_MODELVIEW;
    gl.GetIntegerv(GL_MATRIX_MODE, &mode);
    const bool ok = text_anchor(dmp, x, y, &at);
    gl.MatrixMode(static_cast<GLenum>(mode));
    if (!ok) return 0;
    set_font_state(dmp, p);
    float box[4];
    p->fs->bounds(static_cast<float>(at.x), static_cast<float>(at.y), str, box);
    if (bmin) {
        (*bmin)[0] = box[0];
        (*bmin)[1] = box[1];
    }
    if (bmax) {
        (*bmax)[0] = box[2];
        (*bmax)[1] = box[3];
    }
    return 0;
}

// Brings buffer, context and viewport in line with the view's current size, and creates the font
// atlas the first time through. Returns 0 on success and 1 on failure.
int rarizi_configureWin(struct dm *dmp, int) {
    rarizi_vars *p = priv(dmp);
    if (!p || !p->ctx || !p->v) {
        zu_log("rarizi_configureWin: Couldn't make context current\n");
        return 1;
    }
    const int w = p->v->gv_width, h = p->v->gv_height;
    if (w == 0 || h == 0) {
        zu_log("rarizi_configureWin: Zero sized window\n");
        return 1;
    }
    if (w < 0 || h < 0) {
        zu_log("rarizi_configureWin: render buffer allocation failed\n");
        return 1;
    }
    // Views beyond the fixed buffer grow it; nothing is ever made current beyond the buffer.
    size_t want = kBufferBytes;
    // The fixed size equals 4096 * 4096 * 4 bytes. A 5000x5000 view needs 100000000 and gets
    // exactly that; when the view shrinks again, the buffer returns to the fixed size.
    const size_t need = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    if (need > want) want = need;
    if (want != p->os_b_size) {
        // The result goes into a separate pointer because a failed realloc leaves the old block
        // valid and still owned by the display.
        auto *nb = static_cast<unsigned char *>(std::realloc(p->os_b, want));
        if (!nb) {
            zu_log("rarizi_configureWin: render buffer allocation failed\n");
            return 1;
        }
        p->os_b = nb;
        p->os_b_size = want;
    }
    // Has to follow the reallocation directly: the block may have moved, and the context still
    // holds the old address until it is bound again.
    if (!make_current_on(p, w, h)) {
        zu_log("OSMesaMakeCurrent failed!\n");
        return 1;
    }
    gl_reshape(dmp, w, h);
    if (!p->fs) {
        auto atlas = rarizi::FontAtlas::create();
        if (!atlas) {
            zu_log("dm-rarizi: Failed to create font stash");
            return 1;
        }
        // Ownership passes from the smart pointer to the display; release() deletes the atlas.
        p->fs = atlas.release();
        char path[4096];
        // A font that isn't found is no error here: the index stays at -1, configuring succeeds
        // and the text functions do nothing.
        p->fontNormal = -1;
        if (zu_dir(path, sizeof(path), ZU_DIR_DATA, "fonts", "ProFont.ttf", nullptr) && path[0])
            p->fontNormal = p->fs->add_font("sans", path);
    }
    return 0;
}

// Binds at the view's size without growing the buffer, so it fails for a view larger than the
// buffer until rarizi_configureWin has run.
int rarizi_makeCurrent(struct dm *dmp) {
    rarizi_vars *p = priv(dmp);
    if (!p || !p->ctx || !p->v) {
        zu_log("rarizi_configureWin: Couldn't make context current\n");
        return 1;
    }
    if (dmp->i->debug) zu_log("rarizi_makeCurrent()\n");
    if (!make_current_on(p, p->v->gv_width, p->v->gv_height)) {
        zu_log("OSMesaMakeCurrent failed!\n");
        return 1;
    }
    return 0;
}

// Copies the colour buffer into a new block that the caller owns, allocated with zu_malloc, with 4
// bytes per pixel if alpha is set and 3 otherwise. On failure *image is null and the result is 1.
// Another OSMesa context that was current is bound again before returning.
int rarizi_getDisplayImage(struct dm *dmp, unsigned char **image, int flip, int alpha) {
    rarizi_vars *p = priv(dmp);
    if (!image) return 1;
    *image = nullptr;
    if (!p || !p->ctx) {
        zu_log("rarizi_getDisplayImage: no context\n");
        return 1;
    }
    // Binding this display replaces whatever context the caller had, so that context's buffer and
    // size are noted first. If they can't be read, the image is still taken and nothing is
    // restored.
    OSMesaContext other = OSMesaGetCurrentContext();
    GLint ow = 0, oh = 0, oformat = 0;
    void *obuf = nullptr;
    bool restore = false;
    if (other && other != p->ctx) {
        if (OSMesaGetColorBuffer(other, &ow, &oh, &oformat, &obuf) && obuf)
            restore = true;
        else
            zu_log("rarizi_getDisplayImage: could not save current context buffer; context will "
                   "not be restored\n");
    }
    // True also when there was nothing to restore, so false means that a rebind failed.
    auto put_back = [&]() {
        return !restore || OSMesaMakeCurrent(other, obuf, GL_UNSIGNED_BYTE, ow, oh) == GL_TRUE;
    };
    if (dm_make_current(dmp) != 0) {
        zu_log("rarizi_getDisplayImage: dm_make_current failed\n");
        put_back();
        return 1;
    }
    // The pixels are read straight from memory, so pending drawing has to be finished first.
    gl.Finish();
    GLint bw = 0, bh = 0, format = 0;
    void *buf = nullptr;
    if (!OSMesaGetColorBuffer(p->ctx, &bw, &bh, &format, &buf) || !buf) {
        zu_log("rarizi_getDisplayImage: OSMesaGetColorBuffer failed\n");
        if (!put_back()) zu_log("rarizi_getDisplayImage: context restore failed after read error\n");
        return 1;
    }
    // The copy is limited to what both the display and the bound buffer cover, since their sizes
    // can differ.
    const int w = dmp->i->width < bw ? dmp->i->width : bw;
    const int h = dmp->i->height < bh ? dmp->i->height : bh;
    const size_t bpp = alpha ? 4 : 3;
    auto *out = static_cast<unsigned char *>(
        zu_malloc(static_cast<size_t>(w > 0 ? w : 1) * (h > 0 ? h : 1) * bpp, "rarizi image"));
    const auto *src = static_cast<const unsigned char *>(buf);
    for (int r = 0; r < h; r++) {
        // Source rows step by the buffer's width, output rows by the copied width. With a buffer
        // 512 wide, a display 400 wide and no alpha, they advance by 2048 and 1200 bytes.
        const unsigned char *s = src + static_cast<size_t>(r) * bw * 4;
        unsigned char *d = out + static_cast<size_t>(r) * w * bpp;
        for (int c = 0; c < w; c++, s += 4, d += bpp) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            if (alpha) d[3] = s[3];
        }
    }
    // OSMesa puts the bottom row first by default; flipping gives the top row first.
    if (flip) flip_display_image_vertically(out, w, h, alpha);
    *image = out;
    if (!put_back()) zu_log("rarizi_getDisplayImage: context restore failed\n");
    return 0;
}

// Returns 0 in every case, so success shows in the display's fb field. The platform record is
// needed for the open alone and is handed back straight after; the framebuffer is closed by
// release().
int rarizi_openFb(struct dm *dmp) {
    if (!dmp) return 0;
    struct fb_platform_specific *rec = fb_get_platform_specific(FB_RARIZI_MAGIC);
    if (!rec) return 0;
    rec->data = dmp;
    dmp->i->fb = fb_open_existing("rarizi", dm_get_width(dmp), dm_get_height(dmp), rec);
    fb_put_platform_specific(rec);
    return 0;
}

// Prints the one variable named by key, or the whole table when key is null. Returns -1 without a
// result string, a display or its variables.
int rarizi_internal_var(struct zu_vls *result, struct dm *dmp, const char *key) {
    if (!result || !dmp) return -1;
    auto *sw = static_cast<dm_swvars *>(dmp->i->win_vars);
    if (!sw) return -1;
    if (key)
        zu_vls_struct_item_named(result, swvars_parse, key, sw, ',');
    else
        zu_vls_struct_print2(result, "dm internal GLX variables", swvars_parse, sw);
    return 0;
}

// Gives 1 for a match, 0 for none and -1 for an unknown type or a missing record. If
// devmotionnotify is 6, type 0 with event 6 gives 1 and with event 5 gives 0.
int rarizi_event_cmp(struct dm *dmp, int type, int event) {
    if (!dmp || !dmp->i->win_vars) return -1;
    auto *sw = static_cast<dm_swvars *>(dmp->i->win_vars);
    switch (type) {
        case 0: return event == sw->devmotionnotify;
        case 1: return event == sw->devbuttonpress;
        case 2: return event == sw->devbuttonrelease;
        default: return -1;
    }
}

// Takes down a finished display or one whose open failed part way, so the private parts are tested
// before use. The order matters: framebuffer, atlas, context, then the pixel buffer the context
// points into, and the records that hold them last.
void release(struct dm *dmp) {
    dm_impl *d = dmp->i;
    rarizi_vars *p = priv(dmp);
    // The framebuffer lives inside the display and goes with it.
    if (d->fb) fb_close_existing(d->fb);
    d->fb = nullptr;
    if (p) {
        if (p->fs) {
            // The atlas is deleted with this display's context current, so any OpenGL calls made
            // on the way act on that context. The view's size is read here, so a view supplied by
            // the caller has to outlive the display.
            if (p->ctx && p->v && make_current_on(p, p->v->gv_width, p->v->gv_height)) delete p->fs;
            p->fs = nullptr;
        }
        if (p->ctx) OSMesaDestroyContext(p->ctx);
        // This block comes from calloc and realloc, so it goes back through free and not zu_free.
        std::free(p->os_b);
        // Only a view made by rarizi_open is freed; one passed in stays with its owner.
        if (p->own_view) zu_free(p->own_view, "rarizi view");
        zu_free(p, "rarizi_vars");
    }
    if (d->win_vars) zu_free(d->win_vars, "dm_swvars");
    zu_vls_free(&d->dname);
    zu_vls_free(&d->tkname);
    zu_vls_free(&d->pathname);
    zu_vls_free(&d->logfile);
    gl_put_internal(dmp);
    zu_free(d, "dm_impl (rarizi)");
    dmp->magic = 0;
    zu_free(dmp, "dm (rarizi)");
}

int rarizi_close(struct dm *dmp) {
    if (!dmp) return 0;
    release(dmp);
    return 0;
}

struct dm *rarizi_open(void *ctx, void *, int argc, const char **argv);

// Builds the record that each open copies. Slots not assigned here or by the shared operations
// keep the null display's behaviour.
dm_impl make_template() {
    dm_impl d = *dm_null.i;
    d.open = rarizi_open;
    d.close = rarizi_close;
    d.viable = [](const char *) { return 1; };
    // Fills in the shared OpenGL slots, so it has to come before the assignments below, which
    // replace some of them.
    dmgl::set_shared_operations(&d);
    d.drawString2D = rarizi_drawString2D;
    d.String2DBBox = rarizi_String2DBBox;
    d.draw_obj = gl_draw_obj;
    d.configureWin = rarizi_configureWin;
    d.getDisplayImage = rarizi_getDisplayImage;
    d.makeCurrent = rarizi_makeCurrent;
    // SwapBuffers stays the null display's: there is nothing to present.
    d.doevent = [](struct dm *, void *, void *) { return 0; };
    d.openFb = rarizi_openFb;
    d.geometry_request = [](struct dm *dmp, int, int) { return dmp ? 0 : -1; };
    d.internal_var = rarizi_internal_var;
    d.write_image = [](struct zu_vls *, FILE *, struct dm *) { return -1; };
    d.flush = nullptr;
    d.sync = nullptr;
    d.event_cmp = rarizi_event_cmp;
    d.share_dlist = nullptr;

    d.graphics_system = "osmesa";
    d.name = "rarizi";
    d.lname = "OSMesa rarizi graphics";
    d.graphical = 1;
    d.displaylist = 1;
    d.top = 1;
    d.aspect = 1.0;
    d.clear_buffer_after = 0;
    d.clipmin[0] = d.clipmin[1] = d.clipmin[2] = -2048.0;
    d.clipmax[0] = d.clipmax[1] = d.clipmax[2] = 2047.0;
    d.depth_mask = 1;
    return d;
}

dm_impl rarizi_impl = make_template();
struct dm dm_rarizi = {DM_MAGIC, &rarizi_impl, 0};
const struct dm_plugin plugin = {DM_API, &dm_rarizi};
const struct fb_plugin fb_plugin_rec = {&rarizi_interface};

// Creates a display for the view in ctx, or for a view of its own when ctx is null. Returns null
// if the entry points, the context or the first buffer can't be had; otherwise the display comes
// back current and configured.
struct dm *rarizi_open(void *ctx, void *, int argc, const char **argv) {
    if (!load_gl()) return nullptr;
    auto *dmp = static_cast<struct dm *>(zu_calloc(1, sizeof(struct dm), "dm (rarizi)"));
    auto *d = static_cast<dm_impl *>(zu_calloc(1, sizeof(dm_impl), "dm_impl (rarizi)"));
    *d = rarizi_impl;
    dmp->magic = DM_MAGIC;
    dmp->i = d;
    d->linewidth = 1;
    // The structure copy above brought the template's string records along. Fresh ones give this
    // display its own strings, which release() can free without touching the template.
    zu_vls_init(&d->logfile);
    zu_vls_init(&d->pathname);
    zu_vls_init(&d->tkname);
    zu_vls_init(&d->dname);
    d->win_vars = zu_calloc(1, sizeof(dm_swvars), "dm_swvars");
    auto *p = static_cast<rarizi_vars *>(zu_calloc(1, sizeof(rarizi_vars), "rarizi_vars"));
    d->backend_vars = p;
    p->fontNormal = -1;
    p->v = static_cast<struct zview *>(ctx);
    if (!p->v) {
        // Without a view the display draws for one of its own.
        p->own_view = static_cast<struct zview *>(zu_calloc(1, sizeof(struct zview), "rarizi view"));
        MAT_IDN(p->own_view->gv_model2view);
        p->own_view->gv_scale = 1.0;
        p->v = p->own_view;
    }
    p->ctx = OSMesaCreateContextExt(OSMESA_RGBA, 32, 0, 0, nullptr);
    // If either dimension is zero both become 512, and the size is written into the caller's view
    // too. Negative sizes are left as they are and fail at the test below.
    if (p->v->gv_width == 0 || p->v->gv_height == 0) {
        p->v->gv_width = 512;
        p->v->gv_height = 512;
    }
    const int w = p->v->gv_width, h = p->v->gv_height;
    if (w > 0 && h > 0) {
        // This first buffer holds exactly one view, 1048576 bytes for 512x512, which is enough to
        // make the context current.
        p->os_b_size = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        p->os_b = static_cast<unsigned char *>(std::calloc(1, p->os_b_size));
    }
    if (!p->ctx || !p->os_b || !make_current_on(p, w, h)) {
        zu_log("OSMesaMakeCurrent failed!\n");
        release(dmp);
        return nullptr;
    }
    d->width = w;
    d->height = h;

    // Has to run before the record is fetched, because the pointer is used from here on without a
    // null test.
    gl_get_internal(dmp);
    gl_vars *v = mvars(dmp);
    glvars_init(dmp);
    d->vp = &v->default_viewscale;
    // Skips argv[0], the driver name. The fields assigned after this point override whatever the
    // options set in them.
    if (argc > 1 && argv) dm_processOptions(dmp, nullptr, argc - 1, argv + 1);
    // A size the options give (-W, -N, -s) is the view's size from here on: the display's size
    // follows the view at every configuration.
    if (d->width > 0 && d->height > 0 && (d->width != w || d->height != h)) {
        p->v->gv_width = d->width;
        p->v->gv_height = d->height;
    }
    // The first default name in a process is .dm_rarizi0.
    if (zu_vls_strlen(&d->pathname) == 0) zu_vls_sprintf(&d->pathname, ".dm_rarizi%d", open_count);
    open_count++;
    // The name is just recorded; no connection to a window system is made here.
    if (zu_vls_strlen(&d->dname) == 0) {
        const char *env = std::getenv("DISPLAY");
        zu_vls_strcpy(&d->dname, env ? env : ":0.0");
    }
    d->aspect = 1.0;
    d->fontsize = 20;
    v->zbuf = 1;
    v->rgb = 1;
    v->doublebuffer = 1;
    v->depth = 24;
    v->fastfog = 1;
    v->fogdensity = 1.0;
    v->zclipping_on = 0;
    v->zbuffer_on = 1;
    v->lighting_on = 1;
    v->fast_wireframe = 1;
    v->fast_wireframe_active = 1;
    v->bound = 1.0;
    v->boundFlag = 1;

    rarizi_makeCurrent(dmp);
    d->bg[0][0] = d->bg[0][1] = d->bg[0][2] = 0;
    d->bg[1][0] = d->bg[1][1] = d->bg[1][2] = 0;
    v->r = v->g = v->b = v->r2 = v->g2 = v->b2 = 0.0f;
    gl.ClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The first configuration raises the buffer to at least kBufferBytes, binds it at the view's
    // size, which the options may have changed, and creates the font atlas.
    rarizi_configureWin(dmp, 0);
    gl.LineStipple(1, 0xCF33);
    gl.Disable(GL_LINE_STIPPLE);
    const GLfloat fog_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Linear fog depends on the start and end distances; OpenGL uses the density only in its
    // exponential modes.
    gl.Fogi(GL_FOG_MODE, GL_LINEAR);
    gl.Fogf(GL_FOG_START, 0.0f);
    gl.Fogf(GL_FOG_END, 2.0f);
    gl.Fogfv(GL_FOG_COLOR, fog_color);
    gl.Fogf(GL_FOG_DENSITY, static_cast<GLfloat>(1.0 / *d->vp));
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(-v->xlim_view, v->xlim_view, -v->ylim_view, v->ylim_view, 0.0, 2.0);
    // Keeps a copy of the plain view projection, read while it is still the current matrix.
    gl.GetDoublev(GL_PROJECTION_MATRIX, v->faceplate_mat);
    // Each stack is left one level deeper, with the plain projection or the identity saved under
    // the top. The matrix mode ends on modelview.
    gl.PushMatrix();
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    gl.PushMatrix();
    gl.LoadIdentity();
    v->faceFlag = 1;
    // Depth testing and lighting are applied through the shared setters, using the flags stored
    // above.
    gl_setZBuffer(dmp, v->zbuffer_on);
    gl_setLight(dmp, v->lighting_on);
    return dmp;
}

}  // namespace

extern "C" {

// C linkage and default visibility keep the name plain and exported, so a loader can find it by
// symbol. The record is static and must not be freed.
__attribute__((visibility("default"))) const struct dm_plugin *dm_plugin_info(void) { return &plugin; }
// The matching entry for the framebuffer interface, likewise returning a static record.
__attribute__((visibility("default"))) const struct fb_plugin *fb_plugin_info(void) { return &fb_plugin_rec; }

}  // extern "C"
