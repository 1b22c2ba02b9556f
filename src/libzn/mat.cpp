// 4x4 matrix algebra: products, inversion, transposition, comparisons, determinants and printing.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/vls.h>

extern "C" ZN_EXPORT const mat_t zn_mat_identity = {
    1.0, 0.0, 0.0, 0.0,
    0.0, 1.0, 0.0, 0.0,
    0.0, 0.0, 1.0, 0.0,
    0.0, 0.0, 0.0, 1.0,
};

namespace {

// Row r of a times column c of b, for every r and c; o must not alias a or b.
inline void mat_product(fastf_t *o, const fastf_t *a, const fastf_t *b)
{
    for (int r = 0; r < 4; r++) {
        const fastf_t *ar = a + 4 * r;
        for (int c = 0; c < 4; c++)
            o[4 * r + c] = ar[0] * b[c] + ar[1] * b[4 + c] + ar[2] * b[8 + c] + ar[3] * b[12 + c];
    }
}

// One elimination step of the Gauss-Jordan inversion on row and column K; false when the
// pivot is below the singularity threshold.
template <int K>
inline bool gauss_jordan_step(fastf_t *a, int *p)
{
    // Find the pivot along row K: the leftmost of the largest magnitudes.  Selects rather than
    // branches, as the choice is unpredictable.
    fastf_t *ak = a + 4 * K;
    fastf_t pivot = ak[K];
    int j = K;
    #pragma GCC unroll 4
    for (int c = K + 1; c < 4; c++) {
        const bool larger = fabs(ak[c]) > fabs(pivot);
        pivot = larger ? ak[c] : pivot;
        j = larger ? c : j;
    }
    if (fabs(pivot) < ZN_SMALL_FASTF)
        return false;

    // Exchange columns j and K, keeping the old column j as the row multipliers.
    const fastf_t inv = 1.0 / pivot;
    fastf_t t[4];
    #pragma GCC unroll 4
    for (int r = 0; r < 4; r++) {
        fastf_t *ar = a + 4 * r;
        fastf_t tr = ar[K];
        #pragma GCC unroll 4
        for (int c = K + 1; c < 4; c++) {
            const bool is_j = (c == j);
            tr = is_j ? ar[c] : tr;
            ar[c] = is_j ? ar[K] : ar[c];
        }
        t[r] = tr;
        ar[K] = -tr * inv;
    }

    // Scale the pivot row.
    #pragma GCC unroll 4
    for (int c = 0; c < 4; c++)
        ak[c] *= inv;
    ak[K] = inv;

    const int tp = p[K];
    p[K] = p[j];
    p[j] = tp;

    // Eliminate in every other row and column.
    #pragma GCC unroll 4
    for (int r = 0; r < 4; r++) {
        if (r == K)
            continue;
        fastf_t *ar = a + 4 * r;
        #pragma GCC unroll 4
        for (int c = 0; c < 4; c++) {
            if (c != K)
                ar[c] -= t[r] * ak[c];
        }
    }
    return true;
}

// Inverse through cofactors, for matrices on which the Gauss-Jordan elimination below cannot
// refuse a pivot: rows of moderate size and a determinant far from zero against them. There the
// two give the same inverse up to rounding, and this form has no chain of four divisions. Returns
// false, writing nothing, for any other matrix, which then takes the elimination path with its
// pivot threshold and its partly transformed result.
//
// The elimination's pivots multiply to the determinant and, with each pivot the largest entry of
// its row, none exceeds 2^k times the largest row length R. So with |det| >= 1e-60 R^3 every pivot
// is above 1e-60 / 64, well clear of the threshold. Asking also det^2 >= 1e-12 times the product
// of the squared row lengths (a tenth of a millionth of Hadamard's bound) keeps badly conditioned
// matrices on the pivoting path.
inline bool cofactor_inverse(fastf_t *out, const fastf_t *m)
{
    const fastf_t a00 = m[0], a01 = m[1], a02 = m[2], a03 = m[3];
    const fastf_t a10 = m[4], a11 = m[5], a12 = m[6], a13 = m[7];
    const fastf_t a20 = m[8], a21 = m[9], a22 = m[10], a23 = m[11];
    const fastf_t a30 = m[12], a31 = m[13], a32 = m[14], a33 = m[15];

    // 2x2 minors of the top two rows (s) and of the bottom two rows (c), in pairs {s, c}
    typedef fastf_t v2 __attribute__((vector_size(16)));
    const v2 x0 = {a00, a20}, x1 = {a01, a21}, x2 = {a02, a22}, x3 = {a03, a23};
    const v2 y0 = {a10, a30}, y1 = {a11, a31}, y2 = {a12, a32}, y3 = {a13, a33};
    const v2 m01 = x0 * y1 - y0 * x1, m02 = x0 * y2 - y0 * x2, m03 = x0 * y3 - y0 * x3;
    const v2 m12 = x1 * y2 - y1 * x2, m13 = x1 * y3 - y1 * x3, m23 = x2 * y3 - y2 * x3;
    const fastf_t s0 = m01[0], s1 = m02[0], s2 = m03[0], s3 = m12[0], s4 = m13[0], s5 = m23[0];
    const fastf_t c0 = m01[1], c1 = m02[1], c2 = m03[1], c3 = m12[1], c4 = m13[1], c5 = m23[1];
    const fastf_t det = (s0 * c5 - s1 * c4) + (s2 * c3 + s3 * c2) + (s5 * c0 - s4 * c1);

    const fastf_t r0 = a00 * a00 + a01 * a01 + a02 * a02 + a03 * a03;
    const fastf_t r1 = a10 * a10 + a11 * a11 + a12 * a12 + a13 * a13;
    const fastf_t r2 = a20 * a20 + a21 * a21 + a22 * a22 + a23 * a23;
    const fastf_t r3 = a30 * a30 + a31 * a31 + a32 * a32 + a33 * a33;
    const fastf_t r01 = r0 > r1 ? r0 : r1, r23 = r2 > r3 ? r2 : r3;
    const fastf_t rmax = r01 > r23 ? r01 : r23;
    const fastf_t rprod = (r0 * r1) * (r2 * r3);
    const fastf_t det2 = det * det;
    // One test of four comparisons, each false for a NaN
    const bool usable = (rmax <= 1e40) & (rprod >= 1e-280) & (det2 >= 1e-12 * rprod) &
                        (det2 >= 1e-120 * (rmax * rmax * rmax));
    if (!usable)
        return false;

    // The adjugate two entries at a time: the left halves of its rows take the minors of the
    // bottom rows, the right halves those of the top rows
    const fastf_t inv = 1.0 / det;
    const v2 p0 = {a10, -a00}, q0 = {a30, -a20};
    const v2 p1 = {a11, -a01}, q1 = {a31, -a21};
    const v2 p2 = {a12, -a02}, q2 = {a32, -a22};
    const v2 p3 = {a13, -a03}, q3 = {a33, -a23};
    const v2 o[8] = {
        (p1 * c5 - p2 * c4 + p3 * c3) * inv, (q1 * s5 - q2 * s4 + q3 * s3) * inv,
        (p2 * c2 - p0 * c5 - p3 * c1) * inv, (q2 * s2 - q0 * s5 - q3 * s1) * inv,
        (p0 * c4 - p1 * c2 + p3 * c0) * inv, (q0 * s4 - q1 * s2 + q3 * s0) * inv,
        (p1 * c1 - p0 * c3 - p2 * c0) * inv, (q1 * s1 - q0 * s3 - q2 * s0) * inv,
    };
    memcpy(out, o, sizeof o);
    return true;
}

// Appends the shared matrix text (no final newline) to vls.
void mat_text(struct zu_vls *vls, const char *title, const fastf_t *m)
{
    zu_vls_printf(vls, "MATRIX %s:\n  ", title);
    if (!m) {
        zu_vls_strcat(vls, "(Identity)");
        return;
    }
    for (int i = 0; i < 16; i++) {
        zu_vls_printf(vls, " %8.3f", m[i]);
        if (i == 3 || i == 7 || i == 11)
            zu_vls_strcat(vls, "\n  ");
    }
}

}  // namespace

