#pragma once
// The view record: camera, window, settings with their embedded sub-records, the view's own
// scene-object storage, knob state, user data groups and change callbacks.

#include <stddef.h>
#include <stdint.h>
#include <zg/polygon.h>
#include <zn/defines.h>
#include <zu/list.h>
#include <zu/ptbl.h>
#include <zu/vls.h>
#include <zv/export.h>

ZU_EXTERN_C_BEGIN

#ifndef ZV_VIEW_MAGIC
/// Magic number of an initialised zview ("zvie").
#define ZV_VIEW_MAGIC 0x7a766965u
#endif

struct zview;
struct zview_set;
struct zv_scene_obj;

/// A set of axes drawn in a view: at a model point or at a fixed place of the window.
struct zv_axes {
    int draw;                 ///< 1 when drawn
    point_t axes_pos;         ///< position (model or view coordinates)
    fastf_t axes_size;        ///< length of the axes
    int line_width;           ///< line width in pixels
    int axes_color[3];        ///< colour of the axes
    int pos_only;             ///< 1: only the position, no decorations
    int label_flag;           ///< 1: letters "X", "Y", "Z" at the axis ends
    int label_color[3];       ///< colour of the letters
    int triple_color;         ///< 1: red, green and blue axes
    int tick_enabled;         ///< 1: ticks are drawn
    int tick_length;          ///< tick length in pixels
    int tick_major_length;    ///< major tick length in pixels
    fastf_t tick_interval;    ///< distance between ticks in model units
    int ticks_per_major;      ///< ticks per major tick
    int tick_threshold;       ///< smallest tick spacing drawn, in pixels
    int tick_color[3];        ///< tick colour
    int tick_major_color[3];  ///< major tick colour
};
typedef struct zv_axes zv_axes;

/// Reference grid and grid snapping.
struct zv_grid_state {
    int rc;           ///< kept for the command library; not read here
    int draw;         ///< 1 when the grid is drawn
    int adaptive;     ///< kept for the command library; not read here
    int snap;         ///< 1: pointer input snaps to the grid
    point_t anchor;   ///< a grid point in model space
    fastf_t res_h;    ///< horizontal spacing
    fastf_t res_v;    ///< vertical spacing
    int res_major_h;  ///< horizontal cells per major line
    int res_major_v;  ///< vertical cells per major line
    int color[3];     ///< grid colour
};
typedef struct zv_grid_state zv_grid_state;

/// A simple overlay: the centre dot (second colour unused) or the scale bar.
struct zv_overlay_state {
    int draw;           ///< 1 when drawn
    int color[3];       ///< main colour
    int text_color[3];  ///< second colour (scale bar text)
    int size;           ///< size in pixels
};
typedef struct zv_overlay_state zv_overlay_state;

/// Parameter text of the faceplate.
struct zv_params_state {
    int draw;         ///< 1 when drawn
    int draw_size;    ///< show the view size
    int draw_center;  ///< show the view centre
    int draw_az;      ///< show the azimuth
    int draw_el;      ///< show the elevation
    int draw_tw;      ///< show the twist
    int draw_fps;     ///< show frames per second
    int color[3];     ///< text colour
    int font_size;    ///< font size
};
typedef struct zv_params_state zv_params_state;

/// Angle-distance cursor state.
struct zv_adc_state {
    int draw;               ///< 1 when drawn
    int x;                  ///< screen position, -2047..2047
    int y;                  ///< screen position, -2047..2047
    int a1_screen;          ///< first angle in screen units
    int a2_screen;          ///< second angle in screen units
    int odst;               ///< tick distance in screen units
    point_t pos_model;      ///< position in model coordinates
    point_t pos_view;       ///< position in view coordinates
    point_t pos_grid;       ///< position in grid coordinates
    fastf_t a1;             ///< first angle in degrees
    fastf_t a2;             ///< second angle in degrees
    fastf_t dst;            ///< tick distance in view units
    int anchor_pos;         ///< 0 free, 1 tied to the model position, 2 to the grid position
    int anchor_a1;          ///< 1: first angle tied to its anchor point
    int anchor_a2;          ///< 1: second angle tied to its anchor point
    int anchor_dst;         ///< 1: distance tied to its anchor point
    point_t anchor_pt_a1;   ///< anchor point of the first angle
    point_t anchor_pt_a2;   ///< anchor point of the second angle
    point_t anchor_pt_dst;  ///< anchor point of the distance
    int line_color[3];      ///< line colour
    int tick_color[3];      ///< tick colour
    int line_width;         ///< line width
};
typedef struct zv_adc_state zv_adc_state;

