// Reflection and refraction: the recursive rays a shader hands on for the light it reflects and
// transmits, refraction at a surface, and the passage of a ray through glass.

#include <math.h>
#include <stdio.h>

#include <atomic>

#include <tracer/functab.h>
#include <tracer/shoot.h>
#include <zu/log.h>

#include "shade_private.h"

extern "C" {
// Deepest a_level at which rr_render still sends rays on; beyond it the material's base colour
// stands in.
SH_EXPORT int max_bounces = 5;
// Internal reflections followed within one piece of glass before the ray is let out regardless.
SH_EXPORT int max_ireflect = 5;
// Colour used where a reflected or transmitted ray returns with a_user zero.
SH_EXPORT double background[3] = {0.0, 0.0, 0.0};
}

namespace {

// Atomic, so that threads rendering at the same time can count without a lock.
std::atomic<int> bounce_reports{0};
std::atomic<int> ireflect_reports{0};
std::atomic<int> index_warnings{0};

constexpr int kCountsMask = OPTICAL_DEBUG_COUNTS | OPTICAL_DEBUG_REFRACT;

// Counts an occurrence while the counting bits are set; true when it is to be reported.
bool throttled(std::atomic<int> &counter) {
    if (!(optical_debug & kCountsMask)) return false;
    const int before = counter.fetch_add(1);
    // Reports the first 20 occurrences, then one in 4000: numbers 4003, 8003 and so on.
    return before < 20 || (before + 1) % 4000 == 3;
}

// The tolerance is far below the spacing of doubles near 1, so for ordinary indexes this amounts
// to exact equality.
bool same_index(double a, double b) { return fabs(a - b) < 1e-77; }

const char *region_name(const struct partition *pp) {
    return pp && pp->pt_regionp && pp->pt_regionp->reg_name ? pp->pt_regionp->reg_name : "";
}

void print_vec(const char *label, const double *v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, v[0], v[1], v[2]);
}

// Answers 1, the code rr_render takes as a ray escaping from the glass.
int rr_miss(struct application *) { return 1; }

// Radius of the beam after dist: 0.5 at the start with divergence 0.01 is 1.5 after 100.
double beam_radius(const struct application *ap, double dist) { return ap->a_rbeam + dist * ap->a_diverge; }

}  // namespace

// Bends v at a surface between index ri_1 and index ri_2. It answers 1 with the refracted
// direction in out, or 0 with the mirrored direction when the light cannot pass. Both vectors
// should have unit length, with n pointing against v.
extern "C" int rr_refract(const vect_t v, const vect_t n, vect_t out, double ri_1, double ri_2) {
    double beta;
    // An index near zero gives no usable ratio, so the ray goes straight on with beta = 1. After
    // 100 warnings a last one announces the silence.
    if (fabs(ri_1) < 1e-4 || fabs(ri_2) < 1e-4) {
        const int count = index_warnings.fetch_add(1);
        if (count < 100)
            zu_log("rr_refract: ri1=%g, ri2=%g\n", ri_1, ri_2);
        else if (count == 100)
            zu_log("rr_refract: further warnings suppressed\n");
        beta = 1;
    } else {
        beta = ri_1 / ri_2;
        if (beta > 10000) {
            zu_log("rr_refract:  beta=%g\n", beta);
            beta = 1000;
        }
    }
    double u[3], uxn[3];
    for (int k = 0; k < 3; k++) u[k] = beta * v[k];
    shade::cross(uxn, u, n);
    // Squared sine of the refracted angle by Snell's law. At 45 degrees from 1.5 to 1.0 it is 2.25
    // * 0.5 = 1.125, above 1, so the ray is reflected; from 1.0 to 1.5 it is about 0.222, and the
    // ray passes.
    const double s = shade::dot(uxn, uxn);
    if (s > 1) {
        if (optical_debug & OPTICAL_DEBUG_REFRACT)
            zu_log("rr_refract: reflected.  ri1=%g ri2=%g beta=%g\n", ri_1, ri_2, beta);
        const double d = shade::dot(v, n);
        for (int k = 0; k < 3; k++) out[k] = v[k] - 2 * d * n[k];
        return 0;
    }
    if (optical_debug & OPTICAL_DEBUG_REFRACT)
        zu_log("rr_refract: refracted.  ri1=%g ri2=%g beta=%g\n", ri_1, ri_2, beta);
    // Removes the part of u along n and puts the cosine of the refracted angle in its place,
    // pointing against n, so out has unit length again.
    const double f = -sqrt(1 - s) - shade::dot(u, n);
    for (int k = 0; k < 3; k++) out[k] = u[k] + f * n[k];
    return 1;
}

