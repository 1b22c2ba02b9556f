#pragma once
// Shared numeric kernels of the curve classes: interval search with the side rule, B-spline
// basis functions and their derivatives, and the quotient rule for homogeneous derivatives.

/// Index i (0 <= i < n) of the non-empty interval [b[i], b[i + 1]] of the increasing breaks
/// b[0..n] that holds t under the side rule (side < 0: the interval below a break; otherwise
/// the one above, except at b[n]). Outside [b[0], b[n]] the end interval. A valid hint is used
/// and updated. -1 when every interval is empty.
int bk_find_interval(const double *b, int n, double t, int side, int *hint);

/// Values and derivatives 0..der_count of the order nonzero B-spline basis functions of one
/// span at t. knot points at the span's 2·(order − 1) local knots, t's span being
/// [knot[order − 2], knot[order − 1]]. ders receives (der_count + 1)·order values, derivative k
/// of function j at ders[k·order + j]; derivatives above the degree are 0.
void bk_basis_derivatives(int order, const double *knot, double t, int der_count, double *ders);

/// Turns homogeneous derivatives into Euclidean ones in place: value k (stride values apart)
/// holds dim coordinates and the weight's derivative after them. False when the weight is 0.
bool bk_homogeneous_to_euclidean(int dim, int der_count, int stride, double *v);

/// Binomial coefficient for small arguments.
double bk_binomial(int n, int k);
