// The command context: creation, defaults and release, opening a database into a new context,
// callback registrations, display-manager contexts, the guarded host callbacks and the ending
// of child processes.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <display/fb_server.h>
#include <geocmd/ged.h>
#include <geocmd/plugin.h>
#include <geocmd/util.h>
#include <tracer/db.h>
#include <tracer/edit.h>
#include <tracer/wdb.h>
#include <zu/file.h>
#include <zu/hook.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/process.h>
#include <zu/str.h>
#include <geocmd/dbi_state.h>
#include <zv/lod.h>
#include <zv/scene_obj.h>
#include <zv/view.h>
#include <zv/view_set.h>
#include <zv/vlist.h>

#include "ged_display_cmds_private.h"
#include "ged_private.h"
#include "ged_draw_cmds_private.h"
#include "ged_release_private.h"

// ---- Databases the library holds ----
//
// ged_open with a type word other than "db" or "file" reads a database address from text.
// Such an address is accepted only when it is null or names a database that this library
// opened and still holds; any other address is refused and never dereferenced. The table
// below records those databases.

namespace {

std::mutex &held_dbs_lock() {
    static std::mutex m;
    return m;
}

// Each database with the number of uses the library holds on it.
std::unordered_map<const db_i *, int> &held_dbs() {
    static auto *held = new std::unordered_map<const db_i *, int>;  // lives for the process
    return *held;
}

}  // namespace

void _ged_dbip_hold(struct db_i *dbip) {
    if (!dbip) return;
    std::lock_guard<std::mutex> guard(held_dbs_lock());  // guards the held-database table
    held_dbs()[dbip]++;
}

void _ged_dbip_release(struct db_i *dbip) {
    if (!dbip) return;
    std::lock_guard<std::mutex> guard(held_dbs_lock());
    auto it = held_dbs().find(dbip);
    if (it != held_dbs().end() && --it->second <= 0) held_dbs().erase(it);
}

bool _ged_dbip_held(const struct db_i *dbip) {
    std::lock_guard<std::mutex> guard(held_dbs_lock());
    return held_dbs().count(dbip) != 0;
}

struct db_i *_ged_open_dbip(const char *filename, int existing_only) {
    if (!filename) return nullptr;
    struct db_i *dbip = db_open(filename, "rw");
    if (!dbip) dbip = db_open(filename, "r");
    if (dbip) {
        if (db_dirbuild(dbip) < 0) {
            db_close(dbip);
            zu_log("_ged_open_dbip: db_dirbuild failed on database file %s", filename);
            return nullptr;
        }
        _ged_dbip_hold(dbip);
        return dbip;
    }
    if (zu_file_exists(filename, nullptr) && !zu_file_readable(filename)) {
        zu_log("_ged_open_dbip: %s is not readable", filename);
        return nullptr;
    }
    if (existing_only) return nullptr;
    dbip = db_create(filename, 5);
    if (!dbip) {
        zu_log("_ged_open_dbip: failed to create %s\n", filename);
        return nullptr;
    }
    _ged_dbip_hold(dbip);
    return dbip;
}

void _ged_close_dbip(struct ged *gedp) {
    if (gedp->dbip) {
        _ged_dbip_release(gedp->dbip);
        db_close(gedp->dbip);
        gedp->dbip = nullptr;
    }
    if (gedp->ged_lod_ctx) {
        zv_mesh_lod_context_destroy(gedp->ged_lod_ctx);
        gedp->ged_lod_ctx = nullptr;
    }
}

// ---- Creation and release ----

extern "C" struct ged *ged_create(void) {
    struct ged *gedp = static_cast<struct ged *>(zu_calloc(1, sizeof(struct ged), "struct ged"));
    ged_init(gedp);
    return gedp;
}

