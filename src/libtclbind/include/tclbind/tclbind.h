#pragma once
// The Tcl binding: start-up and package registration, the utility and numerics commands, the
// subprocess I/O handlers, and the Tcl objects for command histories, display managers,
// framebuffers and geometry databases with their views.

#include <stdint.h>
#include <tclbind/export.h>
#include <display/fb_server.h>
#include <zn/defines.h>
#include <zu/cmd.h>
#include <zu/list.h>
#include <zu/observer.h>
#include <zu/vls.h>

struct Tcl_Interp;
struct ged;
struct ged_subprocess;
struct zu_hash_tbl;
struct zu_ptbl;
struct zview;
struct dm;
struct application;
struct rt_db_internal;
struct rt_wdb;

ZU_EXTERN_C_BEGIN

/* ---- Start-up ---- */

/// Package entry point of `load`: riravu_init with Tk and without a message buffer.
RIRAVU_EXPORT int Riravu_Init(struct Tcl_Interp *interp);
/// Initialises Tcl (and Tk when init_tk), the Itcl family and every command and package of
/// the binding, once per process; 0, or 1 with the reason appended to messages.
RIRAVU_EXPORT int riravu_init(struct Tcl_Interp *interp, int init_tk, struct zu_vls *messages);
/// Extends auto_path and sets the Tcl, Tk, Itcl and Itk library variables.
RIRAVU_EXPORT void riravu_auto_path(struct Tcl_Interp *interp);
/// Creates one Tcl command per row of the table; each runs the row's function with the
/// interpreter as its data.
RIRAVU_EXPORT void riravu_register_cmds(struct Tcl_Interp *interp, struct zu_cmdtab *table);
/// Sets the global variables argc and argv.
RIRAVU_EXPORT void riravu_set_argv(struct Tcl_Interp *interp, int argc, const char *argv[]);

/* ---- Utility and numerics commands ---- */

/// Creates the utility commands, ZU_DEBUG_FORMAT and the linked zu_debug; 0.
RIRAVU_EXPORT int Zu_Init(struct Tcl_Interp *interp);
/// Creates the numerics commands; 0.
RIRAVU_EXPORT int Zn_Init(struct Tcl_Interp *interp);
/// Creates the numerics, geometry, noise and random commands.
RIRAVU_EXPORT void riravu_zn_setup(struct Tcl_Interp *interp);

/* ---- Subprocess I/O handlers ---- */

/// How a command context's child pipes are watched from the Tcl event loop.
struct riravu_io_data {
    struct Tcl_Interp *interp;  ///< interpreter of the context
    int watch_mask;             ///< Tcl file-handler mask for every pipe
    struct zu_ptbl *handlers;   ///< owned, empty table
};
typedef struct riravu_io_data riravu_io_data;

/// A new zero-filled record with an empty handler table.
RIRAVU_EXPORT struct riravu_io_data *riravu_create_io_data(void);
/// Frees the record and its table; null is ignored.
RIRAVU_EXPORT void riravu_destroy_io_data(struct riravu_io_data *d);
/// Starts watching one pipe (0 in, 1 out, 2 err) of a child with a Tcl file handler.
RIRAVU_EXPORT void riravu_create_io_handler(struct ged_subprocess *p, int fd,
                                            void (*callback)(void *, int), void *data);
/// Stops watching one pipe of a child.
RIRAVU_EXPORT void riravu_delete_io_handler(struct ged_subprocess *p, int fd);

/* ---- Command-history object ---- */

/// One history entry.
struct riravu_cmdhist {
    struct zu_list l;
    struct zu_vls text;  ///< the command, ending with a newline
    int64_t start_sec;
    int start_usec;
    int64_t finish_sec;
    int finish_usec;
    int status;  ///< 1 marks a failed command
};

/// One history object.
struct riravu_cmdhist_obj {
    struct zu_list l;
    struct zu_vls name;
    struct riravu_cmdhist head;      ///< heads the ring of entries, oldest first
    struct riravu_cmdhist *current;  ///< the cursor; head when past the newest entry
};

