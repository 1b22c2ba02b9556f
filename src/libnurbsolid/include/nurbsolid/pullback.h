#pragma once
// Pullback of 3D curves into a surface's (u, v) plane: seams of closed surfaces and singular
// sides, sampling into seam-free segments, repair of chains of pulled-back curves, and local
// cubic interpolation of point chains.
#include <brepkit/brep.h>
#include <nurbsolid/export.h>

#include <list>

/// One curve pulled back onto a surface.
struct NS_EXPORT pbc_data {
    double tolerance;  // stored for the record's users
    double flatness;   // stored for the record's users
    const ON_Curve *curve;
    const ON_Surface *surf;
    int flag;
    std::list<ON_2dPointArray *> *segments;  // owned: one array per seam-free stretch, in curve order
};

/// Seam codes: 0 none, 1 the u seam, 2 the v seam, 3 both. dir 0 is u, 1 is v.
NS_EXPORT int IsAtSeam(const ON_Surface *surf, int dir, double u, double v, double tol);
NS_EXPORT int IsAtSeam(const ON_Surface *surf, double u, double v, double tol);
NS_EXPORT int IsAtSeam(const ON_Surface *surf, int dir, const ON_2dPoint &p, double tol);
NS_EXPORT int IsAtSeam(const ON_Surface *surf, const ON_2dPoint &p, double tol);
/// The point moved by whole periods into the domain in each closed direction.
NS_EXPORT ON_2dPoint UnwrapUVPoint(const ON_Surface *surf, const ON_2dPoint &p, double tol = 0.0);
/// The singular side of the unwrapped point, -1 when none.
NS_EXPORT int IsAtSingularity(const ON_Surface *surf, const ON_2dPoint &p, double tol);
/// Parameter distance to the nearest closed seam; -1 when no direction is closed.
NS_EXPORT double DistToNearestClosedSeam(const ON_Surface *surf, const ON_2dPoint &p);
/// Whether the step from p to q jumps across a closed seam; the codes tell which way.
NS_EXPORT bool ConsecutivePointsCrossClosedSeam(const ON_Surface *surf, const ON_2dPoint &p, const ON_2dPoint &q,
                                                int &udir, int &vdir, double tol);
/// Moves a point within tol of a closed seam exactly onto the nearer side, keeping its period.
NS_EXPORT void ForceToClosestSeam(const ON_Surface *surf, ON_2dPoint &p, double tol);
/// Moves a point on a seam to the opposite side (dir 1: u only, 2: v only, other: both).
NS_EXPORT void SwapUVSeamPoint(const ON_Surface *surf, ON_2dPoint &p, int dir = 3);
/// The singular side both points lie on, else -1.
NS_EXPORT int check_pullback_singularity_bridge(const ON_Surface *surf, const ON_2dPoint &p1, const ON_2dPoint &p2);
/// Where the pullback of the record's curve crosses a seam between t0 and t1: the parameter t
/// and the crossing point on the side of t0 (from) and of t1 (to).
NS_EXPORT bool Find3DCurveSeamCrossing(const pbc_data &data, double t0, double t1, double offset, double &seam_t,
                                       ON_2dPoint &from, ON_2dPoint &to, double tol, double same_point_tol,
                                       double within_distance_tol);
/// The same on a trim's own parameter-space curve.
NS_EXPORT bool FindTrimSeamCrossing(const ON_BrepTrim &trim, double t0, double t1, double &seam_t, ON_2dPoint &from,
                                    ON_2dPoint &to, double tol);

/// Samples of the curve over [t0, t1] projected onto the record's surface.
NS_EXPORT ON_2dPointArray *pullback_span_samples(const pbc_data *data, double t0, double t1,
                                                 double same_point_tol, double within_distance_tol);
/// The curve pulled back onto the surface, cut into segments at seams; null for a null surface
/// or when a closed surface's curve cannot be projected at parameter 0. Owned by the caller
/// (release with pbc_data_free).
NS_EXPORT pbc_data *pullback_samples(const ON_Surface *surf, const ON_Curve *curve, double tolerance,
                                     double flatness, double same_point_tol, double within_distance_tol);
/// Frees the record and its segments.
NS_EXPORT void pbc_data_free(pbc_data *data);
/// Repairs a chain of records in loop order: singular sides, seam sides, continuity, duplicates.
NS_EXPORT bool check_pullback_data(std::list<pbc_data *> &pbcs);
NS_EXPORT bool resolve_seam_points_both_ways(const ON_Surface *surf, ON_2dPointArray &points);
NS_EXPORT void resolve_seam_points(const ON_Surface *surf, ON_2dPointArray &points, const ON_2dPoint *start);

/// A curve through every point: a line for two points, else a cubic of dimension 2.
NS_EXPORT ON_Curve *interpolateCurve(const ON_2dPointArray &samples);
/// A cubic of dimension 3 through every point; null for fewer than two points.
NS_EXPORT ON_NurbsCurve *interpolateLocalCubicCurve(const ON_3dPointArray &Q);
