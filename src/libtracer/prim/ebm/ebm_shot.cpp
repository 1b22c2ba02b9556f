// Ray tracing of the extruded bitmap: box, preparation, the two-dimensional cell walk with its
// clip to the base and top planes, normals, texture coordinates, curvature, print and free.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ebm.h>
#include <tracer/raytrace.h>
#include <zg/box.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>

#include "../cell_grid_private.h"
#include "../dsp/dsp_private.h"
#include "ebm_private.h"

namespace {

// Reaches the prepared data through st_specific, checking the magic of the soltab and of the
// record embedded in the prepared copy. The shot, normal, print and free routines start here, so
// rt_ebm_prep must have filled st_specific before them.
const rt_ebm_specific *specific_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *ebmp = static_cast<const rt_ebm_specific *>(stp->st_specific);
    RT_EBM_CK_MAGIC(&ebmp->ebm_i);
    return ebmp;
}

using cell_grid::print_vec;

bool debugging() { return (rt_debug & RT_DEBUG_EBM) != 0; }

}  // namespace

extern "C" {

// Builds the box in the bitmap's own frame, where a cell is one unit wide, and lets the matrix
// carry it to model space. The padding cells are left out: a 12 x 8 bitmap with d = 3 gives the
// corners (0, 0, 0) and (12, 8, 3) before the matrix is applied.
int rt_ebm_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *) {
    const rt_ebm_internal *eip = ebm::record_of(ip);
    const point_t lo = {0, 0, 0};
    const point_t hi = {(double)eip->w, (double)eip->n, eip->d};
    zg_rotate_bbox(*min, *max, eip->mat, lo, hi);
    return 0;
}

// Returns 1 for a singular matrix. The inverse is tried before anything is allocated or moved, so
// after a refusal the record still owns its data. After success st_specific holds that data until
// rt_ebm_free.
int rt_ebm_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    auto *eip = const_cast<rt_ebm_internal *>(ebm::record_of(ip));
    mat_t inv;
    if (!zn_mat_inverse(inv, eip->mat)) {
        zu_log("%s(%s): singular matrix\n", "ebm", dsp::solid_name(stp));
        return 1;
    }
    auto *ebmp = static_cast<rt_ebm_specific *>(
        zu_calloc(1, sizeof(rt_ebm_specific), "rt_ebm_specific"));
    // This assignment copies pointers, not the data behind them. The three pointers must therefore
    // be cleared in the record, or both holders would release the same data.
    ebmp->ebm_i = *eip;
    // The prepared copy owns the record's data from now on.
    eip->mapped = nullptr;
    eip->obj_bitmap = nullptr;
    eip->binobj = nullptr;
    MAT_COPY(ebmp->inv_mat, inv);
    cell_grid::set_axes(eip->mat, ebmp->axis_x, ebmp->axis_y, ebmp->axis_z);
    VSETALL(ebmp->cellsize, 1.0);
    VSETALL(ebmp->ebm_origin, 0.0);
    // With unit cells and a zero origin, local coordinates double as cell coordinates; this far
    // corner completes the box that rt_ebm_shot tests first.
    VSET(ebmp->ebm_large, (double)eip->w, (double)eip->n, eip->d);
    stp->st_specific = ebmp;

    cell_grid::bound_solid(stp, eip->mat, ebmp->ebm_origin, ebmp->ebm_large);
    return 0;
}

}  // extern "C"

