#pragma once
// Shared kernels of the surface classes: tensor-product combination of control points, the
// derivative layout, sides, point comparison and small dense solves.
#include <brepkit/point.h>

/// Index of the partial derivative with i derivatives in u and j in v in the layout S, Su, Sv,
/// Suu, Suv, Svv, … (total order n = i + j, u-derivatives from n down to 0).
inline int bk_surface_der_index(int i, int j) {
    const int n = i + j;
    return n * (n + 1) / 2 + (n - i);
}

/// Number of values for all partial derivatives up to total order der_count.
inline int bk_surface_der_count(int der_count) { return (der_count + 1) * (der_count + 2) / 2; }

/// The side of each direction for a quadrant code (0 default, 1 both above, 2 u below and v
/// above, 3 both below, 4 u above and v below).
void bk_quadrant_sides(int quadrant, int *side_u, int *side_v);
/// The quadrant code of the transposed surface.
int bk_transpose_quadrant(int quadrant);

/// Combines one patch of control points (order0 × order1, homogeneous when rational) with the
/// basis values and derivatives of both directions (derivative k of function a at N[k·order + a])
/// into the point and partial derivatives up to der_count, dim coordinates each, v_stride apart.
/// False when a weight vanishes.
bool bk_surface_combine(int dim, bool rational, int order0, int order1, const double *Nu, const double *Nv,
                        int der_count, const double *cv, int stride0, int stride1, int v_stride, double *value);

/// True when the points agree within the zero tolerance, relative to their size above 1.
bool bk_points_coincide(const ON_3dPoint &a, const ON_3dPoint &b);

/// Solves the n × n system a·x = b (row-major, n <= 8) by elimination with partial pivoting;
/// false when a pivot is below rel_tol times the largest entry.
bool bk_solve_dense(int n, double *a, double *b, double rel_tol = 1e-14);

/// Eigenvalues (ascending) and unit eigenvectors (columns of vec, row-major) of a symmetric 3 × 3
/// matrix.
void bk_symmetric_eigen3(const double m[9], double value[3], double vec[9]);
