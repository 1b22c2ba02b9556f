// Metaball preparation and ray queries. A prepared metaball is a private copy of its record with
// a marching step and a bisection limit; a ray marches through the field from its start point,
// and every crossing of the threshold is bisected down to the limit.

#include <math.h>
#include <string.h>
#include <tracer/application.h>
#include <tracer/db.h>
#include <tracer/internal.h>
#include <tracer/prim/metaball.h>
#include <tracer/raytrace.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zu/list.h>
#include <zu/log.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cstdlib>

#include "metaball_private.h"

namespace {

const rt_metaball_internal *prepared_of(const soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *mb = static_cast<const rt_metaball_internal *>(stp->st_specific);
    RT_METABALL_CK_MAGIC(mb);
    return mb;
}

double field_at(const point_t p, const rt_metaball_internal *mb) {
    return rt_metaball_point_value(reinterpret_cast<const point_t *>(p), mb);
}

void set_hit(hit *h, const point_t q, const xray *rp) {
    h->hit_magic = RT_HIT_MAGIC;
    VMOVE(h->hit_point, q);
    h->hit_dist = DIST_PNT_PNT(q, rp->r_pt);
    h->hit_surfno = 0;
}

}  // namespace

extern "C" {

int rt_metaball_bbox(struct rt_db_internal *ip, point_t *min, point_t *max,
                     const struct zn_tol *tol) {
    (void)tol;
    const rt_metaball_internal *mb = metaball::record_of(ip);
    point_t center;
    VSETALL(center, 0.0);
    const double r = rt_metaball_bounding_sphere(&center, mb->threshold, mb);
    VSETALL(*min, -r);
    VSETALL(*max, r);
    VADD2(*min, *min, center);
    VADD2(*max, *max, center);
    return 0;
}

int rt_metaball_prep(struct soltab *stp, struct rt_db_internal *ip, struct rt_i *rtip) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    const rt_metaball_internal *mb = metaball::record_of(ip);
    if (rtip) ZU_CK_MAGIC(rtip, RTI_MAGIC, "struct rt_i");

    auto *copy = static_cast<rt_metaball_internal *>(
        zu_calloc(1, sizeof(rt_metaball_internal), "rt_metaball_internal"));
    copy->magic = RT_METABALL_INTERNAL_MAGIC;
    copy->method = mb->method;
    copy->threshold = mb->threshold;
    ZU_LIST_INIT(&copy->points);
    METABALL_FOR_EACH_POINT(p, mb) {
        rt_metaball_add_point(copy, reinterpret_cast<const point_t *>(p->position),
                              p->field_strength, p->blobbiness);
    }
    const double m = metaball::smallest_strength(mb);

    const double r = rt_metaball_bounding_sphere(&stp->st_center, mb->threshold, mb);
    stp->st_aradius = r;
    stp->st_bradius = 1.01 * r;
    copy->init_step = m / 2.0;
    if (m / 2.0 < r / 200.0)
        copy->init_step = r / 200.0;
    else if (m / 2.0 > r / 10.0)
        copy->init_step = r / 10.0;
    copy->final_step = m / 100000.0;
    rt_metaball_bbox(ip, &stp->st_min, &stp->st_max, nullptr);
    stp->st_specific = copy;
    return 0;
}

int rt_metaball_shot(struct soltab *stp, struct xray *rp, struct application *ap,
                     struct seg *seghead) {
    const rt_metaball_internal *mb = prepared_of(stp);
    const double step = mb->init_step;
    // A step that is no positive number (a threshold of 0, a lone point of strength 0) never
    // moves the march: nothing is hit.
    if (!(step > 0.0) || !isfinite(step)) return 0;
    const double chord = rp->r_max - rp->r_min;
    // The march covers the ray's box chord and the bounding sphere; beyond that it would only go
    // on where the field never drops below the threshold.
    const double bound = (chord + 2.02 * fabs(stp->st_aradius)) / step + 4.0;
    if (!isfinite(bound)) return 0;
    const long max_steps = (long)ceil(bound);

    // The march starts at the ray's start point. When the solid's box begins ahead of it (a
    // start point moved to the entry of a space-partitioning cell), the whole steps before the
    // box are skipped: a march as long as the chord from the start point would stop short of the
    // box's far side. Skipping whole steps keeps the points the march visits.
    const double skipped = rp->r_min > 0.0 ? floor(rp->r_min / step) * step : 0.0;
    double distleft = rp->r_max - (rp->r_min > 0.0 ? skipped : rp->r_min) + 3.0 * step;
    point_t p;
    VJOIN1(p, rp->r_pt, skipped, rp->r_dir);
    for (long k = 0; field_at(p, mb) >= mb->threshold; k++) {
        if (k >= max_steps) return 0;
        VJOIN1(p, p, -step, rp->r_dir);
        distleft += step;
    }
    if (!(distleft >= 0.0)) return 0;

    struct resource *resp = (ap && ap->a_resource) ? ap->a_resource : &rt_uniresource;
    int segsleft = ap ? std::abs(ap->a_onehit) : 0;
    int crossings = 0;
    bool inside = false;
    struct seg *segp = nullptr;
    for (long k = 0;; k++) {
        point_t last;
        VMOVE(last, p);
        VJOIN1(p, p, step, rp->r_dir);
        const double v = field_at(p, mb);
        if (!inside && v > mb->threshold) {
            point_t q;
            rt_metaball_refine_crossing(q, mb, last, p, step, mb->final_step);
            RT_GET_SEG(segp, resp);
            segp->seg_stp = stp;
            set_hit(&segp->seg_in, q, rp);
            if (seghead) zu_list_insert(&seghead->l, &segp->l);
            crossings++;
            segsleft--;
            inside = true;
        } else if (inside && (v < mb->threshold || k >= max_steps)) {
            point_t q;
            // The field never fell: the segment closes where the march ends.
            if (v < mb->threshold)
                rt_metaball_refine_crossing(q, mb, last, p, step, mb->final_step);
            else
                VMOVE(q, p);
            set_hit(&segp->seg_out, q, rp);
            crossings++;
            inside = false;
            if (ap && ap->a_onehit != 0 && segsleft <= 1) return crossings;
            segsleft--;
        }
        distleft -= step;
        if (!inside && (distleft < 0.0 || k >= max_steps)) return crossings;
    }
}

