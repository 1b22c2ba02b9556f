// The solid cloud and splat shaders for air regions: scloud marches through the region along the
// ray, absorbing by a density that follows turbulence noise, and lights the cloud by the lights
// visible from its entry point; tsplat makes the entry surface transparent by fractional Brownian
// motion noise.

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <tracer/fullpath.h>
#include <zn/mat.h>
#include <zn/noise.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/struct.h>

#include "shade_private.h"
#include "volume_private.h"

namespace {

// Two shaders work from one record here. scloud_setup fills it from the defaults and the parameter
// string and derives mtos, the matrix from model space to noise space; both render functions only
// read it. scloud_render carries the ends of a partition through mtos, samples noise between them
// and multiplies up the share of light that gets through, while tsplat_render takes a single
// sample at the hit point. The result goes into sw_transmit, which has to be set before rr_render
// follows the ray onward. Setup must have returned 1 before a render function gets the record.
struct scloud_specific {
    double lacunarity;
    double h_val;
    double octaves;
    double scale;       // uniform size of the pattern
    double vscale[3];   // per-axis size, used when scale is 1
    double delta[3];    // translation of shader space
    double max_d_p_mm;  // absorption per mm where the noise is 1
    double min_d_p_mm;  // absorption per mm where the noise is 0
    mat_t mtos;
    mat_t stom;
};

// scloud_setup copies this whole record, so a parameter left out keeps its value from here. The
// values are positional and must follow the member order of scloud_specific. Both matrices are
// identity only until setup has worked out the real ones.
const scloud_specific kDefaults = {2.1753974,
                                   1.0,
                                   4.0,
                                   1.0,
                                   {1, 1, 1},
                                   {1000, 1200, 2100},
                                   0.01,
                                   0.0,
                                   {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                   {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

#define SC_O(m) offsetof(scloud_specific, m)

// Used for printing: each setting has one entry here, while scloud_parse lists short and long
// names with the same offset and would show a value twice.
const struct zu_structparse scloud_pr[] = {
    {"%g", 1, "lacunarity", SC_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", SC_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "octaves", SC_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "scale", SC_O(scale), nullptr, nullptr, nullptr},
    {"%f", 3, "vscale", SC_O(vscale), nullptr, nullptr, nullptr},
    {"%f", 3, "delta", SC_O(delta), nullptr, nullptr, nullptr},
    {"%g", 1, "Max", SC_O(max_d_p_mm), nullptr, nullptr, nullptr},
    {"%g", 1, "min", SC_O(min_d_p_mm), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// The per-axis size is given only as vs.
const struct zu_structparse scloud_parse[] = {
    {"%g", 1, "lacunarity", SC_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", SC_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "octaves", SC_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "scale", SC_O(scale), nullptr, nullptr, nullptr},
    {"%f", 3, "delta", SC_O(delta), nullptr, nullptr, nullptr},
    {"%g", 1, "l", SC_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "M", SC_O(max_d_p_mm), nullptr, nullptr, nullptr},
    {"%g", 1, "Max", SC_O(max_d_p_mm), nullptr, nullptr, nullptr},
    {"%g", 1, "m", SC_O(min_d_p_mm), nullptr, nullptr, nullptr},
    {"%g", 1, "min", SC_O(min_d_p_mm), nullptr, nullptr, nullptr},
    {"%g", 1, "o", SC_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "s", SC_O(scale), nullptr, nullptr, nullptr},
    {"%f", 3, "vs", SC_O(vscale), nullptr, nullptr, nullptr},
    {"%f", 3, "d", SC_O(delta), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

bool trace() {
    return optical_debug & OPTICAL_DEBUG_SHADE;
}

// Serves both scloud and tsplat. Returns 1 with a ready record in *dpp, or -1 with the record
// freed and *dpp null, so that no stale pointer is left behind.
int scloud_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
                 struct rt_i *rtip) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *sc =
        static_cast<scloud_specific *>(zu_calloc(1, sizeof(scloud_specific), "scloud_specific"));
    *dpp = sc;
    if (rp->reg_aircode == 0) {
        zu_log("WARNING(%s): air shader '%s' applied to non-air region.\n%s\n", rp->reg_name,
               mfp->mf_name, " Set air flag with \"edcodes\" in kedra");
        zu_bomb("");
    }
    // The defaults must go in before the parse, which writes just the members named in the
    // parameter string; copied later they would wipe out the given values.
    memcpy(sc, &kDefaults, sizeof(scloud_specific));
    if (trace()) zu_log("scloud_setup\n");
    if (zu_struct_parse(matparm, scloud_parse, sc, nullptr) < 0) {
        // The region is bound to another shader next; the record would be lost with it.
        zu_free(sc, "scloud_specific");
        *dpp = nullptr;
        return -1;
    }
    if (trace()) zu_struct_print(rp->reg_name, scloud_parse, sc);

    // The region name is resolved as a database path because the matrices along that path place
    // the region in the model. The inverse takes model points back into region space, so the
    // pattern moves with the region.
    struct db_full_path path;
    db_full_path_init(&path);
    if (db_string_to_path(&path, rtip->rti_db, rp->reg_name)) zu_bomb("db_string_to_path() error");
    mat_t region_to_model, model_to_region;
    if (!db_path_to_mat(rtip->rti_db, &path, region_to_model, 0)) {
        db_free_full_path(&path);
        zu_bomb("db_path_to_mat() error");
    }
    db_free_full_path(&path);
    zn_mat_inv(model_to_region, region_to_model);

    mat_t scale, translate, tmp;
    MAT_IDN(scale);
    // No double other than 1 lies this close to 1, so the test asks whether scale is anything but
    // exactly 1; if so, vscale is ignored. Sizes are divided in: a scale of 10 gives a factor of
    // 0.1 and a pattern ten times larger.
    if (fabs(sc->scale - 1.0) >= 1e-77) {
        for (int k = 0; k < 3; k++) scale[5 * k] = 1.0 / sc->scale;
    } else {
        for (int k = 0; k < 3; k++) scale[5 * k] = 1.0 / sc->vscale[k];
    }
    MAT_IDN(translate);
    // Elements 3, 7 and 11 hold the translation, just as 5 * k above walks the diagonal 0, 5 and
    // 10.
    for (int k = 0; k < 3; k++) translate[4 * k + 3] = sc->delta[k];
    // The matrices apply from right to left: model to region, then scale, then delta. Delta is
    // therefore not divided by the scale: with a scale of 10 and the default delta, a region point
    // at x = 50 lands at 5 + 1000 = 1005.
    zn_mat_mul(tmp, scale, model_to_region);
    zn_mat_mul(sc->mtos, translate, tmp);
    // A shader space that cannot be inverted refuses the region instead of ending the program.
    if (!zn_mat_inverse(sc->stom, sc->mtos)) {
        zu_log("scloud_setup(%s): shader space cannot be inverted\n", rp->reg_name);
        zu_free(sc, "scloud_specific");
        *dpp = nullptr;
        return -1;
    }
    return 1;
}

void scloud_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, scloud_pr, dp);
}

// Accepts null, which is what *dpp holds after a refused setup. The matrices lie inside the
// record, so one release covers everything.
void scloud_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "scloud_specific");
}

void check_render(struct application *ap, const struct partition *pp) {
    // pp has to be checked before pt_regionp is read through it.
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp->pt_regionp, RT_REGION_MAGIC, "region");
}

// Steps of the march: the integer part of lacunarity^(octaves - 1) x 4, none below 1.
size_t march_steps(const scloud_specific *sc) {
    // With the defaults, 2.1753974 cubed is about 10.29, times 4 is 41.18, so the march takes 41
    // steps.
    const double want = pow(sc->lacunarity, sc->octaves - 1) * 4.0;
    // At most kMaxSteps, so that degenerate noise parameters cannot stall the render.
    constexpr size_t kMaxSteps = 1 << 12;
    // Written as a negation so that a NaN from pow ends here too; the next test catches infinity.
    // Casting either to size_t would be undefined.
    if (!(want >= 1.0)) return 0;
    if (want >= (double)kMaxSteps) return kMaxSteps;
    return (size_t)want;
}

int scloud_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                  void *dp) {
    check_render(ap, pp);
    const auto *sc = static_cast<const scloud_specific *>(dp);
    const double *pt = ap->a_ray.r_pt, *dir = ap->a_ray.r_dir;

    double m_in[3], m_out[3], in_pt[3], out_pt[3], v[3];
    // Both ends are found in model space and mapped afterwards, because hit_dist counts along the
    // model ray and not along its image in noise space.
    for (int k = 0; k < 3; k++) {
        m_in[k] = pt[k] + dir[k] * pp->pt_inhit->hit_dist;
        m_out[k] = pt[k] + dir[k] * pp->pt_outhit->hit_dist;
    }
    MAT4X3PNT(in_pt, sc->mtos, m_in);
    MAT4X3PNT(out_pt, sc->mtos, m_out);
    VSUB2(v, out_pt, in_pt);
    // The length must be taken before unitize reduces v to a direction. It is measured in noise
    // space, so with a scale of 10 a stretch of 500 in the model counts as 50.
    const double thickness = MAGNITUDE(v);
    const size_t steps = march_steps(sc);
    // With 0 steps this is not a finite number, but the loop then does not run and trans stays 1,
    // a wholly clear cloud.
    const double step_delta = thickness / (double)steps;
    if (trace()) zu_log("steps=%zu  delta=%g  thickness=%g\n", steps, step_delta, thickness);
    shade::unitize(v);

    double trans = 1.0;
    // Each sample is taken at the start of its step, so the last one lies one step short of the
    // exit point.
    for (size_t i = 0; i < steps; i++) {
        double p[3];
        for (int k = 0; k < 3; k++) p[k] = in_pt[k] + v[k] * (step_delta * (double)i);
        const double n =
            zn_noise_turb(p, sc->h_val, sc->lacunarity, shade::noise_octaves(sc->octaves));
        // A linear blend: with the default limits 0 and 0.01, a noise of 0.5 gives a density of
        // 0.005.
        const double density = sc->min_d_p_mm + (sc->max_d_p_mm - sc->min_d_p_mm) * n;
        // The product of the factors equals one exponential of the summed absorption: a constant
        // density of 0.01 over a thickness of 100 leaves exp(-1), about 0.37, whatever the number
        // of steps.
        trans *= exp(-density * step_delta);
    }
    swp->sw_transmit = trans;

    // When only the transmission is asked for, the value above is the whole answer, and lighting
    // and further rays are skipped.
    if (swp->sw_xmitonly == 0) {
        // Hit point and normal are filled in and flagged in sw_inputs before light_obs receives
        // them. The normal is the reversed ray direction, not that of the region's surface.
        swp->sw_hit.hit_dist = pp->pt_inhit->hit_dist;
        for (int k = 0; k < 3; k++) {
            swp->sw_hit.hit_point[k] = pt[k] + dir[k] * swp->sw_hit.hit_dist;
            swp->sw_hit.hit_normal[k] = -dir[k];
        }
        swp->sw_inputs |= MFI_HIT | MFI_NORMAL;
        light_obs(ap, swp, swp->sw_inputs);

        double light[3] = {0, 0, 0};
        const int nlights = ap->a_rt_i->rti_light_count;
        // The second bound limits the sum to SW_MAX_LIGHTS entries however many lights the model
        // has. A null entry adds nothing, and with no visible light at all the colour becomes
        // black.
        for (int i = 0; i < nlights && i < SW_MAX_LIGHTS; i++) {
            const struct light_specific *lp = swp->sw_light_visible[i];
            if (!lp) continue;
            for (int k = 0; k < 3; k++)
                light[k] += lp->lt_rgb[k] * swp->sw_light_intensity[3 * i + k];
        }
        for (int k = 0; k < 3; k++) swp->sw_color[k] *= light[k];
        if (trace()) pr_shadework("scloud: after light vis, before rr_render", swp);
        if (swp->sw_reflect > 0 || swp->sw_transmit > 0) rr_render(ap, pp, swp);
    }
    return 1;
}

int tsplat_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                  void *dp) {
    check_render(ap, pp);
    const auto *sc = static_cast<const scloud_specific *>(dp);
    double p[3];
    MAT4X3PNT(p, sc->mtos, swp->sw_hit.hit_point);
    double f = zn_noise_fbm(p, sc->h_val, sc->lacunarity, shade::noise_octaves(sc->octaves));
    // The negated test sends NaN to 0 along with negative noise. A noise of 0.3 gives a
    // transmission of 0.7; 0 or less leaves the spot fully clear, and 1 or more makes it opaque.
    if (!(f > 0.0)) f = 0.0;
    if (f > 1.0) f = 1.0;
    swp->sw_transmit = 1.0 - f;
    if (swp->sw_transmit > 0 || swp->sw_reflect > 0) rr_render(ap, pp, swp);
    return 1;
}

}  // namespace

extern "C" {
// Both shaders share setup, print and free, so tsplat takes the same parameters and is held to the
// same air region check. The entry with a null name ends the table.
struct mfuncs scloud_mfuncs[] = {{MF_MAGIC, "scloud", nullptr, MFI_HIT, MF_FLAG_PROCEDURAL,
                                  scloud_setup, scloud_render, scloud_print, scloud_free},
                                 {MF_MAGIC, "tsplat", nullptr, MFI_HIT, MF_FLAG_PROCEDURAL,
                                  scloud_setup, tsplat_render, scloud_print, scloud_free},
                                 {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