extern "C" {

void zn_mat_mul(mat_t o, const mat_t a, const mat_t b)
{
    mat_product(o, a, b);
}

void zn_mat_mul2(const mat_t i, mat_t o)
{
    mat_t tmp;
    mat_product(tmp, i, o);
    MAT_COPY(o, tmp);
}

void zn_mat_mul3(mat_t o, const mat_t a, const mat_t b, const mat_t c)
{
    mat_t bc;
    mat_product(bc, b, c);
    mat_product(o, a, bc);
}

void zn_mat_mul4(mat_t o, const mat_t a, const mat_t b, const mat_t c, const mat_t d)
{
    mat_t cd, ab;
    mat_product(cd, c, d);
    mat_product(ab, a, b);
    mat_product(o, ab, cd);
}

void zn_matXvec(hvect_t ov, const mat_t m, const hvect_t iv)
{
    for (int r = 0; r < 4; r++)
        ov[r] = m[4 * r] * iv[0] + m[4 * r + 1] * iv[1] + m[4 * r + 2] * iv[2] + m[4 * r + 3] * iv[3];
}

int zn_mat_inverse(mat_t out, const mat_t in)
{
    if (cofactor_inverse(out, in))
        return 1;

    // Gauss-Jordan elimination in place, pivoting by column exchange along each row.
    fastf_t a[16];
    #pragma GCC unroll 16
    for (int i = 0; i < 16; i++)
        a[i] = in[i];
    int p[4] = {0, 1, 2, 3};

    if (!gauss_jordan_step<0>(a, p) || !gauss_jordan_step<1>(a, p) || !gauss_jordan_step<2>(a, p) ||
        !gauss_jordan_step<3>(a, p)) {
        // Leave the partly transformed matrix, as the in-place elimination would.
        #pragma GCC unroll 16
        for (int i = 0; i < 16; i++)
            out[i] = a[i];
        return 0;
    }

    // Undo the column exchanges on the rows.
    for (int i = 0; i < 4; i++) {
        while (p[i] != i) {
            const int j = p[i];
            for (int c = 0; c < 4; c++) {
                const fastf_t tmp = a[4 * i + c];
                a[4 * i + c] = a[4 * j + c];
                a[4 * j + c] = tmp;
            }
            p[i] = p[j];
            p[j] = j;
        }
    }
    for (int i = 0; i < 16; i++)
        out[i] = a[i];
    return 1;
}

void zn_mat_inv(mat_t out, const mat_t in)
{
    if (zn_mat_inverse(out, in))
        return;
    if (zu_debug & ZU_DEBUG_MATH) {
        zu_log("zn_mat_inv:  error!");
        zn_mat_print("singular matrix", in);
    }
    zu_bomb("zn_mat_inv: singular matrix\n");
}

void zn_vtoh_move(hvect_t h, const vect_t v)
{
    h[0] = v[0];
    h[1] = v[1];
    h[2] = v[2];
    h[3] = 1.0;
}

void zn_htov_move(vect_t v, const hvect_t h)
{
    if (ZERO(h[3] - 1.0)) {
        VMOVE(v, h);
        return;
    }
    if (ZERO(h[3])) {
        zu_log("zn_htov_move: divide by %f!\n", h[3]);
        return;
    }
    const fastf_t inv = 1.0 / h[3];
    VSCALE(v, h, inv);
}

void zn_mat_trn(mat_t om, const mat_t im)
{
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            om[4 * r + c] = im[4 * c + r];
}

int zn_mat_is_equal(const mat_t a, const mat_t b, const zn_tol *tol)
{
    ZN_CK_TOL(tol);
    static const int kTranslation[3] = {3, 7, 11};
    static const int kRest[13] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};
    for (int i : kTranslation) {
        if (!NEAR_ZERO(a[i] - b[i], tol->dist))
            return 0;
    }
    for (int i : kRest) {
        if (!NEAR_ZERO(a[i] - b[i], tol->perp))
            return 0;
    }
    return 1;
}

