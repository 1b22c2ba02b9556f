// The air family: airtest, air, fog, emist and tmist, volume shaders for regions that stand for a
// participating medium. Each works out how much light passes the region's stretch of the ray;
// air and fog then continue the ray behind the region.

#include <math.h>
#include <stddef.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/units.h>

#include "shade_private.h"

#define AIR_MAGIC 0x41697200u

namespace {

// One record holds the parameters of one region, whichever of the five shaders it uses. air_setup
// allocates and fills it, the render methods get it back as dp and only read it, and air_free
// releases it. magic has to stay the first member, because the check in checked() is given the
// bare record pointer.
struct air_specific {
    uint32_t magic;
    double dpm;    // optical density per millimetre
    double scale;  // height fall-off of the exponential mist, per millimetre
    double delta;  // height offset of the exponential mist, millimetres
};

// A density is given per metre and kept per millimetre.
void dpm_hook(const struct zu_structparse *, const char *, void *base, const char *, void *) {
    // A dpm of 100 in the parameter string is stored as 0.1. Only parsed values come through here:
    // the default set in air_setup is already per millimetre, so it equals a written dpm of 100.
    static_cast<air_specific *>(base)->dpm *= 0.001;
}

#define AIR_O(m) offsetof(air_specific, m)

// "s" is a second name for scale and "d" for delta; each pair writes the same field. Both names of
// the height offset go through zu_mm_cvt, while scale is stored as given. The row with the null
// name ends the table.
const struct zu_structparse air_parse[] = {
    {"%g", 1, "dpm", AIR_O(dpm), dpm_hook, nullptr, nullptr},
    {"%g", 1, "scale", AIR_O(scale), nullptr, nullptr, nullptr},
    {"%g", 1, "s", AIR_O(scale), nullptr, nullptr, nullptr},
    {"%g", 1, "delta", AIR_O(delta), zu_mm_cvt, nullptr, nullptr},
    {"%f", 1, "d", AIR_O(delta), zu_mm_cvt, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

bool trace() {
    return optical_debug & OPTICAL_DEBUG_SHADE;
}

// Returns 1 with the new record in *dpp, or -1 with *dpp null when the parameters don't parse.
int air_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *mfp,
              struct rt_i *rtip) {
    if (trace()) zu_log("air_setup\n");
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "region");

    auto *air = static_cast<air_specific *>(zu_calloc(1, sizeof(air_specific), "air_specific"));
    *dpp = air;
    // The defaults go in before the parse, because a parameter that is absent from the string
    // keeps the value written here.
    air->magic = AIR_MAGIC;
    air->dpm = 0.1;
    air->scale = 0.01;
    air->delta = 0.0;

    if (rp->reg_aircode == 0) {
        zu_log("WARNING(%s): air shader '%s' applied to non-air region.\n%s\n", rp->reg_name,
               mfp->mf_name, "  Set air flag with \"edcodes\" in kedra");
        zu_bomb("");
    }
    if (trace()) zu_log("\"%s\"\n", zu_vls_addr(matparm));
    if (zu_struct_parse(matparm, air_parse, air, nullptr) < 0) {
        // The region is bound to another shader next; the record would be lost with it.
        zu_free(air, "air_specific");
        *dpp = nullptr;
        return -1;
    }
    if (trace()) zu_struct_print(rp->reg_name, air_parse, air);
    return 1;
}

void air_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, air_parse, dp);
}

void air_free(void *cp) {
    if (trace()) zu_log("air_free(%s:%d)\n", __FILE__, __LINE__);
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "air_specific");
}

// Every render method calls this first, so the magic number is tested before dp is read as an
// air_specific.
const air_specific *checked(struct application *ap, const struct partition *pp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    ZU_CK_MAGIC(dp, AIR_MAGIC, "air_specific");
    return static_cast<const air_specific *>(dp);
}

// The length of the medium along the ray: from the start point when the ray starts inside.
double stretch(const struct partition *pp) {
    // A negative entry distance means that the ray starts inside the region. With in = -5 and out
    // = 20 the result is 20, the part ahead of the start; with in = 5 and out = 20 it is 15.
    const double in = pp->pt_inhit->hit_dist, out = pp->pt_outhit->hit_dist;
    return in < 0.0 ? out : out - in;
}

