// Preparing a displacement map for ray tracing: the private copy of the record, the pyramid of
// bounding boxes over the height grid (fan-out 4 x 4), the model-space box and radii; the box of
// an unprepared record; releasing the prepared data.

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <tracer/binunif.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/dsp.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/semaphore.h>
#include <zv/plot3.h>

#include <algorithm>

#include "dsp_private.h"

namespace {

// Box coordinates are 16-bit: at most this many samples along an axis.
constexpr uint32_t kMaxSamples = 65536;

// Checks that the heights still have their source; false after the message.
bool source_present(const rt_dsp_internal *dsp) {
    switch (dsp->dsp_datasrc) {
        case RT_DSP_SRC_V4_FILE:
        case RT_DSP_SRC_FILE:
            if (!dsp->dsp_mp) {
                zu_log("dsp(%s): no data file or data file empty\n", zu_vls_addr(&dsp->dsp_name));
                return false;
            }
            break;
        case RT_DSP_SRC_OBJ:
            if (!dsp->dsp_bip) {
                zu_log("dsp(%s): no data\n", zu_vls_addr(&dsp->dsp_name));
                return false;
            }
            RT_CK_DB_INTERNAL(dsp->dsp_bip);
            RT_CK_BINUNIF(dsp->dsp_bip->idb_ptr);
            break;
        default:
            break;
    }
    return true;
}

// Widens [min, max] by the model images of the solid box's eight corners, top at `top`.
void widen_model_box(const rt_dsp_internal *dsp, double top, double *min, double *max) {
    const double xs[2] = {-0.1, dsp->dsp_xcnt + 0.1};
    const double ys[2] = {-0.1, dsp->dsp_ycnt + 0.1};
    const double zs[2] = {-0.1, top};
    for (double x : xs)
        for (double y : ys)
            for (double z : zs) {
                const point_t s = {x, y, z};
                point_t m;
                MAT4X3PNT(m, dsp->dsp_stom, s);
                VMINMAX(min, max, m);
            }
}

// True when `m` is an affine transform of finite values (bottom row 0, 0, 0, w with w not 0):
// the shot carries the ray's direction and distances through the upper 3 x 3 part alone, which a
// projective bottom row would make wrong, and an infinite element leaves the ray nowhere.
bool affine_placement(const mat_t m) {
    for (int i = 0; i < 16; i++)
        if (!isfinite(m[i])) return false;
    return m[12] == 0.0 && m[13] == 0.0 && m[14] == 0.0 && m[15] != 0.0;
}

const int kLayerColors[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

void plot_layers(const dsp_specific *dsp, unsigned lowest, unsigned highest) {
    for (int k = 0; k < dsp->num_layers; k++) {
        char name[64];
        snprintf(name, sizeof name, "Dsp_layer%d.plot3", k);
        FILE *fp = dsp::open_plot(name);
        if (!fp) break;
        const dsp_bb_layer *l = &dsp->layers[k];
        zu_log("plotting \"%s\" dim:%d, %d\n", name, l->dim[0], l->dim[1]);
        plot3_pl_color(fp, kLayerColors[k % 6][0], kLayerColors[k % 6][1], kLayerColors[k % 6][2]);
        for (uint32_t j = 0; j < l->dim[1]; j += 2)
            for (uint32_t i = 0; i < l->dim[0]; i += 2)
            {
                const dsp_bb *bb = &l->p[j * l->dim[0] + i];
                const double lo[3] = {(double)bb->dsp_min[0], (double)bb->dsp_min[1],
                                      (double)bb->dsp_min[2]};
                const double hi[3] = {(double)bb->dsp_max[0], (double)bb->dsp_max[1],
                                      (double)bb->dsp_max[2]};
                dsp::plot_box_outline(fp, dsp->dsp_i.dsp_stom, lo, hi);
            }
        dsp::close_plot(fp);
    }
    zu_log("_  x:%u y:%u min %d max %d\n", dsp->dsp_i.dsp_xcnt, dsp->dsp_i.dsp_ycnt, lowest,
           highest);
}

// The shot's compact copy of the pyramid: each box's heights above layer 0, placed with its
// siblings in the block of its parent, the blocks one cache line each. A cell's heights are its
// corners', which the walk reads from the map itself.
void build_walk_heights(dsp_specific *dsp) {
    const int below_top = dsp->num_layers - 1;
    if (below_top <= 1) return;
    size_t places[64], total = 0;
    for (int k = 1; k < below_top; k++) {
        const dsp_bb_layer *above = &dsp->layers[k + 1];
        places[k] = (size_t)DSP_BLOCK * above->dim[0] * above->dim[1];
        total += places[k];
    }
    constexpr size_t kLine = DSP_BLOCK * sizeof(dsp_box_heights);
    dsp->walk_block = zu_calloc(1, total * sizeof(dsp_box_heights) + kLine, "dsp walk heights");
    dsp->walk_heights = static_cast<dsp_box_heights **>(
        zu_calloc(below_top, sizeof(dsp_box_heights *), "dsp walk layers"));
    auto *next = reinterpret_cast<dsp_box_heights *>(
        ((uintptr_t)dsp->walk_block + kLine - 1) / kLine * kLine);
    for (int k = 1; k < below_top; k++) {
        dsp->walk_heights[k] = next;
        const dsp_bb_layer *above = &dsp->layers[k + 1];
        const dsp_bb_layer *l = &dsp->layers[k];
        for (uint32_t j = 0; j < l->dim[1]; j++)
            for (uint32_t i = 0; i < l->dim[0]; i++) {
                const dsp_bb *bb = &l->p[(size_t)j * l->dim[0] + i];
                const size_t parent = (size_t)(j / 4) * above->dim[0] + i / 4;
                dsp_box_heights *h = &next[DSP_BLOCK * parent + 4 * (j % 4) + i % 4];
                h->lo = bb->dsp_min[2];
                h->hi = bb->dsp_max[2];
            }
        next += places[k];
    }
}

}  // namespace

extern "C" {

int rt_dsp_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    if (dsp::debugging()) zu_log("rt_dsp_prep()\n");
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    rt_dsp_internal *dsp_ip = dsp_usable_internal(ip);
    if (!dsp_ip) return 1;
    if (dsp_ip->dsp_xcnt > kMaxSamples || dsp_ip->dsp_ycnt > kMaxSamples) {
        zu_log("dsp(%s): map too large for the box pyramid\n", zu_vls_addr(&dsp_ip->dsp_name));
        return 1;
    }
    if (!source_present(dsp_ip)) return 1;
    // The shot cannot split cell tops by an unknown cut; such a record is kept for editing but
    // cannot be traced.
    if (dsp_ip->dsp_cuttype != DSP_CUT_DIR_ADAPT && dsp_ip->dsp_cuttype != DSP_CUT_DIR_llUR &&
        dsp_ip->dsp_cuttype != DSP_CUT_DIR_ULlr) {
        zu_log("dsp(%s): bogus cut type '%c'\n", zu_vls_addr(&dsp_ip->dsp_name),
               dsp_ip->dsp_cuttype);
        return 1;
    }
    if (!affine_placement(dsp_ip->dsp_stom) || !affine_placement(dsp_ip->dsp_mtos)) {
        zu_log("dsp(%s): solid-to-model matrix is not an affine map of finite values\n",
               zu_vls_addr(&dsp_ip->dsp_name));
        return 1;
    }
    if ((dsp_ip->dsp_datasrc == RT_DSP_SRC_V4_FILE || dsp_ip->dsp_datasrc == RT_DSP_SRC_FILE)) {
        // The use count is shared with the mapped-file cache, which guards it with its own lock.
        zu_semaphore_acquire(RT_SEM_MODEL);
        zu_semaphore_acquire(ZU_SEM_MAPPEDFILE);
        dsp_ip->dsp_mp->uses++;
        zu_semaphore_release(ZU_SEM_MAPPEDFILE);
        zu_semaphore_release(RT_SEM_MODEL);
    }

    auto *dsp = static_cast<dsp_specific *>(
        zu_calloc(1, sizeof(dsp_specific), "dsp_specific"));
    stp->st_specific = dsp;
    dsp->dsp_i = *dsp_ip;
    // The copy's name is its own; the binary object moves to the prepared copy.
    zu_vls_init(&dsp->dsp_i.dsp_name);
    zu_vls_strcpy(&dsp->dsp_i.dsp_name, zu_vls_addr(&dsp_ip->dsp_name));
    dsp_ip->dsp_bip = nullptr;

    dsp->xsiz = (int32_t)dsp_ip->dsp_xcnt - 1;
    dsp->ysiz = (int32_t)dsp_ip->dsp_ycnt - 1;
    dsp->num_layers = 1;
    size_t total = (size_t)dsp->xsiz * (size_t)dsp->ysiz;
    if (dsp->xsiz > 1 || dsp->ysiz > 1) {
        uint32_t cx = dsp->xsiz, cy = dsp->ysiz;
        for (;;) {
            const uint32_t nx = (cx + 3) / 4, ny = (cy + 3) / 4;
            if (dsp::debugging()) zu_log("layer %d   %dx%d\n", dsp->num_layers, nx, ny);
            dsp->num_layers++;
            total += (size_t)nx * ny;
            cx = std::max(nx, 1u);
            cy = std::max(ny, 1u);
            if (nx <= 1 && ny <= 1) break;
        }
    }
    if (dsp::debugging()) zu_log("%d layers total\n", dsp->num_layers);

    dsp->layers = static_cast<dsp_bb_layer *>(
        zu_calloc(dsp->num_layers, sizeof(dsp_bb_layer), "dsp_bb_layers array"));
    dsp->bb_array = static_cast<dsp_bb *>(zu_calloc(total, sizeof(dsp_bb), "dsp_bb array"));
    dsp->layers[0].dim[0] = dsp->xsiz;
    dsp->layers[0].dim[1] = dsp->ysiz;
    dsp->layers[0].p = dsp->bb_array;

    // Layer 0: one box per cell with its four corner heights.
    const rt_dsp_internal *d = &dsp->dsp_i;
    unsigned lowest = 65535, highest = 0;
    for (int y = 0; y < dsp->ysiz; y++) {
        for (int x = 0; x < dsp->xsiz; x++) {
            const unsigned h[4] = {DSP(d, x, y), DSP(d, x + 1, y), DSP(d, x, y + 1),
                                   DSP(d, x + 1, y + 1)};
            const unsigned lo = std::min(std::min(h[0], h[1]), std::min(h[2], h[3]));
            const unsigned hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
            dsp_bb *bb = &dsp->bb_array[(size_t)y * dsp->xsiz + x];
            bb->magic = DSP_BB_MAGIC;
            bb->dsp_min[0] = (uint16_t)x;
            bb->dsp_min[1] = (uint16_t)y;
            bb->dsp_min[2] = (uint16_t)lo;
            bb->dsp_max[0] = (uint16_t)(x + 1);
            bb->dsp_max[1] = (uint16_t)(y + 1);
            bb->dsp_max[2] = (uint16_t)hi;
            lowest = std::min(lowest, lo);
            highest = std::max(highest, hi);
        }
    }
    if (dsp::debugging()) zu_log("layer 0 filled\n");

    // Each higher layer groups up to 4 x 4 boxes of the layer below.
    uint32_t s = 1;
    for (int k = 1; k < dsp->num_layers; k++) {
        const uint32_t sub = s;
        s *= 4;
        const dsp_bb_layer *below = &dsp->layers[k - 1];
        dsp_bb_layer *l = &dsp->layers[k];
        l->dim[0] = (below->dim[0] + 3) / 4;
        l->dim[1] = (below->dim[1] + 3) / 4;
        l->p = below->p + (size_t)below->dim[0] * below->dim[1];
        if (dsp::debugging()) zu_log("layer %d  subcell size %d\n", k, sub);
        for (uint32_t j = 0; j < l->dim[1]; j++) {
            for (uint32_t i = 0; i < l->dim[0]; i++) {
                dsp_bb *bb = &l->p[j * l->dim[0] + i];
                bb->magic = DSP_BB_MAGIC;
                bb->dsp_min[0] = bb->dsp_max[0] = (uint16_t)(i * s);
                bb->dsp_min[1] = bb->dsp_max[1] = (uint16_t)(j * s);
                bb->dsp_min[2] = 65535;
                bb->dsp_max[2] = 0;
                bb->dsp_subcell_size = (uint16_t)sub;
                int n = 0, rows = 0, cols = 0;
                for (uint32_t r = 0; r < 4 && 4 * j + r < below->dim[1]; r++, rows++) {
                    cols = 0;
                    for (uint32_t c = 0; c < 4 && 4 * i + c < below->dim[0]; c++, cols++) {
                        dsp_bb *ch = &below->p[(4 * j + r) * below->dim[0] + 4 * i + c];
                        for (int a = 0; a < 3; a++) {
                            bb->dsp_min[a] = std::min(bb->dsp_min[a], ch->dsp_min[a]);
                            bb->dsp_max[a] = std::max(bb->dsp_max[a], ch->dsp_max[a]);
                        }
                        bb->dspb_children[n++] = ch;
                    }
                }
                bb->dspb_ch_dim[0] = (uint16_t)cols;
                bb->dspb_ch_dim[1] = (uint16_t)rows;
            }
        }
    }

    build_walk_heights(dsp);
    if (dsp::debugging()) plot_layers(dsp, lowest, highest);

    dsp->dsp_pl_dist[DSP_XMIN] = 0.0;
    dsp->dsp_pl_dist[DSP_XMAX] = dsp->xsiz;
    dsp->dsp_pl_dist[DSP_YMIN] = 0.0;
    dsp->dsp_pl_dist[DSP_YMAX] = dsp->ysiz;
    dsp->dsp_pl_dist[DSP_ZMIN] = 0.0;
    dsp->dsp_pl_dist[DSP_ZMAX] = highest;
    dsp->dsp_min_elev = lowest;

    widen_model_box(d, highest + 0.1, stp->st_min, stp->st_max);
    vect_t half;
    for (int a = 0; a < 3; a++) {
        stp->st_center[a] = 0.5 * (stp->st_min[a] + stp->st_max[a]);
        half[a] = 0.5 * (stp->st_max[a] - stp->st_min[a]);
    }
    stp->st_aradius = std::max(half[0], std::max(half[1], half[2]));
    stp->st_bradius = MAGNITUDE(half);
    if (dsp::debugging())
        zu_log("  model space bbox (%g %g %g) (%g %g %g)\n", V3ARGS(stp->st_min),
               V3ARGS(stp->st_max));
    return 0;
}

int rt_dsp_bbox(struct rt_db_internal *ip, point_t *min, point_t *max, const struct zn_tol *) {
    const rt_dsp_internal *dsp = dsp_usable_internal(ip);
    if (!dsp) return 1;
    if (!source_present(dsp)) return 1;
    unsigned highest = 0;
    const size_t n = (size_t)dsp->dsp_xcnt * dsp->dsp_ycnt;
    for (size_t i = 0; i < n; i++) highest = std::max(highest, (unsigned)dsp->dsp_buf[i]);
    VSETALL(*min, INFINITY);
    VSETALL(*max, -INFINITY);
    widen_model_box(dsp, highest + 0.1, *min, *max);
    return 0;
}

void rt_dsp_free(struct soltab *stp) {
    if (dsp::debugging()) zu_log("rt_dsp_free()\n");
    auto *dsp = static_cast<dsp_specific *>(stp->st_specific);
    if (!dsp) return;
    rt_dsp_internal *d = &dsp->dsp_i;
    if (d->dsp_datasrc == RT_DSP_SRC_FILE || d->dsp_datasrc == RT_DSP_SRC_V4_FILE)
        dsp::close_file_data(d->dsp_mp);
    // The binary object taken over at preparation dies with the prepared copy.
    if (d->dsp_bip) {
        rt_db_internal *bip = d->dsp_bip;
        rt_db_free_internal(bip);
        zu_free(bip, "rt_db_internal");
        d->dsp_bip = nullptr;
    }
    zu_vls_free(&d->dsp_name);
    zu_free(dsp->layers, "dsp_bb_layers array");
    zu_free(dsp->bb_array, "dsp_bb array");
    if (dsp->walk_heights) zu_free(dsp->walk_heights, "dsp walk layers");
    if (dsp->walk_block) zu_free(dsp->walk_block, "dsp walk heights");
    d->magic = 0;
    zu_free(dsp, "dsp_specific");
    stp->st_specific = nullptr;
}

}  // extern "C"
