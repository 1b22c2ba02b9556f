// View shading: the shading inputs of a hit (point, normal, texture coordinates, lights) computed
// on demand, and the call of the region's shader.

#include <stdio.h>

#include <atomic>

#include <tracer/functab.h>
#include <zn/rand.h>
#include <zu/log.h>
#include <zu/semaphore.h>
#include <zv/plot3.h>

#include "shade_private.h"

namespace {

// Shared by the whole process, and atomic because hits may be shaded on several threads.
std::atomic<int> flipped_normals{0};

void print_vec(const char *label, const double *v) {
    fprintf(stderr, "%s (%.6f, %.6f, %.6f)\n", label, v[0], v[1], v[2]);
}

// Reports a normal that pointed along the ray, before the caller turns it round. Counts 0 to 99
// are logged in full, count 100 logs the notice of suppression, and later ones are only counted,
// unless the shade debug flag is set, which logs each one.
void report_flip(const struct application *ap, const struct soltab *stp, const struct shadework *swp,
                 double dot, const double *normal) {
    const int count = flipped_normals.load();
    if (count < 100 || (optical_debug & OPTICAL_DEBUG_SHADE)) {
        zu_log("shade_inputs(%s) flip N xy=%d, %d %s surf=%d dot=%g\n",
               stp->st_dp ? stp->st_dp->d_namep : "", ap->a_x, ap->a_y, stp->st_meth->ft_name,
               swp->sw_hit.hit_surfno, dot);
        zu_log("center: %0.17g %0.17g %0.17g\n", ap->a_ray.r_pt[0], ap->a_ray.r_pt[1],
               ap->a_ray.r_pt[2]);
        zu_log("dir: %0.17g %0.17g %0.17g\n", ap->a_ray.r_dir[0], ap->a_ray.r_dir[1],
               ap->a_ray.r_dir[2]);
    } else if (count == 100) {
        zu_log("Too many flipped normals.  Suppressing further reporting.\n");
    }
    flipped_normals.fetch_add(1);
    if (optical_debug & OPTICAL_DEBUG_SHADE) {
        print_vec("Dir ", ap->a_ray.r_dir);
        print_vec("Norm", normal);
    }
}

}  // namespace

namespace shade {

void plot_line(int r, int g, int b, const double *from, const double *to) {
    // Colour and line go out under one lock, so that another thread using the same lock cannot put
    // its own colour between them.
    zu_semaphore_acquire(ZU_SEM_SYSCALL);
    plot3_pl_color(stdout, r, g, b);
    plot3_pdv_3line(stdout, from, to);
    zu_semaphore_release(ZU_SEM_SYSCALL);
}

// Steps through the shared random table with a cursor kept in the resource, so callers with their
// own resource do not disturb each other; a null resource uses the common one. A cursor that is
// null, outside the table or on the last entry restarts at the first. With four entries the
// indices run 0, 1, 2, 3, 0.
double rand_half(struct resource *resp) {
    if (!resp) resp = &rt_uniresource;
    float *p = resp->re_randptr;
    float *const first = zn_rand_halftab, *const last = zn_rand_halftab + zn_randhalftabsize - 1;
    if (!p || p < first || p >= last)
        p = first;
    else
        p++;
    // The cursor stays on the entry just returned; the next call moves on before it reads.
    resp->re_randptr = p;
    return *p;
}

}  // namespace shade

