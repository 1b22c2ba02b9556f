// The display back-end "tkrarizi": the software rasteriser's off-screen display shown in a Tk
// window. Its open asks for a "rarizi" display and turns it into a "tkrarizi" one by replacing
// five slots and the names; after every frame the rendered image is copied into a Tk photo
// image shown by a label over the display's window. Every script built here is made of list
// words (Tcl_Merge or list objects), so that no path, photo or label name is read as Tcl code.

#include <GL/osmesa.h>
#include <display/dm_gl.h>
#include <tcl.h>
#include <tk.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/view.h>

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "rarizi_private.h"

namespace {

/** The back-end's variables, hung on the display. */
struct tkrarizi_vars {
    // For a top-level display this is the drawing window itself, otherwise the window that
    // contains it.
    Tk_Window parent;
    Tk_Window tkwin;
    // Null until Tk knows the photo by name; tkrarizi_SwapBuffers looks it up again while it is
    // null.
    Tk_PhotoHandle photo;
    struct zu_vls photo_name;
    struct zu_vls label_path;
    int has_photo;
    // The size last given to the photo, so that it is resized only when the copied area changes.
    int photo_w, photo_h;
    // Set by the first resize that takes effect, which also marks the display dirty.
    int configured;
    // The slots of the rarizi display, saved before they are replaced. The replacements end by
    // calling them, so the rasteriser still resizes and closes itself.
    int (*inner_configureWin)(struct dm *, int);
    int (*inner_close)(struct dm *);
    // Packed RGBA rows, top row first. The buffer grows when a frame needs more and never shrinks;
    // image_size counts bytes.
    unsigned char *image;
    size_t image_size;
};

// ---- Diagnostics ----

FILE *log_file() {
    static FILE *fp = nullptr;
    // The environment is read once per process. A log file that could not be opened is not tried
    // again, and logging then stays off.
    static bool tried = false;
    if (!tried) {
        tried = true;
        const char *dbg = std::getenv("TKRARIZI_DEBUG");
        if (dbg && std::strcmp(dbg, "1") == 0) {
            const char *name = std::getenv("TKRARIZI_LOG_FILE");
            // Append mode keeps the lines of earlier runs. An unset or empty name gives the
            // default file in the current directory.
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
    // Flushed after each message, so that the last lines are in the file even if the process dies
    // right after.
    std::fflush(fp);
}

// Scripts are built from words with Tcl_Merge, so a window, photo or label name is always one
// word and never read as Tcl code.
std::string merge(std::initializer_list<std::string> words) {
    std::vector<const char *> av;
    av.reserve(words.size());
    for (const std::string &w : words) av.push_back(w.c_str());
    char *m = Tcl_Merge(static_cast<int>(av.size()), av.data());
    std::string out = m;
    // Tcl allocated the merged string, so it goes back through Tcl_Free once it has been copied.
    Tcl_Free(m);
    return out;
}

// A name inside a binding: Tk replaces "%" sequences in binding scripts, so they are doubled.
std::string bind_word(const char *name) {
    std::string out;
    for (const char *c = name; *c; c++) {
        out += *c;
        // For example "a%b" becomes "a%%b", which Tk turns back into "a%b" when the binding fires.
        if (*c == '%') out += '%';
    }
    return out;
}

// Runs one command given as words.
bool run(Tcl_Interp *interp, std::initializer_list<std::string> words) {
    // A null interpreter counts as failure. Otherwise the command's result or error text stays in
    // the interpreter, where result() reads it until the next command replaces it.
    if (!interp) return false;
    std::vector<Tcl_Obj *> objs;
    objs.reserve(words.size());
    for (const std::string &w : words) {
        Tcl_Obj *o = Tcl_NewStringObj(w.c_str(), static_cast<int>(w.size()));
        // Tcl_EvalObjv needs arguments that are held by a reference, as the command may take and
        // drop references of its own; the loop after the call releases ours.
        Tcl_IncrRefCount(o);
        objs.push_back(o);
    }
    const int rc = Tcl_EvalObjv(interp, static_cast<int>(objs.size()), objs.data(), 0);
    for (Tcl_Obj *o : objs) Tcl_DecrRefCount(o);
    return rc == TCL_OK;
}

// Unlike run, this parses its text as a script, so it must not be given window or image names. Its
// one use passes a constant.
bool eval(Tcl_Interp *interp, const std::string &s) { return interp && Tcl_Eval(interp, s.c_str()) == TCL_OK; }

std::string result(Tcl_Interp *interp) { return Tcl_GetStringResult(interp); }

bool window_exists(Tcl_Interp *interp, const std::string &w) {
    // This overwrites the interpreter's result, so a result still needed must be copied before
    // asking.
    return run(interp, {"winfo", "exists", w}) && result(interp) == "1";
}

// The given words followed by the results of several commands, each given as words, as one
// list; false when a command fails.
bool query(Tcl_Interp *interp, std::initializer_list<std::string> lead,
           std::initializer_list<std::initializer_list<std::string>> cmds, std::string *out) {
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(list);
    for (const std::string &w : lead)
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(w.c_str(), -1));
    bool ok = true;
    for (auto c : cmds) {
        if (!run(interp, c)) {
            ok = false;
            break;
        }
        // The list takes its own reference to the result object, so the next command cannot change
        // the element already stored.
        Tcl_ListObjAppendElement(nullptr, list, Tcl_GetObjResult(interp));
    }
    // On failure the output string is left alone, and the interpreter still holds the error text
    // of the command that failed, which the callers log.
    if (ok) *out = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return ok;
}

// The variables of each open display; the display's own opaque-data field stays the caller's.
std::unordered_map<struct dm *, tkrarizi_vars *> &all_vars() {
    // Shared by all displays of the process. An entry is made in tkrarizi_open and removed in
    // tkrarizi_close or when the open fails.
    static std::unordered_map<struct dm *, tkrarizi_vars *> m;
    return m;
}

tkrarizi_vars *vars(struct dm *dmp) {
    auto it = all_vars().find(dmp);
    // Null means that the display is not, or no longer, one of ours; the slots test for it and
    // return early.
    return it == all_vars().end() ? nullptr : it->second;
}

const char *path_of(struct dm *dmp) { return zu_vls_addr(&dmp->i->pathname); }

void log_hierarchy(struct dm *dmp) {
    // Leaves before running any command, so that without logging the interpreter's result is not
    // disturbed.
    if (!debugging()) return;
    auto *interp = static_cast<Tcl_Interp *>(dmp->i->interp);
    const std::string w = path_of(dmp);
    std::string parent, out;
    // The parent's name is fetched first, because two of the queries below need it as an argument.
    bool ok = run(interp, {"winfo", "parent", w});
    if (ok) parent = result(interp);
    ok = ok && query(interp,
                     {w}, {{"winfo", "parent", w}, {"winfo", "manager", w},
                      {"winfo", "geometry", w}, {"winfo", "geometry", parent},
                      {"winfo", "children", w}, {"winfo", "children", parent}},
                     &out);
    if (ok)
        dlog("tkrarizi_tk[%s]: %s\n", path_of(dmp), out.c_str());
    else
        dlog("tkrarizi_tk[%s]: hierarchy query failed: %s\n", path_of(dmp), Tcl_GetStringResult(interp));
}

void log_startup(struct dm *dmp, const char *stage) {
    if (!debugging()) return;
    auto *interp = static_cast<Tcl_Interp *>(dmp->i->interp);
    const std::string d = path_of(dmp);
    std::string parent;
    // Asking for existence first avoids an error for a missing window; the parent then stays
    // empty.
    if (window_exists(interp, d) && run(interp, {"winfo", "parent", d})) parent = result(interp);
    Tcl_Obj *all = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(all);
    bool ok = true;
    for (const std::string &w : {std::string(".id_0"), std::string(".topid_0"), d, parent}) {
        std::string entry;
        if (window_exists(interp, w)) {
            ok = query(interp,
                       {w, "1"}, {{"winfo", "ismapped", w},
                        {"winfo", "geometry", w}, {"winfo", "manager", w},
                        {"winfo", "children", w}},
                       &entry);
        } else {
            // A window that does not exist is logged as its name and 0, while an existing one has
            // 1 followed by its state.
            entry = merge({w, "0"});
        }
        if (!ok) break;
        Tcl_ListObjAppendElement(nullptr, all, Tcl_NewStringObj(entry.c_str(), -1));
    }
    if (ok)
        dlog("tkrarizi_startup[%s][%s]: %s\n", path_of(dmp), stage, Tcl_GetString(all));
    else
        dlog("tkrarizi_startup[%s][%s]: query failed: %s\n", path_of(dmp), stage,
             Tcl_GetStringResult(interp));
    Tcl_DecrRefCount(all);
}

// backend_vars still belongs to the rasteriser after the display is converted, which is why this
// back-end keeps its own variables in the map.
rarizi_vars *inner(struct dm *dmp) { return static_cast<rarizi_vars *>(dmp->i->backend_vars); }

// ---- Slots ----

int tkrarizi_configureWin(struct dm *dmp, int force) {
    tkrarizi_vars *t = vars(dmp);
    rarizi_vars *r = dmp ? inner(dmp) : nullptr;
    if (!t || !r || !r->v) return 1;
    int w = Tk_Width(t->tkwin), h = Tk_Height(t->tkwin);
    // A window that Tk has not laid out yet reports a size of 1x1. The parent's size is used in
    // that case, if it has a usable one.
    if ((w < 2 || h < 2) && t->parent && Tk_Width(t->parent) >= 2 && Tk_Height(t->parent) >= 2) {
        w = Tk_Width(t->parent);
        h = Tk_Height(t->parent);
    }
    dlog("tkrarizi_configureWin[%s]: force=%d tk=%dx%d dm(before)=%dx%d top=%d\n", path_of(dmp),
         force, w, h, dmp->i->width, dmp->i->height, dmp->i->top);
    log_hierarchy(dmp);
    log_startup(dmp, "configure");
    // With no usable size nothing is changed and this is not an error; a later configure event or
    // frame brings the real size.
    if (w < 2 || h < 2) return 0;
    if (!force && w == dmp->i->width && h == dmp->i->height) return 0;
    Tk_GeometryRequest(t->tkwin, w, h);
    if (!Tk_IsMapped(t->tkwin)) Tk_MapWindow(t->tkwin);
    // View and display must agree on the size before the rasteriser's slot runs. At 800x400 both
    // get these numbers and the aspect becomes 2.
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
    // Forced, because width and height were stored above and a comparison with them would find no
    // change.
    return t->inner_configureWin(dmp, 1);
}

int tkrarizi_SwapBuffers(struct dm *dmp) {
    tkrarizi_vars *t = vars(dmp);
    rarizi_vars *r = dmp ? inner(dmp) : nullptr;
    if (!t || !r || !r->ctx) return 0;
    const int tw = Tk_Width(t->tkwin), th = Tk_Height(t->tkwin);
    // Catches a window that was resized without a configure call reaching the display, before the
    // buffer's size is read.
    if (tw > 0 && th > 0 && (tw != dmp->i->width || th != dmp->i->height)) tkrarizi_configureWin(dmp, 1);
    // The frame is finished before its pixels are read.
    static auto finish = reinterpret_cast<void (*)()>(OSMesaGetProcAddress("glFinish"));
    // glFinish acts on whichever context is current, so it is called only when that is this
    // display's own.
    if (finish && OSMesaGetCurrentContext() == r->ctx) finish();
    GLint bw = 0, bh = 0, format = 0;
    void *buf = nullptr;
    if (!OSMesaGetColorBuffer(r->ctx, &bw, &bh, &format, &buf) || !buf) return 1;
    const char *path = path_of(dmp);
    // Read again, since the configure call above may have changed the window's size.
    const int ww = Tk_Width(t->tkwin), wh = Tk_Height(t->tkwin);
    if (ww <= 1 || wh <= 1) {
        dlog("tkrarizi_swap[%s]: defer tiny tk=%dx%d osmesa=%dx%d\n", path, ww, wh, bw, bh);
        return 0;
    }
    // Only the area common to window and buffer is copied. A 300x200 window over a 320x180 buffer
    // gives 300 columns and 180 rows.
    const int rows = wh < bh ? wh : bh;
    const int cols = ww < bw ? ww : bw;
    dlog("tkrarizi_swap[%s]: tk=%dx%d osmesa=%dx%d blit=%dx%d dm=%dx%d fmt=%d\n", path, ww, wh, bw,
         bh, cols, rows, dmp->i->width, dmp->i->height, format);
    auto *interp = static_cast<Tcl_Interp *>(dmp->i->interp);
    const std::string label = zu_vls_addr(&t->label_path);
    if (interp && !label.empty() && window_exists(interp, label)) {
        // Placement and stacking are renewed on each frame, so the label covers the window again
        // even if a script moved it or put another child on top.
        run(interp, {"place", "configure", label, "-x", "0", "-y", "0", "-relwidth", "1",
                     "-relheight", "1"});
        run(interp, {"raise", label});
        std::string out;
        if (debugging() && query(interp, {},
                                 {{"winfo", "geometry", label}, {"winfo", "ismapped", label},
                                  {"winfo", "manager", label}},
                                 &out))
            dlog("tkrarizi_label[%s]: %s\n", path, out.c_str());
    }
    const size_t need = static_cast<size_t>(rows) * cols * 4;
    if (t->image_size < need) {
        auto *n = static_cast<unsigned char *>(zu_realloc(t->image, need, "tkrarizi image buffer"));
        t->image = n;
        t->image_size = need;
    }
    const auto *src = static_cast<const unsigned char *>(buf);
    for (int i = 0; i < rows; i++) {
        // The buffer's first row is the bottom of the picture, while a photo starts at the top.
        // With 180 rows, output row 0 reads row 179. The step uses the buffer's width, not the
        // copied width, so a narrower window still reads aligned rows.
        const unsigned char *s = src + static_cast<size_t>(bh - 1 - i) * bw * 4;
        unsigned char *d = t->image + static_cast<size_t>(i) * cols * 4;
        for (int c = 0; c < cols; c++) {
            d[4 * c + 0] = s[4 * c + 0];
            d[4 * c + 1] = s[4 * c + 1];
            d[4 * c + 2] = s[4 * c + 2];
            // The rendered alpha is dropped: a photo honours it, and the label's background would
            // show through.
            d[4 * c + 3] = 255;
        }
    }
    // Covers a photo that was not found during the open; without one the frame fails with 1 below.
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
    // Rows are packed to the copied width, so the pitch follows cols and not the width of the
    // rendered buffer.
    block.pitch = cols * 4;
    block.pixelSize = 4;
    block.offset[0] = 0;
    block.offset[1] = 1;
    block.offset[2] = 2;
    block.offset[3] = 3;
    // The SET rule replaces the old pixels instead of blending the new frame over them.
    if (Tk_PhotoPutBlock(interp, t->photo, &block, 0, 0, cols, rows, TK_PHOTO_COMPOSITE_SET) != TCL_OK) {
        dlog("tkrarizi_swap[%s]: Tk_PhotoPutBlock failed: %s\n", path, Tcl_GetStringResult(interp));
        return 1;
    }
    const std::string photo = zu_vls_addr(&t->photo_name);
    // The label shows the photo from the start; configuring it again on every frame would free
    // and remake its image instance, under the feet of a change report of Tk_PhotoSetSize when
    // a frame is drawn from an event binding.
    if (!label.empty() && window_exists(interp, label) && run(interp, {label, "cget", "-image"}) &&
        result(interp) != photo)
        run(interp, {label, "configure", "-image", photo});
    // Runs only Tk's idle work, so the new frame is painted now without handling waiting input,
    // whose bindings could start another frame inside this one.
    eval(interp, "update idletasks");
    if (debugging()) {
        std::string out, li;
        if (window_exists(interp, label) && run(interp, {label, "cget", "-image"}))
            li = result(interp);
        if (query(interp, {},
                  {{"image", "width", photo}, {"image", "height", photo}, {"image", "inuse", photo}},
                  &out))
            dlog("tkrarizi_photo[%s]: %s\n", path, (out + " " + merge({li})).c_str());
        else
            dlog("tkrarizi_photo[%s]: query failed: %s\n", path, Tcl_GetStringResult(interp));
        dlog("tkrarizi_swap[%s]: px0=%u,%u,%u,%u\n", path, t->image[0], t->image[1], t->image[2],
             t->image[3]);
    }
    return 0;
}

int tkrarizi_doevent(struct dm *dmp, void *, void *) {
    // No event is interpreted here; each one only asks for a new frame.
    dm_set_dirty(dmp, 1);
    return 0;
}

int tkrarizi_close(struct dm *dmp) {
    tkrarizi_vars *t = vars(dmp);
    if (!t) return 0;
    // Copied out first, because the structure that holds it is freed before the call.
    int (*inner_close)(struct dm *) = t->inner_close;
    // Destroying the window takes the label with it, as its child. This happens while the map
    // entry still exists, and the entry goes before the structure is freed, so vars() never
    // returns a freed pointer.
    if (t->tkwin) Tk_DestroyWindow(t->tkwin);
    zu_free(t->image, "tkrarizi image buffer");
    zu_vls_free(&t->photo_name);
    zu_vls_free(&t->label_path);
    all_vars().erase(dmp);
    zu_free(t, "tkrarizi_vars");
    // Comes last, since the rasteriser's close ends the life of the display that the lines above
    // still use.
    return inner_close ? inner_close(dmp) : 0;
}

struct dm *tkrarizi_open(void *ctx, void *interp_v, int argc, const char **argv);

// Blank until dm_plugin_info fills it; the plugin record reaches it through dm_tkrarizi.
dm_impl tkrarizi_impl;
struct dm dm_tkrarizi = {DM_MAGIC, &tkrarizi_impl, 0};
const struct dm_plugin plugin = {DM_API, &dm_tkrarizi};

// Creates the drawing window and its parent from the path name.
Tk_Window create_window(struct dm *dmp, Tcl_Interp *interp, Tk_Window mainwin, Tk_Window *parent) {
    const char *path = path_of(dmp);
    if (dmp->i->top) {
        // The display name selects the screen for the new top-level window.
        Tk_Window w = Tk_CreateWindowFromPath(interp, mainwin, path, zu_vls_addr(&dmp->i->dname));
        *parent = w;
        return w;
    }
    const char *last = std::strrchr(path, '.');
    // A path such as ".a.b" is split into the parent ".a" and the child name "b". In ".b" the last
    // dot is also the first, so the window goes directly under the main window.
    if (last && last != path) {
        const std::string ppath(path, static_cast<size_t>(last - path));
        *parent = Tk_NameToWindow(interp, ppath.c_str(), mainwin);
        // The containing window must exist already; if it does not, the null result makes the open
        // fail.
        return *parent ? Tk_CreateWindow(interp, *parent, last + 1, nullptr) : nullptr;
    }
    *parent = mainwin;
    return Tk_CreateWindow(interp, mainwin, path[0] == '.' ? path + 1 : path, nullptr);
}

struct dm *tkrarizi_open(void *ctx, void *interp_v, int argc, const char **argv) {
    auto *interp = static_cast<Tcl_Interp *>(interp_v);
    if (!interp) return nullptr;
    // Null when the interpreter has no Tk main window, and then no display can be made.
    Tk_Window mainwin = Tk_MainWindow(interp);
    if (!mainwin) return nullptr;
    // The rasteriser's open handles the arguments and fills in path, size and top flag, so these
    // are ready for the window made below.
    struct dm *dmp = dm_open(ctx, interp, "rarizi", argc, argv);
    if (!dmp) return nullptr;
    dm_impl *d = dmp->i;
    d->interp = interp;
    auto *t = static_cast<tkrarizi_vars *>(zu_calloc(1, sizeof(tkrarizi_vars), "tkrarizi_vars"));
    // Must come before the slots are replaced further down, or the replacements would call
    // themselves.
    t->inner_configureWin = d->configureWin;
    t->inner_close = d->close;
    zu_vls_init(&t->photo_name);
    zu_vls_init(&t->label_path);

    t->tkwin = create_window(dmp, interp, mainwin, &t->parent);
    dlog("tkrarizi_open: path=%s top=%d\n", path_of(dmp), d->top);
    all_vars()[dmp] = t;
    log_startup(dmp, "open-precreate");
    // The display still has the rasteriser's own slots at this point, so dm_close ends it without
    // entering tkrarizi_close; our variables are therefore released here by hand.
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
        // A parent that is not laid out yet reports 1x1, and the size chosen by the rasteriser's
        // open is kept then.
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
    // Tk creates the underlying window lazily, and the id stored further down is valid only once
    // it exists.
    Tk_MakeWindowExist(t->tkwin);

    // Characters other than letters, digits and underscore become underscores: ".view.f1" gives
    // "tkrarizi_img_view_f1".
    zu_vls_strcpy(&t->photo_name, "tkrarizi_img");
    for (const char *c = path_of(dmp); *c; c++)
        zu_vls_putc(&t->photo_name, std::isalnum(static_cast<unsigned char>(*c)) || *c == '_' ? *c : '_');
    zu_vls_sprintf(&t->label_path, "%s.__img", path_of(dmp));
    const std::string photo = zu_vls_addr(&t->photo_name);
    const std::string label = zu_vls_addr(&t->label_path);
    const std::string path = path_of(dmp);
    if (!run(interp, {"image", "create", "photo", photo}))
        dlog("tkrarizi_open: photo create failed: %s\n", Tcl_GetStringResult(interp));
    if (!window_exists(interp, label) &&
        !run(interp, {"label", label, "-image", photo, "-bd", "0", "-highlightthickness", "0",
                      "-background", "black"}))
        dlog("tkrarizi_open: label create failed: %s\n", Tcl_GetStringResult(interp));
    // The label passes its events on to the display's window.
    bool tags_ok = run(interp, {"bindtags", label});
    if (tags_ok) {
        // A private copy, because the next command replaces the interpreter's result and the list
        // is edited in place.
        Tcl_Obj *tags = Tcl_DuplicateObj(Tcl_GetObjResult(interp));
        Tcl_IncrRefCount(tags);
        int n = 0;
        Tcl_Obj **elems = nullptr;
        bool has = false;
        if (Tcl_ListObjGetElements(interp, tags, &n, &elems) == TCL_OK) {
            for (int i = 0; i < n; i++) has = has || path == Tcl_GetString(elems[i]);
            if (!has) {
                // The path goes just before the last tag. For ".v" embedded in the main window,
                // ".v.__img Label . all" becomes ".v.__img Label . .v all".
                Tcl_ListObjReplace(nullptr, tags, n > 0 ? n - 1 : 0, 0, 1,
                                   std::array<Tcl_Obj *, 1>{Tcl_NewStringObj(path.c_str(), -1)}.data());
                tags_ok = run(interp, {"bindtags", label, Tcl_GetString(tags)});
            }
        } else {
            tags_ok = false;
        }
        Tcl_DecrRefCount(tags);
    }
    if (!tags_ok) dlog("tkrarizi_open: bindtags failed: %s\n", Tcl_GetStringResult(interp));
    // Binding scripts: every command a list, each name with its "%" doubled.
    const std::string bpath = bind_word(path.c_str());
    // For ".v" this gives "catch {.v dirty 1}; catch {.v configure}". The catch keeps an event
    // that arrives when the command does not exist from raising a background error.
    const std::string redraw = merge({"catch", merge({bpath, "dirty", "1"})}) + "; " +
                               merge({"catch", merge({bpath, "configure"})});
    run(interp, {"bind", path, "<Expose>", redraw});
    run(interp, {"bind", label, "<Configure>", redraw});
    run(interp, {"bind", label, "<Expose>", redraw});
    // The label fills the window from its origin, so its coordinates hold for the window too. The
    // closing break stops the remaining tags; the window's own tag is among them, and its bindings
    // would otherwise run twice for one click.
    for (const char *ev : {"<ButtonPress>", "<ButtonRelease>"})
        run(interp, {"bind", label, ev,
                     merge({"event", "generate", bpath, ev, "-x", "%x", "-y", "%y", "-state", "%s",
                            "-button", "%b"}) +
                         "; break"});
    // Drags are sent on as plain motion. The state field carries the held buttons, so a binding
    // for motion with a button down still matches on the window.
    for (const char *ev : {"<Motion>", "<B1-Motion>", "<B2-Motion>", "<B3-Motion>"})
        run(interp, {"bind", label, ev,
                     merge({"event", "generate", bpath, "<Motion>", "-x", "%x", "-y", "%y",
                            "-state", "%s"}) +
                         "; break"});
    if (!run(interp, {"place", label, "-in", path, "-x", "0", "-y", "0", "-relwidth", "1",
                      "-relheight", "1"}))
        dlog("tkrarizi_open: label place failed: %s\n", Tcl_GetStringResult(interp));
    run(interp, {"raise", label});

    t->photo = Tk_FindPhoto(interp, zu_vls_addr(&t->photo_name));
    t->has_photo = t->photo != nullptr;
    d->id = Tk_WindowId(t->tkwin);
    zu_vls_strcpy(&d->tkname, Tk_Name(t->tkwin));

    // Replaced only now that nothing below can make the open fail; from here on closing the
    // display goes through tkrarizi_close.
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
    // Skipped when the display has no GL variables.
    if (auto *v = static_cast<gl_vars *>(d->m_vars)) {
        v->adaptive_zclip = 1;
        v->adaptive_zclip_factor = 2.0;
        v->adaptive_zclip_min = 100.0;
        v->adaptive_zclip_max = 5000.0;
    }
    // An embedded window is mapped by tkrarizi_configureWin instead, once a usable size is known.
    if (d->top) Tk_MapWindow(t->tkwin);
    dlog("tkrarizi_open: child mapped size=%dx%d parent size=%dx%d\n", Tk_Width(t->tkwin),
         Tk_Height(t->tkwin), t->parent ? Tk_Width(t->parent) : 0, t->parent ? Tk_Height(t->parent) : 0);
    log_hierarchy(dmp);
    log_startup(dmp, "open-postmap");
    // Called directly, so that the size is settled before the configure binding exists. Forced,
    // because the display may already hold the same numbers while the rasteriser has not been set
    // up for them.
    tkrarizi_configureWin(dmp, 1);
    // Tk puts the window's path in place of %W, so here the percent sign must stay single.
    run(interp, {"bind", path, "<Configure>", "catch {%W configure}"});
    run(interp, {"event", "generate", path, "<Configure>"});
    dm_set_dirty(dmp, 1);
    return dmp;
}

}  // namespace

// Found by its symbol name, hence the C linkage and default visibility. Each call rebuilds the
// table from blank before handing out the record that points to it. Only what is needed to
// identify and open the type is set; an opened display uses the rasteriser's table with the slots
// replaced in tkrarizi_open.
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
