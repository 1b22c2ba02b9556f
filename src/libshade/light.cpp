// Light sources: the light shader, the list of lights, implicit lights, per-frame preparation with
// sample points on the light's surface, and light visibility through shadow rays.

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <cmath>
#include <vector>

#include <tracer/functab.h>
#include <tracer/overlap.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/tree.h>
#include <zn/mat.h>
#include <zn/rand.h>
#include <zu/log.h>
#include <zu/malloc.h>
#include <zu/str.h>
#include <zu/struct.h>

#include "shade_private.h"

extern "C" {
// Keeps light regions and implicit view-placed lights on one circular list, then works out which
// of them reach a given hit point. light_setup and light_maker append entries, and light_init then
// fills in the brightness shares and the surface samples that light_obs aims at. light_obs walks
// the list, chooses directions toward a light and shoots shadow rays, whose outcome light_hit and
// light_miss decide. A light's position in the list is also its index in the shadework arrays, so
// changing the list shifts those indexes. light_free releases one entry, and light_cleanup uses it
// on entries that no region's shader data points to.
SH_EXPORT struct light_specific LightHead;
// Half of this value goes into the divisor in light_init, so raising it lowers the share of a
// light whose lt_fract was not given.
SH_EXPORT double AmbientIntensity = 0.4;
}

namespace {

constexpr double kDegToRad = 0.017453292519943295;
// Up to this many sample flags fit in the stack buffer of light_obs; a larger count goes to the
// heap.
constexpr int kMaxSamplePointsLocal = 8192;

#define LIGHT_O(m) offsetof(struct light_specific, m)

// Parse hook for both visibility fields. The offset in the table row tells which one was just
// written, and the other is set to its opposite, so later code may test either field alone.
void light_cvt_visible(const struct zu_structparse *sdp, const char *name, void *base, const char *,
                       void *) {
    auto *lsp = static_cast<struct light_specific *>(base);
    if (optical_debug & OPTICAL_DEBUG_LIGHT) {
        zu_log("light_cvt_visible(%s, %zu)\n", name, sdp->offset);
        zu_log("visible: %zu invisible: %zu\n", LIGHT_O(lt_visible), LIGHT_O(lt_invisible));
    }
    if (sdp->offset == LIGHT_O(lt_visible))
        lsp->lt_invisible = !lsp->lt_visible;
    else if (sdp->offset == LIGHT_O(lt_invisible))
        lsp->lt_visible = !lsp->lt_invisible;
}

// Parse hook that records that a target was given. The flag is needed because (0, 0, 0) is a
// usable target and looks the same as the zeroed default.
void aim_set(const struct zu_structparse *, const char *, void *base, const char *, void *) {
    auto *lsp = static_cast<struct light_specific *>(base);
    if (optical_debug & OPTICAL_DEBUG_LIGHT)
        fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "lt_target: ", lsp->lt_target[0],
                lsp->lt_target[1], lsp->lt_target[2]);
    lsp->lt_aimed = 1;
}

// Appends the point held in lt_sample_scratch to the sample array. It is the parse hook for "pt"
// and "pn" and is also called by record_sample, so given and generated points share one layout of
// six doubles, position first and then normal.
void light_pt_set(const struct zu_structparse *sdp, const char *name, void *base, const char *,
                  void *) {
    auto *lsp = static_cast<struct light_specific *>(base);
    double *p = lsp->lt_sample_scratch;
    if (!strcmp("pt", name)) {
        // A "pt" entry supplies three values. The normal is zeroed so that one left over from an
        // earlier "pn" is not stored with this point; sample_direction treats a zero normal as
        // having no facing limit.
        p[3] = p[4] = p[5] = 0.0;
    } else if (strcmp("pn", name) != 0) {
        zu_log("%s:%d light_pt_set: unexpected parameter %s\n", __FILE__, __LINE__, sdp->name);
        return;
    }
    // Room is added in blocks of 128 points, when the count stands at a multiple of 128. The 129th
    // point arrives with a count of 128 and grows the array to 256 points, or 1536 doubles. The
    // count must therefore change together with the array, or the test misses the moment to grow.
    if (lsp->lt_sample_count % 128 == 0) {
        if (lsp->lt_sample_count == 0) {
            if (lsp->lt_samples) zu_free(lsp->lt_samples, "free light samples array");
            lsp->lt_samples = static_cast<double *>(
                zu_calloc(128, 6 * sizeof(double), "callocate light sample points"));
        } else {
            lsp->lt_samples = static_cast<double *>(
                zu_realloc(lsp->lt_samples, (size_t)(lsp->lt_sample_count + 128) * 6 * sizeof(double),
                           "reallocate light sample points"));
        }
    }
    memcpy(&lsp->lt_samples[6 * lsp->lt_sample_count], p, 6 * sizeof(double));
    lsp->lt_sample_count++;
    if (optical_debug & OPTICAL_DEBUG_LIGHT)
        zu_log("set light point %g %g %g N %g %g %g\n", p[0], p[1], p[2], p[3], p[4], p[5]);
}

