// Interval search, B-spline basis functions and the rational quotient rule.
#include "curve/curve_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// q = (1 − a) prev + a q over a row of n numbers, two at a time: each number is rounded as the
// plain loop rounds it, and the subdivision of surfaces blends rows by the million.
void blend_row(const double *prev, double *q, int n, double a) {
    using Pair = double __attribute__((vector_size(16)));
    const double b = 1.0 - a;
    const Pair as = {a, a}, bs = {b, b};
    int d = 0;
    for (; d + 2 <= n; d += 2) {
        Pair x, y;
        std::memcpy(&x, prev + d, sizeof x);
        std::memcpy(&y, q + d, sizeof y);
        const Pair r = bs * x + as * y;
        std::memcpy(q + d, &r, sizeof r);
    }
    for (; d < n; ++d) q[d] = b * prev[d] + a * q[d];
}

}  // namespace

bool bk_insert_knot_rows(double *knot, int &kc, double *cv, int &n, int row, int p, double t, int times) {
    for (int step = 0; step < times; ++step) {
        // t in span i: [knot[p − 1 + i], knot[p + i]).
        const int i = bk_find_interval(knot + p - 1, n - p, t, 1, nullptr);
        if (i < 0) return false;
        // The rows above the span move up one row at once; then the blends from the top down, so
        // that each new row reads the old rows it needs.
        const int first_moved = i + p;
        if (n > first_moved)
            std::memmove(cv + (first_moved + 1) * row, cv + first_moved * row,
                         sizeof(double) * static_cast<size_t>(n - first_moved) * static_cast<size_t>(row));
        for (int j = std::min(n, first_moved); j > i; --j) {
            double *q = cv + j * row;
            const double a = (t - knot[j - 1]) / (knot[j + p - 1] - knot[j - 1]);
            blend_row(q - row, q, row, a);
        }
        std::copy_backward(knot + p + i, knot + kc, knot + kc + 1);
        knot[p + i] = t;
        ++kc;
        ++n;
    }
    return true;
}

int bk_find_interval(const double *b, int n, double t, int side, int *hint) {
    if (n < 1 || !std::isfinite(t)) return -1;
    if (hint && *hint >= 0 && *hint < n) {
        int h = *hint;
        if (b[h] < b[h + 1]) {
            bool inside = side < 0 ? (b[h] < t && t <= b[h + 1]) : (b[h] <= t && t < b[h + 1]);
            if (inside) return h;
        }
    }
    // The last break below t (side < 0) or at or below it, searched without branches: the
    // search runs for every evaluation without a hint, and its jumps are taken at random.
    const double *at = b;
    for (size_t len = static_cast<size_t>(n) + 1; len > 1;) {
        const size_t half = len / 2;
        at = (side < 0 ? at[half] < t : at[half] <= t) ? at + half : at;
        len -= half;
    }
    int i = static_cast<int>(at - b) - ((side < 0 ? *at < t : *at <= t) ? 0 : 1);
    if (i < 0) {
        // Below the start (or at it from below): the first non-empty interval.
        i = 0;
        while (i < n && !(b[i] < b[i + 1])) ++i;
        if (i == n) return -1;
    } else {
        if (i > n - 1) i = n - 1;
        // At or past the end, or on an empty interval: step down to a non-empty one.
        while (i >= 0 && !(b[i] < b[i + 1])) --i;
        if (i < 0) return -1;
    }
    if (hint) *hint = i;
    return i;
}