void rt_metaball_norm(struct hit *hitp, struct soltab *stp, struct xray *rp) {
    if (rp) ZU_CK_MAGIC(rp, RT_RAY_MAGIC, "struct xray");
    const rt_metaball_internal *mb = prepared_of(stp);
    vect_t n;
    VSETALL(n, 0.0);
    switch (mb->method) {
        case METABALL_ISOPOTENTIAL:
            METABALL_FOR_EACH_POINT(c, mb) {
                vect_t d;
                VSUB2(d, hitp->hit_point, c->position);
                const double d2 = MAGSQ(d);
                const double s = c->field_strength * fabs(c->field_strength) / (d2 * d2);
                VJOIN1(n, n, s, d);
            }
            break;
        case METABALL_BLOB:
            METABALL_FOR_EACH_POINT(c, mb) {
                vect_t d;
                VSUB2(d, hitp->hit_point, c->position);
                const double s2 = c->field_strength * c->field_strength;
                const double b = c->blobbiness;
                const double f = (2.0 * b / s2) * exp(b * (1.0 - MAGSQ(d) / s2));
                VJOIN1(n, n, f, d);
            }
            break;
        case METABALL_METABALL:
            zu_log("Sorry, strict metaballs are not yet implemented\n");
            break;
        default:
            zu_log("unknown metaball method\n");
            break;
    }
    VUNITIZE(n);
    VMOVE(hitp->hit_normal, n);
}

void rt_metaball_uv(struct application *ap, struct soltab *stp, struct hit *hitp,
                    struct uv_coords *uvp) {
    if (!ap || !stp || !hitp || !uvp || !stp->st_specific) return;
    ZU_CK_MAGIC(ap, RT_APPLICATION_MAGIC, "struct application");
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
    prepared_of(stp);
    vect_t w;
    VSUB2(w, hitp->hit_point, stp->st_center);
    VUNITIZE(w);
    uvp->uv_u = zn_atan2(w[Y], w[X]) / (2.0 * M_PI);
    if (uvp->uv_u < 0.0) uvp->uv_u += 1.0;
    uvp->uv_v = zn_atan2(w[Z], sqrt(w[X] * w[X] + w[Y] * w[Y])) / (2.0 * M_PI);
    uvp->uv_du = uvp->uv_dv =
        (ap->a_rbeam + ap->a_diverge * hitp->hit_dist) / (2.0 * M_PI) / stp->st_aradius;
}

void rt_metaball_curve(struct curvature *cvp, struct hit *hitp, struct soltab *stp) {
    if (!cvp || !stp || !stp->st_specific) return;
    ZU_CK_MAGIC(hitp, RT_HIT_MAGIC, "struct hit");
    zu_log("ERROR: rt_metaball_curve() is not implemented\n");
}

void rt_metaball_print(const struct soltab *stp) {
    const rt_metaball_internal *mb = prepared_of(stp);
    int count = 0;
    METABALL_FOR_EACH_POINT(p, mb) count++;
    zu_log("Metaball with %d points and a threshold of %g (%s rendering)\n", count, mb->threshold,
           rt_metaball_lookup_type_name(mb->method));
    int i = 0;
    METABALL_FOR_EACH_POINT(p, mb) {
        zu_log("\t%d: %g field strength at (%g, %g, %g) and blobbiness of %g\n", ++i,
               p->field_strength, p->position[X], p->position[Y], p->position[Z], p->blobbiness);
    }
}

void rt_metaball_free(struct soltab *stp) {
    ZU_CK_MAGIC(stp, RT_SOLTAB_MAGIC, "struct soltab");
    auto *mb = static_cast<rt_metaball_internal *>(stp->st_specific);
    if (!mb) return;
    RT_METABALL_CK_MAGIC(mb);
    metaball::free_points(mb);
    mb->magic = 0;
    zu_free(mb, "rt_metaball_internal");
    stp->st_specific = nullptr;
}

}  // extern "C"
