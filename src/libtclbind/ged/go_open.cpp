// The geometry object: a command context with its database and views as a Tcl command, its
// registration, creation, dispatch and destruction, and the callbacks through which the command
// library prints, refreshes and builds display lists.

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "go_private.h"
#include <display/dm.h>
#include <geocmd/display_list.h>
#include <zu/bomb.h>
#include <zu/hash.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zv/scene_obj.h>
#include <zv/view_set.h>

extern "C" {
// Head of the list of open geometry objects. It holds no object of its own: Ged_Init zeroes it and
// links it to itself, and walks such as the one in to_open_tcl start from its links.
struct riravu_obj riravu_obj_list;
// Set by go_dispatch and cleared by go_destroy when the object it names goes away. It stays set
// after a subcommand returns, so a callback that fires later still finds the last object used.
struct riravu_obj *riravu_current_obj = nullptr;
}

namespace riravu {

Tcl_Interp *current_interp() { return riravu_current_obj ? riravu_current_obj->interp : nullptr; }

std::string current_name() {
    if (!riravu_current_obj || !riravu_current_obj->context) return {};
    return zu_vls_addr(&riravu_current_obj->context->ged_name);
}

// Leaves the script's own result or error message in the interpreter for the caller to read. With
// prefix "puts" and the extra word "a b" the script becomes "puts {a b}", so spaces, brackets and
// dollar signs in an extra word are not evaluated.
int eval_prefix(Tcl_Interp *interp, const char *prefix, std::initializer_list<std::string> extra) {
    // The prefix is the caller's own script; every extra word goes in as one list element.
    Tcl_Obj *words = Tcl_NewListObj(0, nullptr);
    // Tcl_GetString returns text owned by the list object, so this reference is held until the
    // text has been copied into the script.
    Tcl_IncrRefCount(words);
    for (const std::string &w : extra)
        Tcl_ListObjAppendElement(nullptr, words, Tcl_NewStringObj(w.c_str(), -1));
    std::string script = prefix;
    script += " ";
    script += Tcl_GetString(words);
    Tcl_DecrRefCount(words);
    return Tcl_Eval(interp, script.c_str());
}

}  // namespace riravu