extern "C" void ged_init(struct ged *gedp) {
    if (!gedp) return;

    // Private part.
    auto *impl = static_cast<ged_impl *>(zu_calloc(1, sizeof(ged_impl), "ged_impl"));
    impl->magic = GED_MAGIC;
    impl->tables = new ged_context_tables;
    gedp->i = impl;

    // Database, name and views.
    gedp->dbip = nullptr;
    gedp->ged_app_ctx = nullptr;
    zu_vls_init(&gedp->ged_name);
    zv_set_init(&gedp->ged_views);
    zu_ptbl_init(&gedp->ged_owned_views, 8, "ged_owned_views");

    auto *view = static_cast<struct zview *>(zu_calloc(1, sizeof(struct zview), "zview"));
    zv_init(view, &gedp->ged_views);
    zu_vls_sprintf(&view->gv_name, "default");
    zv_set_add_view(&gedp->ged_views, view);
    zu_ptbl_ins(&gedp->ged_owned_views, view);
    gedp->ged_current_view = view;

    // Framebuffer server record, not listening.
    gedp->ged_zurodo = static_cast<struct zurodo_obj *>(
        zu_calloc(1, sizeof(struct zurodo_obj), "zurodo_obj"));
    gedp->ged_zurodo->fbs_listener.fbsl_fd = -1;
    gedp->ged_zurodo->fbs_listener.fbsl_port = -1;

    // Drawing record with empty list rings and the query-ray defaults.
    auto *gdp = static_cast<ged_drawable *>(zu_calloc(1, sizeof(ged_drawable), "ged_drawable"));
    gdp->gd_headDisplay = static_cast<zu_list *>(zu_malloc(sizeof(zu_list), "gd_headDisplay"));
    ZU_LIST_INIT(gdp->gd_headDisplay);
    gdp->gd_headVDraw = static_cast<zu_list *>(zu_malloc(sizeof(zu_list), "gd_headVDraw"));
    ZU_LIST_INIT(gdp->gd_headVDraw);
    qray_init(gdp);
    impl->ged_gdp = gdp;

    // Text channels, result lines, children and the callback counters.
    gedp->ged_log = zu_vls_vlsinit();
    gedp->ged_result_lines =
        static_cast<ged_results *>(zu_calloc(1, sizeof(ged_results), "ged_results"));
    gedp->ged_result_lines->results_tbl =
        static_cast<zu_ptbl *>(zu_calloc(1, sizeof(zu_ptbl), "results_tbl"));
    zu_ptbl_init(gedp->ged_result_lines->results_tbl, 8, "results_tbl");
    gedp->ged_result_lines->ret = 1;
    zu_ptbl_init(&gedp->ged_subprocesses, 8, "ged_subprocesses");
    gedp->ged_result = zu_vls_vlsinit();
    gedp->ged_cb_state = static_cast<ged_callback_state *>(
        zu_calloc(1, sizeof(ged_callback_state), "ged_callback_state"));

    // Hooks and settings.
    gedp->ged_refresh_handler = nullptr;
    gedp->ged_refresh_clientdata = nullptr;
    gedp->ged_output_handler = nullptr;
    gedp->ged_create_vlist_scene_obj_callback = nullptr;
    gedp->ged_create_vlist_callback = nullptr;
    gedp->ged_destroy_vlist_callback = nullptr;
    gedp->ged_create_io_handler = nullptr;
    gedp->ged_delete_io_handler = nullptr;
    gedp->ged_io_data = nullptr;
    gedp->ged_editor_opt_count = 0;
    gedp->ged_editor_opts = nullptr;
    gedp->ged_editor[0] = '\0';
    gedp->ged_terminal[0] = '\0';
    gedp->ged_output_script = nullptr;
    gedp->ged_internal_call = 0;
    gedp->ged_no_callbacks = 0;
    gedp->dbi_state = nullptr;
    gedp->ged_interp = nullptr;
    gedp->ged_new_draw = 0;
    zu_ptbl_init(&gedp->ged_editor_args, 8, "ged_editor_args");
    zu_ptbl_init(&gedp->ged_terminal_args, 8, "ged_terminal_args");
    zu_ptbl_init(&gedp->ged_saved_rt_args, 8, "ged_saved_rt_args");
}

