// The display back-end "tkrarizi": the software rasteriser's off-screen display shown in a Tk
// window. Its open asks for a "rarizi" display and turns it into a "tkrarizi" one by replacing
// five slots and the names; after every frame the rendered image is copied into a Tk photo
// image shown by a label over the display's window. Every script built here carries the path,
// photo and label names as Tcl list elements, so that no name is read as Tcl code.

#include <GL/osmesa.h>
#include <display/dm_gl.h>
#include <tcl.h>
#include <tk.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "rarizi_private.h"

namespace {

/** The back-end's variables, hung on the display. */
struct tkrarizi_vars {
    Tk_Window parent;
    Tk_Window tkwin;
    Tk_PhotoHandle photo;
    struct zu_vls photo_name;
    struct zu_vls label_path;
    int has_photo;
    int photo_w, photo_h;
    int configured;
    int (*inner_configureWin)(struct dm *, int);
    int (*inner_close)(struct dm *);
    unsigned char *image;
    size_t image_size;
};

// ---- Diagnostics ----

FILE *log_file() {
    static FILE *fp = nullptr;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const char *dbg = std::getenv("TKRARIZI_DEBUG");
        if (dbg && std::strcmp(dbg, "1") == 0) {
            const char *name = std::getenv("TKRARIZI_LOG_FILE");
            fp = std::fopen(name && name[0] ? name : "rarizi_log.txt", "a");
        }
    }
    return fp;
}

bool debugging() { return log_file() != nullptr; }

void dlog(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void dlog(const char *fmt, ...) {
    FILE *fp = log_file();
    if (!fp) return;
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(fp, fmt, ap);
    va_end(ap);
    std::fflush(fp);
}

// A name as one Tcl list element.
std::string word(const char *name) {
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(name, -1));
    std::string out = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return out;
}

// Replaces each "@" of the template by the next word.
std::string script(const char *tmpl, std::initializer_list<std::string> words) {
    std::string out;
    auto it = words.begin();
    for (const char *c = tmpl; *c; c++) {
        if (*c == '@' && it != words.end())
            out += *it++;
        else
            out += *c;
    }
    return out;
}

bool eval(Tcl_Interp *interp, const std::string &s) { return interp && Tcl_Eval(interp, s.c_str()) == TCL_OK; }

// The variables of each open display; the display's own opaque-data field stays the caller's.
std::unordered_map<struct dm *, tkrarizi_vars *> &all_vars() {
    static std::unordered_map<struct dm *, tkrarizi_vars *> m;
    return m;
}

tkrarizi_vars *vars(struct dm *dmp) {
    auto it = all_vars().find(dmp);
    return it == all_vars().end() ? nullptr : it->second;
}

const char *path_of(struct dm *dmp) { return zu_vls_addr(&dmp->i->pathname); }

void log_hierarchy(struct dm *dmp) {
    if (!debugging()) return;
    auto *interp = static_cast<Tcl_Interp *>(dmp->i->interp);
    const std::string p = word(path_of(dmp));
    const std::string s = script(
        "set _w @; set _p [winfo parent $_w]; set _mgr [winfo manager $_w]; set _g [winfo "
        "geometry $_w]; set _pg [winfo geometry $_p]; set _wch [winfo children $_w]; set _pch "
        "[winfo children $_p]; list $_w $_p $_mgr $_g $_pg $_wch $_pch",
        {p});
    if (eval(interp, s))
        dlog("tkrarizi_tk[%s]: %s\n", path_of(dmp), Tcl_GetStringResult(interp));
    else
        dlog("tkrarizi_tk[%s]: hierarchy query failed: %s\n", path_of(dmp), Tcl_GetStringResult(interp));
}

