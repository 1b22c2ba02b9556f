#pragma once
// Display managers: the public handle `dm`, the back-end record `dm_impl` (operation slots, then
// the per-display state), the null display manager, the generic dm_ calls, and the registry of
// back-ends loaded from the plug-in folder.

#include <stdint.h>
#include <stdio.h>

#include <display/export.h>
#include <zn/defines.h>
#include <zu/struct.h>
#include <zu/vls.h>

struct fb;
struct zu_list;
struct zv_vlist;
struct zv_scene_obj;
struct zv_data_axes_state;

ZU_EXTERN_C_BEGIN

/** Magic number of a display handle. */
#define DM_MAGIC 0x444D4D4DU
/** Interface version a back-end plug-in must report. */
#define DM_API 1074400U

struct dm_impl;

/** The handle a caller holds for one display. */
struct dm {
    uint32_t magic;       /**< DM_MAGIC */
    struct dm_impl *i;    /**< the display's own back-end record */
    int64_t start_time;   /**< microseconds at which the current frame began */
};

/** A callback run each time a back-end has recorded the display list of a scene object. */
struct dm_dlist_sensor {
    void *value;                         /**< first argument of the callback */
    int (*callback)(void *, void *);     /**< result ignored */
    void *data;                          /**< second argument of the callback */
    struct dm_dlist_sensor *next;
};

/** A structure-parse hook and its extra argument, chosen by name from a hook map. */
struct dm_hook_data {
    zu_structparse_hook_t hook;
    void *data;
};

/** One row of a hook map; a map ends with a null name. */
struct dm_hook_map_entry {
    const char *name;
    zu_structparse_hook_t hook;
};

/** A back-end: its 65 operations (any may be null), then the per-display state. */
struct dm_impl {
    struct dm *(*open)(void *ctx, void *interp, int argc, const char **argv);
    int (*close)(struct dm *dmp);
    int (*viable)(const char *dpy_string);
    int (*drawBegin)(struct dm *dmp);
    int (*drawEnd)(struct dm *dmp);
    int (*hud_begin)(struct dm *dmp);
    int (*hud_end)(struct dm *dmp);
    int (*loadMatrix)(struct dm *dmp, fastf_t *mat, int which_eye);
    int (*loadPMatrix)(struct dm *dmp, const fastf_t *mat);
    void (*popPMatrix)(struct dm *dmp);
    int (*drawString2D)(struct dm *dmp, const char *str, fastf_t x, fastf_t y, int size,
                        int use_aspect);
    int (*String2DBBox)(struct dm *dmp, vect2d_t *bmin, vect2d_t *bmax, const char *str,
                        fastf_t x, fastf_t y, int size, int use_aspect);
    int (*drawLine2D)(struct dm *dmp, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2);
    int (*drawLine3D)(struct dm *dmp, const fastf_t *pt1, const fastf_t *pt2);
    int (*drawLines3D)(struct dm *dmp, int npoints, const point_t *points, int lstrip);
    int (*drawPoint2D)(struct dm *dmp, fastf_t x, fastf_t y);
    int (*drawPoint3D)(struct dm *dmp, const fastf_t *point);
    int (*drawPoints3D)(struct dm *dmp, int npoints, const point_t *points);
    int (*drawVList)(struct dm *dmp, struct zv_vlist *vp);
    int (*drawVListHiddenLine)(struct dm *dmp, struct zv_vlist *vp);
    int (*draw_obj)(struct dm *dmp, struct zv_scene_obj *s);
    int (*draw_data_axes)(struct dm *dmp, struct zv_data_axes_state *axes, fastf_t sf);
    int (*draw)(struct dm *dmp, struct zv_vlist *(*callback)(void *), void *data);
    int (*setFGColor)(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b,
                      int strict, fastf_t transparency);
    int (*setBGColor)(struct dm *dmp, unsigned char r1, unsigned char g1, unsigned char b1,
                      unsigned char r2, unsigned char g2, unsigned char b2);
    int (*setLineAttr)(struct dm *dmp, int width, int style);
    int (*configureWin)(struct dm *dmp, int force);
    int (*setWinBounds)(struct dm *dmp, fastf_t *bounds);
    int (*setLight)(struct dm *dmp, int light_on);
    int (*getLight)(struct dm *dmp);
    int (*setTransparency)(struct dm *dmp, int transparency_on);
    int (*getTransparency)(struct dm *dmp);
    int (*setDepthMask)(struct dm *dmp, int depth_mask_on);
    int (*setZBuffer)(struct dm *dmp, int zbuffer_on);
    int (*getZBuffer)(struct dm *dmp);
    int (*setZClip)(struct dm *dmp, int zclip_on);
    int (*getZClip)(struct dm *dmp);
    int (*setBound)(struct dm *dmp, fastf_t bound);
    fastf_t (*getBound)(struct dm *dmp);
    int (*setBoundFlag)(struct dm *dmp, int bound_flag);
    int (*getBoundFlag)(struct dm *dmp);
    /* The debug and log-file slots carry a prefix: the state below has members of those names. */
    int (*dm_debug)(struct dm *dmp, int lvl);
    int (*dm_logfile)(struct dm *dmp, const char *filename);
    int (*beginDList)(struct dm *dmp, unsigned int list);
    int (*endDList)(struct dm *dmp);
    int (*drawDList)(unsigned int list);
    int (*freeDLists)(struct dm *dmp, unsigned int list, int range);
    int (*genDLists)(struct dm *dmp, size_t range);
    int (*draw_display_list)(struct dm *dmp, struct zu_list *dl);
    int (*getDisplayImage)(struct dm *dmp, unsigned char **image, int flip, int alpha);
    int (*reshape)(struct dm *dmp, int width, int height);
    int (*makeCurrent)(struct dm *dmp);
    int (*SwapBuffers)(struct dm *dmp);
    int (*doevent)(struct dm *dmp, void *client_data, void *event);
    int (*openFb)(struct dm *dmp);
    int (*get_internal)(struct dm *dmp);
    int (*put_internal)(struct dm *dmp);
    int (*geometry_request)(struct dm *dmp, int width, int height);
    int (*internal_var)(struct zu_vls *result, struct dm *dmp, const char *key);
    int (*write_image)(struct zu_vls *msgs, FILE *fp, struct dm *dmp);
    void (*flush)(struct dm *dmp);
    void (*sync)(struct dm *dmp);
    int (*event_cmp)(struct dm *dmp, int type, int event);
    void (*fogHint)(struct dm *dmp, int fastfog);
    int (*share_dlist)(struct dm *dmp1, struct dm *dmp2);

