// Solid texture shaders: a block of RGB voxels read from a series of raw slice files colours each
// hit. brick repeats the block through space, one voxel a millimetre; mbound stretches it over the
// model's bounding box and rbound over the region's, with the axes taken in another order.

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <tracer/raytrace.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/vls.h>

#include "shade_private.h"

// stxt_setup stamps this value into each record, and the renders and stxt_free compare it to
// notice a pointer to something else.
#define STXT_MAGIC 0xfeedbaadu

namespace {

// One record per region, made by stxt_setup and released by stxt_free. An emptied stx_file is the
// mark of a failed read: voxel_color tests it, so the name must stay intact while the voxels are
// good.
struct stxt_specific {
    int stx_transp[3];   // transparent colour; only the first is read, no render uses it
    char stx_file[128];  // base name of the slice files
    uint32_t stx_magic;
    int stx_w;        // voxels along a scanline
    int stx_fw;       // pixels per scanline in the slice files
    int stx_n;        // scanlines per slice
    int stx_d;        // slices
    point_t stx_min;  // the region's bounding box
    point_t stx_max;
    unsigned char *stx_pixels;  // w x n x d x 3 bytes, or null
    int trans_valid;
};

#define STXT_O(m) offsetof(stxt_specific, m)

}  // namespace

extern "C" SH_EXPORT void stxt_transp_hook(const struct zu_structparse *ptab, const char *name,
                                           void *cp, const char *, void *);

