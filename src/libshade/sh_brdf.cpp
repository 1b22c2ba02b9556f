// The brdf shader: ambient and diffuse light as the plastic shaders have them, and a highlight
// after an isotropic Gaussian distribution of micro-facet slopes of one roughness.

#include <math.h>
#include <stddef.h>

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>

#include <shade/surface.h>

#include "shade_private.h"

// Turns one parameter record into a shaded colour at each hit. Setup fills the record from
// defaults and the parameter string, then derives the squared roughness and the highlight divisor
// that rendering relies on, so a record must pass through setup first. Rendering copies the
// optical values into the shadework, replaces the incoming material colour by an ambient term,
// adds a diffuse part and a highlight for each visible light, and leaves reflection and
// transmission to rr_render at the end.
#define BR_O(m) offsetof(struct brdf_specific, m)

extern "C" {
// Long and short names share an offset, so either one sets the same field. rms_sq and denom have
// no row here because setup computes them from rms.
SH_EXPORT const struct zu_structparse brdf_parse[] = {
    {"%g", 1, "specular", BR_O(specular), nullptr, nullptr, nullptr},
    {"%g", 1, "sp", BR_O(specular), nullptr, nullptr, nullptr},
    {"%g", 1, "diffuse", BR_O(diffuse), nullptr, nullptr, nullptr},
    {"%g", 1, "di", BR_O(diffuse), nullptr, nullptr, nullptr},
    {"%g", 1, "rough", BR_O(rms), nullptr, nullptr, nullptr},
    {"%g", 1, "rms", BR_O(rms), nullptr, nullptr, nullptr},
    {"%g", 1, "transmit", BR_O(transmit), nullptr, nullptr, nullptr},
    {"%g", 1, "tr", BR_O(transmit), nullptr, nullptr, nullptr},
    {"%g", 1, "reflect", BR_O(reflect), nullptr, nullptr, nullptr},
    {"%g", 1, "re", BR_O(reflect), nullptr, nullptr, nullptr},
    {"%g", 1, "ri", BR_O(refrac_index), nullptr, nullptr, nullptr},
    {"%g", 1, "extinction_per_meter", BR_O(extinction), nullptr, nullptr, nullptr},
    {"%g", 1, "extinction", BR_O(extinction), nullptr, nullptr, nullptr},
    {"%g", 1, "ex", BR_O(extinction), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};
}

namespace {

void brdf_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "brdf_specific");
}

// Returns 1 on success. When the parameters do not parse it frees the record, clears the caller's
// pointer so that nothing refers to freed memory, and returns -1.
int brdf_setup(struct region *, struct zu_vls *matparm, void **dpp, const struct mfuncs *, struct rt_i *) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *bp = static_cast<struct brdf_specific *>(zu_calloc(1, sizeof(struct brdf_specific), "brdf_specific"));
    *dpp = bp;
    bp->magic = BRDF_MAGIC;
    bp->specular = 0.7;
    bp->diffuse = 0.3;
    bp->rms = 0.05;
    bp->refrac_index = 1.0;
    if (zu_struct_parse(matparm, brdf_parse, bp, nullptr) < 0) {
        brdf_free(bp);
        *dpp = nullptr;
        return -1;
    }
    // The derived values come after parsing so that a roughness given by the user counts. The
    // factor is 4 pi: the default rms of 0.05 gives rms_sq 0.0025 and denom about 0.0314.
    bp->rms_sq = bp->rms * bp->rms;
    bp->denom = bp->rms_sq * 12.566370614359172;
    return 1;
}

void brdf_print(struct region *rp, void *dp) { zu_struct_print(rp->reg_name, brdf_parse, dp); }

