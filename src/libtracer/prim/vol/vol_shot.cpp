// Ray tracing of the voxel volume: box, preparation, the three-dimensional voxel walk, normals,
// texture coordinates, curvature, print and free.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <topomesh/curvature.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/vol.h>
#include <tracer/raytrace.h>
#include <zg/box.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include "../cell_grid_private.h"
#include "../dsp/dsp_private.h"
#include "vol_private.h"

namespace {

// Traces rays through a grid of byte voxels, where a voxel is solid when its value lies in the
// window [lo, hi]. Preparation moves the map out of the database record and stores the inverse
// matrix, axes and box that later calls read. The shot takes the ray into the local frame, clips
// it to the box and steps from cell to cell, making one segment for each unbroken run of solid
// voxels. It records the faces crossed as signed axis numbers, for use when the normal is wanted.
const rt_vol_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *volp = static_cast<const rt_vol_specific *>(stp->st_specific);
    RT_VOL_CK_MAGIC(&volp->vol_i);
    return volp;
}

using cell_grid::print_vec;
using cell_grid::start_index;

const char *const kAxisName[3] = {"X", "Y", "Z"};

}  // namespace

extern "C" {

// The box covers the whole grid whatever the voxels hold: ten cells of size 2 span 0 to 20 locally
// before the matrix turns the box.
int rt_vol_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *) {
    const rt_vol_internal *vip = vol::record_of(ip);
    const point_t lo = {0, 0, 0};
    const point_t hi = {vip->w * vip->size[X], vip->n * vip->size[Y], vip->d * vip->size[Z]};
    zg_rotate_bbox(*min, *max, vip->mat, lo, hi);
    return 0;
}

int rt_vol_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *vip = const_cast<rt_vol_internal *>(vol::record_of(ip));
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    mat_t inv;
    // A singular matrix is refused before anything is allocated or taken, so the record still owns
    // its map.
    if (!zn_mat_inverse(inv, vip->mat)) {
        zu_log("%s(%s): singular matrix\n", "vol", dsp::solid_name(stp));
        return 1;
    }
    auto *volp = static_cast<rt_vol_specific *>(
        zu_calloc(1, sizeof(rt_vol_specific), "rt_vol_specific"));
    // This copies the pointers too; the lines below leave the map with the prepared data and the
    // binary object with the record, so neither is freed twice.
    volp->vol_i = *vip;
    // The prepared data own the map from now on; a volume whose voxels could not be loaded is
    // walked through an all-zero map.
    vip->map = nullptr;
    // Zero voxels are on when lo is 0, as in the defaults, so such a volume is then a full box;
    // with lo at 1 or more it is empty.
    if (!volp->vol_i.map) volp->vol_i.map = vol::new_map(&volp->vol_i);
    volp->vol_i.binobj = nullptr;
    MAT_COPY(volp->inv_mat, inv);
    cell_grid::set_axes(vip->mat, volp->axis_x, volp->axis_y, volp->axis_z);
    VSETALL(volp->vol_origin, 0.0);
    VSET(volp->vol_large, vip->w * vip->size[X], vip->n * vip->size[Y], vip->d * vip->size[Z]);
    stp->st_specific = volp;

    cell_grid::bound_solid(stp, vip->mat, volp->vol_origin, volp->vol_large);
    return 0;
}

