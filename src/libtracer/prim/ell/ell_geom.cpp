// Ellipsoid measures and editing aids: bounding box, volume, surface area, centroid, labels,
// key points and enlargement.

#include <math.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "ell_private.h"

namespace {

const rt_ell_internal *record_of(const rt_db_internal *ip) {
    RT_CK_DB_INTERNAL(ip);
    auto *eip = static_cast<const rt_ell_internal *>(ip->idb_ptr);
    RT_ELL_CK_MAGIC(eip);
    return eip;
}

// p, or its homogeneous image under mat when one is given.
void map_point(point_t out, const mat_t mat, const point_t p) {
    if (mat) {
        MAT4X3PNT(out, mat, p);
    } else {
        VMOVE(out, p);
    }
}

// Carlson's symmetric elliptic integral of the first kind, R_F(x, y, z), by duplication.
double carlson_rf(double x, double y, double z) {
    // Each pass quarters the differences between the arguments and leaves the integral unchanged,
    // so they close in on their mean quickly. The arguments must be finite and not negative, with
    // at most one of them zero.
    for (;;) {
        const double sx = sqrt(x), sy = sqrt(y), sz = sqrt(z);
        const double lambda = sx * (sy + sz) + sy * sz;
        x = 0.25 * (x + lambda);
        y = 0.25 * (y + lambda);
        z = 0.25 * (z + lambda);
        const double mu = (x + y + z) / 3.0;
        const double dx = (mu - x) / mu, dy = (mu - y) / mu, dz = (mu - z) / mu;
        // The series below drops terms of about sixth order in these deviations, so 1e-4 leaves an
        // error near 1e-24, below double precision.
        if (fmax(fabs(dx), fmax(fabs(dy), fabs(dz))) < 1.0e-4) {
            // The three deviations add up to zero, which reduces the symmetric sum dx dy + dy dz +
            // dz dx to dx dy - dz^2.
            const double e2 = dx * dy - dz * dz;
            const double e3 = dx * dy * dz;
            return (1.0 + (e2 / 24.0 - 0.1 - 3.0 * e3 / 44.0) * e2 + e3 / 14.0) / sqrt(mu);
        }
    }
}

// Carlson's symmetric elliptic integral of the second kind, R_D(x, y, z), by duplication.
double carlson_rd(double x, double y, double z) {
    // Unlike R_F, this integral is symmetric only in x and y. z has a special role and must not be
    // swapped with them, and it must be greater than zero.
    double sum = 0.0, fac = 1.0;
    for (;;) {
        const double sx = sqrt(x), sy = sqrt(y), sz = sqrt(z);
        const double lambda = sx * (sy + sz) + sy * sz;
        // Each duplication step splits off one term, collected here with a weight that falls by 4
        // per pass. It needs z from before the update below.
        sum += fac / (sz * (z + lambda));
        fac *= 0.25;
        x = 0.25 * (x + lambda);
        y = 0.25 * (y + lambda);
        z = 0.25 * (z + lambda);
        // z counts three times in the mean, matching its weight in the integral, so the deviations
        // satisfy dx + dy + 3 dz = 0.
        const double mu = 0.2 * (x + y + 3.0 * z);
        const double dx = (mu - x) / mu, dy = (mu - y) / mu, dz = (mu - z) / mu;
        if (fmax(fabs(dx), fmax(fabs(dy), fabs(dz))) < 1.0e-4) {
            const double ea = dx * dy, eb = dz * dz;
            const double ec = ea - eb, ed = ea - 6.0 * eb, ee = ed + ec + ec;
            const double series = 1.0 +
                                  ed * (-3.0 / 14.0 + 9.0 / 88.0 * ed - 9.0 / 52.0 * dz * ee) +
                                  dz * (ee / 6.0 + dz * (-9.0 / 22.0 * ec + 3.0 / 26.0 * dz * ea));
            return 3.0 * sum + fac * series / (mu * sqrt(mu));
        }
    }
}

// Area of the ellipsoid with semi-axes a, b, c: 4 pi a b c R_G(1/a^2, 1/b^2, 1/c^2), with
// 2 R_G(x, y, z) = z R_F - (x - z)(y - z) R_D / 3 + sqrt(x y / z), z the middle value so that
// no cancellation occurs.
double triaxial_area(double a, double b, double c) {
    // Needs lengths greater than zero, since each is squared and inverted. The sort makes the
    // result independent of the order in which the axes are given.
    double s[3] = {1.0 / (a * a), 1.0 / (b * b), 1.0 / (c * c)};
    // Sort so that s[1] is the middle value.
    for (int i = 0; i < 2; i++)
        for (int j = 0; j < 2 - i; j++)
            if (s[j] > s[j + 1]) {
                const double t = s[j];
                s[j] = s[j + 1];
                s[j + 1] = t;
            }
    // With z in the middle, (x - z)(y - z) is never positive, so all three terms of the sum add
    // up. Lengths 1, 2 and 3 give 1, 1/4 and 1/9, hence x = 1/9, y = 1 and z = 1/4.
    const double x = s[0], y = s[2], z = s[1];
    const double rg = 0.5 * (z * carlson_rf(x, y, z) -
                             (x - z) * (y - z) * carlson_rd(x, y, z) / 3.0 + sqrt(x * y / z));
    return 4.0 * M_PI * a * b * c * rg;
}

}  // namespace

