// The camouflage and marble shaders: solid textures of fractal noise in a noise space fixed to
// the region; camo picks one of three colours by thresholds on fBm noise, marble blends a vein
// colour into the region's colour by a sine of turbulence.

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
#include <zu/units.h>

#include <shade/surface.h>

#include "shade_private.h"

// Maps a hit point into noise space and turns the noise value there into a colour. Both shaders
// share one record type, one setup routine, the release function and the checks at the start of
// rendering; they differ in their defaults and in the last step from noise to colour. Setup
// combines the region's matrix, the scale and the offset into a single transform, so rendering
// needs only one matrix application per hit. Camo replaces the incoming colour, while marble mixes
// it with a colour from the record.
#define CM_O(m) offsetof(struct camo_specific, m)

namespace {

// A colour with a value above 1 was given in 0..255.
void color_hook(const struct zu_structparse *sdp, const char *, void *base, const char *, void *) {
    auto *v = reinterpret_cast<double *>(static_cast<char *>(base) + sdp->offset);
    bool over = false;
    // One value above 1 is enough to rescale the whole triple: 255 0 0 becomes 1 0 0. A triple
    // such as 1 1 1 has no value above 1 and is kept as it stands.
    for (size_t i = 0; i < sdp->sp_count; i++) over = over || v[i] > 1.0;
    if (over)
        for (size_t i = 0; i < sdp->sp_count; i++) v[i] /= 255.0;
}

}  // namespace

extern "C" {
// Holds one row per field, for printing. The parameter string is read with camo_parse instead,
// where thresh1 and color1 are called t1 and c1.
SH_EXPORT const struct zu_structparse camo_print_tab[] = {
    {"%g", 1, "lacunarity", CM_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", CM_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "octaves", CM_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "size", CM_O(size), zu_mm_cvt, nullptr, nullptr},
    {"%f", 3, "vscale", CM_O(vscale), nullptr, nullptr, nullptr},
    {"%g", 1, "thresh1", CM_O(t1), nullptr, nullptr, nullptr},
    {"%g", 1, "thresh2", CM_O(t2), nullptr, nullptr, nullptr},
    {"%f", 3, "color1", CM_O(c1), color_hook, nullptr, nullptr},
    {"%f", 3, "color2", CM_O(c2), color_hook, nullptr, nullptr},
    {"%f", 3, "color3", CM_O(c3), color_hook, nullptr, nullptr},
    {"%f", 3, "delta", CM_O(delta), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// Several names may lead to one field, as with size and s, and they carry the same hook so that
// the conversion does not depend on the spelling.
SH_EXPORT const struct zu_structparse camo_parse[] = {
    {"%g", 1, "lacunarity", CM_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "l", CM_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", CM_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "octaves", CM_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "o", CM_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "t1", CM_O(t1), nullptr, nullptr, nullptr},
    {"%g", 1, "t2", CM_O(t2), nullptr, nullptr, nullptr},
    {"%g", 1, "size", CM_O(size), zu_mm_cvt, nullptr, nullptr},
    {"%g", 1, "s", CM_O(size), zu_mm_cvt, nullptr, nullptr},
    {"%f", 3, "vscale", CM_O(vscale), nullptr, nullptr, nullptr},
    {"%f", 3, "vs", CM_O(vscale), nullptr, nullptr, nullptr},
    {"%f", 3, "v", CM_O(vscale), nullptr, nullptr, nullptr},
    {"%f", 3, "c1", CM_O(c1), color_hook, nullptr, nullptr},
    {"%f", 3, "c2", CM_O(c2), color_hook, nullptr, nullptr},
    {"%f", 3, "c3", CM_O(c3), color_hook, nullptr, nullptr},
    {"%f", 3, "delta", CM_O(delta), nullptr, nullptr, nullptr},
    {"%f", 3, "d", CM_O(delta), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};
}

namespace {

// Builds a complete record, magic number included, so that setup can copy it whole. The arguments
// are what differs between the two shaders; c3 is the same dark grey for both. The transform is
// the identity until setup computes the real one.
struct camo_specific make_defaults(double vscale, double t1, double t2, const double (&c1)[3], const double (&c2)[3]) {
    struct camo_specific d{};
    d.magic = CAMO_MAGIC;
    d.lacunarity = 2.1753974;
    d.h_val = 1.0;
    d.octaves = 4.0;
    d.size = 1.0;
    d.t1 = t1;
    d.t2 = t2;
    for (int k = 0; k < 3; k++) {
        d.vscale[k] = vscale;
        d.delta[k] = 1000.0;
        d.c1[k] = c1[k];
        d.c2[k] = c2[k];
        d.c3[k] = 0.15;
    }
    MAT_IDN(d.xform);
    return d;
}

const struct camo_specific kCamoDefaults = make_defaults(0.0125, -0.25, 0.25, {0.38, 0.29, 0.16}, {0.1, 0.3, 0.04});
// marble_render reads only c2 of the colours and neither threshold, so the other values given here
// do not affect its picture.
const struct camo_specific kMarbleDefaults = make_defaults(1.0, 0.25, 0.5, {0.8, 0.2, 0.16}, {0.9, 0.9, 0.8});

void camo_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "camo_specific");
}

// Common setup for both shaders, with the defaults passed in by the thin wrappers below. It
// returns 1 with *dpp owning the new record, or -1 with *dpp null after a parse failure.
int setup(struct region *rp, struct zu_vls *matparm, void **dpp, struct rt_i *rtip, const char *title,
          const struct camo_specific &defaults) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "struct region");
    auto *cp = static_cast<struct camo_specific *>(zu_calloc(1, sizeof(struct camo_specific), "camo_specific"));
    *dpp = cp;
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_log("%s'%s'\n", title, zu_vls_addr(matparm));
    *cp = defaults;
    // The registry binds the region anew after a failure, so the record is released here.
    if (zu_struct_parse(matparm, camo_parse, cp, nullptr) < 0) {
        camo_free(cp);
        *dpp = nullptr;
        return -1;
    }

    // A region whose matrix cannot be found keeps the identity.
    mat_t m_to_r, s, t, tmp;
    MAT_IDN(m_to_r);
    (void)db_region_mat(m_to_r, rtip->rti_db, rp->reg_name);
    MAT_IDN(s);
    // A size of 1 counts as not given, and then the vscale values apply per axis; any other size
    // replaces them on every axis. The camo default of 0.0125 gives a factor of 80, while a size
    // of 50 gives 0.02. Index 5 * k walks the diagonal of the 4x4 matrix.
    if (std::fabs(cp->size - 1.0) < 1e-77) {
        for (int k = 0; k < 3; k++) s[5 * k] = 1.0 / cp->vscale[k];
    } else {
        s[0] = s[5] = s[10] = 1.0 / cp->size;
    }
    // The order matters: a point goes first into the region's space, then is scaled, and only then
    // shifted by delta. The offset is therefore in noise units and does not change with size or
    // vscale.
    zn_mat_mul(tmp, s, m_to_r);
    MAT_IDN(t);
    MAT_DELTAS_VEC(t, cp->delta);
    zn_mat_mul(cp->xform, t, tmp);

    if (optical_debug & OPTICAL_DEBUG_SHADE) {
        zu_struct_print(rp->reg_name, camo_print_tab, cp);
        zn_mat_print("xform", cp->xform);
    }
    return 1;
}

int camo_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *, struct rt_i *rtip) {
    return setup(rp, matparm, dpp, rtip, "camouflage parameters = ", kCamoDefaults);
}

int marble_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *, struct rt_i *rtip) {
    return setup(rp, matparm, dpp, rtip, "marble parameters = ", kMarbleDefaults);
}