// Computes the wanted inputs that sw_inputs does not yet mark as present, in the order point,
// normal, texture coordinates, lights. New flags collect in a local and reach sw_inputs only at
// the end.
extern "C" void shade_inputs(struct application *ap, const struct partition *pp,
                             struct shadework *swp, int want) {
    ZU_CK_MAGIC(swp->sw_hit.hit_rayp, RT_RAY_MAGIC, "struct xray");
    // The other three inputs need the hit point. It is added before the present inputs are
    // removed, so a point that is already there is not computed again.
    if (want & (MFI_NORMAL | MFI_UV | MFI_LIGHT)) want |= MFI_HIT;
    want &= ~swp->sw_inputs;
    int have = swp->sw_inputs;
    const struct xray *rp = swp->sw_hit.hit_rayp;

    if (want & MFI_HIT) {
        for (int k = 0; k < 3; k++)
            swp->sw_hit.hit_point[k] = rp->r_pt[k] + swp->sw_hit.hit_dist * rp->r_dir[k];
        have |= MFI_HIT;
    }

    if (want & MFI_NORMAL) {
        double *normal = swp->sw_hit.hit_normal;
        // Tests the partition's own distance, because viewshade has already raised the copy in swp
        // to zero. A negative one means that the ray starts inside the solid, where there is no
        // entry surface, so the normal simply faces back along the ray.
        if (pp->pt_inhit->hit_dist < 0.0) {
            for (int k = 0; k < 3; k++) normal[k] = -ap->a_ray.r_dir[k];
        } else {
            ZU_CK_MAGIC(pp->pt_inhit, RT_HIT_MAGIC, "struct hit");
            struct soltab *stp = pp->pt_inseg->seg_stp;
            ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
            RT_CK_FUNCTAB(stp->st_meth);
            if (stp->st_meth->ft_norm) stp->st_meth->ft_norm(&swp->sw_hit, stp, swp->sw_hit.hit_rayp);
            // The partition's flip comes before the direction test, which must judge the normal as
            // the shader will see it.
            if (pp->pt_inflip)
                for (int k = 0; k < 3; k++) normal[k] = -normal[k];
            const double cosine = shade::dot(normal, ap->a_ray.r_dir);
            // A normal facing the viewer has a cosine of zero or less. Both limits must be
            // exceeded before it is turned, so rounding at a grazing hit does not flip it: 0.0005
            // is left alone whatever the tolerance.
            if (cosine > 0.001 && cosine > ap->a_rt_i->rti_tol.perp) {
                report_flip(ap, stp, swp, cosine, normal);
                for (int k = 0; k < 3; k++) normal[k] = -normal[k];
            }
        }
        if (optical_debug & (OPTICAL_DEBUG_SHADE | OPTICAL_DEBUG_RAYPLOT)) {
            double end[3];
            // The drawn normal is 2 percent of the model radius long, so it scales with the model.
            for (int k = 0; k < 3; k++)
                end[k] = swp->sw_hit.hit_point[k] + normal[k] * ap->a_rt_i->rti_radius * 0.02;
            if (optical_debug & OPTICAL_DEBUG_RAYPLOT) shade::plot_line(0, 255, 255, swp->sw_hit.hit_point, end);
            zu_log("Surface normal for shader:\nhit pt: %g %g %g end pt: %g %g %g\n",
                   swp->sw_hit.hit_point[0], swp->sw_hit.hit_point[1], swp->sw_hit.hit_point[2],
                   end[0], end[1], end[2]);
        }
        have |= MFI_NORMAL;
    }

    if (want & MFI_UV) {
        double *uv = swp->sw_uv;
        struct soltab *stp = pp->pt_inseg->seg_stp;
        if (pp->pt_inhit->hit_dist < 0.0) {
            // With no entry surface to map, the middle of the texture is used, with zero extent.
            uv[0] = uv[1] = 0.5;
            uv[2] = uv[3] = 0.0;
        } else {
            ZU_CK_MAGIC(pp->pt_inhit, RT_HIT_MAGIC, "struct hit");
            ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
            RT_CK_FUNCTAB(stp->st_meth);
            if (stp->st_meth->ft_uv) {
                // The callback fills a struct while swp holds an array. Starting from the present
                // values keeps those the callback does not set.
                struct uv_coords coords = {uv[0], uv[1], uv[2], uv[3]};
                stp->st_meth->ft_uv(ap, stp, &swp->sw_hit, &coords);
                uv[0] = coords.uv_u;
                uv[1] = coords.uv_v;
                uv[2] = coords.uv_du;
                uv[3] = coords.uv_dv;
            }
        }
        // Both ends of 0 to 1 are valid. Outside them the hit is coloured green and the function
        // returns at once: the lights are not computed, and sw_inputs keeps its old value, without
        // even the point or normal worked out in this call.
        if (uv[0] < 0 || uv[0] > 1 || uv[1] < 0 || uv[1] > 1) {
            zu_log("shade_inputs:  bad u, v=%e, %e du, dv=%g, %g seg=%s %s surf=%d. xy=%d, %d "
                   "Making green.\n",
                   uv[0], uv[1], uv[2], uv[3], stp->st_dp ? stp->st_dp->d_namep : "",
                   stp->st_meth->ft_name, pp->pt_inhit->hit_surfno, ap->a_x, ap->a_y);
            swp->sw_color[0] = 0;
            swp->sw_color[1] = 9;
            swp->sw_color[2] = 0;
            return;
        }
        have |= MFI_UV;
    }

    if (want & MFI_LIGHT) {
        // Comes last, since the point, and the normal if it was wanted, must be ready; have tells
        // light_obs which inputs are.
        light_obs(ap, swp, have);
        have |= MFI_LIGHT;
    }

    swp->sw_inputs = have;
    // Catches a requested flag that none of the steps above handles.
    if ((want & have) != want) zu_log("shade_inputs:  unable to satisfy request for x%x\n", want);
}