// The log command captures zu_log output into ged_log through this hook, registered with the
// context's log string as its client data.
int _ged_log_hook(void *clientdata, void *data) {
    auto *log = static_cast<struct zu_vls *>(clientdata);
    const char *text = static_cast<const char *>(data);
    if (!log || !text) return 0;
    zu_vls_strcat(log, text);
    return static_cast<int>(std::strlen(text));
}

namespace {

// A context released while the log hook is still registered on its log string would leave the
// hook writing into freed memory, so ged_free removes every such registration first.
void remove_log_hooks(struct zu_vls *log) {
    struct zu_hook_list hooks = {0, 0, nullptr};
    zu_log_hook_save_all(&hooks);
    for (size_t k = 0; k < hooks.size; k++) {
        if (hooks.hooks[k].function == _ged_log_hook && hooks.hooks[k].client_data == log)
            zu_log_delete_hook(_ged_log_hook, log);
    }
    zu_hook_delete_all(&hooks);
}

// Puts every scene object of a table back on its free list, last first; the table is left
// empty. The objects leave their tables together (one by one, each would scan the table).
void put_back_objects(struct zu_ptbl *t) {
    if (!t || t->l.magic != ZU_PTBL_MAGIC) return;
    {
        ReleaseBatch batch;
        for (int64_t k = t->count; k-- > 0;)
            release_scene_obj(static_cast<struct zv_scene_obj *>(ZU_PTBL_GET(t, k)));
    }
    zu_ptbl_reset(t);
}

}  // namespace

extern "C" void ged_free(struct ged *gedp) {
    if (!gedp) return;

    zu_vls_free(&gedp->ged_name);
    gedp->ged_current_view = nullptr;

    // Drawn objects, before the view set that keeps their free list goes.
    _ged_dl_free_all(gedp);

    // Scene objects still in the views' tables (overlays, plots and other drawings of the newer
    // drawing path) go back to their free lists while every view is alive, so that releasing
    // the views and the set releases them too.
    if (gedp->ged_views.i) {
        put_back_objects(&gedp->ged_views.i->shared_view_objs);
        put_back_objects(&gedp->ged_views.i->shared_db_objs);
    }
    for (int64_t k = 0; k < gedp->ged_owned_views.count; k++) {
        auto *v = static_cast<struct zview *>(ZU_PTBL_GET(&gedp->ged_owned_views, k));
        if (!v) continue;
        put_back_objects(v->gv_objs.view_objs);
        put_back_objects(v->gv_objs.db_objs);
    }

    // Views.
    for (int64_t k = 0; k < gedp->ged_owned_views.count; k++) {
        auto *v = static_cast<struct zview *>(ZU_PTBL_GET(&gedp->ged_owned_views, k));
        if (!v) continue;
        zv_free(v);
        zu_free(v, "zview");
    }
    zu_ptbl_free(&gedp->ged_owned_views);
    // Released scene objects leave their vector-list chunks on the set's free list, which
    // freeing the set does not touch: nobody could take them from it afterwards.
    if (gedp->ged_views.i) zv_vlist_cleanup(&gedp->ged_views.i->vlfree);
    zv_set_free(&gedp->ged_views);

    // Drawing record.
    ged_impl *impl = gedp->i;
    if (impl && impl->ged_gdp) {
        ged_drawable *gdp = impl->ged_gdp;
        zu_free(gdp->gd_headDisplay, "gd_headDisplay");
        ged_vdraw_free_curves(gdp);
        zu_free(gdp->gd_headVDraw, "gd_headVDraw");
        qray_free(gdp);
        zu_free(gdp, "ged_drawable");
        impl->ged_gdp = nullptr;
    }

    // Text channels, result lines, counters and tables.
    if (gedp->ged_log) {
        remove_log_hooks(gedp->ged_log);
        zu_vls_vlsfree(gedp->ged_log);
        gedp->ged_log = nullptr;
    }
    if (gedp->ged_result_lines) {
        ged_results_free(gedp->ged_result_lines);
        zu_free(gedp->ged_result_lines, "ged_results");
        gedp->ged_result_lines = nullptr;
    }
    if (gedp->ged_result) {
        zu_vls_vlsfree(gedp->ged_result);
        gedp->ged_result = nullptr;
    }
    zu_free(gedp->ged_cb_state, "ged_callback_state");
    gedp->ged_cb_state = nullptr;
    fbs_close(gedp->ged_zurodo);
    zu_free(gedp->ged_zurodo, "zurodo_obj");
    gedp->ged_zurodo = nullptr;
    if (gedp->ged_output_script) {
        zu_free(gedp->ged_output_script, "ged_output_script");
        gedp->ged_output_script = nullptr;
    }
    _ged_selections_free(gedp);
    zu_ptbl_free(&gedp->ged_subprocesses);
    zu_ptbl_free(&gedp->ged_editor_args);
    zu_ptbl_free(&gedp->ged_terminal_args);
    zu_ptbl_free(&gedp->ged_saved_rt_args);

    // Buffered edits, the tables and the private part.
    if (impl) {
        if (impl->tables) {
            for (auto &entry : impl->tables->edit_buffers) {
                if (entry.second.edit) rt_edit_destroy(entry.second.edit);
                if (entry.second.path.magic == DB_FULL_PATH_MAGIC)
                    db_free_full_path(&entry.second.path);
            }
            delete impl->tables;
            impl->tables = nullptr;
        }
        impl->magic = 0;
        zu_free(impl, "ged_impl");
        gedp->i = nullptr;
    }
}

