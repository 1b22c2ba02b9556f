// The flat shader: one unlit colour whatever the lights and the view, optionally letting part of
// the light from behind through per channel.

#include <math.h>
#include <stddef.h>

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>

#include <shade/surface.h>

#include "shade_private.h"

namespace {

// Setup fills a record with a colour and a transparency per channel: defaults first, then the
// user's values through flat_parse_tab, whose hooks scale them. Render reads that record at a hit
// and either writes the colour outright or has rr_render follow the ray and adds its own share of
// colour afterwards. The record travels from setup to render, print and free as a void pointer, so
// render checks its magic number before using the fields.
bool in_unit(double v) { return v >= 0.0 && v <= 1.0; }

// Values given in 0..255 are brought to 0..1; values outside both ranges are reported and kept
// as divided.
void normalize_values(double *v, size_t n) {
    // The n values are judged together: one value above 1 is enough to divide them all. So 255 128
    // 0 becomes 1, 0.502, 0, while 1 1 0 is left as it is.
    bool unit = true;
    for (size_t i = 0; i < n; i++) unit = unit && in_unit(v[i]);
    if (unit) return;
    bool still_out = false;
    for (size_t i = 0; i < n; i++) {
        v[i] /= 255.0;
        if (!in_unit(v[i])) still_out = true;
    }
    if (still_out) zu_log("User specified values are out of range (0.0 to either 1.0 or 255.0)");
}

void three_value_hook(const struct zu_structparse *sdp, const char *, void *base, const char *, void *) {
    normalize_values(reinterpret_cast<double *>(static_cast<char *>(base) + sdp->offset), 3);
}

void one_value_hook(const struct zu_structparse *sdp, const char *, void *base, const char *, void *) {
    double *v = reinterpret_cast<double *>(static_cast<char *>(base) + sdp->offset);
    normalize_values(v, 1);
    // The table parses a single number here, yet the field holds three doubles; copying the scaled
    // value fills the other two channels.
    v[1] = v[2] = v[0];
}

void flat_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "flat_specific");
}

int flat_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
               struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "struct region");
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_log("flat_setup(%s)\n", rp->reg_name);

    auto *fp = static_cast<struct flat_specific *>(zu_calloc(1, sizeof(struct flat_specific), "flat_specific"));
    *dpp = fp;
    fp->magic = FLAT_MAGIC;
    // Set before the parse so that a colour in the parameters replaces the region's own; with
    // neither, the shader is white. Transparency starts at 0 because the record is zeroed.
    for (int k = 0; k < 3; k++) fp->color[k] = rp->reg_mater.ma_color_valid ? rp->reg_mater.ma_color[k] : 1.0;

    if (zu_struct_parse(matparm, flat_parse_tab, fp, nullptr) < 0) {
        flat_free(fp);
        *dpp = nullptr;
        return -1;
    }
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print(" Parameters:", flat_parse_tab, fp);
    return 1;
}

int flat_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    auto *fp = static_cast<struct flat_specific *>(dp);
    ZU_CK_MAGIC(fp, FLAT_MAGIC, "flat_specific");
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print("flat_render Parameters:", flat_parse_tab, fp);

    bool opaque = true;
    for (int k = 0; k < 3; k++) opaque = opaque && fabs(fp->transparency[k]) < 1e-77;
    // With nothing let through in any channel, the colour is final and no further ray is followed.
    if (opaque) {
        for (int k = 0; k < 3; k++) swp->sw_color[k] = fp->color[k];
        return 1;
    }
    swp->sw_transmit = 1.0;
    for (int k = 0; k < 3; k++) swp->sw_basecolor[k] = fp->transparency[k];
    rr_render(ap, pp, swp);
    // Must follow rr_render, since it adds to what that call leaves in sw_color. A transparency of
    // 0.25 with a colour of 0.8 adds 0.75 * 0.8 = 0.6.
    for (int k = 0; k < 3; k++) swp->sw_color[k] += (1.0 - fp->transparency[k]) * fp->color[k];
    return 1;
}

void flat_print(struct region *rp, void *dp) { zu_struct_print(rp->reg_name, flat_parse_tab, dp); }

}  // namespace

#define FL_O(m) offsetof(struct flat_specific, m)

extern "C" {
// The names color, rgb and bright all write the same field. An alpha of 1 means fully transparent
// here, because it is stored as transparency.
SH_EXPORT const struct zu_structparse flat_parse_tab[] = {
    {"%f", 3, "color", FL_O(color), three_value_hook, nullptr, nullptr},
    {"%f", 3, "rgb", FL_O(color), three_value_hook, nullptr, nullptr},
    {"%f", 1, "bright", FL_O(color), one_value_hook, nullptr, nullptr},
    {"%f", 3, "transparency", FL_O(transparency), three_value_hook, nullptr, nullptr},
    {"%f", 1, "alpha", FL_O(transparency), one_value_hook, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

SH_EXPORT struct mfuncs flat_mfuncs[] = {
    {MF_MAGIC, "flat", nullptr, MFI_HIT, 0, flat_setup, flat_render, flat_print, flat_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