void log_startup(struct dm *dmp, const char *stage) {
    if (!debugging()) return;
    auto *interp = static_cast<Tcl_Interp *>(dmp->i->interp);
    const std::string p = word(path_of(dmp));
    const std::string s = script(
        "set _out {}; set _d @; foreach _w [list .id_0 .topid_0 $_d [winfo parent $_d]] {if "
        "{[winfo exists $_w]} {lappend _out [list $_w 1 [winfo ismapped $_w] [winfo geometry $_w] "
        "[winfo manager $_w] [winfo children $_w]]} else {lappend _out [list $_w 0]}}; set _out",
        {p});
    if (eval(interp, s))
        dlog("tkrarizi_startup[%s][%s]: %s\n", path_of(dmp), stage, Tcl_GetStringResult(interp));
    else
        dlog("tkrarizi_startup[%s][%s]: query failed: %s\n", path_of(dmp), stage,
             Tcl_GetStringResult(interp));
}

rarizi_vars *inner(struct dm *dmp) { return static_cast<rarizi_vars *>(dmp->i->backend_vars); }

// ---- Slots ----

int tkrarizi_configureWin(struct dm *dmp, int force) {
    tkrarizi_vars *t = vars(dmp);
    rarizi_vars *r = dmp ? inner(dmp) : nullptr;
    if (!t || !r || !r->v) return 1;
    int w = Tk_Width(t->tkwin), h = Tk_Height(t->tkwin);
    if ((w < 2 || h < 2) && t->parent && Tk_Width(t->parent) >= 2 && Tk_Height(t->parent) >= 2) {
        w = Tk_Width(t->parent);
        h = Tk_Height(t->parent);
    }
    dlog("tkrarizi_configureWin[%s]: force=%d tk=%dx%d dm(before)=%dx%d top=%d\n", path_of(dmp),
         force, w, h, dmp->i->width, dmp->i->height, dmp->i->top);
    log_hierarchy(dmp);
    log_startup(dmp, "configure");
    if (w < 2 || h < 2) return 0;
    if (!force && w == dmp->i->width && h == dmp->i->height) return 0;
    Tk_GeometryRequest(t->tkwin, w, h);
    if (!Tk_IsMapped(t->tkwin)) Tk_MapWindow(t->tkwin);
    r->v->gv_width = w;
    r->v->gv_height = h;
    dmp->i->width = w;
    dmp->i->height = h;
    dmp->i->aspect = static_cast<double>(w) / static_cast<double>(h);
    if (!t->configured) {
        t->configured = 1;
        dm_set_dirty(dmp, 1);
    }
    dlog("tkrarizi_configureWin[%s]: dm(after)=%dx%d aspect=%g\n", path_of(dmp), w, h, dmp->i->aspect);
    return t->inner_configureWin(dmp, 1);
}

