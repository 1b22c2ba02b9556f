// The plastic family: default, phong, plastic, mirror and glass, a Phong surface with ambient,
// diffuse and specular light, emission, and reflection and transmission handed to rr_render.

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <tracer/functab.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/struct.h>

#include "shade_private.h"

#define PL_O(m) offsetof(struct phong_specific, m)

extern "C" {
// The long and short spellings share an offset, so "shine" and "sh" set the same field. The table
// serves both the parse in setup_with and the printing in phong_print and phong_render, so a new
// row takes effect in all of them. The row with the empty format ends it.
const struct zu_structparse phong_parse[] = {
    {"%d", 1, "shine", PL_O(shine), nullptr, nullptr, nullptr},
    {"%d", 1, "sh", PL_O(shine), nullptr, nullptr, nullptr},
    {"%g", 1, "specular", PL_O(wgt_specular), nullptr, nullptr, nullptr},
    {"%g", 1, "sp", PL_O(wgt_specular), nullptr, nullptr, nullptr},
    {"%g", 1, "diffuse", PL_O(wgt_diffuse), nullptr, nullptr, nullptr},
    {"%g", 1, "di", PL_O(wgt_diffuse), nullptr, nullptr, nullptr},
    {"%g", 1, "transmit", PL_O(transmit), nullptr, nullptr, nullptr},
    {"%g", 1, "tr", PL_O(transmit), nullptr, nullptr, nullptr},
    {"%g", 1, "reflect", PL_O(reflect), nullptr, nullptr, nullptr},
    {"%g", 1, "re", PL_O(reflect), nullptr, nullptr, nullptr},
    {"%g", 1, "ri", PL_O(refrac_index), nullptr, nullptr, nullptr},
    {"%g", 1, "extinction_per_meter", PL_O(extinction), nullptr, nullptr, nullptr},
    {"%g", 1, "extinction", PL_O(extinction), nullptr, nullptr, nullptr},
    {"%g", 1, "ex", PL_O(extinction), nullptr, nullptr, nullptr},
    {"%g", 3, "emission", PL_O(emission), nullptr, nullptr, nullptr},
    {"%g", 3, "em", PL_O(emission), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};
}

namespace {

// Starting values that differ between the shaders of this family. Emission and extinction are not
// among them: they start at 0 from zu_calloc in setup_with. The constants below are filled by
// position, so the member order matters.
struct Defaults {
    int shine;
    double specular, diffuse, transmit, reflect, refrac_index;
};

// With transmit and reflect both 0, phong_render does not reach rr_render unless the parameters
// raise one of them.
constexpr Defaults kPlastic = {10, 0.7, 0.3, 0.0, 0.0, 1.0};
constexpr Defaults kMirror = {4, 0.6, 0.4, 0.0, 0.75, 1.65};
constexpr Defaults kGlass = {4, 0.7, 0.3, 0.8, 0.1, 1.65};

void phong_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "phong_specific");
}

// Shared by the three setup functions. The defaults go in before the parse, so the region's text
// overrides just the values it names. Returns 1 on success; on a parse failure it returns -1 with
// the block freed and *dpp null, so no dangling pointer is left with the caller.
int setup_with(const Defaults &d, struct region *rp, struct zu_vls *matparm, void **dpp,
               const struct mfuncs *mfp) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *pp = static_cast<struct phong_specific *>(
        zu_calloc(1, sizeof(struct phong_specific), "phong_specific"));
    *dpp = pp;
    pp->magic = PL_MAGIC;
    pp->shine = d.shine;
    pp->wgt_specular = d.specular;
    pp->wgt_diffuse = d.diffuse;
    pp->transmit = d.transmit;
    pp->reflect = d.reflect;
    pp->refrac_index = d.refrac_index;
    // Kept because phong_render hands mfp->mf_inputs to light_obs.
    pp->mfp = mfp;
    if (zu_struct_parse(matparm, phong_parse, pp, nullptr) < 0) {
        phong_free(pp);
        *dpp = nullptr;
        return -1;
    }
    // Tested after the parse because the text may change the default: plastic with "tr 0.5" marks
    // the region, glass with "tr 0" does not. The flag is set here but not cleared.
    if (pp->transmit > 0) rp->reg_transmits = 1;
    return 1;
}

int plastic_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                  struct rt_i *) {
    return setup_with(kPlastic, rp, matparm, dpp, mfp);
}

