// Ray intersection of a prepared displacement map: the ray moves into solid space, descends the
// box pyramid in ray order, takes the part of each cell below its lowest height as solid, hands
// the slab between its lowest and highest height to the cell-top triangles, merges touching
// segments and maps the distances back to model space.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zv/plot3.h>

#include <initializer_list>

#include "dsp_private.h"

namespace dsp {

const double kFaceNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
                                   {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};

void face_hit(hit *h, double t, const double pt[3], int face) {
    memset(h, 0, sizeof(*h));
    h->hit_magic = RT_HIT_MAGIC;
    h->hit_dist = t;
    VMOVE(h->hit_point, pt);
    VMOVE(h->hit_normal, kFaceNormals[face]);
    h->hit_surfno = face;
}

int dsp_in_rpp(isect *isp, const double min[3], const double max[3]) {
    const double *pt = isp->r.r_pt;
    const double *inv = isp->inv_dir;
    double entry = -INFINITY, exit = INFINITY;
    int dmin = DSP_XMIN, dmax = DSP_XMAX;
    for (int a = 0; a < 3; a++) {
        const int lo_face = 2 * a, hi_face = 2 * a + 1;
        double en, ex;
        int en_face, ex_face;
        if (inv[a] < 0.0) {
            en = inv[a] * (max[a] - pt[a]);
            ex = inv[a] * (min[a] - pt[a]);
            en_face = hi_face;
            ex_face = lo_face;
        } else if (inv[a] > 0.0) {
            en = inv[a] * (min[a] - pt[a]);
            ex = inv[a] * (max[a] - pt[a]);
            en_face = lo_face;
            ex_face = hi_face;
        } else {
            if (pt[a] < min[a] || pt[a] > max[a]) return 0;
            continue;
        }
        // Infinite or undefined candidates (a slab parallel to the ray) change nothing.
        if (isnan(en)) en = -INFINITY;
        if (isnan(ex)) ex = INFINITY;
        if (a == 0) {
            if (en != -INFINITY) {
                entry = en;
                dmin = en_face;
            }
            if (ex < INFINITY) {
                exit = ex;
                dmax = ex_face;
            }
        } else {
            if (en > entry) {
                entry = en;
                dmin = en_face;
            }
            if (ex < exit) {
                exit = ex;
                dmax = ex_face;
            }
        }
    }
    if (exit < entry) return 0;
    isp->r.r_min = entry;
    isp->r.r_max = exit;
    isp->dmin = dmin;
    isp->dmax = dmax;
    return 1;
}

namespace {

void plot_seg(const isect *isp, const seg *sp) {
    char name[64];
    snprintf(name, sizeof name, "dsp_seg%04u.plot3", next_plot_number(kPlotSeg));
    FILE *fp = open_plot(name);
    if (!fp) return;
    zu_log("plotting %s\n", name);
    plot3_pl_color(fp, 255, 255, 0);
    plot_ray_piece(fp, isp->dsp->dsp_i.dsp_stom, &isp->r, sp->seg_in.hit_dist,
                   sp->seg_out.hit_dist);
    close_plot(fp);
}

}  // namespace

int add_seg(isect *isp, const hit *in_hit, const hit *out_hit, const double *, const double *,
            int, int) {
    const double dist = isp->tol->dist;

    // A segment that starts where the last one ended extends it.
    if (!ZU_LIST_IS_EMPTY(&isp->seglist)) {
        seg *last = reinterpret_cast<seg *>(isp->seglist.back);
        if (fabs(last->seg_out.hit_dist - in_hit->hit_dist) <= dist * dist) {
            last->seg_out.hit_dist = out_hit->hit_dist;
            last->seg_out.hit_surfno = out_hit->hit_surfno;
            VMOVE(last->seg_out.hit_normal, out_hit->hit_normal);
            if (out_hit->hit_surfno == DSP_TRI) {
                last->seg_out.hit_vpriv[X] = out_hit->hit_vpriv[X];
                last->seg_out.hit_vpriv[Y] = out_hit->hit_vpriv[Y];
            }
            last->seg_out.hit_vpriv[Z] = 1.0;
            if (debugging()) {
                zu_log("extending previous seg to %g\n", out_hit->hit_dist);
                plot_seg(isp, last);
            }
            return 0;
        }
    }

    // Segments lying in the base plane, or of no length, are dropped.
    if ((fabs(in_hit->hit_point[Z]) < dist && fabs(out_hit->hit_point[Z]) < dist) ||
        fabs(out_hit->hit_dist - in_hit->hit_dist) < 1e-77)
        return 0;

    if (debugging() && out_hit->hit_dist - in_hit->hit_dist < -dist) {
        zu_log(" %s:%dDSP:  Adding inside-out seg in:%g out:%g\n", __FILE__, __LINE__,
               in_hit->hit_dist, out_hit->hit_dist);
        zu_log("\tin_pt (%g %g %g)\n", V3ARGS(in_hit->hit_point));
        zu_log("\tout_pt (%g %g %g)\n", V3ARGS(out_hit->hit_point));
    }

    resource *resp = isp->ap->a_resource ? isp->ap->a_resource : &rt_uniresource;
    seg *sp;
    RT_GET_SEG(sp, resp);
    sp->seg_in.hit_magic = RT_HIT_MAGIC;
    sp->seg_out.hit_magic = RT_HIT_MAGIC;
    sp->seg_in.hit_dist = in_hit->hit_dist;
    sp->seg_out.hit_dist = out_hit->hit_dist;
    sp->seg_in.hit_surfno = in_hit->hit_surfno;
    sp->seg_out.hit_surfno = out_hit->hit_surfno;
    VMOVE(sp->seg_in.hit_normal, in_hit->hit_normal);
    VMOVE(sp->seg_out.hit_normal, out_hit->hit_normal);
    VSETALL(sp->seg_in.hit_vpriv, 0.0);
    VSETALL(sp->seg_out.hit_vpriv, 0.0);
    if (in_hit->hit_surfno > DSP_ZMIN) {
        sp->seg_in.hit_vpriv[X] = in_hit->hit_vpriv[X];
        sp->seg_in.hit_vpriv[Y] = in_hit->hit_vpriv[Y];
    }
    if (out_hit->hit_surfno > DSP_ZMIN) {
        sp->seg_out.hit_vpriv[X] = out_hit->hit_vpriv[X];
        sp->seg_out.hit_vpriv[Y] = out_hit->hit_vpriv[Y];
    }
    sp->seg_out.hit_vpriv[Z] = 1.0;
    sp->seg_in.hit_private = sp->seg_out.hit_private = nullptr;
    sp->seg_in.hit_rayp = sp->seg_out.hit_rayp = nullptr;
    sp->seg_stp = isp->stp;

    const double *dir = isp->r.r_dir;
    if (VDOT(sp->seg_in.hit_normal, dir) > 0.0) {
        zu_log("----------------------------------------------------------\n");
        zu_log("pixel %d, %d bogus seg in, inward normal\nN: %g %g %g\nd: %g %g %g\n",
               isp->ap->a_x, isp->ap->a_y, V3ARGS(sp->seg_in.hit_normal), V3ARGS(dir));
        zu_bomb("dsp: bogus segment entry normal\n");
    }
    if (VDOT(sp->seg_out.hit_normal, dir) < 0.0) {
        zu_log("----------------------------------------------------------\n");
        zu_log("pixel %d, %d bogus seg out, inward normal\nN: %g %g %g\nd: %g %g %g\n",
               isp->ap->a_x, isp->ap->a_y, V3ARGS(sp->seg_out.hit_normal), V3ARGS(dir));
        zu_bomb("dsp: bogus segment exit normal\n");
    }

    zu_list_insert(&isp->seglist, &sp->l);
    if (debugging()) plot_seg(isp, sp);
    if (in_hit->hit_dist <= 0.0 && out_hit->hit_dist <= 0.0) return 0;  // behind the start
    isp->num_segs++;
    if (isp->ap->a_onehit > 0 && isp->num_segs >= isp->ap->a_onehit) return 1;
    return 0;
}

namespace {

void plot_dsp_bb(const isect *isp, const dsp_bb *bb, bool with_ray) {
    char name[64];
    snprintf(name, sizeof name, "dsp_bb%03u.plot3", next_plot_number(kPlotBox));
    FILE *fp = open_plot(name);
    if (!fp) return;
    zu_log("plotting %s", name);
    const double lo[3] = {(double)bb->dsp_min[0], (double)bb->dsp_min[1], 0.0};
    const double hi[3] = {(double)bb->dsp_max[0], (double)bb->dsp_max[1], (double)bb->dsp_max[2]};
    plot3_pl_color(fp, 0, 150, 0);
    plot_box_outline(fp, isp->dsp->dsp_i.dsp_stom, lo, hi);
    if (with_ray) {
        plot3_pl_color(fp, 255, 255, 255);
        plot_ray_piece(fp, isp->dsp->dsp_i.dsp_stom, &isp->r, isp->r.r_min, isp->r.r_max);
    }
    close_plot(fp);
}

// The clipped piece [r_min, r_max] as one segment between its box faces.
int add_clipped(isect *isp, const double min[3], const double max[3]) {
    hit in_hit, out_hit;
    point_t p;
    VJOIN1(p, isp->r.r_pt, isp->r.r_min, isp->r.r_dir);
    face_hit(&in_hit, isp->r.r_min, p, isp->dmin);
    VJOIN1(p, isp->r.r_pt, isp->r.r_max, isp->r.r_dir);
    face_hit(&out_hit, isp->r.r_max, p, isp->dmax);
    return add_seg(isp, &in_hit, &out_hit, min, max, 255, 255);
}

int isect_ray_dsp_bb(isect *isp, const dsp_bb *bb);

// Walks the children of `bb` that the ray passes through, in ray order.
int recurse_dsp_bb(isect *isp, const dsp_bb *bb, const double p_in[3]) {
    const double s = bb->dsp_subcell_size;
    const int nx = bb->dspb_ch_dim[0], ny = bb->dspb_ch_dim[1];
    const double *dir = isp->r.r_dir;

    auto start_index = [&](int a, int n) {
        const double f = (p_in[a] - bb->dsp_min[a]) / s;
        if (!(f >= 0.0)) return 0;
        const double i = trunc(f);
        return i > n - 1 ? n - 1 : (int)i;
    };
    int cx = start_index(X, nx), cy = start_index(Y, ny);

    const double d = isp->r.r_min;
    int step[2];
    double next[2], inc[2];
    const int cell[2] = {cx, cy};
    for (int a = 0; a < 2; a++) {
        if (dir[a] < 0.0) {
            step[a] = -1;
            next[a] = d + (bb->dsp_min[a] + s * cell[a] - p_in[a]) / dir[a];
            inc[a] = -s / dir[a];
        } else if (dir[a] > 0.0) {
            step[a] = 1;
            next[a] = d + (bb->dsp_min[a] + s * (cell[a] + 1) - p_in[a]) / dir[a];
            inc[a] = s / dir[a];
        } else {
            step[a] = 1;
            next[a] = 1e73;
            inc[a] = 0.0;
        }
    }
    if (debugging()) {
        zu_log("recurse_dsp_bb  cell size: %d  current cell: %d %d\n", (int)s, cx, cy);
        zu_log("dspb_ch_dim x:%d  y:%d\n", nx, ny);
        zu_log("tX:%g tY:%g\n", next[X], next[Y]);
    }

    // Children overwrite the clip: the end of the walk is taken first.
    const double out = isp->r.r_max - isp->tol->dist;
    double curr = d;
    bool first = true;
    for (;;) {
        if (debugging()) {
            zu_log(first ? "isect sub-cell %d %d  curr_dist:%g out_dist %g"
                         : "\nisect sub-cell %d %d  curr_dist:%g out_dist: %g",
                   cx, cy, curr, out);
            point_t sp, mp;
            VJOIN1(sp, isp->r.r_pt, curr, dir);
            MAT4X3PNT(mp, isp->dsp->dsp_i.dsp_stom, sp);
            zu_log("pt %g %g %g\n", V3ARGS(mp));
            zu_log_indent_delta(4);
        }
        first = false;
        const int r = isect_ray_dsp_bb(isp, bb->dspb_children[cy * nx + cx]);
        if (debugging()) zu_log_indent_delta(-4);
        if (r) return 1;
        if (next[X] < next[Y]) {
            cx += step[X];
            if (debugging()) zu_log("stepping X to %d because %g < %g\n", cx, next[X], next[Y]);
            curr = next[X];
            next[X] += inc[X];
        } else {
            cy += step[Y];
            if (debugging()) zu_log("stepping Y to %d because %g >= %g\n", cy, next[X], next[Y]);
            curr = next[Y];
            next[Y] += inc[Y];
        }
        if (debugging()) zu_log("curr_dist %g, out_dist %g\n", curr, out);
        if (!(curr < out && cx >= 0 && cx < nx && cy >= 0 && cy < ny)) return 0;
    }
}

int isect_ray_dsp_bb(isect *isp, const dsp_bb *bb) {
    if (!bb) {
        zu_log("%s:%d null ptr pixel %d %d\n", __FILE__, __LINE__, isp->ap->a_x, isp->ap->a_y);
        zu_bomb("isect_ray_dsp_bb: null box\n");
    }
    ZU_CK_MAGIC(bb, DSP_BB_MAGIC, "dsp_bb");
    if (debugging())
        zu_log("\nisect_ray_dsp_bb((%d, %d, %d) (%d, %d, %d))\n", bb->dsp_min[0], bb->dsp_min[1],
               bb->dsp_min[2], bb->dsp_max[0], bb->dsp_max[1], bb->dsp_max[2]);

    // The box always reaches down to z = 0.
    const double lo = bb->dsp_min[2], hi = bb->dsp_max[2];
    double minpt[3] = {(double)bb->dsp_min[0], (double)bb->dsp_min[1], 0.0};
    double maxpt[3] = {(double)bb->dsp_max[0], (double)bb->dsp_max[1], hi};
    if (!dsp_in_rpp(isp, minpt, maxpt)) {
        if (debugging()) {
            zu_log("missed... ");
            plot_dsp_bb(isp, bb, false);
        }
        return 0;
    }
    point_t p_in, p_out;
    VJOIN1(p_in, isp->r.r_pt, isp->r.r_min, isp->r.r_dir);
    VJOIN1(p_out, isp->r.r_pt, isp->r.r_max, isp->r.r_dir);
    if (debugging()) {
        zu_log("hit b-box ");
        plot_dsp_bb(isp, bb, true);
    }

    // Entirely below the box's lowest height: solid all the way.
    if (p_in[Z] < lo && p_out[Z] < lo) return add_clipped(isp, minpt, maxpt);

    if (bb->dspb_ch_dim[0] == 0) {
        double slab_lo[3] = {minpt[X], minpt[Y], 0.0}, slab_lo_top[3] = {maxpt[X], maxpt[Y], lo};
        double slab_hi[3] = {minpt[X], minpt[Y], lo};
        if (isp->r.r_dir[Z] >= 0.0) {
            if (dsp_in_rpp(isp, slab_lo, slab_lo_top) && add_clipped(isp, slab_lo, slab_lo_top))
                return 1;
            if (dsp_in_rpp(isp, slab_hi, maxpt)) isect_ray_cell_top(isp, bb);
            return 0;
        }
        if (dsp_in_rpp(isp, slab_hi, maxpt)) isect_ray_cell_top(isp, bb);
        if (dsp_in_rpp(isp, slab_lo, slab_lo_top)) return add_clipped(isp, slab_lo, slab_lo_top);
        return 0;
    }
    return recurse_dsp_bb(isp, bb, p_in);
}

}  // namespace

}  // namespace dsp