// Walks the cells by comparing, for the three axes, the distance at which the ray leaves the
// current cell; the nearest of these gives the next cell. Returns 2 when the list holds any
// segment, however many, and 0 when it is empty.
int rt_vol_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                struct seg *seghead) {
    const rt_vol_specific *volp = specific_of(stp);
    const rt_vol_internal *vip = &volp->vol_i;
    const bool debug = (rt_debug & RT_DEBUG_VOL) != 0;

    // The ray in the local frame; its direction is not renormalised, so distances carry over.
    xray ray;
    ray.magic = RT_RAY_MAGIC;
    MAT4X3PNT(ray.r_pt, volp->inv_mat, rp->r_pt);
    MAT4X3VEC(ray.r_dir, volp->inv_mat, rp->r_dir);
    vect_t inv;
    for (int a = 0; a < 3; a++) {
        // Tiny components become exactly zero, so the test for 0.0 below finds them and no huge
        // reciprocal enters the distances.
        if (fabs(ray.r_dir[a]) < 1e-77) {
            ray.r_dir[a] = 0.0;
            inv[a] = INFINITY;
        } else {
            inv[a] = 1.0 / ray.r_dir[a];
        }
    }
    if (!rt_in_rpp(&ray, inv, volp->vol_origin, volp->vol_large)) return 0;
    const double r_min = ray.r_min, r_max = ray.r_max;
    point_t P;
    VJOIN1(P, ray.r_pt, r_min, ray.r_dir);
    const uint32_t counts[3] = {vip->w, vip->n, vip->d};
    int64_t g[3];
    for (int a = 0; a < 3; a++)
        g[a] = start_index((P[a] - volp->vol_origin[a]) / vip->size[a], counts[a]);
    if (debug) {
        print_vec("vol_large", volp->vol_large);
        print_vec("vol_origin", volp->vol_origin);
        print_vec("r_pt", ray.r_pt);
        print_vec("P", P);
        print_vec("cellsize", vip->size);
        zu_log("[shoot: r_min=%g, r_max=%g]\n", r_min, r_max);
        zu_log("igrid=(%d, %d, %d)\n", (int)g[X], (int)g[Y], (int)g[Z]);
    }

    double t[3], delta[3];
    int in_axis = -1;
    for (int a = 0; a < 3; a++) {
        if (ray.r_dir[a] == 0.0) {
            t[a] = INFINITY;
            delta[a] = 0.0;
            continue;
        }
        // First t holds the plane through which the ray came into the cell, the upper one when it
        // travels backwards. With cell size 2, g=9, start 25 and direction -1, t = (10 * 2 - 25) *
        // -1 = 5 and delta is 2. The latest of these planes is the entry face.
        t[a] = ((double)(g[a] + (ray.r_dir[a] < 0.0 ? 1 : 0)) * vip->size[a] +
                volp->vol_origin[a] - ray.r_pt[a]) *
               inv[a];
        delta[a] = vip->size[a] * fabs(inv[a]);
        if (in_axis < 0 || t[a] > t[in_axis]) in_axis = a;
    }
    if (debug) {
        zu_log("t[X] = %g, delta[X] = %g\n", t[X], delta[X]);
        zu_log("t[Y] = %g, delta[Y] = %g\n", t[Y], delta[Y]);
        zu_log("t[Z] = %g, delta[Z] = %g\n", t[Z], delta[Z]);
    }
    // This is reached only when all three direction components are zero.
    if (in_axis < 0) {
        zu_log("ERROR vol: no valid entry face found\n");
        return 0;
    }
    double t0 = t[in_axis];
    if (debug) zu_log("Entry axis is %s, t0=%g\n", kAxisName[in_axis], t0);
    // Now t moves from the entry planes to the exit planes; in the example above, from 5 to 7.
    for (int a = 0; a < 3; a++) t[a] += delta[a];
    for (int a = 0; a < 3; a++) {
        // An exit before the entry distance would send the walk backwards, so that axis is put one
        // cell further on.
        if (t[a] < t0) {
            zu_log(a == X ? "*** advancing t[X]\n"
                          : a == Y ? "*** advancing t[Y]\n" : "*** advancing t[Z]\n");
            t[a] += delta[a];
        }
    }
    if (debug) print_vec("Exit t[]", t);

    // The walk steps a linear index through the padded map; the padding keeps every read inside
    // it, and a walk that strays past the padding (only through rounding) ends there.
    const int64_t sx = 1, sy = (int64_t)vip->w + 4, sz = sy * ((int64_t)vip->n + 4);
    const int64_t stride[3] = {sx, sy, sz};
    int step[3];
    // An axis without motion gets -1 here, but its infinite t keeps it from being chosen as the
    // exit.
    for (int a = 0; a < 3; a++) step[a] = ray.r_dir[a] > 0.0 ? 1 : -1;
    const unsigned char *map = vip->map;
    // The 2s skip the padding. With w=10 and n=4 the strides are 1, 14 and 112, and cell (0, 0, 0)
    // is at 224 + 28 + 2 = 254. From here g and idx must be stepped together.
    int64_t idx = (g[Z] + 2) * sz + (g[Y] + 2) * sy + (g[X] + 2);
    const unsigned lo = vip->lo, hi = vip->hi;
    seg *open = nullptr;
    int out_axis = in_axis;
    if (t0 < r_max) {
        for (;;) {
            if (g[X] < -2 || g[Y] < -2 || g[Z] < -2 || g[X] > (int64_t)counts[X] + 1 ||
                g[Y] > (int64_t)counts[Y] + 1 || g[Z] > (int64_t)counts[Z] + 1)
                break;
            const unsigned val = map[idx];
            const bool on = lo <= val && val <= hi;
            // The smallest t wins. On a tie Y goes before X and Z, and X before Z, so one axis is
            // stepped at a time.
            if (t[X] < t[Y])
                out_axis = t[Z] < t[X] ? Z : X;
            else
                out_axis = t[Z] < t[Y] ? Z : Y;
            const double t1 = t[out_axis];
            if (debug)
                zu_log("igrid [%d %d %d] from %g to %g, val=%d\n", (int)g[X], (int)g[Y],
                       (int)g[Z], t0, t1, (int)val);
            if (!(t1 > t0)) zu_log("ERROR vol t1=%g < t0=%g\n", t1, t0);
            // The run ended where this off cell was entered, hence t0 and in_axis. Surface numbers
            // point outward: a ray along +X enters through -1 and leaves through +1. When the
            // state does not change neither branch runs, which joins neighbouring solid cells.
            if (open && !on) {
                open->seg_out.hit_dist = t0;
                open->seg_out.hit_surfno = ray.r_dir[in_axis] < 0.0 ? -(in_axis + 1) : in_axis + 1;
                if (debug) zu_log("END t=%g, surfno=%d\n", t0, open->seg_out.hit_surfno);
                open = nullptr;
            } else if (!open && on) {
                RT_GET_SEG(open, ap->a_resource);
                open->l.magic = RT_SEG_MAGIC;
                memset(&open->seg_in, 0, sizeof(hit));
                memset(&open->seg_out, 0, sizeof(hit));
                open->seg_in.hit_magic = RT_HIT_MAGIC;
                open->seg_out.hit_magic = RT_HIT_MAGIC;
                open->seg_in.hit_dist = t0;
                open->seg_in.hit_surfno =
                    ray.r_dir[in_axis] >= 0.0 ? -(in_axis + 1) : in_axis + 1;
                open->seg_stp = stp;
                zu_list_insert(&seghead->l, &open->l);
                if (debug) zu_log("START t=%g, surfno=%d\n", t0, open->seg_in.hit_surfno);
            }
            g[out_axis] += step[out_axis];
            idx += step[out_axis] * stride[out_axis];
            t[out_axis] += delta[out_axis];
            if (debug)
                zu_log("Exit axis is %s, t[]=(%g, %g, %g)\n", kAxisName[out_axis], t[X], t[Y],
                       t[Z]);
            // The cell just handled reaches the box's far side, so no further voxel is read. A run
            // still open is closed after the loop.
            if (!(t1 < r_max)) break;
            t0 = t1;
            in_axis = out_axis;
        }
    }
    if (open) {
        // The run touches the edge of the box, so it ends at r_max through the last exit axis, not
        // through in_axis.
        open->seg_out.hit_dist = r_max;
        open->seg_out.hit_surfno = ray.r_dir[out_axis] < 0.0 ? -(out_axis + 1) : out_axis + 1;
        if (debug) zu_log("closed END t=%g, surfno=%d\n", r_max, open->seg_out.hit_surfno);
    }
    return ZU_LIST_IS_EMPTY(&seghead->l) ? 0 : 2;
}

