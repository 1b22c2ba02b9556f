// Views of the geometry object: creation with a display manager on a Tk window, the default
// bindings, the callback scripts and the small view-management subcommands. Every script that
// carries a name is built from list words, so that names are never parsed as script text.

#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../ged/go_private.h"
#include <display/dm.h>
#include <display/fb.h>
#include <geocmd/commands.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/ptbl.h>
#include <zv/view_set.h>

namespace {

using riravu::ged_data;
using riravu::view_data;

constexpr int kHelp = GED_HELP;
constexpr int kError = GED_ERROR;

int usage(ged *gedp, const char *name, const char *text, int rc) {
    zu_vls_printf(gedp->ged_result, "Usage: %s %s", name, text ? text : "");
    return rc;
}

// Writes the message and returns the error code, so a caller can return this call directly.
int not_found(ged *gedp, const char *name) {
    zu_vls_printf(gedp->ged_result, "View not found - %s", name);
    return kError;
}

zview *find_view(ged *gedp, const char *name) { return zv_set_find_view(&gedp->ged_views, name); }

dm *view_dm(zview *v) { return static_cast<dm *>(v->gv_display); }

// A list of words as script text, with '%' doubled so that bind substitutes nothing in it.
std::string bind_words(std::initializer_list<std::string> words) {
    std::vector<const char *> argv;
    for (const std::string &w : words) argv.push_back(w.c_str());
    // Tcl_Merge does the quoting, so a name with spaces or braces stays one word when the script
    // is run.
    char *merged = Tcl_Merge(static_cast<int>(argv.size()), argv.data());
    std::string out;
    for (const char *p = merged; *p; ++p) {
        out += *p;
        if (*p == '%') out += '%';
    }
    Tcl_Free(merged);
    return out;
}

// The script travels as a single word of the bind command, so it is not parsed until the event
// fires.
int bind(Tcl_Interp *interp, const std::string &path, const char *event, const std::string &script) {
    return riravu::eval_words(interp, {"bind", path.c_str(), event, script.c_str()});
}

// Accepts null, so a view without a callback table can be passed. The table's contents are
// released before the separately allocated table itself.
void free_callback_table(zu_ptbl *t) {
    if (!t) return;
    zu_ptbl_free(t);
    zu_free(t, "callback stack");
}

}  // namespace

