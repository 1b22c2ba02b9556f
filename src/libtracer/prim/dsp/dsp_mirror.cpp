// Exact volume and surface area of a displacement map, as the ray intersection sees the solid
// (two triangles per cell, cut as the shot cuts them), and its mirror image.

#include <math.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <zn/mat.h>
#include <zn/vmath.h>

#include <initializer_list>

#include "../mirror_private.h"
#include "dsp_private.h"

namespace {

// Model-space area of the triangle with solid-space corners p, q, r.
double tri_area(const mat_t stom, const double p[3], const double q[3], const double r[3]) {
    // The corners are moved to model space before any edge is formed, so a matrix that scales the
    // axes unevenly or shears is accounted for. Half the length of the edge cross product is the
    // area, and a triangle with no extent gives 0.
    point_t mp, mq, mr;
    MAT4X3PNT(mp, stom, p);
    MAT4X3PNT(mq, stom, q);
    MAT4X3PNT(mr, stom, r);
    vect_t a, b, c;
    VSUB2(a, mq, mp);
    VSUB2(b, mr, mp);
    VCROSS(c, a, b);
    return 0.5 * MAGNITUDE(c);
}

}  // namespace

extern "C" {

// The first corner takes only two coordinates because its height is fixed at 0; the other two
// corners carry their own heights. Bottom and wall triangles fit this form, since each has at
// least one corner on the base.
double dsp_surf_area_triangle(const mat_t stom, double a, double b, double c, double d, double e,
                              double f, double g, double h) {
    const point_t p = {a, b, 0.0}, q = {c, d, e}, r = {f, g, h};
    return tri_area(stom, p, q, r);
}

void rt_dsp_volume(fastf_t *vol, const struct rt_db_internal *ip) {
    if (!vol) return;
    *vol = 0.0;
    const rt_dsp_internal *dsp = dsp_usable_internal(ip);
    if (!dsp) return;
    // Grid points outnumber cells by one along each axis. The cast comes before the subtraction,
    // so a count of 0 gives -1 and the loops simply do not run.
    const int X_ = (int)dsp->dsp_xcnt - 1, Y_ = (int)dsp->dsp_ycnt - 1;
    double sum = 0.0;
    for (int y = 0; y < Y_; y++) {
        for (int x = 0; x < X_; x++) {
            const double a = DSP(dsp, x, y), b = DSP(dsp, x + 1, y);
            const double c = DSP(dsp, x, y + 1), dd = DSP(dsp, x + 1, y + 1);
            // A cell is two upright prisms on half-unit bases, each holding its three corner
            // heights summed and divided by 6. The two corners on the cut belong to both prisms
            // and so count twice. With a = 6 and the rest 0, a cut through a gives 2, the other
            // cut gives 1.
            if (dsp_choose_cut(dsp, x, y, X_, Y_) == DSP_CUT_DIR_llUR)
                sum += (2 * a + b + c + 2 * dd) / 6.0;
            else
                sum += (a + 2 * b + 2 * c + dd) / 6.0;
        }
    }
    const double *m = dsp->dsp_stom;
    // The determinant of the 3x3 part scales solid volume to model volume, and its sign is dropped
    // because a mirroring matrix makes it negative. Element 15 divides all three coordinates,
    // hence the cube: a value of 0.5 doubles each length and multiplies the volume by 8.
    const double det = m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
                       m[2] * (m[4] * m[9] - m[5] * m[8]);
    *vol = sum * fabs(det) / fabs(m[15] * m[15] * m[15]);
}

void rt_dsp_surf_area(fastf_t *area, const struct rt_db_internal *ip) {
    if (!area) return;
    *area = 0.0;
    const rt_dsp_internal *dsp = dsp_usable_internal(ip);
    if (!dsp) return;
    const double *stom = dsp->dsp_stom;
    const int X_ = (int)dsp->dsp_xcnt - 1, Y_ = (int)dsp->dsp_ycnt - 1;
    auto h = [&](int x, int y) { return (double)DSP(dsp, x, y); };
    double sum = 0.0;

    // Top (at the real heights) and bottom.
    for (int y = 0; y < Y_; y++) {
        for (int x = 0; x < X_; x++) {
            const point_t A = {(double)x, (double)y, h(x, y)};
            const point_t B = {(double)x + 1, (double)y, h(x + 1, y)};
            const point_t C = {(double)x, (double)y + 1, h(x, y + 1)};
            const point_t D = {(double)x + 1, (double)y + 1, h(x + 1, y + 1)};
            if (dsp_choose_cut(dsp, x, y, X_, Y_) == DSP_CUT_DIR_llUR) {
                sum += tri_area(stom, A, B, D);
                sum += tri_area(stom, A, D, C);
                // The flat bottom is split along the same diagonal as the top, though either split
                // would give the same area here.
                sum += dsp_surf_area_triangle(stom, x, y, x + 1, y, 0, x + 1, y + 1, 0);
                sum += dsp_surf_area_triangle(stom, x, y, x + 1, y + 1, 0, x, y + 1, 0);
            } else {
                sum += tri_area(stom, A, B, C);
                sum += tri_area(stom, B, D, C);
                sum += dsp_surf_area_triangle(stom, x, y, x + 1, y, 0, x, y + 1, 0);
                sum += dsp_surf_area_triangle(stom, x + 1, y, x + 1, y + 1, 0, x, y + 1, 0);
            }
        }
    }
    // Walls along y = 0 and y = Y.
    for (int x = 0; x < X_; x++) {
        for (int y : {0, Y_}) {
            // The wall strip under one edge is cut from a base corner to the opposite top corner.
            // With an identity matrix and heights 2 and 3, the triangles have areas 1.5 and 1,
            // together the mean height 2.5. A height of 0 only makes a triangle of no area.
            sum += dsp_surf_area_triangle(stom, x, y, x + 1, y, 0, x + 1, y, h(x + 1, y));
            sum += dsp_surf_area_triangle(stom, x, y, x + 1, y, h(x + 1, y), x, y, h(x, y));
        }
    }
    // Walls along x = 0 and x = X.
    for (int y = 1; y <= Y_; y++) {
        // Here y names the far end of each edge and y - 1 the near one, so the loop starts at 1
        // and still covers Y_ edges.
        for (int x : {0, X_}) {
            sum += dsp_surf_area_triangle(stom, x, y - 1, x, y, 0, x, y, h(x, y));
            sum += dsp_surf_area_triangle(stom, x, y - 1, x, y, h(x, y), x, y - 1, h(x, y - 1));
        }
    }
    *area = sum;
}

void rt_dsp_mirror(struct rt_db_internal *ip, const plane_t plane) {
    RT_CK_DB_INTERNAL(ip);
    auto *dsp = static_cast<rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(dsp);
    mat_t m, stom;
    mirror::matrix(m, plane);
    // The mirror matrix stands on the left, so points pass through the old solid-to-model matrix
    // first and are reflected in model space. The height data stays untouched.
    zn_mat_mul(stom, m, dsp->dsp_stom);
    MAT_COPY(dsp->dsp_stom, stom);
    // Keep the inverse in step so that the record can be prepared without a new import.
    mat_t mtos;
    if (zn_mat_inverse(mtos, stom)) MAT_COPY(dsp->dsp_mtos, mtos);
}

}  // extern "C"
