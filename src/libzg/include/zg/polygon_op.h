#pragma once
// Polygon booleans in a view plane, and the test whether two polygons overlap in a view plane.
#include <zg/export.h>
#include <zg/polygon.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** The int selector of a polygon boolean; any value but the three below means exclusive-or. */
typedef int zg_clip_op;
/** Polygon boolean operators. */
enum {
    ZG_UNION = 1,        /**< union */
    ZG_DIFFERENCE = 2,   /**< subject minus clip */
    ZG_INTERSECTION = 3  /**< intersection */
};

/** New polygon subj op clip, computed on the grid of scale sf in the plane vp (or z = 0 if null). */
ZG_EXPORT zg_polygon *zg_clip_polygon(zg_clip_op op, const zg_polygon *subj, const zg_polygon *clip, fastf_t sf,
                                      const plane_t *vp);
/** New polygon from every subj polygon op every clip polygon, as zg_clip_polygon. */
ZG_EXPORT zg_polygon *zg_clip_polygons(zg_clip_op op, const zg_polygons *subj, const zg_polygons *clip,
                                       fastf_t sf, const plane_t *vp);
/** 1 when the polygons' edges cross or touch in the view plane vp or one lies inside the other, else 0. */
ZG_EXPORT int zg_polygons_overlap(const zg_polygon *polyA, const zg_polygon *polyB, const plane_t *vp,
                                  const zn_tol *tol, fastf_t iscale);

ZU_EXTERN_C_END