// Finds where a ray inside glass leaves it. The codes are 0 for failure, 1 for an escaping ray, 2
// for an exit into air and 3 for an exit straight into another transparent material. For 2 and 3
// it leaves the exit point in a_uvec, the normal in a_vvec, the next index in a_refrac_index and
// adds the distance to a_cumlen, which rr_render reads.
extern "C" int rr_hit(struct application *ap, struct partition *PartHeadp, struct seg *) {
    shade::check_guards(ap);
    const bool dbg = optical_debug & OPTICAL_DEBUG_REFRACT;
    struct partition *pp = PartHeadp->pt_forw;
    // Partitions that end at or behind the start point are of no interest to the ray.
    for (; pp != PartHeadp; pp = pp->pt_forw)
        if (pp->pt_outhit->hit_dist > 0.0) break;
    if (pp == PartHeadp) {
        if (optical_debug & kCountsMask) {
            zu_log("rr_hit:  %d, %d no hit out front?\n", ap->a_x, ap->a_y);
            return 0;
        }
        return 1;
    }
    const struct partition *first = pp;
    const auto *glass = static_cast<const struct region *>(ap->a_uptr);
    int code;
    if (dbg) zu_log("rr_hit(%s)\n", region_name(first));
    // The glass region comes in through a_uptr; partitions of other regions ahead of it are
    // skipped.
    for (; pp != PartHeadp; pp = pp->pt_forw)
        if (pp->pt_regionp == glass) break;
    if (pp == PartHeadp) {
        if (optical_debug & kCountsMask) {
            zu_log("rr_hit:  %d, %d Ray internal to %s landed unexpectedly in %s\n", ap->a_x, ap->a_y,
                   glass && glass->reg_name ? glass->reg_name : "", region_name(first));
            code = 0;
        } else {
            code = 1;
        }
        goto out;
    }
    // The ray starts at the glass surface, so its entry ought to lie close to zero. A region met
    // only after 10 units is taken as a different stretch of the same glass.
    if (pp->pt_inhit->hit_dist > 10) {
        if (dbg)
            zu_log("rr_hit: %d, %d %s inhit %g > 10.0! (treating as escaping ray)\n", ap->a_x,
                   ap->a_y, region_name(pp), pp->pt_inhit->hit_dist);
        code = 1;
        goto out;
    }
    // Pieces of the same glass less than 0.01 apart count as one: an exit at 5.000 and an entry at
    // 5.004 are joined, so no refraction is computed at the gap.
    while (pp->pt_forw != PartHeadp && pp->pt_forw->pt_regionp == glass &&
           pp->pt_forw->pt_inhit->hit_dist - pp->pt_outhit->hit_dist < 0.01) {
        if (optical_debug & kCountsMask)
            zu_log("rr_hit: %d, %d fusing small crack in glass %s\n", ap->a_x, ap->a_y, region_name(pp));
        pp = pp->pt_forw;
    }
    if (std::isinf(pp->pt_outhit->hit_dist)) {
        zu_log("rr_hit: %d, %d infinite glass (%g, %g) %s\n", ap->a_x, ap->a_y,
               pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist, region_name(pp));
        code = 0;
        goto out;
    }
    {
        // These locals sit in a block of their own because a goto may not jump into the scope of
        // an initialised variable.
        struct hit *hitp = pp->pt_outhit;
        for (int k = 0; k < 3; k++)
            hitp->hit_point[k] = ap->a_ray.r_pt[k] + hitp->hit_dist * ap->a_ray.r_dir[k];
        ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
        struct soltab *stp = pp->pt_outseg->seg_stp;
        ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
        RT_CK_FUNCTAB(stp->st_meth);
        if (stp->st_meth->ft_norm) stp->st_meth->ft_norm(hitp, stp, hitp->hit_rayp);
        for (int k = 0; k < 3; k++) {
            // Turned to point back into the glass, against the leaving ray, as rr_refract needs
            // it.
            ap->a_vvec[k] = pp->pt_outflip ? hitp->hit_normal[k] : -hitp->hit_normal[k];
            ap->a_uvec[k] = hitp->hit_point[k];
        }
        // Adds up over internal reflections, since rr_render shoots the same application again.
        ap->a_cumlen += pp->pt_outhit->hit_dist - pp->pt_inhit->hit_dist;
        ap->a_refrac_index = 1.0;

        const struct partition *next = pp->pt_forw;
        // Nothing within 0.01 of the exit means air, with the index 1.0 set above.
        if (next == PartHeadp || next->pt_inhit->hit_dist - pp->pt_outhit->hit_dist >= 0.01) {
            code = 2;
            goto out;
        }
        // Shades the neighbour only to learn its refractive index. Working on copies keeps this
        // from changing ap or the caller's shading record.
        struct application sub = *ap;
        struct shadework sw;
        shade::fresh_shadework(&sw);
        sw.sw_xmitonly = 2;
        if (optical_debug & (OPTICAL_DEBUG_REFRACT | OPTICAL_DEBUG_SHADE))
            zu_log("rr_hit calling viewshade to discover refractive index\n");
        viewshade(&sub, next, &sw);
        if (optical_debug & (OPTICAL_DEBUG_REFRACT | OPTICAL_DEBUG_SHADE))
            zu_log("rr_hit refractive index = %g\n", sw.sw_refract_index);
        // An opaque neighbour is handled like an exit into air; the ray sent on will then hit it.
        if (sw.sw_transmit > 0) {
            ap->a_refrac_index = sw.sw_refract_index;
            if (optical_debug & OPTICAL_DEBUG_SHADE)
                zu_log("rr_hit a_refrac_index=%g (trans=%g)\n", ap->a_refrac_index, sw.sw_transmit);
            code = 3;
        } else {
            code = 2;
        }
    }
out:
    if (dbg) zu_log("rr_hit(%s) return=%d\n", region_name(first), code);
    return code;
}