/// The interactive rectangle.
struct zv_interactive_rect_state {
    int active;      ///< 1 while the rectangle is being dragged
    int draw;        ///< 1 when drawn
    int line_width;  ///< line width
    int line_style;  ///< 0 solid, 1 dashed
    int pos[2];      ///< position in pixels
    int dim[2];      ///< width and height in pixels
    fastf_t x;       ///< normalised x
    fastf_t y;       ///< normalised y
    fastf_t width;   ///< normalised width
    fastf_t height;  ///< normalised height
    int bg[3];       ///< background colour
    int color[3];    ///< line colour
    int cdim[2];     ///< canvas width and height
    fastf_t aspect;  ///< canvas aspect
};
typedef struct zv_interactive_rect_state zv_interactive_rect_state;

/// Settings of a view, shareable between views.
struct zv_settings {
    int snap_lines;             ///< 1: pointer input snaps to drawn segments
    fastf_t snap_tol_factor;    ///< snap radius in pixels per unit of line width
    struct zu_ptbl snap_objs;   ///< when not empty, the only objects whose lines are snap targets
    int snap_flags;             ///< what the line snap considers (ZV_SNAP_* bits); 0 everything
    int emptied_flag;           ///< set by the command library when a clear left no objects
    int zclip;                  ///< depth clipping on or off
    int reserved_a;             ///< not read
    int lod_other;              ///< second level-of-detail switch
    int lod_mesh;               ///< level of detail for meshes on
    size_t bot_threshold;       ///< mesh face count from which level of detail is used
    fastf_t curve_scale;        ///< tessellation scale for curves
    fastf_t point_scale;        ///< tessellation scale for point sampling
    int reserved_b;             ///< not read
    fastf_t lod_scale;          ///< factor on the mesh level chosen for the view size
    struct zv_axes model_axes;  ///< axes at a model point
    struct zv_axes view_axes;   ///< axes at a fixed window place
    struct zv_grid_state grid;  ///< reference grid
    struct zv_overlay_state center_dot;      ///< centre dot
    struct zv_params_state params;           ///< faceplate parameter text
    struct zv_overlay_state scale_bar;       ///< scale bar
    fastf_t frametime;                       ///< smoothed seconds per frame
    int fb_mode;                             ///< framebuffer mode 0, 1 or 2
    struct zv_adc_state adc;                 ///< angle-distance cursor
    struct zv_interactive_rect_state irect;  ///< interactive rectangle
    struct zu_ptbl *selections;              ///< selection table of the command library
};
typedef struct zv_settings zv_settings;

/// Knob state: per-frame rates and absolute positions (degrees for rotations).
struct zv_knobs {
    vect_t rate_rot_model;        ///< model-coordinate rotation rate
    int rate_rot_model_flag;      ///< 1 while the rate is non-zero
    char rate_rot_model_origin;   ///< rotation origin: 'e', 'k', 'm' or 'v'
    vect_t rate_rot_object;       ///< object-coordinate rotation rate
    int rate_rot_object_flag;     ///< its flag
    char rate_rot_object_origin;  ///< its origin
    vect_t rate_rot_view;         ///< view-coordinate rotation rate
    int rate_rot_view_flag;       ///< its flag
    char rate_rot_view_origin;    ///< its origin
    fastf_t rate_scale;           ///< scale rate
    int rate_scale_flag;          ///< its flag
    vect_t rate_tran_model;       ///< model translation rate
    int rate_tran_model_flag;     ///< its flag
    vect_t rate_tran_view;        ///< view translation rate
    int rate_tran_view_flag;      ///< its flag
    vect_t abs_rot_model;         ///< absolute model rotation
    vect_t abs_rot_model_last;    ///< value reached by the last absolute model rotation
    vect_t abs_rot_object;        ///< absolute object rotation
    vect_t abs_rot_object_last;   ///< its last value
    vect_t abs_rot_view;          ///< absolute view rotation
    vect_t abs_rot_view_last;     ///< its last value
    fastf_t abs_scale;            ///< absolute scale
    vect_t abs_tran_model;        ///< absolute translation in model terms
    vect_t abs_tran_model_last;   ///< its last value
    vect_t abs_tran_view;         ///< absolute translation in view terms
    vect_t abs_tran_view_last;    ///< its last value
};
typedef struct zv_knobs zv_knobs;