namespace riravu {

// Releases what to_new_view attached as binding data. A view without such data is left alone; the
// view itself and its display are not freed here.
void free_view_data(zview *v) {
    riravu_view_data *vd = view_data(v);
    if (!vd) return;
    // The framebuffer server is part of the block freed below, so open connections are closed
    // first; they would otherwise refer to freed memory.
    if (fbs_active(&vd->fbs)) fbs_close(&vd->fbs);
    fbs_set_interp(&vd->fbs, nullptr);
    zu_vls_free(&vd->gdv_callback);
    zu_vls_free(&vd->gdv_edit_motion_delta_callback);
    zu_free(vd, "riravu_view_data");
    // Leaves no pointer to the freed block behind in the view.
    v->gv_binding_data = nullptr;
}

// The default bindings of a view's window; 0, or 1 when the window has no path name.
int init_default_bindings(zview *v) {
    Tcl_Interp *interp = current_interp();
    dm *d = view_dm(v);
    zu_vls *pv = d ? dm_get_pathname(d) : nullptr;
    // Bindings need an interpreter and a window path. A view without a display, or with a display
    // that has no window, gets none and returns 1.
    if (!interp || !pv || !zu_vls_strlen(pv)) return 1;
    const std::string path = zu_vls_addr(pv);
    const std::string obj = current_name();
    const std::string vn = zu_vls_addr(&v->gv_name);
    // Builds a call of the object command with the given words and doubles the percent signs in
    // them. Event fields such as %x must be appended to the returned text, as they would otherwise
    // lose their meaning.
    auto cmd = [&](std::initializer_list<std::string> tail) {
        std::vector<std::string> w = {obj};
        w.insert(w.end(), tail.begin(), tail.end());
        std::vector<const char *> a;
        for (auto &s : w) a.push_back(s.c_str());
        char *m = Tcl_Merge(static_cast<int>(a.size()), a.data());
        std::string out;
        for (const char *p = m; *p; ++p) {
            out += *p;
            if (*p == '%') out += '%';
        }
        Tcl_Free(m);
        return out;
    };
    const std::string focus = bind_words({"focus", path});
    struct Row {
        const char *event;
        std::string script;
    };
    // The window events come first. "break" keeps Tk from running the scripts of the window's
    // later binding tags, and %c is the number of expose events still to come.
    std::vector<Row> rows = {
        {"<Configure>", cmd({"configure", vn}) + "; break"},
        {"<Enter>", focus + "; break"},
        {"<Expose>", cmd({"handle_expose", vn}) + " %c; break"},
    };
    for (const Row &r : rows)
        if (bind(interp, path, r.event, r.script) != TCL_OK) return 1;
    {
        // The window manager's delete protocol exists only for top-level windows.
        const std::string del = bind_words({obj, "delete_view", vn}) + "; break";
        // The command is built as a list object, so path and script are passed as finished words
        // and not parsed again.
        Tcl_Obj *c = Tcl_NewListObj(0, nullptr);
        // The reference keeps the list alive during the evaluation and is given back afterwards.
        Tcl_IncrRefCount(c);
        for (const char *w : {"wm", "protocol", path.c_str(), "WM_DELETE_WINDOW", del.c_str()})
            Tcl_ListObjAppendElement(nullptr, c, Tcl_NewStringObj(w, -1));
        (void)Tcl_EvalObjEx(interp, c, 0);
        Tcl_DecrRefCount(c);
        // For a window that is not top-level the wm command fails; clearing the result keeps that
        // message from reaching the caller.
        Tcl_ResetResult(interp);
    }
    // Shared by all release events below, so every drag mode ends the same way.
    const std::string idle = cmd({"idle_mode", vn});
    // A press with a modifier starts a mode and passes the pointer position from which the first
    // step is measured. Button and modifier releases both lead to idle_mode, so a drag also ends
    // when Control, Shift or Alt is let go before the button.
    rows = {
        {"<2>", cmd({"vslew", vn}) + " %x %y; " + focus + "; break"},
        {"<1>", cmd({"zoom", vn, "0.5"}) + "; " + focus + "; break"},
        {"<3>", cmd({"zoom", vn, "2.0"}) + "; " + focus + ";  break"},
        {"<4>", cmd({"zoom", vn, "1.1"}) + "; break"},
        {"<5>", cmd({"zoom", vn, "0.9"}) + "; break"},
        {"<MouseWheel>", "if {%D < 0} {" + cmd({"zoom", vn, "0.9"}) + "} else {" +
                             cmd({"zoom", vn, "1.1"}) + "}; break"},
        {"<ButtonRelease>", idle},
        {"<KeyRelease-Control_L>", idle},
        {"<KeyRelease-Control_R>", idle},
        {"<KeyRelease-Shift_L>", idle},
        {"<KeyRelease-Shift_R>", idle},
        {"<KeyRelease-Alt_L>", idle + "; break"},
        {"<KeyRelease-Alt_R>", idle + "; break"},
        {"<Control-ButtonRelease-1>", idle},
        {"<Control-ButtonPress-1>", cmd({"rotate_mode", vn}) + " %x %y"},
        {"<Control-ButtonPress-2>", cmd({"rotate_mode", vn}) + " %x %y"},
        {"<Control-ButtonPress-3>", cmd({"rotate_mode", vn}) + " %x %y"},
        {"<Shift-ButtonRelease-1>", idle},
        {"<Shift-ButtonPress-1>", cmd({"translate_mode", vn}) + " %x %y"},
        {"<Shift-ButtonPress-2>", cmd({"translate_mode", vn}) + " %x %y"},
        {"<Shift-ButtonPress-3>", cmd({"translate_mode", vn}) + " %x %y"},
        {"<Control-Shift-ButtonRelease-1>", idle},
        {"<Control-Shift-ButtonPress-1>", cmd({"scale_mode", vn}) + " %x %y"},
        {"<Control-Shift-ButtonPress-2>", cmd({"scale_mode", vn}) + " %x %y"},
        {"<Control-Shift-ButtonPress-3>", cmd({"scale_mode", vn}) + " %x %y"},
        {"<Control-Lock-ButtonRelease-1>", idle},
        {"<Control-Lock-ButtonPress-1>", cmd({"constrain_rmode", vn, "x"}) + " %x %y; break"},
        {"<Control-Lock-ButtonPress-2>", cmd({"constrain_rmode", vn, "y"}) + " %x %y; break"},
        {"<Control-Lock-ButtonPress-3>", cmd({"constrain_rmode", vn, "z"}) + " %x %y; break"},
        {"<Shift-Lock-ButtonRelease-1>", idle + "; break"},
        {"<Shift-Lock-ButtonPress-1>", cmd({"constrain_tmode", vn, "x"}) + " %x %y; break"},
        {"<Shift-Lock-ButtonPress-2>", cmd({"constrain_tmode", vn, "y"}) + " %x %y; break"},
        {"<Shift-Lock-ButtonPress-3>", cmd({"constrain_tmode", vn, "z"}) + " %x %y; break"},
        {"3", cmd({"aet", vn, "35", "25"}) + "; break"},
        {"4", cmd({"aet", vn, "45", "45"}) + "; break"},
        {"f", cmd({"aet", vn, "0", "0"}) + "; break"},
        {"F", cmd({"aet", vn, "0", "0"}) + "; break"},
        {"R", cmd({"aet", vn, "180", "0"}) + "; break"},
        {"r", cmd({"aet", vn, "270", "0"}) + "; break"},
        {"l", cmd({"aet", vn, "90", "0"}) + "; break"},
        {"L", cmd({"aet", vn, "90", "0"}) + "; break"},
        {"t", cmd({"aet", vn, "270", "90"}) + "; break"},
        {"T", cmd({"aet", vn, "270", "90"}) + "; break"},
        {"b", cmd({"aet", vn, "270", "-90"}) + "; break"},
        {"B", cmd({"aet", vn, "270", "-90"}) + "; break"},
        {"+", cmd({"zoom", vn, "2.0"}) + "; break"},
        {"=", cmd({"zoom", vn, "2.0"}) + "; break"},
        {"_", cmd({"zoom", vn, "0.5"}) + "; break"},
        {"-", cmd({"zoom", vn, "0.5"}) + "; break"},
        {"<Key-Left>", cmd({"rot", vn, "-v", "0", "1", "0"}) + "; break"},
        {"<Key-Right>", cmd({"rot", vn, "-v", "0", "-1", "0"}) + "; break"},
        {"<Key-Up>", cmd({"rot", vn, "-v", "1", "0", "0"}) + "; break"},
        {"<Key-Down>", cmd({"rot", vn, "-v", "-1", "0", "0"}) + "; break"},
    };
    // The first binding that fails stops the loop with 1; those installed before it stay in place.
    for (const Row &r : rows)
        if (bind(interp, path, r.event, r.script) != TCL_OK) return 1;
    Tcl_ResetResult(interp);
    return 0;
}

}  // namespace riravu

