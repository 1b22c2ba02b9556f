// Questions put to a prepared displacement map without shooting rays: its raw terrain, the
// surface point straight above or below a point, and its key point.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/raytrace.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>

#include <algorithm>

#include "dsp_private.h"

namespace {

void err_point(const char *label, const double p[3]) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, p[0], p[1], p[2]);
}

// The label itself is the format string, so it must hold three integer conversions for x, y and
// height.
void log_corner(const char *label, const int32_t p[3]) {
    zu_log(label, p[0], p[1], p[2]);
}

}  // namespace

extern "C" {

// Each output pointer may be null and is then skipped. On success `buf` receives the prepared
// map's own height array, not a copy, so the caller must not free it. The counts are samples, one
// more than the cells along each axis, and the heights are in solid space, which `stom` takes to
// model space.
void dsp_query_terrain(const struct soltab *stp, uint16_t **buf, int *xcnt, int *ycnt,
                       fastf_t *stom, int *cuttype, int *smooth) {
    const dsp_specific *dsp = nullptr;
    if (stp) {
        ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
        // The id is tested first because `st_specific` holds a `dsp_specific` only for a solid of
        // this type.
        if (stp->st_id == ID_DSP && stp->st_specific) dsp = dsp::specific_of(stp);
    }
    // Without a prepared map the outputs get empty values, but `stom` keeps whatever the caller
    // had in it; a null `buf` or zero counts tell this case apart.
    if (!dsp) {
        if (buf) *buf = nullptr;
        if (xcnt) *xcnt = 0;
        if (ycnt) *ycnt = 0;
        if (cuttype) *cuttype = DSP_CUT_DIR_ADAPT;
        if (smooth) *smooth = 0;
        return;
    }
    const rt_dsp_internal *d = &dsp->dsp_i;
    if (buf) *buf = d->dsp_buf;
    if (xcnt) *xcnt = (int)d->dsp_xcnt;
    if (ycnt) *ycnt = (int)d->dsp_ycnt;
    if (stom) memcpy(stom, d->dsp_stom, sizeof(mat_t));
    if (cuttype) *cuttype = d->dsp_cuttype;
    if (smooth) *smooth = d->dsp_smooth;
}

// Finds the height of the triangle over the x, y of `pt`, whose z plays no part. `origin` must be
// the right-angle corner, `bx` its neighbour along x and `cy` its neighbour along y, each one cell
// away. Returns 0 with `out` set, or 1 with `out` untouched when the point lies beyond the
// diagonal.
int dsp_tri_point(point_t out, const int32_t origin[3], const int32_t bx[3], const int32_t cy[3],
                  const point_t pt) {
    const bool dbg = dsp::debugging();
    if (dbg) {
        zu_log("     pt %g %g %g\n", V3ARGS(pt));
        log_corner(" origin %d %d %d\n", origin);
        log_corner("    Bpt %d %d %d\n", bx);
        log_corner("    Cpt %d %d %d\n", cy);
    }
    const int sx = bx[X] >= origin[X] ? 1 : -1;
    const int sy = cy[Y] >= origin[Y] ? 1 : -1;
    // The legs are one unit long, so the signed offsets serve directly as the weights of `bx` and
    // `cy`, with no division.
    double alpha = (pt[X] - origin[X]) * sx;
    double beta = (pt[Y] - origin[Y]) * sy;
    if (dbg) zu_log("alpha:%g beta:%g\n", alpha, beta);
    if (alpha < -1e-77) zu_log("Alpha negative: %g  x:%g  dx:%d\n", alpha, pt[X] - origin[X], sx);
    if (beta < -1e-77) zu_log("Beta negative: %g  x:%g  dx:%d\n", beta, pt[Y] - origin[Y], sy);
    // Clamping pulls a point outside the cell to its edge. With alpha 1.5 and beta 0.2 the sum
    // becomes 1.2 and this triangle declines; from the opposite corner the weights are -0.5 and
    // 0.8, clamped to 0 and 0.8, which is accepted.
    alpha = std::clamp(alpha, 0.0, 1.0);
    beta = std::clamp(beta, 0.0, 1.0);
    if (dbg)
        zu_log("x:%g y:%g dx:%d dy:%d alpha:%g beta:%g\n", pt[X], pt[Y], sx, sy, alpha, beta);
    // A point on the diagonal, where the sum is 1, belongs to this triangle.
    if (alpha + beta - 1.0 > 1e-77) {
        if (dbg) zu_log("Not this triangle\n");
        return 1;
    }
    // For corner heights 10 at `origin`, 20 at `bx` and 30 at `cy`, weights 0.25 and 0.5 give 10 +
    // 2.5 + 10 = 22.5.
    for (int a = 0; a < 3; a++)
        out[a] = origin[a] + alpha * (bx[a] - origin[a]) + beta * (cy[a] - origin[a]);
    if (dbg) zu_log("out: %g %g %g\n", V3ARGS(out));
    return 0;
}

// Moves `pt` along the solid's own z axis onto the surface, so under a rotated placement the model
// x and y may change too. Returns 1 with `out` untouched if the solid is not a prepared
// displacement map.
int dsp_pos(point_t out, const struct soltab *stp, const point_t pt) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (stp->st_id != ID_DSP || !stp->st_specific) return 1;
    const dsp_specific *dsp = dsp::specific_of(stp);
    const rt_dsp_internal *d = &dsp->dsp_i;
    const bool dbg = dsp::debugging();

    point_t p;
    MAT4X3PNT(p, d->dsp_mtos, pt);
    if (dbg) {
        err_point("user_point", pt);
        err_point("dsp_point", p);
    }
    // Points outside the grid use the nearest border cell.
    auto cell = [](double v, uint32_t cnt) {
        // The last cell starts at sample cnt - 2, which keeps the x + 1 and y + 1 corners inside
        // the grid. With 5 samples, 7.2 and 4.0 both give cell 3; negative values and NaN give 0.
        const double lim = (double)cnt - 2;
        if (!(v > 0.0)) return 0u;
        return (unsigned)std::min(trunc(v), lim);
    };
    const unsigned x = cell(p[X], d->dsp_xcnt), y = cell(p[Y], d->dsp_ycnt);
    if (dbg) zu_log("x:%d y:%d\n", x, y);

    auto corner = [&](int32_t *c, unsigned cx, unsigned cy) {
        c[0] = (int32_t)cx;
        c[1] = (int32_t)cy;
        c[2] = (int32_t)dsp::height(d, cx, cy);
    };
    int32_t A[3], B[3], C[3], D[3];
    corner(A, x, y);
    corner(B, x + 1, y);
    corner(C, x, y + 1);
    corner(D, x + 1, y + 1);
    if (dbg) {
        log_corner(" A: %d %d %d\n", A);
        log_corner(" B: %d %d %d\n", B);
        log_corner(" C: %d %d %d\n", C);
        log_corner(" D: %d %d %d\n", D);
    }

    char cut;
    switch (d->dsp_cuttype) {
        case DSP_CUT_DIR_llUR:
            cut = DSP_CUT_DIR_llUR;
            break;
        case DSP_CUT_DIR_ULlr:
            cut = DSP_CUT_DIR_ULlr;
            if (dbg) zu_log("B-C cut (swap)\n");
            break;
        case DSP_CUT_DIR_ADAPT:
            cut = dsp_choose_cut(d, x, y, dsp->xsiz, dsp->ysiz);
            if (dbg) zu_log(cut == DSP_CUT_DIR_llUR ? "A-D cut (no swap)\n" : "B-C cut (swap)\n");
            break;
        default:
            // `rt_dsp_prep` refuses records with any other cut type.
            zu_log("%s:%d Unknown DSP cut direction: %d\n", __FILE__, __LINE__, d->dsp_cuttype);
            zu_bomb("dsp_pos: unknown cut direction\n");
    }

    // The two triangles of the cut, each from its origin: A-D splits into (B; A, D) and
    // (C; D, A), B-C into (A; B, C) and (D; C, B).
    const int32_t *ad[4] = {B, A, D, C}, *bc[4] = {A, B, C, D};
    const int32_t *const *order = cut == DSP_CUT_DIR_llUR ? ad : bc;
    if (dbg) {
        for (int i = 0; i < 4; i++) {
            const int32_t *c = order[i];
            const char letter = c == A ? 'A' : c == B ? 'B' : c == C ? 'C' : 'D';
            zu_log(" %c: %d %d %d\n", letter, c[0], c[1], c[2]);
        }
    }
    point_t tri_pt;
    // The diagonal's ends change places in the second call, because the end that is the x
    // neighbour of one right-angle corner is the y neighbour of the other.
    const int miss = dsp_tri_point(tri_pt, order[0], order[1], order[2], p) &&
                     dsp_tri_point(tri_pt, order[3], order[2], order[1], p);
    if (miss) {
        zu_log("Now what???\n");
        VSETALL(tri_pt, 0.0);
    }
    MAT4X3PNT(out, d->dsp_stom, tri_pt);
    if (dbg) {
        err_point("user_pt", pt);
        err_point("tri_pt", tri_pt);
        err_point("model_space", out);
        zu_log("X: %d Y:%d\n", x, y);
    }
    return 0;
}

// The one key known is "V", which a null `keystr` also selects; any other returns null and leaves
// `pt` alone. The returned name is static, so it stays valid after the call.
const char *rt_dsp_keypoint(point_t *pt, const char *keystr, const mat_t mat,
                            const struct rt_db_internal *ip, const struct zn_tol *) {
    if (!pt || !ip) return nullptr;
    auto *d = static_cast<const rt_dsp_internal *>(ip->idb_ptr);
    RT_DSP_CK_MAGIC(d);
    static const char kV[] = "V";
    const char *key = keystr ? keystr : kV;
    if (strcmp(key, kV) != 0) return nullptr;
    const double w = d->dsp_stom[15];
    // This is the image of the solid-space origin: the matrix's translation column divided by its
    // homogeneous scale. A translation of 10 with w = 2 gives 5.
    const point_t origin = {d->dsp_stom[3] / w, d->dsp_stom[7] / w, d->dsp_stom[11] / w};
    if (!mat) {
        VMOVE(*pt, origin);
    } else {
        MAT4X3PNT(*pt, mat, origin);
    }
    return kV;
}

}  // extern "C"
