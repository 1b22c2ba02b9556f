#pragma once
// The command context `ged`: the open database, the views, the result and log strings, the
// result lines, the child processes started by commands and the hooks to the host program;
// its creation and release, callback registrations, display-manager contexts, the guarded
// callers of the host hooks, and the command executor.

#include <stddef.h>
#include <stdint.h>
#include <geocmd/defines.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/view_set.h>

ZU_EXTERN_C_BEGIN

struct db_i;
struct display_list;
struct ged_impl;
struct vd_curve;
struct zu_hash_tbl;
struct zu_process;
struct zurodo_obj;
struct zv_mesh_lod_context;
struct zv_scene_obj;
struct zview;

ZU_EXTERN_C_END

// The database drawing state is a C++ class; C code sees it as an opaque record.
#ifdef __cplusplus
class DbiState;
#else
typedef struct DbiState DbiState;
#endif

ZU_EXTERN_C_BEGIN

/// The result lines of a context and the flags of the last command run.
struct ged_results {
    int32_t ret;                  ///< 1 after set-up; the executor stores the last flags here
    struct zu_ptbl *results_tbl;  ///< the lines, each an owned copy of a string
};
typedef struct ged_results ged_results;

/// Re-entry counters of the five guarded host callbacks.
struct ged_callback_state {
    int ged_refresh_handler_cnt;
    int ged_output_handler_cnt;
    int ged_create_vlist_scene_obj_callback_cnt;
    int ged_create_vlist_display_list_callback_cnt;
    int ged_destroy_vlist_callback_cnt;
};
typedef struct ged_callback_state ged_callback_state;

/// Handler that a host calls when a watched stream of a child is readable (mask -1: finish).
typedef void (*ged_io_func_t)(void *clientdata, int mask);

/// One running child process of a context.
struct ged_subprocess {
    uint32_t magic;              ///< GED_SUBPROCESS_MAGIC; cleared before the record is freed
    struct zu_process *process;  ///< the child: pid and its three pipes
    int aborted;                 ///< 1 once the child was killed
    struct ged *context;         ///< the owning context
    /// Called once when the child has ended: (0, null, pointer to the aborted flag, data).
    void (*end_callback)(int, const char **, int *, void *);
    void *end_callback_data;  ///< handed to end_callback
    int stdin_watched;        ///< 1 while the host watches the child's standard input
    int stdout_watched;       ///< 1 while the host watches the child's standard output
    int stderr_watched;       ///< 1 while the host watches the child's standard error
};
typedef struct ged_subprocess ged_subprocess;

/// Colour of a query-ray setting.
struct ged_qray_color {
    unsigned char r;
    unsigned char g;
    unsigned char b;
};

/// One output format handed to the ray-query program; a type of '\0' ends an array of them.
struct ged_qray_fmt {
    char type;
    struct zu_vls fmt;
};

/// Drawing record of a context: the display list, the vdraw lists, the ray-trace end
/// notification and the query-ray settings.
struct ged_drawable {
    struct zu_list *gd_headDisplay;     ///< head of the display list (display_list entries)
    struct zu_list *gd_headVDraw;       ///< head of the vdraw lists
    struct vd_curve *gd_currVHead;      ///< the open vdraw curve, or null
    void (*gd_rtCmdNotify)(int aborted);  ///< called with the aborted flag when a ray trace ends
    int gd_uplotOutputMode;             ///< plot3 data read as 0 binary, 1 text
    int gd_defaultDrawMode;             ///< default draw mode of the display-list path, 0..2
    // Query-ray settings.
    struct zu_vls gd_qray_basename;     ///< prefix of the drawn query-ray objects
    struct zu_vls gd_qray_script;       ///< extra command line sent to the ray-query program
    char gd_qray_effects;               ///< 't' text, 'g' graphics, 'b' both
    int gd_qray_cmd_echo;               ///< 1: print the ray-query program's command line
    struct ged_qray_fmt *gd_qray_fmts;  ///< the formats, ended by type '\0'
    struct ged_qray_color gd_qray_odd_color;
    struct ged_qray_color gd_qray_even_color;
    struct ged_qray_color gd_qray_void_color;
    struct ged_qray_color gd_qray_overlap_color;
};
typedef struct ged_drawable ged_drawable;

