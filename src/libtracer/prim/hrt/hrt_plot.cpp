// The heart's wireframe: thirteen fixed cross-section ellipses with meridian segments joining the
// upper ones, laid out for a heart whose axes lie along the model axes, and a lower body of
// sections along a hyperbolic profile with a cone of lines down to the cusp.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/hrt.h>
#include <tracer/prim_util.h>
#include <zg/tol.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zv/vlist.h>

#include <vector>

namespace {

constexpr int kPoints = 24;
constexpr int kEllipses = 13;

// Cosines and sines of the 24 points: 18-degree steps with the quarter points three times each.
constexpr double kCos[kPoints] = {1,        0.95105,  0.80901,  0.58778,  0.30901,  0,
                                  0,        0,        -0.30901, -0.58778, -0.80901, -0.95105,
                                  -1,       -0.95105, -0.80901, -0.58778, -0.30901, 0,
                                  0,        0,        0.30901,  0.58778,  0.80901,  0.95105};
constexpr double kSin[kPoints] = {0,        0.30901,  0.58778,  0.80901,  0.95105,  1,
                                  1,        1,        0.95105,  0.80901,  0.58778,  0.30901,
                                  0,        -0.30901, -0.58778, -0.80901, -0.95105, -1,
                                  -1,       -1,       -0.95105, -0.80901, -0.58778, -0.30901};

void move(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_MOVE);
}

void draw(zu_list *vhead, const fastf_t *p) {
    zv_vlist_append(&rt_vlfree, vhead, p, ZV_VLIST_LINE_DRAW);
}

// The thirteen ellipses (24 points each) of the heart `hip`.
void fixed_ellipses(const rt_hrt_internal *hip, fastf_t ell[kEllipses][kPoints * 3]) {
    const double xx = hip->X[X], yy = hip->Y[Y], zz = hip->Z[Z];
    struct Spec {
        double cx, cz;      // centre offsets along x (times Xx) and z (times Zz)
        double ax, by;      // semi-axes along x and y
    };
    // E2 to E12: centre (cx Xx, 0, cz Zz), first axis (ax, 0, 0), second (0, by, 0).
    const Spec specs[10] = {
        {0, 0.3399, 0.99 * xx, 0.61 * yy},
        {0, 0.48357, 1.05 * xx, 0.61 * yy},
        {0, 0.64, 1.01 * xx, 0.53 * yy},
        {-0.77 * 0.64656, 0.64656, 0.68 * 0.77 * 0.95 * zz, 0.71 * 0.77 * 0.95 * zz},
        {0.77 * 0.64656, 0.64656, 0.68 * 0.77 * 0.95 * zz, 0.71 * 0.77 * 0.95 * zz},
        {-0.63 * 0.80901, 0.80901, 0.45 * 0.9035 * zz, 0.45 * 0.9035 * zz},
        {0.63 * 0.80901, 0.80901, 0.45 * 0.9035 * zz, 0.45 * 0.9035 * zz},
        {-0.55 * 0.9035, 0.9035, 0.4 * 0.80901 * zz, 0.27 * 0.80901 * zz},
        {0.55 * 0.9035, 0.9035, 0.4 * 0.80901 * zz, 0.27 * 0.80901 * zz},
        {-0.5, 1.0, 0.01 * 0.64656 * zz, 0.01 * 0.64656 * zz},
    };
    vect_t a, b;
    VSCALE(a, hip->X, 0.8);
    VSCALE(b, hip->Y, 0.5);
    rt_hrt_24pnts(ell[0], hip->V, a, b);
    for (int e = 0; e < 10; e++) {
        point_t c;
        VSET(c, hip->V[X] + specs[e].cx * xx, hip->V[Y], hip->V[Z] + specs[e].cz * zz);
        VSET(a, specs[e].ax, 0.0, 0.0);
        VSET(b, 0.0, specs[e].by, 0.0);
        rt_hrt_24pnts(ell[e + 1], c, a, b);
    }
    // E12 mirrors E11; E13 marks the dip between the lobes.
    point_t c;
    VSET(c, hip->V[X] + 0.5 * xx, hip->V[Y], hip->V[Z] + zz);
    VSET(a, 0.01 * 0.64656 * zz, 0.0, 0.0);
    VSET(b, 0.0, 0.01 * 0.64656 * zz, 0.0);
    rt_hrt_24pnts(ell[11], c, a, b);
    VSET(c, hip->V[X], hip->V[Y], hip->V[Z] + 0.64 * zz);
    VSET(a, 0.0, 0.01 * 0.9035 * zz, 0.0);
    rt_hrt_24pnts(ell[12], c, a, a);
}

}  // namespace

extern "C" {

void rt_hrt_24pnts(fastf_t *ellipse, const point_t c, const vect_t a, const vect_t b) {
    for (int i = 0; i < kPoints; i++) VJOIN2(&ellipse[3 * i], c, kCos[i], a, kSin[i], b);
}

int rt_hrt_plot(struct zu_list *vhead, struct rt_db_internal *ip, const struct zg_tess_tol *ttol,
                const struct zn_tol *tol, const struct zview *view) {
    (void)tol;
    (void)view;
    (void)ttol;
    ZU_CK_MAGIC(vhead, ZU_LIST_HEAD_MAGIC, "zu_list");
    RT_CK_DB_INTERNAL(ip);
    const auto *hip = static_cast<const rt_hrt_internal *>(ip->idb_ptr);
    RT_HRT_CK_MAGIC(hip);

    fastf_t ell[kEllipses][kPoints * 3];
    fixed_ellipses(hip, ell);
    for (auto &e : ell) {
        move(vhead, &e[3 * (kPoints - 1)]);
        for (int i = 0; i < kPoints; i++) draw(vhead, &e[3 * i]);
    }
    // Meridians between E2-E3-E4 and up each lobe (indices from 0: E2 is ell[1]).
    static const int kJoins[8][2] = {{1, 2}, {2, 3}, {4, 6}, {5, 7}, {6, 8}, {7, 9}, {8, 10}, {9, 11}};
    for (int k = 1; k < kPoints; k++) {
        for (const auto &j : kJoins) {
            move(vhead, &ell[j[0]][3 * k]);
            draw(vhead, &ell[j[1]][3 * k]);
        }
    }
    return 0;
}

}  // extern "C"
