// The toon shader: the region's colour in four brightness bands by the angle to the first visible
// light, with black outlines.

#include <stddef.h>
#include <stdint.h>

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>

#include <shade/surface.h>

#include "shade_private.h"

namespace {

const struct zu_structparse toon_print_tab[] = {{"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// The shader has no parameters: every keyword given draws the parser's warning.
const struct zu_structparse toon_parse_tab[] = {
    {"%p", 1, "toon_print_tab", reinterpret_cast<size_t>(toon_print_tab), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

int toon_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
               struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "struct region");
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_log("toon_setup(%s)\n", rp->reg_name);

    auto *tp = static_cast<struct toon_specific *>(zu_calloc(1, sizeof(struct toon_specific), "toon_specific"));
    *dpp = tp;
    tp->magic = TOON_MAGIC;
    if (zu_struct_parse(matparm, toon_parse_tab, tp, nullptr) < 0) {
        *static_cast<char *>(static_cast<void *>(tp)) = 0;
        zu_free(tp, "toon_specific");
        *dpp = nullptr;
        return -1;
    }
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print(" Parameters:", toon_print_tab, tp);
    return 1;
}

// The band factor of the cosine between the normal and the light.
double band(double c) {
    if (c <= 0) return 0.0;
    if (c <= 0.5) return 0.5;
    if (c <= 0.8) return 0.8;
    return 1.0;
}

int toon_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    auto *tp = static_cast<struct toon_specific *>(dp);
    ZU_CK_MAGIC(tp, TOON_MAGIC, "toon_specific");
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print("toon_render Parameters:", toon_print_tab, tp);

    // A shadow ray's or a refraction's query for transmission only takes no lights: asking for
    // them here would shoot the same shadow ray again, without end.
    if (swp->sw_xmitonly) {
        if (swp->sw_xmitonly == 1 && (swp->sw_reflect > 0 || swp->sw_transmit > 0)) rr_render(ap, pp, swp);
        return 1;
    }

    const double *normal = swp->sw_hit.hit_normal;
    if (shade::dot(normal, ap->a_inv_dir) >= 0.8) {
        swp->sw_color[0] = swp->sw_color[1] = swp->sw_color[2] = 0;
        return 1;
    }

    light_obs(ap, swp, MFI_HIT);
    const int nlights = ap->a_rt_i->rti_light_count;
    for (int i = 0; i < nlights && i < SW_MAX_LIGHTS; i++) {
        if (!swp->sw_light_visible[i]) continue;
        const double f = band(shade::dot(normal, &swp->sw_light_dir[3 * i]));
        for (int k = 0; k < 3; k++) swp->sw_color[k] *= f;
        return 1;
    }

    swp->sw_color[0] = swp->sw_color[1] = swp->sw_color[2] = 0;
    if (swp->sw_reflect > 0 || swp->sw_transmit > 0) rr_render(ap, pp, swp);
    return 1;
}

void toon_print(struct region *rp, void *dp) { zu_struct_print(rp->reg_name, toon_print_tab, dp); }

void toon_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "toon_specific");
}

}  // namespace

extern "C" {
SH_EXPORT struct mfuncs toon_mfuncs[] = {
    {MF_MAGIC, "toon", nullptr, MFI_HIT | MFI_NORMAL, 0, toon_setup, toon_render, toon_print, toon_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
