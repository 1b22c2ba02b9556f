// A display back-end for the tests, built in variants (never installed). The full variant,
// "rec", records every slot call with its arguments (internal_var with the key "record" hands
// the record back and empties it), opens "/dev/mem" of the display's size as its framebuffer
// and returns those pixels from getDisplayImage. The other variants change one thing the
// loader checks: the name, the interface version, a missing or null entry point, the
// framebuffer's device name.

#include <display/dm.h>
#include <display/fb.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#ifndef REC_NAME
#define REC_NAME "rec"
#endif
#ifndef REC_API
#define REC_API DM_API
#endif
#ifndef REC_FB_NAME
#define REC_FB_NAME "/dev/rec"
#endif
#ifndef REC_VIABLE
#define REC_VIABLE 1
#endif
#ifndef REC_FB_OPEN_RESULT
#define REC_FB_OPEN_RESULT 0
#endif
#ifndef REC_GRAPHICAL
#define REC_GRAPHICAL 0
#endif

namespace {

std::string record;

void note(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void note(const char *fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    record += line;
    record += '\n';
}

extern struct dm rec_template;

struct dm *rec_open(void *ctx, void *interp, int argc, const char **argv) {
    note("open %d", argc);
    auto *dmp = static_cast<struct dm *>(zu_calloc(1, sizeof(struct dm), "rec dm"));
    auto *d = static_cast<dm_impl *>(zu_calloc(1, sizeof(dm_impl), "rec dm_impl"));
    *d = *rec_template.i;
    zu_vls_init(&d->pathname);
    zu_vls_init(&d->tkname);
    zu_vls_init(&d->dname);
    zu_vls_init(&d->logfile);
    d->interp = interp;
    d->ctx = ctx;
    dmp->magic = DM_MAGIC;
    dmp->i = d;
    if (argc > 0) dm_processOptions(dmp, nullptr, argc, argv);
    return dmp;
}

int rec_close(struct dm *dmp) {
    note("close");
    if (!dmp) return 0;
    if (dmp->i->fb) fb_close(dmp->i->fb);
    zu_vls_free(&dmp->i->pathname);
    zu_vls_free(&dmp->i->tkname);
    zu_vls_free(&dmp->i->dname);
    zu_vls_free(&dmp->i->logfile);
    zu_free(dmp->i, "rec dm_impl");
    dmp->magic = 0;
    zu_free(dmp, "rec dm");
    return 0;
}

int rec_get_image(struct dm *dmp, unsigned char **image, int flip, int alpha) {
    note("getDisplayImage %d %d", flip, alpha);
    struct fb *f = dm_get_fb(dmp);
    const int w = fb_getwidth(f), h = fb_getheight(f);
    if (!f || w <= 0 || h <= 0) return -1;
    const int bpp = alpha ? 4 : 3;
    auto *out = static_cast<unsigned char *>(zu_malloc(size_t(w) * h * bpp, "rec image"));
    unsigned char *line = static_cast<unsigned char *>(zu_malloc(size_t(w) * 3, "rec line"));
    for (int y = 0; y < h; y++) {
        fb_read(f, 0, y, line, size_t(w));
        unsigned char *row = out + size_t(flip ? h - 1 - y : y) * w * bpp;
        for (int x = 0; x < w; x++) {
            std::memcpy(row + x * bpp, line + 3 * x, 3);
            if (alpha) row[x * bpp + 3] = 255;
        }
    }
    zu_free(line, "rec line");
    *image = out;
    return 0;
}

int rec_internal_var(struct zu_vls *result, struct dm *dmp, const char *key) {
    if (!result || !dmp) return -1;
    if (key && std::strcmp(key, "record") == 0) {
        zu_vls_strcat(result, record.c_str());
        record.clear();
    }
    return 0;
}

dm_impl make_rec() {
    dm_impl d{};
    d.open = rec_open;
    d.close = rec_close;
    d.viable = [](const char *dpy) {
        note("viable %s", dpy ? dpy : "(null)");
        return REC_VIABLE;
    };
    d.drawBegin = [](struct dm *) { note("drawBegin"); return 0; };
    d.drawEnd = [](struct dm *) { note("drawEnd"); return 0; };
    d.hud_begin = [](struct dm *) { note("hud_begin"); return 0; };
    d.hud_end = [](struct dm *) { note("hud_end"); return 0; };
    d.loadMatrix = [](struct dm *, fastf_t *m, int eye) {
        note("loadMatrix %g %d", m[0], eye);
        return 0;
    };
    d.loadPMatrix = [](struct dm *, const fastf_t *m) {
        if (m) note("loadPMatrix %g", m[0]); else note("loadPMatrix null");
        return 0;
    };
    d.popPMatrix = [](struct dm *) { note("popPMatrix"); };
    d.drawString2D = [](struct dm *, const char *s, fastf_t x, fastf_t y, int size, int ua) {
        note("drawString2D %s %g %g %d %d", s, x, y, size, ua);
        return 0;
    };
    d.String2DBBox = [](struct dm *, vect2d_t *, vect2d_t *, const char *s, fastf_t x, fastf_t y,
                        int size, int ua) {
        note("String2DBBox %s %g %g %d %d", s, x, y, size, ua);
        return 0;
    };
    d.drawLine2D = [](struct dm *, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2) {
        note("drawLine2D %g %g %g %g", x1, y1, x2, y2);
        return 0;
    };
    d.drawLine3D = [](struct dm *, const fastf_t *a, const fastf_t *b) {
        note("drawLine3D %g %g %g %g %g %g", a[0], a[1], a[2], b[0], b[1], b[2]);
        return 0;
    };
    d.drawLines3D = [](struct dm *, int n, const point_t *, int strip) {
        note("drawLines3D %d %d", n, strip);
        return 0;
    };
    d.drawPoint2D = [](struct dm *, fastf_t x, fastf_t y) { note("drawPoint2D %g %g", x, y); return 0; };
    d.drawPoint3D = [](struct dm *, const fastf_t *p) {
        note("drawPoint3D %g %g %g", p[0], p[1], p[2]);
        return 0;
    };
    d.drawPoints3D = [](struct dm *, int n, const point_t *) { note("drawPoints3D %d", n); return 0; };
    d.drawVList = [](struct dm *, struct zv_vlist *v) { note("drawVList %p", (void *)v); return 0; };
    d.drawVListHiddenLine = [](struct dm *, struct zv_vlist *v) {
        note("drawVListHiddenLine %p", (void *)v);
        return 0;
    };
    d.draw_obj = [](struct dm *, struct zv_scene_obj *s) { note("draw_obj %p", (void *)s); return 0; };
    d.draw_data_axes = [](struct dm *, struct zv_data_axes_state *, fastf_t sf) {
        note("draw_data_axes %g", sf);
        return 0;
    };
    d.draw = [](struct dm *, struct zv_vlist *(*)(void *), void *data) {
        note("draw %p", data);
        return 0;
    };
    d.setFGColor = [](struct dm *dmp, unsigned char r, unsigned char g, unsigned char b, int strict,
                      fastf_t t) {
        note("setFGColor %d %d %d %d %g", r, g, b, strict, t);
        dmp->i->fg[0] = r, dmp->i->fg[1] = g, dmp->i->fg[2] = b;
        return 0;
    };
    d.setBGColor = [](struct dm *, unsigned char r1, unsigned char g1, unsigned char b1,
                      unsigned char r2, unsigned char g2, unsigned char b2) {
        note("setBGColor %d %d %d %d %d %d", r1, g1, b1, r2, g2, b2);
        return 0;
    };
    d.setLineAttr = [](struct dm *dmp, int w, int s) {
        note("setLineAttr %d %d", w, s);
        dmp->i->linewidth = w;
        dmp->i->linestyle = s;
        return 0;
    };
    d.configureWin = [](struct dm *, int force) { note("configureWin %d", force); return 0; };
    d.setWinBounds = [](struct dm *, fastf_t *w) {
        note("setWinBounds %g %g %g %g %g %g", w[0], w[1], w[2], w[3], w[4], w[5]);
        return 0;
    };
    d.setLight = [](struct dm *, int on) { note("setLight %d", on); return 0; };
    d.getLight = [](struct dm *) { note("getLight"); return 1; };
    d.setTransparency = [](struct dm *, int on) { note("setTransparency %d", on); return 0; };
    d.getTransparency = [](struct dm *) { note("getTransparency"); return 1; };
    d.setDepthMask = [](struct dm *, int on) { note("setDepthMask %d", on); return 0; };
    d.setZBuffer = [](struct dm *, int on) { note("setZBuffer %d", on); return 0; };
    d.getZBuffer = [](struct dm *) { note("getZBuffer"); return 1; };
    d.setZClip = [](struct dm *, int on) { note("setZClip %d", on); return 0; };
    d.getZClip = [](struct dm *) { note("getZClip"); return 1; };
    d.setBound = [](struct dm *, fastf_t b) { note("setBound %g", b); return 0; };
    d.getBound = [](struct dm *) -> fastf_t { note("getBound"); return 2.5; };
    d.setBoundFlag = [](struct dm *, int f) { note("setBoundFlag %d", f); return 0; };
    d.getBoundFlag = [](struct dm *) { note("getBoundFlag"); return 1; };
    d.dm_debug = [](struct dm *, int lvl) { note("debug %d", lvl); return 0; };
    d.dm_logfile = [](struct dm *, const char *f) { note("logfile %s", f); return 0; };
    d.beginDList = [](struct dm *, unsigned int l) { note("beginDList %u", l); return 0; };
    d.endDList = [](struct dm *) { note("endDList"); return 0; };
    d.drawDList = [](unsigned int l) { note("drawDList %u", l); return 0; };
    d.freeDLists = [](struct dm *, unsigned int l, int r) { note("freeDLists %u %d", l, r); return 0; };
    d.genDLists = [](struct dm *, size_t r) { note("genDLists %zu", r); return 7; };
    d.draw_display_list = [](struct dm *, struct zu_list *l) {
        note("draw_display_list %p", (void *)l);
        return 0;
    };
    d.getDisplayImage = rec_get_image;
    d.reshape = [](struct dm *, int w, int h) { note("reshape %d %d", w, h); return 0; };
    d.makeCurrent = [](struct dm *) { note("makeCurrent"); return 0; };
    d.SwapBuffers = [](struct dm *) { note("SwapBuffers"); return 0; };
    d.doevent = [](struct dm *, void *, void *) { note("doevent"); return 0; };
    d.openFb = [](struct dm *dmp) {
        note("openFb");
        dmp->i->fb = fb_open("/dev/mem", dmp->i->width, dmp->i->height);
        return dmp->i->fb ? 0 : -1;
    };
    d.get_internal = [](struct dm *) { note("get_internal"); return 0; };
    d.put_internal = [](struct dm *) { note("put_internal"); return 0; };
    d.geometry_request = [](struct dm *, int w, int h) {
        note("geometry_request %d %d", w, h);
        return 0;
    };
    d.internal_var = rec_internal_var;
    d.write_image = [](struct zu_vls *, FILE *, struct dm *) { note("write_image"); return 0; };
    d.flush = [](struct dm *) { note("flush"); };
    d.sync = [](struct dm *) { note("sync"); };
    d.event_cmp = [](struct dm *, int type, int event) {
        note("event_cmp %d %d", type, event);
        return type == 1 && event == 4 ? 1 : 0;
    };
    d.fogHint = [](struct dm *, int f) { note("fogHint %d", f); };
    d.share_dlist = [](struct dm *, struct dm *) { note("share_dlist"); return 0; };

    d.graphical = REC_GRAPHICAL;
#ifdef REC_GRAPHICS_SYSTEM
    d.graphics_system = REC_GRAPHICS_SYSTEM;
#endif
#ifndef REC_NO_NAME
    d.name = REC_NAME;
#endif
    d.lname = "Recording display (" REC_NAME ")";
    d.width = 16;
    d.height = 8;
    d.aspect = 1.0;
    zu_vls_init(&d.pathname);
    zu_vls_init(&d.tkname);
    zu_vls_init(&d.dname);
    zu_vls_init(&d.logfile);
    return d;
}

dm_impl rec_impl = make_rec();
struct dm rec_template = {DM_MAGIC, &rec_impl, 0};

[[maybe_unused]] struct dm_plugin rec_plugin = {REC_API, &rec_template};

// The framebuffer part: a sink that answers like the null framebuffer.
fb_impl make_rec_fb() {
    fb_impl t{};
    t.type_magic = 0x52454342;  // RECB
    t.open = [](struct fb *ifp, const char *, int w, int h) {
        if (w > 0) ifp->i->width = w;
        if (h > 0) ifp->i->height = h;
        return REC_FB_OPEN_RESULT;
    };
    t.close = [](struct fb *) { return 0; };
    t.read = [](struct fb *, int, int, unsigned char *, size_t n) { return ssize_t(n); };
    t.write = [](struct fb *, int, int, const unsigned char *, size_t n) { return ssize_t(n); };
    t.get_platform_specific = [](uint32_t magic) -> struct fb_platform_specific * {
        static fb_platform_specific rec_platform;
        rec_platform.magic = magic;
        note("get_platform_specific %x", magic);
        return &rec_platform;
    };
    t.put_platform_specific = [](struct fb_platform_specific *) { note("put_platform_specific"); };
    t.type = "Recording Framebuffer";
    t.name = REC_FB_NAME;
    t.max_width = t.max_height = 1024;
    t.width = t.height = 64;
    t.selfd = t.fd = -1;
    t.page_number = -1;
    return t;
}

fb_impl rec_fb_impl = make_rec_fb();
struct fb rec_fb = {&rec_fb_impl};
[[maybe_unused]] struct fb_plugin rec_fb_plugin = {&rec_fb};

}  // namespace

extern "C" {

#ifndef REC_NO_DM_SYMBOL
__attribute__((visibility("default"))) const struct dm_plugin *dm_plugin_info(void) {
#ifdef REC_NULL_PLUGIN
    return nullptr;
#else
    return &rec_plugin;
#endif
}
#endif

#ifndef REC_NO_FB
__attribute__((visibility("default"))) const struct fb_plugin *fb_plugin_info(void) {
    return &rec_fb_plugin;
}
#endif
}
