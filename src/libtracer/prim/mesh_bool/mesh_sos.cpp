// Orientation of four points with simulation of simplicity: the exact test first; when the
// points are coplanar, the sign of the leading term of the determinant of the points moved by
// infinitesimals, coordinate j of the point of rank i by eps^(2^(3 i + j)) with the ranks put in
// ascending order, which is never zero.

#include <float.h>
#include <gmp.h>
#include <math.h>
#include <zg/predicates/predicates.h>

#include <algorithm>
#include <array>
#include <vector>

#include "mesh_engine.h"

namespace zarvik::mesh_bool {
namespace {

// One term of the expansion of the 4 x 4 determinant [x y z 1] of the moved points: the
// perturbed entries it takes (row, column) and the sign the expansion gives it.
struct Term {
    int k = 0;
    int row[3] = {0, 0, 0}, col[3] = {0, 0, 0};
    int sign = 1;
    uint32_t mask = 0;  // bit 3 row + col per entry: the smaller, the larger the term
};

int perm_parity(const int *p, int n) {
    int s = 1;
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++)
            if (p[i] > p[j]) s = -s;
    return s;
}

std::vector<Term> make_terms() {
    std::vector<Term> terms;
    // Every set of entries with distinct rows (0..3) and distinct coordinate columns (0..2).
    for (int k = 1; k <= 3; k++) {
        std::vector<int> rows(4);
        for (uint32_t rmask = 0; rmask < 16; rmask++) {
            if (__builtin_popcount(rmask) != k) continue;
            for (uint32_t cmask = 0; cmask < 8; cmask++) {
                if (__builtin_popcount(cmask) != k) continue;
                int r[3], c[3], nr = 0, nc = 0;
                for (int i = 0; i < 4; i++)
                    if (rmask >> i & 1) r[nr++] = i;
                for (int j = 0; j < 3; j++)
                    if (cmask >> j & 1) c[nc++] = j;
                // Each matching of the rows to the columns.
                int perm[3] = {0, 1, 2};
                do {
                    bool ok = true;
                    for (int i = k; i < 3; i++) ok = ok && perm[i] == i;
                    if (!ok) continue;
                    Term t;
                    t.k = k;
                    int sum = 0;
                    for (int i = 0; i < k; i++) {
                        t.row[i] = r[i];
                        t.col[i] = c[perm[i]];
                        t.mask |= 1u << (3 * t.row[i] + t.col[i]);
                        sum += r[i] + c[i];
                    }
                    t.sign = ((sum & 1) ? -1 : 1) * perm_parity(perm, k);
                    terms.push_back(t);
                } while (std::next_permutation(perm, perm + k));
            }
        }
    }
    std::sort(terms.begin(), terms.end(), [](const Term &a, const Term &b) { return a.mask < b.mask; });
    return terms;
}

const std::vector<Term> &terms() {
    static const std::vector<Term> t = make_terms();
    return t;
}

int sgn(double x) {
    return x > 0 ? 1 : x < 0 ? -1 : 0;
}

// Sign of the leading perturbed term of det [p_i 1] for the points in ascending rank.
int sos_det(const double *p[4]) {
    for (const Term &t : terms()) {
        bool row_used[4] = {false, false, false, false}, col_used[3] = {false, false, false};
        for (int i = 0; i < t.k; i++) row_used[t.row[i]] = col_used[t.col[i]] = true;
        int rr[4], nr = 0, cc[3], nc = 0;
        for (int i = 0; i < 4; i++)
            if (!row_used[i]) rr[nr++] = i;
        for (int j = 0; j < 3; j++)
            if (!col_used[j]) cc[nc++] = j;
        int minor = 0;
        if (t.k == 1) {
            // det [u v 1] of three rows: orient2d of their shadows.
            double a[2] = {p[rr[0]][cc[0]], p[rr[0]][cc[1]]};
            double b[2] = {p[rr[1]][cc[0]], p[rr[1]][cc[1]]};
            double c[2] = {p[rr[2]][cc[0]], p[rr[2]][cc[1]]};
            minor = zg::pred::orient2d(a, b, c);
        } else if (t.k == 2) {
            minor = sgn(p[rr[0]][cc[0]] - p[rr[1]][cc[0]]);
        } else {
            minor = 1;
        }
        if (minor) return t.sign * minor;
    }
    return 1;  // not reached: the last terms have the constant minor
}

// An exponent of eps: a sum of powers of two, held as its binary digits (ascending positions).
using Exponent = std::vector<uint64_t>;

Exponent add_exponents(const Exponent &a, const Exponent &b) {
    std::vector<uint64_t> bits(a);
    bits.insert(bits.end(), b.begin(), b.end());
    std::sort(bits.begin(), bits.end());
    // Carry equal digits upwards until all differ.
    Exponent out;
    for (size_t i = 0; i < bits.size();) {
        uint64_t x = bits[i];
        size_t j = i;
        while (j < bits.size() && bits[j] == x) j++;
        size_t count = j - i;
        i = j;
        while (count) {
            if (count & 1) out.push_back(x);
            count >>= 1;
            x++;
            // Digits carried onto a place still to come join its count.
            while (i < bits.size() && bits[i] == x) count++, i++;
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Whether eps^a is larger than eps^b (a < b as numbers).
bool exponent_less(const Exponent &a, const Exponent &b) {
    // Compare from the highest digit down.
    size_t i = a.size(), j = b.size();
    while (i && j) {
        if (a[i - 1] != b[j - 1]) return a[i - 1] < b[j - 1];
        i--, j--;
    }
    return i < j;
}

struct Poly {
    std::vector<std::pair<Exponent, mpq_t *>> terms;
};

// Exact rational arithmetic on the few values the order of two crossings needs.
class Rationals {
  public:
    ~Rationals() {
        for (mpq_t *q : all_) {
            mpq_clear(*q);
            delete[] q;
        }
    }
    mpq_t *make() {
        mpq_t *q = new mpq_t[1];
        mpq_init(*q);
        all_.push_back(q);
        return q;
    }
    mpq_t *of(double x) {
        mpq_t *q = make();
        mpq_set_d(*q, x);
        return q;
    }

  private:
    std::vector<mpq_t *> all_;
};

// A vector of rationals.
struct Vec3q {
    mpq_t *v[3];
    explicit Vec3q(Rationals &r) {
        for (int k = 0; k < 3; k++) v[k] = r.make();
    }
    Vec3q(Rationals &r, const double *p) {
        for (int k = 0; k < 3; k++) v[k] = r.of(p[k]);
    }
    Vec3q minus(Rationals &r, const Vec3q &o) const {
        Vec3q out(r);
        for (int k = 0; k < 3; k++) mpq_sub(*out.v[k], *v[k], *o.v[k]);
        return out;
    }
    Vec3q plus(Rationals &r, const Vec3q &o) const {
        Vec3q out(r);
        for (int k = 0; k < 3; k++) mpq_add(*out.v[k], *v[k], *o.v[k]);
        return out;
    }
    Vec3q cross(Rationals &r, const Vec3q &o) const {
        Vec3q out(r);
        mpq_t t;
        mpq_init(t);
        for (int k = 0; k < 3; k++) {
            const int i = (k + 1) % 3, j = (k + 2) % 3;
            mpq_mul(*out.v[k], *v[i], *o.v[j]);
            mpq_mul(t, *v[j], *o.v[i]);
            mpq_sub(*out.v[k], *out.v[k], t);
        }
        mpq_clear(t);
        return out;
    }
    void dot(const Vec3q &o, mpq_t out) const {
        mpq_t t;
        mpq_init(t);
        mpq_set_ui(out, 0, 1);
        for (int k = 0; k < 3; k++) {
            mpq_mul(t, *v[k], *o.v[k]);
            mpq_add(out, out, t);
        }
        mpq_clear(t);
    }
};

// A polynomial in eps of degree at most 6 with rational coefficients.
struct EpsPoly {
    mpq_t *c[7];
    explicit EpsPoly(Rationals &r) {
        for (auto &x : c) x = r.make();
    }
    int lead_sign() const {
        for (auto *x : c)
            if (int s = mpq_sgn(*x)) return s;
        return 0;
    }
};

void poly_mul_add(Rationals &r, const EpsPoly &a, const EpsPoly &b, int sign, EpsPoly &out) {
    mpq_t t;
    mpq_init(t);
    for (int i = 0; i < 7; i++) {
        if (!mpq_sgn(*a.c[i])) continue;
        for (int j = 0; i + j < 7; j++) {
            if (!mpq_sgn(*b.c[j])) continue;
            mpq_mul(t, *a.c[i], *b.c[j]);
            if (sign > 0)
                mpq_add(*out.c[i + j], *out.c[i + j], t);
            else
                mpq_sub(*out.c[i + j], *out.c[i + j], t);
        }
    }
    mpq_clear(t);
    (void)r;
}

// A moving point: p + eps m, each coordinate a polynomial.
struct MovingPoint {
    std::array<EpsPoly, 3> x;
    MovingPoint(Rationals &r, const double *p, const double *m) : x{EpsPoly(r), EpsPoly(r), EpsPoly(r)} {
        for (int k = 0; k < 3; k++) {
            mpq_set_d(*x[k].c[0], p[k]);
            if (m) mpq_set_d(*x[k].c[1], m[k]);
        }
    }
};

// orient3d of four moving points as a polynomial in eps.
EpsPoly orient_moving(Rationals &r, const Points &pts, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const MovingPoint pa(r, pts.at(a), pts.dir(a)), pb(r, pts.at(b), pts.dir(b)), pc(r, pts.at(c), pts.dir(c)),
        pd(r, pts.at(d), pts.dir(d));
    // Differences from a.
    auto diff = [&](const MovingPoint &p) {
        std::array<EpsPoly, 3> out{EpsPoly(r), EpsPoly(r), EpsPoly(r)};
        for (int k = 0; k < 3; k++)
            for (int i = 0; i < 2; i++) mpq_sub(*out[k].c[i], *p.x[k].c[i], *pa.x[k].c[i]);
        return out;
    };
    const auto u = diff(pb), v = diff(pc), w = diff(pd);
    // (u x v) . w
    EpsPoly out(r);
    for (int k = 0; k < 3; k++) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        EpsPoly cr(r);
        poly_mul_add(r, u[i], v[j], 1, cr);
        poly_mul_add(r, u[j], v[i], -1, cr);
        poly_mul_add(r, cr, w[k], 1, out);
    }
    return out;
}

// det of the n x n matrix m (row-major) of rationals, by cofactors (n <= 4).
void det_q(Rationals &r, mpq_t *const *m, int n, mpq_t out) {
    if (n == 1) {
        mpq_set(out, *m[0]);
        return;
    }
    mpq_t acc, minor, prod;
    mpq_init(acc);
    mpq_init(minor);
    mpq_init(prod);
    std::vector<mpq_t *> sub((size_t)(n - 1) * (n - 1));
    for (int c = 0; c < n; c++) {
        for (int i = 1; i < n; i++)
            for (int j = 0, k = 0; j < n; j++)
                if (j != c) sub[(size_t)(i - 1) * (n - 1) + k++] = m[i * n + j];
        det_q(r, sub.data(), n - 1, minor);
        mpq_mul(prod, *m[c], minor);
        if (c & 1)
            mpq_sub(acc, acc, prod);
        else
            mpq_add(acc, acc, prod);
    }
    mpq_set(out, acc);
    mpq_clear(acc);
    mpq_clear(minor);
    mpq_clear(prod);
}

// The perturbed orient3d(a, b, c, d) as a polynomial in eps: its exact terms.
Poly orient_poly(Rationals &r, const double *pos, const uint32_t idx[4]) {
    int order[4] = {0, 1, 2, 3};
    std::sort(order, order + 4, [&](int i, int j) { return idx[i] < idx[j]; });
    const int sign = -perm_parity(order, 4);
    uint32_t g[4];
    const double *p[4];
    for (int i = 0; i < 4; i++) g[i] = idx[order[i]], p[i] = pos + 3 * (size_t)g[i];
    Poly out;
    auto add = [&](Exponent e, mpq_t *v, int s) {
        if (s * sign < 0) mpq_neg(*v, *v);
        if (mpq_sgn(*v)) out.terms.push_back({std::move(e), v});
    };
    {
        mpq_t *m[16];
        for (int i = 0; i < 4; i++) {
            for (int j = 0; j < 3; j++) m[4 * i + j] = r.of(p[i][j]);
            m[4 * i + 3] = r.of(1.0);
        }
        mpq_t *v = r.make();
        det_q(r, m, 4, *v);
        add({}, v, 1);
    }
    for (const Term &t : terms()) {
        bool row_used[4] = {false, false, false, false}, col_used[3] = {false, false, false};
        Exponent e;
        for (int i = 0; i < t.k; i++) {
            row_used[t.row[i]] = col_used[t.col[i]] = true;
            e.push_back(3 * (uint64_t)g[t.row[i]] + (uint64_t)t.col[i]);
        }
        std::sort(e.begin(), e.end());
        int rr[4], nr = 0, cc[4], nc = 0;
        for (int i = 0; i < 4; i++)
            if (!row_used[i]) rr[nr++] = i;
        for (int j = 0; j < 3; j++)
            if (!col_used[j]) cc[nc++] = j;
        const int n = 4 - t.k;
        std::vector<mpq_t *> m((size_t)n * n);
        for (int i = 0; i < n; i++) {
            for (int j = 0; j < n - 1; j++) m[(size_t)i * n + j] = r.of(p[rr[i]][cc[j]]);
            m[(size_t)i * n + n - 1] = r.of(1.0);
        }
        mpq_t *v = r.make();
        det_q(r, m.data(), n, *v);
        add(std::move(e), v, t.sign);
    }
    return out;
}

// Sign of a * b - c * d for polynomials in eps.
int sign_of_difference(Rationals &r, const Poly &a, const Poly &b, const Poly &c, const Poly &d) {
    std::vector<std::pair<Exponent, mpq_t *>> prods;
    auto mul = [&](const Poly &x, const Poly &y, bool negate) {
        for (const auto &[ex, vx] : x.terms)
            for (const auto &[ey, vy] : y.terms) {
                mpq_t *v = r.make();
                mpq_mul(*v, *vx, *vy);
                if (negate) mpq_neg(*v, *v);
                prods.push_back({add_exponents(ex, ey), v});
            }
    };
    mul(a, b, false);
    mul(c, d, true);
    std::sort(prods.begin(), prods.end(),
              [](const auto &x, const auto &y) { return exponent_less(x.first, y.first); });
    mpq_t sum;
    mpq_init(sum);
    int out = 0;
    for (size_t i = 0; i < prods.size() && !out;) {
        mpq_set_ui(sum, 0, 1);
        size_t j = i;
        for (; j < prods.size() && prods[j].first == prods[i].first; j++) mpq_add(sum, sum, *prods[j].second);
        out = mpq_sgn(sum);
        i = j;
    }
    mpq_clear(sum);
    return out;
}

}  // namespace

namespace {

// The points the indices stand for, unless two of those an orientation test takes together (the
// edge's two ends with each face's three corners) would be one point: then the indices.
template <size_t N>
std::array<uint32_t, N> canonical(const Points &pts, const std::array<uint32_t, N> &idx) {
    std::array<uint32_t, N> out;
    for (size_t i = 0; i < N; i++) out[i] = pts.canon(idx[i]);
    for (size_t g = 2; g < N; g += 3) {
        const uint32_t test[5] = {out[0], out[1], out[g], out[g + 1], out[g + 2]};
        for (int i = 0; i < 5; i++)
            for (int j = i + 1; j < 5; j++)
                if (test[i] == test[j]) return idx;
    }
    return out;
}

}  // namespace

bool crossing_before_exact(const Points &pts, uint32_t p_in, uint32_t q_in, const uint32_t *g1_in,
                           const uint32_t *g2_in) {
    const auto c = canonical<8>(pts, {p_in, q_in, g1_in[0], g1_in[1], g1_in[2], g2_in[0], g2_in[1], g2_in[2]});
    const uint32_t p = c[0], q = c[1], g1[3] = {c[2], c[3], c[4]}, g2[3] = {c[5], c[6], c[7]};
    // The crossing with g1 comes first when it lies on p's side of g2's plane: the sign of
    // orient(g2, X1) is that of D = o1p o2q - o1q o2p times that of o1p. With the faces' operand
    // moved by eps v against the edge's, each o_i moves by u_i = s n_i . v (the same at p and
    // q), so D = D0 + eps (u2 (o1p - o1q) - u1 (o2p - o2q)).
    Rationals r;
    if (pts.move) {
        const EpsPoly a1 = orient_moving(r, pts, g1[0], g1[1], g1[2], p), b1 = orient_moving(r, pts, g1[0], g1[1], g1[2], q);
        const EpsPoly a2 = orient_moving(r, pts, g2[0], g2[1], g2[2], p), b2 = orient_moving(r, pts, g2[0], g2[1], g2[2], q);
        EpsPoly dd(r);
        poly_mul_add(r, a1, b2, 1, dd);
        poly_mul_add(r, b1, a2, -1, dd);
        if (const int sd = dd.lead_sign()) {
            const int s1p = orient3d_sos(pts, g1[0], g1[1], g1[2], p);
            const int s2p = orient3d_sos(pts, g2[0], g2[1], g2[2], p);
            return sd * s1p == s2p;
        }
    }
    auto orient = [&](const uint32_t *g, uint32_t x, Vec3q &n, mpq_t out) {
        Vec3q a(r, pts.at(g[0])), b(r, pts.at(g[1])), c(r, pts.at(g[2])), px(r, pts.at(x));
        n = b.minus(r, a).cross(r, c.minus(r, a));
        n.dot(px.minus(r, a), out);
    };
    Vec3q n1(r), n2(r);
    mpq_t *o1p = r.make(), *o1q = r.make(), *o2p = r.make(), *o2q = r.make(), *d = r.make(), *t = r.make();
    orient(g1, p, n1, *o1p);
    orient(g1, q, n1, *o1q);
    orient(g2, p, n2, *o2p);
    orient(g2, q, n2, *o2q);
    mpq_mul(*d, *o1p, *o2q);
    mpq_mul(*t, *o1q, *o2p);
    mpq_sub(*d, *d, *t);
    int sd = mpq_sgn(*d);
    if (!sd) {
        const int s = pts.in_b(g1[0]) ? -1 : 1;
        mpq_t *e1 = r.make(), *e2 = r.make();
        mpq_sub(*e1, *o1p, *o1q);
        mpq_sub(*e2, *o2p, *o2q);
        for (int k = 0; k < 3 && !sd; k++) {
            mpq_mul(*d, *n2.v[k], *e1);
            mpq_mul(*t, *n1.v[k], *e2);
            mpq_sub(*d, *d, *t);
            sd = s * mpq_sgn(*d);
        }
    }
    if (!sd) {
        // Parallel to both planes as well: the ranks decide.
        const uint32_t i1p[4] = {g1[0], g1[1], g1[2], p}, i1q[4] = {g1[0], g1[1], g1[2], q};
        const uint32_t i2p[4] = {g2[0], g2[1], g2[2], p}, i2q[4] = {g2[0], g2[1], g2[2], q};
        const Poly a1 = orient_poly(r, pts.pos, i1p), b1 = orient_poly(r, pts.pos, i1q);
        const Poly a2 = orient_poly(r, pts.pos, i2p), b2 = orient_poly(r, pts.pos, i2q);
        sd = sign_of_difference(r, a1, b2, b1, a2);
    }
    const int s1p = orient3d_sos(pts, g1[0], g1[1], g1[2], p);
    const int s2p = orient3d_sos(pts, g2[0], g2[1], g2[2], p);
    return sd * s1p == s2p;
}

double crossing_place_exact(const Points &pts, uint32_t p_in, uint32_t q_in, const uint32_t *g_in) {
    const auto c = canonical<5>(pts, {p_in, q_in, g_in[0], g_in[1], g_in[2]});
    const uint32_t p = c[0], q = c[1], g[3] = {c[2], c[3], c[4]};
    const double *pos = pts.pos;
    {
        // t = dp / (dp - dq) in the limit: the ratio of the first coefficients that are not both 0.
        Rationals r;
        const EpsPoly dp = orient_moving(r, pts, g[0], g[1], g[2], p), dq = orient_moving(r, pts, g[0], g[1], g[2], q);
        for (int k = 0; k < 7; k++) {
            if (!mpq_sgn(*dp.c[k]) && !mpq_sgn(*dq.c[k])) continue;
            mpq_t den;
            mpq_init(den);
            mpq_sub(den, *dp.c[k], *dq.c[k]);
            double t = 0.5;
            if (mpq_sgn(den)) {
                mpq_div(den, *dp.c[k], den);
                t = mpq_get_d(den);
            }
            mpq_clear(den);
            return std::min(1.0, std::max(0.0, t));
        }
    }
    // t = dp / (dp - dq) in the limit: the ratio of the leading coefficients.
    Rationals r;
    const uint32_t ip[4] = {g[0], g[1], g[2], p}, iq[4] = {g[0], g[1], g[2], q};
    const Poly dp = orient_poly(r, pos, ip), dq = orient_poly(r, pos, iq);
    const Exponent *lead = nullptr;
    for (const Poly *poly : {&dp, &dq})
        for (const auto &[e, v] : poly->terms)
            if (!lead || exponent_less(e, *lead)) lead = &e;
    if (!lead) return 0.5;
    mpq_t cp, cq, den;
    mpq_init(cp);
    mpq_init(cq);
    mpq_init(den);
    for (const auto &[e, v] : dp.terms)
        if (e == *lead) mpq_add(cp, cp, *v);
    for (const auto &[e, v] : dq.terms)
        if (e == *lead) mpq_add(cq, cq, *v);
    mpq_sub(den, cp, cq);
    double t = 0.5;
    if (mpq_sgn(den)) {
        mpq_div(den, cp, den);
        t = mpq_get_d(den);
    }
    mpq_clear(cp);
    mpq_clear(cq);
    mpq_clear(den);
    return std::min(1.0, std::max(0.0, t));
}

namespace {

int orient3d_perturbed(const Points &pts, uint32_t a, uint32_t b, uint32_t c, uint32_t d);

}  // namespace

int orient3d_sos(const Points &pts, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const double *pa = pts.at(a), *pb = pts.at(b), *pc = pts.at(c), *pd = pts.at(d);
    // Two points at one place (as where the operands coincide) make the orientation 0 without
    // the exact arithmetic that shows it.
    auto same = [](const double *x, const double *y) { return x[0] == y[0] && x[1] == y[1] && x[2] == y[2]; };
    const bool met = same(pa, pb) || same(pa, pc) || same(pa, pd) || same(pb, pc) || same(pb, pd) || same(pc, pd);
    const int exact = met ? 0 : zg::pred::orient3d(pa, pb, pc, pd);
    if (exact) return exact;
    if (pts.rank) {
        const uint32_t k[4] = {pts.canon(a), pts.canon(b), pts.canon(c), pts.canon(d)};
        if (k[0] != k[1] && k[0] != k[2] && k[0] != k[3] && k[1] != k[2] && k[1] != k[3] && k[2] != k[3])
            a = k[0], b = k[1], c = k[2], d = k[3];
    }
    if (!pts.memo) return orient3d_perturbed(pts, a, b, c, d);
    // The perturbed orientation changes sign with each swap of two points: it is kept once for
    // the points in ascending order.
    uint32_t s[4] = {a, b, c, d};
    int parity = 1;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j + 1 < 4 - i; j++)
            if (s[j] > s[j + 1]) std::swap(s[j], s[j + 1]), parity = -parity;
    const uint64_t lo = ((uint64_t)s[0] << 32) | s[1], hi = ((uint64_t)s[2] << 32) | s[3];
    if (const int8_t *kept = pts.memo->find({lo, hi})) return parity * *kept;
    if (pts.tied) *pts.tied = true;
    const int sign = orient3d_perturbed(pts, s[0], s[1], s[2], s[3]);
    pts.memo->put({lo, hi}, (int8_t)sign);
    return parity * sign;
}

namespace {

// The sign of the first-order term of orient_moving in floating point, where its error bound
// shows it; 0 when the bound does not.
int first_order_sign(const Points &pts, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    static const double zero[3] = {0, 0, 0};
    const uint32_t idx[4] = {a, b, c, d};
    double p[4][3], m[4][3];
    for (int i = 0; i < 4; i++) {
        const double *x = pts.at(idx[i]), *dir = pts.dir(idx[i]);
        if (!dir) dir = zero;
        for (int k = 0; k < 3; k++) p[i][k] = x[k], m[i][k] = dir[k];
    }
    double u0[3], v0[3], w0[3], u1[3], v1[3], w1[3];
    for (int k = 0; k < 3; k++) {
        u0[k] = p[1][k] - p[0][k], v0[k] = p[2][k] - p[0][k], w0[k] = p[3][k] - p[0][k];
        u1[k] = m[1][k] - m[0][k], v1[k] = m[2][k] - m[0][k], w1[k] = m[3][k] - m[0][k];
    }
    // (u1 x v0 + u0 x v1) . w0 + (u0 x v0) . w1, and the sum of the magnitudes of its products.
    double sum = 0, mag = 0;
    for (int k = 0; k < 3; k++) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const double t[6] = {u1[i] * v0[j] * w0[k], -u1[j] * v0[i] * w0[k], u0[i] * v1[j] * w0[k],
                             -u0[j] * v1[i] * w0[k], u0[i] * v0[j] * w1[k], -u0[j] * v0[i] * w1[k]};
        for (double x : t) sum += x, mag += fabs(x);
    }
    const double bound = 64 * DBL_EPSILON * mag;
    if (!(bound < INFINITY)) return 0;
    return sum > bound ? 1 : sum < -bound ? -1 : 0;
}

// The sign of the first coordinate of W (as orient3d_perturbed forms it) that is not 0, in
// floating point where its error bound shows it; 0 when the bound does not.
int translation_sign(const double *pa, const double *pb, const double *pc, const double *pd, const bool *moved) {
    double ba[3], ca[3], da[3];
    for (int k = 0; k < 3; k++) ba[k] = pb[k] - pa[k], ca[k] = pc[k] - pa[k], da[k] = pd[k] - pa[k];
    // W = cb (ca x da) + cc (da x ba) + cd (ba x ca), each weight the move of that corner less a's.
    const double cb = (double)moved[1] - (double)moved[0], cc = (double)moved[2] - (double)moved[0],
                 cd = (double)moved[3] - (double)moved[0];
    for (int k = 0; k < 3; k++) {
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        const double f[6][3] = {{cb, ca[i], da[j]}, {-cb, ca[j], da[i]}, {cc, da[i], ba[j]},
                                {-cc, da[j], ba[i]}, {cd, ba[i], ca[j]}, {-cd, ba[j], ca[i]}};
        double sum = 0, mag = 0;
        bool zero = true;  // every product has a factor that is exactly 0
        for (const auto &t : f) {
            const double x = t[0] * t[1] * t[2];
            zero = zero && (t[0] == 0 || t[1] == 0 || t[2] == 0);
            sum += x, mag += fabs(x);
        }
        if (zero) continue;
        const double bound = 16 * DBL_EPSILON * mag;
        if (!(bound < INFINITY) || !(bound > DBL_MIN)) return 0;
        if (sum > bound) return 1;
        if (sum < -bound) return -1;
        return 0;
    }
    return 0;
}

int orient3d_perturbed(const Points &pts, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    const double *pa = pts.at(a), *pb = pts.at(b), *pc = pts.at(c), *pd = pts.at(d);
    if (pts.tied) *pts.tied = true;
    if (pts.move && (pts.in_b(a) || pts.in_b(b) || pts.in_b(c) || pts.in_b(d))) {
        if (int s = first_order_sign(pts, a, b, c, d)) return s;
        Rationals r;
        if (int s = orient_moving(r, pts, a, b, c, d).lead_sign()) return s;
    }
    // The first order of the move: v . W, W the sum over the moved points of the gradient.
    const uint32_t idx[4] = {a, b, c, d};
    bool moved[4], any = false, all = true;
    for (int k = 0; k < 4; k++) {
        moved[k] = pts.in_b(idx[k]);
        any = any || moved[k];
        all = all && moved[k];
    }
    if (any && !all) {
        if (int sg = translation_sign(pa, pb, pc, pd, moved)) return sg;
        Rationals r;
        Vec3q pa_q(r, pa), pb_q(r, pb), pc_q(r, pc), pd_q(r, pd);
        Vec3q ba = pb_q.minus(r, pa_q), ca = pc_q.minus(r, pa_q), da = pd_q.minus(r, pa_q);
        Vec3q wd = ba.cross(r, ca), wc = da.cross(r, ba), wb = ca.cross(r, da);
        Vec3q w(r);
        if (moved[1]) w = w.plus(r, wb);
        if (moved[2]) w = w.plus(r, wc);
        if (moved[3]) w = w.plus(r, wd);
        if (moved[0]) w = w.minus(r, wb.plus(r, wc).plus(r, wd));
        for (int k = 0; k < 3; k++)
            if (int sg = mpq_sgn(*w.v[k])) return sg;
    }
    // det [p 1] = -orient3d(a, b, c, d) for the points in the order given.
    std::array<std::pair<uint32_t, const double *>, 4> list = {{{a, pa}, {b, pb}, {c, pc}, {d, pd}}};
    int order[4] = {0, 1, 2, 3};
    std::sort(order, order + 4, [&](int i, int j) { return list[i].first < list[j].first; });
    const double *sorted[4];
    for (int i = 0; i < 4; i++) sorted[i] = list[order[i]].second;
    return -perm_parity(order, 4) * sos_det(sorted);
}

}  // namespace

}  // namespace zarvik::mesh_bool
