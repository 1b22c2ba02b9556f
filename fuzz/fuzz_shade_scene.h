/*
 * The first call of scene() writes the objects to a temporary database, loads and prepares it and
 * sets up the regions' shaders. Later calls return the same static Scene, so a change a caller
 * makes to a region lasts into the next input. app() fills a ray request for that scene, and its
 * callbacks hit() and miss() leave the outcome in a_user and a_color. find_region() gives a caller
 * the region whose shader it wants to exchange.
 */
#pragma once
// A small scene for the shading fuzz targets, written once per process with the database writing
// library: a red plastic ball of radius 100 at the origin, a glass ball beside it, and a light
// sphere above them; every region bound to its shader.

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <dbwrite/wdb.h>
#include <shade/shade.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>

namespace fuzz_shade {

struct Scene {
    struct rt_i *rtip = nullptr;
    struct resource res;
    struct mfuncs *shaders = nullptr;
};

inline struct region *find_region(struct rt_i *rtip, const char *tail) {
    for (struct zu_list *lp = rtip->rti_regions.forw; lp != &rtip->rti_regions; lp = lp->forw) {
        auto *rp = reinterpret_cast<struct region *>(lp);
        // Names are matched by their ending, so the tree path in front does not matter: for
        // "/scene/ball.r" and "ball.r", n is 13 and t is 6, and the comparison starts at offset 7.
        // The test n >= t keeps that offset from going below zero.
        const size_t n = strlen(rp->reg_name), t = strlen(tail);
        if (n >= t && strcmp(rp->reg_name + n - t, tail) == 0) return rp;
    }
    return nullptr;
}

inline Scene &scene() {
    static Scene s;
    static bool built = [] {
        char db[] = "/tmp/fuzz_shade-XXXXXX";
        const int fd = mkstemp(db);
        if (fd < 0) return false;
        close(fd);
        // mkstemp serves only to find a unique name; the empty file goes away so that the writer
        // creates the database itself.
        remove(db);
        struct rt_wdb *wdbp = wdb_fopen(db);
        const point_t origin = {0, 0, 0}, beside = {250, 0, 0}, lamp = {0, 0, 400};
        const unsigned char red[3] = {255, 0, 0};
        mk_id(wdbp, "fuzz");
        mk_sph(wdbp, "ball.s", origin, 100);
        mk_sph(wdbp, "glass.s", beside, 100);
        mk_sph(wdbp, "lamp.s", lamp, 10);
        mk_region1(wdbp, "ball.r", "ball.s", "plastic", nullptr, red);
        mk_region1(wdbp, "glass.r", "glass.s", "glass", nullptr, nullptr);
        mk_region1(wdbp, "lamp.r", "lamp.s", "light", nullptr, nullptr);
        struct zu_list members;
        ZU_LIST_INIT(&members);
        mk_addmember("ball.r", &members, nullptr, 'u');
        mk_addmember("glass.r", &members, nullptr, 'u');
        mk_addmember("lamp.r", &members, nullptr, 'u');
        mk_comb(wdbp, "scene", &members, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0);
        wdb_close(wdbp);
        char title[64];
        s.rtip = rt_dirbuild(db, title, sizeof(title));
        remove(db);
        if (!s.rtip || rt_gettree(s.rtip, "scene") < 0) return false;
        rt_prep_parallel(s.rtip, 1);
        memset(&s.res, 0, sizeof(s.res));
        rt_init_resource(&s.res, 0, s.rtip);
        optical_shader_init(&s.shaders);
        // Shaders are set up last, since this needs both the shader list from optical_shader_init
        // and the regions that rt_gettree loaded.
        for (struct zu_list *lp = s.rtip->rti_regions.forw; lp != &s.rtip->rti_regions; lp = lp->forw)
            mlib_setup(&s.shaders, reinterpret_cast<struct region *>(lp), s.rtip);
        return true;
    }();
    // The static initialiser runs once and is not retried, so a failed build would fail for every
    // input.
    if (!built) abort();
    return s;
}

inline int hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
    struct partition *pp = PartHeadp->pt_forw;
    // Partitions that end behind the ray's start are skipped. One entered at -50 and left at 150
    // is kept, because the start lies inside it.
    for (; pp != PartHeadp; pp = pp->pt_forw)
        if (pp->pt_outhit->hit_dist >= 0.0) break;
    if (pp == PartHeadp) return 0;
    struct shadework sw;
    memset(&sw, 0, sizeof(sw));
    sw.sw_refract_index = 1.0;
    sw.sw_seg_list = segs;
    for (int k = 0; k < 3; k++) sw.sw_color[k] = sw.sw_basecolor[k] = 1.0;
    viewshade(ap, pp, &sw);
    for (int k = 0; k < 3; k++) ap->a_color[k] = sw.sw_color[k];
    ap->a_user = 1;
    return 1;
}

inline int miss(struct application *ap) {
    ap->a_user = 0;
    return 0;
}

inline struct application app(Scene &s, const double *pt, const double *dir) {
    struct application ap;
    memset(&ap, 0, sizeof(ap));
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = s.rtip;
    ap.a_resource = &s.res;
    ap.a_hit = hit;
    ap.a_miss = miss;
    ap.a_onehit = 1;
    ap.a_refrac_index = 1.0;
    ap.a_ray.magic = RT_RAY_MAGIC;
    for (int k = 0; k < 3; k++) {
        ap.a_ray.r_pt[k] = pt[k];
        ap.a_ray.r_dir[k] = dir[k];
    }
    return ap;
}

}  // namespace fuzz_shade