    uint64_t id;                   /**< caller-owned identifier */
    int graphical;                 /**< 1 for the OpenGL and software-rasteriser back-ends */
    const char *graphics_system;   /**< "Tk", "osmesa", or null */
    int displaylist;               /**< 1 when display lists are supported */
    int stereo;                    /**< stereo mode */
    const char *name;              /**< short type name, the registry key once lower-cased */
    const char *lname;             /**< long description */
    int top;                       /**< top-level-window flag */
    int width;                     /**< window width in pixels */
    int height;                    /**< window height in pixels */
    int dirty;                     /**< 1 when the window needs a redraw */
    int linewidth;                 /**< line width in pixels */
    int linestyle;                 /**< line style */
    double aspect;                 /**< window aspect ratio */
    fastf_t *vp;                   /**< the caller's view scale */
    void *win_vars;                /**< back-end window-system record */
    void *backend_vars;            /**< back-end drawing-context record */
    void *m_vars;                  /**< back-end user-settable variables, described by vparse */
    struct zu_vls pathname;        /**< window path name, beginning with "." */
    struct zu_vls tkname;          /**< toolkit name of the window */
    struct zu_vls dname;           /**< window-system display name */
    struct zu_vls logfile;         /**< name of the back-end's log file */
    unsigned char bg[2][3];        /**< background colours (a gradient when they differ) */
    unsigned char fg[3];           /**< foreground colour */
    vect_t clipmin;                /**< clipping box, lower corner */
    vect_t clipmax;                /**< clipping box, upper corner */
    int debug;                     /**< debug level */
    int perspective;               /**< perspective mode */
    int depth_mask;                /**< 1 while depth-buffer writes are on */
    int clear_buffer_after;        /**< 1: clear right after presenting a frame */
    int fontsize;                  /**< font size */
    const struct zu_structparse *vparse; /**< description of m_vars (or of the handle) */
    struct fb *fb;                 /**< the display's framebuffer, opened on demand */
    void *interp;                  /**< interpreter given to open */
    void *ctx;                     /**< context given to open */
    void *udata;                   /**< opaque caller data */
    struct dm_dlist_sensor *dlist_sensors; /**< head of the sensor list, newest first */
};

