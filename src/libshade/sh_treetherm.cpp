// The tthrm shader: a temperature field from an outside thermal model painted onto a tree of
// particle solids. The data file holds cylindrical segments of eight temperature nodes each; a
// particle named "<anything>_<segment>" takes the node of its segment that lies most nearly in the
// direction of the hit around the segment's axis, and a false-colour ramp of its temperature.

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <tracer/functab.h>
#include <tracer/prim/part.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/mapped_file.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "shade_private.h"

#define THRM_MAGIC 0x7468726du
#define THRM_SEG_MAGIC 0x3c16fu

namespace {

constexpr size_t kSegBytes = 130;  // 2 unused bytes, then 8 nodes of x, y, z, temperature

}  // namespace

// One segment of the thermal model, positions in millimetres.
struct thrm_seg {
    uint32_t magic;
    float pt[3];       // centre: the mean of the node positions
    float dir[3];      // unit axis
    float node[8][3];  // node positions
    float vect[8][3];  // node position minus centre
    float temperature[8];
};

namespace {

struct tthrm_specific {
    uint32_t magic;
    char tt_name[64];  // the thermal data file
    int64_t tt_max_seg;
    double tt_min_temp;
    double tt_max_temp;
    float tt_temp_scale;
    struct thrm_seg *tt_segs;
    mat_t tt_m_to_sh;
};

#define TT_O(m) offsetof(tthrm_specific, m)

const struct zu_structparse tthrm_parse[] = {
    {"%f", 1, "l", TT_O(tt_min_temp), nullptr, nullptr, nullptr},
    {"%f", 1, "h", TT_O(tt_max_temp), nullptr, nullptr, nullptr},
    {"%s", 64, "file", TT_O(tt_name), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

bool trace() {
    return optical_debug & OPTICAL_DEBUG_SHADE;
}

// Unit length by the library's rule, in floats.
void unit_f(float *v) {
    double d[3] = {v[0], v[1], v[2]};
    shade::unitize(d);
    for (int k = 0; k < 3; k++) v[k] = (float)d[k];
}

void cross_f(float *o, const float *a, const float *b) {
    const float x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2],
                z = a[0] * b[1] - a[1] * b[0];
    o[0] = x;
    o[1] = y;
    o[2] = z;
}

void tthrm_print(struct region *, void *dp) {
    const auto *tp = static_cast<const tthrm_specific *>(dp);
    zu_log("%s\n", tp->tt_name);
    zn_mat_print("m_to_sh", tp->tt_m_to_sh);
}

void tthrm_free(void *cp) {
    if (!cp) return;
    auto *tp = static_cast<tthrm_specific *>(cp);
    zu_free(tp->tt_segs, "thermal segs");
    tp->tt_segs = nullptr;
    tp->tt_name[0] = '\0';
    tp->magic = 0;
    zu_free(tp, "tthrm_specific");
}

int tthrm_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
                struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "region");
    if (trace())
        zu_log("tthrm_setup(Region:\"%s\", tthrm(%s))\n", rp->reg_name, zu_vls_addr(matparm));

    auto *tp =
        static_cast<tthrm_specific *>(zu_calloc(1, sizeof(tthrm_specific), "tthrm_specific"));
    *dpp = tp;
    tp->magic = THRM_MAGIC;
    tp->tt_name[0] = '\0';
    tp->tt_min_temp = tp->tt_max_temp = 0.0;
    if (trace()) zu_log("Parsing: (%s)\n", zu_vls_addr(matparm));
    if (zu_struct_parse(matparm, tthrm_parse, tp, nullptr) < 0) zu_bomb("");
    if (tp->tt_name[0] == '\0') {
        zu_log("Must specify file for tthrm shader on %s (got \"%s\"\n", rp->reg_name,
               zu_vls_addr(matparm));
        zu_bomb("");
    }

