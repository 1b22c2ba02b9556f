// The Cook-Torrance shaders cook, cmirror and cglass: a diffuse term and a highlight of a
// Beckmann distribution of micro-facet slopes with a Fresnel reflectance per channel; the
// Fresnel share at the viewing angle is reflected by the recursion.

#include <math.h>
#include <stddef.h>
#include <stdio.h>

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>

#include <shade/surface.h>

#include "shade_private.h"

// Splits light at a surface by Fresnel's equations and adds lit colour on top. Three thin setup
// functions pass different defaults to one common routine, and the shaders share everything after
// that. Two kinds of refractive index are in play: the single refrac_index decides at render time
// how much the recursion reflects and transmits, while the per-channel n, fixed in setup, tints
// the highlights. Setup also derives m2, which the highlight divides by, so it must run before
// rendering.
#define CK_O(m) offsetof(struct cook_specific, m)

extern "C" {
// n and m2 cannot be given as parameters. Setting ri changes refrac_index alone; the per-channel n
// keeps the value setup gave it.
SH_EXPORT const struct zu_structparse cook_parse[] = {
    {"%g", 1, "m", CK_O(m), nullptr, nullptr, nullptr},
    {"%g", 1, "specular", CK_O(specular), nullptr, nullptr, nullptr},
    {"%g", 1, "sp", CK_O(specular), nullptr, nullptr, nullptr},
    {"%g", 1, "diffuse", CK_O(diffuse), nullptr, nullptr, nullptr},
    {"%g", 1, "di", CK_O(diffuse), nullptr, nullptr, nullptr},
    {"%g", 1, "transmit", CK_O(transmit), nullptr, nullptr, nullptr},
    {"%g", 1, "tr", CK_O(transmit), nullptr, nullptr, nullptr},
    {"%g", 1, "reflect", CK_O(reflect), nullptr, nullptr, nullptr},
    {"%g", 1, "re", CK_O(reflect), nullptr, nullptr, nullptr},
    {"%g", 1, "ri", CK_O(refrac_index), nullptr, nullptr, nullptr},
    {"%g", 1, "extinction", CK_O(extinction), nullptr, nullptr, nullptr},
    {"%g", 1, "ex", CK_O(extinction), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// Reflectance of unpolarised light for index n. c is the cosine between the direction of travel
// and the normal, negative when the two oppose each other. Head on, with c = -1 and n = 1.65, g is
// 1.65, a is 0.245 and b is 1, so the result is about 0.06.
SH_EXPORT double fresnel(double c, double n) {
    if (n < 1.0) {
        fprintf(stderr, "fresnel: can't handle n < 1.0\n");
        return 0.0;
    }
    // Grazing and back-facing directions count as total reflection. Returning here also keeps g +
    // k above zero, which for n = 1 and c = 0 would be 0 and leave the division without a value.
    if (c > -1.0e-10) return 1.0;
    const double k = -c;
    // With n at least 1 the argument is never below c * c, so the root is real.
    const double g = sqrt(n * n + c * c - 1.0);
    const double a = (g - k) / (g + k);
    const double b = (k * (g + k) - 1.0) / (k * (g - k) + 1.0);
    return 0.5 * a * a * (1.0 + b * b);
}
}

namespace {

struct Defaults {
    double m, specular, diffuse, transmit, reflect, refrac_index, n;  // n < 0: from the colour
};

// The index of 1 makes fresnel return 0 for a ray that meets the front of the surface, so cook by
// default reflects nothing there.
constexpr Defaults kCook = {0.2, 0.7, 0.3, 0.0, 0.0, 1.0, -1.0};
// The last value is the index that the colour formula in setup_with gives for a channel of 0.75: r
// = sqrt(0.7425), about 0.862, and 1.862 / 0.138 is about 13.46.
constexpr Defaults kMirror = {0.2, 0.6, 0.4, 0.0, 0.75, 1.65, 13.459684636743335};
constexpr Defaults kGlass = {0.2, 0.7, 0.3, 0.8, 0.1, 1.65, 1.65};

void cook_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "cook_specific");
}

// Fills a new record from d, lets the parameters override it, then derives what depends on them. A
// parse failure frees the record, clears *dpp and returns -1.
int setup_with(const Defaults &d, struct region *rp, struct zu_vls *matparm, void **dpp) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *cp = static_cast<struct cook_specific *>(zu_calloc(1, sizeof(struct cook_specific), "cook_specific"));
    *dpp = cp;
    cp->m = d.m;
    cp->specular = d.specular;
    cp->diffuse = d.diffuse;
    cp->transmit = d.transmit;
    cp->reflect = d.reflect;
    cp->refrac_index = d.refrac_index;
    for (int k = 0; k < 3; k++) {
        if (d.n >= 0) {
            cp->n[k] = d.n;
        } else {
            // The colour taken as the reflectance at normal incidence.
            const double r = sqrt(rp->reg_mater.ma_color[k] * 0.99);
            // Solves R = ((n - 1) / (n + 1))^2 for n. The factor 0.99 keeps r below 1, so a full
            // channel gives an index of about 398 instead of a division by zero. A black channel
            // gives n = 1, which reflects nothing head on.
            cp->n[k] = (1.0 + r) / (1.0 - r);
        }
    }
    if (zu_struct_parse(matparm, cook_parse, cp, nullptr) < 0) {
        cook_free(cp);
        *dpp = nullptr;
        return -1;
    }
    // The floor keeps the exponent in the highlight from dividing by zero when m is 0. The default
    // m of 0.2 gives 0.04.
    cp->m2 = cp->m < 0.001 ? 0.0001 : cp->m * cp->m;
    // Tested after parsing so that a user's transmit value counts. The mark goes on the region
    // itself, outside this record.
    if (cp->transmit > 0) rp->reg_transmits = 1;
    return 1;
}