/** What a back-end plug-in's dm_plugin_info returns. */
struct dm_plugin {
    uint32_t api_version;   /**< DM_API */
    const struct dm *p;     /**< the back-end's template */
};

/** The template of the null display manager ("nu"). */
DM_EXPORT extern struct dm dm_null;

/* ---- State accessors (a null handle gives 0, null or the stated default) ---- */

/** Window width in pixels. */
DM_EXPORT int dm_get_width(struct dm *dmp);
/** Window height in pixels. */
DM_EXPORT int dm_get_height(struct dm *dmp);
/** Sets the window width. */
DM_EXPORT void dm_set_width(struct dm *dmp, int width);
/** Sets the window height. */
DM_EXPORT void dm_set_height(struct dm *dmp, int height);
/** The redraw flag. */
DM_EXPORT int dm_get_dirty(struct dm *dmp);
/** Sets the redraw flag. */
DM_EXPORT void dm_set_dirty(struct dm *dmp, int dirty);
/** Font size. */
DM_EXPORT int dm_get_fontsize(struct dm *dmp);
/** Sets the font size. */
DM_EXPORT void dm_set_fontsize(struct dm *dmp, int size);
/** Line width in pixels. */
DM_EXPORT int dm_get_linewidth(struct dm *dmp);
/** Sets the line width (state only). */
DM_EXPORT void dm_set_linewidth(struct dm *dmp, int width);
/** Line style. */
DM_EXPORT int dm_get_linestyle(struct dm *dmp);
/** Sets the line style (state only). */
DM_EXPORT void dm_set_linestyle(struct dm *dmp, int style);
/** Perspective mode. */
DM_EXPORT int dm_get_perspective(struct dm *dmp);
/** Stores the perspective mode truncated to an int. */
DM_EXPORT void dm_set_perspective(struct dm *dmp, fastf_t mode);
/** Debug level. */
DM_EXPORT int dm_get_debug(struct dm *dmp);
/** Stereo mode. */
DM_EXPORT int dm_get_stereo(struct dm *dmp);
/** 1 when the back-end supports display lists. */
DM_EXPORT int dm_get_displaylist(struct dm *dmp);
/** 1 for a graphical back-end. */
DM_EXPORT int dm_graphical(const struct dm *dmp);
/** The graphics system the back-end builds on, or null. */
DM_EXPORT const char *dm_get_graphics_system(const struct dm *dmp);
/** Window aspect ratio; 0.0 for a null handle. */
DM_EXPORT fastf_t dm_get_aspect(struct dm *dmp);
/** The caller's identifier. */
DM_EXPORT unsigned long long dm_get_id(struct dm *dmp);
/** Sets the caller's identifier. */
DM_EXPORT void dm_set_id(struct dm *dmp, unsigned long long id);
/** The caller's opaque data. */
DM_EXPORT void *dm_get_udata(struct dm *dmp);
/** Sets the caller's opaque data. */
DM_EXPORT void dm_set_udata(struct dm *dmp, void *udata);
/** The interpreter given to open. */
DM_EXPORT void *dm_interp(struct dm *dmp);
/** The context given to open. */
DM_EXPORT void *dm_get_ctx(struct dm *dmp);
/** Sets the view-scale pointer the back-end reads. */
DM_EXPORT void dm_set_vp(struct dm *dmp, fastf_t *vp);
/** The short type name; null for a null handle. */
DM_EXPORT const char *dm_get_name(const struct dm *dmp);
/** The short type name; "(DM-NULL)" for a null handle. */
DM_EXPORT const char *dm_get_dm_name(const struct dm *dmp);
/** The long description; "(DM-NULL)" for a null handle. */
DM_EXPORT const char *dm_get_dm_lname(struct dm *dmp);
/** The short type name; "(DM-NULL)" for a null handle. */
DM_EXPORT const char *dm_get_type(struct dm *dmp);
/** The lower corner of the clipping box. */
DM_EXPORT fastf_t *dm_get_clipmin(struct dm *dmp);
/** The upper corner of the clipping box. */
DM_EXPORT fastf_t *dm_get_clipmax(struct dm *dmp);
/** The foreground colour; static black for a null handle. */
DM_EXPORT unsigned char *dm_get_fg(struct dm *dmp);
/** Points at the two background colours; 1 when they differ. */
DM_EXPORT int dm_get_bg(unsigned char **bg1, unsigned char **bg2, struct dm *dmp);
/** The window path name (magic checked). */
DM_EXPORT struct zu_vls *dm_get_pathname(struct dm *dmp);
/** Sets the window path name (magic checked). */
DM_EXPORT void dm_set_pathname(struct dm *dmp, const char *pname);
/** The toolkit name (magic checked). */
DM_EXPORT struct zu_vls *dm_get_tkname(struct dm *dmp);
/** The display name (magic checked). */
DM_EXPORT struct zu_vls *dm_get_dname(struct dm *dmp);
/** The description of the back-end's variables (magic checked). */
DM_EXPORT const struct zu_structparse *dm_get_vparse(struct dm *dmp);
/** The back-end's variable record, or the handle when it has none (magic checked). */
DM_EXPORT void *dm_get_mvars(struct dm *dmp);

