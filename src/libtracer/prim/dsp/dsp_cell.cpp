// The top of one grid cell: whether the ray enters the slab between the cell's lowest and
// highest height in solid or in air, the two triangles of the cut, their crossings, and the
// segments those crossings bound. Also the adaptive choice of the cut.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/prim/dsp.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/semaphore.h>
#include <zv/plot3.h>

#include <algorithm>

#include "dsp_private.h"

// Turns one grid cell's four heights and a ray already clipped to the cell's slab into solid
// segments. isect_ray_cell_top decides whether the ray starts in solid, settles the diagonal
// (through dsp_choose_cut when the map is adaptive), runs isect_ray_triangle on both halves and
// walks the sorted crossings, toggling between solid and air. The isect must hold the ray, its
// r_min and r_max and the faces dmin and dmax before that call. dsp_choose_cut takes the diagonal
// along which the heights bend less, a tie going to B-C.
extern "C" char dsp_choose_cut(const struct rt_dsp_internal *dsp, int x, int y, int xlim,
                               int ylim) {
    if (dsp->dsp_cuttype == DSP_CUT_DIR_llUR || dsp->dsp_cuttype == DSP_CUT_DIR_ULlr)
        return dsp->dsp_cuttype;
    // Neighbours are clamped to the grid, so xlim and ylim must be the last valid sample indices.
    // On a map of one cell the costs shrink to 2|d - a| and 2|c - b|: heights a=0, b=5, c=6, d=4
    // give 8 against 2, and the cut runs B-C.
    const int xm = std::max(x - 1, 0), x2 = std::min(x + 2, xlim);
    const int ym = std::max(y - 1, 0), y2 = std::min(y + 2, ylim);
    auto h = [&](int i, int j) { return (long)dsp::height(dsp, i, j); };
    const long a = h(x, y), b = h(x + 1, y), c = h(x, y + 1), d = h(x + 1, y + 1);
    // Second differences along each diagonal, taken at its two cell corners: heights 1, 2, 3 cost
    // 0, heights 1, 2, 1 cost 2. Signed long keeps the differences from wrapping.
    const long c_ad = labs(h(xm, ym) + d - 2 * a) + labs(a + h(x2, y2) - 2 * d);
    const long c_bc = labs(c + h(x2, ym) - 2 * b) + labs(b + h(xm, y2) - 2 * c);
    return c_ad < c_bc ? DSP_CUT_DIR_llUR : DSP_CUT_DIR_ULlr;
}