namespace {

// Closes the last open segment of `head`.
void close_seg(zu_list *head, double t, const double vpriv[2], int surf) {
    // Relies on open_seg having appended a segment before; on an empty list back would be the head
    // itself.
    auto *segp = reinterpret_cast<seg *>(head->back);
    segp->seg_out.hit_dist = t;
    segp->seg_out.hit_vpriv[X] = vpriv[0];
    segp->seg_out.hit_vpriv[Y] = vpriv[1];
    segp->seg_out.hit_vpriv[Z] = 0.0;
    segp->seg_out.hit_surfno = surf;
    if (debugging()) zu_log("END t=%g, surfno=%d\n", t, surf);
}

// Starts a segment at the tail of the list and leaves its exit zeroed until close_seg fills it. A
// surface code is the axis number plus one, signed by the way the face looks: a ray going towards
// +X enters through a face coded -1 and leaves through one coded 1.
seg *open_seg(zu_list *head, application *ap, soltab *stp, double t, const double vpriv[2],
              int surf) {
    seg *segp;
    RT_GET_SEG(segp, ap->a_resource);
    segp->l.magic = RT_SEG_MAGIC;
    memset(&segp->seg_in, 0, sizeof(hit));
    memset(&segp->seg_out, 0, sizeof(hit));
    segp->seg_in.hit_magic = RT_HIT_MAGIC;
    segp->seg_out.hit_magic = RT_HIT_MAGIC;
    segp->seg_in.hit_dist = t;
    segp->seg_in.hit_vpriv[X] = vpriv[0];
    segp->seg_in.hit_vpriv[Y] = vpriv[1];
    segp->seg_in.hit_surfno = surf;
    segp->seg_stp = stp;
    zu_list_insert(head, &segp->l);
    if (debugging()) zu_log("START t=%g, surfno=%d\n", t, surf);
    return segp;
}

// Clips the walk's segments to the base and top planes and moves the survivors to seghead;
// the number of hits they make.
int plane_clip(zu_list *local, seg *seghead, application *ap, const double pt[3],
               const double dir[3], double d) {
    double t_base, t_top;
    bool outside = false;
    // A ray parallel to the planes never crosses them, so the limits become infinite and cut
    // nothing; its start height alone decides whether every segment is dropped.
    if (fabs(dir[Z]) < 1e-77) {
        if (pt[Z] < 0.0) outside = true;
        t_base = -INFINITY;
        if (d - pt[Z] < 0.0) outside = true;
        t_top = INFINITY;
    } else {
        // With d = 10, a start at z = 20 and a direction of -1 along z, t_base is 20 and t_top is
        // 10. The ray is then inside the slab from 10 to 20 and enters through the top, code 3.
        t_base = pt[Z] / -dir[Z];
        t_top = (d - pt[Z]) / dir[Z];
    }
    if (outside) zu_log("rt_seg_planeclip ERROR -- ray parallel to baseplane, outside \n");
    const double kmin = std::min(t_base, t_top), kmax = std::max(t_base, t_top);
    const int in_code = t_base > t_top ? 3 : -3;
    int hits = 0;
    while (!ZU_LIST_IS_EMPTY(local)) {
        auto *segp = reinterpret_cast<seg *>(local->forw);
        // Unlinked before its fate is known, because it ends up either freed or on seghead; this
        // also shortens the list on each pass, which ends the loop.
        zu_list_dequeue(&segp->l);
        if (debugging())
            zu_log(" rt_seg_planeclip seg(%g, %g)\n", segp->seg_in.hit_dist,
                   segp->seg_out.hit_dist);
        // Merely touching a limit counts as a miss, which avoids segments of zero length. With
        // limits 10 and 20, a segment (4, 10) is freed while (4, 12) goes on to become (10, 12).
        if (outside || segp->seg_out.hit_dist <= kmin || segp->seg_in.hit_dist >= kmax) {
            if (debugging() && !outside) {
                if (segp->seg_out.hit_dist <= kmin)
                    zu_log("seg_out %g <= kmin %g, freeing\n", segp->seg_out.hit_dist, kmin);
                else
                    zu_log("seg_in  %g >= kmax %g, freeing\n", segp->seg_in.hit_dist, kmax);
            }
            RT_FREE_SEG(segp, ap->a_resource);
            continue;
        }
        // The surface code changes together with the distance, so that the normal comes from the
        // plane and not from a cell wall. hit_vpriv keeps the values of the cell.
        if (segp->seg_in.hit_dist <= kmin) {
            segp->seg_in.hit_dist = kmin;
            segp->seg_in.hit_surfno = in_code;
            if (debugging()) zu_log("seg_in = kmin %g\n", kmin);
        }
        if (segp->seg_out.hit_dist >= kmax) {
            segp->seg_out.hit_dist = kmax;
            segp->seg_out.hit_surfno = -in_code;
            if (debugging()) zu_log("seg_out= kmax %g\n", kmax);
        }
        zu_list_insert(&seghead->l, &segp->l);
        hits += 2;
    }
    return hits;
}

}  // namespace