/* ---- Forwarders to the operation slots ---- */

/** Frees the sensors, then closes the display. */
DM_EXPORT int dm_close(struct dm *dmp);
/** Starts a frame (records the start time). */
DM_EXPORT int dm_draw_begin(struct dm *dmp);
/** Ends a frame. */
DM_EXPORT int dm_draw_end(struct dm *dmp);
/** Switches to heads-up drawing. */
DM_EXPORT int dm_hud_begin(struct dm *dmp);
/** Leaves heads-up drawing. */
DM_EXPORT int dm_hud_end(struct dm *dmp);
/** Loads the model-view matrix; 0 without a call for a null matrix. */
DM_EXPORT int dm_loadmatrix(struct dm *dmp, fastf_t *mat, int eye);
/** Loads the projection matrix (null: the default one). */
DM_EXPORT int dm_loadpmatrix(struct dm *dmp, const fastf_t *mat);
/** Pops the projection matrix. */
DM_EXPORT void dm_pop_pmatrix(struct dm *dmp);
/** Draws a text at normalised coordinates. */
DM_EXPORT int dm_draw_string_2d(struct dm *dmp, const char *str, fastf_t x, fastf_t y, int size,
                                int use_aspect);
/** The bounding box of a text. */
DM_EXPORT int dm_string_bbox_2d(struct dm *dmp, vect2d_t *bmin, vect2d_t *bmax, const char *str,
                                fastf_t x, fastf_t y, int size, int use_aspect);
/** Draws a 2D line. */
DM_EXPORT int dm_draw_line_2d(struct dm *dmp, fastf_t x1, fastf_t y1, fastf_t x2, fastf_t y2);
/** Draws a 3D line. */
DM_EXPORT int dm_draw_line_3d(struct dm *dmp, const fastf_t *pt1, const fastf_t *pt2);
/** Draws 3D segments or a polyline. */
DM_EXPORT int dm_draw_lines_3d(struct dm *dmp, int npoints, const point_t *points, int lstrip);
/** Draws a 2D point. */
DM_EXPORT int dm_draw_point_2d(struct dm *dmp, fastf_t x, fastf_t y);
/** Draws a 3D point. */
DM_EXPORT int dm_draw_point_3d(struct dm *dmp, const fastf_t *pt);
/** Draws 3D points. */
DM_EXPORT int dm_draw_points_3d(struct dm *dmp, int npoints, const point_t *points);
/** Draws a vector list. */
DM_EXPORT int dm_draw_vlist(struct dm *dmp, struct zv_vlist *vp);
/** Draws a vector list with hidden lines removed. */
DM_EXPORT int dm_draw_vlist_hidden_line(struct dm *dmp, struct zv_vlist *vp);
/** Draws a scene object; -1 for a null handle. */
DM_EXPORT int dm_draw_obj(struct dm *dmp, struct zv_scene_obj *s);
/** Draws the vector list a callback produces. */
DM_EXPORT int dm_draw(struct dm *dmp, struct zv_vlist *(*callback)(void *), void *data);
/** Draws a display list; 0 without a call for a null list. */
DM_EXPORT int dm_draw_display_list(struct dm *dmp, struct zu_list *dl);
/** Sets the foreground colour. */
DM_EXPORT int dm_set_fg(struct dm *dmp, unsigned char r, unsigned char g, unsigned char b,
                        int strict, fastf_t transparency);
