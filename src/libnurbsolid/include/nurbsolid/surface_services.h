#pragma once
// Surface services shared by the trees and the intersections: boxes over parameter rectangles,
// robust normals, singular sides, ray planes, shape tests, polylines and the plane-ray Newton step.
#include <brepkit/brep.h>
#include <nurbsolid/export.h>
#include <nurbsolid/surface_tree.h>

/// Model-space box of the surface over u x v, seams of closed surfaces taken into account.
NS_EXPORT bool surface_GetBoundingBox(const ON_Surface *surf, const ON_Interval &u_interval,
                                      const ON_Interval &v_interval, ON_BoundingBox &bbox, bool bGrowBox);
/// Model-space box of a trimmed face: its surface over the box of its trims.
NS_EXPORT bool face_GetBoundingBox(const ON_BrepFace &face, ON_BoundingBox &bbox, bool bGrowBox);
/// A normal that survives evaluation on singular sides.
NS_EXPORT bool surface_EvNormal(const ON_Surface *surf, double s, double t, ON_3dPoint &point, ON_3dVector &normal,
                                int side = 0, int *hint = nullptr);
/// The singular side (0 south, 1 east, 2 north, 3 west) that (u, v) lies on within tol, or -1.
NS_EXPORT int IsAtSingularity(const ON_Surface *surf, double u, double v, double tol);

extern "C" {
/// Two planes whose intersection line is the ray: na . P + da = 0 and nb . P + db = 0.
NS_EXPORT void utah_ray_planes(const ON_Ray &r, ON_3dVector &p1, double &p1d, ON_3dVector &p2, double &p2d);
}

/// True when -tol < x < tol.
NS_EXPORT bool ON_NearZero(double x, double tol = ON_ZERO_TOLERANCE);
/// Frame tests over the nine frames of a parameter rectangle.
NS_EXPORT bool ON_Surface_IsFlat(const ON_Plane *frames, double tol);
NS_EXPORT bool ON_Surface_IsStraight(const ON_Plane *frames, double tol);
NS_EXPORT bool ON_Surface_IsFlat_U(const ON_Plane *frames, double tol);
NS_EXPORT bool ON_Surface_IsFlat_V(const ON_Plane *frames, double tol);
/// Approximates the curve by a polyline; returns the number of points (0 for null arguments).
NS_EXPORT int ON_Curve_PolyLine_Approx(ON_Polyline *polyline, const ON_Curve *curve, double tol);

/// A ray as two planes through it: normalA . P = offsetA and normalB . P = offsetB.
struct NS_EXPORT brep_plane_ray {
    double normalA[3];
    double offsetA;
    double normalB[3];
    double offsetB;
};

/// The plane pair of a ray given as origin and direction; -1 when the direction cannot be analysed.
NS_EXPORT int brep_get_plane_ray(const ON_3dPoint &origin, const ON_3dVector &direction, brep_plane_ray &pr);
/// Point, first derivatives and the two plane distances at uv; false when the surface cannot be evaluated.
NS_EXPORT bool brep_r(const ON_Surface *surf, const brep_plane_ray &pr, const double uv[2], ON_3dPoint &pt,
                      ON_3dVector &su, ON_3dVector &sv, double R[2]);
/// One Newton step on the plane distances.
NS_EXPORT void brep_newton_iterate(const brep_plane_ray &pr, const double R[2], const ON_3dVector &su,
                                   const ON_3dVector &sv, const double uv[2], double out_uv[2]);
