#pragma once
// Drawing routines of the plots: each appends vlist commands to the colour chains of a plot
// block set, sampling the openNURBS geometry it is given.

#include <brepkit/brep.h>

struct ged;
struct zu_list;
struct zv_vlblock;

/// A point marker: point size 4, then the point.
void draw_point(const ON_3dPoint &p, struct zv_vlblock *plots, int r, int g, int b);
/// A curve over its whole domain as separate segments (span by span when it is linear).
void draw_curve(const ON_Curve *curve, struct zv_vlblock *plots, int res, int r, int g, int b);
/// One trim's 2D curve as a polyline of res draws, mapped onto its surface when asked.
void draw_trim(const ON_BrepTrim &trim, struct zv_vlblock *plots, int res, bool mapped, int r,
               int g, int b);
/// Every trim of every loop of a face as segments, mapped onto the surface when asked.
void draw_face_trims(const ON_BrepFace &face, struct zv_vlblock *plots, int res, bool mapped, int r,
                     int g, int b);
/// A 2D curve mapped onto a surface in 1000 segments; a curve of another dimension draws nothing.
void draw_curve_on_surface(const ON_Curve *curve, const ON_Surface *surface,
                           struct zv_vlblock *plots, int r, int g, int b);
/// 11 + 11 isocurves; the boundary ones in the colour, the inner ones at half its HSV value.
void draw_surface_grid(const ON_Surface *surface, struct zv_vlblock *plots, int res, int r, int g,
                       int b);
/// The span grid of a surface in green: points in parameter space, or normals of length 3 in 3D.
/// The surface is reparameterised to its size first when the size is known.
void draw_surface_knots(ON_Surface *surface, struct zv_vlblock *plots, bool in3d);
/// The 12 edges of an axis-aligned box as four polylines of four points.
void draw_box(struct zu_list *chain, const ON_3dPoint &min, const ON_3dPoint &max);
/// Hands the chains to the display: the view object "brep::<name>" with the newer command
/// forms, display objects named from the name and the colours otherwise.
void publish_plot(struct ged *gedp, struct zv_vlblock *plots, const char *name);

namespace zarvik {
class BBNode;
class BRNode;
class SurfaceTree;
}  // namespace zarvik

/// The leaf boxes of a face's surface tree (red outside the face, blue crossed by trims, magenta
/// inside), in 3D or as parameter rectangles; returns the number of leaves.
int draw_surface_tree_leaves(const zarvik::SurfaceTree &tree, struct zv_vlblock *plots, bool in3d);
/// The boxes of the trim pieces of a face's curve tree: green running towards larger u, else blue.
void draw_trim_tree_leaves(const zarvik::SurfaceTree &tree, struct zv_vlblock *plots, bool in3d);
/// The parameter box of a trim piece's start and end points (unset points left out).
void leaf_corner_box(const zarvik::BRNode &leaf, ON_3dPoint &min, ON_3dPoint &max);
/// The isocurve edges of the surface tree's leaves under node, clipped to the face by its trims.
void draw_leaf_isocurves(const zarvik::SurfaceTree &tree, struct zv_vlblock *plots,
                         const zarvik::BBNode &node);
/// The parts inside the face of the isocurve at v between ulo and uhi.
void draw_trimmed_isocurve_u(const zarvik::SurfaceTree &tree, struct zv_vlblock *plots, double ulo,
                             double uhi, double v);
/// The parts inside the face of the isocurve at u between vlo and vhi.
void draw_trimmed_isocurve_v(const zarvik::SurfaceTree &tree, struct zv_vlblock *plots, double vlo,
                             double vhi, double u);