/** Sets the background colours. */
DM_EXPORT int dm_set_bg(struct dm *dmp, unsigned char r1, unsigned char g1, unsigned char b1,
                        unsigned char r2, unsigned char g2, unsigned char b2);
/** Sets line width and style through the back-end. */
DM_EXPORT int dm_set_line_attr(struct dm *dmp, int width, int style);
/** Adapts to a changed window size. */
DM_EXPORT int dm_configure_win(struct dm *dmp, int force);
/** Sets the six clip bounds. */
DM_EXPORT int dm_set_win_bounds(struct dm *dmp, fastf_t *w);
/** Resizes the drawing surface. */
DM_EXPORT int dm_reshape(struct dm *dmp, int width, int height);
/** Makes the display's drawing context current. */
DM_EXPORT int dm_make_current(struct dm *dmp);
/** Handles a window-system event. */
DM_EXPORT int dm_doevent(struct dm *dmp, void *client_data, void *event);
/** Switches lighting. */
DM_EXPORT int dm_set_light(struct dm *dmp, int light);
/** The lighting flag. */
DM_EXPORT int dm_get_light(struct dm *dmp);
/** Switches transparency. */
DM_EXPORT int dm_set_transparency(struct dm *dmp, int transparency);
/** The transparency flag. */
DM_EXPORT int dm_get_transparency(struct dm *dmp);
/** Switches depth-buffer writes. */
DM_EXPORT int dm_set_depth_mask(struct dm *dmp, int d_on);
/** Switches the z buffer. */
DM_EXPORT int dm_set_zbuffer(struct dm *dmp, int zbuffer);
/** The z-buffer flag. */
DM_EXPORT int dm_get_zbuffer(struct dm *dmp);
/** Switches z clipping. */
DM_EXPORT int dm_set_zclip(struct dm *dmp, int zclip);
/** The z-clipping flag. */
DM_EXPORT int dm_get_zclip(struct dm *dmp);
/** Sets the zoom bound. */
DM_EXPORT int dm_set_bound(struct dm *dmp, fastf_t bound);
/** The zoom bound; 0.0 for a null handle. */
DM_EXPORT fastf_t dm_get_bound(struct dm *dmp);
/** Sets the bound flag. */
DM_EXPORT int dm_set_bound_flag(struct dm *dmp, int bound_flag);
/** The bound flag. */
DM_EXPORT int dm_get_bound_flag(struct dm *dmp);
/** Sets the debug level through the back-end. */
DM_EXPORT int dm_set_debug(struct dm *dmp, int lvl);
/** Names the back-end's log file; 0 without a call for a null name. */
DM_EXPORT int dm_logfile(struct dm *dmp, const char *filename);
/** A new range of display-list identifiers; its first. */
DM_EXPORT int dm_gen_dlists(struct dm *dmp, size_t range);
/** Starts recording a display list. */
DM_EXPORT int dm_begin_dlist(struct dm *dmp, unsigned int list);
/** Ends recording. */
DM_EXPORT int dm_end_dlist(struct dm *dmp);
/** Draws a recorded display list (the slot gets the identifier only). */
DM_EXPORT int dm_draw_dlist(struct dm *dmp, unsigned int list);
/** Frees a range of display lists. */
DM_EXPORT int dm_free_dlists(struct dm *dmp, unsigned int list, int range);
/** A new pixel buffer of the window; 0 without a call for a null output. */
DM_EXPORT int dm_get_display_image(struct dm *dmp, unsigned char **image, int flip, int alpha);
/** The display's framebuffer, opened on demand. */
DM_EXPORT struct fb *dm_get_fb(struct dm *dmp);
/** Writes a PNG image of the window; -1 without a handle or slot. */
DM_EXPORT int dm_write_image(struct zu_vls *msgs, FILE *fp, struct dm *dmp);
/** Asks the window system for a size. */
DM_EXPORT void dm_geometry_request(struct dm *dmp, int width, int height);
/** Appends the value of a back-end variable (null: all). */
DM_EXPORT void dm_internal_var(struct zu_vls *result, struct dm *dmp, const char *key);
/** 1 when the code is the back-end's code for the event kind; -1 without a handle or slot. */
DM_EXPORT int dm_event_cmp(struct dm *dmp, int type, int event);
/** Sets the fog hint. */
DM_EXPORT void dm_fogHint(struct dm *dmp, int fastfog);
/** 0 when the second display now shares the first one's display lists, else 1. */
DM_EXPORT int dm_share_dlist(struct dm *dmp1, struct dm *dmp2);