void bk_basis_derivatives(int order, const double *knot, double t, int der_count, double *ders) {
    const int p = order - 1;
    const int nd = std::min(der_count, p);
    constexpr int kSmall = 8;
    // Small orders use the stack; larger ones one heap block.
    double ndu_s[kSmall * kSmall], left_s[kSmall], right_s[kSmall], a_s[2 * kSmall];
    std::vector<double> heap;
    double *ndu = ndu_s, *left = left_s, *right = right_s, *a = a_s;
    if (order > kSmall) {
        heap.resize(static_cast<size_t>(order) * order + 4u * order);
        ndu = heap.data();
        left = ndu + order * order;
        right = left + order;
        a = right + order;
    }
    auto NDU = [&](int i, int j) -> double & { return ndu[i * order + j]; };

    // Triangular table of the basis values (upper part) and knot differences (lower part).
    NDU(0, 0) = 1.0;
    for (int j = 1; j <= p; ++j) {
        left[j] = t - knot[p - j];
        right[j] = knot[p - 1 + j] - t;
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            NDU(j, r) = right[r + 1] + left[j - r];
            double temp = NDU(r, j - 1) / NDU(j, r);
            NDU(r, j) = saved + right[r + 1] * temp;
            saved = left[j - r] * temp;
        }
        NDU(j, j) = saved;
    }
    for (int j = 0; j <= p; ++j) ders[j] = NDU(j, p);
    for (int k = nd + 1; k <= der_count; ++k)
        for (int j = 0; j <= p; ++j) ders[k * order + j] = 0.0;
    if (nd == 0) return;

    // Derivatives from differences of the lower-degree basis functions.
    double *a0 = a, *a1 = a + order;
    for (int r = 0; r <= p; ++r) {
        double *s1 = a0, *s2 = a1;
        s1[0] = 1.0;
        for (int k = 1; k <= nd; ++k) {
            double d = 0.0;
            int rk = r - k, pk = p - k;
            if (r >= k) {
                s2[0] = s1[0] / NDU(pk + 1, rk);
                d = s2[0] * NDU(rk, pk);
            }
            int j1 = rk >= -1 ? 1 : -rk;
            int j2 = (r - 1 <= pk) ? k - 1 : p - r;
            for (int j = j1; j <= j2; ++j) {
                s2[j] = (s1[j] - s1[j - 1]) / NDU(pk + 1, rk + j);
                d += s2[j] * NDU(rk + j, pk);
            }
            if (r <= pk) {
                s2[k] = -s1[k - 1] / NDU(pk + 1, r);
                d += s2[k] * NDU(r, pk);
            }
            ders[k * order + r] = d;
            std::swap(s1, s2);
        }
    }
    double f = p;
    for (int k = 1; k <= nd; ++k) {
        for (int j = 0; j <= p; ++j) ders[k * order + j] *= f;
        f *= (p - k);
    }
}

double bk_binomial(int n, int k) {
    if (k < 0 || k > n) return 0.0;
    double c = 1.0;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

bool bk_homogeneous_to_euclidean(int dim, int der_count, int stride, double *v) {
    const double w0 = v[dim];
    if (w0 == 0.0) return false;
    // A = w·C, so C⁽ᵏ⁾ = (A⁽ᵏ⁾ − Σ_{i=1..k} C(k, i)·w⁽ⁱ⁾·C⁽ᵏ⁻ⁱ⁾) / w.
    for (int k = 0; k <= der_count; ++k) {
        double *ck = v + k * stride;
        for (int i = 1; i <= k; ++i) {
            double f = bk_binomial(k, i) * v[i * stride + dim];
            const double *c = v + (k - i) * stride;
            for (int d = 0; d < dim; ++d) ck[d] -= f * c[d];
        }
        for (int d = 0; d < dim; ++d) ck[d] /= w0;
    }
    return true;
}

bool bk_cv_get_point(const double *cv, int dim, bool rat, ON_3dPoint &p) {
    const double w = rat ? cv[dim] : 1.0;
    if (w == 0.0) return false;
    double q[3] = {0.0, 0.0, 0.0};
    for (int d = 0; d < std::min(dim, 3); ++d) q[d] = cv[d] / w;
    p.Set(q[0], q[1], q[2]);
    return true;
}

void bk_cv_get_homogeneous(const double *cv, int dim, bool rat, ON_4dPoint &p) {
    double q[3] = {0.0, 0.0, 0.0};
    for (int d = 0; d < std::min(dim, 3); ++d) q[d] = cv[d];
    p = ON_4dPoint(q[0], q[1], q[2], rat ? cv[dim] : 1.0);
}

void bk_cv_set_point(double *cv, int dim, bool rat, const ON_3dPoint &p) {
    for (int d = 0; d < std::min(dim, 3); ++d) cv[d] = p[d];
    if (rat) cv[dim] = 1.0;
}

bool bk_cv_set_homogeneous(double *cv, int dim, bool rat, const ON_4dPoint &p) {
    if (rat) {
        for (int d = 0; d < std::min(dim, 3); ++d) cv[d] = p[d];
        cv[dim] = p.w;
        return true;
    }
    if (p.w == 0.0) return false;
    for (int d = 0; d < std::min(dim, 3); ++d) cv[d] = p[d] / p.w;
    return true;
}

void bk_cv_transform(double *cv, int dim, bool rat, const ON_Xform &x) {
    ON_4dPoint p(0.0, 0.0, 0.0, rat ? cv[dim] : 1.0);
    for (int d = 0; d < std::min(dim, 3); ++d) p[d] = cv[d];
    p = x * p;
    for (int d = 0; d < std::min(dim, 3); ++d) cv[d] = p[d];
    if (rat) cv[dim] = p.w;
}

bool bk_xform_is_affine(const ON_Xform &x) {
    const auto &m = x.m_xform;
    return m[3][0] == 0.0 && m[3][1] == 0.0 && m[3][2] == 0.0 && m[3][3] == 1.0;
}
