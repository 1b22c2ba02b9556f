#pragma once
// Numeric helpers: sorting, small linear systems, line and plane intersections, a bracketed
// one-dimensional minimiser and the curvature of a curve from its derivatives.
#include <brepkit/plane.h>

#include <cstddef>

/// Sorts nel elements of the given size with a three-way comparison.
BK_EXPORT void ON_qsort(void *base, size_t nel, size_t width, int (*compar)(const void *, const void *));

/// Solves [m00 m01; m10 m11]·(x, y) = (d0, d1) by Gaussian elimination with full pivoting.
/// Returns the rank (0, 1 or 2). On rank 2, x and y hold the solution; on rank 1 they hold a
/// solution of the reduced system (the other unknown 0), or are left 0. pivot_ratio receives
/// |smaller pivot| / |larger pivot| (0 when the rank is below 2). Pointers may be null.
BK_EXPORT int ON_Solve2x2(double m00, double m01, double m10, double m11, double d0, double d1,
                          double *x_addr, double *y_addr, double *pivot_ratio);

/// Parameters a on lineA and b on lineB of the closest points of the two lines. With
/// bIntersectSegments the points are kept on the segments (parameters in [0, 1]). With tolerance
/// > 0 the points must lie within tolerance of each other. False for parallel or degenerate lines
/// and when the tests fail.
BK_EXPORT bool ON_IntersectLineLine(const ON_Line &lineA, const ON_Line &lineB, double *a, double *b,
                                    double tolerance, bool bIntersectSegments);

/// The line where two planes meet: from a point of both planes, direction
/// planeA.zaxis × planeB.zaxis. False for parallel planes.
BK_EXPORT bool ON_Intersect(const ON_Plane &planeA, const ON_Plane &planeB, ON_Line &line);

/// Function minimised by ON_FindLocalMinimum: writes the value at t and its derivative; returns 1
/// to go on, 0 when t is good enough to stop at, -1 on failure.
typedef int (*ON_LocalMinimumFunction)(void *farg, double t, double *value, double *derivative);

/// Finds a local minimum of f inside [min(ax, cx), max(ax, cx)], starting from bx with
/// f(bx) below f(ax) and f(cx) as a rule: bracket halving steered by the derivative's sign,
/// with secant steps on the derivative. Stops when the bracket is shorter than
/// rel_stepsize_tol·|t| + abs_stepsize_tol, or when f answers 0. Returns 1 with *t_addr set
/// on success, 2 when max_it steps did not converge (*t_addr holds the best point), 0 on failure.
BK_EXPORT int ON_FindLocalMinimum(ON_LocalMinimumFunction f, void *farg, double ax, double bx, double cx,
                                  double rel_stepsize_tol, double abs_stepsize_tol, int max_it,
                                  double *t_addr);

/// Unit tangent T and curvature vector K from the first and second derivatives:
/// T = D1/|D1|, K = (D2 − (D2·T)T)/|D1|². False (T, K zero) when D1 is zero.
BK_EXPORT bool ON_EvCurvature(const ON_3dVector &D1, const ON_3dVector &D2, ON_3dVector &T, ON_3dVector &K);

/// The conic A·x² + B·xy + C·y² + D·x + E·y + F = 0 through six 2D points (x, y at
/// points2d[i·stride], points2d[i·stride + 1]), scaled so that its largest coefficient has
/// magnitude 1. False when the points do not fix one conic (fewer than five independent
/// conditions). The pivots of the elimination are written where pointers are given.
BK_EXPORT bool ON_GetConicEquationThrough6Points(int stride, const double *points2d, double conic[6],
                                                 double *max_pivot, double *min_pivot, double *zero_pivot);

/// True when the conic is a real, non-degenerate ellipse; then its centre, unit axes and radii
/// (major first) are written.
BK_EXPORT bool ON_IsConicEquationAnEllipse(const double conic[6], ON_2dPoint &center, ON_2dVector &major_axis,
                                           ON_2dVector &minor_axis, double *major_radius, double *minor_radius);
