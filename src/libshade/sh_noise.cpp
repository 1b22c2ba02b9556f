// The noise shaders: fractal turbulence and fBm noise in a shader space attached to the region
// darken or brighten the colour, tilt the normal, or both, or give a temperature (flash).

#include <cmath>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <tracer/application.h>
#include <tracer/raytrace.h>
#include <tracer/walk.h>
#include <zn/mat.h>
#include <zn/noise.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/struct.h>
#include <zu/units.h>

#include <shade/surface.h>

#include "shade_private.h"

// Runs nine named shaders through one setup and one render function. Setup turns the shader name
// into an index, parses the parameters, and prepares a matrix into shader space together with its
// inverse. Render evaluates the noise at the transformed hit point and uses the index to choose
// whether it scales the colour, tilts the normal through perturb_normal, does both, or also sets a
// temperature. The noise_specific record made by setup is only read while rendering, and
// reflection and transmission are handled after the noise has been applied.
#define NS_O(m) offsetof(struct noise_specific, m)

namespace {

// Converts the parsed value in place, so 90 becomes about 1.5708. Code that sets the angle
// directly, such as the default in noise_setup, must supply radians.
void deg_to_rad(const struct zu_structparse *sdp, const char *, void *base, const char *, void *) {
    auto *v = reinterpret_cast<double *>(static_cast<char *>(base) + sdp->offset);
    *v *= 0.017453292519943295;
}

// The position in this list is the shader_kind value that the switch in noise_render tests.
// Reordering or inserting a name means changing the case numbers, kKindCount and the rows of
// noise_mfuncs with it.
const char *const kKinds[] = {"gravel", "fbmbump", "turbump", "fbmcolor", "turcolor",
                              "grunge", "turcombo", "fbmcombo", "flash"};
constexpr int kKindCount = 9;

void unit_vector(double *v) { shade::unitize(v); }

void debug_vec(const char *label, const double *v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, v[0], v[1], v[2]);
}

}  // namespace