int zn_mat_is_identity(const mat_t m)
{
    return memcmp(m, zn_mat_identity, sizeof(mat_t)) == 0;
}

matp_t zn_mat_dup(const mat_t in)
{
    matp_t m = (matp_t)zu_calloc(1, sizeof(mat_t), "zn_mat_dup");
    MAT_COPY(m, in);
    return m;
}

int zn_mat_ck(const char *title, const mat_t m)
{
    if (!m)
        return 0;
    const fastf_t fx = m[0] * m[4] + m[1] * m[5] + m[2] * m[6];
    const fastf_t fy = m[4] * m[8] + m[5] * m[9] + m[6] * m[10];
    const fastf_t fz = m[0] * m[8] + m[1] * m[9] + m[2] * m[10];
    if (fabs(fx) < 1.0e-5 && fabs(fy) < 1.0e-5 && fabs(fz) < 1.0e-5 && !(fabs(m[15]) < VDIVIDE_TOL))
        return 0;

    if (zu_debug & ZU_DEBUG_MATH) {
        zu_log("zn_mat_ck(%s):  bad matrix, does not preserve axis perpendicularity.\n"
               "  X.Y=%g, Y.Z=%g, X.Z=%g, s=%g\n",
               title, fx, fy, fz, m[15]);
        zn_mat_print("zn_mat_ck() bad matrix", m);
    }
    if (zu_debug & (ZU_DEBUG_COREDUMP | ZU_DEBUG_MATH)) {
        zu_debug |= ZU_DEBUG_COREDUMP;
        zu_bomb("zn_mat_ck() bad matrix\n");
    }
    return -1;
}

