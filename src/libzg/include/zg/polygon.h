#pragma once
// Polygons: the polygon record with holes, its queries, planar 3D polygon measures and the
// triangulation of polygons with holes.
#include <stddef.h>

#include <zg/export.h>
#include <zn/defines.h>

ZU_EXTERN_C_BEGIN

/** Area of the planar polygon pts[0..npts-1] in cyclic order; 0, or 1 on bad input. */
ZG_EXPORT int zg_3d_polygon_area(fastf_t *area, size_t npts, const point_t *pts);
/** Adds the area centroid of the planar polygon to cent; 0, or 1 on bad input or no area. */
ZG_EXPORT int zg_3d_polygon_centroid(point_t cent, size_t npts, const point_t *pts);
/** Appends each vertex where three of the planes meet inside all others to those three faces; 0 or 1. */
ZG_EXPORT int zg_3d_polygon_make_pnts_planes(size_t *npts, point_t **pts, size_t neqs, const plane_t *eqs);
/** Reorders the face's points counter-clockwise about its centre, seen from the plane's normal; 0 or 1. */
ZG_EXPORT int zg_3d_polygon_sort_ccw(size_t npts, point_t *pts, const plane_t cmp);

/** One contour of a polygon: a closed loop or an open polyline of 3D points. */
typedef struct zg_polygon_contour {
    size_t num_points; /**< number of points */
    point_t *point;    /**< the points, in order along the contour */
    int open;          /**< nonzero: open polyline; zero: closed loop */
} zg_polygon_contour;

/** A planar polygon with holes: contours with one hole flag each, plus display attributes. */
typedef struct zg_polygon {
    size_t num_contours;         /**< number of contours */
    int *hole;                   /**< num_contours flags; nonzero marks a hole */
    zg_polygon_contour *contour; /**< num_contours contours */
    int color[3];                /**< red, green, blue, 0 to 255 */
    int line_width;              /**< drawing line width */
    int line_style;              /**< drawing line style */
} zg_polygon;

/** An array of polygons. */
typedef struct zg_polygons {
    size_t num_polygons;   /**< number of polygons */
    zg_polygon *polygons;  /**< contiguous array of num_polygons records */
} zg_polygons;

/** Releases the contour points, contour and hole arrays of p and sets num_contours to 0. */
ZG_EXPORT void zg_polygon_free(zg_polygon *p);
/** Releases every polygon's contents and the polygons array, zeroing both fields. */
ZG_EXPORT void zg_polygons_free(zg_polygons *gpoly);
/** Deep copy of src's contours and hole flags into dest (display fields of dest untouched). */
ZG_EXPORT void zg_polygon_cpy(zg_polygon *dest, const zg_polygon *src);
/** 2D bounding box of p's points after the homogeneous transform m. */
ZG_EXPORT void zg_polygon_view_bbox(point2d_t *bmin, point2d_t *bmax, const zg_polygon *p, const mat_t m);
/** Winding of a closed 2D loop: 1 clockwise (y up), -1 counter-clockwise, 0 undetermined. */
ZG_EXPORT int zg_polygon_direction(size_t npts, const point2d_t *pts, const int *pt_indices);
/** Signed area of gpoly seen in the view plane vp, through the integer grid of scale sf. */
ZG_EXPORT fastf_t zg_find_polygon_area(const zg_polygon *gpoly, fastf_t sf, const plane_t *vp, fastf_t size);
/** Writes the closed loop through 2D points as a plot3 file in colour (r, g, b). */
ZG_EXPORT void zg_polygon_plot_2d(const char *filename, const point2d_t *pnts, int npnts, int r, int g, int b);
/** Writes the closed loop through 3D points as a plot3 file in colour (r, g, b). */
ZG_EXPORT void zg_polygon_plot(const char *filename, const point_t *pnts, int npnts, int r, int g, int b);

/** Triangulation method selectors. */
enum {
    TRI_DEFAULT = 0,              /**< constrained Delaunay */
    TRI_EAR_CUT = 1,              /**< ear clipping with hole bridging */
    TRI_CONSTRAINED_DELAUNAY = 2, /**< constrained Delaunay */
    TRI_POINT_DELAUNAY = 6        /**< Delaunay triangulation of all points */
};
/** The int selector of a triangulation method (one of the TRI_ values). */
typedef int zg_triangulation_type;

/** Triangulates a polygon with holes given as index lists into pnts_2d; 0, 1 failure, -1 bad type. */
ZG_EXPORT int zg_nested_poly_triangulate(int **faces, int *num_faces, point2d_t **extra_pts, int *num_extra_pts,
                                         const int *opoly, size_t opoly_npts, const int **holes,
                                         const size_t *holes_npts, size_t num_holes, const int *steiner,
                                         size_t steiner_npts, const point2d_t *pnts_2d, size_t npnts,
                                         zg_triangulation_type type);
/** Triangulates the simple polygon pnts_2d[0..npnts-1]; results as zg_nested_poly_triangulate. */
ZG_EXPORT int zg_poly_triangulate(int **faces, int *num_faces, point2d_t **extra_pts, int *num_extra_pts,
                                  const int *steiner, size_t steiner_npts, const point2d_t *pnts_2d, size_t npnts,
                                  zg_triangulation_type type);
/** Triangulates a 3D polygon (contour 0 outer, the rest holes) in its best-fit plane; 0, 1 or -1. */
ZG_EXPORT int zg_polygon_triangulate(int **faces, int *num_faces, point_t **out_pts, int *num_outpts,
                                     const zg_polygon *poly, zg_triangulation_type type);
/** 1 when test lies inside the closed polygon pnts[0..nvert-1] (crossing rule), else 0. */
ZG_EXPORT int zg_pnt_in_polygon(size_t nvert, const point2d_t *pnts, const point2d_t *test);
/** Writes the edges of 2D triangles as a plot3 file in colour (r, g, b). */
ZG_EXPORT void zg_tri_plot_2d(const char *filename, const int *faces, int num_faces, const point2d_t *pnts, int r,
                              int g, int b);
/** Diagnostic: snaps, merges and perturbs the used points and checks that outer minus holes
 * has only input points as vertices; 0, or 1 (logs its findings). */
ZG_EXPORT int zg_poly2tri_test(int **faces, int *num_faces, point2d_t **extra_pts, int *num_extra_pts,
                               const int *opoly, size_t opoly_npts, const int **holes, const size_t *holes_npts,
                               size_t num_holes, const int *steiner, size_t steiner_npts, const point2d_t *pnts_2d);

ZU_EXTERN_C_END
