#pragma once
// Index-based editing of a B-rep's tables: each call adds, changes or removes one element and
// answers with the new table index (-1 on failure) or a flag (1 done, 0 not done). Problems are
// reported through zu_log.
#include <brepkit/brep.h>
#include <nurbsolid/export.h>

#include <vector>

/// A new empty B-rep owned by the caller.
NS_EXPORT ON_Brep *brep_create();

NS_EXPORT int brep_vertex_create(ON_Brep *brep, const ON_3dPoint &point);
NS_EXPORT bool brep_vertex_remove(ON_Brep *brep, int v_id);

/// A 2D line from `from` to `to` over [0, 1].
NS_EXPORT int brep_curve2d_make_line(ON_Brep *brep, const ON_2dPoint &from, const ON_2dPoint &to);
NS_EXPORT bool brep_curve2d_remove(ON_Brep *brep, int curve_id);

/// The default rational quadratic curve of four points translated by the position.
NS_EXPORT int brep_curve_make(ON_Brep *brep, const ON_3dPoint &position);
/// A 3D NURBS curve from homogeneous control points with a clamped uniform knot vector.
NS_EXPORT int brep_curve_in(ON_Brep *brep, bool is_rational, int order, int cv_count, const std::vector<ON_4dPoint> &cv);
/// A cubic through the points with estimated tangents; -1 for fewer than three points.
NS_EXPORT int brep_curve_interpCrv(ON_Brep *brep, const std::vector<ON_3dPoint> &points);
NS_EXPORT int brep_curve_copy(ON_Brep *brep, int curve_id);
NS_EXPORT bool brep_curve_remove(ON_Brep *brep, int curve_id);
NS_EXPORT bool brep_curve_move(ON_Brep *brep, int curve_id, const ON_3dVector &point);
NS_EXPORT bool brep_curve_set_cv(ON_Brep *brep, int curve_id, int CV_id, const ON_4dPoint &point);
NS_EXPORT bool brep_curve_reverse(ON_Brep *brep, int curve_id);
NS_EXPORT bool brep_curve_insert_knot(ON_Brep *brep, int curve_id, double knot_value, int multiplicity);
NS_EXPORT bool brep_curve_trim(ON_Brep *brep, int curve_id, double start_param, double end_param);
/// Replaces the curve by its two pieces at param, appended after the remaining curves.
NS_EXPORT bool brep_curve_split(ON_Brep *brep, int curve_id, double param);
/// Replaces the two curves by their join (end of the first to start of the second).
NS_EXPORT int brep_curve_join(ON_Brep *brep, int curve_id_1, int curve_id_2);

/// The default bumped 4 x 4 surface translated by the position.
NS_EXPORT int brep_surface_make(ON_Brep *brep, const ON_3dPoint &position);
NS_EXPORT int brep_surface_extract_vertex(ON_Brep *brep, int surface_id, double u, double v);
NS_EXPORT int brep_surface_extract_curve(ON_Brep *brep, int surface_id, int dir, double t);
NS_EXPORT int brep_surface_copy(ON_Brep *brep, int surface_id);
/// A bicubic surface through a cv_count_x x cv_count_y grid of points.
NS_EXPORT int brep_surface_interpCrv(ON_Brep *brep, int cv_count_x, int cv_count_y,
                                     const std::vector<ON_3dPoint> &points);
NS_EXPORT bool brep_surface_move(ON_Brep *brep, int surface_id, const ON_3dVector &point);
NS_EXPORT bool brep_surface_set_cv(ON_Brep *brep, int surface_id, int cv_id_u, int cv_id_v, const ON_4dPoint &point);
NS_EXPORT bool brep_surface_trim(ON_Brep *brep, int surface_id, int dir, double start_param, double end_param);
NS_EXPORT bool brep_surface_split(ON_Brep *brep, int surface_id, int dir, double param);
NS_EXPORT int brep_surface_create_ruled(ON_Brep *brep, int curve_id_1, int curve_id_2);
NS_EXPORT int brep_surface_tensor_product(ON_Brep *brep, int curve_id_1, int curve_id_2);
/// The curve revolved about the line start-end; a negative angle turns about the reversed axis.
NS_EXPORT int brep_surface_revolution(ON_Brep *brep, int curve_id, const ON_3dPoint &line_start,
                                      const ON_3dPoint &line_end, double angle);
NS_EXPORT bool brep_surface_remove(ON_Brep *brep, int surface_id);

NS_EXPORT int brep_edge_create(ON_Brep *brep, int from, int to, int curve);
NS_EXPORT int brep_face_create(ON_Brep *brep, int surface);
NS_EXPORT bool brep_face_reverse(ON_Brep *brep, int face);
NS_EXPORT int brep_loop_create(ON_Brep *brep, int face_id);
NS_EXPORT int brep_trim_create(ON_Brep *brep, int loop_id, int edge_id, int orientation, int para_curve_id);