void rt_vol_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const rt_vol_specific *volp = specific_of(stp);
    const double *const axes[3] = {volp->axis_x, volp->axis_y, volp->axis_z};
    cell_grid::face_normal(hitp, stp, rp, axes, "rt_vol_norm");
}

// Checks its arguments and leaves the caller's texture coordinates as they were.
void rt_vol_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
               struct uv_coords *) {
    if (ap) ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    specific_of(stp);
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
}

// Voxel faces are flat, so both curvatures are zero and any direction across the normal will do.
// The hit's normal must be set before this call.
void rt_vol_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    if (!cvp || !hitp) return;
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
    specific_of(stp);
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = cvp->c2 = 0.0;
}

void rt_vol_print(const struct soltab *stp) {
    const rt_vol_specific *volp = specific_of(stp);
    zu_log("vol file = %s\n", volp->vol_i.file);
    zu_log("dimensions = (%u, %u, %u)\n", volp->vol_i.w, volp->vol_i.n, volp->vol_i.d);
    print_vec("model cellsize", volp->vol_i.size);
    print_vec("model grid origin", volp->vol_origin);
}

// Releases the map along with the prepared data, which have owned it since rt_vol_prep.
void rt_vol_free(struct soltab *stp) {
    auto *volp = const_cast<rt_vol_specific *>(specific_of(stp));
    if (volp->vol_i.map) zu_free(volp->vol_i.map, "vol_map");
    volp->vol_i.map = nullptr;
    volp->vol_i.magic = 0;
    zu_free(volp, "rt_vol_specific");
    stp->st_specific = nullptr;
}

}  // extern "C"