/// The command context. Members are in the order in which the library and its hosts rely on
/// them; hosts allocate it with ged_create or ged_open and release it with ged_close or
/// ged_destroy.
struct ged {
    struct ged_impl *i;                          ///< private part
    struct zu_vls ged_name;                      ///< name of the context
    struct db_i *dbip;                           ///< the open database, or null
    DbiState *dbi_state;                         ///< database drawing state, or null
    struct zview *ged_current_view;              ///< the current view
    struct zview_set ged_views;                  ///< all views of the context
    struct zu_ptbl ged_owned_views;              ///< views that ged_free releases
    struct zv_mesh_lod_context *ged_lod_ctx;     ///< mesh level-of-detail cache, or null
    void *ged_app_ctx;                           ///< host context, never read by the library
    struct zu_vls *ged_log;                      ///< log text
    struct zu_vls *ged_result;                   ///< the result string
    struct ged_results *ged_result_lines;        ///< result lines and the last flags
    char *ged_output_script;                     ///< host script receiving child output, or null
    struct zu_hash_tbl *ged_selections;          ///< object name to its selections, or null
    int ged_internal_call;                       ///< nonzero while a command runs another one
    int ged_no_callbacks;                        ///< nonzero: run commands without callbacks
    struct zu_ptbl ged_subprocesses;             ///< running children (ged_subprocess)
    struct ged_callback_state *ged_cb_state;     ///< re-entry counters of the host callbacks
    void (*ged_refresh_handler)(void *);         ///< host: redraw now
    void *ged_refresh_clientdata;                ///< argument of ged_refresh_handler
    void (*ged_output_handler)(struct ged *, char *);  ///< host: show child output
    /// Host: a scene object's vector lists were created.
    void (*ged_create_vlist_scene_obj_callback)(void *, struct zv_scene_obj *);
    /// Host: a display-list entry's vector lists were created.
    void (*ged_create_vlist_callback)(void *, struct display_list *);
    /// Host: release a range of display-list ids.
    void (*ged_destroy_vlist_callback)(void *, unsigned int, int);
    void *ged_vlist_ctx;  ///< first argument of the three vector-list callbacks
    /// Host: start watching a child's stream (0 in, 1 out, 2 err) and call the handler.
    void (*ged_create_io_handler)(struct ged_subprocess *, int, ged_io_func_t, void *);
    /// Host: stop watching a child's stream.
    void (*ged_delete_io_handler)(struct ged_subprocess *, int);
    void *ged_io_data;                 ///< host data of the two I/O hooks
    struct zurodo_obj *ged_zurodo;     ///< framebuffer server record
    void *ged_interp;                  ///< host interpreter handle
    int ged_editor_opt_count;          ///< number of editor candidate names
    const char **ged_editor_opts;      ///< editor candidate names
    char ged_editor[1024];             ///< path of the chosen text editor, empty when none
    struct zu_ptbl ged_editor_args;    ///< options for the editor
    char ged_terminal[1024];           ///< terminal program for a console editor, or empty
    struct zu_ptbl ged_terminal_args;  ///< options for the terminal program
    int ged_new_draw;                  ///< nonzero: draw through DbiState instead of the list
    struct zu_ptbl ged_saved_rt_args;  ///< argument count and vector saved by preview
};
typedef struct ged ged;

// ---- Creation and release ----

/// A new zeroed context filled by ged_init.
GED_EXPORT struct ged *ged_create(void);
/// Fills a record with its defaults: private part, the "default" view, strings, tables.
GED_EXPORT void ged_init(struct ged *gedp);
/// Opens a database ("db" a file, "file" a new file, else "disk", "disk_append", "inmem" or
/// "inmem_append" of a database address written with "%p") in a new context; null on failure.
GED_EXPORT struct ged *ged_open(const char *dbtype, const char *filename, int existing_only);
/// Ends the children, closes the database, frees the record and releases it.
GED_EXPORT void ged_close(struct ged *gedp);
/// Releases what the record owns, not the record and not the database.
GED_EXPORT void ged_free(struct ged *gedp);
/// ged_free, then releases the record; the database stays open, the children run on.
GED_EXPORT void ged_destroy(struct ged *gedp);
/// Ends, waits for and forgets every child process of the context.
GED_EXPORT void ged_subprocesses_terminate(struct ged *gedp);

