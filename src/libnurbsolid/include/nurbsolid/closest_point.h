#pragma once
// Closest points without a surface tree: first-order searches on surfaces and trims, the point of
// a curve nearest a segment, and the push-up of isoparametric parameter-space curves.
#include <brepkit/brep.h>
#include <nurbsolid/export.h>

/// The (u, v) and point q of the surface nearest p. quadrant 0 visits every span cell; 1 to 4
/// start in that quadrant about the middle of the domain. Distances below sameTol end the search;
/// cells farther than withinTol are not searched. Keeps one process-wide cache of span-cell boxes
/// for the last surface: not for concurrent use.
NS_EXPORT bool surface_GetClosestPoint3dFirstOrder(const ON_Surface *surf, const ON_3dPoint &p, ON_2dPoint &p2d,
                                                   ON_3dPoint &p3d, double &current_distance, int quadrant,
                                                   double same_point_tol, double within_distance_tol);
/// The parameter t of the trim whose surface image is nearest p, searched over the interval.
NS_EXPORT bool trim_GetClosestPoint3dFirstOrder(const ON_BrepTrim &trim, const ON_3dPoint &p, ON_2dPoint &p2d,
                                                double &t, double &distance, const ON_Interval *interval,
                                                double same_point_tol, double within_distance_tol);

/// The parameter of the curve nearest the segment and that distance; false when farther than
/// maxdist (maxdist <= 0: no limit) or when the search fails.
NS_EXPORT bool ON_NurbsCurve_ClosestPointToLineSegment(double *dist, double *t, const ON_NurbsCurve *nc,
                                                       const ON_Line &l, double maxdist,
                                                       const ON_Interval *subdomain);
/// The 3D isocurve matching a parameter-space curve along an isoparametric line of the surface,
/// with the curve's domain; null when the curve is not isoparametric. Owned by the caller.
NS_EXPORT ON_Curve *ON_Surface_Pushup(const ON_Surface *s, const ON_Curve *c, const ON_Interval *interval);
