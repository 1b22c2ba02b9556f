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

// A clip in progress: the entry and exit so far and their faces.
struct Clip {
    double entry, exit;
    int dmin, dmax;
};

// The candidates of axis a's slab [lo, hi]: entry and exit distances. False when the direction
// component is neither negative nor positive (not a number): then the slab only tests the start.
__attribute__((always_inline)) inline bool slab(const isect *isp, int a, double lo, double hi,
                                                double *en, double *ex) {
    const double pt = isp->r.r_pt[a], inv = isp->inv_dir[a];
    switch (isp->sign[a]) {
        case -1:
            *en = inv * (hi - pt);
            *ex = inv * (lo - pt);
            return true;
        case 1:
            *en = inv * (lo - pt);
            *ex = inv * (hi - pt);
            return true;
        default:
            return false;
    }
}

// The clip by the x and y slabs of [x0, x1] x [y0, y1]: the part that the slabs of one box share.
// False for a miss. Infinite or undefined candidates (a slab parallel to the ray) change nothing;
// on ties the earlier axis keeps the face.
__attribute__((always_inline)) inline bool clip_xy(const isect *isp, double x0, double x1,
                                                   double y0, double y1, Clip *c) {
    double en, ex;
    c->entry = -INFINITY;
    c->exit = INFINITY;
    c->dmin = DSP_XMIN;
    c->dmax = DSP_XMAX;
    if (slab(isp, X, x0, x1, &en, &ex)) {
        if (isnan(en)) en = -INFINITY;
        if (isnan(ex)) ex = INFINITY;
        c->entry = en;
        if (en != -INFINITY) c->dmin = isp->near_face[X];
        c->exit = ex;
        if (ex < INFINITY) c->dmax = isp->far_face[X];
    } else if (isp->r.r_pt[X] < x0 || isp->r.r_pt[X] > x1) {
        return false;
    }
    // An undefined candidate compares false, as an infinite one would.
    if (slab(isp, Y, y0, y1, &en, &ex)) {
        if (en > c->entry) c->entry = en, c->dmin = isp->near_face[Y];
        if (ex < c->exit) c->exit = ex, c->dmax = isp->far_face[Y];
    } else if (isp->r.r_pt[Y] < y0 || isp->r.r_pt[Y] > y1) {
        return false;
    }
    return true;
}