// ---- Callback registrations (mode -1 pre, 0 during, 1 post, other values linger) ----

/// Registers a callback for the command function behind cmd: 0 added, GED_OVERRIDE replaced,
/// 17 no such command, 1 for null arguments.
GED_EXPORT int ged_clbk_set(struct ged *gedp, const char *cmd, int mode, ged_clbk_func f,
                            void *d);
/// Finds the callback registered for cmd's function: 0 (null outputs when none), 17 no such
/// command, 1 for null arguments.
GED_EXPORT int ged_clbk_get(ged_clbk_func *f, void **d, struct ged *gedp, const char *cmd,
                            int mode);

// ---- Display-manager contexts ----

/// Stores (or replaces) the display-manager context of a name.
GED_EXPORT void ged_dm_ctx_set(struct ged *gedp, const char *name, void *ctx);
/// The display-manager context stored under a name, or null.
GED_EXPORT void *ged_dm_ctx_get(struct ged *gedp, const char *name);

// ---- Guarded callers of the host hooks (warn on re-entry, still call) ----

/// Calls ged_refresh_handler with ged_refresh_clientdata.
GED_EXPORT void ged_refresh_cb(struct ged *gedp);
/// Calls ged_output_handler with the context and the text.
GED_EXPORT void ged_output_handler_cb(struct ged *gedp, char *str);
/// Calls ged_create_vlist_scene_obj_callback with ged_vlist_ctx and the scene object.
GED_EXPORT void ged_create_vlist_solid_cb(struct ged *gedp, struct zv_scene_obj *s);
/// Calls ged_create_vlist_callback with ged_vlist_ctx and the display-list entry.
GED_EXPORT void ged_create_vlist_display_list_cb(struct ged *gedp, struct display_list *dl);
/// Calls ged_destroy_vlist_callback with ged_vlist_ctx, the first id and the count.
GED_EXPORT void ged_destroy_vlist_cb(struct ged *gedp, unsigned int first, int count);

// ---- Running commands ----

/// Runs the command named by the base name of argv[0] with its callbacks; result flags
/// (17 for an unknown name), also stored in ged_result_lines->ret.
GED_EXPORT int vud_odov(struct ged *gedp, int argc, const char *argv[]);
/// Runs one host callback unless it is already nested more than limit deep (then 1, with the
/// call stack appended to msgs when msgs is not null).
GED_EXPORT int ged_clbk_exec(struct zu_vls *msgs, struct ged *gedp, int limit, ged_clbk_func f,
                             int argc, const char *argv[], struct ged *cb_gedp, void *data);

// ---- Query-ray settings of a drawing record ----

/// Fills the query-ray settings with their defaults and reads the format file.
GED_EXPORT void qray_init(struct ged_drawable *gdp);
/// Frees the query-ray strings and the format array.
GED_EXPORT void qray_free(struct ged_drawable *gdp);

/// The default query-ray colours: odd and even hits, voids between hits, overlaps.
GED_EXPORT extern const struct ged_qray_color def_qray_odd_color;
GED_EXPORT extern const struct ged_qray_color def_qray_even_color;
GED_EXPORT extern const struct ged_qray_color def_qray_void_color;
GED_EXPORT extern const struct ged_qray_color def_qray_overlap_color;

/// One hit of a query ray, in the database's local units: the entry point and the distance
/// the ray runs inside (line of sight).
struct qray_dataList {
    struct zu_list l;
    fastf_t x_in;
    fastf_t y_in;
    fastf_t z_in;
    fastf_t los;
};

struct zv_vlblock;

/// Appends one segment per hit of the list to the block, in the odd, even (or, with
/// do_overlaps, the overlap) colour, and the voids between consecutive hits.
GED_EXPORT void qray_data_to_vlist(struct ged *gedp, struct zv_vlblock *vbp,
                                   struct qray_dataList *headp, const fastf_t *dir, int do_overlaps);

ZU_EXTERN_C_END