// Reports the parameters and hit distances when tracing is on, and leaves the shadework as it
// came.
int airtest_render(struct application *ap, const struct partition *pp, struct shadework *,
                   void *dp) {
    const air_specific *air = checked(ap, pp, dp);
    if (trace()) {
        zu_struct_print("air_specific", air_parse, air);
        zu_log("air in(%g) out%g)\n", pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist);
    }
    return 1;
}

int air_render(struct application *ap, const struct partition *pp, struct shadework *swp,
               void *dp) {
    const air_specific *air = checked(ap, pp, dp);
    if (trace()) {
        zu_struct_print("air_specific", air_parse, air);
        zu_log("air in(%g) out(%g) r_pt(%g %g %g)\n", pp->pt_inhit->hit_dist,
               pp->pt_outhit->hit_dist, ap->a_ray.r_pt[0], ap->a_ray.r_pt[1], ap->a_ray.r_pt[2]);
    }
    const double dist = stretch(pp);
    // The density is uniform, so the optical depth is length times density. A dpm of 0.5 is kept
    // as 0.0005; over 2000 mm tau is 1 and about 0.37 of the light passes.
    const double tau = dist * air->dpm;
    double transmit = exp(-tau);
    // A negative density makes tau negative and exp(-tau) greater than 1; the cap keeps the medium
    // from adding light.
    if (transmit > 1.0) transmit = 1.0;
    swp->sw_transmit = transmit;
    // sw_transmit must be set before this call, as it helps to decide whether the ray goes on. For
    // a very large tau exp() underflows to 0, and then only a reflecting surface still calls
    // rr_render.
    if (swp->sw_reflect > 0 || swp->sw_transmit > 0) rr_render(ap, pp, swp);
    if (trace()) zu_log("air o dist:%gmm tau:%g transmit:%g\n", dist, tau, swp->sw_transmit);
    return 1;
}

// Density falling off exponentially with height: dpm exp(-scale (z + delta)).
int emist_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                 void *dp) {
    const air_specific *air = checked(ap, pp, dp);
    const double *pt = ap->a_ray.r_pt, *dir = ap->a_ray.r_dir;
    const double in = pp->pt_inhit->hit_dist, out = pp->pt_outhit->hit_dist;
    const double dist = stretch(pp);
    // Height is the model's z coordinate, taken at the entry point, or at the ray's start when
    // that lies inside the region.
    const double z_in = in < 0.0 ? pt[2] : pt[2] + in * dir[2];
    const double a = (z_in + air->delta) * air->scale;
    double tau;
    // A level ray stays at one height, so its density is constant and the depth is simply density
    // times length. The separate case also keeps a zero dir[2] out of the division below.
    if (fabs(dir[2]) < 1e-77) {
        tau = air->dpm * dist * exp(-a);
    } else {
        const double z_out = pt[2] + out * dir[2];
        tau = (air->dpm * dist / dir[2]) * (exp(-a) - exp(-air->scale * (z_out + air->delta)));
    }
    double transmit = exp(-tau);
    if (transmit > 1.0) transmit = 1.0;
    swp->sw_transmit = transmit;
    if (trace()) zu_log("emist transmit = %g\n", swp->sw_transmit);
    return 1;
}

// The result is a constant of about 6e-19, whatever the length of the stretch or the parameters.
// It is tiny but still above 0.
int tmist_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                 void *dp) {
    (void)checked(ap, pp, dp);
    swp->sw_transmit = exp(-42.0);
    if (trace()) zu_log("tmist transmit = %g\n", swp->sw_transmit);
    return 1;
}

}  // namespace

extern "C" {
// The five rows differ only in name and render method, and "air" and "fog" share even that. The
// row with a zero magic and null name closes the table.
struct mfuncs air_mfuncs[] = {{MF_MAGIC, "airtest", nullptr, MFI_HIT, MF_FLAG_PROCEDURAL, air_setup,
                               airtest_render, air_print, air_free},
                              {MF_MAGIC, "air", nullptr, MFI_HIT, MF_FLAG_PROCEDURAL, air_setup,
                               air_render, air_print, air_free},
                              {MF_MAGIC, "fog", nullptr, MFI_HIT, MF_FLAG_PROCEDURAL, air_setup,
                               air_render, air_print, air_free},
                              {MF_MAGIC, "emist", nullptr, MFI_HIT, MF_FLAG_PROCEDURAL, air_setup,
                               emist_render, air_print, air_free},
                              {MF_MAGIC, "tmist", nullptr, MFI_HIT, MF_FLAG_PROCEDURAL, air_setup,
                               tmist_render, air_print, air_free},
                              {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
