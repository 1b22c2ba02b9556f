// Dense linear systems for interpolation: LU decomposition with scaled row pivoting, forward and
// back substitution, and a raw value printer.
#include <topomesh/nurb_interp.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <cmath>
#include <cstdio>
#include <utility>

namespace {
// Pivots smaller than this make the system singular.
constexpr double kSingular = 1e-77;

// Common failure exit: unusable arguments are logged and reported in the same way as a singular
// matrix.
int singular() {
    zu_log("nmg_nurb_solve: singular matrix\n");
    return -1;
}
}  // namespace

// Factors mat in place: the upper factor ends up on and above the diagonal, the multipliers of the
// lower one below it. For rows (1, 2) and (4, 4) the scaled candidates are 0.5 and 1, so the rows
// swap; the multiplier is 0.25 and the second pivot 2 - 0.25 * 4 = 1. A null rhs is accepted and
// skipped.
int nmg_nurb_doolittle(fastf_t *mat, fastf_t *rhs, int n, int coords) {
    if (!mat || n <= 0) return singular();
    auto *d =
        static_cast<fastf_t *>(zu_malloc((size_t)n * sizeof(fastf_t), "nmg_nurb_doolittle: scale"));
    auto *s =
        static_cast<fastf_t *>(zu_malloc((size_t)n * sizeof(fastf_t), "nmg_nurb_doolittle: s"));
    auto A = [&](int i, int j) -> fastf_t & { return mat[i * n + j]; };
    int result = 0;

    // The scale of a row is the reciprocal of its largest magnitude. Failure is recorded in result
    // instead of returning, so that both buffers are still freed below.
    for (int i = 0; i < n && result == 0; i++) {
        fastf_t big = 0.0;
        for (int j = 0; j < n; j++) big = std::fmax(big, std::fabs(A(i, j)));
        if (!(big > 0.0))
            result = -1;  // a zero row
        else
            d[i] = 1.0 / big;
    }

    for (int k = 0; k < n && result == 0; k++) {
        // Column k less what the k finished columns already account for; the entries from s[k]
        // down are the pivot candidates.
        for (int i = k; i < n; i++) {
            fastf_t sum = 0.0;
            for (int j = 0; j < k; j++) sum += A(i, j) * A(j, k);
            s[i] = A(i, k) - sum;
        }
        // Pivot on the largest scaled magnitude; a signed comparison would pass over a large
        // negative pivot for a zero one.
        int p = k;
        for (int i = k; i < n; i++)
            if (std::fabs(d[p] * s[p]) < std::fabs(d[i] * s[i])) p = i;
        if (p != k) {
            // The whole row moves, including multipliers already stored left of the diagonal, and
            // the right-hand side moves along so that each equation keeps its value.
            for (int j = 0; j < n; j++) std::swap(A(k, j), A(p, j));
            if (rhs)
                for (int c = 0; c < coords; c++)
                    std::swap(rhs[k * coords + c], rhs[p * coords + c]);
            std::swap(s[k], s[p]);
        }
        // The negated comparison also rejects a NaN pivot, which a plain less-than test would let
        // through.
        if (!(std::fabs(s[k]) >= kSingular)) {
            result = -1;
            break;
        }
        A(k, k) = s[k];
        for (int i = k + 1; i < n; i++) A(i, k) = (fastf_t)(float)(s[i] / s[k]);
        if (k > 0) {
            // Finishes row k of the upper factor; row 0 has nothing to subtract.
            for (int j = k + 1; j < n; j++) {
                fastf_t sum = 0.0;
                for (int x = 0; x < k; x++) sum += A(k, x) * A(x, j);
                A(k, j) -= sum;
            }
        }
    }
    zu_free(s, "nmg_nurb_doolittle: s");
    zu_free(d, "nmg_nurb_doolittle: scale");
    return result == 0 ? 0 : singular();
}

// Runs from the top because y[i] needs the values before it. It does not divide, since the lower
// factor has an implied diagonal of 1 and the diagonal of lu belongs to the upper factor.
void nmg_nurb_forw_solve(const fastf_t *lu, const fastf_t *b, fastf_t *y, int n) {
    for (int i = 0; i < n; i++) {
        fastf_t sum = 0.0;
        for (int j = 0; j < i; j++) sum += lu[i * n + j] * y[j];
        y[i] = b[i] - sum;
    }
}

// Runs from the bottom because x[i] needs the values after it. The division relies on
// nmg_nurb_doolittle having rejected pivots close to zero.
void nmg_nurb_back_solve(const fastf_t *lu, const fastf_t *y, fastf_t *x, int n) {
    for (int i = n - 1; i >= 0; i--) {
        fastf_t sum = 0.0;
        for (int j = i + 1; j < n; j++) sum += lu[i * n + j] * x[j];
        x[i] = (y[i] - sum) / lu[i * n + i];
    }
}

// Solves coords systems that share one matrix with a single decomposition; each coordinate is a
// column of rhs. On return mat holds the factors and the rows of rhs may be swapped. On failure
// solution is not written.
int nmg_nurb_solve(fastf_t *mat, fastf_t *rhs, fastf_t *solution, int n, int coords) {
    if (!rhs || !solution || coords <= 0) return singular();
    if (nmg_nurb_doolittle(mat, rhs, n, coords) != 0) return -1;
    auto *b =
        static_cast<fastf_t *>(zu_malloc(3 * (size_t)n * sizeof(fastf_t), "nmg_nurb_solve: work"));
    fastf_t *y = b + n;
    fastf_t *x = y + n;
    for (int c = 0; c < coords; c++) {
        // A column is copied out before its answer is stored, so solution may be the same array as
        // rhs.
        for (int i = 0; i < n; i++) b[i] = rhs[i * coords + c];
        nmg_nurb_forw_solve(mat, b, y, n);
        nmg_nurb_back_solve(mat, y, x, n);
        for (int i = 0; i < n; i++) solution[i * coords + c] = x[i];
    }
    zu_free(b, "nmg_nurb_solve: work");
    return 0;
}

// Here n counts values, not rows: a 3 by 3 matrix needs 9.
void nmg_nurb_p_mat(const fastf_t *mat, int n) {
    for (int i = 0; i < n; i++) fprintf(stderr, "%f\n", mat[i]);
    fprintf(stderr, "\n");
}

// Points with other than 3 or 4 coordinates produce just the blank line.
void nmg_nurb_pr_crv(const fastf_t *c, int n, int coords) {
    fprintf(stderr, "\n");
    if (coords == 3) {
        for (int i = 0; i < n; i++)
            fprintf(stderr, "p%d   %f   %f   %f\n", i, c[i * 3], c[i * 3 + 1], c[i * 3 + 2]);
    } else if (coords == 4) {
        for (int i = 0; i < n; i++)
            fprintf(stderr, "p%d   %f   %f   %f   %f\n", i, c[i * 4], c[i * 4 + 1], c[i * 4 + 2],
                    c[i * 4 + 3]);
    }
}