extern "C" {

int rt_ell_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *tol) {
    (void)tol;
    const rt_ell_internal *eip = record_of(ip);
    const double magsq_a = MAGSQ(eip->A);
    const double magsq_b = MAGSQ(eip->B);
    const double magsq_c = MAGSQ(eip->C);
    vect_t half;
    // A sphere reaches equally far in every direction, so the orientation of its axes does not
    // matter.
    if (ell::equal_axes(magsq_a, magsq_b, magsq_c)) {
        VSETALL(half, sqrt(magsq_a));
    } else {
        // Unit vector times length gives back the axis components. With A = (3, 4, 0), B = (-8, 6,
        // 0) and C = (0, 0, 1), the half-extent along x is sqrt(9 + 64), about 8.54, and along y
        // sqrt(16 + 36), about 7.21.
        vect_t au, bu, cu;
        VMOVE(au, eip->A);
        VUNITIZE(au);
        VMOVE(bu, eip->B);
        VUNITIZE(bu);
        VMOVE(cu, eip->C);
        VUNITIZE(cu);
        // Half-extent along axis i: sqrt(A_i^2 + B_i^2 + C_i^2).
        for (int i = 0; i < 3; i++)
            half[i] =
                sqrt(magsq_c * cu[i] * cu[i] + magsq_a * au[i] * au[i] + magsq_b * bu[i] * bu[i]);
    }
    VSUB2(*min, eip->V, half);
    VADD2(*max, eip->V, half);
    return 0;
}

// The product of the lengths is the volume only for mutually perpendicular axes. On a null
// argument *vol is left untouched.
void rt_ell_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    if (!vol || !ip) return;
    const rt_ell_internal *eip = record_of(ip);
    *vol = 4.0 * M_PI / 3.0 * MAGNITUDE(eip->A) * MAGNITUDE(eip->B) * MAGNITUDE(eip->C);
}

// Picks a closed formula when at least two lengths agree within SMALL_FASTF and triaxial_area
// otherwise.
void rt_ell_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area || !ip) return;
    const rt_ell_internal *eip = record_of(ip);
    const double a = MAGNITUDE(eip->A);
    const double b = MAGNITUDE(eip->B);
    const double c = MAGNITUDE(eip->C);
    const bool ab = fabs(a - b) < SMALL_FASTF;
    const bool bc = fabs(b - c) < SMALL_FASTF;
    const bool ac = fabs(a - c) < SMALL_FASTF;

    // Must precede the spheroid case, where equal lengths would make e zero and divide by it.
    if (ab && bc) {
        *area = 4.0 * M_PI * a * a;
        return;
    }
    if (ab || bc || ac) {
        // A spheroid: the length that occurs twice is the equatorial radius.
        const double r_e = ab ? a : (bc ? b : a);
        // The polar radius is the length left over. Lengths 3, 5 and 3 match through ac, giving
        // r_e = 3 and r_p = 5; then e = 0.8 and the area is about 165.8.
        const double r_p = ab ? c : (bc ? a : b);
        if (r_p > r_e) {
            const double e = sqrt(1.0 - r_e * r_e / (r_p * r_p));
            *area = 2.0 * M_PI * r_e * r_e + 2.0 * M_PI * r_e * r_p * asin(e) / e;
        } else {
            // Flattened case, with the ratio inverted so that the root stays real. Lengths 5, 5
            // and 3 again give e = 0.8, and an area of about 234.7.
            const double e = sqrt(1.0 - r_p * r_p / (r_e * r_e));
            *area = 2.0 * M_PI * r_e * r_e + M_PI * r_p * r_p / e * log((1.0 + e) / (1.0 - e));
        }
        return;
    }
    // Three different axes: the exact value through Carlson's integrals, not a sampled
    // estimate, so that the area is the same on every call.
    *area = triaxial_area(a, b, c);
}

