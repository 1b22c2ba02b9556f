#pragma once
// Drawing on any display manager through its operation slots: the two-dimensional overlays of a
// view (axes, angle-distance cursor, grid, rectangle, scale bar) with the clipping helpers, the
// key-point labels of primitives, and whole frames of a view, its scene objects and faceplate,
// and of an older display list.

#include <display/dm.h>
#include <display/export.h>
#include <zn/defines.h>

struct zu_list;
struct zu_vls;
struct rt_wdb;
struct zview;
struct zv_axes;
struct zv_adc_state;
struct zv_grid_state;
struct zv_interactive_rect_state;

ZU_EXTERN_C_BEGIN

/* ---- Overlays ---- */

/** Draws a three-axis cross at every point of the set; `sf` is the view size per pixel. */
DM_EXPORT void dm_draw_data_axes(struct dm *dmp, struct zv_data_axes_state *axes, fastf_t sf);
/** Draws the axes of a scene object of the axes kind. */
DM_EXPORT void dm_draw_scene_axes(struct dm *dmp, struct zv_scene_obj *s);
/** Draws orientation axes on the heads-up display. */
DM_EXPORT void dm_draw_hud_axes(struct dm *dmp, const mat_t rmat, struct zv_axes *axes,
                                fastf_t viewsize);
/** Brings the cursor's positions, angles and distance up to date and, with a display, draws it. */
DM_EXPORT void dm_draw_adc(struct dm *dmp, struct zv_adc_state *adc, const mat_t view2model,
                           const mat_t model2view);
/** Draws the grid as dots. */
DM_EXPORT void dm_draw_grid(struct dm *dmp, struct zv_grid_state *grid, const mat_t model2view,
                            fastf_t scale, fastf_t base2local);
/** Draws the rubber-band rectangle. */
DM_EXPORT void dm_draw_rect(struct dm *dmp, struct zv_interactive_rect_state *rect);
/** Draws the scale bar and its label; `viewsize` is in local units. */
DM_EXPORT void dm_draw_scale(struct dm *dmp, const char *units, const int line_color[3],
                             const int text_color[3], fastf_t viewsize);
/** Clips a segment to the square -2048..2047 in place; 0 when some part stays, -1 when none. */
DM_EXPORT int clip(fastf_t *xp1, fastf_t *yp1, fastf_t *xp2, fastf_t *yp2);
/** Clips segment a-b to the box in place; 1 when some part lies inside, 0 when none does. */
DM_EXPORT int vclip(fastf_t *a, fastf_t *b, const fastf_t *min, const fastf_t *max);

/* ---- Primitive key-point labels ---- */

/** One label: its text and its place in view coordinates. */
struct prim_label {
    char str[8];  /**< up to 7 characters and the terminating zero */
    point_t pt;   /**< x and y in -1..1 across the view, z the depth */
};

/** A caller's replacement of the label drawing: (dm, writer, path, view matrix, colour, data). */
typedef int (*dm_prim_label_hook_t)(struct dm *dmp, struct rt_wdb *wdbp, const char *name,
                                    const fastf_t *viewmat, const int *color, void *data);

/** Labels the key points of the primitive at the end of a path; 0, or 1 when it cannot be read. */
DM_EXPORT int dm_draw_prim_labels(struct dm *dmp, struct rt_wdb *wdbp, const char *name,
                                  const mat_t viewmat, const int *color,
                                  dm_prim_label_hook_t hook, void *hook_data);
/** A generic 3D-line operation that draws nothing; 1 for a null display, else 0. */
DM_EXPORT int draw_Line3D(struct dm *dmp, const point_t pt1, const point_t pt2);

/* ---- Views, scene objects, faceplate and display lists ---- */

/** Names of objects whose primitive labels are drawn with the view's overlays. */
struct dm_prim_label_request {
    int num;                /**< number of names */
    struct zu_vls *names;   /**< the names */
};

/** Draws one frame of a view's scene objects and faceplate (a callback replaces all of it). */
DM_EXPORT int dm_draw_objs(struct zview *v, int (*callback)(struct zview *, void *), void *data);
/** Draws a view's data overlays, scene objects, faceplate, data labels and primitive labels. */
DM_EXPORT void dm_draw_viewobjs(struct rt_wdb *wdbp, struct zview *v,
                                struct dm_prim_label_request *labels);
/** Draws the faceplate of a view; the display is already in heads-up drawing. */
DM_EXPORT void dm_draw_faceplate(struct zview *v);
/** Draws the scene objects of a display list in one pass; the number drawn. */
DM_EXPORT int dm_draw_head_dl(struct dm *dmp, struct zu_list *head, unsigned char r,
                              unsigned char g, unsigned char b, int line_width, int dl_flag,
                              int hl_pass, fastf_t transparency_threshold, fastf_t inv_viewsize,
                              const unsigned char *override_color, int mark_down,
                              int hl_dl_flag);

ZU_EXTERN_C_END
