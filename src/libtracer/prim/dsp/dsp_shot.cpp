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

#include <algorithm>
#include <initializer_list>

#include "dsp_private.h"

namespace dsp {

const double kFaceNormals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0},
                                   {0, 1, 0},  {0, 0, -1}, {0, 0, 1}};

void face_hit(hit *h, double t, const double pt[3], int face) {
    h->hit_magic = RT_HIT_MAGIC;
    VSETALL(h->hit_vpriv, 0.0);
    h->hit_private = nullptr;
    h->hit_rayp = nullptr;
    h->hit_dist = t;
    VMOVE(h->hit_point, pt);
    VMOVE(h->hit_normal, kFaceNormals[face]);
    h->hit_surfno = face;
}

namespace {

// A clip in progress: the entry and exit so far and their faces, or a miss.
struct Clip {
    double entry = -INFINITY, exit = INFINITY;
    int dmin = DSP_XMIN, dmax = DSP_XMAX;
    bool miss = false;
};

// Narrows the clip by the slab [lo, hi] of axis a.
__attribute__((always_inline)) inline void clip_axis(const isect *isp, int a, double lo,
                                                     double hi, Clip *c) {
    const double pt = isp->r.r_pt[a], inv = isp->inv_dir[a];
    const int lo_face = 2 * a, hi_face = 2 * a + 1;
    double en, ex;
    int en_face, ex_face;
    if (inv < 0.0) {
        en = inv * (hi - pt);
        ex = inv * (lo - pt);
        en_face = hi_face;
        ex_face = lo_face;
    } else if (inv > 0.0) {
        en = inv * (lo - pt);
        ex = inv * (hi - pt);
        en_face = lo_face;
        ex_face = hi_face;
    } else {
        if (pt < lo || pt > hi) c->miss = true;
        return;
    }
    // Infinite or undefined candidates (a slab parallel to the ray) change nothing.
    if (isnan(en)) en = -INFINITY;
    if (isnan(ex)) ex = INFINITY;
    if (a == 0) {
        if (en != -INFINITY) {
            c->entry = en;
            c->dmin = en_face;
        }
        if (ex < INFINITY) {
            c->exit = ex;
            c->dmax = ex_face;
        }
    } else {
        // On ties the earlier axis keeps the face.
        if (en > c->entry) {
            c->entry = en;
            c->dmin = en_face;
        }
        if (ex < c->exit) {
            c->exit = ex;
            c->dmax = ex_face;
        }
    }
}

// The clip by the x and y slabs of [min, max]: the part that the boxes of one column share.
__attribute__((always_inline)) inline Clip clip_xy(const isect *isp, const double min[3],
                                                   const double max[3]) {
    Clip c;
    clip_axis(isp, X, min[X], max[X], &c);
    if (!c.miss) clip_axis(isp, Y, min[Y], max[Y], &c);
    return c;
}

// Completes the clip `c` by the z slab [zlo, zhi]: the clip of the ray to the box with face
// tracking; 1 with r_min, r_max, dmin, dmax set, 0 for a miss.
__attribute__((always_inline)) inline int clip_z(isect *isp, Clip c, double zlo, double zhi) {
    if (c.miss) return 0;
    clip_axis(isp, Z, zlo, zhi, &c);
    if (c.miss || c.exit < c.entry) return 0;
    isp->r.r_min = c.entry;
    isp->r.r_max = c.exit;
    isp->dmin = c.dmin;
    isp->dmax = c.dmax;
    return 1;
}


}  // namespace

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

