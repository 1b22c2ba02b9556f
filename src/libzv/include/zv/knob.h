#pragma once
// Knobs of a view (rate and absolute rotation, translation and scale), the view-volume box that
// follows every update, and picking of database scene objects under a pixel or rectangle.
#include <stdint.h>
#include <zn/defines.h>
#include <zu/hash.h>
#include <zu/ptbl.h>
#include <zv/export.h>
#include <zv/view.h>

/** zv_knobs_reset categories. */
#define ZV_KNOBS_ALL 0  /**< both groups */
#define ZV_KNOBS_RATE 1 /**< the rate group */
#define ZV_KNOBS_ABS 2  /**< the absolute group */

ZU_EXTERN_C_BEGIN

/** Clears the knob groups named by category (0 both, 1 rates, 2 absolute values). */
ZV_EXPORT void zv_knobs_reset(struct zv_knobs *k, int category);
/** Hash of the knob state; with a caller's state it only feeds it and returns 0. */
ZV_EXPORT uint64_t zv_knobs_hash(const struct zv_knobs *k, struct zu_data_hash_state *state);
/** Sets each rate flag from whether its rate is non-zero. */
ZV_EXPORT void zv_update_rate_flags(struct zview *v);
/** Applies one knob command with value f; 0, or 1 for a null argument or an unknown command. */
ZV_EXPORT int zv_knobs_cmd_process(vect_t rvec, int *do_rot, vect_t tvec, int *do_tran,
                                   struct zview *v, const char *cmd, char origin, int model,
                                   fastf_t f, int incremental);
/** Rotates the view by the angles of rvec (degrees) in the given coordinates about the given
 * origin. */
ZV_EXPORT void zv_knobs_rot(struct zview *v, const vect_t rvec, char origin, char coords,
                            const mat_t obj_mat, const point_t keypoint);
/** Translates the view by tvec in model (non-zero) or view terms. */
ZV_EXPORT void zv_knobs_tran(struct zview *v, const vect_t tvec, int model);
/** Recomputes the view-volume box, window corners and scene sphere; meant as the update hook. */
ZV_EXPORT void zv_view_bounds(struct zview *v);
/** Fills sset with the database scene objects under pixel (x, y); their number. */
ZV_EXPORT int zv_view_objs_select(struct zu_ptbl *sset, struct zview *v, int x, int y);
/** Fills sset with the database scene objects inside the pixel rectangle; their number. */
ZV_EXPORT int zv_view_objs_rect_select(struct zu_ptbl *sset, struct zview *v, int x1, int y1,
                                       int x2, int y2);

ZU_EXTERN_C_END