extern "C" {

// Returns the number of hits, two for each surviving segment, or 0 for a miss. The ray is walked
// through the cells in X and Y only, neighbouring solid cells merging into one segment; the Z
// extent is applied at the end by plane_clip.
int rt_ebm_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                struct seg *seghead) {
    const rt_ebm_specific *ebmp = specific_of(stp);
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    const rt_ebm_internal *eip = &ebmp->ebm_i;
    const unsigned char *bits = rt_ebm_bitmap(eip);
    const uint32_t w = eip->w, n = eip->n;

    // The ray in the local frame; its direction is not renormalised, so distances carry over.
    xray ray;
    memset(&ray, 0, sizeof(ray));
    MAT4X3PNT(ray.r_pt, ebmp->inv_mat, rp->r_pt);
    MAT4X3VEC(ray.r_dir, ebmp->inv_mat, rp->r_dir);
    vect_t inv;
    for (int a = 0; a < 3; a++) {
        // Tiny components become exactly zero, so the later tests against 1e-77 see the same axes
        // as unused that have an infinite inverse here.
        if (fabs(ray.r_dir[a]) > 1e-39) {
            inv[a] = 1.0 / ray.r_dir[a];
        } else {
            ray.r_dir[a] = 0.0;
            inv[a] = INFINITY;
        }
    }
    if (!rt_in_rpp(&ray, inv, ebmp->ebm_origin, ebmp->ebm_large)) return 0;
    const double r_min = ray.r_min, r_max = ray.r_max;
    point_t P;
    VJOIN1(P, ray.r_pt, r_min, ray.r_dir);
    // The walk starts in the cell that holds P, the point where the ray enters the box, and not at
    // the ray's own start.
    int64_t g[2] = {cell_grid::start_index((P[X] - ebmp->ebm_origin[X]) / ebmp->cellsize[X], w),
                    cell_grid::start_index((P[Y] - ebmp->ebm_origin[Y]) / ebmp->cellsize[Y], n)};
    if (debugging()) {
        print_vec("ebm_origin", ebmp->ebm_origin);
        print_vec("r_pt", ray.r_pt);
        print_vec("P", P);
        print_vec("cellsize", ebmp->cellsize);
        zu_log("[shoot: r_min=%g, r_max=%g]\n", r_min, r_max);
        zu_log("g[X] = %zu, g[Y] = %zu\n", (size_t)g[X], (size_t)g[Y]);
    }
    auto cell = [&](int64_t x, int64_t y) -> int {
        // The accepted indexes, -2 to w + 1 and -2 to n + 1, are exactly the (w + 4) x (n + 4)
        // padded bitmap. Anything beyond, or a missing bitmap, reads as empty.
        if (!bits || x < -2 || y < -2 || x > (int64_t)w + 1 || y > (int64_t)n + 1) return 0;
        return EBM_CELL(bits, w, x, y);
    };
    auto vpriv_of = [&](double out[2]) {
        // The cell index as a fraction of the bitmap: column 3 of 12 gives 0.25. rt_ebm_uv later
        // hands these values out as they are.
        out[0] = (double)g[X] / w;
        out[1] = (double)g[Y] / n;
    };

    zu_list local;
    ZU_LIST_INIT(&local);
    double vp[2];
    if (fabs(ray.r_dir[X]) < 1e-77 && fabs(ray.r_dir[Y]) < 1e-77) {
        // Along local z: the whole line is solid or empty.
        if (debugging()) zu_log("ray on local Z axis\n");
        // X and Y never change along such a ray, so a single cell decides the outcome.
        if (cell(g[X], g[Y]) == 0) return 0;
        vpriv_of(vp);
        const bool down = ray.r_dir[Z] < 0.0;
        // The span from 0 to infinity is provisional; plane_clip cuts it to the base and top
        // planes.
        open_seg(&local, ap, stp, 0.0, vp, down ? 3 : -3);
        close_seg(&local, INFINITY, vp, down ? -3 : 3);
    } else {
        double t[2], delta[2];
        for (int a = 0; a < 2; a++) {
            if (fabs(ray.r_dir[a]) < 1e-77) {
                t[a] = INFINITY;
                delta[a] = 0.0;
            } else {
                // The distance at which the ray crossed into the current column or row: the lower
                // wall when moving up the axis, the upper wall (index + 1) when moving down. From
                // (-2, 0.25) along (1, 0.5) the start cell is (0, 1), with t[X] = 2 and t[Y] =
                // 1.5.
                t[a] = ((double)(g[a] + (ray.r_dir[a] < 0.0 ? 1 : 0)) * ebmp->cellsize[a] +
                        ebmp->ebm_origin[a] - ray.r_pt[a]) *
                       inv[a];
                delta[a] = ebmp->cellsize[a] * fabs(inv[a]);
            }
        }
        if (debugging()) {
            zu_log("t[X] = %g, delta[X] = %g\n", t[X], delta[X]);
            zu_log("t[Y] = %g, delta[Y] = %g\n", t[Y], delta[Y]);
        }
        int in_axis;
        // The ray is in the cell once it has crossed both walls, so the later crossing is the
        // entry. An unused axis holds INFINITY and would win that comparison, hence the separate
        // tests.
        if (t[X] == INFINITY)
            in_axis = Y;
        else if (t[Y] == INFINITY)
            in_axis = X;
        else
            in_axis = t[X] >= t[Y] ? X : Y;
        double t0 = t[in_axis];
        if (debugging()) zu_log("Entry index is %s, t0=%g\n", in_axis == X ? "X" : "Y", t0);
        // From here on t holds the distances of the next walls instead of those already crossed.
        // In the example above the deltas are 1 and 2, so t becomes 3 and 3.5 and the first cell
        // spans 2 to 3.
        for (int a = 0; a < 2; a++) {
            t[a] += delta[a];
            if (t[a] < t0) {
                zu_log(a == X ? "*** advancing t[X]\n" : "*** advancing t[Y]\n");
                t[a] += delta[a];
            }
        }
        if (debugging()) zu_log("Exit t[X]=%g, t[Y]=%g\n", t[X], t[Y]);
        bool inside = false;
        int out_axis = in_axis;
        // t0 may lie before r_min when the ray comes in through the base or top; plane_clip trims
        // that excess.
        if (t0 < r_max) {
            for (;;) {
                // Past the padding the walk can meet no more solid cells.
                if (g[X] < -1 || g[Y] < -1 || g[X] > (int64_t)w || g[Y] > (int64_t)n) break;
                const int val = cell(g[X], g[Y]);
                // The nearer wall is where the ray leaves this cell. An unused axis stays at
                // INFINITY and is never picked.
                out_axis = t[X] >= t[Y] ? Y : X;
                const double t1 = t[out_axis];
                if (debugging())
                    zu_log("igrid [%zu %zu] from %g to %g, val=%d\n", (size_t)g[X], (size_t)g[Y],
                           t0, t1, val);
                if (!(t1 > t0)) zu_log("ERROR ebm t1=%g < t0=%g\n", t1, t0);
                // Only a change between solid and empty makes a hit, and it lies at t0, on the
                // wall just crossed. That is why the code uses in_axis, the axis of that wall, and
                // not out_axis.
                if (inside && val == 0) {
                    vpriv_of(vp);
                    close_seg(&local, t0, vp, ray.r_dir[in_axis] < 0.0 ? -(in_axis + 1)
                                                                       : in_axis + 1);
                    inside = false;
                } else if (!inside && val != 0) {
                    vpriv_of(vp);
                    open_seg(&local, ap, stp, t0, vp,
                             ray.r_dir[in_axis] >= 0.0 ? -(in_axis + 1) : in_axis + 1);
                    inside = true;
                }
                g[out_axis] += ray.r_dir[out_axis] > 0.0 ? 1 : -1;
                t[out_axis] += delta[out_axis];
                if (debugging())
                    zu_log("Exit index is %s, t[X]=%g, t[Y]=%g\n", out_axis == X ? "X" : "Y",
                           t[X], t[Y]);
                // Written as a negation so that a NaN distance ends the walk too.
                if (!(t1 < r_max)) break;
                t0 = t1;
                in_axis = out_axis;
            }
        }
        // The walk stopped at the box while still in a solid cell, so no empty cell closed the
        // segment. Its exit is r_max, and where that reaches the clip limit plane_clip replaces
        // the code by that of the plane.
        if (inside) {
            const double zero[2] = {0.0, 0.0};
            close_seg(&local, r_max, zero,
                      ray.r_dir[out_axis] < 0.0 ? -(out_axis + 1) : out_axis + 1);
            if (debugging()) zu_log("closed END t=%g, surfno=%d\n", r_max, out_axis + 1);
        }
        if (ZU_LIST_IS_EMPTY(&local)) return 0;
    }
    return plane_clip(&local, seghead, ap, ray.r_pt, ray.r_dir, eip->d);
}