extern "C" void ged_destroy(struct ged *gedp) {
    if (!gedp) return;
    ged_free(gedp);
    zu_free(gedp, "struct ged");
}

extern "C" void ged_close(struct ged *gedp) {
    if (!gedp) return;
    ged_subprocesses_terminate(gedp);
    // The drawing state goes with the database it mirrors; the context is released below, so
    // nothing could reach it afterwards.
    delete gedp->dbi_state;
    gedp->dbi_state = nullptr;
    _ged_close_dbip(gedp);
    ged_destroy(gedp);
}

extern "C" struct ged *ged_open(const char *dbtype, const char *filename, int existing_only) {
    if (!filename) return nullptr;
    struct rt_wdb *wdbp = nullptr;
    const char *type = dbtype ? dbtype : "";

    if (std::strcmp(type, "db") == 0) {
        struct db_i *dbip = _ged_open_dbip(filename, existing_only);
        if (!dbip) return nullptr;
        wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_DISK);
        if (!wdbp) {
            _ged_dbip_release(dbip);
            db_close(dbip);
            return nullptr;
        }
    } else if (std::strcmp(type, "file") == 0) {
        wdbp = wdb_fopen(filename);
        if (!wdbp) return nullptr;
        _ged_dbip_hold(wdbp->wdb_dbip);
    } else {
        void *addr = nullptr;
        char extra = 0;
        if (std::sscanf(filename, "%p %c", &addr, &extra) != 1) return nullptr;
        struct db_i *dbip = static_cast<struct db_i *>(addr);
        bool made_here = false;
        if (!dbip) {
            dbip = db_open_inmem();
            made_here = true;
        } else if (!_ged_dbip_held(dbip)) {
            zu_log("ged_open: %s is not an open database\n", filename);
            return nullptr;
        } else {
            // The new context closes the database when it ends, like its first holder: it
            // takes a use of its own so that neither close frees it under the other.
            db_clone_dbi(dbip, nullptr);
            made_here = true;
        }
        RT_CK_DBI(dbip);
        int mode = -1;
        if (std::strcmp(type, "disk") == 0) mode = RT_WDB_TYPE_DB_DISK;
        else if (std::strcmp(type, "disk_append") == 0) mode = RT_WDB_TYPE_DB_DISK_APPEND_ONLY;
        else if (std::strcmp(type, "inmem") == 0) mode = RT_WDB_TYPE_DB_INMEM;
        else if (std::strcmp(type, "inmem_append") == 0) mode = RT_WDB_TYPE_DB_INMEM_APPEND_ONLY;
        if (mode < 0) {
            zu_log("wdb_open %s target type not recognized", type);
            // The database (or use) taken above would otherwise be lost with nobody to close it.
            if (made_here) db_close(dbip);
            return nullptr;
        }
        wdbp = wdb_dbopen(dbip, mode);
        if (!wdbp) {
            // An in-memory database has no disk handle; the database or use taken above
            // must not be lost.
            if (made_here) db_close(dbip);
            return nullptr;
        }
        if (made_here) _ged_dbip_hold(dbip);
    }
    if (!wdbp) return nullptr;

    struct ged *gedp = ged_create();
    gedp->dbip = wdbp->wdb_dbip;
    db_update_nref(gedp->dbip);
    gedp->ged_lod_ctx = nullptr;
    return gedp;
}