namespace {

// The transp row must stay first, because stxt_transp_hook recognises it by the address of entry
// 0. Each row gives the offset at which the parser stores the value inside the record.
const struct zu_structparse stxt_parse[] = {
    {"%d", 1, "transp", STXT_O(stx_transp), stxt_transp_hook, nullptr, nullptr},
    {"%s", 128, "file", STXT_O(stx_file), nullptr, nullptr, nullptr},
    {"%d", 1, "w", STXT_O(stx_w), nullptr, nullptr, nullptr},
    {"%d", 1, "n", STXT_O(stx_n), nullptr, nullptr, nullptr},
    {"%d", 1, "d", STXT_O(stx_d), nullptr, nullptr, nullptr},
    {"%d", 1, "fw", STXT_O(stx_fw), nullptr, nullptr, nullptr},
    {"%d", 1, "trans_valid", STXT_O(trans_valid), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

}  // namespace

extern "C" SH_EXPORT void stxt_transp_hook(const struct zu_structparse *ptab, const char *name,
                                           void *cp, const char *, void *) {
    // The hook gets the whole record, not the transp field, so it can set trans_valid. Naming a
    // colour is thus enough to turn transparency on, without a separate trans_valid=1.
    auto *stp = static_cast<stxt_specific *>(cp);
    if (ptab == &stxt_parse[0] && name && strcmp(name, "transp") == 0) {
        stp->trans_valid = 1;
        return;
    }
    zu_log("file:%s, line:%d stxt_transp_hook name:(%s) instead of (%s)\n", __FILE__, __LINE__,
           name ? name : "", "transp");
}

// Reads the slices into the voxels; 1 when all were read, 0 after reporting a missing or short
// slice. Sizes that are not positive, or whose block would not fit in memory, read nothing.
extern "C" SH_EXPORT int stxt_read(void *dp) {
    auto *stp = static_cast<stxt_specific *>(dp);
    // A size given as 0 or below ends here. Emptying the name makes voxel_color answer magenta
    // before it touches the pixel pointer.
    if (stp->stx_w <= 0 || stp->stx_n <= 0 || stp->stx_d <= 0 || stp->stx_fw <= 0) {
        stp->stx_file[0] = '\0';
        return 0;
    }
    const size_t w = (size_t)stp->stx_w, n = (size_t)stp->stx_n, d = (size_t)stp->stx_d;
    const size_t fw = (size_t)stp->stx_fw;
    constexpr size_t kMaxBytes = (size_t)1 << 32;
    // The limit is 4 GiB, tested by division so that the full product is not formed before it is
    // known to fit. With w = n = 1024 a slice takes 3145728 bytes: 1365 slices pass and 1366 are
    // refused.
    if (w * n > kMaxBytes / 3 || w * n * 3 > kMaxBytes / d) {
        zu_log("stxt_read: %d x %d x %d voxels are too many\n", stp->stx_w, stp->stx_n, stp->stx_d);
        stp->stx_file[0] = '\0';
        return 0;
    }
    // A block that already exists is reused, so the sizes must not change between two reads of one
    // record. After a failed read the block stays allocated until stxt_free.
    if (!stp->stx_pixels)
        stp->stx_pixels = static_cast<unsigned char *>(zu_malloc(w * n * d * 3, "stxt voxels"));
    // A file narrower than the block leaves the rest of each scanline 0.
    const size_t copy = (fw < w ? fw : w) * 3;
    for (size_t k = 0; k < d; k++) {
        char name[256];
        // Slices are numbered from 0 without padding: base name "vol" gives vol.0, vol.1 and so
        // on. A name of at most 127 characters, the dot and the digits fit in 256 bytes.
        snprintf(name, sizeof(name), "%s.%zu", stp->stx_file, k);
        FILE *fp = fopen(name, "rb");
        if (!fp) {
            zu_log("stxt_read(%s):  can't open\n", name);
            stp->stx_file[0] = '\0';
            return 0;
        }
        // The buffer holds a full file scanline, fw pixels and not w. Reading whole scanlines
        // keeps the file position right when the file is wider than the block; the surplus columns
        // are dropped by the copy.
        auto *line = static_cast<unsigned char *>(zu_malloc(fw * 3, "texture file line"));
        for (size_t s = 0; s < n; s++) {
            if (fread(line, 1, fw * 3, fp) != fw * 3) {
                zu_log("stxt_read: read error on %s\n", name);
                stp->stx_file[0] = '\0';
                fclose(fp);
                zu_free(line, "texture file line");
                return 0;
            }
            // Scanlines lie end to end, slice after slice. With w = 4 and n = 2, scanline 1 of
            // slice 1 starts at (1 * 2 + 1) * 4 * 3 = byte 36. voxel_color uses the same layout,
            // so the two must change together.
            unsigned char *dst = stp->stx_pixels + ((k * n + s) * w) * 3;
            memcpy(dst, line, copy);
            if (copy < w * 3) memset(dst + copy, 0, w * 3 - copy);
        }
        fclose(fp);
        zu_free(line, "texture file line");
    }
    return 1;
}

namespace {

// Shared by the three shaders: it fills the defaults, finds the region's box, parses the
// parameters and reads the slices. A result of -1 means the record was released and *dpp cleared.
int stxt_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
               struct rt_i *) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *stp = static_cast<stxt_specific *>(zu_calloc(1, sizeof(stxt_specific), "stxt_specific"));
    *dpp = stp;
    stp->stx_magic = STXT_MAGIC;
    stp->stx_file[0] = '\0';
    // -1 stands for "not given", which lets the code after the parse tell a missing size from one
    // set to 0.
    stp->stx_w = stp->stx_fw = stp->stx_n = stp->stx_d = -1;
    if (rt_bound_tree(rp->reg_treetop, stp->stx_min, stp->stx_max) < 0) {
        zu_free(stp, "stxt_specific");
        *dpp = nullptr;
        return -1;
    }
    if (zu_struct_parse(matparm, stxt_parse, stp, nullptr) < 0) {
        *reinterpret_cast<char *>(stp) = 0;
        zu_free(stp, "stxt_specific");
        *dpp = nullptr;
        return -1;
    }
    // The order matters: n and fw fall back on w, so w must be settled first. With w=256 alone the
    // block is 256 x 256 x 1, read from scanlines of 256 pixels.
    if (stp->stx_w < 0) stp->stx_w = 512;
    if (stp->stx_n < 0) stp->stx_n = stp->stx_w;
    if (stp->stx_d < 0) stp->stx_d = 1;
    if (stp->stx_fw < 0) stp->stx_fw = stp->stx_w;
    if (stp->trans_valid) rp->reg_transmits = 1;
    // A failed read gives 0, not -1, and the record stays in *dpp.
    return stxt_read(stp) ? 1 : 0;
}

void stxt_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, stxt_parse, dp);
}

// The voxel's colour, or magenta when there is no texture.
void voxel_color(const stxt_specific *stp, long c, long s, long k, struct shadework *swp) {
    if (stp->stx_file[0] == '\0' || !stp->stx_pixels) {
        swp->sw_color[0] = 1;
        swp->sw_color[1] = 0;
        swp->sw_color[2] = 1;
        return;
    }
    // Indices stay inside the block whatever the hit point (NaN and far points included).
    auto clamp = [](long v, int n) { return v < 0 ? 0L : v >= n ? (long)n - 1 : v; };
    c = clamp(c, stp->stx_w);
    s = clamp(s, stp->stx_n);
    k = clamp(k, stp->stx_d);
    const unsigned char *p =
        stp->stx_pixels + (((size_t)k * stp->stx_n + (size_t)s) * stp->stx_w + (size_t)c) * 3;
    for (int i = 0; i < 3; i++) swp->sw_color[i] = (p[i] + 0.5) / 255.0;
}

// The range test comes before the cast because converting NaN or an oversized double to an integer
// is undefined. The cast cuts toward zero, so -0.5 gives 0; voxel_color then clamps what is left.
long trunc_index(double f) {
    if (!(f > -1e18 && f < 1e18)) return 0;
    return (long)f;
}