void plot_dsp_bb(const isect *isp, const walk_box &bb, bool with_ray) {
    char name[64];
    snprintf(name, sizeof name, "dsp_bb%03u.plot3", next_plot_number(kPlotBox));
    FILE *fp = open_plot(name);
    if (!fp) return;
    zu_log("plotting %s", name);
    const double lo[3] = {(double)bb.min[0], (double)bb.min[1], 0.0};
    const double hi[3] = {(double)bb.max[0], (double)bb.max[1], (double)bb.hi};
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

// Box (i, j) of layer k with its heights h: its cells reach to the map's edge at most.
walk_box make_box(const dsp_specific *dsp, int k, uint32_t i, uint32_t j, dsp_box_heights h) {
    const uint32_t span = 1u << (2 * k);
    walk_box b;
    b.layer = k;
    b.i = i;
    b.j = j;
    b.min[X] = i * span;
    b.min[Y] = j * span;
    b.max[X] = std::min(b.min[X] + span, (uint32_t)dsp->xsiz);
    b.max[Y] = std::min(b.min[Y] + span, (uint32_t)dsp->ysiz);
    b.lo = h.lo;
    b.hi = h.hi;
    return b;
}

// The lowest and highest of the four corner heights of cell (x, y).
dsp_box_heights cell_heights(const rt_dsp_internal *d, uint32_t x, uint32_t y) {
    const unsigned a = height(d, x, y), b = height(d, x + 1, y), c = height(d, x, y + 1),
                   e = height(d, x + 1, y + 1);
    return {(uint16_t)std::min(std::min(a, b), std::min(c, e)),
            (uint16_t)std::max(std::max(a, b), std::max(c, e))};
}

int isect_ray_dsp_bb(isect *isp, const walk_box &bb);

// Walks the children of `bb` that the ray passes through, in ray order.
int recurse_dsp_bb(isect *isp, const walk_box &bb, const double p_in[3]) {
    const dsp_specific *dsp = isp->dsp;
    const int k = bb.layer - 1;
    const dsp_bb_layer *below = &dsp->layers[k];
    const uint32_t sub = 1u << (2 * k);
    const double s = sub;
    const int nx = (int)std::min(4u, below->dim[0] - 4 * bb.i);
    const int ny = (int)std::min(4u, below->dim[1] - 4 * bb.j);
    const dsp_box_heights *block =
        k == 0 ? nullptr
               : dsp->walk_heights[k] +
                     DSP_BLOCK * ((size_t)bb.j * dsp->layers[bb.layer].dim[0] + bb.i);
    const double *dir = isp->r.r_dir;

    auto start_index = [&](int a, int n) {
        const double f = (p_in[a] - bb.min[a]) / s;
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
            next[a] = d + (bb.min[a] + s * cell[a] - p_in[a]) / dir[a];
            inc[a] = -s / dir[a];
        } else if (dir[a] > 0.0) {
            step[a] = 1;
            next[a] = d + (bb.min[a] + s * (cell[a] + 1) - p_in[a]) / dir[a];
            inc[a] = s / dir[a];
        } else {
            step[a] = 1;
            next[a] = 1e73;
            inc[a] = 0.0;
        }
    }
    if (isp->debug) {
        zu_log("recurse_dsp_bb  cell size: %d  current cell: %d %d\n", (int)sub, cx, cy);
        zu_log("dspb_ch_dim x:%d  y:%d\n", nx, ny);
        zu_log("tX:%g tY:%g\n", next[X], next[Y]);
    }

    // Reads the walk will soon need: a child's block of heights, or for a box of cells the
    // rows of the map holding their corners.
    const rt_dsp_internal *map = &dsp->dsp_i;
    auto prefetch_rows = [&](uint32_t x0, uint32_t y0, uint32_t cells) {
        if (!map->dsp_buf) return;
        const uint32_t x1 = std::min(x0 + cells, (uint32_t)dsp->xsiz);
        const uint32_t y1 = std::min(y0 + cells, (uint32_t)dsp->ysiz);
        for (uint32_t y = y0; y <= y1; y++) {
            __builtin_prefetch(&DSP(map, x0, y));
            __builtin_prefetch(&DSP(map, x1, y));
        }
    };
    auto prefetch_child = [&](int ccx, int ccy) {
        if (k == 0 || ccx < 0 || ccx >= nx || ccy < 0 || ccy >= ny) return;
        const uint32_t ci = 4 * bb.i + ccx, cj = 4 * bb.j + ccy;
        if (k == 1)
            prefetch_rows(ci * 4, cj * 4, 4);
        else
            __builtin_prefetch(dsp->walk_heights[k - 1] +
                               DSP_BLOCK * ((size_t)cj * below->dim[0] + ci));
    };
    if (k == 0) prefetch_rows(bb.min[X], bb.min[Y], 4);
    prefetch_child(cx, cy);

    // Children overwrite the clip: the end of the walk is taken first.
    const double out = isp->r.r_max - isp->tol->dist;
    double curr = d;
    bool first = true;
    for (;;) {
        if (next[X] < next[Y])
            prefetch_child(cx + step[X], cy);
        else
            prefetch_child(cx, cy + step[Y]);
        if (isp->debug) {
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
        const uint32_t ci = 4 * bb.i + cx, cj = 4 * bb.j + cy;
        const walk_box child =
            make_box(dsp, k, ci, cj, block ? block[4 * cy + cx] : cell_heights(map, ci, cj));
        const int r = isect_ray_dsp_bb(isp, child);
        if (isp->debug) zu_log_indent_delta(-4);
        if (r) return 1;
        if (next[X] < next[Y]) {
            cx += step[X];
            if (isp->debug) zu_log("stepping X to %d because %g < %g\n", cx, next[X], next[Y]);
            curr = next[X];
            next[X] += inc[X];
        } else {
            cy += step[Y];
            if (isp->debug) zu_log("stepping Y to %d because %g >= %g\n", cy, next[X], next[Y]);
            curr = next[Y];
            next[Y] += inc[Y];
        }
        if (isp->debug) zu_log("curr_dist %g, out_dist %g\n", curr, out);
        if (!(curr < out && cx >= 0 && cx < nx && cy >= 0 && cy < ny)) return 0;
    }
}

int isect_ray_dsp_bb(isect *isp, const walk_box &bb) {
    if (isp->debug)
        zu_log("\nisect_ray_dsp_bb((%d, %d, %d) (%d, %d, %d))\n", (int)bb.min[X], (int)bb.min[Y],
               (int)bb.lo, (int)bb.max[X], (int)bb.max[Y], (int)bb.hi);

    // The box always reaches down to z = 0.
    const double lo = bb.lo, hi = bb.hi;
    double minpt[3] = {(double)bb.min[X], (double)bb.min[Y], 0.0};
    double maxpt[3] = {(double)bb.max[X], (double)bb.max[Y], hi};
    const Clip xy = clip_xy(isp, minpt, maxpt);
    if (!clip_z(isp, xy, 0.0, hi)) {
        if (isp->debug) {
            zu_log("missed... ");
            plot_dsp_bb(isp, bb, false);
        }
        return 0;
    }
    point_t p_in, p_out;
    VJOIN1(p_in, isp->r.r_pt, isp->r.r_min, isp->r.r_dir);
    VJOIN1(p_out, isp->r.r_pt, isp->r.r_max, isp->r.r_dir);
    if (isp->debug) {
        zu_log("hit b-box ");
        plot_dsp_bb(isp, bb, true);
    }

    // Entirely below the box's lowest height: solid all the way.
    if (p_in[Z] < lo && p_out[Z] < lo) return add_clipped(isp, minpt, maxpt);

    if (bb.layer == 0) {
        double slab_lo[3] = {minpt[X], minpt[Y], 0.0}, slab_lo_top[3] = {maxpt[X], maxpt[Y], lo};
        // The slabs share the box's x and y sides.
        if (isp->r.r_dir[Z] >= 0.0) {
            if (clip_z(isp, xy, 0.0, lo) && add_clipped(isp, slab_lo, slab_lo_top)) return 1;
            if (clip_z(isp, xy, lo, hi)) isect_ray_cell_top(isp, bb);
            return 0;
        }
        if (clip_z(isp, xy, lo, hi)) isect_ray_cell_top(isp, bb);
        if (clip_z(isp, xy, 0.0, lo)) return add_clipped(isp, slab_lo, slab_lo_top);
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
    is.debug = dsp::debugging();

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
    const dsp_box_heights top_heights = {top->p->dsp_min[Z], top->p->dsp_max[Z]};
    (void)dsp::isect_ray_dsp_bb(&is, dsp::make_box(dsp, dsp->num_layers - 1, 0, 0, top_heights));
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