int mirror_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                 struct rt_i *) {
    return setup_with(kMirror, rp, matparm, dpp, mfp);
}

int glass_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                struct rt_i *) {
    return setup_with(kGlass, rp, matparm, dpp, mfp);
}

void phong_print(struct region *rp, void *dp) { zu_struct_print(rp->reg_name, phong_parse, dp); }

void print_vec(const char *label, const double *v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, v[0], v[1], v[2]);
}

// Copies the optical values into swp, builds the surface's own colour in sw_color from ambient,
// emission, diffuse and specular parts, and calls rr_render last, when that colour is complete.
// The block in dp is only read.
int phong_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    auto *ps = static_cast<struct phong_specific *>(dp);
    if (!ps || ps->magic != PL_MAGIC) zu_bomb("phong_render: bad magic\n");
    if (!pp) zu_bomb("phong_render: bad partition\n");
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print("phong_render", phong_parse, ps);

    swp->sw_transmit = ps->transmit;
    swp->sw_reflect = ps->reflect;
    swp->sw_refract_index = ps->refrac_index;
    swp->sw_extinction = ps->extinction;
    // No surface colour is worked out for these calls. A value above 1 wants just the four optical
    // values set above; a value of 1 also runs rr_render when the surface reflects or transmits.
    if (swp->sw_xmitonly) {
        if (swp->sw_xmitonly > 1) return 1;
        if (swp->sw_reflect > 0 || swp->sw_transmit > 0) {
            if (optical_debug & OPTICAL_DEBUG_SHADE) zu_log("calling rr_render from phong, sw_xmitonly\n");
            rr_render(ap, pp, swp);
        }
        return 1;
    }

    // The material colour has to be saved first, since sw_color is overwritten below and then used
    // as the running sum.
    double matcolor[3];
    for (int k = 0; k < 3; k++) matcolor[k] = swp->sw_color[k];
    const double *normal = swp->sw_hit.hit_normal;
    const double *dir = ap->a_ray.r_dir;
    const int lvl = ap->a_level;

    // Shows the irradiance estimate alone, cut to 1 per channel, in place of the shading. Without
    // PM_Activated the colour stays as it came in.
    if (PM_Visualize) {
        if (PM_Activated) {
            IrradianceEstimate(ap, swp->sw_color, swp->sw_hit.hit_point, normal);
            for (int k = 0; k < 3; k++)
                if (swp->sw_color[k] > 1) swp->sw_color[k] = 1;
        }
    } else {
        // Ambient light.
        double cos_amb = shade::dot(dir, normal);
        // The ray runs towards the surface, so a normal facing the viewer gives a negative cosine.
        // Direction (0, 0, -1) on normal (0, 0, 1) gives -1, turned below into the full ambient
        // weight 1; a normal facing away gets no ambient light.
        if (cos_amb >= 0) {
            swp->sw_color[0] = swp->sw_color[1] = swp->sw_color[2] = 0;
        } else {
            // A cosine beyond -1 by more than rounding means that a vector is not of unit length.
            // It is logged and held at 1 so that the pixel does not become too bright.
            if (cos_amb < -1.00001) {
                const struct soltab *stp = pp->pt_inseg ? pp->pt_inseg->seg_stp : nullptr;
                zu_log("cosAmb=1+%g %s surfno=%d (x%d, y%d, lvl%d)\n", -1 - cos_amb,
                       stp && stp->st_dp ? stp->st_dp->d_namep : "", swp->sw_hit.hit_surfno,
                       ap->a_x, ap->a_y, lvl);
                print_vec(" normal", normal);
                print_vec(" r_dir ", dir);
                cos_amb = 1;
            } else {
                cos_amb = -cos_amb;
            }
            for (int k = 0; k < 3; k++) swp->sw_color[k] = matcolor[k] * cos_amb * AmbientIntensity;
        }
        // Added unscaled by the material colour, and also where the ambient part is 0.
        for (int k = 0; k < 3; k++) swp->sw_color[k] += ps->emission[k];

        light_obs(ap, swp, ps->mfp->mf_inputs);

        // Diffuse and specular light of every visible light.
        const int nlights = ap->a_rt_i->rti_light_count;
        // The second bound keeps the index inside the swp light arrays when the scene has more
        // lights than SW_MAX_LIGHTS. A null entry is a light that adds nothing here.
        for (int i = 0; i < nlights && i < SW_MAX_LIGHTS; i++) {
            const struct light_specific *lp = swp->sw_light_visible[i];
            if (!lp) continue;
            // Directions and intensities are packed three values to a light: light 2 uses elements
            // 6 to 8.
            const double *to_light = &swp->sw_light_dir[3 * i];
            const double *intensity = &swp->sw_light_intensity[3 * i];
            const double fract = swp->sw_light_fraction[i];
            if (optical_debug & OPTICAL_DEBUG_LIGHT)
                zu_log("phong_render light=%s lightfract=%g\n", lp->lt_name, fract);
            double cos_i = shade::dot(normal, to_light);
            if (cos_i > 0) {
                if (cos_i > 1.00001) {
                    zu_log("cosI=1+%g (x%d, y%d, lvl%d)\n", cos_i - 1, ap->a_x, ap->a_y, lvl);
                    cos_i = 1;
                }
                double refl;
                if (PM_Activated) {
                    double d[3];
                    for (int k = 0; k < 3; k++)
                        d[k] = (ap->a_ray.r_pt[k] + dir[k] * pp->pt_inhit->hit_dist - lp->lt_pos[k]) / 1000;
                    const double dist = sqrt(shade::dot(d, d));
                    // Falls off with distance. A light 3000 units from the hit gives dist 3 and a
                    // divisor of 3 + 0.1 + 0.09 = 3.19. The 0.1 keeps the divisor above 0 when the
                    // hit lies at the light.
                    refl = lp->lt_bright * fract * cos_i * ps->wgt_diffuse / (dist + 0.1 + 0.01 * dist * dist);
                } else {
                    refl = lp->lt_fract * cos_i * ps->wgt_diffuse * fract;
                }
                for (int k = 0; k < 3; k++)
                    swp->sw_color[k] += matcolor[k] * lp->lt_rgb[k] * intensity[k] * refl;
            }
            double reflected[3];
            // Mirrors the light direction about the normal. Where the result runs against the
            // viewing ray, its dot product with dir is negative and the viewer sees a highlight.
            for (int k = 0; k < 3; k++) reflected[k] = 2 * cos_i * normal[k] - to_light[k];
            double cos_s = shade::dot(reflected, dir);
            if (cos_s < 0) {
                if (cos_s < -1.00001) {
                    zu_log("cosS=1+%g (x%d, y%d, lvl%d)\n", -1 - cos_s, ap->a_x, ap->a_y, lvl);
                    cos_s = 1;
                } else {
                    cos_s = -cos_s;
                }
                const double h = cos_s * ps->wgt_specular * fract * lp->lt_fract /
                                 (cos_s + ps->shine - ps->shine * cos_s);
                // The highlight takes the light's colour; matcolor plays no part in it.
                for (int k = 0; k < 3; k++) swp->sw_color[k] += lp->lt_rgb[k] * intensity[k] * h;
            }
        }

        // Adds the indirect light to the direct light summed above. The cut to 1 belongs to this
        // branch, so without PM_Activated a channel may leave the sum above 1.
        if (PM_Activated) {
            double irrad[3] = {0, 0, 0};
            IrradianceEstimate(ap, irrad, swp->sw_hit.hit_point, normal);
            for (int k = 0; k < 3; k++) {
                swp->sw_color[k] += matcolor[k] * irrad[k];
                if (swp->sw_color[k] > 1) swp->sw_color[k] = 1;
            }
        }
    }

    if (swp->sw_reflect > 0 || swp->sw_transmit > 0) rr_render(ap, pp, swp);
    return 1;
}

}  // namespace

extern "C" {
// The first three names are the same shader; mirror and glass differ from them only in the
// defaults their setup function picks. The zero entry ends the table.
SH_EXPORT struct mfuncs phg_mfuncs[] = {
    {MF_MAGIC, "default", nullptr, MFI_NORMAL, 0, plastic_setup, phong_render, phong_print, phong_free},
    {MF_MAGIC, "phong", nullptr, MFI_NORMAL, 0, plastic_setup, phong_render, phong_print, phong_free},
    {MF_MAGIC, "plastic", nullptr, MFI_NORMAL, 0, plastic_setup, phong_render, phong_print, phong_free},
    {MF_MAGIC, "mirror", nullptr, MFI_NORMAL, 0, mirror_setup, phong_render, phong_print, phong_free},
    {MF_MAGIC, "glass", nullptr, MFI_NORMAL, 0, glass_setup, phong_render, phong_print, phong_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