/// User arrows: pairs of points, tail then head.
struct zv_data_arrow_state {
    int draw;         ///< 1 when drawn
    int color[3];     ///< colour
    int line_width;   ///< line width
    int tip_length;   ///< arrow-head length in pixels
    int tip_width;    ///< arrow-head half width in pixels
    int num_points;   ///< number of points
    point_t *points;  ///< the points
};
typedef struct zv_data_arrow_state zv_data_arrow_state;

/// User axes markers at points.
struct zv_data_axes_state {
    int draw;         ///< 1 when drawn
    int color[3];     ///< colour
    int line_width;   ///< line width
    fastf_t size;     ///< marker size
    int num_points;   ///< number of points
    point_t *points;  ///< the points
};
typedef struct zv_data_axes_state zv_data_axes_state;

/// User text labels at points.
struct zv_data_label_state {
    int draw;         ///< 1 when drawn
    int color[3];     ///< colour
    int num_labels;   ///< number of labels
    int num_points;   ///< number of points
    char **labels;    ///< label texts
    point_t *points;  ///< label points
};
typedef struct zv_data_label_state zv_data_label_state;

/// User line segments: pairs of points, one pair a segment.
struct zv_data_line_state {
    int draw;         ///< 1 when drawn
    int color[3];     ///< colour
    int line_width;   ///< line width
    int num_points;   ///< number of points
    point_t *points;  ///< the points
};
typedef struct zv_data_line_state zv_data_line_state;

/// User polygons with their drawing defaults, editing state and view snapshot.
struct zv_data_polygon_state {
    int draw;                     ///< 1 when drawn
    int color[3];                 ///< default colour of new polygons
    int move_all;                 ///< read by the binding's data-move commands
    int line_width;               ///< default line width of new polygons
    int line_style;               ///< default line style (0 solid, 1 dashed)
    int contour_in_progress;      ///< set while a contour is being sketched
    size_t target_poly;           ///< default subject of a clip
    size_t curr_poly;             ///< polygon being sketched
    size_t curr_point;            ///< point of that polygon that follows the mouse
    point_t prev_point;           ///< start point of a sketch, view coordinates
    int clip_type;                ///< default clip operation
    fastf_t scale;                ///< view scale when the state was last refreshed
    point_t origin;               ///< view origin then
    mat_t rotation;               ///< view rotation then
    mat_t view2model;             ///< view-to-model matrix then
    mat_t model2view;             ///< model-to-view matrix then
    fastf_t data_vZ;              ///< data depth then
    struct zg_polygons polygons;  ///< the polygons: count, then the array
    int open;                     ///< 1: the last polygon stays open while it is being sketched
};
typedef struct zv_data_polygon_state zv_data_polygon_state;

/// One group of user data drawn in a view.
struct zv_data_group {
    struct zv_data_arrow_state arrows;      ///< arrows
    struct zv_data_axes_state axes;         ///< axes markers
    struct zv_data_label_state labels;      ///< labels
    struct zv_data_line_state lines;        ///< line segments
    struct zv_data_polygon_state polygons;  ///< polygons
};
typedef struct zv_data_group zv_data_group;

/// Primitive labels.
struct zv_prim_labels {
    int draw;       ///< 1 when drawn
    int unused[3];  ///< kept for the display library; not read here
    int color[3];   ///< colour
    int size;       ///< text size
};
typedef struct zv_prim_labels zv_prim_labels;

/// A view's own object storage.
struct zv_view_storage {
    struct zu_ptbl *db_objs;              ///< local database scene objects
    struct zu_ptbl *view_objs;            ///< local view-only scene objects
    struct zu_list vlfree;                ///< free vector-list chunks
    struct zv_scene_obj *free_scene_obj;  ///< head record of the free scene objects
};
typedef struct zv_view_storage zv_view_storage;

/// Hook run by zv_update after the matrices are derived.
typedef void (*zv_update_hook_t)(struct zview *v);
/// Change callback run by zv_update; its result is ignored.
typedef int (*zv_view_callback_t)(struct zview *v, void *data);