void rt_ell_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    const rt_ell_internal *eip = record_of(ip);
    VMOVE(*cent, eip->V);
}

// Labels the centre and the tips of the three axes. Returns the number of labels written, which is
// 0 when fewer than four slots are available.
int rt_ell_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!labels || n < 4 || !ip) return 0;
    const rt_ell_internal *eip = record_of(ip);
    const char *names[4] = {"V", "A", "B", "C"};
    const fastf_t *axes[4] = {nullptr, eip->A, eip->B, eip->C};
    for (int i = 0; i < 4; i++) {
        point_t p;
        VMOVE(p, eip->V);
        if (axes[i]) VADD2(p, p, axes[i]);
        // The tip is formed first and mapped as a point; mapping V and the axis separately would
        // apply the matrix's translation twice.
        map_point(labels[i].pt, mat, p);
        // Clearing the whole buffer also terminates the one-letter text stored next.
        memset(labels[i].str, 0, sizeof(labels[i].str));
        labels[i].str[0] = names[i][0];
    }
    return 4;
}

// Returns the key that was used, either the caller's own string or the literal "V" when keystr is
// null. An unknown key returns null and leaves *pt unset.
const char *rt_ell_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_ell_internal *eip = record_of(ip);
    const char *key = keystr ? keystr : "V";
    point_t p;
    VMOVE(p, eip->V);
    if (strcmp(key, "A") == 0) {
        VADD2(p, p, eip->A);
    } else if (strcmp(key, "B") == 0) {
        VADD2(p, p, eip->B);
    } else if (strcmp(key, "C") == 0) {
        VADD2(p, p, eip->C);
    } else if (strcmp(key, "V") != 0) {
        return nullptr;
    }
    map_point(*pt, mat, p);
    return key;
}

// Builds a new record and leaves the input unchanged. On success with a nonzero factor, the caller
// owns both the new rt_db_internal and the ellipsoid it points to.
int rt_ell_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    (void)planar_only;
    // A negligible factor counts as success but produces no record: *oip is not written, so the
    // caller should set it to null beforehand.
    if (fabs(factor) < SMALL_FASTF) return 0;
    if (!oip || !ip) return 1;
    const rt_ell_internal *eip = record_of(ip);

    auto *nep =
        static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "rt_ell_internal"));
    nep->magic = RT_ELL_INTERNAL_MAGIC;
    VMOVE(nep->V, eip->V);
    const fastf_t *in[3] = {eip->A, eip->B, eip->C};
    fastf_t *out[3] = {nep->A, nep->B, nep->C};
    for (int i = 0; i < 3; i++) {
        vect_t unit;
        VMOVE(unit, in[i]);
        VUNITIZE(unit);
        // factor is a length added to the axis, not a ratio: an axis of length 2 with factor 0.5
        // becomes 2.5 long, and a negative factor shortens it.
        VJOIN1(out[i], in[i], factor, unit);
    }

    auto *nip = static_cast<rt_db_internal *>(zu_malloc(sizeof(rt_db_internal), "rt_db_internal"));
    // The memory from zu_malloc is not cleared, so the initialisation must come before the fields
    // are filled in.
    RT_DB_INTERNAL_INIT(nip);
    nip->idb_major_type = 1;
    // Adding the same length to equal axes keeps them equal, so a sphere may keep its type. The
    // function table on the next line must match the type chosen here.
    nip->idb_type = (ip->idb_type == ID_SPH) ? ID_SPH : ID_ELL;
    nip->idb_functab = &OBJ[nip->idb_type];
    nip->idb_ptr = nep;
    *oip = nip;
    return 0;
}

}  // extern "C"