// Mixes the shader's own colour with what reflection and transmission bring back, and leaves the
// result in sw_color. Transmission first follows the ray through the glass with rr_hit, then
// shoots onward with the caller's callbacks, which may lead back here one level deeper.
extern "C" int rr_render(struct application *ap, const struct partition *pp, struct shadework *swp) {
    shade::check_guards(ap);
    const bool dbg = optical_debug & OPTICAL_DEBUG_REFRACT;
    double reflect = swp->sw_reflect, transmit = swp->sw_transmit;
    if (swp->sw_xmitonly) {
        // Only transmission is wanted, so the reflected share is added to it and no light goes
        // missing.
        transmit = swp->sw_transmit + swp->sw_reflect;
        reflect = 0;
    }
    const char *rname = region_name(pp);
    if (dbg)
        zu_log("rr_render(%s) START: lvl=%d reflect=%g, transmit=%g, xmitonly=%d\n", rname,
               ap->a_level, reflect, transmit, swp->sw_xmitonly);
    if (reflect <= 0 && transmit <= 0) return 1;

    if (ap->a_level > max_bounces) {
        if (throttled(bounce_reports))
            zu_log("rr_render: %d, %d MAX BOUNCES=%d: %s\n", ap->a_x, ap->a_y, ap->a_level, rname);
        for (int k = 0; k < 3; k++) swp->sw_color[k] = swp->sw_basecolor[k];
        ap->a_cumlen += pp->pt_inhit->hit_dist;
        if (dbg) print_vec("final   ", swp->sw_color);
        return 1;
    }

    double filter_color[3];
    for (int k = 0; k < 3; k++) filter_color[k] = swp->sw_basecolor[k];
    // The code below needs the hit point and normal, so they are worked out now if the shader has
    // not done so.
    if ((swp->sw_inputs & (MFI_HIT | MFI_NORMAL)) != (MFI_HIT | MFI_NORMAL))
        shade_inputs(ap, pp, swp, MFI_HIT | MFI_NORMAL);

    // Starting at a boundary between equal indexes there is no optical surface, so nothing is
    // reflected.
    if (fabs(pp->pt_inhit->hit_dist) < 0.01 && same_index(ap->a_refrac_index, swp->sw_refract_index)) {
        transmit += reflect;
        reflect = 0;
    }

    // What remains for the shader itself: reflect 0.2 and transmit 0.7 leave 0.1. A sum above 1
    // leaves nothing rather than a negative weight.
    double shader_fract = 1 - (transmit + reflect);
    if (shader_fract < 0) shader_fract = 0;
    if (shader_fract >= 1) {
        if (dbg) print_vec("final   ", swp->sw_color);
        return 1;
    }
    if (dbg)
        zu_log("rr_render: lvl=%d start shader=%g, reflect=%g, transmit=%g %s\n", ap->a_level,
               shader_fract, reflect, transmit, rname);
    double shader_color[3];
    for (int k = 0; k < 3; k++) shader_color[k] = swp->sw_color[k];
    double transmit_color[3] = {0, 0, 0}, reflect_color[3] = {0, 0, 0};
    const double *normal = swp->sw_hit.hit_normal;
    const double hit_dist = swp->sw_hit.hit_dist;

    // Transmission through the material.
    if (transmit > 0) {
        if (dbg)
            zu_log("rr_render: lvl=%d transmit=%g.  Calculate refraction at entrance to %s.\n",
                   ap->a_level, transmit, rname);
        struct application sub = *ap;
        // Within the glass a_level counts internal reflections, starting from zero; the recursion
        // depth is put back before the ray goes on.
        sub.a_level = 0;
        sub.a_user = -1;
        sub.a_rbeam = beam_radius(ap, hit_dist);
        sub.a_diverge = 0;
        // Tells rr_hit which region the ray is inside.
        sub.a_uptr = pp->pt_regionp;
        sub.a_cumlen = 0;
        for (int k = 0; k < 3; k++) sub.a_ray.r_pt[k] = swp->sw_hit.hit_point[k];
        // A ray that travelled more than 0.01 to get here came through air. Otherwise the index
        // left by the previous glass still applies.
        if (pp->pt_inhit->hit_dist > 0.01) sub.a_refrac_index = 1.0;
        bool entered = true;
        if (!same_index(sub.a_refrac_index, swp->sw_refract_index)) {
            double dir[3];
            if (!rr_refract(ap->a_ray.r_dir, normal, dir, sub.a_refrac_index, swp->sw_refract_index))
                entered = false;
            for (int k = 0; k < 3; k++) sub.a_ray.r_dir[k] = dir[k];
        }
        if (entered) {
            if (dbg) zu_log("rr_render: lvl=%d begin transmission through %s.\n", ap->a_level, rname);
            sub.a_purpose = "rr first glass transmission ray";
            int code;
            // One pass per crossing of the glass. It ends when the ray escapes, refracts out,
            // meets an equal index or has reflected too often; after another internal reflection
            // it goes round again from the new point.
            for (;;) {
                sub.a_flag = 0;
                sub.a_hit = rr_hit;
                sub.a_miss = rr_miss;
                sub.a_logoverlap = ap->a_logoverlap;
                sub.a_onehit = 3;
                sub.a_rbeam = beam_radius(ap, hit_dist);
                sub.a_diverge = 0;
                code = rt_shootray(&sub);
                if (code != 1 && code != 2 && code != 3) {
                    // A failure in rr_hit shows up as green in the picture instead of stopping the
                    // render.
                    swp->sw_color[0] = 0;
                    swp->sw_color[1] = 99;
                    swp->sw_color[2] = 0;
                    if (dbg) print_vec("final   ", swp->sw_color);
                    return 1;
                }
                if (code == 1) {
                    if (dbg) zu_log("rr_refract: Treating as escaping ray\n");
                    break;
                }
                if (dbg) {
                    zu_log("rr_render: calculating refraction @ exit from %s (green)\n", rname);
                    zu_log("Start point to exit point:\nvdraw open rr;vdraw params c 00ff00; vdraw "
                           "write n 0 %g %g %g; vdraw wwrite n 1 %g %g %g; vdraw send\n",
                           sub.a_ray.r_pt[0], sub.a_ray.r_pt[1], sub.a_ray.r_pt[2], sub.a_uvec[0],
                           sub.a_uvec[1], sub.a_uvec[2]);
                }
                // The record's angles are those of the reversed ray direction, at the caller's
                // pixel and level.
                if (optical_debug & OPTICAL_DEBUG_RAYWRITE)
                    wraypts(sub.a_ray.r_pt, sub.a_ray.r_dir, sub.a_uvec, 2, ap, stdout);
                if (optical_debug & OPTICAL_DEBUG_RAYPLOT)
                    shade::plot_line(0, 255, 0, sub.a_ray.r_pt, sub.a_uvec);
                for (int k = 0; k < 3; k++) sub.a_ray.r_pt[k] = sub.a_uvec[k];
                // The same index on both sides: the ray crosses without bending.
                if (same_index(sub.a_refrac_index, swp->sw_refract_index)) break;
                double before[3], dir[3];
                // Kept so that a ray over the reflection limit can leave along its unreflected
                // direction.
                for (int k = 0; k < 3; k++) before[k] = sub.a_ray.r_dir[k];
                const int refracted =
                    rr_refract(before, sub.a_vvec, dir, swp->sw_refract_index, sub.a_refrac_index);
                for (int k = 0; k < 3; k++) sub.a_ray.r_dir[k] = dir[k];
                if (refracted) break;
                // Total internal reflection.
                sub.a_level++;
                if (sub.a_level > max_ireflect) {
                    if (throttled(ireflect_reports))
                        zu_log("rr_render: %d, %d Int.reflect=%d: %s lvl=%d\n", ap->a_x, ap->a_y,
                               sub.a_level, rname, ap->a_level);
                    for (int k = 0; k < 3; k++) sub.a_ray.r_dir[k] = before[k];
                    break;
                }
                sub.a_purpose = "rr reflected internal ray, probing for glass exit point";
            }

            double attenuation = 1;
            // Loss over the path inside the glass: extinction 100 over a length of 10 gives 10 to
            // the power -1, so a tenth gets through.
            if (swp->sw_extinction > 0 && sub.a_cumlen > 0)
                attenuation = pow(10.0, -0.001 * sub.a_cumlen * swp->sw_extinction);

            // Puts the caller's callbacks, user pointer and depth back, so that what lies beyond
            // the glass is shaded like whatever an ordinary ray hits.
            sub.a_hit = ap->a_hit;
            sub.a_miss = ap->a_miss;
            sub.a_logoverlap = ap->a_logoverlap;
            sub.a_onehit = ap->a_onehit;
            sub.a_level = ap->a_level + 1;
            sub.a_uptr = ap->a_uptr;
            sub.a_rbeam = beam_radius(ap, hit_dist);
            sub.a_diverge = 0;
            sub.a_cumlen = 0;
            if (code == 3) {
                sub.a_flag = 0;
                sub.a_purpose = "rr recurse on next glass";
            } else {
                if (sub.a_onehit >= -3) sub.a_onehit = -3;
                sub.a_flag = 1;
                sub.a_purpose = "rr recurse on escaping internal ray";
            }
            rt_shootray(&sub);
            for (int k = 0; k < 3; k++)
                transmit_color[k] = (sub.a_user ? sub.a_color[k] : background[k]) * filter_color[k];
            // Lowers the weight after shader_fract was fixed, so the absorbed light is lost and
            // not handed to the other parts.
            transmit *= attenuation;
            if (dbg) zu_log("rr_render: lvl=%d end of xmit through %s\n", ap->a_level, rname);
        } else {
            if (dbg) zu_log("rr_render: lvl=%d change xmit into reflection %s\n", ap->a_level, rname);
            // The ray could not enter, so its whole share is mirrored by the block below.
            reflect = transmit + reflect;
            transmit = 0;
        }
    }

    // Mirror reflection.
    if (reflect > 0) {
        if (dbg) zu_log("rr_render: calculating mirror reflection off of %s\n", rname);
        struct application sub = *ap;
        // Takes away twice the part of the direction along the normal, which turns the ray back
        // from the surface.
        const double d = shade::dot(ap->a_ray.r_dir, normal);
        for (int k = 0; k < 3; k++) {
            sub.a_ray.r_pt[k] = swp->sw_hit.hit_point[k];
            sub.a_ray.r_dir[k] = ap->a_ray.r_dir[k] - 2 * d * normal[k];
        }
        sub.a_level = ap->a_level + 1;
        sub.a_onehit = -1;
        sub.a_rbeam = beam_radius(ap, hit_dist);
        sub.a_diverge = 0;
        sub.a_flag = 0;
        sub.a_purpose = "rr reflected ray";
        if (optical_debug & (OPTICAL_DEBUG_REFRACT | OPTICAL_DEBUG_RAYPLOT)) {
            double end[3];
            for (int k = 0; k < 3; k++)
                end[k] = swp->sw_hit.hit_point[k] + normal[k] * ap->a_rt_i->rti_radius * 0.02;
            if (optical_debug & OPTICAL_DEBUG_RAYPLOT) shade::plot_line(0, 255, 255, swp->sw_hit.hit_point, end);
            zu_log("Surface normal for reflection:\nvdraw open rrnorm;vdraw params c 00ffff;vdraw "
                   "write n 0 %g %g %g;vdraw write n 1 %g %g %g;vdraw send\n",
                   swp->sw_hit.hit_point[0], swp->sw_hit.hit_point[1], swp->sw_hit.hit_point[2],
                   end[0], end[1], end[2]);
        }
        rt_shootray(&sub);
        if (sub.a_user) {
            for (int k = 0; k < 3; k++) reflect_color[k] = sub.a_color[k];
            // The path seen in the mirror is added to the length of this ray.
            ap->a_cumlen += sub.a_cumlen;
        } else {
            for (int k = 0; k < 3; k++) reflect_color[k] = background[k];
        }
    }

    // The weighted sum of the three parts; sw_color is replaced only here, so the shader's colour
    // had to be copied beforehand.
    for (int k = 0; k < 3; k++)
        swp->sw_color[k] = shader_fract * shader_color[k] + reflect * reflect_color[k] +
                           transmit * transmit_color[k];
    if (dbg) {
        zu_log("rr_render: lvl=%d end shader=%g reflect=%g, transmit=%g %s\n", ap->a_level,
               shader_fract, reflect, transmit, rname);
        double s[3];
        for (int k = 0; k < 3; k++) s[k] = shader_fract * shader_color[k];
        print_vec("shader  ", s);
        print_vec("reflect ", reflect_color);
        print_vec("transmit", transmit_color);
        print_vec("final   ", swp->sw_color);
    }
    return 1;
}