// ---- Child processes ----

namespace {

// Stops the host's watching of a child's three streams and kills its process group unless
// that was already done.
void end_child(struct ged *gedp, ged_subprocess *rrp) {
    if (gedp->ged_delete_io_handler) {
        for (int stream = 0; stream < 3; stream++) gedp->ged_delete_io_handler(rrp, stream);
    }
    if (!rrp->aborted) {
        zu_pid_terminate(zu_process_pid(rrp->process));
        rrp->aborted = 1;
    }
}

// Ends and forgets every child: from the last record (waiting for each without a limit) or
// from the first (with a wait of one microsecond, which frees the process handle and reaps a
// child already gone instead of leaving the handle and a zombie behind).
void end_children(struct ged *gedp, bool wait) {
    while (gedp->ged_subprocesses.count > 0) {
        int64_t at = wait ? gedp->ged_subprocesses.count - 1 : 0;
        auto *rrp = static_cast<ged_subprocess *>(ZU_PTBL_GET(&gedp->ged_subprocesses, at));
        if (rrp) {
            end_child(gedp, rrp);
            if (rrp->process) zu_process_wait_n(&rrp->process, wait ? 0 : 1);
            rrp->magic = 0;
        }
        zu_ptbl_rm(&gedp->ged_subprocesses, rrp);
        zu_free(rrp, "ged_subprocess");
    }
    zu_ptbl_reset(&gedp->ged_subprocesses);
}

}  // namespace

extern "C" void ged_subprocesses_terminate(struct ged *gedp) {
    if (gedp) end_children(gedp, true);
}

void _ged_subprocesses_abandon(struct ged *gedp) {
    if (gedp) end_children(gedp, false);
}

// ---- Callback registrations ----

std::map<ged_cmd_func, ged_clbk_entry> &_ged_clbk_map(struct ged_context_tables *t, int mode) {
    switch (mode) {
        case -1: return t->pre_clbks;
        case 1: return t->post_clbks;
        case 0: return t->during_clbks;
        default: return t->linger_clbks;
    }
}

extern "C" int ged_clbk_set(struct ged *gedp, const char *cmd, int mode, ged_clbk_func f,
                            void *d) {
    if (!gedp || !cmd) return GED_ERROR;
    GED_CK_MAGIC(gedp);
    _ged_registry_init_once();
    ged_cmd_func func = zu_plugin_cmd_get(cmd);
    if (!func) return GED_ERROR | GED_UNKNOWN;
    auto &m = _ged_clbk_map(gedp->i->tables, mode);
    auto it = m.find(func);
    if (it != m.end()) {
        it->second = ged_clbk_entry(f, d);
        return GED_OVERRIDE;
    }
    m.emplace(func, ged_clbk_entry(f, d));
    return GED_OK;
}