const struct zu_structparse light_print_tab[] = {
    {"%f", 1, "bright", LIGHT_O(lt_bright), nullptr, nullptr, nullptr},
    {"%f", 1, "angle", LIGHT_O(lt_angle), nullptr, nullptr, nullptr},
    {"%f", 1, "fract", LIGHT_O(lt_fract), nullptr, nullptr, nullptr},
    {"%f", 3, "target", LIGHT_O(lt_target), nullptr, nullptr, nullptr},
    {"%d", 1, "shadows", LIGHT_O(lt_shadows), nullptr, nullptr, nullptr},
    {"%d", 1, "infinite", LIGHT_O(lt_infinite), nullptr, nullptr, nullptr},
    {"%d", 1, "visible", LIGHT_O(lt_visible), nullptr, nullptr, nullptr},
    {"%d", 1, "invisible", LIGHT_O(lt_invisible), nullptr, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// Several names may share one offset: "b", "inten" and "bright" store into lt_bright. The "pt" and
// "pn" rows write to scratch space that the next such row overwrites, so their hook has to copy
// the values out at once. The empty last row ends the table.
const struct zu_structparse light_parse_tab[] = {
    {"%f", 1, "bright", LIGHT_O(lt_bright), nullptr, nullptr, nullptr},
    {"%f", 1, "b", LIGHT_O(lt_bright), nullptr, nullptr, nullptr},
    {"%f", 1, "inten", LIGHT_O(lt_bright), nullptr, nullptr, nullptr},
    {"%f", 1, "angle", LIGHT_O(lt_angle), nullptr, nullptr, nullptr},
    {"%f", 1, "a", LIGHT_O(lt_angle), nullptr, nullptr, nullptr},
    {"%f", 1, "fract", LIGHT_O(lt_fract), nullptr, nullptr, nullptr},
    {"%f", 1, "f", LIGHT_O(lt_fract), nullptr, nullptr, nullptr},
    {"%f", 3, "target", LIGHT_O(lt_target), aim_set, nullptr, nullptr},
    {"%f", 3, "t", LIGHT_O(lt_target), aim_set, nullptr, nullptr},
    {"%f", 3, "aim", LIGHT_O(lt_target), aim_set, nullptr, nullptr},
    {"%f", 3, "d", LIGHT_O(lt_target), aim_set, nullptr, nullptr},
    {"%f", 3, "dir", LIGHT_O(lt_target), aim_set, nullptr, nullptr},
    {"%d", 1, "shadows", LIGHT_O(lt_shadows), nullptr, nullptr, nullptr},
    {"%d", 1, "s", LIGHT_O(lt_shadows), nullptr, nullptr, nullptr},
    {"%d", 1, "infinite", LIGHT_O(lt_infinite), nullptr, nullptr, nullptr},
    {"%d", 1, "i", LIGHT_O(lt_infinite), nullptr, nullptr, nullptr},
    {"%d", 1, "visible", LIGHT_O(lt_visible), light_cvt_visible, nullptr, nullptr},
    {"%d", 1, "v", LIGHT_O(lt_visible), light_cvt_visible, nullptr, nullptr},
    {"%d", 1, "invisible", LIGHT_O(lt_invisible), light_cvt_visible, nullptr, nullptr},
    {"%f", 3, "pt", LIGHT_O(lt_sample_scratch), light_pt_set, nullptr, nullptr},
    {"%f", 6, "pn", LIGHT_O(lt_sample_scratch), light_pt_set, nullptr, nullptr},
    {"", 0, nullptr, 0, nullptr, nullptr, nullptr}};

// Links the zeroed global head to itself, which is the form of an empty list. Once forw is set the
// call does nothing, so functions here run it before they touch the list.
void init_head() {
    if (!LightHead.l.forw) {
        LightHead.l.magic = ZU_LIST_HEAD_MAGIC;
        LightHead.l.forw = LightHead.l.back = &LightHead.l;
    }
}

// Adds at the tail so that lights keep their creation order, which fixes the index for_each_light
// hands out.
void append_light(struct light_specific *lsp) {
    init_head();
    struct zu_list *head = &LightHead.l;
    lsp->l.back = head->back;
    lsp->l.forw = head;
    head->back->forw = &lsp->l;
    head->back = &lsp->l;
}

// Calls fn with a light and its index, and stops early when fn returns false. The successor is
// read before the call, so fn may free the light it was given, as light_cleanup does. The cast
// from link to light needs l to be the first member of light_specific.
template <typename F>
void for_each_light(F fn) {
    init_head();
    int i = 0;
    for (struct zu_list *lp = LightHead.l.forw; lp != &LightHead.l; i++) {
        struct zu_list *next = lp->forw;
        ZU_CK_MAGIC(lp, LIGHT_MAGIC, "light_specific");
        if (!fn(reinterpret_cast<struct light_specific *>(lp), i)) return;
        lp = next;
    }
}

void light_free(void *cp) {
    auto *lsp = static_cast<struct light_specific *>(cp);
    // An invisible light keeps no shader data: its region's free receives null.
    if (!lsp) return;
    ZU_CK_MAGIC(lsp, LIGHT_MAGIC, "light_specific");
    // Null links mean the light is on no list. A light linked to itself also passes through here
    // harmlessly, since the unlinking then just rewrites its own pointers.
    if (lsp->l.forw && lsp->l.back) {
        lsp->l.back->forw = lsp->l.forw;
        lsp->l.forw->back = lsp->l.back;
    }
    lsp->l.forw = lsp->l.back = nullptr;
    if (lsp->lt_name) zu_free(lsp->lt_name, "light name");
    if (lsp->lt_samples) zu_free(lsp->lt_samples, "free light samples array");
    // The magic is cleared before the memory is released, so a leftover pointer does not pass for
    // a valid light while the block is still unused.
    lsp->l.magic = 0;
    zu_free(lsp, "light_specific");
}

void light_print(struct region *rp, void *dp) {
    zu_struct_print(rp->reg_name, light_print_tab, dp);
}

// Builds a light from a region and its parameter string. Failure returns -1 with the new light
// freed again. A visible light returns 1 and is handed to the region through dpp; an invisible one
// returns 2 and leaves dpp unset, so the list alone holds it and light_cleanup has to free it.
int light_setup(struct region *rp, struct zu_vls *matparm, void **dpp, const struct mfuncs *,
                struct rt_i *) {
    ZU_CK_MAGIC(matparm, ZU_VLS_MAGIC, "zu_vls");
    auto *lsp = static_cast<struct light_specific *>(
        zu_calloc(1, sizeof(struct light_specific), "struct light_specific"));
    lsp->l.magic = LIGHT_MAGIC;
    // Self links let light_free run on the failure paths below, before the light has joined the
    // list.
    lsp->l.forw = lsp->l.back = &lsp->l;
    lsp->lt_rgb[0] = lsp->lt_rgb[1] = lsp->lt_rgb[2] = 1.0;
    lsp->lt_bright = 1.0;
    // A value of 0 or less means the fraction was not given, and light_init then computes one from
    // the brightness.
    lsp->lt_fract = -1.0;
    lsp->lt_angle = 180.0;
    lsp->lt_shadows = 1;
    lsp->lt_visible = 1;
    lsp->lt_region = rp;
    lsp->lt_name = zu_strdupm(rp->reg_name ? rp->reg_name : "", "light name");
    if (zu_struct_parse(matparm, light_parse_tab, lsp, nullptr) < 0) {
        lsp->l.forw = lsp->l.back = nullptr;
        light_free(lsp);
        return -1;
    }
    // The limit comes before the cosine because the cosine rises again past 180 degrees: 270 would
    // give about 0, the same as 90. At 180 the cosine is -1, which lets the beam cover the whole
    // sphere.
    if (lsp->lt_angle > 180) lsp->lt_angle = 180;
    lsp->lt_cos_angle = cos(lsp->lt_angle * kDegToRad);

    // Centre and radius of the light body, and the solid whose matrix turns the beam.
    const union tree *tp = rp->reg_treetop;
    const struct soltab *matsol = nullptr;
    // A light made of one solid takes its centre and bounding radius directly from that solid;
    // other trees go through the bounding box.
    if (tp && tp->tr_op == OP_SOLID) {
        matsol = tp->tr_a.tu_stp;
        for (int k = 0; k < 3; k++) lsp->lt_pos[k] = matsol->st_center[k];
        lsp->lt_radius = matsol->st_bradius;
    } else {
        vect_t lo, hi;
        if (!tp || rt_bound_tree(tp, lo, hi) < 0) {
            light_free(lsp);
            return -1;
        }
        if (std::isinf(hi[0]) && hi[0] > 0) {
            zu_log("light_setup(%s) Infinitely large light sources not supported\n", lsp->lt_name);
            light_free(lsp);
            return -1;
        }
        // Starting from infinity lets the first axis set the radius. The smallest half extent
        // wins, so the sphere stays within the box: a box of 10 by 4 by 6 gives half extents 5, 2
        // and 3 and a radius of 2.
        lsp->lt_radius = INFINITY;
        for (int k = 0; k < 3; k++) {
            lsp->lt_pos[k] = 0.5 * (lo[k] + hi[k]);
            lsp->lt_radius = fmin(lsp->lt_radius, 0.5 * (hi[k] - lo[k]));
        }
        while (tp && tp->tr_op != OP_SOLID) tp = tp->tr_b.tb_left;
        // The leftmost solid lends its matrix to the whole light. If the walk finds none, matsol
        // stays null and the identity matrix is used below.
        if (tp) matsol = tp->tr_a.tu_stp;
    }

    // Without a target the beam points along -Z, before the solid's matrix turns it.
    double dir[3] = {0, 0, -1};
    if (lsp->lt_aimed) {
        for (int k = 0; k < 3; k++) dir[k] = lsp->lt_target[k] - lsp->lt_pos[k];
        shade::unitize(dir);
    }
    const double *m = (matsol && matsol->st_matp) ? matsol->st_matp : zn_mat_identity;
    const double w = m[15] != 0 ? m[15] : 1.0;
    // Only the 3x3 part of the matrix is applied, because a translation must not change a
    // direction. Making the result unit length afterwards takes out the scale, which the cosine
    // tests on lt_aim depend on.
    for (int r = 0; r < 3; r++)
        lsp->lt_aim[r] = (m[4 * r] * dir[0] + m[4 * r + 1] * dir[1] + m[4 * r + 2] * dir[2]) / w;
    shade::unitize(lsp->lt_aim);

    if (rp->reg_mater.ma_color_valid)
        for (int k = 0; k < 3; k++) lsp->lt_rgb[k] = rp->reg_mater.ma_color[k];

    // lt_vec is the unit direction from the origin toward the light, and light_obs uses it instead
    // of the position for infinite lights. A light at the origin has no such direction, so +Z is
    // used and the division by zero is avoided.
    const double len = sqrt(shade::dot(lsp->lt_pos, lsp->lt_pos));
    if (len < 1e-39) {
        lsp->lt_vec[0] = lsp->lt_vec[1] = 0;
        lsp->lt_vec[2] = 1;
    } else {
        for (int k = 0; k < 3; k++) lsp->lt_vec[k] = lsp->lt_pos[k] / len;
    }

    lsp->l.forw = lsp->l.back = nullptr;
    append_light(lsp);
    if (optical_debug & OPTICAL_DEBUG_LIGHT) zu_struct_print(rp->reg_name, light_print_tab, lsp);
    if (lsp->lt_invisible) return 2;
    *dpp = lsp;
    return 1;
}

// Colours the light's own surface when a ray meets it. The light list is not consulted and no
// shadow ray is shot, since the surface's colour comes from the light itself. It returns 1 in both
// cases, with or without shader data.
int light_render(struct application *ap, const struct partition *pp, struct shadework *swp, void *dp) {
    auto *lsp = static_cast<struct light_specific *>(dp);
    // An invisible light keeps no shader data: a ray that meets its region anyway leaves the
    // shading record as it is.
    if (!lsp) return 1;
    ZU_CK_MAGIC(lsp, LIGHT_MAGIC, "light_specific");
    // With PM_Activated set, sw_color keeps the value it came in with.
    if (!PM_Activated) {
        const double c = shade::dot(lsp->lt_aim, swp->sw_hit.hit_normal);
        // g is half the cosine between the normal and the reversed ray, held at 0 for surfaces
        // turned away. Parts of the surface facing into the beam gain another 0.5. For a unit ray
        // meeting the surface head on, the factor is 1.0 inside the beam and 0.5 outside it; at a
        // grazing angle it is 0.5 and 0.
        double g = -0.5 * shade::dot(swp->sw_hit.hit_normal, ap->a_ray.r_dir);
        if (g < 0) g = 0;
        const double f = c < lsp->lt_cos_angle ? g : g + 0.5;
        for (int k = 0; k < 3; k++) swp->sw_color[k] = f * lsp->lt_fract * lsp->lt_rgb[k];
    }
    if (optical_debug & OPTICAL_DEBUG_LIGHT)
        zu_log("light %s xy=%d, %d temp=%g\n", pp->pt_regionp->reg_name, ap->a_x, ap->a_y,
               swp->sw_temp);
    return 1;
}

// ---- Sample points on a light's surface ----

std::atomic<unsigned> sample_cursor{0};

// Turns one end of a partition into a sample point. The hit is copied so that the partition's own
// record stays unchanged, then the point is computed from the distance and the solid's method is
// asked for the normal.
void record_sample(struct light_specific *lsp, const struct application *ap, const struct hit *hitp,
                   const struct seg *segp, bool flip) {
    struct hit h = *hitp;
    for (int k = 0; k < 3; k++) h.hit_point[k] = ap->a_ray.r_pt[k] + h.hit_dist * ap->a_ray.r_dir[k];
    struct soltab *stp = segp->seg_stp;
    if (stp && stp->st_meth && stp->st_meth->ft_norm)
        stp->st_meth->ft_norm(&h, stp, const_cast<struct xray *>(&ap->a_ray));
    double *p = lsp->lt_sample_scratch;
    for (int k = 0; k < 3; k++) {
        p[k] = h.hit_point[k];
        // The flip flag reverses the normal. Ignoring it would turn the sign of the facing test in
        // sample_direction for that point.
        p[3 + k] = flip ? -h.hit_normal[k] : h.hit_normal[k];
    }
    static const struct zu_structparse pn_row = {"%f", 6, "pn", LIGHT_O(lt_sample_scratch),
                                                 light_pt_set, nullptr, nullptr};
    light_pt_set(&pn_row, "pn", lsp, nullptr, nullptr);
}

// Hit callback for the sampling rays. It stores where the ray enters and leaves the light's own
// region and passes over partitions of other regions, though these still count as neighbours
// below.
int sample_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    auto *lsp = static_cast<struct light_specific *>(ap->a_uptr);
    bool any = false;
    for (struct partition *pp = PartHeadp->pt_forw; pp != PartHeadp; pp = pp->pt_forw) {
        any = true;
        if (pp->pt_regionp != lsp->lt_region) continue;
        const struct partition *prev = pp->pt_back, *next = pp->pt_forw;
        // An entry or exit with another partition less than 5 away along the ray is not stored,
        // because the neighbour sits close in front of that surface. An entry at 100 after an exit
        // at 97 has a gap of 3 and is dropped; after an exit at 95 the gap is 5 and it is kept.
        if (prev == PartHeadp || pp->pt_inhit->hit_dist - prev->pt_outhit->hit_dist >= 5)
            record_sample(lsp, ap, pp->pt_inhit, pp->pt_inseg, pp->pt_inflip);
        if (next == PartHeadp || next->pt_inhit->hit_dist - pp->pt_outhit->hit_dist >= 5)
            record_sample(lsp, ap, pp->pt_outhit, pp->pt_outseg, pp->pt_outflip);
    }
    return any;
}

int sample_miss(struct application *) { return 0; }

// Finds points on the light's surface by shooting random rays through its bounding box. The early
// returns leave the sample count at 0, and light_obs then aims at the approximating sphere
// instead.
void light_gen_sample_pts(struct application *upap, struct light_specific *lsp) {
    if (optical_debug & OPTICAL_DEBUG_LIGHT) zu_log("light_gen_sample_pts(%s)\n", lsp->lt_name);
    vect_t lo, hi;
    if (!lsp->lt_region || rt_bound_tree(lsp->lt_region->reg_treetop, lo, hi) < 0) return;
    double span[3];
    for (int k = 0; k < 3; k++) span[k] = hi[k] - lo[k];
    if (optical_debug & OPTICAL_DEBUG_LIGHT) {
        zu_log("\tlight bb (%g %g %g), (%g %g %g)\n", lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
        zu_log("\tspan %g %g %g\n", span[0], span[1], span[2]);
    }
    if (!(span[0] > 0 || span[1] > 0 || span[2] > 0)) {
        zu_log("\tSmall light. (treating as point source)\n");
        return;
    }
    struct application ap = {};
    ap.a_rt_i = upap->a_rt_i;
    ap.a_logoverlap = upap->a_logoverlap;
    ap.a_uptr = lsp;
    ap.a_hit = sample_hit;
    ap.a_miss = sample_miss;
    // The goal is 128 points for each shadow ray, so lt_shadows of 4 asks for 512. The product is
    // formed in long long to avoid int overflow. The loop ends after 4096 shots even if the goal
    // is not met, and because one ray can add several points, the final count can also pass it.
    const long long want = (long long)lsp->lt_shadows * 128;
    for (int shot = 0; shot < 4096 && lsp->lt_sample_count < want; shot++) {
        // Each shot claims five consecutive table entries. The cursor is shared and atomic, so
        // lights prepared on different threads do not claim the same run; the modulo below wraps
        // the index back into the table.
        const unsigned base = sample_cursor.fetch_add(5);
        double r[5];
        for (int i = 0; i < 5; i++) r[i] = zn_rand_table[(base + i) % 4096];
        // Multiplying by 2.9999 instead of 3 keeps the axis within 0 to 2 even when the random
        // value is 1.0. o1 and o2 become the two remaining axes.
        const int axis = (int)(r[0] * 2.9999);
        const int o1 = axis == 0 ? 1 : 0, o2 = axis == 2 ? 1 : 2;
        double start[3], end[3];
        start[o1] = lo[o1] + r[1] * span[o1];
        start[o2] = lo[o2] + r[2] * span[o2];
        end[o1] = lo[o1] + r[3] * span[o1];
        end[o2] = lo[o2] + r[4] * span[o2];
        // The ray starts 10 units below the low face, so it begins outside the box and enters the
        // light from without, and it is aimed at a random point on the opposite face.
        start[axis] = lo[axis] - 10;
        end[axis] = hi[axis];
        for (int k = 0; k < 3; k++) {
            ap.a_ray.r_pt[k] = start[k];
            ap.a_ray.r_dir[k] = end[k] - start[k];
        }
        shade::unitize(ap.a_ray.r_dir);
        ap.a_ray.magic = RT_RAY_MAGIC;
        ap.a_magic = RT_APPLICATION_MAGIC;
        rt_shootray(&ap);
    }
    if (optical_debug & OPTICAL_DEBUG_LIGHT) {
        zu_log("\t%d light sample points\n", lsp->lt_sample_count);
        for (int i = 0; i < lsp->lt_sample_count; i++) {
            const double *p = &lsp->lt_samples[6 * i];
            zu_log("\tV %g %g %g  %g %g %g\n", p[0], p[1], p[2], p[0] + 100 * p[3],
                   p[1] + 100 * p[4], p[2] + 100 * p[5]);
        }
    }
}

// ---- Shadow rays ----

std::atomic<int> anyhit_decision{-1};  // -1 undecided, 0 full rays, 1 any-hit rays allowed

// Tells whether a region rules out any-hit shadow rays. Air and transmitting regions can let light
// through, so their first hit does not settle the shadow: light_hit has to filter it and go on.
// Procedural shaders are ruled out with them.
int check_region_blocks_anyhit(struct region *rp, void *) {
    const auto *mfp = static_cast<const struct mfuncs *>(rp->reg_mfuncs);
    return rp->reg_aircode != 0 || rp->reg_transmits ||
           (mfp && (mfp->mf_flags & MF_FLAG_PROCEDURAL));
}

// Decides on first use whether shadow rays may stop at any hit, and keeps the answer in
// anyhit_decision for later calls. One region that fails the check is enough to turn it off, and
// so is the environment variable, even when set to an empty value. Threads that arrive before the
// answer is stored may repeat the scan.
bool anyhit_allowed(struct rt_i *rtip) {
    int d = anyhit_decision.load();
    if (d < 0) {
        int found = 0;
        if (!getenv("LIBTRACER_NO_SHADOW_ANYHIT")) {
            for (struct zu_list *lp = rtip->rti_regions.forw; lp && lp != &rtip->rti_regions;
                 lp = lp->forw) {
                if (check_region_blocks_anyhit(reinterpret_cast<struct region *>(lp), nullptr)) {
                    found = 1;
                    break;
                }
            }
        } else {
            found = 1;
        }
        d = found ? 0 : 1;
        anyhit_decision.store(d);
    }
    return d == 1;
}

int light_miss(struct application *ap) {
    auto *lsp = static_cast<struct light_specific *>(ap->a_uptr);
    ZU_CK_MAGIC(lsp, LIGHT_MAGIC, "light_specific");
    const bool dbg = optical_debug & OPTICAL_DEBUG_LIGHT;
    // An invisible or infinite light is not met as geometry by the ray, so missing everything
    // means the path to it is clear. A visible finite light does have a surface, and a ray that
    // misses it has not reached it; that case gives black and -1, which light_obs does not count.
    if (lsp->lt_invisible || lsp->lt_infinite) {
        ap->a_color[0] = ap->a_color[1] = ap->a_color[2] = 1.0;
        if (dbg) zu_log("light_miss vis=1\n");
        return 1;
    }
    if (dbg) {
        zu_log("light ray missed non-infinite, visible light source\n");
        zu_log("on pixel: %d %d\n", ap->a_x, ap->a_y);
        zu_log("ray: (%g %g %g) -> %g %g %g\n", ap->a_ray.r_pt[0], ap->a_ray.r_pt[1],
               ap->a_ray.r_pt[2], ap->a_ray.r_dir[0], ap->a_ray.r_dir[1], ap->a_ray.r_dir[2]);
        zu_log("a_level: %d\n", ap->a_level);
    }
    ap->a_color[0] = ap->a_color[1] = ap->a_color[2] = 0.0;
    if (dbg) zu_log("light_miss vis=0\n");
    return -1;
}

bool region_is_light(const struct region *rp) {
    bool yes = false;
    for_each_light([&](struct light_specific *lsp, int) {
        if (lsp->lt_region == rp) yes = true;
        return !yes;
    });
    return yes;
}

// Shoots one shadow ray along dir; its result, with the light's colour left in ap_out->a_color.
int shoot_shadow_ray(struct application *ap, struct shadework *swp, struct light_specific *lsp,
                     const double *dir, double *color) {
    // Working on a copy leaves the caller's ray and results intact; the colour is then the one
    // thing handed back besides the return value.
    struct application sub = *ap;
    ZU_CK_MAGIC(&sub, RT_APPLICATION_MAGIC, "struct application");
    const double tol = ap->a_rt_i->rti_tol.dist;
    for (int k = 0; k < 3; k++) {
        // The start is moved by the distance tolerance along the ray so that it does not meet the
        // surface it leaves.
        sub.a_ray.r_pt[k] = swp->sw_hit.hit_point[k] + dir[k] * tol;
        sub.a_ray.r_dir[k] = dir[k];
    }
    // The beam has widened on its way to the hit point: a radius of 1 with divergence 0.01 over a
    // distance of 100 gives 2.
    sub.a_rbeam = ap->a_rbeam + swp->sw_hit.hit_dist * ap->a_diverge;
    sub.a_diverge = ap->a_diverge;
    sub.a_hit = light_hit;
    sub.a_miss = light_miss;
    sub.a_uptr = lsp;
    sub.a_user = -1;
    sub.a_level = 0;
    sub.a_purpose = lsp->lt_name;
    sub.a_color[0] = sub.a_color[1] = sub.a_color[2] = 1.0;
    sub.a_onehit = anyhit_allowed(ap->a_rt_i) ? 1 : -2;
    if (optical_debug & OPTICAL_DEBUG_LIGHT) zu_log("shooting level %d from %d\n", 0, __LINE__);
    const int ret = rt_shootray(&sub);
    for (int k = 0; k < 3; k++) color[k] = sub.a_color[k];
    return ret;
}

// Picks a sample point to aim at; false when none can be used.
bool sample_direction(struct application *ap, struct shadework *swp, struct light_specific *lsp,
                      unsigned char *flags, double *dir) {
    const bool dbg = optical_debug & OPTICAL_DEBUG_LIGHT;
    const int n = lsp->lt_sample_count;
    // Scales a random value of up to 0.5 in size to an index. With 10 samples, 0.23 gives 4.6 and
    // so index 4, while exactly 0.5 gives 10, which the next line pulls back to 9.
    int start = (int)(n * fabs(shade::rand_half(ap->a_resource)) * 2);
    if (start == n) start--;
    if (start < 0 || start >= n) start = 0;
    // The first pass looks for a point not yet aimed at. If there is none, the used marks are
    // cleared and the second pass may choose those points again, so a light with few usable points
    // still gets its full number of rays.
    for (int pass = 0; pass < 2; pass++) {
        int idx = start;
        do {
            if (dbg) zu_log("checking sample pt %d\n", idx);
            // Bit 1 marks a point already aimed at and bit 2 one that faces away. The flags hold
            // for one light and one hit point; light_obs zeroes them before it moves on to another
            // light.
            if (flags[idx] == 0) {
                if (dbg) zu_log("\tpossible sample pt %d\n", idx);
                const double *pt = &lsp->lt_samples[6 * idx];
                double d[3];
                for (int k = 0; k < 3; k++) d[k] = pt[k] - swp->sw_hit.hit_point[k];
                shade::unitize(d);
                const double surf_cos = shade::dot(swp->sw_hit.hit_normal, d);
                const bool no_normal =
                    fabs(pt[3]) < 1e-77 && fabs(pt[4]) < 1e-77 && fabs(pt[5]) < 1e-77;
                // d points toward the light, so the light's surface faces the hit point when its
                // normal opposes d, hence the minus sign. A point without a normal counts as
                // facing in every direction.
                const double light_cos = no_normal ? 1.0 : -shade::dot(pt + 3, d);
                if (surf_cos > 0.0001745329 && light_cos > 0.0001745329) {
                    if (dbg) zu_log("\tPt %d selected... OK normal %g %g %g\n", idx, pt[3], pt[4], pt[5]);
                    flags[idx] |= 1;
                    // The direction is returned at full length, because light_obs draws the plot
                    // line to the sample point before making it a unit vector.
                    for (int k = 0; k < 3; k++) dir[k] = pt[k] - swp->sw_hit.hit_point[k];
                    return true;
                }
                flags[idx] |= 2;
                if (dbg) {
                    zu_log("\tbackfacing\n");
                    zu_log("VisRayvsLightN %g\n", light_cos);
                    zu_log("VisRayvsSurfN %g\n", surf_cos);
                    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "norm", pt[3], pt[4], pt[5]);
                }
            }
            idx = (idx + 1) % n;
        } while (idx != start);
        if (dbg) zu_log("all light sample pts used.  trying to recycle\n");
        bool used = false;
        for (int i = 0; i < n; i++) used = used || (flags[i] & 1);
        // No used mark means that the whole set was rejected for facing away. Since the hit point
        // does not change, another pass would reject it again.
        if (!used) {
            if (dbg) zu_log("can't find point to shoot at\n");
            return false;
        }
        // Just the used bit is cleared. The facing-away bit stays, which spares those points the
        // same test in later rays.
        for (int i = 0; i < n; i++) flags[i] &= ~1;
        if (dbg) zu_log("recycling\n");
    }
    return false;
}

// sin of an angle in [0, 2pi) from the 2048-entry table.
double table_sin(double theta) {
    const double two_pi = 2 * M_PI;
    double sign = 1;
    if (theta < 0) {
        theta = -theta;
        sign = -1;
    }
    theta = fmod(theta, two_pi);
    long idx = lround(theta * 2048 / two_pi);
    if (idx > 2048) idx = 2048;
    return sign * zn_sin_table[idx];
}

// Aims at a random point on a disc through the light's centre. U and V span the plane at right
// angles to the line from the hit point to that centre, so the disc faces the hit point.
void sphere_direction(struct application *ap, struct shadework *swp, struct light_specific *lsp,
                      const double *U, const double *V, double *dir) {
    const bool dbg = optical_debug & OPTICAL_DEBUG_LIGHT;
    if (dbg) zu_log("shooting at approximating sphere\n");
    const double r1 = shade::rand_half(ap->a_resource), r2 = shade::rand_half(ap->a_resource);
    // The formulas take random values between -0.5 and 0.5: doubling the size of r1 gives a share
    // of the radius from 0 to 1, and r2 + 0.5 gives a share of the full turn.
    const double radius = lsp->lt_radius * fabs(2 * r1);
    const double theta = (r2 + 0.5) * 2 * M_PI;
    // The cosine is read from the sine table as sin(theta + pi/2), wrapped back below a full turn.
    double ct_theta = theta + M_PI / 2;
    if (ct_theta >= 2 * M_PI) ct_theta -= 2 * M_PI;
    const double s = table_sin(theta), c = table_sin(ct_theta);
    double target[3];
    for (int k = 0; k < 3; k++) target[k] = lsp->lt_pos[k] + U[k] * radius * c + V[k] * radius * s;
    if (dbg) {
        zu_log("light at (%g %g %g) radius %g\n", lsp->lt_pos[0], lsp->lt_pos[1], lsp->lt_pos[2],
               lsp->lt_radius);
        zu_log("\tshooting at radius %g\n", radius);
        zu_log("\ttarget light point %g %g %g\n", target[0], target[1], target[2]);
    }
    for (int k = 0; k < 3; k++) dir[k] = target[k] - swp->sw_hit.hit_point[k];
}

// Multiplies the filter by what a partition transmits, shading it for transmission only.
void filter_through(struct application *ap, const struct partition *pp, struct seg *segs,
                    double *filter, const char *after) {
    const bool dbg = optical_debug & OPTICAL_DEBUG_LIGHT;
    struct shadework sw;
    // A fresh record is used for each partition, so nothing from an earlier shading carries over
    // and the caller's own record is not involved.
    shade::fresh_shadework(&sw);
    sw.sw_xmitonly = 1;
    sw.sw_seg_list = segs;
    if (dbg) zu_log("calling viewshade\n");
    viewshade(ap, pp, &sw);
    if (dbg) zu_log("%s", after);
    // One transmission value scales the three channels alike, and partitions in a row multiply:
    // two that transmit 0.5 leave 0.25.
    for (int k = 0; k < 3; k++) filter[k] *= sw.sw_transmit;
}

}  // namespace

