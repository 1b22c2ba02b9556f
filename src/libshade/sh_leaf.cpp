// The leaf shader: a base green mottled by fractal noise and crossed by wavy parallel veins,
// lightly darkened where the surface does not face up or down.

#include <stddef.h>

#include <cmath>

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/noise.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>

#include <shade/surface.h>

#include "shade_private.h"

// Shades a hit by blending three colours with procedural patterns. Setup fills a leaf_specific
// record with defaults, lets the parse table overwrite them, and builds one matrix from model
// space to the space where the patterns live. Render carries the hit point through that matrix,
// derives a mottle weight and a vein weight from it, and writes the mixed colour. The record
// travels through the void pointer that setup stores in *dpp, and render and free depend on it.
#define LF_O(m) offsetof(struct leaf_specific, m)

namespace {

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Colours given in 0..255 are brought to 0..1, then every value is kept inside 0..1.
void color_hook(const struct zu_structparse *sdp, const char *, void *base, const char *, void *) {
    auto *v = reinterpret_cast<double *>(static_cast<char *>(base) + sdp->offset);
    bool outside = false;
    // One component outside 0..1 marks the whole triple as 0..255, so the test finishes before
    // anything is rewritten. For example 200 1 0 becomes about 0.784 0.004 0, while 1 1 0 stays as
    // it is.
    for (size_t i = 0; i < sdp->sp_count; i++) outside = outside || v[i] < 0 || v[i] > 1;
    for (size_t i = 0; i < sdp->sp_count; i++) v[i] = clamp01(outside ? v[i] / 255.0 : v[i]);
}

}  // namespace

extern "C" {
// Both base and rgb write the same field. The table serves parsing in leaf_setup as well as
// printing, so a new parameter needs its row here only.
SH_EXPORT const struct zu_structparse leaf_parse_tab[] = {
    {"%f", 3, "base", LF_O(base), color_hook, nullptr, nullptr},
    {"%f", 3, "rgb", LF_O(base), color_hook, nullptr, nullptr},
    {"%f", 3, "vein", LF_O(vein), color_hook, nullptr, nullptr},
    {"%f", 3, "mottle", LF_O(mottle), color_hook, nullptr, nullptr},
    {"%g", 1, "lacunarity", LF_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", LF_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "octaves", LF_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "size", LF_O(size), nullptr, nullptr, nullptr},
    {"%g", 1, "spacing", LF_O(spacing), nullptr, nullptr, nullptr},
    {"%g", 1, "vein_strength", LF_O(vein_strength), nullptr, nullptr, nullptr},
    {"%g", 1, "mottle_strength", LF_O(mottle_strength), nullptr, nullptr, nullptr},
    {"%f", 3, "delta", LF_O(delta), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};
}

namespace {

void leaf_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "leaf_specific");
}

// Returns 1 with the record in *dpp, or -1 with *dpp null when the parameters do not parse.
int leaf_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *, struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "struct region");

    auto *lp = static_cast<struct leaf_specific *>(zu_calloc(1, sizeof(struct leaf_specific), "leaf_specific"));
    *dpp = lp;
    static constexpr double kBase[3] = {0.188, 0.463, 0.243}, kVein[3] = {0.42, 0.65, 0.27},
                            kMottle[3] = {0.09, 0.28, 0.11}, kDelta[3] = {1001.6, 1020.5, 1300.4};
    lp->magic = LEAF_MAGIC;
    for (int k = 0; k < 3; k++) {
        // Precedence for the base colour: a base or rgb parameter, parsed later, replaces the
        // region's own colour, which in turn replaces the built-in green.
        lp->base[k] = rp->reg_mater.ma_color_valid ? rp->reg_mater.ma_color[k] : kBase[k];
        lp->vein[k] = kVein[k];
        lp->mottle[k] = kMottle[k];
        lp->delta[k] = kDelta[k];
    }
    lp->lacunarity = 2.1753974;
    lp->h_val = 1.0;
    lp->octaves = 4.0;
    lp->size = 350.0;
    lp->spacing = 0.075;
    lp->vein_strength = 0.32;
    lp->mottle_strength = 0.24;
    MAT_IDN(lp->xform);
    // The registry binds the region anew after a failure, so the record is released here.
    if (zu_struct_parse(matparm, leaf_parse_tab, lp, nullptr) < 0) {
        leaf_free(lp);
        *dpp = nullptr;
        return -1;
    }
    // Both values are divisors, size below and spacing in leaf_render, so zero or negative input
    // returns to the default.
    if (lp->size <= 1e-77) lp->size = 350.0;
    if (lp->spacing <= 1e-77) lp->spacing = 0.075;

    // A region whose matrix cannot be found keeps the identity.
    mat_t m_to_r, s, t, tmp;
    MAT_IDN(m_to_r);
    (void)db_region_mat(m_to_r, rtip->rti_db, rp->reg_name);
    MAT_IDN(s);
    s[0] = s[5] = s[10] = 1.0 / lp->size;
    zn_mat_mul(tmp, s, m_to_r);
    MAT_IDN(t);
    MAT_DELTAS_VEC(t, lp->delta);
    // The offset is applied last and is therefore in pattern units, not divided by size. With size
    // 350, a region x of 700 becomes 2 and then 1003.6 with the default delta.
    zn_mat_mul(lp->xform, t, tmp);

    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print(rp->reg_name, leaf_parse_tab, lp);
    return 1;
}

void leaf_print(struct region *rp, void *dp) { zu_struct_print(rp->reg_name, leaf_parse_tab, dp); }

int leaf_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    auto *lp = static_cast<const struct leaf_specific *>(dp);
    ZU_CK_MAGIC(lp, LEAF_MAGIC, "leaf_specific");

    double p[3];
    MAT4X3PNT(p, lp->xform, swp->sw_hit.hit_point);
    // Noise centred on 0 is moved to be centred on 0.5: 0.2 gives 0.6. The clamp holds excursions
    // beyond -1..1.
    const double m = clamp01(0.5 + 0.5 * zn_noise_fbm(p, lp->h_val, lp->lacunarity, lp->octaves));
    // A vein peaks where the sine is 0, and the 12th power keeps it thin: a sine of 0.5 leaves
    // only about 0.0002. Crests lie pi * spacing apart, about 0.236 with the default, or some 82
    // region units at size 350. The inner sine of p[1] bends the lines.
    const double g = std::pow(1.0 - std::fabs(std::sin((p[0] + 0.35 * std::sin(0.71 * p[1])) / lp->spacing)), 12);
    const double a = clamp01(lp->vein_strength) * g;
    const double b = lp->mottle_strength * m;
    // Ranges from 0.94 for a normal lying in the xy plane to 1.04 for one along z, whichever way
    // it points.
    const double k = 0.84 + 0.2 * (0.5 + 0.5 * std::fabs(swp->sw_hit.hit_normal[2]));
    // Mottle goes over the base first, then the vein over that result, so veins stay visible on
    // dark patches. The previous sw_color is replaced, not multiplied.
    for (int c = 0; c < 3; c++)
        swp->sw_color[c] = k * ((1 - a) * ((1 - b) * lp->base[c] + b * lp->mottle[c]) + a * lp->vein[c]);
    return 1;
}

}  // namespace

extern "C" {
// Only the hit point and normal are requested, since leaf_render reads no UV coordinates.
SH_EXPORT struct mfuncs leaf_mfuncs[] = {
    {MF_MAGIC, "leaf", nullptr, MFI_HIT | MFI_NORMAL, 0, leaf_setup, leaf_render, leaf_print, leaf_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
