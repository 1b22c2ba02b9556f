// The fire shader: a region drawn as a flame. Turbulence is summed along the ray's path through
// the region's box, weighted towards its bottom, and the sum picks a colour from a black, red,
// yellow and white spline and sets how much of the background shows through. The noise field can
// be stretched upwards and moves along its vertical axis with the animation frame.

#include <math.h>
#include <stddef.h>
#include <string.h>
#include <tracer/dspline.h>
#include <zn/mat.h>
#include <zn/noise.h>
#include <zn/vmath.h>
#include <zu/log.h>
#include <zu/magic.h>
#include <zu/malloc.h>
#include <zu/struct.h>
#include <zu/units.h>

#include "shade_private.h"
#include "volume_private.h"

// Accumulates noise along the part of a ray inside a region and turns the sum into a colour and a
// transparency. Setup copies the defaults, applies the parameters and then fixes two matrices,
// model to shader box and shader box to noise, together with the spline basis; rendering only
// reads them. Entry and exit points are carried through both spaces: their distance in noise space
// sets the number of samples, while the steps themselves are taken in shader space. One helper
// maps end points and samples alike, so both see the same stretch and flicker.
#define FIRE_MAGIC 0x46697265u

namespace {

// The order of the fields matters. The magic number comes first because it is checked through an
// untyped pointer, kDefaults fills the fields by position, and the printed scale row runs on from
// scale into vscale.
struct fire_specific {
    uint32_t magic;
    int debug;
    double flicker;  // noise movement per second of animation
    double stretch;  // vertical stretch of the flame, 0 for none
    double lacunarity;
    double h_val;
    double octaves;
    double scale;      // uniform noise scale in mm; -1 when not given
    double vscale[3];  // per-axis noise scale
    double delta[3];   // noise-space offset
    double min[3];     // shader box; the region's box when min equals max
    double max[3];
    mat_t m_to_sh;
    mat_t sh_to_noise;
    mat_t colorspline;
};

const fire_specific kDefaults = {FIRE_MAGIC,
                                 0,
                                 1.0,
                                 0.0,
                                 2.1753974,
                                 1.0,
                                 2.0,
                                 -1.0,
                                 {10, 10, 10},
                                 {0, 0, 0},
                                 {0, 0, 0},
                                 {0, 0, 0},
                                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                 {0}};

#define FIRE_O(m) offsetof(fire_specific, m)

// The scale row spans scale and the first two vscale values when printed; one value given sets
// scale alone.
const struct zu_structparse fire_print_tab[] = {
    {"%d", 1, "debug", FIRE_O(debug), nullptr, nullptr, nullptr},
    {"%f", 1, "flicker", FIRE_O(flicker), nullptr, nullptr, nullptr},
    {"%f", 1, "stretch", FIRE_O(stretch), nullptr, nullptr, nullptr},
    {"%g", 1, "lacunarity", FIRE_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", FIRE_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "octaves", FIRE_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 3, "scale", FIRE_O(scale), zu_mm_cvt, nullptr, nullptr},
    {"%f", 3, "vscale", FIRE_O(vscale), nullptr, nullptr, nullptr},
    {"%f", 3, "delta", FIRE_O(delta), nullptr, nullptr, nullptr},
    {"%f", 3, "max", FIRE_O(max), nullptr, nullptr, nullptr},
    {"%f", 3, "min", FIRE_O(min), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// The first row carries the address of fire_print_tab in its offset slot, linking in the long
// names beside the short ones here. debug, min and max have no short form.
const struct zu_structparse fire_parse_tab[] = {
    {"%p", 1, "fire_print_tab", reinterpret_cast<size_t>(fire_print_tab), nullptr, nullptr,
     nullptr},
    {"%f", 1, "f", FIRE_O(flicker), nullptr, nullptr, nullptr},
    {"%f", 1, "st", FIRE_O(stretch), nullptr, nullptr, nullptr},
    {"%g", 1, "l", FIRE_O(lacunarity), nullptr, nullptr, nullptr},
    {"%g", 1, "H", FIRE_O(h_val), nullptr, nullptr, nullptr},
    {"%g", 1, "o", FIRE_O(octaves), nullptr, nullptr, nullptr},
    {"%g", 1, "s", FIRE_O(scale), zu_mm_cvt, nullptr, nullptr},
    {"%f", 3, "v", FIRE_O(vscale), nullptr, nullptr, nullptr},
    {"%f", 3, "vs", FIRE_O(vscale), nullptr, nullptr, nullptr},
    {"%f", 3, "d", FIRE_O(delta), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// Black through red and yellow to white.
const double kFireColors[18][3] = {{0, 0, 0},
                                   {0, 0, 0},
                                   {0.106, 0, 0},
                                   {0.212, 0, 0},
                                   {0.318, 0, 0},
                                   {0.427, 0, 0},
                                   {0.533, 0, 0},
                                   {0.651, 0.02, 0},
                                   {0.741, 0.118, 0},
                                   {0.827, 0.235, 0},
                                   {0.906, 0.353, 0},
                                   {0.933, 0.5, 0},
                                   {0.957, 0.635, 0.047},
                                   {0.973, 0.733, 0.227},
                                   {0.984, 0.82, 0.451},
                                   {0.99, 0.925, 0.824},
                                   {1, 0.945, 0.902},
                                   {1, 0.945, 0.902}};

// Tracing can be switched on for every shader by the global flag or for one region by its debug
// parameter.
bool traced(const fire_specific *fp) {
    return (optical_debug & OPTICAL_DEBUG_SHADE) || fp->debug;
}

int fire_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
               struct rt_i *rtip) {
    ZU_CK_MAGIC(rtip, RTI_MAGIC, "rt_i");
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "region");
    if (optical_debug & OPTICAL_DEBUG_SHADE) zu_log("fire_setup(%s)\n", rp->reg_name);

    auto *fp = static_cast<fire_specific *>(zu_malloc(sizeof(fire_specific), "fire_specific"));
    *dpp = fp;
    // The copy covers the whole record, so the memory need not be cleared first. It has to precede
    // parsing, which changes only the fields that are named.
    memcpy(fp, &kDefaults, sizeof(fire_specific));
    if (zu_struct_parse(matparm, fire_parse_tab, fp, nullptr) < 0) {
        // The region is bound to another shader next; the record would be lost with it.
        zu_free(fp, "fire_specific");
        *dpp = nullptr;
        return -1;
    }

    // A scale other than the marker -1 overrides vscale on every axis, so scale 5 gives 5 5 5 even
    // if vscale was set too.
    if (fabs(fp->scale + 1.0) >= 1e-77)
        for (int k = 0; k < 3; k++) fp->vscale[k] = fp->scale;

    // Needs the parsed min and max, so it cannot move above the parse.
    rt_shader_mat(fp->m_to_sh, rtip, rp, fp->min, fp->max);

    MAT_IDN(fp->sh_to_noise);
    // Index 5 * k is the diagonal and 4 * k + 3 the translation column, so a noise coordinate is
    // the shader coordinate times vscale plus delta. With the defaults, 0 to 1 across the box
    // becomes 0 to 10 in noise space.
    for (int k = 0; k < 3; k++) {
        fp->sh_to_noise[5 * k] = fp->vscale[k];
        fp->sh_to_noise[4 * k + 3] = fp->delta[k];
    }
    // A Catmull-Rom curve passes through its control points except the first and last. That is why
    // kFireColors repeats its end rows: the curve then starts at black and ends at the palest
    // colour.
    rt_dspline_matrix(fp->colorspline, "Catmull", 0.5, 0.0);

    if (traced(fp)) {
        zu_struct_print(" FIRE Parameters:", fire_print_tab, fp);
        zn_mat_print("m_to_sh", fp->m_to_sh);
        zn_mat_print("sh_to_noise", fp->sh_to_noise);
        zn_mat_print("colorspline", fp->colorspline);
    }
    return 1;
}

void fire_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, fire_print_tab, dp);
}

void fire_free(void *cp) {
    if (!cp) return;
    *static_cast<char *>(cp) = 0;
    zu_free(cp, "fire_specific");
}

// The noise-space point of a shader-space point at an animation frame.
void noise_point(double *q, const fire_specific *fp, const double *p, int frame) {
    double s[3] = {p[0], p[1], p[2]};
    // Replaces the height by a falling exponential, which changes fast near the bottom and slowly
    // near the top, so noise features grow longer upwards. With stretch 1, height 0 becomes about
    // 0.88 and height 1 about 0.32. A stretch of 0 leaves the height alone, since the exponential
    // would flatten it to 1 everywhere.
    if (fabs(fp->stretch) >= 1e-39) s[2] = exp(-fp->stretch * (p[2] + 0.125));
    MAT4X3PNT(q, fp->sh_to_noise, s);
    // Thirty frames make one second: flicker 1 at frame 45 shifts the noise by 1.5. Added after
    // the matrix, the shift is in noise units and independent of vscale.
    q[2] += fp->flicker * frame / 30.0;
}

void trace_pts(const char *space, const double *i_pt, const double *o_pt) {
    zu_log("fire_render() %s space \n", space);
    zu_log("fire_render() i_pt(%g %g %g)\n", i_pt[0], i_pt[1], i_pt[2]);
    zu_log("fire_render() o_pt(%g %g %g)\n", o_pt[0], o_pt[1], o_pt[2]);
}

int fire_render(struct application *ap, const struct partition *pp, struct shadework *swp,
                void *dp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(pp, PT_MAGIC, "partition");
    // The check comes before the cast pointer is used, so a record of another shader is not read
    // as a flame.
    ZU_CK_MAGIC(dp, FIRE_MAGIC, "fire_specific");
    const auto *fp = static_cast<const fire_specific *>(dp);
    const bool dbg = traced(fp);
    if (dbg) zu_log("fire_render()\n");

    double m_i[3], m_o[3];
    for (int k = 0; k < 3; k++) {
        m_i[k] = swp->sw_hit.hit_point[k];
        // The exit point is computed from the ray and the partition's out distance, while the
        // entry point is taken from the hit already filled in.
        m_o[k] = ap->a_ray.r_pt[k] + pp->pt_outhit->hit_dist * ap->a_ray.r_dir[k];
    }
    if (dbg) trace_pts("model", m_i, m_o);
    double sh_i[3], sh_o[3];
    MAT4X3PNT(sh_i, fp->m_to_sh, m_i);
    MAT4X3PNT(sh_o, fp->m_to_sh, m_o);
    if (dbg) trace_pts("shader", sh_i, sh_o);

    double n_i[3], n_o[3], n_dir[3];
    noise_point(n_i, fp, sh_i, swp->sw_frame_no);
    noise_point(n_o, fp, sh_o, swp->sw_frame_no);
    VSUB2(n_dir, n_o, n_i);
    // The straight distance between the mapped end points. It serves only to choose the sample
    // count; with stretch the real path in noise space need not run evenly between them.
    const double thick = MAGNITUDE(n_dir);
    if (dbg) {
        zu_log("fire_render() noise_r_dir (%g %g %g)\n", n_dir[0], n_dir[1], n_dir[2]);
        zu_log("fire_render() noise_r_thick %g\n", thick);
    }

    // The finest octave repeats lacunarity^(octaves - 1) times as fast as the first, and it gets
    // four samples per unit. The defaults give about 8.7, so a path 10 noise units long takes 87
    // samples.
    const double per_unit = pow(fp->lacunarity, fp->octaves - 1) * 4.0;
    // At most kMaxSamples, so that a degenerate noise scale cannot stall the render.
    constexpr int kMaxSamples = 1 << 12;
    const double want = thick * per_unit;
    // The range is tested before the conversion, as a huge value would not fit an int. A value
    // that is not a number fails the first test and gives one sample, so the division by samples
    // below is always defined.
    int samples = want >= 2.0 ? (want < kMaxSamples ? (int)want : kMaxSamples) : 1;
    if (dbg) {
        zu_log("samples:%d\n", samples);
        zu_log("samples_per_unit_noise %g\n", per_unit);
        zu_log("noise_dist_per_sample %g\n", 1.0 / per_unit);
    }

    double d[3];
    VSUB2(d, sh_o, sh_i);
    const double span = MAGNITUDE(d);
    shade::unitize(d);
    // Equal steps in shader space, where the path is straight. Stepping in noise space would not
    // follow the ray once stretch bends the vertical axis.
    const double step = span / samples;
    double lumens = 0.0;
    for (int i = 0; i < samples; i++) {
        double p[3], q[3];
        // Each position is computed from the entry point, so rounding does not build up from step
        // to step. The first sample lies on the entry point, and the exit point itself is not
        // sampled.
        for (int k = 0; k < 3; k++) p[k] = sh_i[k] + (i * step) * d[k];
        noise_point(q, fp, p, swp->sw_frame_no);
        const double n =
            zn_noise_turb(q, fp->h_val, fp->lacunarity, shade::noise_octaves(fp->octaves));
        if (dbg) zu_log("zn_noise_turb(%g %g %g) = %g\n", q[0], q[1], q[2], n);
        // The weight belongs to a sample, not to a length, so a change in the sampling density
        // also changes the brightness. Without stretch it is a constant 0.025, and 40 samples of
        // noise 1 reach full brightness.
        if (fabs(fp->stretch) < 1e-39) {
            lumens += 0.025 * n;
        } else {
            // With stretch the weight falls from 0.025 at the bottom of the box to 0 at height 1,
            // so the flame dies out towards the top.
            const double before = lumens, w = 0.025 * (1.0 - p[2]);
            lumens += n * w;
            if (dbg) zu_log("lumens:%g = %g + %g * %g\n", lumens, before, n, w);
        }
        // Brightness is capped at 1, so the remaining samples are not worth computing.
        if (lumens >= 1.0) {
            if (dbg) zu_log("early exit from lumens loop\n");
            lumens = 1.0;
            break;
        }
    }
    if (dbg) zu_log("lumens = %g\n", lumens);
    if (!(lumens > 0.0)) lumens = 0.0;  // also a sum that is not a number
    if (lumens > 1.0) lumens = 1.0;

    // lumens is the position along the whole spline, 0 for its first colour and 1 for its last.
    // The incoming region colour is overwritten.
    rt_dspline_n(swp->sw_color, fp->colorspline, &kFireColors[0][0], 18, 3, lumens);
    // A sum of 0 leaves the region fully clear, 0.1 lets 0.6 of the background through, and from
    // 0.25 upwards the flame is opaque.
    swp->sw_transmit = 1.0 - 4.0 * lumens;
    // The flame's colour must be in sw_color by now, because the recursion works on the same
    // shadework.
    if (swp->sw_transmit > 0 || swp->sw_reflect > 0) rr_render(ap, pp, swp);
    return 1;
}

}  // namespace

extern "C" {
// Only the hit point is requested: the flame takes its colour from the spline and is not lit by
// the scene.
struct mfuncs fire_mfuncs[] = {
    {MF_MAGIC, "fire", nullptr, MFI_HIT, 0, fire_setup, fire_render, fire_print, fire_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}