namespace {

// Accepts any arguments and succeeds; to_new_view registers it under the window's path name.
int noop_cmd(ClientData, Tcl_Interp *, int, const char **) { return TCL_OK; }

// The data pointer is the view that to_new_view stored in fbs_clientData, so framebuffer output
// redraws the view it belongs to.
void view_fbs_callback(void *data) { riravu::refresh_view(static_cast<zview *>(data)); }

}  // namespace

extern "C" {

int to_new_view(ged *gedp, int argc, const char *argv[], to_ged_func_t, const char *usage_text,
                int) {
    // Without a ged there is no result string to write to, so this message goes to the log.
    if (!gedp) {
        zu_log("A database is not open!\n");
        return kError;
    }
    zu_vls_trunc(gedp->ged_result, 0);
    if (!gedp->dbip) {
        zu_vls_printf(gedp->ged_result, "A database is not open!");
        return kError;
    }
    // The command word alone asks for help. A name without a display type is an error, because
    // argv[2] is read next.
    if (argc == 1) return usage(gedp, argv[0], usage_text, kHelp);
    if (argc == 2) return usage(gedp, argv[0], usage_text, kError);
    const char *type = argv[2];
    static const char *const kTypes[] = {"qt", "wgl", "ogl", "tkrarizi", "tk", "nu"};
    // A type starting with x or X is accepted whatever follows; the others must match a name
    // exactly, so "ogl" passes and "ogl2" does not.
    bool ok = type[0] == 'x' || type[0] == 'X';
    for (const char *t : kTypes) ok = ok || std::strcmp(type, t) == 0;
    if (!ok) {
        zu_vls_printf(gedp->ged_result,
                      "ERROR:  Requisite display manager is not available.\nZarvik may need to be "
                      "recompiled with support for:  %s\nRun 'fbhelp' for a list of available "
                      "display managers.\n",
                      type);
        return kError;
    }
    Tcl_Interp *interp = riravu::current_interp();
    zview *v = nullptr;
    bool reused = false;
    // A current view that has no binding data yet is taken over in place of a new one. The reused
    // flag then keeps it from being freed on failure or registered a second time.
    if (gedp->ged_current_view && !view_data(gedp->ged_current_view)) {
        v = gedp->ged_current_view;
        reused = true;
    } else {
        v = static_cast<zview *>(zu_calloc(1, sizeof(zview), "zview"));
    }
    // Created before the display opens but attached to the view only after that succeeds, so the
    // failure path can free it without touching the view.
    auto *cbs = static_cast<zu_ptbl *>(zu_calloc(1, sizeof(zu_ptbl), "callback stack"));
    zu_ptbl_init(cbs, 8, "callback stack");

    // The type is left out, since dm_open gets it separately, and the name follows -n: "new_view
    // v1 ogl a b" is passed on as "new_view -n v1 a b".
    std::vector<const char *> av = {argv[0], "-n", argv[1]};
    for (int i = 3; i < argc; ++i) av.push_back(argv[i]);
    av.push_back(nullptr);
    dm *d = dm_open(v, interp, type, static_cast<int>(av.size()) - 1, av.data());
    // On failure only what this call allocated is freed; a reused view keeps its earlier state.
    if (!d) {
        free_callback_table(cbs);
        if (!reused) zu_free(v, "zview");
        zu_vls_printf(gedp->ged_result, "Failed to create %s\n", argv[1]);
        return kError;
    }
    if (!reused) {
        zv_init(v, &gedp->ged_views);
    }
    zu_vls_strcpy(&v->gv_name, argv[1]);
    v->gv_display = d;
    auto *vd = static_cast<riravu_view_data *>(zu_calloc(1, sizeof(riravu_view_data),
                                                         "riravu_view_data"));
    // The current object's context is preferred; without such an object the ged passed in is used.
    vd->context = riravu_current_obj ? riravu_current_obj->context : gedp;
    zu_vls_init(&vd->gdv_callback);
    zu_vls_init(&vd->gdv_edit_motion_delta_callback);
    v->gv_binding_data = vd;
    // A reused view may already have a table, which is freed before the new one takes its place.
    free_callback_table(v->gv_callback_stack);
    v->gv_callback_stack = cbs;
    // A new view enters both the set searched by name and the table of owned views. A reused one
    // is not added here, which avoids a second entry.
    if (!reused) {
        zv_set_add_view(&gedp->ged_views, v);
        zu_ptbl_ins(&gedp->ged_owned_views, v);
    }
    if (v->gv_settings) {
        v->gv_settings->curve_scale = 1.0;
        v->gv_settings->point_scale = 1.0;
    }
    // Descriptor and port start at -1 because the zero from the allocation is a valid descriptor
    // number. The listener points back into the same block, so that block must not be moved.
    vd->fbs.fbs_listener.fbsl_fd = -1;
    vd->fbs.fbs_listener.fbsl_port = -1;
    vd->fbs.fbs_listener.fbsl_fbsp = &vd->fbs;
    vd->fbs.fbs_callback = view_fbs_callback;
    vd->fbs.fbs_clientData = v;
    riravu::fbs_set_interp(&vd->fbs, interp);
    vd->fbs.fbs_fb = dm_get_fb(d);
    // A missing framebuffer is reported but does not undo the view; creation goes on.
    if (!vd->fbs.fbs_fb && interp)
        Tcl_AppendResult(interp, "openfb: failed to allocate framebuffer memory\n",
                         static_cast<char *>(nullptr));
    (void)riravu::init_default_bindings(v);
    zu_vls *pv = dm_get_pathname(d);
    // Sent after the bindings are in place, so the configure script runs for the window's first
    // size. Only then is the view fitted with autoview.
    if (interp && pv && zu_vls_strlen(pv)) {
        const std::string path = zu_vls_addr(pv);
        (void)riravu::eval_words(interp, {"event", "generate", path.c_str(), "<Configure>"});
        const std::string obj = riravu::current_name();
        (void)riravu::eval_words(interp, {obj.c_str(), "autoview", argv[1]});
        Tcl_ResetResult(interp);
        // Takes over the command named after the window path, so scripts that call the path get an
        // empty success from noop_cmd.
        Tcl_CreateCommand(interp, path.c_str(), noop_cmd, v, nullptr);
    }
    // An existing current view is kept, so creating further views does not switch away from it.
    if (!gedp->ged_current_view) gedp->ged_current_view = v;
    // The commands run above may have written to the result, so it is cleared and holds only the
    // new view's name.
    zu_vls_trunc(gedp->ged_result, 0);
    zu_vls_printf(gedp->ged_result, "%s", argv[1]);
    return GED_OK;
}

}  // extern "C"
