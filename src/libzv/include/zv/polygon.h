#pragma once
// View polygons: planar polygons with holes drawn and edited in a view, kept as scene objects.
#include <sys/types.h>
#include <zg/polygon.h>
#include <zn/defines.h>
#include <zu/color.h>
#include <zu/ptbl.h>
#include <zv/export.h>

/** Shape types of a view polygon. */
#define ZV_POLYGON_GENERAL 0   /**< edited point by point */
#define ZV_POLYGON_CIRCLE 1    /**< radius from the mouse point */
#define ZV_POLYGON_ELLIPSE 2   /**< semi-axes along the plane's two axes */
#define ZV_POLYGON_RECTANGLE 3 /**< opposite corner at the mouse point */
#define ZV_POLYGON_SQUARE 4    /**< opposite corner, sides made equal */

/** Edit modes of zv_update_polygon. */
#define ZV_POLYGON_EDIT_REFRESH 0         /**< reshape from the mouse point, or redraw */
#define ZV_POLYGON_EDIT_PROPERTIES 1      /**< apply colours and fill settings only */
#define ZV_POLYGON_EDIT_SELECT_POINT 2    /**< select the point nearest the mouse */
#define ZV_POLYGON_EDIT_CLEAR_SELECTION 3 /**< clear the selection */
#define ZV_POLYGON_EDIT_MOVE_POINT 4      /**< move the selected point to the mouse */
#define ZV_POLYGON_EDIT_APPEND_POINT 5    /**< append the mouse point to the selected contour */

ZU_EXTERN_C_BEGIN

struct zview;
struct zv_scene_obj;

/** A view polygon: the type data of a polygon scene object. */
struct zv_polygon {
    int poly_type;              /**< shape type, ZV_POLYGON_* */
    int fill_on;                /**< nonzero: a hatch fill is drawn */
    fastf_t fill_slope[2];      /**< hatch direction in the plane's 2D frame */
    fastf_t fill_spacing;       /**< distance between hatch lines; below 0.0005 no fill */
    struct zu_color fill_color; /**< colour of the hatch lines */
    fastf_t aux_value;          /**< caller's value, copied with the record */
    ssize_t sel_contour;        /**< selected contour, -1 for none */
    ssize_t sel_point;          /**< selected point of that contour, -1 for none */
    point_t origin_point;       /**< creation point on the plane: centre or fixed corner */
    plane_t plane;              /**< plane the polygon lies in */
    fastf_t vZ;                 /**< offset of the working plane along the normal */
    struct zg_polygon polygon;  /**< the contours as 3D points on the plane */
    void *client_data;          /**< caller's data, copied with the record */
};
typedef struct zv_polygon zv_polygon;

/** New polygon object of the given shape started at p in view v (required). */
ZV_EXPORT struct zv_scene_obj *zv_create_polygon(struct zview *v, int flags, int type,
                                                 const point_t p);
/** New polygon object owning poly, which is moved onto v's view plane. */
ZV_EXPORT struct zv_scene_obj *zv_create_polygon_obj(struct zview *v, int flags,
                                                     struct zv_polygon *poly);
/** Update callback of polygon objects: reshapes or edits by mode; 1, 0 or -1 (no selection). */
ZV_EXPORT int zv_update_polygon(struct zv_scene_obj *s, struct zview *v, int mode);
/** Redraws the object's outline, hole children and fill from its polygon. */
ZV_EXPORT void zv_polygon_vlist(struct zv_scene_obj *s);
/** The polygon object of objs whose edges lie nearest to p, or null. */
ZV_EXPORT struct zv_scene_obj *zv_select_polygon(struct zu_ptbl *objs, const point_t p);
/** Moves the polygon by the in-plane displacement from pp to cp; 0. */
ZV_EXPORT int zv_move_polygon(struct zv_scene_obj *s, const point_t cp, const point_t pp);
/** New polygon object named name holding a copy of src's polygon, or null. */
ZV_EXPORT struct zv_scene_obj *zv_dup_view_polygon(const char *name, struct zv_scene_obj *src);
/** Replaces target's polygon by target op other (1 union, 2 difference, 3 intersection); 1 or 0. */
ZV_EXPORT int zv_polygon_csg(struct zv_scene_obj *target, struct zv_scene_obj *other, int op);
/** Copies every field of src into dst, the contours deeply. */
ZV_EXPORT void zv_polygon_cpy(struct zv_polygon *dst, const struct zv_polygon *src);
/** New record of the hatch segments inside poly (caller frees), or null. */
ZV_EXPORT struct zg_polygon *zv_polygon_fill_segments(const struct zg_polygon *poly,
                                                      const plane_t plane, const fastf_t slope[2],
                                                      fastf_t spacing);
/** Reserved; returns 0. */
ZV_EXPORT int zv_polygon_calc_fdelta(const struct zv_polygon *p);

ZU_EXTERN_C_END