    struct zu_mapped_file *tt_file = zu_open_mapped_file(tp->tt_name, nullptr);
    if (!tt_file) {
        zu_log("Error mapping \"%s\"\n", tp->tt_name);
        zu_bomb("shader tthrm: can't get thermal data");
    }
    const auto *data = static_cast<const unsigned char *>(tt_file->buf);
    const size_t len = tt_file->buflen;
    if (trace()) zu_log("tthrm_setup() data: %p total\n", (const void *)data);

    // The count is 8 bytes wide when that accounts for the whole file, else 4 bytes.
    int64_t count = 0;
    size_t header = 0;
    if (len >= 8) {
        int64_t c8;
        memcpy(&c8, data, 8);
        if (c8 >= 0 && (uint64_t)c8 <= (len - 8) / kSegBytes && (size_t)c8 * kSegBytes + 8 == len) {
            count = c8;
            header = 8;
        }
    }
    if (!header && len >= 4) {
        int32_t c4;
        memcpy(&c4, data, 4);
        if (c4 >= 0 && (size_t)c4 * kSegBytes + 4 == len) {
            count = c4;
            header = 4;
        }
    }
    tp->tt_max_seg = count;
    if (trace()) zu_log("cyl_tot = %ld\n", (long)count);
    tp->tt_segs = static_cast<struct thrm_seg *>(
        zu_calloc(count > 0 ? (size_t)count : 1, sizeof(struct thrm_seg), "thermal segs"));

    double min_temp = 1e73, max_temp = -1e73;
    for (int64_t j = 0; j < count; j++) {
        struct thrm_seg *sp = &tp->tt_segs[j];
        const unsigned char *seg = data + header + (size_t)j * kSegBytes + 2;
        double sum[3] = {0, 0, 0};
        for (int k = 0; k < 8; k++) {
            float f[4];
            memcpy(f, seg + (size_t)k * 16, sizeof(f));
            for (int c = 0; c < 4; c++) {
                if (fabs(f[c]) > 1e73) {
                    zu_log("tthrm_setup: segment %ld node %d coordinate %d is infinite (%g)\n",
                           (long)j, k, c, (double)f[c]);
                    zu_bomb("choke, gasp, *croak*\n");
                }
            }
            for (int c = 0; c < 3; c++) {
                sp->node[k][c] = f[c] * 1000.0f;
                sum[c] += f[c];
            }
            sp->temperature[k] = f[3];
            if (f[3] > max_temp) max_temp = f[3];
            if (f[3] < min_temp) min_temp = f[3];
            if (trace())
                zu_log("tthrm_setup() node %d (%g %g %g) %g\n", k, (double)sp->node[k][0],
                       (double)sp->node[k][1], (double)sp->node[k][2], (double)f[3]);
        }
        for (int c = 0; c < 3; c++) sp->pt[c] = (float)(sum[c] * 1000.0 / 8.0);
        for (int k = 0; k < 8; k++)
            for (int c = 0; c < 3; c++) sp->vect[k][c] = sp->node[k][c] - sp->pt[c];
        cross_f(sp->dir, sp->vect[0], sp->vect[2]);
        unit_f(sp->dir);
        sp->magic = THRM_SEG_MAGIC;
        if (trace())
            zu_log("Center: (%g %g %g) (now in mm, not m)\n", (double)sp->pt[0], (double)sp->pt[1],
                   (double)sp->pt[2]);
    }
    zu_close_mapped_file(tt_file);

    if (fabs(tp->tt_min_temp) < 1e-77 && fabs(tp->tt_max_temp) < 1e-77) {
        tp->tt_min_temp = min_temp;
        tp->tt_max_temp = max_temp;
        zu_log("computed temp min/max on %s: %g/%g\n", rp->reg_name, min_temp, max_temp);
    } else {
        zu_log("taking user specified on %s: min/max %g/%g\n", rp->reg_name, tp->tt_min_temp,
               tp->tt_max_temp);
    }
    if (fabs(tp->tt_max_temp - tp->tt_min_temp) >= 1e-77)
        tp->tt_temp_scale = (float)(1.0 / (tp->tt_max_temp - tp->tt_min_temp));
    else if (fabs(tp->tt_max_temp) < 1e-77)
        tp->tt_temp_scale = 0.0f;
    else
        tp->tt_temp_scale = (float)(255.0 / tp->tt_max_temp);