// Completes the clip `c` by the z slab [zlo, zhi]: the clip of the ray to the box with face
// tracking; 1 with r_min, r_max, dmin, dmax set, 0 for a miss.
__attribute__((always_inline)) inline int clip_z(isect *isp, Clip c, double zlo, double zhi) {
    double en, ex;
    if (slab(isp, Z, zlo, zhi, &en, &ex)) {
        if (en > c.entry) c.entry = en, c.dmin = isp->near_face[Z];
        if (ex < c.exit) c.exit = ex, c.dmax = isp->far_face[Z];
    } else if (isp->r.r_pt[Z] < zlo || isp->r.r_pt[Z] > zhi) {
        return 0;
    }
    if (c.exit < c.entry) return 0;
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

namespace {

// Extends the last segment to the exit (distance, surface, normal, and for a triangle hit the
// cell in `out_vpriv`) when it ends where the new piece starts; true when it did.
bool extend_last(isect *isp, double in_dist, double out_dist, int out_surfno,
                 const double out_normal[3], const double *out_vpriv) {
    if (ZU_LIST_IS_EMPTY(&isp->seglist)) return false;
    seg *last = reinterpret_cast<seg *>(isp->seglist.back);
    const double dist = isp->tol->dist;
    if (!(fabs(last->seg_out.hit_dist - in_dist) <= dist * dist)) return false;
    last->seg_out.hit_dist = out_dist;
    last->seg_out.hit_surfno = out_surfno;
    VMOVE(last->seg_out.hit_normal, out_normal);
    if (out_surfno == DSP_TRI) {
        last->seg_out.hit_vpriv[X] = out_vpriv[X];
        last->seg_out.hit_vpriv[Y] = out_vpriv[Y];
    }
    last->seg_out.hit_vpriv[Z] = 1.0;
    if (isp->debug) {
        zu_log("extending previous seg to %g\n", out_dist);
        plot_seg(isp, last);
    }
    return true;
}

}  // namespace

int add_seg(isect *isp, const hit *in_hit, const hit *out_hit, const double *, const double *,
            int, int) {
    const double dist = isp->tol->dist;

    // A segment that starts where the last one ended extends it.
    if (extend_last(isp, in_hit->hit_dist, out_hit->hit_dist, out_hit->hit_surfno,
                    out_hit->hit_normal, out_hit->hit_vpriv))
        return 0;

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

// The clipped piece [r_min, r_max] of the box [x0, x1] x [y0, y1] x [z0, z1] as one segment
// between its box faces.
int add_clipped(isect *isp, double x0, double x1, double y0, double y1, double z0, double z1) {
    // Most such pieces continue the segment before them, which needs no hits built.
    if (extend_last(isp, isp->r.r_min, isp->r.r_max, isp->dmax, kFaceNormals[isp->dmax],
                    nullptr))
        return 0;
    hit in_hit, out_hit;
    point_t p;
    VJOIN1(p, isp->r.r_pt, isp->r.r_min, isp->r.r_dir);
    face_hit(&in_hit, isp->r.r_min, p, isp->dmin);
    VJOIN1(p, isp->r.r_pt, isp->r.r_max, isp->r.r_dir);
    face_hit(&out_hit, isp->r.r_max, p, isp->dmax);
    const double min[3] = {x0, y0, z0}, max[3] = {x1, y1, z1};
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

// The walk comes in two builds: with the traces and plot files, and without them.
template <bool kDebug>
int isect_ray_dsp_bb(isect *isp, int k, uint32_t i, uint32_t j, dsp_box_heights h);

// One box of layer k at (i, j) with its heights h, a cell when kCell (k is then 0): the clip,
// the solid below the lowest height, and the cell top or the children.
template <bool kDebug, bool kCell>
__attribute__((always_inline)) inline int visit_box(isect *isp, int k, uint32_t i, uint32_t j,
                                                    dsp_box_heights h);

// Walks the children of box (bi, bj) of layer `layer`, whose first cell is (bx0, by0), that the
// ray passes through, in ray order; p_in is where the ray entered the box. kCells: the
// children are cells (layer is 1).
template <bool kDebug, bool kCells>
int recurse_dsp_bb(isect *isp, int layer, uint32_t bi, uint32_t bj, uint32_t bx0, uint32_t by0,
                   const double p_in[2]) {
    const dsp_specific *dsp = isp->dsp;
    const int k = kCells ? 0 : layer - 1;
    const dsp_bb_layer *below = &dsp->layers[k];
    const uint32_t sub = 1u << (2 * k);
    const double s = sub;
    const int nx = (int)std::min(4u, below->dim[0] - 4 * bi);
    const int ny = (int)std::min(4u, below->dim[1] - 4 * bj);
    const dsp_box_heights *block =
        kCells ? nullptr
               : dsp->walk_heights[k] + DSP_BLOCK * ((size_t)bj * dsp->layers[layer].dim[0] + bi);
    const double *dir = isp->r.r_dir;
    const double bmin[2] = {(double)bx0, (double)by0};

    // s is a power of two, so multiplying by its reciprocal divides exactly.
    const double per_child = 1.0 / s;
    auto start_index = [&](int a, int n) {
        const double f = (p_in[a] - bmin[a]) * per_child;
        if (!(f >= 0.0)) return 0;
        return f >= n ? n - 1 : (int)f;
    };
    int cx = start_index(X, nx), cy = start_index(Y, ny);

    const double d = isp->r.r_min;
    int step[2];
    double next[2], inc[2];
    const int cell[2] = {cx, cy};
    for (int a = 0; a < 2; a++) {
        if (dir[a] < 0.0) {
            step[a] = -1;
            next[a] = d + (bmin[a] + s * cell[a] - p_in[a]) / dir[a];
            inc[a] = -s / dir[a];
        } else if (dir[a] > 0.0) {
            step[a] = 1;
            next[a] = d + (bmin[a] + s * (cell[a] + 1) - p_in[a]) / dir[a];
            inc[a] = s / dir[a];
        } else {
            step[a] = 1;
            next[a] = 1e73;
            inc[a] = 0.0;
        }
    }
    if constexpr (kDebug) {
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
        if (kCells || ccx < 0 || ccx >= nx || ccy < 0 || ccy >= ny) return;
        const uint32_t ci = 4 * bi + ccx, cj = 4 * bj + ccy;
        if (k == 1)
            prefetch_rows(ci * 4, cj * 4, 4);
        else
            __builtin_prefetch(dsp->walk_heights[k - 1] +
                               DSP_BLOCK * ((size_t)cj * below->dim[0] + ci));
    };
    // The child after (ax, ay) along the ray, whose crossings are (tx, ty); advances them.
    auto step_ahead = [&](int *ax, int *ay, double *tx, double *ty) {
        if (*tx < *ty)
            *ax += step[X], *tx += inc[X];
        else
            *ay += step[Y], *ty += inc[Y];
    };
    // The walk reads a child's data two children ahead of its visit.
    int ax = cx, ay = cy;
    double tx = next[X], ty = next[Y];
    if (kCells) {
        prefetch_rows(bx0, by0, 4);
    } else {
        prefetch_child(ax, ay);
        step_ahead(&ax, &ay, &tx, &ty);
        prefetch_child(ax, ay);
    }

    // Children overwrite the clip: the end of the walk is taken first.
    const double out = isp->r.r_max - isp->tol->dist;
    double curr = d;
    bool first = true;
    for (;;) {
        if (!kCells) {
            step_ahead(&ax, &ay, &tx, &ty);
            prefetch_child(ax, ay);
        }
        if constexpr (kDebug) {
            zu_log(first ? "isect sub-cell %d %d  curr_dist:%g out_dist %g"
                         : "\nisect sub-cell %d %d  curr_dist:%g out_dist: %g",
                   cx, cy, curr, out);
            point_t sp, mp;
            VJOIN1(sp, isp->r.r_pt, curr, dir);
            MAT4X3PNT(mp, isp->dsp->dsp_i.dsp_stom, sp);
            zu_log("pt %g %g %g\n", V3ARGS(mp));
            zu_log_indent_delta(4);
            first = false;
        }
        const uint32_t ci = 4 * bi + cx, cj = 4 * bj + cy;
        int r;
        if constexpr (kCells)
            r = visit_box<kDebug, true>(isp, 0, ci, cj, cell_heights(map, ci, cj));
        else
            r = isect_ray_dsp_bb<kDebug>(isp, k, ci, cj, block[4 * cy + cx]);
        if constexpr (kDebug) zu_log_indent_delta(-4);
        if (r) return 1;
        if (next[X] < next[Y]) {
            cx += step[X];
            if constexpr (kDebug)
                zu_log("stepping X to %d because %g < %g\n", cx, next[X], next[Y]);
            curr = next[X];
            next[X] += inc[X];
        } else {
            cy += step[Y];
            if constexpr (kDebug)
                zu_log("stepping Y to %d because %g >= %g\n", cy, next[X], next[Y]);
            curr = next[Y];
            next[Y] += inc[Y];
        }
        if constexpr (kDebug) zu_log("curr_dist %g, out_dist %g\n", curr, out);
        if (!(curr < out && cx >= 0 && cx < nx && cy >= 0 && cy < ny)) return 0;
    }
}

template <bool kDebug, bool kCell>
__attribute__((always_inline)) inline int visit_box(isect *isp, int k, uint32_t i, uint32_t j,
                                                    dsp_box_heights h) {
    const dsp_specific *dsp = isp->dsp;
    // A cell lies inside the map; a larger box reaches to the map's edge at most.
    uint32_t bx0 = i, by0 = j, bx1 = i + 1, by1 = j + 1;
    if (!kCell) {
        const uint32_t span = 1u << (2 * k);
        bx0 = i * span;
        by0 = j * span;
        bx1 = std::min(bx0 + span, (uint32_t)dsp->xsiz);
        by1 = std::min(by0 + span, (uint32_t)dsp->ysiz);
    }
    if constexpr (kDebug)
        zu_log("\nisect_ray_dsp_bb((%d, %d, %d) (%d, %d, %d))\n", (int)bx0, (int)by0, (int)h.lo,
               (int)bx1, (int)by1, (int)h.hi);

    // The box always reaches down to z = 0.
    const double lo = h.lo, hi = h.hi;
    const double x0 = (int)bx0, x1 = (int)bx1, y0 = (int)by0, y1 = (int)by1;
    Clip xy;
    if (!clip_xy(isp, x0, x1, y0, y1, &xy) || !clip_z(isp, xy, 0.0, hi)) {
        if constexpr (kDebug) {
            zu_log("missed... ");
            plot_dsp_bb(isp, make_box(dsp, k, i, j, h), false);
        }
        return 0;
    }
    const double *pt = isp->r.r_pt, *dir = isp->r.r_dir;
    if constexpr (kDebug) {
        zu_log("hit b-box ");
        plot_dsp_bb(isp, make_box(dsp, k, i, j, h), true);
    }

    // Entirely below the box's lowest height: solid all the way.
    const double z_in = pt[Z] + isp->r.r_min * dir[Z], z_out = pt[Z] + isp->r.r_max * dir[Z];
    if (z_in < lo && z_out < lo) return add_clipped(isp, x0, x1, y0, y1, 0.0, hi);

    if constexpr (kCell) {
        // The slabs share the box's x and y sides.
        if (dir[Z] >= 0.0) {
            if (clip_z(isp, xy, 0.0, lo) && add_clipped(isp, x0, x1, y0, y1, 0.0, lo)) return 1;
            if (clip_z(isp, xy, lo, hi)) isect_ray_cell_top(isp, make_box(dsp, 0, i, j, h));
            return 0;
        }
        if (clip_z(isp, xy, lo, hi)) isect_ray_cell_top(isp, make_box(dsp, 0, i, j, h));
        if (clip_z(isp, xy, 0.0, lo)) return add_clipped(isp, x0, x1, y0, y1, 0.0, lo);
        return 0;
    } else {
        const double p_in[2] = {pt[X] + isp->r.r_min * dir[X], pt[Y] + isp->r.r_min * dir[Y]};
        if (k == 1) return recurse_dsp_bb<kDebug, true>(isp, k, i, j, bx0, by0, p_in);
        return recurse_dsp_bb<kDebug, false>(isp, k, i, j, bx0, by0, p_in);
    }
}

template <bool kDebug>
int isect_ray_dsp_bb(isect *isp, int k, uint32_t i, uint32_t j, dsp_box_heights h) {
    if (k == 0) return visit_box<kDebug, true>(isp, 0, i, j, h);
    return visit_box<kDebug, false>(isp, k, i, j, h);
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
        is.sign[a] = is.inv_dir[a] < 0.0 ? -1 : (is.inv_dir[a] > 0.0 ? 1 : 0);
        is.near_face[a] = is.sign[a] < 0 ? 2 * a + 1 : 2 * a;
        is.far_face[a] = is.sign[a] < 0 ? 2 * a : 2 * a + 1;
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
    if (is.debug)
        (void)dsp::isect_ray_dsp_bb<true>(&is, dsp->num_layers - 1, 0, 0, top_heights);
    else
        (void)dsp::isect_ray_dsp_bb<false>(&is, dsp->num_layers - 1, 0, 0, top_heights);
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