fastf_t zn_mat_det3(const mat_t m)
{
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[1] * (m[4] * m[10] - m[8] * m[6]) +
           m[2] * (m[4] * m[9] - m[8] * m[5]);
}

fastf_t zn_mat_determinant(const mat_t m)
{
    // The six 2x2 determinants of rows 2 and 3, shared by the four minors of row 0.
    const fastf_t d01 = m[8] * m[13] - m[9] * m[12];
    const fastf_t d02 = m[8] * m[14] - m[10] * m[12];
    const fastf_t d03 = m[8] * m[15] - m[11] * m[12];
    const fastf_t d12 = m[9] * m[14] - m[10] * m[13];
    const fastf_t d13 = m[9] * m[15] - m[11] * m[13];
    const fastf_t d23 = m[10] * m[15] - m[11] * m[14];

    const fastf_t m0 = m[5] * d23 - m[6] * d13 + m[7] * d12;
    const fastf_t m1 = m[4] * d23 - m[6] * d03 + m[7] * d02;
    const fastf_t m2 = m[4] * d13 - m[5] * d03 + m[7] * d01;
    const fastf_t m3 = m[4] * d12 - m[5] * d02 + m[6] * d01;
    return m[0] * m0 - m[1] * m1 + m[2] * m2 - m[3] * m3;
}

int zn_mat_is_non_unif(const mat_t m)
{
    const fastf_t s0 = m[0] * m[0] + m[1] * m[1] + m[2] * m[2];
    if (fabs(1.0 - (m[4] * m[4] + m[5] * m[5] + m[6] * m[6]) / s0) > 0.0005)
        return 1;
    if (fabs(1.0 - (m[8] * m[8] + m[9] * m[9] + m[10] * m[10]) / s0) > 0.0005)
        return 1;
    if (ZERO(m[12]) && ZERO(m[13]) && ZERO(m[14]))
        return 0;
    return 2;
}

void zn_mat_print_guts(const char *title, const mat_t m, char *buf, int buflen)
{
    if (!buf || buflen <= 0)
        return;
    struct zu_vls head = ZU_VLS_EMPTY;
    if (!m) {
        zu_vls_printf(&head, "MATRIX %s:\n  ", title);
        snprintf(buf, (size_t)buflen, "%s", zu_vls_cstr(&head));
        zu_strlcatm(buf, "(Identity)", (size_t)buflen, "zn_mat_print_guts");
    } else {
        mat_text(&head, title, m);
        snprintf(buf, (size_t)buflen, "%s", zu_vls_cstr(&head));
    }
    zu_vls_free(&head);
}

void zn_mat_print(const char *title, const mat_t m)
{
    struct zu_vls text = ZU_VLS_EMPTY;
    mat_text(&text, title, m);
    zu_log("%s\n", zu_vls_cstr(&text));
    zu_vls_free(&text);
}

void zn_mat_print_vls(const char *title, const mat_t m, struct zu_vls *vls)
{
    struct zu_vls text = ZU_VLS_EMPTY;
    mat_text(&text, title, m);
    zu_vls_printf(vls, "%s\n", zu_vls_cstr(&text));
    zu_vls_free(&text);
}

}  // extern "C"