int tkrarizi_SwapBuffers(struct dm *dmp) {
    tkrarizi_vars *t = vars(dmp);
    rarizi_vars *r = dmp ? inner(dmp) : nullptr;
    if (!t || !r || !r->ctx) return 0;
    const int tw = Tk_Width(t->tkwin), th = Tk_Height(t->tkwin);
    if (tw > 0 && th > 0 && (tw != dmp->i->width || th != dmp->i->height)) tkrarizi_configureWin(dmp, 1);
    // The frame is finished before its pixels are read.
    static auto finish = reinterpret_cast<void (*)()>(OSMesaGetProcAddress("glFinish"));
    if (finish && OSMesaGetCurrentContext() == r->ctx) finish();
    GLint bw = 0, bh = 0, format = 0;
    void *buf = nullptr;
    if (!OSMesaGetColorBuffer(r->ctx, &bw, &bh, &format, &buf) || !buf) return 1;
    const char *path = path_of(dmp);
    const int ww = Tk_Width(t->tkwin), wh = Tk_Height(t->tkwin);
    if (ww <= 1 || wh <= 1) {
        dlog("tkrarizi_swap[%s]: defer tiny tk=%dx%d osmesa=%dx%d\n", path, ww, wh, bw, bh);
        return 0;
    }
    const int rows = wh < bh ? wh : bh;
    const int cols = ww < bw ? ww : bw;
    dlog("tkrarizi_swap[%s]: tk=%dx%d osmesa=%dx%d blit=%dx%d dm=%dx%d fmt=%d\n", path, ww, wh, bw,
         bh, cols, rows, dmp->i->width, dmp->i->height, format);
    auto *interp = static_cast<Tcl_Interp *>(dmp->i->interp);
    const std::string label = word(zu_vls_addr(&t->label_path));
    if (interp && zu_vls_strlen(&t->label_path)) {
        eval(interp, script("if {[winfo exists @]} {place configure @ -x 0 -y 0 -relwidth 1 "
                            "-relheight 1; raise @}",
                            {label, label, label}));
        if (debugging() &&
            eval(interp, script("if {[winfo exists @]} {list [winfo geometry @] [winfo ismapped @] "
                                "[winfo manager @]}",
                                {label, label, label, label})))
            dlog("tkrarizi_label[%s]: %s\n", path, Tcl_GetStringResult(interp));
    }
    const size_t need = static_cast<size_t>(rows) * cols * 4;
    if (t->image_size < need) {
        auto *n = static_cast<unsigned char *>(zu_realloc(t->image, need, "tkrarizi image buffer"));
        t->image = n;
        t->image_size = need;
    }
    const auto *src = static_cast<const unsigned char *>(buf);
    for (int i = 0; i < rows; i++) {
        const unsigned char *s = src + static_cast<size_t>(bh - 1 - i) * bw * 4;
        unsigned char *d = t->image + static_cast<size_t>(i) * cols * 4;
        for (int c = 0; c < cols; c++) {
            d[4 * c + 0] = s[4 * c + 0];
            d[4 * c + 1] = s[4 * c + 1];
            d[4 * c + 2] = s[4 * c + 2];
            d[4 * c + 3] = 255;
        }
    }
    if (!t->photo && interp) {
        t->photo = Tk_FindPhoto(interp, zu_vls_addr(&t->photo_name));
        t->has_photo = t->photo != nullptr;
    }
    if (!interp || !t->photo) return 1;
    if (t->photo_w != cols || t->photo_h != rows) {
        Tk_PhotoSetSize(interp, t->photo, cols, rows);
        t->photo_w = cols;
        t->photo_h = rows;
    }
    Tk_PhotoImageBlock block;
    block.pixelPtr = t->image;
    block.width = cols;
    block.height = rows;
    block.pitch = cols * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    if (Tk_PhotoPutBlock(interp, t->photo, &block, 0, 0, cols, rows, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
        dlog("tkrarizi_swap[%s]: Tk_PhotoPutBlock failed: %s\n", path, Tcl_GetStringResult(interp));
        return 1;
    }
    const std::string photo = word(zu_vls_addr(&t->photo_name));
    if (zu_vls_strlen(&t->label_path))
        eval(interp, script("if {[winfo exists @]} {@ configure -image @}", {label, label, photo}));
    eval(interp, "update idletasks");
    if (debugging()) {
        const std::string q = script(
            "set _iw [image width @]; set _ih [image height @]; set _iu [image inuse @]; set _li "
            "\"\"; if {[winfo exists @]} {set _li [@ cget -image]}; list $_iw $_ih $_iu $_li",
            {photo, photo, photo, label, label});
        if (eval(interp, q))
            dlog("tkrarizi_photo[%s]: %s\n", path, Tcl_GetStringResult(interp));
        else
            dlog("tkrarizi_photo[%s]: query failed: %s\n", path, Tcl_GetStringResult(interp));
        dlog("tkrarizi_swap[%s]: px0=%u,%u,%u,%u\n", path, t->image[0], t->image[1], t->image[2],
             t->image[3]);
    }
    return 0;
}

int tkrarizi_doevent(struct dm *dmp, void *, void *) {
    dm_set_dirty(dmp, 1);
    return 0;
}

int tkrarizi_close(struct dm *dmp) {
    tkrarizi_vars *t = vars(dmp);
    if (!t) return 0;
    int (*inner_close)(struct dm *) = t->inner_close;
    if (t->tkwin) Tk_DestroyWindow(t->tkwin);
    zu_free(t->image, "tkrarizi image buffer");
    zu_vls_free(&t->photo_name);
    zu_vls_free(&t->label_path);
    all_vars().erase(dmp);
    zu_free(t, "tkrarizi_vars");
    return inner_close ? inner_close(dmp) : 0;
}

struct dm *tkrarizi_open(void *ctx, void *interp_v, int argc, const char **argv);

dm_impl tkrarizi_impl;
struct dm dm_tkrarizi = {DM_MAGIC, &tkrarizi_impl, 0};
const struct dm_plugin plugin = {DM_API, &dm_tkrarizi};

// Creates the drawing window and its parent from the path name.
Tk_Window create_window(struct dm *dmp, Tcl_Interp *interp, Tk_Window mainwin, Tk_Window *parent) {
    const char *path = path_of(dmp);
    if (dmp->i->top) {
        Tk_Window w = Tk_CreateWindowFromPath(interp, mainwin, path, zu_vls_addr(&dmp->i->dname));
        *parent = w;
        return w;
    }
    const char *last = std::strrchr(path, '.');
    if (last && last != path) {
        const std::string ppath(path, static_cast<size_t>(last - path));
        *parent = Tk_NameToWindow(interp, ppath.c_str(), mainwin);
        return *parent ? Tk_CreateWindow(interp, *parent, last + 1, nullptr) : nullptr;
    }
    *parent = mainwin;
    return Tk_CreateWindow(interp, mainwin, path[0] == '.' ? path + 1 : path, nullptr);
}

struct dm *tkrarizi_open(void *ctx, void *interp_v, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(interp_v);
    if (!interp) return nullptr;
    Tk_Window mainwin = Tk_MainWindow(interp);
    if (!mainwin) return nullptr;
    struct dm *dmp = dm_open(ctx, interp, "rarizi", argc, argv);
    if (!dmp) return nullptr;
    dm_impl *d = dmp->i;
    d->interp = interp;
    auto *t = static_cast<tkrarizi_vars *>(zu_calloc(1, sizeof(tkrarizi_vars), "tkrarizi_vars"));
    t->inner_configureWin = d->configureWin;
    t->inner_close = d->close;
    zu_vls_init(&t->photo_name);
    zu_vls_init(&t->label_path);

    t->tkwin = create_window(dmp, interp, mainwin, &t->parent);
    dlog("tkrarizi_open: path=%s top=%d\n", path_of(dmp), d->top);
    all_vars()[dmp] = t;
    log_startup(dmp, "open-precreate");
    if (!t->tkwin) {
        all_vars().erase(dmp);
        zu_vls_free(&t->photo_name);
        zu_vls_free(&t->label_path);
        zu_free(t, "tkrarizi_vars");
        dm_close(dmp);
        return nullptr;
    }
    if (d->top) {
        Tk_GeometryRequest(t->tkwin, d->width, d->height);
    } else {
        const int pw = Tk_Width(t->parent), ph = Tk_Height(t->parent);
        dlog("tkrarizi_open: embedded parent initial size=%dx%d\n", pw, ph);
        if (pw > 1 && ph > 1) {
            d->width = pw;
            d->height = ph;
            Tk_GeometryRequest(t->tkwin, pw, ph);
            rarizi_vars *r = inner(dmp);
            if (r && r->v) {
                r->v->gv_width = pw;
                r->v->gv_height = ph;
            }
        }
    }
    Tk_SetWindowBackground(t->tkwin, BlackPixelOfScreen(Tk_Screen(t->tkwin)));
    Tk_MakeWindowExist(t->tkwin);

    zu_vls_strcpy(&t->photo_name, "tkrarizi_img");
    for (const char *c = path_of(dmp); *c; c++)
        zu_vls_putc(&t->photo_name, std::isalnum(static_cast<unsigned char>(*c)) || *c == '_' ? *c : '_');
    zu_vls_sprintf(&t->label_path, "%s.__img", path_of(dmp));
    const std::string photo = word(zu_vls_addr(&t->photo_name));
    const std::string label = word(zu_vls_addr(&t->label_path));
    const std::string path = word(path_of(dmp));
    if (!eval(interp, script("if {[catch {image create photo @}]} {image create photo @}", {photo, photo})))
        dlog("tkrarizi_open: photo create failed: %s\n", Tcl_GetStringResult(interp));
    if (!eval(interp, script("if {![winfo exists @]} {label @ -image @ -bd 0 -highlightthickness 0 "
                             "-background black}",
                             {label, label, photo})))
        dlog("tkrarizi_open: label create failed: %s\n", Tcl_GetStringResult(interp));
    if (!eval(interp, script("set _bt [bindtags @]; if {[lsearch -exact $_bt @] < 0} {bindtags @ "
                             "[linsert $_bt end-1 @]}",
                             {label, path, label, path})))
        dlog("tkrarizi_open: bindtags failed: %s\n", Tcl_GetStringResult(interp));
    eval(interp, script("bind @ <Expose> {catch {@ dirty 1}; catch {@ configure}}", {path, path, path}));
    eval(interp, script("bind @ <Configure> {catch {@ dirty 1}; catch {@ configure}}", {label, path, path}));
    eval(interp, script("bind @ <Expose> {catch {@ dirty 1}; catch {@ configure}}", {label, path, path}));
    for (const char *ev : {"<ButtonPress>", "<ButtonRelease>"})
        eval(interp, script((std::string("bind @ ") + ev + " {event generate @ " + ev +
                             " -x %x -y %y -state %s -button %b; break}")
                                .c_str(),
                            {label, path}));
    for (const char *ev : {"<Motion>", "<B1-Motion>", "<B2-Motion>", "<B3-Motion>"})
        eval(interp, script((std::string("bind @ ") + ev + " {event generate @ <Motion> -x %x -y %y "
                                                           "-state %s; break}")
                                .c_str(),
                            {label, path}));
    if (!eval(interp, script("place @ -in @ -x 0 -y 0 -relwidth 1 -relheight 1", {label, path})))
        dlog("tkrarizi_open: label place failed: %s\n", Tcl_GetStringResult(interp));
    eval(interp, script("raise @", {label}));

    t->photo = Tk_FindPhoto(interp, zu_vls_addr(&t->photo_name));
    t->has_photo = t->photo != nullptr;
    d->id = Tk_WindowId(t->tkwin);
    zu_vls_strcpy(&d->tkname, Tk_Name(t->tkwin));

    d->close = tkrarizi_close;
    d->viable = [](const char *) { return 1; };
    d->configureWin = tkrarizi_configureWin;
    d->SwapBuffers = tkrarizi_SwapBuffers;
    d->doevent = tkrarizi_doevent;
    d->graphical = 1;
    d->graphics_system = "Tk";
    d->name = "tkrarizi";
    d->lname = "Tk OSMesa rarizi graphics";

    dm_set_zbuffer(dmp, 1);
    if (auto *v = static_cast<gl_vars *>(d->m_vars)) {
        v->adaptive_zclip = 1;
        v->adaptive_zclip_factor = 2.0;
        v->adaptive_zclip_min = 100.0;
        v->adaptive_zclip_max = 5000.0;
    }
    if (d->top) Tk_MapWindow(t->tkwin);
    dlog("tkrarizi_open: child mapped size=%dx%d parent size=%dx%d\n", Tk_Width(t->tkwin),
         Tk_Height(t->tkwin), t->parent ? Tk_Width(t->parent) : 0, t->parent ? Tk_Height(t->parent) : 0);
    log_hierarchy(dmp);
    log_startup(dmp, "open-postmap");
    tkrarizi_configureWin(dmp, 1);
    eval(interp, script("bind @ <Configure> {catch {%W configure}}", {path}));
    eval(interp, script("event generate @ <Configure>", {path}));
    dm_set_dirty(dmp, 1);
    return dmp;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const struct dm_plugin *dm_plugin_info(void) {
    tkrarizi_impl = dm_impl{};
    tkrarizi_impl.open = tkrarizi_open;
    tkrarizi_impl.close = tkrarizi_close;
    tkrarizi_impl.viable = [](const char *) { return 1; };
    tkrarizi_impl.configureWin = tkrarizi_configureWin;
    tkrarizi_impl.SwapBuffers = tkrarizi_SwapBuffers;
    tkrarizi_impl.doevent = tkrarizi_doevent;
    tkrarizi_impl.graphical = 1;
    tkrarizi_impl.graphics_system = "Tk";
    tkrarizi_impl.name = "tkrarizi";
    tkrarizi_impl.lname = "Tk OSMesa rarizi graphics";
    return &plugin;
}