    // An unresolvable region name leaves the identity.
    MAT_IDN(tp->tt_m_to_sh);
    if (rtip->rti_db) db_region_mat(tp->tt_m_to_sh, rtip->rti_db, rp->reg_name);

    if (trace()) {
        zu_log("min_temp: %17.14e  max_temp %17.14e temp_scale: %17.14e\n", tp->tt_min_temp,
               tp->tt_max_temp, (double)tp->tt_temp_scale);
        zu_log("tthrm_setup(%s, %s)done\n", rp->reg_name, zu_vls_addr(matparm));
        tthrm_print(rp, tp);
    }
    return 1;
}

}  // namespace

// The false-colour ramp of a scaled temperature v: grey on [0, 1], towards yellow above, towards
// blue below.
extern "C" SH_EXPORT void tthrm_color_ramp(double v, double *color) {
    if (v > 1.0) {
        color[0] = 1.0;
        color[1] = v - 1.0 < 1.0 ? v - 1.0 : 1.0;
        color[2] = 0.03921568;
    } else if (v < 0.0) {
        color[0] = 0.03921568;
        color[1] = v + 2.0 > 0.0 ? v + 2.0 : 0.0;
        color[2] = 1.0;
    } else {
        color[0] = color[1] = color[2] = v;
    }
}

namespace {

int tthrm_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                 void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    ZU_CK_MAGIC(dp, THRM_MAGIC, "tthrm_specific");
    const auto *tp = static_cast<const tthrm_specific *>(dp);

    const struct soltab *stp = pp->pt_inseg->seg_stp;
    const char *solid = (stp->st_dp && stp->st_dp->d_namep) ? stp->st_dp->d_namep : "";
    double P[3];
    MAT4X3PNT(P, tp->tt_m_to_sh, swp->sw_hit.hit_point);
    if (trace()) zu_log("tthrm_render(%s, %g %g %g)\n", solid, P[0], P[1], P[2]);

    if (stp->st_id != ID_PARTICLE) {
        zu_log("%s:%d solid %s isn't a particle\n", __FILE__, __LINE__, solid);
        zu_bomb("Choke! ack! gasp! wheeeeeeze.\n");
    }
    const char *us = strrchr(solid, '_');
    if (!us) {
        zu_log("%s:%d solid %s has no '_' before its segment number\n", __FILE__, __LINE__, solid);
        zu_bomb("Choke! ack! gasp! wheeeeeeze.\n");
    }
    if (!us[1]) {
        zu_log("%s:%d solid %s has nothing after its '_'\n", __FILE__, __LINE__, solid);
        zu_bomb("Choke! ack! gasp! wheeeeeeze.\n");
    }
    const long seg_num = atol(us + 1);
    if (seg_num < 0) {
        zu_log("tthrm_render: %s has a negative segment number\n", solid);
        zu_bomb("Choke! ack! gasp! wheeeeeeze.\n");
    }
    if (seg_num >= tp->tt_max_seg) {
        zu_log("%s:%d solid %s has segment number %ld, the thermal data has %ld segments\n",
               __FILE__, __LINE__, solid, seg_num, (long)tp->tt_max_seg);
        zu_bomb("Choke! ack! gasp! wheeeeeeze.\n");
    }
    const struct thrm_seg *sp = &tp->tt_segs[seg_num];
    // Segment records are 252 bytes apart, so only 4-byte aligned: their magic is checked
    // without the alignment test.
    if (sp->magic != THRM_SEG_MAGIC)
        zu_badmagic(sp, THRM_SEG_MAGIC, "thrm_seg", __FILE__, __LINE__);
    const auto *part = static_cast<const struct rt_part_internal *>(stp->st_specific);
    RT_PART_CK_MAGIC(part);

