// Exact 2D and 3D predicates. The fast path evaluates the determinant in doubles and accepts its sign
// when it exceeds a forward error bound; otherwise the determinant is formed exactly as a
// nonoverlapping expansion (sums of doubles whose exact sum is the value) and its sign read from
// the most significant component.
#include <zg/predicates/predicates.h>

#include <cmath>

namespace zg::pred {
namespace {

constexpr double kEps = 1.1102230246251565e-16;  // 2^-53, half an ulp of 1
constexpr double kSplitter = 134217729.0;         // 2^27 + 1
constexpr double kOrientBound = (3.0 + 16.0 * kEps) * kEps;
constexpr double kInCircleBound = (10.0 + 96.0 * kEps) * kEps;
constexpr double kOrient3Bound = (7.0 + 56.0 * kEps) * kEps;

// a + b = x + y exactly, x the rounded sum.
inline void two_sum(double a, double b, double &x, double &y)
{
    x = a + b;
    double bv = x - a;
    double av = x - bv;
    y = (a - av) + (b - bv);
}

// a - b = x + y exactly.
inline void two_diff(double a, double b, double &x, double &y)
{
    x = a - b;
    double bv = a - x;
    double av = x + bv;
    y = (a - av) + (bv - b);
}

inline void split(double a, double &hi, double &lo)
{
    double c = kSplitter * a;
    double big = c - a;
    hi = c - big;
    lo = a - hi;
}

// a * b = x + y exactly (Dekker's product; no fused multiply-add needed).
inline void two_product(double a, double b, double &x, double &y)
{
    x = a * b;
    double ahi, alo, bhi, blo;
    split(a, ahi, alo);
    split(b, bhi, blo);
    double err1 = x - ahi * bhi;
    double err2 = err1 - alo * bhi;
    double err3 = err2 - ahi * blo;
    y = alo * blo - err3;
}

// h = e + f for expansions of increasing magnitude; zero components dropped. Returns |h|.
int expansion_sum(int elen, const double *e, int flen, const double *f, double *h)
{
    double q, qnew, hh, enow = e[0], fnow = f[0];
    int ei = 0, fi = 0, hi = 0;
    if ((fnow > enow) == (fnow > -enow)) {
        q = enow;
        enow = ++ei < elen ? e[ei] : 0;
    } else {
        q = fnow;
        fnow = ++fi < flen ? f[fi] : 0;
    }
    // Merge the two sequences by magnitude, carrying the running sum in q.
    while (ei < elen && fi < flen) {
        if ((fnow > enow) == (fnow > -enow)) {
            two_sum(q, enow, qnew, hh);
            enow = ++ei < elen ? e[ei] : 0;
        } else {
            two_sum(q, fnow, qnew, hh);
            fnow = ++fi < flen ? f[fi] : 0;
        }
        q = qnew;
        if (hh != 0.0) h[hi++] = hh;
    }
    while (ei < elen) {
        two_sum(q, enow, qnew, hh);
        enow = ++ei < elen ? e[ei] : 0;
        q = qnew;
        if (hh != 0.0) h[hi++] = hh;
    }
    while (fi < flen) {
        two_sum(q, fnow, qnew, hh);
        fnow = ++fi < flen ? f[fi] : 0;
        q = qnew;
        if (hh != 0.0) h[hi++] = hh;
    }
    if (q != 0.0 || hi == 0) h[hi++] = q;
    return hi;
}

// h = e * b; zero components dropped. Returns |h| (at most 2 |e|).
int scale_expansion(int elen, const double *e, double b, double *h)
{
    double q, sum, hh, p1, p0;
    int hi = 0;
    two_product(e[0], b, q, hh);
    if (hh != 0.0) h[hi++] = hh;
    for (int i = 1; i < elen; i++) {
        two_product(e[i], b, p1, p0);
        two_sum(q, p0, sum, hh);
        if (hh != 0.0) h[hi++] = hh;
        two_sum(p1, sum, q, hh);
        if (hh != 0.0) h[hi++] = hh;
    }
    if (q != 0.0 || hi == 0) h[hi++] = q;
    return hi;
}

// h = e * f; h and acc need room for 2 |e| |f| components, tmp for 2 |e|. Returns |h|. The
// first partial product goes straight into h, so that the bound holds even when non-finite
// components keep the sums from dropping zeros (an initial zero would be one component more).
int multiply(int elen, const double *e, int flen, const double *f, double *h, double *tmp,
             double *acc)
{
    int hlen = scale_expansion(elen, e, f[0], h);
    for (int i = 1; i < flen; i++) {
        int tlen = scale_expansion(elen, e, f[i], tmp);
        int n = expansion_sum(hlen, h, tlen, tmp, acc);
        for (int k = 0; k < n; k++) h[k] = acc[k];
        hlen = n;
    }
    return hlen;
}

inline int sign_of(int n, const double *e)
{
    double top = e[n - 1];
    return top > 0 ? 1 : (top < 0 ? -1 : 0);
}

int orient2d_exact(const double *a, const double *b, const double *c)
{
    // det = ax*by - ax*cy - ay*bx + ay*cx + bx*cy - by*cx, each product exact.
    const double terms[6][2] = {{a[0], b[1]},  {-a[0], c[1]}, {-a[1], b[0]},
                                {a[1], c[0]},  {b[0], c[1]},  {-b[1], c[0]}};
    double acc[12], tmp[12], prod[2];
    int n = 0;
    for (const auto &t : terms) {
        two_product(t[0], t[1], prod[1], prod[0]);
        if (n == 0) {
            acc[0] = prod[0];
            acc[1] = prod[1];
            n = 2;
            continue;
        }
        int m = expansion_sum(n, acc, 2, prod, tmp);
        for (int k = 0; k < m; k++) acc[k] = tmp[k];
        n = m;
    }
    return sign_of(n, acc);
}

// Exact 2x2 minor (px*qy - py*qx) of two-component differences; result up to 16 components.
int minor2(const double *px, const double *py, const double *qx, const double *qy, double *out)
{
    double t1[8], t2[8], tmp[8], acc[8];
    int n1 = multiply(2, px, 2, qy, t1, tmp, acc);
    int n2 = multiply(2, py, 2, qx, t2, tmp, acc);
    for (int k = 0; k < n2; k++) t2[k] = -t2[k];
    return expansion_sum(n1, t1, n2, t2, out);
}

// total (tlen components, none yet when 0) += term; scratch holds tlen + kn components.
int accumulate(double *total, int tlen, const double *term, int kn, double *scratch)
{
    const double *src = term;
    int n = kn;
    if (tlen > 0) {
        n = expansion_sum(tlen, total, kn, term, scratch);
        src = scratch;
    }
    for (int k = 0; k < n; k++) total[k] = src[k];
    return n;
}

int incircle_exact(const double *a, const double *b, const double *c, const double *d)
{
    double adx[2], ady[2], bdx[2], bdy[2], cdx[2], cdy[2];
    two_diff(a[0], d[0], adx[1], adx[0]);
    two_diff(a[1], d[1], ady[1], ady[0]);
    two_diff(b[0], d[0], bdx[1], bdx[0]);
    two_diff(b[1], d[1], bdy[1], bdy[0]);
    two_diff(c[0], d[0], cdx[1], cdx[0]);
    two_diff(c[1], d[1], cdy[1], cdy[0]);

    static thread_local double lift[16], m[16], term[512], tmp[512], acc[512], total[1536],
        total2[1536], sq1[8], sq2[8];
    const double *rows[3][2] = {{adx, ady}, {bdx, bdy}, {cdx, cdy}};
    int tlen = 0;
    for (int r = 0; r < 3; r++) {
        const double *px = rows[r][0], *py = rows[r][1];
        const double *qx = rows[(r + 1) % 3][0], *qy = rows[(r + 1) % 3][1];
        const double *sx = rows[(r + 2) % 3][0], *sy = rows[(r + 2) % 3][1];
        // Lifted height of row r times the minor of the other two rows.
        int n1 = multiply(2, px, 2, px, sq1, tmp, acc);
        int n2 = multiply(2, py, 2, py, sq2, tmp, acc);
        int ln = expansion_sum(n1, sq1, n2, sq2, lift);
        int mn = minor2(qx, qy, sx, sy, m);
        int kn = multiply(ln, lift, mn, m, term, tmp, acc);
        tlen = accumulate(total, tlen, term, kn, total2);
    }
    return sign_of(tlen, total);
}

int orient3d_exact(const double *a, const double *b, const double *c, const double *p)
{
    // u . (v x w) with u = b - a, v = c - a, w = p - a, each difference exact in two components
    double u[3][2], v[3][2], w[3][2];
    for (int k = 0; k < 3; k++) {
        two_diff(b[k], a[k], u[k][1], u[k][0]);
        two_diff(c[k], a[k], v[k][1], v[k][0]);
        two_diff(p[k], a[k], w[k][1], w[k][0]);
    }
    double m[16], term[64], tmp[64], acc[64], total[192], total2[192];
    int tlen = 0;
    for (int k = 0; k < 3; k++) {
        // Component k of v x w is v[k+1] w[k+2] - v[k+2] w[k+1]
        int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        int mn = minor2(v[k1], v[k2], w[k1], w[k2], m);
        int kn = multiply(2, u[k], mn, m, term, tmp, acc);
        tlen = accumulate(total, tlen, term, kn, total2);
    }
    return sign_of(tlen, total);
}

}  // namespace

int orient2d(const double *a, const double *b, const double *c)
{
    double detleft = (a[0] - c[0]) * (b[1] - c[1]);
    double detright = (a[1] - c[1]) * (b[0] - c[0]);
    double det = detleft - detright;
    double detsum = std::fabs(detleft) + std::fabs(detright);
    double bound = kOrientBound * detsum;
    if (det > bound) return 1;
    if (-det > bound) return -1;
    if (detsum == 0.0) return 0;
    return orient2d_exact(a, b, c);
}

int orient3d(const double *a, const double *b, const double *c, const double *p)
{
    double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    double wx = p[0] - a[0], wy = p[1] - a[1], wz = p[2] - a[2];
    double vywz = vy * wz, vzwy = vz * wy;
    double vzwx = vz * wx, vxwz = vx * wz;
    double vxwy = vx * wy, vywx = vy * wx;
    double det = ux * (vywz - vzwy) + uy * (vzwx - vxwz) + uz * (vxwy - vywx);
    double permanent = (std::fabs(vywz) + std::fabs(vzwy)) * std::fabs(ux) +
                       (std::fabs(vzwx) + std::fabs(vxwz)) * std::fabs(uy) +
                       (std::fabs(vxwy) + std::fabs(vywx)) * std::fabs(uz);
    double bound = kOrient3Bound * permanent;
    if (det > bound) return 1;
    if (-det > bound) return -1;
    if (permanent == 0.0) return 0;
    return orient3d_exact(a, b, c, p);
}

int incircle(const double *a, const double *b, const double *c, const double *d)
{
    double adx = a[0] - d[0], ady = a[1] - d[1];
    double bdx = b[0] - d[0], bdy = b[1] - d[1];
    double cdx = c[0] - d[0], cdy = c[1] - d[1];
    double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    double cdxady = cdx * ady, adxcdy = adx * cdy;
    double adxbdy = adx * bdy, bdxady = bdx * ady;
    double alift = adx * adx + ady * ady;
    double blift = bdx * bdx + bdy * bdy;
    double clift = cdx * cdx + cdy * cdy;
    double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                       (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                       (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    double bound = kInCircleBound * permanent;
    if (det > bound) return 1;
    if (-det > bound) return -1;
    if (permanent == 0.0) return 0;
    return incircle_exact(a, b, c, d);
}

}  // namespace zg::pred
