// The display back-end "txt": draws nothing and logs the name of every operation called on it,
// so that the calls an application makes on a display can be watched. It also hands the scan
// the debug framebuffer "/dev/debug".

#include <display/dm.h>
#include <display/fb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>

// The library's debug framebuffer template.
extern struct fb debug_interface;

namespace {

// The constant 0 lets each callback below log and return in one expression, and it is also what
// the int getters report: getLight, getZBuffer and getBoundFlag answer 0 whatever was set before.
// The text passes through "%s", so a percent sign in it would be logged as it stands.
int called(const char *line) {
    zu_log("%s", line);
    return 0;
}

// Declared ahead because make_template stores its address, while its body copies txt_impl, which
// make_template builds.
struct dm *txt_open(void *, void *interp, int argc, const char **argv);

// Logs before the null test, so closing a null display still leaves a line and returns 0. The four
// strings live inside dmp->i and must go before it, and dmp->i must go before dmp. Only displays
// from txt_open may come here: dm_txt points at the static txt_impl, which is not heap memory.
int txt_close(struct dm *dmp) {
    called("close called\n");
    if (!dmp) return 0;
    zu_vls_free(&dmp->i->pathname);
    zu_vls_free(&dmp->i->tkname);
    zu_vls_free(&dmp->i->dname);
    zu_vls_free(&dmp->i->logfile);
    zu_free(dmp->i, "dm_impl (txt)");
    dmp->magic = 0;
    zu_free(dmp, "dm (txt)");
    return 0;
}

// Fills one operation table that txt_open copies for each display. The braces zero the table
// first, so an operation not assigned here is a null pointer. The lambdas capture nothing, which
// is what lets them convert to plain function pointers; state for an operation would have to
// travel through its struct dm argument.
dm_impl make_template() {
    dm_impl d{};
    d.open = txt_open;
    d.close = txt_close;
    // Accepts whatever it is asked about and, unlike the drawing operations, writes no log line.
    d.viable = [](const char *) { return 1; };
    d.drawBegin = [](struct dm *) { return called("drawBegin called\n"); };
    d.drawEnd = [](struct dm *) { return called("drawEnd called\n"); };
    d.hud_begin = [](struct dm *) { return called("hud_begin called\n"); };
    d.hud_end = [](struct dm *) { return called("hud_end called\n"); };
    d.loadMatrix = [](struct dm *, fastf_t *, int) { return called("loadMatrix called\n"); };
    d.loadPMatrix = [](struct dm *, const fastf_t *) { return called("loadPMatrix called\n"); };
    d.popPMatrix = [](struct dm *) { called("popPMatrix called\n"); };
    d.drawString2D = [](struct dm *, const char *, fastf_t, fastf_t, int, int) {
        return called("drawString2D called\n");
    };
    d.String2DBBox = [](struct dm *, vect2d_t *, vect2d_t *, const char *, fastf_t, fastf_t, int,
                        int) { return called("String2DBBox called\n"); };
    d.drawLine2D = [](struct dm *, fastf_t, fastf_t, fastf_t, fastf_t) {
        return called("drawLine2D called\n");
    };
    d.drawLine3D = [](struct dm *, const fastf_t *, const fastf_t *) {
        return called("drawLine3D called\n");
    };
    d.drawLines3D = [](struct dm *, int, const point_t *, int) {
        return called("drawLines3D called\n");
    };
    d.drawPoint2D = [](struct dm *, fastf_t, fastf_t) { return called("drawPoint2D called\n"); };
    d.drawPoint3D = [](struct dm *, const fastf_t *) { return called("drawPoint3D called\n"); };
    d.drawPoints3D = [](struct dm *, int, const point_t *) {
        return called("drawPoints3D called\n");
    };
    d.drawVList = [](struct dm *, struct zv_vlist *) { return called("drawVList called\n"); };
    d.drawVListHiddenLine = [](struct dm *, struct zv_vlist *) {
        return called("drawVListHiddenLine called\n");
    };
    d.draw_obj = [](struct dm *, struct zv_scene_obj *) { return called("draw_obj called\n"); };
    // The callback is never invoked, so no geometry is fetched. The result is 1 only when the
    // display, callback and data are all null; a real display with a null callback and null data
    // gives 0.
    d.draw = [](struct dm *dmp, struct zv_vlist *(*cb)(void *), void *data) {
        called("draw called\n");
        return !dmp && !cb && !data ? 1 : 0;
    };
    d.setFGColor = [](struct dm *, unsigned char, unsigned char, unsigned char, int, fastf_t) {
        return called("setFGColor called\n");
    };
    d.setBGColor = [](struct dm *, unsigned char, unsigned char, unsigned char, unsigned char,
                      unsigned char, unsigned char) { return called("setBGColor called\n"); };
    d.setLineAttr = [](struct dm *, int, int) { return called("setLineAttr called\n"); };
    d.configureWin = [](struct dm *, int) { return called("configureWin called\n"); };
    d.setWinBounds = [](struct dm *, fastf_t *) { return called("setWinBounds called\n"); };
    d.setLight = [](struct dm *, int) { return called("setLight called\n"); };
    d.getLight = [](struct dm *) { return called("getLight called\n"); };
    d.setTransparency = [](struct dm *, int) { return called("setTransparency called\n"); };
    d.getTransparency = [](struct dm *) { return called("getTransparency called\n"); };
    d.setDepthMask = [](struct dm *, int) { return called("setDepthMask called\n"); };
    d.setZBuffer = [](struct dm *, int) { return called("setZBuffer called\n"); };
    d.getZBuffer = [](struct dm *) { return called("getZBuffer called\n"); };
    d.setZClip = [](struct dm *, int) { return called("setZClip called\n"); };
    d.getZClip = [](struct dm *) { return called("getZClip called\n"); };
    d.setBound = [](struct dm *, fastf_t) { return called("setBound called\n"); };
    // The return type is spelled out because this slot returns fastf_t, so the int from called()
    // cannot be passed on as in the other getters.
    d.getBound = [](struct dm *) -> fastf_t {
        called("getBound called\n");
        return 0.0;
    };
    d.setBoundFlag = [](struct dm *, int) { return called("setBoundFlag called\n"); };
    d.getBoundFlag = [](struct dm *) { return called("getBoundFlag called\n"); };
    d.dm_debug = [](struct dm *, int) { return called("debug called\n"); };
    d.dm_logfile = [](struct dm *, const char *) { return called("logfile called\n"); };
    d.beginDList = [](struct dm *, unsigned int) { return called("beginDList called\n"); };
    d.endDList = [](struct dm *) { return called("endDList called\n"); };
    d.drawDList = [](unsigned int) { return called("drawDList called\n"); };
    // The logged word is the singular "freeDList", although the operation is freeDLists. The frame
    // test compares the whole log, so this text is part of the expected output.
    d.freeDLists = [](struct dm *, unsigned int, int) { return called("freeDList called\n"); };
    d.genDLists = [](struct dm *, size_t) { return called("genDLists called\n"); };
    // Reports success but hands back a null image, so a caller must test the pointer before
    // reading pixels. Overwriting *image also keeps a stale pointer of the caller's from passing
    // for a result. A null image argument is accepted and only logged.
    d.getDisplayImage = [](struct dm *, unsigned char **image, int flip, int alpha) {
        zu_log("getDisplayImage called (flip: %d, alpha: %d)\n", flip, alpha);
        if (image) *image = nullptr;
        return 0;
    };
    d.reshape = [](struct dm *, int, int) { return called("reshape called\n"); };
    d.makeCurrent = [](struct dm *) { return called("makeCurrent called\n"); };
    d.SwapBuffers = [](struct dm *) { return called("SwapBuffers called\n"); };
    d.doevent = [](struct dm *, void *, void *) { return called("doevent called\n"); };
    d.openFb = [](struct dm *) { return called("openFb called\n"); };
    // Empty strings, so that the core's accessors find valid ones.
    zu_vls_init(&d.pathname);
    zu_vls_init(&d.tkname);
    zu_vls_init(&d.dname);
    zu_vls_init(&d.logfile);
    d.name = "txt";
    d.lname = "Text Display";
    d.graphical = 0;
    return d;
}

// Built when the library is loaded. The records after it hold only addresses, so they do not
// depend on make_template having run. Treat the table as read-only afterwards, since each later
// open copies its current contents.
dm_impl txt_impl = make_template();
struct dm dm_txt = {DM_MAGIC, &txt_impl, 0};
const struct dm_plugin plugin = {DM_API, &dm_txt};
// Points at the library's own debug framebuffer, so no framebuffer operations are defined here.
const struct fb_plugin fb_plugin_rec = {&debug_interface};

// A negative count or a null vector is refused before anything is allocated or logged, so a failed
// open leaves no trace. A count of 0 with a vector is accepted, and the arguments themselves are
// not read. The new display gets its own copy of the table, which makes its interp and strings
// separate fields. That copy is a plain assignment, so the template's strings must stay empty:
// text stored there would be shared by the displays and released by each close.
struct dm *txt_open(void *, void *interp, int argc, const char **argv) {
    if (argc < 0 || !argv) return nullptr;
    // The tag strings match the ones txt_close passes to zu_free; change them in pairs.
    auto *dmp = static_cast<struct dm *>(zu_calloc(1, sizeof(struct dm), "dm (txt)"));
    auto *d = static_cast<dm_impl *>(zu_calloc(1, sizeof(dm_impl), "dm_impl (txt)"));
    *d = txt_impl;
    d->interp = interp;
    dmp->magic = DM_MAGIC;
    dmp->i = d;
    called("open called\n");
    return dmp;
}

}  // namespace

extern "C" {
// C linkage and default visibility keep this name findable in the loaded library. The record
// returned is static, so the caller must not free it.
__attribute__((visibility("default"))) const struct dm_plugin *dm_plugin_info(void) { return &plugin; }
__attribute__((visibility("default"))) const struct fb_plugin *fb_plugin_info(void) { return &fb_plugin_rec; }
}
