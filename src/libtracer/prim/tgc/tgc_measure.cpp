// Truncated general cone measures and editing aids: closed-form volume, surface area and
// centroid where the shape has them, labels, key points and the enlarged copy.

#include <math.h>
#include <string.h>
#include <tracer/crofton.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/tgc.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>

#include "tgc_private.h"

namespace {

// Derives measures and editing points from a cone's six vectors. The volume, area and centroid
// functions first reduce the record to a Shape of lengths and flags, then choose a formula by
// testing those flags from special to general, so the order of the tests matters. Labels and key
// points read the vectors directly and apply an optional matrix. The enlarged copy is a separate
// internal with its own record, and the input stays unchanged.
constexpr double kNearlyCircular = 1.0e-5;  // relative difference of axes taken as circular

// Axis lengths and the shape tests of one cone.
struct Shape {
    // Lengths of A, B, C, D and H; h_perp is the part of H at right angles to the plane of A and
    // B.
    double a, b, c, d, h, h_perp;
    bool ab_cd_equal;  // circular ends
    bool a_c_equal;
    // True when a = c and b = d, which a circular cylinder also meets, so callers test ab_cd_equal
    // as well.
    bool elliptical_cylinder;
    bool nearly_circular;
};

bool vanishes(double x) {
    return NEAR_ZERO(x, SMALL_FASTF);
}

Shape shape_of(const rt_tgc_internal *tip) {
    Shape s;
    s.a = MAGNITUDE(tip->A);
    s.b = MAGNITUDE(tip->B);
    s.c = MAGNITUDE(tip->C);
    s.d = MAGNITUDE(tip->D);
    s.h = MAGNITUDE(tip->H);
    // Guards the division by a * b; with a vanishing axis there is no base normal and the full
    // length of H is used.
    if (s.a > SMALL_FASTF && s.b > SMALL_FASTF) {
        vect_t axb;
        VCROSS(axb, tip->A, tip->B);
        // For A = (2, 0, 0), B = (0, 1, 0), H = (3, 0, 4) the cross product is (0, 0, 2), the dot
        // product 8 and h_perp 8 / 2 = 4, while h is 5.
        s.h_perp = fabs(VDOT(axb, tip->H)) / (s.a * s.b);
    } else {
        s.h_perp = s.h;
    }
    s.ab_cd_equal = vanishes(s.a - s.b) && vanishes(s.c - s.d);
    s.a_c_equal = vanishes(s.a - s.c);
    s.elliptical_cylinder = s.a_c_equal && vanishes(s.b - s.d);
    // A looser, relative test: a = 100 and b = 100.0005 pass, since 0.0005 is below about 0.001,
    // though they fail ab_cd_equal.
    s.nearly_circular = fabs(s.a - s.b) <= kNearlyCircular * fmax(s.a, s.b) + SMALL_FASTF &&
                        fabs(s.c - s.d) <= kNearlyCircular * fmax(s.c, s.d) + SMALL_FASTF;
    return s;
}

// Two end discs plus the side, whose slant length is the square root. For a = 5, c = 2, h = 4 the
// slant is 5 and the area pi * (25 + 4 + 7 * 5) = 64 pi.
double frustum_area(const Shape &s) {
    return M_PI * (s.a * s.a + s.c * s.c + (s.a + s.c) * sqrt((s.a - s.c) * (s.a - s.c) + s.h * s.h));
}

// A null matrix means the point is passed on unchanged.
void map_point(point_t out, const mat_t mat, const point_t p) {
    if (mat) {
        MAT4X3PNT(out, mat, p);
    } else {
        VMOVE(out, p);
    }
}

}  // namespace

extern "C" {

int rt_tgc_params(struct rt_parameter_set *ps, const struct rt_db_internal *ip) {
    (void)ps;
    if (ip) RT_CK_DB_INTERNAL(ip);
    return 0;
}

void rt_tgc_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    if (!vol || !ip) return;
    const Shape s = shape_of(tgc::record_of(ip));
    // The three formulas agree where their shapes overlap. For a = b = 2, c = d = 1, h_perp = 3
    // the frustum form gives 3 * (4 + 2 + 1) / 3 = 7 pi and the general one 3 * (8 + 2 + 2 + 2) /
    // 6 = 7 pi. Using h_perp makes a leaning cone count by its true height.
    if ((s.ab_cd_equal && s.a_c_equal) || (!s.ab_cd_equal && s.elliptical_cylinder)) {
        *vol = M_PI * s.a * s.b * s.h_perp;
    } else if (s.ab_cd_equal || s.nearly_circular) {
        *vol = M_PI * s.h_perp * (s.a * s.a + s.a * s.c + s.c * s.c) / 3.0;
    } else {
        *vol = M_PI * s.h_perp * (2.0 * s.a * s.b + 2.0 * s.c * s.d + s.a * s.d + s.b * s.c) / 6.0;
    }
}

void rt_tgc_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area || !ip) return;
    *area = 0.0;
    const Shape s = shape_of(tgc::record_of(ip));
    if (s.ab_cd_equal) {
        *area = s.a_c_equal ? 2.0 * M_PI * s.a * (s.a + s.h) : frustum_area(s);
    } else if (s.elliptical_cylinder) {
        // Both ends plus the perimeter estimate times the perpendicular height.
        const double lambda = (s.a - s.b) / (s.a + s.b);
        const double l2 = 3.0 * lambda * lambda;
        *area = 2.0 * M_PI * s.a * s.b +
                M_PI * (s.a + s.b) * (1.0 + l2 / (10.0 + sqrt(4.0 - l2))) * s.h_perp;
    } else if (s.nearly_circular) {
        *area = frustum_area(s);
    } else {
        const rt_crofton_params params = {50000, 0.0, 0.0};
        // With no closed form used for this shape, the area is a sampled estimate and not an exact
        // value.
        rt_crofton_sample(area, nullptr, ip, &params);
    }
}