extern "C" int ged_clbk_get(ged_clbk_func *f, void **d, struct ged *gedp, const char *cmd,
                            int mode) {
    if (!f || !d || !gedp || !cmd) return GED_ERROR;
    GED_CK_MAGIC(gedp);
    _ged_registry_init_once();
    ged_cmd_func func = zu_plugin_cmd_get(cmd);
    if (!func) return GED_ERROR | GED_UNKNOWN;
    auto &m = _ged_clbk_map(gedp->i->tables, mode);
    auto it = m.find(func);
    if (it != m.end()) {
        *f = it->second.first;
        *d = it->second.second;
    } else {
        *f = nullptr;
        *d = nullptr;
    }
    return GED_OK;
}

// ---- Display-manager contexts ----

extern "C" void ged_dm_ctx_set(struct ged *gedp, const char *name, void *ctx) {
    if (!gedp || !name) return;
    GED_CK_MAGIC(gedp);
    gedp->i->tables->dm_ctx[name] = ctx;
}

extern "C" void *ged_dm_ctx_get(struct ged *gedp, const char *name) {
    if (!gedp || !name) return nullptr;
    GED_CK_MAGIC(gedp);
    auto &m = gedp->i->tables->dm_ctx;
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

// ---- Guarded host callbacks ----

namespace {

// Raises the counter around the call; a nested call is warned about and still made.
template <typename Call>
void guarded_call(int &counter, const char *warning, Call &&call) {
    counter++;
    if (counter > 1) zu_log("%s", warning);
    call();
    counter--;
}

}  // namespace

extern "C" void ged_refresh_cb(struct ged *gedp) {
    if (!gedp || !gedp->ged_refresh_handler || !gedp->ged_cb_state) return;
    guarded_call(gedp->ged_cb_state->ged_refresh_handler_cnt,
                 "Warning - recursive call of gedp->ged_refresh_handler!\n",
                 [&] { gedp->ged_refresh_handler(gedp->ged_refresh_clientdata); });
}

extern "C" void ged_output_handler_cb(struct ged *gedp, char *str) {
    if (!gedp || !gedp->ged_output_handler || !gedp->ged_cb_state) return;
    guarded_call(gedp->ged_cb_state->ged_output_handler_cnt,
                 "Warning - recursive call of gedp->ged_output_handler!\n",
                 [&] { gedp->ged_output_handler(gedp, str); });
}

extern "C" void ged_create_vlist_solid_cb(struct ged *gedp, struct zv_scene_obj *s) {
    if (!gedp || !gedp->ged_create_vlist_scene_obj_callback || !gedp->ged_cb_state) return;
    guarded_call(gedp->ged_cb_state->ged_create_vlist_scene_obj_callback_cnt,
                 "Warning - recursive call of gedp->ged_create_vlist_scene_obj_callback!\n",
                 [&] { gedp->ged_create_vlist_scene_obj_callback(gedp->ged_vlist_ctx, s); });
}

extern "C" void ged_create_vlist_display_list_cb(struct ged *gedp, struct display_list *dl) {
    if (!gedp || !gedp->ged_create_vlist_callback || !gedp->ged_cb_state) return;
    guarded_call(gedp->ged_cb_state->ged_create_vlist_display_list_callback_cnt,
                 "Warning - recursive call of gedp->ged_create_vlist_callback!\n",
                 [&] { gedp->ged_create_vlist_callback(gedp->ged_vlist_ctx, dl); });
}

extern "C" void ged_destroy_vlist_cb(struct ged *gedp, unsigned int first, int count) {
    if (!gedp || !gedp->ged_destroy_vlist_callback || !gedp->ged_cb_state) return;
    guarded_call(gedp->ged_cb_state->ged_destroy_vlist_callback_cnt,
                 "Warning - recursive call of gedp->ged_destroy_vlist_callback!\n",
                 [&] { gedp->ged_destroy_vlist_callback(gedp->ged_vlist_ctx, first, count); });
}