namespace {

using riravu::ged_data;
using riravu::view_data;

// Both tables end with a row whose name is null. Each name gets a space before it, and one newline
// closes the list.
bool names_dumped_into(Tcl_DString *ds) {
    for (to_cmdtab *row = to_ged_cmds; row->name; ++row) {
        Tcl_DStringAppend(ds, " ", 1);
        Tcl_DStringAppend(ds, row->name, -1);
    }
    for (to_cmdtab *row = to_cmds; row->name; ++row) {
        Tcl_DStringAppend(ds, " ", 1);
        Tcl_DStringAppend(ds, row->name, -1);
    }
    Tcl_DStringAppend(ds, "\n", 1);
    return true;
}

// ---- Context callbacks ----

void output_cb(ged *gedp, char *text) {
    // With no current object there is nowhere to print, so the text is dropped.
    Tcl_Interp *interp = riravu::current_interp();
    if (!interp || !text) return;
    const char *script = gedp && gedp->ged_output_script && gedp->ged_output_script[0]
                             ? gedp->ged_output_script
                             : "puts";
    // The print script runs in the middle of a subcommand. Saving the result keeps the script's
    // own result, or its error, from replacing what the interpreter held before.
    Tcl_SavedResult saved;
    Tcl_SaveResult(interp, &saved);
    (void)riravu::eval_prefix(interp, script, {text});
    Tcl_RestoreResult(interp, &saved);
}

void refresh_cb(void *data) { riravu::refresh_view(static_cast<zview *>(data)); }

unsigned char *obj_rgb(zv_scene_obj *s) { return s->color; }

// A settings pointer, when set, wins over the object's local settings.
zv_obj_settings *obj_settings(zv_scene_obj *s) {
    return s->settings ? s->settings : &s->local_settings;
}

// Compiles one scene object into a display list on each viewable display. The object has a single
// dlist field, so the number is generated on the first such display and reused on the others. With
// no viewable display the field keeps its old value.
void create_vlist_obj_cb(void *ctx, zv_scene_obj *s) {
    auto *gedp = static_cast<ged *>(ctx);
    riravu_ged_data *gd = ged_data(gedp);
    if (!gd || !gd->dlist_on || !s) return;
    bool first = true;
    zu_ptbl *views = zv_set_views(&gedp->ged_views);
    for (int64_t i = 0; views && i < views->count; ++i) {
        auto *v = static_cast<zview *>(ZU_PTBL_GET(views, i));
        auto *d = static_cast<dm *>(v ? v->gv_display : nullptr);
        if (!d || !riravu::is_viewable(v)) continue;
        // The list calls below act on this display, so it is made current before a number is
        // generated or a list begun.
        dm_make_current(d);
        if (first) {
            s->dlist = dm_gen_dlists(d, 1);
            first = false;
        }
        dm_begin_dlist(d, static_cast<unsigned int>(s->dlist));
        const unsigned char *c = obj_rgb(s);
        dm_set_fg(d, c[0], c[1], c[2], 0, obj_settings(s)->transparency);
        auto *vl = reinterpret_cast<zv_vlist *>(&s->vlist);
        if (obj_settings(s)->draw_mode == 4)
            dm_draw_vlist_hidden_line(d, vl);
        else
            dm_draw_vlist(d, vl);
        dm_end_dlist(d);
    }
}

void create_vlist_dl_cb(void *ctx, display_list *dl) {
    if (!dl) return;
    zv_scene_obj *s;
    ZU_LIST_FOR(s, zv_scene_obj, &dl->dl_head_scene_obj) create_vlist_obj_cb(ctx, s);
}

// Uses the same conditions as the building callback: nothing happens with dlist_on off, and a view
// without a display or a mapped window is passed over.
void destroy_vlist_cb(void *ctx, unsigned int first, int count) {
    auto *gedp = static_cast<ged *>(ctx);
    riravu_ged_data *gd = ged_data(gedp);
    if (!gd || !gd->dlist_on) return;
    zu_ptbl *views = zv_set_views(&gedp->ged_views);
    for (int64_t i = 0; views && i < views->count; ++i) {
        auto *v = static_cast<zview *>(ZU_PTBL_GET(views, i));
        auto *d = static_cast<dm *>(v ? v->gv_display : nullptr);
        if (!d || !riravu::is_viewable(v)) continue;
        dm_make_current(d);
        dm_free_dlists(d, first, count);
    }
}

// The callback receives no context, so the script comes from the current object. The aborted value
// is added as the last word: script "done" with 1 evaluates "done 1".
void rt_end_cb(int aborted) {
    if (!riravu_current_obj) return;
    riravu_ged_data *gd = ged_data(riravu_current_obj->context);
    if (!gd || zu_vls_strlen(&gd->go_rt_end_callback) == 0) return;
    // A nested call is only logged and still runs. The depth counter is raised around the
    // evaluation so that a script which leads back here can be noticed.
    if (gd->rt_end_depth > 0) zu_log("Warning - recursive go_rt_end_callback call\n");
    gd->rt_end_depth++;
    (void)riravu::eval_prefix(riravu_current_obj->interp, zu_vls_addr(&gd->go_rt_end_callback),
                              {std::to_string(aborted)});
    gd->rt_end_depth--;
}

// ---- Dispatch ----

int go_dispatch(ClientData cd, Tcl_Interp *interp, int argc, const char **argv) {
    auto *top = static_cast<riravu_obj *>(cd);
    Tcl_DString ds;
    Tcl_DStringInit(&ds);
    if (argc < 2) {
        Tcl_DStringAppend(&ds, "subcommand not specified; must be one of: ", -1);
        names_dumped_into(&ds);
        Tcl_DStringResult(interp, &ds);
        return TCL_ERROR;
    }
    // Set before the lookup because output_cb and rt_end_cb reach the interpreter through this
    // pointer while the wrapper runs.
    riravu_current_obj = top;
    to_cmdtab *row = nullptr;
    // This table is searched first, so a name present in both tables resolves to its row here. The
    // second loop does nothing once a row is found.
    for (to_cmdtab *r = to_cmds; r->name && !row; ++r)
        if (std::strcmp(r->name, argv[1]) == 0) row = r;
    for (to_cmdtab *r = to_ged_cmds; r->name && !row; ++r)
        if (std::strcmp(r->name, argv[1]) == 0) row = r;
    if (!row) {
        Tcl_DStringAppend(&ds, "unknown subcommand: ", -1);
        Tcl_DStringAppend(&ds, argv[1], -1);
        Tcl_DStringAppend(&ds, "; must be one of: ", -1);
        names_dumped_into(&ds);
        Tcl_DStringResult(interp, &ds);
        return TCL_ERROR;
    }
    ged *gedp = top->context;
    // The object's own name is dropped: "g draw x" reaches the wrapper as argc 2 with argv[0]
    // "draw".
    const int ret = row->wrapper(gedp, argc - 1, argv + 1, row->func, row->usage, row->max_args);
    Tcl_DStringAppend(&ds, zu_vls_addr(gedp->ged_result), -1);
    Tcl_DStringResult(interp, &ds);
    // Only the GED_ERROR bit makes a Tcl error; the text of the context's result is handed over in
    // either case.
    return (ret & GED_ERROR) ? TCL_ERROR : TCL_OK;
}

// Tcl runs this when the object's command is deleted, which includes go_open reusing the name. The
// context is needed to reach the views, the binding data and the I/O data, so it is closed after
// them, and the object itself is freed last.
void go_destroy(ClientData cd) {
    auto *top = static_cast<riravu_obj *>(cd);
    if (!top) {
        // The check of a null object, without forming a member address of it.
        zu_log("ZU_ASSERT(%s) failure in file %s, line %d\n", "(void *)(&top->l) != (void *)NULL",
               __FILE__, __LINE__);
        zu_bomb("ZU_ASSERT FAILED\n");
    }
    // Unlinked first, so that a go_open listing can't reach a half-destroyed object.
    zu_list_dequeue(&top->l);
    // Callbacks that fire during the rest of the teardown then see no current object and return
    // early.
    if (riravu_current_obj == top) riravu_current_obj = nullptr;
    ged *gedp = top->context;
    zu_ptbl *views = zv_set_views(&gedp->ged_views);
    for (int64_t i = 0; views && i < views->count; ++i) {
        auto *v = static_cast<zview *>(ZU_PTBL_GET(views, i));
        if (!v) continue;
        if (auto *d = static_cast<dm *>(v->gv_display)) {
            zu_vls *path = dm_get_pathname(d);
            // The path name is read from the display, so the window's command is deleted while the
            // display is still open.
            if (path && zu_vls_strlen(path)) Tcl_DeleteCommand(top->interp, zu_vls_addr(path));
            dm_close(d);
            v->gv_display = nullptr;
        }
        riravu::free_view_data(v);
    }
    if (riravu_ged_data *gd = ged_data(gedp)) {
        zu_vls_free(&gd->more_args_callback);
        zu_vls_free(&gd->go_rt_end_callback);
        if (gd->edited_paths) {
            // The values are allocations of their own and are freed one by one before the table
            // that leads to them.
            for (zu_hash_entry *e = zu_hash_next(gd->edited_paths, nullptr); e;
                 e = zu_hash_next(gd->edited_paths, e))
                zu_free(zu_hash_value(e, nullptr), "path_edit_params");
            zu_hash_destroy(gd->edited_paths);
        }
        // Each label string is released before the array that holds them.
        for (int i = 0; i < gd->prim_label_count; ++i) zu_vls_free(&gd->prim_labels[i]);
        if (gd->prim_labels) zu_free(gd->prim_labels, "prim_labels");
        zu_free(gd, "riravu_ged_data");
        gedp->ged_app_ctx = nullptr;
    }
    riravu_destroy_io_data(static_cast<riravu_io_data *>(gedp->ged_io_data));
    gedp->ged_io_data = nullptr;
    ged_close(gedp);
    zu_free(top, "riravu_obj");
}

// With no arguments it lists the open objects' names, each followed by a space. Otherwise it opens
// a database, wires the callbacks and registers a command under the new name, whose client data is
// the new object.
int to_open_tcl(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc == 1) {
        riravu_obj *o;
        ZU_LIST_FOR(o, riravu_obj, &riravu_obj_list.l)
        Tcl_AppendResult(interp, zu_vls_addr(&o->context->ged_name), " ",
                         static_cast<char *>(nullptr));
        return TCL_OK;
    }
    if (argc != 3 && argc != 4) {
        Tcl_AppendResult(interp,
                         "\t\tUsage: go_open\n\t\tgo_open newprocname file filename\n"
                         "\t\tgo_open newprocname disk $dbip\n"
                         "\t\tgo_open newprocname disk_append $dbip\n"
                         "\t\tgo_open newprocname inmem $dbip\n"
                         "\t\tgo_open newprocname inmem_append $dbip\n"
                         "\t\tgo_open newprocname db filename\n"
                         "\t\tgo_open newprocname filename\n",
                         static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    // An object already using this name is destroyed in full here, so its database is closed
    // before the new one opens. It is gone even when the open below fails.
    Tcl_DeleteCommand(interp, argv[1]);
    // The three-word form opens the file as "db" does.
    const char *type = argc == 4 ? argv[2] : "db";
    // "go_open g model.g" gives type "db" and target "model.g"; "go_open g inmem $dbip" gives type
    // "inmem" and the pointer text as target.
    const char *target = argc == 4 ? argv[3] : argv[2];
    ged *gedp = ged_open(type, target, 0);
    if (!gedp) {
        Tcl_AppendResult(interp, "Unable to open geometry database: ", target,
                         static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    gedp->ged_interp = interp;
    riravu_io_data *io = riravu_create_io_data();
    io->interp = interp;
    io->watch_mask = TCL_READABLE;
    gedp->ged_io_data = io;
    gedp->ged_create_io_handler = riravu_create_io_handler;
    gedp->ged_delete_io_handler = riravu_delete_io_handler;

    auto *obj = static_cast<riravu_obj *>(zu_calloc(1, sizeof(riravu_obj), "riravu_obj"));
    obj->context = gedp;
    obj->interp = interp;
    gedp->ged_output_handler = output_cb;
    gedp->ged_refresh_handler = refresh_cb;
    gedp->ged_create_vlist_scene_obj_callback = create_vlist_obj_cb;
    gedp->ged_create_vlist_callback = create_vlist_dl_cb;
    gedp->ged_destroy_vlist_callback = destroy_vlist_cb;
    // This pointer comes back as the first argument of the three display list callbacks, which
    // cast it to a ged.
    gedp->ged_vlist_ctx = gedp;
    ged_dl_notify_func_set(gedp, rt_end_cb);
    // Zeroed memory matters here: dlist_on starts off, the callback depth starts at 0, and the
    // label array is null with a count of 0, as go_destroy expects when no labels were made.
    auto *gd = static_cast<riravu_ged_data *>(zu_calloc(1, sizeof(riravu_ged_data),
                                                        "riravu_ged_data"));
    gd->context = gedp;
    zu_vls_init(&gd->more_args_callback);
    zu_vls_init(&gd->go_rt_end_callback);
    gd->edited_paths = zu_hash_create(0);
    // Zeroed memory would leave refreshing off, so it is switched on explicitly.
    gd->refresh_on = 1;
    gedp->ged_app_ctx = gd;

    zu_vls_strcpy(&gedp->ged_name, argv[1]);
    // The new object goes to the head of the list, whose links must be there.
    riravu_obj *top = &riravu_obj_list;
    // Ged_Init makes these links, so it must have run before any object is opened.
    ZU_ASSERT((void *)((&top->l)->forw) != (void *)NULL);
    zu_list_append(&top->l, &obj->l);
    // From here the command owns the object: deleting the command, by whatever route, calls
    // go_destroy with it.
    Tcl_CreateCommand(interp, argv[1], go_dispatch, obj, go_destroy);
    // TCL_VOLATILE makes Tcl copy the name, since argv does not outlive this call.
    Tcl_SetResult(interp, const_cast<char *>(argv[1]), TCL_VOLATILE);
    return TCL_OK;
}

}  // namespace

extern "C" {

int Ged_Init(Tcl_Interp *interp) {
    // A second call must stop here, because the reset of the list head below would lose every
    // object already open.
    if (riravu::riravu_initialised) return TCL_OK;
    riravu::riravu_initialised = 1;
    Tcl_SavedResult saved;
    Tcl_SaveResult(interp, &saved);
    Tcl_SetVar2(interp, "zarvik_version", nullptr, "7.44.0", TCL_GLOBAL_ONLY | TCL_LIST_ELEMENT);
    Tcl_RestoreResult(interp, &saved);
    std::memset(&riravu_obj_list, 0, sizeof riravu_obj_list);
    ZU_LIST_INIT(&riravu_obj_list.l);
    Tcl_CreateCommand(interp, "go_open", to_open_tcl, nullptr, nullptr);
    Tcl_CreateCommand(interp, "dm_list", riravu::dm_list_tcl, nullptr, nullptr);
    return TCL_OK;
}

// Replaces the buffer's contents with the script's result, or with its error message when the
// returned code is not TCL_OK, and leaves the interpreter's result empty.
int go_run_tclscript(Tcl_Interp *interp, const char *script, struct zu_vls *result) {
    zu_vls_trunc(result, 0);
    const int rc = Tcl_Eval(interp, script);
    // The "%s" format keeps percent signs in the script's result from being read as conversions.
    zu_vls_printf(result, "%s", Tcl_GetStringResult(interp));
    Tcl_ResetResult(interp);
    return rc;
}

}  // extern "C"
