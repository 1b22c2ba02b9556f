// Shared kernels of the surface classes.
#include "surface/surface_math.h"

#include "curve/curve_math.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Evaluates one patch of a tensor-product surface from basis values and control points, with small
// numeric helpers for sides, point comparison, linear systems and symmetric matrices beside it.
// The functions keep no state between calls and work on the caller's arrays. The combination sums
// along v into a scratch table, then along u, and for rational patches divides the weight out at
// the end. The dense solver overwrites its inputs, while the eigenvalue routine works on a copy of
// its matrix.
void bk_quadrant_sides(int quadrant, int *side_u, int *side_v) {
    switch (quadrant) {
    case 1: *side_u = 1; *side_v = 1; break;
    case 2: *side_u = -1; *side_v = 1; break;
    case 3: *side_u = -1; *side_v = -1; break;
    case 4: *side_u = 1; *side_v = -1; break;
    default: *side_u = 0; *side_v = 0; break;
    }
}

// Exchanging u and v turns "u below, v above" (2) into "u above, v below" (4). Codes 1 and 3 treat
// both directions alike, so they map to themselves, as does 0.
int bk_transpose_quadrant(int quadrant) {
    if (quadrant == 2) return 4;
    if (quadrant == 4) return 2;
    return quadrant;
}

// Strides count doubles, not points. Nothing is written to value before the last loop, so a false
// return leaves the caller's array as it was.
bool bk_surface_combine(int dim, bool rational, int order0, int order1, const double *Nu, const double *Nv,
                        int der_count, const double *cv, int stride0, int stride1, int v_stride, double *value) {
    const int cs = dim + (rational ? 1 : 0);
    const int nd = der_count + 1;
    const int count = bk_surface_der_count(der_count);
    // The two stack buffers are checked separately. With order0 = 4, der_count = 3 and three
    // coordinates, tmp needs 4·4·3 = 48 doubles and fits in 96, but out needs 10·3 = 30 and moves
    // to the heap because it holds only 24.
    constexpr int kSmall = 8 * 3 * 4;
    double tmp_s[kSmall], out_s[6 * 4];
    std::vector<double> tmp_h, out_h;
    double *tmp = tmp_s, *out = out_s;
    if (order0 * nd * cs > kSmall) {
        tmp_h.resize(static_cast<size_t>(order0 * nd * cs));
        tmp = tmp_h.data();
    }
    if (count * cs > 6 * 4) {
        out_h.resize(static_cast<size_t>(count * cs));
        out = out_h.data();
    }
    // Contract along v: tmp[(l·order0 + a)·cs + d] = Σ_b Nv[l][b]·cv(a, b)[d]. Points of three
    // numbers keep their sums in registers; the sums are the same.
    if (cs == 3) {
        for (int a = 0; a < order0; ++a) {
            const double *row = cv + a * stride0;
            for (int l = 0; l < nd; ++l) {
                const double *N = Nv + l * order1;
                double x = 0.0, y = 0.0, z = 0.0;
                for (int b = 0; b < order1; ++b) {
                    const double *p = row + b * stride1;
                    const double w = N[b];
                    x += w * p[0];
                    y += w * p[1];
                    z += w * p[2];
                }
                // The derivative row is the outer index, so the u pass finds the order0 entries of
                // one v-derivative next to each other.
                double *t = tmp + (l * order0 + a) * 3;
                t[0] = x, t[1] = y, t[2] = z;
            }
        }
    }
    for (int a = 0; cs != 3 && a < order0; ++a) {
        const double *row = cv + a * stride0;
        for (int l = 0; l < nd; ++l) {
            double *t = tmp + (l * order0 + a) * cs;
            for (int d = 0; d < cs; ++d) t[d] = 0.0;
            const double *N = Nv + l * order1;
            for (int b = 0; b < order1; ++b) {
                const double *p = row + b * stride1;
                const double w = N[b];
                for (int d = 0; d < cs; ++d) t[d] += w * p[d];
            }
        }
    }
    // Contract along u for every pair of total order at most der_count.
    for (int n = 0; n <= der_count; ++n) {
        // This order matches the layout of bk_surface_der_index, and pairs with i + j above
        // der_count are left out although tmp has rows for them.
        for (int i = n; i >= 0; --i) {
            const int j = n - i;
            double *o = out + bk_surface_der_index(i, j) * cs;
            const double *N = Nu + i * order0;
            if (cs == 3) {
                double x = 0.0, y = 0.0, z = 0.0;
                for (int a = 0; a < order0; ++a) {
                    const double *t = tmp + (j * order0 + a) * 3;
                    const double w = N[a];
                    x += w * t[0];
                    y += w * t[1];
                    z += w * t[2];
                }
                o[0] = x, o[1] = y, o[2] = z;
                continue;
            }
            for (int d = 0; d < cs; ++d) o[d] = 0.0;
            for (int a = 0; a < order0; ++a) {
                const double *t = tmp + (j * order0 + a) * cs;
                const double w = N[a];
                for (int d = 0; d < cs; ++d) o[d] += w * t[d];
            }
        }
    }
    if (rational) {
        // Quotient rule: S(k,l) = (A(k,l) − Σ C(k,i)·C(l,j)·w(i,j)·S(k−i,l−j)) / w, (i,j) ≠ (0,0).
        const double w0 = out[dim];
        // Only an exact zero is refused; a negative or tiny weight is still divided by.
        if (w0 == 0.0) return false;
        // The quotient is formed in place, so low orders must come first: each step reads lower
        // derivatives that are already divided. The weights at offset dim stay undivided because
        // the loops stop at dim. With w = 2, S = 3, Au = 10 and wu = 1, Su = (10 − 1·3) / 2 = 3.5.
        for (int n = 0; n <= der_count; ++n) {
            for (int k = n; k >= 0; --k) {
                const int l = n - k;
                double *s = out + bk_surface_der_index(k, l) * cs;
                for (int i = 0; i <= k; ++i) {
                    for (int j = 0; j <= l; ++j) {
                        if (i == 0 && j == 0) continue;
                        const double c = bk_binomial(k, i) * bk_binomial(l, j) *
                                         out[bk_surface_der_index(i, j) * cs + dim];
                        const double *q = out + bk_surface_der_index(k - i, l - j) * cs;
                        for (int d = 0; d < dim; ++d) s[d] -= c * q[d];
                    }
                }
                for (int d = 0; d < dim; ++d) s[d] /= w0;
            }
        }
    }
    // Drops the weight column and spreads the results by v_stride; doubles between dim and
    // v_stride are not touched.
    for (int k = 0; k < count; ++k)
        for (int d = 0; d < dim; ++d) value[k * v_stride + d] = out[k * cs + d];
    return true;
}