/// The view record.
struct zview {
    uint32_t magic;                        ///< ZV_VIEW_MAGIC
    struct zu_vls gv_name;                 ///< view name
    fastf_t gv_i_scale;                    ///< initial scale
    fastf_t gv_a_scale;                    ///< absolute scale of the scale knob
    fastf_t gv_scale;                      ///< half the view size
    fastf_t gv_size;                       ///< view size
    fastf_t gv_isize;                      ///< 1 / gv_size
    fastf_t gv_base2local;                 ///< model units to local units
    fastf_t gv_local2base;                 ///< local units to model units
    fastf_t gv_rscale;                     ///< degrees of rotation per pixel of mouse motion
    fastf_t gv_sscale;                     ///< zoom per window width of mouse motion
    int gv_width;                          ///< window width in pixels
    int gv_height;                         ///< window height in pixels
    fastf_t gv_wmin[2];                    ///< lower window corner, view coordinates
    fastf_t gv_wmax[2];                    ///< upper window corner, view coordinates
    fastf_t gv_perspective;                ///< perspective angle in degrees; 0 parallel
    vect_t gv_aet;                         ///< azimuth, elevation, twist in degrees
    point_t gv_eye_pos;                    ///< eye position, view coordinates
    point_t gv_keypoint;                   ///< key point of rotations
    char gv_coord;                         ///< input coordinates: 'v', 'm' or 'o'
    char gv_rotate_about;                  ///< rotation centre: 'v', 'e', 'k' or 'm'
    mat_t gv_rotation;                     ///< orientation
    mat_t gv_center;                       ///< translation of the view centre to the origin
    mat_t gv_model2view;                   ///< model to view (derived)
    mat_t gv_pmodel2view;                  ///< perspective x model to view (derived)
    mat_t gv_view2model;                   ///< view to model (derived)
    mat_t gv_perspective_mat;              ///< perspective projection
    fastf_t gv_prevMouseX;                 ///< previous mouse x in pixels
    fastf_t gv_prevMouseY;                 ///< previous mouse y in pixels
    int gv_mouse_x;                        ///< mouse x in pixels
    int gv_mouse_y;                        ///< mouse y in pixels
    point_t gv_prev_point;                 ///< previous model-space pointer point
    point_t gv_point;                      ///< model-space pointer point
    char gv_key;                           ///< last key pressed
    long gv_mod_flags;                     ///< keyboard modifier flags
    fastf_t gv_minMousedelta;              ///< lower clamp of mouse deltas
    fastf_t gv_maxMousedelta;              ///< upper clamp of mouse deltas
    struct zv_settings *gv_settings;       ///< active settings
    struct zv_settings gv_local_settings;  ///< the view's own settings
    int gv_independent;                    ///< 1 when the view belongs to no set
    struct zview_set *gv_set;              ///< the set the view belongs to
    struct zv_view_storage gv_objs;        ///< the view's own object storage
    point_t gv_obb_center;                 ///< centre of the view-volume box
    vect_t gv_obb_extent1;                 ///< half-axis along the view direction
    vect_t gv_obb_extent2;                 ///< vertical half-axis
    vect_t gv_obb_extent3;                 ///< horizontal half-axis
    zv_update_hook_t gv_update_hook;       ///< run by zv_update after the matrices
    point_t gv_backout_point;              ///< scene-sphere centre backed out toward the viewer
    vect_t gv_view_dir;                    ///< unit view direction into the screen
    fastf_t gv_scene_radius;               ///< radius of the scene sphere
    struct zv_knobs gv_knobs;              ///< knob state
    point_t gv_model_origin;               ///< translation origin of the knob code
    int gv_data_mode;                      ///< interaction mode for editing the data groups
    fastf_t gv_data_vZ;                    ///< view depth of data points made from 2D input
    struct zv_data_group gv_data;          ///< user data
    struct zv_data_group gv_sdata;         ///< second user data group
    struct zv_prim_labels gv_prim_labels;  ///< primitive labels
    zv_view_callback_t gv_callback;        ///< change callback
    void *gv_callback_data;                ///< its user data
    struct zu_ptbl *gv_callback_stack;     ///< callbacks currently running
    void *gv_display;                      ///< display manager of the view
    void *gv_binding_data;                 ///< data of the scripting binding
};
typedef struct zview zview;

/// Initialises a zero-filled view with its defaults, as a member of `set` (or independent).
ZV_EXPORT void zv_init(struct zview *v, struct zview_set *set);

/// Writes the settings defaults into s.
ZV_EXPORT void zv_settings_init(struct zv_settings *s);

/// Derives the matrices and angles from orientation, centre and scale, then runs the callbacks.
ZV_EXPORT void zv_update(struct zview *v);

/// Releases what zv_init allocated and the free scene objects; the record itself stays.
ZV_EXPORT void zv_free(struct zview *v);

/// Logs the view's sizes, window, camera, matrices and mouse state.
ZV_EXPORT void zv_view_print(const char *title, struct zview *v);

/// Does nothing; returns 0.
ZV_EXPORT int zv_update_selected(struct zview *v);

/// Debug-trace hook of the library; writes nothing.
ZV_EXPORT void zv_log(int level, const char *fmt, ...);

ZU_EXTERN_C_END