/// Process-wide list of history objects, newest first.
RIRAVU_EXPORT extern struct riravu_cmdhist_obj riravu_cmdhist_obj_list;
/// Creates the empty list of history objects and the command "ch_open"; 0.
RIRAVU_EXPORT int Cho_Init(struct Tcl_Interp *interp);
/// The Tcl procedure of "ch_open".
RIRAVU_EXPORT int cho_open_tcl(void *clientData, struct Tcl_Interp *interp, int argc,
                               const char **argv);

/* ---- Display-manager and framebuffer objects ---- */

/// One display-manager object.
struct dm_obj {
    struct zu_list l;
    struct zu_vls name;
    struct dm *dm;
    struct zurodo_obj fbs;
    struct zu_observer_list observers;
    mat_t view_matrix;
    void *draw_labels_hook;
    void *draw_labels_data;
    struct Tcl_Interp *interp;
};

/// One framebuffer object.
struct fb_obj {
    struct zu_vls name;
    struct zurodo_obj fbs;
    struct Tcl_Interp *interp;
};

/// Head of the display-manager objects, newest first.
RIRAVU_EXPORT extern struct dm_obj dm_obj_list;
/// The display-side commands and objects and the packages "Dm" and "Fb"; 0.
RIRAVU_EXPORT int Dm_Init(struct Tcl_Interp *interp);
/// The empty list of display-manager objects and "dm_open"; 0.
RIRAVU_EXPORT int Dmo_Init(struct Tcl_Interp *interp);
/// The framebuffer-object list and "fb_open"; 0.
RIRAVU_EXPORT int Fbo_Init(struct Tcl_Interp *interp);
/// Kinds of objects that "drawSList" and "drawVList" of a display-manager object accept.
enum { RIRAVU_HANDLE_SCENE_OBJ_LIST = 1, RIRAVU_HANDLE_VLIST = 2 };
/// Lets scripts name a live object of the host by its address: a list head of scene objects
/// (RIRAVU_HANDLE_SCENE_OBJ_LIST) or of a vector-list chain (RIRAVU_HANDLE_VLIST). The host
/// unregisters it before freeing it.
RIRAVU_EXPORT void riravu_register_handle(const void *p, int kind);
/// Forgets a registered address; unknown addresses are ignored.
RIRAVU_EXPORT void riravu_unregister_handle(const void *p);
/// Starts the server's IPC pair; sets zurodo(ipc_addr) with an interpreter; 0, or 1.
RIRAVU_EXPORT int riravu_listen_ipc(struct zurodo_obj *fbsp, struct Tcl_Interp *interp);

/* ---- Geometry object ---- */

/// One geometry object: a command context and its interpreter.
struct riravu_obj {
    struct zu_list l;
    struct ged *context;
    struct Tcl_Interp *interp;
};

/// One path being edited by mouse drags.
struct path_edit_params {
    int edit_mode;   ///< view edit-mode number of the drag
    vect_t edit_tr;  ///< accumulated translation
    mat_t edit_mat;  ///< the edit matrix; translation in elements 3, 7 and 11
};

/// The binding's data on a command context.
struct riravu_ged_data {
    struct ged *context;
    struct zu_vls more_args_callback;  ///< prefix asked for missing arguments
    struct zu_vls go_rt_end_callback;  ///< prefix run when a ray-trace child ends
    int rt_end_depth;                  ///< nesting of the ray-trace end callback
    struct zu_hash_tbl *edited_paths;  ///< path text to path_edit_params
    struct zu_vls *prim_labels;        ///< names whose primitive labels are drawn
    int prim_label_count;
    int dlist_on;    ///< build display lists in the display managers
    int refresh_on;  ///< 0: view refreshes are ignored
};

/// The binding's data on a view.
struct riravu_view_data {
    struct ged *context;
    struct zu_vls gdv_edit_motion_delta_callback;
    int edit_motion_delta_depth;
    struct zu_vls gdv_callback;  ///< script run after view changes
    int callback_depth;
    struct zurodo_obj fbs;  ///< the view's framebuffer server
    int fb_mode;            ///< 0 off, 1 under, 2 over, 3 framebuffer only
    int hidden;             ///< the flag kept by hide_view
};

/// Signature of a command-library function.
typedef int (*to_ged_func_t)(struct ged *, int, const char *[]);