using dsp::isect;

extern "C" int rt_dsp_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                           struct seg *seghead) {
    const dsp_specific *dsp = dsp::specific_of(stp);
    const rt_dsp_internal *d = &dsp->dsp_i;

    isect is;
    memset(&is, 0, sizeof(is));
    is.dsp = dsp;
    ZU_LIST_INIT(&is.seglist);
    is.ap = ap;
    is.stp = stp;
    static const zn_tol kStdTol = {ZN_TOL_MAGIC, 0.0005, 0.0005 * 0.0005, 1e-6, 1 - 1e-6};
    is.tol = (ap && ap->a_rt_i) ? &ap->a_rt_i->rti_tol : &kStdTol;

    // The ray in solid space.
    MAT4X3PNT(is.r.r_pt, d->dsp_mtos, rp->r_pt);
    MAT4X3VEC(is.r.r_dir, d->dsp_mtos, rp->r_dir);
    VUNITIZE(is.r.r_dir);
    for (int a = 0; a < 3; a++) {
        if (fabs(is.r.r_dir[a]) <= 1e-39) {
            is.r.r_dir[a] = 0.0;
            is.inv_dir[a] = INFINITY;
        } else {
            is.inv_dir[a] = 1.0 / is.r.r_dir[a];
        }
    }
    if (dsp::debugging()) {
        zu_log("rt_dsp_shot(pt:(%g %g %g)\n\tdir[%g]:(%g %g %g))\n    pixel(%d, %d)\n",
               V3ARGS(rp->r_pt), MAGNITUDE(rp->r_dir), V3ARGS(rp->r_dir), ap->a_x, ap->a_y);
        zn_mat_print("mtos", d->dsp_mtos);
        zu_log("Solid space ray pt:(%g %g %g)\n", V3ARGS(is.r.r_pt));
        vect_t raw;
        MAT4X3VEC(raw, d->dsp_mtos, rp->r_dir);
        zu_log("\tdir[%g]: [%g %g %g]\n\tunit_dir(%g %g %g)\n", MAGNITUDE(raw), V3ARGS(raw),
               V3ARGS(is.r.r_dir));
    }

    const dsp_bb_layer *top = &dsp->layers[dsp->num_layers - 1];
    if (top->dim[0] != 1 || top->dim[1] != 1) {
        zu_log("%s:%d how do i find the topmost layer?\n", __FILE__, __LINE__);
        zu_bomb("rt_dsp_shot: top layer is not one box\n");
    }
    (void)dsp::isect_ray_dsp_bb(&is, top->p);
    if (ZU_LIST_IS_EMPTY(&is.seglist)) return 0;

    // Distances back to model space.
    int nseg = 0;
    seg *sp;
    ZU_LIST_FOR(sp, seg, &is.seglist) {
        if (dsp::debugging())
            zu_log("\nsolid in:%6g out:%6g\t", sp->seg_in.hit_dist, sp->seg_out.hit_dist);
        for (hit *h : {&sp->seg_in, &sp->seg_out}) {
            vect_t sv, mv;
            VSCALE(sv, is.r.r_dir, h->hit_dist);
            MAT4X3VEC(mv, d->dsp_stom, sv);
            const double len = MAGNITUDE(mv);
            h->hit_dist = VDOT(mv, rp->r_dir) < 0.0 ? -len : len;
        }
        const double dist = is.tol->dist;
        const double span = sp->seg_out.hit_dist - sp->seg_in.hit_dist;
        if (span < 0.0 && !(span > -dist && span < dist)) {
            if (dsp::debugging())
                zu_log("DSP: pixel %d %d swapping inside-out seg in:%g out:%g\n", ap->a_x,
                       ap->a_y, sp->seg_in.hit_dist, sp->seg_out.hit_dist);
            const hit tmp = sp->seg_in;
            sp->seg_in = sp->seg_out;
            sp->seg_out = tmp;
        }
        if (dsp::debugging())
            zu_log("model in:%6g out:%6g\t", sp->seg_in.hit_dist, sp->seg_out.hit_dist);
        nseg++;
    }
    if (dsp::debugging() && fabs(rp->r_dir[Z]) > 1e-77)
        zu_log("rp -> Z=0 dist: %g\n", -rp->r_pt[Z] / rp->r_dir[Z]);

    // Move the whole local list to the end of the caller's.
    while (!ZU_LIST_IS_EMPTY(&is.seglist)) {
        zu_list *l = is.seglist.forw;
        zu_list_dequeue(l);
        if (seghead) {
            zu_list_insert(&seghead->l, l);
        } else {
            resource *resp = ap->a_resource ? ap->a_resource : &rt_uniresource;
            RT_FREE_SEG(reinterpret_cast<seg *>(l), resp);
        }
    }
    return 2 * nseg;
}