// The size is the largest absolute coordinate of either point, but at least 1. Points with a
// coordinate of 1000 may therefore lie 1000 zero tolerances apart, while points near the origin
// get the plain tolerance.
bool bk_points_coincide(const ON_3dPoint &a, const ON_3dPoint &b) {
    const double size = std::max({1.0, std::fabs(a.x), std::fabs(a.y), std::fabs(a.z), std::fabs(b.x),
                                  std::fabs(b.y), std::fabs(b.z)});
    return (a - b).Length() <= ON_ZERO_TOLERANCE * size;
}

// Works in place: b becomes the solution and a is left reduced. After a false return both may
// already be partly changed, so a caller that needs them again must keep copies.
bool bk_solve_dense(int n, double *a, double *b, double rel_tol) {
    double scale = 0.0;
    for (int i = 0; i < n * n; ++i) scale = std::max(scale, std::fabs(a[i]));
    if (!(scale > 0.0)) return false;
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
        // The scale comes from the matrix as given and stays fixed during elimination. With a
        // largest entry of 1000 and the default tolerance, a pivot must exceed 1e-11. The negated
        // comparison also refuses a pivot that is not a number.
        if (!(std::fabs(a[p * n + c]) > rel_tol * scale)) return false;
        if (p != c) {
            for (int k = 0; k < n; ++k) std::swap(a[p * n + k], a[c * n + k]);
            std::swap(b[p], b[c]);
        }
        for (int r = c + 1; r < n; ++r) {
            // The pivot is the largest entry left in its column, so the factor never exceeds 1 in
            // size, which limits the growth of rounding errors.
            const double f = a[r * n + c] / a[c * n + c];
            for (int k = c; k < n; ++k) a[r * n + k] -= f * a[c * n + k];
            b[r] -= f * b[c];
        }
    }
    // Back substitution runs upwards because row r needs the entries of b below it, which already
    // hold solution values.
    for (int r = n - 1; r >= 0; --r) {
        double s = b[r];
        for (int k = r + 1; k < n; ++k) s -= a[r * n + k] * b[k];
        b[r] = s / a[r * n + r];
    }
    return true;
}

// Each rotation makes one off-diagonal entry zero; once they have all faded, the diagonal holds
// the eigenvalues and the rotations collected in vec hold the eigenvectors.
void bk_symmetric_eigen3(const double m[9], double value[3], double vec[9]) {
    // Cyclic Jacobi rotations.
    double a[9];
    for (int i = 0; i < 9; ++i) a[i] = m[i];
    for (int i = 0; i < 9; ++i) vec[i] = (i % 4 == 0) ? 1.0 : 0.0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[1] * a[1] + a[2] * a[2] + a[5] * a[5];
        // A matrix that is already diagonal leaves here at once and is only sorted. The sweep
        // limit ends the loop even if this threshold is not reached.
        if (off < 1e-300) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                const double apq = a[p * 3 + q];
                if (apq == 0.0) continue;
                const double theta = (a[q * 3 + q] - a[p * 3 + p]) / (2.0 * apq);
                // Takes the smaller root for the tangent, so the rotation is at most 45 degrees.
                // For diagonal entries 2 and 2 with apq = 1, theta is 0 and t is 1, and the
                // diagonal becomes 1 and 3.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k * 3 + p], akq = a[k * 3 + q];
                    a[k * 3 + p] = c * akp - s * akq;
                    a[k * 3 + q] = s * akp + c * akq;
                }
                // The rows must be turned after the columns, from the values just written; both
                // passes together keep the matrix symmetric and its eigenvalues unchanged.
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p * 3 + k], aqk = a[q * 3 + k];
                    a[p * 3 + k] = c * apk - s * aqk;
                    a[q * 3 + k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = vec[k * 3 + p], vkq = vec[k * 3 + q];
                    vec[k * 3 + p] = c * vkp - s * vkq;
                    vec[k * 3 + q] = s * vkp + c * vkq;
                }
            }
        }
    }
    int order[3] = {0, 1, 2};
    // Index x * 4 picks the diagonal entries 0, 4 and 8. Sorting indices instead of values lets
    // the vector columns follow their eigenvalues below.
    std::sort(order, order + 3, [&](int x, int y) { return a[x * 4] < a[y * 4]; });
    double v2[9];
    for (int c = 0; c < 3; ++c) {
        value[c] = a[order[c] * 4];
        for (int r = 0; r < 3; ++r) v2[r * 3 + c] = vec[r * 3 + order[c]];
    }
    for (int i = 0; i < 9; ++i) vec[i] = v2[i];
}