extern "C" {
// Holds one full name per parameter, so printing shows no field twice. The parse table refers to
// it and adds the short aliases.
SH_EXPORT const struct zu_structparse noise_print_tab[] = {
    {"%g", 1, "lacunarity", NS_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", NS_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "octaves", NS_O(octaves), nullptr, nullptr, nullptr},
    {"%f", 3, "delta", NS_O(delta), nullptr, nullptr, nullptr},
    {"%g", 1, "size", NS_O(size), zu_mm_cvt, nullptr, nullptr},
    {"%g", 1, "angle", NS_O(angle), deg_to_rad, nullptr, nullptr},
    {"%f", 3, "vscale", NS_O(vscale), nullptr, nullptr, nullptr},
    {"%g", 1, "min", NS_O(min), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};
}

namespace {

// The first row carries the address of noise_print_tab in the slot where other rows hold a field
// offset. Aliases such as l, o and vs write the same fields as the full names, and need the same
// conversion hook as the full name: a size or angle alias without it would store unconverted
// units.
const struct zu_structparse noise_parse_tab[] = {
    {"%p", 1, "noise_print_tab", reinterpret_cast<size_t>(noise_print_tab), nullptr, nullptr, nullptr},
    {"%g", 1, "lacunarity", NS_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "l", NS_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", NS_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "octaves", NS_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "o", NS_O(octaves), nullptr, nullptr, nullptr},
    {"%f", 3, "delta", NS_O(delta), nullptr, nullptr, nullptr},
    {"%f", 3, "d", NS_O(delta), nullptr, nullptr, nullptr},
    {"%g", 1, "size", NS_O(size), zu_mm_cvt, nullptr, nullptr},
    {"%g", 1, "s", NS_O(size), zu_mm_cvt, nullptr, nullptr},
    {"%g", 1, "angle", NS_O(angle), deg_to_rad, nullptr, nullptr},
    {"%g", 1, "ang", NS_O(angle), deg_to_rad, nullptr, nullptr},
    {"%g", 1, "a", NS_O(angle), deg_to_rad, nullptr, nullptr},
    {"%f", 3, "vscale", NS_O(vscale), nullptr, nullptr, nullptr},
    {"%f", 3, "vs", NS_O(vscale), nullptr, nullptr, nullptr},
    {"%f", 3, "v", NS_O(vscale), nullptr, nullptr, nullptr},
    {"%g", 1, "min", NS_O(min), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

void noise_print(struct region *rp, void *dp) { zu_struct_print(rp->reg_name, noise_print_tab, dp); }

void noise_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "noise_specific");
}

using NoiseFn = double (*)(const point_t, fastf_t, fastf_t, fastf_t);

// Tilts the hit normal by the differences of the noise at two points a step away from P across
// the surface.
void perturb_normal(const struct noise_specific *np, struct shadework *swp, const double *p, NoiseFn fn,
                    bool plus_one, double value) {
    // The caller passes the noise at P as value. Everything between the two matrix steps happens
    // in shader space, where p and the noise live, and the result overwrites the hit normal in
    // swp.
    const bool dbg = optical_debug & OPTICAL_DEBUG_SHADE;
    double *normal = swp->sw_hit.hit_normal;
    if (dbg) debug_vec("Model space Normal", normal);
    double ns[3];
    MAT4X3VEC(ns, np->m_to_sh, normal);
    // The matrix also scales by 1/size or 1/vscale, so the length has to be restored before the
    // normal is used to build directions.
    unit_vector(ns);
    if (dbg) debug_vec("Shader space Normal", ns);

    double u[3], w[3];
    // The vectors u and w span the plane perpendicular to the normal, giving two independent
    // directions in which to measure the slope of the noise.
    zn_vec_perp(u, ns);
    shade::cross(w, ns, u);
    double pu[3], pw[3];
    for (int k = 0; k < 3; k++) {
        pu[k] = p[k] + u[k] * np->step;
        pw[k] = p[k] + w[k] * np->step;
    }
    double a = fn(pu, np->h_val, np->lacunarity, np->octaves);
    double b = fn(pw, np->h_val, np->lacunarity, np->octaves);
    // Callers using fBm have already added 1 to value, so the samples need the same offset.
    // Without it each difference would be off by 1, which at the default angle is a false turn of
    // 90 degrees.
    if (plus_one) {
        a += 1.0;
        b += 1.0;
    }
    mat_t m1, m2;
    double n1[3], n2[3];
    // Turning about u moves the normal along w, hence the sample taken along w sets this angle,
    // and the one along u sets the next. With value 1.3, b 1.2 and the default angle the turn is
    // 0.157 radians, or 9 degrees; equal noise gives no turn.
    zn_mat_arb_rot(m1, p, u, np->angle * (value - b));
    MAT4X3VEC(n1, m1, ns);
    zn_mat_arb_rot(m2, p, w, np->angle * (value - a));
    MAT4X3VEC(n2, m2, n1);
    if (dbg) debug_vec("old normal", normal);
    // Back to model space, where the inverse matrix brings its own scale, so the normal is made
    // unit length again.
    MAT4X3VEC(normal, np->sh_to_m, n2);
    unit_vector(normal);
    if (dbg) debug_vec("new normal", normal);
}

}  // namespace

extern "C" {

// Serves every row of noise_mfuncs and tells them apart by mf_name alone. Returns 1 with the
// record in *dpp, or -1 with *dpp null.
SH_EXPORT int noise_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                          struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "struct region");
    if (optical_debug & OPTICAL_DEBUG_SHADE)
        zu_log("noise_setup(%s, %s) (%s)\n", rp->reg_name, zu_vls_addr(matparm),
               rp->reg_mater.ma_shader ? rp->reg_mater.ma_shader : "");

    auto *np = static_cast<struct noise_specific *>(zu_calloc(1, sizeof(struct noise_specific), "noise_specific"));
    *dpp = np;
    // Defaults go in before the parse so that omitted parameters keep them. The min field is not
    // set here and stays 0 from zu_calloc, so by default limited() in noise_render only cuts off
    // negative values.
    np->magic = NOISE_MAGIC;
    np->lacunarity = 2.1753974;
    np->h_val = 1.0;
    np->octaves = 4.0;
    np->size = 1.0;
    np->angle = M_PI_2;
    for (int k = 0; k < 3; k++) {
        np->vscale[k] = 1.0;
        np->delta[k] = 1000.0;
    }
    MAT_IDN(np->m_to_sh);
    MAT_IDN(np->sh_to_m);
    // On failure the registry binds the region anew, so the record is released here rather
    // than left behind.
    auto fail = [&]() {
        noise_free(np);
        *dpp = nullptr;
        return -1;
    };
    if (zu_struct_parse(matparm, noise_parse_tab, np, nullptr) < 0) return fail();

    // The value -1 stands for no match yet and also ends the loop at the first match. An unknown
    // name is logged and treated as gravel, so noise_render always gets an index of 0 to 8.
    np->shader_kind = -1;
    for (int i = 0; i < kKindCount && np->shader_kind < 0; i++)
        if (zu_strcmp(mfp->mf_name, kKinds[i]) == 0) np->shader_kind = i;
    if (np->shader_kind < 0) {
        zu_log("shader name \"%s\" not recognized, assuming \"%s\"\n", mfp->mf_name, kKinds[0]);
        np->shader_kind = 0;
    }

    // A region whose matrix cannot be found keeps the identity.
    mat_t r;
    MAT_IDN(r);
    (void)db_region_mat(r, rtip->rti_db, rp->reg_name);

    double scale[3];
    // A size of 1 counts as not given, and only then does vscale apply. Size 4 scales all axes by
    // 0.25 whatever vscale says; size 1 with vscale 2 1 1 gives 0.5 1 1.
    if (fabs(np->size - 1.0) >= 1e-77) {
        scale[0] = scale[1] = scale[2] = 1.0 / np->size;
    } else {
        for (int k = 0; k < 3; k++) scale[k] = 1.0 / np->vscale[k];
    }
    // A size or scale of 0 (or one without a value) has no shader space: the region falls back
    // instead of ending the program in the matrix inversion.
    for (double s : scale) {
        // Dividing by 0 yields infinity, caught by the first test; an infinite size yields 0,
        // caught by the second.
        if (!std::isfinite(s) || s == 0.0) {
            zu_log("noise_setup(%s): size and vscale must be finite and non-zero\n", rp->reg_name);
            return fail();
        }
    }
    mat_t s, t;
    MAT_IDN(s);
    s[0] = scale[0];
    s[5] = scale[1];
    s[10] = scale[2];
    MAT_IDN(t);
    MAT_DELTAS_VEC(t, np->delta);
    // Points pass through the region matrix, then the scale, then the offset. The delta is
    // therefore in shader units, and changing size does not alter it.
    zn_mat_mul3(np->m_to_sh, t, s, r);
    // A size near the largest number scales shader space to nothing as well.
    if (!zn_mat_inverse(np->sh_to_m, np->m_to_sh)) {
        zu_log("noise_setup(%s): size and vscale must be finite and non-zero\n", rp->reg_name);
        return fail();
    }
    // Computed after the parse because it depends on the final values. The defaults give 1 /
    // 2.1753974^4, about 0.045, as the sampling distance for perturb_normal; more octaves shorten
    // it to follow the finer detail.
    np->step = 1.0 / pow(np->lacunarity, np->octaves);

    if (optical_debug & OPTICAL_DEBUG_SHADE) {
        zu_struct_print(" Parameters:", noise_print_tab, np);
        zn_mat_print("m_to_sh", np->m_to_sh);
    }
    return 1;
}

SH_EXPORT int noise_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    auto *np = static_cast<const struct noise_specific *>(dp);
    ZU_CK_MAGIC(np, NOISE_MAGIC, "noise_specific");
    const bool dbg = optical_debug & OPTICAL_DEBUG_SHADE;
    if (dbg) zu_struct_print("noise_render Parameters:", noise_print_tab, np);

    double p[3];
    MAT4X3PNT(p, np->m_to_sh, swp->sw_hit.hit_point);
    const int kind = np->shader_kind;
    if (dbg) {
        const auto *mfp = static_cast<const struct mfuncs *>(pp->pt_regionp ? pp->pt_regionp->reg_mfuncs : nullptr);
        const double *h = swp->sw_hit.hit_point;
        zu_log("%s:%d noise_render(%s) model:(%g %g %g) shader:(%g %g %g)\n", __FILE__, __LINE__,
               kind >= 0 && kind < kKindCount ? kKinds[kind] : (mfp ? mfp->mf_name : ""), h[0], h[1], h[2],
               p[0], p[1], p[2]);
    }
    // Sets a floor and no ceiling: with min 0.3, noise of 0.1 becomes 0.3 while 1.4 passes
    // unchanged.
    auto limited = [np](double x) { return x < np->min ? np->min : x; };
    // Multiplies the colour already in swp, so factors above 1 brighten it and a factor of 0 gives
    // black.
    auto scale_color = [swp](double f) {
        for (int k = 0; k < 3; k++) swp->sw_color[k] *= f;
    };

    switch (kind) {
        // One noise value drives both effects, so the shading of the colour follows the same
        // pattern as the bumps.
        case 0: case 6: {  // gravel, turcombo
            const double v = limited(zn_noise_turb(p, np->h_val, np->lacunarity, np->octaves));
            scale_color(v);
            perturb_normal(np, swp, p, zn_noise_turb, false, v);
            break;
        }
        // Colour is left alone and min plays no part. The added 1.0 pairs with the true flag,
        // which makes perturb_normal shift its own samples equally.
        case 1: {  // fbmbump
            const double f = zn_noise_fbm(p, np->h_val, np->lacunarity, np->octaves);
            perturb_normal(np, swp, p, zn_noise_fbm, true, f + 1.0);
            break;
        }
        case 2: {  // turbump
            const double t = zn_noise_turb(p, np->h_val, np->lacunarity, np->octaves);
            perturb_normal(np, swp, p, zn_noise_turb, false, t);
            break;
        }
        // Adding 1 centres the factor on 1, so zero noise leaves the colour unchanged: 0.25
        // multiplies it by 1.25, and -0.4 by 0.6.
        case 3:  // fbmcolor
            scale_color(limited(zn_noise_fbm(p, np->h_val, np->lacunarity, np->octaves) + 1.0));
            break;
        case 4:  // turcolor
            scale_color(limited(zn_noise_turb(p, np->h_val, np->lacunarity, np->octaves)));
            break;
        case 5: case 7: {  // grunge, fbmcombo
            const double v = limited(zn_noise_fbm(p, np->h_val, np->lacunarity, np->octaves) + 1.0);
            scale_color(v);
            perturb_normal(np, swp, p, zn_noise_fbm, true, v);
            break;
        }
        // The noise is subtracted here, so high noise means darker and cooler. Noise of 0.25 gives
        // a factor of 0.75 and a temperature of 1500.
        case 8: {  // flash
            const double v = limited(1.0 - zn_noise_fbm(p, np->h_val, np->lacunarity, np->octaves));
            scale_color(v);
            swp->sw_temp = v * 2000.0;
            break;
        }
        default:
            break;
    }

    // Has to follow the switch, because rr_render receives swp and should work from the altered
    // colour and tilted normal. It is skipped for surfaces that neither reflect nor transmit.
    if (swp->sw_reflect > 0 || swp->sw_transmit > 0) rr_render(ap, pp, swp);
    return 1;
}

// All named rows share the same four callbacks, and the name is what selects the effect. Each must
// match an entry of kKinds, otherwise noise_setup falls back to gravel. The zeroed row closes the
// table.
SH_EXPORT struct mfuncs noise_mfuncs[] = {
    {MF_MAGIC, "gravel", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, noise_setup, noise_render, noise_print, noise_free},
    {MF_MAGIC, "fbmbump", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, noise_setup, noise_render, noise_print, noise_free},
    {MF_MAGIC, "turbump", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, noise_setup, noise_render, noise_print, noise_free},
    {MF_MAGIC, "fbmcolor", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, noise_setup, noise_render, noise_print, noise_free},
    {MF_MAGIC, "turcolor", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, noise_setup, noise_render, noise_print, noise_free},
    {MF_MAGIC, "grunge", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, noise_setup, noise_render, noise_print, noise_free},
    {MF_MAGIC, "turcombo", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, noise_setup, noise_render, noise_print, noise_free},
    {MF_MAGIC, "fbmcombo", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, noise_setup, noise_render, noise_print, noise_free},
    {MF_MAGIC, "flash", nullptr, MFI_HIT | MFI_UV | MFI_NORMAL, 0, noise_setup, noise_render, noise_print, noise_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