/// One row of the geometry object's subcommand tables; a null name ends a table.
struct to_cmdtab {
    const char *name;
    const char *usage;
    int max_args;
    int (*wrapper)(struct ged *, int, const char *[], to_ged_func_t, const char *, int);
    to_ged_func_t func;
};

/// Head of the geometry objects, newest first.
RIRAVU_EXPORT extern struct riravu_obj riravu_obj_list;
/// The object whose subcommand runs (or ran last).
RIRAVU_EXPORT extern struct riravu_obj *riravu_current_obj;
/// The binding's view subcommands.
RIRAVU_EXPORT extern struct to_cmdtab to_cmds[];
/// The command-library subcommands.
RIRAVU_EXPORT extern struct to_cmdtab to_ged_cmds[];

/// zarvik_version, the list of geometry objects, "go_open" and "dm_list", once per process; 0.
RIRAVU_EXPORT int Ged_Init(struct Tcl_Interp *interp);
/// Evaluates a script, copying the interpreter's result into result; the Tcl code.
RIRAVU_EXPORT int go_run_tclscript(struct Tcl_Interp *interp, const char *script,
                                   struct zu_vls *result);
/// Draws a view between begin and end, whatever refresh_on says.
RIRAVU_EXPORT void go_refresh(struct ged *context, struct zview *v);
/// Draws a view's content (framebuffer, display list, view objects).
RIRAVU_EXPORT void go_refresh_draw(struct ged *context, struct zview *v, int restore_zbuffer);
/// Redraws an edited object in place in the display list; the value of the last command run.
RIRAVU_EXPORT int to_edit_redraw(struct ged *context, int argc, const char *argv[]);

/* ---- View data overlays ---- */

/// The arrow, axes-cross and label sets of a view for other libraries: argv[0] names the set
/// ("data_..." or "sdata_..."), argv[1] the attribute; turns off the refreshing of the current
/// geometry object. The command library's flag bits.
RIRAVU_EXPORT int go_data_arrows(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v,
                                 int argc, const char *argv[], const char *usage);
RIRAVU_EXPORT int go_data_axes(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v,
                               int argc, const char *argv[], const char *usage);
RIRAVU_EXPORT int go_data_labels(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v,
                                 int argc, const char *argv[], const char *usage);
/// The line sets, run through the library with the view current.
RIRAVU_EXPORT int go_data_lines(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v,
                                int argc, const char *argv[], const char *usage);
/// The view axes; argv[2] is the attribute (argv[1] is not read).
RIRAVU_EXPORT int go_view_axes(struct ged *gedp, struct zview *v, int argc, const char *argv[],
                               const char *usage);

/// The polygon sets of a view: argv[0] names the set ("sdata..." the second), argv[1] the
/// subcommand; 0 or 1 with any message in the context's result.
RIRAVU_EXPORT int data_polygons_cmd(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v,
                                    int argc, const char *argv[]);
/// data_polygons_cmd for other libraries: turns off the current geometry object's refreshing
/// and appends the usage to a failure.
RIRAVU_EXPORT int go_data_polygons(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v,
                                   int argc, const char *argv[], const char *usage);

/* ---- Tcl lists as arrays ---- */

struct Tcl_Obj;
/// Converts the list's elements with atoi (atof) into *array; with *array_len below 1 a new
/// array of the list's length is allocated (zu_calloc, the caller frees it). The number of
/// values stored; 0 for a bad or empty list, which leaves the array alone.
RIRAVU_EXPORT int tcl_obj_to_int_array(struct Tcl_Interp *interp, struct Tcl_Obj *list, int **array,
                                       int *array_len);
RIRAVU_EXPORT int tcl_obj_to_fastf_array(struct Tcl_Interp *interp, struct Tcl_Obj *list,
                                         fastf_t **array, int *array_len);
/// The same for list text.
RIRAVU_EXPORT int tcl_list_to_int_array(struct Tcl_Interp *interp, const char *list, int **array,
                                        int *array_len);
RIRAVU_EXPORT int tcl_list_to_fastf_array(struct Tcl_Interp *interp, const char *list,
                                          fastf_t **array, int *array_len);

