// The shaded scenes of the shading benchmarks: a database's "scene" prepared for a number of
// workers, with every region bound to its shader and the lights counted; its release; and the
// hit routine that shades the first partition ahead of the ray's start.
#pragma once

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <dbwrite/wdb.h>
#include <shade/shade.h>
#include <tracer/raytrace.h>
#include <tracer/wdb.h>

#include <string>
#include <vector>

struct ShadedScene {
    struct rt_i *rtip = nullptr;
    std::vector<struct resource> resources;
    struct mfuncs *shaders = nullptr;
};

// Loads `top` of the database file `db` (removed afterwards) into `s`, with one resource per
// worker, and binds every region and the lights.
inline void shaded_scene_load(ShadedScene &s, const char *db, const char *top, int ncpu) {
    char title[64];
    s.rtip = rt_dirbuild(db, title, sizeof(title));
    remove(db);
    rt_gettree(s.rtip, top);
    rt_prep_parallel(s.rtip, 1);
    s.resources.resize(ncpu);
    for (int cpu = 0; cpu < ncpu; cpu++) {
        memset(&s.resources[cpu], 0, sizeof(struct resource));
        rt_init_resource(&s.resources[cpu], cpu, s.rtip);
    }
    optical_shader_init(&s.shaders);
    for (struct zu_list *lp = s.rtip->rti_regions.forw; lp != &s.rtip->rti_regions; lp = lp->forw)
        mlib_setup(&s.shaders, reinterpret_cast<struct region *>(lp), s.rtip);
    struct application ap = {};
    ap.a_magic = RT_APPLICATION_MAGIC;
    ap.a_rt_i = s.rtip;
    s.rtip->rti_light_count = light_init(&ap);
}

// Unbinds the regions and the lights and frees the instance and its resources.
inline void shaded_scene_release(ShadedScene &s) {
    for (struct zu_list *lp = s.rtip->rti_regions.forw; lp != &s.rtip->rti_regions; lp = lp->forw)
        mlib_free(reinterpret_cast<struct region *>(lp));
    light_cleanup();
    rt_free_rti(s.rtip);
    for (auto &r : s.resources) rt_clean_resource_basic(nullptr, &r);
    s.rtip = nullptr;
}

// Shoots the rows of a size x size grid of rays that worker `worker` of the scene's resources
// takes (rows cpu, cpu + n, ... for n resources): along +y from y = -1000 through x, z in
// [-50, 950]. `setup` gives each ray its hit routine and the run's own fields; returns the rays
// that hit.
template <class Setup>
long shaded_scene_rows(ShadedScene &s, int worker, int size, Setup &&setup) {
    const int ncpu = (int)s.resources.size();
    const int cpu = worker > 0 ? worker - 1 : 0;
    long hits = 0;
    for (int j = cpu; j < size; j += ncpu) {
        for (int i = 0; i < size; i++) {
            struct application ap;
            memset(&ap, 0, sizeof(ap));
            ap.a_magic = RT_APPLICATION_MAGIC;
            ap.a_rt_i = s.rtip;
            ap.a_resource = &s.resources[cpu];
            ap.a_onehit = 1;
            ap.a_refrac_index = 1.0;
            ap.a_x = i;
            ap.a_y = j;
            ap.a_ray.r_pt[0] = -50 + 1000.0 * (i + 0.5) / size;
            ap.a_ray.r_pt[1] = -1000;
            ap.a_ray.r_pt[2] = -50 + 1000.0 * (j + 0.5) / size;
            ap.a_ray.r_dir[1] = 1;
            setup(ap);
            hits += rt_shootray(&ap) > 0;
        }
    }
    return hits;
}

// Shades the first partition that ends ahead of the ray's start with a fresh shading record;
// its colour goes to a_color and a_user counts the hit.
inline int shaded_scene_hit(struct application *ap, struct partition *PartHeadp, struct seg *segs) {
    struct partition *pp = PartHeadp->pt_forw;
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

// A new database file for a scene, named from the mkstemp template `db` (its XXXXXX replaced):
// its writer, with the database's title written.
inline struct rt_wdb *bench_scene_create(char *db) {
    const int fd = mkstemp(db);
    if (fd >= 0) close(fd);
    remove(db);
    struct rt_wdb *wdbp = wdb_fopen(db);
    mk_id(wdbp, "bench");
    return wdbp;
}

// The 10 x 10 grid of red spheres of radius 40, 100 apart on y = 0, each the region "b<i>.r" of
// the shader, added to members.
inline void bench_scene_sphere_grid(struct rt_wdb *wdbp, struct zu_list *members, const char *shader,
                                    const char *params) {
    const unsigned char red[3] = {200, 40, 40};
    for (int i = 0; i < 100; i++) {
        const point_t c = {100.0 * (i % 10), 0, 100.0 * (i / 10)};
        const std::string s = "b" + std::to_string(i) + ".s", r = "b" + std::to_string(i) + ".r";
        mk_sph(wdbp, s.c_str(), c, 40);
        mk_region1(wdbp, r.c_str(), s.c_str(), shader, params, red);
        mk_addmember(r.c_str(), members, nullptr, 'u');
    }
}