void ebm_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    const rt_ebm_specific *ebmp = specific_of(stp);
    // The order X, Y, Z matches the magnitudes 1, 2, 3 of the surface codes stored by the shot.
    const double *const axes[3] = {ebmp->axis_x, ebmp->axis_y, ebmp->axis_z};
    cell_grid::face_normal(hitp, stp, rp, axes, "ebm_norm");
}

void rt_ebm_uv(struct application *, struct soltab *, struct hit *hitp, struct uv_coords *uvp) {
    uvp->uv_u = hitp->hit_vpriv[X];
    uvp->uv_v = hitp->hit_vpriv[Y];
    uvp->uv_du = uvp->uv_dv = 0.0;
}

// The faces are flat, so both curvatures are zero and any direction perpendicular to the normal
// will do for pdir. hit_normal must already be set, so ebm_norm has to run first.
void rt_ebm_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    if (!stp || !stp->st_specific) return;
    zn_vec_ortho(cvp->pdir, hitp->hit_normal);
    cvp->c1 = cvp->c2 = 0.0;
}

void rt_ebm_print(const struct soltab *stp) {
    const rt_ebm_specific *ebmp = specific_of(stp);
    zu_log("ebm name = %s\n", ebmp->ebm_i.file);
    zu_log("dimensions = (%u, %u, %g)\n", ebmp->ebm_i.w, ebmp->ebm_i.n, ebmp->ebm_i.d);
    print_vec("model cellsize", ebmp->cellsize);
    print_vec("model grid origin", ebmp->ebm_origin);
}

void rt_ebm_free(struct soltab *stp) {
    auto *ebmp = const_cast<rt_ebm_specific *>(specific_of(stp));
    // The owned data goes first, while the structure that points to it still exists. The magic is
    // then cleared so that a stale pointer fails the check in specific_of.
    ebm::release_data(&ebmp->ebm_i);
    ebmp->ebm_i.magic = 0;
    zu_free(ebmp, "rt_ebm_specific");
    stp->st_specific = nullptr;
}

}  // extern "C"