/// The Tk photo image format "PIX" (raw RGB, bottom row first, size from "-format pix-w#-n#"
/// or from the file's size). Hosts register it with Tk_CreatePhotoImageFormat; the binding's
/// start-up does not.
struct Tk_PhotoImageFormat;
RIRAVU_EXPORT extern struct Tk_PhotoImageFormat tkImgFmtPIX;

/* ---- Polygon sketches ---- */

/// Sketch steps for callers holding the view: argv[0] is the set word ("sdata_polygons" the
/// second set), then x y (and s for rectangles); they neither bind nor refresh, and turn off
/// the current geometry object's refreshing.
RIRAVU_EXPORT int go_poly_circ_mode(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v, int argc,
                   const char *argv[], const char *usage);
RIRAVU_EXPORT int go_poly_ell_mode(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v, int argc,
                   const char *argv[], const char *usage);
RIRAVU_EXPORT int go_poly_rect_mode(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v, int argc,
                   const char *argv[], const char *usage);
RIRAVU_EXPORT int go_poly_cont_build(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v, int argc,
                   const char *argv[], const char *usage);
RIRAVU_EXPORT int go_poly_cont_build_end(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v, int argc,
                   const char *argv[], const char *usage);
RIRAVU_EXPORT int go_mouse_poly_circ(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v, int argc,
                   const char *argv[], const char *usage);
RIRAVU_EXPORT int go_mouse_poly_ell(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v, int argc,
                   const char *argv[], const char *usage);
RIRAVU_EXPORT int go_mouse_poly_rect(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v, int argc,
                   const char *argv[], const char *usage);
RIRAVU_EXPORT int go_mouse_poly_cont(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v, int argc,
                   const char *argv[], const char *usage);

/* ---- Data points of a view ---- */

/// Moves a user data point: argv is subcommand, data type, index, position (one or two words).
RIRAVU_EXPORT int go_data_move(struct Tcl_Interp *interp, struct ged *gedp, struct zview *v,
                               int argc, const char *argv[], const char *usage);
/// Starts moving whole data objects (edit mode 25) or single points (26) from x y.
RIRAVU_EXPORT int go_data_move_object_mode(struct Tcl_Interp *interp, struct ged *gedp,
                                           struct zview *v, int argc, const char *argv[],
                                           const char *usage);
RIRAVU_EXPORT int go_data_move_point_mode(struct Tcl_Interp *interp, struct ged *gedp,
                                          struct zview *v, int argc, const char *argv[],
                                          const char *usage);
/// The data point under a window position (one word of two numbers or two words).
RIRAVU_EXPORT int go_data_pick(struct ged *gedp, struct zview *v, int argc, const char *argv[],
                               const char *usage);

/* ---- Ray-trace object ---- */

/// One subcommand of a ray-trace object; a null name ends the table.
struct riravu_rt_cmdtab {
    const char *name;
    int (*func)(struct application *ap, struct Tcl_Interp *interp, int argc, const char **argv);
};
/// The subcommands of a ray-trace object: shootray, onehit, no_bool, check, prep, cutter, set.
RIRAVU_EXPORT extern struct riravu_rt_cmdtab riravu_rt_cmds[];
/// The Tcl procedure of a ray-trace object; the client data is its application.
RIRAVU_EXPORT int riravu_rt(void *clientData, struct Tcl_Interp *interp, int argc,
                            const char **argv);
/// "cutter cutnum {P} dir|at {V}": describes the n-th cell of the space partition on the ray.
RIRAVU_EXPORT int riravu_rt_cutter(struct application *ap, struct Tcl_Interp *interp, int argc,
                                   const char **argv);
/// Reads the object named by a name or a slash-separated path, with the path's placement;
/// TCL_OK or TCL_ERROR with the reason appended to the result.
RIRAVU_EXPORT int riravu_rt_import_from_path(struct Tcl_Interp *interp, struct rt_db_internal *ip,
                                             const char *path, struct rt_wdb *wdb);
/// Provides the package "Rt"; TCL_OK.
RIRAVU_EXPORT int Rt_Init(struct Tcl_Interp *interp);

ZU_EXTERN_C_END