namespace dsp {

namespace {

// Applies to the shared diagonal alone; the two legs use the distance tolerance.
constexpr double kDiagonalMargin = 1e-9;

const char *const kFaceNames[6] = {"XMIN)\n", "XMAX)\n", "YMIN)\n",
                                   "YMAX)\n", "ZMIN)\n", "ZMAX)\n"};

void log_point(const char *label, const double p[3]) {
    zu_log("%s (%.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2]);
}

// Draws in model space: the triangle in white, and in red the ray from its start point (not from
// r_min) to r_max.
void plot_triangle(const isect *isp, const double A[3], const double B[3], const double C[3]) {
    char name[64];
    snprintf(name, sizeof name, "dsp_tri%03u.plot3", next_plot_number(kPlotTri));
    FILE *fp = open_plot(name);
    if (!fp) return;
    zu_log("  plotting %s\n", name);
    const mat_t &stom = isp->dsp->dsp_i.dsp_stom;
    point_t a, b, c, r0, r1, s1;
    MAT4X3PNT(a, stom, A);
    MAT4X3PNT(b, stom, B);
    MAT4X3PNT(c, stom, C);
    plot3_pl_color(fp, 255, 255, 255);
    plot3_pdv_3move(fp, a);
    plot3_pdv_3cont(fp, b);
    plot3_pdv_3cont(fp, c);
    plot3_pdv_3cont(fp, a);
    VJOIN1(s1, isp->r.r_pt, isp->r.r_max, isp->r.r_dir);
    MAT4X3PNT(r0, stom, isp->r.r_pt);
    MAT4X3PNT(r1, stom, s1);
    plot3_pl_color(fp, 255, 0, 0);
    plot3_pdv_3line(fp, r0, r1);
    close_plot(fp);
}

// The triangle's trace, out of the way of the intersection itself.
__attribute__((noinline)) void trace_triangle(isect *isp, const double A[3], const double B[3],
                                              const double C[3]) {
    point_t m;
    const mat_t &stom = isp->dsp->dsp_i.dsp_stom;
    MAT4X3PNT(m, stom, A);
    zu_log("isect_ray_triangle...\n  A %g %g %g  (%g %g %g)\n", V3ARGS(A), V3ARGS(m));
    MAT4X3PNT(m, stom, B);
    zu_log("  B %g %g %g  (%g %g %g)\n", V3ARGS(B), V3ARGS(m));
    MAT4X3PNT(m, stom, C);
    zu_log("  C %g %g %g  (%g %g %g)\n", V3ARGS(C), V3ARGS(m));
    plot_triangle(isp, A, B, C);
}

}  // namespace

// Crosses the ray with the triangle's plane, then tests the point by its offsets along the legs. A
// must be the right-angle corner, with AB and AC one grid step each. Returns 1 for a hit, 0 for a
// crossing outside the triangle and -1 for a ray parallel to the plane. hitp is written on 1 only;
// ab is left unset on -1.
int isect_ray_triangle(isect *isp, const double A[3], const double B[3], const double C[3],
                       hit *hitp, double ab[2]) {
    if (isp->debug) trace_triangle(isp, A, B, C);
    vect_t AB, AC, N;
    VSUB2(AB, B, A);
    VSUB2(AC, C, A);
    VCROSS(N, AB, AC);
    VUNITIZE(N);

    const double *dir = isp->r.r_dir;
    const double NdotD = VDOT(N, dir);
    if (fabs(NdotD) <= isp->tol->perp) return -1;

    const double t = (VDOT(N, A) - VDOT(N, isp->r.r_pt)) / NdotD;
    point_t P;
    VJOIN1(P, isp->r.r_pt, t, dir);
    vect_t AP;
    VSUB2(AP, P, A);
    if (isp->debug) {
        zu_log("  dist:%g plane point: %g %g %g\n", t, V3ARGS(P));
        zu_log("  AP (%g %g %g)\n  AB (%g %g %g)\n  AC (%g %g %g)\n", V3ARGS(AP), V3ARGS(AB),
               V3ARGS(AC));
    }
    // The legs are unit steps along x or y, so the parameters are plain coordinate offsets.
    const double alpha = fabs(AC[X]) < 1e-77 ? AC[Y] * AP[Y] : AC[X] * AP[X];
    // With A=(1,0), B=(1,1), C=(0,0) in x and y, the point (0.75, 0.25) gives alpha = -1 * -0.25 =
    // 0.25 and beta = 1 * 0.25 = 0.25; their sum 0.5 lies within the diagonal.
    const double beta = fabs(AB[X]) < 1e-77 ? AB[Y] * AP[Y] : AB[X] * AP[X];
    ab[0] = alpha;
    ab[1] = beta;
    const double dist = isp->tol->dist;
    if (alpha < -dist) {
        if (isp->debug) zu_log("alpha < 0\n");
        return 0;
    }
    if (beta < -dist) {
        if (isp->debug) zu_log("beta < 0\n");
        return 0;
    }
    // The diagonal is shared with the cell's other triangle, which is tested in the same pass:
    // a margin there would let the plane of one triangle be crossed over the other one, and a
    // ray inside the solid near a valley crease would leave it there. A rounding margin is
    // enough to keep a crossing exactly on the diagonal from slipping between the two.
    if (alpha + beta > 1.0 + kDiagonalMargin) {
        if (isp->debug) zu_log("alpha+beta > 1\n");
        return 0;
    }
    hitp->hit_magic = RT_HIT_MAGIC;
    hitp->hit_dist = t;
    VMOVE(hitp->hit_point, P);
    VMOVE(hitp->hit_normal, N);
    return 1;
}

// Adds the segments of one cell between r_min and r_max. The cell's index comes from the low
// corner of bb, its slab heights from bb.lo and bb.hi.
void isect_ray_cell_top(isect *isp, const walk_box &bb) {
    const bool debug = isp->debug;
    if (debug) zu_log("isect_ray_cell_top\n");
    const rt_dsp_internal *d = &isp->dsp->dsp_i;
    const int x = (int)bb.min[X], y = (int)bb.min[Y];
    const point_t A = {(double)x, (double)y, (double)height(d, x, y)};
    const point_t B = {(double)x + 1, (double)y, (double)height(d, x + 1, y)};
    const point_t C = {(double)x, (double)y + 1, (double)height(d, x, y + 1)};
    const point_t D = {(double)x + 1, (double)y + 1, (double)height(d, x + 1, y + 1)};
    const double dist = isp->tol->dist;
    const double *dir = isp->r.r_dir;

    // Does the ray enter the slab inside the solid?
    point_t P;
    VJOIN1(P, isp->r.r_pt, isp->r.r_min, dir);
    bool solid;
    // Through the bottom the ray starts in solid, through the top in air. On a side, the entry
    // point is compared with the straight top edge of that side: on XMIN with A at 10 and C at 20,
    // a point 0.3 along y meets an edge height of 13, so z = 12 is solid. A point exactly on the
    // edge counts as solid.
    switch (isp->dmin) {
        case DSP_ZMIN:
            solid = true;
            break;
        case DSP_ZMAX:
            solid = false;
            break;
        case DSP_XMIN:
            solid = !(P[Z] > A[Z] + (C[Z] - A[Z]) * (P[Y] - y));
            break;
        case DSP_XMAX:
            solid = !(P[Z] > B[Z] + (D[Z] - B[Z]) * (P[Y] - y));
            break;
        case DSP_YMIN:
            solid = !(P[Z] > A[Z] + (B[Z] - A[Z]) * (P[X] - x));
            break;
        case DSP_YMAX:
            solid = !(P[Z] > C[Z] + (D[Z] - C[Z]) * (P[X] - x));
            break;
        default:
            zu_log("%s:%d Coding error, bad face %d\n", __FILE__, __LINE__, isp->dmin);
            zu_bomb("isect_ray_cell_top: bad face\n");
    }
    if (debug) {
        zu_log("check_bbpt_hit_elev(");
        zu_log("%s", kFaceNames[isp->dmin]);
        zu_log("  entry_solid=%d dmin=%d dmax=%d\n", solid ? 1 : 0, isp->dmin, isp->dmax);
        log_point("\tA", A);
        log_point("\tB", B);
        log_point("\tC", C);
        log_point("\tD", D);
    }

    // The two triangles, each from its right-angle corner.
    char cut = d->dsp_cuttype;
    if (cut == DSP_CUT_DIR_ADAPT) {
        ZU_ASSERT(bb.max[X] == bb.min[X] + 1);
        ZU_ASSERT(bb.max[Y] == bb.min[Y] + 1);
        if (debug) zu_log("cell %d, %d adaptive triangulation... ", x, y);
        cut = dsp_choose_cut(d, x, y, isp->dsp->xsiz, isp->dsp->ysiz);
        if (debug) zu_log(cut == DSP_CUT_DIR_llUR ? "A-D cut\n" : "B-C cut\n");
    }
    // The corner orders below make AB x AC point up in all four triangles. The walk relies on it:
    // a negative N·dir is then an entry into the solid and a positive one an exit. Reordering
    // corners would swap the two.
    const double *tri[2][3];
    if (cut == DSP_CUT_DIR_llUR) {
        tri[0][0] = B, tri[0][1] = D, tri[0][2] = A;
        tri[1][0] = C, tri[1][1] = A, tri[1][2] = D;
    } else if (cut == DSP_CUT_DIR_ULlr) {
        tri[0][0] = D, tri[0][1] = C, tri[0][2] = B;
        tri[1][0] = A, tri[1][1] = B, tri[1][2] = C;
    } else {
        zu_log("%s:%d Unknown DSP cut direction: %d\n", __FILE__, __LINE__, cut);
        zu_bomb("isect_ray_cell_top: unknown cut direction\n");
    }

    // Each triangle's hit goes into the next free slot.
    hit hits[2];
    int n = 0;
    for (int k = 0; k < 2; k++) {
        double ab[2];
        hit *h = &hits[n];
        // A miss leaves n alone, so the next triangle reuses the slot and hits[0 .. n-1] stay
        // valid.
        if (isect_ray_triangle(isp, tri[k][0], tri[k][1], tri[k][2], h, ab) == 1) {
            h->hit_private = nullptr;
            h->hit_rayp = nullptr;
            VSET(h->hit_vpriv, x, y, 0.0);
            h->hit_surfno = DSP_TRI;
            if (debug)
                zu_log("  hit tri%d dist=%g N·dir=%g\n", k + 1, h->hit_dist,
                       VDOT(h->hit_normal, dir));
            n++;
        } else if (debug) {
            zu_log("  miss tri%d\n", k + 1);
        }
    }
    int order[2] = {0, 1};
    if (n == 2 && hits[0].hit_dist > hits[1].hit_dist) {
        order[0] = 1;
        order[1] = 0;
        if (debug) zu_log("  re-ordered triangle hits\n");
    }

    const double minpt[3] = {(double)x, (double)y, (double)bb.lo};
    const double maxpt[3] = {(double)x + 1, (double)y + 1, (double)bb.hi};
    hit entry_hit;
    if (solid) face_hit(&entry_hit, isp->r.r_min, P, isp->dmin);
    // pending is the open segment's entry, non-null exactly while solid is true. It points into
    // this function's locals.
    const hit *pending = solid ? &entry_hit : nullptr;
    if (debug) zu_log("  n_tri=%d cur_solid=%d\n", n, solid ? 1 : 0);

    // Starting in air with crossings at t=3 (N·dir=-0.5) and t=7 (N·dir=0.5), the first opens a
    // segment and the second closes it as [3, 7]. Crossings that contradict the current state are
    // skipped.
    for (int k = 0; k < n; k++) {
        const hit *h = &hits[order[k]];
        const double t = h->hit_dist;
        const double ndd = VDOT(h->hit_normal, dir);
        if (debug)
            zu_log("  tri[%d] dist=%g N·dir=%g (%s)\n", k, t, ndd,
                   ndd < 0 ? "entry" : (ndd > 0 ? "exit" : "perp"));
        if (t < isp->r.r_min - dist || t > isp->r.r_max + dist) {
            if (debug) zu_log("  skipping tri[%d] outside BB\n", k);
            continue;
        }
        if (solid) {
            if (ndd <= 0.0) {
                if (debug) zu_log("  skipping entry-while-solid at t=%g\n", t);
                continue;
            }
            // A piece no longer than the distance tolerance is dropped, yet the state still
            // changes to air. A nonzero result from add_seg ends the cell at once.
            if (pending && t > pending->hit_dist + dist) {
                const double in_dist = pending->hit_dist;
                if (add_seg(isp, pending, h, minpt, maxpt, 255, 0)) return;
                if (debug) zu_log("  emitted seg [%g, %g] via tri exit\n", in_dist, t);
            }
            pending = nullptr;
            solid = false;
        } else {
            if (ndd >= 0.0) {
                if (debug) zu_log("  skipping exit-while-air at t=%g\n", t);
                continue;
            }
            pending = h;
            solid = true;
            if (debug) zu_log("  entered solid at t=%g via tri\n", t);
        }
    }
    // Still in solid after the last crossing: the segment runs on to the slab's exit face.
    if (solid && pending && isp->r.r_max > pending->hit_dist + dist) {
        hit exit_hit;
        point_t Pout;
        VJOIN1(Pout, isp->r.r_pt, isp->r.r_max, dir);
        face_hit(&exit_hit, isp->r.r_max, Pout, isp->dmax);
        (void)add_seg(isp, pending, &exit_hit, minpt, maxpt, 255, 0);
        if (debug)
            zu_log("  emitted seg [%g, %g] via BB exit\n", pending->hit_dist, isp->r.r_max);
    }
}

}  // namespace dsp