extern "C" {
SH_EXPORT struct mfuncs light_mfuncs[] = {
    {MF_MAGIC, "light", nullptr, MFI_NORMAL, 0, light_setup, light_render, light_print, light_free},
    {0, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
}

// Prepares the lights before shading and returns how many light_obs will handle. The work takes
// separate passes because a brightness share can be computed only after the highest brightness of
// the whole list is known.
extern "C" int light_init(struct application *ap) {
    init_head();
    int nlights = 0;
    if (!ZU_LIST_IS_EMPTY(&LightHead.l)) {
        double max_bright = 0;
        for_each_light([&](struct light_specific *lsp, int) {
            nlights++;
            // A light with a given fraction keeps it and stays out of the search for the maximum.
            if (lsp->lt_fract > 0) return true;
            if (lsp->lt_bright <= 0) lsp->lt_bright = 1.0;
            if (lsp->lt_bright > max_bright) max_bright = lsp->lt_bright;
            return true;
        });
        for_each_light([&](struct light_specific *lsp, int) {
            // With the default ambient value of 0.4 the divisor is 1.2 times the maximum, so
            // lights of brightness 1 and 0.5 get about 0.83 and 0.42. A computed share is above 0,
            // so a later call leaves it as it is.
            if (lsp->lt_fract <= 0)
                lsp->lt_fract = lsp->lt_bright / (max_bright * (1 + 0.5 * AmbientIntensity));
            return true;
        });
        for_each_light([&](struct light_specific *lsp, int) {
            // Samples are generated for finite lights with two or more shadow rays, and not when
            // "pt" or "pn" parameters have already supplied points.
            if (lsp->lt_shadows >= 2 && !lsp->lt_infinite && lsp->lt_sample_count == 0)
                light_gen_sample_pts(ap, lsp);
            return true;
        });
    }
    if (optical_debug) {
        zu_log("Lighting: Ambient = %d%%\n", (int)(AmbientIntensity * 100));
        for_each_light([](struct light_specific *lsp, int) {
            zu_log("  %s: (%g, %g, %g), aimed at (%g, %g, %g)\n", lsp->lt_name, lsp->lt_pos[0],
                   lsp->lt_pos[1], lsp->lt_pos[2], lsp->lt_aim[0], lsp->lt_aim[1], lsp->lt_aim[2]);
            zu_log("  %s: %s, %s, %g lumens (%d%%), halfang=%g\n", lsp->lt_name,
                   lsp->lt_visible ? "visible" : "invisible",
                   lsp->lt_shadows ? "casts shadows" : "no shadows", lsp->lt_bright,
                   (int)(lsp->lt_fract * 100), lsp->lt_angle);
            if (lsp->lt_sample_count > 0) {
                zu_log("  %d sample points\n", lsp->lt_sample_count);
                for (int i = 0; i < lsp->lt_sample_count; i++) {
                    const double *p = &lsp->lt_samples[6 * i];
                    zu_log("     pt %g %g %g N %g %g %g\n", p[0], p[1], p[2], p[3], p[4], p[5]);
                }
            }
            return true;
        });
    }
    // Lights past the limit stay on the list, but light_obs stops its walk at the same limit, so
    // the returned count matches the array slots in use.
    if (nlights > SW_MAX_LIGHTS) {
        zu_log("Number of lights limited to %d\n", SW_MAX_LIGHTS);
        return SW_MAX_LIGHTS;
    }
    return nlights;
}

// Adds up to three lights placed in view space and carried into model space by v2m. More than
// three are cut to three, and a number below 1 adds none. They have no region, which is how
// light_cleanup recognizes them.
extern "C" void light_maker(int num, const mat_t v2m) {
    static const double pos[3][3] = {{-1, 0, 1}, {1, 0, 1}, {0, 1, -0.5}};
    if (num < 1) return;
    const int n = num < 3 ? num : 3;
    const char *env = getenv("RT_SETUP_DEBUG");
    const bool setup_debug = env && env[0] != '0';
    for (int i = 0; i < n; i++) {
        double p[4];
        for (int r = 0; r < 4; r++)
            p[r] = v2m[4 * r] * pos[i][0] + v2m[4 * r + 1] * pos[i][1] + v2m[4 * r + 2] * pos[i][2] +
                   v2m[4 * r + 3];
        // The perspective divisor falls back to 1 when it is 0, so the position stays free of a
        // division by zero.
        const double w = p[3] != 0 ? p[3] : 1.0;
        if (optical_debug & OPTICAL_DEBUG_LIGHT) {
            zu_log("C 0 255 255\nO %g %g %g\n", p[0] / w, p[1] / w, p[2] / w);
            const double ow = v2m[15] != 0 ? v2m[15] : 1.0;
            zu_log("Q %g %g %g\n", v2m[3] / ow, v2m[7] / ow, v2m[11] / ow);
        }
        auto *lsp = static_cast<struct light_specific *>(
            zu_calloc(1, sizeof(struct light_specific), "struct light_specific"));
        lsp->l.magic = LIGHT_MAGIC;
        for (int k = 0; k < 3; k++) {
            lsp->lt_rgb[k] = 1.0;
            lsp->lt_pos[k] = p[k] / w;
            lsp->lt_vec[k] = lsp->lt_pos[k];
        }
        shade::unitize(lsp->lt_vec);
        lsp->lt_bright = 1.0;
        lsp->lt_angle = 180;
        lsp->lt_radius = 0.1;
        // The cosine of 180 degrees, set directly so that the beam covers every direction.
        lsp->lt_cos_angle = -1;
        // A zero fraction asks light_init to compute one, so these lights have to be added before
        // it runs.
        lsp->lt_fract = 0;
        // With no shadows, light_obs accepts the light without shooting a ray. The visibility pair
        // is set by hand here because no parse hook runs.
        lsp->lt_shadows = 0;
        lsp->lt_infinite = 0;
        lsp->lt_visible = 0;
        lsp->lt_invisible = 1;
        lsp->lt_aim[0] = lsp->lt_aim[1] = 0;
        lsp->lt_aim[2] = -1;
        char name[64];
        snprintf(name, sizeof(name), "Implicit light %d", i);
        lsp->lt_name = zu_strdupm(name, "light name");
        append_light(lsp);
        if (setup_debug)
            zu_log("RT_SETUP_DEBUG light_maker i=%d: lt_pos=(%.17g %.17g %.17g) lt_vec=(%.17g %.17g "
                   "%.17g)\n",
                   i, lsp->lt_pos[0], lsp->lt_pos[1], lsp->lt_pos[2], lsp->lt_vec[0], lsp->lt_vec[1],
                   lsp->lt_vec[2]);
    }
}

extern "C" void light_cleanup(void) {
    if (!LightHead.l.forw) {
        init_head();
        return;
    }
    for_each_light([](struct light_specific *lsp, int) {
        // Lights without a region and invisible lights are freed here, since no region's shader
        // data refers to them. A visible region light stays, because the region still holds the
        // pointer and its free routine would release it a second time.
        if (!lsp->lt_region || !lsp->lt_visible) light_free(lsp);
        return true;
    });
}

// Fills the visibility, fraction, intensity and direction slots of swp for each light up to the
// limit. The bits in have tell which hit data is already computed, so the normal is tested up
// front only when it is there.
extern "C" void light_obs(struct application *ap, struct shadework *swp, int have) {
    const bool dbg = optical_debug & OPTICAL_DEBUG_LIGHT;
    if (dbg) zu_log("computing Light obscuration: start\n");
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");

    int max_samples = 0;
    for_each_light([&](struct light_specific *lsp, int) {
        if (lsp->lt_sample_count > max_samples) max_samples = lsp->lt_sample_count;
        return true;
    });
    unsigned char local_flags[kMaxSamplePointsLocal];
    unsigned char *flags = local_flags;
    // One flags array sized for the light with the most samples serves the whole list. It moves to
    // the heap when the stack buffer is too small, and the matching free at the end compares the
    // two pointers.
    if (max_samples > kMaxSamplePointsLocal)
        flags = static_cast<unsigned char *>(zu_calloc((size_t)max_samples, 1, "callocate flags array"));

    for_each_light([&](struct light_specific *lsp, int i) {
        if (i >= SW_MAX_LIGHTS) return false;
        if (dbg) zu_log("computing for light %d\n", i);
        swp->sw_light_fraction[i] = 0.0;
        double center[3];
        if (lsp->lt_infinite)
            for (int k = 0; k < 3; k++) center[k] = lsp->lt_vec[k];
        else
            for (int k = 0; k < 3; k++) center[k] = lsp->lt_pos[k] - swp->sw_hit.hit_point[k];
        shade::unitize(center);
        // An infinite light has a single direction, so further rays would repeat the first. Other
        // lights get at least one ray, even when lt_shadows is 0.
        const int rays = lsp->lt_infinite ? 1 : ((unsigned)lsp->lt_shadows > 1 ? lsp->lt_shadows : 1);
        double U[3], V[3];
        // U and V are at right angles to the direction of the light's centre and to each other;
        // sphere_direction spreads its targets over them.
        zn_vec_ortho(U, center);
        shade::cross(V, center, U);

        // An opaque surface turned away from the light cannot be lit by it, so no rays are spent.
        // A transmitting surface skips this shortcut, because light from behind may still matter.
        if ((have & MFI_NORMAL) && swp->sw_transmit <= 0.0 &&
            shade::dot(swp->sw_hit.hit_normal, center) < 0.0) {
            if (dbg) zu_log("norm backfacing, opaque surf:%s\n", lsp->lt_name);
            swp->sw_light_visible[i] = nullptr;
            return true;
        }

        if (max_samples > 0) memset(flags, 0, (size_t)max_samples);
        int seen = 0;
        double *intensity = &swp->sw_light_intensity[3 * i];
        double *ldir = &swp->sw_light_dir[3 * i];
        for (int j = 0; j < rays; j++) {
            if (dbg) {
                zu_log("----------vis_ray %d---------\n", j);
                zu_log("light_vis\n");
            }
            double dir[3];
            bool have_dir = true;
            if (lsp->lt_infinite)
                for (int k = 0; k < 3; k++) dir[k] = lsp->lt_vec[k];
            else if (lsp->lt_sample_count > 0)
                have_dir = sample_direction(ap, swp, lsp, flags, dir);
            else
                sphere_direction(ap, swp, lsp, U, V, dir);
            bool saw = false;
            if (have_dir) {
                if (dbg) fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", "shoot_dir", dir[0], dir[1], dir[2]);
                if (optical_debug & OPTICAL_DEBUG_RAYPLOT) {
                    double end[3];
                    for (int k = 0; k < 3; k++) end[k] = swp->sw_hit.hit_point[k] + dir[k];
                    shade::plot_line(200, 200, 0, swp->sw_hit.hit_point, end);
                }
                shade::unitize(dir);
                // dir points at the light, so its reverse is compared with the aim. With a half
                // angle of 60 degrees the limit is 0.5: a point 45 degrees off the axis gives 0.71
                // and is inside, one at 70 degrees gives 0.34 and is not.
                if (lsp->lt_cos_angle > -shade::dot(dir, lsp->lt_aim)) {
                    if (dbg) zu_log("point outside beam, obscured: %s\n", lsp->lt_name);
                } else if (lsp->lt_shadows == 0) {
                    if (dbg) zu_log("fill light, no shadow, visible: %s\n", lsp->lt_name);
                    for (int k = 0; k < 3; k++) {
                        intensity[k] = 1.0;
                        ldir[k] = center[k];
                    }
                    // A fill light counts as fully seen after one accepted direction, so its
                    // fraction comes out as 1.
                    seen = rays;
                    break;
                } else {
                    double color[3];
                    // Results of 0 and below mean blocked or missed, and the colour is then
                    // ignored.
                    if (shoot_shadow_ray(ap, swp, lsp, dir, color) >= 1) {
                        if (dbg) zu_log("light visible: %s\n", lsp->lt_name);
                        for (int k = 0; k < 3; k++) {
                            // A later visible ray overwrites the colour of an earlier one, so the
                            // stored intensity is that of the last ray that got through. The
                            // number of such rays goes into the fraction, not in here.
                            intensity[k] = color[k];
                            ldir[k] = center[k];
                        }
                        saw = true;
                        seen++;
                    } else if (dbg) {
                        zu_log("light obscured: %s\n", lsp->lt_name);
                    }
                }
            }
            if (!saw && dbg) zu_log("light not visible\n");
        }
        if (seen > 0) {
            swp->sw_light_visible[i] = lsp;
            // The share of rays that arrived gives soft shadow edges: 3 of 4 rays make 0.75.
            swp->sw_light_fraction[i] = (double)seen / rays;
        } else {
            swp->sw_light_visible[i] = nullptr;
        }
        return true;
    });
    if (flags != local_flags) zu_free(flags, "free flags array");
    if (dbg) zu_log("computing Light obscuration: end\n");
}

// Hit callback of the shadow rays. It walks the partitions from near to far, gathers what they let
// through in filter and returns 1 when the light is reached. Behind a solid that transmits, it
// shoots a further ray that comes back into this function one level deeper.
extern "C" int light_hit(struct application *ap, struct partition *PartHeadp, struct seg *finished_segs) {
    ZU_CK_MAGIC(PartHeadp, PT_HD_MAGIC, "struct partition list head");
    ZU_CK_MAGIC(finished_segs, ZU_LIST_HEAD_MAGIC, "zu_list");
    const bool dbg = optical_debug & OPTICAL_DEBUG_LIGHT;
    if (dbg) zu_log("light_hit level %d %d\n", ap->a_level, __LINE__);
    auto *lsp = static_cast<struct light_specific *>(ap->a_uptr);
    ZU_CK_MAGIC(lsp, LIGHT_MAGIC, "light_specific");
    double filter[3] = {1, 1, 1};
    int air_sols_seen = 0;
    const char *reason = "???";
    const char *last_region = "";
    int light_visible = 0;
    bool color_set = false;
    const double tol = ap->a_rt_i->rti_tol.dist;

    struct partition *pp = PartHeadp->pt_forw;
    // An empty list ends here, so the code after the loop can rely on the first partition being a
    // real one.
    if (pp == PartHeadp) {
        zu_log("light_hit:  ERROR, EMPTY PARTITION sxy=(%d, %d)\n", ap->a_x, ap->a_y);
        reason = "ERROR: EMPTY PARTITION";
        light_visible = 0;
        goto out;
    }

    for (; pp != PartHeadp; pp = pp->pt_forw) {
        struct region *regp = pp->pt_regionp;
        last_region = regp && regp->reg_name ? regp->reg_name : "";
        if (regp->reg_aircode != 0) {
            // Air dims the light but does not end the walk, so its filter carries over to whatever
            // comes next.
            filter_through(ap, pp, finished_segs, filter, "viewshade returns\n");
            air_sols_seen++;
            continue;
        }
        // A thin partition right at the start is the surface the ray has just left. Treating it as
        // an obstacle would make the surface shade itself.
        if (pp->pt_inhit->hit_dist < tol && pp->pt_outhit->hit_dist < 10 * tol) continue;
        // Reaching another light's region counts as well, so light bodies do not cast shadows on
        // each other's behalf.
        if (regp == lsp->lt_region || region_is_light(regp)) {
            light_visible = 1;
            reason = "hit light";
            goto out;
        }
        // An invisible finite light leaves no partition of its own, so its distance has to be
        // compared with the obstacle. With the light 50 away, something that starts at 80 lies
        // behind it and cannot block it.
        if (lsp->lt_invisible && !lsp->lt_infinite) {
            double d[3];
            for (int k = 0; k < 3; k++) d[k] = lsp->lt_pos[k] - ap->a_ray.r_pt[k];
            if (pp->pt_inhit->hit_dist >= sqrt(shade::dot(d, d))) {
                light_visible = 1;
                reason = "hit behind invisible light ==> hit light";
                goto out;
            }
        }
        if (std::isinf(pp->pt_outhit->hit_dist)) {
            light_visible = 0;
            reason = "hit opaque object";
            ap->a_color[0] = ap->a_color[1] = ap->a_color[2] = 0;
            color_set = true;
            goto out;
        }
        if (ap->a_color[0] + ap->a_color[1] + ap->a_color[2] < 0.01) {
            light_visible = 0;
            reason = "light fully attenuated before shading";
            ap->a_color[0] = ap->a_color[1] = ap->a_color[2] = 0;
            color_set = true;
            goto out;
        }
        filter_through(ap, pp, finished_segs, filter, "viewshade back\n");
        // The sum covers three channels, so a transmission of 0 ends the search here without
        // another ray.
        if (filter[0] + filter[1] + filter[2] < 0.01) {
            light_visible = 0;
            reason = "light fully attenuated after shading";
            ap->a_color[0] = ap->a_color[1] = ap->a_color[2] = 0;
            color_set = true;
            goto out;
        }
        {
            // The ray goes on just behind this partition with the same callbacks. Its colour is
            // multiplied by the filter on return: two panes that transmit 0.5 give 0.5 at the
            // inner level and 0.25 out here. If the deeper ray fails to reach the light, its
            // result is passed up unchanged.
            struct application sub = *ap;
            sub.a_level = ap->a_level + 1;
            for (int k = 0; k < 3; k++)
                sub.a_ray.r_pt[k] = ap->a_ray.r_pt[k] + (pp->pt_outhit->hit_dist + tol) * ap->a_ray.r_dir[k];
            sub.a_purpose = "light transmission after filtering";
            if (dbg) zu_log("shooting level %d from %d\n", sub.a_level, __LINE__);
            light_visible = rt_shootray(&sub);
            if (light_visible < 0 && dbg)
                zu_log("%s:%d negative result from the filtered light ray\n", __FILE__, __LINE__);
            for (int k = 0; k < 3; k++) ap->a_color[k] = filter[k] * sub.a_color[k];
            color_set = true;
            reason = "after filtering";
            goto out;
        }
    }

    if (dbg) zu_log("pp == PartHeadp\n");
    // The walk ran out, so the ray met nothing but air and thin partitions at its start. For a
    // light without a surface to hit, that means a clear path.
    if (lsp->lt_invisible || lsp->lt_infinite) {
        light_visible = 1;
        reason = "Unobstructed invisible/infinite light";
    } else if (air_sols_seen > 0) {
        light_visible = 1;
        reason = "Off end of partition list, air was seen";
    } else if (PartHeadp->pt_forw->pt_inhit->hit_dist <= tol) {
        // Just thin partitions at the start were found, so a new ray starts at the far side of the
        // first one and its answer becomes this ray's answer.
        struct application sub = *ap;
        sub.a_level = ap->a_level + 1;
        const double d = PartHeadp->pt_forw->pt_outhit->hit_dist;
        for (int k = 0; k < 3; k++) sub.a_ray.r_pt[k] = ap->a_ray.r_pt[k] + d * ap->a_ray.r_dir[k];
        if (dbg) zu_log("hit_dist < tol\n");
        light_visible = rt_shootray(&sub);
        // The deeper ray stands in for this one, so its result fields are copied back along with
        // the colour, and color_set keeps the filter from replacing them below.
        ap->a_user = sub.a_user;
        ap->a_uptr = sub.a_uptr;
        for (int k = 0; k < 3; k++) {
            ap->a_color[k] = sub.a_color[k];
            ap->a_uvec[k] = sub.a_uvec[k];
            ap->a_vvec[k] = sub.a_vvec[k];
        }
        ap->a_refrac_index = sub.a_refrac_index;
        ap->a_cumlen = sub.a_cumlen;
        ap->a_return = sub.a_return;
        color_set = true;
        reason = "pressed on past start point";
    } else {
        zu_log("light_hit:  ERROR, nothing hit, sxy=%d, %d, dtol=%e\n", ap->a_x, ap->a_y, tol);
        rt_pr_partitions(ap->a_rt_i, PartHeadp, "light_hit pt list");
        light_visible = 0;
        reason = "error, nothing hit";
    }

out:
    // Paths that did not set a colour themselves hand back the filter, so a light seen through air
    // arrives dimmed by it.
    if (!color_set)
        for (int k = 0; k < 3; k++) ap->a_color[k] = filter[k];
    if (dbg)
        zu_log("light vis=%d %s (%4.2f, %4.2f, %4.2f) %s %s\n", light_visible, lsp->lt_name,
               ap->a_color[0], ap->a_color[1], ap->a_color[2], reason, last_region);
    return light_visible;
}