void camo_print(struct region *rp, void *dp) { zu_struct_print(rp->reg_name, camo_print_tab, dp); }

// Shared start of both render functions: it checks the magic numbers before a field of the record
// is read, and hands back a read-only view because rendering must not alter the record between
// hits.
const struct camo_specific *checked(struct application *ap, const struct partition *pp, void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    auto *cp = static_cast<const struct camo_specific *>(dp);
    ZU_CK_MAGIC(cp, CAMO_MAGIC, "camo_specific");
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_struct_print("foo", camo_parse, cp);
    return cp;
}

int camo_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    const struct camo_specific *cp = checked(ap, pp, dp);
    double p[3];
    MAT4X3PNT(p, cp->xform, swp->sw_hit.hit_point);
    const double n = zn_noise_fbm(p, cp->h_val, cp->lacunarity, cp->octaves);
    // The comparisons are strict, so a value equal to a threshold goes to the next colour. With
    // the defaults, noise of -0.3 picks c1, 0 picks c2 and 0.25 picks c3. If t2 is not above t1,
    // c2 is never chosen.
    const double *c = n < cp->t1 ? cp->c1 : n < cp->t2 ? cp->c2 : cp->c3;
    for (int k = 0; k < 3; k++) swp->sw_color[k] = c[k];
    return 1;
}

int marble_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    const struct camo_specific *cp = checked(ap, pp, dp);
    double p[3];
    MAT4X3PNT(p, cp->xform, swp->sw_hit.hit_point);
    // Turbulence of 0 or 1 gives s = 0, which is pure c2, and 0.5 gives s = 1, which is the
    // region's own colour. At 0.25, s is about 0.71.
    const double s = std::sin(M_PI * zn_noise_turb(p, cp->h_val, cp->lacunarity, cp->octaves));
    // Reads sw_color before overwriting it, so the region's colour must already be there when this
    // is called.
    for (int k = 0; k < 3; k++) swp->sw_color[k] = s * swp->sw_color[k] + (1 - s) * cp->c2[k];
    return 1;
}

}  // namespace

extern "C" {
// Both entries ask only for the hit point, since neither render function uses a normal or a light.
// Printing and release are shared because the record type is the same.
SH_EXPORT struct mfuncs camo_mfuncs[] = {
    {MF_MAGIC, "camo", nullptr, MFI_HIT, 0, camo_setup, camo_render, camo_print, camo_free},
    {MF_MAGIC, "marble", nullptr, MFI_HIT, 0, marble_setup, marble_render, camo_print, camo_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
