#pragma once
// View transforms: orientation, centre and scale setters, auto-fitting and window conversions.

#include <zn/defines.h>
#include <zv/export.h>
#include <zv/view.h>

ZU_EXTERN_C_BEGIN

/// Bits of zv_adjust; the lowest set one is applied.
#define ZV_ADJUST_ROTATE 0x1     ///< rotate by pixel deltas about the key point
#define ZV_ADJUST_TRANSLATE 0x2  ///< move the centre by pixel deltas
#define ZV_ADJUST_SCALE 0x4      ///< zoom by y / x
#define ZV_ADJUST_CENTER 0x8     ///< centre on a pixel

/// Sets gv_rotation from gv_aet (no zv_update).
ZV_EXPORT void zv_mat_aet(struct zview *v);

/// gv_scale, or 0.
ZV_EXPORT fastf_t zv_view_get_scale(const struct zview *v);
/// Sets gv_scale, gv_size and gv_isize from a scale.
ZV_EXPORT void zv_view_set_scale(struct zview *v, fastf_t s);
/// gv_size, or 0.
ZV_EXPORT fastf_t zv_view_get_size(const struct zview *v);
/// Sets gv_scale, gv_size and gv_isize from a size.
ZV_EXPORT void zv_view_set_size(struct zview *v, fastf_t s);
/// gv_perspective, or 0.
ZV_EXPORT fastf_t zv_view_get_perspective(const struct zview *v);
/// Writes gv_perspective only.
ZV_EXPORT void zv_view_set_perspective(struct zview *v, fastf_t p);
/// Copies gv_aet out (zeros for a null view).
ZV_EXPORT void zv_view_get_aet(const struct zview *v, vect_t out);
/// Stores the angles and rebuilds gv_rotation from them.
ZV_EXPORT void zv_view_set_aet(struct zview *v, const vect_t aet);
/// Copies gv_rotation out (the identity for a null view).
ZV_EXPORT void zv_view_get_rotation(const struct zview *v, mat_t out);
/// Copies m into gv_rotation.
ZV_EXPORT void zv_view_set_rotation(struct zview *v, const mat_t m);
/// The model-space view centre (zeros for a null view).
ZV_EXPORT void zv_view_get_center_vec(const struct zview *v, point_t out);
/// Sets the model-space view centre.
ZV_EXPORT void zv_view_set_center_vec(struct zview *v, const point_t c);

/// Copies the camera of src into dst (no zv_update).
ZV_EXPORT void zv_sync(struct zview *dst, const struct zview *src);

/// Fits the view to the box min..max with the given size factor.
ZV_EXPORT void zv_autoview_bounds(struct zview *v, const point_t min, const point_t max,
                                  fastf_t factor);

/// Fits the view to its scene objects.
ZV_EXPORT void zv_autoview(struct zview *v, fastf_t factor, int all_view_objs);

/// Pixel to normalised view coordinates with snapping; 0, or -1 without a view or window.
ZV_EXPORT int zv_screen_to_view(struct zview *v, fastf_t *fx, fastf_t *fy, fastf_t px, fastf_t py);

/// Pixel to model point (view depth 0) with snapping; 0, or -1.
ZV_EXPORT int zv_screen_pt(point_t out, fastf_t px, fastf_t py, struct zview *v);

/// One interactive change chosen by the lowest ZV_ADJUST_* bit; 1 when applied, else 0.
ZV_EXPORT int zv_adjust(struct zview *v, int x, int y, const point_t keypoint, unsigned long flags);

/// The plane through the view centre facing the viewer; the plane builder's result, or -1.
ZV_EXPORT int zv_view_plane(plane_t out, const struct zview *v);

ZU_EXTERN_C_END