void rt_tgc_centroid(point_t *cent, const struct rt_db_internal *ip) {
    if (!cent || !ip) return;
    const rt_tgc_internal *tip = tgc::record_of(ip);
    const Shape s = shape_of(tip);
    double f;
    if (s.ab_cd_equal && !s.a_c_equal) {
        // The fraction of H from V to the centroid, drawn towards the larger end: c = 0 gives 1/4,
        // a = 0 gives 3/4, and a close to c approaches 1/2.
        f = (3.0 * s.c * s.c + 2.0 * s.a * s.c + s.a * s.a) /
            (4.0 * (s.c * s.c + s.a * s.c + s.a * s.a));
    } else if (s.ab_cd_equal || s.elliptical_cylinder) {
        f = 0.5;
    } else {
        zu_log("rt_tgc_centroid(): cannot find centroid\n");
        // The caller's point keeps its old value, and the log line is the sole sign of failure.
        return;
    }
    VJOIN1(*cent, tip->V, f, tip->H);
}

int rt_tgc_labels(struct rt_point_labels *labels, int n, const mat_t mat,
                  const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    // All five labels are written or none, so the array must hold at least five.
    if (!labels || n < 5 || !ip) return 0;
    const rt_tgc_internal *tip = tgc::record_of(ip);
    point_t top;
    VADD2(top, tip->V, tip->H);
    const char *names[5] = {"V", "A", "B", "C", "D"};
    // A and B are measured from V, C and D from the top; label C therefore sits at V + H + C. V
    // itself has no offset.
    const fastf_t *base[5] = {tip->V, tip->V, tip->V, top, top};
    const fastf_t *off[5] = {nullptr, tip->A, tip->B, tip->C, tip->D};
    for (int i = 0; i < 5; i++) {
        point_t p;
        VMOVE(p, base[i]);
        if (off[i]) VADD2(p, p, off[i]);
        map_point(labels[i].pt, mat, p);
        // Clearing the whole text first leaves the single letter terminated.
        memset(labels[i].str, 0, sizeof(labels[i].str));
        labels[i].str[0] = names[i][0];
    }
    return 5;
}

const char *rt_tgc_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *tol) {
    (void)tol;
    if (!pt || !ip) return nullptr;
    const rt_tgc_internal *tip = tgc::record_of(ip);
    const char *key = keystr ? keystr : "V";
    const char *names[6] = {"V", "H", "A", "B", "C", "D"};
    const fastf_t *vals[6] = {tip->V, tip->H, tip->A, tip->B, tip->C, tip->D};
    for (int i = 0; i < 6; i++) {
        if (zu_strcmp(key, names[i]) != 0) continue;
        // The stored numbers themselves, carried as a point: "H" is the image of H, not V + H.
        map_point(*pt, mat, vals[i]);
        // Returns the caller's own string, or the literal "V" when keystr was null; an unknown
        // name gives null and leaves *pt alone.
        return key;
    }
    return nullptr;
}

int rt_tgc_perturb(struct rt_db_internal **oip, const struct rt_db_internal *ip, int planar_only,
                   fastf_t factor) {
    // A zero factor reports success without creating anything, so *oip keeps its previous value.
    if (NEAR_ZERO(factor, SMALL_FASTF)) return 0;
    if (!oip || !ip) return 1;
    const rt_tgc_internal *tip = tgc::record_of(ip);

    auto *ntp =
        static_cast<rt_tgc_internal *>(zu_calloc(1, sizeof(rt_tgc_internal), "rt_tgc_internal"));
    *ntp = *tip;
    ntp->magic = RT_TGC_INTERNAL_MAGIC;
    vect_t hu;
    VMOVE(hu, tip->H);
    VUNITIZE(hu);
    VJOIN1(ntp->V, tip->V, -factor, hu);
    // Twice the factor, because V has already moved back by one: with H of length 10 and factor 1
    // the base goes to -1 and the top to -1 + 12 = 11, so each end moves out by 1.
    VJOIN1(ntp->H, tip->H, 2.0 * factor, hu);
    if (!planar_only) {
        fastf_t *axes[4] = {ntp->A, ntp->B, ntp->C, ntp->D};
        // Lengthens the four axes by factor along their own directions; with planar_only set just
        // the end planes move.
        for (fastf_t *axis : axes) {
            vect_t u;
            VMOVE(u, axis);
            VUNITIZE(u);
            VJOIN1(axis, axis, factor, u);
        }
    }

    auto *nip =
        static_cast<rt_db_internal *>(zu_calloc(1, sizeof(rt_db_internal), "rt_db_internal"));
    RT_DB_INTERNAL_INIT(nip);
    nip->idb_major_type = 1;
    nip->idb_type = ID_TGC;
    nip->idb_functab = &OBJ[ID_TGC];
    // The new internal takes over the copied record, and the caller receives both through *oip.
    nip->idb_ptr = ntp;
    *oip = nip;
    return 0;
}

}  // extern "C"