/* ---- Coordinates ---- */

/** Window x to normalised x. */
DM_EXPORT fastf_t dm_Xx2Normal(struct dm *dmp, int x);
/** Normalised x to window x. */
DM_EXPORT int dm_Normal2Xx(struct dm *dmp, fastf_t f);
/** Window y to normalised y. */
DM_EXPORT fastf_t dm_Xy2Normal(struct dm *dmp, int y, int use_aspect);
/** Normalised y to window y. */
DM_EXPORT int dm_Normal2Xy(struct dm *dmp, fastf_t f, int use_aspect);

/* ---- Display-list sensors ---- */

/** Pushes a sensor at the head of the list; 0, or -1 without a handle or callback. */
DM_EXPORT int dm_register_dlist_sensor(struct dm *dmp, void *value,
                                       int (*callback)(void *, void *), void *data);
/** Runs every sensor, newest first. */
DM_EXPORT void dm_fire_dlist_sensors(struct dm *dmp);
/** Frees every sensor. */
DM_EXPORT void dm_dlist_sensors_clear(struct dm *dmp);

/* ---- Variable-table hooks, state hash, options ---- */

/** Picks the hook named `name` from a map; 0 found, 1 absent, -1 for null arguments. */
DM_EXPORT int dm_set_hook(const struct dm_hook_map_entry *map, const char *name, void *data,
                          struct dm_hook_data *hook);
/** A structure-parse hook that calls the hook stored in a dm_hook_data. */
DM_EXPORT void dm_generic_hook(const struct zu_structparse *sdp, const char *name, void *base,
                               const char *value, void *data);
/** A 64-bit hash of the display state and the back-end's variables; 0 for a null handle. */
DM_EXPORT unsigned long long dm_hash(struct dm *dmp);
/** Parses the standard display options; the index of the first non-option argument. */
DM_EXPORT int dm_processOptions(struct dm *dmp, struct zu_vls *init_proc_vls, int argc,
                                const char **argv);

/* ---- Back-end registry ---- */

/** Opens a display of the named type; null when the type is unknown or the back-end fails. */
DM_EXPORT struct dm *dm_open(void *ctx, void *interp, const char *type, int argc,
                             const char **argv);
/** Appends the available type names, separated by `separator` (null: " "). */
DM_EXPORT void dm_list_types(struct zu_vls *list, const char *separator);
/** 1 when the type can be used on that display. */
DM_EXPORT int dm_validXType(const char *dpy_string, const char *name);
/** dm_validXType with the arguments swapped. */
DM_EXPORT int dm_valid_type(const char *name, const char *dpy_string);
/** The best type for that display, never null. */
DM_EXPORT const char *dm_bestXType(const char *dpy_string);
/** The first preferred type that is registered, else "nu". */
DM_EXPORT const char *dm_default_type(void);
/** 1 when any registered back-end is graphical. */
DM_EXPORT int dm_have_graphics(void);
/** The graphics system of the back-end of that name, or null. */
DM_EXPORT const char *dm_graphics_system(const char *dmtype);
/** Every message of the back-end scan. */
DM_EXPORT const char *dm_init_msgs(void);
/** The library's version banner. */
DM_EXPORT const char *dm_version(void);

ZU_EXTERN_C_END