int cook_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *, struct rt_i *) {
    return setup_with(kCook, rp, matparm, dpp);
}

int cmirror_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *, struct rt_i *) {
    return setup_with(kMirror, rp, matparm, dpp);
}

int cglass_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *, struct rt_i *) {
    return setup_with(kGlass, rp, matparm, dpp);
}

void cook_print(struct region *rp, void *dp) { zu_struct_print(rp->reg_name, cook_parse, dp); }

int cook_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    auto *cp = static_cast<const struct cook_specific *>(dp);
    if (!cp) zu_bomb("cook_render: no cook_specific\n");
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print("cook_render", cook_parse, cp);

    const double *normal = swp->sw_hit.hit_normal;
    const double *dir = ap->a_ray.r_dir;
    // The sum of both parameters is the share of light passed to the recursion, held within 0 to
    // 1. Fresnel's value then takes the reflected part and the rest is transmitted: cglass seen
    // head on has t = 0.9 and f of about 0.06, which leaves about 0.84.
    double t = cp->transmit + cp->reflect;
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    const double n_dot_d = shade::dot(normal, dir);
    const double f = fresnel(n_dot_d, cp->refrac_index);
    swp->sw_reflect = f;
    swp->sw_transmit = t - f;
    swp->sw_refract_index = cp->refrac_index;
    swp->sw_extinction = cp->extinction;
    if (swp->sw_xmitonly) {
        if (swp->sw_reflect > 0 || swp->sw_transmit > 0) rr_render(ap, pp, swp);
        return 1;
    }

    double matcolor[3];
    // Keeps the material colour for the diffuse terms while sw_color restarts as the ambient part
    // of the sum.
    for (int k = 0; k < 3; k++) {
        matcolor[k] = swp->sw_color[k];
        swp->sw_color[k] = matcolor[k] * AmbientIntensity;
    }
    if (n_dot_d > 0) zu_log("cook: N.E < 0\n");
    const double e = -n_dot_d;

    const int nlights = ap->a_rt_i->rti_light_count;
    for (int i = 0; i < nlights && i < SW_MAX_LIGHTS; i++) {
        const struct light_specific *lp = swp->sw_light_visible[i];
        if (!lp) continue;
        const double *to_light = &swp->sw_light_dir[3 * i];
        const double *intensity = &swp->sw_light_intensity[3 * i];
        const double c = shade::dot(normal, to_light);
        if (c < 0) continue;

        double h[3];
        for (int k = 0; k < 3; k++) h[k] = to_light[k] - dir[k];
        shade::unitize(h);
        double cos_delta = shade::dot(normal, h);
        // Rounding can carry the product of two unit vectors just past 1, where acos has no value.
        if (cos_delta > 1) cos_delta = 1;
        if (cos_delta < -1) cos_delta = -1;
        const double delta = acos(cos_delta);
        const double cd = cos(delta);
        const double q = cd * cd * cd * cd;
        double slope = 0;
        // q is the fourth power of the cosine. For facets tilted almost 90 degrees, with a cosine
        // below about 0.00001, the slope stays 0 and the division by a vanishing q is avoided.
        if (q >= 1e-20) {
            const double tn = tan(delta);
            // The Beckmann term: a facet along h gives 1, and with m2 = 0.04 a tangent of 0.2
            // gives exp(-1) times 1.0816, about 0.40.
            slope = exp(-tn * tn / cp->m2) / q;
        }
        // Negative when h faces the viewer, which is the sign fresnel expects of its first
        // argument.
        const double d_dot_h = shade::dot(dir, h);

        const double k_diffuse = c * cp->diffuse * lp->lt_fract;
        const double w = slope / e * cp->specular * lp->lt_fract;
        for (int k = 0; k < 3; k++) {
            // Evaluated per channel with that channel's index, so the highlight takes on the tint
            // of the material although matcolor is not used in it.
            const double fch = fresnel(d_dot_h, cp->n[k]);
            swp->sw_color[k] += k_diffuse * matcolor[k] * lp->lt_rgb[k] * intensity[k];
            swp->sw_color[k] += w * fch * lp->lt_rgb[k] * intensity[k];
        }
    }

    if (swp->sw_reflect > 0 || swp->sw_transmit > 0) rr_render(ap, pp, swp);
    return 1;
}

}  // namespace

extern "C" {
// The rows differ only in name and setup function; the defaults stored in the record make the one
// render function behave as three shaders.
SH_EXPORT struct mfuncs cook_mfuncs[] = {
    {MF_MAGIC, "cook", nullptr, MFI_LIGHT | MFI_NORMAL, 0, cook_setup, cook_render, cook_print, cook_free},
    {MF_MAGIC, "cmirror", nullptr, MFI_LIGHT | MFI_NORMAL, 0, cmirror_setup, cook_render, cook_print, cook_free},
    {MF_MAGIC, "cglass", nullptr, MFI_LIGHT | MFI_NORMAL, 0, cglass_setup, cook_render, cook_print, cook_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