// Common entry of the three renders. The magic is read through dp, so dp must point to a record
// made by stxt_setup.
const stxt_specific *checked(const struct application *ap, const struct partition *pp, void *dp,
                             const char *who) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    const auto *stp = static_cast<const stxt_specific *>(dp);
    if (stp->stx_magic != STXT_MAGIC) zu_log("%s(): bad magic\n", who);
    return stp;
}

// Position within one repetition, from 0 up to but not including 1 for finite a and positive b.
// The sign of a is dropped, so the pattern is mirrored about each coordinate plane.
double frac_of(double a, double b) {
    const double q = fabs(a) / b;
    return q - floor(q);
}

}  // namespace

extern "C" SH_EXPORT int brick_render(struct application *ap, const struct partition *pp,
                                      struct shadework *swp, void *dp) {
    const stxt_specific *stp = checked(ap, pp, dp, "brick_render");
    const double *P = swp->sw_hit.hit_point;
    // For w = 512 a hit at x = 100 gives 100 / 512 = 0.195, times 511 is 99.8, so column 99. A hit
    // at x = -100 gives the same column.
    const double fx = frac_of(P[0], stp->stx_w), fy = frac_of(P[1], stp->stx_n),
                 fz = frac_of(P[2], stp->stx_d);
    voxel_color(stp, trunc_index(fx * (stp->stx_w - 1)), trunc_index(fy * (stp->stx_n - 1)),
                trunc_index(fz * (stp->stx_d - 1)), swp);
    return 1;
}

extern "C" SH_EXPORT int mbound_render(struct application *ap, const struct partition *pp,
                                       struct shadework *swp, void *dp) {
    const stxt_specific *stp = checked(ap, pp, dp, "mbound_render");
    const double *P = swp->sw_hit.hit_point;
    const double *lo = ap->a_rt_i->rti_model_min, *hi = ap->a_rt_i->rti_model_max;
    // Adding 1 to each extent keeps the divisor above 0 for a flat box and the fraction below 1 at
    // the far side. For a box from 0 to 99 a hit at 99 gives 0.99.
    const double fx = (P[0] - lo[0]) / (hi[0] - lo[0] + 1.0),
                 fy = (P[1] - lo[1]) / (hi[1] - lo[1] + 1.0),
                 fz = (P[2] - lo[2]) / (hi[2] - lo[2] + 1.0);
    voxel_color(stp, trunc_index(fx * (stp->stx_w - 1)), trunc_index(fy * (stp->stx_n - 1)),
                trunc_index(fz * (stp->stx_d - 1)), swp);
    return 1;
}

extern "C" SH_EXPORT int rbound_render(struct application *ap, const struct partition *pp,
                                       struct shadework *swp, void *dp) {
    const stxt_specific *stp = checked(ap, pp, dp, "rbound_render");
    const double *P = swp->sw_hit.hit_point;
    const double *lo = stp->stx_min, *hi = stp->stx_max;
    // Columns follow Y, scanlines follow Z and slices follow X. The box is the one stxt_setup
    // stored in the record, whereas mbound_render takes the model's from the ray tracing instance.
    const double fc = (P[1] - lo[1]) / (hi[1] - lo[1] + 1.0),
                 fs = (P[2] - lo[2]) / (hi[2] - lo[2] + 1.0),
                 fk = (P[0] - lo[0]) / (hi[0] - lo[0] + 1.0);
    voxel_color(stp, trunc_index(fc * (stp->stx_w - 1)), trunc_index(fs * (stp->stx_n - 1)),
                trunc_index(fk * (stp->stx_d - 1)), swp);
    return 1;
}

extern "C" SH_EXPORT void stxt_free(void *cp) {
    if (!cp) return;
    auto *stp = static_cast<stxt_specific *>(cp);
    if (stp->stx_magic != STXT_MAGIC) zu_log("stxt_free(): bad magic\n");
    // The voxels must go before the record, which holds the one pointer to them. They are null
    // when the sizes were refused.
    if (stp->stx_pixels) zu_free(stp->stx_pixels, "stxt voxels");
    stp->stx_pixels = nullptr;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "stxt_specific");
}

extern "C" {
// The rows differ in name and render alone. MFI_HIT asks for the hit point, which each of these
// renders reads, and the row of zeros ends the table.
struct mfuncs stxt_mfuncs[] = {
    {MF_MAGIC, "brick", nullptr, MFI_HIT, 0, stxt_setup, brick_render, stxt_print, stxt_free},
    {MF_MAGIC, "mbound", nullptr, MFI_HIT, 0, stxt_setup, mbound_render, stxt_print, stxt_free},
    {MF_MAGIC, "rbound", nullptr, MFI_HIT, 0, stxt_setup, rbound_render, stxt_print, stxt_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
