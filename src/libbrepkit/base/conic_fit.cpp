// The conic through six points and the ellipse of a conic equation.
#include <brepkit/numeric.h>

#include <algorithm>
#include <cmath>
#include <utility>

bool ON_GetConicEquationThrough6Points(int stride, const double *points2d, double conic[6], double *max_pivot,
                                       double *min_pivot, double *zero_pivot) {
    if (!points2d || stride < 2 || !conic) return false;
    // Work in coordinates centred on the points and scaled to unit size, for conditioning.
    double cx = 0.0, cy = 0.0;
    for (int i = 0; i < 6; ++i) {
        cx += points2d[i * stride] / 6.0;
        cy += points2d[i * stride + 1] / 6.0;
    }
    double s = 0.0;
    for (int i = 0; i < 6; ++i)
        s = std::max({s, std::fabs(points2d[i * stride] - cx), std::fabs(points2d[i * stride + 1] - cy)});
    if (!(s > 0.0) || !std::isfinite(s)) return false;

    double m[6][6];
    for (int i = 0; i < 6; ++i) {
        const double x = (points2d[i * stride] - cx) / s, y = (points2d[i * stride + 1] - cy) / s;
        const double row[6] = {x * x, x * y, y * y, x, y, 1.0};
        std::copy(row, row + 6, m[i]);
    }
    // Gaussian elimination with full pivoting; the last pivot should vanish, and its column is the
    // free unknown of the null vector.
    int col[6] = {0, 1, 2, 3, 4, 5};
    double pivots[6];
    for (int k = 0; k < 6; ++k) {
        int pr = k, pc = k;
        for (int i = k; i < 6; ++i)
            for (int j = k; j < 6; ++j)
                if (std::fabs(m[i][j]) > std::fabs(m[pr][pc])) pr = i, pc = j;
        std::swap(m[k], m[pr]);
        if (pc != k) {
            for (auto &r : m) std::swap(r[k], r[pc]);
            std::swap(col[k], col[pc]);
        }
        pivots[k] = std::fabs(m[k][k]);
        if (k == 5 || m[k][k] == 0.0) continue;
        for (int i = k + 1; i < 6; ++i) {
            const double f = m[i][k] / m[k][k];
            for (int j = k; j < 6; ++j) m[i][j] -= f * m[k][j];
        }
    }
    if (max_pivot) *max_pivot = pivots[0];
    if (min_pivot) *min_pivot = pivots[4];
    if (zero_pivot) *zero_pivot = pivots[5];
    if (!(pivots[4] > pivots[0] * 1e-12)) return false;

    double z[6];
    z[5] = 1.0;
    for (int k = 4; k >= 0; --k) {
        double sum = 0.0;
        for (int j = k + 1; j < 6; ++j) sum += m[k][j] * z[j];
        z[k] = -sum / m[k][k];
    }
    double n[6];
    for (int k = 0; k < 6; ++k) n[col[k]] = z[k];

    // Back to the caller's coordinates: x' = (x − cx)/s, y' = (y − cy)/s.
    const double a = n[0] / (s * s), b = n[1] / (s * s), c = n[2] / (s * s), d = n[3] / s, e = n[4] / s, f = n[5];
    double out[6] = {a,
                     b,
                     c,
                     d - 2.0 * a * cx - b * cy,
                     e - 2.0 * c * cy - b * cx,
                     f + a * cx * cx + b * cx * cy + c * cy * cy - d * cx - e * cy};
    double big = 0.0;
    for (double v : out) big = std::max(big, std::fabs(v));
    if (!(big > 0.0) || !std::isfinite(big)) return false;
    for (int i = 0; i < 6; ++i) conic[i] = out[i] / big;
    return true;
}

bool ON_IsConicEquationAnEllipse(const double conic[6], ON_2dPoint &center, ON_2dVector &major_axis,
                                 ON_2dVector &minor_axis, double *major_radius, double *minor_radius) {
    const double a = conic[0], b = conic[1], c = conic[2], d = conic[3], e = conic[4], f = conic[5];
    const double disc = 4.0 * a * c - b * b;
    if (!(disc > 0.0)) return false;
    const double x0 = (b * e - 2.0 * c * d) / disc, y0 = (b * d - 2.0 * a * e) / disc;
    const double f0 = f + 0.5 * (d * x0 + e * y0);
    // Eigen decomposition of [[a, b/2], [b/2, c]].
    const double mean = 0.5 * (a + c), half = std::hypot(0.5 * (a - c), 0.5 * b);
    const double l1 = mean - half, l2 = mean + half;
    const double r1sq = -f0 / l1, r2sq = -f0 / l2;
    if (!(r1sq > 0.0) || !(r2sq > 0.0) || !std::isfinite(r1sq) || !std::isfinite(r2sq)) return false;
    // Eigenvector of l1 (the smaller |eigenvalue| gives the larger radius when both share a sign).
    double vx, vy;
    if (std::fabs(b) > 0.0) {
        // Of the two forms of the eigenvector, the longer: the other is a difference of nearly
        // equal numbers when the axes lie nearly along x and y.
        vx = 0.5 * b;
        vy = l1 - a;
        if (std::hypot(l1 - c, 0.5 * b) > std::hypot(vx, vy)) vx = l1 - c, vy = 0.5 * b;
    } else {
        vx = a <= c ? 1.0 : 0.0;
        vy = a <= c ? 0.0 : 1.0;
    }
    const double len = std::hypot(vx, vy);
    vx /= len;
    vy /= len;
    double r1 = std::sqrt(r1sq), r2 = std::sqrt(r2sq);
    ON_2dVector v1(vx, vy), v2(-vy, vx);
    if (r1 < r2) {
        std::swap(r1, r2);
        std::swap(v1, v2);
    }
    center = ON_2dPoint(x0, y0);
    major_axis = v1;
    minor_axis = v2;
    if (major_radius) *major_radius = r1;
    if (minor_radius) *minor_radius = r2;
    return true;
}