int brdf_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    auto *bp = static_cast<const struct brdf_specific *>(dp);
    if (!bp) zu_bomb("brdf_render: no brdf_specific\n");
    if (bp->magic != BRDF_MAGIC) zu_log("brdf_render: bad magic\n");
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print("brdf_render", brdf_parse, bp);

    // These must be stored before either call of rr_render, which gets them through the shadework.
    swp->sw_transmit = bp->transmit;
    swp->sw_reflect = bp->reflect;
    swp->sw_refract_index = bp->refrac_index;
    swp->sw_extinction = bp->extinction;
    // A ray that only asks for transmission needs no lighting, so the colour work below is
    // skipped.
    if (swp->sw_xmitonly) {
        if (swp->sw_reflect > 0 || swp->sw_transmit > 0) rr_render(ap, pp, swp);
        return 1;
    }

    // sw_color arrives as the material colour and becomes the running sum below, so the original
    // is kept for the diffuse terms.
    double matcolor[3];
    for (int k = 0; k < 3; k++) matcolor[k] = swp->sw_color[k];
    const double *normal = swp->sw_hit.hit_normal;
    const double *dir = ap->a_ray.r_dir;

    // The ray direction points towards the surface, so a normal facing the viewer gives a negative
    // product: a = -0.8 means cos_amb = 0.8. With a >= 0 the ambient term is zero and the light
    // loop adds no highlight, though diffuse light is still added.
    const double a = shade::dot(normal, dir);
    double cos_amb = -a;
    if (a >= 0) {
        swp->sw_color[0] = swp->sw_color[1] = swp->sw_color[2] = 0;
    } else {
        // Rounding of unit vectors may push the cosine slightly past 1; only an excess above
        // 0.00001 is logged and cut back to 1.
        if (a < -1.00001) {
            zu_log("cosAmb=1+%g (x%d, y%d, lvl%d)\n", -1 - a, ap->a_x, ap->a_y, ap->a_level);
            cos_amb = 1;
        }
        for (int k = 0; k < 3; k++) swp->sw_color[k] = matcolor[k] * cos_amb * AmbientIntensity;
    }

    const int nlights = ap->a_rt_i->rti_light_count;
    // The second bound keeps the index within SW_MAX_LIGHTS when the scene has more lights.
    // Directions and intensities are flat arrays with three values per light.
    for (int i = 0; i < nlights && i < SW_MAX_LIGHTS; i++) {
        const struct light_specific *lp = swp->sw_light_visible[i];
        if (!lp) continue;
        const double *to_light = &swp->sw_light_dir[3 * i];
        const double *intensity = &swp->sw_light_intensity[3 * i];
        double c = shade::dot(normal, to_light);
        if (c <= 0) continue;
        if (c > 1.00001) {
            zu_log("cosI=1+%g (x%d, y%d, lvl%d)\n", c - 1, ap->a_x, ap->a_y, ap->a_level);
            c = 1;
        }
        const double k_diffuse = c * lp->lt_fract * bp->diffuse;
        for (int k = 0; k < 3; k++) swp->sw_color[k] += k_diffuse * matcolor[k] * lp->lt_rgb[k] * intensity[k];

        // A normal that does not face the ray (cosAmb x c not positive) gets no highlight: the
        // square root below would have no value.
        if (fabs(bp->rms_sq) < 1e-77 || cos_amb * c <= 0) continue;
        double h[3];
        // Subtracting the ray direction adds the direction back to the viewer, so the unit vector
        // h lies halfway between light and viewer.
        for (int k = 0; k < 3; k++) h[k] = to_light[k] - dir[k];
        shade::unitize(h);
        const double nh = shade::dot(normal, h);
        if (nh <= 0 || nh * nh < 1e-77) continue;
        // The squared tangent of the angle between normal and h, taken from its cosine without
        // trigonometric calls: nh = 0.8 gives 0.36 / 0.64 = 0.5625.
        const double tan2 = (1 - nh * nh) / (nh * nh);
        // With light, viewer and normal aligned, lt_fract 1 and specular 0.7, a roughness of 0.5
        // gives 0.7 / 3.1416, about 0.22. The default roughness of 0.05 gives about 22, which the
        // next line cuts to 1. That limit applies per light, before its colour and intensity.
        double s = exp(-tan2 / bp->rms_sq) * bp->specular * lp->lt_fract / sqrt(cos_amb * c) / bp->denom;
        if (s > 1) s = 1;
        // The material colour is left out here, so the highlight has the colour of the light.
        for (int k = 0; k < 3; k++) swp->sw_color[k] += s * lp->lt_rgb[k] * intensity[k];
    }

    if (swp->sw_reflect > 0 || swp->sw_transmit > 0) rr_render(ap, pp, swp);
    return 1;
}

}  // namespace

extern "C" {
SH_EXPORT struct mfuncs brdf_mfuncs[] = {
    {MF_MAGIC, "brdf", nullptr, MFI_LIGHT | MFI_NORMAL, 0, brdf_setup, brdf_render, brdf_print, brdf_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