    double off[3];
    for (int c = 0; c < 3; c++) off[c] = part->part_V[c] - sp->pt[c];
    const double dist_sq = off[0] * off[0] + off[1] * off[1] + off[2] * off[2];
    if (dist_sq > 100.0) {
        zu_log(
            "Warning: the distance between the origin of particle %s and the thermal node "
            "centroid is too large: %g mm; the geometry and the thermal data probably do not "
            "match\n",
            solid, sqrt(dist_sq));
        zu_bomb("");
    }

    if (trace()) {
        zu_log("particle rooted at:\n\t(%g %g %g) radius %g\n\tdir: (%g %g %g) (%g %g %g)\n",
               part->part_V[0], part->part_V[1], part->part_V[2], part->part_vrad, part->part_H[0],
               part->part_H[1], part->part_H[2], (double)sp->dir[0], (double)sp->dir[1],
               (double)sp->dir[2]);
        zu_log("Thermal cylinder\n");
        zu_log("Center: (%g %g %g)\n", (double)sp->pt[0], (double)sp->pt[1], (double)sp->pt[2]);
        zu_log("   dir: (%g %g %g)\n", (double)sp->dir[0], (double)sp->dir[1], (double)sp->dir[2]);
        zu_log(" Nodes:\n");
        for (int k = 0; k < 8; k++)
            zu_log("\t(%g %g %g) %17.14e  (%g %g %g)\n", (double)sp->node[k][0],
                   (double)sp->node[k][1], (double)sp->node[k][2], (double)sp->temperature[k],
                   (double)sp->vect[k][0], (double)sp->vect[k][1], (double)sp->vect[k][2]);
    }

    // The radial direction of the hit around the segment's axis.
    const double axis[3] = {sp->dir[0], sp->dir[1], sp->dir[2]};
    double d[3], a[3], r[3];
    for (int c = 0; c < 3; c++) d[c] = P[c] - sp->pt[c];
    shade::unitize(d);
    shade::cross(a, d, axis);
    shade::unitize(a);
    shade::cross(r, axis, a);
    shade::unitize(r);

    int best = 0;
    double best_dot = -INFINITY;
    for (int k = 0; k < 8; k++) {
        const double v[3] = {sp->vect[k][0], sp->vect[k][1], sp->vect[k][2]};
        const double dd = shade::dot(v, r);
        if (dd > best_dot) {
            best_dot = dd;
            best = k;
        }
    }
    const double t = sp->temperature[best];
    swp->sw_temp = t;
    const double v = (t - tp->tt_min_temp) * tp->tt_temp_scale;
    tthrm_color_ramp(v, swp->sw_color);

    if (trace()) {
        zu_log("closest point is: (%g %g %g) temp: %17.14e\n", (double)sp->node[best][0],
               (double)sp->node[best][1], (double)sp->node[best][2], t);
        zu_log("min_temp: %17.14e  max_temp %17.14e temp_scale: %17.14e\n", tp->tt_min_temp,
               tp->tt_max_temp, (double)tp->tt_temp_scale);
        zu_log("color: %g (%g)\n", swp->sw_color[0], v);
        zu_log("tthrm_render()\n\t  model:(%g %g %g)\n\t shader:(%g %g %g)\n",
               swp->sw_hit.hit_point[0], swp->sw_hit.hit_point[1], swp->sw_hit.hit_point[2], P[0],
               P[1], P[2]);
    }
    return 1;
}

}  // namespace

extern "C" {
struct mfuncs tthrm_mfuncs[] = {{MF_MAGIC, "tthrm", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0,
                                 tthrm_setup, tthrm_render, tthrm_print, tthrm_free},
                                {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