// Prepares swp from the partition and region, has shade_inputs fill in what the shader asks for,
// then calls the shader, which works on swp. Returns 0 for a null swp and 1 otherwise, also when
// the shader has no render function.
extern "C" int viewshade(struct application *ap, const struct partition *pp, struct shadework *swp) {
    shade::check_guards(ap);
    ZU_CK_MAGIC(ap->a_rt_i, RTI_MAGIC, "struct rt_i");
    ZU_CK_MAGIC(pp, PT_MAGIC, "struct partition");
    ZU_CK_MAGIC(pp->pt_inhit, RT_HIT_MAGIC, "struct hit");
    ZU_CK_MAGIC(pp->pt_inhit->hit_rayp, RT_RAY_MAGIC, "struct xray");
    const struct region *rp = pp->pt_regionp;
    ZU_CK_MAGIC(rp, RT_REGION_MAGIC, "struct region");
    auto *mfp = static_cast<const struct mfuncs *>(rp->reg_mfuncs);
    ZU_CK_MAGIC(mfp, MF_MAGIC, "mfuncs");

    if (!swp) {
        if (optical_debug & OPTICAL_DEBUG_SHADE)
            zu_log("ERROR: NULL shadework or mfuncs structure encountered\n");
        return 0;
    }

    int want = mfp->mf_inputs;
    if (optical_debug & OPTICAL_DEBUG_SHADE) {
        zu_log("viewshade(%s)\n Using \"%s\" shader, ", rp->reg_name, mfp->mf_name);
        zu_printb("mfp_inputs", (unsigned long)want, MFI_FORMAT);
        zu_log("\n");
    }

    // A copy, so the changes below leave the partition's hit as it was; shade_inputs relies on its
    // original distance.
    swp->sw_hit = *pp->pt_inhit;
    // Without a valid region colour, the colour the caller put in swp stands. The base colour is
    // copied afterwards, so it holds the colour from before shading in both cases.
    if (rp->reg_mater.ma_color_valid)
        for (int k = 0; k < 3; k++) swp->sw_color[k] = rp->reg_mater.ma_color[k];
    for (int k = 0; k < 3; k++) swp->sw_basecolor[k] = swp->sw_color[k];

    // A start inside the solid is shaded at the ray's origin: -3 becomes 0, so the point does not
    // fall behind the origin and a_cumlen does not shrink.
    if (swp->sw_hit.hit_dist < 0.0) swp->sw_hit.hit_dist = 0.0;
    ap->a_cumlen += swp->sw_hit.hit_dist;

    // Must precede the test below, which then treats the shader as one that asked for no lights.
    if (swp->sw_xmitonly) want &= ~MFI_LIGHT;

    // Without visibility tests the lights are entered in list order, up to SW_MAX_LIGHTS, and the
    // remaining slots are cleared so that no stale pointer survives. A null forw means that the
    // list was never set up.
    if (!(want & MFI_LIGHT)) {
        int i = 0;
        if (LightHead.l.forw) {
            for (struct zu_list *lp = LightHead.l.forw; lp != &LightHead.l && i < SW_MAX_LIGHTS;
                 lp = lp->forw, i++) {
                ZU_CK_MAGIC(lp, LIGHT_MAGIC, "light_specific");
                // The cast holds only while the list link is the first member of light_specific.
                swp->sw_light_visible[i] = reinterpret_cast<struct light_specific *>(lp);
            }
        }
        for (; i < SW_MAX_LIGHTS; i++) swp->sw_light_visible[i] = nullptr;
    }

    // Recomputed from the adjusted distance, since the point copied from the partition need not be
    // filled in. Marking it present spares shade_inputs the same work.
    if (want & (MFI_HIT | MFI_NORMAL | MFI_UV | MFI_LIGHT)) {
        for (int k = 0; k < 3; k++)
            swp->sw_hit.hit_point[k] = ap->a_ray.r_pt[k] + swp->sw_hit.hit_dist * ap->a_ray.r_dir[k];
        swp->sw_inputs |= MFI_HIT;
    }

    // A shader that wants nothing beyond the hit point needs no call, as the step above has just
    // marked it.
    if ((swp->sw_inputs & want) != want) {
        shade_inputs(ap, pp, swp, want);
    } else if (!(want & MFI_LIGHT)) {
        for (int i = 0; i < SW_MAX_LIGHTS; i++) swp->sw_light_visible[i] = nullptr;
    }

    if (optical_debug & OPTICAL_DEBUG_SHADE) pr_shadework("before mf_render", swp);
    if (mfp->mf_render) mfp->mf_render(ap, pp, swp, rp->reg_udata);
    if (optical_debug & OPTICAL_DEBUG_SHADE) {
        pr_shadework("after mf_render", swp);
        zu_log("\n");
    }
    return 1;
}

// Prints the distance in any case, but the point and the lights only when sw_inputs marks them, as
// they may otherwise hold old values. The two colours go to standard error through print_vec, the
// rest to the library's log.
extern "C" void pr_shadework(const char *str, const struct shadework *swp) {
    if (!swp) return;
    zu_log("Shadework%s: %p\n", str ? str : "", (const void *)swp);
    zu_printb(" sw_inputs", (unsigned long)swp->sw_inputs, MFI_FORMAT);
    if (swp->sw_inputs & MFI_HIT)
        zu_log(" sw_hit.dist:%g @ sw_hit.point(%g %g %g)\n", swp->sw_hit.hit_dist,
               swp->sw_hit.hit_point[0], swp->sw_hit.hit_point[1], swp->sw_hit.hit_point[2]);
    else
        zu_log(" sw_hit.dist:%g\n", swp->sw_hit.hit_dist);
    if (swp->sw_inputs & (MFI_HIT | MFI_NORMAL | MFI_UV | MFI_LIGHT))
        zu_log(" sw_hit.normal(%g %g %g)\n", swp->sw_hit.hit_normal[0], swp->sw_hit.hit_normal[1],
               swp->sw_hit.hit_normal[2]);
    zu_log(" sw_transmit %f\n", swp->sw_transmit);
    zu_log(" sw_reflect %f\n", swp->sw_reflect);
    zu_log(" sw_refract_index %f\n", swp->sw_refract_index);
    zu_log(" sw_extinction %f\n", swp->sw_extinction);
    print_vec(" sw_color", swp->sw_color);
    print_vec(" sw_basecolor", swp->sw_basecolor);
    zu_log(" sw_uv  %f %f\n", swp->sw_uv[0], swp->sw_uv[1]);
    zu_log(" sw_dudv  %f %f\n", swp->sw_uv[2], swp->sw_uv[3]);
    zu_log(" sw_xmitonly %d\n", swp->sw_xmitonly);
    zu_log("\n");
    if (swp->sw_inputs & MFI_LIGHT) {
        for (int i = 0; i < SW_MAX_LIGHTS; i++) {
            if (!swp->sw_light_visible[i]) continue;
            ZU_CK_MAGIC(swp->sw_light_visible[i], LIGHT_MAGIC, "light_specific");
            // Directions and intensities are flat arrays with three values a light, so light 2 has
            // its direction at 6, 7 and 8. Only the first intensity value is shown.
            zu_log("   light %d visible, intensity=%g, dir=(%g, %g, %g)\n", i,
                   swp->sw_light_intensity[3 * i], swp->sw_light_dir[3 * i],
                   swp->sw_light_dir[3 * i + 1], swp->sw_light_dir[3 * i + 2]);
        }
    }
}
